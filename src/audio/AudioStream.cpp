// The music stream: its globals, the decoder over the file in the music pool, the loader thread and
// the refills (its mix down is in AudioStreamMixdown.cpp, its seeks in AudioStreamPages.cpp).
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
StreamWork Zelk::streamWork = {};
int64 Zelk::streamPosition   = -1;

namespace
{

// The open decoder's record; vorbisInfo points at it while a decoder is open.
OggVorbis_File vorbisFile;

// Where the open decoder reads in the stream's file (its data source).
int64 streamReadPos = 0;

// The loop point's seek, found when the music loads.
StreamSeek streamLoopSeek = { 0, -1, 0 };

// The result of the decoder call that broke the open decoder, until the next load (0: none did).
long streamFailure = 0;

// The file whose opening last failed after its headers were read: its path, size and the decoder's
// result. libvorbisfile 1.3.7 loses what it read of a chained file's links (tens of kilobytes) when a
// later link fails the opening, so a game that asks for such a file again and again would lose memory
// each time: the same file is refused at once instead, before the playing music is given up.
char refusedStreamPath[STREAM_PATH_SIZE];
int32 refusedStreamSize  = -1;
int refusedStreamResult = 0;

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

// Whether a decoder call's result says that the stream cannot be decoded on: any failure but a gap in
// the data (OV_HOLE) and a position outside the music (OV_EINVAL). Such a decoder is closed at once and
// never called again: libvorbis keeps the half-built tables of a decoding start that failed (on a
// codebook it cannot build) and would decode with them at the next call, dividing by zero.
bool32 StreamDecoderBroken(long result) { return result < 0 && result != OV_HOLE && result != OV_EINVAL; }

// Up to `frames` frames of the music, mixed down into `out`: how many, 0 at its end (or when the
// decoder broke and was closed), or OV_HOLE when the data had a gap and the music goes on after it.
int32 ReadStreamFrames(float *out, int32 frames)
{
    float **pcm             = nullptr;
    long got                = DecodeStreamFrames(&pcm, frames);
    const vorbis_info *info = got > 0 ? ov_info(vorbisInfo, -1) : nullptr;
    if (got > 0 && (!info || info->channels < 1 || !pcm))
        got = OV_EBADLINK;
    if (StreamDecoderBroken(got)) {
        streamFailure = got;
        CloseStreamDecoder();
        return 0;
    }
    if (got <= 0)
        return (int32)got;
    if (got > frames)
        got = frames;
    MixDownToStereo(pcm, info->channels, (int32)got, out);
    if (streamPosition >= 0)
        streamPosition += got;
    return (int32)got;
}

// ---- the loop ----
//
// Going back to the loop point by a seek each time round costs a seek and up to a page of decoding on
// the way to the sample: a loop a few frames long, near the music's end or before pages that decode
// to nothing, would keep the mixer decoding a page under the audio lock for every few frames it
// mixes. So the first time round keeps the frames it decodes from the loop point on, as many as the
// table holds:
//   - a loop that ends within them is kept whole and plays from memory from then on, whatever its
//     length down to one frame;
//   - a longer loop keeps its head, the frames up to the first frame of the page after the loop
//     point's (found before the first time round): each time round the head plays from memory while
//     the decoder, sent to that page by a byte seek that lands on that very frame, decodes on from
//     there, as the music played through does;
//   - a longer loop without such a page within the table's frames of the loop point (a page of more
//     frames than the table holds) seeks the loop point each time round, as the start is sought.
// The table holds 65,536 frames (1.5 s, 512 KiB) in the stream block's form.
#define STREAM_LOOP_FRAMES (0x10000)

enum StreamLoopForms : uint8 {
    STREAM_LOOP_UNTRIED, // not yet gone round
    STREAM_LOOP_KEEPING, // going round the first time, keeping its frames
    STREAM_LOOP_KEPT,    // kept whole
    STREAM_LOOP_HEAD,    // its head kept, the decoder sent on to the page after it
    STREAM_LOOP_SOUGHT,  // sought each time round
};

struct StreamLoop {
    uint8 form;
    int32 kept;        // frames kept
    int32 head;        // frames from the loop point to the first frame of the resume page
    int32 played;      // kept frames played this time round; -1: the decoder plays
    StreamSeek resume; // the page the decoder goes on from after the head (page -1: none)
};
StreamLoop streamLoop;
float streamLoopFrames[STREAM_LOOP_FRAMES * AUDIO_CHANNELS];

void ForgetStreamLoop() { streamLoop = { STREAM_LOOP_UNTRIED, 0, 0, -1, { -1, -1, 0 } }; }

// The first time round: keeps the frames just decoded into `frames` while the table has room. A loop
// that fills it keeps its head, when the page after the head is known, or is sought from then on.
void KeepStreamLoopFrames(const float *frames, int32 count)
{
    StreamLoop &loop = streamLoop;
    const int32 room = STREAM_LOOP_FRAMES - loop.kept;
    const int32 kept = count < room ? count : room;
    memcpy(streamLoopFrames + (size_t)loop.kept * AUDIO_CHANNELS, frames, (size_t)kept * AUDIO_CHANNELS * sizeof(float));
    loop.kept += kept;
    if (loop.kept < STREAM_LOOP_FRAMES)
        return;
    if (loop.resume.page >= 0) {
        loop.form = STREAM_LOOP_HEAD;
        loop.kept = loop.head;
    }
    else {
        loop.form = STREAM_LOOP_SOUGHT;
    }
}

// Copies kept frames from where this time round has got to, as many as are left or wanted.
int32 PlayKeptStreamFrames(float *out, int32 frames)
{
    StreamLoop &loop = streamLoop;
    int32 count      = loop.kept - loop.played;
    if (count > frames)
        count = frames;
    memcpy(out, streamLoopFrames + (size_t)loop.played * AUDIO_CHANNELS, (size_t)count * AUDIO_CHANNELS * sizeof(float));
    loop.played += count;
    if (streamPosition >= 0)
        streamPosition += count;
    return count;
}

// Up to `frames` frames of the music into `out` (see ReadStreamFrames): a loop kept whole goes round
// in memory as often as the frames take; a kept head plays, then the decoder.
int32 NextStreamFrames(float *out, int32 frames)
{
    StreamLoop &loop = streamLoop;
    if (loop.form == STREAM_LOOP_KEPT && loop.played >= 0 && loop.kept > 0) {
        int32 filled = 0;
        while (filled < frames) {
            if (loop.played == loop.kept) {
                loop.played    = 0;
                streamPosition = streamLoopSeek.sample;
            }
            filled += PlayKeptStreamFrames(out + (size_t)filled * AUDIO_CHANNELS, frames - filled);
        }
        return filled;
    }
    if (loop.played >= 0) {
        const int32 count = PlayKeptStreamFrames(out, frames);
        if (loop.played == loop.kept)
            loop.played = -1;
        if (count > 0)
            return count;
    }
    const int32 got = ReadStreamFrames(out, frames);
    if (got > 0 && loop.form == STREAM_LOOP_KEEPING)
        KeepStreamLoopFrames(out, got);
    return got;
}

// Takes the music back to its loop point: 0, OV_EINVAL when the loop point yields nothing, or the
// failure of the decoder.
int LoopStream()
{
    StreamLoop &loop = streamLoop;
    switch (loop.form) {
        case STREAM_LOOP_UNTRIED: {
            // The decoder is at the music's end: the pages after the loop point are tried first.
            loop.resume      = FindStreamResume(streamLoopSeek, STREAM_LOOP_FRAMES);
            const int result = SeekStream(streamLoopSeek);
            if (result != 0)
                return result;
            loop.form = STREAM_LOOP_KEEPING;
            loop.kept = 0;
            loop.head = loop.resume.page >= 0 ? (int32)(loop.resume.sample - streamLoopSeek.sample) : 0;
            return 0;
        }
        case STREAM_LOOP_KEEPING:
            // The music ended the first time round before the head did: the whole loop is kept.
            if (!loop.kept)
                return OV_EINVAL;
            loop.form = STREAM_LOOP_KEPT;
            break;
        case STREAM_LOOP_HEAD: {
            const int result = SeekStream(loop.resume);
            if (result != 0) {
                loop.form = STREAM_LOOP_SOUGHT;
                return StreamDecoderBroken(result) ? result : SeekStream(streamLoopSeek);
            }
            break;
        }
        case STREAM_LOOP_KEPT: break;
        default: return SeekStream(streamLoopSeek);
    }
    loop.played    = 0;
    streamPosition = streamLoopSeek.sample;
    return 0;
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
    return vorbisInfo ? streamPosition : -1;
}

int Zelk::RawSeekStream(int64 offset)
{
    ++streamWork.seeks;
    return ov_raw_seek(vorbisInfo, offset);
}

long Zelk::DecodeStreamFrames(float ***pcm, int32 frames)
{
    int link       = 0;
    const long got = ov_read_float(vorbisInfo, pcm, frames, &link);
    if (got > 0)
        streamWork.framesDecoded += got;
    return got;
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
    if (info.fileSize == refusedStreamSize && strcmp(streamFilePath, refusedStreamPath) == 0) {
        LogRefusedStream(refusedStreamResult);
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

    streamReadPos  = 0;
    streamPosition = -1;
    ForgetStreamLoop();
    result         = ov_open_callbacks(&streamReadPos, &vorbisFile, nullptr, 0, streamFileCallbacks);
    if (result != 0) {
        snprintf(refusedStreamPath, sizeof(refusedStreamPath), "%s", streamFilePath);
        refusedStreamSize   = streamBufferSize;
        refusedStreamResult = result;
        LogRefusedStream(result);
        FailStreamLoad(channel);
        return;
    }
    vorbisInfo = &vorbisFile;

    // The start is an exact sample, and music that does not reach it plays from its start; it is always
    // sought, as the opening leaves the decoder of a chained file whose first page holds more frames
    // than it counts (a first link of one page, say) at the end of that link. The loop point's page
    // is found now, so that the loop seek walks no pages.
    streamFailure = 0;
    result        = SeekStream(FindStreamSeek(streamStartPos));
    if (result == OV_EINVAL)
        result = SeekStream(FindStreamSeek(0));
    if (StreamDecoderBroken(result)) {
        LogRefusedStream(result);
        CloseStreamDecoder();
        FailStreamLoad(channel);
        return;
    }
    streamLoopSeek = FindStreamSeek(streamLoopPoint == 1 ? 0 : streamLoopPoint);
    LogStreamRate();

    // The first fill ends the channel only when there is no music at all from the start position on;
    // music of any length, even shorter than the block, plays from here. Music whose decoding cannot
    // start is refused.
    UpdateStreamBuffer(channel);
    if (channel->state != CHANNEL_LOADING_STREAM && streamFailure) {
        LogRefusedStream((int)streamFailure);
        return;
    }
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

    // At the end the music goes back to the loop point exactly, to the sample itself, as the start
    // position is sought: the music goes on seamlessly. Loop point 1 is the very start (0 means no
    // loop). One loop per empty read: a loop point that yields nothing ends the music. A gap in the
    // data (OV_HOLE) is read past; a decoder that breaks is closed and the music ends as at its end.
    bool32 sought = false;
    int32 filled  = 0;
    while (filled < STREAM_BUFFER_SIZE) {
        int32 frames = vorbisInfo ? NextStreamFrames(block + filled, (STREAM_BUFFER_SIZE - filled) / AUDIO_CHANNELS) : 0;
        if (frames > 0) {
            filled += frames * AUDIO_CHANNELS;
            sought = false;
            continue;
        }
        if (frames == OV_HOLE)
            continue;

        if (vorbisInfo && channel->loop == 1 && !sought) {
            int result = LoopStream();
            if (result == 0) {
                sought = true;
                continue;
            }
            if (StreamDecoderBroken(result))
                CloseStreamDecoder();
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
