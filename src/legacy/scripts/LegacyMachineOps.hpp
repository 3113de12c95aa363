#pragma once
// What the opcodes of both script machines compute alike: the guarded arithmetic, the comparisons
// of the block opcodes, the angle and bit maths, and the touch, draw-list, tile, music-channel and
// matrix operations on the engine state both generations share.

#include "core/Math.hpp"
#include "core/Types.hpp"
#include "legacy/LegacyTypes.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/scripts/LegacyMachine.hpp"

namespace Zelk
{
struct SceneListInfo;

namespace Legacy
{

// ---- arithmetic on 32-bit words: sums wrap, a division by zero gives 0, INT_MIN / -1 gives
// INT_MIN, shift counts are taken modulo 32 ----
inline int32 WrapAdd(int32 a, int32 b) { return (int32)((uint32)a + (uint32)b); }
inline int32 WrapSub(int32 a, int32 b) { return (int32)((uint32)a - (uint32)b); }
inline int32 ScriptDivide(int32 a, int32 b)
{
    if (b == 0)
        return 0;
    return b == -1 ? (int32)(0u - (uint32)a) : a / b;
}
inline int32 ScriptModulo(int32 a, int32 b) { return b == 0 || b == -1 ? 0 : a % b; }
inline int32 ScriptShiftLeft(int32 a, int32 b) { return (int32)((uint32)a << (b & 31)); }
inline int32 ScriptShiftRight(int32 a, int32 b) { return a >> (b & 31); }

// Comparison kinds of the if and while opcodes, in their order: =, >, >=, <, <=, !=. Bit k of a
// kind's mask says whether it holds when x is below (k 0), equal to (1) or above (2) y.
inline bool ScriptCompare(int32 kind, int32 x, int32 y)
{
    static constexpr uint8 holds[6] = { 0b010, 0b100, 0b110, 0b001, 0b011, 0b101 };
    const int32 order               = x < y ? 0 : (x == y ? 1 : 2);
    return (uint32)kind < 6 && (holds[kind] >> order & 1);
}

// ---- maths opcodes ----
// A C-library random number modulo `range`; 0 for a range of 0 or -1.
int32 ScriptRandom(int32 range);
// (a x t + b x (256 - t)) >> 8, worked in 64 bits.
int32 ScriptInterpolate(int32 a, int32 b, int32 t);
// (a x t) >> 8 + (b x (256 - t)) >> 8, each product shifted on its own.
int32 ScriptInterpolatePart(int32 a, int32 b, int32 t);
// Bit `bit` (modulo 32) of value, shifted down arithmetically: bit 31 of a negative value gives -1.
int32 ScriptGetBit(int32 value, int32 bit);
// value with bit `bit` (modulo 32) set when `set` > 0, else cleared.
int32 ScriptSetBit(int32 value, int32 bit, int32 set);

// Adds the maths opcodes both generations run alike to a generation's handler table (Op: its opcode
// numbers); Sin and Cos, whose tables the two reach apart, stay with each generation.
template <typename Op, typename Table> void AddSharedMathsHandlers(Table &on)
{
    on[Op::RAND]           = LEGACY_OPCODE_HANDLER { o[0] = ScriptRandom(o[1]); };
    on[Op::A_TAN2]         = LEGACY_OPCODE_HANDLER { o[0] = ArcTanLookup(o[1], o[2]) & 255; };
    on[Op::INTERPOLATE]    = LEGACY_OPCODE_HANDLER { o[0] = ScriptInterpolate(o[1], o[2], o[3]); };
    on[Op::INTERPOLATE_XY] = LEGACY_OPCODE_HANDLER {
        o[0] = ScriptInterpolatePart(o[2], o[3], o[6]);
        o[1] = ScriptInterpolatePart(o[4], o[5], o[6]);
    };
    on[Op::GET_BIT] = LEGACY_OPCODE_HANDLER { o[0] = ScriptGetBit(o[1], o[2]); };
    on[Op::SET_BIT] = LEGACY_OPCODE_HANDLER { o[0] = ScriptSetBit(o[0], o[1], o[2]); };
}

// ---- touch, draw lists ----
// The last touch point below the touch count that is down inside the open rectangle, in screen
// pixels; -1 when none is.
int32 CheckTouchRect(int32 left, int32 top, int32 right, int32 bottom);
// Lists outside the eight and entries outside a list are refused: a read gives 0.
void ClearDrawList(int32 list);
void AddDrawListEntityRef(int32 list, int32 ref);
void GetDrawListEntityRef(int32 list, int32 entry, int32 *value);
void SetDrawListEntityRef(int32 list, int32 entry, int32 ref);

// ---- tiles ----
// The chunk entry (x, y) of layer `layer`; outside the layers and their grids a read gives 0 and a
// write changes nothing.
void GetTileLayerEntry(int32 layer, int32 x, int32 y, int32 *value);
void SetTileLayerEntry(int32 layer, int32 x, int32 y, int32 chunk);
// What of a 16x16 tile Get16x16TileInfo reads and Set16x16TileInfo writes, by the kind a script
// passes. The two mask kinds read plane 0's masks and write plane 1's.
enum TileInfoKinds {
    TILEINFO_INDEX        = 0, // the tile id
    TILEINFO_DIRECTION    = 1,
    TILEINFO_VISUAL_PLANE = 2,
    TILEINFO_SOLIDITY_A   = 3, // the collision flag in plane 0
    TILEINFO_SOLIDITY_B   = 4, // the collision flag in plane 1
    TILEINFO_FLAGS        = 5, // the mask flags of the tile id
    TILEINFO_ANGLES       = 6, // the mask angles of the tile id
    TILEINFO_FLAGS_B      = 7, // the mask flags in plane 1, read only
    TILEINFO_ANGLES_B     = 8, // the mask angles in plane 1, read only
};
// Kind 0 the tile id, 1 its direction, 2 its visual plane, 3 and 4 its collision flags of planes 0
// and 1, 5 and 7 the mask flags of the tile id in planes 0 and 1, 6 and 8 its mask angles, of the
// 16x16 tile under pixel (x, y) of layer 0. Another kind leaves *value; a position off the layer or a
// tile id past the masks gives 0.
void Get16x16TileInfo(int32 x, int32 y, int32 kind, int32 *value);
// Kinds 0-4 as above (0 also moves the tile's sheet position), 5 the mask flags and 6 the mask angles
// of plane 1; anything else changes nothing.
void Set16x16TileInfo(int32 x, int32 y, int32 kind, int32 value);
// The 256 pixels of tile `src` of the tile sheet over tile `dst` (both & 65535); a tile past the
// sheet is refused.
void Copy16x16Tile(int32 dst, int32 src);

// ---- stage ----
// The active scene category, null when the list has none.
SceneListInfo *ActiveSceneCategory();
// Makes category `index` active, the list position keeping its offset within the list, cut to the
// new list's last scene; an index outside the categories, or no active category, changes nothing.
void SelectSceneCategory(int32 index);
// The list position's offset within the active category and the category's scene count; both leave
// *value without an active category.
void ReadSceneListPos(int32 *value);
void ReadSceneListSize(int32 *value);
// The list position `offset` scenes into the active category; refused below it or past its end.
void SetSceneListPos(int32 offset);
// Current stage boundary k (0 left, 1 right, 2 top, 3 bottom); a write of a new value moves the
// matching new boundary with it, an equal value changes nothing.
int32 CurrentBoundary(int32 k);
void SetCurrentBoundary(int32 k, int32 value);

// ---- animation ----
// The sides of a hitbox, in the order the scripts' collision-box variables give them.
enum HitboxSides {
    HITBOX_LEFT   = 0,
    HITBOX_TOP    = 1,
    HITBOX_RIGHT  = 2,
    HITBOX_BOTTOM = 3,
};
// Side `side` (HitboxSides; any other is the bottom) of box 0 of frame `frame` of animation
// `animation` of the animation file: 0 without a file, or for an animation, frame or box outside the
// tables.
int32 FrameHitboxSide(const AnimationFile *file, int32 animation, int32 frame, int32 side);

// ---- music ----
// Track `track` & 255 takes the name with a loop flag (0 or 1) or, for a value above 1, that loop point.
void SetScriptMusicTrack(const char *name, int32 track, int32 loop);
enum MusicChannelChanges {
    MUSIC_CHANNEL_STOP   = 0,
    MUSIC_CHANNEL_PAUSE  = 1,
    MUSIC_CHANNEL_RESUME = 2,
};
// ---- music channel, matrices ----
// Stops, pauses or resumes the music channel, under the audio lock; a channel whose stream is still
// loading, or no channel, is left alone.
void ChangeMusicChannel(int32 change);

// The matrices a script names by number (its MAT_ aliases).
enum ScriptMatrices {
    MAT_WORLD = 0,
    MAT_VIEW  = 1,
    MAT_TEMP  = 2,
};
// Matrix number m of the scripts: world, view or temporary; null for any other number.
Matrix *ScriptMatrix(int32 m);

// The matrix opcodes, in the order the v4 opcodes number them from SetIdentityMatrix on.
enum MatrixOpcodes {
    MATRIX_IDENTITY,
    MATRIX_MULTIPLY,
    MATRIX_TRANSLATE,
    MATRIX_SCALE,
    MATRIX_ROTATE_X,
    MATRIX_ROTATE_Y,
    MATRIX_ROTATE_Z,
    MATRIX_ROTATE_XYZ,
    MATRIX_INVERSE,
    MATRIX_TRANSFORM,
};

// A generation's own matrix functions (Legacy3D.hpp).
struct MatrixFunctions {
    void (*identity)(Matrix *matrix);
    void (*multiply)(Matrix *a, Matrix *b);
    void (*translate)(Matrix *matrix, int32 x, int32 y, int32 z);
    void (*scale)(Matrix *matrix, int32 x, int32 y, int32 z);
    void (*rotate[3])(Matrix *matrix, int32 angle);
    void (*rotateXYZ)(Matrix *matrix, int32 x, int32 y, int32 z);
    void (*inverse)(Matrix *matrix); // null where the generation has none
    void (*transform)(Matrix *matrix, int32 start, int32 end);
};

// Matrix opcode `op` on script matrix o0 (and o1 for a multiplication) with the operands after it;
// a matrix number outside the three does nothing.
void RunMatrixOpcode(int32 op, const int32 *o, const MatrixFunctions &functions);

} // namespace Legacy
} // namespace Zelk
