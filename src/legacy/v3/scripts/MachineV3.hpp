#pragma once
// What the files of the v3 machine share: the traits of its register file, the variable access of
// the operand codec, and what an opcode outside the machine's own loop sees of the running
// instruction.

#include "core/Types.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/LegacyV3.hpp"

namespace Zelk
{
namespace Legacy
{
namespace v3
{

// Ten operand registers; ArrayPos0, ArrayPos1 and the temporary-object cursor can index; a read
// through an index outside its table gives 0.
inline constexpr MachineTraits machineTraits = { 10, 3, LEGACY_V3_VARIABLE_COUNT, LEGACY_V3_SCRIPTTEXT_SIZE };

// The machine's records of the store's code (MachineV3.cpp).
extern DecodedCode decodedCode;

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
    &scriptEng.tempValue[0], &scriptEng.tempValue[1], &scriptEng.tempValue[2],     &scriptEng.tempValue[3],
    &scriptEng.tempValue[4], &scriptEng.tempValue[5], &scriptEng.tempValue[6],     &scriptEng.tempValue[7],
    &scriptEng.checkResult,  &scriptEng.arrayPosition[0], &scriptEng.arrayPosition[1],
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

// PlayerObjectCollision's box tests by the kind the script names (C_TOUCH, C_BOX, C_BOX2 and
// C_PLATFORM to the scripts); touch and enemy tests take the box in pixels, the others in 16.16.
enum PlayerCollisionKinds {
    PLAYER_COLLISION_TOUCH      = 0,
    PLAYER_COLLISION_BOX        = 1,
    PLAYER_COLLISION_BOX2       = 2,
    PLAYER_COLLISION_PLATFORM   = 3,
    PLAYER_COLLISION_BOX3       = 4,
    PLAYER_COLLISION_ENEMY      = 5,
    PLAYER_COLLISION_KIND_COUNT = 6,
};

// The collision entry points the collision opcodes call, by kind: PlayerObjectCollision's box tests,
// ObjectTileCollision's sides (0 floor, 1 left wall, 2 right wall, 3 roof) and ObjectTileGrip's (the
// same and 4 entity). They are the collision module's functions, or recording stand-ins in tests.
typedef void (*BoxCollisionTest)(int32 left, int32 top, int32 right, int32 bottom);
typedef void (*TileCollisionTest)(int32 a, int32 b, int32 c);
extern BoxCollisionTest playerObjectCollisions[PLAYER_COLLISION_KIND_COUNT];
extern TileCollisionTest objectTileCollisions[4];
extern TileCollisionTest objectTileGrips[5];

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
