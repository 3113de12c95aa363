#pragma once
// Reading and preparing screen 0 in drawing tests: the screen is laid out with a fixed pitch and
// height by each test, and these helpers look at exactly that area.

#include <vector>

#include "core/Types.hpp"
#include "graphics/Drawing.hpp"

namespace ZelkTest
{

template <int32_t Pitch, int32_t Height> struct ScreenProbe {
    static void Clip(Zelk::int32 x1, Zelk::int32 y1, Zelk::int32 x2, Zelk::int32 y2)
    {
        Zelk::screens[0].clipBoundX1 = x1;
        Zelk::screens[0].clipBoundY1 = y1;
        Zelk::screens[0].clipBoundX2 = x2;
        Zelk::screens[0].clipBoundY2 = y2;
    }
    static void Fill(Zelk::uint16 value)
    {
        for (Zelk::int32 i = 0; i < SCREEN_XMAX * SCREEN_YSIZE; ++i)
            Zelk::screens[0].frameBuffer[i] = value;
    }
    static Zelk::uint16 &Px(Zelk::int32 x, Zelk::int32 y) { return Zelk::screens[0].frameBuffer[y * Pitch + x]; }
    // The screen area plus one row below it, so a write past the last row shows.
    static std::vector<Zelk::uint16> Snapshot()
    {
        return std::vector<Zelk::uint16>(Zelk::screens[0].frameBuffer, Zelk::screens[0].frameBuffer + Pitch * (Height + 1));
    }
    static Zelk::int32 CountNot(Zelk::uint16 value)
    {
        Zelk::int32 n = 0;
        for (Zelk::int32 i = 0; i < Pitch * (Height + 1); ++i)
            n += Zelk::screens[0].frameBuffer[i] != value;
        return n;
    }
};

} // namespace ZelkTest
