#include <cstring>
#include <gtest/gtest.h>
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Palette.hpp"
#include "support/SavedGlobals.hpp"

#include <algorithm>
#include <vector>

using namespace Zelk;

namespace
{

// Builds the tables and gives the tint and mask inks known settings; puts them back afterwards.
class Ink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GenerateBlendLookupTable();
        saved.Save(maskColor, tintLookupTable);
        // The tint used here inverts every bit, so its effect is easy to predict.
        tint.resize(0x10000);
        for (uint32 i = 0; i < 0x10000; ++i)
            tint[i] = (uint16)~i;
        SetTintLookupTable(tint.data());
        SetPaletteMask(0x000000);
    }
    void TearDown() override { saved.Restore(); }

    // Runs one ink over three copies of dst, one through each entry point of the kernel: the
    // flat-colour pixel, the per-pixel source colour and the flat span. Returns false when the
    // pre-check refused the call.
    bool Apply(int32 ink, int32 alpha, uint16 src, uint16 out[3])
    {
        InkState state;
        if (!PrepareInk(&state, ink, alpha))
            return false;
        SetInkColor(&state, src);
        DispatchInk(state.ink, [&](auto k) {
            constexpr int32 I = decltype(k)::value;
            InkFlatPixel<I>(&out[0], state);
            InkPixel<I>(&out[1], src, state);
            InkSpan<I>(&out[2], 1, state);
        });
        return true;
    }

    ZelkTest::SavedGlobals saved;
    std::vector<uint16> tint;
};

struct InkCase {
    int32 ink;
    int32 alpha;
    uint16 dst;
    uint16 src;
    uint16 expected;
    bool drawn; // whether the pre-check lets the call draw
};

// 5-bit channels: r = p >> 11, g = (p >> 6) & 31, b = p & 31. blend[a][v] = (a * v) >> 8,
// sub[a][v] = (a * (31 - v)) >> 8. 0x8410 is r 16, g 16 (6-bit 32), b 16.
const InkCase inkCases[] = {
    // INK_NONE ignores alpha: D = S.
    { INK_NONE, 0, 0x1234, 0xF81F, 0xF81F, true },
    { INK_NONE, 128, 0x1234, 0xF81F, 0xF81F, true },
    { INK_NONE, 255, 0xFFFF, 0x0000, 0x0000, true },
    // INK_BLEND: ((D >> 1) & 0x7BEF) + ((S >> 1) & 0x7BEF), alpha ignored.
    { INK_BLEND, 0, 0xFFFF, 0x0000, 0x7BEF, true },
    { INK_BLEND, 128, 0xF800, 0x07FF, 0x7800 + 0x03EF, true },
    { INK_BLEND, 255, 0x8410, 0x8410, 0x8410, true },
    // INK_ALPHA: c = blend[A][S_c] + blend[255 - A][D_c].
    { INK_ALPHA, 0, 0x0000, 0xFFFF, 0x0000, false },
    { INK_ALPHA, 128, 0x0000, 0xFFFF, (15 << 11) | (15 << 6) | 15, true },         // 0x7BCF
    { INK_ALPHA, 128, 0x8410, 0xF800, (22 << 11) | (7 << 6) | 7, true },           // r 15 + 7, g 0 + 7, b 0 + 7
    { INK_ALPHA, 255, 0x0000, 0xFFFF, 0xF79E, true },                               // 30 per channel, green bit 5 clear
    { INK_ALPHA, 255, 0xFFFF, 0x0000, 0x0000, true },                               // blend[0][31] = 0
    { INK_ALPHA, 256, 0x0000, 0xFFFF, 0xFFFF, true },                               // drawn as INK_NONE
    // INK_ADD: each channel (D & mask) + (blend[A][S_c] << shift), saturated.
    { INK_ADD, 0, 0x0000, 0xFFFF, 0x0000, false },
    { INK_ADD, 128, 0x8410, 0xFFFF, 0xF800 | 0x7C0 | 0x1F, true },                  // r 16 + 15 = 31, g 0x400 + 0x3C0, b 16 + 15
    { INK_ADD, 255, 0x0000, 0xFFFF, (30 << 11) | (30 << 6) | 30, true },           // red 30, green 60 of 63, blue 30
    { INK_ADD, 255, 0xFFFF, 0xFFFF, 0xFFFF, true },                                 // saturates, green bit 5 kept
    { INK_ADD, 300, 0x0000, 0xFFFF, 0xF79E, true },                                 // as alpha 255
    // INK_SUBTRACT: each channel (D & mask) - (sub[A][S_c] << shift), floored at 0.
    { INK_SUBTRACT, 0, 0xFFFF, 0x0000, 0xFFFF, false },
    { INK_SUBTRACT, 128, 0x8410, 0x0000, (1 << 11) | (1 << 6) | 1, true },          // sub[128][0] = 15: 16 - 15
    { INK_SUBTRACT, 255, 0xFFFF, 0x0000, (1 << 11) | (3 << 5) | 1, true },          // red 1, green 3 of 63, blue 1
    { INK_SUBTRACT, 255, 0x1234, 0xFFFF, 0x1234, true },                            // white removes nothing
    { INK_SUBTRACT, 300, 0xFFFF, 0x0000, 0x0861, true },                            // as alpha 255
    // INK_TINT: D = tint[D] (here ~D), source and alpha ignored.
    { INK_TINT, 0, 0x1234, 0xF81F, 0xEDCB, true },
    { INK_TINT, 128, 0x0000, 0xF81F, 0xFFFF, true },
    { INK_TINT, 255, 0xFFFF, 0xF81F, 0x0000, true },
    // INK_MASKED (mask 0): written only where D == mask.
    { INK_MASKED, 0, 0x0000, 0xF81F, 0xF81F, true },
    { INK_MASKED, 128, 0x0001, 0xF81F, 0x0001, true },
    { INK_MASKED, 255, 0x0000, 0x1234, 0x1234, true },
    // INK_UNMASKED (mask 0): written only where D != mask.
    { INK_UNMASKED, 0, 0x0001, 0xF81F, 0xF81F, true },
    { INK_UNMASKED, 128, 0x0000, 0xF81F, 0x0000, true },
    { INK_UNMASKED, 255, 0xFFFF, 0x1234, 0x1234, true },
    // Ink values outside 0-7 pass the pre-check but write nothing.
    { 8, 255, 0x1234, 0xF81F, 0x1234, true },
    { -1, 128, 0x1234, 0xF81F, 0x1234, true },
};

} // namespace

TEST_F(Ink, EveryInkOverKnownPixels)
{
    for (const InkCase &c : inkCases) {
        SCOPED_TRACE(testing::Message() << "ink " << c.ink << " alpha " << c.alpha << " dst 0x" << std::hex << c.dst
                                        << " src 0x" << c.src);
        uint16 out[3] = { c.dst, c.dst, c.dst };
        EXPECT_EQ(Apply(c.ink, c.alpha, c.src, out), c.drawn);
        EXPECT_EQ(out[0], c.expected);
        EXPECT_EQ(out[1], c.expected);
        EXPECT_EQ(out[2], c.expected);
    }
}

TEST_F(Ink, PreCheck)
{
    InkState state;
    // Alpha above 255 turns the alpha ink into a plain copy; add and subtract clamp it to 255.
    ASSERT_TRUE(PrepareInk(&state, INK_ALPHA, 1000));
    EXPECT_EQ(state.ink, INK_NONE);
    ASSERT_TRUE(PrepareInk(&state, INK_ADD, 1000));
    EXPECT_EQ(state.alphaRow, &blendLookupTable[255 * 32]);
    EXPECT_FALSE(PrepareInk(&state, INK_SUBTRACT, -4));
    // Inks that ignore alpha accept any value and still get rows inside the tables.
    ASSERT_TRUE(PrepareInk(&state, INK_BLEND, -70000));
    EXPECT_EQ(state.alphaRow, &blendLookupTable[0]);
    EXPECT_EQ(state.invAlphaRow, &blendLookupTable[255 * 32]);

    // No tint table: the tint ink draws nothing and does not fail.
    tintLookupTable = nullptr;
    EXPECT_FALSE(PrepareInk(&state, INK_TINT, 255));
    uint16 out[3] = { 0x1234, 0x1234, 0x1234 };
    EXPECT_FALSE(Apply(INK_TINT, 255, 0, out));
    EXPECT_EQ(out[0], 0x1234);
}

namespace
{

// The alpha, additive and subtractive inks of source src at alpha a over destination d in plain
// arithmetic, without the tables.
int32 ChannelFormula(int32 ink, int32 a, uint16 src, int32 d)
{
    auto bl = [](int32 al, int32 v) { return (al * v) >> 8; };
    auto sb = [](int32 al, int32 v) { return (al * (31 - v)) >> 8; };
    const int32 sr = src >> 11, sg = (src >> 6) & 31, sbv = src & 31;
    const int32 dr = d >> 11, dg = (d >> 6) & 31, db = d & 31;
    if (ink == INK_ALPHA)
        return ((bl(a, sr) + bl(255 - a, dr)) << 11) | ((bl(a, sg) + bl(255 - a, dg)) << 6) | (bl(a, sbv) + bl(255 - a, db));
    if (ink == INK_ADD)
        return std::min(0xF800, (d & 0xF800) + (bl(a, sr) << 11)) | std::min(0x7E0, (d & 0x7E0) + (bl(a, sg) << 6)) |
               std::min(0x1F, (d & 0x1F) + bl(a, sbv));
    return std::max(0, (d & 0xF800) - (sb(a, sr) << 11)) | std::max(0, (d & 0x7E0) - (sb(a, sg) << 6)) | std::max(0, (d & 0x1F) - sb(a, sbv));
}

} // namespace

TEST_F(Ink, KernelMatchesChannelFormulasForEveryDestination)
{
    // The channel formulas in plain arithmetic, without the tables, over every destination pixel.
    const uint16 src = 0x5A3C;
    const int32 a = 77;

    for (int32 ink : { INK_ALPHA, INK_ADD, INK_SUBTRACT }) {
        InkState state;
        ASSERT_TRUE(PrepareInk(&state, ink, a));
        SetInkColor(&state, src);
        std::vector<uint16> flat(0x10000), pixel(0x10000);
        for (int32 d = 0; d < 0x10000; ++d)
            flat[d] = pixel[d] = (uint16)d;
        DispatchInk(ink, [&](auto k) {
            constexpr int32 I = decltype(k)::value;
            InkSpan<I>(flat.data(), 0x10000, state);
            for (int32 d = 0; d < 0x10000; ++d)
                InkPixel<I>(&pixel[d], src, state);
        });

        int32 mismatches = 0;
        for (int32 d = 0; d < 0x10000; ++d) {
            const int32 want = ChannelFormula(ink, a, src, d);
            if (flat[d] != want || pixel[d] != want)
                ++mismatches;
        }
        EXPECT_EQ(mismatches, 0) << "ink " << ink;
    }
}

// The same formulas at every alpha, with each vector width the processor has: four rows of 64
// destinations that hold every value of each channel, as one rectangle (so the wide loops take it)
// whose pitch of 67 starts each row at another place, and a few sources.
TEST_F(Ink, FlatRowsMatchChannelFormulasAtEveryAlphaAndWidth)
{
    saved.Save(fillStoreWidth);
    const int32 pitch = 67, count = 64, rows = 4;
    auto destination = [](int32 x) { return (int32)(((x & 31) << 11) | (x << 5) | (31 - (x & 31))); };
    std::vector<uint16> pixels(pitch * rows);
    int32 failures = 0;
    for (int32 width : { 16, 32, 64 }) {
        if (width > ProcessorFillWidth())
            continue;
        fillStoreWidth = width;
        for (int32 ink : { INK_ALPHA, INK_ADD, INK_SUBTRACT }) {
            for (int32 a = 1; a <= 255; ++a) {
                for (uint16 src : { 0x0000, 0xFFFF, 0x5A3C, 0x8410, 0x07E0 }) {
                    InkState state;
                    ASSERT_TRUE(PrepareInk(&state, ink, a));
                    SetInkColor(&state, src);
                    for (int32 i = 0; i < pitch * rows; ++i)
                        pixels[i] = (uint16)destination(i % pitch);
                    DispatchInk(ink, [&](auto k) { InkRows<decltype(k)::value>(pixels.data(), pitch, count, rows, state); });
                    int32 wrong = 0;
                    for (int32 i = 0; i < pitch * rows; ++i) {
                        const int32 d = destination(i % pitch);
                        wrong += pixels[i] != (i % pitch < count ? ChannelFormula(ink, a, src, d) : d);
                    }
                    if (wrong && ++failures <= 8)
                        ADD_FAILURE() << wrong << " pixels wrong: ink " << ink << " alpha " << a << " source 0x" << std::hex << src << std::dec
                                      << ", " << width << "-byte vectors";
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST_F(Ink, SpansWriteEachPixelOnceAndStayInRange)
{
    // A span through the blend ink written twice over would mix twice; the pixels around it stay.
    uint16 row[8] = { 0xAAAA, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xAAAA };
    InkState state;
    ASSERT_TRUE(PrepareInk(&state, INK_BLEND, 0));
    SetInkColor(&state, 0x0000);
    DrawInkSpan(&row[1], 6, state);
    EXPECT_EQ(row[0], 0xAAAA);
    for (int32 i = 1; i < 7; ++i)
        EXPECT_EQ(row[i], 0x7BEF);
    EXPECT_EQ(row[7], 0xAAAA);
    DrawInkSpan(&row[1], 0, state);
    DrawInkSpan(&row[1], -3, state);
    EXPECT_EQ(row[1], 0x7BEF);

    // Masked spans pick out the pixels equal to the mask, unmasked the others.
    uint16 masked[4] = { 0x07E0, 0x0000, 0x07E0, 0xFFFF };
    uint16 unmasked[4] = { 0x07E0, 0x0000, 0x07E0, 0xFFFF };
    SetPaletteMask(0x00FF00);
    ASSERT_TRUE(PrepareInk(&state, INK_MASKED, 0));
    SetInkColor(&state, 0x1234);
    DrawInkSpan(masked, 4, state);
    ASSERT_TRUE(PrepareInk(&state, INK_UNMASKED, 0));
    SetInkColor(&state, 0x1234);
    DrawInkSpan(unmasked, 4, state);
    const uint16 wantMasked[4] = { 0x1234, 0x0000, 0x1234, 0xFFFF };
    const uint16 wantUnmasked[4] = { 0x07E0, 0x1234, 0x07E0, 0x1234 };
    EXPECT_EQ(memcmp(masked, wantMasked, sizeof(masked)), 0);
    EXPECT_EQ(memcmp(unmasked, wantUnmasked, sizeof(unmasked)), 0);

    // A mask no 16-bit pixel can equal (set by hand past RGB565).
    maskColor = 0x107E0;
    ASSERT_TRUE(PrepareInk(&state, INK_MASKED, 0));
    SetInkColor(&state, 0x1234);
    uint16 none[2] = { 0x07E0, 0x0000 };
    DrawInkSpan(none, 2, state);
    InkFlatPixel<INK_MASKED>(&none[0], state);
    EXPECT_EQ(none[0], 0x07E0);
    EXPECT_EQ(none[1], 0x0000);
    ASSERT_TRUE(PrepareInk(&state, INK_UNMASKED, 0));
    SetInkColor(&state, 0x1234);
    DrawInkSpan(none, 2, state);
    EXPECT_EQ(none[0], 0x1234);
    EXPECT_EQ(none[1], 0x1234);
}
