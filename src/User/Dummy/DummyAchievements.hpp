#pragma once
// The local achievements service: flags kept in memory and in "Achievements.bin", every new unlock
// queued for the popup.

#include "User/UserAchievements.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"

namespace Zelk
{
namespace SKU
{

struct DummyAchievements : UserAchievements {
    bool32 CheckAchievementsEnabled() override { return true; }
    void SetAchievementNames(String **names, int32 count) override;
    void GetAchievementString(String *out) override;
    String *GetAchievementName(String *out, uint32 id) override;
    bool32 CheckAchievementPopupEnabled() override { return true; }
    int32 GetNextAchievementID() override;
    void RemoveLastAchievementID() override;
    void TryUnlockAchievement(AchievementID *id) override;
};

} // namespace SKU
} // namespace Zelk
