#pragma once
// Legacy music by track number and sound effects by slot, over the engine's mixer. Every change to a
// channel is made under the audio lock; a channel whose stream is still loading is left alone.

#include "core/Types.hpp"
#include "legacy/LegacyTypes.hpp"

namespace Zelk
{
namespace Legacy
{

#define LEGACY_TRACK_COUNT   (0x10)
#define LEGACY_NO_CHANNEL    (0xFFFFFFFF) // musicChannel when no music stream is known

struct MusicTrack {
    char fileName[0x40]; // below "Data/Music/"; empty = no track
    int32 trackLoop;
    int32 loopPoint;     // sample to loop back to; 0 = decided by trackLoop
};
static_assert(sizeof(MusicTrack) == 72);

extern MusicTrack musicTracks[LEGACY_TRACK_COUNT];
// The channel of the music stream; above 15 means none.
extern uint32 musicChannel;
extern int32 musicVolume;
extern int32 musicCurrentTrack;
// Script-visible volume settings, not applied to the mixer.
extern int32 bgmVolume;
extern int32 sfxVolume;

// The stream starter PlayMusic calls: the engine's PlayStream, or a recording stand-in in tests.
extern int32 (*playMusicStream)(const char *fileName, uint32 channel, uint32 startPos, uint32 loopPoint, bool32 loadASync);

// Track `track` & 15 takes the name (cut to 63 characters) and its loop settings.
void SetMusicTrack(const char *name, uint8 track, uint32 loop, uint32 loopPoint);
// Streams the track: an empty track stops the music unless its stream is still loading.
void PlayMusic(int32 track);
// 0-100; the music channel's volume follows.
void SetMusicVolume(int32 volume);
// Stops the music channel unless its stream is still loading.
void StopMusic();

// Loads "Data/SoundFX/" + name into sound-effect slot `slot` when that slot is free; a slot in use
// keeps its sound effect.
void LoadSfx(const char *name, uint8 slot, uint8 scope);

// The share of the playing music's position the next PlayMusic starts its track at (then back to
// 0); 0 starts the track at its beginning.
extern float musicRatio;

// The channel a sound effect has just started on: volume 1.0, normal speed, pan -100..100 as -1..1,
// and, unless loop is -1, looping from the first sample (loop non-zero) or not at all (0).
void SetChannelSfxAttributes(int32 channel, int32 loop, int8 pan);
// The same changes on every channel playing sound effect `sfx`.
void SetSoundSfxAttributes(int32 sfx, int32 loop, int8 pan);
// A new looping piece on `track`, started at ratio / 10000 of the position the music had reached.
// An empty name stops the music.
void SwapMusicTrackAt(const char *name, uint8 track, uint32 loopPoint, uint32 ratio);

} // namespace Legacy
} // namespace Zelk
