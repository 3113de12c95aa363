#pragma once
// What the audio files share: ending and clearing a channel, and the stream decoder's checks.

#include "audio/Audio.hpp"
#include "core/Types.hpp"

#include <cstring>

namespace Zelk
{

// ---- channels ----

inline void EndChannel(ChannelInfo *channel)
{
    channel->state   = CHANNEL_IDLE;
    channel->soundID = -1;
}

inline void ClearChannel(ChannelInfo *channel)
{
    memset(channel, 0, sizeof(ChannelInfo));
    channel->soundID = -1;
}

// ---- the stream decoder ----

// True when the open decoder still sits where it was created. A decoder whose blocks moved is
// forgotten (its memory belongs to the pool; closing it would read a moved record).
bool32 StreamDecoderUsable();
// Closes the open decoder when it can still be used, and forgets it and the addresses it was created on.
void CloseStreamDecoder();

// Walks a Vorbis setup header (`size` bytes, from its packet type on) for a residue of type 2 that more
// than two channels share and that reaches past two channels' length in a block of its mode: the
// decoder reads such a residue wrong and plays noise. Returns the channels sharing the widest one, or
// 0 when every residue decodes right. A header the walk cannot follow gives 0: the decoder judges it.
int32 MisreadResidueChannels(const uint8 *setup, uint64 size, int32 channels, const int32 blockSizes[2]);

} // namespace Zelk
