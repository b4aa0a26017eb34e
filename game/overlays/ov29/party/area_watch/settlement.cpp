// Settling the area amounts between the party and a watcher: the offer of
// +0x7C0 (added to the slot word, the class items on the marked tiles get
// the watcher's flag), the payment of what is owed (+0x7C4 - +0x7BC, taken
// from the slot word, the class items outside lose the flag), the
// cancellation that closes the arrangement, and both run from a talk.
#include "game/declarations/hooks.h"
#include "game/main/state/layout.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kOfferedWordPool = 0x022F69F0, kOfferPercentPool = 0x022F69F4;
constexpr u32 kScaledOfferMessagePool = 0x022F69F8, kOfferQuestionPool = 0x022F69FC, kOfferSoundPool = 0x022F6A00,
              kOfferClosingMessagePool = 0x022F6A08;
constexpr u32 kPaymentPercentPool = 0x022F6C90, kScaledPaymentMessagePool = 0x022F6C94,
              kPaymentQuestionPool = 0x022F6C98, kNotEnoughMessagePool = 0x022F6C9C, kPaymentSoundPool = 0x022F6CA0,
              kPaidMessagePool = 0x022F6CA8, kPaymentGameStatePool = 0x022F6CA4;
constexpr u32 kCancelMessagePool = 0x022F6E10, kCancelGameStatePool = 0x022F6E14;
constexpr u32 kTalkNotPaidMessagePool = 0x022F67CC, kTalkSettledMessage = 0xE50;

constexpr u32 kScalingCondition = 62, kPercent = 100;
constexpr u32 kTileMarkedArea = 0x20, kTileObject = 0x10;
constexpr u32 kItemWatched = 2;
constexpr u32 kMsOfferRect = kMsEventFields; // s32 first column, first row, last column, last row
constexpr u32 kPaid = 0, kNotPaid = 1, kNotEnough = 2;
constexpr u32 kHeldItemId = 0x66;

// Frames: the record at SP + 8 after two words of outgoing arguments; the
// offer's tile position and item copy after it.
constexpr u32 kRecord = 8, kOfferTile = 24, kOfferCopy = 28, kSettleFrame = 40;
} // namespace

// The amount in r0 scaled by the percentage word behind the pool, rounded
// up: ceil(P * (A << 8) / 100 / 256). Expanded in each routine, so that the
// calls are that routine's own.
#define SCALE_AMOUNT(percentPool)                                                           \
    do {                                                                                    \
        FEN_CYCLES(8);                                                                      \
        fen::SMull(r[0], r[1], fen::Ld32(r, fen::Ld32(r, percentPool)), fen::Lsl(r[0], 8)); \
        r[2] = kPercent;                                                                    \
        r[3] = 0;                                                                           \
        FEN_CALL(HookDivS64);                                                               \
        FEN_CALL(Fixed8Ceil64);                                                             \
    } while (0)

FEN_FUNC(AreaOfferSequence) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kSettleFrame;
    r[9] = r[0]; // go-ahead
    if (fen::Ld32(r, ModeState(r) + kMsWord7C0) == 0) {
        r[fen::SP] += kSettleFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CYCLES(2);
    r[0] = kScalingCondition;
    FEN_CALL(LeaderHasCondition);
    FEN_CYCLES(1);
    r[8] = r[0]; // scaled
    FEN_CALL(ChooseIdByEvenTest);
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = r[fen::SP] + kRecord;
    r[2] = 0;
    FEN_CALL(InitRec16Default);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, ModeState(r) + kMsWord7C0); // A
    if (r[9] == 0) {
        r[fen::SP] += kSettleFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kOfferedWordPool), r[4]);
    if (r[8] != 0) {
        r[0] = r[4];
        SCALE_AMOUNT(kOfferPercentPool);
        FEN_CYCLES(4);
        r[4] = r[0];
        r[0] = r[fen::SP] + kRecord;
        r[1] = fen::Ld32(r, kScaledOfferMessagePool);
        r[2] = 1;
        FEN_CALL_NTH(OpenMessageBoxA, 1);
    }
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = r[4];
    FEN_CALL(SetSecondWordCC0);
    FEN_CYCLES(6);
    r[0] = r[fen::SP] + kRecord;
    r[1] = fen::Ld32(r, kOfferQuestionPool);
    r[2] = 0;
    r[3] = 0;
    fen::OutArg(r, 0, 0);
    FEN_CALL(ShowMessageBoxById);
    FEN_CYCLES(2);
    if (r[0] != 1) {
        r[fen::SP] += kSettleFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    r[0] = fen::Ld32(r, kOfferSoundPool);
    FEN_CALL(PlaySoundId);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(GameSlotWordCall);
    FEN_CYCLES(4);
    r[8] = fen::Ld32(r, ModeState(r) + kMsWord7BC); // before
    for (r[6] = fen::Ld32(r, ModeState(r) + kMsOfferRect);
         static_cast<s32>(r[6]) <= static_cast<s32>(fen::Ld32(r, ModeState(r) + kMsOfferRect + 8)); r[6]++) {
        FEN_CYCLES(4);
        for (r[7] = fen::Ld32(r, ModeState(r) + kMsOfferRect + 4);
             static_cast<s32>(r[7]) <= static_cast<s32>(fen::Ld32(r, ModeState(r) + kMsOfferRect + 12)); r[7]++) {
            FEN_CYCLES(5);
            r[0] = r[6];
            r[1] = r[7];
            FEN_CALL(GetTilePtr);
            FEN_CYCLES(6);
            if ((fen::Ld16(r, r[0]) & kTileMarkedArea) == 0) continue;
            r[5] = fen::Ld32(r, r[0] + kTileObject);
            if (r[5] == 0 || fen::Ld32(r, r[5] + kEntKind) != kKindObject3) continue;
            r[0] = r[5];
            FEN_CALL(EntityDataBlock_at_022E1610);
            FEN_CYCLES(3);
            if ((fen::Ld8(r, r[0] + kGameRecFlags) & kItemWatched) != 0) continue;
            FEN_CYCLES(12);
            const u32 copy = r[fen::SP] + kOfferCopy, tile = r[fen::SP] + kOfferTile;
            for (u32 i = 0; i < kGameRecBytes; i += 2) fen::St16(r, copy + i, fen::Ld16(r, r[0] + i));
            fen::St16(r, tile, r[6]);
            fen::St16(r, tile + 2, r[7]);
            r[0] = tile;
            r[1] = 1;
            FEN_CALL(TileEntityPairOp);
            FEN_CYCLES(3);
            r[0] = fen::LdS16(r, r[fen::SP] + kOfferCopy + kGameRecId);
            FEN_CALL(IdHasBothValues);
            FEN_CYCLES(3);
            if (r[0] != 0) {
                r[1] = r[fen::SP] + kOfferCopy;
                fen::St8(r, r[1], fen::Ld8(r, r[1]) | kItemWatched);
            }
            FEN_CYCLES(3);
            r[0] = r[fen::SP] + kOfferTile;
            r[1] = r[fen::SP] + kOfferCopy;
            r[2] = 1;
            FEN_CALL(TileEntityPairOpB);
        }
    }
    FEN_CYCLES(10);
    r[1] = ModeState(r);
    fen::St32(r, r[1] + kMsWord7C4, fen::Ld32(r, r[1] + kMsWord7C4) + (fen::Ld32(r, r[1] + kMsWord7BC) - r[8]));
    r[0] = r[fen::SP] + kRecord;
    r[1] = fen::Ld32(r, kOfferClosingMessagePool);
    r[2] = 1;
    FEN_CALL_NTH(OpenMessageBoxA, 2);
    r[fen::SP] += kSettleFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

FEN_FUNC(AreaPaymentSequence) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kSettleFrame;
    r[8] = r[0]; // go-ahead
    r[0] = kScalingCondition;
    FEN_CALL(LeaderHasCondition);
    FEN_CYCLES(1);
    r[7] = r[0]; // scaled
    FEN_CALL(ChooseIdByEvenTest);
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = r[fen::SP] + kRecord;
    r[2] = 0;
    FEN_CALL(InitRec16Default);
    FEN_CYCLES(5);
    r[4] = fen::Ld32(r, ModeState(r) + kMsWord7C4) - fen::Ld32(r, ModeState(r) + kMsWord7BC);
    if (r[7] != 0) {
        r[0] = r[4];
        SCALE_AMOUNT(kPaymentPercentPool);
        r[4] = r[0];
    }
    const auto done = [&](u32 result) {
        r[0] = result;
        r[fen::SP] += kSettleFrame;
    };
    FEN_CYCLES(2);
    if (static_cast<s32>(r[4]) <= 0) {
        done(kPaid);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    if (r[8] == 0) {
        done(kNotPaid);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    if (r[7] != 0) {
        FEN_CYCLES(4);
        r[0] = r[fen::SP] + kRecord;
        r[1] = fen::Ld32(r, kScaledPaymentMessagePool);
        r[2] = 1;
        FEN_CALL_NTH(OpenMessageBoxA, 1);
    }
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = r[4];
    FEN_CALL(SetSecondWordCC0);
    FEN_CYCLES(6);
    r[0] = r[fen::SP] + kRecord;
    r[1] = fen::Ld32(r, kPaymentQuestionPool);
    r[2] = 0;
    r[3] = 1;
    fen::OutArg(r, 0, 0);
    FEN_CALL(ShowMessageBoxById);
    FEN_CYCLES(2);
    if (r[0] != 1) {
        done(kNotPaid);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CALL(GameSlotWordGet);
    FEN_CYCLES(2);
    if (static_cast<s32>(r[0]) < static_cast<s32>(r[4])) {
        FEN_CYCLES(4);
        r[0] = r[fen::SP] + kRecord;
        r[1] = fen::Ld32(r, kNotEnoughMessagePool);
        r[2] = 1;
        FEN_CALL_NTH(OpenMessageBoxA, 2);
        done(kNotEnough);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[0] = fen::Ld32(r, kPaymentSoundPool);
    FEN_CALL(PlaySoundId);
    FEN_CYCLES(1);
    r[0] = 0u - r[4];
    FEN_CALL(GameSlotWordCall);
    // The class items outside the marked area lose the watcher's flag.
    for (r[5] = 0; r[5] < kGridColumns; r[5]++) {
        FEN_CYCLES(2);
        for (r[6] = 0; r[6] < kGridRows; r[6]++) {
            FEN_CYCLES(5);
            r[0] = r[5];
            r[1] = r[6];
            FEN_CALL(GetTilePtr);
            FEN_CYCLES(6);
            if ((fen::Ld16(r, r[0]) & kTileMarkedArea) != 0) continue;
            r[7] = fen::Ld32(r, r[0] + kTileObject);
            if (r[7] == 0 || fen::Ld32(r, r[7] + kEntKind) != kKindObject3) continue;
            r[0] = r[7];
            FEN_CALL_NTH(EntityDataBlock_at_022E1610, 1);
            FEN_CYCLES(2);
            r[0] = fen::LdS16(r, r[0] + kGameRecId);
            FEN_CALL_NTH(IdHasBothValues, 1);
            FEN_CYCLES(2);
            if (r[0] == 0) continue;
            r[0] = r[7];
            FEN_CALL_NTH(EntityDataBlock_at_022E1610, 2);
            FEN_CYCLES(3);
            fen::St8(r, r[0] + kGameRecFlags, fen::Ld8(r, r[0] + kGameRecFlags) & ~kItemWatched);
        }
    }
    for (r[5] = 0; r[5] < gamestate::kArrayRecords; r[5]++) {
        FEN_CYCLES(6);
        r[7] = fen::Ld32(r, gamestate::GameStateVia(r, kPaymentGameStatePool) + gamestate::kCurrentArray) +
               r[5] * kGameRecBytes;
        if ((fen::Ld8(r, r[7] + kGameRecFlags) & kIrInUse) == 0) continue;
        r[0] = fen::LdS16(r, r[7] + kGameRecId);
        FEN_CALL_NTH(IdHasBothValues, 2);
        FEN_CYCLES(3);
        if (r[0] != 0) fen::St8(r, r[7] + kGameRecFlags, fen::Ld8(r, r[7] + kGameRecFlags) & ~kItemWatched);
    }
    for (r[5] = 0; r[5] < kThirdListSlots; r[5]++) {
        FEN_CYCLES(4);
        r[7] = fen::Ld32(r, ModeState(r) + kMsThirdListPtrs + fen::Lsl(r[5], 2));
        r[0] = r[7];
        FEN_CALL(EntityExists_at_022F62A8);
        FEN_CYCLES(4);
        if (r[0] == 0) continue;
        r[7] = fen::Ld32(r, r[7] + kEntData);
        if ((fen::Ld8(r, r[7] + kDataHeldItem) & kIrInUse) == 0) continue;
        r[0] = fen::LdS16(r, r[7] + kHeldItemId);
        FEN_CALL_NTH(IdHasBothValues, 3);
        FEN_CYCLES(3);
        if (r[0] != 0) fen::St8(r, r[7] + kDataHeldItem, fen::Ld8(r, r[7] + kDataHeldItem) & ~kItemWatched);
    }
    FEN_CYCLES(9);
    r[1] = ModeState(r);
    fen::St32(r, r[1] + kMsWord7C4, fen::Ld32(r, r[1] + kMsWord7BC));
    r[0] = r[fen::SP] + kRecord;
    r[1] = fen::Ld32(r, kPaidMessagePool);
    r[2] = 1;
    FEN_CALL_NTH(OpenMessageBoxA, 3);
    done(kPaid);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Closes the arrangement: the flags up, every watcher's flag cleared, the
// third list's watchers released, the amounts cleared.
FEN_FUNC(AreaSettlementCancel) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[0] = ModeState(r);
    fen::St8(r, r[0] + kMsExtraFloorEnd, 1);
    fen::St8(r, r[0] + kMsByte791, 1);
    FEN_CALL(GetPartyLeader);
    FEN_CYCLES(2);
    r[1] = fen::Ld32(r, kCancelMessagePool);
    FEN_CALL(LogMessageIfSeen);
    for (r[4] = 0; r[4] < kGridColumns; r[4]++) {
        FEN_CYCLES(2);
        for (r[5] = 0; r[5] < kGridRows; r[5]++) {
            FEN_CYCLES(5);
            r[0] = r[4];
            r[1] = r[5];
            FEN_CALL(GetTilePtr);
            FEN_CYCLES(4);
            r[0] = fen::Ld32(r, r[0] + kTileObject);
            if (r[0] == 0 || fen::Ld32(r, r[0] + kEntKind) != kKindObject3) continue;
            FEN_CALL(EntityDataBlock_at_022E1610);
            FEN_CYCLES(3);
            fen::St8(r, r[0] + kGameRecFlags, fen::Ld8(r, r[0] + kGameRecFlags) & ~kItemWatched);
        }
    }
    for (r[4] = 0; r[4] < gamestate::kArrayRecords; r[4]++) {
        FEN_CYCLES(8);
        r[5] = fen::Ld32(r, gamestate::GameStateVia(r, kCancelGameStatePool) + gamestate::kCurrentArray) +
               r[4] * kGameRecBytes;
        if ((fen::Ld8(r, r[5] + kGameRecFlags) & kIrInUse) != 0)
            fen::St8(r, r[5] + kGameRecFlags, fen::Ld8(r, r[5] + kGameRecFlags) & ~kItemWatched);
    }
    for (r[4] = 0; r[4] < kThirdListSlots; r[4]++) {
        FEN_CYCLES(4);
        r[5] = fen::Ld32(r, ModeState(r) + kMsThirdListPtrs + fen::Lsl(r[4], 2));
        r[0] = r[5];
        FEN_CALL(EntityExists_at_022F62A8);
        FEN_CYCLES(3);
        if (r[0] == 0) continue;
        r[6] = fen::Ld32(r, r[5] + kEntData);
        fen::St8(r, r[6] + kDataKeep, 0);
        r[0] = r[5];
        FEN_CALL(EntityShownCheck1);
        FEN_CYCLES(4);
        if ((fen::Ld8(r, r[6] + kDataHeldItem) & kIrInUse) != 0)
            fen::St8(r, r[6] + kDataHeldItem, fen::Ld8(r, r[6] + kDataHeldItem) & ~kItemWatched);
    }
    FEN_CYCLES(6);
    r[0] = ModeState(r);
    fen::St32(r, r[0] + kMsWord7C4, 0);
    fen::St32(r, r[0] + kMsWord7BC, 0);
    fen::St32(r, r[0] + kMsWord7C0, 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// From a talk: offer, then payment; a refusal outside the marked area
// cancels, inside it only says so.
FEN_FUNC(AreaSettleByTalk) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 16;
    FEN_CALL(ChooseIdByEvenTest);
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = r[fen::SP];
    r[2] = 0;
    FEN_CALL(InitRec16Default);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_CALL(AreaOfferSequence);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_CALL(AreaPaymentSequence);
    FEN_CYCLES(2);
    r[4] = r[0];
    if (r[4] == kPaid) {
        FEN_CYCLES(3);
        r[0] = r[fen::SP];
        r[1] = kTalkSettledMessage;
        r[2] = 1;
        FEN_CALL_NTH(OpenMessageBoxA, 1);
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(GetPartyLeader);
    FEN_CALL(CallWithEntityXY);
    FEN_CYCLES(3);
    if ((fen::Ld16(r, r[0]) & kTileMarkedArea) == 0) {
        FEN_CALL(AreaSettlementCancel);
    } else if (r[4] == kNotPaid) {
        FEN_CYCLES(3);
        r[0] = r[fen::SP];
        r[1] = fen::Ld32(r, kTalkNotPaidMessagePool);
        r[2] = 1;
        FEN_CALL_NTH(OpenMessageBoxA, 2);
    }
    FEN_CYCLES(1);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4);
}

#undef SCALE_AMOUNT
