// Video playback: reading, decoding and presenting one Theora video at a time.
#include "graphics/Video.hpp"
#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/SceneState.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"

#include <cstdio>
#include <cstring>

// Video playback: the Ogg pages and the Theora stream of one video, its frame clock, and the packing
// of decoded frames into the video frame buffer.

using namespace Zelk;

FileInfo VideoManager::file;
ogg_sync_state VideoManager::oy;
ogg_page VideoManager::og;
ogg_packet VideoManager::op;
ogg_stream_state VideoManager::to;
th_info VideoManager::ti;
th_comment VideoManager::tc;
th_dec_ctx *VideoManager::td = nullptr;
th_setup_info *VideoManager::ts = nullptr;
int32 VideoManager::pixelFormat = 0;
int64 VideoManager::granulePos = 0;
bool32 VideoManager::initializing = false;
bool32 VideoManager::active = false;
int32 VideoManager::returnState = 1;
int32 VideoManager::returnShader = 0;

namespace
{

#define VIDEO_CHUNK_SIZE (0x1000)

// The coded frame may be larger than its picture by the picture's offset and the rounding to whole
// blocks; frames beyond this are refused before a decoder is made for them.
#define VIDEO_FRAME_LIMIT_X (VIDEOBUFFER_WIDTH + 0x200)
#define VIDEO_FRAME_LIMIT_Y (VIDEOBUFFER_HEIGHT + 0x200)

// A frame falls due when the clock reaches its end time. The clock and the end times are sums and
// products of frame periods that meet exactly in theory; the slack keeps rounding from holding a frame
// back by one engine frame.
const double frameDueSlack = 1e-6;

// Which parts of the record hold something to release.
bool32 syncReady = false;
bool32 streamReady = false;
bool32 headersReady = false;

// A legacy v3 game plays its videos through a game mode of its own, which the start-up's hooks enter
// and leave; the current generation plays them through its scene states.
inline bool32 LegacyVideoMode()
{
    return engine.version == ENGINE_V3 && graphicsHooks.legacyVideoShowing && graphicsHooks.enterLegacyVideo
           && graphicsHooks.leaveLegacyVideo;
}

// Reads up to one chunk of the file into the page layer; the number of bytes read, 0 at the end.
int32 ReadVideoChunk()
{
    FileInfo *file = &VideoManager::file;
    int32 remaining = file->fileSize - file->readPos;
    int32 size = remaining < VIDEO_CHUNK_SIZE ? remaining : VIDEO_CHUNK_SIZE;
    if (!file->file || size <= 0)
        return 0;
    char *buffer = ogg_sync_buffer(&VideoManager::oy, size);
    if (!buffer)
        return 0;
    ReadBytes(file, buffer, size);
    ogg_sync_wrote(&VideoManager::oy, size);
    return size;
}

void ReleaseVideo()
{
    CloseFile(&VideoManager::file);
    if (VideoManager::td)
        th_decode_free(VideoManager::td);
    VideoManager::td = nullptr;
    if (VideoManager::ts)
        th_setup_free(VideoManager::ts);
    VideoManager::ts = nullptr;
    if (streamReady)
        ogg_stream_clear(&VideoManager::to);
    if (headersReady) {
        th_comment_clear(&VideoManager::tc);
        th_info_clear(&VideoManager::ti);
    }
    if (syncReady)
        ogg_sync_clear(&VideoManager::oy);
    streamReady = headersReady = syncReady = false;
    VideoManager::active = false;
    VideoManager::initializing = false;
}

// The header search: every stream that begins gets its first packet tried as a Theora
// identification header, and the first one that takes it becomes the video's stream. The first page
// that begins no stream ends the search (it belongs to the stream found, if any). False without a
// Theora stream.
bool32 FindTheoraStream()
{
    for (;;) {
        if (!ReadVideoChunk())
            return streamReady;
        while (ogg_sync_pageout(&VideoManager::oy, &VideoManager::og) > 0) {
            ogg_page *page = &VideoManager::og;
            if (!ogg_page_bos(page)) {
                if (streamReady)
                    ogg_stream_pagein(&VideoManager::to, page);
                return streamReady;
            }

            ogg_stream_state test;
            ogg_stream_init(&test, ogg_page_serialno(page));
            ogg_stream_pagein(&test, page);
            bool32 taken = false;
            if (!streamReady && ogg_stream_packetout(&test, &VideoManager::op) > 0)
                taken = th_decode_headerin(&VideoManager::ti, &VideoManager::tc, &VideoManager::ts, &VideoManager::op) > 0;
            if (taken) {
                memcpy(&VideoManager::to, &test, sizeof(test));
                streamReady = true;
            }
            else {
                ogg_stream_clear(&test);
            }
        }
    }
}

// The comment and setup headers, from the video's stream, reading on as long as they are not complete.
bool32 ReadRemainingHeaders()
{
    int32 headers = 1;
    while (headers < 3) {
        int32 result = ogg_stream_packetout(&VideoManager::to, &VideoManager::op);
        if (result > 0) {
            if (th_decode_headerin(&VideoManager::ti, &VideoManager::tc, &VideoManager::ts, &VideoManager::op) <= 0) {
                PrintLog(PRINT_NORMAL, "ERROR: failed to parse theora stream headers. corrupted stream?");
                return false;
            }
            ++headers;
            continue;
        }
        if (result < 0) {
            PrintLog(PRINT_NORMAL, "ERROR: failed to parse theora stream headers. corrupted stream?");
            return false;
        }
        if (ogg_sync_pageout(&VideoManager::oy, &VideoManager::og) > 0)
            ogg_stream_pagein(&VideoManager::to, &VideoManager::og);
        else if (!ReadVideoChunk()) {
            PrintLog(PRINT_NORMAL, "ERROR: Reached end of file while searching for codec headers.");
            return false;
        }
    }
    return true;
}

inline int32 Min(int32 a, int32 b) { return a < b ? a : b; }

// Hands a decoded frame to the render device: the picture from its offset on (the offset rounded down
// to even), as large as the picture reaches and never past the planes.
void UploadVideoFrame(th_ycbcr_buffer planes)
{
    const th_info &ti = VideoManager::ti;
    int32 x0 = (int32)(ti.pic_x & ~1u), y0 = (int32)(ti.pic_y & ~1u);
    int32 width = Min((int32)(ti.pic_x + ti.pic_width), planes[0].width) - x0;
    int32 height = Min((int32)(ti.pic_y + ti.pic_height), planes[0].height) - y0;

    bool32 halfWidth = VideoManager::pixelFormat == TH_PF_420 || VideoManager::pixelFormat == TH_PF_422;
    bool32 halfHeight = VideoManager::pixelFormat == TH_PF_420;
    int32 cx = halfWidth ? (int32)ti.pic_x / 2 : x0;
    int32 cy = halfHeight ? (int32)ti.pic_y / 2 : y0;
    // The chroma the packing reads (half the picture, rounded up) stays inside the chroma planes.
    int32 chromaW = Min(planes[1].width, planes[2].width) - cx;
    int32 chromaH = Min(planes[1].height, planes[2].height) - cy;
    width = Min(width, halfWidth ? chromaW * 2 : chromaW);
    height = Min(height, halfHeight ? chromaH * 2 : chromaH);
    if (width <= 0 || height <= 0)
        return;

    uint8 *y = planes[0].data + (ptrdiff_t)y0 * planes[0].stride + x0;
    uint8 *cb = planes[1].data + (ptrdiff_t)cy * planes[1].stride + cx;
    uint8 *cr = planes[2].data + (ptrdiff_t)cy * planes[2].stride + cx;
    switch (VideoManager::pixelFormat) {
        case TH_PF_420:
            RenderDevice::SetupVideoTexture_YUV420(width, height, y, cb, cr, planes[0].stride, planes[1].stride, planes[2].stride);
            break;
        case TH_PF_422:
            RenderDevice::SetupVideoTexture_YUV422(width, height, y, cb, cr, planes[0].stride, planes[1].stride, planes[2].stride);
            break;
        case TH_PF_444:
            RenderDevice::SetupVideoTexture_YUV444(width, height, y, cb, cr, planes[0].stride, planes[1].stride, planes[2].stride);
            break;
        default: break;
    }
}

// Decodes the next packet of the video's stream, reading on while none is ready: at most one frame.
// False when the file ended first. Every pass through the loop takes a packet, a page or a chunk, so
// it ends with the file.
bool32 DecodeNextPacket()
{
    for (;;) {
        int32 result = ogg_stream_packetout(&VideoManager::to, &VideoManager::op);
        if (result > 0) {
            if (th_decode_packetin(VideoManager::td, &VideoManager::op, &VideoManager::granulePos) == 0) {
                th_ycbcr_buffer planes;
                if (th_decode_ycbcr_out(VideoManager::td, planes) == 0)
                    UploadVideoFrame(planes);
            }
            VideoManager::initializing = false;
            return true;
        }
        if (result < 0)
            continue; // a gap in the stream: the packet after it

        // Pages already read (the header search leaves some) go first, then the next chunk's.
        if (ogg_sync_pageout(&VideoManager::oy, &VideoManager::og) > 0) {
            ogg_stream_pagein(&VideoManager::to, &VideoManager::og);
            continue;
        }
        if (!ReadVideoChunk())
            return false;
    }
}

void EndVideoPlayback()
{
    ReleaseVideo();
    videoSettings.screenCount = 1;
    videoSettings.screenShader = VideoManager::returnShader;
    if (LegacyVideoMode())
        graphicsHooks.leaveLegacyVideo(VideoManager::returnState);
    else
        sceneInfo.state = (uint8)VideoManager::returnState;
}

// One row of the packing, in blocks of 16 samples and then the rest.
template <bool Colour> inline void PackRow(uint32 *dst, const uint8 *y, const uint8 *cb, const uint8 *cr, int32 count)
{
    int32 x = 0;
    for (; x + 16 <= count; x += 16) {
        for (int32 i = 0; i < 16; ++i) {
            uint32 luma = y[x + i];
            dst[x + i] = Colour ? 0xFF000000u | (luma << 16) | ((uint32)cb[x + i] << 8) | cr[x + i] : 0xFF000000u | (luma * 0x010101u);
        }
    }
    for (; x < count; ++x) {
        uint32 luma = y[x];
        dst[x] = Colour ? 0xFF000000u | (luma << 16) | ((uint32)cb[x] << 8) | cr[x] : 0xFF000000u | (luma * 0x010101u);
    }
}

// Luma alone in red, for the columns of a colour picture that lie beyond its chroma.
inline void PackLumaRow(uint32 *dst, const uint8 *y, int32 count)
{
    for (int32 x = 0; x < count; ++x)
        dst[x] = 0xFF000000u | ((uint32)y[x] << 16);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Loading and playback

bool32 Zelk::LoadVideo(const char *fileName, double startDelay, bool32 (*skipCallback)())
{
    // One screen at a time: a video over a video or a still image would take the showing screen as
    // its way back. The older generation without a video state plays none.
    if (!fileName || VideoManager::active || engine.version == ENGINE_V4)
        return false;
    bool32 legacyMode = LegacyVideoMode();
    if (engine.version == ENGINE_V3 && !legacyMode)
        return false;
    if (legacyMode ? graphicsHooks.legacyVideoShowing() : (sceneInfo.state == STATE_VIDEO || sceneInfo.state == STATE_IMAGE))
        return false;

    char path[0x80];
    snprintf(path, sizeof(path), "Data/Video/%s", fileName);
    InitFileInfo(&VideoManager::file);
    if (!LoadFile(&VideoManager::file, path, FMODE_RB))
        return false;

    ogg_sync_init(&VideoManager::oy);
    th_comment_init(&VideoManager::tc);
    th_info_init(&VideoManager::ti);
    syncReady = headersReady = true;
    VideoManager::ts = nullptr;

    if (!FindTheoraStream() || !ReadRemainingHeaders()) {
        ReleaseVideo();
        return false;
    }

    const th_info &ti = VideoManager::ti;
    if (ti.pic_width > VIDEOBUFFER_WIDTH || ti.pic_height > VIDEOBUFFER_HEIGHT || ti.frame_width > VIDEO_FRAME_LIMIT_X
        || ti.frame_height > VIDEO_FRAME_LIMIT_Y) {
        PrintLog(PRINT_NORMAL, "ERROR: video frames of %ux%u do not fit the %dx%d video buffer", ti.pic_width, ti.pic_height,
                 VIDEOBUFFER_WIDTH, VIDEOBUFFER_HEIGHT);
        ReleaseVideo();
        return false;
    }

    VideoManager::td = th_decode_alloc(&VideoManager::ti, VideoManager::ts);
    th_setup_free(VideoManager::ts);
    VideoManager::ts = nullptr;
    if (!VideoManager::td) {
        PrintLog(PRINT_NORMAL, "ERROR: failed to parse theora stream headers. corrupted stream?");
        ReleaseVideo();
        return false;
    }
    VideoManager::pixelFormat = ti.pixel_fmt;
    int32 postProcessing = 0;
    th_decode_ctl(VideoManager::td, TH_DECCTL_SET_PPLEVEL, &postProcessing, sizeof(postProcessing));

    // The first frame, before anything of the engine changes: a file that holds headers and no frame
    // is refused as it stands.
    VideoManager::granulePos = 0;
    VideoManager::initializing = true;
    if (!DecodeNextPacket()) {
        PrintLog(PRINT_NORMAL, "ERROR: Reached end of file while searching for the first video frame.");
        ReleaseVideo();
        return false;
    }
    VideoManager::active = true;

    // The way back, then the video's screen: the image texture through the shader for its layout.
    engine.storedShaderID = videoSettings.screenShader;
    engine.storedState = legacyMode ? graphicsHooks.enterLegacyVideo() : sceneInfo.state;
    VideoManager::returnShader = engine.storedShaderID;
    VideoManager::returnState = engine.storedState;
    videoSettings.screenCount = 0;
    engine.displayTime = 0;
    engine.videoStartDelay = AudioDeviceBase::audioState == 1 ? startDelay : 0;

    const char *shaderName = nullptr;
    switch (VideoManager::pixelFormat) {
        case TH_PF_420: shaderName = "YUV-420"; break;
        case TH_PF_422: shaderName = "YUV-422"; break;
        case TH_PF_444: shaderName = "YUV-444"; break;
        default: break;
    }
    int32 shader = FindShader(shaderName);
    if (shader >= 0)
        videoSettings.screenShader = shader;

    engine.skipCallback = skipCallback;
    if (!legacyMode)
        sceneInfo.state = STATE_VIDEO;
    return true;
}

void Zelk::ProcessVideo()
{
    // The video state with nothing open (set by game logic, or left over from a released video) has
    // no way back of its own: the game goes on running, on its screens.
    if (!VideoManager::active) {
        videoSettings.screenCount = 1;
        if (LegacyVideoMode())
            graphicsHooks.leaveLegacyVideo(-1);
        else
            sceneInfo.state = STATE_RUNNING;
        return;
    }

    if (!VideoManager::initializing) {
        double clock = GetVideoStreamPos();
        if (clock <= -1.0)
            clock = engine.displayTime + 1.0 / 60.0;
        engine.displayTime = clock;
        double frameEnd = th_granule_time(VideoManager::td, VideoManager::granulePos);

        if (graphicsHooks.raiseMediaSkip)
            graphicsHooks.raiseMediaSkip(engine.skipCallback);
        if (engine.skipCallback && engine.skipCallback()) {
            EndVideoPlayback();
            return;
        }
        // A callback may have released the video.
        if (!VideoManager::active)
            return;
        if (engine.displayTime < frameEnd + engine.videoStartDelay - frameDueSlack)
            return; // the last frame stays on screen
    }

    if (!DecodeNextPacket())
        EndVideoPlayback();
}

void Zelk::CloseVideo()
{
    if (!VideoManager::active)
        return;
    ReleaseVideo();
    videoSettings.screenCount = 1;
    videoSettings.screenShader = VideoManager::returnShader;
}

// ---------------------------------------------------------------------------------------------
// Packing

void Zelk::PackVideoFrame(int32 width, int32 height, const uint8 *y, const uint8 *cb, const uint8 *cr, int32 yStride,
                          int32 cbStride, int32 crStride, int32 chromaWidth, int32 chromaHeight)
{
    uint32 *pixels = (uint32 *)RenderDevice::videoBuffer;
    if (!pixels || !y)
        return;
    // Frames larger than the buffer are cropped to it.
    int32 w = width < 0 ? 0 : Min(width, VIDEOBUFFER_WIDTH);
    int32 h = height < 0 ? 0 : Min(height, VIDEOBUFFER_HEIGHT);

    if (videoSettings.shaderSupport && cb && cr) {
        int32 cw = chromaWidth < 0 ? 0 : Min(chromaWidth, w);
        int32 ch = chromaHeight < 0 ? 0 : Min(chromaHeight, h);
        for (int32 row = 0; row < h; ++row) {
            uint32 *dst = pixels + (size_t)row * VIDEOBUFFER_WIDTH;
            const uint8 *ys = y + (ptrdiff_t)row * yStride;
            int32 done = 0;
            if (row < ch) {
                PackRow<true>(dst, ys, cb + (ptrdiff_t)row * cbStride, cr + (ptrdiff_t)row * crStride, cw);
                done = cw;
            }
            PackLumaRow(dst + done, ys + done, w - done);
        }
    }
    else {
        for (int32 row = 0; row < h; ++row)
            PackRow<false>(pixels + (size_t)row * VIDEOBUFFER_WIDTH, y + (ptrdiff_t)row * yStride, nullptr, nullptr, w);
    }
}
