// The counts of an entity's four action slots refilled up to each slot's
// maximum: all slots, one slot, or one picked at random among those below it.
#include "game/declarations/main.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kSlotInUse = 0x01;
constexpr u32 kAllNoneTextPool = 0x02317D54, kAllTextPool = 0x02317D50;
constexpr u32 kOneNoneTextPool = 0x02317E84, kOneTextPool = 0x02317E80;
constexpr u32 kListBytes = 8;

s32 S(u32 v) { return static_cast<s32>(v); }
} // namespace

// DefInstCount(r0) as a signed halfword.
FEN_FUNC(DefInstCountS16) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(DefInstCount);
    FEN_CYCLES(3);
    r[0] = fen::Sext16(r[0]);
    FEN_POP_RETURN(0);
}

// User r0 refills every slot of target r1 by r2; r3 non-zero keeps it quiet.
FEN_FUNC(RefillDefInstCounts) {
    constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10;
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = r[5];
    FEN_CALL(EntityExists_at_02315118);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kSaved);
    FEN_CYCLES(4);
    r[9] = 0; // changed
    r[8] = fen::Ld32(r, r[5] + kEntData) + kDataObjects;
    for (r[10] = 0; r[10] < kObjectEntries; r[10]++, r[8] += kObjectEntryBytes) {
        FEN_CYCLES(4);
        if ((fen::Ld8(r, r[8] + kEeFlags) & kSlotInUse) == 0) continue;
        FEN_CYCLES(3);
        r[0] = r[8];
        FEN_CALL(DefInstCountS16);
        FEN_CYCLES(4);
        r[1] = fen::Ld8(r, r[8] + kEeUses);
        if (S(r[1]) >= S(r[0])) continue;
        FEN_CYCLES(5);
        r[9] = 1;
        r[1] += r[6];
        if (S(r[1]) > S(r[0])) r[1] = r[0];
        fen::St8(r, r[8] + kEeUses, r[1]);
    }
    FEN_CYCLES(2);
    if (r[9] != 0) {
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL(EntityEffect4964);
    }
    FEN_CYCLES(2);
    if (r[7] == 0) {
        FEN_CYCLES(6);
        r[0] = 0;
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL(FormatEntityName);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, r[9] != 0 ? kAllTextPool : kAllNoneTextPool);
        FEN_CALL(LogMessageIfSeen2);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(RefreshStatusMask);
    FEN_POP_RETURN(kSaved);
}

// User r0 refills slot r2 of target r1 by r3; the stacked byte lets the
// texts through. An empty slot is left at once.
FEN_FUNC(RefillDefInstSlot) {
    constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8;
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = r[5];
    FEN_CALL(EntityExists_at_02315118);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kSaved);
    FEN_CYCLES(6);
    r[6] = fen::Ld32(r, r[5] + kEntData) + kDataObjects + kObjectEntryBytes * r[6];
    if ((fen::Ld8(r, r[6] + kEeFlags) & kSlotInUse) == 0) FEN_POP_RETURN(kSaved);
    FEN_CYCLES(3);
    r[8] = 0; // changed
    r[0] = r[6];
    FEN_CALL(DefInstCountS16);
    FEN_CYCLES(4);
    r[1] = fen::Ld8(r, r[6] + kEeUses);
    if (S(r[1]) < S(r[0])) {
        FEN_CYCLES(5);
        r[8] = 1;
        r[1] += r[7];
        if (S(r[1]) > S(r[0])) r[1] = r[0];
        fen::St8(r, r[6] + kEeUses, r[1]);
        r[0] = r[5];
        FEN_CALL(EntityEffect4964);
    }
    FEN_CYCLES(3);
    if (fen::InArg<u8>(r, f, 0) != 0) {
        FEN_CYCLES(6);
        r[0] = 0;
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL(FormatEntityName);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, r[8] != 0 ? kOneTextPool : kOneNoneTextPool);
        FEN_CALL(LogMessageIfSeen2);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(RefreshStatusMask);
    FEN_POP_RETURN(kSaved);
}

// User r0 refills one slot of target r1 below its maximum, picked at random,
// by r2; r3 is the refill's message flag.
FEN_FUNC(RefillRandomDefInst) {
    constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10;
    FEN_CYCLES(9);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= 8 + kListBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[9] = 0; // the list's count
    r[8] = fen::Ld32(r, r[5] + kEntData) + kDataObjects;
    for (r[10] = 0; r[10] < kObjectEntries; r[10]++, r[8] += kObjectEntryBytes) {
        FEN_CYCLES(4);
        if ((fen::Ld8(r, r[8] + kEeFlags) & kSlotInUse) == 0) continue;
        FEN_CYCLES(3);
        r[0] = r[8];
        FEN_CALL(DefInstCount);
        FEN_CYCLES(4);
        if (S(fen::Ld8(r, r[8] + kEeUses)) >= S(r[0])) continue;
        FEN_CYCLES(3);
        fen::St16(r, r[fen::SP] + 8 + 2 * r[9], r[10]);
        r[9]++;
    }
    FEN_CYCLES(2);
    if (S(r[9]) >= 1) {
        FEN_CYCLES(3);
        r[0] = r[9];
        FEN_CALL(StreamRandBelow);
        FEN_CYCLES(7);
        r[2] = fen::LdS16(r, r[fen::SP] + 8 + 2 * r[0]);
        fen::OutArg(r, 0, r[7]);
        r[0] = r[4];
        r[1] = r[5];
        r[3] = r[6];
        FEN_CALL(RefillDefInstSlot);
    }
    FEN_CYCLES(2);
    r[fen::SP] += 8 + kListBytes;
    FEN_POP_RETURN(kSaved);
}
