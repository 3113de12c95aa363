#include "Zelk.hpp"
#include "core/FileAccess.hpp"
#include "dev/ModAPI.hpp"
#include "legacy/Legacy.hpp"
#include "User/UserStorage.hpp"

using namespace Zelk;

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
uint16 *Legacy::activePalette = Legacy::fullPalette[0];

int32 Legacy::gameMode = 1;
bool32 Legacy::usingBytecode = false;
int32 Legacy::gamePlatformID = 0;
int32 Legacy::deviceType = 0;
int32 Legacy::language = 0;
char Legacy::scriptErrorMessage[0x400];
Legacy::GlobalVariableInfo Legacy::globalVariables[LEGACY_GLOBALVAR_COUNT];
int32 Legacy::globalVariablesCount = 0;
int32 Legacy::saveRAM[0x2000];
int32 Legacy::stageMode = 0;
char Legacy::currentStageFolder[0x100];
uint8 Legacy::modObjCount = 0;
char Legacy::modTypeNames[LEGACY_MODOBJ_COUNT][0x40];
char Legacy::modScriptPaths[LEGACY_MODOBJ_COUNT][0x40];
uint8 Legacy::modScriptFlags[LEGACY_MODOBJ_COUNT];

void Legacy::SetScreenConstants(int32 width, int32 pitch)
{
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

void Legacy::GenerateBlendLookupTable() {}
int32 Legacy::AddGraphicsFile(const char *filePath) { return 0; }
void Legacy::LoadSfx(const char *filename, uint8 slot, uint8 scope) {}

// ---------------------------------------------------------------------------------------------
// Script globals by name

// Script names match when each character up to and including the query's terminator equals the
// stored one or lies exactly 32 from it (as signed bytes), which ignores ASCII letter case. The stored
// name is a fixed array: the walk never leaves it.
static bool GlobalNameMatches(const char *query, const char *stored, size_t storedSize)
{
    for (size_t i = 0; i < storedSize; ++i) {
        int32 q = (int8)query[i];
        int32 s = (int8)stored[i];
        if (q != s && q - s != 32 && s - q != 32)
            return false;
        if (!q)
            return true;
    }
    return false;
}

// The index of the first declared global that matches, -1 when none does.
static int32 FindGlobalVariable(const char *name)
{
    if (!name)
        return -1;
    int32 count = Legacy::globalVariablesCount < 0 ? 0 : Legacy::globalVariablesCount;
    if (count > LEGACY_GLOBALVAR_COUNT)
        count = LEGACY_GLOBALVAR_COUNT;
    for (int32 v = 0; v < count; ++v) {
        if (GlobalNameMatches(name, Legacy::globalVariables[v].name, sizeof(Legacy::globalVariables[v].name)))
            return v;
    }
    return -1;
}

int32 Legacy::GetGlobalVariableByName(const char *name)
{
    int32 v = FindGlobalVariable(name);
    return v < 0 ? 0 : globalVariables[v].value;
}

void Legacy::SetGlobalVariableByName(const char *name, int32 value)
{
    int32 v = FindGlobalVariable(name);
    if (v >= 0)
        globalVariables[v].value = value;
}

// 255 stands for "none", though it is also the index of the last of 256 globals.
int32 Legacy::GetGlobalVariableID(const char *name)
{
    int32 v = FindGlobalVariable(name);
    return v < 0 ? 0xFF : v;
}

// ---------------------------------------------------------------------------------------------
// Save RAM

// Save RAM is the user file "SGame.bin", in the user folder or in the save folder of the mod that
// redirects save data. A shorter file fills only the start; the rest of the save memory keeps what it
// held. A save replaces the file whole or not at all.
int32 Legacy::ReadSaveRAM() { return SKU::LoadUserFile("SGame.bin", saveRAM, sizeof(saveRAM)); }

int32 Legacy::WriteSaveRAM() { return SKU::SaveUserFile("SGame.bin", saveRAM, sizeof(saveRAM)); }

// The legacy frame reads input through the engine's own per-frame pass; it sets no legacy any-press
// flag.
void Legacy::ProcessInput() { Zelk::ProcessInput(); }
