#pragma once
// The engine's UTF-16 strings and string lists, the text buffer game logic's names pass through and
// the hash of such a name (with the name hashes of core/TextHash.hpp).

#include "core/TextHash.hpp"
#include "core/Types.hpp"

namespace Zelk
{

// ---- strings ----
// Shared with game logic: field order and widths are fixed.
struct String {
    uint16 *chars;
    uint16 length;
    uint16 size;
};
static_assert(sizeof(String) == 16);
static_assert(offsetof(String, length) == 8 && offsetof(String, size) == 10);

extern char textBuffer[0x400];

// The hash of a name as game logic hands it over: through the 1024-byte text buffer, so at most 1023
// characters count.
void HashName(uint32 *hash, const char *name);

void InitString(String *string, const char *text, uint32 minSize);
void SetString(String *string, const char *text);
// Fills the String with `length` bytes of `text`, one 16-bit unit per byte (0-255, not decoded), and
// a capacity of at least 1; its block is reused while it is still its own and large enough.
void SetStringBytes(String *string, const char *text, uint32 length);
void AppendText(String *string, const char *text);
void AppendString(String *string, String *appendString);
void CopyString(String *dst, String *src);
bool32 CompareStrings(String *a, String *b, bool32 exactMatch);
char *GetCString(char *dest, String *string);

void InitStringList(String *list, int32 size);
bool32 SplitStringList(String *lines, String *list, int32 startIndex, int32 count);
int32 FindStringToken(const char *string, const char *token, uint8 stopID);

} // namespace Zelk
