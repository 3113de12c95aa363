// The script compilers of both generations: the number reader, store words written by hand for small
// scripts, the lexing and operand rules, declarations across files, the fixture scripts against their
// disassembly, and the round trip text -> store -> bytecode file -> LoadBytecode -> the same store.
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "scene/Scene.hpp"
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

#include "ScriptFixtures.hpp"
#include "support/CompilerFixture.hpp"

#include <fstream>
#include <sstream>

using namespace Zelk;
using namespace ZelkTest;

namespace
{

// A string operand's characters and closing quote, four to a word.
constexpr int32 Pack(char a, char b = 0, char c = 0, char d = 0)
{
    // The first character goes into the top byte, so Pack('c', '"') is 0x63220000. Going through
    // uint8 keeps a char with its top bit set from spreading ones over the other bytes, and the
    // shifts are done unsigned so that they cannot overflow.
    return (int32)(((uint32)(uint8)a << 24) | ((uint32)(uint8)b << 16) | ((uint32)(uint8)c << 8) | (uint32)(uint8)d);
}

} // namespace

// The number reader takes a sign and the prefixes 0x, 0b and 0o. A sign or a prefix with nothing
// after it still counts as the number 0, while an empty or quoted text does not count as a number.
TEST(ScriptNumbers, ConvertStringToInteger)
{
    struct Case {
        const char *text;
        bool number;
        int32 value;
    };
    // After a first digit, a letter counts on from 10 even in a decimal number: "1a" is 1 * 10 +
    // 10 = 20. Digits past 32 bits wrap, so 4294967297, which is 2^32 + 1, reads as 1. With a
    // prefix the digits have to suit the base, so "0b102" and "0o8" are refused.
    const Case cases[] = {
        { "12", true, 12 },          { "-0x1F", true, -31 },     { "0b101", true, 5 },     { "0o17", true, 15 },
        { "+7", true, 7 },           { "1a", true, 20 },         { "-", true, 0 },         { "0x", true, 0 },
        { "0xff", true, 255 },       { "0XFF", true, 255 },      { "4294967297", true, 1 }, { "-2147483648", true, INT32_MIN },
        { "1.5", false, 0 },         { "0b102", false, 0 },      { "0o8", false, 0 },      { "0xfg", false, 0 },
        { "abc", false, 0 },         { "", false, 0 },           { "\"1\"", false, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at a value that no case expects, which shows that a refused text also sets the
        // result to 0.
        int32 value = 99;
        EXPECT_EQ((bool)Legacy::ConvertStringToInteger(c.text, &value), c.number);
        EXPECT_EQ(value, c.value);
    }
    char text[32] = "local[";
    // The digits go behind the text already in the buffer, so the buffer needs room for both.
    Legacy::AppendIntegerToString(text, 4096);
    EXPECT_STREQ(text, "local[4096");
}

// ---------------------------------------------------------------------------------------------
// Store words written by hand

TEST_F(CompilerTest, V4WordsOfStatementsStringsAndAnIfElse)
{
    // The source mixes what could upset the word count: two statements on one line, a relative
    // object index, and a comma and a parenthesis inside a string.
    CompileText(4, "eventObjectUpdate\n"
                   "temp0 = 1; temp1 = 2\n"
                   "object[+1].xpos = -1\n"
                   "if temp0>=2\n"
                   "temp0++\n"
                   "else\n"
                   "Print(\"a,b)c\",0,1)\n"
                   "endif\n"
                   "endevent\n");
    ASSERT_EQ(Legacy::gameMode, 1) << Legacy::scriptErrorMessage;
    // An instruction is its opcode followed by its operands. Kind 2 is a constant and its value.
    // Kind 1 is a variable: the index form, then the index if there is one, then the variable's
    // number. So 1, 2, 0, 1, 23 reads as variable, "+" index, constant index, 1, xpos. Kind 3 is a
    // string: its length, then the packed characters, here 5 characters and the closing quote in
    // two words.
    const std::vector<int32> code = {
        1, 1, 0, 0, 2, 1,                                  // 0: Equal(temp0, 1)
        1, 1, 0, 1, 2, 2,                                  // 6: Equal(temp1, 2)
        1, 1, 2, 0, 1, 23, 2, -1,                          // 12: Equal(object[+1].xpos, -1)
        21, 2, 0, 1, 0, 0, 2, 2,                           // 20: IfGreaterOrEqual(0, temp0, 2)
        4, 1, 0, 0,                                        // 28: Inc(temp0)
        25,                                                // 32: else
        138, 3, 5, Pack('a', ',', 'b', ')'), Pack('c', '"'), 2, 0, 2, 1, // 33: Print("a,b)c", 0, 1)
        26,                                                // 42: endif
        0,                                                 // 43: End
    };
    EXPECT_EQ(Code(4), code);
    // The "if" has the jump entries from 0 on, as its first operand says. When the condition
    // fails, control goes to 33, the first word after "else"; when the first branch reaches
    // "else", it goes to 43, just after "endif".
    EXPECT_EQ(Jumps(4), (std::vector<int32>{ 33, 43 }));
    EXPECT_EQ(Legacy::v4::state.scriptStore.objectScriptList[1].eventUpdate.scriptCodePtr, 0);
    // The script declares no draw event, and such an event keeps the empty pointer rather than 0,
    // which is a real position.
    EXPECT_EQ(Legacy::v4::state.scriptStore.objectScriptList[1].eventDraw.scriptCodePtr, LEGACY_EMPTY_CODE_PTR);
}

// Both generations lay out a switch in the same way and number these two temporaries alike, so one
// list of words and one jump table serve both. The opcodes differ, and so do the spellings in the
// source.
TEST_F(CompilerTest, SwitchRecordsWithAndWithoutDefaultInBothGenerations)
{
    for (int32 version : { 3, 4 }) {
        SCOPED_TRACE(version);
        Legacy::v3::ClearScriptData();
        Legacy::v4::ClearScriptData();
        const char *event = version == 3 ? "subObjectMain\n" : "eventObjectUpdate\n";
        const char *end   = version == 3 ? "endsub\n" : "endevent\n";
        const char *temp  = version == 3 ? "TempValue" : "temp";
        std::ostringstream source;
        source << event << "switch " << temp << "0\ncase 1:\n" << temp << "1 = 1\nbreak\ncase 3:\n" << temp << "1 = 3\nbreak\ndefault:\n"
               << temp << "1 = 0\nendswitch\nswitch " << temp << "0\nendswitch\n" << end;
        CompileText(version, source.str());
        ASSERT_EQ(Legacy::gameMode, 1) << Legacy::scriptErrorMessage;

        // The three opcodes follow one another in both generations: switch, break and endswitch
        // are 34, 35, 36 in v3 and 37, 38, 39 in v4.
        int32 op_switch = version == 3 ? 34 : 37, op_break = op_switch + 1, op_end = op_switch + 2;
        const std::vector<int32> code = {
            op_switch, 2, 0, 1, 0, 0, // 0: switch(0, temp0)
            1, 1, 0, 1, 2, 1,         // 6: case 1
            op_break,                 // 12
            1, 1, 0, 1, 2, 3,         // 13: case 3
            op_break,                 // 19
            1, 1, 0, 1, 2, 0,         // 20: default
            op_end,                   // 26
            op_switch, 2, 7, 1, 0, 0, // 27: switch(7, temp0), no case
            op_end,                   // 33
            0,                        // 34
        };
        EXPECT_EQ(Code(version), code);
        // Cases 1 and 3 with a default: the gap at 2 takes the default. A switch without cases keeps no
        // table and always takes its default, here its endswitch.
        EXPECT_EQ(Jumps(version), (std::vector<int32>{ 1, 3, 20, 27, 6, 20, 13, 0x10000, -0x10000, 33, 34 }));
    }
}

// Static values and tables take their words ahead of the event, in the order of declaration: 1 for
// SPEED, 4 for Data and 6 for List. The event therefore starts at 11.
TEST_F(CompilerTest, V4StaticValuesAndTablesLiveInTheCode)
{
    CompileText(4, "publicvalue SPEED = 5\n"
                   "publictable Data[3]\n"
                   "publictable List\n"
                   "1, 2 ,x\n"
                   "4,\n"
                   "endtable\n"
                   "eventObjectUpdate\n"
                   "temp0 = SPEED\n"
                   "GetTableValue(temp0, 1, List)\n"
                   "endevent\n");
    ASSERT_EQ(Legacy::gameMode, 1) << Legacy::scriptErrorMessage;
    // A table begins with its number of entries. SPEED is read as local[0], the word at code
    // position 0, and List is passed as the constant 5, the position of its size word. In the
    // source, "x" and the nothing after the last comma each count as an entry of 0, which brings
    // List to five.
    const std::vector<int32> expected = {
        5,                          // 0: SPEED
        3, 0, 0, 0,                 // 1: Data, sized
        5, 1, 2, 0, 4, 0,           // 5: List, the five values read
        1, 1, 0, 0, 1, 1, 0, 0, 18, // 11: Equal(temp0, local[0])
        127, 1, 0, 0, 2, 1, 2, 5,   // 20: GetTableValue(temp0, 1, 5)
        0,                          // 28
    };
    EXPECT_EQ(Code(4), expected);
    EXPECT_EQ(Legacy::v4::state.scriptStore.objectScriptList[1].eventUpdate.scriptCodePtr, 11);
    // The text that is no number and the empty entry each warn with their own line, and the
    // compile goes on.
    EXPECT_TRUE(HasLine(PRINT_NORMAL, "WARNING: unable to parse table value \"x\" as an int, on line 4"));
    EXPECT_TRUE(HasLine(PRINT_NORMAL, "WARNING: unable to parse table value \"\" as an int, on line 5"));
}

// ---------------------------------------------------------------------------------------------
// Lexing and operands, one statement at a time

TEST_F(CompilerTest, V4StatementsAndOperandForms)
{
    struct Case {
        const char *source;
        const char *instructions;
    };
    // Quotes do not shield everything: a ";" in a string is dropped, and "//" cuts the string off.
    // A ";" also ends a comment, so the statement after it is compiled. Tabs go, but spaces inside
    // a string stay. An index that names nothing known becomes arrayPos0. In the jump pairs an
    // "if" shows its two ways forward, while a loop shows its start, 0, and the word after it, 9.
    const Case cases[] = {
        { "temp0 = 1; temp1 = 2", "Equal(temp0, 1)\nEqual(temp1, 2)\n" },
        { "// note; temp1 = 2", "Equal(temp1, 2)\n" },
        { "temp0 = 3 // temp1 = 4", "Equal(temp0, 3)\n" },
        { "LoadSpriteSheet(\"a;b\")", "LoadSpriteSheet(\"ab\")\n" },
        { "LoadSpriteSheet(\"x//y\")", "LoadSpriteSheet(\"x\")\n" },
        { "LoadSpriteSheet(\"a\tb c\")", "LoadSpriteSheet(\"ab c\")\n" },
        { "temp0 = -1", "Equal(temp0, -1)\n" },
        { "temp0 += C_BOX", "Add(temp0, 65536)\n" },
        { "temp0 -= true", "Sub(temp0, 1)\n" },
        { "temp0 >>= 2", "ShR(temp0, 2)\n" },
        { "temp0--", "Dec(temp0)\n" },
        { "object.value3[foo] = 1", "Equal(object.value3[arrayPos0], 1)\n" },
        { "object[-3].xpos = object[tempObjectPos].ypos", "Equal(object.xpos[-3], object.ypos[tempObjectPos])\n" },
        { "publicalias 2:TWO\nobject[+TWO].xpos = TWO", "Equal(object.xpos[+2], 2)\n" },
        { "publicalias object.value7[+1]:NEXT\ntemp0 = NEXT", "Equal(temp0, object.value7[+1])\n" },
        { "if temp0 != 2\nendif", "IfNotEqual(0, temp0, 2)  -> [8, 9]\nendif\n" },
        { "while(temp0<=2)\nloop", "WLowerOrEqual(0, temp0, 2)  -> [0, 9]\nloop\n" },
        { "foreach(3,arrayPos2,ALL_ENTITIES)\nnext", "ForEachAll(0, 3, arrayPos2)  -> [0, 9]\nnext\n" },
        { "#platform: MOBILE\ntemp0 = 1\n#endplatform\ntemp0 = 2", "Equal(temp0, 2)\n" },
        { "ProcessAnimation()", "ProcessAnimation\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        // The expected texts hold jump indexes and code positions counted from 0, so each case
        // needs an empty store.
        Legacy::v4::ClearScriptData();
        EXPECT_EQ(CompileEvent(4, c.source), std::string(c.instructions) + "End\n");
        ASSERT_EQ(Legacy::gameMode, 1) << Legacy::scriptErrorMessage;
    }
}

// The cases are chosen where v3 gives another result than v4 for much the same source.
TEST_F(CompilerTest, V3LanguageDiffersFromV4)
{
    struct Case {
        const char *source;
        const char *instructions;
    };
    // An alias used as an index is not replaced here: [+FIVE] becomes +ArrayPos0, where v4 turns
    // [+TWO] into +2. An alias for a whole operand works in both. C_BOX is 1 here and 65536 in v4.
    // Platform words are compared with their case, so USE_TRELLAN drops the block that Use_Trellan
    // keeps.
    const Case cases[] = {
        // ";" never ends a v3 statement: the second assignment becomes a number whose letters count as digits.
        { "TempValue1 = 2; TempValue2 = 3", "Equal(TempValue1, 1116300795)\n" },
        { "if TempValue0 == 5\nendif", "IfEqual(0, TempValue0, 5)  -> [8, 9]\nendif\n" },
        { "#alias 5:FIVE\nObject.Value0[+FIVE] = FIVE", "Equal(Object.Value0[+ArrayPos0], 5)\n" },
        { "#alias Object.Value7[+1]:NEXT\nTempValue0 = NEXT", "Equal(TempValue0, Object.Value7[+1])\n" },
        { "TempValue0 = SPECIAL_STAGE", "Equal(TempValue0, 3)\n" },
        { "TempValue0 = C_BOX", "Equal(TempValue0, 1)\n" },
        { "Object[+1].XPos = Object.YPos[TempObjectPos]", "Equal(Object.XPos[+1], Object.YPos[TempObjectPos])\n" },
        { "#platform: Use_Trellan\nTempValue0 = 1\n#endplatform", "Equal(TempValue0, 1)\n" },
        { "#platform: USE_TRELLAN\nTempValue0 = 1\n#endplatform", "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        Legacy::v3::ClearScriptData();
        EXPECT_EQ(CompileEvent(3, c.source), std::string(c.instructions) + "End\n");
        ASSERT_EQ(Legacy::gameMode, 1) << Legacy::scriptErrorMessage;
    }
}

TEST_F(CompilerTest, AV3StringOperandEndsAtTheFirstCommaOrParenthesis)
{
    // Quotes do not protect v3 operands: the string holds what stands before the "," or ")", and what
    // follows it is read as further operands.
    struct Case {
        const char *source;
        const char *warning;
    };
    // With the comma, b.gif becomes a second operand, and the one-operand instruction warns about
    // it. With the parenthesis the operand list itself ends, so nothing is left over to warn
    // about.
    const Case cases[] = {
        { "LoadSpriteSheet(\"a,b.gif\")", "WARNING: LoadSpriteSheet takes 1 operands: the others are ignored, on line 2" },
        { "LoadSpriteSheet(\"a)b.gif\")", nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        Legacy::v3::ClearScriptData();
        // Both cases expect the same "String not closed" line, so the first case's lines must be
        // gone or they would answer for the second.
        Lines().clear();
        EXPECT_EQ(CompileEvent(3, c.source), "LoadSpriteSheet(\"a\")\nEnd\n");
        ASSERT_EQ(Legacy::gameMode, 1) << Legacy::scriptErrorMessage;
        // The string has length 1, and its closing quote is stored although the operand was cut
        // off before the one in the source.
        EXPECT_EQ(Code(3), (std::vector<int32>{ Legacy::v3::OP_LOAD_SPRITE_SHEET, Legacy::SCRIPTOPERAND_STRING, 1, Pack('a', '"'), Legacy::v3::OP_END }));
        EXPECT_TRUE(HasLine(PRINT_NORMAL, "WARNING: String not closed: \"a ends with its operand (quotes do not protect \",\" or \")\"), on line 2"));
        if (c.warning) {
            EXPECT_TRUE(HasLine(PRINT_NORMAL, c.warning));
        }
    }
}

// Names in brackets are turned into numbers while compiling, so the store holds a plain constant.
// The name of a global variable becomes an indexed variable instead.
TEST_F(CompilerTest, ResolvedNamesAndGlobals)
{
    // Has to come before any compile, since the sounds, globals, players, stages and achievements
    // below are looked up by name.
    NameEverything();
    struct Case {
        int32 version;
        const char *operand;
        const char *compiled;
        const char *warning;
    };
    // An unknown name compiles as 0 with a warning, so the file still succeeds; the v3 TypeName
    // case expects 0 and no warning. A found name may also be 0, as StageName[S-First] shows, so
    // the warning is what tells the two apart. A stage name needs its list letter and a "-": R on
    // its own is unknown.
    const Case cases[] = {
        { 4, "TypeName[Ring Box]", "3", nullptr },
        { 4, "TypeName[Missing]", "0", "WARNING: Unknown typename \"Missing\", on line 2" },
        { 4, "SfxName[jump]", "1", nullptr },
        { 4, "SfxName[Nothing]", "0", "WARNING: Unknown sfxName \"Nothing\", on line 2" },
        { 4, "VarName[Lives]", "1", nullptr },
        { 4, "AchievementName[FirstWin]", "1", nullptr },
        { 4, "AchievementName[Last]", "0", "WARNING: Unknown AchievementName \"Last\", on line 2" },
        { 4, "PlayerName[HeroTwo]", "1", nullptr },
        { 4, "StageName[R-SecondZone]", "1", nullptr },
        { 4, "StageName[S-First]", "0", nullptr },
        { 4, "StageName[X-First]", "0", "WARNING: Unknown StageName \"X-First\", on line 2" },
        { 4, "StageName[R]", "0", "WARNING: Unknown StageName \"R\", on line 2" },
        { 4, "Lives", "global[1]", nullptr },
        { 3, "TypeName[RingBox]", "3", nullptr },
        { 3, "TypeName[Missing]", "0", nullptr },
        { 3, "SfxName[Jump]", "1", nullptr }, // in both lists: its game-wide number
        { 3, "SfxName[Splash]", "1", nullptr },
        { 3, "SfxName[Nothing]", "0", "WARNING: Unknown SfxName \"Nothing\"" },
        { 3, "AchievementName[Last]", "0", "WARNING: Unknown AchievementName \"Last\"" },
        { 3, "PlayerName[Nobody]", "0", "WARNING: Unknown PlayerName \"Nobody\", on line 2" },
        { 3, "StageName[P-Title]", "0", nullptr },
        { 3, "Score", "Global[0]", nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.operand);
        Lines().clear();
        Legacy::v3::ClearScriptData();
        Legacy::v4::ClearScriptData();
        // The type names are set after both stores are cleared, so that they stand when the
        // operand is looked up. The name is registered with a space, and the cases find it as
        // "Ring Box" in v4 and as "RingBox" in v3.
        Legacy::v3::SetObjectTypeName("Ring Box", 3);
        Legacy::v4::SetObjectTypeName("Ring Box", 3);
        std::string target = c.version == 3 ? "TempValue0" : "temp0";
        EXPECT_EQ(CompileEvent(c.version, target + " = " + c.operand), "Equal(" + target + ", " + c.compiled + ")\nEnd\n");
        ASSERT_EQ(Legacy::gameMode, 1) << Legacy::scriptErrorMessage;
        if (c.warning) {
            EXPECT_TRUE(HasLine(PRINT_NORMAL, c.warning));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Declarations across files

TEST_F(CompilerTest, V4PublicAndPrivateNamesAcrossFiles)
{
    // Functions are numbered in the order in which they are first named: Later is 0 by its
    // reservation, Hidden is 1 and Shown is 2. Within its own file the private alias and the
    // private function can be used freely.
    Script("A.txt", "privatealias 7:SECRET\npublicalias 9:SHARED\nreservefunction Later\n"
                    "privatefunction Hidden\ntemp0 = SECRET\nendfunction\n"
                    "publicfunction Shown\ntemp0 = SHARED\nendfunction\n"
                    "eventObjectUpdate\nCallFunction(Hidden)\nCallFunction(Shown)\nendevent\n");
    Compile(4, "A.txt", 1);
    ASSERT_EQ(Legacy::gameMode, 1) << Legacy::scriptErrorMessage;
    EXPECT_EQ(Legacy::v4::state.scriptStore.scriptFunctionCount, 3);

    // The next file sees the public alias and function; the reservation's name was cleared, so its
    // definition here gets a new record.
    Script("B.txt", "publicfunction Later\ntemp1 = SHARED\nendfunction\n"
                    "eventObjectUpdate\nCallFunction(Shown)\nCallFunction(Later)\nendevent\n");
    Compile(4, "B.txt", 2);
    ASSERT_EQ(Legacy::gameMode, 1) << Legacy::scriptErrorMessage;
    EXPECT_EQ(Legacy::v4::state.scriptStore.scriptFunctionCount, 4);
    // Shown keeps number 2 from the first file. Later is called by its new number 3, not by the
    // reserved 0.
    EXPECT_EQ(Instructions(4, FirstEvent(4, 2)), "CallFunction(2)\nCallFunction(3)\nEnd\n");
    // The alias declared in A.txt reaches the function body as its value, 9. A function's code
    // ends with "return", where an event's ends with End.
    EXPECT_EQ(Instructions(4, Legacy::v4::state.scriptStore.scriptFunctionList[3].entryPoint, true), "Equal(temp1, 9)\nreturn\n");

    for (const char *use : { "temp0 = SECRET", "CallFunction(Hidden)" }) {
        SCOPED_TRACE(use);
        // The use before ended on the error screen, so the mode goes back to 1; otherwise the 4
        // below would prove nothing about this use.
        Legacy::gameMode = 1;
        Script("C.txt", std::string("eventObjectUpdate\n") + use + "\nendevent\n");
        Compile(4, "C.txt", 3);
        EXPECT_EQ(Legacy::gameMode, 4);
    }
}

// In v3 a function needs no "public" to be called from a later file, while an alias is gone once
// its own file is done.
TEST_F(CompilerTest, V3AliasesStayInTheirFileAndFunctionsCarryOver)
{
    Script("A.txt", "#alias 7:SEVEN\n#function Later\nfunction Early\nCallFunction(Later)\nendfunction\n"
                    "subObjectMain\nTempValue0 = SEVEN\nendsub\n"
                    "function Later\nTempValue1 = 1\nendfunction\n#function Early\n");
    Compile(3, "A.txt", 1);
    ASSERT_EQ(Legacy::gameMode, 1) << Legacy::scriptErrorMessage;
    // The reservation took record 0, so Early is 1; the second reservation of Early changes nothing.
    EXPECT_EQ(Legacy::v3::state.scriptStore.scriptFunctionCount, 2);
    EXPECT_EQ(Instructions(3, Legacy::v3::state.scriptStore.scriptFunctionList[1].entryPoint, true), "CallFunction(0)\nEndFunction\n");
    // Early takes words 0 to 3, a call of three words and its end. The event takes 4 to 10, six
    // words of assignment and its End. So Later starts at 11, and the record made by the
    // reservation has been given that entry point.
    EXPECT_EQ(Legacy::v3::state.scriptStore.scriptFunctionList[0].entryPoint.scriptCodePtr, 11);

    Script("B.txt", "subObjectMain\nCallFunction(Early)\nTempValue0 = SEVEN\nendsub\n");
    Compile(3, "B.txt", 2);
    EXPECT_EQ(Legacy::gameMode, 4);
    EXPECT_EQ(ErrorText(), "SCRIPT ERROR: Operand not found\nOPERAND: SEVEN\nLINE: 3\nFILE: B.txt");
}

// ---------------------------------------------------------------------------------------------
// The fixture scripts: disassembly and round trip

TEST_F(CompilerTest, FixtureScriptsDisassembleAsExpectedAndRoundTripThroughBytecode)
{
    // Each group is compiled into an empty store, compared with its expected disassembly, written
    // as a bytecode file and loaded back. The files of a group get the types 1, 2 and so on, in
    // their order, and later files may rely on earlier ones.
    for (const FixtureGroup &group : FixtureGroups()) {
        SCOPED_TRACE(std::string("v") + std::to_string(group.version) + " " + group.files[0]);
        Legacy::v3::ClearScriptData();
        Legacy::v4::ClearScriptData();
        Legacy::gameMode = 1;
        NameEverything();
        // The platform words decide which platform blocks are compiled, so they are set for the
        // group's generation before its first file.
        PlatformWords(group.version);
        int32 type = 1;
        for (const char *file : group.files) {
            Script(file, ReadText(FixturePath(group.version, file)));
            Compile(group.version, file, type++);
            ASSERT_EQ(Legacy::gameMode, 1) << file << ": " << Legacy::scriptErrorMessage;
        }

        // One expected file serves the whole group. It is named after the group's first script,
        // with the last three letters replaced: "Control.txt" would give "Control.expected".
        std::string expectedPath = FixturePath(group.version, std::string(group.files[0]).replace(strlen(group.files[0]) - 3, 3, "expected"));
        std::string text         = DisassembleStore(group.version);
        // With this variable set, the expected file is first written from the present disassembly,
        // so the comparison below then passes by itself. The changes to the expected files have to
        // be read by hand after such a run.
        if (getenv("ZELK_WRITE_EXPECTED")) {
            std::ofstream(expectedPath, std::ios::binary) << text;
        }
        EXPECT_EQ(text, ReadText(expectedPath));

        // Taken before the store is cleared for loading, since this is what the loaded file is
        // measured against.
        StoreImage compiled = ImageOf(group.version);
        StoreBytecodeRange range;
        // The range starts at the first word and the first type unless told otherwise, so the
        // number of types is enough to cover the whole store.
        range.typeCount = LastCompiledType(group.version);
        std::vector<uint8_t> file = MakeStoreBytecode(group.version, range);
        Write(group.version == 3 ? "Data/Scripts/Bytecode/GlobalCode.bin" : "Bytecode/GlobalCode.bin", file);

        if (group.version == 3) {
            Legacy::v3::ClearScriptData();
            Legacy::v3::LoadBytecode(1, true);
        }
        else {
            Legacy::v4::ClearScriptData();
            Legacy::v4::LoadBytecode(1, true);
        }
        EXPECT_TRUE(ImageOf(group.version) == compiled);
    }
}

TEST_F(CompilerTest, AStageFileAfterTheGlobalFileRoundTrips)
{
    // The global code compiled first, the stage's after it: the stage file holds only what came after,
    // and its absolute entry points land on the same words once the global file is loaded before it.
    Script("G.txt", ReadText(FixturePath(4, "Control.txt")));
    Script("S.txt", ReadText(FixturePath(4, "Operands.txt")));
    Compile(4, "G.txt", 1);
    StoreBytecodeRange global;
    global.typeCount = 1;
    // Made before the stage script is compiled: the range gives a start but no end, so the store
    // may hold nothing but the global code at this point.
    std::vector<uint8_t> globalFile = MakeStoreBytecode(4, global);
    StoreBytecodeRange stage;
    // The ends of the global code and jumps are where the stage's begin, so they are noted between
    // the two compiles.
    stage.codeStart = Legacy::v4::state.scriptStore.scriptCodePos;
    stage.jumpStart = Legacy::v4::state.scriptStore.jumpTablePos;
    Compile(4, "S.txt", 2);
    stage.firstType = 2;
    stage.typeCount = 1;
    std::vector<uint8_t> stageFile = MakeStoreBytecode(4, stage);
    StoreImage compiled = ImageOf(4);

    SceneListEntry zone = {};
    strcpy(zone.folder, "Zone");
    // The scene list points at a local entry, which has to outlive the loading below. Its folder
    // name matches the stage file, Bytecode/Zone.bin.
    sceneInfo.listData = &zone;
    sceneListLength    = 1;
    sceneInfo.listPos  = 0;
    Write("Bytecode/GlobalCode.bin", globalFile);
    Write("Bytecode/Zone.bin", stageFile);
    Legacy::v4::ClearScriptData();
    Legacy::v4::LoadBytecode(1, true);
    // The global file has to be loaded first: the stage's words go behind it, and its types start
    // at 2, after the one global type.
    Legacy::v4::LoadBytecode(2, false);
    EXPECT_TRUE(ImageOf(4) == compiled);
}
