#include "core/Types.hpp"
#include "legacy/presentation/LegacyDrawing.hpp"
#include "legacy/v3/StateV3.hpp"
#include "support/LegacyDrawFixture.hpp"
#include "support/LegacyFixture.hpp"

#include "legacy/presentation/LegacyTextMenu.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"

#include <cstring>

using namespace Zelk;
using namespace ZelkTest;

namespace
{

using Rows = std::vector<std::vector<uint16>>;

class LegacyText : public LegacyFixture, public LegacyDrawState
{
protected:
    void SetUp() override
    {
        LegacyFixture::SetUp();
        SetUpDrawing();
        memset(&menu, 0, sizeof(menu));
        memset(Legacy::v3::state.fontCharacterList, 0, sizeof(Legacy::v3::state.fontCharacterList));
        // The glyph sheet: 16 cells of 8 x 8 a row, 16 rows, then the same cells highlighted; every
        // cell its own colour.
        Sheet(3, 128, 256, 0x1000, [](int32 x, int32 y) { return (uint8)(1 + ((x / 8) + (y / 8) * 16) % 250); });
        Legacy::textMenuSurfaceNo = 3;
    }
    void TearDown() override
    {
        memset(Legacy::v3::state.fontCharacterList, 0, sizeof(Legacy::v3::state.fontCharacterList));
        Legacy::textMenuSurfaceNo = 0;
        TearDownDrawing();
        LegacyFixture::TearDown();
    }

    static Rows RowsOf(const Legacy::TextMenu &m)
    {
        Rows rows;
        for (int32 r = 0; r < m.rowCount; ++r)
            rows.emplace_back(m.textData + m.entryStart[r], m.textData + m.entryStart[r] + m.entrySize[r]);
        return rows;
    }
    // The glyphs of a row drawn one by one, `highlight` lower on the sheet but for the last `plain`.
    static void Glyphs(const char *text, int32 x, int32 y, int32 highlight, int32 plain = 0)
    {
        const int32 n = (int32)strlen(text);
        for (int32 k = 0; k < n; ++k) {
            const uint8 c = (uint8)text[k];
            Legacy::DrawSprite(x + 8 * k, y, 8, 8, (c & 15) * 8, (c >> 4) * 8 + (k < n - plain ? highlight : 0), 3);
        }
    }

    Legacy::TextMenu menu;
};

} // namespace

TEST_F(LegacyText, TextFiles)
{
    struct Case {
        const char *what;
        bool v3;
        std::vector<uint8_t> bytes;
        Rows rows;
    };
    const Case cases[] = {
        { "UTF-16", true, { 0xFF, 0xFE, 0x41, 0x00, 0x0D, 0x00, 0x42, 0x00 }, { { 0x41 }, { 0x42 } } },
        { "UTF-16, odd last byte", true, { 0xFF, 0xFE, 0x41, 0x01, 0x42 }, { { 0x141, 0x42 } } },
        { "UTF-16 mark alone", true, { 0xFF, 0xFE }, { {} } },
        { "empty v3", true, {}, { {} } },
        { "empty v4", false, {}, { {} } },
        { "8-bit v3", true, { 'A', 0xE9, 0x0D, 0x0D, 'B' }, { { 'A', 0xE9 }, {}, { 'B' } } },
        { "8-bit v4 with CR LF", false, { 'A', 0x0D, 0x0A, 'B', 0x0D, 0x0A }, { { 'A' }, { 'B' }, {} } },
        { "LF alone does not break a row", false, { 'A', 0x0A, 'B' }, { { 'A', 'B' } } },
        { "0xFF first in v4 is a character", false, { 0xFF, 'A' }, { { 0xFF, 'A' } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Write("Data/Game/Text.txt", c.bytes);
        if (c.v3)
            Legacy::v3::LoadTextFile(&menu, "Data/Game/Text.txt", 0);
        else
            Legacy::v4::LoadTextFile(&menu, "Data/Game/Text.txt");
        EXPECT_EQ(RowsOf(menu), c.rows);
    }

    // Rows stop at 512 (reading stops at the 512th CR), characters at 10240, in both.
    std::vector<uint8_t> breaks(600, 0x0D), letters(11000, 'x');
    breaks.push_back('Z');
    Write("Data/Game/Breaks.txt", breaks);
    Write("Data/Game/Long.txt", letters);
    for (bool v3 : { true, false }) {
        v3 ? Legacy::v3::LoadTextFile(&menu, "Data/Game/Breaks.txt", 0) : Legacy::v4::LoadTextFile(&menu, "Data/Game/Breaks.txt");
        EXPECT_EQ(menu.rowCount, LEGACY_TEXTENTRY_SIZE);
        v3 ? Legacy::v3::LoadTextFile(&menu, "Data/Game/Long.txt", 0) : Legacy::v4::LoadTextFile(&menu, "Data/Game/Long.txt");
        EXPECT_EQ(menu.rowCount, 1);
        EXPECT_EQ(menu.entrySize[0], LEGACY_TEXTDATA_SIZE);
    }

    // A missing file leaves the menu as it was.
    Legacy::v4::LoadTextFile(&menu, "Data/Game/Missing.txt");
    Legacy::v3::LoadTextFile(&menu, "Data/Game/Missing.txt", 1);
    EXPECT_EQ(menu.entrySize[0], LEGACY_TEXTDATA_SIZE);

    // Mapped: each character becomes the index of the first glyph standing for it, 0 for none.
    Legacy::v3::state.fontCharacterList[5].id = 'A';
    Legacy::v3::state.fontCharacterList[9].id = 'A';
    Legacy::v3::state.fontCharacterList[1023].id = 'C';
    Write("Data/Game/Mapped.txt", { 'A', 'B', 'C' });
    Legacy::v3::LoadTextFile(&menu, "Data/Game/Mapped.txt", 1);
    EXPECT_EQ(RowsOf(menu), (Rows{ { 5, 0, 1023 } }));
}

TEST_F(LegacyText, EditingRows)
{
    Legacy::SetupTextMenu(&menu, 0);
    Legacy::AddTextMenuEntry(&menu, "ABC");
    Legacy::AddTextMenuEntry(&menu, "\xE9Z");
    Legacy::AddTextMenuEntry(&menu, "");
    EXPECT_EQ(RowsOf(menu), (Rows{ { 'A', 'B', 'C' }, { 0xFFE9, 'Z' }, {} }));

    // Set appends the new text and leaves the old characters unused; Edit writes in place, over the
    // start of the next row when longer.
    Legacy::SetTextMenuEntry(&menu, "XY", 0);
    EXPECT_EQ(menu.entryStart[0], 5);
    EXPECT_EQ(menu.textDataPos, 7);
    Legacy::EditTextMenuEntry(&menu, "1234", 1);
    // Row 1 starts at 3: its new last two characters land on row 0's, which now follow it.
    EXPECT_EQ(RowsOf(menu), (Rows{ { '3', '4' }, { '1', '2', '3', '4' }, {} }));
    EXPECT_EQ(menu.textDataPos, 7);
    EXPECT_EQ(menu.entryHighlight[1], 0);

    // Rows past 512, characters past 10240 and bad row numbers are refused.
    Legacy::SetupTextMenu(&menu, 100000);
    EXPECT_EQ(menu.rowCount, LEGACY_TEXTENTRY_SIZE);
    Legacy::AddTextMenuEntry(&menu, "more");
    EXPECT_EQ(menu.rowCount, LEGACY_TEXTENTRY_SIZE);
    Legacy::SetupTextMenu(&menu, 0);
    std::string line(1000, 'q');
    for (int32 i = 0; i < 12; ++i) Legacy::AddTextMenuEntry(&menu, line.c_str());
    EXPECT_EQ(menu.textDataPos, LEGACY_TEXTDATA_SIZE);
    EXPECT_EQ(menu.entrySize[10], 240);
    EXPECT_EQ(menu.entrySize[11], 0);
    Legacy::SetTextMenuEntry(&menu, "x", 512);
    Legacy::SetTextMenuEntry(&menu, "x", -1);
    Legacy::EditTextMenuEntry(&menu, "x", 600);
    menu.entryStart[3] = 1 << 30;
    Legacy::EditTextMenuEntry(&menu, "x", 3);
}

TEST_F(LegacyText, DrawingMenus)
{
    Legacy::SetupTextMenu(&menu, 0);
    Legacy::AddTextMenuEntry(&menu, "AB");
    Legacy::AddTextMenuEntry(&menu, "CDE");
    Legacy::AddTextMenuEntry(&menu, "FGHI");
    Legacy::AddTextMenuEntry(&menu, "J");
    menu.entryHighlight[1] = 1;

    struct Case {
        const char *what;
        uint8 alignment, mode;
        int32 selection1, selection2;
        std::function<void()> expected;
    };
    const Case cases[] = {
        { "left, one selection", 0, 1, 2, -1,
          [] {
              Glyphs("AB", 40, 10, 0);
              Glyphs("CDE", 40, 18, 0);
              Glyphs("FGHI", 40, 26, 128);
              Glyphs("J", 40, 34, 0);
          } },
        { "right, two selections", 1, 2, 0, 3,
          [] {
              Glyphs("AB", 24, 10, 128);
              Glyphs("CDE", 16, 18, 0);
              Glyphs("FGHI", 8, 26, 0);
              Glyphs("J", 32, 34, 128);
          } },
        // Centred: 4 pixels a character to the left; the last highlighted row at or above
        // selection1 shows highlighted but for its last character.
        { "centred, mode 3", 2, 3, 2, 99,
          [] {
              Glyphs("AB", 32, 10, 0);
              Glyphs("CDE", 28, 18, 0);
              Glyphs("CDE", 28, 18, 128, 1);
              Glyphs("FGHI", 24, 26, 128);
              Glyphs("J", 36, 34, 0);
          } },
        { "mode 0", 0, 0, 0, 0, [] {} },
        { "alignment 3", 3, 1, 0, 0, [] {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        menu.alignment      = c.alignment;
        menu.selectionCount = c.mode;
        menu.selection1     = c.selection1;
        menu.selection2     = c.selection2;
        EXPECT_EQ(Diff(Drawn([&] { Legacy::DrawTextMenu(&menu, 40, 10); }), Drawn(c.expected)), 0);
    }
    menu.selectionCount = 3;
    menu.selection1     = 0;
    Legacy::DrawTextMenu(&menu, 40, 10);
    EXPECT_EQ(menu.selection2, -1); // no highlighted row at or above row 0
    menu.selection1 = 3;
    Legacy::DrawTextMenu(&menu, 40, 10);
    EXPECT_EQ(menu.selection2, 1);

    // The visible window: rows 1 and 2 from the top.
    menu.alignment = 0, menu.selectionCount = 1, menu.selection1 = -1;
    menu.visibleRowCount = 2, menu.visibleRowOffset = 1;
    EXPECT_EQ(Diff(Drawn([&] { Legacy::DrawTextMenu(&menu, 40, 10); }), Drawn([] {
                  Glyphs("CDE", 40, 10, 0);
                  Glyphs("FGHI", 40, 18, 0);
              })),
              0);
    // A window past the rows and the characters reads nothing outside the menu.
    menu.visibleRowOffset = 60000, menu.visibleRowCount = 60000;
    menu.entryStart[0] = -5;
    menu.entrySize[1] = 1 << 30;
    Legacy::DrawTextMenu(&menu, 40, 10);
    menu.visibleRowOffset = 0, menu.visibleRowCount = 0;
    Legacy::DrawTextMenu(&menu, 40, 10);

    // One row: centred odd rows 4 pixels left; blended without the shift; stage text without the
    // highlight on its last character.
    menu.entryStart[0] = 0, menu.entrySize[1] = 3, menu.alignment = 2;
    EXPECT_EQ(Diff(Drawn([&] { Legacy::DrawTextMenuEntry(&menu, 1, 20, 50, 128); }), Drawn([] { Glyphs("CDE", 16, 50, 128); })), 0);
    EXPECT_EQ(Diff(Drawn([&] { Legacy::DrawStageTextEntry(&menu, 2, 20, 50, 128); }), Drawn([] { Glyphs("FGHI", 20, 50, 128, 1); })), 0);
    Fill(0);
    Legacy::DrawBlendedTextMenuEntry(&menu, 3, 20, 50, 0);
    EXPECT_EQ(Px(20, 50), (uint16)((Colour(0, 1 + 'J' % 16 + 16 * ('J' / 16)) >> 1) & 0x7BEF));
    // Rows placed at the ends of int32, where the pen steps past them: nothing on the frame.
    menu.selectionCount = 3, menu.selection1 = 3;
    for (uint8 alignment : { 0, 1, 2 }) {
        menu.alignment = alignment;
        const std::pair<int32, int32> places[] = { { INT32_MAX - 4, 10 }, { INT32_MIN + 2, 10 }, { 40, INT32_MAX - 4 }, { 40, INT32_MIN } };
        for (const std::pair<int32, int32> &at : places) {
            SCOPED_TRACE(std::to_string(alignment) + " " + std::to_string(at.first) + " " + std::to_string(at.second));
            Fill(kBackground);
            Legacy::DrawTextMenu(&menu, at.first, at.second);
            Legacy::DrawTextMenuEntry(&menu, 1, at.first, at.second, 128);
            EXPECT_EQ(Changed(), 0);
        }
    }
    menu.alignment = 2;
    // Characters whose glyph rows lie past the sheet draw nothing.
    Legacy::AddTextMenuEntry(&menu, "\x80\xFF");
    Fill(kBackground);
    Legacy::DrawTextMenuEntry(&menu, 4, 20, 50, 128);
    EXPECT_EQ(Changed(), 0);
}

TEST_F(LegacyText, BitmapFont)
{
    // Two records: 'A' (stored width 7: 8 wide) advancing 9, 'B' 5 x 3 advancing 6, pivots above the pen.
    std::vector<uint8_t> font;
    auto record = [&](int32 id, int16 x, int16 y, int16 w, int16 h, int16 px, int16 py, int16 adv) {
        for (int32 b = 0; b < 4; ++b) font.push_back((uint8_t)(id >> (8 * b)));
        for (int16 v : { x, y, (int16)(w - 1), (int16)(h - 1), px, py, adv, (int16)0 }) {
            font.push_back((uint8_t)v);
            font.push_back((uint8_t)(v >> 8));
        }
    };
    record('A', 0, 0, 8, 8, 0, -8, 9);
    record('B', 8, 16, 5, 3, -1, -3, 6);
    font.push_back(0xAA); // a partial record is not read
    Write("Data/Game/Font.bin", font);
    Legacy::v3::state.fontCharacterList[2].id = 77;
    Legacy::v3::LoadFontFile("Data/Game/Font.bin");
    EXPECT_EQ(Legacy::v3::state.fontCharacterList[0].width, 8);
    EXPECT_EQ(Legacy::v3::state.fontCharacterList[1].srcY, 16);
    EXPECT_EQ(Legacy::v3::state.fontCharacterList[1].pivotX, -1);
    EXPECT_EQ(Legacy::v3::state.fontCharacterList[2].id, 77);

    Write("Data/Game/Lines.txt", { 'A', 'B', 0x0D, 'B', 'Q', 'A' });
    Legacy::v3::LoadTextFile(&menu, "Data/Game/Lines.txt", 1);
    const auto glyph = [](int32 g, int32 x, int32 y, int32 scale) {
        const Legacy::v3::FontCharacter &f = Legacy::v3::state.fontCharacterList[g];
        Legacy::DrawSpriteScaled(0, x, y, -f.pivotX, -f.pivotY, scale, scale, f.width, f.height, f.srcX, f.srcY, 3);
    };
    // Pens in whole pixels at scale 512: 'A' then 'B' 9 to the right; the next row 12 lower, its
    // unmapped 'Q' glyph 0 ('A') in between.
    EXPECT_EQ(Diff(Drawn([&] { Legacy::v3::DrawBitmapText(&menu, 10, 20, 512, 12, 0, -1); }), Drawn([&] {
                  glyph(0, 10, 20, 512);
                  glyph(1, 19, 20, 512);
                  glyph(1, 10, 32, 512);
                  glyph(0, 16, 32, 512);
                  glyph(0, 25, 32, 512);
              })),
              0);
    // At scale 1024 advances and spacing double; the first row and the row count pick the rows.
    EXPECT_EQ(Diff(Drawn([&] { Legacy::v3::DrawBitmapText(&menu, 4, 20, 1024, 12, 1, 5); }), Drawn([&] {
                  glyph(1, 4, 20, 1024);
                  glyph(0, 16, 20, 1024);
                  glyph(0, 34, 20, 1024);
              })),
              0);
    EXPECT_GT(CountNot(kBackground), 0);
    Fill(kBackground);
    Legacy::v3::DrawBitmapText(&menu, 10, 20, 512, 12, 2, 1);
    Legacy::v3::DrawBitmapText(&menu, 10, 20, 512, 12, 0, 0);
    EXPECT_EQ(Changed(), 0);
    // Glyph indices past the table draw nothing.
    Legacy::AddTextMenuEntry(&menu, "");
    menu.textData[menu.textDataPos] = 5000;
    menu.entrySize[menu.rowCount - 1] = 1;
    Legacy::v3::DrawBitmapText(&menu, 10, 20, 512, 12, menu.rowCount - 1, 1);
    EXPECT_EQ(Changed(), 0);
}
