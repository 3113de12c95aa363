// The legacy frame, sheet and animation of the script targets, the saved legacy state and the
// compiler fixtures they seed from.
#include "FuzzLegacy.hpp"
#include "GifWriter.hpp"
#include "LegacyAnimationWriter.hpp"
#include "core/EngineState.hpp"
#include "core/Math.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "input/Input.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacyAudio.hpp"
#include "legacy/presentation/LegacyDrawing.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/presentation/LegacyTextMenu.hpp"
#include "legacy/scripts/LegacyMachine.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v3/stages/CollisionV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "legacy/v4/stages/CollisionV4.hpp"
#include "scene/Collision.hpp"
#include "scene/Scene.hpp"
#include "support/ScriptFixtureNames.hpp"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <type_traits>

using namespace ZelkFuzz;

namespace
{

// One saved object: its bytes when it is trivially copyable, else a copy of it.
struct SavedObject {
    // Copies the live object into storage that both closures share; calling it again overwrites
    // the earlier copy.
    std::function<void()> save;
    std::function<void()> restore;
};
// Filled once, by the first SaveLegacyState. The entries refer to the live objects, so whatever is
// listed must live as long as the process.
std::vector<SavedObject> savedObjects;

// Registers an object by reference. The storage is captured through a shared_ptr because
// std::function needs a copyable callable and because save and restore must use the same buffer.
// The snapshot that counts is the one taken when save runs, not the state at registration.
template <typename T> void Keep(T &object)
{
    // T can be a whole array here, which could not be assigned with = but copies as sizeof(T)
    // bytes. The copy is shallow: for a pointer such as currentScreen only the address is kept, so
    // what it points to needs an entry of its own if scripts can change it.
    if constexpr (std::is_trivially_copyable_v<T>) {
        std::shared_ptr<uint8_t[]> bytes(new uint8_t[sizeof(T)]);
        savedObjects.push_back({ [&object, bytes] { memcpy(bytes.get(), (const void *)&object, sizeof(T)); },
                                 [&object, bytes] { memcpy((void *)&object, bytes.get(), sizeof(T)); } });
    }
    else {
        // A type that owns memory has to go through its own assignment, since writing old bytes
        // over it would bring back stale internal pointers.
        std::shared_ptr<T> copy = std::make_shared<T>(object);
        savedObjects.push_back({ [&object, copy] { *copy = object; }, [&object, copy] { object = *copy; } });
    }
}

// The list of everything put back between inputs. State that a script can change and that is not
// listed here carries over into the next input. The order of the entries does not matter, as each
// one is saved and restored by itself.
void KeepLegacyState()
{
    // The engine, the screen and input.
    Keep(engine), Keep(videoSettings), Keep(sceneInfo), Keep(currentScreen);
    Keep(controller), Keep(stickL), Keep(triggerL), Keep(touchInfo);
    Keep(debugHitboxCount), Keep(showHitboxes);
    Keep(Legacy::SCREEN_XSIZE), Keep(Legacy::SCREEN_CENTERX), Keep(Legacy::SCREEN_SCROLL_LEFT), Keep(Legacy::SCREEN_SCROLL_RIGHT);
    Keep(Legacy::OBJECT_BORDER_X1), Keep(Legacy::OBJECT_BORDER_X2), Keep(Legacy::OBJECT_BORDER_X3), Keep(Legacy::OBJECT_BORDER_X4);

    // Palettes, sheets, frames, draw lists, menus, 3D.
    Keep(Legacy::fullPalette), Keep(Legacy::activePalette), Keep(Legacy::gfxLineBuffer), Keep(Legacy::paletteMode);
    Keep(Legacy::scriptFrames), Keep(Legacy::scriptFrameCount), Keep(Legacy::drawListEntries);
    Keep(Legacy::gameMenu), Keep(Legacy::textMenuSurfaceNo);
    Keep(Legacy::matWorld), Keep(Legacy::matView), Keep(Legacy::matTemp), Keep(Legacy::matFinal), Keep(Legacy::vertexCount), Keep(Legacy::faceCount), Keep(Legacy::projectionX), Keep(Legacy::projectionY);
    // The 3D buffers belong to each machine's own state and are listed for v3 and v4 separately,
    // while the matrices and counts above are shared by both.
    Keep(Legacy::v3::state.scene3D.vertexBuffer), Keep(Legacy::v3::state.scene3D.vertexBufferT), Keep(Legacy::v3::state.scene3D.faceBuffer), Keep(Legacy::v3::state.scene3D.drawList3D);
    Keep(Legacy::v4::state.scene3D.vertexBuffer), Keep(Legacy::v4::state.scene3D.vertexBufferT), Keep(Legacy::v4::state.scene3D.faceBuffer), Keep(Legacy::v4::state.scene3D.drawList3D);
    Keep(Legacy::v4::state.scene3D.fogColor), Keep(Legacy::v4::state.scene3D.fogStrength);
    Keep(Legacy::musicVolume), Keep(Legacy::bgmVolume), Keep(Legacy::sfxVolume);

    // The game and the stage.
    Keep(Legacy::gameMode), Keep(Legacy::stageMode), Keep(Legacy::globalVariables), Keep(Legacy::globalVariablesCount), Keep(Legacy::saveRAM);
    Keep(Legacy::onlineActive), Keep(Legacy::hapticsEnabled), Keep(Legacy::currentStageFolder);
    Keep(Legacy::stageLayouts), Keep(Legacy::activeTileLayers), Keep(Legacy::tLayerMidPoint), Keep(Legacy::titleCardText), Keep(Legacy::titleCardWord2), Keep(Legacy::actID);
    Keep(Legacy::waterLevel), Keep(Legacy::hParallax), Keep(Legacy::vParallax), Keep(Legacy::tiles128x128), Keep(Legacy::collisionMasks), Keep(Legacy::tilesetGFXData);
    Keep(Legacy::tile3DFloorBuffer), Keep(Legacy::bgDeformationData0), Keep(Legacy::bgDeformationData1), Keep(Legacy::bgDeformationData2), Keep(Legacy::bgDeformationData3);
    Keep(Legacy::cameras), Keep(Legacy::currentCamera), Keep(Legacy::xScrollOffset), Keep(Legacy::yScrollOffset), Keep(Legacy::cameraShakeX), Keep(Legacy::cameraShakeY);
    Keep(Legacy::curXBoundary1), Keep(Legacy::curXBoundary2), Keep(Legacy::curYBoundary1), Keep(Legacy::curYBoundary2);
    Keep(Legacy::newXBoundary1), Keep(Legacy::newXBoundary2), Keep(Legacy::newYBoundary1), Keep(Legacy::newYBoundary2);
    Keep(Legacy::pauseEnabled), Keep(Legacy::timeEnabled), Keep(Legacy::frameCounter), Keep(Legacy::stageMilliseconds), Keep(Legacy::stageSeconds), Keep(Legacy::stageMinutes);
    Keep(Legacy::fadeMode), Keep(Legacy::fadeR), Keep(Legacy::fadeG), Keep(Legacy::fadeB), Keep(Legacy::fadeA);

    // The v3 objects, players and cameras.
    Keep(Legacy::v3::state.objectEntityList), Keep(Legacy::v3::state.playerList), Keep(Legacy::v3::state.scriptEng), Keep(Legacy::v3::state.objectLoop), Keep(Legacy::v3::state.activePlayer);
    Keep(Legacy::v3::state.activePlayerCount), Keep(Legacy::v3::state.upBuffer), Keep(Legacy::v3::state.downBuffer), Keep(Legacy::v3::state.leftBuffer), Keep(Legacy::v3::state.rightBuffer);
    Keep(Legacy::v3::state.jumpPressBuffer), Keep(Legacy::v3::state.jumpHoldBuffer), Keep(Legacy::v3::state.leaderPositionBufferX), Keep(Legacy::v3::state.leaderPositionBufferY);
    Keep(Legacy::v3::state.nextLeaderPosID), Keep(Legacy::v3::state.lastLeaderPosID), Keep(Legacy::v3::state.collisionStorage), Keep(Legacy::v3::state.engineMessage), Keep(Legacy::v3::state.playerListPos);
    Keep(Legacy::v3::state.xScrollA), Keep(Legacy::v3::state.xScrollB), Keep(Legacy::v3::state.yScrollA), Keep(Legacy::v3::state.yScrollB), Keep(Legacy::v3::state.yScrollMove), Keep(Legacy::v3::state.cameraLag);
    Keep(Legacy::v3::state.cameraLagStyle);

    // The v4 entities.
    Keep(Legacy::v4::state.objectEntityList), Keep(Legacy::v4::state.objectTypeGroupList), Keep(Legacy::v4::state.processObjectFlag), Keep(Legacy::v4::state.scriptEng);
    Keep(Legacy::v4::state.objectEntityPos), Keep(Legacy::v4::state.cameraShift), Keep(Legacy::v4::state.cameraLockedY), Keep(Legacy::v4::state.playerListPos), Keep(Legacy::v4::state.collisionTolerance);
}

// What is left of the current input's events. AllowEvent spends it and SetEventAllowance refills
// it; both machines draw on this one record.
struct EventAllowance {
    int32 budget;       // instructions per event; 0: the engine's own budget, no counting
    // Falls by a whole budget for each event let through, however few instructions the event
    // really uses.
    int64 instructions; // left to spend
    int32 run;
    int32 heldBack;
};
// Zeroed, so until SetEventAllowance is called the budget is 0 and AllowEvent lets everything
// through.
EventAllowance allowance = {};

// Whether the next event runs, with the machines' budget set for it.
bool AllowEvent()
{
    // Without a budget neither counter moves, so EventsRun and EventsHeldBack keep the figures of
    // the last counted input.
    if (!allowance.budget)
        return true;
    // An event runs only if its full budget is still there. With a budget of 1000 and 2500
    // instructions, two events run and leave 500; the third and later ones are held back and the
    // 500 is never spent.
    if (allowance.instructions < allowance.budget) {
        ++allowance.heldBack;
        return false;
    }
    // Charging the full budget up front makes the total a firm upper bound: no more than
    // instructions / budget events can run.
    allowance.instructions -= allowance.budget;
    // Written again before each counted event, so the event starts with the full figure whatever
    // was left in the variable.
    Legacy::eventInstructionBudget = allowance.budget;
    ++allowance.run;
    return true;
}

// Points into the source tree fixed at build time, not into the user folder: generation 4 and
// "Names.txt" end in "fixtures/v4/Names.txt".
std::string FixturePath(int32 generation, const std::string &file)
{
    return std::string(ZELK_SOURCE_DIR) + "/tests/legacy/scripts/fixtures/v" + std::to_string(generation) + "/" + file;
}

} // namespace

// Any generation other than 3 gets the v4 words. CompileScriptText calls this as well, so the
// words follow the generation compiled last, not the one the target was set up with.
void ZelkFuzz::SetLegacyPlatformWords(int32 generation)
{
    engine.gamePlatform      = generation == 3 ? "Standard" : "STANDARD";
    engine.gameRenderType    = generation == 3 ? "SW_Rendering" : "SW_RENDERING";
    engine.gameHapticSetting = generation == 3 ? "No_Haptics" : "NO_F_FEEDBACK";
    engine.gameTypeName      = generation == 3 ? "Use_Standalone" : "USE_STANDALONE";
}

// Has to run before SaveLegacyState, because the palettes, the current screen and the engine
// settings made here are part of the state that is restored for each input.
void ZelkFuzz::SetUpLegacyGame(int32 generation, int32 width)
{
    SetScreenSize(0, (uint16)width, 240);
    currentScreen             = &screens[0];
    videoSettings.screenCount = 1;
    engine.gameSpeed          = 1;
    CalculateTrigAngles();
    Legacy::CalculateTrigAnglesM7();
    Legacy::GenerateBlendLookupTable();
    const std::vector<uint32_t> colours = Colours(256);
    // Every bank holds the same 256 colours, each XORed with the bank number, so one index gives a
    // different value in each bank and a wrong bank shows. Bank 0 is unchanged; in bank 5 the
    // value 0x1234 becomes 0x1231.
    for (int32 b = 0; b < LEGACY_PALETTE_BANK_COUNT; ++b)
        for (int32 i = 0; i < 256; ++i) Legacy::fullPalette[b][i] = (uint16)(PackRGB565((uint8)(colours[i] >> 16), (uint8)(colours[i] >> 8), (uint8)colours[i], RGB565_DIRECT) ^ b);
    // Points into fullPalette itself. Both are in the saved list, so a restore brings back the
    // bank contents and the choice of bank together.
    Legacy::activePalette = Legacy::fullPalette[0];
    SetLegacyPlatformWords(generation);
    Legacy::v4::RegisterNativeFunctions();

    WriteGameFile("Data/Sprites/" FUZZ_LEGACY_SHEET, MakeGif(32, 32, Colours(16), Noise(32 * 32, 11)));
    LegacyAnimationDescription animation;
    animation.sheets = { FUZZ_LEGACY_SHEET };
    LegacyAnimation walk, spin, turn;
    walk.name      = "Walk";
    walk.speed     = 40;
    walk.loopPoint = 1;
    // The frames step across the 32-pixel sheet: f = 3 starts at 24 and is 8 wide, ending exactly
    // at the edge. The second field alternates between 0 and 1, which is why two hitbox sets are
    // written below.
    for (uint8_t f = 0; f < 4; ++f) walk.frames.push_back({ 0, (uint8_t)(f % 2), (uint8_t)(f * 8), 0, 8, 16, -4, -8 });
    spin.name          = "Spin";
    spin.rotationStyle = 1;
    spin.frames        = { { 0, 1, 0, 0, 16, 16, -8, -8 } };
    turn.name          = "Turn";
    turn.speed         = 255;
    turn.rotationStyle = 3;
    // Eight 4 x 4 cells down the sheet's diagonal; the last starts at (28, 28) and also ends at
    // the edge.
    for (uint8_t f = 0; f < 8; ++f) turn.frames.push_back({ 0, 0, (uint8_t)(f * 4), (uint8_t)(f * 4), 4, 4, -2, -2 });
    animation.animations = { walk, spin, turn };
    LegacyHitboxSet box;
    // Eight nested boxes, each one pixel larger on every side: box 0 runs from -8 to 8 and box 7
    // from -15 to 15, well within int8_t.
    for (int32 b = 0; b < 8; ++b) {
        box.boxes[b][0] = box.boxes[b][1] = (int8_t)(-8 - b);
        box.boxes[b][2] = box.boxes[b][3] = (int8_t)(8 + b);
    }
    animation.hitboxes = { box, box };
    WriteGameFile("Data/Animations/" FUZZ_LEGACY_ANIMATION, MakeLegacyAnimation(animation));
}

// The machines' event entry points as the link names them, and the counter the passes reach instead.
extern "C" void __real__ZN4Zelk6Legacy2v313ProcessScriptEiih(int32 scriptCodeStart, int32 jumpTableStart, uint8 scriptEvent);
// These names follow the linker's --wrap convention: a call to the symbol from another object file
// goes to __wrap_ plus its name, and __real_ plus its name reaches the original. The rest is the
// mangled name of ProcessScript(int, int, unsigned char) in its namespace, so a change of
// namespace, name or parameter types there must be repeated here. extern "C" keeps the compiler
// from mangling the names again.
extern "C" void __real__ZN4Zelk6Legacy2v413ProcessScriptEiih(int32 scriptCodeStart, int32 jumpTableStart, uint8 scriptEvent);

// A held-back event simply returns. The function is void, so the caller gets no sign that the
// script did not run; only the heldBack count shows it.
extern "C" void __wrap__ZN4Zelk6Legacy2v313ProcessScriptEiih(int32 scriptCodeStart, int32 jumpTableStart, uint8 scriptEvent)
{
    if (AllowEvent())
        __real__ZN4Zelk6Legacy2v313ProcessScriptEiih(scriptCodeStart, jumpTableStart, scriptEvent);
}

// Spends the same allowance as the v3 wrapper, so the limit holds for the input as a whole and not
// for each machine.
extern "C" void __wrap__ZN4Zelk6Legacy2v413ProcessScriptEiih(int32 scriptCodeStart, int32 jumpTableStart, uint8 scriptEvent)
{
    if (AllowEvent())
        __real__ZN4Zelk6Legacy2v413ProcessScriptEiih(scriptCodeStart, jumpTableStart, scriptEvent);
}

// Called with a budget, it starts a new count: SetEventAllowance(1000, 50000) lets 50 events run
// and zeroes both counters. Called with 0, it only switches the counting off.
void ZelkFuzz::SetEventAllowance(int32 budget, int64 instructions)
{
    // The counts stay until the next allowance, for the target to read once its input has run.
    if (budget)
        allowance = { budget, instructions, 0, 0 };
    else
        allowance.budget = 0, allowance.instructions = 0;
    // The budget holds for an event that reaches the machine by some other path too.
    Legacy::eventInstructionBudget = budget ? budget : LEGACY_EVENT_INSTRUCTION_BUDGET;
}

// Together with EventsHeldBack this gives the number of events that reached the wrappers while a
// budget was set.
int32 ZelkFuzz::EventsRun() { return allowance.run; }
int32 ZelkFuzz::EventsHeldBack() { return allowance.heldBack; }

// Call it once the set-up is complete. A later call takes a new snapshot into the same storage,
// and that one replaces the old as the state to return to.
void ZelkFuzz::SaveLegacyState()
{
    // The list is built on the first call only; building it again would register every object
    // twice.
    if (savedObjects.empty())
        KeepLegacyState();
    for (SavedObject &object : savedObjects) object.save();
}

// Before the first SaveLegacyState the list is empty, and only the random sequence is reset. The
// script store is not covered, so a target has to clear or reload it separately.
void ZelkFuzz::RestoreLegacyState()
{
    for (SavedObject &object : savedObjects) object.restore();
    // Rand draws from the C library's sequence.
    srand(1);
}

// The groups are built on the first call and kept for the life of the process, so the returned
// reference stays valid.
const std::vector<ScriptFixtureGroup> &ZelkFuzz::ScriptFixtureGroups()
{
    // The order inside a group matters: a "Use" file comes after the file whose names it needs.
    // The group with static values exists for generation 4 only.
    static const std::vector<ScriptFixtureGroup> groups = {
        { 3, { "Control.txt" } }, { 3, { "Functions.txt", "FunctionsUse.txt" } }, { 3, { "Operands.txt" } }, { 3, { "Names.txt" } },
        { 3, { "Platform.txt" } }, { 4, { "Control.txt" } }, { 4, { "Functions.txt", "FunctionsUse.txt" } }, { 4, { "Operands.txt" } },
        { 4, { "Names.txt" } }, { 4, { "Platform.txt" } }, { 4, { "Statics.txt", "StaticsUse.txt" } },
    };
    return groups;
}

// Binary mode keeps the file's line endings as they are. A file that cannot be opened gives an
// empty string, not an error.
std::string ZelkFuzz::ScriptFixtureText(int32 generation, const std::string &file)
{
    std::ifstream in(FixturePath(generation, file), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes the text out as a game file first, because the parsers take a path and not a text. They
// get the path without "Data/Scripts/", which is added here only for writing.
bool ZelkFuzz::CompileScriptText(int32 generation, const std::string &path, const std::string &text, int32 type)
{
    SetLegacyPlatformWords(generation);
    // The result is read back from gameMode, so it has to be reset first: a 4 left by an earlier
    // failed compile would make this one look failed too.
    Legacy::gameMode = 1;
    WriteGameFile(("Data/Scripts/" + path).c_str(), (const uint8_t *)text.data(), text.size());
    // The path is const, so the parser is given a writable copy with its own terminating zero. The
    // copy lives only until this function returns.
    std::vector<char> name(path.begin(), path.end());
    name.push_back(0);
    if (generation == 3)
        Legacy::v3::ParseScriptFile(name.data(), type);
    else
        Legacy::v4::ParseScriptFile(name.data(), type);
    // Mode 4 is what the parser leaves behind on a compile error. gameMode is not put back
    // afterwards; a target that needs another mode sets it or restores the saved state.
    return Legacy::gameMode != 4;
}

void ZelkFuzz::NameFixtureWords()
{
    // Static because the scene list goes on pointing to these arrays after the function returns.
    static SceneListEntry scenes[4];
    static SceneListInfo categories[3];
    ZelkTest::NameScriptFixtureWords(scenes, categories);
    // Must match the size of the categories array above.
    categoryListLength = 3;
}

// Files get the types 1, 2 and so on in group order, so a group of two returns 2. It stops at the
// first failure and returns 0, which no compiled file can have as its type; the files compiled
// before that stay in the store.
int32 ZelkFuzz::CompileScriptFixtures(const ScriptFixtureGroup &group)
{
    // Numbering starts again at 1 for each group, so the types of the previous group have to go
    // first.
    if (group.generation == 3)
        Legacy::v3::ClearScriptData();
    else
        Legacy::v4::ClearScriptData();
    int32 type = 0;
    for (const std::string &file : group.files) {
        const std::string path = "Fixtures/v" + std::to_string(group.generation) + "/" + file;
        // The increment comes before the call, so the first file is compiled as type 1, not 0.
        if (!CompileScriptText(group.generation, path, ScriptFixtureText(group.generation, file), ++type))
            return 0;
    }
    return type;
}

// The start of the sample's start-up event, alike in both generations: its sheet, animation, frames
// and menu.
const char *const sampleStartup = "\tLoadSpriteSheet(\"" FUZZ_LEGACY_SHEET "\")\n"
                                  "\tLoadAnimation(\"" FUZZ_LEGACY_ANIMATION "\")\n"
                                  "\tSpriteFrame(-8, -8, 16, 16, 0, 0)\n"
                                  "\tSpriteFrame(-4, -4, 8, 8, 16, 16)\n"
                                  "\tSetupMenu(MENU_1, 4, 1, 0)\n"
                                  "\tAddMenuEntry(MENU_1, \"ROW\", 0)\n";

// Any generation other than 3 gets the v4 script. The two texts exercise much the same features
// but are kept apart, because the event names, the spelling of the variables and some argument
// lists differ.
std::string ZelkFuzz::SampleScript(int32 generation)
{
    if (generation == 3) {
        // The std::string makes the first + a string concatenation, as two character pointers
        // cannot be added. The literals that follow are joined into one by the compiler. In the
        // script, Value0 goes up once per update before it is tested, so a counter that starts at
        // 0 creates the new object on the second update only.
        return "subObjectStartup\n" + std::string(sampleStartup) +
               "\t3DScene.NoVertices = 4\n"
               "\t3DScene.NoFaces = 1\n"
               "\tVertexBuffer[0].x = -64\n\tVertexBuffer[0].z = 512\n"
               "\tVertexBuffer[1].x = 64\n\tVertexBuffer[1].z = 512\n"
               "\tVertexBuffer[2].x = 64\n\tVertexBuffer[2].y = 64\n\tVertexBuffer[2].z = 512\n"
               "\tVertexBuffer[3].y = 64\n\tVertexBuffer[3].z = 512\n"
               "\tFaceBuffer[0].b = 1\n\tFaceBuffer[0].c = 2\n\tFaceBuffer[0].d = 3\n"
               "\tFaceBuffer[0].Flag = 2\n\tFaceBuffer[0].Color = 0xFF00FF\n"
               "endsub\n"
               "subObjectMain\n"
               "\tObject.Value0++\n"
               "\tObject.Rotation += 8\n"
               "\tObject.XPos += 0x10000\n"
               "\tProcessAnimation()\n"
               "\tObjectTileCollision(0, 0, 8, 0)\n"
               "\tPlayerObjectCollision(C_TOUCH, -8, -8, 8, 8)\n"
               "\tif Object.Value0 == 2\n"
               "\t\tCreateTempObject(Object.Type, 0, Object.XPos, Object.YPos)\n"
               "\tendif\n"
               "\tSetLayerDeformation(0, 64, 8, 0, 0, 0)\n"
               "\tSetPaletteFade(1, 255, 0, 0, 128, 0, 255)\n"
               "\tRotatePalette(16, 32, 1)\n"
               "\tScreen.XOffset = Object.Value0\n"
               "\tScreen.YOffset = 0\n"
               "endsub\n"
               "subObjectPlayerInteraction\n"
               "\tProcessPlayerControl()\n"
               "\tPlayerTileCollision()\n"
               "endsub\n"
               "subObjectDraw\n"
               "\tDrawSprite(0)\n"
               "\tDrawSpriteFX(1, FX_ROTATE, Object.XPos, Object.YPos)\n"
               "\tDrawObjectAnimation()\n"
               "\tDrawNumbers(0, 10, 10, Object.Value0, 6, 8, 1)\n"
               "\tDrawRect(4, 4, 16, 16, 255, 0, 0, 128)\n"
               "\tDrawMenu(MENU_1, 8, 8)\n"
               "\tMatrixRotateY(MAT_WORLD, Object.Value0)\n"
               "\tMatrixTranslateXYZ(MAT_VIEW, 0, 0, 256)\n"
               "\tTransformVertices(MAT_WORLD, 0, 4)\n"
               "\tDraw3DScene()\n"
               "endsub\n";
    }
    // Where v4 differs: movement goes through xvel and ProcessObjectMovement instead of a direct
    // change of position, and a foreach over the active entities with BoxCollisionTest takes the
    // place of the player collision. There is no separate player event, fog is set, and the
    // matrices are multiplied before the vertices are transformed. The vertex count of 4 set at
    // start-up goes with the range given to TransformVertices, so change both together.
    return "eventObjectStartup\n" + std::string(sampleStartup) +
           "\tscene3D.vertexCount = 4\n"
           "\tscene3D.faceCount = 1\n"
           "\tscene3D.fogStrength = 64\n"
           "\tvertexBuffer[0].x = -64\n\tvertexBuffer[0].z = 512\n"
           "\tvertexBuffer[1].x = 64\n\tvertexBuffer[1].z = 512\n"
           "\tvertexBuffer[2].x = 64\n\tvertexBuffer[2].y = 64\n\tvertexBuffer[2].z = 512\n"
           "\tvertexBuffer[3].y = 64\n\tvertexBuffer[3].z = 512\n"
           "\tfaceBuffer[0].b = 1\n\tfaceBuffer[0].c = 2\n\tfaceBuffer[0].d = 3\n"
           "\tfaceBuffer[0].flag = 4\n\tfaceBuffer[0].color = 0xFF00FF\n"
           "endevent\n"
           "eventObjectUpdate\n"
           "\tobject.value0++\n"
           "\tobject.rotation += 8\n"
           "\tobject.xvel = 0x10000\n"
           "\tProcessObjectMovement()\n"
           "\tProcessAnimation()\n"
           "\tObjectTileCollision(0, 0, 8, 0)\n"
           "\tif object.value0 == 2\n"
           "\t\tCreateTempObject(object.type, 0, object.xpos, object.ypos)\n"
           "\tendif\n"
           "\tforeach (object.type, arrayPos0, ACTIVE_ENTITIES)\n"
           "\t\tBoxCollisionTest(C_TOUCH, object.entityPos, -8, -8, 8, 8, arrayPos0, -8, -8, 8, 8)\n"
           "\tnext\n"
           "\tSetLayerDeformation(0, 64, 8, 0, 0, 0)\n"
           "\tSetPaletteFade(1, 0, 2, 128, 0, 255)\n"
           "\tRotatePalette(0, 16, 32, 1)\n"
           "\tscreen.xoffset = object.value0\n"
           "\tscreen.yoffset = 0\n"
           "endevent\n"
           "eventObjectDraw\n"
           "\tDrawSprite(0)\n"
           "\tDrawSpriteFX(1, FX_ROTATE, object.xpos, object.ypos)\n"
           "\tDrawObjectAnimation()\n"
           "\tDrawNumbers(0, 10, 10, object.value0, 6, 8, 1)\n"
           "\tDrawRect(4, 4, 16, 16, 255, 0, 0, 128)\n"
           "\tDrawMenu(MENU_1, 8, 8)\n"
           "\tMatrixRotateY(MAT_WORLD, object.value0)\n"
           "\tMatrixTranslateXYZ(MAT_VIEW, 0, 0, 256)\n"
           "\tMatrixMultiply(MAT_WORLD, MAT_VIEW)\n"
           "\tTransformVertices(MAT_WORLD, 0, 4)\n"
           "\tDraw3DScene()\n"
           "endevent\n";
}
