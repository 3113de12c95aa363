// Turns what the compilers put into a legacy script store into a bytecode file description.
#include "ScriptBytecodeWriter.hpp"

#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"

#include <iterator>

using namespace Zelk;

namespace
{

template <typename Generation> BytecodeDescription Describe(const StoreBytecodeRange &range, const Legacy::ScriptStore<Generation> &store)
{
    BytecodeDescription file;
    file.eventCount = (int32)std::size(Generation::events);
    for (int32 w = range.codeStart < 0 ? 0 : range.codeStart; w < store.scriptCodePos && w < LEGACY_SCRIPTCODE_SIZE; ++w)
        file.code.push_back(store.scriptCode[w]);
    for (int32 w = range.jumpStart < 0 ? 0 : range.jumpStart; w < store.jumpTablePos && w < LEGACY_JUMPTABLE_SIZE; ++w)
        file.jumpTable.push_back(store.jumpTable[w]);
    for (int32 t = range.firstType; t < range.firstType + range.typeCount; ++t) {
        std::vector<BytecodeEntry> entries;
        for (auto event : Generation::events) {
            Legacy::ScriptEntryPoint entry = t >= 0 && t < LEGACY_OBJECTTYPE_COUNT ? store.objectScriptList[t].*event
                                                                                   : Legacy::ScriptEntryPoint{ LEGACY_EMPTY_CODE_PTR, LEGACY_EMPTY_JUMP_PTR };
            entries.push_back({ entry.scriptCodePtr, entry.jumpTablePtr });
        }
        file.types.push_back(entries);
    }
    for (int32 f = 0; f < store.scriptFunctionCount && f < LEGACY_FUNCTION_COUNT; ++f)
        file.functions.push_back({ store.scriptFunctionList[f].entryPoint.scriptCodePtr, store.scriptFunctionList[f].entryPoint.jumpTablePtr });
    return file;
}

// Whether type t has an event with code.
template <typename Generation> bool TypeCompiled(const Legacy::ScriptStore<Generation> &store, int32 t)
{
    for (auto event : Generation::events) {
        if ((store.objectScriptList[t].*event).scriptCodePtr != LEGACY_EMPTY_CODE_PTR)
            return true;
    }
    return false;
}

} // namespace

BytecodeDescription Zelk::DescribeStoreBytecode(int32_t version, const StoreBytecodeRange &range)
{
    return version == 3 ? Describe(range, Legacy::v3::state.scriptStore) : Describe(range, Legacy::v4::state.scriptStore);
}

std::vector<uint8_t> Zelk::MakeStoreBytecode(int32_t version, const StoreBytecodeRange &range)
{
    return MakeBytecode(DescribeStoreBytecode(version, range));
}

int32_t Zelk::LastCompiledType(int32_t version)
{
    for (int32 t = LEGACY_OBJECTTYPE_COUNT - 1; t > 0; --t) {
        if (version == 3 ? TypeCompiled(Legacy::v3::state.scriptStore, t) : TypeCompiled(Legacy::v4::state.scriptStore, t))
            return t;
    }
    return 0;
}
