#pragma once
// The render device in two halves: RenderDeviceBase holds the backend-independent state and the
// dimming; RenderDevice is the window and presentation half (one GLFW window, OpenGL 2.0). Both have
// static members only. The screen-shader list lives here too, since only the device compiles and
// applies its programs.

#include "core/DisplayState.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"

struct GLFWwindow;

namespace Zelk
{

// The touch points (TouchInfo, touchInfo) are in core/DisplayState.hpp.

// ---- display modes ----
#define DISPLAY_COUNT (0x10)

// One full-screen mode of a monitor, field for field as the window system reports it.
struct DisplayMode {
    int32 width;
    int32 height;
    int32 redBits;
    int32 greenBits;
    int32 blueBits;
    int32 refreshRate;
};
static_assert(sizeof(DisplayMode) == 24);

// Compacts modes[0..count) in place to the modes a full-screen picture may use (59, 60 or at least
// 120 Hz, at least 480 lines; a 60 Hz mode right after a kept 59 Hz one, of any size, is dropped) and
// returns how many are kept. *fsMatched tells whether a kept mode is fsWidth x fsHeight.
int32 FilterDisplayModes(DisplayMode *modes, int32 count, int32 fsWidth, int32 fsHeight, bool32 *fsMatched);

// ---- the scanline table ----
// One entry per screen line or column, read and written by tile-layer drawing. Sized for the widest
// screen the frame buffer can hold, so no screen size can outgrow it; it exists for the whole run.
struct ScanlineInfo;
#define SCANLINE_COUNT (SCREEN_XMAX)
#define SCANLINE_INFO_SIZE (16)
extern ScanlineInfo *scanlines;

// ---- screen shaders ----
#define SHADER_COUNT (0x20)

// Shared with mods: field order and widths are fixed.
struct ShaderEntry {
    uint8 linear;     // the screen textures are sampled with linear filtering under this shader
    char name[0x20];  // zero-terminated, unique within the list
    uint32 programID; // the linked GL program
};
static_assert(offsetof(ShaderEntry, name) == 1);
static_assert(offsetof(ShaderEntry, programID) == 36);
static_assert(sizeof(ShaderEntry) == 40);

extern ShaderEntry shaderList[SHADER_COUNT];
extern int32 shaderCount;     // entries in use
extern int32 userShaderCount; // entries a user may select; the video and image shaders follow them

// The list position of the shader with exactly this name, or -1 when it is not loaded. The video and
// image paths find their shaders this way, so a shader that failed to load cannot shift them.
int32 FindShader(const char *name);

// ---- what the screens, the window and the video player ask of the rooms above ----
// The start-up fills it (InstallEngineHooks). While an entry is null, what a run without the room
// behind it would do happens: no legacy generation is told (no legacy screen constant is derived, and
// a video of a legacy game cannot switch its game mode, so it does not play), no settings file is
// written, no user service hears of the focus, and no mod hears the events.
struct GraphicsHooks {
    // Derives the legacy screen constants from a screen's width and pitch: whenever a screen's size is
    // set, and when the window sets the size of every screen.
    void (*setLegacyScreenConstants)(int32 width, int32 pitch);
    // A video of a legacy v3 game plays in the game's video mode: whether the game is in it, entering
    // it as the video starts (the game mode it left, which the video returns to), and leaving it for
    // `mode` (a negative mode, when the video state has nothing open, goes back to the stage loop).
    bool32 (*legacyVideoShowing)();
    int32 (*enterLegacyVideo)();
    void (*leaveLegacyVideo)(int32 mode);
    // Video setting 21: Settings.ini is written (when writeToFile is non-zero or a video setting
    // changed), as SaveSettingsINI does (User/Settings.hpp).
    void (*saveSettings)(bool32 writeToFile);
    // The window gained (non-zero) or lost the focus: the user core's focus flag follows it.
    void (*focusChanged)(bool32 focused);
    // The mod events the window and the video player raise (scene/ModEvents.hpp): the shader load,
    // once the engine's own screen shaders are built, so that mods add theirs; and the media skip, on
    // every video frame, with the skip callback the video was started with.
    void (*raiseShaderLoad)();
    void (*raiseMediaSkip)(bool32 (*skipCallback)());
};
extern GraphicsHooks graphicsHooks;

// ---- the quad table ----
struct RenderVertex {
    float x, y, z;
    uint32 color;
    float u, v;
};
static_assert(sizeof(RenderVertex) == 24);

#define RENDER_VERTEX_COUNT (60)
#define RENDER_IMAGE_VERTEX (54) // the image texture over the whole picture

// Six vertices per quad: 0 whole picture; 6/12 centred half-width halves; 18/24 full-width halves;
// 30/36/42/48 quarters; 54 the image texture.
extern const RenderVertex zelkGLVertexBuffer[RENDER_VERTEX_COUNT];

// The video frame buffer behind the image texture: 1024 x 512 pixels of 32 bits.
#define VIDEOBUFFER_WIDTH  (1024)
#define VIDEOBUFFER_HEIGHT (512)
#define VIDEOBUFFER_SIZE   (VIDEOBUFFER_WIDTH * VIDEOBUFFER_HEIGHT * 4)

// ---- what the window was built with ----
// What a window build reads of the settings, as the build left them (it pulls back sizes no display
// can show). A build from the same values makes the same window, so none is made for them. Neither
// the swap interval nor the refresh rate is among them (a rebuilt window keeps what start-up chose),
// nor the screen shader (the next frame applies it).
struct WindowBuild {
    int32 windowed, border, exclusiveFS;
    int32 fsWidth, fsHeight;
    int32 winWidth, winHeight;
    int32 pixWidth, pixHeight;
    int32 maxPixWidth;

    bool operator==(const WindowBuild &) const = default;
};

struct RenderDeviceBase {
    static bool32 isRunning;
    static float viewSize[2];
    static int32 displayWidth[DISPLAY_COUNT];
    static int32 displayHeight[DISPLAY_COUNT];
    static int32 displayCount;
    static int32 lastShaderID;
    static float textureSize[2];
    static float pixelSize[2];
    static uint8 startVertex_2P[2];
    static uint8 startVertex_3P[3];
    // What the presenting window was built with and the screens' size it gave; windowBuilt is false
    // while no window presents (none was built yet, or the last build failed or was released).
    static WindowBuild windowBuild;
    static int32 windowScreenSize[2];
    static bool32 windowBuilt;

    // A frame's window update: a rebuild its work asked for this frame, and one held for the next.
    static bool32 frameRebuiltWindow;
    static bool32 windowUpdateHeld;

    static void ProcessDimming();
    // Called by the window half once a build presents: notes what it was built with.
    static void NoteWindowBuild();
    // Whether a window update now would rebuild the window: a build would make another window than
    // the presenting one, or none presents.
    static bool32 WindowWouldChange();
    // Rebuilds the window (RenderDevice::RefreshWindow) when WindowWouldChange; otherwise makes no
    // window and only sizes the screens to it again, as a rebuild would. True when it rebuilt.
    static bool32 UpdateWindow();
    // A window update asked for by a frame's work (a script's ApplyWindowChanges), which the frame
    // never waits on twice: the first that would change the window rebuilds it at once; once the frame
    // has rebuilt it, a request that would change it again is held, every such request of the frame
    // as one, and carried out by the next frame's BeginWindowFrame from the settings as they stand
    // then. A request that would change nothing only sizes the screens, as UpdateWindow does.
    static void RequestWindowUpdate();
    // At a frame's start, before its work: the update held from the last frame, as this frame's one
    // rebuild.
    static void BeginWindowFrame();
};

struct RenderDevice : RenderDeviceBase {
    static GLFWwindow *window;
    static DisplayMode *displayInfo; // displayCount usable modes of the window's monitor (malloc)
    static uint8 *videoBuffer;       // VIDEOBUFFER_SIZE bytes
    static int32 monitorIndex;
    static double targetFreq;
    static double lastFrame;
    static uint32 imageTexture;
    static uint32 screenTextures[SCREEN_COUNT];
    static uint32 VBO;

    static bool32 Init();
    static GLFWwindow *CreateGLFWWindow();
    static bool32 SetupRendering();
    static void GetDisplays();
    static bool32 InitGraphicsAPI();
    static void InitVertexBuffer();
    static void RefreshWindow();
    static void Release(bool32 isRefresh);

    static void InitFPSCap();
    static bool32 CheckFPSCap();
    static void UpdateFPSCap();
    // Seconds on the clock the frame cap reads.
    static double GetTime();

    static bool32 ProcessEvents();
    static void CopyFrameBuffer();
    static void FlipScreen();

    static void SetupImageTexture(int32 width, int32 height, uint8 *pixels);
    // Video frames from three Y'CbCr planes into the video frame buffer and the image texture: luma in
    // red, chroma in green and blue at the chroma plane's own resolution (half of an odd size rounds
    // up), all grey without shader support (PackVideoFrame, graphics/Video.hpp).
    static void SetupVideoTexture_YUV420(int32 width, int32 height, uint8 *y, uint8 *cb, uint8 *cr, int32 yStride,
                                         int32 cbStride, int32 crStride);
    static void SetupVideoTexture_YUV422(int32 width, int32 height, uint8 *y, uint8 *cb, uint8 *cr, int32 yStride,
                                         int32 cbStride, int32 crStride);
    static void SetupVideoTexture_YUV444(int32 width, int32 height, uint8 *y, uint8 *cb, uint8 *cr, int32 yStride,
                                         int32 cbStride, int32 crStride);

    static void SetLinear(bool32 linear);
    static void GetWindowSize(int32 *width, int32 *height);
    static void SetWindowTitle(const char *title);

    static bool32 InitShaders();
    static void LoadShader(const char *name, bool32 linear);

    // Window callbacks (run inside ProcessEvents).
    static void ProcessKeyEvent(GLFWwindow *window, int32 key, int32 scancode, int32 action, int32 mods);
    static void ProcessMouseEvent(GLFWwindow *window, int32 button, int32 action, int32 mods);
    static void ProcessFocusEvent(GLFWwindow *window, int32 focused);
    static void ProcessMaximizeEvent(GLFWwindow *window, int32 maximized);
    static void ProcessJoystickEvent(int32 joystickID, int32 event);
};

} // namespace Zelk
