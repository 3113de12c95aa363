// The desktop render device: the window and its GL context, their start-up, rebuild and release, the
// frame cap and the window's events (presentation and the screen shaders have files of their own).
#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/SettingsState.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "graphics/RenderDeviceGLFWLocal.hpp"
#include "input/Input.hpp"

// The window half of the render device: one GLFW window with an OpenGL 2.0 context, entry points
// from GLEW. Every frame the screens' RGB565 frame buffers go into textures that are drawn as quads
// through the selected screen shader.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <GL/glew.h>
#include <GLFW/glfw3.h>

using namespace Zelk;

static_assert(sizeof(GLFWvidmode) == sizeof(DisplayMode), "display modes are copied field for field");
static_assert(sizeof(zelkGLVertexBuffer) == 1440);

bool32 Zelk::glReady = false;

namespace
{

// A start-up step that failed ends the program: the reason goes to standard error as well as to the
// log, since a user who sees no window looks there first. The window system's own description of its
// last error is added when it has one.
void ReportStartFailure(const char *what)
{
    const char *description = nullptr;
    glfwGetError(&description);
    const char *separator = description ? ": " : "";
    if (!description)
        description = "";
    PrintLog(PRINT_NORMAL, "ERROR: %s%s%s", what, separator, description);
    fprintf(stderr, "zelk: %s%s%s\n", what, separator, description);
}

// The swap interval chosen at start-up. A rebuilt window gets a fresh context, which is given the
// same interval so that vsync keeps meaning what it meant at start-up.
int32 startupSwapInterval = 0;
// Set while the window system polls its events (every window callback runs then). A window rebuild
// asked for meanwhile (Alt+Enter) waits until the polling has returned: destroying the window from
// inside its own callback would leave the polling working on a freed window.
bool32 pollingEvents = false;
bool32 refreshPending = false;
// The largest window the GL context can draw into, read once a context exists (0: not known yet).
int32 glMaxWindowSize = 0;

// How long before a frame falls due the main loop stops waiting for events and polls: room for the
// waiting thread to be woken and run again before the frame's time.
constexpr double frameWakeMargin = 0.001;

// GLEW's answer when the context does not come through GLX (an EGL context): the entry points are
// still loaded, so it is not a failure.
const GLenum glewNoGLXDisplay = 4;

// Loads GL entry points for the current context. Without the GL 2.0 shader entry points nothing can
// be presented.
bool32 LoadGLEntryPoints()
{
    glewExperimental = GL_TRUE;
    GLenum result = glewInit();
    if (result != GLEW_OK && result != glewNoGLXDisplay) {
        PrintLog(PRINT_NORMAL, "ERROR: failed to initialize GLEW: %s", (const char *)glewGetErrorString(result));
        return false;
    }
    if (!glCreateProgram || !glCreateShader || !glGenBuffers) {
        PrintLog(PRINT_NORMAL, "ERROR: failed to initialize GLEW: %s", "OpenGL 2.0 is not available");
        return false;
    }
    return true;
}

// Deletes the textures and every shader program of the current context.
void DeleteGLObjects()
{
    if (RenderDevice::screenTextures[0])
        glDeleteTextures(SCREEN_COUNT, RenderDevice::screenTextures);
    if (RenderDevice::imageTexture)
        glDeleteTextures(1, &RenderDevice::imageTexture);
    if (RenderDevice::VBO)
        glDeleteBuffers(1, &RenderDevice::VBO);
    int32 count = ClampValue(shaderCount, 0, SHADER_COUNT);
    for (int32 s = 0; s < count; ++s) {
        if (shaderList[s].programID)
            glDeleteProgram(shaderList[s].programID);
        shaderList[s].programID = 0;
    }
}

void ForgetGLObjects()
{
    memset(RenderDevice::screenTextures, 0, sizeof(RenderDevice::screenTextures));
    RenderDevice::imageTexture = 0;
    RenderDevice::VBO = 0;
    shaderCount = 0;
    userShaderCount = 0;
}

// Pulls a window size from the settings back into what the displays can show: no wider than the
// widest and no taller than the tallest mode of any monitor, and within what the GL context can draw
// (once that is known). A size the window system cannot even describe would end the program with an
// X error, and a huge one makes the driver allocate a frame buffer it cannot hold.
void LimitWindowSize(int32 *width, int32 *height, const char *what)
{
    // Never more than a GL implementation is required to draw, whatever the monitors report.
    int32 maxW = 16384, maxH = 16384;
    int32 modeW = 0, modeH = 0;
    int32 monitorCount = 0;
    GLFWmonitor **monitors = glfwGetMonitors(&monitorCount);
    for (int32 m = 0; monitors && m < monitorCount; ++m) {
        int32 modeCount = 0;
        const GLFWvidmode *modes = glfwGetVideoModes(monitors[m], &modeCount);
        for (int32 i = 0; modes && i < modeCount; ++i) {
            modeW = modes[i].width > modeW ? modes[i].width : modeW;
            modeH = modes[i].height > modeH ? modes[i].height : modeH;
        }
    }
    if (modeW > 0 && modeH > 0) {
        maxW = modeW < maxW ? modeW : maxW;
        maxH = modeH < maxH ? modeH : maxH;
    }
    if (glMaxWindowSize > 0) {
        maxW = glMaxWindowSize < maxW ? glMaxWindowSize : maxW;
        maxH = glMaxWindowSize < maxH ? glMaxWindowSize : maxH;
    }
    if (*width <= maxW && *height <= maxH)
        return;
    int32 w = *width < maxW ? *width : maxW;
    int32 h = *height < maxH ? *height : maxH;
    PrintLog(PRINT_NORMAL, "%s %dx%d is larger than the display can show; using %dx%d", what, *width, *height, w, h);
    *width = w;
    *height = h;
}

// Reads the largest size the current context can draw into (the smaller of its texture and viewport
// limits), and shrinks a window that is larger.
void FitWindowToContext(GLFWwindow *window)
{
    GLint maxTexture = 0, maxViewport[2] = {};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
    int32 limit = maxTexture;
    if (maxViewport[0] > 0 && maxViewport[0] < limit)
        limit = maxViewport[0];
    if (maxViewport[1] > 0 && maxViewport[1] < limit)
        limit = maxViewport[1];
    if (limit <= 0)
        return;
    glMaxWindowSize = limit;

    int32 w = 0, h = 0;
    glfwGetWindowSize(window, &w, &h);
    int32 fitW = w, fitH = h;
    LimitWindowSize(&fitW, &fitH, "Window size");
    if (fitW != w || fitH != h) {
        glfwSetWindowSize(window, fitW, fitH);
        if (videoSettings.windowed) {
            videoSettings.winWidth = fitW;
            videoSettings.winHeight = fitH;
        }
    }
}

// Keys held across a window rebuild. A window knows only the keys pressed while it had the keyboard:
// in the new window a key still held reads released, and the keyboard's next repeat of it comes as a
// new press. So the keys the old window held are carried over: such a key reads held while the
// keyboard holds it, and its first press in the new window is the hold going on, which neither the
// developer keys nor the input devices see. A key leaves the carried keys at that press, at a release
// the new window sees, or once the keyboard no longer holds it (a release that went to no window).
bool carriedKeys[GLFW_KEY_LAST + 1];
int32 carriedKeyCount = 0;

void CarryHeldKeys(GLFWwindow *oldWindow)
{
    for (int32 key = GLFW_KEY_SPACE; key <= GLFW_KEY_LAST; ++key) {
        if (!carriedKeys[key] && glfwGetKey(oldWindow, key) == GLFW_PRESS) {
            carriedKeys[key] = true;
            ++carriedKeyCount;
        }
    }
}

// Whether `key` was carried, which it no longer is.
bool DropCarriedKey(int32 key)
{
    if (key < 0 || key > GLFW_KEY_LAST || !carriedKeys[key])
        return false;
    carriedKeys[key] = false;
    --carriedKeyCount;
    return true;
}

// Drops the carried keys the keyboard no longer holds (all of them when it cannot tell).
void DropReleasedCarriedKeys()
{
    if (!carriedKeyCount)
        return;
    uint8 state[KEYBOARD_STATE_BYTES];
    const bool32 known = ReadKeyboardState(state);
    for (int32 key = GLFW_KEY_SPACE; key <= GLFW_KEY_LAST; ++key) {
        if (!carriedKeys[key])
            continue;
        const int32 code = glfwGetKeyScancode(key);
        if (!known || code <= 0 || code >= KEYBOARD_STATE_BYTES * 8 || !(state[code >> 3] >> (code & 7) & 1))
            DropCarriedKey(key);
    }
}

// The window's keys and cursor, as the input devices read them through SKU::inputBackend: a key held
// (1, also a key carried across a rebuild) or released (0; also for a code the window system has no
// key for, below GLFW_KEY_SPACE or above GLFW_KEY_LAST), the cursor's position, the cursor shown or
// hidden. Without a window there is no key information (-1) and no cursor.
int32 WindowGetKey(int32 glfwKey)
{
    if (!RenderDevice::window)
        return -1;
    if (glfwKey < GLFW_KEY_SPACE || glfwKey > GLFW_KEY_LAST)
        return 0;
    return glfwGetKey(RenderDevice::window, glfwKey) == GLFW_PRESS || carriedKeys[glfwKey];
}

bool32 WindowGetCursorPos(double *x, double *y)
{
    if (!RenderDevice::window)
        return false;
    glfwGetCursorPos(RenderDevice::window, x, y);
    return true;
}

void WindowSetCursorHidden(bool32 hidden)
{
    if (RenderDevice::window)
        glfwSetInputMode(RenderDevice::window, GLFW_CURSOR, hidden ? GLFW_CURSOR_HIDDEN : GLFW_CURSOR_NORMAL);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Start-up and the window

bool32 RenderDevice::Init()
{
    if (!glfwInit()) {
        ReportStartFailure("no window can be opened: the window system did not start");
        return false;
    }

    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_ANY_PROFILE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE); // hidden until it is placed
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);

    window = CreateGLFWWindow();
    if (!window) {
        ReportStartFailure("no window can be opened");
        return false;
    }

    glfwSetJoystickCallback(ProcessJoystickEvent);
    // The input devices read the keys and the cursor of the device's window, whichever window it is.
    SKU::inputBackend.getKey          = WindowGetKey;
    SKU::inputBackend.getCursorPos    = WindowGetCursorPos;
    SKU::inputBackend.setCursorHidden = WindowSetCursorHidden;

    if (!SetupRendering()) {
        ReportStartFailure("the window's drawing could not be set up (log.txt says why)");
        return false;
    }

    if (!AudioDevice::Init()) {
        ReportStartFailure("the audio device could not be opened (log.txt says why)");
        return false;
    }

    InitInputDevices();
    return true;
}

GLFWwindow *RenderDevice::CreateGLFWWindow()
{
    glfwWindowHint(GLFW_DECORATED, videoSettings.border ? GLFW_TRUE : GLFW_FALSE);

    // Sizes from the settings file that no display can show are pulled back before the window exists.
    LimitWindowSize(&videoSettings.winWidth, &videoSettings.winHeight, "Window size");
    if (videoSettings.fsWidth > 0 && videoSettings.fsHeight > 0)
        LimitWindowSize(&videoSettings.fsWidth, &videoSettings.fsHeight, "Full-screen size");

    GLFWmonitor *monitor = nullptr;
    int32 w = videoSettings.winWidth;
    int32 h = videoSettings.winHeight;
    if (!videoSettings.windowed) {
        monitor = glfwGetPrimaryMonitor();
        if (videoSettings.fsWidth > 0 && videoSettings.fsHeight > 0) {
            w = videoSettings.fsWidth;
            h = videoSettings.fsHeight;
        }
        else if (monitor) {
            const GLFWvidmode *mode = glfwGetVideoMode(monitor);
            if (mode) {
                w = mode->width;
                h = mode->height;
            }
        }
    }

    char title[sizeof(gameVerInfo.title)];
    memcpy(title, gameVerInfo.title, sizeof(title));
    title[sizeof(title) - 1] = 0;

    GLFWwindow *newWindow = glfwCreateWindow(w, h, title, monitor, nullptr);
    if (!newWindow) {
        PrintLog(PRINT_NORMAL, "ERROR: [GLFW] window creation failed");
        return nullptr;
    }

    if (videoSettings.windowed) {
        // Centred on the primary monitor (a system without monitors leaves the window where it is).
        GLFWmonitor *primary = glfwGetPrimaryMonitor();
        const GLFWvidmode *mode = primary ? glfwGetVideoMode(primary) : nullptr;
        if (mode) {
            int32 mx = 0, my = 0;
            float sx = 1.0f, sy = 1.0f;
            glfwGetMonitorPos(primary, &mx, &my);
            glfwGetMonitorContentScale(primary, &sx, &sy);
            int32 x = (mode->width - (int32)(videoSettings.winWidth * sx)) / 2 + mx;
            int32 y = (mode->height - (int32)(videoSettings.winHeight * sy)) / 2 + my;
            glfwSetWindowPos(newWindow, x, y);
        }
    }

    glfwShowWindow(newWindow);
    PrintLog(PRINT_NORMAL, "w: %d h: %d windowed: %d", w, h, videoSettings.windowed);

    glfwSetKeyCallback(newWindow, ProcessKeyEvent);
    glfwSetMouseButtonCallback(newWindow, ProcessMouseEvent);
    glfwSetWindowFocusCallback(newWindow, ProcessFocusEvent);
    glfwSetWindowMaximizeCallback(newWindow, ProcessMaximizeEvent);
    return newWindow;
}

bool32 RenderDevice::SetupRendering()
{
    glfwMakeContextCurrent(window);
    if (!LoadGLEntryPoints())
        return false;
    glReady = true;
    FitWindowToContext(window);

    startupSwapInterval = videoSettings.vsync ? 1 : 0;
    glfwSwapInterval(startupSwapInterval);

    GetDisplays();
    if (!InitGraphicsAPI())
        return false;
    if (!InitShaders())
        return false;

    memset(scanlines, 0, SCANLINE_COUNT * SCANLINE_INFO_SIZE);

    videoSettings.windowState = 1;
    videoSettings.dimMax = 1.0f;
    videoSettings.dimPercent = 1.0f;
    NoteWindowBuild();
    return true;
}

void RenderDevice::GetDisplays()
{
    GLFWmonitor *monitor = window ? glfwGetWindowMonitor(window) : nullptr;
    if (!monitor)
        monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode *current = monitor ? glfwGetVideoMode(monitor) : nullptr;

    // Monitors beyond the sixteenth are not listed.
    memset(displayWidth, 0, sizeof(displayWidth));
    memset(displayHeight, 0, sizeof(displayHeight));
    int32 monitorCount = 0;
    GLFWmonitor **monitors = glfwGetMonitors(&monitorCount);
    for (int32 m = 0; monitors && m < monitorCount && m < DISPLAY_COUNT; ++m) {
        const GLFWvidmode *mode = glfwGetVideoMode(monitors[m]);
        if (!mode)
            continue;
        displayWidth[m] = mode->width;
        displayHeight[m] = mode->height;
        if (current && mode->width == current->width && mode->height == current->height
            && mode->redBits == current->redBits && mode->greenBits == current->greenBits
            && mode->blueBits == current->blueBits && mode->refreshRate == current->refreshRate)
            monitorIndex = m;
    }

    int32 modeCount = 0;
    const GLFWvidmode *modes = monitor ? glfwGetVideoModes(monitor, &modeCount) : nullptr;
    if (!modes || modeCount < 0)
        modeCount = 0;

    free(displayInfo);
    displayInfo = (DisplayMode *)malloc(sizeof(DisplayMode) * (modeCount ? modeCount : 1));
    displayCount = 0;
    bool32 matched = false;
    if (displayInfo) {
        for (int32 m = 0; m < modeCount; ++m) {
            DisplayMode *mode = &displayInfo[m];
            mode->width = modes[m].width;
            mode->height = modes[m].height;
            mode->redBits = modes[m].redBits;
            mode->greenBits = modes[m].greenBits;
            mode->blueBits = modes[m].blueBits;
            mode->refreshRate = modes[m].refreshRate;
        }
        displayCount = FilterDisplayModes(displayInfo, modeCount, videoSettings.fsWidth, videoSettings.fsHeight, &matched);
    }

    if (!matched) {
        videoSettings.fsWidth = 0;
        videoSettings.fsHeight = 0;
        videoSettings.refreshRate = 60;
    }
}

bool32 RenderDevice::InitGraphicsAPI()
{
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_DITHER);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);

    glGenBuffers(1, &VBO);
    glBindBuffer(GL_ARRAY_BUFFER, VBO);
    glBufferData(GL_ARRAY_BUFFER, sizeof(zelkGLVertexBuffer), nullptr, GL_DYNAMIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(RenderVertex), (void *)offsetof(RenderVertex, x));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(RenderVertex), (void *)offsetof(RenderVertex, u));
    glEnableVertexAttribArray(1);

    int32 winW = 0, winH = 0;
    glfwGetWindowSize(window, &winW, &winH);

    int32 monitor = ClampValue(monitorIndex, 0, DISPLAY_COUNT - 1);
    if (videoSettings.windowed) {
        viewSize[0] = (float)videoSettings.winWidth;
        viewSize[1] = (float)videoSettings.winHeight;
    }
    else if (videoSettings.exclusiveFS && videoSettings.fsWidth > 0 && videoSettings.fsHeight > 0) {
        viewSize[0] = (float)videoSettings.fsWidth;
        viewSize[1] = (float)videoSettings.fsHeight;
    }
    else {
        viewSize[0] = (float)displayWidth[monitor];
        viewSize[1] = (float)displayHeight[monitor];
    }
    // A view size the settings or the monitor cannot give (none, or absurd) is the window's own.
    if (!(viewSize[0] >= 1.0f && viewSize[1] >= 1.0f)) {
        viewSize[0] = (float)winW;
        viewSize[1] = (float)winH;
    }
    viewSize[0] = ClampValue(viewSize[0], 1.0f, 16384.0f);
    viewSize[1] = ClampValue(viewSize[1], 1.0f, 16384.0f);

    // Screen size: the height is pixHeight (within what the frame buffer holds); the width follows
    // the view's aspect, at least pixWidth and at most maxPixWidth, and never wider than a screen
    // texture (1024).
    int32 pixHeight = ClampValue(videoSettings.pixHeight, 16, SCREEN_YSIZE);
    float aspect = viewSize[0] / viewSize[1];
    float widthF = ClampValue((float)pixHeight * aspect + 3.0f, 0.0f, 4096.0f);
    int32 w = (int32)widthF & ~3;
    if (w < videoSettings.pixWidth)
        w = videoSettings.pixWidth;
    if (customSettings.maxPixWidth && w > customSettings.maxPixWidth)
        w = customSettings.maxPixWidth;
    uint16 width = (uint16)ClampValue(w, 1, 1024);
    int32 height = pixHeight & ~0xF;

    // Every screen starts blank at the window's size (which also tells the legacy generations).
    for (int32 s = 0; s < SCREEN_COUNT; ++s) {
        memset(screens[s].frameBuffer, 0, sizeof(screens[s].frameBuffer));
        SetScreenSize((uint8)s, width, (uint16)height);
    }

    pixelSize[0] = (float)screens[0].size.x;
    pixelSize[1] = (float)screens[0].size.y;
    double pixelAspect = (double)(pixelSize[0] / pixelSize[1]);
    double viewAspect = (double)(viewSize[0] / viewSize[1]);

    int32 viewX = 0, viewY = 0, viewW = winW, viewH = winH;
    if (pixelAspect + 0.1 < viewAspect) {
        // The view is wider: bars left and right.
        viewSize[0] = (float)(viewSize[1] * pixelAspect);
        viewX = (int32)((double)(winW / 2) - viewSize[0] * 0.5);
        viewW = (int32)viewSize[0];
    }
    else if (pixelAspect - 0.1 > viewAspect) {
        // The view is taller: bars above and below.
        viewSize[1] = viewSize[0] * pixelSize[1] / pixelSize[0];
        viewY = (int32)((double)(winH / 2) - viewSize[1] * 0.5);
        viewH = (int32)viewSize[1];
    }

    if (width > 512 || videoSettings.pixHeight > 256) {
        textureSize[0] = 1024.0f;
        textureSize[1] = 512.0f;
    }
    else {
        textureSize[0] = 512.0f;
        textureSize[1] = 256.0f;
    }
    glViewport(viewX, viewY, viewW, viewH);

    glActiveTexture(GL_TEXTURE0);
    glGenTextures(SCREEN_COUNT, screenTextures);
    for (int32 s = 0; s < SCREEN_COUNT; ++s) {
        glBindTexture(GL_TEXTURE_2D, screenTextures[s]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, (GLsizei)textureSize[0], (GLsizei)textureSize[1], 0, GL_RGB,
                     GL_UNSIGNED_SHORT_5_6_5, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    // The video frame buffer outlives a window rebuild (a playing video keeps writing into it); the
    // image texture starts from its contents, black at start-up.
    if (!videoBuffer)
        videoBuffer = new uint8[VIDEOBUFFER_SIZE]();
    glGenTextures(1, &imageTexture);
    glBindTexture(GL_TEXTURE_2D, imageTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, VIDEOBUFFER_WIDTH, VIDEOBUFFER_HEIGHT, 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, videoBuffer);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    lastShaderID = -1;
    InitVertexBuffer();
    engine.gfxReady = 1;

    videoSettings.viewportScaleX = 1.0f / viewSize[0];
    videoSettings.viewportScaleY = 1.0f / viewSize[1];
    videoSettings.viewportX = (float)viewX;
    videoSettings.viewportY = (float)viewY;
    return true;
}

void RenderDevice::InitVertexBuffer()
{
    RenderVertex vertices[RENDER_VERTEX_COUNT];
    memcpy(vertices, zelkGLVertexBuffer, sizeof(vertices));

    // Screen quads sit half a pixel off so pixel centres meet texel centres, and sample only the part
    // of their texture that screen 0's size uses.
    float offsetX = 0.5f / viewSize[0];
    float offsetY = 0.5f / viewSize[1];
    float maxU = (float)screens[0].size.x / textureSize[0];
    float maxV = (float)screens[0].size.y / textureSize[1];
    for (int32 v = 0; v < RENDER_IMAGE_VERTEX; ++v) {
        vertices[v].x += offsetX;
        vertices[v].y -= offsetY;
        if (vertices[v].u != 0.0f)
            vertices[v].u = maxU;
        if (vertices[v].v != 0.0f)
            vertices[v].v = maxV;
    }

    glBindBuffer(GL_ARRAY_BUFFER, VBO);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(vertices), vertices);
}

void RenderDevice::RefreshWindow()
{
    // Asked for from inside a window callback: carried out once the polling has returned.
    if (pollingEvents) {
        refreshPending = true;
        return;
    }
    videoSettings.windowState = 0;
    windowBuilt = false;

    if (window && glReady) {
        glfwMakeContextCurrent(window);
        DeleteGLObjects();
    }
    ForgetGLObjects();

    if (window) {
        CarryHeldKeys(window);
        glfwDestroyWindow(window);
    }
    window = nullptr;
    glReady = false;

    window = CreateGLFWWindow();
    if (!window)
        return;

    glfwMakeContextCurrent(window);
    if (!LoadGLEntryPoints())
        return;
    glReady = true;
    FitWindowToContext(window);
    glfwSwapInterval(startupSwapInterval);

    if (InitGraphicsAPI() && InitShaders()) {
        videoSettings.windowState = 1;
        NoteWindowBuild();
    }
}

void RenderDevice::Release(bool32 isRefresh)
{
    if (window && glReady) {
        glfwMakeContextCurrent(window);
        DeleteGLObjects();
    }
    ForgetGLObjects();

    if (!isRefresh) {
        delete[] videoBuffer;
        videoBuffer = nullptr;
    }

    if (window)
        glfwDestroyWindow(window);
    window = nullptr;
    glReady = false;
    // Nothing is left to present into.
    videoSettings.windowState = 0;
    windowBuilt = false;
    engine.gfxReady = 0;

    if (!isRefresh) {
        free(displayInfo);
        displayInfo = nullptr;
        displayCount = 0;
        glfwTerminate();
        memset(carriedKeys, 0, sizeof(carriedKeys));
        carriedKeyCount = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// The frame cap

void RenderDevice::InitFPSCap()
{
    // A refresh rate that gives no frame period runs at 60.
    int32 rate = videoSettings.refreshRate > 0 ? videoSettings.refreshRate : 60;
    lastFrame = glfwGetTime();
    targetFreq = 1.0 / rate;
}

bool32 RenderDevice::CheckFPSCap() { return glfwGetTime() > lastFrame + targetFreq; }

void RenderDevice::UpdateFPSCap() { lastFrame = glfwGetTime(); }

double RenderDevice::GetTime() { return glfwGetTime(); }

// ---------------------------------------------------------------------------------------------
// Events and callbacks

bool32 RenderDevice::ProcessEvents()
{
    // Between frames the loop sleeps in the event wait instead of polling: until frameWakeMargin
    // before the next frame falls due it waits for events (one that comes ends the wait early and is
    // handled here just as a polled one), from then on it polls. The frame still starts at the first
    // pass after it falls due, so the cap's timing stays as it is, without a busy core.
    // The wait never exceeds one frame period, whatever the clock or the period is.
    const double wait = ClampValue(lastFrame + targetFreq - glfwGetTime(), 0.0, targetFreq) - frameWakeMargin;
    pollingEvents     = true;
    if (wait > 0.0)
        glfwWaitEventsTimeout(wait);
    else
        glfwPollEvents();
    pollingEvents = false;
    // A rebuild a key callback asked for happens here, outside the polling, like the joystick events.
    if (refreshPending) {
        refreshPending = false;
        RefreshWindow();
    }
    DropReleasedCarriedKeys();
    if (window && glfwWindowShouldClose(window))
        isRunning = false;
    return false;
}

void RenderDevice::ProcessKeyEvent(GLFWwindow *window, int32 key, int32 scancode, int32 action, int32 mods)
{
    // A key held across a rebuild: its first press here is the hold going on. The developer keys come
    // first (through the input module's inputHooks); whatever they do not take goes to the input
    // devices.
    if (DropCarriedKey(key) && action != GLFW_RELEASE)
        return;
    Zelk::ProcessKeyEvent(key, scancode, action, mods);
}

void RenderDevice::ProcessMouseEvent(GLFWwindow *window, int32 button, int32 action, int32 mods)
{
    if (button != GLFW_MOUSE_BUTTON_LEFT)
        return;
    if (action == GLFW_PRESS) {
        touchInfo.down[0] = 1;
        touchInfo.count = 1;
    }
    else if (action == GLFW_RELEASE) {
        touchInfo.down[0] = 0;
        touchInfo.count = 0;
    }
}

void RenderDevice::ProcessFocusEvent(GLFWwindow *window, int32 focused)
{
    if (graphicsHooks.focusChanged)
        graphicsHooks.focusChanged(focused);
}

void RenderDevice::ProcessMaximizeEvent(GLFWwindow *window, int32 maximized) {}

void RenderDevice::ProcessJoystickEvent(int32 joystickID, int32 event)
{
    // Devices are created and removed between input passes, never from inside the window system's
    // own polling.
    SKU::QueueJoystickEvent(joystickID, event);
}
