#pragma once

#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/v4/LegacyV4.hpp"
// What the files of the v4 machine share: the traits of its register file, the variable access of
// the operand codec, and the opcodes outside the machine's own loop.

namespace Zelk
{
namespace Legacy
{
namespace v4
{

inline constexpr MachineTraits machineTraits = { 16, 9, LEGACY_V4_VARIABLE_COUNT, LEGACY_V4_SCRIPTTEXT_SIZE };

// The machine's records of the store's code (MachineV4.cpp).
extern DecodedCode decodedCode;

// Every variable but the registers (MachineV4Variables.cpp). A read the variable's table refuses
// leaves *value; a write it refuses changes nothing.
void ReadTableVariable(int32 variable, int32 index, int32 *value);
void WriteTableVariable(int32 variable, int32 index, int32 value);

// The registers (temp0-7, checkResult, arrayPos0-7) stay in the machine's loop; the rest go through
// the variable table.
inline void ReadVariable(int32 variable, int32 index, int32 *value)
{
    const uint32 v = (uint32)variable;
    if (v < 8)
        *value = scriptEng.tempValue[v];
    else if (v == 8)
        *value = scriptEng.checkResult;
    else if (v < 17)
        *value = scriptEng.arrayPosition[v - 9];
    else
        ReadTableVariable(variable, index, value);
}

inline void WriteVariable(int32 variable, int32 index, int32 value)
{
    const uint32 v = (uint32)variable;
    if (v < 8)
        scriptEng.tempValue[v] = value;
    else if (v == 8)
        scriptEng.checkResult = value;
    else if (v < 17)
        scriptEng.arrayPosition[v - 9] = value;
    else
        WriteTableVariable(variable, index, value);
    // `local` writes a word of the code array.
    if (v == 18)
        NoteDecodedCodeWrite(decodedCode, index);
}

// Sums of positions that scripts set, wrapping as 32-bit words do.
inline int32 WrapAdd(int32 a, int32 b) { return (int32)((uint32)a + (uint32)b); }
inline int32 WrapSub(int32 a, int32 b) { return (int32)((uint32)a - (uint32)b); }
// A 16.16 world position as a screen position.
inline int32 ScreenX(int32 x) { return WrapSub(x >> 16, xScrollOffset); }
inline int32 ScreenY(int32 y) { return WrapSub(y >> 16, yScrollOffset); }

// What an opcode outside the loop sees of the running instruction.
struct OpcodeContext {
    int32 *o;               // the operand registers
    Entity *entity;         // the current entity, fixed for the instruction
    ObjectScript *script;   // its type's script
    uint8 event;            // 0 update, 1 draw, 2 start-up
};

// Runs one of the opcodes the machine's loop does not handle itself (MachineV4Opcodes.cpp); those
// that reach the presentation and the stage go on to RunPresentationOpcode (MachineV4Drawing.cpp),
// which returns false for an opcode it does not know.
void RunOpcode(int32 opcode, OpcodeContext &context);
bool RunPresentationOpcode(int32 opcode, OpcodeContext &context);

} // namespace v4
} // namespace Legacy
} // namespace Zelk
