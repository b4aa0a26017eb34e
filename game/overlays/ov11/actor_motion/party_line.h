// The party line: the leader's trail of its last 64 positions and the
// followers that walk along it. Both steps belong to the kind-1 frame update
// (EntityKind1Update), whose translation runs them inline with its own frame
// `f`: the follower step for an actor with the party flag, the trail
// recording once after its actor loop. They keep r4 to r11 as they find them
// and return false when a call diverted (the update then leaves at once).
#pragma once

#include "game/overlays/ov11/actor_motion/actor_layout.h"

namespace ov11::actors {

// One frame of the follower at `record` along the trail.
bool Kind1FollowerStep(fen::Frame& f, u32* r, u32 record);

// Adds kind-1 slot 0's position to the trail when it moved; empties the
// trail when slot 0 is free or not in the party.
bool Kind1TrailRecord(fen::Frame& f, u32* r);

} // namespace ov11::actors
