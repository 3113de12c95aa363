// Reads that never block on odd files, writes that replace a file whole or not at all, and the
// clean-up of the temporaries that saves cut off by a kill left behind.
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "input/Input.hpp"
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sched.h>
#include <sstream>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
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
    bool Exists(const std::string &name)
    {
        struct stat status;
        return lstat(P(name).c_str(), &status) == 0;
    }
    std::string Log()
    {
        std::vector<uint8_t> bytes = ReadBack("log.txt");
        return std::string(bytes.begin(), bytes.end());
    }

    // Whether the thread `id` of this process sleeps in the kernel's wait for the other end of a
    // FIFO, where an open of a FIFO without O_NONBLOCK waits until someone opens the other end.
    static bool WaitsForTheOtherEnd(pid_t id)
    {
        std::ifstream wchan("/proc/self/task/" + std::to_string(id) + "/wchan");
        std::string where;
        std::getline(wchan, where);
        return where == "wait_for_partner";
    }

    // Runs `work`, which must not block on the FIFO at `fifo`. False when it did: its thread was seen
    // waiting for the FIFO's other end, which is then opened, so that the blocked open returns.
    // Nothing is timed: on a slow machine the work only takes longer to finish.
    static bool FinishesWithoutBlocking(const std::string &fifo, const std::function<void()> &work)
    {
        std::atomic<bool> done{ false };
        std::atomic<pid_t> id{ 0 };
        std::thread worker([&] {
            id = (pid_t)syscall(SYS_gettid);
            work();
            done = true;
        });
        bool blocked = false;
        while (!done && !blocked) {
            blocked = id && WaitsForTheOtherEnd(id);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        while (!done) {
            int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (writer >= 0)
                close(writer);
            if (reader >= 0)
                close(reader);
        }
        worker.join();
        return !blocked;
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

namespace
{

// Writes `text` to the file at `path` (a file of /proc); false when it cannot.
bool WriteText(const char *path, const std::string &text)
{
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool written = write(fd, text.data(), text.size()) == (ssize_t)text.size();
    close(fd);
    return written;
}

// Gives the calling process mounts of its own, as the root of a user namespace of its own where it
// may not make them as it is; the reason when the system allows neither.
std::string OwnMounts()
{
    if (unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return std::string("no mounts of its own may be made here: ") + strerror(errno);
        if (!WriteText("/proc/self/setgroups", "deny") || !WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return "the user namespace's ids cannot be mapped";
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("the mounts cannot be made private: ") + strerror(errno);
    return "";
}

// Fills the file system of `folder` but for `spare` bytes, with a file named "filler".
bool FillAllBut(const std::string &folder, off_t spare)
{
    int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::vector<char> block(4096, 'f');
    off_t size = 0;
    ssize_t count;
    while ((count = write(fd, block.data(), block.size())) > 0) size += count;
    bool full = count < 0 && errno == ENOSPC && size > spare && ftruncate(fd, size - spare) == 0;
    close(fd);
    return full;
}

} // namespace

// A save the system really refuses, after its temporary was made: its write fails part way because
// the file system is full or the file passes the process's size limit, or its rename fails because
// the old file is a mount point. Each reports the failure, logs it, keeps the user's old file as it
// was and leaves no temporary. Each runs in a child process, with mounts of its own where it needs
// them; a case the system gives no mounts for is skipped and named.
TEST_F(FileAccessTest, ASaveTheSystemRefusesKeepsTheOldFileAndLeavesNoTemporary)
{
    struct Case {
        const char *name;
        std::string (*prepare)(const std::string &room); // in the child, the old file written: a reason to skip, or empty
        size_t size;                                       // of the new save
        const char *error;
    };
    const Case cases[] = {
        { "a full file system",
          [](const std::string &room) {
              std::string refused = OwnMounts();
              if (refused.empty() && mount("tmpfs", room.c_str(), "tmpfs", 0, "size=64k") != 0)
                  refused = std::string("a file system cannot be mounted: ") + strerror(errno);
              if (refused.empty() && !(WriteBytesToFile(room + "/Save.bin", { 'o', 'l', 'd' }) && FillAllBut(room, 8192)))
                  refused = "the small file system cannot be filled";
              return refused;
          },
          64 * 1024, "No space left on device" },
        { "the process's file size limit",
          [](const std::string &room) {
              if (!WriteBytesToFile(room + "/Save.bin", { 'o', 'l', 'd' }))
                  return std::string("the old file cannot be written");
              signal(SIGXFSZ, SIG_IGN);
              const rlimit limit = { 16 * 1024, 16 * 1024 };
              return setrlimit(RLIMIT_FSIZE, &limit) == 0 ? std::string() : std::string("the size limit cannot be set");
          },
          64 * 1024, "File too large" },
        { "a mount on the old file",
          [](const std::string &room) {
              std::string refused = OwnMounts();
              const std::string old = room + "/Save.bin";
              if (refused.empty() && !WriteBytesToFile(old, { 'o', 'l', 'd' }))
                  refused = "the old file cannot be written";
              if (refused.empty() && mount(old.c_str(), old.c_str(), nullptr, MS_BIND, nullptr) != 0)
                  refused = std::string("the old file cannot be mounted on: ") + strerror(errno);
              return refused;
          },
          16, "Device or resource busy" },
    };
    int32 ran = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string room = P(std::string("room") + std::to_string(&c - cases));
        ASSERT_EQ(mkdir(room.c_str(), 0700), 0);
        const std::string path = room + "/Save.bin";
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child says what it saw, one line each: why it skipped (empty when it ran), whether the
            // save said it was written, the old file's bytes, and the temporaries beside it.
            close(report[0]);
            std::string lines = c.prepare(room) + "\n";
            if (lines == "\n") {
                std::vector<uint8_t> save(c.size, 'n');
                lines += WriteFileSafely(path.c_str(), save.data(), save.size(), dir.c_str()) ? "written\n" : "refused\n";
                std::ifstream in(path, std::ios::binary);
                lines += std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()).substr(0, 16) + "\n";
                for (auto &entry : std::filesystem::directory_iterator(room)) {
                    if (entry.path().filename().string().find(TEMPORARY_FILE_MARK) != std::string::npos)
                        lines += entry.path().filename().string() + " ";
                }
                lines += "\n";
            }
            _exit(write(report[1], lines.data(), lines.size()) == (ssize_t)lines.size() ? 0 : 1);
        }
        close(report[1]);
        std::string seen;
        char buffer[512];
        ssize_t count;
        while ((count = read(report[0], buffer, sizeof(buffer))) > 0) seen.append(buffer, (size_t)count);
        close(report[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        std::istringstream lines(seen);
        std::string skipped, verdict, kept, temporaries;
        std::getline(lines, skipped);
        if (!skipped.empty()) {
            printf("Skipped %s: %s\n", c.name, skipped.c_str());
            continue;
        }
        ++ran;
        std::getline(lines, verdict);
        std::getline(lines, kept);
        std::getline(lines, temporaries);
        EXPECT_EQ(verdict, "refused");
        EXPECT_EQ(kept, "old");
        EXPECT_EQ(temporaries, "");
        EXPECT_NE(Log().find("ERROR: cannot write " + path + ": " + c.error + "; the old file is kept\n"), std::string::npos) << Log();
    }
    if (!ran)
        GTEST_SKIP() << "the system allowed none of the refusals";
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

// A save killed once its temporary holds the new bytes leaves the temporary beside the old file; the
// clean-up of the next start removes it, and nothing else: not a user's file named alike, not a file
// of the shape temporaries had before they carried the engine's mark, not a link, folder or FIFO
// carrying the mark, and not the temporary of a writer still alive (its lock held).
TEST_F(FileAccessTest, TheTemporaryOfACutOffSaveGoesAtTheNextStartAndNothingElse)
{
    Write("Settings.ini", { 'o', 'l', 'd' });
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        temporaryWrittenHook = [](const char *) { raise(SIGKILL); };
        WriteFileSafely(P("Settings.ini").c_str(), "new", 3, dir.c_str());
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    std::string cutOff;
    for (auto &entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name != "Settings.ini")
            cutOff = name;
    }
    ASSERT_EQ(cutOff.size(), strlen("Settings.ini.zelk-tmp-") + 6) << cutOff;
    ASSERT_EQ(cutOff.rfind("Settings.ini.zelk-tmp-", 0), 0u) << cutOff;
    Write("Achievements.bin.zelk-tmp-owOmcw", { 1 }); // left the same way by an earlier run

    const char *usersOwn[] = {
        "Settings.ini.backup", "Achievements.bin.old", "Settings.ini.d3knNZ", // the old shape: nothing says whose it is
        "Settings.ini.zelk-tmp-d3knN", "Settings.ini.zelk-tmp-d3knNZ7", "Settings.ini.zelk-tmp-d3k.NZ", "Settings.ini.zelk-tmp-d3knNZ.bak",
        ".zelk-tmp-d3knNZ", // the mark with no file's name before it
    };
    for (const char *name : usersOwn) Write(name, { 'm', 'i', 'n', 'e' });
    ASSERT_EQ(symlink("Settings.ini", P("Linked.ini.zelk-tmp-AbC123").c_str()), 0);
    ASSERT_TRUE(std::filesystem::create_directory(P("Folder.zelk-tmp-AbC123")));
    Write("Folder.zelk-tmp-AbC123/Inner.bin.zelk-tmp-AbC123", { 1 });
    ASSERT_EQ(mkfifo(P("Pipe.zelk-tmp-AbC123").c_str(), 0600), 0);
    Write("Live.bin.zelk-tmp-Live01", { 1 });
    int writer = open(P("Live.bin.zelk-tmp-Live01").c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(flock(writer, LOCK_EX), 0);

    RemoveLeftTemporaries(dir.c_str());
    EXPECT_FALSE(Exists(cutOff));
    EXPECT_FALSE(Exists("Achievements.bin.zelk-tmp-owOmcw"));
    EXPECT_EQ(ReadBack("Settings.ini"), (std::vector<uint8_t>{ 'o', 'l', 'd' }));
    EXPECT_NE(Log().find("Removed " + P(cutOff) + ", the temporary file of a save that was cut off\n"), std::string::npos) << Log();
    for (const char *name : usersOwn) EXPECT_EQ(ReadBack(name), (std::vector<uint8_t>{ 'm', 'i', 'n', 'e' })) << name;
    struct stat linkStatus;
    EXPECT_TRUE(lstat(P("Linked.ini.zelk-tmp-AbC123").c_str(), &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode));
    EXPECT_TRUE(Exists("Folder.zelk-tmp-AbC123/Inner.bin.zelk-tmp-AbC123"));
    EXPECT_TRUE(Exists("Pipe.zelk-tmp-AbC123"));
    EXPECT_TRUE(Exists("Live.bin.zelk-tmp-Live01"));

    // Once its writer has ended, the live one is a leftover too.
    close(writer);
    RemoveLeftTemporaries(dir.c_str());
    EXPECT_FALSE(Exists("Live.bin.zelk-tmp-Live01"));
    EXPECT_TRUE(Exists("Settings.ini.backup"));
}

// The writer holds its temporary from its creation until it is moved: a clean-up run meanwhile (by
// another engine starting in the same folder) leaves it, and the save completes. Backups go through
// the same temporaries.
namespace
{
std::string cleanedFolder;
bool temporaryKept = false;
void CleanUpDuringTheSave(const char *temporary)
{
    RemoveLeftTemporaries(cleanedFolder.c_str());
    struct stat status;
    temporaryKept = lstat(temporary, &status) == 0;
}
} // namespace

TEST_F(FileAccessTest, ACleanUpDuringASaveLeavesItsTemporary)
{
    saved.Save(temporaryWrittenHook);
    cleanedFolder        = dir;
    temporaryWrittenHook = CleanUpDuringTheSave;
    temporaryKept        = false;
    ASSERT_TRUE(WriteFileSafely(P("Achievements.bin").c_str(), "flags", 5, dir.c_str()));
    EXPECT_TRUE(temporaryKept);
    EXPECT_EQ(ReadBack("Achievements.bin"), (std::vector<uint8_t>{ 'f', 'l', 'a', 'g', 's' }));

    temporaryKept = false;
    char backup[0x200];
    ASSERT_TRUE(KeepBackupCopy(P("Achievements.bin").c_str(), dir.c_str(), backup, sizeof(backup)));
    EXPECT_TRUE(temporaryKept);
    EXPECT_EQ(ReadBack("Achievements.bin.bak"), (std::vector<uint8_t>{ 'f', 'l', 'a', 'g', 's' }));
    EXPECT_EQ(Log().find("Removed "), std::string::npos) << Log();
}

// A temporary the engine may not remove (its folder is not writable to it), or may not even open, is
// named in the log and left; the clean-up goes on. Run in a child process as an ordinary user, since
// the superuser may do anything.
TEST_F(FileAccessTest, ATemporaryThatCannotBeRemovedIsLoggedAndLeft)
{
    ASSERT_TRUE(std::filesystem::create_directory(P("kept")));
    Write("kept/Settings.ini.zelk-tmp-AbC123", { 1 });
    Write("kept/Achievements.bin.zelk-tmp-AbC123", { 1 });
    ASSERT_EQ(chmod(P("kept/Settings.ini.zelk-tmp-AbC123").c_str(), 0644), 0);
    ASSERT_EQ(chmod(P("kept/Achievements.bin.zelk-tmp-AbC123").c_str(), 0600), 0);
    ASSERT_EQ(chmod(P("kept").c_str(), geteuid() == 0 ? 0755 : 0555), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const uid_t nobody = 65534;
        if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0))
            _exit(2);
        RemoveLeftTemporaries(P("kept").c_str());
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    chmod(P("kept").c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    std::string log = Log();
    for (const char *name : { "kept/Settings.ini.zelk-tmp-AbC123", "kept/Achievements.bin.zelk-tmp-AbC123" }) {
        EXPECT_TRUE(Exists(name)) << name;
        size_t at = log.find("Temporary file " + P(name) + ", left by a save that was cut off, cannot be ");
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_NE(log.find("; it is left\n", at), std::string::npos) << log;
        EXPECT_EQ(log.find("Temporary file " + P(name), at + 1), std::string::npos) << "one line each\n" << log;
    }
}

} // namespace ZelkTest
