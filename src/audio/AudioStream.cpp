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
#include <vector>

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

// ---- the decoder's flaw with shared residues ----
//
// A residue of type 2 codes the channels of a submap as one interleaved vector, half a block long per
// channel. The decoder bounds that vector by the length two channels give it, so when more than two
// channels share such a residue and it reaches past that bound, the decoder reads fewer partitions
// than were coded and takes every later value of the packet from the wrong bits: all channels turn to
// loud noise. The 5.1 modes of the reference encoder at 44.1 and 48 kHz lay their music out so (five
// channels in one residue); its other layouts decode right. The setup header tells the two apart before
// the decoder is used: a stream with such a residue is refused.

// The Vorbis header packets' bits, least significant first. A read past the packet yields 0 bits and
// marks it overrun.
struct SetupBits {
    const uint8 *data;
    uint64 size; // bits
    uint64 pos;
    bool32 overrun;
};

uint32 ReadSetupBits(SetupBits *bits, int32 count)
{
    uint32 value = 0;
    for (int32 b = 0; b < count; ++b) {
        if (bits->pos >= bits->size) {
            bits->overrun = true;
            return 0;
        }
        value |= (uint32)((bits->data[bits->pos >> 3] >> (bits->pos & 7)) & 1) << b;
        ++bits->pos;
    }
    return value;
}

void SkipSetupBits(SetupBits *bits, uint64 count)
{
    if (count > bits->size - bits->pos) {
        bits->pos     = bits->size;
        bits->overrun = true;
        return;
    }
    bits->pos += count;
}

// Bits needed to hold `value` (0 for 0).
int32 BitLength(uint32 value)
{
    int32 length = 0;
    for (; value; value >>= 1) ++length;
    return length;
}

// Values of a lookup table of type 1: the largest r with r^dimensions <= entries; 0 when undefined.
uint64 LatticeValues(uint32 entries, uint32 dimensions)
{
    if (!dimensions || !entries)
        return 0;
    if (dimensions >= 24)
        return 1; // entries have 24 bits: 2^dimensions is past them
    auto fits = [&](uint64 r) {
        uint64 power = 1;
        for (uint32 d = 0; d < dimensions; ++d) {
            power *= r;
            if (power > entries)
                return false;
        }
        return true;
    };
    uint64 low = 1, high = (uint64)entries; // fits(low) holds, since 1^dimensions <= entries
    while (low < high) {
        uint64 middle = low + (high - low + 1) / 2;
        if (fits(middle))
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

// Steps over one codebook; false when it is malformed.
bool32 SkipSetupCodebook(SetupBits *bits)
{
    if (ReadSetupBits(bits, 24) != 0x564342)
        return false;
    uint32 dimensions = ReadSetupBits(bits, 16);
    uint32 entries    = ReadSetupBits(bits, 24);
    if (ReadSetupBits(bits, 1)) {
        // Ordered lengths: runs of entries, each run one bit longer than the last.
        uint32 entry = 0;
        int32 length = (int32)ReadSetupBits(bits, 5) + 1;
        for (; entry < entries && !bits->overrun; ++length) {
            if (length > 32)
                return false;
            entry += ReadSetupBits(bits, BitLength(entries - entry));
            if (entry > entries)
                return false;
        }
    }
    else {
        bool32 sparse = ReadSetupBits(bits, 1);
        for (uint32 e = 0; e < entries && !bits->overrun; ++e) {
            if (!sparse || ReadSetupBits(bits, 1))
                ReadSetupBits(bits, 5);
        }
    }

    uint32 lookup = ReadSetupBits(bits, 4);
    if (lookup > 2)
        return false;
    if (lookup) {
        ReadSetupBits(bits, 32); // minimum
        ReadSetupBits(bits, 32); // delta
        uint32 valueBits = ReadSetupBits(bits, 4) + 1;
        ReadSetupBits(bits, 1); // sequence flag
        uint64 values = lookup == 1 ? LatticeValues(entries, dimensions) : (uint64)entries * dimensions;
        if (!values)
            return false;
        SkipSetupBits(bits, values * valueBits);
    }
    return !bits->overrun;
}

bool32 SkipSetupFloor(SetupBits *bits)
{
    uint32 type = ReadSetupBits(bits, 16);
    if (type == 0) {
        ReadSetupBits(bits, 8);  // order
        ReadSetupBits(bits, 16); // rate
        ReadSetupBits(bits, 16); // bark map size
        ReadSetupBits(bits, 6);  // amplitude bits
        ReadSetupBits(bits, 8);  // amplitude offset
        uint32 books = ReadSetupBits(bits, 4) + 1;
        SkipSetupBits(bits, (uint64)books * 8);
        return !bits->overrun;
    }
    if (type != 1)
        return false;

    uint32 partitions = ReadSetupBits(bits, 5);
    uint8 partitionClass[32]; // the count has 5 bits, a class 4
    int32 classCount = 0;
    for (uint32 p = 0; p < partitions; ++p) {
        partitionClass[p] = (uint8)ReadSetupBits(bits, 4);
        if (partitionClass[p] + 1 > classCount)
            classCount = partitionClass[p] + 1;
    }
    uint8 classDimensions[16];
    for (int32 c = 0; c < classCount; ++c) {
        classDimensions[c] = (uint8)(ReadSetupBits(bits, 3) + 1);
        uint32 subclasses  = ReadSetupBits(bits, 2);
        if (subclasses)
            ReadSetupBits(bits, 8); // master book
        SkipSetupBits(bits, (uint64)8 << subclasses);
    }
    ReadSetupBits(bits, 2); // multiplier
    uint32 rangeBits = ReadSetupBits(bits, 4);
    for (uint32 p = 0; p < partitions; ++p) SkipSetupBits(bits, (uint64)classDimensions[partitionClass[p]] * rangeBits);
    return !bits->overrun;
}

struct SetupResidue {
    uint32 type;
    uint32 begin;
    uint32 end;
};

bool32 ReadSetupResidue(SetupBits *bits, SetupResidue *residue)
{
    residue->type = ReadSetupBits(bits, 16);
    if (residue->type > 2)
        return false;
    residue->begin = ReadSetupBits(bits, 24);
    residue->end   = ReadSetupBits(bits, 24);
    ReadSetupBits(bits, 24); // partition size
    uint32 classifications = ReadSetupBits(bits, 6) + 1;
    ReadSetupBits(bits, 8); // class book
    uint8 cascade[64]; // the count has 6 bits
    for (uint32 c = 0; c < classifications; ++c) {
        uint32 low  = ReadSetupBits(bits, 3);
        uint32 high = ReadSetupBits(bits, 1) ? ReadSetupBits(bits, 5) : 0;
        cascade[c]  = (uint8)(high * 8 + low);
    }
    for (uint32 c = 0; c < classifications; ++c) {
        for (int32 pass = 0; pass < 8; ++pass) {
            if (cascade[c] & (1 << pass))
                ReadSetupBits(bits, 8);
        }
    }
    return !bits->overrun;
}

// Most residues, mappings and submaps a setup header can name (their counts have 6, 6 and 4 bits).
#define SETUP_MAX_RESIDUES (64)
#define SETUP_MAX_MAPPINGS (64)
#define SETUP_MAX_SUBMAPS  (16)

struct SetupMapping {
    int32 submaps;
    int32 submapChannels[SETUP_MAX_SUBMAPS];
    uint8 submapResidue[SETUP_MAX_SUBMAPS];
};

} // namespace

int32 Zelk::MisreadResidueChannels(const uint8 *setup, uint64 setupSize, int32 channels, const int32 blockSizes[2])
{
    SetupBits bits = { setup, setupSize * 8, 0, false };
    if (!setup || setupSize < 7 || setup[0] != 5 || memcmp(setup + 1, "vorbis", 6) != 0 || channels < 1)
        return 0;
    bits.pos = 7 * 8;

    uint32 codebooks = ReadSetupBits(&bits, 8) + 1;
    for (uint32 c = 0; c < codebooks; ++c) {
        if (!SkipSetupCodebook(&bits))
            return 0;
    }

    uint32 transforms = ReadSetupBits(&bits, 6) + 1;
    for (uint32 t = 0; t < transforms; ++t) {
        if (ReadSetupBits(&bits, 16) != 0)
            return 0;
    }

    uint32 floors = ReadSetupBits(&bits, 6) + 1;
    for (uint32 f = 0; f < floors; ++f) {
        if (!SkipSetupFloor(&bits))
            return 0;
    }

    SetupResidue residues[SETUP_MAX_RESIDUES];
    uint32 residueCount = ReadSetupBits(&bits, 6) + 1;
    for (uint32 r = 0; r < residueCount; ++r) {
        if (!ReadSetupResidue(&bits, &residues[r]))
            return 0;
    }

    SetupMapping mappings[SETUP_MAX_MAPPINGS];
    uint32 mappingCount = ReadSetupBits(&bits, 6) + 1;
    int32 couplingBits  = BitLength((uint32)channels - 1);
    for (uint32 m = 0; m < mappingCount; ++m) {
        SetupMapping *mapping = &mappings[m];
        if (ReadSetupBits(&bits, 16) != 0)
            return 0;
        mapping->submaps = ReadSetupBits(&bits, 1) ? (int32)ReadSetupBits(&bits, 4) + 1 : 1;
        if (ReadSetupBits(&bits, 1)) {
            uint32 steps = ReadSetupBits(&bits, 8) + 1;
            SkipSetupBits(&bits, (uint64)steps * couplingBits * 2);
        }
        if (ReadSetupBits(&bits, 2) != 0)
            return 0;
        memset(mapping->submapChannels, 0, sizeof(mapping->submapChannels));
        for (int32 c = 0; c < channels; ++c) {
            uint32 mux = mapping->submaps > 1 ? ReadSetupBits(&bits, 4) : 0;
            if ((int32)mux >= mapping->submaps)
                return 0;
            ++mapping->submapChannels[mux];
        }
        for (int32 s = 0; s < mapping->submaps; ++s) {
            ReadSetupBits(&bits, 8); // unused
            ReadSetupBits(&bits, 8); // floor
            mapping->submapResidue[s] = (uint8)ReadSetupBits(&bits, 8);
            if (mapping->submapResidue[s] >= residueCount)
                return 0;
        }
        if (bits.overrun)
            return 0;
    }

    // Each mode decodes its blocks of one size with one mapping.
    int32 widest = 0;
    uint32 modes = ReadSetupBits(&bits, 6) + 1;
    for (uint32 m = 0; m < modes; ++m) {
        int32 blockSize = blockSizes[ReadSetupBits(&bits, 1)];
        ReadSetupBits(&bits, 16); // window type
        ReadSetupBits(&bits, 16); // transform type
        uint32 mapping = ReadSetupBits(&bits, 8);
        if (bits.overrun || mapping >= mappingCount)
            return 0;
        const SetupMapping *used = &mappings[mapping];
        for (int32 s = 0; s < used->submaps; ++s) {
            const SetupResidue *residue = &residues[used->submapResidue[s]];
            int32 shared                = used->submapChannels[s];
            if (residue->type == 2 && shared > 2 && (residue->end > (uint32)blockSize || residue->begin > (uint32)blockSize)
                && shared > widest)
                widest = shared;
        }
    }
    return widest;
}

namespace
{

// Reads the stream's identification and setup packets from the file's first pages (of the stream that
// begins the file) and returns what MisreadResidueChannels finds. The read position is back at the
// file start afterwards.
int32 MisreadStreamChannels(FileInfo *info)
{
    uint8 identification[30];
    std::vector<uint8> setup;
    int32 packet       = 0; // header packet being read: 0 identification, 1 comments, 2 setup
    int32 packetLength = 0;
    uint32 serial      = 0;
    bool32 firstPage   = true;
    bool32 complete    = false;

    while (!complete && info->fileSize - info->readPos >= 27) {
        uint8 header[27];
        ReadBytes(info, header, sizeof(header));
        if (memcmp(header, "OggS", 4) != 0)
            break;
        uint32 pageSerial = header[14] | (header[15] << 8) | (header[16] << 16) | ((uint32)header[17] << 24);
        if (firstPage)
            serial = pageSerial;
        firstPage = false;

        uint8 lacing[255];
        int32 segments = header[26];
        if (info->fileSize - info->readPos < segments)
            break;
        ReadBytes(info, lacing, segments);
        int32 body = 0;
        for (int32 s = 0; s < segments; ++s) body += lacing[s];
        if (info->fileSize - info->readPos < body)
            break;
        if (pageSerial != serial) {
            Seek_Cur(info, body);
            continue;
        }

        int32 s = 0;
        for (; s < segments && !complete; ++s) {
            int32 length = lacing[s];
            if (packet == 0 && packetLength + length <= (int32)sizeof(identification))
                ReadBytes(info, identification + packetLength, length);
            else if (packet == 2) {
                setup.resize(setup.size() + (size_t)length);
                ReadBytes(info, setup.data() + setup.size() - length, length);
            }
            else
                Seek_Cur(info, length);
            packetLength += length;

            if (length < 255) {
                if (packet == 0 && packetLength != (int32)sizeof(identification))
                    break;
                complete     = packet == 2;
                packetLength = 0;
                ++packet;
            }
        }
        if (!complete && s < segments)
            break;
    }
    Seek_Set(info, 0);
    if (!complete)
        return 0;

    const int32 blockSizes[2] = { 1 << (identification[28] & 0x0F), 1 << (identification[28] >> 4) };
    return MisreadResidueChannels(setup.data(), setup.size(), identification[11], blockSizes);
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

    // The file is opened and its headers checked before the playing music's decoder is given up: a
    // missing, empty or foreign file, or one the decoder would play as noise, fails this channel alone
    // and the running music plays on.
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

    int32 misread = MisreadStreamChannels(&info);
    if (misread) {
        PrintLog(PRINT_NORMAL, "Refused %s: %d channels share a residue the Vorbis decoder turns to noise", streamFilePath, misread);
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
