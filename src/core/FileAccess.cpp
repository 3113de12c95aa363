// Opening files on the user's disk without blocking, and writing them through a temporary file.
#include "core/FileAccess.hpp"
#include "core/Log.hpp"
#include "core/Types.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace Zelk;

char Zelk::SKU::userFileDir[0x100] = "./";

namespace
{

// Opens with O_NONBLOCK so that a FIFO or device cannot hold the caller, keeps only regular files,
// then switches the descriptor back to blocking I/O for ordinary reads and writes.
int OpenRegularDescriptor(const char *path, int flags, mode_t createMode)
{
    if (!path || !*path)
        return -1;
    int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, createMode);
    if (fd < 0)
        return -1;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return -1;
    }
    int fileFlags = fcntl(fd, F_GETFL);
    if (fileFlags >= 0)
        fcntl(fd, F_SETFL, fileFlags & ~O_NONBLOCK);
    return fd;
}

bool RealPath(const char *path, std::string *out)
{
    char resolved[PATH_MAX];
    if (!realpath(path, resolved))
        return false;
    *out = resolved;
    return true;
}

std::string ParentOf(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool Below(const std::string &path, const std::string &folder)
{
    if (folder == "/")
        return true;
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0
                              && path[folder.size()] == '/');
}

// Where a write to `path` really lands: the path itself, or the target of a symlink at it. Empty
// when that cannot be told (a dangling symlink, a missing parent folder).
std::string WriteDestination(const char *path)
{
    struct stat status;
    std::string resolved;
    if (lstat(path, &status) == 0) {
        if (RealPath(path, &resolved))
            return resolved;
        return std::string();
    }
    std::string parent;
    if (!RealPath(ParentOf(path).c_str(), &parent))
        return std::string();
    std::string name = path;
    size_t slash     = name.find_last_of('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    return parent == "/" ? "/" + name : parent + "/" + name;
}

mode_t NewFileMode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

FILE *Zelk::OpenRegularFile(const char *path, const char *mode)
{
    if (!mode)
        return nullptr;
    bool update = strchr(mode, '+') != nullptr;
    int flags   = update ? O_RDWR : O_RDONLY;
    if (mode[0] == 'w')
        flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    else if (mode[0] == 'a')
        flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    int fd = OpenRegularDescriptor(path, flags, 0666); // the umask applies to a new file
    if (fd < 0) {
        // Something in place of the file that is not one: say so, since it reads as missing.
        struct stat status;
        if (path && stat(path, &status) == 0 && !S_ISREG(status.st_mode))
            PrintLog(PRINT_NORMAL, "%s is not a regular file; it was not opened", path);
        return nullptr;
    }
    FILE *file = fdopen(fd, mode);
    if (!file)
        close(fd);
    return file;
}

bool32 Zelk::IsRegularFile(const char *path)
{
    struct stat status;
    return path && *path && stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

bool32 Zelk::WriteStaysInFolder(const char *path, const char *folder)
{
    if (!path || !*path)
        return false;
    std::string base;
    if (!RealPath(folder && *folder ? folder : ".", &base))
        return false;
    std::string destination = WriteDestination(path);
    return !destination.empty() && Below(destination, base);
}

int32 Zelk::injectedWriteError = 0;

namespace
{

// Writes the bytes to a temporary file beside `destination` and moves it there: over the old file
// when `replace` is set, otherwise only when nothing has the name yet (false with EEXIST). 0, or the
// error that stopped it; the temporary never stays behind.
int WriteThroughTemporary(const std::string &destination, const void *data, size_t size, mode_t mode, bool replace)
{
    std::string temporary = destination + ".XXXXXX";
    int fd                = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0)
        return errno;
    fchmod(fd, mode);

    const uint8 *bytes = (const uint8 *)data;
    size_t written     = 0;
    int error          = injectedWriteError;
    while (!error && written < size) {
        ssize_t count = write(fd, bytes + written, size - written);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        written += (size_t)count;
    }
    if (!error && fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && !error)
        error = errno;
    if (!error) {
        if (replace) {
            if (rename(temporary.c_str(), destination.c_str()) != 0)
                error = errno;
        }
        else if (link(temporary.c_str(), destination.c_str()) != 0) {
            // A hard link is the move that never replaces; a filesystem without links gets a
            // checked rename instead.
            error = errno;
            if (error != EEXIST) {
                struct stat status;
                if (lstat(destination.c_str(), &status) == 0)
                    error = EEXIST;
                else
                    error = rename(temporary.c_str(), destination.c_str()) != 0 ? errno : 0;
            }
        }
    }
    unlink(temporary.c_str());
    return error;
}

} // namespace

bool32 Zelk::WriteFileSafely(const char *path, const void *data, size_t size, const char *folder)
{
    if (!path || !*path || (size && !data))
        return false;
    if (!WriteStaysInFolder(path, folder)) {
        PrintLog(PRINT_NORMAL, "ERROR: %s leads outside its folder; it was not written", path);
        return false;
    }
    std::string destination = WriteDestination(path);

    struct stat old;
    bool hadOld = stat(destination.c_str(), &old) == 0;
    if (hadOld && !S_ISREG(old.st_mode)) {
        PrintLog(PRINT_NORMAL, "ERROR: %s is not a regular file; it was not written", path);
        return false;
    }

    int error = WriteThroughTemporary(destination, data, size, hadOld ? (old.st_mode & 07777) : NewFileMode(), true);
    if (error) {
        PrintLog(PRINT_NORMAL, "ERROR: cannot write %s: %s; the old file is kept", path, strerror(error));
        return false;
    }
    return true;
}

const char *Zelk::ReadProblem(const char *path)
{
    if (!path || !*path)
        return "no file name";
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? "not found" : strerror(errno);
    struct stat status;
    bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    close(fd);
    return regular ? nullptr : "not a regular file";
}

// True when the regular file at `path` holds exactly `bytes`.
static bool FileHoldsBytes(const char *path, const std::string &bytes)
{
    FILE *file = OpenRegularFile(path, "rb");
    if (!file)
        return false;
    std::string held;
    char buffer[0x1000];
    size_t count;
    while (held.size() <= bytes.size() && (count = fread(buffer, 1, sizeof(buffer), file)) > 0) held.append(buffer, count);
    bool same = !ferror(file) && held == bytes;
    fclose(file);
    return same;
}

bool32 Zelk::KeepBackupCopy(const char *path, const char *folder, char *backupPath, size_t backupSize)
{
    if (!path || !backupPath || !backupSize)
        return false;
    backupPath[0] = 0;

    FILE *in = OpenRegularFile(path, "rb");
    if (!in) {
        const char *problem = ReadProblem(path);
        PrintLog(PRINT_NORMAL, "ERROR: %s cannot be read (%s); no backup was made", path, problem ? problem : "unknown error");
        return false;
    }
    struct stat status;
    bool known = fstat(fileno(in), &status) == 0;
    mode_t mode = known ? (status.st_mode & 07777) : NewFileMode();
    if (known && (uint64)status.st_size > BACKUP_SIZE_LIMIT) {
        fclose(in);
        PrintLog(PRINT_NORMAL, "ERROR: %s is too large to keep (%lld bytes); no backup was made", path, (long long)status.st_size);
        return false;
    }
    std::string bytes;
    char buffer[0x1000];
    size_t count;
    while (bytes.size() <= BACKUP_SIZE_LIMIT && (count = fread(buffer, 1, sizeof(buffer), in)) > 0) bytes.append(buffer, count);
    bool readFailed = ferror(in) != 0 || bytes.size() > BACKUP_SIZE_LIMIT;
    fclose(in);
    if (readFailed) {
        PrintLog(PRINT_NORMAL, "ERROR: %s cannot be read; no backup was made", path);
        return false;
    }

    // NAME.bak, then NAME.bak.1, NAME.bak.2, ...: the first name nothing has yet. Whatever holds a
    // name already (an earlier backup, a symlink) is left alone; an earlier backup of these very bytes
    // means the file is kept already, so a file found unreadable again and again is kept once.
    for (int32 n = 0; n < BACKUP_NAME_LIMIT; ++n) {
        int32 length = n ? snprintf(backupPath, backupSize, "%s.bak.%d", path, n) : snprintf(backupPath, backupSize, "%s.bak", path);
        if (length < 0 || (size_t)length >= backupSize)
            break;
        struct stat taken;
        if (lstat(backupPath, &taken) == 0) {
            if (S_ISREG(taken.st_mode) && (uint64)taken.st_size == bytes.size() && FileHoldsBytes(backupPath, bytes))
                return true;
            continue;
        }
        if (!WriteStaysInFolder(backupPath, folder))
            break;
        int error = WriteThroughTemporary(WriteDestination(backupPath), bytes.data(), bytes.size(), mode, false);
        if (error == EEXIST)
            continue;
        if (error) {
            PrintLog(PRINT_NORMAL, "ERROR: cannot write %s: %s; no backup was made", backupPath, strerror(error));
            backupPath[0] = 0;
            return false;
        }
        return true;
    }
    PrintLog(PRINT_NORMAL, "ERROR: no free backup name for %s; no backup was made", path);
    backupPath[0] = 0;
    return false;
}

FILE *Zelk::OpenFileForAppend(const char *path, const char *folder)
{
    if (!WriteStaysInFolder(path, folder))
        return nullptr;
    int fd = OpenRegularDescriptor(WriteDestination(path).c_str(), O_WRONLY | O_APPEND | O_CREAT, NewFileMode());
    if (fd < 0)
        return nullptr;
    FILE *file = fdopen(fd, "ab");
    if (!file)
        close(fd);
    return file;
}
