#pragma once
// What every fuzz target shares: a private user folder, the pools, the entry points libFuzzer calls,
// and the seed corpus each target writes with the tools' writers.
//
// A target is one *Fuzz.cpp file that defines the three functions below. Its program runs inputs as
// libFuzzer does; started as `PROGRAM --write-seeds DIR` it writes its seed files into DIR and exits.

#include "core/Types.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace ZelkFuzz
{

using namespace Zelk;

typedef std::vector<uint8_t> Bytes;

// Collects the seed files of one target: each Add writes one file into the seed folder.
struct SeedWriter {
    std::string dir;
    int32 count = 0;
    bool failed = false;

    void Add(const std::string &name, const Bytes &bytes);
};

// ---- defined by each target ----

// Once per process, after the shared set-up: classes, scene lists, fixed files the inputs refer to.
void SetUpTarget();
// The starting corpus: valid files from the writers, and bent ones the loader must refuse or clip.
void WriteSeeds(SeedWriter &seeds);
// One input. Every engine table and pool the loader touches is reset first, so inputs are
// independent and memory does not grow from one to the next.
void RunInput(const uint8_t *data, size_t size);

// ---- shared ----

// The user folder of this process (a fresh temporary folder, removed at exit), with a trailing "/".
const std::string &UserFolder();

// Writes the input as a loose file of the user folder under a game path ("Data/Sprites/Fuzz.gif").
void WriteGameFile(const char *path, const uint8_t *data, size_t size);
inline void WriteGameFile(const char *path, const Bytes &bytes) { WriteGameFile(path, bytes.data(), bytes.size()); }
void RemoveGameFile(const char *path);

// Bytes that look random but are the same on every run (a xorshift sequence from the seed).
Bytes Noise(size_t count, uint32 seed);

// `count` distinct colours 0xRRGGBB, for the palettes of seed images.
std::vector<uint32_t> Colours(int32 count);

// Empties every pool: no block, handle or stale owner survives from the previous input.
void ClearAllPools();

} // namespace ZelkFuzz
