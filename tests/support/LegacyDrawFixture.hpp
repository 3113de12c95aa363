#pragma once
// The fixture of the legacy drawing tests: screen 0 as the legacy frame at a small pitch, the colour
// tables built, eight palette banks whose colours name their bank and index, and sheets written
// straight into the pixel pool.

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/Math.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyDrawing.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "support/SavedGlobals.hpp"

namespace ZelkTest
{

using namespace Zelk;

// The drawing state, for fixtures of their own to mix in.
class LegacyDrawState
{
protected:
    static constexpr int32 kWidth = 60, kPitch = 64, kLines = 240;
    static constexpr uint16 kBackground = 0x1234;

    // Colour `index` of bank `bank`: every one distinct and none equal to the background.
    static uint16 Colour(int32 bank, int32 index) { return (uint16)(0x8000 | (bank << 12) | (index << 2) | 1); }

    void SetUpDrawing()
    {
        drawingState.Save(currentScreen);
        currentScreen = &screens[0];
        Legacy::SetScreenConstants(kWidth, kPitch);
        CalculateTrigAngles();
        Legacy::CalculateTrigAnglesM7();
        Legacy::GenerateBlendLookupTable();
        for (int32 b = 0; b < LEGACY_PALETTE_BANK_COUNT; ++b)
            for (int32 i = 0; i < 256; ++i) Legacy::fullPalette[b][i] = Colour(b, i);
        memset(Legacy::gfxLineBuffer, 0, sizeof(Legacy::gfxLineBuffer));
        Legacy::activePalette = Legacy::fullPalette[0];
        memset(Legacy::gfxSurface, 0, sizeof(Legacy::gfxSurface));
        Fill(kBackground);
    }
    void TearDownDrawing()
    {
        Legacy::SetScreenConstants(424, 432);
        drawingState.Restore();
        memset(Legacy::gfxLineBuffer, 0, sizeof(Legacy::gfxLineBuffer));
        memset(Legacy::gfxSurface, 0, sizeof(Legacy::gfxSurface));
        memset(Legacy::fullPalette, 0, sizeof(Legacy::fullPalette));
        Legacy::activePalette = Legacy::fullPalette[0];
    }

    // Sheet `slot` of width x height at pool position `position`, pixel (x, y) = pixel(x, y).
    static void Sheet(int32 slot, int32 width, int32 height, int32 position, const std::function<uint8(int32, int32)> &pixel)
    {
        Legacy::GFXSurface &s = Legacy::gfxSurface[slot];
        snprintf(s.fileName, sizeof(s.fileName), "Data/Sprites/Test%d.gif", slot);
        s.width        = width;
        s.height       = height;
        s.dataPosition = position;
        s.widthShift   = 0;
        while ((2 << s.widthShift) <= width) ++s.widthShift;
        for (int32 y = 0; y < height; ++y)
            for (int32 x = 0; x < width; ++x) Legacy::graphicData[position + y * width + x] = pixel(x, y);
    }
    // An 8 x 8 sheet (slot 0) whose pixel (x, y) is 1 + x + 8 * y: no pixel is transparent and each
    // shows where it came from.
    static void NumberedSheet() { Sheet(0, 8, 8, 0x100, [](int32 x, int32 y) { return (uint8)(1 + x + 8 * y); }); }
    static uint8 Numbered(int32 x, int32 y) { return (uint8)(1 + x + 8 * y); }

    static void Fill(uint16 value)
    {
        for (int32 i = 0; i < SCREEN_XMAX * SCREEN_YSIZE; ++i) screens[0].frameBuffer[i] = value;
    }
    static uint16 &Px(int32 x, int32 y) { return screens[0].frameBuffer[y * kPitch + x]; }
    // The frame plus one row of pitch past it, so a write past the frame shows.
    static std::vector<uint16> Frame() { return std::vector<uint16>(screens[0].frameBuffer, screens[0].frameBuffer + kPitch * (kLines + 1)); }
    static int32 Changed()
    {
        int32 n = 0, past = 0;
        for (int32 i = 0; i < kPitch * kLines; ++i) n += screens[0].frameBuffer[i] != kBackground;
        for (int32 i = kPitch * kLines; i < SCREEN_XMAX * SCREEN_YSIZE; ++i) past += screens[0].frameBuffer[i] != kBackground;
        EXPECT_EQ(past, 0) << "pixels written past the frame";
        return n;
    }
    // Frame pixels other than value.
    static int32 CountNot(uint16 value)
    {
        int32 n = 0;
        for (int32 i = 0; i < kPitch * kLines; ++i) n += screens[0].frameBuffer[i] != value;
        return n;
    }
    // Pixels that differ between two frames.
    static int32 Diff(const std::vector<uint16> &a, const std::vector<uint16> &b)
    {
        int32 n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
        return n + (int32)(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
    }
    // The frame a call draws onto a fresh background.
    static std::vector<uint16> Drawn(const std::function<void()> &draw)
    {
        Fill(kBackground);
        draw();
        return Frame();
    }

    SavedGlobals drawingState;
};

class LegacyDraw : public ::testing::Test, public LegacyDrawState
{
protected:
    void SetUp() override { SetUpDrawing(); }
    void TearDown() override { TearDownDrawing(); }
};

} // namespace ZelkTest
