#pragma once
// A fresh folder for one test ("/tmp/zelk-NAME-XXXXXX/"), removed with all it holds when the record
// goes; and the same folder made the user folder for as long as the record lives.

#include "support/SavedGlobals.hpp"

#include "User/UserCore.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace ZelkTest
{

struct TempFolder {
    // Made at once under `base`; a folder that cannot be made throws, which fails the test that
    // asked for it.
    explicit TempFolder(const char *name = "files", const std::string &base = "/tmp")
    {
        std::string pattern = base + "/zelk-" + name + "-XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder from " + pattern);
        path = pattern + "/";
    }
    ~TempFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    TempFolder(const TempFolder &)            = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    // A path inside the folder.
    std::string Path(const std::string &name) const { return path + name; }
    // The folder without its closing "/".
    std::string Folder() const { return path.substr(0, path.size() - 1); }

    std::string path; // the folder with its closing "/", the form the user folder takes
};

// A temporary folder made the user folder (SKU::userFileDir) until the record goes; the previous user
// folder comes back then.
struct UserFolder : TempFolder {
    explicit UserFolder(const char *name = "files") : TempFolder(name)
    {
        snprintf(Zelk::SKU::userFileDir, sizeof(Zelk::SKU::userFileDir), "%s", path.c_str());
    }

    SavedGlobals saved{ Zelk::SKU::userFileDir };
};

} // namespace ZelkTest
