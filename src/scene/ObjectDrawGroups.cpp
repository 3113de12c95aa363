// Draw groups: drawing the frame group by group, the developer overlays, and the group lists.
#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Palette.hpp"
#include "graphics/RenderDevice.hpp"
#include "scene/Collision.hpp"
#include "scene/ModEvents.hpp"
#include "scene/Object.hpp"
#include "scene/ObjectLocal.hpp"
#include "scene/Scene.hpp"

#include <cstdio>
#include <cstdlib>

using namespace Zelk;

// Draws the frame from sixteen lists of entity slots that the object passes fill through
// AddToDrawGroup. For each screen the tile layers are sorted into the groups again. Each visible
// group then runs its hook, is sorted by depth if asked to, and draws its entities followed by its
// layers. The developer overlays come last, on top of the finished groups. Entity entries last for
// the whole frame and are shared by the screens, while layer entries are valid for one screen
// only. Drawing also writes back to the entities: the onScreen bits set here are cleared by the
// next late-update pass.
DrawList Zelk::drawGroups[DRAWGROUP_COUNT];

namespace
{

// Every reader goes through this clamp to 0..ENTITY_COUNT, so a stray entityCount cannot index
// outside entries.
inline int32 DrawListCount(const DrawList *list)
{
    return list->entityCount < 0 ? 0 : (list->entityCount > ENTITY_COUNT ? ENTITY_COUNT : list->entityCount);
}

// Orders a group's entries by depth, highest first; equal depths keep the order they entered in. The
// depths are read once into a scratch table beside the list, then the list is sorted in place.
void SortDrawList(DrawList *list, int32 count)
{
    // Static to keep the table, one int32 per entity slot, off the stack; the sort therefore must
    // not be entered again while it runs.
    static int32 depths[ENTITY_COUNT];
    uint16 *entries = list->entries;
    // An entry past the entity table has no depth to read and sorts as 0; the draw loop skips it
    // later.
    for (int32 n = 0; n < count; ++n) depths[n] = entries[n] < ENTITY_COUNT ? SlotEntity(entries[n])->zdepth : 0;

    // Insertion sort: stable, in place, and linear for a list that is already in order.
    for (int32 n = 1; n < count; ++n) {
        const int32 depth = depths[n];
        const uint16 slot = entries[n];
        int32 m           = n;
        // The strict comparison keeps equal depths in entry order. Depths 1, 3, 3 become 3, 1, 3
        // after the first round; in the second the last 3 passes the 1 but stops at the equal 3,
        // giving 3, 3, 1.
        while (m > 0 && depths[m - 1] < depth) {
            depths[m]  = depths[m - 1];
            entries[m] = entries[m - 1];
            --m;
        }
        depths[m]  = depth;
        entries[m] = slot;
    }
}

void DrawGroupEntities(DrawList *list, int32 screenID)
{
    // The count is read again on every turn, so entries that a draw callback appends to this group
    // are still drawn in the same loop.
    for (int32 n = 0; n < DrawListCount(list); ++n) {
        const uint16 slot = list->entries[n];
        if (slot >= ENTITY_COUNT)
            continue;
        // Cleared before each entity, so that a flag left by the previous one cannot mark this one
        // as on screen.
        validDraw = false;
        SetCurrentEntity(slot);
        Entity *entity = sceneInfo.entity;
        if (!entity->visible)
            continue;

        ObjectClass *objectClass = GetSceneClass(entity->classID);
        if (objectClass && objectClass->draw)
            objectClass->draw();
        // Runs after the draw callback of the entry that is last at that moment, and before
        // validDraw is read.
        if (n == DrawListCount(list) - 1 && sceneHooks.drawAchievements)
            sceneHooks.drawAchievements();

        // The callback may have changed sceneInfo.entity. The mark goes to whichever entity is
        // current now, and only if it lies in the slot table.
        if (validDraw && EntityInTable(sceneInfo.entity)) {
            // One bit per screen: screen 0 sets 1, screen 2 sets 4. The bits add up over the
            // screens of a frame.
            sceneInfo.entity->onScreen |= (uint8)(1 << screenID);
            // The passes skip slots at rest, and a slot with onScreen set is not at rest: it has
            // to be visited so that the late-update loop can clear the bits.
            MarkEntityLive(sceneInfo.entity);
        }
    }
}

void DrawGroupLayers(const DrawList *list)
{
    int32 count = list->layerCount < 0 ? 0 : (list->layerCount > DRAWLAYER_COUNT ? DRAWLAYER_COUNT : list->layerCount);
    for (int32 l = 0; l < count; ++l) {
        if (list->layerDrawList[l] >= LAYER_COUNT)
            continue;
        TileLayer *layer = &tileLayers[list->layerDrawList[l]];
        // Mods get the event before the scanlines are prepared, with the layer's callback pointer
        // as data, which is null when the layer has none.
        RaiseModEvent(MODCB_SCANLINE, (void *)layer->scanlineCallback);
        // The scanlines have to be set up before the layer is drawn, either by the layer's own
        // callback or by the standard parallax step.
        if (layer->scanlineCallback)
            layer->scanlineCallback(scanlines);
        else
            ProcessParallax(layer);

        switch (layer->type) {
            case LAYER_HSCROLL: DrawLayerHScroll(layer); break;
            case LAYER_VSCROLL: DrawLayerVScroll(layer); break;
            case LAYER_ROTOZOOM: DrawLayerRotozoom(layer); break;
            case LAYER_BASIC: DrawLayerBasic(layer); break;
            default: break;
        }
    }
}

// Whether an overlay shows this entity: visible ones always, the others when bit 1 of the switch is set.
inline bool32 OverlayShows(const Entity *entity, uint8 overlaySwitch) { return entity->visible || (overlaySwitch & 2); }

// Adds in unsigned arithmetic, so a range reaching past the 16.16 limits wraps around instead of
// being signed overflow, which is undefined.
inline int32 Sum32(int32 a, int32 b) { return (int32)((uint32)a + (uint32)b); }

// Shows the entity's own updateRange; the offset that a camera adds in the activity tests is not
// included. ACTIVE_NEVER and modes above 7 draw nothing.
void DrawUpdateRange(const Entity *entity, const ScreenInfo *screen)
{
    const uint32 colour = 0x0000FF;
    const int32 x = entity->position.x, y = entity->position.y;
    const int32 rx = entity->updateRange.x, ry = entity->updateRange.y;
    switch (entity->active) {
        case ACTIVE_ALWAYS:
        case ACTIVE_NORMAL:
        case ACTIVE_PAUSED: DrawRectangle(x, y, 0x10000, 0x10000, colour, 0xFF, INK_NONE, false); break;
        case ACTIVE_BOUNDS: {
            const int32 left = Sum32(x, -rx), right = Sum32(x, rx), top = Sum32(y, -ry), bottom = Sum32(y, ry);
            DrawLine(left, top, right, top, colour, 0xFF, INK_NONE, false);
            DrawLine(right, top, right, bottom, colour, 0xFF, INK_NONE, false);
            DrawLine(right, bottom, left, bottom, colour, 0xFF, INK_NONE, false);
            DrawLine(left, bottom, left, top, colour, 0xFF, INK_NONE, false);
            break;
        }
        case ACTIVE_XBOUNDS: {
            // This mode does not test y, so its two lines span the full height of the screen.
            // Screen positions are whole pixels and are shifted up to 16.16 for the drawing calls.
            const int32 top = (int32)((uint32)screen->position.y << 16);
            const int32 bottom = (int32)((uint32)(screen->position.y + screen->size.y) << 16);
            DrawLine(Sum32(x, -rx), top, Sum32(x, -rx), bottom, colour, 0xFF, INK_NONE, false);
            DrawLine(Sum32(x, rx), top, Sum32(x, rx), bottom, colour, 0xFF, INK_NONE, false);
            break;
        }
        case ACTIVE_YBOUNDS: {
            const int32 left = (int32)((uint32)screen->position.x << 16);
            const int32 right = (int32)((uint32)(screen->position.x + screen->size.x) << 16);
            DrawLine(left, Sum32(y, -ry), right, Sum32(y, -ry), colour, 0xFF, INK_NONE, false);
            DrawLine(left, Sum32(y, ry), right, Sum32(y, ry), colour, 0xFF, INK_NONE, false);
            break;
        }
        case ACTIVE_RBOUNDS: DrawCircleOutline(x, y, rx >> 16, (rx >> 16) + 1, colour, 0xFF, INK_NONE, false); break;
        default: break;
    }
}

void DrawEntityInfo(const Entity *entity, const ScreenInfo *screen)
{
    const ObjectClass *objectClass = GetSceneClass(entity->classID);
    const char *name               = objectClass && objectClass->name ? objectClass->name : "";
    char text[0x100];
    // Positions are 16.16, so 0x18000 prints as 1.5. snprintf cuts a long class name to fit the
    // buffer and still terminates the text.
    snprintf(text, sizeof(text), "%s\nx: %g\ny: %g", name, (double)(entity->position.x / 65536.0f), (double)(entity->position.y / 65536.0f));
    // The text is placed in whole pixels relative to the screen: an entity at x 100 with the
    // screen at 40 gets its text at 60.
    DrawDevString(text, (entity->position.x >> 16) - screen->position.x, (entity->position.y >> 16) - screen->position.y, 0, 0xF0F0F0);
}

// The overlays that walk the visible groups' entries: update ranges, then entity information.
void DrawEntityOverlays(const ScreenInfo *screen)
{
    // Two full passes over the groups, so that the text of all entities lies above all range
    // outlines.
    for (int32 pass = 0; pass < 2; ++pass) {
        const uint8 overlaySwitch = pass ? engine.showObjInfo : engine.showObjRange;
        if (!overlaySwitch)
            continue;
        for (int32 g = 0; g < DRAWGROUP_COUNT; ++g) {
            if (!engine.drawGroupVisible[g])
                continue;
            const DrawList *list = &drawGroups[g];
            for (int32 n = 0; n < DrawListCount(list); ++n) {
                if (list->entries[n] >= ENTITY_COUNT)
                    continue;
                const Entity *entity = SlotEntity(list->entries[n]);
                if (!OverlayShows(entity, overlaySwitch))
                    continue;
                if (pass)
                    DrawEntityInfo(entity, screen);
                else
                    DrawUpdateRange(entity, screen);
            }
        }
    }
}

void DrawDebugHitboxes()
{
    const int32 count = debugHitboxCount < 0 ? 0 : (debugHitboxCount > DEBUG_HITBOX_COUNT ? DEBUG_HITBOX_COUNT : debugHitboxCount);
    const int32 pixel = 0x10000;
    for (int32 d = 0; d < count; ++d) {
        const DebugHitbox *record = &debugHitboxList[d];
        const Hitbox &box         = record->hitbox;
        // Hitbox edges are whole pixels relative to the position. Going through uint32 makes the
        // shift defined for negative edges: a left of -8 becomes 0xFFF80000, which moves x back by
        // eight pixels.
        const int32 x = Sum32(record->position.x, (int32)((uint32)(int32)box.left << 16));
        const int32 y = Sum32(record->position.y, (int32)((uint32)(int32)box.top << 16));
        const int32 w = (int32)((uint32)abs(box.right - box.left) << 16);
        const int32 h = (int32)((uint32)abs(box.bottom - box.top) << 16);
        // For boxes the bits name the sides to highlight: 1 top, 2 left, 4 right, 8 bottom. Touch
        // boxes and circles only change colour when any bit is set.
        const uint8 sides = record->collision;

        switch (record->type) {
            case H_TYPE_TOUCH:
                DrawRectangle(x, y, w, h, sides ? 0x808000 : 0xFF0000, 0x60, INK_ALPHA, false);
                break;
            case H_TYPE_CIRCLE:
                // For a circle, left holds the radius and the other edges are not used.
                DrawCircle(record->position.x, record->position.y, box.left, sides ? 0x808000 : 0xFF0000, 0x60, INK_ALPHA, false);
                break;
            case H_TYPE_BOX:
            case H_TYPE_PLATFORM: {
                const bool32 box2 = record->type == H_TYPE_BOX;
                DrawRectangle(x, y, w, h, box2 ? 0x0000FF : 0x00FF00, 0x60, INK_ALPHA, false);
                if (sides & 1)
                    DrawRectangle(x, y, w, pixel, 0xFFFF00, 0xC0, INK_ALPHA, false);
                if (sides & 8)
                    DrawRectangle(x, Sum32(y, h), w, pixel, 0xFFFF00, 0xC0, INK_ALPHA, false);
                if (box2) {
                    // Side strips start below a top strip and stop above a bottom strip.
                    const int32 sideY = (sides & 1) ? Sum32(y, pixel) : y;
                    const int32 sideH = (int32)((uint32)h - ((sides & 1) ? pixel : 0) - ((sides & 8) ? pixel : 0));
                    if (sides & 2)
                        DrawRectangle(x, sideY, pixel, sideH, 0xFFFF00, 0xC0, INK_ALPHA, false);
                    if (sides & 4)
                        DrawRectangle(Sum32(x, w), sideY, pixel, sideH, 0xFFFF00, 0xC0, INK_ALPHA, false);
                }
                break;
            }
            default: break;
        }
    }
}

void DrawPaletteOverlay()
{
    for (int32 b = 0; b < PALETTE_BANK_COUNT; ++b) {
        for (int32 c = 0; c < PALETTE_BANK_SIZE; ++c) {
            const uint32 colour = UnpackRGB565(fullPalette[b][c]);
            // Banks lie four to a row in cells of 32 pixels, their colours sixteen to a row in
            // squares of 2. Bank 5, colour 17 lands at x = pixWidth - 128 + 32 + 2 and y = 176 +
            // 32 + 2 = 210.
            const int32 x       = videoSettings.pixWidth - 128 + (b & 3) * 32 + (c & 15) * 2;
            const int32 y       = 176 + (b >> 2) * 32 + (c >> 4) * 2;
            DrawRectangle(x, y, 2, 2, colour, 0xFF, INK_NONE, true);
        }
    }
}

// Widens the clip rectangle back to the whole screen after a group.
inline void ResetClipBounds(ScreenInfo *screen)
{
    // Each bound moves outward only; one that already lies at or beyond the screen edge is left
    // alone.
    if (screen->clipBoundX1 > 0)
        screen->clipBoundX1 = 0;
    if (screen->clipBoundY1 > 0)
        screen->clipBoundY1 = 0;
    if (screen->clipBoundX2 < screen->size.x)
        screen->clipBoundX2 = screen->size.x < 0 ? 0 : screen->size.x;
    if (screen->clipBoundY2 < screen->size.y)
        screen->clipBoundY2 = screen->size.y < 0 ? 0 : screen->size.y;
}

} // namespace

void Zelk::ProcessObjectDrawLists()
{
    // The step flag is masked out first, so a load state with stepping switched on is skipped as
    // well.
    if ((sceneInfo.state & ~STATE_STEP) == STATE_LOAD)
        return;

    const int32 screenCount =
        videoSettings.screenCount < 0 ? 0 : (videoSettings.screenCount > SCREEN_COUNT ? SCREEN_COUNT : videoSettings.screenCount);
    for (int32 s = 0; s < screenCount; ++s) {
        ScreenInfo *screen        = &screens[s];
        currentScreen             = screen;
        sceneInfo.currentScreenID = s;

        // A layer can belong to a different group on each screen, so the layer lists start empty
        // here; the entity lists stay as the object pass left them.
        for (int32 g = 0; g < DRAWGROUP_COUNT; ++g) drawGroups[g].layerCount = 0;
        for (int32 l = 0; l < LAYER_COUNT; ++l) {
            const uint8 group = tileLayers[l].drawGroup[s];
            // Layers enter in index order, which is also their drawing order within the group. A
            // group number of 16 or more leaves the layer undrawn on this screen.
            if (group < DRAWGROUP_COUNT)
                drawGroups[group].layerDrawList[drawGroups[group].layerCount++] = (uint16)l;
        }

        for (int32 g = 0; g < DRAWGROUP_COUNT; ++g) {
            sceneInfo.currentDrawGroup = g;
            if (!engine.drawGroupVisible[g])
                continue;
            DrawList *list = &drawGroups[g];

            // The hook runs before the sort and the count is read afterwards, so entries it adds
            // are sorted and drawn too.
            if (list->hookCB)
                list->hookCB();
            // The sort changes the shared list itself, so later screens usually find it in order
            // already and sort in one quick sweep.
            if (list->sorted && DrawListCount(list) >= 2)
                SortDrawList(list, DrawListCount(list));

            DrawGroupEntities(list, s);
            DrawGroupLayers(list);
            RaiseModEvent(MODCB_DRAWGROUP, (void *)(intptr_t)g);

            // The callbacks may have pointed currentScreen elsewhere; the group's clip belongs to screen s.
            ResetClipBounds(screen);
        }

        // Callbacks may have moved currentScreen, and the overlays belong to screen s.
        currentScreen = screen;
        DrawEntityOverlays(screen);
        if (showHitboxes & 1)
            DrawDebugHitboxes();
        if (engine.showPalettes)
            DrawPaletteOverlay();
    }
}

void Zelk::AddDrawListRef(uint8 drawGroup, uint16 entitySlot)
{
    if (drawGroup < DRAWGROUP_COUNT)
        AddToDrawGroup(drawGroup, entitySlot);
}

uint16 Zelk::GetDrawListRefSlot(uint8 drawGroup, uint16 listPos)
{
    // The 0 returned for a bad group or position is also a valid slot number; GetDrawListRef
    // returns null instead, which tells the cases apart.
    if (drawGroup >= DRAWGROUP_COUNT || listPos >= DrawListCount(&drawGroups[drawGroup]))
        return 0;
    return drawGroups[drawGroup].entries[listPos];
}

Entity *Zelk::GetDrawListRef(uint8 drawGroup, uint16 listPos)
{
    if (drawGroup >= DRAWGROUP_COUNT || listPos >= DrawListCount(&drawGroups[drawGroup]))
        return nullptr;
    uint16 slot = drawGroups[drawGroup].entries[listPos];
    return slot < ENTITY_COUNT ? SlotEntity(slot) : nullptr;
}

void Zelk::SetDrawGroupProperties(uint8 drawGroup, bool32 sorted, void (*hookCB)())
{
    if (drawGroup >= DRAWGROUP_COUNT)
        return;
    // Both settings carry over to later frames, because the passes reset only the entity count. A
    // null hook means none is called.
    drawGroups[drawGroup].sorted = sorted;
    drawGroups[drawGroup].hookCB = hookCB;
}

void Zelk::SwapDrawListEntries(uint8 drawGroup, uint16 slot1, uint16 slot2, uint16 count)
{
    if (drawGroup >= DRAWGROUP_COUNT)
        return;
    DrawList *list    = &drawGroups[drawGroup];
    const int32 total = DrawListCount(list);
    // A count of 0 or beyond the list searches the whole list.
    const int32 n     = count > 0 && count <= total ? count : total;
    int32 index1 = -1, index2 = -1;
    // The loop does not stop at a match, so a slot entered twice is found at its last place.
    for (int32 i = 0; i < n; ++i) {
        if (list->entries[i] == slot1)
            index1 = i;
        if (list->entries[i] == slot2)
            index2 = i;
    }
    // Entries 5, 9, 7 with slots 5 and 7 become 7, 9, 5; the same call again changes nothing,
    // since 5 now comes after 7. Equal slots also end here. In a sorted group, a later sort undoes
    // the swap unless the depths allow it.
    if (index1 < 0 || index2 < 0 || index1 >= index2)
        return;
    list->entries[index1] = slot2;
    list->entries[index2] = slot1;
}
