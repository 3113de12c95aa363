#pragma once
// Integer trigonometry (1024, 512 and 256 steps per turn), the 256x256 arctangent table, the
// engine's deterministic random numbers and the 16.16 fixed-point unit of positions and velocities.

#include "core/Types.hpp"

namespace Zelk
{

// One pixel in the 16.16 fixed-point unit of every position and velocity.
#define PIXEL (0x10000)

// A whole number of pixels in that unit. Positions come from game logic and may sit anywhere in the
// 32-bit range: the shift wraps instead of overflowing.
static inline int32 Px(int32 pixels) { return (int32)((uint32)pixels << 16); }

extern int32 sin1024LookupTable[0x400];
extern int32 cos1024LookupTable[0x400];
extern int32 tan1024LookupTable[0x400];
extern int32 asin1024LookupTable[0x400];
extern int32 acos1024LookupTable[0x400];

extern int32 sin512LookupTable[0x200];
extern int32 cos512LookupTable[0x200];
extern int32 tan512LookupTable[0x200];
extern int32 asin512LookupTable[0x200];
extern int32 acos512LookupTable[0x200];

extern int32 sin256LookupTable[0x100];
extern int32 cos256LookupTable[0x100];
extern int32 tan256LookupTable[0x100];
extern int32 asin256LookupTable[0x100];
extern int32 acos256LookupTable[0x100];

extern uint8 arcTan256LookupTable[0x100 * 0x100];

extern int32 randSeed;

void CalculateTrigAngles();
void ClearTrigLookupTables();

int32 Sin1024(int32 angle);
int32 Cos1024(int32 angle);
int32 Tan1024(int32 angle);
int32 ASin1024(int32 ratio);
int32 ACos1024(int32 ratio);

int32 Sin512(int32 angle);
int32 Cos512(int32 angle);
int32 Tan512(int32 angle);
int32 ASin512(int32 ratio);
int32 ACos512(int32 ratio);

int32 Sin256(int32 angle);
int32 Cos256(int32 angle);
int32 Tan256(int32 angle);
int32 ASin256(int32 ratio);
int32 ACos256(int32 ratio);

uint8 ArcTanLookup(int32 x, int32 y);

void SetRandSeed(int32 seed);
int32 Rand(int32 min, int32 max);
int32 RandSeeded(int32 min, int32 max, int32 *seed);

namespace Legacy
{
extern int32 sinM7LookupTable[0x200];
extern int32 cosM7LookupTable[0x200];
void CalculateTrigAnglesM7();
} // namespace Legacy

} // namespace Zelk
