// The small game of the scene-side targets and the reset between their inputs.
#include "FuzzScene.hpp"
#include "TileConfigWriter.hpp"
#include "WavWriter.hpp"
#include "audio/Audio.hpp"
#include "core/EngineState.hpp"
#include "core/Math.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"
#include "engine/VantorEngine.hpp"
#include "graphics/Animation.hpp"
#include "graphics/Drawing.hpp"
#include "scene/Collision.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"

#include <cstdio>
#include <cstring>
#include <memory>

using namespace ZelkFuzz;

namespace
{

// The index is shared by classRecords, classRecordSizes and gameClassIDs: 0 is Player, 1 is Ring
// and 2 is Spinner, and the code below tests for 1 and 2 directly.
const char *const sceneClassNames[3] = { "Player", "Ring", "Spinner" };

struct SceneAttributeDecl {
    const char *name;
    uint8 type;
    int32 offset;
};
// Three places walk this table: Spinner's serialize callback, the text reads in CreateGameEntity
// and the attribute list of SampleScene. A row added or moved here needs the same change in the
// values of the sample entity, which are matched by position only.
const SceneAttributeDecl spinnerAttributes[] = {
    { "a0", 0, 96 },  { "a1", 1, 98 },   { "a2", 2, 100 },  { "a3", 3, 104 },  { "a4", 4, 106 },    { "a5", 5, 108 },
    { "a6", 6, 112 }, { "a7", 7, 116 },  { "a8", 8, 120 },  { "a9", 9, 136 },  { "a10", 10, 144 }, { "a11", 11, 148 },
    { "empty", 8, 152 }, { "bogus", 12, 168 }, { "late", 5, ENTITY_SIZE - 2 }, { "before", 5, -4 },
};

Object *classRecords[3];
const uint32 classRecordSizes[3] = { 16, 64, 8 };
// Indices into objectClassList, valid once SetUpSceneGame has registered the classes.
int32 gameClassIDs[3];

SceneListEntry sceneList[1];
SceneListInfo sceneCategories[1];

SceneLayer Layer(const char *name, uint8 type, uint16 xsize, uint16 ysize, uint8 drawGroup)
{
    SceneLayer layer;
    layer.name      = name;
    layer.type      = type;
    layer.drawGroup = drawGroup;
    layer.xsize     = xsize;
    layer.ysize     = ysize;
    // Sixteen entries for each tile of the longer side, so a 40 by 6 layer gets 640.
    layer.lineScroll.assign((size_t)(xsize > ysize ? xsize : ysize) * 16, 0);
    // The value changes every 16 entries and cycles through 0, 1 and 2: entries 0 to 15 hold 0, 16
    // to 31 hold 1, 32 to 47 hold 2, and 48 starts again at 0.
    for (size_t i = 0; i < layer.lineScroll.size(); ++i) layer.lineScroll[i] = (uint8_t)(i / 16 % 3);
    // The low ten bits pick one of 1024 tiles and i % 4 fills the two bits above. Cell 1 gives 38
    // | 1 << 10, which is 0x426; cells 5, 16, 27 and so on hold 0xFFFF instead.
    for (int32 i = 0; i < xsize * ysize; ++i) layer.layout.push_back(i % 11 == 5 ? 0xFFFF : (uint16)((i * 37 + 1) % 1024 | (i % 4) << 10));
    return layer;
}

// Ring's update: the entity moves over the scene's layers with tile collision, then probes and grips
// them, on both planes and in each direction by where it stands.
void MoveRing()
{
    Entity *self = sceneInfo.entity;
    if (!self)
        return;
    Hitbox outer = { -10, -20, 10, 20 }, inner = { -8, -20, 8, 20 };
    // Positions are 16.16 fixed point, so the shift leaves whole pixels. The sample ring at x
    // -0x10000, y 0x7FFF0000 becomes -1 and 32767, which selects TILECOLLISION_UP, plane 1 and
    // mode (-1 >> 1) & 3 = 3.
    const int32 x = self->position.x >> 16, y = self->position.y >> 16;
    self->tileCollisions  = (x & 1) ? TILECOLLISION_UP : TILECOLLISION_DOWN;
    self->collisionLayers = 0xFF;
    self->collisionPlane  = (uint8)(y & 1);
    self->collisionMode   = (uint8)((x >> 1) & 3);
    // Speeds are written anew on each update, so the four steps below start from the same motion
    // whatever the previous update's collisions left behind.
    self->velocity        = { 0x38000, 0x50000 };
    self->groundVel       = 0x40000;
    for (int32 step = 0; step < 4; ++step) ProcessObjectMovement(self, &outer, &inner);
    // Each mode is tried with a probe and a grip in turn, both acting on the same entity, so a
    // later mode starts from wherever the earlier calls left it.
    for (uint8 mode = CMODE_FLOOR; mode <= CMODE_RWALL; ++mode) {
        ObjectTileCollision(self, 0xFF, mode, self->collisionPlane, 0x80000, -0x80000, false);
        ObjectTileGrip(self, 0xFF, mode, self->collisionPlane, -0x40000, 0x100000, 8);
    }
}

// Entities of the game's classes take part in the frame: Ring's always, Spinner's by one of the range
// tests, chosen by where the entity stands.
void CreateGameEntity(void *data)
{
    Entity *self = sceneInfo.entity;
    if (!self)
        return;
    const int32 x = self->position.x >> 16, y = self->position.y >> 16;
    self->visible     = true;
    self->drawGroup   = (uint8)(y & 15);
    self->updateRange = { 0x800000, 0x400000 };
    const ObjectClass *objectClass = GetSceneClass(self->classID);
    // The sum relies on the four range tests being consecutive values from ACTIVE_BOUNDS. Player
    // takes this branch too, since only Ring is singled out. The sample spinner at x 0x300000
    // stands at pixel 48, and 48 & 3 = 0 gives ACTIVE_BOUNDS itself.
    self->active = objectClass == &objectClassList[gameClassIDs[1]] ? ACTIVE_NORMAL : (uint8)(ACTIVE_BOUNDS + (x & 3));

    // A spinner reads its text attributes, as game logic would.
    if (objectClass == &objectClassList[gameClassIDs[2]]) {
        for (const SceneAttributeDecl &a : spinnerAttributes) {
            // The whole String must lie inside the entity before its address is formed, because
            // the table also holds offsets before the start and near the end.
            if (a.type == 8 && a.offset >= 0 && a.offset + (int32)sizeof(String) <= ENTITY_SIZE)
                GetCString(nullptr, (String *)((uint8 *)self + a.offset));
        }
    }
}

SceneValue Integer(uint64_t value)
{
    SceneValue v;
    v.integer = value;
    return v;
}

} // namespace

SceneDescription ZelkFuzz::SampleScene()
{
    SceneDescription scene;
    scene.editorText = "sample";

    SceneLayer back = Layer("Background", LAYER_HSCROLL, 40, 6, 0);
    back.parallaxFactor = 0x80;
    back.scrollSpeed    = 3;
    // Three bands, one for each of the values 0 to 2 that Layer writes into the line scroll.
    back.bands          = { { 0x40, 1, 1, 0 }, { -0x100, -2, 0, 1 }, { 0x200, 0, 1, 1 } };
    SceneLayer side = Layer("Side", LAYER_VSCROLL, 4, 30, 1);
    side.bands      = { { 0x100, 1, 0, 0 } };
    SceneLayer spin = Layer("Spin", LAYER_ROTOZOOM, 8, 8, 2);
    SceneLayer front = Layer("FG", LAYER_BASIC, 30, 16, 3);
    scene.layers    = { back, side, spin, front };

    SceneClass ring, spinner, unknown;
    ring.name     = "Ring";
    // In pixels these stand at (16, 64), (-1, 32767) and (32, 32). The second is far outside the
    // 480 by 256 pixels of the FG layer.
    ring.entities = { { 0, 0x100000, 0x400000, {} }, { 5, -0x10000, 0x7FFF0000, {} }, { 2100, 0x200000, 0x200000, {} } };
    spinner.name  = "Spinner";
    for (const SceneAttributeDecl &a : spinnerAttributes) spinner.attributes.push_back({ a.name, a.type });
    // Inserted at the front, so the first value of an entity belongs to filter and the table's
    // rows follow from the second.
    spinner.attributes.insert(spinner.attributes.begin(), { "filter", 0 });
    SceneValue text, position, real;
    text.text     = { 'h', 'i', 0x263A };
    position.x    = -5;
    position.y    = 0x12345;
    real.real     = 2.5f;
    SceneEntity e = { 7, 0x300000, 0x280000, {} };
    // Seventeen values for filter and the sixteen table rows, in that order: 3 is the filter, 0xFE
    // goes to a0, text to a8, position to a9, real to a10 and 0xFF00FF to a11. The two blank ones
    // are for empty and bogus, and the two nines for late and before.
    e.values      = { Integer(3),  Integer(0xFE), Integer(0xBEEF), Integer(0xDEADBEEF), Integer(0x80), Integer(0x8001),
                      Integer(0xFFFFFFF9), Integer(4), Integer(1), text, position, real, Integer(0xFF00FF), {}, {}, Integer(9), Integer(9) };
    spinner.entities = { e, { 3000, 0, 0, {} } };
    unknown.name     = "Unknown";
    unknown.entities = { { 9, 0, 0, {} } };
    // Unknown matches no registered class and sits before Spinner, so the loader has to get past
    // its entities correctly to read Spinner's at all.
    scene.classes    = { ring, unknown, spinner };
    return scene;
}

StageConfigDescription ZelkFuzz::SampleStageConfig()
{
    StageConfigDescription config;
    config.loadGlobalObjects = 1;
    // NoSuchClass is never registered, and Missing.wav below is never written, so both lists
    // include a name that cannot be found.
    config.objects           = { "Ring", "Spinner", "NoSuchClass" };
    config.rowMasks[0]       = 0x0003;
    config.rowMasks[2]       = 0x8000;
    for (int32 b = 0; b < 8; ++b)
        for (int32 i = 0; i < 256; ++i) config.colours[b][i] = (uint32)((b * 29 + i * 5) & 0xFF) << 16 | (uint32)(i & 0xFF) << 8 | 0x40;
    config.soundEffects = { { "Jump.wav", 2 }, { "Missing.wav", 1 } };
    return config;
}

void ZelkFuzz::SetUpSceneGame()
{
    // The table is emptied and the built-in classes registered before the game's own, because the
    // position of each class in the table becomes its ID.
    for (ObjectClass &objectClass : objectClassList) objectClass = ObjectClass{};
    objectClassCount = 0;
    RegisterBuiltInClasses();
    for (int32 c = 0; c < 3; ++c) {
        std::function<void()> update, serialize;
        std::function<void(void *)> create = CreateGameEntity;
        if (c == 1)
            update = MoveRing;
        if (c == 2) {
            serialize = [] {
                // currentObjectID is read when the engine runs the callback, not at registration,
                // so the variables go to whichever class is being serialized then.
                for (const SceneAttributeDecl &a : spinnerAttributes) SetEditableVar(a.type, a.name, (uint8)currentObjectID, a.offset);
            };
        }
        // All three classes share CreateGameEntity; Ring alone has an update and Spinner alone a
        // serialize callback. The address of the record pointer is passed, which lets
        // ResetSceneGame null it through staticVars.
        RegisterObject_STD(&classRecords[c], sceneClassNames[c], ENTITY_SIZE, classRecordSizes[c], update, nullptr, nullptr, nullptr,
                           create, nullptr, nullptr, nullptr, serialize, nullptr);
        // The class just registered is the last in the table. After the two built-in classes,
        // Player, Ring and Spinner get 2, 3 and 4.
        gameClassIDs[c] = objectClassCount - 1;
    }

    SetScreenSize(0, 424, 240);
    videoSettings.screenCount = 1;
    for (int32 g = 0; g < DRAWGROUP_COUNT; ++g) engine.drawGroupVisible[g] = true;
    CalculateTrigAngles();
    SetupCollisionConfig(14, 8, 14, 0x20, 0x20, 0x20);

    // The collision tables of every input: flat ground, a slope, a wall and a ceiling piece among the
    // solid tiles. Loaded once from outside the scene folder, so that no folder load rebuilds them.
    std::unique_ptr<TileConfigDescription> tiles(new TileConfigDescription);
    for (int32 p = 0; p < 2; ++p) {
        // Tile 0 is skipped and keeps the description's defaults on both planes.
        for (int32 t = 1; t < 1024; ++t) {
            TileConfigTile &tile = tiles->tiles[p][t];
            int32 shape          = t % 5;
            for (int32 x = 0; x < 16; ++x) {
                tile.solid[x]   = shape != 0;
                // Tile 6 has shape 1, so its heights fall from 15 to 0 across the columns; shape 2
                // is level at 0, shape 3 rises from 0 to 7, and shape 4 is level at 8 and marked
                // as ceiling. Shape 0 also gets 8, but none of its columns are solid.
                tile.heights[x] = (uint8)(shape == 1 ? 15 - x : (shape == 2 ? 0 : (shape == 3 ? x / 2 : 8)));
            }
            tile.ceiling    = shape == 4;
            tile.floorAngle = (uint8)(shape * 0x10);
            tile.flag       = (uint8)(t % 3);
        }
    }
    WriteGameFile("Data/Game/TileConfig.bin", MakeTileConfig(*tiles));
    LoadTileConfig("Data/Game/TileConfig.bin");

    WriteGameFile(FUZZ_SCENE_FILE, MakeScene(SampleScene()));
    WriteGameFile(FUZZ_STAGE_CONFIG, MakeStageConfig(SampleStageConfig()));

    std::vector<int16_t> samples(300);
    // A sawtooth of 40 samples from -16000 up to 39 * 800 - 16000 = 15200, which stays within 16
    // bits.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = (int16_t)((i % 40) * 800 - 16000);
    WriteGameFile("Data/SoundFX/Jump.wav", MakeWav16(samples));
}

void ZelkFuzz::ResetSceneGame()
{
    // Owners first: a pointer into an emptied pool must not pass for a live block.
    for (int32 c = 0; c < objectClassCount; ++c) {
        // staticVars holds the address of an entry in classRecords, so this nulls the game's own
        // pointer and leaves the registration intact.
        if (objectClassList[c].staticVars)
            *objectClassList[c].staticVars = nullptr;
    }
    memset(sfxList, 0, sizeof(sfxList));
    memset(gfxSurface, 0, sizeof(gfxSurface));
    ClearSpriteAnimations(false);
    memset(tileLayers, 0, sizeof(tileLayers));
    memset(drawGroups, 0, sizeof(drawGroups));
    editableVarList  = nullptr;
    editableVarCount = 0;
    ClearAllPools();
    AudioDeviceBase::InitAudioChannels();

    memset(sceneList, 0, sizeof(sceneList));
    memset(sceneCategories, 0, sizeof(sceneCategories));
    SceneListEntry *scene = &sceneList[0];
    snprintf(scene->name, sizeof(scene->name), "Act1");
    GenerateHashMD5(scene->hash, scene->name, (int32)strlen(scene->name));
    snprintf(scene->folder, sizeof(scene->folder), FUZZ_SCENE_FOLDER);
    snprintf(scene->id, sizeof(scene->id), "1");
    // The same value as sceneInfo.filter below, so the filter in force matches the only scene.
    scene->filter = 1;
    SceneListInfo *category = &sceneCategories[0];
    snprintf(category->name, sizeof(category->name), "Zone");
    GenerateHashMD5(category->hash, category->name, (int32)strlen(category->name));
    category->sceneCount = 1;

    // Assigning a fresh SceneInfo wipes the list pointers as well, so they have to be set after
    // it.
    sceneInfo               = SceneInfo{};
    sceneInfo.listData      = sceneList;
    sceneInfo.listCategory  = sceneCategories;
    sceneInfo.categoryCount = 1;
    sceneInfo.state         = STATE_LOAD;
    sceneInfo.filter        = 1;
    sceneListLength         = 1;
    categoryListLength      = 1;

    memset(globalObjectIDs, 0, sizeof(globalObjectIDs));
    memset(stageObjectIDs, 0, sizeof(stageObjectIDs));
    globalObjectIDs[0] = stageObjectIDs[0] = 0;
    globalObjectIDs[1] = stageObjectIDs[1] = 1;
    // Slot 2 follows the two built-in classes and makes Player the one global game class. The
    // stage table starts with just the built-in two, hence a classCount of 2.
    globalObjectIDs[2] = gameClassIDs[0];
    globalObjectCount  = 3;
    sceneInfo.classCount = 2;

    currentSceneFolder[0] = 0;
    forceHardReset        = false;
    for (int32 s = 0; s < SCREEN_COUNT; ++s) screens[s].position = { 0, 0 };
}

void ZelkFuzz::DrawSceneFrom(Vector2 screenPosition)
{
    // LoadAndRunScene leaves the state at STATE_LOAD, so the frame is drawn as a running one and
    // the caller's state is then restored. The screen position is not restored.
    uint8 state         = sceneInfo.state;
    sceneInfo.state     = STATE_RUNNING;
    screens[0].position = screenPosition;
    ProcessObjectDrawLists();
    sceneInfo.state = state;
}

void ZelkFuzz::LoadAndRunScene(bool32 draw)
{
    LoadSceneFolder();
    LoadSceneAssets();
    InitObjects();
    ProcessObjects();
    ProcessParallaxAutoScroll();
    if (draw)
        ProcessObjectDrawLists();
    // Back to the state SetUpEngine chose, in which a log line opens no error screen.
    sceneInfo.state = STATE_LOAD;
}

void ZelkFuzz::ResetToStartUp()
{
    ResetSceneGame();
    // ResetSceneGame has just pointed these at the one-scene list, so they can be cleared only
    // after it.
    sceneInfo.listData     = nullptr;
    sceneInfo.listCategory = nullptr;
    sceneListLength        = 0;
    categoryListLength     = 0;
    memset(currentSceneID, 0, sizeof(currentSceneID));
    memset(&gameVerInfo, 0, sizeof(gameVerInfo));
    // Drops Player from the count; its ID stays in slot 2, past the end of the counted entries.
    globalObjectCount = 2;
}
