// The legacy animation and palette writers: the bytes of v3 and v4 animation files and palettes.
#include "LegacyAnimationWriter.hpp"

namespace
{

// The length byte is taken from the cut text, so the reader's next field starts right after the
// bytes written.
void PutString(std::vector<uint8_t> &out, const std::string &text)
{
    size_t length = text.size() < 255 ? text.size() : 255;
    out.push_back((uint8_t)length);
    out.insert(out.end(), text.begin(), text.begin() + length);
}

template <typename T> size_t Count255(const std::vector<T> &list) { return list.size() < 255 ? list.size() : 255; }

} // namespace

// Three counted lists follow one another: sheet names, animations with their frames inside, then
// hitbox sets. An empty list still writes its zero count, which the reader needs to find the next
// one.
std::vector<uint8_t> Zelk::MakeLegacyAnimation(const LegacyAnimationDescription &file)
{
    std::vector<uint8_t> out;
    size_t sheets = Count255(file.sheets);
    out.push_back((uint8_t)sheets);
    for (size_t s = 0; s < sheets; ++s) PutString(out, file.sheets[s]);

    size_t animations = Count255(file.animations);
    out.push_back((uint8_t)animations);
    for (size_t a = 0; a < animations; ++a) {
        const LegacyAnimation &anim = file.animations[a];
        PutString(out, anim.name);
        size_t frames = Count255(anim.frames);
        // The count comes between the name and the three settings, ahead of the frames it belongs
        // to.
        out.push_back((uint8_t)frames);
        out.push_back(anim.speed);
        out.push_back(anim.loopPoint);
        out.push_back(anim.rotationStyle);
        for (size_t f = 0; f < frames; ++f) {
            const LegacyAnimationFrame &frame = anim.frames[f];
            // A frame is always these 8 bytes in this order. The signed pivots keep their two's
            // complement bits, so -16 is stored as F0.
            const uint8_t bytes[8] = { frame.sheet, frame.hitbox, frame.x, frame.y, frame.width, frame.height, (uint8_t)frame.pivotX, (uint8_t)frame.pivotY };
            out.insert(out.end(), bytes, bytes + 8);
        }
    }

    size_t hitboxes = Count255(file.hitboxes);
    out.push_back((uint8_t)hitboxes);
    for (size_t h = 0; h < hitboxes; ++h) {
        // 32 bytes per set, box after box, with no count of their own.
        for (int b = 0; b < 8; ++b) {
            for (int side = 0; side < 4; ++side) out.push_back((uint8_t)file.hitboxes[h].boxes[b][side]);
        }
    }
    return out;
}

// No count is written, so the length of the file alone tells the number of colours: 96 of them
// give 288 bytes.
std::vector<uint8_t> Zelk::MakeLegacyPalette(const std::vector<uint32_t> &colours)
{
    std::vector<uint8_t> out;
    out.reserve(colours.size() * 3);
    for (uint32_t colour : colours) {
        out.push_back((uint8_t)(colour >> 16));
        out.push_back((uint8_t)(colour >> 8));
        out.push_back((uint8_t)colour);
    }
    return out;
}
