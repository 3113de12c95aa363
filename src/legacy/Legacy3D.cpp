// The legacy 3D buffers, matrices, counts and projection factors, and the matrix, transform and
// drawing routines as stand-ins that change and draw nothing.

#include "Zelk.hpp"
#include "legacy/Legacy3D.hpp"

using namespace Zelk;

// Sets aside fixed, zero-filled storage for legacy 3D scenes. The matrices, counts and projection
// factors exist once for both generations, whereas each generation has its own vertex, face and
// sort buffers. The routines at the end have empty bodies, so calling them in any order leaves all
// this state untouched.
Legacy::Matrix Legacy::matWorld;
Legacy::Matrix Legacy::matView;
Legacy::Matrix Legacy::matTemp;
Legacy::Matrix Legacy::matFinal;
// Shared by v3 and v4, so a count set for one generation's buffers is also what the other reads.
int32 Legacy::vertexCount = 0;
int32 Legacy::faceCount   = 0;
int32 Legacy::projectionX = 136;
int32 Legacy::projectionY = 160;

// Both vertex buffers have the same length, so an index valid in one is valid in the other.
Legacy::Vertex Legacy::v3::vertexBuffer[LEGACY_VERTEX_COUNT];
Legacy::Vertex Legacy::v3::vertexBufferT[LEGACY_VERTEX_COUNT];
Legacy::Face Legacy::v3::faceBuffer[LEGACY_FACE_COUNT];
// As long as the face buffer, which leaves room for one sort entry per face.
Legacy::SortList Legacy::v3::drawList3D[LEGACY_FACE_COUNT];

Legacy::Vertex Legacy::v4::vertexBuffer[LEGACY_VERTEX_COUNT];
Legacy::Vertex Legacy::v4::vertexBufferT[LEGACY_VERTEX_COUNT];
Legacy::Face Legacy::v4::faceBuffer[LEGACY_FACE_COUNT];
Legacy::SortList Legacy::v4::drawList3D[LEGACY_FACE_COUNT];
uint32 Legacy::v4::fogColor  = 0;
int32 Legacy::v4::fogStrength = 0;

// The matrix keeps its earlier contents, all zeros if nothing has written to it.
void Legacy::SetIdentityMatrix(Matrix *matrix) {}
void Legacy::MatrixMultiply(Matrix *matrixA, Matrix *matrixB) {}
void Legacy::MatrixTranslateXYZ(Matrix *matrix, int32 x, int32 y, int32 z) {}
void Legacy::MatrixScaleXYZ(Matrix *matrix, int32 scaleX, int32 scaleY, int32 scaleZ) {}
void Legacy::MatrixRotateX(Matrix *matrix, int32 angle) {}
void Legacy::MatrixRotateY(Matrix *matrix, int32 angle) {}
void Legacy::MatrixRotateZ(Matrix *matrix, int32 angle) {}
void Legacy::MatrixRotateXYZ(Matrix *matrix, int16 angleX, int16 angleY, int16 angleZ) {}
void Legacy::MatrixInverse(Matrix *matrix) {}
void Legacy::v4::TransformVertexBuffer() {}
void Legacy::v4::TransformVertices(Matrix *matrix, int32 startIndex, int32 endIndex) {}
void Legacy::v4::Sort3DDrawList() {}
void Legacy::v4::Draw3DScene(int32 spriteSheetID) {}
