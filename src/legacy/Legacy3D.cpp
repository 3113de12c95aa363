// The legacy 3D buffers, matrices, counts and projection factors.

#include "Zelk.hpp"
#include "legacy/Legacy3D.hpp"

using namespace Zelk;

Legacy::Matrix Legacy::matWorld;
Legacy::Matrix Legacy::matView;
Legacy::Matrix Legacy::matTemp;
Legacy::Matrix Legacy::matFinal;
int32 Legacy::vertexCount = 0;
int32 Legacy::faceCount   = 0;
int32 Legacy::projectionX = 136;
int32 Legacy::projectionY = 160;

Legacy::Vertex Legacy::v3::vertexBuffer[LEGACY_VERTEX_COUNT];
Legacy::Vertex Legacy::v3::vertexBufferT[LEGACY_VERTEX_COUNT];
Legacy::Face Legacy::v3::faceBuffer[LEGACY_FACE_COUNT];
Legacy::SortList Legacy::v3::drawList3D[LEGACY_FACE_COUNT];

Legacy::Vertex Legacy::v4::vertexBuffer[LEGACY_VERTEX_COUNT];
Legacy::Vertex Legacy::v4::vertexBufferT[LEGACY_VERTEX_COUNT];
Legacy::Face Legacy::v4::faceBuffer[LEGACY_FACE_COUNT];
Legacy::SortList Legacy::v4::drawList3D[LEGACY_FACE_COUNT];
uint32 Legacy::v4::fogColor  = 0;
int32 Legacy::v4::fogStrength = 0;
