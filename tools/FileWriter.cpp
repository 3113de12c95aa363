// Puts finished files on disk whole: the bytes go to a temporary file beside the target, which takes
// the target's name only once every byte is written.
#include "FileWriter.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

bool Zelk::WriteBytesToFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        std::error_code error;
        std::filesystem::create_directories(parent, error);
    }

    std::string temporary = path + ".XXXXXX";
    int descriptor        = mkstemp(temporary.data());
    if (descriptor < 0)
        return false;
    // mkstemp makes the file private; the finished file gets what any new file gets.
    mode_t mask = umask(0);
    umask(mask);
    bool written = fchmod(descriptor, 0666 & ~mask) == 0;
    FILE *file   = fdopen(descriptor, "wb");
    if (!file) {
        close(descriptor);
        unlink(temporary.c_str());
        return false;
    }
    written     = written && (bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    bool closed = fclose(file) == 0;
    if (written && closed && rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    int failure = errno; // what went wrong, for the caller's message
    unlink(temporary.c_str());
    errno = failure;
    return false;
}

bool Zelk::WriteTextToFile(const std::string &path, const std::string &text)
{
    return WriteBytesToFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}
