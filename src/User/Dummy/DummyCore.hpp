#pragma once
// The local user core: answers from the API-value table and the engine's own settings, and keeps
// every service on this machine.

#include "User/UserCore.hpp"
#include "core/Types.hpp"

namespace Zelk
{
namespace SKU
{

struct DummyCore : UserCore {
    bool32 CheckFocusLost() override { return focusState != 0; }
    int32 GetUserLanguage() override;
    int32 GetUserRegion() override;
    int32 GetUserPlatform() override;
    bool32 GetConfirmButtonFlip() override;
    void LaunchManual() override;
    void ExitGame() override;
    int32 GetDefaultGamepadType() override;
    bool32 IsOverlayEnabled(uint32 overlay) override { (void)overlay; return false; }
};

} // namespace SKU
} // namespace Zelk
