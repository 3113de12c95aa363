#pragma once
// A script machine for tests that decodes every instruction from the store's words each time it
// runs: the instruction cycle with its guards and budget, the operand words, the write-back and the
// block and call stacks, written once over a generation record that gives the store, the registers,
// the variables and the opcodes. The engine's machines, which run records decoded ahead, are checked
// against it.
//
// A generation record G gives, as static members:
//   opcodeCount, operandRegisters, arrayPositions, variableCount, textSize   (constants)
//   code, jumps                     the store's code and jump records
//   registers, text                 the operand registers and the string-operand buffer
//   blockStack, blockDepth, callStack, callDepth   the two stacks
//   OperandCount(op), Outputs(op), WritesBack(op)  the shape of each opcode
//   Slot(), ArrayPosition(p)        the current entity and the index registers (p below arrayPositions)
//   Read(v, index, &value), Write(v, index, value)  every variable
//   Begin()                         the fault that keeps the event from starting, or null
//   StartInstruction()              what the generation does before a known opcode's operands are read
//   Run(op, frame, event)           an opcode, flow included: its fault, or null
//   EndEvent()                      what the generation does when the event ends, by a fault or not
//   LogFault(pc, fault, event)      the line the engine logs
//   namesLastInstruction            whether the budget running out and a position outside the code
//                                   are logged at the instruction that ran last (else at the
//                                   position reached)

#include "core/Types.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/scripts/LegacyScript.hpp"

#include <cstring>
#include <string>
#include <vector>

namespace ZelkTest
{

using Zelk::int32;
using Zelk::uint32;
using Zelk::uint8;

// Regions of the engine's memory that a test of a script machine keeps: put back as they were when
// kept, and copied, region after region, to compare what two runs left.
struct KeptMemory {
    struct Region {
        const char *name;
        void *at;
        size_t size;
        std::vector<uint8> kept;
    };
    std::vector<Region> regions;

    // `name` is shown without its namespaces, a field of a generation's record by the field's name.
    void Keep(const char *name, void *at, size_t size)
    {
        for (const char *c = name; *c; ++c) {
            if (c[0] == ':' && c[1] == ':')
                name = c + 2;
            else if (c[0] == '.')
                name = c + 1;
        }
        regions.push_back({ name, at, size, std::vector<uint8>((uint8 *)at, (uint8 *)at + size) });
    }
    void Restore() const
    {
        for (const Region &region : regions) {
            if (memcmp(region.at, region.kept.data(), region.size))
                memcpy(region.at, region.kept.data(), region.size);
        }
    }
    // What the regions hold now, one after the other.
    void Copy(std::vector<uint8> &into) const
    {
        into.clear();
        for (const Region &region : regions) into.insert(into.end(), (const uint8 *)region.at, (const uint8 *)region.at + region.size);
    }
    // The names of the regions whose bytes differ between two copies.
    std::string Differences(const std::vector<uint8> &a, const std::vector<uint8> &b) const
    {
        std::string names;
        size_t offset = 0;
        for (const Region &region : regions) {
            if (offset + region.size <= a.size() && offset + region.size <= b.size() && memcmp(&a[offset], &b[offset], region.size))
                names += std::string(names.empty() ? "" : ", ") + region.name;
            offset += region.size;
        }
        return names;
    }
};

// Where the running event or function is: its code start, its jump-record start, the position after
// the running instruction, and whether the event has ended.
struct ReferenceFrame {
    int32 code;
    int32 jumps;
    int32 pc;
    bool ended;
};

// A decoded operand as the write-back needs it.
struct ReferenceOperand {
    bool variable; // a variable the machine knows
    int32 form;    // SCRIPTINDEX_NONE to SCRIPTINDEX_SUBTRACT, -1 for any other form
    int32 source;
    int32 term;
    int32 number;
};

template <typename G> struct ReferenceMachine {
    // The index an operand addresses now: the current slot, the term, slot + term or slot - term,
    // the term taken from an index register when its source says so (0 past the registers); 0 for
    // an unknown form.
    static int32 IndexOf(const ReferenceOperand &operand)
    {
        const int32 slot = G::Slot();
        if (operand.form == Zelk::Legacy::SCRIPTINDEX_NONE)
            return slot;
        int32 term = operand.term;
        if (operand.source == Zelk::Legacy::SCRIPTINDEX_REGISTER)
            term = term >= 0 && term < G::arrayPositions ? G::ArrayPosition(term) : 0;
        switch (operand.form) {
            case Zelk::Legacy::SCRIPTINDEX_ABSOLUTE: return term;
            case Zelk::Legacy::SCRIPTINDEX_ADD: return (int32)((uint32)slot + (uint32)term);
            case Zelk::Legacy::SCRIPTINDEX_SUBTRACT: return (int32)((uint32)slot - (uint32)term);
            default: return 0;
        }
    }

    // Decodes the operand at code[*pc] into *value (read unless `read` is false) and `operand`;
    // false when its words run past the code.
    static bool DecodeOperand(int32 *pc, ReferenceOperand &operand, int32 *value, bool read)
    {
        using namespace Zelk::Legacy;
        const int32 end   = LEGACY_SCRIPTCODE_SIZE;
        const int32 *code = G::code;
        const int32 at    = *pc;
        operand.variable  = false;
        if (at >= end)
            return false;
        switch (code[at]) {
            case SCRIPTOPERAND_VARIABLE: {
                if (at + 3 > end)
                    return false;
                const int32 form = code[at + 1];
                if (form >= SCRIPTINDEX_ABSOLUTE && form <= SCRIPTINDEX_SUBTRACT) {
                    if (at + 5 > end)
                        return false;
                    operand = { true, form, code[at + 2], code[at + 3], code[at + 4] };
                    *pc     = at + 5;
                }
                else {
                    operand = { true, form == SCRIPTINDEX_NONE ? SCRIPTINDEX_NONE : -1, SCRIPTINDEX_CONSTANT, 0, code[at + 2] };
                    *pc     = at + 3;
                }
                operand.variable = operand.number >= 0 && operand.number < G::variableCount;
                if (operand.variable && read)
                    G::Read(operand.number, IndexOf(operand), value);
                return true;
            }
            case SCRIPTOPERAND_INTEGER:
                if (at + 2 > end)
                    return false;
                *value = code[at + 1];
                *pc    = at + 2;
                return true;
            case SCRIPTOPERAND_STRING: {
                const int32 words = UnpackStringOperand(code + at, end - at, G::text, G::textSize);
                *pc += words;
                return words > 0;
            }
            default: *pc = at + 1; return true;
        }
    }

    // ---- what the generations' flow opcodes share ----
    // Moves to the code position entry k of block b's record holds: `record` when the entry lies
    // outside the jump table, the jump fault when the position lies before the running code's start
    // or past the code.
    static const char *JumpThrough(ReferenceFrame &f, int32 b, int32 k, const char *record)
    {
        const uint32 entry = (uint32)f.jumps + (uint32)b + (uint32)k;
        return JumpToEntry(f, entry, record);
    }
    static const char *JumpToEntry(ReferenceFrame &f, int64_t entry, const char *record)
    {
        if (entry < 0 || entry >= LEGACY_JUMPTABLE_SIZE)
            return record;
        const int64_t target = (int64_t)f.code + G::jumps[entry];
        if (target < f.code || target >= LEGACY_SCRIPTCODE_SIZE)
            return "a jump leads outside the event's code";
        f.pc = (int32)target;
        return nullptr;
    }
    // A push first moves the depth, so slot 0 is never used.
    static bool OpenBlock(int32 b)
    {
        if (G::blockDepth >= LEGACY_SCRIPTSTACK_SIZE - 1)
            return false;
        G::blockStack[++G::blockDepth] = b;
        return true;
    }
    static bool CloseBlock(int32 *b)
    {
        if (G::blockDepth <= 0)
            return false;
        *b = G::blockStack[G::blockDepth--];
        return true;
    }

    // Runs one event from the two starts.
    static void RunEvent(int32 codeStart, int32 jumpStart, uint8 event)
    {
        G::blockDepth = 0;
        G::callDepth  = 0;
        ReferenceFrame f{ codeStart, jumpStart, codeStart, false };
        if (const char *fault = G::Begin()) {
            G::LogFault(f.pc, fault, event);
            return;
        }
        int32 budget      = Zelk::Legacy::eventInstructionBudget;
        int32 at          = f.pc;
        const char *fault = nullptr;
        ReferenceOperand operands[G::operandRegisters];
        while (!f.ended) {
            if (--budget < 0)
                fault = "the event ran past its instruction budget";
            else if ((uint32)f.pc >= LEGACY_SCRIPTCODE_SIZE)
                fault = "the code position lies outside the script code";
            if (fault) {
                if (!G::namesLastInstruction)
                    at = f.pc;
                break;
            }
            at             = f.pc;
            const int32 op = G::code[f.pc++];
            if (op < 0 || op >= G::opcodeCount) {
                fault = "unknown opcode";
                break;
            }
            G::StartInstruction();
            const int32 count = G::OperandCount(op);
            for (int32 i = 0; i < count && !fault; ++i) {
                if (!DecodeOperand(&f.pc, operands[i], &G::registers[i], !(G::Outputs(op) >> i & 1)))
                    fault = "the operands run past the script code";
            }
            if (fault || (fault = G::Run(op, f, event)))
                break;
            if (G::WritesBack(op)) {
                for (int32 i = 0; i < count; ++i) {
                    if (operands[i].variable)
                        G::Write(operands[i].number, IndexOf(operands[i]), G::registers[i]);
                }
            }
        }
        if (fault)
            G::LogFault(at, fault, event);
        G::EndEvent();
    }
};

} // namespace ZelkTest
