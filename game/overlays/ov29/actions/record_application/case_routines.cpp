// Case routines of the record application: each gets the user in r0 and the
// target in r1 from the one call site that selects it by the record's id,
// changes a status, a field or the target's place, and reports the outcome.
#include "game/overlays/ov29/status/setter_steps.h"

using namespace ov29;
using setter_steps::LogPair;
using setter_steps::NameTarget;

namespace {
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8;

constexpr u32 kBF4Text = 0x0231CC14, kBF23Text = 0x0231CC48, kBF1Text = 0x0231CC90;

constexpr u32 kEntryStepChancePool = 0x0231CF78, kEntryRaisedMoreText = 0x0231CF7C, kEntryUnchangedText = 0x0231CF80;
constexpr u32 kEntryRaisedText = 0xBF0, kEntryPercent = 100, kEntryBigStep = 3;
constexpr u32 kSlots = 4, kSlotBytes = 8, kSlotInUse = 1, kSlotId = 4, kSlotCounter = 7;
constexpr u32 kEntryWaitFrames = 10, kEntryWaitArg = 0x40;

constexpr u32 kFrontMissText = 0x0231D0B4, kDamageWordPool = 0x0231D0B0;
constexpr u32 kTargetAmountPools[] = {0x0231D0AC, 0x0231D0A8}, kFrontAmountPools[] = {0x0231D0BC, 0x0231D0B8};
constexpr u32 kHeldC4 = 1, kDamageArgBytes = 0x20, kDamageLocal = 0x18;

constexpr u32 kPair28DefaultsPool = 0x0231CE10, kPair28FirstPool = 0x0231CE14, kPair28SecondPool = 0x0231CE18;
constexpr u32 kPair24FirstPool = 0x0231CE60, kPair24SecondPool = 0x0231CE64, kPair24Base = 20;

constexpr u32 kFiveGauge = 30, kFiveResistPool = 0x0231D674, kFiveHalf24Pools[] = {0x0231D678, 0x0231D67C};
constexpr u32 kFiveResistCondB = 37, kFiveResistCond = 89, kFiveChoices = 5, kFiveHalf24Amount = 3;

constexpr u32 kWarpShownText = 0x0231D7B8, kWarpLogText = 0x0231D7BC, kBoxWait = 10;

constexpr s32 kRefillIdA = 292, kRefillIdB = 892;
constexpr u32 kRefillAmountPool = 0x0231D6D8, kRefillRefusedText = 0x0231D6DC;

constexpr u32 kOnceSetText = 0x0231D744, kOnceRefusedText = 0x0231D748;

constexpr u32 kGaugePairPool = 0x0231D830, kValue0EPool = 0x0231D834;
constexpr s32 kValue0EIdA = 480, kValue0EIdB = 185;

constexpr u32 kIdChangeVariable = 26, kIdChangeForward = 1;
constexpr u32 kIdChangedText = 0x0231DA70, kIdNotExpectedText = 0x0231DA74, kIdRefusedText = 0x0231DA78,
              kIdOtherText = 0x0231DA7C;

u32 S16Global(u32* r, u32 pool) { return fen::LdS16(r, fen::Ld32(r, pool)); }

// r4 user, r5 target, r6 the target's data block.
void Keep(u32* r) {
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, r[5] + kEntData);
}

// RaiseEntityGauge(user, target, amount, raise) with the message flag 1.
fen::Flow RaiseGauge(fen::Frame& f, u32* r, u32 amount, u32 raise) {
    FEN_CYCLES(6);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, 1);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = amount;
    r[3] = raise;
    FEN_CALL(RaiseEntityGauge);
    r[fen::SP] += 8;
    return fen::Flow::Next;
}

// A two-flag adjuster call (user, target, word, amount) with stacked 1, 1.
fen::Flow Adjust24(fen::Frame& f, u32* r, u32 wordPool, u32 amount, u32 nth) {
    FEN_CYCLES(7);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, 1);
    fen::OutArg(r, 1, 1);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::Ld32(r, fen::Ld32(r, wordPool));
    r[3] = amount;
    FEN_CALL_NTH(AdjustTargetHalfword24, nth);
    r[fen::SP] += 8;
    return fen::Flow::Next;
}
fen::Flow Adjust28(fen::Frame& f, u32* r, u32 wordPool, u32 amount, u32 nth) {
    FEN_CYCLES(7);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, 1);
    fen::OutArg(r, 1, 1);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::Ld32(r, fen::Ld32(r, wordPool));
    r[3] = amount;
    FEN_CALL_NTH(AdjustTargetHalfword28, nth);
    r[fen::SP] += 8;
    return fen::Flow::Next;
}

// Group +0xBF ended when its value passes `test`, else the text of the pool
// word (the name formatted first where asked).
fen::Flow ClearBFIf(fen::Frame& f, u32* r, bool passes, u32 text, bool nameFirst) {
    if (passes) {
        FEN_CYCLES(2);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(ClearStatusBF);
        return fen::Flow::Next;
    }
    if (nameFirst) FEN_DO(NameTarget(f, r));
    return LogPair(f, r, text);
}

} // namespace

FEN_FUNC(ClearStatusBFIfValue4) {
    FEN_CYCLES(4);
    fen::Push(r, kSaved | kLr);
    Keep(r);
    FEN_DO(ClearBFIf(f, r, fen::Ld8(r, r[6] + kDataStatusBF) == 4, kBF4Text, false));
    FEN_POP_RETURN(kSaved);
}

FEN_FUNC(ClearStatusBFIfValue2Or3) {
    FEN_CYCLES(4);
    fen::Push(r, kSaved | kLr);
    Keep(r);
    FEN_DO(ClearBFIf(f, r, ((fen::Ld8(r, r[6] + kDataStatusBF) - 2) & 0xFF) < 2, kBF23Text, false));
    FEN_POP_RETURN(kSaved);
}

FEN_FUNC(ClearStatusBFIfValue1) {
    FEN_CYCLES(4);
    fen::Push(r, kSaved | kLr);
    Keep(r);
    FEN_DO(ClearBFIf(f, r, fen::Ld8(r, r[6] + kDataStatusBF) == 1, kBF1Text, true));
    FEN_POP_RETURN(kSaved);
}

// Raises the counter of the target's first action slot in use by 1, or by 3
// on a lucky roll, up to its kind's ceiling.
FEN_FUNC(RaiseDataEntryByte7) {
    FEN_CYCLES(5);
    fen::Push(r, kSaved | kLr);
    Keep(r);
    r[7] = 1; // the step
    r[8] = 0; // changed
    r[0] = kEntryPercent;
    FEN_CALL(StreamRandBelow);
    FEN_CYCLES(3);
    if (static_cast<s32>(r[0]) < static_cast<s32>(S16Global(r, kEntryStepChancePool))) r[7] = kEntryBigStep;
    for (r[3] = 0; r[3] < kSlots; r[3]++) {
        FEN_CYCLES(4);
        r[6] = fen::Ld32(r, r[5] + kEntData) + kDataObjects + kSlotBytes * r[3];
        if ((fen::Ld8(r, r[6]) & kSlotInUse) == 0) continue;
        r[0] = r[6];
        FEN_CALL(DefInstHalf0);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
        r[0] = r[6];
        FEN_CALL(DefInstByte14);
        FEN_CYCLES(6);
        r[1] = fen::Ld8(r, r[6] + kSlotCounter); // old
        r[2] = (r[1] + r[7]) & 0xFF;
        fen::St8(r, r[6] + kSlotCounter, r[2]);
        if (static_cast<s32>(r[2]) >= static_cast<s32>(r[0])) fen::St8(r, r[6] + kSlotCounter, r[0]);
        if (fen::Ld8(r, r[6] + kSlotCounter) != r[1]) r[8] = 1;
        break;
    }
    FEN_CYCLES(2);
    if (r[8] == 0) {
        FEN_DO(LogPair(f, r, kEntryUnchangedText));
        FEN_POP_RETURN(kSaved);
    }
    r[0] = 0;
    r[1] = fen::Ld16(r, r[6] + kSlotId);
    FEN_CALL(SetSecondWordCAC);
    FEN_DO(LogPair(f, r, kEntryRaisedText));
    if (r[7] == kEntryBigStep) {
        FEN_CYCLES(3);
        r[0] = kEntryWaitFrames;
        r[1] = kEntryWaitArg;
        FEN_CALL(ModeWaitFrames);
        FEN_DO(LogPair(f, r, kEntryRaisedMoreText));
    }
    FEN_POP_RETURN(kSaved);
}

// Damage to the target (r2 set) or to the kind-1 entity in front of the user.
FEN_FUNC(ApplyToTargetOrFrontEntity) {
    FEN_CYCLES(6);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kDamageArgBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[1]; // the victim
    r[8] = r[2];
    if (r[8] == 0) {
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL(EntityFacingProjectile);
        r[0] = r[4];
        FEN_CALL(FrontTileOccupantC);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            FEN_DO(LogPair(f, r, kFrontMissText));
            r[fen::SP] += kDamageArgBytes;
            FEN_POP_RETURN(kSaved);
        }
        r[7] = r[0];
    }
    FEN_CALL(GridKindDispatch);
    FEN_CYCLES(4);
    r[6] = S16Global(r, (r[8] != 0 ? kTargetAmountPools : kFrontAmountPools)[r[0] != 0 ? 1 : 0]);
    if (fen::Ld8(r, fen::Ld32(r, r[7] + kEntData) + kDataStatusC4) == kHeldC4) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = r[7];
        r[2] = 1;
        FEN_CALL(ClearStatusC4);
    }
    FEN_CYCLES(10);
    fen::OutArg(r, 0, r[fen::SP] + kDamageLocal);
    fen::OutArg(r, 1, 0);
    fen::OutArg(r, 2, fen::Ld32(r, kDamageWordPool));
    fen::OutArg(r, 3, 0);
    fen::OutArg(r, 4, 0);
    fen::OutArg(r, 5, 0);
    r[0] = r[4];
    r[1] = r[7];
    r[2] = r[6];
    r[3] = 1;
    FEN_CALL(ApplyAmountOutcomeCat3);
    r[fen::SP] += kDamageArgBytes;
    FEN_POP_RETURN(kSaved);
}

// Lowers the target's pair +0x28/+0x2A by its own values where positive,
// else by the defaults.
FEN_FUNC(AdjustTargetHalfword28Pair) {
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    Keep(r);
    r[3] = fen::Ld32(r, kPair28DefaultsPool);
    r[7] = fen::Ld16(r, r[3]);
    if (static_cast<s32>(fen::LdS16(r, r[6] + 0x28)) > 0) r[7] = fen::Ld16(r, r[6] + 0x28);
    r[8] = fen::Ld16(r, r[3] + 2);
    if (static_cast<s32>(fen::LdS16(r, r[6] + 0x2A)) > 0) r[8] = fen::Ld16(r, r[6] + 0x2A);
    FEN_DO(Adjust28(f, r, kPair28FirstPool, static_cast<u32>(static_cast<s32>(static_cast<s16>(r[7]))), 1));
    FEN_DO(Adjust28(f, r, kPair28SecondPool, static_cast<u32>(static_cast<s32>(static_cast<s16>(r[8]))), 2));
    FEN_POP_RETURN(kSaved);
}

// The amount setter twice, by 20 less the target's +0x24, then +0x26.
FEN_FUNC(StatusSetterWithArgAPair) {
    FEN_CYCLES(6);
    fen::Push(r, kSaved | kLr);
    Keep(r);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::Ld32(r, fen::Ld32(r, kPair24FirstPool));
    r[3] = kPair24Base - fen::LdS16(r, r[6] + 0x24);
    FEN_CALL_NTH(RaiseTargetHalfword24, 1);
    FEN_CYCLES(6);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::Ld32(r, fen::Ld32(r, kPair24SecondPool));
    r[3] = kPair24Base - fen::LdS16(r, r[6] + 0x26);
    FEN_CALL_NTH(RaiseTargetHalfword24, 2);
    FEN_POP_RETURN(kSaved);
}

// The gauge raised, then one of five effects unless the target resists.
FEN_FUNC(ApplyRandomOfFiveEffects) {
    FEN_CYCLES(4);
    fen::Push(r, kSaved | kLr);
    Keep(r);
    FEN_DO(RaiseGauge(f, r, kFiveGauge, 0));
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = kFiveResistCondB;
    FEN_CALL(EntityHasConditionB);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = r[5];
        r[1] = kFiveResistCond;
        FEN_CALL(EntityHasCondition);
    }
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = kEntryPercent;
        FEN_CALL_NTH(StreamRandBelow, 1);
        FEN_CYCLES(3);
        if (static_cast<s32>(r[0]) < static_cast<s32>(S16Global(r, kFiveResistPool))) FEN_POP_RETURN(kSaved);
    }
    r[0] = kFiveChoices;
    FEN_CALL_NTH(StreamRandBelow, 2);
    FEN_CYCLES(4);
    r[7] = r[0];
    r[0] = r[4];
    r[1] = r[5];
    switch (r[7]) {
    case 0:
        r[2] = 1;
        r[3] = 0;
        FEN_CALL(SetStatusBF_A);
        break;
    case 1:
        r[2] = 0;
        FEN_CALL(SetStatusC4_A);
        break;
    case 2:
        FEN_CYCLES(3);
        r[fen::SP] -= 8;
        fen::OutArg(r, 0, 0);
        r[2] = 1;
        r[3] = 1;
        FEN_CALL(SetStatusBF_B);
        r[fen::SP] += 8;
        break;
    case 3:
        r[2] = 1;
        r[3] = 0;
        FEN_CALL(SetStatusBF_C);
        break;
    case 4:
        FEN_DO(Adjust24(f, r, kFiveHalf24Pools[0], kFiveHalf24Amount, 1));
        FEN_DO(Adjust24(f, r, kFiveHalf24Pools[1], kFiveHalf24Amount, 2));
        break;
    default: FEN_BAD_JUMP(r[7]);
    }
    FEN_POP_RETURN(kSaved);
}

// The target warped to a random tile after its message.
FEN_FUNC(WarpTargetWithMessage) {
    FEN_CYCLES(4);
    fen::Push(r, kSaved | kLr);
    Keep(r);
    FEN_DO(NameTarget(f, r));
    r[0] = r[5];
    FEN_CALL(EntityShownCheck);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        r[0] = 0;
        r[1] = fen::Ld32(r, kWarpShownText);
        r[2] = 1;
        FEN_CALL(OpenMessageBoxA);
    } else {
        FEN_DO(LogPair(f, r, kWarpLogText));
        r[0] = kBoxWait;
        FEN_CALL(WaitMessageBoxFree);
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = 0;
    r[3] = 0;
    FEN_CALL(WarpEntityToRandomTile);
    FEN_POP_RETURN(kSaved);
}

// The action counts refilled for ids 292 and 892 alone.
FEN_FUNC(ApplyIfId292Or892) {
    FEN_CYCLES(4);
    fen::Push(r, kSaved | kLr);
    Keep(r);
    r[7] = fen::LdS16(r, r[6] + kDataId);
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(2);
    if (static_cast<s32>(r[7]) == kRefillIdA || static_cast<s32>(r[7]) == kRefillIdB) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, kRefillAmountPool);
        r[3] = 0;
        FEN_CALL(RefillDefInstCounts);
    } else {
        FEN_DO(LogPair(f, r, kRefillRefusedText));
    }
    FEN_POP_RETURN(kSaved);
}

// The grid mode's once-only byte set for a target of side 0.
FEN_FUNC(SetModeByte40C8ForSideZero) {
    FEN_CYCLES(4);
    fen::Push(r, kSaved | kLr);
    Keep(r);
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[6] + kDataSide) == 0) {
        FEN_CALL(GetModeByte40C8);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = 1;
            FEN_CALL(SetModeByte40C8);
            FEN_DO(LogPair(f, r, kOnceSetText));
            FEN_POP_RETURN(kSaved);
        }
    }
    FEN_DO(LogPair(f, r, kOnceRefusedText));
    FEN_POP_RETURN(kSaved);
}

// The gauge raised by a global pair; for two base kinds +0x0E too.
FEN_FUNC(PointsChangeWithIdFollowUp) {
    FEN_CYCLES(4);
    fen::Push(r, kSaved | kLr);
    Keep(r);
    r[0] = fen::LdS16(r, r[6] + kDataId);
    FEN_CALL(KindBaseForm);
    FEN_CYCLES(4);
    r[7] = r[0];
    r[3] = fen::Ld32(r, kGaugePairPool);
    FEN_DO(RaiseGauge(f, r, fen::LdS16(r, r[3]), fen::LdS16(r, r[3] + 2)));
    FEN_CYCLES(3);
    if (static_cast<s32>(r[7]) == kValue0EIdA || static_cast<s32>(r[7]) == kValue0EIdB) {
        r[0] = r[5];
        r[1] = S16Global(r, kValue0EPool);
        r[2] = 0;
        FEN_CALL(AddToValue0E);
    }
    FEN_POP_RETURN(kSaved);
}

// The forward id change when the game allows it, with the text of its outcome.
FEN_FUNC(EntityIdChangeWithMessage) {
    FEN_CYCLES(4);
    fen::Push(r, kSaved | kLr);
    Keep(r);
    r[0] = kIdChangeVariable;
    FEN_CALL(GameVarQuery8);
    FEN_CYCLES(2);
    r[7] = kIdOtherText;
    if (r[0] != 0) {
        r[0] = r[5];
        r[1] = kIdChangeForward;
        FEN_CALL(ChangeEntityId);
        FEN_CYCLES(3);
        if (r[0] == 3) r[7] = kIdChangedText;
        if (r[0] == 1) r[7] = kIdNotExpectedText;
        if (r[0] == 2) r[7] = kIdRefusedText;
    }
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = fen::Ld32(r, r[7]);
    FEN_CALL(LogMessageIfSeen);
    FEN_POP_RETURN(kSaved);
}
