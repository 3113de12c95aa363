#pragma once
// Object classes and entities. Until the object system lands this holds what the engine core reaches:
// the class table's static-record locations (cleared on a mod reload), the game's global-variable
// block, and entity creation for the log's popup messages.

namespace Zelk
{

struct Object {
    int32 classID;
    uint8 active;
};

struct ObjectClass {
    uint32 hash[4];
    void (*update)();
    void (*lateUpdate)();
    void (*staticUpdate)();
    void (*draw)();
    void (*create)(void *data);
    void (*stageLoad)();
    void (*editorLoad)();
    void (*editorDraw)();
    void (*serialize)();
    void (*staticLoad)(Object *sVars);
    Object **staticVars;
    int32 entityClassSize;
    int32 staticClassSize;
    const ObjectClass *inherited;
};

extern ObjectClass objectClassList[OBJECT_COUNT];
extern int32 objectClassCount;

extern void *globalVarsPtr;
extern void (*globalVarsInitCB)(void *globals);

// Creates an entity of scene class `classID` in the next temporary slot; returns null when none is
// free or the class does not exist.
Entity *CreateEntity(uint16 classID, void *data, int32 x, int32 y);

} // namespace Zelk
