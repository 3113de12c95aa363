/*
 * Drives the presence and statistics entry points on a user core that is rebuilt for every test,
 * and judges them by the text they add to log.txt. A table pairs each call with the exact lines it
 * must log; the calls run in table order on one core, so what one call leaves behind is seen by
 * the next. A second test covers what a scene load resets, where long presence texts are cut, and
 * how the entry points behave once the core is released.
 */
#include <cstdio>
#include <gtest/gtest.h>

#include "User/Dummy/DummyPresence.hpp"
#include "User/UserCore.hpp"
#include "User/UserPresence.hpp"
#include "User/UserStats.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "support/UserFolderTest.hpp"

#include <filesystem>
#include <functional>
#include <string>

using namespace Zelk;

namespace
{

class PresenceStatsTest : public ZelkTest::UserFolderTest
{
protected:
    // Any core that already exists is released before a new one is made, so settings left by an
    // earlier test, such as disabled statistics, do not carry over.
    void SetUp() override
    {
        UserFolderTest::SetUp();
        SKU::ReleaseUserCore();
        SKU::InitUserCore();
    }
    void TearDown() override
    {
        SKU::ReleaseUserCore();
        UserFolderTest::TearDown();
    }
    // What one call adds to log.txt.
    std::string Logged(const std::function<void()> &call)
    {
        // With the old file gone, what is read back comes from this call alone. A call that logs
        // nothing leaves no file, and the cases expecting "" rely on ReadBack giving no bytes for
        // that.
        std::filesystem::remove(dir + "/log.txt");
        call();
        std::vector<uint8_t> bytes = ReadBack("log.txt");
        return std::string(bytes.begin(), bytes.end());
    }
};

// Fills only the slots that are listed. The rest stay zero, which the log shows as (null) for a
// text, 0 for a number and false for a truth value.
SKU::StatInfo Stat(uint8 id, const char *name, std::initializer_list<std::pair<int32, const char *>> texts,
                   std::initializer_list<std::pair<int32, int32>> integers)
{
    SKU::StatInfo stat = {};
    stat.statID        = id;
    stat.name          = name;
    for (auto [slot, text] : texts) stat.values[slot].text = text;
    for (auto [slot, value] : integers) stat.values[slot].integer = value;
    return stat;
}

// The optional CR is appended to the text itself. The expected line still ends in a single CR, so
// a text that brings its own must not get a second one.
void Presence(int32 id, const char *text, bool carriageReturn = false)
{
    String string = {};
    InitString(&string, text, 0);
    if (carriageReturn)
        AppendText(&string, "\r");
    SKU::SetPresence(id, &string);
}

} // namespace

TEST_F(PresenceStatsTest, LinesLogged)
{
    const std::string presence = "User/Dummy/DummyPresence: SetPresence() # Set rich presence string to ";
    const std::string track    = "User/Dummy/DummyStats: TrackStat() # TrackStat ";
    SKU::StatInfo progress     = Stat(3, "Progress", {}, {});
    progress.values[0].progress = 0.5f;
    SKU::StatInfo unusedSlots   = Stat(0, "Unused", { { 0, "a" } }, {});

    struct Case {
        const char *what;
        std::function<void()> call;
        std::string lines;
    } cases[] = {
        { "presence with a closing CR", [] { Presence(3, "In Menu", true); }, presence + "In Menu\r\n\n" },
        { "presence with a percent sign", [] { Presence(4, "100% done"); }, presence + "100% done\r\n\n" },
        { "no presence text", [] { SKU::SetPresence(6, nullptr); }, presence + "\r\n\n" },
        { "empty presence", [] { Presence(5, ""); }, presence + "\r\n\n" },
        { "act clear",
          [] {
              // The numbers are logged in the reverse order of their slots: 1, 2, 3 in slots 4, 5,
              // 6 come out as 3, 2, 1.
              SKU::StatInfo stat = Stat(0, "ActClear", { { 0, "Hills" }, { 1, "Act 1" }, { 2, "Runner" } }, { { 4, 1 }, { 5, 2 }, { 6, 3 } });
              SKU::TryTrackStat(&stat);
          },
          track + "ActClear \r\n\nDUMMY TrackActClear(Hills, Act 1, Runner, 3, 2, 1)\n" },
        { "time-attack clear",
          [] {
              SKU::StatInfo stat = Stat(1, "TAClear", { { 0, "a" }, { 1, "b" }, { 2, "c" }, { 3, "d" } }, { { 4, 4242 } });
              SKU::TryTrackStat(&stat);
          },
          track + "TAClear \r\n\nDUMMY TrackTAClear(a, b, c, d, 4242)\n" },
        { "enemy defeat",
          [] {
              // Slot 3 is logged as a truth value, so 7 prints as true; the next case leaves it at
              // zero and gets false.
              SKU::StatInfo stat = Stat(2, "Enemy", { { 0, "x" }, { 1, "y" }, { 2, "z" } }, { { 3, 7 }, { 4, -1 }, { 5, 9 } });
              SKU::TryTrackStat(&stat);
          },
          track + "Enemy \r\n\nDUMMY TrackEnemyDefeat(x, y, z, true, -1, 9)\n" },
        { "enemy defeat, not true",
          [] {
              SKU::StatInfo stat = Stat(2, "Enemy", { { 0, "x" }, { 1, "y" }, { 2, "z" } }, {});
              SKU::TryTrackStat(&stat);
          },
          track + "Enemy \r\n\nDUMMY TrackEnemyDefeat(x, y, z, false, 0, 0)\n" },
        { "game progress", [&] { SKU::TryTrackStat(&progress); },
          track + "Progress \r\n\nDUMMY TrackGameProgress() -> 50.000000 percent complete\n" },
        { "texts left out", [&] { SKU::TryTrackStat(&unusedSlots); },
          track + "Unused \r\n\nDUMMY TrackActClear(a, (null), (null), 0, 0, 0)\n" },
        { "unknown kind, a percent sign in the name",
          [] {
              // An id without a line of its own logs only the TrackStat line. The "%s" in the name
              // must come out unchanged, which fails if the name is ever used as a format string.
              SKU::StatInfo stat = Stat(9, "50%s", {}, {});
              SKU::TryTrackStat(&stat);
          },
          track + "50%s \r\n\n" },
        { "disabled",
          [&] {
              // Statistics are enabled again within the same call, because the cases share one
              // core and the following one would otherwise run disabled.
              SKU::SetStatsEnabled(false);
              SKU::TryTrackStat(&progress);
              SKU::SetStatsEnabled(true);
          },
          "User/Dummy/DummyStats: TryTrackStat() # Track stat SKIPPED. Stats are disabled. \r\n\n" },
        { "no statistic", [] { SKU::TryTrackStat(nullptr); }, "" },
    };
    for (const Case &c : cases) EXPECT_EQ(Logged(c.call), c.lines) << c.what;

    // The last presence case has an empty text, yet its id 5 is stored, replacing the 6 of the
    // case before it.
    EXPECT_EQ(static_cast<SKU::DummyRichPresence *>(SKU::richPresence)->presenceID, 5);
}

TEST_F(PresenceStatsTest, EnabledFlagAndSceneLoads)
{
    EXPECT_TRUE(SKU::GetStatsEnabled());
    SKU::SetStatsEnabled(false);
    EXPECT_FALSE(SKU::GetStatsEnabled());
    Presence(8, "Level 2");
    // A scene load enables statistics again and keeps the presence id.
    SKU::userCore->StageLoad();
    EXPECT_TRUE(SKU::GetStatsEnabled());
    EXPECT_EQ(static_cast<SKU::DummyRichPresence *>(SKU::richPresence)->presenceID, 8);

    // A presence text longer than 255 characters logs its first 255.
    std::string longText(400, 'q');
    std::string line = Logged([&] { Presence(1, longText.c_str()); });
    // The 255 characters must be followed directly by the line ending; the check below rules out a
    // 256th.
    EXPECT_NE(line.find(std::string(255, 'q') + "\r\n"), std::string::npos);
    EXPECT_EQ(line.find(std::string(256, 'q')), std::string::npos);

    // Without the services the entries do nothing.
    SKU::ReleaseUserCore();
    // The flag was true just before the release, so false here is the answer given without a
    // service.
    EXPECT_FALSE(SKU::GetStatsEnabled());
    SKU::SetStatsEnabled(true);
    EXPECT_EQ(Logged([] { Presence(1, "x"); }), "");
}
