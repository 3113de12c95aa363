#pragma once
// The instruction loop both script machines run, written once over a generation record: the cycle
// over the pre-decoded code with its guards, budget and frame share, the arithmetic, comparisons and
// block opcodes, the block and call stacks, and the fault lines; and each opcode's shape, built from
// its row in the generation's table. Each generation's machine gives its record and keeps only what
// differs: its own opcodes and its variables.

#include "core/Log.hpp"
#include "core/Types.hpp"
#include "legacy/presentation/LegacyDrawing.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/scripts/LegacyMachineOps.hpp"
#include "legacy/scripts/LegacyScript.hpp"

#include <initializer_list>

namespace Zelk
{
namespace Legacy
{

// What the loop needs of a generation G, as static members:
//   Op                               its OpcodeNumbers record; opcodes 0-33 are alike in both tables
//   name, eventNames, eventNameCount its name and its events' in the fault lines
//   opcodeCount, entityCount, operandCount, traits
//   shape                            operands, outputs, writesBack, arithmetic, endsRun and weight
//                                    by opcode
//   state                            its record, whose scriptStore, scriptEng (the registers),
//                                    objectEntityList, scriptText (the string-operand buffer) and
//                                    decodedCode (the records of the code) the loop runs on
//   Slot()                           the record's current entity slot
//   slotMoves                        whether an instruction may move the current entity (read again
//                                    before each); else the slot is read once at the event's start
//   namesLastInstruction             whether the budget running out and a position outside the code
//                                    are logged at the instruction that ran last (else at the position
//                                    reached)
//   callOpcode, returnOpcode, absOpcode (-2 when the generation has none)
//   JumpEntry(jumps, b, k)           the jump-table entry k of block b's record, as the generation works
//                                    it out
//   faultCurrent, faultIfRecord, faultWhileRecord, faultSwitchRecord, faultElse, faultEnd,
//   faultLoop, faultBreak            its fault texts
//   Classify, Read, Write            its variables
//   PastOutputs(op)                  the outputs left unread when an instruction runs past the code
//   BeginEvent(), StartInstruction(), EndEvent(run), OnCall(call), OnReturn(call, run)
//   RunOwn(run, op, slot, writeBack) every opcode the loop does not run itself, through the handler
//                                    at its number in the generation's table: its fault or null

// What the loop needs to know of each opcode: its operand count, the operands it assigns without
// reading them first, whether its registers go back into the variables named as operands, whether
// the loop computes it as arithmetic, whether it ends a run of straight code (what follows is other
// code or data), and what it takes of the frame's share beside its instruction.
template <int32 Count> struct OpcodeShape {
    uint8 operands[Count];
    uint8 outputs[Count];
    bool writesBack[Count];
    bool arithmetic[Count];
    bool endsRun[Count];
    int32 weight[Count];
};

// The values of the shape columns of an opcode row (ScriptTableV3.inc, ScriptTableV4.inc), each
// named here as the row writes it after the prefix, so that a misspelt value stops the build. The
// outputs are bits by operand, o0 the lowest.
#define LEGACY_SHAPE_WRITES_BACK   (true)
#define LEGACY_SHAPE_NO_WRITE_BACK (false)
#define LEGACY_SHAPE_ARITHMETIC     (true)
#define LEGACY_SHAPE_NOT_ARITHMETIC (false)
#define LEGACY_SHAPE_OUT_NONE      (0u)
#define LEGACY_SHAPE_OUT_O0        (1u)
#define LEGACY_SHAPE_OUT_O0_O1     (3u)

// An opcode row as the shape reads it. A generation lists its rows with LEGACY_OPCODE defined as
// LEGACY_OPCODE_SHAPE_ROW around its table's include, and builds its shape from them (ShapeOfRows).
struct OpcodeShapeRow {
    int32 operands;
    uint32 outputs;
    bool writesBack;
    int32 weight;
    bool arithmetic;
};
#define LEGACY_OPCODE_SHAPE_ROW(number, ident, name, operands, writeBack, outputs, weight, arithmetic, meaning) \
    { operands, LEGACY_SHAPE_##outputs, LEGACY_SHAPE_##writeBack, LEGACY_WEIGHT_##weight, LEGACY_SHAPE_##arithmetic },

// A generation's shape, each opcode as its row says; a run of straight code ends at End and at the
// opcode that returns from a function.
template <int32 Count> constexpr OpcodeShape<Count> ShapeOfRows(const OpcodeShapeRow (&rows)[Count], int32 endOpcode, int32 returnOpcode)
{
    OpcodeShape<Count> shape{};
    for (int32 op = 0; op < Count; ++op) {
        shape.operands[op]   = (uint8)rows[op].operands;
        shape.outputs[op]    = (uint8)rows[op].outputs;
        shape.writesBack[op] = rows[op].writesBack;
        shape.arithmetic[op] = rows[op].arithmetic;
        shape.weight[op]     = rows[op].weight;
    }
    shape.endsRun[endOpcode] = shape.endsRun[returnOpcode] = true;
    return shape;
}

// Whether every opcode of a shape takes at most the operands the machine has registers for.
template <int32 Count> constexpr bool OperandsWithin(const OpcodeShape<Count> &shape, int32 registers)
{
    for (int32 op = 0; op < Count; ++op) {
        if (shape.operands[op] > registers)
            return false;
    }
    return true;
}

// What one event's run keeps besides its registers: the code position, the current code and
// jump-record starts (only a call and a return change them) and the deepest foreach entry used.
struct EventRun {
    int32 pc;
    int32 code;
    int32 jumps;
    int32 deepestForeach;
    uint8 event;
};

// The comparisons, in the order the if and while opcodes number them.
enum ScriptComparisons {
    COMPARE_EQUAL,
    COMPARE_GREATER,
    COMPARE_GREATER_OR_EQUAL,
    COMPARE_LOWER,
    COMPARE_LOWER_OR_EQUAL,
    COMPARE_NOT_EQUAL,
};

inline bool Compare(int32 kind, int32 x, int32 y)
{
    switch (kind) {
        case COMPARE_EQUAL: return x == y;
        case COMPARE_GREATER: return x > y;
        case COMPARE_GREATER_OR_EQUAL: return x >= y;
        case COMPARE_LOWER: return x < y;
        case COMPARE_LOWER_OR_EQUAL: return x <= y;
        default: return x != y;
    }
}

// The loop's attributes. Each of its paths keeps its own dispatch, which GCC would otherwise merge
// into one shared jump (its cross-jumping), where a processor predicts each path's successor worse.
#if defined(__GNUC__) && !defined(__clang__)
#define LEGACY_LOOP_ATTRIBUTES [[gnu::noinline, gnu::aligned(64), gnu::optimize("no-crossjumping", "no-tree-slp-vectorize")]]
#else
#define LEGACY_LOOP_ATTRIBUTES [[gnu::noinline, gnu::aligned(64)]]
#endif

#define LEGACY_FAULT_OPEN    "too many blocks are open"
#define LEGACY_FAULT_OUTSIDE "the code position lies outside the script code"

// Whether MachineLoop's Arithmetic computes opcode `op` of generation G, by the identifiers it knows,
// and whether every row marked ARITHMETIC names one of them.
template <typename G> constexpr bool ComputedByArithmetic(int32 op)
{
    using Op = typename G::Op;
    for (int32 known : { (int32)Op::EQUAL, (int32)Op::ADD, (int32)Op::SUB, (int32)Op::INC, (int32)Op::DEC, (int32)Op::MUL, (int32)Op::DIV,
                         (int32)Op::SH_R, (int32)Op::SH_L, (int32)Op::AND, (int32)Op::OR, (int32)Op::XOR, (int32)Op::MOD, (int32)Op::FLIP_SIGN,
                         (int32)Op::NOT, G::absOpcode }) {
        if (op == known)
            return true;
    }
    return false;
}
template <typename G> constexpr bool ArithmeticRowsComputed()
{
    for (int32 op = 0; op < G::opcodeCount; ++op) {
        if (G::shape.arithmetic[op] && !ComputedByArithmetic<G>(op))
            return false;
    }
    return true;
}

// The loop's own paths, by which it runs the record of an instruction whose operands are all simple:
// one for each arithmetic opcode, comparison and block opcode it computes itself, each with its kind
// a constant there; every other record runs the general way. Each path of an opcode with operands
// has a twin, PATH_DIRECT places further, for a record none of whose operands is a current-entity
// field: its operands are read at their words without the slot. The lists name the opcodes in the
// order of their paths.
#define LEGACY_ARITHMETIC_PATHS(X) X(EQUAL) X(ADD) X(SUB) X(INC) X(DEC) X(MUL) X(DIV) X(SH_R) X(SH_L) X(AND) X(OR) X(XOR) X(MOD) X(FLIP_SIGN) X(NOT)
#define LEGACY_COMPARE_PATHS(X)                                                                                                                       \
    X(EQUAL, COMPARE_EQUAL)                                                                                                                           \
    X(GREATER, COMPARE_GREATER)                                                                                                                       \
    X(GREATER_OR_EQUAL, COMPARE_GREATER_OR_EQUAL)                                                                                                     \
    X(LOWER, COMPARE_LOWER) X(LOWER_OR_EQUAL, COMPARE_LOWER_OR_EQUAL) X(NOT_EQUAL, COMPARE_NOT_EQUAL)
#define LEGACY_CHECK_PATHS(X) X(EQUAL, COMPARE_EQUAL) X(GREATER, COMPARE_GREATER) X(LOWER, COMPARE_LOWER) X(NOT_EQUAL, COMPARE_NOT_EQUAL)

enum LoopPaths : uint8 {
    PATH_GENERAL,
    PATH_THROUGH, // a record's `follow` when no record follows it straight
#define LEGACY_PATH_NAME(op) PATH_##op,
    LEGACY_ARITHMETIC_PATHS(LEGACY_PATH_NAME)
#undef LEGACY_PATH_NAME
    PATH_ABS,
#define LEGACY_PATH_NAME(kind, compare) PATH_CHECK_##kind,
    LEGACY_CHECK_PATHS(LEGACY_PATH_NAME)
#undef LEGACY_PATH_NAME
#define LEGACY_PATH_NAME(kind, compare) PATH_IF_##kind,
    LEGACY_COMPARE_PATHS(LEGACY_PATH_NAME)
#undef LEGACY_PATH_NAME
#define LEGACY_PATH_NAME(kind, compare) PATH_W_##kind,
    LEGACY_COMPARE_PATHS(LEGACY_PATH_NAME)
#undef LEGACY_PATH_NAME
    PATH_ELSE,
    PATH_ENDIF,
    PATH_ENDSWITCH,
    PATH_LOOP,
    PATH_END,
    PATH_COUNT,
    PATH_DIRECT     = PATH_COUNT - PATH_EQUAL,              // from a path with operands to its twin, past the paths above
    PATH_TABLE_SIZE = PATH_COUNT + PATH_ELSE - PATH_EQUAL,  // the paths and the twins
};
static_assert(PATH_THROUGH == LEGACY_PATH_THROUGH);

template <typename G> struct MachineLoop {
    using Op = typename G::Op;
    static_assert(Op::IF_NOT_EQUAL - Op::IF_EQUAL == COMPARE_NOT_EQUAL && Op::W_NOT_EQUAL - Op::W_EQUAL == COMPARE_NOT_EQUAL);
    static_assert(Op::CHECK_GREATER == Op::CHECK_EQUAL + 1 && Op::CHECK_LOWER == Op::CHECK_EQUAL + 2 && Op::CHECK_NOT_EQUAL == Op::CHECK_EQUAL + 3);
    static_assert(OperandsWithin(G::shape, G::operandCount), "an opcode row takes more operands than the machine has registers");
    static_assert(ArithmeticRowsComputed<G>(), "an opcode row marked ARITHMETIC names an opcode the loop's Arithmetic does not compute");

    // ---- arithmetic ----
    // o0 from o0 and o1, wrapping as the bits of 32-bit words do.
    static int32 Arithmetic(int32 op, int32 x, int32 y)
    {
        switch (op) {
            case Op::EQUAL: return y;
            case Op::ADD: return WrapAdd(x, y);
            case Op::SUB: return WrapSub(x, y);
            case Op::INC: return WrapAdd(x, 1);
            case Op::DEC: return WrapSub(x, 1);
            case Op::MUL: return (int32)((uint32)x * (uint32)y);
            case Op::DIV: return ScriptDivide(x, y);
            case Op::SH_R: return ScriptShiftRight(x, y);
            case Op::SH_L: return ScriptShiftLeft(x, y);
            case Op::AND: return x & y;
            case Op::OR: return x | y;
            case Op::XOR: return x ^ y;
            case Op::MOD: return ScriptModulo(x, y);
            case Op::FLIP_SIGN: return WrapSub(0, x);
            case Op::NOT: return ~x;
            default: return x < 0 ? WrapSub(0, x) : x; // Abs
        }
    }


    // An arithmetic opcode on the loop's own path: every operand simple, the first a variable.
    template <int32 Opcode, bool Direct> static void RunArithmetic(const DecodedOperand *ops, intptr_t slot, int32 *o)
    {
        constexpr bool unary = Opcode == Op::INC || Opcode == Op::DEC || Opcode == Op::FLIP_SIGN || Opcode == Op::NOT || Opcode == G::absOpcode;
        int32 *const x       = SimpleWordOf<Direct>(ops[0], slot);
        int32 y              = 0;
        if (!unary)
            o[1] = y = *SimpleWordOf<Direct>(ops[1], slot);
        o[0] = *x = Arithmetic(Opcode, *x, y);
    }

    // CheckEqual, CheckGreater, CheckLower and CheckNotEqual: o0 against o1.
    static bool Check(int32 op, int32 x, int32 y)
    {
        static constexpr uint8 kinds[4] = { COMPARE_EQUAL, COMPARE_GREATER, COMPARE_LOWER, COMPARE_NOT_EQUAL };
        return Compare(kinds[op - Op::CHECK_EQUAL], x, y);
    }

    // The loop's path of each opcode it runs itself (PATH_GENERAL for the rest).
    static constexpr auto pathOf = [] {
        struct {
            uint8 of[G::opcodeCount];
        } paths{};
#define LEGACY_PATH_OF(op) paths.of[Op::op] = PATH_##op;
        LEGACY_ARITHMETIC_PATHS(LEGACY_PATH_OF)
#undef LEGACY_PATH_OF
        if (G::absOpcode >= 0)
            paths.of[G::absOpcode] = PATH_ABS;
#define LEGACY_PATH_OF(kind, compare) paths.of[Op::CHECK_##kind] = PATH_CHECK_##kind;
        LEGACY_CHECK_PATHS(LEGACY_PATH_OF)
#undef LEGACY_PATH_OF
#define LEGACY_PATH_OF(kind, compare) paths.of[Op::IF_##kind] = PATH_IF_##kind, paths.of[Op::W_##kind] = PATH_W_##kind;
        LEGACY_COMPARE_PATHS(LEGACY_PATH_OF)
#undef LEGACY_PATH_OF
        paths.of[Op::ELSE]      = PATH_ELSE;
        paths.of[Op::ENDIF]     = PATH_ENDIF;
        paths.of[Op::ENDSWITCH] = PATH_ENDSWITCH;
        paths.of[Op::LOOP]      = PATH_LOOP;
        // End ends the event; were it to weigh anything, the general way charges it.
        paths.of[Op::END] = G::shape.weight[Op::END] ? PATH_GENERAL : PATH_END;
        return paths;
    }();

    // A record takes the loop's own path when its operands are all simple: a comparison or a block
    // opcode; an arithmetic opcode whose first operand names a variable and whose second does not
    // name the same one: every variable operand goes back, but the second goes back with the value it
    // was read with into a word nothing else wrote, so the store of the result is the whole
    // write-back. Every other record runs the general way.
    static uint8 ChoosePath(const DecodedInstruction &record, const DecodedOperand *operands)
    {
        const int32 op = record.opcode;
        if (!record.simple)
            return PATH_GENERAL;
        if (G::shape.arithmetic[op]) {
            if (!(record.variables & 1))
                return PATH_GENERAL;
            if (record.count == 2 && operands[1].access == operands[0].access && operands[1].word == operands[0].word)
                return PATH_GENERAL;
        }
        const uint8 path = pathOf.of[op];
        if (path < PATH_EQUAL || path >= PATH_ELSE)
            return path;
        for (int32 i = 0; i < record.count; ++i) {
            if (operands[i].access == DECODED_SLOTWORD)
                return path;
        }
        return (uint8)(path + PATH_DIRECT);
    }

    // ---- jumps and the block stack ----
    // Moves *pc through entry k of block b's record: `recordFault` when the entry lies outside the
    // jump table, the jump fault when the position lies outside the running code.
    static const char *Jump(const EventRun &run, int32 b, int64 k, int32 *pc, const char *recordFault)
    {
        return JumpThrough(G::state.scriptStore.jumpTable, run.code, G::JumpEntry(run.jumps, b, k), pc, recordFault);
    }

    // The block stack, whose position the loop keeps to itself while it runs the paths of its own and
    // hands over to the general way in the store's jumpTableStackPos. A push first moves the position,
    // so entry 0 is never used.
    static bool OpenBlock(int32 &depth, int32 b)
    {
        if (depth >= LEGACY_SCRIPTSTACK_SIZE - 1)
            return false;
        G::state.scriptStore.jumpTableStack[++depth] = b;
        return true;
    }
    static bool CloseBlock(int32 &depth, int32 *b)
    {
        if (depth <= 0)
            return false;
        *b = G::state.scriptStore.jumpTableStack[depth--];
        return true;
    }

    // A failed if goes to its else part and still opens its block, which its endif or else closes; a
    // failed while leaves the loop without opening it. `in` holds the block and the two values.
    static const char *IfBlock(const EventRun &run, int32 &depth, int32 kind, SimpleInputs in, int32 *pc)
    {
        if (!Compare(kind, in.v[1], in.v[2])) {
            if (const char *fault = Jump(run, in.v[0], 0, pc, G::faultIfRecord))
                return fault;
        }
        return OpenBlock(depth, in.v[0]) ? nullptr : LEGACY_FAULT_OPEN;
    }
    static const char *WhileBlock(const EventRun &run, int32 &depth, int32 kind, SimpleInputs in, int32 *pc)
    {
        if (Compare(kind, in.v[1], in.v[2]))
            return OpenBlock(depth, in.v[0]) ? nullptr : LEGACY_FAULT_OPEN;
        return Jump(run, in.v[0], 1, pc, G::faultWhileRecord);
    }
    // else leaves through entry 1, loop goes back through entry 0, break leaves through entry 3.
    static const char *CloseAndJump(const EventRun &run, int32 &depth, int32 k, int32 *pc, const char *unopened, const char *recordFault)
    {
        int32 b = 0;
        if (!CloseBlock(depth, &b))
            return unopened;
        return Jump(run, b, k, pc, recordFault);
    }
    // endif and endswitch only close.
    static const char *EndBlock(int32 &depth)
    {
        int32 b = 0;
        return CloseBlock(depth, &b) ? nullptr : G::faultEnd;
    }
    // The record: lowest and highest case, default, end, then one entry per case value.
    static const char *SwitchBlock(const EventRun &run, int32 &depth, int32 b, int32 value, int32 *pc)
    {
        if (!OpenBlock(depth, b))
            return LEGACY_FAULT_OPEN;
        const uint64 record = (uint64)G::JumpEntry(run.jumps, b, 0);
        if (record >= LEGACY_JUMPTABLE_SIZE - 3)
            return G::faultSwitchRecord;
        const int32 lowest = G::state.scriptStore.jumpTable[record], highest = G::state.scriptStore.jumpTable[record + 1];
        const bool inside  = value >= lowest && value <= highest;
        return Jump(run, b, inside ? 4 + (int64)value - lowest : 2, pc, G::faultSwitchRecord);
    }

    // ---- calls ----
    // A call keeps three words, the return position and the caller's two starts, and the caller's
    // block depth beside them (and what else the generation keeps, OnCall), so that a function that
    // returns from inside a block hands the caller back its own.
    static inline int32 callBlockDepth[LEGACY_SCRIPTSTACK_SIZE / 3 + 1];

    static const char *CallFunction(EventRun &run, int32 function)
    {
        if ((uint32)function >= LEGACY_FUNCTION_COUNT)
            return "call of a function number outside the function list";
        auto &store  = G::state.scriptStore;
        int32 &depth = store.functionStackPos;
        if (depth > LEGACY_SCRIPTSTACK_SIZE - 3)
            return "too many nested function calls";
        callBlockDepth[depth / 3] = store.jumpTableStackPos;
        G::OnCall(depth / 3);
        store.functionStack[depth++]  = run.pc;
        store.functionStack[depth++]  = run.jumps;
        store.functionStack[depth++]  = run.code;
        const ScriptEntryPoint &entry = store.scriptFunctionList[function].entryPoint;
        run.code                      = entry.scriptCodePtr;
        run.jumps                     = entry.jumpTablePtr;
        run.pc                        = run.code;
        return nullptr;
    }

    // With no call open, the return ends the event.
    static void Return(EventRun &run, bool *ended)
    {
        auto &store = G::state.scriptStore;
        if (store.functionStackPos < 3) {
            *ended = true;
            return;
        }
        int32 &depth            = store.functionStackPos;
        run.code                = store.functionStack[--depth];
        run.jumps               = store.functionStack[--depth];
        run.pc                  = store.functionStack[--depth];
        store.jumpTableStackPos = callBlockDepth[depth / 3];
        G::OnReturn(depth / 3, run);
    }

    // ---- faults ----
    static const char *EventName(uint8 event) { return event < G::eventNameCount ? G::eventNames[event] : "unknown"; }

    static void LogScriptFault(int32 slot, int32 pc, const char *fault, uint8 event)
    {
        const int32 type = (uint32)slot < (uint32)G::entityCount ? G::state.objectEntityList[slot].type : 0;
        if (IsRunawayFault(fault))
            LogRunawayEvent(G::name, type, Printable(G::state.scriptStore.typeNames[type]).text, event, EventName(event), pc, fault);
        else
            LogFlowFault(G::name, type, Printable(G::state.scriptStore.typeNames[type]).text, event, pc, fault);
    }

    // ---- decoding ----
    // The generation's variables, as the operand codec takes them.
    static constexpr auto Read  = [](int32 variable, int32 index, int32 *value) { G::Read(variable, index, value); };
    static constexpr auto Write = [](int32 variable, int32 index, int32 value) { G::Write(variable, index, value); };

    // The record of an instruction that is not kept (past the store's end) lives here while it runs.
    // It keeps no position it went on to.
    static constexpr DecodedInstruction NoJumpRecord()
    {
        DecodedInstruction record{};
        record.jumpPosition = record.jumpRecord = -1;
        return record;
    }
    static inline DecodedInstruction plainInstruction = NoJumpRecord();
    static inline DecodedOperand plainOperands[G::operandCount];

    // The record of the instruction at pc (inside the code) when the machine has none yet: decoded with
    // those after it when it lies in the store's code, else decoded alone into the plain record. Null,
    // with the fault, for an unknown opcode or operands running past the code.
    [[gnu::noinline]] static DecodedInstruction *DecodeInstructionAt(int32 pc, int32 slot, const char **fault)
    {
        const int32 *const code = G::state.scriptStore.scriptCode;
        const int32 opcode      = code[pc];
        if ((uint32)opcode >= (uint32)G::opcodeCount) {
            *fault = "unknown opcode";
            return nullptr;
        }
        static const DecodedOpcodeTable table = { G::shape.operands, G::shape.outputs, G::shape.endsRun, G::opcodeCount };
        if (DecodedInstruction *ins = DecodeAhead(G::state.decodedCode, code, pc, table, G::traits, G::Classify, ChoosePath))
            return ins;
        const int32 count = G::shape.operands[opcode];
        const int32 next  = DecodeOperandForms(code, pc + 1, LEGACY_SCRIPTCODE_SIZE, count, G::traits, G::shape.outputs[opcode], plainOperands,
                                               &plainInstruction.variables, G::Classify);
        if (next < 0) {
            // The operands before the one that runs past are read, as each instruction reads them.
            OperandRecord records[G::operandCount];
            G::StartInstruction();
            DecodeOperands(code, pc + 1, LEGACY_SCRIPTCODE_SIZE, count, G::traits, G::state.scriptEng.arrayPosition, slot, G::state.scriptEng.operands, records,
                           G::state.scriptText, G::PastOutputs(opcode), Read);
            *fault = "the operands run past the script code";
            return nullptr;
        }
        SetDecodedRecord(plainInstruction, plainOperands, pc, next, opcode, count);
        return &plainInstruction;
    }

    // ---- the general way ----
    // An opcode of the generation's own, with the drawers held to what is left of the frame's share
    // once the instruction has paid its weight and its operands: what they took is the opcode's work.
    static const char *RunOwn(EventRun &run, int32 opcode, int32 slot, bool *writeBack)
    {
        const int64 left      = scriptFrameMeter.unitsLeft - G::shape.weight[opcode] - scriptFrameMeter.work;
        const int64 allowance = left <= 0 ? 0
                                : left >= LEGACY_DRAW_WORK_UNLIMITED / LEGACY_DRAW_WORK_PER_INSTRUCTION ? LEGACY_DRAW_WORK_UNLIMITED
                                                                                                       : left * LEGACY_DRAW_WORK_PER_INSTRUCTION;
        scriptFrameMeter.drawWorkLeft = allowance;
        const char *fault             = G::RunOwn(run, opcode, slot, writeBack);
        PayScriptWork(WorkUnits(allowance - scriptFrameMeter.drawWorkLeft, LEGACY_DRAW_WORK_PER_INSTRUCTION));
        scriptFrameMeter.drawWorkLeft = LEGACY_DRAW_WORK_UNLIMITED;
        return fault;
    }

    // An instruction's operands read, the opcode, the write-back. Gives the fault or null; *ended when
    // the event ends.
    [[gnu::noinline]] static const char *RunInstruction(EventRun &run, const DecodedInstruction &ins, int32 slot, bool *ended)
    {
        auto &eng                       = G::state.scriptEng;
        int32 *const o                  = eng.operands;
        const DecodedOperand *const ops = ins.operands;
        const int32 opcode              = ins.opcode;
        const int32 count               = ins.count;

        if (ins.simple) {
            LoadSimpleOperands(ops, count, slot, o);
        }
        else if (count) {
            const int32 characters = ReadDecodedOperands(ops, count, G::traits, eng.arrayPosition, slot, o, G::state.scriptStore.scriptCode,
                                                         LEGACY_SCRIPTCODE_SIZE, G::state.scriptText, Read);
            if (characters)
                PayScriptWork(WorkUnits(characters, LEGACY_CHARACTERS_PER_UNIT));
        }

        const char *fault = nullptr;
        bool writeBack    = G::shape.writesBack[opcode];
        int32 &depth      = G::state.scriptStore.jumpTableStackPos;
        const SimpleInputs in{ { o[0], o[1], o[2] } };
        if (G::shape.arithmetic[opcode])
            o[0] = Arithmetic(opcode, o[0], o[1]);
        else if (opcode >= Op::CHECK_EQUAL && opcode <= Op::CHECK_NOT_EQUAL)
            eng.checkResult = Check(opcode, o[0], o[1]);
        else if (opcode >= Op::IF_EQUAL && opcode <= Op::IF_NOT_EQUAL)
            fault = IfBlock(run, depth, opcode - Op::IF_EQUAL, in, &run.pc);
        else if (opcode >= Op::W_EQUAL && opcode <= Op::W_NOT_EQUAL)
            fault = WhileBlock(run, depth, opcode - Op::W_EQUAL, in, &run.pc);
        else {
            switch (opcode) {
                case Op::END: *ended = true; break;
                case Op::ELSE: fault = CloseAndJump(run, depth, 1, &run.pc, G::faultElse, G::faultIfRecord); break;
                case Op::ENDIF:
                case Op::ENDSWITCH: fault = EndBlock(depth); break;
                case Op::LOOP: fault = CloseAndJump(run, depth, 0, &run.pc, G::faultLoop, G::faultWhileRecord); break;
                case Op::SWITCH: fault = SwitchBlock(run, depth, o[0], o[1], &run.pc); break;
                case Op::BREAK: fault = CloseAndJump(run, depth, 3, &run.pc, G::faultBreak, G::faultSwitchRecord); break;
                case G::callOpcode: fault = CallFunction(run, o[0]); break;
                case G::returnOpcode: Return(run, ended); break;
                default: fault = RunOwn(run, opcode, slot, &writeBack); break;
            }
        }
        if (!fault && writeBack && ins.variables) {
            const int32 *at = G::slotMoves ? &G::Slot() : &slot;
            WriteBackDecodedOperands(ops, ins.variables, G::traits, eng.arrayPosition, at, o, Write);
        }
        return fault;
    }

    // ---- the loop ----
    // One event from its two starts. Each path ends by going on to the next record itself, so that
    // each has its own dispatch: straight into the record after it when it ran none of the code's
    // jumps, else through the code position. The loop keeps the table of its paths, so it is never
    // inlined; it starts on a cache line, so that its speed does not hang on the code the linker puts
    // before it.
    LEGACY_LOOP_ATTRIBUTES static void RunEvent(int32 codeStart, int32 jumpStart, uint8 event)
    {
        auto &store             = G::state.scriptStore;
        store.jumpTableStackPos = 0;
        store.functionStackPos  = 0;
        G::BeginEvent();

        auto &eng            = G::state.scriptEng;
        int32 *const o       = eng.operands;
        DecodedCode &decoded = G::state.decodedCode;
        TrustDecodedCode(decoded, store.scriptCodePos);
        EventRun run = { codeStart, codeStart, jumpStart, 0, event };
        int32 pc     = codeStart;
        int32 blocks = 0; // store.jumpTableStackPos

        // The slot the caller gives is checked once: where an instruction may move the current entity,
        // it refuses slots outside the list.
        const int32 current = G::Slot();
        if ((uint32)current >= (uint32)G::entityCount) {
            LogScriptFault(current, pc, G::faultCurrent, event);
            return;
        }
        // The current slot, widened once here, not at each instruction. Only the general way moves
        // it (a variable written through the generation's functions, an opcode of its own), so a
        // generation whose slot moves reads it again after each instruction run that way.
        intptr_t slot = current;
        // An event of a frame whose share is spent runs nothing.
        EventMeter meter;
        int32 budget; // instructions left in the current grant
        if (!StartEventMeter(meter, &budget))
            return;

        static const void *const paths[] = {
            &&general,
            &&throughFollow,
#define LEGACY_PATH_LABEL(op) &&arithmetic##op,
            LEGACY_ARITHMETIC_PATHS(LEGACY_PATH_LABEL)
#undef LEGACY_PATH_LABEL
            &&arithmeticABS,
#define LEGACY_PATH_LABEL(kind, compare) &&check##kind,
            LEGACY_CHECK_PATHS(LEGACY_PATH_LABEL)
#undef LEGACY_PATH_LABEL
#define LEGACY_PATH_LABEL(kind, compare) &&if##kind,
            LEGACY_COMPARE_PATHS(LEGACY_PATH_LABEL)
#undef LEGACY_PATH_LABEL
#define LEGACY_PATH_LABEL(kind, compare) &&while##kind,
            LEGACY_COMPARE_PATHS(LEGACY_PATH_LABEL)
#undef LEGACY_PATH_LABEL
            &&elsePath, &&closePath, &&closePath, &&loopPath, &&ends,
#define LEGACY_PATH_LABEL(op) &&arithmeticDirect##op,
            LEGACY_ARITHMETIC_PATHS(LEGACY_PATH_LABEL)
#undef LEGACY_PATH_LABEL
            &&arithmeticDirectABS,
#define LEGACY_PATH_LABEL(kind, compare) &&checkDirect##kind,
            LEGACY_CHECK_PATHS(LEGACY_PATH_LABEL)
#undef LEGACY_PATH_LABEL
#define LEGACY_PATH_LABEL(kind, compare) &&ifDirect##kind,
            LEGACY_COMPARE_PATHS(LEGACY_PATH_LABEL)
#undef LEGACY_PATH_LABEL
#define LEGACY_PATH_LABEL(kind, compare) &&whileDirect##kind,
            LEGACY_COMPARE_PATHS(LEGACY_PATH_LABEL)
#undef LEGACY_PATH_LABEL
        };
        static_assert(sizeof(paths) / sizeof(paths[0]) == PATH_TABLE_SIZE, "a path without its place in the table");

        const char *fault       = nullptr;
        DecodedInstruction *ins = &plainInstruction; // the record running
        int32 last              = pc;                // where the last instruction run stood, when no record follows it straight
        const char *decodeFault = nullptr;
        uint8 following         = PATH_GENERAL;      // the path of the record that follows straight

// Goes on into the record after the one that ran: its `follow` names the path of the next record,
// or the way through the code position when none follows straight. `start` begins the next
// instruction as the generation begins each (its string buffer emptied): only after the general
// way, since an instruction of the loop's own writes no string and leaves it as empty as its own
// start did.
#define LEGACY_GO_ON_STRAIGHT(start)                                                                                                                  \
    do {                                                                                                                                               \
        following = ins->follow;                                                                                                                       \
        ++ins;                                                                                                                                         \
        if (--budget < 0)                                                                                                                              \
            goto renewStraight;                                                                                                                        \
        start;                                                                                                                                         \
        goto *paths[following];                                                                                                                        \
    } while (0)
// After a path that may have jumped (pc) or faulted (`step` the fault or null).
#define LEGACY_GO_ON(step, start)                                                                                                                     \
    do {                                                                                                                                               \
        if (const char *const stepFault = (step)) {                                                                                                    \
            fault = stepFault;                                                                                                                         \
            pc    = ins->position;                                                                                                                     \
            goto done;                                                                                                                                 \
        }                                                                                                                                              \
        if (pc != ins->next) {                                                                                                                         \
            if (G::namesLastInstruction)                                                                                                               \
                last = ins->position;                                                                                                                  \
            goto through;                                                                                                                              \
        }                                                                                                                                              \
        LEGACY_GO_ON_STRAIGHT(start);                                                                                                                  \
    } while (0)

    through:
        // The instruction at pc, which no record ran straight into.
        if (--budget < 0 && (fault = RenewGrant(meter, &budget))) {
            if (G::namesLastInstruction)
                pc = last;
            goto done;
        }
    lookUp:
        // From the record that ran (the plain one at the event's start): the record it went on to
        // last, when it goes on to the same position; else the record there, which it keeps.
        if ((uint32)pc < (uint32)decoded.trusted && pc == ins->jumpPosition) [[likely]] {
            ins = &decoded.instructions[ins->jumpRecord];
        }
        else if ((uint32)pc < (uint32)decoded.trusted && decoded.entry[pc]) {
            const int32 record = decoded.entry[pc] - 1;
            if (ins != &plainInstruction) {
                ins->jumpPosition = pc;
                ins->jumpRecord   = record;
            }
            ins = &decoded.instructions[record];
        }
        else if ((uint32)pc >= LEGACY_SCRIPTCODE_SIZE) {
            fault = LEGACY_FAULT_OUTSIDE;
            if (G::namesLastInstruction)
                pc = last;
            goto done;
        }
        else if (!(ins = DecodeInstructionAt(pc, (int32)slot, &decodeFault))) {
            fault = decodeFault;
            goto done;
        }
        G::StartInstruction();
        goto *paths[ins->path];

    throughFollow:
        // No record follows the one that ran (ins[-1]) straight: the instruction at its next, whose
        // share of the budget is paid.
        --ins;
        if (G::namesLastInstruction)
            last = ins->position;
        pc = ins->next;
        goto lookUp;

    renewStraight:
        // The grant is used: the line names the instruction that ran last (ins[-1]), or the position
        // reached.
        if ((fault = RenewGrant(meter, &budget))) {
            pc = G::namesLastInstruction ? ins[-1].position : ins[-1].next;
            goto done;
        }
        G::StartInstruction();
        goto *paths[following];

#define LEGACY_ARITHMETIC_PATH_OF(name, opcode)                                                                                                       \
    arithmetic##name : RunArithmetic<opcode, false>(ins->operands, slot, o);                                                                           \
    LEGACY_GO_ON_STRAIGHT();                                                                                                                           \
    arithmeticDirect##name : RunArithmetic<opcode, true>(ins->operands, slot, o);                                                                      \
    LEGACY_GO_ON_STRAIGHT();
#define LEGACY_ARITHMETIC_PATH(op) LEGACY_ARITHMETIC_PATH_OF(op, Op::op)
        LEGACY_ARITHMETIC_PATHS(LEGACY_ARITHMETIC_PATH)
        // A generation without Abs has no record on these paths.
        LEGACY_ARITHMETIC_PATH_OF(ABS, G::absOpcode)
#undef LEGACY_ARITHMETIC_PATH
#undef LEGACY_ARITHMETIC_PATH_OF

#define LEGACY_CHECK_PATH(kind, compare, variant, direct)                                                                                             \
    check##variant##kind : {                                                                                                                           \
        const SimpleInputs in = LoadSimpleInputs<2, direct>(ins->operands, slot, o);                                                                   \
        eng.checkResult       = Compare(compare, in.v[0], in.v[1]);                                                                                    \
        LEGACY_GO_ON_STRAIGHT();                                                                                                                       \
    }
#define LEGACY_BLOCK_PATH(kind, compare, variant, direct)                                                                                             \
    if##variant##kind : pc = ins->next;                                                                                                                \
    LEGACY_GO_ON(IfBlock(run, blocks, compare, LoadSimpleInputs<3, direct>(ins->operands, slot, o), &pc), );                                           \
    while##variant##kind : pc = ins->next;                                                                                                             \
    LEGACY_GO_ON(WhileBlock(run, blocks, compare, LoadSimpleInputs<3, direct>(ins->operands, slot, o), &pc), );
#define LEGACY_CHECK_PATHS_OF(kind, compare) LEGACY_CHECK_PATH(kind, compare, , false) LEGACY_CHECK_PATH(kind, compare, Direct, true)
#define LEGACY_BLOCK_PATHS_OF(kind, compare) LEGACY_BLOCK_PATH(kind, compare, , false) LEGACY_BLOCK_PATH(kind, compare, Direct, true)
        LEGACY_CHECK_PATHS(LEGACY_CHECK_PATHS_OF)
        LEGACY_COMPARE_PATHS(LEGACY_BLOCK_PATHS_OF)
#undef LEGACY_CHECK_PATHS_OF
#undef LEGACY_BLOCK_PATHS_OF
#undef LEGACY_CHECK_PATH
#undef LEGACY_BLOCK_PATH
    elsePath:
        pc    = ins->next;
        LEGACY_GO_ON(CloseAndJump(run, blocks, 1, &pc, G::faultElse, G::faultIfRecord), );
    closePath: // endif and endswitch, which never jump
        if (const char *const stepFault = EndBlock(blocks)) {
            fault = stepFault;
            pc    = ins->position;
            goto done;
        }
        LEGACY_GO_ON_STRAIGHT();
    loopPath:
        // The loop goes back through its record's entry, wherever that leads.
        if (const char *const stepFault = CloseAndJump(run, blocks, 0, &pc, G::faultLoop, G::faultWhileRecord)) {
            fault = stepFault;
            pc    = ins->position;
            goto done;
        }
        if (G::namesLastInstruction)
            last = ins->position;
        goto through;

    general: {
        bool ended              = false;
        run.pc                  = ins->next;
        store.jumpTableStackPos = blocks;
        const char *ran         = RunInstruction(run, *ins, (int32)slot, &ended);
        pc                      = run.pc;
        blocks                  = store.jumpTableStackPos;
        // The opcode's weight and its work that grew with its operands, which it did even when it
        // ended the event with a fault.
        if (const int64 cost = G::shape.weight[ins->opcode] + TakeScriptWork()) {
            const char *ceiling = ChargeFrame(cost);
            if (!ran && !ended)
                ran = ceiling;
        }
        if (ended && !ran)
            goto ends;
        if (G::slotMoves)
            slot = G::Slot();
        LEGACY_GO_ON(ran, G::StartInstruction());
    }
#undef LEGACY_GO_ON
#undef LEGACY_GO_ON_STRAIGHT

    ends:
        fault = nullptr;
    done:
        store.jumpTableStackPos = blocks;
        EndEventMeter(budget);
        if (fault)
            LogScriptFault(G::slotMoves ? G::Slot() : current, pc, fault, event);
        G::EndEvent(run);
    }
};

} // namespace Legacy
} // namespace Zelk
