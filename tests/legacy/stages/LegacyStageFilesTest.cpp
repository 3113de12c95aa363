/*
 * Checks how the two legacy generations, 3 and 4, load a stage folder: act layout, backgrounds,
 * chunks, collision masks, tile sheet, stage configuration and script numbering. A test writes the
 * files below the fixture's data folder, calls a loader and compares the engine's global tables
 * with values worked out by hand. The script store is replaced by recorders that append a line of
 * text per call, so the order of script work can be compared as one string. The file writers are
 * themselves checked against literal byte lists in several tests. Since the loaders work on global
 * state, the fixture resets tables before each test and restores the script steps afterwards.
 */
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"
#include "scene/Scene.hpp"
#include "support/LegacyFixture.hpp"

#include "dev/ModAPI.hpp"

#include "GifWriter.hpp"
#include "LegacyGameConfigWriter.hpp"
#include "LegacyStageWriter.hpp"

#include <cstdio>
#include <cstring>

using namespace Zelk;
using namespace ZelkTest;

typedef std::vector<uint8_t> Bytes;

namespace
{

// What a stage load asked of the script store, in order.
std::vector<std::string> scriptCalls;
int32 failAtType = -1; // the compile of this type raises a script error

void RecordClear() { scriptCalls.push_back("clear"); }
void RecordXML(bool32) { scriptCalls.push_back("xml"); }
// The type number stands before the name, so a test can check numbering and order together, as in
// "name 3 Cloud".
void RecordName(const char *name, int32 type) { scriptCalls.push_back("name " + std::to_string(type) + " " + name); }
// Notes the call before it raises the error, so the failing compile is still the last entry in the
// list. The error is signalled through the global gameMode rather than a return value, and the
// loader has to look at it after each compile.
void RecordParse(char *path, int32 type)
{
    scriptCalls.push_back("parse " + std::to_string(type) + " " + path);
    if (type == failAtType)
        Legacy::gameMode = 4;
}
// The number is the first type the bytecode covers: with two game-wide and two mod types before
// it, a stage file is recorded as "bytecode 5 stage".
void RecordBytecode(int32 first, bool32 global) { scriptCalls.push_back("bytecode " + std::to_string(first) + (global ? " global" : " stage")); }
void RecordStartup() { scriptCalls.push_back("startup"); }

// The initialiser is positional, so the entries must follow the member order of StageScriptSteps.
// RecordClear and RecordStartup have the same signature; swapping them would still compile and
// only show up as wrong call lists.
const Legacy::StageScriptSteps recordingSteps = { RecordClear, RecordXML, RecordName, RecordParse, RecordBytecode, RecordStartup };

// Puts the separator before an item only when there is text already, so an empty list gives an
// empty string and two items give "a | b" with nothing trailing.
std::string Joined(const std::vector<std::string> &list)
{
    std::string text;
    for (const std::string &s : list) text += (text.empty() ? "" : " | ") + s;
    return text;
}

// A game configuration whose object list is the one given; a stage load reads no further.
Bytes GameConfigObjects(int32 generation, const std::vector<std::pair<std::string, std::string>> &objects)
{
    LegacyGameConfigDescription config;
    config.generation  = generation;
    config.title       = "Title";
    config.description = "About";
    config.objects     = objects;
    return MakeLegacyGameConfig(config);
}

// Installs the recorders in the state of both generations, because one test often runs v3 and v4
// in turn. Tests that call only a part of the load, such as LoadAct, set the counts it depends on
// by hand, and TearDown puts those back.
class LegacyStageFiles : public LegacyFixture
{
protected:
    void SetUp() override
    {
        LegacyFixture::SetUp();
        Legacy::v3::state.stageScriptSteps = recordingSteps;
        Legacy::v4::state.stageScriptSteps = recordingSteps;
        scriptCalls.clear();
        failAtType = -1;
        // List position 0 is Clouds with act 1 and position 1 is Caves with act 2.
        // WriteStageFolder names its act file by the same pairing, so a change here has to be made
        // there too.
        UseScenes({ { "Clouds", "1", "Cloud Tops" }, { "Caves", "2", "Deep Caves" } });
        memset(Legacy::stageLayouts, 0, sizeof(Legacy::stageLayouts));
        memset(&Legacy::tiles128x128, 0, sizeof(Legacy::tiles128x128));
        // TypeNumberingWithGlobalAndModObjects overwrites modSettings.txtScripts, so the settings
        // are saved before the test body runs.
        saved.Save(modSettings);
    }
    void TearDown() override
    {
        // The steps live in global state. Left in place, the recorders would swallow the script
        // work of whatever test runs next.
        Legacy::v3::state.stageScriptSteps = Legacy::v3::defaultStageScriptSteps;
        Legacy::v4::state.stageScriptSteps = Legacy::v4::defaultStageScriptSteps;
        // These two values decide whether act entity types are moved up over mod types, so a
        // leftover flag or count would renumber entities in a later test.
        Legacy::v3::state.loadGlobalScripts = Legacy::v4::state.loadGlobalScripts = 0;
        Legacy::v3::state.globalObjCount = Legacy::v4::state.globalObjCount = 0;
        LegacyFixture::TearDown();
    }

    void StageFile(const std::string &folder, const std::string &name, const Bytes &bytes) { Write("Data/Stages/" + folder + "/" + name, bytes); }
    // The three generation switches treat 3 as v3 and any other number as v4.
    void LoadStage(int32 generation) { generation == 3 ? Legacy::v3::LoadStageFiles() : Legacy::v4::LoadStageFiles(); }
    void LoadAct(int32 generation) { generation == 3 ? Legacy::v3::LoadActLayout() : Legacy::v4::LoadActLayout(); }
    void LoadBackgrounds(int32 generation) { generation == 3 ? Legacy::v3::LoadStageBackground() : Legacy::v4::LoadStageBackground(); }

    void WriteStageFolder(int32 generation, const std::string &folder, const std::vector<std::pair<std::string, std::string>> &objects, uint8_t loadGlobal);
};

// ---- act files, written byte by byte from the two layouts ----

const Bytes actV3 = {
    15, 'C', 'l', 'o', 'u', 'd', ' ', 'T', 'o', 'p', 's', '-', 'R', 'u', 'n', '1', // title, a dash at 10
    0, 1, 9, 9, // active layers
    2,          // mid point
    2, 1,       // width, height
    0x01, 0x02, 0x02, 0x03, // chunks 258 and 515 (past the 512 chunks)
    1, 3, 'A', 'B', 'C',    // type names, skipped
    0x00, 0x02,             // two entities
    3, 7, 0x01, 0x00, 0x80, 0x00,
    1, 0, 0x00, 0x10, 0x00, 0x20,
};

// Unlike the v3 bytes, multi-byte values here have the low byte first, there is no type name list,
// and an entity starts with a 16-bit mask. Positions are 32-bit with 16 fraction bits: 00 00 10 00
// is 0x100000, pixel 16. Each mask bit adds one attribute of one or four bytes; all fifteen add 39
// bytes to the fixed 12, which gives the 51.
const Bytes actV4 = {
    15, 'C', 'l', 'o', 'u', 'd', ' ', 'T', 'o', 'p', 's', '-', 'R', 'u', 'n', '1', //
    0, 1, 2, 9, //
    3,          //
    1, 0, 2, 0, // width and height, each with a pad byte
    0x05, 0x00, 0xFF, 0x01, // chunks 5 and 511
    0x02, 0x00,             // two entities
    0x00, 0x00, 4, 1, 0x00, 0x00, 0x10, 0x00, 0x00, 0x80, 0x20, 0x00, // mask 0: 12 bytes
    0xFF, 0x7F, 2, 9, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, // mask 0x7FFF: 51 bytes
    5, 0, 0, 0,             // state
    1,                      // direction
    0x00, 0x02, 0, 0,       // scale
    0xFF, 0xFF, 0xFF, 0xFF, // rotation
    4, 2, 0x80, 3,          // draw order, priority, alpha, animation
    100, 0, 0, 0,           // animation speed
    6, 2,                   // frame, ink effect
    10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0, 40, 0, 0, 0,
};

// The same act as actV3 in described form. Positions are whole pixels in this generation: the
// bytes 01 00 and 80 00 are 256 and 32768.
LegacyActDescription ActV3Description()
{
    LegacyActDescription act;
    act.generation = 3;
    act.title      = "Cloud Tops-Run1";
    const uint8_t layers[4] = { 0, 1, 9, 9 };
    memcpy(act.activeLayers, layers, 4);
    act.midPoint  = 2;
    act.width     = 2;
    act.height    = 1;
    act.layout    = { 258, 515 };
    act.typeNames = { "ABC" };
    LegacyActEntity a, b;
    a.type = 3, a.propertyValue = 7, a.xpos = 256, a.ypos = 32768;
    b.type = 1, b.xpos = 16, b.ypos = 32;
    act.entities = { a, b };
    return act;
}

// The generation is left at its default, and the result is still expected to match actV4, so the
// writer's default is v4.
LegacyActDescription ActV4Description()
{
    LegacyActDescription act;
    act.title = "Cloud Tops-Run1";
    const uint8_t layers[4] = { 0, 1, 2, 9 };
    memcpy(act.activeLayers, layers, 4);
    act.midPoint = 3;
    act.width    = 1;
    act.height   = 2;
    act.layout   = { 5, 511 };
    LegacyActEntity a, b;
    a.type = 4, a.propertyValue = 1, a.xpos = 0x100000, a.ypos = 0x208000;
    b.type = 2, b.propertyValue = 9, b.xpos = 0x10000, b.ypos = 0x20000, b.mask = 0x7FFF;
    // The order is that of the mask bits, lowest first, whatever the width in the file: state
    // takes four bytes, direction one. The -1 for rotation becomes FF FF FF FF.
    const int32_t attributes[15] = { 5, 1, 0x200, -1, 4, 2, 0x80, 3, 100, 6, 2, 10, 20, 30, 40 };
    memcpy(b.attributes, attributes, sizeof(attributes));
    act.entities = { a, b };
    return act;
}

} // namespace

// The writer is compared with the literal bytes first, and the loader is then fed those literals
// rather than the writer's output. A mistake shared by writer and loader therefore cannot cancel
// itself out.
TEST_F(LegacyStageFiles, ActFilesInBothByteOrders)
{
    EXPECT_EQ(MakeLegacyAct(ActV3Description()), actV3);
    EXPECT_EQ(MakeLegacyAct(ActV4Description()), actV4);
    StageFile("Clouds", "Act1.bin", actV3);

    LoadAct(3);
    EXPECT_STREQ(Legacy::titleCardText, "Cloud Tops-Run1");
    // The second word starts just after the dash: the dash is at index 10, so the word is at 11.
    EXPECT_EQ(Legacy::titleCardWord2, 11);
    EXPECT_EQ(Legacy::activeTileLayers[1], 1);
    EXPECT_EQ(Legacy::tLayerMidPoint, 2);
    const Legacy::TileLayer &layer = Legacy::stageLayouts[0];
    EXPECT_EQ(layer.xsize, 2);
    EXPECT_EQ(layer.ysize, 1);
    EXPECT_EQ(layer.type, Legacy::LAYER_HSCROLL);
    EXPECT_EQ(layer.tiles[0], 258);
    EXPECT_EQ(layer.tiles[1], 0); // past the chunks: chunk 0
    EXPECT_TRUE(Logged("1 chunk indices past the 512 chunks"));
    // A chunk is 128 pixels on a side, so a layout two chunks wide and one high ends at 256 and
    // 128.
    EXPECT_EQ(Legacy::curXBoundary2, 256);
    EXPECT_EQ(Legacy::newYBoundary2, 128);
    EXPECT_EQ(Legacy::waterLevel, 256);
    // Entities from the act file start at slot 32; the file's first entity is found there and its
    // second in slot 33.
    const Legacy::v3::Entity &a = Legacy::v3::state.objectEntityList[32];
    EXPECT_EQ(a.type, 3);
    EXPECT_EQ(a.propertyValue, 7);
    EXPECT_EQ(a.xpos, 256 << 16);
    // The loader shifts v3 pixel positions left by 16. Pixel 32768 then reaches the sign bit, so
    // the stored value is the negative number with the bits 0x80000000, not a clamped one.
    EXPECT_EQ(a.ypos, (int32)0x80000000);
    EXPECT_EQ(Legacy::v3::state.objectEntityList[33].ypos, 32 << 16);

    StageFile("Clouds", "Act1.bin", actV4);
    LoadAct(4);
    EXPECT_EQ(Legacy::activeTileLayers[2], 2);
    EXPECT_EQ(Legacy::stageLayouts[0].ysize, 2);
    // Layout rows are 256 entries apart regardless of the act's width. With a width of 1, the
    // second chunk is row 1, column 0, at index 256. Chunk 511 is the highest valid index and is
    // kept as it is.
    EXPECT_EQ(Legacy::stageLayouts[0].tiles[256], 511);
    const Legacy::v4::Entity &b = Legacy::v4::state.objectEntityList[32];
    const Legacy::v4::Entity &c = Legacy::v4::state.objectEntityList[33];
    EXPECT_EQ(b.type, 4);
    // v4 positions are already fixed point in the file, so they arrive without the shift that v3
    // applies.
    EXPECT_EQ(b.xpos, 0x100000);
    EXPECT_EQ(b.ypos, 0x208000);
    EXPECT_EQ(c.type, 2);
    EXPECT_EQ(c.propertyValue, 9);
    EXPECT_EQ(c.state, 5);
    EXPECT_EQ(c.direction, 1);
    EXPECT_EQ(c.scale, 0x200);
    EXPECT_EQ(c.rotation, -1);
    EXPECT_EQ(c.drawOrder, 4);
    EXPECT_EQ(c.priority, 2);
    EXPECT_EQ(c.alpha, 0x80);
    EXPECT_EQ(c.animation, 3);
    EXPECT_EQ(c.animationSpeed, 100);
    EXPECT_EQ(c.frame, 6);
    EXPECT_EQ(c.inkEffect, 2);
    EXPECT_EQ(c.values[0], 10);
    EXPECT_EQ(c.values[3], 40);

    // Without the file v4 shows no layers; the layout layer still scrolls horizontally.
    std::filesystem::remove(dir + "/Data/Stages/Clouds/Act1.bin");
    // Cleared first, so the horizontal scroll type seen below must have been set by this load and
    // not left from the one before.
    Legacy::stageLayouts[0].type = 0;
    LoadAct(4);
    EXPECT_EQ(Legacy::activeTileLayers[0], LEGACY_NO_LAYER);
    EXPECT_EQ(Legacy::stageLayouts[0].type, Legacy::LAYER_HSCROLL);
}

TEST_F(LegacyStageFiles, ActEntitiesStayInTheirSlotsAndMoveOverModTypes)
{
    LegacyActDescription act = ActV3Description();
    // The act has room for 1024 entities in slots 32 to 1055, so 76 of these 1100 have no slot.
    act.entities.assign(1100, LegacyActEntity{ 5, 0, 1, 1 });
    act.title = "No dash here";
    StageFile("Clouds", "Act1.bin", MakeLegacyAct(act));
    // A marker in the first slot after the act's range; an entity written one too far would
    // replace 99 with 5.
    Legacy::v3::state.objectEntityList[32 + 1024].type = 99;

    LoadAct(3);
    // Without a dash the second word starts at the end of the title, whose length is 12.
    EXPECT_EQ(Legacy::titleCardWord2, 12);
    EXPECT_EQ(Legacy::v3::state.objectEntityList[32 + 1023].type, 5);
    EXPECT_EQ(Legacy::v3::state.objectEntityList[32 + 1024].type, 99); // the temporary slots stay the engine's
    EXPECT_TRUE(Logged("WARNING: entity count 1100 exceeds the entity limit"));

    // Two game-wide types and three mod types: act types above 2 move up by 3; past 255 they are blank.
    act.entities = { { 1, 0, 0, 0 }, { 2, 0, 0, 0 }, { 3, 0, 0, 0 }, { 252, 0, 0, 0 }, { 253, 0, 0, 0 } };
    act.generation = 4;
    StageFile("Clouds", "Act1.bin", MakeLegacyAct(act));
    Legacy::v4::state.loadGlobalScripts = 1;
    Legacy::v4::state.globalObjCount    = 2;
    Legacy::modObjCount                 = 3;
    LoadAct(4);
    // The offset applies above globalObjCount, which is 2: types 1 and 2 stay, 3 becomes 6 and 252
    // becomes 255. 253 would become 256, which no longer fits the table, and is blanked to 0
    // instead of wrapping.
    const uint8 expected[5] = { 1, 2, 6, 255, 0 };
    for (int32 e = 0; e < 5; ++e) EXPECT_EQ(Legacy::v4::state.objectEntityList[32 + e].type, expected[e]) << e;

    Legacy::v4::state.loadGlobalScripts = 0; // the stage numbers no mod types
    LoadAct(4);
    EXPECT_EQ(Legacy::v4::state.objectEntityList[34].type, 3);
}

// ---- backgrounds and their line scroll ----

TEST_F(LegacyStageFiles, BackgroundLayersAndTheLineScrollCode)
{
    // In the line scroll table a plain byte is one line, FF value n stands for n - 1 lines, and FF
    // FF ends the table. So FF 05 04 gives three lines of 5, which with the leading 3 makes four
    // lines. Two-byte factors have the high byte first.
    const Bytes backgroundsV3 = {
        1,                            // layers
        2, 0x01, 0x00, 2, 1, 0x00, 0x80, 0, 0, // two horizontal entries
        0,                            // no vertical entries
        1, 1, 2, 0x00, 0x40, 3,       // layer 1: 1x1, type 2, factor 0x40, speed 3
        0x03, 0xFF, 0x05, 0x04, 0xFF, 0xFF, // line scroll 3, 5, 5, 5
        0x00, 0x07,                   // chunk 7
    };
    const Bytes backgroundsV4 = {
        1, 1, 0x00, 0x01, 2, 1, 1, 0x40, 0x00, 7, 0, //
        1, 0, 1, 0, 1, 0x40, 0x00, 3,               // layer 1 with pad bytes, factor little-endian
        0xFF, 0x06, 0x00, 0xFF, 0x06, 0x01, 0x09, 0xFF, 0xFF, // n of 0 and 1 write nothing
        0x07, 0x00,
    };
    LegacyBackgroundDescription description;
    description.generation = 3;
    description.hParallax  = { { 0x100, 2, 1 }, { 0x80, 0, 0 } };
    LegacyBackgroundLayer layer;
    layer.type = 2, layer.parallaxFactor = 0x40, layer.speed = 3, layer.lineScroll = { 3, 5, 5, 5 }, layer.chunks = { 7 };
    description.layers = { layer };
    Bytes written;
    ASSERT_TRUE(MakeLegacyBackgrounds(description, &written, nullptr));
    EXPECT_EQ(written, backgroundsV3);

    StageFile("Clouds", "Backgrounds.bin", backgroundsV3);
    // Stale values in layer 0 and in a scroll position, to show that loading backgrounds resets
    // both.
    Legacy::stageLayouts[0].type = 1;
    Legacy::hParallax.scrollPos[1] = 99;
    LoadBackgrounds(3);
    const Legacy::TileLayer &l1 = Legacy::stageLayouts[1];
    EXPECT_EQ(Legacy::stageLayouts[0].type, 0);
    EXPECT_EQ(l1.type, 2);
    EXPECT_EQ(l1.parallaxFactor, 0x40);
    // Speeds are stored shifted left by 10, so the file's 3 becomes 3072. The parallax entries
    // below use the same scale.
    EXPECT_EQ(l1.scrollSpeed, 3 << 10);
    // The fifth value is compared too, to show that the decoded run stops after three lines.
    EXPECT_EQ(Bytes(l1.lineScroll, l1.lineScroll + 5), (Bytes{ 3, 5, 5, 5, 0 }));
    EXPECT_EQ(l1.tiles[0], 7);
    EXPECT_EQ(Legacy::hParallax.entryCount, 2);
    EXPECT_EQ(Legacy::hParallax.parallaxFactor[0], 0x100);
    EXPECT_EQ(Legacy::hParallax.scrollSpeed[0], 2 << 10);
    EXPECT_EQ(Legacy::hParallax.deform[0], 1);
    EXPECT_EQ(Legacy::hParallax.scrollPos[1], 0);
    EXPECT_EQ(Legacy::vParallax.entryCount, 0);

    StageFile("Clouds", "Backgrounds.bin", backgroundsV4);
    LoadBackgrounds(4);
    EXPECT_EQ(Legacy::hParallax.entryCount, 1);
    EXPECT_EQ(Legacy::hParallax.parallaxFactor[0], 0x100);
    EXPECT_EQ(Legacy::vParallax.scrollSpeed[0], 7 << 10);
    EXPECT_EQ(Bytes(l1.lineScroll, l1.lineScroll + 2), (Bytes{ 9, 0 }));
    EXPECT_EQ(l1.parallaxFactor, 0x40);
    EXPECT_EQ(l1.tiles[0], 7);

    // A table cut off inside a run ends with the file.
    StageFile("Clouds", "Backgrounds.bin", { 1, 0, 0, 1, 1, 1, 0x00, 0x40, 3, 0x03, 0xFF, 0x05 });
    LoadBackgrounds(3);
    EXPECT_EQ(l1.lineScroll[0], 3);
    // The run names the value 5 but the file ends before its count, so no line of it may be
    // written.
    EXPECT_EQ(l1.lineScroll[1], 0);

    // A value of 255 is the code's marker: the writer refuses it.
    layer.lineScroll = { 1, 255 };
    description.layers = { layer };
    std::string error;
    EXPECT_FALSE(MakeLegacyBackgrounds(description, &written, &error));
    EXPECT_NE(error.find("255"), std::string::npos);
}

// Gives the loader too many layers, too many scroll lines and a chunk number that is too high in
// one file, and checks that the excess is logged and the rest still lands in the right place.
TEST_F(LegacyStageFiles, BackgroundCountsPastTheTablesStayInsideThem)
{
    LegacyBackgroundDescription description;
    description.generation = 4;
    for (int32 l = 0; l < 10; ++l) {
        LegacyBackgroundLayer layer;
        layer.type   = (uint8_t)(l + 1);
        // 600 is past the last chunk, 511, and has to be stored as 0.
        layer.chunks = { (uint16_t)(l == 9 ? 3 : 600) };
        description.layers.push_back(layer);
    }
    // Far more lines than the table holds. The surplus must still be read from the file, since the
    // layer's chunks and the following layers come after it; a loader that stopped reading early
    // would take the wrong bytes for them.
    description.layers[0].lineScroll.assign(40000, 2);
    Bytes bytes;
    ASSERT_TRUE(MakeLegacyBackgrounds(description, &bytes, nullptr));
    StageFile("Clouds", "Backgrounds.bin", bytes);

    LoadBackgrounds(4);
    // Background l of the description goes to stageLayouts[l + 1], because entry 0 belongs to the
    // act layout. Type 8 in entry 8 is therefore l = 7, and it is right only if the long table of
    // the first background was read to its end.
    EXPECT_EQ(Legacy::stageLayouts[8].type, 8);
    EXPECT_EQ(Legacy::stageLayouts[8].tiles[0], 0); // chunk 600 is no chunk
    EXPECT_EQ(Legacy::stageLayouts[1].lineScroll[LEGACY_LINESCROLL_SIZE - 1], 2);
    EXPECT_TRUE(Logged("names 10 layers"));
    EXPECT_TRUE(Logged("holds more than 32767 lines"));
}

// ---- chunks and collision masks ----

TEST_F(LegacyStageFiles, ChunkRecordsAreBitFields)
{
    std::vector<LegacyChunkTile> tiles(6);
    tiles[5] = { 837, 2, 3, { 10, 6 } };
    Bytes bytes = MakeLegacyChunks(tiles);
    // 512 chunks of 64 tiles make 0x8000 entries of three bytes. The writer was given six tiles
    // and fills up the rest of the file.
    ASSERT_EQ(bytes.size(), 0x8000u * 3);
    // Entry 5 starts at byte 15. The first byte holds plane 3, direction 2 and the top two bits of
    // the tile index, 11 10 11 in binary, which is 0x3B. 837 is 0x345, so its low byte 0x45
    // follows, and the two collision flags 10 and 6 share 0xA6.
    EXPECT_EQ(Bytes(bytes.begin() + 15, bytes.begin() + 18), (Bytes{ 0x3B, 0x45, 0xA6 }));
    bytes[0x8000 * 3 - 3] = 0xFF; // the last entry: every bit set
    bytes[0x8000 * 3 - 2] = 0xFF;
    bytes[0x8000 * 3 - 1] = 0xFF;
    StageFile("Clouds", "128x128Tiles.bin", bytes);

    Legacy::LoadStageChunks();
    EXPECT_EQ(Legacy::tiles128x128.tileIndex[5], 837);
    EXPECT_EQ(Legacy::tiles128x128.direction[5], 2);
    EXPECT_EQ(Legacy::tiles128x128.visualPlane[5], 3);
    // A tile is 16 by 16 pixels of one byte, so its pixels start at its index times 256.
    EXPECT_EQ(Legacy::tiles128x128.gfxDataPos[5], 837 << 8);
    EXPECT_EQ(Legacy::tiles128x128.collisionFlags[0][5], 10);
    EXPECT_EQ(Legacy::tiles128x128.collisionFlags[1][5], 6);
    EXPECT_EQ(Legacy::tiles128x128.tileIndex[0x7FFF], 1023);
    EXPECT_EQ(Legacy::tiles128x128.gfxDataPos[0x7FFF], 1023 << 8); // inside the tile sheet
}

// Decodes a handful of tiles and compares each column and row with values computed by small
// functions. The file stores one height per column; the wall masks are derived from the columns,
// so they are where a mistake is hardest to see.
TEST_F(LegacyStageFiles, MaskDecodingTableWithDerivedWalls)
{
    // Tile 0, plane 0, byte by byte: floor heights 0-15, flags 3, four angles, every column solid.
    const Bytes record = { 0x03, 0x10, 0x20, 0x30, 0x40, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFF, 0xFF };
    // Records go by tile and then plane, so a record's index is 2 * tile + plane. Tile 3 is left
    // at its defaults to stand for an empty tile.
    std::vector<LegacyCollisionRecord> records(8);
    records[0].flags  = 3;
    records[0].angles = 0x40302010;
    // Two heights share a byte with the even column in the high half, which is why the expected
    // record reads 01, 23, 45 and so on. Flags, four angles, eight height bytes and two solidity
    // bytes add up to 15.
    for (int32 c = 0; c < 16; ++c) records[0].heights[c] = (uint8_t)c;
    records[0].solid = 0xFFFF;
    records[1].solid = 0xFFFF; // tile 0, plane 1: all heights 0
    records[2].roofHeights = true; // tile 1, plane 0: roof heights c in columns 0-7
    for (int32 c = 0; c < 16; ++c) records[2].heights[c] = (uint8_t)c;
    records[2].solid = 0x00FF;
    records[4].solid = 0x8001; // tile 2, plane 0: floor at 8 in the two edge columns
    for (int32 c = 0; c < 16; ++c) records[4].heights[c] = 8;
    Bytes bytes = MakeLegacyCollisionMasks(records);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 15), record);
    StageFile("Clouds", "CollisionMasks.bin", bytes);
    Legacy::LoadStageCollisions();

    struct Expected {
        int32 tile, plane;
        int32 (*floor)(int32 c), (*roof)(int32 c), (*left)(int32 r), (*right)(int32 r);
    };
    // Floor and left wall are the lowest solid row and column, roof and right wall the highest;
    // 0x40 and -0x40 mean there is none. In tile 0, plane 0, column c is solid from row c to 15,
    // so row r is solid in columns 0 to r and its walls are 0 and r. In tile 1, columns 0 to 7 are
    // solid from row 0 down to c, so row 3 has walls 3 and 7.
    const Expected table[] = {
        { 0, 0, [](int32 c) { return c; }, [](int32) { return 15; }, [](int32) { return 0; }, [](int32 r) { return r; } },
        { 0, 1, [](int32) { return 0; }, [](int32) { return 15; }, [](int32) { return 0; }, [](int32) { return 15; } },
        { 1, 0, [](int32 c) { return c < 8 ? 0 : 0x40; }, [](int32 c) { return c < 8 ? c : -0x40; },
          [](int32 r) { return r < 8 ? r : 0x40; }, [](int32 r) { return r < 8 ? 7 : -0x40; } },
        { 2, 0, [](int32 c) { return c == 0 || c == 15 ? 8 : 0x40; }, [](int32 c) { return c == 0 || c == 15 ? 15 : -0x40; },
          [](int32 r) { return r >= 8 ? 0 : 0x40; }, [](int32 r) { return r >= 8 ? 15 : -0x40; } },
        { 3, 0, [](int32) { return 0x40; }, [](int32) { return -0x40; }, [](int32) { return 0x40; }, [](int32) { return -0x40; } },
    };
    for (const Expected &e : table) {
        const Legacy::CollisionMasks &m = Legacy::collisionMasks[e.plane];
        for (int32 i = 0; i < 16; ++i) {
            // Each mask table holds 16 entries per tile, indexed by column for floor and roof and
            // by row for the walls.
            ASSERT_EQ(m.floorMasks[e.tile * 16 + i], e.floor(i)) << "tile " << e.tile << " plane " << e.plane << " column " << i;
            ASSERT_EQ(m.roofMasks[e.tile * 16 + i], e.roof(i)) << "tile " << e.tile << " plane " << e.plane << " column " << i;
            ASSERT_EQ(m.lWallMasks[e.tile * 16 + i], e.left(i)) << "tile " << e.tile << " plane " << e.plane << " row " << i;
            ASSERT_EQ(m.rWallMasks[e.tile * 16 + i], e.right(i)) << "tile " << e.tile << " plane " << e.plane << " row " << i;
        }
    }
    EXPECT_EQ(Legacy::collisionMasks[0].flags[0], 3);
    EXPECT_EQ(Legacy::collisionMasks[0].angles[0], 0x40302010u);
}

// ---- the stage configuration and whole loads ----

TEST_F(LegacyStageFiles, StageConfigLayoutsOfBothGenerations)
{
    LegacyStageConfigDescription config;
    config.loadGlobalScripts = 1;
    config.colours[0]        = 0x102030;
    config.objects           = { { "Spring", "Spring.txt" } };
    config.soundEffects      = { { "Boing", "Boing.wav" } };
    Bytes head = { 1, 0x10, 0x20, 0x30 };
    // After the flag come 32 colours of three bytes in red, green, blue order; those not set stay
    // black.
    head.resize(1 + 96, 0);
    const Bytes objects = { 1, 6, 'S', 'p', 'r', 'i', 'n', 'g', 10, 'S', 'p', 'r', 'i', 'n', 'g', '.', 't', 'x', 't' };
    const Bytes soundsV3 = { 1, 9, 'B', 'o', 'i', 'n', 'g', '.', 'w', 'a', 'v' };
    const Bytes soundsV4 = { 1, 5, 'B', 'o', 'i', 'n', 'g', 9, 'B', 'o', 'i', 'n', 'g', '.', 'w', 'a', 'v' };

    // v3 puts the objects first and stores sound effects as paths only. v4 puts the sound effects
    // first, each with a name before its path, and the objects last.
    Bytes v3 = head, v4 = head;
    v3.insert(v3.end(), objects.begin(), objects.end());
    v3.insert(v3.end(), soundsV3.begin(), soundsV3.end());
    v4.insert(v4.end(), soundsV4.begin(), soundsV4.end());
    v4.insert(v4.end(), objects.begin(), objects.end());
    config.generation = 3;
    EXPECT_EQ(MakeLegacyStageConfig(config), v3);
    config.generation = 4;
    EXPECT_EQ(MakeLegacyStageConfig(config), v4);
}

// A stage folder with every file: two objects and a sound effect, a 2x2 act, one background layer,
// chunk 1 made of tile 1, the masks and a 16-pixel tile sheet.
void LegacyStageFiles::WriteStageFolder(int32 generation, const std::string &folder, const std::vector<std::pair<std::string, std::string>> &objects,
                                        uint8_t loadGlobal)
{
    LegacyStageConfigDescription config;
    config.generation        = generation;
    config.loadGlobalScripts = loadGlobal;
    for (int32 c = 0; c < 32; ++c) config.colours[c] = 0x0000F8;
    config.objects      = objects;
    config.soundEffects = { { "Chime", "Stage/Chime.wav" } };
    Write("Data/Stages/" + folder + "/StageConfig.bin", MakeLegacyStageConfig(config));

    LegacyActDescription act;
    act.generation = generation;
    act.title      = folder;
    act.width = act.height = 2;
    act.layout             = { 1, 1, 1, 1 };
    Write("Data/Stages/" + folder + "/Act" + (folder == "Clouds" ? "1" : "2") + ".bin", MakeLegacyAct(act));

    LegacyBackgroundDescription backgrounds;
    backgrounds.generation = generation;
    backgrounds.layers.resize(1);
    Bytes bytes;
    MakeLegacyBackgrounds(backgrounds, &bytes, nullptr);
    Write("Data/Stages/" + folder + "/Backgrounds.bin", bytes);

    // Two chunks of 64 tiles: chunk 0 keeps tile 0 throughout, chunk 1 uses tile 1 throughout.
    std::vector<LegacyChunkTile> tiles(128);
    for (int32 t = 64; t < 128; ++t) tiles[t].tileIndex = 1;
    Write("Data/Stages/" + folder + "/128x128Tiles.bin", MakeLegacyChunks(tiles));
    Write("Data/Stages/" + folder + "/CollisionMasks.bin", MakeLegacyCollisionMasks({}));

    std::vector<uint32_t> palette(256);
    // Palette entry c is red with strength c, so a colour taken from the sheet can be told from
    // the blue of the stage configuration.
    for (int32 c = 0; c < 256; ++c) palette[c] = (uint32_t)(c << 16);
    Write("Data/Stages/" + folder + "/16x16Tiles.gif", MakeGif(16, 32, palette, std::vector<uint8_t>(16 * 32, 200)));
}

// Checks what is repeated when the same folder is loaded twice in a row and that a change of
// folder starts over, for both generations.
TEST_F(LegacyStageFiles, FullLoadAgainstReload)
{
    for (int32 generation : { 3, 4 }) {
        // Forgets the last loaded folder, so that the first load of each round is a full one.
        Legacy::currentStageFolder[0] = 0;
        sceneInfo.listPos             = 0;
        WriteStageFolder(generation, "Clouds", { { "Cloud", "Cloud.txt" }, { "Bird", "Bird.txt" } }, 0);
        scriptCalls.clear();
        // Clears the first two tiles, so the 200 found at 256, the start of tile 1, comes from
        // this load.
        memset(Legacy::tilesetGFXData, 0, 512);
        LoadStage(generation);

        // With no global scripts asked for, v3 still makes the xml call and makes it before the
        // clear, while v4 makes none.
        std::string palette = generation == 3 ? "xml | " : "";
        EXPECT_EQ(Joined(scriptCalls), palette + "clear | name 1 Cloud | name 2 Bird | parse 1 Cloud.txt | parse 2 Bird.txt | startup") << generation;
        EXPECT_TRUE(Logged("Loading Scene Regular - Cloud Tops"));
        EXPECT_STREQ(Legacy::currentStageFolder, "Clouds");
        EXPECT_EQ(Legacy::tilesetGFXData[256], 200);
        EXPECT_EQ(Legacy::activePalette[200], PackRGB565(200, 0, 0, RGB565_DIRECT));
        // The sheet's palette has red at index 100, but the stage configuration owns this range.
        // Its blue 0xF8 keeps five bits in RGB565, giving 0x1F.
        EXPECT_EQ(Legacy::activePalette[100], 0x001F); // the stage's rows 96-127
        EXPECT_EQ(Legacy::stageLayouts[0].tiles[1], 1);
        // A chunk is eight tiles across, so entry 8 is the first tile of the second chunk in the
        // top row.
        EXPECT_EQ(Legacy::tile3DFloorBuffer[8], (1 << 6) + 0); // chunk 1's first tile
        EXPECT_EQ(Legacy::stageLayouts[1].type, 1);
        EXPECT_EQ(Legacy::stageSFXCount, 1);

        // The same folder again: chunks, act and start-up again; scripts, sheet and backgrounds stay.
        scriptCalls.clear();
        std::vector<LegacyChunkTile> tiles(1);
        tiles[0].tileIndex = 9;
        Write("Data/Stages/Clouds/128x128Tiles.bin", MakeLegacyChunks(tiles));
        Write("Data/Stages/Clouds/16x16Tiles.gif", MakeGif(16, 16, { 0, 0xFFFFFF }, std::vector<uint8_t>(256, 1)));
        // Another marker: a reload that read the backgrounds again would set this back to 1.
        Legacy::stageLayouts[1].type = 4;
        LoadStage(generation);
        EXPECT_EQ(Joined(scriptCalls), "startup");
        EXPECT_TRUE(Logged("Reloading Scene Regular - Cloud Tops"));
        EXPECT_EQ(Legacy::tiles128x128.tileIndex[0], 9);
        EXPECT_EQ(Legacy::tilesetGFXData[256], 200);
        EXPECT_EQ(Legacy::stageLayouts[1].type, 4);

        // Another folder is a full load again.
        WriteStageFolder(generation, "Caves", { { "Bat", "Bat.txt" } }, 0);
        sceneInfo.listPos = 1;
        scriptCalls.clear();
        LoadStage(generation);
        EXPECT_EQ(Joined(scriptCalls), palette + "clear | name 1 Bat | parse 1 Bat.txt | startup");
        EXPECT_STREQ(Legacy::currentStageFolder, "Caves");
    }
}

// Types are numbered from 1: game-wide ones first, then mod types, then the stage's own. With two
// of each, the stage starts at 5. The expected strings also fix when names are set, when scripts
// are compiled and where bytecode takes the place of compiling.
TEST_F(LegacyStageFiles, TypeNumberingWithGlobalAndModObjects)
{
    struct Case {
        int32 generation;
        uint8_t loadGlobal;
        int32 mods;
        bool globalBytecode, stageBytecode;
        bool32 textScripts;
        std::string expected;
    };
    const Case cases[] = {
        { 3, 0, 0, false, false, 0, "xml | clear | name 1 Cloud | name 2 Bird | parse 1 Cloud.txt | parse 2 Bird.txt | startup" },
        { 3, 1, 0, false, false, 0,
          "xml | clear | name 1 Hud | name 2 Ring | parse 1 Hud.txt | parse 2 Ring.txt | name 3 Cloud | name 4 Bird | parse 3 Cloud.txt | parse 4 Bird.txt | startup" },
        { 4, 1, 2, false, false, 0,
          "clear | name 1 Hud | name 2 Ring | name 3 ModA | name 4 ModB | parse 1 Hud.txt | parse 2 Ring.txt | xml | parse 3 ModA.txt | parse 4 ModB.txt "
          "| name 5 Cloud | name 6 Bird | parse 5 Cloud.txt | parse 6 Bird.txt | startup" },
        // Bytecode: the global file replaces the global scripts; the stage's is loaded before the mod
        // types are compiled, and its script paths are read past.
        { 4, 1, 2, true, true, 0,
          "clear | name 1 Hud | name 2 Ring | name 3 ModA | name 4 ModB | bytecode 1 global | xml | bytecode 5 stage | parse 3 ModA.txt "
          "| parse 4 ModB.txt | name 5 Cloud | name 6 Bird | startup" },
        { 3, 1, 0, false, true, 0,
          "xml | clear | name 1 Hud | name 2 Ring | parse 1 Hud.txt | parse 2 Ring.txt | name 3 Cloud | name 4 Bird | bytecode 3 stage | startup" },
        // Script text is asked for: the bytecode files are passed over.
        { 4, 1, 2, true, true, 1,
          "clear | name 1 Hud | name 2 Ring | name 3 ModA | name 4 ModB | parse 1 Hud.txt | parse 2 Ring.txt | xml | parse 3 ModA.txt | parse 4 ModB.txt "
          "| name 5 Cloud | name 6 Bird | parse 5 Cloud.txt | parse 6 Bird.txt | startup" },
    };
    for (const Case &c : cases) {
        // Removes the files of the previous case; a bytecode file left behind would change which
        // scripts the next case compiles.
        std::filesystem::remove_all(dir + "/Data");
        std::filesystem::remove_all(dir + "/Bytecode");
        WriteStageFolder(c.generation, "Clouds", { { "Cloud", "Cloud.txt" }, { "Bird", "Bird.txt" } }, c.loadGlobal);
        Write("Data/Game/GameConfig.bin", GameConfigObjects(c.generation, { { "Hud", "Hud.txt" }, { "Ring", "Ring.txt" } }));
        std::string bytecodeFolder = c.generation == 3 ? "Data/Scripts/Bytecode/" : "Bytecode/";
        // The recorder does not read the file, so its presence is what counts and one byte is
        // enough.
        if (c.globalBytecode)
            Write(bytecodeFolder + "GlobalCode.bin", { 0 });
        if (c.stageBytecode)
            Write(bytecodeFolder + "Clouds.bin", { 0 });
        Legacy::modObjCount    = (uint8)c.mods;
        modSettings.txtScripts = c.textScripts;
        // Both names are set in each case; modObjCount decides whether the loader uses them.
        snprintf(Legacy::modTypeNames[0], 64, "ModA");
        snprintf(Legacy::modTypeNames[1], 64, "ModB");
        snprintf(Legacy::modScriptPaths[0], 64, "ModA.txt");
        snprintf(Legacy::modScriptPaths[1], 64, "ModB.txt");
        // All cases use the folder Clouds. Without this the second one would count as a reload and
        // record nothing but the start-up.
        Legacy::currentStageFolder[0] = 0;
        scriptCalls.clear();
        LoadStage(c.generation);
        EXPECT_EQ(Joined(scriptCalls), c.expected) << "v" << c.generation << " global " << (int)c.loadGlobal << " mods " << c.mods;
        int32 count = c.generation == 3 ? Legacy::v3::state.globalObjCount : Legacy::v4::state.globalObjCount;
        // Mod types are not part of this count: it stays 2 in the cases that add two of them.
        EXPECT_EQ(count, c.loadGlobal ? 2 : 0);
    }
}

TEST_F(LegacyStageFiles, TypesPastTheTableAreLeftOut)
{
    // 253 game-wide types leave room for two of the five mod types (254, 255) and none of the stage's.
    std::vector<std::pair<std::string, std::string>> globals;
    // Type numbers start at 1, so G0 is type 1 and G252 is type 253.
    for (int32 g = 0; g < 253; ++g) globals.push_back({ "G" + std::to_string(g), "G.txt" });
    WriteStageFolder(4, "Clouds", { { "Cloud", "Cloud.txt" } }, 1);
    Write("Data/Game/GameConfig.bin", GameConfigObjects(4, globals));
    Legacy::modObjCount = 5;
    for (int32 m = 0; m < 5; ++m) {
        snprintf(Legacy::modTypeNames[m], 64, "Mod%d", m);
        snprintf(Legacy::modScriptPaths[m], 64, "Mod%d.txt", m);
    }
    LoadStage(4);

    std::string calls = Joined(scriptCalls);
    EXPECT_NE(calls.find("name 253 G252 | name 254 Mod0 | name 255 Mod1 | parse 1 G.txt"), std::string::npos) << calls;
    EXPECT_NE(calls.find("parse 255 Mod1.txt | startup"), std::string::npos) << calls;
    // The spaces round 256 make the search match a type number and not digits inside a name.
    for (const char *absent : { "Mod2", "Cloud", " 256 " }) EXPECT_EQ(calls.find(absent), std::string::npos) << absent;
    EXPECT_TRUE(Logged("WARNING: 3 mod objects past the 256 types were left out"));
    EXPECT_TRUE(Logged("WARNING: 1 object types past the 256 types were left out"));
}

// The compile of type 1 fails, so type 2 must not be compiled and the start-up must not run,
// although both names were already set.
TEST_F(LegacyStageFiles, AScriptErrorStopsTheLoad)
{
    WriteStageFolder(4, "Clouds", { { "Cloud", "Cloud.txt" }, { "Bird", "Bird.txt" } }, 0);
    failAtType = 1;
    memset(Legacy::tilesetGFXData, 0, sizeof(Legacy::tilesetGFXData));
    LoadStage(4);
    EXPECT_EQ(Joined(scriptCalls), "clear | name 1 Cloud | name 2 Bird | parse 1 Cloud.txt");
    // WriteStageFolder gave the act a width of 2, chunk 1 the tile 1 and the sheet pixels of 200,
    // so a zero in each of these shows that the step was not reached.
    EXPECT_EQ(Legacy::stageLayouts[0].xsize, 0); // nothing after the error: no act, chunks, sheet
    EXPECT_EQ(Legacy::tiles128x128.tileIndex[64], 0);
    EXPECT_EQ(Legacy::tilesetGFXData[256], 0);
}

// With 254 game-wide effects, slots 254 and 255 are free and the third stage effect has to be
// dropped.
TEST_F(LegacyStageFiles, StageSoundEffectsFollowTheGameWideOnesWithinTheSlots)
{
    for (int32 generation : { 3, 4 }) {
        LegacyStageConfigDescription config;
        config.generation   = generation;
        config.soundEffects = { { "One", "Stage/One.wav" }, { "Two", "Stage/Two.wav" }, { "Three", "Stage/Three.wav" } };
        // The configuration is the one file in this folder; the load has to manage without the
        // others and still count the effects.
        Write("Data/Stages/Clouds/StageConfig.bin", MakeLegacyStageConfig(config));
        Legacy::globalSFXCount        = 254;
        Legacy::currentStageFolder[0] = 0;
        memset(Legacy::v4::state.sfxNames, 0, sizeof(Legacy::v4::state.sfxNames));
        memset(Legacy::v3::state.stageSfxNames, 0, sizeof(Legacy::v3::state.stageSfxNames));
        LoadStage(generation);
        EXPECT_EQ(Legacy::stageSFXCount, 2);
        EXPECT_TRUE(Logged("1 stage sound effects past the 256 slots were left out"));
        // v4 keeps stage names in the shared table after the game-wide ones, while v3 has a
        // separate table that starts at 0.
        if (generation == 4) {
            EXPECT_STREQ(Legacy::v4::state.sfxNames[254], "One");
            EXPECT_STREQ(Legacy::v4::state.sfxNames[255], "Two");
            EXPECT_STREQ(Legacy::v4::state.sfxNames[0], ""); // no wrap onto the game-wide slots
        }
        else {
            EXPECT_STREQ(Legacy::v3::state.stageSfxNames[1], "Two");
            EXPECT_STREQ(Legacy::v3::state.stageSfxNames[2], "");
        }
    }
    // TearDown in this class does not reset the count, so the test does it itself.
    Legacy::globalSFXCount = 0;
}

TEST_F(LegacyStageFiles, ATileSheetOfTheWrongWidthIsIgnored)
{
    Write("Data/Stages/Clouds/16x16Tiles.gif", MakeGif(32, 16, { 0, 0xFFFFFF }, std::vector<uint8_t>(32 * 16, 1)));
    // Markers in the pixels and the palette: a sheet 32 pixels wide must be turned down before
    // either is touched.
    Legacy::tilesetGFXData[0] = 77;
    Legacy::activePalette[200] = 0x1234;
    Legacy::LoadStageGIFFile();
    EXPECT_EQ(Legacy::tilesetGFXData[0], 77);
    EXPECT_EQ(Legacy::activePalette[200], 0x1234);

    // Without a current scene there is no stage folder at all.
    sceneInfo.listPos = 5;
    // Starts with text in it, to show that a failed lookup leaves an empty path and not the old
    // content.
    char path[0x100] = "x";
    EXPECT_FALSE(Legacy::GetStageFilepath(path, sizeof(path), "StageConfig.bin"));
    EXPECT_STREQ(path, "");
    Legacy::v4::LoadStageFiles();
    EXPECT_TRUE(Logged("no scene at list position 5"));
}
