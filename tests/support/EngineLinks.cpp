// The hooks through which the lower modules reach the mods, the developer menu and the legacy
// generations, installed as the start-up installs them, for the programs that drive the modules
// without running it: the test programs, the benchmarks and the fuzz targets.

#include "engine/VantorEngine.hpp"

namespace
{

const bool engineHooksInstalled = [] {
    Zelk::InstallEngineHooks();
    return true;
}();

} // namespace
