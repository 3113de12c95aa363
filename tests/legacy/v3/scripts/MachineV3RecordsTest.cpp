// The v3 machine's records of the store's code against the reference machine, which decodes every
// instruction from the store's words each time it runs: random code, every variable in every index
// form, code written past the store's end and appended, reloaded code, and a record table that fills.
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include <gtest/gtest.h>

#include "legacy/v3/StateV3.hpp"
#include "support/ComputedOpcodeCases.hpp"
#include "support/MachineV3Fixture.hpp"
#include "support/ReferenceMachineV3.hpp"

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace Zelk::Legacy::v3
{
using namespace ZelkTest;

namespace
{

// Where these tests put their code: inside the store's end, so the machine keeps its records.
#define RECORDS_CODE_START (0x1000)
#define RECORDS_JUMP_START (0x100)

typedef void (*EventRunner)(int32 codeStart, int32 jumpStart, uint8 event);

// What a run left: the kept memory and every line logged.
struct Outcome {
    std::vector<uint8> memory;
    std::vector<std::string> log;
};

class MachineV3Records : public MachineV3Test
{
protected:
    // Runs `script` from the kept memory as it was kept, with `run` running its events, and gives
    // what it left.
    void RunOnce(const KeptMemory &memory, EventRunner run, const std::function<void(EventRunner)> &script, Outcome &outcome)
    {
        memory.Restore();
        ForgetDecodedScripts();
        ForgetRunawayEvents();
        Lines().clear();
        srand(5);
        script(run);
        memory.Copy(outcome.memory);
        outcome.log.clear();
        for (const LoggedLine &line : Lines()) outcome.log.push_back(line.text);
    }
    // The same script word by word and from records; false, with what differs, when they part.
    ::testing::AssertionResult Agree(const KeptMemory &memory, const std::function<void(EventRunner)> &script)
    {
        RunOnce(memory, RunReferenceV3, script, reference);
        RunOnce(memory, ProcessScript, script, records);
        if (reference.memory != records.memory)
            return ::testing::AssertionFailure() << "they leave different " << memory.Differences(reference.memory, records.memory);
        if (reference.log != records.log) {
            std::string lines;
            for (const std::string &line : reference.log) lines += "\n  word by word: " + line;
            for (const std::string &line : records.log) lines += "\n  from records: " + line;
            return ::testing::AssertionFailure() << "they log differently:" << lines;
        }
        return ::testing::AssertionSuccess();
    }

    Outcome reference, records;
};

// Opcodes random code runs: all but those that reach files, sound, video, the screen and the engine
// outside the stage.
bool RunsInRandomCode(int32 op)
{
    if (op >= OP_LOAD_SPRITE_SHEET && op <= OP_EDIT_MENU_ENTRY)
        return false;
    if (op >= OP_SET_MUSIC_TRACK && op <= OP_SET_SFX_ATTRIBUTES)
        return false;
    switch (op) {
        case OP_DRAW_RECT:
        case OP_DRAW_OBJECT_ANIMATION:
        case OP_DRAW_PLAYER_ANIMATION:
        case OP_LOAD_VIDEO:
        case OP_PLAY_STAGE_SFX:
        case OP_STOP_STAGE_SFX:
        case OP_DRAW3D_SCENE:
        case OP_PAUSE_MUSIC:
        case OP_RESUME_MUSIC:
        case OP_READ_SAVE_RAM:
        case OP_WRITE_SAVE_RAM:
        case OP_LOAD_TEXT_FONT:
        case OP_LOAD_TEXT_FILE:
        case OP_DRAW_TEXT:
        case OP_GET_VERSION_NUMBER:
        case OP_ENGINE_CALLBACK: return false;
        default: return true;
    }
}

} // namespace

// Random programs (words of opcodes, operand kinds, index forms, variables and numbers from small
// ranges and from anywhere, or whole instructions followed by such words; jump records mostly to
// the instructions, else into any word) run alike from records and word by word: runs decoded
// ahead through words that are data or garbage, jumps into the words of an instruction, functions
// entered anywhere, records kept from one event to the next, an instruction cut by the store's end,
// words written past the end after they ran and then appended, and code rewritten in place with
// the records forgotten.
TEST_F(MachineV3Records, RandomCodeRunsAlikeFromRecordsAndWordByWord)
{
    std::vector<int32> opcodes;
    for (int32 op = 0; op < LEGACY_V3_OPCODE_COUNT; ++op) {
        if (RunsInRandomCode(op))
            opcodes.push_back(op);
    }
    eventInstructionBudget = 3000;
    KeptMemory memory;
    KeepV3OpcodeMemory(memory);

    uint32 seed     = 2024;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (int32)(seed >> 8);
    };
    const auto word = [&](int32 smallRange) {
        switch (next() % 6) {
            case 0:
            case 1: return next() % smallRange;
            case 2: return -(next() % 8);
            case 3: return (int32)(next() * 2654435761u);
            case 4: return RECORDS_CODE_START + next() % 96; // a word of the code itself
            default: return next() % 3000;
        }
    };
    const auto codeWord = [&](int32 i) {
        switch (i % 6) {
            case 0: return opcodes[next() % opcodes.size()];
            case 1:
            case 3: return 1 + next() % 3; // an operand kind
            case 2:
            case 4: return next() % 2 ? next() % 4 : word(LEGACY_V3_VARIABLE_COUNT); // an index form or a variable
            default: return word(LEGACY_V3_VARIABLE_COUNT);
        }
    };

    // Whole instructions with operands of every kind, mostly on the registers, the object's and
    // the player's variables and the globals, for runs that go on and loops that come round.
    const int32 common[] = { VAR_TEMPVALUE0, VAR_TEMPVALUE1, VAR_TEMPVALUE2, VAR_CHECKRESULT, VAR_ARRAYPOS0, VAR_ARRAYPOS1, VAR_GLOBAL,
                             VAR_OBJECT_XPOS, VAR_OBJECT_IXPOS, VAR_OBJECT_FRAME, VAR_OBJECT_VALUE0, VAR_PLAYER_XPOS, VAR_PLAYER_VALUE0,
                             VAR_STAGE_ACTIVEPLAYER, VAR_SCREEN_XOFFSET };
    const auto operand = [&](std::vector<int32> &words) {
        const int32 kind = next() % 20;
        if (kind < 12) {
            const int32 v    = next() % 4 ? common[next() % (sizeof(common) / sizeof(common[0]))] : word(LEGACY_V3_VARIABLE_COUNT);
            const int32 form = next() % 3 ? SCRIPTINDEX_NONE : next() % 5;
            if (form >= SCRIPTINDEX_ABSOLUTE && form <= SCRIPTINDEX_SUBTRACT)
                words.insert(words.end(), { SCRIPTOPERAND_VARIABLE, form, next() % 2, next() % 4, v });
            else
                words.insert(words.end(), { SCRIPTOPERAND_VARIABLE, form, v });
        }
        else if (kind < 19) {
            words.insert(words.end(), { SCRIPTOPERAND_INTEGER, next() % 2 ? next() % 8 - 2 : word(64) });
        }
        else {
            int32 packed[8];
            const int32 length = next() % 12;
            words.insert(words.end(), packed, packed + PackStringOperand("abcdefghijkl", length, packed, 8));
        }
    };
    const auto instructions = [&](std::vector<int32> &words, std::vector<int32> &starts) {
        while (words.size() < 80) {
            starts.push_back((int32)words.size());
            const int32 op = next() % 3 ? OP_EQUAL + next() % (OP_ENDSWITCH - OP_EQUAL + 1) : opcodes[next() % opcodes.size()];
            words.push_back(op);
            for (int32 i = 0; i < functions[op].opcodeSize; ++i) operand(words);
        }
        words.resize(96);
        for (size_t i = 80; i < 96; ++i) words[i] = codeWord((int32)i);
    };

    for (int32 program = 0; program < 300; ++program) {
        std::vector<int32> words, starts, jumps(64);
        if (program % 2) {
            instructions(words, starts);
        }
        else {
            words.resize(96);
            for (int32 i = 0; i < 96; ++i) words[i] = codeWord(i);
        }
        for (int32 &j : jumps) j = !starts.empty() && next() % 4 ? starts[next() % starts.size()] : word(96) % 96;
        int32 entries[4][2];
        for (auto &e : entries) e[0] = RECORDS_CODE_START + next() % 96, e[1] = RECORDS_JUMP_START + next() % 32;
        const int32 slot = next() % LEGACY_V3_ENTITY_COUNT, player = next() % 3, reg = next() % 3, regValue = word(1200);
        const int32 event = next() % LEGACY_V3_EVENT_COUNT, second = next() % 96, secondJumps = next() % 32;
        // The store's end, the words written past it after the first event, the end after them, and
        // the words rewritten in place before the third.
        const int32 end = next() % 97, grown = end + next() % (97 - end);
        // The words just past the end are written most: an instruction cut by the end has its
        // operands there.
        int32 past[6][2], rewritten[2][2];
        for (auto &w : past) w[0] = end + next() % (next() % 2 ? std::min(8, 97 - end) : 97 - end), w[1] = codeWord(next());
        for (auto &w : rewritten) w[0] = next() % 96, w[1] = codeWord(next());
        const bool rewrite = next() % 4 == 0;

        const auto script = [&](EventRunner run) {
            for (int32 i = 0; i < 96; ++i) state.scriptStore.scriptCode[RECORDS_CODE_START + i] = words[i];
            for (int32 i = 0; i < 64; ++i) state.scriptStore.jumpTable[RECORDS_JUMP_START + i] = jumps[i];
            for (int32 f = 0; f < 4; ++f) state.scriptStore.scriptFunctionList[f].entryPoint = { entries[f][0], entries[f][1] };
            state.scriptEng.arrayPosition[reg] = regValue;
            state.objectLoop                   = slot;
            state.activePlayer                 = player;
            state.scriptStore.scriptCodePos                = RECORDS_CODE_START + end;
            run(RECORDS_CODE_START, RECORDS_JUMP_START, (uint8)event);
            for (const auto &w : past) {
                if (w[0] < 96)
                    state.scriptStore.scriptCode[RECORDS_CODE_START + w[0]] = w[1];
            }
            state.scriptStore.scriptCodePos = RECORDS_CODE_START + grown;
            run(RECORDS_CODE_START + second, RECORDS_JUMP_START + secondJumps, EVENT_MAIN);
            if (rewrite) {
                for (const auto &w : rewritten) state.scriptStore.scriptCode[RECORDS_CODE_START + w[0]] = w[1];
                ForgetDecodedScripts();
            }
            run(RECORDS_CODE_START, RECORDS_JUMP_START, EVENT_MAIN);
        };
        ASSERT_TRUE(Agree(memory, script)) << "program " << program;
    }
    memory.Restore();
    state.scriptStore.scriptCodePos = 0;
}

// Every variable number (and one past them) in every index form, read, written, read and written
// back by one instruction, and named twice by one instruction: the records reach what the variable
// table reaches, as word by word decoding does.
TEST_F(MachineV3Records, EveryVariableInEveryIndexFormRunsAlike)
{
    KeptMemory original;
    KeepV3VariableMemory(original);
    // Values everywhere, so that what a read reaches shows.
    for (int32 s = 0; s < 64; ++s) {
        uint8 *bytes = (uint8 *)&state.objectEntityList[s];
        for (size_t b = 0; b < sizeof(Entity); ++b) bytes[b] = (uint8)(s * 7 + b * 13 + 0x81);
    }
    for (int32 p = 0; p < LEGACY_V3_PLAYER_COUNT; ++p) {
        uint8 *bytes = (uint8 *)&state.playerList[p];
        for (size_t b = 0; b < offsetof(Player, animationFile); ++b) bytes[b] = (uint8)(p * 5 + b * 11 + 0x93);
        state.playerList[p].entity        = &state.objectEntityList[41 + p];
        state.playerList[p].animationFile = nullptr;
    }
    for (int32 g = 0; g < LEGACY_GLOBALVAR_COUNT; ++g) globalVariables[g].value = g * 1000 + 3;
    for (int32 t = 0; t < 8; ++t) state.scriptEng.tempValue[t] = 100 + t;
    state.scriptEng.arrayPosition[0] = 1;
    state.scriptEng.arrayPosition[1] = 3;
    state.scriptEng.arrayPosition[2] = 2;
    state.activePlayer               = 0;
    currentCamera              = &cameras[1];
    KeptMemory memory;
    KeepV3VariableMemory(memory);

    using namespace Zelk::Legacy;
    const auto indexed = [](int32 form, int32 source, int32 term, int32 v) { return std::vector<int32>{ SCRIPTOPERAND_VARIABLE, form, source, term, v }; };
    for (int32 v = 0; v <= LEGACY_V3_VARIABLE_COUNT; ++v) {
        const std::vector<int32> operands[] = {
            Var(v),
            VarAt(v, 3),
            VarAt(v, 100000),
            indexed(SCRIPTINDEX_ABSOLUTE, SCRIPTINDEX_REGISTER, 0, v),
            indexed(SCRIPTINDEX_ADD, SCRIPTINDEX_CONSTANT, 2, v),
            indexed(SCRIPTINDEX_SUBTRACT, SCRIPTINDEX_REGISTER, 1, v),
            { SCRIPTOPERAND_VARIABLE, 7, v },
        };
        for (const std::vector<int32> &operand : operands) {
            const std::vector<int32> programs[] = {
                Words({ Op(OP_EQUAL, { Var(VAR_TEMPVALUE7), Int(-5) }), Op(OP_EQUAL, { Var(VAR_TEMPVALUE7), operand }), Op(OP_END) }),
                Words({ Op(OP_EQUAL, { operand, Int(0x12345678) }), Op(OP_END) }),
                Words({ Op(OP_ADD, { operand, Int(3) }), Op(OP_SUB, { Var(VAR_TEMPVALUE6), operand }), Op(OP_END) }),
                Words({ Op(OP_ADD, { operand, operand }), Op(OP_CHECK_GREATER, { operand, Int(0) }), Op(OP_END) }),
            };
            for (const std::vector<int32> &code : programs) {
                SCOPED_TRACE("variable " + std::to_string(v) + " with index form " + std::to_string(operand[1]));
                ASSERT_TRUE(Agree(memory, [&](EventRunner run) {
                    LoadV3(code, {}, RECORDS_CODE_START, RECORDS_JUMP_START);
                    state.objectLoop = 40;
                    run(RECORDS_CODE_START, RECORDS_JUMP_START, EVENT_MAIN);
                }));
            }
        }
    }
    original.Restore();
    state.scriptStore.scriptCodePos = 0;
}

// Every opcode the machine computes itself (the rows marked ARITHMETIC, the checks, ifs and whiles)
// runs as word by word decoding runs it on each way its record can go: operands in registers,
// fields of the current object, both by turns, and fields named through ArrayPos0 (the general way).
TEST_F(MachineV3Records, ComputedOpcodesRunAlikeOnEveryPath)
{
    const ComputedOpcodeRow rows[] = {
#define LEGACY_OPCODE COMPUTED_OPCODE_ROW
#include "legacy/v3/scripts/ScriptTableV3.inc"
    };
    const CaseVariables vars = { VAR_TEMPVALUE0, VAR_OBJECT_VALUE0, 0, VAR_TEMPVALUE7 };
    const int32 slot         = 40;
    KeptMemory memory;
    KeepV3VariableMemory(memory);
    for (const int32 op : ComputedOpcodes<OpcodeNumbers>(rows)) {
        const int32 count = functions[op].opcodeSize;
        for (int32 placing = 0; placing < PLACED_COUNT; ++placing) {
            int32 past                    = 0;
            const std::vector<int32> code = CaseCode(vars, op, count, placing, OP_EQUAL, OP_END, &past);
            for (int32 s = 0; s < caseValueCount; ++s) {
                SCOPED_TRACE(std::string(functions[op].name) + " placing " + std::to_string(placing) + " case " + std::to_string(s));
                ASSERT_TRUE(Agree(memory, [&](EventRunner run) {
                    LoadV3(code, CaseJumps(past), RECORDS_CODE_START, RECORDS_JUMP_START);
                    state.objectLoop                 = slot;
                    state.scriptEng.arrayPosition[0] = slot;
                    SetCaseValues(count, placing, s, state.scriptEng.tempValue, state.objectEntityList[slot].values);
                    run(RECORDS_CODE_START, RECORDS_JUMP_START, EVENT_MAIN);
                }));
            }
        }
    }
    memory.Restore();
    state.scriptStore.scriptCodePos = 0;
}

// Code past the store's end runs as its words are each time: an instruction cut by the end, and a
// function whose words are still zero (End) when it is first called, run as written once the
// compiler has appended them.
TEST_F(MachineV3Records, WordsPastTheStoreEndRunAsTheyAreWhenAppended)
{
    const std::vector<int32> head = Words({ Op(OP_EQUAL, { Var(VAR_TEMPVALUE0), Int(1) }), Op(OP_EQUAL, { Var(VAR_TEMPVALUE1), Int(2) }) });
    const std::vector<int32> code = Words({ head, Op(OP_CALL_FUNCTION, { Int(0) }), Op(OP_END) });
    LoadV3(code, {}, RECORDS_CODE_START, RECORDS_JUMP_START);
    const int32 function             = RECORDS_CODE_START + (int32)code.size();
    state.scriptStore.scriptFunctionList[0].entryPoint = { function, RECORDS_JUMP_START };
    state.scriptStore.scriptCodePos                    = RECORDS_CODE_START + (int32)head.size() - 1; // inside the second Equal
    state.objectLoop                       = 0;
    ProcessScript(RECORDS_CODE_START, RECORDS_JUMP_START, EVENT_MAIN);
    EXPECT_EQ(state.scriptEng.tempValue[1], 2);
    EXPECT_EQ(state.scriptEng.tempValue[2], 0);

    state.scriptStore.scriptCode[RECORDS_CODE_START + head.size() - 1] = 3; // the second Equal's integer, still past the end
    const std::vector<int32> body = Words({ Op(OP_INC, { Var(VAR_TEMPVALUE2) }), Op(OP_END_FUNCTION) });
    InstallV3(body, {}, function, RECORDS_JUMP_START);
    state.scriptStore.scriptCodePos = function + (int32)body.size();
    for (int32 run = 1; run <= 2; ++run) {
        ProcessScript(RECORDS_CODE_START, RECORDS_JUMP_START, EVENT_MAIN);
        EXPECT_EQ(state.scriptEng.tempValue[1], 3);
        EXPECT_EQ(state.scriptEng.tempValue[2], run);
    }
    EXPECT_TRUE(Faults().empty());
}

// A stage reload puts other code where the old code was: the store's reset forgets the records, so
// the new words run, and so do compiled scripts after it.
TEST_F(MachineV3Records, ReloadedCodeRunsAsReloaded)
{
    Run("TempValue0 = 5");
    EXPECT_EQ(state.scriptEng.tempValue[0], 5);
    Legacy::v3::ClearScriptData();
    Run("TempValue0 = 7\nTempValue1 = 8");
    EXPECT_EQ(state.scriptEng.tempValue[0], 7);
    EXPECT_EQ(state.scriptEng.tempValue[1], 8);

    LoadV3(Words({ Op(OP_EQUAL, { Var(VAR_TEMPVALUE2), Int(1) }), Op(OP_END) }), {}, RECORDS_CODE_START, RECORDS_JUMP_START);
    ProcessScript(RECORDS_CODE_START, RECORDS_JUMP_START, EVENT_MAIN);
    EXPECT_EQ(state.scriptEng.tempValue[2], 1);
    Legacy::v3::ClearScriptData();
    InstallV3(Words({ Op(OP_EQUAL, { Var(VAR_TEMPVALUE2), Int(2) }), Op(OP_END) }), {}, RECORDS_CODE_START, RECORDS_JUMP_START);
    state.scriptStore.scriptCodePos = RECORDS_CODE_START + 6;
    ProcessScript(RECORDS_CODE_START, RECORDS_JUMP_START, EVENT_MAIN);
    EXPECT_EQ(state.scriptEng.tempValue[2], 2);
}

// A straight run longer than the record table holds: the machine forgets its records when the table
// is full and decodes on, and the event runs the same every time.
TEST_F(MachineV3Records, AFullRecordTableIsForgottenAndDecodedAgain)
{
    std::vector<int32> code(LEGACY_DECODED_INSTRUCTIONS + 100, OP_NEXT_VIDEO_FRAME);
    code = Words({ Op(OP_INC, { Var(VAR_TEMPVALUE0) }), code, Op(OP_INC, { Var(VAR_TEMPVALUE1) }), Op(OP_END) });
    LoadV3(code, {}, RECORDS_CODE_START, RECORDS_JUMP_START);
    for (int32 run = 1; run <= 3; ++run) {
        ProcessScript(RECORDS_CODE_START, RECORDS_JUMP_START, EVENT_MAIN);
        EXPECT_EQ(state.scriptEng.tempValue[0], run);
        EXPECT_EQ(state.scriptEng.tempValue[1], run);
    }
    EXPECT_TRUE(Faults().empty());
    state.scriptStore.scriptCodePos = 0;
    ForgetDecodedScripts();
}

} // namespace Zelk::Legacy::v3
