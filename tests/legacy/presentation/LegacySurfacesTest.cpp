#include "core/CoreHooks.hpp"
#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyDrawing.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "support/LegacyDrawFixture.hpp"
#include "support/LegacyFixture.hpp"

#include "DataPackWriter.hpp"
#include "GifWriter.hpp"
#include "LegacyAnimationWriter.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace Zelk;
using namespace ZelkTest;

namespace
{

// A sheet whose pixel at (x, y) is (x + y * 7 + seed) & 0xFF, so every byte shows where it came from.
std::vector<uint8_t> SheetGif(int32 width, int32 height, uint8 seed)
{
    std::vector<uint32_t> palette(256);
    for (int32 c = 0; c < 256; ++c) palette[c] = (uint32_t)(c * 0x010101);
    std::vector<uint8_t> pixels((size_t)width * height);
    for (int32 y = 0; y < height; ++y) {
        for (int32 x = 0; x < width; ++x) pixels[(size_t)y * width + x] = (uint8_t)(x + y * 7 + seed);
    }
    return MakeGif(width, height, palette, pixels);
}

class LegacySurfaces : public LegacyFixture
{
protected:
    void Sheet(const std::string &name, int32 width, int32 height, uint8 seed) { Write("Data/Sprites/" + name, SheetGif(width, height, seed)); }

    // True when the pool holds sheet `slot` with the pattern of `seed`.
    bool HoldsPattern(int32 slot, uint8 seed)
    {
        const Legacy::GFXSurface &s = Legacy::gfxSurface[slot];
        for (int32 y = 0; y < s.height; ++y) {
            for (int32 x = 0; x < s.width; ++x) {
                if (Legacy::graphicData[s.dataPosition + y * s.width + x] != (uint8)(x + y * 7 + seed))
                    return false;
            }
        }
        return true;
    }
};

} // namespace

TEST_F(LegacySurfaces, AddingFindsTakesOrRefusesASlot)
{
    Sheet("Player.gif", 32, 16, 1);
    Sheet("Ring.gif", 16, 16, 2);
    Sheet("Odd.gif", 5, 3, 3);

    EXPECT_EQ(Legacy::AddGraphicsFile("Player.gif"), 0);
    EXPECT_EQ(Legacy::AddGraphicsFile("Ring.gif"), 1);
    EXPECT_EQ(Legacy::AddGraphicsFile("PLAYER.GIF"), 0);            // letter case is folded
    EXPECT_EQ(Legacy::AddGraphicsFile("Missing.gif"), 2);           // the free slot, left free
    EXPECT_EQ(Legacy::gfxSurface[2].fileName[0], 0);
    EXPECT_EQ(Legacy::AddGraphicsFile("Odd.gif"), 2);

    EXPECT_STREQ(Legacy::gfxSurface[0].fileName, "Data/Sprites/Player.gif");
    EXPECT_EQ(Legacy::gfxSurface[0].widthShift, 5);
    EXPECT_EQ(Legacy::gfxSurface[2].widthShift, 2); // floor(log2(5))
    EXPECT_EQ(Legacy::gfxSurface[1].dataPosition, 32 * 16);
    EXPECT_EQ(Legacy::gfxDataPosition, 32 * 16 + 16 * 16 + 5 * 3);
    EXPECT_TRUE(HoldsPattern(0, 1) && HoldsPattern(1, 2) && HoldsPattern(2, 3));

    // A name whose path does not fit the slot's 64 characters is refused, not cut.
    std::string longName(51, 'a');
    EXPECT_EQ(Legacy::AddGraphicsFile(longName.c_str()), 3);
    EXPECT_EQ(Legacy::gfxSurface[3].fileName[0], 0);

    // With all 24 slots taken, a new name gets sheet 0.
    for (int32 s = 3; s < LEGACY_SURFACE_COUNT; ++s) snprintf(Legacy::gfxSurface[s].fileName, 64, "Data/Sprites/Taken%d.gif", s);
    EXPECT_EQ(Legacy::AddGraphicsFile("Ring.gif"), 1);
    EXPECT_EQ(Legacy::AddGraphicsFile("New.gif"), 0);
}

TEST_F(LegacySurfaces, ASheetThatOverflowsThePoolIsRefusedAndTheLoadedOnesStay)
{
    // A sheet filling the pool up to 0x3F0000, as if loaded.
    snprintf(Legacy::gfxSurface[0].fileName, 64, "Data/Sprites/Big.gif");
    Legacy::gfxSurface[0].width  = 2048;
    Legacy::gfxSurface[0].height = 2016;
    Legacy::gfxDataPosition      = 0x3F0000;
    for (int32 i = 0; i < 0x3F0000; i += 0x1000) Legacy::graphicData[i] = 0x5A;

    Sheet("Exact.gif", 256, 256, 4); // would end exactly at 0x400000
    Sheet("Fits.gif", 255, 256, 5);

    EXPECT_EQ(Legacy::AddGraphicsFile("Exact.gif"), 1);
    EXPECT_EQ(Legacy::gfxSurface[1].fileName[0], 0);
    EXPECT_EQ(Legacy::gfxDataPosition, 0x3F0000);
    EXPECT_TRUE(Logged("WARNING: Exceeded max gfx size!"));
    for (int32 i = 0; i < 0x3F0000; i += 0x1000) ASSERT_EQ(Legacy::graphicData[i], 0x5A) << i;

    EXPECT_EQ(Legacy::AddGraphicsFile("Fits.gif"), 1);
    EXPECT_EQ(Legacy::gfxSurface[1].dataPosition, 0x3F0000);
    EXPECT_TRUE(HoldsPattern(1, 5));
}

TEST_F(LegacySurfaces, RemovingASheetCompactsThePool)
{
    Sheet("A.gif", 8, 8, 10);
    Sheet("B.gif", 16, 4, 20);
    Sheet("C.gif", 4, 4, 30);
    for (const char *name : { "A.gif", "B.gif", "C.gif" }) Legacy::AddGraphicsFile(name);

    Legacy::RemoveGraphicsFile("", 0);
    EXPECT_EQ(Legacy::gfxSurface[0].fileName[0], 0);
    EXPECT_EQ(Legacy::gfxSurface[1].dataPosition, 0);
    EXPECT_EQ(Legacy::gfxSurface[2].dataPosition, 64);
    EXPECT_EQ(Legacy::gfxDataPosition, 64 + 16);
    EXPECT_TRUE(HoldsPattern(1, 20) && HoldsPattern(2, 30));

    // By name: with the folder as stored, or as scripts give it; a free slot or one past the table
    // changes nothing.
    Legacy::RemoveGraphicsFile("c.gif", -1);
    EXPECT_EQ(Legacy::gfxSurface[2].fileName[0], 0);
    EXPECT_EQ(Legacy::gfxDataPosition, 64);
    Legacy::RemoveGraphicsFile("Data/Sprites/B.gif", -1);
    EXPECT_EQ(Legacy::gfxDataPosition, 0);
    Legacy::RemoveGraphicsFile("", 0);
    Legacy::RemoveGraphicsFile("", 24);
    Legacy::RemoveGraphicsFile("", 1000);
    EXPECT_EQ(Legacy::gfxDataPosition, 0);
}

namespace
{

std::vector<uint32_t> Ramp(int32 count)
{
    std::vector<uint32_t> colours;
    for (int32 c = 0; c < count; ++c) colours.push_back((uint32_t)((c << 16) | ((255 - c) << 8) | (c * 3 & 0xFF)));
    return colours;
}

uint16 RampColour(int32 c) { return PackRGB565((uint8)c, (uint8)(255 - c), (uint8)(c * 3), RGB565_DIRECT); }

} // namespace

TEST_F(LegacySurfaces, PaletteFilesLandWhereAskedAndWrap)
{
    // Hand-written: colours 0 and 1 of a palette file are bytes 0-2 and 3-5.
    Write("Data/Palettes/Two.act", { 0xFF, 0x00, 0x00, 0x08, 0x0C, 0xF8 });
    Legacy::LoadPalette("Two.act", 3, 10, 0, 2);
    EXPECT_EQ(Legacy::fullPalette[3][10], 0xF800);
    EXPECT_EQ(Legacy::fullPalette[3][11], (1 << 11) | (3 << 5) | 31);
    EXPECT_EQ(MakeLegacyPalette({ 0xFF0000, 0x080CF8 }), (std::vector<uint8_t>{ 0xFF, 0x00, 0x00, 0x08, 0x0C, 0xF8 }));

    Write("Data/Palettes/Ramp.act", MakeLegacyPalette(Ramp(256)));
    struct Case {
        int32 bank, destStart, start, end;
        std::vector<int32> entries; // written, in order of the file's colours from start
    };
    std::vector<int32> wrap = { 250, 251, 252, 253, 254, 255, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    const Case cases[] = {
        { 0, 128, 16, 32, { 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143 } },
        { 0, 250, 16, 32, wrap },
        { 9, 250, 16, 32, wrap },  // no such bank: the active one
        { -1, 250, 16, 32, wrap },
        { 7, 0, 40, 41, { 0 } },
    };
    for (const Case &c : cases) {
        memset(Legacy::fullPalette, 0, sizeof(Legacy::fullPalette));
        Legacy::activePalette = Legacy::fullPalette[2];
        Legacy::LoadPalette("Ramp.act", c.bank, c.destStart, c.start, c.end);
        uint16 *bank = (c.bank >= 1 && c.bank <= 7) ? Legacy::fullPalette[c.bank] : Legacy::activePalette;
        int32 written = 0;
        for (size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(bank[c.entries[i]], RampColour(c.start + (int32)i)) << "bank " << c.bank << " entry " << c.entries[i];
        }
        for (int32 b = 0; b < 8; ++b) {
            for (int32 e = 0; e < 256; ++e) written += Legacy::fullPalette[b][e] != 0;
        }
        EXPECT_EQ(written, (int32)c.entries.size()) << "bank " << c.bank;
    }
    Legacy::activePalette = Legacy::fullPalette[0];
}

TEST_F(LegacySurfaces, PaletteRangesFromScriptsAreBounded)
{
    Write("Data/Palettes/Ramp.act", MakeLegacyPalette(Ramp(4)));
    memset(Legacy::fullPalette, 0x11, sizeof(Legacy::fullPalette));
    uint16 before[8][256];
    memcpy(before, Legacy::fullPalette, sizeof(before));

    Legacy::LoadPalette("Ramp.act", 1, 0, -3, 2);   // negative start: refused
    Legacy::LoadPalette("Ramp.act", 1, 0, 5, 5);    // empty
    Legacy::LoadPalette("Ramp.act", 1, 0, 9, 2);    // backwards
    Legacy::LoadPalette("Missing.act", 1, 0, 0, 4); // no file
    EXPECT_EQ(memcmp(before, Legacy::fullPalette, sizeof(before)), 0);
    EXPECT_TRUE(Logged("first colour -3"));

    // A range of two billion colours ends at once: 256 entries, those past the file's end black.
    Legacy::LoadPalette("Ramp.act", 1, 0, 0, 0x7FFFFFFF);
    EXPECT_EQ(Legacy::fullPalette[1][3], RampColour(3));
    EXPECT_EQ(Legacy::fullPalette[1][4], 0);
    EXPECT_EQ(Legacy::fullPalette[1][255], 0);
    EXPECT_EQ(Legacy::fullPalette[2][0], 0x1111);
    EXPECT_TRUE(Logged("cut to 256"));
}

TEST_F(LegacySurfaces, PaletteFromAnEncipheredPackEntry)
{
    std::vector<DataPackSource> entries(1);
    entries[0].path      = "Data/Palettes/Ramp.act";
    entries[0].data      = MakeLegacyPalette(Ramp(256));
    entries[0].encrypted = true;
    ASSERT_TRUE(WriteDataPack((dir + "/Data.zelk").c_str(), '4', entries, nullptr));

    for (bool32 useBuffer : { false, true }) {
        ReleaseDataPacks();
        ASSERT_TRUE(LoadDataPack("Data.zelk", useBuffer));
        useDataPack = true;
        memset(Legacy::fullPalette, 0, sizeof(Legacy::fullPalette));
        // The first colour read lies 600 bytes into the entry: the cipher must be stepped there.
        Legacy::LoadPalette("Ramp.act", 4, 0, 200, 256);
        for (int32 i = 0; i < 56; ++i) ASSERT_EQ(Legacy::fullPalette[4][i], RampColour(200 + i)) << "buffer " << useBuffer << " entry " << i;
    }
    ReleaseDataPacks();
}

TEST_F(LegacySurfaces, FadeArithmetic)
{
    for (int32 i = 0; i < 256; ++i) {
        Legacy::fullPalette[1][i] = 0xFFFF;
        Legacy::fullPalette[2][i] = (uint16)(i * 0x0101);
    }
    struct Case {
        uint16 amount;
        int32 start, end;
        uint16 expected0, expected255; // entries 0 and 255 of bank 0
    };
    // Amount 0: bank 1 one step lower in every channel; 255 (and 300): bank 2 one step lower.
    const Case cases[] = {
        { 0, 0, 255, 0xF7DE, 0xF7DE },
        { 255, 0, 255, 0x0000, 0xF7DE },
        { 300, 0, 255, 0x0000, 0xF7DE },
    };
    for (const Case &c : cases) {
        memset(Legacy::fullPalette[0], 0, sizeof(Legacy::fullPalette[0]));
        Legacy::SetPaletteFade(0, 1, 2, c.amount, c.start, c.end);
        EXPECT_EQ(Legacy::fullPalette[0][0], c.expected0) << c.amount;
        EXPECT_EQ(Legacy::fullPalette[0][255], c.expected255) << c.amount;
    }
    // Half way between white and black: each channel (c * 127) >> 8 of the widened value.
    Legacy::fullPalette[3][7] = 0x0000;
    Legacy::SetPaletteFade(5, 1, 3, 128, 7, 8);
    EXPECT_EQ(Legacy::fullPalette[5][7], (uint16)(((248 * 127) & 0xF800) | (((252 * 127) >> 10) << 5) | ((248 * 127) >> 11)));

    // Ranges are cut to the bank; a bank past 7 or an empty range writes nothing.
    memset(Legacy::fullPalette[6], 0, sizeof(Legacy::fullPalette[6]));
    memset(Legacy::fullPalette[7], 0x22, sizeof(Legacy::fullPalette[7]));
    Legacy::SetPaletteFade(6, 1, 1, 0, -40, 4000);
    for (int32 i = 0; i < 256; ++i) ASSERT_EQ(Legacy::fullPalette[6][i], 0xF7DE) << i;
    EXPECT_EQ(Legacy::fullPalette[7][0], 0x2222);
    uint16 snapshot[8][256];
    memcpy(snapshot, Legacy::fullPalette, sizeof(snapshot));
    Legacy::SetPaletteFade(8, 1, 2, 0, 0, 10);
    Legacy::SetPaletteFade(0, 1, 2, 0, 10, 10);
    EXPECT_EQ(memcmp(snapshot, Legacy::fullPalette, sizeof(snapshot)), 0);
}

TEST_F(LegacySurfaces, LimitedFadeBlendsInPlaceAndMakesTheBankActive)
{
    for (int32 i = 0; i < 256; ++i) Legacy::fullPalette[2][i] = 0x07E0;
    Legacy::paletteMode = 0;
    Legacy::SetLimitedFade(2, 255, 0, 0, 255, 0, 10);
    for (int32 i = 0; i <= 10; ++i) ASSERT_EQ(Legacy::fullPalette[2][i], 0xF800) << i;
    EXPECT_EQ(Legacy::fullPalette[2][11], 0x07E0);
    EXPECT_EQ(Legacy::activePalette, Legacy::fullPalette[2]);
    EXPECT_EQ(Legacy::paletteMode, 1);

    // Half way toward white, twice: the blends compound.
    Legacy::fullPalette[3][0] = 0;
    Legacy::SetLimitedFade(3, 255, 255, 255, 128, 0, 1);
    uint16 once = Legacy::fullPalette[3][0];
    EXPECT_EQ(once, (uint16)(((255 * 128) & 0xF800) | (((255 * 128) >> 10) << 5) | ((255 * 128) >> 11)));
    Legacy::SetLimitedFade(3, 255, 255, 255, 128, 0, 1);
    EXPECT_GT(Legacy::fullPalette[3][0] >> 11, once >> 11);

    // An empty range still selects the bank; a bank past 7 does nothing at all.
    Legacy::paletteMode = 0;
    Legacy::SetLimitedFade(4, 0, 0, 0, 255, 5, 5);
    EXPECT_EQ(Legacy::activePalette, Legacy::fullPalette[4]);
    EXPECT_EQ(Legacy::paletteMode, 1);
    Legacy::paletteMode = 0;
    Legacy::SetLimitedFade(8, 0, 0, 0, 255, 0, 5);
    EXPECT_EQ(Legacy::paletteMode, 0);
    EXPECT_EQ(Legacy::activePalette, Legacy::fullPalette[4]);
    Legacy::activePalette = Legacy::fullPalette[0];
}

namespace
{

// Sheets loaded from their files and drawn by the drawers that find a sheet's rows by a shift, with
// every line the log takes (log.txt folds a repeated line into a count).
class LegacyShiftedSheets : public LegacySurfaces, public LegacyDrawState
{
protected:
    void SetUp() override
    {
        LegacySurfaces::SetUp();
        SetUpDrawing();
        hook.Save(coreHooks.logScreenEffect);
        lines.clear();
        coreHooks.logScreenEffect = [](int32, const char *line) {
            std::string text = line;
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            lines.push_back(text);
        };
    }
    void TearDown() override
    {
        hook.Restore();
        TearDownDrawing();
        LegacySurfaces::TearDown();
    }

    static int32 StripeWarnings(const std::string &sheet)
    {
        int32 count = 0;
        for (const std::string &line : lines) count += line.find("WARNING: sheet Data/Sprites/" + sheet + " is ") == 0;
        return count;
    }

    static inline std::vector<std::string> lines;
    SavedGlobals hook;
};

} // namespace

// A sheet that is not a power of two wide is named once per load by the first turned or textured
// draw of it; a power-of-two width, and plain drawing of any width, log nothing.
TEST_F(LegacyShiftedSheets, ASheetNotAPowerOfTwoWideIsLoggedOncePerLoad)
{
    LegacySurfaces::Sheet("Wide.gif", 100, 8, 1);
    LegacySurfaces::Sheet("Even.gif", 64, 8, 2);
    const int32 wide = Legacy::AddGraphicsFile("Wide.gif"), even = Legacy::AddGraphicsFile("Even.gif");
    auto turned   = [](int32 sheet) { Legacy::DrawSpriteRotozoom(0, 30, 100, 4, 4, 0, 0, 8, 8, 64, 512, sheet); };
    auto textured = [](int32 sheet) {
        Legacy::Vertex q[4] = { { 0, 10, 0, 0, 0 }, { 8, 10, 0, 7, 0 }, { 8, 14, 0, 7, 3 }, { 0, 14, 0, 0, 3 } };
        Legacy::DrawTexturedFace(q, (uint8)sheet);
    };

    Legacy::DrawSprite(10, 10, 8, 8, 0, 0, wide);
    Legacy::DrawSpriteScaled(0, 10, 10, 0, 0, 1024, 1024, 8, 8, 0, 0, wide);
    EXPECT_EQ(StripeWarnings("Wide.gif"), 0);

    turned(wide);
    textured(wide);
    Legacy::DrawSpriteRotated(0, 30, 100, 4, 4, 0, 0, 8, 8, 0, wide);
    EXPECT_EQ(StripeWarnings("Wide.gif"), 1);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "WARNING: sheet Data/Sprites/Wide.gif is 100 pixels wide, not a power of two: turned and textured drawing "
                        "reads its rows 64 pixels apart"),
              lines.end());

    // Found again by its name, it is the same load.
    EXPECT_EQ(Legacy::AddGraphicsFile("Wide.gif"), wide);
    textured(wide);
    EXPECT_EQ(StripeWarnings("Wide.gif"), 1);

    turned(even);
    textured(even);
    EXPECT_EQ(StripeWarnings("Even.gif"), 0);

    // Loaded anew (as a stage of another folder loads its sheets), it is named again, once.
    Legacy::RemoveGraphicsFile("", wide);
    EXPECT_EQ(Legacy::AddGraphicsFile("Wide.gif"), wide);
    textured(wide);
    turned(wide);
    EXPECT_EQ(StripeWarnings("Wide.gif"), 2);
}
