/*
 * Binds the word-by-word machine to the live v3 engine state, and lists the memory a test keeps
 * around a run. RunEvent decodes operands into the engine's own operand registers, Run computes on
 * them in place or hands them to RunOpcode, and WritesBack decides whether they return to the
 * script's variables. As nothing here works on a private copy of the store, a run changes what the
 * engine sees. A test comparing two runs from one starting state has to call Keep first and
 * Restore between them. The caller sets objectLoop before the run, since it names the entity.
 */
#pragma once
// The v3 generation of the reference machine: its store, registers and variables, the shape of its
// opcodes, and its arithmetic, comparison, block and function opcodes; every other opcode goes to
// the engine's opcode module, as the engine's machine sends it there.

#include "core/Log.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/scripts/MachineV4.hpp"
#include "support/ReferenceMachine.hpp"

#include "graphics/RenderDevice.hpp"
#include "input/Input.hpp"
#include "scene/Scene.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyAudio.hpp"
#include "legacy/presentation/LegacyTextMenu.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/scripts/LegacyMachineOps.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v3/scripts/MachineV3.hpp"
#include "legacy/v3/stages/CollisionV3.hpp"

#include <cstring>

namespace ZelkTest
{

namespace V3 = Zelk::Legacy::v3;

// What a v3 script reaches through its variables: the machine's registers, the objects and players,
// the globals, and the engine state the variable table names.
inline void KeepV3VariableMemory(KeptMemory &memory)
{
// The text of the name becomes the region's label, which Keep shortens: the label of the first
// entry below ends up as scriptEng. The size comes from sizeof, so an entry must be the object or
// array itself; a pointer would keep its own bytes and not what it points to.
#define KEEP(name) memory.Keep(#name, (void *)&(name), sizeof(name))
    KEEP(Zelk::Legacy::v3::state.scriptEng);
    KEEP(Zelk::Legacy::v3::state.objectEntityList);
    KEEP(Zelk::Legacy::v3::state.playerList);
    KEEP(Zelk::Legacy::v3::state.activePlayer);
    KEEP(Zelk::Legacy::globalVariables);
    KEEP(Zelk::Legacy::saveRAM);
    KEEP(Zelk::Legacy::v3::state.scriptStore.objectScriptList);
    KEEP(Zelk::Legacy::stageMode);
    KEEP(Zelk::Legacy::gameMode);
    KEEP(Zelk::Legacy::debugMode);
    KEEP(Zelk::Legacy::language);
    KEEP(Zelk::Legacy::timeEnabled);
    KEEP(Zelk::Legacy::stageMilliseconds);
    KEEP(Zelk::Legacy::stageSeconds);
    KEEP(Zelk::Legacy::stageMinutes);
    KEEP(Zelk::Legacy::actID);
    KEEP(Zelk::Legacy::pauseEnabled);
    KEEP(Zelk::Legacy::newXBoundary1);
    KEEP(Zelk::Legacy::newXBoundary2);
    KEEP(Zelk::Legacy::newYBoundary1);
    KEEP(Zelk::Legacy::newYBoundary2);
    KEEP(Zelk::Legacy::curXBoundary1);
    KEEP(Zelk::Legacy::curXBoundary2);
    KEEP(Zelk::Legacy::curYBoundary1);
    KEEP(Zelk::Legacy::curYBoundary2);
    KEEP(Zelk::Legacy::bgDeformationData0);
    KEEP(Zelk::Legacy::bgDeformationData1);
    KEEP(Zelk::Legacy::bgDeformationData2);
    KEEP(Zelk::Legacy::bgDeformationData3);
    KEEP(Zelk::Legacy::waterLevel);
    KEEP(Zelk::Legacy::activeTileLayers);
    KEEP(Zelk::Legacy::tLayerMidPoint);
    KEEP(Zelk::Legacy::v3::state.playerListPos);
    KEEP(Zelk::Legacy::cameras);
    KEEP(Zelk::Legacy::currentCamera);
    KEEP(Zelk::Legacy::cameraShakeX);
    KEEP(Zelk::Legacy::cameraShakeY);
    KEEP(Zelk::Legacy::xScrollOffset);
    KEEP(Zelk::Legacy::yScrollOffset);
    KEEP(Zelk::Legacy::v3::state.xScrollA);
    KEEP(Zelk::Legacy::v3::state.xScrollB);
    KEEP(Zelk::Legacy::v3::state.yScrollA);
    KEEP(Zelk::Legacy::v3::state.yScrollB);
    KEEP(Zelk::Legacy::musicVolume);
    KEEP(Zelk::Legacy::sfxVolume);
    KEEP(Zelk::Legacy::bgmVolume);
    KEEP(Zelk::Legacy::hapticsEnabled);
    KEEP(Zelk::controller);
    KEEP(Zelk::Legacy::gameMenu);
    // The fields of each tile layer; the chunk grids only the opcodes reach.
    for (Zelk::Legacy::TileLayer &layer : Zelk::Legacy::stageLayouts)
        memory.Keep("stageLayouts fields", &layer.parallaxFactor, sizeof(layer) - offsetof(Zelk::Legacy::TileLayer, parallaxFactor));
    KEEP(Zelk::Legacy::hParallax);
    KEEP(Zelk::Legacy::vParallax);
    KEEP(Zelk::Legacy::vertexCount);
    KEEP(Zelk::Legacy::faceCount);
    KEEP(Zelk::Legacy::v3::state.scene3D.vertexBuffer);
    KEEP(Zelk::Legacy::v3::state.scene3D.faceBuffer);
    KEEP(Zelk::Legacy::projectionX);
    KEEP(Zelk::Legacy::projectionY);
    KEEP(Zelk::Legacy::drawListEntries);
    KEEP(Zelk::sceneInfo);
#undef KEEP
}

// The same and what the opcodes the random-code tests run reach besides: the store, the tiles and
// their masks, the script frames, the matrices, the collision records and the leader's recording.
inline void KeepV3OpcodeMemory(KeptMemory &memory)
{
    // The regions append to the same list, so Copy lays the variable memory first and the regions
    // below after it. Differences walks the list in that order, so both copies must come from the
    // same list.
    KeepV3VariableMemory(memory);
#define KEEP(name) memory.Keep(#name, (void *)&(name), sizeof(name))
    // The whole store includes objectScriptList, which the call above already kept, just as
    // stageLayouts includes the layer fields. Both copies are taken before anything runs, so
    // restoring the overlap twice gives the same bytes, but a change there is named under both
    // labels.
    KEEP(Zelk::Legacy::v3::state.scriptStore);
    KEEP(Zelk::Legacy::stageLayouts);
    KEEP(Zelk::Legacy::tiles128x128);
    KEEP(Zelk::Legacy::collisionMasks);
    KEEP(Zelk::Legacy::tilesetGFXData);
    KEEP(Zelk::Legacy::scriptFrames);
    KEEP(Zelk::Legacy::scriptFrameCount);
    KEEP(Zelk::Legacy::matWorld);
    KEEP(Zelk::Legacy::matView);
    KEEP(Zelk::Legacy::matTemp);
    KEEP(Zelk::Legacy::v3::state.collisionStorage);
    KEEP(Zelk::Legacy::v3::state.collisionLeft);
    KEEP(Zelk::Legacy::v3::state.collisionTop);
    KEEP(Zelk::Legacy::v3::state.collisionRight);
    KEEP(Zelk::Legacy::v3::state.collisionBottom);
    KEEP(Zelk::Legacy::v3::state.upBuffer);
    KEEP(Zelk::Legacy::v3::state.downBuffer);
    KEEP(Zelk::Legacy::v3::state.leftBuffer);
    KEEP(Zelk::Legacy::v3::state.rightBuffer);
    KEEP(Zelk::Legacy::v3::state.jumpPressBuffer);
    KEEP(Zelk::Legacy::v3::state.jumpHoldBuffer);
    KEEP(Zelk::Legacy::v3::state.leaderPositionBufferX);
    KEEP(Zelk::Legacy::v3::state.leaderPositionBufferY);
    KEEP(Zelk::Legacy::v3::state.nextLeaderPosID);
    KEEP(Zelk::Legacy::v3::state.lastLeaderPosID);
#undef KEEP
}

// The generation record that ReferenceMachine is instantiated with. It has static members only, so
// two runs share the same registers and stacks and cannot be nested.
struct ReferenceV3 {
    static constexpr int32 opcodeCount      = LEGACY_V3_OPCODE_COUNT;
    static constexpr int32 operandRegisters = 10;
    static constexpr int32 arrayPositions   = 3;
    static constexpr int32 variableCount    = LEGACY_V3_VARIABLE_COUNT;
    static constexpr int32 textSize         = LEGACY_V3_SCRIPTTEXT_SIZE;
    // A fault found before an instruction is fetched is logged at the instruction that ran before
    // it. If a three-word instruction starts three words before the end of the code, the position
    // reached is the code size, but the log gives the instruction's own start.
    static constexpr bool namesLastInstruction = true;

    // These point into the engine's storage, so an opcode run by the engine's module and one
    // computed in Run work on the same words.
    static inline int32 *const code       = Zelk::Legacy::v3::state.scriptStore.scriptCode;
    static inline int32 *const jumps      = Zelk::Legacy::v3::state.scriptStore.jumpTable;
    static inline int32 *const registers  = Zelk::Legacy::v3::state.scriptEng.operands;
    static inline char *const text        = Zelk::Legacy::v3::state.scriptText;
    static inline int32 *const blockStack = Zelk::Legacy::v3::state.scriptStore.jumpTableStack;
    // Being a reference, this lets RunEvent's reset to zero, and each push and pop, reach the
    // engine's own depth counter. The call depth below works the same way.
    static inline int32 &blockDepth       = Zelk::Legacy::v3::state.scriptStore.jumpTableStackPos;
    static inline int32 *const callStack  = Zelk::Legacy::v3::state.scriptStore.functionStack;
    static inline int32 &callDepth        = Zelk::Legacy::v3::state.scriptStore.functionStackPos;
    // The caller's block depth at each open call, given back when the function ends.
    static inline int32 callBlockDepth[LEGACY_SCRIPTSTACK_SIZE / 3 + 1];

    static int32 OperandCount(int32 op)
    {
        // The count is held between 0 and operandRegisters because RunEvent decodes into a local
        // array of that many operands. A larger size in the engine's table would write past it.
        const int32 count = Zelk::Legacy::v3::functions[op].opcodeSize;
        return count < 0 ? 0 : count > operandRegisters ? operandRegisters : count;
    }
    // The shape of each opcode, listed by name as this machine states it, apart from the engine's
    // table, for the opcodes that table had when the lists were written.
    static_assert(LEGACY_V3_OPCODE_COUNT == 135,
                  "the v3 script table's opcode count is not the one the v3 reference machine was written for: state each new opcode's "
                  "outputs and write-back in the reference machine's lists (Outputs and WritesBack in tests/support/ReferenceMachineV3.hpp), "
                  "and the value of one the core computes in Run, then set the count here");
    // Equal, Rand, the angle tables, Interpolate and GetBit assign operand 0 without reading it;
    // InterpolateXY operands 0 and 1.
    static uint32 Outputs(int32 op)
    {
        using namespace Zelk::Legacy::v3;
        // Bit i set means that operand i is decoded but its variable is not read: 1 is operand 0,
        // and 3 is operands 0 and 1. Such a register still holds what an earlier instruction left,
        // so the opcode must assign it before the write-back. An integer operand is loaded
        // whatever the bit says.
        switch (op) {
            case OP_EQUAL:
            case OP_RAND:
            case OP_SIN:
            case OP_COS:
            case OP_SIN256:
            case OP_COS256:
            case OP_SIN_CHANGE:
            case OP_COS_CHANGE:
            case OP_A_TAN2:
            case OP_INTERPOLATE:
            case OP_GET_BIT: return 1;
            case OP_INTERPOLATE_XY: return 3;
            default: return 0;
        }
    }
    // Arithmetic, the maths tables, the bits, the tile, draw-list and tile-info reads and writes,
    // GetAnimationByName and GetTextInfo.
    static bool WritesBack(int32 op)
    {
        using namespace Zelk::Legacy::v3;
        // True sends every operand that is a variable back, not just the result, in operand order.
        // With x at 5, an Add of x to x leaves 10 and 5 in the registers, and both are written to
        // x in turn, the 5 last. Each index is worked out at its write, so an earlier write to an
        // index register moves the later ones.
        switch (op) {
            case OP_EQUAL:
            case OP_ADD:
            case OP_SUB:
            case OP_INC:
            case OP_DEC:
            case OP_MUL:
            case OP_DIV:
            case OP_SH_R:
            case OP_SH_L:
            case OP_AND:
            case OP_OR:
            case OP_XOR:
            case OP_MOD:
            case OP_FLIP_SIGN:
            case OP_RAND:
            case OP_SIN:
            case OP_COS:
            case OP_SIN256:
            case OP_COS256:
            case OP_SIN_CHANGE:
            case OP_COS_CHANGE:
            case OP_A_TAN2:
            case OP_INTERPOLATE:
            case OP_INTERPOLATE_XY:
            case OP_NOT:
            case OP_GET_TILE_LAYER_ENTRY:
            case OP_SET_TILE_LAYER_ENTRY:
            case OP_GET_BIT:
            case OP_SET_BIT:
            case OP_GET_DRAW_LIST_ENTITY_REF:
            case OP_GET16X16_TILE_INFO:
            case OP_SET16X16_TILE_INFO:
            case OP_GET_ANIMATION_BY_NAME:
            case OP_GET_TEXT_INFO: return true;
            default: return false;
        }
    }

    static int32 Slot() { return Zelk::Legacy::v3::state.objectLoop; }
    // IndexOf checks p against arrayPositions before it calls this, so there is no check here.
    static int32 ArrayPosition(int32 p) { return Zelk::Legacy::v3::state.scriptEng.arrayPosition[p]; }
    static void Read(int32 v, int32 index, int32 *value) { Zelk::Legacy::v3::ReadVariable(v, index, value); }
    static void Write(int32 v, int32 index, int32 value) { Zelk::Legacy::v3::WriteVariable(v, index, value); }

    static const char *Begin()
    {
        // The unsigned cast makes a negative slot fail the same comparison as one that is too
        // large. The default case of Run indexes the entity list by this slot.
        return (uint32)Slot() < LEGACY_V3_ENTITY_COUNT ? nullptr : "the current object lies outside the entity list";
    }
    // The string buffer keeps the last string operand from one instruction to the next, and the
    // stacks need nothing at the end of an event.
    static void StartInstruction() {}
    static void EndEvent() {}
    // A runaway event is logged once per type and event, through the engine's memory of them.
    static void LogFault(int32 pc, const char *fault, Zelk::uint8 event)
    {
        // The fault from Begin arrives here with a slot outside the list, so type 0 stands in and
        // the entity is not read.
        const int32 type = (uint32)Slot() < LEGACY_V3_ENTITY_COUNT ? V3::state.objectEntityList[Slot()].type : 0;
        static const char *const events[] = { "main", "player interaction", "draw", "startup" };
        // The runaway case is recognised by its text, which must match the message in RunEvent
        // word for word. If only one of them is reworded, the fault goes to LogFlowFault instead.
        if (strcmp(fault, "the event ran past its instruction budget") == 0) {
            Zelk::Legacy::LogRunawayEvent("v3", type, Zelk::Printable(V3::state.scriptStore.typeNames[type]).text, event,
                                          event < 4 ? events[event] : "unknown", pc, fault);
            return;
        }
        Zelk::Legacy::LogFlowFault("v3", type, Zelk::Printable(V3::state.scriptStore.typeNames[type]).text, event, pc, fault);
    }

    static const char *Run(int32 op, ReferenceFrame &f, uint8 event)
    {
        using namespace Zelk::Legacy;
        using namespace Zelk::Legacy::v3;
        using M              = ReferenceMachine<ReferenceV3>;
        // An alias of the registers, not a copy: what an opcode assigns to o[0] is what RunEvent
        // writes back.
        int32 *const o       = registers;
        const char *record   = "a block's record lies outside the jump table";
        const char *tooMany  = "too many blocks are open";
        const char *unopened = "a block closes that was never opened";

        // The distance from the first opcode of the range tells ScriptCompare which comparison to
        // make, so these opcodes must stay next to each other in the order it expects. The While
        // range below depends on the same order.
        if (op >= OP_IF_EQUAL && op <= OP_IF_NOT_EQUAL) {
            // A false If takes entry 0 and still opens its block, because the Else or Endif that
            // follows on either path closes one. A fault in the jump returns before the block is
            // opened.
            if (!ScriptCompare(op - OP_IF_EQUAL, o[1], o[2])) {
                if (const char *fault = M::JumpThrough(f, o[0], 0, record))
                    return fault;
            }
            return M::OpenBlock(o[0]) ? nullptr : tooMany;
        }
        if (op >= OP_W_EQUAL && op <= OP_W_NOT_EQUAL) {
            // Unlike If, a false While opens nothing: it leaves through entry 1, past the Loop
            // that would have closed the block.
            if (!ScriptCompare(op - OP_W_EQUAL, o[1], o[2]))
                return M::JumpThrough(f, o[0], 1, record);
            return M::OpenBlock(o[0]) ? nullptr : tooMany;
        }
        int32 b = 0;
        switch (op) {
            case OP_END: f.ended = true; return nullptr;

            case OP_EQUAL: o[0] = o[1]; return nullptr;
            case OP_ADD: o[0] = WrapAdd(o[0], o[1]); return nullptr;
            case OP_SUB: o[0] = WrapSub(o[0], o[1]); return nullptr;
            case OP_INC: o[0] = WrapAdd(o[0], 1); return nullptr;
            case OP_DEC: o[0] = WrapSub(o[0], 1); return nullptr;
            // Multiplying as unsigned makes an overflow wrap, where signed overflow is undefined:
            // 65536 times 65536 gives 0.
            case OP_MUL: o[0] = (int32)((uint32)o[0] * (uint32)o[1]); return nullptr;
            case OP_DIV: o[0] = ScriptDivide(o[0], o[1]); return nullptr;
            case OP_SH_R: o[0] = ScriptShiftRight(o[0], o[1]); return nullptr;
            case OP_SH_L: o[0] = ScriptShiftLeft(o[0], o[1]); return nullptr;
            case OP_AND: o[0] &= o[1]; return nullptr;
            case OP_OR: o[0] |= o[1]; return nullptr;
            case OP_XOR: o[0] ^= o[1]; return nullptr;
            case OP_MOD: o[0] = ScriptModulo(o[0], o[1]); return nullptr;
            // Subtracting from 0 through WrapSub avoids a plain minus, which overflows for the
            // lowest int32.
            case OP_FLIP_SIGN: o[0] = WrapSub(0, o[0]); return nullptr;
            case OP_NOT: o[0] = ~o[0]; return nullptr;

            // The checks put their result in checkResult, not in an operand, and WritesBack is
            // false for them.
            case OP_CHECK_EQUAL: state.scriptEng.checkResult = o[0] == o[1]; return nullptr;
            case OP_CHECK_GREATER: state.scriptEng.checkResult = o[0] > o[1]; return nullptr;
            case OP_CHECK_LOWER: state.scriptEng.checkResult = o[0] < o[1]; return nullptr;
            case OP_CHECK_NOT_EQUAL: state.scriptEng.checkResult = o[0] != o[1]; return nullptr;

            // else leaves through entry 1 of the block it closes, loop through entry 0, break through
            // entry 3; endif and endswitch only close.
            case OP_ELSE:
            case OP_LOOP:
            case OP_BREAK:
                // The block number comes off the stack, not from an operand. Closing before the
                // jump lets a While that runs again open its block anew without the depth growing
                // on each turn.
                if (!M::CloseBlock(&b))
                    return unopened;
                return M::JumpThrough(f, b, op == OP_ELSE ? 1 : op == OP_LOOP ? 0 : 3, record);
            case OP_ENDIF:
            case OP_ENDSWITCH: return M::CloseBlock(&b) ? nullptr : unopened;
            case OP_SWITCH: {
                if (!M::OpenBlock(o[0]))
                    return tooMany;
                // A switch record starts with its lowest and highest case values, then the default
                // entry and the break entry, with one entry for each case value from entry 4 on.
                // The limit below makes sure that the first four entries lie inside the table;
                // JumpThrough checks the case entry itself.
                const uint32 at = (uint32)f.jumps + (uint32)o[0];
                if (at >= LEGACY_JUMPTABLE_SIZE - 3)
                    return record;
                const int32 lowest = jumps[at], highest = jumps[at + 1];
                // With cases 3 to 6, a value of 5 gives entry 4 + 5 - 3 = 6, and a value of 9
                // gives the default, entry 2. The sum is made in 64 bits so that values far apart
                // do not overflow on the way.
                const int32 k      = o[1] >= lowest && o[1] <= highest ? (int32)(4 + (int64_t)o[1] - lowest) : 2;
                return M::JumpThrough(f, o[0], k, record);
            }
            case OP_CALL_FUNCTION: {
                if ((uint32)o[0] >= LEGACY_FUNCTION_COUNT)
                    return "call of a function number outside the function list";
                // A call takes three words, so the deepest one allowed starts at the stack size
                // less 3 and fills the last slot. Unlike the block stack, this one uses slot 0.
                if (callDepth > LEGACY_SCRIPTSTACK_SIZE - 3)
                    return "too many nested function calls";
                // The depth is a multiple of 3 here, so depths 0, 3 and 6 use places 0, 1 and 2.
                // This has to be stored before the pushes move the depth.
                callBlockDepth[callDepth / 3] = blockDepth;
                // The operands are already decoded, so f.pc is the instruction after the call,
                // where the caller goes on.
                callStack[callDepth++]        = f.pc;
                callStack[callDepth++]        = f.jumps;
                callStack[callDepth++]        = f.code;
                const ScriptEntryPoint &entry = state.scriptStore.scriptFunctionList[o[0]].entryPoint;
                // Both starts change along with the position, because jumps inside the function
                // are measured from its own code start and looked up from its own jump records.
                f.code                        = entry.scriptCodePtr;
                f.jumps                       = entry.jumpTablePtr;
                f.pc                          = f.code;
                return nullptr;
            }
            case OP_END_FUNCTION:
                // With no call open there is no caller to return to, so the end of the function
                // ends the event.
                if (callDepth < 3) {
                    f.ended = true;
                    return nullptr;
                }
                // Popped in the reverse of the order in which the call pushed them: code start,
                // jump start, position.
                f.code     = callStack[--callDepth];
                f.jumps    = callStack[--callDepth];
                f.pc       = callStack[--callDepth];
                // After the three pops the depth is what it was at the call, so the division finds
                // the same place. Restoring the caller's depth drops the blocks that the function
                // left open.
                blockDepth = callBlockDepth[callDepth / 3];
                return nullptr;

            default: {
                V3::Entity *entity = &V3::state.objectEntityList[Slot()];
                // The active player may lie outside the player list, and the opcode then gets a
                // null player.
                V3::Player *player = (uint32)V3::state.activePlayer < LEGACY_V3_PLAYER_COUNT ? &V3::state.playerList[V3::state.activePlayer] : nullptr;
                // The context carries the shared registers, so a result that the engine's module
                // leaves there, such as that of Rand or Sin, reaches the variables through the
                // same write-back as the arithmetic above.
                V3::OpcodeContext context{ o, entity, &V3::state.scriptStore.objectScriptList[entity->type], event, player };
                V3::RunOpcode(op, context);
                return nullptr;
            }
        }
    }
};

// Runs one event of the object in slot objectLoop word by word.
inline void RunReferenceV3(int32 codeStart, int32 jumpStart, uint8 event) { ReferenceMachine<ReferenceV3>::RunEvent(codeStart, jumpStart, event); }

} // namespace ZelkTest
