// The v3 objects and players, and the start-up pass of a new stage. Stand-in pass: every type gets
// an empty frame list and no start-up event runs.

#include "Zelk.hpp"
#include "legacy/LegacyAnimation.hpp"
#include "legacy/v3/LegacyV3.hpp"

using namespace Zelk;

Legacy::v3::Entity Legacy::v3::objectEntityList[LEGACY_V3_ENTITY_COUNT];
Legacy::v3::Player Legacy::v3::playerList[LEGACY_V3_PLAYER_COUNT];
int32 Legacy::v3::objectLoop        = 0;
int32 Legacy::v3::activePlayer      = 0;
int32 Legacy::v3::activePlayerCount = 1;
int32 Legacy::v3::curObjectType     = 0;

void Legacy::v3::ProcessStartupObjects()
{
    static bool logged = false;
    if (!logged) {
        PrintLog(PRINT_NORMAL, "v3 start-up events do not run in this build: object types start with no script frames");
        logged = true;
    }
    scriptFrameCount           = 0;
    scriptEng.arrayPosition[2] = LEGACY_V3_TEMPENTITY_START;
    for (int32 t = 0; t < LEGACY_OBJECTTYPE_COUNT; ++t) {
        objectScriptList[t].frameListOffset = 0;
        objectScriptList[t].spriteSheetID   = 0;
        objectScriptList[t].frameCount      = 0;
    }
    curObjectType = 0;
}
