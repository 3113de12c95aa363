// Static variable files: typed entries, with and without values, laid into class records of several
// sizes. The records are heap blocks of exactly their size, so that a write past one is seen.
#include "FuzzSupport.hpp"
#include "StaticVarWriter.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "scene/Object.hpp"

#include <cstring>

using namespace ZelkFuzz;

namespace
{

const char *const className = "Fuzz";

} // namespace

void ZelkFuzz::SetUpTarget() {}

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    // Every type code with a few values, then declarations without values that move the position.
    std::vector<StaticVarEntry> all;
    for (uint8_t type = 0; type < 7; ++type) all.push_back({ (uint8_t)(type | 0x80), 3, true, { 1, 0x80, 0xFFFF }, -1 });
    for (uint8_t type = 0; type < 13; ++type) all.push_back({ type, (uint32_t)(type + 1), false, {}, -1 });
    all.push_back({ 0x82, 2, true, { 7, 9 }, -1 });
    seeds.Add("every-type", MakeStaticVarFile(all));

    // A value count past the file's end, an unknown code, a huge element count.
    seeds.Add("bent", MakeStaticVarFile({ { 0x85, 4, true, { 1, 2 }, 0x40000000 } }));
    seeds.Add("unknown-code", MakeStaticVarFile({ { 0x8F, 1, true, { 1 }, -1 }, { 0x7F, 1, false, {}, -1 }, { 0x82, 1, true, { 5 }, -1 } }));
    seeds.Add("far-position", MakeStaticVarFile({ { 0x06, 0xFFFFFFFF, false, {}, -1 }, { 0x82, 2, true, { 3, 4 }, -1 } }));

    std::vector<StaticVarEntry> many;
    for (int32 v = 0; v < 40; ++v) many.push_back({ (uint8_t)(0x80 | (v % 7)), 8, true, { 1, 2, 3, 4, 5, 6, 7, 8 }, -1 });
    seeds.Add("past-the-record", MakeStaticVarFile(many));

    seeds.Add("wrong-signature", MakeStaticVarFile(all, "OBJX"));
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    WriteGameFile(StaticVarFilePathFor(className).c_str(), data, size);

    uint32 hash[4];
    GenerateHashMD5(hash, className, (int32)strlen(className));
    const struct {
        uint32 size;
        int32 offset;
    } records[] = { { 64, (int32)sizeof(Object) }, { 5, 4 }, { 300, 0 } };
    for (const auto &shape : records) {
        std::vector<uint8_t> record(shape.size);
        LoadStaticVariables(record.data(), hash, shape.offset, shape.size);
    }

    // The pooled path game logic takes.
    ClearAllPools();
    void *pooled = nullptr;
    RegisterStaticVariables(&pooled, className, 40);
}
