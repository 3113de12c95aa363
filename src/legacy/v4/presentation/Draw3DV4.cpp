// The v4 3D scene: the pipeline calls over the record's scene by the v4 rules, with the script frames
// of the object types for its sprite faces.

#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/scripts/LegacyScript.hpp"
#include "legacy/scripts/LegacyScriptStore.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"

using namespace Zelk;

namespace
{

// The frames and sheet of object type `type` for a sprite face.
bool TypeFrames(int32 type, int32 *frameListOffset, int32 *sheetID)
{
    if (type < 0 || type >= LEGACY_OBJECTTYPE_COUNT)
        return false;
    const Legacy::v4::ObjectScript &script = Legacy::v4::state.scriptStore.objectScriptList[type];
    *frameListOffset = script.frameListOffset;
    *sheetID         = script.spriteSheetID;
    return true;
}

} // namespace

void Legacy::v4::MatrixRotateX(Matrix *matrix, int32 angle) { MatrixRotateAxes(GEN_V4, matrix, angle, 1, 2); }
void Legacy::v4::MatrixRotateY(Matrix *matrix, int32 angle) { MatrixRotateAxes(GEN_V4, matrix, angle, 0, 2); }
void Legacy::v4::MatrixRotateZ(Matrix *matrix, int32 angle) { MatrixRotateAxes(GEN_V4, matrix, angle, 0, 1); }
void Legacy::v4::MatrixRotateXYZ(Matrix *matrix, int16 angleX, int16 angleY, int16 angleZ) { MatrixRotateAll(GEN_V4, matrix, angleX, angleY, angleZ); }
void Legacy::v4::MatrixInverse(Matrix *matrix) { Legacy::MatrixInverse(matrix); }

void Legacy::v4::TransformVertexBuffer() { TransformSceneBuffer(state.scene3D); }
void Legacy::v4::TransformVertices(Matrix *matrix, int32 startIndex, int32 endIndex)
{
    if (startIndex < endIndex)
        TransformSceneRange(GEN_V4, state.scene3D, matrix, startIndex, endIndex);
}
void Legacy::v4::Sort3DDrawList() { SortSceneDrawList(state.scene3D); }
void Legacy::v4::Draw3DScene(int32 sheetID) { DrawScene(GEN_V4, state.scene3D, sheetID, TypeFrames); }
