/*
 * Runs the object system end to end against real log and data files in a temporary folder: class
 * registration, static variable files, and the two built-in classes. The fixture first saves the
 * engine globals, then rebuilds a small class table and an empty entity list, and puts the globals
 * back after the test. Tests of static variables write a file under the hashed name, load it into
 * a byte record and compare the bytes. Tests of the message box create entities through scene
 * class 1 and step them with the engine's update passes. Class table, entity list and storage
 * pools are shared state, so a test relies on the reset in SetUp rather than on what ran before
 * it.
 */
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "StaticVarWriter.hpp"
#include "WavWriter.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "input/Input.hpp"
#include "scene/DefaultObject.hpp"
#include "scene/DevOutput.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"
#include "support/SavedGlobals.hpp"
#include "support/TempFolder.hpp"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Zelk;

namespace
{

typedef std::vector<uint8_t> Bytes;

// A fresh user folder for data and log files, an empty class table with the two built-in classes as
// scene classes 0 and 1, and every global put back afterwards.
class ObjectTest : public ::testing::Test
{
protected:
    // The storage pools are set up once for the whole suite and shared by its tests, which is why
    // SetUp and TearDown each empty the stage pool.
    static void SetUpTestSuite() { InitStorage(); }
    static void TearDownTestSuite() { ReleaseStorage(); }

    // Must be declared before dir, which is initialised from its path. File names are appended to
    // dir with no separator in between.
    ZelkTest::UserFolder folder{ "object" };
    std::string dir = folder.path;
    ZelkTest::SavedGlobals saved;

    void SetUp() override
    {
        // Has to come before the assignments below. Saving later would make TearDown bring back
        // the test's own values.
        saved.Save(objectClassList, objectEntityList, objectClassCount, stageObjectIDs, sceneInfo, outputString, engineDebugMode,
                   engine.consoleEnabled, useDataPack, globalVarsPtr, globalVarsInitCB, editableVarList, editableVarCount,
                   DefaultObject, DevOutput, screens[0].position, controller[0]);

        engineDebugMode       = true;
        engine.consoleEnabled = false;
        useDataPack           = false;

        // The table is emptied and the count set to zero before registration, because classes are
        // appended at the current count and the built-in ones have to land at 0 and 1.
        for (int32 i = 0; i < OBJECT_COUNT; ++i) objectClassList[i] = ObjectClass{};
        objectClassCount = 0;
        RegisterBuiltInClasses();
        memset(objectEntityList, 0, sizeof(objectEntityList));
        sceneInfo            = SceneInfo{};
        sceneInfo.classCount = 2;
        // Scene class numbers are mapped to the same table indexes, so CreateEntity(1, ...) in the
        // tests below makes a DevOutput box.
        stageObjectIDs[0]    = 0;
        stageObjectIDs[1]    = 1;
        sceneInfo.createSlot = TEMPENTITY_START;
        DefaultObject        = nullptr;
        DevOutput            = nullptr;
        ClearStorage(DATASET_STG);
    }

    void TearDown() override
    {
        // Some tests point DefaultObject or DevOutput at a local record. Restoring drops those
        // addresses before another test can follow them.
        saved.Restore();
        ClearStorage(DATASET_STG);
    }

    // Returns the whole log as text. If the file does not exist, nothing is streamed and the
    // result is the empty string, which tests use to show that nothing was logged.
    std::string ReadLog() const
    {
        std::ifstream file(dir + "log.txt", std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }

    void ClearLog() const { std::filesystem::remove(dir + "log.txt"); }

    // Returns void because ASSERT_TRUE needs that. A failed write is recorded as a failure and
    // ends this helper, not the calling test.
    void WriteData(const std::string &path, const Bytes &bytes) const { ASSERT_TRUE(WriteBytesToFile(dir + path, bytes)); }

    // Hashes the characters without the terminating zero, which is the form the class table is
    // compared against.
    static void Hash(uint32 *hash, const char *name) { GenerateHashMD5(hash, name, (int32)strlen(name)); }
};

// ---------------------------------------------------------------------------------------------
// Registration

TEST_F(ObjectTest, TheBuiltInClassesComeFirst)
{
    // An assertion rather than an expectation, since the checks below index both entries.
    ASSERT_EQ(objectClassCount, 2);
    uint32 hash[4];
    Hash(hash, ":DefaultObject:");
    EXPECT_TRUE(HashMD5Equal(objectClassList[0].hash, hash));
    EXPECT_EQ(objectClassList[0].entityClassSize, 2152u);
    EXPECT_EQ(objectClassList[0].staticClassSize, 4u);
    // Compares the address of the global pointer, not its value: the record is allocated later and
    // its address stored through this, and the global is still null here.
    EXPECT_EQ(objectClassList[0].staticVars, (Object **)&DefaultObject);
    Hash(hash, ":DevOutput:");
    EXPECT_TRUE(HashMD5Equal(objectClassList[1].hash, hash));
    EXPECT_EQ(objectClassList[1].entityClassSize, 1120u);
    EXPECT_EQ(objectClassList[1].staticVars, (Object **)&DevOutput);
    EXPECT_TRUE(objectClassList[1].update && objectClassList[1].draw && objectClassList[1].create && objectClassList[1].staticLoad);
}

TEST_F(ObjectTest, RegisterObjectStoresTheClassAsGiven)
{
    // Static because the class entry keeps this very pointer, and the entry outlives the test body
    // until TearDown.
    static const char name[] = "Ring";
    Object *ring             = nullptr;
    ObjectClass parent{};
    objectClassList[2].inherited = &parent; // left from before a reload

    // Draw is the one callback passed. If the arguments were stored in the wrong order, the check
    // for nine empty callbacks or the check for draw would fail.
    RegisterObject(&ring, name, 300, 40, nullptr, nullptr, nullptr, DefaultObject_Draw, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
    ASSERT_EQ(objectClassCount, 3);
    const ObjectClass &entry = objectClassList[2];
    uint32 hash[4];
    Hash(hash, name);
    EXPECT_TRUE(HashMD5Equal(entry.hash, hash));
    EXPECT_EQ(entry.name, name); // the pointer, not a copy
    EXPECT_EQ(entry.staticVars, &ring);
    EXPECT_EQ(entry.entityClassSize, 300u);
    EXPECT_EQ(entry.staticClassSize, 40u);
    // The slot held &parent before the call, so a registration that left this field alone would be
    // caught here.
    EXPECT_EQ(entry.inherited, nullptr);
    EXPECT_FALSE(entry.update || entry.lateUpdate || entry.staticUpdate || entry.create || entry.stageLoad || entry.editorLoad
                 || entry.editorDraw || entry.serialize || entry.staticLoad);
    EXPECT_TRUE(entry.draw);

    // The same name again is a second class with the same hash.
    RegisterObject(nullptr, name, 300, 40, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(objectClassCount, 4);
    EXPECT_TRUE(HashMD5Equal(objectClassList[3].hash, hash));

    // No name: kept under the empty name.
    RegisterObject(nullptr, nullptr, 8, 4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    Hash(hash, "");
    EXPECT_TRUE(HashMD5Equal(objectClassList[4].hash, hash));
    EXPECT_STREQ(objectClassList[4].name, "");

    // A name longer than the 1023-byte text scratch is hashed by its first 1023 bytes.
    static std::string longName(1500, 'n');
    // longName is static for the same reason as the name above: the entry keeps the pointer. Of
    // its 1500 characters the last 477 play no part in the hash, so two names that differ only
    // there would get the same one.
    RegisterObject(nullptr, longName.c_str(), 8, 4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    GenerateHashMD5(hash, longName.c_str(), 1023);
    EXPECT_TRUE(HashMD5Equal(objectClassList[5].hash, hash));
}

TEST_F(ObjectTest, TheTableHolds1024Classes)
{
    // Stops one entry short of the limit, so that the last free slot is filled through
    // RegisterObject_STD. This shows that both forms use the same table and count.
    while (objectClassCount < OBJECT_COUNT - 1)
        RegisterObject(nullptr, "Filler", 8, 4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    RegisterObject_STD(nullptr, "Last", 8, 4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(objectClassCount, OBJECT_COUNT);
    EXPECT_STREQ(objectClassList[OBJECT_COUNT - 1].name, "Last");

    // With a full table both forms must return without writing: the next index would be
    // OBJECT_COUNT, one past the end.
    RegisterObject(nullptr, "Extra", 8, 4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    RegisterObject_STD(nullptr, "Extra", 8, 4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(objectClassCount, OBJECT_COUNT);
    EXPECT_STREQ(objectClassList[OBJECT_COUNT - 1].name, "Last");
}

TEST_F(ObjectTest, AClassLargerThanASlotIsLoggedAndStillRegistered)
{
    // Removes anything logged since SetUp, so the log can be compared as a whole.
    ClearLog();
    // 2152 bytes is exactly the room of a slot and passes silently. One byte more, below, produces
    // the log line.
    RegisterObject(nullptr, "Exact", 2152, 4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(ReadLog(), "");

    RegisterObject(nullptr, "Huge", 2153, 4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(ReadLog(), "Class exceeds max entity memory: Huge\n");
    // Two built-in classes plus the two registered here: the oversized one was added with its size
    // unchanged.
    EXPECT_EQ(objectClassCount, 4);
    EXPECT_EQ(objectClassList[3].entityClassSize, 2153u);
}

TEST_F(ObjectTest, SetEditableVarAppendsUpTo255Attributes)
{
    std::vector<EditableVar> list(EDITABLEVAR_COUNT);
    // The 0xEE filler marks entries that were not written, which the last check of this test
    // depends on.
    memset(list.data(), 0xEE, list.size() * sizeof(EditableVar));

    editableVarList  = nullptr;
    editableVarCount = 0;
    SetEditableVar(2, "ignored", 0, 8); // no list for this scene
    EXPECT_EQ(editableVarCount, 0);

    editableVarList = list.data();
    // The arguments are type, name, active and offset. The 3 given for active is stored as 1.
    SetEditableVar(5, "speed", 3, 100);
    ASSERT_EQ(editableVarCount, 1);
    uint32 hash[4];
    Hash(hash, "speed");
    EXPECT_TRUE(HashMD5Equal(list[0].hash, hash));
    EXPECT_EQ(list[0].offset, 100);
    EXPECT_EQ(list[0].active, 1u);
    EXPECT_EQ(list[0].type, 5);

    // The bound of 300 lies above the expected limit, and the loop leaves as soon as a call adds
    // nothing. A limit that is missing or too high therefore shows up in the count.
    while (editableVarCount < 300) {
        int32 before = editableVarCount;
        SetEditableVar(0, "more", 0, 0);
        if (editableVarCount == before)
            break;
    }
    // The 255 attributes occupy indexes 0 to 254, so index 255 still holds the filler.
    EXPECT_EQ(editableVarCount, 255);
    EXPECT_EQ(list[255].offset, (int32)0xEEEEEEEE); // the last entry of the list stays unused
}

TEST_F(ObjectTest, GlobalVariablesAreReplacedAndFollowTheirBlock)
{
    // Storage updates this pointer when it moves the block, so it needs a lifetime beyond the test
    // body. The counter is static too, because lambdas that become plain function pointers cannot
    // capture.
    static void *globals = nullptr;
    static int32 calls   = 0;
    auto first           = [](void *) { calls += 1; };
    auto second          = [](void *) { calls += 10; };

    RegisterGlobalVariables(&globals, 256, first);
    void *firstBlock = globals;
    ASSERT_NE(firstBlock, nullptr);
    EXPECT_EQ(GetGlobals(), firstBlock);
    // The last byte of the 256 is checked to show that the block is zeroed to its end.
    EXPECT_EQ(((uint8 *)firstBlock)[255], 0);

    RegisterGlobalVariables(&globals, 64, second);
    // The first block still occupies its place in the pool, so the second must get another
    // address.
    ASSERT_NE(globals, firstBlock);
    EXPECT_EQ(GetGlobals(), globals);
    globalVarsInitCB(globalVarsPtr);
    // The callbacks add different amounts, so the total tells which ran: 10 means just the second,
    // 1 the first, 11 both.
    EXPECT_EQ(calls, 10);

    // The first block is dropped when the pool is compacted; the second slides down, and the remembered
    // address goes with it.
    memcpy(globals, "GLOBALS", 8);
    // The text copied in just before, 7 letters and the terminator, proves that the contents moved
    // along with the address.
    DefragmentAndGarbageCollectStorage(DATASET_STG);
    EXPECT_EQ(globals, firstBlock);
    EXPECT_EQ(GetGlobals(), globals);
    EXPECT_STREQ((const char *)GetGlobals(), "GLOBALS");
    // TearDown empties the pool, so the static pointer is not left aiming at released memory.
    globals = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Static variable files

// The record a scene class gets: the 4-byte header, then its variables.
struct Record {
    // The hand-written file below ends at offset 54, which leaves a tail that must stay untouched.
    uint8 bytes[64];
};

TEST_F(ObjectTest, StaticVariablesFromAHandWrittenFile)
{
    // A hash whose first bytes are 0x3A 0x07 names the file "A370...": low nibble first.
    uint32 hash[4] = { 0x0000073A, 0x12345678, 0, 0xF0000000 };
    // After the 4-byte signature, each entry is a type byte, a 32-bit count and, if bit 0x80 is
    // set, a 32-bit value count followed by the values, low byte first. Without that bit the entry
    // just moves the offset. The offset is aligned to the type first: after the uint8 at 4 it is
    // 5, so the uint16 values start at 6 and end at 12. The 0x87 entry has a value count but no
    // value bytes, because the reader goes straight on to the next entry.
    const uint8 file[] = {
        'O', 'B', 'J', 0,                                  //
        0x00, 1, 0, 0, 0,                                  // uint8 x1, no values: offset 4 -> 5
        0x81, 3, 0, 0, 0, 3, 0, 0, 0, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33, // uint16 x3 at 6, 8, 10 -> 12
        0x09, 2, 0, 0, 0,                                  // 16-byte x2, aligned to 8: 16 -> 48
        0x85, 1, 0, 0, 0, 1, 0, 0, 0, 0xEF, 0xBE, 0xAD, 0xDE, // int32 at 48 -> 52
        0x87, 1, 0, 0, 0, 1, 0, 0, 0,                      // 8-byte values cannot be read: logged, nothing moves
        0x0D, 5, 0, 0, 0,                                  // unknown type code: logged, nothing moves
        0x80, 2, 0, 0, 0, 2, 0, 0, 0, 0xAA, 0xBB,          // uint8 x2 at 52, 53
    };
    // The name follows the bytes of the hash in memory. 0x12345678 is stored as 78 56 34 12 and,
    // low nibble first, reads 87654321; the last word ends in byte F0, which gives the closing 0F.
    WriteData("Data/Objects/Static/A370000087654321000000000000000F.bin", Bytes(file, file + sizeof(file)));

    Record record;
    memset(&record, 0xCC, sizeof(record));
    ClearLog();
    LoadStaticVariables(record.bytes, hash, 4, sizeof(record));

    // The full record is compared, not just the written offsets, so a write into an alignment gap,
    // a skipped variable or the tail fails too.
    Bytes expected(64, 0xCC);
    const std::pair<int32, uint8> written[] = { { 6, 0x11 }, { 7, 0x11 }, { 8, 0x22 }, { 9, 0x22 }, { 10, 0x33 }, { 11, 0x33 },
                                                { 48, 0xEF }, { 49, 0xBE }, { 50, 0xAD }, { 51, 0xDE }, { 52, 0xAA }, { 53, 0xBB } };
    for (const auto &w : written) expected[w.first] = w.second;
    EXPECT_EQ(Bytes(record.bytes, record.bytes + 64), expected);

    std::string log = ReadLog();
    // The codes appear without the value bit: 0x87 is logged as 7, and 0x0D as 13.
    EXPECT_NE(log.find("Invalid static variable type: 7\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Invalid data type: 13\n"), std::string::npos) << log;
}

TEST_F(ObjectTest, StaticVariablesRoundTripThroughTheWriter)
{
    // The compiler's layout has to match the reader's alignment rules: flags at 4 to 6, speeds at
    // 8, limit at 12, skipped at 16 to 23, colour at 24. The byte array gets its place at 16
    // because limit happens to end there.
    struct Sample {
        Object header;
        uint8 flags[3];
        int16 speeds[2];  // aligned to 2
        int32 limit;      // aligned to 4
        uint8 skipped[8]; // code 7 without values: aligned to 8, 8 bytes
        uint32 colour;
    } sample;
    static_assert(offsetof(Sample, speeds) == 8 && offsetof(Sample, limit) == 12 && offsetof(Sample, skipped) == 16
                  && offsetof(Sample, colour) == 24);

    std::vector<StaticVarEntry> entries(5);
    entries[0] = { 0, 3, true, { 1, 2, 3 } };
    // The cast turns -5 into 0xFFFB, the 16-bit pattern the file stores, and it reads back as -5
    // through int16.
    entries[1] = { 4, 2, true, { (uint16)-5, 7 } };
    entries[2] = { 5, 1, true, { 0x80000000u } };
    entries[3] = { 7, 1, false, {} };
    entries[4] = { 2, 1, true, { 0x00FF8800 } };
    WriteData(StaticVarFilePathFor("Sample"), MakeStaticVarFile(entries));

    uint32 hash[4];
    Hash(hash, "Sample");
    memset(&sample, 0, sizeof(sample));
    LoadStaticVariables((uint8 *)&sample, hash, sizeof(Object), sizeof(sample));
    EXPECT_EQ(sample.flags[0], 1);
    EXPECT_EQ(sample.flags[2], 3);
    EXPECT_EQ(sample.speeds[0], -5);
    EXPECT_EQ(sample.speeds[1], 7);
    EXPECT_EQ(sample.limit, INT32_MIN);
    EXPECT_EQ(sample.colour, 0x00FF8800u);

    // The engine-table form allocates the record in the stage pool and reads from offset 0.
    static void *registered = nullptr;
    // Finds the same file, since the name is the same. With a start of 0 instead of
    // sizeof(Object), the flags 1, 2, 3 land at offsets 0 to 2.
    RegisterStaticVariables(&registered, "Sample", sizeof(Sample));
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(((uint8 *)registered)[0], 1); // the file's first byte lands at offset 0
    EXPECT_EQ(((uint8 *)registered)[2], 3);
    registered = nullptr;
}

TEST_F(ObjectTest, StaticVariableFilesThatChangeNothing)
{
    // Each case must leave the record as it was, whether the file is absent, rejected by its
    // signature, or ends before an entry is complete. The fifth number in a writer entry overrides
    // the value count, here with one far larger than the single byte present.
    const struct {
        const char *what;
        Bytes file;
        bool exists;
    } cases[] = {
        { "missing file", {}, false },
        { "only the signature", MakeStaticVarFile({}), true },
        { "wrong signature", MakeStaticVarFile({ { 0, 1, true, { 9 } } }, "OBJ1"), true },
        { "short signature", Bytes{ 'O', 'B' }, true },
        { "values cut short", [] {
              Bytes file = MakeStaticVarFile({ { 2, 4, true, { 1, 2, 3, 4 } } });
              // The file ends in four 4-byte values. Cutting 2 of those 16 bytes leaves three
              // whole values, and even these must not be stored: the run is taken completely or
              // not at all.
              file.resize(file.size() - 2);
              return file;
          }(), true },
        { "value count beyond the file", MakeStaticVarFile({ { 0, 1, true, { 5 }, 0xFFFFFFFF } }), true },
        { "entry cut inside its count", Bytes{ 'O', 'B', 'J', 0, 0x80, 1, 0 }, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the file of the previous case, so that a case without a file really finds none.
        std::filesystem::remove_all(dir + "Data");
        if (c.exists)
            WriteData(StaticVarFilePathFor("Quiet"), c.file);
        uint32 hash[4];
        Hash(hash, "Quiet");
        Record record;
        memset(&record, 0x77, sizeof(record));
        LoadStaticVariables(record.bytes, hash, 4, sizeof(record));
        EXPECT_EQ(Bytes(record.bytes, record.bytes + 64), Bytes(64, 0x77));
    }

    // Null record or hash: nothing is read.
    uint32 hash[4];
    Hash(hash, "Quiet");
    // Start and size are valid in both calls, so the null argument is what has to stop them.
    // Returning at all is the check.
    LoadStaticVariables(nullptr, hash, 4, 64);
    Record record;
    LoadStaticVariables(record.bytes, nullptr, 4, 64);
}

TEST_F(ObjectTest, StaticVariablesNeverWritePastTheRecord)
{
    // Exactly 12 bytes on the heap, so that a stray write is caught. The file describes more than that:
    // a value straddling the end, whole values beyond it, and counts that would wrap 32 bits.
    std::vector<StaticVarEntry> entries = {
        { 2, 2, true, { 0x11111111, 0x22222222 } }, // 4..11: fits
        { 1, 3, true, { 0x3333, 0x4444, 0x5555 } }, // 12..17: beyond
        { 10, 0xFFFFFFFF, false, {} },               // the offset moves far away
        { 2, 1, true, { 0x66666666 } },
    };
    WriteData(StaticVarFilePathFor("Small"), MakeStaticVarFile(entries));
    uint32 hash[4];
    Hash(hash, "Small");
    std::unique_ptr<uint8[]> record(new uint8[12]());
    // The size counts from the start of the record, header included, so the valid offsets run from
    // 4 to 11 and the first entry fills them exactly.
    LoadStaticVariables(record.get(), hash, 4, 12);
    uint32 first, second;
    memcpy(&first, record.get() + 4, 4);
    memcpy(&second, record.get() + 8, 4);
    // An entry that fits is kept even though later ones in the same file do not.
    EXPECT_EQ(first, 0x11111111u);
    EXPECT_EQ(second, 0x22222222u);

    // One 4-byte value with only two bytes of room is not written at all.
    WriteData(StaticVarFilePathFor("Small"), MakeStaticVarFile({ { 1, 1, true, { 0xABCD } }, { 2, 1, true, { 0x99999999 } } }));
    memset(record.get(), 0, 12);
    // The 2-byte value goes to offsets 6 and 7. The next needs 8 to 11 but the size given is 10,
    // so bytes 8 and 9 stay zero although they lie inside the record.
    LoadStaticVariables(record.get(), hash, 6, 10);
    // The low byte of 0xABCD comes first.
    EXPECT_EQ(record[6], 0xCD);
    EXPECT_EQ(record[8], 0);
    EXPECT_EQ(record[9], 0);

    LoadStaticVariables(record.get(), hash, -4, 12); // a negative start reads nothing
    EXPECT_EQ(record[0], 0);
}

// ---------------------------------------------------------------------------------------------
// The built-in classes

TEST_F(ObjectTest, DevOutputBoxHeights)
{
    // A box is 16 pixels plus 8 for each line: 24 for one, 32 for two, 40 for three. A final line
    // feed ends a line without opening another, a carriage return does not count, and empty or
    // null text still takes one line.
    const struct {
        const char *text;
        int32 height;
    } cases[] = { { "", 24 }, { "one line", 24 }, { "one line\n", 24 }, { "two\nlines\n", 32 }, { "\n\n\n", 40 }, { "a\rb\r", 24 },
                  { nullptr, 24 } };
    // A null char pointer must not be streamed, so the failure message names it instead.
    for (const auto &c : cases) EXPECT_EQ(DevOutput_GetStringYSize(c.text), c.height) << (c.text ? c.text : "(null)");
}

TEST_F(ObjectTest, ADevOutputBoxLivesFor148UpdatesAndQueuesBehindOthers)
{
    EntityDevOutput *first = (EntityDevOutput *)CreateEntity(1, (void *)"Hello", 0, 0);
    EXPECT_STREQ(first->text, "Hello");
    EXPECT_EQ(first->header.classID, 1);
    EXPECT_EQ(first->header.active, ACTIVE_ALWAYS);
    EXPECT_TRUE(first->header.visible);
    EXPECT_TRUE(first->header.isPermanent);
    EXPECT_EQ(first->header.drawGroup, 15);
    EXPECT_EQ(first->timer, 0);
    EXPECT_EQ(first->ySize, 24);
    // The box starts just above the screen, at minus its own height.
    EXPECT_EQ(first->header.position.y, -24);

    EntityDevOutput *second = (EntityDevOutput *)CreateEntity(1, (void *)"Two\nlines\n", 0, 0);
    EntityDevOutput *third  = (EntityDevOutput *)CreateEntity(1, (void *)"Three", 0, 0);
    // Each box waits 180 updates for every box already there: 0, 180, then 360.
    EXPECT_EQ(second->timer, 180);
    EXPECT_EQ(second->ySize, 32);
    EXPECT_EQ(third->timer, 360);

    int32 updates = 0, secondSlidesAt = 0;
    // The loop ends when the slot changes class. The bound of 1000 keeps a box that is not removed
    // from hanging the test.
    while (first->header.classID == 1 && updates < 1000) {
        ProcessObjects();
        ++updates;
        // The second box is watched in both loops, so an early start, while the first still shows,
        // would be noticed.
        if (!secondSlidesAt && second->state == DEVOUTPUT_SLIDING_IN)
            secondSlidesAt = updates;
    }
    EXPECT_EQ(updates, 148);
    // The freed slot is class 0 with only interaction and active set.
    EXPECT_EQ(first->header.classID, 0);
    EXPECT_TRUE(first->header.interaction);
    EXPECT_FALSE(first->header.visible);
    EXPECT_EQ(first->text[0], 0);

    while (!secondSlidesAt && updates < 1000) {
        ProcessObjects();
        ++updates;
        if (second->state == DEVOUTPUT_SLIDING_IN)
            secondSlidesAt = updates;
    }
    // The timer counts 180 down to zero and the following update starts the slide. That is 33
    // updates after the first box went away at 148, so the two do not overlap.
    EXPECT_EQ(secondSlidesAt, 181);
}

TEST_F(ObjectTest, ADevOutputBoxKeepsMovingWhilePausedOrFrozen)
{
    EntityDevOutput *box = (EntityDevOutput *)CreateEntity(1, (void *)"Paused", 0, 0);
    // The first update just switches the state; the slide moves 2 pixels in each later one. Both
    // passes advance the same box: -24, then -22 in the frozen pass, then -20 in the paused one.
    ProcessPausedObjects();
    EXPECT_EQ(box->state, DEVOUTPUT_SLIDING_IN);
    ProcessFrozenObjects();
    EXPECT_EQ(box->header.position.y, -22);
    ProcessPausedObjects();
    EXPECT_EQ(box->header.position.y, -20);
}

TEST_F(ObjectTest, DevOutputTextIsCutAndNeverReadThroughNull)
{
    std::string longText(3000, 'x');
    EntityDevOutput *box = (EntityDevOutput *)CreateEntity(1, (void *)longText.c_str(), 0, 0);
    // The last byte of the buffer is kept for the terminator.
    EXPECT_EQ(strlen(box->text), (size_t)DEVOUTPUT_TEXT_SIZE - 1);

    box = (EntityDevOutput *)CreateEntity(1, nullptr, 0, 0);
    EXPECT_STREQ(box->text, "");
    EXPECT_EQ(box->ySize, 24);

    // With a static record the queue counts the class it names.
    ObjectDevOutput record{ 1, 0 };
    DevOutput = &record;
    box       = (EntityDevOutput *)CreateEntity(1, (void *)"Third", 0, 0);
    // No update has run, so the two boxes created above still exist and are counted through the
    // class number 1 in the record.
    EXPECT_EQ(box->timer, 2 * 180);
}

TEST_F(ObjectTest, ADevOutputBoxDrawsItsBarAndTheLinesBelowTheTopEdge)
{
    // The fixture saves just the position of screen 0, while this test changes its size, pitch,
    // clipping and pixels as well.
    ZelkTest::SavedGlobals screenState(screens[0], currentScreen);
    GenerateBlendLookupTable();
    ScreenInfo *screen = &screens[0];
    screen->size       = { 64, 48 };
    screen->pitch      = 64;
    screen->position   = { 0, 0 };
    screen->clipBoundX1 = 0;
    screen->clipBoundY1 = 0;
    screen->clipBoundX2 = 64;
    screen->clipBoundY2 = 48;
    memset(screen->frameBuffer, 0, sizeof(screen->frameBuffer));
    currentScreen = screen;

    // Two lines and a final line feed: 32 pixels tall, 10 of them still above the screen.
    EntityDevOutput *box  = (EntityDevOutput *)CreateEntity(1, (void *)"AB\nCD\n", 0, 0);
    box->header.position.y = -10;
    // DevOutput_Draw takes no argument and works on the current scene entity, so this has to be
    // set before the call.
    sceneInfo.entity       = &box->header;
    DevOutput_Draw();

    // The frame buffer holds 16-bit pixels, so the colours are packed the same way before
    // comparing.
    const uint16 bar = PackRGB565(0x000080), ink = PackRGB565(0xF0F0F0);
    auto rowHas      = [&](int32 y, uint16 colour) {
        for (int32 x = 0; x < 64; ++x)
            if (screen->frameBuffer[y * 64 + x] == colour)
                return true;
        return false;
    };
    // Column 63 lies to the right of the short text and shows the bar alone. A box 32 tall at -10
    // covers rows 0 to 21, so row 22 is still clear.
    for (int32 y = 0; y < 22; ++y) EXPECT_EQ(screen->frameBuffer[y * 64 + 63], bar) << y;
    EXPECT_EQ(screen->frameBuffer[22 * 64 + 63], 0);
    // Text begins 8 pixels below the top of the box. Rows 0 to 5 of the first line would be on
    // screen, but a line starting above the edge is left out whole.
    for (int32 y = 0; y < 6; ++y) EXPECT_FALSE(rowHas(y, ink)) << y; // the first line starts at row -2: dropped
    bool secondLine = false;
    // The second line takes rows 6 to 13. One ink pixel anywhere in them is enough, which keeps
    // the test independent of glyph shapes.
    for (int32 y = 6; y < 14; ++y) secondLine |= rowHas(y, ink);
    EXPECT_TRUE(secondLine);
    for (int32 y = 14; y < 48; ++y) EXPECT_FALSE(rowHas(y, ink)) << y;
}

TEST_F(ObjectTest, APopupLogLineCreatesAMessageBox)
{
    sceneInfo.state = STATE_RUNNING;
    PrintLog(PRINT_POPUP, "Saved %d", 3);
    bool found = false;
    // The slot is picked by the engine, so the whole temporary range is searched for a DevOutput
    // entity.
    for (int32 slot = TEMPENTITY_START; slot < ENTITY_COUNT; ++slot) {
        EntityDevOutput *box = (EntityDevOutput *)&objectEntityList[slot];
        if (box->header.classID == 1) {
            // PrintLog adds the line feed to the formatted text before the box receives it.
            EXPECT_STREQ(box->text, "Saved 3\n");
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(ObjectTest, DefaultObjectFreesSlotsAndScrollsScreenZero)
{
    // Create sets active on the entity and on the static record once it exists.
    ResetEntitySlot(100, 0, nullptr);
    EXPECT_EQ(objectEntityList[100].header.active, ACTIVE_ALWAYS);
    ObjectDefaultObject record{ 0, 0 };
    DefaultObject = &record;
    // Repeated because the first call ran while DefaultObject was null and could set active on the
    // entity alone.
    ResetEntitySlot(100, 0, nullptr);
    EXPECT_EQ(record.active, ACTIVE_ALWAYS);
    DefaultObject_StaticLoad(&record);
    EXPECT_EQ(record.active, 0);
    DefaultObject_StaticLoad(nullptr);

    // A held direction moves 4 pixels per update. Up and left look at the position before the
    // step: from 2 they go to -2, from 0 they stay. They also take precedence over down and right,
    // so holding both at 0 moves nothing. The axes are independent, as the diagonal case shows.
    const struct {
        bool up, down, left, right;
        Vector2 from, to;
    } cases[] = {
        { true, false, false, false, { 8, 8 }, { 8, 4 } },   { false, true, false, false, { 8, 8 }, { 8, 12 } },
        { true, true, false, false, { 0, 0 }, { 0, 0 } },    // up wins even where it cannot move
        { true, false, false, false, { 0, 2 }, { 0, -2 } }, { false, false, true, false, { 2, 0 }, { -2, 0 } },
        { false, false, true, true, { 0, 5 }, { 0, 5 } },   { false, false, false, true, { 0, 0 }, { 4, 0 } },
        { true, false, true, false, { 10, 10 }, { 6, 6 } },
    };
    for (const auto &c : cases) {
        // A fresh state releases the buttons held in the previous case.
        controller[0]           = ControllerState{};
        controller[0].up.down   = c.up;
        controller[0].down.down = c.down;
        controller[0].left.down = c.left;
        controller[0].right.down = c.right;
        screens[0].position     = c.from;
        DefaultObject_Update();
        EXPECT_EQ(screens[0].position.x, c.to.x);
        EXPECT_EQ(screens[0].position.y, c.to.y);
    }
}

} // namespace
