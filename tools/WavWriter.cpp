// Writes WAV files field by field into a buffer sized once for the whole file.
#include "WavWriter.hpp"

#include <cstring>

namespace
{

// Writes little-endian fields and tags at a cursor inside a buffer that already has room for them.
struct Cursor {
    uint8_t *at;
    void Tag(const char *tag)
    {
        memcpy(at, tag, 4);
        at += 4;
    }
    void Put16(uint16_t value)
    {
        *at++ = (uint8_t)value;
        *at++ = (uint8_t)(value >> 8);
    }
    void Put32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i) *at++ = (uint8_t)(value >> (8 * i));
    }
};

} // namespace

std::vector<uint8_t> Zelk::MakeWav(const WavFormat &format, const std::vector<uint8_t> &sampleBytes)
{
    const uint32_t blockAlign = format.channelCount * ((format.bitsPerSample + 7) / 8);
    const size_t listBytes    = format.listChunkBytes ? 8 + (size_t)format.listChunkBytes : 0;
    // RIFF header (12), fmt chunk (8 + 16 + extra), the LIST chunk, data header (8) and the samples.
    std::vector<uint8_t> out(12 + 24 + (size_t)format.fmtExtraBytes + listBytes + 8 + sampleBytes.size(), 0);
    Cursor c{ out.data() };

    c.Tag(format.riffTag ? "RIFF" : "RIFX");
    c.Put32((uint32_t)(out.size() - 8));
    c.Tag("WAVE");

    c.Tag("fmt ");
    c.Put32(16 + format.fmtExtraBytes);
    c.Put16(format.audioFormat);
    c.Put16(format.channelCount);
    c.Put32(format.sampleRate);
    c.Put32(format.sampleRate * blockAlign);
    c.Put16((uint16_t)blockAlign);
    c.Put16(format.bitsPerSample);
    c.at += format.fmtExtraBytes; // zero bytes

    if (format.listChunkBytes) {
        c.Tag("LIST");
        c.Put32(format.listChunkBytes);
        for (uint32_t i = 0; i < format.listChunkBytes; ++i) *c.at++ = (uint8_t)('a' + i % 26);
    }

    c.Tag("data");
    c.Put32(format.dataSizeField < 0 ? (uint32_t)sampleBytes.size() : (uint32_t)format.dataSizeField);
    if (!sampleBytes.empty())
        memcpy(c.at, sampleBytes.data(), sampleBytes.size());
    return out;
}

std::vector<uint8_t> Zelk::MakeWav16(const std::vector<int16_t> &samples, WavFormat format)
{
    format.bitsPerSample = 16;
    std::vector<uint8_t> bytes(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        bytes[2 * i]     = (uint8_t)samples[i];
        bytes[2 * i + 1] = (uint8_t)((uint16_t)samples[i] >> 8);
    }
    return MakeWav(format, bytes);
}

std::vector<uint8_t> Zelk::MakeWav8(const std::vector<uint8_t> &samples, WavFormat format)
{
    format.bitsPerSample = 8;
    return MakeWav(format, samples);
}
