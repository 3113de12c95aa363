#pragma once
// Named values that game logic hands the engine as plain numbers: entity and class fields, the
// arguments of the engine functions and the callbacks a class registers. Included by GameAPI.h; the
// numbers are part of the interface and never change.

#include <cstdint>

namespace ZelkGame
{

struct Object;

// ---- activity modes: Entity::active, and Object::active for the class's static update ----

enum ActiveModes : uint8_t {
    ActiveNever   = 0, // never in range: neither updated nor drawn
    ActiveAlways  = 1, // always in range; also runs while the game is paused or frozen
    ActiveNormal  = 2, // in range while the game runs; while frozen drawn, not updated; while paused not drawn at all
    ActivePaused  = 3, // runs only while the game is paused
    ActiveBounds  = 4, // in range when within updateRange (x and y, 16.16) of a camera
    ActiveXBounds = 5, // like ActiveBounds, the horizontal distance alone
    ActiveYBounds = 6, // like ActiveBounds, the vertical distance alone
    ActiveRBounds = 7, // in range when the squared pixel distance to a camera is at most updateRange.x
};

// ---- load scopes: the scope argument of LoadSpriteSheet, LoadSpriteAnimation, LoadMesh, ----
// ---- CreateSpriteAnimation and Create3DScene                                             ----

enum LoadScopes : uint8_t {
    ScopeNone   = 0, // a free slot (not a scope to load with)
    ScopeGlobal = 1, // kept for the whole run
    ScopeStage  = 2, // dropped when a scene of another folder loads
};

// ---- draw groups: Entity::drawGroup, the layer's draw group in a scene file ----

// Groups 0 to DrawGroupCount - 1 are drawn in order each frame, back to front; an entity whose
// drawGroup is DrawGroupCount or more is updated but never drawn.
constexpr int32_t DrawGroupCount = 16;

// ---- sprite effects: the bits of Entity::drawFX ----

enum DrawFX : uint8_t {
    FXNone   = 0,
    FXFlip   = 1, // mirror by Entity::direction (bit 0 in x, bit 1 in y)
    FXRotate = 2, // turn by Entity::rotation (512 to a turn), as the animation's rotation style allows
    FXScale  = 4, // scale by Entity::scale (0x200 is full size)
};

// ---- rotation styles: SpriteAnimationEntry / Animator::rotationStyle, with FXRotate ----

enum RotationStyles : uint8_t {
    RotStyleNone         = 0, // never turned
    RotStyleFull         = 1, // turned by the whole rotation
    RotStyle45Deg        = 2, // turned to the nearest eighth of a turn
    RotStyle90Deg        = 3, // turned to the nearest quarter turn
    RotStyle180Deg       = 4, // upright or upside down
    RotStyleStaticFrames = 5, // quarter turns, and the 45-degree positions from frames drawn ahead of time
};

// ---- inks: Entity::inkEffect and the inkEffect argument of every drawing function ----

enum InkEffects : int32_t {
    InkNone     = 0, // plain copy; alpha is not used
    InkBlend    = 1, // half the new colour over half the old
    InkAlpha    = 2, // the new colour over the old by alpha (0-255)
    InkAdd      = 3, // the new colour, scaled by alpha, added to the old; each channel stops at full
    InkSubtract = 4, // the new colour, scaled by alpha, taken from the old; each channel stops at 0
    InkTint     = 5, // the old colour through the tint table (SetTintLookupTable); the new is not used
    InkMasked   = 6, // drawn only where the old pixel is the mask colour (SetPaletteMask)
    InkUnmasked = 7, // drawn only where the old pixel is not the mask colour
};

// ---- attribute types: SetEditableVar's type, and the type codes of scene-file attributes ----

enum EditableVarTypes : uint8_t {
    VarUInt8  = 0,
    VarUInt16 = 1,
    VarUInt32 = 2,
    VarInt8   = 3,
    VarInt16  = 4,
    VarInt32  = 5,
    VarEnum   = 6,  // int32
    VarBool   = 7,  // bool32
    VarString = 8,  // String, filled from the engine's string pool
    VarVector2 = 9, // Vector2
    VarFloat  = 10, // 32-bit float
    VarColor  = 11, // uint32 0xRRGGBB
};

// ---- print modes: the mode argument of PrintLog and the Print* functions ----

enum PrintModes : int32_t {
    PrintNormal = 0, // the log file (and the console with console=true)
    PrintPopup  = 1, // also a popup on screen, while a scene runs
    PrintError  = 2, // also the error screen, while a scene runs; Start goes back to the game
    PrintFatal  = 3, // also the fatal-error screen, while a scene runs; Start ends the run
};

// ---- engine states: SceneInfo::state and SetEngineState ----

enum EngineStates : uint8_t {
    EngineStateLoad     = 0,  // loads the selected scene at the next frame
    EngineStateRunning  = 1,
    EngineStatePaused   = 2,  // only ActiveAlways and ActivePaused entities run
    EngineStateFrozen   = 3,  // only ActiveAlways entities run; everything in range is drawn
    EngineStateStepFlag = 4,  // added to 0-3: one update per developer step key
    EngineStateDevMenu  = 8,
    EngineStateVideo    = 9,  // a video plays (LoadVideo); the state before comes back after it
    EngineStateImage    = 10, // a still image shows (LoadImage); likewise
    EngineStateError    = 11,
    EngineStateFatal    = 12,
    EngineStateNone     = 13, // the game has no scene list: nothing runs
    EngineStateFinished = 14, // SetGameFinished: nothing updates or draws; the last picture stays
};

// ---- object callbacks: the functions a class hands RegisterObject, in its argument order ----
// During every entity callback SceneInfo::entity is the entity concerned (its class's own record
// starts with the Entity header). Any of them may be null.

// Once per frame for each entity of the class in range, in slot order.
typedef void (*ObjectUpdateCallback)();
// Once per frame for each entity in range, after every entity's update.
typedef void (*ObjectLateUpdateCallback)();
// Once per frame for the class itself, before the entities' updates, while its Object::active
// allows (ActiveAlways and ActiveNormal while running; ActiveAlways and ActivePaused while paused
// or frozen).
typedef void (*ObjectStaticUpdateCallback)();
// When an entity of the class is drawn: within its draw group, for each screen, while visible.
typedef void (*ObjectDrawCallback)();
// When an entity is made: for the scene's placed entities after the stage loads (data null), and
// by CreateEntity and ResetEntity (their data argument). Sets active, visible, drawGroup and so on.
typedef void (*ObjectCreateCallback)(void *data);
// Once per class when a scene starts, before any entity's create: load sprites and sounds here.
typedef void (*ObjectStageLoadCallback)();
// Kept for a scene editor; the engine never calls it.
typedef void (*ObjectEditorCallback)();
// While the scene file loads: declares the class's attributes with SetEditableVar, so that the
// values placed in the scene file reach the entities.
typedef void (*ObjectSerializeCallback)();
// While the scene folder loads, in place of reading the class's static variable file: fills the
// class's new static record.
typedef void (*ObjectStaticLoadCallback)(Object *staticVars);

// ---- user-service status codes: what TryAuth, TryInitStorage, GetUserAuthStatus, ----
// ---- GetUserStorageStatus, GetSaveStatus and GetLeaderboardsStatus return, and what ----
// ---- the callbacks of the user-file and user-database functions receive             ----

enum UserStatusCodes : int32_t {
    StatusNone      = 0,   // nothing asked for yet, or cleared
    StatusContinue  = 100, // busy: the operation is under way (a save the game announced)
    StatusOK        = 200, // done
    StatusForbidden = 403, // the game refused its save (SetSaveStatusForbidden)
    StatusNotFound  = 404, // a queued load found no file to read
    StatusError     = 500, // failed (refused, not written, not a database, no free slot)
};

// ---- leaderboard load requests: the type argument of LoadLeaderboardEntries ----

enum LeaderboardLoadTypes : int32_t {
    LeaderboardLoadNone = 0, // no request: the window of entries stays as it is
    LeaderboardLoadUp   = 1, // grow the window towards rank 1 until it starts at `start`
    LeaderboardLoadDown = 2, // grow the window away from rank 1 until it reaches start + length
};

// ---- statistic kinds: StatInfo::statID, for TryTrackStat ----

enum StatIDs : uint8_t {
    StatActClear        = 0, // texts in values 0-2, integers in values 4-6
    StatTimeAttackClear = 1, // texts in values 0-3, an integer in value 4
    StatEnemyDefeat     = 2, // texts in values 0-2, a boolean in value 3, integers in values 4-5
    StatGameProgress    = 3, // values[0].progress: the fraction done, 0-1
};

// ---- user-database value types: the column types of InitUserDB and the type argument of ----
// ---- SetUserDBValue, GetUserDBValue, AddUserDBRowSortFilter and SortUserDBRows          ----

enum UserDBValueTypes : int32_t {
    DBVarNone   = 0,  // ends InitUserDB's column list; SortUserDBRows with no column: by creation time
    DBVarUInt8  = 1,
    DBVarBool   = 2,  // one byte
    DBVarUInt16 = 3,
    DBVarUInt32 = 4,
    DBVarInt8   = 6,
    DBVarInt16  = 7,
    DBVarInt32  = 8,
    DBVarFloat  = 10, // 32-bit float
    DBVarColor  = 15, // four bytes, sorted as unsigned 32-bit
    DBVarString = 16, // up to UserDBTextLength characters; a read writes them and a terminating zero
};

// ---- user-database limits: the slot InitUserDB and LoadUserDB return and the others take ----

constexpr uint16_t UserDBNone        = 0xFFFF; // no database: every function given it fails
constexpr int32_t UserDBSlotCount    = 8;      // databases open at a time (slots 0-7)
constexpr int32_t UserDBColumnCount  = 8;      // columns of one database
constexpr int32_t UserDBRowCount     = 1024;   // rows of one database (indices 0-1023)
constexpr int32_t UserDBTextLength   = 15;     // characters of a column name or a DBVarString value

// ---- entity slots: the slot of GetEntity, ResetEntitySlot, AddDrawListRef, SwapDrawListEntries ----
// ---- and GetDrawListRefSlot, and SceneInfo::entitySlot                                        ----

// The entity table holds EntityCount slots of EntitySlotSize bytes, in three zones.
constexpr int32_t EntityCount         = 2368; // slots 0 to EntityCount - 1
constexpr int32_t ReservedEntityCount = 64;   // slots 0-63: game logic's own; neither scenes nor CreateEntity place entities there
constexpr int32_t SceneEntityCount    = 2048; // slots 64-2111: a scene file's entities (scene slot n is slot n + 64)
constexpr int32_t TempEntityStart     = 2112; // slots 2112-2367: where CreateEntity places its entities

// ---- object classes: the class index of CreateEntity, ResetEntity, ResetEntitySlot, GetAllEntities, ----
// ---- GetEntityCount and FindObject's result; Entity::classID and Object::classID                   ----

// A class index is the class's place in the scene's class list (0 to SceneInfo::classCount - 1).
// The engine's own two classes lead every scene's list.
constexpr uint16_t DefaultObjectClass = 0;  // the empty slot: an entity of class 0 is no entity
constexpr uint16_t DevOutputClass     = 1;  // the engine's message popup
constexpr int32_t ObjectClassCount    = 1024; // classes RegisterObject keeps, the engine's two included

// ---- type groups: the group argument of GetActiveEntities, and Entity::group ----

// Rebuilt at every normal and frozen update from the entities that are in range and interacting:
// group 0 holds all of them, groups 1-255 those of that class index, groups 256-259 those whose
// Entity::group holds that number.
constexpr int32_t TypeGroupCount      = 260;
constexpr int32_t FirstExtraTypeGroup = 256;

// ---- cameras: AddCamera ----

constexpr int32_t CameraCount = 4; // cameras at most; a fifth AddCamera is ignored

// ---- video settings: the id of GetVideoSetting and SetVideoSetting ----

enum VideoSettingIDs : int32_t {
    VideoSettingWindowed        = 0,  // 1 window, 0 full screen
    VideoSettingBordered        = 1,  // the window has decorations
    VideoSettingExclusiveFS     = 2,  // full screen uses the mode VideoSettingFSWidth x VideoSettingFSHeight
    VideoSettingVSync           = 3,
    VideoSettingTripleBuffering = 4,  // kept and saved only
    VideoSettingWindowWidth     = 5,  // pixels
    VideoSettingWindowHeight    = 6,  // pixels
    VideoSettingFSWidth         = 7,  // full-screen mode width; 0 the desktop's
    VideoSettingFSHeight        = 8,  // full-screen mode height; 0 the desktop's
    VideoSettingRefreshRate     = 9,  // frames per second of the frame cap and full-screen mode
    VideoSettingShaderSupport   = 10, // screen shaders in use
    VideoSettingScreenShader    = 11, // the screen shader's index
    VideoSettingScreenCount     = 12, // screens shown, 0-4 (0 shows the image texture)
    VideoSettingDimTimer        = 13, // read: frames since the last input; written: the idle frames before dimming
    VideoSettingStreamsEnabled  = 14, // music on
    VideoSettingStreamVolume    = 15, // music volume, 1024 = full
    VideoSettingSfxVolume       = 16, // sound-effect volume, 1024 = full
    VideoSettingLanguage        = 17, // SKUInfo::language
    VideoSettingStore           = 18, // written: keeps a copy of every video setting (reads 0)
    VideoSettingReload          = 19, // written: brings the copy back (reads 0)
    VideoSettingChanged         = 20, // the settings file is rewritten at shut-down while set
    VideoSettingWriteSettings   = 21, // written: saves the settings file, always (non-zero) or when changed (0); reads 0
};

// ---- screens: the screenID of SetScreenSize and SetClipBounds, SceneInfo::currentScreenID ----

constexpr int32_t ScreenCount = 4; // screens 0-3 (EngineInfo::screenInfo[ScreenCount])

// ---- screen quads: the arguments of SetScreenVertices ----

// Where a screen is shown when two or three are (VideoSettingScreenCount): the first vertex of its
// quad in the render device's table. Two screens start as ScreenQuadTopHalf, ScreenQuadBottomHalf;
// three as ScreenQuadTopLeft, ScreenQuadTopRight, ScreenQuadBottomHalfCentred.
enum ScreenQuads : uint8_t {
    ScreenQuadFull              = 0,  // the whole picture
    ScreenQuadTopHalfCentred    = 6,  // the top half, half as wide, centred
    ScreenQuadBottomHalfCentred = 12, // the bottom half, half as wide, centred
    ScreenQuadTopHalf           = 18, // the top half, full width
    ScreenQuadBottomHalf        = 24, // the bottom half, full width
    ScreenQuadTopLeft           = 30, // the top-left quarter
    ScreenQuadTopRight          = 36,
    ScreenQuadBottomLeft        = 42,
    ScreenQuadBottomRight       = 48,
};

// ---- palettes: the bank and index of the palette functions ----

constexpr int32_t PaletteBankCount = 8;   // banks 0-7
constexpr int32_t PaletteBankSize  = 256; // colours of a bank, 16 rows of 16; index 0 is transparent in sheets and tiles

// ---- sprite sheets: LoadSpriteSheet's result, the sheetID of DrawDeformedSprite and DrawAniTile, ----
// ---- SpriteFrame::sheetID                                                                        ----

constexpr int32_t SurfaceCount    = 64; // sheets 0-63
constexpr int32_t SheetTileBuffer = 0;  // the engine's: the scene's tiles, 16 pixels wide
constexpr int32_t SheetEngineText = 1;  // the engine's: the 8 x 8 developer font, 8 pixels wide

// ---- text alignments: the align argument of DrawString ----

enum TextAlignments : int32_t {
    TextAlignLeft  = 0, // the first character starts at the position, the text runs right
    TextAlignRight = 2, // the last character ends at the position, the text runs left
    // Any other value draws nothing.
};

// ---- tiles: the tile numbers of CopyTile and DrawAniTile ----

constexpr int32_t TileCount = 1024; // tiles 0-1023 of the scene's tileset

// ---- 3D slots: the results of LoadMesh and Create3DScene, the ids the 3D functions take ----

constexpr int32_t ModelSlotCount    = 256;   // mesh slots 0-255 (LoadMesh)
constexpr int32_t Scene3DSlotCount  = 32;    // 3D scene slots 0-31 (Create3DScene)
constexpr int32_t Scene3DVertexLimit = 16384; // the most vertices a 3D scene holds (Create3DScene's vertexLimit)

// ---- 3D draw modes: the drawMode argument of AddModelToScene and AddMeshFrameToScene ----
// World modes take a vertex's x and y as world pixels in 8.8; screen modes project x and y (8.8)
// through the current screen's centre, divided by the depth z (8.8, at least 0x100 to be drawn).
// Lit modes light a face by the y part of its normals (SetDiffuseColor and the intensities).

enum Scene3DDrawModes : uint8_t {
    S3DWorldWireframe       = 0,  // each face's edges as lines, in the first vertex's colour
    S3DWorldSolidColour     = 1,  // each face filled in the first vertex's colour
    S3DWorldLitWireframe    = 4,  // edges in the face's lit colour
    S3DWorldLitSolidColour  = 5,  // filled in the face's lit colour
    S3DWorldLitBlended      = 6,  // corners lit one by one from the first vertex's colour, blended across
    S3DScreenWireframe      = 7,  // projected edges in the first vertex's colour
    S3DScreenSolidColour    = 8,  // projected faces filled in the first vertex's colour
    S3DScreenLitWireframe   = 9,  // projected edges in the face's lit colour
    S3DScreenLitSolidColour = 10, // projected faces in the face's lit colour
    S3DScreenLitBlended     = 11, // projected faces, each corner lit from its own vertex's colour
};

// ---- sprite animation slots: LoadSpriteAnimation, CreateSpriteAnimation and the functions ----
// ---- that take a spriteAnimationID or a hitbox number                                     ----

constexpr int32_t SpriteAnimationSlotCount = 1024; // sprite animation slots 0-1023
constexpr int32_t CreatedFrameLimit        = 1024; // the most frames CreateSpriteAnimation reserves
constexpr int32_t CreatedAnimationLimit    = 64;   // the most animations CreateSpriteAnimation reserves
constexpr int32_t FrameHitboxCount         = 8;    // hitboxes 0-7 of a frame (GetHitbox)

// ---- tile layers: the layer ids of GetTileLayer, GetTile, SetTile, CopyTileLayer and ----
// ---- GetLayerSize; bit n of a layer mask (ObjectTileCollision, Entity::collisionLayers) ----
// ---- is layer n                                                                         ----

constexpr int32_t TileLayerCount = 8; // layers 0-7

// ---- tile layer kinds: TileLayer::type, which ProcessParallax and the layer drawing follow ----

enum TileLayerTypes : uint8_t {
    LayerHScroll  = 0, // bands chosen per pixel line, scrolling sideways, with line deformation
    LayerVScroll  = 1, // bands chosen per pixel column, scrolling up and down
    LayerRotozoom = 2, // drawn from a position and a step per line (a scanline callback turns or zooms it)
    LayerBasic    = 3, // like LayerHScroll without the deformation
};

// ---- layout cells: the result of GetTile and the cell argument of SetTile ----

enum TileCellBits : uint16_t {
    TileIndexMask = 0x03FF, // the tile number, 0-1023
    TileFlipX     = 0x0400, // drawn and collided mirrored left to right
    TileFlipY     = 0x0800, // drawn and collided mirrored top to bottom
    TileSolidTopA = 0x1000, // plane A: solid from the top
    TileSolidLrbA = 0x2000, // plane A: solid from the sides and the bottom
    TileSolidTopB = 0x4000, // plane B: solid from the top
    TileSolidLrbB = 0x8000, // plane B: solid from the sides and the bottom
    TileSolidMask = 0xF000, // all four solidity bits
    TileEmpty     = 0xFFFF, // no tile; also what GetTile gives outside the layer
};

// ---- collision planes: Entity::collisionPlane and the plane argument of the tile ----
// ---- collision functions (only bit 0 is used)                                     ----

enum CollisionPlanes : uint8_t {
    CollisionPlaneA = 0,
    CollisionPlaneB = 1,
};

// ---- collision modes: Entity::collisionMode, and the mode argument of ObjectTileCollision, ----
// ---- ObjectTileGrip, GetTileAngle, SetTileAngle and CopyCollisionMask                      ----

enum CollisionModes : uint8_t {
    CollisionModeFloor = 0, // on a floor, probing down
    CollisionModeLWall = 1, // on a wall to the right, probing right onto its left face
    CollisionModeRoof  = 2, // on a roof, probing up
    CollisionModeRWall = 3, // on a wall to the left, probing left onto its right face
};

// ---- tile collision kinds: Entity::tileCollisions, read by ProcessObjectMovement and the ----
// ---- box and platform checks                                                              ----

enum TileCollisionKinds : int32_t {
    TileCollisionNone = 0, // no tile collision: ProcessObjectMovement only adds the velocity
    TileCollisionDown = 1, // gravity pulls down: lands on floors
    TileCollisionUp   = 2, // gravity pulls up: lands on roofs
};

// ---- box sides: the result of CheckObjectCollisionBox (the side of the first box touched) ----

enum CollisionSides : uint8_t {
    SideNone   = 0,
    SideTop    = 1,
    SideLeft   = 2,
    SideRight  = 3,
    SideBottom = 4,
};

// ---- sound slots and channels: GetSfx's result and the sfx of PlaySfx, StopSfx and ----
// ---- SfxPlaying; the channel numbers of the channel functions and of PlayStream   ----

constexpr int32_t SfxSlotCount    = 256; // sound effect slots 0-255
constexpr int32_t StreamSfxSlot   = 255; // the music stream's slot: no sound effect plays from it
constexpr int32_t ChannelCount    = 16;  // mixer channels 0-15
constexpr uint32_t ChannelAuto    = 0xFFFFFFFF; // PlayStream: this (or any number of ChannelCount or more) picks a channel

// ---- sound loops: the loop argument of PlaySfx (any other value is the sample to loop back to) ----

enum SfxLoops : uint32_t {
    SfxPlayOnce      = 0, // plays to its end once
    SfxLoopFromStart = 1, // loops back to its first sample
};

// ---- music loops: the loopPoint argument of PlayStream (any other value is the sample to ----
// ---- loop back to)                                                                         ----

constexpr uint32_t StreamNoLoop = 0; // the music ends at its end

// ---- input slots: the inputSlot argument of the input slot functions; also the index of ----
// ---- EngineInfo's controller, stick and trigger arrays                                    ----

enum InputSlots : uint8_t {
    InputSlotAny = 0, // controller entry 0: every device at once (no slot function takes it)
    InputSlot1   = 1,
    InputSlot2   = 2,
    InputSlot3   = 3,
    InputSlot4   = 4,
};
constexpr int32_t InputSlotCount = 4; // slots 1-4

// ---- input slot values: GetInputDeviceID's result and AssignInputSlotToDevice's deviceID, ----
// ---- besides the id of a device                                                            ----

enum InputSlotValues : uint32_t {
    InputDeviceUnassigned = 0,          // no device, and none is taken automatically
    InputDeviceNone       = 0xFFFFFFFE, // the slot is switched off: its controller entry keeps its last state
    InputDeviceAutoAssign = 0xFFFFFFFF, // the next device with new input takes the slot
};

// ---- viewable variable types: the type argument of AddViewableVariable ----

enum ViewableVariableTypes : int32_t {
    ViewVarBool   = 1, // bool32, shown Y or N, toggled
    ViewVarUInt8  = 2,
    ViewVarUInt16 = 3,
    ViewVarUInt32 = 4,
    ViewVarInt8   = 5,
    ViewVarInt16  = 6,
    ViewVarInt32  = 7,
};
constexpr int32_t ViewableVariableLimit = 64; // entries the developer menu's list holds

} // namespace ZelkGame
