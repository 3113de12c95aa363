// The v4 script vocabulary against a table of its own: every opcode's name and operand count and every
// variable's name (the reserved number has none), each found by its name, and every identifier of the
// vocabulary formed from its entry's name with a meaning beside it.
#include "core/Types.hpp"
#include <gtest/gtest.h>

#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/scripts/ScriptTableV4.hpp"

#include <cctype>
#include <string>

namespace Zelk::Legacy::v4
{
namespace
{

// Two hand-written arrays pin the script numbering: a row's position, its stored number and its
// name have to agree with functions and variableNames, and a lookup by name has to lead back to
// the same number. Two further arrays are expanded by macro from ScriptTableV4.inc, and the last
// test rebuilds their identifiers from the script names with the two helper functions. Static
// asserts tie the array lengths to the vocabulary's counts, so a row added or dropped on one side
// alone stops the build before a loop can run past an array's end. The tests pass no results to
// one another and need no particular order.
struct ExpectedOpcode {
    // Repeats the row's index on purpose, so that a misplaced row is noticed before its name is
    // compared.
    int32 number;
    const char *name;
    // Compared with opcodeSize in the engine's table.
    int32 operands;
};

// Has no operand count, since a variable is checked by number and name alone.
struct ExpectedVariable {
    int32 number;
    const char *name; // empty for a reserved number
};

// Rows stand in number order without gaps, because the test uses the opcode as the index. A new
// opcode needs its row here as well, at the position of its number. The expected values are
// written out by hand rather than taken from the .inc file, so a change there cannot silently
// change what is expected here.
const ExpectedOpcode expectedOpcodes[] = {
    { 0, "End", 0 }, { 1, "Equal", 2 }, { 2, "Add", 2 }, { 3, "Sub", 2 },
    { 4, "Inc", 1 }, { 5, "Dec", 1 }, { 6, "Mul", 2 }, { 7, "Div", 2 },
    { 8, "ShR", 2 }, { 9, "ShL", 2 }, { 10, "And", 2 }, { 11, "Or", 2 },
    { 12, "Xor", 2 }, { 13, "Mod", 2 }, { 14, "FlipSign", 1 }, { 15, "CheckEqual", 2 },
    { 16, "CheckGreater", 2 }, { 17, "CheckLower", 2 }, { 18, "CheckNotEqual", 2 }, { 19, "IfEqual", 3 },
    { 20, "IfGreater", 3 }, { 21, "IfGreaterOrEqual", 3 }, { 22, "IfLower", 3 }, { 23, "IfLowerOrEqual", 3 },
    { 24, "IfNotEqual", 3 }, { 25, "else", 0 }, { 26, "endif", 0 }, { 27, "WEqual", 3 },
    { 28, "WGreater", 3 }, { 29, "WGreaterOrEqual", 3 }, { 30, "WLower", 3 }, { 31, "WLowerOrEqual", 3 },
    { 32, "WNotEqual", 3 }, { 33, "loop", 0 }, { 34, "ForEachActive", 3 }, { 35, "ForEachAll", 3 },
    { 36, "next", 0 }, { 37, "switch", 2 }, { 38, "break", 0 }, { 39, "endswitch", 0 },
    { 40, "Rand", 2 }, { 41, "Sin", 2 }, { 42, "Cos", 2 }, { 43, "Sin256", 2 },
    { 44, "Cos256", 2 }, { 45, "ATan2", 3 }, { 46, "Interpolate", 4 }, { 47, "InterpolateXY", 7 },
    { 48, "LoadSpriteSheet", 1 }, { 49, "RemoveSpriteSheet", 1 }, { 50, "DrawSprite", 1 }, { 51, "DrawSpriteXY", 3 },
    { 52, "DrawSpriteScreenXY", 3 }, { 53, "DrawTintRect", 4 }, { 54, "DrawNumbers", 7 }, { 55, "DrawActName", 7 },
    { 56, "DrawMenu", 3 }, { 57, "SpriteFrame", 6 }, { 58, "EditFrame", 7 }, { 59, "LoadPalette", 5 },
    { 60, "RotatePalette", 4 }, { 61, "SetScreenFade", 4 }, { 62, "SetActivePalette", 3 }, { 63, "SetPaletteFade", 6 },
    { 64, "SetPaletteEntry", 3 }, { 65, "GetPaletteEntry", 3 }, { 66, "CopyPalette", 5 }, { 67, "ClearScreen", 1 },
    { 68, "DrawSpriteFX", 4 }, { 69, "DrawSpriteScreenFX", 4 }, { 70, "LoadAnimation", 1 }, { 71, "SetupMenu", 4 },
    { 72, "AddMenuEntry", 3 }, { 73, "EditMenuEntry", 4 }, { 74, "LoadStage", 0 }, { 75, "DrawRect", 8 },
    { 76, "ResetObjectEntity", 5 }, { 77, "BoxCollisionTest", 11 }, { 78, "CreateTempObject", 4 }, { 79, "ProcessObjectMovement", 0 },
    { 80, "ProcessObjectControl", 0 }, { 81, "ProcessAnimation", 0 }, { 82, "DrawObjectAnimation", 0 }, { 83, "SetMusicTrack", 3 },
    { 84, "PlayMusic", 1 }, { 85, "StopMusic", 0 }, { 86, "PauseMusic", 0 }, { 87, "ResumeMusic", 0 },
    { 88, "SwapMusicTrack", 4 }, { 89, "PlaySfx", 2 }, { 90, "StopSfx", 1 }, { 91, "SetSfxAttributes", 3 },
    { 92, "ObjectTileCollision", 4 }, { 93, "ObjectTileGrip", 4 }, { 94, "Not", 1 }, { 95, "Draw3DScene", 0 },
    { 96, "SetIdentityMatrix", 1 }, { 97, "MatrixMultiply", 2 }, { 98, "MatrixTranslateXYZ", 4 }, { 99, "MatrixScaleXYZ", 4 },
    { 100, "MatrixRotateX", 2 }, { 101, "MatrixRotateY", 2 }, { 102, "MatrixRotateZ", 2 }, { 103, "MatrixRotateXYZ", 4 },
    { 104, "MatrixInverse", 1 }, { 105, "TransformVertices", 3 }, { 106, "CallFunction", 1 }, { 107, "return", 0 },
    { 108, "SetLayerDeformation", 6 }, { 109, "CheckTouchRect", 4 }, { 110, "GetTileLayerEntry", 4 }, { 111, "SetTileLayerEntry", 4 },
    { 112, "GetBit", 3 }, { 113, "SetBit", 3 }, { 114, "ClearDrawList", 1 }, { 115, "AddDrawListEntityRef", 2 },
    { 116, "GetDrawListEntityRef", 3 }, { 117, "SetDrawListEntityRef", 3 }, { 118, "Get16x16TileInfo", 4 }, { 119, "Set16x16TileInfo", 4 },
    { 120, "Copy16x16Tile", 2 }, { 121, "GetAnimationByName", 2 }, { 122, "ReadSaveRAM", 0 }, { 123, "WriteSaveRAM", 0 },
    { 124, "LoadTextFile", 2 }, { 125, "GetTextInfo", 5 }, { 126, "GetVersionNumber", 2 }, { 127, "GetTableValue", 3 },
    { 128, "SetTableValue", 3 }, { 129, "CheckCurrentStageFolder", 1 }, { 130, "Abs", 1 }, { 131, "CallNativeFunction", 1 },
    { 132, "CallNativeFunction2", 3 }, { 133, "CallNativeFunction4", 5 }, { 134, "SetObjectRange", 1 }, { 135, "GetObjectValue", 3 },
    { 136, "SetObjectValue", 3 }, { 137, "CopyObject", 3 }, { 138, "Print", 3 }, { 139, "CheckCameraProximity", 4 },
    { 140, "SetScreenCount", 1 }, { 141, "SetScreenVertices", 5 }, { 142, "GetInputDeviceID", 2 }, { 143, "GetFilteredInputDeviceID", 4 },
    { 144, "GetInputDeviceType", 2 }, { 145, "IsInputDeviceAssigned", 1 }, { 146, "AssignInputSlotToDevice", 2 }, { 147, "IsInputSlotAssigned", 1 },
    { 148, "ResetInputSlotAssignments", 0 },
};
// The same rule of order holds here: row v describes variable v. The reserved number keeps a row
// with an empty name, since leaving it out would shift the rows after it by one and make the array
// shorter than the count.
const ExpectedVariable expectedVariables[] = {
    { 0, "temp0" }, { 1, "temp1" }, { 2, "temp2" }, { 3, "temp3" },
    { 4, "temp4" }, { 5, "temp5" }, { 6, "temp6" }, { 7, "temp7" },
    { 8, "checkResult" }, { 9, "arrayPos0" }, { 10, "arrayPos1" }, { 11, "arrayPos2" },
    { 12, "arrayPos3" }, { 13, "arrayPos4" }, { 14, "arrayPos5" }, { 15, "arrayPos6" },
    { 16, "arrayPos7" }, { 17, "global" }, { 18, "local" }, { 19, "object.entityPos" },
    { 20, "object.groupID" }, { 21, "object.type" }, { 22, "object.propertyValue" }, { 23, "object.xpos" },
    { 24, "object.ypos" }, { 25, "object.ixpos" }, { 26, "object.iypos" }, { 27, "object.xvel" },
    { 28, "object.yvel" }, { 29, "object.speed" }, { 30, "object.state" }, { 31, "object.rotation" },
    { 32, "object.scale" }, { 33, "object.priority" }, { 34, "object.drawOrder" }, { 35, "object.direction" },
    { 36, "object.inkEffect" }, { 37, "object.alpha" }, { 38, "object.frame" }, { 39, "object.animation" },
    { 40, "object.prevAnimation" }, { 41, "object.animationSpeed" }, { 42, "object.animationTimer" }, { 43, "object.angle" },
    { 44, "object.lookPosX" }, { 45, "object.lookPosY" }, { 46, "object.collisionMode" }, { 47, "object.collisionPlane" },
    { 48, "object.controlMode" }, { 49, "object.controlLock" }, { 50, "object.pushing" }, { 51, "object.visible" },
    { 52, "object.tileCollisions" }, { 53, "object.interaction" }, { 54, "object.gravity" }, { 55, "object.up" },
    { 56, "object.down" }, { 57, "object.left" }, { 58, "object.right" }, { 59, "object.jumpPress" },
    { 60, "object.jumpHold" }, { 61, "object.scrollTracking" }, { 62, "object.floorSensorL" }, { 63, "object.floorSensorC" },
    { 64, "object.floorSensorR" }, { 65, "object.floorSensorLC" }, { 66, "object.floorSensorRC" }, { 67, "object.collisionLeft" },
    { 68, "object.collisionTop" }, { 69, "object.collisionRight" }, { 70, "object.collisionBottom" }, { 71, "object.outOfBounds" },
    { 72, "object.spriteSheet" }, { 73, "object.value0" }, { 74, "object.value1" }, { 75, "object.value2" },
    { 76, "object.value3" }, { 77, "object.value4" }, { 78, "object.value5" }, { 79, "object.value6" },
    { 80, "object.value7" }, { 81, "object.value8" }, { 82, "object.value9" }, { 83, "object.value10" },
    { 84, "object.value11" }, { 85, "object.value12" }, { 86, "object.value13" }, { 87, "object.value14" },
    { 88, "object.value15" }, { 89, "object.value16" }, { 90, "object.value17" }, { 91, "object.value18" },
    { 92, "object.value19" }, { 93, "object.value20" }, { 94, "object.value21" }, { 95, "object.value22" },
    { 96, "object.value23" }, { 97, "object.value24" }, { 98, "object.value25" }, { 99, "object.value26" },
    { 100, "object.value27" }, { 101, "object.value28" }, { 102, "object.value29" }, { 103, "object.value30" },
    { 104, "object.value31" }, { 105, "object.value32" }, { 106, "object.value33" }, { 107, "object.value34" },
    { 108, "object.value35" }, { 109, "object.value36" }, { 110, "object.value37" }, { 111, "object.value38" },
    { 112, "object.value39" }, { 113, "object.value40" }, { 114, "object.value41" }, { 115, "object.value42" },
    { 116, "object.value43" }, { 117, "object.value44" }, { 118, "object.value45" }, { 119, "object.value46" },
    { 120, "object.value47" }, { 121, "stage.state" }, { 122, "stage.activeList" }, { 123, "stage.listPos" },
    { 124, "stage.timeEnabled" }, { 125, "stage.milliSeconds" }, { 126, "stage.seconds" }, { 127, "stage.minutes" },
    { 128, "stage.actNum" }, { 129, "stage.pauseEnabled" }, { 130, "stage.listSize" }, { 131, "stage.newXBoundary1" },
    { 132, "stage.newXBoundary2" }, { 133, "stage.newYBoundary1" }, { 134, "stage.newYBoundary2" }, { 135, "stage.curXBoundary1" },
    { 136, "stage.curXBoundary2" }, { 137, "stage.curYBoundary1" }, { 138, "stage.curYBoundary2" }, { 139, "stage.deformationData0" },
    { 140, "stage.deformationData1" }, { 141, "stage.deformationData2" }, { 142, "stage.deformationData3" }, { 143, "stage.waterLevel" },
    { 144, "stage.activeLayer" }, { 145, "stage.midPoint" }, { 146, "stage.playerListPos" }, { 147, "stage.debugMode" },
    { 148, "stage.entityPos" }, { 149, "screen.cameraEnabled" }, { 150, "screen.cameraTarget" }, { 151, "screen.cameraStyle" },
    { 152, "screen.cameraX" }, { 153, "screen.cameraY" }, { 154, "screen.drawListSize" }, { 155, "screen.xcenter" },
    { 156, "screen.ycenter" }, { 157, "screen.xsize" }, { 158, "screen.ysize" }, { 159, "screen.xoffset" },
    { 160, "screen.yoffset" }, { 161, "screen.shakeX" }, { 162, "screen.shakeY" }, { 163, "screen.adjustCameraY" },
    { 164, "touchscreen.down" }, { 165, "touchscreen.xpos" }, { 166, "touchscreen.ypos" }, { 167, "music.volume" },
    { 168, "music.currentTrack" }, { 169, "music.position" }, { 170, "keyDown.up" }, { 171, "keyDown.down" },
    { 172, "keyDown.left" }, { 173, "keyDown.right" }, { 174, "keyDown.buttonA" }, { 175, "keyDown.buttonB" },
    { 176, "keyDown.buttonC" }, { 177, "keyDown.buttonX" }, { 178, "keyDown.buttonY" }, { 179, "keyDown.buttonZ" },
    { 180, "keyDown.buttonL" }, { 181, "keyDown.buttonR" }, { 182, "keyDown.start" }, { 183, "keyDown.select" },
    { 184, "keyPress.up" }, { 185, "keyPress.down" }, { 186, "keyPress.left" }, { 187, "keyPress.right" },
    { 188, "keyPress.buttonA" }, { 189, "keyPress.buttonB" }, { 190, "keyPress.buttonC" }, { 191, "keyPress.buttonX" },
    { 192, "keyPress.buttonY" }, { 193, "keyPress.buttonZ" }, { 194, "keyPress.buttonL" }, { 195, "keyPress.buttonR" },
    { 196, "keyPress.start" }, { 197, "keyPress.select" }, { 198, "menu1.selection" }, { 199, "menu2.selection" },
    { 200, "tileLayer.xsize" }, { 201, "tileLayer.ysize" }, { 202, "tileLayer.type" }, { 203, "tileLayer.angle" },
    { 204, "tileLayer.xpos" }, { 205, "tileLayer.ypos" }, { 206, "tileLayer.zpos" }, { 207, "tileLayer.parallaxFactor" },
    { 208, "tileLayer.scrollSpeed" }, { 209, "tileLayer.scrollPos" }, { 210, "tileLayer.deformationOffset" }, { 211, "tileLayer.deformationOffsetW" },
    { 212, "hParallax.parallaxFactor" }, { 213, "hParallax.scrollSpeed" }, { 214, "hParallax.scrollPos" }, { 215, "vParallax.parallaxFactor" },
    { 216, "vParallax.scrollSpeed" }, { 217, "vParallax.scrollPos" }, { 218, "scene3D.vertexCount" }, { 219, "scene3D.faceCount" },
    { 220, "scene3D.projectionX" }, { 221, "scene3D.projectionY" }, { 222, "scene3D.fogColor" }, { 223, "scene3D.fogStrength" },
    { 224, "vertexBuffer.x" }, { 225, "vertexBuffer.y" }, { 226, "vertexBuffer.z" }, { 227, "vertexBuffer.u" },
    { 228, "vertexBuffer.v" }, { 229, "faceBuffer.a" }, { 230, "faceBuffer.b" }, { 231, "faceBuffer.c" },
    { 232, "faceBuffer.d" }, { 233, "faceBuffer.flag" }, { 234, "faceBuffer.color" }, { 235, "saveRAM" },
    { 236, "engine.state" }, { 237, "engine.language" }, { 238, "engine.onlineActive" }, { 239, "engine.sfxVolume" },
    { 240, "engine.bgmVolume" }, { 241, "" }, { 242, "engine.deviceType" }, { 243, "screen.currentID" },
    { 244, "camera.enabled" }, { 245, "camera.target" }, { 246, "camera.style" }, { 247, "camera.xpos" },
    { 248, "camera.ypos" }, { 249, "camera.adjustY" }, { 250, "engine.hapticsEnabled" },
};


// The identifiers as the vocabulary forms them: an opcode's name split before each capital that
// follows a small letter or starts a word, a variable's at its dots; both in capitals.
std::string OpcodeIdentifier(const std::string &name)
{
    // Built one character at a time: an underscore goes in before a capital that opens a new word,
    // then the character itself is added in upper case. Digits pass through toupper unchanged and
    // never get an underscore of their own.
    std::string ident;
    for (size_t i = 0; i < name.size(); ++i) {
        // The ctype functions are defined only for unsigned char values and EOF, so a plain char
        // that happened to be negative must be converted first.
        const unsigned char c = (unsigned char)name[i];
        // The first character is skipped because it has nothing before it to be parted from, which
        // also keeps name[i - 1] inside the string. DrawSprite becomes DRAW_SPRITE without a
        // leading underscore.
        if (i > 0 && isupper(c)) {
            const unsigned char before = (unsigned char)name[i - 1];
            // Looks one character ahead to tell the first letter of a word from a letter within a
            // run of capitals. The length is tested first, so a capital at the very end counts as
            // no word start.
            const bool wordStarts      = i + 1 < name.size() && islower((unsigned char)name[i + 1]);
            // A small letter before the capital is enough to split: CheckEqual gives CHECK_EQUAL.
            // After a capital or a digit, the capital must also start a word. DrawSpriteXY gives
            // DRAW_SPRITE_XY, as Y has nothing after it. In Draw3DScene the D follows a digit but
            // precedes a capital, so it stays joined, while the S precedes a small letter and is
            // split off: DRAW3D_SCENE. Get16x16TileInfo gives GET16X16_TILE_INFO by the digit
            // rule.
            if (islower(before) || ((isupper(before) || isdigit(before)) && wordStarts))
                ident += '_';
        }
        ident += (char)toupper(c);
    }
    return ident;
}

// Unlike opcode names, capitals inside a variable's name cause no split: stage.newXBoundary1 gives
// STAGE_NEWXBOUNDARY1 and saveRAM gives SAVERAM. An empty name would give an empty identifier.
std::string VariableIdentifier(const std::string &name)
{
    std::string ident;
    // The cast back to char matters: toupper returns an int, and it gives both branches of the
    // conditional the type char, so that a character is appended.
    for (char c : name) ident += c == '.' ? '_' : (char)toupper((unsigned char)c);
    return ident;
}

// One shape serves both opcodes and variables, so the two arrays below can go through the same
// kinds of check.
struct VocabularyEntry {
    // Filled from the OP_ or VAR_ constant, not from the number written in the .inc row.
    int32 number;
    // The identifier as text, without its OP_ or VAR_ prefix.
    const char *ident;
    const char *name;
    // Must be non-empty; the wording itself is not checked.
    const char *meaning;
};

// Each LEGACY_OPCODE row turns into one initializer. The ident argument is used twice, pasted onto
// OP_ to fetch the constant and turned into text for comparison, so both come from the same
// spelling. The row's number, operands and the other remaining arguments are dropped here, but the
// macro still has to list them to match the rows' argument count.
const VocabularyEntry opcodeEntries[] = {
#define LEGACY_OPCODE(number, ident, name, operands, writeBack, outputs, weight, arithmetic, meaning) { OP_##ident, #ident, name, meaning },
#include "legacy/v4/scripts/ScriptTableV4.inc"
};

// The same expansion for LEGACY_VARIABLE rows, with VAR_ as the prefix. Order does not matter in
// this array or the one above, because the test finds the table row through the entry's number and
// not through its position.
const VocabularyEntry variableEntries[] = {
#define LEGACY_VARIABLE(number, ident, name, meaning) { VAR_##ident, #ident, name, meaning },
#include "legacy/v4/scripts/ScriptTableV4.inc"
};

} // namespace

TEST(ScriptTableV4, EveryOpcodeHasItsNameAndOperandCount)
{
    // The array takes its length from its initializers, so this compares the number of rows
    // written with the number of opcodes, at compile time.
    static_assert(sizeof(expectedOpcodes) / sizeof(expectedOpcodes[0]) == LEGACY_V4_OPCODE_COUNT);
    for (int32 op = 0; op < LEGACY_V4_OPCODE_COUNT; ++op) {
        const ExpectedOpcode &expected = expectedOpcodes[op];
        // Adds the opcode's name to any failure reported in this pass of the loop; the failing
        // line alone would not tell which opcode it was.
        SCOPED_TRACE(expected.name);
        // An assertion, not an expectation: it leaves the test at the first row out of place,
        // since the comparisons after it would then be made against the wrong opcode and report
        // one failure after another.
        ASSERT_EQ(expected.number, op);
        // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
        // addresses.
        EXPECT_STREQ(functions[op].name, expected.name);
        EXPECT_EQ(functions[op].opcodeSize, expected.operands);
        // The way back from name to number. It also rules out two opcodes sharing a name, since a
        // lookup of that name could match only one of the two numbers.
        EXPECT_EQ(FindOpcode(expected.name), op);
    }
}

TEST(ScriptTableV4, EveryVariableHasItsName)
{
    // The reserved number is included in this count, as it has a row of its own.
    static_assert(sizeof(expectedVariables) / sizeof(expectedVariables[0]) == LEGACY_V4_VARIABLE_COUNT);
    for (int32 v = 0; v < LEGACY_V4_VARIABLE_COUNT; ++v) {
        const ExpectedVariable &expected = expectedVariables[v];
        // The number goes first so that the trace still identifies the row whose name is empty.
        SCOPED_TRACE(std::to_string(v) + " " + expected.name);
        ASSERT_EQ(expected.number, v);
        EXPECT_STREQ(variableNames[v], expected.name);
        // A row with an empty name expects -1, so looking up an empty string must not return the
        // reserved number, even though the table holds an empty name there.
        EXPECT_EQ(FindVariable(expected.name), expected.name[0] ? v : -1);
    }
}

TEST(ScriptTableV4, IdentifiersComeFromTheNamesAndEachHasAMeaning)
{
    static_assert(sizeof(opcodeEntries) / sizeof(opcodeEntries[0]) == LEGACY_V4_OPCODE_COUNT);
    // One fewer than the count, because the reserved number has no entry in the vocabulary and
    // therefore no VAR_ constant to take part here.
    static_assert(sizeof(variableEntries) / sizeof(variableEntries[0]) == LEGACY_V4_VARIABLE_COUNT - 1);
    for (const VocabularyEntry &entry : opcodeEntries) {
        SCOPED_TRACE(entry.name);
        // Indexing with the OP_ constant shows that the constant leads to the table row bearing
        // the entry's name, so code using the constant and a script using the name mean the same
        // opcode.
        EXPECT_STREQ(functions[entry.number].name, entry.name);
        // The left side is a std::string, so this compares text and not addresses, although ident
        // is a C string.
        EXPECT_EQ(OpcodeIdentifier(entry.name), entry.ident);
        // Looks at the first character only: a terminator there means the meaning was left empty.
        EXPECT_NE(entry.meaning[0], 0);
    }
    for (const VocabularyEntry &entry : variableEntries) {
        SCOPED_TRACE(entry.name);
        EXPECT_STREQ(variableNames[entry.number], entry.name);
        // For example, the entry named object.xpos must have the identifier OBJECT_XPOS.
        EXPECT_EQ(VariableIdentifier(entry.name), entry.ident);
        EXPECT_NE(entry.meaning[0], 0);
    }
}

} // namespace Zelk::Legacy::v4
