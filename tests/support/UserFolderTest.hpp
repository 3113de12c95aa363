#pragma once
// A test fixture for loaders: every test works in a fresh folder that is the user folder, with no
// data pack in use, and files are written and opened by name inside it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Zelk.hpp"
#include "WavWriter.hpp"

namespace ZelkTest
{

using namespace Zelk;

class UserFolderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitStorage()); }

    void SetUp() override
    {
        char pattern[] = "/tmp/zelk-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        memcpy(savedUserDir, SKU::userFileDir, sizeof(savedUserDir));
        snprintf(SKU::userFileDir, sizeof(SKU::userFileDir), "%s/", dir.c_str());
        savedDataPack = useDataPack;
        useDataPack   = false;
    }
    void TearDown() override
    {
        memcpy(SKU::userFileDir, savedUserDir, sizeof(savedUserDir));
        useDataPack = savedDataPack;
        std::filesystem::remove_all(dir);
    }

    std::string Write(const std::string &name, const std::vector<uint8_t> &bytes)
    {
        EXPECT_TRUE(WriteBytesToFile(dir + "/" + name, bytes));
        return name;
    }
    std::vector<uint8_t> ReadBack(const std::string &name)
    {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Runs a shell command inside the test folder; false when it fails.
    bool Run(const std::string &command)
    {
        return system(("cd '" + dir + "' && " + command + " >/dev/null 2>&1").c_str()) == 0;
    }

    std::string dir;
    char savedUserDir[sizeof(SKU::userFileDir)];
    bool32 savedDataPack = false;
};

} // namespace ZelkTest
