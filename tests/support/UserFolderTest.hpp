#pragma once
// A test fixture for loaders: every test works in a fresh folder that is the user folder, with no
// data pack in use, and files are written and opened by name inside it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "WavWriter.hpp"
#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "support/SavedGlobals.hpp"
#include "support/TempFolder.hpp"

namespace ZelkTest
{

using namespace Zelk;

class UserFolderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitStorage()); }

    void SetUp() override
    {
        dir = folder.Folder();
        saved.Save(useDataPack);
        useDataPack = false;
    }
    void TearDown() override { saved.Restore(); }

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

    UserFolder folder{ "files" };
    SavedGlobals saved;
    std::string dir; // the user folder, without its closing "/"
};

} // namespace ZelkTest
