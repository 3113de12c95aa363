/*
 * Drives the object system through its global tables and compares what it leaves behind with exact
 * expectations. The base fixture sets the globals aside, builds an empty scene and offers helpers
 * that register classes and write entities straight into slots; two derived fixtures add a ready
 * population for the passes and for the walks. A test then runs a pass or a single call, and reads
 * the result from the shared call log, from the draw and type groups, or from the slot bytes. The
 * state is global, so saving comes before the first reset and restoring comes last, and each
 * frame's result depends on the frames before it.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "dev/ModAPI.hpp"
#include "graphics/Drawing.hpp"
#include "scene/DefaultObject.hpp"
#include "scene/DevOutput.hpp"
#include "scene/ModEvents.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"
#include "support/SavedGlobals.hpp"
#include "support/TempFolder.hpp"

#include <deque>
#include <string>
#include <vector>

using namespace Zelk;

namespace
{

// A slot as game logic reaches it, through GetEntity: the object passes then look at it again.
Entity *Slot(int32 slot) { return &GetEntity((uint16)slot)->header; }

// A scene holding the two built-in classes, to which each test adds classes whose callbacks write
// into one shared call log.
class EntityTest : public ::testing::Test
{
protected:
    ZelkTest::SavedGlobals saved;
    ZelkTest::UserFolder folder{ "entity" }; // the log goes here, not into the working folder
    // Callbacks append here in the order they run, so comparing the whole vector checks both which
    // callbacks ran and their order. Tests that run several frames clear it in between.
    std::vector<std::string> calls;
    // A deque, because adding at its end leaves the existing strings where they are: registered
    // names and the labels captured by the callbacks point into them.
    std::deque<std::string> names; // class names must outlive their registration
    // Static records handed to classes by address, in a deque for the same reason: a later
    // AddClass must not move an earlier record.
    std::deque<Object> records;

    // Derived fixtures call this first and populate the scene afterwards. A global that a new test
    // changes has to be in the saved list, or the change reaches the tests that run later in the
    // same process.
    void SetUp() override
    {
        // Everything the object system keeps in globals, kept aside while a test runs on a scene of its own.
        saved.Save(objectClassList, objectEntityList, typeGroups, drawGroups, objectClassCount, stageObjectIDs, sceneInfo, cameras,
                   cameraCount, foreachStackPtr, modCallbackList, superLevels, inheritLevel, DefaultObject, DevOutput,
                   screens[0].position, screens[0].center);
        // Must follow the save, or the emptied tables would be what gets restored.
        ResetScene();
    }

    void TearDown() override { saved.Restore(); }

    // Leaves a scene with two classes, no entities, no cameras, no open walk and no mod callbacks.
    // It can also be called in the middle of a test to start a new case. The names and records are
    // kept, as callbacks made earlier may still point at them.
    void ResetScene()
    {
        calls.clear();
        // Reset by assignment, not as raw bytes like the plain tables below: the callbacks
        // registered here can be lambdas with captures, which need proper destruction.
        for (int32 i = 0; i < OBJECT_COUNT; ++i) objectClassList[i] = ObjectClass{};
        objectClassCount = 0;
        // Needs the count at zero first, so that the built-in classes take registry entries 0 and
        // 1, which the stage list below refers to.
        RegisterBuiltInClasses();
        memset(objectEntityList, 0, sizeof(objectEntityList));
        memset(typeGroups, 0, sizeof(typeGroups));
        memset(drawGroups, 0, sizeof(drawGroups));
        memset(stageObjectIDs, 0, sizeof(stageObjectIDs));
        sceneInfo            = SceneInfo{};
        // Counts the two built-in classes, so the first class a test adds gets scene index 2.
        sceneInfo.classCount = 2;
        stageObjectIDs[0]    = 0;
        stageObjectIDs[1]    = 1;
        sceneInfo.createSlot = TEMPENTITY_START;
        cameraCount          = 0;
        // An empty walk stack is a pointer to its first element.
        foreachStackPtr      = foreachStackList;
        for (int32 i = 0; i < MODCB_MAX; ++i) modCallbackList[i].clear();
        superLevels.clear();
        inheritLevel  = 0;
        DefaultObject = nullptr;
        DevOutput     = nullptr;
    }

    // Adds a class to the scene and returns its scene class index. With `logged` every entity callback
    // and the static update append "<name>.<callback>:<slot>" to the call log; `staticActive` >= 0 gives
    // the class a static record with that active value.
    uint16 AddClass(const char *name, bool logged, int32 staticActive = -1, uint32 size = 0x200)
    {
        // The stored string, not the argument, is what gets registered and captured.
        names.emplace_back(name);
        const std::string *label = &names.back();
        Object **staticVars      = nullptr;
        if (staticActive >= 0) {
            // The record names the index the class is about to receive: classCount before the
            // increment further down.
            records.push_back(Object{ sceneInfo.classCount, (uint8)staticActive });
            // Registration takes the address of a pointer to the record, so the pointer needs a
            // lasting place of its own as well. A local variable would be gone when a pass reads
            // through it.
            static std::deque<Object *> pointers;
            pointers.push_back(&records.back());
            staticVars = &pointers.back();
        }
        // Builds a callback that reads entitySlot when it is called, not when it is registered, so
        // "A.update:70" tells which slot the engine had current at that moment.
        auto log = [this, label](const char *what) {
            return [this, label, what]() { calls.push_back(*label + "." + what + ":" + std::to_string(sceneInfo.entitySlot)); };
        };
        if (logged) {
            // The callbacks are, in order: update, late update, static update, draw, create and
            // stage load; the last four stay empty. Static update and stage load log no slot,
            // since they run for a class and not for an entity.
            RegisterObject_STD(
                staticVars, label->c_str(), size, 4, log("update"), log("late"), [this, label]() { calls.push_back(*label + ".static"); },
                log("draw"), [this, label](void *) { calls.push_back(*label + ".create:" + std::to_string(sceneInfo.entitySlot)); },
                [this, label]() { calls.push_back(*label + ".stageLoad"); }, nullptr, nullptr, nullptr, nullptr);
        }
        else {
            RegisterObject_STD(staticVars, label->c_str(), size, 4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr);
        }
        // There are two numberings. The scene index returned here is what goes into an entity's
        // classID; stageObjectIDs maps it to the position in the global class registry, where the
        // newest class sits at objectClassCount - 1.
        uint16 index          = sceneInfo.classCount++;
        stageObjectIDs[index] = objectClassCount - 1;
        return index;
    }

    // The three callbacks frame the passes of a frame. Their data pointer carries a small number
    // and no address: 1 in normal, 2 in paused and 3 in frozen play, so a normal frame logs
    // "mod5:1", "mod3:1" and "mod4:1".
    void LogModCallbacks()
    {
        for (int32 id : { MODCB_STATICUPDATE, MODCB_UPDATE, MODCB_LATEUPDATE }) {
            AddModCallback_STD(id, [this, id](void *data) {
                calls.push_back("mod" + std::to_string(id) + ":" + std::to_string((intptr_t)data));
            });
        }
    }

    // Writes the fields directly, so no create callback runs. Fields not listed, such as group,
    // position and inRange, keep what the slot held. onScreen starts as 0xFF so that a test can
    // see a pass clear it.
    static Entity *Place(int32 slot, uint16 classID, uint8 active, uint8 drawGroup = 0, bool32 interaction = true)
    {
        Entity *entity      = Slot(slot);
        entity->classID     = classID;
        entity->active      = active;
        entity->drawGroup   = drawGroup;
        entity->interaction = interaction;
        entity->onScreen    = 0xFF;
        return entity;
    }

    // Returns a copy in the order the entities were entered, so it stays valid when a later pass
    // rebuilds the group.
    static std::vector<uint16> DrawEntries(int32 group)
    {
        return std::vector<uint16>(drawGroups[group].entries, drawGroups[group].entries + drawGroups[group].entityCount);
    }

    // Also a copy, which lets a test hold a group from one frame and compare it after the next.
    static std::vector<uint16> GroupEntries(int32 group)
    {
        return std::vector<uint16>(typeGroups[group].entries, typeGroups[group].entries + typeGroups[group].entryCount);
    }
};

// Expected lists of several elements stand in parentheses inside the assertion macros, because the
// preprocessor would otherwise split them at their commas.
typedef std::vector<std::string> Calls;
typedef std::vector<uint16> Slots;

// ---------------------------------------------------------------------------------------------
// Slots

TEST_F(EntityTest, SlotsAre2152BytesBehindA96ByteHeader)
{
    static_assert(sizeof(Entity) == 96 && sizeof(EntityBase) == 2152);
    // 2368 slots of 2152 bytes make 5095936 bytes with no padding between slots, so a slot number
    // can be had from a pointer by division.
    static_assert(sizeof(objectEntityList) == 2368 * 2152);

    EXPECT_EQ((uint8 *)GetEntity(1) - (uint8 *)GetEntity(0), 2152);
    // A slot number past the end is clamped to the last slot, 2367, and does not wrap.
    EXPECT_EQ(GetEntity(5000), GetEntity(2367));
    EXPECT_EQ(GetEntitySlot(GetEntity(2367)), 2367);
    EXPECT_EQ(GetEntitySlot(GetEntity(64)), 64);
    // Pointers outside the table give 0, which is also the number of the first slot, so the result
    // alone does not tell the two apart.
    EXPECT_EQ(GetEntitySlot(&objectEntityList[0] + ENTITY_COUNT), 0); // just past the table
    // The address is computed as an integer, since pointer arithmetic to before the start of an
    // array is undefined.
    EXPECT_EQ(GetEntitySlot((EntityBase *)((uintptr_t)objectEntityList - sizeof(EntityBase))), 0); // a slot before it
}

// ---------------------------------------------------------------------------------------------
// Activity modes and cameras

struct CameraSetup {
    Vector2 target;
    // When true the target already holds world units, 0x10000 to a pixel, and is taken as it is.
    // When false it holds whole pixels and is shifted left by 16.
    bool32 worldRelative;
    // Added to the range an entity is tested with, always in world units: unlike the target it is
    // not shifted.
    Vector2 offset;
};

// One entity in one frame. For the engine's own modes, preset is the opposite of expected, so a
// pass that failed to write inRange would be noticed. For modes 9 and 200 the two are equal,
// because there the pass must leave the value alone.
struct RangeCase {
    const char *what;
    uint8 mode;
    Vector2 position;
    Vector2 range;
    std::vector<CameraSetup> cameraList;
    bool32 preset; // inRange before the frame
    bool32 expected;
};

TEST_F(EntityTest, ActivityModesDecideRangeAgainstEveryCamera)
{
    uint16 probe = AddClass("Probe", false);
    const CameraSetup origin{ { 0, 0 }, true, { 0, 0 } };
    const CameraSetup farPixels{ { 1000, 0 }, false, { 0, 0 } }; // whole pixels, shifted on refresh
    const int32 px = 0x10000;

    // Box modes compare the distance per axis with range plus offset, the edge included: 20 pixels
    // pass with a range of 16 and an offset of 4. The radius mode compares squared whole-pixel
    // distances with updateRange.x: 256 squared is 65536, or 0x10000; 181 and 181 give 65522,
    // inside, while 182 and 181 give 65885, outside. One matching camera is enough. In the last
    // case range plus offset is 0xFFFFFFFE, which would be -2 in 32 bits and refuse the entity.
    const RangeCase cases[] = {
        { "never", ACTIVE_NEVER, { 0, 0 }, { px, px }, { origin }, true, false },
        { "always", ACTIVE_ALWAYS, { 0x7FFF0000, 0 }, { 0, 0 }, {}, false, true },
        { "normal", ACTIVE_NORMAL, { 0x7FFF0000, 0 }, { 0, 0 }, {}, false, true },
        { "paused mode never runs in normal play", ACTIVE_PAUSED, { 0, 0 }, { px, px }, { origin }, true, false },
        { "bounds on the edge", ACTIVE_BOUNDS, { 16 * px, -16 * px }, { 16 * px, 16 * px }, { origin }, false, true },
        { "bounds past x", ACTIVE_BOUNDS, { 16 * px + 1, 0 }, { 16 * px, 16 * px }, { origin }, true, false },
        { "bounds past y", ACTIVE_BOUNDS, { 0, 16 * px + 1 }, { 16 * px, 16 * px }, { origin }, true, false },
        { "bounds widened by the offset", ACTIVE_BOUNDS, { 20 * px, 0 }, { 16 * px, 0 }, { { { 0, 0 }, true, { 4 * px, 0 } } }, false, true },
        { "x-bounds ignores y", ACTIVE_XBOUNDS, { px, 0x7FFF0000 }, { px, 0 }, { origin }, false, true },
        { "x-bounds tests x", ACTIVE_XBOUNDS, { 2 * px, 0 }, { px, 0x7FFFFFFF }, { origin }, true, false },
        { "y-bounds ignores x", ACTIVE_YBOUNDS, { 0x7FFF0000, px }, { 0, px }, { origin }, false, true },
        { "y-bounds tests y", ACTIVE_YBOUNDS, { 0, 2 * px }, { 0x7FFFFFFF, px }, { origin }, true, false },
        { "radius: 0x10000 reaches 256 pixels", ACTIVE_RBOUNDS, { 256 * px, 0 }, { 0x10000, 0 }, { origin }, false, true },
        { "radius: not 257", ACTIVE_RBOUNDS, { 257 * px, 0 }, { 0x10000, 0 }, { origin }, true, false },
        { "radius: diagonal inside", ACTIVE_RBOUNDS, { 181 * px, -181 * px }, { 0x10000, 0 }, { origin }, false, true },
        { "radius: diagonal outside", ACTIVE_RBOUNDS, { 182 * px, 181 * px }, { 0x10000, 0 }, { origin }, true, false },
        { "radius: sub-pixel distance is dropped", ACTIVE_RBOUNDS, { px - 1, 0 }, { 0, 0 }, { origin }, false, true },
        { "second camera passes", ACTIVE_BOUNDS, { 1000 * px, 0 }, { px, px }, { origin, farPixels }, false, true },
        { "first camera only", ACTIVE_BOUNDS, { 1000 * px, 0 }, { px, px }, { origin }, true, false },
        { "no camera: bounds", ACTIVE_BOUNDS, { 0, 0 }, { 0x7FFFFFFF, 0x7FFFFFFF }, {}, true, false },
        { "no camera: radius", ACTIVE_RBOUNDS, { 0, 0 }, { 0x7FFFFFFF, 0 }, {}, true, false },
        { "game logic's own mode keeps true", 9, { 0, 0 }, { 0, 0 }, { origin }, true, true },
        { "game logic's own mode keeps false", 200, { 0, 0 }, { 0, 0 }, { origin }, false, false },
        // The distance is the true one: 0xFFFE0000 apart is far outside a range of 0x7FFFFFFF, though
        // the 32-bit difference would wrap to a few pixels.
        { "distance does not wrap", ACTIVE_BOUNDS, { 0x7FFF0000, 0 }, { 0x7FFFFFFF, 0x7FFFFFFF }, { { { -0x7FFF0000, 0 }, true, { 0, 0 } } }, true, false },
        { "range plus offset does not wrap", ACTIVE_XBOUNDS, { 0x7FFFFFFF, 0 }, { 0x7FFFFFFF, 0 }, { { { 0, 0 }, true, { 0x7FFFFFFF, 0 } } }, false, true },
    };

    for (const RangeCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Vector2> targets;
        // The cameras keep the address of an element of this vector. Without the reserve, a later
        // push_back could move the elements and leave earlier cameras with dangling pointers.
        targets.reserve(c.cameraList.size());
        // Drops the previous case's cameras, whose targets lay in a vector that no longer exists.
        ClearCameras();
        for (const CameraSetup &camera : c.cameraList) {
            targets.push_back(camera.target);
            AddCamera(&targets.back(), camera.offset.x, camera.offset.y, camera.worldRelative);
        }
        Entity *entity      = Place(100, probe, c.mode);
        entity->position    = c.position;
        entity->updateRange = c.range;
        // Set after Place, which does not touch inRange, and before the frame that has to
        // overwrite or keep it.
        entity->inRange     = c.preset;

        // The pass first refreshes the cameras from their targets and then tests the entity, so no
        // camera position has to be set by hand here.
        ProcessObjects();
        EXPECT_EQ(entity->inRange, c.expected);
    }
}

TEST_F(EntityTest, CamerasFollowTheirTargetsAndStopAtFour)
{
    Vector2 pixels{ 10, -3 };
    Vector2 world{ 0x123456, -0x10000 };
    AddCamera(&pixels, 1, 2, false);
    AddCamera(&world, 0, 0, true);
    AddCamera(nullptr, 0, 0, true);
    AddCamera(nullptr, 0, 0, true);
    AddCamera(&world, 0, 0, true); // a fifth does nothing
    EXPECT_EQ(cameraCount, 4);
    // The third camera has no target, so a hand-written position shows whether the refresh touches
    // it.
    cameras[2].position = { 77, 88 };

    ProcessObjects();
    EXPECT_EQ(cameras[0].position.x, 10 << 16);
    // Written as a product, since shifting a negative number left is undefined before C++20.
    EXPECT_EQ(cameras[0].position.y, -3 * 0x10000);
    EXPECT_EQ(cameras[0].offset.x, 1);
    EXPECT_EQ(cameras[1].position.x, 0x123456);
    EXPECT_EQ(cameras[1].position.y, -0x10000);
    EXPECT_EQ(cameras[2].position.x, 77); // no target: left alone

    // Paused play does not refresh.
    pixels.x = 20;
    ProcessPausedObjects();
    EXPECT_EQ(cameras[0].position.x, 10 << 16);
    // Frozen play does refresh, so the move to 20, which the paused frame did not pick up, shows
    // now.
    ProcessFrozenObjects();
    EXPECT_EQ(cameras[0].position.x, 20 << 16);

    ClearCameras();
    EXPECT_EQ(cameraCount, 0);
}

// The checks can be called outside a pass. They use the same edge-inclusive box test, and a null
// range for an entity means its own updateRange.
TEST_F(EntityTest, CheckOnScreenUsesTheBoundsTest)
{
    uint16 probe        = AddClass("Probe", false);
    Entity *entity      = Place(100, probe, ACTIVE_NORMAL);
    entity->position    = { 0x100000, 0 };
    entity->updateRange = { 0x100000, 0x100000 };
    // One unit short of the 0x100000 distance, so with this range the entity lies just outside.
    Vector2 narrow{ 0xFFFFF, 0xFFFFF };

    EXPECT_FALSE(CheckOnScreen(entity, nullptr)); // no camera at all
    Vector2 origin{ 0, 0 };
    AddCamera(&origin, 0, 0, true);
    // No pass runs here to refresh the camera, so its position is filled in by hand.
    cameras[0].position = origin;
    EXPECT_TRUE(CheckOnScreen(entity, nullptr));
    EXPECT_FALSE(CheckOnScreen(entity, &narrow));
    EXPECT_FALSE(CheckOnScreen(nullptr, &narrow));
    EXPECT_TRUE(CheckPosOnScreen(&entity->position, &entity->updateRange));
    // A missing position or range counts as off screen.
    EXPECT_FALSE(CheckPosOnScreen(nullptr, &narrow));
    EXPECT_FALSE(CheckPosOnScreen(&entity->position, nullptr));
}

// ---------------------------------------------------------------------------------------------
// Processing passes

class ProcessingTest : public EntityTest
{
protected:
    uint16 logged = 0;

    // Each slot stands for one rule of the passes: an activity mode, an undrawn entity, an extra
    // type group or a free slot. The tests below spell out these slot numbers, so a change here
    // shifts their expectations.
    void SetUp() override
    {
        EntityTest::SetUp();
        // The static record is always active, which makes "A.static" open the log in all three
        // kinds of play.
        logged = AddClass("A", true, ACTIVE_ALWAYS);
        Place(70, logged, ACTIVE_ALWAYS, 3);
        Place(71, logged, ACTIVE_NORMAL, 3);
        Place(72, logged, ACTIVE_PAUSED, 4);
        Place(73, logged, ACTIVE_NEVER, 3);
        Place(74, logged, ACTIVE_NORMAL, 16, false); // never drawn, joins no type group
        // Place has no parameter for the group, so it is set on the returned entity. Group 257 is
        // entered in addition to group 0 and the class's own group.
        Place(75, logged, ACTIVE_NORMAL, 15)->group = 257;
        Place(76, 0, ACTIVE_ALWAYS, 2)->inRange = true; // a free slot
        LogModCallbacks();
    }

    // Reads the slots through Slot(), so after this check the next pass looks at the whole table
    // again. It has no place in a test about slots being skipped.
    static void ExpectAllOnScreenCleared()
    {
        for (int32 slot = 0; slot < ENTITY_COUNT; ++slot)
            if (Slot(slot)->onScreen)
                ADD_FAILURE() << "onScreen left set in slot " << slot;
    }
};

TEST_F(ProcessingTest, NormalPlayRunsInRangeEntitiesAndRebuildsTheGroups)
{
    ProcessObjects();

    // Each stage goes through all slots before the next begins, with a mod callback closing it.
    // Slots 72 and 73 are missing because of their modes. Slot 74 does run: having no draw group
    // and no interaction keeps it out of the lists, not out of the updates. No "A.draw" appears,
    // as this call only queues entities for drawing.
    EXPECT_EQ(calls, (Calls{ "A.static", "mod5:1", "A.update:70", "A.update:71", "A.update:74", "A.update:75", "mod3:1", "A.late:70",
                             "A.late:71", "A.late:74", "A.late:75", "mod4:1" }));
    EXPECT_EQ(DrawEntries(3), (Slots{ 70, 71 }));
    EXPECT_EQ(DrawEntries(4), Slots{});
    EXPECT_EQ(DrawEntries(15), Slots{ 75 });
    EXPECT_EQ(DrawEntries(2), Slots{}); // the free slot never enters
    // Group 0 collects the interacting in-range entities of any class, so 74 is absent here too.
    EXPECT_EQ(GroupEntries(0), (Slots{ 70, 71, 75 }));
    EXPECT_EQ(GroupEntries(logged), (Slots{ 70, 71, 75 }));
    EXPECT_EQ(GroupEntries(257), Slots{ 75 });
    EXPECT_FALSE(Slot(76)->inRange);
    ExpectAllOnScreenCleared();

    // With true the count comes from the type group built by the last pass; with false it covers
    // the slots of the class whatever their state, here 70 to 75.
    EXPECT_EQ(GetEntityCount(logged, true), 3);
    EXPECT_EQ(GetEntityCount(logged, false), 6);
    EXPECT_EQ(GetEntityCount(256, false), 0);
}

TEST_F(ProcessingTest, SlotsAtRestAreSkippedUntilTheEngineFillsOrHandsThemOut)
{
    // Two frames bring the empty slots to rest, and the passes skip them from then on; yet a pass
    // still ends on the last slot, and every way the engine fills or hands out a slot makes it take
    // part again. The slots are written here through the table itself, as game logic holding an
    // entity pointer would.
    auto raw = [](int32 slot) { return &objectEntityList[slot].header; };
    // The setup reached its slots through GetEntity, so the first frame still has to look at them
    // again. The second one settles the empty slots.
    ProcessObjects();
    ProcessObjects();
    EXPECT_EQ(sceneInfo.entitySlot, ENTITY_COUNT - 1);
    EXPECT_EQ(sceneInfo.entity, raw(ENTITY_COUNT - 1));

    Entity *created = CreateEntity(logged, nullptr, 0, 0);
    ASSERT_EQ(created, raw(TEMPENTITY_START));
    // Class A has a create callback, and it leaves active at the zero from clearing. Without this
    // line the entity would never be in range.
    created->active = ACTIVE_NORMAL;
    ResetEntitySlot(300, logged, nullptr);
    raw(300)->active = ACTIVE_NORMAL;
    ResetEntity(raw(400), logged, nullptr);
    raw(400)->active = ACTIVE_NORMAL;
    // Copied after the source became active, so slot 500 needs no further setup to run.
    CopyEntity(raw(500), created, false);
    // Being handed out by GetEntity is enough for the slot to take part again, even though its
    // fields are written afterwards through the plain pointer.
    Entity *handed   = &GetEntity(600)->header;
    handed->classID  = logged;
    handed->active   = ACTIVE_NORMAL;
    // Drawn on a screen, then emptied in place: the next late update still clears its onScreen.
    raw(71)->onScreen = 1;
    raw(71)->classID  = 0;

    // An update that creates an entity ahead of the pass: it runs in the same pass.
    names.emplace_back("Spawner");
    // AddClass offers logging callbacks only, so a class with its own update repeats its steps by
    // hand: keep the name, register, take the next scene index and enter it in the stage list.
    RegisterObject_STD(nullptr, names.back().c_str(), 0x200, 4, [this]() {
        calls.push_back("Spawner:" + std::to_string(sceneInfo.entitySlot));
        // Slot 2112 is occupied by then, so the search moves on to 2113. That is ahead of slot
        // 1000, so the running pass still reaches it.
        CreateEntity(logged, nullptr, 0, 0)->active = ACTIVE_NORMAL;
    }, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    const uint16 spawner         = sceneInfo.classCount++;
    stageObjectIDs[spawner]      = objectClassCount - 1;
    ResetEntitySlot(1000, spawner, nullptr);
    raw(1000)->active = ACTIVE_NORMAL;

    // Removes the entries of the first two frames and of the create callbacks.
    calls.clear();
    ProcessObjects();
    Calls updates;
    for (const std::string &call : calls)
        if (call.find(".update") != std::string::npos || call.find("Spawner") != std::string::npos)
            updates.push_back(call);
    // Slot 71 is gone because it was emptied, while the rest of the original population goes on as
    // before.
    EXPECT_EQ(updates, (Calls{ "A.update:70", "A.update:74", "A.update:75", "A.update:300", "A.update:400", "A.update:500", "A.update:600",
                               "Spawner:1000", "A.update:2112", "A.update:2113" }));
    EXPECT_EQ(raw(71)->onScreen, 0);
    EXPECT_FALSE(raw(71)->inRange);
    EXPECT_EQ(sceneInfo.entitySlot, ENTITY_COUNT - 1);
}

TEST_F(ProcessingTest, PausedPlayRunsOnlyAlwaysAndPausedEntitiesAndKeepsTheGroups)
{
    ProcessObjects();
    Slots group0 = GroupEntries(0);
    // The type groups were built while 71 still interacted. If paused play rebuilt them, 71 would
    // drop out.
    Slot(71)->interaction = false; // would change a rebuilt group
    calls.clear();

    ProcessPausedObjects();
    EXPECT_EQ(calls, (Calls{ "A.static", "mod5:2", "A.update:70", "A.update:72", "mod3:2", "A.late:70", "A.late:72", "mod4:2" }));
    // The draw groups, unlike the type groups, are rebuilt from the entities this pass ran: 71
    // leaves group 3 and 72 enters group 4.
    EXPECT_EQ(DrawEntries(3), Slots{ 70 });
    EXPECT_EQ(DrawEntries(4), Slots{ 72 });
    EXPECT_EQ(DrawEntries(15), Slots{});
    EXPECT_EQ(GroupEntries(0), group0);
    ExpectAllOnScreenCleared();
}

TEST_F(ProcessingTest, FrozenPlayUpdatesOnlyAlwaysEntitiesButDrawsEveryInRangeOne)
{
    Slot(77)->classID = logged; // mode above 7 already in range: drawn, not updated
    Slot(77)->active  = 9;
    Slot(77)->inRange = true;
    Slot(77)->drawGroup = 3;
    Slot(77)->interaction = true;

    // The first frame of the test, so whether 71 and 75 are in range is worked out by the frozen
    // pass itself and not taken over from a normal one.
    ProcessFrozenObjects();
    EXPECT_EQ(calls, (Calls{ "A.static", "mod5:3", "A.update:70", "mod3:3", "A.late:70", "mod4:3" }));
    EXPECT_EQ(DrawEntries(3), (Slots{ 70, 71, 77 }));
    EXPECT_EQ(DrawEntries(4), Slots{}); // mode 3 is never in range here
    EXPECT_EQ(DrawEntries(15), Slots{ 75 });
    // Frozen play rebuilds the type groups, so the newcomer 77 is listed.
    EXPECT_EQ(GroupEntries(0), (Slots{ 70, 71, 75, 77 }));
    EXPECT_EQ(GroupEntries(logged), (Slots{ 70, 71, 75, 77 }));
    EXPECT_EQ(GroupEntries(257), Slots{ 75 });
    ExpectAllOnScreenCleared();
}

// The class's static record has an active value of its own, with the same meaning as an entity's
// mode: 1 runs in any play, 2 in normal play, 3 in paused and frozen play. The values 0 and 4 run
// in none.
TEST_F(EntityTest, StaticUpdatesFollowTheRecordsActiveValue)
{
    // Record active value -> ran in normal, paused, frozen play.
    const struct {
        uint8 active;
        bool normal, paused, frozen;
    } cases[] = { { 0, false, false, false }, { 1, true, true, true }, { 2, true, false, false }, { 3, false, true, true }, { 4, false, false, false } };

    for (const auto &c : cases) {
        SCOPED_TRACE((int)c.active);
        ResetScene();
        AddClass("S", true, c.active);
        // If this class were run, its entry would make the log differ from the single expected
        // one.
        AddClass("NoRecord", true); // a class without a static record is passed over
        ProcessObjects();
        // Compares two truth values: false stands for any log other than exactly one "S.static",
        // the empty one included.
        EXPECT_EQ(calls == Calls{ "S.static" }, c.normal);
        calls.clear();
        ProcessPausedObjects();
        EXPECT_EQ(calls == Calls{ "S.static" }, c.paused);
        calls.clear();
        ProcessFrozenObjects();
        EXPECT_EQ(calls == Calls{ "S.static" }, c.frozen);
    }
}

TEST_F(EntityTest, TheEngineGoesOnWithTheEntityAndSlotACallbackLeaves)
{
    uint16 plain = AddClass("Plain", true);
    for (int32 slot = 81; slot <= 96; ++slot) Place(slot, plain, ACTIVE_NORMAL, 1);
    // Overwrites one slot of the row just placed, giving it a draw group of its own so that its
    // entry can be told apart.
    Place(90, plain, ACTIVE_NORMAL, 5);

    names.emplace_back("Jump");
    // Callbacks may rewrite the engine's current slot and entity. After each update the engine
    // reads both again, enters that entity into its draw group and goes on from that slot.
    RegisterObject_STD(nullptr, names.back().c_str(), 0x200, 4, [this]() {
        if (sceneInfo.entitySlot == 80) {
            sceneInfo.entitySlot = 90;
            sceneInfo.entity     = Slot(90);
        }
        else if (sceneInfo.entitySlot == 94) {
            sceneInfo.entity = nullptr; // falls back to the slot's own entity
        }
        calls.push_back("Jump");
    }, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    uint16 jump           = sceneInfo.classCount++;
    stageObjectIDs[jump]  = objectClassCount - 1;
    Place(80, jump, ACTIVE_NORMAL, 1);
    Place(94, jump, ACTIVE_NORMAL, 2);

    ProcessObjects();
    // Slots 81-89 were skipped by the update pass and 90 went into its own group 5; at 94 the lost
    // entity pointer fell back to the slot's own entity.
    Calls updates;
    for (const std::string &call : calls)
        if (call.find(".update") != std::string::npos || call == "Jump")
            updates.push_back(call);
    // After the jump from 80 to 90 the pass goes on at 91, so 90 is entered into its group without
    // having been updated itself.
    EXPECT_EQ(updates, (Calls{ "Jump", "Plain.update:91", "Plain.update:92", "Plain.update:93", "Jump", "Plain.update:95", "Plain.update:96" }));
    EXPECT_EQ(DrawEntries(5), Slots{ 90 });
    EXPECT_EQ(DrawEntries(2), Slots{ 94 });
    // Slot 80 is missing as well: once it had moved the engine on to 90, nothing was left to enter
    // it into group 1.
    EXPECT_EQ(DrawEntries(1), (Slots{ 91, 92, 93, 95, 96 }));
}

TEST_F(EntityTest, ASlotNumberPastTheTableEndsThePass)
{
    uint16 plain = AddClass("Plain", true);
    names.emplace_back("Runaway");
    // 5000 is outside the 2368 slots. Here it is not clamped, as GetEntity would do, but ends the
    // loop.
    RegisterObject_STD(nullptr, names.back().c_str(), 0x200, 4, []() { sceneInfo.entitySlot = 5000; }, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr);
    uint16 runaway          = sceneInfo.classCount++;
    stageObjectIDs[runaway] = objectClassCount - 1;
    Place(100, runaway, ACTIVE_NORMAL, 1);
    Slot(100)->inRange = false;
    Place(101, plain, ACTIVE_NORMAL, 1);

    ProcessObjects();
    EXPECT_EQ(DrawEntries(1), Slots{}); // neither slot 5000 nor the rest of the pass
    for (const std::string &call : calls) EXPECT_EQ(call.find(".update"), std::string::npos) << call;
}

TEST_F(EntityTest, ClassIndicesThatNameNoClassRunNothing)
{
    // An index can fail to name a class in two ways: it lies beyond the scene's list, as 40 does,
    // or its list entry points past the registered classes, as index 2 does.
    Place(100, 40, ACTIVE_NORMAL, 1);  // beyond the scene's class list
    stageObjectIDs[2]    = 900;       // a list entry past the registered classes
    sceneInfo.classCount = 3;
    Place(101, 2, ACTIVE_NORMAL, 1);

    ProcessObjects();
    ProcessPausedObjects();
    ProcessFrozenObjects();
    EXPECT_EQ(GetSceneClass(40), nullptr);
    EXPECT_EQ(GetSceneClass(2), nullptr);
    // The frozen pass ran last and rebuilt the draw groups. After the paused one alone, these
    // normal-mode entities would not be listed.
    EXPECT_EQ(DrawEntries(1), (Slots{ 100, 101 })); // they still take part as objects without callbacks
}

TEST_F(EntityTest, InitObjectsLoadsClassesCreatesEntitiesAndAddsTheDefaultCamera)
{
    uint16 logged = AddClass("A", true);
    // Logs whether a data pointer was passed, so the plain "mod2" below also shows that this
    // callback gets null.
    AddModCallback_STD(MODCB_STAGELOADED, [this](void *data) { calls.push_back(data ? "mod2:data" : "mod2"); });
    Place(70, logged, ACTIVE_NORMAL)->interaction = false;
    Place(2200, logged, ACTIVE_NORMAL)->interaction = false;
    // Start values that differ from the expected ones, so the reset of createSlot and the slots
    // logged by create can come only from InitObjects.
    sceneInfo.createSlot = 2300;
    sceneInfo.entitySlot = 9;
    screens[0].center    = { 212, 120 };

    InitObjects();
    // Classes load before any entity is created, with the mod callback in between, so a create
    // callback can rely on what the stage load set up. Entities follow in slot order, the
    // temporary zone included.
    EXPECT_EQ(calls, (Calls{ "A.stageLoad", "mod2", "A.create:70", "A.create:2200" }));
    EXPECT_TRUE(Slot(70)->interaction);
    EXPECT_TRUE(Slot(2200)->interaction);
    EXPECT_EQ(sceneInfo.createSlot, TEMPENTITY_START);
    EXPECT_EQ(sceneInfo.state, STATE_RUNNING);
    ASSERT_EQ(cameraCount, 1);
    // The default camera holds the address of the screen position, so it follows the screen
    // without being added again. That position is in whole pixels, hence worldRelative is false,
    // while the centre is shifted to world units once, here.
    EXPECT_EQ(cameras[0].targetPos, &screens[0].position);
    EXPECT_EQ(cameras[0].offset.x, 212 << 16);
    EXPECT_EQ(cameras[0].offset.y, 120 << 16);
    EXPECT_FALSE(cameras[0].worldRelative);

    // The default camera's offset widens a radius of 0x10000 to thousands of pixels.
    screens[0].position = { 0, 0 };
    Entity *far         = Place(100, logged, ACTIVE_RBOUNDS);
    far->position       = { 3000 << 16, 0 };
    // The range plus offset.x gives 213 * 0x10000 = 13959168, which is above 3000 squared,
    // 9000000.
    far->updateRange    = { 0x10000, 0 };
    ProcessObjects();
    EXPECT_TRUE(far->inRange);
}

TEST_F(EntityTest, InitObjectsKeepsTheCamerasAStageLoadAdded)
{
    // Static, so the lambda can use it without a capture and the address the camera keeps stays
    // valid after the test body ends.
    static Vector2 target{ 0, 0 };
    RegisterObject_STD(nullptr, "Cam", 0x200, 4, nullptr, nullptr, nullptr, nullptr, nullptr, []() { AddCamera(&target, 5, 6, true); },
                       nullptr, nullptr, nullptr, nullptr);
    stageObjectIDs[sceneInfo.classCount++] = objectClassCount - 1;

    InitObjects();
    // One camera and not two: the default one is added only when the stage load left none.
    ASSERT_EQ(cameraCount, 1);
    EXPECT_EQ(cameras[0].targetPos, &target);
}

// ---------------------------------------------------------------------------------------------
// Creation, reset and copy

TEST_F(EntityTest, CreateEntityTakesFreeTemporarySlotsThenOverwritesAfter16Steps)
{
    uint16 plain = AddClass("Plain", false);
    std::vector<int32> slots;
    // The zone from 2112 to 2367 holds 256 entities, so the last 44 rounds have to overwrite.
    for (int32 i = 0; i < 300; ++i) {
        slots.push_back(GetEntitySlot((EntityBase *)CreateEntity(plain, nullptr, i, 0)));
        // Each entity carries its round number as x. Slot 2127 was first filled in round 15, so
        // reading 256 there proves it was replaced.
        if (i == 256) {
            EXPECT_EQ(Slot(slots.back())->position.x, 256); // the overwritten entity is the new one
        }
    }

    EXPECT_EQ(slots[0], 2112);
    EXPECT_EQ(slots[1], 2113);
    EXPECT_EQ(slots[255], 2367);
    // The zone is full: 16 steps from 2367 (wrapping to 2112) reach 2127, which is overwritten.
    EXPECT_EQ(slots[256], 2127);
    EXPECT_EQ(slots[257], 2143);
    for (int32 slot : slots) EXPECT_GE(slot, TEMPENTITY_START);
}

// The search starts at createSlot and steps forward, wrapping from 2367 to 2112, until it finds a
// free slot; after 16 steps it also accepts an occupied slot that is not permanent. With 2113 to
// 2130 permanent, the 16th step lands on 2128, which must not be taken, so it goes on to the free
// 2131. If the whole zone is permanent, 256 steps lead back to 2112.
TEST_F(EntityTest, CreateEntitySearchRules)
{
    uint16 plain = AddClass("Plain", false);
    const struct {
        const char *what;
        uint16 createSlot;
        std::vector<int32> occupied;  // non-permanent
        std::vector<int32> permanent; // occupied and permanent
        bool32 allPermanent;
        int32 expected;
        // A search that steps stores the slot it ends on. A free start slot is taken without a
        // store, which is why 5000 stays in place in the last case.
        int32 expectedCreateSlot;
    } cases[] = {
        { "free start slot is taken, createSlot stays", 2200, {}, {}, false, 2200, 2200 },
        { "occupied start steps to the next free slot", 2200, { 2200, 2201 }, {}, false, 2202, 2202 },
        { "permanent slots are passed over", 2200, { 2200 }, { 2201, 2202, 2203 }, false, 2204, 2204 },
        { "wraps from the last slot", 2366, { 2366, 2367 }, {}, false, 2112, 2112 },
        { "overwrites the 17th occupied slot", 2112, { 2112, 2113, 2114, 2115, 2116, 2117, 2118, 2119, 2120, 2121, 2122, 2123, 2124, 2125,
                                                       2126, 2127, 2128 },
          {}, false, 2128, 2128 },
        { "permanent slots are never overwritten after 16 steps", 2112, { 2112 },
          { 2113, 2114, 2115, 2116, 2117, 2118, 2119, 2120, 2121, 2122, 2123, 2124, 2125, 2126, 2127, 2128, 2129, 2130 }, false, 2131, 2131 },
        { "after 256 permanent slots the next one is taken", 2112, {}, {}, true, 2112, 2112 },
        { "a createSlot outside the table starts at 2112", 5000, {}, {}, false, 2112, 5000 },
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case describes the whole zone, so entities from the case before must not remain.
        memset(objectEntityList, 0, sizeof(objectEntityList));
        for (int32 slot : c.occupied) Slot(slot)->classID = plain;
        for (int32 slot : c.permanent) {
            Slot(slot)->classID     = plain;
            Slot(slot)->isPermanent = true;
        }
        if (c.allPermanent) {
            for (int32 slot = TEMPENTITY_START; slot < ENTITY_COUNT; ++slot) {
                Slot(slot)->classID     = plain;
                Slot(slot)->isPermanent = true;
            }
        }
        sceneInfo.createSlot = c.createSlot;
        Entity *entity       = CreateEntity(plain, nullptr, 7, 8);
        EXPECT_EQ(GetEntitySlot((EntityBase *)entity), c.expected);
        EXPECT_EQ(sceneInfo.createSlot, c.expectedCreateSlot);
        EXPECT_EQ(entity->position.x, 7);
        // Creating clears the header, so a new entity is not permanent even when it replaced one
        // that was.
        EXPECT_FALSE(entity->isPermanent);
    }
}

TEST_F(EntityTest, CreateEntityRunsCreateBeforeTheClassIndexIsSet)
{
    struct Seen {
        uint16 classID;
        int32 x, y;
        bool32 interaction;
        void *data;
        int32 counter;
        Entity *entity;
    } seen{};
    // The create callback has no captures, so it reaches the local result through this static
    // pointer.
    static Seen *out;
    out = &seen;
    names.emplace_back("Maker");
    RegisterObject_STD(nullptr, names.back().c_str(), 0x200, 4, nullptr, nullptr, nullptr, nullptr, [](void *data) {
        Entity *self = sceneInfo.entity;
        *out         = { self->classID, self->position.x, self->position.y, self->interaction, data, (int32)SuperLevelCount(inheritLevel), self };
        self->active = ACTIVE_BOUNDS;
    }, nullptr, nullptr, nullptr, nullptr, nullptr);
    uint16 maker          = sceneInfo.classCount++;
    stageObjectIDs[maker] = objectClassCount - 1;

    inheritLevel            = 2;
    // The callback must see a count of 0 at the current level, and the 5 must be back afterwards:
    // creating an entity inside an inherited call must not disturb that call's own count.
    SuperLevelCount(2)      = 5;
    Entity *current         = Slot(3);
    sceneInfo.entity        = current;
    sceneInfo.entitySlot    = 3;
    int token               = 0;
    Entity *entity          = CreateEntity(maker, &token, 0x10000, -0x20000);

    EXPECT_EQ(seen.entity, entity);
    // While create runs the slot still has class index 0, so a create callback cannot learn its
    // class from its own entity. Position and interaction are already set.
    EXPECT_EQ(seen.classID, 0);
    EXPECT_EQ(seen.x, 0x10000);
    EXPECT_EQ(seen.y, -0x20000);
    EXPECT_TRUE(seen.interaction);
    EXPECT_EQ(seen.data, &token);
    EXPECT_EQ(seen.counter, 0);
    EXPECT_EQ(SuperLevelCount(2), 5u);
    EXPECT_EQ(entity->classID, maker);
    EXPECT_EQ(entity->active, ACTIVE_BOUNDS);
    // With a create callback, visible and active are left to it. The defaults checked below apply
    // only without one.
    EXPECT_FALSE(entity->visible);
    // The caller's entity is current again, so an update can create others and carry on with its
    // own.
    EXPECT_EQ(sceneInfo.entity, current);
    EXPECT_EQ(sceneInfo.entitySlot, 3);

    // Without create: active 2 and visible; an index naming no class is created the same way.
    for (uint16 classID : { AddClass("Bare", false), (uint16)700 }) {
        Entity *bare = CreateEntity(classID, nullptr, 1, 2);
        EXPECT_EQ(bare->classID, classID);
        EXPECT_EQ(bare->active, ACTIVE_NORMAL);
        EXPECT_TRUE(bare->visible);
        EXPECT_TRUE(bare->interaction);
    }
}

// The cleared length is the class size, raised to the 96-byte header and cut to the 2152-byte
// slot: 50 and 0 give 96, and 3000 gives 2152.
TEST_F(EntityTest, CreateAndResetClearTheClassSizeButAlwaysTheHeader)
{
    const struct {
        uint32 size;
        uint32 cleared;
    } cases[] = { { 0x200, 0x200 }, { 50, 96 }, { 0, 96 }, { 2152, 2152 }, { 3000, 2152 } };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        uint16 classID = AddClass("Sized", false, -1, c.size);
        for (int32 how = 0; how < 3; ++how) {
            EntityBase *slot = &objectEntityList[ENTITY_COUNT - 1]; // the last slot: clearing stops at the table's end
            memset(slot, 0xAB, sizeof(EntityBase));
            // The fill would make the slot look occupied and permanent. With both fields zero,
            // CreateEntity takes the start slot at once.
            slot->header.isPermanent = false;
            slot->header.classID     = 0;
            sceneInfo.createSlot     = ENTITY_COUNT - 1;
            if (how == 0)
                CreateEntity(classID, nullptr, 0, 0);
            else if (how == 1)
                ResetEntity(&slot->header, classID, nullptr);
            else
                ResetEntitySlot(ENTITY_COUNT - 1, classID, nullptr);

            const uint8 *bytes = (const uint8 *)slot;
            // Stays at the slot size when no filler byte is left, which is the expected result for
            // sizes of 2152 and above.
            uint32 firstKept   = ENTITY_SIZE;
            // Starts behind the header, whose fields are partly set again after clearing. Two
            // header fields that keep their zero are checked separately below.
            for (uint32 i = sizeof(Entity); i < ENTITY_SIZE; ++i) {
                if (bytes[i] == 0xAB) {
                    firstKept = i;
                    break;
                }
            }
            EXPECT_EQ(firstKept, c.cleared) << "way " << how;
            EXPECT_EQ(slot->header.drawGroup, 0) << "way " << how;
            EXPECT_EQ(slot->header.onScreen, 0) << "way " << how;
        }
    }
}

TEST_F(EntityTest, ResetEntityAndResetEntitySlot)
{
    uint16 bare   = AddClass("Bare", false);
    uint16 logged = AddClass("A", true);

    Entity *entity   = Place(300, bare, ACTIVE_NORMAL, 3);
    entity->visible  = true;
    sceneInfo.entitySlot = 12;
    // Unlike CreateEntity, a reset without a create callback gives no defaults: interaction,
    // active and visible stay at the zero from clearing.
    ResetEntity(entity, bare, nullptr);
    EXPECT_EQ(entity->classID, bare);
    EXPECT_FALSE(entity->interaction); // without create only the class index is set
    EXPECT_EQ(entity->active, 0);
    EXPECT_FALSE(entity->visible);

    sceneInfo.entity = Slot(12);
    ResetEntity(entity, logged, nullptr);
    // The entity sits in slot 300, yet create sees 12. During a reset only the current entity is
    // switched, so a create callback must not take entitySlot for its own slot here.
    EXPECT_EQ(calls, Calls{ "A.create:12" }); // entitySlot is not changed
    EXPECT_EQ(entity->classID, logged);
    EXPECT_TRUE(entity->interaction);
    EXPECT_EQ(sceneInfo.entity, Slot(12));

    // The slot number is clamped like in GetEntity, so the last slot is the one reset.
    ResetEntitySlot(5000, logged, nullptr);
    EXPECT_EQ(Slot(2367)->classID, logged);
    ResetEntity(nullptr, logged, nullptr);
    EXPECT_EQ(sceneInfo.entitySlot, 12);

    // Resetting to class 0 frees the slot: cleared whole, then interaction and active set.
    memset(&objectEntityList[400], 0x5A, sizeof(EntityBase));
    ResetEntitySlot(400, 0, nullptr);
    EntityBase expected{};
    expected.header.interaction = true;
    expected.header.active      = ACTIVE_ALWAYS;
    // Comparing the whole slot shows that no byte of the fill survived beyond the two fields set.
    EXPECT_EQ(memcmp(&objectEntityList[400], &expected, sizeof(EntityBase)), 0);
}

TEST_F(EntityTest, CopyEntityMovesWholeSlots)
{
    memset(&objectEntityList[100], 0x11, sizeof(EntityBase));
    memset(&objectEntityList[200], 0x22, sizeof(EntityBase));
    CopyEntity(&objectEntityList[200], &objectEntityList[100], false);
    EXPECT_EQ(memcmp(&objectEntityList[200], &objectEntityList[100], sizeof(EntityBase)), 0);

    CopyEntity(&objectEntityList[300], &objectEntityList[100], true);
    EntityBase empty{};
    EXPECT_EQ(memcmp(&objectEntityList[100], &empty, sizeof(EntityBase)), 0);
    // A byte far behind the header, which shows that the copy takes the full slot and not a
    // class-sized part.
    EXPECT_EQ(objectEntityList[300].data[2000], 0x11);

    CopyEntity(nullptr, &objectEntityList[300], true);
    // With no destination the source is not cleared either, although clearing was asked for;
    // otherwise its contents would be lost.
    CopyEntity(&objectEntityList[300], nullptr, true);
    EXPECT_EQ(objectEntityList[300].data[2000], 0x11);

    // A pointer into the last slot never copies or clears past the table.
    uint8 *inside = (uint8 *)&objectEntityList[ENTITY_COUNT - 1] + 1000;
    CopyEntity(inside, &objectEntityList[300], true);
    // From 1000 bytes into the last slot, 1152 bytes remain up to the end of the table. Index 2152
    // - 1001 = 1151 is the last of them, so the copy went right up to the end.
    EXPECT_EQ(inside[ENTITY_SIZE - 1001], 0x11);
}

// ---------------------------------------------------------------------------------------------
// Walks and type groups

class WalkTest : public EntityTest
{
protected:
    uint16 red = 0, blue = 0;

    void SetUp() override
    {
        EntityTest::SetUp();
        red  = AddClass("Red", false);
        blue = AddClass("Blue", false);
        for (int32 slot : { 70, 72, 74 }) Place(slot, red, ACTIVE_NORMAL);
        for (int32 slot : { 71, 73 }) Place(slot, blue, ACTIVE_NORMAL);
        Place(75, red, ACTIVE_NEVER); // not in range: only GetAllEntities finds it
        Place(76, blue, ACTIVE_NORMAL)->group = 258;
        Place(77, red, ACTIVE_NORMAL, 0, false)->group = 258; // no interaction: in no type group
        // Builds the type groups that the walks read. A test that places more entities has to run
        // another frame before they show up there.
        ProcessObjects();
    }

    // The number of walks still open, zero when each has ended or been broken off.
    static int32 Depth() { return (int32)(foreachStackPtr - foreachStackList); }

    // A walk starts when the pointer is null; each further call moves it to the next entity. When
    // the walk runs out, the call returns false and takes its own entry off the stack.
    template <typename Walk> static Slots Collect(Walk walk)
    {
        Slots slots;
        Entity *entity = nullptr;
        while (walk(&entity)) slots.push_back(GetEntitySlot((EntityBase *)entity));
        return slots;
    }
};

TEST_F(WalkTest, TypeGroupsHoldInRangeInteractingEntities)
{
    EXPECT_EQ(GroupEntries(0), (Slots{ 70, 71, 72, 73, 74, 76 }));
    EXPECT_EQ(GroupEntries(red), (Slots{ 70, 72, 74 }));
    EXPECT_EQ(GroupEntries(blue), (Slots{ 71, 73, 76 }));
    EXPECT_EQ(GroupEntries(258), Slots{ 76 });

    // A class index of 260 or more enters group 0 only.
    Place(78, 300, ACTIVE_NORMAL);
    ProcessObjects();
    EXPECT_EQ(GroupEntries(0).back(), 78);
    // Checks that the out-of-range class index did not spill into another class's group.
    EXPECT_EQ(GetEntityCount(red, true), 3);
}

TEST_F(WalkTest, WalksYieldTheirEntitiesAndNestAndBreak)
{
    EXPECT_EQ(Collect([&](Entity **e) { return GetActiveEntities(red, e); }), (Slots{ 70, 72, 74 }));
    // This walk goes over the slots and not over a type group, so it also finds 75, out of range,
    // and 77, without interaction.
    EXPECT_EQ(Collect([&](Entity **e) { return GetAllEntities(red, e); }), (Slots{ 70, 72, 74, 75, 77 }));
    EXPECT_EQ(Collect([&](Entity **e) { return GetGroupEntities(258, (void **)e); }), Slots{ 76 });
    EXPECT_EQ(Collect([&](Entity **e) { return GetActiveEntities(0, e); }), Slots{}); // only entries whose class index is 0
    EXPECT_EQ(Depth(), 0);

    // Nested: every red with every blue, the inner walk broken off after its first entity each time.
    std::vector<std::pair<uint16, uint16>> pairs;
    Entity *outer = nullptr;
    while (GetActiveEntities(red, &outer)) {
        Entity *inner = nullptr;
        while (GetAllEntities(blue, &inner)) {
            pairs.push_back({ GetEntitySlot((EntityBase *)outer), GetEntitySlot((EntityBase *)inner) });
            EXPECT_EQ(Depth(), 2);
            // Needed before leaving a walk early. A plain break would leave the inner entry on top
            // of the stack, where the outer walk's next call would find it instead of its own.
            BreakForeachLoop();
            break;
        }
    }
    EXPECT_EQ(pairs, (std::vector<std::pair<uint16, uint16>>{ { 70, 71 }, { 72, 71 }, { 74, 71 } }));
    EXPECT_EQ(Depth(), 0);
}

TEST_F(WalkTest, EntitiesResetAfterTheGroupsWereBuiltAreSkipped)
{
    // Slot 72 stays listed in the red group until the next pass, so the walk compares each entry's
    // current class index and passes over 72. The blue walk misses it too, as it was never entered
    // there.
    ResetEntitySlot(72, blue, nullptr);
    EXPECT_EQ(Collect([&](Entity **e) { return GetActiveEntities(red, e); }), (Slots{ 70, 74 }));
    EXPECT_EQ(Collect([&](Entity **e) { return GetActiveEntities(blue, e); }), (Slots{ 71, 73, 76 }));
}

TEST_F(WalkTest, TheWalkStackIsBounded)
{
    // Refused at once, stack untouched.
    Entity *entity = nullptr;
    EXPECT_FALSE(GetActiveEntities(TYPEGROUP_COUNT, &entity));
    EXPECT_FALSE(GetGroupEntities(TYPEGROUP_COUNT, (void **)&entity));
    EXPECT_FALSE(GetAllEntities(OBJECT_COUNT, &entity));
    EXPECT_FALSE(GetActiveEntities(red, nullptr));
    EXPECT_EQ(Depth(), 0);

    // Breaking or continuing without an open walk does nothing.
    BreakForeachLoop();
    EXPECT_EQ(Depth(), 0);
    // A pointer that is not null asks to continue a walk, and with none open the call just returns
    // false.
    entity = Slot(70);
    EXPECT_FALSE(GetActiveEntities(red, &entity));
    EXPECT_EQ(Depth(), 0);

    // 1023 walks can be open at once; the next one is refused without touching the stack.
    std::vector<Entity *> walkers(FOREACH_STACK_COUNT, nullptr);
    // Each pointer starts out null, so each call opens a new walk, and none is taken far enough to
    // close itself.
    for (int32 i = 0; i < FOREACH_STACK_COUNT - 1; ++i) ASSERT_TRUE(GetAllEntities(red, &walkers[i])) << i;
    EXPECT_EQ(Depth(), FOREACH_STACK_COUNT - 1);
    EXPECT_FALSE(GetAllEntities(red, &walkers.back()));
    // A refused walk leaves the caller's pointer null as well.
    EXPECT_EQ(walkers.back(), nullptr);
    EXPECT_EQ(Depth(), FOREACH_STACK_COUNT - 1);

    // The innermost walk still continues, then everything unwinds.
    EXPECT_TRUE(GetAllEntities(red, &walkers[FOREACH_STACK_COUNT - 2]));
    // The walk had yielded 70 when it was opened, so continuing it gives the next red slot.
    EXPECT_EQ(GetEntitySlot((EntityBase *)walkers[FOREACH_STACK_COUNT - 2]), 72);
    // Six more breaks than open walks, which shows that the surplus ones do not push the pointer
    // below the start of the stack.
    for (int32 i = 0; i < FOREACH_STACK_COUNT + 5; ++i) BreakForeachLoop();
    EXPECT_EQ(Depth(), 0);
}

// ---------------------------------------------------------------------------------------------
// Queries

TEST_F(EntityTest, FindObjectStateAndStageObjects)
{
    uint16 red = AddClass("Red", false);
    EXPECT_EQ(FindObject("Red"), red);
    EXPECT_EQ(FindObject(":DevOutput:"), 1);
    // Not found gives 0, which is also the index of the scene's first built-in class.
    EXPECT_EQ(FindObject("Missing"), 0);
    EXPECT_EQ(FindObject(nullptr), 0);

    const struct {
        // Stepping is the value 4 added to a state from 0 to 3, and setting another of those
        // states keeps it: 5 is 1 + 4, so setting 3 gives 7. From 1 there is nothing to keep, and
        // setting 2 gives 2.
        uint8 before, set, after;
    } states[] = { { 1, 2, 2 }, { 5, 3, 7 }, { 6, 1, 5 }, { 4, 0, 4 }, { 0, 9, 9 },
                   // While stepping, the menu, a video and the error screens are themselves, and the
                   // fatal and finished states (which share the step bit) step nothing that follows.
                   { 5, 8, 8 }, { 6, 9, 9 }, { 7, 11, 11 }, { 12, 1, 1 }, { 14, 2, 2 } };
    for (const auto &s : states) {
        sceneInfo.state = s.before;
        SetEngineState(s.set);
        EXPECT_EQ(sceneInfo.state, s.after);
    }
    SetGameFinished();
    EXPECT_EQ(sceneInfo.state, STATE_FINISHED);

    Object record{};
    // Both pointers are set first, so that finding them null proves they were cleared.
    DefaultObject = &record;
    DevOutput     = &record;
    ClearStageObjects();
    EXPECT_EQ(DefaultObject, nullptr);
    EXPECT_EQ(DevOutput, nullptr);
}

} // namespace
