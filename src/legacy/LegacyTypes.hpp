#pragma once
// The records and limits both older generations lay out alike: the generations themselves, the
// sprite sheets and animation files of the presentation, the script globals and save RAM, the entry
// points of events and functions, the draw lists, the stage modes and the mod script objects. Their
// state is Legacy.hpp's; the generation-specific records live in v3/LegacyV3.hpp and v4/LegacyV4.hpp.

#include "core/Types.hpp"

namespace Zelk
{
namespace Legacy
{

// The two older generations, as the tables kept for both number them (the frame steps, the 3D
// buffers). engine.version holds ENGINE_V3 or ENGINE_V4 for them.
enum LegacyGenerations {
    GEN_V3 = 0,
    GEN_V4 = 1,
    LEGACY_GENERATION_COUNT,
};
// The generation of a legacy engine.version.
LegacyGenerations GenerationOf(int32 version);

#define LEGACY_PALETTE_BANK_COUNT (8) // banks of 256 RGB565 colours

// One 8-bit sprite sheet in the legacy pixel pool.
struct GFXSurface {
    char fileName[0x40];
    int32 height;
    int32 width;
    int32 widthShift;
    int32 depth;
    int32 dataPosition;
};
static_assert(sizeof(GFXSurface) == 84);
static_assert(offsetof(GFXSurface, dataPosition) == 80);

#define LEGACY_SURFACE_COUNT (24)

// One loaded animation file: its name as given and where its animations and hitboxes start in the
// shared animation tables. Object scripts and v3 players point at one.
struct AnimationFile {
    char name[0x20];
    int32 animCount;
    int32 aniListOffset;
    int32 hitboxListOffset;
};
static_assert(sizeof(AnimationFile) == 44);
static_assert(offsetof(AnimationFile, hitboxListOffset) == 40);

#define LEGACY_ANIFILE_COUNT (0x100)

struct GlobalVariableInfo {
    char name[0x20];
    int32 value;
};
static_assert(sizeof(GlobalVariableInfo) == 36);

#define LEGACY_GLOBALVAR_COUNT (0x100)
#define LEGACY_SAVERAM_SIZE (0x8000)

// Where an event or a function starts: absolute word indexes into the code and jump-table arrays.
struct ScriptEntryPoint {
    int32 scriptCodePtr;
    int32 jumpTablePtr;
};
static_assert(sizeof(ScriptEntryPoint) == 8);

// The entity slots the object passes list for drawing, in drawing order; shared by both generations.
#define LEGACY_DRAWLIST_COUNT   (8)
#define LEGACY_DRAWLIST_ENTRIES (0x4A0) // 1184: every slot the object passes process
struct DrawList {
    int32 entityRefs[LEGACY_DRAWLIST_ENTRIES];
    int32 listSize;
};
static_assert(sizeof(DrawList) == 4740);
static_assert(offsetof(DrawList, listSize) == 4736);

// The entity in `slot` of a generation's entity list, or null for a slot outside it (scripts and draw
// lists name slots).
template <typename Entity, size_t count> inline Entity *EntityAt(Entity (&list)[count], int32 slot)
{
    return (uint32)slot < count ? &list[slot] : nullptr;
}

// The stage modes of Legacy::stageMode (the script variable Stage.State) that both generations number
// alike; each generation names its own states after them (v3::StageStates, v4::StageStates). A
// running mode with the step flag added is its single-step mode; scripts may set any value.
enum LegacyStageModes {
    LEGACY_STAGE_LOAD      = 0, // the stage loads, then runs
    LEGACY_STAGE_RUNNING   = 1,
    LEGACY_STAGE_PAUSED    = 2,
    LEGACY_STAGE_FROZEN    = 3, // v4: only the objects that run while paused
    LEGACY_STAGE_2P        = 4, // v4: two screens
    LEGACY_STAGE_STEP_FLAG = 8,
};
// The mod script objects a Game.xml may add.
#define LEGACY_MODOBJ_COUNT (0x400)

} // namespace Legacy
} // namespace Zelk
