// The case that raises a target's value +0x0E by a column of the game's
// tables (the larger of its two rows), with the gauge raised first and, on a
// good enough raise, a chance that the stat bytes +0x1A..+0x1D grow too.
#include "game/overlays/ov29/status/setter_steps.h"

using namespace ov29;
using setter_steps::LogPair;

namespace {
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10;
constexpr u32 kFixedColumn = 255, kFixedRaisePool = 0x0231D468, kFixedAmountPool = 0x0231D46C;
constexpr u32 kRaiseTablePool = 0x0231D470, kAmountTablePool = 0x0231D474, kRowBytes = 36;
constexpr u32 kCapPool = 0x0231D478, kUnchangedText = 0x0231D47C, kAskedTextsPool = 0x0231D480,
              kMadeTextsPool = 0x0231D484;
constexpr u32 kBytePercentPool = 0x0231D488, kMaskBoundPool = 0x0231D48C, kMasksPool = 0x0231D490,
              kByteTexts = 0x0231D494;
constexpr u32 kAllBytes = 15, kAllBytesRoll = 10, kMasks = 4, kStatBytes = 4, kNoByteRaise = 3;
constexpr s32 kByteTop = 255;
// The frame keeps the four bytes as they were.
constexpr u32 kFrameBytes = 8;

u32 S16At(u32* r, u32 address) { return fen::LdS16(r, address); }
u32 Larger(u32 a, u32 b) { return static_cast<s32>(a) >= static_cast<s32>(b) ? a : b; }
// 0 for a difference of 9 or more, 1 from 5, 2 from 3, else 3.
u32 Grade(u32 difference) {
    const s32 d = static_cast<s32>(difference);
    return d >= 9 ? 0 : d >= 5 ? 1 : d >= 3 ? 2 : 3;
}
} // namespace

// r0 user, r1 target, r2 column (1..17 or 255), r3 the stat bytes' amount.
FEN_FUNC(RaiseDataHalfword0E) {
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kFrameBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[2];
    r[8] = r[3];
    r[6] = fen::Ld32(r, r[5] + kEntData);
    if (r[7] == kFixedColumn) {
        r[10] = S16At(r, fen::Ld32(r, kFixedRaisePool));
        r[2] = S16At(r, fen::Ld32(r, kFixedAmountPool));
    } else {
        FEN_CYCLES(12);
        const u32 rowA = kRowBytes * fen::Ld8(r, r[6] + kDataKindBytes) + 2 * r[7];
        const u32 rowB = kRowBytes * fen::Ld8(r, r[6] + kDataKindBytes + 1) + 2 * r[7];
        r[0] = fen::Ld32(r, kRaiseTablePool);
        r[10] = Larger(S16At(r, r[0] + rowA), S16At(r, r[0] + rowB));
        r[0] = fen::Ld32(r, kAmountTablePool);
        r[2] = Larger(S16At(r, r[0] + rowA), S16At(r, r[0] + rowB));
    }
    FEN_CYCLES(6);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, 1);
    r[0] = r[4];
    r[1] = r[5];
    r[3] = 0;
    FEN_CALL(RaiseEntityGauge);
    r[fen::SP] += 8;
    FEN_CYCLES(3);
    r[9] = 0; // unchanged
    r[7] = 0; // the grade of the raise asked for
    if (fen::Ld8(r, r[6] + kDataSide) == 0) {
        r[0] = r[6];
        FEN_CALL(EntityHasStatus250);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            FEN_CYCLES(10);
            r[3] = S16At(r, r[6] + kDataValue0E); // old
            fen::St16(r, r[6] + kDataValue0E, r[3] + r[10]);
            if (static_cast<s32>(fen::LdS16(r, r[6] + kDataValue0E)) < 1) fen::St16(r, r[6] + kDataValue0E, 1);
            r[2] = fen::Ld32(r, kCapPool);
            if (static_cast<s32>(fen::LdS16(r, r[6] + kDataValue0E)) > static_cast<s32>(r[2]))
                fen::St16(r, r[6] + kDataValue0E, r[2]);
            r[2] = S16At(r, r[6] + kDataValue0E); // new
            fen::St32(r, r[fen::SP] + 4, r[3]);
            if (r[2] == r[3]) {
                FEN_DO(LogPair(f, r, kUnchangedText));
                r[9] = 1;
            } else {
                FEN_CYCLES(8);
                r[7] = Grade(r[10]);
                const u32 made = Grade(r[2] - r[3]);
                FEN_DO(LogPair(f, r, fen::Ld16(r, fen::Ld32(r, kAskedTextsPool) + 2 * r[7])));
                FEN_DO(LogPair(f, r, fen::Ld16(r, fen::Ld32(r, kMadeTextsPool) + 2 * made)));
                r[0] = r[6];
                r[1] = fen::Ld32(r, r[fen::SP] + 4);
                r[2] = 0;
                FEN_CALL(SyncConditionBits0E);
                r[0] = r[5];
                FEN_CALL(CallWithDataBlock);
            }
        }
    }
    FEN_CYCLES(2);
    if (r[7] == kNoByteRaise) {
        r[fen::SP] += kFrameBytes;
        FEN_POP_RETURN(kSaved);
    }
    r[0] = S16At(r, fen::Ld32(r, kBytePercentPool));
    FEN_CALL(StreamRandPercent);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += kFrameBytes;
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(8);
    for (u32 i = 0; i < kStatBytes; i++) fen::St8(r, r[fen::SP] + i, fen::Ld8(r, r[6] + kDataStatsA + i));
    r[0] = S16At(r, fen::Ld32(r, kMaskBoundPool));
    FEN_CALL_NTH(StreamRandBelow, 1);
    FEN_CYCLES(3);
    if (r[9] == 0 && (r[0] & 0xFFFF) == kAllBytesRoll) {
        r[10] = kAllBytes;
    } else {
        r[0] = kMasks;
        FEN_CALL_NTH(StreamRandBelow, 2);
        FEN_CYCLES(3);
        r[10] = fen::Ld16(r, fen::Ld32(r, kMasksPool) + 2 * r[0]);
    }
    for (u32 i = 0; i < kStatBytes; i++) {
        FEN_CYCLES(6);
        if ((r[10] & (1u << i)) == 0) continue;
        r[0] = fen::Ld8(r, r[6] + kDataStatsA + i);
        if (static_cast<s32>(r[0]) >= kByteTop) continue;
        r[0] = static_cast<u32>(static_cast<s32>(static_cast<s16>(r[0] + r[8])));
        if (static_cast<s32>(r[0]) > kByteTop) r[0] = kByteTop;
        fen::St8(r, r[6] + kDataStatsA + i, r[0]);
    }
    for (r[7] = 0; r[7] < kStatBytes; r[7]++) {
        FEN_CYCLES(5);
        r[1] = fen::Ld8(r, r[6] + kDataStatsA + r[7]);
        r[2] = fen::Ld8(r, r[fen::SP] + r[7]);
        if (r[1] <= r[2]) continue;
        r[0] = 0;
        r[1] -= r[2];
        FEN_CALL(SetSecondWordCC0);
        FEN_DO(LogPair(f, r, kByteTexts + 4 * r[7]));
    }
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kSaved);
}
