// The sprite animation writer: the bytes of an animation file from its plain description.
#include "AnimationWriter.hpp"
#include "FileWriter.hpp"

namespace
{

void Put8(std::vector<uint8_t> &out, uint8_t value) { out.push_back(value); }

// Low byte first: 0x1234 goes out as 34 12. Signed fields are cast on the way in and keep their
// two's complement bits, so -1 goes out as FF FF.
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

// A length byte, then the characters without a terminator: "Hero" becomes 04 48 65 72 6F. The
// length is checked before the first byte is added, so a refused name leaves nothing of itself in
// the output.
bool PutName(std::vector<uint8_t> &out, const std::string &name, std::string *error)
{
    if (name.size() > 255) {
        if (error)
            *error = "name longer than 255 bytes: " + name.substr(0, 32) + "...";
        return false;
    }
    Put8(out, (uint8_t)name.size());
    out.insert(out.end(), name.begin(), name.end());
    return true;
}

// Takes 64-bit values so that a count is judged before the cast to its field cuts off the high
// bits; 256 cast to a byte would otherwise pass as 0.
bool Fits(int64_t value, int64_t low, int64_t high, const char *field, std::string *error)
{
    if (value >= low && value <= high)
        return true;
    if (error)
        *error = std::string(field) + " out of range: " + std::to_string(value);
    return false;
}

} // namespace

bool Zelk::BuildSpriteAnimationFile(std::vector<uint8_t> *file, const SpriteAnimationFileSource &source, std::string *error)
{
    if (!file)
        return false;
    // A failure further down leaves the bytes written so far in the buffer, so its content counts
    // only after a true result.
    file->clear();
    std::vector<uint8_t> &out = *file;

    int64_t totalFrames = 0;
    for (const SpriteAnimationSource &anim : source.animations)
        totalFrames += (int64_t)anim.frames.size();

    // Any negative field, not just -1, selects the true value. The true frame total is summed from
    // the frame lists and ignores a bent frameCountField.
    int64_t total       = source.totalFramesField < 0 ? totalFrames : source.totalFramesField;
    int64_t sheetCount  = source.sheetCountField < 0 ? (int64_t)source.sheets.size() : source.sheetCountField;
    int64_t hitboxCount = source.hitboxCountField < 0 ? (int64_t)source.hitboxTypes.size() : source.hitboxCountField;
    int64_t animCount   = source.animCountField < 0 ? (int64_t)source.animations.size() : source.animCountField;
    // All four are checked before the first byte goes out, so the casts below lose nothing.
    if (!Fits(total, 0, 0xFFFFFFFFll, "frame total", error) || !Fits(sheetCount, 0, 255, "sheet count", error)
        || !Fits(hitboxCount, 0, 255, "hitbox type count", error) || !Fits(animCount, 0, 0xFFFF, "animation count", error))
        return false;

    out.insert(out.end(), source.signature.begin(), source.signature.end());
    Put32(out, (uint32_t)total);

    Put8(out, (uint8_t)sheetCount);
    // The smaller of count and list size wins. With three sheets, a count of 1 writes one name and
    // a count of 5 writes three.
    for (size_t s = 0; s < source.sheets.size() && (int64_t)s < sheetCount; ++s) {
        if (!PutName(out, source.sheets[s], error))
            return false;
    }

    Put8(out, (uint8_t)hitboxCount);
    for (size_t h = 0; h < source.hitboxTypes.size() && (int64_t)h < hitboxCount; ++h) {
        if (!PutName(out, source.hitboxTypes[h], error))
            return false;
    }

    Put16(out, (uint16_t)animCount);
    for (size_t a = 0; a < source.animations.size() && (int64_t)a < animCount; ++a) {
        const SpriteAnimationSource &anim = source.animations[a];
        if (!PutName(out, anim.name, error))
            return false;

        // This count does not shorten its list, unlike the ones above: the loop below writes all
        // frames. With 2 declared and 3 held, the third record sits where a reader going by the
        // count expects the next animation.
        int64_t frameCount = anim.frameCountField < 0 ? (int64_t)anim.frames.size() : anim.frameCountField;
        if (!Fits(frameCount, 0, 0xFFFF, "frame count", error))
            return false;
        Put16(out, (uint16_t)frameCount);
        Put16(out, (uint16_t)anim.speed);
        Put8(out, anim.loopIndex);
        Put8(out, anim.rotationStyle);

        for (const SpriteFrameSource &frame : anim.frames) {
            Put8(out, frame.sheetIndex);
            Put16(out, (uint16_t)frame.duration);
            Put16(out, frame.unicodeChar);
            Put16(out, (uint16_t)frame.sprX);
            Put16(out, (uint16_t)frame.sprY);
            Put16(out, (uint16_t)frame.width);
            Put16(out, (uint16_t)frame.height);
            Put16(out, (uint16_t)frame.pivotX);
            Put16(out, (uint16_t)frame.pivotY);
            // Follows the declared hitbox count, not the list of type names, so the frame records
            // of a file are equally long: 17 bytes plus 8 per box, 33 bytes for two types.
            for (int64_t h = 0; h < hitboxCount; ++h) {
                SpriteBoxSource box = (size_t)h < frame.hitboxes.size() ? frame.hitboxes[(size_t)h] : SpriteBoxSource{};
                Put16(out, (uint16_t)box.left);
                Put16(out, (uint16_t)box.top);
                Put16(out, (uint16_t)box.right);
                Put16(out, (uint16_t)box.bottom);
            }
        }
    }
    return true;
}

bool Zelk::WriteSpriteAnimationFile(const std::string &path, const SpriteAnimationFileSource &source, std::string *error)
{
    std::vector<uint8_t> bytes;
    // The bytes are built completely in memory first, so a refused description leaves the file at
    // the path untouched.
    if (!BuildSpriteAnimationFile(&bytes, source, error))
        return false;

    if (WriteBytesToFile(path, bytes))
        return true;
    if (error)
        *error = "cannot write " + path;
    return false;
}
