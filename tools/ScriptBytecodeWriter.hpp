#pragma once
// Saves what the script compilers put into a legacy store (v3 or v4) as a bytecode file, so that a game
// can ship bytecode made from its own script text: the code and jump-table words written since a given
// position, the entry points of a run of object types and of every function. Loading the file with
// LoadBytecode into a store that holds what it held at that position gives the same store back.

#include "BytecodeWriter.hpp"

#include <string>

namespace Zelk
{

struct StoreBytecodeRange {
    int32_t codeStart = 0; // the first code word the file holds (the global file's code starts at 0)
    int32_t jumpStart = 0; // the first jump-table word
    int32_t firstType = 1; // the type that receives the file's first entry points
    int32_t typeCount = 0; // types firstType to firstType + typeCount - 1
};

// The file's contents as the bytecode writer takes them.
BytecodeDescription DescribeStoreBytecode(int32_t version, const StoreBytecodeRange &range);
// The bytes of the file.
std::vector<uint8_t> MakeStoreBytecode(int32_t version, const StoreBytecodeRange &range);

// The highest object type with a compiled event, 0 when none.
int32_t LastCompiledType(int32_t version);

} // namespace Zelk
