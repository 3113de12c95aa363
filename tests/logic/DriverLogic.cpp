// Game logic that registers a class and drives the engine through both function tables, reading each
// slot by its number (the binding a built library has to the engine). Every result goes into an
// exported global for the test to read back.
#include "Zelk/GameAPI.h"

using namespace ZelkGame;

extern "C" {
int32 ZelkRevision = EngineRevision;

// ---- results ----
int32 driverLinkCount = 0;
EngineInfo *driverInfoAddress = nullptr;
EngineInfo driverInfo = {}; // the record as it was handed over, at the last link
int32 driverNullSlot = -1;  // 1 when slot 193 read null at link time

// Sin1024(256), Cos1024(512), Tan512(64), Sin512(384), Cos256(0), ASin1024(512), ACos256(128),
// ArcTanLookup(100, 100), then Cos1024(0) called through the table by name.
int32 driverTrig[9];
// After SetRandSeed(1234): Rand(0, 1000) twice; then RandSeeded(0, 1000) on a seed of 99, and the seed.
int32 driverRandom[4];
char driverText[64];
int32 driverStringsEqual = -1;
int32 driverLanguage = -1;

// From DriverExercise.
uint16 driverSlots[3];
int32 driverCreatedWith[3];
int32 driverWalkCount = -1;
int32 driverCountBefore = -1;
int32 driverCountAfter = -1;
int32 driverSlotRoundTrip = -1;
uint32 driverPaletteEntry = 0;
}

// ---- the class ----
struct ObjectProbe {
    Object base;
    int32 stageLoads;
};

struct EntityProbe {
    Entity base;
    int32 createdWith;
    int32 updates;
};

static ObjectProbe *Probe = nullptr;
static EngineInfo *engine = nullptr;

// Kept in the library rather than on the stack: the engine's string pool remembers where its owner lives.
static String greeting;
static String expected;

static void Probe_Update() { ((EntityProbe *)engine->sceneInfo->entity)->updates++; }

static void Probe_Create(void *data)
{
    EntityProbe *self   = (EntityProbe *)engine->sceneInfo->entity;
    self->createdWith   = (int32)(intptr_t)data;
    self->base.active   = 2;
    self->base.visible  = 1;
}

static void Probe_StageLoad() { Probe->stageLoads++; }

ZELK_GAME_EXPORT void LinkGameLogicDLL(EngineInfo *info)
{
    engine            = info;
    driverInfoAddress = info;
    driverInfo        = *info;
    ++driverLinkCount;

    driverNullSlot = reinterpret_cast<void *const *>(info->functionTable)[193] == nullptr;

    GetEngineFunction<FunctionSlot_RegisterObject>(info)((Object **)&Probe, "DriverProbe", sizeof(EntityProbe), sizeof(ObjectProbe),
                                                         Probe_Update, nullptr, nullptr, nullptr, Probe_Create, Probe_StageLoad,
                                                         nullptr, nullptr, nullptr, nullptr);

    driverTrig[0] = GetEngineFunction<FunctionSlot_Sin1024>(info)(256);
    driverTrig[1] = GetEngineFunction<FunctionSlot_Cos1024>(info)(512);
    driverTrig[2] = GetEngineFunction<FunctionSlot_Tan512>(info)(64);
    driverTrig[3] = GetEngineFunction<FunctionSlot_Sin512>(info)(384);
    driverTrig[4] = GetEngineFunction<FunctionSlot_Cos256>(info)(0);
    driverTrig[5] = GetEngineFunction<FunctionSlot_ASin1024>(info)(512);
    driverTrig[6] = GetEngineFunction<FunctionSlot_ACos256>(info)(128);
    driverTrig[7] = GetEngineFunction<FunctionSlot_ArcTanLookup>(info)(100, 100);
    driverTrig[8] = info->functionTable->Cos1024(0);

    GetEngineFunction<FunctionSlot_SetRandSeed>(info)(1234);
    driverRandom[0] = GetEngineFunction<FunctionSlot_Rand>(info)(0, 1000);
    driverRandom[1] = GetEngineFunction<FunctionSlot_Rand>(info)(0, 1000);
    int32 seed      = 99;
    driverRandom[2] = GetEngineFunction<FunctionSlot_RandSeeded>(info)(0, 1000, &seed);
    driverRandom[3] = seed;

    GetEngineFunction<FunctionSlot_InitString>(info)(&greeting, "Hello", 0);
    GetEngineFunction<FunctionSlot_AppendText>(info)(&greeting, ", table");
    GetEngineFunction<FunctionSlot_GetCString>(info)(driverText, &greeting);
    GetEngineFunction<FunctionSlot_SetString>(info)(&expected, "Hello, table");
    driverStringsEqual = GetEngineFunction<FunctionSlot_CompareStrings>(info)(&greeting, &expected, true);

    GetEngineFunction<FunctionSlot_PrintText>(info)(0, "DriverProbe linked");
    GetEngineFunction<FunctionSlot_PrintLog>(info)(0, "DriverProbe link %d of %s", driverLinkCount, "the run");

    driverLanguage = GetAPIFunction<APISlot_GetUserLanguage>(info)();
}

// Run by the test once the scene's class list names the probe as scene class classID: creates three
// entities, walks them, frees one, and draws and sets a palette entry through the tables.
ZELK_GAME_EXPORT void DriverExercise(uint16 classID)
{
    EngineInfo *info = engine;
    for (int32 i = 0; i < 3; ++i) {
        Entity *entity = GetEngineFunction<FunctionSlot_CreateEntity>(info)(classID, (void *)(intptr_t)(10 + i), (i + 1) << 16, 0);
        driverSlots[i] = GetEngineFunction<FunctionSlot_GetEntitySlot>(info)((EntityBase *)entity);
        driverCreatedWith[i] = ((EntityProbe *)entity)->createdWith;
    }
    driverSlotRoundTrip =
        GetEngineFunction<FunctionSlot_GetEntitySlot>(info)(GetEngineFunction<FunctionSlot_GetEntity>(info)(driverSlots[1])) == driverSlots[1];

    // A walk left early, then a full one.
    Entity *entity = nullptr;
    GetEngineFunction<FunctionSlot_GetAllEntities>(info)(classID, &entity);
    GetEngineFunction<FunctionSlot_BreakForeachLoop>(info)();
    driverWalkCount = 0;
    entity          = nullptr;
    while (GetEngineFunction<FunctionSlot_GetAllEntities>(info)(classID, &entity))
        ++driverWalkCount;

    driverCountBefore = GetEngineFunction<FunctionSlot_GetEntityCount>(info)(classID, false);
    GetEngineFunction<FunctionSlot_ResetEntitySlot>(info)(driverSlots[0], 0, nullptr);
    driverCountAfter = GetEngineFunction<FunctionSlot_GetEntityCount>(info)(classID, false);
    GetEngineFunction<FunctionSlot_PrintInt32>(info)(0, "DriverProbe entities", driverCountAfter);

    GetEngineFunction<FunctionSlot_SetPaletteEntry>(info)(0, 7, 0x00FF00);
    driverPaletteEntry = GetEngineFunction<FunctionSlot_GetPaletteEntry>(info)(0, 7);
    GetEngineFunction<FunctionSlot_DrawRectangle>(info)(2, 1, 3, 2, 0xFF0000, 0xFF, 0, true);
}
