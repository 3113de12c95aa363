// The script compilers: one 5,000-line object script per generation, compiled into an empty store.
// The rate counter is lines per second.
#include <benchmark/benchmark.h>

#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "support/SavedGlobals.hpp"
#include "support/TempFolder.hpp"

#include <filesystem>
#include <fstream>
#include <string>

using namespace Zelk;

namespace
{

// Script() fills up to exactly this many lines and the rate counter multiplies by it, so both
// follow a change made here.
constexpr int32 SCRIPT_LINES = 5000;

// One block of statements of each kind, in the generation's words, `lines` long; repeated to fill the
// script.
std::string Block(int32 version, int32 *lines)
{
    // The two generations differ here only in how a variable is spelled, so both blocks have the
    // same statements and the same number of lines. STEP and Step have to be declared by the head
    // that Script() puts in front.
    const char *t = version == 3 ? "TempValue" : "temp";
    const char *x = version == 3 ? "Object.XPos" : "object.xpos";
    std::string b;
    b += std::string("\t") + t + "0 = " + x + "\n";
    b += std::string("\tif ") + t + "0 > STEP\n\t\t" + t + "1 += 2\n\telse\n\t\t" + t + "1 -= 1\n\tendif\n";
    b += std::string("\twhile ") + t + "2 < 8\n\t\t" + t + "2++\n\tloop\n";
    b += std::string("\tswitch ") + t + "1\n\tcase 0:\n\t\t" + t + "3 = 1\n\t\tbreak\n\tcase 2:\n\t\t" + t + "3 = 2\n\t\tbreak\n\tdefault:\n\t\t"
         + t + "3 = 0\n\t\tbreak\n\tendswitch\n";
    b += std::string("\t") + x + " += " + t + "3\n";
    b += std::string("\t") + x + "[+1] = " + x + "[arrayPos0]\n";
    b += "\tCallFunction(Step)\n";
    b += "\tDrawSpriteFX(0, FX_ROTATE, " + std::string(x) + ", 0x10000)\n";
    *lines = 0;
    // Counted from the text so that edits to the statements above need no matching number. As
    // written a block has 24 lines: 1 assignment, 5 for the if, 3 for the while, 11 for the switch
    // and 4 single statements.
    for (char c : b) *lines += c == '\n';
    return b;
}

// Puts whole blocks between a head and a tail. The head declares the alias and the function the
// blocks use, then opens the event that the tail closes.
std::string Script(int32 version)
{
    std::string head = version == 3 ? "#alias 16:STEP\nfunction Step\n\tTempValue0 = 1\nendfunction\nsubObjectMain\n"
                                    : "publicalias 16:STEP\npublicfunction Step\n\ttemp0 = 1\nendfunction\neventObjectUpdate\n";
    const char *tail = version == 3 ? "endsub\n" : "endevent\n";
    int32 blockLines = 0;
    std::string block = Block(version, &blockLines);
    std::string text  = head;
    // Five lines of head and one of tail, counted in advance; a line added to either has to be
    // added here too.
    int32 lines       = 6;
    // Only whole blocks go in, so no statement is cut off. With 24-line blocks, 208 fit: 6 + 208 *
    // 24 = 4998, and the padding loop adds the last 2.
    while (lines + blockLines <= SCRIPT_LINES) {
        text += block;
        lines += blockLines;
    }
    while (lines < SCRIPT_LINES) {
        text += "\t// padding\n";
        ++lines;
    }
    return text + tail;
}

void CompileScript(benchmark::State &state, int32 version)
{
    ZelkTest::UserFolder folder("compilerbench");
    std::string dir = folder.Folder();
    std::filesystem::create_directories(dir + "/Data/Scripts");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a compile opens it.
    std::ofstream(dir + "/Data/Scripts/Bench.txt", std::ios::binary) << Script(version);

    ZelkTest::SavedGlobals dataPackState(useDataPack);
    useDataPack      = false;

    char path[] = "Bench.txt";
    for (auto _ : state) {
        // Emptying the store stays out of the timing, and without it each compile would add to
        // what the one before had left.
        state.PauseTiming();
        Legacy::gameMode = 1;
        if (version == 3)
            Legacy::v3::ClearScriptData();
        else
            Legacy::v4::ClearScriptData();
        state.ResumeTiming();
        if (version == 3)
            Legacy::v3::ParseScriptFile(path, 1);
        else
            Legacy::v4::ParseScriptFile(path, 1);
    }
    // gameMode was set to 1 ahead of each compile, so another value here was left by the last one.
    if (Legacy::gameMode != 1)
        state.SkipWithError("the script did not compile");
    state.counters["lines/s"] = benchmark::Counter((double)state.iterations() * SCRIPT_LINES, benchmark::Counter::kIsRate);
}

void BM_CompileV3Script(benchmark::State &state) { CompileScript(state, 3); }
void BM_CompileV4Script(benchmark::State &state) { CompileScript(state, 4); }

} // namespace

BENCHMARK(BM_CompileV3Script)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileV4Script)->Unit(benchmark::kMillisecond);
