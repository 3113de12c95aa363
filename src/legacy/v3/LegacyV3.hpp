#pragma once

#include "Zelk.hpp"
// The v3 engine's entry points that the engine core calls. The engine has no script engine or stage
// loop for this generation: the frame, stage and configuration entry points are stand-ins that do
// nothing (the configuration loader returns false).

namespace Zelk
{
namespace Legacy
{
namespace v3
{

void ProcessEngine();
void InitFirstStage();
void ProcessStage();
void ClearScriptData();
bool32 LoadGameConfig(const char *filepath);
// Names of the game-wide and of the stage sound effects, by number within their group, as the script
// compiler looks them up.
#define LEGACY_SFX_COUNT (0x100)
extern char globalSfxNames[LEGACY_SFX_COUNT][0x40];
extern char stageSfxNames[LEGACY_SFX_COUNT][0x40];

// Names sound effect `sfxID` of its group after the file name in `sfxName`: the text after the first
// "/" or "\" up to the next ".", without spaces; a path without a folder gives an empty name.
void SetSfxName(const char *sfxName, int32 sfxID, bool32 global);

} // namespace v3
} // namespace Legacy
} // namespace Zelk
