// The v3 variables: how each family stores and reads back, read-only variables, the routing of the
// Player family between the player record and its bound entity, the scene-category map, and indexes
// and slots outside their tables.
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include <cstring>
#include <gtest/gtest.h>

#include "legacy/v3/StateV3.hpp"
#include "support/MachineV3Fixture.hpp"
#include "support/ReferenceMachineV3.hpp"

#include "graphics/RenderDevice.hpp"
#include "input/Input.hpp"
#include "scene/Scene.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyAudio.hpp"
#include "legacy/stages/LegacyStage.hpp"

#include <functional>

namespace Zelk::Legacy::v3
{
using namespace ZelkTest;

// Each row runs one small script that writes the variable, sets TempValue0 to 42 and then copies
// the variable into TempValue0. The value in memory and the value read back are checked apart,
// because a variable may store one number and read as another: Screen.YOffset = 30 leaves 270 in
// its field and still reads 30.
TEST_F(MachineV3Test, VariablesStoreAndReadBackByTheirForm)
{
    struct Case {
        const char *variable;
        int32 written;
        // A callable rather than a value, so that the field is looked up after the script has run
        // and not while the table is being built.
        std::function<int32()> stored;
        int32 expectStored;
        int32 expectRead;
    };
    // Object variables without an index reach slot 3 here, as the row for Object.EntityNo shows by
    // reading 3. The reference stays good through the loop, since the memset there clears the
    // slot's contents and not its place.
    const Entity &e = state.objectEntityList[3];
    // The numbers show how each form narrows. The iXPos forms shift by 16 bits, so 3 is kept as
    // 0x30000. Byte fields keep the low 8 bits, 300 becoming 44, and the signed ControlMode turns
    // 255 into -1. The layer angle wraps at 512, so 600 gives 88 and -1 gives 511. Rows that store
    // 0 after a write of 5 or 9 are read-only variables, and a callable that just returns 0 has no
    // field to look at. Engine.FrameSkipTimer expects 42 because its read leaves the register
    // untouched.
    const Case cases[] = {
        { "Object.iXPos", 3, [&] { return e.xpos; }, 0x30000, 3 },
        { "Object.iYPos", -2, [&] { return e.ypos; }, -0x20000, -2 },
        { "Object.PropertyValue", 300, [&] { return (int32)e.propertyValue; }, 44, 44 },
        { "Object.Frame", -1, [&] { return (int32)e.frame; }, 255, 255 },
        { "Object.Value7", -9, [&] { return e.values[7]; }, -9, -9 },
        { "Object.EntityNo", 9, [&] { return e.xpos; }, 0, 3 },
        { "Player.ControlMode", 255, [] { return (int32)state.playerList[0].controlMode; }, -1, -1 },
        { "Player.iXPos", 7, [] { return state.playerList[0].xpos; }, 0x70000, 7 },
        { "Player.EntityNo", 9, [] { return state.playerList[0].entityNo; }, 0, 0 },
        { "Player.Flailing[2]", 258, [] { return (int32)state.playerList[0].flailing[2]; }, 2, 2 },
        { "TileLayer[0].Angle", -1, [] { return stageLayouts[0].angle; }, 511, 511 },
        { "TileLayer[0].Angle", 600, [] { return stageLayouts[0].angle; }, 88, 88 },
        { "TileLayer[1].DeformationOffset", 300, [] { return stageLayouts[1].deformationOffset; }, 44, 44 },
        { "TileLayer[2].XSize", 260, [] { return (int32)stageLayouts[2].xsize; }, 4, 4 },
        { "Global[3]", 7, [] { return globalVariables[3].value; }, 7, 7 },
        { "KeyDown[0].ButtonB", 1, [] { return (int32)controller[0].buttonB.down; }, 1, 1 },
        { "KeyPress[1].Start", 1, [] { return (int32)controller[1].start.press; }, 1, 1 },
        { "SaveRAM[10]", 5, [] { return saveRAM[10]; }, 5, 5 },
        { "VertexBuffer[5].z", 8, [] { return state.scene3D.vertexBuffer[5].z; }, 8, 8 },
        { "FaceBuffer[2].Color", 0xFF00, [] { return state.scene3D.faceBuffer[2].colour; }, 0xFF00, 0xFF00 },
        { "Screen.CenterY", 5, [] { return 0; }, 0, 120 },
        { "Music.CurrentTrack", 5, [] { return musicCurrentTrack; }, 0, 0 },
        { "Engine.FrameSkipTimer", 5, [] { return 0; }, 0, 42 },
        { "Stage.ActivePlayer", 2, [] { return state.activePlayer; }, 0, 0 },
        { "Stage.ActivePlayer", 1, [] { return state.activePlayer; }, 1, 1 },
        { "Screen.YOffset", 30, [] { return state.yScrollB; }, 270, 30 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.variable) + " = " + std::to_string(c.written));
        Legacy::v3::ClearScriptData();
        memset(state.objectEntityList, 0, sizeof(state.objectEntityList));
        // This also wipes the players' entity pointers, so the binding on the next line has to
        // come after it.
        memset(state.playerList, 0, sizeof(state.playerList));
        state.playerList[0].entity = &state.objectEntityList[0];
        // Stage.ActivePlayer = 2 is expected to be refused and leave 0, and the row after it sets
        // 1; starting each row from player 0 keeps one row's choice out of the next.
        state.activePlayer = 0;
        memset(stageLayouts, 0, sizeof(stageLayouts));
        musicCurrentTrack = 0;
        Run(std::string(c.variable) + " = " + std::to_string(c.written) + "\nTempValue0 = 42\nTempValue0 = " + c.variable, 3);
        EXPECT_EQ(c.stored(), c.expectStored);
        EXPECT_EQ(state.scriptEng.tempValue[0], c.expectRead);
    }
    // The KeyDown and KeyPress rows leave a button down and a press set, and the loop does not
    // clear the controllers between rows.
    memset(controller, 0, sizeof(controller));
    state.activePlayer = 0;
}

// A write to a boundary takes effect only when it differs from the current value, and then it sets
// the current and the new boundary together.
TEST_F(MachineV3Test, BoundariesMoveOnlyOnChange)
{
    curXBoundary1 = newXBoundary1 = 0;
    curXBoundary1 = 100;
    // The new boundary is set apart from the current one so that an unwanted copy shows: writing
    // 100 over 100 must leave the 500 alone, while writing 64 replaces both.
    newXBoundary1 = 500;
    Run("Stage.XBoundary1 = 100");
    EXPECT_EQ(newXBoundary1, 500);
    Run("Stage.XBoundary1 = 64");
    EXPECT_EQ(curXBoundary1, 64);
    EXPECT_EQ(newXBoundary1, 64);
}

TEST_F(MachineV3Test, PlayerVariablesRouteToTheRecordOrTheBoundEntity)
{
    // Player 1 is bound to slot 9 and not to slot 1, so a write that went by the player's number
    // instead of its entity pointer would miss the slot checked below.
    state.playerList[1].entity = &state.objectEntityList[9];
    state.activePlayer         = 1;
    // Value0 and Value8 both land at index 0, the first in the entity's values and the second in
    // the player's own, so the 6 and the 7 tell the two arrays apart.
    Run("Player.XPos = 5\nPlayer.Value0 = 6\nPlayer.Value8 = 7\nPlayer.State = 8\nPlayer.Direction = 1\nPlayer.Scale = 256");
    EXPECT_EQ(state.playerList[1].xpos, 5);
    EXPECT_EQ(state.playerList[1].values[0], 7);
    EXPECT_EQ(state.objectEntityList[9].values[0], 6);
    EXPECT_EQ(state.objectEntityList[9].state, 8);
    EXPECT_EQ(state.objectEntityList[9].direction, 1);
    EXPECT_EQ(state.objectEntityList[9].scale, 256);
    EXPECT_EQ(state.playerList[0].xpos, 0);

    // One instruction reads the player current at its start and writes the one current at its
    // write-back: the copy of player 0's position lands on player 1.
    state.activePlayer         = 0;
    state.playerList[0].xpos   = 1;
    // Any value but 1 would do here: the 9 has to turn into 1 for the write-back to be seen.
    state.playerList[1].xpos   = 9;
    Run("Stage.ActivePlayer = Player.XPos");
    EXPECT_EQ(state.activePlayer, 1);
    EXPECT_EQ(state.playerList[1].xpos, 1);
    EXPECT_EQ(state.playerList[0].xpos, 1);

    // The hitbox of the bound entity's frame in the player's animation file; 0 without a file; a
    // player without a bound entity reads 0 for the entity's fields, and so does a player slot
    // past the two.
    state.activePlayer = 0;
    AnimationFile file{};
    // The lookup goes through three tables, each with an offset added. Animation 1 plus 2 gives
    // animationList[3]; its frame offset 10 plus frame 1 gives animFrames[11]; hitbox 1 plus 3
    // gives hitboxList[4], whose left is -7 and bottom 12.
    file.aniListOffset               = 2;
    file.hitboxListOffset            = 3;
    state.objectEntityList[0].animation    = 1;
    state.objectEntityList[0].frame        = 1;
    animationList[3].frameListOffset = 10;
    animFrames[11].hitboxID          = 1;
    hitboxList[4].left[0]            = -7;
    hitboxList[4].bottom[0]          = 12;
    state.playerList[0].entity             = &state.objectEntityList[0];
    state.playerList[0].animationFile      = &file;
    // The write of 3 comes first to show that the hitbox variables are read-only: the read after
    // it still gives -7.
    Run("Player.CollisionLeft = 3\nTempValue0 = Player.CollisionLeft\nTempValue1 = Player.CollisionBottom");
    EXPECT_EQ(state.scriptEng.tempValue[0], -7);
    EXPECT_EQ(state.scriptEng.tempValue[1], 12);
    // The player points at a local variable of this test, so the pointer must be dropped before
    // the test returns.
    state.playerList[0].animationFile = nullptr;
    Run("TempValue0 = 5\nTempValue0 = Player.CollisionLeft");
    EXPECT_EQ(state.scriptEng.tempValue[0], 0);
    // These tables are shared with other code, so the entries filled above are emptied again.
    animationList[3] = {};
    animFrames[11]   = {};
    hitboxList[4]    = {};

    state.playerList[0].entity = nullptr;
    // The register holds 5 beforehand, so the 0 must come from the read itself. The write to
    // Value0 has no entity to go to and must be dropped without touching memory or raising a
    // fault.
    Run("TempValue0 = 5\nTempValue0 = Player.State\nPlayer.Value0 = 3");
    EXPECT_EQ(state.scriptEng.tempValue[0], 0);
    state.activePlayer = 7;
    Run("TempValue1 = 6\nTempValue1 = Player.XPos\nPlayer.XPos = 2");
    EXPECT_EQ(state.scriptEng.tempValue[1], 0);
    EXPECT_TRUE(Faults().empty());
    state.activePlayer = 0;
}

TEST_F(MachineV3Test, SceneCategoriesGoThroughTheirMap)
{
    const uint8 savedCategory = sceneInfo.activeCategory;
    const uint16 savedPos     = sceneInfo.listPos;
    SceneListInfo categories[4] = {};
    // The three numbers of a category are its first list position, its last one and its count of
    // scenes: Bonus covers positions 4 to 6 and holds 3.
    categories[0]               = { {}, "Presentation", 0, 0, 1 };
    categories[1]               = { {}, "Regular", 1, 2, 2 };
    categories[2]               = { {}, "Special", 3, 3, 1 };
    categories[3]               = { {}, "Bonus", 4, 6, 3 };
    sceneInfo.listCategory      = categories;
    sceneInfo.categoryCount     = 4;
    sceneInfo.activeCategory    = 1;
    sceneInfo.listPos           = 2;

    // 2 names the fourth category and reads back as 2; the position keeps its offset in the list.
    Run("Stage.ActiveList = 2\nTempValue0 = Stage.ActiveList\nTempValue1 = Stage.ListPos");
    // Position 2 was the second scene of Regular, which starts at 1, so its offset is 1. In Bonus,
    // which starts at 4, the same offset gives position 5, and Stage.ListPos reads back the offset
    // and not the absolute position.
    EXPECT_EQ(sceneInfo.activeCategory, 3);
    EXPECT_EQ(sceneInfo.listPos, 5);
    EXPECT_EQ(state.scriptEng.tempValue[0], 2);
    EXPECT_EQ(state.scriptEng.tempValue[1], 1);
    // 3 names the third category; the offset is cut to its last scene. Values outside 0-3 change nothing.
    Run("Stage.ActiveList = 3\nStage.ActiveList = 7\nStage.ActiveList = -1\nTempValue0 = Stage.ListSize");
    // Special has the single position 3, so the offset 1 carried over from Bonus is cut to 0. The
    // writes of 7 and -1 that follow must leave this category selected.
    EXPECT_EQ(sceneInfo.activeCategory, 2);
    EXPECT_EQ(sceneInfo.listPos, 3);
    EXPECT_EQ(state.scriptEng.tempValue[0], 1);

    // List positions past the list or below it are refused.
    sceneInfo.activeCategory = 3;
    sceneInfo.listPos        = 4;
    // Written positions count from the category's start: 2 gives 4 + 2 = 6, the last scene of
    // Bonus. Had 3 or -1 been taken, the position would have become 7 or 3.
    Run("Stage.ListPos = 2\nStage.ListPos = 3\nStage.ListPos = -1");
    EXPECT_EQ(sceneInfo.listPos, 6);

    sceneInfo.activeCategory = savedCategory;
    sceneInfo.listPos        = savedPos;
}

TEST_F(MachineV3Test, IndexesOutsideTheirTablesAreRefused)
{
    // Each register starts at a different nonzero number, so a read that is skipped shows as
    // clearly as one that goes astray. The write to Screen.DrawListSize[0] is the odd one out: its
    // index is valid and it is the size, 1185, that must be refused.
    Run("TempValue0 = 5\nTempValue0 = KeyDown[9].Up\nKeyDown[9].Up = 1\n"
        "TempValue1 = 6\nTempValue1 = Player.Flailing[3]\nPlayer.Flailing[3] = 1\n"
        "TempValue2 = 7\nTempValue2 = TileLayer[9].XPos\nTileLayer[9].XPos = 1\n"
        "TempValue3 = 8\nTempValue3 = Stage.DeformationData0[576]\n"
        "TempValue4 = 9\nTempValue4 = Screen.DrawListSize[8]\nScreen.DrawListSize[0] = 1185\n"
        "TempValue5 = 10\nTempValue5 = Global[256]");
    for (int32 t = 0; t < 6; ++t) EXPECT_EQ(state.scriptEng.tempValue[t], 0) << t;
    EXPECT_EQ(drawListEntries[0].listSize, 0);
    EXPECT_TRUE(Faults().empty());
}

// Every indexed variable read through an index outside its table, and used without an index where
// the current object's slot lies outside the table, gives 0 whatever the register held; so does
// every Player variable with no current player, every variable of the bound entity when the player
// has none, and the camera's with no camera. Writes through them change nothing. From the
// machine's records and from words past the store's end alike.
TEST_F(MachineV3Test, ReadsThroughMissingIndexesGiveZero)
{
    // A run of consecutive variable numbers that share one table; size is the first index that is
    // no longer valid.
    struct Table {
        int32 first, last, size;
    };
    const Table tables[] = {
        { VAR_GLOBAL, VAR_GLOBAL, LEGACY_GLOBALVAR_COUNT },
        { VAR_OBJECT_TYPE, VAR_OBJECT_OUTOFBOUNDS, LEGACY_V3_ENTITY_COUNT },
        { VAR_OBJECT_SPRITESHEET, VAR_OBJECT_SPRITESHEET, LEGACY_V3_ENTITY_COUNT },
        { VAR_PLAYER_FLAILING, VAR_PLAYER_FLAILING, (int32)sizeof(Player::flailing) },
        { VAR_STAGE_DEFORMATIONDATA0, VAR_STAGE_DEFORMATIONDATA3, LEGACY_DEFORM_SIZE },
        { VAR_STAGE_ACTIVELAYER, VAR_STAGE_ACTIVELAYER, LEGACY_LAYER_SLOTS },
        { VAR_SCREEN_DRAWLISTSIZE, VAR_SCREEN_DRAWLISTSIZE, LEGACY_DRAWLIST_COUNT },
        { VAR_TOUCHSCREEN_DOWN, VAR_TOUCHSCREEN_YPOS, (int32)(sizeof(touchInfo.down) / sizeof(touchInfo.down[0])) },
        { VAR_KEYDOWN_UP, VAR_KEYPRESS_START, PLAYER_COUNT + 1 },
        { VAR_TILELAYER_XSIZE, VAR_TILELAYER_DEFORMATIONOFFSETW, LEGACY_LAYER_COUNT },
        { VAR_HPARALLAX_PARALLAXFACTOR, VAR_VPARALLAX_SCROLLPOS, LEGACY_PARALLAX_COUNT },
        { VAR_VERTEXBUFFER_X, VAR_VERTEXBUFFER_V, LEGACY_VERTEX_COUNT },
        { VAR_FACEBUFFER_A, VAR_FACEBUFFER_COLOR, LEGACY_FACE_COUNT },
        { VAR_SAVERAM, VAR_SAVERAM, LEGACY_SAVERAM_SIZE / (int32)sizeof(int32) },
    };
    // The ranges above are walked by number, so a variable added inside one of these four families
    // would change what the loop covers. A span of 27 means 28 variables, both ends included.
    static_assert(VAR_OBJECT_OUTOFBOUNDS - VAR_OBJECT_TYPE == 27 && VAR_KEYPRESS_START - VAR_KEYDOWN_UP == 15
                  && VAR_TILELAYER_DEFORMATIONOFFSETW - VAR_TILELAYER_XSIZE == 11 && VAR_VPARALLAX_SCROLLPOS - VAR_HPARALLAX_PARALLAXFACTOR == 5);
    // The current object for the reads without an index; values in the tables, so a read that lands
    // in one shows.
    const int32 slot = 1100;
    // Taken before the tables are filled, so that the Restore at the end brings back what was
    // there before the test.
    KeptMemory original;
    KeepV3VariableMemory(original);
    // Counting from 1 leaves no entry at 0, so a read that lands in the table cannot pass for a
    // refused one. The entities are filled the same way: slot 1100 holds 1101.
    for (int32 g = 0; g < LEGACY_GLOBALVAR_COUNT; ++g) globalVariables[g].value = g + 1;
    for (int32 s = 0; s < LEGACY_V3_ENTITY_COUNT; ++s) state.objectEntityList[s].values[0] = state.objectEntityList[s].xpos = s + 1;
    currentCamera = &cameras[0];
    cameras[0]    = { 1, 2, 3, 4, 5, 6 };
    KeptMemory memory;
    KeepV3VariableMemory(memory);

    std::vector<uint8> before, after;
    const int32 sentinel = 0x5EED;
    // The script puts the sentinel in TempValue0, reads the operand over it and then writes 77
    // through the operand. The read must give 0 and the write must change nothing, which is
    // checked by comparing the kept memory before and after.
    const auto check     = [&](const std::vector<int32> &operand, const std::string &what) {
        const std::vector<int32> code = Words({ Op(OP_EQUAL, { Var(VAR_TEMPVALUE0), Int(sentinel) }), Op(OP_EQUAL, { Var(VAR_TEMPVALUE0), operand }),
                                                    Op(OP_EQUAL, { operand, Int(77) }), Op(OP_END) });
        for (const bool records : { true, false }) {
            SCOPED_TRACE(what + (records ? " from records" : " past the store's end"));
            memory.Copy(before);
            if (records) {
                LoadV3(code, {}, V3_TEST_CODE_START, V3_TEST_JUMP_START);
            }
            else {
                // With the store's position at 0 the same words count as lying past its end, so
                // this pass runs them without the records that the other branch uses.
                state.scriptStore.scriptCodePos = 0;
                InstallV3(code, {}, V3_TEST_CODE_START, V3_TEST_JUMP_START);
            }
            state.objectLoop = slot;
            ProcessScript(V3_TEST_CODE_START, V3_TEST_JUMP_START, EVENT_MAIN);
            EXPECT_EQ(state.scriptEng.tempValue[0], 0);
            memory.Copy(after);
            const std::string changed = memory.Differences(before, after);
            // TempValue0 lives in scriptEng, so that part may differ. It may also be unchanged,
            // because a register that was already 0 from the previous run ends at 0 again.
            EXPECT_TRUE(changed.empty() || changed == "scriptEng") << changed;
        }
    };
    // An operand whose index comes from a register: the 1 picks arrayPosition[1], and the last
    // word is the variable's number, filled in for each variable below.
    const std::vector<int32> pastArrayPos1 = { SCRIPTOPERAND_VARIABLE, SCRIPTINDEX_ABSOLUTE, SCRIPTINDEX_REGISTER, 1, 0 };
    for (const Table &table : tables) {
        for (int32 v = table.first; v <= table.last; ++v) {
            const std::string name = std::to_string(v);
            state.scriptEng.arrayPosition[1] = table.size;
            std::vector<int32> throughArrayPos1 = pastArrayPos1;
            throughArrayPos1.back()             = v;
            check(VarAt(v, table.size), "variable " + name + " at the first index past its table");
            check(VarAt(v, -1), "variable " + name + " at index -1");
            check(throughArrayPos1, "variable " + name + " through ArrayPos1");
            // Without an index the current object's slot, 1100, is used. A longer table holds that
            // slot, and a plain read there would rightly give its value.
            if (table.size <= slot)
                check(Var(v), "variable " + name + " without an index");
        }
    }
    state.scriptEng.arrayPosition[1] = 0;

    // The count itself is the first player number past the list.
    state.activePlayer = LEGACY_V3_PLAYER_COUNT;
    for (int32 v = VAR_PLAYER_STATE; v <= VAR_PLAYER_OUTOFBOUNDS; ++v) check(Var(v), "variable " + std::to_string(v) + " without a player");
    state.activePlayer         = 0;
    state.playerList[0].entity = nullptr;
    // These fields live in the bound entity; the hitbox is among them because it is found through
    // that entity's animation and frame.
    const int32 bound[]  = { VAR_PLAYER_STATE, VAR_PLAYER_ROTATION, VAR_PLAYER_SCALE, VAR_PLAYER_PRIORITY, VAR_PLAYER_PREVANIMATION,
                             VAR_PLAYER_ANIMATIONSPEED, VAR_PLAYER_ANIMATIONTIMER, VAR_PLAYER_VALUE0, VAR_PLAYER_VALUE7, VAR_PLAYER_COLLISIONLEFT };
    for (int32 v : bound) check(Var(v), "variable " + std::to_string(v) + " without a bound entity");
    state.playerList[0].entity = &state.objectEntityList[0];
    currentCamera              = nullptr;
    for (int32 v : { VAR_SCREEN_CAMERAENABLED, VAR_SCREEN_CAMERATARGET, VAR_SCREEN_CAMERASTYLE, VAR_SCREEN_ADJUSTCAMERAY })
        check(Var(v), "variable " + std::to_string(v) + " without a camera");
    original.Restore();
    state.scriptStore.scriptCodePos = 0;
    // The runs above used hand-assembled words, and nothing decoded from them should be left for
    // the next script.
    ForgetDecodedScripts();
    EXPECT_TRUE(Faults().empty());
}

} // namespace Zelk::Legacy::v3

namespace Zelk::Legacy::v3
{

// Each variable of the Player family reads and writes its own field of the current player's record
// (here player 1) or of its bound entity, and nothing else of either.
TEST_F(MachineV3Test, EachPlayerVariableReachesItsOwnField)
{
    // WORD is a four-byte field taken as it is, BYTE a single byte, and POSITION a four-byte field
    // that holds the script's number shifted left by 16.
    enum Kind { WORD, BYTE, POSITION };
    struct Case {
        int32 variable;
        bool bound; // a field of the bound entity, else of the player record
        size_t offset;
        Kind kind;
    };
    std::vector<Case> cases = {
        { VAR_PLAYER_STATE, true, offsetof(Entity, state), BYTE },
        { VAR_PLAYER_CONTROLMODE, false, offsetof(Player, controlMode), BYTE },
        { VAR_PLAYER_CONTROLLOCK, false, offsetof(Player, controlLock), BYTE },
        { VAR_PLAYER_COLLISIONMODE, false, offsetof(Player, collisionMode), BYTE },
        { VAR_PLAYER_COLLISIONPLANE, false, offsetof(Player, collisionPlane), BYTE },
        { VAR_PLAYER_XPOS, false, offsetof(Player, xpos), WORD },
        { VAR_PLAYER_YPOS, false, offsetof(Player, ypos), WORD },
        { VAR_PLAYER_IXPOS, false, offsetof(Player, xpos), POSITION },
        { VAR_PLAYER_IYPOS, false, offsetof(Player, ypos), POSITION },
        { VAR_PLAYER_SCREENXPOS, false, offsetof(Player, screenXPos), WORD },
        { VAR_PLAYER_SCREENYPOS, false, offsetof(Player, screenYPos), WORD },
        { VAR_PLAYER_SPEED, false, offsetof(Player, speed), WORD },
        { VAR_PLAYER_XVELOCITY, false, offsetof(Player, xvelocity), WORD },
        { VAR_PLAYER_YVELOCITY, false, offsetof(Player, yvelocity), WORD },
        { VAR_PLAYER_GRAVITY, false, offsetof(Player, gravity), BYTE },
        { VAR_PLAYER_ANGLE, false, offsetof(Player, angle), WORD },
        { VAR_PLAYER_SKIDDING, false, offsetof(Player, skidding), BYTE },
        { VAR_PLAYER_PUSHING, false, offsetof(Player, pushing), BYTE },
        { VAR_PLAYER_TRACKSCROLL, false, offsetof(Player, trackScroll), BYTE },
        { VAR_PLAYER_UP, false, offsetof(Player, up), BYTE },
        { VAR_PLAYER_DOWN, false, offsetof(Player, down), BYTE },
        { VAR_PLAYER_LEFT, false, offsetof(Player, left), BYTE },
        { VAR_PLAYER_RIGHT, false, offsetof(Player, right), BYTE },
        { VAR_PLAYER_JUMPPRESS, false, offsetof(Player, jumpPress), BYTE },
        { VAR_PLAYER_JUMPHOLD, false, offsetof(Player, jumpHold), BYTE },
        { VAR_PLAYER_FOLLOWPLAYER1, false, offsetof(Player, followPlayer1), BYTE },
        { VAR_PLAYER_LOOKPOS, false, offsetof(Player, lookPos), WORD },
        { VAR_PLAYER_WATER, false, offsetof(Player, water), BYTE },
        { VAR_PLAYER_TIMER, false, offsetof(Player, timer), WORD },
        { VAR_PLAYER_TILECOLLISIONS, false, offsetof(Player, tileCollisions), BYTE },
        { VAR_PLAYER_OBJECTINTERACTION, false, offsetof(Player, objectInteraction), BYTE },
        { VAR_PLAYER_VISIBLE, false, offsetof(Player, visible), BYTE },
        { VAR_PLAYER_ROTATION, true, offsetof(Entity, rotation), WORD },
        { VAR_PLAYER_SCALE, true, offsetof(Entity, scale), WORD },
        { VAR_PLAYER_PRIORITY, true, offsetof(Entity, priority), BYTE },
        { VAR_PLAYER_DRAWORDER, true, offsetof(Entity, drawOrder), BYTE },
        { VAR_PLAYER_DIRECTION, true, offsetof(Entity, direction), BYTE },
        { VAR_PLAYER_INKEFFECT, true, offsetof(Entity, inkEffect), BYTE },
        { VAR_PLAYER_ALPHA, true, offsetof(Entity, alpha), BYTE },
        { VAR_PLAYER_FRAME, true, offsetof(Entity, frame), BYTE },
        { VAR_PLAYER_ANIMATION, true, offsetof(Entity, animation), BYTE },
        { VAR_PLAYER_PREVANIMATION, true, offsetof(Entity, prevAnimation), BYTE },
        { VAR_PLAYER_ANIMATIONSPEED, true, offsetof(Entity, animationSpeed), WORD },
        { VAR_PLAYER_ANIMATIONTIMER, true, offsetof(Entity, animationTimer), WORD },
    };
    // The order here must follow the variable numbers from VAR_PLAYER_TOPSPEED on, since the loop
    // below pairs the two by k.
    const size_t speeds[10] = { offsetof(Player, topSpeed),        offsetof(Player, acceleration),    offsetof(Player, deceleration),
                                offsetof(Player, airAcceleration), offsetof(Player, airDeceleration), offsetof(Player, gravityStrength),
                                offsetof(Player, jumpStrength),    offsetof(Player, jumpCap),         offsetof(Player, rollingAcceleration),
                                offsetof(Player, rollingDeceleration) };
    for (int32 k = 0; k < 10; ++k) cases.push_back({ VAR_PLAYER_TOPSPEED + k, false, speeds[k], WORD });
    // Value0 to Value7 belong to the entity and Value8 to Value15 to the player record, so both
    // halves use indexes 0 to 7 of their own array.
    for (int32 k = 0; k < 8; ++k) {
        cases.push_back({ VAR_PLAYER_VALUE0 + k, true, offsetof(Entity, values) + k * sizeof(int32), WORD });
        cases.push_back({ VAR_PLAYER_VALUE8 + k, false, offsetof(Player, values) + k * sizeof(int32), WORD });
    }

    state.activePlayer = 1;
    Player &player = state.playerList[1];
    Entity &bound  = state.objectEntityList[1];
    // The player record up to its two pointers, and the bound entity.
    const size_t recordBytes = offsetof(Player, animationFile);
    // The entity's bytes follow the player's in one vector, so a bound field is found at
    // recordBytes plus its offset.
    const auto snapshot      = [&] {
        std::vector<uint8> bytes((const uint8 *)&player, (const uint8 *)&player + recordBytes);
        bytes.insert(bytes.end(), (const uint8 *)&bound, (const uint8 *)&bound + sizeof(Entity));
        return bytes;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("variable " + std::to_string(c.variable));
        // Clearing stops short of the pointers on purpose: without its entity pointer the player
        // would read 0 for the bound fields and drop writes to them.
        memset(&player, 0, recordBytes);
        memset(&bound, 0, sizeof(Entity));
        player.entityNo = 1;
        const std::vector<uint8> before = snapshot();
        // Bytes get 0x40 to 0x7F, which read the same signed or unsigned. Words get 0x01020304
        // times 1 to 50, at most 0x326496C8, so there is no overflow and all four bytes are
        // nonzero; a store that is too narrow therefore shows.
        const int32 written = c.kind == BYTE ? 0x40 + (c.variable & 0x3F) : c.kind == POSITION ? c.variable : 0x01020304 * (c.variable % 50 + 1);
        const int32 stored  = c.kind == POSITION ? written << 16 : written;
        RunWords(Words({ Op(OP_EQUAL, { Var(c.variable), Int(written) }), Op(OP_END) }));
        const std::vector<uint8> after = snapshot();
        const size_t at   = (c.bound ? recordBytes : 0) + c.offset;
        const size_t size = c.kind == BYTE ? 1 : 4;
        // All bytes but the field's own must match, which catches a write that is too wide as well
        // as one that hits a neighbour.
        for (size_t i = 0; i < before.size(); ++i) {
            if (i < at || i >= at + size) {
                ASSERT_EQ(before[i], after[i]) << "byte " << i << " of " << (i < recordBytes ? "the player" : "the bound entity");
            }
        }
        // Starting from 0 lets a one-byte field be copied into the low byte and compared as a
        // whole number; this counts on a little-endian machine.
        int32 field = 0;
        memcpy(&field, &after[at], size);
        EXPECT_EQ(field, stored);

        // Read back from a value set in the field alone.
        memset(&player, 0, recordBytes);
        memset(&bound, 0, sizeof(Entity));
        player.entityNo = 1;
        // The field is set straight in memory, so a read and a write that are wrong in the same
        // way cannot hide each other. A position of 9 << 16 must read as 9.
        const int32 value = c.kind == BYTE ? 0x21 : c.kind == POSITION ? 9 << 16 : 0x0A0B0C0D;
        memcpy((uint8 *)(c.bound ? (void *)&bound : (void *)&player) + c.offset, &value, size);
        RunWords(Words({ Op(OP_EQUAL, { Var(VAR_TEMPVALUE0), Var(c.variable) }), Op(OP_END) }));
        EXPECT_EQ(state.scriptEng.tempValue[0], c.kind == POSITION ? 9 : value);
    }
    state.activePlayer = 0;
    EXPECT_TRUE(Faults().empty());
}

} // namespace Zelk::Legacy::v3
