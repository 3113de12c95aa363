#pragma once
// Rewrites Ogg files page by page: splits a file (an encoder's music, say) into its pages, writes
// pages back with their checksums, and bends a Vorbis file the ways the music loader must survive:
// a comment header that names a comment longer than the file, two chained streams with a page of
// the first after all of the second, and pages whose packets decode to nothing.

#include <cstdint>
#include <vector>

#include "FileWriter.hpp" // WriteBytesToFile, for the callers that write what they make

namespace Zelk
{

// The pages of an Ogg file in file order, each whole (its 27-byte header, lacing values and body). A
// file that does not begin with a page, or ends inside one, gives the pages before that point.
std::vector<std::vector<uint8_t>> SplitOggPages(const std::vector<uint8_t> &file);

// The pages one after another.
std::vector<uint8_t> JoinOggPages(const std::vector<std::vector<uint8_t>> &pages);

// Writes the page's checksum field (bytes 22-25) for its current bytes.
void SetOggPageChecksum(std::vector<uint8_t> &page);

// The page's granule position (bytes 6-13); -1 for a page too short to hold one.
int64_t OggPageGranule(const std::vector<uint8_t> &page);

// The music with the length field of the first user comment of its Vorbis comment header set to
// `length`; nothing else of the file changes, and the page holding the field gets its checksum
// again. The comment header must begin the second page, as encoders write it, and name at least one
// comment (oggenc -c writes one). Empty when the file is not laid out so.
std::vector<uint8_t> WithVorbisCommentLength(const std::vector<uint8_t> &music, uint32_t length);

// Two logical streams chained one after the other (their serial numbers must differ), except that
// the last `movedPages` pages of the first are moved after every page of the second. Empty when the
// first stream does not have that many pages after its two header pages.
std::vector<uint8_t> ChainWithFirstEndLast(const std::vector<uint8_t> &first, const std::vector<uint8_t> &second, size_t movedPages = 1);

// The music with every packet that begins on page `firstPage` (counted from 0 in file order) or a
// later one marked as a header packet (the lowest bit of its first byte set), so that a Vorbis decoder
// passes over it: those pages decode to nothing, while their granule positions still say how long the
// music is. Each page written gets its checksum again.
std::vector<uint8_t> WithPacketsUnheardFrom(const std::vector<uint8_t> &music, size_t firstPage);

} // namespace Zelk
