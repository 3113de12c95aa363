#pragma once
// The script machinery both generations share: legacy name matching, the sizes of the script store,
// the word formats of compiled code (operands and jump records) and the bytecode file layout, and the
// compiler's number reader. Each generation's tables and store are declared in its own header.

#include "core/Types.hpp"
#include "legacy/LegacyTypes.hpp"

namespace Zelk
{
namespace Legacy
{

// ---- the store ----
#define LEGACY_SCRIPTCODE_SIZE  (0x40000) // words of compiled code (and v4 static values and tables)
#define LEGACY_JUMPTABLE_SIZE   (0x4000)  // words of jump records
#define LEGACY_SCRIPTSTACK_SIZE (0x400)   // entries of the jump-table, call and foreach stacks
#define LEGACY_FUNCTION_COUNT   (0x200)   // script functions
#define LEGACY_OBJECTTYPE_COUNT (0x100)   // object types; type 0 is the blank object
#define LEGACY_TYPENAME_SIZE    (0x40)

// An event that was never compiled points at the last word of each array, which the reset leaves 0
// (End), so it runs nothing.
#define LEGACY_EMPTY_CODE_PTR (0x3FFFF)
#define LEGACY_EMPTY_JUMP_PTR (0x3FFF)

// ---- compiled code ----
// An instruction is its opcode number and then exactly as many operands as the generation's opcode
// table gives it. Each operand opens with its kind.
enum ScriptOperandKinds {
    SCRIPTOPERAND_VARIABLE = 1, // index form, [index source, index value,] variable id
    SCRIPTOPERAND_INTEGER  = 2, // the value
    SCRIPTOPERAND_STRING   = 3, // length L, then L characters and the closing quote, four to a word
};
// The index of a variable operand: none (the current entity's slot), absolute [n], added to the
// current entity's slot [+n], subtracted from it [-n].
enum ScriptIndexForms {
    SCRIPTINDEX_NONE     = 0,
    SCRIPTINDEX_ABSOLUTE = 1,
    SCRIPTINDEX_ADD      = 2,
    SCRIPTINDEX_SUBTRACT = 3,
};
// Where an index comes from: a constant, or an array-position register given by number.
enum ScriptIndexSources {
    SCRIPTINDEX_CONSTANT = 0,
    SCRIPTINDEX_REGISTER = 1,
};

// Words a string operand of `length` characters takes: kind, length, and the characters with the
// closing quote packed four to a word.
inline int32 StringOperandWords(int32 length) { return 2 + length / 4 + 1; }

// Writes a string operand: the kind, the length, then the characters followed by the closing quote
// mark ('"'), the first of each four in bits 24-31, the unused low bytes of the last word 0. Returns
// the words written, or 0 (nothing written) when they do not fit `capacity`.
int32 PackStringOperand(const char *text, int32 length, int32 *words, int32 capacity);

// Reads the characters of a string operand whose kind word is at words[0] into `text` (at most
// `textSize` - 1 characters, always terminated; a zero character ends the text), and the number of
// characters it copied into *copied when given. Returns the words the operand takes, or 0 when it is
// not a string operand or its characters run past `available` words.
int32 UnpackStringOperand(const int32 *words, int32 available, char *text, int32 textSize, int32 *copied = nullptr);

// Writes a variable operand: 3 words without an index, 5 with one. Returns the words written, or 0
// when they do not fit `capacity`.
int32 PackVariableOperand(int32 indexForm, int32 indexSource, int32 indexValue, int32 variableID, int32 *words, int32 capacity);

// ---- names ----
// Legacy names match when each character up to and including the query's terminator equals the
// stored one or lies exactly 32 from it (as signed bytes), which ignores ASCII letter case. The
// stored name is a fixed array of `storedSize` bytes: the walk never leaves it.
bool NameMatches(const char *query, const char *stored, size_t storedSize);

// The first entry whose 32-byte name matches; an empty name (a reserved number) never does, and
// neither does an empty query. `nameOf` gives an entry's name.
template <typename Entry, typename NameOf> inline int32 FindByName(const char *name, const Entry *entries, int32 count, NameOf nameOf)
{
    if (!name || !name[0])
        return -1;
    for (int32 i = 0; i < count; ++i) {
        const char *entryName = nameOf(entries[i]);
        if (entryName[0] && NameMatches(name, entryName, 0x20))
            return i;
    }
    return -1;
}

// Whether every entry of a table's list of numbers holds the number of its position: a generation's
// table checks its lists with it, so that a line added, dropped or moved fails the build instead of
// renumbering compiled code.
template <size_t N> constexpr bool NumberedInOrder(const int32 (&numbers)[N])
{
    for (size_t i = 0; i < N; ++i) {
        if (numbers[i] != (int32)i)
            return false;
    }
    return true;
}

// The compiler's number reader (decimal, "0x", "0b", "0o", signed): true when `text` is a number.
// *value is 0 when it is not. Every character after the prefix counts as its digit value (letters
// past "f" as 0) and the sum wraps at 32 bits: "1a" reads as 20, "1.5" is no number.
bool32 ConvertStringToInteger(const char *text, int32 *value);
// Appends the decimal digits of a value of 0 or more to `text`.
void AppendIntegerToString(char *text, int32 value);

// ---- bytecode files ----
// A code or jump-table section is a word count and then blocks, read while the count left is above
// 0: a header byte (bit 7: values are i32 little-endian, else one unsigned byte each; bits 0-6: the
// value count n) and its n values. A whole block is always read, so the count may end below 0. Then
// u16 K, K x events x i32 code pointers, K x events x i32 jump pointers, u16 F, F code pointers, F
// jump pointers.
#define BYTECODE_BLOCK_WIDE (0x80)
#define BYTECODE_BLOCK_MAX  (0x7F)

} // namespace Legacy
} // namespace Zelk
