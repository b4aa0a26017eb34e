// The pending-send queue's flush as the layer calls it: through the transmit
// step.
#include "game/overlays/ov00/layout.h"

using namespace ov00;

// -> 1 when the queue is empty afterwards.
FEN_FUNC(SvcrForwardA) {
    FEN_CYCLES(3);
    r[0] = SvcrUpperEntryStep_routine.address;
    FEN_TAIL(SvcrQueueFlush);
}
