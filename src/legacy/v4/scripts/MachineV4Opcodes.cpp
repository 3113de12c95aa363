// The v4 opcodes outside the machine's loop: maths tables, entities, collision entry points,
// palette entries, sound effects, draw lists, tables, save RAM, text output, native calls and input
// slots.

#include "Zelk.hpp"
#include "audio/Audio.hpp"
#include "core/Math.hpp"
#include "graphics/Drawing.hpp"
#include "graphics/RenderDevice.hpp"
#include "input/Input.hpp"
#include "scene/Scene.hpp"
#include "legacy/scripts/LegacyMachineOps.hpp"
#include "legacy/scripts/LegacyScriptDrawing.hpp"
#include "legacy/v4/scripts/MachineV4.hpp"

using namespace Zelk;
using namespace Zelk::Legacy;

namespace Zelk::Legacy::v4
{
namespace
{

inline Entity *EntityAt(int32 slot) { return (uint32)slot < LEGACY_V4_ENTITY_COUNT ? &objectEntityList[slot] : nullptr; }

void ResetEntity(Entity &entity, int32 type, int32 property, int32 x, int32 y, uint8 priority)
{
    memset(&entity, 0, sizeof(entity));
    entity.type               = (uint8)type;
    entity.propertyValue      = (uint8)property;
    entity.xpos               = x;
    entity.ypos               = y;
    entity.scale              = 512;
    entity.priority           = priority;
    entity.drawOrder          = 3;
    entity.visible            = 1;
    entity.tileCollisions     = 1;
    entity.objectInteractions = 1;
}

// RGB565 from 0xRRGGBB and back, each component's bits at the top of its byte.
inline uint16 PackRGB565(int32 colour)
{
    return (uint16)((((colour >> 19) & 31) << 11) | (((colour >> 10) & 63) << 5) | ((colour & 255) >> 3));
}
inline int32 UnpackRGB565(uint16 c) { return ((c >> 11) << 19) | (((c >> 5) & 63) << 10) | ((c & 31) << 3); }

// Legacy letters match when equal or exactly 32 apart.
inline bool LettersMatch(char a, char b)
{
    const int32 d = (int32)(int8)a - (int32)(int8)b;
    return d == 0 || d == 32 || d == -32;
}

// The current scene's folder names `text`: the whole folder (the text may go on after it with a
// space), or its last characters when the folder is longer.
int32 StageFolderMatches(const char *text)
{
    const SceneListEntry *scene = GetSelectedScene();
    if (!scene)
        return 0;
    char folder[sizeof(scene->folder) + 1];
    memcpy(folder, scene->folder, sizeof(scene->folder));
    folder[sizeof(scene->folder)] = 0;

    const size_t folderLength = strlen(folder);
    const size_t textLength   = strlen(text);
    bool whole                = true;
    for (size_t c = 0; c < folderLength; ++c) {
        if (c >= textLength || !LettersMatch(folder[c], text[c])) {
            whole = false;
            break;
        }
    }
    if (whole && (textLength == folderLength || text[folderLength] == ' '))
        return 1;
    if (folderLength > textLength) {
        const char *tail = folder + folderLength - textLength;
        for (size_t c = 0; c < textLength; ++c) {
            if (!LettersMatch(tail[c], text[c]))
                return 0;
        }
        return 1;
    }
    return 0;
}

} // namespace
} // namespace Zelk::Legacy::v4

void Legacy::v4::RunOpcode(int32 opcode, OpcodeContext &c)
{
    int32 *const o = c.o;
    switch (opcode) {
        // ---- maths ----
        case 40: o[0] = ScriptRandom(o[1]); break;
        case 41: o[0] = sin512LookupTable[o[1] & 511]; break;
        case 42: o[0] = cos512LookupTable[o[1] & 511]; break;
        case 43: o[0] = sin256LookupTable[o[1] & 255]; break;
        case 44: o[0] = cos256LookupTable[o[1] & 255]; break;
        case 45: o[0] = ArcTanLookup(o[1], o[2]) & 255; break;
        case 46: o[0] = ScriptInterpolate(o[1], o[2], o[3]); break;
        case 47:
            o[0] = ScriptInterpolatePart(o[2], o[3], o[6]);
            o[1] = ScriptInterpolatePart(o[4], o[5], o[6]);
            break;
        case 112: o[0] = ScriptGetBit(o[1], o[2]); break;
        case 113: o[0] = ScriptSetBit(o[0], o[1], o[2]); break;

        // ---- entities ----
        case 76:
            if (Entity *entity = EntityAt(o[0]))
                ResetEntity(*entity, o[1], o[2], o[3], o[4], 0);
            break;
        case 78: {
            int32 &cursor = scriptEng.arrayPosition[8];
            if (cursor < LEGACY_V4_TEMPENTITY_START || cursor >= LEGACY_V4_ACTIVE_ENTITIES)
                cursor = LEGACY_V4_TEMPENTITY_START;
            if (objectEntityList[cursor].type) {
                if (++cursor >= LEGACY_V4_ACTIVE_ENTITIES)
                    cursor = LEGACY_V4_TEMPENTITY_START;
            }
            ResetEntity(objectEntityList[cursor], o[0], o[1], o[2], o[3], 1);
            break;
        }
        case 79:
            if (c.entity->tileCollisions) {
                ProcessTileCollisions(c.entity);
            }
            else {
                c.entity->xpos = (int32)((uint32)c.entity->xpos + (uint32)c.entity->xvel);
                c.entity->ypos = (int32)((uint32)c.entity->ypos + (uint32)c.entity->yvel);
            }
            break;
        case 80: ProcessObjectControl(c.entity); break;
        case 134: {
            const int32 d    = WrapSub(o[0] >> 1, SCREEN_CENTERX);
            OBJECT_BORDER_X1 = WrapAdd(128, d);
            OBJECT_BORDER_X2 = WrapSub(WrapAdd(o[0], 128), d);
            OBJECT_BORDER_X3 = WrapAdd(32, d);
            OBJECT_BORDER_X4 = WrapSub(WrapAdd(o[0], 32), d);
            break;
        }
        case 135:
            if ((uint32)o[1] <= 47) {
                if (const Entity *entity = EntityAt(o[2]))
                    o[0] = entity->values[o[1]];
            }
            break;
        case 136:
            if ((uint32)o[1] <= 47) {
                if (Entity *entity = EntityAt(o[2]))
                    entity->values[o[1]] = o[0];
            }
            break;
        case 137:
            // Whole entities in ascending order, as far as both ranges stay inside the list.
            if (o[2] > 0 && (uint32)o[0] < LEGACY_V4_ENTITY_COUNT && (uint32)o[1] < LEGACY_V4_ENTITY_COUNT) {
                int32 n = o[2];
                if (n > LEGACY_V4_ENTITY_COUNT - o[0])
                    n = LEGACY_V4_ENTITY_COUNT - o[0];
                if (n > LEGACY_V4_ENTITY_COUNT - o[1])
                    n = LEGACY_V4_ENTITY_COUNT - o[1];
                for (int32 i = 0; i < n; ++i) objectEntityList[o[0] + i] = objectEntityList[o[1] + i];
            }
            break;

        // ---- collision ----
        case 77: {
            Entity *a = EntityAt(o[1]);
            Entity *b = EntityAt(o[6]);
            if (!a || !b)
                break;
            typedef void (*BoxTest)(Entity *, int32, int32, int32, int32, Entity *, int32, int32, int32, int32);
            static const BoxTest tests[4] = { TouchCollision, BoxCollision, BoxCollision2, PlatformCollision };
            if ((uint32)o[0] < 4)
                tests[o[0]](a, o[2], o[3], o[4], o[5], b, o[7], o[8], o[9], o[10]);
            break;
        }
        case 92:
            switch (o[0]) {
                case 0: ObjectFloorCollision(o[1], o[2], o[3]); break;
                case 1: ObjectLWallCollision(o[1], o[2], o[3]); break;
                case 2: ObjectRWallCollision(WrapSub(o[1], 1), o[2], o[3]); break;
                case 3: ObjectRoofCollision(o[1], WrapSub(o[2], 1), o[3]); break;
                case 4:
                case 5:
                    if (const Entity *other = EntityAt(o[1]))
                        ObjectLWallCollision(o[0] == 4 ? o[2] : WrapSub(o[2], 1), 0, other->collisionPlane);
                    break;
                default: break;
            }
            break;
        case 93:
            switch (o[0]) {
                case 0: ObjectFloorGrip(o[1], o[2], o[3]); break;
                case 1: ObjectLWallGrip(o[1], o[2], o[3]); break;
                case 2: ObjectRWallGrip(WrapSub(o[1], 1), o[2], o[3]); break;
                case 3: ObjectRoofGrip(o[1], WrapSub(o[2], 1), o[3]); break;
                case 4: ObjectLEntityGrip(o[1], o[2], o[3]); break;
                case 5: ObjectREntityGrip(o[1], o[2], o[3]); break;
                default: break;
            }
            break;

        // ---- palettes ----
        case 60: {
            // A bank outside the eight is refused.
            if ((uint32)o[0] >= LEGACY_PALETTE_BANK_COUNT)
                break;
            const int32 first = (uint8)o[1], last = (uint8)o[2];
            if (last > first)
                RotatePaletteEntries(fullPalette[o[0]], first, last, o[3] != 0);
            break;
        }
        case 64:
            if ((uint8)o[0] < LEGACY_PALETTE_BANK_COUNT)
                fullPalette[(uint8)o[0]][(uint8)o[1]] = PackRGB565(o[2]);
            break;
        case 65: o[2] = UnpackRGB565(fullPalette[o[0] & 7][(uint8)o[1]]); break;
        case 66: {
            const uint8 srcBank = (uint8)o[0], srcIndex = (uint8)o[1], dstBank = (uint8)o[2], dstIndex = (uint8)o[3], count = (uint8)o[4];
            if (srcBank >= LEGACY_PALETTE_BANK_COUNT || dstBank >= LEGACY_PALETTE_BANK_COUNT)
                break;
            // One entry at a time, ascending, as far as both ranges stay inside their banks.
            for (int32 i = 0; i < count && srcIndex + i < 0x100 && dstIndex + i < 0x100; ++i)
                fullPalette[dstBank][dstIndex + i] = fullPalette[srcBank][srcIndex + i];
            break;
        }

        // ---- sound effects ----
        case 89: PlaySfx((uint16)o[0], (uint32)o[1], 255); break;
        case 90: StopSfx((uint16)o[0]); break;

        // ---- stage, touch and draw lists ----
        case 74: stageMode = 0; break;
        case 109: scriptEng.checkResult = CheckTouchRect(o[0], o[1], o[2], o[3]); break;
        case 114: ClearDrawList(o[0]); break;
        case 115: AddDrawListEntityRef(o[0], o[1]); break;
        case 116: GetDrawListEntityRef(o[1], o[2], &o[0]); break;
        case 117: SetDrawListEntityRef(o[1], o[2], o[0]); break;
        case 129: scriptEng.checkResult = StageFolderMatches(scriptText); break;
        case 140: SetVideoSetting(12, o[0]); break;
        case 141:
            RenderDeviceBase::startVertex_2P[0] = (uint8)o[0];
            RenderDeviceBase::startVertex_2P[1] = (uint8)o[1];
            RenderDeviceBase::startVertex_3P[0] = (uint8)o[2];
            RenderDeviceBase::startVertex_3P[1] = (uint8)o[3];
            RenderDeviceBase::startVertex_3P[2] = (uint8)o[4];
            break;

        // ---- save RAM, tables, text ----
        case 122: scriptEng.checkResult = ReadSaveRAM(); break;
        case 123: scriptEng.checkResult = WriteSaveRAM(); break;
        case 127:
        case 128: {
            // A table is its length n and then n words; every position is checked against the code.
            const int32 table = o[2];
            if ((uint32)table >= LEGACY_SCRIPTCODE_SIZE || o[1] < 0 || o[1] >= scriptCode[table])
                break;
            const int64 word = (int64)table + 1 + o[1];
            if (word >= LEGACY_SCRIPTCODE_SIZE)
                break;
            if (opcode == 127)
                o[0] = scriptCode[word];
            else
                scriptCode[word] = o[0];
            break;
        }
        case 138:
            useEndLine = false;
            if (o[1])
                PrintLog(PRINT_NORMAL, "%d", o[0]);
            else
                PrintLog(PRINT_NORMAL, "%s", scriptText);
            if (o[2])
                PrintLog(PRINT_NORMAL, "\n");
            useEndLine = true;
            break;

        // ---- native functions ----
        case 131:
        case 132:
        case 133: {
            if ((uint32)o[0] >= LEGACY_NATIVEFUNCTION_COUNT || !nativeFunction[o[0]])
                break;
            NativeFunction function = nativeFunction[o[0]];
            const char *text        = scriptText[0] ? scriptText : nullptr;
            if (opcode == 131)
                function(nullptr, nullptr, nullptr, nullptr, nullptr);
            else if (opcode == 132)
                text ? function(&o[2], nullptr, nullptr, nullptr, text) : function(&o[1], &o[2], nullptr, nullptr, nullptr);
            else
                text ? function(&o[1], nullptr, &o[3], &o[4], text) : function(&o[1], &o[2], &o[3], &o[4], nullptr);
            break;
        }

        // ---- input slots ----
        // Slots outside 1-4 name no device.
        case 142: o[0] = (uint32)o[1] < 256 ? (int32)GetInputDeviceID((uint8)o[1]) : 0; break;
        case 143: o[0] = (int32)GetFilteredInputDeviceID(o[1], o[2], (uint32)o[3]); break;
        case 144: o[0] = GetInputDeviceType((uint32)o[1]); break;
        case 145: scriptEng.checkResult = IsInputDeviceAssigned((uint32)o[0]); break;
        case 146:
            if ((uint32)o[0] < 256)
                AssignInputSlotToDevice((uint8)o[0], (uint32)o[1]);
            break;
        case 147: scriptEng.checkResult = (uint32)o[0] < 256 ? IsInputSlotAssigned((uint8)o[0]) : 0; break;
        case 148: ResetInputSlotAssignments(); break;

        default: RunPresentationOpcode(opcode, c); break;
    }
}
