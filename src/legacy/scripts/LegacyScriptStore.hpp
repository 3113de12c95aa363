#pragma once
// The script store of both legacy generations: one record type for a generation's compiled code, jump
// records, stacks, functions and object scripts, the generation records that say what differs between
// the two, and the two stores.

#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyScript.hpp"

#include <type_traits>

namespace Zelk
{
namespace Legacy
{

// The part of a store that both generations lay out and fill alike: the compiler front end reaches a
// generation's store through it.
struct ScriptStoreCommon {
    int32 scriptCode[LEGACY_SCRIPTCODE_SIZE]; // compiled code, and v4 static values and tables
    int32 scriptCodePos;                      // the next free code word
    int32 scriptCodeOffset; // compiling: the first word of the event or function (jump targets count from it); v4 tables: the size word
    int32 jumpTable[LEGACY_JUMPTABLE_SIZE];
    int32 jumpTablePos;     // the next free jump-table word
    int32 jumpTableOffset;  // compiling: the first jump-table word of the event or function
    int32 jumpTableStack[LEGACY_SCRIPTSTACK_SIZE]; // the open structures, of the compiler and of the machine
    int32 jumpTableStackPos;
    int32 functionStack[LEGACY_SCRIPTSTACK_SIZE]; // the machine's calls
    int32 functionStackPos;
    int32 scriptFunctionCount;
    char typeNames[LEGACY_OBJECTTYPE_COUNT][LEGACY_TYPENAME_SIZE]; // without spaces; type 0 is the blank object
    int32 lineID;                                                  // the compiler's current line
};

// What a generation without foreach loops keeps in place of their stack.
struct NoForeachStack {
};

// One generation's store. `Generation` gives its object-script and function records, its events in
// bytecode order with their source names, its bytecode paths, its name in log lines and whether its
// machine has foreach loops.
template <typename Generation> struct ScriptStore : ScriptStoreCommon {
    typedef typename Generation::ObjectScript ObjectScript;
    typedef typename Generation::ScriptFunction ScriptFunction;

    ScriptFunction scriptFunctionList[LEGACY_FUNCTION_COUNT]; // by function number
    ObjectScript objectScriptList[LEGACY_OBJECTTYPE_COUNT];   // by object type
    // The cursors of the machine's foreach loops.
    [[no_unique_address]] std::conditional_t<Generation::foreachLoops, int32[LEGACY_SCRIPTSTACK_SIZE], NoForeachStack> foreachStack;
    [[no_unique_address]] std::conditional_t<Generation::foreachLoops, int32, NoForeachStack> foreachStackPos;
};

namespace v3
{

struct ObjectScript {
    int32 frameCount;
    int32 spriteSheetID;
    ScriptEntryPoint eventMain;
    ScriptEntryPoint eventPlayerInteraction;
    ScriptEntryPoint eventDraw;
    ScriptEntryPoint eventStartup;
    int32 frameListOffset;
    AnimationFile *animationFile;
};
static_assert(offsetof(ObjectScript, eventMain) == 8);
static_assert(offsetof(ObjectScript, eventStartup) == 32);
static_assert(offsetof(ObjectScript, frameListOffset) == 40);
static_assert(offsetof(ObjectScript, animationFile) == 48);
static_assert(sizeof(ObjectScript) == 56);

struct ScriptFunction {
    char name[0x20];
    ScriptEntryPoint entryPoint;
};
static_assert(sizeof(ScriptFunction) == 40);

struct StoreGeneration {
    typedef v3::ObjectScript ObjectScript;
    typedef v3::ScriptFunction ScriptFunction;
    // A type's events in bytecode order, and the names that open them in a script.
    static constexpr ScriptEntryPoint ObjectScript::*events[] = { &ObjectScript::eventMain, &ObjectScript::eventPlayerInteraction,
                                                                  &ObjectScript::eventDraw, &ObjectScript::eventStartup };
    static constexpr const char *eventNames[] = { "subObjectMain", "subObjectPlayerInteraction", "subObjectDraw", "subObjectStartup" };
    static constexpr const char *name                = "v3";
    static constexpr const char *globalBytecode      = "Data/Scripts/Bytecode/GlobalCode.bin";
    static constexpr const char *stageBytecodeFolder = "Data/Scripts/Bytecode/"; // + the stage folder + ".bin"
    static constexpr bool foreachLoops               = false;
};

extern ScriptStore<StoreGeneration> scriptStore;

} // namespace v3

namespace v4
{

struct ObjectScript {
    int32 frameCount;
    int32 spriteSheetID;
    ScriptEntryPoint eventUpdate;
    ScriptEntryPoint eventDraw;
    ScriptEntryPoint eventStartup;
    int32 frameListOffset;
    AnimationFile *animationFile;
};
static_assert(offsetof(ObjectScript, eventUpdate) == 8);
static_assert(offsetof(ObjectScript, eventStartup) == 24);
static_assert(offsetof(ObjectScript, frameListOffset) == 32);
static_assert(offsetof(ObjectScript, animationFile) == 40);
static_assert(sizeof(ObjectScript) == 48);

// `access`: 1 public, 2 private.
struct ScriptFunction {
    uint8 access;
    char name[0x20];
    ScriptEntryPoint entryPoint;
};
static_assert(offsetof(ScriptFunction, name) == 1);
static_assert(offsetof(ScriptFunction, entryPoint) == 36);
static_assert(sizeof(ScriptFunction) == 44);

struct StoreGeneration {
    typedef v4::ObjectScript ObjectScript;
    typedef v4::ScriptFunction ScriptFunction;
    static constexpr ScriptEntryPoint ObjectScript::*events[] = { &ObjectScript::eventUpdate, &ObjectScript::eventDraw, &ObjectScript::eventStartup };
    static constexpr const char *eventNames[]                 = { "eventObjectUpdate", "eventObjectDraw", "eventObjectStartup" };
    static constexpr const char *name                         = "v4";
    static constexpr const char *globalBytecode               = "Bytecode/GlobalCode.bin";
    static constexpr const char *stageBytecodeFolder          = "Bytecode/";
    static constexpr bool foreachLoops                        = true;
};

extern ScriptStore<StoreGeneration> scriptStore;

} // namespace v4

} // namespace Legacy
} // namespace Zelk
