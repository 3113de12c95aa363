/*
 * Runs the draw pass over hand-built scenes and checks its order and its pixels. The fixture
 * registers a class whose draw callback logs the call and paints by a mode byte kept in the
 * entity; Place and MakeLayer fill the groups, ProcessObjectDrawLists runs, and the tests read the
 * log, the frame buffers and the group lists. Hooks and callbacks are plain functions, so they
 * reach the log through a global pointer that is set only while a test runs. Much engine state is
 * overwritten, and the fixture saves it first and restores it last.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Palette.hpp"
#include "graphics/RenderDevice.hpp"
#include "scene/Collision.hpp"
#include "scene/ModEvents.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"
#include "support/SavedGlobals.hpp"

#include <climits>
#include <string>
#include <vector>

using namespace Zelk;

namespace
{

#define TEST_W     (256)
#define TEST_H     (240)
// Fills both frame buffers before a test, so a pixel that still holds it was not painted.
#define BACKGROUND (0x0841)

// What the test class's entities do when drawn, by the byte at DRAW_MODE in the entity.
#define DRAW_MODE   (96)
// Four bytes, 100 to 103, read and written with memcpy because the entity has no declared field
// there.
#define DRAW_COLOUR (100)
enum DrawModes {
    DRAW_NOTHING   = 0,
    DRAW_RECTANGLE = 1, // an 8x8 rectangle at the entity's whole-pixel position
    DRAW_LINE      = 2, // a line there (lines never mark validDraw)
    DRAW_SCREEN1   = 3, // a rectangle on screen 1 only
    DRAW_OFFSCREEN = 4, // a rectangle entirely outside the screen
    DRAW_APPEND    = 5, // a rectangle, then another entry appended to the group being drawn
};

// Points at the running test's log. It is null outside a test, and Log then drops the event.
std::vector<std::string> *events = nullptr;
void Log(const std::string &event)
{
    if (events)
        events->push_back(event);
}

void HookA() { Log("hook " + std::to_string(sceneInfo.currentDrawGroup)); }
// A layer's scanline callback has to fill the line table itself. Each line gets its start at (0,
// y) in 16.16 and a step of 0x10000, one source pixel per screen pixel, which leaves the layer
// unscrolled and unscaled.
void RecordLayerCallback(ScanlineInfo *lines)
{
    Log("layer callback " + std::to_string(sceneInfo.currentDrawGroup));
    for (int32 y = 0; y < SCREEN_YSIZE; ++y) lines[y] = { { 0, y << 16 }, { 0x10000, 0 } };
}
// Run as a group hook, it shrinks the clip rectangle to 10-20 before that group's entities draw.
void NarrowClip()
{
    ScreenInfo *screen  = currentScreen;
    screen->clipBoundX1 = 10;
    screen->clipBoundY1 = 10;
    screen->clipBoundX2 = 20;
    screen->clipBoundY2 = 20;
}

// The engine passes nothing to a draw callback; the entity, slot, group and screen come from
// sceneInfo. The event is logged before any painting, so the clip bounds in it are those the
// callback was given.
void PainterDraw()
{
    Entity *entity = sceneInfo.entity;
    uint8 mode     = ((uint8 *)entity)[DRAW_MODE];
    uint32 colour;
    memcpy(&colour, (uint8 *)entity + DRAW_COLOUR, 4);
    const ScreenInfo *screen = currentScreen;
    Log("draw " + std::to_string(sceneInfo.entitySlot) + " group " + std::to_string(sceneInfo.currentDrawGroup) + " screen " +
        std::to_string(sceneInfo.currentScreenID) + " clip " + std::to_string(screen->clipBoundX1) + "-" + std::to_string(screen->clipBoundX2));
    int32 x = entity->position.x >> 16, y = entity->position.y >> 16;
    switch (mode) {
        case DRAW_RECTANGLE: DrawRectangle(x, y, 8, 8, colour, 0xFF, INK_NONE, true); break;
        case DRAW_LINE: DrawLine(x, y, x + 8, y, colour, 0xFF, INK_NONE, true); break;
        case DRAW_SCREEN1:
            // Screen 0 gets the call too but no pixels, so only the second screen's bit can end up
            // in onScreen.
            if (sceneInfo.currentScreenID == 1)
                DrawRectangle(x, y, 8, 8, colour, 0xFF, INK_NONE, true);
            break;
        case DRAW_OFFSCREEN: DrawRectangle(-100, -100, 8, 8, colour, 0xFF, INK_NONE, true); break;
        case DRAW_APPEND:
            DrawRectangle(x, y, 8, 8, colour, 0xFF, INK_NONE, true);
            ((uint8 *)entity)[DRAW_MODE] = DRAW_RECTANGLE;
            // The mode was changed just before, so a later call for this entity paints without
            // appending again. The new entry is the next slot: 80 adds 81.
            AddDrawListRef((uint8)sceneInfo.currentDrawGroup, (uint16)(sceneInfo.entitySlot + 1));
            break;
        default: break;
    }
}

// The slot shows which entity had just been drawn when the popup came.
void CountPopup() { Log("popup " + std::to_string(sceneInfo.currentDrawGroup) + " after " + std::to_string(sceneInfo.entitySlot)); }

// Two 256 x 240 screens, a class whose draw callback logs and paints, every draw group visible, and
// every global the draw pass touches put back afterwards.
class DrawGroupTest : public ::testing::Test
{
protected:
    ZelkTest::SavedGlobals saved;

    std::vector<std::string> log;
    // The layers made by MakeLayer point into these vectors. TearDown puts tileLayers back before
    // the fixture destroys them, so no layer is left with a dangling pointer.
    std::vector<uint16> layouts[LAYER_COUNT];
    std::vector<uint8> lineScrolls[LAYER_COUNT];
    int32 painter = 0;

    void SetUp() override
    {
        // Comes before any change below, so that what TearDown restores is the state from before
        // the test.
        saved.Save(objectClassList, objectEntityList, drawGroups, tileLayers, screens[0], screens[1], debugHitboxList, tilesetPixels,
                   objectClassCount, debugHitboxCount, stageObjectIDs, sceneInfo, engine, videoSettings, currentScreen,
                   showHitboxes, validDraw, fullPalette, gfxLineBuffer, modCallbackList, sceneHooks.drawAchievements);
        saved.SaveArray(scanlines, SCANLINE_COUNT);

        GenerateBlendLookupTable();
        events = &log;
        // Callbacks registered elsewhere would add events of their own; the tests compare the log
        // as a whole.
        for (int32 c = 0; c < MODCB_MAX; ++c) modCallbackList[c].clear();
        sceneHooks.drawAchievements = nullptr;

        // The class list has to be empty before the built-in classes are registered. They then
        // take indices 0 and 1, and Painter gets 2, the number written to painter below.
        for (int32 i = 0; i < OBJECT_COUNT; ++i) objectClassList[i] = ObjectClass{};
        objectClassCount = 0;
        RegisterBuiltInClasses();
        RegisterObject(nullptr, "Painter", ENTITY_SIZE, 4, nullptr, nullptr, nullptr, PainterDraw, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr);
        painter              = 2;
        sceneInfo            = SceneInfo{};
        sceneInfo.classCount = 3;
        // An entity's classID indexes this table, which in turn gives the registered class. With
        // equal numbers on both sides, classID 2 leads to Painter.
        stageObjectIDs[0]    = 0;
        stageObjectIDs[1]    = 1;
        stageObjectIDs[2]    = 2;
        sceneInfo.state      = STATE_RUNNING;

        memset(objectEntityList, 0, sizeof(objectEntityList));
        memset(drawGroups, 0, sizeof(drawGroups));
        memset(tileLayers, 0, sizeof(tileLayers));
        // Zero is a real group, so after the memset each layer would be drawn in group 0 on every
        // screen. This takes them out until MakeLayer assigns one.
        for (int32 l = 0; l < LAYER_COUNT; ++l)
            for (int32 s = 0; s < SCREEN_COUNT; ++s) tileLayers[l].drawGroup[s] = LAYER_NODRAW;
        for (int32 s = 0; s < 2; ++s) {
            ScreenInfo *screen = &screens[s];
            screen->size       = { TEST_W, TEST_H };
            screen->pitch      = TEST_W;
            screen->position   = { 0, 0 };
            screen->center     = { TEST_W / 2, TEST_H / 2 };
            screen->clipBoundX1 = screen->clipBoundY1 = 0;
            screen->clipBoundX2 = TEST_W;
            screen->clipBoundY2 = TEST_H;
            screen->waterDrawPos = TEST_H;
            for (int32 i = 0; i < SCREEN_XMAX * SCREEN_YSIZE; ++i) screen->frameBuffer[i] = BACKGROUND;
        }
        videoSettings.screenCount = 1;
        videoSettings.pixWidth    = TEST_W;
        for (int32 g = 0; g < DRAWGROUP_COUNT; ++g) engine.drawGroupVisible[g] = true;
        engine.showObjRange = engine.showObjInfo = 0;
        engine.showPalettes = false;
        showHitboxes        = false;
        debugHitboxCount    = 0;
        // Zeros make every line use palette bank 0, which the next line fills with distinct
        // values: a pixel of index 5 shows as 0x1005 and one of index 9 as 0x1009.
        memset(gfxLineBuffer, 0, sizeof(gfxLineBuffer));
        for (int32 i = 0; i < 256; ++i) fullPalette[0][i] = (uint16)(0x1000 + i);
        memset(tilesetPixels, 0, sizeof(tilesetPixels));
        // The four copies lie 0x40000 bytes apart, 1024 tiles of 256 bytes each. Tile 1 is solid
        // index 5 and tile 2 solid index 9 in every copy, so it does not matter which one a layer
        // reads. Tile 0 stays all zero.
        for (int32 copy = 0; copy < 4; ++copy) {
            memset(&tilesetPixels[copy * 0x40000 + 1 * 256], 5, 256);
            memset(&tilesetPixels[copy * 0x40000 + 2 * 256], 9, 256);
        }
    }

    void TearDown() override
    {
        // Cleared first, since the log it points to goes away with the fixture.
        events = nullptr;
        saved.Restore();
    }

    // Fills a slot and appends it to a group, so the order of calls is the order of the group's
    // entries. An invisible entity is listed like any other; the draw pass has to skip it.
    Entity *Place(uint16 slot, uint8 group, uint8 mode, int32 x = 0, int32 y = 0, uint32 colour = 0xFFFFFF, bool visible = true)
    {
        Entity *entity  = &objectEntityList[slot].header;
        entity->classID = (uint16)painter;
        entity->visible = visible;
        entity->position = { x << 16, y << 16 };
        ((uint8 *)entity)[DRAW_MODE] = mode;
        memcpy((uint8 *)entity + DRAW_COLOUR, &colour, 4);
        AddDrawListRef(group, slot);
        return entity;
    }

    // A 16 x 15 tile horizontal layer filled with one tile (0xFFFF: empty), in one draw group.
    TileLayer *MakeLayer(int32 id, uint8 group, uint16 cell)
    {
        TileLayer *layer   = &tileLayers[id];
        layer->type        = LAYER_HSCROLL;
        layer->xsize       = 16;
        layer->ysize       = 15;
        // The shifts are powers of two: 16 cells to a row and 16 rows. Although ysize is 15, the
        // layout therefore gets 256 cells.
        layer->widthShift  = 4;
        layer->heightShift = 4;
        layer->parallaxFactor = 0x100;
        layouts[id].assign(256, cell);
        lineScrolls[id].assign(16 * 16, 0);
        // The layer holds pointers, not copies, so a test may change cells in layouts after this
        // call. The vector must not be resized while the layer is in use.
        layer->layout     = layouts[id].data();
        layer->lineScroll = lineScrolls[id].data();
        for (int32 s = 0; s < SCREEN_COUNT; ++s) layer->drawGroup[s] = group;
        return layer;
    }

    static uint16 Pixel(int32 screen, int32 x, int32 y) { return screens[screen].frameBuffer[y * TEST_W + x]; }

    // Compares prefixes only, so "layer callback 1" would also find groups 10 to 15. The results
    // keep the order of the log.
    std::vector<std::string> Matching(const std::string &prefix) const
    {
        std::vector<std::string> found;
        for (const std::string &e : log)
            if (e.compare(0, prefix.size(), prefix) == 0)
                found.push_back(e);
        return found;
    }
};

TEST_F(DrawGroupTest, GroupsDrawInOrderWithHooksEntitiesLayersAndModCallbacks)
{
    AddModCallback_STD(MODCB_DRAWGROUP, [](void *data) { Log("mod6 " + std::to_string((int32)(intptr_t)data)); });
    // The argument is null for a layer without a scanline callback, here layer 1 in group 5.
    AddModCallback_STD(MODCB_SCANLINE, [](void *data) { Log(data ? "mod10 callback" : "mod10 none"); });
    Place(70, 2, DRAW_NOTHING);
    Place(71, 5, DRAW_NOTHING);
    Place(72, 3, DRAW_NOTHING); // in the hidden group
    // Belongs to the same group as slot 70 but is invisible, so the expected log holds no line for
    // it.
    Place(69, 2, DRAW_NOTHING, 0, 0, 0, false);
    TileLayer *withCallback  = MakeLayer(0, 2, 0xFFFF);
    withCallback->scanlineCallback = RecordLayerCallback;
    MakeLayer(1, 5, 0xFFFF);
    TileLayer *hidden = MakeLayer(2, 3, 0xFFFF);
    hidden->scanlineCallback = RecordLayerCallback;
    SetDrawGroupProperties(2, false, HookA);
    SetDrawGroupProperties(3, false, HookA);
    SetDrawGroupProperties(5, false, HookA);
    SetDrawGroupProperties(16, false, HookA); // no such group
    engine.drawGroupVisible[3] = false;

    ProcessObjectDrawLists();

    std::vector<std::string> expected;
    // Within a group the order is hook, entities, then for each layer the mod's scanline callback
    // followed by the layer's own, and last the mod's group callback. An empty group still reports
    // that last one; hidden group 3 reports nothing, not even its hook.
    for (int32 g = 0; g < DRAWGROUP_COUNT; ++g) {
        if (g == 3)
            continue;
        if (g == 2) {
            expected.push_back("hook 2");
            expected.push_back("draw 70 group 2 screen 0 clip 0-256");
            expected.push_back("mod10 callback");
            expected.push_back("layer callback 2");
        }
        if (g == 5) {
            expected.push_back("hook 5");
            expected.push_back("draw 71 group 5 screen 0 clip 0-256");
            expected.push_back("mod10 none");
        }
        expected.push_back("mod6 " + std::to_string(g));
    }
    EXPECT_EQ(log, expected);
    EXPECT_EQ(sceneInfo.currentDrawGroup, 15);
    EXPECT_EQ(sceneInfo.currentScreenID, 0);

    // Each screen rebuilds the groups' layer lists from its own entry of the layers.
    log.clear();
    videoSettings.screenCount = 2;
    // The layer is now in group 2 on screen 0 and in group 7 on screen 1. The lists read after the
    // pass are the ones built for screen 1, the last drawn, so group 2 is empty there although its
    // callback ran for screen 0.
    withCallback->drawGroup[1] = 7;
    ProcessObjectDrawLists();
    EXPECT_EQ(drawGroups[7].layerCount, 1);
    EXPECT_EQ(drawGroups[2].layerCount, 0);
    std::vector<std::string> callbacks = Matching("layer callback");
    EXPECT_EQ(callbacks, (std::vector<std::string>{ "layer callback 2", "layer callback 7" }));
}

TEST_F(DrawGroupTest, LayersInterleaveWithTheEntitiesOfTheirGroups)
{
    Place(70, 2, DRAW_RECTANGLE, 0, 0, 0xFF0000);   // under the layer of its own group
    Place(71, 7, DRAW_RECTANGLE, 16, 0, 0x00FF00);  // over every layer
    Place(72, 6, DRAW_RECTANGLE, 40, 0, 0x0000FF);  // under both layers of its group
    MakeLayer(0, 2, 1);                              // the whole screen
    MakeLayer(3, 6, 0xFFFF);                         // tile rows 0 and 1 from tile column 2 on
    MakeLayer(1, 6, 0xFFFF);                         // tile row 1
    for (int32 x = 0; x < 16; ++x) {
        layouts[1][16 + x] = 1;
        if (x >= 2)
            layouts[3][x] = layouts[3][16 + x] = 2;
    }

    ProcessObjectDrawLists();
    EXPECT_EQ(Pixel(0, 0, 0), fullPalette[0][5]);      // layer 0 over the red rectangle
    EXPECT_EQ(Pixel(0, 16, 0), PackRGB565(0x00FF00));  // group 7 over every layer
    EXPECT_EQ(Pixel(0, 40, 0), fullPalette[0][9]);     // group 6's layers over its entity
    EXPECT_EQ(Pixel(0, 40, 20), fullPalette[0][9]);    // layer 3 drawn after layer 1
    EXPECT_EQ(Pixel(0, 0, 20), fullPalette[0][5]);
    // Layer 3 was made first, yet layer 1 comes first in the list: a group orders its layers by
    // index, not by when they were set up.
    EXPECT_EQ(drawGroups[6].layerDrawList[0], 1);
    EXPECT_EQ(drawGroups[6].layerDrawList[1], 3);
}

TEST_F(DrawGroupTest, SortedGroupsDrawTheDeepestFirstAndKeepTies)
{
    struct Case {
        std::vector<int32> depths;
        std::vector<int32> order; // indices into depths, in drawing order
    };
    // Larger depths draw first, and equal ones keep their entry order. In the third row both 5s
    // stay as 0, 2 and both -1s as 1, 5. That row also has INT_MIN and INT_MAX, on which a
    // comparison by subtraction would overflow.
    const Case cases[] = {
        { { 0, 0, 0, 0 }, { 0, 1, 2, 3 } },
        { { 1, 3, 2 }, { 1, 2, 0 } },
        { { 5, -1, 5, INT_MIN, INT_MAX, -1 }, { 4, 0, 2, 1, 5, 3 } },
        { { 7 }, { 0 } },
        { { 1, 2, 3, 4, 5, 6, 7, 8 }, { 7, 6, 5, 4, 3, 2, 1, 0 } },
    };
    for (const Case &c : cases) {
        // Drops the last case's entries together with the group's sorted flag, so the flag has to
        // be set again before placing.
        memset(drawGroups, 0, sizeof(drawGroups));
        SetDrawGroupProperties(4, true, nullptr);
        for (size_t n = 0; n < c.depths.size(); ++n) Place((uint16)(100 + n), 4, DRAW_NOTHING)->zdepth = c.depths[n];
        log.clear();
        ProcessObjectDrawLists();
        std::vector<std::string> expected;
        for (int32 index : c.order) expected.push_back("draw " + std::to_string(100 + index) + " group 4 screen 0 clip 0-256");
        EXPECT_EQ(log, expected);
        // Sorted in place.
        for (size_t n = 0; n < c.order.size(); ++n) EXPECT_EQ(drawGroups[4].entries[n], 100 + c.order[n]);
    }

    // Unsorted groups keep the entry order.
    memset(drawGroups, 0, sizeof(drawGroups));
    // The deeper entity, 11, is placed second. A sorted group would draw it first; this one starts
    // with 10.
    Place(10, 1, DRAW_NOTHING)->zdepth = 1;
    Place(11, 1, DRAW_NOTHING)->zdepth = 9;
    log.clear();
    ProcessObjectDrawLists();
    EXPECT_EQ(log.front(), "draw 10 group 1 screen 0 clip 0-256");
}

TEST_F(DrawGroupTest, OnScreenBitsRecordWhatReachedEachScreen)
{
    videoSettings.screenCount = 2;
    Entity *both      = Place(70, 1, DRAW_RECTANGLE, 10, 10);
    Entity *line      = Place(71, 1, DRAW_LINE, 10, 30);
    Entity *second    = Place(72, 1, DRAW_SCREEN1, 10, 50);
    Entity *offscreen = Place(73, 1, DRAW_OFFSCREEN);
    Entity *invisible = Place(74, 1, DRAW_RECTANGLE, 10, 70, 0xFFFFFF, false);
    // Bit 3 belongs to neither of the two screens. It survives only if the pass leaves onScreen
    // alone for an entity it does not draw.
    invisible->onScreen = 8;

    ProcessObjectDrawLists();
    // One bit for each screen reached: 1 for screen 0 plus 2 for screen 1. The line was painted on
    // both but stays at 0, because lines do not set validDraw.
    EXPECT_EQ(both->onScreen, 3);
    EXPECT_EQ(line->onScreen, 0);
    EXPECT_EQ(second->onScreen, 2);
    EXPECT_EQ(offscreen->onScreen, 0);
    EXPECT_EQ(invisible->onScreen, 8);
    EXPECT_EQ(Pixel(1, 10, 50), PackRGB565(0xFFFFFF));
    EXPECT_EQ(Pixel(0, 10, 50), BACKGROUND);
    EXPECT_EQ(Pixel(0, 10, 70), BACKGROUND);
}

TEST_F(DrawGroupTest, TheAchievementPopupFollowsAGroupsLastVisibleEntry)
{
    sceneHooks.drawAchievements = CountPopup;
    Place(70, 1, DRAW_NOTHING);
    Place(71, 1, DRAW_NOTHING);
    Place(72, 2, DRAW_NOTHING);
    Place(73, 2, DRAW_NOTHING, 0, 0, 0, false); // the group ends with an invisible entity
    Place(80, 3, DRAW_APPEND);                  // appends slot 81 while drawn
    // Set up by hand instead of with Place, so the slot is in no group until slot 80 adds it in
    // the middle of the pass.
    Entity *appended  = &objectEntityList[81].header;
    appended->classID = (uint16)painter;
    appended->visible = true;

    ProcessObjectDrawLists();
    // Group 2 has no popup, since its last entry is invisible even though 72 was drawn. In group 3
    // the length is looked at again after each draw: 80 was last when the group began, but the
    // popup waits for 81.
    std::vector<std::string> expected = { "draw 70 group 1 screen 0 clip 0-256", "draw 71 group 1 screen 0 clip 0-256", "popup 1 after 71",
                                          "draw 72 group 2 screen 0 clip 0-256", "draw 80 group 3 screen 0 clip 0-256",
                                          "draw 81 group 3 screen 0 clip 0-256", "popup 3 after 81" };
    EXPECT_EQ(log, expected);
}

TEST_F(DrawGroupTest, NothingIsDrawnInTheLoadStates)
{
    // With the hook on the same group, an empty log shows that the load states skip hooks as well
    // as entities. The step bit makes no difference to either result.
    Place(70, 0, DRAW_RECTANGLE);
    SetDrawGroupProperties(0, false, HookA);
    const struct {
        uint8 state;
        bool draws;
    } cases[] = { { STATE_LOAD, false }, { STATE_LOAD | STATE_STEP, false }, { STATE_RUNNING, true }, { STATE_PAUSED | STATE_STEP, true } };
    for (const auto &c : cases) {
        log.clear();
        sceneInfo.state = c.state;
        ProcessObjectDrawLists();
        EXPECT_EQ(!log.empty(), c.draws) << (int)c.state;
    }
}

TEST_F(DrawGroupTest, TheClipRectangleWidensAfterEachGroup)
{
    // The hook runs before the entities, so 70 sees 10-20 while 71, one group later, has the whole
    // screen again.
    SetDrawGroupProperties(1, false, NarrowClip);
    Place(70, 1, DRAW_NOTHING);
    Place(71, 2, DRAW_NOTHING);
    // The hook overwrites this with 20 during group 1, and the widening afterwards goes only as
    // far as the screen's width, 256.
    screens[0].clipBoundX2 = TEST_W + 40; // beyond the screen: kept
    ProcessObjectDrawLists();
    EXPECT_EQ(log[0], "draw 70 group 1 screen 0 clip 10-20");
    EXPECT_EQ(log[1], "draw 71 group 2 screen 0 clip 0-256");
    EXPECT_EQ(screens[0].clipBoundY1, 0);
    EXPECT_EQ(screens[0].clipBoundY2, TEST_H);

    // Widening moves a bound outwards to the screen's edge and never inwards, so -5 and 296 stay.
    // Clearing the groups below also removes the hook, which would otherwise narrow the clip once
    // more.
    screens[0].clipBoundX1 = -5;
    screens[0].clipBoundX2 = TEST_W + 40;
    log.clear();
    memset(drawGroups, 0, sizeof(drawGroups));
    Place(72, 0, DRAW_NOTHING);
    ProcessObjectDrawLists();
    EXPECT_EQ(screens[0].clipBoundX1, -5);
    EXPECT_EQ(screens[0].clipBoundX2, TEST_W + 40);
}

TEST_F(DrawGroupTest, DrawListAccessorsIgnoreWhatIsOutOfRange)
{
    AddDrawListRef(3, 10);
    AddDrawListRef(3, ENTITY_COUNT - 1);
    AddDrawListRef(3, ENTITY_COUNT); // past the entity table
    AddDrawListRef(16, 10);
    ASSERT_EQ(drawGroups[3].entityCount, 2);
    EXPECT_EQ(GetDrawListRefSlot(3, 1), ENTITY_COUNT - 1);
    // The slot accessor answers 0 out of range, which is also a valid slot number; only
    // GetDrawListRef, with its null, tells the two apart.
    EXPECT_EQ(GetDrawListRefSlot(3, 2), 0);
    EXPECT_EQ(GetDrawListRefSlot(16, 0), 0);
    EXPECT_EQ(GetDrawListRef(3, 0), &objectEntityList[10].header);
    EXPECT_EQ(GetDrawListRef(3, 2), nullptr);
    EXPECT_EQ(GetDrawListRef(20, 0), nullptr);

    // A full group takes no more.
    for (int32 n = 0; n < ENTITY_COUNT + 5; ++n) AddDrawListRef(4, 1);
    EXPECT_EQ(drawGroups[4].entityCount, ENTITY_COUNT);

    // Lists that game logic wrote itself: bad slots and counts are passed over.
    drawGroups[5].entries[0] = 5000;
    drawGroups[5].entries[1] = 70;
    drawGroups[5].entityCount = 2;
    // Place fills in the entity and lists it in group 6; the next line empties that group, leaving
    // the handwritten entry in group 5 as the only reference to slot 70.
    Place(70, 6, DRAW_NOTHING);
    drawGroups[6].entityCount = 0;
    drawGroups[7].entityCount = -4;
    // The entries behind this count are all slot 0, whose zeroed entity is invisible, so nothing
    // is logged for them. A loop that believed the count would run far past the list.
    drawGroups[8].entityCount = 1 << 30;
    EXPECT_EQ(GetDrawListRef(5, 0), nullptr);
    // Removes the ENTITY_COUNT entries added above before the pass runs.
    memset(&drawGroups[4], 0, sizeof(DrawList));
    ProcessObjectDrawLists();
    EXPECT_EQ(Matching("draw").size(), 1u);
    EXPECT_EQ(Matching("draw 70 group 5").size(), 1u);

    struct SwapCase {
        std::vector<uint16> entries;
        uint16 slot1, slot2, count;
        std::vector<uint16> result;
    };
    // A count of 0 means the whole list. The last place of each slot is searched for, and the swap
    // happens only if slot1's place comes first: in 2, 1, 2, 1 the last 2 is at index 2 and the
    // last 1 at index 3, giving 2, 1, 1, 2.
    const SwapCase swaps[] = {
        { { 1, 2, 3, 4 }, 2, 4, 0, { 1, 4, 3, 2 } },
        { { 1, 2, 3, 4 }, 4, 2, 0, { 1, 2, 3, 4 } },   // slot1's place must come first
        { { 1, 2, 3, 4 }, 2, 4, 3, { 1, 2, 3, 4 } },   // 4 is past the first three
        { { 1, 2, 3, 4 }, 1, 3, 9, { 3, 2, 1, 4 } },   // a count past the list: the whole list
        { { 2, 1, 2, 1 }, 2, 1, 0, { 2, 1, 1, 2 } },   // the last places of each
        { { 1, 2, 3, 4 }, 1, 7, 0, { 1, 2, 3, 4 } },
    };
    for (const SwapCase &c : swaps) {
        DrawList *list = &drawGroups[10];
        memset(list, 0, sizeof(DrawList));
        for (uint16 e : c.entries) AddDrawListRef(10, e);
        SwapDrawListEntries(10, c.slot1, c.slot2, c.count);
        std::vector<uint16> result(list->entries, list->entries + list->entityCount);
        EXPECT_EQ(result, c.result) << c.slot1 << " " << c.slot2 << " " << c.count;
    }
    // No such group: the call has to return without touching any list.
    SwapDrawListEntries(16, 1, 2, 0);
}

TEST_F(DrawGroupTest, DeveloperOverlaysDrawOverTheScreen)
{
    Entity *ranged      = Place(70, 1, DRAW_NOTHING, 40, 30);
    ranged->active      = ACTIVE_BOUNDS;
    // Half extents around (40, 30), so the outline runs from (30, 25) to (50, 35). Its corners and
    // top edge are checked, and the centre must stay unpainted.
    ranged->updateRange = { 10 << 16, 5 << 16 };
    Entity *hiddenRange  = Place(71, 2, DRAW_NOTHING, 100, 100, 0, false);
    hiddenRange->active  = ACTIVE_NORMAL;
    Entity *otherGroup   = Place(72, 3, DRAW_NOTHING, 150, 100);
    otherGroup->active   = ACTIVE_NORMAL;
    engine.drawGroupVisible[3] = false;
    engine.showObjRange = 1;
    ProcessObjectDrawLists();
    const uint16 blue = PackRGB565(0x0000FF);
    EXPECT_EQ(Pixel(0, 30, 25), blue);
    EXPECT_EQ(Pixel(0, 50, 35), blue);
    EXPECT_EQ(Pixel(0, 40, 25), blue);
    EXPECT_EQ(Pixel(0, 40, 30), BACKGROUND);
    EXPECT_EQ(Pixel(0, 100, 100), BACKGROUND); // invisible: only with bit 1
    EXPECT_EQ(Pixel(0, 150, 100), BACKGROUND); // its group is hidden
    // Bit 0 switches the overlay on and bit 1 adds invisible entities. Neither brings back an
    // entity whose group is hidden.
    engine.showObjRange = 3;
    ProcessObjectDrawLists();
    EXPECT_EQ(Pixel(0, 100, 100), blue);
    EXPECT_EQ(Pixel(0, 150, 100), BACKGROUND);
    engine.showObjRange = 0;

    // Entity information: the class name and the position in the developer font.
    engine.showObjInfo = 1;
    ProcessObjectDrawLists();
    // Counts pixels of the text colour instead of comparing letters. The blue outline drawn
    // earlier crosses the same area but has another colour, so it adds nothing.
    int32 lit = 0;
    for (int32 y = 30; y < 54; ++y)
        for (int32 x = 40; x < 120; ++x) lit += Pixel(0, x, y) == PackRGB565(0xF0F0F0);
    EXPECT_GT(lit, 20);
    engine.showObjInfo = 0;

    // Hitboxes: a touch box, blended over the screen.
    showHitboxes     = true;
    debugHitboxCount = 1;
    debugHitboxList[0] = DebugHitbox{ H_TYPE_TOUCH, 0, ranged, { -4, -4, 4, 4 }, { 200 << 16, 200 << 16 } };
    ProcessObjectDrawLists();
    EXPECT_NE(Pixel(0, 200, 200), BACKGROUND);
    EXPECT_EQ(Pixel(0, 210, 200), BACKGROUND);
    // The colour of a box with no collision bits, kept to compare with the same box once a bit is
    // set.
    uint16 untouched = Pixel(0, 200, 200);
    // The box is blended, so it must start from the same background again; drawn over its own
    // earlier result, it would differ whatever the bit did.
    for (int32 i = 0; i < SCREEN_XMAX * SCREEN_YSIZE; ++i) screens[0].frameBuffer[i] = BACKGROUND;
    debugHitboxList[0].collision = 1;
    debugHitboxCount             = 5000; // more than the list holds
    // Zeroes the records behind the first one, so that going through the full list finds only
    // empty boxes at the origin, away from the pixel checked.
    memset(&debugHitboxList[1], 0, sizeof(DebugHitbox) * (DEBUG_HITBOX_COUNT - 1));
    ProcessObjectDrawLists();
    EXPECT_NE(Pixel(0, 200, 200), untouched);
    showHitboxes = false;

    // Palettes: 2x2 squares from the right edge less 128 pixels, at line 176.
    engine.showPalettes = true;
    // Each bank is 16 colours wide, 32 pixels, and four banks make a row. Bank 5 is therefore one
    // across and one down, (32, 32), and colour 17 one across and one down inside it, (2, 2).
    fullPalette[5][17]  = 0xFFFF;
    fullPalette[0][0]   = 0x8410;
    ProcessObjectDrawLists();
    // Shifts the three channels up to 8 bits without filling the low ones, then packs them again:
    // 0x8410 becomes 0x808080 and 0xFFFF becomes 0xF8FCF8.
    auto widened = [](uint16 p) { return PackRGB565(((p & 0xF800u) << 8) | ((p & 0x7E0u) << 5) | ((p & 0x1Fu) << 3)); };
    EXPECT_EQ(Pixel(0, 128, 176), widened(0x8410));
    EXPECT_EQ(Pixel(0, 129, 177), widened(0x8410));
    EXPECT_EQ(Pixel(0, 128 + 32 + 2, 176 + 32 + 2), widened(0xFFFF));
    EXPECT_EQ(Pixel(0, 128 + 32 + 3, 176 + 32 + 3), widened(0xFFFF));
}

// The checks record their boxes while showHitboxes is non-zero; the overlay shows them while its bit 0
// is set, so the other bits record without drawing.
TEST_F(DrawGroupTest, TheHitboxOverlayFollowsBitZeroOfTheSwitch)
{
    // The two are 160 pixels apart, so the check misses. Its boxes are recorded all the same, and
    // each can be looked for at its own entity.
    Entity *first  = Place(70, 1, DRAW_NOTHING, 200, 200);
    Entity *second = Place(71, 1, DRAW_NOTHING, 40, 40);
    Hitbox box     = { -4, -4, 4, 4 };
    const struct {
        bool32 showHitboxes;
        bool drawn;
    } cases[] = { { 1, true }, { 2, false }, { 3, true } };
    for (const auto &c : cases) {
        for (int32 i = 0; i < SCREEN_XMAX * SCREEN_YSIZE; ++i) screens[0].frameBuffer[i] = BACKGROUND;
        // Without this the old records would be found again by entity, box and position, and the
        // count would read 2 even if the row's switch value recorded nothing.
        debugHitboxCount = 0;
        showHitboxes     = c.showHitboxes;
        CheckObjectCollisionTouch(first, &box, second, &box);
        EXPECT_EQ(debugHitboxCount, 2) << "showHitboxes " << c.showHitboxes;
        ProcessObjectDrawLists();
        EXPECT_EQ(Pixel(0, 200, 200) != BACKGROUND, c.drawn) << "showHitboxes " << c.showHitboxes;
        EXPECT_EQ(Pixel(0, 40, 40) != BACKGROUND, c.drawn) << "showHitboxes " << c.showHitboxes;
    }
}

} // namespace
