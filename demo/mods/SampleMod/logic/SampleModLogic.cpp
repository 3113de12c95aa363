// The sample mod's logic: a coin magnet. Built against the public game-logic header alone, like the
// demo's own logic, and linked by the engine when the mod is active.
//
// - The demo's Coin class is replaced through the mod table (RegisterObject with the same name):
//   each coin still runs the game's own update and draw through Super, and a coin within the
//   player's reach is drawn on a glowing halo and drawn towards the player, as long as the game
//   updates it (a coin the game holds still stays where it is).
// - The pull is a state of its own, run through StateMachineRun; a priority hook on it keeps the
//   floating coins on their course, so those still have to be jumped for.
// - The reach comes from the mod's settings, "Magnet:Reach" in modSettings.ini (pixels).
// - Two mod callbacks: before the entities update, the player's position is found for the frame;
//   after the objects' draw group, the reach is drawn as a ring around the player.
// A scene without a player (the title) looks and plays exactly as without the mod.
#include "Zelk/GameAPI.h"

using namespace ZelkGame;

extern "C" {
ZELK_GAME_EXPORT_DATA ModVersionInfo modInfo = ModVersion;
}

static EngineInfo *engine  = nullptr;
static EngineFunctions *Zelk = nullptr;
static ModFunctions *Mod   = nullptr;

enum { DRAWGROUP_OBJECTS = 3 }; // the group the demo draws its objects in

// The demo's coin and player records, as its logic lays them out.
struct ObjectCoin {
    Object base;
    uint16 animation;
};
struct EntityCoin {
    Entity base;
    uint8 value; // 1: a floating coin
    int32 originY;
    int32 timer;
    Animator animator;
};

static ObjectCoin *Coin;        // the game's static record, handed over by the class hook
static int32 reach = 48;        // pixels
static uint32 haloColour = 0xFFE060;
static bool32 playerFound;      // this frame's player position is known
static Vector2 playerPosition;  // 16.16
static EntityCoin *pulledCoin;  // the coin whose pull state runs

static bool32 InReach(const Entity *entity)
{
    if (!playerFound)
        return false;
    int64 dx = (entity->position.x - playerPosition.x) >> 16;
    int64 dy = (entity->position.y - playerPosition.y) >> 16;
    return dx * dx + dy * dy < (int64)reach * reach;
}

// ---- the pull ----

static void Coin_State_Magnet()
{
    // Three pixels a frame, straight at the player.
    EntityCoin *self = pulledCoin;
    int32 dx = (playerPosition.x - self->base.position.x) >> 16;
    int32 dy = (playerPosition.y - self->base.position.y) >> 16;
    // The last step lands on the player, so a coin the player has not taken yet stays put.
    if (dx * dx + dy * dy <= 9) {
        self->base.position = playerPosition;
        self->originY       = self->base.position.y;
        return;
    }
    // The tables hold 512 for 1.0: times 128 gives 16.16 pixels.
    int32 angle = Zelk->ArcTanLookup(dx, dy);
    self->base.position.x += Zelk->Cos256(angle) * 3 * 128;
    self->base.position.y += Zelk->Sin256(angle) * 3 * 128;
    self->originY = self->base.position.y;
}

// A floating coin keeps its course: the pull is skipped for it.
static bool32 Coin_KeepFloatingCoins(bool32 skipped) { return pulledCoin && pulledCoin->value; }

// ---- the replaced coin ----

static void Coin_Update()
{
    EntityCoin *self = (EntityCoin *)engine->sceneInfo->entity;
    // The game moves a coin's clock at every update it gives the coin; while it holds its coins
    // still (an unattended run holding its last picture), the clock stays, and so does the pull.
    int32 clock = self->timer;
    Mod->Super(Coin->base.classID, SUPER_UPDATE, nullptr);
    if (self->timer == clock)
        return;
    if (InReach(&self->base)) {
        pulledCoin = self;
        Mod->StateMachineRun(Coin_State_Magnet);
        pulledCoin = nullptr;
    }
}

static void Coin_Draw()
{
    EntityCoin *self = (EntityCoin *)engine->sceneInfo->entity;
    if (InReach(&self->base))
        Zelk->DrawCircle(self->base.position.x, self->base.position.y, 11, haloColour, 0xA0, InkAlpha, false);
    Mod->Super(Coin->base.classID, SUPER_DRAW, nullptr);
}

// ---- callbacks ----

static void FindPlayer(void *mode)
{
    playerFound = false;
    Object *player = Mod->FindObject("Player");
    if (!player)
        return;
    Entity *entity = nullptr;
    // The walk runs to its end, which closes it.
    while (Zelk->GetActiveEntities(player->classID, &entity)) {
        if (!playerFound)
            playerPosition = entity->position;
        playerFound = true;
    }
}

static void DrawReach(void *group)
{
    if (playerFound && (intptr_t)group == DRAWGROUP_OBJECTS)
        Zelk->DrawCircleOutline(playerPosition.x, playerPosition.y, reach - 1, reach, haloColour, 0x80, InkAlpha, false);
}

// ---- link ----

ZELK_GAME_EXPORT bool LinkModLogic(EngineInfo *info, const char *modID)
{
    engine = info;
    Zelk   = info->functionTable;
    Mod    = ModTable(info);

    reach = Mod->GetSettingsInteger("", "Magnet:Reach", reach);
    if (reach < 1)
        reach = 1;
    if (reach > 160)
        reach = 160;
    haloColour = (uint32)Mod->GetSettingsInteger("", "Magnet:Colour", (int32)haloColour) & 0xFFFFFF;
    Zelk->PrintLog(0, "%s: coin magnet with a reach of %d pixels", modID, reach);

    Mod->RegisterObject((Object **)&Coin, nullptr, "Coin", sizeof(EntityCoin), sizeof(ObjectCoin), 0, Coin_Update, nullptr,
                        nullptr, Coin_Draw, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    Mod->RegisterStateHook(Coin_State_Magnet, Coin_KeepFloatingCoins, true);
    Mod->AddModCallback(MODEVENT_STATIC_UPDATE, FindPlayer);
    Mod->AddModCallback(MODEVENT_DRAW_GROUP, DrawReach);
    return true;
}
