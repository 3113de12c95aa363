// The legacy script globals looked up by name and the save RAM in SGame.bin.

#include "User/UserStorage.hpp"
#include "core/Log.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyScript.hpp"

#include <cstring>

using namespace Zelk;

Legacy::GlobalVariableInfo Legacy::globalVariables[LEGACY_GLOBALVAR_COUNT];
int32 Legacy::globalVariablesCount = 0;
int32 Legacy::saveRAM[LEGACY_SAVERAM_SIZE / sizeof(int32)];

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

// The save data is the user file "SGame.bin", in the user folder or in the save folder of the mod
// that redirects save data. A shorter file fills only the start; the rest of the save memory keeps
// what it held. The read goes through a copy, so a failing read changes nothing; a save replaces the
// file whole or not at all.
int32 Legacy::ReadSaveRAM()
{
    uint8 buffer[LEGACY_SAVERAM_SIZE];
    memcpy(buffer, saveRAM, sizeof(buffer));
    if (!SKU::LoadUserFile("SGame.bin", buffer, sizeof(buffer)))
        return false;
    memcpy(saveRAM, buffer, sizeof(buffer));
    return true;
}

int32 Legacy::WriteSaveRAM() { return SKU::SaveUserFile("SGame.bin", saveRAM, sizeof(saveRAM)); }
