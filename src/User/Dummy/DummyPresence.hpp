#pragma once
// The local rich-presence service: remembers the last presence id and writes each report to the log.

#include "User/UserPresence.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"

namespace Zelk
{
namespace SKU
{

struct DummyRichPresence : UserRichPresence {
    void SetPresence(int32 id, String *text) override;

    int32 presenceID = 0; // id of the last report
};

} // namespace SKU
} // namespace Zelk
