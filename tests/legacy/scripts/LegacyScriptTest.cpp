// The script tables of both generations, the operand word formats, the store's reset and the bytecode
// loader (hand-written byte fixtures, the writer's round trip, files that end early or overrun).
#include <cstring>
#include <gtest/gtest.h>

#include "BytecodeWriter.hpp"
#include "core/EngineState.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v4/StateV4.hpp"
#include "support/UserFolderTest.hpp"

#include "core/Log.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "scene/Scene.hpp"

#include <string>
#include <vector>

using namespace Zelk;

namespace
{

// Copies the shared log buffer into its own string, so a later log call does not change what a
// test already holds, and cuts the line ends off so that tests can compare the exact text.
std::string LastLog()
{
    std::string line = outputString;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Tables

TEST(LegacyScriptTables, OpcodesOfBothGenerations)
{
    // `number` serves both ways: it is the index into the generation's function table and the
    // result expected from FindOpcode for the name.
    struct Case {
        int32 generation, number;
        const char *name;
        int32 operands;
    };
    // The same number can mean different things: 106 is EndFunction without operands in v3 but
    // CallFunction with one operand in v4. Bytecode of one generation therefore cannot be read
    // with the other's table.
    const Case cases[] = {
        { 3, 0, "End", 0 },           { 4, 0, "End", 0 },
        { 3, 106, "EndFunction", 0 }, { 4, 106, "CallFunction", 1 }, { 4, 107, "return", 0 },
        { 3, 72, "DrawRect", 8 },     { 4, 77, "BoxCollisionTest", 11 },
        { 3, 134, "HapticEffect", 4 }, { 4, 148, "ResetInputSlotAssignments", 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const char *name = c.generation == 3 ? Legacy::v3::functions[c.number].name : Legacy::v4::functions[c.number].name;
        int32 ops        = c.generation == 3 ? Legacy::v3::functions[c.number].opcodeSize : Legacy::v4::functions[c.number].opcodeSize;
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(ops, c.operands);
        // A source word finds its opcode ignoring letter case.
        std::string upper = c.name;
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char may hold.
        for (char &ch : upper) ch = (char)toupper((unsigned char)ch);
        EXPECT_EQ(c.generation == 3 ? Legacy::v3::FindOpcode(upper.c_str()) : Legacy::v4::FindOpcode(upper.c_str()), c.number);
    }

    // Past the last opcode nothing resolves: v4-only names are not v3 opcodes.
    EXPECT_EQ(Legacy::v3::FindOpcode("ResetInputSlotAssignments"), -1);
    // "return" is opcode 107 in v4, yet v3 must answer -1 and not a number borrowed from the other
    // table.
    EXPECT_EQ(Legacy::v3::FindOpcode("return"), -1);
    EXPECT_EQ(Legacy::v4::FindOpcode("EndFunction"), -1);
    // An empty word must give -1 as well; any number from 0 up would pass for a real opcode, since
    // 0 is End.
    EXPECT_EQ(Legacy::v4::FindOpcode(""), -1);
    // Walks the whole v4 table: 11, the operand count of BoxCollisionTest, is the upper limit. A
    // row that goes over it fails with its name in the message.
    for (const Legacy::v4::FunctionInfo &f : Legacy::v4::functions) EXPECT_LE(f.opcodeSize, 11) << f.name;
}

// Checks the name lookup of both generations and the numbers that exist in the table without a
// name. Names are matched without regard to letter case: OBJECT.XPOS finds 23 in v4.
TEST(LegacyScriptTables, VariablesResolveByNumberAndTheReservedOnesNever)
{
    struct Case {
        int32 generation;
        const char *name;
        int32 number;
    };
    // One variable can have a different number in each generation: object.xpos is 15 in v3 and 23
    // in v4. The last four rows are misses, two of them names that only the other generation
    // knows.
    const Case cases[] = {
        { 3, "TempValue0", 0 },        { 3, "object.xpos", 15 },        { 3, "Engine.PlatformID", 225 },
        { 3, "KeyPress.AnyStart", 227 }, { 3, "Engine.HapticsEnabled", 228 },
        { 4, "temp0", 0 },             { 4, "OBJECT.XPOS", 23 },        { 4, "engine.bgmVolume", 240 },
        { 4, "engine.deviceType", 242 }, { 4, "engine.hapticsEnabled", 250 },
        { 3, "", -1 },                 { 4, "", -1 },                   { 3, "temp0", -1 }, { 4, "TempValue0", -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.generation == 3 ? Legacy::v3::FindVariable(c.name) : Legacy::v4::FindVariable(c.name), c.number);
    }
    // Slot 226 holds an empty name between 225 and 227, so the numbers after it stay in place.
    // That is why FindVariable("") has to give -1: a plain comparison of names would stop at this
    // slot and return 226.
    EXPECT_STREQ(Legacy::v3::variableNames[226], "");
    EXPECT_STREQ(Legacy::v4::variableNames[241], "");
    // A null name is a permitted argument here and counts as not found.
    EXPECT_EQ(Legacy::v3::FindVariable(nullptr), -1);
}

TEST(LegacyScriptTables, BuiltInAliasesAndValuesDifferBetweenGenerations)
{
    // `v3` and `v4` hold the text expected in each generation; nullptr means that the generation
    // has no such built-in name.
    struct Case {
        const char *name;
        const char *v3, *v4;
    };
    const Case cases[] = {
        { "SPECIAL_STAGE", "3", "2" },
        { "BONUS_STAGE", "2", "3" },
        { "C_BOX", "1", "65536" },
        { "true", "1", "1" },
        { "VANTOR_WP7", "6", nullptr },
        { "DEVICE_ANDROID", nullptr, "5" },
    };
    // Searches only the built-in range at the front of the alias list, so aliases added behind it
    // cannot satisfy the test. The comparison is exact, letter case included, and a miss gives
    // nullptr.
    auto v3Value = [](const char *name) -> const char * {
        for (int32 a = 0; a < LEGACY_V3_BUILTIN_ALIASES; ++a)
            if (!strcmp(Legacy::v3::state.aliases[a].name, name)) return Legacy::v3::state.aliases[a].value;
        return nullptr;
    };
    // The v4 counterpart reads scriptValueList, where this generation keeps its built-in names
    // together with an access and a type field.
    auto v4Value = [](const char *name) -> const char * {
        for (int32 a = 0; a < LEGACY_V4_BUILTIN_VALUES; ++a)
            if (!strcmp(Legacy::v4::state.scriptValueList[a].name, name)) return Legacy::v4::state.scriptValueList[a].value;
        return nullptr;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const char *three = v3Value(c.name), *four = v4Value(c.name);
        // A missing name becomes "-" on both sides. This keeps null out of the std::string
        // constructor, and a name that is absent where a value is expected shows up as a readable
        // difference.
        EXPECT_EQ(three ? std::string(three) : "-", c.v3 ? c.v3 : "-");
        EXPECT_EQ(four ? std::string(four) : "-", c.v4 ? c.v4 : "-");
    }
    for (int32 v = 0; v < LEGACY_V4_BUILTIN_VALUES; ++v) {
        EXPECT_EQ(Legacy::v4::state.scriptValueList[v].access, 1);
        EXPECT_EQ(Legacy::v4::state.scriptValueList[v].type, 0);
    }
    // Pins the ends of the built-in ranges. Index 33 is the last of 34 values in v4 and index 31
    // the last of 32 aliases in v3, matching the counts that ClearScriptData restores.
    EXPECT_STREQ(Legacy::v4::state.scriptValueList[33].name, "DEVICE_ANDROID");
    EXPECT_STREQ(Legacy::v3::state.aliases[31].name, "VANTOR_WP7");
    EXPECT_STREQ(Legacy::v3::state.aliases[32].name, "");
}

// ---------------------------------------------------------------------------------------------
// Operand words

TEST(LegacyScriptOperands, StringsPackFourCharactersToAWordWithTheClosingQuote)
{
    // `words` is the complete operand: the tag 3, the length in characters without the closing
    // quote, then the packed characters.
    struct Case {
        const char *text;
        std::vector<int32> words;
    };
    // Characters fill a word from the high byte down, and the quote 0x22 follows the last one.
    // "abc" gives 61 62 63 22 in a single word, while "abcd" fills its word and pushes the quote
    // into a second, 0x22000000. Even an empty string therefore takes three words.
    const Case cases[] = {
        { "abc", { 3, 3, 0x61626322 } },
        { "", { 3, 0, 0x22000000 } },
        { "abcd", { 3, 4, 0x61626364, 0x22000000 } },
        { "\xE9", { 3, 1, (int32)0xE9220000 } }, // characters as unsigned bytes
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        int32 length = (int32)strlen(c.text);
        // The buffer starts as -1, so a word that the packer counts but does not write differs
        // from the expected one.
        std::vector<int32> words(8, -1);
        // Stops the test on a wrong count, because the resize and the comparisons below rely on
        // it.
        ASSERT_EQ(Legacy::PackStringOperand(c.text, length, words.data(), (int32)words.size()), (int32)c.words.size());
        words.resize(c.words.size());
        EXPECT_EQ(words, c.words);

        char text[16];
        // The return value is the number of operand words used up, not the text length: 3 for
        // "abc" and 4 for "abcd".
        EXPECT_EQ(Legacy::UnpackStringOperand(words.data(), (int32)words.size(), text, sizeof(text)), (int32)c.words.size());
        EXPECT_STREQ(text, c.text);
        // Characters that run past the words given are not read.
        EXPECT_EQ(Legacy::UnpackStringOperand(words.data(), (int32)words.size() - 1, text, sizeof(text)), 0);
    }
    // "abc" needs three words, so a buffer of two is refused with 0.
    int32 small[2];
    EXPECT_EQ(Legacy::PackStringOperand("abc", 3, small, 2), 0);
    // A negative length is refused with 0 too, although the tag is right and the words are there.
    int32 bad[3] = { 3, -1, 0 };
    char text[4];
    EXPECT_EQ(Legacy::UnpackStringOperand(bad, 3, text, sizeof(text)), 0);

    // A length longer than the text: the words still count in full, the text ends at its zero.
    std::vector<int32> padded(Legacy::StringOperandWords(4000), 0);
    // Builds an operand by hand whose stated length of 4000 is far above the two characters it
    // holds. With the quote that is 4001 characters, or 1001 packed words, plus the tag and the
    // length: 1003 words in total.
    padded[0] = 3;
    padded[1] = 4000;
    padded[2] = 0x61620000;
    char longText[0x4000];
    // Filling the buffer with 'x' makes a missing terminator visible: the text would then run on
    // behind "ab".
    memset(longText, 'x', sizeof(longText));
    EXPECT_EQ(Legacy::UnpackStringOperand(padded.data(), (int32)padded.size(), longText, sizeof(longText)), (int32)padded.size());
    EXPECT_STREQ(longText, "ab");
}

TEST(LegacyScriptOperands, VariablesWithAndWithoutAnIndex)
{
    // The first four fields are the arguments of PackVariableOperand in order. `value` is an
    // amount or a register number, depending on `source`, and plays no part when the form is
    // SCRIPTINDEX_NONE.
    struct Case {
        int32 form, source, value, id;
        std::vector<int32> words;
    };
    // The tag is 1 and the second word is the form. Without an index the variable number follows
    // at once, which makes three words. With one, source and value come in between, which makes
    // five: [-2] on variable 17 is 1, 3, 0, 2, 17.
    const Case cases[] = {
        { Legacy::SCRIPTINDEX_NONE, 0, 0, 23, { 1, 0, 23 } },
        { Legacy::SCRIPTINDEX_ADD, Legacy::SCRIPTINDEX_CONSTANT, 1, 23, { 1, 2, 0, 1, 23 } },  // [+1]
        { Legacy::SCRIPTINDEX_ABSOLUTE, Legacy::SCRIPTINDEX_REGISTER, 0, 23, { 1, 1, 1, 0, 23 } }, // [arrayPos0]
        { Legacy::SCRIPTINDEX_SUBTRACT, Legacy::SCRIPTINDEX_CONSTANT, 2, 17, { 1, 3, 0, 2, 17 } }, // [-2]
    };
    for (const Case &c : cases) {
        std::vector<int32> words(5, -1);
        ASSERT_EQ(Legacy::PackVariableOperand(c.form, c.source, c.value, c.id, words.data(), 5), (int32)c.words.size());
        words.resize(c.words.size());
        EXPECT_EQ(words, c.words);
    }
    int32 small[4];
    // Form 1 carries an index and needs five words, so a buffer of four gives 0.
    EXPECT_EQ(Legacy::PackVariableOperand(1, 0, 0, 0, small, 4), 0);
}

// ---------------------------------------------------------------------------------------------
// Store and bytecode

namespace
{

typedef std::vector<uint8_t> Bytes;

// Gives each test a user folder with the bytecode directories of both generations, a scene list of
// one entry and two freshly reset stores. The stores are global state, so without the reset a test
// would start from what the one before it left behind.
class LegacyStore : public ZelkTest::UserFolderTest
{
protected:
    // sceneInfo.listData points at this member while a test runs, so it has to live as long as the
    // fixture does.
    SceneListEntry stage = {};

    void SetUp() override
    {
        // The base class goes first, since the directories created below are placed under its
        // `dir`.
        UserFolderTest::SetUp();
        // The list pointer, length and position must be saved before the lines below replace them
        // with the fixture's own entry.
        saved.Save(sceneInfo.listData, sceneListLength, sceneInfo.listPos);
        std::filesystem::create_directories(dir + "/Data/Scripts/Bytecode");
        std::filesystem::create_directories(dir + "/Bytecode");
        // The folder name picks the stage bytecode: a load with `false` as its second argument
        // reads Zone.bin.
        strcpy(stage.folder, "Zone");
        sceneInfo.listData = &stage;
        sceneListLength    = 1;
        sceneInfo.listPos  = 0;
        Legacy::v3::ClearScriptData();
        Legacy::v4::ClearScriptData();
    }

    // Writes the file that LoadBytecode reads when its second argument is true. Each generation
    // has its own directory, so v3 and v4 files can lie side by side.
    void WriteGlobal(int32 generation, const Bytes &bytes)
    {
        Write(generation == 3 ? "Data/Scripts/Bytecode/GlobalCode.bin" : "Bytecode/GlobalCode.bin", bytes);
    }
};

// The fields after the code section of a file without entry points: J = 1 (one byte block, 42), K = 0, F = 0.
const Bytes tail = { 1, 0, 0, 0, 0x01, 42, 0, 0, 0, 0 };

// Takes `a` by value so that it can be extended and returned while the caller's bytes stay as they
// were.
Bytes Concat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// Feeds hand-written code sections to both loaders. A section is a four-byte count, low byte
// first, followed by blocks. In a block header the top bit selects four-byte words instead of
// single bytes, and the low seven bits give the number of values: 0x03 is three bytes, 0x83 three
// words.
TEST_F(LegacyStore, CodeBlocksOfBytesAndWords)
{
    struct Case {
        const char *what;
        Bytes code;
        std::vector<int32> words;
    };
    // The count is tested between blocks, not inside them, so a block of three behind a count of 1
    // still delivers 7, 8 and 9. The bytes FB FF FF FF are a count of -5, which reads no block. A
    // header of 0x00 adds nothing and the loader goes on to the next header.
    const Case cases[] = {
        { "byte block", { 3, 0, 0, 0, 0x03, 1, 2, 3 }, { 1, 2, 3 } },
        { "word block", { 3, 0, 0, 0, 0x83, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0 }, { 1, 2, 3 } },
        { "0xFF reads 255", { 1, 0, 0, 0, 0x01, 0xFF }, { 255 } },
        { "negative word", { 1, 0, 0, 0, 0x81, 0xFF, 0xFF, 0xFF, 0xFF }, { -1 } },
        { "empty header", { 2, 0, 0, 0, 0x00, 0x02, 5, 6 }, { 5, 6 } },
        { "count 0", { 0, 0, 0, 0 }, {} },
        { "count below 0", { 0xFB, 0xFF, 0xFF, 0xFF }, {} },
        { "block past its count", { 1, 0, 0, 0, 0x03, 7, 8, 9 }, { 7, 8, 9 } },
        { "mixed blocks", { 4, 0, 0, 0, 0x01, 9, 0x81, 0x00, 0x00, 0x01, 0x00, 0x02, 10, 11 }, { 9, 0x10000, 10, 11 } },
    };
    for (int32 generation : { 3, 4 }) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + " v" + std::to_string(generation));
            // Loading appends at the current end of the code, so without this reset each case
            // would also see the words of the ones before it.
            generation == 3 ? Legacy::v3::ClearScriptData() : Legacy::v4::ClearScriptData();
            WriteGlobal(generation, Concat(c.code, tail));
            generation == 3 ? Legacy::v3::LoadBytecode(1, true) : Legacy::v4::LoadBytecode(1, true);

            int32 *code = generation == 3 ? Legacy::v3::state.scriptStore.scriptCode : Legacy::v4::state.scriptStore.scriptCode;
            int32 pos   = generation == 3 ? Legacy::v3::state.scriptStore.scriptCodePos : Legacy::v4::state.scriptStore.scriptCodePos;
            // Compares what lies below scriptCodePos, which checks the values and the final
            // position together.
            EXPECT_EQ(std::vector<int32>(code, code + pos), c.words);
            // The jump-table section follows the code section, wherever its blocks ended.
            EXPECT_EQ(generation == 3 ? Legacy::v3::state.scriptStore.jumpTablePos : Legacy::v4::state.scriptStore.jumpTablePos, 1);
            EXPECT_EQ(generation == 3 ? Legacy::v3::state.scriptStore.jumpTable[0] : Legacy::v4::state.scriptStore.jumpTable[0], 42);
        }
    }
}

// Dirties fields all over both stores, resets them and checks what is emptied, what gets a default
// and what survives on purpose.
TEST_F(LegacyStore, ClearScriptDataEmptiesTheStoreOfEachGeneration)
{
    Legacy::v3::state.scriptStore.scriptCode[10] = 5;
    Legacy::v3::state.scriptStore.scriptCodePos  = 11;
    // The values 40 here and 36 for v4 lie above the built-in counts of 32 and 34, as if scripts
    // had added entries of their own.
    Legacy::v3::state.aliasCount     = 40;
    Legacy::v3::state.scriptStore.objectScriptList[7].eventDraw = { 3, 4 };
    strcpy(Legacy::v3::state.scriptStore.typeNames[7], "Ring");
    Legacy::v3::state.playerList[1].entity = nullptr;
    strcpy(Legacy::gfxSurface[3].fileName, "Data/Sprites/Sheet.gif");
    Legacy::gfxDataPosition = 100;

    Legacy::v4::state.scriptValueListCount = 36;
    strcpy(Legacy::v4::state.scriptValueList[34].name, "Mine");
    Legacy::v4::state.scriptStore.foreachStack[5] = 3;
    Legacy::v4::state.scriptStore.scriptFunctionList[511].entryPoint = { 1, 1 };
    strcpy(Legacy::v4::state.scriptStore.scriptFunctionList[2].name, "Kept");
    // With two global sounds and one stage sound, names 0 and 1 are global and 2 belongs to the
    // stage. The reset has to clear only the stage's part.
    Legacy::globalSFXCount = 2;
    Legacy::stageSFXCount  = 1;
    strcpy(Legacy::v4::state.sfxNames[1], "Global");
    strcpy(Legacy::v4::state.sfxNames[2], "Stage");

    Legacy::v3::ClearScriptData();
    Legacy::v4::ClearScriptData();
    // The reset names type 0, which is the last thing it logs. The log keeps the space in the
    // name, while typeNames stores it as "BlankObject".
    EXPECT_EQ(LastLog(), "Set Object (0) name to: Blank Object");

    EXPECT_EQ(Legacy::v3::state.scriptStore.scriptCode[10], 0);
    EXPECT_EQ(Legacy::v3::state.scriptStore.scriptCodePos, 0);
    EXPECT_EQ(Legacy::v3::state.aliasCount, 32);
    EXPECT_EQ(Legacy::v3::state.playerList[0].entity, &Legacy::v3::state.objectEntityList[0]);
    // Player 1 had its entity set to null above, so this shows that the reset links each checked
    // player to its entity slot again.
    EXPECT_EQ(Legacy::v3::state.playerList[1].entity, &Legacy::v3::state.objectEntityList[1]);
    EXPECT_EQ(Legacy::v3::state.playerList[1].animationFile, &Legacy::animationFileList[0]);
    EXPECT_STREQ(Legacy::gfxSurface[3].fileName, "");
    EXPECT_EQ(Legacy::gfxDataPosition, 0);
    for (int32 t = 0; t < LEGACY_OBJECTTYPE_COUNT; ++t) {
        EXPECT_EQ(Legacy::v3::state.scriptStore.objectScriptList[t].eventDraw.scriptCodePtr, LEGACY_EMPTY_CODE_PTR);
        EXPECT_EQ(Legacy::v4::state.scriptStore.objectScriptList[t].eventStartup.jumpTablePtr, LEGACY_EMPTY_JUMP_PTR);
        EXPECT_EQ(Legacy::v4::state.scriptStore.objectScriptList[t].animationFile, &Legacy::animationFileList[0]);
        // Type 0 is left out because the reset gives it a name; it is checked separately below.
        if (t) {
            EXPECT_STREQ(Legacy::v3::state.scriptStore.typeNames[t], "");
        }
    }
    // Every empty entry runs the End that the reset leaves in the last word.
    EXPECT_EQ(Legacy::v3::state.scriptStore.scriptCode[LEGACY_EMPTY_CODE_PTR], 0);
    EXPECT_EQ(Legacy::v4::state.scriptStore.scriptCode[LEGACY_EMPTY_CODE_PTR], 0);
    EXPECT_STREQ(Legacy::v3::state.scriptStore.typeNames[0], "BlankObject");
    EXPECT_STREQ(Legacy::v4::state.scriptStore.typeNames[0], "BlankObject");

    EXPECT_EQ(Legacy::v4::state.scriptValueListCount, 34);
    EXPECT_STREQ(Legacy::v4::state.scriptValueList[34].name, "");
    // -1 marks an unused slot; a zero would be a valid position.
    EXPECT_EQ(Legacy::v4::state.scriptStore.foreachStack[5], -1);
    EXPECT_EQ(Legacy::v4::state.scriptStore.scriptFunctionList[511].entryPoint.scriptCodePtr, LEGACY_EMPTY_CODE_PTR);
    EXPECT_STREQ(Legacy::v4::state.scriptStore.scriptFunctionList[2].name, "Kept") << "names are looked up below the count only";
    EXPECT_STREQ(Legacy::v4::state.sfxNames[1], "Global");
    EXPECT_STREQ(Legacy::v4::state.sfxNames[2], "");

    // The reset keeps the global sound names by design, so the counts and names set here are
    // cleared by hand. Otherwise they would carry over into later tests.
    Legacy::globalSFXCount = Legacy::stageSFXCount = 0;
    memset(Legacy::v4::state.sfxNames, 0, sizeof(Legacy::v4::state.sfxNames));
}

// The two generations keep separate stores: resetting, loading into or naming in one leaves the
// other as it was.
TEST_F(LegacyStore, EachGenerationTouchesOnlyItsOwnStore)
{
    Legacy::v3::ClearScriptData();
    Legacy::v4::ClearScriptData();
    Legacy::v4::state.scriptStore.scriptCode[5]       = 9;
    Legacy::v4::state.scriptStore.scriptCodePos       = 6;
    Legacy::v4::state.scriptStore.jumpTable[2]        = 4;
    Legacy::v4::state.scriptStore.scriptFunctionCount = 1;
    Legacy::v4::SetObjectTypeName("Kept Four", 3);

    Legacy::v3::ClearScriptData();
    Legacy::v3::SetObjectTypeName("Three", 3);
    // Uses the same index that holds 9 in v4. If the two generations shared one array, the next
    // check would read 7.
    Legacy::v3::state.scriptStore.scriptCode[5] = 7;
    EXPECT_EQ(Legacy::v4::state.scriptStore.scriptCode[5], 9);
    EXPECT_EQ(Legacy::v4::state.scriptStore.scriptCodePos, 6);
    EXPECT_EQ(Legacy::v4::state.scriptStore.jumpTable[2], 4);
    EXPECT_EQ(Legacy::v4::state.scriptStore.scriptFunctionCount, 1);
    EXPECT_STREQ(Legacy::v4::state.scriptStore.typeNames[3], "KeptFour");

    // Now the other direction: resetting v4 must leave the word and the name that v3 holds.
    Legacy::v4::ClearScriptData();
    EXPECT_EQ(Legacy::v3::state.scriptStore.scriptCode[5], 7);
    EXPECT_STREQ(Legacy::v3::state.scriptStore.typeNames[3], "Three");
}

// Loads a global and a stage file with the same contents, one behind the other, and checks where
// types, code and functions end up in each generation.
TEST_F(LegacyStore, EntryPointsLandOnTheirTypesInEventOrder)
{
    for (int32 generation : { 3, 4 }) {
        SCOPED_TRACE(generation);
        int32 events = generation == 3 ? LEGACY_V3_EVENT_COUNT : LEGACY_V4_EVENT_COUNT;
        BytecodeDescription file;
        file.eventCount = events;
        // 300 and -7 do not fit into a byte, so the section mixes byte and word blocks.
        file.code       = { 0, 0, 300, -7 };
        file.jumpTable  = { 9 };
        for (int32 t = 0; t < 3; ++t) {
            std::vector<BytecodeEntry> type;
            // Gives the entry points distinct code pointers, so a swapped type or event is
            // noticed: type 2, event 1 gets code 211 and jump table 203. Both lie far behind the
            // words actually loaded and are still accepted, because the loader checks pointers
            // against the size of the store's arrays.
            for (int32 e = 0; e < events; ++e) type.push_back({ 100 * t + 10 * e + 1, 100 * t + e + 2 });
            file.types.push_back(type);
        }
        file.functions = { { 5, 6 }, { 7, 8 } };

        // The global file lands first; the stage file after it, its types from the first stage type.
        Write(generation == 3 ? "Data/Scripts/Bytecode/GlobalCode.bin" : "Bytecode/GlobalCode.bin", MakeBytecode(file));
        Write(generation == 3 ? "Data/Scripts/Bytecode/Zone.bin" : "Bytecode/Zone.bin", MakeBytecode(file));
        if (generation == 3) {
            Legacy::v3::LoadBytecode(1, true);
            // The global file's three types take 1 to 3, so the stage's begin at 4.
            Legacy::v3::LoadBytecode(4, false);
        }
        else {
            Legacy::v4::LoadBytecode(1, true);
            Legacy::v4::LoadBytecode(4, false);
        }

        // Maps an event's position in the file to the matching field. v3 stores four events and v4
        // three, and this order must agree with the loader's.
        auto entry = [&](int32 type, int32 event) -> Legacy::ScriptEntryPoint {
            if (generation == 3) {
                const Legacy::v3::ObjectScript &s = Legacy::v3::state.scriptStore.objectScriptList[type];
                const Legacy::ScriptEntryPoint all[4] = { s.eventMain, s.eventPlayerInteraction, s.eventDraw, s.eventStartup };
                return all[event];
            }
            const Legacy::v4::ObjectScript &s = Legacy::v4::state.scriptStore.objectScriptList[type];
            const Legacy::ScriptEntryPoint all[3] = { s.eventUpdate, s.eventDraw, s.eventStartup };
            return all[event];
        };
        EXPECT_EQ(entry(0, 0).scriptCodePtr, LEGACY_EMPTY_CODE_PTR) << "type 0 keeps its empty events";
        for (int32 t = 0; t < 3; ++t) {
            // Types 1 to 3 are checked through their code pointers and 4 to 6 through their jump
            // pointers. The stage file's pointers arrive unchanged, although its code is stored
            // four words further on.
            for (int32 e = 0; e < events; ++e) {
                EXPECT_EQ(entry(1 + t, e).scriptCodePtr, 100 * t + 10 * e + 1);
                EXPECT_EQ(entry(4 + t, e).jumpTablePtr, 100 * t + e + 2);
            }
        }
        // Type 7 is the first one behind the stage's types, so it must still be empty.
        EXPECT_EQ(entry(7, 0).scriptCodePtr, LEGACY_EMPTY_CODE_PTR);

        int32 *code = generation == 3 ? Legacy::v3::state.scriptStore.scriptCode : Legacy::v4::state.scriptStore.scriptCode;
        // Two files of four words each. The function count below stays at 2 and does not grow to
        // 4, because functions do not append: the second file's take the same numbers as the
        // first's.
        EXPECT_EQ(generation == 3 ? Legacy::v3::state.scriptStore.scriptCodePos : Legacy::v4::state.scriptStore.scriptCodePos, 8);
        EXPECT_EQ(std::vector<int32>(code + 4, code + 8), file.code) << "the second file appends";
        const Legacy::ScriptEntryPoint f1 = generation == 3 ? Legacy::v3::state.scriptStore.scriptFunctionList[1].entryPoint : Legacy::v4::state.scriptStore.scriptFunctionList[1].entryPoint;
        EXPECT_EQ(f1.scriptCodePtr, 7);
        EXPECT_EQ(f1.jumpTablePtr, 8);
        // Compiled functions take the numbers after the file's.
        EXPECT_EQ(generation == 3 ? Legacy::v3::state.scriptStore.scriptFunctionCount : Legacy::v4::state.scriptStore.scriptFunctionCount, 2);
    }
}

// Compares the writer with a fixed byte sequence first, then sends a longer code section through
// writer and loader. The fixed bytes matter because a round trip alone would not notice a mistake
// that both sides share.
TEST_F(LegacyStore, WriterMatchesTheByteLayoutAndRoundTrips)
{
    BytecodeDescription file;
    file.eventCount = 3;
    file.code       = { 1, 200, 300, -1 };
    file.jumpTable  = {};
    file.types      = { { { 1, 2 }, { 3, 4 }, { 5, 6 } } };
    file.functions  = {};
    // 1 and 200 go into a byte block, 300 (2C 01 00 00) and -1 into a word block. For the type,
    // the three code pointers 1, 3, 5 come first and the three jump pointers 2, 4, 6 after them,
    // not in pairs. Type and function counts take two bytes, the section counts four.
    const Bytes expected = {
        4, 0, 0, 0,   0x02, 1, 200, 0x82, 0x2C, 0x01, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, // code: byte block, word block
        0, 0, 0, 0,                                                             // no jump-table words
        1, 0,         1, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 6, 0, 0, 0,
        0, 0,                                                                   // no functions
    };
    EXPECT_EQ(MakeBytecode(file), expected);

    // 300 words of mixed sizes split into blocks of at most 127 and come back as they were.
    file.code.clear();
    // From 7 on, every seventh value is negative and needs a full word, while those between fit
    // into a byte. The file therefore keeps switching between both kinds of block.
    for (int32 i = 0; i < 300; ++i) file.code.push_back(i % 7 == 0 ? -i : i % 256);
    WriteGlobal(4, MakeBytecode(file));
    Legacy::v4::LoadBytecode(10, true);
    EXPECT_EQ(std::vector<int32>(Legacy::v4::state.scriptStore.scriptCode,
                                 Legacy::v4::state.scriptStore.scriptCode + Legacy::v4::state.scriptStore.scriptCodePos), file.code);
    // The description still holds its single type, which lands on 10, the first type passed to the
    // loader. Startup is its third event, hence 5 and 6.
    EXPECT_EQ(Legacy::v4::state.scriptStore.objectScriptList[10].eventStartup.scriptCodePtr, 5);
    EXPECT_EQ(Legacy::v4::state.scriptStore.objectScriptList[10].eventStartup.jumpTablePtr, 6);
}

// A game folder without compiled scripts is a normal case: both loaders return with the store as
// it was and log nothing of their own.
TEST_F(LegacyStore, AMissingFileChangesNothingSilently)
{
    Legacy::v4::state.scriptStore.scriptCodePos = 3;
    // A known text in the log buffer, so that a message found afterwards must come from the two
    // loads.
    strcpy(outputString, "untouched");
    Legacy::v4::LoadBytecode(1, false);
    Legacy::v3::LoadBytecode(1, true);
    EXPECT_EQ(Legacy::v4::state.scriptStore.scriptCodePos, 3);
    // Only the file layer says that the file is not there.
    EXPECT_EQ(LastLog().rfind("File not found: ", 0), 0u) << LastLog();
}

// Cuts one valid file at each length from a single byte up to one byte short of its end. Wherever
// the cut falls, the loader must stop, keep the words it has read and say so.
TEST_F(LegacyStore, AFileEndingAnywhereStopsAtItsEnd)
{
    BytecodeDescription file;
    file.eventCount = 3;
    file.code       = { 1, 2, 3, 1000, 5 };
    file.jumpTable  = { 4, 5 };
    file.types      = { { { 1, 0 }, { 2, 0 }, { 3, 1 } }, { { 4, 0 }, { 0, 0 }, { 1, 1 } } };
    // The functions are the last section, so each cut leaves this one incomplete and its entry
    // point must stay empty.
    file.functions  = { { 2, 1 } };
    Bytes whole     = MakeBytecode(file);
    for (size_t cut = 1; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        Legacy::v4::ClearScriptData();
        WriteGlobal(4, Bytes(whole.begin(), whole.begin() + (std::ptrdiff_t)cut));
        Legacy::v4::LoadBytecode(1, true);
        // The position may lie anywhere up to the full five code words, depending on the cut, but
        // not beyond them. The same goes for the two jump-table words.
        EXPECT_LE(Legacy::v4::state.scriptStore.scriptCodePos, 5);
        EXPECT_LE(Legacy::v4::state.scriptStore.jumpTablePos, 2);
        EXPECT_EQ(LastLog(), "Bytecode Bytecode/GlobalCode.bin ends early: kept what it held");
        // Entry points are taken only from a complete section.
        EXPECT_EQ(Legacy::v4::state.scriptStore.scriptFunctionList[0].entryPoint.scriptCodePtr, LEGACY_EMPTY_CODE_PTR);
    }

    // A code count far above what follows, and headers of no values up to the end.
    WriteGlobal(4, { 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0 });
    // The count is 0x7FFFFFFF and the four bytes after it are headers of zero values. No header
    // brings the loader closer to the count, so only the end of the file can stop the loop.
    Legacy::v4::LoadBytecode(1, true);
    EXPECT_EQ(LastLog(), "Bytecode Bytecode/GlobalCode.bin ends early: kept what it held");
}

TEST_F(LegacyStore, CountsAndPointersPastTheStoreAreRefused)
{
    // A code section larger than the store: the last word stays the End of the empty entries.
    BytecodeDescription big;
    big.eventCount = 4;
    // The section is filled with ones, so if the loader wrote over the End in the last word, the
    // check below would read 1 instead of 0.
    big.code.assign(LEGACY_SCRIPTCODE_SIZE + 10, 1);
    big.jumpTable.assign(LEGACY_JUMPTABLE_SIZE + 3, 2);
    // Types running past 255, entry points outside the arrays, more than 512 functions.
    for (int32 t = 0; t < 4; ++t) big.types.push_back({ { 1, 1 }, { LEGACY_EMPTY_CODE_PTR, 1 }, { -1, 1 }, { 2, LEGACY_JUMPTABLE_SIZE } });
    // 600 functions against 512 slots. Each code pointer equals its number, so slot 511 has to
    // hold 511.
    for (int32 f = 0; f < 600; ++f) big.functions.push_back({ f, 0 });
    Write("Data/Scripts/Bytecode/GlobalCode.bin", MakeBytecode(big));
    // Starting at 254, the four types would take 254 to 257, but only the first two exist.
    Legacy::v3::LoadBytecode(254, true);

    // The position stops one short of the array size, which keeps the last word out of reach of
    // loaded code.
    EXPECT_EQ(Legacy::v3::state.scriptStore.scriptCodePos, LEGACY_SCRIPTCODE_SIZE - 1);
    EXPECT_EQ(Legacy::v3::state.scriptStore.scriptCode[LEGACY_EMPTY_CODE_PTR], 0);
    EXPECT_EQ(Legacy::v3::state.scriptStore.jumpTablePos, LEGACY_JUMPTABLE_SIZE - 1);
    EXPECT_EQ(Legacy::v3::state.scriptStore.jumpTable[LEGACY_EMPTY_JUMP_PTR], 0);
    for (int32 t : { 254, 255 }) {
        const Legacy::v3::ObjectScript &s = Legacy::v3::state.scriptStore.objectScriptList[t];
        // Of each type's four entry points only the first is valid. The second pairs the empty
        // code pointer with an ordinary jump pointer, the third is negative and the fourth has a
        // jump pointer just past the table. A bad half makes the whole entry point empty.
        EXPECT_EQ(s.eventMain.scriptCodePtr, 1);
        EXPECT_EQ(s.eventPlayerInteraction.scriptCodePtr, LEGACY_EMPTY_CODE_PTR);
        EXPECT_EQ(s.eventDraw.scriptCodePtr, LEGACY_EMPTY_CODE_PTR);
        EXPECT_EQ(s.eventStartup.jumpTablePtr, LEGACY_EMPTY_JUMP_PTR);
    }
    EXPECT_EQ(Legacy::v3::state.scriptStore.scriptFunctionList[511].entryPoint.scriptCodePtr, 511);
    EXPECT_EQ(Legacy::v3::state.scriptStore.scriptFunctionCount, LEGACY_FUNCTION_COUNT);
    // Three refusals for each of the two types that fit make 6; the types past 255 are not
    // counted.
    EXPECT_EQ(LastLog(), "Bytecode Data/Scripts/Bytecode/GlobalCode.bin: 6 entry points outside the store left empty");
}

TEST_F(LegacyStore, AnEventNeverDefinedLoadsAsEmptyWithoutAWarning)
{
    // The writer saves an event that no script defined as the store's empty entry point; loading it
    // back keeps the event empty and is no refusal.
    BytecodeDescription file;
    file.eventCount = LEGACY_V4_EVENT_COUNT;
    file.code       = { 0 };
    // Here both halves are the empty pointers, which the loader accepts as an undefined event. In
    // the test above, the empty code pointer with jump pointer 1 counted as a refusal.
    file.types      = { { { 0, 0 }, { LEGACY_EMPTY_CODE_PTR, LEGACY_EMPTY_JUMP_PTR }, { LEGACY_EMPTY_CODE_PTR, LEGACY_EMPTY_JUMP_PTR } } };
    Write("Bytecode/GlobalCode.bin", MakeBytecode(file));
    Legacy::v4::LoadBytecode(1, true);
    // Code pointer 0 is a real entry point, the first word of the file, and must not be mistaken
    // for an empty one.
    EXPECT_EQ(Legacy::v4::state.scriptStore.objectScriptList[1].eventUpdate.scriptCodePtr, 0);
    EXPECT_EQ(Legacy::v4::state.scriptStore.objectScriptList[1].eventDraw.scriptCodePtr, LEGACY_EMPTY_CODE_PTR);
    EXPECT_EQ(Legacy::v4::state.scriptStore.objectScriptList[1].eventStartup.jumpTablePtr, LEGACY_EMPTY_JUMP_PTR);
    EXPECT_EQ(LastLog().find("entry points"), std::string::npos) << LastLog();
}

// The v3 achievement and leaderboard calls are checked through the line each one logs. The
// arguments differ in value, so swapping them would change the text.
TEST(LegacyAchievementCalls, OnlyLog)
{
    ZelkTest::UserFolder folder("achievements"); // the log goes here, not into the working folder
    Legacy::v3::SetAchievement(3, 1);
    EXPECT_EQ(LastLog(), "[Zelkv3] Achieved achievement: 3 (1)!");
    Legacy::v3::SetLeaderboard(2, 9000);
    EXPECT_EQ(LastLog(), "[Zelkv3] Setting Leaderboard 2 score to 9000...");
}
