// Moving every status of a user onto its target: the ten groups through
// their pass routines, then the bytes +0x106 and +0xFE, the slot counters
// and the action-record marks, with one closing message for what moved.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9;
constexpr u32 kTaken = 0x01, kGiven = 0x11;
constexpr u32 kTextNothing = 0x02305F54, kTextTaken = 0x02305F58, kTextGiven = 0x02305F5C;
constexpr u32 kSlotCounters = 5;
constexpr u32 kRecordInUse = 1, kRecordMarked = 1, kRecordMarkHalf = 2;
// The target's +0xD8 value that its name must not show.
constexpr u32 kNameHiddenD8 = 2;

void Pair(u32* r) {
    r[0] = r[4];
    r[1] = r[5];
}
} // namespace

// Passes user r0's statuses to target r1 (r2, r3 are not read).
FEN_FUNC(PassStatusesToTarget) {
    FEN_CYCLES(5);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[4];
    FEN_CALL_NTH(EntityExists_at_02305C04, 1);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kSaved);
    r[0] = r[5];
    FEN_CALL_NTH(EntityExists_at_02305C04, 2);
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_POP_RETURN(kSaved);
    r[8] = 0; // the pass result
    r[6] = fen::Ld32(r, r[4] + kEntData);
    r[7] = fen::Ld32(r, r[5] + kEntData);

    r[0] = r[4];
    r[1] = 0;
    FEN_CALL(EntityAnyStatusActive);
    FEN_CYCLES(2);
    if (r[0] != 0) {
#define PASS(member)  \
    Pair(r);          \
    FEN_CALL(member); \
    FEN_CYCLES(2);    \
    r[8] |= r[0] & 0xFF;
        PASS(PassStatusBD)
        PASS(PassStatusBF)
        PASS(PassStatusC4)
        PASS(PassStatusD0)
        PASS(PassStatusD8)
        PASS(PassStatusE0)
        PASS(PassStatusEC)
        PASS(PassStatusF1)
        PASS(PassStatusF3)
        PASS(PassStatusF5)
#undef PASS
    }

    // +0x106 through its setter's check-only mode.
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[6] + kDataByte106) != 0) {
        Pair(r);
        r[2] = 1;
        FEN_CALL(StatusSetterE);
        FEN_CYCLES(4);
        if (r[0] != 0) {
            fen::St8(r, r[7] + kDataByte106, fen::Ld8(r, r[6] + kDataByte106));
            r[8] |= kGiven;
        } else {
            r[8] |= kTaken;
        }
        fen::St8(r, r[6] + kDataByte106, 0);
    }
    // +0xFE the same way.
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[6] + kDataFlagFE) != 0) {
        Pair(r);
        r[2] = 0;
        r[3] = 1;
        FEN_CALL(SetStatusFETo1);
        FEN_CYCLES(4);
        if (r[0] != 0) {
            fen::St8(r, r[7] + kDataFlagFE, fen::Ld8(r, r[6] + kDataFlagFE));
            r[8] |= kGiven;
        } else {
            r[8] |= kTaken;
        }
        fen::St8(r, r[6] + kDataFlagFE, 0);
    }

    // The slot counters go over only past both guards.
    Pair(r);
    r[2] = 0;
    FEN_CALL(TargetBlockCheckD5);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        Pair(r);
        r[2] = 0;
        FEN_CALL(TargetBlockCheckB);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            for (u32 i = 0; i < kSlotCounters; i++) {
                FEN_CYCLES(4);
                const u32 value = fen::Ld8(r, r[6] + kDataBytes119 + i);
                fen::St8(r, r[7] + kDataBytes119 + i, value);
                if (value != 0) r[8] |= kGiven;
            }
        }
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL_NTH(EntityShownCheck1, 1);
    FEN_CYCLES(2);
    r[9] = r[0]; // the user's slot level before
    for (u32 i = 0; i < kSlotCounters; i++) fen::St8(r, r[6] + kDataBytes119 + i, 0);
    r[0] = r[4];
    FEN_CALL_NTH(EntityShownCheck1, 2);
    FEN_CYCLES(2);
    if (r[0] != r[9]) r[8] |= kTaken;

    for (u32 i = 0; i < kObjectEntries; i++) {
        FEN_CYCLES(5);
        const u32 record = r[6] + kDataObjects + kObjectEntryBytes * i;
        if ((fen::Ld8(r, record) & kRecordInUse) == 0) continue;
        const u32 half = fen::Ld16(r, record + kRecordMarkHalf);
        if ((half & kRecordMarked) == 0) continue;
        fen::St16(r, record + kRecordMarkHalf, half & ~kRecordMarked);
        r[8] |= kTaken;
    }

    // Names: the target's as if it had no +0xD8 value 2.
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL_NTH(FormatEntityName, 1);
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[7] + kDataByteD8) == kNameHiddenD8) {
        fen::St8(r, r[7] + kDataByteD8, 0);
        r[0] = 1;
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL_NTH(FormatEntityName, 2);
        fen::St8(r, r[7] + kDataByteD8, kNameHiddenD8);
    } else {
        r[0] = 1;
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL_NTH(FormatEntityName, 3);
    }

    FEN_CYCLES(3);
    if (r[8] == 0) {
        Pair(r);
        r[2] = fen::Ld32(r, kTextNothing);
        FEN_CALL_NTH(LogMessageIfSeen2, 1);
    } else {
        r[0] = r[4];
        FEN_CALL(EntityEffect543C);
        FEN_CYCLES(3);
        Pair(r);
        r[2] = fen::Ld32(r, r[8] == kTaken ? kTextTaken : kTextGiven);
        FEN_CALL_NTH(LogMessageIfSeen2, 2);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL_NTH(RefreshStatusMask, 1);
    r[0] = r[5];
    FEN_CALL_NTH(RefreshStatusMask, 2);
    FEN_POP_RETURN(kSaved);
}
