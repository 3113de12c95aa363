#pragma once
// Music made by the real encoder for the tests, the fuzz seeds and the benchmarks: the WAV writer
// writes a signal of one tone per channel, and Debian's oggenc (package vorbis-tools) encodes it.

#include <cstdint>
#include <string>
#include <vector>

namespace ZelkTest
{

// Whether an executable of that name is on PATH.
bool ProgramOnPath(const char *program);

// The bytes of a file; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string &path);

struct MusicSignal {
    int32_t channelCount = 2;
    int32_t frames       = 3000;
    int32_t rate         = 44100;
    // Each channel is a tone of its own (220 Hz, plus `toneStep` Hz for each channel before it) at
    // this amplitude, plus noise from a fixed sequence at `noise`: noise makes the encoder spend bits,
    // so its pages hold fewer samples.
    double tone     = 0.4;
    double toneStep = 130.0;
    double noise    = 0.0;
};

// The 16-bit samples of the signal, interleaved.
std::vector<int16_t> MusicSamples(const MusicSignal &signal);

// The signal encoded by oggenc with `options` (such as "-q 2 -s 7"), through a WAV written in
// `scratchDir`; empty when oggenc is missing or fails.
std::vector<uint8_t> EncodeMusic(const MusicSignal &signal, const std::string &scratchDir, const std::string &options = "");

} // namespace ZelkTest
