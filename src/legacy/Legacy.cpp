// What the older generations share: the screen constants, the palettes, the draw lists, the game and
// stage modes, the mod object lists and the platform words of each generation.

#include "legacy/Legacy.hpp"
#include "core/EngineState.hpp"
#include "core/Types.hpp"

using namespace Zelk;

// Holds the storage and starting values that both older generations work with, and derives the
// values that depend on the screen or the generation. SetScreenConstants recomputes the whole
// screen group from a width and a pitch, while SetPlatformWords fills the words in the engine
// record that scripts are compiled against. A version other than ENGINE_V3 counts as v4
// throughout.
Legacy::LegacyGenerations Legacy::GenerationOf(int32 version) { return version == ENGINE_V3 ? GEN_V3 : GEN_V4; }

// These starting values equal SetScreenConstants(424, 432), so the group is consistent before the
// first call.
int32 Legacy::SCREEN_XSIZE = 424;
int32 Legacy::SCREEN_CENTERX = 212;
int32 Legacy::SCREEN_SCROLL_LEFT = 204;
int32 Legacy::SCREEN_SCROLL_RIGHT = 220;
int32 Legacy::OBJECT_BORDER_X2 = 552;
int32 Legacy::OBJECT_BORDER_X4 = 456;
int32 Legacy::GFX_LINESIZE = 432;
int32 Legacy::GFX_LINESIZE_MINUSONE = 431;
int32 Legacy::GFX_LINESIZE_DOUBLE = 864;
int32 Legacy::GFX_FRAMEBUFFERSIZE = 432 * 240;
int32 Legacy::GFX_FBUFFERMINUSONE = 432 * 240 - 1;

uint16 Legacy::fullPalette[8][0x100];
// Colour writes through this pointer land in bank 0 until it is pointed elsewhere.
uint16 *Legacy::activePalette = Legacy::fullPalette[0];
Legacy::DrawList Legacy::drawListEntries[LEGACY_DRAWLIST_COUNT];

int32 Legacy::gameMode = LEGACY_MODE_STAGE;
bool32 Legacy::usingBytecode = false;
int32 Legacy::gamePlatformID = 0;
int32 Legacy::deviceType = 0;
int32 Legacy::language = 0;
char Legacy::scriptErrorMessage[0x400];
int32 Legacy::stageMode = LEGACY_STAGE_LOAD;
int32 Legacy::debugMode = 0;
char Legacy::currentStageFolder[0x100];
// Number of slots in use in the three parallel arrays below; one slot index addresses the same
// object in each.
uint8 Legacy::modObjCount = 0;
char Legacy::modTypeNames[LEGACY_MODOBJ_COUNT][0x40];
char Legacy::modScriptPaths[LEGACY_MODOBJ_COUNT][0x40];
uint8 Legacy::modScriptFlags[LEGACY_MODOBJ_COUNT];

// Needs engine.gameType set beforehand, since it picks the last word. The v4 branch leaves
// gamePlatformID as it was.
void Legacy::SetPlatformWords(int32 version)
{
    if (version == ENGINE_V3) {
        gamePlatformID           = 0;
        engine.gamePlatform      = "Standard";
        engine.gameRenderType    = "SW_Rendering";
        engine.gameHapticSetting = "No_Haptics";
        engine.gameTypeName      = engine.gameType ? "Use_Ebbrin" : "Use_Standalone";
    }
    else {
        engine.gamePlatform      = "STANDARD";
        engine.gameRenderType    = "SW_RENDERING";
        engine.gameHapticSetting = "NO_F_FEEDBACK";
        engine.gameTypeName      = engine.gameType ? "USE_EBBRIN" : "USE_STANDALONE";
    }
}

void Legacy::SetScreenConstants(int32 width, int32 pitch)
{
    // The centre must be set before the scroll limits that read it. Width 320 gives centre 160,
    // limits 152 and 168, borders 448 and 352.
    SCREEN_XSIZE = width;
    SCREEN_CENTERX = width / 2;
    SCREEN_SCROLL_LEFT = SCREEN_CENTERX - 8;
    SCREEN_SCROLL_RIGHT = SCREEN_CENTERX + 8;
    OBJECT_BORDER_X2 = width + 0x80;
    OBJECT_BORDER_X4 = width + 0x20;

    GFX_LINESIZE = pitch;
    GFX_LINESIZE_MINUSONE = pitch - 1;
    GFX_LINESIZE_DOUBLE = 2 * pitch;
    GFX_FRAMEBUFFERSIZE = 240 * pitch;
    GFX_FBUFFERMINUSONE = 240 * pitch - 1;
}

