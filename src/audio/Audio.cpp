// The audio device: SDL's audio subsystem, the playback device and its callback.
#include "audio/Audio.hpp"
#include "core/Log.hpp"
#include "core/Types.hpp"

#include <cstring>
#include <SDL2/SDL.h>

using namespace Zelk;

uint32 AudioDevice::device              = 0;
bool32 AudioDevice::contextInitialized  = false;

namespace
{

// What a machine without a sound device or server can do, said after SDL's reason.
#define AUDIO_DEVICE_HINT " (without a sound device, SDL_AUDIODRIVER=dummy runs without sound)"

// Whether SDL's audio subsystem is up (it is started by Init and stopped by Release).
bool32 audioSubsystemStarted = false;

} // namespace

// ---------------------------------------------------------------------------------------------
// The device

bool32 AudioDevice::Init()
{
    if (!contextInitialized) {
        contextInitialized = true;
        InitAudioChannels();
    }

    if (device)
        return true;

    if (!audioSubsystemStarted) {
        // The window layer owns the process; SDL must not take over SIGINT/SIGTERM.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            PrintLog(PRINT_NORMAL, "[MA] Initializing device failed: %s" AUDIO_DEVICE_HINT, SDL_GetError());
            return false;
        }
        audioSubsystemStarted = true;
    }

    SDL_AudioSpec want;
    SDL_AudioSpec have;
    memset(&want, 0, sizeof(want));
    memset(&have, 0, sizeof(have));
    want.freq     = AUDIO_FREQUENCY;
    want.format   = AUDIO_F32SYS;
    want.channels = AUDIO_CHANNELS;
    want.samples  = AUDIO_SAMPLES;
    want.callback = AudioCallback;

    // No changes allowed: SDL converts to whatever the hardware takes, the mixer always sees this format.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device) {
        PrintLog(PRINT_NORMAL, "[MA] Initializing device failed: %s" AUDIO_DEVICE_HINT, SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audioSubsystemStarted = false;
        return false;
    }

    SDL_PauseAudioDevice(device, 0);
    if (SDL_GetAudioDeviceStatus(device) != SDL_AUDIO_PLAYING) {
        PrintLog(PRINT_NORMAL, "[MA] Starting device failed: %s", SDL_GetError());
        SDL_CloseAudioDevice(device);
        device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audioSubsystemStarted = false;
        return false;
    }
    return true;
}

void AudioDevice::Release()
{
    // A loader still running would allocate from the pools and hand a channel over after shut-down.
    WaitForStreamLoaders();

    // Closing waits for a callback in progress, which may be waiting for the audio lock: the lock is
    // not held here.
    if (device) {
        SDL_CloseAudioDevice(device);
        device = 0;
    }
    if (audioSubsystemStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audioSubsystemStarted = false;
    }

    AudioDeviceBase::Release();
}

void AudioDevice::InitAudioChannels() { AudioDeviceBase::InitAudioChannels(); }

void AudioDevice::AudioCallback(void *userData, uint8 *stream, int32 length)
{
    AudioDeviceBase::ProcessAudioMixing(stream, length / (int32)sizeof(float));
}
