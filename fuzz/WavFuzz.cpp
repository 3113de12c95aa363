// WAV sound effects: the RIFF header walk, the chunk search and the samples; then the effect is played
// once, looped from the start and looped from a point inside it, and mixed at several speeds.
#include "FuzzSupport.hpp"
#include "WavWriter.hpp"
#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/Types.hpp"

#include <cstring>

using namespace ZelkFuzz;

void ZelkFuzz::SetUpTarget() { engine.sfxVolume = 1.0f; }

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    std::vector<int16_t> wave(500);
    for (size_t i = 0; i < wave.size(); ++i) wave[i] = (int16_t)((i % 50) * 1200 - 30000);
    std::vector<uint8_t> bytes(300);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (uint8_t)(i * 5);

    seeds.Add("16-bit", MakeWav16(wave));
    seeds.Add("8-bit", MakeWav8(bytes));

    WavFormat chunks;
    chunks.fmtExtraBytes  = 2;
    chunks.listChunkBytes = 26;
    seeds.Add("extra-chunks", MakeWav16(wave, chunks));

    WavFormat longer;
    longer.dataSizeField = 0x7FFFFFF0;
    seeds.Add("data-size-past-end", MakeWav16(wave, longer));

    WavFormat odd;
    odd.bitsPerSample = 24;
    odd.channelCount  = 2;
    seeds.Add("24-bit", MakeWav(odd, bytes));

    WavFormat rifx;
    rifx.riffTag = false;
    seeds.Add("rifx", MakeWav16({ 1, 2, 3 }, rifx));

    seeds.Add("one-sample", MakeWav16({ 12345 }));
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    memset(sfxList, 0, sizeof(sfxList));
    ClearAllPools();
    AudioDeviceBase::InitAudioChannels();

    WriteGameFile("Data/SoundFX/Fuzz.wav", data, size);
    char name[] = "Fuzz.wav";
    LoadSfx(name, 2, SFX_SCOPE_STAGE);
    int32 sfx = GetSfx(name);
    if (sfx < 0)
        return;

    // Mixed into a buffer of exactly one period, so that a write past it is seen.
    std::vector<float> output(AUDIO_SAMPLES * AUDIO_CHANNELS);
    const uint32 loops[]  = { 0, 1, 37 };
    const float speeds[]  = { 1.0f, 2.75f, 0.3f };
    for (int32 i = 0; i < 3; ++i) {
        int32 channel = PlaySfx((uint16)sfx, loops[i], 1);
        if (channel >= 0)
            SetChannelAttributes((uint8)channel, 1.0f, i - 1.0f, speeds[i]);
    }
    for (int32 period = 0; period < 3; ++period) AudioDeviceBase::ProcessAudioMixing(output.data(), (int32)output.size());
    StopAllSfx();
}
