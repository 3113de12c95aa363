#include "Zelk.hpp"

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

// The slot holding key, or -1.
int64 FindSlot(const IniDictionary *d, const char *key)
{
    uint32 hash = dictionary_hash(key);
    for (int64 i = 0; i < d->capacity; ++i) {
        if (d->keys[i] && d->hashes[i] == hash && !strcmp(key, d->keys[i]))
            return i;
    }
    return -1;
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
    if (!values || !keys || !hashes) {
        free(values);
        free(keys);
        free(hashes);
        return false;
    }

    memcpy(values, d->values, (size_t)d->capacity * sizeof(char *));
    memcpy(keys, d->keys, (size_t)d->capacity * sizeof(char *));
    memcpy(hashes, d->hashes, (size_t)d->capacity * sizeof(uint32));
    free(d->values);
    free(d->keys);
    free(d->hashes);
    d->values   = values;
    d->keys     = keys;
    d->hashes   = hashes;
    d->capacity = newCapacity;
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
    if (!d->values || !d->keys || !d->hashes) {
        free(d->values);
        free(d->keys);
        free(d->hashes);
        free(d);
        return nullptr;
    }
    return d;
}

void Zelk::dictionary_del(IniDictionary *d)
{
    if (!d)
        return;
    for (int64 i = 0; i < d->capacity; ++i) {
        free(d->keys[i]);
        free(d->values[i]);
    }
    free(d->values);
    free(d->keys);
    free(d->hashes);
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

    if (d->entryCount > 0) {
        int64 slot = FindSlot(d, key);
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
    d->hashes[slot] = dictionary_hash(key);
    d->entryCount++;
    return 0;
}

void Zelk::dictionary_unset(IniDictionary *d, const char *key)
{
    if (!d || !key)
        return;
    int64 slot = FindSlot(d, key);
    if (slot < 0)
        return;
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
