// The v4 frame: its default frame steps, its draw lists over its entities and store, its stage frame by the
// stage's layer mid point, and its objects' animation step and frame.

#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyFrame.hpp"
#include "legacy/presentation/LegacyFrameLocal.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"

using namespace Zelk;

const Legacy::FrameSteps Legacy::v4::defaultFrameSteps = { Legacy::DrawLayerSlot, Legacy::v4::DrawObjectList, Legacy::v4::ProcessScript };

namespace Zelk::Legacy
{
namespace
{

// The v4 draw list reads the list's size before every entry: entries a draw event appends are drawn
// in the same pass (up to the list's capacity).
struct DrawListV4 {
    static constexpr uint8 drawEvent = v4::EVENT_DRAW;
    static constexpr bool liveSize   = true;
    static auto &Entities() { return v4::state.objectEntityList; }
    static v4::ObjectScript &ScriptOf(uint8 type) { return v4::state.scriptStore.objectScriptList[type]; }
    static const int32 *Code() { return v4::state.scriptStore.scriptCode; }
    static void SetCurrent(int32 slot) { v4::state.objectEntityPos = slot; }
    static void BeforeEvent() {}
};

} // namespace
} // namespace Zelk::Legacy

void Legacy::v4::DrawObjectList(int32 list) { RunDrawList<DrawListV4>(state.frameSteps, list); }

void Legacy::v4::DrawStageGFX() { DrawStageFrame(state.frameSteps, &tLayerMidPoint); }

void Legacy::v4::DrawDebugOverlays() { DrawFrameOverlays(); }

void Legacy::v4::DrawObjectAnimation(ObjectScript *objectScript, Entity *entity, int32 x, int32 y) { DrawAnimation(objectScript, entity, x, y); }

void Legacy::v4::ProcessObjectAnimation(ObjectScript *objectScript, Entity *entity) { StepObjectAnimation(objectScript, entity); }
