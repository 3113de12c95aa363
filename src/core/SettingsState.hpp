#pragma once
// What the lower rooms read of the running system and of the settings file: the platform, language
// and region the user core reports (SKU::curSKU) and the options of Settings.ini that no other record
// holds (customSettings). The user room fills and defines them; graphics reads them through this
// header, below the user room.

#include "core/Types.hpp"

namespace Zelk
{

namespace SKU
{
// The platform, language and region the user core reports. Shared with game logic.
struct SKUInfo {
    int32 platform;
    int32 language;
    int32 region;
};
static_assert(sizeof(SKUInfo) == 12);

extern SKUInfo curSKU;
} // namespace SKU

// The options of Settings.ini that have no place in the engine, video or user-core records.
struct CustomSettings {
    int8 region = -1; // -1: the game decides; 0 or more is forced into SKU::curSKU.region
    bool32 confirmButtonFlip = 0;
    bool32 xyButtonFlip = 0;
    bool32 enableControllerDebugging = 0;
    bool32 disableFocusPause = 0;
    bool32 txtScripts = 0;
    int32 maxPixWidth = 0; // widest screen in pixels; 0 = no cap
    char username[0x80] = {};
};

extern CustomSettings customSettings;

} // namespace Zelk
