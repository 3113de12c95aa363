// The v4 sound-effect attributes, set on every channel playing the effect, and the music swap.

#include "core/Types.hpp"
#include "legacy/presentation/LegacyAudio.hpp"
#include "legacy/v4/LegacyV4.hpp"

using namespace Zelk;

void Legacy::v4::SetSfxAttributes(int32 sfx, int32 loop, int8 pan) { SetSoundSfxAttributes(sfx, loop, pan); }
void Legacy::v4::SwapMusicTrack(const char *name, uint8 track, uint32 loopPoint, uint32 ratio) { SwapMusicTrackAt(name, track, loopPoint, ratio); }
