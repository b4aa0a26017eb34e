// Small steps of a floor's set-up: the three records the effects reset, the
// floor description marks, and the floor's kind list taken once from the
// loaded kinds.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kRecords618 = 3, kRecordBytes = 16;
constexpr u32 kFloorMarkUnset = 0xFF;
} // namespace

// Word +0 = -1 and words +4 and +12 = 0 in each of the three records.
FEN_FUNC(ModeRecordsReset) {
    FEN_CYCLES(4);
    r[2] = ModeState(r) + kMsRecords618;
    for (r[1] = 0; r[1] < kRecords618; r[1]++) {
        FEN_CYCLES(6);
        r[3] = r[2] + r[1] * kRecordBytes;
        fen::St32(r, r[3], ~0u);
        fen::St32(r, r[3] + 4, 0);
        fen::St32(r, r[3] + 12, 0);
    }
    FEN_RETURN_LR();
}

FEN_FUNC(ModeBytes286B0Reset) {
    FEN_CYCLES(5);
    r[1] = ModeState(r);
    fen::St8(r, r[1] + kMsFloorGroupCopy, kFloorMarkUnset);
    fen::St8(r, r[1] + kMsFloorIndexCopy, kFloorMarkUnset);
    FEN_RETURN_LR();
}

// The floor's kind list and its count, copied from the loaded kinds the
// first time only.
FEN_FUNC(ModeKindListInitOnce) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = ModeState(r);
    if (fen::Ld8(r, r[4] + kMsIdListBuilt) != 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kMsIdListBuilt, 1);
    r[0] = r[4] + kMsIdList;
    r[1] = 0;
    FEN_CALL(CopyFixedKindList);
    FEN_CYCLES(3);
    fen::St32(r, ModeState(r) + kMsIdListCount, r[0]);
    FEN_POP_RETURN(kR4);
}
