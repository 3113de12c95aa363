#include "support/TestRenderDevice.hpp"
#include "support/UserFolderTest.hpp"

#include "User/Settings.hpp"
#include "VideoWriter.hpp"
#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "engine/VantorEngine.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "graphics/Video.hpp"
#include "legacy/Legacy.hpp"
#include "scene/ModEvents.hpp"
#include "scene/Scene.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace Zelk;

namespace
{

const char *const shaderNames[] = { "None", "Clean", "CRT-Pallum", "CRT-Pallum64", "YUV-420", "YUV-422", "YUV-444", "RGB-Image" };

// A smooth picture the codec keeps close: gradients in all three planes, shifted by the frame number
// so that frames differ.
void DrawGradient(int32 frame, VideoPicture &picture)
{
    for (int32 row = 0; row < picture.height; ++row)
        for (int32 x = 0; x < picture.width; ++x)
            picture.Y(x, row) = (uint8)(30 + (x * 150) / picture.width + (row * 40) / picture.height + frame);
    for (int32 row = 0; row < picture.chromaHeight; ++row) {
        for (int32 x = 0; x < picture.chromaWidth; ++x) {
            picture.Cb(x, row) = (uint8)(70 + (x * 110) / picture.chromaWidth);
            picture.Cr(x, row) = (uint8)(200 - (row * 120) / picture.chromaHeight);
        }
    }
}

int32 skipCalls = 0;
int32 skipAtCall = 0; // the call (1-based) that answers true; 0 never
bool32 CountingSkip() { return ++skipCalls == skipAtCall; }

int32 modFrames = 0;
void *modFrameData = nullptr;

// A user folder holding Data/Video, a video frame buffer for the device, the shader list a window
// would have built from the engine's own files, and a running current-generation game; the engine
// record, the scene state, the video settings, the shaders and the frame steps are put back afterwards.
class Video : public ZelkTest::UserFolderTest
{
protected:
    void SetUp() override
    {
        UserFolderTest::SetUp();
        std::filesystem::create_directories(dir + "/Data/Video");
        saved.Save(engine, sceneInfo, videoSettings, changedVideoSettings, engineFrameSteps, Legacy::gameMode,
                   modCallbackList[MODCB_VIDEOFRAME], shaderList, shaderCount, userShaderCount, RenderDevice::videoBuffer);
        RenderDevice::videoBuffer = buffer.get();

        memset(shaderList, 0, sizeof(shaderList));
        for (int32 s = 0; s < 8; ++s)
            strcpy(shaderList[s].name, shaderNames[s]);
        shaderCount = 8;
        userShaderCount = 4;
        engine.version = 5;
        engine.skipCallback = nullptr;
        sceneInfo.state = STATE_RUNNING;
        Legacy::gameMode = 1;
        videoSettings.shaderSupport = 1;
        videoSettings.screenShader = 2;
        videoSettings.screenCount = 1;
        engineFrameSteps = EngineFrameSteps{};
        engineFrameSteps.processVideo = ProcessVideo;
        modCallbackList[MODCB_VIDEOFRAME].clear();
        AddModCallback(MODCB_VIDEOFRAME, [](void *data) {
            ++modFrames;
            modFrameData = data;
        });
        ZelkTest::testDevice.videoFrames = 0;
        skipCalls = skipAtCall = modFrames = 0;
        modFrameData = nullptr;
    }
    void TearDown() override
    {
        CloseVideo();
        UserFolderTest::TearDown();
    }

    std::vector<uint8_t> WriteVideo(const std::string &name, const VideoFormat &format, int32 frames)
    {
        std::vector<uint8_t> bytes = MakeTheoraVideo(format, frames, DrawGradient);
        EXPECT_FALSE(bytes.empty()) << "the encoder refused pixel format " << format.pixelFormat;
        Write("Data/Video/" + name, bytes);
        return bytes;
    }
    std::string Log()
    {
        std::vector<uint8_t> bytes = ReadBack("log.txt");
        return std::string(bytes.begin(), bytes.end());
    }
    uint32 Pixel(int32 x, int32 y) const { return ((const uint32 *)buffer.get())[(size_t)y * VIDEOBUFFER_WIDTH + x]; }
    void FillBuffer(uint32 value)
    {
        uint32 *pixels = (uint32 *)buffer.get();
        std::fill(pixels, pixels + VIDEOBUFFER_WIDTH * VIDEOBUFFER_HEIGHT, value);
    }
    // Engine frames until the video state is left (at most `limit`).
    int32 RunVideoFrames(int32 limit)
    {
        int32 frames = 0;
        while (sceneInfo.state == STATE_VIDEO && frames < limit) {
            ProcessEngine();
            ++frames;
        }
        return frames;
    }

    std::unique_ptr<uint8[]> buffer{ new uint8[VIDEOBUFFER_SIZE]() };
};

} // namespace

// Each layout plays through at its frame rate in the state machine, with its own shader, and comes
// back to the state, screen count and shader it started from.
TEST_F(Video, PlaysThroughAndReturnsToWhereItStarted)
{
    struct Case {
        int32 pixelFormat, width, height, fps, frames;
        uint8 startState;
        const char *shader;
    };
    const Case cases[] = {
        { 0, 64, 48, 30, 6, STATE_RUNNING, "YUV-420" },
        { 0, 37, 21, 60, 5, STATE_PAUSED, "YUV-420" }, // odd sizes
        { 2, 48, 32, 30, 4, STATE_FROZEN, "YUV-422" },
        { 3, 33, 17, 30, 3, STATE_RUNNING, "YUV-444" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "format " << c.pixelFormat << " " << c.width << "x" << c.height << " at " << c.fps);
        VideoFormat format;
        format.pixelFormat = c.pixelFormat;
        format.width = c.width;
        format.height = c.height;
        format.fpsNumerator = c.fps;
        WriteVideo("Clip.ogv", format, c.frames);
        sceneInfo.state = c.startState;
        ZelkTest::testDevice.videoFrames = 0;
        modFrames = 0;

        ASSERT_TRUE(LoadVideo("Clip.ogv", 0.0, CountingSkip));
        // The first frame is on screen at once, through the layout's shader.
        EXPECT_EQ(sceneInfo.state, STATE_VIDEO);
        EXPECT_EQ(videoSettings.screenCount, 0);
        EXPECT_EQ(videoSettings.screenShader, FindShader(c.shader));
        EXPECT_EQ(engine.storedState, c.startState);
        EXPECT_EQ(engine.storedShaderID, 2);
        EXPECT_EQ(ZelkTest::testDevice.videoFrames, 1);
        EXPECT_EQ(skipCalls, 0);

        // One frame per 60/fps engine frames; the frame that finds the file's end leaves the state.
        int32 perFrame = 60 / c.fps;
        int32 frames = RunVideoFrames(1000);
        EXPECT_EQ(frames, c.frames * perFrame);
        EXPECT_EQ(ZelkTest::testDevice.videoFrames, c.frames);
        EXPECT_EQ(skipCalls, frames);
        EXPECT_EQ(modFrames, frames);
        EXPECT_EQ(modFrameData, (void *)&CountingSkip);
        skipCalls = 0;

        EXPECT_EQ(sceneInfo.state, c.startState);
        EXPECT_EQ(videoSettings.screenCount, 1);
        EXPECT_EQ(videoSettings.screenShader, 2);
        EXPECT_FALSE(VideoManager::active);
    }
}

// The decoded picture lands in the top-left of the buffer: luma in red, chroma in green and blue at
// the chroma plane's resolution, close to what was encoded; the rest keeps its earlier contents.
// Without shader support the picture is grey.
TEST_F(Video, DecodedFrameMatchesTheEncodersInput)
{
    struct Case {
        int32 pixelFormat, width, height, pictureX, pictureY;
        bool32 shaderSupport;
    };
    const Case cases[] = {
        { 0, 75, 45, 0, 0, true }, { 0, 64, 40, 16, 32, true }, { 2, 50, 30, 0, 0, true },
        { 3, 41, 23, 0, 16, true }, { 0, 75, 45, 0, 0, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "format " << c.pixelFormat << " " << c.width << "x" << c.height << " at "
                                          << c.pictureX << "," << c.pictureY << " shaders " << c.shaderSupport);
        VideoFormat format;
        format.pixelFormat = c.pixelFormat;
        format.width = c.width;
        format.height = c.height;
        format.pictureX = c.pictureX;
        format.pictureY = c.pictureY;
        format.quality = 63;
        WriteVideo("Still.ogv", format, 1);
        videoSettings.shaderSupport = c.shaderSupport;
        sceneInfo.state = STATE_RUNNING;
        const uint32 marker = 0x12345678;
        FillBuffer(marker);

        ASSERT_TRUE(LoadVideo("Still.ogv", 0.0, nullptr)) << Log();
        VideoPicture input;
        input.width = c.width;
        input.height = c.height;
        VideoChromaSize(format, &input.chromaWidth, &input.chromaHeight);
        input.y.resize((size_t)c.width * c.height);
        input.cb.resize((size_t)input.chromaWidth * input.chromaHeight);
        input.cr.resize(input.cb.size());
        DrawGradient(0, input);

        int64 error = 0, worst = 0, samples = 0;
        auto compare = [&](int32 got, int32 want) {
            int32 difference = std::abs(got - want);
            error += difference;
            worst = std::max<int64>(worst, difference);
            ++samples;
        };
        for (int32 y = 0; y < c.height; ++y) {
            for (int32 x = 0; x < c.width; ++x) {
                uint32 pixel = Pixel(x, y);
                ASSERT_EQ(pixel >> 24, 0xFFu);
                compare((pixel >> 16) & 0xFF, input.Y(x, y));
                bool chroma = x < input.chromaWidth && y < input.chromaHeight;
                if (!c.shaderSupport) {
                    EXPECT_EQ((pixel >> 8) & 0xFF, (pixel >> 16) & 0xFF);
                    EXPECT_EQ(pixel & 0xFF, (pixel >> 16) & 0xFF);
                }
                else if (chroma) {
                    compare((pixel >> 8) & 0xFF, input.Cb(x, y));
                    compare(pixel & 0xFF, input.Cr(x, y));
                }
                else {
                    EXPECT_EQ(pixel & 0xFFFF, 0u) << "at " << x << "," << y;
                }
            }
        }
        EXPECT_LT((double)error / samples, 2.0);
        EXPECT_LE(worst, 12);
        EXPECT_EQ(Pixel(c.width, 0), marker);
        EXPECT_EQ(Pixel(0, c.height), marker);
        CloseVideo();
    }
}

// A skip callback that answers true at once ends the video in the first frame after it started; the
// video is skipped before the next frame is decoded.
TEST_F(Video, FirstCallSkipEndsAfterOneFrame)
{
    WriteVideo("Intro.ogv", VideoFormat{}, 10);
    skipAtCall = 1;
    ASSERT_TRUE(LoadVideo("Intro.ogv", 0.0, CountingSkip)) << Log();
    EXPECT_EQ(RunVideoFrames(100), 1);
    EXPECT_EQ(skipCalls, 1);
    EXPECT_EQ(ZelkTest::testDevice.videoFrames, 1);
    EXPECT_EQ(sceneInfo.state, STATE_RUNNING);
    EXPECT_EQ(videoSettings.screenCount, 1);
    EXPECT_EQ(videoSettings.screenShader, 2);

    // Once ended, the next video starts.
    EXPECT_TRUE(LoadVideo("Intro.ogv", 0.0, nullptr));
}

// While a video or a still image shows, another video is refused and changes nothing; the older
// generation with a video mode (v3) plays through its game mode, the one without refuses.
TEST_F(Video, RefusedWhileAScreenShowsAndLegacyGameMode)
{
    WriteVideo("A.ogv", VideoFormat{}, 4);
    ASSERT_TRUE(LoadVideo("A.ogv", 0.0, CountingSkip));
    EngineCore engineBefore = engine;
    VideoSettings videoBefore = videoSettings;
    int64 granule = VideoManager::granulePos;

    for (uint8 state : { STATE_VIDEO, STATE_IMAGE, STATE_DEVMENU }) {
        SCOPED_TRACE((int)state);
        sceneInfo.state = state;
        EXPECT_FALSE(LoadVideo("A.ogv", 0.0, nullptr));
        EXPECT_EQ(engine.storedState, engineBefore.storedState);
        EXPECT_EQ(engine.storedShaderID, engineBefore.storedShaderID);
        EXPECT_EQ(engine.skipCallback, &CountingSkip);
        EXPECT_EQ(videoSettings.screenShader, videoBefore.screenShader);
        EXPECT_EQ(VideoManager::granulePos, granule);
        EXPECT_EQ(sceneInfo.state, state);
    }
    sceneInfo.state = STATE_VIDEO;
    EXPECT_EQ(RunVideoFrames(100), 8);
    EXPECT_EQ(sceneInfo.state, STATE_RUNNING);

    // A still image with no video: refused too.
    sceneInfo.state = STATE_IMAGE;
    EXPECT_FALSE(LoadVideo("A.ogv", 0.0, nullptr));
    EXPECT_FALSE(VideoManager::active);
    EXPECT_EQ(videoSettings.screenCount, 1);

    // v3: game mode 9 while it plays, back to the mode it came from; refused while mode 9 shows.
    engine.version = 3;
    sceneInfo.state = STATE_RUNNING;
    Legacy::gameMode = 1;
    ASSERT_TRUE(LoadVideo("A.ogv", 0.0, nullptr));
    EXPECT_EQ(Legacy::gameMode, 9);
    EXPECT_EQ(sceneInfo.state, STATE_RUNNING);
    EXPECT_EQ(engine.storedState, 1);
    CloseVideo();
    EXPECT_FALSE(LoadVideo("A.ogv", 0.0, nullptr));
    Legacy::gameMode = 1;
    ASSERT_TRUE(LoadVideo("A.ogv", 0.0, nullptr));
    int32 frames = 0;
    while (Legacy::gameMode == 9 && frames < 100) {
        ProcessVideo();
        ++frames;
    }
    EXPECT_EQ(frames, 8);
    EXPECT_EQ(Legacy::gameMode, 1);

    engine.version = 4;
    EXPECT_FALSE(LoadVideo("A.ogv", 0.0, nullptr));
    EXPECT_EQ(Legacy::gameMode, 1);
}

// Files that are no usable video are refused with their log line and change nothing; a file cut in
// its frames plays what it holds and ends; a stream of another kind beside the video is ignored.
TEST_F(Video, BadFilesAreRefusedAndNeverHang)
{
    VideoFormat plain;
    std::vector<uint8_t> good = MakeTheoraVideo(plain, 8, DrawGradient);
    std::vector<uint8_t> headersOnly = MakeTheoraVideo(plain, 0, DrawGradient);
    ASSERT_GT(good.size(), headersOnly.size());
    VideoFormat noComment = plain;
    noComment.droppedHeader = 1;
    VideoFormat noIdentification = plain;
    noIdentification.droppedHeader = 0;
    VideoFormat large = plain;
    large.width = 1040;
    large.height = 64;
    std::vector<uint8_t> noise(5000);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = (uint8_t)(i * 131 + (i >> 7));

    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *logLine; // null: no error line
    };
    const Case cases[] = {
        { "not Ogg at all", noise, nullptr },
        { "Ogg without Theora", MakeOggStream(77, { { 1, 'v', 'o', 'r', 'b', 'i', 's' }, { 3, 4, 5 }, { 6 } }), nullptr },
        { "no identification header", MakeTheoraVideo(noIdentification, 2, DrawGradient), nullptr },
        { "cut inside the headers", std::vector<uint8_t>(headersOnly.begin(), headersOnly.begin() + headersOnly.size() / 2),
          "ERROR: Reached end of file while searching for codec headers." },
        { "comment header left out", MakeTheoraVideo(noComment, 2, DrawGradient),
          "ERROR: failed to parse theora stream headers. corrupted stream?" },
        { "headers and no frame", headersOnly, "ERROR: Reached end of file while searching for the first video frame." },
        { "larger than the video buffer", MakeTheoraVideo(large, 1, DrawGradient),
          "ERROR: video frames of 1040x64 do not fit the 1024x512 video buffer" },
        { "empty file", {}, nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir + "/log.txt");
        Write("Data/Video/Bad.ogv", c.bytes);
        sceneInfo.state = STATE_PAUSED;
        ZelkTest::testDevice.videoFrames = 0;
        EXPECT_FALSE(LoadVideo("Bad.ogv", 0.0, nullptr));
        EXPECT_EQ(sceneInfo.state, STATE_PAUSED);
        EXPECT_EQ(videoSettings.screenCount, 1);
        EXPECT_EQ(videoSettings.screenShader, 2);
        EXPECT_EQ(ZelkTest::testDevice.videoFrames, 0);
        EXPECT_FALSE(VideoManager::active);
        if (c.logLine)
            EXPECT_NE(Log().find(c.logLine), std::string::npos) << Log();
        else
            EXPECT_EQ(Log().find("ERROR"), std::string::npos) << Log();
    }
    EXPECT_FALSE(LoadVideo("Missing.ogv", 0.0, nullptr));
    EXPECT_FALSE(LoadVideo(nullptr, 0.0, nullptr));

    // Cut in the frames: the frames it holds, then the end, in bounded time.
    sceneInfo.state = STATE_RUNNING;
    Write("Data/Video/Cut.ogv", std::vector<uint8_t>(good.begin(), good.begin() + (headersOnly.size() + good.size()) / 2));
    ASSERT_TRUE(LoadVideo("Cut.ogv", 0.0, nullptr));
    EXPECT_LT(RunVideoFrames(100), 16);
    EXPECT_EQ(sceneInfo.state, STATE_RUNNING);
    EXPECT_LT(ZelkTest::testDevice.videoFrames, 8);

    // Another stream starting first and running between the frames.
    VideoFormat withForeign = plain;
    withForeign.foreignStream = true;
    WriteVideo("Mixed.ogv", withForeign, 8);
    ZelkTest::testDevice.videoFrames = 0;
    ASSERT_TRUE(LoadVideo("Mixed.ogv", 0.0, nullptr));
    EXPECT_EQ(RunVideoFrames(100), 16);
    EXPECT_EQ(ZelkTest::testDevice.videoFrames, 8);
}

// The packing never writes past the video frame buffer, whatever size it is given.
TEST_F(Video, OversizedFramesAreCroppedToTheBuffer)
{
    const int32 w = 2048, h = 1024;
    std::vector<uint8> y((size_t)w * h, 200), chroma((size_t)w * h, 60);
    for (bool32 shaders : { true, false }) {
        videoSettings.shaderSupport = shaders;
        PackVideoFrame(w, h, y.data(), chroma.data(), chroma.data(), w, w, w, w, h);
        EXPECT_EQ(Pixel(VIDEOBUFFER_WIDTH - 1, VIDEOBUFFER_HEIGHT - 1), shaders ? 0xFFC83C3Cu : 0xFFC8C8C8u);
    }
    PackVideoFrame(-5, 9, y.data(), nullptr, nullptr, w, w, w, 0, 0);
    PackVideoFrame(9, 9, nullptr, nullptr, nullptr, w, w, w, 0, 0);

    // Exactly the buffer's size plays.
    VideoFormat full;
    full.width = VIDEOBUFFER_WIDTH;
    full.height = VIDEOBUFFER_HEIGHT;
    full.quality = 10;
    WriteVideo("Full.ogv", full, 1);
    EXPECT_TRUE(LoadVideo("Full.ogv", 0.0, nullptr));
}

// The video leaves the user's unsaved changes waiting to be saved, and a save while it plays keeps the
// user's shader, not the video's.
TEST_F(Video, KeepsTheUsersSettings)
{
    WriteVideo("A.ogv", VideoFormat{}, 3);
    for (bool32 pending : { false, true }) {
        changedVideoSettings = pending;
        ASSERT_TRUE(LoadVideo("A.ogv", 0.0, nullptr));
        EXPECT_EQ(changedVideoSettings, pending);
        EXPECT_EQ(videoSettings.screenShader, 4);
        if (pending) {
            SaveSettingsINI(false);
            std::vector<uint8_t> bytes = ReadBack("Settings.ini");
            std::string text(bytes.begin(), bytes.end());
            EXPECT_NE(text.find("screenShader=2\n"), std::string::npos) << text;
        }
        RunVideoFrames(100);
        EXPECT_EQ(changedVideoSettings, pending);
    }
}

// An error screen over the video comes back to it, and the video still returns to where it started;
// a video whose state is left for another (a scene reload) gives the screens back and lets the next
// video start.
TEST_F(Video, WayBackSurvivesAnErrorAndAnAbandonedVideoLetsGo)
{
    WriteVideo("A.ogv", VideoFormat{}, 4);
    sceneInfo.state = STATE_PAUSED;
    ASSERT_TRUE(LoadVideo("A.ogv", 0.0, nullptr));
    ProcessEngine();

    // The error screen takes the video state as its way back.
    engine.storedState = STATE_VIDEO;
    sceneInfo.state = STATE_ERROR;
    ProcessEngine();
    EXPECT_TRUE(VideoManager::active);
    sceneInfo.state = (uint8)engine.storedState;
    RunVideoFrames(100);
    EXPECT_EQ(sceneInfo.state, STATE_PAUSED);
    EXPECT_EQ(videoSettings.screenShader, 2);

    ASSERT_TRUE(LoadVideo("A.ogv", 0.0, nullptr));
    sceneInfo.state = STATE_LOAD;
    videoSettings.screenShader = FindShader("YUV-420");
    ProcessEngine();
    EXPECT_FALSE(VideoManager::active);
    EXPECT_EQ(videoSettings.screenCount, 1);
    EXPECT_EQ(videoSettings.screenShader, 2);
    sceneInfo.state = STATE_RUNNING;
    EXPECT_TRUE(LoadVideo("A.ogv", 0.0, nullptr));

    // The video state with nothing open goes back to the running game.
    CloseVideo();
    sceneInfo.state = STATE_VIDEO;
    videoSettings.screenCount = 0;
    ProcessEngine();
    EXPECT_EQ(sceneInfo.state, STATE_RUNNING);
    EXPECT_EQ(videoSettings.screenCount, 1);
}
