// The v4 script machine: its registers, the instruction cycle over the pre-decoded code with its
// guards and budget, the block and function opcodes and the arithmetic.

#include "Zelk.hpp"
#include "legacy/v4/scripts/MachineV4.hpp"

using namespace Zelk;
using namespace Zelk::Legacy;

Legacy::v4::ScriptEngine Legacy::v4::scriptEng;
char Legacy::v4::scriptText[LEGACY_V4_SCRIPTTEXT_SIZE];
Legacy::DecodedCode Legacy::v4::decodedCode;

void Legacy::v4::ForgetDecodedScripts() { ForgetDecodedCode(decodedCode); }

namespace Zelk::Legacy::v4
{
namespace
{

// The opcodes whose registers go back into the variables named as operands.
constexpr bool WritesBack(int32 op)
{
    return (op >= 0 && op <= 14) || (op >= 40 && op <= 47) || (op >= 63 && op <= 65) || op == 94 || (op >= 110 && op <= 113) || op == 116
           || op == 118 || op == 119 || op == 121 || op == 125 || op == 127 || op == 130 || op == 132 || op == 133 || op == 135 || op == 137
           || (op >= 138 && op <= 148);
}

// The operands an opcode always assigns before it reads them (Equal, Rand, the angle tables,
// Interpolate, InterpolateXY, GetBit): their variables need not be read first.
constexpr uint32 OutputOperands(int32 op)
{
    if (op == 47)
        return 3;
    return op == 1 || (op >= 40 && op <= 46) || op == 112 ? 1 : 0;
}

struct OpcodeShape {
    uint8 operands[LEGACY_V4_OPCODE_COUNT];
    uint8 outputs[LEGACY_V4_OPCODE_COUNT];
    bool writesBack[LEGACY_V4_OPCODE_COUNT];
    bool endsRun[LEGACY_V4_OPCODE_COUNT]; // End and return: what follows them is other code or data
};

const OpcodeShape opcodeShape = [] {
    OpcodeShape shape{};
    for (int32 op = 0; op < LEGACY_V4_OPCODE_COUNT; ++op) {
        shape.operands[op]   = (uint8)functions[op].opcodeSize;
        shape.outputs[op]    = (uint8)OutputOperands(op);
        shape.writesBack[op] = WritesBack(op);
        shape.endsRun[op]    = op == 0 || op == 107;
    }
    return shape;
}();

const DecodedOpcodeTable opcodeTable = { opcodeShape.operands, opcodeShape.outputs, opcodeShape.endsRun, LEGACY_V4_OPCODE_COUNT };

// ---- the variables the decoded code reaches directly ----

// The entity fields stored as they are written: a 32-bit word, or an unsigned byte taking the low 8
// bits. Width 0: a field read or written some other way (MachineV4Variables.cpp).
struct EntityField {
    int32 offset;
    int32 width;
};

constexpr EntityField FieldOfVariable(int32 v)
{
    if (v >= 73 && v <= 120)
        return { (int32)(offsetof(Entity, values) + sizeof(int32) * (v - 73)), 4 };
    if (v >= 62 && v <= 66)
        return { (int32)(offsetof(Entity, floorSensors) + (v - 62)), 1 };
    switch (v) {
        case 21: return { offsetof(Entity, type), 1 };
        case 22: return { offsetof(Entity, propertyValue), 1 };
        case 23: return { offsetof(Entity, xpos), 4 };
        case 24: return { offsetof(Entity, ypos), 4 };
        case 27: return { offsetof(Entity, xvel), 4 };
        case 28: return { offsetof(Entity, yvel), 4 };
        case 29: return { offsetof(Entity, speed), 4 };
        case 30: return { offsetof(Entity, state), 4 };
        case 31: return { offsetof(Entity, rotation), 4 };
        case 32: return { offsetof(Entity, scale), 4 };
        case 33: return { offsetof(Entity, priority), 1 };
        case 34: return { offsetof(Entity, drawOrder), 1 };
        case 35: return { offsetof(Entity, direction), 1 };
        case 36: return { offsetof(Entity, inkEffect), 1 };
        case 37: return { offsetof(Entity, alpha), 4 };
        case 38: return { offsetof(Entity, frame), 1 };
        case 39: return { offsetof(Entity, animation), 1 };
        case 40: return { offsetof(Entity, prevAnimation), 1 };
        case 41: return { offsetof(Entity, animationSpeed), 4 };
        case 42: return { offsetof(Entity, animationTimer), 4 };
        case 43: return { offsetof(Entity, angle), 4 };
        case 44: return { offsetof(Entity, lookPosX), 4 };
        case 45: return { offsetof(Entity, lookPosY), 4 };
        case 46: return { offsetof(Entity, collisionMode), 1 };
        case 47: return { offsetof(Entity, collisionPlane), 1 };
        case 49: return { offsetof(Entity, controlLock), 1 };
        case 50: return { offsetof(Entity, pushing), 1 };
        case 51: return { offsetof(Entity, visible), 1 };
        case 52: return { offsetof(Entity, tileCollisions), 1 };
        case 53: return { offsetof(Entity, objectInteractions), 1 };
        case 54: return { offsetof(Entity, gravity), 1 };
        case 55: return { offsetof(Entity, up), 1 };
        case 56: return { offsetof(Entity, down), 1 };
        case 57: return { offsetof(Entity, left), 1 };
        case 58: return { offsetof(Entity, right), 1 };
        case 59: return { offsetof(Entity, jumpPress), 1 };
        case 60: return { offsetof(Entity, jumpHold), 1 };
        case 61: return { offsetof(Entity, scrollTracking), 1 };
        default: return { 0, 0 };
    }
}

// The registers are plain words; the entity fields and the globals are tables; every other variable
// goes through ReadVariable and WriteVariable.
void ClassifyVariable(int32 v, DecodedOperand &operand)
{
    if (v < 8)
        operand.word = &scriptEng.tempValue[v];
    else if (v == 8)
        operand.word = &scriptEng.checkResult;
    else if (v < 17)
        operand.word = &scriptEng.arrayPosition[v - 9];
    if (v < 17) {
        operand.access = DECODED_WORD;
        return;
    }
    if (v == 17) {
        operand.access = DECODED_TABLEWORD;
        operand.word   = &globalVariables[0].value;
        operand.stride = sizeof(globalVariables[0]);
        operand.bound  = LEGACY_GLOBALVAR_COUNT;
        return;
    }
    const EntityField field = FieldOfVariable(v);
    if (!field.width)
        return;
    operand.word   = (int32 *)((char *)objectEntityList + field.offset);
    operand.stride = sizeof(Entity);
    operand.bound  = LEGACY_V4_ENTITY_COUNT;
    // The current slot always lies inside the entity list.
    if (field.width == 1)
        operand.access = DECODED_TABLEBYTE;
    else
        operand.access = operand.record.form == SCRIPTINDEX_NONE ? DECODED_SLOTWORD : DECODED_TABLEWORD;
}

constexpr bool IsArithmetic(int32 op) { return (op >= 1 && op <= 14) || op == 94 || op == 130; }

// The arithmetic opcodes: o0 from o0 and o1, wrapping as the bits of 32-bit words do.
inline int32 Arithmetic(int32 op, int32 x, int32 y)
{
    switch (op) {
        case 1: return y;
        case 2: return (int32)((uint32)x + (uint32)y);
        case 3: return (int32)((uint32)x - (uint32)y);
        case 4: return (int32)((uint32)x + 1);
        case 5: return (int32)((uint32)x - 1);
        case 6: return (int32)((uint32)x * (uint32)y);
        case 7: return y == 0 ? 0 : (y == -1 ? (int32)(0u - (uint32)x) : x / y);
        case 8: return x >> (y & 31);
        case 9: return (int32)((uint32)x << (y & 31));
        case 10: return x & y;
        case 11: return x | y;
        case 12: return x ^ y;
        case 13: return (y == 0 || y == -1) ? 0 : x % y;
        case 14: return (int32)(0u - (uint32)x);
        case 94: return ~x;
        default: return x < 0 ? (int32)(0u - (uint32)x) : x; // 130, Abs
    }
}

// Loop paths: 0 the general way; 1 + opcode for the comparisons and blocks whose operands are all
// simple, and for an arithmetic opcode whose operands are all simple, whose first names a variable and
// whose second does not name the same one, so that its write-back is the store of the result alone.
uint8 ChoosePath(const DecodedInstruction &record, const DecodedOperand *operands)
{
    const int32 op = record.opcode;
    if (!record.simple)
        return 0;
    if ((op >= 15 && op <= 33) || op == 39)
        return (uint8)(1 + op);
    if (!IsArithmetic(op) || !(record.variables & 1))
        return 0;
    if (record.count == 2 && operands[1].access == operands[0].access && operands[1].word == operands[0].word)
        return 0;
    return (uint8)(1 + op);
}

inline void ReadSimpleOperands(const DecodedOperand *ops, int32 count, int32 slot, int32 *o)
{
    for (int32 i = 0; i < count; ++i) {
        if (ops[i].read)
            o[i] = *SimpleWord(ops[i], slot);
    }
}

// The same for the comparisons and blocks, which have no output operands, giving the values too.
struct Inputs {
    int32 v[3];
};
template <int32 Count> inline Inputs ReadSimpleInputs(const DecodedOperand *ops, intptr_t slot, int32 *o)
{
    static_assert(Count == 2 || Count == 3);
    const int32 a = *SimpleWord(ops[0], slot);
    const int32 b = *SimpleWord(ops[1], slot);
    const int32 c = Count == 3 ? *SimpleWord(ops[2], slot) : 0;
    o[0]          = a;
    o[1]          = b;
    if (Count == 3)
        o[2] = c;
    return { { a, b, c } };
}

template <int32 Op> inline void RunArithmetic(const DecodedOperand *ops, intptr_t slot, int32 *o)
{
    constexpr bool unary = Op == 4 || Op == 5 || Op == 14 || Op == 94 || Op == 130;
    int32 *const x       = SimpleWord(ops[0], slot);
    int32 y              = 0;
    if (!unary)
        o[1] = y = *SimpleWord(ops[1], slot);
    o[0] = *x = Arithmetic(Op, *x, y);
}

// The record of an instruction that is not kept (past the store's end) lives here while it runs.
DecodedInstruction plainInstruction;
DecodedOperand plainOperands[16];

// The record of the instruction at pc when the machine has none yet: decoded with those after it when
// it lies in the store's code, else decoded alone into the plain record. Null, with the fault, for a
// position outside the code, an unknown opcode or operands running past the code.
[[gnu::noinline]] const DecodedInstruction *DecodeInstructionAt(int32 pc, const char **fault)
{
    const int32 *const code = scriptCode;
    if ((uint32)pc >= LEGACY_SCRIPTCODE_SIZE) {
        *fault = "the code position lies outside the script code";
        return nullptr;
    }
    const int32 opcode = code[pc];
    if ((uint32)opcode >= LEGACY_V4_OPCODE_COUNT) {
        *fault = "unknown opcode";
        return nullptr;
    }
    if (const DecodedInstruction *ins = DecodeAhead(decodedCode, code, pc, opcodeTable, machineTraits, ClassifyVariable, ChoosePath))
        return ins;
    const int32 count = opcodeShape.operands[opcode];
    const int32 next  = DecodeOperandForms(code, pc + 1, LEGACY_SCRIPTCODE_SIZE, count, machineTraits, opcodeShape.outputs[opcode], plainOperands,
                                           &plainInstruction.variables, ClassifyVariable);
    if (next < 0) {
        // The reads before the operand that runs past are made, as they always were.
        OperandRecord records[16];
        scriptText[0] = 0;
        DecodeOperands(code, pc + 1, LEGACY_SCRIPTCODE_SIZE, count, machineTraits, scriptEng.arrayPosition, objectEntityPos, scriptEng.operands, records,
                       scriptText, opcodeShape.outputs[opcode], [](int32 variable, int32 index, int32 *value) { ReadVariable(variable, index, value); });
        *fault = "the operands run past the script code";
        return nullptr;
    }
    SetDecodedRecord(plainInstruction, plainOperands, pc, next, opcode, count);
    return &plainInstruction;
}

// The caller's block and loop depths at each open call, so that a return from inside a block or a
// loop hands the caller back its own stacks.
int32 callBlockDepth[LEGACY_SCRIPTSTACK_SIZE / 3 + 1];
int32 callForeachDepth[LEGACY_SCRIPTSTACK_SIZE / 3 + 1];

// Loops left by a jump out of them (a return, the end of the event) free their cursors, so the next
// loop that takes the entry starts at its beginning.
inline void FreeForeachEntries(int32 above, int32 upTo)
{
    for (int32 i = above + 1; i <= upTo && i < LEGACY_SCRIPTSTACK_SIZE; ++i) foreachStack[i] = -1;
}

void LogScriptFault(int32 pc, const char *fault)
{
    const uint32 slot = (uint32)objectEntityPos;
    const int32 type  = slot < LEGACY_V4_ENTITY_COUNT ? objectEntityList[slot].type : 0;
    PrintLog(PRINT_NORMAL, "v4 script of object type %d (%s) ended at code position %d: %s", type, Printable(typeNames[type]).text, pc, fault);
}

inline bool Compare(int32 kind, int32 x, int32 y)
{
    switch (kind) {
        case 0: return x == y;
        case 1: return x > y;
        case 2: return x >= y;
        case 3: return x < y;
        case 4: return x <= y;
        default: return x != y;
    }
}

inline bool Compare(int32 kind, Inputs in) { return Compare(kind, in.v[0], in.v[1]); }

// What one event's run keeps besides its registers: the code position, the current code and
// jump-table starts (only CallFunction and return change them) and the deepest foreach entry used.
struct EventRun {
    int32 pc;
    int32 start;
    int32 jts;
    int32 deepestForeach;
    uint8 event;
};

// A jump of *pc through block b's record entry `field`; false when the record lies outside the table.
inline bool JumpTo(const EventRun &run, int32 b, int32 field, int32 *pc)
{
    const uint32 entry = (uint32)run.jts + (uint32)b + (uint32)field;
    if (entry >= LEGACY_JUMPTABLE_SIZE)
        return false;
    *pc = (int32)((uint32)run.start + (uint32)jumpTable[entry]);
    return true;
}

// The block stack, whose position the machine's loop keeps to itself while it runs the paths of its
// own and hands over to RunInstruction in jumpTableStackPos.
inline bool PushBlock(int32 &depth, int32 b)
{
    if (depth >= LEGACY_SCRIPTSTACK_SIZE - 1)
        return false;
    jumpTableStack[++depth] = b;
    return true;
}

inline bool PopBlock(int32 &depth, int32 *b)
{
    if (depth <= 0)
        return false;
    *b = jumpTableStack[depth--];
    return true;
}

// The block opcodes, each giving its fault or null; `in` holds the registers of the ones with operands.
inline const char *IfBlock(const EventRun &run, int32 &depth, int32 kind, Inputs in, int32 *pc)
{
    if (!Compare(kind, in.v[1], in.v[2]) && !JumpTo(run, in.v[0], 0, pc))
        return "an if block's record lies outside the jump table";
    return PushBlock(depth, in.v[0]) ? nullptr : "too many blocks are open";
}

inline const char *ElseBlock(const EventRun &run, int32 &depth, int32 *pc)
{
    int32 b = 0;
    if (!PopBlock(depth, &b))
        return "else without an open block";
    return JumpTo(run, b, 1, pc) ? nullptr : "an if block's record lies outside the jump table";
}

inline const char *EndBlock(int32 &depth)
{
    int32 b = 0;
    return PopBlock(depth, &b) ? nullptr : "a block ends that was never opened";
}

inline const char *WhileBlock(const EventRun &run, int32 &depth, int32 kind, Inputs in, int32 *pc)
{
    if (Compare(kind, in.v[1], in.v[2]))
        return PushBlock(depth, in.v[0]) ? nullptr : "too many blocks are open";
    return JumpTo(run, in.v[0], 1, pc) ? nullptr : "a while block's record lies outside the jump table";
}

inline const char *LoopBlock(const EventRun &run, int32 &depth, int32 *pc)
{
    int32 b = 0;
    if (!PopBlock(depth, &b))
        return "loop without an open while";
    return JumpTo(run, b, 0, pc) ? nullptr : "a while block's record lies outside the jump table";
}

// Runs an instruction the general way: its operands read, the opcode, the write-back. Gives the
// fault or null; *ended when the event ends.
[[gnu::noinline]] const char *RunInstruction(EventRun &run, const DecodedInstruction &ins, int32 slot, bool *ended)
{
    int32 *const o                  = scriptEng.operands;
    const DecodedOperand *const ops = ins.operands;
    const int32 opcode              = ins.opcode;
    const int32 count               = ins.count;
    int32 &pc                       = run.pc;
    int32 &start                    = run.start;
    int32 &jts                      = run.jts;
    int32 &deepestForeach           = run.deepestForeach;
    const uint8 scriptEvent         = run.event;
    const auto jumpTo               = [&run](int32 b, int32 field) { return JumpTo(run, b, field, &run.pc); };
    const auto pushBlock            = [](int32 b) { return PushBlock(jumpTableStackPos, b); };
    const auto popBlock             = [](int32 *b) { return PopBlock(jumpTableStackPos, b); };

    if (ins.simple)
        ReadSimpleOperands(ops, count, slot, o);
    else if (count)
        ReadDecodedOperands(ops, count, machineTraits, scriptEng.arrayPosition, slot, o, scriptCode, LEGACY_SCRIPTCODE_SIZE, scriptText,
                            [](int32 variable, int32 index, int32 *value) { ReadVariable(variable, index, value); });

    const char *fault = nullptr;
    bool writeBack    = opcodeShape.writesBack[opcode];
    int32 b           = 0;
    switch (opcode) {
        case 0: *ended = true; break;

        // ---- arithmetic ----
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 94:
        case 130: o[0] = Arithmetic(opcode, o[0], o[1]); break;

        case 15: scriptEng.checkResult = o[0] == o[1]; break;
        case 16: scriptEng.checkResult = o[0] > o[1]; break;
        case 17: scriptEng.checkResult = o[0] < o[1]; break;
        case 18: scriptEng.checkResult = o[0] != o[1]; break;

        // ---- blocks ----
        case 19:
        case 20:
        case 21:
        case 22:
        case 23:
        case 24: fault = IfBlock(run, jumpTableStackPos, opcode - 19, Inputs{ { o[0], o[1], o[2] } }, &pc); break;
        case 25: fault = ElseBlock(run, jumpTableStackPos, &pc); break;
        case 26:
        case 39: fault = EndBlock(jumpTableStackPos); break;
        case 27:
        case 28:
        case 29:
        case 30:
        case 31:
        case 32: fault = WhileBlock(run, jumpTableStackPos, opcode - 27, Inputs{ { o[0], o[1], o[2] } }, &pc); break;
        case 33: fault = LoopBlock(run, jumpTableStackPos, &pc); break;

        case 34:
        case 35: {
            const bool active = opcode == 34;
            if (active ? (o[1] < 0 || o[1] >= LEGACY_V4_TYPEGROUP_COUNT) : (o[1] < 0 || o[1] >= LEGACY_OBJECTTYPE_COUNT)) {
                if (!jumpTo(o[0], 1))
                    fault = "a foreach block's record lies outside the jump table";
                break;
            }
            if (foreachStackPos >= LEGACY_SCRIPTSTACK_SIZE - 1) {
                fault = "too many foreach loops are open";
                break;
            }
            int32 &cursor = foreachStack[++foreachStackPos];
            if (foreachStackPos > deepestForeach)
                deepestForeach = foreachStackPos;
            bool found = false;
            if (active) {
                const TypeGroupList &group = objectTypeGroupList[o[1]];
                ++cursor;
                if (cursor >= 0 && cursor < group.listSize && cursor < LEGACY_V4_ACTIVE_ENTITIES) {
                    o[2]  = group.entityRefs[cursor];
                    found = true;
                }
            }
            else {
                const int32 last = scriptEvent == 2 ? LEGACY_V4_TEMPENTITY_START - 1 : LEGACY_V4_ACTIVE_ENTITIES - 1;
                for (++cursor; cursor >= 0 && cursor <= last; ++cursor) {
                    if (objectEntityList[cursor].type == o[1]) {
                        o[2]  = cursor;
                        found = true;
                        break;
                    }
                }
            }
            if (found) {
                if (!pushBlock(o[0]))
                    fault = "too many blocks are open";
                writeBack = true;
            }
            else {
                cursor = -1;
                --foreachStackPos;
                if (!jumpTo(o[0], 1))
                    fault = "a foreach block's record lies outside the jump table";
            }
            break;
        }
        case 36:
            if (foreachStackPos <= 0 || !popBlock(&b)) {
                fault = "next without an open foreach";
                break;
            }
            --foreachStackPos;
            if (!jumpTo(b, 0))
                fault = "a foreach block's record lies outside the jump table";
            break;

        case 37: {
            if (!pushBlock(o[0])) {
                fault = "too many blocks are open";
                break;
            }
            const uint32 record = (uint32)jts + (uint32)o[0];
            if (record >= LEGACY_JUMPTABLE_SIZE - 3) {
                fault = "a switch block's record lies outside the jump table";
                break;
            }
            const int32 low = jumpTable[record], high = jumpTable[record + 1];
            if (o[1] < low || o[1] > high) {
                jumpTo(o[0], 2);
            }
            else if (!jumpTo(o[0], (int32)(4 + (int64)o[1] - low))) {
                fault = "a switch block's record lies outside the jump table";
            }
            break;
        }
        case 38:
            if (!popBlock(&b))
                fault = "break without an open switch";
            else if (!jumpTo(b, 3))
                fault = "a switch block's record lies outside the jump table";
            break;

        // ---- functions ----
        case 106: {
            if ((uint32)o[0] >= LEGACY_FUNCTION_COUNT) {
                fault = "call of a function number outside the function list";
                break;
            }
            if (functionStackPos + 3 > LEGACY_SCRIPTSTACK_SIZE) {
                fault = "too many nested function calls";
                break;
            }
            const int32 depth       = functionStackPos / 3;
            callBlockDepth[depth]   = jumpTableStackPos;
            callForeachDepth[depth] = foreachStackPos;
            functionStack[functionStackPos++] = pc;
            functionStack[functionStackPos++] = jts;
            functionStack[functionStackPos++] = start;
            const ScriptEntryPoint &entry = scriptFunctionList[o[0]].entryPoint;
            start = entry.scriptCodePtr;
            pc    = start;
            jts   = entry.jumpTablePtr;
            break;
        }
        case 107: {
            if (functionStackPos < 3) {
                *ended = true;
                break;
            }
            start = functionStack[--functionStackPos];
            jts   = functionStack[--functionStackPos];
            pc    = functionStack[--functionStackPos];
            const int32 depth = functionStackPos / 3;
            jumpTableStackPos = callBlockDepth[depth];
            FreeForeachEntries(callForeachDepth[depth], deepestForeach);
            foreachStackPos = callForeachDepth[depth];
            break;
        }

        default: {
            Entity *entity = &objectEntityList[slot];
            OpcodeContext context{ o, entity, &objectScriptList[entity->type], scriptEvent };
            RunOpcode(opcode, context);
            // SetTableValue writes a word of the code array.
            if (opcode == 128)
                NoteDecodedCodeWrite(decodedCode, (int64)o[2] + 1 + o[1]);
            break;
        }
    }
    if (!fault && writeBack && ins.variables)
        WriteBackDecodedOperands(ops, ins.variables, machineTraits, scriptEng.arrayPosition, &objectEntityPos, o,
                                 [](int32 variable, int32 index, int32 value) { WriteVariable(variable, index, value); });
    return fault;
}

} // namespace
} // namespace Zelk::Legacy::v4

void Legacy::v4::ProcessScript(int32 scriptCodeStart, int32 jumpTableStart, uint8 scriptEvent)
{
    jumpTableStackPos = 0;
    functionStackPos  = 0;
    foreachStackPos   = 0;

    int32 *const o       = scriptEng.operands;
    int32 budget         = eventInstructionBudget;
    DecodedCode &decoded = decodedCode;
    TrustDecodedCode(decoded, scriptCodePos);
    EventRun run = { scriptCodeStart, scriptCodeStart, jumpTableStart, 0, scriptEvent };
    int32 pc     = scriptCodeStart;
    int32 blocks = 0; // jumpTableStackPos

    // Only a write to stage.entityPos moves the current entity inside an event, and it refuses slots
    // outside the list: the slot the caller gives is checked once.
    if ((uint32)objectEntityPos >= LEGACY_V4_ENTITY_COUNT) {
        LogScriptFault(pc, "the current entity lies outside the entity list");
        return;
    }

    const char *fault             = nullptr;
    const DecodedInstruction *ins = nullptr; // the record that follows the last one run, when known
    for (;;) {
        if (--budget < 0) {
            fault = "the event ran past its instruction budget";
            break;
        }
        if (!ins) {
            if ((uint32)pc < (uint32)decoded.trusted && decoded.entry[pc])
                ins = &decoded.instructions[decoded.entry[pc] - 1];
            else if (!(ins = DecodeInstructionAt(pc, &fault)))
                break;
        }
        const DecodedOperand *const ops = ins->operands;
        const intptr_t slot             = objectEntityPos;
        scriptText[0]                   = 0;
        pc                          = ins->next;

        // The paths that need none of the general way's steps; the rest run the general way.
        switch (ins->path) {
            case 1 + 1: RunArithmetic<1>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + 2: RunArithmetic<2>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + 3: RunArithmetic<3>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + 4: RunArithmetic<4>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + 5: RunArithmetic<5>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + 6: RunArithmetic<6>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + 7: RunArithmetic<7>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + 8: RunArithmetic<8>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + 9: RunArithmetic<9>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + 10: RunArithmetic<10>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + 11: RunArithmetic<11>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + 12: RunArithmetic<12>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + 13: RunArithmetic<13>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + 14: RunArithmetic<14>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + 94: RunArithmetic<94>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + 130: RunArithmetic<130>(ops, slot, o), ins = ins->sequential ? ins + 1 : nullptr; continue;
            case 1 + 15: scriptEng.checkResult = Compare(0, ReadSimpleInputs<2>(ops, slot, o)); break;
            case 1 + 16: scriptEng.checkResult = Compare(1, ReadSimpleInputs<2>(ops, slot, o)); break;
            case 1 + 17: scriptEng.checkResult = Compare(3, ReadSimpleInputs<2>(ops, slot, o)); break;
            case 1 + 18: scriptEng.checkResult = Compare(5, ReadSimpleInputs<2>(ops, slot, o)); break;
            case 1 + 19: fault = IfBlock(run, blocks, 0, ReadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + 20: fault = IfBlock(run, blocks, 1, ReadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + 21: fault = IfBlock(run, blocks, 2, ReadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + 22: fault = IfBlock(run, blocks, 3, ReadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + 23: fault = IfBlock(run, blocks, 4, ReadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + 24: fault = IfBlock(run, blocks, 5, ReadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + 25: fault = ElseBlock(run, blocks, &pc); break;
            case 1 + 26:
            case 1 + 39: fault = EndBlock(blocks); break;
            case 1 + 27: fault = WhileBlock(run, blocks, 0, ReadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + 28: fault = WhileBlock(run, blocks, 1, ReadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + 29: fault = WhileBlock(run, blocks, 2, ReadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + 30: fault = WhileBlock(run, blocks, 3, ReadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + 31: fault = WhileBlock(run, blocks, 4, ReadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + 32: fault = WhileBlock(run, blocks, 5, ReadSimpleInputs<3>(ops, slot, o), &pc); break;
            case 1 + 33: fault = LoopBlock(run, blocks, &pc); break;
            default: {
                bool ended = false;
                run.pc            = pc;
                jumpTableStackPos = blocks;
                fault             = RunInstruction(run, *ins, (int32)slot, &ended);
                pc                = run.pc;
                blocks            = jumpTableStackPos;
                if (ended && !fault)
                    goto done;
                break;
            }
        }
        if (fault) {
            pc = ins->position;
            break;
        }
        ins = pc == ins->next && ins->sequential ? ins + 1 : nullptr;
    }
done:
    jumpTableStackPos = blocks;
    if (fault)
        LogScriptFault(pc, fault);
    FreeForeachEntries(0, run.deepestForeach);
    foreachStackPos = 0;
}
