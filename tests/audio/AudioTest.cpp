#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

#include "WavWriter.hpp"
#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "scene/Scene.hpp"
#include "support/SavedGlobals.hpp"
#include "support/TempFolder.hpp"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace Zelk;

namespace
{

// A fresh user folder, fresh pools and fresh channels; the engine volumes and the audio globals go
// back afterwards, since every test shares the process.
struct MixerTest : ::testing::Test {
    ZelkTest::UserFolder folder{ "audio" };
    std::string dir = folder.path;
    ZelkTest::SavedGlobals saved{ engine, sceneInfo, AudioDeviceBase::initializedAudioChannels };

    static void SetUpTestSuite() { InitStorage(); }
    static void TearDownTestSuite() { ReleaseStorage(); }

    void SetUp() override
    {
        for (int32 s = 0; s < DATASET_MAX; ++s)
            ClearStorage((StorageDataSets)s);
        memset(sfxList, 0, sizeof(sfxList));
        AudioDeviceBase::InitAudioChannels();
        engine.sfxVolume      = 1.0f;
        engine.streamVolume   = 1.0f;
        engine.streamsEnabled = true;
        sceneInfo.state       = 0;
    }

    void TearDown() override
    {
        AudioDeviceBase::Release();
        for (ChannelInfo &channel : channels) {
            memset(&channel, 0, sizeof(channel));
            channel.soundID = -1;
        }
        memset(sfxList, 0, sizeof(sfxList));
        saved.Restore();
    }

    // Writes the effect under Data/SoundFX/ and loads it; returns its slot.
    int32 LoadWav(const char *name, const std::vector<uint8_t> &bytes, uint8 maxPlays = 16)
    {
        EXPECT_TRUE(WriteBytesToFile(dir + "Data/SoundFX/" + name, bytes));
        LoadSfx(name, maxPlays, SFX_SCOPE_GLOBAL);
        return GetSfx(name);
    }

    // Mixes `frames` stereo frames into a buffer that starts out full of garbage.
    static std::vector<float> Mix(int32 frames)
    {
        std::vector<float> out(frames * 2, 12345.0f);
        AudioDeviceBase::ProcessAudioMixing(out.data(), frames * 2);
        return out;
    }

    // An effect slot over samples the test owns (exactly `samples` long, so any read past them shows).
    static void SetSlot(int32 slot, std::vector<float> &samples)
    {
        sfxList[slot].buffer             = samples.empty() ? nullptr : samples.data();
        sfxList[slot].length             = samples.size();
        sfxList[slot].scope              = SFX_SCOPE_STAGE;
        sfxList[slot].maxConcurrentPlays = 16;
    }
};

// The known effect: 16-bit samples across the whole range.
const std::vector<int16_t> knownSamples = { 0,     8192,  -8192, 16384, -16384, 32767, -32768, 4096,
                                            -4096, 12000, -300,  20000, 1,      -1,     30000,  -25000,
                                            7,     777,   -7777, 2222,  -2222,  100,    -100,   0 };

float KnownValue(size_t i) { return (float)knownSamples[i] * (1.0f / 32768.0f) * 0.75f; }

} // namespace

TEST_F(MixerTest, VolumePanAndSpeedGiveTheChannelGainFormulas)
{
    int32 sfx = LoadWav("Known.wav", MakeWav16(knownSamples));
    ASSERT_EQ(sfx, 0);
    ASSERT_EQ(sfxList[sfx].length, knownSamples.size());

    struct Case {
        const char *name;
        float volume, pan, speed, sfxVolume;
        float leftGain, rightGain;
    } cases[] = {
        { "unchanged", 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f },
        { "half volume", 0.5f, 0.0f, 1.0f, 1.0f, 0.5f, 0.5f },
        { "fully left", 1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 0.0f },
        { "fully right", 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f },
        { "half volume, half left", 0.5f, -0.5f, 1.0f, 1.0f, 0.5f, 0.25f },
        { "half right, quiet effects", 1.0f, 0.5f, 1.0f, 0.5f, 0.25f, 0.5f },
        { "double speed", 1.0f, 0.0f, 2.0f, 1.0f, 1.0f, 1.0f },
        { "double speed at half volume", 0.5f, 0.0f, 2.0f, 1.0f, 0.5f, 0.5f },
        { "half speed", 1.0f, 0.0f, 0.5f, 1.0f, 1.0f, 1.0f },
    };

    const int32 frames = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        engine.sfxVolume = c.sfxVolume;
        int32 channel    = PlaySfx((uint16)sfx, 0, 0);
        ASSERT_EQ(channel, 0);
        SetChannelAttributes((uint8)channel, c.volume, c.pan, c.speed);

        std::vector<float> out = Mix(frames);
        for (int32 f = 0; f < frames; ++f) {
            float sample;
            if (c.speed == 2.0f)
                sample = KnownValue(2 * f);
            else if (c.speed == 0.5f)
                sample = f % 2 ? KnownValue(f / 2) + (KnownValue(f / 2 + 1) - KnownValue(f / 2)) * 0.5f : KnownValue(f / 2);
            else
                sample = KnownValue(f);
            EXPECT_FLOAT_EQ(out[2 * f], sample * c.leftGain) << "frame " << f;
            EXPECT_FLOAT_EQ(out[2 * f + 1], sample * c.rightGain) << "frame " << f;
        }
        EXPECT_EQ(channels[channel].bufferPos, (int32)(frames * c.speed));
        StopSfx((uint16)sfx);
    }
}

TEST_F(MixerTest, EndOfAnEffectEndsOrLoopsWithinTheCallback)
{
    // Ten samples; sixteen frames run past the end.
    std::vector<int16_t> ten(knownSamples.begin() + 1, knownSamples.begin() + 11);
    int32 sfx = LoadWav("Ten.wav", MakeWav16(ten));
    ASSERT_GE(sfx, 0);
    auto value = [&](int32 i) { return (float)ten[i] * (1.0f / 32768.0f) * 0.75f; };

    struct Case {
        uint32 loop;
        int32 restart; // sample the position jumps to after the last one; -1 = the channel ends
    } cases[] = { { 0, -1 }, { 1, 0 }, { 4, 4 } };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.loop);
        int32 channel = PlaySfx((uint16)sfx, c.loop, 0);
        ASSERT_GE(channel, 0);

        std::vector<float> out = Mix(16);
        for (int32 f = 0; f < 16; ++f) {
            float expected = f < 10 ? value(f) : (c.restart < 0 ? 0.0f : value(c.restart + (f - 10) % (10 - c.restart)));
            EXPECT_FLOAT_EQ(out[2 * f], expected) << "frame " << f;
        }
        if (c.restart < 0) {
            EXPECT_EQ(channels[channel].state, CHANNEL_IDLE);
            EXPECT_EQ(channels[channel].soundID, -1);
        }
        else {
            EXPECT_EQ(channels[channel].state, CHANNEL_SFX);
            EXPECT_EQ(channels[channel].bufferPos, c.restart + 6 % (10 - c.restart));
        }
        StopSfx((uint16)sfx);
    }
}

TEST_F(MixerTest, PausedLoadingAndIdleChannelsAreSilentAndKeepTheirPlace)
{
    int32 sfx = LoadWav("Known.wav", MakeWav16(knownSamples));
    ASSERT_EQ(PlaySfx((uint16)sfx, 1, 0), 0);
    Mix(3);
    PauseChannel(0);

    // A loading stream over a filled block, and an idle channel that still points at samples.
    for (int32 i = 0; i < STREAM_BUFFER_SIZE; ++i)
        sfxList[SFX_STREAM_SLOT].buffer[i] = 0.5f;
    ChannelInfo &loading = channels[1];
    loading.samplePtr    = sfxList[SFX_STREAM_SLOT].buffer;
    loading.sampleLength = STREAM_BUFFER_SIZE;
    loading.volume       = 1.0f;
    loading.speed        = 0x10000;
    loading.soundID      = SFX_STREAM_SLOT;
    loading.state        = CHANNEL_LOADING_STREAM;
    channels[2]          = channels[0];
    channels[2].state    = CHANNEL_IDLE;
    channels[3]          = loading;
    channels[3].state    = CHANNEL_STREAM | CHANNEL_PAUSED;

    std::vector<float> out = Mix(64);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(channels[0].bufferPos, 3);
    EXPECT_EQ(channels[1].bufferPos, 0);
    EXPECT_EQ(channels[3].bufferPos, 0);

    ResumeChannel(0);
    channels[1].state = CHANNEL_IDLE;
    channels[3].state = CHANNEL_IDLE;
    out               = Mix(4);
    for (int32 f = 0; f < 4; ++f)
        EXPECT_FLOAT_EQ(out[2 * f], KnownValue(3 + f)) << "continues where it paused";
}

TEST_F(MixerTest, EffectAndMusicVolumesApplyToTheirOwnChannels)
{
    int32 sfx = LoadWav("Known.wav", MakeWav16(knownSamples));
    ASSERT_EQ(PlaySfx((uint16)sfx, 1, 0), 0);

    float *block = sfxList[SFX_STREAM_SLOT].buffer;
    for (int32 i = 0; i < STREAM_BUFFER_SIZE; ++i)
        block[i] = (i % 2 ? -0.001f : 0.002f) * (float)(i / 2 % 50);
    ChannelInfo &music = channels[5];
    music.samplePtr    = block;
    music.sampleLength = STREAM_BUFFER_SIZE;
    music.volume       = 1.0f;
    music.pan          = 0.0f;
    music.speed        = 0x10000;
    music.soundID      = SFX_STREAM_SLOT;
    music.loop         = 1;
    music.state        = CHANNEL_STREAM;

    struct Case {
        float sfxVolume, streamVolume;
    } cases[] = { { 0.0f, 1.0f }, { 1.0f, 0.0f }, { 0.5f, 0.25f } };

    const int32 frames = 20;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sfxVolume);
        engine.sfxVolume     = c.sfxVolume;
        engine.streamVolume  = c.streamVolume;
        channels[0].bufferPos = 0;
        music.bufferPos       = 0;

        std::vector<float> out = Mix(frames);
        for (int32 f = 0; f < frames; ++f) {
            float effect = KnownValue(f);
            EXPECT_FLOAT_EQ(out[2 * f], effect * c.sfxVolume + block[2 * f] * c.streamVolume) << f;
            EXPECT_FLOAT_EQ(out[2 * f + 1], effect * c.sfxVolume + block[2 * f + 1] * c.streamVolume) << f;
        }
        EXPECT_EQ(music.bufferPos, frames * 2) << "two floats a frame";
    }
}

TEST_F(MixerTest, SixteenChannelsSumWithoutClamping)
{
    // Full-scale samples on two channels reach 2.0.
    std::vector<float> full(64, 1.0f);
    SetSlot(3, full);
    ASSERT_EQ(PlaySfx(3, 1, 0), 0);
    ASSERT_EQ(PlaySfx(3, 1, 0), 1);
    std::vector<float> out = Mix(8);
    for (float v : out)
        EXPECT_FLOAT_EQ(v, 2.0f);
    StopSfx(3);

    // One effect on all sixteen channels, each at its own volume: 1/16 .. 16/16, which sum to 8.5.
    int32 sfx = LoadWav("Known.wav", MakeWav16(knownSamples));
    for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
        ASSERT_EQ(PlaySfx((uint16)sfx, 1, 0), c);
        SetChannelAttributes((uint8)c, (float)(c + 1) / 16.0f, 0.0f, 1.0f);
    }
    out = Mix(16);
    for (int32 f = 0; f < 16; ++f) {
        EXPECT_NEAR(out[2 * f], KnownValue(f) * 8.5f, 1e-5f) << f;
        EXPECT_NEAR(out[2 * f + 1], KnownValue(f) * 8.5f, 1e-5f) << f;
    }
}

TEST_F(MixerTest, NothingIsReadPastTheSamplesWhateverTheLoopOrSpeed)
{
    // The test's own five-sample buffers: a read past them is an overflow the sanitizer reports.
    std::vector<float> five = { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f };
    std::vector<float> none;
    SetSlot(0, five);
    SetSlot(1, none);

    // A loop point beyond the samples loops from the first one.
    int32 c = PlaySfx(0, 1000, 0);
    std::vector<float> out = Mix(23);
    for (int32 f = 0; f < 23; ++f)
        EXPECT_FLOAT_EQ(out[2 * f], five[f % 5]) << f;
    StopSfx(0);

    // Half speed towards the end of a one-shot: the last sample fades towards silence.
    c = PlaySfx(0, 0, 0);
    SetChannelAttributes((uint8)c, 1.0f, 0.0f, 0.5f);
    out = Mix(12);
    EXPECT_FLOAT_EQ(out[2 * 8], 0.5f);
    EXPECT_FLOAT_EQ(out[2 * 9], 0.25f);
    EXPECT_FLOAT_EQ(out[2 * 10], 0.0f);
    EXPECT_EQ(channels[c].state, CHANNEL_IDLE);

    // Steps far longer than the whole effect, looping and not.
    for (uint32 loop : { 0u, 1u, 3u }) {
        SCOPED_TRACE(loop);
        c = PlaySfx(0, loop, 0);
        SetChannelAttributes((uint8)c, 1.0f, 0.0f, 1.0e9f);
        EXPECT_EQ(channels[c].speed, 0x7FFFFFFF);
        Mix(AUDIO_SAMPLES);
        if (loop)
            EXPECT_LT(channels[c].bufferPos, 5);
        else
            EXPECT_EQ(channels[c].state, CHANNEL_IDLE);
        StopSfx(0);
    }

    // No samples at all: a one-shot ends at once, a looping one stays silent without running on.
    int32 once = PlaySfx(1, 0, 0);
    int32 loop = PlaySfx(1, 1, 0);
    out        = Mix(AUDIO_SAMPLES);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(channels[once].state, CHANNEL_IDLE);
    EXPECT_EQ(channels[loop].state, CHANNEL_SFX);
    EXPECT_EQ(channels[loop].bufferPos, 0);
}

TEST_F(MixerTest, StreamFasterThanABlockStaysInsideIt)
{
    // A stream channel with no decoder: the first refill silences and ends it, and a step of a
    // whole block or more never reads past the block.
    float *block = sfxList[SFX_STREAM_SLOT].buffer;
    for (int32 i = 0; i < STREAM_BUFFER_SIZE; ++i)
        block[i] = 0.25f;
    ChannelInfo &music = channels[0];
    music.samplePtr    = block;
    music.sampleLength = STREAM_BUFFER_SIZE;
    music.volume       = 1.0f;
    music.soundID      = SFX_STREAM_SLOT;
    music.loop         = 1;
    music.state        = CHANNEL_STREAM;
    SetChannelAttributes(0, 1.0f, 0.0f, 30000.0f);

    std::vector<float> out = Mix(AUDIO_SAMPLES);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_FLOAT_EQ(out[2], 0.0f) << "the refilled block is silence";
    EXPECT_EQ(music.state, CHANNEL_IDLE);
    EXPECT_EQ(music.soundID, -1);
    EXPECT_GE(music.bufferPos, 0);
    EXPECT_LT(music.bufferPos, STREAM_BUFFER_SIZE);
}

TEST_F(MixerTest, StreamSlotIsPreparedFromTheMusicPool)
{
    SfxInfo &stream = sfxList[SFX_STREAM_SLOT];
    uint32 hash[4];
    GenerateHashMD5(hash, "Stream Channel 0", 16);
    EXPECT_TRUE(HashMD5Equal(stream.hash, hash));
    EXPECT_EQ(GetSfx("Stream Channel 0"), SFX_STREAM_SLOT);
    EXPECT_EQ(stream.scope, SFX_SCOPE_GLOBAL);
    EXPECT_EQ(stream.maxConcurrentPlays, 1);
    EXPECT_EQ(stream.length, (uint64)STREAM_BUFFER_SIZE);
    ASSERT_NE(stream.buffer, nullptr);
    EXPECT_GE((uint8 *)stream.buffer, (uint8 *)dataStorage[DATASET_MUS].memory);
    EXPECT_LT((uint8 *)stream.buffer, (uint8 *)dataStorage[DATASET_MUS].memory + dataStorage[DATASET_MUS].storageLimit);
    EXPECT_TRUE(AudioDeviceBase::initializedAudioChannels);
    EXPECT_EQ(linearInterpolationLookup[512], 0.5f);
    EXPECT_EQ(linearInterpolationLookup[1023], 1023.0f / 1024.0f);
    for (const ChannelInfo &channel : channels) {
        EXPECT_EQ(channel.soundID, -1);
        EXPECT_EQ(channel.state, CHANNEL_IDLE);
    }
}

// ---- the playback device ----

namespace
{

// Sets an environment variable for one test and puts the old value back.
struct ScopedEnv {
    std::string name;
    bool had;
    std::string old;
    ScopedEnv(const char *key, const char *value) : name(key)
    {
        const char *current = getenv(key);
        had                 = current != nullptr;
        if (had)
            old = current;
        setenv(key, value, 1);
    }
    ~ScopedEnv()
    {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

// Waits until the device's thread has brought `done` about. The minute only stops a run whose device
// never gets there: a slow machine makes the wait longer, never the verdict different.
template <typename Predicate> bool WaitFor(Predicate done)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

} // namespace

TEST_F(MixerTest, DeviceFeedsTheMixedFramesToTheDriver)
{
    // The disk driver writes exactly what the callback produced: float stereo frames.
    std::string capture = dir + "capture.raw";
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", capture.c_str());

    ASSERT_TRUE(AudioDevice::Init());
    EXPECT_NE(AudioDevice::device, 0u);
    EXPECT_TRUE(AudioDevice::contextInitialized);

    int32 sfx = LoadWav("Known.wav", MakeWav16(knownSamples));
    // The device runs from the moment it opens: the effect is started and panned under the audio lock
    // (the mixer holds it for each period), so no period mixes it before the pan, however the device's
    // thread and this one are scheduled.
    LockAudioDevice();
    int32 channel = PlaySfx((uint16)sfx, 0, 0);
    if (channel >= 0)
        SetChannelAttributes((uint8)channel, 1.0f, -1.0f, 1.0f);
    UnlockAudioDevice();
    ASSERT_GE(channel, 0);
    EXPECT_TRUE(WaitFor([&] { return !ChannelActive((uint32)channel); })) << "the device ran the mixer";
    AudioDevice::Release();
    EXPECT_EQ(AudioDevice::device, 0u);

    std::ifstream in(capture, std::ios::binary);
    std::vector<float> frames;
    float value;
    while (in.read((char *)&value, sizeof(value)))
        frames.push_back(value);
    ASSERT_EQ(frames.size() % (2 * AUDIO_SAMPLES), 0u) << "whole periods of 2048 stereo frames";

    size_t start = 0;
    while (start < frames.size() && frames[start] == 0.0f)
        ++start;
    start &= ~(size_t)1;
    // The first known sample is 0, so the effect began one frame before the first sound.
    ASSERT_GE(start, 2u);
    start -= 2;
    ASSERT_LE(start + knownSamples.size() * 2, frames.size());
    for (size_t i = 0; i < knownSamples.size(); ++i) {
        EXPECT_FLOAT_EQ(frames[start + 2 * i], KnownValue(i)) << i;
        EXPECT_EQ(frames[start + 2 * i + 1], 0.0f) << "panned fully left";
    }
}

TEST_F(MixerTest, DeviceThatCannotOpenFailsWithTheLogLine)
{
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    EXPECT_FALSE(AudioDevice::Init());
    EXPECT_EQ(AudioDevice::device, 0u);
    const std::string line = outputString;
    EXPECT_EQ(line.rfind("[MA] Initializing device failed: ", 0), 0u) << line;
    EXPECT_NE(line.find("SDL_AUDIODRIVER=dummy runs without sound"), std::string::npos) << "says how to run without one: " << line;
    AudioDevice::Release();

    ScopedEnv dummy("SDL_AUDIODRIVER", "dummy");
    EXPECT_TRUE(AudioDevice::Init()) << "a later attempt can still open a device";
    AudioDevice::Release();
}
