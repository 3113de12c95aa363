#pragma once
// What the files of the v4 machine share: the traits of its register file, the variable access of
// the operand codec, and the opcodes outside the machine's own loop.

#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/scripts/LegacyMachineOps.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "legacy/v4/scripts/ScriptTableV4.hpp"

namespace Zelk
{
namespace Legacy
{

struct EventRun;

namespace v4
{

inline constexpr MachineTraits machineTraits = { 16, 9, LEGACY_V4_VARIABLE_COUNT, LEGACY_V4_SCRIPTTEXT_SIZE };

// Every variable by its number, as the variable table of MachineV4Variables.cpp places it. A read of
// a number no variable has leaves *value, a read through an index outside the variable's table gives
// 0; a write the table refuses changes nothing.
void ReadVariable(int32 variable, int32 index, int32 *value);
void WriteVariable(int32 variable, int32 index, int32 value);
// How the decoded records reach variable `variable`, by the same table: the registers, the globals,
// the table entries and the entity fields stored plainly go straight to their words and bytes; every
// other variable stays DECODED_VARIABLE, read and written through the two functions above.
void ClassifyVariable(int32 variable, DecodedOperand &operand);

// A 16.16 world position as a screen position.
inline int32 ScreenX(int32 x) { return WrapSub(x >> 16, xScrollOffset); }
inline int32 ScreenY(int32 y) { return WrapSub(y >> 16, yScrollOffset); }

// What an opcode outside the loop sees of the running instruction. The foreach loops also reach the
// event's run (its code position) and the write-back, and may end the event with a fault; other
// callers than the machine's loop leave those null.
struct OpcodeContext {
    int32 *o;               // the operand registers
    Entity *entity;         // the current entity, fixed for the instruction
    ObjectScript *script;   // its type's script
    uint8 event;            // ScriptEvents
    EventRun *run           = nullptr; // the running event
    bool *writeBack         = nullptr; // set: the registers go back into the operands' variables
    const char *fault       = nullptr; // set: the event ends with this fault
};

// The handler of every opcode the machine's loop does not run itself, by its number: the foreach
// loops (MachineV4.cpp), the opcodes of MachineV4Opcodes.cpp, those that reach the presentation and
// the stage (MachineV4Drawing.cpp) and the presentation opcodes both machines share.
typedef OpcodeHandlerTable<OpcodeContext, LEGACY_V4_OPCODE_COUNT> OpcodeHandlers;
extern const OpcodeHandlers opcodeHandlers;
void AddOpcodeHandlers(OpcodeHandlers &table);
void AddPresentationHandlers(OpcodeHandlers &table);

// Runs an opcode through its handler; false for one the table has none for.
inline bool RunOpcode(int32 opcode, OpcodeContext &context) { return opcodeHandlers.Run(opcode, context); }

} // namespace v4
} // namespace Legacy
} // namespace Zelk
