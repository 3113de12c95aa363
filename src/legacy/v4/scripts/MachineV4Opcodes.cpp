// The handlers of the v4 opcodes outside the machine's loop and the presentation: maths tables,
// entities, collision entry points, palette entries, draw lists, tables, save RAM, text output,
// native calls and input slots.

#include "core/Log.hpp"
#include "core/Math.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "input/Input.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/scripts/LegacyMachineOps.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptDrawing.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "legacy/v4/scripts/MachineV4.hpp"
#include "scene/Scene.hpp"

#include <cstring>

using namespace Zelk;
using namespace Zelk::Legacy;

namespace Zelk::Legacy::v4
{
namespace
{

// Binds the shared lookup to this machine's entity list. The result can be null, for a slot
// outside the list, so each handler below tests it before touching the entity.
inline Entity *EntityAt(int32 slot) { return Legacy::EntityAt(state.objectEntityList, slot); }

// The sides ObjectTileCollision and ObjectTileGrip take: the current entity's four surfaces, then the
// sides that the entity in slot x gives its collision plane (collision) or its position (grip).
enum TileSides {
    // These values are compared directly with the side number a script passes in o0, so their
    // order, counted from 0, is part of the script format.
    SIDE_FLOOR,
    SIDE_LWALL,
    SIDE_RWALL,
    SIDE_ROOF,
    SIDE_ENTITY_LEFT,
    SIDE_ENTITY_RIGHT,
};

// Gives an entity slot a fresh start for both the reset and the create opcode. Type and property
// are cut to a byte, so a type of 256 would be stored as 0, which the create opcode takes for a
// free slot.
void ResetEntity(Entity &entity, int32 type, int32 property, int32 x, int32 y, uint8 priority)
{
    // The clear must come first: whatever is not assigned below, such as the velocities, the state
    // and the script values, starts at zero, and nothing of the slot's former entity survives.
    memset(&entity, 0, sizeof(entity));
    entity.type               = (uint8)type;
    entity.propertyValue      = (uint8)property;
    entity.xpos               = x;
    entity.ypos               = y;
    entity.scale              = 512;
    entity.priority           = priority;
    entity.drawOrder          = 3;
    entity.visible            = 1;
    entity.tileCollisions     = 1;
    entity.objectInteractions = 1;
}

// Legacy letters match when equal or exactly 32 apart.
inline bool LettersMatch(char a, char b)
{
    // Upper and lower case of a letter lie 32 apart: 'A' is 65 and 'a' is 97. The test does not
    // check that both are letters, so '0' (48) also matches 'P' (80). Going through int8 gives the
    // same difference whether char is signed or not.
    const int32 d = (int32)(int8)a - (int32)(int8)b;
    return d == 0 || d == 32 || d == -32;
}

// The current scene's folder names `text`: the whole folder (the text may go on after it with a
// space), or its last characters when the folder is longer.
int32 StageFolderMatches(const char *text)
{
    // Tries the whole folder name first and then its tail. Without a selected scene the answer is
    // 0.
    const SceneListEntry *scene = GetSelectedScene();
    if (!scene)
        return 0;
    // The copy has one byte more than the field, so a name that fills the field completely still
    // gets a terminator and strlen stays inside the buffer.
    char folder[sizeof(scene->folder) + 1];
    memcpy(folder, scene->folder, sizeof(scene->folder));
    folder[sizeof(scene->folder)] = 0;

    const size_t folderLength = strlen(folder);
    const size_t textLength   = strlen(text);
    bool whole                = true;
    for (size_t c = 0; c < folderLength; ++c) {
        if (c >= textLength || !LettersMatch(folder[c], text[c])) {
            whole = false;
            break;
        }
    }
    // With folder "ABC", both "abc" and "ABC 2" match here, while "ABC2" does not. Reading
    // text[folderLength] stays within the string, since a whole match means the text is at least
    // as long as the folder.
    if (whole && (textLength == folderLength || text[folderLength] == ' '))
        return 1;
    // Compares the text with the end of a longer folder: for folder "Zone01" and text "01" the
    // tail starts at 6 - 2 = 4 and the two match. A text longer than the folder has only the
    // whole-name test.
    if (folderLength > textLength) {
        const char *tail = folder + folderLength - textLength;
        for (size_t c = 0; c < textLength; ++c) {
            if (!LettersMatch(tail[c], text[c]))
                return 0;
        }
        return 1;
    }
    return 0;
}

} // namespace
} // namespace Zelk::Legacy::v4

// Fills the handler table by opcode number. A handler finds its operands in the registers o,
// leaves a result in one of them or, for a yes-or-no question, in state.scriptEng.checkResult, and
// reaches the current entity through c.
void Legacy::v4::AddOpcodeHandlers(OpcodeHandlers &on)
{
    // ---- maths ----
    AddSharedMathsHandlers<OpcodeNumbers>(on);
    // The mask wraps the angle into the table's 512 steps, so an angle needs no range check: 516
    // reads entry 4 and -1 reads entry 511.
    on[OP_SIN]            = LEGACY_OPCODE_HANDLER { o[0] = sin512LookupTable[o[1] & 511]; };
    on[OP_COS]            = LEGACY_OPCODE_HANDLER { o[0] = cos512LookupTable[o[1] & 511]; };
    // The same wrap for a circle of 256 steps: -1 reads entry 255.
    on[OP_SIN256]         = LEGACY_OPCODE_HANDLER { o[0] = sin256LookupTable[o[1] & 255]; };
    on[OP_COS256]         = LEGACY_OPCODE_HANDLER { o[0] = cos256LookupTable[o[1] & 255]; };

    // ---- entities ----
    on[OP_RESET_OBJECT_ENTITY] = LEGACY_OPCODE_HANDLER {
        if (Entity *entity = EntityAt(o[0]))
            ResetEntity(*entity, o[1], o[2], o[3], o[4], PRIORITY_ON_SCREEN);
    };
    // The cursor is a reference into arrayPosition, so the slot chosen here is kept for the next
    // call and can be read back by the script. It is brought into the temporary range before it
    // indexes the list, because the stored number may be anything.
    on[OP_CREATE_TEMP_OBJECT] = LEGACY_OPCODE_HANDLER {
        int32 &cursor = state.scriptEng.arrayPosition[LEGACY_V4_TEMPOBJECT_POS];
        if (cursor < LEGACY_V4_TEMPENTITY_START || cursor >= LEGACY_V4_ACTIVE_ENTITIES)
            cursor = LEGACY_V4_TEMPENTITY_START;
        if (state.objectEntityList[cursor].type) {
            // The search moves on by one slot at most, wrapping at the end of the range. The slot
            // it lands on is taken even when occupied, so a full range reuses its entities in turn
            // and creation never fails.
            if (++cursor >= LEGACY_V4_ACTIVE_ENTITIES)
                cursor = LEGACY_V4_TEMPENTITY_START;
        }
        ResetEntity(state.objectEntityList[cursor], o[0], o[1], o[2], o[3], PRIORITY_ALWAYS);
    };
    on[OP_PROCESS_OBJECT_MOVEMENT] = LEGACY_OPCODE_HANDLER {
        if (c.entity->tileCollisions) {
            ProcessTileCollisions(c.entity);
        }
        else {
            // Without tile collisions the velocity is simply added, in 16.16: 0x10000 plus 0x8000
            // is 0x18000, one and a half pixels. The sum is made unsigned because it may wrap,
            // which signed arithmetic does not allow.
            c.entity->xpos = (int32)((uint32)c.entity->xpos + (uint32)c.entity->xvel);
            c.entity->ypos = (int32)((uint32)c.entity->ypos + (uint32)c.entity->yvel);
        }
    };
    on[OP_PROCESS_OBJECT_CONTROL] = LEGACY_OPCODE_HANDLER { ProcessObjectControl(c.entity); };
    // Sets the horizontal borders that OutOfBounds tests, keeping the window centred on the
    // screen's centre. With a centre of 212, a range of 424 gives d = 0 and borders 128 and 552; a
    // range of 500 gives d = 38 and borders 166 and 590. The second pair, for the small
    // priorities, uses 32 in place of 128.
    on[OP_SET_OBJECT_RANGE]       = LEGACY_OPCODE_HANDLER {
        const int32 d    = WrapSub(o[0] >> 1, SCREEN_CENTERX);
        OBJECT_BORDER_X1 = WrapAdd(128, d);
        OBJECT_BORDER_X2 = WrapSub(WrapAdd(o[0], 128), d);
        OBJECT_BORDER_X3 = WrapAdd(32, d);
        OBJECT_BORDER_X4 = WrapSub(WrapAdd(o[0], 32), d);
    };
    on[OP_GET_OBJECT_VALUE] = LEGACY_OPCODE_HANDLER {
        // A value number past the 48 leaves o0; a slot outside the list reads 0.
        if ((uint32)o[1] < LEGACY_V4_ENTITY_VALUES) {
            // The unsigned comparison above also refuses negative numbers, which turn into very
            // large ones, so the value index is within the array here.
            const Entity *entity = EntityAt(o[2]);
            o[0]                 = entity ? entity->values[o[1]] : 0;
        }
    };
    on[OP_SET_OBJECT_VALUE] = LEGACY_OPCODE_HANDLER {
        if ((uint32)o[1] < LEGACY_V4_ENTITY_VALUES) {
            // Here o0 is the input. A value number or a slot out of range leaves the entities
            // unchanged.
            if (Entity *entity = EntityAt(o[2]))
                entity->values[o[1]] = o[0];
        }
    };
    on[OP_COPY_OBJECT] = LEGACY_OPCODE_HANDLER {
        // Whole entities in ascending order, as far as both ranges stay inside the list.
        if (o[2] > 0 && (uint32)o[0] < LEGACY_V4_ENTITY_COUNT && (uint32)o[1] < LEGACY_V4_ENTITY_COUNT) {
            // The count is cut to what is left of the list after the destination and then after
            // the source, so the smaller remainder decides and both ranges end inside the list.
            int32 n = o[2];
            if (n > LEGACY_V4_ENTITY_COUNT - o[0])
                n = LEGACY_V4_ENTITY_COUNT - o[0];
            if (n > LEGACY_V4_ENTITY_COUNT - o[1])
                n = LEGACY_V4_ENTITY_COUNT - o[1];
            // Overlapping ranges depend on this order: copying 3 entities from slot 10 to slot 11
            // leaves slots 11 to 13 all equal to slot 10, because each step reads what the
            // previous one wrote.
            for (int32 i = 0; i < n; ++i) state.objectEntityList[o[0] + i] = state.objectEntityList[o[1] + i];
            // The script is charged for the entities really copied, after the cut. The product is
            // taken in 64 bits.
            PayScriptWork(WorkUnits((int64)n * (int64)sizeof(Entity), LEGACY_ENTITY_BYTES_PER_UNIT));
        }
    };

    // ---- collision ----
    on[OP_BOX_COLLISION_TEST] = LEGACY_OPCODE_HANDLER {
        Entity *a = EntityAt(o[1]);
        Entity *b = EntityAt(o[6]);
        if (!a || !b)
            return;
        typedef void (*BoxTest)(Entity *, int32, int32, int32, int32, Entity *, int32, int32, int32, int32);
        static const BoxTest tests[4] = { TouchCollision, BoxCollision, BoxCollision2, PlatformCollision };
        if ((uint32)o[0] < 4)
            tests[o[0]](a, o[2], o[3], o[4], o[5], b, o[7], o[8], o[9], o[10]);
    };
    on[OP_OBJECT_TILE_COLLISION] = LEGACY_OPCODE_HANDLER {
        switch (o[0]) {
            case SIDE_FLOOR: ObjectFloorCollision(o[1], o[2], o[3]); break;
            case SIDE_LWALL: ObjectLWallCollision(o[1], o[2], o[3]); break;
            // The right wall's x offset and the roof's y offset are lowered by one before the
            // test: an offset of 10 is tested at 9. Floor and left wall take theirs unchanged.
            case SIDE_RWALL: ObjectRWallCollision(WrapSub(o[1], 1), o[2], o[3]); break;
            case SIDE_ROOF: ObjectRoofCollision(o[1], WrapSub(o[2], 1), o[3]); break;
            case SIDE_ENTITY_LEFT:
            case SIDE_ENTITY_RIGHT:
                // For these two sides o1 is a slot and o2 the x offset; the y offset is fixed at 0
                // and o3 is not read. An empty lookup skips the test.
                if (const Entity *other = EntityAt(o[1]))
                    ObjectLWallCollision(o[0] == SIDE_ENTITY_LEFT ? o[2] : WrapSub(o[2], 1), 0, other->collisionPlane);
                break;
            default: break;
        }
    };
    on[OP_OBJECT_TILE_GRIP] = LEGACY_OPCODE_HANDLER {
        switch (o[0]) {
            case SIDE_FLOOR: ObjectFloorGrip(o[1], o[2], o[3]); break;
            case SIDE_LWALL: ObjectLWallGrip(o[1], o[2], o[3]); break;
            case SIDE_RWALL: ObjectRWallGrip(WrapSub(o[1], 1), o[2], o[3]); break;
            case SIDE_ROOF: ObjectRoofGrip(o[1], WrapSub(o[2], 1), o[3]); break;
            // The entity sides have functions of their own here and receive the slot number
            // itself, whereas the collision opcode above looks the entity up first.
            case SIDE_ENTITY_LEFT: ObjectLEntityGrip(o[1], o[2], o[3]); break;
            case SIDE_ENTITY_RIGHT: ObjectREntityGrip(o[1], o[2], o[3]); break;
            default: break;
        }
    };

    // ---- palettes ----
    on[OP_ROTATE_PALETTE] = LEGACY_OPCODE_HANDLER {
        // A bank outside the eight is refused.
        if ((uint32)o[0] >= LEGACY_PALETTE_BANK_COUNT)
            return;
        const int32 first = (uint8)o[1], last = (uint8)o[2];
        if (last > first)
            RotatePaletteEntries(fullPalette[o[0]], first, last, o[3] != 0);
    };
    // The bank is narrowed to a byte before the check, so 256 selects bank 0, while 8 to 255 are
    // refused. The index wraps within the bank's 256 entries.
    on[OP_SET_PALETTE_ENTRY] = LEGACY_OPCODE_HANDLER {
        if ((uint8)o[0] < LEGACY_PALETTE_BANK_COUNT)
            fullPalette[(uint8)o[0]][(uint8)o[1]] = PackRGB565((uint32)o[2], RGB565_DIRECT);
    };
    // A read never refuses: the bank wraps by its low three bits, so bank 9 reads bank 1, although
    // the write above ignores bank 9.
    on[OP_GET_PALETTE_ENTRY] = LEGACY_OPCODE_HANDLER { o[2] = UnpackRGB565(fullPalette[o[0] & 7][(uint8)o[1]]); };
    // Operands are cut to bytes, so one call copies at most 255 entries and a count of 256 copies
    // none. From index 250 to index 0 with a count of 20, six entries are copied, 250 to 255.
    // Overlapping ranges in one bank behave as in the entity copy.
    on[OP_COPY_PALETTE]      = LEGACY_OPCODE_HANDLER {
        const uint8 srcBank = (uint8)o[0], srcIndex = (uint8)o[1], dstBank = (uint8)o[2], dstIndex = (uint8)o[3], count = (uint8)o[4];
        if (srcBank >= LEGACY_PALETTE_BANK_COUNT || dstBank >= LEGACY_PALETTE_BANK_COUNT)
            return;
        // One entry at a time, ascending, as far as both ranges stay inside their banks.
        for (int32 i = 0; i < count && srcIndex + i < 0x100 && dstIndex + i < 0x100; ++i)
            fullPalette[dstBank][dstIndex + i] = fullPalette[srcBank][srcIndex + i];
    };

    // ---- stage, touch and draw lists ----
    on[OP_LOAD_STAGE]                 = LEGACY_OPCODE_HANDLER { stageMode = V4STAGE_LOAD; };
    on[OP_CHECK_TOUCH_RECT]           = LEGACY_OPCODE_HANDLER { state.scriptEng.checkResult = CheckTouchRect(o[0], o[1], o[2], o[3]); };
    on[OP_CLEAR_DRAW_LIST]            = LEGACY_OPCODE_HANDLER { ClearDrawList(o[0]); };
    on[OP_ADD_DRAW_LIST_ENTITY_REF]   = LEGACY_OPCODE_HANDLER { AddDrawListEntityRef(o[0], o[1]); };
    // Get and set share an operand layout: o0 holds the reference, as output or as input, and o1
    // and o2 say which entry.
    on[OP_GET_DRAW_LIST_ENTITY_REF]   = LEGACY_OPCODE_HANDLER { GetDrawListEntityRef(o[1], o[2], &o[0]); };
    on[OP_SET_DRAW_LIST_ENTITY_REF]   = LEGACY_OPCODE_HANDLER { SetDrawListEntityRef(o[1], o[2], o[0]); };
    on[OP_CHECK_CURRENT_STAGE_FOLDER] = LEGACY_OPCODE_HANDLER { state.scriptEng.checkResult = StageFolderMatches(state.scriptText); };
    on[OP_SET_SCREEN_COUNT]           = LEGACY_OPCODE_HANDLER { SetVideoSetting(12, o[0]); };
    on[OP_SET_SCREEN_VERTICES]        = LEGACY_OPCODE_HANDLER {
        RenderDeviceBase::startVertex_2P[0] = (uint8)o[0];
        RenderDeviceBase::startVertex_2P[1] = (uint8)o[1];
        RenderDeviceBase::startVertex_3P[0] = (uint8)o[2];
        RenderDeviceBase::startVertex_3P[1] = (uint8)o[3];
        RenderDeviceBase::startVertex_3P[2] = (uint8)o[4];
    };

    // ---- save RAM, tables, text ----
    on[OP_READ_SAVE_RAM]                            = LEGACY_OPCODE_HANDLER { state.scriptEng.checkResult = ReadSaveRAM(); };
    on[OP_WRITE_SAVE_RAM]                           = LEGACY_OPCODE_HANDLER { state.scriptEng.checkResult = WriteSaveRAM(); };
    // One handler serves both opcodes. If word 100 holds 3, table 100 has its entries in words 101
    // to 103: position 2 is word 103 and position 3 is refused. The word is computed in 64 bits
    // and checked again, since the length stored in the code may reach past its end. A refused
    // read leaves o0 as it was.
    on[OP_GET_TABLE_VALUE] = on[OP_SET_TABLE_VALUE] = LEGACY_OPCODE_HANDLER {
        // A table is its length n and then n words; every position is checked against the code.
        const int32 table = o[2];
        if ((uint32)table >= LEGACY_SCRIPTCODE_SIZE || o[1] < 0 || o[1] >= state.scriptStore.scriptCode[table])
            return;
        const int64 word = (int64)table + 1 + o[1];
        if (word >= LEGACY_SCRIPTCODE_SIZE)
            return;
        if (opcode == OP_GET_TABLE_VALUE) {
            o[0] = state.scriptStore.scriptCode[word];
        }
        else {
            // A word of the code array: the machine's records of the code are told.
            state.scriptStore.scriptCode[word] = o[0];
            NoteDecodedCodeWrite(state.decodedCode, word);
        }
    };
    // The message may be printed in several pieces, so the log's own line end is off until the
    // last one and o2 decides whether a newline follows. The flag must be switched on again at the
    // end for later log calls.
    on[OP_PRINT] = LEGACY_OPCODE_HANDLER {
        useEndLine = false;
        if (o[1])
            PrintLog(PRINT_NORMAL, "%d", o[0]);
        else
            PrintLog(PRINT_NORMAL, "%s", state.scriptText);
        if (o[2])
            PrintLog(PRINT_NORMAL, "\n");
        useEndLine = true;
    };

    // ---- native functions ----
    on[OP_CALL_NATIVE_FUNCTION] = on[OP_CALL_NATIVE_FUNCTION2] = on[OP_CALL_NATIVE_FUNCTION4] = LEGACY_OPCODE_HANDLER {
        if ((uint32)o[0] >= LEGACY_NATIVEFUNCTION_COUNT || !state.nativeFunction[o[0]])
            return;
        NativeFunction function = state.nativeFunction[o[0]];
        const char *text        = state.scriptText[0] ? state.scriptText : nullptr;
        if (opcode == OP_CALL_NATIVE_FUNCTION)
            function(nullptr, nullptr, nullptr, nullptr, nullptr);
        else if (opcode == OP_CALL_NATIVE_FUNCTION2)
            text ? function(&o[2], nullptr, nullptr, nullptr, text) : function(&o[1], &o[2], nullptr, nullptr, nullptr);
        else
            text ? function(&o[1], nullptr, &o[3], &o[4], text) : function(&o[1], &o[2], &o[3], &o[4], nullptr);
    };

    // ---- input slots ----
    // Slots outside 1-4 name no device.
    on[OP_GET_INPUT_DEVICE_ID]          = LEGACY_OPCODE_HANDLER { o[0] = (uint32)o[1] < 256 ? (int32)GetInputDeviceID((uint8)o[1]) : 0; };
    on[OP_GET_FILTERED_INPUT_DEVICE_ID] = LEGACY_OPCODE_HANDLER { o[0] = (int32)GetFilteredInputDeviceID(o[1], o[2], (uint32)o[3]); };
    on[OP_GET_INPUT_DEVICE_TYPE]        = LEGACY_OPCODE_HANDLER { o[0] = GetInputDeviceType((uint32)o[1]); };
    on[OP_IS_INPUT_DEVICE_ASSIGNED]     = LEGACY_OPCODE_HANDLER { state.scriptEng.checkResult = IsInputDeviceAssigned((uint32)o[0]); };
    // The range is tested before the slot is narrowed to a byte; otherwise 257 would pass for slot
    // 1. The slot query below does the same and answers 0.
    on[OP_ASSIGN_INPUT_SLOT_TO_DEVICE]  = LEGACY_OPCODE_HANDLER {
        if ((uint32)o[0] < 256)
            AssignInputSlotToDevice((uint8)o[0], (uint32)o[1]);
    };
    on[OP_IS_INPUT_SLOT_ASSIGNED]       = LEGACY_OPCODE_HANDLER { state.scriptEng.checkResult = (uint32)o[0] < 256 ? IsInputSlotAssigned((uint8)o[0]) : 0; };
    on[OP_RESET_INPUT_SLOT_ASSIGNMENTS] = LEGACY_OPCODE_HANDLER { ResetInputSlotAssignments(); };
}
