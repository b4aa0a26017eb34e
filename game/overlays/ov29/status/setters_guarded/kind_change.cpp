// A target takes on, for a while, the look and kind of a creature drawn from
// the candidate list: status +0xEF value 2, with the old and new names in
// the message.
#include "game/overlays/ov29/status/setter_steps.h"

using namespace setter_steps;

namespace {
constexpr u32 kAlreadyTextPool = 0x023173FC, kFailTextPool = 0x02317400, kRatePool = 0x02317404,
              kSetTextPool = 0x02317408;
constexpr u32 kEFChanged = 2;
constexpr u32 kTries = 20;
constexpr u32 kNameBytes = 64, kCandidateBytes = 512, kCandidateBytesEach = 8;
constexpr u32 kLocals = kNameBytes + kCandidateBytes; // name at SP, candidates after it
constexpr u32 kKindNameStyle = 78;
constexpr u32 kSavedAll = kGuardedSaved | kR9 | kR10 | kR11;
} // namespace

// User r0 changes target r1 into a random candidate kind.
FEN_FUNC(ChangeTargetKind) {
    FEN_CYCLES(7);
    fen::Push(r, kSavedAll | kLr);
    r[fen::SP] -= kLocals;
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(Valid(f, r, r[5]));
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += kLocals;
        FEN_POP_RETURN(kSavedAll);
    }
    FEN_CYCLES(3);
    r[8] = fen::Ld32(r, r[5] + kEntData);
    if (fen::Ld8(r, r[8] + kDataHidden) == kEFChanged) {
        FEN_DO(LogPair(f, r, kAlreadyTextPool));
        r[fen::SP] += kLocals;
        FEN_POP_RETURN(kSavedAll);
    }
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(3);
    r[0] = r[fen::SP] + kNameBytes;
    r[1] = 0;
    FEN_CALL(CopyFixedKindListFiltered);
    FEN_CYCLES(2);
    r[6] = r[0]; // the candidates
    if (r[6] == 0) {
        FEN_DO(LogPair(f, r, kFailTextPool));
        r[fen::SP] += kLocals;
        FEN_POP_RETURN(kSavedAll);
    }
    // The target's name, cut to the buffer.
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL_NTH(TextBuffer128At, 1);
    for (r[2] = 0; r[2] < kNameBytes - 1; r[2]++) {
        FEN_CYCLES(4);
        r[3] = fen::Ld8(r, r[0] + r[2]);
        if (r[3] == 0) break;
        fen::St8(r, r[fen::SP] + r[2], r[3]);
    }
    fen::St8(r, r[fen::SP] + r[2], 0);
    for (r[9] = 0; r[9] < kTries; r[9]++) {
        FEN_CYCLES(3);
        r[0] = r[6];
        FEN_CALL(StreamRandBelow);
        FEN_CYCLES(3);
        r[0] = r[fen::SP] + kNameBytes + kCandidateBytesEach * r[0];
        FEN_CALL(ListEntryIdGet);
        FEN_CYCLES(2);
        r[1] = r[0];
        r[0] = r[5];
        FEN_CALL(ResolveFormKindId);
        FEN_CYCLES(4);
        r[7] = r[0]; // the new kind
        if (r[7] == fen::LdS16(r, r[8] + kDataKindId)) continue;
        r[1] = 1;
        FEN_CALL(Id151Check);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[7];
        FEN_CALL(ModeTable16B);
        FEN_CYCLES(2);
        r[10] = r[0]; // the look
        if (r[10] != 0) break;
    }
    FEN_CYCLES(2);
    if (r[9] == kTries) {
        FEN_DO(LogPair(f, r, kFailTextPool));
        r[fen::SP] += kLocals;
        FEN_POP_RETURN(kSavedAll);
    }
    FEN_CYCLES(4);
    fen::St16(r, r[8] + kDataKindId, r[7]);
    fen::St16(r, r[5] + kEntGfxResource, r[10]);
    r[0] = r[5];
    FEN_CALL(RefreshEntityTileClass);
    r[0] = r[5];
    FEN_CALL(EffectHookStub47C4);
    r[0] = r[5];
    FEN_CALL(PickEntityAnimation);
    r[1] = r[0];
    r[0] = r[5];
    FEN_CALL(StartEntityAnimation);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL(ClearStatusEF);
    FEN_CYCLES(2);
    fen::St8(r, r[8] + kDataHidden, kEFChanged);
    FEN_DO(RollCounter(f, r, 8, kDataCounterF0, kRatePool));
    FEN_CYCLES(3);
    r[0] = 1;
    FEN_CALL_NTH(TextBuffer128At, 2);
    r[11] = r[0];
    r[1] = fen::LdS16(r, r[8] + kDataKindId);
    r[2] = kKindNameStyle;
    FEN_CALL(KindNameFormat);
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = r[fen::SP];
    FEN_CALL_NTH(SetSecondWordCD4, 1);
    FEN_CYCLES(3);
    r[0] = 1;
    r[1] = r[11];
    FEN_CALL_NTH(SetSecondWordCD4, 2);
    FEN_DO(LogPair(f, r, kSetTextPool));
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(RefreshStatusMask);
    r[fen::SP] += kLocals;
    FEN_POP_RETURN(kSavedAll);
}
