#pragma once
// Whole zlib streams inflated into a buffer in one call: a PNG picture's image data, the compressed
// blocks of scene data and compressed user files.

#include "core/Types.hpp"

namespace Zelk
{

// How a stream stood when its inflation stopped.
enum InflateStatus {
    INFLATE_ENDED,      // the stream's end was reached: all of its bytes are out
    INFLATE_UNFINISHED, // the buffer filled, or the input ran out, before the end, with no fault found
    INFLATE_BROKEN,     // the stream is damaged (or no inflater could be had): the bytes before the fault are out
};

struct InflateResult {
    uint32 produced; // bytes written from the start of the buffer; nothing past them is to be read
    InflateStatus status;
};

// Inflates the inSize bytes at `in` as one zlib stream into at most `capacity` bytes at `out`, the
// same bytes and the same outcome as one call of zlib's streaming inflate finishing the stream
// (but for the streams no encoder writes that Inflate.cpp names): a damaged stream yields what it held before
// the fault, a stream longer than the buffer its first `capacity` bytes. With checkSum false the
// stream's Adler-32 is not compared (its four bytes must still be there for the stream to end).
InflateResult InflateBuffer(const uint8 *in, uint32 inSize, uint8 *out, uint32 capacity, bool32 checkSum);

} // namespace Zelk
