#pragma once
// What the object files share: the class-name limit and the slot helpers of the entity table.

#include "core/Types.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"

#include <cstring>

namespace Zelk
{

// Class names are hashed as the engine's 1024-byte text scratch holds them: at most 1023 bytes.
#define CLASS_NAME_LIMIT (0x3FF)

static inline Entity *SlotEntity(int32 slot) { return &objectEntityList[slot].header; }

static inline uintptr_t EntityTableStart() { return (uintptr_t)objectEntityList; }
static inline uintptr_t EntityTableEnd() { return (uintptr_t)objectEntityList + sizeof(objectEntityList); }

// Whether a whole entity header can be read at p without leaving the slot table.
static inline bool EntityInTable(const void *p)
{
    uintptr_t address = (uintptr_t)p;
    return address >= EntityTableStart() && address + sizeof(Entity) <= EntityTableEnd();
}

// The slots the per-frame object passes visit: one bit per slot, set for every slot that may hold
// an entity or whose flags a pass may still change, clear only for a slot a pass found empty and at
// rest (see the passes). Every way the engine fills a slot or hands one out sets its bit: scene
// loading and InitObjects (all slots), CreateEntity, ResetEntity, ResetEntitySlot, CopyEntity,
// GetEntity, the walks, a callback's read-back slot, draw-list entries and the draw pass. The passes
// then skip the empty slots without touching them, with the order and results of a walk over all.
extern uint64 liveEntitySlots[ENTITY_COUNT / 64];
static_assert(ENTITY_COUNT % 64 == 0);

static inline void MarkEntitySlotLive(int32 slot)
{
    if ((uint32)slot < ENTITY_COUNT)
        liveEntitySlots[slot >> 6] |= (uint64)1 << (slot & 63);
}

// The slot of an entity pointer that lies in the table (any address inside a slot counts).
static inline void MarkEntityLive(const void *entity)
{
    uintptr_t address = (uintptr_t)entity;
    if (address >= EntityTableStart() && address < EntityTableEnd())
        MarkEntitySlotLive((int32)((address - EntityTableStart()) / ENTITY_SIZE));
}

static inline void MarkAllEntitySlotsLive() { memset(liveEntitySlots, 0xFF, sizeof(liveEntitySlots)); }

static inline void SetCurrentEntity(int32 slot)
{
    sceneInfo.entitySlot = (uint16)slot;
    sceneInfo.entity     = SlotEntity(slot);
}

static inline void AddToDrawGroup(uint8 group, int32 slot)
{
    if (group >= DRAWGROUP_COUNT || slot >= ENTITY_COUNT)
        return;
    // The draw pass marks what it draws as on screen, which the next late-update pass clears.
    MarkEntitySlotLive(slot);
    DrawList *list = &drawGroups[group];
    if ((uint32)list->entityCount < ENTITY_COUNT)
        list->entries[list->entityCount++] = (uint16)slot;
}

} // namespace Zelk
