// The mesh writer: the bytes of a mesh file from its vertices, indices and frames.
#include "MeshWriter.hpp"
#include "FileWriter.hpp"

#include <cstring>

namespace
{

// Bytes are taken by shifting, low byte first, so the result does not depend on the host's byte
// order: 0x0123 becomes 23 01.
void Put16(std::vector<uint8_t> &out, uint16_t value)
{
    out.push_back((uint8_t)value);
    out.push_back((uint8_t)(value >> 8));
}

void Put32(std::vector<uint8_t> &out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((uint8_t)(value >> (8 * i)));
}

// The float's bit pattern is copied into an integer with memcpy, since reading it through a cast
// pointer would break the aliasing rules. 1.0f has the bits 0x3F800000 and is written 00 00 80 3F.
void PutFloat(std::vector<uint8_t> &out, float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    Put32(out, bits);
}

// Gives back false so that a check can store its reason and leave in one statement. A null error
// drops the reason.
bool Fail(std::string *error, const std::string &reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

// Every check runs before the first byte is appended, so a refused source leaves the output empty,
// not half written.
bool Zelk::BuildMeshFile(std::vector<uint8_t> *file, const MeshFileSource &source, std::string *error)
{
    if (!file)
        return false;
    file->clear();
    std::vector<uint8_t> &out = *file;

    // The first frame sets the vertex count that the other frames and the flagged lists must
    // match. Without frames it is 0, so a flagged list must then be empty too.
    const size_t vertCount = source.frames.empty() ? 0 : source.frames[0].size();
    for (const std::vector<MeshVertexSource> &frame : source.frames) {
        if (frame.size() != vertCount)
            return Fail(error, "frames of different sizes");
    }
    if ((source.flags & MODEL_TEXCOORDS) && source.texCoords.size() != vertCount)
        return Fail(error, "texture coordinates: " + std::to_string(source.texCoords.size()) + " for " + std::to_string(vertCount) + " vertices");
    if ((source.flags & MODEL_COLOURS) && source.colours.size() != vertCount)
        return Fail(error, "colours: " + std::to_string(source.colours.size()) + " for " + std::to_string(vertCount) + " vertices");

    // Any negative field takes the true size. The 64-bit type lets a size above 0xFFFF reach the
    // range check below before the cast to 16 bits.
    const int64_t vertField  = source.vertCountField < 0 ? (int64_t)vertCount : source.vertCountField;
    const int64_t frameField = source.frameCountField < 0 ? (int64_t)source.frames.size() : source.frameCountField;
    const int64_t indexField = source.indexCountField < 0 ? (int64_t)source.indices.size() : source.indexCountField;
    // Only the upper bound needs a test, as negatives were replaced above: 65535 passes, 65536
    // fails. A list longer than that still passes if its declared count fits.
    if (vertField > 0xFFFF || frameField > 0xFFFF || indexField > 0xFFFF)
        return Fail(error, "a count does not fit 16 bits");

    out.insert(out.end(), source.signature.begin(), source.signature.end());
    out.push_back(source.flags);
    out.push_back(source.faceVertCount);
    Put16(out, (uint16_t)vertField);
    Put16(out, (uint16_t)frameField);
    if (source.flags & MODEL_TEXCOORDS) {
        for (const MeshTexCoordSource &t : source.texCoords) {
            PutFloat(out, t.u);
            PutFloat(out, t.v);
        }
    }
    if (source.flags & MODEL_COLOURS) {
        for (uint32_t colour : source.colours) Put32(out, colour);
    }
    Put16(out, (uint16_t)indexField);
    for (uint16_t index : source.indices) Put16(out, index);
    for (const std::vector<MeshVertexSource> &frame : source.frames) {
        for (const MeshVertexSource &v : frame) {
            PutFloat(out, v.x);
            PutFloat(out, v.y);
            PutFloat(out, v.z);
            // Normals are interleaved with the positions, so a vertex takes 24 bytes with the flag
            // and 12 without.
            if (source.flags & MODEL_NORMALS) {
                PutFloat(out, v.nx);
                PutFloat(out, v.ny);
                PutFloat(out, v.nz);
            }
        }
    }
    return true;
}

bool Zelk::WriteMeshFile(const std::string &path, const MeshFileSource &source, std::string *error)
{
    std::vector<uint8_t> bytes;
    // Building in memory first means that a refused source never touches the path.
    if (!BuildMeshFile(&bytes, source, error))
        return false;
    if (!WriteBytesToFile(path, bytes))
        return Fail(error, "cannot write " + path);
    return true;
}
