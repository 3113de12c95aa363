// The v3 frame: its default frame steps, its draw lists over its entities and store, its stage frame (with
// the layer mid point at 3), and its objects' animation step and frame.

#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyFrame.hpp"
#include "legacy/presentation/LegacyFrameLocal.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"

using namespace Zelk;

const Legacy::FrameSteps Legacy::v3::defaultFrameSteps = { Legacy::DrawLayerSlot, Legacy::v3::DrawObjectList, Legacy::v3::ProcessScript };

namespace Zelk::Legacy
{
namespace
{

// v3 stages draw as v4 ones with the layer mid point at 3.
const uint8 layerMidPointV3 = 3;

// The v3 draw list takes the list's size once and points the Player variables at player 0 before
// each draw event.
struct DrawListV3 {
    static constexpr uint8 drawEvent = v3::EVENT_DRAW;
    static constexpr bool liveSize   = false;
    static auto &Entities() { return v3::state.objectEntityList; }
    static v3::ObjectScript &ScriptOf(uint8 type) { return v3::state.scriptStore.objectScriptList[type]; }
    static const int32 *Code() { return v3::state.scriptStore.scriptCode; }
    static void SetCurrent(int32 slot) { v3::state.objectLoop = slot; }
    static void BeforeEvent() { v3::state.activePlayer = 0; }
};

} // namespace
} // namespace Zelk::Legacy

void Legacy::v3::DrawObjectList(int32 list) { RunDrawList<DrawListV3>(state.frameSteps, list); }

void Legacy::v3::DrawStageGFX() { DrawStageFrame(state.frameSteps, &layerMidPointV3); }

void Legacy::v3::DrawDebugOverlays() { DrawFrameOverlays(); }

void Legacy::v3::DrawObjectAnimation(ObjectScript *objectScript, Entity *entity, int32 x, int32 y) { DrawAnimation(objectScript, entity, x, y); }

void Legacy::v3::ProcessObjectAnimation(ObjectScript *objectScript, Entity *entity) { StepObjectAnimation(objectScript, entity); }
