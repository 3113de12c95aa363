#include "Zelk.hpp"

using namespace Zelk;

ObjectClass Zelk::objectClassList[OBJECT_COUNT];
int32 Zelk::objectClassCount = 0;
void *Zelk::globalVarsPtr = nullptr;
void (*Zelk::globalVarsInitCB)(void *globals) = nullptr;

// Entities arrive with the object system; until then nothing can be created.
Entity *Zelk::CreateEntity(uint16 classID, void *data, int32 x, int32 y) { return nullptr; }
