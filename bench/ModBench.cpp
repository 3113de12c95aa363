#include <cstdio>
#include <cstring>
#include <benchmark/benchmark.h>

#include "LegacyGameConfigWriter.hpp"
#include "ModStartup.hpp"
#include "User/UserCore.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"
#include "engine/VantorEngine.hpp"
#include "dev/GameXML.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Drawing.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"
#include "support/TempFolder.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Zelk;
namespace fs = std::filesystem;

namespace
{

constexpr int32 SCAN_FILES = 20000;
constexpr int32 LOOKUP_MODS = 8;
constexpr int32 FILES_PER_MOD = 500;

// A user folder holding a mod of 20,000 files (100 folders of 200) and eight mods of 500 files each,
// written once and removed at exit.
struct ModTree {
    ZelkTest::TempFolder folder{ "modbench" };
    std::string dir = folder.path;
    bool ready = false;

    ModTree()
    {
        for (int32 f = 0; f < SCAN_FILES; ++f) {
            std::string folder = dir + "mods/Big/Data/Folder" + std::to_string(f / 200);
            if (f % 200 == 0)
                fs::create_directories(folder);
            std::ofstream(folder + "/File" + std::to_string(f) + ".bin");
        }
        for (int32 m = 0; m < LOOKUP_MODS; ++m) {
            std::string folder = dir + "mods/Mod" + std::to_string(m) + "/Data/Sprites";
            fs::create_directories(folder);
            for (int32 f = 0; f < FILES_PER_MOD; ++f) std::ofstream(folder + "/M" + std::to_string(m) + "_" + std::to_string(f) + ".gif");
            std::ofstream(folder + "/Only" + std::to_string(m) + ".gif") << "mod";
        }
        fs::create_directories(dir + "Data/Sprites");
        std::ofstream(dir + "Data/Sprites/Game.gif") << "game";
        ready = true;
    }
};

// The tree as the user folder for one benchmark, without log lines; the globals come back after.
struct ModSession {
    static ModTree &Tree()
    {
        static ModTree tree;
        return tree;
    }
    char savedUserDir[sizeof(SKU::userFileDir)];
    bool32 savedDebugMode = engineDebugMode;
    bool32 savedDataPack = useDataPack;

    ModSession()
    {
        memcpy(savedUserDir, SKU::userFileDir, sizeof(savedUserDir));
        snprintf(SKU::userFileDir, sizeof(SKU::userFileDir), "%s", Tree().dir.c_str());
        engineDebugMode = 0;
        useDataPack = false;
        modList.clear();
        modSettings.activeMod = -1;
    }
    ~ModSession()
    {
        modList.clear();
        memcpy(SKU::userFileDir, savedUserDir, sizeof(savedUserDir));
        engineDebugMode = savedDebugMode;
        useDataPack = savedDataPack;
    }
    static ModInfo Mod(const std::string &folder)
    {
        ModInfo mod;
        mod.folder = mod.id = folder;
        mod.active = true;
        mod.path = Tree().dir + "mods/" + folder;
        return mod;
    }
};

// Scanning a mod folder of 20,000 files; argument 1 draws and presents the progress frames (on the
// test render device, so a frame costs the drawing only).
void BM_ScanModFolder(benchmark::State &state)
{
    ModSession session;
    if (!session.Tree().ready) {
        state.SkipWithError("cannot write the mod tree");
        return;
    }
    GenerateBlendLookupTable();
    SetScreenSize(0, 424, 240);
    currentScreen = &screens[0];
    ModInfo mod = ModSession::Mod("Big");
    for (auto _ : state) {
        ScanModFolder(&mod, nullptr, true, state.range(0) != 0);
        benchmark::DoNotOptimize(mod.fileMap.size());
    }
    if (mod.fileMap.size() != (size_t)SCAN_FILES)
        state.SkipWithError("not every file was mapped");
    state.SetItemsProcessed(state.iterations() * SCAN_FILES);
}
BENCHMARK(BM_ScanModFolder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One LoadFile (open and close) with eight active mods of 500 mapped files each in front of the game:
// argument 0 finds the file in the last mod, 1 passes every mod and opens the game's file, 2 is the
// game's file without any mod.
void BM_LoadFileAcrossMods(benchmark::State &state)
{
    ModSession session;
    if (!session.Tree().ready) {
        state.SkipWithError("cannot write the mod tree");
        return;
    }
    if (state.range(0) != 2) {
        for (int32 m = 0; m < LOOKUP_MODS; ++m) {
            modList.push_back(ModSession::Mod("Mod" + std::to_string(m)));
            ScanModFolder(&modList.back(), nullptr, true, false);
        }
    }
    std::string path = state.range(0) == 0 ? "Data/Sprites/Only" + std::to_string(LOOKUP_MODS - 1) + ".gif" : "Data/Sprites/Game.gif";
    for (auto _ : state) {
        FileInfo info;
        InitFileInfo(&info);
        if (!LoadFile(&info, path.c_str(), FMODE_RB)) {
            state.SkipWithError("the file did not open");
            break;
        }
        benchmark::DoNotOptimize(info.fileSize);
        CloseFile(&info);
    }
}
BENCHMARK(BM_LoadFileAcrossMods)->Arg(0)->Arg(1)->Arg(2);

// A bench game folder: GameConfig.bin, and one mod "Big" with its Game.xml; removed at exit.
struct OneModFolder {
    std::string dir;
    bool ready = false;

    explicit OneModFolder(const char *name) : dir(ZelkBench::MakeBenchFolder(name)) {}
    ~OneModFolder()
    {
        if (!dir.empty())
            fs::remove_all(dir);
    }
    OneModFolder(const OneModFolder &)            = delete;
    OneModFolder &operator=(const OneModFolder &) = delete;

    void Write(const std::vector<uint8_t> &config, const std::string &xml)
    {
        ready = !dir.empty() && WriteBytesToFile(dir + "Data/Game/GameConfig.bin", config) && WriteTextToFile(dir + "mods/Big/mod.ini", "ModID=Big\n")
                && WriteTextToFile(dir + "mods/Big/Data/Game/Game.xml", xml);
    }
};

// A game configuration of one scene: the current generation's, or v4's.
std::vector<uint8_t> OneSceneConfig(bool legacy)
{
    if (legacy) {
        LegacyGameConfigDescription description;
        description.title         = "Bench";
        description.stageLists[1] = { { "Zone", "1", "Zone 1" } };
        return MakeLegacyGameConfig(description);
    }
    GameConfigDescription description;
    description.title      = "Bench";
    description.categories = { { "Menu", { { "Title", "Title", "1", 1 } } } };
    return MakeGameConfig(description);
}

// The folder of a row's argument, written on the row's first run.
template <typename Folder>
Folder &FolderFor(int32 argument)
{
    static std::map<int32, std::unique_ptr<Folder>> folders;
    std::unique_ptr<Folder> &folder = folders[argument];
    if (!folder)
        folder = std::make_unique<Folder>(argument);
    return *folder;
}

// A game of one scene and one active mod whose Game.xml adds `stages` scenes in new categories of
// 250 each (current generation), or spread over the four stage lists (v4), written once per size.
struct GameXMLTree : OneModFolder {
    GameXMLTree(int32 stages, bool legacy) : OneModFolder("zelk-gamexml")
    {
        static const char *const legacyLists[4] = { "presentationStages", "regularStages", "specialStages", "bonusStages" };
        std::string xml = "<game>\n";
        for (int32 s = 0, group = 0; s < stages; ++group) {
            std::string open = legacy ? std::string("<") + legacyLists[group % 4] + ">" : "<category name=\"Cat" + std::to_string(group) + "\">";
            std::string close = legacy ? std::string("</") + legacyLists[group % 4] + ">" : "</category>";
            xml += open + "\n";
            for (int32 k = 0; k < 250 && s < stages; ++k, ++s)
                xml += "  <stage name=\"S" + std::to_string(s) + "\" folder=\"Zone\" id=\"1\"/>\n";
            xml += close + "\n";
        }
        xml += "</game>\n";
        Write(OneSceneConfig(legacy), xml);
    }
};

// The game folder `dir` as the user folder, without developer features or a data pack, with its one
// mod "Big" scanned and active, for engine version `version`; `logged`: lines go to the folder's
// log.txt as in a start of the program, else nothing is logged. The destructor clears what the
// configuration loads left and gives the engine back its folder and flags.
struct OneModGame {
    char savedUserDir[sizeof(SKU::userFileDir)];
    bool32 savedDebugMode = engineDebugMode, savedDataPack = useDataPack;

    OneModGame(const std::string &dir, int32 version, bool logged = false)
    {
        memcpy(savedUserDir, SKU::userFileDir, sizeof(savedUserDir));
        snprintf(SKU::userFileDir, sizeof(SKU::userFileDir), "%s", dir.c_str());
        engineDebugMode = logged;
        useDataPack     = false;
        modList.clear();
        ModInfo mod = ModSession::Mod("Big");
        mod.path    = dir + "mods/Big";
        modList.push_back(mod);
        ScanModFolder(&modList.back(), nullptr, true, false);
        engine.version = version;
    }
    ~OneModGame()
    {
        modList.clear();
        ClearStorage(DATASET_STG);
        sceneInfo.listData     = nullptr;
        sceneInfo.listCategory = nullptr;
        engineDebugMode        = savedDebugMode;
        useDataPack            = savedDataPack;
        memcpy(SKU::userFileDir, savedUserDir, sizeof(savedUserDir));
    }
};

// The game configuration with one mod's Game.xml of `stages` scenes: argument 0 the current
// generation, 1 v4. The scene list is checked against the stages the lists can hold.
void BM_GameXMLStages(benchmark::State &state)
{
    const int32 stages = (int32)state.range(0);
    const bool legacy = state.range(1) != 0;
    static std::map<std::pair<int32, bool>, std::unique_ptr<GameXMLTree>> trees;
    std::unique_ptr<GameXMLTree> &tree = trees[{ stages, legacy }];
    if (!tree)
        tree = std::make_unique<GameXMLTree>(stages, legacy);
    if (!tree->ready || !InitStorage()) {
        state.SkipWithError("cannot write the game folder");
        return;
    }
    OneModGame game(tree->dir, legacy ? 4 : 5);

    for (auto _ : state) {
        ClearStorage(DATASET_STG);
        sceneInfo.listData = nullptr;
        sceneInfo.listCategory = nullptr;
        if (legacy)
            Legacy::v4::LoadGameConfig("Data/Game/GameConfig.bin");
        else
            LoadGameConfig();
    }
    // Four lists of at most 255 scenes each (one is the game's); a category of the current
    // generation holds 250 of them.
    int32 expected = legacy ? 1 + std::min(stages, 4 * 255 - 1) : 1 + stages;
    if (sceneListLength != expected)
        state.SkipWithError("the scene list is not what the file gives");
    state.counters["scenes"] = sceneListLength;
}
BENCHMARK(BM_GameXMLStages)->Args({ 10, 0 })->Args({ 60000, 0 })->Args({ 10, 1 })->Args({ 60000, 1 })->Unit(benchmark::kMillisecond);

// The largest Game.xml the reader takes, in the shapes that cost the parser most, applied by one
// active mod: 0 small elements of one attribute (the file's size alone); 1 elements of as many
// attributes as one may carry, with the shortest names; 2 one element of as many attributes as fit
// (refused before the parser); 3 runs of character references closed by a ';', as many as the
// references' bound lets pass; 4 references left open all through a value (refused before the
// parser). Counter "parsed": the file was parsed and applied (its title shows).
struct GameXMLShape : OneModFolder {
    static std::string Repeated(const std::string &unit, int32 count)
    {
        std::string out;
        for (int32 i = 0; i < count; ++i) out += unit;
        return out;
    }

    explicit GameXMLShape(int32 shape) : OneModFolder("zelk-gamexml-shape")
    {
        // Repeats `unit` after `text` while the file stays within the size limit, `room` bytes kept.
        auto fill = [](std::string *text, const std::string &unit, size_t room) {
            while (text->size() + unit.size() + room <= GAMEXML_SIZE_LIMIT) *text += unit;
        };
        std::string xml = "<game><title name=\"Parsed\"/>";
        xml.reserve(GAMEXML_SIZE_LIMIT);
        if (shape == 0)
            fill(&xml, "<r a=\"1\"/>", 7);
        else if (shape == 1) {
            std::string element = "<r";
            for (int32 a = 0; a < GAMEXML_ATTRIBUTE_LIMIT; ++a) element += std::string(" ") + (char)('a' + a % 26) + (char)('a' + a / 26) + "=''";
            fill(&xml, element + "/>", 7);
        }
        else if (shape == 2) {
            xml += "<r";
            for (int32 a = 0; xml.size() + 40 < GAMEXML_SIZE_LIMIT; ++a) xml += " a" + std::to_string(a) + "=''";
            xml += "/>";
        }
        else {
            // A category name, which the configuration pass reads: every reference in it is resolved.
            xml += "<category name=\"";
            fill(&xml, shape == 3 ? Repeated("&#", 24) + ";" : "&#", 40);
            xml += "\"><stage name=\"S\"/></category>";
        }
        xml += "</game>";
        if (xml.size() <= GAMEXML_SIZE_LIMIT)
            Write(OneSceneConfig(false), xml);
    }
};

void BM_GameXMLWorstShapes(benchmark::State &state)
{
    GameXMLShape &file = FolderFor<GameXMLShape>((int32)state.range(0));
    if (!file.ready || !InitStorage()) {
        state.SkipWithError("cannot write the game folder");
        return;
    }
    OneModGame game(file.dir, 5);

    for (auto _ : state) {
        ClearStorage(DATASET_STG);
        sceneInfo.listData     = nullptr;
        sceneInfo.listCategory = nullptr;
        LoadGameConfig();
    }
    state.counters["parsed"] = !strncmp(gameVerInfo.title, "Parsed", 6);
}
BENCHMARK(BM_GameXMLWorstShapes)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The largest Game.xml the reader takes, made of one kind of entry, in the shapes whose entries cost
// most after the parse: 0 sound effects whose files are missing (current generation), 1 global
// variables (v4), 2 mod objects (v4), 3 categories of one stage, each of a new name (current
// generation), 4 empty elements of no kind the reader takes (current generation). Each iteration is
// what a start does with it up to the first scene: the game configuration with its Game.xml pass,
// then the first scene's palette pass, with lines logged to log.txt as the program logs them.
// Counter "lines": the lines one iteration logged.
struct GameXMLEntryShape : OneModFolder {
    bool legacy;

    explicit GameXMLEntryShape(int32 shape) : OneModFolder("zelk-gamexml-entries"), legacy(shape == 1 || shape == 2)
    {
        static const char *const shapes[5][3] = {
            { "<game><sounds>", "<soundfx path=\"Missing/M%d.wav\"/>", "</sounds></game>" },
            { "<game><variables>", "<variable name=\"v%d\" value=\"1\"/>", "</variables></game>" },
            { "<game><objects>", "<object name=\"O%d\" script=\"x.txt\"/>", "</objects></game>" },
            { "<game>", "<category name=\"C%d\"><stage name=\"S\"/></category>", "</game>" },
            { "<game>", "<a/>", "</game>" },
        };
        std::string xml = shapes[shape][0];
        const std::string tail = shapes[shape][2];
        xml.reserve(GAMEXML_SIZE_LIMIT);
        char unit[80];
        for (int32 e = 0;; ++e) {
            int32 length = snprintf(unit, sizeof(unit), shapes[shape][1], e);
            if (xml.size() + (size_t)length + tail.size() > GAMEXML_SIZE_LIMIT)
                break;
            xml.append(unit, (size_t)length);
        }
        Write(OneSceneConfig(legacy), xml + tail);
    }
};

void BM_GameXMLEntryShapes(benchmark::State &state)
{
    GameXMLEntryShape &file = FolderFor<GameXMLEntryShape>((int32)state.range(0));
    if (!file.ready || !InitStorage()) {
        state.SkipWithError("cannot write the game folder");
        return;
    }
    OneModGame game(file.dir, file.legacy ? 4 : 5, true);
    // A log that reaches its size limit goes on in a new file.
    auto lines = [&] {
        int64_t count = 0;
        for (const char *name : { "log.old.txt", "log.txt" }) {
            std::ifstream log(file.dir + name, std::ios::binary);
            count += std::count(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>(), '\n');
        }
        return count;
    };

    int64_t logged = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(file.dir + "log.txt");
        fs::remove(file.dir + "log.old.txt");
        ClearStorage(DATASET_STG);
        sceneInfo.listData     = nullptr;
        sceneInfo.listCategory = nullptr;
        state.ResumeTiming();
        if (file.legacy) {
            Legacy::v4::LoadGameConfig("Data/Game/GameConfig.bin");
            Legacy::v4::LoadGameXMLV4(true);
        }
        else {
            LoadGameConfig();
            LoadGameXML(true);
        }
        state.PauseTiming();
        logged = lines();
        state.ResumeTiming();
    }
    state.counters["lines"] = (double)logged;
    Legacy::globalSFXCount = 0;
}
BENCHMARK(BM_GameXMLEntryShapes)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The start-up's mod work with 10,000 mod folders of a mod.ini each: argument 0 none listed (all
// inactive), 1 all listed active. The loading box draws on the test device here, so a presented
// frame costs only its drawing (the window benchmarks time the real presents).
void BM_ModStartup(benchmark::State &state)
{
    if (!InitStorage()) {
        state.SkipWithError("no storage pools");
        return;
    }
    GenerateBlendLookupTable();
    SetScreenSize(0, 424, 240);
    currentScreen = &screens[0];
    ZelkBench::TimeModStartup(state);
}
BENCHMARK(BM_ModStartup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

constexpr int32 CHAIN_ENTITIES = 2000;
constexpr int32 STATE_CALLS = 2000;

int32 chainWork = 0;

// Super through a three-version chain of one class (the game's update and two mods' replacements,
// each calling Super) for 2000 entities: 2000 updates of the newest version.
void BM_SuperChain(benchmark::State &state)
{
    std::vector<ObjectClass> savedClasses{ objectClassList, objectClassList + OBJECT_COUNT };
    int32 savedCount = objectClassCount;
    SceneInfo savedScene = sceneInfo;
    int32 savedID = stageObjectIDs[0];
    modList.clear();
    modList.push_back(ModInfo());
    modList.push_back(ModInfo());
    modList[0].id = "A";
    modList[1].id = "B";
    modList[0].active = modList[1].active = true;

    objectClassCount = 0;
    Object *record = nullptr;
    RegisterObject_STD(&record, "Chained", 64, 8, [] { ++chainWork; }, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr);
    sceneInfo.classCount = 1;
    stageObjectIDs[0] = 0;
    for (int32 m = 0; m < 2; ++m) {
        currentMod = &modList[(size_t)m];
        ModRegisterObject_STD(nullptr, nullptr, "Chained", 64, 8, 0, [] { Super(0, SUPER_UPDATE, nullptr); }, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    currentMod = nullptr;

    ObjectClass *chained = &objectClassList[0];
    for (auto _ : state) {
        for (int32 e = 0; e < CHAIN_ENTITIES; ++e) chained->update();
    }
    benchmark::DoNotOptimize(chainWork);
    if (chainWork < CHAIN_ENTITIES)
        state.SkipWithError("the chain did not reach the game's update");
    state.SetItemsProcessed(state.iterations() * CHAIN_ENTITIES);

    for (int32 c = 0; c < OBJECT_COUNT; ++c) objectClassList[c] = savedClasses[(size_t)c];
    objectClassCount = savedCount;
    sceneInfo = savedScene;
    stageObjectIDs[0] = savedID;
    allocatedInherits.clear();
    objectHookList.clear();
    modList.clear();
}
BENCHMARK(BM_SuperChain)->Unit(benchmark::kMicrosecond);

int32 stateWork = 0;
void HookedState() { ++stateWork; }
void OtherState() {}
bool32 PassingHook(bool32 skip) { return 0; }

// StateMachineRun over 2000 calls with 0, 10 and 100 hooks in the list (half of them on the state
// run, half priority hooks).
void BM_StateMachineRun(benchmark::State &state)
{
    std::vector<StateHook> savedHooks = stateHookList;
    stateHookList.clear();
    for (int32 h = 0; h < state.range(0); ++h) RegisterStateHook(h % 4 < 2 ? HookedState : OtherState, PassingHook, h % 2);
    for (auto _ : state) {
        for (int32 c = 0; c < STATE_CALLS; ++c) StateMachineRun(HookedState);
    }
    benchmark::DoNotOptimize(stateWork);
    state.SetItemsProcessed(state.iterations() * STATE_CALLS);
    stateHookList = savedHooks;
}
BENCHMARK(BM_StateMachineRun)->Arg(0)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace
