// Clearing every status a target carries: group by group through each
// group's own clear, then the flag bytes, slot counters and action-record
// marks that have no clear of their own, with one closing message.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10;

constexpr u32 kText106 = 0x02305BF0, kTextFE = 0x02305BF4, kLevelTextTable = 0x02305BF8, kTextRecordMark = 0x02305BFC,
              kTextNothing = 0x02305C00;
constexpr u32 kSlotCounters = 5;
constexpr u32 kRecordInUse = 1, kRecordMarked = 1, kRecordMarkHalf = 2;

// user r4, target r5 for a clear.
void Pair(u32* r) {
    r[0] = r[4];
    r[1] = r[5];
}
} // namespace

// Clears every status of target r1 for user r0. r2 set runs the target's
// status check afterwards when something was cleared; r3 set keeps the
// "nothing to clear" message back. The stacked word is not read. 1 when
// there was anything to clear.
FEN_FUNC(ClearAllStatuses) {
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = 0; // found
    r[9] = 0; // an action-record mark cleared
    r[0] = r[5];
    FEN_CALL_NTH(EntityExists_at_02305C04, 1);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kSaved);
    }
    r[10] = fen::Ld32(r, r[5] + kEntData);
    r[0] = r[5];
    r[1] = 0;
    FEN_CALL(EntityAnyStatusActive);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[8] = 1;
        r[0] = r[5];
        FEN_CALL(EntityStatusBDActive);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(4);
            fen::OutArg(r, 0, 1);
            Pair(r);
            r[2] = 0;
            r[3] = 0;
            FEN_CALL(ClearStatusBD);
        }
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL_NTH(EntityExists_at_02305C04, 2);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[fen::SP] += 8;
            FEN_POP_RETURN(kSaved);
        }
        r[0] = r[5];
        FEN_CALL(EntityStatusBFActive);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            Pair(r);
            FEN_CALL(ClearStatusBF);
        }
        r[0] = r[5];
        FEN_CALL(EntityStatusC4Active);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            Pair(r);
            r[2] = 1;
            FEN_CALL(ClearStatusC4);
        }
        r[0] = r[5];
        FEN_CALL(EntityStatusD0Active);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            Pair(r);
            FEN_CALL(ClearStatusD0);
        }
        r[0] = r[5];
        FEN_CALL(EntityStatusD8Active);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            Pair(r);
            r[2] = 0;
            r[3] = 1;
            FEN_CALL(ClearStatusD8);
        }
        r[0] = r[5];
        FEN_CALL(EntityStatusE0Active);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            Pair(r);
            FEN_CALL(ClearStatusE0);
        }
        r[0] = r[5];
        FEN_CALL(EntityStatusECActive);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            Pair(r);
            FEN_CALL(ClearStatusEC);
        }
        r[0] = r[5];
        r[1] = 0;
        FEN_CALL(EntityStatusF1Active);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            Pair(r);
            FEN_CALL(ClearStatusF1);
        }
        r[0] = r[5];
        FEN_CALL(EntityStatusF3Active);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            Pair(r);
            FEN_CALL(ClearStatusF3);
        }
        r[0] = r[5];
        FEN_CALL(EntityStatusF5Active);
        FEN_CYCLES(3);
        if (r[0] != 0) {
            Pair(r);
            FEN_CALL(ClearStatusF5);
        }
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[10] + kDataByte106) != 0) {
            FEN_CYCLES(3);
            fen::St8(r, r[10] + kDataByte106, 0);
            Pair(r);
            r[2] = fen::Ld32(r, kText106);
            FEN_CALL_NTH(LogMessageIfSeen2, 1);
        }
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[10] + kDataFlagFE) != 0) {
            FEN_CYCLES(3);
            fen::St8(r, r[10] + kDataFlagFE, 0);
            Pair(r);
            r[2] = fen::Ld32(r, kTextFE);
            FEN_CALL_NTH(LogMessageIfSeen2, 2);
        }
    }

    // The slot counters, whose clearing may lower the slot level.
    FEN_CYCLES(3);
    r[0] = r[5];
    FEN_CALL_NTH(EntityShownCheck1, 1);
    FEN_CYCLES(4);
    fen::St32(r, r[fen::SP], r[0]);
    for (u32 i = 0; i < kSlotCounters; i++) fen::St8(r, r[10] + kDataBytes119 + i, 0);
    r[0] = r[5];
    FEN_CALL_NTH(EntityShownCheck1, 2);
    FEN_CYCLES(3);
    if (r[0] != fen::Ld32(r, r[fen::SP])) {
        FEN_CYCLES(3);
        r[0] = 0;
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL(FormatEntityName);
        FEN_CYCLES(6);
        r[8] = 1;
        Pair(r);
        r[2] = fen::Ld16(r, fen::Ld32(r, kLevelTextTable) + 2 * fen::Ld32(r, r[10] + kDataLevel110));
        FEN_CALL_NTH(LogMessageIfSeen2, 3);
    }

    // The first four action records' marks.
    for (u32 i = 0; i < kObjectEntries; i++) {
        FEN_CYCLES(5);
        const u32 record = r[10] + kDataObjects + kObjectEntryBytes * i;
        if ((fen::Ld8(r, record) & kRecordInUse) == 0) continue;
        const u32 half = fen::Ld16(r, record + kRecordMarkHalf);
        if ((half & kRecordMarked) == 0) continue;
        fen::St16(r, record + kRecordMarkHalf, half & ~kRecordMarked);
        r[8] = 1;
        r[9] = 1;
    }

    FEN_CYCLES(2);
    if (r[8] != 0) {
        if (r[6] != 0) {
            r[0] = r[5];
            FEN_CALL(EntityEffect543C);
        }
        FEN_CYCLES(2);
        if (r[9] != 0) {
            Pair(r);
            r[2] = fen::Ld32(r, kTextRecordMark);
            FEN_CALL_NTH(LogMessageIfSeen2, 4);
        }
    } else if (r[7] == 0) {
        FEN_CYCLES(3);
        Pair(r);
        r[2] = fen::Ld32(r, kTextNothing);
        FEN_CALL_NTH(LogMessageIfSeen2, 5);
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    FEN_CALL(RefreshStatusMask);
    r[0] = r[8];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kSaved);
}
