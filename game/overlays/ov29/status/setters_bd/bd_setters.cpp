// Status group +0xBD: the gate its setters share, the store of value 1 with
// its halving under condition 47, and the setters of values 1 to 5 with
// their messages. None of them returns a result but the gate and the store.
#include "game/overlays/ov29/status/setter_steps.h"

using namespace setter_steps;

namespace {
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8;

// StatusGateBD's pool: the refusal messages.
constexpr u32 kGateText17 = 0x02311B80, kGateText54 = 0x02311B84, kGateText73 = 0x02311B88, kGateText62 = 0x02311B8C,
              kGateTextBit = 0x02311B90;
constexpr u32 kCondNoBD = 17, kCondRefuse54 = 54, kCondRefuse73 = 73, kHeldNoBD = 28, kBitNoBD = 10;
// Condition that halves the turn count; the permanent count.
constexpr u32 kCondHalves = 47, kPermanent = 127;
// SetStatusBD_A's pool.
constexpr u32 kARate = 0x0231205C, kATextReplaced = 0x02312060, kATextSet = 0x02312064, kATextAlready = 0x02312068;
// SetStatusBD_C's pool and its immediate.
constexpr u32 kCTextSet = 0x02311F74, kCTextOther = 0x02311F78, kCTextAlready = 0x02311F7C, kCTextBD2 = 3344;
constexpr u32 kNoDirection = 0xFF;

// The gate's log flag lies in r7; a refusal logs message `pool` under it.
fen::Flow GateRefusal(fen::Frame& f, u32* r, u32 pool) {
    FEN_CYCLES(2);
    if (r[7] != 0) FEN_DO(LogPair(f, r, fen::Ld32(r, pool)));
    return fen::Flow::Next;
}

// r0 = StatusGateBD(user, target, B-gate flag, D5-gate flag, log flag).
fen::Flow Gate(fen::Frame& f, u32* r, u32 bGate, u32 d5Gate, u32 log) {
    FEN_CYCLES(6);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, log);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = bGate;
    r[3] = d5Gate;
    FEN_CALL(StatusGateBD);
    r[fen::SP] += 8;
    return fen::Flow::Next;
}
} // namespace

// 1 when group +0xBD must not go on target r1 for user r0: existence, the
// D5 gate (r3) and the B gate (r2), then the group's own refusals, logged
// under the stacked flag; else 0. The target's name fills slot 0 first.
FEN_FUNC(StatusGateBD) {
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[8] = r[2];
    r[6] = r[3];
    r[7] = fen::InArg(r, f, 0);
    r[0] = r[5];
    FEN_CALL(EntityExists_at_023118B4);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kSaved);
    }
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(2);
    if (r[6] != 0) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[7];
        FEN_CALL(TargetBlockCheckD5);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kSaved);
        }
    }
    FEN_CYCLES(2);
    if (r[8] != 0) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[7];
        FEN_CALL(TargetBlockCheckB);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kSaved);
        }
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = kCondNoBD;
    FEN_CALL(EntityHasConditionB);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_DO(GateRefusal(f, r, kGateText17));
        r[0] = 1;
        FEN_POP_RETURN(kSaved);
    }
    FEN_DO(TargetHas(f, r, kCondRefuse54));
    if (r[0] != 0) {
        FEN_DO(GateRefusal(f, r, kGateText54));
        r[0] = 1;
        FEN_POP_RETURN(kSaved);
    }
    FEN_DO(TargetHas(f, r, kCondRefuse73));
    if (r[0] != 0) {
        FEN_DO(GateRefusal(f, r, kGateText73));
        r[0] = 1;
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = kHeldNoBD;
    FEN_CALL(EntityHoldsId_at_02311BF8);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_DO(GateRefusal(f, r, kGateText62));
        r[0] = 1;
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(8);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, kBitNoBD);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[7];
    r[3] = fen::Ld32(r, kGateTextBit);
    FEN_CALL(TargetBlockCheckBit);
    FEN_CYCLES(3);
    r[fen::SP] += 8;
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kSaved);
}

// StatusGateBD with the low byte of the stacked word as its log flag.
FEN_FUNC(StatusGateBDByte) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    const u32 log = fen::InArg<u8>(r, f, 0);
    r[fen::SP] -= 4;
    fen::OutArg(r, 0, log);
    FEN_CALL(StatusGateBD);
    FEN_CYCLES(2);
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

// Value 1 with turn count r1 on target r0, halved (at least 1) under
// condition 47 unless permanent. r0 = 0 written or no target, 1 value 1
// already there, 2 value 3 there (nothing written).
FEN_FUNC(StoreStatusBD_1) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[5] = r[0];
    r[7] = r[1];
    FEN_CALL(EntityExists_at_023118B4);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    FEN_CYCLES(4);
    r[6] = fen::Ld32(r, r[5] + kEntData);
    const u32 status = fen::Ld8(r, r[6] + kDataStatusBD);
    if (status == 3) {
        r[4] = 2;
    } else if (status == 1) {
        r[4] = 1;
    } else {
        FEN_CYCLES(3);
        fen::St8(r, r[6] + kDataStatusBD, 1);
        if (r[7] != kPermanent) {
            FEN_CYCLES(3);
            r[0] = r[5];
            r[1] = kCondHalves;
            FEN_CALL(EntityHasCondition);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[7] = fen::DivPow2(r[7], 1);
                if (static_cast<s32>(r[7]) < 1) r[7] = 1;
            }
        }
        FEN_CYCLES(2);
        fen::St8(r, r[6] + kDataStatusBE, r[7]);
        r[4] = 0;
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(RefreshStatusMask);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Value 2 on target r1 with a drawn turn count, replacing 1, 3 or 5, with
// no gate and no refusal.
FEN_FUNC(SetStatusBD_A) {
    FEN_CYCLES(5);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[5];
    FEN_CALL(EntityExists_at_023118B4);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kSaved);
    FEN_CYCLES(5);
    r[6] = fen::Ld32(r, r[5] + kEntData);
    const u32 status = fen::Ld8(r, r[6] + kDataStatusBD);
    r[7] = status == 1 || status == 3 || status == 5 ? 1 : 0;
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[6] + kDataStatusBD) == 2) {
        FEN_DO(LogPair(f, r, fen::Ld32(r, kATextAlready)));
    } else {
        FEN_CYCLES(2);
        fen::St8(r, r[6] + kDataStatusBD, 2);
        FEN_DO(DrawCounter(f, r, kARate, 0));
        const u32 counter = r[0];
        FEN_CYCLES(5);
        fen::St8(r, r[6] + kDataStatusBE, counter);
        fen::St8(r, r[6] + kDataQueued178, kNoDirection);
        fen::St8(r, r[6] + kDataQueued177, kNoDirection);
        r[0] = r[5];
        FEN_CALL(EntityEffect4BB4);
        FEN_DO(AnimateTarget(f, r));
        FEN_CYCLES(2);
        if (r[7] != 0) FEN_DO(LogPair(f, r, fen::Ld32(r, kATextReplaced)));
        FEN_DO(LogPair(f, r, fen::Ld32(r, kATextSet)));
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}

namespace {
// What tells SetStatusBD_B and SetStatusBD_D apart.
struct KeepSetter {
    u32 value, gates;
    bool keepAnyButFour; // keeps the counter of any value but 0 and 4, else of its own value only
    u32 textAlready, textKept, textSet;
    bool react;
};
constexpr KeepSetter kSetterB{3, 1, false, 0x02311D5C, 0x02311D54, 0x02311D58, true};
constexpr KeepSetter kSetterD{5, 0, true, 0x02311E6C, 0x02311E64, 0x02311E68, false};
constexpr u32 kCondHalvesB = 47;

// Value `s.value` for r2 turns on target r1 by user r0.
fen::Flow SetKeeping(fen::Frame& f, u32* r, const KeepSetter& s) {
    FEN_CYCLES(6);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[8] = r[2];
    FEN_DO(Gate(f, r, s.gates, s.gates, 1));
    if (r[0] != 0) FEN_POP_RETURN(kSaved);
    FEN_CYCLES(3);
    r[6] = fen::Ld32(r, r[5] + kEntData);
    if (fen::Ld8(r, r[6] + kDataStatusBD) == 2) {
        FEN_DO(LogPair(f, r, fen::Ld32(r, s.textAlready)));
    } else {
        FEN_CYCLES(1);
        r[0] = r[5];
        if (s.value == kSetterB.value)
            FEN_CALL(EffectVeneer4B8C);
        else
            FEN_CALL(EffectVeneer4BA0);
        FEN_CYCLES(3);
        const u32 status = fen::Ld8(r, r[6] + kDataStatusBD);
        r[7] = s.keepAnyButFour ? (status != 0 && status != 4 ? 1 : 0) : (status == s.value ? 1 : 0);
        if (r[7] == 0) {
            FEN_CYCLES(2);
            fen::St8(r, r[6] + kDataStatusBE, r[8]);
            FEN_DO(TargetHas(f, r, kCondHalvesB));
            if (r[0] != 0) {
                FEN_CYCLES(4);
                const u32 half = fen::Ld8(r, r[6] + kDataStatusBE) >> 1;
                fen::St8(r, r[6] + kDataStatusBE, half == 0 ? 1 : half);
            }
        }
        FEN_CYCLES(2);
        fen::St8(r, r[6] + kDataStatusBD, s.value);
        FEN_DO(AnimateTarget(f, r));
        FEN_CYCLES(2);
        if (r[7] != 0) {
            FEN_DO(LogPair(f, r, fen::Ld32(r, s.textKept)));
        } else {
            FEN_DO(LogPair(f, r, fen::Ld32(r, s.textSet)));
            if (s.react) FEN_DO(FollowUp(f, r));
        }
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}
} // namespace

// Value 3 for r2 turns on target r1 by user r0; the counter of a value 3
// already there runs on.
FEN_FUNC(SetStatusBD_B) { return SetKeeping(f, r, kSetterB); }

// Value 5 for r2 turns on target r1 by user r0, without the guard gates;
// the counter of any value but 4 runs on.
FEN_FUNC(SetStatusBD_D) { return SetKeeping(f, r, kSetterD); }

// Value 4 for r2 turns on a target that holds no +0xBD status; any other
// value is only reported.
FEN_FUNC(SetStatusBD_C) {
    FEN_CYCLES(5);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[8] = r[2];
    FEN_DO(Gate(f, r, 1, 1, 1));
    if (r[0] != 0) FEN_POP_RETURN(kSaved);
    FEN_CYCLES(4);
    r[6] = fen::Ld32(r, r[5] + kEntData);
    switch (fen::Ld8(r, r[6] + kDataStatusBD)) {
    case 0:
        FEN_CYCLES(3);
        fen::St8(r, r[6] + kDataStatusBD, 4);
        fen::St8(r, r[6] + kDataStatusBE, r[8]);
        FEN_DO(AnimateTarget(f, r));
        FEN_DO(LogPair(f, r, fen::Ld32(r, kCTextSet)));
        FEN_DO(FollowUp(f, r));
        break;
    case 1:
    case 3:
    case 5: FEN_DO(LogPair(f, r, fen::Ld32(r, kCTextOther))); break;
    case 2: FEN_DO(LogPair(f, r, kCTextBD2)); break;
    case 4: FEN_DO(LogPair(f, r, fen::Ld32(r, kCTextAlready))); break;
    default:
        FEN_DO(LogPair(f, r, fen::Ld32(r, kCTextSet)));
        FEN_DO(FollowUp(f, r));
        break;
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}

namespace {
// SetStatusBD_Turns's pool.
constexpr u32 kTurnsTextHeld2 = 0x023119D0, kTurnsTextHeld5 = 0x023119D4, kTurnsTextAlready = 0x023119D8,
              kTurnsTextHeld3 = 0x023119DC, kTurnsTextSet = 0x023119E0;
// StoreStatusBD_1's answers.
constexpr u32 kStoreAlready = 1, kStoreHeld3 = 2;
} // namespace

// Value 1 for r2 turns on target r1 by user r0 through its store, unless
// the target holds value 2 or 5; r3 is the log flag of the gate and of
// those two refusals.
FEN_FUNC(SetStatusBD_Turns) {
    FEN_CYCLES(6);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[8] = r[2];
    r[7] = r[3];
    FEN_DO(Gate(f, r, 1, 1, r[7]));
    if (r[0] != 0) FEN_POP_RETURN(kSaved);
    FEN_CYCLES(4);
    r[6] = fen::Ld32(r, r[5] + kEntData);
    const u32 status = fen::Ld8(r, r[6] + kDataStatusBD);
    if (status == 2 || status == 5) {
        FEN_CYCLES(2);
        if (r[7] != 0) FEN_DO(LogPair(f, r, fen::Ld32(r, status == 2 ? kTurnsTextHeld2 : kTurnsTextHeld5)));
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(PlayEffect37Sound);
    FEN_CYCLES(2);
    r[0] = r[5];
    r[1] = r[8];
    FEN_CALL(StoreStatusBD_1);
    r[8] = r[0];
    FEN_DO(AnimateTarget(f, r));
    FEN_CYCLES(2);
    if (r[8] == kStoreAlready) {
        FEN_DO(LogPair(f, r, fen::Ld32(r, kTurnsTextAlready)));
    } else if (r[8] == kStoreHeld3) {
        FEN_DO(LogPair(f, r, fen::Ld32(r, kTurnsTextHeld3)));
    } else {
        FEN_DO(LogPair(f, r, fen::Ld32(r, kTurnsTextSet)));
        FEN_DO(FollowUp(f, r));
    }
    FEN_POP_RETURN(kSaved);
}
