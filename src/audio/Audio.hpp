#pragma once
// The audio device, the 16 mixer channels, the sound-effect table and the music stream. Everything
// that touches the channels, the stream decoder or the music pool does so under the audio lock.

#include "core/Types.hpp"
#include <mutex>

// The music decoder's record (libvorbisfile); only the stream's own files look inside it.
struct OggVorbis_File;

namespace Zelk
{

// Device format: interleaved stereo floats at 44100 Hz, asked for in periods of 2048 frames.
#define AUDIO_FREQUENCY (44100)
#define AUDIO_CHANNELS  (2)
#define AUDIO_SAMPLES   (0x800)

#define SFX_COUNT       (0x100)
#define SFX_STREAM_SLOT (0xFF) // the slot whose buffer is the music stream block

#define STREAM_BUFFER_SIZE (0x800) // floats in the stream block (1024 stereo frames)
#define STREAM_PATH_SIZE   (0x40)

#define LINEAR_INTERPOLATION_LOOKUP_LENGTH (0x400)

enum ChannelStates {
    CHANNEL_IDLE = 0,
    CHANNEL_SFX = 1,
    CHANNEL_STREAM = 2,
    CHANNEL_LOADING_STREAM = 3,
    CHANNEL_PAUSED = 0x40,
};

enum SfxScopes {
    SFX_SCOPE_NONE = 0,
    SFX_SCOPE_GLOBAL = 1,
    SFX_SCOPE_STAGE = 2,
};

struct ChannelInfo {
    float *samplePtr;
    float pan;
    float volume;
    int32 speed; // 16.16, 0x10000 = normal
    uint64 sampleLength;
    int32 bufferPos;
    int32 playIndex;
    int32 loop;
    int16 soundID; // -1 free, SFX_STREAM_SLOT the music stream
    uint8 priority;
    uint8 state;
};

struct SfxInfo {
    uint32 hash[4];
    float *buffer; // mono samples in DATASET_SFX (the stream block in DATASET_MUS for the stream slot)
    uint64 length;
    int32 playCount;
    uint8 maxConcurrentPlays;
    uint8 scope;
};

extern ChannelInfo channels[CHANNEL_COUNT];
extern SfxInfo sfxList[SFX_COUNT];
extern float linearInterpolationLookup[LINEAR_INTERPOLATION_LOOKUP_LENGTH];

// The audio lock: held by the mixer for a whole callback, by the main thread while it changes
// channels, and by the music loader for its whole run. Recursive, because a mod reload clears the
// sound effects and starts music while it already holds it. Never wait for the music loader, nor
// close the device, while holding it: both wait for a thread that needs it.
extern std::recursive_mutex audioLock;
inline void LockAudioDevice() { audioLock.lock(); }
inline void UnlockAudioDevice() { audioLock.unlock(); }

// The platform-independent half: channels, mixing, the decoder's lifetime.
struct AudioDeviceBase {
    static uint8 audioState; // the audio clock flag of video playback; nothing sets it
    static bool32 initializedAudioChannels;

    static void InitAudioChannels();
    // Fills `length` floats (interleaved stereo frames) at `stream`. Takes the audio lock itself.
    static void ProcessAudioMixing(void *stream, int32 length);
    // Closes the stream decoder if one is open.
    static void Release();
};

// The playback device.
struct AudioDevice {
    static uint32 device; // the open playback device, 0 when none
    static bool32 contextInitialized;

    static bool32 Init();
    // Waits for a running music loader, then stops and closes the device and the decoder.
    static void Release();
    static void InitAudioChannels();
    static void AudioCallback(void *userData, uint8 *stream, int32 length);
};

// ---- sound effects ----
void LoadSfx(const char *name, uint8 maxConcurrentPlays, uint8 scope);
void LoadSfxToSlot(const char *name, uint8 slot, uint8 maxConcurrentPlays, uint8 scope);
void ClearStageSfx();
void ClearGlobalSfx();
// Every scene or stage load, the same folder's too: GetSfx names a missing name in the log again.
void ForgetMissingSfxNames();
// The effects as an asset kind of the pools (core/Storage.hpp): their samples lie in the sound-effect
// pool.
struct PooledAssetKind;
extern const PooledAssetKind soundEffectAssets;

int32 GetSfx(const char *name);
int32 PlaySfx(uint16 sfx, uint32 loop, uint32 priority);
void StopSfx(uint16 sfx);
void StopAllSfx();
bool32 SfxPlaying(uint16 sfx);

void StopChannel(uint32 channel);
void PauseChannel(uint32 channel);
void ResumeChannel(uint32 channel);
bool32 ChannelActive(uint32 channel);
void SetChannelAttributes(uint8 channel, float volume, float pan, float speed);
uint32 GetChannelPos(uint32 channel);

// ---- music stream ----
// The open decoder, or none. It reads the stream's file, streamBuffer (the whole music file in
// DATASET_MUS, streamBufferSize bytes), through that registered owner, so a compaction of the music
// pool that moves the file changes nothing for it; its own memory is the library's.
extern OggVorbis_File *vorbisInfo;
extern uint8 *streamBuffer;
extern int32 streamBufferSize;
extern char streamFilePath[STREAM_PATH_SIZE];
extern uint32 streamStartPos;
extern uint32 streamLoopPoint;

int32 PlayStream(const char *filename, uint32 channel, uint32 startPos, uint32 loopPoint, bool32 loadASync);
void LoadStream(ChannelInfo *channel);
void UpdateStreamBuffer(ChannelInfo *channel);
double GetVideoStreamPos();

// Blocks until no music loader thread is running. Must not be called with the audio lock held.
void WaitForStreamLoaders();

} // namespace Zelk
