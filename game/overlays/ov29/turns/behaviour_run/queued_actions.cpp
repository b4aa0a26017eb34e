// What the turn left queued on the third list's entities, settled after each
// turn: a mark that raises a status halfword, and two queued actions given by
// a direction byte, each resolved through one of the entity's action records.
#include "game/main/state/layout.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;
using gamestate::kInstCount;
using gamestate::kInstFlags;
using gamestate::kInstId;
using gamestate::kInstSize;
using gamestate::kUsed;

namespace {
constexpr u32 kText178Pool = 0x022FF164, kText177Pool = 0x022FEFC0, kSound177Pool = 0x022FEFC4,
              kSpecialIdPool = 0x022FEFBC;
constexpr u32 kNothingQueued = 0xFF, kDirectionBits = 7, kDropF3 = 1;
constexpr u32 kNonLeaderUse = 0x04;
constexpr u32 kId178 = 25, kId177Counter = 227, kExcludedId = 138, kExcludedBelowK = 198;

inline u32 Record(u32 data, u32 i) { return data + kDataObjects + kInstSize * i; }

// Third-list entity r5 into r4 with its data block in r6; 0 when it is gone.
fen::Flow TakeSlot(fen::Frame& f, u32* r) {
    r[4] = fen::Ld32(r, ModeState(r) + kMsThirdListPtrs + 4 * r[5]);
    r[0] = r[4];
    FEN_CALL(EntityExists_at_022FED98);
    if (r[0] != 0) r[6] = fen::Ld32(r, r[4] + kEntData);
    return fen::Flow::Next;
}

// The drop test of the byte at r6 + `field`: r0 = 1 (and the byte cleared)
// when the queued action may not run.
fen::Flow Dropped(fen::Frame& f, u32* r, u32 field) {
    r[0] = r[4];
    r[1] = 1;
    FEN_CALL(EntityStatusC4Check);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = r[4];
        FEN_CALL(EntityStatusBDIs);
        FEN_CYCLES(3);
        if (r[0] != 0 && fen::Ld8(r, r[6] + kDataStatusF3) != kDropF3) {
            r[0] = 0;
            return fen::Flow::Next;
        }
    }
    fen::St8(r, r[6] + field, kNothingQueued);
    r[0] = 1;
    return fen::Flow::Next;
}

// The first record of entity r4 (data r6) in use, usable by it, with id `id`
// and usable now; its address in r0, or 0.
fen::Flow FindUsable(fen::Frame& f, u32* r, u32 id) {
    for (r[7] = 0; r[7] < kObjectEntries; r[7]++) {
        FEN_CYCLES(8);
        r[1] = Record(r[6], r[7]);
        r[0] = fen::Ld8(r, r[1] + kInstFlags);
        if ((r[0] & kUsed) == 0) continue;
        if ((r[0] & kNonLeaderUse) == 0 && fen::Ld8(r, r[6] + kDataLeader) == 0) continue;
        if (fen::Ld16(r, r[1] + kInstId) != id) continue;
        r[0] = r[4];
        r[2] = 1;
        FEN_CALL(EntryUsable);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = Record(r[6], r[7]);
            return fen::Flow::Next;
        }
    }
    r[0] = 0;
    return fen::Flow::Next;
}

inline void CopyRecord(u32* r, u32 to, u32 from) {
    for (u32 h = 0; h < kInstSize; h += 2) fen::St16(r, to + h, fen::Ld16(r, from + h));
}

// Names entity r4, logs the text, turns it to q (r8) and resolves the copy at SP + 8.
fen::Flow ResolveQueued(fen::Frame& f, u32* r, u32 textPool) {
    r[0] = 0;
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    r[0] = r[4];
    r[1] = fen::Ld32(r, textPool);
    FEN_CALL(LogMessageIfSeen);
    FEN_CYCLES(6);
    fen::St8(r, r[6] + kDataDirection, r[8] & kDirectionBits);
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, r[fen::SP] + 8);
    r[0] = r[4];
    r[1] = 0;
    r[2] = 0;
    r[3] = 1;
    FEN_CALL(ResolveEffectMid);
    return fen::Flow::Next;
}
} // namespace

// Raises the status halfword of every third-list entity whose mark is queued.
FEN_FUNC(ApplyQueuedMark15C) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    for (r[5] = 0; r[5] < kThirdListSlots; r[5]++) {
        FEN_CYCLES(4);
        FEN_DO(TakeSlot(f, r));
        FEN_CYCLES(2);
        if (r[0] == 0 || fen::Ld8(r, r[6] + kDataQueuedMark) == 0) continue;
        fen::St8(r, r[6] + kDataQueuedMark, 0);
        r[0] = r[4];
        r[1] = r[4];
        FEN_CALL(RaiseTargetHalfword30);
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The actions queued in +0x178: the entity's first usable record of id 25
// is spent and the action resolved toward the queued direction.
FEN_FUNC(RunQueuedAction178) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 16;
    for (r[5] = 0; r[5] < kThirdListSlots; r[5]++) {
        FEN_CYCLES(4);
        FEN_DO(TakeSlot(f, r));
        FEN_CYCLES(3);
        if (r[0] == 0) continue;
        r[8] = fen::Ld8(r, r[6] + kDataQueued178);
        if (r[8] == kNothingQueued) continue;
        FEN_DO(Dropped(f, r, kDataQueued178));
        if (r[0] != 0) {
            fen::St8(r, r[6] + kDataQueued177, kNothingQueued);
            continue;
        }
        // Without a usable record the effect gets an empty one rather than
        // whatever another entity's turn left on the stack.
        FEN_CYCLES(4);
        for (u32 h = 0; h < kInstSize; h += 4) fen::St32(r, r[fen::SP] + 8 + h, 0);
        FEN_DO(FindUsable(f, r, kId178));
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[7] = r[0];
            CopyRecord(r, r[fen::SP] + 8, r[7]);
            r[0] = r[7] + kInstCount;
            FEN_CALL(DecrementCounterByte);
            r[0] = r[4];
            r[1] = r[7];
            FEN_CALL(MarkActionRecord);
        }
        FEN_DO(ResolveQueued(f, r, kText178Pool));
        FEN_CYCLES(3);
        fen::St8(r, r[6] + kDataQueued178, kNothingQueued);
        fen::St8(r, r[6] + kDataQueued177, kNothingQueued);
    }
    FEN_CYCLES(2);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// The actions queued in +0x177: a random record in use, other than the
// three excluded ids, is resolved toward the queued direction; a usable
// record of id 227 is spent for it.
FEN_FUNC(RunQueuedAction177) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 16;
    for (r[5] = 0; r[5] < kThirdListSlots; r[5]++) {
        FEN_CYCLES(4);
        FEN_DO(TakeSlot(f, r));
        FEN_CYCLES(3);
        if (r[0] == 0) continue;
        r[8] = fen::Ld8(r, r[6] + kDataQueued177);
        if (r[8] == kNothingQueued) continue;
        FEN_DO(Dropped(f, r, kDataQueued177));
        if (r[0] != 0) continue;
        r[0] = 4;
        FEN_CALL(StreamRandBelow);
        r[7] = r[0];
        r[3] = 0; // chosen
        for (r[2] = 0; r[2] < kObjectEntries; r[2]++) {
            FEN_CYCLES(10);
            r[1] = Record(r[6], (r[7] + r[2]) & 3);
            if ((fen::Ld8(r, r[1] + kInstFlags) & kUsed) == 0) continue;
            CopyRecord(r, r[fen::SP] + 8, r[1]);
            r[0] = fen::Ld16(r, r[1] + kInstId);
            r[12] = fen::Ld32(r, kSpecialIdPool);
            if (r[0] != kExcludedId && r[0] != r[12] - kExcludedBelowK && r[0] != r[12]) {
                r[3] = 1;
                break;
            }
        }
        FEN_CYCLES(2);
        if (r[3] == 0) {
            fen::St8(r, r[6] + kDataQueued177, kNothingQueued);
            continue;
        }
        FEN_DO(FindUsable(f, r, kId177Counter));
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] += kInstCount;
            FEN_CALL(DecrementCounterByte);
        }
        FEN_DO(ResolveQueued(f, r, kText177Pool));
        FEN_CYCLES(3);
        fen::St8(r, r[6] + kDataQueued177, kNothingQueued);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kSound177Pool);
        FEN_CALL(PlaySoundIfSet);
    }
    FEN_CYCLES(2);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
