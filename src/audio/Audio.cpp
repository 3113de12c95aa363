// The audio device, the mixer channels, the sound-effect table and the music stream.
#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"

#include <cstdio>
#include <cstring>
#include <SDL2/SDL.h>
#include <pthread.h>

#include <cmath>
#include <condition_variable>

using namespace Zelk;

ChannelInfo Zelk::channels[CHANNEL_COUNT];
SfxInfo Zelk::sfxList[SFX_COUNT];
float Zelk::linearInterpolationLookup[LINEAR_INTERPOLATION_LOOKUP_LENGTH];
std::recursive_mutex Zelk::audioLock;

uint8 AudioDeviceBase::audioState              = 0;
bool32 AudioDeviceBase::initializedAudioChannels = false;

uint32 AudioDevice::device              = 0;
bool32 AudioDevice::contextInitialized  = false;

stb_vorbis *Zelk::vorbisInfo = nullptr;
stb_vorbis_alloc Zelk::vorbisAlloc;
uint8 *Zelk::streamBuffer    = nullptr;
int32 Zelk::streamBufferSize = 0;
char Zelk::streamFilePath[STREAM_PATH_SIZE];
uint32 Zelk::streamStartPos  = 0;
uint32 Zelk::streamLoopPoint = 0;

namespace
{

// Whether SDL's audio subsystem is up (it is started by Init and stopped by Release).
bool32 audioSubsystemStarted = false;

// The addresses the open decoder was created on. The decoder keeps pointers into both blocks, so if
// the music pool ever moved them the decoder could not be used any more.
const uint8 *vorbisFileStart = nullptr;
const char *vorbisWorkStart  = nullptr;

// Music loader threads that have been started and not yet finished.
std::mutex loaderMutex;
std::condition_variable loaderIdle;
int32 loadersRunning = 0;

// The channel of the music request a started loader has not taken yet (under the audio lock). A
// newer request replaces it, so however often the music is asked for before the loader runs, one
// thread loads the newest request once.
ChannelInfo *queuedStreamChannel = nullptr;

// ---- channels ----

inline void EndChannel(ChannelInfo *channel)
{
    channel->state   = CHANNEL_IDLE;
    channel->soundID = -1;
}

inline void ClearChannel(ChannelInfo *channel)
{
    memset(channel, 0, sizeof(ChannelInfo));
    channel->soundID = -1;
}

inline ChannelInfo *ChannelAt(uint32 channel) { return channel < CHANNEL_COUNT ? &channels[channel] : nullptr; }

// A sound effect's samples can move when its pool compacts (the slots are the registered owners) and
// a slot can be reloaded: every channel playing or paused on an effect follows what its slot holds.
void RepointSfxChannels()
{
    for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
        ChannelInfo *channel = &channels[c];
        if ((channel->state & ~CHANNEL_PAUSED) != CHANNEL_SFX || channel->soundID < 0 || channel->soundID >= SFX_STREAM_SLOT)
            continue;
        channel->samplePtr    = sfxList[channel->soundID].buffer;
        channel->sampleLength = channel->samplePtr ? sfxList[channel->soundID].length : 0;
    }
}

// ---- mixing ----

// Left and right gains of a channel, taken once per callback.
inline void ChannelGains(const ChannelInfo *channel, float master, float *left, float *right)
{
    float volume = channel->volume;
    float pan    = channel->pan;
    if (pan < 0.0f) {
        *left  = volume;
        *right = volume * (1.0f + pan);
    }
    else {
        *left  = volume * (1.0f - pan);
        *right = volume;
    }
    *left *= master;
    *right *= master;
}

// One sound-effect channel over `frameCount` frames. The position wraps by the loop span, so a step
// of any size and a loop point outside the samples stay inside the buffer; the sample after the last
// one interpolates towards the loop point's sample when looping and towards silence otherwise.
void MixSfxChannel(ChannelInfo *channel, float *output, int32 frameCount, float master)
{
    const float *buffer = channel->samplePtr;
    uint64 length       = buffer ? channel->sampleLength : 0;
    bool32 looping      = channel->loop != -1;

    if (!length) {
        // No samples: silence. A one-shot ends at once; a looping one keeps its place without
        // running its position up.
        if (!looping)
            EndChannel(channel);
        return;
    }

    uint64 loopStart    = (looping && channel->loop >= 0 && (uint64)channel->loop < length) ? (uint64)channel->loop : 0;
    uint64 loopSpan     = length - loopStart;
    float endPartner    = looping ? buffer[loopStart] : 0.0f;
    uint64 speed        = (uint32)channel->speed;
    uint64 pos          = channel->bufferPos > 0 ? (uint64)channel->bufferPos : 0;

    if (pos >= length) {
        if (!looping) {
            EndChannel(channel);
            return;
        }
        pos = loopStart + (pos - length) % loopSpan;
    }

    float leftGain, rightGain;
    ChannelGains(channel, master, &leftGain, &rightGain);

    uint64 fraction = 0;
    float *out      = output;
    for (int32 f = 0; f < frameCount; ++f, out += 2) {
        float s0     = buffer[pos];
        float s1     = pos + 1 < length ? buffer[pos + 1] : endPartner;
        float sample = s0 + (s1 - s0) * linearInterpolationLookup[fraction >> 6];

        fraction += speed;
        pos += fraction >> 16;
        fraction &= 0xFFFF;

        out[0] += sample * leftGain;
        out[1] += sample * rightGain;

        if (pos >= length) {
            if (!looping) {
                EndChannel(channel);
                channel->bufferPos = (int32)length;
                return;
            }
            pos = loopStart + (pos - length) % loopSpan;
        }
    }
    channel->bufferPos = (int32)pos;
}

// The stream channel over `frameCount` frames: two floats a frame, no interpolation, the block
// refilled whenever the position runs past it. A step that jumps more than a whole block drops the
// blocks it jumps over.
void MixStreamChannel(ChannelInfo *channel, float *output, int32 frameCount, float master)
{
    // The block is re-read from its slot, its registered owner, in case the music pool moved it.
    float *block  = sfxList[SFX_STREAM_SLOT].buffer;
    uint64 length = channel->sampleLength < STREAM_BUFFER_SIZE ? channel->sampleLength : STREAM_BUFFER_SIZE;
    length &= ~(uint64)1;
    if (!block || length < 2) {
        EndChannel(channel);
        return;
    }
    channel->samplePtr = block;

    uint64 speed = (uint32)channel->speed;
    uint64 pos   = channel->bufferPos > 0 ? (uint64)channel->bufferPos & ~(uint64)1 : 0;
    if (pos >= length)
        pos %= length;

    float leftGain, rightGain;
    ChannelGains(channel, master, &leftGain, &rightGain);

    uint64 fraction = 0;
    float *out      = output;
    for (int32 f = 0; f < frameCount; ++f, out += 2) {
        out[0] += block[pos] * leftGain;
        out[1] += block[pos + 1] * rightGain;

        fraction += speed;
        pos += (fraction >> 16) * 2;
        fraction &= 0xFFFF;

        if (pos >= length) {
            pos -= length;
            if (pos >= length)
                pos %= length;
            // May end the channel when the music is over; the rest of this period still plays the
            // block, whose tail is silence then.
            UpdateStreamBuffer(channel);
        }
    }
    channel->bufferPos = (int32)pos;
}

// ---- the stream decoder ----

// True when the open decoder still sits where it was created. A decoder whose blocks moved is
// forgotten (its memory belongs to the pool; closing it would read a moved record).
bool32 StreamDecoderUsable()
{
    if (!vorbisInfo)
        return false;
    if (streamBuffer == vorbisFileStart && vorbisAlloc.alloc_buffer == vorbisWorkStart)
        return true;
    vorbisInfo = nullptr;
    return false;
}

void CloseStreamDecoder()
{
    if (StreamDecoderUsable())
        stb_vorbis_close(vorbisInfo);
    vorbisInfo      = nullptr;
    vorbisFileStart = nullptr;
    vorbisWorkStart = nullptr;
}

// Whether the file begins with the page the decoder opens on: an Ogg page that starts the stream and
// carries the Vorbis identification packet alone, with fields the decoder accepts. The read position
// is back at the file start afterwards.
bool32 StartsWithVorbisHeader(FileInfo *info)
{
    const int32 maxDecoderChannels = 16;
    uint8 page[58];
    if (info->fileSize < (int32)sizeof(page))
        return false;
    memset(page, 0, sizeof(page));
    ReadBytes(info, page, sizeof(page));
    Seek_Set(info, 0);

    // Page header: capture pattern, version 0, first page of the stream (neither continued nor last),
    // one 30-byte segment.
    if (memcmp(page, "OggS", 4) != 0 || page[4] != 0 || (page[5] & 0x07) != 0x02 || page[26] != 1 || page[27] != 30)
        return false;

    // Identification packet: type 1, "vorbis", version 0, channels, a rate, the two block sizes, framing.
    const uint8 *packet = page + 28;
    uint32 version      = packet[7] | (packet[8] << 8) | (packet[9] << 16) | ((uint32)packet[10] << 24);
    uint32 rate         = packet[12] | (packet[13] << 8) | (packet[14] << 16) | ((uint32)packet[15] << 24);
    int32 shortBlock    = packet[28] & 0x0F;
    int32 longBlock     = packet[28] >> 4;
    return packet[0] == 1 && memcmp(packet + 1, "vorbis", 6) == 0 && version == 0 && packet[11] != 0
           && packet[11] <= maxDecoderChannels && rate != 0 && shortBlock >= 6 && longBlock <= 13 && shortBlock <= longBlock
           && (packet[29] & 1);
}

// A stream that cannot be loaded gives its channel back: idle and free for new sounds.
void FailStreamLoad(ChannelInfo *channel)
{
    if (channel->state == CHANNEL_LOADING_STREAM)
        EndChannel(channel);
}

void *StreamLoaderThread(void *)
{
    {
        std::lock_guard<std::recursive_mutex> lock(audioLock);
        ChannelInfo *channel = queuedStreamChannel;
        queuedStreamChannel  = nullptr;
        LoadStream(channel);
    }

    // Notified under the mutex, so that a waiter cannot return (and the process end) while this
    // thread still touches it.
    std::lock_guard<std::mutex> lock(loaderMutex);
    --loadersRunning;
    loaderIdle.notify_all();
    return nullptr;
}

// Starts a detached loader for the queued request; false when no thread could be started.
bool32 StartStreamLoader()
{
    {
        std::lock_guard<std::mutex> lock(loaderMutex);
        ++loadersRunning;
    }

    pthread_attr_t attributes;
    pthread_t thread;
    bool32 started = false;
    if (pthread_attr_init(&attributes) == 0) {
        if (pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0)
            started = pthread_create(&thread, &attributes, StreamLoaderThread, nullptr) == 0;
        pthread_attr_destroy(&attributes);
    }

    if (!started) {
        std::lock_guard<std::mutex> lock(loaderMutex);
        --loadersRunning;
        loaderIdle.notify_all();
    }
    return started;
}

// ---- sound-effect files ----

inline bool32 TagIs(const uint8 *bytes, const char *tag) { return memcmp(bytes, tag, 4) == 0; }

inline uint32 ReadUInt32LE(FileInfo *info)
{
    uint8 bytes[4] = {};
    ReadBytes(info, bytes, 4);
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | ((uint32)bytes[3] << 24);
}

inline uint16 ReadUInt16LE(FileInfo *info)
{
    uint8 bytes[2] = {};
    ReadBytes(info, bytes, 2);
    return (uint16)(bytes[0] | (bytes[1] << 8));
}

// Converts `count` samples of `bytesPerSample` bytes each into `samples`, reading in blocks. Bytes
// the file does not deliver read as silence.
void ReadSfxSamples(FileInfo *info, float *samples, uint64 count, int32 bytesPerSample)
{
    uint8 chunk[0x1000];
    const uint64 perChunk = sizeof(chunk) / bytesPerSample;

    while (count) {
        uint64 batch = count < perChunk ? count : perChunk;
        int32 bytes  = (int32)(batch * bytesPerSample);
        memset(chunk, bytesPerSample == 1 ? 0x80 : 0, bytes);
        ReadBytes(info, chunk, bytes);

        if (bytesPerSample == 2) {
            for (uint64 i = 0; i < batch; ++i) {
                int16 value = (int16)(chunk[i * 2] | (chunk[i * 2 + 1] << 8));
                samples[i]  = (float)value * (1.0f / 32768.0f) * 0.75f;
            }
        }
        else {
            for (uint64 i = 0; i < batch; ++i)
                samples[i] = (float)((int32)chunk[i] - 128) * (1.0f / 128.0f);
        }
        samples += batch;
        count -= batch;
    }
}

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
            PrintLog(PRINT_NORMAL, "[MA] Initializing device failed: %s", SDL_GetError());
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
        PrintLog(PRINT_NORMAL, "[MA] Initializing device failed: %s", SDL_GetError());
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

// ---------------------------------------------------------------------------------------------
// Channels and the mixer

void AudioDeviceBase::InitAudioChannels()
{
    std::lock_guard<std::recursive_mutex> lock(audioLock);

    for (int32 c = 0; c < CHANNEL_COUNT; ++c)
        ClearChannel(&channels[c]);

    for (int32 i = 0; i < LINEAR_INTERPOLATION_LOOKUP_LENGTH; ++i)
        linearInterpolationLookup[i] = (float)i / LINEAR_INTERPOLATION_LOOKUP_LENGTH;

    SfxInfo *stream = &sfxList[SFX_STREAM_SLOT];
    GenerateHashMD5(stream->hash, "Stream Channel 0", 16);
    stream->scope              = SFX_SCOPE_GLOBAL;
    stream->maxConcurrentPlays = 1;
    stream->length             = STREAM_BUFFER_SIZE;
    stream->playCount          = 0;
    AllocateStorage(&stream->buffer, STREAM_BUFFER_SIZE * sizeof(float), DATASET_MUS, true);

    initializedAudioChannels = true;
}

void AudioDeviceBase::ProcessAudioMixing(void *stream, int32 length)
{
    if (!stream || length <= 0)
        return;

    float *output = (float *)stream;
    memset(output, 0, (size_t)length * sizeof(float));
    int32 frameCount = length / 2;

    std::lock_guard<std::recursive_mutex> lock(audioLock);

    const float sfxMaster    = engine.sfxVolume;
    const float streamMaster = engine.streamVolume;
    for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
        ChannelInfo *channel = &channels[c];
        switch (channel->state) {
            case CHANNEL_SFX: MixSfxChannel(channel, output, frameCount, sfxMaster); break;
            case CHANNEL_STREAM: MixStreamChannel(channel, output, frameCount, streamMaster); break;
            default: break; // idle, loading, paused
        }
    }
}

void AudioDeviceBase::Release()
{
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    CloseStreamDecoder();
}

// ---------------------------------------------------------------------------------------------
// Sound effects

void Zelk::LoadSfx(const char *name, uint8 maxConcurrentPlays, uint8 scope)
{
    for (int32 s = 0; s < SFX_STREAM_SLOT; ++s) {
        if (sfxList[s].scope == SFX_SCOPE_NONE) {
            LoadSfxToSlot(name, (uint8)s, maxConcurrentPlays, scope);
            return;
        }
    }
}

void Zelk::LoadSfxToSlot(const char *name, uint8 slot, uint8 maxConcurrentPlays, uint8 scope)
{
    // The stream slot holds the music block for the whole run.
    if (!name || slot == SFX_STREAM_SLOT)
        return;

    char path[0x100];
    snprintf(path, sizeof(path), "Data/SoundFX/%.127s", name);
    uint32 hash[4];
    GenerateHashMD5(hash, name, (int32)strlen(name));

    FileInfo info;
    InitFileInfo(&info);
    if (!LoadFile(&info, path, FMODE_RB)) {
        PrintLog(PRINT_ERROR, "Unable to open sfx: %s", path);
        return;
    }

    SfxInfo *sfx = &sfxList[slot];
    {
        std::lock_guard<std::recursive_mutex> lock(audioLock);
        memcpy(sfx->hash, hash, sizeof(hash));
        sfx->buffer             = nullptr;
        sfx->length             = 0;
        sfx->maxConcurrentPlays = maxConcurrentPlays;
        sfx->scope              = scope;
        RepointSfxChannels();
    }

    size_t pathLength = strlen(path);
    char last         = path[pathLength - 1];
    if (last != 'v' && last != 'V') {
        PrintLog(PRINT_ERROR, "Could not find header in sfx: %s", path);
        CloseFile(&info);
        return;
    }

    uint8 tag[4] = {};
    ReadBytes(&info, tag, 4);
    if (!TagIs(tag, "RIFF")) {
        PrintLog(PRINT_ERROR, "Invalid header in sfx: %s", path);
        CloseFile(&info);
        return;
    }

    ReadUInt32LE(&info);          // RIFF size
    ReadBytes(&info, tag, 4);     // form type
    ReadBytes(&info, tag, 4);     // "fmt "
    uint32 fmtSize = ReadUInt32LE(&info);
    ReadUInt16LE(&info);          // audio format
    ReadUInt16LE(&info);          // channel count
    ReadUInt32LE(&info);          // sample rate
    ReadUInt32LE(&info);          // byte rate
    ReadUInt16LE(&info);          // block align
    if (info.readPos != 34)
        Seek_Set(&info, 34);
    uint16 bitsPerSample = ReadUInt16LE(&info);

    // The fmt chunk's end, kept inside the file: a size from the file may point anywhere.
    int64 fmtEnd = 20 + (int64)fmtSize;
    if (fmtEnd > info.fileSize)
        fmtEnd = info.fileSize;
    if (info.readPos != fmtEnd)
        Seek_Set(&info, (int32)fmtEnd);

    bool32 foundData = false;
    for (int32 w = 0; w < 16 && !foundData; ++w) {
        memset(tag, 0, sizeof(tag));
        ReadBytes(&info, tag, 4);
        foundData = TagIs(tag, "data");
    }
    if (!foundData) {
        PrintLog(PRINT_ERROR, "Unable to read sfx: %s", path);
        CloseFile(&info);
        return;
    }

    // The data size is bounded by what the file holds after it.
    uint64 dataSize = ReadUInt32LE(&info);
    int64 remaining = (int64)info.fileSize - info.readPos;
    if (remaining < 0)
        remaining = 0;
    if (dataSize > (uint64)remaining)
        dataSize = (uint64)remaining;

    int32 bytesPerSample = 0;
    if (bitsPerSample == 16)
        bytesPerSample = 2;
    else if (bitsPerSample == 8)
        bytesPerSample = 1;
    else {
        // Not a sample width the engine plays: the slot stays claimed and silent.
        PrintLog(PRINT_ERROR, "Unable to read sfx: %s", path);
        CloseFile(&info);
        return;
    }

    uint64 sampleCount = dataSize / bytesPerSample;
    uint64 byteCount   = sampleCount * sizeof(float);
    if (sampleCount && byteCount <= 0xFFFFFFFFu) {
        // Allocating may compact the pool under samples that channels are playing: done under the
        // lock, with the channels re-pointed before the mixer runs again.
        float *samples = nullptr;
        {
            std::lock_guard<std::recursive_mutex> lock(audioLock);
            AllocateStorage(&sfx->buffer, (uint32)byteCount, DATASET_SFX, false);
            samples = sfx->buffer;
            RepointSfxChannels();
        }
        if (samples) {
            ReadSfxSamples(&info, samples, sampleCount, bytesPerSample);
            std::lock_guard<std::recursive_mutex> lock(audioLock);
            sfx->length = sampleCount;
            RepointSfxChannels();
        }
    }

    CloseFile(&info);
}

void Zelk::ClearStageSfx()
{
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
        if ((channels[c].state & ~CHANNEL_PAUSED) == CHANNEL_SFX)
            EndChannel(&channels[c]);
    }
    for (int32 s = 0; s < SFX_STREAM_SLOT; ++s) {
        if (sfxList[s].scope >= SFX_SCOPE_STAGE)
            memset(&sfxList[s], 0, sizeof(SfxInfo));
    }
}

void Zelk::ClearGlobalSfx()
{
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
        if ((channels[c].state & ~CHANNEL_PAUSED) == CHANNEL_SFX)
            EndChannel(&channels[c]);
    }
    for (int32 s = 0; s < SFX_STREAM_SLOT; ++s) {
        if (sfxList[s].scope == SFX_SCOPE_GLOBAL)
            memset(&sfxList[s], 0, sizeof(SfxInfo));
    }
}

int32 Zelk::GetSfx(const char *name)
{
    if (!name)
        return -1;
    uint32 hash[4];
    GenerateHashMD5(hash, name, (int32)strlen(name));
    for (int32 s = 0; s < SFX_COUNT; ++s) {
        if (HashMD5Equal(sfxList[s].hash, hash))
            return s;
    }
    return -1;
}

int32 Zelk::PlaySfx(uint16 sfx, uint32 loop, uint32 priority)
{
    if (sfx >= SFX_STREAM_SLOT || sfxList[sfx].scope == SFX_SCOPE_NONE)
        return -1;

    std::lock_guard<std::recursive_mutex> lock(audioLock);
    SfxInfo *info   = &sfxList[sfx];
    uint8 newPriority = (uint8)priority;

    int32 playing = 0;
    for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
        if (channels[c].soundID == sfx)
            ++playing;
    }

    // At its limit, the effect takes over its own oldest instance.
    int32 slot = -1;
    if (playing >= info->maxConcurrentPlays) {
        int32 oldest = 0;
        for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
            if (channels[c].soundID != sfx)
                continue;
            // Counters wrap; their difference is taken the same way.
            int32 age = (int32)((uint32)info->playCount - (uint32)channels[c].playIndex);
            if (age > oldest) {
                oldest = age;
                slot   = c;
            }
        }
    }

    if (slot < 0) {
        for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
            if (channels[c].soundID == -1 && channels[c].state != CHANNEL_LOADING_STREAM) {
                slot = c;
                break;
            }
        }
    }

    if (slot < 0) {
        uint64 shortest = 0;
        for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
            const ChannelInfo *channel = &channels[c];
            if (channel->priority >= newPriority || channel->state == CHANNEL_LOADING_STREAM)
                continue;
            if (slot < 0 || channel->sampleLength < shortest) {
                slot     = c;
                shortest = channel->sampleLength;
            }
        }
        if (slot < 0)
            return -1;
    }

    ChannelInfo *channel  = &channels[slot];
    channel->samplePtr    = info->buffer;
    channel->sampleLength = info->buffer ? info->length : 0;
    channel->bufferPos    = 0;
    channel->pan          = 0.0f;
    channel->volume       = 1.0f;
    channel->speed        = 0x10000;
    channel->soundID      = (int16)sfx;
    channel->priority     = newPriority;
    channel->state        = CHANNEL_SFX;
    channel->playIndex    = info->playCount;
    info->playCount       = (int32)((uint32)info->playCount + 1);

    switch (loop) {
        case 0: channel->loop = -1; break;
        case 1: channel->loop = 0; break;
        default: channel->loop = (int32)loop; break;
    }
    return slot;
}

void Zelk::StopSfx(uint16 sfx)
{
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
        ChannelInfo *channel = &channels[c];
        if (channel->soundID == (int32)sfx && channel->state != CHANNEL_LOADING_STREAM)
            ClearChannel(channel);
    }
}

void Zelk::StopAllSfx()
{
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
        if (channels[c].state == CHANNEL_SFX)
            ClearChannel(&channels[c]);
    }
}

bool32 Zelk::SfxPlaying(uint16 sfx)
{
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
        if (channels[c].state == CHANNEL_SFX && channels[c].soundID == (int32)sfx)
            return true;
    }
    return false;
}

void Zelk::StopChannel(uint32 channel)
{
    ChannelInfo *info = ChannelAt(channel);
    if (!info)
        return;
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    if (info->state != CHANNEL_LOADING_STREAM)
        info->state = CHANNEL_IDLE;
}

void Zelk::PauseChannel(uint32 channel)
{
    ChannelInfo *info = ChannelAt(channel);
    if (!info)
        return;
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    if (info->state != CHANNEL_LOADING_STREAM)
        info->state |= CHANNEL_PAUSED;
}

void Zelk::ResumeChannel(uint32 channel)
{
    ChannelInfo *info = ChannelAt(channel);
    if (!info)
        return;
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    if (info->state != CHANNEL_LOADING_STREAM)
        info->state &= ~CHANNEL_PAUSED;
}

bool32 Zelk::ChannelActive(uint32 channel)
{
    ChannelInfo *info = ChannelAt(channel);
    if (!info)
        return false;
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    return (info->state & 0x3F) != 0;
}

void Zelk::SetChannelAttributes(uint8 channel, float volume, float pan, float speed)
{
    ChannelInfo *info = ChannelAt(channel);
    if (!info)
        return;
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    if (info->state == CHANNEL_LOADING_STREAM)
        return;

    // A value that is not a number changes nothing; a speed too large for 16.16 is held at its top.
    if (!std::isnan(volume))
        info->volume = volume < 0.0f ? 0.0f : (volume > 4.0f ? 4.0f : volume);
    if (!std::isnan(pan))
        info->pan = pan < -1.0f ? -1.0f : (pan > 1.0f ? 1.0f : pan);
    if (speed > 0.0f) {
        double fixed = (double)speed * 65536.0;
        info->speed  = fixed >= 2147483647.0 ? 0x7FFFFFFF : (int32)fixed;
    }
}

uint32 Zelk::GetChannelPos(uint32 channel)
{
    ChannelInfo *info = ChannelAt(channel);
    if (!info)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    if (info->state == CHANNEL_SFX)
        return (uint32)info->bufferPos;
    if (info->state == CHANNEL_STREAM && StreamDecoderUsable()) {
        int32 offset = stb_vorbis_get_sample_offset(vorbisInfo);
        return offset >= 0 ? (uint32)offset : 0;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Music streaming

int32 Zelk::PlayStream(const char *filename, uint32 channel, uint32 startPos, uint32 loopPoint, bool32 loadASync)
{
    if (!engine.streamsEnabled || !filename)
        return -1;

    std::lock_guard<std::recursive_mutex> lock(audioLock);

    if (channel >= CHANNEL_COUNT) {
        int32 chosen = -1;
        for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
            if (channels[c].soundID == -1 && channels[c].state != CHANNEL_LOADING_STREAM) {
                chosen = c;
                break;
            }
        }
        if (chosen < 0) {
            uint64 shortest = 0;
            for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
                if (channels[c].state == CHANNEL_LOADING_STREAM)
                    continue;
                if (chosen < 0 || channels[c].sampleLength < shortest) {
                    chosen   = c;
                    shortest = channels[c].sampleLength;
                }
            }
        }
        if (chosen < 0)
            return -1;
        channel = (uint32)chosen;
    }

    // A request still queued for the loader is replaced by this one; its channel, when another, is
    // given back.
    ChannelInfo *info = &channels[channel];
    if (queuedStreamChannel && queuedStreamChannel != info)
        FailStreamLoad(queuedStreamChannel);
    const bool32 loaderWaiting = queuedStreamChannel != nullptr;
    queuedStreamChannel        = nullptr;

    info->soundID      = SFX_STREAM_SLOT;
    info->loop         = loopPoint != 0;
    info->priority     = 0xFF;
    info->state        = CHANNEL_LOADING_STREAM;
    info->pan          = 0.0f;
    info->volume       = 1.0f;
    info->bufferPos    = 0;
    info->sampleLength = sfxList[SFX_STREAM_SLOT].length;
    info->speed        = 0x10000;
    info->samplePtr    = sfxList[SFX_STREAM_SLOT].buffer;

    snprintf(streamFilePath, sizeof(streamFilePath), "Data/Music/%s", filename);
    streamStartPos  = startPos;
    streamLoopPoint = loopPoint;

    // A loader already started takes this request when it gets the lock. Without a thread the music
    // loads at once, as if no asynchronous load had been asked for.
    if (loadASync) {
        queuedStreamChannel = info;
        if (loaderWaiting || StartStreamLoader())
            return (int32)channel;
        queuedStreamChannel = nullptr;
    }
    LoadStream(info);

    return (int32)channel;
}

void Zelk::LoadStream(ChannelInfo *channel)
{
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    if (!channel || channel->state != CHANNEL_LOADING_STREAM)
        return;

    // The file is opened and its first page checked before the playing music's decoder is given up:
    // a missing, empty or foreign file fails this channel alone and the running music plays on.
    FileInfo info;
    InitFileInfo(&info);
    if (!sfxList[SFX_STREAM_SLOT].buffer || !LoadFile(&info, streamFilePath, FMODE_RB)) {
        FailStreamLoad(channel);
        return;
    }

    if (info.fileSize <= 0 || !StartsWithVorbisHeader(&info)) {
        PrintLog(PRINT_NORMAL, "Refused %s: %s", streamFilePath, info.fileSize <= 0 ? "empty file" : "not an Ogg Vorbis stream");
        CloseFile(&info);
        FailStreamLoad(channel);
        return;
    }

    // One decoder for the engine: the music it played goes with it, on every channel.
    CloseStreamDecoder();
    for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
        ChannelInfo *other = &channels[c];
        if (other != channel && other->soundID == SFX_STREAM_SLOT && (other->state & ~CHANNEL_PAUSED) == CHANNEL_STREAM)
            EndChannel(other);
    }

    // The previous music's blocks are dropped and the pool compacted now, while no decoder is open:
    // the new blocks then follow only live blocks and no later compaction slides them under the decoder.
    streamBuffer               = nullptr;
    vorbisAlloc.alloc_buffer   = nullptr;
    vorbisAlloc.alloc_buffer_length_in_bytes = 0;
    DefragmentAndGarbageCollectStorage(DATASET_MUS);

    if (!sfxList[SFX_STREAM_SLOT].buffer) {
        CloseFile(&info);
        FailStreamLoad(channel);
        return;
    }

    streamBufferSize = info.fileSize;
    AllocateStorage(&streamBuffer, (uint32)streamBufferSize, DATASET_MUS, false);
    if (!streamBuffer) {
        CloseFile(&info);
        FailStreamLoad(channel);
        return;
    }
    int32 readStart = info.readPos;
    ReadBytes(&info, streamBuffer, streamBufferSize);
    int32 delivered = info.readPos - readStart;
    if (delivered < 0)
        delivered = 0;
    if (delivered < streamBufferSize)
        memset(streamBuffer + delivered, 0, (size_t)(streamBufferSize - delivered));
    CloseFile(&info);

    AllocateStorage(&vorbisAlloc.alloc_buffer, STREAM_WORK_BUFFER_SIZE, DATASET_MUS, false);
    if (!vorbisAlloc.alloc_buffer || !streamBuffer) {
        FailStreamLoad(channel);
        return;
    }
    vorbisAlloc.alloc_buffer_length_in_bytes = STREAM_WORK_BUFFER_SIZE;

    int error  = 0;
    vorbisInfo = stb_vorbis_open_memory(streamBuffer, streamBufferSize, &error, &vorbisAlloc);
    if (!vorbisInfo) {
        PrintLog(PRINT_NORMAL, "Refused %s: the Vorbis decoder rejected it (error %d)", streamFilePath, error);
        FailStreamLoad(channel);
        return;
    }
    vorbisFileStart = streamBuffer;
    vorbisWorkStart = vorbisAlloc.alloc_buffer;

    if (streamStartPos)
        stb_vorbis_seek(vorbisInfo, streamStartPos);

    UpdateStreamBuffer(channel);
    if (channel->state == CHANNEL_LOADING_STREAM) {
        channel->state = CHANNEL_STREAM;
        // The focus pause marked this channel while it loaded: it starts paused, and regaining focus
        // resumes it with the others.
        int32 index = (int32)(channel - channels);
        if (index >= 0 && index < CHANNEL_COUNT && engine.focusPausedChannels[index])
            channel->state |= CHANNEL_PAUSED;
    }
}

void Zelk::UpdateStreamBuffer(ChannelInfo *channel)
{
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    if (!channel)
        return;

    float *block = sfxList[SFX_STREAM_SLOT].buffer;
    if (!block) {
        EndChannel(channel);
        return;
    }
    channel->samplePtr = block;

    bool32 usable = StreamDecoderUsable();
    bool32 seeked = false; // one loop seek per empty read: a loop point that yields nothing ends the music
    int32 filled  = 0;
    while (filled < STREAM_BUFFER_SIZE) {
        int32 frames = usable ? stb_vorbis_get_samples_float_interleaved(vorbisInfo, 2, block + filled, STREAM_BUFFER_SIZE - filled) : 0;
        if (frames > 0) {
            filled += frames * 2;
            seeked = false;
            continue;
        }

        if (usable && channel->loop == 1 && !seeked && stb_vorbis_seek_frame(vorbisInfo, streamLoopPoint)) {
            seeked = true;
            continue;
        }

        EndChannel(channel);
        memset(block + filled, 0, (STREAM_BUFFER_SIZE - filled) * sizeof(float));
        break;
    }

    for (int32 i = 0; i < STREAM_BUFFER_SIZE; ++i)
        block[i] *= 0.5f;
}

double Zelk::GetVideoStreamPos()
{
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    if (channels[0].state == CHANNEL_STREAM && AudioDeviceBase::audioState && AudioDeviceBase::initializedAudioChannels
        && StreamDecoderUsable()) {
        int32 offset = stb_vorbis_get_sample_offset(vorbisInfo);
        if (offset >= 0)
            return offset / (double)AUDIO_FREQUENCY;
    }
    return -1.0;
}

void Zelk::WaitForStreamLoaders()
{
    std::unique_lock<std::mutex> lock(loaderMutex);
    loaderIdle.wait(lock, [] { return loadersRunning == 0; });
}
