#include <cstring>
#include <gtest/gtest.h>

#include "WavWriter.hpp"
#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"
#include "scene/Scene.hpp"
#include "support/SavedGlobals.hpp"
#include "support/TempFolder.hpp"

#include <cmath>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include <unistd.h>

using namespace Zelk;

namespace
{

// A fresh user folder, pools, slots and channels per test; the globals go back afterwards.
struct SfxTest : ::testing::Test {
    ZelkTest::UserFolder folder{ "sfx" };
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
        engine.sfxVolume = 1.0f;
        sceneInfo.state  = 0;
        outputString[0]  = 0;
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

    void WriteSfx(const std::string &name, const std::vector<uint8_t> &bytes)
    {
        ASSERT_TRUE(WriteBytesToFile(dir + "Data/SoundFX/" + name, bytes));
    }

    int32 Load(const char *name, const std::vector<uint8_t> &bytes, uint8 maxPlays = 4, uint8 scope = SFX_SCOPE_GLOBAL)
    {
        WriteSfx(name, bytes);
        LoadSfx(name, maxPlays, scope);
        return GetSfx(name);
    }

    // A loaded-looking slot without a file: `length` samples the test does not read.
    static void FakeSlot(int32 slot, uint64 length, uint8 maxPlays, uint8 scope = SFX_SCOPE_STAGE)
    {
        static float samples[64];
        sfxList[slot].buffer             = samples;
        sfxList[slot].length             = length;
        sfxList[slot].maxConcurrentPlays = maxPlays;
        sfxList[slot].scope              = scope;
        sfxList[slot].hash[0]            = 0x1000 + slot;
    }
};

float Value16(int16_t v) { return (float)v * (1.0f / 32768.0f) * 0.75f; }
float Value8(uint8_t v) { return (float)((int32)v - 128) * (1.0f / 128.0f); }

} // namespace

// The loaders only read the names they are given, so constant text (a literal, a name from a table)
// is taken as it is.
static_assert(std::is_same_v<decltype(&LoadSfx), void (*)(const char *, uint8, uint8)>);
static_assert(std::is_same_v<decltype(&LoadSfxToSlot), void (*)(const char *, uint8, uint8, uint8)>);

TEST_F(SfxTest, LoaderReadsWellFormedFilesAndRefusesBrokenOnes)
{
    const std::vector<int16_t> wide = { 0, 32767, -32768, 1000, -1000 };
    const std::vector<uint8_t> narrow = { 128, 255, 0, 64, 200 };

    WavFormat longFmt;
    longFmt.fmtExtraBytes = 2; // an 18-byte fmt chunk
    WavFormat listFits;
    listFits.listChunkBytes = 52; // "data" is the 16th word after the fmt chunk
    WavFormat listTooLong;
    listTooLong.listChunkBytes = 56; // the 17th
    WavFormat stereo;
    stereo.channelCount = 2;
    stereo.sampleRate   = 22050;
    WavFormat oversized;
    oversized.dataSizeField = 0x7FFFFFF0; // far more than the file holds
    WavFormat notRiff;
    notRiff.riffTag = false;
    WavFormat wide24;
    wide24.bitsPerSample = 24;

    std::vector<uint8_t> oddData = MakeWav(WavFormat{}, { 0x00, 0x40, 0x00, 0xC0, 0x7F });

    struct Case {
        const char *name;
        std::vector<uint8_t> bytes; // empty: no file at all
        const char *log;            // prefix of the expected log line, null for none
        bool claimed;
        std::vector<float> samples;
    } cases[] = {
        { "Wide.wav", MakeWav16(wide), nullptr, true, { Value16(0), Value16(32767), Value16(-32768), Value16(1000), Value16(-1000) } },
        { "Narrow.WAV", MakeWav8(narrow), nullptr, true, { 0.0f, Value8(255), -1.0f, -0.5f, Value8(200) } },
        { "Odd.wav", oddData, nullptr, true, { Value16(0x4000), Value16(-0x4000) } },
        { "LongFmt.wav", MakeWav16(wide, longFmt), nullptr, true, { Value16(0), Value16(32767), Value16(-32768), Value16(1000), Value16(-1000) } },
        { "ListFits.wav", MakeWav16({ 5, 6 }, listFits), nullptr, true, { Value16(5), Value16(6) } },
        { "Stereo.wav", MakeWav16({ 1, 2, 3, 4 }, stereo), nullptr, true, { Value16(1), Value16(2), Value16(3), Value16(4) } },
        { "Oversized.wav", MakeWav16({ 100, 200 }, oversized), nullptr, true, { Value16(100), Value16(200) } },
        { "ListTooLong.wav", MakeWav16({ 5, 6 }, listTooLong), "Unable to read sfx: Data/SoundFX/ListTooLong.wav", true, {} },
        { "Music.ogg", MakeWav16(wide), "Could not find header in sfx: Data/SoundFX/Music.ogg", true, {} },
        { "NotRiff.wav", MakeWav16(wide, notRiff), "Invalid header in sfx: Data/SoundFX/NotRiff.wav", true, {} },
        { "Truncated.wav", { 'R', 'I', 'F', 'F', 0, 0 }, "Unable to read sfx: Data/SoundFX/Truncated.wav", true, {} },
        { "Wide24.wav", MakeWav(wide24, { 1, 2, 3, 4, 5, 6 }), "Unable to read sfx: Data/SoundFX/Wide24.wav", true, {} },
        { "Missing.wav", {}, "Unable to open sfx: Data/SoundFX/Missing.wav", false, {} },
    };

    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        memset(sfxList, 0, sizeof(SfxInfo) * SFX_STREAM_SLOT);
        outputString[0] = 0;
        if (!c.bytes.empty())
            WriteSfx(c.name, c.bytes);

        LoadSfx(c.name, 3, SFX_SCOPE_STAGE);

        if (c.log)
            EXPECT_EQ(std::string(outputString).rfind(c.log, 0), 0u) << outputString;
        else
            EXPECT_EQ(std::string(outputString).rfind("Loaded file ", 0), 0u) << outputString;

        SfxInfo &slot = sfxList[0];
        if (!c.claimed) {
            EXPECT_EQ(slot.scope, SFX_SCOPE_NONE);
            EXPECT_EQ(GetSfx(c.name), -1);
            continue;
        }
        EXPECT_EQ(GetSfx(c.name), 0);
        EXPECT_EQ(slot.scope, SFX_SCOPE_STAGE);
        EXPECT_EQ(slot.maxConcurrentPlays, 3);
        ASSERT_EQ(slot.length, c.samples.size());
        if (c.samples.empty()) {
            EXPECT_EQ(slot.buffer, nullptr);
            continue;
        }
        ASSERT_NE(slot.buffer, nullptr);
        for (size_t i = 0; i < c.samples.size(); ++i)
            EXPECT_FLOAT_EQ(slot.buffer[i], c.samples[i]) << i;
    }
}

// A name that is not loaded is named in the log, once until the next scene folder clears the stage
// effects (or a mod reload the global ones), so a sound asked for with the wrong case says why it is
// silent while a game that asks for it every frame logs it once. A name that is loaded says nothing.
TEST_F(SfxTest, ANameThatIsNotLoadedIsLoggedOnceUntilTheEffectsAreCleared)
{
    ASSERT_EQ(Load("Global/Pickup.wav", MakeWav16({ 1, 2, 3 })), 0);
    auto logged = [](const char *name) {
        outputString[0] = 0;
        EXPECT_EQ(GetSfx(name), -1) << name;
        return std::string(outputString);
    };
    auto lineOf = [](const char *name) {
        return "GetSfx: no sound effect is loaded as \"" + std::string(name) + "\" (names match as written, case and folder included)\n";
    };
    const std::string line = lineOf("Global/pickup.wav");
    EXPECT_EQ(logged("Global/pickup.wav"), line);
    EXPECT_EQ(logged("Global/pickup.wav"), "") << "once";
    EXPECT_EQ(logged("Pickup.wav"), lineOf("Pickup.wav"));
    outputString[0] = 0;
    EXPECT_EQ(GetSfx("Global/Pickup.wav"), 0);
    EXPECT_STREQ(outputString, "");

    ClearStageSfx();
    EXPECT_EQ(logged("Global/pickup.wav"), line) << "named again after the stage effects were cleared";
    ClearGlobalSfx();
    EXPECT_EQ(logged("Global/pickup.wav"), line) << "and after the global ones were";

    // A game asking for hundreds of names: the first 256 are named, the rest only counted out.
    ClearStageSfx();
    int32 named = 0;
    for (int32 n = 0; n < 300; ++n) named += !logged(("Missing" + std::to_string(n) + ".wav").c_str()).empty();
    EXPECT_EQ(named, 256);
}

TEST_F(SfxTest, SlotsAreFoundByNameAndTheStreamSlotIsNeverLoaded)
{
    std::vector<uint8_t> bytes = MakeWav16({ 1, 2, 3 });
    EXPECT_EQ(Load("A.wav", bytes), 0);
    LoadSfx("A.wav", 1, SFX_SCOPE_STAGE);
    EXPECT_EQ(sfxList[1].scope, SFX_SCOPE_STAGE) << "a second load takes the next slot";
    EXPECT_EQ(GetSfx("A.wav"), 0) << "the lower slot wins";
    EXPECT_EQ(GetSfx("a.wav"), -1) << "names are not case-folded";
    EXPECT_EQ(GetSfx(nullptr), -1);

    // The stream slot keeps its block; a full table loads nothing.
    float *block = sfxList[SFX_STREAM_SLOT].buffer;
    LoadSfxToSlot("A.wav", SFX_STREAM_SLOT, 1, SFX_SCOPE_STAGE);
    EXPECT_EQ(sfxList[SFX_STREAM_SLOT].buffer, block);
    EXPECT_EQ(sfxList[SFX_STREAM_SLOT].length, (uint64)STREAM_BUFFER_SIZE);
    for (int32 s = 0; s < SFX_STREAM_SLOT; ++s)
        sfxList[s].scope = SFX_SCOPE_GLOBAL;
    WriteSfx("B.wav", bytes);
    LoadSfx("B.wav", 1, SFX_SCOPE_STAGE);
    EXPECT_EQ(GetSfx("B.wav"), -1);
}

TEST_F(SfxTest, PlayChoosesOwnOldestThenFreeThenLowerPriority)
{
    FakeSlot(0, 40, 1);
    FakeSlot(1, 40, 2);
    FakeSlot(2, 10, 16);

    // Limit 1: the effect restarts on the channel it already used.
    EXPECT_EQ(PlaySfx(0, 0, 0x20), 0);
    channels[0].bufferPos = 17;
    EXPECT_EQ(PlaySfx(0, 0, 0x20), 0);
    EXPECT_EQ(channels[0].bufferPos, 0);
    EXPECT_EQ(channels[0].playIndex, 1);

    // Limit 2: two channels, then the older of them.
    EXPECT_EQ(PlaySfx(1, 0, 0x20), 1);
    EXPECT_EQ(PlaySfx(1, 0, 0x20), 2);
    EXPECT_EQ(PlaySfx(1, 0, 0x20), 1);
    EXPECT_EQ(PlaySfx(1, 0, 0x20), 2);
    EXPECT_EQ(sfxList[1].playCount, 4);

    // The rest fill up with a short effect at priority 5; a loading stream is never taken.
    channels[15].state   = CHANNEL_LOADING_STREAM;
    channels[15].soundID = -1;
    for (int32 c = 3; c < 15; ++c)
        EXPECT_EQ(PlaySfx(2, 0, 5), c);
    EXPECT_EQ(PlaySfx(2, 0, 5), -1) << "no free channel and none of lower priority";

    // A higher priority takes the shortest lower-priority channel, the lowest index among equals.
    channels[9].sampleLength = 3;
    channels[4].sampleLength = 3;
    EXPECT_EQ(PlaySfx(2, 0, 0x106), 4) << "priority compares its low 8 bits (6 > 5)";
    EXPECT_EQ(channels[4].priority, 6);
    EXPECT_EQ(PlaySfx(2, 0, 0x105), -1) << "5 is not above 5";

    // Out-of-range, free and stream slots are refused.
    EXPECT_EQ(PlaySfx(3, 0, 0xFF), -1);
    EXPECT_EQ(PlaySfx(SFX_STREAM_SLOT, 0, 0xFF), -1);
    EXPECT_EQ(PlaySfx(300, 0, 0xFF), -1);
    EXPECT_EQ(channels[15].state, CHANNEL_LOADING_STREAM);
}

TEST_F(SfxTest, PlaySetsUpTheChannelWithItsLoopMode)
{
    FakeSlot(7, 30, 8);
    struct Case {
        uint32 loop;
        int32 channelLoop;
    } cases[] = { { 0, -1 }, { 1, 0 }, { 2, 2 }, { 25, 25 } };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.loop);
        int32 ch = PlaySfx(7, c.loop, 0x1234);
        ASSERT_GE(ch, 0);
        ChannelInfo &info = channels[ch];
        EXPECT_EQ(info.loop, c.channelLoop);
        EXPECT_EQ(info.samplePtr, sfxList[7].buffer);
        EXPECT_EQ(info.sampleLength, 30u);
        EXPECT_EQ(info.soundID, 7);
        EXPECT_EQ(info.priority, 0x34);
        EXPECT_EQ(info.state, CHANNEL_SFX);
        EXPECT_EQ(info.speed, 0x10000);
        EXPECT_EQ(info.volume, 1.0f);
        EXPECT_EQ(info.pan, 0.0f);
    }
}

TEST_F(SfxTest, StoppedChannelKeepsItsEffectUntilANewSoundTakesIt)
{
    FakeSlot(0, 20, 2);
    EXPECT_EQ(PlaySfx(0, 0, 0), 0);
    EXPECT_EQ(PlaySfx(0, 0, 0), 1);
    StopChannel(0);
    EXPECT_EQ(channels[0].state, CHANNEL_IDLE);
    EXPECT_EQ(channels[0].soundID, 0);
    EXPECT_FALSE(ChannelActive(0));

    // Still counted: the limit is reached and the oldest instance (the stopped one) is taken.
    EXPECT_EQ(PlaySfx(0, 0, 0), 0);

    // Another effect does not see it as free.
    FakeSlot(1, 20, 4);
    StopChannel(0);
    EXPECT_EQ(PlaySfx(1, 0, 0), 2);
}

TEST_F(SfxTest, ChannelOperationsLeaveALoadingStreamAlone)
{
    FakeSlot(4, 20, 8);
    ASSERT_EQ(PlaySfx(4, 0, 0), 0);
    ASSERT_EQ(PlaySfx(4, 0, 0), 1);
    PauseChannel(1);
    ChannelInfo &loading = channels[2];
    loading.soundID      = SFX_STREAM_SLOT;
    loading.state        = CHANNEL_LOADING_STREAM;
    loading.volume       = 1.0f;
    ChannelInfo &music   = channels[3];
    music.soundID        = SFX_STREAM_SLOT;
    music.state          = CHANNEL_STREAM;

    EXPECT_TRUE(SfxPlaying(4));
    EXPECT_TRUE(ChannelActive(1)) << "paused counts as active";
    EXPECT_TRUE(ChannelActive(2)) << "loading counts as active";

    StopChannel(2);
    PauseChannel(2);
    ResumeChannel(2);
    SetChannelAttributes(2, 0.25f, 0.5f, 2.0f);
    EXPECT_EQ(loading.state, CHANNEL_LOADING_STREAM);
    EXPECT_EQ(loading.volume, 1.0f);

    // StopAllSfx takes playing effects only: the paused one and the music stay.
    StopAllSfx();
    EXPECT_EQ(channels[0].soundID, -1);
    EXPECT_EQ(channels[0].state, CHANNEL_IDLE);
    EXPECT_EQ(channels[1].state, CHANNEL_SFX | CHANNEL_PAUSED);
    EXPECT_FALSE(SfxPlaying(4)) << "a paused effect is not playing";
    EXPECT_EQ(music.state, CHANNEL_STREAM);

    // StopSfx of the stream slot ends the music but not the loading stream; 0xFFFF is not "free".
    channels[6].volume = 0.7f;
    StopSfx(0xFFFF);
    EXPECT_EQ(channels[6].volume, 0.7f);
    StopSfx(SFX_STREAM_SLOT);
    EXPECT_EQ(music.state, CHANNEL_IDLE);
    EXPECT_EQ(music.soundID, -1);
    EXPECT_EQ(loading.state, CHANNEL_LOADING_STREAM);
    StopSfx(4);
    EXPECT_EQ(channels[1].state, CHANNEL_IDLE);
    EXPECT_EQ(channels[1].soundID, -1);
    EXPECT_EQ(channels[1].samplePtr, nullptr) << "cleared completely";

    // Channels above 15 are ignored.
    StopChannel(16);
    PauseChannel(99);
    EXPECT_FALSE(ChannelActive(16));
    EXPECT_EQ(GetChannelPos(16), 0u);
}

TEST_F(SfxTest, AttributesAreClampedAndBadNumbersIgnored)
{
    FakeSlot(0, 20, 8);
    ASSERT_EQ(PlaySfx(0, 1, 0), 0);

    struct Case {
        float volume, pan, speed;
        float wantVolume, wantPan;
        int32 wantSpeed;
    } cases[] = {
        { 10.0f, -3.0f, 0.0f, 4.0f, -1.0f, 0x10000 },
        { -1.0f, 3.0f, 0.5f, 0.0f, 1.0f, 0x8000 },
        { 0.5f, 0.25f, -2.0f, 0.5f, 0.25f, 0x8000 },
        { 2.0f, -0.5f, 2.0f, 2.0f, -0.5f, 0x20000 },
        { NAN, NAN, NAN, 2.0f, -0.5f, 0x20000 },
        { INFINITY, -INFINITY, INFINITY, 4.0f, -1.0f, 0x7FFFFFFF },
        { 1.0f, 0.0f, 40000.0f, 1.0f, 0.0f, 0x7FFFFFFF },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wantSpeed);
        SetChannelAttributes(0, c.volume, c.pan, c.speed);
        EXPECT_EQ(channels[0].volume, c.wantVolume);
        EXPECT_EQ(channels[0].pan, c.wantPan);
        EXPECT_EQ(channels[0].speed, c.wantSpeed);
    }
}

TEST_F(SfxTest, ClearingFreesSlotsOfItsScopeAndStopsEveryEffect)
{
    FakeSlot(0, 20, 4, SFX_SCOPE_GLOBAL);
    FakeSlot(1, 20, 4, SFX_SCOPE_STAGE);
    FakeSlot(2, 20, 4, 3); // above the stage scope: treated as stage
    ASSERT_EQ(PlaySfx(0, 1, 0), 0);
    ASSERT_EQ(PlaySfx(1, 1, 0), 1);
    PauseChannel(1);
    channels[5].soundID = SFX_STREAM_SLOT;
    channels[5].state   = CHANNEL_STREAM;

    ClearStageSfx();
    EXPECT_EQ(sfxList[0].scope, SFX_SCOPE_GLOBAL);
    EXPECT_EQ(sfxList[1].scope, SFX_SCOPE_NONE);
    EXPECT_EQ(sfxList[1].buffer, nullptr);
    EXPECT_EQ(sfxList[2].scope, SFX_SCOPE_NONE);
    for (int32 c : { 0, 1 }) {
        EXPECT_EQ(channels[c].state, CHANNEL_IDLE) << c << ": also the paused one";
        EXPECT_EQ(channels[c].soundID, -1) << c;
    }
    EXPECT_EQ(channels[5].state, CHANNEL_STREAM);

    ClearGlobalSfx();
    EXPECT_EQ(sfxList[0].scope, SFX_SCOPE_NONE);
    EXPECT_EQ(sfxList[SFX_STREAM_SLOT].scope, SFX_SCOPE_GLOBAL);
    EXPECT_NE(sfxList[SFX_STREAM_SLOT].buffer, nullptr);

    // A freed slot loads again with its play counter restarted.
    std::vector<uint8_t> bytes = MakeWav16({ 1, 2 });
    EXPECT_EQ(Load("Again.wav", bytes), 0);
    EXPECT_EQ(sfxList[0].playCount, 0);
}

TEST_F(SfxTest, PlayingEffectsFollowTheirSamplesWhenThePoolCompacts)
{
    std::vector<int16_t> first(100, 1000), second(100, 2000), third(50, 3000);
    ASSERT_EQ(Load("First.wav", MakeWav16(first)), 0);
    ASSERT_EQ(Load("Second.wav", MakeWav16(second)), 1);
    int32 ch = PlaySfx(1, 1, 0);
    ASSERT_EQ(ch, 0);
    EXPECT_EQ(GetChannelPos(0), 0u);

    // The first effect's samples become garbage before the second's, and the pool is made too small
    // for the next load unless it compacts.
    memset(&sfxList[0], 0, sizeof(SfxInfo));
    float *before     = sfxList[1].buffer;
    DataStorage &pool = dataStorage[DATASET_SFX];
    uint32 limit      = pool.storageLimit;
    pool.storageLimit = pool.usedStorage * 4 + 100;
    WriteSfx("Third.wav", MakeWav16(third));
    LoadSfxToSlot("Third.wav", 2, 1, SFX_SCOPE_GLOBAL);
    pool.storageLimit = limit;

    ASSERT_NE(sfxList[2].buffer, nullptr);
    ASSERT_NE(sfxList[1].buffer, before) << "the pool compacted";
    EXPECT_EQ(channels[0].samplePtr, sfxList[1].buffer);

    std::vector<float> out(8);
    AudioDeviceBase::ProcessAudioMixing(out.data(), 8);
    EXPECT_FLOAT_EQ(out[0], Value16(2000));
    EXPECT_EQ(GetChannelPos(0), 4u);
}
