#include "FileWriter.hpp"

#include <cstdio>
#include <filesystem>

bool Zelk::WriteBytesToFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        std::error_code error;
        std::filesystem::create_directories(parent, error);
    }

    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    size_t written = bytes.empty() ? 0 : fwrite(bytes.data(), 1, bytes.size(), file);
    bool closed    = fclose(file) == 0;
    return closed && written == bytes.size();
}

bool Zelk::WriteTextToFile(const std::string &path, const std::string &text)
{
    return WriteBytesToFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}
