#include <cstring>
#include <benchmark/benchmark.h>

#include "User/Settings.hpp"
#include "User/UserCore.hpp"
#include "User/dictionary.hpp"
#include "User/iniparser.hpp"
#include "core/EngineState.hpp"
#include "core/Log.hpp"
#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "support/TempFolder.hpp"

#include <cstdio>
#include <filesystem>
#include <string>

using namespace Zelk;

namespace
{

constexpr int32 SETTINGS_KEYS = 400000;

// A Settings.ini of the engine's own shape grown to 400,000 keys: the usual sections, then gamepad
// maps of seven keys each. Written once into a temporary folder that is removed at exit.
struct BigSettingsFile {
    ZelkTest::TempFolder folder{ "settingsbench" };
    std::string path = folder.Path("Settings.ini");
    bool ready = false;

    BigSettingsFile()
    {
        FILE *file = fopen(path.c_str(), "w");
        if (!file)
            return;
        fputs("[Game]\ndevMenu=y\nlanguage=0\n\n[Video]\nwindowed=y\nwinWidth=424\nwinHeight=240\n", file);
        int32 keys = 6;
        for (int32 n = 1; keys < SETTINGS_KEYS; ++n) {
            fprintf(file, "\n[GamePad Map %d]\nname=Pad %d\ntype=0x1\nvendorID=0x%x\nproductID=0x%x\n", n, n, n & 0xFFFF, n >> 4);
            fputs("mappingTypes=1,1,1,1,2,2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,\n", file);
            fputs("offsets=0,1,2,3,4,5,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,\n", file);
            fputs("maskVals=U,D,L,R,A,B,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,\n", file);
            keys += 7;
        }
        ready = fclose(file) == 0;
    }
};

BigSettingsFile &SettingsFile()
{
    static BigSettingsFile file;
    return file;
}

// The parse alone: every line into the dictionary, every key looked up on insert.
void BM_SettingsParse400kKeys(benchmark::State &state)
{
    BigSettingsFile &file = SettingsFile();
    if (!file.ready) {
        state.SkipWithError("cannot write the settings file");
        return;
    }
    for (auto _ : state) {
        IniDictionary *ini = iniparser_load(file.path.c_str());
        if (!ini) {
            state.SkipWithError("the settings file did not parse");
            return;
        }
        benchmark::DoNotOptimize(ini->entryCount);
        iniparser_freedict(ini);
    }
    state.counters["keys"] = SETTINGS_KEYS;
}
BENCHMARK(BM_SettingsParse400kKeys)->Unit(benchmark::kMillisecond);

// What the start-up does with it: parse, read every setting and every gamepad map.
void BM_LoadSettings400kKeys(benchmark::State &state)
{
    BigSettingsFile &file = SettingsFile();
    if (!file.ready) {
        state.SkipWithError("cannot write the settings file");
        return;
    }
    char savedUserDir[sizeof(SKU::userFileDir)];
    memcpy(savedUserDir, SKU::userFileDir, sizeof(savedUserDir));
    EngineCore savedEngine        = engine;
    VideoSettings savedVideo      = videoSettings;
    CustomSettings savedCustom    = customSettings;
    bool32 savedDebugMode         = engineDebugMode;
    snprintf(SKU::userFileDir, sizeof(SKU::userFileDir), "%s", file.folder.path.c_str());
    engineDebugMode = 0; // no log line for the missing data pack

    for (auto _ : state) {
        LoadSettingsINI();
        benchmark::DoNotOptimize(gamePadCount);
        ReleaseGamePadMappings();
    }

    memcpy(SKU::userFileDir, savedUserDir, sizeof(savedUserDir));
    engine          = savedEngine;
    videoSettings   = savedVideo;
    customSettings  = savedCustom;
    engineDebugMode = savedDebugMode;
    ReleaseDataPacks();
}
BENCHMARK(BM_LoadSettings400kKeys)->Unit(benchmark::kMillisecond);

} // namespace
