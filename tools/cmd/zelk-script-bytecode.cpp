// zelk-script-bytecode: compiles a legacy game's object scripts into a bytecode file, as the engine would.
#include "FileWriter.hpp"
#include "ScriptBytecodeWriter.hpp"
#include "User/UserCore.hpp"
#include "core/CoreHooks.hpp"
#include "core/EngineState.hpp"
#include "core/GameConfigFormat.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"
#include "engine/VantorEngine.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Zelk;

namespace
{

const char *const usageText =
    "usage: %s v3|v4 GAME_DIR OUT_FILE [--after N] [--config] [SCRIPT...]\n"
    "\n"
    "Compiles the object scripts of a v3 or v4 game into one bytecode file, exactly as the engine\n"
    "compiles them from text. Each SCRIPT is a path below GAME_DIR/Data/Scripts/ and becomes object\n"
    "type 1, 2, ... in the order given. #platform: blocks compile for the words the engine sets at\n"
    "start-up (v3: Standard, SW_Rendering, No_Haptics, Use_Standalone; v4: STANDARD, SW_RENDERING,\n"
    "NO_F_FEEDBACK, USE_STANDALONE) and for the words every build has (Use_Trellan, Use_Mod_Loader;\n"
    "USE_TRELLAN, USE_MOD_LOADER).\n"
    "\n"
    "  v3|v4       the generation of the game\n"
    "  GAME_DIR    the game folder, the one that holds Data/\n"
    "  OUT_FILE    the bytecode file to write. Without --after it is the game-wide file, which the\n"
    "              game loads as Data/Scripts/Bytecode/GlobalCode.bin (v3) or Bytecode/GlobalCode.bin\n"
    "              (v4).\n"
    "  --after N   the first N scripts are the game-wide types a stage follows: they are compiled\n"
    "              first and left out of the file, which is then the stage's own file, loaded after\n"
    "              the game-wide one (Data/Scripts/Bytecode/FOLDER.bin or Bytecode/FOLDER.bin).\n"
    "              N lies below the number of scripts.\n"
    "  --config    reads GAME_DIR/Data/Game/GameConfig.bin first, as the engine does at start-up, and\n"
    "              names its game-wide object types in their order, so that global variables,\n"
    "              sound-effect, type, player and stage names compile as they do in the game. Without\n"
    "              SCRIPT the scripts are the game-wide ones the configuration lists.\n"
    "  --help      prints this text.\n"
    "\n"
    "Messages go to standard error; the game folder's log.txt is left alone. The file is written\n"
    "whole or not at all: it is written beside OUT_FILE under another name and takes its name only\n"
    "once complete, so after a failure OUT_FILE is as it was. Exit status: 0 when the file was\n"
    "written; 1 when a script is missing or does not compile, the configuration cannot be read or\n"
    "is another generation's, or the file cannot be written; 2 for wrong arguments.\n";

const char *toolName = "zelk-script-bytecode";

struct Arguments {
    int32 version = 0;
    std::string gameDir;
    std::string outFile;
    int32 after = 0;
    bool config = false;
    std::vector<std::string> scripts;
};

int32 Usage(const char *problem)
{
    if (problem)
        fprintf(stderr, "%s: %s\n\n", toolName, problem);
    fprintf(stderr, usageText, toolName);
    return 2;
}

// A whole decimal number of 0 or more.
bool ReadCount(const char *text, int32 *value)
{
    char *end = nullptr;
    errno     = 0;
    long read = strtol(text, &end, 10);
    if (!text[0] || *end || errno || read < 0 || read >= LEGACY_OBJECTTYPE_COUNT)
        return false;
    *value = (int32)read;
    return true;
}

// 0 when the arguments are good, else the exit status.
int32 ReadArguments(int argc, char **argv, Arguments *args)
{
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) {
            printf(usageText, toolName);
            exit(0);
        }
    }
    if (argc < 4)
        return Usage(argc > 1 ? "give the generation, the game folder and the output file" : nullptr);
    if (strcmp(argv[1], "v3") && strcmp(argv[1], "v4"))
        return Usage("the generation is v3 or v4");
    args->version = argv[1][1] - '0';
    args->gameDir = argv[2];
    args->outFile = argv[3];
    for (int i = 4; i < argc; ++i) {
        if (!strcmp(argv[i], "--after")) {
            if (i + 1 >= argc || !ReadCount(argv[i + 1], &args->after))
                return Usage("--after takes the number of game-wide scripts, 0 to 254");
            ++i;
        }
        else if (!strcmp(argv[i], "--config")) {
            args->config = true;
        }
        else if (!strncmp(argv[i], "--", 2)) {
            return Usage((std::string("unknown option ") + argv[i]).c_str());
        }
        else {
            args->scripts.push_back(argv[i]);
        }
    }
    return 0;
}

// ---- messages ----

std::string gameDir;       // as given, for the paths in messages
std::string currentScript; // the script being compiled, below Data/Scripts/

std::string ScriptPath(const std::string &script) { return gameDir + "/Data/Scripts/" + script; }

// A compiler's script error, which reads "SCRIPT ERROR: WHAT" with lines such as "LINE: n" and
// "FILE: path" after it, as one line: PATH:LINE: error: WHAT (the other lines).
void ReportScriptError(const char *message)
{
    std::string what, details, file = currentScript, line;
    std::string text = message;
    size_t at = 0;
    for (bool first = true; at < text.size(); first = false) {
        size_t end       = text.find('\n', at);
        std::string part = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at               = end == std::string::npos ? text.size() : end + 1;
        if (first)
            what = part.rfind("SCRIPT ERROR: ", 0) == 0 ? part.substr(14) : part;
        else if (part.rfind("LINE: ", 0) == 0)
            line = part.substr(6);
        else if (part.rfind("FILE: ", 0) == 0)
            file = part.substr(6);
        else if (!part.empty())
            details += (details.empty() ? "" : ", ") + part;
    }
    fprintf(stderr, "%s: %s%s%s: error: %s%s%s%s\n", toolName, ScriptPath(file).c_str(), line.empty() ? "" : ":", line.c_str(), what.c_str(),
            details.empty() ? "" : " (", details.c_str(), details.empty() ? "" : ")");
}

// A compiler warning, "WARNING: WHAT" with ", on line n" at its end when it knows the line, as
// PATH:LINE: warning: WHAT.
void ReportWarning(const char *message)
{
    std::string what = message + 9, line;
    while (!what.empty() && (what.back() == '\n' || what.back() == '\r')) what.pop_back();
    size_t on = what.rfind(", on line ");
    if (on != std::string::npos && what.find_first_not_of("0123456789", on + 10) == std::string::npos && on + 10 < what.size()) {
        line = what.substr(on + 10);
        what.erase(on);
    }
    fprintf(stderr, "%s: %s%s%s: warning: %s\n", toolName, ScriptPath(currentScript).c_str(), line.empty() ? "" : ":", line.c_str(), what.c_str());
}

// What the engine logs while the tool compiles: script errors and the compilers' warnings go to
// standard error; the engine's own notes (names set, sounds loaded) are not the tool's messages.
void ShowLogLine(int32 mode, const char *line)
{
    if (mode == PRINT_SCRIPTERR)
        ReportScriptError(line);
    else if (!currentScript.empty() && !strncmp(line, "WARNING: ", 9))
        ReportWarning(line);
}

// ---- the game ----

bool FileOpens(const std::string &path)
{
    FileInfo info;
    InitFileInfo(&info);
    if (!LoadFile(&info, path.c_str(), FMODE_RB))
        return false;
    CloseFile(&info);
    return true;
}

// The game-wide object types of the game configuration: their names and script paths, read where the
// stage loader reads them (after the texts, and for v4 the 96 start colours).
bool ReadGameWideObjects(int32 version, std::vector<std::string> *names, std::vector<std::string> *paths)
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

// The generation the engine would run the game configuration as; 0 when it cannot tell.
int32 ConfigGeneration()
{
    FileInfo info;
    InitFileInfo(&info);
    if (!LoadFile(&info, "Data/Game/GameConfig.bin", FMODE_RB))
        return 0;
    uint8 start[GAMECONFIG_PROBE_SIZE] = {};
    int32 size = info.fileSize < (int32)sizeof(start) ? info.fileSize : (int32)sizeof(start);
    if (size > 0)
        ReadBytes(&info, start, size);
    CloseFile(&info);
    return GameConfigGeneration(start, size > 0 ? (size_t)size : 0);
}

Legacy::ScriptStoreCommon &Store(int32 version)
{
    if (version == 3)
        return Legacy::v3::state.scriptStore;
    return Legacy::v4::state.scriptStore;
}

} // namespace

int main(int argc, char **argv)
{
    Arguments args;
    if (int32 status = ReadArguments(argc, argv, &args))
        return status;
    const int32 version = args.version;
    gameDir             = args.gameDir;

    // The game folder is read as the engine reads it, but its log stays the game's: every line the
    // engine logs meanwhile goes through ShowLogLine only.
    snprintf(SKU::userFileDir, sizeof(SKU::userFileDir), "%s/", args.gameDir.c_str());
    useDataPack           = false;
    logFileEnabled        = false;
    engine.consoleEnabled = false;
    coreHooks.logScreenEffect = ShowLogLine;
    if (!InitStorage()) {
        fprintf(stderr, "%s: no memory for the engine's storage\n", toolName);
        return 1;
    }

    // What the engine's start-up sets before any script is compiled: the platform words, then the
    // cleared store.
    Legacy::gameMode = 1;
    Legacy::SetPlatformWords(version);
    if (version == 3)
        Legacy::v3::ClearScriptData();
    else
        Legacy::v4::ClearScriptData();

    if (args.config) {
        std::vector<std::string> names, paths;
        if (!ReadGameWideObjects(version, &names, &paths)) {
            fprintf(stderr, "%s: cannot read %s/Data/Game/GameConfig.bin\n", toolName, gameDir.c_str());
            return 1;
        }
        // Read in another generation's layout, the configuration would name scripts it does not hold.
        int32 generation = ConfigGeneration();
        if (generation && generation != version) {
            fprintf(stderr, "%s: %s/Data/Game/GameConfig.bin is a v%d game's configuration, not a v%d one: %s\n", toolName, gameDir.c_str(),
                    generation, version, generation == 5 ? "a v5 game has no scripts to compile" : (generation == 3 ? "give v3" : "give v4"));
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
        if (args.scripts.empty())
            args.scripts = paths;
    }
    const std::vector<std::string> &scripts = args.scripts;
    if (scripts.empty())
        return Usage(args.config ? "the game configuration lists no game-wide scripts: give SCRIPT" : "give at least one SCRIPT, or --config");
    if ((int32)scripts.size() >= LEGACY_OBJECTTYPE_COUNT)
        return Usage("give at most 255 scripts");
    if (args.after >= (int32)scripts.size())
        return Usage("--after N leaves no script for the file: N must lie below the number of scripts");

    // Every script first, so that a missing one is reported before anything is compiled.
    bool missing = false;
    for (const std::string &script : scripts) {
        if (!FileOpens("Data/Scripts/" + script)) {
            fprintf(stderr, "%s: %s: no such script\n", toolName, ScriptPath(script).c_str());
            missing = true;
        }
    }
    if (missing)
        return 1;

    StoreBytecodeRange range;
    for (int32 s = 0; s < (int32)scripts.size(); ++s) {
        if (s == args.after) {
            range.codeStart = Store(version).scriptCodePos;
            range.jumpStart = Store(version).jumpTablePos;
            range.firstType = s + 1;
        }
        currentScript = scripts[s];
        std::vector<char> path(scripts[s].begin(), scripts[s].end());
        path.push_back(0);
        if (version == 3)
            Legacy::v3::ParseScriptFile(path.data(), s + 1);
        else
            Legacy::v4::ParseScriptFile(path.data(), s + 1);
        if (Legacy::gameMode == 4)
            return 1;
    }
    currentScript.clear();
    range.typeCount = (int32)scripts.size() - args.after;

    if (!WriteBytesToFile(args.outFile, MakeStoreBytecode(version, range))) {
        fprintf(stderr, "%s: cannot write %s: %s\n", toolName, args.outFile.c_str(), strerror(errno));
        return 1;
    }
    return 0;
}
