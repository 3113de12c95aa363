#include "core/Reader.hpp"
#include "core/Storage.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "graphics/Animation.hpp"
#include "graphics/Drawing.hpp"

#include "AnimationWriter.hpp"
#include "support/SavedGlobals.hpp"
#include "support/TempFolder.hpp"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace Zelk;

namespace
{

void Md5(uint32 *hash, const char *text) { GenerateHashMD5(hash, text, (int32)strlen(text)); }

bool HashIs(const uint32 *hash, const char *text)
{
    uint32 expected[4];
    Md5(expected, text);
    return HashMD5Equal(hash, expected);
}

// Little-endian byte helpers for the hand-written fixture.
void Bytes(std::vector<uint8_t> &out, std::initializer_list<int> values)
{
    for (int v : values)
        out.push_back((uint8_t)v);
}
void Str(std::vector<uint8_t> &out, const char *text)
{
    out.push_back((uint8_t)strlen(text));
    out.insert(out.end(), text, text + strlen(text));
}

SpriteFrameSource Frame(int16_t duration, int16_t width = 8, uint16_t unicodeChar = 0, uint8_t sheet = 0)
{
    SpriteFrameSource frame;
    frame.duration    = duration;
    frame.width       = width;
    frame.unicodeChar = unicodeChar;
    frame.sheetIndex  = sheet;
    return frame;
}

SpriteAnimationSource Anim(const char *name, std::vector<SpriteFrameSource> frames, int16_t speed = 1, uint8_t loopIndex = 0)
{
    SpriteAnimationSource anim;
    anim.name      = name;
    anim.frames    = std::move(frames);
    anim.speed     = speed;
    anim.loopIndex = loopIndex;
    return anim;
}

} // namespace

class AnimationTest : public ::testing::Test
{
protected:
    ZelkTest::UserFolder folder{ "anim" };
    std::string dir = folder.path;
    ZelkTest::SavedGlobals saved;

    static void SetUpTestSuite() { InitStorage(); }
    static void TearDownTestSuite() { ReleaseStorage(); }

    void SetUp() override
    {
        saved.Save(gfxSurface, useDataPack);
        useDataPack      = false;

        ClearSpriteAnimations(false);
        for (int32 s = 0; s < DATASET_MAX; ++s)
            ClearStorage((StorageDataSets)s);
        memset(gfxSurface, 0, sizeof(gfxSurface));
    }

    void TearDown() override
    {
        ClearSpriteAnimations(false);
        saved.Restore();
    }

    // A sheet the sheet loader finds by its name, without a file behind it.
    void PresetSheet(int32 slot, const char *name)
    {
        Md5(gfxSurface[slot].hash, name);
        gfxSurface[slot].scope = 1;
    }

    void WriteRaw(const std::string &name, const std::vector<uint8_t> &bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(dir + "Data/Sprites/" + name).parent_path());
        FILE *file = fopen((dir + "Data/Sprites/" + name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        fclose(file);
    }

    void Write(const std::string &name, const SpriteAnimationFileSource &source)
    {
        std::string error;
        ASSERT_TRUE(WriteSpriteAnimationFile(dir + "Data/Sprites/" + name, source, &error)) << error;
    }

    std::vector<uint8_t> Build(const SpriteAnimationFileSource &source)
    {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(BuildSpriteAnimationFile(&bytes, source, &error)) << error;
        return bytes;
    }

    // A created set of one animation over the given frames (durations, widths and characters).
    int32 MakeSet(const char *name, const std::vector<SpriteFrame> &frames, int16 speed, uint8 loopIndex)
    {
        int32 id = CreateSpriteAnimation(name, (uint32)frames.size(), 1, 1);
        EXPECT_GE(id, 0);
        if (id < 0)
            return id;
        for (size_t f = 0; f < frames.size(); ++f)
            spriteAnimationList[id].frames[f] = frames[f];
        EditSpriteAnimation((uint16)id, 0, "Anim", 0, (uint16)frames.size(), speed, loopIndex, 0);
        return id;
    }

    static SpriteFrame F(int16 duration, int16 width = 8, uint16 unicodeChar = 0)
    {
        SpriteFrame frame{};
        frame.duration    = duration;
        frame.width       = width;
        frame.unicodeChar = unicodeChar;
        return frame;
    }
};

// ---------------------------------------------------------------------------------------------
// Loading

TEST_F(AnimationTest, WriterToLoaderRoundTrip)
{
    PresetSheet(10, "Players/Hero.gif");

    SpriteAnimationFileSource source;
    source.sheets      = { "Players/Hero.gif", "Players/Missing.gif" };
    source.hitboxTypes = { "Body", "Attack" };

    SpriteFrameSource a = Frame(4, 24, 'A', 0);
    a.sprX = 1, a.sprY = 2, a.height = 32, a.pivotX = -12, a.pivotY = -16;
    a.hitboxes = { { -8, -16, 8, 16 }, { 1, 2, 3, 4 } };
    SpriteFrameSource b = Frame(-3, 16, 0xFFFE, 1);
    b.hitboxes = { { -1, -1, 1, 1 } }; // the second box is written as zeros
    SpriteAnimationSource idle = Anim("Idle", { a, b }, 1, 1);
    idle.rotationStyle         = 5;
    SpriteAnimationSource run  = Anim("Run", { Frame(2, 20, 'x'), Frame(2, 21, 'y'), Frame(2, 22, 'z') }, -7, 2);
    source.animations          = { idle, run };
    Write("Players/Hero.bin", source);

    int32 id = LoadSpriteAnimation("Players/Hero.bin", 2);
    ASSERT_EQ(id, 0);
    SpriteAnimation *spr = &spriteAnimationList[id];
    EXPECT_TRUE(HashIs(spr->hash, "Players/Hero.bin"));
    EXPECT_EQ(spr->scope, 2);
    ASSERT_EQ(spr->animCount, 2);

    SpriteAnimationEntry *e = spr->animations;
    EXPECT_TRUE(HashIs(e[0].hash, "Idle"));
    EXPECT_EQ(e[0].frameListOffset, 0);
    EXPECT_EQ(e[0].frameCount, 2);
    EXPECT_EQ(e[0].animationSpeed, 1);
    EXPECT_EQ(e[0].loopIndex, 1);
    EXPECT_EQ(e[0].rotationStyle, 5);
    EXPECT_TRUE(HashIs(e[1].hash, "Run"));
    EXPECT_EQ(e[1].frameListOffset, 2);
    EXPECT_EQ(e[1].frameCount, 3);
    EXPECT_EQ(e[1].animationSpeed, -7);
    EXPECT_EQ(e[1].loopIndex, 2);

    SpriteFrame *f = spr->frames;
    EXPECT_EQ(f[0].sheetID, 10);
    EXPECT_EQ(f[0].duration, 4);
    EXPECT_EQ(f[0].unicodeChar, 'A');
    EXPECT_EQ(f[0].sprX, 1);
    EXPECT_EQ(f[0].sprY, 2);
    EXPECT_EQ(f[0].width, 24);
    EXPECT_EQ(f[0].height, 32);
    EXPECT_EQ(f[0].pivotX, -12);
    EXPECT_EQ(f[0].pivotY, -16);
    EXPECT_EQ(f[0].hitboxCount, 2);
    EXPECT_EQ(f[0].hitboxes[0].left, -8);
    EXPECT_EQ(f[0].hitboxes[0].bottom, 16);
    EXPECT_EQ(f[0].hitboxes[1].top, 2);
    EXPECT_EQ(f[0].hitboxes[1].right, 3);
    EXPECT_EQ(f[1].sheetID, 255); // the sheet that failed to load
    EXPECT_EQ(f[1].duration, -3);
    EXPECT_EQ(f[1].unicodeChar, 0xFFFE);
    EXPECT_EQ(f[1].hitboxes[0].right, 1);
    EXPECT_EQ(f[1].hitboxes[1].left, 0);
    for (int32 i = 0; i < 3; ++i) {
        EXPECT_EQ(f[2 + i].width, 20 + i);
        EXPECT_EQ(f[2 + i].sheetID, 10);
    }

    EXPECT_EQ(FindSpriteAnimation(id, "Run"), 1);
    EXPECT_EQ(FindSpriteAnimation(id, "run"), -1);
    EXPECT_EQ(GetFrame(id, 1, 2), &f[4]);

    // The same name finds the same set whatever the scope; another letter case is another set.
    EXPECT_EQ(LoadSpriteAnimation("Players/Hero.bin", 1), id);
    EXPECT_EQ(spr->scope, 2);
    Write("Players/hero.bin", source);
    EXPECT_EQ(LoadSpriteAnimation("Players/hero.bin", 1), 1);
}

// A frame wholly outside its sheet would draw nothing: the load names the file, the animation and the
// frame, once however many such frames the file holds. A frame partly inside draws its part.
TEST_F(AnimationTest, AFrameOutsideItsSheetIsNamedOnce)
{
    static uint8 pixels[32 * 32];
    PresetSheet(3, "Sheet.gif");
    gfxSurface[3].pixels = pixels;
    gfxSurface[3].width  = 32;
    gfxSurface[3].height = 32;
    auto at = [](int16_t x, int16_t y, int16_t width) {
        SpriteFrameSource frame = Frame(1, width);
        frame.height = 8, frame.sprX = x, frame.sprY = y;
        return frame;
    };
    auto load = [&](const char *name, std::vector<SpriteAnimationSource> animations) {
        SpriteAnimationFileSource source;
        source.sheets     = { "Sheet.gif" };
        source.animations = std::move(animations);
        Write(name, source);
        std::filesystem::remove(dir + "log.txt");
        EXPECT_GE(LoadSpriteAnimation(name, 1), 0);
        FILE *file = fopen((dir + "log.txt").c_str(), "rb");
        std::string log;
        for (int c; file && (c = fgetc(file)) != EOF;) log.push_back((char)c);
        if (file)
            fclose(file);
        return log;
    };

    const std::string good = load("Good.bin", { Anim("Stand", { at(24, 24, 8), at(24, 0, 16), at(-4, -4, 8), at(0, 0, 0) }) });
    EXPECT_EQ(good.find("lies outside"), std::string::npos) << good;

    const std::string bad = load("Bad.bin", { Anim("Stand", { at(0, 0, 8) }), Anim("Walk", { at(8, 8, 8), at(32, 0, 8), at(0, -8, 8) }) });
    const std::string line = "Data/Sprites/Bad.bin: frame 1 of animation \"Walk\" (8 x 8 at 32, 0) lies outside its 32 x 32 sheet and "
                             "draws nothing (and so do other frames of the file)\n";
    EXPECT_NE(bad.find(line), std::string::npos) << bad;
    EXPECT_EQ(bad.find("lies outside"), bad.rfind("lies outside")) << "one line: " << bad;
}

// Bytes laid out by hand from the file layout, independent of the writer.
TEST_F(AnimationTest, HandWrittenFileLoads)
{
    PresetSheet(7, "S.gif");
    std::vector<uint8_t> b;
    Bytes(b, { 'S', 'P', 'R', 0 });
    Bytes(b, { 3, 0, 0, 0 });  // frame total
    Bytes(b, { 1 });           // one sheet
    Str(b, "S.gif");
    Bytes(b, { 1 });           // one hitbox type
    Str(b, "Solid");
    Bytes(b, { 2, 0 });        // two animations

    Str(b, "Walk");
    Bytes(b, { 2, 0 });        // frames
    Bytes(b, { 0x34, 0x12 });  // speed 0x1234
    Bytes(b, { 1, 3 });        // loop index, rotation style
    // frame 0: sheet 0, duration 5, char 'A', rect (16,32) 24x40, pivot (-12,-20), box (-8,-16)-(8,16)
    Bytes(b, { 0, 5, 0, 0x41, 0, 16, 0, 32, 0, 24, 0, 40, 0, 0xF4, 0xFF, 0xEC, 0xFF });
    Bytes(b, { 0xF8, 0xFF, 0xF0, 0xFF, 8, 0, 16, 0 });
    // frame 1: sheet index 1, past the sheet list; duration -2; char 0xBEEF; width 0x0102
    Bytes(b, { 1, 0xFE, 0xFF, 0xEF, 0xBE, 0, 0, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0 });
    Bytes(b, { 1, 0, 2, 0, 3, 0, 4, 0 });

    Str(b, "Jump");
    Bytes(b, { 1, 0, 0xFF, 0xFF, 0, 0 }); // one frame, speed -1
    // The file ends part-way through this frame: its remaining fields, and the value cut short, read
    // as zero.
    Bytes(b, { 0, 9, 0, 0x42, 0, 7 });
    WriteRaw("Hand.bin", b);

    int32 id = LoadSpriteAnimation("Hand.bin", 1);
    ASSERT_EQ(id, 0);
    SpriteAnimation *spr = &spriteAnimationList[id];
    ASSERT_EQ(spr->animCount, 2);
    SpriteAnimationEntry *e = spr->animations;
    EXPECT_TRUE(HashIs(e[0].hash, "Walk"));
    EXPECT_EQ(e[0].frameCount, 2);
    EXPECT_EQ(e[0].animationSpeed, 0x1234);
    EXPECT_EQ(e[0].loopIndex, 1);
    EXPECT_EQ(e[0].rotationStyle, 3);
    EXPECT_TRUE(HashIs(e[1].hash, "Jump"));
    EXPECT_EQ(e[1].frameListOffset, 2);
    EXPECT_EQ(e[1].frameCount, 1);
    EXPECT_EQ(e[1].animationSpeed, -1);

    SpriteFrame *f = spr->frames;
    EXPECT_EQ(f[0].sheetID, 7);
    EXPECT_EQ(f[0].duration, 5);
    EXPECT_EQ(f[0].unicodeChar, 0x41);
    EXPECT_EQ(f[0].sprX, 16);
    EXPECT_EQ(f[0].sprY, 32);
    EXPECT_EQ(f[0].width, 24);
    EXPECT_EQ(f[0].height, 40);
    EXPECT_EQ(f[0].pivotX, -12);
    EXPECT_EQ(f[0].pivotY, -20);
    EXPECT_EQ(f[0].hitboxCount, 1);
    EXPECT_EQ(f[0].hitboxes[0].left, -8);
    EXPECT_EQ(f[0].hitboxes[0].top, -16);
    EXPECT_EQ(f[0].hitboxes[0].right, 8);
    EXPECT_EQ(f[0].hitboxes[0].bottom, 16);
    EXPECT_EQ(f[1].sheetID, 255);
    EXPECT_EQ(f[1].duration, -2);
    EXPECT_EQ(f[1].unicodeChar, 0xBEEF);
    EXPECT_EQ(f[1].width, 0x0102);
    EXPECT_EQ(f[1].hitboxes[0].bottom, 4);
    EXPECT_EQ(f[2].duration, 9);
    EXPECT_EQ(f[2].unicodeChar, 0x42);
    EXPECT_EQ(f[2].sprX, 0);
    EXPECT_EQ(f[2].sprY, 0);
    EXPECT_EQ(f[2].height, 0);
    EXPECT_EQ(f[2].hitboxCount, 1);
    EXPECT_EQ(f[2].hitboxes[0].left, 0);
}

TEST_F(AnimationTest, LoadFailuresLeaveTheSlotFree)
{
    SpriteAnimationFileSource good;
    good.animations = { Anim("A", { Frame(1) }) };
    Write("Good.bin", good);

    SpriteAnimationFileSource badSig = good;
    badSig.signature                 = std::string("SPR1", 4);
    Write("BadSig.bin", badSig);
    badSig.signature = std::string("spr\0", 4);
    Write("LowerSig.bin", badSig);

    SpriteAnimationFileSource negative = good;
    negative.totalFramesField          = 0x80000000ll; // -2^31 as the file's int32
    Write("Negative.bin", negative);
    SpriteAnimationFileSource huge = good;
    huge.totalFramesField          = 0x7FFFFFFF; // a table size past 32 bits
    Write("Huge.bin", huge);
    huge.totalFramesField = 0x01000000; // more than the stage pool can ever hold
    Write("PoolFull.bin", huge);
    WriteRaw("Short.bin", { 'S', 'P' });

    EXPECT_EQ(LoadSpriteAnimation("Good.bin", 0), -1);
    EXPECT_EQ(LoadSpriteAnimation("Good.bin", 3), -1);
    EXPECT_EQ(LoadSpriteAnimation(nullptr, 1), -1);
    for (const char *name : { "Absent.bin", "BadSig.bin", "LowerSig.bin", "Negative.bin", "Huge.bin", "PoolFull.bin", "Short.bin" }) {
        EXPECT_EQ(LoadSpriteAnimation(name, 1), -1) << name;
        EXPECT_EQ(spriteAnimationList[0].scope, 0) << name;
        EXPECT_FALSE(spriteAnimationList[0].frames) << name;
    }
    // A name whose path would not fit is refused rather than cut to another file's name.
    EXPECT_EQ(LoadSpriteAnimation(std::string(250, 'x').c_str(), 1), -1);

    // Only a wrong signature has a line of its own, which names the path.
    std::ifstream file(dir + "log.txt", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (const char *name : { "BadSig.bin", "LowerSig.bin" }) {
        std::string line = std::string("Refused Data/Sprites/") + name + ": wrong signature, not a sprite animation file\n";
        EXPECT_NE(log.find(line), std::string::npos) << log;
    }
    EXPECT_EQ(log.find("Refused Data/Sprites/Absent.bin"), std::string::npos) << log;

    // The set is keyed by the file name as given, not by its path.
    EXPECT_EQ(LoadSpriteAnimation("Good.bin", 1), 0);
    uint32 hash[4];
    Md5(hash, "Good.bin");
    EXPECT_TRUE(HashMD5Equal(spriteAnimationList[0].hash, hash));
}

TEST_F(AnimationTest, FullTableRefusesNewSets)
{
    char name[32];
    for (int32 s = 0; s < SPRFILE_COUNT; ++s) {
        snprintf(name, sizeof(name), "Set%d", s);
        ASSERT_EQ(CreateSpriteAnimation(name, 0, 0, 2), s);
    }
    SpriteAnimationFileSource good;
    good.animations = { Anim("A", { Frame(1) }) };
    Write("Good.bin", good);
    EXPECT_EQ(LoadSpriteAnimation("Good.bin", 1), -1);
    EXPECT_EQ(CreateSpriteAnimation("Another", 1, 1, 1), -1);
    EXPECT_EQ(CreateSpriteAnimation("Set5", 1, 1, 1), 5); // found again by name

    ClearSpriteAnimations(true); // every set was stage scope
    EXPECT_EQ(LoadSpriteAnimation("Good.bin", 1), 0);
}

// Files beyond the table limits are clipped; what follows the clipped part still reads in line.
TEST_F(AnimationTest, OversizedFilesAreClipped)
{
    // 40 sheets: the first 32 are kept; frames naming a later sheet, or a sheet past the count, get none.
    {
        SpriteAnimationFileSource source;
        for (int32 s = 0; s < 40; ++s)
            source.sheets.push_back("Sheet" + std::to_string(s) + ".gif");
        PresetSheet(20, "Sheet31.gif");
        PresetSheet(21, "Sheet35.gif");
        source.animations = { Anim("A", { Frame(1, 1, 0, 31), Frame(1, 2, 0, 35), Frame(1, 3, 0, 200) }, 3) };
        Write("Sheets.bin", source);
        int32 id = LoadSpriteAnimation("Sheets.bin", 1);
        ASSERT_GE(id, 0);
        SpriteFrame *f = spriteAnimationList[id].frames;
        EXPECT_EQ(f[0].sheetID, 20);
        EXPECT_EQ(f[1].sheetID, 255);
        EXPECT_EQ(f[2].sheetID, 255);
        EXPECT_EQ(f[2].width, 3);
        EXPECT_EQ(spriteAnimationList[id].animations[0].animationSpeed, 3);
    }

    // 12 hitbox types: eight boxes kept, the rest of each record read over.
    {
        SpriteAnimationFileSource source;
        for (int32 h = 0; h < 12; ++h)
            source.hitboxTypes.push_back("Box" + std::to_string(h));
        SpriteFrameSource a = Frame(1, 11);
        for (int16_t h = 0; h < 12; ++h)
            a.hitboxes.push_back({ h, h, h, h });
        source.animations = { Anim("A", { a, Frame(1, 12) }), Anim("B", { Frame(1, 13) }, 9) };
        Write("Boxes.bin", source);
        int32 id = LoadSpriteAnimation("Boxes.bin", 1);
        ASSERT_GE(id, 0);
        SpriteFrame *f = spriteAnimationList[id].frames;
        EXPECT_EQ(f[0].hitboxCount, 8);
        EXPECT_EQ(f[0].hitboxes[7].left, 7);
        EXPECT_EQ(f[1].width, 12);
        EXPECT_EQ(f[2].width, 13);
        EXPECT_EQ(spriteAnimationList[id].animations[1].animationSpeed, 9);
    }

    // Frames past the declared total are dropped; a negative frame count reads as none.
    {
        SpriteAnimationFileSource source;
        source.totalFramesField    = 3;
        SpriteAnimationSource neg  = Anim("Neg", {}, 4);
        neg.frameCountField        = 0xFFFF; // -1
        source.animations          = { Anim("A", { Frame(1, 1), Frame(1, 2) }), neg,
                                       Anim("B", { Frame(1, 3), Frame(1, 4), Frame(1, 5) }, 6),
                                       Anim("C", { Frame(1, 6) }, 7) };
        Write("Total.bin", source);
        int32 id = LoadSpriteAnimation("Total.bin", 1);
        ASSERT_GE(id, 0);
        SpriteAnimationEntry *e = spriteAnimationList[id].animations;
        ASSERT_EQ(spriteAnimationList[id].animCount, 4);
        EXPECT_EQ(e[1].frameCount, 0);
        EXPECT_EQ(e[1].animationSpeed, 4);
        EXPECT_EQ(e[2].frameListOffset, 2);
        EXPECT_EQ(e[2].frameCount, 1);
        EXPECT_EQ(spriteAnimationList[id].frames[2].width, 3);
        EXPECT_TRUE(HashIs(e[3].hash, "C"));
        EXPECT_EQ(e[3].frameListOffset, 3);
        EXPECT_EQ(e[3].frameCount, 0);
        EXPECT_EQ(e[3].animationSpeed, 7);
        EXPECT_EQ(GetFrame(id, 3, 0), nullptr);
        EXPECT_EQ(GetFrame(id, 2, 1), nullptr);
    }

    // An animation count far beyond the data: the rest reads as empty animations, and the load ends.
    {
        SpriteAnimationFileSource source;
        source.animCountField = 0xFFFF;
        source.animations     = { Anim("A", { Frame(1) }) };
        Write("Count.bin", source);
        int32 id = LoadSpriteAnimation("Count.bin", 1);
        ASSERT_GE(id, 0);
        ASSERT_EQ(spriteAnimationList[id].animCount, 0xFFFF);
        EXPECT_EQ(spriteAnimationList[id].animations[0xFFFE].frameCount, 0);
        EXPECT_EQ(spriteAnimationList[id].animations[0xFFFE].frameListOffset, 1);
    }
}

// ---------------------------------------------------------------------------------------------
// Created sets and look-ups

TEST_F(AnimationTest, CreatedSetsAreClampedZeroedAndEditable)
{
    EXPECT_EQ(CreateSpriteAnimation("X", 1, 1, 0), -1);
    EXPECT_EQ(CreateSpriteAnimation("X", 1, 1, 3), -1);

    int32 id = CreateSpriteAnimation("Font", 5000, 100, 1);
    ASSERT_EQ(id, 0);
    SpriteAnimation *spr = &spriteAnimationList[id];
    EXPECT_EQ(spr->animCount, 64);
    EXPECT_EQ(spr->frames[1023].width, 0);
    EXPECT_EQ(spr->animations[63].frameCount, 0);
    EXPECT_EQ(GetFrame(id, 0, 1023), &spr->frames[1023]);
    EXPECT_EQ(GetFrame(id, 0, 1024), nullptr);
    EXPECT_EQ(GetFrame(id, 0, -1), nullptr);
    EXPECT_EQ(GetFrame(id, 64, 0), nullptr);
    EXPECT_EQ(GetFrame(SPRFILE_COUNT, 0, 0), nullptr);
    EXPECT_EQ(CreateSpriteAnimation("Font", 1, 1, 2), id);
    EXPECT_EQ(spr->scope, 1);

    EditSpriteAnimation(id, 3, "Digits", 10, 4, 2, 1, 5);
    SpriteAnimationEntry *e = &spr->animations[3];
    EXPECT_TRUE(HashIs(e->hash, "Digits"));
    EXPECT_EQ(e->frameListOffset, 10);
    EXPECT_EQ(e->frameCount, 4);
    EXPECT_EQ(e->animationSpeed, 2);
    EXPECT_EQ(e->loopIndex, 1);
    EXPECT_EQ(e->rotationStyle, 5);
    EXPECT_EQ(GetFrame(id, 3, 2), &spr->frames[12]);
    EditSpriteAnimation(id, 3, "Digits", 10, 4, 2, 1, 5);
    EditSpriteAnimation(id, 1, "Digits", 0, 0, 0, 0, 0);
    EXPECT_EQ(FindSpriteAnimation(id, "Digits"), 1); // the first in table order
    EXPECT_EQ(FindSpriteAnimation(id, "Letters"), -1);

    EditSpriteAnimation(id, 64, "Past", 0, 0, 0, 0, 0); // past the table: ignored
    EditSpriteAnimation(SPRFILE_COUNT, 0, "Past", 0, 0, 0, 0, 0);
    EXPECT_EQ(FindSpriteAnimation(id, "Past"), -1);

    EXPECT_EQ(FindSpriteAnimation(SPRFILE_COUNT, "Digits"), 0);
    int32 empty = CreateSpriteAnimation("Empty", 4, 0, 1);
    EXPECT_EQ(FindSpriteAnimation(empty, "Digits"), -1);
    EXPECT_EQ(FindSpriteAnimation(5, "Digits"), -1); // a free slot

    // A record count raised beyond the reserved table reaches no further than the table.
    spr->animCount = 1000;
    EXPECT_EQ(GetFrame(id, 64, 0), nullptr);
    EditSpriteAnimation(id, 500, "Far", 0, 0, 0, 0, 0);
    EXPECT_EQ(FindSpriteAnimation(id, "Far"), -1);
}

// ---------------------------------------------------------------------------------------------
// Animators

TEST_F(AnimationTest, SetSpriteAnimationStartsAndKeeps)
{
    int32 id = CreateSpriteAnimation("Set", 8, 3, 1);
    ASSERT_GE(id, 0);
    SpriteFrame *frames = spriteAnimationList[id].frames;
    for (int32 f = 0; f < 8; ++f)
        frames[f].duration = (int16)(10 + f);
    EditSpriteAnimation(id, 0, "A", 0, 3, 2, 1, 4);
    EditSpriteAnimation(id, 1, "B", 3, 5, 7, 2, 0);
    EditSpriteAnimation(id, 2, "SameStartAsB", 3, 2, 1, 0, 0);

    Animator animator{};
    animator.animationID = 9;
    SetSpriteAnimation(id, 0, &animator, false, 1);
    EXPECT_EQ(animator.frames, frames);
    EXPECT_EQ(animator.frameID, 1);
    EXPECT_EQ(animator.frameDuration, 11);
    EXPECT_EQ(animator.frameCount, 3);
    EXPECT_EQ(animator.speed, 2);
    EXPECT_EQ(animator.loopIndex, 1);
    EXPECT_EQ(animator.rotationStyle, 4);
    EXPECT_EQ(animator.prevAnimationID, 9);
    EXPECT_EQ(animator.animationID, 0);

    // Already running: kept as it is.
    animator.frameID = 2;
    animator.timer   = 5;
    SetSpriteAnimation(id, 0, &animator, false, 0);
    EXPECT_EQ(animator.frameID, 2);
    EXPECT_EQ(animator.timer, 5);

    // Forced: restarted, and the previous id becomes the current one.
    SetSpriteAnimation(id, 0, &animator, true, 0);
    EXPECT_EQ(animator.frameID, 0);
    EXPECT_EQ(animator.timer, 0);
    EXPECT_EQ(animator.prevAnimationID, 0);

    // Two animations starting at one frame count as one.
    SetSpriteAnimation(id, 1, &animator, false, 0);
    EXPECT_EQ(animator.animationID, 1);
    animator.timer = 3;
    SetSpriteAnimation(id, 2, &animator, false, 0);
    EXPECT_EQ(animator.animationID, 1);
    EXPECT_EQ(animator.timer, 3);

    // A start frame past the table gives no duration rather than a read outside it.
    SetSpriteAnimation(id, 1, &animator, true, 100);
    EXPECT_EQ(animator.frameDuration, 0);
    SetSpriteAnimation(id, 1, &animator, true, -4);
    EXPECT_EQ(animator.frameDuration, 0);

    // Out-of-range ids change nothing; a set id past the table empties the Animator.
    Animator before = animator;
    SetSpriteAnimation(id, 3, &animator, true, 0);
    SetSpriteAnimation(id, 0xFFFF, &animator, true, 0);
    SetSpriteAnimation(id + 1, 0, &animator, true, 0); // a free slot
    EditSpriteAnimation(id, 2, "Outside", 9, 2, 1, 0, 0); // starts past the table's end
    SetSpriteAnimation(id, 2, &animator, true, 0);
    EditSpriteAnimation(id, 2, "Outside", 8, 2, 1, 0, 0); // starts at the table's end: no frame of it exists
    SetSpriteAnimation(id, 2, &animator, true, 0);
    EditSpriteAnimation(id, 2, "Outside", -1, 2, 1, 0, 0);
    SetSpriteAnimation(id, 2, &animator, true, 0);
    EXPECT_EQ(memcmp(&before, &animator, sizeof(Animator)), 0);
    SetSpriteAnimation(id, 0, nullptr, true, 0);
    SetSpriteAnimation(SPRFILE_COUNT, 0, &animator, false, 0);
    EXPECT_EQ(animator.frames, nullptr);
    EXPECT_EQ(animator.frameID, before.frameID);
    SetSpriteAnimation(SPRFILE_COUNT, 0, nullptr, false, 0);
}

TEST_F(AnimationTest, ProcessAnimationTimingAndLooping)
{
    // Three frames of 4 units, speed 1, looping back to frame 1.
    int32 id = MakeSet("Loop", { F(4), F(4), F(4) }, 1, 1);
    Animator animator{};
    SetSpriteAnimation(id, 0, &animator, true, 0);
    const int32 expected[20] = { 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1, 2, 2, 2, 2 };
    for (int32 u = 0; u < 20; ++u) {
        ProcessAnimation(&animator);
        EXPECT_EQ(animator.frameID, expected[u]) << "after update " << u + 1;
        EXPECT_EQ(animator.frameDuration, 4);
    }

    // Several frames in one update, and the remainder kept in the timer.
    SetSpriteAnimation(id, 0, &animator, true, 0);
    animator.speed = 9;
    ProcessAnimation(&animator);
    EXPECT_EQ(animator.frameID, 2);
    EXPECT_EQ(animator.timer, 1);

    // Speed 0 never advances; a negative speed never advances either.
    for (int16 speed : { 0, -3 }) {
        SetSpriteAnimation(id, 0, &animator, true, 0);
        animator.speed = speed;
        for (int32 u = 0; u < 50; ++u)
            ProcessAnimation(&animator);
        EXPECT_EQ(animator.frameID, 0);
    }

    // The timer wraps as a 16-bit value.
    SetSpriteAnimation(id, 0, &animator, true, 0);
    animator.timer = 32767;
    animator.speed = 1;
    ProcessAnimation(&animator);
    EXPECT_EQ(animator.timer, -32768);
    EXPECT_EQ(animator.frameID, 0);

    // Nothing to step.
    ProcessAnimation(nullptr);
    Animator empty{};
    empty.speed = 5;
    ProcessAnimation(&empty);
    EXPECT_EQ(empty.timer, 0);
}

TEST_F(AnimationTest, ProcessAnimationWithoutLastingFramesEnds)
{
    // Frames that last no time are each shown for one update when nothing else in the loop lasts.
    struct Case {
        const char *what;
        std::vector<int16> durations;
        uint8 loopIndex;
        std::vector<int32> frames; // after updates 1, 2, ...
    };
    const Case cases[] = {
        { "all zero", { 0, 0, 0 }, 0, { 1, 2, 0, 1 } },
        { "two of zero", { 0, 0 }, 0, { 1, 0, 1 } },
        { "zero loop after a lasting intro", { 5, 0, 0 }, 1, { 0, 2, 1, 2, 1 } },
        { "negative and zero", { -4, 0, -1 }, 0, { 1, 2, 0 } },
        { "one frame of zero", { 0 }, 0, { 0, 0 } },
        { "loop index past the frames", { 0, 0 }, 7, { 1, 7, 7 } },
    };
    for (const Case &c : cases) {
        ClearSpriteAnimations(false);
        std::vector<SpriteFrame> frames;
        for (int16 d : c.durations)
            frames.push_back(F(d));
        int32 id = MakeSet("Zero", frames, 3, c.loopIndex);
        Animator animator{};
        SetSpriteAnimation(id, 0, &animator, true, 0);
        for (size_t u = 0; u < c.frames.size(); ++u) {
            ProcessAnimation(&animator);
            EXPECT_EQ(animator.frameID, c.frames[u]) << c.what << ", update " << u + 1;
        }
    }

    // Durations that give back what others take never let the timer run out: the update still ends.
    {
        ClearSpriteAnimations(false);
        int32 id = MakeSet("Even", { F(-1), F(1) }, 3, 0);
        Animator animator{};
        SetSpriteAnimation(id, 0, &animator, true, 0);
        for (int32 u = 0; u < 20; ++u)
            ProcessAnimation(&animator);
        EXPECT_TRUE(animator.frameID == 0 || animator.frameID == 1);
    }

    // Frames of duration 0 between lasting ones are passed without being shown.
    ClearSpriteAnimations(false);
    int32 id = MakeSet("Skip", { F(4), F(0), F(4) }, 1, 0);
    Animator animator{};
    SetSpriteAnimation(id, 0, &animator, true, 0);
    for (int32 u = 0; u < 5; ++u)
        ProcessAnimation(&animator);
    EXPECT_EQ(animator.frameID, 2);
    EXPECT_EQ(animator.timer, 1);

    // A model Animator keeps its duration; a zero duration ends too.
    Animator mesh{};
    mesh.frames        = ANIMATOR_MESH_FRAMES;
    mesh.frameDuration = 256;
    mesh.frameCount    = 4;
    mesh.loopIndex     = 2;
    mesh.speed         = 300;
    const int32 meshFrames[] = { 1, 2, 3, 2, 3 };
    for (int32 expected : meshFrames) {
        ProcessAnimation(&mesh);
        EXPECT_EQ(mesh.frameID, expected);
    }
    EXPECT_EQ(mesh.frameDuration, 256);
    mesh.frameDuration = 0;
    ProcessAnimation(&mesh);
    EXPECT_GE(mesh.frameID, 0);
    EXPECT_LT(mesh.frameID, 4);
}

// Animators that game logic filled by hand read nothing outside the frame tables.
TEST_F(AnimationTest, HandFilledAnimatorsStayInsideTables)
{
    int32 id = MakeSet("Small", { F(1, 8, 'a'), F(1, 8, 'b') }, 1, 0);
    SpriteFrame *frames = spriteAnimationList[id].frames;

    struct Case {
        const char *what;
        SpriteFrame *start;
        int32 frameID;
        int16 frameCount;
    };
    SpriteFrame foreign[2] = { F(1), F(1) };
    const Case cases[] = {
        { "count past the table", frames, 0, 500 },
        { "negative frame", frames, -3, 2 },
        { "frame far past the table", frames, 0x7FFFFFFF, 2 },
        { "start at the table's last frame", frames + 1, 0, 100 },
        { "start past the table", frames + 2, 0, 2 },
        { "a frame table of its own", foreign, 0, 2 },
        { "pointer inside a frame", (SpriteFrame *)((uint8 *)frames + 6), 0, 2 },
    };
    for (const Case &c : cases) {
        Animator animator{};
        animator.frames     = c.start;
        animator.frameID    = c.frameID;
        animator.frameCount = c.frameCount;
        animator.speed      = 200;
        for (int32 u = 0; u < 10; ++u) {
            ProcessAnimation(&animator);
            GetFrameID(&animator);
            GetHitbox(&animator, 3);
        }
        SpriteFrame *frame = GetAnimatorFrame(&animator, animator.frameID);
        if (frame) {
            EXPECT_GE(frame, frames) << c.what;
            EXPECT_LT(frame, frames + 2) << c.what;
        }
    }
}

TEST_F(AnimationTest, HitboxesAndFrameIDs)
{
    SpriteFrame frame = F(1, 8, 0xABCD);
    frame.hitboxes[1] = { -1, -2, 3, 4 };
    int32 id          = MakeSet("Boxes", { F(1), frame }, 1, 0);
    Animator animator{};
    SetSpriteAnimation(id, 0, &animator, true, 1);

    Hitbox *box = GetHitbox(&animator, 9);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box, &spriteAnimationList[id].frames[1].hitboxes[1]);
    EXPECT_EQ(box->top, -2);
    EXPECT_EQ(GetFrameID(&animator), 0xABCD);

    EXPECT_EQ(GetHitbox(nullptr, 0), nullptr);
    EXPECT_EQ(GetFrameID(nullptr), 0);
    Animator none{};
    EXPECT_EQ(GetHitbox(&none, 0), nullptr);
    EXPECT_EQ(GetFrameID(&none), 0);
    Animator mesh{};
    mesh.frames = ANIMATOR_MESH_FRAMES;
    EXPECT_EQ(GetHitbox(&mesh, 0), nullptr);
    EXPECT_EQ(GetFrameID(&mesh), 0);
    animator.frameID = 2;
    EXPECT_EQ(GetHitbox(&animator, 0), nullptr);
    EXPECT_EQ(GetFrameID(&animator), 0);
}

// ---------------------------------------------------------------------------------------------
// Strings of frame indices

TEST_F(AnimationTest, SetSpriteStringMapsCharacters)
{
    int32 id = MakeSet("Font", { F(1, 8, 'A'), F(1, 8, 'B'), F(1, 8, 'A'), F(1, 8, ' ') }, 0, 0);
    uint16 chars[] = { 'B', 'A', 'Z', ' ', 'a' };
    String text    = { chars, 5, 5 };
    SetSpriteString(id, 0, &text);
    const uint16 expected[] = { 1, 0, 0xFFFF, 3, 0xFFFF };
    for (int32 i = 0; i < 5; ++i)
        EXPECT_EQ(chars[i], expected[i]) << i;

    // Calls that have nothing to map change nothing.
    uint16 keep[]  = { 'A' };
    String single  = { keep, 1, 1 };
    SetSpriteString(SPRFILE_COUNT, 0, &single);
    SetSpriteString(id, 1, &single);
    SetSpriteString(id, 0, nullptr);
    String none = { nullptr, 3, 3 };
    SetSpriteString(id, 0, &none);
    EXPECT_EQ(keep[0], 'A');

    // Frames counted beyond the table are not searched.
    EditSpriteAnimation(id, 0, "Font", 2, 500, 0, 0, 0);
    uint16 far[] = { ' ', 'B' };
    String tail  = { far, 2, 2 };
    SetSpriteString(id, 0, &tail);
    EXPECT_EQ(far[0], 1);
    EXPECT_EQ(far[1], 0xFFFF);
}

TEST_F(AnimationTest, GetStringWidthRuns)
{
    int32 id = MakeSet("Font", { F(1, 8), F(1, 8), F(1, 8), F(1, 5) }, 0, 0);
    uint16 chars[] = { 0, 1, 2 };
    String three   = { chars, 3, 3 };
    EXPECT_EQ(GetStringWidth(id, 0, &three, 0, 3, 2), 28);

    uint16 mixed[] = { 3, 0xFFFF, 0, 9, 1, 0xFFFF };
    String text    = { mixed, 6, 6 };
    struct Case {
        int32 start, end, spacing, width;
    };
    const Case cases[] = {
        { 0, 0, 0, 21 },   // whole string: 5 + 8 + 8
        { -5, 0, 1, 24 },  // negative start: whole string, spacing after 3 of 3 counted
        { -1, 3, 1, 14 },  // run 0-2: 5 + 1 + 8, the last character counts no spacing
        { 2, 5, 2, 18 },   // 8 + 2 + 8: position 4 is the run's last
        { 9, 0, 0, 0 },    // start past the end: the last character, which counts nothing
        { 4, 0, 3, 11 },   // position 4 to the end: 8 + 3
        { 3, 3, 1, 0 },    // end not past start
        { 2, 7, 1, 18 },   // an end past the length is ignored: 8 + 1 + 8 + 1
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetStringWidth(id, 0, &text, c.start, c.end, c.spacing), c.width) << c.start << ".." << c.end;

    EXPECT_EQ(GetStringWidth(SPRFILE_COUNT, 0, &three, 0, 3, 0), 0);
    EXPECT_EQ(GetStringWidth(id, 1, &three, 0, 3, 0), 0);
    EXPECT_EQ(GetStringWidth(id, 0, nullptr, 0, 3, 0), 0);
    String empty = { chars, 0, 3 };
    EXPECT_EQ(GetStringWidth(id, 0, &empty, 0, 0, 0), 0);

    // Huge spacings do not overflow.
    uint16 many[200] = {};
    String wide      = { many, 200, 200 };
    EXPECT_EQ(GetStringWidth(id, 0, &wide, 0, 0, 0x7FFFFFFF), 0x7FFFFFFF);

    // Characters counted by the animation but beyond the table add spacing and no width.
    EditSpriteAnimation(id, 0, "Font", 2, 100, 0, 0, 0);
    uint16 beyond[] = { 0, 50, 1 };
    String past     = { beyond, 3, 3 };
    EXPECT_EQ(GetStringWidth(id, 0, &past, 0, 0, 1), 8 + 1 + 0 + 1 + 5);
}
