#pragma once
// The script store of both legacy generations: one record type for a generation's compiled code, jump
// records, stacks, functions and object scripts, over the generation record that says what differs
// (each generation declares its object scripts, functions, record and store in its own header).

#include "core/Types.hpp"
#include "legacy/LegacyTypes.hpp"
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

} // namespace Legacy
} // namespace Zelk
