#pragma once
// ":DefaultObject:", class 0 of every scene: the class of an empty slot. Resetting an entity to class 0
// is how game logic and the engine free a slot; its create leaves the whole slot cleared but for
// interaction and active.

#include "scene/Object.hpp"

namespace Zelk
{

// The static record: the Object header alone.
typedef Object ObjectDefaultObject;

// An entity of the class is the Entity header alone; the class is registered with the full slot size
// so that a reset to class 0 clears the whole slot.
typedef Entity EntityDefaultObject;

extern ObjectDefaultObject *DefaultObject;

// Moves screen 0 with the held directions of controller entry 0, 4 pixels per frame.
void DefaultObject_Update();
void DefaultObject_LateUpdate();
void DefaultObject_StaticUpdate();
void DefaultObject_Draw();
void DefaultObject_Create(void *data);
void DefaultObject_StageLoad();
void DefaultObject_EditorLoad();
void DefaultObject_EditorDraw();
void DefaultObject_Serialize();
void DefaultObject_StaticLoad(ObjectDefaultObject *sVars);

} // namespace Zelk
