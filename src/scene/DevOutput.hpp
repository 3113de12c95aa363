#pragma once
// ":DevOutput:", class 1 of every scene: the on-screen message box. A popup log line creates one; the
// box waits for the boxes before it (180 frames each), slides down from the top edge, stays two
// seconds, slides back up and then frees its own slot.

#include "core/Types.hpp"
#include "scene/Object.hpp"

namespace Zelk
{

// The static record: the Object header alone.
typedef Object ObjectDevOutput;

#define DEVOUTPUT_TEXT_SIZE (1012)

struct EntityDevOutput {
    Entity header; // position.y: the box's offset in whole screen pixels, -ySize (hidden) to 0 (shown)
    int32 state;   // DevOutputStates
    int32 timer;   // frames still to wait, then frames shown so far
    int32 ySize;   // height of the box in pixels
    char text[DEVOUTPUT_TEXT_SIZE];
};
static_assert(sizeof(EntityDevOutput) == 1120);
static_assert(offsetof(EntityDevOutput, state) == 96);
static_assert(offsetof(EntityDevOutput, text) == 108);

enum DevOutputStates {
    DEVOUTPUT_WAITING    = 0,
    DEVOUTPUT_SLIDING_IN = 1,
    DEVOUTPUT_SHOWING    = 2,
    DEVOUTPUT_SLIDING_OUT = 3,
};

extern ObjectDevOutput *DevOutput;

void DevOutput_Update();
void DevOutput_LateUpdate();
void DevOutput_StaticUpdate();
void DevOutput_Draw();
// data: the message text (const char*); a null text gives an empty box.
void DevOutput_Create(void *data);
void DevOutput_StageLoad();
void DevOutput_EditorLoad();
void DevOutput_EditorDraw();
void DevOutput_Serialize();
void DevOutput_StaticLoad(ObjectDevOutput *sVars);

// The height of a box for the text: 24 without a line feed, else 8 per line feed plus 16. A null text
// is empty.
int32 DevOutput_GetStringYSize(const char *text);

} // namespace Zelk
