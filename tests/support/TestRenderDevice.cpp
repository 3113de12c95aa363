#include "Zelk.hpp"
#include "support/TestRenderDevice.hpp"

using namespace Zelk;

ZelkTest::TestDevice ZelkTest::testDevice;

void ZelkTest::ResetTestDevice() { testDevice = TestDevice(); }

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
    videoSettings.windowState = 0;
}

void RenderDevice::InitFPSCap() { ZelkTest::testDevice.lastFrameTime = ZelkTest::testDevice.clock; }

bool32 RenderDevice::CheckFPSCap()
{
    return ZelkTest::testDevice.clock > ZelkTest::testDevice.lastFrameTime + 1.0 / videoSettings.refreshRate - 1e-9;
}

void RenderDevice::UpdateFPSCap() { ZelkTest::testDevice.lastFrameTime = ZelkTest::testDevice.clock; }

bool32 RenderDevice::ProcessEvents()
{
    ZelkTest::TestDevice &dev = ZelkTest::testDevice;
    dev.eventCalls++;
    dev.clock += dev.clockStepPerPoll;
    if (dev.onEvents)
        dev.onEvents();
    if (dev.passesBeforeClose >= 0 && dev.eventCalls > dev.passesBeforeClose)
        isRunning = false;
    return false;
}

void RenderDevice::CopyFrameBuffer() { ZelkTest::testDevice.copies++; }
void RenderDevice::FlipScreen() { ZelkTest::testDevice.flips++; }
bool32 RenderDevice::InitShaders() { return true; }
void RenderDevice::SetWindowTitle(const char *title) { ZelkTest::testDevice.calls.push_back(std::string("Title:") + title); }
void RenderDevice::RefreshWindow() {}
