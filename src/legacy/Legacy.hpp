#pragma once

#include "Zelk.hpp"
// What the older generations share: the legacy screen constants, palettes, game mode and stage
// mode, the script globals looked up by name, the save RAM and the mod script tables. The engine has
// no legacy renderer, script machine or stage loop: the entry points that need them are stand-ins.

namespace Zelk
{
namespace Legacy
{

// ---- presentation ----
extern int32 SCREEN_XSIZE;
extern int32 SCREEN_CENTERX;
extern int32 SCREEN_SCROLL_LEFT;
extern int32 SCREEN_SCROLL_RIGHT;
extern int32 OBJECT_BORDER_X2;
extern int32 OBJECT_BORDER_X4;
extern int32 GFX_LINESIZE;
extern int32 GFX_LINESIZE_MINUSONE;
extern int32 GFX_LINESIZE_DOUBLE;
extern int32 GFX_FRAMEBUFFERSIZE;
extern int32 GFX_FBUFFERMINUSONE;

// Derives every legacy screen constant from the screen width and its pitch.
void SetScreenConstants(int32 width, int32 pitch);

extern uint16 fullPalette[8][0x100];
extern uint16 *activePalette;

void GenerateBlendLookupTable();
int32 AddGraphicsFile(const char *filePath);
void LoadSfx(const char *filename, uint8 slot, uint8 scope);

// ---- script engines ----
extern int32 gameMode;
extern bool32 usingBytecode;
extern int32 gamePlatformID;
extern int32 deviceType;
extern int32 language;
extern char scriptErrorMessage[0x400];

struct GlobalVariableInfo {
    char name[0x20];
    int32 value;
};

#define LEGACY_GLOBALVAR_COUNT (0x100)
extern GlobalVariableInfo globalVariables[LEGACY_GLOBALVAR_COUNT];
extern int32 globalVariablesCount;

int32 GetGlobalVariableByName(const char *name);
void SetGlobalVariableByName(const char *name, int32 value);
int32 GetGlobalVariableID(const char *name);

extern int32 saveRAM[0x2000];
int32 ReadSaveRAM();
int32 WriteSaveRAM();

// ---- stages ----
extern int32 stageMode;
extern char currentStageFolder[0x100];

#define LEGACY_MODOBJ_COUNT (0x400)
extern uint8 modObjCount;
extern char modTypeNames[LEGACY_MODOBJ_COUNT][0x40];
extern char modScriptPaths[LEGACY_MODOBJ_COUNT][0x40];
extern uint8 modScriptFlags[LEGACY_MODOBJ_COUNT];

void ProcessInput();

// The step flag of stageMode: set by the debug keys and the debug pad only in stage modes 1-4 and
// their stepped variants 9-12.
#define LEGACY_STAGE_STEP_FLAG (8)
inline bool StageModeCanStep(int32 mode) { return (mode >= 1 && mode <= 4) || (mode >= 9 && mode <= 12); }

} // namespace Legacy
} // namespace Zelk
