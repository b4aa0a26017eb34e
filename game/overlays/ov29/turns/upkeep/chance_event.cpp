// The closing step of an entity's turn upkeep: a party entity holding the
// record of flag test 13 counts its turns, and a roll against the count's
// chance starts the record event.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kChanceTablePool = 0x0230FC20;
constexpr u32 kConditionNoHeldFlags = 111, kHeldFlagTest = 13;
constexpr u32 kCounterTop = 19, kCounterLimit = 20, kRollBound = 100;
} // namespace

// One turn of the chance counter: up by one to 19, and the event on a roll
// below the count's chance, after which the count starts again.
FEN_FUNC(TickChanceCounter107) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[1] = kConditionNoHeldFlags;
    FEN_CALL(EntityHasCondition);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5);
    r[0] = r[4];
    r[1] = kHeldFlagTest;
    FEN_CALL(EntityFlags62);
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    r[5] = fen::Ld32(r, r[4] + kEntData);
    if (fen::Ld8(r, r[5] + kDataSide) != 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(5);
    r[0] = (fen::Ld8(r, r[5] + kDataChanceCounter) + 1) & 0xFF;
    fen::St8(r, r[5] + kDataChanceCounter, r[0] >= kCounterLimit ? kCounterTop : r[0]);
    r[0] = kRollBound;
    FEN_CALL(StreamRandBelow);
    FEN_CYCLES(6);
    r[1] =
        static_cast<u32>(fen::LdS16(r, fen::Ld32(r, kChanceTablePool) + 2 * fen::Ld8(r, r[5] + kDataChanceCounter)));
    if (static_cast<s32>(r[0]) < static_cast<s32>(r[1])) {
        r[0] = r[4];
        FEN_CALL(ChanceEvent107);
        FEN_CYCLES(2);
        fen::St8(r, r[5] + kDataChanceCounter, 0);
    }
    FEN_POP_RETURN(kR4 | kR5);
}
