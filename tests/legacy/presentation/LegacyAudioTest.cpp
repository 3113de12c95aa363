/*
 * Checks the music and sound-effect functions through what they leave behind, without playing a
 * file. A recording function stands in for the stream player, so each music request ends up in a
 * shared list of calls, and the tests compare that list and the global mixer channels with
 * expected values. The music fixture clears this shared state before each test and puts the
 * channels back afterwards. The sound-effect slot test runs outside the fixture and restores its
 * slot itself.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "audio/Audio.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyAudio.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "support/SavedGlobals.hpp"

#include <string>
#include <vector>

using namespace Zelk;

namespace
{

// One recorded request. The name is held as a string of its own, so it stays readable whatever
// happens to the caller's pointer.
struct StreamCall {
    std::string name;
    uint32 channel, startPos, loopPoint;
    bool32 async;
};
// Shared by the recorder and the tests. Cases clear it before they act, so entry 0 is the call
// under test.
std::vector<StreamCall> streamCalls;

// Records the call and gives the stream channel 5, as the mixer would.
int32 RecordStream(const char *name, uint32 channel, uint32 startPos, uint32 loopPoint, bool32 async)
{
    streamCalls.push_back({ name, channel, startPos, loopPoint, async });
    return 5;
}

struct LegacyMusic : ::testing::Test {
    ZelkTest::SavedGlobals saved;

    void SetUp() override
    {
        // Must come before the memset: TearDown restores the channels from this copy.
        saved.Save(channels);
        memset(channels, 0, sizeof(channels));
        // The memset leaves soundID at 0, which is also a valid index into sfxList; -1 names no
        // sound effect.
        for (ChannelInfo &c : channels) c.soundID = -1;
        streamCalls.clear();
        Legacy::playMusicStream = RecordStream;
        Legacy::musicChannel    = LEGACY_NO_CHANNEL;
        Legacy::musicRatio  = 0;
        memset(Legacy::musicTracks, 0, sizeof(Legacy::musicTracks));
    }
    void TearDown() override
    {
        // The saved copy covers only the channels, so the real stream player is put back by hand.
        Legacy::playMusicStream = PlayStream;
        Legacy::musicChannel    = LEGACY_NO_CHANNEL;
        saved.Restore();
    }
};

} // namespace

TEST_F(LegacyMusic, TracksStreamWithTheirLoopPoints)
{
    struct Case {
        uint32 loop, loopPoint, expectedLoopPoint;
    };
    // A looping track with loop point 0 is sent as 1, because 0 is what a track without a loop
    // sends. A loop point of 44100 goes through unchanged whatever the loop flag says.
    const Case cases[] = { { 1, 0, 1 }, { 0, 0, 0 }, { 1, 44100, 44100 }, { 0, 44100, 44100 } };
    for (const Case &c : cases) {
        streamCalls.clear();
        Legacy::SetMusicTrack("Theme.ogg", 17, c.loop, c.loopPoint); // track 17 is track 1
        // Starts away from 100, so the check below shows that PlayMusic itself sets full volume.
        Legacy::musicVolume = 40;
        Legacy::PlayMusic(17);
        // ASSERT rather than EXPECT: the lines below index entry 0 and must not run on an empty
        // list.
        ASSERT_EQ(streamCalls.size(), 1u);
        EXPECT_EQ(streamCalls[0].name, "Theme.ogg");
        EXPECT_EQ(streamCalls[0].loopPoint, c.expectedLoopPoint) << c.loop << " " << c.loopPoint;
        EXPECT_EQ(streamCalls[0].startPos, 0u);
        EXPECT_TRUE(streamCalls[0].async);
        // The current track keeps the number as given, 17, although the name is stored in slot 1.
        EXPECT_EQ(Legacy::musicCurrentTrack, 17);
        EXPECT_EQ(Legacy::musicChannel, 5u);
        EXPECT_EQ(Legacy::musicVolume, 100);
    }
    EXPECT_STREQ(Legacy::musicTracks[1].fileName, "Theme.ogg");
    EXPECT_EQ(streamCalls[0].channel, 5u); // the channel of the music already playing

    // A name longer than a track holds is cut.
    Legacy::SetMusicTrack(std::string(100, 'm').c_str(), 2, 0, 0);
    EXPECT_EQ(strlen(Legacy::musicTracks[2].fileName), 63u);
}

TEST_F(LegacyMusic, SwappingResumesAtTheRatioOfThePosition)
{
    struct Case {
        uint8 state;
        uint32 ratio, expected;
    };
    // A sound-effect channel reports its buffer position; a stream without a decoder reports 0.
    const Case cases[] = { { CHANNEL_SFX, 10000, 8000 }, { CHANNEL_SFX, 5000, 4000 }, { CHANNEL_STREAM, 10000, 0 }, { CHANNEL_IDLE, 10000, 0 } };
    // The ratio counts in ten-thousandths: 8000 * 5000 / 10000 = 4000, and 10000 keeps the
    // position as it is.
    for (const Case &c : cases) {
        streamCalls.clear();
        Legacy::musicChannel        = 3;
        channels[3].state           = c.state;
        channels[3].bufferPos       = 8000;
        Legacy::v4::SwapMusicTrack("Fast.ogg", 4, 0, c.ratio);
        ASSERT_EQ(streamCalls.size(), 1u);
        EXPECT_EQ(streamCalls[0].startPos, c.expected) << (int)c.state << " " << c.ratio;
        EXPECT_EQ(streamCalls[0].loopPoint, 1u);
        // The ratio is used up by the swap, so it cannot shift the start of a later track.
        EXPECT_EQ(Legacy::musicRatio, 0.0f);
    }
    // The next track starts from the beginning again.
    streamCalls.clear();
    Legacy::musicChannel = 3;
    Legacy::PlayMusic(4);
    EXPECT_EQ(streamCalls[0].startPos, 0u);
}

TEST_F(LegacyMusic, AnEmptyTrackStopsTheMusicUnlessItIsStillLoading)
{
    // SetUp zeroed the track table, so track 9 has no file name.
    Legacy::musicChannel = 2;
    channels[2].state    = CHANNEL_STREAM;
    Legacy::PlayMusic(9);
    EXPECT_EQ(channels[2].state, CHANNEL_IDLE);
    EXPECT_TRUE(streamCalls.empty());

    channels[2].state = CHANNEL_LOADING_STREAM;
    Legacy::PlayMusic(9);
    Legacy::v4::SwapMusicTrack("", 9, 0, 0);
    EXPECT_EQ(channels[2].state, CHANNEL_LOADING_STREAM);

    Legacy::musicChannel = LEGACY_NO_CHANNEL; // no music at all: nothing to stop
    Legacy::PlayMusic(9);
    EXPECT_TRUE(streamCalls.empty());
}

TEST_F(LegacyMusic, VolumeIsClampedAndReachesTheMusicChannel)
{
    Legacy::musicChannel = 6;
    // Pan and speed get odd values to show that setting the volume also resets both.
    channels[6].pan      = 0.5f;
    channels[6].speed    = 3;
    Legacy::SetMusicVolume(150);
    EXPECT_EQ(Legacy::musicVolume, 100);
    EXPECT_FLOAT_EQ(channels[6].volume, 1.0f);
    EXPECT_EQ(channels[6].pan, 0.0f);
    EXPECT_EQ(channels[6].speed, 0x10000);
    Legacy::SetMusicVolume(-5);
    EXPECT_EQ(Legacy::musicVolume, 0);
    EXPECT_FLOAT_EQ(channels[6].volume, 0.0f);
    Legacy::SetMusicVolume(25);
    EXPECT_FLOAT_EQ(channels[6].volume, 0.25f);
}

TEST_F(LegacyMusic, SoundEffectAttributesTouchOnlyPlayingEffects)
{
    struct Case {
        int32 channel, loop;
        int8 pan;
        uint8 state;
        bool changed;
        float expectedPan;
        int32 expectedLoop;
    };
    // Pan is divided by 100 and held to -1 to 1, so -128 gives -1.0. Loop 1 is stored as 0 and
    // loop 0 as -1.
    const Case cases[] = {
        { 4, 1, 100, CHANNEL_SFX, true, 1.0f, 0 },
        { 4, 0, -128, CHANNEL_SFX, true, -1.0f, -1 },
        { 4, -1, 50, CHANNEL_SFX, true, 0.5f, 77 },        // loop -1 keeps the loop
        { 4, 1, 100, CHANNEL_STREAM, false, 0.0f, 77 },    // music is left alone
        { 4, 1, 100, CHANNEL_SFX | CHANNEL_PAUSED, false, 0.0f, 77 },
        { -1, 1, 100, CHANNEL_SFX, false, 0.0f, 77 },      // a failed PlaySfx
        { 16, 1, 100, CHANNEL_SFX, false, 0.0f, 77 },
    };
    for (const Case &c : cases) {
        memset(channels, 0, sizeof(channels));
        // Every channel gets the same state and the marker loop 77, so a write to the wrong
        // channel shows up below.
        for (ChannelInfo &ch : channels) {
            ch.state = c.state;
            ch.loop  = 77;
        }
        Legacy::v3::SetSfxAttributes(c.channel, c.loop, c.pan);
        for (int32 ch = 0; ch < CHANNEL_COUNT; ++ch) {
            bool target = ch == c.channel && c.changed;
            EXPECT_EQ(channels[ch].pan, target ? c.expectedPan : 0.0f) << "channel " << c.channel << " checking " << ch;
            EXPECT_EQ(channels[ch].loop, target ? c.expectedLoop : 77) << "channel " << c.channel << " checking " << ch;
            EXPECT_EQ(channels[ch].volume, target ? 1.0f : 0.0f);
        }
    }

    // v4 names the sound effect: every channel playing it changes.
    memset(channels, 0, sizeof(channels));
    channels[1] = { nullptr, 0, 0, 0, 0, 0, 0, 0, 12, 0, CHANNEL_SFX };
    channels[7] = { nullptr, 0, 0, 0, 0, 0, 0, 0, 12, 0, CHANNEL_SFX };
    channels[8] = { nullptr, 0, 0, 0, 0, 0, 0, 0, 13, 0, CHANNEL_SFX };
    // Carries the same number 12 as channels 1 and 7, but its state is not that of a playing
    // effect, so it must stay unchanged.
    channels[9] = { nullptr, 0, 0, 0, 0, 0, 0, 0, 12, 0, CHANNEL_LOADING_STREAM };
    Legacy::v4::SetSfxAttributes(12, 0, -50);
    EXPECT_FLOAT_EQ(channels[1].pan, -0.5f);
    EXPECT_FLOAT_EQ(channels[7].pan, -0.5f);
    EXPECT_EQ(channels[7].loop, -1);
    EXPECT_EQ(channels[8].pan, 0.0f);
    EXPECT_EQ(channels[9].pan, 0.0f);
}

TEST(LegacySfxSlots, AnOccupiedSlotKeepsItsSoundEffect)
{
    // A copy of the whole slot. The checks are EXPECTs, which do not end the test, so the restore
    // at the end runs even when one fails.
    SfxInfo saved = sfxList[40];
    sfxList[40].scope  = SFX_SCOPE_GLOBAL;
    sfxList[40].length = 1234;
    Legacy::LoadSfx("Other.wav", 40, SFX_SCOPE_STAGE);
    EXPECT_EQ(sfxList[40].scope, SFX_SCOPE_GLOBAL);
    EXPECT_EQ(sfxList[40].length, 1234u);
    sfxList[40] = saved;
}
