#include "Zelk.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/v4/LegacyV4.hpp"

using namespace Zelk;

char Legacy::v4::sfxNames[LEGACY_V4_SFX_COUNT][0x40];

// The frame runs the stage loop while the game mode is 1 and does nothing in the other modes; the
// game configuration is not read (the loader returns false) and no mod's Game.xml is applied.
void Legacy::v4::ProcessEngine()
{
    if (gameMode == 1)
        ProcessStage();
}
bool32 Legacy::v4::LoadGameConfig(const char *filepath) { return false; }
void Legacy::v4::LoadGameXML(bool32 palettesOnly) {}

void Legacy::v4::SetSfxName(const char *sfxName, int32 sfxID)
{
    // Slots come from game data: one outside the table names nothing.
    if (sfxID < 0 || sfxID >= LEGACY_V4_SFX_COUNT)
        return;
    if (!sfxName)
        sfxName = "";

    char *name = sfxNames[sfxID];
    const int32 capacity = sizeof(sfxNames[0]) - 1;
    int32 length = 0;
    for (const char *c = sfxName; *c && length < capacity; ++c) {
        if (*c != ' ')
            name[length++] = *c;
    }
    name[length] = 0;

    PrintLog(PRINT_NORMAL, "Set SFX (%d) name to: %s", sfxID, sfxName);
}
