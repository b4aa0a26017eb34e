// An entity arrives on a tile object: the object is revealed, the actor on
// the tile may avoid it, otherwise it acts with its sound, display and
// message, the owner's mark, its kind's effect, and its removal when used up.
// The effect dispatcher by object kind. What an arriving entity does with the
// object under it: a kind-3 object picked up, a kind-2 object revealed or set
// off by its side rule.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kHeldAvoidTextPool = 0x022EE2FC, kSpecialTextPool = 0x022EE300, kRemovedTextPool = 0x022EE304,
              kRollAvoidTextPool = 0x022EE30C, kForcedChancePool = 0x022EE310, kGenericTextPool = 0x022EE314;
constexpr u32 kAvoidCondition = 38, kAvoidHeldId = 35, kAvoidChance = 50, kRollRange = 100, kAvoidBelow = 15;
constexpr u32 kKindForced = 17, kKindNeverAvoided = 23, kNeverAvoidedRoll = 100;
constexpr u32 kTriggerSound = 284, kKindTextBase = 2897;
constexpr u32 kOwnerMarksOn = 2, kOwnerMarksOff = 1;

constexpr u32 kRate9Pool = 0x022EF460, kAreaWordPool = 0x022EF464, kAmount16Pool = 0x022EF468,
              kWord16Pool = 0x022EF46C, kAmount19Pool = 0x022EF470, kWord19Pool = 0x022EF474;
constexpr u32 kLastKind = 32;

constexpr u32 kArrivalClearCondition = 13, kArrivalNoClearHidden = 3, kArrivalClearAnyway = 111,
              kArrivalClearUnlessHeld = 16, kArrivalRevealCondition = 19;
constexpr u32 kRuleRevealedSide0 = 0, kRuleOtherSides = 1, kRuleSide0 = 2; // the object's owner byte
constexpr u32 kLastArrivalKind = 6;
constexpr u32 kArrivalSaved = kR4 | kR5 | kR6 | kR7 | kR8;

constexpr u32 kTriggerSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;
constexpr u32 kEffectSaved = kR4 | kR5 | kR6 | kR7 | kR8;
} // namespace

// r0 the stepping entity, r1 its tile position; r2 set: the object still
// acts after an avoidance message; r3 0: only the forced checks apply.
FEN_FUNC(TriggerTileObject) {
    FEN_CYCLES(8);
    fen::Push(r, kTriggerSaved | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = fen::LdS16(r, r[5] + 0);
    r[1] = fen::LdS16(r, r[5] + 2);
    FEN_CALL(GridCellLookup);
    FEN_CYCLES(4);
    r[8] = r[0];
    r[9] = fen::Ld32(r, r[8] + kTrObject);
    if (r[9] == 0 || fen::Ld32(r, r[9] + kEntKind) != kKindObject2) {
        r[fen::SP] += 16;
        FEN_POP_RETURN(kTriggerSaved);
    }
    r[0] = r[9];
    FEN_CALL_NTH(EntityDataBlock, 1);
    FEN_CYCLES(3);
    r[10] = r[0];
    r[1] = fen::Ld8(r, r[10] + kTodKind);
    r[0] = 0;
    FEN_CALL_NTH(SetMessageArgWord, 1);
    FEN_CYCLES(8);
    r[11] = fen::Ld32(r, r[8] + kTrOccupant);
    if (r[11] != 0 && fen::Ld32(r, r[11] + kEntKind) != kKindActor) r[11] = 0;
    // The revealed byte before this arrival, kept in the frame.
    fen::St32(r, r[fen::SP] + 12, fen::Ld8(r, r[9] + kEntActive));
    fen::St8(r, r[9] + kEntActive, 1);
    if (r[11] != 0) {
        FEN_CYCLES(2);
        r[0] = r[11];
        FEN_CALL(FocusViewIfUnseen);
        FEN_CYCLES(4);
        u32 message = 0;
        r[0] = fen::Ld8(r, r[10] + kTodKind);
        if (r[7] == 0 || r[0] == kKindForced) {
            r[0] = r[11];
            r[1] = kAvoidCondition;
            FEN_CALL_NTH(EntityHasConditionB, 1);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = fen::LdS16(r, fen::Ld32(r, kForcedChancePool));
                FEN_CALL_NTH(StreamRandPercent, 1);
                FEN_CYCLES(2);
                if (r[0] != 0) {
                    r[0] = 1;
                    r[1] = r[4];
                    r[2] = 0;
                    FEN_CALL_NTH(FormatEntityName, 1);
                    FEN_CALL_NTH(GridKindSpecial, 1);
                    FEN_CYCLES(2);
                    if (r[0] != 0) {
                        message = fen::Ld32(r, kSpecialTextPool);
                    } else {
                        r[0] = r[5];
                        r[1] = 1;
                        FEN_CALL_NTH(RemoveTileObject, 1);
                        message = fen::Ld32(r, kRemovedTextPool);
                    }
                }
            }
        } else {
            FEN_CYCLES(3);
            if (r[0] == kKindNeverAvoided) {
                r[0] = kNeverAvoidedRoll;
            } else {
                r[0] = kRollRange;
                FEN_CALL(StreamRandBelow);
            }
            FEN_CYCLES(3);
            fen::St32(r, r[fen::SP] + 8, r[0]);
            r[0] = r[11];
            r[1] = kAvoidHeldId;
            FEN_CALL(EntityHoldsId_at_022EE318);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                message = fen::Ld32(r, kHeldAvoidTextPool);
            } else {
                r[0] = r[11];
                r[1] = kAvoidCondition;
                FEN_CALL_NTH(EntityHasConditionB, 2);
                FEN_CYCLES(2);
                if (r[0] != 0) {
                    r[0] = kAvoidChance;
                    FEN_CALL_NTH(StreamRandPercent, 2);
                    FEN_CYCLES(2);
                    if (r[0] != 0) {
                        r[0] = 1;
                        r[1] = r[4];
                        r[2] = 0;
                        FEN_CALL_NTH(FormatEntityName, 2);
                        FEN_CALL_NTH(GridKindSpecial, 2);
                        FEN_CYCLES(2);
                        if (r[0] != 0) {
                            message = fen::Ld32(r, kSpecialTextPool);
                        } else {
                            r[0] = r[5];
                            r[1] = 1;
                            FEN_CALL_NTH(RemoveTileObject, 2);
                            message = fen::Ld32(r, kRemovedTextPool);
                        }
                    }
                }
            }
            FEN_CYCLES(6);
            const u32 threshold =
                fen::Ld32(r, r[fen::SP] + 12) == 1 || fen::Ld8(r, ModeState(r) + kMsHiddenDrawn) != 0 ? 0
                                                                                                      : kAvoidBelow;
            if (static_cast<s32>(fen::Ld32(r, r[fen::SP] + 8)) < static_cast<s32>(threshold) && message == 0)
                message = fen::Ld32(r, kRollAvoidTextPool);
        }
        if (message != 0) {
            FEN_CYCLES(3);
            fen::St32(r, r[fen::SP] + 8, message);
            r[0] = r[5];
            FEN_CALL_NTH(EntityNearViewCentre, 1);
            FEN_CYCLES(2);
            if (r[0] != 0) FEN_CALL_NTH(DrawGridView, 1);
            FEN_CYCLES(4);
            r[0] = r[4];
            r[1] = r[11];
            r[2] = fen::Ld32(r, r[fen::SP] + 8);
            FEN_CALL(LogMessageIfSeen2);
            FEN_CYCLES(2);
            if (r[6] == 0) {
                r[fen::SP] += 16;
                FEN_POP_RETURN(kTriggerSaved);
            }
        }
    }
    // The activation.
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL_NTH(EntityNearViewCentre, 2);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 0;
        r[1] = kTriggerSound;
        FEN_CALL(PlaySoundIfSet);
        FEN_CALL_NTH(DrawGridView, 2);
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld8(r, r[10] + kTodKind);
        FEN_CALL(TileObjectEffectAnim);
        FEN_CYCLES(2);
        r[0] = r[9];
        FEN_CALL_NTH(EntityDataBlock, 2);
        FEN_CYCLES(3);
        r[10] = r[0];
        r[1] = fen::Ld8(r, r[10] + kTodKind);
        r[0] = 0;
        FEN_CALL_NTH(SetMessageArgWord, 2);
        FEN_CYCLES(6);
        if (fen::Ld8(r, ModeState(r) + kMsDisplay1A23E) == 0)
            r[1] = (fen::Ld8(r, r[10] + kTodKind) + kKindTextBase) & 0xFFFF;
        else
            r[1] = fen::Ld32(r, kGenericTextPool);
        r[0] = r[4];
        FEN_CALL(LogMessageIfSeen);
    }
    FEN_CYCLES(3);
    if (r[11] != 0) {
        r[0] = fen::Ld8(r, r[10] + kTodOwner);
        if (r[0] == kOwnerMarksOn || r[0] == kOwnerMarksOff) {
            FEN_CYCLES(3);
            r[1] = r[0] == kOwnerMarksOn ? 1 : 0;
            r[0] = r[11];
            FEN_CALL(MarkByte9ByFlag);
        }
    }
    FEN_CYCLES(8);
    fen::OutArg(r, 0, r[5]);
    fen::OutArg(r, 1, fen::Ld8(r, r[10] + kTodKind));
    fen::OutArg(r, 2, 0);
    r[0] = r[9];
    r[1] = r[4];
    r[2] = r[11];
    r[3] = r[8];
    FEN_CALL(TileObjectEffect);
    FEN_CYCLES(2);
    r[7] = r[0];
    r[0] = r[11];
    FEN_CALL(EntityExists_at_022EE348);
    FEN_CYCLES(2);
    if (r[0] == 1) {
        r[0] = r[11];
        FEN_CALL(ApplyPendingPoints);
    }
    FEN_CYCLES(2);
    if (r[7] != 0) {
        r[0] = r[5];
        r[1] = 1;
        FEN_CALL_NTH(RemoveTileObject, 3);
    }
    FEN_CYCLES(2);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kTriggerSaved);
}

// The effect of object kind (stack word 1) for the object r0 that stepper r1
// set off with the actor r2 (or 0) on tile r3 at position (stack word 0);
// stack word 2 is 1 when a kind-23 object chose the kind. 1 when the object
// is used up.
FEN_FUNC(TileObjectEffect) {
    FEN_CYCLES(8);
    fen::Push(r, kEffectSaved | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = 0;
    r[12] = fen::InArg<u8>(r, f, 1);
    if (r[12] > kLastKind) {
        r[0] = r[8];
        r[fen::SP] += 8;
        FEN_POP_RETURN(kEffectSaved);
    }
    const u32 position = fen::InArg(r, f, 0);
    // Most kinds act on (stepper, actor); some only with an actor there.
    r[0] = r[5];
    r[1] = r[6];
    switch (r[12]) {
    case 0:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31: break;
    case 1: FEN_CALL(TileEffectStatShift); break;
    case 2: FEN_CALL(TileEffectFixHeldRecord); break;
    case 3: FEN_CALL(TileEffectConvertRecords); break;
    case 4:
        r[1] = position;
        FEN_CALL(TileEffectSpawnNear);
        r[8] = 1;
        break;
    case 5:
    case 32:
        r[2] = r[7];
        r[3] = fen::InArg<u8>(r, f, 2);
        FEN_CALL(TileEffectDropEntity);
        break;
    case 6:
        if (r[6] == 0) break;
        r[2] = 0;
        r[3] = 0;
        FEN_CALL(WarpEntityToRandomTile);
        break;
    case 7:
        if (r[6] == 0) break;
        r[0] = 8;
        FEN_CALL_NTH(StreamRandBelow, 1);
        r[2] = r[0];
        r[0] = r[4];
        r[1] = r[6];
        FEN_CALL(KnockBackEntity);
        break;
    case 8:
        if (r[6] == 0) break;
        r[2] = 1;
        r[3] = 0;
        FEN_CALL(SetStatusD0_D);
        break;
    case 9:
        if (r[6] == 0) break;
        r[0] = r[6];
        r[1] = fen::Ld32(r, kRate9Pool);
        r[2] = 1;
        FEN_CALL(StreamRandChance);
        r[2] = r[0];
        r[0] = r[5];
        r[1] = r[6];
        r[3] = 1;
        FEN_CALL(SetStatusBD_Turns);
        break;
    case 10:
        if (r[6] == 0) break;
        r[2] = 1;
        r[3] = 1;
        FEN_CALL(SetStatus119);
        break;
    case 11:
        r[2] = 0;
        FEN_CALL(MarkRandomRecord124);
        break;
    case 12:
        if (r[6] == 0) break;
        r[2] = 1;
        r[3] = 0;
        FEN_CALL(SetStatusBF_A);
        break;
    case 13:
    case 14:
        // Without an actor there is no position to strike from.
        if (r[6] == 0) break;
        fen::OutArg(r, 0, 0);
        fen::OutArg(r, 1, fen::Ld32(r, kAreaWordPool));
        r[2] = r[6] + kEntTileX;
        r[3] = r[12] == 13 ? 1 : 2;
        FEN_CALL(PatternTileStrike);
        break;
    case 15: FEN_CALL(TileEffectClearEntry); break;
    case 16:
    case 19:
        if (r[6] == 0) break;
        r[0] = r[6];
        r[1] = fen::LdS16(r, fen::Ld32(r, r[12] == 16 ? kAmount16Pool : kAmount19Pool));
        r[3] = fen::Ld32(r, r[12] == 16 ? kWord16Pool : kWord19Pool);
        r[2] = r[12] == 16 ? 15 : 10;
        FEN_CALL(BuildEffectRecord);
        break;
    case 17:
        r[2] = 0;
        FEN_CALL(ResetStageFields);
        break;
    case 18:
        r[1] = position;
        FEN_CALL(TileEffectItemsToEntities);
        r[8] = 1;
        break;
    case 20: FEN_CALL(TileEffectPointsCut); break;
    case 21: FEN_CALL(TileEffectRecordAndStatus); break;
    case 22: FEN_CALL(TileEffectThrowHeld); break;
    case 23:
        fen::OutArg(r, 0, position);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[6];
        r[3] = r[7];
        FEN_CALL(TileEffectRandomKind);
        break;
    case 24:
        r[1] = position;
        FEN_CALL(TileEffectSpawnGroup);
        r[8] = 1;
        break;
    default: FEN_BAD_JUMP(r[12]);
    }
    FEN_CYCLES(2);
    r[0] = r[8];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kEffectSaved);
}

// Entity r0 has arrived on its tile: under condition 13 it may clear the
// pending mark around it; a kind-3 object is picked up; a kind-2 object is
// revealed to a side-0 entity under condition 19 (not set off in the same
// arrival) and set off by the object's rule: 0 side 0 once revealed, 1 the
// other sides, 2 side 0.
FEN_FUNC(HandleTileObjectUnder) {
    FEN_CYCLES(5);
    fen::Push(r, kArrivalSaved | kLr);
    r[4] = r[0];
    FEN_CALL(EntityExists_at_0230558C);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kArrivalSaved);
    r[0] = r[4];
    FEN_CALL(CallWithEntityXY);
    FEN_CYCLES(4);
    r[5] = r[0]; // the tile
    r[0] = r[4];
    r[1] = kArrivalClearCondition;
    FEN_CALL_NTH(EntityHasConditionB, 1);
    FEN_CYCLES(3);
    if (r[0] != 0 && fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataHidden) != kArrivalNoClearHidden) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = kArrivalClearAnyway;
        FEN_CALL(EntityHasCondition);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = r[4];
            r[1] = kArrivalClearUnlessHeld;
            FEN_CALL(EntityFlags62);
            FEN_CYCLES(2);
            r[0] = r[0] == 0 ? 1 : 0;
        }
        if (r[0] != 0) {
            FEN_CYCLES(2);
            r[0] = r[4] + kEntTileX;
            FEN_CALL(FinishDeferredTile);
        }
    }
    FEN_CYCLES(3);
    r[6] = fen::Ld32(r, r[5] + kTrObject);
    if (r[6] == 0) FEN_POP_RETURN(kArrivalSaved);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[6] + kEntKind);
    if (r[0] > kLastArrivalKind) FEN_POP_RETURN(kArrivalSaved);
    switch (r[0]) {
    case kKindObject3:
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL(PickUpTileObject);
        FEN_POP_RETURN(kArrivalSaved);
    case kKindObject2: break;
    case 0:
    case 1:
    case 4:
    case 5:
    case 6: FEN_POP_RETURN(kArrivalSaved);
    default: FEN_BAD_JUMP(r[0]);
    }
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL(EntityDataBlock);
    FEN_CYCLES(4);
    r[7] = r[0]; // the object's data block
    r[8] = 0;    // revealed by this arrival
    if (fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataSide) == 0) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = kArrivalRevealCondition;
        FEN_CALL_NTH(EntityHasConditionB, 2);
        FEN_CYCLES(2);
        if (r[0] != 0 && fen::Ld8(r, r[6] + kEntActive) == 0) {
            FEN_CYCLES(3);
            fen::St8(r, r[6] + kEntActive, 1);
            r[0] = 1;
            FEN_CALL(DrawGridView);
            r[8] = 1;
        }
    }
    FEN_CYCLES(5);
    const u32 side = fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataSide);
    bool fire = false;
    switch (fen::Ld8(r, r[7] + kTodOwner)) {
    case kRuleRevealedSide0: fire = fen::Ld8(r, r[6] + kEntActive) != 0 && side == 0; break;
    case kRuleOtherSides: fire = side != 0; break;
    case kRuleSide0: fire = side == 0; break;
    default: break;
    }
    if (fire && r[8] == 0) {
        FEN_CYCLES(5);
        r[0] = r[4];
        r[1] = r[4] + kEntTileX;
        r[2] = 0;
        r[3] = 1;
        FEN_CALL(TriggerTileObject);
    }
    FEN_POP_RETURN(kArrivalSaved);
}
