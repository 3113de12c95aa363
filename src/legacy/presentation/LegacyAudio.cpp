// Legacy music tracks and sound-effect slots over the engine's mixer.

#include "legacy/presentation/LegacyAudio.hpp"
#include "audio/Audio.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"

#include <cstdio>
#include <mutex>

using namespace Zelk;

// Keeps the music tracks by number and turns requests into changes on the engine's mixer channels.
// SetMusicTrack fills a table entry, which PlayMusic hands to the stream starter. The channel that
// comes back in musicChannel is the one StopMusic, SetMusicVolume and the next PlayMusic work on,
// so a track has to be set before it is played. The sound-effect setters share one helper.
Legacy::MusicTrack Legacy::musicTracks[LEGACY_TRACK_COUNT];
uint32 Legacy::musicChannel     = LEGACY_NO_CHANNEL;
int32 Legacy::musicVolume       = 100;
int32 Legacy::musicCurrentTrack = 0;
int32 Legacy::bgmVolume         = 0;
int32 Legacy::sfxVolume         = 0;
int32 Legacy::globalSFXCount    = 0;
int32 Legacy::stageSFXCount     = 0;
float Legacy::musicRatio        = 0.0f;

int32 (*Legacy::playMusicStream)(const char *, uint32, uint32, uint32, bool32) = Zelk::PlayStream;

namespace Zelk::Legacy
{
namespace
{

// Takes no lock itself: both callers hold audioLock and have checked for CHANNEL_SFX.
void ApplySfxAttributes(ChannelInfo *channel, int32 loop, int8 pan)
{
    channel->volume = 1.0f;
    channel->speed  = 0x10000;
    float p         = pan / 100.0f;
    // An int8 pan can pass the range: -128 gives -1.28, cut to -1.
    channel->pan    = p < -1.0f ? -1.0f : (p > 1.0f ? 1.0f : p);
    if (loop != -1)
        channel->loop = loop ? 0 : -1;
}

} // namespace
} // namespace Zelk::Legacy

void Legacy::SetMusicTrack(const char *name, uint8 track, uint32 loop, uint32 loopPoint)
{
    MusicTrack *entry = &musicTracks[track & (LEGACY_TRACK_COUNT - 1)];
    snprintf(entry->fileName, sizeof(entry->fileName), "%s", name ? name : "");
    entry->trackLoop = (int32)loop;
    entry->loopPoint = (int32)loopPoint;
}

void Legacy::StopMusic()
{
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    // LEGACY_NO_CHANNEL fails the bound check. musicChannel keeps its value after a stop, so the
    // next PlayMusic offers the same channel.
    if (musicChannel < CHANNEL_COUNT && channels[musicChannel].state != CHANNEL_LOADING_STREAM)
        channels[musicChannel].state = CHANNEL_IDLE;
}

void Legacy::PlayMusic(int32 track)
{
    const MusicTrack *entry = &musicTracks[track & (LEGACY_TRACK_COUNT - 1)];
    if (!entry->fileName[0]) {
        StopMusic();
        return;
    }

    uint32 startPos = 0;
    if (musicRatio != 0.0f) {
        uint32 position = musicChannel < CHANNEL_COUNT ? GetChannelPos(musicChannel) : 0;
        double scaled   = (double)musicRatio * position;
        // A ratio of 0.5 at position 88200 starts at 44100. The limits come before the cast
        // because converting an out-of-range double to uint32 is undefined.
        startPos        = scaled <= 0.0 ? 0 : (scaled >= 4294967295.0 ? 0xFFFFFFFFu : (uint32)scaled);
        musicRatio  = 0.0f;
    }
    // With no loop point, a looping track passes 1 and any other 0; a non-zero loop point is
    // passed even if trackLoop is 0.
    uint32 loopPoint = entry->loopPoint ? (uint32)entry->loopPoint : (entry->trackLoop ? 1 : 0);

    // The stream starter takes the audio lock itself and hands the file to the loader thread.
    musicCurrentTrack = track;
    // A negative result would become a large unsigned number, which the CHANNEL_COUNT checks treat
    // as no channel.
    musicChannel      = (uint32)playMusicStream(entry->fileName, musicChannel, startPos, loopPoint, true);
    musicVolume       = 100;
}

void Legacy::SetMusicVolume(int32 volume)
{
    musicVolume = volume < 0 ? 0 : (volume > 100 ? 100 : volume);
    if (musicChannel >= CHANNEL_COUNT)
        return;
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    ChannelInfo *channel = &channels[musicChannel];
    channel->pan         = 0.0f;
    channel->speed       = 0x10000;
    channel->volume      = musicVolume * 0.01f;
}

void Legacy::LoadSfx(const char *name, uint8 slot, uint8 scope)
{
    if (sfxList[slot].scope == SFX_SCOPE_NONE)
        LoadSfxToSlot(name ? name : "", slot, 1, scope);
}

void Legacy::SetChannelSfxAttributes(int32 channel, int32 loop, int8 pan)
{
    if ((uint32)channel >= CHANNEL_COUNT)
        return;
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    if (channels[channel].state == CHANNEL_SFX)
        ApplySfxAttributes(&channels[channel], loop, pan);
}

void Legacy::SetSoundSfxAttributes(int32 sfx, int32 loop, int8 pan)
{
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
        if (channels[c].soundID == sfx && channels[c].state == CHANNEL_SFX)
            ApplySfxAttributes(&channels[c], loop, pan);
    }
}

void Legacy::SwapMusicTrackAt(const char *name, uint8 track, uint32 loopPoint, uint32 ratio)
{
    if (!name || !name[0]) {
        StopMusic();
        return;
    }
    SetMusicTrack(name, track, 1, loopPoint);
    // 5000 gives 0.5. The ratio must be set before PlayMusic, which applies it to the old stream's
    // position and then clears it.
    musicRatio = (float)(ratio / 10000.0);
    PlayMusic(track);
}
