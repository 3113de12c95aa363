// The legacy bytecode writer: a script store's code, jump table and entry points as a bytecode file.
#include "BytecodeWriter.hpp"

#include "legacy/scripts/LegacyScript.hpp"

namespace
{

typedef std::vector<uint8_t> Bytes;

void Put32(Bytes &out, int32_t value)
{
    // Shifting the unsigned form keeps the bit pattern of negative words: -2 goes out as FE FF FF
    // FF.
    for (int b = 0; b < 4; ++b) out.push_back((uint8_t)((uint32_t)value >> (8 * b)));
}

void Put16(Bytes &out, uint16_t value)
{
    out.push_back((uint8_t)value);
    out.push_back((uint8_t)(value >> 8));
}

bool FitsByte(int32_t word) { return word >= 0 && word <= 0xFF; }

} // namespace

void Zelk::AppendBytecodeSection(std::vector<uint8_t> &out, const std::vector<int32_t> &words)
{
    Put32(out, (int32_t)words.size());
    size_t at = 0;
    while (at < words.size()) {
        bool narrow = FitsByte(words[at]);
        // The run starts at a word that matches its own kind, so a block holds at least one word
        // and the outer loop moves on. Words 1, 2, 300 give a byte block of two and a wide block
        // of one; 200 small words split into 127 and 73.
        size_t end  = at;
        while (end < words.size() && end - at < BYTECODE_BLOCK_MAX && FitsByte(words[end]) == narrow) ++end;
        // One byte carries both the kind of block and its length, which is why the length has to
        // stay below the wide flag.
        out.push_back((uint8_t)((narrow ? 0 : BYTECODE_BLOCK_WIDE) | (end - at)));
        for (size_t w = at; w < end; ++w) {
            if (narrow)
                out.push_back((uint8_t)words[w]);
            else
                Put32(out, words[w]);
        }
        at = end;
    }
}

std::vector<uint8_t> Zelk::MakeBytecode(const BytecodeDescription &bytecode)
{
    Bytes out;
    AppendBytecodeSection(out, bytecode.code);
    AppendBytecodeSection(out, bytecode.jumpTable);

    Put16(out, (uint16_t)bytecode.types.size());
    for (const std::vector<BytecodeEntry> &type : bytecode.types) {
        // Each type gets exactly eventCount values, missing events as 0 and surplus ones dropped.
        // The script pointers of all types come first, then all jump table pointers: two types
        // with three events give six of one, then six of the other.
        for (int32_t e = 0; e < bytecode.eventCount; ++e) Put32(out, e < (int32_t)type.size() ? type[(size_t)e].scriptCodePtr : 0);
    }
    for (const std::vector<BytecodeEntry> &type : bytecode.types) {
        for (int32_t e = 0; e < bytecode.eventCount; ++e) Put32(out, e < (int32_t)type.size() ? type[(size_t)e].jumpTablePtr : 0);
    }

    Put16(out, (uint16_t)bytecode.functions.size());
    for (const BytecodeEntry &function : bytecode.functions) Put32(out, function.scriptCodePtr);
    for (const BytecodeEntry &function : bytecode.functions) Put32(out, function.jumpTablePtr);
    return out;
}
