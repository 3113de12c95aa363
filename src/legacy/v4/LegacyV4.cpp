// The v4 generation's frame steps and engine frame, the playable character and the sound-effect
// names.

#include "legacy/v4/LegacyV4.hpp"
#include "core/Log.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/LegacyEngine.hpp"

using namespace Zelk;

char Legacy::v4::sfxNames[LEGACY_V4_SFX_COUNT][0x40];

int32 Legacy::v4::playerListPos = 0;

const Legacy::LegacyFrameSteps Legacy::v4::defaultLegacyFrameSteps = { Legacy::ProcessInput, Legacy::v4::ProcessStage, Legacy::v4::LoadGameConfig,
                                                                        Legacy::v4::InitFirstStage };
Legacy::LegacyFrameSteps Legacy::v4::legacyFrameSteps = Legacy::v4::defaultLegacyFrameSteps;

void Legacy::v4::ProcessEngine() { ProcessLegacyFrame(4, legacyFrameSteps); }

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

    PrintLog(PRINT_NORMAL, "Set SFX (%d) name to: %s", sfxID, Printable(sfxName).text);
}
