// The GameRecs held by the current team's records: settling the held
// GameRecs of id 183, clearing the lock bit, the position map, and handing a
// GameRec to a record or taking it back.
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"

using namespace roster;

namespace {
// The held GameRec at +62; its owner byte is the holder's position.
using gamestate::kGameRecBytes;
constexpr u32 kHeldFlags = kRecGameRec + gamestate::kGameRecFlags,
              kHeldHolder = kRecGameRec + gamestate::kGameRecOwner,
              kHeldHalf = kRecGameRec + gamestate::kGameRecValue, kHeldId = kRecGameRec + gamestate::kGameRecId;
constexpr u32 kHeld = 1, kLock = 8, kChanged = 0x10;
constexpr u32 kSettledId = 183;
inline u32 CurRecord(u32* r, u32 block, u32 k) {
    return fen::Ld32(r, block + kBlockCurRecords) + kTeamRecSize * fen::Sext16(k);
}
inline bool InUseHolding(u32* r, u32 rec) {
    return (fen::Ld8(r, rec + kRecFlags) & kInUse) != 0 && (fen::Ld8(r, rec + kHeldFlags) & kHeld) != 0;
}
// Copies the held GameRec to a stack value without its bit 4.
inline void HeldCopy(u32* r, u32 to, u32 rec) {
    for (u32 b = 0; b < kGameRecBytes; b++) fen::St8(r, to + b, fen::Ld8(r, rec + kHeldFlags + b));
    fen::St8(r, to, fen::Ld8(r, to) & ~kChanged);
}
} // namespace

// Settles the held GameRecs: unlocks them, turns in those of id 183, then the list's own pass.
FEN_FUNC(RosterTeamHeldSettle) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    for (r[4] = 0; r[4] < 4; r[4]++) {
        FEN_CYCLES(8);
        r[5] = CurRecord(r, Block(r, 0x02057CE4), r[4]);
        if (!InUseHolding(r, r[5])) continue;
        fen::St8(r, r[5] + kHeldFlags, fen::Ld8(r, r[5] + kHeldFlags) & ~kLock);
        if (fen::LdS16(r, r[5] + kHeldId) != kSettledId) continue;
        r[0] = r[5] + kHeldFlags;
        FEN_CALL(GameRecCalc);
        FEN_CALL(GameSlotWordCall);
        r[0] = r[4];
        FEN_CALL(RosterTeamHeldReturn);
    }
    FEN_CALL(GameRecsClearBit3);
    FEN_CALL(GameRecsSettleB);
    FEN_POP_RETURN(kR4 | kR5);
}

// Clears the lock bit of every held GameRec.
FEN_FUNC(RosterTeamHeldBit3Clear) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    for (r[4] = 0; r[4] < 4; r[4]++) {
        FEN_CYCLES(6);
        r[0] = r[4];
        FEN_CALL(StateRecord104At);
        if (InUseHolding(r, r[0])) fen::St8(r, r[0] + kHeldFlags, fen::Ld8(r, r[0] + kHeldFlags) & ~kLock);
    }
    FEN_POP_RETURN(kR4);
}

// The holder positions the in-use records get when numbered from 1.
FEN_FUNC(RosterTeamPositionMap) {
    FEN_CYCLES(8);
    fen::St8(r, r[0], 0);
    r[1] = 1;
    for (r[2] = 0; r[2] < 4; r[2]++) {
        FEN_CYCLES(5);
        if ((fen::Ld8(r, CurRecord(r, Block(r, 0x02058134), r[2]) + kRecFlags) & kInUse) != 0) {
            fen::St8(r, r[0] + 1 + r[2], r[1]);
            r[1] = (r[1] + 1) & 0xFF;
        } else {
            fen::St8(r, r[0] + 1 + r[2], 0);
        }
    }
    FEN_RETURN_LR();
}

// Takes a record's unlocked held GameRec back into the list.
FEN_FUNC(RosterTeamHeldReturn) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = CurRecord(r, Block(r, 0x020581EC), r[0]);
    if (!InUseHolding(r, r[4]) || fen::Ld8(r, r[4] + kHeldHolder) == 0 ||
        (fen::Ld8(r, r[4] + kHeldFlags) & kLock) != 0) {
        r[0] = 0;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4);
    }
    HeldCopy(r, r[fen::SP], r[4]);
    r[0] = r[4] + kHeldFlags;
    FEN_CALL(GameRecClear);
    r[0] = r[fen::SP];
    FEN_CALL(GameRecMatchClearByte1);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Takes back the GameRec held at a holder position, honouring the lock when asked.
FEN_FUNC(RosterTeamHeldReturnAt) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    if (r[0] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4);
    }
    for (r[2] = 0; r[2] < 4; r[2]++) {
        FEN_CYCLES(8);
        r[4] = CurRecord(r, Block(r, 0x020582DC), r[2]);
        if (!InUseHolding(r, r[4]) || fen::Ld8(r, r[4] + kHeldHolder) != r[0]) continue;
        if (r[1] != 0 && (fen::Ld8(r, r[4] + kHeldFlags) & kLock) != 0) continue;
        HeldCopy(r, r[fen::SP], r[4]);
        r[0] = r[4] + kHeldFlags;
        FEN_CALL(GameRecClear);
        r[0] = r[fen::SP];
        FEN_CALL(GameRecMatchClearByte1);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4);
    }
    r[0] = 0;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Passes 1 as the second argument on to the routine of the pool word.
FEN_FUNC(ForwardRosterA) {
    FEN_CYCLES(3);
    r[1] = 1;
    FEN_JUMP(fen::Ld32(r, 0x020582EC));
}

// Gives GameRec n to a record, swapping out one it holds unless that one is locked without a holder.
FEN_FUNC(RosterTeamHeldGive) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 16;
    r[4] = CurRecord(r, Block(r, 0x0205845C), r[0]);
    r[5] = r[1];
    if ((fen::Ld8(r, r[4] + kRecFlags) & kInUse) == 0) {
        r[0] = 0;
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = r[5];
    FEN_CALL(GameRecAt);
    r[6] = r[0];
    r[7] = (fen::Ld16(r, r[4] + kRecPosition) + 1) & 0xFF;
    if ((fen::Ld8(r, r[4] + kHeldFlags) & kHeld) == 0) {
        FEN_CYCLES(10);
        for (r[0] = 0; r[0] < kGameRecBytes; r[0] += 2)
            fen::St16(r, r[4] + kHeldFlags + r[0], fen::Ld16(r, r[6] + r[0]));
        fen::St8(r, r[4] + kHeldHolder, r[7]);
        fen::St8(r, r[4] + kHeldFlags, fen::Ld8(r, r[4] + kHeldFlags) & ~kChanged);
        r[0] = r[5], r[1] = r[6], r[2] = r[7];
        FEN_CALL_NTH(GameRecSetByte1, 1);
        r[0] = 1;
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    if (fen::Ld8(r, r[4] + kHeldHolder) == 0 && (fen::Ld8(r, r[4] + kHeldFlags) & kLock) != 0) {
        r[0] = 1;
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(16);
    HeldCopy(r, r[fen::SP], r[4]); // the old one
    for (r[0] = 0; r[0] < kGameRecBytes; r[0]++) fen::St8(r, r[fen::SP] + 8 + r[0], fen::Ld8(r, r[6] + r[0]));
    fen::St8(r, r[fen::SP] + 8, fen::Ld8(r, r[fen::SP] + 8) & ~kChanged);
    fen::St8(r, r[fen::SP] + 9, r[7]);
    r[0] = r[fen::SP];
    FEN_CALL(GameRecMatchClearByte1);
    for (r[0] = 0; r[0] < kGameRecBytes; r[0]++)
        fen::St8(r, r[4] + kHeldFlags + r[0], fen::Ld8(r, r[fen::SP] + 8 + r[0]));
    r[0] = r[5], r[1] = r[fen::SP] + 8, r[2] = r[7];
    FEN_CALL_NTH(GameRecSetByte1, 2);
    r[0] = 1;
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Gives GameRec n to the in-use record at a holder position.
FEN_FUNC(RosterTeamHeldGiveAt) {
    FEN_CYCLES(8);
    fen::Push(r, kLr);
    if (r[1] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(0);
    }
    for (r[2] = 0; r[2] < 4; r[2]++) {
        FEN_CYCLES(6);
        r[3] = CurRecord(r, Block(r, 0x020584F4), r[2]);
        if ((fen::Ld8(r, r[3] + kRecFlags) & kInUse) == 0 ||
            fen::LdS16(r, r[3] + kRecPosition) != fen::Sext16(r[1] - 1))
            continue;
        r[1] = r[0];
        r[0] = r[2];
        FEN_CALL(RosterTeamHeldGive);
        FEN_POP_RETURN(0);
    }
    r[0] = 0;
    FEN_POP_RETURN(0);
}
