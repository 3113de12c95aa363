// Compile errors of both script compilers: the script-error screen's text with the file and line, a
// store left as the failed file found it, and bad input (garbage, no line ends, huge lines, deep
// nesting, full tables, a file ending inside a structure) that never writes past a table or hangs.
#include "core/Log.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include <gtest/gtest.h>

#include "legacy/v4/StateV4.hpp"
#include "support/CompilerFixture.hpp"

#include <sstream>

using namespace Zelk;
using ZelkTest::CompilerTest;

namespace
{

// A count of zero or less gives an empty string. The callers pass the line ends inside the text,
// so the count is also the number of source lines.
std::string Repeat(const std::string &text, int32 count)
{
    std::string out;
    for (int32 i = 0; i < count; ++i) out += text;
    return out;
}

// Words a garbage source may not have touched: the last code and jump-table words stay 0.
void ExpectStoreIntact(int32 version)
{
    // Both generations keep a store with the same fields and sizes, so one set of checks serves
    // both. Every caller clears the stores before it compiles, which is why a word other than 0 at
    // the far end means that a write ran up to it.
    const int32 *code  = version == 3 ? Legacy::v3::state.scriptStore.scriptCode : Legacy::v4::state.scriptStore.scriptCode;
    const int32 *jumps = version == 3 ? Legacy::v3::state.scriptStore.jumpTable : Legacy::v4::state.scriptStore.jumpTable;
    int32 codePos      = version == 3 ? Legacy::v3::state.scriptStore.scriptCodePos : Legacy::v4::state.scriptStore.scriptCodePos;
    int32 jumpPos      = version == 3 ? Legacy::v3::state.scriptStore.jumpTablePos : Legacy::v4::state.scriptStore.jumpTablePos;
    EXPECT_EQ(code[LEGACY_SCRIPTCODE_SIZE - 1], 0);
    EXPECT_EQ(jumps[LEGACY_JUMPTABLE_SIZE - 1], 0);
    // A position is the next free word and has to stay below the size even after a failure,
    // because the next file compiles from there.
    EXPECT_GE(codePos, 0);
    EXPECT_LT(codePos, LEGACY_SCRIPTCODE_SIZE);
    EXPECT_GE(jumpPos, 0);
    EXPECT_LT(jumpPos, LEGACY_JUMPTABLE_SIZE);
}

} // namespace

// Each case compiles a good file as type 1, notes the store, then compiles a broken file as type
// 2. The failure must raise one error with the exact screen text, and the store must equal what
// was noted.
TEST_F(CompilerTest, ErrorsShowTheScriptErrorScreenAndLeaveNothingHalfCompiled)
{
    struct Case {
        int32 version;
        std::string body; // inside the type's first event
        std::string message;
    };
    const std::vector<Case> cases = {
        { 4, "temp0 = 1\nFoo(1)", "SCRIPT ERROR: Operand not found\nOPERAND: Foo\nLINE: 5\nFILE: Err.txt" },
        { 3, "TempValue0 = 1\nFoo(1)", "SCRIPT ERROR: Opcode not found\nOPCODE: Foo\nLINE: 5\nFILE: Err.txt" },
        { 4, "End", "SCRIPT ERROR: Operand not found\nOPERAND: End\nLINE: 4\nFILE: Err.txt" },
        { 4, "Add(temp0)", "SCRIPT ERROR: Operand not found\nOPERAND: \nLINE: 4\nFILE: Err.txt" },
        { 3, "Sin(TempValue0)", "SCRIPT ERROR: Operand not found\nOPERAND: \nLINE: 4\nFILE: Err.txt" },
        { 4, "temp0 = nothing", "SCRIPT ERROR: Operand not found\nOPERAND: nothing\nLINE: 4\nFILE: Err.txt" },
        // A statement ended by ";" reports its own line.
        { 4, "\nFoo(1); temp0 = 1", "SCRIPT ERROR: Operand not found\nOPERAND: Foo\nLINE: 5\nFILE: Err.txt" },
        { 4, "if temp0 == 1\ntemp0 = 2", "SCRIPT ERROR: Structure not closed\nSTRUCTURE: if\nLINE: 4\nFILE: Err.txt" },
        { 3, "while TempValue0 < 1\nif TempValue0 == 1\nloop", "SCRIPT ERROR: Structure not open\nSTATEMENT: loop\nLINE: 6\nFILE: Err.txt" },
        { 4, "endif", "SCRIPT ERROR: Structure not open\nSTATEMENT: endif\nLINE: 4\nFILE: Err.txt" },
        { 4, "case 1:", "SCRIPT ERROR: Structure not open\nSTATEMENT: case\nLINE: 4\nFILE: Err.txt" },
        { 4, "foreach(0,arrayPos0,ALL_ENTITIES)\nloop", "SCRIPT ERROR: Structure not open\nSTATEMENT: loop\nLINE: 5\nFILE: Err.txt" },
        { 4, "temp0 = " + std::string(0x4000, '1'), "SCRIPT ERROR: Line too long\nLINE: 4\nFILE: Err.txt" },
        { 3, "TempValue0 = " + std::string(300, '1'), "SCRIPT ERROR: Line too long\nLINE: 4\nFILE: Err.txt" },
        { 4, "switch temp0\ncase 0:\ncase 100000:\nendswitch", "SCRIPT ERROR: Jump table full\nLINE: 4\nFILE: Err.txt" },
        { 4, Repeat("if temp0 == 1\n", 1100), "SCRIPT ERROR: Structures nested too deeply\nLINE: 1028\nFILE: Err.txt" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // A good file first: the failed one must leave exactly what it found.
        Legacy::v3::ClearScriptData();
        Legacy::v4::ClearScriptData();
        // The case before left the mode at 4, and the good file is checked against 1, so mode and
        // message start afresh each time.
        Legacy::gameMode              = 1;
        Legacy::scriptErrorMessage[0] = 0;
        // Drops the lines logged so far, so that the error count below covers this case alone.
        Lines().clear();
        const char *event = c.version == 3 ? "subObjectMain\n" : "eventObjectUpdate\n";
        const char *end   = c.version == 3 ? "\nendsub\n" : "\nendevent\n";
        // The good file has a function as well as an event. Code and function count are therefore
        // not empty when they are noted, and a failure that wiped the whole store would show as
        // clearly as one that left too much.
        std::string good  = std::string(c.version == 3 ? "function Kept\nTempValue0 = 1\nendfunction\n" : "publicfunction Kept\ntemp0 = 1\nendfunction\n")
                           + event + (c.version == 3 ? "TempValue1 = 2" : "temp1 = 2") + end;
        Script("Good.txt", good);
        Compile(c.version, "Good.txt", 1);
        ASSERT_EQ(Legacy::gameMode, 1);
        // Noted between the two compiles: this is the state that the failed file has to give back.
        std::vector<int32> code = Code(c.version), jumps = Jumps(c.version);
        int32 functions = c.version == 3 ? Legacy::v3::state.scriptStore.scriptFunctionCount : Legacy::v4::state.scriptStore.scriptFunctionCount;

        // A function before the event: it goes with the rest of the file.
        const char *lost = c.version == 3 ? "function Lost\nendfunction\n" : "publicfunction Lost\nendfunction\n";
        Script("Err.txt", lost + std::string(event) + c.body + end);
        Compile(c.version, "Err.txt", 2);
        // Mode 1 is what a successful compile leaves in place, and 4 is the script-error screen.
        EXPECT_EQ(Legacy::gameMode, 4);
        EXPECT_EQ(ErrorText(), c.message);
        EXPECT_EQ(Errors(), 1);

        EXPECT_EQ(Code(c.version), code);
        EXPECT_EQ(Jumps(c.version), jumps);
        // Type 2 must have no entry point, or its event would start at words that have been taken
        // back.
        EXPECT_EQ(FirstEvent(c.version, 2).scriptCodePtr, LEGACY_EMPTY_CODE_PTR);
        EXPECT_EQ(c.version == 3 ? Legacy::v3::state.scriptStore.scriptFunctionCount : Legacy::v4::state.scriptStore.scriptFunctionCount, functions);
        const int32 *words = c.version == 3 ? Legacy::v3::state.scriptStore.scriptCode : Legacy::v4::state.scriptStore.scriptCode;
        // Moving the position back is not enough. The words past it must be 0 again too, so the 64
        // words behind the good file's code are looked at directly.
        for (int32 w = (int32)code.size(); w < (int32)code.size() + 0x40; ++w) ASSERT_EQ(words[w], 0) << "word " << w;
        ExpectStoreIntact(c.version);
    }
}

// Here the source is the whole file and nothing is compiled before it, so lines count from 1 and a
// failure has to bring the code position back to 0.
TEST_F(CompilerTest, DeclarationErrorsAndFullTables)
{
    struct Case {
        int32 version;
        std::string source;
        std::string message;
    };
    const std::string longName(40, 'N');
    // The two long sources overfill the tables of names: 100 aliases in v3, and in v4 480 values
    // on top of the built-in ones. Both messages carry the file but no line.
    std::string v3Aliases, v4Values;
    for (int32 a = 0; a < 100; ++a) v3Aliases += "#alias " + std::to_string(a) + ":A" + std::to_string(a) + "\n";
    for (int32 v = 0; v < 480; ++v) v4Values += "publicvalue V" + std::to_string(v) + " = 1\n";
    const std::vector<Case> cases = {
        { 4, "publicalias 1:" + longName + "\n", "SCRIPT ERROR: Name too long\nNAME: " + longName + "\nLINE: 1\nFILE: Err.txt" },
        { 4, "publicfunction " + longName + "\nendfunction\n", "SCRIPT ERROR: Name too long\nNAME: " + longName + "\nLINE: 1\nFILE: Err.txt" },
        { 3, "#alias " + longName + ":X\n", "SCRIPT ERROR: Name too long\nNAME: " + longName + "\nLINE: 1\nFILE: Err.txt" },
        { 3, v3Aliases + "subObjectMain\nTempValue0 = 1\nendsub\n", "SCRIPT ERROR: Too many aliases\nFILE: Err.txt" },
        { 4, v4Values + "eventObjectUpdate\ntemp0 = 1\nendevent\n", "SCRIPT ERROR: Too many aliases, static values, and tables\nFILE: Err.txt" },
        { 4, "publictable Big[262143]\n", "SCRIPT ERROR: Script code full\nLINE: 1\nFILE: Err.txt" },
        { 4, "eventObjectUpdate\ntemp0 = 1\n", "SCRIPT ERROR: Structure not closed\nSTRUCTURE: eventObjectUpdate\nLINE: 1\nFILE: Err.txt" },
        { 3, "subObjectDraw\n#platform: Mobile\nTempValue0 = 1", "SCRIPT ERROR: Structure not closed\nSTRUCTURE: subObjectDraw\nLINE: 1\nFILE: Err.txt" },
        { 4, "eventObjectUpdate\nswitch temp0\ncase 1:\n", "SCRIPT ERROR: Structure not closed\nSTRUCTURE: switch\nLINE: 2\nFILE: Err.txt" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        Legacy::v3::ClearScriptData();
        Legacy::v4::ClearScriptData();
        Legacy::gameMode = 1;
        Lines().clear();
        CompileText(c.version, c.source, "Err.txt");
        EXPECT_EQ(Legacy::gameMode, 4);
        EXPECT_EQ(ErrorText(), c.message);
        // Static values and tables live in the code as well, so 0 here shows that the words of
        // declarations are taken back along with those of statements.
        EXPECT_EQ(c.version == 3 ? Legacy::v3::state.scriptStore.scriptCodePos : Legacy::v4::state.scriptStore.scriptCodePos, 0);
        // The v4 list must be down to its built-in values again. This holds for the v3 cases too,
        // since v4 was cleared and compiled nothing.
        EXPECT_EQ(Legacy::v4::state.scriptValueListCount, LEGACY_V4_BUILTIN_VALUES);
        ExpectStoreIntact(c.version);
    }
}

TEST_F(CompilerTest, WarningsLeaveCompilationGoing)
{
    CompileText(4, "reservefunction Twice\nreservefunction Twice\npublicalias 1:true\npublictable T[nothing]\n"
                   "eventObjectUpdate\nswitch temp0\ncase nothing:\nbreak\nendswitch\nswitch temp0\ncase 1:\nif temp0 == 1\nbreak\nendif\n"
                   "break\nendswitch\ntemp0 = 1x\nAbs(temp0, temp1)\nendevent\n");
    EXPECT_EQ(Legacy::gameMode, 1) << Legacy::scriptErrorMessage;
    for (const char *warning : {
             "WARNING: Function Twice has already been reserved!",
             "WARNING: Variable Name 'true' has already been used!",
             "WARNING: Unable to parse table size!",
             "WARNING: unable to convert case string \"nothing\" to int32, on line 6",
             "WARNING: unable to read case string \"nothing\" as an int32, on line 7",
             "WARNING: break outside the cases of a switch leaves through the record of another structure, on line 13",
             "WARNING: \"1x\" is read as a number although it holds characters that are no digits, on line 17",
             "WARNING: Abs takes 1 operands: the others are ignored, on line 18",
         })
        EXPECT_TRUE(HasLine(PRINT_NORMAL, warning)) << warning;
}

// Whether a source compiles or fails is left open here. What counts is that both compilers return
// and that every position and count stays within its table.
TEST_F(CompilerTest, BadInputNeverBreaksTheStoreOrHangs)
{
    std::vector<std::string> sources;
    // Bytes that look random, with and without line ends.
    uint32 state = 12345;
    // The start value is fixed, so every run sees the same bytes. Files 0, 2 and 4 have each line
    // end replaced and form a single line of 20000 bytes; files 1, 3 and 5 keep theirs.
    for (int32 file = 0; file < 6; ++file) {
        std::string bytes;
        for (int32 i = 0; i < 20000; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            char byte = (char)(state & 0xFF);
            if (file % 2 == 0 && byte == '\n')
                byte = 'x';
            bytes += byte;
        }
        sources.push_back(bytes);
    }
    // Statements close to and past every limit, in and out of events.
    sources.push_back("eventObjectUpdate\n" + Repeat("switch temp0\n", 1030));
    // With room for 1024 open structures, 1030 go just past the limit, once in each generation's
    // language.
    sources.push_back("subObjectMain\n" + Repeat("while TempValue0 < 1\n", 1030));
    sources.push_back(std::string(10000, 'a') + "\n" + std::string(10000, '"') + "\n" + std::string(10000, '/'));
    // The commas stand inside quotes: v4 keeps them as text, while v3 ends an operand at each one.
    sources.push_back("eventObjectUpdate\n" + Repeat("Print(\"" + std::string(200, ',') + "\",0,0)\n", 2000) + "endevent\n");
    std::string functions;
    // Even numbers define a function and odd ones reserve one, in the v4 spelling. The next loop
    // adds definitions and reservations in the v3 spelling, so the one source presses on the
    // function tables of both generations.
    for (int32 f = 0; f < 600; ++f)
        functions += (f % 2 ? "reservefunction F" : "publicfunction G") + std::to_string(f) + (f % 2 ? "\n" : "\nendfunction\n");
    for (int32 f = 0; f < 600; ++f) functions += "function H" + std::to_string(f) + "\nendfunction\n#function R" + std::to_string(f) + "\n";
    sources.push_back(functions);
    // This is 300000 values, more than the 262144 words refused above, and the table is not closed
    // either.
    sources.push_back("publictable T\n" + Repeat("1,2,3,4,5,6,7,8,9,10\n", 30000));
    // The labels are the two ends of int32. The number of values between them, 4294967296, does
    // not fit an int32, so a table size worked out in 32 bits would wrap.
    sources.push_back("eventObjectUpdate\nswitch temp0\ncase -2147483648:\ncase 2147483647:\nendswitch\nendevent\n");
    sources.push_back("eventObjectUpdate\n[[[[]]]]](((,,,)))\"\"\"\nendevent\n");

    for (size_t s = 0; s < sources.size(); ++s) {
        SCOPED_TRACE(s);
        // Each source goes through both compilers, whichever language it was written in: the wrong
        // language is bad input too.
        for (int32 version : { 3, 4 }) {
            Legacy::v3::ClearScriptData();
            Legacy::v4::ClearScriptData();
            Legacy::gameMode = 1;
            CompileText(version, sources[s], "Bad.txt");
            ExpectStoreIntact(version);
            // A full table is allowed, so the counts may equal the size, unlike the code and jump
            // positions, which must stay below it.
            EXPECT_LE(version == 3 ? Legacy::v3::state.scriptStore.scriptFunctionCount : Legacy::v4::state.scriptStore.scriptFunctionCount,
                      LEGACY_FUNCTION_COUNT);
            EXPECT_LE(Legacy::v4::state.scriptValueListCount, LEGACY_V4_VALUE_COUNT);
            EXPECT_LE(Legacy::v3::state.aliasCount, LEGACY_V3_ALIAS_COUNT);
            // A failed file leaves no entry point behind.
            if (Legacy::gameMode == 4) {
                EXPECT_EQ(FirstEvent(version).scriptCodePtr, LEGACY_EMPTY_CODE_PTR);
            }
        }
    }
}

// A script that is not there and a type number outside the tables are passed over quietly: the
// mode stays 1, no error is logged and no word is written. There.txt exists, so for 256 and -1 the
// type number alone stops the compile.
TEST_F(CompilerTest, AMissingFileOrATypePastTheTablesCompilesNothing)
{
    Script("There.txt", "eventObjectUpdate\ntemp0 = 1\nendevent\n");
    for (int32 version : { 3, 4 }) {
        SCOPED_TRACE(version);
        Lines().clear();
        Compile(version, "Missing.txt", 1);
        Compile(version, "There.txt", 256);
        Compile(version, "There.txt", -1);
        EXPECT_EQ(Legacy::gameMode, 1);
        EXPECT_EQ(Errors(), 0);
        EXPECT_TRUE(Code(version).empty());
        EXPECT_EQ(FirstEvent(version).scriptCodePtr, LEGACY_EMPTY_CODE_PTR);
    }
}
