#include "Zelk.hpp"

#include <bit>
#include <cmath>
#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

using namespace Zelk;

ScreenInfo Zelk::screens[SCREEN_COUNT];
ScreenInfo *Zelk::currentScreen = Zelk::screens;

VideoSettings Zelk::videoSettings = {
    .windowed = 1,
    .border = 1,
    .exclusiveFS = 0,
    .vsync = 0,
    .tripleBuffering = 0,
    .shaderSupport = 1,
    .fsWidth = 0,
    .fsHeight = 0,
    .refreshRate = 60,
    .winWidth = 424,
    .winHeight = 240,
    .pixWidth = 424,
    .pixHeight = SCREEN_YSIZE,
    .windowState = 0,
    .screenShader = 0,
    .screenCount = 1,
    .dimTimer = 0,
    .dimLimit = 0,
    .dimMax = 1.0f,
    .dimPercent = 1.0f,
    .viewportScaleX = 0,
    .viewportScaleY = 0,
    .viewportX = 0,
    .viewportY = 0,
};
VideoSettings Zelk::videoSettingsBackup;
bool32 Zelk::changedVideoSettings = false;

GFXSurface Zelk::gfxSurface[SURFACE_COUNT];
uint8 Zelk::tilesetPixels[TILESET_SIZE * 4];
// The developer font: 128 glyphs in the order of the PC character set (symbols at 1-31, printable
// characters at 32-126, a house at 127), each eight rows of eight columns. A row is written here as
// one byte, leftmost column in bit 7, and laid out at compile time as the font's sheet wants it: one
// byte per pixel, 0 clear and 1 set, glyph c at bytes 64c .. 64c + 63.
#define DEV_ROW(b) (uint8)(((b) >> 7) & 1), (uint8)(((b) >> 6) & 1), (uint8)(((b) >> 5) & 1), (uint8)(((b) >> 4) & 1), \
                   (uint8)(((b) >> 3) & 1), (uint8)(((b) >> 2) & 1), (uint8)(((b) >> 1) & 1), (uint8)((b) & 1)
#define DEV_GLYPH(r0, r1, r2, r3, r4, r5, r6, r7) \
    DEV_ROW(r0), DEV_ROW(r1), DEV_ROW(r2), DEV_ROW(r3), DEV_ROW(r4), DEV_ROW(r5), DEV_ROW(r6), DEV_ROW(r7)
uint8 Zelk::devTextStencil[8 * 8 * 0x80] = {
    DEV_GLYPH(0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00), // 0 blank
    DEV_GLYPH(0x7E, 0x81, 0xA5, 0x81, 0xA5, 0x99, 0x81, 0x7E), // 1 face
    DEV_GLYPH(0x7E, 0xFF, 0xDB, 0xFF, 0xDB, 0xE7, 0xFF, 0x7E), // 2 filled face
    DEV_GLYPH(0x6C, 0xFE, 0xFE, 0xFE, 0x7C, 0x38, 0x10, 0x00), // 3 heart
    DEV_GLYPH(0x10, 0x38, 0x7C, 0xFE, 0x7C, 0x38, 0x10, 0x00), // 4 diamond
    DEV_GLYPH(0x38, 0x38, 0xD6, 0xFE, 0xD6, 0x10, 0x38, 0x00), // 5 club
    DEV_GLYPH(0x10, 0x38, 0x7C, 0xFE, 0xFE, 0x54, 0x38, 0x00), // 6 spade
    DEV_GLYPH(0x00, 0x00, 0x18, 0x3C, 0x3C, 0x18, 0x00, 0x00), // 7 bullet
    DEV_GLYPH(0xFF, 0xFF, 0xE7, 0xC3, 0xC3, 0xE7, 0xFF, 0xFF), // 8 inverse bullet
    DEV_GLYPH(0x00, 0x3C, 0x66, 0x42, 0x42, 0x66, 0x3C, 0x00), // 9 ring
    DEV_GLYPH(0xFF, 0xC3, 0x99, 0xBD, 0xBD, 0x99, 0xC3, 0xFF), // 10 inverse ring
    DEV_GLYPH(0x0F, 0x07, 0x0D, 0x79, 0xCC, 0xCC, 0xCC, 0x78), // 11 male
    DEV_GLYPH(0x3C, 0x66, 0x66, 0x66, 0x3C, 0x18, 0x7E, 0x18), // 12 female
    DEV_GLYPH(0x3F, 0x33, 0x3F, 0x30, 0x30, 0x70, 0xF0, 0x60), // 13 note
    DEV_GLYPH(0x7F, 0x63, 0x7F, 0x63, 0x63, 0x67, 0xE6, 0xC0), // 14 notes
    DEV_GLYPH(0x18, 0x5A, 0x3C, 0xE7, 0xE7, 0x3C, 0x5A, 0x18), // 15 sun
    DEV_GLYPH(0x80, 0xE0, 0xF8, 0xFE, 0xF8, 0xE0, 0x80, 0x00), // 16 right pointer
    DEV_GLYPH(0x02, 0x0E, 0x3E, 0xFE, 0x3E, 0x0E, 0x02, 0x00), // 17 left pointer
    DEV_GLYPH(0x18, 0x3C, 0x7E, 0x18, 0x18, 0x7E, 0x3C, 0x18), // 18 up down arrow
    DEV_GLYPH(0x66, 0x66, 0x66, 0x66, 0x66, 0x00, 0x66, 0x00), // 19 double bang
    DEV_GLYPH(0x7F, 0xDB, 0xDB, 0x7B, 0x1B, 0x1B, 0x1B, 0x00), // 20 pilcrow
    DEV_GLYPH(0x3C, 0x60, 0x38, 0x6C, 0x6C, 0x38, 0x0C, 0x78), // 21 section
    DEV_GLYPH(0x00, 0x00, 0x00, 0x00, 0x7E, 0x7E, 0x7E, 0x00), // 22 bar
    DEV_GLYPH(0x18, 0x3C, 0x7E, 0x18, 0x7E, 0x3C, 0x18, 0xFF), // 23 up down arrow with base
    DEV_GLYPH(0x18, 0x3C, 0x7E, 0x18, 0x18, 0x18, 0x18, 0x00), // 24 up arrow
    DEV_GLYPH(0x18, 0x18, 0x18, 0x18, 0x7E, 0x3C, 0x18, 0x00), // 25 down arrow
    DEV_GLYPH(0x00, 0x0C, 0x06, 0xFE, 0x06, 0x0C, 0x00, 0x00), // 26 right arrow
    DEV_GLYPH(0x00, 0x30, 0x60, 0xFE, 0x60, 0x30, 0x00, 0x00), // 27 left arrow
    DEV_GLYPH(0x00, 0x00, 0xC0, 0xC0, 0xC0, 0xFE, 0x00, 0x00), // 28 corner
    DEV_GLYPH(0x00, 0x24, 0x66, 0xFF, 0x66, 0x24, 0x00, 0x00), // 29 left right arrow
    DEV_GLYPH(0x00, 0x10, 0x38, 0x7C, 0xFE, 0xFE, 0x00, 0x00), // 30 up triangle
    DEV_GLYPH(0x00, 0xFE, 0xFE, 0x7C, 0x38, 0x10, 0x00, 0x00), // 31 down triangle
    DEV_GLYPH(0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00), // 32 space
    DEV_GLYPH(0x18, 0x3C, 0x3C, 0x18, 0x18, 0x00, 0x18, 0x00), // 33 '!'
    DEV_GLYPH(0x6C, 0x6C, 0x48, 0x00, 0x00, 0x00, 0x00, 0x00), // 34 '"'
    DEV_GLYPH(0x6C, 0x6C, 0xFE, 0x6C, 0xFE, 0x6C, 0x6C, 0x00), // 35 '#'
    DEV_GLYPH(0x10, 0x7C, 0xD0, 0x78, 0x16, 0xF8, 0x10, 0x00), // 36 '$'
    DEV_GLYPH(0xC6, 0xCC, 0x18, 0x30, 0x60, 0xCC, 0x8C, 0x00), // 37 '%'
    DEV_GLYPH(0x38, 0x6C, 0x38, 0x76, 0xDC, 0xCC, 0x76, 0x00), // 38 '&'
    DEV_GLYPH(0x18, 0x18, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00), // 39 '''
    DEV_GLYPH(0x0C, 0x18, 0x30, 0x30, 0x30, 0x18, 0x0C, 0x00), // 40 '('
    DEV_GLYPH(0x30, 0x18, 0x0C, 0x0C, 0x0C, 0x18, 0x30, 0x00), // 41 ')'
    DEV_GLYPH(0x00, 0x66, 0x3C, 0xFF, 0x3C, 0x66, 0x00, 0x00), // 42 '*'
    DEV_GLYPH(0x00, 0x18, 0x18, 0x7E, 0x18, 0x18, 0x00, 0x00), // 43 '+'
    DEV_GLYPH(0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x18, 0x30), // 44 ','
    DEV_GLYPH(0x00, 0x00, 0x00, 0x7E, 0x00, 0x00, 0x00, 0x00), // 45 '-'
    DEV_GLYPH(0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x18, 0x00), // 46 '.'
    DEV_GLYPH(0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0x80, 0x00), // 47 '/'
    DEV_GLYPH(0x7C, 0xC6, 0xCE, 0xDE, 0xF6, 0xE6, 0x7C, 0x00), // 48 '0'
    DEV_GLYPH(0x18, 0x38, 0x18, 0x18, 0x18, 0x18, 0x7E, 0x00), // 49 '1'
    DEV_GLYPH(0x7C, 0xC6, 0x06, 0x1C, 0x70, 0xC0, 0xFE, 0x00), // 50 '2'
    DEV_GLYPH(0x7C, 0xC6, 0x06, 0x3C, 0x06, 0xC6, 0x7C, 0x00), // 51 '3'
    DEV_GLYPH(0x1C, 0x3C, 0x6C, 0xCC, 0xFE, 0x0C, 0x0C, 0x00), // 52 '4'
    DEV_GLYPH(0xFE, 0xC0, 0xFC, 0x06, 0x06, 0xC6, 0x7C, 0x00), // 53 '5'
    DEV_GLYPH(0x3C, 0x60, 0xC0, 0xFC, 0xC6, 0xC6, 0x7C, 0x00), // 54 '6'
    DEV_GLYPH(0xFE, 0xC6, 0x0C, 0x18, 0x30, 0x30, 0x30, 0x00), // 55 '7'
    DEV_GLYPH(0x7C, 0xC6, 0xC6, 0x7C, 0xC6, 0xC6, 0x7C, 0x00), // 56 '8'
    DEV_GLYPH(0x7C, 0xC6, 0xC6, 0x7E, 0x06, 0x0C, 0x78, 0x00), // 57 '9'
    DEV_GLYPH(0x00, 0x18, 0x18, 0x00, 0x18, 0x18, 0x00, 0x00), // 58 ':'
    DEV_GLYPH(0x00, 0x18, 0x18, 0x00, 0x18, 0x18, 0x30, 0x00), // 59 ';'
    DEV_GLYPH(0x0C, 0x18, 0x30, 0x60, 0x30, 0x18, 0x0C, 0x00), // 60 '<'
    DEV_GLYPH(0x00, 0x00, 0x7E, 0x00, 0x7E, 0x00, 0x00, 0x00), // 61 '='
    DEV_GLYPH(0x60, 0x30, 0x18, 0x0C, 0x18, 0x30, 0x60, 0x00), // 62 '>'
    DEV_GLYPH(0x7C, 0xC6, 0x0C, 0x18, 0x18, 0x00, 0x18, 0x00), // 63 '?'
    DEV_GLYPH(0x7C, 0xC6, 0xDE, 0xDE, 0xDC, 0xC0, 0x7C, 0x00), // 64 '@'
    DEV_GLYPH(0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0x00), // 65 'A'
    DEV_GLYPH(0xFC, 0xC6, 0xC6, 0xFC, 0xC6, 0xC6, 0xFC, 0x00), // 66 'B'
    DEV_GLYPH(0x7C, 0xC6, 0xC0, 0xC0, 0xC0, 0xC6, 0x7C, 0x00), // 67 'C'
    DEV_GLYPH(0xF8, 0xCC, 0xC6, 0xC6, 0xC6, 0xCC, 0xF8, 0x00), // 68 'D'
    DEV_GLYPH(0xFE, 0xC0, 0xC0, 0xF8, 0xC0, 0xC0, 0xFE, 0x00), // 69 'E'
    DEV_GLYPH(0xFE, 0xC0, 0xC0, 0xF8, 0xC0, 0xC0, 0xC0, 0x00), // 70 'F'
    DEV_GLYPH(0x7C, 0xC6, 0xC0, 0xDE, 0xC6, 0xC6, 0x7E, 0x00), // 71 'G'
    DEV_GLYPH(0xC6, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00), // 72 'H'
    DEV_GLYPH(0x7E, 0x18, 0x18, 0x18, 0x18, 0x18, 0x7E, 0x00), // 73 'I'
    DEV_GLYPH(0x0E, 0x06, 0x06, 0x06, 0xC6, 0xC6, 0x7C, 0x00), // 74 'J'
    DEV_GLYPH(0xC6, 0xCC, 0xD8, 0xF0, 0xD8, 0xCC, 0xC6, 0x00), // 75 'K'
    DEV_GLYPH(0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xFE, 0x00), // 76 'L'
    DEV_GLYPH(0xC6, 0xEE, 0xFE, 0xD6, 0xC6, 0xC6, 0xC6, 0x00), // 77 'M'
    DEV_GLYPH(0xC6, 0xE6, 0xF6, 0xDE, 0xCE, 0xC6, 0xC6, 0x00), // 78 'N'
    DEV_GLYPH(0x7C, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0x7C, 0x00), // 79 'O'
    DEV_GLYPH(0xFC, 0xC6, 0xC6, 0xFC, 0xC0, 0xC0, 0xC0, 0x00), // 80 'P'
    DEV_GLYPH(0x7C, 0xC6, 0xC6, 0xC6, 0xD6, 0xCC, 0x76, 0x00), // 81 'Q'
    DEV_GLYPH(0xFC, 0xC6, 0xC6, 0xFC, 0xD8, 0xCC, 0xC6, 0x00), // 82 'R'
    DEV_GLYPH(0x7C, 0xC6, 0xC0, 0x7C, 0x06, 0xC6, 0x7C, 0x00), // 83 'S'
    DEV_GLYPH(0x7E, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x00), // 84 'T'
    DEV_GLYPH(0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0x7C, 0x00), // 85 'U'
    DEV_GLYPH(0xC6, 0xC6, 0xC6, 0xC6, 0x6C, 0x38, 0x10, 0x00), // 86 'V'
    DEV_GLYPH(0xC6, 0xC6, 0xC6, 0xD6, 0xFE, 0xEE, 0xC6, 0x00), // 87 'W'
    DEV_GLYPH(0xC6, 0xC6, 0x6C, 0x38, 0x6C, 0xC6, 0xC6, 0x00), // 88 'X'
    DEV_GLYPH(0x66, 0x66, 0x66, 0x3C, 0x18, 0x18, 0x18, 0x00), // 89 'Y'
    DEV_GLYPH(0xFE, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xFE, 0x00), // 90 'Z'
    DEV_GLYPH(0x3C, 0x30, 0x30, 0x30, 0x30, 0x30, 0x3C, 0x00), // 91 '['
    DEV_GLYPH(0xC0, 0x60, 0x30, 0x18, 0x0C, 0x06, 0x02, 0x00), // 92 backslash
    DEV_GLYPH(0x3C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x3C, 0x00), // 93 ']'
    DEV_GLYPH(0x10, 0x38, 0x6C, 0xC6, 0x00, 0x00, 0x00, 0x00), // 94 '^'
    DEV_GLYPH(0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF), // 95 '_'
    DEV_GLYPH(0x30, 0x18, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00), // 96 '`'
    DEV_GLYPH(0x00, 0x00, 0x7C, 0x06, 0x7E, 0xC6, 0x7E, 0x00), // 97 'a'
    DEV_GLYPH(0xC0, 0xC0, 0xFC, 0xC6, 0xC6, 0xC6, 0xFC, 0x00), // 98 'b'
    DEV_GLYPH(0x00, 0x00, 0x7C, 0xC0, 0xC0, 0xC0, 0x7C, 0x00), // 99 'c'
    DEV_GLYPH(0x06, 0x06, 0x7E, 0xC6, 0xC6, 0xC6, 0x7E, 0x00), // 100 'd'
    DEV_GLYPH(0x00, 0x00, 0x7C, 0xC6, 0xFE, 0xC0, 0x7C, 0x00), // 101 'e'
    DEV_GLYPH(0x1C, 0x30, 0x30, 0x7C, 0x30, 0x30, 0x30, 0x00), // 102 'f'
    DEV_GLYPH(0x00, 0x00, 0x7E, 0xC6, 0xC6, 0x7E, 0x06, 0x7C), // 103 'g'
    DEV_GLYPH(0xC0, 0xC0, 0xFC, 0xC6, 0xC6, 0xC6, 0xC6, 0x00), // 104 'h'
    DEV_GLYPH(0x18, 0x00, 0x38, 0x18, 0x18, 0x18, 0x3C, 0x00), // 105 'i'
    DEV_GLYPH(0x06, 0x00, 0x0E, 0x06, 0x06, 0x06, 0xC6, 0x7C), // 106 'j'
    DEV_GLYPH(0xC0, 0xC0, 0xCC, 0xD8, 0xF0, 0xD8, 0xCC, 0x00), // 107 'k'
    DEV_GLYPH(0x38, 0x18, 0x18, 0x18, 0x18, 0x18, 0x3C, 0x00), // 108 'l'
    DEV_GLYPH(0x00, 0x00, 0xEC, 0xFE, 0xD6, 0xD6, 0xC6, 0x00), // 109 'm'
    DEV_GLYPH(0x00, 0x00, 0xFC, 0xC6, 0xC6, 0xC6, 0xC6, 0x00), // 110 'n'
    DEV_GLYPH(0x00, 0x00, 0x7C, 0xC6, 0xC6, 0xC6, 0x7C, 0x00), // 111 'o'
    DEV_GLYPH(0x00, 0x00, 0xFC, 0xC6, 0xC6, 0xFC, 0xC0, 0xC0), // 112 'p'
    DEV_GLYPH(0x00, 0x00, 0x7E, 0xC6, 0xC6, 0x7E, 0x06, 0x06), // 113 'q'
    DEV_GLYPH(0x00, 0x00, 0xDC, 0xEC, 0xC0, 0xC0, 0xC0, 0x00), // 114 'r'
    DEV_GLYPH(0x00, 0x00, 0x7E, 0xC0, 0x7C, 0x06, 0xFC, 0x00), // 115 's'
    DEV_GLYPH(0x30, 0x30, 0xFC, 0x30, 0x30, 0x36, 0x1C, 0x00), // 116 't'
    DEV_GLYPH(0x00, 0x00, 0xC6, 0xC6, 0xC6, 0xC6, 0x7E, 0x00), // 117 'u'
    DEV_GLYPH(0x00, 0x00, 0xC6, 0xC6, 0xC6, 0x6C, 0x38, 0x00), // 118 'v'
    DEV_GLYPH(0x00, 0x00, 0xC6, 0xD6, 0xD6, 0xFE, 0x6C, 0x00), // 119 'w'
    DEV_GLYPH(0x00, 0x00, 0xC6, 0x6C, 0x38, 0x6C, 0xC6, 0x00), // 120 'x'
    DEV_GLYPH(0x00, 0x00, 0xC6, 0xC6, 0xC6, 0x7E, 0x06, 0x7C), // 121 'y'
    DEV_GLYPH(0x00, 0x00, 0xFE, 0x0C, 0x38, 0x60, 0xFE, 0x00), // 122 'z'
    DEV_GLYPH(0x0E, 0x18, 0x18, 0x70, 0x18, 0x18, 0x0E, 0x00), // 123 '{'
    DEV_GLYPH(0x18, 0x18, 0x18, 0x00, 0x18, 0x18, 0x18, 0x00), // 124 '|'
    DEV_GLYPH(0x70, 0x18, 0x18, 0x0E, 0x18, 0x18, 0x70, 0x00), // 125 '}'
    DEV_GLYPH(0x76, 0xDC, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00), // 126 '~'
    DEV_GLYPH(0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xC6, 0xFE, 0x00), // 127 house
};
#undef DEV_GLYPH
#undef DEV_ROW

uint16 Zelk::rgb32To16_R[0x100];
uint16 Zelk::rgb32To16_G[0x100];
uint16 Zelk::rgb32To16_B[0x100];
uint16 Zelk::blendLookupTable[0x100 * 0x20];
uint16 Zelk::subtractLookupTable[0x100 * 0x20];

bool32 Zelk::validDraw = false;

namespace
{

// Mode index of the device's usable full-screen modes (0 .. displayCount - 1).
void DisplayModeAt(int32 index, int32 *width, int32 *height, int32 *refreshRate)
{
    const DisplayMode *mode = &RenderDevice::displayInfo[index];
    *width = mode->width;
    *height = mode->height;
    *refreshRate = mode->refreshRate;
}

} // namespace

// ---- video settings ----

namespace
{

// A volume as game logic sees it: 1024 steps per 1.0. The float may come from the settings file,
// so the conversion is kept inside the int32 range.
int32 VolumeToSetting(float volume)
{
    double v = std::trunc((double)volume * 1024.0);
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return (int32)v;
}

// Byte settings: "differs" compares the stored byte with the whole value, then the low 8 bits are kept.
void SetByteSetting(uint8 *field, int32 value, bool32 marksChanged)
{
    if (marksChanged && (int32)*field != value)
        changedVideoSettings = true;
    *field = (uint8)value;
}

void SetIntSetting(int32 *field, int32 value, bool32 marksChanged)
{
    if (marksChanged && *field != value)
        changedVideoSettings = true;
    *field = value;
}

void SetVolumeSetting(float *volume, int32 value)
{
    float v = (float)value * (1.0f / 1024.0f);
    if (v != *volume) {
        *volume = v;
        changedVideoSettings = true;
    }
}

} // namespace

int32 Zelk::GetVideoSetting(int32 id)
{
    switch (id) {
        case 0: return videoSettings.windowed;
        case 1: return videoSettings.border;
        case 2: return videoSettings.exclusiveFS;
        case 3: return videoSettings.vsync;
        case 4: return videoSettings.tripleBuffering;
        case 5: return videoSettings.winWidth;
        case 6: return videoSettings.winHeight;
        case 7: return videoSettings.fsWidth;
        case 8: return videoSettings.fsHeight;
        case 9: return videoSettings.refreshRate;
        case 10: return videoSettings.shaderSupport;
        case 11: return videoSettings.screenShader;
        case 12: return videoSettings.screenCount;
        case 13: return (int32)videoSettings.dimTimer;
        case 14: return engine.streamsEnabled;
        case 15: return VolumeToSetting(engine.streamVolume);
        case 16: return VolumeToSetting(engine.sfxVolume);
        case 17: return SKU::curSKU.language;
        case 20: return changedVideoSettings;
        default: return 0; // 18, 19, 21 and unknown ids
    }
}

void Zelk::SetVideoSetting(int32 id, int32 value)
{
    switch (id) {
        case 0: SetByteSetting(&videoSettings.windowed, value, true); break;
        case 1: SetByteSetting(&videoSettings.border, value, true); break;
        case 2: SetByteSetting(&videoSettings.exclusiveFS, value, true); break;
        case 3: SetByteSetting(&videoSettings.vsync, value, true); break;
        case 4: SetByteSetting(&videoSettings.tripleBuffering, value, true); break;
        case 5: SetIntSetting(&videoSettings.winWidth, value, true); break;
        case 6: SetIntSetting(&videoSettings.winHeight, value, true); break;
        case 7: videoSettings.fsWidth = value; break;
        case 8: videoSettings.fsHeight = value; break;
        case 9:
            // The frame cap waits 1 / refreshRate between frames: a rate below 1 would stop the frames.
            if (value >= 1)
                videoSettings.refreshRate = value;
            break;
        case 10: SetByteSetting(&videoSettings.shaderSupport, value, false); break;
        case 11: SetIntSetting(&videoSettings.screenShader, value, true); break;
        case 12:
            // The presentation reads one screen and one texture per counted screen: at most 4.
            videoSettings.screenCount = value < 0 ? 0 : (value > SCREEN_COUNT ? SCREEN_COUNT : value);
            break;
        case 13: videoSettings.dimLimit = (uint32)value; break;
        case 14:
            if (engine.streamsEnabled != (bool32)value)
                changedVideoSettings = true;
            engine.streamsEnabled = (bool32)value;
            break;
        case 15: SetVolumeSetting(&engine.streamVolume, value); break;
        case 16: SetVolumeSetting(&engine.sfxVolume, value); break;
        case 17: SKU::curSKU.language = value; break;
        case 18: videoSettingsBackup = videoSettings; break;
        case 19: {
            // windowState describes the window that exists now, not the one of the backup: restoring
            // it after a failed rebuild would present through a window that is gone.
            int32 windowState = videoSettings.windowState;
            videoSettings = videoSettingsBackup;
            videoSettings.windowState = windowState;
            changedVideoSettings = true;
            break;
        }
        case 20: changedVideoSettings = (bool32)value; break;
        case 21: SaveSettingsINI((bool32)value); break;
        default: break;
    }
}

void Zelk::UpdateGameWindow() { RenderDevice::RefreshWindow(); }

// ---- screens ----

void Zelk::SetScreenSize(uint8 screenID, uint16 width, uint16 height)
{
    if (screenID >= SCREEN_COUNT)
        return;

    // The frame buffer holds 1280 x 240 pixels: larger sizes are capped to it.
    int32 w = width > SCREEN_XMAX ? SCREEN_XMAX : width;
    int32 h = (height > SCREEN_YSIZE ? SCREEN_YSIZE : height) & ~0xF;

    ScreenInfo *screen = &screens[screenID];
    screen->size.x = w;
    screen->size.y = h;
    screen->center.x = w / 2;
    screen->center.y = h / 2;
    screen->pitch = (w + 15) & ~0xF;
    screen->clipBoundX1 = 0;
    screen->clipBoundY1 = 0;
    screen->clipBoundX2 = w;
    screen->clipBoundY2 = h;
    screen->waterDrawPos = h;

    Legacy::SetScreenConstants(w, screen->pitch);
}

void Zelk::SetClipBounds(uint8 screenID, int32 x1, int32 y1, int32 x2, int32 y2)
{
    if (screenID >= SCREEN_COUNT)
        return;

    ScreenInfo *screen = &screens[screenID];
    // The screen's own size bounds the rectangle; it is itself kept within the frame buffer, should
    // game logic have written a size the buffer cannot hold.
    int32 w = screen->size.x < 0 ? 0 : (screen->size.x > SCREEN_XMAX ? SCREEN_XMAX : screen->size.x);
    int32 h = screen->size.y < 0 ? 0 : (screen->size.y > SCREEN_YSIZE ? SCREEN_YSIZE : screen->size.y);

    auto clamp = [](int32 v, int32 hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    screen->clipBoundX1 = clamp(x1, w);
    screen->clipBoundY1 = clamp(y1, h);
    screen->clipBoundX2 = clamp(x2, w);
    screen->clipBoundY2 = clamp(y2, h);
}

void Zelk::SetScreenVertices(uint8 start2P_1, uint8 start2P_2, uint8 start3P_1, uint8 start3P_2, uint8 start3P_3)
{
    // A screen quad is six vertices read from its start; a start past the last quad (54) would read
    // beyond the vertex table, so such a value leaves that screen's start as it was.
    auto store = [](uint8 *field, uint8 value) {
        if (value <= RENDER_VERTEX_COUNT - 6)
            *field = value;
    };
    store(&RenderDeviceBase::startVertex_2P[0], start2P_1);
    store(&RenderDeviceBase::startVertex_2P[1], start2P_2);
    store(&RenderDeviceBase::startVertex_3P[0], start3P_1);
    store(&RenderDeviceBase::startVertex_3P[1], start3P_2);
    store(&RenderDeviceBase::startVertex_3P[2], start3P_3);
}

void Zelk::GetDisplayInfo(int32 *displayID, int32 *width, int32 *height, int32 *refreshRate, char *text)
{
    if (!displayID)
        return;

    // The mode list and its count change together; without a list there are no modes.
    int32 count = RenderDevice::displayInfo ? RenderDeviceBase::displayCount : 0;
    if (count < 0)
        count = 0;
    int32 id = *displayID;

    if (id == -2) {
        id = 0;
        if (videoSettings.fsWidth && videoSettings.fsHeight) {
            id = count + 1;
            for (int32 m = 0; m < count; ++m) {
                int32 w = 0, h = 0, r = 0;
                DisplayModeAt(m, &w, &h, &r);
                if (w == videoSettings.fsWidth && h == videoSettings.fsHeight && r == videoSettings.refreshRate) {
                    id = m + 1;
                    break;
                }
            }
        }
        *displayID = id;
    }
    else if (id < 0) {
        id = count;
        *displayID = id;
    }
    else if (id > count) {
        id = 0;
        *displayID = 0;
    }

    // The configured size listed only at another refresh rate names no mode (one past the list):
    // it gets the default answer, as identifier 0 does.
    int32 w = 0, h = 0, r = 0;
    bool32 isMode = id >= 1 && id <= count;
    if (isMode)
        DisplayModeAt(id - 1, &w, &h, &r);

    if (width)
        *width = w;
    if (height)
        *height = h;
    if (refreshRate)
        *refreshRate = r;
    if (text) {
        if (isMode)
            snprintf(text, 0x28, "%ix%i @%iHz", w, h, r);
        else
            strcpy(text, "DEFAULT");
    }
}

void Zelk::GetWindowSize(int32 *width, int32 *height)
{
    // The monitors' current mode sizes as the device last read them (unused places are 0): the
    // first of the tallest wins.
    int32 w = 0, h = 0;
    for (int32 m = 0; m < DISPLAY_COUNT; ++m) {
        if (RenderDeviceBase::displayHeight[m] > h) {
            w = RenderDeviceBase::displayWidth[m];
            h = RenderDeviceBase::displayHeight[m];
        }
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

void Zelk::GetDrawBounds(const ScreenInfo *screen, DrawBounds *bounds)
{
    int32 pitch = screen->pitch < 0 ? 0 : (screen->pitch > SCREEN_XMAX ? SCREEN_XMAX : screen->pitch);
    auto clamp = [](int32 v, int32 hi) { return v < 0 ? 0 : (v > hi ? hi : v); };

    bounds->frameBuffer = (uint16 *)screen->frameBuffer;
    bounds->pitch = pitch;
    bounds->x1 = clamp(screen->clipBoundX1, pitch);
    bounds->y1 = clamp(screen->clipBoundY1, SCREEN_YSIZE);
    bounds->x2 = clamp(screen->clipBoundX2, pitch);
    bounds->y2 = clamp(screen->clipBoundY2, SCREEN_YSIZE);
}

// ---- surfaces ----

void Zelk::InitSystemSurfaces()
{
    GFXSurface *tiles = &gfxSurface[0];
    GenerateHashMD5(tiles->hash, "TileBuffer", 10);
    tiles->width = 16;
    tiles->height = 16384;
    tiles->widthShift = 4;
    tiles->scope = 1;
    tiles->pixels = tilesetPixels;

    GFXSurface *text = &gfxSurface[1];
    GenerateHashMD5(text->hash, "EngineText", 10);
    text->width = 8;
    text->height = 1024;
    text->widthShift = 3;
    text->scope = 1;
    text->pixels = devTextStencil;
}

// ---- tables ----

void Zelk::GenerateBlendLookupTable()
{
    for (int32 a = 0; a < 0x100; ++a) {
        for (int32 v = 0; v < 0x20; ++v) {
            blendLookupTable[a * 0x20 + v] = (uint16)((a * v) >> 8);
            subtractLookupTable[a * 0x20 + v] = (uint16)((a * (0x1F - v)) >> 8);
        }
    }

    for (int32 i = 0; i < 0x100; ++i) {
        rgb32To16_R[i] = (uint16)((i << 8) & 0xF800);
        rgb32To16_G[i] = (uint16)((i << 3) & 0x7E0);
        rgb32To16_B[i] = (uint16)(i >> 3);
    }
}

// ---- inks ----

bool32 Zelk::PrepareInk(InkState *state, int32 ink, int32 alpha)
{
    switch (ink) {
        case INK_ALPHA:
            if (alpha > 0xFF)
                ink = INK_NONE;
            else if (alpha < 1)
                return false;
            break;

        case INK_ADD:
        case INK_SUBTRACT:
            if (alpha > 0xFF)
                alpha = 0xFF;
            else if (alpha < 1)
                return false;
            break;

        case INK_TINT:
            if (!tintLookupTable)
                return false;
            break;

        default: break;
    }

    // Inks that ignore alpha still get valid rows.
    if (alpha < 0)
        alpha = 0;
    else if (alpha > 0xFF)
        alpha = 0xFF;

    state->ink = ink;
    state->keep = 0xFF - alpha;
    state->alphaRow = &blendLookupTable[alpha * 0x20];
    state->invAlphaRow = &blendLookupTable[(0xFF - alpha) * 0x20];
    state->subRow = &subtractLookupTable[alpha * 0x20];
    state->tintTable = tintLookupTable;
    state->mask = maskColor;
    SetInkColor(state, 0);
    return true;
}

void Zelk::SetInkColor(InkState *state, uint16 color)
{
    const uint16 *a = state->alphaRow;
    const uint16 *s = state->subRow;
    int32 r = color >> 11, g = (color >> 6) & 0x1F, b = color & 0x1F;

    state->color = color;
    if (state->ink == INK_SUBTRACT) {
        state->srcR = s[r] << 11;
        state->srcG = s[g] << 6;
        state->srcB = s[b];
    }
    else {
        state->srcR = a[r] << 11;
        state->srcG = a[g] << 6;
        state->srcB = a[b];
    }
    state->alphaSrc = (uint16)((a[r] << 11) | (a[g] << 6) | a[b]);
}

void Zelk::FillScreen(uint32 colour, int32 alphaR, int32 alphaG, int32 alphaB)
{
    auto clampAlpha = [](int32 a) { return a < 0 ? 0 : (a > 0xFF ? 0xFF : a); };
    alphaR = clampAlpha(alphaR);
    alphaG = clampAlpha(alphaG);
    alphaB = clampAlpha(alphaB);
    if (alphaR + alphaG + alphaB == 0 || !currentScreen)
        return;

    validDraw = true;

    // All three channels of the colour go through the blue table: each is its byte >> 3.
    const int32 fr = blendLookupTable[alphaR * 0x20 + rgb32To16_B[(colour >> 16) & 0xFF]];
    const int32 fg = blendLookupTable[alphaG * 0x20 + rgb32To16_B[(colour >> 8) & 0xFF]];
    const int32 fb = blendLookupTable[alphaB * 0x20 + rgb32To16_B[colour & 0xFF]];

    // Every row of the screen, pitch padding included; a size or pitch that game logic set beyond
    // the frame buffer covers the buffer and no more.
    int64 count = (int64)currentScreen->size.y * currentScreen->pitch;
    if (count <= 0)
        return;
    if (count > SCREEN_XMAX * SCREEN_YSIZE)
        count = SCREEN_XMAX * SCREEN_YSIZE;

    // blend[a][v] is exactly (a * v) >> 8, so the destination's share is computed rather than
    // looked up: the same values, in a loop the compiler can run several pixels at a time.
    // Every product (at most 255 x 31) fits 16 bits, which lets the loop use 16-bit lanes.
    const uint16 keepR = (uint16)(0xFF - alphaR), keepG = (uint16)(0xFF - alphaG), keepB = (uint16)(0xFF - alphaB);
    const uint16 src = (uint16)((fr << 11) | (fg << 6) | fb);
    uint16 *pixels = currentScreen->frameBuffer;
    for (int32 i = 0; i < (int32)count; ++i) {
        const uint16 d = pixels[i];
        const uint16 r = (uint16)((uint16)(keepR * (uint16)(d >> 11)) >> 8);
        const uint16 g = (uint16)((uint16)(keepG * (uint16)((d >> 6) & 0x1F)) >> 8);
        const uint16 b = (uint16)((uint16)(keepB * (uint16)(d & 0x1F)) >> 8);
        pixels[i] = (uint16)(src + (uint16)((r << 11) | (g << 6) | b));
    }
}

// ---- what the drawers share ----

ScanEdge Zelk::scanEdgeBuffer[SCANEDGE_COUNT];

namespace
{

typedef __int128 int128;

// Bits of Entity::drawFX.
constexpr int32 fxFlip   = 1;
constexpr int32 fxRotate = 2;
constexpr int32 fxScale  = 4;

// The tileset: 1024 tiles of 16 x 16 in each of its four copies.
constexpr int32 tileCount    = 0x400;
constexpr int32 tileSize     = 0x10;
constexpr int32 tileDataSize = tileSize * tileSize;
// The span of a scan-edge row no edge has crossed.
constexpr int32 scanEdgeEmptyStart = 0x7FFF;
constexpr int32 scanEdgeEmptyEnd   = -1;

inline int64 ClampI64(int64 v, int64 lo, int64 hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int64 MinI64(int64 a, int64 b) { return a < b ? a : b; }
inline int64 MaxI64(int64 a, int64 b) { return a > b ? a : b; }

// Positions worked out in 64 bits and handed on to a drawer that takes int32: anything beyond the
// int32 range lies far off every screen, and stays there.
inline int32 ToInt32(int64 v) { return (int32)ClampI64(v, INT32_MIN, INT32_MAX); }

// The whole part of a 16.16 world coordinate as a pixel of the current screen.
inline int64 WorldToScreenX(int32 v) { return (int64)(v >> 16) - currentScreen->position.x; }
inline int64 WorldToScreenY(int32 v) { return (int64)(v >> 16) - currentScreen->position.y; }

// Floor and ceiling of a / b for b > 0.
inline int64 FloorDiv(int64 a, int64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
inline int64 CeilDiv(int64 a, int64 b) { return -FloorDiv(-a, b); }

// The largest r with r * r <= n.
uint64 ISqrt(uint64 n)
{
    uint64 r = (uint64)std::sqrt((long double)n);
    while (r > 0 && (unsigned __int128)r * r > n)
        --r;
    while ((unsigned __int128)(r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

// The colours a sheet index takes on one screen row.
inline const uint16 *PaletteRow(int32 screenY) { return fullPalette[gfxLineBuffer[screenY] & (PALETTE_BANK_COUNT - 1)]; }

// A sheet as the blitters read it. rows is how many rows of width bytes may be read: the declared
// height, except for the blocks the engine owns, whose whole size is known (the tileset's mirrored
// copies follow its first 16384 rows). rowShift is the row addressing of the turning and deforming
// blitters, valid only when 1 << widthShift does not exceed the width.
struct SheetView {
    const uint8 *pixels;
    int64 width;
    int64 rows;
    int32 height; // as declared: the period of a repeating sheet
    int32 rowShift;
    bool32 shiftValid;
};

bool32 GetSheet(int32 sheetID, SheetView *view)
{
    if (sheetID < 0 || sheetID >= SURFACE_COUNT)
        return false;
    const GFXSurface *surface = &gfxSurface[sheetID];
    if (!surface->pixels || surface->width <= 0 || surface->height <= 0)
        return false;

    view->pixels = surface->pixels;
    view->width  = surface->width;
    view->height = surface->height;
    if (surface->pixels == tilesetPixels)
        view->rows = (int64)sizeof(tilesetPixels) / surface->width;
    else if (surface->pixels == devTextStencil)
        view->rows = (int64)sizeof(devTextStencil) / surface->width;
    else
        view->rows = surface->height;
    if (view->rows <= 0)
        return false;
    view->rowShift   = surface->widthShift;
    view->shiftValid = surface->widthShift >= 0 && surface->widthShift < 31 && ((int64)1 << surface->widthShift) <= surface->width;
    return true;
}

// The draw settings of the entity whose callback is running, or plain ones when none is.
struct DrawSettings {
    bool32 hasEntity;
    Vector2 position;
    Vector2 scale;
    int32 alpha;
    int32 rotation;
    int32 direction;
    int32 drawFX;
    int32 inkEffect;
};

// A 16.16 position in whole pixels of the current screen: world positions have the screen's own
// position taken off, screen-relative ones are already there.
static void ToScreenPixels(Vector2 pos, bool32 screenRelative, int64 *x, int64 *y)
{
    *x = pos.x >> 16;
    *y = pos.y >> 16;
    if (!screenRelative) {
        *x -= currentScreen->position.x;
        *y -= currentScreen->position.y;
    }
}

void GetDrawSettings(DrawSettings *settings)
{
    const Entity *entity = sceneInfo.entity;
    if (entity) {
        settings->hasEntity = true;
        settings->position  = entity->position;
        settings->scale     = entity->scale;
        settings->alpha     = entity->alpha;
        settings->rotation  = entity->rotation;
        settings->direction = entity->direction;
        settings->drawFX    = entity->drawFX;
        settings->inkEffect = entity->inkEffect;
    }
    else {
        settings->hasEntity = false;
        settings->position  = { 0, 0 };
        settings->scale     = { 0x200, 0x200 };
        settings->alpha     = 0xFF;
        settings->rotation  = 0;
        settings->direction = 0;
        settings->drawFX    = 0;
        settings->inkEffect = INK_NONE;
    }
}

} // namespace

// ---- lines ----

void Zelk::DrawLine(int32 x1, int32 y1, int32 x2, int32 y2, uint32 colour, int32 alpha, int32 inkEffect, bool32 screenRelative)
{
    InkState ink;
    if (!currentScreen || !PrepareInk(&ink, inkEffect, alpha))
        return;

    int64 ax = x1, ay = y1, bx = x2, by = y2;
    if (!screenRelative) {
        ax = WorldToScreenX(x1);
        ay = WorldToScreenY(y1);
        bx = WorldToScreenX(x2);
        by = WorldToScreenY(y2);
    }

    DrawBounds b;
    GetDrawBounds(currentScreen, &b);
    if (b.x1 >= b.x2 || b.y1 >= b.y2)
        return;

    // Region codes: 1 left, 2 right, 4 top, 8 bottom. A given end is outside at x2 / y2 (the clip
    // rectangle is half-open); an end moved onto an edge lies on it, so only beyond counts.
    auto regionCode = [&](int64 x, int64 y, bool32 moved) {
        int32 code = 0;
        if (x < b.x1)
            code |= 1;
        else if (moved ? x > b.x2 : x >= b.x2)
            code |= 2;
        if (y < b.y1)
            code |= 4;
        else if (moved ? y > b.y2 : y >= b.y2)
            code |= 8;
        return code;
    };
    // The other coordinate where the line crosses an edge, in 8-bit fixed point. Far-off ends can
    // make the product exceed 64 bits; the result only has to stay beyond the screen, so it is held
    // within +-2^40.
    auto crossing = [](int64 from, int64 edge, int64 delta, int64 run) {
        int128 step = (int128)((edge - from) * 256 / delta) * run;
        int128 offset = step >> 8;
        const int128 limit = (int128)1 << 40;
        return (int64)(offset < -limit ? -limit : (offset > limit ? limit : offset));
    };

    int32 codeA = regionCode(ax, ay, false);
    int32 codeB = regionCode(bx, by, false);
    // Each move puts an end on one more edge; four per end settle every line, and the clamp below
    // puts right whatever rounding leaves a pixel outside.
    for (int32 moves = 0; (codeA | codeB) && moves < 8; ++moves) {
        if (codeA & codeB)
            return;
        const bool32 first = codeA != 0;
        const int32 code = first ? codeA : codeB;
        const int64 dX = bx - ax ? bx - ax : 1;
        const int64 dY = by - ay ? by - ay : 1;
        int64 nx, ny;
        if (code & 8) {
            ny = b.y2;
            nx = ax + crossing(ay, b.y2, dY, bx - ax);
        }
        else if (code & 4) {
            ny = b.y1;
            nx = ax + crossing(ay, b.y1, dY, bx - ax);
        }
        else if (code & 2) {
            nx = b.x2;
            ny = ay + crossing(ax, b.x2, dX, by - ay);
        }
        else {
            nx = b.x1;
            ny = ay + crossing(ax, b.x1, dX, by - ay);
        }
        if (first) {
            ax = nx;
            ay = ny;
            codeA = regionCode(ax, ay, true);
        }
        else {
            bx = nx;
            by = ny;
            codeB = regionCode(bx, by, true);
        }
    }
    if (codeA & codeB)
        return;

    ax = ClampI64(ax, b.x1, b.x2 - 1);
    bx = ClampI64(bx, b.x1, b.x2 - 1);
    ay = ClampI64(ay, b.y1, b.y2 - 1);
    by = ClampI64(by, b.y1, b.y2 - 1);

    // The walk runs left to right.
    int32 sx = (int32)ax, sy = (int32)ay, ex = (int32)bx, ey = (int32)by;
    if (ex < sx) {
        std::swap(sx, ex);
        std::swap(sy, ey);
    }
    const int32 dx = ex - sx;
    const int32 dy = ey >= sy ? ey - sy : sy - ey;
    const int32 yDir = ey >= sy ? 1 : -1;
    const int32 rowStep = yDir * b.pitch;
    const int32 startErr = (dx > dy ? dx : -dy) >> 2;
    uint16 *start = b.frameBuffer + sy * b.pitch + sx;

    SetInkColor(&ink, PackRGB565(colour));
    DispatchInk(ink.ink, [&](auto k) {
        constexpr int32 Ink = decltype(k)::value;
        int32 err = startErr;
        int32 x = sx, y = sy;
        uint16 *pixel = start;
        InkFlatPixel<Ink>(pixel, ink);
        // Once an axis reaches the end it stops, and the other one carries the walk to the end
        // pixel: every step moves at least one axis towards the end, so each pixel is drawn once
        // and none leaves the box of the two ends.
        while (x != ex || y != ey) {
            bool32 stepX = false, stepY = false;
            if (err > -dx && x != ex) {
                err -= dy;
                stepX = true;
            }
            if (err < dy && y != ey) {
                err += dx;
                stepY = true;
            }
            if (!stepX && !stepY) {
                if (x != ex)
                    stepX = true;
                else
                    stepY = true;
            }
            if (stepX) {
                ++x;
                ++pixel;
            }
            if (stepY) {
                y += yDir;
                pixel += rowStep;
            }
            InkFlatPixel<Ink>(pixel, ink);
        }
    });
}

// ---- rectangles ----

void Zelk::DrawRectangle(int32 x, int32 y, int32 width, int32 height, uint32 colour, int32 alpha, int32 inkEffect,
                         bool32 screenRelative)
{
    InkState ink;
    if (!currentScreen || !PrepareInk(&ink, inkEffect, alpha))
        return;

    int64 left = x, top = y, w = width, h = height;
    if (!screenRelative) {
        left = WorldToScreenX(x);
        top  = WorldToScreenY(y);
        w    = width >> 16;
        h    = height >> 16;
    }

    DrawBounds b;
    GetDrawBounds(currentScreen, &b);
    if (left + w > b.x2)
        w = b.x2 - left;
    if (left < b.x1) {
        w -= b.x1 - left;
        left = b.x1;
    }
    if (top + h > b.y2)
        h = b.y2 - top;
    if (top < b.y1) {
        h -= b.y1 - top;
        top = b.y1;
    }
    if (w <= 0 || h <= 0)
        return;

    validDraw = true;

    SetInkColor(&ink, PackRGB565(colour));
    const int32 count = (int32)w, rows = (int32)h, pitch = b.pitch;
    uint16 *row = b.frameBuffer + top * pitch + left;
    DispatchInk(ink.ink, [&](auto k) {
        constexpr int32 Ink = decltype(k)::value;
        for (int32 r = 0; r < rows; ++r, row += pitch)
            InkSpan<Ink>(row, count, ink);
    });
}

// ---- circles ----

namespace
{

// The half-width of the row k rows from the centre (k >= 0) of the midpoint disc of radius r, or -1
// when the walk puts no point on that row. The walk (d = 3 - 2r, x one step per pass, y down by at
// most one) visits the points (x, Y(x)) while x <= Y(x), with Y(x) the largest y for which
// (2y - 1)^2 <= 4(r^2 - x^2) - 2; a row takes Y(k) when k is one of the visited x, else the largest
// visited x with Y(x) = k. So a disc too large to walk still gets the walk's exact rows.
int64 DiscHalfWidth(int64 r, int64 k)
{
    auto walkY = [r](int64 x) -> int64 {
        int128 n = 4 * ((int128)r * r - (int128)x * x) - 2;
        if (n < 1)
            return -1;
        uint64 m = ISqrt((uint64)n);
        if (!(m & 1))
            --m;
        return (int64)((m + 1) / 2);
    };

    int64 yk = walkY(k);
    if (yk >= 0 && k <= yk)
        return yk;
    int128 n = 4 * (int128)r * r - 2 - (int128)(2 * k - 1) * (2 * k - 1);
    if (n < 0)
        return -1;
    int64 x = (int64)ISqrt((uint64)(n / 4));
    return walkY(x) == k ? x : -1;
}

// Radii up to this are walked point by point; larger discs are worked out row by row, so a disc of
// any size costs no more than the rows it covers.
#define DISC_WALK_LIMIT (0x1000)

} // namespace

void Zelk::DrawCircle(int32 x, int32 y, int32 radius, uint32 colour, int32 alpha, int32 inkEffect, bool32 screenRelative)
{
    if (radius <= 0)
        return;
    InkState ink;
    if (!currentScreen || !PrepareInk(&ink, inkEffect, alpha))
        return;

    int64 cx = x, cy = y;
    if (!screenRelative) {
        cx = WorldToScreenX(x);
        cy = WorldToScreenY(y);
    }
    const int64 r = radius;

    DrawBounds b;
    GetDrawBounds(currentScreen, &b);
    if (b.x1 >= b.x2 || cy + r + 1 < b.y1)
        return;
    const int32 top    = (int32)MinI64(MaxI64(cy - r, b.y1), b.y2);
    const int32 bottom = (int32)MinI64(cy + r + 1, b.y2);
    if (top >= bottom)
        return;

    // Each row's span, kept in 64 bits until it is clamped to the clip columns.
    int64 spanStart[SCREEN_YSIZE], spanEnd[SCREEN_YSIZE];
    for (int32 row = top; row < bottom; ++row) {
        spanStart[row - top] = scanEdgeEmptyStart;
        spanEnd[row - top]   = scanEdgeEmptyEnd;
    }

    if (r <= DISC_WALK_LIMIT) {
        auto widen = [&](int64 row, int64 half) {
            if (row >= top && row < bottom) {
                spanStart[row - top] = MinI64(spanStart[row - top], cx - half);
                spanEnd[row - top]   = MaxI64(spanEnd[row - top], cx + half);
            }
        };
        int64 d = 3 - 2 * r, xo = 0, yo = r;
        while (xo <= yo) {
            widen(cy + yo, xo);
            widen(cy - yo, xo);
            widen(cy + xo, yo);
            widen(cy - xo, yo);
            if (d < 0) {
                d += 4 * xo + 6;
            }
            else {
                d += 4 * (xo - yo) + 10;
                --yo;
            }
            ++xo;
        }
    }
    else {
        for (int32 row = top; row < bottom; ++row) {
            const int64 half = DiscHalfWidth(r, row >= cy ? row - cy : cy - row);
            if (half >= 0) {
                spanStart[row - top] = MinI64(scanEdgeEmptyStart, cx - half);
                spanEnd[row - top]   = MaxI64(scanEdgeEmptyEnd, cx + half);
            }
        }
    }

    // The rows keep their clamped spans after the call, as the face drawers leave theirs.
    for (int32 row = top; row < bottom; ++row) {
        scanEdgeBuffer[row].start = (int32)ClampI64(spanStart[row - top], b.x1, b.x2);
        scanEdgeBuffer[row].end   = (int32)ClampI64(spanEnd[row - top], b.x1, b.x2);
    }

    SetInkColor(&ink, PackRGB565(colour));
    const int32 pitch = b.pitch;
    DispatchInk(ink.ink, [&](auto k) {
        constexpr int32 Ink = decltype(k)::value;
        for (int32 row = top; row < bottom; ++row) {
            const ScanEdge *edge = &scanEdgeBuffer[row];
            if (edge->end - edge->start >= 1)
                InkSpan<Ink>(b.frameBuffer + row * pitch + edge->start, edge->end - edge->start, ink);
        }
    });
}

void Zelk::DrawCircleOutline(int32 x, int32 y, int32 innerRadius, int32 outerRadius, uint32 colour, int32 alpha, int32 inkEffect,
                             bool32 screenRelative)
{
    InkState ink;
    if (!currentScreen || !PrepareInk(&ink, inkEffect, alpha))
        return;

    int64 cx = x, cy = y;
    if (!screenRelative) {
        cx = WorldToScreenX(x);
        cy = WorldToScreenY(y);
    }
    if ((innerRadius > 0 ? innerRadius : 0) >= outerRadius)
        return;

    DrawBounds b;
    GetDrawBounds(currentScreen, &b);
    const int64 left  = MaxI64(b.x1, MinI64(b.x2, cx - outerRadius));
    const int64 right = MaxI64(b.x1, MinI64(b.x2, cx + outerRadius));
    if (left >= right || b.y1 >= b.y2)
        return;

    validDraw = true;

    // A row holds the columns with inner^2 - dy^2 <= dx^2 < outer^2 - dy^2: up to two runs, found
    // with integer square roots rather than a test per pixel (same pixels, no sum of squares that
    // could overflow).
    const int64 outer2 = (int64)outerRadius * outerRadius;
    const int64 inner2 = (int64)innerRadius * innerRadius;
    SetInkColor(&ink, PackRGB565(colour));
    const int32 pitch = b.pitch;
    DispatchInk(ink.ink, [&](auto k) {
        constexpr int32 Ink = decltype(k)::value;
        auto run = [&](uint16 *row, int64 from, int64 to) { // columns cx + from .. cx + to, inclusive
            const int64 a = MaxI64(left, cx + from), e = MinI64(right, cx + to + 1);
            if (e > a)
                InkSpan<Ink>(row + a, (int32)(e - a), ink);
        };
        for (int32 rowY = b.y1; rowY < b.y2; ++rowY) {
            const int64 dy = rowY - cy;
            const int64 dy2 = dy * dy;
            if (dy2 >= outer2)
                continue;
            const int64 far = (int64)ISqrt((uint64)(outer2 - dy2 - 1)); // |dx| <= far
            int64 near = 0;                                             // |dx| >= near
            if (inner2 > dy2) {
                const uint64 need = (uint64)(inner2 - dy2);
                near = (int64)ISqrt(need);
                if ((uint64)near * (uint64)near < need)
                    ++near;
            }
            if (near > far)
                continue;
            uint16 *row = b.frameBuffer + rowY * pitch;
            if (near == 0) {
                run(row, -far, far);
            }
            else {
                run(row, -far, -near);
                run(row, near, far);
            }
        }
    });
}

// ---- faces ----

namespace
{

// Scan-edge rows are written from row 0 (never above it) to the last clip row.
void ScanEdgeRows(int32 x1, int32 y1, int32 x2, int32 y2, int32 clipY1, int32 clipY2, const uint32 *colours)
{
    int32 topY = y1 >> 16, bottomY = y2 >> 16;
    if (topY == bottomY)
        return;
    int64 topX = x1 >> 16, bottomX = x2 >> 16;
    uint32 topColour = colours ? colours[0] : 0, bottomColour = colours ? colours[1] : 0;
    if (topY > bottomY) {
        std::swap(topY, bottomY);
        std::swap(topX, bottomX);
        std::swap(topColour, bottomColour);
    }
    if (topY >= clipY2 || bottomY + 1 < clipY1)
        return;
    const int32 last = (int32)MinI64((int64)bottomY + 1, clipY2);
    const int64 rows = (int64)bottomY - topY;

    int64 x = topX << 16;
    const int64 step = ((bottomX - topX) << 16) / rows;
    int32 first = topY;
    if (first < 0) {
        x -= first * step;
        first = 0;
    }

    if (!colours) {
        for (int32 row = first; row < last; ++row, x += step) {
            ScanEdge *edge = &scanEdgeBuffer[row];
            const int32 c = (int32)(x >> 16);
            if (c < edge->start)
                edge->start = c;
            if (c > edge->end)
                edge->end = c;
        }
        return;
    }

    // Channels as value x 65536, stepped along the edge like x.
    int64 r = topColour & 0xFF0000, g = (topColour << 8) & 0xFF0000, bl = (topColour << 16) & 0xFF0000;
    const int64 stepR = (((int64)bottomColour & 0xFF0000) - r) / rows;
    const int64 stepG = (((int64)(bottomColour << 8) & 0xFF0000) - g) / rows;
    const int64 stepB = (((int64)(bottomColour << 16) & 0xFF0000) - bl) / rows;
    if (topY < 0) {
        r -= topY * stepR;
        g -= topY * stepG;
        bl -= topY * stepB;
    }
    for (int32 row = first; row < last; ++row, x += step, r += stepR, g += stepG, bl += stepB) {
        ScanEdge *edge = &scanEdgeBuffer[row];
        const int32 c = (int32)(x >> 16);
        if (c < edge->start) {
            edge->start  = c;
            edge->startR = (int32)r;
            edge->startG = (int32)g;
            edge->startB = (int32)bl;
        }
        if (c > edge->end) {
            edge->end  = c;
            edge->endR = (int32)r;
            edge->endG = (int32)g;
            edge->endB = (int32)bl;
        }
    }
}

// Rows top .. bottom (inclusive) of a face, clamped into the clip rows; false when nothing is left.
bool32 FaceRows(const Vector2 *vertices, int32 vertCount, const DrawBounds &b, int32 *top, int32 *bottom)
{
    int32 minY = vertices[0].y, maxY = vertices[0].y;
    for (int32 v = 1; v < vertCount; ++v) {
        if (vertices[v].y < minY)
            minY = vertices[v].y;
        if (vertices[v].y > maxY)
            maxY = vertices[v].y;
    }
    *top    = (int32)MaxI64(b.y1, MinI64(b.y2, minY >> 16));
    *bottom = (int32)MaxI64(b.y1, MinI64(b.y2, maxY >> 16));
    if (*top >= *bottom)
        return false;
    for (int32 row = *top; row <= *bottom; ++row) {
        scanEdgeBuffer[row].start = scanEdgeEmptyStart;
        scanEdgeBuffer[row].end   = scanEdgeEmptyEnd;
    }
    return true;
}

} // namespace

void Zelk::ProcessScanEdge(int32 x1, int32 y1, int32 x2, int32 y2)
{
    if (!currentScreen)
        return;
    DrawBounds b;
    GetDrawBounds(currentScreen, &b);
    ScanEdgeRows(x1, y1, x2, y2, b.y1, b.y2, nullptr);
}

void Zelk::ProcessScanEdgeClr(uint32 colour1, uint32 colour2, int32 x1, int32 y1, int32 x2, int32 y2)
{
    if (!currentScreen)
        return;
    DrawBounds b;
    GetDrawBounds(currentScreen, &b);
    const uint32 colours[2] = { colour1, colour2 };
    ScanEdgeRows(x1, y1, x2, y2, b.y1, b.y2, colours);
}

void Zelk::DrawFace(Vector2 *vertices, int32 vertCount, int32 r, int32 g, int32 b, int32 alpha, int32 inkEffect)
{
    InkState ink;
    if (!currentScreen || !PrepareInk(&ink, inkEffect, alpha) || !vertices || vertCount < 1)
        return;

    DrawBounds bounds;
    GetDrawBounds(currentScreen, &bounds);
    int32 top, bottom;
    if (bounds.x1 >= bounds.x2 || !FaceRows(vertices, vertCount, bounds, &top, &bottom))
        return;

    for (int32 v = 0; v < vertCount - 1; ++v)
        ScanEdgeRows(vertices[v].x, vertices[v].y, vertices[v + 1].x, vertices[v + 1].y, bounds.y1, bounds.y2, nullptr);
    ScanEdgeRows(vertices[0].x, vertices[0].y, vertices[vertCount - 1].x, vertices[vertCount - 1].y, bounds.y1, bounds.y2, nullptr);

    // A channel outside 0-255 is held at the nearest end of the range.
    auto channel = [](int32 c) { return c < 0 ? 0 : (c > 0xFF ? 0xFF : c); };
    SetInkColor(&ink, rgb32To16_G[channel(g)] | rgb32To16_R[channel(r)] | rgb32To16_B[channel(b)]);

    auto clampRows = [&]() {
        for (int32 row = top; row <= bottom; ++row) {
            ScanEdge *edge = &scanEdgeBuffer[row];
            edge->start    = (int32)ClampI64(edge->start, bounds.x1, bounds.x2);
            edge->end      = (int32)ClampI64(edge->end, bounds.x1, bounds.x2);
        }
    };
    clampRows();

    const int32 pitch = bounds.pitch;
    // The bottom row may be the clip's end row itself; its span is always empty, and it is never drawn.
    const int32 lastRow = bottom < bounds.y2 ? bottom : bounds.y2 - 1;
    DispatchInk(ink.ink, [&](auto k) {
        constexpr int32 Ink = decltype(k)::value;
        for (int32 row = top; row <= lastRow; ++row) {
            const ScanEdge *edge = &scanEdgeBuffer[row];
            if (edge->end - edge->start >= 1)
                InkSpan<Ink>(bounds.frameBuffer + row * pitch + edge->start, edge->end - edge->start, ink);
        }
    });
}

void Zelk::DrawBlendedFace(Vector2 *vertices, uint32 *colours, int32 vertCount, int32 alpha, int32 inkEffect)
{
    InkState ink;
    if (!currentScreen || !PrepareInk(&ink, inkEffect, alpha) || !vertices || !colours || vertCount < 1)
        return;

    DrawBounds bounds;
    GetDrawBounds(currentScreen, &bounds);
    int32 top, bottom;
    if (bounds.x1 >= bounds.x2 || !FaceRows(vertices, vertCount, bounds, &top, &bottom))
        return;

    for (int32 v = 0; v < vertCount - 1; ++v)
        ScanEdgeRows(vertices[v].x, vertices[v].y, vertices[v + 1].x, vertices[v + 1].y, bounds.y1, bounds.y2, &colours[v]);
    const uint32 closing[2] = { colours[vertCount - 1], colours[0] };
    ScanEdgeRows(vertices[vertCount - 1].x, vertices[vertCount - 1].y, vertices[0].x, vertices[0].y, bounds.y1, bounds.y2, closing);

    const int32 pitch = bounds.pitch;
    const int32 x1 = bounds.x1, x2 = bounds.x2;
    // Each row is clipped (and left clipped in the table) whether or not the ink draws.
    auto rows = [&](auto k, bool32 draw) {
        constexpr int32 Ink = decltype(k)::value;
        for (int32 row = top; row <= bottom; ++row) {
            ScanEdge *edge = &scanEdgeBuffer[row];
            int64 n = (int64)edge->end - edge->start;
            int64 stepR = 0, stepG = 0, stepB = 0;
            if (n > 0) {
                stepR = ((int64)edge->endR - edge->startR) / n;
                stepG = ((int64)edge->endG - edge->startG) / n;
                stepB = ((int64)edge->endB - edge->startB) / n;
            }
            int64 r = edge->startR, g = edge->startG, bl = edge->startB;
            int64 start = edge->start, end = edge->end;
            if (start > x2)
                start = x2;
            if (start < x1) {
                const int64 skip = x1 - start;
                r += skip * stepR;
                g += skip * stepG;
                bl += skip * stepB;
                n -= skip;
                start = x1;
            }
            if (end < x1) {
                end = x1;
            }
            else if (end > x2) {
                end = x2;
                n   = x2 - start;
            }
            edge->start = (int32)start;
            edge->end   = (int32)end;
            if (!draw || n < 1 || row >= bounds.y2)
                continue;

            uint16 *pixel = bounds.frameBuffer + row * pitch + start;
            int32 cr = (int32)r, cg = (int32)g, cb = (int32)bl;
            const int32 sr = (int32)stepR, sg = (int32)stepG, sb = (int32)stepB;
            for (int64 i = 0; i < n; ++i, ++pixel) {
                // The top 5, 6 and 5 bits of the running 8-bit channels.
                const uint16 colour = (uint16)(((cr >> 8) & 0xF800) | ((cg >> 13) & 0x7E0) | ((cb >> 19) & 0x1F));
                InkPixel<Ink>(pixel, colour, ink);
                cr += sr;
                cg += sg;
                cb += sb;
            }
        }
    };
    if (ink.ink >= INK_NONE && ink.ink <= INK_UNMASKED)
        DispatchInk(ink.ink, [&](auto k) { rows(k, true); });
    else
        rows(std::integral_constant<int32, INK_NONE>{}, false);
}

// ---- the developer font ----

void Zelk::DrawDevString(const char *text, int32 x, int32 y, int32 align, uint32 colour)
{
    if (!text || !currentScreen)
        return;

    const uint16 color = PackRGB565(colour);
    DrawBounds b;
    GetDrawBounds(currentScreen, &b);
    // The screen's size bounds the text (not the clip rectangle); a size game logic set beyond the
    // frame buffer is held to it.
    const int64 sizeX = MinI64(currentScreen->size.x, b.pitch);
    const int64 sizeY = MinI64(currentScreen->size.y, SCREEN_YSIZE);
    const int32 pitch = b.pitch;

    int64 lineY = y;
    const char *line = text;
    for (;;) {
        const char *lineEnd = line;
        while (*lineEnd && *lineEnd != '\n')
            ++lineEnd;
        const int64 length = lineEnd - line;

        if (lineY >= 0 && lineY < sizeY - 7) {
            int64 column = x;
            if (align == 1)
                column = (int64)x - 8 * length;
            else if (align == 2)
                column = (int64)x - 4 * length;

            if (column >= 0) {
                uint16 *rowStart = b.frameBuffer + lineY * pitch;
                for (const char *c = line; c < lineEnd && column < sizeX - 7; ++c, column += 8) {
                    const uint8 code = (uint8)*c;
                    // Tabs, spaces and the bytes the font has no glyph for take their place only.
                    if (code == '\t' || code == '\n' || code == ' ' || code >= 0x80)
                        continue;
                    const uint8 *glyph = &devTextStencil[code * 64];
                    uint16 *pixel = rowStart + column;
                    for (int32 r = 0; r < 8; ++r, pixel += pitch, glyph += 8) {
                        for (int32 col = 0; col < 8; ++col) {
                            if (glyph[col])
                                pixel[col] = color;
                        }
                    }
                }
            }
        }

        if (!*lineEnd)
            break;
        line = lineEnd + 1;
        lineY += 8;
    }
}

// ---- sprites ----

namespace
{

// Eight sheet indices (byte k is pixel k) through the ink, index 0 leaving its pixel as it is. For
// the plain and the half-blend inks the eight colours go through the ink in one vector and are
// written with one store (the transparent pixels get their own value back); the other inks take
// the pixels one by one.
template <int32 Ink> inline void InkIndexGroup(uint16 *pixels, uint64 indices, const uint16 *palette, const InkState &ink)
{
#if defined(__SSE2__) && defined(__x86_64__)
    if constexpr (Ink == INK_NONE || Ink == INK_BLEND) {
        __m128i colour = _mm_cvtsi32_si128(palette[(uint8)indices]);
        colour = _mm_insert_epi16(colour, palette[(uint8)(indices >> 8)], 1);
        colour = _mm_insert_epi16(colour, palette[(uint8)(indices >> 16)], 2);
        colour = _mm_insert_epi16(colour, palette[(uint8)(indices >> 24)], 3);
        colour = _mm_insert_epi16(colour, palette[(uint8)(indices >> 32)], 4);
        colour = _mm_insert_epi16(colour, palette[(uint8)(indices >> 40)], 5);
        colour = _mm_insert_epi16(colour, palette[(uint8)(indices >> 48)], 6);
        colour = _mm_insert_epi16(colour, palette[(uint8)(indices >> 56)], 7);
        const __m128i clear8 = _mm_cmpeq_epi8(_mm_cvtsi64_si128((long long)indices), _mm_setzero_si128());
        const bool32 anyClear = (_mm_movemask_epi8(clear8) & 0xFF) != 0;
        if constexpr (Ink == INK_BLEND) {
            const __m128i half = _mm_set1_epi16(0x7BEF);
            const __m128i d = _mm_loadu_si128((const __m128i *)pixels);
            const __m128i mixed = _mm_add_epi16(_mm_and_si128(_mm_srli_epi16(d, 1), half), _mm_and_si128(_mm_srli_epi16(colour, 1), half));
            const __m128i clear = _mm_unpacklo_epi8(clear8, clear8);
            colour = anyClear ? _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, mixed)) : mixed;
        }
        else if (anyClear) {
            const __m128i d = _mm_loadu_si128((const __m128i *)pixels);
            const __m128i clear = _mm_unpacklo_epi8(clear8, clear8);
            colour = _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, colour));
        }
        _mm_storeu_si128((__m128i *)pixels, colour);
        return;
    }
#endif
#pragma GCC unroll 8
    for (int32 k = 0; k < 8; ++k) {
        const uint8 index = (uint8)(indices >> (8 * k));
        if (index)
            InkPixel<Ink>(&pixels[k], palette[index], ink);
    }
}

// One row loop per ink and x direction: a non-zero sheet index goes through the ink with the
// colour of the screen row's palette bank. Eight indices are read at once, before any of their
// pixels is written, so the writes never hold back the reads, and eight transparent pixels cost one
// test.
template <int32 Ink, bool FlipX>
void BlitRows(uint16 *dst, int32 pitch, const uint8 *src, int64 srcRowStep, int32 w, int32 h, int32 screenY, const InkState &ink)
{
    static_assert(std::endian::native == std::endian::little, "byte k of a group is read as bits 8k .. 8k + 7");
    for (int32 r = 0; r < h; ++r) {
        uint16 *out = dst + (int64)r * pitch;
        const uint8 *in = src + (int64)r * srcRowStep;
        const uint16 *palette = PaletteRow(screenY + r);
        int32 i = 0;
        for (; i + 8 <= w; i += 8) {
            uint64 group;
            if constexpr (FlipX) {
                memcpy(&group, in - i - 7, sizeof(group));
                group = __builtin_bswap64(group);
            }
            else {
                memcpy(&group, in + i, sizeof(group));
            }
            if (group)
                InkIndexGroup<Ink>(out + i, group, palette, ink);
        }
        for (; i < w; ++i) {
            const uint8 index = FlipX ? in[-i] : in[i];
            if (index)
                InkPixel<Ink>(&out[i], palette[index], ink);
        }
    }
}

} // namespace

void Zelk::DrawSpriteFlipped(int32 x, int32 y, int32 width, int32 height, int32 sprX, int32 sprY, int32 direction, int32 inkEffect,
                             int32 alpha, int32 sheetID)
{
    InkState ink;
    if (!currentScreen || direction < 0 || direction > 3 || !PrepareInk(&ink, inkEffect, alpha))
        return;
    SheetView sheet;
    if (!GetSheet(sheetID, &sheet))
        return;

    DrawBounds b;
    GetDrawBounds(currentScreen, &b);
    const int64 left = MaxI64(x, b.x1), right = MinI64((int64)x + width, b.x2);
    const int64 top = MaxI64(y, b.y1), bottom = MinI64((int64)y + height, b.y2);
    if (right <= left || bottom <= top)
        return;

    validDraw = true;

    // Screen pixel (x + i, y + j) shows frame column i (mirrored: width - 1 - i) and row j. The
    // screen clip keeps i and j on screen; the sheet keeps them to columns and rows it has, so a
    // frame reaching past its sheet shows only the part inside it.
    const bool32 flipX = direction & 1, flipY = direction & 2;
    int64 i0 = left - x, i1 = right - x, j0 = top - y, j1 = bottom - y;
    if (flipX) {
        i0 = MaxI64(i0, (int64)sprX + width - sheet.width);
        i1 = MinI64(i1, (int64)sprX + width);
    }
    else {
        i0 = MaxI64(i0, -(int64)sprX);
        i1 = MinI64(i1, sheet.width - sprX);
    }
    if (flipY) {
        j0 = MaxI64(j0, (int64)sprY + height - sheet.rows);
        j1 = MinI64(j1, (int64)sprY + height);
    }
    else {
        j0 = MaxI64(j0, -(int64)sprY);
        j1 = MinI64(j1, sheet.rows - sprY);
    }
    if (i1 <= i0 || j1 <= j0)
        return;

    const int64 srcColumn = flipX ? (int64)sprX + width - 1 - i0 : (int64)sprX + i0;
    const int64 srcRow    = flipY ? (int64)sprY + height - 1 - j0 : (int64)sprY + j0;
    const uint8 *src      = sheet.pixels + srcRow * sheet.width + srcColumn;
    const int64 rowStep   = flipY ? -sheet.width : sheet.width;
    const int32 screenY   = (int32)(y + j0);
    uint16 *dst           = b.frameBuffer + (int64)screenY * b.pitch + (x + i0);
    const int32 w = (int32)(i1 - i0), h = (int32)(j1 - j0), pitch = b.pitch;

    DispatchInk(ink.ink, [&](auto k) {
        constexpr int32 Ink = decltype(k)::value;
        if (flipX)
            BlitRows<Ink, true>(dst, pitch, src, rowStep, w, h, screenY, ink);
        else
            BlitRows<Ink, false>(dst, pitch, src, rowStep, w, h, screenY, ink);
    });
}

namespace
{

// The steps i in [0, n) for which lo <= a + i * d < hi, as [*first, *last).
void LinearRun(int64 a, int64 d, int64 lo, int64 hi, int64 n, int64 *first, int64 *last)
{
    int64 f = 0, l = 0;
    if (d == 0) {
        if (a >= lo && a < hi)
            l = n;
    }
    else if (d > 0) {
        f = CeilDiv(lo - a, d);
        l = CeilDiv(hi - a, d);
    }
    else {
        f = FloorDiv(a - hi, -d) + 1;
        l = FloorDiv(a - lo, -d) + 1;
    }
    *first = MaxI64(f, 0);
    *last  = MinI64(l, n);
}

} // namespace

void Zelk::DrawSpriteRotozoom(int32 x, int32 y, int32 pivotX, int32 pivotY, int32 width, int32 height, int32 sprX, int32 sprY,
                              int32 scaleX, int32 scaleY, int32 direction, int16 rotation, int32 inkEffect, int32 alpha,
                              int32 sheetID)
{
    InkState ink;
    if (!currentScreen || !PrepareInk(&ink, inkEffect, alpha))
        return;
    SheetView sheet;
    // Rows are found by widthShift here; a scale of 0 has no inverse and draws nothing.
    if (!GetSheet(sheetID, &sheet) || !sheet.shiftValid || !scaleX || !scaleY)
        return;

    DrawBounds b;
    GetDrawBounds(currentScreen, &b);
    const bool32 mirror = direction == 1;

    int32 angle = rotation & 0x1FF;
    if (angle)
        angle = 0x200 - angle;
    const int64 sine = sin512LookupTable[angle], cosine = cos512LookupTable[angle];
    const int64 cX = ((int64)scaleX * cosine) >> 9, sX = ((int64)scaleX * sine) >> 9;
    const int64 cY = ((int64)scaleY * cosine) >> 9, sY = ((int64)scaleY * sine) >> 9;

    // The rectangle widened by 2 pixels on every side, turned about (x, y): its box on screen.
    const int64 xs[2] = { mirror ? 2 - (int64)pivotX : (int64)pivotX - 2, mirror ? -2 - (int64)pivotX - width : (int64)pivotX + width + 2 };
    const int64 ys[2] = { (int64)pivotY - 2, (int64)pivotY + height + 2 };
    int64 minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
    for (int64 cx : xs) {
        for (int64 cy : ys) {
            const int64 px = x + (int64)(((int128)cx * cX + (int128)cy * sY) >> 9);
            const int64 py = y + (int64)(((int128)cy * cY - (int128)cx * sX) >> 9);
            minX = MinI64(minX, px);
            maxX = MaxI64(maxX, px);
            minY = MinI64(minY, py);
            maxY = MaxI64(maxY, py);
        }
    }
    const int64 screenHeight = ClampI64(currentScreen->size.y, 0, SCREEN_YSIZE);
    const int64 left   = MaxI64(b.x1, MinI64(b.pitch, minX));
    const int64 top    = MaxI64(b.y1, MinI64(screenHeight, minY));
    const int64 right  = MinI64(b.x2, MaxI64(0, maxX));
    const int64 bottom = MinI64(b.y2, MaxI64(0, maxY));
    if (right <= left || bottom <= top)
        return;

    validDraw = true;

    // Inverse steps in 16.16 source pixels per screen pixel.
    const int64 fX = (int64)(512.0 / scaleX * 512.0), fY = (int64)(512.0 / scaleY * 512.0);
    const int64 uC = (cosine * fX) >> 2, uS = (sine * fX) >> 2;
    const int64 vC = (cosine * fY) >> 2, vS = (sine * fY) >> 2;
    const int64 dx = left - x, dy = top - y;
    int64 u = mirror ? (((int64)sprX - pivotX) << 16) - uC * dx + uS * dy - (fX >> 1) : (((int64)sprX - pivotX) << 16) + uC * dx - uS * dy;
    int64 v = (((int64)sprY - pivotY) << 16) + vS * dx + vC * dy;
    const int64 du = mirror ? -uC : uC, dv = vS;
    const int64 rowU = mirror ? uS : -uS, rowV = vC;

    // A pixel is drawn where (u, v) lies in the frame's rectangle, and in the sheet. Along a row u
    // and v are linear, so the pixels that pass form one run, found directly.
    const int64 uLo = MaxI64(sprX, 0) << 16, uHi = MinI64((int64)sprX + width, sheet.width) << 16;
    const int64 vLo = MaxI64(sprY, 0) << 16, vHi = MinI64((int64)sprY + height, sheet.rows) << 16;
    if (uHi <= uLo || vHi <= vLo)
        return;

    const int32 w = (int32)(right - left), h = (int32)(bottom - top), pitch = b.pitch, shift = sheet.rowShift;
    const uint8 *pixels = sheet.pixels;
    uint16 *dstRow = b.frameBuffer + top * pitch + left;
    DispatchInk(ink.ink, [&](auto k) {
        constexpr int32 Ink = decltype(k)::value;
        int64 rowStartU = u, rowStartV = v;
        for (int32 r = 0; r < h; ++r, rowStartU += rowU, rowStartV += rowV) {
            int64 fu, lu, fv, lv;
            LinearRun(rowStartU, du, uLo, uHi, w, &fu, &lu);
            LinearRun(rowStartV, dv, vLo, vHi, w, &fv, &lv);
            const int64 first = MaxI64(fu, fv), last = MinI64(lu, lv);
            if (last <= first)
                continue;
            uint16 *out = dstRow + (int64)r * pitch;
            const uint16 *palette = PaletteRow((int32)top + r);
            int64 pu = rowStartU + first * du, pv = rowStartV + first * dv;
            for (int64 i = first; i < last; ++i, pu += du, pv += dv) {
                const uint8 index = pixels[((pv >> 16) << shift) + (pu >> 16)];
                if (index)
                    InkPixel<Ink>(&out[i], palette[index], ink);
            }
        }
    });
}

void Zelk::DrawDeformedSprite(uint16 sheetID, int32 inkEffect, int32 alpha)
{
    InkState ink;
    if (!currentScreen || !PrepareInk(&ink, inkEffect, alpha))
        return;
    SheetView sheet;
    if (!GetSheet(sheetID, &sheet) || !sheet.shiftValid || !scanlines)
        return;

    validDraw = true;

    DrawBounds b;
    GetDrawBounds(currentScreen, &b);
    if (b.y1 >= b.y2 || b.pitch <= 0)
        return;

    // The sheet repeats: the masks keep every read inside its declared rows and columns.
    const uint32 maskX = (uint32)sheet.width - 1, maskY = (uint32)sheet.height - 1;
    const int32 shift = sheet.rowShift, pitch = b.pitch;
    const uint8 *pixels = sheet.pixels;
    DispatchInk(ink.ink, [&](auto k) {
        constexpr int32 Ink = decltype(k)::value;
        for (int32 row = b.y1; row < b.y2; ++row) {
            const ScanlineInfo *line = &scanlines[row];
            // Positions wrap as 32-bit values do.
            uint32 u = (uint32)line->position.x, v = (uint32)line->position.y;
            const uint32 du = (uint32)line->deform.x, dv = (uint32)line->deform.y;
            uint16 *out = b.frameBuffer + row * pitch;
            const uint16 *palette = PaletteRow(row);
            for (int32 i = 0; i < pitch; ++i, u += du, v += dv) {
                const uint32 sy = (uint32)((int32)v >> 16) & maskY;
                const uint32 sx = (uint32)((int32)u >> 16) & maskX;
                const uint8 index = pixels[(sy << shift) + sx];
                if (index)
                    InkPixel<Ink>(&out[i], palette[index], ink);
            }
        }
    });
}

void Zelk::DrawSprite(Animator *animator, Vector2 *position, bool32 screenRelative)
{
    if (!animator || !currentScreen)
        return;
    DrawSettings entity;
    GetDrawSettings(&entity);
    if (!position && !entity.hasEntity)
        return;
    const Vector2 pos = position ? *position : entity.position;

    int32 fx = entity.drawFX;
    int32 angle = entity.rotation;
    int64 frameIndex = animator->frameID;

    if ((fx & fxRotate) && animator->rotationStyle <= 5) {
        switch (animator->rotationStyle) {
            case 0:
                angle = 0;
                fx &= ~fxRotate;
                break;
            case 1:
                angle &= 0x1FF;
                break;
            case 2:
                angle = (angle + 0x20) & 0x1C0;
                break;
            case 3:
                angle = (angle + 0x40) & 0x180;
                break;
            case 4:
                angle = ((angle + 0x80) & 0x100) ? 0x100 : 0;
                break;
            case 5: {
                // Eight pre-turned positions: every other one is the extra frame that follows the
                // animation's frames. The rotation is taken within one turn first.
                const int32 turn = angle & 0x1FF;
                const int32 sector = turn < 0x100 ? (turn + 20) >> 6 : 8 - ((532 - turn) >> 6);
                const bool32 unturned = entity.direction == 0;
                switch (sector) {
                    default:
                        angle = 0;
                        if (fx & fxScale)
                            fx &= ~fxRotate;
                        break;
                    case 1:
                        frameIndex += animator->frameCount;
                        angle = unturned ? 0x80 : 0;
                        break;
                    case 2: angle = 0x80; break;
                    case 3:
                        frameIndex += animator->frameCount;
                        angle = unturned ? 0x100 : 0x80;
                        break;
                    case 4: angle = 0x100; break;
                    case 5:
                        frameIndex += animator->frameCount;
                        angle = unturned ? 0x180 : 0x100;
                        break;
                    case 6: angle = 0x180; break;
                    case 7:
                        frameIndex += animator->frameCount;
                        angle = unturned ? 0 : 0x180;
                        break;
                }
                break;
            }
        }
        if (animator->rotationStyle >= 1 && animator->rotationStyle <= 4 && !angle)
            fx &= ~fxRotate;
    }

    const SpriteFrame *frame = frameIndex <= INT32_MAX ? GetAnimatorFrame(animator, (int32)frameIndex) : nullptr;
    if (!frame)
        return;

    int64 x, y;
    ToScreenPixels(pos, screenRelative, &x, &y);
    const int32 ink = entity.inkEffect, alpha = entity.alpha, sheet = frame->sheetID;
    const int32 w = frame->width, h = frame->height;

    switch (fx) {
        case 0:
            DrawSpriteFlipped(ToInt32(x + frame->pivotX), ToInt32(y + frame->pivotY), w, h, frame->sprX, frame->sprY, 0, ink, alpha, sheet);
            break;
        case fxFlip:
            switch (entity.direction) {
                case 0:
                    DrawSpriteFlipped(ToInt32(x + frame->pivotX), ToInt32(y + frame->pivotY), w, h, frame->sprX, frame->sprY, 0, ink, alpha,
                                      sheet);
                    break;
                case 1:
                    DrawSpriteFlipped(ToInt32(x - w - frame->pivotX), ToInt32(y + frame->pivotY), w, h, frame->sprX, frame->sprY, 1, ink,
                                      alpha, sheet);
                    break;
                case 2:
                    DrawSpriteFlipped(ToInt32(x + frame->pivotX), ToInt32(y - h - frame->pivotY), w, h, frame->sprX, frame->sprY, 2, ink,
                                      alpha, sheet);
                    break;
                case 3:
                    DrawSpriteFlipped(ToInt32(x - w - frame->pivotX), ToInt32(y - h - frame->pivotY), w, h, frame->sprX, frame->sprY, 3,
                                      ink, alpha, sheet);
                    break;
                default: break;
            }
            break;
        case fxRotate:
        case fxRotate | fxFlip:
        case fxScale:
        case fxScale | fxFlip:
        case fxScale | fxRotate:
        case fxScale | fxRotate | fxFlip: {
            const int32 direction = (fx & fxFlip) ? (entity.direction & 1) : 0;
            const int32 scaleX = (fx & fxScale) ? entity.scale.x : 0x200;
            const int32 scaleY = (fx & fxScale) ? entity.scale.y : 0x200;
            const int32 turn = (fx & fxRotate) ? angle : 0;
            DrawSpriteRotozoom(ToInt32(x), ToInt32(y), frame->pivotX, frame->pivotY, w, h, frame->sprX, frame->sprY, scaleX, scaleY,
                               direction, (int16)turn, ink, alpha, sheet);
            break;
        }
        default: break;
    }
}

// ---- text ----

void Zelk::DrawString(Animator *animator, Vector2 *position, String *string, int32 startChar, int32 endChar, int32 align,
                      int32 spacing, void *unused, Vector2 *charOffsets, bool32 screenRelative)
{
    if (!animator || !string || !animator->frames || animator->frames == ANIMATOR_MESH_FRAMES || !string->chars || !string->length
        || !currentScreen)
        return;
    if (align != 0 && align != 2)
        return;
    DrawSettings entity;
    GetDrawSettings(&entity);
    if (!position && !entity.hasEntity)
        return;
    const Vector2 pos = position ? *position : entity.position;

    int64 x, y;
    ToScreenPixels(pos, screenRelative, &x, &y);

    const int32 length = string->length;
    const int32 first  = startChar < 0 ? 0 : (startChar >= length ? length - 1 : startChar);
    const int32 last   = endChar >= 1 && endChar <= length ? endChar : length;

    // One character: its frame drawn with its left edge at left, or false without a frame.
    int32 drawn = 0;
    auto character = [&](int32 i, int64 *advance, bool32 rightAligned) -> bool32 {
        const uint16 c = string->chars[i];
        if (c >= animator->frameCount)
            return false;
        const SpriteFrame *frame = GetAnimatorFrame(animator, c);
        if (!frame)
            return false;
        int64 ox = 0, oy = 0;
        if (charOffsets) {
            const int32 slot = rightAligned ? last - 1 - drawn : drawn;
            ox = charOffsets[slot].x >> 16;
            oy = charOffsets[slot].y >> 16;
        }
        const int64 left = rightAligned ? x - frame->width + ox : x + ox;
        DrawSpriteFlipped(ToInt32(left), ToInt32(y + frame->pivotY + oy), frame->width, frame->height, frame->sprX, frame->sprY, 0,
                          entity.inkEffect, entity.alpha, frame->sheetID);
        ++drawn;
        *advance = (int64)frame->width + spacing;
        return true;
    };

    int64 advance = 0;
    if (align == 0) {
        for (int32 i = first; i < last; ++i) {
            if (character(i, &advance, false))
                x += advance;
        }
    }
    else {
        for (int32 i = last - 1; i >= first; --i) {
            if (character(i, &advance, true))
                x -= advance;
        }
    }
}

// ---- tiles ----

void Zelk::DrawTile(uint16 *tiles, int32 countX, int32 countY, Vector2 *position, Vector2 *offset, bool32 screenRelative)
{
    if (!tiles || countX <= 0 || countY <= 0 || !currentScreen)
        return;
    DrawSettings entity;
    GetDrawSettings(&entity);
    if (!position && !entity.hasEntity)
        return;
    const Vector2 pos = position ? *position : entity.position;

    int64 x, y;
    ToScreenPixels(pos, screenRelative, &x, &y);
    const int64 ax = offset ? offset->x >> 17 : (int64)countX * 8;
    const int64 ay = offset ? offset->y >> 17 : (int64)countY * 8;
    const int32 fx = entity.drawFX, ink = entity.inkEffect, alpha = entity.alpha;
    if (fx > 7)
        return;

    for (int64 r = 0; r < countY; ++r) {
        for (int64 c = 0; c < countX; ++c) {
            const uint16 tile = tiles[r * countX + c];
            if (tile == 0xFFFF)
                continue;
            if (fx <= fxFlip) {
                // The pre-mirrored copy the tile's flip bits name.
                DrawSpriteFlipped(ToInt32(x - ax + tileSize * c), ToInt32(y - ay + tileSize * r), tileSize, tileSize, 0,
                                  (tile & 0xFFF) * tileSize, 0, ink, alpha, 0);
                continue;
            }
            // Turned or scaled tiles use the copy as loaded: a y mirror is an x mirror turned by
            // half a turn.
            const bool32 scaled = fx & fxScale;
            const int32 scaleX = scaled ? entity.scale.x : 0x200, scaleY = scaled ? entity.scale.y : 0x200;
            int32 angle = fx >= 6 || !scaled ? entity.rotation : 0;
            int32 direction = 0;
            switch ((tile >> 10) & 3) {
                case 1: direction = 1; break;
                case 2:
                    direction = 1;
                    angle += 0x100;
                    break;
                case 3: angle += 0x100; break;
                default: break;
            }
            DrawSpriteRotozoom(ToInt32(x + tileSize * c), ToInt32(y + tileSize * r), ToInt32(-ax), ToInt32(-ay), tileSize, tileSize, 0,
                               (tile & 0x3FF) * tileSize, scaleX, scaleY, direction, (int16)angle, ink, alpha, 0);
        }
    }
}

namespace
{

inline uint8 *TileData(int32 copy, int32 tile) { return &tilesetPixels[copy * TILESET_SIZE + tile * tileDataSize]; }

// Copies 1-3 of tiles first .. last - 1 from copy 0: mirrored in x, in y, and in both.
void MirrorTiles(int32 first, int32 last)
{
    for (int32 t = first; t < last; ++t) {
        const uint8 *plain = TileData(0, t);
        uint8 *flipX = TileData(1, t), *flipY = TileData(2, t), *flipXY = TileData(3, t);
        for (int32 r = 0; r < tileSize; ++r) {
            const uint8 *row = plain + r * tileSize;
            memcpy(flipY + (tileSize - 1 - r) * tileSize, row, tileSize);
            for (int32 c = 0; c < tileSize; ++c) {
                flipX[r * tileSize + tileSize - 1 - c]                    = row[c];
                flipXY[(tileSize - 1 - r) * tileSize + tileSize - 1 - c] = row[c];
            }
        }
    }
}

} // namespace

void Zelk::DrawAniTile(uint16 sheetID, uint16 tileIndex, uint16 srcX, uint16 srcY, uint16 width, uint16 height)
{
    if (sheetID >= SURFACE_COUNT || tileIndex >= tileCount || !height)
        return;
    SheetView sheet;
    if (!GetSheet(sheetID, &sheet))
        return;

    const int32 bands  = ((height - 1) >> 4) + 1;
    const int32 blocks = width ? ((width - 1) >> 4) + 1 : 0;
    int32 tile = tileIndex;
    // Tiles past 1023 do not exist: the copy stops there. Sheet pixels beyond the sheet's rows or
    // columns are not read; they come in as 0.
    for (int32 band = 0; band < bands && tile < tileCount; ++band) {
        for (int32 block = 0; block < blocks && tile < tileCount; ++block, ++tile) {
            uint8 *dst = TileData(0, tile);
            const int64 column = (int64)srcX + block * tileSize;
            for (int32 r = 0; r < tileSize; ++r, dst += tileSize) {
                const int64 row = (int64)srcY + band * tileSize + r;
                if (row >= sheet.rows || column >= sheet.width) {
                    memset(dst, 0, tileSize);
                    continue;
                }
                const uint8 *src = sheet.pixels + row * sheet.width + column;
                const int64 inside = MinI64(tileSize, sheet.width - column);
                memmove(dst, src, (size_t)inside);
                if (inside < tileSize)
                    memset(dst + inside, 0, (size_t)(tileSize - inside));
            }
        }
    }
    MirrorTiles(tileIndex, tile);
}

void Zelk::DrawDynamicAniTile(Animator *animator, uint16 tileIndex)
{
    const SpriteFrame *frame = animator ? GetAnimatorFrame(animator, animator->frameID) : nullptr;
    if (frame)
        DrawAniTile(frame->sheetID, tileIndex, (uint16)frame->sprX, (uint16)frame->sprY, (uint16)frame->width, (uint16)frame->height);
}

void Zelk::CopyTile(uint16 dstTile, uint16 srcTile, uint16 count)
{
    if (dstTile >= tileCount)
        dstTile = tileCount - 1;
    if (srcTile >= tileCount)
        srcTile = tileCount - 1;
    if (count > tileCount)
        count = tileCount - 1;
    // The range ends with the last tile, on either side.
    int32 n = count;
    if (n > tileCount - dstTile)
        n = tileCount - dstTile;
    if (n > tileCount - srcTile)
        n = tileCount - srcTile;
    if (dstTile == srcTile)
        return;

    // Whole tiles in ascending order: a destination ahead of its source repeats the first tiles,
    // as a forward byte copy would.
    for (int32 copy = 0; copy < 4; ++copy) {
        for (int32 i = 0; i < n; ++i)
            memcpy(TileData(copy, dstTile + i), TileData(copy, srcTile + i), tileDataSize);
    }
}
