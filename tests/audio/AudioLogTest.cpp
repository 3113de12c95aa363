// The log shared by the music loader's thread and the game: lines the loader logs while a v4 script
// prints a value in pieces keep their end-of-line (also run under ThreadSanitizer).
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "User/UserCore.hpp"
#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Storage.hpp"
#include "core/Types.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace Zelk;

namespace
{

struct AudioLog : ::testing::Test {
    std::string dir;
    char userDirCopy[sizeof(SKU::userFileDir)];
    EngineCore engineCopy = engine;

    void SetUp() override
    {
        char pattern[] = "/tmp/zelk-audiolog-XXXXXX";
        dir            = std::string(mkdtemp(pattern)) + "/";
        std::filesystem::create_directories(dir + "Data/Music");
        memcpy(userDirCopy, SKU::userFileDir, sizeof(userDirCopy));
        snprintf(SKU::userFileDir, sizeof(SKU::userFileDir), "%s", dir.c_str());
        engine.consoleEnabled = 0;
        engine.streamsEnabled = true;

        InitStorage();
        for (int32 s = 0; s < DATASET_MAX; ++s)
            ClearStorage((StorageDataSets)s);
        memset(sfxList, 0, sizeof(sfxList));
        AudioDeviceBase::InitAudioChannels();
    }

    void TearDown() override
    {
        WaitForStreamLoaders();
        AudioDeviceBase::Release();
        for (ChannelInfo &channel : channels) {
            memset(&channel, 0, sizeof(channel));
            channel.soundID = -1;
        }
        memset(sfxList, 0, sizeof(sfxList));
        ReleaseStorage();
        CloseLog();
        engine = engineCopy;
        memcpy(SKU::userFileDir, userDirCopy, sizeof(userDirCopy));
        std::filesystem::remove_all(dir);
    }

    // A file the loader opens and refuses: it logs two lines from its own thread.
    std::string JunkMusic(int32 n) const
    {
        std::string name = "Junk" + std::to_string(n) + ".ogg";
        std::ofstream file(dir + "Data/Music/" + name, std::ios::binary);
        file << std::string(64, (char)(0x20 + n));
        return name;
    }

    std::string ReadLog() const
    {
        std::ifstream file(dir + "log.txt", std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }
};

// What the v4 print does: the value and then, when asked, the end of its line, with the end-of-line
// off in between.
void PrintInPieces(int32 value)
{
    useEndLine = 0;
    PrintLog(PRINT_NORMAL, "%d", value);
    PrintLog(PRINT_NORMAL, "\n");
    useEndLine = 1;
}

TEST_F(AudioLog, LoaderLinesKeepTheirEndsWhileTheGamePrintsInPieces)
{
    constexpr int32 loadCount = 6;
    std::string names[loadCount];
    for (int32 n = 0; n < loadCount; ++n)
        names[n] = JunkMusic(n);

    // A whole load inside one print of the game.
    useEndLine = 0;
    ASSERT_EQ(PlayStream(names[0].c_str(), 3, 0, 0, true), 3);
    WaitForStreamLoaders();
    PrintLog(PRINT_NORMAL, "%d", 7);
    PrintLog(PRINT_NORMAL, "\n");
    useEndLine = 1;

    // Loads that run while the game prints again and again.
    for (int32 n = 1; n < loadCount; ++n) {
        ASSERT_EQ(PlayStream(names[n].c_str(), 3, 0, 0, true), 3);
        for (int32 p = 0; p < 200; ++p)
            PrintInPieces(p);
        WaitForStreamLoaders();
    }

    const std::string log = ReadLog();
    for (int32 n = 0; n < loadCount; ++n) {
        const std::string path = "Data/Music/" + names[n];
        EXPECT_NE(log.find("Refused " + path + ": not an Ogg Vorbis stream\n"), std::string::npos) << path;
    }
    EXPECT_NE(log.find("\n7\n"), std::string::npos) << "the game's print stays one line";
}

} // namespace
