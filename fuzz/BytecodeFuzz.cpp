// Legacy bytecode files of both generations: code and jump-table blocks, the entry points of the
// object types and of the functions, loaded as the global file and as a stage file after it.
#include "BytecodeWriter.hpp"
#include "FuzzSupport.hpp"
#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "scene/Scene.hpp"

#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"

#include <cstring>

using namespace ZelkFuzz;

namespace
{

// SetUpTarget makes this the whole scene list; its folder, "Zone", is the name of the stage file
// RunInput writes.
SceneListEntry stage = {};

// Gives each of the four types `events` entry points: the seeds ask for 4 in the v3 file and 3 in
// the v4 ones.
BytecodeDescription Sample(int32 events)
{
    BytecodeDescription file;
    file.eventCount = events;
    file.code       = { 1, 1, 0, 23, 2, 5, 0, 0x12345, -9, 300 };
    file.jumpTable  = { 3, 9, 0, -1 };
    for (int32 t = 0; t < 4; ++t) {
        std::vector<BytecodeEntry> type;
        // Type 2, event 1 gets { 3, 1 }, so neighbouring entries differ.
        for (int32 e = 0; e < events; ++e) type.push_back({ t + e, e });
        file.types.push_back(type);
    }
    file.functions = { { 0, 0 }, { 5, 2 } };
    return file;
}

} // namespace

void ZelkFuzz::SetUpTarget()
{
    strcpy(stage.folder, "Zone");
    sceneInfo.listData = &stage;
    sceneListLength    = 1;
    sceneInfo.listPos  = 0;
}

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    seeds.Add("v3-events", MakeBytecode(Sample(4)));
    seeds.Add("v4-events", MakeBytecode(Sample(3)));

    BytecodeDescription wide = Sample(3);
    // Grows 4 types to 300 and, below, 2 functions to 600, so neither count fits in one byte.
    wide.types.resize(300, wide.types[0]);
    wide.functions.resize(600, { 1, 1 });
    seeds.Add("many-types", MakeBytecode(wide));

    Bytes counts = { 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x7F, 1, 2 };
    seeds.Add("huge-count", counts);
    Bytes cut = MakeBytecode(Sample(4));
    // Drops the last five bytes, so the file ends before its data does.
    cut.resize(cut.size() - 5);
    seeds.Add("cut", cut);
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    WriteGameFile("Data/Scripts/Bytecode/GlobalCode.bin", data, size);
    WriteGameFile("Bytecode/Zone.bin", data, size);

    // Each machine is cleared before its two loads, so the second load adds to the first but not
    // to an earlier input.
    Legacy::v3::ClearScriptData();
    Legacy::v3::LoadBytecode(1, true);
    Legacy::v3::LoadBytecode(200, true);

    Legacy::v4::ClearScriptData();
    Legacy::v4::LoadBytecode(1, false);
    Legacy::v4::LoadBytecode(250, false);
}
