/*
 * Tests the scene loaders from file to memory: a test writes fixture files into a temporary user
 * folder, calls a loader, and compares the engine's global tables, and often the text of log.txt,
 * with values worked out in advance. SceneTest prepares a class table and a four-entry scene list;
 * SceneFileTest builds on it and puts the engine in the state a folder load would leave, so scene
 * files can be loaded directly. The loaders work on globals, so SetUp saves them before changing
 * them and TearDown restores them after emptying the storage pools. Fixtures come from the Make
 * functions or, in the hand-written tests, are spelled out byte by byte.
 */
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "GifWriter.hpp"
#include "SceneWriter.hpp"
#include "StageConfigWriter.hpp"
#include "StaticVarWriter.hpp"
#include "TileConfigWriter.hpp"
#include "WavWriter.hpp"
#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "engine/VantorEngine.hpp"
#include "dev/Debug.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Animation.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Palette.hpp"
#include "graphics/Scene3D.hpp"
#include "graphics/Sprite.hpp"
#include "scene/DefaultObject.hpp"
#include "scene/DevOutput.hpp"
#include "scene/ModEvents.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"
#include "support/SavedGlobals.hpp"
#include "support/TempFolder.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace Zelk;

namespace
{

typedef std::vector<uint8_t> Bytes;

// Keeps the low byte only, so callers can pass wider expressions such as 0xFF - c without a cast.
void Put8(Bytes &out, uint32 v) { out.push_back((uint8_t)v); }
// Low byte first: 0x0100 becomes 00 01. Bits above the sixteenth are dropped, so a negative value
// passed in comes out as two's complement.
void Put16(Bytes &out, uint32 v)
{
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
}
// Least significant byte first; (uint32)-7 is written as F9 FF FF FF.
void Put32(Bytes &out, uint32 v)
{
    for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(v >> (8 * i)));
}
// Most significant byte first, needed for the two big-endian words used here: the uncompressed
// size of a block and the Adler-32 that ends a zlib stream.
void Put32BE(Bytes &out, uint32 v)
{
    for (int i = 3; i >= 0; --i) out.push_back((uint8_t)(v >> (8 * i)));
}
// Takes two digits at a time and stops at the terminator; a single digit left over at the end is
// ignored. A character pair that is not hexadecimal makes stoi throw.
void PutHex(Bytes &out, const char *hex)
{
    for (; hex[0] && hex[1]; hex += 2) out.push_back((uint8_t)std::stoi(std::string(hex, 2), nullptr, 16));
}
// One length byte and then the characters, with no terminator. The length must fit in that byte,
// so text is limited to 255 characters.
void PutText(Bytes &out, const char *text)
{
    Put8(out, (uint32)strlen(text));
    out.insert(out.end(), text, text + strlen(text));
}

// A zlib stream built by hand from stored deflate blocks, so the fixtures below depend on no
// compressor: header 78 01, blocks of at most 65535 bytes, Adler-32 big-endian.
Bytes StoredZlib(const Bytes &data)
{
    Bytes out = { 0x78, 0x01 };
    size_t pos = 0;
    // The loop body runs before the test, so empty input still yields one final block of length 0
    // and the stream stays well formed.
    do {
        // The 77824 bytes of a tile configuration, for example, split into blocks of 65535 and
        // 12289 bytes.
        size_t n  = std::min<size_t>(65535, data.size() - pos);
        bool last = pos + n == data.size();
        // A block starts with the final-block bit and two type bits; type 0 means stored, and the
        // rest of the byte is padding. The header byte is therefore just 1 or 0.
        Put8(out, last ? 1 : 0);
        Put16(out, (uint32)n);
        // The ones' complement of the length, which inflate compares with the length before it
        // accepts the block.
        Put16(out, (uint32)~n & 0xFFFF);
        out.insert(out.end(), data.begin() + pos, data.begin() + pos + n);
        pos += n;
    } while (pos < data.size());
    // Adler-32 starts its first sum at 1, not 0, so the checksum of empty data is 1. Reducing
    // after each byte keeps both sums below 65521, and the shift into the high half cannot
    // overflow.
    uint32 a = 1, b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    Put32BE(out, (b << 16) | a);
    return out;
}

// The compressed block of the scene formats around a hand-made stream.
void PutStoredBlock(Bytes &out, const Bytes &data)
{
    Bytes stream = StoredZlib(data);
    // The length word counts the size word behind it as well as the stream. Four data bytes give a
    // stream of 2 + 5 + 4 + 4 = 15 bytes and a length of 19. This word is little-endian while the
    // size after it is big-endian.
    Put32(out, (uint32)stream.size() + 4);
    Put32BE(out, (uint32)data.size());
    out.insert(out.end(), stream.begin(), stream.end());
}

// A fresh user folder, a class table with the built-in classes, a small scene list, and every
// global the scene loaders touch put back afterwards.
class SceneTest : public ::testing::Test
{
protected:
    // The storage pools are set up once for the suite. Individual tests only empty the data sets,
    // in SetUp and again in TearDown.
    static void SetUpTestSuite() { InitStorage(); }
    static void TearDownTestSuite() { ReleaseStorage(); }

    // Must stay above dir: members are initialised in declaration order, and dir copies its path.
    ZelkTest::UserFolder folder{ "scene" };
    std::string dir = folder.path;
    ZelkTest::SavedGlobals saved;

    // sceneInfo points straight at these two arrays, so a test can edit an entry and the engine
    // sees it at once. They live as long as the fixture object, and TearDown restores sceneInfo
    // before that object goes.
    SceneListEntry list[4];
    SceneListInfo categories[2];

    void SetUp() override
    {
        // Has to come before any assignment below, or the values put back afterwards would be the
        // test's own. A test that touches a global not named here must save or clear it itself.
        saved.Save(objectClassList, objectEntityList, tileLayers, collisionMasks, tileInfo, drawGroups, typeGroups,
                   spriteAnimationList, tilesetPixels, objectClassCount, globalObjectCount, sceneListLength, categoryListLength,
                   viewableVarCount, stageObjectIDs, globalObjectIDs, sceneInfo, currentSceneFolder, forceHardReset,
                   engine.consoleEnabled, useDataPack, stagePalette, fullPalette, globalPalette, activeStageRows,
                   activeGlobalRows, gfxSurface, sfxList, gfxLineBuffer, DefaultObject, DevOutput, objectHookList,
                   modCallbackList, tintLookupTable, editableVarList, editableVarCount);
        // Screens are saved field by field, limited to the fields the loaders and these tests
        // change.
        for (ScreenInfo &screen : screens) {
            saved.Save(screen.position, screen.size, screen.center, screen.pitch, screen.clipBoundX1, screen.clipBoundY1,
                       screen.clipBoundX2, screen.clipBoundY2, screen.waterDrawPos);
        }

        GenerateBlendLookupTable();
        engine.consoleEnabled = false;
        useDataPack           = false;
        // Callbacks and hooks left registered from elsewhere would otherwise run during the loads
        // and could refer to variables that no longer exist.
        for (int32 c = 0; c < MODCB_MAX; ++c) modCallbackList[c].clear();
        objectHookList.clear();

        // The table is emptied and the count zeroed before the built-in classes are registered, so
        // that those two take indices 0 and 1, which the ID lists below rely on. Classes a test
        // adds start at index 2.
        for (int32 i = 0; i < OBJECT_COUNT; ++i) objectClassList[i] = ObjectClass{};
        objectClassCount = 0;
        RegisterBuiltInClasses();
        DefaultObject = nullptr;
        DevOutput     = nullptr;
        memset(globalObjectIDs, 0, sizeof(globalObjectIDs));
        globalObjectIDs[0] = 0;
        globalObjectIDs[1] = 1;
        globalObjectCount  = 2;
        // Zeroing already gives entry 0 the value 0, so only entry 1 has to be set for the list to
        // name both built-in classes.
        memset(stageObjectIDs, 0, sizeof(stageObjectIDs));
        stageObjectIDs[1] = 1;
        memset(objectEntityList, 0, sizeof(objectEntityList));
        memset(tileLayers, 0, sizeof(tileLayers));
        memset(stagePalette, 0, sizeof(stagePalette));
        memset(activeStageRows, 0, sizeof(activeStageRows));
        memset(activeGlobalRows, 0, sizeof(activeGlobalRows));
        memset(sfxList, 0, sizeof(sfxList));
        // An empty name matches no folder in the scene list, so the first LoadSceneFolder of a
        // test takes the full load path and not the reload path.
        currentSceneFolder[0] = 0;
        forceHardReset        = false;
        // Known screen sizes, because scene loading derives values from them; waterDrawPos, for
        // example, is expected to equal the height of 240.
        for (int32 s = 0; s < SCREEN_COUNT; ++s) screens[s].size = { 424, 240 };
        for (StorageDataSets set : { DATASET_STG, DATASET_STR, DATASET_TMP, DATASET_SFX }) ClearStorage(set);

        memset(list, 0, sizeof(list));
        memset(categories, 0, sizeof(categories));
        // Act1 and Act2 share the folder Zone1 but have different filters, so going from one to
        // the other exercises a reload. Act3 lies in Zone2 and forces a full load within the same
        // category.
        AddScene(0, "Act1", "Zone1", "1", 1);
        AddScene(1, "Act2", "Zone1", "2", 2);
        AddScene(2, "Act3", "Zone2", "1", 1);
        AddScene(3, "Special", "Bonus", "1", 1);
        // The ranges include both ends: positions 0 to 2 belong to Zone and position 3 alone to
        // Bonus.
        AddCategory(0, "Zone", 0, 2);
        AddCategory(1, "Bonus", 3, 3);
        // Starts from default values and then describes the list above; classCount 2 matches the
        // two IDs placed in stageObjectIDs.
        sceneInfo                = SceneInfo{};
        sceneInfo.listData       = list;
        sceneInfo.listCategory   = categories;
        sceneInfo.categoryCount  = 2;
        sceneInfo.classCount     = 2;
        sceneInfo.state          = STATE_LOAD;
        sceneListLength          = 4;
        categoryListLength       = 2;
    }

    void TearDown() override
    {
        // The pools are emptied while the globals still hold this test's values. Whatever clearing
        // does to pointers that own storage therefore lands on those values and not on the
        // restored ones.
        for (StorageDataSets set : { DATASET_STG, DATASET_STR, DATASET_TMP, DATASET_SFX }) ClearStorage(set);
        saved.Restore();
    }

    // The name is stored both as text and as an MD5 of its characters without the terminator;
    // lookups by name go through the hash. snprintf cuts text that is too long for its field and
    // terminates it.
    void AddScene(int32 index, const char *name, const char *folder, const char *id, uint8 filter)
    {
        SceneListEntry *entry = &list[index];
        GenerateHashMD5(entry->hash, name, (int32)strlen(name));
        snprintf(entry->name, sizeof(entry->name), "%s", name);
        snprintf(entry->folder, sizeof(entry->folder), "%s", folder);
        snprintf(entry->id, sizeof(entry->id), "%s", id);
        entry->filter = filter;
    }

    void AddCategory(int32 index, const char *name, uint16 first, uint16 last)
    {
        SceneListInfo *category = &categories[index];
        GenerateHashMD5(category->hash, name, (int32)strlen(name));
        snprintf(category->name, sizeof(category->name), "%s", name);
        category->sceneOffsetStart = first;
        category->sceneOffsetEnd   = last;
        // Both ends count, so the range 0 to 2 holds three scenes and the range 3 to 3 holds one.
        category->sceneCount       = (uint8)(last - first + 1);
    }

    // Keeps the category in step with the position, since a position outside its category's range
    // does not count as a valid scene. The boundary 3 repeats the category ranges in SetUp and
    // must change with them.
    void Select(uint16 listPos)
    {
        sceneInfo.listPos        = listPos;
        sceneInfo.activeCategory = listPos >= 3 ? 1 : 0;
    }

    // Registers a class and returns its index in the class table.
    int32 AddClass(const char *name, Object **staticVars, uint32 staticSize, std::function<void()> serialize = nullptr,
                   std::function<void(Object *)> staticLoad = nullptr)
    {
        // Only the serialize and static-load callbacks are passed on; the remaining eight are null
        // because these tests load objects without running them. staticSize covers the record's
        // header too, so a size of 8 leaves four bytes behind a four-byte header.
        RegisterObject_STD(staticVars, name, ENTITY_SIZE, staticSize, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, std::move(serialize), std::move(staticLoad));
        // Registration appends to the table, so the new class sits at the last index. That index
        // is not the class's position in a scene's list, which the stage configuration decides.
        return objectClassCount - 1;
    }

    // Paths are relative to the user folder. The ASSERT leaves only this helper when writing
    // fails: the test is marked as failed but carries on to its next statement.
    void WriteData(const std::string &path, const Bytes &bytes) const { ASSERT_TRUE(WriteBytesToFile(dir + path, bytes)); }

    // A log that does not exist reads as an empty string, so a check that a message is absent also
    // passes when nothing was logged at all.
    std::string ReadLog() const
    {
        std::ifstream file(dir + "log.txt", std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }
    // Deleting the file limits the next ReadLog to lines written after this call. Removing a file
    // that is not there is no error.
    void ClearLog() const { std::filesystem::remove(dir + "log.txt"); }

    // Narrows the characters to single bytes, which is enough for the ASCII labels compared with
    // it. A string without a character buffer gives an empty result whatever its length says.
    static std::string Text(const String &string)
    {
        std::string text;
        for (int32 i = 0; i < string.length && string.chars; ++i) text += (char)string.chars[i];
        return text;
    }
};

// ---------------------------------------------------------------------------------------------
// Scene selection

TEST_F(SceneTest, SelectionFollowsTheSceneList)
{
    // The start values are what sceneInfo holds before the call; the last two fields are what it
    // should hold afterwards.
    struct SetCase {
        const char *category, *scene;
        uint8 startCategory;
        uint16 startPos;
        uint8 category_;
        uint16 pos;
    };
    // Wherever a change is expected the start values differ from the result, so a SetScene that
    // did nothing would fail those rows.
    const SetCase setCases[] = {
        { "Nowhere", "Act2", 1, 3, 1, 3 },  // an unknown category changes nothing
        { "Zone", "Act2", 1, 3, 0, 1 },
        { "Zone", "Missing", 1, 3, 0, 0 },  // an unknown scene: the category's first
        { "Bonus", "Special", 0, 0, 1, 3 },
        { "Bonus", "Act2", 0, 1, 1, 3 },    // only the category's own scenes are searched
        { "zone", "Act2", 1, 3, 1, 3 },     // names are hashed as given
    };
    for (const SetCase &c : setCases) {
        sceneInfo.activeCategory = c.startCategory;
        sceneInfo.listPos        = c.startPos;
        SetScene(c.category, c.scene);
        EXPECT_EQ(sceneInfo.activeCategory, c.category_) << c.category << " " << c.scene;
        EXPECT_EQ(sceneInfo.listPos, c.pos) << c.category << " " << c.scene;
    }

    struct ValidCase {
        uint8 category;
        uint16 pos;
        bool valid;
    };
    // A position is valid when it lies in the range of the active category, ends included. The
    // last row uses category 2, one past the two that exist.
    const ValidCase validCases[] = {
        { 0, 0, true }, { 0, 2, true }, { 0, 3, false }, { 1, 3, true }, { 1, 2, false }, { 2, 0, false },
    };
    for (const ValidCase &c : validCases) {
        sceneInfo.activeCategory = c.category;
        sceneInfo.listPos        = c.pos;
        EXPECT_EQ((bool)CheckValidScene(), c.valid) << (int)c.category << " " << c.pos;
    }
    // A category that claims scenes the list does not have.
    categories[1].sceneOffsetEnd = 9;
    // Position 5 now falls inside the claimed range of 3 to 9 but outside the four list entries,
    // so the category range alone is not enough to make a scene valid.
    sceneInfo.activeCategory     = 1;
    sceneInfo.listPos            = 5;
    EXPECT_FALSE(CheckValidScene());
    EXPECT_EQ(GetSelectedScene(), nullptr);

    // Pairs of the state before and after LoadScene: 5, 6 and 7 turn into 4, the other listed
    // values into 0.
    const uint8 states[][2] = { { 1, 0 }, { 2, 0 }, { 3, 0 }, { 5, 4 }, { 6, 4 }, { 7, 4 }, { 8, 0 }, { 11, 0 }, { 12, 0 }, { 13, 0 }, { 14, 0 } };
    for (const auto &s : states) {
        sceneInfo.state = s[0];
        LoadScene();
        EXPECT_EQ(sceneInfo.state, s[1]) << (int)s[0];
    }

    // The comparison covers the whole name and respects case: a prefix, a longer name, a different
    // case and a null pointer are all rejected.
    Select(0);
    EXPECT_TRUE(CheckSceneFolder("Zone1"));
    EXPECT_FALSE(CheckSceneFolder("Zone"));
    EXPECT_FALSE(CheckSceneFolder("Zone12"));
    EXPECT_FALSE(CheckSceneFolder("zone1"));
    EXPECT_FALSE(CheckSceneFolder(nullptr));
    // A folder that fills its 16 bytes has no terminator: it is compared within them.
    memset(list[0].folder, 'A', sizeof(list[0].folder));
    EXPECT_TRUE(CheckSceneFolder(std::string(16, 'A').c_str()));
    // The first sixteen characters agree, but a name of seventeen cannot be the one held in a
    // sixteen-byte field.
    EXPECT_FALSE(CheckSceneFolder(std::string(17, 'A').c_str()));
    // Without a scene list there is no folder to compare with, and the answer is false.
    sceneInfo.listData = nullptr;
    EXPECT_FALSE(CheckSceneFolder("Zone1"));
}

// ---------------------------------------------------------------------------------------------
// Scene folders

TEST_F(SceneTest, StageConfigBuildsTheClassListAndStaticRecords)
{
    // These pointers stand for the static-record variables of the game's classes. The loader fills
    // them for the classes a scene uses and sets them back to null for those it drops.
    Object *global = nullptr, *ring = nullptr, *spinner = nullptr, *unused = nullptr;
    int32 globalID = AddClass("Global", &global, 8);
    int32 ringID   = AddClass("Ring", &ring, 16);
    std::vector<Object *> staticLoads;
    int32 spinnerID = AddClass("Spinner", &spinner, 12, nullptr, [&](Object *record) {
        // Keeps the record passed in, so the test can check that the callback ran once and
        // received Spinner's own record.
        staticLoads.push_back(record);
        ((uint8 *)record)[8] = 5;
    });
    AddClass("Unused", &unused, 8);
    // Appended after the two built-in classes, which puts Global at position 2 in a scene that
    // takes the global classes.
    globalObjectIDs[2] = globalID;
    globalObjectCount  = 3;

    // The static file of Ring puts 77 just past the header; Spinner's file is not read (its own
    // callback fills the record).
    StaticVarEntry value{ 5, 1, true, { 77 } };
    WriteData(StaticVarFilePathFor("Ring"), MakeStaticVarFile({ value }));
    // The same entry with a different value. If Spinner's file were read, 99 would appear at
    // offset 4 of its record; a 0 found there shows that it was not.
    value.values = { 99 };
    WriteData(StaticVarFilePathFor("Spinner"), MakeStaticVarFile({ value }));
    // The configuration below names this sound, so the file must exist for the slot and scope
    // checks to find it.
    WriteData("Data/SoundFX/Stage.wav", MakeWav16({ 0, 100, -100, 0 }));

    StageConfigDescription config;
    config.loadGlobalObjects = 1;
    // Nobody stands between two registered names to show that an unknown name takes no place in
    // the list: Spinner follows Ring directly.
    config.objects           = { "Ring", "Nobody", "Spinner" };
    // A mask bit selects a row of sixteen colours. 0x8001 takes rows 0 and 15 of bank 0, which are
    // entries 0-15 and 240-255; 0x0004 takes row 2 of bank 3, entries 32-47.
    config.rowMasks[0]       = 0x8001;
    config.rowMasks[3]       = 0x0004;
    // Both banks get 256 colours although the masks select only some rows; the unselected ones
    // serve to show that they are not applied.
    for (int32 c = 0; c < 256; ++c) {
        config.colours[0][c] = 0x010203u * (uint32)c;
        config.colours[3][c] = 0xFF00FF - (uint32)c;
    }
    config.soundEffects = { { "Stage.wav", 3 } };
    config.trailing     = { 1, 2, 3 };
    WriteData("Data/Stages/Zone1/StageConfig.bin", MakeStageConfig(config));

    std::vector<std::string> events;
    // The callbacks write to locals of this test, which must outlive every load in it. TearDown
    // puts the old callback list back after the test body has ended.
    AddModCallback_STD(MODCB_SCENEFOLDERLOAD, [&](void *) { events.push_back("folder"); });
    AddModCallback_STD(MODCB_STATICLOADED, [&](void *data) {
        const ObjectClass *objectClass = (const ObjectClass *)data;
        // The suffix marks a class whose static pointer is still null when the event fires, so the
        // expected list also shows that a record exists before its callback runs.
        events.push_back(std::string("static ") + objectClass->name + (*objectClass->staticVars ? "" : " (none)"));
    });

    Select(0);
    LoadSceneFolder();

    EXPECT_STREQ(currentSceneFolder, "Zone1");
    EXPECT_EQ(sceneInfo.filter, 1);
    EXPECT_TRUE(sceneInfo.useGlobalObjects);
    // The checks below index by position, so a wrong count stops the test here.
    ASSERT_EQ(sceneInfo.classCount, 5);
    // Built-in classes first, then the other global classes, then the registered names in the
    // order of the configuration file.
    const int32 expectedIDs[] = { 0, 1, globalID, ringID, spinnerID };
    for (int32 i = 0; i < 5; ++i) EXPECT_EQ(stageObjectIDs[i], expectedIDs[i]) << i;

    // The folder event precedes the static records, and these follow the scene's class list.
    // Unused is registered but in no list, so it has no event.
    const std::vector<std::string> expectedEvents = { "folder", "static :DefaultObject:", "static :DevOutput:", "static Global",
                                                      "static Ring", "static Spinner" };
    EXPECT_EQ(events, expectedEvents);

    // The one name no class answers to is named, once; the registered ones are not.
    std::string log = ReadLog();
    const std::string nobody = "Object class \"Nobody\" named in Data/Stages/Zone1/StageConfig.bin is not registered by the game logic\n";
    EXPECT_NE(log.find(nobody), std::string::npos) << log;
    EXPECT_EQ(log.find("Object class \"Ring\""), std::string::npos) << log;
    // The search starts one character past the line about Nobody, so a second complaint after it
    // would be found.
    EXPECT_EQ(log.find("Object class", log.find(nobody) + 1), std::string::npos) << log;

    ASSERT_TRUE(DefaultObject && DevOutput && global && ring && spinner);
    EXPECT_EQ(unused, nullptr);
    struct Header {
        Object *record;
        uint16 classID;
        uint8 active;
    };
    // classID is the position in the scene's class list. The two built-in records have active 0,
    // and the records of the game's classes have 2.
    const Header headers[] = { { DefaultObject, 0, 0 }, { DevOutput, 1, 0 }, { global, 2, 2 }, { ring, 3, 2 }, { spinner, 4, 2 } };
    for (const Header &h : headers) {
        EXPECT_EQ(h.record->classID, h.classID);
        EXPECT_EQ(h.record->active, h.active) << h.classID;
    }
    // Offset 4 is the first field behind the record's header; memcpy reads it without needing a
    // type for the record.
    int32 ringValue;
    memcpy(&ringValue, (uint8 *)ring + 4, 4);
    EXPECT_EQ(ringValue, 77);
    ASSERT_EQ(staticLoads.size(), 1u);
    EXPECT_EQ(staticLoads[0], spinner);
    // Byte 8 comes from the callback. Byte 4 stays 0, where the unread static file would have put
    // 99.
    EXPECT_EQ(((uint8 *)spinner)[8], 5);
    EXPECT_EQ(((uint8 *)spinner)[4], 0);

    EXPECT_EQ(activeStageRows[0], 0x8001);
    EXPECT_EQ(activeStageRows[3], 0x0004);
    // Row 1 of bank 0 is not in the mask, so entries 16-31 stay 0 although the configuration holds
    // colours for them.
    for (int32 c = 0; c < 16; ++c) {
        EXPECT_EQ(stagePalette[0][c], PackRGB565(config.colours[0][c]));
        EXPECT_EQ(stagePalette[0][240 + c], PackRGB565(config.colours[0][240 + c]));
        EXPECT_EQ(stagePalette[3][32 + c], PackRGB565(config.colours[3][32 + c]));
        EXPECT_EQ(stagePalette[0][16 + c], 0);
    }

    uint32 hash[4];
    // Sound effects are identified by the hash of the name given in the configuration, without the
    // folder. The slot they land in is not fixed, so the table is searched.
    GenerateHashMD5(hash, "Stage.wav", 9);
    int32 found = -1;
    for (int32 s = 0; s < SFX_COUNT; ++s)
        if (HashMD5Equal(sfxList[s].hash, hash))
            found = s;
    ASSERT_GE(found, 0);
    EXPECT_EQ(sfxList[found].scope, SFX_SCOPE_STAGE);
    EXPECT_EQ(sfxList[found].maxConcurrentPlays, 3);
    EXPECT_NE(ReadLog().find("Loading Scene \"Zone - Act1\" with filter 1"), std::string::npos);

    // Another folder whose configuration takes only the first two global classes, and supplies no
    // palette rows: the old rows are zeroed, the class that left the list loses its record.
    config.loadGlobalObjects = 0;
    // The colours stay in the description, but with both row masks at 0 none of them reaches the
    // palette.
    config.objects           = { "Ring" };
    config.rowMasks[0] = config.rowMasks[3] = 0;
    config.soundEffects.clear();
    WriteData("Data/Stages/Zone2/StageConfig.bin", MakeStageConfig(config));
    Object *oldRing = ring;
    Select(2);
    LoadSceneFolder();
    // Two built-in classes plus Ring. Global is left out because this configuration does not ask
    // for the global classes.
    ASSERT_EQ(sceneInfo.classCount, 3);
    EXPECT_EQ(stageObjectIDs[2], ringID);
    EXPECT_FALSE(sceneInfo.useGlobalObjects);
    EXPECT_EQ(global, nullptr);
    ASSERT_NE(ring, nullptr);
    // Ring's class-table index is still 3, but it has moved to position 2 of the scene's list, and
    // its record carries the position.
    EXPECT_EQ(ring->classID, 2);
    EXPECT_EQ(ring->active, 2);
    (void)oldRing;
    // OR-ing the two banks gives 0 only when both entries are 0, so one comparison covers both.
    for (int32 c = 0; c < 256; ++c) EXPECT_EQ(stagePalette[0][c] | stagePalette[3][c], 0) << c;
    // The sound belonged to the previous folder, so leaving that folder frees its slot.
    EXPECT_EQ(sfxList[found].scope, SFX_SCOPE_NONE);
}

// Spells out the format without MakeStageConfig, so a mistake shared by the writer and the loader
// would show here. The order is signature, global-classes flag, class names, eight row masks with
// the colours of their rows, and sound effects.
TEST_F(SceneTest, HandWrittenStageConfig)
{
    Object *ring = nullptr;
    int32 ringID = AddClass("Ring", &ring, 8);

    Bytes file = { 'C', 'F', 'G', 0, 0x00 };
    Put8(file, 1);
    PutText(file, "Ring");
    // Bit 1 selects entries 16-31. The colours of the selected rows follow their mask at once,
    // sixteen of them here, as red, green and blue bytes.
    Put16(file, 0x0002); // bank 0: row 1
    for (int32 c = 0; c < 16; ++c) {
        Put8(file, 0x10 * c);
        Put8(file, 0xFF - c);
        Put8(file, 0x08);
    }
    // A mask of 0 has no colour bytes behind it, so the seven remaining banks take two bytes
    // apiece.
    for (int32 b = 1; b < 8; ++b) Put16(file, 0);
    Put8(file, 0);      // no sound effects
    Put16(file, 0xDEAD); // ignored
    WriteData("Data/Stages/Zone1/StageConfig.bin", file);

    stagePalette[0][0] = 0x1234; // a row the file clears
    Select(0);
    LoadSceneFolder();
    ASSERT_EQ(sceneInfo.classCount, 3);
    EXPECT_EQ(stageObjectIDs[2], ringID);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(activeStageRows[0], 2);
    EXPECT_EQ(stagePalette[0][0], 0);
    // The expected colour is built from the three channel tables. For c = 1 the bytes are 0x10,
    // 0xFE and 0x08.
    for (int32 c = 0; c < 16; ++c)
        EXPECT_EQ(stagePalette[0][16 + c], (uint16)(rgb32To16_R[0x10 * c] | rgb32To16_G[0xFF - c] | rgb32To16_B[0x08])) << c;
    for (int32 b = 1; b < 8; ++b) EXPECT_EQ(activeStageRows[b], 0);
}

// Contrasts the two ways into a folder. A scene in the current folder keeps the stage's assets and
// static records; a new folder, or a forced reset, drops the stage assets and builds them afresh,
// while global assets survive both.
TEST_F(SceneTest, ReloadingAScene)
{
    Object *ring = nullptr;
    AddClass("Ring", &ring, 16);
    StageConfigDescription config;
    config.objects      = { "Ring" };
    config.soundEffects = { { "Stage.wav", 1 } };
    WriteData("Data/Stages/Zone1/StageConfig.bin", MakeStageConfig(config));
    WriteData("Data/SoundFX/Stage.wav", MakeWav16({ 0, 1, 2, 3 }));
    uint32 sfxHash[4];
    GenerateHashMD5(sfxHash, "Stage.wav", 9);
    // Requires the scope as well as the name, because a slot that has been released no longer
    // counts as loaded.
    auto stageSfxLoaded = [&]() {
        for (int32 s = 0; s < SFX_COUNT; ++s)
            if (HashMD5Equal(sfxList[s].hash, sfxHash) && sfxList[s].scope == SFX_SCOPE_STAGE)
                return true;
        return false;
    };

    Select(0);
    LoadSceneFolder();
    ASSERT_NE(ring, nullptr);
    ASSERT_TRUE(stageSfxLoaded());

    // Stage and global assets of the loaded folder.
    spriteAnimationList[5].scope = SPRITEANIM_SCOPE_STAGE;
    // A hash that is not 0 makes it visible later whether the entry was cleared as a whole and not
    // just given a new scope.
    spriteAnimationList[5].hash[0] = 5;
    spriteAnimationList[6].scope = SPRITEANIM_SCOPE_GLOBAL;
    spriteAnimationList[6].hash[0] = 6;
    gfxSurface[10].scope = SURFACE_SCOPE_STAGE;
    gfxSurface[10].hash[0] = 10;
    gfxSurface[11].scope = SURFACE_SCOPE_GLOBAL;
    gfxSurface[11].hash[0] = 11;
    // The same pair of stage and global entries for models and 3D scenes, which are kept and
    // dropped by the same rule.
    modelList[7].scope = SCENE3D_SCOPE_STAGE;
    modelList[7].hash[0] = 7;
    modelList[8].scope = SCENE3D_SCOPE_GLOBAL;
    scene3DList[2].scope = SCENE3D_SCOPE_STAGE;
    scene3DList[2].hash[0] = 2;
    scene3DList[3].scope = SCENE3D_SCOPE_GLOBAL;
    // The address together with a marker byte tells a kept record from a new one: a reload has to
    // preserve both.
    Object *firstRing = ring;
    ((uint8 *)ring)[8] = 0x5A;
    // Camera position, scene time and a layer's draw group get values no load would produce, so
    // the checks below can tell what was reset from what was kept.
    screens[0].position   = { 7, 9 };
    sceneInfo.timeCounter = 1234;
    sceneInfo.seconds     = 12;
    tileLayers[3].drawGroup[2] = 4;

    // The same folder: the reload path. A sound effect asked for by a wrong name is named again in
    // each scene, the reloaded one too.
    EXPECT_EQ(GetSfx("Stage/missing.wav"), -1);
    // The first miss has been logged. Emptying the log shows that the second one in the same scene
    // stays silent.
    ClearLog();
    EXPECT_EQ(GetSfx("Stage/missing.wav"), -1);
    EXPECT_EQ(ReadLog().find("Stage/missing.wav"), std::string::npos) << "once a scene";
    // Act2 lies in Zone1 like Act1, so only the scene and the filter change.
    Select(1);
    LoadSceneFolder();
    EXPECT_EQ(GetSfx("Stage/missing.wav"), -1);
    std::string log = ReadLog();
    EXPECT_NE(log.find("no sound effect is loaded as \"Stage/missing.wav\""), std::string::npos);
    EXPECT_NE(log.find("Reloading Scene \"Zone - Act2\" with filter 2"), std::string::npos);
    // The search respects case: "Reloading Scene" does not contain "Loading Scene", so this rules
    // out a full load.
    EXPECT_EQ(log.find("Loading Scene"), std::string::npos);
    EXPECT_EQ(sceneInfo.filter, 2);
    EXPECT_EQ(ring, firstRing);
    EXPECT_EQ(((uint8 *)ring)[8], 0x5A);
    EXPECT_EQ(spriteAnimationList[5].scope, SPRITEANIM_SCOPE_STAGE);
    EXPECT_EQ(gfxSurface[10].scope, SURFACE_SCOPE_STAGE);
    EXPECT_EQ(modelList[7].scope, SCENE3D_SCOPE_STAGE);
    EXPECT_EQ(scene3DList[2].scope, SCENE3D_SCOPE_STAGE);
    EXPECT_TRUE(stageSfxLoaded());
    // A reload leaves the camera where it was; the full load further down moves it to 0, 0.
    EXPECT_EQ(screens[0].position.x, 7);
    // Per-scene counters and layers are reset on both paths.
    EXPECT_EQ(sceneInfo.timeCounter, 0);
    EXPECT_EQ(sceneInfo.seconds, 0);
    // Even the draw group set by hand above has to be back at LAYER_NODRAW, on each screen and for
    // each layer.
    for (int32 l = 0; l < LAYER_COUNT; ++l)
        for (int32 s = 0; s < SCREEN_COUNT; ++s) EXPECT_EQ(tileLayers[l].drawGroup[s], LAYER_NODRAW);

    // A forced reset reloads the same folder once and is consumed.
    ForceHardReset(true);
    ClearLog();
    LoadSceneFolder();
    EXPECT_NE(ReadLog().find("Loading Scene \"Zone - Act2\" with filter 2"), std::string::npos);
    EXPECT_FALSE(forceHardReset);
    // The stage entries go, hash included, and the global ones next to them stay.
    EXPECT_EQ(spriteAnimationList[5].scope, SPRITEANIM_SCOPE_NONE);
    EXPECT_EQ(spriteAnimationList[5].hash[0], 0u);
    EXPECT_EQ(spriteAnimationList[6].scope, SPRITEANIM_SCOPE_GLOBAL);
    EXPECT_EQ(gfxSurface[10].scope, SURFACE_SCOPE_NONE);
    EXPECT_EQ(gfxSurface[10].hash[0], 0u);
    EXPECT_EQ(gfxSurface[11].scope, SURFACE_SCOPE_GLOBAL);
    EXPECT_EQ(modelList[7].scope, SCENE3D_SCOPE_NONE);
    EXPECT_EQ(modelList[7].hash[0], 0u);
    EXPECT_EQ(modelList[8].scope, SCENE3D_SCOPE_GLOBAL);
    EXPECT_EQ(scene3DList[2].scope, SCENE3D_SCOPE_NONE);
    EXPECT_EQ(scene3DList[2].hash[0], 0u);
    EXPECT_EQ(scene3DList[3].scope, SCENE3D_SCOPE_GLOBAL);
    // These two tables are not among the globals the fixture saves, and global entries outlast a
    // reset, so the test empties its own slots.
    modelList[8]   = {};
    scene3DList[3] = {};
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(((uint8 *)ring)[8], 0); // a fresh record
    EXPECT_TRUE(stageSfxLoaded());
    EXPECT_EQ(screens[0].position.x, 0);
    EXPECT_EQ(screens[0].position.y, 0);

    // With the reset used up, loading the same scene again is an ordinary reload.
    ClearLog();
    LoadSceneFolder();
    EXPECT_NE(ReadLog().find("Reloading Scene"), std::string::npos);

    // A new folder without a stage configuration drops the stage sound effects and keeps the class
    // list, whose classes still get their static records.
    Select(2);
    LoadSceneFolder();
    EXPECT_STREQ(currentSceneFolder, "Zone2");
    EXPECT_FALSE(stageSfxLoaded());
    // The count is still the one from Zone1: two built-in classes and Ring.
    EXPECT_EQ(sceneInfo.classCount, 3);
    EXPECT_NE(ring, nullptr);
    EXPECT_NE(DefaultObject, nullptr);
}

// A sheet whose pixels had to come from the temporary pool (the stage pool was full) goes with that
// pool at the next scene load, instead of drawing from blocks other loads take: its slot is free and
// its name loads the file again.
TEST_F(SceneTest, ASheetInTheTemporaryPoolGoesWithIt)
{
    // Index 1 fills the sheet, so a pixel that was really loaded can be told from zeroed memory.
    std::vector<uint32_t> palette = { 0, 0xFFFFFF };
    WriteData("Data/Sprites/Sheet.gif", MakeGif(64, 64, palette, std::vector<uint8_t>(64 * 64, 1)));
    Select(0);
    LoadSceneFolder();

    // Too little of the stage pool left for the sheet's 4096 pixels.
    uint8 *filler    = nullptr;
    // storageLimit counts bytes while usedStorage counts four-byte words, hence the factor of 4.
    uint32 freeBytes = dataStorage[DATASET_STG].storageLimit - dataStorage[DATASET_STG].usedStorage * 4;
    // At most 1024 bytes stay free in the stage pool, a quarter of what the sheet needs.
    AllocateStorage(&filler, freeBytes - 1024, DATASET_STG, false);
    ASSERT_NE(filler, nullptr);
    int32 id = LoadSpriteSheet("Sheet.gif", SURFACE_SCOPE_GLOBAL);
    ASSERT_GE(id, 0);
    const uint8 *tmp = (const uint8 *)dataStorage[DATASET_TMP].memory;
    // Confirms that the pixels lie in the temporary pool; without that the rest of the test would
    // prove nothing.
    ASSERT_TRUE(gfxSurface[id].pixels >= tmp && gfxSurface[id].pixels < tmp + dataStorage[DATASET_TMP].storageLimit);
    // Gives the stage pool its room back, so the second load of the sheet can succeed there.
    RemoveStorageEntry(&filler);

    // Global scope does not save the sheet here: its pixels go with the temporary pool, so the
    // slot has to go as well.
    LoadSceneAssets();
    EXPECT_EQ(gfxSurface[id].scope, SURFACE_SCOPE_NONE);
    EXPECT_EQ(gfxSurface[id].pixels, nullptr);

    int32 again = LoadSpriteSheet("Sheet.gif", SURFACE_SCOPE_GLOBAL);
    ASSERT_GE(again, 0);
    ASSERT_NE(gfxSurface[again].pixels, nullptr);
    // The last of the 4096 pixels, which shows that the whole sheet was read again.
    EXPECT_EQ(gfxSurface[again].pixels[64 * 64 - 1], 1);
    memset(&gfxSurface[again], 0, sizeof(GFXSurface));
}

// A refused configuration cuts the folder load short but leaves the engine usable: the class list
// already in place is kept, its static records are created, and hooks are bound to them.
TEST_F(SceneTest, ABadStageConfigSignatureEndsTheFolderLoad)
{
    Object *ring = nullptr;
    AddClass("Ring", &ring, 8);
    // A refused file supplies no classes, so Ring is put into the list by hand beforehand.
    sceneInfo.classCount = 3;
    stageObjectIDs[2]    = 2;
    StageConfigDescription config;
    config.signature = 0x00584643; // "CFX"
    config.objects   = { "Ring" };
    WriteData("Data/Stages/Zone1/StageConfig.bin", MakeStageConfig(config));
    // A single tile filled with 7, against the 3 put into the table below, shows whether the
    // tileset was read.
    std::vector<uint32_t> palette(256, 0x204080);
    WriteData("Data/Stages/Zone1/16x16Tiles.gif", MakeGif(16, 16, palette, std::vector<uint8_t>(256, 7)));
    Object *hookTarget = nullptr;
    ObjectHook hook{};
    GenerateHashMD5(hook.hash, "Ring", 4);
    hook.staticVars = &hookTarget;
    objectHookList.push_back(hook);
    memset(tilesetPixels, 3, 256);

    Select(0);
    LoadSceneFolder();
    EXPECT_EQ(tilesetPixels[0], 3); // the tileset is not read
    EXPECT_EQ(sceneInfo.classCount, 3);
    // The record is made although the configuration was refused, and its class ID follows the list
    // set by hand.
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->classID, 2);
    EXPECT_EQ(hookTarget, ring);

    // With a good signature the tileset loads.
    config.signature = 0x00474643;
    WriteData("Data/Stages/Zone1/StageConfig.bin", MakeStageConfig(config));
    // The scene is the same as before, so a reset is requested to get the full load, which reads
    // the configuration and the tileset again.
    ForceHardReset(true);
    LoadSceneFolder();
    EXPECT_EQ(tilesetPixels[0], 7);
}

// A hook is a second pointer to a class's static record, found by the hash of the class name. It
// has to follow the record when storage moves it.
TEST_F(SceneTest, ObjectHooksFollowTheirRecords)
{
    Object *ring = nullptr;
    AddClass("Ring", &ring, 64);
    StageConfigDescription config;
    config.objects = { "Ring" };
    WriteData("Data/Stages/Zone1/StageConfig.bin", MakeStageConfig(config));

    // The value 1 is only a marker and is not dereferenced. A hook whose class does not exist must
    // leave its variable untouched.
    Object *hookTarget = nullptr, *missing = (Object *)0x1;
    ObjectHook hook{};
    GenerateHashMD5(hook.hash, "Ring", 4);
    hook.staticVars = &hookTarget;
    // The list keeps a copy, so the same local can be filled in again for the second hook.
    objectHookList.push_back(hook);
    GenerateHashMD5(hook.hash, "NoSuchClass", 11);
    hook.staticVars = &missing;
    objectHookList.push_back(hook);

    Select(0);
    LoadSceneFolder();
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(hookTarget, ring);
    EXPECT_EQ(missing, (Object *)0x1);

    // The records in front of Ring's become garbage: Ring's slides down, and the hook goes with it.
    Object *before = ring;
    DefaultObject  = nullptr;
    DevOutput      = nullptr;
    DefragmentAndGarbageCollectStorage(DATASET_STG);
    // Storage updated the class's own pointer during compaction. Without the same update the hook
    // would still hold the old address.
    EXPECT_NE(ring, before);
    EXPECT_EQ(hookTarget, ring);

    // Reloads rebind without piling up handles.
    uint32 handles = dataStorage[DATASET_STG].entryCount;
    for (int32 i = 0; i < 10; ++i) LoadSceneFolder();
    EXPECT_LE(dataStorage[DATASET_STG].entryCount, handles + 1);
    EXPECT_EQ(hookTarget, ring);
}

// ---------------------------------------------------------------------------------------------
// Scene files

// The class every scene-file test uses: one attribute of each type code, at these offsets.
struct AttributeDecl {
    const char *name;
    uint8 type;
    int32 offset;
};
// Fields are spaced by their size: the text a8 occupies 120-135 and the position a9 136-143.
// "late" starts inside the entity slot and runs past its end, "before" ends just where the slot
// begins, and "bogus" has a type code that stores nothing.
const AttributeDecl spinnerAttributes[] = {
    { "a0", 0, 96 },  { "a1", 1, 98 },   { "a2", 2, 100 },  { "a3", 3, 104 },  { "a4", 4, 106 },    { "a5", 5, 108 },
    { "a6", 6, 112 }, { "a7", 7, 116 },  { "a8", 8, 120 },  { "a9", 9, 136 },  { "a10", 10, 144 }, { "a11", 11, 148 },
    { "empty", 8, 152 }, { "bogus", 12, 168 }, { "late", 5, 2150 }, { "before", 5, -4 },
};

// Skips LoadSceneFolder and sets what it would have left behind, so these tests depend on
// LoadSceneAssets alone and need no StageConfig.bin.
class SceneFileTest : public SceneTest
{
protected:
    int32 spinnerClass = 0;
    Object *spinner    = nullptr;

    void SetUp() override
    {
        // Must run first, because the base class empties the class table and would remove Spinner
        // again.
        SceneTest::SetUp();
        // Runs while a scene file is being read and declares which attributes the class stores and
        // at which offset. currentObjectID tells the engine which class the declarations belong
        // to.
        spinnerClass = AddClass("Spinner", &spinner, 8, [] {
            for (const AttributeDecl &a : spinnerAttributes) SetEditableVar(a.type, a.name, (uint8)currentObjectID, a.offset);
        });
        // Spinner takes position 2, so entities loaded for it have classID 2.
        sceneInfo.classCount = 3;
        stageObjectIDs[2]    = spinnerClass;
        // The scene file's path is made from this folder and the scene's ID: Zone1 and 1 give
        // Data/Stages/Zone1/Scene1.bin.
        snprintf(currentSceneFolder, sizeof(currentSceneFolder), "Zone1");
        sceneInfo.filter = 1;
        Select(0);
    }

    void WriteScene(const SceneDescription &scene) { WriteData("Data/Stages/Zone1/Scene1.bin", MakeScene(scene)); }

    // Fills both arrays with predictable patterns: cell i holds i * 7 + 1 and scroll line i holds
    // i % 3, so a cell or line that ends up in the wrong place shows as a wrong value.
    static SceneLayer Layer(const char *name, uint8 type, uint16 xsize, uint16 ysize)
    {
        SceneLayer layer;
        layer.name  = name;
        layer.type  = type;
        layer.xsize = xsize;
        layer.ysize = ysize;
        // One byte per pixel line, and sixteen lines per tile along the longer side. A layer of
        // 100 by 3 tiles needs 1600.
        layer.lineScroll.assign((size_t)std::max(xsize, ysize) * 16, 0);
        for (size_t i = 0; i < layer.lineScroll.size(); ++i) layer.lineScroll[i] = (uint8)(i % 3);
        for (int32 i = 0; i < xsize * ysize; ++i) layer.layout.push_back((uint16)(i * 7 + 1));
        return layer;
    }

    static Entity *At(int32 slot) { return &objectEntityList[slot].header; }
    // Reads by byte offset from the start of the slot, the way attributes are declared. memcpy
    // keeps this valid for any type and alignment.
    template <typename T> static T Field(int32 slot, int32 offset)
    {
        T value;
        memcpy(&value, (uint8 *)&objectEntityList[slot] + offset, sizeof(T));
        return value;
    }
};

// A class the logic registered but the folder's StageConfig.bin leaves out has its entities placed
// as class 0; the line that reports the class record also names the class. A class nobody
// registered is known only by its hash and keeps the bare line.
TEST_F(SceneFileTest, AClassMissingFromTheFolderListIsNamed)
{
    Object *unlisted = nullptr;
    AddClass("Unlisted", &unlisted, 8);
    SceneDescription scene;
    SceneClass first, spin, left, ghost;
    // Ghost0 goes first because the record at index 0 is not reported even when its class is
    // unknown; the two classes under test are at indices 2 and 3.
    first.name = "Ghost0", spin.name = "Spinner", left.name = "Unlisted", ghost.name = "Ghost3";
    // Loaded entities are packed from table slot 64 on in the order of their scene slots, so slot
    // 0 arrives in 64 and slot 1 in 65.
    left.entities  = { { 0, 0x10000, 0, {} } };
    ghost.entities = { { 1, 0x20000, 0, {} } };
    scene.classes  = { first, spin, left, ghost };
    WriteScene(scene);
    ClearLog();

    LoadSceneAssets();

    std::string log = ReadLog();
    // Matched as one string, which also requires the two lines to follow each other directly.
    EXPECT_NE(log.find("Object Class 2 is unimplemented!\nObject class \"Unlisted\" has entities in Data/Stages/Zone1/Scene1.bin "
                       "but is not listed in Data/Stages/Zone1/StageConfig.bin\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Object Class 3 is unimplemented!\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Ghost3"), std::string::npos) << log;
    EXPECT_EQ(At(64)->classID, 0);
    EXPECT_EQ(At(64)->position.x, 0x10000);
}

// Takes one scene through the writer and the loader and checks each part of the result: palette,
// screens, layers, entities and the attribute types.
TEST_F(SceneFileTest, LayersAndEntitiesRoundTrip)
{
    SceneDescription scene;
    scene.editorText = "made by hand";
    // Neither 100 nor 3 is a power of two, so the loader has to pad the layout to 128 by 4 cells.
    SceneLayer background    = Layer("Background", LAYER_HSCROLL, 100, 3);
    background.drawGroup     = 1;
    background.parallaxFactor = 0x80;
    background.scrollSpeed   = 2;
    // A band gives a parallax factor, a scroll speed, the deform flag and the unused flag. Speeds
    // are in whole units here and are stored times 256.
    background.bands         = { { 0x40, 1, 1, 1 }, { -0x100, -1, 0, 0 } };
    SceneLayer front         = Layer("FG", LAYER_BASIC, 1, 2);
    front.drawGroup          = 5;
    // A layer with no cells at all: it must be read without a layout and without losing the place
    // in the file.
    SceneLayer empty         = Layer("Empty", LAYER_VSCROLL, 0, 0);
    scene.layers             = { background, front, empty };

    SceneClass ghost0, ghost2, spin;
    ghost0.name     = "Ghost0";
    ghost0.entities = { { 3, 0x10000, 0x20000, {} } };
    ghost2.name     = "Ghost2";
    ghost2.entities = { { 10, 0, 0, {} } };
    spin.name       = "Spinner";
    // "undeclared" and "last" are unknown to the class, so their values have to be read past by
    // the type in the file; otherwise the attributes behind them would be read from the wrong
    // bytes.
    spin.attributes = { { "filter", 0 }, { "a0", 0 }, { "a1", 1 }, { "a2", 2 }, { "a3", 3 }, { "a4", 4 }, { "a5", 5 }, { "a6", 6 },
                        { "a7", 7 }, { "undeclared", 5 }, { "a8", 8 }, { "a9", 9 }, { "a10", 10 }, { "a11", 11 }, { "empty", 8 },
                        { "bogus", 12 }, { "late", 5 }, { "before", 5 }, { "last", 1 } };
    // Filter 3 shares bit 0 with the scene's filter 1, so the entity is kept.
    SceneEntity e{ 7, -0x30000, 0x40000, {} };
    auto integer = [](uint64_t v) { SceneValue value; value.integer = v; return value; };
    SceneValue text, vec, real, none;
    text.text = { 'h', 'i', 0x263A };
    vec.x     = -5;
    vec.y     = 0x12345;
    real.real = 2.5f;
    // One value per attribute, in the same order. Small types keep their sign: 0x80 in the 8-bit
    // a3 reads back as -128, 0x8001 in the 16-bit a4 as -32767 and 0xFFFFFFF9 in a5 as -7.
    e.values  = { integer(3), integer(0xFE), integer(0xBEEF), integer(0xDEADBEEF), integer(0x80), integer(0x8001), integer(0xFFFFFFF9),
                  integer(4), integer(1), integer(0x11111111), text, vec, real, integer(0xFF00FF), none, none, integer(9), integer(9),
                  integer(0x7777) };
    spin.entities = { e };
    scene.classes = { ghost0, spin, ghost2 };
    WriteScene(scene);

    // Palette rows: the stage's win over the game's; rows neither supplies keep their colours.
    globalPalette[0][0] = 0x1111;
    globalPalette[1][0] = 0x2222;
    stagePalette[0][0]  = 0x3333;
    stagePalette[0][16] = 0x4444;
    // The game supplies row 0 of banks 0 and 1; the stage, with mask 3, supplies rows 0 and 1 of
    // bank 0. Only row 0 of bank 0 is contested.
    activeGlobalRows[0] = 1;
    activeGlobalRows[1] = 1;
    activeStageRows[0]  = 3;
    // Entry 32 belongs to row 2, which neither mask covers.
    fullPalette[0][32]  = 0x5555;
    // A height different from the other screens shows that the water line is taken from each
    // screen's own size.
    screens[1].size.y   = 96;
    // Filled with something other than 0, so the zeros checked below can only come from the load.
    memset(gfxLineBuffer, 6, sizeof(gfxLineBuffer));

    LoadSceneAssets();

    EXPECT_EQ(fullPalette[0][0], 0x3333);
    EXPECT_EQ(fullPalette[0][16], 0x4444);
    EXPECT_EQ(fullPalette[1][0], 0x2222);
    EXPECT_EQ(fullPalette[0][32], 0x5555);
    EXPECT_EQ(screens[0].waterDrawPos, 240);
    EXPECT_EQ(screens[1].waterDrawPos, 96);
    EXPECT_EQ(gfxLineBuffer[0], 0);
    EXPECT_EQ(gfxLineBuffer[239], 0);

    const TileLayer &bg = tileLayers[0];
    uint32 hash[4];
    GenerateHashMD5(hash, "Background", 10);
    EXPECT_TRUE(HashMD5Equal(bg.nameHash, hash));
    EXPECT_EQ(bg.type, LAYER_HSCROLL);
    for (int32 s = 0; s < SCREEN_COUNT; ++s) EXPECT_EQ(bg.drawGroup[s], 1);
    EXPECT_EQ(bg.xsize, 100);
    EXPECT_EQ(bg.ysize, 3);
    // The shifts give the padded size: 1 << 7 is 128, the first power of two that holds 100, and 1
    // << 2 is 4, which holds 3.
    EXPECT_EQ(bg.widthShift, 7);
    EXPECT_EQ(bg.heightShift, 2);
    EXPECT_EQ(bg.parallaxFactor, 0x80);
    // The file's speed of 2 is stored times 256.
    EXPECT_EQ(bg.scrollSpeed, 0x200);
    ASSERT_EQ(bg.scrollInfoCount, 2);
    EXPECT_EQ(bg.scrollInfo[0].parallaxFactor, 0x40);
    EXPECT_EQ(bg.scrollInfo[0].scrollSpeed, 0x100);
    EXPECT_EQ(bg.scrollInfo[0].deform, 1);
    EXPECT_EQ(bg.scrollInfo[0].unusedFlag, 1);
    EXPECT_EQ(bg.scrollInfo[1].parallaxFactor, -0x100);
    EXPECT_EQ(bg.scrollInfo[1].scrollSpeed, -0x100);
    ASSERT_NE(bg.layout, nullptr);
    ASSERT_NE(bg.lineScroll, nullptr);
    for (int32 i = 0; i < 1600; ++i) ASSERT_EQ(bg.lineScroll[i], i % 3) << i;
    // The file packs rows of 100 cells, memory has rows of 128. Cell (0, 1) is number 100 in the
    // file and index 128 in memory, and the padding holds 0xFFFF, the empty cell.
    for (int32 y = 0; y < 4; ++y) {
        for (int32 x = 0; x < 128; ++x) {
            uint16 expected = (x < 100 && y < 3) ? (uint16)((y * 100 + x) * 7 + 1) : 0xFFFF;
            ASSERT_EQ(bg.layout[y * 128 + x], expected) << x << "," << y;
        }
    }
    // A width of 1 still gets shift 1, so a row has two cells: the tile, then one empty cell. The
    // second row's tile is therefore at index 2 with the value 1 * 7 + 1 = 8.
    EXPECT_EQ(tileLayers[1].widthShift, 1);
    EXPECT_EQ(tileLayers[1].heightShift, 1);
    EXPECT_EQ(tileLayers[1].layout[0], 1);
    EXPECT_EQ(tileLayers[1].layout[1], 0xFFFF);
    EXPECT_EQ(tileLayers[1].layout[2], 8);
    // No cells means no layout, but the line-scroll table is allocated all the same.
    EXPECT_EQ(tileLayers[2].layout, nullptr);
    EXPECT_NE(tileLayers[2].lineScroll, nullptr);
    // Layers the file does not describe are zeroed, including the draw group, which here is 0 and
    // not LAYER_NODRAW.
    for (int32 l = 3; l < LAYER_COUNT; ++l) {
        EXPECT_EQ(tileLayers[l].xsize, 0);
        EXPECT_EQ(tileLayers[l].layout, nullptr);
        EXPECT_EQ(tileLayers[l].drawGroup[0], 0);
    }

    // Ghost0 (record 0) and Ghost2 (record 2) name no scene class: placed with class 0, and only the
    // third record is reported.
    std::string log = ReadLog();
    EXPECT_NE(log.find("Object Class 2 is unimplemented!"), std::string::npos);
    EXPECT_EQ(log.find("Object Class 0 is unimplemented!"), std::string::npos);
    EXPECT_EQ(At(64)->classID, 0);
    // An entity whose class record has no filter attribute gets 0xFF, which matches a scene filter
    // with any bit set.
    EXPECT_EQ(At(64)->filter, 0xFF);
    EXPECT_EQ(At(64)->position.x, 0x10000);
    EXPECT_EQ(At(66)->classID, 0);

    // Scene slot 7 is the second of 3, 7 and 10, so it ends up in table slot 65.
    const Entity *entity = At(65);
    EXPECT_EQ(entity->classID, 2);
    EXPECT_EQ(entity->filter, 3);
    EXPECT_EQ(entity->position.x, -0x30000);
    EXPECT_EQ(entity->position.y, 0x40000);
    EXPECT_EQ(Field<uint8>(65, 96), 0xFE);
    EXPECT_EQ(Field<uint16>(65, 98), 0xBEEF);
    EXPECT_EQ(Field<uint32>(65, 100), 0xDEADBEEFu);
    EXPECT_EQ(Field<int8>(65, 104), -128);
    EXPECT_EQ(Field<int16>(65, 106), -32767);
    EXPECT_EQ(Field<int32>(65, 108), -7);
    EXPECT_EQ(Field<int32>(65, 112), 4);
    EXPECT_EQ(Field<bool32>(65, 116), 1u);
    String label = Field<String>(65, 120);
    EXPECT_EQ(label.length, 3);
    EXPECT_EQ(label.size, 3);
    ASSERT_NE(label.chars, nullptr);
    EXPECT_EQ(label.chars[2], 0x263A);
    EXPECT_EQ(Field<int32>(65, 136), -5);
    EXPECT_EQ(Field<int32>(65, 140), 0x12345);
    EXPECT_EQ(Field<float>(65, 144), 2.5f);
    EXPECT_EQ(Field<uint32>(65, 148), 0xFF00FFu);
    String emptyText = Field<String>(65, 152);
    EXPECT_EQ(emptyText.length, 0);
    // An empty text still gets a buffer for one character, so its pointer is not null.
    EXPECT_EQ(emptyText.size, 1);
    EXPECT_NE(emptyText.chars, nullptr);
    EXPECT_EQ(Field<uint32>(65, 168), 0u); // type 12 reads and stores nothing
    // An attribute that would cross the end of the slot, or start before it, is read past.
    EXPECT_EQ(Field<uint16>(65, 2150), 0);
    // These four bytes lie directly before the end of the slot; a partly stored "late" would show
    // in the upper two.
    EXPECT_EQ(Field<int32>(65, 2148), 0);
    // The list of declared attributes is needed only while the file is read and is gone
    // afterwards.
    EXPECT_EQ(editableVarList, nullptr);
}

// The file's type code decides how many bytes a value has; it is stored only where the class declared
// a field that holds it, so a value cannot spill into the fields beside it.
TEST_F(SceneFileTest, ValuesOfAnotherTypeStayOutOfTheFieldsBeside)
{
    SceneDescription scene;
    SceneClass spin;
    spin.name = "Spinner";
    // Text first, then a position (8 bytes) for the 4-byte a7 just before it, a number for the text
    // field "empty", text for the number a10, and narrower numbers for wider fields.
    spin.attributes = { { "a8", 8 }, { "a7", 9 }, { "empty", 5 }, { "a10", 8 }, { "a2", 0 }, { "a5", 4 }, { "a0", 1 } };
    // For the field sizes involved see spinnerAttributes: a0 has one byte, a2, a5, a7 and a10 have
    // four, and the text fields hold a String.
    SceneEntity e{ 4, 0, 0, {} };
    SceneValue text, vec, number, other, narrow, half, wide;
    text.text     = { 'o', 'k' };
    vec.x         = 0x11111111;
    // Written at a7's offset of 116, the position's second half would cover 120-123, the start of
    // the text a8 that was stored just before.
    vec.y         = 0x41414141;
    number.integer = 0x42424242;
    other.text    = { 'x' };
    narrow.integer = 0xAB;
    half.integer  = 0xFFFE;
    wide.integer  = 0x7777;
    e.values      = { text, vec, number, other, narrow, half, wide };
    spin.entities = { e };
    scene.classes = { spin };
    WriteScene(scene);

    LoadSceneAssets();

    String label = Field<String>(64, 120);
    ASSERT_NE(label.chars, nullptr);
    EXPECT_EQ(Text(label), "ok");
    // A value too large for its field is dropped as a whole; not even its first four bytes are
    // stored.
    EXPECT_EQ(Field<uint32>(64, 116), 0u);
    String empty = Field<String>(64, 152);
    EXPECT_EQ(empty.chars, nullptr);
    EXPECT_EQ(empty.length, 0);
    EXPECT_EQ(Field<float>(64, 144), 0.0f);
    // Narrower numbers are widened without a sign: the 16-bit 0xFFFE arrives in the 32-bit a5 as
    // 65534 and not as -2.
    EXPECT_EQ(Field<uint32>(64, 100), 0xABu);
    EXPECT_EQ(Field<int32>(64, 108), 0xFFFE);
    // The 16-bit value does not fit the one-byte a0, so that field and the byte behind it both
    // stay 0.
    EXPECT_EQ(Field<uint8>(64, 96), 0);
    EXPECT_EQ(Field<uint8>(64, 97), 0);
}

// Slots in the file may come in any order and with gaps. Entities whose filter shares a bit with
// the scene's are kept and packed from slot 64 by ascending scene slot.
TEST_F(SceneFileTest, FiltersKeepMatchingEntitiesPackedInSlotOrder)
{
    SceneDescription scene;
    SceneClass spin, ghost;
    spin.name       = "Spinner";
    spin.attributes = { { "filter", 0 }, { "a8", 8 } };
    // The x position repeats the slot number in its upper half, so an entity can still be
    // recognised after it has moved to another slot.
    auto entity = [](uint16 slot, uint8 filter, const char *label) {
        SceneEntity e{ slot, slot * 0x10000, 0, {} };
        SceneValue f, t;
        f.integer = filter;
        for (const char *c = label; *c; ++c) t.text.push_back((uint16)*c);
        e.values = { f, t };
        return e;
    };
    // With scene filter 1, the filters 1, 3 and 5 pass and 2 does not. Slot 4095 is still
    // accepted; 4096 is outside the range and is dropped although its filter matches.
    spin.entities = { entity(9, 3, "nine"), entity(5, 1, "five"), entity(6, 2, "six"), entity(2100, 1, "over"),
                      entity(2050, 2, "gone"), entity(4095, 5, "last"), entity(4096, 1, "outside") };
    ghost.name     = "Ghost";
    ghost.entities = { { 20, 0x140000, 0, {} } };
    scene.classes  = { ghost, spin };
    WriteScene(scene);

    LoadSceneAssets();
    struct Kept {
        int32 slot;
        int32 x;
        const char *label;
    };
    // Ordered by scene slot across both classes: the ghost at 20 comes between Spinner's 9 and
    // 2100. It has no label because its class is unknown.
    const Kept kept[] = { { 64, 5, "five" }, { 65, 9, "nine" }, { 66, 20, nullptr }, { 67, 2100, "over" }, { 68, 4095, "last" } };
    auto check = [&]() {
        for (const Kept &k : kept) {
            EXPECT_EQ(At(k.slot)->position.x, k.x * 0x10000) << k.slot;
            if (k.label) {
                EXPECT_EQ(Text(Field<String>(k.slot, 120)), k.label) << k.slot;
            }
        }
        // Checks that nothing is left behind in the slots entities were moved out of. ASSERT stops
        // at the first mismatch, which spares a message for each remaining slot.
        for (int32 slot = 69; slot < ENTITY_COUNT; ++slot) ASSERT_EQ(At(slot)->classID | At(slot)->filter, 0) << slot;
    };
    check();

    // The texts belong to the slots that now hold them: compacting the string pool and allocating over
    // the freed space leaves them whole.
    DefragmentAndGarbageCollectStorage(DATASET_STR);
    String filler{};
    // Long enough to write over space the compaction freed, so a label still pointing there would
    // change.
    InitString(&filler, std::string(200, 'x').c_str(), 0);
    check();

    // A scene filter of 0 keeps nothing.
    sceneInfo.filter = 0;
    LoadSceneAssets();
    // Even the ghost with filter 0xFF goes, because 0xFF & 0 is 0.
    for (int32 slot = 0; slot < ENTITY_COUNT; ++slot) ASSERT_EQ(At(slot)->classID | At(slot)->filter, 0) << slot;
}

// Damages the length, size and data of a layer's compressed blocks one at a time. What arrives is
// used, the rest keeps its empty value, and the loader still finds the next record by the block's
// length.
TEST_F(SceneFileTest, CompressedBlocksNeverReadPastTheirData)
{
    struct BlockCase {
        const char *name;
        CompressedBlockOptions layoutBlock;
        CompressedBlockOptions lineBlock;
        int32 cells;     // layout cells that arrive
        int32 lineBytes; // line-scroll bytes that arrive
    };
    CompressedBlockOptions plain, shortSize, corrupt, tiny, huge;
    // Six bytes are three layout cells of two bytes, or six line-scroll bytes.
    shortSize.sizeField = 6;
    corrupt.corruptStream = true;
    tiny.lengthField = 3;
    tiny.cutStream   = 1 << 20; // a block of its two words alone
    // A size far above the real data promises more than arrives, so the result should equal the
    // plain case.
    huge.sizeField   = 0xFFFFFFFF;
    const BlockCase cases[] = {
        { "plain", plain, plain, 8, 64 },          { "short size", shortSize, shortSize, 3, 6 },
        { "corrupt", corrupt, corrupt, 0, 0 },      { "length below 4", tiny, tiny, 0, 0 },
        { "huge size", huge, huge, 8, 64 },
    };
    for (const BlockCase &c : cases) {
        SceneDescription scene;
        SceneLayer first = Layer("First", LAYER_HSCROLL, 4, 2);
        first.layoutBlock     = c.layoutBlock;
        first.lineScrollBlock = c.lineBlock;
        // A constant other than 0 separates bytes that arrived from those left at 0. A 4 by 2
        // layer has 4 * 16 = 64 of them.
        first.lineScroll.assign(64, 9);
        // An intact layer and an entity behind the damaged blocks show whether the file position
        // is still right.
        SceneLayer second = Layer("Second", LAYER_HSCROLL, 2, 2);
        scene.layers      = { first, second };
        SceneClass spin;
        spin.name     = "Spinner";
        spin.entities = { { 1, 0x50000, 0, {} } };
        scene.classes = { spin };
        WriteScene(scene);
        LoadSceneAssets();

        const TileLayer &layer = tileLayers[0];
        ASSERT_NE(layer.layout, nullptr) << c.name;
        for (int32 k = 0; k < 8; ++k) {
            uint16 expected = k < c.cells ? (uint16)(k * 7 + 1) : 0xFFFF;
            // Width 4 is a power of two, so there is no padding and cell k sits at index k.
            EXPECT_EQ(layer.layout[(k / 4) * 4 + k % 4], expected) << c.name << " cell " << k;
        }
        for (int32 i = 0; i < 64; ++i) EXPECT_EQ(layer.lineScroll[i], i < c.lineBytes ? 9 : 0) << c.name << " line " << i;
        // The file stays in step: the next layer and the entities follow.
        EXPECT_EQ(tileLayers[1].xsize, 2) << c.name;
        // Index 2 is the first cell of the second row: 2 * 7 + 1 = 15.
        EXPECT_EQ(tileLayers[1].layout[2], 15) << c.name;
        EXPECT_EQ(At(64)->position.x, 0x50000) << c.name;
    }

    // A stream cut short at the end of the file: what arrived is used, the rest is empty.
    SceneDescription scene;
    SceneLayer last = Layer("Last", LAYER_HSCROLL, 64, 64);
    for (auto &cell : last.layout) cell = 0x0123;
    // Level 0 stores the bytes as they are, so cutting 4000 from the end loses roughly the last
    // 2000 of the 4096 cells and leaves the ones before the cut readable.
    last.layoutBlock.zlibLevel = 0;
    last.layoutBlock.cutStream = 4000;
    scene.layers               = { last };
    Bytes file = MakeScene(scene);
    // With the class count removed, the cut stream is the last thing in the file and reading must
    // stop there.
    file.pop_back(); // without its class count
    WriteData("Data/Stages/Zone1/Scene1.bin", file);
    LoadSceneAssets();
    const TileLayer &layer = tileLayers[0];
    ASSERT_NE(layer.layout, nullptr);
    EXPECT_EQ(layer.layout[0], 0x0123);
    EXPECT_EQ(layer.layout[63 * 64 + 63], 0xFFFF);
}

// A scene file cut anywhere loads what it holds and says once that it is cut; the whole file, or one
// with bytes after its end, says nothing of the kind.
TEST_F(SceneFileTest, ACutSceneFileIsLogged)
{
    SceneDescription scene;
    scene.layers = { Layer("FG", LAYER_HSCROLL, 4, 2) };
    scene.layers[0].bands = { { 0x40, 1, 1, 1 } };
    SceneClass spin;
    spin.name       = "Spinner";
    spin.attributes = { { "a2", 2 }, { "a8", 8 } };
    SceneValue number, text;
    number.integer = 77;
    text.text      = { 'o', 'k' };
    spin.entities  = { { 0, 0x10000, 0, { number, text } }, { 1, 0x20000, 0, { number, text } } };
    scene.classes  = { spin };
    const Bytes whole = MakeScene(scene);
    const std::string line = "Data/Stages/Zone1/Scene1.bin is cut short at ";

    // Starts at 4 so that the signature is whole; a shorter file would be refused instead of
    // loaded in part. The last round is one byte longer than the scene and covers data after its
    // end.
    for (size_t length = 4; length <= whole.size() + 1; ++length) {
        SCOPED_TRACE("cut to " + std::to_string(length) + " bytes");
        // The length is capped because the last round asks for one byte more than there is; that
        // byte is added separately.
        Bytes file(whole.begin(), whole.begin() + (std::ptrdiff_t)std::min(length, whole.size()));
        if (length > whole.size())
            file.push_back(0);
        WriteData("Data/Stages/Zone1/Scene1.bin", file);
        ClearLog();
        LoadSceneAssets();
        const std::string log = ReadLog();
        const size_t at = log.find(line);
        // The message has to appear exactly when bytes are missing, so this checks its presence
        // and its absence in one comparison.
        EXPECT_EQ(at != std::string::npos, length < whole.size()) << log;
        if (at != std::string::npos) {
            EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "said once: " << log;
        }
    }
    // Still holds the result of the last round, in which the file was complete; slot 65 is the
    // second entity.
    EXPECT_EQ(Field<int32>(65, 100), 77) << "the whole file loaded";
}

// Combines counts and sizes beyond what the tables can hold with ordinary records behind them. The
// excess has to be read past, not stored, or the later layers and entities would be wrong.
TEST_F(SceneFileTest, HostileScenesStayInsideTheTables)
{
    SceneDescription scene;
    // The classes follow the layers in the file, so the entity checks at the end also show that
    // the full ten layer records were read past.
    for (int32 l = 0; l < 10; ++l) scene.layers.push_back(Layer(("L" + std::to_string(l)).c_str(), LAYER_HSCROLL, 2, 2));
    // Of 300 bands 256 are kept. Band 255 is the last of those and keeps its marker; band 299
    // carries another one that must not turn up in its place.
    scene.layers[1].bands.resize(300);
    scene.layers[1].bands[255].parallaxFactor = 0x55;
    scene.layers[1].bands[299].parallaxFactor = 0x66;
    SceneLayer giant = Layer("Giant", LAYER_HSCROLL, 1, 1);
    giant.xsize = giant.ysize = 65535; // 2^32 cells: no pool holds that
    scene.layers[2] = giant;

    SceneClass noAttributes, spin;
    noAttributes.name                = "Spinner";
    // The count normally includes the filter attribute, so 0 is lower than a class without
    // attributes of its own would write.
    noAttributes.attributeCountField = 0;
    noAttributes.entities            = { { 30, 0x1E0000, 0, {} } };
    spin.name                        = "Spinner";
    spin.attributes                  = { { "a5", 5 } };
    SceneValue v;
    v.integer     = 1234;
    // Slot 5000 is outside the accepted range, but its attribute value still has to be read, or
    // the entity after it would start at the wrong byte.
    spin.entities = { { 5000, 0, 0, { v } }, { 31, 0x1F0000, 0, { v } } };
    scene.classes = { noAttributes, spin };
    WriteScene(scene);

    LoadSceneAssets();
    EXPECT_EQ(tileLayers[1].scrollInfoCount, 256);
    EXPECT_EQ(tileLayers[1].scrollInfo[255].parallaxFactor, 0x55);
    // A layer that cannot be allocated ends up with size 0 and no layout, and GetTile answers -1
    // for it.
    EXPECT_EQ(tileLayers[2].xsize, 0);
    EXPECT_EQ(tileLayers[2].layout, nullptr);
    EXPECT_EQ(GetTile(2, 0, 0), -1);
    EXPECT_NE(ReadLog().find("not enough memory for a tile layer"), std::string::npos);
    uint32 hash[4];
    GenerateHashMD5(hash, "L7", 2);
    // The hash and a cell of layer 7 show that the layers behind the giant one were read from the
    // right place.
    EXPECT_TRUE(HashMD5Equal(tileLayers[7].nameHash, hash));
    EXPECT_EQ(tileLayers[7].layout[2], 15);

    EXPECT_EQ(At(64)->position.x, 0x1E0000);
    EXPECT_EQ(At(65)->position.x, 0x1F0000);
    EXPECT_EQ(Field<int32>(65, 108), 1234);
    EXPECT_EQ(At(66)->classID, 0);
}

// Game code can write to a layer's size fields at will, while the layout keeps the size it was
// loaded with. Reads, writes and drawing have to respect the loaded size.
TEST_F(SceneFileTest, GameLogicCannotStretchALoadedLayer)
{
    SceneDescription scene;
    scene.layers = { Layer("L", LAYER_ROTOZOOM, 4, 4) };
    WriteScene(scene);
    LoadSceneAssets();
    TileLayer *layer = &tileLayers[0];
    // The last of the sixteen cells: row 3, column 3 is index 15.
    ASSERT_EQ(GetTile(0, 3, 3), 15 * 7 + 1);

    // currentScreen is not among the globals the fixture saves, so it is saved separately here.
    ZelkTest::SavedGlobals screenState(currentScreen);
    currentScreen            = &screens[0];
    screens[0].pitch         = 424;
    screens[0].clipBoundX1 = screens[0].clipBoundY1 = 0;
    screens[0].clipBoundX2 = 424;
    screens[0].clipBoundY2 = 240;
    // Runs the four renderers on the same layer whatever its type, after ProcessParallax has
    // prepared the scroll data.
    auto drawAll = [&]() {
        ProcessParallax(layer);
        DrawLayerHScroll(layer);
        DrawLayerVScroll(layer);
        DrawLayerRotozoom(layer);
        DrawLayerBasic(layer);
    };
    // Rows of 4096 cells, sizes past the row stride or past the rows: the 16-cell layout is never
    // read or written beyond its end.
    layer->widthShift = 12;
    // With rows of 4096 cells, row 3 would begin at index 12288 of a sixteen-cell layout. The read
    // gives -1 and the write below has to be ignored.
    EXPECT_EQ(GetTile(0, 3, 3), -1);
    SetTile(0, 3, 3, 0);
    drawAll();
    layer->widthShift = 2;
    layer->xsize      = 40;
    // Column 30 is inside the new width of 40 but outside the four cells a row really has.
    EXPECT_EQ(GetTile(0, 30, 0), -1);
    drawAll();
    layer->xsize = 4;
    layer->ysize = 200;
    // Row 100 would begin at index 400, far behind the four rows that exist.
    EXPECT_EQ(GetTile(0, 0, 100), -1);
    drawAll();
    layer->ysize = 4;
    // With the true size back, the cell has its old value, so the SetTile above stored nothing.
    EXPECT_EQ(GetTile(0, 3, 3), 15 * 7 + 1);
}

// Writes the scene format byte by byte, independently of MakeScene, with one layer, one band, one
// class and one entity.
TEST_F(SceneFileTest, HandWrittenSceneFile)
{
    Bytes file = { 'S', 'C', 'N', 0 };
    // These sixteen header bytes are skipped by the loader; their value has no effect on the
    // checks.
    for (int32 i = 0; i < 16; ++i) Put8(file, 0x55);
    Put8(file, 2);          // editor text length L
    Put8(file, 'a');        // L + 1 skipped bytes
    Put8(file, 'b');
    Put8(file, 'c');
    Put8(file, 1);          // one layer
    Put8(file, 0);          // ignored
    PutText(file, "FG");
    Put8(file, LAYER_HSCROLL);
    Put8(file, 1);          // draw group
    Put16(file, 2);         // xsize
    Put16(file, 1);         // ysize
    Put16(file, 0x0100);    // parallax factor
    Put16(file, 0x0001);    // scroll speed (x 256)
    Put16(file, 1);         // one band
    // The band: parallax 0x80, speed 0xFFFF, which is -1 and is stored as -0x100, then the deform
    // flag and the unused flag.
    Put16(file, 0x0080);
    Put16(file, 0xFFFF);
    Put8(file, 1);
    Put8(file, 0);
    Bytes lines(32, 0);
    lines[17] = 1;
    // The line-scroll block comes before the layout block; the loader tells them apart by this
    // order alone.
    PutStoredBlock(file, lines);
    PutStoredBlock(file, { 0x05, 0x00, 0x06, 0x04 }); // cells 0x0005, 0x0406

    Put8(file, 1);                                  // one class
    PutHex(file, "9b2c85dd7af17d4528bd7489e72c59c5"); // MD5 of "Spinner"
    Put8(file, 2);                                  // attribute 1 follows the implicit 0
    PutHex(file, "ce4ef3ec98443ed10da505114b58f153"); // MD5 of "speed"
    Put8(file, 5);
    Put16(file, 1);          // one entity
    Put16(file, 3);          // scene slot
    Put32(file, 0x00100000); // x
    Put32(file, 0x00200000); // y
    Put32(file, (uint32)-7); // speed
    WriteData("Data/Stages/Zone1/Scene1.bin", file);

    // Replaces the fixture's declarations, so the class has just this one attribute, at offset
    // 200.
    objectClassList[spinnerClass].serialize = [] { SetEditableVar(5, "speed", (uint8)currentObjectID, 200); };
    LoadSceneAssets();

    const TileLayer &layer = tileLayers[0];
    uint32 hash[4];
    GenerateHashMD5(hash, "FG", 2);
    EXPECT_TRUE(HashMD5Equal(layer.nameHash, hash));
    EXPECT_EQ(layer.drawGroup[3], 1);
    EXPECT_EQ(layer.xsize, 2);
    EXPECT_EQ(layer.widthShift, 1);
    // A height of 1 is padded to 2, like a width of 1, so the layout has a second row, and its
    // first cell, index 2, is empty.
    EXPECT_EQ(layer.heightShift, 1);
    EXPECT_EQ(layer.parallaxFactor, 0x100);
    EXPECT_EQ(layer.scrollSpeed, 0x100);
    EXPECT_EQ(layer.scrollInfoCount, 1);
    EXPECT_EQ(layer.scrollInfo[0].parallaxFactor, 0x80);
    EXPECT_EQ(layer.scrollInfo[0].scrollSpeed, -0x100);
    EXPECT_EQ(layer.scrollInfo[0].deform, 1);
    EXPECT_EQ(layer.lineScroll[17], 1);
    EXPECT_EQ(layer.layout[0], 0x0005);
    EXPECT_EQ(layer.layout[1], 0x0406);
    EXPECT_EQ(layer.layout[2], 0xFFFF);

    const Entity *entity = At(64);
    EXPECT_EQ(entity->classID, 2);
    EXPECT_EQ(entity->filter, 0xFF);
    EXPECT_EQ(entity->position.x, 0x100000);
    EXPECT_EQ(entity->position.y, 0x200000);
    EXPECT_EQ(Field<int32>(64, 200), -7);
}

// Without a usable scene file the load still applies the stage palette and clears layers and
// entities, so nothing of the previous scene remains.
TEST_F(SceneFileTest, MissingAndWronglySignedSceneFiles)
{
    stagePalette[2][5]  = 0x0F0F;
    activeStageRows[2]  = 1;
    tileLayers[4].xsize = 9;
    // Left over from an imaginary earlier scene; the load has to clear it although no file
    // replaces it.
    objectEntityList[70].header.classID = 2;

    LoadSceneAssets(); // no file
    EXPECT_EQ(fullPalette[2][5], 0x0F0F);
    EXPECT_EQ(tileLayers[4].xsize, 0);
    EXPECT_EQ(tileLayers[4].drawGroup[0], 0);
    EXPECT_EQ(At(70)->classID, 0);

    SceneDescription scene;
    // The bytes read T, C, N where a scene file has S, C, N.
    scene.signature = 0x004E4354;
    scene.layers    = { Layer("L", LAYER_HSCROLL, 2, 2) };
    WriteScene(scene);
    // A new colour shows that the second load applied the palette too, and not only the first.
    stagePalette[2][5] = 0x0E0E;
    LoadSceneAssets();
    EXPECT_EQ(fullPalette[2][5], 0x0E0E);
    EXPECT_EQ(tileLayers[0].xsize, 0);
}

// ---------------------------------------------------------------------------------------------
// Tile configuration and the tileset

// Whether pixel (x, y) of a tile record is solid, and the masks a solid grid gives.
bool Solid(const TileConfigTile &t, int32 x, int32 y)
{
    // Heights count from the top. A floor of height 4 is solid in rows 4 to 15, a ceiling of
    // height 4 in rows 0 to 4, so the row of the height itself is solid in both.
    return t.solid[x] && (t.ceiling ? y <= t.heights[x] : y >= t.heights[x]);
}

// Derives the masks by testing each pixel. Floor and roof give the first and last solid row of a
// column, the left and right wall the first and last solid column of a row; 0xFF stands for none.
CollisionMask MasksOf(const std::function<bool(int32, int32)> &solid)
{
    CollisionMask m;
    memset(&m, 0xFF, sizeof(m));
    for (int32 x = 0; x < 16; ++x) {
        for (int32 y = 0; y < 16; ++y) {
            if (!solid(x, y))
                continue;
            if (m.floorMasks[x] == 0xFF)
                m.floorMasks[x] = (uint8)y;
            // Overwritten by each further solid pixel. The loops run upwards, so the value left at
            // the end is the largest; the right wall works the same way.
            m.roofMasks[x] = (uint8)y;
            if (m.lWallMasks[y] == 0xFF)
                m.lWallMasks[y] = (uint8)x;
            m.rWallMasks[y] = (uint8)x;
        }
    }
    return m;
}

void ExpectMasks(const CollisionMask &actual, const CollisionMask &expected, const std::string &what)
{
    for (int32 i = 0; i < 16; ++i) {
        EXPECT_EQ(actual.floorMasks[i], expected.floorMasks[i]) << what << " floor " << i;
        EXPECT_EQ(actual.roofMasks[i], expected.roofMasks[i]) << what << " roof " << i;
        EXPECT_EQ(actual.lWallMasks[i], expected.lWallMasks[i]) << what << " lwall " << i;
        EXPECT_EQ(actual.rWallMasks[i], expected.rWallMasks[i]) << what << " rwall " << i;
    }
}

TEST_F(SceneTest, TileConfigMasksMatchTheSolidGrid)
{
    // Held on the heap because it describes 2048 tiles. make_unique also zeroes plain fields, so
    // tiles not set below have no solid column.
    auto config = std::make_unique<TileConfigDescription>();
    auto tile   = [&](int32 p, int32 t) -> TileConfigTile & { return config->tiles[p][t]; };
    for (int32 x = 0; x < 16; ++x) {
        tile(0, 1).heights[x] = 8, tile(0, 1).solid[x] = 1;                            // flat floor
        tile(0, 2).heights[x] = 3, tile(0, 2).solid[x] = 1, tile(0, 2).ceiling = 1;    // flat ceiling
        tile(0, 3).heights[x] = (uint8)(15 - x), tile(0, 3).solid[x] = 1;              // slope
        tile(0, 4).heights[x] = 6, tile(0, 4).solid[x] = x >= 4 && x < 12;            // a block
        // Plane 1 gives tile 3 a different shape from plane 0, so mixing up the planes would show.
        // Tile 1023, the last one, checks the end of the table.
        tile(1, 3).heights[x] = (uint8)x, tile(1, 3).solid[x] = x < 10, tile(1, 3).ceiling = 1;
        tile(1, 1023).heights[x] = (uint8)(x / 2), tile(1, 1023).solid[x] = x & 1;
    }
    tile(0, 3).floorAngle = 0x20;
    tile(0, 3).lWallAngle = 0x40;
    tile(0, 3).rWallAngle = 0xC0;
    tile(0, 3).roofAngle  = 0x80;
    tile(0, 3).flag       = 9;
    tile(1, 3).floorAngle = 0x10;
    tile(1, 3).roofAngle  = 0x90;
    WriteData("Data/Stages/Zone1/TileConfig.bin", MakeTileConfig(*config));
    LoadTileConfig("Data/Stages/Zone1/TileConfig.bin");

    // Tile 0 of plane 0 and tile 500 of plane 1 are not set above, so their masks have to be 0xFF
    // throughout.
    const int32 tested[][2] = { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 0, 3 }, { 0, 4 }, { 1, 3 }, { 1, 1023 }, { 1, 500 } };
    for (const auto &pt : tested) {
        const TileConfigTile &t = tile(pt[0], pt[1]);
        for (int32 o = 0; o < 4; ++o) {
            // Bit 0 of the copy number mirrors left and right, bit 1 mirrors top and bottom.
            // Copies are 1024 entries apart, so tile 3 turned both ways is entry 3075.
            bool fx = o & 1, fy = o & 2;
            // The solid pixels are mirrored and the masks worked out anew from them, so the
            // expectation does not depend on any rule for turning one mask into another.
            CollisionMask expected = MasksOf([&](int32 x, int32 y) { return Solid(t, fx ? 15 - x : x, fy ? 15 - y : y); });
            ExpectMasks(collisionMasks[pt[0]][o * 1024 + pt[1]], expected,
                        "plane " + std::to_string(pt[0]) + " tile " + std::to_string(pt[1]) + " copy " + std::to_string(o));
        }
    }

    // Angles of the copies: X negates (walls swap), Y reflects about 0x80 (floor and roof swap).
    const TileInfo *a = tileInfo[0];
    EXPECT_EQ(a[3].floorAngle, 0x20);
    EXPECT_EQ(a[3].flag, 9);
    // Negating modulo 256: 0x100 - 0x20 = 0xE0.
    EXPECT_EQ(a[1024 + 3].floorAngle, 0xE0);
    EXPECT_EQ(a[1024 + 3].lWallAngle, 0x40); // -0xC0
    EXPECT_EQ(a[1024 + 3].rWallAngle, 0xC0); // -0x40
    EXPECT_EQ(a[1024 + 3].roofAngle, 0x80);
    EXPECT_EQ(a[2048 + 3].floorAngle, 0x00); // 0x80 - roof 0x80
    // The roof takes the reflected floor angle: 0x80 - 0x20 = 0x60.
    EXPECT_EQ(a[2048 + 3].roofAngle, 0x60);
    EXPECT_EQ(a[2048 + 3].lWallAngle, 0x40);
    EXPECT_EQ(a[2048 + 3].rWallAngle, 0xC0);
    EXPECT_EQ(a[3072 + 3].floorAngle, 0x00);
    // Both steps: the floor's 0x20 is negated to 0xE0, then 0x80 - 0xE0 gives 0xA0 modulo 256.
    EXPECT_EQ(a[3072 + 3].roofAngle, 0xA0);
    EXPECT_EQ(a[3072 + 3].lWallAngle, 0x40);
    for (int32 o = 0; o < 4; ++o) EXPECT_EQ(a[o * 1024 + 3].flag, 9);
    // 0x80 less the roof's 0x90 is -0x10, which is 0xF0 in a byte.
    EXPECT_EQ(tileInfo[1][2048 + 3].floorAngle, 0xF0);
    EXPECT_EQ(tileInfo[1][2048 + 3].roofAngle, 0x70);

    // The accessors: the flipped copies can be read; writes reach the stored orientation only.
    EXPECT_EQ(GetTileAngle(3 + 1024, 0, 0), (uint8)-GetTileAngle(3, 0, 0));
    EXPECT_EQ(GetTileAngle(3, 2, 1), 0x40); // the plane is taken modulo 2
    EXPECT_EQ(GetTileAngle(3, 0, 2), 0x80);
    EXPECT_EQ(GetTileAngle(3, 0, 3), 0xC0);
    // The last argument picks the angle: 0 floor, 1 left wall, 2 roof, 3 right wall. Other values
    // read as 0 and, as the 9 below shows, write nothing.
    EXPECT_EQ(GetTileAngle(3, 0, 4), 0);
    SetTileAngle(3 + 4096, 0, 0, 0x33); // tile taken modulo 1024
    EXPECT_EQ(GetTileAngle(3, 0, 0), 0x33);
    // The mirrored copy still has the angle made at load time; following the write would have
    // given -0x33, which is 0xCD.
    EXPECT_EQ(GetTileAngle(3 + 1024, 0, 0), 0xE0);
    SetTileAngle(3, 0, 9, 0x44);
    EXPECT_EQ(GetTileAngle(3, 0, 0), 0x33);
    EXPECT_EQ(GetTileFlags(3 + 1024, 0), 9); // the flag of the stored tile
    // Given the index of a copy, the write goes to stored tile 3, and the copy's own flag stays 0.
    SetTileFlags(3 + 2048, 1, 0x77);
    EXPECT_EQ(tileInfo[1][3].flag, 0x77);
    EXPECT_EQ(tileInfo[1][2048 + 3].flag, 0);
}

TEST_F(SceneTest, HandWrittenTileConfig)
{
    // Two planes of 1024 records of 38 bytes. A record holds sixteen heights, sixteen solid flags,
    // the ceiling flag at 32, four angles at 33 to 36 and the tile flag at 37.
    Bytes records(77824, 0);
    uint8 *t5 = &records[5 * 38]; // plane 0, tile 5: a floor at height 4 in columns 2-5
    for (int32 x = 2; x < 6; ++x) {
        t5[x]      = 4;
        t5[16 + x] = 1;
    }
    // The angles come in the order floor, left wall, right wall, roof; four different values would
    // expose a swap.
    t5[33] = 0x10;
    t5[34] = 0x20;
    t5[35] = 0x30;
    t5[36] = 0x40;
    t5[37] = 7;
    uint8 *b1 = &records[(1024 + 1) * 38]; // plane 1, tile 1: a ceiling of height 0 in column 15
    b1[15]      = 0;
    b1[16 + 15] = 1;
    b1[32]      = 1;

    Bytes file = { 'T', 'I', 'L', 0 };
    PutStoredBlock(file, records);
    WriteData("Data/Stages/Zone1/TileConfig.bin", file);
    LoadTileConfig("Data/Stages/Zone1/TileConfig.bin");

    const CollisionMask &m = collisionMasks[0][5];
    for (int32 x = 0; x < 16; ++x) {
        EXPECT_EQ(m.floorMasks[x], x >= 2 && x < 6 ? 4 : 0xFF) << x;
        // A floor is solid down to the bottom edge, so the last solid row of its columns is 15.
        EXPECT_EQ(m.roofMasks[x], x >= 2 && x < 6 ? 15 : 0xFF) << x;
    }
    for (int32 y = 0; y < 16; ++y) {
        // The solid part is a rectangle from row 4 down, so those rows run from column 2 to column
        // 5 and the rows above have nothing.
        EXPECT_EQ(m.lWallMasks[y], y >= 4 ? 2 : 0xFF) << y;
        EXPECT_EQ(m.rWallMasks[y], y >= 4 ? 5 : 0xFF) << y;
    }
    const TileInfo &i = tileInfo[0][5];
    EXPECT_EQ(i.floorAngle, 0x10);
    EXPECT_EQ(i.lWallAngle, 0x20);
    EXPECT_EQ(i.rWallAngle, 0x30);
    EXPECT_EQ(i.roofAngle, 0x40);
    EXPECT_EQ(i.flag, 7);
    // Column 2 becomes column 15 - 2 = 13.
    EXPECT_EQ(collisionMasks[0][1024 + 5].floorMasks[13], 4); // mirrored in x
    const CollisionMask &c = collisionMasks[1][1];
    // A ceiling of height 0 is solid in row 0 only, so its first and last solid row are the same.
    EXPECT_EQ(c.roofMasks[15], 0);
    EXPECT_EQ(c.floorMasks[15], 0);
    EXPECT_EQ(c.lWallMasks[0], 15);
    EXPECT_EQ(c.lWallMasks[1], 0xFF);
    EXPECT_EQ(collisionMasks[1][2048 + 1].floorMasks[15], 15); // the ceiling turned into a floor
}

// Runs through ever less usable files: too few records, an unreadable stream, then a file that is
// not a tile configuration or is not there. The first two empty the tiles without data, the last
// two change nothing.
TEST_F(SceneTest, ShortOrBrokenTileConfigs)
{
    auto config = std::make_unique<TileConfigDescription>();
    for (int32 t = 0; t < 1024; ++t)
        for (int32 x = 0; x < 16; ++x) config->tiles[0][t].solid[x] = config->tiles[1][t].solid[x] = 1;
    config->tiles[0][4].flag = 4;
    WriteData("Data/Stages/Zone1/TileConfig.bin", MakeTileConfig(*config));
    LoadTileConfig("Data/Stages/Zone1/TileConfig.bin");
    // Shows that the tables are filled before the short file is loaded, so the 0xFF found
    // afterwards comes from that load.
    ASSERT_EQ(collisionMasks[1][1000].floorMasks[0], 0);

    // Data for tiles 0-4 of plane 0 and part of tile 5: every later tile has no solid column.
    config->recordBytes = 38 * 5 + 10;
    // The file has 200 bytes of records: five whole ones and 10 bytes of the sixth. The partial
    // record counts as missing.
    WriteData("Data/Stages/Zone1/TileConfig.bin", MakeTileConfig(*config));
    LoadTileConfig("Data/Stages/Zone1/TileConfig.bin");
    EXPECT_EQ(collisionMasks[0][4].floorMasks[0], 0);
    EXPECT_EQ(tileInfo[0][4].flag, 4);
    EXPECT_EQ(collisionMasks[0][5].floorMasks[0], 0xFF);
    EXPECT_EQ(collisionMasks[1][1000].floorMasks[0], 0xFF);
    EXPECT_EQ(collisionMasks[1][3072 + 1000].lWallMasks[3], 0xFF);

    // A corrupt stream gives no data at all.
    config->recordBytes         = -1;
    config->block.corruptStream = true;
    WriteData("Data/Stages/Zone1/TileConfig.bin", MakeTileConfig(*config));
    // Made solid by hand, so the 0xFF expected below shows that the failed stream emptied the
    // tile.
    collisionMasks[0][4].floorMasks[0] = 0;
    LoadTileConfig("Data/Stages/Zone1/TileConfig.bin");
    EXPECT_EQ(collisionMasks[0][4].floorMasks[0], 0xFF);

    // A wrong signature or no file leaves the tables alone.
    config->block     = {};
    // The bytes read U, I, L where the format has T, I, L. The stream itself is intact again, so
    // only the signature can cause the refusal.
    config->signature = 0x004C4955;
    WriteData("Data/Stages/Zone1/TileConfig.bin", MakeTileConfig(*config));
    // A value no load would give this tile: loading would set it to 0 and clearing to 0xFF.
    collisionMasks[0][4].floorMasks[0] = 0x42;
    LoadTileConfig("Data/Stages/Zone1/TileConfig.bin");
    LoadTileConfig("Data/Stages/Zone1/Missing.bin");
    EXPECT_EQ(collisionMasks[0][4].floorMasks[0], 0x42);
}

// The tile configuration takes what its stream gives however the stream ends: a stream damaged or
// cut short its bytes up to the fault, a stream whose checksum is wrong all of them. The stream is
// stored: its first block holds 65535 bytes, whole records 0-1723 (plane 0, then plane 1 from 1024).
TEST_F(SceneTest, TileConfigStreamsGiveTheirBytesUpToAFault)
{
    auto config = std::make_unique<TileConfigDescription>();
    for (int32 t = 0; t < 1024; ++t)
        for (int32 x = 0; x < 16; ++x) config->tiles[0][t].solid[x] = config->tiles[1][t].solid[x] = 1;
    const Bytes records = TileConfigRecords(*config);
    const Bytes whole   = StoredZlib(records);
    // Two bytes of zlib header, five of the first block's header and its 65535 data bytes. The
    // ASSERT below confirms the offset by the final-block byte found there.
    const size_t second = 2 + 5 + 65535; // the second block's header
    ASSERT_EQ(whole[second], 0x01);

    struct Case {
        const char *what;
        Bytes stream;
        int32 records; // records that arrive
    };
    std::vector<Case> cases = { { "whole", whole, 2048 } };
    Bytes s = whole;
    // Changes a byte of the Adler-32 only; the data in front of it is whole, so the full 2048
    // records are expected.
    s.back() ^= 0x01;
    cases.push_back({ "a wrong checksum", s, 2048 });
    s = whole;
    s[second + 3] ^= 0x01; // NLEN no longer LEN's complement
    cases.push_back({ "the second block's lengths disagree", s, 1724 });
    s = Bytes(whole.begin(), whole.begin() + second + 5 + 1000);
    // 66535 bytes hold 1750 whole records of 38 bytes; the remainder of the division is a partial
    // record that does not count.
    cases.push_back({ "cut 1000 bytes into the second block", s, (65535 + 1000) / 38 });
    // Drops half of the four checksum bytes, after the data has ended.
    s = Bytes(whole.begin(), whole.end() - 2);
    cases.push_back({ "cut in its checksum", s, 2048 });

    for (const Case &c : cases) {
        Bytes file;
        Put32(file, TILECONFIG_SIGNATURE);
        // Built like PutStoredBlock, which cannot be used because it would compress intact data
        // itself. The size word states the full size even when the stream is cut.
        Put32(file, (uint32)c.stream.size() + 4);
        Put32BE(file, (uint32)records.size());
        file.insert(file.end(), c.stream.begin(), c.stream.end());
        WriteData("Data/Stages/Zone1/TileConfig.bin", file);
        LoadTileConfig("Data/Stages/Zone1/TileConfig.bin");
        int32 wrong = 0;
        // A record that arrived is solid from row 0, one that did not has 0xFF. The sum counts
        // mismatches in both directions, so a record too many is noticed as well as one too few.
        for (int32 r = 0; r < 2048; ++r) wrong += (collisionMasks[r / 1024][r % 1024].floorMasks[0] == 0) != (r < c.records);
        EXPECT_EQ(wrong, 0) << c.what;
    }
}

// The image holds two tiles, one above the other, and the loader writes four orientations of a
// tile. Tiles beyond the image keep their pixels but get their copies rebuilt.
TEST_F(SceneTest, TilesetImageFillsAllFourOrientations)
{
    std::vector<uint32_t> palette(256);
    for (int32 c = 0; c < 256; ++c) palette[c] = 0x030201u * (uint32)c;
    std::vector<uint8_t> pixels(16 * 32);
    // A pattern without symmetry, so a missing or doubled mirroring changes the pixels compared.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (uint8_t)(i * 13 + 1);
    WriteData("Data/Stages/Zone1/16x16Tiles.gif", MakeGif(16, 32, palette, pixels));

    // Tile 2 keeps its pixels, and its copies are rebuilt from them.
    for (int32 i = 0; i < 256; ++i) tilesetPixels[2 * 256 + i] = (uint8)i;
    // Rows 1 and 2 of bank 0 belong to the stage and the game, so the image's own colours must
    // leave entries 16 to 47 alone.
    activeStageRows[0]  = 1 << 1;
    activeGlobalRows[0] = 1 << 2;
    fullPalette[0][16]  = 0xAAAA;
    fullPalette[0][32]  = 0xBBBB;
    LoadStageGIF("Data/Stages/Zone1/16x16Tiles.gif");

    // A copy holds 1024 tiles of 256 pixels, which makes the copies 0x40000 bytes apart.
    auto pixel = [](int32 copy, int32 t, int32 x, int32 y) { return tilesetPixels[copy * 0x40000 + t * 256 + y * 16 + x]; };
    for (int32 t = 0; t < 3; ++t) {
        for (int32 y = 0; y < 16; ++y) {
            for (int32 x = 0; x < 16; ++x) {
                uint8 stored = t < 2 ? pixels[(t * 16 + y) * 16 + x] : (uint8)(y * 16 + x);
                ASSERT_EQ(pixel(0, t, x, y), stored) << t;
                ASSERT_EQ(pixel(1, t, 15 - x, y), stored) << t;
                ASSERT_EQ(pixel(2, t, x, 15 - y), stored) << t;
                ASSERT_EQ(pixel(3, t, 15 - x, 15 - y), stored) << t;
            }
        }
    }
    EXPECT_EQ(fullPalette[0][5], PackRGB565(palette[5]));
    EXPECT_EQ(fullPalette[0][255], PackRGB565(palette[255]));
    EXPECT_EQ(fullPalette[0][16], 0xAAAA);
    EXPECT_EQ(fullPalette[0][32], 0xBBBB);

    // Any other width leaves pixels and palette alone.
    WriteData("Data/Stages/Zone1/Wide.gif", MakeGif(32, 16, palette, std::vector<uint8_t>(512, 200)));
    // Both images share a palette, so the entry is changed first; otherwise a palette loaded by
    // mistake could not be seen.
    fullPalette[0][5] = 0x1234;
    LoadStageGIF("Data/Stages/Zone1/Wide.gif");
    EXPECT_EQ(pixel(0, 0, 0, 0), pixels[0]);
    EXPECT_EQ(fullPalette[0][5], 0x1234);
}

// ---------------------------------------------------------------------------------------------
// Refused files

// Every loader that refuses a damaged file says which file and why in the log, one line each.
TEST_F(SceneTest, DamagedFilesAreRefusedWithALineNamingTheFileAndTheReason)
{
    // The smallest PNG that reaches the header checks: the signature and an IHDR chunk for a 4 by
    // 4 image, with the chunk's checksum left at 0. The two parameters are the fields being
    // refused.
    auto pngHeader = [](uint8 bitDepth, uint8 interlace) {
        Bytes file = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                       0, 0, 0, 4, 0, 0, 0, 4, bitDepth, 6, 0, 0, interlace, 0, 0, 0, 0 };
        return file;
    };
    Bytes gifWithoutImage = MakeGif(4, 4, std::vector<uint32_t>(4, 0), std::vector<uint8_t>(16, 1));
    // Six bytes of signature, seven of screen description and four colours of three bytes; the
    // 0x3B added next is the GIF trailer.
    gifWithoutImage.resize(13 + 4 * 3); // header, screen and colour table, then straight to the end
    gifWithoutImage.push_back(0x3B);
    Bytes junk(600);
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = (uint8_t)(i * 37 + 11);

    // The fixture saves only one field of engine, and playing music changes others.
    ZelkTest::SavedGlobals engineState(engine);
    auto loadFolder = [&] {
        Select(0);
        // Several cases load the same folder, and the stage and tile configurations are checked on
        // the full load path, so each load is forced.
        ForceHardReset(true);
        LoadSceneFolder();
    };
    auto playMusic = [&] {
        // A stream needs initialised channels. They are not among the saved globals, so they are
        // released and wiped again after the attempt.
        AudioDeviceBase::InitAudioChannels();
        engine.streamsEnabled = true;
        PlayStream("Junk.ogg", 6, 0, 0, false);
        AudioDeviceBase::Release();
        for (ChannelInfo &channel : channels) {
            memset(&channel, 0, sizeof(channel));
            // Zero, as left by memset, would be the index of the first sound slot; -1 stands for
            // no sound.
            channel.soundID = -1;
        }
    };

    struct Case {
        const char *path;
        Bytes bytes;
        std::function<void()> load;
        const char *line;
    };
    // Most signatures differ from the real one in a single character, so the check has to cover
    // more than the first letters. Frames.bin has a correct signature and fails on its count,
    // 0xFFFFFFFF, which reads as -1.
    const Case cases[] = {
        { "Data/Game/GameConfig.bin", { 'C', 'F', 'X', 0, 1, 2 }, [] { LoadGameConfig(); },
          "Refused Data/Game/GameConfig.bin: wrong signature, not a game configuration file\n" },
        { "Data/Stages/Zone1/StageConfig.bin", { 'C', 'F', 'X', 0, 0 }, loadFolder,
          "Refused Data/Stages/Zone1/StageConfig.bin: wrong signature, not a scene folder configuration\n" },
        { "Data/Stages/Zone1/TileConfig.bin", { 'T', 'I', 'X', 0, 0, 0 }, loadFolder,
          "Refused Data/Stages/Zone1/TileConfig.bin: wrong signature, not a tile configuration\n" },
        { "Data/Stages/Zone1/16x16Tiles.gif", MakeGif(32, 16, std::vector<uint32_t>(256, 0), Bytes(512, 1)),
          [] { LoadStageGIF("Data/Stages/Zone1/16x16Tiles.gif"); },
          "Refused Data/Stages/Zone1/16x16Tiles.gif: a tileset is 16 pixels wide and at most 16384 high, not 32x16\n" },
        { "Data/Stages/Zone1/Scene1.bin", { 'S', 'C', 'X', 0, 0 },
          [] {
              // LoadSceneAssets takes the folder from this variable, which is normally set by the
              // folder load this case leaves out.
              snprintf(currentSceneFolder, sizeof(currentSceneFolder), "Zone1");
              LoadSceneAssets();
          },
          "Refused Data/Stages/Zone1/Scene1.bin: wrong signature, not a scene file\n" },
        { "Data/Sprites/Bad.bin", { 'S', 'P', 'X', 0, 1, 0, 0, 0 }, [] { LoadSpriteAnimation("Bad.bin", SPRITEANIM_SCOPE_STAGE); },
          "Refused Data/Sprites/Bad.bin: wrong signature, not a sprite animation file\n" },
        { "Data/Sprites/Frames.bin", { 'S', 'P', 'R', 0, 0xFF, 0xFF, 0xFF, 0xFF }, [] { LoadSpriteAnimation("Frames.bin", SPRITEANIM_SCOPE_STAGE); },
          "Refused Data/Sprites/Frames.bin: damaged frame count -1\n" },
        { "Data/Sprites/Cut.gif", { 'G', 'I', 'F', '8', '9', 'a', 4, 0 }, [] { LoadSpriteSheet("Cut.gif", SURFACE_SCOPE_STAGE); },
          "Refused Data/Sprites/Cut.gif: cut short before its screen size\n" },
        { "Data/Sprites/Empty.gif", gifWithoutImage, [] { LoadSpriteSheet("Empty.gif", SURFACE_SCOPE_STAGE); },
          "Refused Data/Sprites/Empty.gif: no image before the trailer\n" },
        { "Data/Images/Bad.png", junk, [] { LoadImage("Bad.png", 1.0, 1.0, nullptr); },
          "Refused Data/Images/Bad.png: bad signature, not a PNG file\n" },
        { "Data/Images/Deep.png", pngHeader(16, 0), [] { LoadImage("Deep.png", 1.0, 1.0, nullptr); },
          "Refused Data/Images/Deep.png: bitDepth other than 8\n" },
        { "Data/Images/Laced.png", pngHeader(8, 1), [] { LoadImage("Laced.png", 1.0, 1.0, nullptr); },
          "Refused Data/Images/Laced.png: interlaced image\n" },
        { "Data/SoundFX/Bad.wav", { 'R', 'I', 'F', 'X', 0, 0, 0, 0 }, [] { LoadSfx("Bad.wav", 1, SFX_SCOPE_STAGE); },
          "Invalid header in sfx: Data/SoundFX/Bad.wav\n" },
        { "Data/Music/Junk.ogg", junk, playMusic, "Refused Data/Music/Junk.ogg: not an Ogg Vorbis stream\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        WriteData(c.path, c.bytes);
        // Messages from earlier cases would otherwise still be in the log when this one is
        // searched.
        ClearLog();
        c.load();
        std::string log = ReadLog();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        // A damaged file left in Zone1 would be met again by later folder loads; the bad stage
        // configuration, for example, would end the load before the tile configuration is read.
        std::filesystem::remove(dir + c.path);
    }
    // A refused picture must not switch the engine to the state that shows one.
    EXPECT_NE(sceneInfo.state, STATE_IMAGE);
}

} // namespace
