// Opening files on the user's disk without blocking, writing them through a temporary file, and
// removing the temporaries that a kill left behind.
#include "core/FileAccess.hpp"
#include "core/FilePaths.hpp"
#include "core/Log.hpp"
#include "core/Types.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Zelk;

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

int32 Zelk::injectedWriteError = 0;
void (*Zelk::temporaryWrittenHook)(const char *temporary) = nullptr;

namespace
{

// How a temporary of a cut-off save is told from one that a live writer is still filling: the writer
// holds an exclusive lock (flock) on it from its creation until its name is gone, and the clean-up
// takes only a temporary it can lock. The kernel, or the file server for a network share, drops a
// lock when its holder ends, however it ends, so a lock held means a writer alive. A process number in
// the name would say that only for processes of this machine and of this process namespace, while a
// game folder on a network share, or seen from inside a sandbox, may be written by engines whose
// numbers mean nothing here.
constexpr size_t TEMPORARY_MARK_LENGTH = sizeof(TEMPORARY_FILE_MARK) - 1;
constexpr size_t TEMPORARY_TAIL_LENGTH = 6; // the letters and digits mkostemp fills in
// A clean-up may take a brand-new temporary in the moment between its creation and its lock; the
// writer then starts again under a new name. Each retry needs another clean-up in that moment.
constexpr int32 TEMPORARY_ATTEMPTS = 8;

bool IsTemporaryName(const char *name)
{
    size_t length = strlen(name);
    if (length <= TEMPORARY_MARK_LENGTH + TEMPORARY_TAIL_LENGTH)
        return false;
    const char *tail = name + length - TEMPORARY_TAIL_LENGTH;
    if (memcmp(tail - TEMPORARY_MARK_LENGTH, TEMPORARY_FILE_MARK, TEMPORARY_MARK_LENGTH) != 0)
        return false;
    for (size_t i = 0; i < TEMPORARY_TAIL_LENGTH; ++i) {
        char c = tail[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

bool SameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `name` still names the file open at `fd` (a failed look that says nothing counts as yes).
bool NameHoldsFile(const char *name, int fd)
{
    struct stat named, held;
    if (lstat(name, &named) != 0)
        return errno != ENOENT;
    return fstat(fd, &held) != 0 || SameFile(named, held);
}

// Creates the temporary of `destination`, locked; its path goes to `temporary`. -1 with the error.
int CreateTemporary(const std::string &destination, std::string *temporary, int *error)
{
    for (int32 attempt = 0; attempt < TEMPORARY_ATTEMPTS; ++attempt) {
        *temporary = destination + TEMPORARY_FILE_MARK "XXXXXX";
        int fd     = mkostemp(&(*temporary)[0], O_CLOEXEC);
        if (fd < 0) {
            *error = errno;
            return -1;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (NameHoldsFile(temporary->c_str(), fd))
                return fd;
            close(fd); // a clean-up removed it before the lock was taken
            continue;
        }
        // A filesystem that keeps no locks: no clean-up can lock the file there either, so none
        // removes it, and the save goes on without the lock.
        if (errno != EWOULDBLOCK)
            return fd;
        // A clean-up holds the brand-new file and is about to remove it.
        unlink(temporary->c_str());
        close(fd);
    }
    *error = EAGAIN;
    return -1;
}

// Writes the bytes to a temporary file beside `destination` and moves it there: over the old file
// when `replace` is set, otherwise only when nothing has the name yet (false with EEXIST). 0, or the
// error that stopped it. The temporary is moved or removed before the function returns; only a kill
// in between leaves it behind, and RemoveLeftTemporaries takes it at the next start.
int WriteThroughTemporary(const std::string &destination, const void *data, size_t size, mode_t mode, bool replace)
{
    std::string temporary;
    int error = 0;
    int fd    = CreateTemporary(destination, &temporary, &error);
    if (fd < 0)
        return error;
    // The lock belongs to the open file, not to one descriptor: this copy holds it past the checked
    // close below until the temporary's name is gone.
    int lockHolder = dup(fd);
    if (lockHolder < 0) {
        error = errno;
        close(fd);
        unlink(temporary.c_str());
        return error;
    }
    fchmod(fd, mode);

    const uint8 *bytes = (const uint8 *)data;
    size_t written     = 0;
    error              = injectedWriteError;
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
    if (!error && temporaryWrittenHook)
        temporaryWrittenHook(temporary.c_str());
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
    close(lockHolder);
    return error;
}

// The path a log line names for `name` in `folder`.
std::string EntryPath(const char *folder, const char *name)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + name;
}

// Removes the temporary `name` of the folder open at `folderFd` when it is a regular file no writer
// holds. Every step looks at the same file: one swapped for another meanwhile is left.
void RemoveLeftTemporary(int folderFd, const char *folder, const char *name)
{
    struct stat listed, opened, named;
    if (fstatat(folderFd, name, &listed, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(listed.st_mode))
        return;
    std::string path = EntryPath(folder, name);
    int fd           = openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT && errno != ELOOP)
            PrintLog(PRINT_NORMAL, "Temporary file %s, left by a save that was cut off, cannot be opened (%s); it is left", path.c_str(), strerror(errno));
        return;
    }
    if (fstat(fd, &opened) != 0 || !SameFile(listed, opened)) {
        close(fd);
        return;
    }
    // A shared lock is enough to tell, and needs no write access: it is refused while a writer holds
    // its exclusive one.
    if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            PrintLog(PRINT_NORMAL, "Temporary file %s cannot be locked (%s), so whether a save still writes it is unknown; it is left", path.c_str(),
                     strerror(errno));
        close(fd);
        return;
    }
    // A writer moves or removes its temporary before it lets go of the lock, so the name still holding
    // this file means no writer has it (one that created it but had not locked it yet starts again).
    if (fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, opened)) {
        if (unlinkat(folderFd, name, 0) == 0)
            PrintLog(PRINT_NORMAL, "Removed %s, the temporary file of a save that was cut off", path.c_str());
        else if (errno != ENOENT)
            PrintLog(PRINT_NORMAL, "Temporary file %s, left by a save that was cut off, cannot be removed (%s); it is left", path.c_str(), strerror(errno));
    }
    close(fd);
}

} // namespace

void Zelk::RemoveLeftTemporaries(const char *folder)
{
    const char *where = folder && *folder ? folder : ".";
    int folderFd      = open(where, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (folderFd < 0)
        return;
    DIR *listing = fdopendir(folderFd);
    if (!listing) {
        close(folderFd);
        return;
    }
    // Listed first, removed after, so that no removal changes the folder while it is being read.
    std::vector<std::string> names;
    while (dirent *entry = readdir(listing)) {
        if (IsTemporaryName(entry->d_name))
            names.push_back(entry->d_name);
    }
    for (const std::string &name : names) RemoveLeftTemporary(dirfd(listing), folder && *folder ? folder : "", name.c_str());
    closedir(listing);
}

bool32 Zelk::WriteFileSafely(const char *path, const void *data, size_t size, const char *folder)
{
    // errno is set last on every refusal: the log line before it may have changed it.
    if (!path || !*path || (size && !data)) {
        errno = EINVAL;
        return false;
    }
    if (!WriteStaysInFolder(path, folder)) {
        PrintLog(PRINT_NORMAL, "ERROR: %s leads outside its folder; it was not written", path);
        errno = EACCES;
        return false;
    }
    std::string destination = WriteDestination(path);

    struct stat old;
    bool hadOld = stat(destination.c_str(), &old) == 0;
    if (hadOld && !S_ISREG(old.st_mode)) {
        PrintLog(PRINT_NORMAL, "ERROR: %s is not a regular file; it was not written", path);
        errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
        return false;
    }

    int error = WriteThroughTemporary(destination, data, size, hadOld ? (old.st_mode & 07777) : NewFileMode(), true);
    if (error) {
        PrintLog(PRINT_NORMAL, "ERROR: cannot write %s: %s; the old file is kept", path, strerror(error));
        errno = error;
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
