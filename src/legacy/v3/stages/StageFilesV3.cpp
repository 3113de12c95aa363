// The v3 stage files: the v3 layout rules and bytecode paths, its script steps, its act entities,
// its stage sound-effect names and the scroll window a load leaves around player 0.

#include "core/Reader.hpp"
#include "core/Types.hpp"
#include "legacy/Legacy.hpp"
#include "legacy/presentation/LegacySurfaces.hpp"
#include "legacy/stages/LegacyStage.hpp"
#include "legacy/stages/LegacyStageLocal.hpp"
#include "legacy/v3/LegacyV3.hpp"
#include "legacy/v3/StateV3.hpp"

#include <cstring>

using namespace Zelk;

const Legacy::StageScriptSteps Legacy::v3::defaultStageScriptSteps = {
    Legacy::v3::ClearScriptData, Legacy::v3::LoadGameXMLV3, Legacy::v3::SetObjectTypeName, Legacy::v3::ParseScriptFile, Legacy::v3::LoadBytecode,
    Legacy::v3::ProcessStartupObjects,
};

namespace Zelk::Legacy
{
namespace
{

extern const StageFormat formatV3;

// A big-endian record of six bytes per entity: type, property value, x and y in whole pixels.
void ReadEntitiesV3(FileInfo *info, int32 count)
{
    for (int32 k = 0; k < count; ++k) {
        uint8 bytes[6];
        ReadBytes(info, bytes, 6);
        v3::Entity *entity    = &v3::state.objectEntityList[LEGACY_ACT_ENTITY_START + k];
        entity->type          = ActEntityType(formatV3, bytes[0]);
        entity->propertyValue = bytes[1];
        entity->xpos          = (int32)((uint32)((bytes[2] << 8) | bytes[3]) << 16);
        entity->ypos          = (int32)((uint32)((bytes[4] << 8) | bytes[5]) << 16);
    }
}

void NameSoundEffectV3(const char *text, int32 number) { v3::SetSfxName(text, number, false); }

void ResetEntitiesV3()
{
    for (int32 e = 0; e < LEGACY_V3_ENTITY_COUNT; ++e) {
        v3::Entity *entity = &v3::state.objectEntityList[e];
        memset(entity, 0, sizeof(v3::Entity));
        entity->drawOrder = 3;
        entity->scale     = 512;
    }
}

// The camera's scroll window starts around player 0 where the act put it.
void PlaceScrollWindowV3()
{
    const v3::Player *player = &v3::state.playerList[0];
    v3::state.xScrollA       = (player->xpos >> 16) - SCREEN_CENTERX;
    v3::state.xScrollB       = v3::state.xScrollA + SCREEN_XSIZE;
    v3::state.yScrollA       = (player->ypos >> 16) - 104;
    v3::state.yScrollB       = (player->ypos >> 16) + 136;
}

const StageFormat formatV3 = {
    0, true, false, 3, false, "Data/Scripts/Bytecode/GlobalCode.bin", "Data/Scripts/Bytecode/", &v3::state.loadGlobalScripts, &v3::state.globalObjCount,
    &v3::state.stageScriptSteps, ReadEntitiesV3, NameSoundEffectV3, ResetEntitiesV3, PlaceScrollWindowV3,
};

} // namespace
} // namespace Zelk::Legacy

void Legacy::v3::LoadActLayout() { LoadActLayoutOf(formatV3); }
void Legacy::v3::LoadStageBackground() { LoadStageBackgroundOf(formatV3); }
void Legacy::v3::LoadStageFiles() { LoadStageFilesOf(formatV3); }
