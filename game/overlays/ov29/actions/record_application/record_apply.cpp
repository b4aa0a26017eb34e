// A user entity applying a game record to a target: the take-over into the
// target's held record, the icon and marked-record step, the category gates,
// the effect chosen by the record's id, and the finish with the id-list
// restore of a party target. In use on a target (r0 non-zero) the paths
// without an effect hand the pair to the point-damage forwarder instead of
// logging.
#include "game/declarations/main.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kTakeBoundPool = 0x0231C6C0, kTakeSoundPool = 0x0231C6C4, kTakeText = 0x0231C6C8,
              kMarkedText = 0x0231C6CC, kMarkedAmountPool = 0x0231C6D0, kFallbackWordPool = 0x0231C6D4,
              kNoEffectAmountPool = 0x0231C6D8, kNoEffectText = 0x0231C6DC, kQuietIdPool = 0x0231C6E0;
// The ids around which 401..403, 405..407, ... 425 and above reach the range path.
constexpr u32 kRangeIdPools[7] = {0x0231C6E4, 0x0231C6E8, 0x0231C6EC, 0x0231C6F0, 0x0231C6F4, 0x0231C6F8, 0x0231C6FC};
constexpr u32 kRangeAmountPool = 0x0231CBBC, kRestoreListPool = 0x0231CBC0, kRestoreAmountPool = 0x0231CBC4;
// The cases' words.
constexpr u32 kDefIdPool = 0x0231C700, kDamageWordPool = 0x0231C720;
// The amounts of ids 1 to 6 and 9, and of the damage ids 7, 8 and 10.
constexpr u32 kDefAmountPools[7] = {0x0231C704, 0x0231C708, 0x0231C70C, 0x0231C710,
                                    0x0231C714, 0x0231C718, 0x0231C728};
constexpr u32 kDamage7Pool = 0x0231C724, kDamage8Pool = 0x0231C71C, kDamage10Pool = 0x0231C72C;
constexpr u32 kPoints70Pool = 0x0231C730, kMax70Pool = 0x0231C734, kPoints71Pool = 0x0231C738,
              kMax71Pool = 0x0231C73C, kMax77Pool = 0x0231C740, kRate84Pool = 0x0231C744, kText85 = 0x0231C748,
              kRefill99Pool = 0x0231C74C, kRaise1APool = 0x0231C750, kRaise1BPool = 0x0231C754,
              kRaise1CPool = 0x0231C758, kRaise1DPool = 0x0231C75C, kColumnPool = 0x0231C760,
              kColumn136Pool = 0x0231C764, kText106 = 0x0231CBAC, kDamage117Pool = 0x0231CBB0, kText169 = 0x0231CBB4,
              kText180 = 0x0231CBB8;

constexpr u32 kTakeRangeFirst = 400, kLastTableId = 182, kRangeFirst = 400, kRangeLast = 424;
constexpr u32 kCategoryTakeNever = 0, kCategoryTwo = 2, kCategoryTakeNeverB = 1, kCategoryRange = 4,
              kCategoryPathA = 5, kCategoryPathB = 10;
constexpr u32 kTakeCondition = 2, kRestoreBit = 93, kBoxWait = 10;
constexpr u32 kDamageWord117 = 624, kDefInstWord = 256, kColumn136 = 255;

// The frame: outgoing stack words, one scratch byte per fallback site, a
// DefInst per case of the DefInst family.
constexpr u32 kScratch = 0x18, kInsts = 0x28, kFrame = 0x60;
enum Scratch : u32 { kScMarked, kScNoEffect, kScRange, kScCategory, kSc169, kSc170, kSc171, kSc172, kSc180, kSc182 };

u32 PoolS16(u32* r, u32 pool) { return static_cast<u32>(fen::LdS16(r, fen::Ld32(r, pool))); }
} // namespace

// The point-damage forwarder on the pair with the amount of pool word P and a
// scratch byte of the frame.
#define FALLBACK(pool, scratch, nth)                                              \
    do {                                                                          \
        FEN_CYCLES(12);                                                           \
        r[0] = r[7];                                                              \
        r[1] = r[8];                                                              \
        r[2] = PoolS16(r, pool);                                                  \
        r[3] = 1;                                                                 \
        fen::OutArg(r, 0, r[fen::SP] + kScratch + (scratch));                     \
        fen::OutArg(r, 1, 0);                                                     \
        fen::OutArg(r, 2, fen::Ld32(r, kFallbackWordPool));                       \
        for (u32 fenWord = 3; fenWord < 6; fenWord++) fen::OutArg(r, fenWord, 0); \
        FEN_CALL_NTH(ApplyAmountOutcomeCat3, nth);                                \
    } while (0)
// The same forwarder with no scratch byte and the id's own word.
#define DAMAGE(amount, word, nth)                                                 \
    do {                                                                          \
        FEN_CYCLES(12);                                                           \
        const u32 fenAmount = (amount), fenWord2 = (word);                        \
        r[0] = r[7];                                                              \
        r[1] = r[8];                                                              \
        r[2] = fenAmount;                                                         \
        r[3] = 1;                                                                 \
        fen::OutArg(r, 0, 0);                                                     \
        fen::OutArg(r, 1, 0);                                                     \
        fen::OutArg(r, 2, fenWord2);                                              \
        for (u32 fenWord = 3; fenWord < 6; fenWord++) fen::OutArg(r, fenWord, 0); \
        FEN_CALL_NTH(ApplyAmountOutcomeCat3, nth);                                \
    } while (0)
// A case routine called with the user and the target.
#define PAIR(callee, nth)          \
    do {                           \
        FEN_CYCLES(3);             \
        r[0] = r[7];               \
        r[1] = r[8];               \
        FEN_CALL_NTH(callee, nth); \
    } while (0)
#define PAIR2(callee, nth, a2, a3)            \
    do {                                      \
        FEN_CYCLES(4);                        \
        const u32 fenA2 = (a2), fenA3 = (a3); \
        r[0] = r[7];                          \
        r[1] = r[8];                          \
        r[2] = fenA2;                         \
        r[3] = fenA3;                         \
        FEN_CALL_NTH(callee, nth);            \
    } while (0)
// RaiseEntityGauge and AdjustEntityPoints: two amounts and a stacked message flag.
#define AMOUNTS(callee, nth, a2, a3, flag)    \
    do {                                      \
        FEN_CYCLES(5);                        \
        const u32 fenA2 = (a2), fenA3 = (a3); \
        r[0] = r[7];                          \
        r[1] = r[8];                          \
        r[2] = fenA2;                         \
        r[3] = fenA3;                         \
        fen::OutArg(r, 0, (flag));            \
        FEN_CALL_NTH(callee, nth);            \
    } while (0)
// The category of the record's id, asked anew.
#define CATEGORY(nth)                                              \
    do {                                                           \
        FEN_CYCLES(3);                                             \
        r[0] = static_cast<u32>(fen::LdS16(r, r[9] + kGameRecId)); \
        FEN_CALL_NTH(GameStateVeneerA, nth);                       \
    } while (0)

// On-target flag r0, no-take flag r1, passed value r2, user r3, target and
// record on the stack.
FEN_FUNC(ApplyGameRecToEntity) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    r[9] = fen::InArg(r, f, 1);
    u32 take = 0, id = 0;

    if (r[4] == 0 || r[5] != 0) goto preEffect;
    // The take-over: the target keeps the record instead of its effect.
    r[11] = fen::Ld32(r, r[8] + kEntData);
    r[0] = r[8];
    FEN_CALL(EntityByteBCCheck);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[7], r[1] = r[8] + kEntTileX, r[2] = r[9], r[3] = 0;
        FEN_CALL_NTH(DropRecordNearPos, 1);
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[11] + kDataSide) != 0) {
        CATEGORY(1);
        take = 0;
        if (r[0] != kCategoryTakeNever) {
            CATEGORY(2);
            if (r[0] != kCategoryTwo) {
                CATEGORY(3);
                take = r[0] != kCategoryTakeNeverB ? 1 : 0;
            }
        }
        CATEGORY(4);
        FEN_CYCLES(6);
        id = static_cast<u32>(fen::LdS16(r, r[9] + kGameRecId));
        if (r[0] == kCategoryRange && static_cast<s32>(id) >= static_cast<s32>(kTakeRangeFirst) &&
            static_cast<s32>(id) <= static_cast<s32>(fen::Ld32(r, kTakeBoundPool)))
            take = 0;
    } else {
        CATEGORY(5);
        FEN_CYCLES(2);
        if (r[0] == kCategoryTwo) {
            take = 0;
        } else {
            r[0] = r[8];
            r[1] = kTakeCondition;
            FEN_CALL(EntityHasConditionB);
            take = r[0];
        }
    }
    r[10] = take;
    r[0] = r[8];
    FEN_CALL(EntityStatusBlockTest);
    FEN_CYCLES(4);
    if (r[0] != 0) r[10] = 0;
    if (r[10] == 0 || (fen::Ld8(r, r[11] + kDataHeldItem + kGameRecFlags) & kIrInUse) != 0) goto preEffect;
    if (fen::Ld8(r, r[11] + kDataSide) == 0) {
        FEN_CALL(GameRecsFull);
        FEN_CYCLES(2);
        if (r[0] != 0) goto preEffect;
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[11] + kDataKeep) == 1) {
        r[0] = r[7], r[1] = r[8] + kEntTileX, r[2] = r[9], r[3] = 0;
        FEN_CALL_NTH(DropRecordNearPos, 2);
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    r[0] = fen::Ld32(r, kTakeSoundPool);
    FEN_CALL(PlaySoundId);
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = r[9];
    FEN_CALL_NTH(ShowMessageArg, 1);
    FEN_CYCLES(3);
    r[0] = 0, r[1] = r[8], r[2] = 0;
    FEN_CALL_NTH(FormatEntityName, 1);
    FEN_CYCLES(3);
    r[0] = r[7], r[1] = r[8], r[2] = fen::Ld32(r, kTakeText);
    FEN_CALL_NTH(LogMessageIfSeen2, 1);
    FEN_CYCLES(8);
    fen::St16(r, r[11] + kDataHeldItem, fen::Ld16(r, r[9]));
    fen::St16(r, r[11] + kDataHeldItem + kGameRecValue, fen::Ld16(r, r[9] + kGameRecValue));
    fen::St16(r, r[11] + kDataHeldItem + kGameRecId, fen::Ld16(r, r[9] + kGameRecId));
    if (fen::Ld8(r, r[11] + kDataSide) == 0) {
        r[0] = r[11];
        FEN_CALL(PartyRecordSync);
    }
    FEN_CYCLES(2);
    r[0] = r[8];
    FEN_CALL(EntityTurnUpkeep);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);

preEffect:
    FEN_CYCLES(3);
    if (r[4] != 0) {
        r[0] = r[8];
        r[1] = r[9];
        FEN_CALL(ObjectEffectFromEntityA);
        FEN_CYCLES(2);
        r[0] = r[7];
        r[1] = r[8];
        FEN_CALL(MarkByte9BySide);
    }
    FEN_CYCLES(3);
    if ((fen::Ld8(r, r[9]) & kIrFixed) != 0) {
        r[0] = 0;
        r[1] = r[9];
        FEN_CALL_NTH(ShowMessageArg, 2);
        FEN_CYCLES(3);
        r[0] = r[7], r[1] = r[8], r[2] = fen::Ld32(r, kMarkedText);
        FEN_CALL_NTH(LogMessageIfSeen2, 2);
        FEN_CYCLES(2);
        if (r[4] != 0) {
            FALLBACK(kMarkedAmountPool, kScMarked, 1);
            FEN_CYCLES(2);
            r[0] = r[7];
            FEN_CALL_NTH(ApplyPendingPoints, 1);
            r[fen::SP] += kFrame;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
    }
    FEN_CYCLES(2);
    if (r[4] == 0) {
        r[0] = r[8];
        r[1] = r[9];
        FEN_CALL(ObjectEffectFromEntityB);
    }
    FEN_CYCLES(3);
    r[0] = r[7];
    r[1] = r[9];
    FEN_CALL(NoteGoalObjectIfAllowed);

    // The category gates.
    CATEGORY(6);
    if (r[0] == kCategoryTwo) AMOUNTS(RaiseEntityGauge, 1, 5, 0, 0);
    CATEGORY(7);
    if (r[0] == kCategoryPathA) goto categoryPath;
    CATEGORY(8);
    if (r[0] == kCategoryPathB) goto categoryPath;

    // The selection by id.
    FEN_CYCLES(6);
    id = static_cast<u32>(fen::LdS16(r, r[9] + kGameRecId));
    if (static_cast<s32>(id) < 0) goto noEffect;
    if (id > kLastTableId) {
        if (id < kRangeFirst) {
            if (id == fen::Ld32(r, kQuietIdPool)) goto finish;
            goto noEffect;
        }
        if (id <= kRangeLast && ((id - kRangeFirst) & 3) == 0) goto rangePath;
        {
            const u32 group = id > kRangeLast ? 6 : (id - kRangeFirst) >> 2;
            const u32 v = fen::Ld32(r, kRangeIdPools[group]);
            if (id == v || id == v - 1 || id == v + 1) goto rangePath;
        }
        goto noEffect;
    }
    FEN_CYCLES(4);
    switch (id) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 9: {
        // The record's definition applied with the id's amount and count.
        const u32 k = id == 9 ? 6 : id - 1;
        FEN_CYCLES(4);
        r[0] = r[fen::SP] + kInsts + 8 * k;
        r[1] = fen::Ld32(r, kDefIdPool);
        FEN_CALL(DefInstInit);
        FEN_CYCLES(8);
        r[0] = r[7];
        r[1] = r[8];
        r[2] = r[fen::SP] + kInsts + 8 * k;
        r[3] = PoolS16(r, kDefAmountPools[k]);
        fen::OutArg(r, 0, kDefInstWord);
        fen::OutArg(r, 1, id);
        FEN_CALL(ResolveOutcomeAndFinishB);
        break;
    }
    case 7: DAMAGE(PoolS16(r, kDamage7Pool), fen::Ld32(r, kDamageWordPool), 2); break;
    case 8: DAMAGE(PoolS16(r, kDamage8Pool), fen::Ld32(r, kDamageWordPool), 3); break;
    case 10: DAMAGE(PoolS16(r, kDamage10Pool), fen::Ld32(r, kDamageWordPool), 4); break;
    case 69: PAIR2(ApplyStatusSetterA, 1, 1, r[6]); break;
    case 70: AMOUNTS(AdjustEntityPoints, 1, PoolS16(r, kPoints70Pool), PoolS16(r, kMax70Pool), 1); break;
    case 71: AMOUNTS(AdjustEntityPoints, 2, PoolS16(r, kPoints71Pool), PoolS16(r, kMax71Pool), 1); break;
    case 72: PAIR(SetStatusF1To3, 1); break;
    case 74: PAIR2(SetStatusF1To1, 1, 0, 0); break;
    case 75: PAIR2(LowerLevelBy, 1, 1, r[3]); break;
    case 76: PAIR2(SetStatusF1To2, 1, 0, r[3]); break;
    case 77: AMOUNTS(AdjustEntityPoints, 3, 0, PoolS16(r, kMax77Pool), 1); break;
    case 78: PAIR(ClearStatusBFIfValue1, 1); break;
    case 79: PAIR(EmptyEntityGauge, 1); break;
    case 80: PAIR2(StatusSetterForward, 1, 0, 1); break;
    case 81: PAIR(ClearStatusBFIfValue2Or3, 1); break;
    case 82: PAIR(ClearStatusBFIfValue4, 1); break;
    case 83: PAIR2(SetStatusD0_D, 1, 1, 0); break;
    case 84:
        FEN_CYCLES(4);
        r[0] = r[8];
        r[1] = fen::Ld32(r, kRate84Pool);
        r[2] = 1;
        FEN_CALL(StreamRandChance);
        PAIR2(SetStatusBD_Turns, 1, r[0], 1); // the drawn turns, read before r0 is set
        break;
    case 85: PAIR2(LogMessageIfSeen2, 3, fen::Ld32(r, kText85), r[3]); break;
    case 86: PAIR2(WarpEntityToRandomTile, 1, 0, 0); break;
    case 87: PAIR2(ApplyToTargetOrFrontEntity, 1, r[4], r[3]); break;
    case 88: PAIR(RaiseDataEntryByte7, 1); break;
    case 89: AMOUNTS(RaiseLevelBy, 1, 1, 1, 1); break;
    case 90: PAIR(SetStatusBD_A, 1); break;
    case 91: PAIR(SetStatusC4_6, 1); break;
    case 92: PAIR2(ApplyStatusSetterA, 2, 1, 0); break;
    case 93: AMOUNTS(RaiseLevelBy, 2, 5, 1, 1); break;
    case 94: PAIR(AdjustTargetHalfword28Pair, 1); break;
    case 95: PAIR2(WarpEntityToRandomTile, 2, 4, 0); break;
    case 96: PAIR(StatusSetterWithArgAPair, 1); break;
    case 97: PAIR(SetStatusEFTo1, 1); break;
    case 99: PAIR2(RefillDefInstCounts, 1, fen::Ld32(r, kRefill99Pool), 0); break;
    case 100: PAIR2(RaiseDataByte1A, 1, PoolS16(r, kRaise1APool), r[3]); break;
    case 101: PAIR2(RaiseDataByte1B, 1, PoolS16(r, kRaise1BPool), r[3]); break;
    case 102: PAIR2(RaiseDataByte1C, 1, PoolS16(r, kRaise1CPool), r[3]); break;
    case 103:
        FEN_CYCLES(4);
        r[0] = r[8];
        r[1] = 10;
        r[2] = 0;
        FEN_CALL(AddToValue0E);
        break;
    case 104: PAIR(SetStatusF1To4, 1); break;
    case 106:
        PAIR(SetStatusEFTo4, 1);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = 0, r[1] = r[8], r[2] = 0;
            FEN_CALL_NTH(FormatEntityName, 2);
            PAIR2(LogMessageIfSeen2, 4, fen::Ld32(r, kText106), r[3]);
        }
        break;
    case 107: PAIR(WarpTargetWithMessage, 1); break;
    case 108: PAIR2(RaiseDataByte1D, 1, PoolS16(r, kRaise1DPool), r[3]); break;
    case 109: AMOUNTS(RaiseEntityGauge, 2, 50, 5, 1); break;
    case 110: AMOUNTS(RaiseEntityGauge, 3, 100, 10, 1); break;
    case 111: PAIR(ApplyRandomOfFiveEffects, 1); break;
    case 112: AMOUNTS(RaiseEntityGauge, 4, 999, 10, 1); break;
    case 113: AMOUNTS(RaiseEntityGauge, 5, 50, 5, 1); break;
    case 114: AMOUNTS(RaiseEntityGauge, 6, 10, 0, 1); break;
    case 115: AMOUNTS(RaiseEntityGauge, 7, 999, 50, 1); break;
    case 116: PAIR(ApplyIfId292Or892, 1); break;
    case 117: DAMAGE(PoolS16(r, kDamage117Pool), kDamageWord117, 5); break;
    case 118: PAIR(SetModeByte40C8ForSideZero, 1); break;
    case 119:
    case 120:
    case 121:
    case 122:
    case 123:
    case 124:
    case 125:
    case 126:
    case 127:
    case 128:
    case 129:
    case 130:
    case 131:
    case 132:
    case 133:
    case 134:
    case 135: PAIR2(RaiseDataHalfword0E, 1, id - 118, PoolS16(r, kColumnPool)); break;
    case 136: PAIR2(RaiseDataHalfword0E, 2, kColumn136, PoolS16(r, kColumn136Pool)); break;
    case 137: PAIR(PointsChangeWithIdFollowUp, 1); break;
    case 167: PAIR(ReloadGridAppearance, 1); break;
    case 168: PAIR2(SetStatusF1To1, 2, 0, 0); break;
    case 169:
    case 170:
    case 171:
    case 172:
        FEN_CYCLES(2);
        if (r[4] != 0) {
            FALLBACK(kNoEffectAmountPool, kSc169 + (id - 169), 6);
        } else {
            r[0] = 0, r[1] = r[8], r[2] = 0;
            FEN_CALL_NTH(FormatEntityName, 3);
            PAIR2(LogMessageIfSeen2, 5, fen::Ld32(r, kText169), r[3]);
        }
        break;
    case 179: PAIR(EntityIdChangeWithMessage, 1); break;
    case 180:
        FEN_CYCLES(2);
        if (r[4] != 0)
            FALLBACK(kNoEffectAmountPool, kSc180, 7);
        else
            PAIR2(LogMessageIfSeen2, 6, fen::Ld32(r, kText180), r[3]);
        break;
    case 182:
        FEN_CYCLES(2);
        if (r[4] != 0) {
            FALLBACK(kNoEffectAmountPool, kSc182, 8);
        } else {
            r[0] = r[7];
            FEN_CALL(CheckTileAboveEntity);
        }
        break;
    default:
        // 0, 11..68, 73, 98, 105, 138..166, 173..178 and 181: no case of their own.
        goto noEffect;
    }
    goto finish;

noEffect:
    FEN_CYCLES(2);
    if (r[4] != 0) {
        FALLBACK(kNoEffectAmountPool, kScNoEffect, 9);
    } else {
        PAIR2(LogMessageIfSeen2, 7, fen::Ld32(r, kNoEffectText), r[3]);
    }
    goto finish;
rangePath:
    FEN_CYCLES(2);
    if (r[4] != 0) {
        FALLBACK(kRangeAmountPool, kScRange, 10);
    } else {
        PAIR2(LogMessageIfSeen2, 8, fen::Ld32(r, kNoEffectText), r[3]);
    }
    goto finish;
categoryPath:
    FEN_CYCLES(2);
    if (r[4] != 0) {
        FALLBACK(kNoEffectAmountPool, kScCategory, 11);
    } else {
        PAIR2(LogMessageIfSeen2, 9, fen::Ld32(r, kNoEffectText), r[3]);
    }

finish:
    // A party target with flag bit 93 gets points back for the ids of the list.
    FEN_CYCLES(3);
    r[0] = r[8];
    FEN_CALL(EntityExists_at_0231CBC8);
    FEN_CYCLES(4);
    if (r[0] != 0) {
        r[11] = fen::Ld32(r, r[8] + kEntData);
        r[10] = static_cast<u32>(fen::LdS16(r, r[9] + kGameRecId));
        if (fen::Ld8(r, r[11] + kDataSide) == 0) {
            r[0] = r[11] + kDataStatsBits;
            r[1] = kRestoreBit;
            FEN_CALL(WordBitsTest);
            FEN_CYCLES(3);
            if (r[0] != 0) {
                for (r[1] = fen::Ld32(r, kRestoreListPool); fen::Ld16(r, r[1]) != 0; r[1] += 2) {
                    FEN_CYCLES(5);
                    if (fen::Ld16(r, r[1]) != r[10]) continue;
                    r[0] = kBoxWait;
                    FEN_CALL(WaitMessageBoxFree);
                    AMOUNTS(AdjustEntityPoints, 4, fen::Ld32(r, fen::Ld32(r, kRestoreAmountPool)), 0, 1);
                    break;
                }
            }
        }
    }
    FEN_CYCLES(2);
    r[0] = r[7];
    FEN_CALL_NTH(ApplyPendingPoints, 2);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

#undef FALLBACK
#undef DAMAGE
#undef PAIR
#undef PAIR2
#undef AMOUNTS
#undef CATEGORY
