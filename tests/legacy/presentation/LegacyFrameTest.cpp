#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyDrawing.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v4/StateV4.hpp"
#include "support/LegacyDrawFixture.hpp"

#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyFrame.hpp"
#include "legacy/presentation/LegacyLayers.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "scene/Collision.hpp"
#include "support/SavedGlobals.hpp"

#include <cstring>
#include <string>

using namespace Zelk;
using namespace ZelkTest;

namespace
{

// What the frame called, in order: "L<slot>" for a layer slot, "D<list>" for a draw list, "E<slot>"
// for a draw event (with the slot that was current).
std::vector<std::string> calls;

void RecordLayer(int32 slot) { calls.push_back("L" + std::to_string(slot)); }
void RecordList(int32 list) { calls.push_back("D" + std::to_string(list)); }

class LegacyStageFrame : public LegacyDraw
{
protected:
    void SetUp() override
    {
        LegacyDraw::SetUp();
        calls.clear();
        saved.Save(Legacy::v3::state.frameSteps, Legacy::v4::state.frameSteps);
        Legacy::v3::state.frameSteps = { RecordLayer, RecordList, nullptr };
        Legacy::v4::state.frameSteps = { RecordLayer, RecordList, nullptr };
        Legacy::fadeMode = 0;
        Legacy::tLayerMidPoint = 3;
        Legacy::waterLevel = 0;
        Legacy::xScrollOffset = Legacy::yScrollOffset = 0;
        memset(Legacy::drawListEntries, 0, sizeof(Legacy::drawListEntries));
        showHitboxes = 0;
        debugHitboxCount = 0;
        engine.showPalettes = 0;
    }
    void TearDown() override
    {
        saved.Restore();
        Legacy::fadeMode = 0;
        Legacy::tLayerMidPoint = 3;
        Legacy::xScrollOffset = Legacy::yScrollOffset = 0;
        memset(Legacy::drawListEntries, 0, sizeof(Legacy::drawListEntries));
        memset(Legacy::v3::state.objectEntityList, 0, sizeof(Legacy::v3::state.objectEntityList));
        memset(Legacy::v4::state.objectEntityList, 0, sizeof(Legacy::v4::state.objectEntityList));
        showHitboxes = 0;
        debugHitboxCount = 0;
        engine.showPalettes = 0;
        LegacyDraw::TearDown();
    }

    static std::string Calls()
    {
        std::string s;
        for (const std::string &c : calls) s += (s.empty() ? "" : " ") + c;
        return s;
    }

    ZelkTest::SavedGlobals saved;
};

} // namespace

TEST_F(LegacyStageFrame, LayersAndDrawListsInEachGenerationsOrder)
{
    Legacy::v3::DrawStageGFX();
    EXPECT_EQ(Calls(), "D0 L0 D1 L1 D2 L2 D3 D4 L3 D5 D7 D6");

    struct Case {
        uint8 midPoint;
        const char *order;
    };
    const Case cases[] = {
        { 0, "D0 L0 D1 L1 D2 D3 D4 L2 L3 D5 D7 D6" },
        { 2, "D0 L0 D1 L1 D2 D3 D4 L2 L3 D5 D7 D6" },
        { 3, "D0 L0 D1 L1 D2 L2 D3 D4 L3 D5 D7 D6" },
        { 5, "D0 L0 D1 L1 D2 L2 D3 D4 L3 D5 D7 D6" },
        { 6, "" },
        { 200, "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.midPoint);
        calls.clear();
        Legacy::tLayerMidPoint = c.midPoint;
        Legacy::v4::DrawStageGFX();
        EXPECT_EQ(Calls(), c.order);
    }

    // A draw event that raises the mid point to 6 before the last group leaves that group out.
    calls.clear();
    Legacy::tLayerMidPoint = 3;
    Legacy::v4::state.frameSteps.drawObjectList = [](int32 list) {
        RecordList(list);
        if (list == 4)
            Legacy::tLayerMidPoint = 6;
    };
    Legacy::v4::DrawStageGFX();
    EXPECT_EQ(Calls(), "D0 L0 D1 L1 D2 L2 D3 D4");
}

TEST_F(LegacyStageFrame, WaterLineAndFade)
{
    struct Case {
        int32 waterLevel, yScroll, expected;
    };
    const Case cases[] = { { 150, 100, 50 }, { 100, 200, 0 }, { 700, 400, 240 }, { INT32_MIN, 100, 0 }, { INT32_MAX, -100, 240 } };
    for (const Case &c : cases) {
        Legacy::waterLevel    = c.waterLevel;
        Legacy::yScrollOffset = c.yScroll;
        Legacy::v3::DrawStageGFX();
        EXPECT_EQ(Legacy::waterDrawPos, c.expected);
        Legacy::v4::DrawStageGFX();
        EXPECT_EQ(Legacy::waterDrawPos, c.expected);
    }

    // The fade covers the frame while fadeMode is above 0, in v4 also with no layer drawn.
    Legacy::fadeR = 0xFF, Legacy::fadeG = 0x80, Legacy::fadeB = 0x08, Legacy::fadeA = 0xFF;
    Legacy::v3::DrawStageGFX();
    EXPECT_EQ(Changed(), 0);
    Legacy::fadeMode = 1;
    Legacy::tLayerMidPoint = 6;
    Legacy::v4::DrawStageGFX();
    EXPECT_EQ(CountNot(PackRGB565(0xFF, 0x80, 0x08, RGB565_DIRECT)), kPitch * kLines - kWidth * kLines); // the fade is SCREEN_XSIZE wide
    Fill(0);
    Legacy::fadeA = 0x80;
    Legacy::v3::DrawStageGFX();
    EXPECT_EQ(Px(0, 0), (uint16)((15 << 11) | (8 << 6) | 0));
}

TEST_F(LegacyStageFrame, DrawListsRunTheDrawEventsOfTheirEntities)
{
    // Type 1 has a draw event (its first code word above 0), type 2 none, type 0 is no object.
    Legacy::v3::state.scriptStore.objectScriptList[1].eventDraw = { 100, 7 };
    Legacy::v3::state.scriptStore.objectScriptList[2].eventDraw = { 200, 0 };
    Legacy::v3::state.scriptStore.scriptCode[100] = 5;
    Legacy::v3::state.scriptStore.scriptCode[200] = 0;
    Legacy::v4::state.scriptStore.objectScriptList[1].eventDraw = { 100, 7 };
    Legacy::v4::state.scriptStore.scriptCode[100] = 5;
    for (int32 slot : { 10, 11, 12, 13 }) {
        Legacy::v3::state.objectEntityList[slot].type = slot == 11 ? 0 : (slot == 12 ? 2 : 1);
        Legacy::v4::state.objectEntityList[slot].type = slot == 11 ? 0 : 1;
    }
    Legacy::DrawList &list = Legacy::drawListEntries[2];
    const int32 refs[] = { 10, 11, 12, -5, 99999, 13 };
    for (int32 i = 0; i < 6; ++i) list.entityRefs[i] = refs[i];
    list.listSize = 6;

    // v3: the size is read once; entries appended during the pass wait for the next frame. The
    // current slot is set for every listed slot, an object or not.
    static std::vector<int32> seen;
    seen.clear();
    Legacy::v3::state.frameSteps.processScript = [](int32 code, int32 jump, uint8 event) {
        EXPECT_EQ(code, 100);
        EXPECT_EQ(jump, 7);
        EXPECT_EQ(event, 2);
        seen.push_back(Legacy::v3::state.objectLoop);
        Legacy::DrawList &l = Legacy::drawListEntries[2];
        l.entityRefs[l.listSize++] = 13;
    };
    Legacy::v3::state.activePlayer = 1;
    Legacy::v3::DrawObjectList(2);
    EXPECT_EQ(seen, (std::vector<int32>{ 10, 13 }));
    EXPECT_EQ(Legacy::v3::state.activePlayer, 0);
    EXPECT_EQ(list.listSize, 8);

    // v4: the size is read before every entry, so the appended entries are drawn in the same pass,
    // and a pass that keeps appending ends at the list's capacity.
    list.listSize = 6;
    seen.clear();
    Legacy::v4::state.frameSteps.processScript = [](int32, int32, uint8 event) {
        EXPECT_EQ(event, 1);
        seen.push_back(Legacy::v4::state.objectEntityPos);
        Legacy::DrawList &l = Legacy::drawListEntries[2];
        if (l.listSize < 8)
            l.entityRefs[l.listSize++] = 13;
    };
    Legacy::v4::DrawObjectList(2);
    EXPECT_EQ(seen, (std::vector<int32>{ 10, 12, 13, 13, 13 }));

    list.listSize = LEGACY_DRAWLIST_ENTRIES + 50;
    for (int32 i = 0; i < LEGACY_DRAWLIST_ENTRIES; ++i) list.entityRefs[i] = 10;
    seen.clear();
    Legacy::v4::DrawObjectList(2);
    EXPECT_EQ((int32)seen.size(), LEGACY_DRAWLIST_ENTRIES);
    Legacy::v4::DrawObjectList(8);
    Legacy::v3::DrawObjectList(-1);
    EXPECT_EQ((int32)seen.size(), LEGACY_DRAWLIST_ENTRIES);
}

TEST_F(LegacyStageFrame, HitboxAndPaletteOverlays)
{
    showHitboxes = 1;
    Fill(0);
    // A solid box touched on all four sides at (10, 20), 12 x 8.
    debugHitboxList[0].type = H_TYPE_BOX;
    debugHitboxList[0].collision = 1 | 2 | 4 | 8;
    debugHitboxList[0].hitbox = { 2, 4, 14, 12 };
    debugHitboxList[0].position = { (8 + 100) << 16, (16 + 50) << 16 };
    // An untouched touch box, a circle (drawn as nothing) and a platform touched on top.
    debugHitboxList[1] = { H_TYPE_TOUCH, 0, nullptr, { 0, 0, 4, 4 }, { 140 << 16, 100 << 16 } };
    debugHitboxList[2] = { H_TYPE_CIRCLE, 1, nullptr, { 0, 0, 4, 4 }, { 150 << 16, 100 << 16 } };
    debugHitboxList[3] = { H_TYPE_PLATFORM, 1, nullptr, { 0, 0, 4, 4 }, { 140 << 16, 110 << 16 } };
    debugHitboxCount = 4;
    Legacy::xScrollOffset = 100;
    Legacy::yScrollOffset = 50;
    Legacy::v3::DrawDebugOverlays();

    // The box's body is blue at alpha 96; its top and bottom lines span the whole width, and the
    // side columns are one pixel shorter at each end.
    const uint16 blue = Legacy::blendLookupTable[96][31];
    EXPECT_EQ(Px(15, 24), blue);
    for (int32 x = 10; x < 22; ++x) {
        EXPECT_NE(Px(x, 20), blue) << x;
        EXPECT_NE(Px(x, 28), 0) << x;
    }
    EXPECT_EQ(Px(22, 20), 0);
    EXPECT_NE(Px(22, 21), 0);
    EXPECT_NE(Px(22, 26), 0);
    EXPECT_EQ(Px(22, 27), 0);
    EXPECT_EQ(Px(22, 28), 0);
    EXPECT_EQ(Px(10, 21), Px(10, 20)); // the left column and the top line over the body alike
    EXPECT_EQ(Px(22, 21), Px(10, 28)); // the right column and the bottom line over nothing alike
    // The touch box red, the circle nothing, the platform green with its top line.
    EXPECT_EQ(Px(40, 50), (uint16)(Legacy::blendLookupTable[96][31] << 11));
    EXPECT_EQ(Px(50, 50), 0);
    EXPECT_EQ(Px(41, 61), (uint16)(Legacy::blendLookupTable[96][31] << 6));
    EXPECT_NE(Px(41, 60), Px(41, 61));

    // Bit 0 clear: no hitboxes.
    Fill(0);
    showHitboxes = 2;
    Legacy::v4::DrawDebugOverlays();
    EXPECT_EQ(CountNot(0), 0);

    // The palettes: banks 0-3 side by side over banks 4-7 in the bottom-right corner, 2 x 2 a colour.
    Legacy::SetScreenConstants(424, 432);
    engine.showPalettes = 1;
    Legacy::fullPalette[5][0x21] = 0xFFFF;
    Legacy::v4::DrawDebugOverlays();
    const int32 x = 424 - 128 + 1 * 32 + 1 * 2, y = 176 + 32 + 2 * 2;
    const uint16 white = PackRGB565(0xF8, 0xFC, 0xF8, RGB565_DIRECT);
    EXPECT_EQ(screens[0].frameBuffer[y * 432 + x], white);
    EXPECT_EQ(screens[0].frameBuffer[(y + 1) * 432 + x + 1], white);
    EXPECT_NE(screens[0].frameBuffer[(y + 2) * 432 + x], white);
}

TEST_F(LegacyStageFrame, LayerSlotsPickTheirRenderer)
{
    // One chunk of one tile image of colour 5 everywhere: the horizontal renderer fills every line
    // across the pitch, the vertical one the visible width, the perspective ones their 108 lines.
    memset(Legacy::stageLayouts, 0, sizeof(Legacy::stageLayouts));
    memset(Legacy::tile3DFloorBuffer, 0, sizeof(Legacy::tile3DFloorBuffer));
    memset(Legacy::tilesetGFXData, 5, 256);
    for (int32 t = 0; t < LEGACY_CHUNK_TILES; ++t) {
        Legacy::tiles128x128.gfxDataPos[t]  = 0;
        Legacy::tiles128x128.direction[t]   = 0;
        Legacy::tiles128x128.visualPlane[t] = 0;
    }
    Legacy::TileLayer &layer = Legacy::stageLayouts[4];
    layer.xsize = layer.ysize = 1;
    Legacy::activeTileLayers[1] = 4;
    const std::pair<uint8, int32> types[] = { { 1, kPitch * kLines }, { 2, kWidth * kLines }, { 3, kPitch * 108 }, { 4, kPitch * 108 }, { 0, 0 }, { 5, 0 } };
    for (const auto &type : types) {
        layer.type = type.first;
        Fill(kBackground);
        Legacy::DrawLayerSlot(1);
        EXPECT_EQ(Changed(), type.second) << (int32)type.first;
    }
    Legacy::activeTileLayers[1] = 9;
    Legacy::DrawLayerSlot(1);
    Legacy::DrawLayerSlot(5);
    Legacy::DrawLayerSlot(-1);
    EXPECT_EQ(Changed(), 0);
    Legacy::activeTileLayers[1] = 1;
}

// ---- animation frames ----

namespace
{

class LegacyObjectAnimation : public LegacyDraw
{
protected:
    void SetUp() override
    {
        LegacyDraw::SetUp();
        NumberedSheet();
        Legacy::ClearAnimationData();
        file.aniListOffset = 3;
        script.animationFile = &file;
        // Animation 1 of the file: 2 frames from frame 10, then their diagonal drawings.
        Legacy::animationList[4] = { "Spin", 2, 0, 0, 0, 10 };
        for (int32 f = 0; f < 4; ++f) Legacy::animFrames[10 + f] = { f * 2, 0, 4 + f, 6, -2, -3, 0, 0 };
        entity.animation = 1;
        entity.frame     = 1;
    }
    void TearDown() override
    {
        Legacy::ClearAnimationData();
        LegacyDraw::TearDown();
    }

    std::vector<uint16> Drawn(int32 style, int32 rotation, int32 direction)
    {
        Legacy::animationList[4].rotationStyle = (uint8)style;
        entity.rotation  = rotation;
        entity.direction = (uint8)direction;
        return LegacyDraw::Drawn([&] { Legacy::v4::DrawObjectAnimation(&script, &entity, 30, 100); });
    }
    // DrawSpriteRotated with frame 10 + f at the given angle.
    static std::vector<uint16> Turned(int32 f, int32 angle, int32 direction)
    {
        const Legacy::SpriteFrame &s = Legacy::animFrames[10 + f];
        return LegacyDraw::Drawn(
            [&] { Legacy::DrawSpriteRotated(direction, 30, 100, -s.pivotX, -s.pivotY, s.sprX, s.sprY, s.width, s.height, angle, s.sheetID); });
    }

    Legacy::AnimationFile file{};
    Legacy::v4::ObjectScript script{};
    Legacy::v4::Entity entity{};
};

} // namespace

TEST_F(LegacyObjectAnimation, FlipOnlyByDirection)
{
    const Legacy::SpriteFrame &f = Legacy::animFrames[11];
    EXPECT_EQ(Diff(Drawn(0, 0, 0), LegacyDraw::Drawn([&] { Legacy::DrawSpriteFlipped(28, 97, f.width, f.height, f.sprX, f.sprY, 0, 0); })), 0);
    EXPECT_EQ(Diff(Drawn(0, 0, 1), LegacyDraw::Drawn([&] { Legacy::DrawSpriteFlipped(27, 97, f.width, f.height, f.sprX, f.sprY, 1, 0); })), 0);
    EXPECT_EQ(Diff(Drawn(0, 0, 3), LegacyDraw::Drawn([&] { Legacy::DrawSpriteFlipped(27, 97, f.width, f.height, f.sprX, f.sprY, 3, 0); })), 0);
    Drawn(0, 0, 4);
    EXPECT_EQ(Changed(), 0);
    // Placed where the frame's corner lies past an end of int32, in every direction: nothing drawn.
    Legacy::animationList[4].rotationStyle = 0;
    for (int32 direction = 0; direction < 4; ++direction) {
        entity.direction = (uint8)direction;
        for (int32 at : { INT32_MIN + 1, INT32_MAX - 1 }) {
            Fill(kBackground);
            Legacy::v4::DrawObjectAnimation(&script, &entity, at, at);
            Legacy::v4::DrawObjectAnimation(&script, &entity, 30, at);
            Legacy::v4::DrawObjectAnimation(&script, &entity, at, 100);
            EXPECT_EQ(Changed(), 0) << direction << " " << at;
        }
    }

    // The same in v3 on its own records.
    Legacy::v3::ObjectScript script3{};
    Legacy::v3::Entity entity3{};
    script3.animationFile = &file;
    entity3.animation = 1;
    entity3.frame     = 1;
    entity3.direction = 1;
    EXPECT_EQ(Diff(LegacyDraw::Drawn([&] { Legacy::v3::DrawObjectAnimation(&script3, &entity3, 30, 100); }), Drawn(0, 0, 1)), 0);
}

TEST_F(LegacyObjectAnimation, RotationStylesSnapTheAngle)
{
    struct Case {
        int32 style, rotation, direction;
        int32 frame, angle; // what DrawSpriteRotated is given
    };
    const Case cases[] = {
        { 1, 77, 0, 1, 77 },    { 1, 77, 1, 1, 77 },   { 2, 10, 0, 1, 0 },     { 2, 50, 0, 1, 64 },   { 2, 500, 0, 1, 512 },
        { 2, 300, 0, 1, 320 },  { 3, 64, 0, 3, 128 },  { 3, 64, 1, 3, 0 },     { 3, 128, 0, 1, 128 }, { 3, 200, 1, 3, 128 },
        { 3, 460, 0, 3, 0 },    { 3, 460, 1, 3, 384 }, { 3, 500, 0, 1, 0 },    { 3, 600, 0, 1, 10 },  { 3, -30, 0, 1, -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.style) + " " + std::to_string(c.rotation) + " " + std::to_string(c.direction));
        EXPECT_EQ(Diff(Drawn(c.style, c.rotation, c.direction), Turned(c.frame, c.angle, c.direction)), 0);
    }
    Drawn(4, 0, 0);
    EXPECT_EQ(Changed(), 0);
}

TEST_F(LegacyObjectAnimation, MissingFileOrFramePastTheTablesDrawsNothing)
{
    script.animationFile = nullptr;
    Drawn(0, 0, 0);
    script.animationFile = &file;
    file.aniListOffset = LEGACY_ANIMATION_COUNT - 1;
    Drawn(0, 0, 0);
    EXPECT_EQ(Changed(), 0);

    // The last frame of the table draws; its diagonal drawing would lie past the table.
    file.aniListOffset = 3;
    Legacy::animationList[4].frameListOffset = LEGACY_FRAME_COUNT - 2;
    Legacy::animFrames[LEGACY_FRAME_COUNT - 1] = Legacy::animFrames[11];
    Drawn(0, 0, 0);
    EXPECT_GT(Changed(), 0);
    Drawn(3, 64, 0);
    EXPECT_EQ(Changed(), 0);
    entity.frame = 2;
    Drawn(0, 0, 0);
    EXPECT_EQ(Changed(), 0);
    Legacy::v3::DrawObjectAnimation(nullptr, nullptr, 0, 0);
}
