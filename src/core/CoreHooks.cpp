// The hook record of core's ground, which the start-up fills.

#include "core/CoreHooks.hpp"

using namespace Zelk;

CoreHooks Zelk::coreHooks = {};
