// Endless loops in one event of each legacy machine, a frame a benchmark iteration: a plain while
// loop beside the heaviest loops a script can write (the longest string operands, menu rows, the
// largest drawings), each stopped by the frame's share of script work.
#include <benchmark/benchmark.h>

#include "core/Math.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyDrawing.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/presentation/LegacyTextMenu.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptDrawing.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"

#include "support/MachineV3Words.hpp"
#include "support/MachineV4Assembler.hpp"

#include <cstring>
#include <string>
#include <vector>

using namespace Zelk;

// Time is a frame's: the loop runs until the frame's share is spent. frames_per_s is how many such
// frames a second can hold; share is the units of the share a frame spent, and turns the times the
// loop went round. A loop whose figures stand near the plain loop's costs the frame no more than any
// other runaway script does.

namespace
{

// Where the script's code and jump table go. Loading and ProcessScript must be given the same
// pair, or the machine would start on other words.
#define RUNAWAY_CODE_START (0x1000)
#define RUNAWAY_JUMP_START (0x100)

// Screen 0 as the legacy frame at 424 x 240, sheet 0 of 512 x 512 opaque pixels, frames 0-255 of the
// whole screen from it, and every text menu full of 20-letter rows.
void SetUpDrawing()
{
    currentScreen = &screens[0];
    Legacy::SetScreenConstants(424, 432);
    CalculateTrigAngles();
    Legacy::CalculateTrigAnglesM7();
    Legacy::GenerateBlendLookupTable();
    for (int32 b = 0; b < LEGACY_PALETTE_BANK_COUNT; ++b)
        for (int32 i = 0; i < 256; ++i) Legacy::fullPalette[b][i] = (uint16)(i * 257 + b);
    memset(Legacy::gfxLineBuffer, 0, sizeof(Legacy::gfxLineBuffer));
    // Bank 0 agrees with the zeroed line buffer above.
    Legacy::activePalette = Legacy::fullPalette[0];
    memset(Legacy::gfxSurface, 0, sizeof(Legacy::gfxSurface));
    Legacy::GFXSurface &sheet = Legacy::gfxSurface[0];
    snprintf(sheet.fileName, sizeof(sheet.fileName), "Data/Sprites/Runaway.gif");
    sheet.width = sheet.height = 512;
    // The shift must match the width: 1 << 9 is 512.
    sheet.widthShift           = 9;
    sheet.dataPosition         = 0;
    // Values run from 1 to 250 and skip 0, so no pixel is transparent and a drawing cannot save
    // work by passing over any.
    for (int32 i = 0; i < 512 * 512; ++i) Legacy::graphicData[i] = (uint8)(1 + i % 250);
    for (int32 f = 0; f < 256; ++f) Legacy::scriptFrames[f] = { 0, 0, 424, 240, 0, 0, 0, 0 };
    Legacy::scriptFrameCount = 256;
    // Twenty letters, A to T, and the terminator.
    char row[21];
    for (int32 i = 0; i < 20; ++i) row[i] = (char)('A' + i);
    row[20] = 0;
    for (Legacy::TextMenu &menu : Legacy::gameMenu) {
        // Empties the menu first, so the loop below adds exactly LEGACY_TEXTENTRY_SIZE rows to it,
        // whatever it held before.
        Legacy::SetupTextMenu(&menu, 0);
        for (int32 r = 0; r < LEGACY_TEXTENTRY_SIZE; ++r) Legacy::AddTextMenuEntry(&menu, row);
        menu.selectionCount = 1;
    }
}

// Empties the menus, surfaces and script frames that SetUpDrawing filled. The palettes,
// trigonometry tables and sheet pixels stay, and the next SetUpDrawing writes them again.
void TearDownDrawing()
{
    for (Legacy::TextMenu &menu : Legacy::gameMenu) Legacy::SetupTextMenu(&menu, 0);
    memset(Legacy::gfxSurface, 0, sizeof(Legacy::gfxSurface));
    memset(Legacy::scriptFrames, 0, sizeof(Legacy::scriptFrames));
    Legacy::scriptFrameCount = 0;
}

// Builds a string operand in the packed form a script's code holds, for both machines. The vector
// is sized by StringOperandWords before packing, so the length given to both calls must be the
// same. The text repeats a to z: character 26 is 'a' again.
std::vector<int32> TextWords(int32 length)
{
    std::string text(length, 'a');
    for (int32 i = 0; i < length; ++i) text[i] = (char)('a' + i % 26);
    std::vector<int32> words(Legacy::StringOperandWords(length));
    Legacy::PackStringOperand(text.c_str(), length, words.data(), (int32)words.size());
    return words;
}

// Frames of `event`, each a fresh frame's share; `turns` reads the loop's counter.
template <typename Event, typename Turns> void RunFrames(benchmark::State &state, Event event, Turns turns)
{
    // Sums over all iterations, divided by the frame count at the end to give averages per frame.
    int64 spent = 0, turned = 0;
    for (auto _ : state) {
        Legacy::BeginScriptFrame();
        // Read after BeginScriptFrame has set up the new share and before the event runs. The
        // meter counts down, so a frame going from 1000 units to 10 would add 990.
        const int64 before = Legacy::scriptFrameMeter.unitsLeft;
        event();
        spent += before - Legacy::scriptFrameMeter.unitsLeft;
        // The counter is read each frame because the event sets it back to zero when it starts.
        turned += turns();
        Legacy::EndScriptFrame();
    }
    const double frames = (double)state.iterations();
    // kIsRate divides the number of frames by the elapsed time; the two counters below are plain
    // averages.
    state.counters["frames_per_s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["share"]        = (double)spent / frames;
    state.counters["turns"]        = (double)turned / frames;
}

// ---- v4 ----
enum RunawayV4 { V4_WHILE, V4_EDIT_MENU_ENTRY, V4_STRING_OPERAND, V4_FOREACH_ALL, V4_DRAW_SPRITE_FX, V4_DRAW_NUMBERS };
// Indexed by RunawayV4, so the names must keep the order of the enumerators.
const char *const runawayV4Names[] = { "while", "EditMenuEntry 16383 chars", "Equal 16383-char string", "ForEachAll of no entity",
                                       "DrawSpriteFX rotozoom full screen", "DrawNumbers full-screen digits" };

void BM_LegacyRunawayV4(benchmark::State &state)
{
    using namespace Legacy::v4;
    using namespace ZelkTest;
    const int32 kind = (int32)state.range(0);
    state.SetLabel(runawayV4Names[kind]);
    ResetMachineV4();
    SetUpDrawing();
    Legacy::v4::Entity &entity = Legacy::v4::state.objectEntityList[0];
    // Type 1 ties the entity to objectScriptList[1], set up below with sheet 0 and frame offset 0,
    // so the sprite opcode finds the full-screen frames.
    entity.type     = 1;
    entity.scale    = 512;
    entity.rotation = 64;
    ObjectScript &script   = Legacy::v4::state.scriptStore.objectScriptList[1];
    script.spriteSheetID   = 0;
    script.frameListOffset = 0;
    const int32 textMax    = LEGACY_V4_SCRIPTTEXT_SIZE - 1;

    ScriptAssembler a;
    // Each block is a pair of jump table slots: slot 0 marks where the loop starts and slot 1
    // where execution goes on after it. Block f is marked just for the ForEachAll case.
    const int32 w = a.Block(2);
    const int32 f = a.Block(2);
    a.Mark(w, 0, a.Here());
    // Comparing 1 with 1 holds on every turn, so the script itself never leaves the loop. The
    // counter goes up before the body, so a turn still counts when the share runs out inside the
    // body.
    a.Op(OP_W_EQUAL, { I(w), I(1), I(1) }).Op(OP_INC, { V(VAR_TEMP7) });
    switch (kind) {
        case V4_EDIT_MENU_ENTRY: a.Op(OP_EDIT_MENU_ENTRY, { I(0), { TextWords(textMax) }, I(0), I(0) }); break;
        case V4_STRING_OPERAND: a.Op(OP_EQUAL, { V(VAR_TEMP0), { TextWords(textMax) } }); break;
        case V4_FOREACH_ALL:
            a.Mark(f, 0, a.Here());
            // The one entity set up here has type 2 nowhere, so each pass finds nothing and goes
            // on past OP_NEXT.
            a.Op(OP_FOR_EACH_ALL, { I(f), I(2), V(VAR_TEMP0) }).Op(OP_NEXT);
            a.Mark(f, 1, a.Here());
            break;
        // (212, 120) is the middle of the 424 x 240 screen.
        case V4_DRAW_SPRITE_FX: a.Op(OP_DRAW_SPRITE_SCREEN_FX, { I(0), I(Legacy::LEGACY_FX_ROTOZOOM), I(212), I(120) }); break;
        case V4_DRAW_NUMBERS: a.Op(OP_DRAW_NUMBERS, { I(0), I(0), I(0), I(0), I(17), I(0), I(1) }); break;
        default: break;
    }
    a.Op(OP_LOOP);
    a.Mark(w, 1, a.Here());
    a.Op(OP_END);
    a.Install(RUNAWAY_CODE_START, RUNAWAY_JUMP_START);
    // Set outright, so the figures do not depend on a budget left by whatever ran earlier.
    Legacy::eventInstructionBudget = LEGACY_EVENT_INSTRUCTION_BUDGET;

    RunFrames(
        state,
        [] {
            // Clears the turn counter and selects entity 0 again, so each frame starts alike and
            // turns() reports this frame alone.
            Legacy::v4::state.scriptEng.tempValue[7] = 0;
            Legacy::v4::state.objectEntityPos        = 0;
            ProcessScript(RUNAWAY_CODE_START, RUNAWAY_JUMP_START, EVENT_UPDATE);
        },
        [] { return (int64)Legacy::v4::state.scriptEng.tempValue[7]; });
    TearDownDrawing();
    ResetMachineV4();
}
// DenseRange includes both ends, giving one run for each of the six kinds. A kind added after
// V4_DRAW_NUMBERS needs a new upper end here.
BENCHMARK(BM_LegacyRunawayV4)->DenseRange(V4_WHILE, V4_DRAW_NUMBERS)->Unit(benchmark::kMillisecond);

// ---- v3 ----
enum RunawayV3 { V3_WHILE, V3_DRAW_TEXT, V3_EDIT_MENU_ENTRY, V3_STRING_OPERAND, V3_DRAW_SPRITE_FX };
// Indexed by RunawayV3, whose order differs from the v4 list.
const char *const runawayV3Names[] = { "while", "DrawText every row at scale 4096", "EditMenuEntry 255 chars", "Equal 255-char string",
                                       "DrawSpriteFX rotozoom full screen" };

void BM_LegacyRunawayV3(benchmark::State &state)
{
    using namespace Legacy::v3;
    using namespace ZelkTest;
    const int32 kind = (int32)state.range(0);
    state.SetLabel(runawayV3Names[kind]);
    memset(Legacy::v3::state.objectEntityList, 0, sizeof(Legacy::v3::state.objectEntityList));
    Legacy::v3::state.scriptEng  = ScriptEngine{};
    Legacy::v3::state.objectLoop = 0;
    // Each kind loads different words at the same code position, so a script decoded for an
    // earlier kind must not be reused.
    ForgetDecodedScripts();
    SetUpDrawing();
    Legacy::v3::Entity &entity = Legacy::v3::state.objectEntityList[0];
    entity.type     = 1;
    entity.scale    = 512;
    entity.rotation = 64;
    ObjectScript &script   = Legacy::v3::state.scriptStore.objectScriptList[1];
    script.spriteSheetID   = 0;
    script.frameListOffset = 0;
    // Every glyph 64 x 64 pixels of the sheet, 8 apart.
    const std::vector<FontCharacter> savedFont(Legacy::v3::state.fontCharacterList, Legacy::v3::state.fontCharacterList + LEGACY_FONTCHAR_COUNT);
    for (int32 g = 0; g < LEGACY_FONTCHAR_COUNT; ++g) Legacy::v3::state.fontCharacterList[g] = { g, 0, 0, 64, 64, 0, 0, 8 };
    const int32 textMax = LEGACY_V3_SCRIPTTEXT_SIZE - 1;

    // Stays empty for V3_WHILE, which leaves just the counter between the loop's head and its end.
    std::vector<int32> body;
    switch (kind) {
        case V3_DRAW_TEXT: body = Op(OP_DRAW_TEXT, { Int(0), Int(0), Int(0), Int(4096), Int(0), Int(0), Int(-1) }); break;
        case V3_EDIT_MENU_ENTRY: body = Op(OP_EDIT_MENU_ENTRY, { Int(0), TextWords(textMax), Int(0), Int(0) }); break;
        case V3_STRING_OPERAND: body = Op(OP_EQUAL, { Var(VAR_TEMPVALUE0), TextWords(textMax) }); break;
        case V3_DRAW_SPRITE_FX: body = Op(OP_DRAW_SPRITE_SCREEN_FX, { Int(0), Int(Legacy::LEGACY_FX_ROTOZOOM), Int(212), Int(120) }); break;
        default: break;
    }
    // The first operand, 0, names the jump table entry where this block's pair starts.
    const std::vector<int32> head = Op(OP_W_EQUAL, { Int(0), Int(1), Int(1) });
    // The exit position is the word count of head plus loop, so the two must be joined in that
    // order with nothing between them: 7 and 4 words would give 11, where OP_END stands.
    const std::vector<int32> loop = Words({ Op(OP_INC, { Var(VAR_TEMPVALUE7) }), body, Op(OP_LOOP) });
    // The while block: the W opcode's position and the position after the loop.
    LoadV3(Words({ head, loop, Op(OP_END) }), { 0, (int32)(head.size() + loop.size()) }, RUNAWAY_CODE_START, RUNAWAY_JUMP_START);
    Legacy::eventInstructionBudget = LEGACY_EVENT_INSTRUCTION_BUDGET;

    RunFrames(
        state,
        [] {
            Legacy::v3::state.scriptEng.tempValue[7] = 0;
            Legacy::v3::state.objectLoop             = 0;
            ProcessScript(RUNAWAY_CODE_START, RUNAWAY_JUMP_START, EVENT_MAIN);
        },
        [] { return (int64)Legacy::v3::state.scriptEng.tempValue[7]; });
    // The font table is shared state, so the glyphs saved before the run go back once timing ends.
    std::copy(savedFont.begin(), savedFont.end(), Legacy::v3::state.fontCharacterList);
    TearDownDrawing();
    memset(Legacy::v3::state.objectEntityList, 0, sizeof(Legacy::v3::state.objectEntityList));
    ForgetDecodedScripts();
}
BENCHMARK(BM_LegacyRunawayV3)->DenseRange(V3_WHILE, V3_DRAW_SPRITE_FX)->Unit(benchmark::kMillisecond);

} // namespace
