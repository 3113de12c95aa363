#pragma once
// The engine events mods register callbacks for, and the hook through which the engine's modules raise
// them: the start-up installs the mod layer's callback lists, so that the modules that raise an event
// need know nothing of the mods.

#include "core/Types.hpp"

namespace Zelk
{

// Mod callback ids and the data each passes. The short MODCB_ names are the ones the engine's own
// firing points use; both name the same ids.
enum ModCallbackEvent {
    MODEVENT_ENGINE_STARTED = 0, // null: end of InitEngine
    MODEVENT_STATIC_LOADED = 1,  // the class's ObjectClass record
    MODEVENT_STAGE_LOADED = 2,   // null: after every class's stage-load callback
    MODEVENT_UPDATE = 3,         // the processing mode as a number: 1 normal, 2 paused, 3 frozen
    MODEVENT_LATE_UPDATE = 4,
    MODEVENT_STATIC_UPDATE = 5,
    MODEVENT_DRAW_GROUP = 6,     // the draw-group number
    MODEVENT_SCENE_LOADING = 7,  // null
    MODEVENT_SHADER_LOAD = 8,    // null: mods add their own screen shaders
    MODEVENT_MEDIA_SKIP = 9,     // the current skip callback
    MODEVENT_LAYER_SCANLINE = 10, // the layer's scanline callback
    MODEVENT_MAX = 11,

    MODCB_GAMESTART = MODEVENT_ENGINE_STARTED,
    MODCB_STATICLOADED = MODEVENT_STATIC_LOADED,
    MODCB_STAGELOADED = MODEVENT_STAGE_LOADED,
    MODCB_UPDATE = MODEVENT_UPDATE,
    MODCB_LATEUPDATE = MODEVENT_LATE_UPDATE,
    MODCB_STATICUPDATE = MODEVENT_STATIC_UPDATE,
    MODCB_DRAWGROUP = MODEVENT_DRAW_GROUP,
    MODCB_SCENEFOLDERLOAD = MODEVENT_SCENE_LOADING,
    MODCB_SHADERS = MODEVENT_SHADER_LOAD,
    MODCB_VIDEOFRAME = MODEVENT_MEDIA_SKIP,
    MODCB_SCANLINE = MODEVENT_LAYER_SCANLINE,
    MODCB_MAX = MODEVENT_MAX,
};

// Runs the callbacks registered for an event, in registration order, through the scene's hook
// sceneHooks.raiseModEvent, which the start-up installs (the mod layer's RunModCallbacks). While none is
// installed an event reaches no one, as in a run without mods.
void RaiseModEvent(int32 event, void *data);

} // namespace Zelk
