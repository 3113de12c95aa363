// The music stream's seeks: the walk over the pages of the file in the music pool that finds the page
// leading to a sample, and the seek that takes the decoder there and decodes up to the sample.
#include "audio/Audio.hpp"
#include "audio/AudioLocal.hpp"
#include "core/Types.hpp"

#include <cstring>

#include <vorbis/vorbisfile.h>

using namespace Zelk;

// Seeking is exact: the decoder goes to the page from which it reaches the sample and decodes up to
// it, so that a start position or a loop point goes on seamlessly. The page is the one the Ogg layer
// itself would take, found by walking the file in the music pool: libvorbisfile's own sample seek
// (ov_pcm_seek) can hand its stream a page whose bytes its read buffer has already overwritten when it
// looks for a sample on a stream's first page of a damaged file, and the stream then copies and moves
// memory by the sizes of two different pages. Its byte seek (ov_raw_seek) takes every page as it reads
// it.

namespace
{

// The frames the decoder decodes at a time on its way from a page to the sample it seeks.
#define STREAM_SEEK_FRAMES (1024)

// The Ogg page header, as the seek reads it: its size before the segment table, and the offsets of the
// checksum and of the number of segments. Serial numbers and granule positions are read by libogg.
#define OGG_PAGE_HEADER_SIZE   (27)
#define OGG_PAGE_CHECKSUM      (22)
#define OGG_PAGE_SEGMENT_COUNT (26)

// Reads the page at `offset` as the Ogg layer reads pages: "OggS", a segment table and a body inside
// the file, and a checksum that matches. False when no page starts there.
bool32 ReadStreamPage(int64 offset, ogg_page *page)
{
    const int64 end = StreamFileSize();
    if (offset < 0 || end - offset < OGG_PAGE_HEADER_SIZE)
        return false;
    uint8 *bytes = streamBuffer + offset;
    if (memcmp(bytes, "OggS", 4) != 0)
        return false;
    const int32 headerSize = OGG_PAGE_HEADER_SIZE + bytes[OGG_PAGE_SEGMENT_COUNT];
    if (end - offset < headerSize)
        return false;
    int64 bodySize = 0;
    for (int32 s = OGG_PAGE_HEADER_SIZE; s < headerSize; ++s) bodySize += bytes[s];
    if (end - offset - headerSize < bodySize)
        return false;

    // libogg writes the checksum it takes into the header it sums: it sums a copy.
    uint8 header[OGG_PAGE_HEADER_SIZE + 255];
    memcpy(header, bytes, (size_t)headerSize);
    ogg_page check = { header, headerSize, bytes + headerSize, (long)bodySize };
    ogg_page_checksum_set(&check);
    if (memcmp(header + OGG_PAGE_CHECKSUM, bytes + OGG_PAGE_CHECKSUM, 4) != 0)
        return false;
    *page = { bytes, headerSize, bytes + headerSize, (long)bodySize };
    return true;
}

// The offset of the first whole page at or after `offset` and before `end`, read into `page`; -1 when
// there is none. Bytes that are not a page are passed over as the Ogg layer passes them, up to the
// next "O".
int64 NextStreamPage(int64 offset, int64 end, ogg_page *page)
{
    while (offset >= 0 && offset < end) {
        if (ReadStreamPage(offset, page))
            return offset;
        const void *next = memchr(streamBuffer + offset + 1, 'O', (size_t)(end - offset - 1));
        offset           = next ? (const uint8 *)next - streamBuffer : end;
    }
    return -1;
}

// Where the link's pages end in the file the decoder reads.
int64 StreamLinkEnd(int32 link)
{
    const int64 end = vorbisInfo->offsets[link + 1];
    return end < StreamFileSize() ? end : StreamFileSize();
}

// Whether a page of the file is one of the link's pages that a seek may go to: one of its stream's
// that ends a packet (a granule position other than -1).
bool32 IsStreamSeekPage(int32 link, ogg_page *page)
{
    return ogg_page_serialno(page) == (int)vorbisInfo->serialnos[link] && ogg_page_granulepos(page) != -1;
}

// The page from which the decoder reaches sample `target` of a link (counted as the link's granule
// positions count): the last page of the link's stream whose granule position is before the target,
// or the link's first audio page when none is before it.
int64 FindStreamPage(int32 link, int64 target)
{
    int64 best      = vorbisInfo->dataoffsets[link];
    const int64 end = StreamLinkEnd(link);
    if (best < 0 || best >= end)
        return best;
    ogg_page page;
    for (int64 offset = NextStreamPage(best, end, &page); offset >= 0;
         offset       = NextStreamPage(offset + page.header_len + page.body_len, end, &page)) {
        if (IsStreamSeekPage(link, &page)) {
            if (ogg_page_granulepos(&page) >= target)
                break;
            best = offset;
        }
    }
    return best;
}

// The sample of the whole music at which the decoder's next frame lies after a byte seek to `page`
// of `link`, or -1 when the decoder does not know. A link's first audio page leads to the link's first
// sample. libvorbisfile reckons the position after a seek from the page's granule position less the
// frames of the blocks on the page, and a link's first page may hold more frames than its granule
// position counts (frames cut from its beginning, or from its end when it is also its last page): it
// then places the link's first frames before the link's start, tens or hundreds of frames too early.
// Any later page is where libvorbisfile reckons it.
int64 PositionAfterPageSeek(int32 link, int64 page)
{
    if (page == vorbisInfo->dataoffsets[link])
        return StreamLinkStart(link);
    const ogg_int64_t position = ov_pcm_tell(vorbisInfo);
    return position >= 0 ? (int64)position : -1;
}

} // namespace

StreamSeek Zelk::FindStreamSeek(int64 sample)
{
    StreamSeek seek   = { sample, -1, 0 };
    const int64 total = ov_pcm_total(vorbisInfo, -1);
    if (sample < 0 || total < 0 || sample > total)
        return seek;
    int64 linkStart = 0;
    for (int32 link = 0; link < vorbisInfo->links; ++link) {
        const int64 length = vorbisInfo->pcmlengths[2 * link + 1];
        if (sample < linkStart + length || link == vorbisInfo->links - 1) {
            seek.page = FindStreamPage(link, sample - linkStart + vorbisInfo->pcmlengths[2 * link]);
            seek.link = link;
            return seek;
        }
        linkStart += length;
    }
    return seek;
}

int64 Zelk::StreamLinkStart(int32 link)
{
    int64 start = 0;
    for (int32 l = 0; l < link && l < vorbisInfo->links; ++l) start += vorbisInfo->pcmlengths[2 * l + 1];
    return start;
}

// Music that ends before the sample is left at its end; music whose positions do not lead to the
// sample (damaged granule positions) plays from where the page leaves it. The frames on the way are
// counted from the position the page leads to, so the stream's position is the sample sought.
int Zelk::SeekStream(const StreamSeek &seek)
{
    if (seek.page < 0)
        return OV_EINVAL;

    // libvorbisfile takes a link's first audio page for the first only when it comes to it from
    // another link; from within the link, a first page that is also the link's last (a link shorter
    // than a page) is taken for the last, and the decoder would land at the link's end. The decoder
    // comes to it from where the link ends.
    if (seek.page == vorbisInfo->dataoffsets[seek.link])
        RawSeekStream(vorbisInfo->offsets[seek.link + 1]);
    const int result = RawSeekStream(seek.page);
    if (result != 0)
        return result;
    streamPosition = PositionAfterPageSeek(seek.link, seek.page);
    while (streamPosition >= 0 && streamPosition < seek.sample) {
        float **pcm        = nullptr;
        const int64 wanted = seek.sample - streamPosition;
        const long got     = DecodeStreamFrames(&pcm, wanted < STREAM_SEEK_FRAMES ? (int32)wanted : STREAM_SEEK_FRAMES);
        if (got == 0)
            return 0;
        if (got < 0 && got != OV_HOLE)
            return (int)got;
        if (got > 0)
            streamPosition += got;
    }
    return 0;
}

StreamSeek Zelk::FindStreamResume(const StreamSeek &from, int64 limit)
{
    StreamSeek resume = { -1, -1, from.link };
    const int64 total = ov_pcm_total(vorbisInfo, -1);
    if (from.page < 0 || total < 0)
        return resume;

    // Each page after the one the seek goes to is taken with a byte seek to learn where it leads; the
    // first at or after the sample is at most two pages on, so a few are tried.
    const int32 tries = 4;
    const int64 end   = StreamLinkEnd(from.link);
    ogg_page page;
    int64 offset = NextStreamPage(from.page, end, &page);
    for (int32 tried = 0; offset >= 0 && tried < tries;) {
        offset = NextStreamPage(offset + page.header_len + page.body_len, end, &page);
        if (offset < 0 || !IsStreamSeekPage(from.link, &page))
            continue;
        ++tried;
        if (RawSeekStream(offset) != 0)
            return resume;
        const int64 position = PositionAfterPageSeek(from.link, offset);
        if (position < 0 || position - from.sample > limit)
            return resume;
        if (position >= from.sample) {
            if (position < total)
                resume = { position, offset, from.link };
            return resume;
        }
    }

    // The link ends first: the next link's first page leads to its start.
    if (offset < 0 && from.link + 1 < vorbisInfo->links) {
        const int64 start = StreamLinkStart(from.link + 1);
        if (start >= from.sample && start - from.sample <= limit && start < total)
            resume = { start, vorbisInfo->dataoffsets[from.link + 1], from.link + 1 };
    }
    return resume;
}
