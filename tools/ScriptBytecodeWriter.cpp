#include "ScriptBytecodeWriter.hpp"

#include "Zelk.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"

using namespace Zelk;

namespace
{

template <typename ObjectScript, typename ScriptFunction, size_t EventCount>
BytecodeDescription Describe(const StoreBytecodeRange &range, const int32 *code, int32 codePos, const int32 *jumps, int32 jumpPos,
                             const ObjectScript *scripts, const ScriptFunction *functions, int32 functionCount,
                             Legacy::ScriptEntryPoint ObjectScript::*const (&events)[EventCount])
{
    BytecodeDescription file;
    file.eventCount = (int32)EventCount;
    for (int32 w = range.codeStart < 0 ? 0 : range.codeStart; w < codePos && w < LEGACY_SCRIPTCODE_SIZE; ++w) file.code.push_back(code[w]);
    for (int32 w = range.jumpStart < 0 ? 0 : range.jumpStart; w < jumpPos && w < LEGACY_JUMPTABLE_SIZE; ++w) file.jumpTable.push_back(jumps[w]);
    for (int32 t = range.firstType; t < range.firstType + range.typeCount; ++t) {
        std::vector<BytecodeEntry> entries;
        for (auto event : events) {
            Legacy::ScriptEntryPoint entry = t >= 0 && t < LEGACY_OBJECTTYPE_COUNT ? scripts[t].*event
                                                                                   : Legacy::ScriptEntryPoint{ LEGACY_EMPTY_CODE_PTR, LEGACY_EMPTY_JUMP_PTR };
            entries.push_back({ entry.scriptCodePtr, entry.jumpTablePtr });
        }
        file.types.push_back(entries);
    }
    for (int32 f = 0; f < functionCount && f < LEGACY_FUNCTION_COUNT; ++f)
        file.functions.push_back({ functions[f].entryPoint.scriptCodePtr, functions[f].entryPoint.jumpTablePtr });
    return file;
}

} // namespace

BytecodeDescription Zelk::DescribeStoreBytecode(int32_t version, const StoreBytecodeRange &range)
{
    if (version == 3) {
        using namespace Legacy::v3;
        static Legacy::ScriptEntryPoint ObjectScript::*const events[] = { &ObjectScript::eventMain, &ObjectScript::eventPlayerInteraction,
                                                                          &ObjectScript::eventDraw, &ObjectScript::eventStartup };
        return Describe(range, scriptCode, scriptCodePos, jumpTable, jumpTablePos, objectScriptList, scriptFunctionList, scriptFunctionCount, events);
    }
    using namespace Legacy::v4;
    static Legacy::ScriptEntryPoint ObjectScript::*const events[] = { &ObjectScript::eventUpdate, &ObjectScript::eventDraw, &ObjectScript::eventStartup };
    return Describe(range, scriptCode, scriptCodePos, jumpTable, jumpTablePos, objectScriptList, scriptFunctionList, scriptFunctionCount, events);
}

std::vector<uint8_t> Zelk::MakeStoreBytecode(int32_t version, const StoreBytecodeRange &range)
{
    return MakeBytecode(DescribeStoreBytecode(version, range));
}

int32_t Zelk::LastCompiledType(int32_t version)
{
    for (int32 t = LEGACY_OBJECTTYPE_COUNT - 1; t > 0; --t) {
        bool compiled = false;
        if (version == 3) {
            const Legacy::v3::ObjectScript &s = Legacy::v3::objectScriptList[t];
            for (const Legacy::ScriptEntryPoint *e : { &s.eventMain, &s.eventPlayerInteraction, &s.eventDraw, &s.eventStartup })
                compiled |= e->scriptCodePtr != LEGACY_EMPTY_CODE_PTR;
        }
        else {
            const Legacy::v4::ObjectScript &s = Legacy::v4::objectScriptList[t];
            for (const Legacy::ScriptEntryPoint *e : { &s.eventUpdate, &s.eventDraw, &s.eventStartup })
                compiled |= e->scriptCodePtr != LEGACY_EMPTY_CODE_PTR;
        }
        if (compiled)
            return t;
    }
    return 0;
}
