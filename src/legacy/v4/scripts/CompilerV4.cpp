// The v4 script compiler: declarations of aliases, static values, tables and public and private
// functions, the three events, the v4 special names, and ParseScriptFile over the shared front end.

#include "legacy/v4/scripts/CompilerV4.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptCompiler.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "legacy/v4/scripts/ScriptTableV4.hpp"

#include <cstdio>
#include <cstring>
#include <string>

using namespace Zelk;
using namespace Zelk::Legacy;

namespace
{

// An opcode outside the table gets size 0, so the table is not indexed past its ends.
int32 OpcodeSizeV4(int32 opcode) { return opcode >= 0 && opcode < LEGACY_V4_OPCODE_COUNT ? v4::functions[opcode].opcodeSize : 0; }

// A name's place in this list is its register number, arrayPos0 being 0 and tempObjectPos
// LEGACY_V4_TEMPOBJECT_POS, so the order must not change.
const char *const registerNamesV4[] = { "arrayPos0", "arrayPos1", "arrayPos2", "arrayPos3", "arrayPos4",
                                        "arrayPos5", "arrayPos6", "arrayPos7", "tempObjectPos" };
// Nine names mean the last register is 8. Adding a name without moving the constant stops the
// build, since the record below passes the constant plus one as the length of the list.
static_assert(sizeof(registerNamesV4) / sizeof(registerNamesV4[0]) == LEGACY_V4_TEMPOBJECT_POS + 1);

} // namespace

// The fields are filled by position, so this list must keep the order in which CompilerGeneration
// declares them. The store given last is the one SpecialNameV4 reads the line number from for its
// warnings.
const CompilerGeneration Legacy::v4::compilerGeneration = {
    4,
    0x4000, // statements of up to 16383 characters
    true,   // ";" ends a statement
    true,   // quotes protect "," and ")"
    "SCRIPT ERROR: Operand not found\nOPERAND: %s\nLINE: %d\nFILE: %s",
    v4::FindOpcode,
    OpcodeSizeV4,
    v4::FindVariable,
    registerNamesV4,
    LEGACY_V4_TEMPOBJECT_POS + 1,
    "global",
    v4::OP_ELSE,
    v4::OP_ENDIF,
    v4::OP_LOOP,
    v4::OP_NEXT,
    v4::OP_SWITCH,
    v4::OP_BREAK,
    v4::OP_ENDSWITCH,
    &v4::state.scriptStore,
};

namespace
{

// Operands and reservations search with last false, and a function body being declared searches
// with last true. The result is the function's place in the list, which is the number calls are
// compiled to; below 0 means there is none.
int32 FindFunctionV4(const char *name, bool last)
{
    return FindScriptFunction(name, v4::state.scriptStore.scriptFunctionList, v4::state.scriptStore.scriptFunctionCount, last);
}

// A new script value; false (and an error) when the table is full.
v4::ScriptVariableInfo *AddScriptValue(ScriptCompiler &c, uint8 access)
{
    if (v4::state.scriptValueListCount < 0 || v4::state.scriptValueListCount >= LEGACY_V4_VALUE_COUNT) {
        CompileError(c, "SCRIPT ERROR: Too many aliases, static values, and tables\nFILE: %s", c.file);
        return nullptr;
    }
    // The entry lies just past the counted ones and the count is not raised here. The caller
    // raises it once name and value are both in place, so a declaration that fails midway leaves
    // nothing the lookups can find.
    v4::ScriptVariableInfo *entry = &v4::state.scriptValueList[v4::state.scriptValueListCount];
    // The slot may still hold parts of a declaration that was given up before it was counted.
    memset(entry, 0, sizeof(*entry));
    entry->access = access;
    return entry;
}

// Called before the new entry is counted, so the entry is not compared with itself. A repeated
// name only brings a warning and the second declaration is still added.
void WarnIfDeclared(const char *name)
{
    for (int32 v = 0; v < v4::state.scriptValueListCount; ++v) {
        if (NameMatches(name, v4::state.scriptValueList[v].name, sizeof(v4::state.scriptValueList[v].name))) {
            CompileWarning("WARNING: Variable Name '%s' has already been used!", name);
            return;
        }
    }
}

// The access a declaration keyword gives and where its body starts; 0 when the text is not one.
uint8 DeclarationAccess(const char *text, const char *publicWord, const char *privateWord, const char **body)
{
    // The body starts at the character right after the keyword: for publicvalueA=5 the body is A=5
    // and the access is 1.
    if (StartsWith(text, publicWord)) {
        *body = text + strlen(publicWord);
        // Access 1 is what ParseScriptFile looks for when it decides which names outlive the file;
        // 2 marks a name that goes when the next file begins.
        return 1;
    }
    if (StartsWith(text, privateWord)) {
        *body = text + strlen(privateWord);
        return 2;
    }
    return 0;
}

// The value of the first script value named `name`, or null.
const char *ScriptValueOf(const char *name)
{
    // The pointer returned points into the table itself, so it must be used before that slot is
    // written again.
    for (int32 v = 0; v < v4::state.scriptValueListCount; ++v) {
        if (NameMatches(name, v4::state.scriptValueList[v].name, sizeof(v4::state.scriptValueList[v].name)))
            return v4::state.scriptValueList[v].value;
    }
    return nullptr;
}

// The special names of v4: true when `name` is one; *value is its number (0 when unknown).
bool SpecialNameV4(const ScriptCompiler &c, const char *name, const char *argument, int32 *value)
{
    // Stays -1 unless a lookup finds the argument, which lets number 0 count as a real match.
    int32 found = -1;
    const char *warning = nullptr;
    if (IsKeyword(name, "TypeName")) {
        found   = FindNameIn(argument, &v4::state.scriptStore.typeNames[0][0], LEGACY_OBJECTTYPE_COUNT, LEGACY_TYPENAME_SIZE, LEGACY_TYPENAME_SIZE);
        warning = "WARNING: Unknown typename \"%s\", on line %d";
    }
    else if (IsKeyword(name, "SfxName")) {
        found   = FindNameIn(argument, &v4::state.sfxNames[0][0], LEGACY_V4_SFX_COUNT, sizeof(v4::state.sfxNames[0]), sizeof(v4::state.sfxNames[0]));
        warning = "WARNING: Unknown sfxName \"%s\", on line %d";
    }
    else if (IsKeyword(name, "VarName")) {
        // The count is held to the array's capacity so that the search stays inside it. The names
        // sit inside larger records, so the step from one to the next is the record's size and not
        // the name's.
        int32 count = globalVariablesCount < LEGACY_GLOBALVAR_COUNT ? globalVariablesCount : LEGACY_GLOBALVAR_COUNT;
        found       = FindNameIn(argument, globalVariables[0].name, count, sizeof(GlobalVariableInfo), sizeof(globalVariables[0].name));
        warning     = "WARNING: Unknown varName \"%s\", on line %d";
    }
    else if (IsKeyword(name, "AchievementName")) {
        found   = FindAchievementName(argument);
        warning = "WARNING: Unknown AchievementName \"%s\", on line %d";
    }
    else if (IsKeyword(name, "PlayerName")) {
        found   = FindPlayerName(argument);
        warning = "WARNING: Unknown PlayerName \"%s\", on line %d";
    }
    else if (IsKeyword(name, "StageName")) {
        found   = FindStageName(argument);
        warning = "WARNING: Unknown StageName \"%s\", on line %d";
    }
    else {
        return false;
    }
    // An unknown argument is not an error: the name still counts as special, the warning gives the
    // line, and the operand compiles as 0.
    if (found < 0)
        CompileWarning(warning, argument, c.gen->store->lineID);
    *value = found < 0 ? 0 : found;
    return true;
}

// Operand resolution before the number, string and variable forms: script values (with their
// index), index values, globals, functions, special names.
void ResolveOperandV4(ScriptCompiler &c, OperandText operand)
{
    // The walk goes on after a replacement, so the new text is compared with the entries that
    // follow. If A stands for B and a later entry says B stands for 7, A ends as 7; with the two
    // declared the other way round it stops at B.
    for (int32 v = 0; v < v4::state.scriptValueListCount; ++v) {
        const v4::ScriptVariableInfo &entry = v4::state.scriptValueList[v];
        if (!NameMatches(operand.name, entry.name, sizeof(entry.name)))
            continue;
        ReplaceOperand(operand, entry.value);
    }

    if (operand.index[0]) {
        // A leading sign is set aside so that the rest can match a name, then put back: with SLOT
        // an alias of 3, the index +SLOT becomes +3.
        char sign    = operand.index[0] == '+' || operand.index[0] == '-' ? operand.index[0] : 0;
        const char *body = operand.index + (sign ? 1 : 0);
        std::string replaced = body;
        for (int32 v = 0; v < v4::state.scriptValueListCount; ++v) {
            const v4::ScriptVariableInfo &entry = v4::state.scriptValueList[v];
            if (!NameMatches(replaced.c_str(), entry.name, sizeof(entry.name)))
                continue;
            replaced.clear();
            for (const char *ch = entry.value; *ch; ++ch) {
                if (*ch != '[' && *ch != ']')
                    replaced += *ch;
            }
        }
        std::string index = sign ? std::string(1, sign) + replaced : replaced;
        strcpy(operand.index, index.c_str());
    }

    // Script values come before this because what they stand for may itself name a global, a
    // function or a special name. From here on the first kind that matches ends the search, so a
    // global hides a function of the same name.
    if (ResolveGlobalVariable(c, operand))
        return;

    // A function name becomes its number in the list, which works for a reserved function whose
    // body has not been compiled yet.
    int32 function = FindFunctionV4(operand.name, false);
    if (function >= 0) {
        SetOperandNumber(operand, function);
        return;
    }

    int32 value = 0;
    // The argument is the index text after script values were put in, so an alias spelled like the
    // argument replaces it before the special name is looked up. When nothing matches, the operand
    // stays as it is for the later forms.
    if (SpecialNameV4(c, operand.name, operand.index, &value))
        SetOperandNumber(operand, value);
}

// The value of a case label: a script value, or a special name written NAME[argument].
bool ReadCaseValue(const ScriptCompiler &c, const char *text, std::string *label, int32 *value)
{
    std::vector<char> buffer(strlen(text) + 1);
    CaseLabelText(text, buffer.data(), buffer.size());
    *label = buffer.data();
    const char *open = strchr(buffer.data(), '[');
    // A plain label is replaced once at most, by the first script value of that name. Unlike an
    // operand, it does not follow an alias that stands for another alias.
    if (!open) {
        const char *replaced = ScriptValueOf(buffer.data());
        if (replaced)
            *label = replaced;
    }
    else {
        // TypeName[Ring] splits into the name TypeName and the argument Ring; without a closing
        // bracket the argument runs to the end. If Ring is type 12 the label becomes the text 12,
        // and a name that is not special leaves the label as written.
        std::string name((const char *)buffer.data(), open);
        std::string argument(open + 1);
        size_t close = argument.find(']');
        if (close != std::string::npos)
            argument.resize(close);
        int32 special = 0;
        if (SpecialNameV4(c, name.c_str(), argument.c_str(), &special))
            *label = std::to_string(special);
    }
    // The label is filled in even when the conversion fails, because the callers quote it in their
    // warnings.
    return ConvertStringToInteger(label->c_str(), value);
}

// Handles one statement outside any block and returns how the following ones are to be read: as
// table values, as statements of an event or function body, or again as top level.
int32 TopLevelV4(ScriptCompiler &c, char *text)
{
    // Both calls do nothing unless the text starts with their own keyword, so the checks can run
    // one after another without asking which one applied.
    v4::CheckAliasText(c, text);
    v4::CheckStaticText(c, text);
    if (v4::CheckTableText(c, text)) {
        text[0] = 0;
        return PARSE_TABLE;
    }

    if (OpenEventBlock(c, v4::state.scriptStore, text))
        return PARSE_STATEMENTS;

    if (StartsWith(text, "reservefunction")) {
        // 15 is the length of the keyword, so the name starts right behind it.
        const char *name = text + 15;
        // A name already in the list and a full list both end here, and no entry is added.
        if (FindFunctionV4(name, false) >= 0 || v4::state.scriptStore.scriptFunctionCount >= LEGACY_FUNCTION_COUNT) {
            CompileWarning("WARNING: Function %s has already been reserved!", name);
            return PARSE_TOPLEVEL;
        }
        v4::ScriptFunction &function = v4::state.scriptStore.scriptFunctionList[v4::state.scriptStore.scriptFunctionCount];
        if (!CopyName(c, function.name, name))
            return PARSE_TOPLEVEL;
        function.access     = 0;
        // Reserving gives the function its number before its body exists, so code compiled in
        // between can call it. The entry point stays empty until the publicfunction or
        // privatefunction statement fills it in.
        function.entryPoint = { LEGACY_EMPTY_CODE_PTR, LEGACY_EMPTY_JUMP_PTR };
        ++v4::state.scriptStore.scriptFunctionCount;
        return PARSE_TOPLEVEL;
    }

    const char *name = nullptr;
    uint8 access     = DeclarationAccess(text, "publicfunction", "privatefunction", &name);
    if (access) {
        // A function that was reserved is found here and keeps its number; one that was not is
        // added at the end of the list.
        int32 f = FindFunctionV4(name, true);
        if (f < 0) {
            if (v4::state.scriptStore.scriptFunctionCount >= LEGACY_FUNCTION_COUNT)
                return PARSE_TOPLEVEL;
            f = v4::state.scriptStore.scriptFunctionCount;
            if (!CopyName(c, v4::state.scriptStore.scriptFunctionList[f].name, name))
                return PARSE_TOPLEVEL;
            ++v4::state.scriptStore.scriptFunctionCount;
        }
        v4::ScriptFunction &function = v4::state.scriptStore.scriptFunctionList[f];
        CopyName(c, function.name, name);
        function.access     = access;
        // The body starts at the current write positions of the code and the jump table, so they
        // have to be recorded before any of its statements are compiled.
        function.entryPoint = { v4::state.scriptStore.scriptCodePos, v4::state.scriptStore.jumpTablePos };
        BeginBlock(c, access == 1 ? "publicfunction" : "privatefunction");
        return PARSE_STATEMENTS;
    }
    return PARSE_TOPLEVEL;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The statement operations

void Legacy::v4::CheckAliasText(ScriptCompiler &c, char *text)
{
    const char *body = nullptr;
    uint8 access     = DeclarationAccess(text, "publicalias", "privatealias", &body);
    if (!access)
        return;
    ScriptVariableInfo *entry = AddScriptValue(c, access);
    if (!entry)
        return;
    // The value comes before the colon and the name after it: publicalias5:SPEED makes SPEED stand
    // for 5.
    const char *colon = strchr(body, ':');
    std::string value = colon ? std::string(body, colon) : std::string(body);
    const char *name  = colon ? colon + 1 : "";
    if (!CopyName(c, entry->value, value.c_str()) || !CopyName(c, entry->name, name))
        return;
    WarnIfDeclared(entry->name);
    ++state.scriptValueListCount;
}

void Legacy::v4::CheckStaticText(ScriptCompiler &c, char *text)
{
    const char *body = nullptr;
    uint8 access     = DeclarationAccess(text, "publicvalue", "privatevalue", &body);
    if (!access)
        return;
    ScriptVariableInfo *entry = AddScriptValue(c, access);
    if (!entry)
        return;
    const char *equals = strchr(body, '=');
    std::string name   = equals ? std::string(body, equals) : std::string(body);
    if (!CopyName(c, entry->name, name.c_str()))
        return;
    int32 value = 0;
    ConvertStringToInteger(equals ? equals + 1 : "0", &value);
    // Taken before the word is written, because writing moves the position on. A value declared
    // when the code stands at 120 is kept in word 120 and its name stands for local[120].
    int32 position = state.scriptStore.scriptCodePos;
    if (!EmitCode(c, value))
        return;
    snprintf(entry->value, sizeof(entry->value), "local[%d]", position);
    WarnIfDeclared(entry->name);
    ++state.scriptValueListCount;
}

bool Legacy::v4::CheckTableText(ScriptCompiler &c, char *text)
{
    const char *body = nullptr;
    uint8 access     = DeclarationAccess(text, "publictable", "privatetable", &body);
    if (!access)
        return false;
    ScriptVariableInfo *entry = AddScriptValue(c, access);
    if (!entry)
        return false;
    // The name ends at the first bracket, or at the end of the text when the table is given by its
    // values.
    size_t nameLength = strcspn(body, "[]");
    std::string name(body, nameLength);
    if (!CopyName(c, entry->name, name.c_str()))
        return false;

    // A closing bracket marks the form with a size. That table is written whole here, and the
    // result is false because no values follow.
    if (strchr(text, ']')) {
        const char *open = strchr(body, '[');
        std::string sizeText;
        if (open)
            sizeText.assign(open + 1, strcspn(open + 1, "[]"));
        // The size may be written as the name of a script value, such as an alias for a number.
        const char *named = ScriptValueOf(sizeText.c_str());
        if (named)
            sizeText = named;
        int32 size = 0;
        if (!ConvertStringToInteger(sizeText.c_str(), &size)) {
            CompileWarning("WARNING: Unable to parse table size!");
            size = 1;
        }
        int32 position = state.scriptStore.scriptCodePos;
        // A table needs one word more than its size. The room is checked before anything is
        // written, so it is never left half emitted, and the 64-bit sum keeps a huge size from
        // wrapping past the test.
        if ((int64)position + 1 + (size > 0 ? size : 0) > LEGACY_SCRIPTCODE_SIZE - 1) {
            CompileError(c, "SCRIPT ERROR: Script code full\nLINE: %d\nFILE: %s", state.scriptStore.lineID, c.file);
            return false;
        }
        // The first word holds the size and the elements follow, starting at 0. A table of 4 at
        // position 100 puts 4 in word 100 and zeroes in 101 to 104, and its name stands for 100.
        EmitCode(c, size);
        for (int32 w = 0; w < size; ++w) EmitCode(c, 0);
        snprintf(entry->value, sizeof(entry->value), "%d", position);
        ++state.scriptValueListCount;
        return false;
    }

    int32 position = state.scriptStore.scriptCodePos;
    if (!EmitCode(c, 0))
        return false;
    // The size is not known yet, so a 0 is written in its place and its position remembered;
    // ReadTableValues raises that word as the values arrive.
    state.scriptStore.scriptCodeOffset = position;
    snprintf(entry->value, sizeof(entry->value), "%d", position);
    ++state.scriptValueListCount;
    return true;
}

void Legacy::v4::ReadTableValues(ScriptCompiler &c, char *text)
{
    const char *piece = text;
    // One statement may hold several values and a table may span several statements, each adding
    // to the same size word. The text 3,7,9 writes three words and raises the size by 3.
    while (!c.failed) {
        const char *comma = strchr(piece, ',');
        std::string value = comma ? std::string(piece, comma) : std::string(piece);
        int32 number      = 0;
        // A piece that cannot be read only warns and still takes up a word, so the values after it
        // keep their index.
        if (!ConvertStringToInteger(value.c_str(), &number))
            CompileWarning("WARNING: unable to parse table value \"%s\" as an int, on line %d", value.c_str(), state.scriptStore.lineID);
        if (!EmitCode(c, number))
            return;
        // Raised only after the value's word was written, so the size matches the number of words
        // behind it.
        if (state.scriptStore.scriptCodeOffset >= 0 && state.scriptStore.scriptCodeOffset < LEGACY_SCRIPTCODE_SIZE)
            ++state.scriptStore.scriptCode[state.scriptStore.scriptCodeOffset];
        if (!comma)
            return;
        piece = comma + 1;
    }
}

void Legacy::v4::ConvertConditionalStatement(ScriptCompiler &c, char *text) { ConvertConditional(c, text, true); }
void Legacy::v4::ConvertSwitchStatement(ScriptCompiler &c, char *text) { ConvertSwitch(c, text); }
void Legacy::v4::ConvertArithmeticSyntax(ScriptCompiler &c, char *text) { ConvertArithmetic(c, text); }

// Reads the label through ReadCaseValue just as ReadSwitchCase does. The two must agree on the
// number, since the range widened here is the one the case is later placed in; a label neither can
// read is skipped by both with a warning.
void Legacy::v4::CheckCaseNumber(ScriptCompiler &c, char *text)
{
    std::string label;
    int32 value = 0;
    if (ReadCaseValue(c, text, &label, &value))
        WidenCaseRange(c, value);
    else
        CompileWarning("WARNING: unable to convert case string \"%s\" to int32, on line %d", label.c_str(), state.scriptStore.lineID);
}

bool Legacy::v4::ReadSwitchCase(ScriptCompiler &c, char *text)
{
    int32 kind = ReadSwitchLabel(c, text);
    // Only a case label still needs its value read here. Of the other kinds, a label that
    // ReadSwitchLabel has dealt with counts as consumed, and the rest go back as ordinary
    // statements.
    if (kind != LABEL_CASE)
        return kind == LABEL_DONE;
    std::string label;
    int32 value = 0;
    if (ReadCaseValue(c, text, &label, &value))
        PlaceCase(c, value);
    else
        CompileWarning("WARNING: unable to read case string \"%s\" as an int32, on line %d", label.c_str(), state.scriptStore.lineID);
    return true;
}

void Legacy::v4::ConvertFunctionText(ScriptCompiler &c, char *text) { EncodeStatement(c, text, ResolveOperandV4); }

// ---------------------------------------------------------------------------------------------

void Legacy::v4::ParseScriptFile(char *path, int32 typeID)
{
    ScriptCompiler c;
    if (!BeginFile(c, compilerGeneration, path, typeID))
        return;

    // Functions that are not public lose their names: code compiled before still calls them by number.
    int32 functionCount = state.scriptStore.scriptFunctionCount < LEGACY_FUNCTION_COUNT ? state.scriptStore.scriptFunctionCount : LEGACY_FUNCTION_COUNT;
    for (int32 f = 0; f < functionCount; ++f) {
        // This covers private functions and those only reserved. The entries stay in the list and
        // the count is unchanged, so no function's number moves.
        if (state.scriptStore.scriptFunctionList[f].access != 1)
            state.scriptStore.scriptFunctionList[f].name[0] = 0;
    }
    // Only the public script values of earlier files stay.
    int32 kept = LEGACY_V4_BUILTIN_VALUES;
    // The list is packed in place. The write position never passes the read position, so no entry
    // is overwritten before it was looked at: with public, private, public the third moves into
    // the second's slot and two are kept.
    for (int32 v = LEGACY_V4_BUILTIN_VALUES; v < state.scriptValueListCount && v < LEGACY_V4_VALUE_COUNT; ++v) {
        if (state.scriptValueList[v].access == 1)
            state.scriptValueList[kept++] = state.scriptValueList[v];
    }
    state.scriptValueListCount = kept;
    // Clears the slots freed by the packing, which still hold old copies.
    memset(&state.scriptValueList[kept], 0, sizeof(ScriptVariableInfo) * (size_t)(LEGACY_V4_VALUE_COUNT - kept));

    // The private names of earlier files are already gone by now, and they stay gone when the
    // source does not open.
    if (!OpenScriptSource(c, path))
        return;

    // What a failed file must leave as it found it.
    FileSnapshot<ScriptFunction, ObjectScript> snapshot(state.scriptStore.scriptFunctionList, state.scriptStore.scriptFunctionCount,
                                                        state.scriptStore.objectScriptList[typeID], compilerGeneration);
    // The whole list is copied, its cleared end included, so putting it back also wipes the
    // entries a failed file added.
    std::vector<ScriptVariableInfo> values(state.scriptValueList, state.scriptValueList + LEGACY_V4_VALUE_COUNT);
    int32 savedValueCount = state.scriptValueListCount;

    static const CompilerStatements statements = {
        TopLevelV4, ReadSwitchCase, CheckCaseNumber, ReadTableValues, ResolveOperandV4, "endevent", OP_END, OP_RETURN,
        { "USE_TRELLAN", "USE_MOD_LOADER" }, true,
    };
    RunCompiler(c, statements);

    // The copies were taken after the private names were dropped, so a failed file leaves the
    // public values and functions of the earlier files, not the lists as they were when this call
    // began.
    if (c.failed) {
        snapshot.Restore(c, state.scriptStore.scriptFunctionList, &state.scriptStore.scriptFunctionCount, &state.scriptStore.objectScriptList[typeID]);
        std::copy(values.begin(), values.end(), state.scriptValueList);
        state.scriptValueListCount = savedValueCount;
    }
}
