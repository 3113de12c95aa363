// Rich presence: the service record's base operations.
#include "User/UserPresence.hpp"
#include "User/UserCore.hpp"
#include "core/Text.hpp"
#include "core/Types.hpp"

using namespace Zelk;

void SKU::SetPresence(int32 id, String *text)
{
    if (richPresence)
        richPresence->SetPresence(id, text);
}
