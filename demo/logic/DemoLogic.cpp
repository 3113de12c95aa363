// The demo game's logic: an intro video (Enter skips it), a title card, a player that runs and jumps
// on the foreground tiles (the engine's tile collision keeps it on floors and slopes and against walls
// and ceilings), coins to collect, and a scene of its own (Tab on the title) where a lit cube turns
// and stretches in 3D; button B (S) on the title plays the scene "Bonus" when a mod adds one. The
// most coins collected in one run is kept in a user database ("DemoRecords.bin" in the user folder)
// and shown on the title once there is one. Built against the public game-logic header alone; the
// engine is reached only through the tables handed over at link time.
//
// Catching a floating coin unlocks the game's achievement "FLOATING_COIN", whose popup then shows.
//
// The developer overlays have something to show: a coin updates only while the box of its update
// range touches the screen (F8 frames each coin with it), and the player takes coins with the engine's
// touch test, whose boxes F9 draws.
//
// For unattended runs, ZELK_DEMO_FRAMES=N makes the game play itself: it skips the intro, presses
// Enter on the title, runs right, jumps twice into the low ceiling, runs up the slope to the wall
// (and, in runs past frame 240, jumps over it into a floating coin) and holds still from frame N.
// Two frames later, once the held picture has been shown, it writes "demo-frame-reached" into the
// game folder; the picture then stays until a screenshot has been taken, which whoever took it
// reports by writing "demo-frame-taken" there: the run then ends. With ZELK_DEMO_ROUTE=mesh it
// presses Tab on the title instead and holds still in the 3D scene; any other ZELK_DEMO_ROUTE names a
// scene of the game's list (such as the one the sample mod adds), which is loaded at frame 60, once
// the level has started, and played the same way. ZELK_DEMO_INTRO_FRAME=N plays the intro instead
// and holds it just after its Nth frame the same way.
#include "Zelk/GameAPI.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace ZelkGame;

extern "C" {
int32 ZelkRevision = EngineRevision;
}

static EngineInfo *engine = nullptr;
static EngineFunctions *Zelk = nullptr;

enum { DRAWGROUP_OBJECTS = 3, DRAWGROUP_HUD = 4 };

// ---- shared state ----

static uint16 fontAnimation;
static uint16 sfxJump, sfxCoin;
static int32 coinsCollected;
static int32 frameCount;
static int32 autoPlayFrames; // 0: played from the keyboard or a gamepad
static int32 meshRoute;      // the unattended run goes to the 3D scene
static const char *sceneRoute; // the scene an unattended run goes to from the level; null: none
static int32 introMarkFrame; // the intro frame that writes the marker of an unattended run; 0: none
static int32 frozen;
static bool32 introStarted;

// The camera the bounds activity is measured from: the middle of the screen (16.16 pixels), widened by
// half the screen, so an entity in that mode updates while the box of its range touches the screen.
// Without a camera of the game's own the engine follows the screen's top-left corner.
static Vector2 screenMiddle;

static void FollowScreen()
{
    ScreenInfo *screen = &engine->screenInfo[0];
    screenMiddle       = { (screen->position.x + screen->center.x) << 16, (screen->position.y + screen->center.y) << 16 };
}

// Once per scene, from the create callback of the entity that moves the screen (or holds it still).
static void AddScreenCamera()
{
    ScreenInfo *screen = &engine->screenInfo[0];
    FollowScreen();
    Zelk->AddCamera(&screenMiddle, screen->center.x << 16, screen->center.y << 16, true);
}

// The merged controller, or the scripted presses of an unattended run.
static ControllerState *Controls()
{
    static ControllerState scripted;
    if (!autoPlayFrames)
        return &engine->controllerInfo[0];
    scripted = {};
    if (meshRoute) {
        scripted.select.press = frameCount == 40;
        return &scripted;
    }
    scripted.start.press = frameCount == 40;
    scripted.right.down  = frameCount > 70 && frameCount < autoPlayFrames - 20;
    scripted.buttonA.press = frameCount == 115 || frameCount == 140 || frameCount == 250;
    scripted.buttonA.down  = (frameCount >= 115 && frameCount < 131) || (frameCount >= 140 && frameCount < 156)
                            || (frameCount >= 250 && frameCount < 270);
    return &scripted;
}

// ---- the best-coins record ----

static const char recordsFile[] = "DemoRecords.bin";
static uint16 recordsDB = UserDBNone;
static bool32 recordsReady; // the record is loaded (or a new one made) and may be saved
static int32 bestCoins;

static void Records_Loaded(int32 status)
{
    APIFunctions *api = engine->APITable;
    bestCoins         = 0;
    if (status == StatusOK && api->GetUserDBValue(recordsDB, 0, DBVarInt32, "best", &bestCoins)) {
        recordsReady = true;
        return;
    }
    // No record yet, or one that could not be read (the engine keeps that file as a backup): a new one.
    api->ClearUserDB(recordsDB);
    recordsDB = api->InitUserDB(recordsFile, DBVarInt32, "best", 0);
    if (recordsDB == UserDBNone || api->AddUserDBRow(recordsDB) != 0)
        return;
    api->SetUserDBValue(recordsDB, 0, DBVarInt32, "best", &bestCoins);
    recordsReady = true;
}

static void LoadRecords()
{
    recordsReady = false;
    recordsDB    = UserDBNone;
    uint16 slot  = engine->APITable->LoadUserDB(recordsFile, Records_Loaded);
    if (recordsReady) // a load refused at once has already made a new record
        return;
    recordsDB = slot;
    // A record still open from before the engine reloaded its mods answers at once, with no callback.
    if (engine->APITable->GetUserDBValue(slot, 0, DBVarInt32, "best", &bestCoins))
        recordsReady = true;
}

// A run that beats the record saves it; the save completes on its own a little later.
static void UpdateRecord(int32 coins)
{
    APIFunctions *api = engine->APITable;
    if (!recordsReady || coins <= bestCoins)
        return;
    bestCoins = coins;
    if (api->SetUserDBValue(recordsDB, 0, DBVarInt32, "best", &bestCoins))
        api->SaveUserDB(recordsDB, nullptr);
}

static void DrawText(const char *text, int32 x, int32 y, bool32 centred)
{
    static String string;
    static Animator font;
    Zelk->SetSpriteAnimation(fontAnimation, 0, &font, true, 0);
    Zelk->SetString(&string, text);
    Zelk->SetSpriteString(fontAnimation, 0, &string); // characters become the font's frame numbers
    if (centred)
        x -= Zelk->GetStringWidth(fontAnimation, 0, &string, 0, string.length, 0) / 2;
    Vector2 position = { x << 16, y << 16 };
    Zelk->DrawString(&font, &position, &string, 0, string.length, TextAlignLeft, 0, nullptr, nullptr, true);
}

static void WriteFrameMarker()
{
    if (FILE *marker = fopen("demo-frame-reached", "w"))
        fclose(marker);
}

static bool32 ScreenshotTaken()
{
    FILE *taken = fopen("demo-frame-taken", "r");
    if (taken)
        fclose(taken);
    return taken != nullptr;
}

// One frame of an unattended run's hold, the first being 0. The held picture is drawn on frame 0 and
// shown at its end, so the marker written on frame 2 comes after it is on screen; the run ends on
// the first frame after that which finds the screenshot reported taken.
static void HoldForScreenshot(int32 framesHeld)
{
    if (framesHeld == 2)
        WriteFrameMarker();
    if (framesHeld >= 2 && ScreenshotTaken())
        engine->APITable->ExitGame();
}

// Asked by the engine on every intro frame after the first: Enter (Start) skips it, which the log
// shows (so that whoever types into the window knows the title is running). Unattended runs
// skip it at once, or hold it on the frame asked for.
static bool32 IntroSkip()
{
    static int32 calls = 0;
    ++calls;
    if (introMarkFrame) {
        // The video's clock runs on with every engine frame, so its picture holds only while the
        // frame does: two frames after the one asked for (both on screen by then) this call leaves
        // the marker and waits, and the engine with it, until the screenshot is reported taken or a
        // minute has passed; the run then ends.
        if (calls == introMarkFrame + 2) {
            WriteFrameMarker();
            for (int32 waits = 0; waits < 6000 && !ScreenshotTaken(); ++waits)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            engine->APITable->ExitGame();
        }
        return false;
    }
    if (autoPlayFrames)
        return true;
    if (!engine->controllerInfo[0].start.press)
        return false;
    Zelk->PrintLog(PrintNormal, "Demo: intro skipped");
    return true;
}

// The level's foreground layer: the one the player collides with and the camera keeps inside.
static TileLayer *foreground = nullptr;
static uint8 foregroundLayers; // collision layer mask holding the foreground

static void FindForeground()
{
    int32 layerID    = Zelk->GetTileLayerID("Foreground");
    foreground       = layerID >= 0 ? Zelk->GetTileLayer((uint16)layerID) : nullptr;
    foregroundLayers = layerID >= 0 && layerID < 8 ? (uint8)(1 << layerID) : 0;
}

// ---- TitleCard: the game's name, the prompt, and the frame clock of unattended runs ----

struct ObjectTitleCard {
    Object base;
};
struct EntityTitleCard {
    Entity base;
    uint8 value;
    int32 timer;
};
static ObjectTitleCard *TitleCard;

static void TitleCard_Update()
{
    EntityTitleCard *self = (EntityTitleCard *)engine->sceneInfo->entity;
    // The intro plays once, over the title's first frame; the title goes on when it ends.
    if (!introStarted) {
        introStarted = true;
        Zelk->LoadVideo("Intro.ogv", 0.0, IntroSkip);
    }
    if (frozen)
        return;
    ++self->timer;
    if (Controls()->start.press || Controls()->buttonA.press) {
        Zelk->SetScene("Demo", "Level");
        Zelk->LoadScene();
    }
    else if (Controls()->select.press) {
        Zelk->SetScene("Demo", "Mesh");
        Zelk->LoadScene();
    }
    else if (Controls()->buttonB.press) {
        // The scene a mod may add (the sample mod's Game.xml does): without one the title stays.
        uint16 title = engine->sceneInfo->listPos;
        Zelk->SetScene("Demo", "Bonus");
        if (engine->sceneInfo->listPos != title)
            Zelk->LoadScene();
    }
}

static void TitleCard_Draw()
{
    EntityTitleCard *self = (EntityTitleCard *)engine->sceneInfo->entity;
    int32 x = self->base.position.x >> 16, y = self->base.position.y >> 16;
    DrawText("ZELK DEMO", x, y, true);
    if ((self->timer / 30) % 2 == 0 || frozen)
        DrawText("PRESS ENTER", x, y + 40, true);
    DrawText("ARROWS RUN  A JUMPS", x, y + 140, true);
    if (bestCoins > 0) {
        char line[32];
        snprintf(line, sizeof(line), "BEST %d", bestCoins);
        DrawText(line, 8, 8, false);
    }
}

static void TitleCard_Create(void *data)
{
    EntityTitleCard *self = (EntityTitleCard *)engine->sceneInfo->entity;
    self->base.active     = ActiveAlways;
    self->base.visible    = true;
    self->base.drawGroup  = DRAWGROUP_HUD;
    Zelk->PlayStream("Loop.ogg", 0, 0, 1, false);
    AddScreenCamera();
}

static void SpinCoins();

// Runs once a frame in every scene, before the entities update: the clock that ends unattended runs,
// then the coins' spin, which stops with it.
static void TitleCard_StaticUpdate()
{
    ++frameCount;
    if (autoPlayFrames) {
        if (sceneRoute && frameCount == 60) {
            Zelk->SetScene("Demo", sceneRoute);
            Zelk->LoadScene();
        }
        if (frameCount == autoPlayFrames)
            frozen = true;
        if (frameCount >= autoPlayFrames)
            HoldForScreenshot(frameCount - autoPlayFrames);
    }
    if (!frozen)
        SpinCoins();
}

static void TitleCard_StageLoad() { coinsCollected = 0; }

static void TitleCard_Serialize() { Zelk->SetEditableVar(VarUInt8, "value", TitleCard->base.classID, offsetof(EntityTitleCard, value)); }

// ---- Coin ----

struct ObjectCoin {
    Object base;
    uint16 animation;
};
struct EntityCoin {
    Entity base;
    uint8 value; // 1: floats up and down
    int32 originY;
    int32 timer; // the coins' clock at this coin's last update
    Animator animator;
};
static ObjectCoin *Coin;

// A coin stops updating while it is out of range, so all coins take their spin and their float from
// one clock of the scene: a coin that comes back into range looks as if it had never stopped.
static Animator coinSpin;
static int32 coinClock; // the coins' updates since the scene loaded, this one not counted
static int32 coinTicks;

static void SpinCoins()
{
    if (!Coin)
        return; // a scene without coins
    Zelk->ProcessAnimation(&coinSpin);
    coinClock = coinTicks++;
}

// Half the side of a coin's update range, and of the box it is touched by, in pixels.
enum { COIN_RANGE = 32 };
static Hitbox coinTouch = { -8, -8, 8, 8 };

static void Coin_Update()
{
    EntityCoin *self = (EntityCoin *)engine->sceneInfo->entity;
    if (frozen)
        return;
    self->animator = coinSpin;
    self->timer    = coinClock;
    if (self->value)
        self->base.position.y = self->originY + (Zelk->Sin256(self->timer * 4) << 10);
}

static void Coin_Draw()
{
    EntityCoin *self = (EntityCoin *)engine->sceneInfo->entity;
    Zelk->DrawSprite(&self->animator, nullptr, false);
}

static void Coin_Create(void *data)
{
    EntityCoin *self        = (EntityCoin *)engine->sceneInfo->entity;
    self->base.active       = ActiveBounds;
    self->base.updateRange  = { COIN_RANGE << 16, COIN_RANGE << 16 };
    self->base.visible      = true;
    self->base.drawGroup    = DRAWGROUP_OBJECTS;
    self->originY           = self->base.position.y;
    self->animator          = coinSpin;
}

static void Coin_StageLoad()
{
    Coin->animation = (uint16)Zelk->LoadSpriteAnimation("Demo/Coin.bin", ScopeStage);
    Zelk->SetSpriteAnimation(Coin->animation, 0, &coinSpin, true, 0);
    coinClock = coinTicks = 0;
}

static void Coin_Serialize() { Zelk->SetEditableVar(VarUInt8, "value", Coin->base.classID, offsetof(EntityCoin, value)); }

// ---- Player ----

struct ObjectPlayer {
    Object base;
    uint16 animation;
};
struct EntityPlayer {
    Entity base;
    uint8 value;
    Animator animator;
};
static ObjectPlayer *Player;

// The body seen by the tile collision, in pixels around the player's centre: the outer box meets
// walls, floors and ceilings; the inner box spreads the ground sensors under the feet.
static Hitbox playerOuter = { -8, -16, 8, 16 };
static Hitbox playerInner = { -6, -16, 6, 16 };

enum {
    RUN_ACCEL   = 0x0C00,  // per frame on the ground
    AIR_ACCEL   = 0x1000,  // per frame in the air
    FRICTION    = 0x0C00,  // slowing per frame with no direction held
    TOP_SPEED   = 0x40000, // 4 pixels a frame
    JUMP_SPEED  = 0x68000,
    SHORT_JUMP  = 0x20000, // the rise left when the button is let go early
    GRAVITY     = 0x3800,
    FALL_LIMIT  = 0x100000,
};

static int32 Clamp(int32 value, int32 limit) { return value < -limit ? -limit : (value > limit ? limit : value); }

static void Player_Update()
{
    EntityPlayer *self = (EntityPlayer *)engine->sceneInfo->entity;
    if (frozen)
        return;
    ControllerState *pad = Controls();
    StickState *stick    = &engine->stickInfoL[0];
    Entity *body         = &self->base;
    int32 move           = (pad->right.down || stick->right.down) - (pad->left.down || stick->left.down);
    if (move)
        body->direction = move < 0;

    // The game decides the speed; the engine moves the body along the surface it stands on.
    if (body->onGround) {
        if (move)
            body->groundVel = Clamp(body->groundVel + move * RUN_ACCEL, TOP_SPEED);
        else if (body->groundVel > 0)
            body->groundVel = body->groundVel > FRICTION ? body->groundVel - FRICTION : 0;
        else
            body->groundVel = body->groundVel < -FRICTION ? body->groundVel + FRICTION : 0;
        if (pad->buttonA.press) {
            // Leave the surface with the speed it gave, straight up from there.
            body->velocity.y -= JUMP_SPEED;
            body->onGround      = false;
            body->collisionMode = 0;
            body->angle         = 0;
            Zelk->PlaySfx(sfxJump, 0, 0xFF);
        }
    }
    if (!body->onGround) {
        if (move)
            body->velocity.x = Clamp(body->velocity.x + move * AIR_ACCEL, TOP_SPEED);
        if (!pad->buttonA.down && body->velocity.y < -SHORT_JUMP)
            body->velocity.y = -SHORT_JUMP;
        body->velocity.y = body->velocity.y + GRAVITY > FALL_LIMIT ? FALL_LIMIT : body->velocity.y + GRAVITY;
    }

    body->tileCollisions  = 1; // gravity pulls down
    body->collisionLayers = foregroundLayers;
    body->collisionPlane  = 0;
    Zelk->ProcessObjectMovement(body, &playerOuter, &playerInner);

    // The level's sides hold the player in; a fall into a gap starts it again.
    int32 levelRight = foreground ? (foreground->xsize * 16 - 16) << 16 : 0x7FFF0000;
    if (body->position.x < (16 << 16) || body->position.x > levelRight) {
        body->position.x = body->position.x < (16 << 16) ? 16 << 16 : levelRight;
        body->groundVel  = 0;
        body->velocity.x = 0;
    }
    if ((body->position.y >> 16) > 300) {
        body->position  = { 40 << 16, 150 << 16 };
        body->velocity  = { 0, 0 };
        body->groundVel = 0;
        body->onGround  = false;
    }

    // Coins touched are collected: the engine's touch test of the body and the coin, whose boxes F9
    // shows.
    Entity *coin = nullptr;
    while (Zelk->GetActiveEntities(Coin->base.classID, &coin)) {
        if (Zelk->CheckObjectCollisionTouch(body, &playerOuter, coin, &coinTouch)) {
            if (((EntityCoin *)coin)->value) {
                static AchievementID floatingCoin = { {}, "FLOATING_COIN" };
                engine->APITable->TryUnlockAchievement(&floatingCoin);
            }
            Zelk->ResetEntity(coin, 0, nullptr);
            Zelk->PlaySfx(sfxCoin, 0, 0xFF);
            ++coinsCollected;
        }
    }

    UpdateRecord(coinsCollected);

    int32 animation = !body->onGround ? 2 : (body->groundVel ? 1 : 0);
    Zelk->SetSpriteAnimation(Player->animation, (uint16)animation, &self->animator, false, 0);
    Zelk->ProcessAnimation(&self->animator);
}

// The camera follows the player inside the level's width.
static void Player_LateUpdate()
{
    EntityPlayer *self = (EntityPlayer *)engine->sceneInfo->entity;
    ScreenInfo *screen = &engine->screenInfo[0];
    int32 levelWidth   = foreground ? foreground->xsize * 16 : screen->size.x;
    int32 x          = (self->base.position.x >> 16) - screen->center.x;
    if (x > levelWidth - screen->size.x)
        x = levelWidth - screen->size.x;
    if (x < 0)
        x = 0;
    screen->position.x = x;
    screen->position.y = 0;
    FollowScreen();
}

static void Player_Draw()
{
    EntityPlayer *self = (EntityPlayer *)engine->sceneInfo->entity;
    self->base.drawFX  = self->base.direction ? 1 : 0; // flipped when facing left
    Zelk->DrawSprite(&self->animator, nullptr, false);
    char line[32];
    snprintf(line, sizeof(line), "COINS %d", coinsCollected);
    DrawText(line, 8, 8, false);
}

// ---- the developer menu's debug page: what the demo lets a developer watch and change ----

// The engine empties the list at every scene load, so the level registers its variables again each
// time its player is created: the position (16.16 pixels), the speed along the ground and the coins.
static void AddDemoViewableVariables(EntityPlayer *player)
{
    Zelk->AddViewableVariable("Player X", &player->base.position.x, ViewVarInt32, 0, 0x7FFFFFFF);
    Zelk->AddViewableVariable("Player Y", &player->base.position.y, ViewVarInt32, 0, 0x7FFFFFFF);
    Zelk->AddViewableVariable("Player Speed", &player->base.groundVel, ViewVarInt32, -TOP_SPEED, TOP_SPEED);
    Zelk->AddViewableVariable("Coins", &coinsCollected, ViewVarInt32, 0, 999);
}

static void Player_Create(void *data)
{
    EntityPlayer *self   = (EntityPlayer *)engine->sceneInfo->entity;
    self->base.active    = ActiveAlways;
    self->base.visible   = true;
    self->base.drawGroup = DRAWGROUP_OBJECTS;
    Zelk->SetSpriteAnimation(Player->animation, 0, &self->animator, true, 0);
    FindForeground(); // the scene's layers are in place once its entities are created
    AddDemoViewableVariables(self);
    AddScreenCamera();
}

static void Player_StageLoad()
{
    Player->animation = (uint16)Zelk->LoadSpriteAnimation("Demo/Player.bin", ScopeStage);
    fontAnimation     = (uint16)Zelk->LoadSpriteAnimation("Demo/Font.bin", ScopeStage);
    sfxJump           = (uint16)Zelk->GetSfx("Demo/Jump.wav");
    sfxCoin           = (uint16)Zelk->GetSfx("Demo/Coin.wav");
}

static void Player_Serialize() { Zelk->SetEditableVar(VarUInt8, "value", Player->base.classID, offsetof(EntityPlayer, value)); }

// ---- MeshView: a lit cube turning in front of the camera, drawn as a 3D scene ----

struct ObjectMeshView {
    Object base;
    int32 model;
    int32 scene;
};
struct EntityMeshView {
    Entity base;
    uint8 value;
    int32 angle;
    Animator animator; // steps the cube between its two frames
};
static ObjectMeshView *MeshView;


static void MeshView_Update()
{
    EntityMeshView *self = (EntityMeshView *)engine->sceneInfo->entity;
    if (frozen)
        return;
    self->angle += 4;
    Zelk->ProcessAnimation(&self->animator);
    if (Controls()->start.press) {
        Zelk->SetScene("Demo", "Title");
        Zelk->LoadScene();
    }
}

static void MeshView_Draw()
{
    EntityMeshView *self = (EntityMeshView *)engine->sceneInfo->entity;
    if (MeshView->model < 0 || MeshView->scene < 0)
        return;
    uint16 scene = (uint16)MeshView->scene;

    // Turned about all three axes, then moved six units in front of the camera; the light follows
    // the turned faces through the same rotation.
    Matrix turn, move, world;
    Zelk->MatrixRotateXYZ(&turn, (int16)(self->angle / 2), (int16)self->angle, (int16)(self->angle / 3));
    Zelk->MatrixTranslateXYZ(&move, 0, 0, 6 << 16, true);
    Zelk->MatrixMultiply(&world, &turn, &move);

    Zelk->Prepare3DScene(scene);
    Zelk->AddMeshFrameToScene((uint16)MeshView->model, scene, &self->animator, S3DScreenLitBlended, &world, &turn, 0xFFFFFF);
    Zelk->Draw3DScene(scene);

    int32 x = self->base.position.x >> 16;
    DrawText("3D MESH", x, 16, true);
    DrawText("ENTER RETURNS", x, 212, true);
}

static void MeshView_Create(void *data)
{
    EntityMeshView *self = (EntityMeshView *)engine->sceneInfo->entity;
    self->base.active    = ActiveNormal;
    self->base.visible   = true;
    self->base.drawGroup = DRAWGROUP_OBJECTS;
    self->base.inkEffect = 0;
    self->base.alpha     = 0xFF;
    self->angle          = 0;
    Zelk->SetMeshAnimation((uint16)MeshView->model, &self->animator, 6, 0, true, 0);
}

static void MeshView_StageLoad()
{
    MeshView->model = Zelk->LoadMesh("Demo/Cube.mdl", ScopeStage);
    MeshView->scene = Zelk->Create3DScene("Demo", 64, ScopeStage);
    if (MeshView->scene >= 0) {
        Zelk->SetDiffuseColor((uint16)MeshView->scene, 0xA0, 0xA0, 0xA0);
        Zelk->SetDiffuseIntensity((uint16)MeshView->scene, 8, 8, 8);
        Zelk->SetSpecularIntensity((uint16)MeshView->scene, 15, 15, 15);
    }
    fontAnimation = (uint16)Zelk->LoadSpriteAnimation("Demo/Font.bin", ScopeStage);
}

static void MeshView_Serialize() { Zelk->SetEditableVar(VarUInt8, "value", MeshView->base.classID, offsetof(EntityMeshView, value)); }

// ---- link ----

ZELK_GAME_EXPORT void LinkGameLogicDLL(EngineInfo *info)
{
    engine = info;
    Zelk   = info->functionTable;
    if (const char *frames = getenv("ZELK_DEMO_FRAMES"))
        autoPlayFrames = atoi(frames) > 0 ? atoi(frames) : 0;
    if (const char *route = getenv("ZELK_DEMO_ROUTE")) {
        meshRoute  = strcmp(route, "mesh") == 0;
        sceneRoute = !meshRoute && *route ? route : nullptr;
    }
    LoadRecords();
    if (const char *frame = getenv("ZELK_DEMO_INTRO_FRAME"))
        introMarkFrame = atoi(frame) > 0 ? atoi(frame) : 0;

    Zelk->RegisterObject((Object **)&Player, "Player", sizeof(EntityPlayer), sizeof(ObjectPlayer), Player_Update, Player_LateUpdate,
                         nullptr, Player_Draw, Player_Create, Player_StageLoad, nullptr, nullptr, Player_Serialize, nullptr);
    Zelk->RegisterObject((Object **)&Coin, "Coin", sizeof(EntityCoin), sizeof(ObjectCoin), Coin_Update, nullptr, nullptr, Coin_Draw,
                         Coin_Create, Coin_StageLoad, nullptr, nullptr, Coin_Serialize, nullptr);
    Zelk->RegisterObject((Object **)&TitleCard, "TitleCard", sizeof(EntityTitleCard), sizeof(ObjectTitleCard), TitleCard_Update,
                         nullptr, TitleCard_StaticUpdate, TitleCard_Draw, TitleCard_Create, TitleCard_StageLoad, nullptr, nullptr,
                         TitleCard_Serialize, nullptr);
    Zelk->RegisterObject((Object **)&MeshView, "MeshView", sizeof(EntityMeshView), sizeof(ObjectMeshView), MeshView_Update, nullptr,
                         nullptr, MeshView_Draw, MeshView_Create, MeshView_StageLoad, nullptr, nullptr, MeshView_Serialize, nullptr);
}
