// Legacy name matching and the operand word formats shared by the compilers, the bytecode loader and
// the machines (each generation builds its script tables in its own ScriptTable file).

#include "legacy/scripts/LegacyScript.hpp"
#include "core/Types.hpp"

using namespace Zelk;

// ---------------------------------------------------------------------------------------------
// Names

bool Legacy::NameMatches(const char *query, const char *stored, size_t storedSize)
{
    if (!query || !stored)
        return false;
    for (size_t i = 0; i < storedSize; ++i) {
        int32 q = (int8)query[i];
        int32 s = (int8)stored[i];
        if (q != s && q - s != 32 && s - q != 32)
            return false;
        if (!q)
            return true;
    }
    return false;
}


// ---------------------------------------------------------------------------------------------
// Operand words

int32 Legacy::PackStringOperand(const char *text, int32 length, int32 *words, int32 capacity)
{
    if (!words || length < 0 || (length > 0 && !text))
        return 0;
    int32 total = StringOperandWords(length);
    if (total > capacity)
        return 0;

    words[0] = SCRIPTOPERAND_STRING;
    words[1] = length;
    for (int32 w = 2; w < total; ++w) words[w] = 0;
    // The characters and the closing quote, the first of each group of four in the top byte.
    for (int32 c = 0; c <= length; ++c) {
        uint32 byte = c < length ? (uint8)text[c] : (uint8)'"';
        uint32 &word = (uint32 &)words[2 + c / 4];
        word |= byte << (24 - 8 * (c % 4));
    }
    return total;
}

int32 Legacy::UnpackStringOperand(const int32 *words, int32 available, char *text, int32 textSize, int32 *copied)
{
    if (copied)
        *copied = 0;
    if (!words || available < 2 || words[0] != SCRIPTOPERAND_STRING || words[1] < 0)
        return 0;
    int32 length = words[1];
    if ((int64)StringOperandWords(length) > available)
        return 0;
    if (text && textSize > 0) {
        // Every reader takes the text as a terminated string, so copying stops at the first zero
        // character: a bytecode length of thousands over words of zeros costs one word, not a
        // pass over the whole buffer at every run of the instruction.
        const int32 kept = length < textSize - 1 ? length : textSize - 1;
        int32 c = 0;
        for (; c < kept; ++c) {
            const char ch = (char)(((uint32)words[2 + c / 4] >> (24 - 8 * (c % 4))) & 0xFF);
            if (!ch)
                break;
            text[c] = ch;
        }
        text[c] = 0;
        if (copied)
            *copied = c;
    }
    return StringOperandWords(length);
}

int32 Legacy::PackVariableOperand(int32 indexForm, int32 indexSource, int32 indexValue, int32 variableID, int32 *words, int32 capacity)
{
    if (!words)
        return 0;
    if (indexForm == SCRIPTINDEX_NONE) {
        if (capacity < 3)
            return 0;
        words[0] = SCRIPTOPERAND_VARIABLE;
        words[1] = SCRIPTINDEX_NONE;
        words[2] = variableID;
        return 3;
    }
    if (capacity < 5)
        return 0;
    words[0] = SCRIPTOPERAND_VARIABLE;
    words[1] = indexForm;
    words[2] = indexSource;
    words[3] = indexValue;
    words[4] = variableID;
    return 5;
}
