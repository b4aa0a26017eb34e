// An entity's action carried out several times in a row, as often as the
// tile event allows, asked again before each repetition: its chosen action
// entry, or an effect id resolved with a ten-count instance.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kGridRefusesMessagePool = 0x022F6054;
constexpr u32 kEffectResultWordPool = 0x022F61F8, kBlockedD0MessagePool = 0x022F61FC,
              kBlockedBFMessagePool = 0x022F6200, kSpecialFailedMessagePool = 0x022F6204;
constexpr u32 kStepXPool = 0x022F6208, kStepYPool = 0x022F620C, kStepBytes = 4;
constexpr u32 kSpecialEffect = 352;
constexpr u32 kBlockedBFValue = 4, kBlockedD0Value = 1;
constexpr u32 kInstanceFlags = 0x0C, kInstanceCount = 10, kInstanceCountByte = 6;
// Effect frame: two outgoing words, the instance at SP + 8, the front tile at SP + 16.
constexpr u32 kInstance = 8, kFrontTile = 16, kEffectFrame = 24;
} // namespace

FEN_FUNC(UseEntryRepeatedly) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kEntData);
    r[7] = 0; // mode
    FEN_CALL_NTH(EntityExists_at_022F528C, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        r[0] = fen::Ld8(r, ModeState(r) + kMsGridKind);
        FEN_CALL(FixedKindByteE);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = r[4];
            r[1] = fen::Ld32(r, kGridRefusesMessagePool);
            FEN_CALL(LogMessageIfSeen);
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
        FEN_CYCLES(3);
        fen::St8(r, r[5] + kDataPreRollFired, 0);
        r[0] = r[4];
        r[1] = 0;
        FEN_CALL(RollPreActionEffect);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[7] = 1;
            fen::St8(r, r[5] + kDataPreRollFired, 1);
        }
        FEN_CYCLES(2);
        fen::St8(r, r[5] + kDataEntryMoved, 0);
    }
    for (r[6] = 0;; r[6]++) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = 1;
        FEN_CALL(ApplyTileEvent);
        FEN_CYCLES(2);
        if (static_cast<s32>(r[6]) >= static_cast<s32>(r[0])) break;
        r[0] = r[4];
        r[1] = fen::Ld8(r, r[5] + kDataRef1);
        r[2] = 1;
        r[3] = 0;
        fen::OutArg(r, 0, 0);
        FEN_CALL(ResolveSlotEffect);
        FEN_CALL_NTH(CheckLeaderStateChange, 1);
        FEN_CYCLES(4);
        if (r[0] != 0 || fen::Ld8(r, r[5] + kDataEntryMoved) != 0 || fen::Ld8(r, r[5] + kDataStopA) != 0) break;
    }
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL_NTH(EntityExists_at_022F528C, 2);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[4];
        r[1] = r[7] == 0 ? 1 : 0;
        FEN_CALL(EffectHandlerHelperA);
    }
    FEN_CALL_NTH(CheckLeaderStateChange, 2);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = r[4];
    FEN_CALL_NTH(EntityExists_at_022F528C, 3);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[4];
        r[1] = fen::Ld8(r, r[5] + kDataRef1);
        FEN_CALL(SlotChainMessage);
    }
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(ApplyCondition42Status);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

FEN_FUNC(UseEffectIdRepeatedly) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kEffectFrame;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kEntData);
    r[7] = r[1]; // effect id
    r[8] = fen::Ld32(r, kEffectResultWordPool);
    fen::St32(r, r[8], 0);
    r[0] = r[fen::SP] + kInstance;
    r[1] = r[7];
    r[2] = r[8];
    r[3] = 0;
    FEN_CALL(DefInstInit);
    FEN_CYCLES(3);
    u32 blocked = 0;
    if (fen::Ld8(r, r[5] + kDataStatusD0) == kBlockedD0Value)
        blocked = kBlockedD0MessagePool;
    else if (fen::Ld8(r, r[5] + kDataStatusBF) == kBlockedBFValue)
        blocked = kBlockedBFMessagePool;
    if (blocked != 0) {
        FEN_CYCLES(3);
        r[0] = 0;
        r[1] = r[4];
        r[2] = 0;
        FEN_CALL(FormatEntityName);
        FEN_CYCLES(2);
        r[0] = r[4];
        r[1] = fen::Ld32(r, blocked);
        FEN_CALL_NTH(LogMessageIfSeen, 1);
        r[fen::SP] += kEffectFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(3);
    r[7] = r[7] == kSpecialEffect ? 1 : 0; // special
    fen::St8(r, r[5] + kDataStopA, 0);
    for (r[6] = 0;; r[6]++) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = 1;
        FEN_CALL(ApplyTileEvent);
        FEN_CYCLES(2);
        if (static_cast<s32>(r[6]) >= static_cast<s32>(r[0])) break;
        r[0] = r[4];
        FEN_CALL(ItemUseVeneer);
        FEN_CYCLES(10);
        fen::St32(r, r[5] + kDataFlags18C, 0);
        r[1] = r[fen::SP] + kInstance;
        fen::St8(r, r[1] + kInstanceCountByte, kInstanceCount);
        fen::St8(r, r[1], fen::Ld8(r, r[1]) | kInstanceFlags);
        r[0] = r[4];
        r[1] = r[7];
        r[2] = 0;
        r[3] = 0;
        fen::OutArg(r, 0, 0);
        fen::OutArg(r, 1, r[fen::SP] + kInstance);
        FEN_CALL(ResolveEffectMid);
        FEN_CYCLES(1);
        r[0] = r[4];
        FEN_CALL_NTH(EntityExists_at_022F528C, 1);
        FEN_CYCLES(3);
        if (r[0] == 0 || fen::Ld8(r, r[5] + kDataStopA) != 0) break;
    }
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL_NTH(EntityExists_at_022F528C, 2);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += kEffectFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(3);
    if (r[7] != 0 && fen::Ld32(r, r[8]) == 0) {
        r[0] = r[4];
        r[1] = fen::Ld32(r, kSpecialFailedMessagePool);
        FEN_CALL_NTH(LogMessageIfSeen, 2);
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[5] + kDataLeader) != 0 && r[7] == 0) {
        // The tile in front of the entity shows what lies on it.
        FEN_CYCLES(12);
        const u32 step = fen::Ld8(r, r[5] + kDataDirection) * kStepBytes;
        const u32 front = r[fen::SP] + kFrontTile;
        fen::St16(r, front, fen::LdS16(r, r[4] + kEntTileX) + fen::LdS16(r, fen::Ld32(r, kStepXPool) + step));
        fen::St16(r, front + 2, fen::LdS16(r, r[4] + kEntTileY) + fen::LdS16(r, fen::Ld32(r, kStepYPool) + step));
        r[0] = front;
        FEN_CALL(ShowObjectsAtPos);
    }
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(ApplyPendingPoints);
    r[fen::SP] += kEffectFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
