// The v3 vocabulary as compiled code and bytecode files number it: every opcode's number, name and
// operand count and every variable's number and name, held against a table written out apart from
// the engine's own, with the OP_ and VAR_ names code uses for them.
#include "core/Types.hpp"
#include <gtest/gtest.h>

#include "legacy/v3/LegacyV3.hpp"

#include <cstring>
#include <iterator>

namespace Zelk::Legacy::v3
{

namespace
{

// One row of the opcode table. It gives the same opcode from separate sides: the number written by
// hand, the constant code uses, the name, and the operand count. The opcode test compares each
// side against the hand-written number or against the engine's entry at that number, so a
// disagreement shows which side moved.
struct ExpectedOpcode {
    // Written as a literal, not taken from the constant beside it, since a number derived from the
    // OP_ name would follow any renumbering and the comparison with ident could not fail. It also
    // has to equal the row's position in the array, because the test uses it as an index.
    int32 number;
    // The value of the OP_ constant, filled in by the compiler. Renaming or removing a constant
    // therefore stops this file from building, while giving it another value builds and then fails
    // the test.
    int32 ident;
    // Compared with case, so the spelling must be exact: "else", "endif", "loop", "switch",
    // "break" and "endswitch" are lower case here, while the other opcode names start with a
    // capital. The same string is passed to FindOpcode and labels the row in failure output.
    const char *name;
    // Counts only what follows the opcode, not the opcode itself: End, with nothing after it, is
    // 0, CheckEqual is 2 and IfEqual is 3. It is held against the field the engine calls
    // opcodeSize, whose name could suggest that the opcode is included.
    int32 operands;
};

// One row of the variable table. It works as the opcode row does, with number, constant and name,
// but has no count, since a variable carries no operands of its own to check.
struct ExpectedVariable {
    // The literal number. Unlike an opcode's, it is not the same as the row's position throughout:
    // the rows after the reserved number sit one place earlier than their number, so
    // "KeyPress.AnyStart" is 227 but is element 226 of the array.
    int32 number;
    // The value of the VAR_ constant, compared with the literal number so that code using the
    // constant and data holding the number mean the same variable.
    int32 ident;
    // The full name, including the part before the dot where there is one: "Object.State",
    // "Player.State", "Stage.State" and "Engine.State" are four different variables, and only the
    // whole string tells them apart. A few, such as "TempValue0", "Global" and "SaveRAM", have no
    // dot.
    const char *name;
};

// Rows run left to right and then down, two to a line, with no gaps from 0 to 134, which makes 135
// rows. Order matters, as the test requires row i to hold number i. A new opcode goes at the end
// as 135, together with a raised LEGACY_V3_OPCODE_COUNT; a row put in the middle would fail at
// once, and renumbering the later ones to suit it would change what existing numbers mean. The
// array's size comes from its rows, so there is no separate count to keep here.
const ExpectedOpcode expectedOpcodes[] = {
    { 0, OP_END, "End", 0 },                                         { 1, OP_EQUAL, "Equal", 2 },
    { 2, OP_ADD, "Add", 2 },                                         { 3, OP_SUB, "Sub", 2 },
    { 4, OP_INC, "Inc", 1 },                                         { 5, OP_DEC, "Dec", 1 },
    { 6, OP_MUL, "Mul", 2 },                                         { 7, OP_DIV, "Div", 2 },
    { 8, OP_SH_R, "ShR", 2 },                                        { 9, OP_SH_L, "ShL", 2 },
    { 10, OP_AND, "And", 2 },                                        { 11, OP_OR, "Or", 2 },
    { 12, OP_XOR, "Xor", 2 },                                        { 13, OP_MOD, "Mod", 2 },
    { 14, OP_FLIP_SIGN, "FlipSign", 1 },                             { 15, OP_CHECK_EQUAL, "CheckEqual", 2 },
    { 16, OP_CHECK_GREATER, "CheckGreater", 2 },                     { 17, OP_CHECK_LOWER, "CheckLower", 2 },
    { 18, OP_CHECK_NOT_EQUAL, "CheckNotEqual", 2 },                  { 19, OP_IF_EQUAL, "IfEqual", 3 },
    { 20, OP_IF_GREATER, "IfGreater", 3 },                           { 21, OP_IF_GREATER_OR_EQUAL, "IfGreaterOrEqual", 3 },
    { 22, OP_IF_LOWER, "IfLower", 3 },                               { 23, OP_IF_LOWER_OR_EQUAL, "IfLowerOrEqual", 3 },
    { 24, OP_IF_NOT_EQUAL, "IfNotEqual", 3 },                        { 25, OP_ELSE, "else", 0 },
    { 26, OP_ENDIF, "endif", 0 },                                    { 27, OP_W_EQUAL, "WEqual", 3 },
    { 28, OP_W_GREATER, "WGreater", 3 },                              { 29, OP_W_GREATER_OR_EQUAL, "WGreaterOrEqual", 3 },
    { 30, OP_W_LOWER, "WLower", 3 },                                  { 31, OP_W_LOWER_OR_EQUAL, "WLowerOrEqual", 3 },
    { 32, OP_W_NOT_EQUAL, "WNotEqual", 3 },                           { 33, OP_LOOP, "loop", 0 },
    { 34, OP_SWITCH, "switch", 2 },                                  { 35, OP_BREAK, "break", 0 },
    { 36, OP_ENDSWITCH, "endswitch", 0 },                            { 37, OP_RAND, "Rand", 2 },
    { 38, OP_SIN, "Sin", 2 },                                        { 39, OP_COS, "Cos", 2 },
    { 40, OP_SIN256, "Sin256", 2 },                                  { 41, OP_COS256, "Cos256", 2 },
    { 42, OP_SIN_CHANGE, "SinChange", 5 },                           { 43, OP_COS_CHANGE, "CosChange", 5 },
    { 44, OP_A_TAN2, "ATan2", 3 },                                    { 45, OP_INTERPOLATE, "Interpolate", 4 },
    { 46, OP_INTERPOLATE_XY, "InterpolateXY", 7 },                   { 47, OP_LOAD_SPRITE_SHEET, "LoadSpriteSheet", 1 },
    { 48, OP_REMOVE_SPRITE_SHEET, "RemoveSpriteSheet", 1 },          { 49, OP_DRAW_SPRITE, "DrawSprite", 1 },
    { 50, OP_DRAW_SPRITE_XY, "DrawSpriteXY", 3 },                    { 51, OP_DRAW_SPRITE_SCREEN_XY, "DrawSpriteScreenXY", 3 },
    { 52, OP_DRAW_TINT_RECT, "DrawTintRect", 4 },                    { 53, OP_DRAW_NUMBERS, "DrawNumbers", 7 },
    { 54, OP_DRAW_ACT_NAME, "DrawActName", 7 },                      { 55, OP_DRAW_MENU, "DrawMenu", 3 },
    { 56, OP_SPRITE_FRAME, "SpriteFrame", 6 },                       { 57, OP_EDIT_FRAME, "EditFrame", 7 },
    { 58, OP_LOAD_PALETTE, "LoadPalette", 5 },                       { 59, OP_ROTATE_PALETTE, "RotatePalette", 3 },
    { 60, OP_SET_SCREEN_FADE, "SetScreenFade", 4 },                  { 61, OP_SET_ACTIVE_PALETTE, "SetActivePalette", 3 },
    { 62, OP_SET_PALETTE_FADE, "SetPaletteFade", 7 },                { 63, OP_COPY_PALETTE, "CopyPalette", 2 },
    { 64, OP_CLEAR_SCREEN, "ClearScreen", 1 },                       { 65, OP_DRAW_SPRITE_FX, "DrawSpriteFX", 4 },
    { 66, OP_DRAW_SPRITE_SCREEN_FX, "DrawSpriteScreenFX", 4 },       { 67, OP_LOAD_ANIMATION, "LoadAnimation", 1 },
    { 68, OP_SETUP_MENU, "SetupMenu", 4 },                           { 69, OP_ADD_MENU_ENTRY, "AddMenuEntry", 3 },
    { 70, OP_EDIT_MENU_ENTRY, "EditMenuEntry", 4 },                  { 71, OP_LOAD_STAGE, "LoadStage", 0 },
    { 72, OP_DRAW_RECT, "DrawRect", 8 },                             { 73, OP_RESET_OBJECT_ENTITY, "ResetObjectEntity", 5 },
    { 74, OP_PLAYER_OBJECT_COLLISION, "PlayerObjectCollision", 5 },  { 75, OP_CREATE_TEMP_OBJECT, "CreateTempObject", 4 },
    { 76, OP_BIND_PLAYER_TO_OBJECT, "BindPlayerToObject", 2 },       { 77, OP_PLAYER_TILE_COLLISION, "PlayerTileCollision", 0 },
    { 78, OP_PROCESS_PLAYER_CONTROL, "ProcessPlayerControl", 0 },    { 79, OP_PROCESS_ANIMATION, "ProcessAnimation", 0 },
    { 80, OP_DRAW_OBJECT_ANIMATION, "DrawObjectAnimation", 0 },      { 81, OP_DRAW_PLAYER_ANIMATION, "DrawPlayerAnimation", 0 },
    { 82, OP_SET_MUSIC_TRACK, "SetMusicTrack", 3 },                  { 83, OP_PLAY_MUSIC, "PlayMusic", 1 },
    { 84, OP_STOP_MUSIC, "StopMusic", 0 },                           { 85, OP_PLAY_SFX, "PlaySfx", 2 },
    { 86, OP_STOP_SFX, "StopSfx", 1 },                               { 87, OP_SET_SFX_ATTRIBUTES, "SetSfxAttributes", 3 },
    { 88, OP_OBJECT_TILE_COLLISION, "ObjectTileCollision", 4 },      { 89, OP_OBJECT_TILE_GRIP, "ObjectTileGrip", 4 },
    { 90, OP_LOAD_VIDEO, "LoadVideo", 1 },                           { 91, OP_NEXT_VIDEO_FRAME, "NextVideoFrame", 0 },
    { 92, OP_PLAY_STAGE_SFX, "PlayStageSfx", 2 },                    { 93, OP_STOP_STAGE_SFX, "StopStageSfx", 1 },
    { 94, OP_NOT, "Not", 1 },                                        { 95, OP_DRAW3D_SCENE, "Draw3DScene", 0 },
    { 96, OP_SET_IDENTITY_MATRIX, "SetIdentityMatrix", 1 },          { 97, OP_MATRIX_MULTIPLY, "MatrixMultiply", 2 },
    { 98, OP_MATRIX_TRANSLATE_XYZ, "MatrixTranslateXYZ", 4 },        { 99, OP_MATRIX_SCALE_XYZ, "MatrixScaleXYZ", 4 },
    { 100, OP_MATRIX_ROTATE_X, "MatrixRotateX", 2 },                 { 101, OP_MATRIX_ROTATE_Y, "MatrixRotateY", 2 },
    { 102, OP_MATRIX_ROTATE_Z, "MatrixRotateZ", 2 },                 { 103, OP_MATRIX_ROTATE_XYZ, "MatrixRotateXYZ", 4 },
    { 104, OP_TRANSFORM_VERTICES, "TransformVertices", 3 },          { 105, OP_CALL_FUNCTION, "CallFunction", 1 },
    { 106, OP_END_FUNCTION, "EndFunction", 0 },                      { 107, OP_SET_LAYER_DEFORMATION, "SetLayerDeformation", 6 },
    { 108, OP_CHECK_TOUCH_RECT, "CheckTouchRect", 4 },               { 109, OP_GET_TILE_LAYER_ENTRY, "GetTileLayerEntry", 4 },
    { 110, OP_SET_TILE_LAYER_ENTRY, "SetTileLayerEntry", 4 },        { 111, OP_GET_BIT, "GetBit", 3 },
    { 112, OP_SET_BIT, "SetBit", 3 },                                { 113, OP_PAUSE_MUSIC, "PauseMusic", 0 },
    { 114, OP_RESUME_MUSIC, "ResumeMusic", 0 },                      { 115, OP_CLEAR_DRAW_LIST, "ClearDrawList", 1 },
    { 116, OP_ADD_DRAW_LIST_ENTITY_REF, "AddDrawListEntityRef", 2 }, { 117, OP_GET_DRAW_LIST_ENTITY_REF, "GetDrawListEntityRef", 3 },
    { 118, OP_SET_DRAW_LIST_ENTITY_REF, "SetDrawListEntityRef", 3 }, { 119, OP_GET16X16_TILE_INFO, "Get16x16TileInfo", 4 },
    { 120, OP_COPY16X16_TILE, "Copy16x16Tile", 2 },                 { 121, OP_SET16X16_TILE_INFO, "Set16x16TileInfo", 4 },
    { 122, OP_GET_ANIMATION_BY_NAME, "GetAnimationByName", 2 },      { 123, OP_READ_SAVE_RAM, "ReadSaveRAM", 0 },
    { 124, OP_WRITE_SAVE_RAM, "WriteSaveRAM", 0 },                   { 125, OP_LOAD_TEXT_FONT, "LoadTextFont", 1 },
    { 126, OP_LOAD_TEXT_FILE, "LoadTextFile", 3 },                   { 127, OP_DRAW_TEXT, "DrawText", 7 },
    { 128, OP_GET_TEXT_INFO, "GetTextInfo", 5 },                     { 129, OP_GET_VERSION_NUMBER, "GetVersionNumber", 2 },
    { 130, OP_SET_ACHIEVEMENT, "SetAchievement", 2 },                { 131, OP_SET_LEADERBOARD, "SetLeaderboard", 2 },
    { 132, OP_LOAD_ONLINE_MENU, "LoadOnlineMenu", 1 },               { 133, OP_ENGINE_CALLBACK, "EngineCallback", 1 },
    { 134, OP_HAPTIC_EFFECT, "HapticEffect", 4 },
};

// Every variable but the reserved number, which has no name and which no source word reaches.
const int32 reservedVariable = 226;
// Rows are in number order, with a single gap: 225 is followed by 227. That leaves 228 rows for
// numbers that run to 228. Names with the same prefix are not kept together, so related variables
// may be far apart: "3DScene.NoFaces" is 200 but "3DScene.ProjectionX" is 212, and
// "Object.SpriteSheet" is 219 while most of the Object names are in the first 41. Sorting or
// grouping the rows by name would break the running count the test keeps.
const ExpectedVariable expectedVariables[] = {
    { 0, VAR_TEMPVALUE0, "TempValue0" },                                       { 1, VAR_TEMPVALUE1, "TempValue1" },
    { 2, VAR_TEMPVALUE2, "TempValue2" },                                       { 3, VAR_TEMPVALUE3, "TempValue3" },
    { 4, VAR_TEMPVALUE4, "TempValue4" },                                       { 5, VAR_TEMPVALUE5, "TempValue5" },
    { 6, VAR_TEMPVALUE6, "TempValue6" },                                       { 7, VAR_TEMPVALUE7, "TempValue7" },
    { 8, VAR_CHECKRESULT, "CheckResult" },                                     { 9, VAR_ARRAYPOS0, "ArrayPos0" },
    { 10, VAR_ARRAYPOS1, "ArrayPos1" },                                        { 11, VAR_GLOBAL, "Global" },
    { 12, VAR_OBJECT_ENTITYNO, "Object.EntityNo" },                            { 13, VAR_OBJECT_TYPE, "Object.Type" },
    { 14, VAR_OBJECT_PROPERTYVALUE, "Object.PropertyValue" },                  { 15, VAR_OBJECT_XPOS, "Object.XPos" },
    { 16, VAR_OBJECT_YPOS, "Object.YPos" },                                    { 17, VAR_OBJECT_IXPOS, "Object.iXPos" },
    { 18, VAR_OBJECT_IYPOS, "Object.iYPos" },                                  { 19, VAR_OBJECT_STATE, "Object.State" },
    { 20, VAR_OBJECT_ROTATION, "Object.Rotation" },                            { 21, VAR_OBJECT_SCALE, "Object.Scale" },
    { 22, VAR_OBJECT_PRIORITY, "Object.Priority" },                            { 23, VAR_OBJECT_DRAWORDER, "Object.DrawOrder" },
    { 24, VAR_OBJECT_DIRECTION, "Object.Direction" },                          { 25, VAR_OBJECT_INKEFFECT, "Object.InkEffect" },
    { 26, VAR_OBJECT_ALPHA, "Object.Alpha" },                                  { 27, VAR_OBJECT_FRAME, "Object.Frame" },
    { 28, VAR_OBJECT_ANIMATION, "Object.Animation" },                          { 29, VAR_OBJECT_PREVANIMATION, "Object.PrevAnimation" },
    { 30, VAR_OBJECT_ANIMATIONSPEED, "Object.AnimationSpeed" },                { 31, VAR_OBJECT_ANIMATIONTIMER, "Object.AnimationTimer" },
    { 32, VAR_OBJECT_VALUE0, "Object.Value0" },                                { 33, VAR_OBJECT_VALUE1, "Object.Value1" },
    { 34, VAR_OBJECT_VALUE2, "Object.Value2" },                                { 35, VAR_OBJECT_VALUE3, "Object.Value3" },
    { 36, VAR_OBJECT_VALUE4, "Object.Value4" },                                { 37, VAR_OBJECT_VALUE5, "Object.Value5" },
    { 38, VAR_OBJECT_VALUE6, "Object.Value6" },                                { 39, VAR_OBJECT_VALUE7, "Object.Value7" },
    { 40, VAR_OBJECT_OUTOFBOUNDS, "Object.OutOfBounds" },                      { 41, VAR_PLAYER_STATE, "Player.State" },
    { 42, VAR_PLAYER_CONTROLMODE, "Player.ControlMode" },                      { 43, VAR_PLAYER_CONTROLLOCK, "Player.ControlLock" },
    { 44, VAR_PLAYER_COLLISIONMODE, "Player.CollisionMode" },                  { 45, VAR_PLAYER_COLLISIONPLANE, "Player.CollisionPlane" },
    { 46, VAR_PLAYER_XPOS, "Player.XPos" },                                    { 47, VAR_PLAYER_YPOS, "Player.YPos" },
    { 48, VAR_PLAYER_IXPOS, "Player.iXPos" },                                  { 49, VAR_PLAYER_IYPOS, "Player.iYPos" },
    { 50, VAR_PLAYER_SCREENXPOS, "Player.ScreenXPos" },                        { 51, VAR_PLAYER_SCREENYPOS, "Player.ScreenYPos" },
    { 52, VAR_PLAYER_SPEED, "Player.Speed" },                                  { 53, VAR_PLAYER_XVELOCITY, "Player.XVelocity" },
    { 54, VAR_PLAYER_YVELOCITY, "Player.YVelocity" },                          { 55, VAR_PLAYER_GRAVITY, "Player.Gravity" },
    { 56, VAR_PLAYER_ANGLE, "Player.Angle" },                                  { 57, VAR_PLAYER_SKIDDING, "Player.Skidding" },
    { 58, VAR_PLAYER_PUSHING, "Player.Pushing" },                              { 59, VAR_PLAYER_TRACKSCROLL, "Player.TrackScroll" },
    { 60, VAR_PLAYER_UP, "Player.Up" },                                        { 61, VAR_PLAYER_DOWN, "Player.Down" },
    { 62, VAR_PLAYER_LEFT, "Player.Left" },                                    { 63, VAR_PLAYER_RIGHT, "Player.Right" },
    { 64, VAR_PLAYER_JUMPPRESS, "Player.JumpPress" },                          { 65, VAR_PLAYER_JUMPHOLD, "Player.JumpHold" },
    { 66, VAR_PLAYER_FOLLOWPLAYER1, "Player.FollowPlayer1" },                  { 67, VAR_PLAYER_LOOKPOS, "Player.LookPos" },
    { 68, VAR_PLAYER_WATER, "Player.Water" },                                  { 69, VAR_PLAYER_TOPSPEED, "Player.TopSpeed" },
    { 70, VAR_PLAYER_ACCELERATION, "Player.Acceleration" },                    { 71, VAR_PLAYER_DECELERATION, "Player.Deceleration" },
    { 72, VAR_PLAYER_AIRACCELERATION, "Player.AirAcceleration" },              { 73, VAR_PLAYER_AIRDECELERATION, "Player.AirDeceleration" },
    { 74, VAR_PLAYER_GRAVITYSTRENGTH, "Player.GravityStrength" },              { 75, VAR_PLAYER_JUMPSTRENGTH, "Player.JumpStrength" },
    { 76, VAR_PLAYER_JUMPCAP, "Player.JumpCap" },                              { 77, VAR_PLAYER_ROLLINGACCELERATION, "Player.RollingAcceleration" },
    { 78, VAR_PLAYER_ROLLINGDECELERATION, "Player.RollingDeceleration" },      { 79, VAR_PLAYER_ENTITYNO, "Player.EntityNo" },
    { 80, VAR_PLAYER_COLLISIONLEFT, "Player.CollisionLeft" },                  { 81, VAR_PLAYER_COLLISIONTOP, "Player.CollisionTop" },
    { 82, VAR_PLAYER_COLLISIONRIGHT, "Player.CollisionRight" },                { 83, VAR_PLAYER_COLLISIONBOTTOM, "Player.CollisionBottom" },
    { 84, VAR_PLAYER_FLAILING, "Player.Flailing" },                            { 85, VAR_PLAYER_TIMER, "Player.Timer" },
    { 86, VAR_PLAYER_TILECOLLISIONS, "Player.TileCollisions" },                { 87, VAR_PLAYER_OBJECTINTERACTION, "Player.ObjectInteraction" },
    { 88, VAR_PLAYER_VISIBLE, "Player.Visible" },                              { 89, VAR_PLAYER_ROTATION, "Player.Rotation" },
    { 90, VAR_PLAYER_SCALE, "Player.Scale" },                                  { 91, VAR_PLAYER_PRIORITY, "Player.Priority" },
    { 92, VAR_PLAYER_DRAWORDER, "Player.DrawOrder" },                          { 93, VAR_PLAYER_DIRECTION, "Player.Direction" },
    { 94, VAR_PLAYER_INKEFFECT, "Player.InkEffect" },                          { 95, VAR_PLAYER_ALPHA, "Player.Alpha" },
    { 96, VAR_PLAYER_FRAME, "Player.Frame" },                                  { 97, VAR_PLAYER_ANIMATION, "Player.Animation" },
    { 98, VAR_PLAYER_PREVANIMATION, "Player.PrevAnimation" },                  { 99, VAR_PLAYER_ANIMATIONSPEED, "Player.AnimationSpeed" },
    { 100, VAR_PLAYER_ANIMATIONTIMER, "Player.AnimationTimer" },               { 101, VAR_PLAYER_VALUE0, "Player.Value0" },
    { 102, VAR_PLAYER_VALUE1, "Player.Value1" },                               { 103, VAR_PLAYER_VALUE2, "Player.Value2" },
    { 104, VAR_PLAYER_VALUE3, "Player.Value3" },                               { 105, VAR_PLAYER_VALUE4, "Player.Value4" },
    { 106, VAR_PLAYER_VALUE5, "Player.Value5" },                               { 107, VAR_PLAYER_VALUE6, "Player.Value6" },
    { 108, VAR_PLAYER_VALUE7, "Player.Value7" },                               { 109, VAR_PLAYER_VALUE8, "Player.Value8" },
    { 110, VAR_PLAYER_VALUE9, "Player.Value9" },                               { 111, VAR_PLAYER_VALUE10, "Player.Value10" },
    { 112, VAR_PLAYER_VALUE11, "Player.Value11" },                             { 113, VAR_PLAYER_VALUE12, "Player.Value12" },
    { 114, VAR_PLAYER_VALUE13, "Player.Value13" },                             { 115, VAR_PLAYER_VALUE14, "Player.Value14" },
    { 116, VAR_PLAYER_VALUE15, "Player.Value15" },                             { 117, VAR_PLAYER_OUTOFBOUNDS, "Player.OutOfBounds" },
    { 118, VAR_STAGE_STATE, "Stage.State" },                                   { 119, VAR_STAGE_ACTIVELIST, "Stage.ActiveList" },
    { 120, VAR_STAGE_LISTPOS, "Stage.ListPos" },                               { 121, VAR_STAGE_TIMEENABLED, "Stage.TimeEnabled" },
    { 122, VAR_STAGE_MILLISECONDS, "Stage.MilliSeconds" },                     { 123, VAR_STAGE_SECONDS, "Stage.Seconds" },
    { 124, VAR_STAGE_MINUTES, "Stage.Minutes" },                               { 125, VAR_STAGE_ACTNO, "Stage.ActNo" },
    { 126, VAR_STAGE_PAUSEENABLED, "Stage.PauseEnabled" },                     { 127, VAR_STAGE_LISTSIZE, "Stage.ListSize" },
    { 128, VAR_STAGE_NEWXBOUNDARY1, "Stage.NewXBoundary1" },                   { 129, VAR_STAGE_NEWXBOUNDARY2, "Stage.NewXBoundary2" },
    { 130, VAR_STAGE_NEWYBOUNDARY1, "Stage.NewYBoundary1" },                   { 131, VAR_STAGE_NEWYBOUNDARY2, "Stage.NewYBoundary2" },
    { 132, VAR_STAGE_XBOUNDARY1, "Stage.XBoundary1" },                         { 133, VAR_STAGE_XBOUNDARY2, "Stage.XBoundary2" },
    { 134, VAR_STAGE_YBOUNDARY1, "Stage.YBoundary1" },                         { 135, VAR_STAGE_YBOUNDARY2, "Stage.YBoundary2" },
    { 136, VAR_STAGE_DEFORMATIONDATA0, "Stage.DeformationData0" },             { 137, VAR_STAGE_DEFORMATIONDATA1, "Stage.DeformationData1" },
    { 138, VAR_STAGE_DEFORMATIONDATA2, "Stage.DeformationData2" },             { 139, VAR_STAGE_DEFORMATIONDATA3, "Stage.DeformationData3" },
    { 140, VAR_STAGE_WATERLEVEL, "Stage.WaterLevel" },                         { 141, VAR_STAGE_ACTIVELAYER, "Stage.ActiveLayer" },
    { 142, VAR_STAGE_MIDPOINT, "Stage.MidPoint" },                             { 143, VAR_STAGE_PLAYERLISTPOS, "Stage.PlayerListPos" },
    { 144, VAR_STAGE_ACTIVEPLAYER, "Stage.ActivePlayer" },                     { 145, VAR_SCREEN_CAMERAENABLED, "Screen.CameraEnabled" },
    { 146, VAR_SCREEN_CAMERATARGET, "Screen.CameraTarget" },                   { 147, VAR_SCREEN_CAMERASTYLE, "Screen.CameraStyle" },
    { 148, VAR_SCREEN_DRAWLISTSIZE, "Screen.DrawListSize" },                   { 149, VAR_SCREEN_CENTERX, "Screen.CenterX" },
    { 150, VAR_SCREEN_CENTERY, "Screen.CenterY" },                             { 151, VAR_SCREEN_XSIZE, "Screen.XSize" },
    { 152, VAR_SCREEN_YSIZE, "Screen.YSize" },                                 { 153, VAR_SCREEN_XOFFSET, "Screen.XOffset" },
    { 154, VAR_SCREEN_YOFFSET, "Screen.YOffset" },                             { 155, VAR_SCREEN_SHAKEX, "Screen.ShakeX" },
    { 156, VAR_SCREEN_SHAKEY, "Screen.ShakeY" },                               { 157, VAR_SCREEN_ADJUSTCAMERAY, "Screen.AdjustCameraY" },
    { 158, VAR_TOUCHSCREEN_DOWN, "TouchScreen.Down" },                         { 159, VAR_TOUCHSCREEN_XPOS, "TouchScreen.XPos" },
    { 160, VAR_TOUCHSCREEN_YPOS, "TouchScreen.YPos" },                         { 161, VAR_MUSIC_VOLUME, "Music.Volume" },
    { 162, VAR_MUSIC_CURRENTTRACK, "Music.CurrentTrack" },                     { 163, VAR_KEYDOWN_UP, "KeyDown.Up" },
    { 164, VAR_KEYDOWN_DOWN, "KeyDown.Down" },                                 { 165, VAR_KEYDOWN_LEFT, "KeyDown.Left" },
    { 166, VAR_KEYDOWN_RIGHT, "KeyDown.Right" },                               { 167, VAR_KEYDOWN_BUTTONA, "KeyDown.ButtonA" },
    { 168, VAR_KEYDOWN_BUTTONB, "KeyDown.ButtonB" },                           { 169, VAR_KEYDOWN_BUTTONC, "KeyDown.ButtonC" },
    { 170, VAR_KEYDOWN_START, "KeyDown.Start" },                               { 171, VAR_KEYPRESS_UP, "KeyPress.Up" },
    { 172, VAR_KEYPRESS_DOWN, "KeyPress.Down" },                               { 173, VAR_KEYPRESS_LEFT, "KeyPress.Left" },
    { 174, VAR_KEYPRESS_RIGHT, "KeyPress.Right" },                             { 175, VAR_KEYPRESS_BUTTONA, "KeyPress.ButtonA" },
    { 176, VAR_KEYPRESS_BUTTONB, "KeyPress.ButtonB" },                         { 177, VAR_KEYPRESS_BUTTONC, "KeyPress.ButtonC" },
    { 178, VAR_KEYPRESS_START, "KeyPress.Start" },                             { 179, VAR_MENU1_SELECTION, "Menu1.Selection" },
    { 180, VAR_MENU2_SELECTION, "Menu2.Selection" },                           { 181, VAR_TILELAYER_XSIZE, "TileLayer.XSize" },
    { 182, VAR_TILELAYER_YSIZE, "TileLayer.YSize" },                           { 183, VAR_TILELAYER_TYPE, "TileLayer.Type" },
    { 184, VAR_TILELAYER_ANGLE, "TileLayer.Angle" },                           { 185, VAR_TILELAYER_XPOS, "TileLayer.XPos" },
    { 186, VAR_TILELAYER_YPOS, "TileLayer.YPos" },                             { 187, VAR_TILELAYER_ZPOS, "TileLayer.ZPos" },
    { 188, VAR_TILELAYER_PARALLAXFACTOR, "TileLayer.ParallaxFactor" },         { 189, VAR_TILELAYER_SCROLLSPEED, "TileLayer.ScrollSpeed" },
    { 190, VAR_TILELAYER_SCROLLPOS, "TileLayer.ScrollPos" },                   { 191, VAR_TILELAYER_DEFORMATIONOFFSET, "TileLayer.DeformationOffset" },
    { 192, VAR_TILELAYER_DEFORMATIONOFFSETW, "TileLayer.DeformationOffsetW" }, { 193, VAR_HPARALLAX_PARALLAXFACTOR, "HParallax.ParallaxFactor" },
    { 194, VAR_HPARALLAX_SCROLLSPEED, "HParallax.ScrollSpeed" },               { 195, VAR_HPARALLAX_SCROLLPOS, "HParallax.ScrollPos" },
    { 196, VAR_VPARALLAX_PARALLAXFACTOR, "VParallax.ParallaxFactor" },         { 197, VAR_VPARALLAX_SCROLLSPEED, "VParallax.ScrollSpeed" },
    { 198, VAR_VPARALLAX_SCROLLPOS, "VParallax.ScrollPos" },                   { 199, VAR_3DSCENE_NOVERTICES, "3DScene.NoVertices" },
    { 200, VAR_3DSCENE_NOFACES, "3DScene.NoFaces" },                           { 201, VAR_VERTEXBUFFER_X, "VertexBuffer.x" },
    { 202, VAR_VERTEXBUFFER_Y, "VertexBuffer.y" },                             { 203, VAR_VERTEXBUFFER_Z, "VertexBuffer.z" },
    { 204, VAR_VERTEXBUFFER_U, "VertexBuffer.u" },                             { 205, VAR_VERTEXBUFFER_V, "VertexBuffer.v" },
    { 206, VAR_FACEBUFFER_A, "FaceBuffer.a" },                                 { 207, VAR_FACEBUFFER_B, "FaceBuffer.b" },
    { 208, VAR_FACEBUFFER_C, "FaceBuffer.c" },                                 { 209, VAR_FACEBUFFER_D, "FaceBuffer.d" },
    { 210, VAR_FACEBUFFER_FLAG, "FaceBuffer.Flag" },                           { 211, VAR_FACEBUFFER_COLOR, "FaceBuffer.Color" },
    { 212, VAR_3DSCENE_PROJECTIONX, "3DScene.ProjectionX" },                   { 213, VAR_3DSCENE_PROJECTIONY, "3DScene.ProjectionY" },
    { 214, VAR_ENGINE_STATE, "Engine.State" },                                 { 215, VAR_STAGE_DEBUGMODE, "Stage.DebugMode" },
    { 216, VAR_ENGINE_MESSAGE, "Engine.Message" },                             { 217, VAR_SAVERAM, "SaveRAM" },
    { 218, VAR_ENGINE_LANGUAGE, "Engine.Language" },                           { 219, VAR_OBJECT_SPRITESHEET, "Object.SpriteSheet" },
    { 220, VAR_ENGINE_ONLINEACTIVE, "Engine.OnlineActive" },                   { 221, VAR_ENGINE_FRAMESKIPTIMER, "Engine.FrameSkipTimer" },
    { 222, VAR_ENGINE_FRAMESKIPSETTING, "Engine.FrameSkipSetting" },           { 223, VAR_ENGINE_SFXVOLUME, "Engine.SFXVolume" },
    { 224, VAR_ENGINE_BGMVOLUME, "Engine.BGMVolume" },                         { 225, VAR_ENGINE_PLATFORMID, "Engine.PlatformID" },
    { 227, VAR_KEYPRESS_ANYSTART, "KeyPress.AnyStart" },                       { 228, VAR_ENGINE_HAPTICSENABLED, "Engine.HapticsEnabled" },
};

} // namespace

// Walks the expected table once and checks each row in both directions: from number to the
// engine's entry, and from name back to number through FindOpcode. The size and position checks
// are fatal because the later ones index with the row's number; the rest let the loop go on, so
// one run reports every opcode whose constant, name, count or lookup is wrong.
TEST(ScriptTableV3, EveryOpcodeHasItsNumberNameAndOperandCount)
{
    // Comparing the sizes first catches an opcode added to or dropped from only one side, which a
    // walk over the expected rows alone could miss: an extra engine entry at the end would never
    // be visited. It also keeps the loop below LEGACY_V3_OPCODE_COUNT. The cast makes both sides
    // size_t, so the comparison does not mix signed and unsigned.
    ASSERT_EQ(std::size(expectedOpcodes), (size_t)LEGACY_V3_OPCODE_COUNT);
    // The index is kept, where a range-for would hide it, because the position check needs it as
    // the independent count of rows.
    for (size_t i = 0; i < std::size(expectedOpcodes); ++i) {
        const ExpectedOpcode &e = expectedOpcodes[i];
        // Adds the opcode's name to any failure reported in this pass of the loop. Without it a
        // mismatch of two numbers would not say which row it came from, as the line is the same
        // for all rows. The trace ends with the loop body, so names do not pile up.
        SCOPED_TRACE(e.name);
        // Proves that the rows are dense and in order, so no number is missing or given twice. If
        // two rows were swapped, say 5 before 4, the pass with i = 4 would see 5 and end the test
        // there. It is fatal because e.number becomes an index just below, and equality with i is
        // what keeps that index under the opcode count.
        ASSERT_EQ(e.number, (int32)i);
        // Ties the constant to the number. The checks below use e.number and never e.ident, so
        // this is the only one that would notice an OP_ constant with the wrong value.
        EXPECT_EQ(e.ident, e.number);
        // Compares the characters, not the pointers, which would differ for equal strings held in
        // different places. A null name in the engine's table would be reported as a mismatch here
        // and not be read through.
        EXPECT_STREQ(functions[e.number].name, e.name);
        // A wrong count matters beyond its own opcode: code that steps over operands by this
        // number would take the next opcode from the wrong place. For DrawRect, the largest at 8,
        // an entry of 7 would leave one operand over.
        EXPECT_EQ(functions[e.number].opcodeSize, e.operands);
        // The way back from name to number. It also rules out two opcodes sharing a name: the
        // lookup gives one answer for a given string, so at least one of the two rows would get a
        // number that is not its own.
        EXPECT_EQ(FindOpcode(e.name), e.number);
    }
}

// Does for variables what the opcode test does, with a running number in place of the array index
// because of the reserved gap. After the loop, the reserved number is checked on its own, since no
// row stands for it. A fatal failure in the loop returns from the test, so those last checks run
// only when the numbering of the rows is sound.
TEST(ScriptTableV3, EveryVariableHasItsNumberAndName)
{
    // The engine's count includes the reserved number and the expected table leaves it out, hence
    // the one added: 228 rows and 1 make 229, which is also one past the highest number, 228. If
    // the reserved number were ever given a name and a row, this addition, the skip in the loop
    // and the checks at the end would all have to go together.
    ASSERT_EQ(std::size(expectedVariables) + 1, (size_t)LEGACY_V3_VARIABLE_COUNT);
    // The number the next row should have. It is counted here, apart from the rows, so that a gap
    // or a repeat in the table cannot pass unseen.
    int32 number = 0;
    for (const ExpectedVariable &e : expectedVariables) {
        // Names the variable in any failure from this pass, as in the opcode test.
        SCOPED_TRACE(e.name);
        // Steps over the gap before the row is compared. After row 225 the count stands at 226,
        // which is the reserved number, so it moves to 227 and matches "KeyPress.AnyStart"; the
        // next row then expects 228. The test is an if and not a loop because there is a single
        // reserved number; a second one would need its own step here and a larger addition in the
        // size check.
        if (number == reservedVariable)
            ++number;
        // Compares with the current count and then moves it on for the next row. The increment
        // inside the macro is sound because the assertion evaluates each argument once. As with
        // opcodes, a failure is fatal: the number is used as an index below, and once one row is
        // out of step each later comparison would be off as well.
        ASSERT_EQ(e.number, number++);
        // The only check on the VAR_ constant itself; the name and lookup checks go by the literal
        // number.
        EXPECT_EQ(e.ident, e.number);
        // Indexes by the variable's number and not by the row's place in the array. The two differ
        // after the gap, so using a row index here would compare "KeyPress.AnyStart" with the
        // reserved entry.
        EXPECT_STREQ(variableNames[e.number], e.name);
        // Looks the whole dotted name up and expects the same number back. A lookup that stopped
        // at the dot, or two variables with one name, would return the wrong number for at least
        // one row.
        EXPECT_EQ(FindVariable(e.name), e.number);
    }
    // The reserved entry has to exist and hold an empty string, not a null pointer, because its
    // first character is read here. Its place in the table must stay filled: taking it out would
    // move 227 and 228 down by one, and the name checks in the loop would then fail for them.
    EXPECT_EQ(variableNames[reservedVariable][0], 0);
    // The reserved entry's name is empty, so a lookup that merely compared strings would match an
    // empty word to 226. This holds FindVariable to answering -1 instead, the result for a word
    // that is no variable, so that empty text in a source line cannot turn into the reserved
    // number.
    EXPECT_EQ(FindVariable(""), -1);
}

} // namespace Zelk::Legacy::v3
