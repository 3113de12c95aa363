#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacyAnimation.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "support/LegacyFixture.hpp"

#include "GifWriter.hpp"
#include "LegacyAnimationWriter.hpp"

#include <cstdio>
#include <cstring>

using namespace Zelk;
using namespace ZelkTest;

namespace
{

class LegacyAnimationFiles : public LegacyFixture
{
protected:
    void SetUp() override
    {
        LegacyFixture::SetUp();
        std::vector<uint32_t> palette = { 0x000000, 0xFFFFFF };
        Write("Data/Sprites/A.gif", MakeGif(8, 8, palette, std::vector<uint8_t>(64, 1)));
        Write("Data/Sprites/B.gif", MakeGif(4, 4, palette, std::vector<uint8_t>(16, 1)));
    }
};

// Two sheets, a style-3 animation of four frames (two drawn, two rotated) and one plain animation,
// and two hitbox sets: written byte by byte from the file layout.
const std::vector<uint8_t> animationFixture = {
    2,                                  // sheets
    5, 'A', '.', 'g', 'i', 'f',         //
    5, 'B', '.', 'g', 'i', 'f',         //
    2,                                  // animations
    4, 'S', 'p', 'i', 'n', 4, 60, 1, 3, // name, frames, speed, loop point, rotation style
    1, 0, 0, 0, 8, 8, 0xFC, 0xF8,       // sheet 1, hitbox 0, (0, 0), 8x8, pivot (-4, -8)
    0, 1, 8, 0, 8, 8, 0xFC, 0xF8,       //
    1, 0, 16, 0, 8, 8, 0xFC, 0xF8,      //
    0, 1, 24, 0, 8, 8, 0xFC, 0xF8,      //
    4, 'S', 't', 'o', 'p', 1, 0, 0, 0,  //
    0, 0, 1, 2, 3, 4, 5, 6,             //
    2,                                  // hitbox sets: per box left, top, right, bottom
    0xF8, 0xF0, 8, 16, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    9, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 7,
};

LegacyAnimationDescription FixtureDescription()
{
    LegacyAnimationDescription file;
    file.sheets = { "A.gif", "B.gif" };
    LegacyAnimation spin;
    spin.name          = "Spin";
    spin.speed         = 60;
    spin.loopPoint     = 1;
    spin.rotationStyle = 3;
    for (int32 f = 0; f < 4; ++f) spin.frames.push_back({ (uint8_t)(f % 2 ? 0 : 1), (uint8_t)(f % 2), (uint8_t)(f * 8), 0, 8, 8, -4, -8 });
    LegacyAnimation stop;
    stop.name = "Stop";
    stop.frames.push_back({ 0, 0, 1, 2, 3, 4, 5, 6 });
    file.animations = { spin, stop };
    LegacyHitboxSet first, second;
    const int8_t box0[4] = { -8, -16, 8, 16 }, box1[4] = { 1, 2, 3, 4 };
    memcpy(first.boxes[0], box0, 4);
    memcpy(first.boxes[1], box1, 4);
    memset(second.boxes[0], 9, 4);
    second.boxes[7][2] = 7;
    second.boxes[7][3] = 7;
    file.hitboxes = { first, second };
    return file;
}

} // namespace

TEST_F(LegacyAnimationFiles, LoaderFixtureAndWriterAgree)
{
    EXPECT_EQ(MakeLegacyAnimation(FixtureDescription()), animationFixture);
    // A sheet the pool already holds keeps its slot: the file's sheet table maps onto the pool.
    Legacy::AddGraphicsFile("B.gif");
    Write("Data/Animations/Spin.ani", animationFixture);

    Legacy::AnimationFile *file = Legacy::AddAnimationFile("Spin.ani");
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file->name, "Spin.ani");
    EXPECT_EQ(file->animCount, 2);
    EXPECT_EQ(file->aniListOffset, 0);
    EXPECT_EQ(file->hitboxListOffset, 0);
    EXPECT_EQ(Legacy::animationFileCount, 1);

    const Legacy::AnimationEntry &spin = Legacy::animationList[0];
    EXPECT_STREQ(spin.name, "Spin");
    EXPECT_EQ(spin.frameCount, 2); // style 3: half of the four frames
    EXPECT_EQ(spin.speed, 60);
    EXPECT_EQ(spin.loopPoint, 1);
    EXPECT_EQ(spin.frameListOffset, 0);
    EXPECT_EQ(Legacy::animationList[1].frameListOffset, 4);
    EXPECT_EQ(Legacy::animFrameCount, 5);

    const Legacy::SpriteFrame &f2 = Legacy::animFrames[2];
    EXPECT_EQ(f2.sheetID, 0); // file sheet 1 is B.gif, pool slot 0
    EXPECT_EQ(Legacy::animFrames[1].sheetID, 1);
    EXPECT_EQ(f2.sprX, 16);
    EXPECT_EQ(f2.width, 8);
    EXPECT_EQ(f2.pivotX, -4);
    EXPECT_EQ(f2.pivotY, -8);
    EXPECT_EQ(Legacy::animFrames[3].hitboxID, 1);
    const Legacy::SpriteFrame &f4 = Legacy::animFrames[4];
    EXPECT_EQ(f4.sprX, 1);
    EXPECT_EQ(f4.sprY, 2);
    EXPECT_EQ(f4.height, 4);
    EXPECT_EQ(f4.pivotY, 6);

    EXPECT_EQ(Legacy::hitboxCount, 2);
    EXPECT_EQ(Legacy::hitboxList[0].left[0], -8);
    EXPECT_EQ(Legacy::hitboxList[0].bottom[0], 16);
    EXPECT_EQ(Legacy::hitboxList[0].right[1], 3);
    EXPECT_EQ(Legacy::hitboxList[1].top[0], 9);
    EXPECT_EQ(Legacy::hitboxList[1].bottom[7], 7);
}

TEST_F(LegacyAnimationFiles, FilesAppendAndAreFoundByName)
{
    Write("Data/Animations/Spin.ani", animationFixture);
    Write("Data/Animations/Other.ani", animationFixture);

    Legacy::AnimationFile *first  = Legacy::AddAnimationFile("Spin.ani");
    Legacy::AnimationFile *second = Legacy::AddAnimationFile("Other.ani");
    EXPECT_EQ(Legacy::AddAnimationFile("SPIN.ANI"), first);
    EXPECT_EQ(second->aniListOffset, 2);
    EXPECT_EQ(second->hitboxListOffset, 2);
    EXPECT_EQ(Legacy::animationList[2].frameListOffset, 5);
    EXPECT_EQ(Legacy::animFrameCount, 10);

    // A missing file takes an entry with its name and no animations.
    Legacy::AnimationFile *missing = Legacy::AddAnimationFile("Missing.ani");
    ASSERT_NE(missing, nullptr);
    EXPECT_STREQ(missing->name, "Missing.ani");
    EXPECT_EQ(missing->animCount, 0);
    EXPECT_EQ(Legacy::animationFileCount, 3);

    // A name that does not fit an entry, and a full table, give no file.
    EXPECT_EQ(Legacy::AddAnimationFile(std::string(32, 'x').c_str()), nullptr);
    for (int32 a = 3; a < LEGACY_ANIFILE_COUNT; ++a) snprintf(Legacy::animationFileList[a].name, 32, "F%d", a);
    Legacy::animationFileCount = LEGACY_ANIFILE_COUNT;
    EXPECT_EQ(Legacy::AddAnimationFile("New.ani"), nullptr);
    EXPECT_EQ(Legacy::AddAnimationFile("Other.ani"), second);
}

TEST_F(LegacyAnimationFiles, CountsPastTheTablesStayInsideThem)
{
    // 255 animations of 255 frames each run past the 4096 frames after 17 animations; sheet numbers
    // past the file's two sheets and 40 hitbox sets past the 32 the table takes.
    LegacyAnimationDescription big;
    big.sheets = { "A.gif", "B.gif" };
    for (int32 a = 0; a < 255; ++a) {
        LegacyAnimation anim;
        anim.name = "Anim" + std::to_string(a);
        anim.frames.assign(255, LegacyAnimationFrame{ 7, 0, 1, 1, 1, 1, 0, 0 });
        big.animations.push_back(anim);
    }
    big.hitboxes.resize(40);
    Write("Data/Animations/Big.ani", MakeLegacyAnimation(big));
    for (int32 f = 0; f < 5; ++f) Write("Data/Animations/More" + std::to_string(f) + ".ani", MakeLegacyAnimation(big));

    Legacy::AddAnimationFile("Big.ani");
    EXPECT_EQ(Legacy::animFrameCount, LEGACY_FRAME_COUNT);
    EXPECT_EQ(Legacy::hitboxCount, LEGACY_HITBOX_COUNT);
    EXPECT_EQ(Legacy::animFrames[0].sheetID, Legacy::animFrames[1].sheetID); // a missing sheet number: the file's first sheet
    EXPECT_EQ(Legacy::animationList[16].frameCount, 16); // 16 x 255 + 16 = 4096
    EXPECT_EQ(Legacy::animationList[17].frameCount, 0);
    EXPECT_TRUE(Logged("WARNING: Data/Animations/Big.ani holds more than the animation tables take"));

    for (int32 f = 0; f < 5; ++f) Legacy::AddAnimationFile(("More" + std::to_string(f) + ".ani").c_str());
    EXPECT_EQ(Legacy::animationCount, LEGACY_ANIMATION_COUNT);
    EXPECT_EQ(Legacy::animationFileList[4].animCount, LEGACY_ANIMATION_COUNT - 4 * 255);
    EXPECT_EQ(Legacy::animationFileList[5].animCount, 0);
}

namespace
{

// One object type whose file holds one animation of 4 frames looping to frame 2.
struct AnimationStep : ::testing::Test {
    Legacy::AnimationFile file = {};
    Legacy::v4::ObjectScript script = {};
    Legacy::v4::Entity entity = {};

    void SetUp() override
    {
        Legacy::ClearAnimationData();
        file.aniListOffset                        = 10;
        script.animationFile                      = &file;
        Legacy::animationList[10].frameCount      = 4;
        Legacy::animationList[10].loopPoint       = 2;
        Legacy::animationList[10].speed           = 30;
        Legacy::animationList[11].frameCount      = 2;
        Legacy::animationList[11].speed           = 240;
    }
    void TearDown() override { Legacy::ClearAnimationData(); }

    std::vector<int32> Frames(int32 updates)
    {
        std::vector<int32> frames;
        for (int32 u = 0; u < updates; ++u) {
            Legacy::v4::ProcessObjectAnimation(&script, &entity);
            frames.push_back(entity.frame);
        }
        return frames;
    }
};

} // namespace

TEST_F(AnimationStep, TimerTable)
{
    // Speed 30: one frame each 8 updates; frames 0, 1, 2, 3, then back to the loop point 2.
    std::vector<int32> frames = Frames(40);
    for (int32 u = 0; u < 40; ++u) {
        int32 expected = (u + 1) / 8;
        if (expected > 3)
            expected = 2 + (expected - 2) % 2;
        EXPECT_EQ(frames[u], expected) << "update " << u;
    }

    // An entity speed of 500 is stored as 240 and moves one frame per update.
    entity.frame          = 0;
    entity.animationTimer = 0;
    entity.animationSpeed = 500;
    EXPECT_EQ(Frames(5), (std::vector<int32>{ 1, 2, 3, 2, 3 }));
    EXPECT_EQ(entity.animationSpeed, 240);

    // A new animation and a new speed in the same update: timer, speed and frame start over.
    entity.animation      = 1;
    entity.animationSpeed = 100;
    entity.animationTimer = 200;
    Frames(1);
    EXPECT_EQ(entity.frame, 0);
    EXPECT_EQ(entity.animationTimer, 0);
    EXPECT_EQ(entity.animationSpeed, 0);
    EXPECT_EQ(entity.prevAnimation, 1);
    EXPECT_EQ(Frames(3), (std::vector<int32>{ 1, 0, 1 })); // the file's speed 240, loop point 0
}

TEST_F(AnimationStep, NoFileOrAnAnimationPastTheTableLeavesTheEntity)
{
    entity.animationTimer = 123;
    script.animationFile  = nullptr;
    Frames(3);
    EXPECT_EQ(entity.animationTimer, 123);

    script.animationFile = &file;
    file.aniListOffset   = LEGACY_ANIMATION_COUNT - 1;
    entity.animation     = 1;
    Frames(3);
    EXPECT_EQ(entity.animationTimer, 123);
    EXPECT_EQ(entity.frame, 0);

    // A timer scripts drove to the top wraps instead of overflowing.
    file.aniListOffset    = 10;
    entity.animation      = 0;
    entity.prevAnimation  = 0;
    entity.animationSpeed = 240;
    entity.animationTimer = 0x7FFFFFF0;
    Frames(1);
    EXPECT_LT(entity.animationTimer, 0);

    // The v3 step is the same algorithm on the v3 records.
    Legacy::v3::ObjectScript v3script = {};
    Legacy::v3::Entity v3entity       = {};
    v3script.animationFile            = &file;
    for (int32 u = 0; u < 8; ++u) Legacy::v3::ProcessObjectAnimation(&v3script, &v3entity);
    EXPECT_EQ(v3entity.frame, 1);
}
