// The v3 tile sensors: a player's hitbox and debug boxes, the tile probes and grips of the current
// object, and the grip on a box the player was pushed against.

#include "legacy/v3/stages/CollisionV3.hpp"
#include "core/Types.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/stages/LegacyCollision.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"

using namespace Zelk;
using namespace Zelk::Legacy;

// Empty (entity -1) until a collision test stores a box: a check before any test matches nothing.

namespace Zelk::Legacy::v3
{
namespace
{

using TraitsV3 = CollisionTraits<Player>;

// Connects v3 state to the shared tile and box tests: it picks the active player and its hitbox,
// supplies positions for debug boxes, and names the surface for each tile snap or grip. The box
// grip depends on an earlier collision test having filled state.collisionStorage; it reads the
// remembered box, then repeats the test for a whole object type or holds the player against one
// side. Results go to scriptEng.checkResult.
Player *ActivePlayer() { return (uint32)state.activePlayer < LEGACY_V3_PLAYER_COUNT ? &state.playerList[state.activePlayer] : nullptr; }

void EmptyCollisionStorage()
{
    for (CollisionStore &entry : state.collisionStorage)
        entry = { -1, -1, 0, 0, 0, 0 };
}

} // namespace
} // namespace Zelk::Legacy::v3

Legacy::Hitbox *Legacy::v3::GetPlayerHitbox(Player *player)
{
    // A missing player or entity asks for frame 0 of animation 0 with a null file, so nothing is
    // read through a null pointer here.
    const Entity *entity = player ? player->entity : nullptr;
    return GetFrameHitbox(entity ? player->animationFile : nullptr, entity ? entity->animation : 0, entity ? entity->frame : 0);
}

// The box is recorded at the entity's position, else at the active player's, else at 0, 0.
int32 Legacy::v3::AddDebugHitbox(uint8 type, Entity *entity, int32 left, int32 top, int32 right, int32 bottom)
{
    int32 x = 0, y = 0;
    if (entity) {
        x = entity->xpos;
        y = entity->ypos;
    }
    else if (const Player *player = ActivePlayer()) {
        x = player->xpos;
        y = player->ypos;
    }
    return RecordDebugHitbox(type, entity, x, y, left, top, right, bottom);
}

void Legacy::v3::ObjectFloorCollision(int32 xOffset, int32 yOffset, int32 plane) { ObjectSnap<TraitsV3>(LEGACY_SURFACE_FLOOR, xOffset, yOffset, plane); }
void Legacy::v3::ObjectLWallCollision(int32 xOffset, int32 yOffset, int32 plane) { ObjectSnap<TraitsV3>(LEGACY_SURFACE_LWALL, xOffset, yOffset, plane); }
void Legacy::v3::ObjectRoofCollision(int32 xOffset, int32 yOffset, int32 plane) { ObjectSnap<TraitsV3>(LEGACY_SURFACE_ROOF, xOffset, yOffset, plane); }
void Legacy::v3::ObjectRWallCollision(int32 xOffset, int32 yOffset, int32 plane) { ObjectSnap<TraitsV3>(LEGACY_SURFACE_RWALL, xOffset, yOffset, plane); }

void Legacy::v3::ObjectFloorGrip(int32 xOffset, int32 yOffset, int32 plane) { ObjectGrip<TraitsV3>(LEGACY_SURFACE_FLOOR, xOffset, yOffset, plane); }
void Legacy::v3::ObjectLWallGrip(int32 xOffset, int32 yOffset, int32 plane) { ObjectGrip<TraitsV3>(LEGACY_SURFACE_LWALL, xOffset, yOffset, plane); }
void Legacy::v3::ObjectRoofGrip(int32 xOffset, int32 yOffset, int32 plane) { ObjectGrip<TraitsV3>(LEGACY_SURFACE_ROOF, xOffset, yOffset, plane); }
void Legacy::v3::ObjectRWallGrip(int32 xOffset, int32 yOffset, int32 plane) { ObjectGrip<TraitsV3>(LEGACY_SURFACE_RWALL, xOffset, yOffset, plane); }

void Legacy::v3::ObjectEntityGrip(int32 flag, int32 direction, int32 type)
{
    int32 used = 0;
    for (const CollisionStore &entry : state.collisionStorage)
        used += entry.entityNo != -1;
    // Entry 1 wins over entry 0 when both are filled. It is a copy, so emptying the storage or
    // running more box tests does not change it.
    const CollisionStore stored = state.collisionStorage[state.collisionStorage[1].entityNo != -1 ? 1 : 0];
    // For a type other than 0, 1 or 2 this is the whole result: whether any box is remembered.
    state.scriptEng.checkResult = used > 0;

    if (type == 2) {
        // Every object of the remembered box's type meets that box around itself, as if its own
        // script ran the box test: the test remembers a contact with that object and that box.
        if (used == 0)
            return;
        // The loop below overwrites the object slot and operands 1 to 4, so both are saved and put
        // back for the calling script.
        const int32 loop      = state.objectLoop;
        int32 operands[4]     = { state.scriptEng.operands[1], state.scriptEng.operands[2], state.scriptEng.operands[3], state.scriptEng.operands[4] };
        const int32 box[4]    = { stored.left, stored.top, stored.right, stored.bottom };
        for (int32 e = 0; e < LEGACY_V3_ENTITY_COUNT; ++e) {
            const Entity &owner = state.objectEntityList[e];
            if (owner.type != (uint8)stored.type)
                continue;
            state.objectLoop = e;
            for (int32 k = 0; k < 4; ++k)
                state.scriptEng.operands[1 + k] = box[k];
            BoxCollision3(FixedAdd(owner.xpos, stored.left), FixedAdd(owner.ypos, stored.top), FixedAdd(owner.xpos, stored.right),
                          FixedAdd(owner.ypos, stored.bottom));
        }
        state.objectLoop = loop;
        for (int32 k = 0; k < 4; ++k)
            state.scriptEng.operands[1 + k] = operands[k];
        return;
    }
    if (type != 0 && type != 1)
        return;
    // Holding the player needs exactly one remembered box. With none the result stays 0, with more
    // it stays 1, and the player is not moved.
    if (used != 1) {
        if (type == 1)
            EmptyCollisionStorage();
        return;
    }

    state.scriptEng.checkResult = 0;
    Player *player              = ActivePlayer();
    if (!player || (uint32)stored.entityNo >= LEGACY_V3_ENTITY_COUNT) {
        if (type == 1)
            EmptyCollisionStorage();
        return;
    }
    const Entity &owner     = state.objectEntityList[stored.entityNo];
    const Legacy::Hitbox *h = GetPlayerHitbox(player);
    // The sums are made in 64 bits, so 16.16 positions near the ends of the int32 range do not
    // overflow before they are compared.
    const int64 hl = h->left[0], ht = h->top[0], hr = h->right[0], hb = h->bottom[0];
    const int64 px = player->xpos, py = player->ypos, xv = player->xvelocity;
    // Shifts the box's vertical span before the height test: 5 pixels up, or down by the hitbox
    // bottom plus 5. With a bottom of 20 that is 25 pixels down.
    const int64 d      = direction ? hb + 5 : -5;
    const int64 top    = (int64)owner.ypos + (stored.top + d) * 65536;
    const int64 bottom = (int64)owner.ypos + (stored.bottom + d) * 65536;
    const bool level   = py + hb * 65536 > top && py + ht * 65536 < bottom;

    if (flag) {
        const int64 edge = (int64)owner.xpos + (int64)stored.right * 65536;
        // The player's left side must have reached the edge while its centre, one step of
        // xvelocity earlier, was still right of it. With the edge at 100, a hitbox left of -10, x
        // 108 and speed -3, the side is at 98 and the old centre at 111, so a level player is put
        // at 110.
        if (px + hl * 65536 > edge || px - xv <= edge)
            return;
        if (level) {
            state.scriptEng.checkResult = 1;
            player->xpos                = (int32)(uint32)(edge - hl * 65536);
            return;
        }
    }
    else {
        const int64 edge = (int64)owner.xpos + (int64)stored.left * 65536;
        if (px + hr * 65536 < edge || px - xv >= edge)
            return;
        // On this side the player is moved before the height is looked at; only checkResult
        // depends on level.
        player->xpos = (int32)(uint32)(edge - hr * 65536);
        if (level) {
            state.scriptEng.checkResult = 1;
            return;
        }
    }
    // Reached only when the edge was met but the heights did not match. A successful grip, or an
    // edge not met, returns earlier and keeps the box for the next check.
    if (type == 1)
        EmptyCollisionStorage();
}
