// An entity's level moved up or down to match its total, the gains of each
// level applied or taken back (points within their limit, the four attribute
// bytes through two staging buffers), the level changed by a number of
// steps, the level flags a leader gained logged, and the report of what a
// gain brought.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kTopLevel = 100;
constexpr u32 kLevelText = 3872, kLevelDownSound = 516;
// The level record FileKindLoad fills: threshold, points gain, four byte gains.
constexpr u32 kRecThreshold = 0, kRecPoints = 4, kRecGains = 6, kRecordBytes = 12;
// Frames: the stacked argument word at +0, then the level record and the
// level being tried (and, raising, the ask flag).
constexpr u32 kRaiseRecord = 4, kRaiseLevel = 0x10, kRaiseAsk = 0x14, kRaiseFrame = 0x18;
constexpr u32 kLowerRecord = 4, kLowerLevel = 0x10, kLowerFrame = 0x18;

// Raising: the points cap, the two staging buffers and their second bytes.
constexpr u32 kRaiseCapPool = 0x02303274, kRaiseBufAPool = 0x02303278, kRaiseBufBPool = 0x02303270,
              kRaiseBufA1Pool = 0x0230327C, kRaiseBufB1Pool = 0x02303280;
// Lowering: the same words of its own and its two messages.
constexpr u32 kLowerCapPool = 0x023034C8, kLowerBufAPool = 0x023034CC, kLowerBufBPool = 0x023034C4,
              kLowerBufA1Pool = 0x023034D0, kLowerBufB1Pool = 0x023034D4, kLowerSameTextPool = 0x023034D8,
              kLowerDoneTextPool = 0x023034DC;
constexpr u32 kRaiseByCapPool = 0x02302BFC, kRaiseBySameTextPool = 0x02302C00;
constexpr u32 kLowerBySameTextPool = 0x02303038;
// ReportLevelFlagGains: the ModeState pointer word's pool, the flag's text.
constexpr u32 kFlagGainStatePool = 0x02302CC0, kFlagGainTextPool = 0x02302CC4, kLevelFlags = 12;

// The gain report record handed to ReportLevelGains: the changes of the
// points limit and of the bytes +0x1A, +0x1C, +0x1B, +0x1D.
constexpr u32 kReportBytes = 80, kReportLimit = 0x24, kReport1A = 0x28, kReport1C = 0x2C, kReport1B = 0x30,
              kReport1D = 0x34, kReportName = 0x38;
// ReportLevelGains: the heading's and the items' text ids, the separator
// tables, the ModeState pointer word's pool; its frame holds the two stacked
// arguments of the box, the speaker record and the name buffer.
constexpr u32 kGainStatePool = 0x02302F64, kGainHeadingPool = 0x02302F68, kGainLimitTextPool = 0x02302F6C,
              kGainSeparatorBytesPool = 0x02302F70, kGainSeparatorsPool = 0x02302F74;
constexpr struct {
    u32 field, textPool;
} kGainItems[] = {{kReport1A, 0x02302F78}, {kReport1C, 0x02302F7C}, {kReport1B, 0x02302F80}, {kReport1D, 0x02302F84}};
constexpr u32 kGainSpeaker = 8, kGainName = 0x18, kGainFrame = 0x58;
constexpr u32 kGainSaved = kR4 | kR5 | kR6 | kR7 | kR8;
constexpr u32 kSpeakerSays214 = 1, kTalkColumn = 3;

// min(maximum + bonus, cap) of data block d, signed.
u32 PointsLimit(u32* r, u32 d, u32 capPool) {
    const s32 sum = fen::LdS16(r, d + kDataBonusMax) + fen::LdS16(r, d + kDataBaseMax);
    const s32 cap = static_cast<s32>(fen::Ld32(r, capPool));
    return static_cast<u32>(sum < cap ? sum : cap);
}
// Current points cut down to the limit.
void CutPoints(u32* r, u32 d, u32 limit) {
    if (static_cast<s32>(fen::LdS16(r, d + kDataPoints)) >= static_cast<s32>(limit))
        fen::St16(r, d + kDataPoints, limit);
}
// The four attribute bytes into the staging buffers and back.
void StageIn(u32* r, u32 d, u32 bufA, u32 bufB) {
    fen::St8(r, bufA, fen::Ld8(r, d + kDataStatsA));
    fen::St8(r, bufA + 1, fen::Ld8(r, d + kDataStatsA + 1));
    fen::St8(r, bufB, fen::Ld8(r, d + kDataStatsB));
    fen::St8(r, bufB + 1, fen::Ld8(r, d + kDataStatsB + 1));
}
void StageOut(u32* r, u32 d, u32 bufA, u32 bufB) {
    fen::St8(r, d + kDataStatsA, fen::Ld8(r, bufA));
    fen::St8(r, d + kDataStatsA + 1, fen::Ld8(r, bufA + 1));
    fen::St8(r, d + kDataStatsB, fen::Ld8(r, bufB));
    fen::St8(r, d + kDataStatsB + 1, fen::Ld8(r, bufB + 1));
}
} // namespace

// The four byte gains of the record at r[9]+6.. (negated with `sign` -1) added
// to the staged bytes, then the data block's follow-ups and the copy back;
// r5 is the entity, r6 its data block.
#define LEVEL_APPLY_BYTE_GAINS(bufAPool, bufA1Pool, bufBPool, bufB1Pool, negate)                       \
    do {                                                                                               \
        FEN_CYCLES(8);                                                                                 \
        StageIn(r, r[6], fen::Ld32(r, bufAPool), fen::Ld32(r, bufBPool));                              \
        const u32 fenGain[4] = {fen::Ld8(r, r[9] + kRecGains), fen::Ld8(r, r[9] + kRecGains + 1),      \
                                fen::Ld8(r, r[9] + kRecGains + 2), fen::Ld8(r, r[9] + kRecGains + 3)}; \
        r[0] = fen::Ld32(r, bufAPool);                                                                 \
        r[1] = (negate) ? 0u - fenGain[0] : fenGain[0];                                                \
        FEN_CALL_NTH(RecBytePutA, 1);                                                                  \
        FEN_CYCLES(4);                                                                                 \
        r[0] = fen::Ld32(r, bufA1Pool);                                                                \
        r[1] = (negate) ? 0u - fenGain[1] : fenGain[1];                                                \
        FEN_CALL_NTH(RecBytePutA, 2);                                                                  \
        FEN_CYCLES(4);                                                                                 \
        r[0] = fen::Ld32(r, bufBPool);                                                                 \
        r[1] = (negate) ? 0u - fenGain[2] : fenGain[2];                                                \
        FEN_CALL_NTH(RecBytePutA_at_02055020, 1);                                                      \
        FEN_CYCLES(4);                                                                                 \
        r[0] = fen::Ld32(r, bufB1Pool);                                                                \
        r[1] = (negate) ? 0u - fenGain[3] : fenGain[3];                                                \
        FEN_CALL_NTH(RecBytePutA_at_02055020, 2);                                                      \
        FEN_CYCLES(2);                                                                                 \
        r[0] = r[5];                                                                                   \
        FEN_CALL(CallWithDataBlock);                                                                   \
        FEN_CYCLES(2);                                                                                 \
        r[0] = r[5];                                                                                   \
        FEN_CALL(ClearStatusD2);                                                                       \
        FEN_CYCLES(8);                                                                                 \
        StageOut(r, r[6], fen::Ld32(r, bufAPool), fen::Ld32(r, bufBPool));                             \
    } while (0)

// Raises entity r1 one level at a time while its total reaches the next
// threshold, with messages when r2 is set; r3 goes on to the list entries.
// r0 = 1 when a level was gained.
FEN_FUNC_GUARDED(RaiseLevelsToTotal, 0x0030) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kRaiseFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[2];
    r[8] = 0; // gained
    fen::St32(r, r[fen::SP] + kRaiseAsk, r[3]);
    r[0] = r[5];
    FEN_CALL(EntityExists_at_02302A38);
    FEN_CYCLES(2);
    if (r[0] == 0) goto done;
    FEN_CYCLES(6);
    r[6] = fen::Ld32(r, r[5] + kEntData);
    r[10] = fen::LdS16(r, r[6] + kDataId);
    r[11] = fen::Ld32(r, r[6] + kDataTotal);
    r[0] = r[6];
    FEN_CALL(EntityHasStatus250);
    FEN_CYCLES(2);
    if (r[0] != 0) goto done;
    r[9] = r[fen::SP] + kRaiseRecord;
    for (fen::St32(r, r[fen::SP] + kRaiseLevel, fen::Ld8(r, r[6] + kDataLevel) + 1);
         static_cast<s32>(fen::Ld32(r, r[fen::SP] + kRaiseLevel)) <= static_cast<s32>(kTopLevel);
         fen::St32(r, r[fen::SP] + kRaiseLevel, fen::Ld32(r, r[fen::SP] + kRaiseLevel) + 1)) {
        FEN_CYCLES(5);
        r[0] = r[9];
        r[1] = r[10];
        r[2] = fen::Ld32(r, r[fen::SP] + kRaiseLevel);
        FEN_CALL(FileKindLoad);
        FEN_CYCLES(4);
        if (static_cast<s32>(fen::Ld32(r, r[9] + kRecThreshold)) > static_cast<s32>(r[11])) break;
        FEN_CYCLES(4);
        fen::St8(r, r[6] + kDataLevel, fen::Ld32(r, r[fen::SP] + kRaiseLevel));
        fen::St32(r, r[6] + kDataTotal, r[11]);
        if (r[7] != 0) {
            FEN_CYCLES(3);
            const bool playerSide = fen::Ld8(r, r[6] + kDataSide) == 0;
            if (playerSide) {
                FEN_CYCLES(4);
                r[0] = r[5];
                r[1] = 0;
                r[2] = 1;
                FEN_CALL(FocusViewOnEntity);
                FEN_CYCLES(2);
                if (r[8] == 0) FEN_CALL_NTH(FixedArgVeneer1, 1);
            } else if (r[8] == 0) {
                FEN_CALL_NTH(FixedArgVeneer1, 2);
            }
            FEN_CYCLES(3);
            r[0] = 0;
            r[1] = fen::Ld32(r, r[fen::SP] + kRaiseLevel);
            FEN_CALL(SetSecondWordCC0);
            FEN_CALL(SecondStateBase);
            FEN_CYCLES(5);
            r[1] = 0;
            r[2] = r[6];
            r[3] = 0;
            fen::OutArg(r, 0, 0);
            FEN_CALL(FormatCreatureName);
            FEN_CYCLES(4);
            r[0] = r[5];
            r[1] = kLevelText;
            if (playerSide)
                FEN_CALL(ShowEntityLineById);
            else
                FEN_CALL(LogMessageById);
        }
        FEN_CYCLES(6);
        r[8] = 1;
        r[0] = r[6] + kDataBonusMax;
        r[1] = fen::Ld16(r, r[9] + kRecPoints);
        FEN_CALL(RecHalfPut);
        FEN_CYCLES(8);
        fen::St16(r, r[6] + kDataPoints, fen::Ld16(r, r[6] + kDataPoints) + fen::Ld16(r, r[9] + kRecPoints));
        CutPoints(r, r[6], PointsLimit(r, r[6], kRaiseCapPool));
        LEVEL_APPLY_BYTE_GAINS(kRaiseBufAPool, kRaiseBufA1Pool, kRaiseBufBPool, kRaiseBufB1Pool, false);
        FEN_CYCLES(5);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[7];
        r[3] = fen::Ld32(r, r[fen::SP] + kRaiseAsk);
        FEN_CALL(ApplyLevelSlotChanges);
    }
done:
    FEN_CYCLES(3);
    r[0] = r[8];
    r[fen::SP] += kRaiseFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// Lowers entity r1 to the level its total allows, each step's gains taken
// back; r0 = 1 when the level changed. r2 is not read.
FEN_FUNC(LowerLevelsToTotal) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kLowerFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[9] = r[fen::SP] + kLowerRecord;
    r[0] = r[5];
    FEN_CALL(EntityExists_at_02302A38);
    FEN_CYCLES(2);
    if (r[0] == 0) goto done;
    FEN_CYCLES(7);
    r[6] = fen::Ld32(r, r[5] + kEntData);
    r[10] = fen::LdS16(r, r[6] + kDataId);
    r[11] = fen::Ld32(r, r[6] + kDataTotal);
    r[7] = fen::Ld8(r, r[6] + kDataLevel); // the old level
    r[0] = r[6];
    FEN_CALL(EntityHasStatus250);
    FEN_CYCLES(2);
    if (r[0] != 0) goto done;
    // The lowest level whose threshold the total does not pass.
    for (r[8] = 1; static_cast<s32>(r[8]) < static_cast<s32>(fen::Ld8(r, r[6] + kDataLevel)); r[8]++) {
        FEN_CYCLES(5);
        r[0] = r[9];
        r[1] = r[10];
        r[2] = r[8];
        FEN_CALL_NTH(FileKindLoad, 1);
        FEN_CYCLES(3);
        if (static_cast<s32>(fen::Ld32(r, r[9] + kRecThreshold)) >= static_cast<s32>(r[11])) break;
    }
    for (fen::St32(r, r[fen::SP] + kLowerLevel, fen::Ld8(r, r[6] + kDataLevel));
         static_cast<s32>(fen::Ld32(r, r[fen::SP] + kLowerLevel)) > static_cast<s32>(r[8] - 1);
         fen::St32(r, r[fen::SP] + kLowerLevel, fen::Ld32(r, r[fen::SP] + kLowerLevel) - 1)) {
        FEN_CYCLES(4);
        const u32 m = fen::Ld32(r, r[fen::SP] + kLowerLevel);
        if (static_cast<s32>(m) >= static_cast<s32>(kTopLevel)) {
            fen::St32(r, r[6] + kDataTotal, r[11]);
        } else {
            FEN_CYCLES(4);
            r[0] = r[9];
            r[1] = r[10];
            r[2] = m + 1;
            FEN_CALL_NTH(FileKindLoad, 2);
            FEN_CYCLES(3);
            fen::St32(r, r[6] + kDataTotal, fen::Ld32(r, r[9] + kRecThreshold) - 1);
        }
        FEN_CYCLES(2);
        if (static_cast<s32>(fen::Ld32(r, r[fen::SP] + kLowerLevel)) >= static_cast<s32>(r[7])) continue;
        FEN_CYCLES(5);
        r[0] = r[9];
        r[1] = r[10];
        r[2] = fen::Ld32(r, r[fen::SP] + kLowerLevel) + 1;
        FEN_CALL_NTH(FileKindLoad, 3);
        FEN_CYCLES(5);
        fen::St8(r, r[6] + kDataLevel, fen::Ld32(r, r[fen::SP] + kLowerLevel));
        r[0] = r[6] + kDataPoints;
        r[1] = 0u - fen::Ld16(r, r[9] + kRecPoints);
        FEN_CALL_NTH(RecHalfPut, 1);
        FEN_CYCLES(4);
        r[0] = r[6] + kDataBonusMax;
        r[1] = 0u - fen::Ld16(r, r[9] + kRecPoints);
        FEN_CALL_NTH(RecHalfPut, 2);
        FEN_CYCLES(8);
        CutPoints(r, r[6], PointsLimit(r, r[6], kLowerCapPool));
        LEVEL_APPLY_BYTE_GAINS(kLowerBufAPool, kLowerBufA1Pool, kLowerBufBPool, kLowerBufB1Pool, true);
    }
    FEN_CALL(SecondStateBase);
    FEN_CYCLES(5);
    r[1] = 0;
    r[2] = r[6];
    r[3] = 0;
    fen::OutArg(r, 0, 0);
    FEN_CALL(FormatCreatureName);
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[6] + kDataLevel) == r[7]) {
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, kLowerSameTextPool);
        FEN_CALL_NTH(LogMessageIfSeen2, 1);
        r[0] = 0;
        goto done_result;
    }
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = fen::Ld8(r, r[6] + kDataLevel);
    FEN_CALL(SetSecondWordCC0);
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = kLevelDownSound;
    FEN_CALL(PlaySoundIfSet);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::Ld32(r, kLowerDoneTextPool);
    FEN_CALL_NTH(LogMessageIfSeen2, 2);
    r[0] = 1;
    goto done_result;
done:
    r[0] = 0;
done_result:
    FEN_CYCLES(3);
    r[fen::SP] += kLowerFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
#undef LEVEL_APPLY_BYTE_GAINS

// Raises entity r1 by r2 levels (at most to 100) by setting its total to that
// level's threshold; r3 the log flag, the stacked byte the ask flag. Reports
// what the gain brought and the leader's new level flags.
FEN_FUNC(RaiseLevelBy) {
    // The remembered limit and attribute bytes live in the frame: all eight
    // saved registers are taken.
    constexpr u32 kRecord = kReportBytes, kOldFlags = kRecord + kRecordBytes, kOldLimit = kOldFlags + 0x10,
                  kOld1A = kOldLimit + 4, kOld1B = kOld1A + 4, kOld1C = kOld1B + 4, kOld1D = kOld1C + 4,
                  kFrame = kOld1D + 4;
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[2];
    r[8] = r[3];
    r[9] = fen::InArg<u8>(r, f, 0);
    r[0] = r[5];
    FEN_CALL(EntityExists_at_02302A38);
    FEN_CYCLES(2);
    if (r[0] == 0) goto done;
    FEN_CYCLES(4);
    r[10] = 0; // changed
    r[6] = fen::Ld32(r, r[5] + kEntData);
    if (fen::Ld8(r, r[6] + kDataLeader) != 0) {
        FEN_CYCLES(3);
        r[0] = r[fen::SP] + kOldFlags;
        r[1] = fen::Ld8(r, r[6] + kDataLevel);
        FEN_CALL_NTH(Table12FlagsAtMost, 1);
    }
    FEN_CYCLES(12);
    fen::St32(r, r[fen::SP] + kOldLimit, PointsLimit(r, r[6], kRaiseByCapPool));
    fen::St32(r, r[fen::SP] + kOld1A, fen::Ld8(r, r[6] + kDataStatsA));
    fen::St32(r, r[fen::SP] + kOld1B, fen::Ld8(r, r[6] + kDataStatsA + 1));
    fen::St32(r, r[fen::SP] + kOld1C, fen::Ld8(r, r[6] + kDataStatsB));
    fen::St32(r, r[fen::SP] + kOld1D, fen::Ld8(r, r[6] + kDataStatsB + 1));
    r[0] = r[6];
    FEN_CALL(EntityHasStatus250);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CYCLES(4);
        r[11] = fen::Ld8(r, r[6] + kDataLevel) + r[7];
        if (static_cast<s32>(r[11]) > static_cast<s32>(kTopLevel)) r[11] = kTopLevel;
        if (r[11] != fen::Ld8(r, r[6] + kDataLevel)) {
            FEN_CYCLES(4);
            r[0] = r[fen::SP] + kRecord;
            r[1] = fen::LdS16(r, r[6] + kDataId);
            r[2] = r[11];
            FEN_CALL(FileKindLoad);
            FEN_CYCLES(6);
            fen::St32(r, r[6] + kDataTotal, fen::Ld32(r, r[fen::SP] + kRecord + kRecThreshold));
            r[0] = r[4];
            r[1] = r[5];
            r[2] = r[8];
            r[3] = r[9];
            FEN_CALL(RaiseLevelsToTotal);
            FEN_CYCLES(2);
            r[10] |= r[0];
        }
        FEN_CYCLES(3);
        if (r[10] != 0 && fen::Ld8(r, r[6] + kDataSide) == 0) {
            FEN_CYCLES(16);
            fen::St32(r, r[fen::SP] + kReportLimit,
                      PointsLimit(r, r[6], kRaiseByCapPool) - fen::Ld32(r, r[fen::SP] + kOldLimit));
            fen::St32(r, r[fen::SP] + kReport1A, fen::Ld8(r, r[6] + kDataStatsA) - fen::Ld32(r, r[fen::SP] + kOld1A));
            fen::St32(r, r[fen::SP] + kReport1C, fen::Ld8(r, r[6] + kDataStatsB) - fen::Ld32(r, r[fen::SP] + kOld1C));
            fen::St32(r, r[fen::SP] + kReport1B,
                      fen::Ld8(r, r[6] + kDataStatsA + 1) - fen::Ld32(r, r[fen::SP] + kOld1B));
            fen::St32(r, r[fen::SP] + kReport1D,
                      fen::Ld8(r, r[6] + kDataStatsB + 1) - fen::Ld32(r, r[fen::SP] + kOld1D));
            if (r[8] != 0) {
                FEN_CYCLES(2);
                r[0] = r[5];
                r[1] = r[fen::SP];
                FEN_CALL(ReportLevelGains);
            }
        }
    }
    FEN_CYCLES(5);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[fen::SP] + kOldFlags;
    r[3] = r[8];
    FEN_CALL(ReportLevelFlagGains);
    FEN_CYCLES(5);
    fen::St32(r, r[6] + kDataPendingGain, 0);
    fen::St8(r, r[6] + kDataOfferFlag, 0);
    if (r[10] == 0 && r[8] != 0) {
        FEN_CYCLES(4);
        r[0] = 0;
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL(FormatEntityName);
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, kRaiseBySameTextPool);
        FEN_CALL(LogMessageIfSeen2);
    }
done:
    FEN_CYCLES(2);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// For leader r1 of user r0: logs each level flag that is set now and was
// not in the 12 flags at r2, under the log flag r3, unless the run's area
// keeps it quiet.
FEN_FUNC(ReportLevelFlagGains) {
    constexpr u32 kFrame = 0x10; // the new flags
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::Ld32(r, r[5] + kEntData);
    if (fen::Ld8(r, r[8] + kDataLeader) == 0) goto done;
    FEN_CYCLES(3);
    r[0] = r[fen::SP];
    r[1] = fen::Ld8(r, r[8] + kDataLevel);
    FEN_CALL(Table12FlagsAtMost);
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, fen::Ld32(r, fen::Ld32(r, kFlagGainStatePool)) + kMsAreaId);
    FEN_CALL(Def12LimitIs1);
    FEN_CYCLES(3);
    if (r[0] != 0 || r[7] == 0) goto done;
    for (r[8] = 0; r[8] < kLevelFlags; r[8]++) {
        FEN_CYCLES(6);
        if (fen::Ld8(r, r[6] + r[8]) != 0 || fen::Ld8(r, r[fen::SP] + r[8]) != 1) continue;
        FEN_CYCLES(4);
        r[0] = 0;
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL(FormatEntityName);
        FEN_CYCLES(2);
        r[0] = 1;
        r[1] = r[8];
        FEN_CALL(SetSecondWordCAC);
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, kFlagGainTextPool);
        FEN_CALL(LogMessageIfSeen2);
    }
done:
    FEN_CYCLES(2);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

namespace {
// The box of the text at r7 with the parameter block r6 (MessageBoxRunFwd
// (text, 1, 0, 0; block, 1)).
fen::Flow ShowGainBox(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(6);
    fen::OutArg(r, 0, r[6]);
    fen::OutArg(r, 1, 1);
    r[0] = r[7];
    r[1] = 1;
    r[2] = 0;
    r[3] = 0;
    FEN_CALL_NTH(MessageBoxRunFwd, nth);
    return fen::Flow::Next;
}
} // namespace

// What the level gain of entity r0 brought, with the changes in the text
// parameter block r1: a heading (said by the entity where it speaks), then
// one box listing each of the five quantities that went up.
FEN_FUNC(ReportLevelGains) {
    FEN_CYCLES(8);
    fen::Push(r, kGainSaved | kLr);
    r[fen::SP] -= kGainFrame;
    r[5] = r[0];
    r[6] = r[1];
    r[4] = 0; // items listed; TalkTextKey hands it back where it finds no key
    FEN_CALL(TextScratchBufferNext);
    FEN_CYCLES(4);
    r[7] = r[0];
    r[8] = fen::Ld32(r, r[5] + kEntData);
    r[0] = r[5];
    r[1] = 0;
    r[2] = 1;
    FEN_CALL_NTH(FocusViewOnEntity, 1);
    FEN_CYCLES(3);
    r[0] = r[fen::SP] + kGainName;
    r[1] = r[8];
    FEN_CALL(FormatKind1NameAlt);
    FEN_CYCLES(3);
    fen::St32(r, r[6] + kReportName, r[fen::SP] + kGainName);
    r[0] = r[5];
    FEN_CALL(EntityStatusBDTest);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[5];
        FEN_CALL(EntityByte48Is214);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = fen::Ld8(r, r[8] + kDataLeader) == 0 ? 1 : 0;
        } else {
            FEN_CYCLES(3);
            r[0] = fen::Ld8(r, fen::Ld32(r, fen::Ld32(r, kGainStatePool)) + kMsAreaId);
            FEN_CALL(IdIn123To164);
            FEN_CYCLES(2);
            r[0] = r[0] == kSpeakerSays214 ? 1 : 0;
        }
        if (r[0] != 0) {
            FEN_CYCLES(2);
            r[0] = r[8];
            FEN_CALL(TalkTextKey);
            FEN_CYCLES(3);
            fen::St32(r, r[fen::SP] + kGainSpeaker, r[0]); // the key, until the record is made
            r[0] = fen::Ld8(r, r[8] + kDataStatus);
            FEN_CALL(TalkTextVariant);
            FEN_CYCLES(4);
            r[2] = r[0];
            r[0] = fen::Ld32(r, r[fen::SP] + kGainSpeaker);
            r[1] = kTalkColumn;
            FEN_CALL(TextIdPickVariant);
            FEN_CYCLES(4);
            fen::St32(r, r[fen::SP] + 4, r[0]); // the text id
            r[0] = r[fen::SP] + kGainSpeaker;
            r[1] = fen::LdS16(r, r[8] + kDataKindId);
            r[2] = 0;
            FEN_CALL(InitRec16Default);
            FEN_CYCLES(3);
            r[0] = r[7];
            r[1] = fen::Ld32(r, r[fen::SP] + 4);
            FEN_CALL(TextCopyByIdVeneer);
            FEN_CYCLES(4);
            r[0] = r[5];
            r[1] = r[fen::SP] + kGainSpeaker;
            r[2] = r[7];
            r[3] = 1;
            FEN_CALL(MessageBoxRunForEntity);
        }
    } else {
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, kGainHeadingPool);
        FEN_CALL_NTH(TextByIdToScratch, 1);
        FEN_CYCLES(2);
        r[1] = r[0];
        r[0] = r[7];
        FEN_CALL(StrCopy);
        FEN_DO(ShowGainBox(f, r, 1));
    }

    // The list, joined by the separator the count so far picks.
    FEN_CYCLES(4);
    fen::St8(r, r[7], 0);
    if (static_cast<s32>(fen::Ld32(r, r[6] + kReportLimit)) > 0) {
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, kGainLimitTextPool);
        FEN_CALL_NTH(TextByIdToScratch, 2);
        FEN_CYCLES(2);
        r[1] = r[0];
        r[0] = r[7];
        FEN_CALL_NTH(StrConcat, 1);
        r[4] += 1;
    }
    for (u32 k = 0; k < 4; k++) {
        FEN_CYCLES(3);
        if (static_cast<s32>(fen::Ld32(r, r[6] + kGainItems[k].field)) <= 0) continue;
        FEN_CYCLES(4);
        r[1] = fen::Ld8(r, fen::Ld32(r, kGainSeparatorBytesPool) + r[4]);
        if (r[1] != 0) {
            FEN_CYCLES(3);
            r[1] = fen::Ld32(r, fen::Ld32(r, kGainSeparatorsPool) + fen::Lsl(r[1], 2));
            r[0] = r[7];
            FEN_CALL_NTH(StrConcat, 2 + 2 * k);
        }
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, kGainItems[k].textPool);
        FEN_CALL_NTH(TextByIdToScratch, 3 + k);
        FEN_CYCLES(2);
        r[1] = r[0];
        r[0] = r[7];
        FEN_CALL_NTH(StrConcat, 3 + 2 * k);
        r[4] += 1;
    }
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[7]) != 0) FEN_DO(ShowGainBox(f, r, 2));
    FEN_CALL(GetPartyLeader);
    FEN_CYCLES(3);
    r[1] = 0;
    r[2] = 1;
    FEN_CALL_NTH(FocusViewOnEntity, 2);
    r[fen::SP] += kGainFrame;
    FEN_POP_RETURN(kGainSaved);
}

// Lowers entity r1 by r2 levels (at least to level 1); the message for an
// unchanged level is always logged.
FEN_FUNC(LowerLevelBy) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kRecordBytes + 4;
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[2];
    r[0] = r[5];
    FEN_CALL(EntityExists_at_02302A38);
    FEN_CYCLES(2);
    if (r[0] == 0) goto done;
    FEN_CYCLES(4);
    r[8] = 0; // changed
    r[6] = fen::Ld32(r, r[5] + kEntData);
    r[0] = r[6];
    FEN_CALL(EntityHasStatus250);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CYCLES(4);
        u32 target = fen::Ld8(r, r[6] + kDataLevel) - r[7];
        if (static_cast<s32>(target) < 1) target = 1;
        if (target != fen::Ld8(r, r[6] + kDataLevel)) {
            FEN_CYCLES(4);
            r[7] = target;
            r[0] = r[fen::SP];
            r[1] = fen::LdS16(r, r[6] + kDataId);
            r[2] = r[7];
            FEN_CALL(FileKindLoad);
            FEN_CYCLES(5);
            fen::St32(r, r[6] + kDataTotal, fen::Ld32(r, r[fen::SP] + kRecThreshold));
            r[0] = r[4];
            r[1] = r[5];
            r[2] = r[7];
            FEN_CALL(LowerLevelsToTotal);
            FEN_CYCLES(2);
            r[8] |= r[0];
        }
    }
    FEN_CYCLES(5);
    fen::St32(r, r[6] + kDataPendingGain, 0);
    fen::St8(r, r[6] + kDataOfferFlag, 0);
    if (r[8] == 0) {
        FEN_CYCLES(4);
        r[0] = 0;
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL(FormatEntityName);
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, kLowerBySameTextPool);
        FEN_CALL(LogMessageIfSeen2);
    }
done:
    FEN_CYCLES(2);
    r[fen::SP] += kRecordBytes + 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
