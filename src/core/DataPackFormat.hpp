#pragma once
// The data-pack layout and the entry cipher. The engine owns the format; the pack writer in tools/
// includes this header, so reader and writer always agree on every byte.

#include "core/Text.hpp"
#include "core/Types.hpp"

#include <cstdio>

namespace Zelk
{

// ---- layout ----
// Header: signature, version marker, generation digit, int16 entry count; then the entry table;
// then the entry data at the offsets the table gives. Header and table are never enciphered.
constexpr char DATAPACK_SIGNATURE[4]     = { 'Z', 'E', 'L', 'K' };
constexpr uint8 DATAPACK_VERSION_MARKER  = 1;
constexpr int32 DATAPACK_GENERATION_POS  = 5;
constexpr int32 DATAPACK_HEADER_SIZE     = 8;
// Entry: 16 bytes of name hash (four words, each most significant byte first), uint32 offset of the
// data from the pack's first byte, uint32 size word (low 31 bits size, top bit enciphered).
constexpr int32 DATAPACK_ENTRY_SIZE      = 24;
constexpr uint32 DATAPACK_ENCRYPTED_FLAG = 0x80000000u;
constexpr uint32 DATAPACK_SIZE_MASK      = 0x7FFFFFFFu;
constexpr int32 DATAPACK_MAX_COUNT       = 0x7FFF; // the count is an int16

// The four words of an MD5 state as 16 bytes, each word most significant byte first: the layout of
// both the table's name hashes and the cipher keys.
inline void HashWordsToBytes(uint8 *bytes, const uint32 *hash)
{
    for (int32 w = 0; w < 4; ++w) {
        bytes[w * 4 + 0] = (uint8)(hash[w] >> 24);
        bytes[w * 4 + 1] = (uint8)(hash[w] >> 16);
        bytes[w * 4 + 2] = (uint8)(hash[w] >> 8);
        bytes[w * 4 + 3] = (uint8)(hash[w]);
    }
}

// ---- cipher ----
// Each enciphered byte e of plain byte p is  e = swap?(p ^ keyA[posA]) ^ keyIndex ^ keyB[posB],
// where swap? exchanges the nibbles while swapNibbles is set. After every byte the state steps: both
// positions advance; when posA runs off keyA the run either restarts keyA (posB short of the
// threshold) or moves keyIndex on and derives both positions from it; otherwise posB wraps at its
// bound. Every event flips swapNibbles. The state never depends on the data, only on the entry size
// (which picks the start keyIndex), so a position can be reached without reading up to it.
constexpr uint8 CIPHER_KEY_SIZE        = 0x10;
constexpr uint8 CIPHER_KEYINDEX_MASK   = 0x7F;
constexpr uint8 CIPHER_KEYINDEX_STEP   = 0x13;
constexpr uint8 CIPHER_KEYINDEX_OFFSET = 0x35; // start keyIndex = (size / 4 + offset) & mask
constexpr uint8 CIPHER_START_POS_A     = 0;
constexpr uint8 CIPHER_START_POS_B     = 7;
constexpr uint8 CIPHER_POS_B_THRESHOLD = 8;  // posB above this when posA runs off: keyIndex moves on
constexpr uint8 CIPHER_POS_B_WRAP      = 12; // posB above this (posA still inside keyA): back to 0
constexpr uint8 CIPHER_MOD_1           = 9;
constexpr uint8 CIPHER_OFFSET_1        = 3;
constexpr uint8 CIPHER_MOD_2           = 13;
constexpr uint8 CIPHER_OFFSET_2        = 1;

struct CipherState {
    uint8 keyPosA;
    uint8 keyPosB;
    uint8 keyIndex;
    uint8 swapNibbles;
};

constexpr CipherState CipherStartFromIndex(uint8 keyIndex)
{
    return CipherState{ CIPHER_START_POS_A, CIPHER_START_POS_B, (uint8)(keyIndex & CIPHER_KEYINDEX_MASK), 0 };
}

constexpr CipherState CipherStart(int32 size)
{
    return CipherStartFromIndex((uint8)(((uint32)size / 4 + CIPHER_KEYINDEX_OFFSET) & CIPHER_KEYINDEX_MASK));
}

constexpr void CipherStep(CipherState &s)
{
    ++s.keyPosA;
    ++s.keyPosB;
    if (s.keyPosA >= CIPHER_KEY_SIZE) {
        if (s.keyPosB > CIPHER_POS_B_THRESHOLD) {
            s.keyIndex = (uint8)((s.keyIndex + CIPHER_KEYINDEX_STEP) & CIPHER_KEYINDEX_MASK);
            if (s.swapNibbles) {
                s.keyPosA = (uint8)(s.keyIndex % CIPHER_MOD_1 + CIPHER_OFFSET_1);
                s.keyPosB = (uint8)(s.keyIndex % CIPHER_MOD_2 + CIPHER_OFFSET_2);
            }
            else {
                s.keyPosA = (uint8)(s.keyIndex % CIPHER_MOD_2 + CIPHER_OFFSET_2);
                s.keyPosB = (uint8)(s.keyIndex % CIPHER_MOD_1 + CIPHER_OFFSET_1);
            }
        }
        else {
            s.keyPosA = 0;
        }
        s.swapNibbles ^= 1;
    }
    else if (s.keyPosB > CIPHER_POS_B_WRAP) {
        s.keyPosB = 0;
        s.swapNibbles ^= 1;
    }
}

// `count` steps at once: the steps between two events only advance both positions, so each event is
// reached in one jump. The result equals stepping byte by byte.
constexpr void CipherSkip(CipherState &s, int64 count)
{
    while (count > 0) {
        int64 toA   = CIPHER_KEY_SIZE - s.keyPosA;
        int64 toB   = s.keyPosB > CIPHER_POS_B_WRAP ? 1 : CIPHER_POS_B_WRAP + 1 - s.keyPosB;
        int64 plain = (toA < toB ? toA : toB) - 1; // steps before the next event
        if (count <= plain) {
            s.keyPosA = (uint8)(s.keyPosA + count);
            s.keyPosB = (uint8)(s.keyPosB + count);
            return;
        }
        s.keyPosA = (uint8)(s.keyPosA + plain);
        s.keyPosB = (uint8)(s.keyPosB + plain);
        CipherStep(s);
        count -= plain + 1;
    }
}

constexpr uint8 SwapNibbles(uint8 b) { return (uint8)((b >> 4) | (b << 4)); }

constexpr uint8 CipherDecode(uint8 e, const uint8 *keyA, const uint8 *keyB, const CipherState &s)
{
    uint8 b = (uint8)(e ^ s.keyIndex ^ keyB[s.keyPosB]);
    if (s.swapNibbles)
        b = SwapNibbles(b);
    return (uint8)(b ^ keyA[s.keyPosA]);
}

constexpr uint8 CipherEncode(uint8 p, const uint8 *keyA, const uint8 *keyB, const CipherState &s)
{
    uint8 b = (uint8)(p ^ keyA[s.keyPosA]);
    if (s.swapNibbles)
        b = SwapNibbles(b);
    return (uint8)(b ^ s.keyIndex ^ keyB[s.keyPosB]);
}

// Every state with both positions inside the keys steps to such a state again; with the start state
// inside too, no reachable state ever indexes outside keyA or keyB.
constexpr bool CipherPositionsStayInKeys()
{
    for (int32 k = 0; k <= CIPHER_KEYINDEX_MASK; ++k) {
        if (CipherStartFromIndex((uint8)k).keyPosA >= CIPHER_KEY_SIZE || CipherStartFromIndex((uint8)k).keyPosB >= CIPHER_KEY_SIZE)
            return false;
        for (int32 a = 0; a < CIPHER_KEY_SIZE; ++a) {
            for (int32 b = 0; b < CIPHER_KEY_SIZE; ++b) {
                for (int32 swap = 0; swap < 2; ++swap) {
                    CipherState s{ (uint8)a, (uint8)b, (uint8)k, (uint8)swap };
                    CipherStep(s);
                    if (s.keyPosA >= CIPHER_KEY_SIZE || s.keyPosB >= CIPHER_KEY_SIZE || s.keyIndex > CIPHER_KEYINDEX_MASK)
                        return false;
                }
            }
        }
    }
    return true;
}
static_assert(CipherPositionsStayInKeys(), "cipher constants let a key position leave its key");

constexpr bool CipherStatesEqual(const CipherState &a, const CipherState &b)
{
    return a.keyPosA == b.keyPosA && a.keyPosB == b.keyPosB && a.keyIndex == b.keyIndex && a.swapNibbles == b.swapNibbles;
}

// The state sequence from each start state runs `lead` steps, then repeats every `period` steps
// (the state space is finite). Found by Brent's cycle search, once per process on first use (a few
// million steps in all; the function-local table is initialised safely even with two threads).
struct CipherCycle {
    int32 lead;
    int32 period;
};

struct CipherCycleTable {
    CipherCycle cycles[CIPHER_KEYINDEX_MASK + 1];
};

inline CipherCycle FindCipherCycle(uint8 startIndex)
{
    const CipherState start = CipherStartFromIndex(startIndex);
    int32 power = 1, period = 1;
    CipherState tortoise = start, hare = start;
    CipherStep(hare);
    while (!CipherStatesEqual(tortoise, hare)) {
        if (power == period) {
            tortoise = hare;
            power *= 2;
            period = 0;
        }
        CipherStep(hare);
        ++period;
    }

    tortoise = start;
    hare     = start;
    CipherSkip(hare, period);
    int32 lead = 0;
    while (!CipherStatesEqual(tortoise, hare)) {
        CipherStep(tortoise);
        CipherStep(hare);
        ++lead;
    }
    return CipherCycle{ lead, period };
}

inline const CipherCycleTable &GetCipherCycleTable()
{
    static const CipherCycleTable table = [] {
        CipherCycleTable built{};
        for (int32 k = 0; k <= CIPHER_KEYINDEX_MASK; ++k) built.cycles[k] = FindCipherCycle((uint8)k);
        return built;
    }();
    return table;
}

// The smallest step count from the start state that lands on the same state as `position` steps.
inline int64 CipherReducedPosition(uint8 startIndex, int64 position)
{
    const CipherCycle &cycle = GetCipherCycleTable().cycles[startIndex & CIPHER_KEYINDEX_MASK];
    if (position <= cycle.lead)
        return position;
    return cycle.lead + (position - cycle.lead) % cycle.period;
}

// The enciphering side, for the pack writer: enciphers `count` bytes in place from `state` on.
inline void CipherEncodeBytes(uint8 *data, size_t count, const uint8 *keyA, const uint8 *keyB, CipherState &state)
{
    for (size_t i = 0; i < count; ++i) {
        data[i] = CipherEncode(data[i], keyA, keyB, state);
        CipherStep(state);
    }
}

// keyA from the path as requested, upper-cased ("a"-"z" only); keyB from the entry size as decimal
// text. Both are MD5 states laid out as HashWordsToBytes does.
inline void CipherKeysFor(uint8 *keyA, uint8 *keyB, const char *path, int32 size)
{
    char upper[0x100];
    int32 length = 0;
    for (; path[length] && length < (int32)sizeof(upper) - 1; ++length) {
        char c        = path[length];
        upper[length] = (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
    }
    upper[length] = 0;

    uint32 hash[4];
    GenerateHashMD5(hash, upper, length);
    HashWordsToBytes(keyA, hash);

    char sizeText[0x10];
    int32 sizeLength = snprintf(sizeText, sizeof(sizeText), "%d", size);
    GenerateHashMD5(hash, sizeText, sizeLength);
    HashWordsToBytes(keyB, hash);
}

} // namespace Zelk
