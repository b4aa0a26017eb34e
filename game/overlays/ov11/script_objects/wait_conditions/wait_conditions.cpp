// The fourth script-object module's condition dispatcher: the conditions a
// script waits on and the one-shot actions it asks for with opcode 204, over
// the scene, the roster, the game records and the player's input.
#include "game/overlays/ov11/script_machine/script_waits/waits_layout.h"

using namespace ov11;

namespace {
constexpr u32 kCountdownPool = 0x022E7AD4, kButtonMaskPool = 0x022E7AD8, kPushTablePool = 0x022E7AD0;
constexpr u32 kLastSelector = 62;
constexpr u32 kAreaFindKind = 6, kAreaFindCount = 4, kTableKind = 2, kEntryLevel = 172;
constexpr u32 kMemberKind = 4, kMemberName = 58, kMemberNameBytes = 10, kOutcomeA = 92, kOutcomeB = 93;
constexpr u32 kEndsInputWait = 0xC, kHeldFast = 0x2, kTouchRect = 2;
// ScriptWaitCondition's frame: outgoing words, the entry byte, the count byte,
// a halfword pair, held buttons and mask, the step vector, a tried pair, the
// touch snapshot and a record (a member record or a saved 232-byte outcome).
constexpr u32 kK = 0x08, kFour = 0x0C, kPair = 0x10, kHeld = 0x14, kMask = 0x18, kVec = 0x1C, kTry = 0x24,
              kSnap = 0x2C, kRec = 0x4C, kFrame = kRec + 0xE8;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8;

inline u32 Bool(u32 v) { return v != 0; }

#define CALL(callee, nth) OV11_HELPER_CALL_NTH(callee, nth)

// Selector 18: pushes the owner in the pad's direction, trying each axis alone
// where the whole step is refused; answers 0 once button 2 or 3 ends the wait.
fen::Flow InputWait(fen::Frame& f, u32* r) {
    r[0] = 0;
    r[1] = fen::Sp(r, kHeld);
    CALL(InputGetHeld, 1);
    r[0] = 0;
    r[1] = fen::Sp(r, kMask);
    CALL(MaskRecordStep, 1);
    FEN_CYCLES(3);
    if (fen::Ld16(r, fen::Sp(r, kMask)) & kEndsInputWait) {
        r[0] = 0;
        return fen::Flow::Next;
    }
    r[0] = fen::Ld16(r, fen::Sp(r, kHeld));
    CALL(PadDirection8, 1);
    FEN_CYCLES(2);
    if (r[0] == 0xFFFFFFFFu) return fen::Flow::Next;
    r[1] = fen::Sp(r, kVec);
    r[2] = 256;
    CALL(DirToVector, 1);
    FEN_CYCLES(4);
    r[7] = fen::Ld32(r, kPushTablePool);
    for (r[6] = (fen::Ld16(r, fen::Sp(r, kHeld)) & kHeldFast) ? 4 : 2; r[6] != 0; r[6]--) {
        FEN_CYCLES(6);
        r[8] = fen::Ld32(r, fen::Ld32(r, r[4] + kCtxOwnerKind) + kKindMoveByFn);
        r[0] = fen::Ld32(r, r[4] + kCtxOwner);
        r[1] = fen::Sp(r, kVec);
        OV11_HELPER_CALL_ADDRESS_NTH(r[8], 1);
        if (r[0] == 0) continue;
        fen::St32(r, fen::Sp(r, kTry), fen::Ld32(r, r[7]));
        fen::St32(r, fen::Sp(r, kTry) + 4, fen::Ld32(r, fen::Sp(r, kVec) + 4));
        r[0] = fen::Ld32(r, r[4] + kCtxOwner);
        r[1] = fen::Sp(r, kTry);
        OV11_HELPER_CALL_ADDRESS_NTH(r[8], 2);
        if (r[0] == 0) continue;
        fen::St32(r, fen::Sp(r, kTry), fen::Ld32(r, fen::Sp(r, kVec)));
        fen::St32(r, fen::Sp(r, kTry) + 4, fen::Ld32(r, r[7] + 12));
        r[0] = fen::Ld32(r, r[4] + kCtxOwner);
        r[1] = fen::Sp(r, kTry);
        OV11_HELPER_CALL_ADDRESS_NTH(r[8], 3);
    }
    r[0] = 0xFFFFFFFFu;
    return fen::Flow::Next;
}

// Selectors 19 and 21: 2 for a button of the mask or a touch, 1 when the
// countdown runs out now; otherwise 19 waits and 21 answers 0.
fen::Flow InputTest(fen::Frame& f, u32* r) {
    r[0] = 0;
    r[1] = fen::Sp(r, kMask);
    CALL(MaskRecordStep, 2);
    CALL(GlobalFlagIsSet, 1);
    FEN_CYCLES(2);
    const bool live = r[0] != 0;
    r[0] = fen::Sp(r, kSnap);
    if (live) {
        CALL(TouchSnapshotGet, 1);
    } else {
        CALL(TouchSnapshotClear, 1);
    }
    FEN_CYCLES(3);
    if (fen::Ld16(r, fen::Sp(r, kMask)) & fen::Ld32(r, kButtonMaskPool)) {
        r[0] = 2;
        return fen::Flow::Next;
    }
    r[0] = fen::Sp(r, kSnap);
    r[1] = kTouchRect;
    r[2] = 0;
    CALL(TouchInRect, 1);
    FEN_CYCLES(4);
    if (r[0] != 0) {
        r[0] = 2;
        return fen::Flow::Next;
    }
    const u32 countdown = fen::Ld32(r, kCountdownPool);
    if (static_cast<s32>(fen::Ld32(r, countdown)) > 0) {
        fen::St32(r, countdown, fen::Ld32(r, countdown) - 1);
        if (fen::Ld32(r, countdown) == 0) {
            r[0] = 1;
            return fen::Flow::Next;
        }
    }
    r[0] = r[5] == 19 ? 0xFFFFFFFFu : 0;
    return fen::Flow::Next;
}

// r0 = the address of a stack pair: {a, b}, or entry a of the point table.
fen::Flow PairOf(fen::Frame& f, u32* r, bool fromTable) {
    if (fromTable) {
        r[0] = fen::Sext16(r[6]);
        r[1] = fen::Sp(r, kPair);
        CALL(PointPairLoad, 1);
    } else {
        fen::St16(r, fen::Sp(r, kPair), r[6]);
        fen::St16(r, fen::Sp(r, kPair) + 2, r[7]);
    }
    r[0] = fen::Sp(r, kPair);
    return fen::Flow::Next;
}

// Selectors 47 to 49: two roster modes checked against the team and its slots.
fen::Flow RosterPair(fen::Frame& f, u32* r) {
    if (r[5] == 48) {
        CALL(RosterModeAdjustB, 1);
    } else {
        CALL(RosterModeAdjustA, 1);
    }
    FEN_CYCLES(2);
    if (r[0] == 0xFFFFFFFFu) return fen::Flow::Next;
    if (r[5] == 49) {
        CALL(RosterSlotContains, 1);
    } else {
        CALL(RosterMemberIsSelected, 1);
    }
    if (r[0] == 0) return fen::Flow::Next;
    if (r[5] == 48) {
        CALL(RosterModeAdjustA, 2);
    } else {
        CALL(RosterModeAdjustB, 2);
    }
    FEN_CYCLES(2);
    if (r[0] == 0xFFFFFFFFu) {
        r[0] = 0;
        return fen::Flow::Next;
    }
    CALL(RosterSlotContains, 2);
    if (r[0] == 0 || r[5] == 49) {
        r[0] = Bool(r[0]);
        return fen::Flow::Next;
    }
    r[0] = 0;
    CALL(RosterRecordsScan, 1);
    r[0] = r[0] == 0;
    return fen::Flow::Next;
}

// The answer of selector r5 (a in r6, b in r7) in r0.
fen::Flow Evaluate(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    if (r[5] > kLastSelector) {
        r[0] = 0;
        return fen::Flow::Next;
    }
    switch (r[5]) {
    case 1: CALL(SceneLevelTablesReset, 1); break;
    case 5: CALL(SceneLevelTablesRoll, 1); break;
    case 2: CALL(NewGameApply, 1); break;
    case 3: CALL(ModeMembersPlace49A, 1); break;
    case 4: CALL(ModeMembersPlace49B, 1); break;
    case 6:
    case 7:
        if (r[5] == 6) {
            CALL(RecordByte13Class, 1);
            if (r[0] != 1) return r[0] = 0, fen::Flow::Next;
            CALL(GlobalByte0GetB, 1);
        } else {
            r[0] = fen::Sp(r, kK);
            CALL(GameVar215Check, 1);
            if (r[0] == 0) return fen::Flow::Next;
            r[0] = fen::Ld8(r, fen::Sp(r, kK));
        }
        CALL(PoolForwardR1Zero, 1);
        r[0] = static_cast<s32>(r[0]) > 0;
        return fen::Flow::Next;
    case 8:
    case 9:
        r[0] = fen::Sp(r, kK);
        CALL(GameVar215Check, 2);
        if (r[0] == 0) return fen::Flow::Next;
        fen::St8(r, fen::Sp(r, kFour), kAreaFindCount);
        r[0] = kAreaFindKind;
        r[1] = fen::Sp(r, kFour);
        r[2] = fen::Ld8(r, fen::Sp(r, kK));
        r[3] = kAreaFindCount;
        CALL(Area256Find, 1);
        if (r[5] == 8 || r[0] == 0) return r[0] = Bool(r[0]), fen::Flow::Next;
        r[1] = r[0];
        r[0] = fen::Sp(r, kRec);
        r[2] = fen::Ld8(r, fen::Sp(r, kK));
        CALL(RecordKindDispatch13, 1);
        r[0] = Bool(r[0]);
        return fen::Flow::Next;
    case 10:
        r[0] = kTableKind;
        CALL(StateTableCountKind, 1);
        if (static_cast<s32>(r[0]) < 1) r[0] = 0;
        return fen::Flow::Next;
    case 11:
        r[0] = fen::Sp(r, kK);
        CALL(GameVarReadPair, 1);
        if (r[0] == 0) return fen::Flow::Next;
        r[0] = static_cast<u32>(fen::LdS8(r, fen::Sp(r, kK)));
        CALL(StateTableEntryAt, 1);
        r[0] = static_cast<u32>(fen::LdS8(r, r[0] + kEntryLevel));
        if (static_cast<s32>(r[0]) <= 0) r[0] = 0;
        return fen::Flow::Next;
    case 12:
        r[0] = fen::Sext16(r[7]);
        CALL(SubjectRefSet, 1);
        break;
    case 13: CALL(SubjectRefByte1, 1); return fen::Flow::Next;
    case 14:
        CALL(SubjectRefByte2, 1);
        r[0] &= 0xFF;
        return fen::Flow::Next;
    case 15: CALL(SubjectRefTest, 1); return fen::Flow::Next;
    case 16: CALL(SubjectRefApply, 1); return fen::Flow::Next;
    case 18: return InputWait(f, r);
    case 19:
    case 21: return InputTest(f, r);
    case 20:
        CALL(InputResetAll, 1);
        fen::St32(r, fen::Ld32(r, kCountdownPool), r[6]);
        break;
    case 22:
        r[0] = Bool(r[6]);
        CALL(SceneLeaveInputEnable, 1);
        break;
    case 23: CALL(ValueRecRandomPair, 1); break;
    case 24:
    case 25:
    case 26:
        r[0] = r[5] == 26 ? 0xFFFFFFFFu : r[6];
        CALL(SceneLeaveRequest6, 1);
        break;
    case 27:
        r[0] = r[6];
        CALL(SceneLeaveRequest8, 1);
        break;
    case 28:
    case 29:
    case 30:
        r[0] = r[6];
        CALL(PresetKindAt, 1);
        if (r[5] == 30) {
            CALL(RosterTeamHasRoomFor, 1);
            r[0] = Bool(r[0]);
            return fen::Flow::Next;
        }
        r[1] = 0;
        if (r[5] == 28) {
            CALL(RosterAnyMemberMatch, 1);
            r[0] = Bool(r[0]);
            return fen::Flow::Next;
        }
        CALL(RosterFindNthOfKind, 1);
        if (r[0] == 0xFFFFFFFFu) return r[0] = 0, fen::Flow::Next;
        CALL(StateBlockEntryAt, 1);
        r[0] = fen::Ld8(r, r[0] + 1);
        return fen::Flow::Next;
    case 31:
        r[0] = r[6];
        CALL(PresetIndexSet, 1);
        r[0] = fen::Sp(r, kRec);
        CALL(PresetMemberBuild, 1);
        r[0] = fen::Sext16(fen::Ld16(r, fen::Sp(r, kRec) + kMemberKind));
        CALL(ValueRecSet12, 1);
        r[0] = fen::Sp(r, kRec) + kMemberName;
        r[1] = kMemberNameBytes;
        CALL(Name16Store, 1);
        r[0] = fen::Sp(r, kRec);
        CALL(RosterMemberAdd, 1);
        r[0] = static_cast<s32>(r[0]) >= 0;
        return fen::Flow::Next;
    case 32:
    case 33:
        if (r[5] == 32) {
            r[0] = r[6];
        } else {
            FEN_DO(PairOf(f, r, true));
            r[0] = fen::Sext16(fen::Ld16(r, r[0]));
        }
        CALL(GameRecSumId, 1);
        return fen::Flow::Next;
    case 34:
    case 35:
        FEN_DO(PairOf(f, r, r[5] == 35));
        CALL(GameStoreSumPairId, 1);
        return fen::Flow::Next;
    case 36:
    case 37:
    case 38:
    case 39:
    case 42:
    case 43:
        FEN_DO(PairOf(f, r, r[5] & 1));
        if (r[5] <= 37) {
            CALL(GameRecAddPair, 1);
        } else if (r[5] <= 39) {
            CALL(GameStoreAddPair, 1);
        } else {
            CALL(GameStoreRemovePair, 1);
        }
        r[0] = Bool(r[0]);
        return fen::Flow::Next;
    case 40:
    case 41:
        if (r[5] == 40) {
            r[0] = r[6];
        } else {
            FEN_DO(PairOf(f, r, true));
            r[0] = fen::Sext16(fen::Ld16(r, r[0]));
        }
        CALL(GameRecFindId, 1);
        if (r[0] == 0xFFFFFFFFu) return r[0] = 0, fen::Flow::Next;
        r[8] = r[0];
        CALL(GameRecAt, 1);
        if (fen::Ld8(r, r[0] + 1) != 0) CALL(ForwardRosterA, 1);
        r[0] = r[8];
        CALL(GameRecRemove, 1);
        r[0] = 1;
        return fen::Flow::Next;
    case 44:
        r[0] = r[6];
        CALL(PresetIndexSet, 2);
        break;
    case 45:
    case 46:
        if (r[5] == 45) {
            CALL(RosterMember0Ptr, 1);
        } else {
            CALL(RosterMember1Ptr, 1);
        }
        if (r[0] == 0) return fen::Flow::Next;
        r[0] = fen::Sext16(fen::Ld16(r, r[0] + 4));
        CALL(KindValueLookup, 1);
        return fen::Flow::Next;
    case 47:
    case 48:
    case 49:
        FEN_DO(RosterPair(f, r));
        if (r[0] == 0xFFFFFFFFu) r[0] = 0;
        r[0] = Bool(r[0]);
        return fen::Flow::Next;
    case 50:
        r[0] = 0;
        CALL(RosterActiveList, 1);
        r[0] = r[0] == 1;
        return fen::Flow::Next;
    case 51: CALL(RosterModeEvaluate, 1); break;
    case 52: CALL(RosterTeamWalk, 1); break;
    case 54: CALL(Ov11WorkTaskRequestOpen, 1); break;
    case 55:
        r[0] = fen::Sp(r, kRec);
        CALL(ModeEntryAuxGet, 1);
        if (r[0] == 0) break;
        if (static_cast<s32>(r[6]) >= 0) fen::St8(r, fen::Sp(r, kRec) + kOutcomeA, r[6]);
        if (static_cast<s32>(r[7]) >= 0) fen::St8(r, fen::Sp(r, kRec) + kOutcomeB, r[7]);
        r[0] = fen::Sp(r, kRec);
        r[1] = 1;
        CALL(ModeEntryAuxSet, 1);
        break;
    case 56:
        CALL(GameRecsFull, 1);
        r[0] = Bool(r[0]);
        return fen::Flow::Next;
    case 57:
        CALL(GameStoreIsFull, 1);
        r[0] = Bool(r[0]);
        return fen::Flow::Next;
    case 58: CALL(TallyInc16, 1); break;
    case 59: CALL(ForwardTally56Plus1, 1); break;
    case 60: CALL(ForwardCounterPlus1, 1); break;
    case 61:
    case 62:
        r[0] = r[6];
        if (r[5] == 61) {
            CALL(Rec24SetHalf24, 1);
        } else {
            CALL(Rec24SetHalf22, 1);
        }
        break;
    default: break; // 0, 17, 53
    }
    r[0] = 0;
    return fen::Flow::Next;
}
} // namespace

// The answer of condition or action r1 for the waiting context r0 with values
// r2 and r3: negative while the script is to wait, else the case it takes.
FEN_FUNC(ScriptWaitCondition) {
    FEN_CYCLES(7);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_DO(Evaluate(f, r));
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kSaved);
}
