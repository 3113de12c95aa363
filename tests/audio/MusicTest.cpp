#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "OggWriter.hpp"
#include "User/UserCore.hpp"
#include "WavWriter.hpp"
#include "audio/Audio.hpp"
#include "audio/AudioLocal.hpp"
#include "core/EngineState.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"
#include "scene/Scene.hpp"
#include "support/MusicEncoder.hpp"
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
using ZelkTest::ProgramOnPath;
using ZelkTest::ReadFileBytes;

namespace
{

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

// Opens the music for libvorbis' own decoding, at its first byte: the opening leaves a chained file
// whose first link is short at the end of that link, and the link would go unheard.
bool OpenReference(const std::string &path, OggVorbis_File *file)
{
    if (ov_fopen(path.c_str(), file) != 0)
        return false;
    if (ov_raw_seek(file, 0) != 0) {
        ov_clear(file);
        return false;
    }
    return true;
}

// Each channel of the music as libvorbis decodes it, one vector per channel (its links must have as
// many channels as its first).
std::vector<std::vector<float>> DecodeChannels(const std::string &path)
{
    std::vector<std::vector<float>> channelSamples;
    OggVorbis_File file;
    if (!OpenReference(path, &file))
        return channelSamples;
    channelSamples.resize((size_t)ov_info(&file, 0)->channels);
    int link    = 0;
    float **pcm = nullptr;
    long frames;
    while ((frames = ov_read_float(&file, &pcm, 4096, &link)) > 0) {
        if (ov_info(&file, link)->channels != (int)channelSamples.size()) {
            channelSamples.clear();
            break;
        }
        for (size_t c = 0; c < channelSamples.size(); ++c) channelSamples[c].insert(channelSamples[c].end(), pcm[c], pcm[c] + frames);
    }
    ov_clear(&file);
    return channelSamples;
}

// The whole of a file of mono and stereo links as libvorbis decodes it: interleaved stereo floats, a
// mono link on both sides.
std::vector<float> DecodeAll(const std::string &path)
{
    std::vector<float> out;
    OggVorbis_File file;
    if (!OpenReference(path, &file))
        return out;
    int link    = 0;
    float **pcm = nullptr;
    long frames;
    while ((frames = ov_read_float(&file, &pcm, 4096, &link)) > 0) {
        const int channelCount = ov_info(&file, link)->channels;
        if (channelCount > 2) {
            out.clear();
            break;
        }
        for (long f = 0; f < frames; ++f) {
            out.push_back(pcm[0][f]);
            out.push_back(pcm[channelCount - 1][f]);
        }
    }
    ov_clear(&file);
    return out;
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
        haveEncoder    = ProgramOnPath("oggenc") && Encode("Tone", 20000) && Encode("Short", 3000) && Encode("Tiny", 500);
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
    // Whether the block holds half of the decoded floats starting at `from`, for the tables whose
    // failing rows are listed.
    static bool BlockIsFrom(const std::vector<float> &decoded, size_t from)
    {
        const float *block = sfxList[SFX_STREAM_SLOT].buffer;
        if (!block || from + STREAM_BUFFER_SIZE > decoded.size())
            return false;
        for (int32 i = 0; i < STREAM_BUFFER_SIZE; ++i) {
            if (std::fabs(block[i] - decoded[from + i] * 0.5f) > 1e-6f)
                return false;
        }
        return true;
    }

    // Mixes `frames` frames in device periods and gives the first whose sides are not half of decoded
    // frame `source(f)` (silence where that is past the decoded frames), or `frames` when all are.
    template <typename Source> static size_t FirstFrameNotFrom(const std::vector<float> &decoded, size_t frames, Source source)
    {
        size_t wrong = frames;
        for (size_t frame = 0; frame < frames;) {
            const int32 period     = (int32)std::min<size_t>(AUDIO_SAMPLES, frames - frame);
            std::vector<float> out = Mix(period);
            for (int32 f = 0; f < period; ++f, ++frame) {
                const size_t from = 2 * source(frame);
                const float left  = from < decoded.size() ? decoded[from] * 0.5f : 0.0f;
                const float right = from < decoded.size() ? decoded[from + 1] * 0.5f : 0.0f;
                if (wrong == frames && (std::fabs(out[2 * f] - left) > 1e-6f || std::fabs(out[2 * f + 1] - right) > 1e-6f))
                    wrong = frame;
            }
        }
        return wrong;
    }
};

// The decoder's position, read under the audio lock as the mixer's thread sees it.
int64 DecoderPosition() { return StreamDecoderPosition(); }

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

    // The start position is an exact sample; one past the end leaves the music at its start.
    ch = PlayStream("Tone.ogg", 3, 5000, 0, false);
    EXPECT_EQ(ch, 3);
    ExpectBlockFrom(toneDecoded, 5000 * 2);
    ch = PlayStream("Tone.ogg", 3, 1000000, 0, false);
    EXPECT_EQ(channels[ch].state, CHANNEL_STREAM);
    ExpectBlockFrom(toneDecoded, 0);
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

    // Loop point 2000: the music goes on from that very sample.
    ch  = PlayStream("Short.ogg", 0, 0, 2000, false);
    out = Mix((int32)frames * 2);
    for (size_t f = 0; f < frames * 2; ++f) {
        size_t source = f < frames ? f : 2000 + (f - frames) % (frames - 2000);
        ASSERT_FLOAT_EQ(out[2 * f], shortDecoded[2 * source] * 0.5f) << f;
    }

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

// Music of many pages, made once for the tests that seek in it: 100,000 frames of stereo tones and
// noise at a high quality (both make the encoder spend bits, so that a page holds a few thousand
// frames: about 20 pages), its
// reference decoding, the granule positions of its audio pages (the last one's, the end, left out)
// and the most frames one page holds.
struct PagedMusic {
    std::string madeIn;
    std::vector<uint8_t> bytes;
    std::vector<float> decoded;
    std::vector<int64_t> pageEnds;
    int64_t longestPage = 0;
};

const PagedMusic &Paged()
{
    static PagedMusic music;
    if (music.madeIn != suiteDir) {
        music = PagedMusic();
        ZelkTest::MusicSignal signal;
        signal.frames = 100000;
        signal.noise  = 0.3;
        music.bytes   = ZelkTest::EncodeMusic(signal, suiteDir, "-q 8");
        if (music.bytes.empty() || !WriteBytesToFile(suiteDir + "Data/Music/Paged.ogg", music.bytes))
            return music;
        music.decoded = DecodeAll(suiteDir + "Data/Music/Paged.ogg");
        int64_t last  = 0;
        for (const std::vector<uint8_t> &page : SplitOggPages(music.bytes)) {
            const int64_t granule = OggPageGranule(page);
            if (granule > last) {
                music.pageEnds.push_back(granule);
                music.longestPage = std::max(music.longestPage, granule - last);
                last              = granule;
            }
        }
        if (!music.pageEnds.empty())
            music.pageEnds.pop_back();
        music.madeIn = suiteDir;
    }
    return music;
}

// The items one after another, for a failure's message.
std::string Listed(const std::vector<std::string> &items)
{
    std::string list;
    for (const std::string &item : items) list += (list.empty() ? "" : "; ") + item;
    return list;
}

// A start lands on its very sample wherever it falls against the pages: on either side of the end of
// every page, where the page the seek goes to changes. The position the stream reports is the one it
// landed on, counted on by the block it decoded.
TEST_F(MusicTest, AStartLandsOnItsSampleOnEitherSideOfEveryPageEnd)
{
    const PagedMusic &music = Paged();
    ASSERT_EQ(music.decoded.size(), 100000u * 2);
    ASSERT_GE(music.pageEnds.size(), 10u);
    std::vector<std::string> wrong;
    for (int64_t end : music.pageEnds) {
        for (int64_t start : { end - 1, end, end + 1 }) {
            ASSERT_EQ(PlayStream("Paged.ogg", 0, (uint32)start, 0, false), 0);
            const uint32 position = GetChannelPos(0);
            if (!BlockIsFrom(music.decoded, (size_t)start * 2) || position != start + STREAM_BUFFER_SIZE / 2)
                wrong.push_back(std::to_string(start) + " (at " + std::to_string(position) + ")");
        }
    }
    EXPECT_TRUE(wrong.empty()) << "starts that did not land on their sample: " << Listed(wrong);
}

// Chained music starts and loops on its sample in every link: after a link of one page, in a short
// last link, in links of other rates and channel counts, and in links whose first page holds more
// frames than its granule position counts (the encoder's lowest quality), which libvorbisfile places
// before the link's start; each loop goes round twice, the long ones (over 65,536 frames) from a head
// the stream keeps and the next link's first page. A start on a link's first sample goes straight to
// that link's first page, decoding nothing on its way; music asked to start past its end plays from
// its first link, also when its opening leaves the decoder after that link (a first link of one page).
TEST_F(MusicTest, ChainedMusicStartsAndLoopsOnItsSampleInEveryLink)
{
    struct Link {
        int32 frames;
        int32 rate;
        int32 channelCount;
    };
    struct Chain {
        const char *name;
        std::vector<Link> links;
        const char *options;
    };
    const Chain chains[] = {
        { "Chain3.ogg", { { 30000, 44100, 2 }, { 300, 44100, 2 }, { 20000, 44100, 2 } }, "" },
        { "ChainRates.ogg", { { 48022, 44100, 2 }, { 1500, 8000, 1 }, { 1024, 22050, 2 } }, "" },
        { "ChainLow.ogg", { { 30000, 44100, 2 }, { 20000, 44100, 1 } }, "-q -1" },
        { "ChainShortFirst.ogg", { { 300, 44100, 2 }, { 20000, 44100, 2 } }, "" },
        { "ChainLong.ogg", { { 20000, 44100, 2 }, { 300, 44100, 2 }, { 70000, 44100, 2 } }, "" },
    };
    struct Chained {
        std::vector<float> decoded;
        std::vector<int64> linkStarts;
        int64 total;
    };
    std::vector<Chained> made;
    for (const Chain &chain : chains) {
        std::vector<uint8_t> bytes;
        Chained music = { {}, {}, 0 };
        for (size_t l = 0; l < chain.links.size(); ++l) {
            ZelkTest::MusicSignal signal;
            signal.frames       = chain.links[l].frames;
            signal.rate         = chain.links[l].rate;
            signal.channelCount = chain.links[l].channelCount;
            signal.noise        = 0.3;
            signal.toneStep     = 110.0 * (double)(l + 1);
            const std::string options       = std::string(chain.options) + " -s " + std::to_string(40 + l);
            const std::vector<uint8_t> link = ZelkTest::EncodeMusic(signal, suiteDir, options);
            ASSERT_FALSE(link.empty());
            bytes.insert(bytes.end(), link.begin(), link.end());
            music.linkStarts.push_back(music.total);
            music.total += signal.frames;
        }
        ASSERT_TRUE(WriteBytesToFile(suiteDir + "Data/Music/" + chain.name, bytes));
        music.decoded = DecodeAll(suiteDir + "Data/Music/" + chain.name);
        ASSERT_EQ(music.decoded.size(), (size_t)music.total * 2) << chain.name;
        made.push_back(music);
    }

    // A start below 0 counts back from the end; a loop point of 0 plays once.
    const int64 pastTheEnd = 1 << 30;
    struct Play {
        int32 chain;
        int64 start;
        uint32 loopPoint;
    };
    const Play plays[] = {
        { 0, 30000, 0 }, { 0, 30100, 0 }, { 0, 30300, 0 }, { 0, 40000, 0 }, { 0, -2000, 30000 }, { 0, -2000, 30100 }, { 0, -2000, 30300 },
        { 1, 48022, 0 }, { 1, 48500, 0 }, { 1, 49522, 0 }, { 1, -2000, 48022 }, { 1, -2000, 49522 }, { 1, -2000, 49600 },
        { 2, 0, 0 }, { 2, 30000, 0 }, { 2, 40000, 0 }, { 2, pastTheEnd, 0 }, { 2, -2000, 30000 },
        { 3, 0, 0 }, { 3, 300, 0 }, { 3, pastTheEnd, 0 }, { 3, -2000, 300 },
        { 4, -2000, 20100 }, { 4, -2000, 20300 },
    };
    std::vector<std::string> wrong;
    for (const Play &play : plays) {
        const Chained &music = made[(size_t)play.chain];
        const int64 start    = play.start < 0 ? music.total + play.start : play.start;
        const int64 landing  = start < music.total ? start : 0;
        const std::string row =
            std::string(chains[play.chain].name) + " from " + std::to_string(start) + " looped at " + std::to_string(play.loopPoint);

        LockAudioDevice();
        const int64 decodedBefore = streamWork.framesDecoded;
        UnlockAudioDevice();
        ASSERT_EQ(PlayStream(chains[play.chain].name, 0, (uint32)start, play.loopPoint, false), 0);
        ASSERT_EQ(channels[0].state, CHANNEL_STREAM) << row;
        LockAudioDevice();
        const int64 decoded = streamWork.framesDecoded - decodedBefore;
        UnlockAudioDevice();
        if (!BlockIsFrom(music.decoded, (size_t)landing * 2))
            wrong.push_back(row + ": the first block");
        if (landing + STREAM_BUFFER_SIZE / 2 <= music.total && GetChannelPos(0) != landing + STREAM_BUFFER_SIZE / 2)
            wrong.push_back(row + ": reports " + std::to_string(GetChannelPos(0)));
        for (int64 linkStart : music.linkStarts) {
            if (landing == linkStart && decoded != STREAM_BUFFER_SIZE / 2)
                wrong.push_back(row + ": decoded " + std::to_string(decoded) + " frames for its first block");
        }
        if (play.loopPoint) {
            const size_t toTheEnd = (size_t)(music.total - landing);
            const size_t loop     = (size_t)(music.total - play.loopPoint);
            const size_t frames   = toTheEnd + 2 * loop + 3000;
            const size_t at       = FirstFrameNotFrom(music.decoded, frames, [&](size_t f) {
                return f < toTheEnd ? (size_t)landing + f : (size_t)play.loopPoint + (f - toTheEnd) % loop;
            });
            if (at != frames)
                wrong.push_back(row + ": frame " + std::to_string(at) + " of the play");
        }
    }
    EXPECT_TRUE(wrong.empty()) << Listed(wrong);
}

// A loop of any length costs the mixer no more than the same music played through: a loop point on the
// music's last frame, a few frames or a block before its end, loops the stream can keep and loops
// longer than that, and a loop point three frames before pages that decode to nothing while their
// granule positions say the music goes on. The work is counted, not timed: no more than a seek a
// second of music besides the first loop's, and hardly more frames decoded than mixed. The position
// the stream reports goes round with the loop.
TEST_F(MusicTest, ALoopOfAnyLengthCostsNoMoreThanTheMusicPlayedThrough)
{
    const PagedMusic &music = Paged();
    ASSERT_EQ(music.decoded.size(), 100000u * 2);
    const int64 total = 100000;

    // The same music with its packets unheard from its middle page on.
    std::vector<std::vector<uint8_t>> pages = SplitOggPages(music.bytes);
    ASSERT_GE(pages.size(), 12u);
    ASSERT_TRUE(WriteBytesToFile(suiteDir + "Data/Music/Unheard.ogg", WithPacketsUnheardFrom(music.bytes, pages.size() / 2)));
    const std::vector<float> unheard = DecodeAll(suiteDir + "Data/Music/Unheard.ogg");
    const int64 heard                = (int64)unheard.size() / 2;
    ASSERT_GT(heard, 10000);
    ASSERT_LT(heard, total - 10000);

    struct Case {
        const char *name;
        const std::vector<float> *decoded;
        int64 loopPoint;
    };
    const Case cases[] = {
        { "Paged.ogg", &music.decoded, total - 1 },     { "Paged.ogg", &music.decoded, total - 9 },
        { "Paged.ogg", &music.decoded, total - 700 },   { "Paged.ogg", &music.decoded, total - 5000 },
        { "Paged.ogg", &music.decoded, total - 60000 }, { "Paged.ogg", &music.decoded, total - 80000 },
        { "Paged.ogg", &music.decoded, 1 },             { "Unheard.ogg", &unheard, heard - 3 },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(std::string(test.name) + " looped at " + std::to_string(test.loopPoint));
        const std::vector<float> &decoded = *test.decoded;
        const int64 end                   = (int64)decoded.size() / 2;
        const int64 loopStart             = test.loopPoint == 1 ? 0 : test.loopPoint;
        const int64 start                 = end - 2000;
        const size_t loop                 = (size_t)(end - loopStart);
        ASSERT_EQ(PlayStream(test.name, 0, (uint32)start, (uint32)test.loopPoint, false), 0);
        ASSERT_EQ(channels[0].state, CHANNEL_STREAM);

        // The first block is the load's; twice round the loop, and never less than 20 blocks.
        LockAudioDevice();
        const StreamWork before = streamWork;
        UnlockAudioDevice();
        const size_t frames = (size_t)std::max<int64>(2 * (int64)loop + 4096, 20 * 1024) / 1024 * 1024;
        auto source         = [&](size_t f) { return f < 2000 ? (size_t)start + f : (size_t)loopStart + (f - 2000) % loop; };
        EXPECT_EQ(FirstFrameNotFrom(decoded, frames, source), frames) << "the first frame that is not the loop's";
        LockAudioDevice();
        const int64 seeks   = streamWork.seeks - before.seeks;
        const int64 decodes = streamWork.framesDecoded - before.framesDecoded;
        UnlockAudioDevice();
        EXPECT_LE(seeks, 8 + (int64)frames / AUDIO_FREQUENCY) << "seeks while " << frames << " frames were mixed";
        EXPECT_LE(decodes, (int64)frames + 2 * music.longestPage + STREAM_BUFFER_SIZE)
            << "frames decoded while " << frames << " were mixed";
        EXPECT_EQ(GetChannelPos(0), source(frames + STREAM_BUFFER_SIZE / 2 - 1) + 1) << "the frame after the block";
        EXPECT_EQ(channels[0].state, CHANNEL_STREAM);
    }
}

// Music of every channel count plays, mixed down to stereo by the Vorbis I channel order: channels of
// one side on that side, centre channels on both, the low-frequency channel left out, each side scaled
// so that a full-scale signal on every channel gives no more than a full-scale side. Checked against
// libvorbis' own decoding of each channel, with the gains of the table (as the stream block holds
// them, halved); more than eight channels are each heard on both sides at 1/N. A file of another
// rate plays at 44100 with one log line naming its rate.
TEST_F(MusicTest, MusicOfEveryChannelCountPlaysMixedDownToStereo)
{
    // Channels of one side and centre channels, by channel count.
    const float side3 = 0.29289322f, centre3 = 0.20710678f;
    const float side5 = 0.18469903f, centre5 = 0.13060194f;
    const float side7 = 0.14644661f, centre7 = 0.10355339f;
    const float side8 = 0.13487607f, centre8 = 0.09537253f;
    struct Case {
        int32 channelCount;
        int32 rate;
        double toneStep; // Hz between the channels' tones; 0: one tone on every channel
        float left[10];
        float right[10];
    };
    const float tenth = 0.05f; // more than eight channels: each on both sides at 1/N, halved
    const Case cases[] = {
        { 1, 44100, 130.0, { 0.5f }, { 0.5f } },
        { 2, 44100, 130.0, { 0.5f, 0.0f }, { 0.0f, 0.5f } },
        { 3, 44100, 130.0, { side3, centre3, 0.0f }, { 0.0f, centre3, side3 } },
        { 4, 44100, 130.0, { 0.25f, 0.0f, 0.25f, 0.0f }, { 0.0f, 0.25f, 0.0f, 0.25f } },
        { 5, 44100, 130.0, { side5, centre5, 0.0f, side5, 0.0f }, { 0.0f, centre5, side5, 0.0f, side5 } },
        { 6, 44100, 130.0, { side5, centre5, 0.0f, side5, 0.0f, 0.0f }, { 0.0f, centre5, side5, 0.0f, side5, 0.0f } },
        { 6, 48000, 130.0, { side5, centre5, 0.0f, side5, 0.0f, 0.0f }, { 0.0f, centre5, side5, 0.0f, side5, 0.0f } },
        { 6, 22050, 130.0, { side5, centre5, 0.0f, side5, 0.0f, 0.0f }, { 0.0f, centre5, side5, 0.0f, side5, 0.0f } },
        { 7, 44100, 130.0, { side7, centre7, 0.0f, side7, 0.0f, centre7, 0.0f }, { 0.0f, centre7, side7, 0.0f, side7, centre7, 0.0f } },
        { 8, 44100, 130.0, { side8, centre8, 0.0f, side8, 0.0f, side8, 0.0f, 0.0f }, { 0.0f, centre8, side8, 0.0f, side8, 0.0f, side8, 0.0f } },
        { 8, 44100, 0.0, { side8, centre8, 0.0f, side8, 0.0f, side8, 0.0f, 0.0f }, { 0.0f, centre8, side8, 0.0f, side8, 0.0f, side8, 0.0f } },
        { 10, 44100, 130.0, { tenth, tenth, tenth, tenth, tenth, tenth, tenth, tenth, tenth, tenth },
          { tenth, tenth, tenth, tenth, tenth, tenth, tenth, tenth, tenth, tenth } },
        { 10, 44100, 0.0, { tenth, tenth, tenth, tenth, tenth, tenth, tenth, tenth, tenth, tenth },
          { tenth, tenth, tenth, tenth, tenth, tenth, tenth, tenth, tenth, tenth } },
    };
    for (const Case &test : cases) {
        const std::string name = "Wide" + std::to_string(test.channelCount) + "x" + std::to_string(test.rate)
                                 + (test.toneStep == 0.0 ? "Loud" : "") + ".ogg";
        SCOPED_TRACE(name);
        ZelkTest::MusicSignal signal;
        signal.channelCount = test.channelCount;
        signal.rate         = test.rate;
        signal.toneStep     = test.toneStep;
        signal.tone         = test.toneStep == 0.0 ? 0.99 : 0.4;
        const std::vector<uint8_t> music = ZelkTest::EncodeMusic(signal, suiteDir);
        ASSERT_FALSE(music.empty());
        ASSERT_TRUE(WriteBytesToFile(suiteDir + "Data/Music/" + name, music));

        std::vector<std::vector<float>> reference = DecodeChannels(suiteDir + "Data/Music/" + name);
        ASSERT_EQ(reference.size(), (size_t)test.channelCount);
        const size_t frames = reference[0].size();
        ASSERT_EQ(frames, 3000u);

        int32 ch = PlayStream(name.c_str(), 4, 0, 0, false);
        ASSERT_EQ(ch, 4);
        EXPECT_EQ(channels[ch].state, CHANNEL_STREAM);
        const std::string rateLine = "Data/Music/" + name + " has a sample rate of " + std::to_string(test.rate) + " Hz and plays at 44100 Hz\n";
        EXPECT_EQ(ReadLog().find(rateLine) != std::string::npos, test.rate != 44100);

        // The mix, then silence; no side louder than the loudest channel it hears, halved.
        const size_t total     = frames + 2 * STREAM_BUFFER_SIZE;
        std::vector<float> out = Mix((int32)total);
        size_t wrong = total, louder = total;
        float peak   = 0.0f;
        for (size_t f = 0; f < total; ++f) {
            double left = 0.0, right = 0.0, loudest = 0.0;
            for (int32 c = 0; f < frames && c < test.channelCount; ++c) {
                left += test.left[c] * (double)reference[c][f];
                right += test.right[c] * (double)reference[c][f];
                loudest = std::max(loudest, std::fabs((double)reference[c][f]));
            }
            if (wrong == total && (std::fabs(out[2 * f] - left) > 1e-6 || std::fabs(out[2 * f + 1] - right) > 1e-6))
                wrong = f;
            if (louder == total && std::max(std::fabs(out[2 * f]), std::fabs(out[2 * f + 1])) > 0.5 * loudest + 1e-6)
                louder = f;
            peak = std::max(peak, std::fabs(out[2 * f]));
        }
        EXPECT_EQ(wrong, total) << "the first frame that is not the mix of the table's gains";
        EXPECT_EQ(louder, total) << "the first frame louder than its loudest channel";
        if (test.toneStep == 0.0) {
            EXPECT_GT(peak, 0.45f) << "one full-scale tone on every channel is as loud as the channels";
        }
        EXPECT_EQ(channels[ch].state, CHANNEL_IDLE) << "played once";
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
    const std::vector<uint8_t> tone = ReadFileBytes(suiteDir + "Data/Music/Tone.ogg");
    ASSERT_FALSE(tone.empty());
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
    // A Vorbis file cut after its first page: its headers end before the decoder has them all.
    ASSERT_TRUE(WriteBytesToFile(suiteDir + "Data/Music/Cut.ogg", std::vector<uint8_t>(tone.begin(), tone.begin() + 80)));
    // The headers alone, whole: a stream without music.
    std::vector<std::vector<uint8_t>> pages = SplitOggPages(tone);
    ASSERT_GE(pages.size(), 3u);
    ASSERT_TRUE(WriteBytesToFile(suiteDir + "Data/Music/Headers.ogg", JoinOggPages({ pages[0], pages[1] })));

    ASSERT_EQ(PlayStream("Tone.ogg", 1, 0, 1, false), 1);
    const OggVorbis_File *decoder = vorbisInfo;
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
        { "Cut.ogg", 9, true, 9 },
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

    // A file whose headers are whole has taken the one decoder by the time it is found to hold no
    // music: the old music ends with it, the new channel is idle, and nothing is heard.
    EXPECT_EQ(PlayStream("Headers.ogg", 16, 0, 1, false), 0);
    EXPECT_EQ(channels[0].state, CHANNEL_IDLE);
    EXPECT_EQ(channels[1].state, CHANNEL_IDLE);
    ResumeChannel(1);
    std::vector<float> out = Mix(AUDIO_SAMPLES);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
}

// The decoder reads the file through its owner in the music pool, so a compaction that slides the file
// down changes nothing that is heard: the music goes on sample for sample.
TEST_F(MusicTest, MusicPlaysOnWhenThePoolMovesItsFile)
{
    // A live block ahead of the music's, then dropped: compacting slides the music's file down.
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

    for (size_t frame = 0; frame < 3 * AUDIO_SAMPLES;) {
        std::vector<float> out = Mix(AUDIO_SAMPLES);
        for (int32 f = 0; f < AUDIO_SAMPLES; ++f, ++frame) {
            ASSERT_FLOAT_EQ(out[2 * f], toneDecoded[2 * frame] * 0.5f) << frame;
            ASSERT_FLOAT_EQ(out[2 * f + 1], toneDecoded[2 * frame + 1] * 0.5f) << frame;
        }
    }
    EXPECT_EQ(channels[ch].state, CHANNEL_STREAM);
    EXPECT_EQ(GetChannelPos((uint32)ch), 7168u) << "the 6144 frames heard and the block decoded after them";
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
    int64 pausedAt = DecoderPosition();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(DecoderPosition(), pausedAt) << "a paused stream is not refilled";
    ResumeChannel(0);
    EXPECT_TRUE(WaitFor([&] { return DecoderPosition() != pausedAt; })) << "and goes on once resumed";
    EXPECT_EQ(channels[0].state, CHANNEL_STREAM);
}

// Music a mod may ship to break the decoder: a comment header that names one comment longer than the
// file (0x80000000 bytes, and 0xFFFFF000, which wraps a 32-bit size), and two chained streams with the
// first one's last two pages after all of the second's, looped at sample 5000, past the first
// stream's end. Each is refused with a log line or plays, and music plays on after it.
TEST_F(MusicTest, HostileFilesAreRefusedOrPlayAndMusicGoesOn)
{
    using namespace ZelkTest;
    MusicSignal tone;
    const std::vector<uint8_t> commented = EncodeMusic(tone, suiteDir, "-c TITLE=Hostile");
    MusicSignal short6;
    short6.channelCount = 6;
    short6.rate         = 8000;
    short6.frames       = 4000;
    short6.noise        = 0.5;
    MusicSignal long2;
    long2.frames = 3 * 44100;
    const std::vector<uint8_t> chained =
        ChainWithFirstEndLast(EncodeMusic(short6, suiteDir, "-q 2 -s 1"), EncodeMusic(long2, suiteDir, "-s 2"), 2);
    ASSERT_TRUE(WriteBytesToFile(suiteDir + "Data/Music/CommentHuge.ogg", WithVorbisCommentLength(commented, 0x80000000u)));
    ASSERT_TRUE(WriteBytesToFile(suiteDir + "Data/Music/CommentWrap.ogg", WithVorbisCommentLength(commented, 0xFFFFF000u)));
    ASSERT_TRUE(WriteBytesToFile(suiteDir + "Data/Music/Chained.ogg", chained));

    struct Case {
        const char *name;
        const char *refusal; // "": plays
    };
    const Case cases[] = {
        { "CommentHuge.ogg", "Refused Data/Music/CommentHuge.ogg: the Vorbis decoder rejected it (OV_EBADHEADER)\n" },
        { "CommentWrap.ogg", "Refused Data/Music/CommentWrap.ogg: the Vorbis decoder rejected it (OV_EBADHEADER)\n" },
        { "Chained.ogg", "" },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        int32 ch = PlayStream(test.name, 2, 0, 5000, false);
        ASSERT_EQ(ch, 2);
        if (*test.refusal) {
            EXPECT_EQ(channels[ch].state, CHANNEL_IDLE);
            EXPECT_NE(ReadLog().find(test.refusal), std::string::npos);
        }
        else {
            EXPECT_EQ(channels[ch].state, CHANNEL_STREAM);
        }
        // Past the end of all that the file holds (about 140,000 frames), where the loop point is sought.
        for (int32 period = 0; period < 100; ++period) Mix(AUDIO_SAMPLES);

        ASSERT_EQ(PlayStream("Tone.ogg", 2, 0, 1, false), 2);
        ExpectBlockFrom(toneDecoded, 0);
    }
}

// The music of a fuzz regression input of the music stream (its first byte, the form, says "as it
// is" for these).
std::vector<uint8_t> FuzzRegressionMusic(const char *name)
{
    std::vector<uint8_t> bytes = ReadFileBytes(std::string(ZELK_SOURCE_DIR "/fuzz/regressions/musicstream/") + name);
    if (!bytes.empty())
        bytes.erase(bytes.begin());
    return bytes;
}

// A decoder that breaks is closed and never called again: music whose decoding cannot start is refused
// at the load (each time it is asked for), and a chained file whose second stream cannot be decoded
// plays its first stream and ends, looped or not.
//
// "codebook-that-cannot-be-built" is four-channel music by the encoder with one byte of a codebook's
// lengths changed, so that the decoder cannot build the codebook when it starts decoding. libvorbis
// keeps the half-built tables of that start and divides by zero if it is asked to decode again.
TEST_F(MusicTest, ADecoderThatBreaksIsNeverCalledAgain)
{
    const std::vector<uint8_t> broken = FuzzRegressionMusic("codebook-that-cannot-be-built");
    ASSERT_GT(broken.size(), 58u);
    ASSERT_TRUE(WriteBytesToFile(suiteDir + "Data/Music/Unbuildable.ogg", broken));
    for (int32 attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(PlayStream("Unbuildable.ogg", 3, 0, 1, false), 3);
        EXPECT_EQ(channels[3].state, CHANNEL_IDLE);
        EXPECT_EQ(vorbisInfo, nullptr);
    }
    EXPECT_NE(ReadLog().find("Refused Data/Music/Unbuildable.ogg: the Vorbis decoder rejected it (OV_EBADLINK)\n"), std::string::npos);

    // First a stream of its own serial number, then the broken one.
    const uint32 brokenSerial = broken[14] | (broken[15] << 8) | (broken[16] << 16) | ((uint32)broken[17] << 24);
    ZelkTest::MusicSignal first;
    std::vector<uint8_t> chain = ZelkTest::EncodeMusic(first, suiteDir, "-s " + std::to_string(brokenSerial + 1));
    ASSERT_FALSE(chain.empty());
    ASSERT_TRUE(WriteBytesToFile(suiteDir + "Data/Music/FirstPart.ogg", chain));
    const std::vector<std::vector<float>> firstDecoded = DecodeChannels(suiteDir + "Data/Music/FirstPart.ogg");
    ASSERT_EQ(firstDecoded.size(), 2u);
    const size_t frames = firstDecoded[0].size();
    chain.insert(chain.end(), broken.begin(), broken.end());
    ASSERT_TRUE(WriteBytesToFile(suiteDir + "Data/Music/BrokenChain.ogg", chain));

    for (uint32 loopPoint : { 0u, 1u }) {
        SCOPED_TRACE(loopPoint ? "looped" : "once");
        ASSERT_EQ(PlayStream("BrokenChain.ogg", 3, 0, loopPoint, false), 3);
        ASSERT_EQ(channels[3].state, CHANNEL_STREAM);
        std::vector<float> out = Mix((int32)frames + 3 * AUDIO_SAMPLES);
        size_t wrong = out.size() / 2;
        for (size_t f = 0; f < out.size() / 2; ++f) {
            float left  = f < frames ? firstDecoded[0][f] * 0.5f : 0.0f;
            float right = f < frames ? firstDecoded[1][f] * 0.5f : 0.0f;
            if (wrong == out.size() / 2 && (std::fabs(out[2 * f] - left) > 1e-6f || std::fabs(out[2 * f + 1] - right) > 1e-6f))
                wrong = f;
        }
        EXPECT_EQ(wrong, out.size() / 2) << "the first frame that is not the first stream's, or silence after it";
        EXPECT_EQ(channels[3].state, CHANNEL_IDLE);
        EXPECT_EQ(vorbisInfo, nullptr);
    }
}

// A file whose headers are sound but whose opening fails (here: its last page names another stream)
// has taken the one decoder by then, and the music it replaced has ended. Asked for again, it is
// refused at once, and the music plays on.
TEST_F(MusicTest, AFileWhoseOpeningFailedIsRefusedAgainAtOnce)
{
    const std::vector<uint8_t> tone = ReadFileBytes(suiteDir + "Data/Music/Tone.ogg");
    ASSERT_FALSE(tone.empty());
    std::vector<std::vector<uint8_t>> pages = SplitOggPages(tone);
    ASSERT_GE(pages.size(), 3u);
    std::vector<uint8_t> &last = pages.back();
    last[14] ^= 0x5A; // the serial number
    SetOggPageChecksum(last);
    ASSERT_TRUE(WriteBytesToFile(suiteDir + "Data/Music/ForeignEnd.ogg", JoinOggPages(pages)));
    const std::string refusal = "Refused Data/Music/ForeignEnd.ogg: the Vorbis decoder rejected it (OV_EREAD)\n";

    ASSERT_EQ(PlayStream("Tone.ogg", 1, 0, 1, false), 1);
    EXPECT_EQ(PlayStream("ForeignEnd.ogg", 2, 0, 1, false), 2);
    EXPECT_EQ(channels[2].state, CHANNEL_IDLE);
    EXPECT_EQ(channels[1].state, CHANNEL_IDLE) << "the opening had taken the decoder";
    std::string log = ReadLog();
    const size_t first = log.find(refusal);
    ASSERT_NE(first, std::string::npos);

    ASSERT_EQ(PlayStream("Tone.ogg", 1, 0, 1, false), 1);
    EXPECT_EQ(PlayStream("ForeignEnd.ogg", 2, 0, 1, true), 2);
    WaitForStreamLoaders();
    EXPECT_EQ(channels[2].state, CHANNEL_IDLE);
    EXPECT_EQ(channels[1].state, CHANNEL_STREAM);
    EXPECT_NE(ReadLog().find(refusal, first + refusal.size()), std::string::npos) << "refused again";
    std::vector<float> out = Mix(AUDIO_SAMPLES);
    for (int32 f = 0; f < AUDIO_SAMPLES; ++f)
        ASSERT_FLOAT_EQ(out[2 * f], toneDecoded[2 * f] * 0.5f) << f;
}

// The fuzz regression "first-page-seek-after-junk": a stream's headers, bytes that are no page, a
// second stream's first page and an end page of it, more such bytes and the first stream's end page.
// Seeking a sample on a stream's first audio page in such a file made libvorbisfile's sample seek hand
// the stream a page whose bytes its read buffer had already overwritten (the sizes of one page over
// the header of another), and the stream then moved memory by a negative size. The engine seeks
// through pages it reads itself: the file, which has no audio before its end page, ends at once from
// either start, looped or not, and the music goes on.
TEST_F(MusicTest, SeekingAFirstPageAfterBytesThatAreNoPageReadsWholePages)
{
    const std::vector<uint8_t> junk = FuzzRegressionMusic("first-page-seek-after-junk");
    ASSERT_GT(junk.size(), 8000u);
    ASSERT_TRUE(WriteBytesToFile(suiteDir + "Data/Music/Junk.ogg", junk));
    const uint32 plays[][2] = { { 0, 5000 }, { 1500, 700 }, { 0, 1 }, { 0, 0 } };
    for (const uint32 *play : plays) {
        SCOPED_TRACE(play[0]);
        SCOPED_TRACE(play[1]);
        ASSERT_EQ(PlayStream("Junk.ogg", 2, play[0], play[1], false), 2);
        EXPECT_EQ(channels[2].state, CHANNEL_IDLE);
        ASSERT_EQ(PlayStream("Tone.ogg", 2, 0, 1, false), 2);
        ExpectBlockFrom(toneDecoded, 0);
    }
}
