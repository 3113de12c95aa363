// The video writer: Ogg Theora files encoded from Y'CbCr pictures.
#include "VideoWriter.hpp"

#include <ogg/ogg.h>
#include <theora/theoraenc.h>

#include <cstring>

using namespace Zelk;

namespace
{

// Pages of both streams are mixed in one file and a reader sorts them by serial number, so the two
// values must differ.
const uint32_t videoSerial = 0x7A656C6B;
const uint32_t foreignSerial = 0x00A0D10;

// Copies the page at once, because header and body point into the stream's own buffers, which the
// next call on that stream may reuse.
void AppendPage(std::vector<uint8_t> &file, const ogg_page &page)
{
    file.insert(file.end(), page.header, page.header + page.header_len);
    file.insert(file.end(), page.body, page.body + page.body_len);
}

// Every page the stream holds, the last one cut short when `flush` is set.
void AppendPages(std::vector<uint8_t> &file, ogg_stream_state *stream, bool flush)
{
    ogg_page page;
    // A pageout waits until libogg has enough data for a page, while a flush forces out what is
    // queued, so a flush decides where a page ends.
    while (flush ? ogg_stream_flush(stream, &page) > 0 : ogg_stream_pageout(stream, &page) > 0)
        AppendPage(file, page);
}

void AddPacket(ogg_stream_state *stream, const std::vector<uint8_t> &bytes, int64_t number, bool first, bool last)
{
    ogg_packet packet = {};
    // The cast is only for libogg's non-const field: packetin copies the bytes, so a temporary
    // vector may be passed in.
    packet.packet = const_cast<unsigned char *>(bytes.data());
    packet.bytes = (long)bytes.size();
    packet.b_o_s = first;
    packet.e_o_s = last;
    // The granule position is just the packet's index here, not a time. Packets from the Theora
    // encoder bypass this helper and keep the positions the encoder gave them.
    packet.granulepos = number;
    packet.packetno = number;
    ogg_stream_packetin(stream, &packet);
}

// The foreign stream: a packet that no video decoder takes for a header.
std::vector<uint8_t> ForeignPacket(int32_t number)
{
    // Theora header packets start with a byte from 0x80 to 0x82, so 0x7F cannot match one.
    std::vector<uint8_t> bytes = { 0x7F, 'n', 'o', 't', 'v', 'i', 'd', 'e', 'o' };
    bytes.push_back((uint8_t)number);
    return bytes;
}

} // namespace

// Halved sizes round up so that an odd last column or row keeps its chroma sample: 65 x 49 gives
// 33 x 25 in 4:2:0 and 33 x 49 in 4:2:2.
void Zelk::VideoChromaSize(const VideoFormat &format, int32_t *width, int32_t *height)
{
    bool halfWidth = format.pixelFormat == TH_PF_420 || format.pixelFormat == TH_PF_422;
    bool halfHeight = format.pixelFormat == TH_PF_420;
    *width = halfWidth ? (format.width + 1) / 2 : format.width;
    *height = halfHeight ? (format.height + 1) / 2 : format.height;
}

// Page order in the file is simply the order in which the two streams are flushed into it. With a
// frameCount of 0 the frame loop is skipped and no video page follows the headers.
std::vector<uint8_t> Zelk::MakeTheoraVideo(const VideoFormat &format, int32_t frameCount,
                                           const std::function<void(int32_t frame, VideoPicture &picture)> &draw)
{
    std::vector<uint8_t> file;

    th_info info;
    th_info_init(&info);
    // Theora codes frames in whole 16 x 16 blocks, so offset plus size is rounded up: a width of
    // 424 at offset 0 gives 432, while a height of 240 stays 240.
    info.frame_width = (uint32_t)(format.pictureX + format.width + 15) & ~15u;
    info.frame_height = (uint32_t)(format.pictureY + format.height + 15) & ~15u;
    info.pic_width = (uint32_t)format.width;
    info.pic_height = (uint32_t)format.height;
    info.pic_x = (uint32_t)format.pictureX;
    info.pic_y = (uint32_t)format.pictureY;
    info.fps_numerator = (uint32_t)format.fpsNumerator;
    info.fps_denominator = (uint32_t)format.fpsDenominator;
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = (th_pixel_fmt)format.pixelFormat;
    // Without a target bitrate the encoder works from the quality value.
    info.target_bitrate = 0;
    info.quality = format.quality;
    // The low 6 bits of a granule position count the frames since the last key frame, which limits
    // key frames to at most 64 frames apart.
    info.keyframe_granule_shift = 6;

    th_enc_ctx *encoder = th_encode_alloc(&info);
    if (!encoder) {
        th_info_clear(&info);
        return file;
    }

    ogg_stream_state stream, foreign;
    ogg_stream_init(&stream, (int)videoSerial);
    ogg_stream_init(&foreign, (int)foreignSerial);
    int32_t foreignPackets = 0;
    if (format.foreignStream) {
        // Ogg wants the opening page of each stream before other pages, so this one is flushed
        // ahead of the video headers.
        AddPacket(&foreign, ForeignPacket(foreignPackets), foreignPackets, true, false);
        ++foreignPackets;
        AppendPages(file, &foreign, true);
    }

    // The headers: the identification header alone on the first page, the other two after it.
    th_comment comment;
    th_comment_init(&comment);
    ogg_packet packet;
    for (int32_t header = 0; th_encode_flushheader(encoder, &comment, &packet) > 0; ++header) {
        // A dropped header is still taken from the encoder, since all of them must be drawn before
        // the first frame goes in.
        if (header != format.droppedHeader)
            ogg_stream_packetin(&stream, &packet);
        if (header == 0)
            AppendPages(file, &stream, true);
    }
    AppendPages(file, &stream, true);
    th_comment_clear(&comment);

    // The coded frame: the picture at its offset, black around it.
    int32_t chromaW = 0, chromaH = 0;
    VideoChromaSize(format, &chromaW, &chromaH);
    bool halfWidth = format.pixelFormat != TH_PF_444;
    bool halfHeight = format.pixelFormat == TH_PF_420;
    th_ycbcr_buffer planes;
    std::vector<uint8_t> frameY(info.frame_width * info.frame_height);
    // The frame size is a multiple of 16, so these halves are exact, and the rounded-up picture
    // chroma still fits.
    uint32_t planeW = halfWidth ? info.frame_width / 2 : info.frame_width;
    uint32_t planeH = halfHeight ? info.frame_height / 2 : info.frame_height;
    std::vector<uint8_t> frameCb(planeW * planeH), frameCr(planeW * planeH);
    // These entries point into the three vectors, which must not be resized from here on; each
    // frame only overwrites their contents.
    planes[0] = { (int)info.frame_width, (int)info.frame_height, (int)info.frame_width, frameY.data() };
    planes[1] = { (int)planeW, (int)planeH, (int)planeW, frameCb.data() };
    planes[2] = { (int)planeW, (int)planeH, (int)planeW, frameCr.data() };
    int32_t chromaX = halfWidth ? format.pictureX / 2 : format.pictureX;
    int32_t chromaY = halfHeight ? format.pictureY / 2 : format.pictureY;

    VideoPicture picture;
    picture.width = format.width;
    picture.height = format.height;
    picture.chromaWidth = chromaW;
    picture.chromaHeight = chromaH;

    for (int32_t frame = 0; frame < frameCount; ++frame) {
        // Refilled for each frame so that nothing drawn earlier carries over. The callback must
        // leave the plane sizes alone, as the copies below rely on them.
        picture.y.assign((size_t)format.width * format.height, 16);
        picture.cb.assign((size_t)chromaW * chromaH, 128);
        picture.cr.assign((size_t)chromaW * chromaH, 128);
        if (draw)
            draw(frame, picture);

        memset(frameY.data(), 16, frameY.size());
        memset(frameCb.data(), 128, frameCb.size());
        memset(frameCr.data(), 128, frameCr.size());
        for (int32_t row = 0; row < format.height; ++row)
            memcpy(&frameY[(size_t)(row + format.pictureY) * info.frame_width + format.pictureX], &picture.y[(size_t)row * format.width],
                   (size_t)format.width);
        for (int32_t row = 0; row < chromaH; ++row) {
            // For a 64-wide 4:2:0 picture at offset (16, 16), planeW is 40 and row 0 starts at 8 *
            // 40 + 8 = 328.
            size_t at = (size_t)(row + chromaY) * planeW + chromaX;
            memcpy(&frameCb[at], &picture.cb[(size_t)row * chromaW], (size_t)chromaW);
            memcpy(&frameCr[at], &picture.cr[(size_t)row * chromaW], (size_t)chromaW);
        }

        th_encode_ycbcr_in(encoder, planes);
        bool last = frame == frameCount - 1;
        // The encoder must be drained before it takes another frame. Passing `last` makes it mark
        // the final packet as the end of the stream.
        while (th_encode_packetout(encoder, last, &packet) > 0)
            ogg_stream_packetin(&stream, &packet);
        // A page per frame, so that a file cut anywhere keeps every frame before the cut.
        AppendPages(file, &stream, true);

        // Frames 0, 4, 8 and so on: 90 frames give 23 packets here, numbered 1 to 23 between the
        // opening packet 0 and the closing packet 24.
        if (format.foreignStream && frame % 4 == 0) {
            AddPacket(&foreign, ForeignPacket(foreignPackets), foreignPackets, false, false);
            ++foreignPackets;
            AppendPages(file, &foreign, true);
        }
    }
    AppendPages(file, &stream, true);
    if (format.foreignStream) {
        AddPacket(&foreign, ForeignPacket(foreignPackets), foreignPackets, false, true);
        AppendPages(file, &foreign, true);
    }

    ogg_stream_clear(&stream);
    ogg_stream_clear(&foreign);
    th_encode_free(encoder);
    th_info_clear(&info);
    return file;
}

// A single packet is marked both first and last, and an empty list gives an empty file. Packets
// after the first may share pages.
std::vector<uint8_t> Zelk::MakeOggStream(uint32_t serial, const std::vector<std::vector<uint8_t>> &packets)
{
    std::vector<uint8_t> file;
    ogg_stream_state stream;
    ogg_stream_init(&stream, (int)serial);
    for (size_t p = 0; p < packets.size(); ++p) {
        AddPacket(&stream, packets[p], (int64_t)p, p == 0, p + 1 == packets.size());
        if (p == 0)
            AppendPages(file, &stream, true);
    }
    AppendPages(file, &stream, true);
    ogg_stream_clear(&stream);
    return file;
}
