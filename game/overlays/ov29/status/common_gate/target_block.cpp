// The common gate of the status setters (a target shielded by its tile's
// trait, its own shield bit or its tile class's bit), the +0xD0 check with
// its leader bypass, three more copies of the existence test, and the data
// byte +0xBC classes the outcome routine treats alike.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kShieldTextPool = 0x023024DC;
constexpr u32 kShieldBit = 89;
constexpr u32 kArgBufferBytes = 8;
constexpr u32 kConditionNoForce = 7;
constexpr u32 kBCKindFlagClass = 4;
} // namespace

// 1 when a status change by user r0 on target r1 is blocked; with r2 set the
// blocking test's message is logged. The first test that blocks ends it.
FEN_FUNC(TargetBlockCheckB) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kArgBufferBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(TargetBlockTrait123);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 1;
    } else {
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = kShieldBit;
        FEN_CALL(EntityBit228Test);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            if (r[6] != 0) {
                FEN_CYCLES(4);
                r[0] = 0;
                r[1] = r[5];
                r[2] = 0;
                FEN_CALL(FormatEntityName);
                FEN_CYCLES(4);
                r[0] = r[5];
                r[1] = kShieldBit;
                r[2] = r[fen::SP];
                FEN_CALL(StatusCheck5E);
                FEN_CYCLES(3);
                r[0] = 1;
                r[1] = r[fen::SP];
                FEN_CALL(ShowMessageArg);
                FEN_CYCLES(5);
                r[0] = r[4];
                r[1] = r[5];
                r[2] = fen::Ld32(r, kShieldTextPool);
                FEN_CALL(LogMessageIfSeen2);
            }
            FEN_CYCLES(2);
            r[0] = 1;
        } else {
            FEN_CYCLES(4);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = r[6];
            FEN_CALL(TargetBlockTileBit);
            FEN_CYCLES(3);
            r[0] = r[0] != 0 ? 1 : 0;
        }
    }
    FEN_CYCLES(2);
    r[fen::SP] += kArgBufferBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// 1 when entity r0's +0xD0 status is 2 or 4, or, with flag r1, when it passes
// the leader test; never under condition 7.
FEN_FUNC(StatusD0Check24) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[1] = kConditionNoForce;
    FEN_CALL(EntityHasConditionB);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    if (r[5] != 0) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = 1;
        FEN_CALL(EntityKind1LeaderTest);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
    FEN_CYCLES(6);
    const u32 status = fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataStatusD0);
    r[0] = status == 2 || status == 4 ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// 1 when data block r0's byte +0xBC is 1, 2, 3 or 11 to 14, or is 4 with bit
// 7 of its id's kind flags set.
FEN_FUNC(EntityDataBCTest) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[1] = fen::Ld8(r, r[0] + kDataByteBC);
    if ((r[1] >= 1 && r[1] <= 3) || (r[1] >= 11 && r[1] <= 14)) {
        FEN_CYCLES(3);
        r[0] = 1;
        FEN_POP_RETURN(kR3);
    }
    if (r[1] != kBCKindFlagClass) {
        FEN_CYCLES(3);
        r[0] = 0;
        FEN_POP_RETURN(kR3);
    }
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, r[0] + kDataId);
    FEN_CALL(KindDefFlag26Bit7);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR3);
}
