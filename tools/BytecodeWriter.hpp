#pragma once
// Writes a legacy bytecode file (both generations share the layout; they differ in events per type)
// from the words of a script store: the code and jump-table words in blocks, then the entry points of
// the object types and of the functions.

#include <cstdint>
#include <vector>

namespace Zelk
{

struct BytecodeEntry {
    int32_t scriptCodePtr;
    int32_t jumpTablePtr;
};

struct BytecodeDescription {
    std::vector<int32_t> code;
    std::vector<int32_t> jumpTable;
    int32_t eventCount = 3; // 4 for v3 (main, player interaction, draw, start-up), 3 for v4
    // Per object type, eventCount entries in event order.
    std::vector<std::vector<BytecodeEntry>> types;
    std::vector<BytecodeEntry> functions;
};

// The whole file. Runs of words 0-255 go into byte blocks and the others into 32-bit blocks, at most
// 127 values a block.
std::vector<uint8_t> MakeBytecode(const BytecodeDescription &bytecode);

// One section as the loader reads it: the word count, then the blocks.
void AppendBytecodeSection(std::vector<uint8_t> &out, const std::vector<int32_t> &words);

} // namespace Zelk
