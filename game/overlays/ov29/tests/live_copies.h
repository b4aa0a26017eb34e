// The copies of the live-entity test at their own addresses as the program
// links them (EntityExists's body at each), for tests that run them
// for real behind a recording double so that the entities asked still show.
#pragma once

#include <utility>

#include "game/tests/fixture/grid_mode_state.h"

namespace live_copies {

inline const std::pair<fen::u32, void (*)()> kReal[] = {
    {EntityExists_at_023047B8_routine.address, &EntityExists},
    {EntityExists_at_0230558C_routine.address, &EntityExists},
    {EntityExists_at_02302A38_routine.address, &EntityExists},
    {EntityExists_at_023000E4_routine.address, &EntityExists},
};

} // namespace live_copies
