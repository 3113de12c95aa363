#include "Zelk.hpp"
#include "User/UserPresence.hpp"

using namespace Zelk;

void SKU::SetPresence(int32 id, String *text)
{
    if (richPresence)
        richPresence->SetPresence(id, text);
}
