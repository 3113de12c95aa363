#pragma once
// The signatures of the graphics room's own files and the flag bits of a mesh file. The engine owns
// them; the file writers in tools/ include this header, which is installed beside them and so needs
// nothing but the standard headers.

namespace Zelk
{

// The first four bytes of each file.
constexpr char SPRITEANIMATION_SIGNATURE[4] = { 'S', 'P', 'R', 0 }; // a sprite animation set in Data/Sprites/
constexpr char MESH_SIGNATURE[4]            = { 'M', 'D', 'L', 0 }; // a model in Data/Meshes/

// Bits of a mesh file's flags byte (and of Model::flags).
enum ModelFlags {
    MODEL_NORMALS   = 1,
    MODEL_TEXCOORDS = 2,
    MODEL_COLOURS   = 4,
};

} // namespace Zelk
