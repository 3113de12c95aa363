// The local user core: its answers from the API-value table and the engine's own settings.
#include "User/Dummy/DummyCore.hpp"
#include "User/UserCore.hpp"
#include "core/Log.hpp"
#include "core/Types.hpp"
#include "graphics/RenderDevice.hpp"

using namespace Zelk;

SKU::DummyCore *SKU::dummyCore = nullptr;

int32 SKU::DummyCore::GetUserLanguage() { return GetAPIValue(GetAPIValueID("SYSTEM_LANGUAGE", 0)); }
int32 SKU::DummyCore::GetUserRegion() { return GetAPIValue(GetAPIValueID("SYSTEM_REGION", 0)); }
int32 SKU::DummyCore::GetUserPlatform() { return GetAPIValue(GetAPIValueID("SYSTEM_PLATFORM", 0)); }
bool32 SKU::DummyCore::GetConfirmButtonFlip() { return (bool32)GetAPIValue(GetAPIValueID("SYSTEM_CONFIRM_FLIP", 0)); }
void SKU::DummyCore::LaunchManual() { PrintLog(PRINT_NORMAL, "EMPTY LaunchManual()"); }
void SKU::DummyCore::ExitGame() { RenderDeviceBase::isRunning = false; }
// Type codes of the input devices: platform 3 uses the other default pad layout.
int32 SKU::DummyCore::GetDefaultGamepadType() { return curSKU.platform == 3 ? 0x204 : 0x200; }
