// Status changes outside the per-value messages: an entity's whole status
// set reset, group +0xF7 ended across the third list, the special +0xBD
// status ended with the entity re-aimed, and two clears that act on one
// value only.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kF7ListBlockPool = 0x02306DC8;
constexpr u32 kC4OneText = 0x02307CDC;
constexpr u32 kC4One = 1, kD5Seven = 7;
constexpr u32 kRecordInUse = 1, kRecordMarked = 1, kRecordMarkHalf = 2;
} // namespace

// Entity r1's data block initialised afresh with its flag bytes and the
// action-record marks cleared (r0 is not read).
FEN_FUNC(ResetEntityStatuses) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[1];
    r[0] = r[4];
    FEN_CALL(EntityExists_at_02305C04);
    FEN_CYCLES(3);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    r[5] = fen::Ld32(r, r[4] + kEntData);
    r[0] = r[5];
    r[1] = 0;
    FEN_CALL(InitEntityData);
    FEN_CYCLES(4);
    fen::St8(r, r[5] + kDataByte106, 0);
    fen::St8(r, r[5] + kDataFlagFE, 0);
    for (u32 i = 0; i < kObjectEntries; i++) {
        FEN_CYCLES(4);
        const u32 record = r[5] + kDataObjects + kObjectEntryBytes * i;
        if ((fen::Ld8(r, record) & kRecordInUse) == 0) continue;
        fen::St16(r, record + kRecordMarkHalf, fen::Ld16(r, record + kRecordMarkHalf) & ~kRecordMarked);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(RefreshStatusMask);
    FEN_POP_RETURN(kR4 | kR5);
}

// Ends group +0xF7 of every full actor of the third list; r0 goes on as
// the clear's r0.
FEN_FUNC(ClearStatusF7OnList) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    for (r[5] = 0; r[5] < kThirdListSlots; r[5]++) {
        FEN_CYCLES(6);
        r[4] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kF7ListBlockPool)) + kMsThirdListPtrs + 4 * r[5]);
        if (r[4] == 0 || fen::Ld32(r, r[4] + kEntKind) != kKindActor) continue;
        FEN_CYCLES(2);
        r[0] = r[6];
        r[1] = r[4];
        FEN_CALL(ClearStatusF7);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Ends entity r0's +0xBD status silently and aims it afresh.
FEN_FUNC(ClearStatusBDRetarget) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = fen::Ld32(r, r[4] + kEntData);
    fen::St8(r, r[1] + kDataStatusBD, 0);
    fen::St8(r, r[1] + kDataStatusBE, 0);
    r[1] = 1;
    r[2] = 1;
    r[3] = 0;
    FEN_CALL(ChooseFacingTarget);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(RefreshStatusMask);
    FEN_POP_RETURN(kR4);
}

// Ends target r1's +0xC4 status when its value is 1, for user r0.
FEN_FUNC(ClearStatusC4One) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[5];
    FEN_CALL(EntityExists_at_02305C04);
    FEN_CYCLES(3);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[6] = fen::Ld32(r, r[5] + kEntData);
    if (fen::Ld8(r, r[6] + kDataStatusC4) != kC4One) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(6);
    fen::St8(r, r[6] + kDataStatusC4, 0);
    fen::St8(r, r[6] + kDataC4Counter, 0);
    fen::St8(r, r[6] + kDataC4Counter2, 0);
    r[0] = 0;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::Ld32(r, kC4OneText);
    FEN_CALL(LogMessageIfSeen2);
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(RefreshStatusMask);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Ends target r1's +0xD5 status when its value is 7, for user r0.
FEN_FUNC(ClearStatusD5Seven) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[5];
    FEN_CALL(EntityExists_at_02305C04);
    FEN_CYCLES(3);
    if (r[0] == 0 || fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataStatusD5) != kD5Seven)
        FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(2);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(ClearStatusD5);
    FEN_POP_RETURN(kR4 | kR5);
}
