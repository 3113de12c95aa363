// The screen's scroll position in the stage. Stand-in: the stage loop never moves it, so it stays
// where a script or a test puts it.

#include "Zelk.hpp"
#include "legacy/Legacy.hpp"

using namespace Zelk;

int32 Legacy::xScrollOffset = 0;
int32 Legacy::yScrollOffset = 0;
