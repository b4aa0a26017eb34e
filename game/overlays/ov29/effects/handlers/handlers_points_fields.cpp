// Effect handlers that change points, data fields, entry counts or statuses
// directly: points by an amount of the game's data (with statuses cleared
// and counts restored), points by the user's action tile with its kind byte
// pair repaired, a restore with the log muted, a random raise of one of the
// target's stages, and short pairs of stage or status routines. Five have no
// caller in the translated code and are reached through the registry only.
#include "game/overlays/ov29/effects/handler_frame.h"

using namespace ov29effects;

namespace {
constexpr u32 kSaved = kR4 | kR5 | kR6;
constexpr u32 kAmountPool439 = 0x0232D2E4, kAmountPool449 = 0x0232D3FC;
constexpr u32 kCandidatesPool = 0x0232DC44, kNothingToRaiseTextPool = 0x0232DC48, kStageIndexPoolA = 0x0232DC4C,
              kStageIndexPoolB = 0x0232DC50;
constexpr u32 kCandidateStages = 4, kStageTop = 20, kCandidateBytes = 16, kStageBy2 = 2;
constexpr u32 kTilePointsTablePool = 0x0232E07C, kPairRepairedTextPool = 0x0232E080;
constexpr u32 kPairReset = 10;
constexpr u32 kStage28PoolA = 0x0232E2B0, kStage28PoolB = 0x0232E2B4;
constexpr u32 kAmountPool368 = 0x0232E3C8, kCountsPool368 = 0x0232E3CC;
constexpr u32 kStage24Pool714 = 0x0232E730;
constexpr u32 kRestorePool423 = 0x0232E808;

// AdjustEntityPoints(user r4, target r5, amount, 0; message flag 1).
fen::Flow RestorePoints(fen::Frame& f, u32* r, u32 amount) {
    FEN_CYCLES(6);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, 1);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = amount;
    r[3] = 0;
    FEN_CALL(AdjustEntityPoints);
    FEN_CYCLES(1);
    r[fen::SP] += 8;
    return fen::Flow::Next;
}

// ApplyStatusSetterA(user r4, target r5, follow-up 1, quiet flag).
fen::Flow ClearStatuses(fen::Frame& f, u32* r, u32 quiet) {
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = 1;
    r[3] = quiet;
    FEN_CALL(ApplyStatusSetterA);
    return fen::Flow::Next;
}

// RefillDefInstCounts(user r4, target r5, amount, quiet flag).
fen::Flow RefillCounts(fen::Frame& f, u32* r, u32 amount, u32 quiet) {
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = amount;
    r[3] = quiet;
    FEN_CALL(RefillDefInstCounts);
    return fen::Flow::Next;
}

// Points of the game's data with every status cleared, the entry counts
// restored first where `countsPool` names their amount; refused on the user
// itself.
fen::Flow RestoreAndClear(fen::Frame& f, u32* r, u32 amountPool, u32 countsPool) {
    FEN_CYCLES(4);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    fen::Subs(r, r[4], r[5]);
    if (fen::EQ(r)) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(kSaved);
    }
    FEN_DO(RestorePoints(f, r, VariableS16(r, amountPool)));
    if (countsPool != 0) FEN_DO(RefillCounts(f, r, fen::Ld32(r, countsPool), 0));
    FEN_DO(ClearStatuses(f, r, 1));
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kSaved);
}

// Stage `pool`'s index on the target raised by `amount` (+0x24 pair or +0x28 pair).
fen::Flow RaiseStage(fen::Frame& f, u32* r, bool pair24, u32 pool, u32 amount, u32 nth) {
    FEN_CYCLES(5);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = Variable(r, pool);
    r[3] = amount;
    if (pair24)
        FEN_CALL_NTH(RaiseTargetHalfword24, nth);
    else
        FEN_CALL_NTH(RaiseTargetHalfword28, nth);
    return fen::Flow::Next;
}
} // namespace

// Points of the game's data, statuses cleared.
FEN_FUNC(EffectHandler439) { return RestoreAndClear(f, r, kAmountPool439, 0); }

// Points of the game's data.
FEN_FUNC(EffectHandler449) {
    FEN_CYCLES(3);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(RestorePoints(f, r, VariableS16(r, kAmountPool449)));
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kSaved);
}

// One of the target's four stages still below the top, raised by 2.
FEN_FUNC(EffectHandler492) {
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kR7 | kR8 | kLr);
    r[fen::SP] -= kCandidateBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[12] = fen::Ld32(r, kCandidatesPool);
    for (u32 w = 0; w < kCandidateBytes; w += 4) fen::St32(r, r[fen::SP] + w, fen::Ld32(r, r[12] + w));
    r[6] = 0;
    r[7] = fen::Ld32(r, r[5] + kEntData);
    for (u32 i = 0; i < kCandidateStages; i++) {
        FEN_CYCLES(6);
        if (static_cast<s32>(fen::LdS16(r, r[7] + kDataStages + 2 * i)) < static_cast<s32>(kStageTop)) {
            fen::St32(r, r[fen::SP] + 4 * r[6], i);
            r[6]++;
        }
    }
    FEN_CYCLES(2);
    if (r[6] == 0) {
        FEN_CYCLES(3);
        r[0] = 0;
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL(FormatEntityName);
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, kNothingToRaiseTextPool);
        FEN_CALL(LogMessageIfSeen2);
    } else {
        FEN_CYCLES(1);
        r[0] = r[6];
        FEN_CALL(StreamRandBelow);
        FEN_CYCLES(4);
        switch (fen::Ld32(r, r[fen::SP] + fen::Lsl(r[0], 2))) {
        case 0: FEN_DO(RaiseStage(f, r, true, kStageIndexPoolA, kStageBy2, 1)); break;
        case 1: FEN_DO(RaiseStage(f, r, true, kStageIndexPoolB, kStageBy2, 2)); break;
        case 2: FEN_DO(RaiseStage(f, r, false, kStageIndexPoolA, kStageBy2, 1)); break;
        case 3: FEN_DO(RaiseStage(f, r, false, kStageIndexPoolB, kStageBy2, 2)); break;
        default: break;
        }
    }
    FEN_CYCLES(3);
    r[0] = 1;
    r[fen::SP] += kCandidateBytes;
    FEN_POP_RETURN(kSaved | kR7 | kR8);
}

// Points by the user's action tile; a kind byte 10 of the user is reset,
// the pair it had kept beside.
FEN_FUNC(EffectHandler509) {
    FEN_CYCLES(3);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(AmbientIndexFor);
    FEN_DO(RestorePoints(f, r, fen::LdS16(r, fen::Ld32(r, kTilePointsTablePool) + fen::Lsl(r[0], 1))));
    FEN_CYCLES(8);
    r[6] = fen::Ld32(r, r[4] + kEntData);
    fen::St8(r, r[6] + kDataSavedPair, fen::Ld8(r, r[6] + kDataKindBytes));
    fen::St8(r, r[6] + kDataSavedPair + 1, fen::Ld8(r, r[6] + kDataKindBytes + 1));
    for (u32 i = 0; i < 2; i++) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[6] + kDataKindBytes + i) == kPairReset) {
            fen::St8(r, r[6] + kDataKindBytes + i, 0);
            fen::St8(r, r[6] + kDataPairReplaced, 1);
        }
    }
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[6] + kDataPairReplaced) == 0) {
        FEN_CYCLES(3);
        fen::St8(r, r[6] + kDataSavedPair, 0);
        fen::St8(r, r[6] + kDataSavedPair + 1, 0);
    } else {
        FEN_CYCLES(3);
        r[0] = 0;
        r[1] = r[4];
        r[2] = 0;
        FEN_CALL(FormatEntityName);
        FEN_CYCLES(2);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kPairRepairedTextPool);
        FEN_CALL(LogMessageIfSeen);
    }
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kSaved);
}

// Two stages of the +0x28 pair raised by 1.
FEN_FUNC(Ov29EffectHandler_0232E274) {
    FEN_CYCLES(3);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(RaiseStage(f, r, false, kStage28PoolA, 1, 1));
    FEN_DO(RaiseStage(f, r, false, kStage28PoolB, 1, 2));
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kSaved);
}

// Points of the game's data, the entry counts restored, statuses cleared.
FEN_FUNC(Ov29EffectHandler_0232E368) { return RestoreAndClear(f, r, kAmountPool368, kCountsPool368); }

// Status +0xF5 value 1, then the stage +0x2E back to neutral.
FEN_FUNC(Ov29EffectHandler_0232E3D0) {
    FEN_CYCLES(3);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[2] = 0;
    FEN_CALL(SetStatusF5To1);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = 1;
    r[3] = 1;
    FEN_CALL(ResetTargetHalfword2C);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kSaved);
}

// Two stacks of the +0x114 counters, the first without its message.
FEN_FUNC(Ov29EffectHandler_0232E6E0) {
    FEN_CYCLES(3);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[2] = 0;
    r[3] = 0;
    FEN_CALL_NTH(StatusSetterForward, 1);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = 0;
    r[3] = 1;
    FEN_CALL_NTH(StatusSetterForward, 2);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kSaved);
}

// A stage of the +0x24 pair raised by 2.
FEN_FUNC(Ov29EffectHandler_0232E714) {
    ForwardEnter(r);
    FEN_CYCLES(3);
    r[2] = Variable(r, kStage24Pool714);
    r[3] = kStageBy2;
    FEN_CALL(RaiseTargetHalfword24);
    return ForwardReturn1(f, r);
}

// Statuses cleared, points and entry counts restored by one amount, the
// target's two numbers held as thousands put back to their second pair, all
// with the log muted.
FEN_FUNC(EffectHandler423) {
    FEN_CYCLES(4);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = 1;
    FEN_CALL_NTH(SetLogMuteA, 1);
    FEN_DO(ClearStatuses(f, r, 0));
    FEN_CYCLES(5);
    r[6] = fen::Ld32(r, kRestorePool423);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    FEN_CALL(AddCurrentPoints);
    FEN_DO(RefillCounts(f, r, r[6], 1));
    FEN_CYCLES(8);
    r[12] = fen::Ld32(r, r[5] + kEntData);
    fen::St16(r, r[12] + kDataHalf146, fen::Ld16(r, r[12] + kDataHalf14A));
    fen::St16(r, r[12] + kDataHalf148, fen::Ld16(r, r[12] + kDataHalf14C));
    r[0] = 0;
    FEN_CALL_NTH(SetLogMuteA, 2);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kSaved);
}
