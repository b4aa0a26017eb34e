// Numbers of a target's data block changed in the setters' frame: the four
// bytes +0x1A to +0x1D raised to at most 255, the counter +0x11E stepped up
// to 3, and the stage fields put back to neutral.
#include "game/overlays/ov29/status/setter_steps.h"

using namespace ov29;
using namespace setter_steps;

namespace {
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8;
constexpr s32 kByteTop = 255;

constexpr u32 kCounterTop = 3, kCounterRefusedText = 0x02316578, kCounterRaisedText = 0x02316574;
constexpr u32 kTileSetupFlag = 1;

constexpr u32 kStageNeutral = 10, kFactorNeutral = 256;
constexpr u32 kStageChangedText = 0xD60, kStageUnchangedText = 0x02319744;
// The s16 stage fields and u32 factor fields, as pairs i = 0, 1.
constexpr u32 kStageFields[] = {0x24, 0x28, 0x2C}, kFactorFields[] = {0x34, 0x3C};

// Gate A, name, then byte `field` += r7 (at most 255). r8 = 1 when it grew.
fen::Flow RaiseByte(fen::Frame& f, u32* r, u32 field) {
    FEN_CYCLES(5);
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[2];
    r[8] = 2;
    r[0] = r[5];
    FEN_CALL(EntityExists_at_02315118);
    FEN_CYCLES(2);
    if (r[0] == 0) return fen::Flow::Next;
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(6);
    r[6] = fen::Ld32(r, r[5] + kEntData);
    const u32 old = fen::Ld8(r, r[6] + field);
    r[0] = old + r[7];
    if (static_cast<s32>(r[0]) >= kByteTop) r[0] = kByteTop;
    fen::St8(r, r[6] + field, r[0]);
    r[8] = old < fen::Ld8(r, r[6] + field) ? 1 : 0;
    return fen::Flow::Next;
}

} // namespace

// Each raiser: r0 user, r1 target, r2 amount.
FEN_FUNC(RaiseDataByte1A) {
    FEN_CYCLES(3);
    fen::Push(r, kSaved | kLr);
    FEN_DO(RaiseByte(f, r, kDataStatsA));
    if (r[8] == 2) FEN_POP_RETURN(kSaved);
    if (r[8] != 0) {
        r[0] = r[5];
        FEN_CALL(EntityEffect49B4);
        FEN_DO(LogPair(f, r, 0x02317FDC));
    } else {
        FEN_DO(LogPair(f, r, 0x02317FE0));
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}

FEN_FUNC(RaiseDataByte1B) {
    FEN_CYCLES(3);
    fen::Push(r, kSaved | kLr);
    FEN_DO(RaiseByte(f, r, kDataStatsA + 1));
    if (r[8] == 2) FEN_POP_RETURN(kSaved);
    if (r[8] != 0) {
        r[0] = r[5];
        FEN_CALL(EntityEffect4A04);
        FEN_DO(LogPair(f, r, 0x02318070));
    } else {
        FEN_DO(LogPair(f, r, 0x02318074));
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}

FEN_FUNC(RaiseDataByte1C) {
    FEN_CYCLES(3);
    fen::Push(r, kSaved | kLr);
    FEN_DO(RaiseByte(f, r, kDataStatsB));
    if (r[8] == 2) FEN_POP_RETURN(kSaved);
    if (r[8] != 0) {
        r[0] = r[5];
        FEN_CALL(EntityEffect4A54);
        FEN_DO(LogPair(f, r, 0x02318104));
    } else {
        FEN_DO(LogPair(f, r, 0x02318108));
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}

FEN_FUNC(RaiseDataByte1D) {
    FEN_CYCLES(3);
    fen::Push(r, kSaved | kLr);
    FEN_DO(RaiseByte(f, r, kDataStatsB + 1));
    if (r[8] == 2) FEN_POP_RETURN(kSaved);
    if (r[8] != 0) {
        r[0] = r[5];
        FEN_CALL(EntityEffect4AA4);
        FEN_DO(LogPair(f, r, 0x02318198));
    } else {
        FEN_DO(LogPair(f, r, 0x0231819C));
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}


// Steps target r1's counter +0x11E up by one while below 3: 1 when it did.
FEN_FUNC(StepCounter11E) {
    FEN_CYCLES(4);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[7] = 0;
    r[0] = r[5];
    FEN_CALL(EntityExists_at_02315118);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kSaved);
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(4);
    r[6] = fen::Ld32(r, r[5] + kEntData);
    r[1] = fen::Ld8(r, r[6] + kDataFlag11E);
    if (r[1] >= kCounterTop) {
        FEN_DO(LogPair(f, r, kCounterRefusedText));
    } else {
        FEN_CYCLES(4);
        r[1] += 1;
        fen::St8(r, r[6] + kDataFlag11E, r[1]);
        r[0] = kTileSetupFlag;
        FEN_CALL(WaitEffectsDone);
        r[0] = r[5];
        FEN_CALL(ShowStatusNumber);
        FEN_CYCLES(3);
        r[0] = 0;
        r[1] = fen::Ld8(r, r[6] + kDataFlag11E);
        FEN_CALL(SetSecondWordCC0);
        FEN_DO(LogPair(f, r, kCounterRaisedText));
        r[7] = 1;
    }
    FEN_DO(Refresh(f, r, r[5]));
    r[0] = r[7];
    FEN_POP_RETURN(kSaved);
}

// Puts target r1's stage fields back to 10 and its factors to 256; the status
// check runs when any changed or when r2 asks for it.
FEN_FUNC(ResetStageFields) {
    FEN_CYCLES(4);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[8] = r[2];
    r[7] = 0;
    r[0] = r[5];
    FEN_CALL(EntityExists_at_02318E4C);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kSaved);
    r[6] = fen::Ld32(r, r[5] + kEntData);
    for (u32 i = 0; i < 2; i++) {
        FEN_CYCLES(12);
        for (u32 field : kStageFields) {
            if (fen::Ld16(r, r[6] + field + 2 * i) == kStageNeutral) continue;
            fen::St16(r, r[6] + field + 2 * i, kStageNeutral);
            r[7] = 1;
        }
        for (u32 field : kFactorFields) {
            if (fen::Ld32(r, r[6] + field + 4 * i) == kFactorNeutral) continue;
            fen::St32(r, r[6] + field + 4 * i, kFactorNeutral);
            r[7] = 1;
        }
    }
    FEN_CYCLES(2);
    if (r[7] != 0 || r[8] != 0) {
        r[0] = r[5];
        FEN_CALL(EntityEffect543C);
    }
    FEN_DO(NameTarget(f, r));
    FEN_DO(LogPair(f, r, r[7] != 0 ? kStageChangedText : kStageUnchangedText));
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}
