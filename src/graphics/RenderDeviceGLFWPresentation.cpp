// The desktop render device's presentation: the screens into their textures and through the selected
// screen shader onto the window, the image and video textures, the texture filter, the window's title
// and the largest display size.
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "graphics/RenderDeviceGLFWLocal.hpp"
#include "graphics/Video.hpp"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

using namespace Zelk;

namespace
{

// The selected entry as far as the list holds it: a selection outside the list presents with the
// first entry rather than reading an entry that was never built.
const ShaderEntry &SelectedShader(int32 id)
{
    // shaderCount is how many entries were built and SHADER_COUNT is the room in the list, so both
    // bound the index. With five entries built, id 5 or -1 gives entry 0.
    if (id < 0 || id >= shaderCount || id >= SHADER_COUNT)
        id = 0;
    return shaderList[id];
}

// Filter settings belong to the texture bound at the time, so each screen texture is bound in
// turn. The last one stays bound afterwards, which is why uploads and draws here bind their own
// texture first. The image texture keeps its own filter.
void SetScreenTextureFilter(GLint filter)
{
    for (int32 s = 0; s < SCREEN_COUNT; ++s) {
        glBindTexture(GL_TEXTURE_2D, RenderDevice::screenTextures[s]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    }
}

inline void DrawQuad(GLuint texture, uint32 startVertex)
{
    // A quad is six vertices from its start; the last quad starts at 54.
    if (startVertex > RENDER_IMAGE_VERTEX)
        return;
    glBindTexture(GL_TEXTURE_2D, texture);
    glDrawArrays(GL_TRIANGLES, (GLint)startVertex, 6);
}

// Uploads the whole video frame buffer into the image texture.
void UploadVideoBuffer()
{
    // The YUV functions below rely on this test and make none of their own.
    if (!RenderDevice::videoBuffer || !glReady)
        return;
    glBindTexture(GL_TEXTURE_2D, RenderDevice::imageTexture);
    // Each pixel is a 32-bit word with blue in the low byte and alpha in the high one.
    // glTexSubImage2D only fills storage that already exists, so the texture must be at least this
    // large.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, VIDEOBUFFER_WIDTH, VIDEOBUFFER_HEIGHT, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                    RenderDevice::videoBuffer);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Presentation

void RenderDevice::CopyFrameBuffer()
{
    if (!window || !glReady)
        return;

    // With a count of 0 nothing is uploaded, and FlipScreen shows the image texture instead.
    int32 count = ClampValue(videoSettings.screenCount, 0, SCREEN_COUNT);
    int32 textureWidth = (int32)textureSize[0];
    for (int32 s = 0; s < count; ++s) {
        // A pitch game logic has broken is never read past the frame buffer.
        int32 pitch = screens[s].pitch;
        // A skipped screen keeps the picture its texture last received.
        if (pitch <= 0 || pitch > SCREEN_XMAX)
            continue;
        // With a pitch of 448 and a texture 424 wide, 424 pixels of each row are sent, and the row
        // length of 448 steps over the other 24. It goes back to 0 afterwards because the setting
        // is shared by the whole context and would skew later uploads.
        int32 width = pitch < textureWidth ? pitch : textureWidth;
        glBindTexture(GL_TEXTURE_2D, screenTextures[s]);
        if (width != pitch)
            glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, SCREEN_YSIZE, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, screens[s].frameBuffer);
        if (width != pitch)
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
}

void RenderDevice::FlipScreen()
{
    if (!window || !glReady)
        return;

    int32 shaderID = videoSettings.screenShader;
    const ShaderEntry &shader = SelectedShader(shaderID);
    // The unclamped selection is remembered, so an out-of-range one applies entry 0 once and not
    // every frame. InitShaders resets lastShaderID to have the new programs picked up here.
    if (shaderID != lastShaderID) {
        lastShaderID = shaderID;
        SetLinear(shader.linear);
        if (videoSettings.shaderSupport)
            glUseProgram(shader.programID);
    }

    glClear(GL_COLOR_BUFFER_BIT);

    if (videoSettings.shaderSupport) {
        GLuint program = shader.programID;
        // glUniform calls write to the program in use, so this must follow the glUseProgram above.
        // A shader may leave out any of these names: its location is then -1, which GL ignores.
        glUniform2fv(glGetUniformLocation(program, "textureSize"), 1, textureSize);
        glUniform2fv(glGetUniformLocation(program, "pixelSize"), 1, pixelSize);
        glUniform2fv(glGetUniformLocation(program, "viewSize"), 1, viewSize);
        glUniform1f(glGetUniformLocation(program, "screenDim"), videoSettings.dimMax * videoSettings.dimPercent);
    }

    // Four screens use vertices 30 to 53, six each, ending just before the image quad at 54. Any
    // count outside 1 to 4 shows the image texture.
    switch (videoSettings.screenCount) {
        case 1: DrawQuad(screenTextures[0], 0); break;
        case 2:
            DrawQuad(screenTextures[0], startVertex_2P[0]);
            DrawQuad(screenTextures[1], startVertex_2P[1]);
            break;
        case 3:
            DrawQuad(screenTextures[0], startVertex_3P[0]);
            DrawQuad(screenTextures[1], startVertex_3P[1]);
            DrawQuad(screenTextures[2], startVertex_3P[2]);
            break;
        case 4:
            DrawQuad(screenTextures[0], 30);
            DrawQuad(screenTextures[1], 36);
            DrawQuad(screenTextures[2], 42);
            DrawQuad(screenTextures[3], 48);
            break;
        default: DrawQuad(imageTexture, RENDER_IMAGE_VERTEX); break;
    }

    glFlush();
    glfwSwapBuffers(window);
}

void RenderDevice::SetupImageTexture(int32 width, int32 height, uint8 *pixels)
{
    if (!pixels || !glReady)
        return;
    // Only the part that fits the texture is taken; rows keep their full length.
    int32 w = ClampValue(width, 0, VIDEOBUFFER_WIDTH);
    // A zero or negative size clamps to 0 and uploads nothing. A smaller image replaces only its
    // own corner of the texture, and the rest keeps its old pixels.
    int32 h = ClampValue(height, 0, VIDEOBUFFER_HEIGHT);
    if (!w || !h)
        return;
    glBindTexture(GL_TEXTURE_2D, imageTexture);
    if (w != width)
        glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
    if (w != width)
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Chroma planes are halved both ways, rounding up so an odd last column or row keeps its sample:
// 321 by 181 gives 161 by 91. Packing comes first because the upload sends the buffer as it
// stands.
void RenderDevice::SetupVideoTexture_YUV420(int32 width, int32 height, uint8 *y, uint8 *cb, uint8 *cr, int32 yStride,
                                            int32 cbStride, int32 crStride)
{
    PackVideoFrame(width, height, y, cb, cr, yStride, cbStride, crStride, (width + 1) / 2, (height + 1) / 2);
    UploadVideoBuffer();
}

// Chroma is halved across only, so its planes have as many rows as the picture.
void RenderDevice::SetupVideoTexture_YUV422(int32 width, int32 height, uint8 *y, uint8 *cb, uint8 *cr, int32 yStride,
                                            int32 cbStride, int32 crStride)
{
    PackVideoFrame(width, height, y, cb, cr, yStride, cbStride, crStride, (width + 1) / 2, height);
    UploadVideoBuffer();
}

// Chroma planes are full size here.
void RenderDevice::SetupVideoTexture_YUV444(int32 width, int32 height, uint8 *y, uint8 *cb, uint8 *cr, int32 yStride,
                                            int32 cbStride, int32 crStride)
{
    PackVideoFrame(width, height, y, cb, cr, yStride, cbStride, crStride, width, height);
    UploadVideoBuffer();
}

// FlipScreen calls this when the selection changes, and InitShaders after rebuilding the list.
void RenderDevice::SetLinear(bool32 linear)
{
    if (!glReady)
        return;
    SetScreenTextureFilter(linear ? GL_LINEAR : GL_NEAREST);
}

void RenderDevice::GetWindowSize(int32 *width, int32 *height)
{
    int32 w = 0, h = 0;
    int32 count = 0;
    GLFWmonitor **monitors = glfwGetMonitors(&count);
    for (int32 m = 0; monitors && m < count; ++m) {
        const GLFWvidmode *mode = glfwGetVideoMode(monitors[m]);
        // Only heights are compared, and a tie keeps the earlier monitor: 1920x1080 followed by
        // 2560x1080 gives 1920x1080. Width and height thus come from one monitor, and both stay 0
        // when no mode can be read.
        if (mode && mode->height > h) {
            w = mode->width;
            h = mode->height;
        }
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

void RenderDevice::SetWindowTitle(const char *title)
{
    // A title given before the window exists is dropped, not kept for later.
    if (window && title)
        glfwSetWindowTitle(window, title);
}
