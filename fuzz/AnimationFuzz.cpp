// Sprite animation files: sheets, hitbox types, animations and frames; then every animation of a
// loaded set is started, stepped, asked for its hitboxes and drawn (plain and turned and scaled),
// and its frames are drawn as text.
#include "AnimationWriter.hpp"
#include "FuzzSupport.hpp"
#include "GifWriter.hpp"
#include "core/Math.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "graphics/Animation.hpp"
#include "graphics/Drawing.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"

#include <cstdio>
#include <cstring>

using namespace ZelkFuzz;

namespace
{

// RunInput writes the input below Data/Sprites/ under this name and then loads it by the bare
// name, so both uses must agree.
const char *const animationName = "Fuzz.bin";

// The drawing state of the second pass: flipped both ways, turned and scaled.
Entity drawer;

// A well-formed set with awkward contents: 5 + 2 + 9 = 16 frames, of which only those of "Walk"
// carry hitboxes.
SpriteAnimationFileSource SampleSet()
{
    SpriteAnimationFileSource source;
    source.sheets      = { "Sheet.gif", "Missing.gif" };
    source.hitboxTypes = { "Body", "Attack" };
    SpriteAnimationSource walk, idle, turn;
    walk.name  = "Walk";
    walk.speed = 40;
    walk.loopIndex = 1;
    for (int16_t f = 0; f < 5; ++f)
        walk.frames.push_back({ 0, (int16_t)(f + 1), (uint16_t)('a' + f), (int16_t)(f * 8), 0, 8, 16, -4, -8, { { -4, -8, 4, 8 }, { 0, 0, 9, 3 } } });
    idle.name  = "Idle";
    idle.speed = 1;
    // The first frame takes sheet 1, "Missing.gif", which SetUpTarget never writes; the second
    // lies on the sheet that exists.
    idle.frames = { { 1, 0, 0, 0, 0, 40, 40, -20, -20, {} }, { 0, -3, 0, 30, 30, 10, 10, 0, 0, {} } };
    turn.name  = "Turn";
    turn.speed = 0x100;
    turn.rotationStyle = 5;
    // The nine frames are 0 to 8, so this loop index points one past the last.
    turn.loopIndex     = 9;
    for (int16_t f = 0; f < 9; ++f) turn.frames.push_back({ 0, 2, 0, (int16_t)(f * 3), 4, 12, 12, -6, -6, {} });
    source.animations = { walk, idle, turn };
    return source;
}

Bytes Build(const SpriteAnimationFileSource &source)
{
    Bytes file;
    std::string error;
    // A failed build is only reported; the bytes in hand are still returned and become the seed.
    if (!BuildSpriteAnimationFile(&file, source, &error))
        fprintf(stderr, "animation seed: %s\n", error.c_str());
    return file;
}

void StepAndDraw(uint16 set, uint16 animation)
{
    Animator animator = {};
    SetSpriteAnimation(set, animation, &animator, true, 0);
    // The animator starts zeroed, so null frames mean that nothing was bound and there is nothing
    // to step or draw.
    if (!animator.frames)
        return;
    Vector2 position = { 100 << 16, 80 << 16 };
    for (int32 step = 0; step < 24; ++step) {
        ProcessAnimation(&animator);
        // The bound is inclusive, so the last request asks for one hitbox more than
        // FRAMEHITBOX_COUNT.
        for (uint8 h = 0; h < FRAMEHITBOX_COUNT + 1; ++h) GetHitbox(&animator, h);
        GetFrameID(&animator);
        // Only steps 0, 8 and 16 draw, which gives the drawer rotations of 0, 296 and 592.
        if (step % 8)
            continue;
        sceneInfo.entity = nullptr;
        DrawSprite(&animator, &position, true);
        sceneInfo.entity = &drawer;
        drawer.rotation  = step * 37;
        DrawSprite(&animator, &position, true);
    }
    sceneInfo.entity = nullptr;

    // The animation's frames as characters: indices past the frames included.
    uint16 units[12];
    // Gives -2, 1, 4 and so on up to 31; the first wraps to 65534 as an unsigned unit.
    for (int32 i = 0; i < 12; ++i) units[i] = (uint16)(i * 3 - 2);
    String text = { units, 12, 12 };
    SetSpriteString(set, animation, &text);
    GetStringWidth(set, animation, &text, 0, 12, 1);
    DrawString(&animator, &position, &text, 0, 12, 2, 1, nullptr, nullptr, true);
    // Frame indices start at 0, so the frame count itself is one past the end.
    GetFrame(set, animation, animator.frameCount);
}

} // namespace

void ZelkFuzz::SetUpTarget()
{
    CalculateTrigAngles();
    SetScreenSize(0, 424, 240);
    currentScreen = &screens[0];
    drawer.drawFX    = 7;
    drawer.direction = 3;
    drawer.scale     = { 0x300, 0x180 };
    drawer.alpha     = 0x80;
    drawer.inkEffect = 1;

    std::vector<uint8_t> pixels(48 * 40);
    // Every seventh pixel is 0, and the others stay below 16 to fit the 16 colours asked for.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (uint8_t)(i % 7 ? i % 16 : 0);
    WriteGameFile("Data/Sprites/Sheet.gif", MakeGif(48, 40, Colours(16), pixels));
}

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    seeds.Add("sample", Build(SampleSet()));

    // Declared counts that disagree with the lists.
    SpriteAnimationFileSource fewer = SampleSet();
    // The lists hold 16 frames in total and five in "Walk", against the 6 and 30 declared here.
    fewer.totalFramesField = 6;
    fewer.animations[0].frameCountField = 30;
    seeds.Add("fewer-frames", Build(fewer));

    SpriteAnimationFileSource more = SampleSet();
    more.totalFramesField = 400;
    more.animCountField   = 9;
    seeds.Add("more-declared", Build(more));

    // More sheets and hitbox types than a set keeps.
    SpriteAnimationFileSource wide = SampleSet();
    for (int32 s = 0; s < 40; ++s) wide.sheets.push_back(s % 2 ? "Sheet.gif" : "Other" + std::to_string(s) + ".gif");
    for (int32 h = 0; h < 10; ++h) wide.hitboxTypes.push_back("Box" + std::to_string(h));
    // Sheet 0 becomes 3, again "Sheet.gif", and sheet 1 becomes 20, "Other18.gif", which is never
    // written.
    for (SpriteAnimationSource &animation : wide.animations)
        for (SpriteFrameSource &frame : animation.frames) frame.sheetIndex = (uint8_t)(frame.sheetIndex * 17 + 3);
    seeds.Add("wide", Build(wide));

    SpriteAnimationFileSource empty;
    seeds.Add("empty", Build(empty));
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    // Every input loads under the same file name, so what an earlier one left is cleared before
    // the load.
    ClearSpriteAnimations(false);
    memset(gfxSurface, 0, sizeof(gfxSurface));
    ClearAllPools();
    sceneInfo.entity = nullptr;

    char path[0x40];
    snprintf(path, sizeof(path), "Data/Sprites/%s", animationName);
    WriteGameFile(path, data, size);
    int32 set = LoadSpriteAnimation(animationName, SPRITEANIM_SCOPE_STAGE);
    if (set < 0)
        return;

    int32 count = spriteAnimationList[set].animCount;
    for (int32 a = 0; a < count && a < 16; ++a) StepAndDraw((uint16)set, (uint16)a);
    // The index just past the last animation is tried too, even when the loop stopped at 16.
    StepAndDraw((uint16)set, (uint16)count);
    FindSpriteAnimation((uint16)set, "Walk");
}
