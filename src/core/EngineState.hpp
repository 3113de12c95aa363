#pragma once
// What the lower rooms read of the engine's state: the engine-wide record and the generation it runs,
// the stop signal, the game's version record, the game-logic library's name, the global palette rows,
// the entry counts of the scene and category lists, and the walk stack of the entity and mod
// enumerations. The engine's top fills them; the ground reads them through this header alone.

#include "core/Types.hpp"

#include <csignal>

namespace Zelk
{

// ---- the engine-wide record ----

// The game generations engine.version tells apart: the two older ones the legacy layer runs and the
// current one. 0 is none (before detection, and while mods load).
enum EngineVersions : uint8 {
    ENGINE_V3 = 3,
    ENGINE_V4 = 4,
    ENGINE_V5 = 5,
};
inline bool32 IsLegacyVersion(int32 version) { return version == ENGINE_V3 || version == ENGINE_V4; }

struct EngineCore {
    bool32 useExternalCode = 1;
    bool32 devMenu = 0;
    bool32 consoleEnabled = 0;
    bool32 confirmButtonFlip = 0;
    bool32 xyButtonFlip = 0;
    uint8 focusState = 0;
    uint8 gfxReady = 0;
    uint8 focusPausedChannels[CHANNEL_COUNT] = {};
    bool32 initialized = 0;
    bool32 suspended = 0;
    uint8 version = ENGINE_V5;
    const char *gamePlatform = nullptr;
    const char *gameRenderType = nullptr;
    const char *gameHapticSetting = nullptr;
    int32 gameType = 0;
    const char *gameTypeName = "USE_STANDALONE";
    int32 storedShaderID = 0;
    int32 storedState = 0;
    int32 gameSpeed = 1;
    int32 fastForwardSpeed = 8;
    bool32 frameStep = 0;
    bool32 showPalettes = 0;
    uint8 showObjRange = 0;
    uint8 showObjInfo = 0;
    bool32 drawGroupVisible[16] = {};
    double displayTime = 0;
    double videoStartDelay = 0;
    double imageFadeSpeed = 0;
    bool32 (*skipCallback)() = nullptr;
    bool32 streamsEnabled = 1;
    float streamVolume = 1.0f;
    float sfxVolume = 1.0f;
};

extern EngineCore engine;

// The stop signal the program received (SIGINT, SIGTERM or SIGHUP), 0 while none. The signal handler
// records it and the main loop answers it at the start of every pass; a long load between two passes
// looks at it as it goes and ends early, so that the program stops without waiting for the load.
extern volatile sig_atomic_t stopSignal;

// Shared with game logic: 336 bytes.
struct GameVerInfo {
    char title[0x40];
    char subtitle[0x100];
    char version[0x10];
};
static_assert(sizeof(GameVerInfo) == 336);

extern GameVerInfo gameVerInfo;

// The game-logic library the link opens ("Game" unless the settings or the command line name another).
extern char gameLogicName[0x200];

// ---- the game configuration's palette and scene lists ----

// The palette rows every scene starts from: eight banks of 256 RGB565 colours, and per bank a bit per
// row (bit r: colours 16r .. 16r + 15) that the game configuration defines. Scene loading copies
// exactly those rows into the working palette.
extern uint16 globalPalette[8][0x100];
extern uint16 activeGlobalRows[8];

// The scene list (sceneInfo.listData) and the category list (sceneInfo.listCategory) are arrays in the
// stage pool that grow as mods add to them; these are their entry counts, which sceneInfo does not
// carry. While a pointer is null its array has no entries, whatever the count says.
#define SCENELIST_ENTRY_LIMIT    (0x10000) // every entry reachable by the 16-bit listPos
#define SCENELIST_CATEGORY_LIMIT (0x100)   // every category reachable by the 8-bit activeCategory
extern int32 sceneListLength;
extern int32 categoryListLength;

// ---- the walk stack of the entity and mod enumerations ----

struct ForeachStackInfo {
    int32 cursor;
};

extern ForeachStackInfo foreachStackList[FOREACH_STACK_COUNT];
extern ForeachStackInfo *foreachStackPtr;

// The foreach stack's depth (0 = no walk open), or -1 when the stack pointer is not in the stack.
inline int32 ForeachDepth()
{
    uintptr_t start   = (uintptr_t)foreachStackList;
    uintptr_t address = (uintptr_t)foreachStackPtr;
    if (address < start || address >= start + sizeof(foreachStackList) || (address - start) % sizeof(ForeachStackInfo))
        return -1;
    return (int32)((address - start) / sizeof(ForeachStackInfo));
}

// Opens a walk (the caller's output holds nothing yet) or continues the innermost one. False when the walk cannot be
// opened (the stack is full) or there is no walk to continue.
inline bool32 StepForeach(bool32 start)
{
    int32 depth = ForeachDepth();
    if (start) {
        if (depth < 0 || depth + 1 >= FOREACH_STACK_COUNT)
            return false;
        ++foreachStackPtr;
        foreachStackPtr->cursor = 0;
    }
    else {
        if (depth <= 0)
            return false;
        ++foreachStackPtr->cursor;
    }
    return true;
}

inline void EndForeach()
{
    if (ForeachDepth() > 0)
        --foreachStackPtr;
}

} // namespace Zelk
