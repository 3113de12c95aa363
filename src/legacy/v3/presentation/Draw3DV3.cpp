// The v3 3D scene: its vertex, face and draw-list buffers and the pipeline calls by the v3 rules.

#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/Legacy3D.hpp"
#include "legacy/v3/LegacyV3.hpp"

using namespace Zelk;

Legacy::Vertex Legacy::v3::vertexBuffer[LEGACY_VERTEX_COUNT];
Legacy::Vertex Legacy::v3::vertexBufferT[LEGACY_VERTEX_COUNT];
Legacy::Face Legacy::v3::faceBuffer[LEGACY_FACE_COUNT];
Legacy::SortList Legacy::v3::drawList3D[LEGACY_FACE_COUNT];

const Legacy::Scene3D Legacy::v3::scene3D = { vertexBuffer, vertexBufferT, faceBuffer, drawList3D, nullptr, nullptr, nullptr };

void Legacy::v3::MatrixRotateX(Matrix *matrix, int32 angle) { MatrixRotateAxes(GEN_V3, matrix, angle, 1, 2); }
void Legacy::v3::MatrixRotateY(Matrix *matrix, int32 angle) { MatrixRotateAxes(GEN_V3, matrix, angle, 0, 2); }
void Legacy::v3::MatrixRotateZ(Matrix *matrix, int32 angle) { MatrixRotateAxes(GEN_V3, matrix, angle, 0, 1); }
void Legacy::v3::MatrixRotateXYZ(Matrix *matrix, int32 angleX, int32 angleY, int32 angleZ) { MatrixRotateAll(GEN_V3, matrix, angleX, angleY, angleZ); }

void Legacy::v3::TransformVertexBuffer() { TransformSceneBuffer(scene3D); }
void Legacy::v3::TransformVerticies(Matrix *matrix, int32 startIndex, int32 endIndex)
{
    if (startIndex <= endIndex)
        TransformSceneRange(GEN_V3, scene3D, matrix, startIndex, endIndex);
}
void Legacy::v3::Sort3DDrawList() { SortSceneDrawList(scene3D); }
void Legacy::v3::Draw3DScene(int32 sheetID) { DrawScene(GEN_V3, scene3D, sheetID); }
