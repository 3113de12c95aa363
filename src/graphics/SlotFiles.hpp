#pragma once
// The slot lists keyed by a name's hash (sprite animation sets, meshes, 3D scenes): the slot that holds
// a hash or the first free one, and the first steps every load of a named file into such a list takes.

#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Text.hpp"
#include "core/TextHash.hpp"
#include "core/Types.hpp"

#include <cstdio>
#include <cstring>

namespace Zelk
{

// Where a name goes in a slot list: the slot already holding its hash (-1 when none does), and the
// first free slot (scope 0 in every list; -1 when the list is full).
struct NamedSlot {
    int32 held;
    int32 free;
};

template <typename Slot> NamedSlot FindNamedSlot(const Slot *list, int32 count, const uint32 *hash)
{
    NamedSlot slot = { -1, -1 };
    for (int32 s = 0; s < count; ++s) {
        if (HashMD5Equal(list[s].hash, hash)) {
            slot.held = s;
            return slot;
        }
        if (slot.free < 0 && !list[s].scope)
            slot.free = s;
    }
    return slot;
}

// One kind of file loaded into a slot list.
struct SlotFileKind {
    const char *folder;    // the start of every path: "Data/Sprites/"
    const char *signature; // the file's first four bytes
    // The slot's hash is the MD5 of the whole path; otherwise that of the file name as game logic hands
    // it over (HashName).
    bool32 hashWholePath;
    // A file with another signature is logged as "Refused <path>: wrong signature, not <refusedAs>";
    // null: it is refused without a line.
    const char *refusedAs;
};

// A load past its first steps: the file's path, the name's hash, the free slot it fills and the file,
// open just past its signature.
struct SlotFileLoad {
    char path[0x100];
    uint32 hash[4];
    int32 slot;
    FileInfo info;
};

// The first steps of loading fileName into a slot of list, its scope already checked: the path is
// formatted (a name too long for it would open some other, shorter name's file, and is refused), the
// name hashed, the slot found, the file opened and its signature checked. False when the load ends
// here, *result being what it returns: the slot that already holds the name, or -1 (no free slot, no
// such file, another signature). True with the file open and load->slot the slot to fill.
template <typename Slot>
bool32 StartSlotFileLoad(const SlotFileKind &kind, const Slot *list, int32 count, const char *fileName, SlotFileLoad *load,
                         int32 *result)
{
    *result          = -1;
    int32 pathLength = snprintf(load->path, sizeof(load->path), "%s%s", kind.folder, fileName);
    if (pathLength < 0 || pathLength >= (int32)sizeof(load->path))
        return false;

    if (kind.hashWholePath)
        GenerateHashMD5(load->hash, load->path, pathLength);
    else
        HashName(load->hash, fileName);
    NamedSlot slot = FindNamedSlot(list, count, load->hash);
    if (slot.held >= 0) {
        *result = slot.held;
        return false;
    }
    if (slot.free < 0)
        return false;

    InitFileInfo(&load->info);
    if (!LoadFile(&load->info, load->path, FMODE_RB))
        return false;

    uint8 signature[4];
    ReadBytes(&load->info, signature, sizeof(signature));
    if (memcmp(signature, kind.signature, sizeof(signature)) != 0) {
        if (kind.refusedAs)
            PrintLog(PRINT_NORMAL, "Refused %s: wrong signature, not %s", load->path, kind.refusedAs);
        CloseFile(&load->info);
        return false;
    }
    load->slot = slot.free;
    return true;
}

} // namespace Zelk
