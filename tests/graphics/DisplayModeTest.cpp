/*
 * Runs lists of monitor modes through FilterDisplayModes and checks which ones stay, in what
 * order, and whether the configured full-screen size is among them. Each row's short modes are
 * widened to DisplayMode, filtered in place, then narrowed again from the front of the same array,
 * so that whole lists compare at once.
 */
#include <gtest/gtest.h>
#include "core/Types.hpp"
#include "graphics/RenderDevice.hpp"

#include <ostream>
#include <vector>

using namespace Zelk;

namespace
{

struct Mode {
    int32 width, height, hz;
    bool operator==(const Mode &) const = default;
};
// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of Mode;
// without it a failed comparison prints raw bytes.
void PrintTo(const Mode &m, std::ostream *os) { *os << m.width << "x" << m.height << "@" << m.hz; }

struct FilterCase {
    const char *what;
    std::vector<Mode> modes; // as the monitor reports them, in its order
    int32 fsWidth, fsHeight;
    std::vector<Mode> kept;
    // Expected true when a kept mode has the configured size, at whatever rate; 0 x 0 matches
    // none.
    bool matched;
};

} // namespace

// The usable full-screen modes: 59, 60 or at least 120 Hz with at least 480 lines, and a 60 Hz mode
// dropped whenever the mode kept just before it has 59 Hz, whatever the two sizes.
TEST(DisplayModes, FilterKeepsTheUsableModes)
{
    // In "a dropped mode between", 75 Hz and 400 lines both fail, so the last kept mode is still
    // the 59 Hz one and the final 60 Hz mode goes too.
    const FilterCase cases[] = {
        { "rates and heights", { { 1280, 720, 58 }, { 1280, 720, 61 }, { 1280, 720, 119 }, { 1280, 720, 75 }, { 1280, 720, 120 },
                                 { 640, 479, 60 }, { 640, 480, 60 }, { 640, 400, 144 } },
          640, 480, { { 1280, 720, 120 }, { 640, 480, 60 } }, true },
        { "59 then 60 of one size", { { 1920, 1080, 59 }, { 1920, 1080, 60 }, { 1920, 1080, 144 } },
          1920, 1080, { { 1920, 1080, 59 }, { 1920, 1080, 144 } }, true },
        { "59 then 60 of another size", { { 1280, 720, 59 }, { 1920, 1080, 60 } },
          1280, 720, { { 1280, 720, 59 } }, true },
        // The configured size only at 60 Hz after a 59 Hz mode is tested through that 59 Hz entry.
        { "dropped 60 is the configured size", { { 1280, 720, 59 }, { 1920, 1080, 60 } },
          1920, 1080, { { 1280, 720, 59 } }, false },
        { "a dropped mode between", { { 1280, 720, 59 }, { 1600, 900, 75 }, { 1600, 400, 60 }, { 1920, 1080, 60 } },
          0, 0, { { 1280, 720, 59 } }, false },
        { "every 60 after a 59", { { 1280, 720, 59 }, { 1280, 720, 60 }, { 1920, 1080, 60 } },
          0, 0, { { 1280, 720, 59 } }, false },
        { "60 then 59", { { 1920, 1080, 60 }, { 1280, 720, 59 } },
          1920, 1080, { { 1920, 1080, 60 }, { 1280, 720, 59 } }, true },
        { "another rate between", { { 1280, 720, 59 }, { 1280, 720, 144 }, { 1920, 1080, 60 } },
          1920, 1080, { { 1280, 720, 59 }, { 1280, 720, 144 }, { 1920, 1080, 60 } }, true },
        { "the configured size only at a dropped rate", { { 1280, 720, 75 }, { 1920, 1080, 60 } },
          1280, 720, { { 1920, 1080, 60 } }, false },
        { "no modes", {}, 1920, 1080, {}, false },
    };
    for (const FilterCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<DisplayMode> modes;
        for (const Mode &m : c.modes)
            modes.push_back(DisplayMode{ m.width, m.height, 8, 8, 8, m.hz });
        // Starts as the wrong answer, so a call that leaves the flag unwritten fails.
        bool32 matched = !c.matched;
        int32 count = FilterDisplayModes(modes.empty() ? nullptr : modes.data(), (int32)modes.size(), c.fsWidth, c.fsHeight, &matched);
        // A negative count would skip the loop below and let the "no modes" row pass.
        ASSERT_GE(count, 0);
        std::vector<Mode> kept;
        for (int32 m = 0; m < count; ++m)
            kept.push_back({ modes[m].width, modes[m].height, modes[m].refreshRate });
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ((bool)matched, c.matched);
    }
}
