// Status group +0xBF: values 1 to 4 with their refusals, the check-only
// answer, the already-set message and the drawn counter, and the spread of
// a newly written status to the kind-1 entities of the other side on the
// eight tiles around a target that holds condition 25.
#include "game/overlays/ov29/status/setter_steps.h"

using namespace setter_steps;

namespace {
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;
constexpr u32 kCondSpreads = 25, kNeighbours = 8, kOtherSide = 1;

// What tells the four setters apart: the value, the rate record's, set
// text's, neighbour table's and spread text's pool words.
struct BFSetter {
    u32 value, ratePool, setText, tablePool, spreadTextPool;
};
constexpr BFSetter kBFA{2, 0x0231292C, 0x02312930, 0x02312934, 0x02312938};
constexpr BFSetter kBFD{3, 0x02312BE8, 0x02312BEC, 0x02312BF0, 0x02312BF4};
constexpr BFSetter kBFB{1, 0x02312604, 0x02312608, 0x02312610, 0x02312614};
constexpr BFSetter kBFC{4, 0x023147DC, 3328, 0x023147E4, 0x023147E8};

// SetStatusBF_A's and SetStatusBF_D's refusals: the held record 27, condition
// 69 and the kind bytes 8 and 17.
constexpr u32 kHeldNoBF = 27, kTextHeldNoBF = 3504, kCondNoBF = 69, kKindNoBF8 = 8, kKindNoBF17 = 17;
constexpr u32 kBFATextCondition = 0x02312924, kBFATextKind = 0x02312928;
constexpr u32 kBFDTextCondition = 0x02312BE0, kBFDTextKind = 0x02312BE4;
constexpr u32 kTextAlready3 = 3361, kTextAlready2 = 3360;
// SetStatusBF_B's: condition 66, kind byte 2, and the terrain test.
constexpr u32 kCondNoBF1 = 66, kKindNoBF1 = 2;
constexpr u32 kBFBTextCondition = 0x023125F0, kBFBTextKind = 0x023125F4, kBFBModeStatePool = 0x023125F8,
              kBFBKindTablePool = 0x023125FC, kBFBTextTerrain = 0x02312600, kBFBTextAlready = 0x0231260C;
constexpr u32 kTerrainMask = 3, kTerrainRefusing = 2, kGridKindAllows = 1;
// SetStatusBF_C's: condition 22 and the protecting bit 1.
constexpr u32 kCondNoBF4 = 22, kTextCondNoBF4 = 3488, kBitNoBF4 = 1;
constexpr u32 kBFCTextBit = 0x023147D8, kBFCTextAlready = 0x023147E0;
constexpr u32 kSourceWordBytes = 8;

// The recursive call on neighbour e (r1), with the arguments a setter
// passes down; r4 the user.
fen::Flow SpreadTo(fen::Frame& f, u32* r, const BFSetter& s) {
    FEN_CYCLES(5);
    r[0] = r[4];
    if (s.value == kBFB.value) {
        r[fen::SP] -= 8;
        fen::OutArg(r, 0, 0);
        r[2] = 1;
        r[3] = r[7];
        FEN_CALL(SetStatusBF_B);
        r[fen::SP] += 8;
        return fen::Flow::Next;
    }
    r[2] = r[7];
    r[3] = 0;
    if (s.value == kBFA.value)
        FEN_CALL(SetStatusBF_A);
    else if (s.value == kBFD.value)
        FEN_CALL(SetStatusBF_D);
    else
        FEN_CALL(SetStatusBF_C);
    return fen::Flow::Next;
}

// The spread step: when target r5 holds condition 25, each kind-1 entity
// on the eight tiles around it, with the spread message at the first one;
// the other side's get the setter. r7 is the log flag passed down.
fen::Flow Spread(fen::Frame& f, u32* r, const BFSetter& s) {
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = kCondSpreads;
    FEN_CALL(EntityHasCondition);
    FEN_CYCLES(2);
    if (r[0] == 0) return fen::Flow::Next;
    r[9] = 0; // told
    r[10] = fen::Ld32(r, s.tablePool);
    for (r[11] = 0; r[11] < kNeighbours; r[11]++) {
        FEN_CYCLES(10);
        const u32 step = r[10] + 4 * r[11];
        r[0] = fen::LdS16(r, r[5] + kEntTileX) + fen::LdS16(r, step);
        r[1] = fen::LdS16(r, r[5] + kEntTileY) + fen::LdS16(r, step + 2);
        FEN_CALL(GetTilePtr);
        FEN_CYCLES(3);
        r[6] = fen::Ld32(r, r[0] + kTrOccupant);
        r[0] = r[6];
        FEN_CALL(EntityExists_at_023118B4);
        FEN_CYCLES(3);
        if (r[0] == 0 || fen::Ld32(r, r[6] + kEntKind) != kKindActor) continue;
        if (r[9] == 0) {
            r[9] = 1;
            FEN_DO(NameCreature(f, r));
            FEN_DO(LogPair(f, r, fen::Ld32(r, s.spreadTextPool)));
        }
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = r[6];
        FEN_CALL(EntityPairRelation);
        FEN_CYCLES(2);
        if (r[0] != kOtherSide) continue;
        r[1] = r[6];
        FEN_DO(SpreadTo(f, r, s));
    }
    return fen::Flow::Next;
}

// The write of a new value: status, drawn counter, the two step bytes;
// r8 the target's data block.
fen::Flow Write(fen::Frame& f, u32* r, const BFSetter& s) {
    FEN_CYCLES(2);
    fen::St8(r, r[8] + kDataStatusBF, s.value);
    FEN_DO(DrawCounter(f, r, s.ratePool, 1));
    FEN_CYCLES(4);
    fen::St8(r, r[8] + kDataCounterC0, r[0]);
    fen::St8(r, r[8] + kDataByteC1, 0);
    fen::St8(r, r[8] + kDataByteC2, 0);
    return fen::Flow::Next;
}

// r0 = 1 when the target's kind byte pair holds `kind`.
fen::Flow HasKindByte(fen::Frame& f, u32* r, u32 kind, u32 nth) {
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = kind;
    FEN_CALL_NTH(EntityByte5EIs, nth);
    return fen::Flow::Next;
}

// A refusal: its text under the log flag r7, then r0 = 0.
fen::Flow Refuse(fen::Frame& f, u32* r, u32 text) {
    FEN_CYCLES(2);
    if (r[7] != 0) FEN_DO(LogPair(f, r, text));
    r[0] = 0;
    return fen::Flow::Next;
}

// SetStatusBF_A and SetStatusBF_D: user r0, target r1, log flag r2,
// check-only r3.
fen::Flow SetPair(fen::Frame& f, u32* r, const BFSetter& s, u32 textCondition, u32 textKind) {
    FEN_CYCLES(7);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[2];
    r[6] = r[3];
    r[0] = r[5];
    FEN_CALL(EntityExists_at_023118B4);
    FEN_CYCLES(2);
    if (r[0] == 0 || FEN_VALUE(GuardGates(f, r, r[7]), r[0]) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kSaved);
    }
    FEN_DO(NameCreature(f, r));
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = kHeldNoBF;
    FEN_CALL(EntityHoldsId_at_02311BF8);
    if (r[0] != 0) {
        FEN_DO(Refuse(f, r, kTextHeldNoBF));
        FEN_POP_RETURN(kSaved);
    }
    FEN_DO(TargetHas(f, r, kCondNoBF));
    if (r[0] != 0) {
        FEN_DO(Refuse(f, r, fen::Ld32(r, textCondition)));
        FEN_POP_RETURN(kSaved);
    }
    FEN_DO(HasKindByte(f, r, kKindNoBF8, 1));
    if (r[0] == 0) FEN_DO(HasKindByte(f, r, kKindNoBF17, 2));
    if (r[0] != 0) {
        FEN_DO(Refuse(f, r, fen::Ld32(r, textKind)));
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(2);
    if (r[6] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(3);
    r[8] = fen::Ld32(r, r[5] + kEntData);
    const u32 status = fen::Ld8(r, r[8] + kDataStatusBF);
    if (status == kBFD.value || (s.value == kBFA.value && status == kBFA.value)) {
        FEN_DO(LogPair(f, r, status == kBFD.value ? kTextAlready3 : kTextAlready2));
    } else {
        FEN_DO(Write(f, r, s));
        FEN_CYCLES(2);
        r[0] = r[5];
        if (s.value == kBFA.value)
            FEN_CALL(PlayEffect314);
        else
            FEN_CALL(PlayEffect314B);
        FEN_DO(LogPair(f, r, fen::Ld32(r, s.setText)));
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = kKeepFacing;
        FEN_CALL(SetEntityAnim6);
        FEN_DO(FollowUp(f, r));
        FEN_DO(Spread(f, r, s));
    }
    FEN_DO(Refresh(f, r, r[5]));
    r[0] = 1;
    FEN_POP_RETURN(kSaved);
}
} // namespace

// +0xBF value 1 on target r1 by user r0 with a drawn counter; r2 shows the
// status's display, r3 is the log flag, the stacked byte check-only. The
// mask is rebuilt before the spread. r0 = 0 refused, else 1.
FEN_FUNC(SetStatusBF_B) {
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[9] = r[2];
    r[7] = r[3];
    r[6] = fen::InArg<u8>(r, f, 0);
    r[0] = r[5];
    FEN_CALL(EntityExists_at_023118B4);
    FEN_CYCLES(2);
    if (r[0] == 0 || FEN_VALUE(GuardGates(f, r, r[7]), r[0]) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kSaved);
    }
    FEN_DO(NameCreature(f, r));
    FEN_DO(TargetHas(f, r, kCondNoBF1));
    if (r[0] != 0) {
        FEN_DO(Refuse(f, r, fen::Ld32(r, kBFBTextCondition)));
        FEN_POP_RETURN(kSaved);
    }
    FEN_DO(HasKindByte(f, r, kKindNoBF1, 1));
    if (r[0] != 0) {
        FEN_DO(Refuse(f, r, fen::Ld32(r, kBFBTextKind)));
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(CallWithEntityXY);
    FEN_CYCLES(6);
    if ((fen::Ld16(r, r[0]) & kTerrainMask) == kTerrainRefusing) {
        const u32 layout = fen::LdS16(r, fen::Ld32(r, fen::Ld32(r, kBFBModeStatePool)) + kMsLayoutId);
        if (fen::Ld8(r, fen::Ld32(r, kBFBKindTablePool) + layout) != kGridKindAllows) {
            FEN_DO(Refuse(f, r, fen::Ld32(r, kBFBTextTerrain)));
            FEN_POP_RETURN(kSaved);
        }
    }
    FEN_CYCLES(2);
    if (r[6] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(3);
    r[8] = fen::Ld32(r, r[5] + kEntData);
    if (fen::Ld8(r, r[8] + kDataStatusBF) == kBFB.value) {
        FEN_DO(LogPair(f, r, fen::Ld32(r, kBFBTextAlready)));
        FEN_DO(Refresh(f, r, r[5]));
        r[0] = 1;
        FEN_POP_RETURN(kSaved);
    }
    FEN_DO(Write(f, r, kBFB));
    FEN_CYCLES(2);
    if (r[9] != 0) {
        r[0] = r[5];
        FEN_CALL(PlayEffect76);
    }
    FEN_DO(LogPair(f, r, fen::Ld32(r, kBFB.setText)));
    FEN_DO(FollowUp(f, r));
    FEN_DO(Refresh(f, r, r[5]));
    FEN_DO(Spread(f, r, kBFB));
    r[0] = 1;
    FEN_POP_RETURN(kSaved);
}

// +0xBF value 2 on target r1 by user r0 with a drawn counter; r2 log flag,
// r3 check-only. A value 2 or 3 already there stays. r0 = 0 refused, else 1.
FEN_FUNC(SetStatusBF_A) { return SetPair(f, r, kBFA, kBFATextCondition, kBFATextKind); }

// +0xBF value 3 on target r1 by user r0 with a drawn counter; r2 log flag,
// r3 check-only. A value 3 already there stays. r0 = 0 refused, else 1.
FEN_FUNC(SetStatusBF_D) { return SetPair(f, r, kBFD, kBFDTextCondition, kBFDTextKind); }

// +0xBF value 4 on target r1 by user r0 with a drawn counter and the slot
// level worked out again; r2 log flag, r3 check-only. r0 = 0 refused, else 1.
FEN_FUNC(SetStatusBF_C) {
    FEN_CYCLES(7);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kSourceWordBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[2];
    r[6] = r[3];
    r[0] = r[5];
    FEN_CALL(EntityExists_at_023118B4);
    FEN_CYCLES(2);
    if (r[0] == 0 || FEN_VALUE(GuardGates(f, r, r[7]), r[0]) != 0) {
        r[0] = 0;
        r[fen::SP] += kSourceWordBytes;
        FEN_POP_RETURN(kSaved);
    }
    FEN_DO(TargetHas(f, r, kCondNoBF4));
    if (r[0] != 0) {
        FEN_DO(NameTarget(f, r));
        FEN_DO(Refuse(f, r, kTextCondNoBF4));
        r[fen::SP] += kSourceWordBytes;
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = kBitNoBF4;
    FEN_CALL(EntityBit228Test_at_023147EC);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        if (r[7] != 0) {
            FEN_DO(NameTarget(f, r));
            FEN_CYCLES(3);
            r[0] = r[5];
            r[1] = kBitNoBF4;
            r[2] = r[fen::SP];
            FEN_CALL(StatusCheck5E);
            FEN_CYCLES(2);
            r[0] = 1;
            r[1] = r[fen::SP];
            FEN_CALL(ShowMessageArg);
            FEN_DO(LogPair(f, r, fen::Ld32(r, kBFCTextBit)));
        }
        r[0] = 0;
        r[fen::SP] += kSourceWordBytes;
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(2);
    if (r[6] != 0) {
        r[0] = 1;
        r[fen::SP] += kSourceWordBytes;
        FEN_POP_RETURN(kSaved);
    }
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(3);
    r[8] = fen::Ld32(r, r[5] + kEntData);
    if (fen::Ld8(r, r[8] + kDataStatusBF) == kBFC.value) {
        FEN_DO(LogPair(f, r, fen::Ld32(r, kBFCTextAlready)));
    } else {
        FEN_DO(Write(f, r, kBFC));
        FEN_DO(LogPair(f, r, kBFC.setText));
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL(PlayEffectLitF);
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL(EntityShownCheck1);
        FEN_DO(FollowUp(f, r));
        FEN_DO(Spread(f, r, kBFC));
    }
    FEN_DO(Refresh(f, r, r[5]));
    r[0] = 1;
    r[fen::SP] += kSourceWordBytes;
    FEN_POP_RETURN(kSaved);
}
