#pragma once
// The real render device for the window benchmarks: one window, opened on first use and kept for the
// whole run.

#include "User/Settings.hpp"
#include "User/UserCore.hpp"
#include "audio/Audio.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "input/Input.hpp"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace ZelkBench
{

using namespace Zelk;

inline bool32 deviceOpen = false;

inline void CloseDevice()
{
    if (!deviceOpen)
        return;
    ReleaseInputDevices();
    AudioDevice::Release();
    RenderDevice::Release(false);
    deviceOpen = false;
}

// Opens the window once for the whole run. The shader files come from the game folder copied next
// to the program; without them the built-in fallback shader presents.
inline bool32 OpenDevice()
{
    if (deviceOpen)
        return true;
    if (!getenv("DISPLAY"))
        return false;
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!InitStorage())
        return false;

    char exe[PATH_MAX] = {};
    ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (length > 0) {
        char *slash = strrchr(exe, '/');
        if (slash)
            slash[1] = 0;
        snprintf(SKU::userFileDir, sizeof(SKU::userFileDir), "%sdemo-game/", exe);
    }

    videoSettings.windowed = 1;
    videoSettings.border = 0;
    videoSettings.vsync = 0;
    videoSettings.winWidth = 424;
    videoSettings.winHeight = 240;
    videoSettings.pixWidth = 424;
    videoSettings.pixHeight = 240;
    videoSettings.screenShader = 0;
    videoSettings.screenCount = 1;
    customSettings.maxPixWidth = 424;

    // An X server that has just lost its last client refuses connections while it resets.
    for (int32 attempt = 0; attempt < 20 && !deviceOpen; ++attempt) {
        deviceOpen = RenderDevice::Init();
        if (!deviceOpen) {
            RenderDevice::Release(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (deviceOpen)
        atexit(CloseDevice);
    return deviceOpen;
}

} // namespace ZelkBench
