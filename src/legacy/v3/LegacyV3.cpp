// The v3 generation's frame steps and engine frame, the video skip test and the naming of sound
// effects.

#include "legacy/v3/LegacyV3.hpp"
#include "core/Log.hpp"
#include "core/Types.hpp"
#include "input/Input.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/LegacyEngine.hpp"
#include "legacy/v3/StateV3.hpp"

using namespace Zelk;

const Legacy::LegacyFrameSteps Legacy::v3::defaultLegacyFrameSteps = { Legacy::ProcessInput, Legacy::v3::ProcessStage, Legacy::v3::LoadGameConfig,
                                                                        Legacy::v3::InitFirstStage };

void Legacy::v3::ProcessEngine() { ProcessLegacyFrame(3, state.legacyFrameSteps); }

bool32 Legacy::v3::VideoSkipCB() { return controller[0].buttonA.press || controller[0].buttonB.press || controller[0].start.press; }

void Legacy::v3::SetSfxName(const char *sfxName, int32 sfxID, bool32 global)
{
    // Slots come from game data: one outside the table names nothing.
    if (sfxID < 0 || sfxID >= LEGACY_SFX_COUNT)
        return;

    char *name = global ? state.globalSfxNames[sfxID] : state.stageSfxNames[sfxID];
    const int32 capacity = sizeof(state.globalSfxNames[0]) - 1;

    // before the folder separator (0), inside the file name (1), after its "." (2)
    int32 part = 0;
    int32 length = 0;
    for (const char *c = sfxName ? sfxName : ""; *c && part < 2; ++c) {
        if (part == 0) {
            if (*c == '/' || *c == '\\')
                part = 1;
        }
        else if (*c == '.') {
            part = 2;
        }
        else if (*c != ' ' && length < capacity) {
            name[length++] = *c;
        }
    }
    name[length] = 0;

    PrintLog(PRINT_NORMAL, "Set %s SFX (%d) name to: %s", global ? "Global" : "Stage", sfxID, Printable(name).text);
}
