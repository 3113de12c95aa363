// The hooks the main loop installs at start-up, installed for the test programs, which drive the
// engine's modules without running its start-up.

#include "User/UserAchievements.hpp"
#include "core/Log.hpp"
#include "core/VantorEngine.hpp"
#include "scene/Object.hpp"

namespace
{

const bool hooksInstalled = [] {
    Zelk::logScreenEffect    = Zelk::ApplyLogScreenEffect;
    Zelk::drawAchievementsCB = Zelk::SKU::DrawAchievements;
    return true;
}();

} // namespace
