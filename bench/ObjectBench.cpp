#include <cstring>
#include <benchmark/benchmark.h>

#include "core/EngineState.hpp"
#include "core/Types.hpp"
#include "graphics/Drawing.hpp"
#include "scene/Object.hpp"
#include "scene/Scene.hpp"

#include <chrono>
#include <vector>

using namespace Zelk;

// One update of the objects (the activity and update pass, the type-group rebuild and the late-update
// pass) over a scene of 64 live entities spread over the 2368 slots: 56 scene entities and 8
// temporary ones, half always in range, half tested against the camera, each with an update and a
// late update. The goal is under 20 µs for the three passes; the counter ratio_goal20us is the time
// over 20 µs. The cold row first writes 8 MiB elsewhere, as a frame's drawing does between two
// updates, so that the walk finds little of the slot table in the caches.

namespace
{

#define LIVE_ENTITIES (64)

void PrepareObjectScene()
{
    for (int32 i = 0; i < OBJECT_COUNT; ++i)
        objectClassList[i] = ObjectClass{};
    objectClassCount = 0;
    memset(objectEntityList, 0, sizeof(objectEntityList));
    memset(stageObjectIDs, 0, sizeof(stageObjectIDs));
    RegisterBuiltInClasses();
    RegisterObject_STD(
        nullptr, "Mover", 0x200, 4,
        [] {
            Entity *self = sceneInfo.entity;
            self->position.x += self->velocity.x;
        },
        [] { sceneInfo.entity->onGround = sceneInfo.entity->position.x > 0; }, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr);
    sceneInfo = SceneInfo{};
    sceneInfo.classCount = 3;
    stageObjectIDs[0] = 0;
    stageObjectIDs[1] = 1;
    stageObjectIDs[2] = objectClassCount - 1;
    cameraCount = 0;
    foreachStackPtr = foreachStackList;
    screens[0].position = { 0, 0 };
    screens[0].center = { 212, 120 };

    for (int32 n = 0; n < LIVE_ENTITIES; ++n) {
        const int32 slot = n < 56 ? RESERVE_ENTITY_COUNT + n * 36 : TEMPENTITY_START + (n - 56) * 30;
        Entity *entity = &objectEntityList[slot].header;
        entity->classID = 2;
        entity->active = n & 1 ? ACTIVE_BOUNDS : ACTIVE_NORMAL;
        entity->position = { (n * 40) << 16, (n * 3) << 16 };
        entity->velocity = { 0x100, 0 };
        entity->updateRange = { 0x40000000, 0x40000000 };
        entity->drawGroup = (uint8)(n % 16);
        entity->interaction = true;
        entity->visible = true;
    }
    InitObjects();
}

void BM_ObjectPasses(benchmark::State &state)
{
    PrepareObjectScene();
    const bool cold = state.range(0) != 0;
    state.SetLabel(cold ? "64live/cold" : "64live/warm");
    std::vector<uint8> elsewhere(cold ? 8 << 20 : 0);
    uint8 stamp = 0;
    double total = 0.0;
    for (auto _ : state) {
        if (cold) {
            memset(elsewhere.data(), ++stamp, elsewhere.size());
            benchmark::ClobberMemory();
        }
        const auto start = std::chrono::steady_clock::now();
        foreachStackPtr = foreachStackList;
        ProcessObjects();
        benchmark::ClobberMemory();
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(t);
        total += t;
    }
    if (state.iterations())
        state.counters["ratio_goal20us"] = total / (double)state.iterations() / 20e-6;
    if (typeGroups[2].entryCount != LIVE_ENTITIES)
        state.SkipWithError("not every entity took part");
}
BENCHMARK(BM_ObjectPasses)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
