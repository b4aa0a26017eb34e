// Small entity routines around an effect: the marker byte +9 set by side or
// by flag, the pair existence test, the status panel's refresh for the
// shown entity, an item record written back over its game record, and a
// cue played on an entity and waited out.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kStatePool = 0x0230D650; // the ModeState pointer word
constexpr u32 kMarkOwnSide = 3, kMarkOtherSide = 2;
constexpr u32 kItemNoteId = 0x55, kItemNoteArg = 2;
constexpr u32 kCueHandlePool = 0x0230D870; // the s16 handle of a cue still to release
constexpr u32 kCueEffect = 695, kCueWaitTag = 24, kNoHandle = 0xFFFFFFFF;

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

// Releases a pending cue, plays cue 695 on entity r0 and waits a frame at a
// time until it has finished, then releases it.
FEN_FUNC(PlayEntityCueAndWait) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 0x14;
    r[4] = r[0];
    r[0] = fen::LdS16(r, fen::Ld32(r, kCueHandlePool));
    if (r[0] != kNoHandle) {
        FEN_CALL_OVERLAY_NTH(Ov10FxRelease, 1);
        FEN_CYCLES(3);
        fen::St16(r, fen::Ld32(r, kCueHandlePool), kNoHandle);
    }
    FEN_CYCLES(10);
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, 1);
    fen::OutArg(r, 2, 0);
    fen::OutArg(r, 3, 0);
    r[0] = r[4];
    r[1] = kCueEffect;
    r[2] = 0;
    r[3] = 3;
    FEN_CALL(PlayEntityEffect);
    FEN_CYCLES(3);
    r[5] = fen::Sext16(r[0]);
    if (r[5] != kNoHandle) {
        do {
            FEN_CYCLES(4);
            r[0] = kCueWaitTag;
            FEN_CALL(ModeWaitFrame);
            r[0] = r[5];
            FEN_CALL_OVERLAY(Ov10Fn2bf964); // non-zero while the effect runs
            FEN_CYCLES(2);
        } while (r[0] != 0);
        r[0] = r[5];
        FEN_CALL_OVERLAY_NTH(Ov10FxRelease, 2);
    }
    FEN_CYCLES(2);
    r[fen::SP] += 0x14;
    FEN_POP_RETURN(kR4 | kR5);
}
