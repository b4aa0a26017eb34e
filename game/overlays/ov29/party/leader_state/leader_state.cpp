// The party leader and the checks that end the grid mode around it: the
// leader found once and cached, the end test the turn loop asks between
// steps, the copy of the run's end record, and the effect level eased back
// to neutral after an effect raised it.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kLeaderCachePool = 0x022E95EC; // the address of LeaderCacheWord
// The effect level's record (the level byte at +4), through its getter's word.
constexpr u32 kEffectLevelPool = 0x022ED0D0;
constexpr u32 kElLevel = 4;
constexpr u32 kLevelNeutral = 128, kLevelWaitTag = 104;

constexpr u32 kEndByLeaderGone = 1, kEndByLeaderState = 2;
constexpr u32 kEndRecordBytes = 232, kEndRecordBlocks = 14;
} // namespace

// The party entity carrying the leader mark; kept once found, 0 when none.
FEN_FUNC(GetPartyLeader) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[0] = fen::Ld32(r, fen::Ld32(r, kLeaderCachePool));
    if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(2);
    r[6] = ModeState(r) + kMsEntityPtrTable;
    for (r[5] = 0; r[5] < kPartySlots; r[5]++) {
        FEN_CYCLES(5);
        r[4] = fen::Ld32(r, r[6] + 4 * r[5]);
        r[0] = r[4];
        FEN_CALL(EntityExists_at_022E95F4);
        FEN_CYCLES(3);
        if (r[0] == 0 || fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataLeader) == 0) continue;
        FEN_CYCLES(3);
        fen::St32(r, fen::Ld32(r, kLeaderCachePool), r[4]);
        r[0] = r[4];
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// 1 when the mode must end: it is ending already, the leader is gone (end
// reason 1) or the leader state is 1 or 2 (end reason 2).
FEN_FUNC(CheckLeaderStateChange) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = ModeState(r);
    if (fen::Ld8(r, r[4] + kMsTurnsBlocked) != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(GetPartyLeader);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        fen::St8(r, r[4] + kMsEndRequest, kEndByLeaderGone);
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, r[4] + kMsRestoredNoTurns);
    if (r[0] == 1 || r[0] == 2) {
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kMsEndRequest, kEndByLeaderState);
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// Copies the run's end record to r0, or 232 zero bytes without a ModeState.
FEN_FUNC(EndRecordCopy) {
    FEN_CYCLES(4);
    r[1] = ModeState(r);
    if (r[1] == 0) {
        r[1] = kEndRecordBytes;
        FEN_TAIL(MemZero8);
    }
    r[1] += kMsRunRecord;
    for (r[12] = 0; r[12] < kEndRecordBlocks; r[12]++) {
        FEN_CYCLES(9);
        for (r[2] = 0; r[2] < 16; r[2] += 4) fen::St32(r, r[0] + r[2], fen::Ld32(r, r[1] + r[2]));
        r[0] += 16;
        r[1] += 16;
    }
    FEN_CYCLES(5);
    fen::St32(r, r[0], fen::Ld32(r, r[1]));
    fen::St32(r, r[0] + 4, fen::Ld32(r, r[1] + 4));
    FEN_RETURN_LR();
}

FEN_FUNC(ModeByte792Set) {
    FEN_CYCLES(4);
    fen::St8(r, ModeState(r) + kMsByte792, r[0]);
    FEN_RETURN_LR();
}

// Steps the effect level down by r0 a frame until it is back at 128.
FEN_FUNC(EffectLevelRestore) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld8(r, fen::Ld32(r, kEffectLevelPool) + kElLevel);
    if (r[5] <= kLevelNeutral) FEN_POP_RETURN(kR4 | kR5);
    do {
        FEN_CYCLES(8);
        r[5] = fen::Sext16(r[5] - r[4]);
        if (static_cast<s32>(r[5]) <= static_cast<s32>(kLevelNeutral)) r[5] = kLevelNeutral;
        r[0] = r[5];
        FEN_CALL(ModeRecordByte4SetClamped);
        r[0] = kLevelWaitTag;
        FEN_CALL(ModeWaitFrame);
    } while (r[5] != kLevelNeutral);
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4 | kR5);
}
