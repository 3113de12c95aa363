// The v3 objects and players: the start-up pass of a new stage, the running and paused passes of an
// update with their activity rules, player interactions and draw lists, and the players' control
// flags with the leader's recorded input and positions that a following player replays.

#include "core/Types.hpp"
#include "input/Input.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/scripts/LegacyObjects.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"

using namespace Zelk;
using namespace Zelk::Legacy;

namespace Zelk::Legacy::v3
{
namespace
{

static_assert(OP_END == LEGACY_OPCODE_END);

// The start-up pass runs on the first temporary slot, where TempObjectPos points; no player takes
// part.
struct StartupV3 {
    static constexpr int32 scratchSlot        = LEGACY_V3_TEMPENTITY_START;
    static constexpr int32 tempObjectRegister = LEGACY_V3_TEMPOBJECT_POS;
    static constexpr uint8 startupEvent       = EVENT_STARTUP;
    static constexpr StateV3 &state = v3::state;
    static int32 &Cursor() { return state.objectLoop; }
    static void ProcessScript(int32 code, int32 jump, uint8 event) { v3::ProcessScript(code, jump, event); }
    static void Prepare()
    {
        state.activePlayer      = 0;
        state.activePlayerCount = 1;
    }
};

void ClearDrawLists()
{
    for (DrawList &list : drawListEntries) list.listSize = 0;
}

void AppendToDrawList(const Entity &e, int32 slot)
{
    if (e.drawOrder >= LEGACY_DRAWLIST_COUNT)
        return;
    DrawList &list = drawListEntries[e.drawOrder];
    if ((uint32)list.listSize < LEGACY_DRAWLIST_ENTRIES)
        list.entityRefs[list.listSize++] = slot;
}

// The screen's window, open on both sides; in 64 bits, as scripts set the scroll position.
inline bool InXRange(const Entity &e)
{
    const int64 x = e.xpos >> 16;
    return x > (int64)xScrollOffset - OBJECT_BORDER_X1 && x < (int64)xScrollOffset + OBJECT_BORDER_X2;
}

inline bool InYRange(const Entity &e)
{
    const int64 y = e.ypos >> 16;
    return y > (int64)yScrollOffset - LEGACY_OBJECT_BORDER_Y1 && y < (int64)yScrollOffset + LEGACY_OBJECT_BORDER_Y2;
}

// Activity by priority; PRIORITY_ACTIVE_BOUNDS_REMOVE out of range removes the entity.
inline bool IsActive(Entity &e)
{
    switch (e.priority) {
        case PRIORITY_ACTIVE_BOUNDS: return InXRange(e) && InYRange(e);
        case PRIORITY_ACTIVE:
        case PRIORITY_ACTIVE_PAUSED: return true;
        case PRIORITY_ACTIVE_XBOUNDS: return InXRange(e);
        case PRIORITY_ACTIVE_BOUNDS_REMOVE:
            if (InXRange(e) && InYRange(e))
                return true;
            e.type = 0;
            return false;
        default: return false;
    }
}

// The interaction event for each player from the one the main event left selected, each player once
// at most: an event that moves Stage.ActivePlayer back cannot keep the loop going, and one that moves
// it off the list ends it.
void RunInteractions(const ScriptEntryPoint &interaction, int32 playerCount)
{
    for (int32 runs = 0; runs < playerCount && state.activePlayer < playerCount; ++runs) {
        if ((uint32)state.activePlayer >= LEGACY_V3_PLAYER_COUNT)
            break;
        if (state.playerList[state.activePlayer].objectInteraction)
            ProcessScript(interaction.scriptCodePtr, interaction.jumpTablePtr, EVENT_PLAYER_INTERACTION);
        state.activePlayer = (int32)((uint32)state.activePlayer + 1);
    }
}

// Main event, interactions and draw list of the entity in `slot`, with the events of the type it had
// when it was reached.
void RunEntity(int32 slot, int32 playerCount)
{
    Entity &e                  = state.objectEntityList[slot];
    const ObjectScript &script = state.scriptStore.objectScriptList[e.type];
    const ScriptEntryPoint main = script.eventMain, interaction = script.eventPlayerInteraction;
    state.objectLoop   = slot;
    state.activePlayer = 0;
    if (HasCode(state.scriptStore.scriptCode, main))
        ProcessScript(main.scriptCodePtr, main.jumpTablePtr, EVENT_MAIN);
    if (HasCode(state.scriptStore.scriptCode, interaction))
        RunInteractions(interaction, playerCount);
    AppendToDrawList(e, slot);
}

inline void ShiftIn(uint16 &buffer, uint8 flag) { buffer = (uint16)(buffer << 1 | (flag ? 1 : 0)); }

void RecordControls(const Player *player)
{
    ShiftIn(state.upBuffer, player->up);
    ShiftIn(state.downBuffer, player->down);
    ShiftIn(state.leftBuffer, player->left);
    ShiftIn(state.rightBuffer, player->right);
    ShiftIn(state.jumpPressBuffer, player->jumpPress);
    ShiftIn(state.jumpHoldBuffer, player->jumpHold);
}

void RecordPosition(const Player *player)
{
    state.leaderPositionBufferX[state.nextLeaderPosID & 15] = (int16)(player->xpos >> 16);
    state.leaderPositionBufferY[state.nextLeaderPosID & 15] = (int16)(player->ypos >> 16);
    state.nextLeaderPosID                                   = (uint8)((state.nextLeaderPosID + 1) & 15);
    state.lastLeaderPosID                                   = (uint8)((state.nextLeaderPosID + 1) & 15);
}

inline bool LeaderIsRecorded(const Player *player) { return state.activePlayerCount > 1 && !player->followPlayer1; }

inline uint8 OldestBit(uint16 buffer) { return (uint8)(buffer >> 15); }

} // namespace
} // namespace Zelk::Legacy::v3

void Legacy::v3::ProcessStartupObjects() { RunStartupPass<StartupV3>(); }

void Legacy::v3::ProcessObjects()
{
    ClearDrawLists();
    for (int32 slot = 0; slot < LEGACY_V3_ENTITY_COUNT; ++slot) {
        Entity &e = state.objectEntityList[slot];
        if (IsActive(e) && e.type)
            RunEntity(slot, state.activePlayerCount);
    }
    state.objectLoop = LEGACY_V3_ENTITY_COUNT;
}

// The pause menu's entities: PRIORITY_ACTIVE_PAUSED only, with both players' interactions whatever
// the player count.
void Legacy::v3::ProcessPausedObjects()
{
    ClearDrawLists();
    for (int32 slot = 0; slot < LEGACY_V3_ENTITY_COUNT; ++slot) {
        const Entity &e = state.objectEntityList[slot];
        if (e.priority == PRIORITY_ACTIVE_PAUSED && e.type)
            RunEntity(slot, LEGACY_V3_PLAYER_COUNT);
    }
    state.objectLoop = LEGACY_V3_ENTITY_COUNT;
}

// The player's control flags by its controlMode: the leader's are the scripts' and, with two players,
// they and the position are recorded; the follower replays the recording; any other value reads input
// slot 1 (left and right together give neither) and records the flags, and the position with two
// players.
void Legacy::v3::ProcessPlayerControl(Player *player)
{
    if (!player)
        return;
    switch (player->controlMode) {
        case CONTROL_LEADER:
            if (LeaderIsRecorded(player)) {
                RecordControls(player);
                RecordPosition(player);
            }
            break;

        case CONTROL_FOLLOWER:
            player->up        = OldestBit(state.upBuffer);
            player->down      = OldestBit(state.downBuffer);
            player->left      = OldestBit(state.leftBuffer);
            player->right     = OldestBit(state.rightBuffer);
            player->jumpPress = OldestBit(state.jumpPressBuffer);
            player->jumpHold  = OldestBit(state.jumpHoldBuffer);
            if (player->entity) {
                player->entity->xpos = (int32)((uint32)(int32)state.leaderPositionBufferX[state.lastLeaderPosID & 15] << 16);
                player->entity->ypos = (int32)((uint32)(int32)state.leaderPositionBufferY[state.lastLeaderPosID & 15] << 16);
            }
            break;

        default: {
            // Input slot 1; the buffers take this frame's flags once, recorded position or not.
            const ControllerState &pad = controller[1];
            const StickState &stick    = stickL[1];
            const bool left = stick.left.down || pad.left.down, right = stick.right.down || pad.right.down;
            player->up        = stick.up.down || pad.up.down;
            player->down      = stick.down.down || pad.down.down;
            player->left      = left && !right;
            player->right     = right && !left;
            player->jumpHold  = pad.buttonA.down || pad.buttonB.down || pad.buttonC.down;
            player->jumpPress = pad.buttonA.press || pad.buttonB.press || pad.buttonC.press;
            RecordControls(player);
            if (LeaderIsRecorded(player))
                RecordPosition(player);
            break;
        }
    }
}
