// The v4 entities and type groups, and the start-up pass of a new stage. Stand-in pass: every type
// gets an empty frame list and no start-up event runs.

#include "Zelk.hpp"
#include "legacy/LegacyAnimation.hpp"
#include "legacy/v4/LegacyV4.hpp"

using namespace Zelk;

Legacy::v4::Entity Legacy::v4::objectEntityList[LEGACY_V4_ENTITY_COUNT];
Legacy::v4::TypeGroupList Legacy::v4::objectTypeGroupList[LEGACY_V4_TYPEGROUP_COUNT];
int32 Legacy::v4::processObjectFlag[LEGACY_V4_ACTIVE_ENTITIES];
int32 Legacy::v4::objectEntityPos = 0;
int32 Legacy::v4::curObjectType   = 0;

void Legacy::v4::ProcessStartupObjects()
{
    static bool logged = false;
    if (!logged) {
        PrintLog(PRINT_NORMAL, "v4 start-up events do not run in this build: object types start with no script frames");
        logged = true;
    }
    scriptFrameCount           = 0;
    scriptEng.arrayPosition[8] = LEGACY_V4_TEMPENTITY_START;
    for (int32 i = 0; i < LEGACY_SCRIPTSTACK_SIZE; ++i) {
        foreachStack[i]   = -1;
        jumpTableStack[i] = 0;
    }
    for (int32 t = 0; t < LEGACY_OBJECTTYPE_COUNT; ++t) {
        objectScriptList[t].frameListOffset = 0;
        objectScriptList[t].spriteSheetID   = 0;
        objectScriptList[t].frameCount      = 0;
    }
    curObjectType = 0;
}
