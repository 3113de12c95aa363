// Where a path on the user's disk really leads and opening it without blocking: the checks and opens
// that the log, the safe writer and the readers of user files all stand on. Nothing here logs, so the
// log can open its own file through it.
#include "core/FilePaths.hpp"
#include "core/Types.hpp"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace Zelk;

// Keep the trailing slash: LinkGameLogicLibrary joins a file name straight onto this text.
char Zelk::SKU::userFileDir[0x100] = "./";

namespace
{

// Fails for a path that does not exist, since realpath must resolve each part of it; `out` is then
// left untouched.
bool RealPath(const char *path, std::string *out)
{
    char resolved[PATH_MAX];
    if (!realpath(path, resolved))
        return false;
    *out = resolved;
    return true;
}

// Works on the text alone: "log.txt" gives ".", "/log.txt" gives "/" and "a/b/log.txt" gives
// "a/b".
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
    // The slash test keeps a sibling out: "/z/saves/x" starts with "/z/save" but is not below it.
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0
                              && path[folder.size()] == '/');
}

} // namespace

int Zelk::OpenRegularDescriptor(const char *path, int flags, mode_t createMode)
{
    if (!path || !*path)
        return -1;
    int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, createMode);
    if (fd < 0)
        return -1;
    struct stat status;
    // The type is asked of the open descriptor, not of the path, so the answer holds for the very
    // file that is returned.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return -1;
    }
    int fileFlags = fcntl(fd, F_GETFL);
    if (fileFlags >= 0)
        fcntl(fd, F_SETFL, fileFlags & ~O_NONBLOCK);
    return fd;
}

std::string Zelk::WriteDestination(const char *path)
{
    struct stat status;
    std::string resolved;
    // lstat does not follow a link, so a dangling symlink counts as present, fails in RealPath and
    // gives the empty result instead of passing for a new file.
    if (lstat(path, &status) == 0) {
        if (RealPath(path, &resolved))
            return resolved;
        return std::string();
    }
    std::string parent;
    // A file still to be created cannot be resolved itself, so its parent is resolved and the name
    // put back.
    if (!RealPath(ParentOf(path).c_str(), &parent))
        return std::string();
    std::string name = path;
    size_t slash     = name.find_last_of('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    return parent == "/" ? "/" + name : parent + "/" + name;
}

mode_t Zelk::NewFileMode()
{
    // umask gives the old mask only by setting a new one, hence the second call to restore it; a
    // mask of 022 yields 0644.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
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

FILE *Zelk::OpenFileForAppend(const char *path, const char *folder)
{
    if (!WriteStaysInFolder(path, folder))
        return nullptr;
    int fd = OpenRegularDescriptor(WriteDestination(path).c_str(), O_WRONLY | O_APPEND | O_CREAT, NewFileMode());
    if (fd < 0)
        return nullptr;
    FILE *file = fdopen(fd, "ab");
    // fdopen takes over the descriptor only when it succeeds.
    if (!file)
        close(fd);
    return file;
}
