// The mix down of the music's channels to the stream block's stereo, by the Vorbis I channel order.
#include "audio/Audio.hpp"
#include "audio/AudioLocal.hpp"
#include "core/Types.hpp"

#include <cstring>

using namespace Zelk;

namespace
{

// Every channel of the music is heard, placed by the Vorbis I channel order:
//   1: mono (on both sides)
//   2: left, right
//   3: left, centre, right
//   4: front left, front right, rear left, rear right
//   5: front left, centre, front right, rear left, rear right
//   6: as 5, then the low-frequency channel
//   7: front left, centre, front right, side left, side right, rear centre, low-frequency
//   8: front left, centre, front right, side left, side right, rear left, rear right, low-frequency
// A channel of one side weighs 1 on that side, a centre channel 1/sqrt(2) on each (it keeps its
// loudness split over two speakers); the low-frequency channel is left out, as its speaker only adds
// to the bass of the others. Each side is then divided by the sum of its weights, so a full-scale
// signal on every channel at once gives a full-scale side, as loud as stereo music can be: the mix
// clips only where the file itself does. The gains, left side (the right mirrors it):
//   mono 1; stereo 1 | 0; 3 channels 0.586 left, 0.414 centre; 4 channels 0.5 front and rear left;
//   5 and 6 channels 0.369 left, 0.261 centre; 7 channels 0.293 left, 0.207 centre and rear centre;
//   8 channels 0.270 left, 0.191 centre.
// More than eight channels have no order: each is heard on both sides at 1/N. Every gain also
// carries the stream block's halving (the block holds half the music), so the block is written once.

#define STREAM_LAYOUT_CHANNELS (8)

enum StreamSpeaker : uint8 { SPEAKER_LEFT, SPEAKER_RIGHT, SPEAKER_CENTRE, SPEAKER_UNHEARD };

constexpr StreamSpeaker streamSpeakers[STREAM_LAYOUT_CHANNELS + 1][STREAM_LAYOUT_CHANNELS] = {
    {},
    { SPEAKER_CENTRE },
    { SPEAKER_LEFT, SPEAKER_RIGHT },
    { SPEAKER_LEFT, SPEAKER_CENTRE, SPEAKER_RIGHT },
    { SPEAKER_LEFT, SPEAKER_RIGHT, SPEAKER_LEFT, SPEAKER_RIGHT },
    { SPEAKER_LEFT, SPEAKER_CENTRE, SPEAKER_RIGHT, SPEAKER_LEFT, SPEAKER_RIGHT },
    { SPEAKER_LEFT, SPEAKER_CENTRE, SPEAKER_RIGHT, SPEAKER_LEFT, SPEAKER_RIGHT, SPEAKER_UNHEARD },
    { SPEAKER_LEFT, SPEAKER_CENTRE, SPEAKER_RIGHT, SPEAKER_LEFT, SPEAKER_RIGHT, SPEAKER_CENTRE, SPEAKER_UNHEARD },
    { SPEAKER_LEFT, SPEAKER_CENTRE, SPEAKER_RIGHT, SPEAKER_LEFT, SPEAKER_RIGHT, SPEAKER_LEFT, SPEAKER_RIGHT, SPEAKER_UNHEARD },
};

struct StreamMixGains {
    float left[STREAM_LAYOUT_CHANNELS];
    float right[STREAM_LAYOUT_CHANNELS];
};

constexpr StreamMixGains MakeStreamMixGains(int32 channelCount)
{
    const float centre = 0.70710678f;
    StreamMixGains gains{};
    float leftSum = 0.0f, rightSum = 0.0f;
    for (int32 c = 0; c < channelCount; ++c) {
        const StreamSpeaker speaker = streamSpeakers[channelCount][c];
        gains.left[c]  = speaker == SPEAKER_LEFT ? 1.0f : (speaker == SPEAKER_CENTRE ? centre : 0.0f);
        gains.right[c] = speaker == SPEAKER_RIGHT ? 1.0f : (speaker == SPEAKER_CENTRE ? centre : 0.0f);
        leftSum += gains.left[c];
        rightSum += gains.right[c];
    }
    for (int32 c = 0; c < channelCount; ++c) {
        gains.left[c]  = gains.left[c] * 0.5f / leftSum;
        gains.right[c] = gains.right[c] * 0.5f / rightSum;
    }
    return gains;
}

constexpr StreamMixGains streamMixGains[STREAM_LAYOUT_CHANNELS + 1] = {
    {},
    MakeStreamMixGains(1),
    MakeStreamMixGains(2),
    MakeStreamMixGains(3),
    MakeStreamMixGains(4),
    MakeStreamMixGains(5),
    MakeStreamMixGains(6),
    MakeStreamMixGains(7),
    MakeStreamMixGains(8),
};

// Adds one channel into interleaved stereo; a side whose gain is 0 is not touched.
void AddStreamChannel(const float *samples, int32 frames, float left, float right, float *out)
{
    if (left != 0.0f && right != 0.0f) {
        for (int32 f = 0; f < frames; ++f) {
            out[2 * f] += samples[f] * left;
            out[2 * f + 1] += samples[f] * right;
        }
    }
    else if (left != 0.0f) {
        for (int32 f = 0; f < frames; ++f) out[2 * f] += samples[f] * left;
    }
    else if (right != 0.0f) {
        for (int32 f = 0; f < frames; ++f) out[2 * f + 1] += samples[f] * right;
    }
}

} // namespace

void Zelk::MixDownToStereo(float *const *pcm, int32 channelCount, int32 frames, float *out)
{
    memset(out, 0, (size_t)frames * AUDIO_CHANNELS * sizeof(float));
    for (int32 c = 0; c < channelCount; ++c) {
        float left, right;
        if (channelCount <= STREAM_LAYOUT_CHANNELS) {
            left  = streamMixGains[channelCount].left[c];
            right = streamMixGains[channelCount].right[c];
        }
        else {
            left = right = 0.5f / (float)channelCount;
        }
        AddStreamChannel(pcm[c], frames, left, right, out);
    }
}
