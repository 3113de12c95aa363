#pragma once
// The string dictionary behind every INI file the engine reads: keys "section:key" (and bare section
// names with a null value), kept in slots in insertion order. Lookups go through an index from the
// key's hash to its slot, so a file of any size loads in time proportional to its length; the slots
// keep their order, which is the order of every walk and every write-back. Names are never
// case-folded.

#include "core/Types.hpp"

#include <cstdio>

namespace Zelk
{

struct IniDictionary {
    int32 entryCount; // used slots
    int64 capacity;   // slots, at least 128; doubles when full
    char **values;    // owned copy of the value per slot, or null (section entries)
    char **keys;      // owned copy of the key per slot, or null for a free slot
    uint32 *hashes;   // hash of the key per slot, 0 for a free slot
    uint32 *index;    // per place: the slot + 1 of a key whose hash leads here (linear probing), 0 empty
    int64 indexSize;  // places: a power of two, at least twice the capacity
};

// One-at-a-time hash over the key's bytes taken as signed 8-bit values; null or empty gives 0.
uint32 dictionary_hash(const char *key);
// A zeroed dictionary with max(capacity, 128) slots, or null when memory runs out.
IniDictionary *dictionary_new(size_t capacity);
void dictionary_del(IniDictionary *d);
// The stored value (null for a section entry), or def when the key is absent.
const char *dictionary_get(const IniDictionary *d, const char *key, const char *def);
// Stores a copy of value (or null) under a copy of key, replacing an existing value: 0, or -1 on a
// null dictionary or key or when memory runs out.
int32 dictionary_set(IniDictionary *d, const char *key, const char *value);
void dictionary_unset(IniDictionary *d, const char *key);
void dictionary_dump(const IniDictionary *d, FILE *out);

} // namespace Zelk
