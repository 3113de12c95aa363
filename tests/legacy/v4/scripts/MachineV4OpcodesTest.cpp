// The v4 opcodes outside the block structure: entities, tables, draw lists, palettes, the stage
// folder test, text output, native-function binding and the tile collision sides.
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "legacy/v4/scripts/ScriptTableV4.hpp"
#include <cstring>
#include <gtest/gtest.h>

#include "support/MachineV4Assembler.hpp"
#include "support/TempFolder.hpp"

#include "scene/Scene.hpp"
#include "graphics/Drawing.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/presentation/LegacyTextMenu.hpp"

namespace Zelk::Legacy::v4
{
using namespace ZelkTest;

namespace
{

// ResetMachineV4 runs before each test, so a test starts from a fresh machine and sets up only
// what it needs. State kept in the engine's own globals, such as palettes, layouts, draw lists and
// menus, is put back by hand at the end of the tests that change it; a new test should do the
// same, or its values may reach the next one.
class MachineV4Opcodes : public ::testing::Test
{
protected:
    void SetUp() override { ResetMachineV4(); }

    UserFolder folder{ "opcodes4" }; // the log goes here
};

// Flattens each opcode and the words of its operands into one code stream, closes it with OP_END
// and runs it as the given event on the given entity slot. Instructions passed in one call run in
// order within a single script, so a later one sees what an earlier one stored.
void RunCode(std::initializer_list<std::pair<ScriptOpcodes, std::vector<Operand>>> instructions, uint8 event = 0, int32 slot = 0)
{
    ScriptAssembler a;
    for (const auto &[op, operands] : instructions) {
        // An operand can take several words, so the words are appended one after another behind
        // the opcode.
        a.code.push_back(op);
        for (const Operand &operand : operands) a.code.insert(a.code.end(), operand.words.begin(), operand.words.end());
    }
    a.Op(OP_END);
    RunEvent(a, event, slot);
}

} // namespace

TEST_F(MachineV4Opcodes, EntitiesAreResetCreatedAndCopied)
{
    // A leftover value, so that the check for 0 below proves the reset clears the slot instead of
    // only filling in the fields it is given.
    state.objectEntityList[50].values[3] = 9;
    RunCode({ { OP_RESET_OBJECT_ENTITY, { I(50), I(4), I(2), I(0x10000), I(0x20000) } } });
    const Entity &reset = state.objectEntityList[50];
    EXPECT_EQ(reset.type, 4);
    EXPECT_EQ(reset.propertyValue, 2);
    EXPECT_EQ(reset.xpos, 0x10000);
    EXPECT_EQ(reset.ypos, 0x20000);
    EXPECT_EQ(reset.scale, 512);
    EXPECT_EQ(reset.drawOrder, 3);
    EXPECT_EQ(reset.priority, PRIORITY_ON_SCREEN);
    // With flags of 0 or 1, the sum is 3 only when all three are set.
    EXPECT_EQ(reset.visible + reset.tileCollisions + reset.objectInteractions, 3);
    EXPECT_EQ(reset.values[3], 0);

    // The temporary cursor steps past a slot in use and wraps from 1183 to 1056.
    state.scriptEng.arrayPosition[LEGACY_V4_TEMPOBJECT_POS]   = 1183;
    // Marks the slot under the cursor as used, so the creation has to move on; its type 9 must
    // still be there afterwards.
    state.objectEntityList[1183].type = 9;
    RunCode({ { OP_CREATE_TEMP_OBJECT, { I(7), I(1), I(5), I(6) } } });
    EXPECT_EQ(state.scriptEng.arrayPosition[LEGACY_V4_TEMPOBJECT_POS], 1056);
    EXPECT_EQ(state.objectEntityList[1056].type, 7);
    // A temporary object is created with PRIORITY_ALWAYS, while the plain reset above gives
    // PRIORITY_ON_SCREEN.
    EXPECT_EQ(state.objectEntityList[1056].priority, PRIORITY_ALWAYS);
    EXPECT_EQ(state.objectEntityList[1183].type, 9);
    // Slot 1056 now holds type 7 and counts as used, so this second creation lands on 1057.
    RunCode({ { OP_CREATE_TEMP_OBJECT, { I(8), I(0), I(0), I(0) } } });
    EXPECT_EQ(state.scriptEng.arrayPosition[LEGACY_V4_TEMPOBJECT_POS], 1057);

    // Values by number, and whole entities copied upward in order, cut at the end of the list.
    RunCode({ { OP_SET_OBJECT_VALUE, { I(42), I(47), I(60) } },
          { OP_SET_OBJECT_VALUE, { I(43), I(48), I(60) } },
          { OP_GET_OBJECT_VALUE, { V(VAR_TEMP0), I(47), I(60) } },
          { OP_GET_OBJECT_VALUE, { V(VAR_TEMP1), I(-1), I(60) } },
          { OP_COPY_OBJECT, { I(61), I(60), I(2) } },
          { OP_COPY_OBJECT, { I(2366), I(60), I(100) } },
          { OP_RESET_OBJECT_ENTITY, { I(LEGACY_V4_ENTITY_COUNT), I(1), I(0), I(0), I(0) } } });
    EXPECT_EQ(state.scriptEng.tempValue[0], 42);
    // Value number -1 selects nothing, so the opcode stores nothing and the variable keeps the 0
    // it had.
    EXPECT_EQ(state.scriptEng.tempValue[1], 0);
    EXPECT_EQ(state.objectEntityList[61].values[47], 42);
    // The order of copying shows here: slot 60 goes to 61 first, then the new 61 goes to 62, so 62
    // also holds 42. A block move that kept the old source would leave the former contents of 61
    // in it.
    EXPECT_EQ(state.objectEntityList[62].values[47], 42);
    // The copy to 2366 asks for 100 entities but stops at 2367, the last slot. That slot receives
    // entity 61, which the earlier copy already filled with 42.
    EXPECT_EQ(state.objectEntityList[2367].values[47], 42);

    // The activity window widened to a screen 500 pixels wide.
    RunCode({ { OP_SET_OBJECT_RANGE, { I(500) } } });
    // 250 is half the new width, so 250 - SCREEN_CENTERX is the extra half width. The left borders
    // grow by it and the right ones are the new width plus the margin, less the same amount. With
    // a centre of 212, for example, it is 38, which gives 166 for X1 and 590 for X2.
    EXPECT_EQ(Legacy::OBJECT_BORDER_X1, 128 + 250 - Legacy::SCREEN_CENTERX);
    EXPECT_EQ(Legacy::OBJECT_BORDER_X2, 500 + 128 - (250 - Legacy::SCREEN_CENTERX));
    EXPECT_EQ(Legacy::OBJECT_BORDER_X3, 32 + 250 - Legacy::SCREEN_CENTERX);
    EXPECT_EQ(Legacy::OBJECT_BORDER_X4, 500 + 32 - (250 - Legacy::SCREEN_CENTERX));
    // The borders are globals, so the window is set back to the normal screen width.
    RunCode({ { OP_SET_OBJECT_RANGE, { I(Legacy::SCREEN_XSIZE) } } });
}

TEST_F(MachineV4Opcodes, TablesAndDrawListsStayInsideTheirBounds)
{
    // A static table of three words at 3000.
    state.scriptStore.scriptCode[3000] = 3;
    // The word at 3000 is the length and the entries follow it, so index 2 is the word at 3003.
    // The 99 at 3004 lies just past the table and shows whether an access at index 3 gets through.
    state.scriptStore.scriptCode[3001] = 10, state.scriptStore.scriptCode[3002] = 20, state.scriptStore.scriptCode[3003] = 30, state.scriptStore.scriptCode[3004] = 99;
    // A marker for the three reads that must be refused: index 3, index -1 and a table at a
    // negative position. A refused read leaves its output alone, so -7 must survive.
    state.scriptEng.tempValue[1] = state.scriptEng.tempValue[2] = state.scriptEng.tempValue[3] = -7;
    RunCode({ { OP_GET_TABLE_VALUE, { V(VAR_TEMP0), I(2), I(3000) } },
          { OP_GET_TABLE_VALUE, { V(VAR_TEMP1), I(3), I(3000) } },
          { OP_GET_TABLE_VALUE, { V(VAR_TEMP2), I(-1), I(3000) } },
          { OP_GET_TABLE_VALUE, { V(VAR_TEMP3), I(0), I(-5) } },
          { OP_SET_TABLE_VALUE, { I(55), I(0), I(3000) } },
          { OP_SET_TABLE_VALUE, { I(66), I(3), I(3000) } } });
    EXPECT_EQ(state.scriptEng.tempValue[0], 30);
    EXPECT_EQ(state.scriptEng.tempValue[1], -7);
    EXPECT_EQ(state.scriptEng.tempValue[2], -7);
    EXPECT_EQ(state.scriptEng.tempValue[3], -7);
    EXPECT_EQ(state.scriptStore.scriptCode[3001], 55);
    EXPECT_EQ(state.scriptStore.scriptCode[3004], 99);
    // A table whose length runs past the code reads nothing past it.
    state.scriptStore.scriptCode[LEGACY_SCRIPTCODE_SIZE - 2] = 100;
    // Index 5 is below the stated length of 100, yet its entry would be at LEGACY_SCRIPTCODE_SIZE
    // + 4, so the length check alone does not stop this read; the end of the code has to be
    // checked as well.
    RunCode({ { OP_GET_TABLE_VALUE, { V(VAR_TEMP4), I(5), I(LEGACY_SCRIPTCODE_SIZE - 2) } } });
    EXPECT_EQ(state.scriptEng.tempValue[4], 0);

    // Entities 40 and 41 go into list 3, then entry 0 is replaced by 44 and read back. The last
    // two instructions name a list and an entry just past the valid ones and must change nothing.
    RunCode({ { OP_ADD_DRAW_LIST_ENTITY_REF, { I(3), I(40) } },
          { OP_ADD_DRAW_LIST_ENTITY_REF, { I(3), I(41) } },
          { OP_SET_DRAW_LIST_ENTITY_REF, { I(44), I(3), I(0) } },
          { OP_GET_DRAW_LIST_ENTITY_REF, { V(VAR_TEMP5), I(3), I(0) } },
          { OP_ADD_DRAW_LIST_ENTITY_REF, { I(8), I(1) } },
          { OP_SET_DRAW_LIST_ENTITY_REF, { I(1), I(3), I(LEGACY_DRAWLIST_ENTRIES) } } });
    // The size is still 2: replacing an entry does not lengthen the list, and neither does the
    // write past its end.
    EXPECT_EQ(Legacy::drawListEntries[3].listSize, 2);
    EXPECT_EQ(state.scriptEng.tempValue[5], 44);
    EXPECT_EQ(Legacy::drawListEntries[3].entityRefs[1], 41);
    // A full list takes no more entries.
    Legacy::drawListEntries[4].listSize = LEGACY_DRAWLIST_ENTRIES;
    // Only the size of list 4 was raised to the limit, which is enough for the append to be
    // refused. Clearing list 3 brings its size back to 0.
    RunCode({ { OP_ADD_DRAW_LIST_ENTITY_REF, { I(4), I(9) } }, { OP_CLEAR_DRAW_LIST, { I(3) } } });
    EXPECT_EQ(Legacy::drawListEntries[4].listSize, LEGACY_DRAWLIST_ENTRIES);
    EXPECT_EQ(Legacy::drawListEntries[3].listSize, 0);
    Legacy::drawListEntries[4].listSize = 0;
}

TEST_F(MachineV4Opcodes, PaletteEntriesConvertAndBanksAreChecked)
{
    // The checks for 0 below need every bank to start empty.
    memset(Legacy::fullPalette, 0, sizeof(Legacy::fullPalette));
    RunCode({ { OP_SET_PALETTE_ENTRY, { I(2), I(5), I(0xFF8040) } },
          { OP_GET_PALETTE_ENTRY, { I(2), I(5), V(VAR_TEMP0) } },
          { OP_SET_PALETTE_ENTRY, { I(9), I(5), I(0xFFFFFF) } },
          { OP_COPY_PALETTE, { I(2), I(5), I(3), I(254), I(4) } },
          { OP_COPY_PALETTE, { I(2), I(5), I(9), I(0), I(1) } } });
    // The colour is packed into 5, 6 and 5 bits: 0xFF gives 31, 0x80 gives 32 and 0x40 gives 8, so
    // the entry is 0xF800 + 0x400 + 8 = 0xFC08.
    EXPECT_EQ(Legacy::fullPalette[2][5], 0xFC08);
    // Unpacking shifts the bits back without refilling the lost low ones, so red returns as 0xF8
    // and not 0xFF.
    EXPECT_EQ(state.scriptEng.tempValue[0], 0xF88040);
    EXPECT_EQ(Legacy::fullPalette[3][254], 0xFC08);
    // The copy of four entries starts at 254 and is cut at the end of the bank. Entry 255 receives
    // the empty entry 6 of bank 2.
    EXPECT_EQ(Legacy::fullPalette[3][255], 0);
    // Bank 9 must be refused and not reduced to its low three bits, which would put the white
    // colour, or the copy, into bank 1.
    EXPECT_EQ(Legacy::fullPalette[1][5], 0);

    // Entries 10 to 13 hold 1, 2, 3, 4. A rotation with direction 1 moves each one up and brings
    // the last round to the front, giving 4, 1, 2, 3.
    for (int32 i = 0; i < 4; ++i) Legacy::fullPalette[1][10 + i] = (uint16)(i + 1);
    RunCode({ { OP_ROTATE_PALETTE, { I(1), I(10), I(13), I(1) } } });
    EXPECT_EQ(Legacy::fullPalette[1][10], 4);
    EXPECT_EQ(Legacy::fullPalette[1][11], 1);
    // Direction 0 undoes the first rotation. The range that runs backwards from 13 to 10 and the
    // one on bank 8 must do nothing, or the order 1, 2, 3, 4 checked below would be lost.
    RunCode({ { OP_ROTATE_PALETTE, { I(1), I(10), I(13), I(0) } }, { OP_ROTATE_PALETTE, { I(1), I(13), I(10), I(0) } },
          { OP_ROTATE_PALETTE, { I(8), I(0), I(255), I(1) } } });
    EXPECT_EQ(Legacy::fullPalette[1][10], 1);
    EXPECT_EQ(Legacy::fullPalette[1][13], 4);
}

TEST_F(MachineV4Opcodes, CurrentStageFolderMatchesItsNameOrItsEnd)
{
    SceneListEntry scenes[1] = {};
    strcpy(scenes[0].folder, "Meadow");
    // The scene list is replaced by an array on this test's stack, so sceneInfo and the list
    // length must be restored before the test returns, or listData would point at dead memory.
    SceneInfo saved        = sceneInfo;
    sceneInfo.listData     = scenes;
    sceneInfo.listPos      = 0;
    const int32 savedLength = sceneListLength;
    sceneListLength         = 1;
    struct Case {
        const char *text;
        int32 expected;
    };
    // The comparison ignores case and accepts the end of the folder name, so "dow" and "meadow"
    // both match "Meadow". A text longer than the name fails when a letter follows it, as in
    // "Meadows", but passes when a space does, as in "Meadow Path".
    for (const Case c : { Case{ "dow", 1 }, Case{ "meadow", 1 }, Case{ "Meadows", 0 }, Case{ "Meadow Path", 1 }, Case{ "daw", 0 },
                          Case{ "x", 0 } }) {
        SCOPED_TRACE(c.text);
        RunCode({ { OP_CHECK_CURRENT_STAGE_FOLDER, { S(c.text) } } });
        EXPECT_EQ(state.scriptEng.checkResult, c.expected);
    }
    sceneInfo       = saved;
    sceneListLength = savedLength;
}

namespace
{

// What the last native call received. Tests clear it before each run, so a pointer or count left
// from an earlier call cannot satisfy a check.
struct NativeCall {
    int32 *p[4];
    std::string text;
    int32 calls;
} nativeCall;

// Stands in for a bound native function: it records its arguments and adds 100 to the first
// parameter, so a test can see whether the change gets back to the script variable.
void RecordingNative(int32 *param1, int32 *param2, int32 *param3, int32 *param4, const char *text)
{
    nativeCall.p[0] = param1, nativeCall.p[1] = param2, nativeCall.p[2] = param3, nativeCall.p[3] = param4;
    // A std::string cannot be built from a null pointer, so a call without text is recorded as
    // "(none)".
    nativeCall.text = text ? text : "(none)";
    ++nativeCall.calls;
    if (param1)
        *param1 += 100;
}

} // namespace

TEST_F(MachineV4Opcodes, NativeCallsBindRegistersAndWriteBack)
{
    // The whole binding table is copied and written back at the end, since the test rebinds two of
    // its entries.
    NativeFunction saved[LEGACY_NATIVEFUNCTION_COUNT];
    memcpy(saved, state.nativeFunction, sizeof(saved));
    state.nativeFunction[47] = RecordingNative;
    state.nativeFunction[46] = nullptr;

    nativeCall = {};
    RunCode({ { OP_CALL_NATIVE_FUNCTION2, { I(47), V(VAR_TEMP0), V(VAR_TEMP1) } } });
    // Operand 0 is the function number, so the parameters start at operand 1. The function gets
    // the address of the operand register, not of the variable; the variable changes because the
    // register is written back after the call.
    EXPECT_EQ(nativeCall.p[0], &state.scriptEng.operands[1]);
    EXPECT_EQ(nativeCall.p[1], &state.scriptEng.operands[2]);
    EXPECT_EQ(nativeCall.text, "(none)");
    EXPECT_EQ(state.scriptEng.tempValue[0], 100) << "what the function stores reaches the variable";

    nativeCall = {};
    RunCode({ { OP_CALL_NATIVE_FUNCTION2, { I(47), S("Data/x.bin"), V(VAR_TEMP1) } } });
    // With two parameters, a string in first place travels as the text argument and the register
    // behind it moves up to become the first parameter, leaving the second null.
    EXPECT_EQ(nativeCall.p[0], &state.scriptEng.operands[2]);
    EXPECT_EQ(nativeCall.p[1], nullptr);
    EXPECT_EQ(nativeCall.text, "Data/x.bin");
    EXPECT_EQ(state.scriptEng.tempValue[1], 100);

    nativeCall = {};
    RunCode({ { OP_CALL_NATIVE_FUNCTION4, { I(47), V(VAR_TEMP2), S("t"), V(VAR_TEMP3), V(VAR_TEMP4) } } });
    EXPECT_EQ(nativeCall.p[0], &state.scriptEng.operands[1]);
    // With four parameters nothing moves up: the place of the string stays null and the registers
    // after it keep their own positions.
    EXPECT_EQ(nativeCall.p[1], nullptr);
    EXPECT_EQ(nativeCall.p[2], &state.scriptEng.operands[3]);
    EXPECT_EQ(nativeCall.p[3], &state.scriptEng.operands[4]);
    EXPECT_EQ(nativeCall.text, "t");

    nativeCall = {};
    RunCode({ { OP_CALL_NATIVE_FUNCTION, { I(47) } },
          { OP_CALL_NATIVE_FUNCTION, { I(46) } },
          { OP_CALL_NATIVE_FUNCTION, { I(48) } },
          { OP_CALL_NATIVE_FUNCTION, { I(-1) } } });
    // Of the four calls only the one to 47 reaches a function. The empty entry 46 and the numbers
    // 48 and -1 are skipped, and a call without parameters passes null pointers.
    EXPECT_EQ(nativeCall.calls, 1);
    EXPECT_EQ(nativeCall.p[0], nullptr);
    memcpy(state.nativeFunction, saved, sizeof(saved));
}

TEST_F(MachineV4Opcodes, PrintWritesOneLineWithoutItsEnds)
{
    LogCapture log;
    // The second operand chooses between number and text: 1 prints 42 as digits, 0 prints the
    // string.
    RunCode({ { OP_PRINT, { I(42), I(1), I(0) } }, { OP_PRINT, { S("apples"), I(0), I(1) } } });
    // Asserted, not just expected, because the lines below index into the captured entries.
    ASSERT_GE(log.captured.size(), 2u);
    EXPECT_EQ(log.captured[0], "42");
    EXPECT_EQ(log.captured[1], "apples");
    // The two prints pass different last operands, yet each arrives as its own entry and the flag
    // is set once both are done.
    EXPECT_TRUE(useEndLine);
}

TEST_F(MachineV4Opcodes, MovementAndControl)
{
    // RunCode uses slot 0 unless told otherwise, so this is the entity the opcodes act on.
    Entity &e  = state.objectEntityList[0];
    e.xvel     = 0x18000;
    e.yvel     = -0x10000;
    e.xpos     = 0x7FFF0000;
    RunCode({ { OP_PROCESS_OBJECT_MOVEMENT, {} } });
    // 0x7FFF0000 + 0x18000 passes the largest int32 and must wrap to a negative position. Signed
    // overflow is undefined in C++, so the opcode has to add in a way that wraps.
    EXPECT_EQ(e.xpos, (int32)0x80008000u);
    EXPECT_EQ(e.ypos, -0x10000);

    // Control mode -1 means no input is copied into the entity, so the odd value 7 in its button
    // field must survive.
    e.controlMode = -1;
    e.up          = 7;
    RunCode({ { OP_PROCESS_OBJECT_CONTROL, {} } });
    EXPECT_EQ(e.up, 7);
}

TEST_F(MachineV4Opcodes, ScriptFramesAreAppendedOnlyAtStartUp)
{
    scriptFrameCount                   = 0;
    state.scriptStore.objectScriptList[0].frameListOffset = 0;
    // Outside start-up the instruction is read but adds no frame.
    RunCode({ { OP_SPRITE_FRAME, { I(-8), I(-16), I(16), I(32), I(64), I(96) } } }, EVENT_UPDATE, 0);
    EXPECT_EQ(scriptFrameCount, 0);
    RunCode({ { OP_SPRITE_FRAME, { I(-8), I(-16), I(16), I(32), I(64), I(96) } },
              { OP_EDIT_FRAME, { I(0), I(1), I(2), I(3), I(4), I(5), I(6) } },
              { OP_EDIT_FRAME, { I(-1), I(1), I(2), I(3), I(4), I(5), I(6) } } },
            2, LEGACY_V4_TEMPENTITY_START);
    // One frame was appended, and the edit of frame 0 then overwrote its six values with 1 to 6
    // without adding another. The edit of frame -1 is ignored.
    EXPECT_EQ(scriptFrameCount, 1);
    EXPECT_EQ(scriptFrames[0].pivotX, 1);
    EXPECT_EQ(scriptFrames[0].sprY, 6);
    // Pretends the frame table is full; the count must stay put, as one more frame would be
    // written past the array.
    scriptFrameCount = LEGACY_FRAME_COUNT;
    RunCode({ { OP_SPRITE_FRAME, { I(0), I(0), I(1), I(1), I(0), I(0) } } }, EVENT_STARTUP, LEGACY_V4_TEMPENTITY_START);
    EXPECT_EQ(scriptFrameCount, LEGACY_FRAME_COUNT);
    scriptFrameCount = 0;
    memset(scriptFrames, 0, sizeof(scriptFrames));
}

TEST_F(MachineV4Opcodes, FadesAndPaletteLines)
{
    // The alpha is first cut to 16 bits and then limited to 255. So -1 becomes 65535 and ends as
    // 255, while 0x10005 loses its high bit and ends as 5.
    for (const std::pair<int32, int32> &c : { std::pair{ 300, 255 }, { -1, 255 }, { 200, 200 }, { 0x10005, 5 } }) {
        RunCode({ { OP_SET_SCREEN_FADE, { I(0x1FF), I(2), I(3), I(c.first) } } });
        EXPECT_EQ(fadeA, c.second);
        EXPECT_EQ(fadeR, 0xFF);
        EXPECT_EQ(fadeMode, 1);
    }
    fadeMode = 0;

    memset(gfxLineBuffer, 0, sizeof(gfxLineBuffer));
    // The range from 230 to 400 is cut at the last line, 239. The one starting at -5 is refused as
    // a whole, not trimmed to start at 0, and so is bank 9.
    RunCode({ { OP_SET_ACTIVE_PALETTE, { I(3), I(230), I(400) } }, { OP_SET_ACTIVE_PALETTE, { I(2), I(-5), I(10) } },
              { OP_SET_ACTIVE_PALETTE, { I(9), I(0), I(10) } } });
    EXPECT_EQ(gfxLineBuffer[229], 0);
    EXPECT_EQ(gfxLineBuffer[230], 3);
    EXPECT_EQ(gfxLineBuffer[239], 3);
    EXPECT_EQ(gfxLineBuffer[0], 0);
    EXPECT_EQ(activePalette, fullPalette[0]);
    RunCode({ { OP_SET_ACTIVE_PALETTE, { I(5), I(0), I(1) } } });
    EXPECT_EQ(activePalette, fullPalette[5]);
    memset(gfxLineBuffer, 0, sizeof(gfxLineBuffer));
    activePalette = fullPalette[0];
}

TEST_F(MachineV4Opcodes, TileInfoReadsOnePlaneAndWritesTheOther)
{
    memset(&stageLayouts[0], 0, sizeof(stageLayouts[0]));
    stageLayouts[0].tiles[1 * LEGACY_LAYER_SIZE + 2] = 5; // chunk 5 at cell (2, 1)
    // A chunk is 128 pixels wide and a tile 16, so the point is x = 304, y = 192.
    const int32 x = 2 * 128 + 3 * 16, y = 128 + 4 * 16; // tile (3, 4) of the chunk
    // Each chunk has 64 tiles in rows of eight, so the index is 320 + 32 + 3 = 355.
    const int32 t = 5 * 64 + 4 * 8 + 3;
    tiles128x128.tileIndex[t]        = 77;
    tiles128x128.collisionFlags[1][t] = 2;
    collisionMasks[0].flags[77]       = 1;
    collisionMasks[1].flags[77]       = 3;
    RunCode({ { OP_GET16X16_TILE_INFO, { V(VAR_TEMP0), I(x), I(y), I(0) } },
              { OP_GET16X16_TILE_INFO, { V(VAR_TEMP1), I(x), I(y), I(4) } },
              { OP_GET16X16_TILE_INFO, { V(VAR_TEMP2), I(x), I(y), I(5) } },
              { OP_GET16X16_TILE_INFO, { V(VAR_TEMP3), I(x), I(y), I(7) } },
              { OP_SET16X16_TILE_INFO, { I(9), I(x), I(y), I(5) } },
              { OP_GET16X16_TILE_INFO, { V(VAR_TEMP4), I(-1), I(y), I(0) } },
              { OP_GET_TILE_LAYER_ENTRY, { V(VAR_TEMP5), I(0), I(2), I(1) } },
              { OP_SET_TILE_LAYER_ENTRY, { I(0x10006), I(0), I(3), I(1) } },
              { OP_SET_TILE_LAYER_ENTRY, { I(1), I(9), I(3), I(1) } } });
    EXPECT_EQ(state.scriptEng.tempValue[0], 77);
    EXPECT_EQ(state.scriptEng.tempValue[1], 2);
    EXPECT_EQ(state.scriptEng.tempValue[2], 1);
    // Kind 7 is read before the write of 9, so it still sees 3 in plane 1.
    EXPECT_EQ(state.scriptEng.tempValue[3], 3);
    // Kind 5 reads the flags of plane 0, which gave 1 above, but writes those of plane 1. The 9
    // therefore lands in plane 1 and plane 0 keeps its 1.
    EXPECT_EQ(collisionMasks[1].flags[77], 9);
    EXPECT_EQ(collisionMasks[0].flags[77], 1);
    EXPECT_EQ(state.scriptEng.tempValue[4], 0);
    EXPECT_EQ(state.scriptEng.tempValue[5], 5);
    // Layer entries are 16 bits wide, so 0x10006 is stored as 6.
    EXPECT_EQ(stageLayouts[0].tiles[1 * LEGACY_LAYER_SIZE + 3], 6);
    RunCode({ { OP_SET16X16_TILE_INFO, { I(0x10010), I(x), I(y), I(0) } } });
    EXPECT_EQ(tiles128x128.tileIndex[t], 0x10);
    // The graphics position is kept in step with the tile index: a tile has 16 * 16 = 256 pixels,
    // so tile 0x10 starts at 0x1000.
    EXPECT_EQ(tiles128x128.gfxDataPos[t], 0x1000);
    memset(&tiles128x128, 0, sizeof(tiles128x128));
    memset(collisionMasks, 0, sizeof(collisionMasks));
    memset(&stageLayouts[0], 0, sizeof(stageLayouts[0]));
}

// An index outside its table inside a reading opcode gives 0, as a variable read through one does;
// only the selectors the opcodes do not know (a value number past 47, an unknown tile-info kind)
// leave the output as it was.
TEST_F(MachineV4Opcodes, BadIndexesInsideReadingOpcodesGiveZero)
{
    // Something to read at every good index, so that a read that lands shows.
    for (int32 l = 0; l < LEGACY_LAYER_COUNT; ++l) std::fill_n(stageLayouts[l].tiles, LEGACY_LAYER_SIZE * LEGACY_LAYER_SIZE, (uint16)5);
    for (Legacy::DrawList &list : Legacy::drawListEntries) std::fill_n(list.entityRefs, LEGACY_DRAWLIST_ENTRIES, 6);
    struct Case {
        const char *what;
        ScriptOpcodes op;
        std::vector<Operand> inputs;
        int32 expected;
    };
    // The sentinel differs from every value a read can give here (0, 5, 6 and 8), so an output
    // left alone cannot be mistaken for a read. farX is the first pixel beyond the layer, used as
    // a y position as well.
    const int32 sentinel = 77, farX = LEGACY_LAYER_SIZE * 128;
    const Case cases[] = {
        { "layer entry of layer 9", OP_GET_TILE_LAYER_ENTRY, { I(LEGACY_LAYER_COUNT), I(0), I(0) }, 0 },
        { "layer entry of layer -1", OP_GET_TILE_LAYER_ENTRY, { I(-1), I(0), I(0) }, 0 },
        { "layer entry past the grid", OP_GET_TILE_LAYER_ENTRY, { I(1), I(LEGACY_LAYER_SIZE), I(0) }, 0 },
        { "layer entry inside", OP_GET_TILE_LAYER_ENTRY, { I(1), I(3), I(4) }, 5 },
        { "draw list 8", OP_GET_DRAW_LIST_ENTITY_REF, { I(LEGACY_DRAWLIST_COUNT), I(0) }, 0 },
        { "draw list -1", OP_GET_DRAW_LIST_ENTITY_REF, { I(-1), I(0) }, 0 },
        { "draw-list entry past the list", OP_GET_DRAW_LIST_ENTITY_REF, { I(2), I(LEGACY_DRAWLIST_ENTRIES) }, 0 },
        { "draw-list entry -1", OP_GET_DRAW_LIST_ENTITY_REF, { I(2), I(-1) }, 0 },
        { "draw-list entry inside", OP_GET_DRAW_LIST_ENTITY_REF, { I(2), I(9) }, 6 },
        { "object value of slot -1", OP_GET_OBJECT_VALUE, { I(3), I(-1) }, 0 },
        { "object value past the entities", OP_GET_OBJECT_VALUE, { I(3), I(LEGACY_V4_ENTITY_COUNT) }, 0 },
        { "object value number 48", OP_GET_OBJECT_VALUE, { I(LEGACY_V4_ENTITY_VALUES), I(10) }, sentinel },
        { "object value number -1", OP_GET_OBJECT_VALUE, { I(-1), I(10) }, sentinel },
        { "object value inside", OP_GET_OBJECT_VALUE, { I(3), I(10) }, 8 },
        { "tile info left of layer 0", OP_GET16X16_TILE_INFO, { I(-1), I(0), I(0) }, 0 },
        { "tile info below layer 0", OP_GET16X16_TILE_INFO, { I(0), I(farX), I(3) }, 0 },
        { "tile info of an unknown kind", OP_GET16X16_TILE_INFO, { I(0), I(0), I(9) }, sentinel },
        { "tile info of an unknown kind off the layer", OP_GET16X16_TILE_INFO, { I(-1), I(0), I(9) }, sentinel },
    };
    state.objectEntityList[10].values[3] = 8;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Set again for each case, since the previous one may have overwritten it.
        state.scriptEng.tempValue[0] = sentinel;
        std::vector<Operand> operands = { V(VAR_TEMP0) };
        operands.insert(operands.end(), c.inputs.begin(), c.inputs.end());
        // Assembled here and not through RunCode, which takes an initializer list; these operands
        // are put together at run time, the output variable first.
        ScriptAssembler a;
        a.code.push_back(c.op);
        for (const Operand &operand : operands) a.code.insert(a.code.end(), operand.words.begin(), operand.words.end());
        a.Op(OP_END);
        RunEvent(a);
        EXPECT_EQ(state.scriptEng.tempValue[0], c.expected);
    }
    memset(stageLayouts, 0, sizeof(stageLayouts));
    memset(Legacy::drawListEntries, 0, sizeof(Legacy::drawListEntries));
    state.objectEntityList[10].values[3] = 0;
}

TEST_F(MachineV4Opcodes, CameraProximityAndAnimationNames)
{
    cameras[0].xpos = 100, cameras[0].ypos = 100;
    cameras[1].xpos = 1000, cameras[1].ypos = 1000;
    const int32 savedScreens = videoSettings.screenCount;
    struct Case {
        int32 screens, x, y, rx, ry, expected;
    };
    // A point is near when it lies within the range on both axes, as 10 and 10 do for 20 and 20
    // while 10 and 30 do not. A range of 0 leaves that axis out, but two zeros match nothing. Only
    // as many cameras as there are screens are asked, so the point at 1000 needs two.
    const Case cases[] = {
        { 1, 110, 110, 20, 20, 1 }, { 1, 110, 130, 20, 20, 0 }, { 1, 110, 900, 20, 0, 1 },  { 1, 900, 110, 0, 20, 1 },
        { 1, 100, 100, 0, 0, 0 },   { 1, 1000, 1000, 5, 5, 0 }, { 2, 1000, 1000, 5, 5, 1 }, { 0, 100, 100, 5, 5, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.screens << " " << c.x << "," << c.y << " " << c.rx << "," << c.ry);
        videoSettings.screenCount = c.screens;
        RunCode({ { OP_CHECK_CAMERA_PROXIMITY, { I(c.x), I(c.y), I(c.rx), I(c.ry) } } });
        EXPECT_EQ(state.scriptEng.checkResult, c.expected);
    }
    videoSettings.screenCount = savedScreens;
    cameras[0] = cameras[1] = CameraInfo{};

    AnimationFile file{};
    file.aniListOffset = 10;
    // The file owns entries 10 to 12 of the shared list, and the opcode returns the number within
    // the file: "Walk" at 12 gives 2. Case is ignored, and a name that is not found ends as 0.
    file.animCount     = 3;
    strcpy(animationList[12].name, "Walk");
    state.scriptStore.objectScriptList[0].animationFile = &file;
    RunCode({ { OP_GET_ANIMATION_BY_NAME, { V(VAR_TEMP0), S("WALK") } }, { OP_GET_ANIMATION_BY_NAME, { V(VAR_TEMP1), S("Run") } } });
    EXPECT_EQ(state.scriptEng.tempValue[0], 2);
    EXPECT_EQ(state.scriptEng.tempValue[1], 0);
    memset(animationList, 0, sizeof(animationList));

    gameMenu[1].rowCount = 4;
    // Kind 2 asks for the row count: menu 1 answers with its 4 rows, and number 2 gives 0.
    RunCode({ { OP_GET_TEXT_INFO, { V(VAR_TEMP2), I(1), I(2), I(0), I(0) } }, { OP_GET_TEXT_INFO, { V(VAR_TEMP3), I(2), I(2), I(0), I(0) } } });
    EXPECT_EQ(state.scriptEng.tempValue[2], 4);
    EXPECT_EQ(state.scriptEng.tempValue[3], 0);
    gameMenu[1].rowCount = 0;
}

} // namespace Zelk::Legacy::v4
