// The copies of the live-entity test at their own addresses as the program
// links them (EntityExists's body at three of them), for tests that run them
// for real behind a recording double so that the entities asked still show.
#pragma once

#include <utility>

#include "game/overlays/ov29/tests/mode_state_test.h"

namespace live_copies {

inline const std::pair<fen::u32, void (*)()> kReal[] = {
    {EntityExistsG_routine.address, &EntityExists},
    {EntityExistsH_routine.address, &EntityExists},
    {EntityExistsF_routine.address, &EntityExists},
    {EntityIsValid_at_023000E4_routine.address, &EntityIsValid_at_023000E4},
};

} // namespace live_copies
