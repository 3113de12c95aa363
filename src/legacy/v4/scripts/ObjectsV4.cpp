// The v4 entities and type groups: the start-up pass of a new stage, the running, paused, frozen
// and two-screen passes of an update with their activity rules, draw lists and type groups, and the
// entity's controller input.

#include "core/Log.hpp"
#include "core/Types.hpp"
#include "input/Input.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyObjects.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "legacy/v4/scripts/ScriptTableV4.hpp"

using namespace Zelk;
using namespace Zelk::Legacy;

int32 Legacy::OBJECT_BORDER_X1    = 128;
int32 Legacy::OBJECT_BORDER_X3    = 32;

namespace Zelk::Legacy::v4
{
namespace
{

// A script that walks the slots backwards could keep a pass going for ever: a pass visits at most
// this many slots and then ends with a log line.
#define OBJECT_PASS_STEP_LIMIT (LEGACY_V4_ACTIVE_ENTITIES * 16)

static_assert(OP_END == LEGACY_OPCODE_END);

inline void AppendToList(int32 *refs, int32 &size, int32 slot)
{
    if ((uint32)size < LEGACY_V4_ACTIVE_ENTITIES)
        refs[size++] = slot;
}

void ClearDrawLists()
{
    for (DrawList &list : drawListEntries) list.listSize = 0;
}

// The screen's windows: open on both sides, x from the scroll position minus the left border to
// the scroll position plus the right one, the small window for PRIORITY_ON_SCREEN_SMALL.
struct ScreenWindow {
    bool operator()(const Entity &e, bool small, bool bothAxes) const
    {
        // In 64 bits: scripts set the scroll position and the borders.
        const int64 x = e.xpos >> 16;
        if (!(x > (int64)xScrollOffset - (small ? OBJECT_BORDER_X3 : OBJECT_BORDER_X1)
              && x < (int64)xScrollOffset + (small ? OBJECT_BORDER_X4 : OBJECT_BORDER_X2)))
            return false;
        if (!bothAxes)
            return true;
        const int64 y = e.ypos >> 16;
        return y > (int64)yScrollOffset - (small ? LEGACY_OBJECT_BORDER_Y3 : LEGACY_OBJECT_BORDER_Y1)
               && y < (int64)yScrollOffset + (small ? LEGACY_OBJECT_BORDER_Y4 : LEGACY_OBJECT_BORDER_Y2);
    }
};

// Two screens: boxes around entities 0 and 1, on the full 16.16 positions as they are now.
struct PlayerBoxes {
    bool operator()(const Entity &e, bool small, bool bothAxes) const
    {
        const int64 rangeX = small ? 0x1800000 : 0x2000000;
        const int64 rangeY = small ? 0x1000000 : 0x1800000;
        for (int32 p = 0; p < 2; ++p) {
            const Entity &player = state.objectEntityList[p];
            const int64 dx       = (int64)e.xpos - player.xpos;
            if (dx <= -rangeX || dx >= rangeX)
                continue;
            const int64 dy = (int64)e.ypos - player.ypos;
            if (!bothAxes || (dy > -rangeY && dy < rangeY))
                return true;
        }
        return false;
    }
};

// Activity by priority; an entity that keeps to the x window is removed outside it.
template <typename Window> inline bool IsActive(Entity &e, const Window &near)
{
    switch (e.priority) {
        case PRIORITY_ON_SCREEN: return near(e, false, true);
        case PRIORITY_ALWAYS:
        case PRIORITY_ALWAYS_PAUSED:
        case PRIORITY_ALWAYS_SMALL: return true;
        case PRIORITY_ON_SCREEN_X: return near(e, false, false);
        case PRIORITY_ON_SCREEN_X_REMOVE:
            if (near(e, false, false))
                return true;
            e.type = 0;
            return false;
        case PRIORITY_ON_SCREEN_SMALL: return near(e, true, true);
        default: return false;
    }
}

void RebuildTypeGroups()
{
    for (TypeGroupList &group : state.objectTypeGroupList) group.listSize = 0;
    for (int32 s = 0; s < LEGACY_V4_ACTIVE_ENTITIES; ++s) {
        const Entity &e = state.objectEntityList[s];
        if (state.processObjectFlag[s] != 1 || !e.objectInteractions)
            continue;
        if (e.groupID >= LEGACY_OBJECTTYPE_COUNT && e.groupID < LEGACY_V4_TYPEGROUP_COUNT)
            AppendToList(state.objectTypeGroupList[e.groupID].entityRefs, state.objectTypeGroupList[e.groupID].listSize, s);
        AppendToList(state.objectTypeGroupList[e.type].entityRefs, state.objectTypeGroupList[e.type].listSize, s);
        AppendToList(state.objectTypeGroupList[0].entityRefs, state.objectTypeGroupList[0].listSize, s);
    }
}

// The running, frozen and two-screen passes: one walk of slots 0-1183 from objectEntityPos, which a
// script may move; `frozen` runs only the update events of PRIORITY_ALWAYS_PAUSED.
template <typename Window> void RunObjectPass(const Window &near, bool frozen)
{
    ClearDrawLists();
    int32 steps = 0;
    for (state.objectEntityPos = 0; (uint32)state.objectEntityPos < LEGACY_V4_ACTIVE_ENTITIES; ++state.objectEntityPos) {
        if (++steps > OBJECT_PASS_STEP_LIMIT) {
            PrintLog(PRINT_NORMAL, "v4 object pass ended at slot %d: its scripts walked the slots more than %d times", state.objectEntityPos,
                     OBJECT_PASS_STEP_LIMIT);
            break;
        }
        const int32 s              = state.objectEntityPos;
        Entity &e                  = state.objectEntityList[s];
        state.processObjectFlag[s] = 0;
        if (!IsActive(e, near))
            continue;
        state.processObjectFlag[s] = 1;
        if (!e.type)
            continue;
        const ScriptEntryPoint &update = state.scriptStore.objectScriptList[e.type].eventUpdate;
        if ((!frozen || e.priority == PRIORITY_ALWAYS_PAUSED) && HasCode(state.scriptStore.scriptCode, update))
            ProcessScript(update.scriptCodePtr, update.jumpTablePtr, EVENT_UPDATE);
        if (e.drawOrder < LEGACY_DRAWLIST_COUNT)
            AppendToList(drawListEntries[e.drawOrder].entityRefs, drawListEntries[e.drawOrder].listSize, state.objectEntityPos);
    }
    RebuildTypeGroups();
    state.objectEntityPos = LEGACY_V4_ACTIVE_ENTITIES;
}

// The start-up pass runs on the first temporary slot, where tempObjectPos points. A new stage also
// resets the activity windows to the screen's, the foreach and jump-table stacks, and gives slot
// 2113 the type of slot 0.
struct StartupV4 {
    static constexpr int32 scratchSlot        = LEGACY_V4_TEMPENTITY_START;
    static constexpr int32 tempObjectRegister = LEGACY_V4_TEMPOBJECT_POS;
    static constexpr uint8 startupEvent       = EVENT_STARTUP;
    static constexpr StateV4 &state = v4::state;
    static int32 &Cursor() { return state.objectEntityPos; }
    static void ProcessScript(int32 code, int32 jump, uint8 event) { v4::ProcessScript(code, jump, event); }
    static void Prepare()
    {
        OBJECT_BORDER_X1            = 128;
        OBJECT_BORDER_X3            = 32;
        OBJECT_BORDER_X4            = SCREEN_XSIZE + 32;
        OBJECT_BORDER_X2            = SCREEN_XSIZE + 128;
        state.objectEntityList[2113].type = state.objectEntityList[0].type;
        for (int32 i = 0; i < LEGACY_SCRIPTSTACK_SIZE; ++i) {
            state.scriptStore.foreachStack[i]   = -1;
            state.scriptStore.jumpTableStack[i] = 0;
        }
    }
};

} // namespace
} // namespace Zelk::Legacy::v4

void Legacy::v4::ProcessStartupObjects() { RunStartupPass<StartupV4>(); }

void Legacy::v4::ProcessObjects() { RunObjectPass(ScreenWindow{}, false); }
void Legacy::v4::ProcessFrozenObjects() { RunObjectPass(ScreenWindow{}, true); }
void Legacy::v4::Process2PObjects() { RunObjectPass(PlayerBoxes{}, false); }

// The pause menu's entities: PRIORITY_ALWAYS_PAUSED only; the activity flags and the type groups keep the last
// running frame's contents.
void Legacy::v4::ProcessPausedObjects()
{
    ClearDrawLists();
    int32 steps = 0;
    for (state.objectEntityPos = 0; (uint32)state.objectEntityPos < LEGACY_V4_ACTIVE_ENTITIES && ++steps <= OBJECT_PASS_STEP_LIMIT; ++state.objectEntityPos) {
        Entity &e = state.objectEntityList[state.objectEntityPos];
        if (e.priority != PRIORITY_ALWAYS_PAUSED || !e.type)
            continue;
        const ScriptEntryPoint &update = state.scriptStore.objectScriptList[e.type].eventUpdate;
        if (HasCode(state.scriptStore.scriptCode, update))
            ProcessScript(update.scriptCodePtr, update.jumpTablePtr, EVENT_UPDATE);
        if (e.drawOrder < LEGACY_DRAWLIST_COUNT)
            AppendToList(drawListEntries[e.drawOrder].entityRefs, drawListEntries[e.drawOrder].listSize, state.objectEntityPos);
    }
    state.objectEntityPos = LEGACY_V4_ACTIVE_ENTITIES;
}

void Legacy::v4::ProcessObjectControl(Entity *entity)
{
    if (!entity || entity->controlMode < 0 || entity->controlMode > 3)
        return;
    const int32 c              = entity->controlMode + 1;
    const ControllerState &pad = controller[c];
    const StickState &stick    = stickL[c];
    entity->up                 = stick.up.down || pad.up.down;
    entity->down               = stick.down.down || pad.down.down;
    const bool left            = stick.left.down || pad.left.down;
    const bool right           = stick.right.down || pad.right.down;
    if (left) {
        entity->left  = !right;
        entity->right = 0;
    }
    else {
        entity->left  = 0;
        entity->right = right;
    }
    entity->jumpPress = pad.buttonB.press || pad.buttonA.press || pad.buttonC.press;
    entity->jumpHold  = pad.buttonB.down || pad.buttonA.down || pad.buttonC.down;
}
