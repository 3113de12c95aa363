// The music stream: its globals, the decoder's checks and lifetime, the loader thread and the refills.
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

using namespace Zelk;

stb_vorbis *Zelk::vorbisInfo = nullptr;
stb_vorbis_alloc Zelk::vorbisAlloc;
uint8 *Zelk::streamBuffer    = nullptr;
int32 Zelk::streamBufferSize = 0;
char Zelk::streamFilePath[STREAM_PATH_SIZE];
uint32 Zelk::streamStartPos  = 0;
uint32 Zelk::streamLoopPoint = 0;

namespace
{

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

} // namespace

// ---- the stream decoder ----

bool32 Zelk::StreamDecoderUsable()
{
    if (!vorbisInfo)
        return false;
    if (streamBuffer == vorbisFileStart && vorbisAlloc.alloc_buffer == vorbisWorkStart)
        return true;
    vorbisInfo = nullptr;
    return false;
}

void Zelk::CloseStreamDecoder()
{
    if (StreamDecoderUsable())
        stb_vorbis_close(vorbisInfo);
    vorbisInfo      = nullptr;
    vorbisFileStart = nullptr;
    vorbisWorkStart = nullptr;
}

namespace
{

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

} // namespace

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

        // The music is over. A block that still holds some of it plays to its end, its tail silent,
        // so that music shorter than a block and the last part of longer music are heard; the
        // channel ends at the refill that finds nothing left.
        if (!filled)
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
