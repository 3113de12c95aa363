#pragma once
// What the files of the v3 machine share: the traits of its register file, the variable access of
// the operand codec, and what an opcode outside the machine's own loop sees of the running
// instruction.

#include "core/Types.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"

namespace Zelk
{
namespace Legacy
{
namespace v3
{

// Ten operand registers; ArrayPos0, ArrayPos1 and the temporary-object cursor can index; a read
// through an index outside its table gives 0.
inline constexpr MachineTraits machineTraits = { 10, 3, LEGACY_V3_VARIABLE_COUNT, LEGACY_V3_SCRIPTTEXT_SIZE };

// Every variable but the registers (MachineV3Variables.cpp). A read the variable refuses (an index
// outside its table, a player slot, bound entity or camera that is missing) gives 0, and one of a
// variable with no storage leaves *value; a write either refuses changes nothing.
void ReadTableVariable(int32 variable, int32 index, int32 *value);
void WriteTableVariable(int32 variable, int32 index, int32 value);
// How the machine's records reach a variable past the registers: its word or byte straight in
// memory (a global word, a table entry, a field of an entity), or, left as it is, through
// ReadTableVariable and WriteTableVariable.
void ClassifyTableVariable(int32 variable, DecodedOperand &operand);

// TempValue0-7, CheckResult, ArrayPos0 and ArrayPos1, every variable before Global, are the
// machine's own registers, reached through this table; the rest go through the variable table.
static_assert(VAR_TEMPVALUE0 == 0 && VAR_CHECKRESULT == VAR_TEMPVALUE7 + 1 && VAR_ARRAYPOS0 == VAR_CHECKRESULT + 1
              && VAR_ARRAYPOS1 == VAR_ARRAYPOS0 + 1 && VAR_GLOBAL == VAR_ARRAYPOS1 + 1);
inline int32 *const registerVariables[VAR_GLOBAL] = {
    &state.scriptEng.tempValue[0], &state.scriptEng.tempValue[1], &state.scriptEng.tempValue[2],     &state.scriptEng.tempValue[3],
    &state.scriptEng.tempValue[4], &state.scriptEng.tempValue[5], &state.scriptEng.tempValue[6],     &state.scriptEng.tempValue[7],
    &state.scriptEng.checkResult,  &state.scriptEng.arrayPosition[0], &state.scriptEng.arrayPosition[1],
};

inline void ReadVariable(int32 variable, int32 index, int32 *value)
{
    if ((uint32)variable < VAR_GLOBAL)
        *value = *registerVariables[variable];
    else
        ReadTableVariable(variable, index, value);
}

inline void WriteVariable(int32 variable, int32 index, int32 value)
{
    if ((uint32)variable < VAR_GLOBAL)
        *registerVariables[variable] = value;
    else
        WriteTableVariable(variable, index, value);
}

struct OpcodeContext {
    int32 *o;             // the operand registers
    Entity *entity;       // the current object, fixed for the instruction
    ObjectScript *script; // its type's script
    uint8 event;          // the ScriptEvents entry that runs
    Player *player;       // the current player, fixed for the instruction; null when activePlayer names none
};

// The handler of every opcode the machine's loop does not run itself, by its number: the opcodes of
// MachineV3Opcodes.cpp, the drawing, palette and text-menu opcodes of MachineV3Drawing.cpp and the
// presentation opcodes both machines share (filled in MachineV3.cpp).
typedef OpcodeHandlerTable<OpcodeContext, LEGACY_V3_OPCODE_COUNT> OpcodeHandlers;
extern const OpcodeHandlers opcodeHandlers;
void AddOpcodeHandlers(OpcodeHandlers &table);
void AddPresentationHandlers(OpcodeHandlers &table);

// Runs an opcode through its handler; false for one the table has none for.
inline bool RunOpcode(int32 opcode, OpcodeContext &context) { return opcodeHandlers.Run(opcode, context); }

} // namespace v3
} // namespace Legacy
} // namespace Zelk
