// The v3 opcodes outside the cycle: objects and players, the temporary-object cursor, tiles and draw
// lists, touch rectangles, music and sound-effect channels, and the opcodes that hand work on.
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include <cstring>
#include <gtest/gtest.h>

#include "legacy/v3/StateV3.hpp"
#include "support/MachineV3Fixture.hpp"

#include "audio/Audio.hpp"
#include "graphics/RenderDevice.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/presentation/LegacyAudio.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v3/scripts/MachineV3.hpp"

#include <algorithm>

namespace Zelk::Legacy::v3
{
using namespace ZelkTest;

namespace
{

// The collision calls an event made: which entry point (box tests 0-5, tile sides 10-13, grips
// 20-24) with which arguments.
std::string collisionCalls;
std::string CollisionCall(int32 entry, int32 a, int32 b, int32 c, int32 d = 0)
{
    return std::to_string(entry) + "(" + std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(c) + ", " + std::to_string(d) + ")\n";
}
template <int32 Entry> void RecordBox(int32 a, int32 b, int32 c, int32 d) { collisionCalls += CollisionCall(Entry, a, b, c, d); }
template <int32 Entry> void RecordTile(int32 a, int32 b, int32 c) { collisionCalls += CollisionCall(Entry, a, b, c); }

} // namespace

TEST_F(MachineV3Test, CollisionOpcodesHandOnTheirBoxesAndSides)
{
    BoxCollisionTest boxes[PLAYER_COLLISION_KIND_COUNT];
    TileCollisionTest sides[4], grips[5];
    std::copy(std::begin(state.playerObjectCollisions), std::end(state.playerObjectCollisions), boxes);
    std::copy(std::begin(state.objectTileCollisions), std::end(state.objectTileCollisions), sides);
    std::copy(std::begin(state.objectTileGrips), std::end(state.objectTileGrips), grips);
    const BoxCollisionTest boxRecorders[PLAYER_COLLISION_KIND_COUNT] = { RecordBox<0>, RecordBox<1>, RecordBox<2>,
                                                                         RecordBox<3>, RecordBox<4>, RecordBox<5> };
    const TileCollisionTest sideRecorders[4] = { RecordTile<10>, RecordTile<11>, RecordTile<12>, RecordTile<13> };
    const TileCollisionTest gripRecorders[5] = { RecordTile<20>, RecordTile<21>, RecordTile<22>, RecordTile<23>, RecordTile<24> };
    std::copy(std::begin(boxRecorders), std::end(boxRecorders), state.playerObjectCollisions);
    std::copy(std::begin(sideRecorders), std::end(sideRecorders), state.objectTileCollisions);
    std::copy(std::begin(gripRecorders), std::end(gripRecorders), state.objectTileGrips);
    collisionCalls.clear();

    // The touch and enemy tests take a pixel box around the object's integer position, the box and
    // platform tests a 16.16 box around its exact position; other kinds call nothing.
    const int32 X = (100 << 16) + 0x8000, Y = (50 << 16) + 0x4000;
    state.objectEntityList[0].xpos = X;
    state.objectEntityList[0].ypos = Y;
    std::string source;
    for (int32 kind = 0; kind <= 6; ++kind) source += "PlayerObjectCollision(" + std::to_string(kind) + ", -8, -16, 8, 16)\n";
    for (int32 side = 0; side <= 4; ++side) source += "ObjectTileCollision(" + std::to_string(side) + ", 1, 2, 3)\n";
    for (int32 side = 0; side <= 5; ++side) source += "ObjectTileGrip(" + std::to_string(side) + ", 4, 5, 6)\n";
    Run(source);

    std::string expected = CollisionCall(0, 92, 34, 108, 66);
    for (int32 kind = 1; kind <= 4; ++kind) expected += CollisionCall(kind, X - (8 << 16), Y - (16 << 16), X + (8 << 16), Y + (16 << 16));
    expected += CollisionCall(5, 92, 34, 108, 66);
    for (int32 side = 0; side < 4; ++side) expected += CollisionCall(10 + side, 1, 2, 3);
    for (int32 side = 0; side < 5; ++side) expected += CollisionCall(20 + side, 4, 5, 6);
    EXPECT_EQ(collisionCalls, expected);

    std::copy(std::begin(boxes), std::end(boxes), state.playerObjectCollisions);
    std::copy(std::begin(sides), std::end(sides), state.objectTileCollisions);
    std::copy(std::begin(grips), std::end(grips), state.objectTileGrips);
}

TEST_F(MachineV3Test, ObjectsResetAndBind)
{
    Entity &e        = state.objectEntityList[40];
    e.alpha          = 128;
    e.animation      = 3;
    e.prevAnimation  = 2;
    e.animationSpeed = 9;
    e.animationTimer = 4;
    e.frame          = 5;
    e.values[6]      = 77;
    e.inkEffect      = 2;
    e.drawOrder      = 1;
    Run("ResetObjectEntity(40, 258, 257, 65536, -131072)\nResetObjectEntity(1184, 1, 1, 1, 1)\nResetObjectEntity(-1, 1, 1, 1, 1)");
    EXPECT_EQ(e.type, 2);
    EXPECT_EQ(e.propertyValue, 1);
    EXPECT_EQ(e.xpos, 0x10000);
    EXPECT_EQ(e.ypos, -0x20000);
    EXPECT_EQ(e.values[6], 0);
    EXPECT_EQ(e.scale, 512);
    EXPECT_EQ(e.drawOrder, 3);
    EXPECT_EQ(e.inkEffect, 0);
    EXPECT_EQ(e.frame, 0);
    EXPECT_EQ(e.priority, PRIORITY_ACTIVE_BOUNDS);
    EXPECT_EQ(e.alpha, 128);
    EXPECT_EQ(e.animation, 3);
    EXPECT_EQ(e.prevAnimation, 2);
    EXPECT_EQ(e.animationSpeed, 9);
    EXPECT_EQ(e.animationTimer, 4);

    // Binding takes the current script's animation file; a player or entity outside its list is refused.
    AnimationFile file{};
    state.scriptStore.objectScriptList[1].animationFile = &file;
    Run("BindPlayerToObject(1, 40)\nBindPlayerToObject(2, 41)\nBindPlayerToObject(0, 1184)\nBindPlayerToObject(0, -1)");
    EXPECT_EQ(state.playerList[1].entityNo, 40);
    EXPECT_EQ(state.playerList[1].entity, &state.objectEntityList[40]);
    EXPECT_EQ(state.playerList[1].animationFile, &file);
    EXPECT_EQ(state.playerList[0].entity, &state.objectEntityList[0]);
    state.scriptStore.objectScriptList[1].animationFile = nullptr;

    // Without tile collisions a player moves by its velocity; LoadStage restarts the stage.
    state.playerList[0]           = {};
    state.playerList[0].entity    = &state.objectEntityList[0];
    state.playerList[0].xvelocity = 0x18000;
    state.playerList[0].yvelocity = -0x8000;
    stageMode                     = V3STAGE_PAUSED;
    Run("PlayerTileCollision()\nPlayerTileCollision()\nLoadStage()");
    EXPECT_EQ(state.playerList[0].xpos, 0x30000);
    EXPECT_EQ(state.playerList[0].ypos, -0x10000);
    EXPECT_EQ(stageMode, V3STAGE_LOAD);
}

TEST_F(MachineV3Test, TemporaryObjectsFollowTheCursor)
{
    state.scriptEng.arrayPosition[2] = LEGACY_V3_TEMPENTITY_START;
    state.objectEntityList[1058].type = 9; // in use, after the cursor
    state.objectEntityList[1058].values[0] = 5;
    state.objectEntityList[1058].alpha     = 200;
    CompileText(3, "subObjectMain\nCreateTempObject(7, 1, 0x50000, 0x60000)\nendsub\n");
    ASSERT_EQ(gameMode, 1) << scriptErrorMessage;
    struct Step {
        int32 slot, cursor;
    };
    // The first fills the cursor's slot and leaves the cursor; each next one steps once, whatever the
    // slot it lands on holds.
    for (const Step s : { Step{ 1056, 1056 }, Step{ 1057, 1057 }, Step{ 1058, 1058 }, Step{ 1059, 1059 } }) {
        SCOPED_TRACE(s.slot);
        RunMain();
        EXPECT_EQ(state.scriptEng.arrayPosition[2], s.cursor);
        const Entity &e = state.objectEntityList[s.slot];
        EXPECT_EQ(e.type, 7);
        EXPECT_EQ(e.xpos, 0x50000);
        EXPECT_EQ(e.ypos, 0x60000);
        EXPECT_EQ(e.priority, PRIORITY_ACTIVE);
        EXPECT_EQ(e.drawOrder, 3);
        EXPECT_EQ(e.scale, 512);
        EXPECT_EQ(e.values[0], 0);
        EXPECT_EQ(e.alpha, 0);
    }
    // Past the last slot the cursor wraps to the first temporary slot; a cursor outside them starts there.
    state.scriptEng.arrayPosition[2]                        = LEGACY_V3_ENTITY_COUNT - 1;
    state.objectEntityList[LEGACY_V3_ENTITY_COUNT - 1].type = 3;
    state.objectEntityList[1056].type                       = 0;
    RunMain();
    EXPECT_EQ(state.scriptEng.arrayPosition[2], 1056);
    state.scriptEng.arrayPosition[2] = 12;
    state.objectEntityList[1056].type = 0;
    RunMain();
    EXPECT_EQ(state.scriptEng.arrayPosition[2], 1056);
    EXPECT_EQ(state.objectEntityList[12].type, 0);
}

TEST_F(MachineV3Test, TilesAndDrawLists)
{
    memset(&tiles128x128, 0, sizeof(tiles128x128));
    stageLayouts[0].tiles[1 * LEGACY_LAYER_SIZE + 2] = 3; // chunk 3 at chunk cell (2, 1)
    // Pixel (2 * 128 + 5 * 16, 1 * 128 + 6 * 16): tile slot 3 * 64 + 6 * 8 + 5.
    const int32 x = 2 * 128 + 5 * 16 + 3, y = 1 * 128 + 6 * 16 + 9, t = 3 * 64 + 6 * 8 + 5;
    tiles128x128.tileIndex[t]        = 20;
    tiles128x128.direction[t]        = 1;
    tiles128x128.visualPlane[t]      = 1;
    tiles128x128.collisionFlags[0][t] = 2;
    tiles128x128.collisionFlags[1][t] = 3;
    collisionMasks[0].flags[20]       = 4;
    collisionMasks[0].angles[20]      = 0x11223344;
    collisionMasks[1].flags[20]       = 5;
    collisionMasks[1].angles[20]      = 0x55;
    const std::string at = std::to_string(x) + ", " + std::to_string(y);
    std::string read;
    for (int32 kind = 0; kind <= 9; ++kind)
        read += "Object.Value0 = -1\nGet16x16TileInfo(Object.Value0, " + at + ", " + std::to_string(kind) + ")\nGlobal[" + std::to_string(kind)
                + "] = Object.Value0\n";
    Run(read);
    const int32 expected[10] = { 20, 1, 1, 2, 3, 4, 0x11223344, 5, 0x55, -1 };
    for (int32 kind = 0; kind <= 9; ++kind) EXPECT_EQ(globalVariables[kind].value, expected[kind]) << kind;

    // Kinds 5 and 6 of the setter write plane 1; kind 0 moves the sheet position with the id.
    Run("Set16x16TileInfo(9, " + at + ", 5)\nSet16x16TileInfo(0x1234, " + at + ", 6)\nSet16x16TileInfo(7, " + at + ", 4)\n"
        "Set16x16TileInfo(21, " + at + ", 0)\nSet16x16TileInfo(1, -16, 0, 0)");
    EXPECT_EQ(collisionMasks[1].flags[20], 9);
    EXPECT_EQ(collisionMasks[1].angles[20], 0x1234u);
    EXPECT_EQ(collisionMasks[0].flags[20], 4);
    EXPECT_EQ(tiles128x128.collisionFlags[1][t], 7);
    EXPECT_EQ(tiles128x128.tileIndex[t], 21);
    EXPECT_EQ(tiles128x128.gfxDataPos[t], 21 << 8);

    // Layer entries, inside and outside the layers (a read outside gives 0); a tile info read off
    // layer 0 gives 0 too, of an unknown kind leaves its output.
    Run("SetTileLayerEntry(0x10005, 1, 4, 6)\nGetTileLayerEntry(TempValue0, 1, 4, 6)\n"
        "TempValue1 = 8\nGetTileLayerEntry(TempValue1, 9, 0, 0)\nSetTileLayerEntry(1, 0, 256, 0)\n"
        "TempValue2 = 8\nGetTileLayerEntry(TempValue2, 1, 0, 256)\nTempValue3 = 8\nGet16x16TileInfo(TempValue3, -1, 0, 0)\n"
        "TempValue4 = 8\nGet16x16TileInfo(TempValue4, 0, 32768, 3)\nTempValue5 = 8\nGet16x16TileInfo(TempValue5, -1, 0, 9)");
    EXPECT_EQ(stageLayouts[1].tiles[6 * LEGACY_LAYER_SIZE + 4], 5);
    EXPECT_EQ(state.scriptEng.tempValue[0], 5);
    EXPECT_EQ(state.scriptEng.tempValue[1], 0);
    EXPECT_EQ(state.scriptEng.tempValue[2], 0);
    EXPECT_EQ(state.scriptEng.tempValue[3], 0);
    EXPECT_EQ(state.scriptEng.tempValue[4], 0);
    EXPECT_EQ(state.scriptEng.tempValue[5], 8);

    // Draw lists: add, read, replace, clear; lists outside the eight are refused.
    drawListEntries[2].listSize = 0;
    Run("AddDrawListEntityRef(2, 40)\nAddDrawListEntityRef(2, 41)\nAddDrawListEntityRef(8, 1)\n"
        "GetDrawListEntityRef(TempValue0, 2, 1)\nSetDrawListEntityRef(50, 2, 0)\nTempValue1 = 3\nGetDrawListEntityRef(TempValue1, 8, 0)\n"
        "TempValue2 = Screen.DrawListSize[2]\nTempValue3 = 3\nGetDrawListEntityRef(TempValue3, 2, 1184)\n"
        "TempValue4 = 3\nGetDrawListEntityRef(TempValue4, -1, 0)\nTempValue5 = 3\nGetDrawListEntityRef(TempValue5, 2, -1)");
    EXPECT_EQ(state.scriptEng.tempValue[0], 41);
    EXPECT_EQ(state.scriptEng.tempValue[1], 0); // lists outside the eight and entries outside a list read 0
    EXPECT_EQ(state.scriptEng.tempValue[2], 2);
    EXPECT_EQ(state.scriptEng.tempValue[3], 0);
    EXPECT_EQ(state.scriptEng.tempValue[4], 0);
    EXPECT_EQ(state.scriptEng.tempValue[5], 0);
    EXPECT_EQ(drawListEntries[2].entityRefs[0], 50);
    Run("ClearDrawList(2)");
    EXPECT_EQ(drawListEntries[2].listSize, 0);
    memset(stageLayouts, 0, sizeof(stageLayouts));
    memset(&tiles128x128, 0, sizeof(tiles128x128));
    memset(collisionMasks, 0, sizeof(collisionMasks));
}

TEST_F(MachineV3Test, MatrixOpcodesNameTheirMatrices)
{
    // The script's matrices by number, the v3 functions on them; a number outside 0-2 does nothing.
    Matrix world, view;
    SetIdentityMatrix(&world);
    MatrixTranslateXYZ(&world, 256, 512, -768);
    MatrixRotateZ(&world, 64);
    view = world;
    MatrixScaleXYZ(&view, 512, 256, 256);
    memset(&matTemp, 0x5A, sizeof(matTemp));
    const Matrix temp = matTemp;
    const Vertex a = { 300, -200, 100, 0, 0 }, b = { 7, 8, 9, 0, 0 };
    state.scene3D.vertexBuffer[1] = a;
    state.scene3D.vertexBuffer[2] = b;
    Run("SetIdentityMatrix(0)\nMatrixTranslateXYZ(0, 256, 512, -768)\nMatrixRotateZ(0, 64)\n"
        "SetIdentityMatrix(1)\nMatrixMultiply(1, 0)\nMatrixScaleXYZ(1, 512, 256, 256)\n"
        "SetIdentityMatrix(3)\nMatrixMultiply(2, 3)\nMatrixRotateXYZ(-1, 1, 2, 3)\nTransformVertices(0, 1, 2)");
    EXPECT_EQ(memcmp(&matWorld, &world, sizeof(Matrix)), 0);
    EXPECT_EQ(memcmp(&matView, &view, sizeof(Matrix)), 0);
    EXPECT_EQ(memcmp(&matTemp, &temp, sizeof(Matrix)), 0);
    // Vertices 1 up to 2: only vertex 1 moves, as the function itself moves it.
    const Vertex moved            = state.scene3D.vertexBuffer[1], kept = state.scene3D.vertexBuffer[2];
    state.scene3D.vertexBuffer[1] = a;
    TransformVerticies(&world, 1, 2);
    EXPECT_EQ(memcmp(&moved, &state.scene3D.vertexBuffer[1], sizeof(Vertex)), 0);
    EXPECT_NE(memcmp(&moved, &a, sizeof(Vertex)), 0);
    EXPECT_EQ(memcmp(&kept, &b, sizeof(Vertex)), 0);
}

TEST_F(MachineV3Test, TouchRectanglesTakeTheLastPointInside)
{
    const TouchInfo saved = touchInfo;
    const int32 width     = SCREEN_XSIZE;
    SCREEN_XSIZE          = 400;
    touchInfo             = {};
    Run("CheckTouchRect(0, 0, 400, 240)");
    EXPECT_EQ(state.scriptEng.checkResult, -1);

    touchInfo.count = 3;
    touchInfo.down[0] = touchInfo.down[1] = touchInfo.down[2] = true;
    touchInfo.x[0] = 0.25f, touchInfo.y[0] = 0.5f;  // (100, 120)
    touchInfo.x[1] = 0.9f, touchInfo.y[1] = 0.5f;   // (360, 120): outside
    touchInfo.x[2] = 0.3f, touchInfo.y[2] = 0.25f;  // (120, 60)
    Run("CheckTouchRect(50, 50, 200, 200)\nTempValue0 = CheckResult\nCheckTouchRect(100, 50, 200, 200)");
    EXPECT_EQ(state.scriptEng.tempValue[0], 2);
    EXPECT_EQ(state.scriptEng.checkResult, 2); // x 100 is not inside an edge at 100
    touchInfo.down[2] = false;
    Run("CheckTouchRect(50, 50, 200, 200)");
    EXPECT_EQ(state.scriptEng.checkResult, 0);
    touchInfo    = saved;
    SCREEN_XSIZE = width;
}

TEST_F(MachineV3Test, SoundEffectAndMusicChannels)
{
    std::lock_guard<std::recursive_mutex> lock(audioLock);
    const uint32 savedMusic = musicChannel;
    const auto freeAll      = [] {
        for (ChannelInfo &channel : channels) {
            channel         = {};
            channel.soundID = -1;
        }
    };
    freeAll();
    // Every channel playing the sound effect stops, not only the first; the stage offset applies.
    for (int32 c : { 1, 4, 6 }) {
        channels[c].soundID = 5;
        channels[c].state   = CHANNEL_SFX;
    }
    channels[2].soundID = 7;
    channels[2].state   = CHANNEL_SFX;
    globalSFXCount      = 2;
    Run("StopSfx(5)\nStopStageSfx(-1)");
    for (int32 c : { 1, 4, 6 }) EXPECT_EQ(channels[c].soundID, -1) << c;
    EXPECT_EQ(channels[2].soundID, 7);
    Run("StopStageSfx(5)");
    EXPECT_EQ(channels[2].soundID, -1);

    // The music channel pauses, resumes and stops, unless its stream is still loading.
    musicChannel      = 3;
    channels[3].state = CHANNEL_STREAM;
    Run("PauseMusic()");
    EXPECT_EQ(channels[3].state, CHANNEL_STREAM | CHANNEL_PAUSED);
    Run("ResumeMusic()");
    EXPECT_EQ(channels[3].state, CHANNEL_STREAM);
    Run("StopMusic()");
    EXPECT_EQ(channels[3].state, CHANNEL_IDLE);
    channels[3].state = CHANNEL_LOADING_STREAM;
    Run("StopMusic()\nPauseMusic()");
    EXPECT_EQ(channels[3].state, CHANNEL_LOADING_STREAM);
    musicChannel = LEGACY_NO_CHANNEL;
    Run("StopMusic()");

    // Music.Volume goes through the mixer's setter, also when only read.
    musicVolume = 40;
    Run("Music.Volume = 300\nTempValue0 = Music.Volume");
    EXPECT_EQ(musicVolume, 100);
    EXPECT_EQ(state.scriptEng.tempValue[0], 100);
    freeAll();
    musicChannel   = savedMusic;
    globalSFXCount = 0;
}

} // namespace Zelk::Legacy::v3
