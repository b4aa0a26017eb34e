// Using the item of the acting entity's first action entry: the refusals,
// one unit (or the whole item) taken from the bag, the floor, the entity's
// own or a member's held record, the turning animation, the messages and the
// hand-over to the throw routines with the outcome record.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kFixedItemMessagePool = 0x022F5980, kTileRefusedMessagePool = 0x022F5984, kUseSoundPool = 0x022F5988,
              kThrowMessagePool = 0x022F598C;
constexpr u32 kUseMessage = 3008;
constexpr u32 kRefWaitTag = 76, kD8WaitTag = 9, kRefWaitFrames = 20, kSpinWaitFrames = 2, kSpinWaitTag = 21;
constexpr u32 kEntryItemArgument = 9;
constexpr u32 kRefFloor = 128, kRefOwn = 129;
constexpr u32 kSpinSteps = 8, kSpinDoneValue = 4;
constexpr u32 kFlagsRandomTurn = 0x30, kFlagsFlight = 0x2E, kFlagsFar = 0x16;
constexpr u32 kConditionFar = 66, kStatBitFar = 36;
constexpr u32 kShortThrow = 10, kFarThrow = 99;
// Frame: one outgoing word, the working copy at SP + 8, the outcome record
// at SP + 16 and the aim tile at SP + 20.
constexpr u32 kCopy = 8, kOutcome = 16, kAim = 20, kUseFrame = 24;
constexpr u32 kOutcomeFlag0 = 0, kOutcomeFlag1 = 1, kOutcomeValue = 2;
} // namespace

// Whether the item id is one whose units are used one at a time: the first
// test 0, or the second 1. Expanded per call site.
#define UNIT_ITEM(idExpr, nth, result)                 \
    do {                                               \
        r[0] = (idExpr);                               \
        FEN_CALL_NTH(GameStateVeneerA, nth);           \
        FEN_CYCLES(2);                                 \
        result = r[0] == 0;                            \
        if (!result) {                                 \
            r[0] = (idExpr);                           \
            FEN_CALL_NTH(GameStateVeneerA, (nth) + 1); \
            FEN_CYCLES(2);                             \
            result = r[0] == 1;                        \
        }                                              \
    } while (0)

FEN_FUNC(UseActionItemSequence) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kUseFrame;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kEntData);
    const auto leave = [&]() { r[fen::SP] += kUseFrame; };
    FEN_CALL(ItemUseVeneer);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = 0;
    r[2] = kEntryItemArgument;
    FEN_CALL(ActionEntryItem);
    FEN_CYCLES(2);
    r[6] = r[0]; // O
    r[0] = r[4];
    FEN_CALL(EntityStatusD8Is6);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[4];
        FEN_CALL(LogEntityFixedMessage);
        FEN_CYCLES(2);
        r[0] = kRefWaitFrames;
        r[1] = kD8WaitTag;
        FEN_CALL_NTH(ModeWaitFrames, 1);
        leave();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    u32 refusal = 0; // the pool of the refusal's message
    bool showItem = false;
    FEN_CYCLES(3);
    const u32 kind = fen::Ld8(r, r[5] + kDataRef0);
    if (kind == kRefOwn && (fen::Ld8(r, r[6]) & kIrFixed) != 0) {
        showItem = true;
        refusal = kFixedItemMessagePool;
    } else {
        bool units;
        UNIT_ITEM(fen::LdS16(r, r[6] + kGameRecId), 1, units);
        if (units && (fen::Ld8(r, r[6]) & kIrFixed) != 0) {
            showItem = true;
            refusal = kFixedItemMessagePool;
        }
    }
    if (refusal == 0) {
        r[0] = r[4];
        r[1] = 1;
        FEN_CALL(EntityStatus104Notice);
        FEN_CYCLES(2);
        if (r[0] != 0) refusal = kTileRefusedMessagePool;
    }
    if (refusal != 0) {
        if (showItem) {
            FEN_CYCLES(2);
            r[0] = 0;
            r[1] = r[6];
            FEN_CALL(ShowMessageArg);
        }
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld32(r, refusal);
        FEN_CALL_NTH(LogMessageIfSeen, 1);
        FEN_CYCLES(2);
        r[0] = kRefWaitFrames;
        r[1] = kRefWaitTag;
        FEN_CALL_NTH(ModeWaitFrames, 2);
        leave();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    // The working copy: the mark and the holder cleared.
    FEN_CYCLES(12);
    const u32 copy = r[fen::SP] + kCopy;
    fen::St8(r, copy, fen::Ld8(r, r[6]) & ~kIrMarked);
    fen::St8(r, copy + kGameRecOwner, 0);
    fen::St16(r, copy + kGameRecValue, fen::Ld16(r, r[6] + kGameRecValue));
    fen::St16(r, copy + kGameRecId, fen::Ld16(r, r[6] + kGameRecId));
    r[0] = r[4];
    r[1] = copy;
    FEN_CALL(NoteGoalObjectIfAllowed);
    FEN_CYCLES(3);
    if (kind == kRefFloor) {
        r[0] = r[5] + kDataRef0 + kRefX;
        r[1] = 1;
        FEN_CALL(TileEntityPairOp);
        r[6] = 0;
    }
    bool whole = true;
    {
        bool units;
        UNIT_ITEM(fen::LdS16(r, r[fen::SP] + kCopy + kGameRecId), 3, units);
        if (units && fen::Ld16(r, r[fen::SP] + kCopy + kGameRecValue) > 1) whole = false;
    }
    FEN_CYCLES(3);
    if (!whole && kind == kRefFloor) {
        FEN_CYCLES(5);
        r[1] = r[fen::SP] + kCopy;
        fen::St16(r, r[1] + kGameRecValue, fen::Ld16(r, r[1] + kGameRecValue) - 1);
        r[0] = r[5] + kDataRef0 + kRefX;
        r[2] = 1;
        FEN_CALL(TileEntityPairOpB);
    } else if (!whole) {
        r[0] = r[6];
        FEN_CALL_NTH(PartySlotOfCarriedRecord, 1);
        FEN_CYCLES(2);
        if (static_cast<s32>(r[0]) >= 0) {
            r[0] = r[6];
            FEN_CALL(GameRecDecrementMatch);
        }
        FEN_CYCLES(3);
        fen::St16(r, r[6] + kGameRecValue, fen::Ld16(r, r[6] + kGameRecValue) - 1);
    } else if (kind != kRefFloor) {
        r[0] = r[6];
        FEN_CALL_NTH(PartySlotOfCarriedRecord, 2);
        FEN_CYCLES(2);
        if (static_cast<s32>(r[0]) >= 0) {
            r[0] = r[6];
            FEN_CALL(GameRecRemoveMatchNoPack);
        }
        FEN_CYCLES(1);
        r[0] = r[6];
        FEN_CALL(GameRecClear);
        FEN_CALL(RedrawAfterPartyChange);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    r[1] = kFlagsRandomTurn;
    FEN_CALL_NTH(EntityHoldsId_at_022F5994, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = kDirections;
        FEN_CALL(StreamRandBelow);
        FEN_CYCLES(2);
        fen::St8(r, r[5] + kDataDirection, r[0]);
    }
    r[0] = r[4];
    FEN_CALL(EntityShownCheck);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[4];
        r[1] = fen::Ld32(r, kUseSoundPool);
        FEN_CALL(PlaySoundIfSet);
        FEN_CYCLES(2);
        r[7] = fen::Ld8(r, r[5] + kDataDirection);
        for (r[8] = 0; r[8] < kSpinSteps; r[8]++) {
            FEN_CYCLES(5);
            r[7] = (r[7] - 1) & (kDirections - 1);
            r[0] = r[4];
            r[1] = 0;
            r[2] = r[7];
            FEN_CALL(SetEntityAnimDirect);
            FEN_CYCLES(2);
            r[0] = kSpinWaitFrames;
            r[1] = kSpinWaitTag;
            FEN_CALL_NTH(ModeWaitFrames, 3);
        }
        FEN_CYCLES(2);
        fen::St8(r, r[5] + kDataTurnCounter, kSpinDoneValue);
    }
    {
        bool units;
        UNIT_ITEM(fen::LdS16(r, r[fen::SP] + kCopy + kGameRecId), 5, units);
        if (units) fen::St16(r, r[fen::SP] + kCopy + kGameRecValue, 1);
    }
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = r[fen::SP] + kCopy;
    FEN_CALL(ShowMessageArgB);
    FEN_CALL(SecondStateBase);
    FEN_CYCLES(4);
    r[1] = 0;
    r[2] = r[5];
    r[3] = 0;
    fen::OutArg(r, 0, 0);
    FEN_CALL(FormatCreatureName);
    FEN_CYCLES(2);
    r[0] = fen::LdS16(r, r[fen::SP] + kCopy + kGameRecId);
    FEN_CALL_NTH(GameStateVeneerA, 7);
    FEN_CYCLES(3);
    r[1] = r[0] != 0 ? fen::Ld32(r, kThrowMessagePool) : kUseMessage;
    r[0] = r[4];
    FEN_CALL_NTH(LogMessageIfSeen, 2);
    FEN_CYCLES(2);
    r[0] = fen::LdS16(r, r[fen::SP] + kCopy + kGameRecId);
    FEN_CALL_NTH(GameStateVeneerA, 8);
    FEN_CYCLES(2);
    r[1] = r[0];
    r[0] = r[4];
    FEN_CALL(PlaySoundOfThree);
    // The outcome record; a kind of 3 and above that no later test sets
    // keeps zeros rather than what the stack held.
    FEN_CYCLES(4);
    const u32 outcome = r[fen::SP] + kOutcome;
    fen::St32(r, outcome, 0);
    r[0] = r[4];
    r[1] = kFlagsFlight;
    FEN_CALL_NTH(EntityHoldsId_at_022F5994, 2);
    FEN_CYCLES(6);
    fen::St8(r, outcome + kOutcomeFlag1, r[0] != 0 ? 1 : 0);
    r[0] = fen::Ld8(r, r[5] + kDataStatusEE);
    if (r[0] <= 2) {
        fen::St8(r, outcome + kOutcomeFlag0, r[0] == 2 ? 1 : 0);
        fen::St16(r, outcome + kOutcomeValue, r[0] == 0 ? kShortThrow : kFarThrow);
    }
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[5] + kDataSide) == 0) {
        r[0] = r[5] + kDataStatsBits;
        r[1] = kStatBitFar;
        FEN_CALL(WordBitsTest);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            fen::St8(r, outcome + kOutcomeFlag0, 0);
            fen::St16(r, outcome + kOutcomeValue, kFarThrow);
        }
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    r[1] = kFlagsFar;
    FEN_CALL_NTH(EntityHoldsId_at_022F5994, 3);
    FEN_CYCLES(2);
    bool far = r[0] != 0;
    if (!far) {
        r[0] = r[4];
        r[1] = kConditionFar;
        FEN_CALL(EntityHasConditionB);
        FEN_CYCLES(2);
        far = r[0] != 0;
    }
    if (far) {
        FEN_CYCLES(3);
        fen::St8(r, outcome + kOutcomeFlag0, 1);
        fen::St16(r, outcome + kOutcomeValue, kFarThrow);
    }
    r[0] = fen::LdS16(r, r[fen::SP] + kCopy + kGameRecId);
    FEN_CALL_NTH(GameStateVeneerA, 9);
    FEN_CYCLES(4);
    if (r[0] != 0) {
        r[0] = r[4];
        r[1] = r[fen::SP] + kCopy;
        r[2] = r[4] + kEntTileX;
        r[3] = fen::Ld8(r, r[5] + kDataDirection);
        fen::OutArg(r, 0, r[fen::SP] + kOutcome);
        FEN_CALL(ThrowObjectInDirection);
    } else {
        r[0] = r[fen::SP] + kAim;
        r[1] = r[4];
        FEN_CALL(EntityAimTile);
        FEN_CYCLES(5);
        r[0] = r[4];
        r[1] = r[fen::SP] + kCopy;
        r[2] = r[4];
        r[3] = r[fen::SP] + kAim;
        fen::OutArg(r, 0, r[fen::SP] + kOutcome);
        FEN_CALL(ThrowObjectToTile);
    }
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(EntityExists_at_022F528C);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[4];
        r[1] = fen::Ld8(r, r[5] + kDataDirection);
        FEN_CALL(SetEntityAnimation);
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld8(r, ModeState(r) + kMsByte40C4);
        FEN_CALL(SpawnWaveAtTriggerTile);
    }
    leave();
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

#undef UNIT_ITEM
