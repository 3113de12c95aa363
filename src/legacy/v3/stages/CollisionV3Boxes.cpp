// The v3 tests of the active player against a box the current object's script gives: touch and
// enemy overlap, the three solid boxes (the third remembers side contacts) and the one-way platform.
// Each moves only the player and reports in checkResult.

#include "core/Types.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/stages/LegacyCollisionBoxes.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v3/stages/CollisionV3.hpp"
#include "scene/Collision.hpp"

using namespace Zelk;
using namespace Zelk::Legacy;

namespace
{

using v3::Entity;
using v3::Player;

// The active player with its hitbox (entry 0, pixels) and the current object, 64-bit for the sums.
struct PlayerContact {
    Player *player;
    Entity *object;
    int64 hl, ht, hr, hb;
    int64 px, py, xv, yv;
};

// False when the active player or the current object lies outside its table.
bool MakeContact(PlayerContact *c)
{
    if ((uint32)v3::state.activePlayer >= LEGACY_V3_PLAYER_COUNT || (uint32)v3::state.objectLoop >= LEGACY_V3_ENTITY_COUNT)
        return false;
    c->player            = &v3::state.playerList[v3::state.activePlayer];
    c->object            = &v3::state.objectEntityList[v3::state.objectLoop];
    const Legacy::Hitbox *hitbox = v3::GetPlayerHitbox(c->player);
    c->hl                = hitbox ? hitbox->left[0] : 0;
    c->ht                = hitbox ? hitbox->top[0] : 0;
    c->hr                = hitbox ? hitbox->right[0] : 0;
    c->hb                = hitbox ? hitbox->bottom[0] : 0;
    c->px                = c->player->xpos;
    c->py                = c->player->ypos;
    c->xv                = c->player->xvelocity;
    c->yv                = c->player->yvelocity;
    return true;
}

inline BoxBody BodyOf(Player *player)
{
    Entity *entity = player->entity;
    return { &player->xpos,    &player->ypos,        &player->xvelocity, &player->yvelocity,  &player->speed,        &player->angle,
             entity ? &entity->rotation : nullptr, &player->gravity, &player->controlLock, &player->pushing, player->collisionMode,
             entity ? entity->direction : (uint8)0 };
}

// The object's box (relative to it) and the player's hitbox go on the debug list after the test;
// on contact both get their side bits.
void RegisterAfterTest(uint8 type, const PlayerContact &c, int64 left, int64 top, int64 right, int64 bottom, uint8 objectBits, uint8 playerBits)
{
    if (!showHitboxes)
        return;
    int32 objectRecord = v3::AddDebugHitbox(type, c.object, (int32)left, (int32)top, (int32)right, (int32)bottom);
    int32 playerRecord = v3::AddDebugHitbox(type, nullptr, (int32)c.hl, (int32)c.ht, (int32)c.hr, (int32)c.hb);
    if (v3::state.scriptEng.checkResult) {
        MarkDebugHitbox(objectRecord, objectBits);
        MarkDebugHitbox(playerRecord, playerBits);
    }
}

// A 16.16 box registered relative to the object's position.
void RegisterSolidAfterTest(uint8 type, const PlayerContact &c, const CollisionBox &box, uint8 objectBits, uint8 playerBits)
{
    int64 ox = c.object->xpos, oy = c.object->ypos;
    RegisterAfterTest(type, c, (box.left - ox) >> 16, (box.top - oy) >> 16, (box.right - ox) >> 16, (box.bottom - oy) >> 16, objectBits, playerBits);
}

void PlayerTouch(int32 left, int32 top, int32 right, int32 bottom)
{
    v3::state.scriptEng.checkResult = 0;
    PlayerContact c;
    if (!MakeContact(&c))
        return;
    int64 x = c.px >> 16, y = c.py >> 16;
    if (BoxesTouch({ x + c.hl, y + c.ht, x + c.hr, y + c.hb }, { left, top, right, bottom }))
        v3::state.scriptEng.checkResult = 1;
    int64 ox = c.object->xpos >> 16, oy = c.object->ypos >> 16;
    RegisterAfterTest(H_TYPE_TOUCH, c, left - ox, top - oy, right - ox, bottom - oy, DEBUG_SIDE_TOP, DEBUG_SIDE_TOP);
}

// The three solid boxes differ in the band the side tests see and in what a side contact does.
enum PlayerBoxRule {
    PLAYER_BOX,  // side band 2 pixels above to 8 below the centre; a side contact stops the player
    PLAYER_BOX2, // side band the hitbox inset by 2 pixels; stops the player
    PLAYER_BOX3, // side band the whole hitbox; keeps the player's speed and remembers the box
};

bool HitTop(PlayerContact &c, const CollisionBox &box, PlayerBoxRule)
{
    if (c.yv < 0)
        return false;
    const int64 xs[3] = { c.px + (c.hl + 2) * LEGACY_PX, c.px, c.px + (c.hr - 2) * LEGACY_PX };
    int64 feet        = c.py + c.hb * LEGACY_PX;
    if (!ScanEdgeLine(xs, 3, box, feet >= box.top && c.py - c.yv < box.top, c.player->flailing))
        return false;
    LandOnTop(BodyOf(c.player), box.top - c.hb * LEGACY_PX);
    return true;
}

bool HitBottom(PlayerContact &c, const CollisionBox &box, PlayerBoxRule)
{
    const int64 xs[2] = { c.px + (c.hl + 2) * LEGACY_PX, c.px + (c.hr - 2) * LEGACY_PX };
    int64 head        = c.py + c.ht * LEGACY_PX;
    if (!ScanEdgeLine(xs, 2, box, head <= box.bottom && box.bottom < c.py - c.yv, nullptr))
        return false;
    Player *player = c.player;
    if (player->gravity == 1)
        player->ypos = (int32)(box.bottom - c.ht * LEGACY_PX);
    if (c.yv <= 0)
        player->yvelocity = 0;
    return true;
}

bool InSideBand(const PlayerContact &c, const CollisionBox &box, PlayerBoxRule rule)
{
    switch (rule) {
        case PLAYER_BOX: return c.py - 2 * LEGACY_PX < box.bottom && c.py + 8 * LEGACY_PX > box.top;
        case PLAYER_BOX2: return c.py + (c.ht + 2) * LEGACY_PX < box.bottom && c.py + (c.hb - 2) * LEGACY_PX > box.top;
        default: return c.py + c.ht * LEGACY_PX < box.bottom && c.py + c.hb * LEGACY_PX > box.top;
    }
}

// The player's right edge against the box's left side.
bool HitBoxLeftSide(PlayerContact &c, const CollisionBox &box, PlayerBoxRule rule)
{
    if (!(c.px + c.hr * LEGACY_PX >= box.left && InSideBand(c, box, rule) && c.px - c.xv < box.left))
        return false;
    c.player->xpos = (int32)(box.left - c.hr * LEGACY_PX);
    if (rule != PLAYER_BOX3)
        StopAgainstSide(BodyOf(c.player), true, 0);
    return true;
}

// The player's left edge against the box's right side.
bool HitBoxRightSide(PlayerContact &c, const CollisionBox &box, PlayerBoxRule rule)
{
    if (!(c.px + c.hl * LEGACY_PX <= box.right && InSideBand(c, box, rule) && c.px - c.xv > box.right))
        return false;
    c.player->xpos = (int32)(box.right - c.hl * LEGACY_PX);
    if (rule != PLAYER_BOX3)
        StopAgainstSide(BodyOf(c.player), false, 0);
    return true;
}

struct SideTest {
    bool (*hit)(PlayerContact &c, const CollisionBox &box, PlayerBoxRule rule);
    int32 result;
};

const SideTest sideTests[4] = {
    { HitTop, C_TOP },
    { HitBottom, C_BOTTOM },
    { HitBoxLeftSide, C_LEFT },
    { HitBoxRightSide, C_RIGHT },
};
const int32 sidesFirst[4] = { 2, 3, 0, 1 };
const int32 topFirst[4]   = { 0, 1, 2, 3 };

// Remembers the current object's box after a side contact of the third solid box, in the first free
// entry unless the first entry already holds this object; the box is the command's offsets.
void RememberSideContact()
{
    int32 owner            = v3::state.objectLoop;
    v3::CollisionStore *e0 = &v3::state.collisionStorage[0];
    v3::CollisionStore *e1 = &v3::state.collisionStorage[1];
    if (e0->entityNo == owner)
        return;
    v3::CollisionStore *entry = e0->entityNo == -1 ? e0 : (e1->entityNo == -1 ? e1 : nullptr);
    if (!entry)
        return;
    entry->entityNo = owner;
    entry->type     = (int8)v3::state.objectEntityList[owner].type;
    entry->left     = v3::state.scriptEng.operands[1];
    entry->top      = v3::state.scriptEng.operands[2];
    entry->right    = v3::state.scriptEng.operands[3];
    entry->bottom   = v3::state.scriptEng.operands[4];
}

void PlayerSolidBox(PlayerBoxRule rule, int32 left, int32 top, int32 right, int32 bottom)
{
    v3::state.scriptEng.checkResult = C_NONE;
    PlayerContact c;
    if (!MakeContact(&c))
        return;
    CollisionBox box = { left, top, right, bottom };

    bool sides = false;
    if (rule != PLAYER_BOX3 && c.player->collisionMode <= 3) {
        int64 across = c.xv < 0 ? -c.xv : c.xv;
        if (across == 0 && (c.player->collisionMode == 0 || c.player->collisionMode == 2))
            across = c.player->speed < 0 ? -(int64)c.player->speed : c.player->speed;
        sides = (c.yv < 0 ? -c.yv : c.yv) < across;
    }

    for (int32 side : sides ? sidesFirst : topFirst) {
        const SideTest &test = sideTests[side];
        if (test.hit(c, box, rule)) {
            v3::state.scriptEng.checkResult = test.result;
            break;
        }
    }

    int32 result = v3::state.scriptEng.checkResult;
    if (rule == PLAYER_BOX3) {
        if (result == C_LEFT || result == C_RIGHT)
            RememberSideContact();
        RegisterSolidAfterTest(H_TYPE_BOX, c, box, DEBUG_SIDE_TOP, DEBUG_SIDE_BOTTOM);
    }
    else {
        uint8 objectBits = result ? (uint8)(1 << (result - 1)) : 0;
        uint8 playerBits = result ? (uint8)(1 << (4 - result)) : 0;
        RegisterSolidAfterTest(H_TYPE_BOX, c, box, objectBits, playerBits);
    }
}

} // namespace

void Legacy::v3::TouchCollision(int32 left, int32 top, int32 right, int32 bottom) { PlayerTouch(left, top, right, bottom); }

void Legacy::v3::EnemyCollision(int32 left, int32 top, int32 right, int32 bottom) { PlayerTouch(left, top, right, bottom); }

void Legacy::v3::BoxCollision(int32 left, int32 top, int32 right, int32 bottom) { PlayerSolidBox(PLAYER_BOX, left, top, right, bottom); }

void Legacy::v3::BoxCollision2(int32 left, int32 top, int32 right, int32 bottom) { PlayerSolidBox(PLAYER_BOX2, left, top, right, bottom); }

void Legacy::v3::BoxCollision3(int32 left, int32 top, int32 right, int32 bottom) { PlayerSolidBox(PLAYER_BOX3, left, top, right, bottom); }

void Legacy::v3::PlatformCollision(int32 left, int32 top, int32 right, int32 bottom)
{
    state.scriptEng.checkResult = 0;
    PlayerContact c;
    if (!MakeContact(&c))
        return;
    CollisionBox box = { left, top, right, bottom };

    // One pixel in on the left, none on the right; the feet may be one 16.16 unit above the top.
    const int64 xs[3] = { c.px + (c.hl + 1) * LEGACY_PX, c.px, c.px + c.hr * LEGACY_PX };
    int64 feet        = c.py + c.hb * LEGACY_PX;
    bool onTop        = box.top - 1 <= feet && feet < box.bottom && c.yv >= 0;
    if (ScanEdgeLine(xs, 3, box, onTop, c.player->flailing)) {
        LandOnTop(BodyOf(c.player), box.top - c.hb * LEGACY_PX);
        state.scriptEng.checkResult = 1;
    }
    RegisterSolidAfterTest(H_TYPE_PLATFORM, c, box, DEBUG_SIDE_TOP, DEBUG_SIDE_BOTTOM);
}
