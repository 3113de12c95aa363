// The two script stores, their reset (ClearScriptData), the bytecode loader (LoadBytecode) and the
// type names. Both generations run one copy of each algorithm over their own store record.

#include "legacy/scripts/LegacyScriptStore.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "scene/Scene.hpp"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

using namespace Zelk;

namespace Zelk
{
namespace Legacy
{
namespace v3
{
ScriptStore<StoreGeneration> scriptStore;
static_assert(std::size(StoreGeneration::events) == LEGACY_V3_EVENT_COUNT && std::size(StoreGeneration::eventNames) == LEGACY_V3_EVENT_COUNT);
} // namespace v3

namespace v4
{
ScriptStore<StoreGeneration> scriptStore;
static_assert(std::size(StoreGeneration::events) == LEGACY_V4_EVENT_COUNT && std::size(StoreGeneration::eventNames) == LEGACY_V4_EVENT_COUNT);
} // namespace v4
} // namespace Legacy
} // namespace Zelk

namespace
{

const Legacy::ScriptEntryPoint emptyEntry = { LEGACY_EMPTY_CODE_PTR, LEGACY_EMPTY_JUMP_PTR };

// ---- the reset ----

void ResetStore(Legacy::ScriptStoreCommon &store)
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

template <typename Generation> void ResetObjectScripts(Legacy::ScriptStore<Generation> &store)
{
    for (int32 t = 0; t < LEGACY_OBJECTTYPE_COUNT; ++t) {
        auto &script         = store.objectScriptList[t];
        script.spriteSheetID = 0;
        for (auto event : Generation::events) script.*event = emptyEntry;
        script.frameListOffset = 0;
        script.animationFile   = &Legacy::animationFileList[0];
        store.typeNames[t][0]  = 0;
    }
    for (int32 f = 0; f < LEGACY_FUNCTION_COUNT; ++f) store.scriptFunctionList[f].entryPoint = emptyEntry;
}

// ---- the bytecode loader ----

// Reads bytecode from a file that may end anywhere: every read reports whether its bytes were there,
// so the loader stops at the end of the file instead of reading zeros from past it.
struct BytecodeReader {
    FileInfo *info;
    bool ended = false;

    bool Has(int32 bytes)
    {
        if (!ended && info->fileSize - info->readPos < bytes)
            ended = true;
        return !ended;
    }
    bool Byte(uint8 *value)
    {
        if (!Has(1))
            return false;
        *value = ReadInt8(info);
        return true;
    }
    bool Word16(int32 *value)
    {
        if (!Has(2))
            return false;
        *value = (uint16)ReadInt16(info);
        return true;
    }
    bool Word32(int32 *value)
    {
        if (!Has(4))
            return false;
        *value = ReadInt32(info, false);
        return true;
    }
};

// Reads one section of blocks into `words` from `*pos`. Words that would reach the last word of the
// array (which stays 0 so that empty entries run nothing) are dropped; the whole section is still
// read so the fields after it line up. Returns false when the file ended inside the section.
bool ReadBlockSection(BytecodeReader &reader, int32 *words, int32 &pos, int32 size, int32 *dropped)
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
bool EntryPointFits(int32 codePtr, int32 jumpPtr)
{
    return codePtr >= 0 && codePtr < LEGACY_EMPTY_CODE_PTR && jumpPtr >= 0 && jumpPtr < LEGACY_EMPTY_JUMP_PTR;
}

// Reads `count` code pointers and then `count` jump pointers. Returns how many complete pairs were
// read (fewer than `count` when the file ends inside them).
int32 ReadPointerPairs(BytecodeReader &reader, int32 count, std::vector<int32> &code, std::vector<int32> &jump)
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

template <typename Generation> void LoadBytecodeFile(Legacy::ScriptStore<Generation> &store, int32 firstTypeID, bool32 isGlobal)
{
    constexpr int32 EventCount = (int32)std::size(Generation::events);
    char path[0x100];
    if (isGlobal) {
        snprintf(path, sizeof(path), "%s", Generation::globalBytecode);
    }
    else {
        const char *folder = "";
        if (sceneInfo.listData && sceneInfo.listPos < sceneListLength)
            folder = sceneInfo.listData[sceneInfo.listPos].folder;
        char name[sizeof(SceneListEntry::folder) + 1] = {};
        memcpy(name, folder, strnlen(folder, sizeof(SceneListEntry::folder)));
        snprintf(path, sizeof(path), "%s%s.bin", Generation::stageBytecodeFolder, name);
    }

    FileInfo info;
    InitFileInfo(&info);
    if (!LoadFile(&info, path, FMODE_RB))
        return;

    BytecodeReader reader = { &info };
    int32 droppedCode = 0, droppedJumps = 0, droppedTypes = 0, droppedFunctions = 0, refusedEntries = 0;

    bool whole = ReadBlockSection(reader, store.scriptCode, store.scriptCodePos, LEGACY_SCRIPTCODE_SIZE, &droppedCode)
                 && ReadBlockSection(reader, store.jumpTable, store.jumpTablePos, LEGACY_JUMPTABLE_SIZE, &droppedJumps);

    std::vector<int32> code, jump;
    int32 typeCount = 0;
    if (whole && reader.Word16(&typeCount)) {
        int32 pairs = ReadPointerPairs(reader, typeCount * EventCount, code, jump);
        whole       = pairs == typeCount * EventCount;
        for (int32 t = 0; t < typeCount && whole; ++t) {
            int32 type = firstTypeID + t;
            if (type < 0 || type >= LEGACY_OBJECTTYPE_COUNT) {
                ++droppedTypes;
                continue;
            }
            for (int32 e = 0; e < EventCount; ++e) {
                int32 codePtr = code[(size_t)(t * EventCount + e)];
                int32 jumpPtr = jump[(size_t)(t * EventCount + e)];
                // An event the file's scripts never defined holds the store's empty entry point.
                bool empty = codePtr == LEGACY_EMPTY_CODE_PTR && jumpPtr == LEGACY_EMPTY_JUMP_PTR;
                if (empty || EntryPointFits(codePtr, jumpPtr))
                    store.objectScriptList[type].*Generation::events[e] = { codePtr, jumpPtr };
                else
                    ++refusedEntries;
            }
        }
    }
    else {
        whole = false;
    }

    int32 functionCount = 0;
    if (whole && reader.Word16(&functionCount)) {
        int32 pairs = ReadPointerPairs(reader, functionCount, code, jump);
        whole       = pairs == functionCount;
        for (int32 f = 0; f < functionCount && whole; ++f) {
            if (f >= LEGACY_FUNCTION_COUNT) {
                ++droppedFunctions;
                continue;
            }
            if (EntryPointFits(code[(size_t)f], jump[(size_t)f]))
                store.scriptFunctionList[f].entryPoint = { code[(size_t)f], jump[(size_t)f] };
            else
                ++refusedEntries;
        }
        // Functions compiled after this file (the mod objects') take the numbers above its own.
        int32 defined = functionCount < LEGACY_FUNCTION_COUNT ? functionCount : LEGACY_FUNCTION_COUNT;
        if (whole && store.scriptFunctionCount < defined)
            store.scriptFunctionCount = defined;
    }
    else {
        whole = false;
    }

    CloseFile(&info);

    if (!whole)
        PrintLog(PRINT_NORMAL, "Bytecode %s ends early: kept what it held", path);
    if (droppedCode || droppedJumps)
        PrintLog(PRINT_NORMAL, "Bytecode %s is larger than the %s script store: %d code and %d jump-table words dropped", path,
                 Generation::name, droppedCode, droppedJumps);
    if (droppedTypes)
        PrintLog(PRINT_NORMAL, "Bytecode %s: %d object types past type 255 dropped", path, droppedTypes);
    if (droppedFunctions)
        PrintLog(PRINT_NORMAL, "Bytecode %s: %d functions past function 511 dropped", path, droppedFunctions);
    if (refusedEntries)
        PrintLog(PRINT_NORMAL, "Bytecode %s: %d entry points outside the store left empty", path, refusedEntries);
}

// ---- type names ----

void StoreTypeName(Legacy::ScriptStoreCommon &store, const char *name, int32 type)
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

} // namespace

// ---------------------------------------------------------------------------------------------

void Legacy::v3::ClearScriptData()
{
    ResetStore(scriptStore);
    ForgetDecodedScripts();
    aliasCount = LEGACY_V3_BUILTIN_ALIASES;

    ClearGraphicsData();
    ClearAnimationData();

    for (int32 p = 0; p < LEGACY_V3_PLAYER_COUNT; ++p) {
        playerList[p].entityNo      = p;
        playerList[p].entity        = &objectEntityList[p];
        playerList[p].animationFile = &animationFileList[0];
    }

    ResetObjectScripts(scriptStore);
    SetObjectTypeName("Blank Object", 0);
}

void Legacy::v4::ClearScriptData()
{
    ResetStore(scriptStore);
    ForgetDecodedScripts();
    for (int32 i = 0; i < LEGACY_SCRIPTSTACK_SIZE; ++i) {
        scriptStore.foreachStack[i]   = -1;
        scriptStore.jumpTableStack[i] = 0;
        scriptStore.functionStack[i]  = 0;
    }
    scriptStore.foreachStackPos = 0;
    scriptValueListCount = LEGACY_V4_BUILTIN_VALUES;
    memset(&scriptValueList[LEGACY_V4_BUILTIN_VALUES], 0, sizeof(ScriptVariableInfo) * (LEGACY_V4_VALUE_COUNT - LEGACY_V4_BUILTIN_VALUES));

    ClearAnimationData();
    ResetObjectScripts(scriptStore);

    // The stage's sound-effect names follow the game-wide ones.
    int32 first = globalSFXCount < 0 ? 0 : globalSFXCount;
    int32 last  = first + (stageSFXCount < 0 ? 0 : stageSFXCount);
    for (int32 s = first; s < last && s < LEGACY_V4_SFX_COUNT; ++s) sfxNames[s][0] = 0;

    SetObjectTypeName("Blank Object", 0);
}

void Legacy::v3::LoadBytecode(int32 firstTypeID, bool32 isGlobal) { LoadBytecodeFile(scriptStore, firstTypeID, isGlobal); }
void Legacy::v4::LoadBytecode(int32 firstTypeID, bool32 isGlobal) { LoadBytecodeFile(scriptStore, firstTypeID, isGlobal); }

void Legacy::v3::SetObjectTypeName(const char *name, int32 type) { StoreTypeName(scriptStore, name, type); }
void Legacy::v4::SetObjectTypeName(const char *name, int32 type) { StoreTypeName(scriptStore, name, type); }
