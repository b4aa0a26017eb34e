// The guarded status setters: a live target that neither blocking test
// shields gets the member's status value with its counter, its status
// routine, its text and the condition-109 follow-up; a target that holds
// the value already gets the already text. Most members have a check-only
// mode that answers whether the status could be set. Two unguarded setters
// of flag bytes +0x104 and +0xFD close the file.
#include "game/overlays/ov29/status/setter_steps.h"

using namespace setter_steps;

namespace {
constexpr u32 kD0Lowered = 2, kD0Four = 4, kD0Five = 5, kD0Six = 6;
constexpr u32 kD8Four = 4, kD8Five = 5, kD8Six = 6;
constexpr u32 kShowAlways = 1;
constexpr u32 kHeldBlocksD0 = 25, kConditionUserOverrides = 83, kConditionTargetRefuses = 64;
constexpr u32 kClassD0 = 2, kClassD0Low = 8;
constexpr u32 kByte5EForE0 = 4, kByte5EForFE = 14, kBytes5EForF5 = 16;
constexpr u32 kECSet = 2, kECSetText = 0xD30;
constexpr u32 kE0Linked = 1, kE0Pending = 2, kE0SetText = 0xCE0, kNoSlot = 255;
constexpr u32 kF1Plain = 1, kF1Second = 2, kF1Fourth = 4, kPermanent = 127;
constexpr u32 kRedrawFrameTag = 49;
constexpr u32 kFDSetText = 0xED0;
constexpr u32 kHalf2E = kDataStages + 10, kHalf2ECap = 10;
constexpr u32 kSlotUsedAndMarked = 0x11, kSlotMarked = 0x10;
constexpr u32 kPooledByte0E = 0x0E;

// The status path of a member: the already text, or the value, its counter,
// the member's status routine, the set text and the follow-up; then the mask
// rebuilt and the result 1.
enum class StatusHook { kNone, k10And8, kD0To5, kD0To6, kF3To1 };
fen::Flow StatusPath(fen::Frame& f, u32* r, u32 field, u32 value, u32 counter, u32 ratePool, StatusHook hook,
                     u32 setPool, u32 alreadyPool) {
    FEN_CYCLES(3);
    r[8] = fen::Ld32(r, r[5] + kEntData);
    if (fen::Ld8(r, r[8] + field) == value) {
        FEN_DO(LogPair(f, r, alreadyPool));
    } else {
        fen::St8(r, r[8] + field, value);
        FEN_DO(RollCounter(f, r, 8, counter, ratePool));
        FEN_CYCLES(2);
        r[0] = r[5];
        switch (hook) {
        case StatusHook::k10And8: FEN_CALL(TailCall10And8); break;
        case StatusHook::kD0To5: FEN_CALL(EffectHookStub3F20_at_022E442C); break;
        case StatusHook::kD0To6: FEN_CALL(EffectHookStub4718); break;
        case StatusHook::kF3To1: FEN_CALL(EffectHookStub47C0); break;
        case StatusHook::kNone: break;
        }
        FEN_DO(LogPair(f, r, setPool));
        FEN_DO(FollowUp(f, r));
    }
    return RefreshDone(f, r);
}
} // namespace

// User r0 lowers target r1 to +0xD0 value 2; r2 shows the refusals, r3 only checks.
FEN_FUNC(SetStatusD0_D) {
    FEN_CYCLES(5);
    Enter(r);
    FEN_DO(Admit(f, r, r[6]));
    if (r[0] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = kHeldBlocksD0;
    FEN_CALL(EntityHoldsId_at_0231513C);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        if (r[6] != 0) FEN_DO(LogPair(f, r, 0x02315100));
        r[0] = 0;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_DO(BitRefused(f, r, r[6], 0x02315104, kClassD0));
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_CYCLES(4);
    bool overridden = false;
    if (r[4] != r[5] && r[4] != 0 && fen::Ld32(r, r[4] + kEntKind) == kKindActor) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = kConditionUserOverrides;
        FEN_CALL_NTH(EntityHasCondition, 1);
        overridden = r[0] != 0;
    }
    if (!overridden) {
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = kConditionTargetRefuses;
        FEN_CALL_NTH(EntityHasCondition, 2);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            if (r[6] != 0) FEN_DO(LogPair(f, r, 0x02315108));
            r[0] = 0;
            FEN_POP_RETURN(kGuardedSaved);
        }
    }
    FEN_CYCLES(2);
    if (r[7] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    FEN_CALL(TailCall784);
    FEN_DO(StatusPath(f, r, kDataStatusD0, kD0Lowered, kDataCounterD1, 0x0231510C, StatusHook::kNone, 0x02315110,
                      0x02315114));
    FEN_POP_RETURN(kGuardedSaved);
}

// User r0 sets +0xD0 value 4 on target r1; r2 shows, r3 only checks.
FEN_FUNC(SetStatusD0To4) {
    FEN_CYCLES(5);
    Enter(r);
    FEN_DO(Admit(f, r, r[6]));
    if (r[0] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_CYCLES(2);
    if (r[7] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_DO(NameTarget(f, r));
    FEN_DO(StatusPath(f, r, kDataStatusD0, kD0Four, kDataCounterD1, 0x02315260, StatusHook::k10And8, 0x02315264,
                      0x02315268));
    FEN_POP_RETURN(kGuardedSaved);
}

// User r0 links target r1 to itself with +0xE0 value 1; r2 shows, r3 only
// checks (1 when +0xE0 is not 1 yet).
FEN_FUNC(SetStatusE0To1) {
    FEN_CYCLES(5);
    Enter(r);
    FEN_DO(Valid(f, r, r[5]));
    if (r[0] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_CYCLES(3);
    if (r[4] == 0 || fen::Ld32(r, r[4] + kEntKind) != kKindActor) {
        r[0] = 0;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_CYCLES(2);
    if (r[4] == r[5]) {
        if (r[6] != 0) FEN_DO(LogPair(f, r, 0x023159BC));
        r[0] = 0;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_DO(Blocked(f, r, r[6]));
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = kByte5EForE0;
    FEN_CALL(EntityByte5EIs);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        if (r[6] != 0) FEN_DO(LogPair(f, r, 0x023159C0));
        r[0] = 0;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_CYCLES(4);
    r[8] = fen::Ld32(r, r[5] + kEntData);
    if (r[7] != 0) {
        r[0] = fen::Ld8(r, r[8] + kDataStatusE0) != kE0Linked ? 1 : 0;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[8] + kDataStatusE0) == kE0Linked) {
        FEN_DO(LogPair(f, r, 0x023159CC));
        r[0] = 1;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[8] + kDataStatusE0) == kE0Pending) FEN_DO(LogPair(f, r, 0x023159C4));
    FEN_CYCLES(2);
    fen::St8(r, r[8] + kDataStatusE0, kE0Linked);
    FEN_DO(RollCounter(f, r, 8, kDataCounterE9, 0x023159C8));
    fen::St8(r, r[8] + kDataByteEA, 0);
    r[0] = r[5];
    FEN_CALL(EffectHookStub3F20_at_022E4668);
    FEN_CYCLES(4);
    fen::St8(r, r[8] + kDataE0Slot, kNoSlot);
    r[6] = fen::Ld32(r, 0x023159D0);
    for (r[7] = 0; r[7] < kThirdListSlots; r[7]++) {
        FEN_CYCLES(5);
        if (fen::Ld32(r, fen::Ld32(r, r[6]) + kMsThirdListPtrs + 4 * r[7]) != r[4]) continue;
        FEN_CYCLES(5);
        fen::St8(r, r[8] + kDataE0Slot, r[7]);
        fen::St32(r, r[8] + kDataE0Link, fen::Ld32(r, fen::Ld32(r, r[4] + kEntData) + kDataRecordKey));
    }
    FEN_DO(LogPair(f, r, kE0SetText));
    FEN_DO(FollowUp(f, r));
    FEN_DO(RefreshDone(f, r));
    FEN_POP_RETURN(kGuardedSaved);
}

// User r0 sets +0xEC value 2 on target r1 for r2 turns; r3 only checks.
FEN_FUNC(SetStatusECTo2) {
    FEN_CYCLES(5);
    Enter(r);
    FEN_DO(Admit(f, r, kShowAlways));
    if (r[0] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_CYCLES(2);
    if (r[7] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(3);
    r[8] = fen::Ld32(r, r[5] + kEntData);
    if (fen::Ld8(r, r[8] + kDataStatusEC) == kECSet) {
        FEN_DO(LogPair(f, r, 0x02315CE4));
    } else {
        FEN_CYCLES(4);
        fen::St8(r, r[8] + kDataStatusEC, kECSet);
        fen::St8(r, r[8] + kDataCounterED, r[6] + 1);
        r[0] = r[5];
        FEN_CALL(TailCallLit);
        FEN_DO(LogPair(f, r, kECSetText));
        FEN_DO(FollowUp(f, r));
    }
    FEN_DO(RefreshDone(f, r));
    FEN_POP_RETURN(kGuardedSaved);
}

// User r0 sets +0xD8 value 1 on target r1, r2 the show flag; a user whose
// kind bytes lack 14 turns the effect on itself.
FEN_FUNC(SetStatusD8To1) {
    FEN_CYCLES(5);
    Enter(r);
    FEN_DO(BothValid(f, r));
    if (r[0] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = kByte5EForFE;
    FEN_CALL(EntityByte5EIs);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CYCLES(8);
        r[7] = fen::Ld32(r, fen::Ld32(r, 0x0231627C));
        r[fen::SP] -= 8;
        fen::OutArg(r, 0, r[7]);
        r[0] = r[4];
        r[1] = r[4];
        r[2] = r[7];
        r[3] = 1;
        FEN_CALL(RaiseTargetHalfword24);
        FEN_CYCLES(5);
        r[0] = r[4];
        r[1] = r[4];
        r[2] = r[7];
        r[3] = 1;
        FEN_CALL(RaiseTargetHalfword28);
        FEN_CYCLES(5);
        r[0] = r[4];
        r[1] = r[4];
        r[2] = 1;
        r[3] = 1;
        FEN_CALL(SetStatus119);
        r[fen::SP] += 8;
        FEN_DO(RefreshDone(f, r));
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_DO(Blocked(f, r, kShowAlways));
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_CYCLES(5);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = 1;
    r[3] = r[6];
    FEN_CALL(ClearStatusD8);
    r[0] = r[5];
    FEN_CALL(TailCall780);
    // The user's points halved toward zero, at least 1.
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, r[4] + kEntData);
    r[0] = (fen::LdS16(r, r[1] + kDataPoints));
    r[0] = fen::Asr(r[0] + fen::Lsr(r[0], 31), 1);
    if (r[0] == 0) r[0] = 1;
    fen::St16(r, r[1] + kDataPoints, r[0]);
    r[8] = fen::Ld32(r, r[5] + kEntData);
    if (fen::Ld8(r, r[8] + kDataByteD8) != 1) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(StatusD8ThreeCleanup);
        FEN_CYCLES(2);
        fen::St8(r, r[8] + kDataByteD8, 1);
        FEN_DO(RollCounter(f, r, 8, kDataCounterDB, 0x02316274));
        fen::St8(r, r[8] + kDataByteDC, 0);
    }
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(2);
    if (r[6] != 0) FEN_DO(LogPair(f, r, 0x02316278));
    FEN_DO(FollowUp(f, r));
    FEN_DO(RefreshDone(f, r));
    FEN_POP_RETURN(kGuardedSaved);
}

// User r0 sets +0xD0 value 5 on target r1; r2 only checks.
FEN_FUNC(SetStatusD0To5) {
    FEN_CYCLES(5);
    Enter(r);
    FEN_DO(AdmitUnrefused(f, r, 0x023164C8, kClassD0Low));
    if (r[0] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_CYCLES(2);
    if (r[6] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_DO(NameTarget(f, r));
    FEN_DO(StatusPath(f, r, kDataStatusD0, kD0Five, kDataCounterD1, 0x023164CC, StatusHook::kD0To5, 0x023164D0,
                      0x023164D4));
    FEN_POP_RETURN(kGuardedSaved);
}

// User r0 sets status +0x106 (its own counter) on target r1; r2 only checks.
FEN_FUNC(StatusSetterE) {
    FEN_CYCLES(5);
    Enter(r);
    FEN_DO(Admit(f, r, kShowAlways));
    if (r[0] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_CYCLES(2);
    if (r[6] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(EffectHookStub4714);
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(3);
    r[8] = fen::Ld32(r, r[5] + kEntData);
    if (fen::Ld8(r, r[8] + kDataByte106) != 0) {
        FEN_DO(LogPair(f, r, 0x0231671C));
    } else {
        FEN_DO(RollCounter(f, r, 8, kDataByte106, 0x02316714, kUnadjusted));
        FEN_DO(LogPair(f, r, 0x02316718));
        FEN_DO(FollowUp(f, r));
    }
    FEN_DO(RefreshDone(f, r));
    FEN_POP_RETURN(kGuardedSaved);
}

// User r0 sets +0xD0 value 6 on target r1, which must hold a marked action
// record; r2 only checks.
FEN_FUNC(SetStatusD0To6) {
    FEN_CYCLES(5);
    Enter(r);
    FEN_DO(AdmitUnrefused(f, r, 0x023168C4, kClassD0Low));
    if (r[0] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_CYCLES(3);
    r[8] = fen::Ld32(r, r[5] + kEntData);
    r[0] = 0; // found
    for (r[1] = 0; r[1] < 4; r[1]++) {
        FEN_CYCLES(4);
        if ((fen::Ld8(r, r[8] + kDataObjects + 8 * r[1]) & kSlotUsedAndMarked) == kSlotUsedAndMarked) {
            r[0] = 1;
            break;
        }
    }
    FEN_CYCLES(3);
    if (r[0] == 0 && (fen::Ld8(r, r[8] + kDataFifthAction) & kSlotMarked) != 0) r[0] = 1;
    if (r[0] == 0) {
        FEN_CYCLES(2);
        if (r[6] == 0) {
            FEN_DO(NameTarget(f, r));
            FEN_DO(LogPair(f, r, 0x023168C8));
        }
        r[0] = 0;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_CYCLES(2);
    if (r[6] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_DO(NameTarget(f, r));
    FEN_DO(StatusPath(f, r, kDataStatusD0, kD0Six, kDataCounterD1, 0x023168CC, StatusHook::kD0To6, 0x023168D0,
                      0x023168D4));
    FEN_POP_RETURN(kGuardedSaved);
}

// User r0 sets +0xF3 value 1 on target r1; r2 only checks.
FEN_FUNC(SetStatusF3To1) {
    FEN_CYCLES(5);
    Enter(r);
    FEN_DO(Admit(f, r, kShowAlways));
    if (r[0] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_CYCLES(2);
    if (r[6] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_DO(NameTarget(f, r));
    FEN_DO(
        StatusPath(f, r, kDataStatusF3, 1, kDataCounterF4, 0x02317210, StatusHook::kF3To1, 0x02317214, 0x02317218));
    FEN_POP_RETURN(kGuardedSaved);
}

// User r0 sets flag +0xFE on target r1 whose kind bytes hold 14, playing the
// kind-byte effect r2 and capping +0x2E at 10; r3 only checks (the kind test).
FEN_FUNC(SetStatusFETo1) {
    FEN_CYCLES(5);
    Enter(r);
    FEN_DO(Admit(f, r, kShowAlways));
    if (r[0] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(2);
    if (r[7] != 0) {
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = kByte5EForFE;
        FEN_CALL_NTH(EntityByte5EIs, 1);
        r[0] = r[0] != 0 ? 1 : 0;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_CYCLES(4);
    r[8] = fen::Ld32(r, r[5] + kEntData);
    r[7] = 0; // played
    if (S(fen::LdS16(r, r[8] + kHalf2E)) > static_cast<s32>(kHalf2ECap)) {
        FEN_CYCLES(5);
        fen::St16(r, r[8] + kHalf2E, kHalf2ECap);
        r[0] = r[5];
        r[1] = r[6];
        FEN_CALL_NTH(EntityEffectOrType14, 1);
        r[7] = 1;
        FEN_DO(LogPair(f, r, 0x02317638));
    }
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[8] + kDataFlagFE) != 0) {
        FEN_DO(LogPair(f, r, 0x0231763C));
        r[0] = 1;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_CYCLES(2);
    if (r[7] == 0) {
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = r[6];
        FEN_CALL_NTH(EntityEffectOrType14, 2);
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = kByte5EForFE;
    FEN_CALL_NTH(EntityByte5EIs, 2);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        fen::St8(r, r[8] + kDataFlagFE, 1);
        FEN_DO(LogPair(f, r, 0x02317644));
        FEN_DO(FollowUp(f, r));
    } else {
        FEN_DO(LogPair(f, r, 0x02317640));
    }
    FEN_DO(RefreshDone(f, r));
    FEN_POP_RETURN(kGuardedSaved);
}

// User r0 sets +0xF1 value 1 on target r1; r2 only checks, r3 makes it permanent.
FEN_FUNC(SetStatusF1To1) {
    FEN_CYCLES(5);
    Enter(r);
    FEN_DO(Admit(f, r, kShowAlways));
    if (r[0] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_CYCLES(2);
    if (r[6] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(3);
    r[8] = fen::Ld32(r, r[5] + kEntData);
    if (fen::Ld8(r, r[8] + kDataByteF1) == kF1Plain) {
        FEN_DO(LogPair(f, r, 0x023177E0));
    } else {
        FEN_CYCLES(3);
        fen::St8(r, r[8] + kDataByteF1, kF1Plain);
        if (r[7] != 0)
            fen::St8(r, r[8] + kDataCounterF2, kPermanent);
        else
            FEN_DO(RollCounter(f, r, 8, kDataCounterF2, 0x023177D8));
        r[0] = r[5];
        FEN_CALL(EntityEffect486C);
        FEN_DO(LogPair(f, r, 0x023177DC));
        r[0] = kRedrawFrameTag;
        FEN_CALL(ModeWaitFrame);
        FEN_DO(Redraw(f, r));
        FEN_DO(FollowUp(f, r));
    }
    FEN_DO(RefreshDone(f, r));
    FEN_POP_RETURN(kGuardedSaved);
}

// User r0 sets +0xF1 value 2 on target r1; r2 only checks.
FEN_FUNC(SetStatusF1To2) {
    FEN_CYCLES(5);
    Enter(r);
    FEN_DO(Admit(f, r, kShowAlways));
    if (r[0] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_CYCLES(2);
    if (r[6] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(3);
    r[8] = fen::Ld32(r, r[5] + kEntData);
    if (fen::Ld8(r, r[8] + kDataByteF1) == kF1Second) {
        FEN_DO(LogPair(f, r, 0x02317958));
    } else {
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL(EntityEffect48B8);
        FEN_DO(LogPair(f, r, 0x02317950));
        fen::St8(r, r[8] + kDataByteF1, kF1Second);
        FEN_DO(RollCounter(f, r, 8, kDataCounterF2, 0x02317954));
        FEN_CYCLES(4);
        r[2] = fen::Ld8(r, r[8] + kDataCounterF2);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(StackStatusIfCondition112);
        r[0] = 1;
        FEN_CALL(UpdateViewDisplay);
        FEN_DO(Redraw(f, r));
        FEN_DO(FollowUp(f, r));
    }
    FEN_DO(RefreshDone(f, r));
    FEN_POP_RETURN(kGuardedSaved);
}

// User r0 sets +0xF1 value 4 on target r1, refused (0) while +0xF1 is 1.
FEN_FUNC(SetStatusF1To4) {
    FEN_CYCLES(5);
    Enter(r);
    FEN_DO(Admit(f, r, kShowAlways));
    if (r[0] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_CYCLES(3);
    r[8] = fen::Ld32(r, r[5] + kEntData);
    if (fen::Ld8(r, r[8] + kDataByteF1) == kF1Plain) {
        FEN_DO(LogPair(f, r, 0x02317C0C));
        r[0] = 0;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[8] + kDataByteF1) == kF1Fourth) {
        FEN_DO(LogPair(f, r, 0x02317C1C));
    } else {
        fen::St8(r, r[8] + kDataByteF1, kF1Fourth);
        FEN_DO(RollCounter(f, r, 8, kDataCounterF2, 0x02317C10));
        FEN_CYCLES(4);
        r[1] = fen::Ld8(r, r[8] + kDataCounterF2);
        r[0] = r[5];
        FEN_CALL(EntityClearMoveTarget);
        r[0] = fen::Ld32(r, 0x02317C14);
        FEN_CALL(PlaySoundId);
        FEN_DO(LogPair(f, r, 0x02317C18));
        r[0] = kRedrawFrameTag;
        FEN_CALL(ModeWaitFrame);
        FEN_DO(Redraw(f, r));
        FEN_DO(FollowUp(f, r));
    }
    FEN_DO(RefreshDone(f, r));
    FEN_POP_RETURN(kGuardedSaved);
}

// User r0 sets +0xD8 value 4 on target r1; r2 shows the texts, r3 only checks.
FEN_FUNC(SetStatusD8To4) {
    FEN_CYCLES(5);
    Enter(r);
    FEN_DO(BothValid(f, r));
    if (r[0] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_DO(NameTarget(f, r));
    FEN_DO(Blocked(f, r, kShowAlways));
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_CYCLES(2);
    if (r[7] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_CYCLES(3);
    r[8] = fen::Ld32(r, r[5] + kEntData);
    if (fen::Ld8(r, r[8] + kDataByteD8) == kD8Four) {
        if (r[6] != 0) FEN_DO(LogPair(f, r, 0x023183BC));
    } else {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(StatusD8ThreeCleanup);
        FEN_CYCLES(2);
        fen::St8(r, r[8] + kDataByteD8, kD8Four);
        FEN_DO(RollCounter(f, r, 8, kDataCounterDB, 0x023183B0));
        FEN_CYCLES(4);
        fen::St8(r, r[8] + kDataByteDC, 0);
        fen::St8(r, fen::Ld32(r, fen::Ld32(r, 0x023183B4)) + kPooledByte0E, 1);
        if (r[6] != 0) FEN_DO(LogPair(f, r, 0x023183B8));
        FEN_DO(FollowUp(f, r));
        r[0] = r[5];
        FEN_CALL(Ov29ReturnZero);
    }
    FEN_DO(RefreshDone(f, r));
    FEN_POP_RETURN(kGuardedSaved);
}

namespace {
// SetStatusD8To5 and SetStatusD8To6: the value and its three pool words.
fen::Flow SetD8Value(fen::Frame& f, u32* r, u32 value, u32 ratePool, u32 setPool, u32 alreadyPool) {
    FEN_CYCLES(5);
    Enter(r);
    FEN_DO(AdmitPair(f, r, kShowAlways));
    if (r[0] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_CYCLES(2);
    if (r[7] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(3);
    r[8] = fen::Ld32(r, r[5] + kEntData);
    if (fen::Ld8(r, r[8] + kDataByteD8) == value) {
        if (r[6] != 0) FEN_DO(LogPair(f, r, alreadyPool));
    } else {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(StatusD8ThreeCleanup);
        FEN_CYCLES(2);
        fen::St8(r, r[8] + kDataByteD8, value);
        FEN_DO(RollCounter(f, r, 8, kDataCounterDB, ratePool));
        if (r[6] != 0) FEN_DO(LogPair(f, r, setPool));
        FEN_DO(FollowUp(f, r));
    }
    FEN_DO(RefreshDone(f, r));
    FEN_POP_RETURN(kGuardedSaved);
}
} // namespace

// User r0 sets +0xD8 value 5 (or 6) on target r1; r2 shows the texts, r3 only checks.
FEN_FUNC(SetStatusD8To5) { return SetD8Value(f, r, kD8Five, 0x023186C0, 0x023186C4, 0x023186C8); }
FEN_FUNC(SetStatusD8To6) { return SetD8Value(f, r, kD8Six, 0x02318844, 0x02318848, 0x0231884C); }

// User r0 sets +0xF5 value 1 on target r1, whose kind bytes must compare
// with 16; r2 only checks.
FEN_FUNC(SetStatusF5To1) {
    FEN_CYCLES(5);
    Enter(r);
    FEN_DO(AdmitPair(f, r, kShowAlways));
    if (r[0] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = kBytes5EForF5;
    FEN_CALL(EntityBytes5ECompare);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        if (r[6] == 0) FEN_DO(LogPair(f, r, 0x02318974));
        r[0] = 0;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_CYCLES(2);
    if (r[6] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_DO(StatusPath(f, r, kDataStatusF5, 1, kDataCounterF6, 0x02318978, StatusHook::kNone, 0x0231897C, 0x02318980));
    FEN_POP_RETURN(kGuardedSaved);
}

// User r0 sets flag +0x104 on target r1 with the global value in +0x105; no tests.
FEN_FUNC(SetStatus104To1) {
    FEN_CYCLES(8);
    Enter(r);
    r[8] = fen::Ld32(r, r[5] + kEntData);
    fen::St8(r, r[8] + kDataByte104, 1);
    fen::St8(r, r[8] + kDataByte105, (fen::LdS16(r, fen::Ld32(r, 0x02314EB0))));
    r[0] = r[5];
    FEN_CALL(EntityEffect60E4);
    FEN_DO(NameTarget(f, r));
    FEN_DO(LogPair(f, r, 0x02314EB4));
    FEN_POP_RETURN(kGuardedSaved);
}

// User r0 sets flag +0xFD on target r1 (0 when it is set already); r2 shows the texts.
FEN_FUNC(SetStatusFDTo1) {
    FEN_CYCLES(5);
    Enter(r);
    FEN_DO(NameTarget(f, r, 1));
    FEN_CYCLES(3);
    r[8] = fen::Ld32(r, r[5] + kEntData);
    if (fen::Ld8(r, r[8] + kDataFlagFD) != 0) {
        if (r[6] != 0) FEN_DO(LogPair(f, r, 0x02314F34));
        r[0] = 0;
        FEN_POP_RETURN(kGuardedSaved);
    }
    FEN_CYCLES(2);
    fen::St8(r, r[8] + kDataFlagFD, 1);
    r[0] = r[5];
    FEN_CALL(RefreshStatusMask);
    FEN_CYCLES(2);
    if (r[6] != 0) FEN_DO(LogPair(f, r, kFDSetText));
    r[0] = 1;
    FEN_POP_RETURN(kGuardedSaved);
}
