/*
 * Tests how a mod's settings and configuration survive being written to disk and read again.
 * Settings go from a ModInfo through SaveSettings, which works on whatever currentMod points at,
 * into modSettings.ini and back through LoadMod. Configuration comes from INI and binary files, is
 * merged in the record's config table, and is cached in modConfig.cfg in the layout MakeCfg
 * produces. The tests share modList, currentMod and the folder under dir, so a leftover file or
 * pointer from one step can change what the next one reads.
 */
#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "dev/ModAPI.hpp"
#include "dev/ModTestFixture.hpp"

#include <cstdio>

using namespace Zelk;
using namespace ZelkTest;

namespace
{

// The mod "M" loaded in full under generation 5, with this mod.ini; the record it made.
struct ModSettingsTest : ModFixture {
    ModInfo Load(const std::string &modIni = "")
    {
        Mod("M", modIni);
        engine.version = 5;
        ModInfo info;
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function that returns a ModInfo. After a failed load the test goes on with whatever
        // the record holds.
        EXPECT_TRUE(LoadMod(&info, dir + "mods", "M", true, false));
        return info;
    }
    // Saves `mod` as the current mod would, then loads it again.
    ModInfo SaveAndReload(ModInfo mod, const std::string &modIni = "")
    {
        modList = { mod };
        // Set only after modList has its new contents, since assigning the list may move or
        // destroy the element an earlier pointer referred to.
        currentMod = &modList[0];
        SaveSettings();
        currentMod = nullptr;
        return Load(modIni);
    }
};

} // namespace

TEST_F(ModSettingsTest, BothShapesOfModSettingsSaveExactlyAndReadBack)
{
    // The saved text differs from the input on purpose: comments are dropped, keys come out in
    // byte order and spacing becomes "key = value". Each section header has a blank line before
    // it, even at the very top of the file, while the uncategorised group has neither blank line
    // nor header.
    struct Case {
        const char *what;
        std::string file;
        ModTable settings;
        std::string saved;
    } cases[] = {
        { "no section: the uncategorised group", "volume = 3\nname=Zelk\n; a comment\n",
          { { "", { { "name", "Zelk" }, { "volume", "3" } } } }, "name = Zelk\nvolume = 3\n" },
        { "sections, categories in byte order", "[Video]\nscale = 2\n[Audio]\nvolume = 3\nmute =\n",
          { { "Audio", { { "mute", "" }, { "volume", "3" } } }, { "Video", { { "scale", "2" } } } },
          "\n[Audio]\nmute = \nvolume = 3\n\n[Video]\nscale = 2\n" },
        // What SaveSettings writes before the first section is the uncategorised group: read back too.
        { "both", "first = 1\n[Audio]\nvolume = 3\n", { { "", { { "first", "1" } } }, { "Audio", { { "volume", "3" } } } },
          "first = 1\n\n[Audio]\nvolume = 3\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case's folder, so each case reads only the settings file written for
        // it.
        fs::remove_all(dir + "mods");
        Write("mods/M/modSettings.ini", c.file);
        ModInfo mod = Load();
        EXPECT_EQ(mod.settings, c.settings);

        ModInfo again = SaveAndReload(mod);
        EXPECT_EQ(Read("mods/M/modSettings.ini"), c.saved);
        EXPECT_EQ(again.settings, c.settings);
        EXPECT_TRUE(Logged("[MOD] Saved mod settings for mod M"));
    }
}

TEST_F(ModSettingsTest, ValuesTheParserWouldChangeAreQuotedAndKeysThatCannotBeReadAreSkipped)
{
    ModInfo mod = Load();
    // The table is filled directly, so the values reach SaveSettings unfiltered. A ; or # would
    // start a comment and outer spaces would be trimmed, so those values get double quotes; a
    // value holding double quotes gets single ones. "both quotes" contains both kinds, so neither
    // wrapping can hold it and it is skipped, as are the line break, the overlong value, the empty
    // key and the key with an equals sign.
    mod.settings = { { "", { { "comment", "a;b#c" },
                             { "padded", "  both ends " },
                             { "joined", "ends in \\" },
                             { "quoted", "\"already\"" },
                             { "plain", "just text" },
                             { "empty", "" },
                             { "", "empty key" },
                             { "bad=key", "x" },
                             { "both quotes", "it's \"odd\"; really" },
                             { "line", "two\nlines" },
                             { "long", std::string(1100, 'v') } } },
                     { "Bad]Name", { { "k", "v" } } },
                     { "Good", { { "k", "v" } } } };

    ModInfo again = SaveAndReload(mod);

    EXPECT_EQ(Read("mods/M/modSettings.ini"), "comment = \"a;b#c\"\n"
                                              "empty = \n"
                                              "joined = \"ends in \\\"\n"
                                              "padded = \"  both ends \"\n"
                                              "plain = just text\n"
                                              "quoted = '\"already\"'\n"
                                              "\n[Good]\nk = v\n");
    // The quotes exist only in the file: the values read back are the original ones, without the
    // wrapping. "Bad]Name" is gone as a whole category, because its bracket would end the section
    // header early.
    ModTable expected = { { "", { { "comment", "a;b#c" },
                                  { "empty", "" },
                                  { "joined", "ends in \\" },
                                  { "padded", "  both ends " },
                                  { "plain", "just text" },
                                  { "quoted", "\"already\"" } } },
                          { "Good", { { "k", "v" } } } };
    EXPECT_EQ(again.settings, expected);
    EXPECT_TRUE(Logged("[MOD] Setting \"\" of category \"\" cannot be stored in modSettings.ini, skipped"));
    EXPECT_TRUE(Logged("[MOD] Settings category \"Bad]Name\" cannot be stored in modSettings.ini, skipped"));
}

TEST_F(ModSettingsTest, SaveSettingsWritesOnlyTheCurrentActiveModsOwnFile)
{
    Mod("Twin", "ModID=M\n");
    ModInfo first = MakeMod("Twin", true);
    first.id = "M";
    first.path = dir + "mods/Twin";
    ModInfo second = MakeMod("M", true);
    second.path = dir + "mods/M";
    second.settings[""]["key"] = "value";
    // Copied after the key was set, so this record does have settings to save. That no file
    // appears for it below is therefore due to active being false, not to an empty table.
    ModInfo off = second;
    off.active = false;
    off.path = dir + "mods/Off";
    // The folders exist beforehand, so a missing settings file cannot be explained by a missing
    // folder.
    fs::create_directories(off.path);
    fs::create_directories(second.path);
    modList = { first, second, off };

    // Two active mods share the id: the second one's settings go to its own folder.
    currentMod = &modList[1];
    SaveSettings();
    EXPECT_EQ(Read("mods/M/modSettings.ini"), "key = value\n");
    EXPECT_FALSE(Exists("mods/Twin/modSettings.ini"));

    // Empty settings, an inactive mod, or no current mod: nothing is written.
    currentMod = &modList[0];
    SaveSettings();
    currentMod = &modList[2];
    SaveSettings();
    currentMod = nullptr;
    SaveSettings();
    EXPECT_FALSE(Exists("mods/Twin/modSettings.ini"));
    EXPECT_FALSE(Exists("mods/Off/modSettings.ini"));

    // An unreadable file is kept before it is replaced.
    Write("mods/M/modSettings.ini", "[Broken\nno equals\n");
    // The file now has an unclosed section header and a line without an equals sign, so it cannot
    // be parsed as settings. The .bak must hold those exact bytes.
    currentMod = &modList[1];
    SaveSettings();
    EXPECT_EQ(Read("mods/M/modSettings.ini.bak"), "[Broken\nno equals\n");
    EXPECT_EQ(Read("mods/M/modSettings.ini"), "key = value\n");
}

// ---------------------------------------------------------------------------------------------
// Binary configuration files

TEST_F(ModSettingsTest, BinaryConfigurationFilesReadTextNegativeIntegersAndStopAtTheirEnd)
{
    const std::vector<CfgCategory> categories = {
        { "", { { "loose", false, 0, "uncategorised" } } },
        { "Numbers", { { "minus", true, -5, "" }, { "lowest", true, INT32_MIN, "" }, { "zero", true, 0, "" } } },
        { "Words", { { "greeting", false, 0, "hello world" }, { "blank", false, 0, "" } } },
    };
    // Integers come back as decimal text. INT32_MIN is included because its magnitude does not fit
    // in an int32, so code that negates first and prints the digits afterwards would get it wrong.
    const ModTable expected = { { "", { { "loose", "uncategorised" } } },
                                { "Numbers", { { "lowest", "-2147483648" }, { "minus", "-5" }, { "zero", "0" } } },
                                { "Words", { { "blank", "" }, { "greeting", "hello world" } } } };
    std::vector<uint8_t> bytes = MakeConfigCfg(categories);

    // modConfig.cfg and a ConfigFile entry by its full name read the same way.
    WriteBytes("mods/M/modConfig.cfg", bytes);
    EXPECT_EQ(Load().config, expected);
    // The cache is read whenever it is present, so it has to go before the next load can show that
    // data.cfg alone gives the same table.
    fs::remove(dir + "mods/M/modConfig.cfg");
    WriteBytes("mods/M/data.cfg", bytes);
    EXPECT_EQ(Load("ConfigFile=data.cfg\n").config, expected);
    EXPECT_FALSE(Exists("mods/M/modConfig.cfg")) << "only .cfg files listed: the cache is not written";

    // Cut anywhere, the file yields what lies wholly before the cut, and nothing made of missing bytes.
    for (size_t length = 0; length < bytes.size(); ++length) {
        // A fresh record for each cut, so entries from a shorter one cannot linger. LoadCfg must
        // return true even for the empty file at length 0.
        ModInfo mod;
        WriteBytes("cut.cfg", std::vector<uint8_t>(bytes.begin(), bytes.begin() + (long)length));
        ASSERT_TRUE(LoadCfg(&mod, dir + "cut.cfg"));
        for (const auto &[name, entries] : mod.config) {
            for (const auto &[key, value] : entries) {
                // Entries may be missing after a cut, but none may be invented or shortened:
                // "greeting" is either absent or "hello world". The counts are checked first
                // because at() throws on an unknown key.
                ASSERT_TRUE(expected.count(name) && expected.at(name).count(key)) << length << ": " << name << ":" << key;
                EXPECT_EQ(value, expected.at(name).at(key)) << length;
            }
        }
    }
    // One cut in the middle of "lowest": the entries before it.
    ModInfo cut;
    // Adds up the file's bytes: the category count; the empty name's length, its 0 characters and
    // its entry count; "loose" with its 13-character text; "Numbers" with its length and entry
    // count; "minus" with its four-byte integer; then "lowest" with only two of its four integer
    // bytes. That makes 51, so "minus" is complete and "lowest" is not.
    size_t inLowest = 1 + 1 + 0 + 1 + (1 + 5 + 1 + 13) + 1 + 7 + 1 + (1 + 5 + 4) + (1 + 6 + 2);
    WriteBytes("cut.cfg", std::vector<uint8_t>(bytes.begin(), bytes.begin() + (long)inLowest));
    LoadCfg(&cut, dir + "cut.cfg");
    EXPECT_EQ(cut.config, (ModTable{ { "", { { "loose", "uncategorised" } } }, { "Numbers", { { "minus", "-5" } } } }));
    EXPECT_TRUE(Logged("[MOD] " + dir + "cut.cfg ends before its last entry; the entries before it are kept"));

    // Counts past the data: the entries that are there.
    std::vector<CfgCategory> overCounted = { { "A", { { "k", false, 0, "v" } }, 200 } };
    WriteBytes("over.cfg", MakeConfigCfg(overCounted, 50));
    ModInfo over;
    EXPECT_TRUE(LoadCfg(&over, dir + "over.cfg"));
    EXPECT_EQ(over.config, (ModTable{ { "A", { { "k", "v" } } } }));
    std::vector<CfgCategory> longText = { { "A", { { "k", false, 0, "v", -1, 200 } } } };
    WriteBytes("long.cfg", MakeConfigCfg(longText));
    ModInfo shortened;
    EXPECT_TRUE(LoadCfg(&shortened, dir + "long.cfg"));
    // The text claims 200 bytes but has one, so the entry is dropped. Its category was read
    // completely before that and stays, with no entries.
    EXPECT_EQ(shortened.config, (ModTable{ { "A", {} } }));

    // Not a regular file: nothing, without blocking.
    ASSERT_EQ(mkfifo((dir + "pipe.cfg").c_str(), 0644), 0);
    ModInfo none;
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a
    // loader that opened it like a plain file would hang the test.
    EXPECT_FALSE(LoadCfg(&none, dir + "pipe.cfg"));
}

TEST_F(ModSettingsTest, TheCacheNeverChangesAValue)
{
    // A value may take the integer form only if printing that integer gives back the same text.
    // "08" would return as "8", "-0" as "0" and "0x10" as "16", so they stay text; 2147483648 is
    // one past the int32 maximum.
    struct Case {
        const char *value;
        bool storedAsInteger;
    } cases[] = {
        { "0x10", false }, { "12abc", false }, { "1.5", false }, { "true", false }, { "99999999999", false },
        { "08", false },   { "0b101", false }, { "+5", false },  { " 7", false },   { "-0", false },
        { "-5", true },    { "0", true },      { "2147483647", true }, { "-2147483648", true }, { "2147483648", false },
    };
    ModTable config;
    for (const Case &c : cases) config["Values"][c.value] = c.value;

    std::vector<uint8> bytes = MakeCfg(config);
    WriteBytes("cache.cfg", bytes);
    ModInfo mod;
    ASSERT_TRUE(LoadCfg(&mod, dir + "cache.cfg"));
    EXPECT_EQ(mod.config, config);

    // Which entries took the integer form: walk the file, whose entries come in key order.
    size_t pos = 1 + 1 + 6 + 1;
    // The position starts at 9, past the category count, the name length, "Values" and the entry
    // count. The top bit of an entry's first byte marks an integer and the other bits hold the key
    // length. The entry "-5" takes 1 + 2 + 4 = 7 bytes, and "0x10" takes 1 + 4 + 1 + 4 = 10.
    for (const auto &[key, value] : config.at("Values")) {
        bool integer = bytes[pos] & 0x80;
        bool expected = false;
        for (const Case &c : cases) {
            if (key == c.value)
                expected = c.storedAsInteger;
        }
        EXPECT_EQ(integer, expected) << key;
        pos += 1 + key.size() + (integer ? 4 : 1 + value.size());
    }
    // Landing exactly on the end proves that the walk stayed in step with the entries and that
    // nothing follows the last one.
    EXPECT_EQ(pos, bytes.size());

    // The uncategorised group is not cached, and what the layout cannot hold is left out, not cut.
    ModTable odd = { { "", { { "loose", "1" } } },
                     { "Limits", { { std::string(128, 'k'), "long key" }, { "text", std::string(256, 't') }, { "ok", "1" } } } };
    // A 128-character key does not fit in the seven length bits, nor a 256-byte text in its one
    // length byte. Only "ok" remains, and the entry count is 1, matching what was written: 0x82 is
    // the integer bit plus key length 2, followed by the value 1, low byte first.
    EXPECT_EQ(MakeCfg(odd), (std::vector<uint8>{ 1, 6, 'L', 'i', 'm', 'i', 't', 's', 1, 0x82, 'o', 'k', 1, 0, 0, 0 }));
}

TEST_F(ModSettingsTest, ConfigFilesResolveByNameAndOverwriteInListOrder)
{
    Write("mods/M/settings.ini", "outside = ignored\n[Game]\nspeed = 0x10\nname = first\n");
    WriteBytes("mods/M/plain.cfg", MakeConfigCfg({ { "Game", { { "name", false, 0, "from cfg" }, { "lives", true, 3, "" } } } }));
    Write("mods/M/later.ini", "[Game]\nname = last\n[Extra]\nflag = true\n");
    Write("mods/outside.ini", "[Game]\nname = escaped\n");
    // An old cache, read before the files: the INI files overwrite what it says.
    WriteBytes("mods/M/modConfig.cfg", MakeConfigCfg({ { "Game", { { "speed", true, 99, "" } } }, { "Cached", { { "only", false, 0, "here" } } } }));

    // "settings" finds settings.ini; "plain" has no .ini and finds plain.cfg; "missing" names nothing.
    ModInfo mod = Load("ConfigFile=settings, plain ,missing,later.ini,../outside.ini\n");
    // "name" goes from "first" to "from cfg" to "last" as the files are read in turn, and "speed"
    // from the cached 99 to "0x10". "outside" is absent because a key before the first section of
    // a configuration INI is not taken, unlike in modSettings.ini.
    const ModTable expected = { { "Cached", { { "only", "here" } } },
                                { "Extra", { { "flag", "true" } } },
                                { "Game", { { "lives", "3" }, { "name", "last" }, { "speed", "0x10" } } } };
    EXPECT_EQ(mod.config, expected);
    EXPECT_TRUE(Logged("[MOD] Refused configuration file ../outside.ini: it leaves the mod folder"));

    // The cache now holds the union, and once the INI files are gone it gives back the same texts.
    EXPECT_EQ(Read("mods/M/modConfig.cfg"), std::string((const char *)MakeCfg(expected).data(), MakeCfg(expected).size()));
    fs::remove(dir + "mods/M/settings.ini");
    fs::remove(dir + "mods/M/later.ini");
    fs::remove(dir + "mods/M/plain.cfg");
    // This load names no ConfigFile and the source files are gone, so everything in the table
    // comes from the cache, including "0x10" with its spelling intact.
    EXPECT_EQ(Load().config, expected);
}
