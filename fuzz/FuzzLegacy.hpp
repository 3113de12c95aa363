#pragma once
// What the targets that run legacy scripts share: the legacy frame on screen 0, a sheet and an
// animation file for the scripts to draw with, the saved legacy state every input starts from, and
// the compiler test fixtures as seeds.

#include "FuzzSupport.hpp"
#include "core/Types.hpp"

#include <string>
#include <vector>

namespace ZelkFuzz
{

// The sheet and animation file the targets hand the scripts: "Data/Sprites/Fuzz.gif" (32 x 32) and
// "Data/Animations/Fuzz.ani" (three animations on that sheet, with hitboxes).
#define FUZZ_LEGACY_SHEET     "Fuzz.gif"
#define FUZZ_LEGACY_ANIMATION "Fuzz.ani"

// Screen 0 as a legacy frame `width` pixels wide, the trigonometry and blend tables, eight palette
// banks of distinct colours, one screen and one update a frame, the platform words of a v3 or v4
// start-up, both generations' native functions, and the sheet and animation files written. Once per
// process.
void SetUpLegacyGame(int32 generation, int32 width);

// The platform words the engine's start-up sets for a game of the generation.
void SetLegacyPlatformWords(int32 generation);

// The legacy state scripts can reach outside the script store: entities, players and registers of
// both machines, the stage records and cameras, palettes, draw lists, 3D buffers, text menus, the
// globals, input and the engine's settings. SaveLegacyState records it once the target is set up;
// RestoreLegacyState puts it back before each input, so that no input sees what the one before left.
void SaveLegacyState();
void RestoreLegacyState();

// The events an input may run: the link of every fuzz program sends the object passes' and the draw
// lists' calls of both machines' ProcessScript through a counter (fuzz/CMakeLists.txt). Each event
// runs under `budget` instructions and counts that many against `instructions`; once those are spent
// no further event runs. An instruction can cost a frame of pixels or a file lookup, so this, not the
// machines' own per-event budget, is what bounds the time an input of endless loops in many objects
// takes. SetEventAllowance(0, 0) lets every event run under the engine's own budget (the default).
void SetEventAllowance(int32 budget, int64 instructions);
// Events the counter let run under the last allowance set, and those it held back.
int32 EventsRun();
int32 EventsHeldBack();

// The compiler test fixtures (tests/legacy/scripts/fixtures), in the groups the compiler tests use:
// files compiled one after another as types 1, 2, ..., a later file seeing the public names of the
// earlier ones.
struct ScriptFixtureGroup {
    int32 generation;
    std::vector<std::string> files;
};
const std::vector<ScriptFixtureGroup> &ScriptFixtureGroups();
std::string ScriptFixtureText(int32 generation, const std::string &file);

// A script of the generation that runs a little of everything each event can: objects that move,
// collide and make more of their type, sheets, frames, animation, numbers, a menu, palettes and a 3D
// square.
std::string SampleScript(int32 generation);

// Compiles `text` as "Data/Scripts/" + path for the type; false on a compile error.
bool CompileScriptText(int32 generation, const std::string &path, const std::string &text, int32 type);

// The names the fixtures look up, as the compiler tests give them (support/ScriptFixtureNames.hpp),
// with the scene list (four stages in three categories) in arrays that live as long as the process.
void NameFixtureWords();

// Empties the generation's store and compiles the group's files into it from the user folder's
// "Data/Scripts/Fixtures/"; returns the type of the last file, or 0 when a file did not compile.
int32 CompileScriptFixtures(const ScriptFixtureGroup &group);

} // namespace ZelkFuzz
