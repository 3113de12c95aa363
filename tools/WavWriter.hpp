#pragma once
// Writes WAV files the way the sound-effect loader reads them: "RIFF", the form type, a "fmt " chunk,
// optional chunks before the data, then "data" with its byte count and the samples. Every field can
// be bent so that tests can build the malformed files the loader must refuse.

#include <cstdint>
#include <string>
#include <vector>

#include "FileWriter.hpp" // WriteBytesToFile, for the many callers that write what they make

namespace Zelk
{

struct WavFormat {
    uint16_t audioFormat   = 1; // 1 = integer PCM
    uint16_t channelCount  = 1;
    uint32_t sampleRate    = 44100;
    uint16_t bitsPerSample = 16;
    uint32_t fmtExtraBytes = 0;   // zero bytes after the 16-byte fmt body; the fmt size grows with them
    uint32_t listChunkBytes = 0;  // a "LIST" chunk of this many payload bytes before "data" (0: none)
    int64_t dataSizeField  = -1;  // the data size written into the header; -1 writes the true size
    bool riffTag           = true; // false writes "RIFX" in place of "RIFF"
};

// The whole file for the given raw sample bytes (already in the file's sample layout).
std::vector<uint8_t> MakeWav(const WavFormat &format, const std::vector<uint8_t> &sampleBytes);

// Signed 16-bit samples, little-endian.
std::vector<uint8_t> MakeWav16(const std::vector<int16_t> &samples, WavFormat format = {});

// Unsigned 8-bit samples (128 is silence).
std::vector<uint8_t> MakeWav8(const std::vector<uint8_t> &samples, WavFormat format = {});

} // namespace Zelk
