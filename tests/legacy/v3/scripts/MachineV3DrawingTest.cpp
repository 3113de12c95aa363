// The v3 drawing, palette and text-menu opcodes, run on the current object with the registers they
// are given: what each family draws (checked against the primitives drawn directly) or changes.
#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyDrawing.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v3/scripts/ScriptTableV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "support/LegacyDrawFixture.hpp"
#include "support/LegacyFixture.hpp"
#include "support/MachineV3Fixture.hpp"

#include "GifWriter.hpp"

#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyFrame.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/presentation/LegacyTextMenu.hpp"
#include "legacy/v3/scripts/MachineV3.hpp"
#include "legacy/v4/scripts/MachineV4.hpp"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <tuple>

using namespace Zelk;
using namespace ZelkTest;

namespace
{

// One drawn pixel: where, and which 1 x 1 frame drew it.
typedef std::tuple<int32, int32, int32> Dot;

class MachineV3Drawing : public LegacyFixture, public LegacyDrawState
{
protected:
    void SetUp() override
    {
        LegacyFixture::SetUp();
        SetUpDrawing();
        // Sheet 2: 16 x 8 pixels, each its own index 1-128.
        Sheet(2, 16, 8, 0x200, [](int32 x, int32 y) { return (uint8)(1 + x + 16 * y); });
        memset(&script, 0, sizeof(script));
        memset(&entity, 0, sizeof(entity));
        script.spriteSheetID   = 2;
        script.frameListOffset = 100;
        // Frames 0-127 of the type: one pixel each, frame k from sheet pixel k.
        for (int32 k = 0; k < 128; ++k) Legacy::scriptFrames[100 + k] = { k % 16, k / 16, 1, 1, 0, 0, 0, 0 };
        Legacy::scriptFrameCount = 0;
        Legacy::xScrollOffset = 100;
        Legacy::yScrollOffset = 50;
        for (Legacy::TextMenu &m : Legacy::gameMenu) memset(&m, 0, sizeof(m));
    }
    void TearDown() override
    {
        Legacy::xScrollOffset = Legacy::yScrollOffset = 0;
        Legacy::scriptFrameCount = 0;
        Legacy::fadeMode = 0;
        Legacy::paletteMode = 0;
        memset(Legacy::scriptFrames, 0, sizeof(Legacy::scriptFrames));
        memset(Legacy::titleCardText, 0, sizeof(Legacy::titleCardText));
        for (Legacy::TextMenu &m : Legacy::gameMenu) memset(&m, 0, sizeof(m));
        Legacy::textMenuSurfaceNo = 0;
        TearDownDrawing();
        LegacyFixture::TearDown();
    }

    // Runs the opcode with the registers, in event `event`; false for an opcode without a handler.
    bool Run(Legacy::v3::ScriptOpcodes opcode, std::initializer_list<int32> registers, uint8 event = Legacy::v3::EVENT_MAIN)
    {
        int32 o[10] = {};
        int32 i     = 0;
        for (int32 r : registers) o[i++] = r;
        memcpy(out, o, sizeof(out));
        Legacy::v3::Player *player        = (uint32)Legacy::v3::state.activePlayer < LEGACY_V3_PLAYER_COUNT ? &Legacy::v3::state.playerList[Legacy::v3::state.activePlayer] : nullptr;
        Legacy::v3::OpcodeContext context = { out, &entity, &script, event, player };
        return Legacy::v3::RunOpcode(opcode, context);
    }
    // The frame-numbered pixels on the frame, left to right.
    static std::vector<Dot> Dots()
    {
        std::vector<Dot> dots;
        for (int32 x = 0; x < kPitch; ++x)
            for (int32 y = 0; y < kLines; ++y) {
                const uint16 c = Px(x, y);
                if (c == kBackground)
                    continue;
                dots.emplace_back(x, y, ((c >> 2) & 0xFF) - 1);
            }
        return dots;
    }
    std::vector<Dot> DotsOf(Legacy::v3::ScriptOpcodes opcode, std::initializer_list<int32> registers)
    {
        Fill(kBackground);
        EXPECT_TRUE(Run(opcode, registers)) << Legacy::v3::functions[opcode].name;
        return Dots();
    }

    Legacy::v3::ObjectScript script;
    Legacy::v3::Entity entity;
    int32 out[10] = {};
};

} // namespace

TEST_F(MachineV3Drawing, SpritesAtWorldAndScreenPositions)
{
    entity.xpos = 110 << 16;
    entity.ypos = 60 << 16;
    Legacy::scriptFrames[103] = { 2, 0, 1, 1, -4, 5, 0, 0 }; // frame 3 with a pivot
    EXPECT_EQ(DotsOf(V3::OP_DRAW_SPRITE, { 3 }), (std::vector<Dot>{ { 6, 15, 2 } }));
    EXPECT_EQ(DotsOf(V3::OP_DRAW_SPRITE_XY, { 3, 120 << 16, 70 << 16 }), (std::vector<Dot>{ { 16, 25, 2 } }));
    EXPECT_EQ(DotsOf(V3::OP_DRAW_SPRITE_SCREEN_XY, { 3, 40, 30 }), (std::vector<Dot>{ { 36, 35, 2 } }));
    // A frame number outside the frame table draws nothing.
    EXPECT_EQ(DotsOf(V3::OP_DRAW_SPRITE, { -200 }), std::vector<Dot>{});
    EXPECT_FALSE(Run(V3::OP_ADD, { 1, 2 }));
}

TEST_F(MachineV3Drawing, SpriteEffectsFollowTheInkAndTheDirection)
{
    // A 3 x 2 frame with a pivot, drawn at screen (20, 30) by the effects and directly.
    Legacy::scriptFrames[105] = { 1, 2, 3, 2, -1, -2, 0, 0 };
    entity.scale    = 0x200;
    entity.rotation = 0;
    entity.alpha    = 0x80;
    struct Case {
        int32 fx, ink, direction;
        std::function<void()> draw; // null: nothing drawn
    };
    const Case cases[] = {
        { 0, 0, 1, [] { Legacy::DrawSpriteScaled(1, 20, 30, 1, 2, 0x200, 0x200, 3, 2, 1, 2, 2); } },
        { 1, 0, 0, [] { Legacy::DrawSpriteRotated(0, 20, 30, 1, 2, 1, 2, 3, 2, 0, 2); } },
        { 2, 0, 0, [] { Legacy::DrawSpriteRotozoom(0, 20, 30, 1, 2, 1, 2, 3, 2, 0, 0x200, 2); } },
        { 3, 0, 0, [] { Legacy::DrawSprite(19, 28, 3, 2, 1, 2, 2); } },
        { 3, 1, 0, [] { Legacy::DrawBlendedSprite(19, 28, 3, 2, 1, 2, 2); } },
        { 3, 2, 0, [] { Legacy::DrawAlphaBlendedSprite(19, 28, 3, 2, 1, 2, 0x80, 2); } },
        { 3, 3, 0, [] { Legacy::DrawAdditiveBlendedSprite(19, 28, 3, 2, 1, 2, 0x80, 2); } },
        { 3, 4, 0, [] { Legacy::DrawSubtractiveBlendedSprite(19, 28, 3, 2, 1, 2, 0x80, 2); } },
        { 3, 5, 0, nullptr },
        { 4, 2, 0, [] { Legacy::DrawScaledTintMask(0, 20, 30, 1, 2, 0x200, 0x200, 3, 2, 1, 2, 2); } },
        { 4, 1, 0, [] { Legacy::DrawSpriteScaled(0, 20, 30, 1, 2, 0x200, 0x200, 3, 2, 1, 2, 2); } },
        { 5, 0, 0, [] { Legacy::DrawSpriteFlipped(19, 28, 3, 2, 1, 2, 0, 2); } },
        { 5, 0, 1, [] { Legacy::DrawSpriteFlipped(18, 28, 3, 2, 1, 2, 1, 2); } },
        { 5, 0, 2, [] { Legacy::DrawSpriteFlipped(19, 30, 3, 2, 1, 2, 2, 2); } },
        { 5, 0, 3, [] { Legacy::DrawSpriteFlipped(18, 30, 3, 2, 1, 2, 3, 2); } },
        { 6, 0, 0, nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "fx " << c.fx << " ink " << c.ink << " direction " << c.direction);
        entity.inkEffect = (uint8)c.ink;
        entity.direction = (uint8)c.direction;
        const std::vector<uint16> screen = Drawn([&] { Run(V3::OP_DRAW_SPRITE_SCREEN_FX, { 5, c.fx, 20, 30 }); });
        if (!c.draw) {
            EXPECT_EQ(Changed(), 0);
            continue;
        }
        EXPECT_GT(Changed(), 0);
        EXPECT_EQ(Diff(screen, Drawn(c.draw)), 0);
        // The world form at the same place on screen.
        EXPECT_EQ(Diff(Drawn([&] { Run(V3::OP_DRAW_SPRITE_FX, { 5, c.fx, 120 << 16, 80 << 16 }); }), screen), 0);
    }
}

TEST_F(MachineV3Drawing, FramesAnimationsAndSheets)
{
    // SpriteFrame appends only in a start-up event; EditFrame works in any.
    script.frameListOffset = 0;
    Run(V3::OP_SPRITE_FRAME, { 1, 2, 3, 4, 5, 6 }, V3::EVENT_MAIN);
    EXPECT_EQ(Legacy::scriptFrameCount, 0);
    Run(V3::OP_SPRITE_FRAME, { -1, -2, 3, 4, 5, 6 }, V3::EVENT_STARTUP);
    EXPECT_EQ(Legacy::scriptFrameCount, 1);
    EXPECT_EQ(Legacy::scriptFrames[0].pivotY, -2);
    EXPECT_EQ(Legacy::scriptFrames[0].sprY, 6);
    Run(V3::OP_EDIT_FRAME, { 0, 7, 8, 9, 10, 11, 12 }, V3::EVENT_DRAW);
    EXPECT_EQ(Legacy::scriptFrames[0].pivotX, 7);
    EXPECT_EQ(Legacy::scriptFrames[0].sprY, 12);
    Legacy::scriptFrameCount = LEGACY_FRAME_COUNT;
    Run(V3::OP_SPRITE_FRAME, { 1, 2, 3, 4, 5, 6 }, V3::EVENT_STARTUP);
    EXPECT_EQ(Legacy::scriptFrameCount, LEGACY_FRAME_COUNT);
    Run(V3::OP_EDIT_FRAME, { LEGACY_FRAME_COUNT, 1, 1, 1, 1, 1, 1 }); // past the table: nothing

    // GetAnimationByName: the index within the file, names matching with the case ignored; 0 when none.
    Legacy::AnimationFile file{};
    file.animCount     = 3;
    file.aniListOffset = 5;
    strcpy(Legacy::animationList[5].name, "Stand");
    strcpy(Legacy::animationList[6].name, "Walk");
    strcpy(Legacy::animationList[7].name, "Run Fast");
    script.animationFile = &file;
    strcpy(Legacy::v3::state.scriptText, "RUN FAST");
    Run(V3::OP_GET_ANIMATION_BY_NAME, { 9 });
    EXPECT_EQ(out[0], 2);
    strcpy(Legacy::v3::state.scriptText, "Jump");
    Run(V3::OP_GET_ANIMATION_BY_NAME, { 9 });
    EXPECT_EQ(out[0], 0);
    script.animationFile = nullptr;
    Run(V3::OP_GET_ANIMATION_BY_NAME, { 9 });
    EXPECT_EQ(out[0], 0);

    // Sheets come from their folder and go again; animation files take their entry.
    Write("Data/Sprites/Hero.gif", MakeGif(4, 4, std::vector<uint32_t>(256, 0x808080), std::vector<uint8_t>(16, 1)));
    strcpy(Legacy::v3::state.scriptText, "Hero.gif");
    Run(V3::OP_LOAD_SPRITE_SHEET, {});
    ASSERT_NE(script.spriteSheetID, 2);
    EXPECT_STREQ(Legacy::gfxSurface[script.spriteSheetID].fileName, "Data/Sprites/Hero.gif");
    EXPECT_EQ(Legacy::gfxSurface[script.spriteSheetID].width, 4);
    Run(V3::OP_REMOVE_SPRITE_SHEET, {});
    EXPECT_EQ(Legacy::gfxSurface[script.spriteSheetID].fileName[0], 0);
    strcpy(Legacy::v3::state.scriptText, "Hero.ani");
    Run(V3::OP_LOAD_ANIMATION, {});
    ASSERT_NE(script.animationFile, nullptr);
    EXPECT_STREQ(script.animationFile->name, "Hero.ani");
}

TEST_F(MachineV3Drawing, NumbersRightToLeft)
{
    struct Case {
        int32 value, digits, spacing, all;
        std::vector<Dot> dots;
    };
    const Case cases[] = {
        { 0, 5, 8, 0, { { 40, 10, 0 } } },
        { 1234, 4, 8, 0, { { 16, 10, 1 }, { 24, 10, 2 }, { 32, 10, 3 }, { 40, 10, 4 } } },
        { 7, 3, 8, 0, { { 40, 10, 7 } } },
        { 7, 3, 8, 1, { { 24, 10, 0 }, { 32, 10, 0 }, { 40, 10, 7 } } },
        { 1234, 2, 3, 0, { { 37, 10, 3 }, { 40, 10, 4 } } },
        { -5, 3, 8, 1, { { 24, 10, 0 }, { 32, 10, 0 } } }, // a negative units digit draws nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        // Digit d from frame 20 + d.
        std::vector<Dot> expected;
        for (const Dot &d : c.dots) expected.emplace_back(std::get<0>(d), std::get<1>(d), 20 + std::get<2>(d));
        EXPECT_EQ(DotsOf(V3::OP_DRAW_NUMBERS, { 20, 40, 10, c.value, c.digits, c.spacing, c.all }), expected);
    }
    // Digit frames counted on from the top of int32 wrap past the frame table: nothing drawn.
    EXPECT_EQ(DotsOf(V3::OP_DRAW_NUMBERS, { INT32_MAX, 40, 10, 1234, 4, 8, 1 }), std::vector<Dot>{});
}

TEST_F(MachineV3Drawing, StageTitleWords)
{
    // Frames from 0: letters 'A' = 0, digits '0' = 26, capitals' second set from 26 on.
    strcpy(Legacy::titleCardText, "RED SKY-A-B 1");
    Legacy::titleCardWord2 = 8;
    const auto at = [](std::initializer_list<std::pair<int32, int32>> xf) {
        std::vector<Dot> dots;
        for (const auto &[x, f] : xf) dots.emplace_back(x, 20, f);
        return dots;
    };
    // Word 1 ends at the hyphen, its space drawn as frame 0; each character 1 wide, 1 apart.
    EXPECT_EQ(DotsOf(V3::OP_DRAW_ACT_NAME, { 0, 2, 20, 1, 0, 5, 1 }),
              at({ { 2, 17 }, { 4, 4 }, { 6, 3 }, { 8, 0 }, { 10, 18 }, { 12, 10 }, { 14, 24 } }));
    // Word 2 draws its hyphen as frame 0 and leaves a space-wide gap.
    EXPECT_EQ(DotsOf(V3::OP_DRAW_ACT_NAME, { 0, 2, 20, 2, 0, 5, 1 }), at({ { 2, 0 }, { 4, 0 }, { 6, 1 }, { 14, 27 } }));
    // A capital first letter, the rest from 26 frames on.
    EXPECT_EQ(DotsOf(V3::OP_DRAW_ACT_NAME, { 0, 2, 20, 2, 1, 5, 1 }), at({ { 2, 0 }, { 4, 26 }, { 6, 27 }, { 14, 53 } }));
    EXPECT_EQ(DotsOf(V3::OP_DRAW_ACT_NAME, { 0, 2, 20, 3, 0, 5, 1 }), std::vector<Dot>{});

    // The v4 words read the same title with the space drawn as frame 0 in both, and word 1 also right
    // to left (align 0).
    Legacy::v4::ObjectScript script4{};
    Legacy::v4::Entity entity4{};
    script4.spriteSheetID   = script.spriteSheetID;
    script4.frameListOffset = script.frameListOffset;
    const auto v4 = [&](std::initializer_list<int32> registers) {
        int32 o[16] = {};
        std::copy(registers.begin(), registers.end(), o);
        Legacy::v4::OpcodeContext context = { o, &entity4, &script4, 0 };
        Fill(kBackground);
        Legacy::v4::RunOpcode(Legacy::v4::FindOpcode("DrawActName"), context);
        return Dots();
    };
    EXPECT_EQ(v4({ 0, 2, 20, 2, 0, 5, 1 }), at({ { 2, 0 }, { 4, 0 }, { 6, 1 }, { 8, 0 }, { 10, 27 } }));
    EXPECT_EQ(v4({ 0, 30, 20, 0, 0, 5, 1 }), at({ { 12, 17 }, { 14, 4 }, { 16, 3 }, { 24, 18 }, { 26, 10 }, { 28, 24 } }));
    // Letter frames counted on from the top of int32 wrap past the frame table, right to left too.
    EXPECT_EQ(v4({ INT32_MAX, 30, 20, 0, 0, 5, 1 }), std::vector<Dot>{});
    EXPECT_EQ(DotsOf(V3::OP_DRAW_ACT_NAME, { INT32_MAX, 2, 20, 1, 1, 5, 1 }), std::vector<Dot>{});
}

TEST_F(MachineV3Drawing, PalettesAndTheScreenFade)
{
    uint16 *palette = Legacy::activePalette = Legacy::fullPalette[1];
    // Up: the old last entry lands first; down: the old first lands last; backwards: one entry copied.
    Run(V3::OP_ROTATE_PALETTE, { 0x102, 5, 0 });
    EXPECT_EQ(palette[2], Colour(1, 5));
    EXPECT_EQ(palette[3], Colour(1, 2));
    EXPECT_EQ(palette[5], Colour(1, 4));
    Run(V3::OP_ROTATE_PALETTE, { 2, 5, 1 });
    for (int32 i = 2; i <= 5; ++i) EXPECT_EQ(palette[i], Colour(1, i)) << i;
    Run(V3::OP_ROTATE_PALETTE, { 9, 7, 0 });
    EXPECT_EQ(palette[9], Colour(1, 7));
    EXPECT_EQ(palette[8], Colour(1, 8));
    EXPECT_EQ(palette[7], Colour(1, 7));

    for (const std::pair<int32, int32> &c : { std::pair{ 300, 255 }, { 0x10005, 5 }, { 200, 200 } }) {
        Run(V3::OP_SET_SCREEN_FADE, { 0x1FF, 2, 3, c.first });
        EXPECT_EQ(Legacy::fadeA, c.second);
        EXPECT_EQ(Legacy::fadeR, 0xFF);
        EXPECT_EQ(Legacy::fadeMode, 1);
    }

    // Lines of a bank; an invalid bank still reselects line 0's.
    Run(V3::OP_SET_ACTIVE_PALETTE, { 3, 0, 4 });
    EXPECT_EQ(Legacy::gfxLineBuffer[3], 3);
    EXPECT_EQ(Legacy::gfxLineBuffer[4], 0);
    EXPECT_EQ(Legacy::activePalette, Legacy::fullPalette[3]);
    Legacy::activePalette = Legacy::fullPalette[6];
    Run(V3::OP_SET_ACTIVE_PALETTE, { 9, 0, 10 });
    EXPECT_EQ(Legacy::gfxLineBuffer[5], 0);
    EXPECT_EQ(Legacy::activePalette, Legacy::fullPalette[3]);
    Run(V3::OP_SET_ACTIVE_PALETTE, { 4, -5, 2 }); // a negative first line is refused
    EXPECT_EQ(Legacy::gfxLineBuffer[0], 3);

    // Whole banks by their low bytes; a bank past 7 copies nothing.
    Run(V3::OP_COPY_PALETTE, { 2, 5 });
    EXPECT_EQ(Legacy::fullPalette[5][17], Colour(2, 17));
    Run(V3::OP_COPY_PALETTE, { 2, 9 });
    Run(V3::OP_COPY_PALETTE, { 0x100, 4 });
    EXPECT_EQ(Legacy::fullPalette[4][17], Colour(0, 17));

    // The limited fade blends the bank toward the colour and makes it active for the frame.
    Run(V3::OP_SET_PALETTE_FADE, { 0x106, 0xFF, 0xFF, 0xFF, 0x100FF, 10, 11 });
    EXPECT_EQ(Legacy::paletteMode, 1);
    EXPECT_EQ(Legacy::activePalette, Legacy::fullPalette[6]);
    EXPECT_EQ(Legacy::fullPalette[6][11], PackRGB565(0xFF, 0xFF, 0xFF, RGB565_DIRECT));
    EXPECT_EQ(Legacy::fullPalette[6][12], Colour(6, 12));
}

TEST_F(MachineV3Drawing, RectanglesAndClearing)
{
    Legacy::activePalette = Legacy::fullPalette[0];
    EXPECT_EQ(Diff(Drawn([&] { Run(V3::OP_CLEAR_SCREEN, { 0x105 }); }), Drawn([] { Legacy::ClearScreen(5); })), 0);
    EXPECT_EQ(CountNot(Colour(0, 5)), 0);
    EXPECT_EQ(Diff(Drawn([&] { Run(V3::OP_DRAW_RECT, { 3, 4, 10, 6, 255, 0, 0, 128 }); }),
                   Drawn([] { Legacy::DrawRectangle(3, 4, 10, 6, 255, 0, 0, 128); })),
              0);
    EXPECT_GT(Changed(), 0);
    EXPECT_EQ(Diff(Drawn([&] { Run(V3::OP_DRAW_TINT_RECT, { 3, 4, 10, 6 }); }), Drawn([] { Legacy::DrawTintRectangle(3, 4, 10, 6); })), 0);
    EXPECT_GT(Changed(), 0);
}

TEST_F(MachineV3Drawing, MenusAndTheirText)
{
    Legacy::TextMenu &menu = Legacy::gameMenu[1];
    Run(V3::OP_SETUP_MENU, { 1, 0, 0x102, 0x101 });
    EXPECT_EQ(menu.selectionCount, 2);
    EXPECT_EQ(menu.alignment, 1);
    strcpy(Legacy::v3::state.scriptText, "PLAY");
    Run(V3::OP_ADD_MENU_ENTRY, { 1, 0, 1 });
    strcpy(Legacy::v3::state.scriptText, "QUIT");
    Run(V3::OP_ADD_MENU_ENTRY, { 1, 0, 0 });
    snprintf(gameVerInfo.version, sizeof(gameVerInfo.version), "1.2");
    Run(V3::OP_GET_VERSION_NUMBER, { 1, 1 });
    ASSERT_EQ(menu.rowCount, 3);
    EXPECT_EQ(menu.entryHighlight[0], 1);
    EXPECT_EQ(menu.entryHighlight[1], 0);
    EXPECT_EQ(menu.entryHighlight[2], 1);
    strcpy(Legacy::v3::state.scriptText, "EXIT");
    Run(V3::OP_EDIT_MENU_ENTRY, { 1, 0, 1, 1 });
    EXPECT_EQ(menu.entryHighlight[1], 1);
    // A menu other than 0 and 1 is left alone.
    Run(V3::OP_ADD_MENU_ENTRY, { 2, 0, 1 });
    Run(V3::OP_SETUP_MENU, { -1, 4, 1, 1 });

    struct Info {
        int32 info, row, character, result;
    };
    for (const Info &c : { Info{ 0, 1, 1, 'X' }, Info{ 1, 2, 0, 3 }, Info{ 2, 0, 0, 3 }, Info{ 3, 0, 0, 77 }, Info{ 0, 900, 0, 77 } }) {
        Run(V3::OP_GET_TEXT_INFO, { 77, 1, c.info, c.row, c.character });
        EXPECT_EQ(out[0], c.result) << c.info << " " << c.row;
    }
    Run(V3::OP_GET_TEXT_INFO, { 77, 2, 2, 0, 0 });
    EXPECT_EQ(out[0], 77);

    // DrawMenu draws from the type's sheet.
    Sheet(4, 128, 256, 0x1000, [](int32 x, int32 y) { return (uint8)(1 + ((x / 8) + (y / 8) * 16) % 250); });
    script.spriteSheetID = 4;
    menu.selection1      = 0;
    const std::vector<uint16> drawn = Drawn([&] { Run(V3::OP_DRAW_MENU, { 1, 8, 16 }); });
    EXPECT_EQ(Legacy::textMenuSurfaceNo, 4);
    EXPECT_EQ(Diff(drawn, Drawn([&] { Legacy::DrawTextMenu(&menu, 8, 16); })), 0);
    EXPECT_GT(Changed(), 0);
}

TEST_F(MachineV3Drawing, BitmapFontText)
{
    // One glyph for 'A': 2 x 2 from sheet (0, 0), advancing 3.
    std::vector<uint8_t> font;
    for (int32 b = 0; b < 4; ++b) font.push_back((uint8_t)('A' >> (8 * b)));
    for (int16 v : { 0, 0, 1, 1, 0, 0, 3, 0 }) {
        font.push_back((uint8_t)v);
        font.push_back((uint8_t)(v >> 8));
    }
    Write("Data/Game/Font.bin", font);
    Write("Data/Game/Text.txt", { 'A', 'A', 0x0D, 'A' });
    strcpy(Legacy::v3::state.scriptText, "Data/Game/Font.bin");
    Run(V3::OP_LOAD_TEXT_FONT, {});
    EXPECT_EQ(Legacy::v3::state.fontCharacterList[0].id, 'A');
    strcpy(Legacy::v3::state.scriptText, "Data/Game/Text.txt");
    Run(V3::OP_LOAD_TEXT_FILE, { 0, 0, 1 });
    ASSERT_EQ(Legacy::gameMenu[0].rowCount, 2);
    EXPECT_EQ(Legacy::gameMenu[0].textData[Legacy::gameMenu[0].entryStart[0]], 0); // mapped to glyph 0

    const std::vector<uint16> drawn = Drawn([&] { Run(V3::OP_DRAW_TEXT, { 0, 10, 20, 512, 8, 0, -1 }); });
    EXPECT_EQ(Legacy::textMenuSurfaceNo, 2);
    EXPECT_EQ(Diff(drawn, Drawn([] { Legacy::v3::DrawBitmapText(&Legacy::gameMenu[0], 10, 20, 512, 8, 0, -1); })), 0);
    EXPECT_EQ(Changed(), 12);
    memset(Legacy::v3::state.fontCharacterList, 0, sizeof(Legacy::v3::state.fontCharacterList));
}

TEST_F(MachineV3Drawing, ObjectAndPlayerAnimations)
{
    // One animation of one 2 x 2 frame from sheet (4, 0), pivot (-1, -1).
    Legacy::ClearAnimationData();
    Legacy::AnimationFile file{};
    file.animCount         = 1;
    file.aniListOffset     = 0;
    script.animationFile   = &file;
    Legacy::animationList[0] = { "Idle", 1, 0, 0, 0, 0 };
    Legacy::animFrames[0]    = { 4, 0, 2, 2, -1, -1, 2, 0 };
    entity.xpos = 110 << 16;
    entity.ypos = 60 << 16;
    const auto at = [&](int32 x, int32 y) { return Drawn([&] { Legacy::v3::DrawObjectAnimation(&script, &entity, x, y); }); };

    EXPECT_EQ(Diff(Drawn([&] { Run(V3::OP_DRAW_OBJECT_ANIMATION, {}); }), at(10, 10)), 0);
    EXPECT_GT(Changed(), 0);

    // The player's record decides: its screen position when the camera follows it, else its world position.
    Legacy::v3::Player &player = Legacy::v3::state.playerList[1];
    Legacy::v3::Player saved   = player;
    Legacy::CameraInfo camera{};
    Legacy::CameraInfo *savedCamera = Legacy::currentCamera;
    Legacy::currentCamera           = &camera;
    Legacy::v3::state.activePlayer        = 1;
    player.visible    = 1;
    player.screenXPos = 30;
    player.screenYPos = 40;
    player.xpos       = 120 << 16;
    player.ypos       = 55 << 16;
    camera.target     = 1;
    EXPECT_EQ(Diff(Drawn([&] { Run(V3::OP_DRAW_PLAYER_ANIMATION, {}); }), at(30, 40)), 0);
    camera.target = 0;
    EXPECT_EQ(Diff(Drawn([&] { Run(V3::OP_DRAW_PLAYER_ANIMATION, {}); }), at(20, 5)), 0);
    player.visible = 0;
    Drawn([&] { Run(V3::OP_DRAW_PLAYER_ANIMATION, {}); });
    EXPECT_EQ(Changed(), 0);

    // ProcessAnimation moves the entity's animation on by the animation's speed.
    Legacy::animationList[0] = { "Idle", 2, 40, 0, 0, 0 };
    entity.animationSpeed    = 0;
    entity.animationTimer    = 5;
    Run(V3::OP_PROCESS_ANIMATION, {});
    EXPECT_EQ(entity.animationTimer, 45);

    player                         = saved;
    Legacy::currentCamera          = savedCamera;
    Legacy::v3::state.activePlayer = 0;
    Legacy::ClearAnimationData();
}

namespace
{

class MachineV3DrawingScripts : public MachineV3Test, public LegacyDrawState
{
protected:
    void SetUp() override
    {
        MachineV3Test::SetUp();
        SetUpDrawing();
    }
    void TearDown() override
    {
        memset(Legacy::scriptFrames, 0, sizeof(Legacy::scriptFrames));
        Legacy::scriptFrameCount = 0;
        TearDownDrawing();
        MachineV3Test::TearDown();
    }
};

} // namespace

// A compiled event reaches the opcodes with its operands, and only the result opcodes write back.
TEST_F(MachineV3DrawingScripts, CompiledEventsDrawAndWriteBack)
{
    CompileText(3, "subObjectMain\n"
                   "TempValue0 = 77\n"
                   "GetTextInfo(TempValue0, 0, 3, 0, 0)\n"
                   "GetAnimationByName(TempValue1, \"walk\")\n"
                   "TempValue2 = 1234\n"
                   "DrawNumbers(0, 40, 10, TempValue2, 4, 8, 0)\n"
                   "SpriteFrame(0, 0, 9, 9, 0, 0)\n"
                   "endsub\n");
    ASSERT_EQ(Legacy::gameMode, 1) << Legacy::scriptErrorMessage;
    Sheet(2, 16, 8, 0x200, [](int32 x, int32 y) { return (uint8)(1 + x + 16 * y); });
    for (int32 k = 0; k < 10; ++k) Legacy::scriptFrames[k] = { k, 0, 1, 1, 0, 0, 0, 0 };
    Legacy::AnimationFile file{};
    file.animCount     = 2;
    file.aniListOffset = 3;
    strcpy(Legacy::animationList[3].name, "Stand");
    strcpy(Legacy::animationList[4].name, "Walk");
    V3::state.scriptStore.objectScriptList[1].animationFile   = &file;
    V3::state.scriptStore.objectScriptList[1].spriteSheetID   = 2;
    V3::state.scriptStore.objectScriptList[1].frameListOffset = 0;
    RunMain();

    EXPECT_EQ(V3::state.scriptEng.tempValue[0], 77);
    EXPECT_EQ(V3::state.scriptEng.tempValue[1], 1);
    EXPECT_EQ(Changed(), 4);
    for (int32 k = 0; k < 4; ++k) EXPECT_EQ(Px(16 + 8 * k, 10), Colour(0, 2 + k)) << k;
    EXPECT_EQ(Legacy::scriptFrameCount, 0);
    EXPECT_TRUE(Faults().empty());
}
