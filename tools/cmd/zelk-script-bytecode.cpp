// zelk-script-bytecode: compiles a legacy game's object scripts into a bytecode file.
//   zelk-script-bytecode v3|v4 GAME_DIR OUT_FILE [--after N] [--config] [SCRIPT...]
// Each SCRIPT is a path below GAME_DIR/Data/Scripts/ and becomes object type 1, 2, ... in the order
// given. Without --after the file is the game-wide one ("Bytecode/GlobalCode.bin" for v4,
// "Data/Scripts/Bytecode/GlobalCode.bin" for v3). With --after N the first N scripts are the game-wide
// types the stage follows: they are compiled first and left out, so the file is the stage's own,
// loaded after the game-wide file. A compile error prints the script-error text and writes nothing.
// With --config the game configuration GAME_DIR/Data/Game/GameConfig.bin is read first, as the engine
// reads it at start-up, and its game-wide object types are named in their order, so that the
// scripts' global variables, sound-effect names, type names, player names and stage names compile
// as they do in the game; without SCRIPT the scripts are the game-wide ones the configuration lists.
#include "Zelk.hpp"
#include "core/Storage.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "ScriptBytecodeWriter.hpp"
#include "WavWriter.hpp"

#include <cstdio>
#include <string>
#include <vector>

using namespace Zelk;

// The game-wide object types of the game configuration: their names and script paths, read where the
// stage loader reads them (after the texts, and for v4 the 96 start colours).
static bool ReadGameWideObjects(int32 version, std::vector<std::string> *names, std::vector<std::string> *paths)
{
    FileInfo info;
    InitFileInfo(&info);
    if (!LoadFile(&info, "Data/Game/GameConfig.bin", FMODE_RB))
        return false;
    char text[0x100];
    for (int32 s = 0; s < (version == 3 ? 3 : 2); ++s) ReadString(&info, text);
    if (version == 4) {
        uint8 colours[96 * 3];
        ReadBytes(&info, colours, sizeof(colours));
    }
    int32 count = ReadInt8(&info);
    for (int32 o = 0; o < 2 * count; ++o) {
        ReadString(&info, text);
        (o < count ? names : paths)->push_back(text);
    }
    CloseFile(&info);
    return true;
}

int main(int argc, char **argv)
{
    if (argc < 5 || (strcmp(argv[1], "v3") && strcmp(argv[1], "v4"))) {
        fprintf(stderr, "usage: %s v3|v4 GAME_DIR OUT_FILE [--after N] [--config] [SCRIPT...]\n", argv[0]);
        return 2;
    }
    int32 version = argv[1][1] - '0';
    int32 first   = 4;
    int32 after   = 0;
    bool config   = false;
    for (;;) {
        if (argc > first + 1 && !strcmp(argv[first], "--after")) {
            after = atoi(argv[first + 1]);
            first += 2;
        }
        else if (argc > first && !strcmp(argv[first], "--config")) {
            config = true;
            ++first;
        }
        else {
            break;
        }
    }
    std::vector<std::string> scripts(argv + first, argv + argc);

    snprintf(SKU::userFileDir, sizeof(SKU::userFileDir), "%s/", argv[2]);
    useDataPack = false;
    // Script errors go to stderr; everything else the compilers log stays in the log.
    logScreenEffect = [](int32 mode, const char *line) {
        if (mode == PRINT_SCRIPTERR)
            fprintf(stderr, "%s", line);
    };
    Legacy::gameMode = 1;
    if (version == 3)
        Legacy::v3::ClearScriptData();
    else
        Legacy::v4::ClearScriptData();

    if (config) {
        std::vector<std::string> names, paths;
        if (!InitStorage() || !ReadGameWideObjects(version, &names, &paths)) {
            fprintf(stderr, "%s: cannot read %s/Data/Game/GameConfig.bin\n", argv[0], argv[2]);
            return 1;
        }
        if (version == 3)
            Legacy::v3::LoadGameConfig("Data/Game/GameConfig.bin");
        else
            Legacy::v4::LoadGameConfig("Data/Game/GameConfig.bin");
        for (int32 t = 0; t < (int32)names.size() && t + 1 < LEGACY_OBJECTTYPE_COUNT; ++t) {
            if (version == 3)
                Legacy::v3::SetObjectTypeName(names[t].c_str(), t + 1);
            else
                Legacy::v4::SetObjectTypeName(names[t].c_str(), t + 1);
        }
        if (scripts.empty())
            scripts = paths;
    }
    if (scripts.empty() || after < 0 || after >= (int32)scripts.size() || (int32)scripts.size() >= LEGACY_OBJECTTYPE_COUNT) {
        fprintf(stderr, "%s: give 1 to 255 scripts, more than --after names\n", argv[0]);
        return 2;
    }

    StoreBytecodeRange range;
    for (int32 s = 0; s < (int32)scripts.size(); ++s) {
        if (s == after) {
            range.codeStart = version == 3 ? Legacy::v3::scriptStore.scriptCodePos : Legacy::v4::scriptStore.scriptCodePos;
            range.jumpStart = version == 3 ? Legacy::v3::scriptStore.jumpTablePos : Legacy::v4::scriptStore.jumpTablePos;
            range.firstType = s + 1;
        }
        std::vector<char> path(scripts[s].begin(), scripts[s].end());
        path.push_back(0);
        if (version == 3)
            Legacy::v3::ParseScriptFile(path.data(), s + 1);
        else
            Legacy::v4::ParseScriptFile(path.data(), s + 1);
        if (Legacy::gameMode == 4)
            return 1;
    }
    range.typeCount = (int32)scripts.size() - after;

    if (!WriteBytesToFile(argv[3], MakeStoreBytecode(version, range))) {
        fprintf(stderr, "%s: could not write %s\n", argv[0], argv[3]);
        return 1;
    }
    return 0;
}
