// The sound-effect table: its WAV files, the slots' scopes and playing effects on the channels.
#include "audio/Audio.hpp"
#include "audio/AudioLocal.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/TextHash.hpp"
#include "core/Types.hpp"

#include <cstdio>
#include <cstring>
#include <mutex>

using namespace Zelk;

SfxInfo Zelk::sfxList[SFX_COUNT];

namespace
{

// ---- channels ----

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

// ---- names asked for and not loaded ----

// The names GetSfx found no effect for, by their hashes, each named once in the log until the next
// scene or stage load (a reload of the same folder too) or until the effects are cleared: a game that
// asks for a missing name every frame logs it once a scene. Names past the table's room are not named.
#define SFX_MISSING_NAMES (0x100)
uint32 missingSfxNames[SFX_MISSING_NAMES][4];
int32 missingSfxNameCount = 0;

void NameMissingSfx(const char *name, const uint32 *hash)
{
    for (int32 n = 0; n < missingSfxNameCount; ++n) {
        if (HashMD5Equal(missingSfxNames[n], hash))
            return;
    }
    if (missingSfxNameCount == SFX_MISSING_NAMES)
        return;
    memcpy(missingSfxNames[missingSfxNameCount++], hash, sizeof(missingSfxNames[0]));
    PrintLog(PRINT_NORMAL, "GetSfx: no sound effect is loaded as \"%s\" (names match as written, case and folder included)",
             Printable(name).text);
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

void Zelk::ForgetMissingSfxNames() { missingSfxNameCount = 0; }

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
    ForgetMissingSfxNames();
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
    ForgetMissingSfxNames();
}

// Every effect's samples come from the sound-effect pool: a slot whose file held none, or found no room
// for them, belongs to that pool as well.
static bool32 SfxHoldsDataIn(int32 slot, StorageDataSets set)
{
    const SfxInfo *sfx = &sfxList[slot];
    if (sfx->scope == SFX_SCOPE_NONE)
        return false;
    return sfx->buffer ? StoragePoolHolds(set, sfx->buffer) : set == DATASET_SFX;
}

// The channels playing the effect, paused or not, end before its samples go, under the lock the mixer
// reads them under.
static void FreeSfx(int32 slot)
{
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
        if ((channels[c].state & ~CHANNEL_PAUSED) == CHANNEL_SFX && channels[c].soundID == slot)
            EndChannel(&channels[c]);
    }
    RemoveStorageEntry(&sfxList[slot].buffer);
    memset(&sfxList[slot], 0, sizeof(SfxInfo));
}

// The stream slot is the music's and never freed.
const PooledAssetKind Zelk::soundEffectAssets = { SFX_STREAM_SLOT, SfxHoldsDataIn, FreeSfx, ClearStageSfx };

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
    NameMissingSfx(name, hash);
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
