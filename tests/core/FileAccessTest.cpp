// Reads that never block on odd files, and writes that replace a file whole or not at all.
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "input/Input.hpp"
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "core/FileAccess.hpp"
#include "support/UserFolderTest.hpp"

namespace ZelkTest
{

class FileAccessTest : public UserFolderTest
{
protected:
    std::string P(const std::string &name) { return dir + "/" + name; }

    // Runs `work`, which must not block on the FIFO at `fifo`. True when it finished within seconds;
    // otherwise the FIFO is opened from the other side, which lets a blocked open return, and false.
    static bool FinishesWithoutBlocking(const std::string &fifo, const std::function<void()> &work)
    {
        std::atomic<bool> done{ false };
        std::thread worker([&] {
            work();
            done = true;
        });
        for (int i = 0; i < 300 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        bool inTime = done;
        while (!done) {
            int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (writer >= 0)
                close(writer);
            if (reader >= 0)
                close(reader);
        }
        worker.join();
        return inTime;
    }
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

// A FIFO in place of any file the engine reads or appends to would hold the main thread in open()
// forever; each reads as missing, with a line saying what is there instead.
TEST_F(FileAccessTest, FifosInPlaceOfEngineFilesReadAsMissing)
{
    ASSERT_TRUE(std::filesystem::create_directories(P("Data/Game")));
    ASSERT_TRUE(std::filesystem::create_directories(P("Data/Music")));
    struct Case {
        const char *name;
        std::function<bool()> open; // true when the file was taken as present
    };
    auto opens = [](const char *path) {
        FileInfo info;
        InitFileInfo(&info);
        bool opened = LoadFile(&info, path, FMODE_RB);
        CloseFile(&info);
        return opened;
    };
    const Case cases[] = {
        { "Data/Game/GameConfig.bin", [&] { return opens("Data/Game/GameConfig.bin"); } },
        { "Data/Music/Song.ogg", [&] { return opens("Data/Music/Song.ogg"); } }, // the music loader's open
        { "Data.zelk", [] { return LoadDataPack("Data.zelk", false) != 0; } },
        { "gamecontrollerdb.txt",
          [] {
              SKU::InitGLFWInputAPI();
              return false;
          } },
        { "log.txt",
          [] {
              PrintLog(PRINT_NORMAL, "a line for nobody");
              return false;
          } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string fifo = P(c.name);
        std::filesystem::remove(fifo);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        bool opened = true;
        EXPECT_TRUE(FinishesWithoutBlocking(fifo, [&] { opened = c.open(); }));
        EXPECT_FALSE(opened);
        EXPECT_EQ(unlink(fifo.c_str()), 0);
        if (strcmp(c.name, "log.txt") != 0) {
            std::vector<uint8_t> bytes = ReadBack("log.txt");
            std::string log(bytes.begin(), bytes.end());
            EXPECT_NE(log.find(fifo + " is not a regular file; it was not opened\n"), std::string::npos) << log;
        }
    }
    EXPECT_FALSE(useDataPack);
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
    TempFolder outsideFolder("outside");
    std::string outside = outsideFolder.Path("victim.txt");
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
}

} // namespace ZelkTest
