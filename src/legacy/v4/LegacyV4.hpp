#pragma once

#include "Zelk.hpp"
// The v4 engine's entry points that the engine core calls. The engine has no script engine or stage
// loop for this generation: the frame, stage and configuration entry points are stand-ins that do
// nothing (the configuration loader returns false).

namespace Zelk
{
namespace Legacy
{
namespace v4
{

void ProcessEngine();
void InitFirstStage();
void ProcessStage();
void ClearScriptData();
bool32 LoadGameConfig(const char *filepath);
// Names of the sound effects by slot, as the script compiler looks them up.
#define LEGACY_V4_SFX_COUNT (0x100)
extern char sfxNames[LEGACY_V4_SFX_COUNT][0x40];

// Names sound-effect slot `sfxID`: `sfxName` without its spaces.
void SetSfxName(const char *sfxName, int32 sfxID);

} // namespace v4
} // namespace Legacy
} // namespace Zelk
