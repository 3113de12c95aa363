// The mixer channels and their lock, the mixing kernels and the channel controls.
#include "audio/Audio.hpp"
#include "audio/AudioLocal.hpp"
#include "core/EngineState.hpp"
#include "core/Storage.hpp"
#include "core/TextHash.hpp"
#include "core/Types.hpp"

#include <cmath>
#include <cstring>
#include <mutex>

using namespace Zelk;

ChannelInfo Zelk::channels[CHANNEL_COUNT];
float Zelk::linearInterpolationLookup[LINEAR_INTERPOLATION_LOOKUP_LENGTH];
std::recursive_mutex Zelk::audioLock;

uint8 AudioDeviceBase::audioState              = 0;
bool32 AudioDeviceBase::initializedAudioChannels = false;

namespace
{

// ---- channels ----

inline ChannelInfo *ChannelAt(uint32 channel) { return channel < CHANNEL_COUNT ? &channels[channel] : nullptr; }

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

} // namespace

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
    if (info->state == CHANNEL_STREAM) {
        // Music past the 32-bit range (27 hours at 44100) reads as its last sample there.
        int64 position = StreamDecoderPosition();
        return position < 0 ? 0 : (position > 0xFFFFFFFF ? 0xFFFFFFFFu : (uint32)position);
    }
    return 0;
}
