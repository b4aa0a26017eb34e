// Moved to game/tests/fixture/; overlays 2 and 11 include it from here
// until their folders have settled.
#pragma once

#include "game/tests/fixture/wireless_driver.h"
