// The v3 3D scene: the pipeline calls over the record's scene by the v3 rules.

#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"

using namespace Zelk;

// Hands the 3D scene calls to the shared pipeline, passing GEN_V3 to those that differ by
// generation. A single-axis rotation names the two axes it mixes: 1 and 2 for X, 0 and 2 for Y, 0
// and 1 for Z. Transforming, sorting and drawing take no scene from the caller and meet in
// state.scene3D.
void Legacy::v3::MatrixRotateX(Matrix *matrix, int32 angle) { MatrixRotateAxes(GEN_V3, matrix, angle, 1, 2); }
void Legacy::v3::MatrixRotateY(Matrix *matrix, int32 angle) { MatrixRotateAxes(GEN_V3, matrix, angle, 0, 2); }
void Legacy::v3::MatrixRotateZ(Matrix *matrix, int32 angle) { MatrixRotateAxes(GEN_V3, matrix, angle, 0, 1); }
void Legacy::v3::MatrixRotateXYZ(Matrix *matrix, int32 angleX, int32 angleY, int32 angleZ) { MatrixRotateAll(GEN_V3, matrix, angleX, angleY, angleZ); }

void Legacy::v3::TransformVertexBuffer() { TransformSceneBuffer(state.scene3D); }
void Legacy::v3::TransformVerticies(Matrix *matrix, int32 startIndex, int32 endIndex)
{
    // An inverted range such as 5 to 4 leaves the scene untouched.
    if (startIndex <= endIndex)
        TransformSceneRange(GEN_V3, state.scene3D, matrix, startIndex, endIndex);
}
void Legacy::v3::Sort3DDrawList() { SortSceneDrawList(state.scene3D); }
void Legacy::v3::Draw3DScene(int32 sheetID) { DrawScene(GEN_V3, state.scene3D, sheetID, nullptr); }
