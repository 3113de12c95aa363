#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "User/UserCore.hpp"
#include "WavWriter.hpp"
#include "audio/Audio.hpp"
#include "audio/AudioLocal.hpp"
#include "core/EngineState.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"
#include "scene/Scene.hpp"
#include "support/SavedGlobals.hpp"
#include "support/TempFolder.hpp"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>
#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

using namespace Zelk;

namespace
{

bool OnPath(const char *program)
{
    const char *path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start     = 0;
    while (start <= dirs.size()) {
        size_t end      = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

// Two tones, a different one on each side, as 16-bit stereo.
std::vector<int16_t> StereoTone(int32 frames)
{
    std::vector<int16_t> samples(frames * 2);
    for (int32 f = 0; f < frames; ++f) {
        samples[2 * f]     = (int16_t)(12000.0 * std::sin(f * 2.0 * M_PI * 440.0 / 44100.0));
        samples[2 * f + 1] = (int16_t)(9000.0 * std::sin(f * 2.0 * M_PI * 660.0 / 44100.0));
    }
    return samples;
}

// The whole music as the decoder delivers it: interleaved stereo floats.
std::vector<float> DecodeAll(const std::string &path)
{
    std::vector<float> out;
    int error     = 0;
    stb_vorbis *v = stb_vorbis_open_filename(path.c_str(), &error, nullptr);
    if (!v)
        return out;
    float chunk[4096];
    int frames;
    while ((frames = stb_vorbis_get_samples_float_interleaved(v, 2, chunk, 4096)) > 0)
        out.insert(out.end(), chunk, chunk + frames * 2);
    stb_vorbis_close(v);
    return out;
}

// Each channel of the music as libvorbis decodes it, one vector per channel.
std::vector<std::vector<float>> DecodeChannelsWithLibvorbis(const std::string &path)
{
    std::vector<std::vector<float>> channelSamples;
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0)
        return channelSamples;
    channelSamples.resize((size_t)ov_info(&file, -1)->channels);
    int section = 0;
    float **pcm = nullptr;
    long frames;
    while ((frames = ov_read_float(&file, &pcm, 4096, &section)) > 0) {
        for (size_t c = 0; c < channelSamples.size(); ++c) channelSamples[c].insert(channelSamples[c].end(), pcm[c], pcm[c] + frames);
    }
    ov_clear(&file);
    return channelSamples;
}

// Music files made once for the suite by the real encoder from WAVs the writer makes.
std::unique_ptr<ZelkTest::TempFolder> suiteFolder;
std::string suiteDir;
bool haveEncoder = false;
std::vector<float> toneDecoded;  // "Tone.ogg", 20000 frames
std::vector<float> shortDecoded; // "Short.ogg", 3000 frames
std::vector<float> tinyDecoded;  // "Tiny.ogg", 500 frames: less than one stream block

bool Encode(const std::string &name, int32 frames)
{
    std::string wav = suiteDir + name + ".wav";
    std::string ogg = suiteDir + "Data/Music/" + name + ".ogg";
    WavFormat format;
    format.channelCount = 2;
    if (!WriteBytesToFile(wav, MakeWav16(StereoTone(frames), format)))
        return false;
    std::filesystem::create_directories(suiteDir + "Data/Music");
    std::string command = "oggenc -Q -o '" + ogg + "' '" + wav + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 && std::filesystem::exists(ogg);
}

struct MusicTest : ::testing::Test {
    ZelkTest::SavedGlobals saved{ engine, sceneInfo, AudioDeviceBase::initializedAudioChannels };

    static void SetUpTestSuite()
    {
        InitStorage();
        suiteFolder    = std::make_unique<ZelkTest::TempFolder>("music");
        suiteDir       = suiteFolder->path;
        haveEncoder    = OnPath("oggenc") && Encode("Tone", 20000) && Encode("Short", 3000) && Encode("Tiny", 500);
        if (haveEncoder) {
            toneDecoded  = DecodeAll(suiteDir + "Data/Music/Tone.ogg");
            shortDecoded = DecodeAll(suiteDir + "Data/Music/Short.ogg");
            tinyDecoded  = DecodeAll(suiteDir + "Data/Music/Tiny.ogg");
        }
    }
    static void TearDownTestSuite()
    {
        ReleaseStorage();
        suiteFolder.reset();
    }

    void SetUp() override
    {
        if (!haveEncoder)
            GTEST_SKIP() << "oggenc (vorbis-tools) is not installed";
        ASSERT_EQ(toneDecoded.size(), 20000u * 2);
        ASSERT_EQ(shortDecoded.size(), 3000u * 2);
        ASSERT_EQ(tinyDecoded.size(), 500u * 2);

        saved.Save(SKU::userFileDir);
        snprintf(SKU::userFileDir, sizeof(SKU::userFileDir), "%s", suiteDir.c_str());
        for (int32 s = 0; s < DATASET_MAX; ++s)
            ClearStorage((StorageDataSets)s);
        memset(sfxList, 0, sizeof(sfxList));
        AudioDeviceBase::InitAudioChannels();
        engine.sfxVolume      = 1.0f;
        engine.streamVolume   = 1.0f;
        engine.streamsEnabled = true;
        memset(engine.focusPausedChannels, 0, sizeof(engine.focusPausedChannels));
        sceneInfo.state = 0;
    }

    void TearDown() override
    {
        if (!haveEncoder)
            return;
        WaitForStreamLoaders();
        AudioDeviceBase::Release();
        for (ChannelInfo &channel : channels) {
            memset(&channel, 0, sizeof(channel));
            channel.soundID = -1;
        }
        memset(sfxList, 0, sizeof(sfxList));
        saved.Restore();
    }

    static std::vector<float> Mix(int32 frames)
    {
        std::vector<float> out(frames * 2, 12345.0f);
        AudioDeviceBase::ProcessAudioMixing(out.data(), frames * 2);
        return out;
    }

    static std::string ReadLog()
    {
        std::string log;
        FILE *file = fopen((suiteDir + "log.txt").c_str(), "rb");
        if (!file)
            return log;
        char bytes[4096];
        size_t got;
        while ((got = fread(bytes, 1, sizeof(bytes), file)) > 0) log.append(bytes, got);
        fclose(file);
        return log;
    }

    // The block holds half of the decoded floats starting at `from`.
    static void ExpectBlockFrom(const std::vector<float> &decoded, size_t from)
    {
        const float *block = sfxList[SFX_STREAM_SLOT].buffer;
        ASSERT_NE(block, nullptr);
        ASSERT_LE(from + STREAM_BUFFER_SIZE, decoded.size());
        for (int32 i = 0; i < STREAM_BUFFER_SIZE; ++i)
            ASSERT_FLOAT_EQ(block[i], decoded[from + i] * 0.5f) << "float " << i;
    }
};

// The decoder's position, read the way the mixer's thread would see it.
int32 DecoderPosition()
{
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    return vorbisInfo ? stb_vorbis_get_sample_offset(vorbisInfo) : -1;
}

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

TEST_F(MusicTest, LoadingAtOnceFillsTheBlockWithHalfTheMusic)
{
    int32 ch = PlayStream("Tone.ogg", 16, 0, 0, false);
    ASSERT_EQ(ch, 0) << "the lowest free channel";
    ChannelInfo &music = channels[ch];
    EXPECT_EQ(music.state, CHANNEL_STREAM);
    EXPECT_EQ(music.soundID, SFX_STREAM_SLOT);
    EXPECT_EQ(music.priority, 0xFF);
    EXPECT_EQ(music.loop, 0);
    EXPECT_EQ(music.sampleLength, (uint64)STREAM_BUFFER_SIZE);
    EXPECT_STREQ(streamFilePath, "Data/Music/Tone.ogg");
    ExpectBlockFrom(toneDecoded, 0);
    EXPECT_GT(GetChannelPos((uint32)ch), 0u) << "the decoder's position";
    EXPECT_EQ(GetVideoStreamPos(), -1.0) << "no audio clock is ever set";

    // The start position is an exact sample.
    ch = PlayStream("Tone.ogg", 3, 5000, 0, false);
    EXPECT_EQ(ch, 3);
    ExpectBlockFrom(toneDecoded, 5000 * 2);
}

TEST_F(MusicTest, MixingRefillsTheBlockInsideTheCallback)
{
    int32 ch = PlayStream("Tone.ogg", 4, 0, 0, false);
    ASSERT_EQ(ch, 4);
    SetChannelAttributes(4, 1.0f, 0.5f, 1.0f);
    engine.streamVolume = 0.5f;

    // Two periods of 3000 frames cross several 1024-frame blocks, one of them mid-period.
    size_t frame = 0;
    for (int32 period = 0; period < 2; ++period) {
        std::vector<float> out = Mix(3000);
        for (int32 f = 0; f < 3000; ++f, ++frame) {
            ASSERT_FLOAT_EQ(out[2 * f], toneDecoded[2 * frame] * 0.5f * (1.0f * 0.5f * 0.5f)) << frame;
            ASSERT_FLOAT_EQ(out[2 * f + 1], toneDecoded[2 * frame + 1] * 0.5f * (1.0f * 0.5f)) << frame;
        }
    }
    EXPECT_EQ(channels[ch].state, CHANNEL_STREAM);
}

TEST_F(MusicTest, EndOrLoopWhenTheMusicRunsOut)
{
    const size_t frames = shortDecoded.size() / 2;

    // Loop point 0: the music plays to its end within this period, then silence and an idle channel.
    int32 ch               = PlayStream("Short.ogg", 0, 0, 0, false);
    std::vector<float> out = Mix((int32)frames + 3000);
    for (size_t f = 0; f < frames + 3000; ++f) {
        float expected = f < frames ? shortDecoded[2 * f] * 0.5f : 0.0f;
        ASSERT_FLOAT_EQ(out[2 * f], expected) << f;
    }
    EXPECT_EQ(channels[ch].state, CHANNEL_IDLE);
    EXPECT_EQ(channels[ch].soundID, -1);

    // Loop point 1: the music goes on from its start.
    ch  = PlayStream("Short.ogg", 0, 0, 1, false);
    EXPECT_EQ(channels[ch].loop, 1);
    out = Mix((int32)frames * 2 + 500);
    for (size_t f = 0; f < frames * 2 + 500; ++f)
        ASSERT_FLOAT_EQ(out[2 * f], shortDecoded[2 * (f % frames)] * 0.5f) << f;
    EXPECT_EQ(channels[ch].state, CHANNEL_STREAM);

    // A loop point past the end cannot be reached: the music ends instead of spinning.
    ch = PlayStream("Short.ogg", 0, 0, 1000000000, false);
    Mix((int32)frames + 3000);
    EXPECT_EQ(channels[ch].state, CHANNEL_IDLE);
}

// Every sample of the music is heard, however the device's periods fall on the stream blocks: music
// shorter than one block, and the last part of longer music whose block is refilled at the very end of
// a period. Played once it is followed by silence and an idle channel; looped from its start it repeats.
TEST_F(MusicTest, EveryFrameOfTheMusicIsHeardOnceOrLooped)
{
    struct Case {
        const char *name;
        const std::vector<float> *decoded;
        int32 period; // frames the device asks for in each callback
        uint32 loopPoint;
    };
    const Case cases[] = {
        { "Tiny.ogg", &tinyDecoded, AUDIO_SAMPLES, 0 },  { "Tiny.ogg", &tinyDecoded, 300, 0 },
        { "Tiny.ogg", &tinyDecoded, AUDIO_SAMPLES, 1 },  { "Tiny.ogg", &tinyDecoded, 700, 1 },
        { "Short.ogg", &shortDecoded, AUDIO_SAMPLES, 0 }, { "Short.ogg", &shortDecoded, AUDIO_SAMPLES, 1 },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(std::string(test.name) + " in periods of " + std::to_string(test.period)
                     + (test.loopPoint ? " looped" : " once"));
        const std::vector<float> &decoded = *test.decoded;
        const size_t frames               = decoded.size() / 2;

        int32 ch = PlayStream(test.name, 2, 0, test.loopPoint, false);
        ASSERT_EQ(ch, 2);
        EXPECT_EQ(channels[ch].state, CHANNEL_STREAM) << "playing once loaded";
        EXPECT_EQ(channels[ch].soundID, SFX_STREAM_SLOT);

        // Three plays' worth of frames and a little more, period by period; the first frame that
        // differs is reported.
        const size_t total = frames * 3 + 2 * STREAM_BUFFER_SIZE;
        size_t frame = 0, wrong = total;
        while (frame < total) {
            std::vector<float> out = Mix(test.period);
            for (int32 f = 0; f < test.period; ++f, ++frame) {
                size_t source = test.loopPoint ? frame % frames : frame;
                float left    = source < frames ? decoded[2 * source] * 0.5f : 0.0f;
                float right   = source < frames ? decoded[2 * source + 1] * 0.5f : 0.0f;
                if (wrong == total && (out[2 * f] != left || out[2 * f + 1] != right))
                    wrong = frame;
            }
        }
        EXPECT_EQ(wrong, total) << "the first frame that is not the music's";
        EXPECT_EQ(channels[ch].state, test.loopPoint ? CHANNEL_STREAM : CHANNEL_IDLE);
        EXPECT_EQ(channels[ch].soundID, test.loopPoint ? SFX_STREAM_SLOT : -1);
        StopChannel((uint32)ch);
    }
}

// Music of many channels made by sox and the encoder, a tone of its own on each channel, 3,000
// frames long; its name in Data/Music, or "" when it could not be made.
std::string WideMusic(int32 channelCount, int32 rate)
{
    const std::string name = "Wide" + std::to_string(channelCount) + "x" + std::to_string(rate) + ".ogg";
    std::string wav        = suiteDir + name + ".wav";
    std::string ogg        = suiteDir + "Data/Music/" + name;
    std::string command    = "sox -r " + std::to_string(rate) + " -c " + std::to_string(channelCount) + " -n -b 16 '" + wav + "' synth 3000s";
    for (int32 c = 0; c < channelCount; ++c) command += " sine " + std::to_string(220 + 130 * c);
    command += " vol 0.5 && oggenc -Q -o '" + ogg + "' '" + wav + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? name : std::string();
}

// The identification and setup packets of a music file, as libogg splits its pages.
bool HeaderPackets(const std::string &path, std::vector<uint8_t> *identification, std::vector<uint8_t> *setup)
{
    FILE *file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    ogg_sync_state sync;
    ogg_stream_state stream;
    ogg_sync_init(&sync);
    bool streamOpen = false;
    int32 packets   = 0;
    while (packets < 3) {
        ogg_page page;
        if (ogg_sync_pageout(&sync, &page) != 1) {
            char *buffer = ogg_sync_buffer(&sync, 4096);
            size_t got   = fread(buffer, 1, 4096, file);
            if (!got)
                break;
            ogg_sync_wrote(&sync, (long)got);
            continue;
        }
        if (!streamOpen) {
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            streamOpen = true;
        }
        ogg_stream_pagein(&stream, &page);
        ogg_packet packet;
        while (packets < 3 && ogg_stream_packetout(&stream, &packet) == 1) {
            if (packets == 0)
                identification->assign(packet.packet, packet.packet + packet.bytes);
            if (packets == 2)
                setup->assign(packet.packet, packet.packet + packet.bytes);
            ++packets;
        }
    }
    if (streamOpen)
        ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    fclose(file);
    return packets == 3 && identification->size() == 30;
}

// Music of more than two channels: the first two play on the left and the right, as the decoder has
// always delivered them, except where the decoder would decode it into noise (the 5.1 layout the
// encoder uses at 44.1 and 48 kHz, five channels in one residue), which is refused with a log line and
// leaves the channel idle and silent. Checked against libvorbis' own decoding of each channel.
TEST_F(MusicTest, MusicOfManyChannelsPlaysItsFirstTwoOrIsRefused)
{
    if (!OnPath("sox"))
        GTEST_SKIP() << "sox is not installed";

    struct Case {
        int32 channelCount;
        int32 rate;
        int32 refusedChannels; // 0: plays
    };
    const Case cases[] = {
        { 3, 44100, 0 }, { 4, 44100, 0 }, { 5, 44100, 0 }, { 6, 22050, 0 }, { 6, 32000, 0 },
        { 6, 44100, 5 }, { 6, 48000, 5 }, { 7, 44100, 0 }, { 8, 44100, 0 },
    };
    for (const Case &test : cases) {
        const std::string name = WideMusic(test.channelCount, test.rate);
        SCOPED_TRACE(name);
        ASSERT_FALSE(name.empty());
        const std::string ogg = suiteDir + "Data/Music/" + name;

        std::vector<std::vector<float>> reference = DecodeChannelsWithLibvorbis(ogg);
        ASSERT_EQ(reference.size(), (size_t)test.channelCount);
        const size_t frames = reference[0].size();
        ASSERT_EQ(frames, 3000u);

        int32 ch = PlayStream(name.c_str(), 4, 0, 0, false);
        ASSERT_EQ(ch, 4);
        const size_t total = frames + 2 * STREAM_BUFFER_SIZE;
        std::vector<float> out = Mix((int32)total);

        if (test.refusedChannels) {
            EXPECT_EQ(channels[ch].state, CHANNEL_IDLE);
            EXPECT_EQ(channels[ch].soundID, -1);
            size_t loud = 0;
            for (float v : out) loud += v != 0.0f;
            EXPECT_EQ(loud, 0u) << "nothing reaches the speakers";
            EXPECT_NE(ReadLog().find("Refused Data/Music/" + name + ": " + std::to_string(test.refusedChannels)
                                     + " channels share a residue the Vorbis decoder turns to noise\n"),
                      std::string::npos);
            continue;
        }

        // The first two channels, halved, as the decoder delivered them before and as libvorbis
        // decodes them; then silence.
        std::vector<float> delivered = DecodeAll(ogg);
        ASSERT_EQ(delivered.size(), frames * 2);
        size_t wrong = total, noisy = total;
        for (size_t f = 0; f < total; ++f) {
            float left  = f < frames ? delivered[2 * f] * 0.5f : 0.0f;
            float right = f < frames ? delivered[2 * f + 1] * 0.5f : 0.0f;
            if (wrong == total && (out[2 * f] != left || out[2 * f + 1] != right))
                wrong = f;
            float expectLeft  = f < frames ? reference[0][f] * 0.5f : 0.0f;
            float expectRight = f < frames ? reference[1][f] * 0.5f : 0.0f;
            if (noisy == total && (std::fabs(out[2 * f] - expectLeft) > 1e-6f || std::fabs(out[2 * f + 1] - expectRight) > 1e-6f))
                noisy = f;
        }
        EXPECT_EQ(wrong, total) << "the first frame that differs from the two channels the decoder delivers";
        EXPECT_EQ(noisy, total) << "the first frame that differs from libvorbis' first two channels";
        EXPECT_EQ(channels[ch].state, CHANNEL_IDLE) << "played once";
    }
}

// The walk over a setup header is outside input: cut anywhere or with bits flipped it reads nothing
// outside the header (each copy is exactly its own size), ends, and names at most the stream's channels.
TEST_F(MusicTest, SetupHeaderWalkStaysInsideTheHeader)
{
    if (!OnPath("sox"))
        GTEST_SKIP() << "sox is not installed";
    const std::string name = WideMusic(6, 44100);
    ASSERT_FALSE(name.empty());
    std::vector<uint8_t> identification, setup, stereoIdentification, stereoSetup;
    ASSERT_TRUE(HeaderPackets(suiteDir + "Data/Music/" + name, &identification, &setup));
    ASSERT_TRUE(HeaderPackets(suiteDir + "Data/Music/Tone.ogg", &stereoIdentification, &stereoSetup));
    const int32 blockSizes[2] = { 1 << (identification[28] & 0x0F), 1 << (identification[28] >> 4) };
    const int32 stereoBlockSizes[2] = { 1 << (stereoIdentification[28] & 0x0F), 1 << (stereoIdentification[28] >> 4) };

    EXPECT_EQ(MisreadResidueChannels(setup.data(), setup.size(), 6, blockSizes), 5);
    EXPECT_EQ(MisreadResidueChannels(stereoSetup.data(), stereoSetup.size(), 2, stereoBlockSizes), 0);
    EXPECT_EQ(MisreadResidueChannels(nullptr, 0, 6, blockSizes), 0);

    for (size_t cut = 0; cut < setup.size(); ++cut) {
        std::unique_ptr<uint8_t[]> copy(new uint8_t[cut ? cut : 1]);
        memcpy(copy.get(), setup.data(), cut);
        int32 found = MisreadResidueChannels(copy.get(), cut, 6, blockSizes);
        ASSERT_TRUE(found == 0 || found == 5) << "cut at " << cut;
    }
    const size_t bitCount = setup.size() * 8;
    for (size_t bit = 7 * 8; bit < bitCount; bit += 1 + bitCount / 3000) {
        std::unique_ptr<uint8_t[]> copy(new uint8_t[setup.size()]);
        memcpy(copy.get(), setup.data(), setup.size());
        copy[bit >> 3] ^= (uint8_t)(1 << (bit & 7));
        int32 found = MisreadResidueChannels(copy.get(), setup.size(), 6, blockSizes);
        ASSERT_TRUE(found >= 0 && found <= 6) << "bit " << bit;
    }
}

TEST_F(MusicTest, UnusableFilesLeaveTheChannelIdleAndFree)
{
    ASSERT_TRUE(WriteBytesToFile(suiteDir + "Data/Music/Empty.ogg", {}));
    std::vector<uint8_t> junk(5000);
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = (uint8_t)(i * 37 + 11);
    ASSERT_TRUE(WriteBytesToFile(suiteDir + "Data/Music/Junk.ogg", junk));

    for (const char *name : { "Missing.ogg", "Empty.ogg", "Junk.ogg" }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(PlayStream(name, 6, 0, 1, false), 6) << "the channel number is returned all the same";
        EXPECT_EQ(channels[6].state, CHANNEL_IDLE);
        EXPECT_EQ(channels[6].soundID, -1);
        EXPECT_EQ(vorbisInfo, nullptr);
    }
    EXPECT_EQ(PlayStream(nullptr, 6, 0, 0, false), -1);

    // Switched off: nothing is touched.
    engine.streamsEnabled = false;
    EXPECT_EQ(PlayStream("Tone.ogg", 6, 0, 0, false), -1);
    EXPECT_EQ(channels[6].soundID, -1);
    EXPECT_EQ(channels[6].volume, 1.0f) << "still as the last set-up left it";
}

TEST_F(MusicTest, ChannelChoiceAboveFifteen)
{
    for (int32 c = 0; c < CHANNEL_COUNT; ++c) {
        channels[c].soundID      = 1;
        channels[c].state        = CHANNEL_SFX;
        channels[c].sampleLength = 100 + c;
    }
    channels[2].state         = CHANNEL_LOADING_STREAM;
    channels[2].sampleLength  = 1;
    channels[9].sampleLength  = 50;
    channels[12].sampleLength = 50;
    channels[12].soundID      = -1;
    channels[12].state        = CHANNEL_LOADING_STREAM;

    // No free channel: the shortest that is not loading, a playing effect included.
    EXPECT_EQ(PlayStream("Missing.ogg", 16, 0, 0, false), 9);

    // Free channels are preferred, the lowest first: the failed load freed channel 9.
    channels[13].soundID = -1;
    channels[13].state   = CHANNEL_IDLE;
    EXPECT_EQ(PlayStream("Missing.ogg", 200, 0, 0, false), 9);
    channels[9].soundID = 1;
    EXPECT_EQ(PlayStream("Missing.ogg", 200, 0, 0, false), 13);

    // Everything loading: no channel.
    for (ChannelInfo &channel : channels)
        channel.state = CHANNEL_LOADING_STREAM;
    EXPECT_EQ(PlayStream("Tone.ogg", 16, 0, 0, false), -1);
}

TEST_F(MusicTest, AsyncLoadRunsUnderTheLockAndHandsTheChannelOver)
{
    LockAudioDevice();
    int32 ch = PlayStream("Tone.ogg", 7, 5000, 0, true);
    ASSERT_EQ(ch, 7);
    EXPECT_EQ(channels[ch].state, CHANNEL_LOADING_STREAM) << "returned before the file was read";
    EXPECT_TRUE(ChannelActive(7));

    // While it loads the mixer and the channel operations leave it alone.
    std::vector<float> out = Mix(256);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
    StopChannel(7);
    PauseChannel(7);
    StopSfx(SFX_STREAM_SLOT);
    EXPECT_EQ(channels[ch].state, CHANNEL_LOADING_STREAM);

    // The loader waits for the lock; the newest request on the channel is what it loads.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(channels[ch].state, CHANNEL_LOADING_STREAM);
    EXPECT_EQ(vorbisInfo, nullptr);
    EXPECT_EQ(PlayStream("Tone.ogg", 7, 8000, 1, true), 7);
    UnlockAudioDevice();

    WaitForStreamLoaders();
    EXPECT_EQ(channels[ch].state, CHANNEL_STREAM);
    EXPECT_EQ(channels[ch].loop, 1);
    ExpectBlockFrom(toneDecoded, 8000 * 2);
}

// The threads of this process, as the kernel lists them.
int32 ThreadCount()
{
    int32 count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// A script that asks for music many times in one frame: the requests made before the loader runs
// share one thread, each replacing the one before it, and only the newest is loaded.
TEST_F(MusicTest, RequestsMadeBeforeTheLoaderRunsShareOneThread)
{
    LockAudioDevice();
    const int32 before = ThreadCount();
    for (int32 r = 0; r < 90; ++r)
        ASSERT_EQ(PlayStream("Tone.ogg", 5, (uint32)r * 50, 0, true), 5);
    // The newest request is on another channel: the replaced one's channel is given back.
    ASSERT_EQ(PlayStream("Tone.ogg", 6, 8000, 1, true), 6);
    const int32 started = ThreadCount() - before;
    EXPECT_EQ(channels[5].state, CHANNEL_IDLE);
    EXPECT_EQ(channels[5].soundID, -1);
    EXPECT_EQ(channels[6].state, CHANNEL_LOADING_STREAM);
    UnlockAudioDevice();
    EXPECT_LE(started, 1) << "a loader thread per request";

    WaitForStreamLoaders();
    EXPECT_EQ(channels[6].state, CHANNEL_STREAM);
    EXPECT_EQ(channels[6].loop, 1);
    ExpectBlockFrom(toneDecoded, 8000 * 2);

    // A request loaded at once replaces a queued one too: the loader then finds nothing to load.
    LockAudioDevice();
    ASSERT_EQ(PlayStream("Tone.ogg", 5, 0, 0, true), 5);
    ASSERT_EQ(PlayStream("Tone.ogg", 6, 2000, 1, false), 6);
    EXPECT_EQ(channels[5].state, CHANNEL_IDLE);
    UnlockAudioDevice();
    WaitForStreamLoaders();
    EXPECT_EQ(channels[5].state, CHANNEL_IDLE);
    EXPECT_EQ(channels[6].state, CHANNEL_STREAM);
    ExpectBlockFrom(toneDecoded, 2000 * 2);
}

TEST_F(MusicTest, OneStreamAtATime)
{
    ASSERT_EQ(PlayStream("Tone.ogg", 1, 0, 1, false), 1);
    ASSERT_EQ(PlayStream("Tone.ogg", 2, 0, 1, false), 2);
    EXPECT_EQ(channels[1].state, CHANNEL_IDLE) << "the new music replaced the decoder of the old";
    EXPECT_EQ(channels[1].soundID, -1);
    EXPECT_EQ(channels[2].state, CHANNEL_STREAM);
}

TEST_F(MusicTest, AFileThatIsMissingOrNotVorbisFailsWhileTheMusicPlaysOn)
{
    std::vector<uint8_t> tone;
    {
        FILE *file = fopen((suiteDir + "Data/Music/Tone.ogg").c_str(), "rb");
        ASSERT_NE(file, nullptr);
        uint8_t bytes[4096];
        size_t got;
        while ((got = fread(bytes, 1, sizeof(bytes), file)) > 0)
            tone.insert(tone.end(), bytes, bytes + got);
        fclose(file);
    }
    ASSERT_GT(tone.size(), 200u);

    WavFormat stereo;
    stereo.channelCount = 2;
    ASSERT_TRUE(WriteBytesToFile(suiteDir + "Data/Music/Wave.ogg", MakeWav16(StereoTone(4000), stereo)));
    ASSERT_TRUE(WriteBytesToFile(suiteDir + "Data/Music/Empty.ogg", {}));
    std::vector<uint8_t> junk(5000);
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = (uint8_t)(i * 37 + 11);
    ASSERT_TRUE(WriteBytesToFile(suiteDir + "Data/Music/Junk.ogg", junk));
    // An Ogg stream of another codec: the first page is sound, its packet is not Vorbis.
    std::vector<uint8_t> otherCodec = tone;
    memcpy(&otherCodec[29], "vorbiz", 6);
    ASSERT_TRUE(WriteBytesToFile(suiteDir + "Data/Music/Other.ogg", otherCodec));
    // A Vorbis file cut after its first page: it looks right until the decoder reads on.
    ASSERT_TRUE(WriteBytesToFile(suiteDir + "Data/Music/Cut.ogg", std::vector<uint8_t>(tone.begin(), tone.begin() + 80)));

    ASSERT_EQ(PlayStream("Tone.ogg", 1, 0, 1, false), 1);
    const stb_vorbis *decoder = vorbisInfo;
    ASSERT_NE(decoder, nullptr);

    struct Case {
        const char *name;
        uint32 channel;
        bool32 async;
        int32 used;
    };
    const Case cases[] = {
        { "Missing.ogg", 16, false, 0 }, // the lowest free channel
        { "Wave.ogg", 5, false, 5 },
        { "Wave.ogg", 16, true, 0 },
        { "Empty.ogg", 3, true, 3 },
        { "Junk.ogg", 16, false, 0 },
        { "Other.ogg", 7, false, 7 },
    };
    size_t frame = 0;
    for (const Case &test : cases) {
        SCOPED_TRACE(std::string(test.name) + (test.async ? " loaded apart" : " loaded at once"));
        EXPECT_EQ(PlayStream(test.name, test.channel, 0, 1, test.async), test.used);
        WaitForStreamLoaders();
        EXPECT_EQ(channels[test.used].state, CHANNEL_IDLE);
        EXPECT_EQ(channels[test.used].soundID, -1);

        // The music goes on from where it was, with its own decoder.
        EXPECT_EQ(channels[1].state, CHANNEL_STREAM);
        EXPECT_EQ(vorbisInfo, decoder);
        std::vector<float> out = Mix(1500);
        for (int32 f = 0; f < 1500; ++f, ++frame) {
            ASSERT_FLOAT_EQ(out[2 * f], toneDecoded[2 * frame] * 0.5f) << frame;
            ASSERT_FLOAT_EQ(out[2 * f + 1], toneDecoded[2 * frame + 1] * 0.5f) << frame;
        }
    }

    // Asked for on the music's own channel, the new request has replaced the music there.
    EXPECT_EQ(PlayStream("Missing.ogg", 1, 0, 1, false), 1);
    EXPECT_EQ(channels[1].state, CHANNEL_IDLE);
    ASSERT_EQ(PlayStream("Tone.ogg", 1, 0, 1, false), 1);

    // A file that passes for Vorbis until the decoder opens it has already taken the one decoder: the
    // old music ends with it, and nothing refills from a closed decoder.
    EXPECT_EQ(PlayStream("Cut.ogg", 16, 0, 0, false), 0);
    EXPECT_EQ(channels[0].state, CHANNEL_IDLE);
    EXPECT_EQ(channels[1].state, CHANNEL_IDLE);
    EXPECT_EQ(vorbisInfo, nullptr);
    ResumeChannel(1);
    std::vector<float> out = Mix(AUDIO_SAMPLES);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
}

TEST_F(MusicTest, DecoderWhoseMemoryMovedIsDroppedNotUsed)
{
    // A live block ahead of the music's, then dropped: compacting slides the music's blocks down.
    void *ahead = nullptr;
    AllocateStorage(&ahead, 0x1000, DATASET_MUS, false);
    ASSERT_NE(ahead, nullptr);
    int32 ch = PlayStream("Tone.ogg", 0, 0, 1, false);
    ASSERT_EQ(channels[ch].state, CHANNEL_STREAM);
    uint8 *before = streamBuffer;
    ahead         = nullptr;
    LockAudioDevice();
    DefragmentAndGarbageCollectStorage(DATASET_MUS);
    UnlockAudioDevice();
    ASSERT_NE(streamBuffer, before);

    // The block itself still plays; the next refill finds the decoder unusable and ends the music.
    std::vector<float> out = Mix(AUDIO_SAMPLES);
    EXPECT_FLOAT_EQ(out[2], toneDecoded[2] * 0.5f);
    EXPECT_EQ(channels[ch].state, CHANNEL_IDLE);
    EXPECT_EQ(vorbisInfo, nullptr);
    EXPECT_EQ(GetChannelPos((uint32)ch), 0u);
}

TEST_F(MusicTest, MusicLoadedDuringAFocusPauseStartsPaused)
{
    engine.focusPausedChannels[5] = 1;
    EXPECT_EQ(PlayStream("Tone.ogg", 5, 0, 1, true), 5);
    WaitForStreamLoaders();
    EXPECT_EQ(channels[5].state, CHANNEL_STREAM | CHANNEL_PAUSED);
    EXPECT_TRUE(ChannelActive(5));
}

TEST_F(MusicTest, ShutDownWaitsForARunningLoader)
{
    std::atomic<bool> released{ false };
    LockAudioDevice();
    int32 ch = PlayStream("Tone.ogg", 0, 0, 1, true);
    std::thread shutDown([&] {
        AudioDevice::Release();
        released = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(released) << "the release waits while the loader cannot run";
    UnlockAudioDevice();
    shutDown.join();

    EXPECT_TRUE(released);
    EXPECT_EQ(channels[ch].state, CHANNEL_STREAM) << "the loader finished first";
    EXPECT_EQ(vorbisInfo, nullptr) << "and the release closed its decoder afterwards";
}

TEST_F(MusicTest, DeviceThreadRefillsWhileTheGameAndTheLoaderChangeChannels)
{
    struct DummyDriver {
        bool had;
        std::string old;
        DummyDriver()
        {
            const char *current = getenv("SDL_AUDIODRIVER");
            had                 = current != nullptr;
            old                 = had ? current : "";
            setenv("SDL_AUDIODRIVER", "dummy", 1);
        }
        ~DummyDriver()
        {
            AudioDevice::Release();
            if (had)
                setenv("SDL_AUDIODRIVER", old.c_str(), 1);
            else
                unsetenv("SDL_AUDIODRIVER");
        }
    } driver;
    ASSERT_TRUE(AudioDevice::Init());

    // Loaded apart while the device mixes: the device's refills move the decoder on.
    EXPECT_EQ(PlayStream("Tone.ogg", 0, 0, 1, true), 0);
    EXPECT_TRUE(WaitFor([] { return DecoderPosition() >= 3 * 1024; })) << "the device refilled the block";

    // A failing load on another channel, attribute changes and a pause, all while the device runs.
    EXPECT_EQ(PlayStream("Missing.ogg", 16, 0, 1, true), 1);
    SetChannelAttributes(0, 0.5f, 0.25f, 1.0f);
    PauseChannel(0);
    WaitForStreamLoaders();
    EXPECT_EQ(channels[1].state, CHANNEL_IDLE);
    int32 pausedAt = DecoderPosition();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(DecoderPosition(), pausedAt) << "a paused stream is not refilled";
    ResumeChannel(0);
    EXPECT_TRUE(WaitFor([&] { return DecoderPosition() != pausedAt; })) << "and goes on once resumed";
    EXPECT_EQ(channels[0].state, CHANNEL_STREAM);
}
