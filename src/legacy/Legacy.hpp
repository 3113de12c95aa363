#pragma once
// The state the older generations share: the legacy screen constants, palettes, sheets and animation
// files, the game mode and stage mode, the script globals and save RAM, the mod script objects, the
// draw lists and the scroll position. Their records are LegacyTypes.hpp's; each generation's own state
// is its record (v3/StateV3.hpp, v4/StateV4.hpp); the script tables, the store and bytecode are in
// LegacyScript.hpp.

#include "core/Types.hpp"
#include "legacy/LegacyTypes.hpp"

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

// Eight banks of 256 RGB565 colours; activePalette is bank 0 from program start.
extern uint16 fullPalette[LEGACY_PALETTE_BANK_COUNT][0x100];
extern uint16 *activePalette;

extern GFXSurface gfxSurface[LEGACY_SURFACE_COUNT];
extern int32 gfxDataPosition;

extern AnimationFile animationFileList[LEGACY_ANIFILE_COUNT];
extern int32 animationFileCount;
// The frames scripts define (SpriteFrame), counted from the start of the stage's script frames.
extern int32 scriptFrameCount;

// Empties the animation files, animations, frames and hitboxes of both generations.
void ClearAnimationData();

void GenerateBlendLookupTable();
int32 AddGraphicsFile(const char *filePath);
void LoadSfx(const char *filename, uint8 slot, uint8 scope);

// Sound effects the game configuration loads (slots 0 to globalSFXCount - 1) and those a stage adds
// after them.
extern int32 globalSFXCount;
extern int32 stageSFXCount;

// ---- script engines ----
// The game modes of Legacy::gameMode (the script variable engine.state); what a frame does in each is
// LegacyEngine.cpp's frame table. Scripts may set any of them.
enum LegacyGameModes {
    LEGACY_MODE_DEVMENU     = 0, // the developer menu
    LEGACY_MODE_STAGE       = 1, // the stage loop
    LEGACY_MODE_RELOAD      = 2, // the game configuration again, then the first stage
    LEGACY_MODE_IDLE        = 3, // nothing runs
    LEGACY_MODE_SCRIPTERROR = 4, // the script-error screen
    LEGACY_MODE_RESUME      = 5, // back to the stage loop
    LEGACY_MODE_RESUME_TOO  = 6, // back to the stage loop, as 5
    LEGACY_MODE_RESTART     = 7, // v4: the stage loop from the first scene (v3: nothing)
    LEGACY_MODE_RESTART_TOO = 8, // as 7
    LEGACY_MODE_VIDEO       = 9, // v3: a video plays (v4: nothing)
};
// A frame of generation `version` in game mode `mode` plays a video (LegacyEngine.cpp's frame table).
bool32 ModePlaysVideo(int32 version, int32 mode);
extern int32 gameMode;
extern bool32 usingBytecode;
extern int32 gamePlatformID;
extern int32 deviceType;
extern int32 language;
extern char scriptErrorMessage[0x400];

// Names the platform a game of generation `version` (3 or 4) runs on: the four words of `engine`
// that decide which #platform: blocks compile (the game-type word by engine.gameType) and, for v3,
// the platform id. The engine's start-up and the script tools both call it, so that scripts compile
// to the same code wherever they are compiled.
void SetPlatformWords(int32 version);

extern GlobalVariableInfo globalVariables[LEGACY_GLOBALVAR_COUNT];
extern int32 globalVariablesCount;

// Lookups by name (see NameMatches in LegacyScript.hpp): the first declared global that matches wins.
int32 GetGlobalVariableByName(const char *name);
void SetGlobalVariableByName(const char *name, int32 value);
// 255 when no global matches.
int32 GetGlobalVariableID(const char *name);

extern int32 saveRAM[LEGACY_SAVERAM_SIZE / sizeof(int32)];
// SGame.bin in the user folder (or the save folder of the mod that redirects save data): 1 when the
// file was read or written, 0 otherwise.
int32 ReadSaveRAM();
int32 WriteSaveRAM();

extern DrawList drawListEntries[LEGACY_DRAWLIST_COUNT];

// ---- stages ----
// The current stage mode (LegacyStageModes, LegacyTypes.hpp).
extern int32 stageMode;
// 1: the stage was started from the developer menu with the face button, in debug mode.
extern int32 debugMode;
extern char currentStageFolder[0x100];

extern uint8 modObjCount;
extern char modTypeNames[LEGACY_MODOBJ_COUNT][0x40];
extern char modScriptPaths[LEGACY_MODOBJ_COUNT][0x40];
extern uint8 modScriptFlags[LEGACY_MODOBJ_COUNT];

void ProcessInput();

// The debug keys and the debug pad set and clear the step flag only in the running modes (running to
// two screens) and their single-step modes.
inline bool StageModeCanStep(int32 mode)
{
    return (mode >= LEGACY_STAGE_RUNNING && mode <= LEGACY_STAGE_2P)
           || (mode >= (LEGACY_STAGE_RUNNING | LEGACY_STAGE_STEP_FLAG) && mode <= (LEGACY_STAGE_2P | LEGACY_STAGE_STEP_FLAG));
}

// ---- object activity and the machines' engine switches ----
// The in-range windows of the object passes, in pixels left of the screen (X1, X3) and right of its
// left edge (X2, X4), and the screen's scroll position they are measured from.
extern int32 OBJECT_BORDER_X1;
extern int32 OBJECT_BORDER_X3;
#define LEGACY_OBJECT_BORDER_Y1 (256)
#define LEGACY_OBJECT_BORDER_Y2 (496)
#define LEGACY_OBJECT_BORDER_Y3 (128)
#define LEGACY_OBJECT_BORDER_Y4 (368)
extern int32 xScrollOffset;
extern int32 yScrollOffset;
extern int32 onlineActive;
extern int32 hapticsEnabled;

} // namespace Legacy
} // namespace Zelk
