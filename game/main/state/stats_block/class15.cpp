// Class-15 ids: whether one fits a kind and its two type bytes, the searches of
// the current record list by group, and the list of every fitting id.
#include "game/main/state/layout.h"

using namespace gamestate;

namespace {
constexpr u32 kClass15 = 15, kClass15First = 444;
constexpr u32 kKindNormaliseAbove = 600;
constexpr u32 kFindIdGroupTablePool = 0x02011164, kFindCopyGroupTablePool = 0x0201121C;
constexpr u32 kListBoundPool = 0x020114F4;
// Room of the scratch list: 1400 ids.
constexpr u32 kListScratchBytes = 2800, kListScratchIds = 1400;
constexpr u32 kModeMatchKind9 = 9, kModeMatchKind10 = 10;

} // namespace

// Position of a class-15 id in the class-15 tables; 0 for any other id.
FEN_FUNC(Rec16Kind15Index) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(Rec16Byte4Cur);
    FEN_CYCLES(6);
    fen::Subs(r, r[0], kClass15);
    r[0] = fen::EQ(r) ? fen::Sext16(r[4] - kClass15First) : 0;
    FEN_POP_RETURN(kR4);
}

// Whether a class-15 id fits a kind with type bytes a and b, by the id's match mode.
FEN_FUNC(Rec16Kind15Match) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[7] = r[0];
    r[6] = r[1];
    r[5] = r[2];
    r[4] = r[3];
    FEN_CALL(Rec16Byte4Cur);
    FEN_CYCLES(2);
    fen::Subs(r, r[0], kClass15);
    if (!fen::EQ(r)) {
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR7);
    }
    FEN_CYCLES(2);
    fen::Subs(r, r[6], kKindNormaliseAbove);
    if (fen::GT(r)) {
        r[0] = r[6];
        FEN_CALL(KindBaseForm);
        r[6] = r[0];
    }
    FEN_CYCLES(2);
    r[0] = r[7];
    FEN_CALL(Rec16HighByte0);
    FEN_CYCLES(3);
    fen::Subs(r, r[0], 0);
    if (fen::EQ(r)) FEN_POP_RETURN(kR4ToR7);
    if ((fen::Lsl(r[0] - 1, 16) >> 16) <= 3) {
        FEN_CYCLES(2);
        r[0] = r[7];
        FEN_CALL_NTH(Rec16HighHalf2, 1);
        FEN_CYCLES(8);
        r[0] &= 0xFF;
        r[0] = (r[0] == r[5] || r[0] == r[4]) ? 1 : 0;
        FEN_POP_RETURN(kR4ToR7);
    }
    FEN_CYCLES(3);
    r[4] = r[0];
    r[0] = r[7];
    FEN_CALL_NTH(Rec16HighHalf2, 2);
    FEN_CYCLES(4);
    r[5] = fen::Sext16(r[0]);
    if (r[4] == kModeMatchKind9 || r[4] == kModeMatchKind10) {
        FEN_CYCLES(3);
        r[0] = r[5] == r[6] ? 1 : 0;
        FEN_POP_RETURN(kR4ToR7);
    }
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL(KindDefHalf50);
    FEN_CYCLES(3);
    r[0] = r[5] == r[0] ? 1 : 0;
    FEN_POP_RETURN(kR4ToR7);
}

// The class-15 fit of a used, unmarked record.
FEN_FUNC(GameRecKind15Match) {
    FEN_CYCLES(5);
    r[12] = fen::Ld8(r, r[0] + kGameRecFlags);
    if (!(r[12] & kRecUsed) || (r[12] & kRecMark)) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(2);
    r[0] = fen::LdS16(r, r[0] + kGameRecId);
    FEN_TAIL(Rec16Kind15Match);
}

// The id of the first usable record of the current list that fits the kind and
// belongs to group x; 0 when none does.
FEN_FUNC(GameRecsFindKind15Id) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR11 | kLr);
    r[11] = r[0];
    r[10] = r[1];
    r[9] = r[2];
    r[8] = r[3];
    FEN_CALL(GameRecCapacity);
    FEN_CYCLES(2);
    r[7] = r[0];
    r[4] = 0;
    for (;;) {
        FEN_CYCLES(3);
        if (static_cast<s32>(r[4]) >= static_cast<s32>(r[7])) break;
        FEN_CYCLES(8);
        r[5] = fen::Ld32(r, GameStateAddress(r) + kCurrentArray) + r[4] * kGameRecBytes;
        r[0] = r[5];
        r[1] = r[10];
        r[2] = r[9];
        r[3] = r[8];
        FEN_CALL(GameRecKind15Match);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(3);
            r[6] = fen::LdS16(r, r[5] + kGameRecId);
            r[0] = r[6];
            FEN_CALL(Rec16Kind15Index);
            FEN_CYCLES(6);
            r[0] = fen::Ld8(r, fen::Ld32(r, kFindIdGroupTablePool) + fen::Lsl(r[0], 1));
            if (r[0] == r[11]) {
                r[0] = r[6];
                FEN_POP_RETURN(kR4ToR11);
            }
        }
        r[4] = fen::Sext16(r[4] + 1);
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR11);
}

// Copies the first usable record of group x that fits the kind to out; 1 when
// one was found.
FEN_FUNC(GameRecsFindKind15Copy) {
    FEN_CYCLES(9);
    fen::Push(r, kR4ToR11 | kLr);
    r[11] = r[0];
    r[10] = r[1];
    r[9] = r[2];
    r[8] = r[3];
    FEN_CALL(GameRecCapacity);
    FEN_CYCLES(2);
    r[7] = r[0];
    r[4] = 0;
    for (;;) {
        FEN_CYCLES(3);
        if (static_cast<s32>(r[4]) >= static_cast<s32>(r[7])) break;
        FEN_CYCLES(9);
        r[5] = fen::Ld32(r, GameStateAddress(r) + kCurrentArray) + r[4] * kGameRecBytes;
        r[0] = r[5];
        r[1] = r[9];
        r[2] = r[8];
        r[3] = fen::InArg(r, f, 0);
        FEN_CALL(GameRecKind15Match);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(2);
            r[0] = fen::LdS16(r, r[5] + kGameRecId);
            FEN_CALL(Rec16Kind15Index);
            FEN_CYCLES(6);
            r[0] = fen::Ld8(r, fen::Ld32(r, kFindCopyGroupTablePool) + fen::Lsl(r[0], 1));
            if (r[0] == r[10]) {
                FEN_CYCLES(8);
                fen::St16(r, r[11] + 0, fen::Ld16(r, r[5] + 0));
                fen::St16(r, r[11] + 2, fen::Ld16(r, r[5] + 2));
                fen::St16(r, r[11] + 4, fen::Ld16(r, r[5] + 4));
                r[0] = 1;
                FEN_POP_RETURN(kR4ToR11);
            }
        }
        r[4] = fen::Sext16(r[4] + 1);
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR11);
}

// Lists every class-15 id that fits the kind and its two type bytes, ascending,
// in a new {array, count} header the caller frees.
FEN_FUNC(Rec16Kind15List) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR11 | kLr);
    r[9] = r[0];
    r[1] = 0;
    FEN_CALL_NTH(KindDefByte20At, 1);
    FEN_CYCLES(3);
    r[8] = r[0];
    r[0] = r[9];
    r[1] = 1;
    FEN_CALL_NTH(KindDefByte20At, 2);
    FEN_CYCLES(3);
    r[7] = r[0];
    r[0] = 8;
    r[1] = 0;
    FEN_CALL_NTH(MemAlloc, 1);
    FEN_CYCLES(4);
    r[11] = r[0];
    // The scratch holds 1400 ids; a larger id bound gets a scratch to match
    // instead of running past the block.
    r[10] = fen::Ld32(r, kListBoundPool);
    r[0] = kListScratchBytes;
    if (static_cast<s32>(r[10] - kClass15First) > static_cast<s32>(kListScratchIds))
        r[0] = (r[10] - kClass15First) * 2;
    r[1] = 0;
    FEN_CALL_NTH(MemAlloc, 2);
    FEN_CYCLES(3);
    r[6] = r[0];
    r[5] = 0;
    r[4] = kClass15First;
    for (;;) {
        FEN_CYCLES(4);
        if (static_cast<s32>(r[4]) >= static_cast<s32>(fen::Ld32(r, kListBoundPool))) break;
        r[0] = r[4];
        r[1] = r[9];
        r[2] = r[8];
        r[3] = r[7];
        FEN_CALL(Rec16Kind15Match);
        FEN_CYCLES(3);
        if (r[0] != 0) {
            fen::St16(r, r[6] + fen::Lsl(r[5], 1), r[4]);
            r[5]++;
        }
        r[4] = fen::Sext16(r[4] + 1);
    }
    FEN_CYCLES(3);
    r[0] = fen::Lsl(r[5], 1);
    r[1] = 0;
    FEN_CALL_NTH(MemAlloc, 3);
    FEN_CYCLES(4);
    fen::St32(r, r[11] + 0, r[0]);
    fen::St32(r, r[11] + 4, r[5]);
    for (r[1] = 0; r[1] < r[5]; r[1]++) {
        FEN_CYCLES(5);
        fen::St16(r, r[0] + fen::Lsl(r[1], 1), fen::Ld16(r, r[6] + fen::Lsl(r[1], 1)));
    }
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    r[0] = r[11];
    FEN_POP_RETURN(kR4ToR11);
}
