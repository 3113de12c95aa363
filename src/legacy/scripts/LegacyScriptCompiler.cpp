// The script compiler front end both generations share: the number reader, the statement reader,
// the rewriting of conditions, switches and assignments, the jump records, operand encoding, the
// special names and the compile errors. Each generation's statements live in v3/CompilerV3.cpp and
// v4/CompilerV4.cpp.

#include "legacy/scripts/LegacyScriptCompiler.hpp"
#include "User/UserAchievements.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "dev/ModAPI.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "scene/Scene.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

using namespace Zelk;

// ---------------------------------------------------------------------------------------------
// Numbers

namespace
{

// The digit value of a character of a number: "0"-"9", "a"-"f" and "A"-"F"; any other character 0.
int32 DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// This test is strict where DigitValue is lenient: it tells real digits of the base from
// characters that the number reader merely tolerates, so that WarnOddNumber can report them.
bool IsDigitOfBase(char c, int32 base)
{
    if (base == 16)
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    return c >= '0' && c < '0' + base;
}

// Where the digits of a number start and its base; `text` starts with a digit or a sign.
const char *NumberDigits(const char *text, int32 *base)
{
    // For "-0x1F" the sign is skipped, the base becomes 16 and the result points at "1F". The sign
    // itself is not reported, so the caller has to look at the first character again.
    const char *c = text;
    if (*c == '-' || *c == '+')
        ++c;
    *base = 10;
    // A leading zero without a base letter changes nothing: "017" stays decimal 17 and its zero is
    // read as an ordinary digit. Reading c[1] stays inside the string, because c[0] is not the
    // terminator.
    if (c[0] == '0') {
        switch (c[1]) {
            case 'x': case 'X': *base = 16; return c + 2;
            case 'b': case 'B': *base = 2; return c + 2;
            case 'o': case 'O': *base = 8; return c + 2;
            default: break;
        }
    }
    return c;
}

} // namespace

// Returns whether the text reads as a number. EncodeOperand relies on the false result to go on to
// strings and variables. `value` may be null to test only, and it is 0 after a failure.
bool32 Legacy::ConvertStringToInteger(const char *text, int32 *value)
{
    if (value)
        *value = 0;
    if (!text)
        return false;
    // The first character decides whether the text can be a number at all. An empty text fails
    // here too, since its terminator is neither a digit nor a sign.
    if (!(*text >= '0' && *text <= '9') && *text != '-' && *text != '+')
        return false;

    bool negative = *text == '-';
    int32 base    = 10;
    const char *c = NumberDigits(text, &base);

    // The sum is unsigned, so a number too large wraps modulo 2^32 instead of overflowing a signed
    // value: "0xFFFFFFFF" gives -1.
    uint32 sum = 0;
    for (; *c; ++c) {
        // Characters below "0", among them ".", "+" and "-", make the text no number, so "1.5" and
        // "10-2" fail. In base 10 nothing above "9" is refused: "1a" becomes 1 * 10 + 10 = 20.
        if (*c < '0')
            return false;
        if (base == 2 && *c > '1')
            return false;
        if (base == 8 && *c > '7')
            return false;
        if (base == 16 && *c > 'f')
            return false;
        // Weighted by the base to the power of its place from the end: the same as Horner's rule.
        sum = sum * (uint32)base + (uint32)DigitValue(*c);
    }
    // Negating in unsigned arithmetic also covers the smallest value: "-2147483648" sums to
    // 0x80000000, and 0 minus that is the same bit pattern.
    if (value)
        *value = (int32)(negative ? 0u - sum : sum);
    return true;
}

// Appends in place. A negative value leaves the text as it was, and the caller must provide 12
// bytes from the current terminator on.
void Legacy::AppendIntegerToString(char *text, int32 value)
{
    if (!text || value < 0)
        return;
    size_t length = strlen(text);
    snprintf(text + length, 12, "%d", value);
}

// ---------------------------------------------------------------------------------------------
// Reading statements

bool Legacy::OpenScriptSource(ScriptCompiler &c, const char *path)
{
    char fullPath[0x100];
    snprintf(fullPath, sizeof(fullPath), "Data/Scripts/%s", path ? path : "");

    FileInfo info;
    InitFileInfo(&info);
    if (!LoadFile(&info, fullPath, FMODE_RB))
        return false;
    // A file without content leaves the source empty and still counts as opened; ReadStatement
    // then returns false on its first call.
    c.source.assign((size_t)(info.fileSize > 0 ? info.fileSize : 0), 0);
    if (!c.source.empty())
        ReadBytes(&info, c.source.data(), (int32)c.source.size());
    CloseFile(&info);
    // The read position and the line count belong together: whoever moves one must move the other,
    // as the case scan in RunCompiler does, or the reported lines drift.
    c.readPos   = 0;
    c.linesRead = 0;
    return true;
}

// Reads one statement into c.text, which must hold at least textSize bytes, and stores in *end
// what ended it. "if a >= 5 // note" becomes "ifa>=5". A blank line gives true with an empty text;
// false means that the source is used up.
bool Legacy::ReadStatement(ScriptCompiler &c, int32 *end)
{
    if (c.readPos >= c.source.size())
        return false;

    enum { MODE_NORMAL, MODE_STRING, MODE_COMMENT } mode = MODE_NORMAL;
    // One byte is kept back for the terminator written after the loop.
    const int32 capacity = c.gen->textSize - 1;
    const bool semicolonEnds = c.gen->semicolonEnds;
    int32 length     = 0;
    uint8 previous   = 0;
    c.overflow       = false;
    // Lines count from 1. Statements that share a line through semicolons get the same number,
    // because linesRead moves only at a line feed.
    c.statementLine  = c.linesRead + 1;
    *end             = STATEMENT_FILE;

    // Bytes past the capacity are dropped but still consumed, so the next call starts at the next
    // statement. The overflow flag leaves it to the caller whether the cut text matters.
    auto store = [&](uint8 byte) {
        if (length < capacity)
            c.text[length++] = (char)byte;
        else
            c.overflow = true;
    };
    // "//" starts a comment: the first "/" was stored and goes again.
    auto startComment = [&]() {
        // With a full buffer the first slash may never have been stored, so the last character is
        // checked before it is taken away.
        if (length > 0 && c.text[length - 1] == '/')
            --length;
        mode = MODE_COMMENT;
    };

    const uint8 *bytes = c.source.data();
    const size_t size  = c.source.size();
    while (c.readPos < size) {
        uint8 byte = bytes[c.readPos++];
        // A line feed ends the statement in every mode, so neither a string nor a comment reaches
        // into the next line.
        if (byte == '\n') {
            ++c.linesRead;
            *end = STATEMENT_LINE;
            break;
        }
        // A semicolon is never stored: it ends the statement or it is dropped, inside strings too.
        if (byte == ';') {
            if (semicolonEnds && mode != MODE_STRING) {
                *end = STATEMENT_SEMICOLON;
                break;
            }
            previous = byte;
            continue;
        }
        switch (mode) {
            case MODE_NORMAL:
            case MODE_STRING:
                // Spaces count inside strings only; tabs and carriage returns nowhere.
                if (byte == '\t' || byte == '\r' || (byte == ' ' && mode == MODE_NORMAL))
                    break;
                // `previous` also remembers the bytes that were skipped, so "/ /" with a space
                // between does not start a comment. Two adjacent slashes do so even inside a
                // string.
                if (byte == '/' && previous == '/') {
                    startComment();
                }
                else {
                    store(byte);
                    if (byte == '"')
                        mode = mode == MODE_NORMAL ? MODE_STRING : MODE_NORMAL;
                }
                break;
            case MODE_COMMENT: break;
        }
        previous = byte;
    }
    c.text[length] = 0;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Errors, warnings and the store limits

void Legacy::CompileError(ScriptCompiler &c, const char *format, ...)
{
    // Only the first error of a compilation is logged. Later calls return at once, so callers may
    // carry on after a failure without burying its cause under follow-up messages.
    if (c.failed)
        return;
    c.failed = true;
    char message[0x400];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    // The finished message goes through "%s" because it can hold script text, whose percent signs
    // must not be taken as format directives.
    PrintLog(PRINT_SCRIPTERR, "%s", message);
    gameMode = LEGACY_MODE_SCRIPTERROR;
}

// A warning leaves both c.failed and the game mode alone, so compilation goes on.
void Legacy::CompileWarning(const char *format, ...)
{
    char message[0x400];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    PrintLog(PRINT_NORMAL, "%s", message);
}

bool Legacy::EmitCode(ScriptCompiler &c, int32 word)
{
    // A reference to the store's own cursor: each word written moves the end of the code for
    // everything that follows. On failure nothing is written and c.failed is set, which is why
    // some callers ignore the result.
    int32 &pos = c.gen->store->scriptCodePos;
    // The last word stays 0: it is where every empty entry point leads.
    if (pos < 0 || pos >= LEGACY_SCRIPTCODE_SIZE - 1) {
        CompileError(c, "SCRIPT ERROR: Script code full\nLINE: %d\nFILE: %s", c.gen->store->lineID, c.file);
        return false;
    }
    c.gen->store->scriptCode[pos++] = word;
    return true;
}

bool Legacy::ReserveJumpWords(ScriptCompiler &c, int64 count, int32 fill, int32 *at)
{
    // The count has 64 bits because the range between two case values can exceed 32 bits; adding
    // it to the position in 64 bits keeps the limit test from overflowing.
    int32 &pos = c.gen->store->jumpTablePos;
    // All or nothing: when the words do not fit, the table, its cursor and *at stay unchanged.
    if (count < 0 || pos < 0 || (int64)pos + count > LEGACY_JUMPTABLE_SIZE - 1) {
        CompileError(c, "SCRIPT ERROR: Jump table full\nLINE: %d\nFILE: %s", c.gen->store->lineID, c.file);
        return false;
    }
    *at = pos;
    for (int64 w = 0; w < count; ++w) c.gen->store->jumpTable[pos++] = fill;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Names

bool Legacy::StartsWith(const char *text, const char *prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// The size passed on counts the keyword's terminator, so the end of the word takes part in the
// comparison; StartsWith compares the prefix alone.
bool Legacy::IsKeyword(const char *text, const char *keyword) { return NameMatches(text, keyword, strlen(keyword) + 1); }

bool Legacy::CopyName(ScriptCompiler &c, char *field, const char *name)
{
    size_t length = strlen(name);
    // The longest name has 31 characters, so `field` must have 32 bytes to take the terminator as
    // well.
    if (length > 0x1F) {
        CompileError(c, "SCRIPT ERROR: Name too long\nNAME: %s\nLINE: %d\nFILE: %s", name, c.gen->store->lineID, c.file);
        return false;
    }
    memcpy(field, name, length + 1);
    return true;
}

// Searches names that lie `stride` bytes apart, such as one field in an array of structures;
// `names` points at that field in the first element. The first match wins, and a null or empty
// argument gives -1.
int32 Legacy::FindNameIn(const char *argument, const char *names, int32 count, size_t stride, size_t size)
{
    if (!argument || !argument[0])
        return -1;
    for (int32 i = 0; i < count; ++i) {
        const char *name = names + (size_t)i * stride;
        // Empty slots are passed over, so an unused entry cannot match.
        if (name[0] && NameMatches(argument, name, size))
            return i;
    }
    return -1;
}

namespace
{

// The statement reader strips spaces outside strings, so a stored name "MY NAME" can only be found
// as "MYNAME". The size limit also ends the copy for a field that is filled to its last byte
// without a terminator.
std::string WithoutSpaces(const char *text, size_t size)
{
    std::string out;
    for (size_t i = 0; i < size && text[i]; ++i) {
        if (text[i] != ' ')
            out += text[i];
    }
    return out;
}

bool MatchesWithoutSpaces(const char *argument, const char *name, size_t size)
{
    std::string stored = WithoutSpaces(name, size);
    // A stored name that is empty or holds nothing but spaces matches no argument.
    return !stored.empty() && Legacy::NameMatches(argument, stored.c_str(), stored.size() + 1);
}

} // namespace

int32 Legacy::FindAchievementName(const char *argument)
{
    for (size_t a = 0; a < achievementList.size(); ++a) {
        const std::string &id = achievementList[a].identifier;
        if (MatchesWithoutSpaces(argument, id.c_str(), id.size()))
            return (int32)a;
    }
    return -1;
}

int32 Legacy::FindPlayerName(const char *argument)
{
    for (int32 p = 0; p < 0x10; ++p) {
        if (MatchesWithoutSpaces(argument, modSettings.playerNames[p], sizeof(modSettings.playerNames[p])))
            return p;
    }
    return -1;
}

// The argument is a category letter, one separator that is not looked at, and the stage name. The
// result is the position within that category, not the entry in the whole scene list.
int32 Legacy::FindStageName(const char *argument)
{
    // Two characters are needed so that argument + 2 points at the terminator at worst.
    if (!argument || strlen(argument) < 2)
        return -1;
    int32 category = -1;
    switch (argument[0]) {
        case 'P': category = 0; break;
        case 'R': category = 1; break;
        case 'S': category = 2; break;
        case 'B': category = 3; break;
        default: return -1;
    }
    if (!sceneInfo.listCategory || !sceneInfo.listData || category >= sceneInfo.categoryCount)
        return -1;
    const SceneListInfo &list = sceneInfo.listCategory[category];
    std::string name = WithoutSpaces(argument + 2, strlen(argument + 2));
    for (int32 s = 0; s < list.sceneCount; ++s) {
        int32 entry = list.sceneOffsetStart + s;
        // A category can claim more scenes than the list holds; the search ends at the end of the
        // list instead of reading past it.
        if (entry >= sceneListLength)
            break;
        const SceneListEntry &scene = sceneInfo.listData[entry];
        if (MatchesWithoutSpaces(name.c_str(), scene.name, sizeof(scene.name)))
            return s;
    }
    return -1;
}

// Replaces an operand by text of the form name[index]: "a[5]" sets the name to "a" and the index
// to "5", and anything after "]" is dropped. `value` must not lie in the operand's own buffers,
// since the copies do not allow overlap.
void Legacy::ReplaceOperand(OperandText operand, const char *value)
{
    const char *bracket = strchr(value, '[');
    // Without brackets only the name changes, so an index written in the script survives the
    // replacement.
    if (!bracket) {
        strcpy(operand.name, value);
        return;
    }
    size_t length = (size_t)(bracket - value);
    memcpy(operand.name, value, length);
    operand.name[length] = 0;
    // strcspn stops at "]" or at the end of the text, so an index without its closing bracket is
    // taken whole.
    size_t inside = strcspn(bracket + 1, "]");
    memcpy(operand.index, bracket + 1, inside);
    operand.index[inside] = 0;
}

void Legacy::SetOperandNumber(OperandText operand, int32 value)
{
    snprintf(operand.name, 12, "%d", value);
}

// Turns the name of a global variable into the generation's array name with the variable's
// position as index: the fourth variable gets the index "3". An index that the script wrote there
// is overwritten.
bool Legacy::ResolveGlobalVariable(ScriptCompiler &c, OperandText operand)
{
    int32 count = globalVariablesCount < LEGACY_GLOBALVAR_COUNT ? globalVariablesCount : LEGACY_GLOBALVAR_COUNT;
    for (int32 v = 0; v < count; ++v) {
        if (globalVariables[v].name[0] && NameMatches(operand.name, globalVariables[v].name, sizeof(globalVariables[v].name))) {
            strcpy(operand.name, c.gen->globalName);
            snprintf(operand.index, 12, "%d", v);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Structures

namespace
{

// Indexed by the structure kind, so the entries must keep the order of the STRUCTURE_ constants.
const char *const structureNames[] = { "if", "while", "foreach", "switch" };

// The three comparison arrays share one index. A token that contains another must stand after it,
// because LastTokenFound lets the later entry win.
const char *const comparisonTokens[] = { "==", ">", ">=", "<", "<=", "!=" };
const char *const ifOpcodes[]        = { "IfEqual", "IfGreater", "IfGreaterOrEqual", "IfLower", "IfLowerOrEqual", "IfNotEqual" };
const char *const whileOpcodes[]     = { "WEqual", "WGreater", "WGreaterOrEqual", "WLower", "WLowerOrEqual", "WNotEqual" };

// The two assignment arrays run in parallel as well. ConvertArithmetic knows "++" and "--" by
// their positions 3 and 4, so moving entries means changing it too.
const char *const assignmentTokens[]  = { "=", "+=", "-=", "++", "--", "*=", "/=", ">>=", "<<=", "&=", "|=", "^=", "%=" };
const char *const assignmentOpcodes[] = { "Equal", "Add", "Sub", "Inc", "Dec", "Mul", "Div", "ShR", "ShL", "And", "Or", "Xor", "Mod" };

// Copies the rewritten statement back; the buffer has room past the longest statement for the names
// a rewrite adds.
void Rewrite(Legacy::ScriptCompiler &c, char *text, const std::string &statement)
{
    // `text` must be the buffer that RunCompiler allocates with the same 0x40 extra bytes. One
    // byte is kept for the terminator, and a longer statement is cut.
    size_t room   = (size_t)c.gen->textSize + 0x40 - 1;
    size_t length = statement.size() < room ? statement.size() : room;
    memcpy(text, statement.data(), length);
    text[length] = 0;
}

std::string Without(const char *text, const char *dropped)
{
    std::string out;
    for (const char *t = text; *t; ++t) {
        if (!strchr(dropped, *t))
            out += *t;
    }
    return out;
}

// Opens a jump record of `words` words on the structure stack.
bool OpenStructure(Legacy::ScriptCompiler &c, int32 kind, const int32 *words, int32 count)
{
    int32 &stackPos = c.gen->store->jumpTableStackPos;
    // The depth is checked before any jump words are taken, so a structure that fails to open
    // leaves the table and the stack as they were.
    if (stackPos < 0 || stackPos >= LEGACY_SCRIPTSTACK_SIZE) {
        Legacy::CompileError(c, "SCRIPT ERROR: Structures nested too deeply\nLINE: %d\nFILE: %s", c.gen->store->lineID, c.file);
        return false;
    }
    int32 at = 0;
    if (!Legacy::ReserveJumpWords(c, count, 0, &at))
        return false;
    for (int32 w = 0; w < count; ++w) c.gen->store->jumpTable[at + w] = words[w];
    // The stack holds the absolute position of the record, whereas the code gets the relative one
    // from RecordHere. The kind and the line lie in parallel arrays at the same depth.
    c.gen->store->jumpTableStack[stackPos] = at;
    c.openKind[stackPos]            = kind;
    c.openLine[stackPos]            = c.gen->store->lineID;
    ++stackPos;
    return true;
}

// The tokens are searched in order and the last one found decides (so ">=" wins over ">" and "+="
// over "="); *at is where it first stands.
int32 LastTokenFound(char *text, const char *const *tokens, int32 count, char **at)
{
    // For "a>=5" the search finds ">" as entry 1 and then ">=" as entry 2, both at the same place,
    // and returns 2. Without a match the result is -1 and *at keeps its value.
    int32 token = -1;
    for (int32 t = 0; t < count; ++t) {
        char *found = strstr(text, tokens[t]);
        if (found) {
            token = t;
            *at   = found;
        }
    }
    return token;
}

// Every case-table word of the switch record that no case set yet takes `target`.
void FillCaseGaps(int32 *jt, int32 record, int32 target)
{
    // The table follows the four words of the record, one word for each value from low to high.
    // With cases 1 and 3 it has three words, and the one for 2 is filled here. While no case is
    // known high is below low and nothing is touched.
    int64 low = jt[record], high = jt[record + 1];
    for (int64 v = 0; high >= low && v <= high - low; ++v) {
        if (jt[record + 4 + v] < 0)
            jt[record + 4 + v] = target;
    }
}

// The stack must not be empty here, or the read falls before its start; TopStructureIs answers
// that beforehand.
int32 TopRecord(const Legacy::ScriptCompiler &c)
{
    const Legacy::ScriptStoreCommon &store = *c.gen->store;
    return store.jumpTableStack[store.jumpTableStackPos - 1];
}

// Jump targets are stored relative to the start of the block that BeginBlock noted, not as
// positions in the whole code store.
int32 CodeHere(const Legacy::ScriptCompiler &c) { return c.gen->store->scriptCodePos - c.gen->store->scriptCodeOffset; }

// The jump record a structure opened now takes, relative to the event's first record.
int32 RecordHere(const Legacy::ScriptCompiler &c) { return c.gen->store->jumpTablePos - c.gen->store->jumpTableOffset; }

} // namespace

bool Legacy::TopStructureIs(const ScriptCompiler &c, int32 kind)
{
    int32 stackPos = c.gen->store->jumpTableStackPos;
    // An empty stack has no top structure, so the answer is false for every kind.
    return stackPos > 0 && stackPos <= LEGACY_SCRIPTSTACK_SIZE && c.openKind[stackPos - 1] == kind;
}

bool Legacy::CheckStructuresClosed(ScriptCompiler &c)
{
    int32 stackPos = c.gen->store->jumpTableStackPos;
    if (stackPos <= 0)
        return true;
    // Reports the innermost open structure with the line that opened it, since the current line is
    // merely where its absence was noticed.
    CompileError(c, "SCRIPT ERROR: Structure not closed\nSTRUCTURE: %s\nLINE: %d\nFILE: %s", structureNames[c.openKind[stackPos - 1]],
                 c.openLine[stackPos - 1], c.file);
    return false;
}

// Rewrites a condition into an opcode call and opens its jump record. Other statements, and an
// "if" or "while" without a comparison, stay untouched. RecordHere has to be read before
// OpenStructure, which moves the jump table cursor.
void Legacy::ConvertConditional(ScriptCompiler &c, char *text, bool withForeach)
{
    int32 kind  = -1;
    int32 first = 0;
    if (StartsWith(text, "if")) {
        kind  = STRUCTURE_IF;
        first = 2;
    }
    else if (StartsWith(text, "while")) {
        kind  = STRUCTURE_WHILE;
        first = 5;
    }
    else if (withForeach && StartsWith(text, "foreach")) {
        const char *comma = strchr(text, ',');
        const char *second = comma ? strchr(comma + 1, ',') : nullptr;
        if (!second)
            return;
        // The third operand selects the opcode by its second letter alone and is then left out:
        // "foreach(x,y,AC)" at record 0 becomes "ForEachActive(0,x,y)". Testing second[1] first
        // keeps second[2] within the text.
        const char *opcode = second[1] && second[2] == 'C' ? "ForEachActive" : "ForEachAll";
        std::string operands = Without(std::string((const char *)text + 7, second).c_str(), "()");
        std::string statement = std::string(opcode) + "(" + std::to_string(RecordHere(c)) + "," + operands + ")";
        // The first word is the offset that the loop's own opcode is about to take, the place to
        // return to; the second waits for CloseStructure.
        int32 record[2] = { CodeHere(c), 0 };
        if (OpenStructure(c, STRUCTURE_FOREACH, record, 2))
            Rewrite(c, text, statement);
        return;
    }
    else {
        return;
    }

    char *at    = nullptr;
    // "ifa>=5" finds ">=", whose first character becomes a comma, giving "ifa,=5". Dropping the
    // leftover "=" yields "a,5" and, at record 0, "IfGreaterOrEqual(0,a,5)". A remaining "=" would
    // make ConvertArithmetic take the result for an assignment.
    int32 token = LastTokenFound(text, comparisonTokens, 6, &at);
    if (token < 0)
        return;
    *at = ',';
    std::string operands  = Without(text + first, "()=");
    const char *opcode    = kind == STRUCTURE_IF ? ifOpcodes[token] : whileOpcodes[token];
    std::string statement = std::string(opcode) + "(" + std::to_string(RecordHere(c)) + "," + operands + ")";
    // For an "if" the first word is -1 until an "else" or the end of the structure sets it. For a
    // "while" it is the offset of the test, which runs again on each pass.
    int32 record[2]       = { kind == STRUCTURE_IF ? -1 : CodeHere(c), 0 };
    if (OpenStructure(c, kind, record, 2))
        Rewrite(c, text, statement);
}

void Legacy::ConvertSwitch(ScriptCompiler &c, char *text)
{
    std::string value     = Without(text + 6, "()=");
    std::string statement = "switch(" + std::to_string(RecordHere(c)) + "," + value + ")";
    // The record holds the lowest case, the highest case, the default and the end. The range
    // starts reversed, which marks it as empty, and a first value between the two bounds replaces
    // both. The -1 means that no default has been met.
    int32 record[4]       = { 0x10000, -0x10000, -1, 0 };
    if (OpenStructure(c, STRUCTURE_SWITCH, record, 4))
        Rewrite(c, text, statement);
}

// "x+=5" becomes "Add(x,5)" and "x++" becomes "Inc(x)". A statement without an assignment token
// passes unchanged.
void Legacy::ConvertArithmetic(ScriptCompiler &c, char *text)
{
    char *at    = nullptr;
    int32 token = LastTokenFound(text, assignmentTokens, 13, &at);
    if (token < 0)
        return;
    std::string target(text, at);
    std::string value(at + strlen(assignmentTokens[token]));
    bool single           = token == 3 || token == 4; // Inc, Dec
    std::string statement = std::string(assignmentOpcodes[token]) + "(" + target + (single ? "" : "," + value) + ")";
    Rewrite(c, text, statement);
}

// Copies what follows "case" up to the colon: "case5:" gives "5". `size` must be at least 1, and a
// longer label is cut to leave room for the terminator.
void Legacy::CaseLabelText(const char *text, char *out, size_t size)
{
    const char *start = text + 4;
    size_t length     = 0;
    while (start[length] && start[length] != ':' && length + 1 < size) ++length;
    memcpy(out, start, length);
    out[length] = 0;
}

// Belongs to the first pass over a switch. The range must be complete before ReserveCaseTable
// runs, because it fixes the size of the table and the value of its first word.
void Legacy::WidenCaseRange(ScriptCompiler &c, int32 value)
{
    if (!TopStructureIs(c, STRUCTURE_SWITCH))
        return;
    int32 record = TopRecord(c);
    int32 *jt    = c.gen->store->jumpTable;
    if (value < jt[record])
        jt[record] = value;
    if (value > jt[record + 1])
        jt[record + 1] = value;
}

void Legacy::ReserveCaseTable(ScriptCompiler &c)
{
    if (!TopStructureIs(c, STRUCTURE_SWITCH))
        return;
    int32 record = TopRecord(c);
    int64 low = c.gen->store->jumpTable[record], high = c.gen->store->jumpTable[record + 1];
    // A switch without a case value keeps no table: it always takes the default.
    if (high < low)
        return;
    int32 at = 0;
    // The words land directly behind the record, since nothing else takes jump words between
    // opening the switch and the end of its case scan. The other functions count on this with
    // record + 4, so the returned position is not needed. -1 marks a value without a case.
    ReserveJumpWords(c, high - low + 1, -1, &at);
}

// Belongs to the second pass, with the switch on top of the stack. With a lowest case of 1, case 3
// goes to word record + 4 + 2. If a value is repeated, the later case replaces the earlier one.
void Legacy::PlaceCase(ScriptCompiler &c, int32 value)
{
    int32 record = TopRecord(c);
    int32 *jt    = c.gen->store->jumpTable;
    int64 low = jt[record], high = jt[record + 1];
    // A value outside the range has no word of its own; writing it would overwrite the record or
    // another structure's words.
    if (high < low || value < low || value > high) {
        CompileWarning("WARNING: case %d lies outside the cases of its switch, on line %d", value, c.gen->store->lineID);
        return;
    }
    jt[record + 4 + (int32)(value - low)] = CodeHere(c);
}

// LABEL_NONE means that the statement is no label. LABEL_DONE means that nothing is left to do,
// after a default or an error. LABEL_CASE leaves reading and placing the value to the caller.
int32 Legacy::ReadSwitchLabel(ScriptCompiler &c, const char *text)
{
    bool isCase = StartsWith(text, "case");
    if (!isCase && !StartsWith(text, "default"))
        return LABEL_NONE;
    if (!TopStructureIs(c, STRUCTURE_SWITCH)) {
        CompileError(c, "SCRIPT ERROR: Structure not open\nSTATEMENT: %s\nLINE: %d\nFILE: %s", isCase ? "case" : "default", c.gen->store->lineID, c.file);
        return LABEL_DONE;
    }
    if (!isCase) {
        PlaceDefault(c);
        return LABEL_DONE;
    }
    return LABEL_CASE;
}

void Legacy::PlaceDefault(ScriptCompiler &c)
{
    int32 record = TopRecord(c);
    int32 *jt    = c.gen->store->jumpTable;
    jt[record + 2] = CodeHere(c);
    // Values without a case so far go to the default. A case that follows the default still works,
    // because PlaceCase overwrites its word whatever it holds.
    FillCaseGaps(jt, record, jt[record + 2]);
}

// ---------------------------------------------------------------------------------------------
// Encoding

namespace
{

// Checks that a closing statement closes the structure on top of the stack.
bool ClosesOpenStructure(Legacy::ScriptCompiler &c, int32 opcode, const char *name)
{
    const Legacy::CompilerGeneration &g = *c.gen;
    int32 kind = -1;
    if (opcode == g.opElse || opcode == g.opEndIf)
        kind = Legacy::STRUCTURE_IF;
    else if (opcode == g.opLoop)
        kind = Legacy::STRUCTURE_WHILE;
    else if (opcode == g.opNext)
        kind = Legacy::STRUCTURE_FOREACH;
    else if (opcode == g.opEndSwitch)
        kind = Legacy::STRUCTURE_SWITCH;
    // Opcodes that close nothing need no open structure and pass.
    if (kind < 0)
        return true;
    if (Legacy::TopStructureIs(c, kind))
        return true;
    Legacy::CompileError(c, "SCRIPT ERROR: Structure not open\nSTATEMENT: %s\nLINE: %d\nFILE: %s", name, g.store->lineID, c.file);
    return false;
}

// The jump-record words a closing statement fills; `after` is the code position after its opcode.
void CloseStructure(Legacy::ScriptCompiler &c, int32 opcode)
{
    const Legacy::CompilerGeneration &g = *c.gen;
    int32 *jt    = g.store->jumpTable;
    int32 after  = CodeHere(c);
    int32 &stack = g.store->jumpTableStackPos;
    // The "else" sets where a failed condition continues, just behind its opcode. The structure
    // stays open until its end statement.
    if (opcode == g.opElse) {
        jt[TopRecord(c)] = after;
    }
    else if (opcode == g.opEndIf) {
        int32 record = TopRecord(c);
        jt[record + 1] = after;
        // Without an "else" a failed condition goes to the end statement itself: if its opcode
        // stands at offset 20, `after` is 21 and this word becomes 20.
        if (jt[record] == -1)
            jt[record] = after - 1;
        --stack;
    }
    else if (opcode == g.opEndSwitch) {
        int32 record = TopRecord(c);
        jt[record + 3] = after;
        // Without a default, the default word and all values without a case lead to the opcode
        // that ends the switch.
        if (jt[record + 2] == -1) {
            jt[record + 2] = after - 1;
            FillCaseGaps(jt, record, after - 1);
        }
        --stack;
    }
    else if (opcode == g.opLoop || opcode == g.opNext) {
        int32 record = TopRecord(c);
        --stack;
        // The second word is where the loop is left to, behind its closing opcode; the first still
        // holds the start from when it was opened.
        jt[record + 1] = after;
    }
}

// Splits the next operand off `*cursor`: its text and the text it held in brackets. Returns the
// character that ended it (",", ")" or 0 at the end of the text).
char SplitOperand(const char **cursor, bool quotesProtect, char *name, char *index)
{
    // For "a[2].b,5)" the name becomes "a.b" and the index "2", and the cursor moves behind the
    // comma. At the end of the text further calls give empty operands. Both buffers must be able
    // to hold the whole remaining text.
    const char *t = *cursor;
    size_t n = 0, i = 0;
    bool quoted = false, bracket = false;
    char ended = 0;
    for (; *t; ++t) {
        char ch = *t;
        // Brackets do not shield a comma or a closing parenthesis; quotes do, but only in a
        // generation with quotesProtect set.
        if (!quoted && (ch == ',' || ch == ')')) {
            ended = ch;
            ++t;
            break;
        }
        if (quotesProtect && ch == '"')
            quoted = !quoted;
        if (!quoted && ch == '[') {
            bracket = true;
            continue;
        }
        if (!quoted && ch == ']') {
            bracket = false;
            continue;
        }
        if (bracket)
            index[i++] = ch;
        else
            name[n++] = ch;
    }
    name[n]  = 0;
    index[i] = 0;
    *cursor  = t;
    return ended;
}

// A number whose text holds characters that are no digits of its base still reads (each counts as a
// digit), but it is almost always a mistake.
void WarnOddNumber(const Legacy::ScriptCompiler &c, const char *text)
{
    int32 base = 10;
    for (const char *d = NumberDigits(text, &base); *d; ++d) {
        if (!IsDigitOfBase(*d, base)) {
            Legacy::CompileWarning("WARNING: \"%s\" is read as a number although it holds characters that are no digits, on line %d", text,
                                   c.gen->store->lineID);
            return;
        }
    }
}

void EncodeOperand(Legacy::ScriptCompiler &c, Legacy::OperandText operand)
{
    const Legacy::CompilerGeneration &g = *c.gen;
    int32 value = 0;
    // The order of the attempts matters: first a number, then a string, and whatever remains must
    // be a variable. A number takes two words, its marker and its value.
    if (Legacy::ConvertStringToInteger(operand.name, &value)) {
        WarnOddNumber(c, operand.name);
        Legacy::EmitCode(c, Legacy::SCRIPTOPERAND_INTEGER);
        Legacy::EmitCode(c, value);
        return;
    }

    if (operand.name[0] == '"') {
        // A string without its closing quote holds what stands up to the end of its operand. In v3 that
        // is the first "," or ")" even inside the quotes; what follows it are further operands.
        int32 length = (int32)strlen(operand.name) - 1;
        // `length` is first the index of the last character. For "AB" in quotes that is 3, the
        // closing quote, and it drops to 2, the count of characters inside. An unclosed string
        // already has the right count, and a lone quote gives 0.
        bool closed  = length > 0 && operand.name[length] == '"';
        if (closed)
            --length;
        else
            Legacy::CompileWarning("WARNING: String not closed: %s ends with its operand%s, on line %d", operand.name,
                                   g.quotesProtectOperands ? "" : " (quotes do not protect \",\" or \")\")", g.store->lineID);
        std::vector<int32> words((size_t)Legacy::StringOperandWords(length));
        Legacy::PackStringOperand(operand.name + 1, length, words.data(), (int32)words.size());
        for (int32 w : words) {
            if (!Legacy::EmitCode(c, w))
                return;
        }
        return;
    }

    int32 form = Legacy::SCRIPTINDEX_NONE, source = 0, indexValue = 0;
    if (operand.index[0]) {
        const char *index = operand.index;
        form              = Legacy::SCRIPTINDEX_ABSOLUTE;
        // The sign chooses how the index applies and is skipped before the number is read, so "-5"
        // is stored as a subtraction of 5 and not as the absolute index -5.
        if (*index == '+' || *index == '-') {
            form = *index == '+' ? Legacy::SCRIPTINDEX_ADD : Legacy::SCRIPTINDEX_SUBTRACT;
            ++index;
        }
        if (Legacy::ConvertStringToInteger(index, &indexValue)) {
            source = Legacy::SCRIPTINDEX_CONSTANT;
        }
        else {
            source     = Legacy::SCRIPTINDEX_REGISTER;
            indexValue = 0;
            for (int32 r = 0; r < g.registerCount; ++r) {
                if (Legacy::IsKeyword(index, g.registerNames[r])) {
                    indexValue = r;
                    break;
                }
            }
        }
    }

    int32 id = g.findVariable(operand.name);
    if (id < 0) {
        // An error may already have been raised before this point, for instance by the resolver;
        // then no second one is attempted.
        if (c.failed) {
            id = -1;
        }
        else {
            Legacy::CompileError(c, "SCRIPT ERROR: Operand not found\nOPERAND: %s\nLINE: %d\nFILE: %s", operand.name, g.store->lineID, c.file);
            id = 0;
        }
    }
    int32 words[5];
    int32 count = Legacy::PackVariableOperand(form, source, indexValue, id, words, 5);
    for (int32 w = 0; w < count; ++w) Legacy::EmitCode(c, words[w]);
}

} // namespace

// Writes the opcode and then its operands in order, so "Add(x,5)" gives the word for Add followed
// by the encodings of x and 5. How many operands are read comes from the generation's table, not
// from the statement.
void Legacy::EncodeStatement(ScriptCompiler &c, const char *text, OperandResolver resolve)
{
    const CompilerGeneration &g = *c.gen;
    const char *open = strchr(text, '(');
    std::string name = open ? std::string(text, open) : std::string(text);

    int32 opcode = g.findOpcode(name.c_str());
    if (opcode <= 0) {
        CompileError(c, g.opcodeError, name.c_str(), g.store->lineID, c.file);
        return;
    }
    // Checked before anything is written, because CloseStructure reads the top of the stack
    // without asking again.
    if (!ClosesOpenStructure(c, opcode, name.c_str()))
        return;
    if (opcode == g.opBreak && !TopStructureIs(c, STRUCTURE_SWITCH))
        CompileWarning("WARNING: break outside the cases of a switch leaves through the record of another structure, on line %d", g.store->lineID);
    if (!EmitCode(c, opcode))
        return;
    // This has to follow the opcode and precede the operands: CloseStructure takes the current
    // code position as the one just behind the opcode.
    CloseStructure(c, opcode);

    // Sized like the statement buffer, so that a single operand may fill the whole statement.
    std::vector<char> nameBuffer((size_t)g.textSize + 0x40), indexBuffer((size_t)g.textSize + 0x40);
    OperandText operand = { nameBuffer.data(), indexBuffer.data() };
    const char *cursor  = open ? open + 1 : text + strlen(text);
    int32 count         = g.opcodeSize(opcode);
    char ended          = 0;
    // Each operand is split, resolved and encoded before the next one, and the first error ends
    // the loop. Operands that the statement lacks arrive as empty text.
    for (int32 o = 0; o < count && !c.failed; ++o) {
        ended = SplitOperand(&cursor, g.quotesProtectOperands, operand.name, operand.index);
        resolve(c, operand);
        EncodeOperand(c, operand);
    }
    // If the last operand ended at a comma, more text follows than the opcode takes. An opcode
    // without operands never splits, so what stands behind its parenthesis is checked directly.
    if (!c.failed && (ended == ',' || (count == 0 && *cursor && *cursor != ')')))
        CompileWarning("WARNING: %s takes %d operands: the others are ignored, on line %d", name.c_str(), count, g.store->lineID);
}

// ---------------------------------------------------------------------------------------------
// The statement loop

namespace
{

// A platform block is compiled when its line names one of the engine's platform words or one of the
// generation's two words that every build has.
bool PlatformBlockCompiles(const char *text, const Legacy::CompilerStatements &s)
{
    const char *words[] = { engine.gamePlatform, engine.gameRenderType, engine.gameHapticSetting, engine.gameTypeName,
                            s.platformWords[0], s.platformWords[1] };
    for (const char *word : words) {
        // Empty words must be skipped, because strstr finds an empty string in every line and the
        // block would then be compiled on every platform.
        if (word && word[0] && strstr(text, word))
            return true;
    }
    return false;
}

// Ends an event or a function: every structure in it must be closed.
int32 EndBlock(Legacy::ScriptCompiler &c, int32 opcode)
{
    if (Legacy::CheckStructuresClosed(c))
        Legacy::EmitCode(c, opcode);
    c.blockName = nullptr;
    return Legacy::PARSE_TOPLEVEL;
}

// One statement inside an event or a function.
int32 CompileStatement(Legacy::ScriptCompiler &c, const Legacy::CompilerStatements &s, char *text, size_t *resume, int32 *resumeLines,
                       int32 *scanDepth)
{
    if (!text[0])
        return Legacy::PARSE_STATEMENTS;
    if (Legacy::IsKeyword(text, s.endEvent))
        return EndBlock(c, s.endOpcode);
    if (Legacy::IsKeyword(text, "endfunction"))
        return EndBlock(c, s.returnOpcode);
    if (Legacy::StartsWith(text, "#platform:"))
        return PlatformBlockCompiles(text, s) ? Legacy::PARSE_STATEMENTS : Legacy::PARSE_PLATFORM;
    // Reached at the end of a platform block that was compiled; the end of a skipped one is
    // handled in RunCompiler.
    if (strstr(text, "#endplatform"))
        return Legacy::PARSE_STATEMENTS;

    int32 next = Legacy::PARSE_STATEMENTS;
    // The condition is rewritten first, as it removes the "=" characters that ConvertArithmetic
    // would otherwise react to.
    Legacy::ConvertConditional(c, text, s.withForeach);
    // The switch itself is encoded now, but its table needs the range of all its cases. The
    // position behind this statement is noted, so that the body can be scanned for case values and
    // then read again to be compiled.
    if (Legacy::StartsWith(text, "switch")) {
        Legacy::ConvertSwitch(c, text);
        *resume      = c.readPos;
        *resumeLines = c.linesRead;
        *scanDepth   = 0;
        next         = Legacy::PARSE_CASESCAN;
    }
    Legacy::ConvertArithmetic(c, text);
    if (!s.readSwitchCase(c, text))
        Legacy::EncodeStatement(c, text, s.resolve);
    return c.failed ? Legacy::PARSE_STOPPED : next;
}

} // namespace

void Legacy::BeginBlock(ScriptCompiler &c, const char *name)
{
    // Code and jump offsets in the block count from here, so this must run before its first
    // statement is encoded. The name and line serve the error for a block that the file never
    // ends.
    ScriptStoreCommon &store = *c.gen->store;
    store.scriptCodeOffset   = store.scriptCodePos;
    store.jumpTableOffset    = store.jumpTablePos;
    c.blockName              = name;
    c.blockLine              = store.lineID;
}

void Legacy::RunCompiler(ScriptCompiler &c, const CompilerStatements &s)
{
    // The extra 0x40 bytes are the room that Rewrite counts on; ReadStatement fills no more than
    // textSize of them.
    std::vector<char> buffer((size_t)c.gen->textSize + 0x40);
    c.text = buffer.data();

    int32 state       = PARSE_TOPLEVEL;
    size_t resume     = 0;
    int32 resumeLines = 0;
    int32 scanDepth   = 0;
    int32 end         = 0;
    while (state != PARSE_STOPPED && ReadStatement(c, &end)) {
        char *text = c.text;
        // During a case scan lineID keeps the line of the switch, so messages that use it point
        // there rather than at the line being scanned.
        if (state != PARSE_CASESCAN)
            c.gen->store->lineID = c.statementLine;
        // A statement that did not fit is an error wherever it is read for its words; a skipped platform
        // block and the case scan (whose lines are read again) only look at its start.
        if (c.overflow && state != PARSE_PLATFORM && state != PARSE_CASESCAN) {
            CompileError(c, "SCRIPT ERROR: Line too long\nLINE: %d\nFILE: %s", c.gen->store->lineID, c.file);
            state = PARSE_STOPPED;
            break;
        }

        switch (state) {
            case PARSE_TOPLEVEL: state = s.topLevel(c, text); break;

            case PARSE_PLATFORM:
                // Skipped blocks do not nest: the first "#endplatform" returns to compiling.
                if (StartsWith(text, "#endplatform"))
                    state = PARSE_STATEMENTS;
                break;

            case PARSE_STATEMENTS: state = CompileStatement(c, s, text, &resume, &resumeLines, &scanDepth); break;

            case PARSE_CASESCAN:
                // The depth counts switches inside the scanned one. Their cases belong to tables
                // of their own, reserved when the second pass reaches them, so they must not widen
                // this range.
                if (StartsWith(text, "switch")) {
                    ++scanDepth;
                }
                else if (scanDepth > 0) {
                    if (StartsWith(text, "endswitch"))
                        --scanDepth;
                }
                else if (StartsWith(text, "endswitch")) {
                    // The table is reserved while the switch is still on top of the stack and
                    // before its body is compiled, as PlaceCase needs its words. Then the reader
                    // goes back to the start of the body.
                    ReserveCaseTable(c);
                    c.readPos   = resume;
                    c.linesRead = resumeLines;
                    state       = c.failed ? PARSE_STOPPED : PARSE_STATEMENTS;
                }
                else if (StartsWith(text, "case")) {
                    s.checkCaseNumber(c, text);
                }
                break;

            case PARSE_TABLE:
                if (StartsWith(text, "endtable"))
                    state = PARSE_TOPLEVEL;
                else if (text[0] && s.readTableValues)
                    s.readTableValues(c, text);
                break;
        }
    }

    // The file ended inside an event or a function.
    if (!c.failed && (state == PARSE_PLATFORM || state == PARSE_STATEMENTS || state == PARSE_CASESCAN)) {
        // An open structure is the more precise complaint and comes first; only when there is none
        // does the error name the block itself.
        if (CheckStructuresClosed(c))
            CompileError(c, "SCRIPT ERROR: Structure not closed\nSTRUCTURE: %s\nLINE: %d\nFILE: %s", c.blockName ? c.blockName : "",
                         c.blockLine, c.file);
    }
    // The buffer is local to this function, so the pointer must not outlive it.
    c.text = nullptr;
}

bool Legacy::BeginFile(ScriptCompiler &c, const CompilerGeneration &gen, const char *path, int32 typeID)
{
    // Refusing the file only logs a message and returns false; c.failed and the game mode stay as
    // they are.
    if (typeID < 0 || typeID >= LEGACY_OBJECTTYPE_COUNT) {
        PrintLog(PRINT_NORMAL, "Script %s names object type %d, outside the 256 types: not compiled", Printable(path).text, typeID);
        return false;
    }
    c.gen                  = &gen;
    // Only the pointer is kept, so the path must stay valid as long as errors can still name the
    // file.
    c.file                 = path ? path : "";
    c.typeID               = typeID;
    gen.store->jumpTableStackPos = 0;
    gen.store->lineID            = 0;
    return true;
}

// Undoes what was compiled since the two positions, which the caller has to note beforehand.
void Legacy::RollBackStore(ScriptCompiler &c, int32 codePos, int32 jumpPos)
{
    ScriptStoreCommon &store = *c.gen->store;
    // The words are cleared before the cursors move back, because the loops run up to the current
    // cursors. Cleared words read as 0 again, like the last word that EmitCode keeps free.
    for (int32 w = codePos; w < store.scriptCodePos && w < LEGACY_SCRIPTCODE_SIZE; ++w) store.scriptCode[w] = 0;
    for (int32 w = jumpPos; w < store.jumpTablePos && w < LEGACY_JUMPTABLE_SIZE; ++w) store.jumpTable[w] = 0;
    store.scriptCodePos     = codePos;
    store.jumpTablePos      = jumpPos;
    store.scriptCodeOffset  = codePos;
    store.jumpTableOffset   = jumpPos;
    // Structures still open refer to records that were just cleared, so the stack is emptied too.
    store.jumpTableStackPos = 0;
}
