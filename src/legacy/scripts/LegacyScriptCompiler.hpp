#pragma once
// The script compiler front end both generations share: the statement reader, the rewriting of
// conditions, switches and assignments into opcode calls, the control-structure records, operand
// encoding, the special names, compile errors and the store limits. Private to the compilers and the
// script tools.

#include "core/Types.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

namespace Zelk
{
namespace Legacy
{

// What the front end needs to know of one generation: its vocabulary, its language rules and its store.
struct CompilerGeneration {
    int32 version;               // 3 or 4, in log lines
    int32 textSize;              // the statement buffer: statements hold at most textSize - 1 characters
    bool semicolonEnds;          // v4: ";" ends a statement; v3 drops it
    bool quotesProtectOperands;  // v4: "," and ")" inside quotes belong to the operand; v3: they end it, string or not
    const char *opcodeError;     // the message of an unknown opcode, with its name, line and file
    int32 (*findOpcode)(const char *name);
    int32 (*opcodeSize)(int32 opcode);
    int32 (*findVariable)(const char *name);
    const char *const *registerNames; // the array-position registers by number
    int32 registerCount;
    const char *globalName;           // the variable the script globals compile to
    // Opcode numbers of the structure statements; -1 where the generation has none.
    int32 opElse, opEndIf, opLoop, opNext, opSwitch, opBreak, opEndSwitch;

    ScriptStoreCommon *store; // the generation's store
};

// The kinds of open structures, kept beside the jump-table stack so that every closing statement
// can be checked against what it closes.
enum CompilerStructures {
    STRUCTURE_IF,
    STRUCTURE_WHILE,
    STRUCTURE_FOREACH,
    STRUCTURE_SWITCH,
};

// How a statement ended.
enum StatementEnds {
    STATEMENT_LINE,      // a line feed
    STATEMENT_SEMICOLON, // a ";" (v4)
    STATEMENT_FILE,      // the end of the file: the last statement
};

// One compilation of one file.
struct ScriptCompiler {
    const CompilerGeneration *gen = nullptr;
    const char *file              = "";
    int32 typeID                  = 0; // the object type whose events the file holds

    std::vector<uint8> source;
    size_t readPos = 0;
    int32 linesRead = 0;      // line feeds read so far
    int32 statementLine = 0;  // the line the last statement was read from, counted from 1
    bool overflow = false;    // the last statement did not fit the buffer
    char *text    = nullptr;  // the statement buffer (gen->textSize characters)

    bool failed = false;      // a script error was reported; the file is rolled back at its end

    int32 openKind[LEGACY_SCRIPTSTACK_SIZE] = {};
    int32 openLine[LEGACY_SCRIPTSTACK_SIZE] = {};
    const char *blockName = nullptr; // the event or function being compiled
    int32 blockLine       = 0;
};

// Reads "Data/Scripts/" + path whole. False when it does not open.
bool OpenScriptSource(ScriptCompiler &c, const char *path);
// Reads the next statement into c.text (the lexing rules of the generation). False when the file had
// nothing left. `end` tells how the statement ended.
bool ReadStatement(ScriptCompiler &c, int32 *end);

// Reports a compile error once per file: logs "SCRIPT ERROR: ..." in mode 4 and sets the game mode 4.
void CompileError(ScriptCompiler &c, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
// A warning, logged in mode 0; compilation goes on.
void CompileWarning(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Appends one word to the code; a full store is a compile error.
bool EmitCode(ScriptCompiler &c, int32 word);
// Reserves `count` jump-table words at jumpTablePos (returned in *at), each set to `fill`.
bool ReserveJumpWords(ScriptCompiler &c, int64 count, int32 fill, int32 *at);

// Keyword tests of the statement dispatch.
bool StartsWith(const char *text, const char *prefix);
bool IsKeyword(const char *text, const char *keyword);
// Copies a declared name or value into a 32-byte field; a longer one is a compile error.
bool CopyName(ScriptCompiler &c, char *field, const char *name);

// The rewriting of structure statements into opcode calls, opening their jump records.
void ConvertConditional(ScriptCompiler &c, char *text, bool withForeach);
void ConvertSwitch(ScriptCompiler &c, char *text);
void ConvertArithmetic(ScriptCompiler &c, char *text);
// The case scan found its endswitch: reserves the open switch's case table.
void ReserveCaseTable(ScriptCompiler &c);
// Widens the open switch's case range by a case value found in the scan.
void WidenCaseRange(ScriptCompiler &c, int32 value);
// A case label while compiling: sets the case-table word of `value`.
void PlaceCase(ScriptCompiler &c, int32 value);
// A default label.
void PlaceDefault(ScriptCompiler &c);
// A label statement while compiling: none, a default or a misplaced label (handled), or a case whose
// value the generation reads.
enum SwitchLabels { LABEL_NONE, LABEL_DONE, LABEL_CASE };
int32 ReadSwitchLabel(ScriptCompiler &c, const char *text);
// The text of a case label (after "case", up to ":") into `out` (32 bytes).
void CaseLabelText(const char *text, char *out, size_t size);
// Whether the structure on top of the stack is of `kind`.
bool TopStructureIs(const ScriptCompiler &c, int32 kind);

// Checks at endevent, endfunction and the end of the file that every structure was closed.
bool CheckStructuresClosed(ScriptCompiler &c);

// Operand texts: the operand and its index text (what stood in brackets). Each is a buffer of the
// statement size.
struct OperandText {
    char *name;
    char *index;
};
// Resolves the generation's own names (aliases or script values, globals, functions, special names)
// in place; the front end then encodes the number, string or variable.
typedef void (*OperandResolver)(ScriptCompiler &c, OperandText operand);
// Encodes a rewritten statement Opcode(op,...) into the code: opcode, structure bookkeeping, operands.
void EncodeStatement(ScriptCompiler &c, const char *text, OperandResolver resolve);

// Replaces `operand` by an alias's value; a value with a part in brackets also replaces the index.
void ReplaceOperand(OperandText operand, const char *value);
// Replaces `operand` by the decimal text of `value`.
void SetOperandNumber(OperandText operand, int32 value);
// The script global whose name matches: operand becomes the generation's global variable with its
// number as index.
bool ResolveGlobalVariable(ScriptCompiler &c, OperandText operand);

// The function record of a name among the first `count` (the last one with it, or the first), -1 when
// none; records whose name was cleared never match.
template <typename ScriptFunction> int32 FindScriptFunction(const char *name, const ScriptFunction *list, int32 count, bool last)
{
    int32 found = -1;
    if (count > LEGACY_FUNCTION_COUNT)
        count = LEGACY_FUNCTION_COUNT;
    for (int32 f = 0; f < count; ++f) {
        if (list[f].name[0] && NameMatches(name, list[f].name, sizeof(list[f].name))) {
            found = f;
            if (!last)
                break;
        }
    }
    return found;
}

// Special names shared by both generations, looked up by argument: the achievement, the player and the
// stage (X-name, X one of P R S B). -1 when nothing matches.
int32 FindAchievementName(const char *argument);
int32 FindPlayerName(const char *argument);
int32 FindStageName(const char *argument);
// The first of `count` names that matches: names of `size` bytes, `stride` bytes apart. Empty names
// never match.
int32 FindNameIn(const char *argument, const char *names, int32 count, size_t stride, size_t size);

// ---- the statement loop ----
// The parse states of a file.
enum CompilerStates {
    PARSE_TOPLEVEL   = 0,
    PARSE_PLATFORM   = 1, // skipping a platform block
    PARSE_STATEMENTS = 2,
    PARSE_CASESCAN   = 3,
    PARSE_TABLE      = 4, // v4 table values
    PARSE_STOPPED    = 255,
};

// One generation's statement set, as the loop calls it.
struct CompilerStatements {
    int32 (*topLevel)(ScriptCompiler &c, char *text); // a top-level statement; returns the next state
    bool (*readSwitchCase)(ScriptCompiler &c, char *text);
    void (*checkCaseNumber)(ScriptCompiler &c, char *text);
    void (*readTableValues)(ScriptCompiler &c, char *text); // null where the generation has no tables
    OperandResolver resolve;
    const char *endEvent;
    int32 endOpcode;
    int32 returnOpcode;
    const char *platformWords[2]; // compiled besides the engine's own four
    bool withForeach;
};

// Reads and compiles the whole source through the parse states.
void RunCompiler(ScriptCompiler &c, const CompilerStatements &statements);
// Starts an event or a function at the current code and jump-table positions.
void BeginBlock(ScriptCompiler &c, const char *name);
// A top-level statement that opens one of the generation's events (by the names of its store
// record): the event of type `typeID` starts at the store's current positions and the block opens.
// False for any other statement.
template <typename Generation> bool OpenEventBlock(ScriptCompiler &c, ScriptStore<Generation> &store, const char *text)
{
    for (size_t e = 0; e < std::size(Generation::eventNames); ++e) {
        if (IsKeyword(text, Generation::eventNames[e])) {
            store.objectScriptList[c.typeID].*Generation::events[e] = { store.scriptCodePos, store.jumpTablePos };
            BeginBlock(c, Generation::eventNames[e]);
            return true;
        }
    }
    return false;
}

// Starts the compilation of one file for type `typeID`: false (and a log line) when the type lies
// outside the 256 types.
bool BeginFile(ScriptCompiler &c, const CompilerGeneration &gen, const char *path, int32 typeID);

// After a failed file: clears the code and jump-table words written since `codePos` and `jumpPos`
// and moves the positions back, so nothing of the file is left for the machine to run.
void RollBackStore(ScriptCompiler &c, int32 codePos, int32 jumpPos);

// What a failed file gives back: the function records, its type's entry points and the store
// positions (RollBackStore clears the words written after them).
template <typename ScriptFunction, typename ObjectScript> struct FileSnapshot {
    std::vector<ScriptFunction> functions;
    int32 functionCount = 0;
    ObjectScript script = {};
    int32 codePos = 0, jumpPos = 0;

    FileSnapshot(const ScriptFunction *list, int32 count, const ObjectScript &type, const CompilerGeneration &gen)
        : functions(list, list + LEGACY_FUNCTION_COUNT), functionCount(count), script(type), codePos(gen.store->scriptCodePos),
          jumpPos(gen.store->jumpTablePos)
    {
    }
    void Restore(ScriptCompiler &c, ScriptFunction *list, int32 *count, ObjectScript *type) const
    {
        RollBackStore(c, codePos, jumpPos);
        std::copy(functions.begin(), functions.end(), list);
        *count = functionCount;
        *type  = script;
    }
};

} // namespace Legacy
} // namespace Zelk
