// zelk-pack: packs a game's folders into one data pack, under the names the engine asks for.
#include "DataPackWriter.hpp"
#include "core/GameConfigFormat.hpp"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

using namespace Zelk;

namespace
{

// Turns a command line into one data pack: main sorts the words into output name, generation
// digit, folders and two glob lists, then has CollectPackEntries load the matching files into
// memory. The entries are checked against the generation asked for before WriteDataPack gets them,
// so a wrong digit ends the run before any output is written. Problems with the arguments leave
// through Usage with status 2, and later failures through Fail with status 1. Normal results go to
// standard output and problems to standard error.
const char *const usageText =
    "usage: zelk-pack [--list] OUT.zelk 3|4|5 FOLDER... [--exclude GLOB...] [--encrypt GLOB...]\n"
    "\n"
    "Packs the files below each FOLDER into the data pack OUT.zelk, each named by its path relative to\n"
    "FOLDER, as the engine asks for it:\n"
    "  a game folder (one that holds Data/)  its Data/ and Bytecode/ folders: Data/..., Bytecode/...;\n"
    "                                        the files beside them (game logic, settings, log, user\n"
    "                                        files) stay out\n"
    "  a folder named Data                   the data folder itself: Data/...\n"
    "  any other folder                      every file below it, e.g. Bytecode/GlobalCode.bin (given\n"
    "                                        beside a game folder or a Data folder: a pack needs Data/)\n"
    "\n"
    "  3|4|5           the generation the pack's header names, which the engine runs it as; it must\n"
    "                  be the generation of the Data/Game/GameConfig.bin packed\n"
    "  --exclude GLOB  leaves out the entries whose name matches GLOB (shell pattern, letter case\n"
    "                  ignored, \"*\" also crossing \"/\"), e.g. 'Data/Scripts/*.txt'\n"
    "  --encrypt GLOB  enciphers the entries whose name matches GLOB\n"
    "  --list          also prints one line per entry this run packs: its name and size (a pack keeps\n"
    "                  only a hash of each name, so an existing pack cannot be listed)\n"
    "\n"
    "It prints the number of entries and bytes packed. The pack is written whole or not at all: after\n"
    "a failure OUT.zelk is as it was. Exit status: 0 when the pack was written; 1 when a folder cannot\n"
    "be read, holds nothing to pack, no entry lies below Data/ (the engine could not run the pack),\n"
    "the game configuration is of another generation or the entries cannot form a pack; 2 for wrong\n"
    "arguments.\n";

// Returns the exit status so that main can end with "return Usage(...)". A null problem prints the
// usage text alone, as when the tool is run without arguments.
int Usage(const char *problem)
{
    if (problem)
        fprintf(stderr, "zelk-pack: %s\n\n", problem);
    fprintf(stderr, "%s", usageText);
    return 2;
}

int Fail(const std::string &message)
{
    fprintf(stderr, "zelk-pack: %s\n", message.c_str());
    return 1;
}

// The engine runs a pack as the generation its header names, so a game configuration of another
// generation would be read in the wrong layout: the reason, or empty when the entries agree (or hold
// no configuration to tell by).
std::string GenerationMismatch(const std::vector<DataPackSource> &entries, char digit)
{
    // The first entry with this name, in any letter case, decides the result; later ones are not
    // looked at. A generation of 0 means the data does not tell, and that passes as agreement. For
    // digit '4', '4' - '0' is 4, so a configuration of generation 3 yields the message.
    for (const DataPackSource &entry : entries) {
        if (strcasecmp(entry.path.c_str(), "Data/Game/GameConfig.bin") != 0)
            continue;
        int32_t generation = GameConfigGeneration(entry.data.data(), entry.data.size());
        if (!generation || generation == digit - '0')
            return std::string();
        return entry.path + " is a v" + std::to_string(generation) + " game's configuration, but the pack was asked to be generation " +
               digit + ", which the engine would run it as: give " + std::to_string(generation);
    }
    return std::string();
}

} // namespace

int main(int argc, char **argv)
{
    bool list = false;
    std::vector<std::string> words, excludes, encrypts;
    std::vector<std::string> *globs = nullptr; // where the words after --exclude or --encrypt go
    const char *waiting             = nullptr; // an option that has not had its first GLOB yet
    for (int a = 1; a < argc; ++a) {
        const char *word = argv[a];
        if (!strcmp(word, "--help") || !strcmp(word, "-h")) {
            printf("%s", usageText);
            return 0;
        }
        // An option that follows --exclude or --encrypt directly, as in "--exclude --list", leaves
        // waiting set, and the check after the loop reports it. Help is tested earlier, so it
        // works even here.
        if (!strncmp(word, "--", 2) && waiting)
            break;
        // Resetting globs makes --list end a glob list: in "--exclude '*.txt' --list OUT.zelk 3
        // GAME" the last three words are positional again. Without it they would be taken as
        // globs.
        if (!strcmp(word, "--list"))
            list = true, globs = nullptr;
        else if (!strcmp(word, "--exclude"))
            globs = &excludes, waiting = word;
        else if (!strcmp(word, "--encrypt"))
            globs = &encrypts, waiting = word;
        else if (!strncmp(word, "--", 2))
            return Usage((std::string("unknown option ") + word).c_str());
        else
            (globs ? globs : &words)->push_back(word), waiting = nullptr;
    }
    // Reached with waiting set both after the break above and when the option was the last word.
    if (waiting)
        return Usage((std::string(waiting) + " takes at least one GLOB").c_str());
    if (words.size() < 3)
        return Usage(argc > 1 ? "give the pack, the generation and at least one folder" : nullptr);
    const std::string out = words[0], digit = words[1];
    // The length is tested first, so that "34" or an empty word is refused before its first
    // character is judged.
    if (digit.size() != 1 || digit[0] < '3' || digit[0] > '5')
        return Usage("the generation is 3, 4 or 5");

    std::vector<DataPackSource> entries;
    std::string error;
    // The check for three words above guarantees that at least one folder remains after the first
    // two.
    if (!CollectPackEntries(std::vector<std::string>(words.begin() + 2, words.end()), excludes, encrypts, &entries, &error))
        return Fail(error);
    std::string mismatch = GenerationMismatch(entries, digit[0]);
    if (!mismatch.empty())
        return Fail(mismatch);
    size_t bytes = 0, enciphered = 0;
    for (const DataPackSource &entry : entries) {
        bytes += entry.data.size();
        enciphered += entry.encrypted ? 1 : 0;
    }
    if (!WriteDataPack(out.c_str(), digit[0], entries, &error))
        return Fail(error);

    // Listing waits until the pack is written, so a failed run prints no entries.
    if (list)
        for (const DataPackSource &entry : entries)
            printf("  %s  %zu%s\n", entry.path.c_str(), entry.data.size(), entry.encrypted ? "  enciphered" : "");
    // The line is ended here only when nothing was enciphered; otherwise the next printf completes
    // it, as in "3 entries, 500 bytes, 2 enciphered".
    printf("zelk-pack: wrote %s: %zu entries, %zu bytes%s", out.c_str(), entries.size(), bytes, enciphered ? "" : "\n");
    if (enciphered)
        printf(", %zu enciphered\n", enciphered);
    return 0;
}
