#pragma once

#include "legacy/LegacyMachine.hpp"
#include "legacy/v3/LegacyV3.hpp"
// What the files of the v3 machine share: what an opcode outside the machine's own loop sees of the
// running instruction.

namespace Zelk
{
namespace Legacy
{
namespace v3
{

struct OpcodeContext {
    int32 *o;             // the operand registers
    Entity *entity;       // the current object, fixed for the instruction
    ObjectScript *script; // its type's script
    uint8 event;          // 0 main, 1 player interaction, 2 draw, 3 start-up
};

// Runs a drawing, palette or text-menu opcode (MachineV3Drawing.cpp); false for an opcode it does
// not know.
bool RunPresentationOpcode(int32 opcode, OpcodeContext &context);

} // namespace v3
} // namespace Legacy
} // namespace Zelk
