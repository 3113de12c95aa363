// What the script stores of both generations share: the reset of a store, the bytecode reader and
// the type names (the algorithms over a generation's own record are in LegacyScriptStoreLocal.hpp).

#include "legacy/scripts/LegacyScriptStore.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptStoreLocal.hpp"

#include <cstring>
#include <vector>

using namespace Zelk;

// ---- the reset ----

void Legacy::ResetScriptStore(ScriptStoreCommon &store)
{
    memset(store.scriptCode, 0, LEGACY_SCRIPTCODE_SIZE * sizeof(int32));
    memset(store.jumpTable, 0, LEGACY_JUMPTABLE_SIZE * sizeof(int32));

    Legacy::scriptFrameCount  = 0;
    store.scriptCodePos       = 0;
    store.jumpTablePos        = 0;
    store.jumpTableStackPos   = 0;
    store.functionStackPos    = 0;
    store.scriptCodeOffset    = 0;
    store.jumpTableOffset     = 0;
    store.scriptFunctionCount = 0;
    store.lineID              = 0;
}

// ---- the bytecode loader ----

// Reads one section of blocks into `words` from `*pos`. Words that would reach the last word of the
// array (which stays 0 so that empty entries run nothing) are dropped; the whole section is still
// read so the fields after it line up. Returns false when the file ended inside the section.
bool Legacy::ReadBlockSection(BytecodeReader &reader, int32 *words, int32 &pos, int32 size, int32 *dropped)
{
    int32 count = 0;
    if (!reader.Word32(&count))
        return false;

    while (count > 0) {
        uint8 header = 0;
        if (!reader.Byte(&header))
            return false;
        int32 n    = header & BYTECODE_BLOCK_MAX;
        bool wide  = (header & BYTECODE_BLOCK_WIDE) != 0;
        for (int32 v = 0; v < n; ++v) {
            int32 value = 0;
            if (wide) {
                if (!reader.Word32(&value))
                    return false;
            }
            else {
                uint8 byte = 0;
                if (!reader.Byte(&byte))
                    return false;
                value = byte;
            }
            if (pos >= 0 && pos < size - 1)
                words[pos++] = value;
            else
                ++*dropped;
        }
        count -= n;
    }
    return true;
}

// An entry point is taken only when both of its words lie inside the arrays below their last word.
bool Legacy::EntryPointFits(int32 codePtr, int32 jumpPtr)
{
    return codePtr >= 0 && codePtr < LEGACY_EMPTY_CODE_PTR && jumpPtr >= 0 && jumpPtr < LEGACY_EMPTY_JUMP_PTR;
}

// Reads `count` code pointers and then `count` jump pointers. Returns how many complete pairs were
// read (fewer than `count` when the file ends inside them).
int32 Legacy::ReadPointerPairs(BytecodeReader &reader, int32 count, std::vector<int32> &code, std::vector<int32> &jump)
{
    code.assign((size_t)count, 0);
    jump.assign((size_t)count, 0);
    int32 codeRead = 0;
    while (codeRead < count && reader.Word32(&code[(size_t)codeRead])) ++codeRead;
    if (codeRead < count)
        return 0;
    int32 jumpRead = 0;
    while (jumpRead < count && reader.Word32(&jump[(size_t)jumpRead])) ++jumpRead;
    return jumpRead;
}

// ---- type names ----

void Legacy::StoreTypeName(ScriptStoreCommon &store, const char *name, int32 type)
{
    if (type < 0 || type >= LEGACY_OBJECTTYPE_COUNT)
        return;
    if (!name)
        name = "";
    char *stored = store.typeNames[type];
    int32 length = 0;
    for (const char *c = name; *c && length < LEGACY_TYPENAME_SIZE - 1; ++c) {
        if (*c != ' ')
            stored[length++] = *c;
    }
    stored[length] = 0;
    PrintLog(PRINT_NORMAL, "Set Object (%d) name to: %s", type, Printable(name).text);
}
