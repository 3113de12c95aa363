#pragma once
// A render device for tests: no window, a clock the test sets, and a record of the device calls.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ZelkTest
{

struct TestDevice {
    bool initResult = true;
    double clock = 0.0;             // seconds; the frame cap reads it
    double lastFrameTime = 0.0;
    double clockStepPerPoll = 1.0 / 60.0; // added to the clock on every ProcessEvents call
    int32_t passesBeforeClose = -1; // ProcessEvents clears isRunning after this many calls; -1 never
    int32_t eventCalls = 0;
    int32_t flips = 0;
    int32_t copies = 0;
    int32_t videoFrames = 0; // video frames handed to the device
    std::function<void()> onEvents; // runs inside ProcessEvents, where window callbacks would run
    std::function<void()> onFlip;   // runs inside FlipScreen, after the count
    // The monitors' current mode sizes (width, height) as the window system reports them now.
    std::vector<std::pair<int32_t, int32_t>> monitorModes;
    std::vector<std::string> calls; // Init, Release, ...
};

extern TestDevice testDevice;

// Puts the test device and the engine-wide state a loop test touches back to their start values.
void ResetTestDevice();

} // namespace ZelkTest
