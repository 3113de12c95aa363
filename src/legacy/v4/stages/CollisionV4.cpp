// The v4 tile sensors: an entity's hitbox and debug boxes, and the tile probes, grips and entity
// grips of the current object.

#include "legacy/v4/stages/CollisionV4.hpp"
#include "core/Types.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/stages/LegacyCollision.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "legacy/v4/scripts/ScriptTableV4.hpp"

using namespace Zelk;
using namespace Zelk::Legacy;

namespace Zelk::Legacy::v4
{
namespace
{

using TraitsV4 = CollisionTraits<Entity>;

// The first entity of the current object's group (its object.value44) within the grip window of dx (from
// minDX to maxDX) and dy (within 16 pixels): the object is placed beside it at offset `place` and
// checkResult is 1, or 2 when the target's value 0 is 0. False when none matches.
bool GripGroupEntity(int32 xOffset, int32 yOffset, int32 minDX, int32 maxDX, int32 place)
{
    Entity *object = TraitsV4::CurrentObject();
    if (!object)
        return false;
    // The index is the distance between two variable numbers, so it holds only while the script
    // table numbers the object values in a row, in the order of the values array.
    const int32 group = object->values[VAR_OBJECT_VALUE44 - VAR_OBJECT_VALUE0];
    // Group 0 is refused too, so an object whose value is zero goes on to the tile grip of its
    // caller.
    if (group < 1 || group >= LEGACY_V4_TYPEGROUP_COUNT)
        return false;
    const TypeGroupList &list = state.objectTypeGroupList[group];
    const int32 size          = list.listSize < 0 ? 0 : (list.listSize > LEGACY_V4_ACTIVE_ENTITIES ? LEGACY_V4_ACTIVE_ENTITIES : list.listSize);
    // The sums are made in 64 bits so that a large script offset cannot overflow.
    const int64 x             = (int64)(object->xpos >> 16) + xOffset;
    const int64 y             = (int64)(object->ypos >> 16) + yOffset;
    for (int32 i = 0; i < size; ++i) {
        const int32 ref = list.entityRefs[i];
        // The unsigned cast turns a negative reference into a huge one, so this single test
        // rejects both ends.
        if ((uint32)ref >= LEGACY_V4_ENTITY_COUNT)
            continue;
        const Entity &target = state.objectEntityList[ref];
        const int64 dx = (int64)(target.xpos >> 16) - x, dy = (int64)(target.ypos >> 16) - y;
        if (dx >= minDX && dx <= maxDX && dy >= -16 && dy <= 16) {
            // The probe point, not the object's own position, ends up `place` pixels from the
            // target. With xOffset 10 and place -16 the object moves to 26 pixels left of the
            // target, which leaves the probe point 16 left of it. The object's ypos is not
            // changed.
            object->xpos                = FixedAdd(target.xpos, (int64)place - xOffset);
            state.scriptEng.checkResult = target.values[0] ? 1 : 2;
            // The first match in list order wins, even if a later entity is nearer.
            return true;
        }
    }
    return false;
}

} // namespace
} // namespace Zelk::Legacy::v4

Legacy::Hitbox *Legacy::v4::GetHitbox(Entity *entity)
{
    // A null entity is passed on as no animation file with animation and frame 0, so it is never
    // dereferenced here.
    return GetFrameHitbox(entity ? state.scriptStore.objectScriptList[entity->type].animationFile : nullptr, entity ? entity->animation : 0,
                          entity ? entity->frame : 0);
}

int32 Legacy::v4::AddDebugHitbox(uint8 type, Entity *entity, int32 left, int32 top, int32 right, int32 bottom)
{
    return RecordDebugHitbox(type, entity, entity ? entity->xpos : 0, entity ? entity->ypos : 0, left, top, right, bottom);
}

// The four snaps differ only in the surface they hand to the shared probe, which works on the
// entity in the slot the machine runs.
void Legacy::v4::ObjectFloorCollision(int32 xOffset, int32 yOffset, int32 plane) { ObjectSnap<TraitsV4>(LEGACY_SURFACE_FLOOR, xOffset, yOffset, plane); }
void Legacy::v4::ObjectLWallCollision(int32 xOffset, int32 yOffset, int32 plane) { ObjectSnap<TraitsV4>(LEGACY_SURFACE_LWALL, xOffset, yOffset, plane); }
void Legacy::v4::ObjectRWallCollision(int32 xOffset, int32 yOffset, int32 plane) { ObjectSnap<TraitsV4>(LEGACY_SURFACE_RWALL, xOffset, yOffset, plane); }
void Legacy::v4::ObjectRoofCollision(int32 xOffset, int32 yOffset, int32 plane) { ObjectSnap<TraitsV4>(LEGACY_SURFACE_ROOF, xOffset, yOffset, plane); }

void Legacy::v4::ObjectFloorGrip(int32 xOffset, int32 yOffset, int32 plane) { ObjectGrip<TraitsV4>(LEGACY_SURFACE_FLOOR, xOffset, yOffset, plane); }
void Legacy::v4::ObjectLWallGrip(int32 xOffset, int32 yOffset, int32 plane) { ObjectGrip<TraitsV4>(LEGACY_SURFACE_LWALL, xOffset, yOffset, plane); }
void Legacy::v4::ObjectRWallGrip(int32 xOffset, int32 yOffset, int32 plane) { ObjectGrip<TraitsV4>(LEGACY_SURFACE_RWALL, xOffset, yOffset, plane); }
void Legacy::v4::ObjectRoofGrip(int32 xOffset, int32 yOffset, int32 plane) { ObjectGrip<TraitsV4>(LEGACY_SURFACE_ROOF, xOffset, yOffset, plane); }

void Legacy::v4::ObjectLEntityGrip(int32 xOffset, int32 yOffset, int32 plane)
{
    // The result is cleared first because the group search writes it only when it finds an entity.
    state.scriptEng.checkResult = 0;
    // An entity takes precedence over tiles, which are probed only when no group member matches.
    // After a grip the target lies exactly 16 pixels right of the probe point, the inclusive edge
    // of the window, so an unmoved pair matches again on the next call.
    if (!GripGroupEntity(xOffset, yOffset, -32, 16, -16))
        ObjectLWallGrip(xOffset, yOffset, plane);
}

void Legacy::v4::ObjectREntityGrip(int32 xOffset, int32 yOffset, int32 plane)
{
    state.scriptEng.checkResult = 0;
    // The window reaches further right here, to 48 pixels. A grip leaves the target 16 pixels left
    // of the probe point, still inside the window.
    if (!GripGroupEntity(xOffset, yOffset, -32, 48, 16))
        ObjectRWallGrip(xOffset, yOffset, plane);
}
