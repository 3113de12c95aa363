// The tiny game's logic: one class, "Hero", whose entity walks the field with the arrow keys and
// plays a step sound each time it sets off. Built against the public header alone: the engine is
// reached only through the tables it hands over at link time.
#include <Zelk/GameAPI.h>

using namespace ZelkGame;

extern "C" {
int32 ZelkRevision = EngineRevision;
}

static EngineInfo *engine    = nullptr;
static EngineFunctions *Zelk = nullptr;

// The hero's own fields follow the entity header; its class keeps what every hero shares.
struct EntityHero {
    Entity base;
    Animator animator;
};
struct ObjectHero {
    Object base;
    uint16 frames; // the sprite animation set
    uint16 step;   // the sound effect
};
static ObjectHero *Hero = nullptr;

constexpr int32 HeroSpeed     = 2 << 16; // pixels per frame, 16.16
constexpr uint8 HeroDrawGroup = 2;       // in front of the tile layer (group 0)

static void Hero_Update()
{
    EntityHero *self            = (EntityHero *)engine->sceneInfo->entity;
    const ControllerState &keys = engine->controllerInfo[0]; // every keyboard and pad together
    if (keys.left.down)
        self->base.position.x -= HeroSpeed;
    if (keys.right.down)
        self->base.position.x += HeroSpeed;
    if (keys.up.down)
        self->base.position.y -= HeroSpeed;
    if (keys.down.down)
        self->base.position.y += HeroSpeed;
    if (keys.left.press || keys.right.press || keys.up.press || keys.down.press)
        Zelk->PlaySfx(Hero->step, 0, 0xFF);
    if (keys.left.press)
        self->base.direction = 1; // facing left: drawn mirrored (FXFlip below)
    if (keys.right.press)
        self->base.direction = 0;
}

static void Hero_Draw()
{
    EntityHero *self = (EntityHero *)engine->sceneInfo->entity;
    Zelk->DrawSprite(&self->animator, nullptr, false);
}

static void Hero_Create(void *data)
{
    EntityHero *self     = (EntityHero *)engine->sceneInfo->entity;
    self->base.active    = ActiveNormal;
    self->base.visible   = true;
    self->base.drawGroup = HeroDrawGroup;
    self->base.drawFX    = FXFlip;
    Zelk->SetSpriteAnimation(Hero->frames, 0, &self->animator, true, 0);
}

static void Hero_StageLoad()
{
    Hero->frames = (uint16)Zelk->LoadSpriteAnimation("Tiny/Hero.bin", ScopeStage);
    Hero->step   = (uint16)Zelk->GetSfx("Tiny/Step.wav");
}

ZELK_GAME_EXPORT void LinkGameLogicDLL(EngineInfo *info)
{
    engine = info;
    Zelk   = info->functionTable;
    Zelk->RegisterObject((Object **)&Hero, "Hero", sizeof(EntityHero), sizeof(ObjectHero), Hero_Update, nullptr, nullptr, Hero_Draw,
                         Hero_Create, Hero_StageLoad, nullptr, nullptr, nullptr, nullptr);
}
