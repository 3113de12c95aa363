// Opening files on the user's disk without blocking, and writing them through a temporary file.
#include "core/FileAccess.hpp"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace Zelk;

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
    int flags = strchr(mode, '+') ? O_RDWR : O_RDONLY;
    int fd    = OpenRegularDescriptor(path, flags, 0);
    if (fd < 0)
        return nullptr;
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

    std::string temporary = destination + ".XXXXXX";
    int fd                = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0) {
        PrintLog(PRINT_NORMAL, "ERROR: cannot write %s: %s", path, strerror(errno));
        return false;
    }
    fchmod(fd, hadOld ? (old.st_mode & 07777) : NewFileMode());

    const uint8 *bytes = (const uint8 *)data;
    size_t written     = 0;
    int error          = 0;
    while (written < size) {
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
    if (!error && rename(temporary.c_str(), destination.c_str()) != 0)
        error = errno;

    if (error) {
        unlink(temporary.c_str());
        PrintLog(PRINT_NORMAL, "ERROR: cannot write %s: %s; the old file is kept", path, strerror(error));
        return false;
    }
    return true;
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
