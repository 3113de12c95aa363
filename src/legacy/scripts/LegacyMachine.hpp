#pragma once
// The operand codec both script machines share: reading an instruction's operands into the register
// file and writing the registers back into the variables they named, as each instruction runs or from
// records of the instructions decoded once. The generations differ only in the sizes of their
// register files and tables, given as a traits record, and in what their variables are, given as the
// read and write functions.

#include "core/Types.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptMeter.hpp"

namespace Zelk
{
namespace Legacy
{

struct MachineTraits {
    int32 operandCount;            // operand registers
    int32 arrayPositionCount;      // registers an index may name
    int32 variableCount;           // variable numbers the machine knows
    int32 textSize;                // bytes of the string-operand buffer, with its terminator
};

// One decoded operand as the write-back needs it: a variable's index form, its index term and its
// number, or nothing to write (integers, strings, unknown kinds).
struct OperandRecord {
    int32 variable; // -1: not a variable the machine knows
    int32 form;
    int32 source;
    int32 term;
};

// The index a variable operand addresses: the current entity's slot (form 0), the term itself (1),
// slot + term (2) or slot - term (3), unknown forms 0; the term is a constant or, when its source is
// 1, the array-position register the constant names (a register outside the file reads 0). The sums
// wrap: the tables reject whatever lands outside them.
inline int32 OperandIndex(const OperandRecord &record, const MachineTraits &traits, const int32 *arrayPosition, int32 slot)
{
    if (record.form == SCRIPTINDEX_NONE)
        return slot;
    int32 term = record.term;
    if (record.source == SCRIPTINDEX_REGISTER)
        term = (uint32)term < (uint32)traits.arrayPositionCount ? arrayPosition[term] : 0;
    switch (record.form) {
        case SCRIPTINDEX_ABSOLUTE: return term;
        case SCRIPTINDEX_ADD: return (int32)((uint32)slot + (uint32)term);
        case SCRIPTINDEX_SUBTRACT: return (int32)((uint32)slot - (uint32)term);
        default: return 0;
    }
}

// Reads the words of the variable operand at code[pc] (its kind word first): the index form, then
// either the variable number (form 0; unknown forms, stored as -1, also take this shape) or the index
// source, the term and the number. Returns the position after them, or -1 when they run past `end`.
inline int32 ReadVariableOperand(const int32 *code, int32 pc, int32 end, OperandRecord &record, int32 *variable)
{
    if (pc + 3 > end)
        return -1;
    record.form = code[pc + 1];
    if (record.form >= SCRIPTINDEX_ABSOLUTE && record.form <= SCRIPTINDEX_SUBTRACT) {
        if (pc + 5 > end)
            return -1;
        record.source = code[pc + 2];
        record.term   = code[pc + 3];
        *variable     = code[pc + 4];
        return pc + 5;
    }
    if (record.form != SCRIPTINDEX_NONE)
        record.form = -1;
    *variable = code[pc + 2];
    return pc + 3;
}

// Decodes `count` operands from code[pc] into registers 0 to count - 1 and their records: a
// variable (kind word, index form, then either the variable number or the index source, the term
// and the number) is read through `read`, which gives what a refused index reads (the traits' rule);
// a number past the variables leaves the register; an integer is stored; a string is copied into
// `text` (cut to the buffer) with its register left; an unknown kind takes one word. The variables
// of the operands whose bits are set in `outputs` are not read: the opcode assigns those registers
// whatever they held. Returns the position after the last operand, or -1 when the operands run past
// `end`.
template <typename ReadVariable>
inline int32 DecodeOperands(const int32 *code, int32 pc, int32 end, int32 count, const MachineTraits &traits, const int32 *arrayPosition,
                            int32 slot, int32 *registers, OperandRecord *records, char *text, uint32 outputs, ReadVariable read)
{
    for (int32 i = 0; i < count; ++i) {
        OperandRecord &record = records[i];
        record.variable       = -1;
        if (pc >= end)
            return -1;
        const int32 kind = code[pc];
        if (kind == SCRIPTOPERAND_VARIABLE) {
            int32 variable;
            pc = ReadVariableOperand(code, pc, end, record, &variable);
            if (pc < 0)
                return -1;
            if ((uint32)variable < (uint32)traits.variableCount) {
                record.variable = variable;
                if (!(outputs >> i & 1))
                    read(variable, OperandIndex(record, traits, arrayPosition, slot), &registers[i]);
            }
        }
        else if (kind == SCRIPTOPERAND_INTEGER) {
            if (pc + 2 > end)
                return -1;
            registers[i] = code[pc + 1];
            pc += 2;
        }
        else if (kind == SCRIPTOPERAND_STRING) {
            const int32 words = UnpackStringOperand(code + pc, end - pc, text, traits.textSize);
            if (!words)
                return -1;
            pc += words;
        }
        else {
            ++pc;
        }
    }
    return pc;
}

// ---- jumps ----
// A jump moves the code position to the running code's start plus the offset a jump-table entry
// holds. The running code is the event's, or the called function's while a call is open; the jump
// stays inside it: at or past its first word, and inside the script code (the end of an event's code
// is not kept, so the code array bounds it). A jump that would leave it ends the event.
inline constexpr char JUMP_OUTSIDE_FAULT[] = "a jump leads outside the event's code";

// Jumps through entry `entry` from code start `code`: null, `recordFault` when the entry lies outside
// the jump table, or the jump fault when the offset leads outside the running code (*pc is left).
inline const char *JumpThrough(const int32 *jumpTable, int32 code, int64 entry, int32 *pc, const char *recordFault)
{
    if ((uint64)entry >= LEGACY_JUMPTABLE_SIZE) [[unlikely]]
        return recordFault;
    // One unsigned test for both sides: a negative offset reads as one past any code. (Code that
    // starts outside the array lands outside it, where the loop's next fetch ends the event.)
    const int32 offset = jumpTable[entry];
    if ((uint32)offset >= (uint32)(LEGACY_SCRIPTCODE_SIZE - code)) [[unlikely]]
        return JUMP_OUTSIDE_FAULT;
    *pc = code + offset;
    return nullptr;
}

// ---- the pre-decoded code ----
// Each instruction of the store's code is decoded once into a record that the machine's loop runs
// from then on: its opcode, its operand count and, per operand, how the machine reaches it. The
// records are keyed by the word position they start at, so a jump to a word inside an instruction
// decodes (and keeps) the instruction that starts there, as the plain decoder would. Only words below
// the store's end (the compiler's and the loader's position) are kept: they change only through the
// store's reset, which forgets every record, and through script writes into the code, which forget
// every record when they land on a word a record was decoded from. Records that fill their tables are
// forgotten too, and decoding starts again.

// How the machine reaches a decoded operand.
enum DecodedAccess : uint8 {
    DECODED_NONE,      // an unknown kind, or a variable number the machine does not know: nothing
    DECODED_INTEGER,   // the integer `value`, which `word` points at
    DECODED_STRING,    // a string operand whose kind word lies at position `value`
    DECODED_WORD,      // the 32-bit variable at `word`, whatever the index
    DECODED_SLOTWORD,  // a 32-bit field of the current entity: `word` + slot * `stride` bytes
    DECODED_TABLEWORD, // 32-bit entry `index` (below `bound`) of a table: `word` + index * `stride` bytes
    DECODED_TABLEBYTE, // the same with unsigned 8-bit entries, stored as their low 8 bits
    DECODED_VARIABLE,  // through the generation's read and write functions
};

struct DecodedOperand {
    int32 *word;
    intptr_t stride;
    int32 value;
    int32 bound;
    uint8 access;
    bool read; // false for an operand the opcode assigns before it reads it
    OperandRecord record;
};

// The integers, plain variables and current-entity fields read and write through one address, whose
// byte offset grows with the slot by `stride` (0 for the first two).
inline bool IsSimpleAccess(uint8 access) { return access == DECODED_INTEGER || access == DECODED_WORD || access == DECODED_SLOTWORD; }
inline int32 *SimpleWord(const DecodedOperand &operand, intptr_t slot) { return (int32 *)((char *)operand.word + slot * operand.stride); }
// The same where the record knows that no operand is a current-entity field (`Direct`): the address
// is the word itself.
template <bool Direct> inline int32 *SimpleWordOf(const DecodedOperand &operand, intptr_t slot)
{
    return Direct ? operand.word : SimpleWord(operand, slot);
}

// Reads the simple operands that are read into the registers.
inline void LoadSimpleOperands(const DecodedOperand *operands, int32 count, intptr_t slot, int32 *registers)
{
    for (int32 i = 0; i < count; ++i) {
        if (operands[i].read)
            registers[i] = *SimpleWord(operands[i], slot);
    }
}

// The same for an opcode of two or three simple operands that it only reads, giving their values too.
struct SimpleInputs {
    int32 v[3];
};
template <int32 Count, bool Direct> inline SimpleInputs LoadSimpleInputs(const DecodedOperand *operands, intptr_t slot, int32 *registers)
{
    static_assert(Count == 2 || Count == 3);
    const int32 a = *SimpleWordOf<Direct>(operands[0], slot);
    const int32 b = *SimpleWordOf<Direct>(operands[1], slot);
    const int32 c = Count == 3 ? *SimpleWordOf<Direct>(operands[2], slot) : 0;
    registers[0]  = a;
    registers[1]  = b;
    if (Count == 3)
        registers[2] = c;
    return { { a, b, c } };
}

// The path a record's `follow` names when the record after it is not the instruction at its `next`:
// the loop goes on through the code position.
#define LEGACY_PATH_THROUGH (1)

struct DecodedInstruction {
    int32 position;      // its opcode word
    int32 next;          // the word after its last operand
    const DecodedOperand *operands;
    uint16 opcode;
    uint16 variables;    // bits of the operands that name variables the machine knows
    uint8 count;
    uint8 path;          // how the generation's loop runs it (0: the general way)
    bool simple;         // every operand is an integer, a plain variable or a current-entity field
    uint8 follow;        // the path of the record after this one when that is the instruction at
                         // `next`, else LEGACY_PATH_THROUGH
    // The code position the machine went on to last from this record other than straight, and
    // the record of the instruction there (-1 for none): a loop's jump finds its record from the
    // record that jumps, without waiting for the position it reads from the jump table.
    int32 jumpPosition;
    int32 jumpRecord;
};
// Records are a power of two bytes, so that the loop finds one from its number by a shift.
static_assert(sizeof(DecodedInstruction) == 32);

#define LEGACY_DECODED_INSTRUCTIONS (0x20000)
#define LEGACY_DECODED_OPERANDS     (0x40000)

struct DecodedCode {
    int32 entry[LEGACY_SCRIPTCODE_SIZE];          // 1 + the record of the instruction starting there, 0 for none
    uint32 covered[LEGACY_SCRIPTCODE_SIZE / 32];  // the words some record was decoded from
    DecodedInstruction instructions[LEGACY_DECODED_INSTRUCTIONS];
    DecodedOperand operands[LEGACY_DECODED_OPERANDS];
    int32 instructionCount;
    int32 operandCount;
    int32 trusted; // the store's end when last checked: records lie below it
};

inline void ForgetDecodedCode(DecodedCode &decoded)
{
    for (int32 i = 0; i < decoded.instructionCount; ++i) {
        DecodedInstruction &instruction = decoded.instructions[i];
        decoded.entry[instruction.position] = 0;
        for (int32 w = instruction.position; w < instruction.next; ++w) decoded.covered[w >> 5] &= ~(1u << (w & 31));
        instruction.follow       = LEGACY_PATH_THROUGH;
        instruction.jumpPosition = -1;
    }
    decoded.instructionCount = 0;
    decoded.operandCount     = 0;
}

// At the start of each event: records stay valid while the store only grows.
inline void TrustDecodedCode(DecodedCode &decoded, int32 storeEnd)
{
    if (storeEnd < 0)
        storeEnd = 0;
    if (storeEnd > LEGACY_SCRIPTCODE_SIZE)
        storeEnd = LEGACY_SCRIPTCODE_SIZE;
    if (storeEnd < decoded.trusted)
        ForgetDecodedCode(decoded);
    decoded.trusted = storeEnd;
}

// A script wrote code word `word`.
inline void NoteDecodedCodeWrite(DecodedCode &decoded, int64 word)
{
    if (word >= 0 && word < LEGACY_SCRIPTCODE_SIZE && (decoded.covered[word >> 5] >> (word & 31) & 1))
        ForgetDecodedCode(decoded);
}

// Decodes the `count` operands from code[pc] as DecodeOperands reads them, without reading any
// variable: `classify(variable, operand)` fills in the access of a variable the machine knows
// (its record is set). Returns the position after the last operand, or -1 when they run past `end`.
template <typename Classify>
inline int32 DecodeOperandForms(const int32 *code, int32 pc, int32 end, int32 count, const MachineTraits &traits, uint32 outputs,
                                DecodedOperand *operands, uint16 *variables, Classify classify)
{
    *variables = 0;
    for (int32 i = 0; i < count; ++i) {
        DecodedOperand &operand = operands[i];
        operand                 = DecodedOperand{};
        operand.access          = DECODED_NONE;
        operand.read            = !(outputs >> i & 1);
        operand.record          = { -1, SCRIPTINDEX_NONE, SCRIPTINDEX_CONSTANT, 0 };
        if (pc >= end)
            return -1;
        const int32 kind = code[pc];
        if (kind == SCRIPTOPERAND_VARIABLE) {
            OperandRecord &record = operand.record;
            int32 variable;
            pc = ReadVariableOperand(code, pc, end, record, &variable);
            if (pc < 0)
                return -1;
            if ((uint32)variable < (uint32)traits.variableCount) {
                record.variable = variable;
                operand.access  = DECODED_VARIABLE;
                *variables |= (uint16)(1u << i);
                classify(variable, operand);
            }
        }
        else if (kind == SCRIPTOPERAND_INTEGER) {
            if (pc + 2 > end)
                return -1;
            operand.access = DECODED_INTEGER;
            operand.value  = code[pc + 1];
            pc += 2;
        }
        else if (kind == SCRIPTOPERAND_STRING) {
            // The characters are copied each time the instruction runs; only their extent is checked.
            const int32 words = UnpackStringOperand(code + pc, end - pc, nullptr, 0);
            if (!words)
                return -1;
            operand.access = DECODED_STRING;
            operand.value  = pc;
            pc += words;
        }
        else {
            ++pc;
        }
    }
    return pc;
}

// The index a table operand addresses now.
inline int32 DecodedIndex(const DecodedOperand &operand, const MachineTraits &traits, const int32 *arrayPosition, int32 slot)
{
    return OperandIndex(operand.record, traits, arrayPosition, slot);
}

// Reads the decoded operands into the registers and the string operands into `text`, as
// DecodeOperands does. Returns the characters the string operands copied.
template <typename ReadVariable>
inline int32 ReadDecodedOperands(const DecodedOperand *operands, int32 count, const MachineTraits &traits, const int32 *arrayPosition, int32 slot,
                                 int32 *registers, const int32 *code, int32 end, char *text, ReadVariable read)
{
    int32 characters = 0;
    for (int32 i = 0; i < count; ++i) {
        const DecodedOperand &operand = operands[i];
        switch (operand.access) {
            case DECODED_INTEGER: registers[i] = operand.value; break;
            case DECODED_STRING: {
                int32 copied = 0;
                UnpackStringOperand(code + operand.value, end - operand.value, text, traits.textSize, &copied);
                characters += copied;
                break;
            }
            case DECODED_WORD:
            case DECODED_SLOTWORD:
                if (operand.read)
                    registers[i] = *SimpleWord(operand, slot);
                break;
            case DECODED_TABLEWORD:
            case DECODED_TABLEBYTE:
                if (operand.read) {
                    const uint32 index = (uint32)DecodedIndex(operand, traits, arrayPosition, slot);
                    if (index < (uint32)operand.bound) {
                        const char *at = (const char *)operand.word + (intptr_t)index * operand.stride;
                        registers[i]   = operand.access == DECODED_TABLEWORD ? *(const int32 *)at : *(const uint8 *)at;
                    }
                    else {
                        registers[i] = 0; // an index outside the table reads 0
                    }
                }
                break;
            case DECODED_VARIABLE:
                if (operand.read)
                    read(operand.record.variable, DecodedIndex(operand, traits, arrayPosition, slot), &registers[i]);
                break;
            default: break;
        }
    }
    return characters;
}

// Writes register i into every operand i in `variables`, in order. The index of each is computed
// afresh from `*slot` and `arrayPosition` as they are when it is reached, so an earlier write that
// moves the current entity or an array position moves the later ones.
//
// The variables and index forms are those of the records, decoded before the opcode ran, not read
// again from the operand words as each is written. The two differ only for code that rewrites its
// own operands: a v4 static value or table entry lives in the code words, so the write-back of one
// operand (or the opcode itself: SetTableValue) may land on a word of a later operand of the same
// instruction. Walking the words again would write that later operand to what the rewritten words
// name; the records write it to what they named when the instruction started, whether the
// instruction was kept or decoded alone past the store's end. The write forgets the records
// (NoteDecodedCodeWrite), so the instructions after it run from the words as they are.
template <typename WriteVariable>
inline void WriteBackDecodedOperands(const DecodedOperand *operands, uint32 variables, const MachineTraits &traits, const int32 *arrayPosition,
                                     const int32 *slot, const int32 *registers, WriteVariable write)
{
    for (; variables; variables &= variables - 1) {
        const int32 i                 = __builtin_ctz(variables);
        const DecodedOperand &operand = operands[i];
        switch (operand.access) {
            case DECODED_WORD:
            case DECODED_SLOTWORD: *SimpleWord(operand, *slot) = registers[i]; break;
            case DECODED_TABLEWORD:
            case DECODED_TABLEBYTE: {
                const uint32 index = (uint32)DecodedIndex(operand, traits, arrayPosition, *slot);
                if (index < (uint32)operand.bound) {
                    char *at = (char *)operand.word + (intptr_t)index * operand.stride;
                    if (operand.access == DECODED_TABLEWORD)
                        *(int32 *)at = registers[i];
                    else
                        *(uint8 *)at = (uint8)registers[i];
                }
                break;
            }
            default: write(operand.record.variable, DecodedIndex(operand, traits, arrayPosition, *slot), registers[i]); break;
        }
    }
}

// Completes the record of the instruction at pc whose operands were decoded up to `next`.
inline void SetDecodedRecord(DecodedInstruction &record, DecodedOperand *operands, int32 pc, int32 next, int32 opcode, int32 count)
{
    record.position     = pc;
    record.next         = next;
    record.operands     = operands;
    record.opcode       = (uint16)opcode;
    record.count        = (uint8)count;
    record.path         = 0;
    record.follow       = LEGACY_PATH_THROUGH;
    record.jumpPosition = -1;
    record.jumpRecord   = -1;
    record.simple       = true;
    for (int32 i = 0; i < count; ++i) {
        record.simple = record.simple && IsSimpleAccess(operands[i].access);
        // An integer operand's address is its value in the record.
        if (operands[i].access == DECODED_INTEGER)
            operands[i].word = &operands[i].value;
    }
}

// What the decoder needs of a generation's opcodes: the operand count and the output operands of
// each, and which ones end a run of straight code (the decoder reads no further after them).
struct DecodedOpcodeTable {
    const uint8 *operands;
    const uint8 *outputs;
    const bool *endsRun;
    int32 count;
};

// The record of the instruction at pc, decoded now if it was not: with it the instructions that follow
// it in a straight run are decoded too, each record after the one before, up to an instruction that
// ends a run, one already decoded, or words that do not decode (which stay undecoded until they are
// run). `classify(variable, operand)` gives the generation's access to a variable, `choose(record,
// operands)` its loop path. Null when the instruction at pc is no record: an opcode outside the table,
// words at or past the trusted end, or operands running past it; the caller runs it the plain way.
template <typename Classify, typename Choose>
inline DecodedInstruction *DecodeAhead(DecodedCode &decoded, const int32 *code, int32 pc, const DecodedOpcodeTable &opcodes,
                                       const MachineTraits &traits, Classify classify, Choose choose)
{
    DecodedInstruction *first = nullptr;
    DecodedInstruction *last  = nullptr;
    for (;;) {
        if ((uint32)pc >= (uint32)decoded.trusted)
            break;
        if (decoded.entry[pc]) {
            if (last)
                last->follow = &decoded.instructions[decoded.entry[pc] - 1] == last + 1 ? last[1].path : LEGACY_PATH_THROUGH;
            break;
        }
        const int32 opcode = code[pc];
        if ((uint32)opcode >= (uint32)opcodes.count)
            break;
        const int32 count = opcodes.operands[opcode];
        if (decoded.instructionCount >= LEGACY_DECODED_INSTRUCTIONS || decoded.operandCount + count > LEGACY_DECODED_OPERANDS) {
            if (first)
                break;
            ForgetDecodedCode(decoded);
        }
        DecodedInstruction &record = decoded.instructions[decoded.instructionCount];
        DecodedOperand *operands   = &decoded.operands[decoded.operandCount];
        const int32 next = DecodeOperandForms(code, pc + 1, decoded.trusted, count, traits, opcodes.outputs[opcode], operands, &record.variables, classify);
        if (next < 0)
            break;
        SetDecodedRecord(record, operands, pc, next, opcode, count);
        record.path = choose(record, operands);
        for (int32 w = pc; w < next; ++w) decoded.covered[w >> 5] |= 1u << (w & 31);
        decoded.entry[pc] = ++decoded.instructionCount;
        decoded.operandCount += count;
        if (last)
            last->follow = record.path;
        if (!first)
            first = &record;
        last = &record;
        if (opcodes.endsRun[opcode])
            break;
        pc = next;
    }
    return first;
}

// Instructions one event may run before it is ended: far above any real script, so that only a
// script that never ends meets it. An event that runs every frame meets the frame's share first; a
// start-up event pays its budget by work (below). Benchmarks that time long synthetic events raise it.
#define LEGACY_EVENT_INSTRUCTION_BUDGET (10000000)
inline int32 eventInstructionBudget = LEGACY_EVENT_INSTRUCTION_BUDGET;

// ---- the frame's share of script work ----
// Every event of a frame, of every object and kind, draws on one share of work. Once the frame has
// spent it, the running event stops where it stands (as at its instruction budget) and the frame's
// remaining events run nothing, so that a script that never ends costs the frame a bounded time
// whatever the number of objects. The share is counted in instructions, and an opcode that does far
// more work than an instruction (drawing, large copies, files) takes its weight from it too, so the
// count bounds the time without a clock and a game runs alike on a fast and a busy machine. The
// instruction loop takes the share in grants and pays one decrement per instruction, as for the
// budget alone. The start-up events of a stage load draw on shares of their own (below).

#define LEGACY_FRAME_SCRIPT_UNITS (1 << 19)         // instructions (and weights) one frame may spend: about 1 ms of plain ones
#define LEGACY_FRAME_GRANT (4096)                  // the most instructions the loop takes from the share at once
#define LEGACY_FRAME_REPORT_PERIOD (5000000000ll)  // nanoseconds between two lines on frames that spent their share

// The weights, in instructions beside the opcode's own, that the weight column of an opcode row
// names: an opcode whose work is an instruction's; one that draws a sprite, moves an object against
// the tiles, starts or stops a sound, looks through the input devices or computes a whole matrix; one
// whose work can reach the whole screen or a large table, or that writes a line to the log; one that
// reads a file.
#define LEGACY_WEIGHT_PLAIN (0)
#define LEGACY_WEIGHT_SPRITE (256)
#define LEGACY_WEIGHT_SCREEN (4096)
#define LEGACY_WEIGHT_FILE (65536)

// Work that grows with an operand or a table takes from the share by its size besides the opcode's
// weight, counted as it is done (PayScriptWork) and charged when the instruction ends: the
// characters a string operand copies into the string buffer, a text copy into a menu row and a
// lookup compares against each animation's name, four to an instruction; the entity slots a walk
// passes, eight to an instruction; the bytes of the whole entities a copy moves, 140 to an
// instruction (two instructions a v4 entity); the screen lines a palette selection sets, sixty-four
// to an instruction; and what the drawers do, whose own count (LegacyDrawing.hpp) the machine reads
// while an opcode runs. Each price is the time the work takes against an instruction's, rounded up.
#define LEGACY_CHARACTERS_PER_UNIT (4)
#define LEGACY_SLOTS_PER_UNIT (8)
#define LEGACY_ENTITY_BYTES_PER_UNIT (140)
#define LEGACY_LINES_PER_UNIT (64)

// The meter they are counted in, scriptFrameMeter, is in LegacyScriptMeter.hpp.
inline int64 frameScriptUnits = LEGACY_FRAME_SCRIPT_UNITS;

// Starts a frame's share: called once per legacy frame, before its scripts run. Once a report period
// has passed with frames that spent their share, logs how many of how many frames did.
void BeginScriptFrame();
// Ends the frame: events outside a frame run without a ceiling.
void EndScriptFrame();
// A fresh share: the frame's within a frame, else no ceiling.
inline void BeginScriptShare()
{
    scriptFrameMeter.unitsLeft  = scriptFrameMeter.inFrame ? frameScriptUnits : LEGACY_UNFRAMED_UNITS;
    scriptFrameMeter.spent      = false;
    scriptFrameMeter.shareFault = FRAME_CEILING_FAULT;
}

// ---- a stage load's start-up events ----
// An event that runs once at a stage load (each type's start-up event) is no frame's work: it runs
// under the event's instruction budget, counted by work as the frame's share is (an opcode's weight
// and its growing work take from it too), so that an honest start-up that clears a table or builds a
// lookup runs to its end. The load as a whole keeps a bound: its start-up events draw on one share of
// LEGACY_LOAD_SCRIPT_UNITS, each as much of it as its budget, and once the load's share is spent each
// event still has a frame's share, so that every type's start-up runs and a runaway one is named
// whatever ran before it. A stage whose 256 start-up events all run away so costs at most
// LEGACY_LOAD_SCRIPT_UNITS and 256 frame shares, 2^28 units: well under a second of plain
// instructions (a frame's share is about a millisecond), so that it still starts within 2 s; and as
// the start-up pass runs no more events once the program has a stop signal, SIGTERM waits for one
// event's budget at most, some tens of milliseconds.
#define LEGACY_LOAD_SCRIPT_UNITS (1 << 27)
static_assert((int64)LEGACY_LOAD_SCRIPT_UNITS + (int64)LEGACY_OBJECTTYPE_COUNT * LEGACY_FRAME_SCRIPT_UNITS <= (1ll << 28));
inline int64 loadScriptUnits = LEGACY_LOAD_SCRIPT_UNITS;

struct StartupShares {
    int64 loadLeft; // of the load's share
    int64 given;    // the running start-up event's share
    // The frame's share, put aside while the start-up events run.
    int64 frameUnits;
    bool frameSpent;
    const char *frameFault;
};

// Puts the frame's share aside for a stage load's start-up events.
inline StartupShares BeginStartupShares()
{
    const ScriptFrameMeter &meter = scriptFrameMeter;
    return { loadScriptUnits, 0, meter.unitsLeft, meter.spent, meter.shareFault };
}

// The share of the next start-up event: its budget, or what is left of the load's share when that is
// less, but never less than a frame's share. Where the load's share cuts the budget, running out of
// it is the load's fault, else the event's budget.
inline void BeginStartupShare(StartupShares &load)
{
    const int64 budget = eventInstructionBudget > 0 ? eventInstructionBudget : 0;
    const int64 room   = load.loadLeft > frameScriptUnits ? load.loadLeft : frameScriptUnits;
    load.given         = budget < room ? budget : room;
    ScriptFrameMeter &meter = scriptFrameMeter;
    meter.unitsLeft         = load.given;
    meter.spent             = false;
    meter.shareFault        = load.given < budget ? LOAD_CEILING_FAULT : EVENT_BUDGET_FAULT;
}

// After a start-up event: what it spent comes off the load's share.
inline void EndStartupShare(StartupShares &load)
{
    load.loadLeft -= load.given - scriptFrameMeter.unitsLeft;
    if (load.loadLeft < 0)
        load.loadLeft = 0;
}

// After the start-up events: the frame's share as it was.
inline void EndStartupShares(const StartupShares &load)
{
    ScriptFrameMeter &meter = scriptFrameMeter;
    meter.unitsLeft         = load.frameUnits;
    meter.spent             = load.frameSpent;
    meter.shareFault        = load.frameFault;
}

// One event's count: the instructions of its budget not yet granted.
struct EventMeter {
    int32 budgetLeft;
};

// Grants the instruction loop its next run of instructions: as many as the event's budget, the
// frame's share and LEGACY_FRAME_GRANT allow. Grants are small so that what an event holds back from
// the share is too: the weights charged meanwhile find the rest of it.
inline int32 GrantInstructions(EventMeter &meter)
{
    ScriptFrameMeter &frame = scriptFrameMeter;
    int32 grant             = meter.budgetLeft < LEGACY_FRAME_GRANT ? meter.budgetLeft : LEGACY_FRAME_GRANT;
    if ((int64)grant > frame.unitsLeft)
        grant = frame.unitsLeft > 0 ? (int32)frame.unitsLeft : 0;
    meter.budgetLeft -= grant;
    frame.unitsLeft -= grant;
    return grant;
}

// At an event's start: false when the frame's share is spent, and the event runs nothing; otherwise
// the first grant.
inline bool StartEventMeter(EventMeter &meter, int32 *grant)
{
    if (scriptFrameMeter.spent)
        return false;
    meter.budgetLeft      = eventInstructionBudget > 0 ? eventInstructionBudget : 0;
    scriptFrameMeter.work = 0;
    *grant                = GrantInstructions(meter);
    return true;
}

// When the loop has used its grant and another instruction is due: the fault that ends the event (its
// budget is used, or the share it draws on is spent), or null and a new grant with that instruction
// paid.
inline const char *RenewGrant(EventMeter &meter, int32 *grant)
{
    if (meter.budgetLeft <= 0)
        return EVENT_BUDGET_FAULT;
    if (scriptFrameMeter.unitsLeft <= 0) {
        scriptFrameMeter.spent = true;
        return scriptFrameMeter.shareFault;
    }
    *grant = GrantInstructions(meter) - 1;
    return nullptr;
}

// At an event's end: the unused part of its grant goes back to the frame.
inline void EndEventMeter(int32 grant)
{
    if (grant > 0)
        scriptFrameMeter.unitsLeft += grant;
}

// After an opcode of weight `weight` ran: the share's fault when that spent the share.
inline const char *ChargeFrame(int64 weight)
{
    if ((scriptFrameMeter.unitsLeft -= weight) > 0)
        return nullptr;
    scriptFrameMeter.spent = true;
    return scriptFrameMeter.shareFault;
}

// The running instruction's work that grows with an operand or a table, in instructions.
inline void PayScriptWork(int64 units) { scriptFrameMeter.work += units; }
// What `count` pieces of work cost at `perUnit` to an instruction, a part of an instruction as a
// whole one.
inline int64 WorkUnits(int64 count, int64 perUnit) { return count > 0 ? (count + perUnit - 1) / perUnit : 0; }
// Gives the instruction's work so far and starts its count again.
inline int64 TakeScriptWork()
{
    const int64 work       = scriptFrameMeter.work;
    scriptFrameMeter.work = 0;
    return work;
}

// Whether an event's fault is one of a runaway (its budget, the frame's share or the load's).
inline bool IsRunawayFault(const char *fault) { return fault == EVENT_BUDGET_FAULT || fault == FRAME_CEILING_FAULT || fault == LOAD_CEILING_FAULT; }

// Logs the line of an event that ran away, once per object type and event until the next stage
// load: "<generation> script of object type T (name) ended at code position P in its E event: fault".
void LogRunawayEvent(const char *generation, int32 type, const char *typeName, uint8 event, const char *eventName, int32 pc, const char *fault);
// Logs the line of an event that bad code ended (a bad jump, block, call, opcode or operand), once per
// object type and event until the next stage load, so that code run every frame logs its fault once:
// "<generation> script of object type T (name) ended at code position P: fault".
void LogFlowFault(const char *generation, int32 type, const char *typeName, uint8 event, int32 pc, const char *fault);
// Forgets which types and events were logged, for runaways and bad code alike (a stage load).
void ForgetRunawayEvents();

// ---- the opcode handlers ----
// Each generation reaches every opcode its loop does not run itself through one table: the handler of
// an opcode is the entry at its number, called with the number, the operand registers and what the
// opcode sees of the running instruction (the generation's OpcodeContext). Opcodes with no handler
// do nothing. The table is filled once, at start-up, by the files that hold the handlers; the
// presentation opcodes both generations run alike add theirs from LegacyScriptPresentation.hpp,
// the maths opcodes from LegacyMachineOps.hpp.
template <typename Context, int32 Count> struct OpcodeHandlerTable {
    typedef void (*Handler)(int32 opcode, int32 *o, Context &c);
    Handler of[Count];

    Handler &operator[](int32 opcode) { return of[opcode]; }
    // Runs the opcode's handler; false for a number outside the table or an opcode without one.
    bool Run(int32 opcode, Context &c) const
    {
        if ((uint32)opcode >= (uint32)Count || !of[opcode])
            return false;
        of[opcode](opcode, c.o, c);
        return true;
    }
};

// A handler as the files write it: `table[OP_X] = LEGACY_OPCODE_HANDLER { ... };`, its body seeing
// `opcode`, the registers `o` and the context `c`.
#define LEGACY_OPCODE_HANDLER [](int32 opcode, int32 *o, auto &c)

} // namespace Legacy
} // namespace Zelk
