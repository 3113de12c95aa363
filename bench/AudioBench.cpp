#include <benchmark/benchmark.h>

#include "Zelk.hpp"

#include <cmath>
#include <vector>

using namespace Zelk;

namespace
{

// One second of a tone, looped on every channel so none runs out during the measurement.
std::vector<float> toneSamples;

bool SetUpSixteenChannels(int32 speedKind)
{
    if (!InitStorage())
        return false;
    memset(sfxList, 0, sizeof(sfxList));
    AudioDeviceBase::InitAudioChannels();

    toneSamples.resize(AUDIO_FREQUENCY);
    for (size_t i = 0; i < toneSamples.size(); ++i)
        toneSamples[i] = 0.5f * (float)std::sin(i * 2.0 * M_PI * 440.0 / AUDIO_FREQUENCY);
    sfxList[0].buffer             = toneSamples.data();
    sfxList[0].length             = toneSamples.size();
    sfxList[0].scope              = SFX_SCOPE_GLOBAL;
    sfxList[0].maxConcurrentPlays = CHANNEL_COUNT;

    for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
        if (PlaySfx(0, 1, 0) != c)
            return false;
        // Normal speed everywhere, or a mix of speeds whose fractions keep the interpolation busy.
        float speed = speedKind == 0 ? 1.0f : 0.5f + 0.1f * (float)c;
        SetChannelAttributes((uint8)c, 0.25f + 0.05f * (float)c, -1.0f + (float)c / 7.5f, speed);
    }
    return true;
}

void TearDownChannels()
{
    for (ChannelInfo &channel : channels) {
        memset(&channel, 0, sizeof(channel));
        channel.soundID = -1;
    }
    memset(sfxList, 0, sizeof(sfxList));
    ReleaseStorage();
}

// One device period: 2048 stereo frames with all 16 channels playing sound effects.
void BM_MixSixteenChannelsOnePeriod(benchmark::State &state)
{
    if (!SetUpSixteenChannels((int32)state.range(0))) {
        state.SkipWithError("channels could not be set up");
        return;
    }
    std::vector<float> output(AUDIO_SAMPLES * AUDIO_CHANNELS);
    for (auto _ : state) {
        AudioDeviceBase::ProcessAudioMixing(output.data(), (int32)output.size());
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    // Frames mixed per second: 44100 is real time.
    state.SetItemsProcessed(state.iterations() * AUDIO_SAMPLES);
    TearDownChannels();
}
BENCHMARK(BM_MixSixteenChannelsOnePeriod)->Arg(0)->Arg(1)->ArgNames({ "mixedSpeeds" });

} // namespace
