// Ogg pages taken apart and put back with their checksums, and the bent Vorbis files made from them.
#include "OggWriter.hpp"

#include <ogg/ogg.h>

#include <cstring>

using namespace Zelk;

namespace
{

// The fixed page header: capture pattern, version, flags, granule position, serial number, page
// sequence number, checksum, then the count of lacing values.
const size_t pageHeaderSize     = 27;
const size_t pageFlagsOffset    = 5;
const size_t pageGranuleOffset  = 6;
const size_t pageChecksumOffset = 22;
const size_t pageSegmentsOffset = 26;
// The flag of a page whose first segment goes on with the packet of the page before.
const uint8_t pageContinuedFlag = 1;

// The common header of a Vorbis header packet: its type and "vorbis".
const size_t vorbisPacketHeaderSize = 7;
const uint8_t vorbisCommentType     = 3;

uint32_t Read32(const uint8_t *at) { return at[0] | (at[1] << 8) | (at[2] << 16) | ((uint32_t)at[3] << 24); }

void Write32(uint8_t *at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) at[i] = (uint8_t)(value >> (8 * i));
}

} // namespace

std::vector<std::vector<uint8_t>> Zelk::SplitOggPages(const std::vector<uint8_t> &file)
{
    std::vector<std::vector<uint8_t>> pages;
    size_t at = 0;
    while (file.size() - at >= pageHeaderSize && memcmp(&file[at], "OggS", 4) == 0) {
        size_t segments = file[at + pageSegmentsOffset];
        if (file.size() - at - pageHeaderSize < segments)
            break;
        size_t size = pageHeaderSize + segments;
        for (size_t s = 0; s < segments; ++s) size += file[at + pageHeaderSize + s];
        if (file.size() - at < size)
            break;
        pages.emplace_back(file.begin() + (long)at, file.begin() + (long)(at + size));
        at += size;
    }
    return pages;
}

std::vector<uint8_t> Zelk::JoinOggPages(const std::vector<std::vector<uint8_t>> &pages)
{
    std::vector<uint8_t> file;
    for (const std::vector<uint8_t> &page : pages) file.insert(file.end(), page.begin(), page.end());
    return file;
}

void Zelk::SetOggPageChecksum(std::vector<uint8_t> &page)
{
    if (page.size() < pageHeaderSize)
        return;
    size_t headerSize = pageHeaderSize + page[pageSegmentsOffset];
    if (page.size() < headerSize)
        return;
    ogg_page view = {};
    view.header     = page.data();
    view.header_len = (long)headerSize;
    view.body       = page.data() + headerSize;
    view.body_len   = (long)(page.size() - headerSize);
    ogg_page_checksum_set(&view);
}

int64_t Zelk::OggPageGranule(const std::vector<uint8_t> &page)
{
    if (page.size() < pageHeaderSize)
        return -1;
    uint64_t granule = 0;
    for (int i = 7; i >= 0; --i) granule = (granule << 8) | page[pageGranuleOffset + (size_t)i];
    return (int64_t)granule;
}

std::vector<uint8_t> Zelk::WithVorbisCommentLength(const std::vector<uint8_t> &music, uint32_t length)
{
    std::vector<std::vector<uint8_t>> pages = SplitOggPages(music);
    if (pages.size() < 2)
        return {};
    std::vector<uint8_t> &page = pages[1];
    const size_t body          = pageHeaderSize + page[pageSegmentsOffset];

    // The packet: its header, the vendor string with its length, the comment count, then each comment
    // with its length.
    const size_t vendorLengthAt = body + vorbisPacketHeaderSize;
    if (page.size() < vendorLengthAt + 4 || page[body] != vorbisCommentType || memcmp(&page[body + 1], "vorbis", 6) != 0)
        return {};
    const size_t countAt = vendorLengthAt + 4 + (size_t)Read32(&page[vendorLengthAt]);
    if (countAt > page.size() || page.size() - countAt < 8 || Read32(&page[countAt]) == 0)
        return {};

    Write32(&page[countAt + 4], length);
    SetOggPageChecksum(page);
    return JoinOggPages(pages);
}

std::vector<uint8_t> Zelk::ChainWithFirstEndLast(const std::vector<uint8_t> &first, const std::vector<uint8_t> &second, size_t movedPages)
{
    std::vector<std::vector<uint8_t>> pages = SplitOggPages(first);
    std::vector<std::vector<uint8_t>> later = SplitOggPages(second);
    if (!movedPages || pages.size() < 2 + movedPages || later.empty())
        return {};
    pages.insert(pages.end() - (long)movedPages, later.begin(), later.end());
    return JoinOggPages(pages);
}

std::vector<uint8_t> Zelk::WithPacketsUnheardFrom(const std::vector<uint8_t> &music, size_t firstPage)
{
    std::vector<std::vector<uint8_t>> pages = SplitOggPages(music);
    for (size_t p = firstPage; p < pages.size(); ++p) {
        std::vector<uint8_t> &page = pages[p];
        const size_t segments      = page[pageSegmentsOffset];
        // A packet begins with the first segment of a page that does not go on with the packet before,
        // and with every segment after one shorter than 255 bytes.
        bool begins = (page[pageFlagsOffset] & pageContinuedFlag) == 0;
        size_t at   = pageHeaderSize + segments;
        for (size_t s = 0; s < segments; ++s) {
            const uint8_t lacing = page[pageHeaderSize + s];
            if (begins && lacing > 0)
                page[at] |= 1;
            begins = lacing < 255;
            at += lacing;
        }
        SetOggPageChecksum(page);
    }
    return JoinOggPages(pages);
}
