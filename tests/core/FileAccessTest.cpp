// Reads that never block on odd files, and writes that replace a file whole or not at all.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "core/FileAccess.hpp"
#include "support/UserFolderTest.hpp"

namespace ZelkTest
{

class FileAccessTest : public UserFolderTest
{
protected:
    std::string P(const std::string &name) { return dir + "/" + name; }
};

TEST_F(FileAccessTest, ReadsTakeRegularFilesOnlyAndNeverBlock)
{
    Write("file.bin", { 1, 2, 3 });
    ASSERT_EQ(mkfifo(P("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(P("folder").c_str(), 0700), 0);
    ASSERT_EQ(symlink("file.bin", P("link").c_str()), 0);

    FILE *file = OpenRegularFile(P("file.bin").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    uint8_t bytes[4] = {};
    EXPECT_EQ(fread(bytes, 1, 4, file), 3u);
    EXPECT_EQ(bytes[2], 3);
    fclose(file);

    // A FIFO with no writer would block a plain open forever; here it is refused at once.
    EXPECT_EQ(OpenRegularFile(P("fifo").c_str(), "rb"), nullptr);
    EXPECT_EQ(OpenRegularFile(P("folder").c_str(), "rb"), nullptr);
    EXPECT_EQ(OpenRegularFile(P("missing").c_str(), "rb"), nullptr);
    FILE *linked = OpenRegularFile(P("link").c_str(), "rb");
    EXPECT_NE(linked, nullptr);
    if (linked)
        fclose(linked);

    EXPECT_TRUE(IsRegularFile(P("file.bin").c_str()));
    EXPECT_FALSE(IsRegularFile(P("fifo").c_str()));
    EXPECT_FALSE(IsRegularFile(P("folder").c_str()));
    EXPECT_FALSE(IsRegularFile(nullptr));
}

TEST_F(FileAccessTest, SafeWriteReplacesTheFileAndKeepsItsMode)
{
    Write("Settings.ini", { 'o', 'l', 'd' });
    ASSERT_EQ(chmod(P("Settings.ini").c_str(), 0640), 0);
    const char text[] = "new contents";
    ASSERT_TRUE(WriteFileSafely(P("Settings.ini").c_str(), text, sizeof(text) - 1, dir.c_str()));
    EXPECT_EQ(ReadBack("Settings.ini"), std::vector<uint8_t>(text, text + sizeof(text) - 1));
    struct stat status;
    ASSERT_EQ(stat(P("Settings.ini").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);

    // New files, empty files; no temporary is left behind.
    ASSERT_TRUE(WriteFileSafely(P("new.bin").c_str(), nullptr, 0, dir.c_str()));
    EXPECT_TRUE(ReadBack("new.bin").empty());
    int entries = 0;
    for (auto &entry : std::filesystem::directory_iterator(dir)) {
        (void)entry;
        entries++;
    }
    EXPECT_EQ(entries, 2);
}

TEST_F(FileAccessTest, WritesStayInTheirFolder)
{
    char outsidePattern[] = "/tmp/zelk-outside-XXXXXX";
    ASSERT_NE(mkdtemp(outsidePattern), nullptr);
    std::string outside = std::string(outsidePattern) + "/victim.txt";
    ASSERT_TRUE(WriteBytesToFile(outside, { 'k', 'e', 'e', 'p' }));

    ASSERT_EQ(symlink(outside.c_str(), P("log.txt").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), P("Settings.ini").c_str()), 0);
    Write("real.ini", { 'a' });
    ASSERT_EQ(symlink("real.ini", P("inside.ini").c_str()), 0);

    EXPECT_FALSE(WriteStaysInFolder(P("log.txt").c_str(), dir.c_str()));
    EXPECT_EQ(OpenFileForAppend(P("log.txt").c_str(), dir.c_str()), nullptr);
    EXPECT_FALSE(WriteFileSafely(P("Settings.ini").c_str(), "x", 1, dir.c_str()));
    std::ifstream in(outside);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "keep");

    // A symlink that stays inside the folder is written through: its target takes the bytes.
    ASSERT_TRUE(WriteFileSafely(P("inside.ini").c_str(), "b", 1, dir.c_str()));
    EXPECT_EQ(ReadBack("real.ini"), std::vector<uint8_t>{ 'b' });
    struct stat status;
    ASSERT_EQ(lstat(P("inside.ini").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));

    FILE *log = OpenFileForAppend(P("fresh.txt").c_str(), dir.c_str());
    ASSERT_NE(log, nullptr);
    fputs("line\n", log);
    fclose(log);
    EXPECT_EQ(ReadBack("fresh.txt").size(), 5u);

    // A folder that does not exist holds nothing to write into.
    EXPECT_FALSE(WriteFileSafely(P("no/such/file").c_str(), "x", 1, dir.c_str()));
    std::filesystem::remove_all(outsidePattern);
}

} // namespace ZelkTest
