#pragma once
// Writes mesh files the way the mesh loader reads them: the "MDL" signature, the flags, the face
// size, the vertex and frame counts, the texture coordinates and colours the flags ask for, the
// indices, then every frame's positions (and normals, with the normals flag). Every count the file
// declares can be bent away from the lists it describes, so that tests can build the malformed
// files the loader must refuse.

#include "graphics/GraphicsFormats.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace Zelk
{

// One vertex of one frame, in model units (the loader keeps 256 x position, 65536 x normal).
struct MeshVertexSource {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0; // written only with the normals flag
};

struct MeshTexCoordSource {
    float u = 0, v = 0;
};

struct MeshFileSource {
    uint8_t flags         = 0; // 1 normals, 2 texture coordinates, 4 colours
    uint8_t faceVertCount = 3;
    std::vector<MeshTexCoordSource> texCoords; // one per vertex, written with flag 2
    std::vector<uint32_t> colours;             // one 0xRRGGBB per vertex, written with flag 4
    std::vector<uint16_t> indices;
    std::vector<std::vector<MeshVertexSource>> frames; // each frame holds every vertex

    // Declared values; -1 writes the true value (the first frame's size, the list sizes). The lists
    // are written as they are, so a count bent away from them makes the file disagree with itself.
    int32_t vertCountField  = -1;
    int32_t frameCountField = -1;
    int32_t indexCountField = -1;
    std::string signature   = std::string(Zelk::MESH_SIGNATURE, sizeof(Zelk::MESH_SIGNATURE));
};

// The whole file. False, with the reason in `error`, when the frames differ in size, a list the
// flags ask for is not one entry per vertex, or a declared value does not fit its field.
bool BuildMeshFile(std::vector<uint8_t> *file, const MeshFileSource &source, std::string *error);

// Builds the file and writes it to the path, creating missing parent folders.
bool WriteMeshFile(const std::string &path, const MeshFileSource &source, std::string *error);

} // namespace Zelk
