// Music made by oggenc from WAVs the WAV writer makes.
#include "support/MusicEncoder.hpp"

#include "WavWriter.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

bool ZelkTest::ProgramOnPath(const char *program)
{
    const char *path = getenv("PATH");
    // Without a PATH the search falls back to the two usual system folders. A PATH that is set but
    // empty gives one empty entry, which is skipped, so the answer is false.
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start     = 0;
    while (start <= dirs.size()) {
        size_t end      = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

std::vector<uint8_t> ZelkTest::ReadFileBytes(const std::string &path)
{
    std::vector<uint8_t> bytes;
    FILE *file = fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    uint8_t chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    fclose(file);
    return bytes;
}

std::vector<int16_t> ZelkTest::MusicSamples(const MusicSignal &signal)
{
    std::vector<int16_t> samples((size_t)signal.frames * (size_t)signal.channelCount);
    // The xorshift steps below start from a fixed seed, so equal signals give equal samples. The
    // seed must not be zero, because every step would then leave it at zero.
    uint32_t noise = 0x2545F491u;
    size_t at      = 0;
    for (int32_t f = 0; f < signal.frames; ++f) {
        for (int32_t c = 0; c < signal.channelCount; ++c) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            // The top 24 bits give a fraction from 0 up to but not including 1, which becomes a
            // hiss from -1 up to 1.
            double hiss  = ((double)(noise >> 8) / (double)(1u << 24) - 0.5) * 2.0;
            double value = signal.tone * std::sin(f * 2.0 * M_PI * (220.0 + signal.toneStep * c) / signal.rate) + signal.noise * hiss;
            // Tone and noise together can pass full scale: 0.8 and 0.5 may reach 1.3, whose
            // product with 32767 does not fit in 16 bits.
            value        = value < -1.0 ? -1.0 : (value > 1.0 ? 1.0 : value);
            samples[at++] = (int16_t)(value * 32767.0);
        }
    }
    return samples;
}

std::vector<uint8_t> ZelkTest::EncodeMusic(const MusicSignal &signal, const std::string &scratchDir, const std::string &options)
{
    static int32_t made = 0;
    // The process id and the counter keep the names of parallel test processes and repeated calls
    // apart in one scratch folder.
    const std::string stem = scratchDir + "/encoded-" + std::to_string(getpid()) + "-" + std::to_string(made++);
    const std::string wav  = stem + ".wav";
    const std::string ogg  = stem + ".ogg";

    Zelk::WavFormat format;
    format.channelCount = (uint16_t)signal.channelCount;
    format.sampleRate   = (uint32_t)signal.rate;
    std::vector<uint8_t> bytes;
    if (Zelk::WriteBytesToFile(wav, Zelk::MakeWav16(MusicSamples(signal), format))) {
        // The options stay unquoted so that the shell splits them into arguments. The paths are in
        // single quotes, so scratchDir must not contain one.
        std::string command = "oggenc -Q " + options + " -o '" + ogg + "' '" + wav + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) {
            bytes = ReadFileBytes(ogg);
        }
    }
    std::error_code ignored;
    std::filesystem::remove(wav, ignored);
    std::filesystem::remove(ogg, ignored);
    return bytes;
}
