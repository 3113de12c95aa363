#pragma once
// Rich presence: what the player is doing, as game logic reports it.

#include "core/Text.hpp"
#include "core/Types.hpp"

namespace Zelk
{
namespace SKU
{

// The rich-presence service. The virtual slots keep their order: services of other builds share it.
struct UserRichPresence {
    virtual ~UserRichPresence() = default;
    virtual void StageLoad() {}
    virtual void FrameInit() {}
    virtual void OnUnknownEvent() {}
    virtual void SetPresence(int32 id, String *text) {}
};

// Function-table entry.
void SetPresence(int32 id, String *text);

} // namespace SKU
} // namespace Zelk
