// The v3 sound-effect attributes: set on the channel the effect has just started on.

#include "core/Types.hpp"
#include "legacy/presentation/LegacyAudio.hpp"
#include "legacy/v3/LegacyV3.hpp"

using namespace Zelk;

void Legacy::v3::SetSfxAttributes(int32 channel, int32 loop, int8 pan) { SetChannelSfxAttributes(channel, loop, pan); }
