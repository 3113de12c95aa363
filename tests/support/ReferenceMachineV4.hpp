#pragma once
// A plain v4 script machine for the tests to hold the engine's against: every instruction is decoded
// from the store's words each time it runs, its variables found through a table of their own, and its
// blocks, loops and calls run here; the other opcodes go to the engine's opcode functions.

#include "core/Types.hpp"

namespace ZelkTest
{

// Runs one event as the engine's machine does (the same registers, stacks, guards, log lines and
// instruction budget), from the code and jump-table starts, as the entity in slot objectEntityPos.
void ReferenceProcessScriptV4(Zelk::int32 codeStart, Zelk::int32 jumpTableStart, Zelk::uint8 event);

} // namespace ZelkTest
