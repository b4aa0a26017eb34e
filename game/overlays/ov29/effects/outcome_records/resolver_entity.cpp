// Small entity routines around an effect: the marker byte +9 set by side or
// by flag, the pair existence test, the status panel's refresh for the
// shown entity, and an item record written back over its game record.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kStatePool = 0x0230D650; // the ModeState pointer word
constexpr u32 kMarkOwnSide = 3, kMarkOtherSide = 2;
constexpr u32 kItemNoteId = 0x55, kItemNoteArg = 2;

void MarkByte9(u32* r, u32 entity, bool otherSide) {
    const u32 d = fen::Ld32(r, entity + kEntData);
    if (fen::Ld8(r, d + kDataKeep) != 0) fen::St8(r, d + kDataKeep, otherSide ? kMarkOtherSide : kMarkOwnSide);
}
} // namespace

// Target r1's byte +9, when set, becomes 2 or 3 by kind-1 user r0's side.
FEN_FUNC(MarkByte9BySide) {
    FEN_CYCLES(6);
    if (fen::Ld8(r, fen::Ld32(r, r[1] + kEntData) + kDataKeep) == 0 || fen::Ld32(r, r[0] + kEntKind) != kKindActor)
        FEN_RETURN_LR();
    FEN_CYCLES(4);
    MarkByte9(r, r[1], fen::Ld8(r, fen::Ld32(r, r[0] + kEntData) + kDataSide) != 0);
    FEN_RETURN_LR();
}

// Entity r0's byte +9, when set, becomes 2 (flag r1 set) or 3.
FEN_FUNC(MarkByte9ByFlag) {
    FEN_CYCLES(6);
    MarkByte9(r, r[0], r[1] != 0);
    FEN_RETURN_LR();
}

// 1 unless both entities exist.
FEN_FUNC(EitherEntityMissing) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    FEN_CALL_NTH(EntityExists_at_02308FBC, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[4];
        FEN_CALL_NTH(EntityExists_at_02308FBC, 2);
        FEN_CYCLES(2);
    }
    r[0] = r[0] == 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// Redraws the status panel when it shows entity r0.
FEN_FUNC(RefreshPanelIfShown) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    if (r[0] == fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kStatePool)) + kMsFollowed)) {
        FEN_CYCLES(1);
        r[1] = 1;
        FEN_CALL(SetViewEntityAndRedraw);
    }
    FEN_POP_RETURN(0);
}

// Item record r0 noted and its tags read; its owner byte is kept, and a held
// record (owner non-zero) is written over the game record equal to it.
FEN_FUNC(UpdateItemRecord) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    for (u32 h = 0; h < kGameRecBytes; h += 2) fen::St16(r, r[fen::SP] + h, fen::Ld16(r, r[4] + h));
    r[1] = kItemNoteId;
    r[2] = kItemNoteArg;
    FEN_CALL(CallLiteralWith0);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(ProgressMarkId);
    FEN_CYCLES(4);
    r[1] = fen::Ld8(r, r[fen::SP] + kGameRecOwner);
    fen::St8(r, r[4] + kGameRecOwner, r[1]);
    if (r[1] != 0) {
        FEN_CYCLES(2);
        r[0] = r[fen::SP];
        FEN_CALL(GameRecFindEqual);
        FEN_CYCLES(2);
        if (static_cast<s32>(r[0]) >= 0) {
            FEN_CALL(GameRecAt);
            FEN_CYCLES(7);
            for (u32 h = 0; h < kGameRecBytes; h += 2) fen::St16(r, r[0] + h, fen::Ld16(r, r[4] + h));
        }
    }
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}
