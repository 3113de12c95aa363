// The v4 generation's frame steps and engine frame and the naming of sound effects.

#include "legacy/v4/LegacyV4.hpp"
#include "core/Log.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/LegacyEngine.hpp"
#include "legacy/v4/StateV4.hpp"

using namespace Zelk;

const Legacy::LegacyFrameSteps Legacy::v4::defaultLegacyFrameSteps = { Legacy::ProcessInput, Legacy::v4::ProcessStage, Legacy::v4::LoadGameConfig,
                                                                        Legacy::v4::InitFirstStage };

void Legacy::v4::ProcessEngine() { ProcessLegacyFrame(4, state.legacyFrameSteps); }

void Legacy::v4::SetSfxName(const char *sfxName, int32 sfxID)
{
    // Slots come from game data: one outside the table names nothing.
    if (sfxID < 0 || sfxID >= LEGACY_V4_SFX_COUNT)
        return;
    if (!sfxName)
        sfxName = "";

    char *name = state.sfxNames[sfxID];
    const int32 capacity = sizeof(state.sfxNames[0]) - 1;
    int32 length = 0;
    for (const char *c = sfxName; *c && length < capacity; ++c) {
        if (*c != ' ')
            name[length++] = *c;
    }
    name[length] = 0;

    PrintLog(PRINT_NORMAL, "Set SFX (%d) name to: %s", sfxID, Printable(sfxName).text);
}
