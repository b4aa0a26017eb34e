// Two cases of the per-entity action dispatch: an entity using the game
// record its action record refers to (turned toward a chosen target first
// when it does not lead), and an entity using one of its action slots as
// often as the tile allows, after the effect roll that may precede it.
#include "game/declarations/main.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kMarkedText = 0x0231AC90, kUseModePool = 0x0231AC94, kKindForbidsText = 0x0231AC98,
              kRefusedD0Text = 0x0231AC9C, kRefusedD0SevenText = 0x0231ACA0, kRefusedBFText = 0x0231ACA4,
              kRemovedFirstIdPool = 0x0231ACA8;
constexpr u32 kRepeatModePool = 0x0231A9CC, kRepeatForbiddenText = 0x0231A9D0;
constexpr u32 kRollRatePool = 0x0231A870, kRollConditionText = 0x0231A874, kRollFlagText = 0x0231A878;

constexpr u32 kRefKind = 21, kRemoveKind = 122, kRemovedFirstId = 312;
constexpr u32 kRefusalD0 = 1, kRefusalD0Seven = 7, kRefusalBF = 4;
constexpr u32 kSpecialKindBits = 0x0C, kSpecialCount = 10, kDecisionWord = 10;
constexpr u32 kRollCondition = 31, kRollFlagBit = 82;
constexpr u32 kActionRecordHalves = 10;

// UseReferencedRec's frame: the record copy, the action record copy, the
// local DefInst and the direction decision.
constexpr u32 kFrameRec = 0x00, kFrameActionRecord = 0x08, kFrameInst = 0x1C, kFrameDecision = 0x24, kUseFrame = 0x30;

// The grid kind byte of ModeState through a pool word naming its pointer word.
u32 GridKind(u32* r, u32 pool) { return fen::Ld8(r, fen::Ld32(r, fen::Ld32(r, pool)) + kMsGridKind); }
} // namespace

// Entity r0 uses the record of its action record's reference 0.
FEN_FUNC_GUARDED(UseReferencedRec, 0x2) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kUseFrame;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kEntData);
    r[1] = 0;
    r[2] = kRefKind;
    FEN_CALL(ActionEntryItem);
    FEN_CYCLES(8);
    for (u32 i = 0; i < 3; i++) fen::St16(r, r[fen::SP] + kFrameRec + 2 * i, fen::Ld16(r, r[0] + 2 * i));
    if ((fen::Ld8(r, r[0]) & kIrFixed) != 0) {
        r[1] = r[0];
        r[0] = 0;
        FEN_CALL(ShowMessageArg);
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kMarkedText);
        FEN_CALL_NTH(LogMessageIfSeen, 1);
        r[fen::SP] += kUseFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = r[4];
    FEN_CALL(ClearEntityWords18C);
    FEN_CYCLES(4 + 2 * kActionRecordHalves);
    for (u32 i = 0; i < kActionRecordHalves; i++)
        fen::St16(r, r[fen::SP] + kFrameActionRecord + 2 * i, fen::Ld16(r, r[5] + kDataAction + 2 * i));
    r[6] = 1; // used
    r[0] = GridKind(r, kUseModePool);
    FEN_CALL(FixedKindFlagA);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = r[4];
        r[1] = fen::Ld32(r, kKindForbidsText);
        FEN_CALL_NTH(LogMessageIfSeen, 2);
    } else {
        FEN_CYCLES(3);
        r[7] = static_cast<u32>(fen::LdS16(r, r[fen::SP] + kFrameRec + kGameRecId));
        r[0] = r[7];
        FEN_CALL(Rec16Half8CurU);
        FEN_CYCLES(2);
        r[1] = r[0];
        r[0] = r[fen::SP] + kFrameInst;
        FEN_CALL(DefInstInit);
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[5] + kDataLeader) == 0) {
            FEN_CYCLES(6);
            fen::St8(r, r[fen::SP] + kFrameDecision, 1);
            fen::St32(r, r[fen::SP] + kFrameDecision + 4, kDecisionWord);
            r[0] = r[fen::SP] + kFrameDecision;
            r[1] = r[4];
            r[2] = r[5] + kDataObjects;
            FEN_CALL(ChooseActionDirection);
            FEN_CYCLES(3);
            if (fen::Ld8(r, r[fen::SP] + kFrameDecision) != 0) {
                fen::St8(r, r[5] + kDataDirection, fen::Ld8(r, r[fen::SP] + kFrameDecision + 1) & 7);
                r[0] = r[4];
                FEN_CALL(ComputeFrontTile);
            }
        }
        FEN_CYCLES(4);
        u32 refusal = 0;
        if (fen::Ld8(r, r[5] + kDataStatusD0) == kRefusalD0)
            refusal = kRefusedD0Text;
        else if (fen::Ld8(r, r[5] + kDataStatusD0) == kRefusalD0Seven)
            refusal = kRefusedD0SevenText;
        else if (fen::Ld8(r, r[5] + kDataStatusBF) == kRefusalBF)
            refusal = kRefusedBFText;
        if (refusal != 0) {
            FEN_CYCLES(4);
            r[7] = fen::Ld32(r, refusal);
            r[0] = 0;
            r[1] = r[4];
            r[2] = 0;
            FEN_CALL(FormatEntityName);
            FEN_CYCLES(3);
            r[0] = r[4];
            r[1] = r[7];
            FEN_CALL_NTH(LogMessageIfSeen, 3);
            r[6] = 0;
        } else {
            FEN_CYCLES(4);
            r[fen::SP] -= 8;
            if (r[7] == kRemovedFirstId || r[7] == fen::Ld32(r, kRemovedFirstIdPool)) {
                r[0] = r[4];
                r[1] = 0;
                r[2] = kRemoveKind;
                FEN_CALL_NTH(ConsumeItemByRef, 1);
                FEN_CYCLES(8);
                r[0] = r[fen::SP] + 8 + kFrameInst;
                fen::St8(r, r[0], fen::Ld8(r, r[0]) | kSpecialKindBits);
                fen::St8(r, r[0] + 6, kSpecialCount);
                fen::OutArg(r, 0, 0);
                fen::OutArg(r, 1, r[0]);
                r[0] = r[4], r[1] = 0, r[2] = r[7], r[3] = 0;
                FEN_CALL_NTH(ResolveEffectMid, 1);
                r[6] = 0;
            } else {
                FEN_CYCLES(5);
                fen::OutArg(r, 0, 0);
                fen::OutArg(r, 1, r[fen::SP] + 8 + kFrameInst);
                r[0] = r[4], r[1] = 0, r[2] = r[7], r[3] = 0;
                FEN_CALL_NTH(ResolveEffectMid, 2);
                r[6] = r[0];
            }
            r[fen::SP] += 8;
        }
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL_NTH(EntityExists_at_02319F8C, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        if (r[6] != 0) {
            r[0] = r[4];
            r[1] = 0;
            r[2] = kRemoveKind;
            FEN_CALL_NTH(ConsumeItemByRef, 2);
        }
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL(ApplyPendingPoints);
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL(CallLiteralEntity1);
    } else if (r[6] != 0) {
        // The entity went during the effect: the record goes through the saved action record.
        FEN_CYCLES(3);
        r[0] = r[fen::SP] + kFrameActionRecord;
        r[1] = 0;
        FEN_CALL(ReleaseItemByRef);
    }
    FEN_CYCLES(2);
    FEN_CALL(CheckLeaderStateChange);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = r[4];
        FEN_CALL(ApplyCondition42Status);
    }
    r[fen::SP] += kUseFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Entity r0 uses the action slot of its action record's first byte once per
// step the tile gives, after the pre-action roll for kind-1 entities.
FEN_FUNC(RunEntityActionRepeats) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kEntData);
    r[6] = 0; // fired
    FEN_CALL(EntityIsKind1_at_0231A9D4);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = GridKind(r, kRepeatModePool);
        FEN_CALL(FixedKindByteE);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = r[4];
            r[1] = fen::Ld32(r, kRepeatForbiddenText);
            FEN_CALL(LogMessageIfSeen);
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
        fen::St8(r, r[5] + kDataPreRollFired, 0);
        r[0] = r[4];
        FEN_CALL(RollPreActionEffect);
        FEN_CYCLES(3);
        if (r[0] != 0) {
            r[6] = 1;
            fen::St8(r, r[5] + kDataPreRollFired, 1);
        }
        fen::St8(r, r[5] + kDataEntryMoved, 0);
    }
    for (r[7] = 0;; r[7]++) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = 1;
        FEN_CALL(ApplyTileEvent);
        FEN_CYCLES(3);
        if (static_cast<s32>(r[7]) >= static_cast<s32>(r[0])) break;
        fen::OutArg(r, 0, 0);
        r[0] = r[4];
        r[1] = fen::Ld8(r, r[5] + kDataRef0);
        r[2] = 1;
        r[3] = 0;
        FEN_CALL(ResolveSlotEffect);
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL_NTH(EntityExists_at_02319F8C, 1);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
        FEN_CALL(CheckLeaderStateChange);
        FEN_CYCLES(4);
        if (r[0] != 0 || fen::Ld8(r, r[5] + kDataEntryMoved) != 0 || fen::Ld8(r, r[5] + kDataStopA) != 0) break;
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL_NTH(EntityExists_at_02319F8C, 2);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[4];
        r[1] = r[6] == 0 ? 1 : 0;
        FEN_CALL(EffectHandlerHelperA);
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld8(r, r[5] + kDataRef0);
        FEN_CALL(SlotChainMessage);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(ApplyCondition42Status);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The effect roll of condition 31 and, failing that, of flag bit 82, at the
// rate of the pool's global; 1 when one fired.
FEN_FUNC(RollPreActionEffect) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[1] = kRollFlagBit;
    FEN_CALL(EntityBit228Test_at_0231A87C);
    FEN_CYCLES(3);
    r[5] = r[0];
    r[0] = r[4];
    r[1] = kRollCondition;
    FEN_CALL(EntityHasConditionB);
    FEN_CYCLES(5);
    r[6] = r[0];
    r[7] = static_cast<u32>(fen::LdS16(r, fen::Ld32(r, kRollRatePool)));
    r[8] = 0;
    if (r[6] != 0) {
        r[0] = r[7];
        FEN_CALL_NTH(StreamRandPercent, 1);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = r[4];
            FEN_CALL_NTH(PlayEffectLitB, 1);
            FEN_CYCLES(3);
            r[0] = 0, r[1] = r[4], r[2] = 0;
            FEN_CALL_NTH(FormatEntityName, 1);
            FEN_CYCLES(3);
            r[0] = r[4];
            r[1] = fen::Ld32(r, kRollConditionText);
            FEN_CALL_NTH(LogMessageIfSeen, 1);
            r[8] = 1;
        }
    }
    FEN_CYCLES(3);
    if (r[8] == 0 && r[5] != 0) {
        r[0] = r[7];
        FEN_CALL_NTH(StreamRandPercent, 2);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = r[4];
            FEN_CALL_NTH(PlayEffectLitB, 2);
            FEN_CYCLES(3);
            r[0] = 0, r[1] = r[4], r[2] = 0;
            FEN_CALL_NTH(FormatEntityName, 2);
            FEN_CYCLES(3);
            r[0] = r[4];
            r[1] = fen::Ld32(r, kRollFlagText);
            FEN_CALL_NTH(LogMessageIfSeen, 2);
            r[8] = 1;
        }
    }
    FEN_CYCLES(2);
    r[0] = r[8];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
