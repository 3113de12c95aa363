// A mod logic library whose own variables own storage blocks, built against the public game-logic
// header alone: its link entry registers its globals (a block of the stage pool) through the mod table
// and a string (characters in the string pool) through the engine table. Letting go of a block of
// either pool reads every owner registered with it, these variables among them, so the engine must
// empty its pools before it closes this library. Both variables are exported, for the test to see
// that they own their blocks.
#include "Zelk/GameAPI.h"

using namespace ZelkGame;

extern "C" {
ZELK_GAME_EXPORT_DATA ModVersionInfo modInfo = ModVersion;
ZELK_GAME_EXPORT_DATA void *globals = nullptr;
ZELK_GAME_EXPORT_DATA String name = {};
}

ZELK_GAME_EXPORT bool LinkModLogic(EngineInfo *info, const char *modID)
{
    ModTable(info)->RegisterGlobals(nullptr, &globals, 64);
    info->functionTable->InitString(&name, modID, 0);
    return globals != nullptr && name.chars != nullptr;
}
