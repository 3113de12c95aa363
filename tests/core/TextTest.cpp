#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/StringFiles.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "support/SavedGlobals.hpp"
#include "support/TempFolder.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <stdlib.h>

using namespace Zelk;

namespace
{

// The four state words from the usual hex digest: each word is four digest bytes, least significant first.
void DigestWords(const char *hex, uint32 *words)
{
    for (int32 w = 0; w < 4; ++w) {
        words[w] = 0;
        for (int32 b = 0; b < 4; ++b) {
            unsigned value = 0;
            sscanf(hex + (w * 4 + b) * 2, "%2x", &value);
            words[w] |= (uint32)value << (b * 8);
        }
    }
}

struct MD5Case {
    std::string message;
    const char *digest;
};

} // namespace

TEST(TextHash, MD5MatchesReferenceVectors)
{
    const MD5Case cases[] = {
        { "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "a", "0cc175b9c0f1b6a831c399e269772661" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
        { "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f" },
        { std::string("1234567890") + "1234567890" + "1234567890" + "1234567890" + "1234567890" + "1234567890"
              + "1234567890" + "1234567890",
          "57edf4a22be3c955ac49da2e2107b67a" },
        // Around the padding edges: 55 bytes still take one block, 56 need a second; 64, 119 and 120
        // cross the next block boundary.
        { std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65" },
        { std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218" },
        { std::string(63, 'a'), "b06521f39153d618550606be297466d5" },
        { std::string(64, 'a'), "014842d480b571495a4a0363793f7367" },
        { std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435" },
        { std::string(119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613" },
        { std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537" },
        { std::string(1000, 'z'), "93f8e2ed34e2c6727cf1ee6f138267e9" },
    };
    for (const MD5Case &c : cases) {
        uint32 expected[4], hash[4] = { 1, 2, 3, 4 };
        DigestWords(c.digest, expected);
        GenerateHashMD5(hash, c.message.data(), (int32)c.message.size());
        EXPECT_TRUE(HashMD5Equal(hash, expected)) << "length " << c.message.size();
    }
}

TEST(TextHash, MD5WordsAreTheStateWords)
{
    // Written out by hand so the word order and byte order cannot share a mistake with the helper.
    uint32 hash[4];
    GenerateHashMD5(hash, "abc", 3);
    EXPECT_EQ(hash[0], 0x98500190u);
    EXPECT_EQ(hash[1], 0xB04FD23Cu);
    EXPECT_EQ(hash[2], 0x7D3F96D6u);
    EXPECT_EQ(hash[3], 0x727FE128u);
}

TEST(TextHash, MD5HashesOnlyTheGivenBytes)
{
    uint32 empty[4], hash[4];
    GenerateHashMD5(empty, "", 0);

    // A negative length hashes nothing instead of sizing a buffer from it.
    GenerateHashMD5(hash, "abc", -5);
    EXPECT_TRUE(HashMD5Equal(hash, empty));
    GenerateHashMD5(hash, nullptr, 0);
    EXPECT_TRUE(HashMD5Equal(hash, empty));

    // The terminator is never part of the name, and case matters.
    uint32 scene[4], sceneWithNul[4], lower[4];
    GenerateHashMD5(scene, "_ZELK_SCENE", 11);
    GenerateHashMD5(sceneWithNul, "_ZELK_SCENE", 12);
    GenerateHashMD5(lower, "_zelk_scene", 11);
    EXPECT_FALSE(HashMD5Equal(scene, sceneWithNul));
    EXPECT_FALSE(HashMD5Equal(scene, lower));
}

TEST(TextHash, CRC)
{
    uint32 hash = 7;
    GenerateHashCRC(&hash, "123456789");
    EXPECT_EQ(hash, 0xCBF43926u);
    GenerateHashCRC(&hash, "The quick brown fox jumps over the lazy dog");
    EXPECT_EQ(hash, 0x414FA339u);
    GenerateHashCRC(&hash, "");
    EXPECT_EQ(hash, 0u);
    GenerateHashCRC(&hash, nullptr);
    EXPECT_EQ(hash, 0xFFFFFFFFu);
}

namespace
{

// Strings live in the string pool and register the address of their `chars` field, so the Strings a
// test uses are fixture members (stable for the whole test) and the pool is emptied around each test.
class TextString : public ::testing::Test
{
protected:
    String s[6];
    bool ownsStorage = false;

    void SetUp() override
    {
        if (!dataStorage[DATASET_STR].memory) {
            ASSERT_TRUE(InitStorage());
            ownsStorage = true;
        }
        ClearStorage(DATASET_STR);
        memset(s, 0, sizeof(s));
    }
    void TearDown() override
    {
        ClearStorage(DATASET_STR);
        if (ownsStorage)
            ReleaseStorage();
    }
};

std::vector<uint16> Units(const String &string)
{
    if (!string.chars)
        return {};
    return std::vector<uint16>(string.chars, string.chars + string.length);
}

std::string Text(String &string)
{
    char buffer[0x400];
    return GetCString(buffer, &string);
}

struct DecodeCase {
    const char *text;
    std::vector<uint16> units;
};

} // namespace

TEST_F(TextString, SetStringDecodesUTF8)
{
    const DecodeCase cases[] = {
        { "a\xC3\xA9", { 0x0061, 0x00E9 } },           // two bytes
        { "\xE2\x82\xAC", { 0x20AC } },                 // three bytes
        { "\xF0\x9F\x98\x80!", { 0xF600, 0x0021 } },    // four bytes: the low 16 bits of U+1F600
        { "\xF8\x88\x80\x80\x80x", { 0x0000, 0x0078 } }, // five bytes: skipped, no unit value
        { "\xFC\x84\x80\x80\x80\x80x", { 0x0000, 0x0078 } },
        { "\x80\xBF", { 0xFF80, 0xFFBF } },             // stray continuation bytes are sign-extended
        { "A\xC3", { 0x0041 } },                        // a character cut by the terminator is dropped
        { "\xE2\x82", {} },
    };
    for (const DecodeCase &c : cases) {
        memset(&s[0], 0, sizeof(String));
        SetString(&s[0], c.text);
        EXPECT_EQ(Units(s[0]), c.units) << c.text;
        EXPECT_EQ(s[0].size, c.units.size()) << c.text;
    }
}

TEST_F(TextString, SetStringNeverReadsPastTheTerminator)
{
    // A four-byte lead right before the terminator, at the very end of a heap block: counting by the
    // lead byte alone would step over the terminator and out of the block.
    char *text = (char *)malloc(3);
    memcpy(text, "b\xF0", 3);
    SetString(&s[0], text);
    EXPECT_EQ(Units(s[0]), std::vector<uint16>({ 'b' }));

    memcpy(text, "\xF0", 2);
    AppendText(&s[0], text);
    EXPECT_EQ(Units(s[0]), std::vector<uint16>({ 'b' }));
    free(text);
}

TEST_F(TextString, SetStringKeepsOrReusesItsBlock)
{
    SetString(&s[0], "hello");
    uint16 *block = s[0].chars;

    // Empty and missing texts change nothing.
    SetString(&s[0], "");
    SetString(&s[0], nullptr);
    EXPECT_EQ(Text(s[0]), "hello");
    EXPECT_EQ(s[0].chars, block);

    // A shorter text fits the old block; a longer one takes a new block sized to it.
    SetString(&s[0], "hey");
    EXPECT_EQ(s[0].chars, block);
    EXPECT_EQ(s[0].size, 5);
    EXPECT_EQ(Text(s[0]), "hey");
    SetString(&s[0], "greetings");
    EXPECT_NE(s[0].chars, block);
    EXPECT_EQ(s[0].size, 9);
    EXPECT_EQ(Text(s[0]), "greetings");
}

// The string pool is emptied under Strings that live on (a mod reload empties it under game logic's
// Strings): a String whose block went with the pool takes a new block rather than writing into the
// block that took its place.
TEST_F(TextString, SetStringNeverWritesThroughABlockItNoLongerOwns)
{
    SetString(&s[0], "before the reload");
    uint16 *old = s[0].chars;
    ClearStorage(DATASET_STR);
    SetString(&s[1], "another string");
    ASSERT_EQ(s[1].chars, old) << "the new block takes the old place";

    SetString(&s[0], "after");
    EXPECT_EQ(Text(s[1]), "another string");
    EXPECT_EQ(Text(s[0]), "after");
    EXPECT_NE(s[0].chars, old);
    EXPECT_EQ(s[0].size, 5);
}

TEST_F(TextString, InitStringStoresBytesUndecoded)
{
    InitString(&s[0], "a\xC3\xA9", 10);
    EXPECT_EQ(Units(s[0]), std::vector<uint16>({ 0x0061, 0xFFC3, 0xFFA9 }));
    EXPECT_EQ(s[0].size, 10);

    InitString(&s[1], "", 0);
    EXPECT_NE(s[1].chars, nullptr);
    EXPECT_EQ(s[1].length, 0);
    EXPECT_EQ(s[1].size, 1);

    // A missing text empties the counts and leaves the block pointer alone.
    uint16 *block = s[0].chars;
    InitString(&s[0], nullptr, 8);
    EXPECT_EQ(s[0].chars, block);
    EXPECT_EQ(s[0].length, 0);
    EXPECT_EQ(s[0].size, 0);
}

TEST_F(TextString, AppendTextAlwaysTakesANewBlock)
{
    SetString(&s[0], "abc");
    uint16 *block = s[0].chars;
    AppendText(&s[0], "\xC3\xA9");
    EXPECT_EQ(Units(s[0]), std::vector<uint16>({ 'a', 'b', 'c', 0x00E9 }));
    EXPECT_EQ(s[0].size, 4);
    EXPECT_NE(s[0].chars, block);

    AppendText(&s[0], "");
    AppendText(&s[0], nullptr);
    EXPECT_EQ(s[0].length, 4);

    // Appending to a String that has no characters yet.
    AppendText(&s[1], "xy");
    EXPECT_EQ(Text(s[1]), "xy");
}

TEST_F(TextString, AppendAndCopyStrings)
{
    SetString(&s[0], "ab");
    SetString(&s[1], "cd");
    AppendString(&s[0], &s[1]);
    EXPECT_EQ(Text(s[0]), "abcd");
    EXPECT_EQ(s[0].size, 4);

    // A String appended to itself.
    AppendString(&s[0], &s[0]);
    EXPECT_EQ(Text(s[0]), "abcdabcd");

    // Room to spare: the block is kept.
    InitString(&s[2], "x", 16);
    uint16 *block = s[2].chars;
    AppendString(&s[2], &s[1]);
    EXPECT_EQ(s[2].chars, block);
    EXPECT_EQ(s[2].size, 16);
    EXPECT_EQ(Text(s[2]), "xcd");

    // A copy keeps the larger capacity of the destination and always has its own block.
    CopyString(&s[2], &s[1]);
    EXPECT_EQ(Text(s[2]), "cd");
    EXPECT_EQ(s[2].size, 16);
    EXPECT_NE(s[2].chars, s[1].chars);
    CopyString(&s[3], &s[0]);
    EXPECT_EQ(Text(s[3]), "abcdabcd");
    EXPECT_EQ(s[3].size, 8);

    block = s[3].chars;
    CopyString(&s[3], &s[3]);
    EXPECT_EQ(s[3].chars, block);
}

TEST_F(TextString, CompareStrings)
{
    struct Case {
        const char *a, *b;
        bool32 exact;
        bool expected;
    };
    const Case cases[] = {
        { "ABC", "abc", false, true },  { "ABC", "abc", true, false }, { "abc", "abc", true, true },
        { "!", "A", false, true },      { "a", "!", false, false },    { "abc", "abcd", false, false },
        { "", "", true, true },
    };
    for (const Case &c : cases) {
        InitString(&s[0], c.a, 0);
        InitString(&s[1], c.b, 0);
        EXPECT_EQ((bool)CompareStrings(&s[0], &s[1], c.exact), c.expected) << c.a << " / " << c.b;
    }

    // A String whose allocation failed holds a length without characters: it reads as empty.
    String noChars = { nullptr, 3, 3 };
    InitString(&s[0], "abc", 0);
    InitString(&s[1], "", 0);
    EXPECT_FALSE(CompareStrings(&noChars, &s[0], true));
    EXPECT_TRUE(CompareStrings(&noChars, &s[1], true));
}

TEST_F(TextString, GetCString)
{
    SetString(&s[0], "a\xE2\x82\xAC");
    char buffer[8];
    memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(GetCString(buffer, &s[0]), buffer);
    EXPECT_STREQ(buffer, "a\xAC"); // each unit's low 8 bits

    EXPECT_EQ(GetCString(nullptr, &s[0]), textBuffer);
    EXPECT_STREQ(textBuffer, "a\xAC");

    // The shared buffer holds at most 1023 characters and the terminator.
    std::string longText(2000, 'q');
    SetString(&s[1], longText.c_str());
    EXPECT_EQ(strlen(GetCString(nullptr, &s[1])), 1023u);

    // No characters: an empty text rather than whatever the buffer held.
    String noChars = { nullptr, 5, 5 };
    EXPECT_STREQ(GetCString(buffer, &noChars), "");
    EXPECT_STREQ(GetCString(nullptr, &noChars), "");
}

TEST_F(TextString, InitStringListResizesKeepingUnits)
{
    SetString(&s[0], "hello");
    InitStringList(&s[0], 32);
    EXPECT_EQ(s[0].size, 32);
    EXPECT_EQ(Text(s[0]), "hello");

    InitStringList(&s[0], 3);
    EXPECT_EQ(s[0].size, 3);
    EXPECT_EQ(Text(s[0]), "hel");

    InitStringList(&s[0], -4);
    EXPECT_EQ(s[0].size, 0);
    EXPECT_EQ(s[0].length, 0);

    InitStringList(&s[1], 100000);
    EXPECT_EQ(s[1].size, 0xFFFF);
}

TEST_F(TextString, LengthsNeverPassSixteenBits)
{
    std::string big(70000, 'a');
    SetString(&s[0], big.c_str());
    EXPECT_EQ(s[0].length, 0xFFFF);
    EXPECT_EQ(s[0].size, 0xFFFF);
    InitString(&s[1], big.c_str(), 0);
    EXPECT_EQ(s[1].length, 0xFFFF);

    // Growing stops at the 16-bit limit: only what fits is appended.
    std::string nearly(65530, 'a');
    SetString(&s[2], nearly.c_str());
    AppendText(&s[2], "bbbbbbbbbb");
    EXPECT_EQ(s[2].size, 0xFFFF);
    EXPECT_EQ(s[2].length, 0xFFFF);
    EXPECT_EQ(s[2].chars[65529], 'a');
    EXPECT_EQ(s[2].chars[65534], 'b');

    std::string half(40000, 'c');
    SetString(&s[3], half.c_str());
    AppendString(&s[3], &s[3]);
    EXPECT_EQ(s[3].length, 0xFFFF);
    EXPECT_EQ(s[3].chars[0xFFFE], 'c');
}

TEST_F(TextString, GrowingOnAFullPoolKeepsTheOldUnits)
{
    // Pool layout: a dropped block, the String, then a live filler that leaves too little room for the
    // grown String. The allocation then defragments: the String's old block is reclaimed and the
    // filler slides over it, so the old units must have been saved before.
    struct Grow {
        const char *name;
        void (*run)(String *string, String *other);
        const char *expected;
    };
    const Grow grows[] = {
        { "AppendText", [](String *string, String *) { AppendText(string, " world"); }, "hello world" },
        { "AppendString", [](String *string, String *other) { AppendString(string, other); }, "hello there" },
        { "InitStringList", [](String *string, String *) { InitStringList(string, 64); }, "hello" },
    };
    DataStorage &pool = dataStorage[DATASET_STR];
    for (const Grow &grow : grows) {
        ClearStorage(DATASET_STR);
        memset(s, 0, sizeof(s));

        static void *dropped;
        static void *filler;
        AllocateStorage(&dropped, 4096, DATASET_STR, false);
        dropped = nullptr;
        SetString(&s[0], "hello");
        SetString(&s[1], " there");
        uint32 freeBytes = pool.storageLimit - pool.usedStorage * 4;
        AllocateStorage(&filler, freeBytes - 32, DATASET_STR, false);
        ASSERT_NE(filler, nullptr);
        memset(filler, 0xEE, freeBytes - 32);
        uint32 clears = pool.clearCount;

        grow.run(&s[0], &s[1]);
        EXPECT_EQ(pool.clearCount, clears + 1) << grow.name; // the fit failed once and the pool moved
        ASSERT_NE(s[0].chars, nullptr) << grow.name;
        EXPECT_EQ(Text(s[0]), grow.expected) << grow.name;
        EXPECT_EQ(((uint8 *)filler)[0], 0xEE);
        filler = nullptr;
    }
    ClearStorage(DATASET_STR);
}

TEST_F(TextString, SplitStringList)
{
    SetString(&s[0], "x\ny\nz");
    EXPECT_TRUE(SplitStringList(&s[1], &s[0], 1, 5));
    EXPECT_EQ(Text(s[1]), "y");
    EXPECT_EQ(s[2].length, 0); // "z" has no line feed, so it is no line
    EXPECT_EQ(s[2].chars, nullptr);

    // Carriage returns stay in their line; an empty line is a line; lines fill the array in order.
    memset(&s[1], 0, 4 * sizeof(String));
    SetString(&s[0], "one\r\n\ntwo\nthree\n");
    EXPECT_TRUE(SplitStringList(&s[1], &s[0], 0, 3));
    EXPECT_EQ(Units(s[1]), std::vector<uint16>({ 'o', 'n', 'e', '\r' }));
    EXPECT_EQ(s[2].length, 0);
    EXPECT_EQ(Text(s[3]), "two");
    EXPECT_EQ(s[4].length, 0); // count reached

    // A line that fits keeps the existing block and its capacity.
    InitString(&s[5], "abcdefghij", 0);
    uint16 *block = s[5].chars;
    EXPECT_TRUE(SplitStringList(&s[5], &s[0], 2, 1));
    EXPECT_EQ(s[5].chars, block);
    EXPECT_EQ(s[5].size, 10);
    EXPECT_EQ(Text(s[5]), "two");

    EXPECT_FALSE(SplitStringList(&s[1], &s[0], 4, 2)); // past the last line
    EXPECT_FALSE(SplitStringList(&s[1], &s[0], 0, 0));
    SetString(&s[0], "abc");
    EXPECT_FALSE(SplitStringList(&s[1], &s[0], 0, 2));
    String noChars = { nullptr, 4, 4 };
    EXPECT_FALSE(SplitStringList(&s[1], &noChars, 0, 2));
}

TEST(TextToken, FindStringToken)
{
    struct Case {
        const char *string, *token;
        uint8 stopID;
        int32 expected;
    };
    const Case cases[] = {
        { "aaaa", "aa", 1, 0 },  { "aaaa", "aa", 2, 1 },   { "aaaa", "aa", 3, 2 },  { "aaaa", "aa", 4, -1 },
        { "abcabc", "bc", 2, 4 }, { "xabc", "abc", 1, 1 }, { "ab", "abc", 1, -1 }, { "abab", "ba", 2, -1 },
        { "abc", "b", 0, -1 },    { "", "a", 1, -1 },       { nullptr, "a", 1, -1 }, { "abc", "", 3, 2 },
        { "abc", "", 4, -1 },     { "abc", nullptr, 1, 0 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(FindStringToken(c.string, c.token, c.stopID), c.expected)
            << (c.string ? c.string : "(null)") << " / " << (c.token ? c.token : "(null)") << " #" << (int)c.stopID;
}

namespace
{

// String list files in a fresh folder that serves as the user directory, read as loose files.
class TextStringList : public TextString
{
protected:
    ZelkTest::UserFolder userFolder{ "text" };
    std::string folder = userFolder.Folder();
    ZelkTest::SavedGlobals saved{ useDataPack };

    void SetUp() override
    {
        TextString::SetUp();
        std::filesystem::create_directories(folder + "/Data/Strings");
        useDataPack = false;
    }
    void TearDown() override
    {
        saved.Restore();
        TextString::TearDown();
    }

    void WriteList(const char *name, const std::string &bytes)
    {
        std::string path = folder + "/Data/Strings/" + name;
        FILE *file       = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }
};

struct ListCase {
    const char *name;
    std::string bytes;
    std::vector<uint16> units;
    uint16 size;
};

} // namespace

TEST_F(TextStringList, LoadsEachEncoding)
{
    const ListCase cases[] = {
        // UTF-16LE after its mark: (10 / 2) - 1 units.
        { "Wide.txt", std::string("\xFF\xFE" "a\0\n\0b\0\xAC\x20", 10), { 'a', '\n', 'b', 0x20AC }, 4 },
        // An odd trailing byte is not a unit.
        { "WideOdd.txt", std::string("\xFF\xFE" "a\0b", 5), { 'a' }, 1 },
        // UTF-8 with its mark: the capacity is the file size in bytes.
        { "Marked.txt", "\xEF\xBB\xBF" "a\n", { 'a', '\n' }, 5 },
        // Only the first two bytes of the mark are checked; the third is skipped whatever it is.
        { "Marked2.txt", std::string("\xEF\xBB\0x", 4), { 'x' }, 4 },
        // No mark: decoded from the first byte, carriage returns kept.
        { "Plain.txt", "h\xC3\xA9\r\n", { 'h', 0x00E9, '\r', '\n' }, 5 },
        // A character cut by the end of the file is dropped.
        { "Cut.txt", "ab\xE2\x82", { 'a', 'b' }, 4 },
    };
    for (const ListCase &c : cases) {
        WriteList(c.name, c.bytes);
        memset(&s[0], 0, sizeof(String));
        LoadStringList(&s[0], c.name, 0);
        EXPECT_EQ(Units(s[0]), c.units) << c.name;
        EXPECT_EQ(s[0].size, c.size) << c.name;
    }
}

TEST_F(TextStringList, LargeListsDecodeAcrossReadsAndStopAtTheLimit)
{
    // Three-byte characters that straddle the reader's chunks.
    std::string euros;
    for (int32 i = 0; i < 3000; ++i) euros += "\xE2\x82\xAC";
    WriteList("Euros.txt", euros);
    LoadStringList(&s[0], "Euros.txt", 0);
    ASSERT_EQ(s[0].length, 3000);
    EXPECT_EQ(s[0].size, 9000);
    for (int32 i = 0; i < 3000; ++i) ASSERT_EQ(s[0].chars[i], 0x20AC) << i;

    // More bytes than a String can count: the list is cut at the 16-bit limit.
    WriteList("Big.txt", std::string(70000, 'z'));
    LoadStringList(&s[1], "Big.txt", 0);
    EXPECT_EQ(s[1].size, 0xFFFF);
    EXPECT_EQ(s[1].length, 0xFFFF);
    EXPECT_EQ(s[1].chars[0xFFFE], 'z');

    std::string wide("\xFF\xFE", 2);
    for (int32 i = 0; i < 70000; ++i) wide += std::string("w\0", 2);
    WriteList("BigWide.txt", wide);
    LoadStringList(&s[2], "BigWide.txt", 0);
    EXPECT_EQ(s[2].size, 0xFFFF);
    EXPECT_EQ(s[2].length, 0xFFFF);
    EXPECT_EQ(s[2].chars[0xFFFE], 'w');
}

TEST_F(TextStringList, MissingFileLeavesTheListAlone)
{
    SetString(&s[0], "kept");
    uint16 *block = s[0].chars;
    LoadStringList(&s[0], "Nowhere.txt", 0);
    EXPECT_EQ(s[0].chars, block);
    EXPECT_EQ(Text(s[0]), "kept");
}

TEST_F(TextStringList, LoadedListSplitsIntoLines)
{
    WriteList("Menu.txt", "\xEF\xBB\xBF" "Start\nOptions\nQuit\n");
    LoadStringList(&s[0], "Menu.txt", 0);
    EXPECT_TRUE(SplitStringList(&s[1], &s[0], 1, 2));
    EXPECT_EQ(Text(s[1]), "Options");
    EXPECT_EQ(Text(s[2]), "Quit");
}
