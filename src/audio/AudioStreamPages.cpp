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

// The page from which the decoder reaches sample `target` of a link (counted as the link's granule
// positions count): the last page of the link's stream whose granule position is before the target,
// or the link's first audio page when none is before it. Bytes that are not a page are passed over
// as the Ogg layer passes them, up to the next "O".
int64 FindStreamPage(int32 link, int64 target)
{
    const int serial = (int)vorbisInfo->serialnos[link];
    int64 best       = vorbisInfo->dataoffsets[link];
    int64 end        = vorbisInfo->offsets[link + 1];
    if (end > StreamFileSize())
        end = StreamFileSize();
    if (best < 0 || best >= end)
        return best;
    int64 offset = best;
    while (offset < end) {
        ogg_page page;
        if (!ReadStreamPage(offset, &page)) {
            const void *next = memchr(streamBuffer + offset + 1, 'O', (size_t)(end - offset - 1));
            offset           = next ? (const uint8 *)next - streamBuffer : end;
            continue;
        }
        const ogg_int64_t granule = ogg_page_granulepos(&page);
        if (ogg_page_serialno(&page) == serial && granule != -1) {
            if (granule >= target)
                break;
            best = offset;
        }
        offset += page.header_len + page.body_len;
    }
    return best;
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

// Goes to the seek's page and decodes up to its sample: 0, OV_EINVAL when the music does not reach the
// sample (the decoder is left where it was), or the failure of the decoder. Music that ends before the
// sample is left at its end; music whose positions do not lead to the sample (damaged granule
// positions) plays from where the page leaves it.
int Zelk::SeekStream(const StreamSeek &seek)
{
    if (seek.page < 0)
        return OV_EINVAL;

    // libvorbisfile takes a link's first audio page for the first only when it comes to it from
    // another link; from within the link, a first page that is also the link's last (a link shorter
    // than a page) is taken for the last, and the decoder would land at the link's end. The decoder
    // comes to it from where the link ends.
    if (seek.page == vorbisInfo->dataoffsets[seek.link])
        ov_raw_seek(vorbisInfo, vorbisInfo->offsets[seek.link + 1]);
    int result = ov_raw_seek(vorbisInfo, seek.page);
    if (result != 0)
        return result;
    for (;;) {
        const ogg_int64_t position = ov_pcm_tell(vorbisInfo);
        if (position < 0 || position >= seek.sample)
            return 0;
        float **pcm        = nullptr;
        int link           = 0;
        const int64 wanted = seek.sample - position;
        const long got     = ov_read_float(vorbisInfo, &pcm, wanted < STREAM_SEEK_FRAMES ? (int)wanted : STREAM_SEEK_FRAMES, &link);
        if (got == 0)
            return 0;
        if (got < 0 && got != OV_HOLE)
            return (int)got;
    }
}
