// Script text through the compilers of both generations: each input is compiled as a v3 and as a v4
// object script, after one fixed file that declares public names, functions and a table. Seeds are the
// fixture scripts of the compiler tests.
#include "FuzzSupport.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"

#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace ZelkFuzz;

namespace
{

const char *const declarations = "publicalias 2:TWO\npublicvalue Speed = 4\npublictable Table\n1,2,3\nendtable\n"
                                 "publicfunction Shared\ntemp0 = TWO\nendfunction\neventObjectUpdate\nCallFunction(Shared)\nendevent\n";

void Compile(int32 version, const char *name, int32 type)
{
    char path[0x40];
    snprintf(path, sizeof(path), "%s", name);
    if (version == 3)
        Legacy::v3::ParseScriptFile(path, type);
    else
        Legacy::v4::ParseScriptFile(path, type);
}

} // namespace

void ZelkFuzz::SetUpTarget()
{
    WriteGameFile("Data/Scripts/Declarations.txt", (const uint8_t *)declarations, strlen(declarations));
    strcpy(Legacy::globalVariables[0].name, "Score");
    Legacy::globalVariablesCount = 1;
}

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    for (const char *version : { "v3", "v4" }) {
        std::filesystem::path folder = std::filesystem::path(ZELK_SOURCE_DIR) / "tests/legacy/scripts/fixtures" / version;
        std::error_code error;
        for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
            if (entry.path().extension() != ".txt")
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            std::string bytes = text.str();
            seeds.Add(std::string(version) + "-" + entry.path().stem().string(), Bytes(bytes.begin(), bytes.end()));
        }
    }
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    WriteGameFile("Data/Scripts/Fuzz.txt", data, size);
    for (int32 version : { 3, 4 }) {
        Legacy::gameMode = 1;
        if (version == 3)
            Legacy::v3::ClearScriptData();
        else
            Legacy::v4::ClearScriptData();
        Compile(version, "Declarations.txt", 1);
        Compile(version, "Fuzz.txt", 2);
        // A second file after the input: what a failed or odd file left must not break the next one.
        Compile(version, "Declarations.txt", 3);
    }
}
