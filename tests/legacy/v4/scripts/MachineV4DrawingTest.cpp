// The v4 title-card opcode on one-pixel letter frames: which frame each character of the stage title
// takes and where, for each alignment, with and without a capital first letter.
#include "core/Types.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "support/LegacyDrawFixture.hpp"
#include "support/LegacyFixture.hpp"

#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v4/scripts/MachineV4.hpp"

#include <cstring>
#include <initializer_list>
#include <tuple>

using namespace Zelk;
using namespace ZelkTest;

namespace
{

// One drawn pixel: where, and which 1 x 1 frame drew it.
typedef std::tuple<int32, int32, int32> Dot;

class MachineV4Drawing : public LegacyFixture, public LegacyDrawState
{
protected:
    void SetUp() override
    {
        LegacyFixture::SetUp();
        SetUpDrawing();
        // Sheet 2: 16 x 8 pixels, each its own index 1-128; frame k of the type is pixel k.
        Sheet(2, 16, 8, 0x200, [](int32 x, int32 y) { return (uint8)(1 + x + 16 * y); });
        script.spriteSheetID   = 2;
        script.frameListOffset = 100;
        for (int32 k = 0; k < 128; ++k) Legacy::scriptFrames[100 + k] = { k % 16, k / 16, 1, 1, 0, 0, 0, 0 };
    }
    void TearDown() override
    {
        memset(Legacy::scriptFrames, 0, sizeof(Legacy::scriptFrames));
        memset(Legacy::titleCardText, 0, sizeof(Legacy::titleCardText));
        Legacy::titleCardWord2 = 0;
        TearDownDrawing();
        LegacyFixture::TearDown();
    }

    // The frame-numbered pixels DrawActName draws with the registers, left to right.
    std::vector<Dot> Drawn(std::initializer_list<int32> registers)
    {
        int32 o[16] = {};
        std::copy(registers.begin(), registers.end(), o);
        Legacy::v4::OpcodeContext context = { o, &entity, &script, Legacy::v4::EVENT_DRAW };
        Fill(kBackground);
        EXPECT_TRUE(Legacy::v4::RunOpcode(Legacy::v4::OP_DRAW_ACT_NAME, context));
        std::vector<Dot> dots;
        for (int32 x = 0; x < kPitch; ++x)
            for (int32 y = 0; y < kLines; ++y) {
                const uint16 c = Px(x, y);
                if (c != kBackground)
                    dots.emplace_back(x, y, ((c >> 2) & 0xFF) - 1);
            }
        return dots;
    }
    // Dots on line 20 at (x, frame).
    static std::vector<Dot> At(std::initializer_list<std::pair<int32, int32>> xf)
    {
        std::vector<Dot> dots;
        for (const auto &[x, f] : xf) dots.emplace_back(x, 20, f);
        return dots;
    }

    Legacy::v4::ObjectScript script{};
    Legacy::v4::Entity entity{};
};

} // namespace

TEST_F(MachineV4Drawing, TitleWordsByAlignmentAndCapital)
{
    // Letters 'A' = frame 0, digits '0' = 26; each character 1 wide, 1 apart; the second word starts
    // at "A-B 1".
    strcpy(Legacy::titleCardText, "RED SKY-A-B 1");
    Legacy::titleCardWord2 = 8;
    // f, x, y, align, capital, spaceWidth, spacing
    EXPECT_EQ(Drawn({ 0, 2, 20, 1, 0, 5, 1 }), At({ { 2, 17 }, { 4, 4 }, { 6, 3 }, { 8, 0 }, { 10, 18 }, { 12, 10 }, { 14, 24 } }));
    // A capital: the first character from f, the rest 26 frames on.
    EXPECT_EQ(Drawn({ 0, 2, 20, 1, 1, 5, 1 }), At({ { 2, 17 }, { 4, 30 }, { 6, 29 }, { 8, 26 }, { 10, 44 }, { 12, 36 }, { 14, 50 } }));
    // The second word draws its hyphen and its space as frame offset 0, and takes the capital rule too.
    EXPECT_EQ(Drawn({ 0, 2, 20, 2, 0, 5, 1 }), At({ { 2, 0 }, { 4, 0 }, { 6, 1 }, { 8, 0 }, { 10, 27 } }));
    EXPECT_EQ(Drawn({ 0, 2, 20, 2, 1, 5, 1 }), At({ { 2, 0 }, { 4, 26 }, { 6, 27 }, { 8, 26 }, { 10, 53 } }));
    // Only a capital value of 1 asks for it.
    EXPECT_EQ(Drawn({ 0, 2, 20, 2, 2, 5, 1 }), Drawn({ 0, 2, 20, 2, 0, 5, 1 }));
    EXPECT_EQ(Drawn({ 0, 2, 20, 1, -1, 5, 1 }), Drawn({ 0, 2, 20, 1, 0, 5, 1 }));
    // The first word right to left, ending at x; no capital rule, a space moves by its width.
    EXPECT_EQ(Drawn({ 0, 30, 20, 0, 1, 5, 1 }), At({ { 12, 17 }, { 14, 4 }, { 16, 3 }, { 24, 18 }, { 26, 10 }, { 28, 24 } }));
    EXPECT_EQ(Drawn({ 0, 2, 20, 3, 1, 5, 1 }), std::vector<Dot>{});
}
