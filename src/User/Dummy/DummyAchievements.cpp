// The local achievements service: the flags in memory and in Achievements.bin, and the popup queue.
#include "User/Dummy/DummyAchievements.hpp"
#include "User/UserAchievements.hpp"
#include "core/Log.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"

using namespace Zelk;

namespace
{

// A String's characters as 8-bit text: the low 8 bits of each unit, at most `limit` of them.
std::string LowBytes(const String *text, uint32 limit)
{
    std::string out;
    if (!text || !text->chars)
        return out;
    uint32 length = text->length < text->size ? text->length : text->size;
    if (length > limit)
        length = limit;
    for (uint32 i = 0; i < length; ++i) out.push_back((char)(text->chars[i] & 0xFF));
    return out;
}

} // namespace

// names[0] is the popup header; names[i] from 1 on replaces the name of the achievement with list
// index i (its id is i + 1).
void SKU::DummyAchievements::SetAchievementNames(String **names, int32 count)
{
    if (!names || count <= 0)
        return;
    if (names[0])
        achievementText = LowBytes(names[0], 71);
    for (int32 i = 1; i < count && i < (int32)achievementList.size(); ++i) {
        if (names[i])
            achievementList[i].name = LowBytes(names[i], 71);
    }
}

void SKU::DummyAchievements::GetAchievementString(String *out)
{
    static const char text[] = "Achievement!";
    SetStringBytes(out, text, sizeof(text) - 1);
}

String *SKU::DummyAchievements::GetAchievementName(String *out, uint32 id)
{
    if (out && id >= 1 && id <= achievementList.size()) {
        const std::string &name = achievementList[id - 1].name;
        SetStringBytes(out, name.data(), (uint32)name.size());
    }
    return out;
}

int32 SKU::DummyAchievements::GetNextAchievementID() { return achievementStack.empty() ? 0 : achievementStack.front() + 1; }

void SKU::DummyAchievements::RemoveLastAchievementID()
{
    if (!achievementStack.empty())
        achievementStack.erase(achievementStack.begin());
}

void SKU::DummyAchievements::TryUnlockAchievement(AchievementID *id)
{
    if (!enabled) {
        PrintLog(PRINT_NORMAL, "%s",
                 "User/Dummy/DummyAchievements: TryUnlockAchievement() # Tried to unlock achievement, but achievements are disabled. \r\n");
        return;
    }
    // Nothing names an achievement without an identifier.
    if (!id || !id->identifier)
        return;

    const char *identifier = id->identifier;
    PrintLog(PRINT_NORMAL, "DUMMY TryUnlockAchievement(%s)", identifier);

    int32 index = -1;
    for (size_t i = 0; i < achievementList.size(); ++i) {
        if (achievementList[i].identifier == identifier) {
            index = (int32)i;
            break;
        }
    }
    if (index < 0) {
        PrintLog(PRINT_NORMAL, "Failed to Unlock Achievement: (%s)", identifier);
        return;
    }
    if (achievementList[index].achieved)
        return;

    achievementStack.push_back(index);
    PrintLog(PRINT_NORMAL, "Unlocked Achievement: (%s, %d)", identifier, index);
    achievementList[index].achieved = 1;
    SaveUserData();
}
