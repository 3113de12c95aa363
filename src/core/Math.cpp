// Integer trigonometry, the arctangent table and the deterministic random numbers.
#include "core/Math.hpp"
#include "core/Types.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

using namespace Zelk;

int32 Zelk::sin1024LookupTable[0x400];
int32 Zelk::cos1024LookupTable[0x400];
int32 Zelk::tan1024LookupTable[0x400];
int32 Zelk::asin1024LookupTable[0x400];
int32 Zelk::acos1024LookupTable[0x400];
int32 Zelk::sin512LookupTable[0x200];
int32 Zelk::cos512LookupTable[0x200];
int32 Zelk::tan512LookupTable[0x200];
int32 Zelk::asin512LookupTable[0x200];
int32 Zelk::acos512LookupTable[0x200];
int32 Zelk::sin256LookupTable[0x100];
int32 Zelk::cos256LookupTable[0x100];
int32 Zelk::tan256LookupTable[0x100];
int32 Zelk::asin256LookupTable[0x100];
int32 Zelk::acos256LookupTable[0x100];
uint8 Zelk::arcTan256LookupTable[0x100 * 0x100];
int32 Zelk::randSeed = 0;
int32 Zelk::Legacy::sinM7LookupTable[0x200];
int32 Zelk::Legacy::cosM7LookupTable[0x200];

namespace
{

// Every table is built in single precision: the values game logic has always seen depend on it.
constexpr float kPi = 3.14159265358979323846f;

// Converts toward zero like a plain cast, but defined for every float: the tangent poles come out
// far beyond the int32 range (about -2.3e10 at a quarter turn), which a cast leaves undefined.
int32 TruncToInt32(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return (int32)value;
}

// Sine, cosine and tangent for `count` steps per turn, scaled by `scale`, then the exact quarter points.
void FillCircleTables(int32 *sinTable, int32 *cosTable, int32 *tanTable, int32 count, float scale)
{
    const float step = 2.0f / (float)count; // 1/512 for 1024 steps, 1/256 for 512
    for (int32 i = 0; i < count; ++i) {
        float angle = (float)i * step * kPi;
        sinTable[i] = TruncToInt32(sinf(angle) * scale);
        cosTable[i] = TruncToInt32(cosf(angle) * scale);
        if (tanTable)
            tanTable[i] = TruncToInt32(tanf(angle) * scale);
    }

    const int32 quarter = count / 4;
    const int32 one     = (int32)scale;
    cosTable[0]           = one;
    cosTable[quarter]     = 0;
    cosTable[quarter * 2] = -one;
    cosTable[quarter * 3] = 0;
    sinTable[0]           = 0;
    sinTable[quarter]     = one;
    sinTable[quarter * 2] = 0;
    sinTable[quarter * 3] = -one;
}

// Arcsine and arccosine for the ratios i / (count - 1), in angle steps where a half turn is `halfTurn`.
void FillArcTables(int32 *asinTable, int32 *acosTable, int32 count, float halfTurn)
{
    const float last = (float)(count - 1);
    for (int32 i = 0; i < count; ++i) {
        float ratio  = (float)i / last;
        asinTable[i] = TruncToInt32(asinf(ratio) * halfTurn / kPi);
        acosTable[i] = TruncToInt32(acosf(ratio) * halfTurn / kPi);
    }
}

// Ratios below -bound mirror the ones above it (0), so no ratio ever reads outside the table.
inline int32 ArcLookup(const int32 *table, int32 bound, int32 ratio)
{
    if (ratio > bound || ratio < -bound)
        return 0;
    if (ratio < 0)
        return -table[-ratio];
    return table[ratio];
}

// Three steps of the classic C library generator give 31 bits; the result lies in [min, max).
// The generator wraps modulo 2^32, so it runs in unsigned arithmetic.
int32 RandStep(int32 min, int32 max, int32 *seed)
{
    uint32 s  = (uint32)*seed;
    uint32 s1 = s * 1103515245u + 12345u;
    uint32 s2 = s1 * 1103515245u + 12345u;
    uint32 s3 = s2 * 1103515245u + 12345u;
    *seed     = (int32)s3;

    uint32 r = ((((s1 >> 16) & 0x7FF) << 10) ^ ((s2 >> 16) & 0x7FF)) << 10;
    r ^= (s3 >> 16) & 0x7FF;

    if (min == max)
        return min;
    int64 lo    = min < max ? min : max;
    int64 range = (int64)max - (int64)min;
    if (range < 0)
        range = -range;
    return (int32)(lo + (int64)r % range);
}

} // namespace

void Zelk::CalculateTrigAngles()
{
    srand((unsigned)time(nullptr));
    randSeed = rand();

    FillCircleTables(sin1024LookupTable, cos1024LookupTable, tan1024LookupTable, 0x400, 1024.0f);
    FillArcTables(asin1024LookupTable, acos1024LookupTable, 0x400, 512.0f);

    FillCircleTables(sin512LookupTable, cos512LookupTable, tan512LookupTable, 0x200, 512.0f);
    FillArcTables(asin512LookupTable, acos512LookupTable, 0x200, 256.0f);

    // The 256-step circle comes from the finished 512-step one, exact quarter points included.
    for (int32 i = 0; i < 0x100; ++i) {
        sin256LookupTable[i] = sin512LookupTable[i * 2] >> 1;
        cos256LookupTable[i] = cos512LookupTable[i * 2] >> 1;
        tan256LookupTable[i] = tan512LookupTable[i * 2] >> 1;
    }
    FillArcTables(asin256LookupTable, acos256LookupTable, 0x100, 128.0f);

    // Index x * 256 + y holds the angle of (x, y) in the first quadrant: 0 along x, 64 along y.
    for (int32 x = 0; x < 0x100; ++x) {
        for (int32 y = 0; y < 0x100; ++y) {
            float angle                         = atan2f((float)y, (float)x);
            arcTan256LookupTable[x * 0x100 + y] = (uint8)TruncToInt32(angle * 128.0f / kPi);
        }
    }
}

void Zelk::Legacy::CalculateTrigAnglesM7()
{
    // Index 0 is never computed: the quarter points below give it its exact value.
    const float step = 1.0f / 256.0f;
    for (int32 i = 1; i < 0x200; ++i) {
        float angle         = (float)i * step * kPi;
        sinM7LookupTable[i] = TruncToInt32(sinf(angle) * 4096.0f);
        cosM7LookupTable[i] = TruncToInt32(cosf(angle) * 4096.0f);
    }
    cosM7LookupTable[0x000] = 0x1000;
    cosM7LookupTable[0x080] = 0;
    cosM7LookupTable[0x100] = -0x1000;
    cosM7LookupTable[0x180] = 0;
    sinM7LookupTable[0x000] = 0;
    sinM7LookupTable[0x080] = 0x1000;
    sinM7LookupTable[0x100] = 0;
    sinM7LookupTable[0x180] = -0x1000;
}

void Zelk::ClearTrigLookupTables()
{
    memset(sin1024LookupTable, 0, sizeof(sin1024LookupTable));
    memset(cos1024LookupTable, 0, sizeof(cos1024LookupTable));
    memset(tan1024LookupTable, 0, sizeof(tan1024LookupTable));
    memset(asin1024LookupTable, 0, sizeof(asin1024LookupTable));
    memset(acos1024LookupTable, 0, sizeof(acos1024LookupTable));
    memset(sin512LookupTable, 0, sizeof(sin512LookupTable));
    memset(cos512LookupTable, 0, sizeof(cos512LookupTable));
    memset(tan512LookupTable, 0, sizeof(tan512LookupTable));
    memset(asin512LookupTable, 0, sizeof(asin512LookupTable));
    memset(acos512LookupTable, 0, sizeof(acos512LookupTable));
    memset(sin256LookupTable, 0, sizeof(sin256LookupTable));
    memset(cos256LookupTable, 0, sizeof(cos256LookupTable));
    memset(tan256LookupTable, 0, sizeof(tan256LookupTable));
    memset(asin256LookupTable, 0, sizeof(asin256LookupTable));
    memset(acos256LookupTable, 0, sizeof(acos256LookupTable));
    memset(arcTan256LookupTable, 0, sizeof(arcTan256LookupTable));
    randSeed = 0;
}

int32 Zelk::Sin1024(int32 angle) { return sin1024LookupTable[angle & 0x3FF]; }
int32 Zelk::Cos1024(int32 angle) { return cos1024LookupTable[angle & 0x3FF]; }
int32 Zelk::Tan1024(int32 angle) { return tan1024LookupTable[angle & 0x3FF]; }
int32 Zelk::ASin1024(int32 ratio) { return ArcLookup(asin1024LookupTable, 0x3FF, ratio); }
int32 Zelk::ACos1024(int32 ratio) { return ArcLookup(acos1024LookupTable, 0x3FF, ratio); }

int32 Zelk::Sin512(int32 angle) { return sin512LookupTable[angle & 0x1FF]; }
int32 Zelk::Cos512(int32 angle) { return cos512LookupTable[angle & 0x1FF]; }
int32 Zelk::Tan512(int32 angle) { return tan512LookupTable[angle & 0x1FF]; }
int32 Zelk::ASin512(int32 ratio) { return ArcLookup(asin512LookupTable, 0x1FF, ratio); }
int32 Zelk::ACos512(int32 ratio) { return ArcLookup(acos512LookupTable, 0x1FF, ratio); }

int32 Zelk::Sin256(int32 angle) { return sin256LookupTable[angle & 0xFF]; }
int32 Zelk::Cos256(int32 angle) { return cos256LookupTable[angle & 0xFF]; }
int32 Zelk::Tan256(int32 angle) { return tan256LookupTable[angle & 0xFF]; }
int32 Zelk::ASin256(int32 ratio) { return ArcLookup(asin256LookupTable, 0xFF, ratio); }
int32 Zelk::ACos256(int32 ratio) { return ArcLookup(acos256LookupTable, 0xFF, ratio); }

uint8 Zelk::ArcTanLookup(int32 x, int32 y)
{
    // Magnitudes in unsigned form: the most negative int32 has no positive counterpart.
    uint32 ax = x < 0 ? 0u - (uint32)x : (uint32)x;
    uint32 ay = y < 0 ? 0u - (uint32)y : (uint32)y;

    // Scale the vector down until both parts index the table, keeping their ratio.
    if (ax > ay) {
        while (ax > 0xFF) {
            ax >>= 4;
            ay >>= 4;
        }
    }
    else {
        while (ay > 0xFF) {
            ax >>= 4;
            ay >>= 4;
        }
    }

    int32 a = arcTan256LookupTable[(ax << 8) + ay];
    int32 angle;
    if (x > 0)
        angle = y > 0 ? a : -a;
    else
        angle = y > 0 ? -128 - a : a - 128;
    return (uint8)(angle & 0xFF);
}

void Zelk::SetRandSeed(int32 seed) { randSeed = seed; }

int32 Zelk::Rand(int32 min, int32 max) { return RandStep(min, max, &randSeed); }

int32 Zelk::RandSeeded(int32 min, int32 max, int32 *seed)
{
    if (!seed)
        return 0;
    return RandStep(min, max, seed);
}
