// Whole zlib streams inflated in one call: libdeflate where the stream is whole, zlib for the rest.
#include "core/Inflate.hpp"
#include "core/Types.hpp"

#include <libdeflate.h>
#include <zlib.h>

using namespace Zelk;

namespace
{

// zlib's streaming inflate, one call finishing the stream: what every stream that is not whole and
// sound gets, as it decides how far a cut or damaged stream is read.
InflateResult InflatePiecewise(const uint8 *in, uint32 inSize, uint8 *out, uint32 capacity, bool32 checkSum)
{
    z_stream stream = {};
    if (inflateInit(&stream) != Z_OK)
        return { 0, INFLATE_BROKEN };
    if (!checkSum)
        inflateValidate(&stream, 0);
    stream.next_in   = (Bytef *)in;
    stream.avail_in  = inSize;
    stream.next_out  = out;
    stream.avail_out = capacity;
    const int32 result    = inflate(&stream, Z_FINISH);
    const uint32 produced = (uint32)stream.total_out;
    inflateEnd(&stream);
    if (result == Z_STREAM_END)
        return { produced, INFLATE_ENDED };
    return { produced, result == Z_BUF_ERROR || result == Z_OK ? INFLATE_UNFINISHED : INFLATE_BROKEN };
}

} // namespace

InflateResult Zelk::InflateBuffer(const uint8 *in, uint32 inSize, uint8 *out, uint32 capacity, bool32 checkSum)
{
    // A whole, sound stream that fits the buffer is inflated by libdeflate in one pass over the
    // buffer, checksum compared; zlib gives such a stream the same bytes. Anything else (a cut or
    // damaged stream, a wrong checksum, a stream longer than the buffer) is left to zlib, whose
    // result then holds alone: the bytes libdeflate wrote lie where zlib writes again, or past what
    // zlib reports as produced. libdeflate also decodes a whole class of streams that zlib calls
    // damaged and no encoder writes: Huffman tables that are over-long (naming more than 286 length
    // or 30 distance codes) or incomplete (a precode of one codeword), and codes that a table leaves
    // unused (length codes 286 and 287 and distance codes 30 and 31 of a fixed block, the unused half
    // of a length or distance code of one codeword), wherever a stream meets them, a stray bit flip
    // included. With a checksum that holds, such a stream is whole and is inflated here.
    struct libdeflate_decompressor *decompressor = libdeflate_alloc_decompressor();
    if (decompressor) {
        size_t produced = 0;
        const enum libdeflate_result result = libdeflate_zlib_decompress(decompressor, in, inSize, out, capacity, &produced);
        libdeflate_free_decompressor(decompressor);
        if (result == LIBDEFLATE_SUCCESS)
            return { (uint32)produced, INFLATE_ENDED };
    }
    return InflatePiecewise(in, inSize, out, capacity, checkSum);
}
