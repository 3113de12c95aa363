// Settings.ini: every option of the file (video, audio, key maps, gamepad maps, the data pack it
// names), then the settings written back as the engine writes them.
#include "FuzzSupport.hpp"
#include "User/Settings.hpp"
#include "core/EngineState.hpp"
#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"

using namespace ZelkFuzz;

namespace
{

// Runs a settings load and save on arbitrary bytes: the input becomes Settings.ini, is loaded into
// the engine's globals, and those are then saved. SetUpTarget must run first, because it copies
// the two global records that RunInput puts back before each load. Without that, an option set by
// one input would still be in force for the next. The seeds cover a full file, values out of
// range, many sections and text that is not a valid setting.
Bytes Text(const std::string &text) { return Bytes(text.begin(), text.end()); }

VideoSettings startVideo;
EngineCore startEngine;

} // namespace

void ZelkFuzz::SetUpTarget()
{
    startVideo  = videoSettings;
    startEngine = engine;
}

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    // The pad's lists differ in length (six buttons, five mapping types, four offsets), and the
    // keyboard maps jump from 1 to 3.
    seeds.Add("sample", Text("[Game]\nlanguage=3\ndataFile=Missing.zelk\ndevMenu=y\nregion=2\nfaceButtonFlip=n\nfastForwardSpeed=4\n"
                             "gameLogic=Logic\nusername=Player One\n"
                             "[Video]\nwindowed=n\nborder=y\nvsync=y\npixWidth=320\nwinWidth=960\nwinHeight=720\nfsWidth=1920\n"
                             "fsHeight=1080\nrefreshRate=75\nscreenShader=2\nmaxPixWidth=400\n"
                             "[Audio]\nstreamsEnabled=y\nstreamVolume=0.5\nsfxVolume=1.25\n"
                             "[Keyboard Map 1]\nup=0x26\ndown=0x28\nleft=0x25\nright=0x27\nbuttonA=0x41\nstart=0x0D\n"
                             "[Keyboard Map 3]\nup=1000\n"
                             "[GamePad Map 1]\nname=Pad\nvendorID=0x45e\nproductID=0x28e\ntype=2\n"
                             "buttons=1,2,3,4,5,6\nmappingTypes=0,1,2,0,1\noffsets=0,1,2,3\n"));
    // 99999999999 does not fit in 32 bits, 0x7FFFFFFF is the largest int32, and 1e308 fits a
    // double but not a float.
    seeds.Add("limits", Text("[Video]\npixWidth=-5\nwinWidth=99999999999\nrefreshRate=0\nscreenShader=-1\nmaxPixWidth=0x7FFFFFFF\n"
                             "[Audio]\nstreamVolume=-3\nsfxVolume=1e308\n[Game]\nregion=200\nlanguage=-1\n"));
    std::string pads;
    for (int32 p = 1; p <= 40; ++p) pads += "[GamePad Map " + std::to_string(p) + "]\nname=" + std::string(80, 'n') + "\nbuttons=" +
                                            std::string(200, '9') + "\n";
    seeds.Add("many-pads", Text(pads));
    seeds.Add("unparsable", Text("[Game]\nthis line has no equals sign\n"));
    seeds.Add("empty", Text(""));
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    videoSettings        = startVideo;
    engine               = startEngine;
    // A separate global, so restoring the two records above does not reset it.
    changedVideoSettings = false;
    RemoveGameFile("Settings.ini.bak");
    WriteGameFile("Settings.ini", data, size);

    LoadSettingsINI();
    SaveSettingsINI(true);
    ReleaseGamePadMappings();
    ReleaseDataPacks();
}
