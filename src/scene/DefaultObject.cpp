// The class of an empty slot (class 0 of every scene).
#include "scene/DefaultObject.hpp"
#include "graphics/Drawing.hpp"
#include "input/Input.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"

#include <cstring>

using namespace Zelk;

ObjectDefaultObject *Zelk::DefaultObject = nullptr;

void Zelk::DefaultObject_Update()
{
    // Up wins over down and left over right, even when the preferred direction cannot move the screen.
    ScreenInfo *screen = &screens[0];
    if (controller[0].up.down) {
        if (screen->position.y > 0)
            screen->position.y -= 4;
    }
    else if (controller[0].down.down) {
        screen->position.y += 4;
    }

    if (controller[0].left.down) {
        if (screen->position.x > 0)
            screen->position.x -= 4;
    }
    else if (controller[0].right.down) {
        screen->position.x += 4;
    }
}

void Zelk::DefaultObject_LateUpdate() {}
void Zelk::DefaultObject_StaticUpdate() {}
void Zelk::DefaultObject_Draw() {}

void Zelk::DefaultObject_Create(void *data)
{
    if (sceneInfo.entity)
        sceneInfo.entity->active = ACTIVE_ALWAYS;
    // The static record exists only once a scene folder has set it up.
    if (DefaultObject)
        DefaultObject->active = ACTIVE_ALWAYS;
}

void Zelk::DefaultObject_StageLoad() {}
void Zelk::DefaultObject_EditorLoad() {}
void Zelk::DefaultObject_EditorDraw() {}
void Zelk::DefaultObject_Serialize() {}

void Zelk::DefaultObject_StaticLoad(ObjectDefaultObject *sVars)
{
    if (sVars)
        memset(sVars, 0, sizeof(ObjectDefaultObject));
}
