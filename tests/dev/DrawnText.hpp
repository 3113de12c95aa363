#pragma once
// Reads developer-font text back from screen 0: the runs of glyphs drawn in one colour along a text
// band, each with the column its first glyph starts at, so that a test sees what a page or a progress
// box shows and where.

#include <ostream>
#include <string>
#include <vector>

#include "core/Types.hpp"
#include "graphics/Drawing.hpp"

namespace ZelkTest
{

struct DrawnText {
    Zelk::int32 x;
    std::string text;
    bool operator==(const DrawnText &other) const { return x == other.x && text == other.text; }
};
inline std::ostream &operator<<(std::ostream &out, const DrawnText &run) { return out << "{" << run.x << ", \"" << run.text << "\"}"; }
typedef std::vector<DrawnText> DrawnTexts;

inline Zelk::uint16 ScreenPixel(Zelk::int32 x, Zelk::int32 y) { return Zelk::screens[0].frameBuffer[y * Zelk::screens[0].pitch + x]; }

// The glyph of c lies at (x, y): its set pixels have the colour and its clear ones do not.
inline bool GlyphDrawnAt(Zelk::uint8 c, Zelk::int32 x, Zelk::int32 y, Zelk::uint16 colour)
{
    for (Zelk::int32 r = 0; r < 8; ++r) {
        for (Zelk::int32 col = 0; col < 8; ++col) {
            if ((ScreenPixel(x + col, y + r) == colour) != (Zelk::devTextStencil[c * 64 + r * 8 + col] != 0))
                return false;
        }
    }
    return true;
}

// The character drawn at (x, y) in the colour: a glyph, ' ' for a cell without that colour, 0 for
// anything else.
inline char CellAt(Zelk::int32 x, Zelk::int32 y, Zelk::uint16 colour)
{
    bool blank = true;
    for (Zelk::int32 r = 0; r < 8 && blank; ++r) {
        for (Zelk::int32 col = 0; col < 8 && blank; ++col) blank = ScreenPixel(x + col, y + r) != colour;
    }
    if (blank)
        return ' ';
    for (Zelk::int32 c = '!'; c < 0x7F; ++c) {
        if (GlyphDrawnAt((Zelk::uint8)c, x, y, colour))
            return (char)c;
    }
    return 0;
}

// The runs of text in the colour along rows y to y + 7, left to right. A run starts at the leftmost
// column where a glyph lies and goes on cell by cell (8 columns); a blank cell followed by a glyph is
// a space of the run, two blank cells or a cell that is no glyph end it.
inline DrawnTexts TextsAt(Zelk::int32 y, Zelk::uint32 rgb)
{
    const Zelk::uint16 colour = Zelk::PackRGB565(rgb);
    const Zelk::int32 width   = Zelk::screens[0].size.x;
    DrawnTexts runs;
    for (Zelk::int32 x = 0; x + 8 <= width;) {
        char c = CellAt(x, y, colour);
        if (c == ' ' || c == 0) {
            ++x;
            continue;
        }
        DrawnText run = { x, std::string(1, c) };
        x += 8;
        while (x + 8 <= width) {
            char next = CellAt(x, y, colour);
            if (next == ' ' && x + 16 <= width) {
                char after = CellAt(x + 8, y, colour);
                if (after == ' ' || after == 0)
                    break;
                run.text += ' ';
                run.text += after;
                x += 16;
                continue;
            }
            if (next == ' ' || next == 0)
                break;
            run.text += next;
            x += 8;
        }
        runs.push_back(run);
    }
    return runs;
}

// A text drawn centred at x (as the pages and progress boxes centre theirs) starts here.
inline Zelk::int32 CentredAt(Zelk::int32 x, const std::string &text) { return x - 4 * (Zelk::int32)text.size(); }

} // namespace ZelkTest
