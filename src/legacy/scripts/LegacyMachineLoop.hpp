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
//   callOpcode, returnOpcode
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

// The loop's own paths, by which it runs the record of an instruction whose operands are all simple:
// one entry for each opcode it computes itself, named by the opcode's identifier (its path is
// PATH_<identifier>), with the kind of the path and what that kind needs:
//   ARITHMETIC(IDENT, value)  o0 becomes `value`, worked out from x (o0) and y (o1, read when the
//                             opcode's row takes two operands)
//   CHECK(IDENT, comparison)  the check result: o0 against o1
//   IF(IDENT, comparison)     block o0, entered when o1 against o2 holds
//   WHILE(IDENT, comparison)  the same for a while block
//   OWN(IDENT, label)         the loop's own code at `label`, written out in the loop, for an
//                             opcode without operands; endif and endswitch share theirs, and End's
//                             is where the general way ends the event (a second label on the same
//                             code would change how the compiler lays out every path)
// Each path of a kind with operands (all but OWN) has a twin, PATH_DIRECT_<identifier>, for a record
// none of whose operands is a current-entity field: its operands are read at their words without
// the slot. The path enum, the dispatch table, each opcode's path, the general way's cases and the
// paths' code all come from this list, so its entries may stand in any order. Where a generation's
// table has no row of an identifier (v3 has no Abs), the path stays and no record takes it.
#define LEGACY_LOOP_PATHS(X)                                                                                                                           \
    X(ARITHMETIC, EQUAL, y)                                                                                                                            \
    X(ARITHMETIC, ADD, WrapAdd(x, y))                                                                                                                  \
    X(ARITHMETIC, SUB, WrapSub(x, y))                                                                                                                  \
    X(ARITHMETIC, INC, WrapAdd(x, 1))                                                                                                                  \
    X(ARITHMETIC, DEC, WrapSub(x, 1))                                                                                                                  \
    X(ARITHMETIC, MUL, (int32)((uint32)x * (uint32)y))                                                                                                 \
    X(ARITHMETIC, DIV, ScriptDivide(x, y))                                                                                                             \
    X(ARITHMETIC, SH_R, ScriptShiftRight(x, y))                                                                                                        \
    X(ARITHMETIC, SH_L, ScriptShiftLeft(x, y))                                                                                                         \
    X(ARITHMETIC, AND, x & y)                                                                                                                          \
    X(ARITHMETIC, OR, x | y)                                                                                                                           \
    X(ARITHMETIC, XOR, x ^ y)                                                                                                                          \
    X(ARITHMETIC, MOD, ScriptModulo(x, y))                                                                                                             \
    X(ARITHMETIC, FLIP_SIGN, WrapSub(0, x))                                                                                                            \
    X(ARITHMETIC, NOT, ~x)                                                                                                                             \
    X(ARITHMETIC, ABS, x < 0 ? WrapSub(0, x) : x)                                                                                                      \
    X(CHECK, CHECK_EQUAL, COMPARE_EQUAL)                                                                                                               \
    X(CHECK, CHECK_GREATER, COMPARE_GREATER)                                                                                                           \
    X(CHECK, CHECK_LOWER, COMPARE_LOWER)                                                                                                               \
    X(CHECK, CHECK_NOT_EQUAL, COMPARE_NOT_EQUAL)                                                                                                       \
    X(IF, IF_EQUAL, COMPARE_EQUAL)                                                                                                                     \
    X(WHILE, W_EQUAL, COMPARE_EQUAL)                                                                                                                   \
    X(IF, IF_GREATER, COMPARE_GREATER)                                                                                                                 \
    X(WHILE, W_GREATER, COMPARE_GREATER)                                                                                                               \
    X(IF, IF_GREATER_OR_EQUAL, COMPARE_GREATER_OR_EQUAL)                                                                                               \
    X(WHILE, W_GREATER_OR_EQUAL, COMPARE_GREATER_OR_EQUAL)                                                                                             \
    X(IF, IF_LOWER, COMPARE_LOWER)                                                                                                                     \
    X(WHILE, W_LOWER, COMPARE_LOWER)                                                                                                                   \
    X(IF, IF_LOWER_OR_EQUAL, COMPARE_LOWER_OR_EQUAL)                                                                                                   \
    X(WHILE, W_LOWER_OR_EQUAL, COMPARE_LOWER_OR_EQUAL)                                                                                                 \
    X(IF, IF_NOT_EQUAL, COMPARE_NOT_EQUAL)                                                                                                             \
    X(WHILE, W_NOT_EQUAL, COMPARE_NOT_EQUAL)                                                                                                           \
    X(OWN, ELSE, elsePath)                                                                                                                             \
    X(OWN, ENDIF, closePath)                                                                                                                           \
    X(OWN, ENDSWITCH, closePath)                                                                                                                       \
    X(OWN, LOOP, loopPath)                                                                                                                             \
    X(OWN, END, ends)

// What a list entry of each kind writes only when the kind has a twin.
#define LEGACY_PATH_TWIN_ARITHMETIC(...) __VA_ARGS__
#define LEGACY_PATH_TWIN_CHECK(...)      __VA_ARGS__
#define LEGACY_PATH_TWIN_IF(...)         __VA_ARGS__
#define LEGACY_PATH_TWIN_WHILE(...)      __VA_ARGS__
#define LEGACY_PATH_TWIN_OWN(...)

enum LoopPaths : uint8 {
    // The two ways the decoder gives every record (LegacyMachine.hpp) lead, at its numbers: the
    // general way, and the way through the code position when no record follows straight.
    PATH_GENERAL,
    PATH_THROUGH,
#define LEGACY_PATH_NAME(kind, ident, ...) PATH_##ident, LEGACY_PATH_TWIN_##kind(PATH_DIRECT_##ident, )
    LEGACY_LOOP_PATHS(LEGACY_PATH_NAME)
#undef LEGACY_PATH_NAME
    PATH_COUNT,
};
static_assert(PATH_GENERAL == 0 && PATH_THROUGH == LEGACY_PATH_THROUGH, "the decoder's two ways lead the paths at the numbers it gives them");

// The kinds of the list's entries, by path (PATH_KIND_NONE for the decoder's two ways and the twins).
enum LoopPathKinds : uint8 {
    PATH_KIND_NONE,
    PATH_KIND_ARITHMETIC,
    PATH_KIND_CHECK,
    PATH_KIND_IF,
    PATH_KIND_WHILE,
    PATH_KIND_OWN,
};
constexpr auto loopPathKinds = [] {
    struct {
        uint8 of[PATH_COUNT];
    } kinds{};
#define LEGACY_PATH_KIND(kind, ident, ...) kinds.of[PATH_##ident] = PATH_KIND_##kind;
    LEGACY_LOOP_PATHS(LEGACY_PATH_KIND)
#undef LEGACY_PATH_KIND
    return kinds;
}();

// The twin of each path, the path itself for one without a twin.
constexpr auto loopPathTwins = [] {
    struct {
        uint8 of[PATH_COUNT];
    } twins{};
    for (int32 path = 0; path < PATH_COUNT; ++path) twins.of[path] = (uint8)path;
#define LEGACY_PATH_TWIN(kind, ident, ...) LEGACY_PATH_TWIN_##kind(twins.of[PATH_##ident] = PATH_DIRECT_##ident;)
    LEGACY_LOOP_PATHS(LEGACY_PATH_TWIN)
#undef LEGACY_PATH_TWIN
    return twins;
}();

// The number a path's opcode has in a generation whose table has no such opcode (v3 has no Abs):
// below every opcode, so no record takes the path and no case of the general way meets it, and one of
// its own for each path, so that those cases stay apart.
constexpr int32 NoSuchOpcode(int32 path) { return -1 - path; }

template <typename G> struct MachineLoop {
    using Op = typename G::Op;
    static_assert(OperandsWithin(G::shape, G::operandCount), "an opcode row takes more operands than the machine has registers");

    // ---- the paths ----
    // The opcode each path runs in G, found by its identifier: the number of G's row of it, else
    // NoSuchOpcode(path) (and so for the decoder's two ways and the twins).
    static constexpr auto opcodes = [] {
        struct {
            int32 of[PATH_COUNT];
        } numbers{};
        for (int32 path = 0; path < PATH_COUNT; ++path) numbers.of[path] = NoSuchOpcode(path);
#define LEGACY_PATH_OPCODE(kind, ident, ...)                                                                                                           \
    if constexpr (requires { Op::ident; })                                                                                                             \
        numbers.of[PATH_##ident] = Op::ident;
        LEGACY_LOOP_PATHS(LEGACY_PATH_OPCODE)
#undef LEGACY_PATH_OPCODE
        return numbers;
    }();

    // Whether each row marked ARITHMETIC has an arithmetic entry in the list, and each arithmetic
    // entry whose opcode G has names a row so marked.
    static constexpr bool ArithmeticAgrees()
    {
        for (int32 path = 0; path < PATH_COUNT; ++path) {
            const int32 op = opcodes.of[path];
            if (loopPathKinds.of[path] == PATH_KIND_ARITHMETIC && op >= 0 && !G::shape.arithmetic[op])
                return false;
        }
        for (int32 op = 0; op < G::opcodeCount; ++op) {
            bool listed = false;
            for (int32 path = 0; path < PATH_COUNT; ++path) listed = listed || (opcodes.of[path] == op && loopPathKinds.of[path] == PATH_KIND_ARITHMETIC);
            if (G::shape.arithmetic[op] && !listed)
                return false;
        }
        return true;
    }
    static_assert(ArithmeticAgrees(), "the rows marked ARITHMETIC and the arithmetic entries of LEGACY_LOOP_PATHS differ");

    // Whether G has the opcode of every entry but the arithmetic ones (the control flow is alike in
    // both tables, so a generation may lack only an arithmetic opcode), and each row takes the
    // operands its path reads.
    static constexpr bool PathOpcodesFit()
    {
        for (int32 path = 0; path < PATH_COUNT; ++path) {
            const uint8 kind = loopPathKinds.of[path];
            const int32 op   = opcodes.of[path];
            if (kind == PATH_KIND_NONE || (op < 0 && kind == PATH_KIND_ARITHMETIC))
                continue;
            if (op < 0)
                return false;
            const int32 operands = G::shape.operands[op];
            const bool fits      = kind == PATH_KIND_ARITHMETIC ? operands == 1 || operands == 2
                                   : kind == PATH_KIND_CHECK    ? operands == 2
                                   : kind == PATH_KIND_OWN      ? operands == 0
                                                                : operands == 3;
            if (!fits)
                return false;
        }
        return true;
    }
    static_assert(PathOpcodesFit(), "an entry of LEGACY_LOOP_PATHS names an opcode the table lacks, or one whose row takes other operands than its path reads");

    // The loop's path of each opcode it runs itself, PATH_GENERAL for the rest. The paths charge the
    // frame's share nothing beside the instruction, so an opcode whose row weighs anything runs the
    // general way, which charges it.
    static constexpr auto pathOf = [] {
        struct {
            uint8 of[G::opcodeCount];
        } paths{};
        for (int32 op = 0; op < G::opcodeCount; ++op) paths.of[op] = PATH_GENERAL;
        for (int32 path = 0; path < PATH_COUNT; ++path) {
            const int32 op = opcodes.of[path];
            if (op >= 0 && !G::shape.weight[op])
                paths.of[op] = (uint8)path;
        }
        return paths;
    }();

    // ---- arithmetic ----
    // o0 from o0 and o1 as the arithmetic entry of `path` works it out, wrapping as the bits of 32-bit
    // words do.
    static int32 Arithmetic(int32 path, int32 x, int32 y)
    {
        switch (path) {
#define LEGACY_ARITHMETIC_VALUE(kind, ident, ...) LEGACY_ARITHMETIC_VALUE_##kind(ident, __VA_ARGS__)
#define LEGACY_ARITHMETIC_VALUE_ARITHMETIC(ident, value)                                                                                               \
    case PATH_##ident: return value;
#define LEGACY_ARITHMETIC_VALUE_CHECK(ident, compare)
#define LEGACY_ARITHMETIC_VALUE_IF(ident, compare)
#define LEGACY_ARITHMETIC_VALUE_WHILE(ident, compare)
#define LEGACY_ARITHMETIC_VALUE_OWN(ident, label)
            LEGACY_LOOP_PATHS(LEGACY_ARITHMETIC_VALUE)
#undef LEGACY_ARITHMETIC_VALUE
#undef LEGACY_ARITHMETIC_VALUE_ARITHMETIC
#undef LEGACY_ARITHMETIC_VALUE_CHECK
#undef LEGACY_ARITHMETIC_VALUE_IF
#undef LEGACY_ARITHMETIC_VALUE_WHILE
#undef LEGACY_ARITHMETIC_VALUE_OWN
            default: return x;
        }
    }

    // An arithmetic opcode on the loop's own path: every operand simple, the first a variable; the
    // second read when the opcode's row takes one.
    template <uint8 Path, bool Direct> static void RunArithmetic(const DecodedOperand *ops, intptr_t slot, int32 *o)
    {
        constexpr int32 opcode = opcodes.of[Path];
        constexpr bool unary   = opcode < 0 || G::shape.operands[opcode] < 2;
        int32 *const x         = SimpleWordOf<Direct>(ops[0], slot);
        int32 y                = 0;
        if (!unary)
            o[1] = y = *SimpleWordOf<Direct>(ops[1], slot);
        o[0] = *x = Arithmetic(Path, *x, y);
    }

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
        const uint8 twin = loopPathTwins.of[path];
        if (twin == path)
            return path;
        for (int32 i = 0; i < record.count; ++i) {
            if (operands[i].access == DECODED_SLOTWORD)
                return path;
        }
        return twin;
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
        switch (opcode) {
            // The opcodes of the list's paths but the loop's own code, each case as its path runs it.
#define LEGACY_GENERAL_CASE(kind, ident, ...) LEGACY_GENERAL_CASE_##kind(ident, __VA_ARGS__)
#define LEGACY_GENERAL_CASE_ARITHMETIC(ident, value)                                                                                                   \
    case opcodes.of[PATH_##ident]: o[0] = Arithmetic(PATH_##ident, o[0], o[1]); break;
#define LEGACY_GENERAL_CASE_CHECK(ident, compare)                                                                                                      \
    case opcodes.of[PATH_##ident]: eng.checkResult = Compare(compare, o[0], o[1]); break;
#define LEGACY_GENERAL_CASE_IF(ident, compare)                                                                                                         \
    case opcodes.of[PATH_##ident]: fault = IfBlock(run, depth, compare, in, &run.pc); break;
#define LEGACY_GENERAL_CASE_WHILE(ident, compare)                                                                                                      \
    case opcodes.of[PATH_##ident]: fault = WhileBlock(run, depth, compare, in, &run.pc); break;
#define LEGACY_GENERAL_CASE_OWN(ident, label)
            LEGACY_LOOP_PATHS(LEGACY_GENERAL_CASE)
#undef LEGACY_GENERAL_CASE
#undef LEGACY_GENERAL_CASE_ARITHMETIC
#undef LEGACY_GENERAL_CASE_CHECK
#undef LEGACY_GENERAL_CASE_IF
#undef LEGACY_GENERAL_CASE_WHILE
#undef LEGACY_GENERAL_CASE_OWN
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
#define LEGACY_PATH_LABEL(kind, ident, ...) LEGACY_PATH_LABEL_##kind(ident, __VA_ARGS__)
#define LEGACY_PATH_LABEL_ARITHMETIC(ident, value) &&path_##ident, &&direct_##ident,
#define LEGACY_PATH_LABEL_CHECK(ident, compare)    &&path_##ident, &&direct_##ident,
#define LEGACY_PATH_LABEL_IF(ident, compare)       &&path_##ident, &&direct_##ident,
#define LEGACY_PATH_LABEL_WHILE(ident, compare)    &&path_##ident, &&direct_##ident,
#define LEGACY_PATH_LABEL_OWN(ident, label)        &&label,
            LEGACY_LOOP_PATHS(LEGACY_PATH_LABEL)
#undef LEGACY_PATH_LABEL
#undef LEGACY_PATH_LABEL_ARITHMETIC
#undef LEGACY_PATH_LABEL_CHECK
#undef LEGACY_PATH_LABEL_IF
#undef LEGACY_PATH_LABEL_WHILE
#undef LEGACY_PATH_LABEL_OWN
        };
        static_assert(sizeof(paths) / sizeof(paths[0]) == PATH_COUNT, "a path without its place in the table");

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

// The code of each path of the list and its twin; an OWN entry's is written out below.
#define LEGACY_PATH_CODE(kind, ident, ...) LEGACY_PATH_CODE_##kind(ident, __VA_ARGS__)
#define LEGACY_PATH_CODE_ARITHMETIC(ident, value)                                                                                                      \
    path_##ident : RunArithmetic<PATH_##ident, false>(ins->operands, slot, o);                                                                         \
    LEGACY_GO_ON_STRAIGHT();                                                                                                                           \
    direct_##ident : RunArithmetic<PATH_##ident, true>(ins->operands, slot, o);                                                                        \
    LEGACY_GO_ON_STRAIGHT();
#define LEGACY_CHECK_PATH(label, compare, direct)                                                                                                      \
    label : {                                                                                                                                          \
        const SimpleInputs in = LoadSimpleInputs<2, direct>(ins->operands, slot, o);                                                                   \
        eng.checkResult       = Compare(compare, in.v[0], in.v[1]);                                                                                    \
        LEGACY_GO_ON_STRAIGHT();                                                                                                                       \
    }
#define LEGACY_PATH_CODE_CHECK(ident, compare) LEGACY_CHECK_PATH(path_##ident, compare, false) LEGACY_CHECK_PATH(direct_##ident, compare, true)
#define LEGACY_PATH_CODE_IF(ident, compare)                                                                                                            \
    path_##ident : pc = ins->next;                                                                                                                     \
    LEGACY_GO_ON(IfBlock(run, blocks, compare, LoadSimpleInputs<3, false>(ins->operands, slot, o), &pc), );                                            \
    direct_##ident : pc = ins->next;                                                                                                                   \
    LEGACY_GO_ON(IfBlock(run, blocks, compare, LoadSimpleInputs<3, true>(ins->operands, slot, o), &pc), );
#define LEGACY_PATH_CODE_WHILE(ident, compare)                                                                                                         \
    path_##ident : pc = ins->next;                                                                                                                     \
    LEGACY_GO_ON(WhileBlock(run, blocks, compare, LoadSimpleInputs<3, false>(ins->operands, slot, o), &pc), );                                         \
    direct_##ident : pc = ins->next;                                                                                                                   \
    LEGACY_GO_ON(WhileBlock(run, blocks, compare, LoadSimpleInputs<3, true>(ins->operands, slot, o), &pc), );
#define LEGACY_PATH_CODE_OWN(ident, label)
        LEGACY_LOOP_PATHS(LEGACY_PATH_CODE)
#undef LEGACY_PATH_CODE
#undef LEGACY_PATH_CODE_ARITHMETIC
#undef LEGACY_CHECK_PATH
#undef LEGACY_PATH_CODE_CHECK
#undef LEGACY_PATH_CODE_IF
#undef LEGACY_PATH_CODE_WHILE
#undef LEGACY_PATH_CODE_OWN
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
