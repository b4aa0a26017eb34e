// One entity takes a game record from another: the record the target holds,
// or, for a party-side target holding nothing eligible, one of the player's
// shared records picked at random; with its checks, names and message.
#include "game/main/state/layout.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kTakenTextPool = 0x022FB510, kGameStatePool = 0x022FB514, kSharedTextPool = 0x022FB518;
// Frame: two stack arguments, the record copy, the index buffer (2n <= 100).
constexpr u32 kFrameCopy = 8, kFrameIndices = 16, kFrameBytes = kFrameIndices + 100;

// Names actor r4 and target r5, shows record r6 and logs the text of `pool`.
fen::Flow Announce(fen::Frame& f, u32* r, u32 pool, u32 nthFormatEntityName, u32 nthShowMessageArg,
                   u32 nthLogMessageIfSeen2) {
    r[0] = 0;
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL_NTH(FormatEntityName, nthFormatEntityName);
    r[0] = 1;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL_NTH(FormatEntityName, nthFormatEntityName + 1);
    r[0] = 1;
    r[1] = r[6];
    FEN_CALL_NTH(ShowMessageArg, nthShowMessageArg);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::Ld32(r, pool);
    FEN_CALL_NTH(LogMessageIfSeen2, nthLogMessageIfSeen2);
    return fen::Flow::Next;
}

// ApplyGameRecToEntity(0, 0, 0, target r5, actor r4, record r0).
fen::Flow ApplyToTarget(fen::Frame& f, u32* r, u32 nth) {
    fen::OutArg(r, 0, r[4]);
    fen::OutArg(r, 1, r[0]);
    r[0] = 0;
    r[1] = 0;
    r[2] = 0;
    r[3] = r[5];
    FEN_CALL_NTH(ApplyGameRecToEntity, nth);
    return fen::Flow::Next;
}
} // namespace

// Actor r0 takes a record from target r1; 1 when one was taken.
FEN_FUNC(TakeHeldRecord) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kFrameBytes;
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL_NTH(EntityExists_at_022F7364, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[5];
        FEN_CALL_NTH(EntityExists_at_022F7364, 2);
    }
    FEN_CYCLES(4);
    if (r[0] == 0) {
        r[fen::SP] += kFrameBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    r[7] = fen::Ld32(r, r[5] + kEntData);
    r[6] = r[7] + kDataHeldItem;
    r[8] = fen::LdS16(r, r[6] + kGameRecId);
    if (fen::Ld8(r, r[7] + kDataSide) != 0 && r[8] == 0) {
        r[0] = 0;
        r[fen::SP] += kFrameBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    r[0] = r[8];
    FEN_CALL_NTH(RecordIdInRangeCheck, 1);
    FEN_CYCLES(3);
    if (r[0] != 0 || fen::Ld8(r, r[7] + kDataSide) != 0) {
        // The held record itself.
        if (r[0] == 0) {
            r[fen::SP] += kFrameBytes;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
        }
        r[0] = r[4];
        r[1] = r[6];
        FEN_CALL_NTH(RecordUseAllowedCheck, 1);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[fen::SP] += kFrameBytes;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
        }
        FEN_DO(Announce(f, r, kTakenTextPool, 1, 1, 1));
        FEN_CYCLES(6);
        for (u32 h = 0; h < kGameRecBytes; h += 2) fen::St16(r, r[fen::SP] + kFrameCopy + h, fen::Ld16(r, r[6] + h));
        r[0] = r[4];
        r[1] = r[6];
        FEN_CALL(NoteGoalObjectIfAllowed);
        FEN_CYCLES(2);
        if (fen::Ld8(r, r[7] + kDataSide) == 0) {
            r[0] = r[6];
            FEN_CALL_NTH(GameRecRemoveMatch, 1);
        }
        r[0] = r[6];
        FEN_CALL(GameRecClear);
        r[0] = r[fen::SP] + kFrameCopy;
        FEN_DO(ApplyToTarget(f, r, 1));
        r[0] = 1;
        r[fen::SP] += kFrameBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }

    // A party-side target holding nothing eligible: n random tries over the
    // player's shared records, then each in order.
    FEN_CALL(GameRecCountUsed);
    r[8] = r[0];
    for (r[9] = 0; static_cast<s32>(r[9]) < static_cast<s32>(r[8]); r[9]++) {
        FEN_CYCLES(4);
        r[0] = r[8];
        FEN_CALL(Rand16Below);
        fen::St8(r, r[fen::SP] + kFrameIndices + r[9], r[0]);
        fen::St8(r, r[fen::SP] + kFrameIndices + r[8] + r[9], r[9]);
    }
    FEN_CYCLES(3);
    r[7] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kGameStatePool)) + gamestate::kCurrentArray);
    for (r[9] = 0; static_cast<s32>(r[9]) < static_cast<s32>(2 * r[8]); r[9]++) {
        FEN_CYCLES(8);
        r[6] = r[7] + kGameRecBytes * fen::Ld8(r, r[fen::SP] + kFrameIndices + r[9]);
        if ((fen::Ld8(r, r[6] + kGameRecFlags) & 1) == 0 || fen::Ld8(r, r[6] + kGameRecOwner) != 0) continue;
        r[0] = fen::LdS16(r, r[6] + kGameRecId);
        FEN_CALL_NTH(RecordIdInRangeCheck, 2);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[4];
        r[1] = r[6];
        FEN_CALL_NTH(RecordUseAllowedCheck, 2);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
        FEN_DO(Announce(f, r, kSharedTextPool, 3, 2, 2));
        r[0] = r[6];
        FEN_DO(ApplyToTarget(f, r, 2));
        r[0] = r[6];
        FEN_CALL_NTH(GameRecRemoveMatch, 2);
        r[0] = 1;
        r[fen::SP] += kFrameBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CYCLES(2);
    r[0] = 0;
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
