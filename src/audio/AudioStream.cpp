// The music stream: its globals, the decoder over the file in the music pool, the mix down to the
// stream block's stereo, the loader thread and the refills.
#include "audio/Audio.hpp"
#include "audio/AudioLocal.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"

#include <cstdio>
#include <cstring>
#include <pthread.h>

#include <condition_variable>
#include <mutex>

#include <vorbis/vorbisfile.h>

using namespace Zelk;

OggVorbis_File *Zelk::vorbisInfo = nullptr;
uint8 *Zelk::streamBuffer    = nullptr;
int32 Zelk::streamBufferSize = 0;
char Zelk::streamFilePath[STREAM_PATH_SIZE];
uint32 Zelk::streamStartPos  = 0;
uint32 Zelk::streamLoopPoint = 0;

namespace
{

// The open decoder's record; vorbisInfo points at it while a decoder is open.
OggVorbis_File vorbisFile;

// Where the open decoder reads in the stream's file (its data source).
int64 streamReadPos = 0;

// Music loader threads that have been started and not yet finished.
std::mutex loaderMutex;
std::condition_variable loaderIdle;
int32 loadersRunning = 0;

// The channel of the music request a started loader has not taken yet (under the audio lock). A
// newer request replaces it, so however often the music is asked for before the loader runs, one
// thread loads the newest request once.
ChannelInfo *queuedStreamChannel = nullptr;

// ---- the stream's file, as the decoder reads it ----
//
// The decoder reads the file the loader keeps in the music pool through streamBuffer, the block's
// registered owner, at the position its data source holds. A read past the end yields nothing and a
// seek outside the file fails, so no file makes it read outside the block; a file whose block has
// gone reads as empty.

int64 StreamFileSize() { return streamBuffer && streamBufferSize > 0 ? streamBufferSize : 0; }

size_t ReadStreamFile(void *data, size_t size, size_t count, void *source)
{
    int64 *position = (int64 *)source;
    const int64 end = StreamFileSize();
    if (!size || *position < 0 || *position >= end)
        return 0;
    uint64 items = (uint64)(end - *position) / size;
    if (items > count)
        items = count;
    memcpy(data, streamBuffer + *position, items * size);
    *position += (int64)(items * size);
    return (size_t)items;
}

int SeekStreamFile(void *source, ogg_int64_t offset, int whence)
{
    int64 *position = (int64 *)source;
    const int64 end = StreamFileSize();
    int64 base      = 0;
    switch (whence) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = *position; break;
        case SEEK_END: base = end; break;
        default: return -1;
    }
    if (offset < -base || offset > end - base)
        return -1;
    *position = base + offset;
    return 0;
}

long TellStreamFile(void *source) { return (long)*(int64 *)source; }

const ov_callbacks streamFileCallbacks = { ReadStreamFile, SeekStreamFile, nullptr, TellStreamFile };

// The music file as the data-file layer reads it (a loose file or a pack entry), front to back: the
// decoder reads its headers from it before the playing music is given up.
size_t ReadMusicFile(void *data, size_t size, size_t count, void *source)
{
    FileInfo *info        = (FileInfo *)source;
    const int64 remaining = (int64)info->fileSize - info->readPos;
    if (!size || remaining <= 0)
        return 0;
    uint64 items = (uint64)remaining / size;
    if (items > count)
        items = count;
    ReadBytes(info, data, (int32)(items * size));
    return (size_t)items;
}

const ov_callbacks musicFileCallbacks = { ReadMusicFile, nullptr, nullptr, nullptr };

const char *VorbisResultName(int result)
{
    switch (result) {
        case OV_FALSE: return "OV_FALSE";
        case OV_EOF: return "OV_EOF";
        case OV_HOLE: return "OV_HOLE";
        case OV_EREAD: return "OV_EREAD";
        case OV_EFAULT: return "OV_EFAULT";
        case OV_EIMPL: return "OV_EIMPL";
        case OV_EINVAL: return "OV_EINVAL";
        case OV_ENOTVORBIS: return "OV_ENOTVORBIS";
        case OV_EBADHEADER: return "OV_EBADHEADER";
        case OV_EVERSION: return "OV_EVERSION";
        case OV_ENOTAUDIO: return "OV_ENOTAUDIO";
        case OV_EBADPACKET: return "OV_EBADPACKET";
        case OV_EBADLINK: return "OV_EBADLINK";
        case OV_ENOSEEK: return "OV_ENOSEEK";
        default: return "an unknown result";
    }
}

void LogRefusedStream(int result)
{
    if (result == OV_ENOTVORBIS)
        PrintLog(PRINT_NORMAL, "Refused %s: not an Ogg Vorbis stream", streamFilePath);
    else
        PrintLog(PRINT_NORMAL, "Refused %s: the Vorbis decoder rejected it (%s)", streamFilePath, VorbisResultName(result));
}

// Music of another rate than the device's plays at 44100 all the same (faster or slower, higher or
// lower); the load says so once, for the first part of the file that names another rate.
void LogStreamRate()
{
    const long links = ov_streams(vorbisInfo);
    for (long link = 0; link < links; ++link) {
        const vorbis_info *info = ov_info(vorbisInfo, (int)link);
        if (info && info->rate != AUDIO_FREQUENCY) {
            PrintLog(PRINT_NORMAL, "%s has a sample rate of %ld Hz and plays at %d Hz", streamFilePath, info->rate, AUDIO_FREQUENCY);
            return;
        }
    }
}

// ---- the mix down to the stream block's stereo ----
//
// Every channel of the music is heard, placed by the Vorbis I channel order:
//   1: mono (on both sides)
//   2: left, right
//   3: left, centre, right
//   4: front left, front right, rear left, rear right
//   5: front left, centre, front right, rear left, rear right
//   6: as 5, then the low-frequency channel
//   7: front left, centre, front right, side left, side right, rear centre, low-frequency
//   8: front left, centre, front right, side left, side right, rear left, rear right, low-frequency
// A channel of one side weighs 1 on that side, a centre channel 1/sqrt(2) on each (it keeps its
// loudness split over two speakers); the low-frequency channel is left out, as its speaker only adds
// to the bass of the others. Each side is then divided by the sum of its weights, so a full-scale
// signal on every channel at once gives a full-scale side, as loud as stereo music can be: the mix
// clips only where the file itself does. The gains, left side (the right mirrors it):
//   mono 1; stereo 1 | 0; 3 channels 0.586 left, 0.414 centre; 4 channels 0.5 front and rear left;
//   5 and 6 channels 0.369 left, 0.261 centre; 7 channels 0.293 left, 0.207 centre and rear centre;
//   8 channels 0.270 left, 0.191 centre.
// More than eight channels have no order: each is heard on both sides at 1/N. Every gain also
// carries the stream block's halving (the block holds half the music), so the block is written once.

#define STREAM_LAYOUT_CHANNELS (8)

enum StreamSpeaker : uint8 { SPEAKER_LEFT, SPEAKER_RIGHT, SPEAKER_CENTRE, SPEAKER_UNHEARD };

constexpr StreamSpeaker streamSpeakers[STREAM_LAYOUT_CHANNELS + 1][STREAM_LAYOUT_CHANNELS] = {
    {},
    { SPEAKER_CENTRE },
    { SPEAKER_LEFT, SPEAKER_RIGHT },
    { SPEAKER_LEFT, SPEAKER_CENTRE, SPEAKER_RIGHT },
    { SPEAKER_LEFT, SPEAKER_RIGHT, SPEAKER_LEFT, SPEAKER_RIGHT },
    { SPEAKER_LEFT, SPEAKER_CENTRE, SPEAKER_RIGHT, SPEAKER_LEFT, SPEAKER_RIGHT },
    { SPEAKER_LEFT, SPEAKER_CENTRE, SPEAKER_RIGHT, SPEAKER_LEFT, SPEAKER_RIGHT, SPEAKER_UNHEARD },
    { SPEAKER_LEFT, SPEAKER_CENTRE, SPEAKER_RIGHT, SPEAKER_LEFT, SPEAKER_RIGHT, SPEAKER_CENTRE, SPEAKER_UNHEARD },
    { SPEAKER_LEFT, SPEAKER_CENTRE, SPEAKER_RIGHT, SPEAKER_LEFT, SPEAKER_RIGHT, SPEAKER_LEFT, SPEAKER_RIGHT, SPEAKER_UNHEARD },
};

struct StreamMixGains {
    float left[STREAM_LAYOUT_CHANNELS];
    float right[STREAM_LAYOUT_CHANNELS];
};

constexpr StreamMixGains MakeStreamMixGains(int32 channelCount)
{
    const float centre = 0.70710678f;
    StreamMixGains gains{};
    float leftSum = 0.0f, rightSum = 0.0f;
    for (int32 c = 0; c < channelCount; ++c) {
        const StreamSpeaker speaker = streamSpeakers[channelCount][c];
        gains.left[c]  = speaker == SPEAKER_LEFT ? 1.0f : (speaker == SPEAKER_CENTRE ? centre : 0.0f);
        gains.right[c] = speaker == SPEAKER_RIGHT ? 1.0f : (speaker == SPEAKER_CENTRE ? centre : 0.0f);
        leftSum += gains.left[c];
        rightSum += gains.right[c];
    }
    for (int32 c = 0; c < channelCount; ++c) {
        gains.left[c]  = gains.left[c] * 0.5f / leftSum;
        gains.right[c] = gains.right[c] * 0.5f / rightSum;
    }
    return gains;
}

constexpr StreamMixGains streamMixGains[STREAM_LAYOUT_CHANNELS + 1] = {
    {},
    MakeStreamMixGains(1),
    MakeStreamMixGains(2),
    MakeStreamMixGains(3),
    MakeStreamMixGains(4),
    MakeStreamMixGains(5),
    MakeStreamMixGains(6),
    MakeStreamMixGains(7),
    MakeStreamMixGains(8),
};

// Adds one channel into interleaved stereo; a side whose gain is 0 is not touched.
void AddStreamChannel(const float *samples, int32 frames, float left, float right, float *out)
{
    if (left != 0.0f && right != 0.0f) {
        for (int32 f = 0; f < frames; ++f) {
            out[2 * f] += samples[f] * left;
            out[2 * f + 1] += samples[f] * right;
        }
    }
    else if (left != 0.0f) {
        for (int32 f = 0; f < frames; ++f) out[2 * f] += samples[f] * left;
    }
    else if (right != 0.0f) {
        for (int32 f = 0; f < frames; ++f) out[2 * f + 1] += samples[f] * right;
    }
}

void MixDownToStereo(float *const *pcm, int32 channelCount, int32 frames, float *out)
{
    memset(out, 0, (size_t)frames * AUDIO_CHANNELS * sizeof(float));
    for (int32 c = 0; c < channelCount; ++c) {
        float left, right;
        if (channelCount <= STREAM_LAYOUT_CHANNELS) {
            left  = streamMixGains[channelCount].left[c];
            right = streamMixGains[channelCount].right[c];
        }
        else {
            left = right = 0.5f / (float)channelCount;
        }
        AddStreamChannel(pcm[c], frames, left, right, out);
    }
}

// Up to `frames` frames of the music, mixed down into `out`: how many, 0 at its end, or a libvorbis
// result below 0 (OV_HOLE: the data had a gap, and the music goes on after it).
int32 ReadStreamFrames(float *out, int32 frames)
{
    float **pcm = nullptr;
    int link    = 0;
    long got    = ov_read_float(vorbisInfo, &pcm, frames, &link);
    if (got <= 0)
        return (int32)got;
    const vorbis_info *info = ov_info(vorbisInfo, -1);
    if (!info || info->channels < 1 || !pcm)
        return OV_EBADLINK;
    if (got > frames)
        got = frames;
    MixDownToStereo(pcm, info->channels, (int32)got, out);
    return (int32)got;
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

} // namespace

// ---- the stream decoder ----

int64 Zelk::StreamDecoderPosition()
{
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    if (!vorbisInfo)
        return -1;
    ogg_int64_t position = ov_pcm_tell(vorbisInfo);
    return position >= 0 ? (int64)position : -1;
}

void Zelk::CloseStreamDecoder()
{
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    if (vorbisInfo)
        ov_clear(vorbisInfo);
    vorbisInfo = nullptr;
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

    // The file is opened and the decoder reads its headers before the playing music's decoder is
    // given up: a missing, empty or foreign file, or one whose headers the decoder refuses, fails this
    // channel alone and the running music plays on.
    FileInfo info;
    InitFileInfo(&info);
    if (!sfxList[SFX_STREAM_SLOT].buffer || !LoadFile(&info, streamFilePath, FMODE_RB)) {
        FailStreamLoad(channel);
        return;
    }
    if (info.fileSize <= 0) {
        PrintLog(PRINT_NORMAL, "Refused %s: empty file", streamFilePath);
        CloseFile(&info);
        FailStreamLoad(channel);
        return;
    }
    OggVorbis_File headers;
    int result = ov_test_callbacks(&info, &headers, nullptr, 0, musicFileCallbacks);
    if (result != 0) {
        LogRefusedStream(result);
        CloseFile(&info);
        FailStreamLoad(channel);
        return;
    }
    ov_clear(&headers);
    Seek_Set(&info, 0);

    // One decoder for the engine: the music it played goes with it, on every channel.
    CloseStreamDecoder();
    for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
        ChannelInfo *other = &channels[c];
        if (other != channel && other->soundID == SFX_STREAM_SLOT && (other->state & ~CHANNEL_PAUSED) == CHANNEL_STREAM)
            EndChannel(other);
    }

    // The previous music's file is let go; the pool takes its space back when it needs it.
    streamBuffer     = nullptr;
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

    streamReadPos = 0;
    result        = ov_open_callbacks(&streamReadPos, &vorbisFile, nullptr, 0, streamFileCallbacks);
    if (result != 0) {
        LogRefusedStream(result);
        FailStreamLoad(channel);
        return;
    }
    vorbisInfo = &vorbisFile;
    LogStreamRate();

    // The start is an exact sample. One the music does not reach leaves the decoder at the start.
    if (streamStartPos)
        ov_pcm_seek(vorbisInfo, streamStartPos);

    // The first fill ends the channel only when there is no music at all from the start position on;
    // music of any length, even shorter than the block, plays from here.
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

    // At the end the decoder seeks the loop point exactly, to the sample itself, as it does the start
    // position: the music goes on seamlessly. Loop point 1 is the very start (0 means no loop). One
    // loop seek per empty read: a loop point that yields nothing ends the music. A gap in the data
    // (OV_HOLE) is read past, and every other failure ends the music as its end does.
    const ogg_int64_t loopSample = streamLoopPoint == 1 ? 0 : streamLoopPoint;
    bool32 sought                = false;
    int32 filled  = 0;
    while (filled < STREAM_BUFFER_SIZE) {
        int32 frames = vorbisInfo ? ReadStreamFrames(block + filled, (STREAM_BUFFER_SIZE - filled) / AUDIO_CHANNELS) : 0;
        if (frames > 0) {
            filled += frames * AUDIO_CHANNELS;
            sought = false;
            continue;
        }
        if (frames == OV_HOLE)
            continue;

        if (vorbisInfo && channel->loop == 1 && !sought && ov_pcm_seek(vorbisInfo, loopSample) == 0) {
            sought = true;
            continue;
        }

        // The music is over. A block that still holds some of it plays to its end, its tail silent,
        // so that music shorter than a block and the last part of longer music are heard; the
        // channel ends at the refill that finds nothing left.
        if (!filled)
            EndChannel(channel);
        memset(block + filled, 0, (STREAM_BUFFER_SIZE - filled) * sizeof(float));
        break;
    }
}

double Zelk::GetVideoStreamPos()
{
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    if (channels[0].state == CHANNEL_STREAM && AudioDeviceBase::audioState && AudioDeviceBase::initializedAudioChannels) {
        int64 position = StreamDecoderPosition();
        if (position >= 0)
            return position / (double)AUDIO_FREQUENCY;
    }
    return -1.0;
}

void Zelk::WaitForStreamLoaders()
{
    std::unique_lock<std::mutex> lock(loaderMutex);
    loaderIdle.wait(lock, [] { return loadersRunning == 0; });
}
