// The v3 script compiler: the file's aliases, functions and their reservations, the four events, the
// v3 special names, and ParseScriptFile over the shared front end.

#include "legacy/v3/scripts/CompilerV3.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptCompiler.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"

#include <cstring>
#include <string>

using namespace Zelk;
using namespace Zelk::Legacy;

namespace
{

// Compiles a v3 script file into the code and jump tables of the state's script store, by giving
// the shared front end the v3 names, rules and callbacks. ParseScriptFile resets the aliases,
// opens the source and starts the run. TopLevelV3 takes the text outside blocks until an event or
// function opens one; inside, ResolveOperandV3 turns named operands into numbers. CheckCaseNumber
// first widens a switch's range, then ReadSwitchCase places each case in it. Since all of this
// works on the one state record, files are compiled one at a time.
int32 OpcodeSizeV3(int32 opcode) { return opcode >= 0 && opcode < LEGACY_V3_OPCODE_COUNT ? v3::functions[opcode].opcodeSize : 0; }

// The 3 that follows this array in compilerGeneration is its length, so the two change together.
const char *const registerNamesV3[] = { "ArrayPos0", "ArrayPos1", "TempObjectPos" };

} // namespace

const CompilerGeneration Legacy::v3::compilerGeneration = {
    3,
    0x100, // statements of up to 255 characters
    false, // ";" is dropped
    false, // quotes do not protect operands
    "SCRIPT ERROR: Opcode not found\nOPCODE: %s\nLINE: %d\nFILE: %s",
    v3::FindOpcode,
    OpcodeSizeV3,
    v3::FindVariable,
    registerNamesV3,
    3,
    "Global",
    OP_ELSE, OP_ENDIF, OP_LOOP, -1, OP_SWITCH, OP_BREAK, OP_ENDSWITCH, // no next
    &v3::state.scriptStore,
};

namespace
{

// A definition searches with `last` true, a reservation or an operand with false. A negative
// result means that no function has the name.
int32 FindFunctionV3(const char *name, bool last)
{
    return FindScriptFunction(name, v3::state.scriptStore.scriptFunctionList, v3::state.scriptStore.scriptFunctionCount, last);
}

// Capped at the array's size, so that the loops over the aliases cannot run past it. A negative
// count makes them run zero times.
int32 AliasCount() { return v3::state.aliasCount < LEGACY_V3_ALIAS_COUNT ? v3::state.aliasCount : LEGACY_V3_ALIAS_COUNT; }

// The special names of v3: true when `name` is one; *value is its number (0 when unknown).
bool SpecialNameV3(const ScriptCompiler &c, const char *name, const char *argument, int32 *value)
{
    int32 found = -1;
    if (IsKeyword(name, "TypeName")) {
        // An unknown type name becomes 0 without a warning, unlike the other special names.
        found = FindNameIn(argument, &v3::state.scriptStore.typeNames[0][0], LEGACY_OBJECTTYPE_COUNT, LEGACY_TYPENAME_SIZE, LEGACY_TYPENAME_SIZE);
    }
    else if (IsKeyword(name, "SfxName")) {
        // Game-wide and stage sound effects are numbered separately: the number within its list.
        int32 globals = globalSFXCount < 0 ? 0 : (globalSFXCount < LEGACY_SFX_COUNT ? globalSFXCount : LEGACY_SFX_COUNT);
        int32 stages  = stageSFXCount < 0 ? 0 : (stageSFXCount < LEGACY_SFX_COUNT ? stageSFXCount : LEGACY_SFX_COUNT);
        // The game-wide list is searched first, so a name found in both lists gives its game-wide
        // number. The result does not tell the lists apart: entry 3 of either one compiles to 3.
        found = FindNameIn(argument, &v3::state.globalSfxNames[0][0], globals, sizeof(v3::state.globalSfxNames[0]), sizeof(v3::state.globalSfxNames[0]));
        if (found < 0)
            found = FindNameIn(argument, &v3::state.stageSfxNames[0][0], stages, sizeof(v3::state.stageSfxNames[0]), sizeof(v3::state.stageSfxNames[0]));
        if (found < 0)
            CompileWarning("WARNING: Unknown SfxName \"%s\"", argument);
    }
    else if (IsKeyword(name, "AchievementName")) {
        found = FindAchievementName(argument);
        if (found < 0)
            CompileWarning("WARNING: Unknown AchievementName \"%s\"", argument);
    }
    else if (IsKeyword(name, "PlayerName")) {
        found = FindPlayerName(argument);
        if (found < 0)
            CompileWarning("WARNING: Unknown PlayerName \"%s\", on line %d", argument, c.gen->store->lineID);
    }
    else if (IsKeyword(name, "StageName")) {
        found = FindStageName(argument);
        if (found < 0)
            CompileWarning("WARNING: Unknown StageName \"%s\", on line %d", argument, c.gen->store->lineID);
    }
    else {
        // The name is not a special one: *value is left unset and the operand stays as it is for
        // the number, string and variable forms.
        return false;
    }
    *value = found < 0 ? 0 : found;
    return true;
}

// Operand resolution before the number, string and variable forms: aliases (the index text
// is not looked up), globals, functions, special names.
void ResolveOperandV3(ScriptCompiler &c, OperandText operand)
{
    // The loop goes on after a match, so the new text is tested against the aliases declared
    // later. With A:B declared before 5:A, the operand B becomes A and then 5; in the opposite
    // order it stops at A.
    for (int32 a = 0; a < AliasCount(); ++a) {
        const v3::ScriptAlias &alias = v3::state.aliases[a];
        if (!NameMatches(operand.name, alias.name, sizeof(alias.name)))
            continue;
        ReplaceOperand(operand, alias.value);
    }

    // A global variable is tried before the functions, so it wins when both have the same name.
    if (ResolveGlobalVariable(c, operand))
        return;

    int32 function = FindFunctionV3(operand.name, false);
    if (function >= 0) {
        // A function is known to the code by its index in the list, which is why an entry must
        // keep its place once something has been compiled against it.
        SetOperandNumber(operand, function);
        return;
    }

    int32 value = 0;
    // The text between the operand's brackets is the name to look up. An unknown one still turns
    // the operand into the number 0.
    if (SpecialNameV3(c, operand.name, operand.index, &value))
        SetOperandNumber(operand, value);
}

int32 TopLevelV3(ScriptCompiler &c, char *text)
{
    v3::CheckAliasText(c, text);

    if (OpenEventBlock(c, v3::state.scriptStore, text))
        return PARSE_STATEMENTS;

    if (StartsWith(text, "function")) {
        // The name is whatever follows the 8 letters of the keyword: functionJump gives Jump.
        const char *name = text + 8;
        int32 f          = FindFunctionV3(name, true);
        if (f < 0) {
            if (v3::state.scriptStore.scriptFunctionCount >= LEGACY_FUNCTION_COUNT)
                return PARSE_TOPLEVEL;
            f = v3::state.scriptStore.scriptFunctionCount;
            if (!CopyName(c, v3::state.scriptStore.scriptFunctionList[f].name, name))
                return PARSE_TOPLEVEL;
            // Counted only after the name has been copied, so a refused name leaves the slot free
            // for the next function.
            ++v3::state.scriptStore.scriptFunctionCount;
        }
        // The body starts at the store's present code and jump positions. A reserved function gets
        // its real entry here and keeps its index, so calls compiled earlier reach it. Defining a
        // known name again moves its entry to the newer body.
        v3::state.scriptStore.scriptFunctionList[f].entryPoint = { v3::state.scriptStore.scriptCodePos, v3::state.scriptStore.jumpTablePos };
        BeginBlock(c, "function");
        return PARSE_STATEMENTS;
    }

    // A reservation (written with one leading character, as in #function NAME) lets code compiled before
    // the definition call the function by name.
    if (text[0] && StartsWith(text + 1, "function")) {
        const char *name = text + 9;
        // A name already in the list is left alone, so a reservation that comes after the
        // definition does not wipe its entry point.
        if (FindFunctionV3(name, false) >= 0 || v3::state.scriptStore.scriptFunctionCount >= LEGACY_FUNCTION_COUNT)
            return PARSE_TOPLEVEL;
        v3::ScriptFunction &function = v3::state.scriptStore.scriptFunctionList[v3::state.scriptStore.scriptFunctionCount];
        if (!CopyName(c, function.name, name))
            return PARSE_TOPLEVEL;
        // Until a definition replaces them, these values mark the function as having no code.
        function.entryPoint = { LEGACY_EMPTY_CODE_PTR, LEGACY_EMPTY_JUMP_PTR };
        ++v3::state.scriptStore.scriptFunctionCount;
    }
    return PARSE_TOPLEVEL;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The statement operations

void Legacy::v3::CheckAliasText(ScriptCompiler &c, char *text)
{
    if (!StartsWith(text, "#alias"))
        return;
    if (state.aliasCount < 0 || state.aliasCount >= LEGACY_V3_ALIAS_COUNT) {
        CompileError(c, "SCRIPT ERROR: Too many aliases\nFILE: %s", c.file);
        return;
    }
    const char *body  = text + 6;
    // The first colon splits the statement: #alias5:SPEED gives the value 5 and the name SPEED. A
    // value therefore cannot hold a colon itself.
    const char *colon = strchr(body, ':');
    std::string value = colon ? std::string(body, colon) : std::string(body);
    ScriptAlias &alias = state.aliases[state.aliasCount];
    memset(&alias, 0, sizeof(alias));
    if (!CopyName(c, alias.value, value.c_str()) || !CopyName(c, alias.name, colon ? colon + 1 : ""))
        return;
    // Raised only when both texts were copied; otherwise the next alias takes the same slot.
    ++state.aliasCount;
}

void Legacy::v3::ConvertIfWhileStatement(ScriptCompiler &c, char *text) { ConvertConditional(c, text, false); }
void Legacy::v3::ConvertSwitchStatement(ScriptCompiler &c, char *text) { ConvertSwitch(c, text); }
void Legacy::v3::ConvertArithmeticSyntax(ScriptCompiler &c, char *text) { ConvertArithmetic(c, text); }

void Legacy::v3::CheckCaseNumber(ScriptCompiler &c, char *text)
{
    // The label is part of the statement, so a buffer of the statement's length and its terminator
    // can hold it.
    std::vector<char> label(strlen(text) + 1);
    CaseLabelText(text, label.data(), label.size());
    std::string value = label.data();
    for (int32 a = 0; a < AliasCount(); ++a) {
        if (NameMatches(label.data(), state.aliases[a].name, sizeof(state.aliases[a].name))) {
            value = state.aliases[a].value;
            break;
        }
    }
    int32 number = 0;
    // Only a label that comes out as a number can widen the range; another leaves it unchanged and
    // gives the warning.
    if (ConvertStringToInteger(value.c_str(), &number))
        WidenCaseRange(c, number);
    else
        CompileWarning("WARNING: unable to convert case string \"%s\" to int32, on line %d", value.c_str(), state.scriptStore.lineID);
}

bool Legacy::v3::ReadSwitchCase(ScriptCompiler &c, char *text)
{
    int32 kind = ReadSwitchLabel(c, text);
    // Only a case label goes on to be placed. Any other kind returns at once, true if
    // ReadSwitchLabel has already dealt with the statement and false if it is still to be
    // compiled.
    if (kind != LABEL_CASE)
        return kind == LABEL_DONE;
    std::vector<char> label(strlen(text) + 1);
    CaseLabelText(text, label.data(), label.size());
    // Every alias in order replaces the text it names, so an alias of an alias resolves too.
    std::string value = label.data();
    for (int32 a = 0; a < AliasCount(); ++a) {
        if (NameMatches(value.c_str(), state.aliases[a].name, sizeof(state.aliases[a].name)))
            value = state.aliases[a].value;
    }
    int32 number = 0;
    // A label that is no number gets no jump entry, but the statement still counts as consumed.
    if (ConvertStringToInteger(value.c_str(), &number))
        PlaceCase(c, number);
    return true;
}

void Legacy::v3::ConvertFunctionText(ScriptCompiler &c, char *text) { EncodeStatement(c, text, ResolveOperandV3); }

// ---------------------------------------------------------------------------------------------

void Legacy::v3::ParseScriptFile(char *path, int32 typeID)
{
    ScriptCompiler c;
    // The checks of BeginFile come before the aliases are reset, so a file refused here leaves
    // them alone.
    if (!BeginFile(c, compilerGeneration, path, typeID))
        return;
    // The aliases of one file are never seen by another.
    state.aliasCount = LEGACY_V3_BUILTIN_ALIASES;
    memset(&state.aliases[LEGACY_V3_BUILTIN_ALIASES], 0, sizeof(ScriptAlias) * (LEGACY_V3_ALIAS_COUNT - LEGACY_V3_BUILTIN_ALIASES));

    if (!OpenScriptSource(c, path))
        return;

    // What a failed file must leave as it found it.
    FileSnapshot<ScriptFunction, ObjectScript> snapshot(state.scriptStore.scriptFunctionList, state.scriptStore.scriptFunctionCount,
                                                        state.scriptStore.objectScriptList[typeID], compilerGeneration);

    static const CompilerStatements statements = {
        TopLevelV3, ReadSwitchCase, CheckCaseNumber, nullptr, ResolveOperandV3, "endsub", OP_END, OP_END_FUNCTION,
        { "Use_Trellan", "Use_Mod_Loader" }, false,
    };
    RunCompiler(c, statements);

    // Brings back the function list, its count and this type's script as they were before the run.
    // The aliases need no restoring, because the next file resets them before it reads its source.
    if (c.failed)
        snapshot.Restore(c, state.scriptStore.scriptFunctionList, &state.scriptStore.scriptFunctionCount, &state.scriptStore.objectScriptList[typeID]);
}
