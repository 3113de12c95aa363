// The v4 script store: its reset (ClearScriptData), its bytecode files and its type names, by the
// algorithms both generations share.

#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/scripts/LegacyScriptStoreLocal.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"

#include <cstring>
#include <iterator>

using namespace Zelk;

// Both event tables need exactly one entry per event, so a change to the event count that misses
// either of them stops the build here.
static_assert(std::size(Legacy::v4::StoreGeneration::events) == LEGACY_V4_EVENT_COUNT
              && std::size(Legacy::v4::StoreGeneration::eventNames) == LEGACY_V4_EVENT_COUNT);

void Legacy::v4::ClearScriptData()
{
    ResetScriptStore(state.scriptStore);
    ForgetDecodedScripts();
    for (int32 i = 0; i < LEGACY_SCRIPTSTACK_SIZE; ++i) {
        state.scriptStore.foreachStack[i]   = -1;
        state.scriptStore.jumpTableStack[i] = 0;
        state.scriptStore.functionStack[i]  = 0;
    }
    state.scriptStore.foreachStackPos = 0;
    // The list restarts with the built-in values counted as present, not at zero.
    state.scriptValueListCount = LEGACY_V4_BUILTIN_VALUES;
    // The built-in slots at the front are left untouched, since the count above still includes
    // them.
    memset(&state.scriptValueList[LEGACY_V4_BUILTIN_VALUES], 0, sizeof(ScriptVariableInfo) * (LEGACY_V4_VALUE_COUNT - LEGACY_V4_BUILTIN_VALUES));

    ClearAnimationData();
    ResetObjectScripts(state.scriptStore);

    // The stage's sound-effect names follow the game-wide ones.
    int32 first = globalSFXCount < 0 ? 0 : globalSFXCount;
    // A negative count is taken as zero. With 40 global and 10 stage effects, slots 40 to 49 are
    // emptied and the global names in 0 to 39 stay.
    int32 last  = first + (stageSFXCount < 0 ? 0 : stageSFXCount);
    for (int32 s = first; s < last && s < LEGACY_V4_SFX_COUNT; ++s) state.sfxNames[s][0] = 0;

    // Type 0 is named last, once the store and the object scripts have been reset.
    SetObjectTypeName("Blank Object", 0);
}

void Legacy::v4::LoadBytecode(int32 firstTypeID, bool32 isGlobal) { LoadBytecodeFile(state.scriptStore, firstTypeID, isGlobal); }

void Legacy::v4::SetObjectTypeName(const char *name, int32 type) { StoreTypeName(state.scriptStore, name, type); }
