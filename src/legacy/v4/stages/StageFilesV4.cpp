// The v4 stage files: the v4 layout rules and bytecode paths, its script steps, its act entities and
// its stage sound-effect names.

#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/stages/LegacyStageLocal.hpp"
#include "legacy/v4/LegacyV4.hpp"
#include "legacy/v4/StateV4.hpp"

#include <cstring>

using namespace Zelk;

// Supplies what the shared stage loaders need to handle v4 stages: a table of script steps and one
// format record, formatV4. The three public loaders at the end pass that record to the shared
// code, which reaches the v4 entity reader, reset and sound naming through its function pointers.
// Entities are written straight into v4::state.objectEntityList, so the reader and the reset work
// on the same storage.
const Legacy::StageScriptSteps Legacy::v4::defaultStageScriptSteps = {
    Legacy::v4::ClearScriptData, Legacy::v4::LoadGameXMLV4, Legacy::v4::SetObjectTypeName, Legacy::v4::ParseScriptFile, Legacy::v4::LoadBytecode,
    Legacy::v4::ProcessStartupObjects,
};

namespace Zelk::Legacy
{
namespace
{

// Declared ahead because the two depend on each other: ReadEntitiesV4 passes formatV4 to
// ActEntityType, and formatV4 holds a pointer to ReadEntitiesV4.
extern const StageFormat formatV4;

// A little-endian record per entity: a mask of the optional fields, type, property value, x and y
// (16.16), then the fields the mask names.
void ReadEntitiesV4(FileInfo *info, int32 count)
{
    for (int32 k = 0; k < count; ++k) {
        v4::Entity *entity    = &v4::state.objectEntityList[LEGACY_ACT_ENTITY_START + k];
        uint16 mask           = ReadU16(info, false);
        entity->type          = ActEntityType(formatV4, ReadInt8(info));
        entity->propertyValue = ReadInt8(info);
        entity->xpos          = ReadInt32(info, false);
        entity->ypos          = ReadInt32(info, false);
        // The tests must stay in stream order, as each read starts where the last one ended. A
        // mask of 0x0801 means state, then values[0], after the fixed fields. Fields left out keep
        // what the entity already held.
        if (mask & 0x0001) entity->state = ReadInt32(info, false);
        if (mask & 0x0002) entity->direction = ReadInt8(info);
        if (mask & 0x0004) entity->scale = ReadInt32(info, false);
        if (mask & 0x0008) entity->rotation = ReadInt32(info, false);
        if (mask & 0x0010) entity->drawOrder = ReadInt8(info);
        if (mask & 0x0020) entity->priority = ReadInt8(info);
        if (mask & 0x0040) entity->alpha = ReadInt8(info);
        if (mask & 0x0080) entity->animation = ReadInt8(info);
        if (mask & 0x0100) entity->animationSpeed = ReadInt32(info, false);
        if (mask & 0x0200) entity->frame = ReadInt8(info);
        if (mask & 0x0400) entity->inkEffect = ReadInt8(info);
        for (int32 v = 0; v < 4; ++v) {
            // The four values use the mask bits 0x0800, 0x1000, 0x2000 and 0x4000.
            if (mask & (0x0800 << v))
                entity->values[v] = ReadInt32(info, false);
        }
    }
}

void NameSoundEffectV4(const char *text, int32 number) { v4::SetSfxName(text, number); }

void ResetEntitiesV4()
{
    for (int32 e = 0; e < LEGACY_V4_ACTIVE_ENTITIES; ++e) {
        v4::Entity *entity = &v4::state.objectEntityList[e];
        // Clearing comes first, since it would wipe the non-zero defaults set below.
        memset(entity, 0, sizeof(v4::Entity));
        entity->drawOrder          = 3;
        entity->scale              = 512;
        entity->visible            = 1;
        entity->tileCollisions     = 1;
        entity->objectInteractions = 1;
    }
}

// Filled by position, so the order must follow StageFormat's members.
const StageFormat formatV4 = {
    1, false, true, 2, true, "Bytecode/GlobalCode.bin", "Bytecode/", &v4::state.loadGlobalScripts, &v4::state.globalObjCount,
    &v4::state.stageScriptSteps, ReadEntitiesV4, NameSoundEffectV4, ResetEntitiesV4, nullptr,
};

} // namespace
} // namespace Zelk::Legacy

void Legacy::v4::LoadActLayout() { LoadActLayoutOf(formatV4); }
void Legacy::v4::LoadStageBackground() { LoadStageBackgroundOf(formatV4); }
void Legacy::v4::LoadStageFiles() { LoadStageFilesOf(formatV4); }
