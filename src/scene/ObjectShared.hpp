#pragma once
// What the object files share: the class-name limit and the slot helpers of the entity table.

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

static inline void SetCurrentEntity(int32 slot)
{
    sceneInfo.entitySlot = (uint16)slot;
    sceneInfo.entity     = SlotEntity(slot);
}

static inline void AddToDrawGroup(uint8 group, int32 slot)
{
    if (group >= DRAWGROUP_COUNT || slot >= ENTITY_COUNT)
        return;
    DrawList *list = &drawGroups[group];
    if ((uint32)list->entityCount < ENTITY_COUNT)
        list->entries[list->entityCount++] = (uint16)slot;
}

} // namespace Zelk
