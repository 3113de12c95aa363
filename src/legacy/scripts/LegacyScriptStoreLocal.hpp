#pragma once
// What the script stores of both generations share beyond their record: the reset, the bytecode
// loader and the type names, one algorithm each over a generation's store. Included by the store
// files of legacy/ and its generations only.

#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "scene/Scene.hpp"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

namespace Zelk
{
namespace Legacy
{

// The entry point of an event or function with no code.
inline constexpr ScriptEntryPoint emptyScriptEntry = { LEGACY_EMPTY_CODE_PTR, LEGACY_EMPTY_JUMP_PTR };

// ---- the reset ----

// Empties the code, the jump table, the stacks and the counts, and the script frames.
void ResetScriptStore(ScriptStoreCommon &store);

// Every object script back to no sheet, no code, no frames and the first animation file, every type
// name and function entry point emptied.
template <typename Generation> void ResetObjectScripts(ScriptStore<Generation> &store)
{
    for (int32 t = 0; t < LEGACY_OBJECTTYPE_COUNT; ++t) {
        auto &script         = store.objectScriptList[t];
        script.spriteSheetID = 0;
        for (auto event : Generation::events) script.*event = emptyScriptEntry;
        script.frameListOffset = 0;
        script.animationFile   = &animationFileList[0];
        store.typeNames[t][0]  = 0;
    }
    for (int32 f = 0; f < LEGACY_FUNCTION_COUNT; ++f) store.scriptFunctionList[f].entryPoint = emptyScriptEntry;
}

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
bool ReadBlockSection(BytecodeReader &reader, int32 *words, int32 &pos, int32 size, int32 *dropped);
// An entry point is taken only when both of its words lie inside the arrays below their last word.
bool EntryPointFits(int32 codePtr, int32 jumpPtr);
// Reads `count` code pointers and then `count` jump pointers. Returns how many complete pairs were
// read (fewer than `count` when the file ends inside them).
int32 ReadPointerPairs(BytecodeReader &reader, int32 count, std::vector<int32> &code, std::vector<int32> &jump);

// Appends the generation's global or stage bytecode file to the store: the events from type
// firstTypeID on, the functions from 0 on. A missing file changes nothing; what does not fit the
// store, or lies past the file's end, is left out with a log line.
template <typename Generation> void LoadBytecodeFile(ScriptStore<Generation> &store, int32 firstTypeID, bool32 isGlobal)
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

// Stores `name` without spaces as the name of type `type` and logs it; a type outside the table
// names nothing.
void StoreTypeName(ScriptStoreCommon &store, const char *name, int32 type);

} // namespace Legacy
} // namespace Zelk
