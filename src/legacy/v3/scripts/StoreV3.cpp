// The v3 script store: its reset (ClearScriptData), its bytecode files and its type names, by the
// algorithms both generations share.

#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/scripts/LegacyScriptStoreLocal.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"

#include <iterator>

using namespace Zelk;

// Resets the v3 script state for a new load, and hands bytecode loading and type naming to the
// shared routines with state.scriptStore as their store. The check keeps both event tables at one
// entry per v3 event.
static_assert(std::size(Legacy::v3::StoreGeneration::events) == LEGACY_V3_EVENT_COUNT
              && std::size(Legacy::v3::StoreGeneration::eventNames) == LEGACY_V3_EVENT_COUNT);

void Legacy::v3::ClearScriptData()
{
    ResetScriptStore(state.scriptStore);
    ForgetDecodedScripts();
    // Only the count goes back to the built-in aliases; entries past it are no longer counted.
    state.aliasCount = LEGACY_V3_BUILTIN_ALIASES;

    ClearGraphicsData();
    ClearAnimationData();

    for (int32 p = 0; p < LEGACY_V3_PLAYER_COUNT; ++p) {
        // Player p is tied to entity slot p, so the players' entities are the first slots of the
        // list.
        state.playerList[p].entityNo      = p;
        state.playerList[p].entity        = &state.objectEntityList[p];
        state.playerList[p].animationFile = &animationFileList[0];
    }

    ResetObjectScripts(state.scriptStore);
    SetObjectTypeName("Blank Object", 0);
}

void Legacy::v3::LoadBytecode(int32 firstTypeID, bool32 isGlobal) { LoadBytecodeFile(state.scriptStore, firstTypeID, isGlobal); }

void Legacy::v3::SetObjectTypeName(const char *name, int32 type) { StoreTypeName(state.scriptStore, name, type); }
