#pragma once
// The fixture of the mod tests: a fresh user folder (also the working folder) holding the mods folder
// the test writes, with the engine-wide state the mod code changes put back afterwards. Mod logic
// libraries built by the test tree are copied into mod folders by name; they trace their link and
// unload entries into "trace.txt".

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

#include "ModWriter.hpp"
#include "User/Settings.hpp"
#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/LinkLibrary.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "dev/Debug.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Drawing.hpp"
#include "legacy/Legacy.hpp"
#include "scene/DefaultObject.hpp"
#include "scene/DevOutput.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"
#include "support/SavedGlobals.hpp"
#include "support/TempFolder.hpp"
#include "support/TestRenderDevice.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace ZelkTest
{

using namespace Zelk;
namespace fs = std::filesystem;

struct ModFixture : ::testing::Test {
    UserFolder folder{ "mods" };
    std::string dir = folder.path; // the user folder, with its trailing "/"
    std::string oldCwd;
    SavedGlobals saved{ customUserFileDir, engine, sceneInfo, customSettings, devMenu, modSettings, gameVerInfo, Legacy::gameMode,
                        AudioDeviceBase::initializedAudioChannels, useDataPack, channels };

    void SetUp() override
    {
        oldCwd = fs::current_path().string();
        fs::current_path(dir);
        useDataPack = false;
        ResetMods();
        ResetTestDevice();
        setenv("ZELK_MOD_TRACE", (dir + "trace.txt").c_str(), 1);
    }

    void TearDown() override
    {
        ResetMods();
        ResetTestDevice();
        unsetenv("ZELK_MOD_TRACE");
        saved.Restore();
        fs::current_path(oldCwd);
    }

    // Unloads through the engine, so libraries a test opened are closed again.
    static void ResetMods()
    {
        for (ModInfo &mod : modList) {
            for (void *handle : mod.modLogicHandles) Link::Close(handle);
        }
        modList.clear();
        currentMod = nullptr;
        for (auto &list : modCallbackList) list.clear();
        objectHookList.clear();
        stateHookList.clear();
        modSettings.activeMod = -1;
    }

    void Write(const std::string &path, const std::string &text)
    {
        fs::create_directories(fs::path(dir + path).parent_path());
        ASSERT_TRUE(WriteTextToFile(dir + path, text)) << path;
    }
    void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes)
    {
        fs::create_directories(fs::path(dir + path).parent_path());
        std::ofstream(dir + path, std::ios::binary).write((const char *)bytes.data(), (std::streamsize)bytes.size());
    }
    std::string Read(const std::string &path) const
    {
        std::ifstream in(dir + path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool Exists(const std::string &path) const
    {
        std::error_code error;
        return fs::exists(fs::symlink_status(dir + path, error));
    }

    // A mod folder "mods/<folder>" with that mod.ini text.
    void Mod(const std::string &folder, const std::string &modIni) { Write("mods/" + folder + "/mod.ini", modIni); }

    // Copies the test library lib<target>.so to `path` (relative to the user folder).
    void CopyLibrary(const std::string &target, const std::string &path)
    {
        fs::create_directories(fs::path(dir + path).parent_path());
        fs::copy_file(std::string(ZELK_LOGIC_DIR) + "/lib" + target + ".so", dir + path, fs::copy_options::overwrite_existing);
    }

    std::string Log() const { return Read("log.txt"); }
    bool Logged(const std::string &line) const { return ("\n" + Log()).find("\n" + line + "\n") != std::string::npos; }
    std::string Trace() const { return Read("trace.txt"); }

    const ModInfo *FindMod(const std::string &folder) const
    {
        for (const ModInfo &mod : modList) {
            if (mod.folder == folder)
                return &mod;
        }
        return nullptr;
    }
    // "folder:Y" or "folder:N" per mod, in list order.
    static std::vector<std::string> Order()
    {
        std::vector<std::string> order;
        for (const ModInfo &mod : modList) order.push_back(mod.folder + (mod.active ? ":Y" : ":N"));
        return order;
    }
};

// The mod fixture on a cleared 424 x 240 first screen, the current one, which the progress drawing
// draws into; the screen comes back afterwards.
struct ModScreenFixture : ModFixture {
    SavedGlobals screenState{ screens[0], currentScreen };

    void SetUp() override
    {
        ModFixture::SetUp();
        GenerateBlendLookupTable();
        SetScreenSize(0, 424, 240);
        memset(screens[0].frameBuffer, 0, sizeof(screens[0].frameBuffer));
        currentScreen = &screens[0];
    }
    void TearDown() override
    {
        screenState.Restore();
        ModFixture::TearDown();
    }
};

// The mod fixture with the object system the class registrations and scene loads change kept aside:
// the class table, the scene and global class lists, the entities, the built-in classes' records,
// the inheritance state, and the pools a test fills.
struct ModObjectsFixture : ModFixture {
    static void SetUpTestSuite() { ASSERT_TRUE(InitStorage()); }

    SavedGlobals objectState{ objectClassList, objectClassCount, globalObjectCount, sceneListLength, categoryListLength,
                              DefaultObject, DevOutput };
    SceneListEntry list[1] = {};
    SceneListInfo categories[1] = {};

    void SetUp() override
    {
        ModFixture::SetUp();
        objectState.Save(stageObjectIDs, globalObjectIDs, currentSceneFolder, objectEntityList);
        ResetObjectSystem();
    }
    void TearDown() override
    {
        ResetMods();
        objectState.Restore();
        ResetObjectSystem();
        ModFixture::TearDown();
    }
    static void ResetObjectSystem()
    {
        allocatedInherits.clear();
        superLevels.clear();
        inheritLevel = 0;
        for (StorageDataSets set : { DATASET_STG, DATASET_STR, DATASET_TMP }) ClearStorage(set);
    }

    // A scene list of one scene, "Act1" in the folder "Zone", selected.
    void AddScene()
    {
        GenerateHashMD5(list[0].hash, "Act1", 4);
        snprintf(list[0].name, sizeof(list[0].name), "Act1");
        snprintf(list[0].folder, sizeof(list[0].folder), "Zone");
        snprintf(list[0].id, sizeof(list[0].id), "1");
        list[0].filter = 1;
        GenerateHashMD5(categories[0].hash, "Zone", 4);
        snprintf(categories[0].name, sizeof(categories[0].name), "Zone");
        categories[0].sceneCount = 1;
        sceneInfo.listData = list;
        sceneInfo.listCategory = categories;
        sceneInfo.categoryCount = 1;
        sceneInfo.listPos = 0;
        sceneInfo.activeCategory = 0;
        sceneListLength = 1;
        categoryListLength = 1;
        currentSceneFolder[0] = 0;
    }
};

// The text of a String, one byte per unit.
inline std::string Text(const String &string)
{
    std::string text;
    for (uint32 i = 0; i < string.length && string.chars; ++i) text += (char)string.chars[i];
    return text;
}

// A mod record built in memory, for the tests of the list operations.
inline ModInfo MakeMod(const char *folder, bool active, int32 targetVersion = -1, int32 forceVersion = 0)
{
    ModInfo mod;
    mod.folder = folder;
    mod.id = folder;
    mod.active = active;
    mod.targetVersion = targetVersion;
    mod.forceVersion = forceVersion;
    return mod;
}

} // namespace ZelkTest
