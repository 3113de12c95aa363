/*
 * Stands in for the window side of the engine's render device, so loop and video tests run with no
 * window and with time they control. The state is one global record, testDevice: the device
 * functions log or count their calls in it, and the frame cap reads its clock instead of real
 * time. ProcessEvents moves that clock on, CheckFPSCap then compares it with the last frame's
 * time, and UpdateFPSCap stores the new one. Since the record outlives a test, ResetTestDevice has
 * to run before a test that relies on start values.
 */
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "graphics/Video.hpp"
#include "support/TestRenderDevice.hpp"

using namespace Zelk;

ZelkTest::TestDevice ZelkTest::testDevice;

void ZelkTest::ResetTestDevice()
{
    // Assigning a fresh record also drops the hooks, whose captures may refer to locals of a
    // finished test. The three flags below live outside the record, so they are cleared one by
    // one.
    testDevice                           = TestDevice();
    RenderDeviceBase::windowBuilt        = false;
    RenderDeviceBase::frameRebuiltWindow = false;
    RenderDeviceBase::windowUpdateHeld   = false;
}

bool32 RenderDevice::Init()
{
    ZelkTest::testDevice.calls.push_back("Init");
    if (ZelkTest::testDevice.initResult)
        videoSettings.windowState = 1;
    return ZelkTest::testDevice.initResult;
}

void RenderDevice::Release(bool32 isRefresh)
{
    ZelkTest::testDevice.calls.push_back("Release");
    videoSettings.windowState     = 0;
    RenderDeviceBase::windowBuilt = false;
}

void RenderDevice::InitFPSCap() { ZelkTest::testDevice.lastFrameTime = ZelkTest::testDevice.clock; }

bool32 RenderDevice::CheckFPSCap()
{
    // The small slack lets a clock exactly one period on count as due despite rounding: at 60 Hz
    // with the last frame at 0, a clock of 1/60 passes, though a bare "greater than" would refuse
    // it.
    return ZelkTest::testDevice.clock > ZelkTest::testDevice.lastFrameTime + 1.0 / videoSettings.refreshRate - 1e-9;
}

void RenderDevice::UpdateFPSCap() { ZelkTest::testDevice.lastFrameTime = ZelkTest::testDevice.clock; }

double RenderDevice::GetTime() { return ZelkTest::testDevice.clock; }

bool32 RenderDevice::ProcessEvents()
{
    ZelkTest::TestDevice &dev = ZelkTest::testDevice;
    dev.eventCalls++;
    // The clock moves before the hook runs, so onEvents sees this poll's time and may overwrite
    // it.
    dev.clock += dev.clockStepPerPoll;
    if (dev.onEvents)
        dev.onEvents();
    // With a limit of 3, calls 1 to 3 leave isRunning alone and the 4th clears it; 0 clears it on
    // the first call.
    if (dev.passesBeforeClose >= 0 && dev.eventCalls > dev.passesBeforeClose)
        isRunning = false;
    return false;
}

void RenderDevice::CopyFrameBuffer() { ZelkTest::testDevice.copies++; }
void RenderDevice::FlipScreen()
{
    ZelkTest::testDevice.flips++;
    if (ZelkTest::testDevice.onFlip)
        ZelkTest::testDevice.onFlip();
}
bool32 RenderDevice::InitShaders() { return true; }
void RenderDevice::SetWindowTitle(const char *title) { ZelkTest::testDevice.calls.push_back(std::string("Title:") + title); }

// The rest of the window half does nothing without a window.
GLFWwindow *RenderDevice::CreateGLFWWindow() { return nullptr; }
bool32 RenderDevice::SetupRendering() { return true; }
void RenderDevice::GetDisplays() {}
bool32 RenderDevice::InitGraphicsAPI() { return true; }
void RenderDevice::InitVertexBuffer() {}
// A rebuild always succeeds: the window presents, built with the settings of the moment.
void RenderDevice::RefreshWindow()
{
    ZelkTest::testDevice.calls.push_back("RefreshWindow");
    NoteWindowBuild();
}
void RenderDevice::SetupImageTexture(int32 width, int32 height, uint8 *pixels) { ZelkTest::testDevice.calls.push_back("SetupImageTexture"); }
// Video frames are packed into the video frame buffer (when a test gives the device one), as the
// window half does before its upload.
void RenderDevice::SetupVideoTexture_YUV420(int32 width, int32 height, uint8 *y, uint8 *cb, uint8 *cr, int32 yStride,
                                            int32 cbStride, int32 crStride)
{
    ZelkTest::testDevice.videoFrames++;
    // Halved chroma sizes round up, so an odd 425x241 frame has 213x121 chroma samples.
    PackVideoFrame(width, height, y, cb, cr, yStride, cbStride, crStride, (width + 1) / 2, (height + 1) / 2);
}
void RenderDevice::SetupVideoTexture_YUV422(int32 width, int32 height, uint8 *y, uint8 *cb, uint8 *cr, int32 yStride,
                                            int32 cbStride, int32 crStride)
{
    ZelkTest::testDevice.videoFrames++;
    // 4:2:2 halves the chroma width only; its rows match the picture's.
    PackVideoFrame(width, height, y, cb, cr, yStride, cbStride, crStride, (width + 1) / 2, height);
}
void RenderDevice::SetupVideoTexture_YUV444(int32 width, int32 height, uint8 *y, uint8 *cb, uint8 *cr, int32 yStride,
                                            int32 cbStride, int32 crStride)
{
    ZelkTest::testDevice.videoFrames++;
    PackVideoFrame(width, height, y, cb, cr, yStride, cbStride, crStride, width, height);
}
void RenderDevice::SetLinear(bool32 linear) {}
// The first of the tallest of the monitors' current modes, as the window half answers.
void RenderDevice::GetWindowSize(int32 *width, int32 *height)
{
    int32 w = 0, h = 0;
    for (const auto &[mw, mh] : ZelkTest::testDevice.monitorModes) {
        // Strictly greater keeps the earlier of equal heights: 1920x1080 before 2560x1080 gives
        // 1920x1080. With no modes the answer stays 0x0.
        if (mh > h) {
            w = mw;
            h = mh;
        }
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}
void RenderDevice::LoadShader(const char *name, bool32 linear) {}
void RenderDevice::ProcessKeyEvent(GLFWwindow *, int32, int32, int32, int32) {}
void RenderDevice::ProcessMouseEvent(GLFWwindow *, int32, int32, int32) {}
void RenderDevice::ProcessFocusEvent(GLFWwindow *, int32) {}
void RenderDevice::ProcessMaximizeEvent(GLFWwindow *, int32) {}
void RenderDevice::ProcessJoystickEvent(int32, int32) {}
