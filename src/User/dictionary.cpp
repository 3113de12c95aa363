// The string dictionary of the INI files: slots in insertion order and the index that finds them.
#include "User/dictionary.hpp"
#include "core/Types.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Zelk;

namespace
{

constexpr int64 DICT_MIN_CAPACITY = 128;

// A heap copy of text, or null when text is null or memory runs out.
char *CopyText(const char *text)
{
    if (!text)
        return nullptr;
    size_t len  = strlen(text) + 1;
    char *copy  = (char *)malloc(len);
    if (copy)
        memcpy(copy, text, len);
    return copy;
}

// The place in the index where a key of this hash starts its search.
inline uint64 HomePlace(const IniDictionary *d, uint32 hash)
{
    return (uint64)(uint32)(hash * 2654435761u) & (uint64)(d->indexSize - 1);
}

// The index place holding key, or -1. Keys of one hash and keys whose search runs past each other
// lie one after another from the home place up to the first empty place.
int64 FindPlace(const IniDictionary *d, const char *key, uint32 hash)
{
    uint64 mask = (uint64)(d->indexSize - 1);
    for (uint64 place = HomePlace(d, hash);; place = (place + 1) & mask) {
        uint32 entry = d->index[place];
        if (!entry)
            return -1;
        int64 slot = (int64)entry - 1;
        if (d->hashes[slot] == hash && !strcmp(key, d->keys[slot]))
            return (int64)place;
    }
}

// The slot holding key, or -1.
int64 FindSlot(const IniDictionary *d, const char *key)
{
    int64 place = FindPlace(d, key, dictionary_hash(key));
    return place < 0 ? -1 : (int64)d->index[place] - 1;
}

// Files a used slot in the index (its key is not there yet).
void IndexSlot(IniDictionary *d, int64 slot)
{
    uint64 mask = (uint64)(d->indexSize - 1);
    uint64 place = HomePlace(d, d->hashes[slot]);
    while (d->index[place])
        place = (place + 1) & mask;
    d->index[place] = (uint32)(slot + 1);
}

// Takes a place out of the index and moves later entries of the same run back, so that every
// search still meets its key before an empty place.
void UnindexPlace(IniDictionary *d, uint64 place)
{
    uint64 mask = (uint64)(d->indexSize - 1);
    uint64 hole = place;
    d->index[hole] = 0;
    for (uint64 next = (hole + 1) & mask; d->index[next]; next = (next + 1) & mask) {
        uint64 home = HomePlace(d, d->hashes[d->index[next] - 1]);
        // The entry may fill the hole when its home does not lie in the stretch (hole, next].
        bool homeBetween = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (!homeBetween) {
            d->index[hole] = d->index[next];
            d->index[next] = 0;
            hole           = next;
        }
    }
}

// Places for an index over `capacity` slots: a power of two at least twice as many.
int64 IndexSizeFor(int64 capacity)
{
    int64 size = 1;
    while (size < capacity * 2)
        size <<= 1;
    return size;
}

// Files every used slot in an empty index.
void FillIndex(IniDictionary *d)
{
    for (int64 i = 0; i < d->capacity; ++i) {
        if (d->keys[i])
            IndexSlot(d, i);
    }
}

// Doubles the slot arrays; false (and the dictionary unchanged) when memory runs out.
bool Grow(IniDictionary *d)
{
    if (d->capacity > INT32_MAX / 2)
        return false;
    int64 newCapacity = d->capacity * 2;
    char **values     = (char **)calloc((size_t)newCapacity, sizeof(char *));
    char **keys       = (char **)calloc((size_t)newCapacity, sizeof(char *));
    uint32 *hashes    = (uint32 *)calloc((size_t)newCapacity, sizeof(uint32));
    uint32 *index     = (uint32 *)calloc((size_t)IndexSizeFor(newCapacity), sizeof(uint32));
    if (!values || !keys || !hashes || !index) {
        free(values);
        free(keys);
        free(hashes);
        free(index);
        return false;
    }

    memcpy(values, d->values, (size_t)d->capacity * sizeof(char *));
    memcpy(keys, d->keys, (size_t)d->capacity * sizeof(char *));
    memcpy(hashes, d->hashes, (size_t)d->capacity * sizeof(uint32));
    free(d->values);
    free(d->keys);
    free(d->hashes);
    free(d->index);
    d->values    = values;
    d->keys      = keys;
    d->hashes    = hashes;
    d->capacity  = newCapacity;
    d->index     = index;
    d->indexSize = IndexSizeFor(newCapacity);
    FillIndex(d);
    return true;
}

} // namespace

uint32 Zelk::dictionary_hash(const char *key)
{
    if (!key)
        return 0;

    uint32 hash = 0;
    for (const char *c = key; *c; ++c) {
        hash += (uint32)(int32)(int8)*c;
        hash += hash << 10;
        hash ^= hash >> 6;
    }
    hash += hash << 3;
    hash ^= hash >> 11;
    hash += hash << 15;
    return hash;
}

IniDictionary *Zelk::dictionary_new(size_t capacity)
{
    int64 slots = capacity > (size_t)DICT_MIN_CAPACITY ? (int64)capacity : DICT_MIN_CAPACITY;
    if (slots > INT32_MAX)
        return nullptr;

    IniDictionary *d = (IniDictionary *)calloc(1, sizeof(IniDictionary));
    if (!d)
        return nullptr;
    d->capacity = slots;
    d->values   = (char **)calloc((size_t)slots, sizeof(char *));
    d->keys     = (char **)calloc((size_t)slots, sizeof(char *));
    d->hashes   = (uint32 *)calloc((size_t)slots, sizeof(uint32));
    d->indexSize = IndexSizeFor(slots);
    d->index     = (uint32 *)calloc((size_t)d->indexSize, sizeof(uint32));
    if (!d->values || !d->keys || !d->hashes || !d->index) {
        dictionary_del(d);
        return nullptr;
    }
    return d;
}

void Zelk::dictionary_del(IniDictionary *d)
{
    if (!d)
        return;
    for (int64 i = 0; d->keys && d->values && i < d->capacity; ++i) {
        free(d->keys[i]);
        free(d->values[i]);
    }
    free(d->values);
    free(d->keys);
    free(d->hashes);
    free(d->index);
    free(d);
}

const char *Zelk::dictionary_get(const IniDictionary *d, const char *key, const char *def)
{
    if (!d || !key)
        return def;
    int64 slot = FindSlot(d, key);
    return slot < 0 ? def : d->values[slot];
}

int32 Zelk::dictionary_set(IniDictionary *d, const char *key, const char *value)
{
    if (!d || !key)
        return -1;

    uint32 hash = dictionary_hash(key);
    if (d->entryCount > 0) {
        int64 place = FindPlace(d, key, hash);
        int64 slot  = place < 0 ? -1 : (int64)d->index[place] - 1;
        if (slot >= 0) {
            char *copy = CopyText(value);
            if (value && !copy)
                return -1;
            free(d->values[slot]);
            d->values[slot] = copy;
            return 0;
        }
    }

    if (d->entryCount == d->capacity && !Grow(d))
        return -1;

    char *keyCopy   = CopyText(key);
    char *valueCopy = CopyText(value);
    if (!keyCopy || (value && !valueCopy)) {
        free(keyCopy);
        free(valueCopy);
        return -1;
    }

    // A free slot exists: entryCount < capacity.
    int64 slot = d->entryCount;
    while (d->keys[slot]) {
        if (++slot == d->capacity)
            slot = 0;
    }
    d->keys[slot]   = keyCopy;
    d->values[slot] = valueCopy;
    d->hashes[slot] = hash;
    IndexSlot(d, slot);
    d->entryCount++;
    return 0;
}

void Zelk::dictionary_unset(IniDictionary *d, const char *key)
{
    if (!d || !key)
        return;
    int64 place = FindPlace(d, key, dictionary_hash(key));
    if (place < 0)
        return;
    int64 slot = (int64)d->index[place] - 1;
    UnindexPlace(d, (uint64)place);
    free(d->keys[slot]);
    free(d->values[slot]);
    d->keys[slot]   = nullptr;
    d->values[slot] = nullptr;
    d->hashes[slot] = 0;
    d->entryCount--;
}

void Zelk::dictionary_dump(const IniDictionary *d, FILE *out)
{
    if (!d || !out)
        return;
    if (d->entryCount < 1) {
        fprintf(out, "empty dictionary\n");
        return;
    }
    for (int64 i = 0; i < d->capacity; ++i) {
        if (d->keys[i])
            fprintf(out, "%20s\t[%s]\n", d->keys[i], d->values[i] ? d->values[i] : "UNDEF");
    }
}
