// Achievements.bin: the flags of the registered achievements read at start-up of the user core
// (from a file of any size); then unlocks, the flags saved back and read again.
#include "FuzzSupport.hpp"
#include "User/UserAchievements.hpp"
#include "User/UserCore.hpp"
#include "core/Types.hpp"

using namespace ZelkFuzz;

namespace
{

void Unlock(const char *identifier)
{
    SKU::AchievementID id = {};
    id.identifier         = identifier;
    SKU::TryUnlockAchievement(&id);
}

Bytes Flags(std::initializer_list<std::pair<int32, uint32>> values, size_t size = ACHIEVEMENT_FLAG_COUNT * 4)
{
    Bytes bytes(size, 0);
    for (auto [slot, value] : values)
        for (int32 b = 0; b < 4 && (size_t)slot * 4 + b < size; ++b) bytes[(size_t)slot * 4 + b] = (uint8_t)(value >> (8 * b));
    return bytes;
}

} // namespace

void ZelkFuzz::SetUpTarget() { SKU::InitUserCore(); }

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    seeds.Add("first-set", Flags({ { 0, 1 } }));
    seeds.Add("all-set", Flags({ { 0, 1 }, { 1, 1 }, { 255, 1 } }));
    seeds.Add("garbage-values", Flags({ { 0, 0xA5A5A5A5 }, { 3, 0x80000000 } }));
    seeds.Add("short", Flags({ { 0, 1 } }, 3));
    seeds.Add("long", Flags({ { 0, 1 } }, 3000));
    seeds.Add("empty", Bytes());
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    WriteGameFile("Achievements.bin", data, size);
    SKU::InitAchievements();
    for (int32 a = 0; a < 300; ++a) RegisterAchievement("MORE", "More", nullptr);
    Unlock("FLOATING_COIN");
    Unlock("MORE");
    SKU::SaveUserData();
    SKU::InitAchievements();
}
