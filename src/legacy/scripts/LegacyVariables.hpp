#pragma once
// The variable table both script machines place their variables by: where each variable number lives
// and how its field is stored, the reads and writes that follow the table, and how the decoded records
// reach a variable stored plainly. Each generation fills its own table and hands over, as a record,
// its entity list, its current player and the variables it works out in code.

#include "core/Types.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/stages/LegacyStage.hpp"

#include <cstddef>
#include <iterator>

namespace Zelk
{
namespace Legacy
{

// Where a variable lives.
enum VariablePlaces : uint8 {
    PLACE_NONE,    // no storage: a read leaves the operand, a write does nothing
    PLACE_GLOBAL,  // one global, whatever the index
    PLACE_TABLE,   // entry index of a table: `count` records `stride` bytes apart from `address`
    PLACE_CODE,    // word index of the script code: a write forgets the decoded records read from it
    PLACE_ENTITY,  // a field of entity index
    PLACE_PLAYER,  // a field of the current player's record (v3)
    PLACE_BOUND,   // a field of the entity the current player is bound to (v3)
    PLACE_LAYER,   // a field of tile layer index
    PLACE_CAMERA,  // a field of the current camera
    PLACE_SPECIAL, // no storage of its own: the generation works it out from the engine state
};

// How a field is stored.
enum FieldForms : uint8 {
    FIELD_WORD,        // i32 as it is
    FIELD_HALF,        // u16: the low 16 bits, read back 0-65535
    FIELD_BYTE,        // u8: the low 8 bits, read back 0-255
    FIELD_SIGNED_BYTE, // i8: the low 8 bits, read back sign-extended
    FIELD_POSITION,    // a 16.16 i32 seen as its integer part: read >> 16, write << 16
    FIELD_SPECIAL,     // read and written by the generation from the record the place finds
};

struct VariableSlot {
    uint8 place;
    uint8 form;
    bool readOnly;
    int32 offset; // of the field within its record
    int32 count;  // entries of a table
    int32 stride; // bytes from one table entry to the next
    uint8 *address;
};

// A generation's table, with the ways its builder fills a slot.
template <int32 Count> struct VariableTable {
    VariableSlot slots[Count];

    void Global(int32 v, void *address, uint8 form, bool readOnly = false) { slots[v] = { PLACE_GLOBAL, form, readOnly, 0, 0, 0, (uint8 *)address }; }
    void Entries(int32 v, void *first, int32 count, int32 stride, uint8 form, bool readOnly = false)
    {
        slots[v] = { PLACE_TABLE, form, readOnly, 0, count, stride, (uint8 *)first };
    }
    void Field(int32 v, uint8 place, int32 offset, uint8 form, bool readOnly = false) { slots[v] = { place, form, readOnly, offset, 0, 0, nullptr }; }
    void Special(int32 v) { slots[v] = { PLACE_SPECIAL, FIELD_WORD, false, 0, 0, 0, nullptr }; }
};

inline int32 LoadField(const uint8 *at, uint8 form)
{
    switch (form) {
        case FIELD_HALF: return *(const uint16 *)at;
        case FIELD_BYTE: return *at;
        case FIELD_SIGNED_BYTE: return (int8)*at;
        case FIELD_POSITION: return *(const int32 *)at >> 16;
        default: return *(const int32 *)at;
    }
}

inline void StoreField(uint8 *at, uint8 form, int32 value)
{
    switch (form) {
        case FIELD_HALF: *(uint16 *)at = (uint16)value; break;
        case FIELD_BYTE:
        case FIELD_SIGNED_BYTE: *at = (uint8)value; break;
        case FIELD_POSITION: *(int32 *)at = (int32)((uint32)value << 16); break;
        default: *(int32 *)at = value; break;
    }
}

// What the table's functions need of a generation G, as static members:
//   table                             its VariableTable
//   Entity, entities, entityCount     its entity record and list
//   CurrentPlayer(), BoundEntity()    the records PLACE_PLAYER and PLACE_BOUND address (null: none)
//   ReadSpecial(v, record, i, &value), WriteSpecial(v, record, i, value)
//                                     the variables it works out, from the record their place found
//                                     (null for PLACE_SPECIAL)
//   CodeWritten(word)                 a script wrote a code word

// The bytes of the record a slot addresses at index i, with its field offset applied; null where the
// index lies outside its table, where the player, its bound entity or the camera is missing, and for
// the places without storage.
template <typename G> inline uint8 *SlotAddress(const VariableSlot &slot, int32 i)
{
    uint8 *record = nullptr;
    switch (slot.place) {
        case PLACE_GLOBAL: return slot.address;
        case PLACE_TABLE:
        case PLACE_CODE: return (uint32)i < (uint32)slot.count ? slot.address + (size_t)i * slot.stride : nullptr;
        case PLACE_ENTITY:
            if ((uint32)i < (uint32)G::entityCount)
                record = (uint8 *)&G::entities[i];
            break;
        case PLACE_PLAYER: record = (uint8 *)G::CurrentPlayer(); break;
        case PLACE_BOUND: record = (uint8 *)G::BoundEntity(); break;
        case PLACE_LAYER:
            if ((uint32)i < LEGACY_LAYER_COUNT)
                record = (uint8 *)&stageLayouts[i];
            break;
        case PLACE_CAMERA: record = (uint8 *)currentCamera; break;
        default: break;
    }
    return record ? record + slot.offset : nullptr;
}

// A number no variable has, or one without storage, reads nothing (the operand keeps its value);
// whatever the index, the player or the record it names refuses reads 0.
template <typename G> inline void ReadSlotVariable(int32 v, int32 i, int32 *value)
{
    if ((uint32)v >= (uint32)std::size(G::table.slots))
        return;
    const VariableSlot &slot = G::table.slots[v];
    if (slot.place == PLACE_NONE)
        return;
    *value = 0;
    if (slot.place == PLACE_SPECIAL) {
        G::ReadSpecial(v, nullptr, i, value);
        return;
    }
    const uint8 *at = SlotAddress<G>(slot, i);
    if (!at)
        return;
    if (slot.form == FIELD_SPECIAL)
        G::ReadSpecial(v, at, i, value);
    else
        *value = LoadField(at, slot.form);
}

// A write the table refuses (no such number, no storage, read-only, a refused index) changes nothing.
template <typename G> inline void WriteSlotVariable(int32 v, int32 i, int32 value)
{
    if ((uint32)v >= (uint32)std::size(G::table.slots))
        return;
    const VariableSlot &slot = G::table.slots[v];
    if (slot.place == PLACE_NONE || slot.readOnly)
        return;
    if (slot.place == PLACE_SPECIAL) {
        G::WriteSpecial(v, nullptr, i, value);
        return;
    }
    uint8 *at = SlotAddress<G>(slot, i);
    if (!at)
        return;
    if (slot.form == FIELD_SPECIAL)
        G::WriteSpecial(v, at, i, value);
    else
        StoreField(at, slot.form, value);
    if (slot.place == PLACE_CODE)
        G::CodeWritten(i);
}

// The decoded records reach a variable stored plainly as a 32-bit word or a byte without the
// functions above: a global word at its address, a table's entries and an entity's fields by their
// index (the current entity's words straight from the slot, as it always lies inside the list).
// Read-only variables, the code words, the player, layer and camera fields and every other form stay
// DECODED_VARIABLE.
template <typename G> inline void ClassifySlotVariable(int32 v, DecodedOperand &operand)
{
    if ((uint32)v >= (uint32)std::size(G::table.slots))
        return;
    const VariableSlot &slot = G::table.slots[v];
    const bool word          = slot.form == FIELD_WORD;
    if (slot.readOnly || !(word || slot.form == FIELD_BYTE))
        return;
    switch (slot.place) {
        case PLACE_GLOBAL:
            if (word) {
                operand.access = DECODED_WORD;
                operand.word   = (int32 *)slot.address;
            }
            return;
        case PLACE_TABLE:
            operand.word   = (int32 *)slot.address;
            operand.stride = slot.stride;
            operand.bound  = slot.count;
            break;
        case PLACE_ENTITY:
            operand.word   = (int32 *)((uint8 *)G::entities + slot.offset);
            operand.stride = sizeof(G::entities[0]);
            operand.bound  = G::entityCount;
            if (word && operand.record.form == SCRIPTINDEX_NONE) {
                operand.access = DECODED_SLOTWORD;
                return;
            }
            break;
        default: return;
    }
    operand.access = word ? DECODED_TABLEWORD : DECODED_TABLEBYTE;
}

} // namespace Legacy
} // namespace Zelk
