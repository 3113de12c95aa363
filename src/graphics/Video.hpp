#pragma once
// Video playback: one Theora video at a time, read from "Data/Video/" through the data-file layer in
// chunks, decoded one frame per engine frame and packed into the video frame buffer behind the image
// texture, where the YUV screen shaders turn it into colour. Included by the callers only: the engine
// states, the function tables, both halves of the render device and their tests.

#include "core/Reader.hpp"
#include "core/Types.hpp"

#include <ogg/ogg.h>
#include <theora/theoradec.h>

namespace Zelk
{

// The video that plays (static members only; there are no instances).
struct VideoManager {
    static FileInfo file;
    static ogg_sync_state oy;
    static ogg_page og;
    static ogg_packet op;
    static ogg_stream_state to;
    static th_info ti;
    static th_comment tc;
    static th_dec_ctx *td;
    static th_setup_info *ts;
    static int32 pixelFormat; // 0 = 4:2:0, 2 = 4:2:2, 3 = 4:4:4
    static int64 granulePos;  // of the last decoded frame
    static bool32 initializing;

    // A video is open (from a successful LoadVideo until its playback ends or is abandoned).
    static bool32 active;
    // The way back, kept here as well as in engine.storedState and engine.storedShaderID: an error
    // screen raised over the video stores the video state there, and the video must still return to
    // where it started.
    static int32 returnState;
    static int32 returnShader;
};

// Starts "Data/Video/<fileName>": parses its Theora headers, shows its first frame and switches the
// engine into the video state (engine state 9, or legacy v3 game mode 9). False, with nothing
// changed, while a video or a still image shows, when the file is missing, holds no usable Theora
// stream, has frames larger than the video frame buffer or ends before its first frame. The
// changed-settings flag is left as it was. skipCallback, when set, is asked on every later frame and
// ends the video by returning true.
bool32 LoadVideo(const char *fileName, double startDelay, bool32 (*skipCallback)());

// One frame of playback: advances the video clock by the music stream's position or by 1/60 s, runs
// mod callback 9 and the skip callback, and decodes at most one frame once it is due. At the end of
// the file or on a skip: screen count 1, the shader and the state from before the video.
void ProcessVideo();

// Closes a video whose state was left without the video ending (a scene reload, game logic changing
// the state): the decoder and the file are released and the screens given back (screen count 1, the
// shader from before the video); the engine state is left alone. Nothing when no video is open.
void CloseVideo();

// Fills the video frame buffer (RenderDevice::videoBuffer, when there is one) from three planes: luma
// in red over width x height, the colour differences in green and blue over the top-left chromaWidth
// x chromaHeight pixels; without shader support (or without chroma planes) luma alone, as grey. The
// picture is cropped to the buffer's 1024 x 512; the rest of the buffer keeps its contents. Strides
// may be negative (rows stored bottom-up).
void PackVideoFrame(int32 width, int32 height, const uint8 *y, const uint8 *cb, const uint8 *cr, int32 yStride,
                    int32 cbStride, int32 crStride, int32 chromaWidth, int32 chromaHeight);

} // namespace Zelk
