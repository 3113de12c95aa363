// Legacy animation files and palette files. An input whose first byte is even is an animation file:
// it is loaded twice (a second file after the first), and every animation it gave is stepped through
// both generations' animation step at several speeds. An odd first byte makes the rest a palette
// file, loaded into banks and ranges taken from the next bytes.
#include "FuzzSupport.hpp"
#include "GifWriter.hpp"
#include "LegacyAnimationWriter.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "scene/Object.hpp"

#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"

#include <cstring>

using namespace ZelkFuzz;

namespace
{

LegacyAnimationDescription SampleAnimation()
{
    LegacyAnimationDescription file;
    file.sheets = { "Sheet.gif", "Missing.gif" };
    LegacyAnimation walk, spin, turn;
    walk.name      = "Walk";
    walk.speed     = 40;
    walk.loopPoint = 1;
    for (uint8_t f = 0; f < 4; ++f) walk.frames.push_back({ 0, 0, (uint8_t)(f * 8), 0, 8, 16, -4, -8 });
    spin.name          = "Spin";
    spin.speed         = 0;
    spin.loopPoint     = 9; // past its frames
    spin.rotationStyle = 1;
    spin.frames        = { { 1, 1, 0, 0, 16, 16, -8, -8 } };
    turn.name          = "Turn";
    turn.speed         = 255;
    turn.rotationStyle = 3;
    for (uint8_t f = 0; f < 6; ++f) turn.frames.push_back({ 7, 0, f, f, 4, 4, 0, 0 });
    file.animations = { walk, spin, turn };
    LegacyHitboxSet box;
    for (int32 b = 0; b < 8; ++b) {
        box.boxes[b][0] = box.boxes[b][1] = (int8_t)-b;
        box.boxes[b][2] = box.boxes[b][3] = (int8_t)b;
    }
    file.hitboxes = { box, box };
    return file;
}

void Step(Legacy::v3::ObjectScript *script, Legacy::v3::Entity *entity) { Legacy::v3::ProcessObjectAnimation(script, entity); }
void Step(Legacy::v4::ObjectScript *script, Legacy::v4::Entity *entity) { Legacy::v4::ProcessObjectAnimation(script, entity); }

// Every animation of the script's file and the one after them, from a fresh entity at speeds from
// none to past the fastest.
template <typename Script, typename Entity> void StepEveryAnimation(Script *script, Entity *entity)
{
    const int32 speeds[] = { 0, 1, 60, 241, -5 };
    for (int32 a = 0; a < script->animationFile->animCount + 1 && a < 256; ++a) {
        memset(entity, 0, sizeof(Entity));
        entity->animation = (uint8)a;
        for (int32 s = 0; s < 5; ++s) {
            entity->animationSpeed = speeds[s];
            for (int32 step = 0; step < 8; ++step) Step(script, entity);
        }
    }
}

} // namespace

void ZelkFuzz::SetUpTarget() { WriteGameFile("Data/Sprites/Sheet.gif", MakeGif(32, 32, Colours(16), Noise(32 * 32, 3))); }

void ZelkFuzz::WriteSeeds(SeedWriter &seeds)
{
    Bytes animation = { 0 };
    Bytes file      = MakeLegacyAnimation(SampleAnimation());
    animation.insert(animation.end(), file.begin(), file.end());
    seeds.Add("animation", animation);
    animation.resize(animation.size() / 2);
    seeds.Add("animation-cut", animation);

    LegacyAnimationDescription many = SampleAnimation();
    many.sheets.resize(40, "Sheet.gif");
    many.animations.resize(255, many.animations[0]);
    many.hitboxes.resize(40);
    Bytes big = { 2 };
    file      = MakeLegacyAnimation(many);
    big.insert(big.end(), file.begin(), file.end());
    seeds.Add("animation-many", big);

    std::vector<uint32_t> colours = Colours(256);
    // Bank 1 from entry 10, colours 0 to 256; the active bank with a start past the end; bank 7 with
    // a negative start.
    const Bytes ranges[] = { { 1, 1, 10, 0, 0, 0, 1 }, { 3, 200, 0, 250, 0, 4, 0 }, { 5, 7, 0, 0xFF, 0xFF, 0xFF, 0x7F } };
    int32 n = 0;
    for (const Bytes &range : ranges) {
        Bytes seed = range;
        Bytes act  = MakeLegacyPalette(colours);
        seed.insert(seed.end(), act.begin(), act.end());
        seeds.Add("palette-" + std::to_string(n++), seed);
    }
}

void ZelkFuzz::RunInput(const uint8_t *data, size_t size)
{
    if (!size)
        return;
    ClearAllPools();

    if (data[0] & 1) {
        // bank, destination, start (i16 little-endian) and end (24 bits little-endian, signed): either may
        // be negative or past the 256 colours
        uint8_t header[7] = {};
        size_t got        = size - 1 < sizeof(header) ? size - 1 : sizeof(header);
        memcpy(header, data + 1, got);
        WriteGameFile("Data/Palettes/Fuzz.act", data + 1 + got, size - 1 - got);
        int32 start = (int16)(header[2] | (header[3] << 8));
        int32 end   = (int32)((uint32)header[4] | ((uint32)header[5] << 8) | ((uint32)header[6] << 16) | ((uint32)(header[6] & 0x80 ? 0xFF : 0) << 24));
        Legacy::activePalette = Legacy::fullPalette[0];
        Legacy::LoadPalette("Fuzz.act", header[0], header[1], start, end);
        Legacy::SetPaletteFade(header[0], 1, 2, header[1], start, end);
        Legacy::SetLimitedFade(header[0], 1, 2, 3, header[1], start, end);
        Legacy::activePalette = Legacy::fullPalette[0];
        return;
    }

    WriteGameFile("Data/Animations/Fuzz.bin", data + 1, size - 1);
    WriteGameFile("Data/Animations/Again.bin", data + 1, size - 1);
    Legacy::ClearGraphicsData();
    Legacy::ClearAnimationData();
    Legacy::AddAnimationFile("Fuzz.bin");
    Legacy::AnimationFile *second = Legacy::AddAnimationFile("Again.bin");
    if (!second)
        return;

    Legacy::v3::ObjectScript scriptV3 = {};
    Legacy::v4::ObjectScript scriptV4 = {};
    scriptV3.animationFile = scriptV4.animationFile = second;
    static Legacy::v3::Entity entityV3;
    static Legacy::v4::Entity entityV4;
    StepEveryAnimation(&scriptV3, &entityV3);
    StepEveryAnimation(&scriptV4, &entityV4);
}
