#include "Zelk.hpp"
#include "core/FileAccess.hpp"
#include "dev/ModAPI.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/LegacyScript.hpp"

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
Legacy::DrawList Legacy::drawListEntries[LEGACY_DRAWLIST_COUNT];

int32 Legacy::gameMode = 1;
bool32 Legacy::usingBytecode = false;
int32 Legacy::gamePlatformID = 0;
int32 Legacy::deviceType = 0;
int32 Legacy::language = 0;
char Legacy::scriptErrorMessage[0x400];
Legacy::GlobalVariableInfo Legacy::globalVariables[LEGACY_GLOBALVAR_COUNT];
int32 Legacy::globalVariablesCount = 0;
int32 Legacy::saveRAM[LEGACY_SAVERAM_SIZE / sizeof(int32)];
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

// ---------------------------------------------------------------------------------------------
// Script globals by name

// The index of the first declared global that matches, -1 when none does.
static int32 FindGlobalVariable(const char *name)
{
    if (!name)
        return -1;
    int32 count = Legacy::globalVariablesCount < 0 ? 0 : Legacy::globalVariablesCount;
    if (count > LEGACY_GLOBALVAR_COUNT)
        count = LEGACY_GLOBALVAR_COUNT;
    for (int32 v = 0; v < count; ++v) {
        if (Legacy::NameMatches(name, Legacy::globalVariables[v].name, sizeof(Legacy::globalVariables[v].name)))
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

// The user-file service reads and writes straight in the user folder, or in the save folder of the
// mod that redirects save data.
static const char *SaveRAMFolder() { return customUserFileDir[0] ? customUserFileDir : SKU::userFileDir; }

static bool SaveRAMPath(char *path, size_t size)
{
    int32 length = snprintf(path, size, "%sSGame.bin", SaveRAMFolder());
    return length >= 0 && (size_t)length < size;
}

int32 Legacy::ReadSaveRAM()
{
    char path[0x400];
    if (!SaveRAMPath(path, sizeof(path)))
        return false;
    PrintLog(PRINT_NORMAL, "Attempting to load user file: %s", path);

    FILE *file = OpenRegularFile(path, "rb");
    if (!file) {
        PrintLog(PRINT_NORMAL, "Nope!");
        return false;
    }
    // A shorter file fills only the start; the rest of the save memory keeps what it held.
    size_t got = fread(saveRAM, 1, sizeof(saveRAM), file);
    (void)got;
    fclose(file);
    return true;
}

int32 Legacy::WriteSaveRAM()
{
    char path[0x400];
    if (!SaveRAMPath(path, sizeof(path)))
        return false;
    PrintLog(PRINT_NORMAL, "Attempting to save user file: %s", path);

    // Through a temporary file: a failed write keeps the old save whole.
    if (!WriteFileSafely(path, saveRAM, sizeof(saveRAM), SaveRAMFolder())) {
        PrintLog(PRINT_NORMAL, "Nope!");
        return false;
    }
    return true;
}
