// Status group +0xD2 with its display state +0x10B and the two waits on the
// transition progress, and status +0xF7 with its counter, which the mode's
// byte +0x12AFC switches off.
#include "game/overlays/ov29/status/setter_steps.h"

using namespace setter_steps;

namespace {
constexpr u32 kProgressTop = 0xC800;
constexpr u32 kWaitPasses = 400, kWaitTag = 83;
constexpr u32 kD2Timed = 1, kD2Fixed = 12;
constexpr u32 kRisingA = 7, kRisingB = 8, kShownA = 9, kShownB = 10, kShownC = 13;
constexpr u32 kStateRising = 1, kStateShown = 2;
constexpr u32 kDefId340 = 340, kAcFromP2Same = 176, kAcFromP2Other = 178;
constexpr u32 kDefInstId = 4;
} // namespace

// User r0 sets +0xF7 on target r1 unless the mode switches it off.
FEN_FUNC(SetStatusF7) {
    FEN_CYCLES(5);
    Enter(r);
    FEN_CALL(ModeByte12AFC);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_DO(LogPair(f, r, 0x02318A3C));
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_DO(BothValid(f, r));
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kGuardedSaved);
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(3);
    r[8] = fen::Ld32(r, r[5] + kEntData);
    if (fen::Ld8(r, r[8] + kDataStatusF7) == 1) {
        FEN_DO(LogPair(f, r, 0x02318A48));
    } else {
        fen::St8(r, r[8] + kDataStatusF7, 1);
        FEN_DO(RollCounter(f, r, 8, kDataStatusF7 + 1, 0x02318A40));
        FEN_DO(LogPair(f, r, 0x02318A44));
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(RefreshStatusMask);
    FEN_POP_RETURN(kGuardedSaved);
}

// 1 when entity r0 is valid, the mode allows +0xF7 and it is 1.
FEN_FUNC(EntityStatusF7Is1) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(EntityExists_at_02315118);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(ModeByte12AFC);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataStatusF7) == 1 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// The low byte of r1 into display state +0x10B of a kind-1 entity r0.
FEN_FUNC(SetKind1DataByte10B) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(EntityIsKind1);
    FEN_CYCLES(2);
    if (r[0] != 1) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, r[4] + kEntData) + kDataLiftMode, r[5]);
    FEN_POP_RETURN(kR4 | kR5);
}

namespace {
// The two waits: while display state `state` holds, until the progress has
// reached its end (`rising`: 0xC800 or more; else 0 or less); 400 frames at most.
fen::Flow WaitState10B(fen::Frame& f, u32* r, u32 state, bool rising) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    FEN_CALL(EntityIsKind1);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(2);
    r[6] = 1; // done
    for (r[5] = 0; r[5] < kWaitPasses; r[5] = (r[5] + 1) & 0xFFFF) {
        FEN_CYCLES(6);
        r[1] = fen::Ld32(r, r[4] + kEntData);
        if (fen::Ld8(r, r[1] + kDataLiftMode) == state) {
            const s32 progress = static_cast<s32>(fen::Ld32(r, r[1] + kDataProgress));
            r[6] = (rising ? progress >= static_cast<s32>(kProgressTop) : progress <= 0) ? 1 : 0;
        }
        if (r[6] != 0) break;
        FEN_CYCLES(2);
        r[0] = kWaitTag;
        FEN_CALL(ModeWaitFrame);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
} // namespace

// Waits while +0x10B is 1 until the progress reaches 0xC800.
FEN_FUNC(WaitState10BRise) { return WaitState10B(f, r, kStateRising, true); }

// Waits while +0x10B is 0 until the progress is back at 0.
FEN_FUNC(WaitState10BFall) { return WaitState10B(f, r, 0, false); }

// User r0 sets +0xD2 value r2 on target r1, caused by DefInst r3; the
// stacked word is the ready message string.
FEN_FUNC(SetStatusD2) {
    FEN_CYCLES(5);
    Enter(r);
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(EntityExists_at_02318D34);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kGuardedSaved);
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(3);
    r[8] = fen::Ld32(r, r[5] + kEntData);
    if (fen::Ld8(r, r[8] + kDataStatusD2) == r[6] && r[6] == kD2Fixed) {
        FEN_DO(LogPair(f, r, 0x02318D20));
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_CYCLES(4);
    fen::St8(r, r[8] + kDataStatusD2, r[6]);
    for (r[0] = 0; r[0] < 4; r[0]++) {
        FEN_CYCLES(3);
        if (r[7] == r[8] + kDataObjects + 8 * r[0]) {
            fen::St8(r, r[8] + kDataChosenRecord, r[0]);
            break;
        }
    }
    FEN_CYCLES(4);
    fen::St8(r, r[8] + kDataNoD2Clear, 1);
    if (r[6] == kRisingA || r[6] == kRisingB) {
        fen::St8(r, r[8] + kDataLiftMode, kStateRising);
    } else if (r[6] == kShownA || r[6] == kShownB || r[6] == kShownC) {
        fen::St8(r, r[8] + kDataLiftMode, kStateShown);
    }
    if (r[6] == kD2Timed) {
        FEN_DO(RollCounter(f, r, 8, kDataCounterD3, 0x02318D24, kUnadjusted));
        FEN_CYCLES(8);
        fen::St32(r, r[8] + kDataCounterB8, 0);
        r[1] = fen::Ld16(r, r[7] + kDefInstId);
        r[2] = fen::Ld32(r, 0x02318D2C);
        if (r[1] == kDefId340)
            r[2] = fen::Ld32(r, 0x02318D28);
        else if (r[1] == r[2])
            r[2] -= kAcFromP2Same;
        else
            r[2] -= kAcFromP2Other;
        fen::St16(r, r[8] + kDataLastEffectId, r[2]);
    }
    FEN_CYCLES(2);
    if (r[6] == kD2Fixed) FEN_DO(RollCounter(f, r, 8, kDataCounterD3, 0x02318D30, kUnadjusted));
    FEN_CYCLES(3);
    r[1] = r[6] == kRisingA || r[6] == kRisingB ? 1 : 0; // the sound with the rising state
    r[0] = r[5];
    FEN_CALL(SoundIfFlag);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::InArg(r, f, 0);
    FEN_CALL(LogTextIfSeen2);
    r[0] = r[5];
    FEN_CALL(RefreshStatusMask);
    r[0] = r[5];
    FEN_CALL(WaitState10BRise);
    FEN_POP_RETURN(kGuardedSaved);
}

// Ends +0xD2 of entity r0 unless it holds the timed values 1 or 12.
FEN_FUNC(ClearStatusD2) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(EntityExists_at_02318D34);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, r[4] + kEntData);
    r[2] = fen::Ld8(r, r[1] + kDataStatusD2);
    if (r[2] != kD2Timed && r[2] != kD2Fixed) {
        FEN_CYCLES(4);
        fen::St8(r, r[1] + kDataStatusD2, 0);
        fen::St8(r, r[1] + kDataNoD2Clear, 0);
        fen::St8(r, r[1] + kDataLiftMode, 0);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(RefreshStatusMask);
    FEN_POP_RETURN(kR4);
}
