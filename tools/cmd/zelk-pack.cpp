// zelk-pack: packs a game's data folder into one data pack.
//   zelk-pack OUT.zelk GENERATION_DIGIT DATA_FOLDER [--encrypt GLOB...]
// Every file below DATA_FOLDER becomes an entry named after the folder, e.g. a folder "Data" gives
// "Data/Game/GameConfig.bin". Entries whose name matches a GLOB (letter case ignored) are enciphered.
#include "Zelk.hpp"
#include "DataPackWriter.hpp"

#include <cstdio>

using namespace Zelk;

static int Usage()
{
    fprintf(stderr, "usage: zelk-pack OUT.zelk GENERATION_DIGIT DATA_FOLDER [--encrypt GLOB...]\n"
                    "  GENERATION_DIGIT: 3, 4 or 5\n");
    return 2;
}

int main(int argc, char **argv)
{
    if (argc < 4)
        return Usage();
    const char *out    = argv[1];
    const char *digit  = argv[2];
    const char *folder = argv[3];
    if (strlen(digit) != 1 || digit[0] < '3' || digit[0] > '5')
        return Usage();

    std::vector<std::string> globs;
    for (int a = 4; a < argc; ++a) {
        if (strcmp(argv[a], "--encrypt") == 0) {
            if (a + 1 >= argc)
                return Usage();
            continue;
        }
        if (a == 4)
            return Usage(); // anything after the folder starts with --encrypt
        globs.push_back(argv[a]);
    }

    std::vector<DataPackSource> entries;
    std::string error;
    if (!CollectDataFolder(&entries, folder, globs, &error) || !WriteDataPack(out, digit[0], entries, &error)) {
        fprintf(stderr, "zelk-pack: %s\n", error.c_str());
        return 1;
    }

    size_t enciphered = 0;
    for (const DataPackSource &entry : entries) enciphered += entry.encrypted ? 1 : 0;
    printf("zelk-pack: wrote %s: %zu files, %zu enciphered\n", out, entries.size(), enciphered);
    return 0;
}
