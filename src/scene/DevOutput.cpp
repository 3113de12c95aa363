// The on-screen message box class (class 1 of every scene).
#include "scene/DevOutput.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"

#include <cstring>

using namespace Zelk;

ObjectDevOutput *Zelk::DevOutput = nullptr;

namespace
{

#define DEVOUTPUT_QUEUE_DELAY (180) // frames every existing box adds to the wait of a new one
#define DEVOUTPUT_SHOW_FRAMES (120)
#define DEVOUTPUT_SLIDE_STEP  (2)

inline int32 CountLineFeeds(const char *text)
{
    int32 count = 0;
    for (; *text; ++text) count += *text == '\n';
    return count;
}

inline int32 BoxHeight(int32 lineFeeds) { return lineFeeds ? 8 * lineFeeds + 16 : 24; }

} // namespace

int32 Zelk::DevOutput_GetStringYSize(const char *text) { return BoxHeight(text ? CountLineFeeds(text) : 0); }

void Zelk::DevOutput_Create(void *data)
{
    EntityDevOutput *self = (EntityDevOutput *)sceneInfo.entity;
    if (!self)
        return;

    const char *text = data ? (const char *)data : "";
    size_t length    = strnlen(text, DEVOUTPUT_TEXT_SIZE - 1);
    memcpy(self->text, text, length);
    self->text[length] = 0;

    self->header.active      = ACTIVE_ALWAYS; // the box also moves while the game is paused or frozen
    self->header.visible     = true;
    self->header.drawGroup   = DRAWGROUP_COUNT - 1;
    self->header.isPermanent = true;

    // Before a scene folder has set up the static record, the class sits at its fixed scene index 1.
    uint16 classID = DevOutput ? DevOutput->classID : 1;
    self->timer    = GetEntityCount(classID, false) * DEVOUTPUT_QUEUE_DELAY;

    self->ySize             = BoxHeight(CountLineFeeds(self->text));
    self->header.position.y = -self->ySize;
}

void Zelk::DevOutput_Update()
{
    EntityDevOutput *self = (EntityDevOutput *)sceneInfo.entity;
    if (!self)
        return;

    switch (self->state) {
        case DEVOUTPUT_WAITING:
            if (self->timer > 0)
                self->timer--;
            else
                self->state = DEVOUTPUT_SLIDING_IN;
            break;

        case DEVOUTPUT_SLIDING_IN:
            if (self->header.position.y < 0)
                self->header.position.y += DEVOUTPUT_SLIDE_STEP;
            else
                self->state = DEVOUTPUT_SHOWING;
            break;

        case DEVOUTPUT_SHOWING:
            if (self->timer < DEVOUTPUT_SHOW_FRAMES)
                self->timer++;
            else
                self->state = DEVOUTPUT_SLIDING_OUT;
            break;

        case DEVOUTPUT_SLIDING_OUT:
            self->header.position.y -= DEVOUTPUT_SLIDE_STEP;
            if (self->header.position.y < -self->ySize)
                ResetEntity(&self->header, 0, nullptr);
            break;

        default: break;
    }
}

void Zelk::DevOutput_Draw()
{
    EntityDevOutput *self = (EntityDevOutput *)sceneInfo.entity;
    if (!self || !currentScreen)
        return;

    // A dark bar across the whole width from the top edge, as tall as the part of the box slid in, and
    // the text 8 pixels in and 8 below the box's top, moving with it.
    DrawRectangle(0, 0, currentScreen->size.x, self->ySize + self->header.position.y, 0x000080, 0xFF, INK_NONE, true);
    self->text[DEVOUTPUT_TEXT_SIZE - 1] = 0; // game logic may have written the field
    DrawDevString(self->text, 8, self->header.position.y + 8, 0, 0xF0F0F0);
}

void Zelk::DevOutput_LateUpdate() {}
void Zelk::DevOutput_StaticUpdate() {}
void Zelk::DevOutput_StageLoad() {}
void Zelk::DevOutput_EditorLoad() {}
void Zelk::DevOutput_EditorDraw() {}
void Zelk::DevOutput_Serialize() {}

void Zelk::DevOutput_StaticLoad(ObjectDevOutput *sVars)
{
    if (sVars)
        memset(sVars, 0, sizeof(ObjectDevOutput));
}
