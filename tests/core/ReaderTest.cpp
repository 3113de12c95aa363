/*
 * Exercises the data-file layer from the cipher's state up to the choice of where a path is served
 * from. The fixture gives a test its own user folder and empty pack and mod globals; the test then
 * writes loose files or packs there, mounts packs with LoadDataPack and reads back through
 * LoadFile and the value readers, often by way of ReadAll. Mounted packs stay in shared globals
 * until ReleaseDataPacks, so loops that switch packs or buffering release them between rounds.
 * Where a return value cannot tell one outcome from another, the tests look at log.txt, which they
 * remove just before the step in question.
 */
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "DataPackWriter.hpp"
#include "User/UserCore.hpp"
#include "core/DataPackFormat.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "dev/ModAPI.hpp"
#include "support/SavedGlobals.hpp"
#include "support/TempFolder.hpp"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace Zelk;

namespace
{

typedef std::vector<uint8> Bytes;

// Repeatable noise from a 32-bit xorshift. The added 1 gives seed 0 a start of 1, since a xorshift
// state of 0 would stay 0 and yield only zeros. From 1 the first state is 0x42021, so the first
// byte is 0x21. A shorter pattern is a prefix of a longer one with the same seed, so entries that
// must differ need different seeds.
Bytes Pattern(size_t size, uint32 seed)
{
    Bytes bytes(size);
    uint32 x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = (uint8)x;
    }
    return bytes;
}

// Adds no terminator, and a literal converted to std::string ends at its first zero byte, so data
// with a trailing zero has to get that byte separately.
Bytes Text(const std::string &text) { return Bytes(text.begin(), text.end()); }

// The count includes the "." and ".." entries and the descriptor opendir itself uses, so only a
// comparison of two counts means something. If the folder cannot be opened the result is -1.
int32 OpenDescriptors()
{
    int32 count = 0;
    DIR *dir    = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    while (readdir(dir)) ++count;
    closedir(dir);
    return count;
}

// A fresh user folder, no packs, no mods; every global the data-file layer reads is put back after.
class ReaderTest : public ::testing::Test
{
protected:
    // Must stay declared before dir, which is initialised from its path.
    ZelkTest::UserFolder folder{ "reader" };
    // A copy of its own, so it still names the fixture's root when a test points SKU::userFileDir
    // at a sub-folder.
    std::string dir = folder.path; // with a trailing "/"

    void SetUp() override
    {
        // Must come before the resets below, or TearDown would put back the emptied values in
        // place of the earlier ones.
        saved.Save(dataPacks, dataFileList, dataPackCount, dataFileListCount, useDataPack, modList, modSettings, engineDebugMode,
                   engine.consoleEnabled);
        memset(dataPacks, 0, sizeof(dataPacks));
        dataPackCount     = 0;
        dataFileListCount = 0;
        useDataPack       = false;

        modList.clear();
        modSettings = ModSettings();

        engineDebugMode       = 1;
        engine.consoleEnabled = 0;
    }

    void TearDown() override
    {
        // The packs must go while the globals still describe what the test mounted; after the
        // restore they hold the state from before the test.
        ReleaseDataPacks();
        saved.Restore();
    }

    // Makes missing parent folders and replaces an existing file, so a test can write the same
    // name again with other content.
    void WriteFile(const std::string &relative, const Bytes &bytes) const
    {
        std::filesystem::path path = dir + relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream file(path, std::ios::binary);
        file.write((const char *)bytes.data(), (std::streamsize)bytes.size());
    }

    // Takes a full path, not one relative to dir, and reads with a plain stream, so it checks what
    // is on disk without the reader under test. A missing file comes back empty.
    Bytes ReadModFile(const std::string &path) const
    {
        std::ifstream file(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // A failed ASSERT here leaves only this helper; the calling test carries on and fails at its
    // next load. The digit becomes the sixth byte of the pack's header.
    void WritePack(const std::string &name, const std::vector<DataPackSource> &entries, char digit = '5') const
    {
        std::string error;
        ASSERT_TRUE(WriteDataPack((dir + name).c_str(), digit, entries, &error)) << error;
    }

    // A log that does not exist reads as an empty string, so after ClearLog a comparison with ""
    // means that nothing was logged.
    std::string ReadLog() const
    {
        std::ifstream file(dir + "log.txt", std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }
    // Removing a file that is not there is no error, so this may be called before anything has
    // been logged.
    void ClearLog() const { std::filesystem::remove(dir + "log.txt"); }

    // The whole file through the readers, in one ReadBytes.
    Bytes ReadAll(const char *path, uint8 mode = FMODE_RB)
    {
        // InitFileInfo has to come first, because LoadFile refuses a FileInfo whose file is still
        // open and would otherwise look at an uninitialised pointer.
        FileInfo info;
        InitFileInfo(&info);
        // The marker text keeps a failed open apart from an empty file, so one comparison of bytes
        // covers both the open and the content.
        if (!LoadFile(&info, path, mode))
            return Text("<not opened>");
        Bytes bytes((size_t)info.fileSize);
        ReadBytes(&info, bytes.data(), info.fileSize);
        CloseFile(&info);
        return bytes;
    }

private:
    ZelkTest::SavedGlobals saved;
};

// ---------------------------------------------------------------------------------------------
// The cipher's state machine

TEST(ReaderCipher, SkipAndShortestDistanceEqualSteppingByteByByte)
{
    // The stepped state is carried along from position to position, while the other two start anew
    // at each sampled position. The comparison comes before the step, so at position pos exactly
    // pos steps have been taken. The first 40 positions are compared one by one and later ones at
    // multiples of 97.
    for (int32 k = 0; k <= CIPHER_KEYINDEX_MASK; ++k) {
        CipherState stepped = CipherStartFromIndex((uint8)k);
        for (int32 pos = 0; pos <= 12000; ++pos) {
            if (pos % 97 == 0 || pos < 40) {
                CipherState skipped = CipherStartFromIndex((uint8)k);
                CipherSkip(skipped, pos);
                CipherState reduced = CipherStartFromIndex((uint8)k);
                CipherSkip(reduced, CipherReducedPosition((uint8)k, pos));
                ASSERT_TRUE(CipherStatesEqual(stepped, skipped)) << "keyIndex " << k << " position " << pos;
                ASSERT_TRUE(CipherStatesEqual(stepped, reduced)) << "keyIndex " << k << " position " << pos;
            }
            CipherStep(stepped);
        }
    }

    // SkipBytes on a file's state is the same as deciphering that many bytes; counts of 0 or less do
    // nothing.
    FileInfo a, b;
    // Both structures start out equal, so only the fields that CipherStart provides are copied.
    // The nibble flag keeps its initial value in both.
    InitFileInfo(&a);
    InitFileInfo(&b);
    CipherState start = CipherStart(777);
    a.keyPosA = b.keyPosA = start.keyPosA;
    a.keyPosB = b.keyPosB = start.keyPosB;
    a.keyIndex = b.keyIndex = start.keyIndex;
    Bytes scratch(777);
    // The content of the buffer does not matter; deciphering it serves to drive the state of a
    // forward by 777 bytes.
    DecryptBytes(&a, scratch.data(), scratch.size());
    // The two calls that must do nothing come first, so any movement they caused would show in the
    // final comparison.
    SkipBytes(&b, 0);
    SkipBytes(&b, -5);
    SkipBytes(&b, 777);
    EXPECT_EQ(std::make_tuple(a.keyPosA, a.keyPosB, a.keyIndex, a.swapNibbles), std::make_tuple(b.keyPosA, b.keyPosB, b.keyIndex, b.swapNibbles));
}

// The key layout: MD5 of the upper-cased path and of the size text, each state word most significant
// byte first (digests taken from an independent MD5 tool).
TEST(ReaderCipher, KeysComeFromTheUpperCasedPathAndTheSizeText)
{
    const uint8 expectedA[16] = { 0x30, 0x9c, 0x34, 0xed, 0x19, 0xd0, 0x48, 0xaf, 0xa8, 0xf7, 0xdc, 0x6d, 0x0f, 0x2c, 0x4f, 0xe7 };
    const uint8 expectedB[16] = { 0xb0, 0x97, 0x4d, 0xc7, 0x7e, 0x25, 0xae, 0x1e, 0x5b, 0x9d, 0xaa, 0x44, 0xaf, 0x7b, 0xe9, 0xad };
    // One expected pair serves three spellings. The size 16 enters as the text "16" and affects
    // only keyB.
    for (const char *path : { "Data/abc.bin", "DATA/ABC.BIN", "data/ABC.bin" }) {
        FileInfo info;
        InitFileInfo(&info);
        GenerateELoadKeys(&info, path, 16);
        EXPECT_EQ(0, memcmp(info.keyA, expectedA, 16)) << path;
        EXPECT_EQ(0, memcmp(info.keyB, expectedB, 16)) << path;
    }
}

// ---------------------------------------------------------------------------------------------
// Packs written by the tool, read back through LoadFile

TEST_F(ReaderTest, PackEntriesReadBackPlainAndEnciphered)
{
    // Enciphered sizes from one byte to beyond a full cycle of the cipher state, so every step rule
    // (keyA restart, keyIndex move with either arrangement, keyB wrap) is crossed many times.
    std::vector<DataPackSource> entries;
    // Covers an empty entry, a single byte, the sizes around the 16-byte key length, and longer
    // runs. Size 701 leaves one byte over after whole 4-byte values, which the value-by-value
    // check below uses.
    const size_t sizes[] = { 0, 1, 15, 16, 17, 300, 701, 5000 };
    for (size_t i = 0; i < std::size(sizes); ++i) {
        entries.push_back({ "Data/Plain/P" + std::to_string(i) + ".bin", Pattern(sizes[i], (uint32)i), false });
        // The seed is moved by 100 so that the plain and the enciphered entry of the same size
        // hold different bytes. Otherwise the search below would find the secret's bytes in its
        // plain twin.
        entries.push_back({ "Data/Secret/S" + std::to_string(i) + ".bin", Pattern(sizes[i], (uint32)i + 100), true });
    }
    WritePack("Data.zelk", entries);

    // The enciphered bytes in the pack are not the plain ones.
    std::vector<uint8> pack;
    // Builds the same pack in memory, so its raw bytes can be searched without going through the
    // reader.
    ASSERT_TRUE(BuildDataPack(&pack, '5', entries, nullptr));
    std::string packText(pack.begin(), pack.end());
    // The last entry is the enciphered one of 5000 bytes. Its first 64 plain bytes are noise, so
    // finding them in the pack by chance is out of the question.
    const Bytes &secret = entries.back().data;
    EXPECT_EQ(packText.find(std::string(secret.begin(), secret.begin() + 64)), std::string::npos);

    for (bool32 useBuffer : { false, true }) {
        // Without the release the second round would add a second pack, and the first, still
        // mounted with the other buffering, would go on serving the paths.
        ReleaseDataPacks();
        ASSERT_TRUE(LoadDataPack("Data.zelk", useBuffer));
        EXPECT_TRUE(useDataPack);
        EXPECT_EQ(dataFileListCount, entries.size());
        EXPECT_STREQ(dataPacks[0].name, (dir + "Data.zelk").c_str());
        for (const DataPackSource &entry : entries) {
            EXPECT_EQ(ReadAll(entry.path.c_str()), entry.data) << entry.path << (useBuffer ? " buffer" : " stream");
        }

        // Value by value gives the same bytes as one block.
        FileInfo info;
        InitFileInfo(&info);
        ASSERT_TRUE(LoadFile(&info, "Data/Secret/S6.bin", FMODE_RB));
        EXPECT_TRUE(info.encrypted);
        EXPECT_EQ(info.usingFileBuffer, useBuffer ? 1 : 0);
        // Entries are added in pairs, so the enciphered entry i sits at 2 * i + 1: S6 is entry 13.
        const Bytes &plain = entries[13].data;
        // 175 values of 4 bytes cover offsets 0 to 699, and the ReadInt8 after the loop takes the
        // last byte, at 700.
        for (size_t i = 0; i < 700; i += 4) {
            // The top byte is widened to uint32 before its shift, because as an int a value of
            // 0x80 or more would be shifted into the sign bit.
            uint32 expected = plain[i] | (plain[i + 1] << 8) | (plain[i + 2] << 16) | ((uint32)plain[i + 3] << 24);
            ASSERT_EQ((uint32)ReadInt32(&info, false), expected) << i;
        }
        EXPECT_EQ(ReadInt8(&info), plain[700]);
        CloseFile(&info);
    }
}

TEST_F(ReaderTest, LookupIgnoresLetterCaseAndKeysFollowTheRequestedPath)
{
    Bytes data = Pattern(600, 7);
    WritePack("Data.zelk", { { "Data/Sprites/Player.bin", data, true } });
    ASSERT_TRUE(LoadDataPack("Data.zelk", false));
    // The pack stores no path, only the MD5 of the lower-cased one, while the keys come from the
    // upper-cased one. A spelling reads back correctly only if both conversions are applied to the
    // requested path.
    for (const char *path : { "Data/Sprites/Player.bin", "data/sprites/player.bin", "DATA/SPRITES/PLAYER.BIN", "dAtA/sPrItEs/PlAyEr.BiN" })
        EXPECT_EQ(ReadAll(path), data) << path;
}

TEST_F(ReaderTest, FirstOfTwoPacksWins)
{
    // The shared path differs in letter case, and only one of its two copies is enciphered, so the
    // copies must count as the same file whatever their spelling or storage.
    WritePack("One.zelk", { { "Data/Shared.bin", Text("first"), false }, { "Data/OnlyOne.bin", Text("1"), true } });
    WritePack("Two.zelk", { { "Data/shared.BIN", Text("second"), true }, { "Data/OnlyTwo.bin", Text("2"), false } });
    ASSERT_TRUE(LoadDataPack("One.zelk", true));
    ASSERT_TRUE(LoadDataPack("Two.zelk", false)); // opened as a loose file although a pack is in use

    EXPECT_EQ(dataPackCount, 2);
    ASSERT_EQ(dataFileListCount, 4);
    // Pack numbers start at 0 and entries are appended, so index 2 is the first entry of the
    // second pack.
    EXPECT_EQ(dataFileList[2].packID, 1); // the second pack's entries follow the first's
    EXPECT_EQ(ReadAll("Data/Shared.bin"), Text("first"));
    EXPECT_EQ(ReadAll("Data/OnlyOne.bin"), Text("1"));
    EXPECT_EQ(ReadAll("Data/OnlyTwo.bin"), Text("2"));
}

TEST_F(ReaderTest, PositioningInsideAnEncipheredEntryKeepsThePlainBytes)
{
    const int32 size = 9000; // longer than the cipher's cycle, so long jumps take the short way round
    Bytes data       = Pattern(size, 3);
    WritePack("Data.zelk", { { "Data/Long.bin", data, true } });

    for (bool32 useBuffer : { false, true }) {
        ReleaseDataPacks();
        ASSERT_TRUE(LoadDataPack("Data.zelk", useBuffer));
        FileInfo info;
        InitFileInfo(&info);
        ASSERT_TRUE(LoadFile(&info, "Data/Long.bin", FMODE_RB));

        Bytes first(size), again(size);
        ReadBytes(&info, first.data(), size);
        // Going back to the start must also rewind the cipher state; with only the position reset,
        // the second read would decipher to different bytes.
        Seek_Set(&info, 0);
        EXPECT_EQ(info.readPos, 0);
        ReadBytes(&info, again.data(), size);
        EXPECT_EQ(first, data);
        EXPECT_EQ(again, data);

        // Jumps in every direction, short and long, absolute and relative; out-of-range targets clamp.
        struct Jump {
            bool absolute;
            int32 value;
            int32 expectedPos;
        };
        // The loop reads one byte after each jump, so a relative jump starts one past the previous
        // position: after 123 the position is 124, and 17 more gives 141. At the end of the file
        // that read does not move, so the jump by -size - 5 starts from size and clamps to 0; its
        // read leaves 1, and 8998 more gives 8999.
        const Jump jumps[] = {
            { true, 8000, 8000 }, { true, 123, 123 }, { false, 17, 141 }, { false, 4000, 4142 },
            { false, -4100, 43 }, { true, 3600, 3600 }, { true, 3601, 3601 }, { true, -50, 0 },
            { true, size + 10, size }, { false, -size - 5, 0 }, { false, 8998, 8999 },
        };
        for (const Jump &jump : jumps) {
            if (jump.absolute)
                Seek_Set(&info, jump.value);
            else
                Seek_Cur(&info, jump.value);
            ASSERT_EQ(info.readPos, jump.expectedPos) << jump.value;
            // This read proves that the cipher state followed the jump, not just that readPos did.
            // It also moves the position, which the expected values count on.
            uint8 got = ReadInt8(&info);
            if (jump.expectedPos < size)
                EXPECT_EQ(got, data[(size_t)jump.expectedPos]) << "at " << jump.expectedPos << (useBuffer ? " buffer" : " stream");
            else
                EXPECT_EQ(got, 0);
        }
        CloseFile(&info);
    }
}

TEST_F(ReaderTest, ReadsNeverCrossTheEndOfAnEntry)
{
    // Two entries back to back; reading past the first must never yield bytes of the second.
    Bytes first = Text("0123456789"), second(64, 0xEE);
    for (bool enciphered : { false, true }) {
        // Takes the pack of the previous round out of use before its file is replaced on disk.
        ReleaseDataPacks();
        WritePack("Data.zelk", { { "Data/First.bin", first, enciphered }, { "Data/Second.bin", second, enciphered } });
        for (bool32 useBuffer : { false, true }) {
            ReleaseDataPacks();
            ASSERT_TRUE(LoadDataPack("Data.zelk", useBuffer));
            SCOPED_TRACE(std::string(enciphered ? "enciphered" : "plain") + (useBuffer ? " buffer" : " stream"));
            FileInfo info;
            InitFileInfo(&info);
            ASSERT_TRUE(LoadFile(&info, "Data/First.bin", FMODE_RB));

            // A block longer than what remains: what remains, then zeros.
            Seek_Set(&info, 6);
            // Filled with 0x55 so that the expected zeros must have been written by the read and
            // cannot be left over from the buffer.
            Bytes block(12, 0x55);
            ReadBytes(&info, block.data(), 12);
            EXPECT_EQ(block, (Bytes{ '6', '7', '8', '9', 0, 0, 0, 0, 0, 0, 0, 0 }));
            EXPECT_EQ(info.readPos, 10);

            // A value that would cross the end reads as 0 and consumes what remained.
            Seek_Set(&info, 8);
            // Two of the four bytes remain. The result is 0 and not a value made of "89", and the
            // position still moves on to the end.
            EXPECT_EQ(ReadInt32(&info, false), 0);
            EXPECT_EQ(info.readPos, 10);
            EXPECT_EQ(ReadInt8(&info), 0);
            EXPECT_EQ(ReadInt16(&info), 0);
            EXPECT_EQ(ReadInt64(&info), 0);
            EXPECT_EQ(info.readPos, 10);

            // The cipher state stayed in step through the short read.
            Seek_Cur(&info, -2);
            EXPECT_EQ(ReadInt16(&info), (int16)('8' | ('9' << 8)));

            // A text whose stored length runs past the end keeps only what remains.
            Seek_Set(&info, 7);
            char text[0x100];
            // The filler leaves no zero byte in the buffer, so the comparison holds only if
            // ReadString writes the terminator right after the two characters.
            memset(text, 'x', sizeof(text));
            ReadString(&info, text); // length byte '7' = 55
            EXPECT_STREQ(text, "89");
            EXPECT_EQ(info.readPos, 10);

            // A negative count reads nothing.
            Seek_Set(&info, 0);
            uint8 untouched = 0x77;
            ReadBytes(&info, &untouched, -4);
            EXPECT_EQ(untouched, 0x77);
            EXPECT_EQ(info.readPos, 0);
            CloseFile(&info);
        }
    }
}

TEST_F(ReaderTest, LooseFileValuesAreLittleEndian)
{
    // In order: one byte, a 16-bit value, a 32-bit value, a 32-bit value with its most significant
    // byte first, a 64-bit value, the float 1.5 (0x3FC00000), a text behind its length byte, and
    // 16 bits of ones that read as -1. The reads below must keep to this order.
    Bytes bytes = { 0x81, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x12, 0x34, 0x56, 0x78, 0x08, 0x07, 0x06, 0x05,
                    0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0xC0, 0x3F, 3, 'a', 'b', 'c', 0xFF, 0xFF };
    WriteFile("Data/Values.bin", bytes);
    FileInfo info;
    InitFileInfo(&info);
    ASSERT_TRUE(LoadFile(&info, "Data/Values.bin", FMODE_RB));
    EXPECT_EQ(info.fileSize, (int32)bytes.size());
    EXPECT_EQ(ReadInt8(&info), 0x81);
    EXPECT_EQ(ReadInt16(&info), 0x1234);
    EXPECT_EQ(ReadInt32(&info, false), 0x12345678);
    // With true the bytes are taken most significant first, so the stored 12 34 56 78 gives the
    // same number as the reversed bytes before it.
    EXPECT_EQ(ReadInt32(&info, true), 0x12345678);
    EXPECT_EQ(ReadInt64(&info), 0x0102030405060708LL);
    EXPECT_EQ(ReadSingle(&info), 1.5f);
    char text[0x100];
    ReadString(&info, text);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(ReadInt16(&info), -1);
    EXPECT_EQ(info.readPos, info.fileSize);
    CloseFile(&info);
    // CloseFile clears the pointer but leaves readPos as it was, which is what the final check
    // relies on.
    EXPECT_EQ(info.file, nullptr);

    // Reads on a closed file read nothing.
    EXPECT_EQ(ReadInt32(&info, false), 0);
    EXPECT_EQ(info.readPos, (int32)bytes.size());
}

TEST_F(ReaderTest, OpenFailuresAndSuccessesLogTheirLines)
{
    WriteFile("Data/Loose.bin", Text("loose"));
    FileInfo info;
    InitFileInfo(&info);
    EXPECT_FALSE(LoadFile(&info, "Data/Missing.bin", FMODE_RB));
    EXPECT_EQ(info.file, nullptr);
    EXPECT_FALSE(LoadFile(&info, "Data", FMODE_RB)) << "a folder is no data file";
    // The file exists, so it is the mode value that makes these two opens fail.
    EXPECT_FALSE(LoadFile(&info, "Data/Loose.bin", 0));
    EXPECT_FALSE(LoadFile(&info, "Data/Loose.bin", 4));
    ASSERT_TRUE(LoadFile(&info, "Data/Loose.bin", FMODE_RB));
    std::string log = ReadLog();
    EXPECT_NE(log.find("File not found: " + dir + "Data/Missing.bin\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Loaded file " + dir + "Data/Loose.bin\n"), std::string::npos) << log;

    // Still open: a second open fails and logs nothing.
    ClearLog();
    // A missing file would log its line if the lookup ran, so an empty log shows that LoadFile
    // returned before looking.
    EXPECT_FALSE(LoadFile(&info, "Data/Missing.bin", FMODE_RB));
    EXPECT_EQ(ReadLog(), "");
    CloseFile(&info);

    WritePack("Data.zelk", { { "Data/InPack.bin", Text("packed"), false } });
    ASSERT_TRUE(LoadDataPack("Data.zelk", false));
    ClearLog();
    InitFileInfo(&info);
    EXPECT_FALSE(LoadFile(&info, "Data/Loose.bin", FMODE_RB)) << "no fallback to the loose folder";
    ASSERT_TRUE(LoadFile(&info, "Data/InPack.bin", FMODE_RB));
    CloseFile(&info);
    // The entry is still listed in dataFileList, but in stream mode each open goes back to the
    // pack's file. This gives the third message, which is not the one for a path that no pack
    // lists.
    std::filesystem::remove(dir + "Data.zelk");
    InitFileInfo(&info);
    EXPECT_FALSE(LoadFile(&info, "Data/InPack.bin", FMODE_RB));
    log = ReadLog();
    EXPECT_NE(log.find("Data file not found: Data/Loose.bin\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Loaded data file Data/InPack.bin\n"), std::string::npos) << log;
    EXPECT_NE(log.find("File not found (Unable to open datapack): Data/InPack.bin\n"), std::string::npos) << log;
}

// A file the game may lack: its absence logs nothing, from the file layer, the pack or the mods'
// lookup; anything else about it logs as for any file, and the next plain open logs again.
TEST_F(ReaderTest, AnOptionalFileThatIsAbsentLogsNothing)
{
    WriteFile("Data/Here.bin", Text("here"));
    // A folder under this name exists but cannot be opened as a file, so the optional open must
    // still log it.
    std::filesystem::create_directories(dir + "Data/Folder.bin");
    FileInfo info;
    InitFileInfo(&info);
    ClearLog();
    EXPECT_FALSE(LoadOptionalFile(&info, "Data/Missing.bin", FMODE_RB));
    EXPECT_EQ(ReadLog(), "");
    EXPECT_FALSE(LoadOptionalFile(&info, "Data/Folder.bin", FMODE_RB));
    EXPECT_NE(ReadLog().find("File not found: " + dir + "Data/Folder.bin\n"), std::string::npos) << ReadLog();
    ASSERT_TRUE(LoadOptionalFile(&info, "Data/Here.bin", FMODE_RB));
    CloseFile(&info);
    EXPECT_NE(ReadLog().find("Loaded file " + dir + "Data/Here.bin\n"), std::string::npos) << ReadLog();
    ClearLog();
    InitFileInfo(&info);
    // The same path through LoadFile logs again, so the silence of the optional open does not
    // carry over. The comparison is for equality, so one line and no other is expected.
    EXPECT_FALSE(LoadFile(&info, "Data/Missing.bin", FMODE_RB));
    EXPECT_EQ(ReadLog(), "File not found: " + dir + "Data/Missing.bin\n");

    // A configuration pass asking a mod that has no copy of its own.
    ModInfo mod;
    // The mod has an empty file map and is chosen as the active one. The lookup therefore stops
    // there, although the game's own folder holds the file.
    mod.id = mod.folder = "first";
    mod.active          = true;
    modList.push_back(mod);
    modSettings.activeMod = 0;
    ClearLog();
    InitFileInfo(&info);
    EXPECT_FALSE(LoadOptionalFile(&info, "Data/Here.bin", FMODE_RB));
    EXPECT_EQ(ReadLog(), "");
    // With -1 no single mod is chosen, so the pack part below goes through the ordinary lookup.
    modSettings.activeMod = -1;

    WritePack("Data.zelk", { { "Data/InPack.bin", Text("packed"), false } });
    ASSERT_TRUE(LoadDataPack("Data.zelk", false));
    ClearLog();
    InitFileInfo(&info);
    EXPECT_FALSE(LoadOptionalFile(&info, "Data/Missing.bin", FMODE_RB));
    EXPECT_EQ(ReadLog(), "");
    // The path is still listed in the pack's table, so this counts as a pack that cannot be opened
    // and not as an absent file.
    std::filesystem::remove(dir + "Data.zelk");
    EXPECT_FALSE(LoadOptionalFile(&info, "Data/InPack.bin", FMODE_RB));
    EXPECT_EQ(ReadLog(), "File not found (Unable to open datapack): Data/InPack.bin\n") << "a pack that went away is a fault";
}

// ---------------------------------------------------------------------------------------------
// Where a path is served from

TEST_F(ReaderTest, ModFileMapsServeLowerCasedPaths)
{
    WriteFile("Data/Sprites/A.bin", Text("game"));
    WriteFile("mods/first/Data/Sprites/A.bin", Text("first"));
    WriteFile("mods/second/Data/Sprites/A.bin", Text("second"));
    WriteFile("mods/second/Data/Sprites/B.bin", Text("second-b"));

    // Builds a mod by hand: the keys of its map are lower-cased, while the values keep the real
    // spelling, since they are opened on disk as they stand.
    auto makeMod = [&](const char *id, bool active, std::vector<std::string> files) {
        ModInfo mod;
        mod.id     = id;
        mod.folder = id;
        mod.path   = dir + "mods/" + id;
        mod.active = active;
        for (const std::string &file : files) {
            std::string key = file;
            for (char &c : key) c = (char)tolower(c);
            // The value already starts with the fixture's folder, so putting the user folder in
            // front of it again would name a file that does not exist.
            mod.fileMap[key] = mod.path + "/" + file;
        }
        return mod;
    };
    modList.push_back(makeMod("first", true, { "Data/Sprites/A.bin" }));
    modList.push_back(makeMod("second", true, { "Data/Sprites/A.bin", "Data/Sprites/B.bin" }));

    // Found through the lower-cased path, opened without the user-folder prefix.
    FileInfo info;
    InitFileInfo(&info);
    ASSERT_TRUE(LoadFile(&info, "Data/Sprites/A.bin", FMODE_RB));
    EXPECT_TRUE(info.externalFile);
    CloseFile(&info);
    EXPECT_EQ(ReadAll("DATA/SPRITES/a.BIN"), Text("first"));

    struct Case {
        // The flags describe the first mod only; the second stays active with nothing excluded. An
        // activeMod of -1 goes through the active mods in list order, while 0 or 1 asks that mod
        // alone.
        const char *what;
        bool firstExcludes;
        bool firstActive;
        int32 activeMod;
        const char *path;
        std::string expected; // "<not opened>" when the open fails
        const char *logged;   // a line the lookup logs, or null
    };
    const Case cases[] = {
        { "an excluded file falls through to the next mod", true, true, -1, "Data/Sprites/A.bin", "second", "[MOD] Excluded File: Data/Sprites/A.bin\n" },
        { "an inactive mod is passed over", false, false, -1, "Data/Sprites/A.bin", "second", nullptr },
        { "a path no mod maps comes from the game", false, true, -1, "Data/Loose.bin", "game", nullptr },
        { "the active mod serves its own copy", false, true, 1, "Data/Sprites/A.bin", "second", nullptr },
        { "only the active mod's copy, never a later mod's", false, true, 0, "Data/Sprites/B.bin", "<not opened>",
          "[MOD] Failed to find file Data/Sprites/B.bin in active mod first\n" },
        { "nor the game's own file", false, true, 1, "Data/Loose.bin", "<not opened>",
          "[MOD] Failed to find file Data/Loose.bin in active mod second\n" },
        { "an active mod that excludes its copy serves nothing", true, true, 0, "Data/Sprites/A.bin", "<not opened>",
          "[MOD] Failed to find file Data/Sprites/A.bin in active mod first\n" },
    };
    WriteFile("Data/Loose.bin", Text("game"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The list, the flag and activeMod are set anew for each row, so a row does not depend on
        // the ones before it.
        modList[0].excludedFiles.clear();
        if (c.firstExcludes)
            modList[0].excludedFiles.push_back("data/sprites/a.bin");
        modList[0].active     = c.firstActive;
        modSettings.activeMod = c.activeMod;
        ClearLog();
        EXPECT_EQ(ReadAll(c.path), Text(c.expected));
        if (c.logged) {
            EXPECT_NE(ReadLog().find(c.logged), std::string::npos) << ReadLog();
        }
    }
}

TEST_F(ReaderTest, TextScriptsAreRedirectedToTheWorkingFolder)
{
    // The user folder is a sub-folder here, so the working folder and the user folder differ.
    std::string user = dir + "user/";
    // The root then holds Scripts/ and the sub-folder holds Data/Scripts/, with different texts
    // under the same name, so the content read tells which of the two folders was used.
    snprintf(SKU::userFileDir, sizeof(SKU::userFileDir), "%s", user.c_str());
    WriteFile("Scripts/Player.txt", Text("plain script"));
    WriteFile("user/Data/Scripts/Player.txt", Text("user script"));
    WriteFile("user/Data/Scripts/Player.bin", Text("bytecode"));

    // The working folder belongs to the whole process, so it is noted here and put back at the
    // end. The checks in between are EXPECTs, which let the test reach that last step even when
    // they fail.
    char oldCwd[4096];
    ASSERT_NE(getcwd(oldCwd, sizeof(oldCwd)), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);

    // With the flag on, Data/Scripts/Player.txt opens as Scripts/Player.txt relative to the
    // working folder. The .bin file beside it is still taken from the user folder.
    modSettings.txtScripts = true;
    EXPECT_EQ(ReadAll("Data/Scripts/Player.txt"), Text("plain script"));
    EXPECT_EQ(ReadAll("Data/Scripts/Player.bin"), Text("bytecode"));
    // Without the redirect the path is looked up in the user folder as it is spelled, and there
    // the folder is named Data/Scripts, not data/scripts.
    EXPECT_EQ(ReadAll("data/scripts/Player.txt"), Text("<not opened>")) << "the prefix is compared exactly";
    modSettings.txtScripts = false;
    EXPECT_EQ(ReadAll("Data/Scripts/Player.txt"), Text("user script"));

    ASSERT_EQ(chdir(oldCwd), 0);
}

TEST_F(ReaderTest, WritesGoToTheUserFolderEvenWithAPack)
{
    // The same path exists loose and packed with different texts, so the content read back shows
    // which of the two was used.
    WriteFile("Data/Game/GameConfig.bin", Text("loose"));
    WritePack("Data.zelk", { { "Data/Game/GameConfig.bin", Text("packed"), true } });
    ASSERT_TRUE(LoadDataPack("Data.zelk", true));
    EXPECT_EQ(ReadAll("Data/Game/GameConfig.bin"), Text("packed"));

    FileInfo info;
    InitFileInfo(&info);
    ASSERT_TRUE(LoadFile(&info, "Data/Game/GameConfig.bin", FMODE_WB));
    EXPECT_EQ(info.fileSize, 0);
    // Writing goes straight through the FILE pointer, since the value readers have no part in it.
    fwrite("written", 1, 7, info.file);
    CloseFile(&info);
    EXPECT_EQ(ReadModFile(dir + "Data/Game/GameConfig.bin"), Text("written"));

    InitFileInfo(&info);
    // The size tells the sources apart: "written" has 7 bytes and "packed" has 6. The pack was
    // mounted with buffering, yet this open must not use the buffer.
    ASSERT_TRUE(LoadFile(&info, "Data/Game/GameConfig.bin", FMODE_RB_PLUS));
    EXPECT_EQ(info.fileSize, 7);
    EXPECT_FALSE(info.usingFileBuffer);
    CloseFile(&info);

    // The write changed only the loose file, so a plain read still gets the pack's copy.
    EXPECT_EQ(ReadAll("Data/Game/GameConfig.bin"), Text("packed"));
}

TEST_F(ReaderTest, WritePathsStayInsideTheirFolder)
{
    struct Case {
        const char *path;
        bool safe;
    };
    // A path is refused when a whole segment between slashes is "..", at the start, in the middle
    // or at the end, and when it begins with "/". Names that merely contain two dots, such as
    // "..hidden" or "b..", are allowed.
    const Case cases[] = {
        { "SaveData.bin", true },     { "Data/Game/Save.bin", true }, { "..hidden/file", true }, { "a/..b/c", true },
        { "a/b..", true },            { "../escape.bin", false },     { "..", false },           { "Data/../../escape", false },
        { "Data/..", false },         { "/tmp/escape.bin", false },   { "a//../b", false },
    };
    for (const Case &c : cases) EXPECT_EQ(IsSafeWritePath(c.path), c.safe) << c.path;

    std::filesystem::create_directories(dir + "inner");
    // With the user folder one level down, "../escape.bin" would land in the fixture's root, where
    // the test can look for it and where it would still be inside the temporary folder.
    snprintf(SKU::userFileDir, sizeof(SKU::userFileDir), "%sinner/", dir.c_str());
    for (uint8 mode : { FMODE_WB, FMODE_RB_PLUS }) {
        FileInfo info;
        InitFileInfo(&info);
        ClearLog();
        EXPECT_FALSE(LoadFile(&info, "../escape.bin", mode));
        EXPECT_EQ(info.file, nullptr);
        EXPECT_FALSE(std::filesystem::exists(dir + "escape.bin"));
        EXPECT_NE(ReadModFile(dir + "inner/log.txt").size(), 0u) << "the refusal is logged";
        // The absolute path points into the fixture's folder, so it is writable and the refusal
        // must come from the form of the path.
        std::string absolute = dir + "absolute.bin";
        EXPECT_FALSE(LoadFile(&info, absolute.c_str(), mode));
        EXPECT_FALSE(std::filesystem::exists(absolute));
    }
}

// ---------------------------------------------------------------------------------------------
// Damaged packs

// A pack built byte by byte from the layout, independent of the writer: header, one table row, data.
Bytes HandWrittenPack(uint32 sizeWord, const Bytes &data)
{
    // Four signature bytes, two single bytes, then the number of entries as a 16-bit value with
    // its low byte first, here 1. That makes 8 bytes.
    Bytes pack = { 'Z', 'E', 'L', 'K', 1, '5', 1, 0 };
    // MD5 of "data/game/gameconfig.bin", each state word most significant byte first.
    const uint8 hash[16] = { 0xd4, 0x9a, 0x28, 0x47, 0x5a, 0x26, 0x41, 0x41, 0x63, 0x86, 0x19, 0xa1, 0x32, 0x1b, 0x28, 0x9e };
    pack.insert(pack.end(), hash, hash + 16);
    // The data starts after the 8-byte header and one 24-byte row, made of 16 bytes of hash, 4 of
    // offset and 4 of size: 8 + 24 = 32.
    const uint8 offset[4] = { 32, 0, 0, 0 };
    pack.insert(pack.end(), offset, offset + 4);
    // Written low byte first: 0x80000010 becomes 10 00 00 80.
    for (int32 b = 0; b < 4; ++b) pack.push_back((uint8)(sizeWord >> (b * 8)));
    pack.insert(pack.end(), data.begin(), data.end());
    return pack;
}

TEST_F(ReaderTest, HandWrittenPackMatchesTheWriterAndReads)
{
    Bytes config = { 'C', 'F', 'G', 0 };
    Bytes fixture = HandWrittenPack(4, config);
    std::vector<uint8> written;
    // Comparing the writer's output with bytes laid out by hand catches a layout change that
    // writer and reader made together, which a round trip alone would not show.
    ASSERT_TRUE(BuildDataPack(&written, '5', { { "Data/Game/GameConfig.bin", config, false } }, nullptr));
    EXPECT_EQ(written, fixture);

    WriteFile("Data.zelk", fixture);
    ASSERT_TRUE(LoadDataPack("Data.zelk", false));
    EXPECT_EQ(dataFileList[0].offset, 32u);
    EXPECT_EQ(dataFileList[0].size, 4u);
    EXPECT_FALSE(dataFileList[0].encrypted);
    EXPECT_EQ(ReadAll("Data/Game/GameConfig.bin"), config);

    // Bit 31 of the size word marks the data enciphered; the size is the low 31 bits.
    ReleaseDataPacks();
    Bytes plain = Pattern(16, 9);
    // EncipherEntry works in place, so a copy is made and the plain bytes stay available for the
    // final comparison.
    Bytes enciphered = plain;
    EncipherEntry(enciphered.data(), 16, "Data/Game/GameConfig.bin");
    // The word is the flag 0x80000000 plus the size 0x10, which is 16.
    WriteFile("Data.zelk", HandWrittenPack(0x80000010u, enciphered));
    ASSERT_TRUE(LoadDataPack("Data.zelk", true));
    EXPECT_EQ(dataFileList[0].size, 16u);
    EXPECT_TRUE(dataFileList[0].encrypted);
    EXPECT_EQ(ReadAll("Data/Game/GameConfig.bin"), plain);
}

TEST_F(ReaderTest, DamagedPacksAreRefusedWithoutReadingOutOfBounds)
{
    Bytes good = HandWrittenPack(4, Text("CFG"));
    // Supplies the fourth byte that the size word promises; Text("CFG") gives only three.
    good.push_back(0);
    // Overwrites bytes in a copy of the good pack and never lengthens it, so the position plus the
    // number of bytes has to stay within the pack.
    auto with = [&](size_t at, std::initializer_list<uint8> bytes) {
        Bytes pack = good;
        std::copy(bytes.begin(), bytes.end(), pack.begin() + (long)at);
        return pack;
    };
    struct Case {
        const char *what;
        Bytes pack;
        const char *reason; // as the refusal's log line gives it
    };
    // The second short header has 7 of its 8 bytes; it spells '5' as \x35 because a plain 5 after
    // \x01 would be read as part of that escape. The bytes 00 80 make the count -32768. A count of
    // 2 needs 8 + 2 * 24 = 56 bytes, while the pack has 36.
    const Case cases[] = {
        { "empty file", {}, "not a data pack (too short for its signature)" },
        { "signature only", Text("ZELK"), "header cut short" },
        { "header cut short", Text("ZELK\x01\x35\x01"), "header cut short" },
        { "wrong signature", with(0, { 'Z', 'E', 'L', 'X' }), "not a data pack (wrong signature)" },
        { "negative count", with(6, { 0x00, 0x80 }), "negative file count" },
        { "table past the end", with(6, { 2, 0 }), "file table cut short" },
    };

    // One good pack in use first: a refused pack must leave it exactly as it was.
    WritePack("Good.zelk", { { "Data/Kept.bin", Text("kept"), false } });
    ASSERT_TRUE(LoadDataPack("Good.zelk", true));
    // Taken with the good pack already mounted, so a later difference can only come from a stream
    // that a refused pack left open.
    int32 descriptors = OpenDescriptors();
    for (const Case &c : cases) {
        for (bool32 useBuffer : { false, true }) {
            SCOPED_TRACE(std::string(c.what) + (useBuffer ? " buffer" : " stream"));
            WriteFile("Bad.zelk", c.pack);
            ClearLog();
            EXPECT_FALSE(LoadDataPack("Bad.zelk", useBuffer));
            EXPECT_NE(ReadLog().find("Data pack " + std::string(SKU::userFileDir) + "Bad.zelk refused: " + c.reason + "\n"), std::string::npos) << ReadLog();
            EXPECT_EQ(dataPackCount, 1);
            EXPECT_EQ(dataFileListCount, 1);
            EXPECT_EQ(OpenDescriptors(), descriptors) << "the pack stream is closed";
        }
    }
    EXPECT_EQ(ReadAll("Data/Kept.bin"), Text("kept"));

    // The same pack, intact, loads.
    WriteFile("Bad.zelk", good);
    // Shows that the refusals come from the altered bytes and not from the hand-made pack, and
    // that a further pack can still be mounted after a dozen refusals.
    EXPECT_TRUE(LoadDataPack("Bad.zelk", false));
    EXPECT_EQ(ReadAll("Data/Game/GameConfig.bin"), (Bytes{ 'C', 'F', 'G', 0 }));

    // Without any pack in use, a refused one leaves the loose folder in charge.
    ReleaseDataPacks();
    // Changes only the first signature byte, giving "XELK".
    WriteFile("Bad.zelk", with(0, { 'X' }));
    EXPECT_FALSE(LoadDataPack("Bad.zelk", false));
    EXPECT_FALSE(useDataPack);
    EXPECT_FALSE(LoadDataPack("Missing.zelk", false));
    EXPECT_FALSE(useDataPack);
}

// An entry whose data lies past the end of its pack fails on its own open, with no fall-back to the
// loose folder; the pack and its other entries load.
TEST_F(ReaderTest, EntryPastThePackEndFailsAlone)
{
    std::vector<uint8> good;
    ASSERT_TRUE(BuildDataPack(&good, '5', { { "Data/Good.bin", Text("good"), false }, { "Data/Bad.bin", Text("bad!"), true } }, nullptr));
    // The order of rows in the table is not assumed: the row is found by its hash, the MD5 of the
    // 12 characters of the lower-cased path.
    uint32 hash[4];
    GenerateHashMD5(hash, "data/bad.bin", 12);
    uint8 row[16];
    HashWordsToBytes(row, hash);
    auto at = std::search(good.begin() + DATAPACK_HEADER_SIZE, good.end(), row, row + 16);
    ASSERT_NE(at, good.end());
    size_t fields = (size_t)(at - good.begin()) + 16; // the bad entry's offset, then its size word
    // Field 0 is the offset and field 4 the size word, both counted from just after the row's
    // hash.
    auto with     = [&](size_t field, uint32 value) {
        Bytes pack = good;
        for (int32 b = 0; b < 4; ++b) pack[fields + field + b] = (uint8)(value >> (b * 8));
        return pack;
    };
    // The bad entry has 4 bytes and lies last, so its data begins 4 bytes before the end of the
    // pack.
    uint32 badOffset = (uint32)good.size() - 4;
    struct Case {
        const char *what;
        Bytes pack;
    };
    // The first two rows overshoot the end by a single byte. The last size word is the cipher flag
    // plus the largest 31-bit size. With the huge offset, a 32-bit sum of 0xFFFFFFFF and 4 would
    // wrap to 3 and seem to fit, so the limit check has to hold without wrapping.
    const Case cases[] = {
        { "offset past the end", with(0, badOffset + 1) },
        { "size past the end", with(4, 0x80000000u | 5) },
        { "huge size", with(4, 0xFFFFFFFFu) },
        { "huge offset", with(0, 0xFFFFFFFFu) },
        { "data cut off", Bytes(good.begin(), good.end() - 1) },
    };
    ASSERT_EQ(good[fields], (uint8)badOffset) << "the bad entry's data comes last";

    // A loose copy under the same name would be read as "loose" if a failed pack entry fell back
    // to the folder.
    WriteFile("Data/Bad.bin", Text("loose"));
    for (const Case &c : cases) {
        for (bool32 useBuffer : { false, true }) {
            SCOPED_TRACE(std::string(c.what) + (useBuffer ? " buffer" : " stream"));
            WriteFile("Data.zelk", c.pack);
            ClearLog();
            // The load itself must succeed: an entry's range is judged when that entry is opened,
            // not when the pack is mounted.
            ASSERT_TRUE(LoadDataPack("Data.zelk", useBuffer));
            EXPECT_EQ(dataFileListCount, 2);
            EXPECT_EQ(ReadAll("Data/Good.bin"), Text("good"));
            EXPECT_EQ(ReadAll("Data/Bad.bin"), Text("<not opened>"));
            EXPECT_NE(ReadLog().find("Data file lies past the end of its pack: Data/Bad.bin\n"), std::string::npos) << ReadLog();
            ReleaseDataPacks();
        }
    }

    // The unaltered pack reads correctly, so the failures above are due to the altered bytes.
    WriteFile("Data.zelk", good);
    ASSERT_TRUE(LoadDataPack("Data.zelk", false));
    EXPECT_EQ(ReadAll("Data/Bad.bin"), Text("bad!"));
}

TEST_F(ReaderTest, PackAndEntryLimitsRefuseTheNextPack)
{
    std::vector<DataPackSource> many;
    // Empty entries are enough here, since it is the number of rows that counts: 4000 + 97 = 4097
    // is refused, while 4000 + 3 fits.
    for (int32 i = 0; i < 4000; ++i) many.push_back({ "Data/F" + std::to_string(i), {}, false });
    WritePack("Many.zelk", many);
    std::vector<DataPackSource> more;
    for (int32 i = 0; i < 97; ++i) more.push_back({ "Data/G" + std::to_string(i), {}, false });
    WritePack("More.zelk", more);
    WritePack("Small.zelk", { { "Data/S.bin", Text("s"), false } });

    ASSERT_TRUE(LoadDataPack("Many.zelk", false));
    EXPECT_FALSE(LoadDataPack("More.zelk", false)) << "4097 entries in all";
    EXPECT_EQ(dataFileListCount, 4000);
    // Starts at 1 because the large pack already takes a slot; the refused one took none. The same
    // small pack may be mounted repeatedly, and each time it adds one more row, which gives 4003
    // at the end.
    for (int32 p = 1; p < DATAPACK_COUNT; ++p) EXPECT_TRUE(LoadDataPack("Small.zelk", false));
    EXPECT_FALSE(LoadDataPack("Small.zelk", false)) << "a fifth pack";
    EXPECT_EQ(dataPackCount, DATAPACK_COUNT);
    EXPECT_EQ(dataFileListCount, 4003);

    // The writer refuses what the engine could not load or find.
    std::string error;
    std::vector<uint8> pack;
    many.resize(DATAFILE_COUNT + 1, { "Data/X", {}, false });
    EXPECT_FALSE(BuildDataPack(&pack, '5', many, &error));
    // The two paths differ only in letter case. Lookups ignore case, so the second entry could
    // never be reached.
    EXPECT_FALSE(BuildDataPack(&pack, '5', { { "Data/A.bin", {}, false }, { "data/a.BIN", {}, false } }, &error));
    EXPECT_FALSE(BuildDataPack(&pack, '5', { { "", {}, false } }, &error));
}

TEST_F(ReaderTest, FolderCollectionNamesEntriesAfterTheFolder)
{
    WriteFile("game/Data/Game/GameConfig.bin", Text("CFG"));
    WriteFile("game/Data/Sprites/Player.bin", Pattern(400, 1));
    WriteFile("game/Data/Music/Title.ogg", Text("ogg"));
    std::vector<DataPackSource> entries;
    std::string error;
    // The entries are named from the last folder of the given path onward, so "game/" does not
    // appear in them although it is on disk. The pattern is in lower case and still matches
    // Data/Sprites.
    ASSERT_TRUE(CollectDataFolder(&entries, (dir + "game/Data/").c_str(), { "data/sprites/*" }, &error)) << error;
    ASSERT_EQ(entries.size(), 3u);
    // The files were written in the order Game, Sprites, Music, but the list comes back sorted by
    // path.
    EXPECT_EQ(entries[0].path, "Data/Game/GameConfig.bin");
    EXPECT_EQ(entries[1].path, "Data/Music/Title.ogg");
    EXPECT_EQ(entries[2].path, "Data/Sprites/Player.bin");
    EXPECT_FALSE(entries[0].encrypted);
    EXPECT_TRUE(entries[2].encrypted);

    // Uses '4' where the other tests use '5', so a pack with that header digit must load as well.
    ASSERT_TRUE(WriteDataPack((dir + "Data.zelk").c_str(), '4', entries, &error)) << error;
    ASSERT_TRUE(LoadDataPack("Data.zelk", false));
    EXPECT_EQ(ReadAll("Data/Sprites/Player.bin"), Pattern(400, 1));
    // A folder that does not exist is reported as a failure and not as an empty collection.
    EXPECT_FALSE(CollectDataFolder(&entries, (dir + "nothing").c_str(), {}, &error));
}

} // namespace
