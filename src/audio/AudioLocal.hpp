#pragma once
// What the audio files share: ending and clearing a channel, and the stream decoder's position.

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

// The sample (per channel, counted over the whole file) that the open decoder delivers next, or -1
// when no decoder is open or it does not know.
int64 StreamDecoderPosition();
// Closes the open decoder, if any, and forgets it.
void CloseStreamDecoder();

} // namespace Zelk
