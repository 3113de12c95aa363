#pragma once
// What the audio files share: ending and clearing a channel, and the open stream decoder's checks.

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

} // namespace Zelk
