#include "WavWriter.hpp"


namespace
{

void PutTag(std::vector<uint8_t> &out, const char *tag) { out.insert(out.end(), tag, tag + 4); }

void Put16(std::vector<uint8_t> &out, uint16_t value)
{
    out.push_back((uint8_t)value);
    out.push_back((uint8_t)(value >> 8));
}

void Put32(std::vector<uint8_t> &out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((uint8_t)(value >> (8 * i)));
}

} // namespace

std::vector<uint8_t> Zelk::MakeWav(const WavFormat &format, const std::vector<uint8_t> &sampleBytes)
{
    std::vector<uint8_t> out;
    uint32_t blockAlign = format.channelCount * ((format.bitsPerSample + 7) / 8);

    PutTag(out, format.riffTag ? "RIFF" : "RIFX");
    Put32(out, 0); // patched below
    PutTag(out, "WAVE");

    PutTag(out, "fmt ");
    Put32(out, 16 + format.fmtExtraBytes);
    Put16(out, format.audioFormat);
    Put16(out, format.channelCount);
    Put32(out, format.sampleRate);
    Put32(out, format.sampleRate * blockAlign);
    Put16(out, (uint16_t)blockAlign);
    Put16(out, format.bitsPerSample);
    out.insert(out.end(), format.fmtExtraBytes, 0);

    if (format.listChunkBytes) {
        PutTag(out, "LIST");
        Put32(out, format.listChunkBytes);
        for (uint32_t i = 0; i < format.listChunkBytes; ++i)
            out.push_back((uint8_t)('a' + i % 26));
    }

    PutTag(out, "data");
    Put32(out, format.dataSizeField < 0 ? (uint32_t)sampleBytes.size() : (uint32_t)format.dataSizeField);
    out.insert(out.end(), sampleBytes.begin(), sampleBytes.end());

    uint32_t riffSize = (uint32_t)out.size() - 8;
    for (int i = 0; i < 4; ++i)
        out[4 + i] = (uint8_t)(riffSize >> (8 * i));
    return out;
}

std::vector<uint8_t> Zelk::MakeWav16(const std::vector<int16_t> &samples, WavFormat format)
{
    format.bitsPerSample = 16;
    std::vector<uint8_t> bytes;
    bytes.reserve(samples.size() * 2);
    for (int16_t s : samples)
        Put16(bytes, (uint16_t)s);
    return MakeWav(format, bytes);
}

std::vector<uint8_t> Zelk::MakeWav8(const std::vector<uint8_t> &samples, WavFormat format)
{
    format.bitsPerSample = 8;
    return MakeWav(format, samples);
}
