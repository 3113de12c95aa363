/*
 * Checks the circle lookups, their inverse tables and the pseudo-random generator against exact
 * expected integers. The fixture fills the tables once for the whole suite, and the tests then
 * read them through the lookup functions or directly as arrays. The random seed is shared global
 * state, so tests that depend on its value set it first, and the fixture member puts it back
 * afterwards. The test that empties the tables must fill them again before it ends, because
 * nothing else does so between tests.
 */
#include <cstdlib>
#include <gtest/gtest.h>

#include "core/Math.hpp"
#include "core/Types.hpp"
#include "support/SavedGlobals.hpp"

#include <algorithm>
#include <climits>
#include <ctime>
#include <vector>

using namespace Zelk;

namespace
{

// Fills the tables once for the suite; every test keeps the global seed as it found it.
class MathTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // This runs before a fixture object exists, so the saved member cannot cover it. Filling
        // the tables also writes a new seed, hence the copy by hand.
        int32 seed = randSeed;
        CalculateTrigAngles();
        Legacy::CalculateTrigAnglesM7();
        randSeed = seed;
    }

    // A new fixture object is made for each test, so the seed is captured afresh before the test
    // body starts.
    ZelkTest::SavedGlobals saved{ randSeed };
};

// One row of a table-driven check. The function pointer lets a single loop call lookups of
// different circle sizes, and the name serves the failure message.
struct Lookup {
    const char *name;
    int32 (*function)(int32);
    int32 argument;
    int32 expected;
};

TEST_F(MathTest, CircleLookupsHaveExactQuarterPointsAndWrap)
{
    // The number in a function's name is the steps in a full turn, so a quarter turn is 256, 128
    // or 64. Other arguments wrap: -256 lands on step 768, and INT_MIN is a multiple of 1024 and
    // so lands on step 0.
    const Lookup cases[] = {
        { "Sin1024", Sin1024, 0, 0 },        { "Sin1024", Sin1024, 256, 1024 },  { "Sin1024", Sin1024, 512, 0 },
        { "Sin1024", Sin1024, 768, -1024 },  { "Sin1024", Sin1024, 1024, 0 },    { "Sin1024", Sin1024, -256, -1024 },
        { "Cos1024", Cos1024, 0, 1024 },     { "Cos1024", Cos1024, 256, 0 },     { "Cos1024", Cos1024, 512, -1024 },
        { "Cos1024", Cos1024, 768, 0 },      { "Cos1024", Cos1024, INT_MIN, 1024 },
        { "Sin512", Sin512, 128, 512 },      { "Sin512", Sin512, 384, -512 },    { "Cos512", Cos512, 256, -512 },
        { "Cos512", Cos512, 512, 512 },      { "Sin512", Sin512, -128, -512 },
        { "Sin256", Sin256, 64, 256 },       { "Sin256", Sin256, 192, -256 },    { "Cos256", Cos256, 0, 256 },
        { "Cos256", Cos256, 128, -256 },     { "Cos256", Cos256, 64, 0 },        { "Sin256", Sin256, -64, -256 },
        // Values toward zero, not rounded or floored: cos(2pi/1024) * 1024 = 1023.98, sin(513pi/512) * 1024 = -6.28.
        { "Cos1024", Cos1024, 1, 1023 },     { "Sin1024", Sin1024, 513, -6 },
        // Single precision: tanf(pi/4) lands a hair above 1 in floats and gives 1024 (double gives 1023).
        { "Tan1024", Tan1024, 128, 1024 },   { "Tan1024", Tan1024, 255, 166884 },
        { "Tan1024", Tan1024, 0, 0 },        { "Tan1024", Tan1024, 512, 0 },
    };
    for (const Lookup &c : cases)
        EXPECT_EQ(c.function(c.argument), c.expected) << c.name << "(" << c.argument << ")";

    // A quarter turn in both units: 256 on one side, 512 / 2 on the other.
    EXPECT_EQ(Sin256(64), Sin512(128) / 2);
}

TEST_F(MathTest, TablesOf256StepsAreTheHalvedEvenEntriesOf512)
{
    // The shift rounds odd negative entries down, where a division would round toward zero: -5 >>
    // 1 is -3, but -5 / 2 is -2.
    for (int32 i = 0; i < 0x100; ++i) {
        ASSERT_EQ(sin256LookupTable[i], sin512LookupTable[i * 2] >> 1) << i;
        ASSERT_EQ(cos256LookupTable[i], cos512LookupTable[i * 2] >> 1) << i;
        ASSERT_EQ(tan256LookupTable[i], tan512LookupTable[i * 2] >> 1) << i;
    }
}

TEST_F(MathTest, TangentPolesAreClampedToTheInt32Range)
{
    // The float angle of a quarter turn sits just past it, so the tangent is a huge negative value.
    EXPECT_EQ(Tan1024(256), INT32_MIN);
    EXPECT_EQ(Tan1024(768), INT32_MIN);
    EXPECT_EQ(Tan512(128), INT32_MIN);
    EXPECT_EQ(Tan512(384), INT32_MIN);
    // The 256-step pole is entry 128 of the 512-step table shifted right once, so it holds half
    // the clamp value and not the clamp itself.
    EXPECT_EQ(Tan256(64), INT32_MIN >> 1);
    EXPECT_EQ(Tan256(192), INT32_MIN >> 1);
}

TEST_F(MathTest, ArcSineAndCosineBoundsAndMirror)
{
    // The largest ratio that is looked up is one below the number in the name: 255 gives a quarter
    // turn of 64, while 256 is already out of range and gives 0.
    const Lookup cases[] = {
        { "ASin256", ASin256, 256, 0 },           { "ASin256", ASin256, -255, -64 },
        { "ASin256", ASin256, 255, 64 },          { "ASin256", ASin256, 0, 0 },
        { "ASin256", ASin256, -256, 0 },          { "ACos256", ACos256, 0, 64 },
        { "ACos256", ACos256, 255, 0 },           { "ASin512", ASin512, 511, 128 },
        { "ACos512", ACos512, 0, 128 },           { "ASin512", ASin512, 512, 0 },
        { "ASin1024", ASin1024, 1023, 256 },      { "ACos1024", ACos1024, 0, 256 },
        { "ACos1024", ACos1024, 1023, 0 },        { "ASin1024", ASin1024, -1023, -256 },
        // Below the negative bound the mirror of "above the bound" holds: 0, never a read outside.
        { "ASin1024", ASin1024, -1024, 0 },       { "ASin1024", ASin1024, -2000, 0 },
        { "ASin1024", ASin1024, INT32_MIN, 0 },   { "ACos512", ACos512, INT32_MIN, 0 },
        { "ASin256", ASin256, INT32_MAX, 0 },     { "ACos256", ACos256, -100000, 0 },
    };
    for (const Lookup &c : cases)
        EXPECT_EQ(c.function(c.argument), c.expected) << c.name << "(" << c.argument << ")";

    // A negative ratio is minus the value at the positive ratio.
    EXPECT_EQ(ACos1024(-500), -ACos1024(500));
    EXPECT_EQ(ASin512(-300), -ASin512(300));
}

TEST_F(MathTest, ArcTangentTableSpansAQuarterTurn)
{
    // The index is x * 256 + y, so multiples of 256 lie on the x axis and the first 256 entries on
    // the y axis. Entry 0 belongs to both axes and is checked separately.
    for (int32 k = 1; k < 0x100; ++k) {
        ASSERT_EQ(arcTan256LookupTable[k * 0x100 + k], 32) << "diagonal " << k;
        ASSERT_EQ(arcTan256LookupTable[k * 0x100], 0) << "x axis " << k;
        ASSERT_EQ(arcTan256LookupTable[k], 64) << "y axis " << k;
    }
    EXPECT_EQ(arcTan256LookupTable[0], 0);
}

TEST_F(MathTest, ArcTanLookupQuadrantsAndLargeVectors)
{
    struct Case {
        int32 x, y;
        uint8 expected;
    };
    // The table covers one quadrant and the signs of x and y place the result: (-1, 1) gives 128 -
    // 32 = 96 and (-1, -1) gives 128 + 32 = 160. Large vectors are scaled down first, which is why
    // the small y beside 0x10000 vanishes.
    const Case cases[] = {
        { 1, 0, 0 },      { 0, 1, 64 },     { -1, 0, 128 },   { 0, -1, 192 },  { 0, 0, 128 },
        { 1, 1, 32 },     { -1, 1, 96 },    { -1, -1, 160 },  { 1, -1, 224 },
        { 4096, 4096, 32 }, { -4096, 4096, 96 }, { 0x10000, 0x10, 0 }, { 1000, 2000, 45 },
        { INT32_MAX, INT32_MAX, 32 }, { INT32_MIN, 0, 128 }, { 0, INT32_MIN, 192 },
        { INT32_MIN, INT32_MIN, 160 },
        // |INT32_MIN| is one more than INT32_MAX: scaled to (128, 127) the angle is 31 from the axis.
        { INT32_MIN, INT32_MAX, 97 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(ArcTanLookup(c.x, c.y), c.expected) << "(" << c.x << ", " << c.y << ")";
}

TEST_F(MathTest, M7TablesUseFixedQuarterPoints)
{
    using namespace Legacy;
    EXPECT_EQ(cosM7LookupTable[0], 4096);
    EXPECT_EQ(sinM7LookupTable[0], 0);
    EXPECT_EQ(sinM7LookupTable[128], 4096);
    EXPECT_EQ(cosM7LookupTable[256], -4096);
    EXPECT_EQ(sinM7LookupTable[384], -4096);
    EXPECT_EQ(cosM7LookupTable[128], 0);
    EXPECT_EQ(cosM7LookupTable[384], 0);
    EXPECT_EQ(sinM7LookupTable[1], 50); // sin(pi/256) * 4096 = 50.26
    // Step 255 is one short of the half turn at 256, so it mirrors step 1.
    EXPECT_EQ(sinM7LookupTable[255], 50);
}

// Golden values worked by hand from s = s * 1103515245 + 12345 (mod 2^32). From seed 0:
// s1 = 0x00003039, s2 = 0xD3DC167E, s3 = 0xA70427DF; the 11-bit fields (s >> 16) & 0x7FF are
// 0x000, 0x3DC and 0x704, so r = ((0 << 10 ^ 0x3DC) << 10) ^ 0x704 = 0xF7704 = 1013508.
TEST_F(MathTest, RandFollowsTheThreeStepGenerator)
{
    const int32 seedAfterZero = (int32)0xA70427DFu;

    SetRandSeed(0);
    EXPECT_EQ(Rand(0, 100), 8); // 1013508 mod 100
    EXPECT_EQ(randSeed, seedAfterZero);

    // With the bounds swapped, 0 is still the lower one: 1013508 mod 10 is 8.
    SetRandSeed(0);
    EXPECT_EQ(Rand(10, 0), 8) << "the bounds are taken in either order";

    SetRandSeed(0);
    EXPECT_EQ(Rand(5, 5), 5);
    EXPECT_EQ(randSeed, seedAfterZero) << "equal bounds still advance the seed";

    SetRandSeed(0);
    // Each call advances the seed by three steps, so the final seed is nine steps after 0. The
    // first value is 1013508 mod 1000 = 508.
    const int32 sequence[] = { 508, 103, 482 };
    for (int32 expected : sequence)
        EXPECT_EQ(Rand(0, 1000), expected);
    EXPECT_EQ(randSeed, -1353011855);

    // Seed 12345 continues from s1 of seed 0: fields 0x3DC, 0x704, 0x665 give r = 0x3DDC1665.
    SetRandSeed(12345);
    // 0x3DDC1665 is 1037833829, whose remainder by the width 100 is 29, so the expected value is
    // -50 + 29 = -21.
    EXPECT_EQ(Rand(-50, 50), -50 + (int32)(0x3DDC1665u % 100u));

    // The full int32 span is 2^32 - 1 wide: it must not overflow into a negative modulus.
    SetRandSeed(42);
    EXPECT_EQ(Rand(INT32_MIN, INT32_MAX), INT32_MIN + 0x289A27A5);
    SetRandSeed(42);
    EXPECT_EQ(Rand(INT32_MAX, INT32_MIN), INT32_MIN + 0x289A27A5);
}

TEST_F(MathTest, RandStaysInsideItsBounds)
{
    SetRandSeed(7);
    // The upper bound is excluded in either argument order: 10 and 0 give 0 to 9, and -3 and -1
    // give -3 or -2.
    for (int32 i = 0; i < 2000; ++i) {
        int32 value = Rand(10, 0);
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 9);
        value = Rand(-3, -1);
        ASSERT_GE(value, -3);
        ASSERT_LE(value, -2);
    }
}

TEST_F(MathTest, RandSeededUsesOnlyTheCallersSeed)
{
    SetRandSeed(99);
    // Two separate seeds with the same start must give the same value and end in the same state,
    // which shows that no hidden state is carried between the calls.
    int32 a = 0, b = 0;
    int32 first  = RandSeeded(0, 100, &a);
    int32 second = RandSeeded(0, 100, &b);
    EXPECT_EQ(first, 8);
    EXPECT_EQ(first, second);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, (int32)0xA70427DFu);
    EXPECT_EQ(randSeed, 99) << "the global seed is not touched";

    int32 seed = 5;
    EXPECT_EQ(RandSeeded(3, 3, &seed), 3);
    EXPECT_NE(seed, 5);

    // Without a seed the result is 0 even where 0 lies outside the bounds, as with 50 and 100.
    EXPECT_EQ(RandSeeded(0, 100, nullptr), 0);
    EXPECT_EQ(RandSeeded(50, 100, nullptr), 0);
    EXPECT_EQ(randSeed, 99);
}

TEST_F(MathTest, CalculateTrigAnglesSeedsFromTheTimeSeededGenerator)
{
    // The clock may tick during the call, so the two readings bracket it and the loop tries the
    // seed of each second between them.
    time_t before = time(nullptr);
    CalculateTrigAngles();
    int32 seeded = randSeed;
    time_t after = time(nullptr);

    std::vector<int32> candidates;
    for (time_t t = before; t <= after; ++t) {
        srand((unsigned)t);
        candidates.push_back(rand());
    }
    EXPECT_NE(std::find(candidates.begin(), candidates.end(), seeded), candidates.end());
}

TEST_F(MathTest, ClearZeroesEveryTableButM7)
{
    std::vector<int32> saved1024(sin1024LookupTable, sin1024LookupTable + 0x400);
    std::vector<int32> savedM7(Legacy::cosM7LookupTable, Legacy::cosM7LookupTable + 0x200);

    // Clearing resets the seed along with the tables, but leaves the M7 tables alone.
    ClearTrigLookupTables();
    EXPECT_EQ(randSeed, 0);
    EXPECT_EQ(Sin1024(256), 0);
    EXPECT_EQ(Cos512(0), 0);
    EXPECT_EQ(Cos256(0), 0);
    EXPECT_EQ(Tan1024(128), 0);
    EXPECT_EQ(ASin1024(1023), 0);
    EXPECT_EQ(ACos512(0), 0);
    EXPECT_EQ(ACos256(0), 0);
    EXPECT_EQ(ArcTanLookup(0, 1), 128); // the table reads 0, the quadrant rule gives 128 + 0
    EXPECT_EQ(Legacy::cosM7LookupTable[0], 4096);
    EXPECT_TRUE(std::equal(savedM7.begin(), savedM7.end(), Legacy::cosM7LookupTable));

    // The suite fills the tables only once, so a test that runs after this one would read zeros
    // without this call.
    CalculateTrigAngles();
    EXPECT_TRUE(std::equal(saved1024.begin(), saved1024.end(), sin1024LookupTable)) << "refilling gives the same tables";
}

} // namespace
