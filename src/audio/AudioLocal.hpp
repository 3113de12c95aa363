#pragma once
// What the audio files share: ending and clearing a channel, the stream decoder's position, and what
// the music stream's files share (the file's size, the seeks, the mix down).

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

// The sample (per channel, counted over the whole file) that the music stream delivers next, or -1
// when no decoder is open or the stream does not know.
int64 StreamDecoderPosition();
// Closes the open decoder, if any, and forgets it.
void CloseStreamDecoder();

// ---- the music stream's files ----

// The bytes of the stream's file the decoder may read: none when its block has gone.
inline int64 StreamFileSize() { return streamBuffer && streamBufferSize > 0 ? streamBufferSize : 0; }

// What the decoder has done since the program started, counted for the tests and the benchmarks: the
// byte seeks it was sent on and the frames it decoded (those a seek decodes on its way to a sample
// included). Changed and read under the audio lock.
struct StreamWork {
    int64 seeks;
    int64 framesDecoded;
};
extern StreamWork streamWork;

// The decoder's byte seek and its decoding of up to `frames` frames (the result of ov_raw_seek and of
// ov_read_float), counted in streamWork.
int RawSeekStream(int64 offset);
long DecodeStreamFrames(float ***pcm, int32 frames);

// A sample of the music to seek, and the byte offset of the page the decoder goes to for it (-1: the
// music does not reach the sample), in the link that holds it.
struct StreamSeek {
    int64 sample;
    int64 page;
    int32 link;
};
// The sample of the music (per channel, over the whole file) that the stream delivers next: set by
// each seek from the pages it walks, counted on by each frame delivered; -1 when it does not know.
extern int64 streamPosition;

// The seeks, by the pages of the file (AudioStreamPages.cpp). The seek of a sample of the open
// decoder's music:
StreamSeek FindStreamSeek(int64 sample);
// Goes to the seek's page and decodes up to its sample, leaving streamPosition there: 0, OV_EINVAL
// when the music does not reach the sample (the decoder is left where it was), or the failure of the
// decoder.
int SeekStream(const StreamSeek &seek);
// The first page after the one `from` goes to whose first frame is at or after `from`'s sample, and
// no more than `limit` frames after it, with that frame as its sample: a seek to it lands there
// without decoding on the way. Its page is -1 when there is none before the music's end. It moves
// the decoder, which must be sought again.
StreamSeek FindStreamResume(const StreamSeek &from, int64 limit);
// The sample of the whole music at which a link begins.
int64 StreamLinkStart(int32 link);

// Mixes `frames` frames of `channelCount` channels down to interleaved stereo at `out`, each gain
// carrying the stream block's halving (AudioStreamMixdown.cpp).
void MixDownToStereo(float *const *pcm, int32 channelCount, int32 frames, float *out);

} // namespace Zelk
