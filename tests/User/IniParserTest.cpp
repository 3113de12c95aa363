/*
 * Feeds small INI texts to the parser and checks what comes back: the dictionary, the messages for
 * rejected files, the typed getters, and the slots, hash and index beneath them. Text goes to disk
 * through Write, Load parses that file, and the tests query the result by "section:key" names.
 * Parser messages reach the shared iniMessages list through CollectMessage, which SetUp installs
 * after emptying the list and TearDown takes out again. The later tests build dictionaries
 * directly, without a file, to reach states that parsing alone would not give, such as freed
 * slots.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

#include "User/dictionary.hpp"
#include "User/iniparser.hpp"
#include "core/Types.hpp"
#include "support/TempFolder.hpp"

#include <algorithm>
#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace Zelk;

namespace
{

// Messages in the order the parser reports them. At file scope because the callback is a plain
// function with no way to receive the fixture.
std::vector<std::string> iniMessages;

// Stands in for a printf-style function, so it returns the full formatted length even when the
// stored text was cut to 2047 characters.
int CollectMessage(const char *format, ...)
{
    char text[0x800];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    iniMessages.push_back(text);
    return length;
}

// A fresh folder for the INI files of one test; parser messages are collected instead of printed.
class IniParser : public ::testing::Test
{
protected:
    // Must stay declared before dir: members are initialised in declaration order, and dir copies
    // this folder's path.
    ZelkTest::TempFolder folder{ "ini" };
    // File names are appended to it as they are, with no separator put in between.
    std::string dir = folder.path;

    void SetUp() override
    {
        iniMessages.clear();
        iniparser_set_error_callback(CollectMessage);
    }
    void TearDown() override
    {
        // The callback setting outlives the fixture; left in place, parser messages from later
        // suites would still land in iniMessages.
        iniparser_set_error_callback(nullptr);
    }

    std::string Write(const std::string &text, const char *name = "test.ini")
    {
        std::string path = dir + name;
        // Binary mode keeps "\r\n" and a missing last line feed exactly as the test gives them.
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the parser opens it.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Each call writes over the same test.ini. The caller owns the dictionary and releases it with
    // iniparser_freedict.
    IniDictionary *Load(const std::string &text) { return iniparser_load(Write(text).c_str()); }
};

// Returns what a dump function prints, by giving it a stream that writes to memory.
std::string Capture(void (*dump)(const IniDictionary *, FILE *), const IniDictionary *d)
{
    char *data  = nullptr;
    size_t size = 0;
    FILE *f     = open_memstream(&data, &size);
    dump(d, f);
    // Closing comes before reading: data and size are only brought up to date by a flush or close.
    // The buffer then belongs to the caller, hence the free below.
    fclose(f);
    std::string text(data, size);
    free(data);
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Line forms

struct LineCase {
    const char *text;
    // Section and key joined by a colon. A key that stands before the first section has an empty
    // section part, as in ":before".
    const char *key;
    const char *value; // null: the key must be absent
};

TEST_F(IniParser, LineFormsTable)
{
    // Quotes keep spaces and comment marks, and text after the closing quote is dropped. The first
    // "=" splits the line, so "a==b" gives key "a" and value "=b". An empty "[]" leaves the
    // current section in force, so k still lands in Game.
    const LineCase cases[] = {
        { "[Game]\ndevMenu = y ; enable\n", "Game:devMenu", "y" },
        { "[Game]\ndevMenu = y # enable\n", "Game:devMenu", "y" },
        { "[Game]\nname = \"  a ; b # c  \" trailing\n", "Game:name", "  a ; b # c  " },
        { "[Game]\nname = 'single ; quoted'\n", "Game:name", "single ; quoted" },
        { "[Game]\nname = \"no closing quote\n", "Game:name", "no closing quote" },
        { "[Game]\nname = \"\"\n", "Game:name", "" },
        { "[Game]\nname = ''\n", "Game:name", "" },
        { "[Game]\ndevMenu =\n", "Game:devMenu", "" },
        { "[Game]\ndevMenu = ;x\n", "Game:devMenu", "" },
        { "[Game]\ndevMenu=#x\n", "Game:devMenu", "" },
        { "[Game]\na==b\n", "Game:a", "=b" },
        { "[Game]\n  inner key  =  two words  \n", "Game:inner key", "two words" },
        { "[ Spaced Name ]\nk=v\n", "Spaced Name:k", "v" },
        { "[Game]\n[]\nk=v\n", "Game:k", "v" },
        { "before=sections\n[Game]\n", ":before", "sections" },
        { "[Game]\nlist = one,\\\n two\n", "Game:list", "one, two" }, // joined over the backslash
        { "[G]\r\nk=v\r\n", "G:k", "v" },
        { "\xEF\xBB\xBF[G]\nk=v\n", "G:k", "v" },
        { "# comment = no\n; comment = no\n[G]\n", "G:comment", nullptr },
        { "[G]\nk=v", "G:k", "v" }, // no line feed at the end of the file
    };
    for (const LineCase &c : cases) {
        // Adds the INI text to any failure inside this pass of the loop, since the assertions
        // themselves don't tell which row they belong to.
        SCOPED_TRACE(c.text);
        IniDictionary *d = Load(c.text);
        ASSERT_NE(d, nullptr);
        // With a null default, an absent key gives null while a key with nothing after "=" gives
        // "", so the two can be told apart.
        const char *value = iniparser_getstring(d, c.key, nullptr);
        if (c.value) {
            ASSERT_NE(value, nullptr);
            EXPECT_STREQ(value, c.value);
        }
        else {
            EXPECT_EQ(value, nullptr);
        }
        iniparser_freedict(d);
    }
    // Even the unclosed quote and the empty section name count as valid lines, so nothing was
    // reported.
    EXPECT_TRUE(iniMessages.empty());
}

TEST_F(IniParser, SectionsAndKeysAreCaseSensitive)
{
    IniDictionary *d = Load("[Video]\npixWidth=1\n[video]\npixwidth=2\n");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(iniparser_getnsec(d), 2);
    EXPECT_EQ(iniparser_getint(d, "Video:pixWidth", -1), 1);
    EXPECT_EQ(iniparser_getint(d, "video:pixwidth", -1), 2);
    // Crossing one section's spelling with the other's key finds neither entry, so the default -1
    // comes back.
    EXPECT_EQ(iniparser_getint(d, "Video:pixwidth", -1), -1);
    EXPECT_EQ(iniparser_getint(d, "video:pixWidth", -1), -1);
    EXPECT_STREQ(iniparser_getsecname(d, 1), "video");
    iniparser_freedict(d);
}

TEST_F(IniParser, RepeatedKeysReplaceAndRepeatedSectionsMerge)
{
    IniDictionary *d = Load("[A]\nk=1\n[B]\nx=0\n[A]\nk=2\nj=3\n");
    ASSERT_NE(d, nullptr);
    // Reopening [A] adds no third section: its k replaces the first value and j joins it, so A
    // holds two keys and still comes before B.
    EXPECT_EQ(iniparser_getnsec(d), 2);
    EXPECT_STREQ(iniparser_getsecname(d, 0), "A");
    EXPECT_STREQ(iniparser_getsecname(d, 1), "B");
    EXPECT_EQ(iniparser_getsecname(d, 2), nullptr);
    EXPECT_EQ(iniparser_getsecname(d, -1), nullptr);
    EXPECT_EQ(iniparser_getint(d, "A:k", 0), 2);
    EXPECT_EQ(iniparser_getsecnkeys(d, "A"), 2);

    // The caller supplies the array, which needs room for as many pointers as
    // iniparser_getsecnkeys reports, here 2. The same array is returned, filled with full
    // "section:key" names.
    const char *keys[2] = {};
    ASSERT_EQ(iniparser_getseckeys(d, "A", keys), keys);
    EXPECT_STREQ(keys[0], "A:k");
    EXPECT_STREQ(keys[1], "A:j");
    // An unknown section gives null for the key list but 0 for the count.
    EXPECT_EQ(iniparser_getseckeys(d, "C", keys), nullptr);
    EXPECT_EQ(iniparser_getsecnkeys(d, "C"), 0);
    iniparser_freedict(d);
}

// ---------------------------------------------------------------------------------------------
// Rejected files

TEST_F(IniParser, SyntaxErrorsRejectTheWholeFileAfterReportingEveryLine)
{
    std::string path = Write("[Game]\ndevMenu=y\nwindowed\n[Video] ; main\n=value\n");
    EXPECT_EQ(iniparser_load(path.c_str()), nullptr);
    ASSERT_EQ(iniMessages.size(), 3u);
    EXPECT_EQ(iniMessages[0], "iniparser: syntax error in " + path + " (3):\n-> windowed\n");
    EXPECT_EQ(iniMessages[1], "iniparser: syntax error in " + path + " (4):\n-> [Video] ; main\n");
    EXPECT_EQ(iniMessages[2], "iniparser: syntax error in " + path + " (5):\n-> =value\n");
}

TEST_F(IniParser, LineNumbersCountBothHalvesOfAContinuedLine)
{
    std::string path = Write("[G]\nk = a \\\n b\nbad\n");
    EXPECT_EQ(iniparser_load(path.c_str()), nullptr);
    ASSERT_EQ(iniMessages.size(), 1u);
    EXPECT_EQ(iniMessages[0], "iniparser: syntax error in " + path + " (4):\n-> bad\n");
}

TEST_F(IniParser, LinesUpTo1022CharactersAreAccepted)
{
    // "k=" and 1020 characters make 1022, the longest line accepted.
    std::string ok = "k=" + std::string(1020, 'x');
    IniDictionary *d = Load("[G]\n" + ok + "\n");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(strlen(iniparser_getstring(d, "G:k", "")), 1020u);
    iniparser_freedict(d);

    // One more "x" makes 1023 characters. The message for this names the file and line but does
    // not repeat the text.
    std::string path = Write("[G]\n" + ok + "x\n");
    EXPECT_EQ(iniparser_load(path.c_str()), nullptr);
    ASSERT_EQ(iniMessages.size(), 1u);
    EXPECT_EQ(iniMessages[0], "iniparser: input line too long in " + path + " (2)\n");
}

TEST_F(IniParser, MissingFileIsReported)
{
    std::string path = dir + "absent.ini";
    EXPECT_EQ(iniparser_load(path.c_str()), nullptr);
    ASSERT_EQ(iniMessages.size(), 1u);
    EXPECT_EQ(iniMessages[0], "iniparser: cannot open " + path + "\n");
    EXPECT_EQ(iniparser_load(nullptr), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Getters

TEST_F(IniParser, TypedGetters)
{
    IniDictionary *d = Load("[N]\nhex=0x1A\noct=012\ndec=-5\ntail=12abc\nword=abc\nbig=4294967295\n"
                            "real=0.25\nempty=\n"
                            "[B]\ny=yes\nY=Y\none=1\nt=true\nT=T\nn=no\nN=N\nzero=0\nf=false\nF=F\nother=maybe\nnone=\n");
    ASSERT_NE(d, nullptr);

    // Number prefixes count as in C: 0x1A is 26, and 012 is octal, 8 + 2 = 10.
    EXPECT_EQ(iniparser_getint(d, "N:hex", 7), 26);
    EXPECT_EQ(iniparser_getint(d, "N:oct", 7), 10);
    EXPECT_EQ(iniparser_getint(d, "N:dec", 7), -5);
    EXPECT_EQ(iniparser_getint(d, "N:tail", 7), 12);
    // The default stands in for a missing key, not for text that is no number: "abc" gives 0, and
    // "12abc" stops after the digits.
    EXPECT_EQ(iniparser_getint(d, "N:word", 7), 0);
    // 4294967295 has all 32 low bits set, so narrowing it to int gives -1; the long getter keeps
    // the whole value.
    EXPECT_EQ(iniparser_getint(d, "N:big", 7), -1);
    EXPECT_EQ(iniparser_getlongint(d, "N:big", 7), 4294967295LL);
    EXPECT_EQ(iniparser_getint(d, "N:absent", 7), 7);
    EXPECT_DOUBLE_EQ(iniparser_getdouble(d, "N:real", 9.0), 0.25);
    EXPECT_DOUBLE_EQ(iniparser_getdouble(d, "N:absent", 9.0), 9.0);

    const char *trueKeys[]  = { "B:y", "B:Y", "B:one", "B:t", "B:T" };
    const char *falseKeys[] = { "B:n", "B:N", "B:zero", "B:f", "B:F" };
    for (const char *key : trueKeys)
        EXPECT_EQ(iniparser_getboolean(d, key, -1), 1) << key;
    for (const char *key : falseKeys)
        EXPECT_EQ(iniparser_getboolean(d, key, -1), 0) << key;
    // Unlike the integer getter, the boolean one gives the default for text it does not recognise
    // and for an empty value, just as for an absent key.
    EXPECT_EQ(iniparser_getboolean(d, "B:other", -1), -1);
    EXPECT_EQ(iniparser_getboolean(d, "B:none", -1), -1);
    EXPECT_EQ(iniparser_getboolean(d, "B:absent", -1), -1);

    // A section name asked as a key: typed getters give the default, the text getter the null.
    EXPECT_EQ(iniparser_find_entry(d, "N"), 1);
    EXPECT_EQ(iniparser_getstring(d, "N", "def"), nullptr);
    EXPECT_EQ(iniparser_getint(d, "N", 7), 7);
    EXPECT_EQ(iniparser_getboolean(d, "N", -1), -1);
    EXPECT_EQ(iniparser_find_entry(d, "n"), 0);

    // A null dictionary or key gives the default, while the section count answers -1, which can't
    // be mistaken for a dictionary with no sections.
    EXPECT_STREQ(iniparser_getstring(nullptr, "N:hex", "def"), "def");
    EXPECT_STREQ(iniparser_getstring(d, nullptr, "def"), "def");
    EXPECT_EQ(iniparser_getnsec(nullptr), -1);
    iniparser_freedict(d);
}

TEST_F(IniParser, SetUnsetAndLookupKeysAreCutAt1024Characters)
{
    IniDictionary *d = dictionary_new(0);
    ASSERT_NE(d, nullptr);
    // Exactly at the limit. Adding "tail" makes 1028 characters and "other" 1029; both are cut
    // back to these same 1024, so they reach one entry.
    std::string longKey = std::string(1024, 'k');
    EXPECT_EQ(iniparser_set(d, (longKey + "tail").c_str(), "v"), 0);
    EXPECT_STREQ(iniparser_getstring(d, longKey.c_str(), nullptr), "v");
    EXPECT_STREQ(iniparser_getstring(d, (longKey + "other").c_str(), nullptr), "v");

    EXPECT_EQ(iniparser_set(d, "S:k", "1"), 0);
    // Setting the key again replaces its value, so the count is 2: the long key and S:k.
    EXPECT_EQ(iniparser_set(d, "S:k", "2"), 0);
    EXPECT_EQ(d->entryCount, 2);
    EXPECT_STREQ(iniparser_getstring(d, "S:k", nullptr), "2");
    iniparser_unset(d, "S:k");
    EXPECT_EQ(d->entryCount, 1);
    EXPECT_EQ(iniparser_find_entry(d, "S:k"), 0);
    // Removing an absent key changes nothing, the count included.
    iniparser_unset(d, "S:absent");
    EXPECT_EQ(d->entryCount, 1);

    EXPECT_EQ(iniparser_set(nullptr, "k", "v"), -1);
    EXPECT_EQ(iniparser_set(d, nullptr, "v"), -1);
    iniparser_freedict(d);
    iniparser_freedict(nullptr);
}

TEST_F(IniParser, SetCutsValuesAt1024Characters)
{
    IniDictionary *d = dictionary_new(0);
    ASSERT_NE(d, nullptr);
    // Lengths on both sides of the limit, with the number of characters expected to remain. The
    // zero case shows that an empty value is stored as "" and not as null.
    struct Case {
        size_t length, stored;
    } cases[] = { { 0, 0 }, { 1023, 1023 }, { 1024, 1024 }, { 1025, 1024 }, { 5000, 1024 } };
    for (const Case &c : cases) {
        std::string value(c.length, 'v');
        if (c.length)
            value[c.length - 1] = 'z'; // the end of an overlong value is what is cut
        ASSERT_EQ(iniparser_set(d, "S:k", value.c_str()), 0) << c.length;
        EXPECT_EQ(std::string(iniparser_getstring(d, "S:k", "")), value.substr(0, c.stored)) << c.length;
    }
    // A null value is accepted and marks a section. The entry exists, so the lookup returns its
    // null and not the default.
    EXPECT_EQ(iniparser_set(d, "S", nullptr), 0);
    EXPECT_EQ(iniparser_getstring(d, "S", "absent"), nullptr) << "a section entry keeps its null value";
    iniparser_freedict(d);
}

// ---------------------------------------------------------------------------------------------
// Dictionary

TEST_F(IniParser, DictionaryGrowsAndKeepsSlotOrder)
{
    std::string text = "[First]\n";
    // The values are three times the index, so k5 holds 15, and a lookup that landed on a
    // neighbouring key after growth would show.
    for (int i = 0; i < 128; ++i)
        text += "k" + std::to_string(i) + "=" + std::to_string(i * 3) + "\n";
    IniDictionary *d = Load(text); // 1 section + 128 keys: the 129th entry grows the slots
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->entryCount, 129);
    EXPECT_EQ(d->capacity, 256);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(iniparser_getint(d, ("First:k" + std::to_string(i)).c_str(), -1), i * 3);
    EXPECT_STREQ(iniparser_getsecname(d, 0), "First");
    // The section took slot 0, which puts k0 in slot 1 and k127 in slot 128. Growing the arrays
    // moved none of them.
    EXPECT_STREQ(d->keys[1], "First:k0");
    EXPECT_STREQ(d->keys[128], "First:k127");
    iniparser_freedict(d);
}

TEST_F(IniParser, DictionaryHashTakesBytesAsSigned)
{
    EXPECT_EQ(dictionary_hash(nullptr), 0u);
    EXPECT_EQ(dictionary_hash(""), 0u);
    // Fixed results pin the hash function itself, so a change to its arithmetic fails here even if
    // lookups still work.
    EXPECT_EQ(dictionary_hash("a"), 0xCA2E9442u);
    EXPECT_EQ(dictionary_hash("Game:devMenu"), 0xA2C12726u);
    // As a signed byte 0xE9 is -23, as an unsigned one 233. Plain char differs in sign between
    // platforms, so the hash must not depend on it.
    EXPECT_EQ(dictionary_hash("\xE9"), 0x409848FFu); // 0x7D4B7A55 if the byte were unsigned
}

TEST_F(IniParser, DictionaryFillsFreedSlotsFromTheEntryCountOn)
{
    IniDictionary *d = dictionary_new(0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(dictionary_set(d, "a", "1"), 0);
    EXPECT_EQ(dictionary_set(d, "b", "2"), 0);
    // An entry without a value still takes a slot, here index 2. Removing "a" then lowers the
    // count to 2 while slot 2 stays in use.
    EXPECT_EQ(dictionary_set(d, "c", nullptr), 0);
    dictionary_unset(d, "a");
    EXPECT_EQ(dictionary_set(d, "d", "4"), 0); // first free slot at or after index 2 is 3
    EXPECT_STREQ(d->keys[3], "d");
    // The slot freed by "a" stays empty with its hash cleared, because the search for "d" did not
    // start at the front.
    EXPECT_EQ(d->keys[0], nullptr);
    EXPECT_EQ(d->hashes[0], 0u);
    // "c" is present with a null value and gives null; "a" is gone and gives the default.
    EXPECT_STREQ(dictionary_get(d, "c", "def"), nullptr);
    EXPECT_STREQ(dictionary_get(d, "a", "def"), "def");
    EXPECT_EQ(dictionary_set(nullptr, "a", "1"), -1);
    EXPECT_EQ(dictionary_set(d, nullptr, "1"), -1);
    dictionary_del(d);
}

// The index behind lookups: every key stays findable through growth and removals (removals move
// later keys of a probe run back), absent keys stay absent, and the slots keep insertion order.
TEST_F(IniParser, IndexFindsEveryKeyThroughGrowthAndRemovals)
{
    IniDictionary *d = dictionary_new(0);
    ASSERT_NE(d, nullptr);
    const int32 count = 5000;
    for (int32 i = 0; i < count; ++i)
        ASSERT_EQ(dictionary_set(d, ("S:k" + std::to_string(i)).c_str(), std::to_string(i).c_str()), 0);
    // Removes the multiples of 3, 1667 of the 5000 keys. Of these, the 834 multiples of 6 are set
    // again below, so 4167 should be present at the end.
    for (int32 i = 0; i < count; i += 3)
        dictionary_unset(d, ("S:k" + std::to_string(i)).c_str());
    for (int32 i = 0; i < count; i += 6) // every other removed key comes back, with a new value
        ASSERT_EQ(dictionary_set(d, ("S:k" + std::to_string(i)).c_str(), "again"), 0);

    int32 present = 0;
    for (int32 i = 0; i < count; ++i) {
        std::string key = "S:k" + std::to_string(i);
        const char *value = dictionary_get(d, key.c_str(), nullptr);
        // Multiples of 6 are also multiples of 3, so this test has to come before the next one.
        if (i % 6 == 0) {
            ASSERT_STREQ(value, "again") << key;
        }
        else if (i % 3 == 0) {
            ASSERT_EQ(value, nullptr) << key;
        }
        else {
            ASSERT_STREQ(value, std::to_string(i).c_str()) << key;
        }
        // The comparison adds 1 for a found key and 0 otherwise, giving a count to hold against
        // the dictionary's own.
        present += value != nullptr;
    }
    EXPECT_EQ(d->entryCount, present);
    EXPECT_EQ(dictionary_get(d, "S:k5000", "absent"), std::string("absent"));

    // Keys that were never removed keep their slots, in the order they were added.
    std::vector<int32> kept;
    // Runs over the capacity, not the entry count, since removals leave empty slots between the
    // used ones.
    for (int64 slot = 0; slot < d->capacity; ++slot) {
        // Skips the three characters of "S:k" to read the number.
        int32 i = d->keys[slot] ? atoi(d->keys[slot] + 3) : 0;
        // Keys that were removed and set again may sit in any free slot, so multiples of 3 are
        // left out of the order check.
        if (d->keys[slot] && i % 3 != 0)
            kept.push_back(i);
    }
    // (5000 + 2) / 3 rounds up to the 1667 removed keys, which leaves 3333.
    ASSERT_EQ(kept.size(), (size_t)(count - (count + 2) / 3));
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
    dictionary_del(d);
}

TEST_F(IniParser, Dumps)
{
    IniDictionary *d = Load("[G]\nk=v\nlong=text\n[Empty]\n");
    ASSERT_NE(d, nullptr);
    // The plain dump prints entries in slot order; a section has no value and shows as UNDEF.
    EXPECT_EQ(Capture(iniparser_dump, d), "[G]=UNDEF\n[G:k]=[v]\n[G:long]=[text]\n[Empty]=UNDEF\n");
    // The INI dump drops the section part of each key and pads the rest to 30 columns. A blank
    // line follows every section, even one without keys, and one more ends the output.
    EXPECT_EQ(Capture(iniparser_dump_ini, d), "\n[G]\n"
                                              "k                              = v\n"
                                              "long                           = text\n"
                                              "\n"
                                              "\n[Empty]\n"
                                              "\n"
                                              "\n");
    // Here names are right-aligned to 20 columns and followed by a tab.
    EXPECT_EQ(Capture(dictionary_dump, d), "                   G\t[UNDEF]\n"
                                           "                 G:k\t[v]\n"
                                           "              G:long\t[text]\n"
                                           "               Empty\t[UNDEF]\n");
    iniparser_freedict(d);

    // With no section at all the INI dump prints a flat list without padding, and the key keeps
    // the colon of its empty section part.
    IniDictionary *flat = Load("a=1\n");
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(Capture(iniparser_dump_ini, flat), ":a = 1\n");
    iniparser_freedict(flat);

    // A dictionary without entries prints a fixed line in place of nothing.
    IniDictionary *empty = dictionary_new(0);
    EXPECT_EQ(Capture(dictionary_dump, empty), "empty dictionary\n");
    dictionary_del(empty);
}
