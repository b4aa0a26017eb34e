// The amounts queued on the third list's entities, settled in one pass:
// added to each entity's running total with a message and the grade
// follow-up, one random candidate offered to the entities flagged for it,
// the changed values shown for party-side entities, the queues cleared.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kTeamExp = 0x20; // the enhancement replaces the amount's application
constexpr u32 kTemplatePool = 0x02302A2C, kCapPool = 0x02302A30, kTextPool = 0x02302A34;
constexpr u32 kTopGrade = 100;
// The frame: an outgoing stack word, the old values (capped maximum and the
// four stat bytes), the candidate list, the threshold flags, the change
// record, the substitute actor.
constexpr u32 kOld = 8, kCandidates = kOld + 20, kFlags = kCandidates + 40, kChange = kFlags + 12,
              kSubstitute = kChange + 56, kFrame = kSubstitute + kGridEntityBytes;
constexpr u32 kChangeDiffs = 0x24;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;

// min(d +0x12 + d +0x16, cap), compared signed.
u32 CappedMax(u32* r, u32 d) {
    const u32 sum = fen::LdS16(r, d + kDataBonusMax) + fen::LdS16(r, d + kDataBaseMax);
    const u32 cap = fen::Ld32(r, kCapPool);
    return static_cast<s32>(sum) > static_cast<s32>(cap) ? cap : sum;
}
} // namespace

// Settles the queued amounts of slots 20..39 for actor r0 (any value; a
// blank record stands in for no valid entity).
FEN_FUNC_GUARDED(ApplyPendingPoints, kTeamExp) {
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    if (fen::Ld8(r, ModeState(r) + kMsFloorFlag00F) == 0) {
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kSaved);
    }
    fen::St8(r, ModeState(r) + kMsFloorFlag00F, 0);
    FEN_CALL(ModeGlobalWord20);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kSaved);
    }
    r[0] = r[4];
    FEN_CALL_NTH(EntityExists_at_02302A38, 1);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[4] = r[fen::SP] + kSubstitute;
        r[0] = r[4];
        FEN_CALL(InitEntityRecord);
    }
    for (r[5] = 0; r[5] < kThirdListSlots; r[5]++) {
        FEN_CYCLES(12);
        fen::St32(r, r[fen::SP] + kOld, 0);
        for (u32 k = 0; k < 4; k++)
            fen::St32(r, r[fen::SP] + kOld + 4 + 4 * k, fen::Ld32(r, fen::Ld32(r, kTemplatePool) + 4 * k));
        r[9] = 0; // changed
        r[6] = fen::Ld32(r, ModeState(r) + kMsThirdListPtrs + 4 * r[5]);
        if (r[6] == 0) continue;
        r[0] = r[6];
        FEN_CALL_NTH(EntityExists_at_02302A38, 2);
        FEN_CYCLES(4);
        if (r[0] == 0) continue;
        r[7] = fen::Ld32(r, r[6] + kEntData);
        if (fen::LdS16(r, r[7] + kDataPoints) == 0) continue;
        r[8] = 0; // the amount
        if (fen::Ld8(r, r[7] + kDataSkipPoints) != 0) {
            FEN_CYCLES(2);
            fen::St8(r, r[7] + kDataSkipPoints, 0);
        } else {
            FEN_CYCLES(3);
            r[8] = fen::Ld32(r, r[7] + kDataPendingGain);
            if (r[8] != 0) {
                if (fen::Ld8(r, r[7] + kDataLeader) != 0) {
                    FEN_CYCLES(3);
                    r[0] = r[fen::SP] + kFlags;
                    r[1] = fen::Ld8(r, r[7] + kDataLevel);
                    FEN_CALL(Table12FlagsAtMost);
                }
                FEN_CYCLES(12);
                fen::St32(r, r[fen::SP] + kOld, CappedMax(r, r[7]));
                for (u32 k = 0; k < 4; k++)
                    fen::St32(r, r[fen::SP] + kOld + 4 + 4 * k, fen::Ld8(r, r[7] + kDataStatsA + k));
                if (fen::Ld8(r, r[7] + kDataLevel) != kTopGrade) {
                    r[0] = fen::Ld8(r, ModeState(r) + kMsAreaId);
                    FEN_CALL(Def12Bit2);
                    FEN_CYCLES(3);
                    if (r[0] != 0) {
                        fen::St32(r, r[7] + kDataTotal, fen::Ld32(r, r[7] + kDataTotal) + r[8]);
                        r[0] = 0;
                        r[1] = r[8];
                        FEN_CALL(SetSecondWordCC0);
                        FEN_CALL(SecondStateBase);
                        FEN_CYCLES(5);
                        fen::OutArg(r, 0, 0);
                        r[1] = 0;
                        r[2] = r[7];
                        r[3] = 0;
                        FEN_CALL(FormatCreatureName);
                        FEN_CYCLES(3);
                        r[0] = r[4];
                        r[1] = fen::Ld32(r, kTextPool);
                        FEN_CALL(LogMessageById);
                        FEN_CYCLES(4);
                        r[0] = r[4];
                        r[1] = r[6];
                        r[2] = 1;
                        r[3] = 1;
                        FEN_CALL(RaiseLevelsToTotal);
                        r[9] = r[0];
                    }
                }
            }
            FEN_CYCLES(2);
            if (fen::Ld8(r, r[7] + kDataOfferFlag) != 0) {
                FEN_CYCLES(5);
                r[0] = fen::LdS16(r, r[7] + kDataId);
                r[1] = r[fen::SP] + kCandidates;
                r[2] = 0;
                r[3] = 0;
                FEN_CALL(KindLinkedFromList);
                r[10] = r[0];
                if (r[10] != 0) {
                    FEN_CALL(StreamRandBelow);
                    r[11] = r[0];
                    for (u32 tried = 0; static_cast<s32>(tried) < static_cast<s32>(r[10]); tried++) {
                        FEN_CYCLES(6);
                        r[0] = fen::Ld16(r, r[fen::SP] + kCandidates + 2 * r[11]);
                        FEN_CALL(FixedKindListHas);
                        FEN_CYCLES(3);
                        if (r[0] != 0) {
                            r[0] = fen::Ld16(r, r[fen::SP] + kCandidates + 2 * r[11]);
                            FEN_CALL(ModeTable16B);
                            FEN_CYCLES(3);
                            if (r[0] != 0) {
                                r[0] = r[4];
                                r[1] = r[6];
                                r[2] = fen::Ld16(r, r[fen::SP] + kCandidates + 2 * r[11]);
                                FEN_CALL(ApplyEntityCandidate);
                                break;
                            }
                        }
                        r[11]++;
                        if (r[11] == r[10]) r[11] = 0;
                    }
                }
                r[9] = 0;
            }
            FEN_CYCLES(3);
            if (r[9] != 0 && fen::Ld8(r, r[7] + kDataSide) == 0) {
                FEN_CYCLES(14);
                const u32 c = r[fen::SP] + kChange + kChangeDiffs, old = r[fen::SP] + kOld;
                fen::St32(r, c, CappedMax(r, r[7]) - fen::Ld32(r, old));
                fen::St32(r, c + 4, fen::Ld8(r, r[7] + kDataStatsA) - fen::Ld32(r, old + 4));
                fen::St32(r, c + 8, fen::Ld8(r, r[7] + kDataStatsB) - fen::Ld32(r, old + 12));
                fen::St32(r, c + 12, fen::Ld8(r, r[7] + kDataStatsA + 1) - fen::Ld32(r, old + 8));
                fen::St32(r, c + 16, fen::Ld8(r, r[7] + kDataStatsB + 1) - fen::Ld32(r, old + 16));
                r[0] = r[6];
                r[1] = r[fen::SP] + kChange;
                FEN_CALL(ReportLevelGains);
            }
            if (r[8] != 0) {
                FEN_CYCLES(4);
                r[0] = r[4];
                r[1] = r[6];
                r[2] = r[fen::SP] + kFlags;
                r[3] = 1;
                FEN_CALL(ReportLevelFlagGains);
            }
        }
        FEN_CYCLES(3);
        fen::St32(r, r[7] + kDataPendingGain, 0);
        fen::St8(r, r[7] + kDataOfferFlag, 0);
    }
    FEN_CYCLES(2);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kSaved);
}
