// The v4 script variables: a read and a write of every family, the index forms and the registers
// that index, the widths and side effects of writes, the read-only ones, the write-back order and
// the word layout of string operands.
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "legacy/v4/scripts/ScriptTableV4.hpp"
#include <cstring>
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "support/MachineV4Assembler.hpp"
#include "support/SavedGlobals.hpp"

#include "input/Input.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyAudio.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/presentation/LegacyTextMenu.hpp"
#include "graphics/RenderDevice.hpp"
#include "scene/Scene.hpp"

namespace Zelk::Legacy::v4
{
using namespace ZelkTest;

namespace
{

// Runs short assembled scripts against the v4 script machine and compares what a variable reads,
// and what a write leaves in engine state, with fixed expectations. Most tests go through
// ReadThenWrite, which copies the variable into temp0, writes a new value and returns the old one.
// Tables of cases cover plain and indexed access, narrowing, refused access and writes with side
// effects; the later tests build longer scripts where the order of instructions or operands
// matters. Machine state is shared and global, so it is reset before each test, and tests that
// touch other engine globals put many of them back by hand.
class MachineV4Variables : public ::testing::Test
{
protected:
    void SetUp() override { ResetMachineV4(); }
};

// temp0 = the variable, then the variable = `value`.
int32 ReadThenWrite(const Operand &variable, int32 value)
{
    // Both instructions sit in one script, so the read sees the state from before the write. The
    // variable must not be temp0 itself, since the first instruction overwrites that. The script
    // runs on entity 20, which the callers rely on: unindexed object fields belong to slot 20, and
    // relative indexes count from it.
    ScriptAssembler a;
    a.Op(OP_EQUAL, { V(VAR_TEMP0), variable }).Op(OP_EQUAL, { variable, I(value) }).Op(OP_END);
    // The variable is the second operand of the first instruction, so its value passes through
    // register 1. Filling that beforehand tells a read that gives 0 apart from one that never
    // touches the register: the latter copies 0x5A5A into temp0.
    state.scriptEng.operands[1] = 0x5A5A; // what a refused read leaves in the register
    RunEvent(a, EVENT_UPDATE, 20);
    return state.scriptEng.tempValue[0];
}

} // namespace

// Each row prepares its storage directly in C++, runs the script, then looks at the same storage
// again. Both directions are therefore checked against the real field and not just against another
// script access, which could hide a mistake shared by read and write.
TEST_F(MachineV4Variables, EveryFamilyReadsAndWrites)
{
    // Slot 20 is the running entity and slot 7 the target of several index forms: absolute 7, 20 -
    // 13, and arrayPos 2 holding 7. Relative forms with a plus land elsewhere, such as 20 + 2 = 22
    // and 20 + 3 = 23.
    Entity &self  = state.objectEntityList[20];
    Entity &other = state.objectEntityList[7];
    struct Case {
        const char *what;
        Operand variable;
        // Sets up the storage for the row. It is a callback because the machine is reset between
        // rows, so the value has to be set after that reset.
        std::function<void()> before;
        int32 read;
        int32 written;
        // Fetches the storage after the script has run, widened to int32 so that byte and 16-bit
        // fields compare with the same code as full words.
        std::function<int32()> stored;
        // INT32_MIN marks a row whose written value is stored unchanged, so a row can't use it as
        // a real expectation. Rows that narrow or shift give their own: 0x1FF into a byte leaves
        // 0xFF, 0x10102 into 16 bits leaves 0x102.
        int32 expectedStored = INT32_MIN; // the value written unless given
    };
    // The ixpos row shows the fixed-point conversion: xpos -0x18000 is -1.5, and the shift down by
    // 16 rounds towards minus infinity, giving -2. Writing 3 stores 3 << 16 = 0x30000, so the old
    // fraction is gone.
    const Case cases[] = {
        { "temp", V(VAR_TEMP3), [] { state.scriptEng.tempValue[3] = 4; }, 4, 9, [] { return state.scriptEng.tempValue[3]; } },
        { "checkResult", V(VAR_CHECKRESULT), [] { state.scriptEng.checkResult = 1; }, 1, 9, [] { return state.scriptEng.checkResult; } },
        { "arrayPos", V(VAR_ARRAYPOS7), [] { state.scriptEng.arrayPosition[7] = 3; }, 3, 9, [] { return state.scriptEng.arrayPosition[7]; } },
        { "global", VAt(VAR_GLOBAL, 12), [] { Legacy::globalVariables[12].value = 77; }, 77, 9, [] { return Legacy::globalVariables[12].value; } },
        { "local", VAt(VAR_LOCAL, 5000), [] { state.scriptStore.scriptCode[5000] = 8; }, 8, 9, [] { return state.scriptStore.scriptCode[5000]; } },
        { "object field", V(VAR_OBJECT_XVEL), [&] { self.xvel = -3; }, -3, 9, [&] { return self.xvel; } },
        { "object [n]", VAt(VAR_OBJECT_STATE, 7), [&] { other.state = 5; }, 5, 9, [&] { return other.state; } },
        { "object [+n]", VPlus(VAR_OBJECT_VALUE3, 2), [] { state.objectEntityList[22].values[3] = 6; }, 6, 9,
          [] { return state.objectEntityList[22].values[3]; } },
        { "object [-n]", VMinus(VAR_OBJECT_VALUE47, 13), [&] { other.values[47] = 2; }, 2, 9, [&] { return other.values[47]; } },
        { "object [arrayPos]", VReg(VAR_OBJECT_YPOS, SCRIPTINDEX_ABSOLUTE, 2), [&] { state.scriptEng.arrayPosition[2] = 7; other.ypos = 11; }, 11, 9,
          [&] { return other.ypos; } },
        { "object [+tempObjectPos]", VReg(VAR_OBJECT_SPEED, SCRIPTINDEX_ADD, LEGACY_V4_TEMPOBJECT_POS),
          [] { state.scriptEng.arrayPosition[LEGACY_V4_TEMPOBJECT_POS] = 3; state.objectEntityList[23].speed = 12; }, 12, 9,
          [] { return state.objectEntityList[23].speed; } },
        { "u8 field keeps the low byte", V(VAR_OBJECT_DRAWORDER), [&] { self.drawOrder = 200; }, 200, 0x1FF, [&] { return (int32)self.drawOrder; }, 0xFF },
        { "u16 group", V(VAR_OBJECT_GROUPID), [&] { self.groupID = 300; }, 300, 0x10102, [&] { return (int32)self.groupID; }, 0x102 },
        { "controlMode reads signed", V(VAR_OBJECT_CONTROLMODE), [&] { self.controlMode = -1; }, -1, 0x102, [&] { return (int32)self.controlMode; }, 2 },
        { "ixpos", V(VAR_OBJECT_IXPOS), [&] { self.xpos = -0x18000; }, -2, 3, [&] { return self.xpos; }, 0x30000 },
        { "floor sensor", V(VAR_OBJECT_FLOORSENSORRC), [&] { self.floorSensors[4] = 1; }, 1, 0, [&] { return (int32)self.floorSensors[4]; } },
        { "interaction", V(VAR_OBJECT_INTERACTION), [&] { self.objectInteractions = 1; }, 1, 0, [&] { return (int32)self.objectInteractions; } },
        { "stage.state", V(VAR_STAGE_STATE), [] { Legacy::stageMode = 2; }, 2, 3, [] { return Legacy::stageMode; } },
        { "stage.playerListPos", V(VAR_STAGE_PLAYERLISTPOS), [] { state.playerListPos = 1; }, 1, 4, [] { return state.playerListPos; } },
        { "screen.drawListSize", VAt(VAR_SCREEN_DRAWLISTSIZE, 5), [] { Legacy::drawListEntries[5].listSize = 3; }, 3, 0,
          [] { return Legacy::drawListEntries[5].listSize; } },
        { "screen.xoffset", V(VAR_SCREEN_XOFFSET), [] { Legacy::xScrollOffset = 40; }, 40, 50, [] { return Legacy::xScrollOffset; } },
        { "keyDown [1]", VAt(VAR_KEYDOWN_BUTTONA, 1), [] { controller[1].buttonA.down = 1; }, 1, 0, [] { return (int32)controller[1].buttonA.down; } },
        { "keyPress.buttonL is the bumper's press", VAt(VAR_KEYPRESS_BUTTONL, 2), [] { triggerL[2].bumper.press = 1; triggerL[2].bumper.down = 0; }, 1, 0,
          [] { return (int32)triggerL[2].bumper.press; } },
        { "keyDown.buttonR is the bumper held", VAt(VAR_KEYDOWN_BUTTONR, 0), [] { triggerR[0].bumper.down = 1; }, 1, 0,
          [] { return (int32)triggerR[0].bumper.down; } },
        { "saveRAM", VAt(VAR_SAVERAM, 8191), [] { Legacy::saveRAM[8191] = 31; }, 31, 9, [] { return Legacy::saveRAM[8191]; } },
        { "engine.state", V(VAR_ENGINE_STATE), [] { Legacy::gameMode = 1; }, 1, 5, [] { return Legacy::gameMode; } },
        { "engine.language", V(VAR_ENGINE_LANGUAGE), [] { Legacy::language = 2; }, 2, 3, [] { return Legacy::language; } },
        { "engine.hapticsEnabled", V(VAR_ENGINE_HAPTICSENABLED), [] { Legacy::hapticsEnabled = 0; }, 0, 1, [] { return Legacy::hapticsEnabled; } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Resetting for every row keeps array positions and entity fields set by one row from
        // changing which slot the next one reaches.
        ResetMachineV4();
        c.before();
        // The call has to come before stored() is evaluated, as it is what performs the write. Its
        // return value is the variable from before that write.
        EXPECT_EQ(ReadThenWrite(c.variable, c.written), c.read);
        EXPECT_EQ(c.stored(), c.expectedStored == INT32_MIN ? c.written : c.expectedStored);
    }
    // Rows above write 5, 3 and 50 to these globals; they go back to plain values for the tests
    // that follow.
    Legacy::gameMode = 1;
    Legacy::stageMode = 0;
    Legacy::xScrollOffset = 0;
}

// These variables are backed by plain int32 globals, so a pointer to the storage replaces the
// callbacks of the previous test. The second expected number differs from the written one only for
// angles, which are kept in 0-511: -1 becomes 511 and 600 becomes 600 - 512 = 88.
TEST_F(MachineV4Variables, StageScreenAndPresentationFamilies)
{
    struct Case {
        const char *what;
        Operand variable;
        // Points straight at the engine's storage, which must be an int32; byte-sized fields such
        // as a layer's xsize are checked separately after the loop.
        int32 *store;
        int32 written, stored;
    };
    // The second camera is made current so that screen.cameraX and screen.adjustCameraY have to
    // follow the pointer. With the first camera, code that always used cameras[0] would pass too.
    currentCamera = &cameras[1];
    const Case cases[] = {
        { "stage.milliSeconds", V(VAR_STAGE_MILLISECONDS), &stageMilliseconds, 55, 55 },
        { "stage.actNum", V(VAR_STAGE_ACTNUM), &actID, 2, 2 },
        { "stage.newXBoundary2", V(VAR_STAGE_NEWXBOUNDARY2), &newXBoundary2, 900, 900 },
        { "stage.deformationData2 [575]", VAt(VAR_STAGE_DEFORMATIONDATA2, 575), &bgDeformationData2[575], -4, -4 },
        { "stage.waterLevel", V(VAR_STAGE_WATERLEVEL), &waterLevel, 300, 300 },
        { "screen.cameraX is the current camera's", V(VAR_SCREEN_CAMERAX), &cameras[1].xpos, 77, 77 },
        { "screen.adjustCameraY", V(VAR_SCREEN_ADJUSTCAMERAY), &cameras[1].adjustY, 8, 8 },
        { "camera.ypos [0]", VAt(VAR_CAMERA_YPOS, 0), &cameras[0].ypos, 66, 66 },
        { "screen.shakeY", V(VAR_SCREEN_SHAKEY), &cameraShakeY, 3, 3 },
        { "tileLayer.xpos [8]", VAt(VAR_TILELAYER_XPOS, 8), &stageLayouts[8].xpos, 12, 12 },
        { "tileLayer.deformationOffset keeps the whole value", VAt(VAR_TILELAYER_DEFORMATIONOFFSET, 1), &stageLayouts[1].deformationOffset, 300, 300 },
        { "tileLayer.angle -1", VAt(VAR_TILELAYER_ANGLE, 2), &stageLayouts[2].angle, -1, 511 },
        { "tileLayer.angle 600", VAt(VAR_TILELAYER_ANGLE, 2), &stageLayouts[2].angle, 600, 88 },
        { "hParallax.scrollSpeed [255]", VAt(VAR_HPARALLAX_SCROLLSPEED, 255), &hParallax.scrollSpeed[255], 9, 9 },
        { "vParallax.scrollPos [3]", VAt(VAR_VPARALLAX_SCROLLPOS, 3), &vParallax.scrollPos[3], 10, 10 },
        { "scene3D.projectionX", V(VAR_SCENE3D_PROJECTIONX), &projectionX, 140, 140 },
        { "vertexBuffer.v [4095]", VAt(VAR_VERTEXBUFFER_V, 4095), &state.scene3D.vertexBuffer[4095].v, 6, 6 },
        { "faceBuffer.color [1023]", VAt(VAR_FACEBUFFER_COLOR, 1023), &state.scene3D.faceBuffer[1023].colour, 0x112233, 0x112233 },
        { "faceBuffer.flag [0]", VAt(VAR_FACEBUFFER_FLAG, 0), &state.scene3D.faceBuffer[0].flag, 2, 2 },
        { "menu2.selection", V(VAR_MENU2_SELECTION), &gameMenu[1].selection1, 4, 4 },
        { "engine.bgmVolume", V(VAR_ENGINE_BGMVOLUME), &bgmVolume, 70, 70 },
    };
    // There is no machine reset between rows. Each one starts its storage at 21, a value that no
    // row writes, and clears it afterwards.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        *c.store = 21;
        EXPECT_EQ(ReadThenWrite(c.variable, c.written), 21);
        EXPECT_EQ(*c.store, c.stored);
        *c.store = 0;
    }
    // xsize holds a byte. 200 must come back as 200 and not as the negative number a signed byte
    // would give, and 0x105 is cut to its low byte, 5.
    stageLayouts[3].xsize = 200;
    EXPECT_EQ(ReadThenWrite(VAt(VAR_TILELAYER_XSIZE, 3), 0x105), 200);
    EXPECT_EQ(stageLayouts[3].xsize, 5);
    activeTileLayers[3] = 1;
    EXPECT_EQ(ReadThenWrite(VAt(VAR_STAGE_ACTIVELAYER, 3), 2), 1);
    EXPECT_EQ(activeTileLayers[3], 2);
    // Each index here is the first one past its table: nine layers, two cameras,
    // LEGACY_VERTEX_COUNT vertices. Only the active layer access at index 4 has its result
    // compared, and it reads 0.
    ReadThenWrite(VAt(VAR_TILELAYER_XPOS, 9), 5);
    ReadThenWrite(VAt(VAR_CAMERA_XPOS, 2), 5);
    ReadThenWrite(VAt(VAR_VERTEXBUFFER_X, LEGACY_VERTEX_COUNT), 5);
    EXPECT_EQ(ReadThenWrite(VAt(VAR_STAGE_ACTIVELAYER, 4), 2), 0);

    // A current boundary written with its own value leaves the new one alone; another value moves both.
    curXBoundary1 = 40, newXBoundary1 = 90;
    // The new boundary starts at 90, unlike the current one at 40, so a write that copied its
    // value regardless would show up as 40 in the next check.
    ReadThenWrite(V(VAR_STAGE_CURXBOUNDARY1), 40);
    EXPECT_EQ(newXBoundary1, 90);
    ReadThenWrite(V(VAR_STAGE_CURXBOUNDARY1), 50);
    EXPECT_EQ(curXBoundary1, 50);
    EXPECT_EQ(newXBoundary1, 50);
    curXBoundary1 = newXBoundary1 = 0;

    // music.volume goes through the music volume setter, which keeps it in 0-100.
    ReadThenWrite(V(VAR_MUSIC_VOLUME), 250);
    EXPECT_EQ(musicVolume, 100);
    // The returned value of this write is ignored; the following call reads the 40 back and raises
    // the volume to 100 again in the same step.
    ReadThenWrite(V(VAR_MUSIC_VOLUME), 40);
    EXPECT_EQ(ReadThenWrite(V(VAR_MUSIC_VOLUME), 100), 40);
    // Undoes the switch to the second camera made at the start, since the pointer outlives the
    // test.
    currentCamera = &cameras[0];
}

// Follows the chain of offsets from an entity to its hitbox: the type picks the animation file,
// the file and animation pick an animation entry, that entry and the frame pick a frame, and the
// frame's hitbox ID plus the file's offset picks the box. Each offset is nonzero, so leaving one
// out of the sum reaches a zeroed entry.
TEST_F(MachineV4Variables, CollisionBoxSidesComeFromTheTypesAnimationFile)
{
    Entity &e = state.objectEntityList[20];
    e.type    = 8;
    EXPECT_EQ(ReadThenWrite(V(VAR_OBJECT_COLLISIONLEFT), 1), 0) << "no animation file reads 0";

    // The numbers trace to one box: animation entry 3 + 1 = 4, frame 10 + 2 = 12, hitbox 2 + 1 =
    // 3. The sides are read from element 0 of that box, and four different values reveal a swapped
    // side.
    AnimationFile file{};
    file.aniListOffset          = 3;
    file.hitboxListOffset       = 2;
    file.animCount              = 2;
    state.scriptStore.objectScriptList[8].animationFile = &file;
    animationList[4].frameListOffset  = 10;
    e.animation                       = 1;
    e.frame                           = 2;
    animFrames[12].hitboxID           = 1;
    hitboxList[3].left[0]             = -9;
    hitboxList[3].top[0]              = -20;
    hitboxList[3].right[0]            = 9;
    hitboxList[3].bottom[0]           = 16;
    // Every one of these calls also tries to write 1 to the side it reads. The check of left[0]
    // after them shows that the write was dropped.
    EXPECT_EQ(ReadThenWrite(V(VAR_OBJECT_COLLISIONLEFT), 1), -9);
    EXPECT_EQ(ReadThenWrite(V(VAR_OBJECT_COLLISIONTOP), 1), -20);
    EXPECT_EQ(ReadThenWrite(V(VAR_OBJECT_COLLISIONRIGHT), 1), 9);
    EXPECT_EQ(ReadThenWrite(V(VAR_OBJECT_COLLISIONBOTTOM), 1), 16);
    EXPECT_EQ(hitboxList[3].left[0], -9) << "the sides are read only";
    // Animation 255 leads to entry 3 + 255 = 258, whose frame offset is already the size of the
    // frame table. Adding frame 2 goes beyond that table, and the side then reads 0.
    e.animation = 255;
    animationList[258].frameListOffset = LEGACY_FRAME_COUNT;
    EXPECT_EQ(ReadThenWrite(V(VAR_OBJECT_COLLISIONLEFT), 1), 0);
    // The animation tables are shared globals, so the entries filled in here are cleared for later
    // tests.
    memset(animationList, 0, sizeof(animationList));
    memset(animFrames, 0, sizeof(animFrames));
    memset(hitboxList, 0, sizeof(hitboxList));
}

TEST_F(MachineV4Variables, ReadOnlyAndOutOfRangeAccessesChangeNothing)
{
    // A read through an index outside its table gives 0, one of a number no variable has leaves the
    // register (0x5A5A); a refused write changes no entity.
    struct Case {
        const char *what;
        Operand variable;
        // The expected read. 99 has a second meaning: it marks the row that legitimately reaches
        // entity 0, which the loop treats differently when choosing the value to write.
        int32 read;
    };
    // An object variable with no index uses the running slot, and the same holds for tables that
    // have nothing to do with entities. For screen.drawListSize that means index 20 in a table of
    // 8, hence the 0.
    const Case cases[] = {
        { "object.entityPos", VAt(VAR_OBJECT_ENTITYPOS, 3), 3 },
        { "screen.ycenter", V(VAR_SCREEN_YCENTER), 120 },
        { "engine.deviceType", V(VAR_ENGINE_DEVICETYPE), 0 },
        { "music.position", V(VAR_MUSIC_POSITION), 0 },
        { "object past the list", VAt(VAR_OBJECT_XPOS, LEGACY_V4_ENTITY_COUNT), 0 },
        { "global past the table", VAt(VAR_GLOBAL, 256), 0 },
        { "local below the code", VAt(VAR_LOCAL, -1), 0 },
        { "controller past the entries", VAt(VAR_KEYDOWN_UP, 5), 0 },
        { "form 0 on a table shorter than the slot", V(VAR_SCREEN_DRAWLISTSIZE), 0 },
        { "variable number past the table", VNumber(LEGACY_V4_VARIABLE_COUNT), 0x5A5A },
        { "stage.listPos without an active category", V(VAR_STAGE_LISTPOS), 0 },
        { "stage.listSize without an active category", V(VAR_STAGE_LISTSIZE), 0 },
        { "register past the file indexes 0", VReg(VAR_OBJECT_STATE, SCRIPTINDEX_ABSOLUTE, 9), 99 },
    };
    // Register number 9 does not exist, and its index counts as 0. Giving entity 0 a state of 99
    // makes that visible, as a refused read would return 0 instead.
    state.objectEntityList[0].state = 99;
    SavedGlobals savedScenes(sceneInfo);
    // With no category list, stage.listPos and stage.listSize have nothing to look up and must
    // read 0 without following the null pointer.
    sceneInfo.listCategory  = nullptr;
    sceneInfo.categoryCount = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Copies the bytes of the whole entity list, so that a stray write to any slot or field is
        // noticed, not just one to the slot a row names.
        const std::vector<uint8> before(reinterpret_cast<uint8 *>(state.objectEntityList),
                                        reinterpret_cast<uint8 *>(state.objectEntityList + LEGACY_V4_ENTITY_COUNT));
        // The entity 0 row does reach storage, so it writes back the 99 already there and the byte
        // comparison still holds. The others write 12345, a value that would stand out if it
        // landed in an entity.
        EXPECT_EQ(ReadThenWrite(c.variable, c.read == 99 ? 99 : 12345), c.read);
        EXPECT_EQ(memcmp(before.data(), state.objectEntityList, before.size()), 0);
    }
    // The entity comparison can't see writes to other tables. These look at the nearest valid
    // global, the device type and the first draw list entry.
    EXPECT_EQ(Legacy::globalVariables[255].value, 0);
    EXPECT_EQ(Legacy::deviceType, 0);
    EXPECT_EQ(Legacy::drawListEntries[0].listSize, 0);
}

// Every variable that reads through an index, by every index form that can leave its table on either
// side: the read gives 0 whatever the instruction before left in the register, a comparison sees 0
// too, and the write changes neither edge entry of the table, which the script first writes and
// reads back (where the variable takes writes) to show that both lie inside it. Each runs from the
// decoded records and once more from words past the store's end, which the machine decodes as they
// run.
TEST_F(MachineV4Variables, EveryIndexedVariableReadsZeroOutsideItsTable)
{
    // A run of consecutive variable numbers whose tables have the same length. The loop visits
    // every number from first to last, so both ends depend on the order of the enumeration, and a
    // variable added inside a run is tested with that run's length.
    struct Table {
        int32 first, last, entries;
    };
    const Table tables[] = {
        { VAR_GLOBAL, VAR_GLOBAL, 256 },
        { VAR_LOCAL, VAR_LOCAL, 0x40000 },
        { VAR_OBJECT_GROUPID, VAR_OBJECT_VALUE47, 2368 },
        { VAR_STAGE_DEFORMATIONDATA0, VAR_STAGE_DEFORMATIONDATA3, 576 },
        { VAR_STAGE_ACTIVELAYER, VAR_STAGE_ACTIVELAYER, 4 },
        { VAR_SCREEN_DRAWLISTSIZE, VAR_SCREEN_DRAWLISTSIZE, 8 },
        { VAR_TOUCHSCREEN_DOWN, VAR_TOUCHSCREEN_YPOS, 16 },
        { VAR_KEYDOWN_UP, VAR_KEYPRESS_SELECT, 5 },
        { VAR_TILELAYER_XSIZE, VAR_TILELAYER_DEFORMATIONOFFSETW, 9 },
        { VAR_HPARALLAX_PARALLAXFACTOR, VAR_VPARALLAX_SCROLLPOS, 256 },
        { VAR_VERTEXBUFFER_X, VAR_VERTEXBUFFER_V, 4096 },
        { VAR_FACEBUFFER_A, VAR_FACEBUFFER_COLOR, 1024 },
        { VAR_SAVERAM, VAR_SAVERAM, 8192 },
        { VAR_CAMERA_ENABLED, VAR_CAMERA_ADJUSTY, 2 },
    };
    // The scripts write 5 and 6 into the edge entries of these tables, many times over, so their
    // contents are held here for the length of the test.
    SavedGlobals saved(Legacy::globalVariables, Legacy::bgDeformationData0, Legacy::bgDeformationData1, Legacy::bgDeformationData2,
                       Legacy::bgDeformationData3, Legacy::activeTileLayers, Legacy::drawListEntries, controller, triggerL, triggerR,
                       Legacy::stageLayouts, Legacy::hParallax, Legacy::vParallax, state.scene3D.vertexBuffer, state.scene3D.faceBuffer, Legacy::saveRAM, Legacy::cameras);
    // Variables whose edge entries read something other than what was written: read only, or the
    // sheet of the entities' shared type.
    const auto writable = [](int32 v) {
        // Variables excluded here still go through every form. Only the check that 5 and 6 come
        // back is skipped for them; the comparison of the edges before and after the outside write
        // applies to all.
        return !(v >= VAR_OBJECT_COLLISIONLEFT && v <= VAR_OBJECT_SPRITESHEET) && !(v >= VAR_TOUCHSCREEN_DOWN && v <= VAR_TOUCHSCREEN_YPOS);
    };
    // Slot 2000 is a valid entity, as the list has 2368, yet lies beyond most of the other tables.
    // Relative forms start from it: for the 256 globals, [+n] uses 256 - 2000 = -1744 and arrives
    // at 256, while [-n] arrives at 2000 - 2001 = -1.
    const int32 slot = 2000;
    // Registers 1 to 3 are the same for every table: -1 is used directly, 2000 + INT32_MAX wraps
    // to -2147481649, and 2000 - 2001 gives -1. Register 0 is set per table to its length.
    state.scriptEng.arrayPosition[1] = -1;
    state.scriptEng.arrayPosition[2] = INT32_MAX; // slot + it wraps below 0
    state.scriptEng.arrayPosition[3] = slot + 1;
    for (const Table &t : tables) {
        for (int32 v = t.first; v <= t.last; ++v) {
            const ScriptVariables var = (ScriptVariables)v;
            state.scriptEng.arrayPosition[0] = t.entries;
            std::vector<std::pair<const char *, Operand>> outside = {
                { "[entries]", VAt(var, t.entries) },           { "[+n] past the end", VPlus(var, t.entries - slot) },
                { "[-n] below 0", VMinus(var, slot + 1) },       { "[arrayPos0] at the end", VReg(var, SCRIPTINDEX_ABSOLUTE, 0) },
                { "[arrayPos1] at -1", VReg(var, SCRIPTINDEX_ABSOLUTE, 1) }, { "[-arrayPos3] below 0", VReg(var, SCRIPTINDEX_SUBTRACT, 3) },
                { "[+arrayPos2] wrapping", VReg(var, SCRIPTINDEX_ADD, 2) },
            };
            // Without an index the slot itself is the index, which is outside only when the table
            // has at most 2000 entries. Entities, locals, vertices and save RAM are longer, so
            // 2000 would be a valid entry there.
            if (t.entries <= slot)
                outside.push_back({ "no index, the slot past the end", V(var) });
            for (const auto &[form, operand] : outside) {
                for (bool decoded : { true, false }) {
                    SCOPED_TRACE(std::string(variableNames[v]) + " " + form + (decoded ? " decoded" : " word by word"));
                    ScriptAssembler a;
                    // Writes and reads the edges around an outside write of 99: temp2 and temp3
                    // hold them before it, temp4 and temp5 after. The assignments of 42 to temp1
                    // and temp6 come right before the two outside reads on purpose, leaving 42 in
                    // the value register, so a read that skipped the register would yield 42 and
                    // not 0.
                    a.Op(OP_EQUAL, { VAt(var, 0), I(5) })
                        .Op(OP_EQUAL, { VAt(var, t.entries - 1), I(6) })
                        .Op(OP_EQUAL, { V(VAR_TEMP1), I(42) })
                        .Op(OP_EQUAL, { V(VAR_TEMP0), operand })
                        .Op(OP_EQUAL, { V(VAR_TEMP2), VAt(var, 0) })
                        .Op(OP_EQUAL, { V(VAR_TEMP3), VAt(var, t.entries - 1) })
                        .Op(OP_EQUAL, { operand, I(99) })
                        .Op(OP_EQUAL, { V(VAR_TEMP4), VAt(var, 0) })
                        .Op(OP_EQUAL, { V(VAR_TEMP5), VAt(var, t.entries - 1) })
                        .Op(OP_EQUAL, { V(VAR_TEMP6), I(42) })
                        .Op(OP_CHECK_EQUAL, { I(0), operand })
                        .Op(OP_END);
                    a.Install(TEST_CODE_START, TEST_JUMP_START);
                    // Must follow Install. Setting the store's end to 0 puts the installed words
                    // beyond it, and dropping the decoded records makes the machine decode them
                    // again as it runs.
                    if (!decoded) {
                        state.scriptStore.scriptCodePos = 0;
                        ForgetDecodedScripts();
                    }
                    // Neither expected result is -7, so a script that stops early or doesn't run
                    // at all can't pass on values left by the previous round.
                    state.scriptEng.tempValue[0] = state.scriptEng.checkResult = -7;
                    state.objectEntityPos        = slot;
                    ProcessScript(TEST_CODE_START, TEST_JUMP_START, EVENT_UPDATE);
                    EXPECT_EQ(state.scriptEng.tempValue[0], 0);
                    EXPECT_EQ(state.scriptEng.checkResult, 1);
                    // Comparing with the earlier read, not with 5 and 6, lets the same check serve
                    // read-only variables, whose edges hold whatever the engine gives.
                    EXPECT_EQ(state.scriptEng.tempValue[4], state.scriptEng.tempValue[2]);
                    EXPECT_EQ(state.scriptEng.tempValue[5], state.scriptEng.tempValue[3]);
                    if (writable(v)) {
                        EXPECT_EQ(state.scriptEng.tempValue[2], 5);
                        EXPECT_EQ(state.scriptEng.tempValue[3], 6);
                    }
                }
            }
        }
    }
}

// Rows come mostly in pairs on either side of a window edge. In stage mode 0 with priority 0, x =
// -128 is already out and -127 still in; on the right, 424 + 128 = 552 is out. Priorities 6 and 7
// use a narrower window, where -32 is out and -31 in, and stage mode 4 has limits of its own.
TEST_F(MachineV4Variables, OutOfBoundsFollowsTheWindows)
{
    struct Case {
        int32 stageMode, priority, x, y, expected;
    };
    // Screen at 0,0, default borders 128 / 424 + 128.
    const Case cases[] = {
        { 0, 0, 0, 0, 0 },        { 0, 0, -128, 0, 1 },   { 0, 0, -127, 0, 0 },   { 0, 0, 552, 0, 1 },  { 0, 0, 0, -256, 1 },
        { 0, 0, 0, 495, 0 },      { 0, 6, -32, 0, 1 },    { 0, 6, -31, 367, 0 },  { 0, 7, 0, 368, 1 },
        { 4, 0, 511, 383, 0 },    { 4, 0, 512, 0, 1 },    { 4, 6, 383, 0, 0 },    { 4, 6, 0, 256, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.stageMode << " " << c.priority << " " << c.x << "," << c.y);
        Legacy::stageMode              = c.stageMode;
        Entity &e                      = state.objectEntityList[20];
        e.priority                     = (uint8)c.priority;
        // The table gives whole pixels; entity positions carry 16 fraction bits.
        e.xpos                         = c.x << 16;
        e.ypos                         = c.y << 16;
        // Entities 0 and 1 are placed at the origin for every row, so that no result depends on
        // where they happened to stand.
        state.objectEntityList[0].xpos = state.objectEntityList[0].ypos = 0;
        state.objectEntityList[1].xpos = state.objectEntityList[1].ypos = 0;
        EXPECT_EQ(ReadThenWrite(V(VAR_OBJECT_OUTOFBOUNDS), 0), c.expected);
    }
    Legacy::stageMode = 0;
}

TEST_F(MachineV4Variables, WritesWithSideEffects)
{
    // The sheet belongs to the type.
    state.objectEntityList[20].type = state.objectEntityList[30].type = 6;
    // Run from entity 20, but the value ends up in the script entry of type 6. Entity 30 has the
    // same type, so the script below reads 4 through it although nothing was written to that slot.
    ReadThenWrite(V(VAR_OBJECT_SPRITESHEET), 4);
    EXPECT_EQ(state.scriptStore.objectScriptList[6].spriteSheetID, 4);
    ScriptAssembler a;
    a.Op(OP_EQUAL, { V(VAR_TEMP1), VAt(VAR_OBJECT_SPRITESHEET, 30) }).Op(OP_END);
    RunEvent(a);
    EXPECT_EQ(state.scriptEng.tempValue[1], 4);

    // The active category keeps the offset within its list, cut to the new list's end.
    SceneListInfo categories[2] = {};
    // Offsets are absolute positions in the scene list, with the end included: 0-9 is ten scenes
    // and 10-12 is three.
    categories[0].sceneOffsetStart = 0, categories[0].sceneOffsetEnd = 9, categories[0].sceneCount = 10;
    categories[1].sceneOffsetStart = 10, categories[1].sceneOffsetEnd = 12, categories[1].sceneCount = 3;
    sceneInfo.listCategory   = categories;
    sceneInfo.categoryCount  = 2;
    sceneInfo.activeCategory = 0;
    sceneInfo.listPos        = 5;
    // Position 5 is offset 5 in the first list. In the second that would be 10 + 5 = 15, past the
    // end, so it is cut to 12.
    EXPECT_EQ(ReadThenWrite(V(VAR_STAGE_ACTIVELIST), 1), 0);
    EXPECT_EQ(sceneInfo.activeCategory, 1);
    EXPECT_EQ(sceneInfo.listPos, 12);
    // Scripts see the position relative to the active list: 12 - 10 reads as 2, and writing 1
    // stores 10 + 1 = 11.
    EXPECT_EQ(ReadThenWrite(V(VAR_STAGE_LISTPOS), 1), 2);
    EXPECT_EQ(sceneInfo.listPos, 11);
    // Only categories 0 and 1 and list positions 0 to 2 exist here, so the values just outside
    // either range must leave both fields as they were.
    for (int32 bad : { 2, -1 }) ReadThenWrite(V(VAR_STAGE_ACTIVELIST), bad);
    for (int32 bad : { 3, -1 }) ReadThenWrite(V(VAR_STAGE_LISTPOS), bad);
    EXPECT_EQ(sceneInfo.activeCategory, 1);
    EXPECT_EQ(sceneInfo.listPos, 11);
    EXPECT_EQ(ReadThenWrite(V(VAR_STAGE_LISTSIZE), 7), 3);
    EXPECT_EQ(categories[1].sceneCount, 3);
    // The category list is a local array, so sceneInfo must stop pointing at it before the test
    // returns.
    sceneInfo = SceneInfo{};

    // stage.entityPos reads the current slot; a write moves it, one outside the list is refused.
    EXPECT_EQ(ReadThenWrite(V(VAR_STAGE_ENTITYPOS), LEGACY_V4_ENTITY_COUNT), 20);
    EXPECT_EQ(state.objectEntityPos, 20);
    // Slot 1184 is inside the list and is accepted. The move is still visible after the script has
    // ended.
    ReadThenWrite(V(VAR_STAGE_ENTITYPOS), 1184);
    EXPECT_EQ(state.objectEntityPos, 1184);
}

// A write-back that moves the current entity moves the later operands of the same instruction.
TEST_F(MachineV4Variables, WriteBackRecomputesEachIndex)
{
    ScriptAssembler a;
    // Interpolate writes o0 = stage.entityPos (5 after the write) first, then nothing else; use
    // InterpolateXY to write two operands: o0 into stage.entityPos, o1 into object.xpos.
    a.Op(OP_INTERPOLATE_XY, { V(VAR_STAGE_ENTITYPOS), V(VAR_OBJECT_XPOS), I(0), I(5), I(0), I(77), I(0) }).Op(OP_END);
    // With the last operand 0, the two results are 5 and 77. Storing 5 first moves the script to
    // entity 5, so the slot for object.xpos has to be worked out after that store; computing both
    // slots up front would put 77 into entity 20.
    RunEvent(a, EVENT_UPDATE, 20);
    EXPECT_EQ(state.objectEntityPos, 5);
    EXPECT_EQ(state.objectEntityList[5].xpos, 77);
    EXPECT_EQ(state.objectEntityList[20].xpos, 0);

    // An opcode that does not write back leaves its variable operands alone: SetObjectValue reads
    // object.ixpos but must not clear the fraction of xpos.
    state.objectEntityList[20].xpos = 0x18000;
    ScriptAssembler b;
    // xpos 0x18000 is 1.5, so ixpos reads 1, and that goes to values[0] of entity 21. Writing the
    // register back would store 1 << 16 and lose the half. The following Abs does write back, but
    // to temp0, and must not disturb xpos either.
    b.Op(OP_SET_OBJECT_VALUE, { V(VAR_OBJECT_IXPOS), I(0), I(21) }).Op(OP_ABS, { V(VAR_TEMP0) }).Op(OP_END);
    RunEvent(b, EVENT_UPDATE, 20);
    EXPECT_EQ(state.objectEntityList[20].xpos, 0x18000);
    EXPECT_EQ(state.objectEntityList[21].values[0], 1);
    // One that writes back stores the register as decoded: ixpos comes back without its fraction.
    ScriptAssembler c;
    // Here the operand itself is the target: 1 is read, stays 1, and is stored as 1 << 16 =
    // 0x10000.
    c.Op(OP_ABS, { V(VAR_OBJECT_IXPOS) }).Op(OP_END);
    RunEvent(c, EVENT_UPDATE, 20);
    EXPECT_EQ(state.objectEntityList[20].xpos, 0x10000);
}

// A write to stage.entityPos moves the instructions after it: those the machine runs on its own
// paths read and write the fields of the entity it moved to, also after a move back.
TEST_F(MachineV4Variables, InstructionsAfterAMoveTakeTheNewEntity)
{
    // Gives entity 5 a starting value that entity 20 lacks. The addition reaches 100 + 7 = 107
    // only if it reads and writes entity 5.
    state.objectEntityList[5].values[1] = 100;
    ScriptAssembler a;
    // Reserves two jump entries for the condition. Its number is the first operand of the If, so
    // it has to exist before that instruction is assembled.
    const int32 b = a.Block(2);
    a.Op(OP_EQUAL, { V(VAR_STAGE_ENTITYPOS), I(5) })
        .Op(OP_EQUAL, { V(VAR_OBJECT_VALUE0), I(7) })
        .Op(OP_ADD, { V(VAR_OBJECT_VALUE1), V(VAR_OBJECT_VALUE0) })
        .Op(OP_CHECK_EQUAL, { V(VAR_OBJECT_VALUE1), I(107) })
        .Op(OP_IF_EQUAL, { I(b), V(VAR_OBJECT_VALUE0), I(7) })
        .Op(OP_INC, { V(VAR_OBJECT_VALUE2) });
    // Here() is the current end of the code, so this call must stay after the body and before the
    // Endif: entry 0 then points just past the increment.
    a.Mark(b, 0, a.Here());
    a.Op(OP_ENDIF).Op(OP_EQUAL, { V(VAR_STAGE_ENTITYPOS), I(20) }).Op(OP_EQUAL, { V(VAR_OBJECT_VALUE3), I(9) }).Op(OP_END);
    RunEvent(a, EVENT_UPDATE, 20);
    EXPECT_EQ(state.objectEntityList[5].values[0], 7);
    EXPECT_EQ(state.objectEntityList[5].values[1], 107);
    EXPECT_EQ(state.scriptEng.checkResult, 1);
    EXPECT_EQ(state.objectEntityList[5].values[2], 1);
    EXPECT_EQ(state.objectEntityList[20].values[3], 9);
    EXPECT_EQ(state.objectEntityList[5].values[3], 0);
    // Values 0 to 2 were written only while the script stood on entity 5, so the entity it started
    // on must still have zeros there.
    for (int32 k = 0; k < 3; ++k) EXPECT_EQ(state.objectEntityList[20].values[k], 0);
}

TEST_F(MachineV4Variables, StringOperandsTakeTheirWords)
{
    // Four characters cost exactly one word more than the empty string, which already needs three.
    EXPECT_EQ(S("abcd").words.size(), 4u);
    EXPECT_EQ(S("").words.size(), 3u);
    // The words after a string operand are read as the next operand; an unknown kind takes one word.
    ScriptAssembler a;
    a.Op(OP_CHECK_CURRENT_STAGE_FOLDER, { S("abcd") }).Op(OP_EQUAL, { V(VAR_TEMP0), I(3) });
    // These words are pushed by hand to get an operand kind the assembler isn't asked to produce.
    // If kind 7 took more than its one word, the reader would swallow the integer marker and treat
    // 9 as the next kind, and everything after it would be out of step.
    a.code.push_back(OP_EQUAL);
    a.code.push_back(7); // an unknown operand kind: one word
    a.code.push_back(SCRIPTOPERAND_INTEGER); // 9 into register 1
    a.code.push_back(9);
    a.Op(OP_EQUAL, { V(VAR_TEMP1), V(VAR_TEMP0) }).Op(OP_END);
    RunEvent(a);
    EXPECT_EQ(state.scriptEng.tempValue[0], 3);
    // temp1 gets its 3 from temp0 in the last assignment, which decodes correctly only if the
    // string and the unknown operand before it took the right number of words.
    EXPECT_EQ(state.scriptEng.tempValue[1], 3);
    EXPECT_STREQ(state.scriptText, "");
}

} // namespace Zelk::Legacy::v4
