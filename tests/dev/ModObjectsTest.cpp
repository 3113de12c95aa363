// Classes of mods: replacing and extending classes, Super through the versions of a class, and the
// static records mods reach through hooks and extra blocks.
#include "ModTestFixture.hpp"
#include "StageConfigWriter.hpp"
#include "StaticVarWriter.hpp"
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "dev/ModAPI.hpp"
#include "scene/DefaultObject.hpp"
#include "scene/DevOutput.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"

#include <cstring>

namespace ZelkTest
{

struct ModObjectsTest : ModObjectsFixture {
    static std::vector<std::string> calls;
    Object *gameX = nullptr; // the game's static-record pointer of class X
    uint16 xID = 0;          // X's scene class id

    void SetUp() override
    {
        ModObjectsFixture::SetUp();
        for (ObjectClass &entry : objectClassList) entry = ObjectClass{};
        objectClassCount = 0;
        memset(objectEntityList, 0, sizeof(objectEntityList));
        RegisterBuiltInClasses();
        calls.clear();

        modList.push_back(MakeMod("A", true));
        modList.push_back(MakeMod("B", true));
        ModSelf(&modList[0]);
        ModSelf(&modList[1]);

        // The game's X: every callback names itself and the mod current while it runs.
        RegisterObject_STD(&gameX, "X", 200, 64, Logged("game.update"), nullptr, nullptr, Logged("game.draw"),
                           [](void *data) { Log("game.create"); }, nullptr, nullptr, nullptr, nullptr,
                           [](Object *) { Log("game.staticLoad"); });
        sceneInfo = SceneInfo{};
        sceneInfo.classCount = 3;
        memset(stageObjectIDs, 0, sizeof(stageObjectIDs));
        stageObjectIDs[1] = 1;
        stageObjectIDs[2] = 2;
        xID = 2;
    }
    // "what@mod" with the current mod's id ("-" for none).
    static void Log(const std::string &what) { calls.push_back(what + "@" + (currentMod ? currentMod->id : "-")); }
    static std::function<void()> Logged(const std::string &what)
    {
        return [what] { Log(what); };
    }
    static ObjectClass &X() { return objectClassList[2]; }

    // Registers a class for mod `m` the way a mod's link does: with that mod current.
    void RegisterFor(int32 m, Object **staticVars, Object **modStaticVars, const char *name, uint32 entitySize, uint32 staticSize,
                     uint32 modSize, std::function<void()> update, std::function<void()> draw, const char *inherited = nullptr)
    {
        currentMod = m < 0 ? nullptr : &modList[(size_t)m];
        ModRegisterObject_STD(staticVars, modStaticVars, name, entitySize, staticSize, modSize, std::move(update), nullptr, nullptr,
                              std::move(draw), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, inherited);
        currentMod = nullptr;
    }
};
std::vector<std::string> ModObjectsTest::calls;

TEST_F(ModObjectsTest, AReplacementWithUpdateOnlyKeepsTheIndexAndStaticRecordAndForwardsTheRest)
{
    Object *modX = nullptr;
    RegisterFor(0, &modX, nullptr, "X", 8, 999, 0, [] { Log("A.update"); }, nullptr);

    EXPECT_EQ(objectClassCount, 3);
    EXPECT_EQ(X().staticVars, &gameX);
    EXPECT_EQ(X().staticClassSize, 64u);
    EXPECT_EQ(X().entityClassSize, 200u);
    ASSERT_NE(X().inherited, nullptr);
    EXPECT_EQ(X().inherited->inherited, nullptr);
    EXPECT_FALSE(X().staticLoad);
    ASSERT_EQ(objectHookList.size(), 1u);
    EXPECT_EQ(objectHookList[0].staticVars, &modX);
    EXPECT_TRUE(HashMD5Equal(objectHookList[0].hash, X().hash));

    X().update();
    X().draw();
    X().create(nullptr);
    X().lateUpdate(); // forwards to a callback the game left out: nothing runs
    EXPECT_EQ(calls, (std::vector<std::string>{ "A.update@A", "game.draw@A", "game.create@A" }));
    EXPECT_EQ(currentMod, nullptr);

    // A game class registered afresh into the same entry has no parent.
    objectClassCount = 2;
    RegisterObject_STD(&gameX, "X", 200, 64, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(X().inherited, nullptr);
}

TEST_F(ModObjectsTest, LayeredReplacementsRunDownTheChainWithEachModCurrentInItsOwnCode)
{
    // Y is B's own class; A's update creates one in the middle of the chain.
    RegisterFor(1, nullptr, nullptr, "Y", 100, 8, 0, nullptr, nullptr);
    objectClassList[3].create = [](void *) {
        Log("B.createY:depth" + std::to_string(SuperLevelCount(inheritLevel)));
    };
    // The wrapper makes B current around Y's create, as around every callback of B's classes.
    auto yCreate = objectClassList[3].create;
    objectClassList[3].create = [yCreate](void *data) {
        ModInfo *previous = currentMod;
        currentMod = &modList[1];
        yCreate(data);
        currentMod = previous;
    };
    sceneInfo.classCount = 4;
    stageObjectIDs[3] = 3;

    uint16 id = xID;
    RegisterFor(0, nullptr, nullptr, "X", 8, 0, 0, [id] {
        Log("A.update");
        CreateEntity(3, nullptr, 0, 0);
        Log("A.afterCreate");
        Super(id, SUPER_UPDATE, nullptr);
        Log("A.afterSuper");
    }, nullptr);
    RegisterFor(1, nullptr, nullptr, "X", 8, 0, 0, [id] {
        Log("B.update");
        Super(id, SUPER_UPDATE, nullptr);
        Log("B.afterSuper");
    }, nullptr);

    X().update();
    EXPECT_EQ(calls, (std::vector<std::string>{ "B.update@B", "A.update@A", "B.createY:depth0@B", "A.afterCreate@A", "game.update@A",
                                                "A.afterSuper@A", "B.afterSuper@B" }));
    EXPECT_EQ(currentMod, nullptr);
    EXPECT_EQ(SuperLevelCount(0), 0u);
    EXPECT_EQ(inheritLevel, 0u);

    // Draw forwards down the whole chain: B's forwarder to A's forwarder to the game's draw.
    calls.clear();
    X().draw();
    EXPECT_EQ(calls, (std::vector<std::string>{ "game.draw@A" }));
}

TEST_F(ModObjectsTest, AChildClassRunsItsParentOneLevelDownAndIsSizedAtLeastLikeIt)
{
    uint16 id = xID;
    RegisterFor(0, nullptr, nullptr, "X", 8, 0, 0, [id] {
        Log("A.update:level" + std::to_string(inheritLevel));
        Super(id, SUPER_UPDATE, nullptr);
    }, nullptr);
    RegisterFor(1, nullptr, nullptr, "Child", 16, 8, 0, nullptr, [] { Log("B.childDraw"); }, "X");
    RegisterFor(1, nullptr, nullptr, "Orphan", 16, 8, 0, nullptr, [] { Log("B.orphanDraw"); }, "NoSuchClass");

    ASSERT_EQ(objectClassCount, 5);
    sceneInfo.classCount = 5;
    stageObjectIDs[3] = 3;
    stageObjectIDs[4] = 4;
    ObjectClass &child = objectClassList[3], &orphan = objectClassList[4];
    EXPECT_EQ(child.entityClassSize, 200u);
    EXPECT_EQ(child.staticClassSize, 8u);
    EXPECT_EQ(orphan.entityClassSize, 16u);
    EXPECT_EQ(orphan.inherited, nullptr);
    EXPECT_FALSE(orphan.update);

    child.update();
    child.draw();
    EXPECT_EQ(calls, (std::vector<std::string>{ "A.update:level1@A", "game.update@A", "B.childDraw@B" }));
    EXPECT_EQ(inheritLevel, 0u);
    EXPECT_EQ(SuperLevelCount(1), 0u);

    // Super with no parent, a bad event or a bad class id runs nothing.
    calls.clear();
    Super(4, SUPER_UPDATE, nullptr);
    Super(id, 9, nullptr);
    Super(id, -1, nullptr);
    Super(-1, SUPER_UPDATE, nullptr);
    Super(0x7FFFFFFF, SUPER_UPDATE, nullptr);
    SuperInternal(&child, 99, nullptr);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(SuperLevelCount(0), 0u);
}

TEST_F(ModObjectsTest, RefusedRegistrationsChangeNothing)
{
    // A full table: a new class is refused before a parent copy is taken.
    for (int32 c = objectClassCount; c < OBJECT_COUNT; ++c) GenerateHashMD5(objectClassList[c].hash, "filler", 6 + (c & 1));
    objectClassCount = OBJECT_COUNT;
    RegisterFor(0, nullptr, nullptr, "New", 8, 8, 0, [] {}, nullptr, "X");
    EXPECT_EQ(objectClassCount, OBJECT_COUNT);
    EXPECT_TRUE(allocatedInherits.empty());
    // ... but a replacement still fits.
    RegisterFor(0, nullptr, nullptr, "X", 8, 8, 0, [] { Log("A.update"); }, nullptr);
    EXPECT_EQ(allocatedInherits.size(), 1u);
    objectClassCount = 3;

    // A null name, a name past 1023 bytes, a hook without a pointer or name.
    std::string longName(1024, 'n');
    RegisterFor(0, nullptr, nullptr, nullptr, 8, 8, 0, [] {}, nullptr);
    RegisterFor(0, nullptr, nullptr, longName.c_str(), 8, 8, 0, [] {}, nullptr);
    EXPECT_EQ(objectClassCount, 3);
    Object *target = nullptr;
    ModRegisterObjectHook(nullptr, "X");
    ModRegisterObjectHook(&target, nullptr);
    ModRegisterObjectHook(&target, longName.c_str());
    EXPECT_TRUE(objectHookList.empty());
    // A name of exactly 1023 bytes is a name.
    RegisterFor(0, nullptr, nullptr, longName.substr(1).c_str(), 8, 8, 0, [] {}, nullptr);
    EXPECT_EQ(objectClassCount, 4);

    EXPECT_EQ(ModFindObject("NotInScene"), nullptr);
    EXPECT_EQ(ModFindObject(nullptr), nullptr);
}

TEST_F(ModObjectsTest, HookTargetsAndExtraBlocksFollowTheirRecordsThroughADefragmentation)
{
    Object *modX = nullptr, *extra = nullptr, *found = nullptr;
    RegisterFor(0, &modX, &extra, "X", 8, 0, 64, [] {}, nullptr);
    ModRegisterObjectHook(&found, "X");
    ASSERT_EQ(modList[0].staticVars.size(), 1u);
    EXPECT_EQ(modList[0].staticVars.begin()->second.name, "A_X");

    // The scene "Zone" with X in its class list; A's extra block has a static file of its own.
    AddScene();
    StageConfigDescription config;
    config.loadGlobalObjects = 0;
    config.objects = { "X" };
    WriteBytes("Data/Stages/Zone/StageConfig.bin", MakeStageConfig(config));
    StaticVarEntry value{ 5, 1, true, { 55 } };
    WriteBytes(StaticVarFilePathFor("A_X"), MakeStaticVarFile({ value }));

    void *junk = nullptr;
    AllocateStorage(&junk, 0x1000, DATASET_STG, true);
    calls.clear();
    LoadSceneFolder();
    ASSERT_NE(gameX, nullptr);
    // A replacement without staticLoad leaves the record to the class's static file.
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(modX, gameX);
    EXPECT_EQ(found, gameX);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(((int32 *)extra)[0], 55);
    EXPECT_EQ(ModFindObject("X"), gameX);

    Object *before = gameX;
    junk = nullptr;
    DefaultObject = nullptr;
    DevOutput = nullptr;
    DefragmentAndGarbageCollectStorage(DATASET_STG);
    EXPECT_NE(gameX, before);
    EXPECT_EQ(modX, gameX);
    EXPECT_EQ(found, gameX);
    EXPECT_EQ(((int32 *)extra)[0], 55);
}

} // namespace ZelkTest
