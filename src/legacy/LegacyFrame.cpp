// The legacy frame composition as stand-ins that draw nothing and log once.

#include "Zelk.hpp"
#include "legacy/LegacyFrame.hpp"

using namespace Zelk;

namespace
{

// Stage and object-list drawing of one generation share a flag, so whichever runs first logs and
// later calls of either stay quiet. The debug overlays and v4's object animation log nothing.
void LogOnce(bool *logged, const char *generation)
{
    if (*logged)
        return;
    PrintLog(PRINT_NORMAL, "%s stage frames are not drawn in this build: the screen keeps its last picture", generation);
    *logged = true;
}

// One flag per generation, so v3's message does not silence v4's.
bool loggedV3 = false;
bool loggedV4 = false;

} // namespace

void Legacy::v3::DrawStageGFX() { LogOnce(&loggedV3, "v3"); }
void Legacy::v3::DrawObjectList(int32 list) { LogOnce(&loggedV3, "v3"); }
void Legacy::v3::DrawDebugOverlays() {}
void Legacy::v4::DrawStageGFX() { LogOnce(&loggedV4, "v4"); }
void Legacy::v4::DrawObjectList(int32 list) { LogOnce(&loggedV4, "v4"); }
void Legacy::v4::DrawDebugOverlays() {}
void Legacy::v4::DrawObjectAnimation(ObjectScript *objectScript, Entity *entity, int32 x, int32 y) {}
