#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/Palette.hpp"
#include "support/TempFolder.hpp"

#include <filesystem>
#include <string>
#include <unistd.h>

using namespace Zelk;

namespace
{

// Keeps the banks and the row table and puts them back; fills the banks with distinct entries.
class Palette : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GenerateBlendLookupTable();
        saved.Save(fullPalette, gfxLineBuffer, maskColor);
        Fill();
    }
    void TearDown() override { saved.Restore(); }

    static void Fill()
    {
        for (int32 b = 0; b < 8; ++b)
            for (int32 i = 0; i < 256; ++i)
                fullPalette[b][i] = Tag(b, i);
    }
    // A recognisable value for entry i of bank b.
    static uint16 Tag(int32 b, int32 i) { return (uint16)(b << 12 | i); }
    bool BanksUnchanged(int32 exceptBank = -1, int32 first = 0, int32 last = -1)
    {
        for (int32 b = 0; b < 8; ++b)
            for (int32 i = 0; i < 256; ++i)
                if (!(b == exceptBank && i >= first && i <= last) && fullPalette[b][i] != Tag(b, i))
                    return false;
        return true;
    }

    ZelkTest::SavedGlobals saved;
};

// 565 helpers for the expected values.
uint16 RGB(int32 r5, int32 g6, int32 b5) { return (uint16)(r5 << 11 | g6 << 5 | b5); }

} // namespace

TEST_F(Palette, Entries)
{
    SetPaletteEntry(3, 7, 0xFF123456);
    // 0x12 >> 3 = 2, 0x34 >> 2 = 13, 0x56 >> 3 = 10; reading back drops the low bits.
    EXPECT_EQ(fullPalette[3][7], RGB(2, 13, 10));
    EXPECT_EQ(GetPaletteEntry(3, 7), 0x103450u);
    EXPECT_EQ(GetPaletteEntry(11, 7), 0x103450u); // the bank is taken modulo 8
    fullPalette[1][5] = 0xFFFF;
    EXPECT_EQ(GetPaletteEntry(9, 5), 0xF8FCF8u);

    // Banks past the table are ignored.
    Fill();
    SetPaletteEntry(8, 7, 0xFFFFFF);
    SetPaletteEntry(255, 0, 0xFFFFFF);
    EXPECT_TRUE(BanksUnchanged());

    SetPaletteMask(0x00FF00);
    EXPECT_EQ(maskColor, 0x7E0u);
}

TEST_F(Palette, ActiveRows)
{
    memset(gfxLineBuffer, 0, sizeof(gfxLineBuffer));
    SetActivePalette(3, 200, 300);
    EXPECT_EQ(gfxLineBuffer[199], 0);
    EXPECT_EQ(gfxLineBuffer[200], 3);
    EXPECT_EQ(gfxLineBuffer[239], 3);

    SetActivePalette(8, 0, 240);  // no such bank
    SetActivePalette(5, 10, 10);  // empty range
    SetActivePalette(5, 240, 250);
    EXPECT_EQ(gfxLineBuffer[0], 0);
    EXPECT_EQ(gfxLineBuffer[10], 0);

    // Rows above the screen are skipped, the rest are set.
    SetActivePalette(2, -10, 5);
    EXPECT_EQ(gfxLineBuffer[0], 2);
    EXPECT_EQ(gfxLineBuffer[4], 2);
    EXPECT_EQ(gfxLineBuffer[5], 0);
    SetActivePalette(6, INT32_MIN, INT32_MIN + 5);
    EXPECT_EQ(gfxLineBuffer[0], 2);
}

TEST_F(Palette, Copy)
{
    // Across the end of bank 0; the source entries in bank 1 are read after being overwritten.
    CopyPalette(0, 250, 1, 0, 10);
    for (int32 i = 0; i < 6; ++i)
        EXPECT_EQ(fullPalette[1][i], Tag(0, 250 + i));
    for (int32 i = 6; i < 10; ++i)
        EXPECT_EQ(fullPalette[1][i], Tag(0, 250 + i - 6)); // bank 1 entries 0-3 already hold bank 0's 250-253
    EXPECT_EQ(fullPalette[1][10], Tag(1, 10));

    // Overlap to a higher place in one bank repeats the first entries.
    CopyPalette(2, 0, 2, 2, 6);
    const uint16 want[] = { Tag(2, 0), Tag(2, 1), Tag(2, 0), Tag(2, 1), Tag(2, 0), Tag(2, 1), Tag(2, 0), Tag(2, 1), Tag(2, 8) };
    for (int32 i = 0; i < 9; ++i)
        EXPECT_EQ(fullPalette[2][i], want[i]) << i;

    // Nothing for a missing bank or count 0; what would run past bank 7 is dropped.
    Fill();
    CopyPalette(8, 0, 0, 0, 10);
    CopyPalette(0, 0, 9, 0, 10);
    CopyPalette(0, 0, 1, 0, 0);
    EXPECT_TRUE(BanksUnchanged());
    CopyPalette(7, 0, 7, 250, 20);
    for (int32 i = 250; i < 256; ++i)
        EXPECT_EQ(fullPalette[7][i], Tag(7, i - 250));
    EXPECT_TRUE(BanksUnchanged(7, 250, 255));
}

TEST_F(Palette, Rotate)
{
    const uint16 a = 0xA, b = 0xB, c = 0xC, d = 0xD;
    auto set = [&] {
        fullPalette[0][4] = a;
        fullPalette[0][5] = b;
        fullPalette[0][6] = c;
        fullPalette[0][7] = d;
    };
    set();
    RotatePalette(0, 4, 7, true);
    EXPECT_EQ(fullPalette[0][4], d);
    EXPECT_EQ(fullPalette[0][5], a);
    EXPECT_EQ(fullPalette[0][6], b);
    EXPECT_EQ(fullPalette[0][7], c);
    set();
    RotatePalette(0, 4, 7, false);
    EXPECT_EQ(fullPalette[0][4], b);
    EXPECT_EQ(fullPalette[0][5], c);
    EXPECT_EQ(fullPalette[0][6], d);
    EXPECT_EQ(fullPalette[0][7], a);
    EXPECT_EQ(fullPalette[0][3], Tag(0, 3));
    EXPECT_EQ(fullPalette[0][8], Tag(0, 8));

    // Start above end: nothing moves but the single assignment still happens.
    set();
    RotatePalette(0, 7, 4, true); // entry 7 = entry 4
    EXPECT_EQ(fullPalette[0][7], a);
    EXPECT_EQ(fullPalette[0][5], b);
    set();
    RotatePalette(0, 7, 4, false); // entry 4 = entry 7
    EXPECT_EQ(fullPalette[0][4], d);

    // The whole bank, and a missing bank.
    Fill();
    RotatePalette(1, 0, 255, true);
    EXPECT_EQ(fullPalette[1][0], Tag(1, 255));
    EXPECT_EQ(fullPalette[1][255], Tag(1, 254));
    Fill();
    RotatePalette(8, 0, 255, true);
    EXPECT_TRUE(BanksUnchanged());
}

TEST_F(Palette, Fade)
{
    for (int32 i = 0; i < 256; ++i) {
        fullPalette[1][i] = 0xFFFF;
        fullPalette[2][i] = RGB(16, 32, 16);
    }
    // Amount 0: bank 1 darkened by 255/256; white: r 248 * 255 >> 8 = 247 -> 30, g 252 -> 251 -> 62.
    SetPaletteFade(0, 1, 2, 0, 0, 255);
    EXPECT_EQ(fullPalette[0][0], RGB(30, 62, 30));
    EXPECT_EQ(fullPalette[0][255], RGB(30, 62, 30));
    // Amount 255: bank 2 darkened likewise: 128 * 255 >> 8 = 127 -> 15; 128 -> 127 -> 31.
    SetPaletteFade(0, 1, 2, 255, 0, 255);
    EXPECT_EQ(fullPalette[0][17], RGB(15, 31, 15));
    for (int32 i = 0; i < 256; ++i) {
        fullPalette[1][i] = 0xFFFF;
        fullPalette[2][i] = 0x0000;
    }
    // Amount 128: (248 * 127) >> 8 = 123 -> 15; (252 * 127) >> 8 = 125 -> 31.
    SetPaletteFade(0, 1, 2, 128, 0, 255);
    EXPECT_EQ(fullPalette[0][3], RGB(15, 31, 15));
    // Amounts outside 0-255 are clamped.
    SetPaletteFade(3, 1, 2, -50, 0, 255);
    EXPECT_EQ(fullPalette[3][0], RGB(30, 62, 30));
    SetPaletteFade(3, 1, 2, 256, 0, 255);
    EXPECT_EQ(fullPalette[3][0], 0x0000);

    // The end is inclusive; an empty range changes nothing.
    Fill();
    for (int32 i = 0; i < 256; ++i)
        fullPalette[1][i] = fullPalette[2][i] = 0xFFFF;
    SetPaletteFade(0, 1, 2, 0, 10, 10);
    EXPECT_EQ(fullPalette[0][10], Tag(0, 10));
    SetPaletteFade(0, 1, 2, 0, 10, 11);
    EXPECT_EQ(fullPalette[0][9], Tag(0, 9));
    EXPECT_EQ(fullPalette[0][10], RGB(30, 62, 30));
    EXPECT_EQ(fullPalette[0][11], RGB(30, 62, 30));
    EXPECT_EQ(fullPalette[0][12], Tag(0, 12));

    // An end past the bank stops at entry 255; a start below 0 begins at entry 0.
    SetPaletteFade(4, 1, 2, 0, 250, 300);
    EXPECT_EQ(fullPalette[4][249], Tag(4, 249));
    EXPECT_EQ(fullPalette[4][255], RGB(30, 62, 30));
    EXPECT_EQ(fullPalette[5][0], Tag(5, 0));
    SetPaletteFade(6, 1, 2, 0, -20, 2);
    EXPECT_EQ(fullPalette[5][255], Tag(5, 255));
    EXPECT_EQ(fullPalette[6][0], RGB(30, 62, 30));
    EXPECT_EQ(fullPalette[6][2], RGB(30, 62, 30));
    EXPECT_EQ(fullPalette[6][3], Tag(6, 3));

    // Any bank past the table: nothing.
    uint16 before[8][256];
    memcpy(before, fullPalette, sizeof(before));
    SetPaletteFade(8, 1, 2, 0, 0, 255);
    SetPaletteFade(0, 9, 2, 0, 0, 255);
    SetPaletteFade(0, 1, 200, 0, 0, 255);
    EXPECT_EQ(memcmp(before, fullPalette, sizeof(before)), 0);
}

TEST_F(Palette, BlendColors)
{
    uint32 a[20], b[20];
    for (int32 i = 0; i < 20; ++i) {
        a[i] = 0xFFFFFF;
        b[i] = 0x000000;
    }
    // Alpha 0 keeps A darkened by 255/256: 255 * 255 >> 8 = 254 -> r 31, g 63.
    BlendColors(1, a, b, 0, 3, 2);
    EXPECT_EQ(fullPalette[1][3], 0xFFFF);
    EXPECT_EQ(fullPalette[1][5], Tag(1, 5));
    // Alpha 300 is 255: all B.
    BlendColors(1, a, b, 300, 3, 1);
    EXPECT_EQ(fullPalette[1][3], 0x0000);
    // Alpha 128 of white and black: 255 * 127 >> 8 = 126 -> r 15, g 31.
    BlendColors(1, a, b, 128, 3, 1);
    EXPECT_EQ(fullPalette[1][3], RGB(15, 31, 15));
    // Mixed channels: A = 0x102030, B = 0xF0E0D0 at alpha 64: r (16*191 + 240*64) >> 8 = 71 -> 8,
    // g (32*191 + 224*64) >> 8 = 79 -> 19, b (48*191 + 208*64) >> 8 = 87 -> 10.
    a[0] = 0x102030;
    b[0] = 0xF0E0D0;
    BlendColors(2, a, b, 64, 0, 1);
    EXPECT_EQ(fullPalette[2][0], RGB(8, 19, 10));

    // Runs on into the next bank; what would run past bank 7 or sit below bank 0 is dropped.
    Fill();
    for (int32 i = 0; i < 20; ++i)
        a[i] = 0xFFFFFF;
    BlendColors(0, a, b, 0, 250, 10);
    EXPECT_EQ(fullPalette[0][255], 0xFFFF);
    EXPECT_EQ(fullPalette[1][3], 0xFFFF);
    EXPECT_EQ(fullPalette[1][4], Tag(1, 4));
    Fill();
    BlendColors(7, a, b, 0, 250, 20);
    EXPECT_EQ(fullPalette[7][255], 0xFFFF);
    EXPECT_TRUE(BanksUnchanged(7, 250, 255));
    Fill();
    BlendColors(0, a, b, 0, -5, 7);
    EXPECT_EQ(fullPalette[0][0], 0xFFFF);
    EXPECT_EQ(fullPalette[0][1], 0xFFFF);
    EXPECT_TRUE(BanksUnchanged(0, 0, 1));
    BlendColors(0, a, b, 0, INT32_MIN, INT32_MAX);
    BlendColors(3, a, b, 0, INT32_MAX, 20);

    // Count 0, null lists, missing bank: nothing.
    Fill();
    BlendColors(0, a, b, 0, 0, 0);
    BlendColors(0, nullptr, b, 0, 0, 5);
    BlendColors(0, a, nullptr, 0, 0, 5);
    BlendColors(8, a, b, 0, 0, 5);
    EXPECT_TRUE(BanksUnchanged());
}

TEST_F(Palette, LoadFromFile)
{
    ZelkTest::UserFolder folder("palette");
    std::string dir = folder.Folder();
    std::filesystem::create_directories(dir + "/Data/Palettes");
    char savedCwd[0x400];
    ASSERT_NE(getcwd(savedCwd, sizeof(savedCwd)), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);

    // Entry i of the file is (i, 255 - i, i ^ 0x5A); the short file stops after 20 entries.
    auto write = [&](const char *name, int32 entries) {
        FILE *f = fopen((dir + "/Data/Palettes/" + name).c_str(), "wb");
        for (int32 i = 0; i < entries; ++i) {
            uint8 rgb[3] = { (uint8)i, (uint8)(255 - i), (uint8)(i ^ 0x5A) };
            fwrite(rgb, 1, 3, f);
        }
        fclose(f);
    };
    write("Full.act", 256);
    write("Short.act", 20);
    auto entry = [](int32 i) { return PackRGB565((uint32)i << 16 | (uint32)(255 - i) << 8 | (uint32)(i ^ 0x5A)); };

    LoadPalette(2, "Full.act", 0x0001 | 0x8000);
    for (int32 i = 0; i < 16; ++i)
        EXPECT_EQ(fullPalette[2][i], Tag(2, i)); // row 0 kept
    for (int32 i = 16; i < 240; ++i)
        EXPECT_EQ(fullPalette[2][i], entry(i)) << i;
    for (int32 i = 240; i < 256; ++i)
        EXPECT_EQ(fullPalette[2][i], Tag(2, i)); // row 15 kept

    // Past the end of the file the entries read as black.
    LoadPalette(3, "Short.act", 0);
    EXPECT_EQ(fullPalette[3][19], entry(19));
    EXPECT_EQ(fullPalette[3][20], 0x0000);
    EXPECT_EQ(fullPalette[3][255], 0x0000);

    // A missing file or a bank past the table changes nothing.
    Fill();
    LoadPalette(4, "Missing.act", 0);
    LoadPalette(8, "Full.act", 0);
    EXPECT_TRUE(BanksUnchanged());

    ASSERT_EQ(chdir(savedCwd), 0);
}
