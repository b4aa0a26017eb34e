// The fixed-layout summary of a removed entity inside the removal report:
// identity and name, point values, copied fields and up to 30 codes for its
// notable conditions and statuses.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kPointCapPool = 0x022F8FF0;
constexpr u32 kHasConditionVeneerPool = 0x02301D80; // the condition test behind EntityHasCondition
constexpr u32 kConditionUnaffected = 111;
// Report fields.
constexpr u32 kRepId = 0x00, kRepName = 0x02, kRepKindBytes = 0x16, kRepTraits = 0x18, kRepClass = 0x1A,
              kRepClass49 = 0x1B, kRepHeld = 0x1C, kRepHeld64 = 0x1E, kRepHeldId = 0x20, kRepPoints = 0x24,
              kRepMax = 0x28, kRepLevel = 0x2C, kRepTotal = 0x30, kRepStatsA = 0x34, kRepStatsB = 0x36,
              kRepLeader = 0x38, kRepBonuses = 0x39, kRepValue0E = 0x3E, kRepZero42 = 0x42, kRepRosterClass = 0x44,
              kRepTraitsOff = 0x45, kRepConditions = 0x48, kRepModeA8 = 0x54, kRepCodes = 0x58;
constexpr u32 kMaxCodes = 30;
constexpr u32 kNoRosterClass = 3, kTraitsOffD8 = 4;
constexpr u32 kNeutralWord = 256, kNeutralHalf = 10;
// Status bytes with the base of their codes, in list order.
constexpr u32 kStatusCodes[][2] = {{kDataStatusBD, 0},  {kDataStatusBF, 6},  {kDataStatusC4, 11}, {kDataStatusD0, 19},
                                   {kDataStatusD2, 27}, {kDataStatusD5, 41}, {kDataByteD8, 59},   {kDataStatusE0, 66},
                                   {kDataStatusEC, 69}, {kDataStatusEE, 74}, {kDataHidden, 77},   {kDataByteF1, 82},
                                   {kDataStatusF3, 87}, {kDataStatusF5, 89}, {kDataStatusF7, 91}};
constexpr u32 kFlagCodesA[][2] = {
    {kDataFlag11E, 93}, {kDataFlagF9, 94}, {kDataFlagFA, 95}, {kDataFlagFD, 96}, {kDataFlagFE, 97}};
constexpr u32 kCodeLowPoints = 6, kCodeRefresh = 11, kCodeEmptyLeader = 19, kCodeEmptyOther = 66, kCodeLevelHigh = 27,
              kCodeLevelLow = 41, kCodeBelowNeutral = 59, kCodeAboveNeutral = 69, kCode104 = 98, kCodeFlag106 = 99,
              kCodeTileEvent = 100, kCodeFlagFB = 101;

// Appends `code` at +0x58 + r[9] (the running count).
void Append(u32* r, u32 code) {
    fen::St8(r, r[4] + kRepCodes + r[9], code);
    r[9]++;
}
} // namespace

// Report record r0 filled for entity r1.
FEN_FUNC(BuildEntityReport) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, r[5] + kEntData);
    r[0] = r[4] + kRepName;
    r[1] = r[6];
    FEN_CALL(FormatKind1NameAlt);

    FEN_CYCLES(14);
    r[7] = fen::LdS16(r, r[6] + kDataBonusMax) + fen::LdS16(r, r[6] + kDataBaseMax);
    r[0] = fen::Ld32(r, kPointCapPool);
    if (static_cast<s32>(r[7]) > static_cast<s32>(r[0])) r[7] = r[0];
    fen::St16(r, r[4] + kRepId, fen::Ld16(r, r[6] + kDataId));
    fen::St32(r, r[4] + kRepPoints, fen::LdS16(r, r[6] + kDataPoints));
    fen::St32(r, r[4] + kRepMax, r[7]);
    fen::St32(r, r[4] + kRepLevel, fen::Ld8(r, r[6] + kDataLevel));
    fen::St32(r, r[4] + kRepTotal, fen::Ld32(r, r[6] + kDataTotal));
    for (u32 i = 0; i < 2; i++) {
        FEN_CYCLES(6);
        fen::St8(r, r[4] + kRepStatsA + i, fen::Ld8(r, r[6] + kDataStatsA + i));
        fen::St8(r, r[4] + kRepStatsB + i, fen::Ld8(r, r[6] + kDataStatsB + i));
        fen::St8(r, r[4] + kRepKindBytes + i, fen::Ld8(r, r[6] + kDataKindBytes + i));
        fen::St8(r, r[4] + kRepTraits + i, fen::Ld8(r, r[6] + kDataTraits + i));
    }
    FEN_CYCLES(10);
    fen::St8(r, r[4] + kRepLeader, fen::Ld8(r, r[6] + kDataLeader));
    for (u32 i = 0; i < 4; i++) fen::St8(r, r[4] + kRepBonuses + i, 0);
    fen::St8(r, r[4] + kRepTraitsOff, fen::Ld8(r, r[6] + kDataByteD8) == kTraitsOffD8 ? 1 : 0);

    r[0] = r[5];
    r[1] = kConditionUnaffected;
    FEN_CALL_ADDRESS(fen::Ld32(r, kHasConditionVeneerPool));
    FEN_CYCLES(6);
    fen::St32(r, r[fen::SP], r[0]);
    r[0] = r[4];
    r[1] = fen::LdS16(r, r[6] + kDataId);
    r[2] = r[6] + kDataHeldItem;
    r[3] = fen::LdS16(r, r[6] + kDataValue0E);
    FEN_CALL(StatBonusApply);

    FEN_CYCLES(16);
    fen::St8(r, r[4] + kRepModeA8, fen::Ld8(r, r[6] + kDataBehaviour));
    fen::St16(r, r[4] + kRepHeld, fen::Ld16(r, r[6] + kDataHeldItem));
    fen::St16(r, r[4] + kRepHeld64, fen::Ld16(r, r[6] + kDataHeldItem + kGameRecValue));
    fen::St16(r, r[4] + kRepHeldId, fen::Ld16(r, r[6] + kDataHeldItem + kGameRecId));
    fen::St16(r, r[4] + kRepValue0E, fen::Ld16(r, r[6] + kDataValue0E));
    fen::St8(r, r[4] + kRepClass, fen::Ld8(r, r[6] + kDataStatus));
    fen::St8(r, r[4] + kRepClass49, fen::Ld8(r, r[6] + kDataStatus49));
    fen::St8(r, r[4] + kRepZero42, 0);
    fen::St8(r, r[4] + kRepZero42 + 1, 0);
    for (u32 i = 0; i < 3; i++)
        fen::St32(r, r[4] + kRepConditions + 4 * i, fen::Ld32(r, r[6] + kDataCondEnabled + 4 * i));
    r[0] = kNoRosterClass;
    if (fen::Ld8(r, ModeState(r) + kMsRunParam08) != 0) {
        FEN_CYCLES(2);
        r[0] = r[6];
        FEN_CALL(EntityRosterClass);
    }
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kRepRosterClass, r[0]);

    // The codes: the first seven rows without the bound test.
    r[9] = 0;
    if (static_cast<s32>(fen::LdS16(r, r[6] + kDataPoints)) <= static_cast<s32>(fen::DivPow2(r[7], 2)))
        Append(r, kCodeLowPoints);
    if (fen::Ld8(r, ModeState(r) + kMsByte78D) != 0) Append(r, kCodeRefresh);
    r[0] = fen::Ld16(r, r[6] + kDataHalf146) | fen::Ld16(r, r[6] + kDataHalf148) << 16;
    FEN_CALL(Num1000Ceil);
    FEN_CYCLES(6);
    if (r[0] == 0) Append(r, fen::Ld8(r, r[6] + kDataLeader) != 0 ? kCodeEmptyLeader : kCodeEmptyOther);
    r[0] = fen::Ld32(r, r[6] + kDataLevel110);
    if (static_cast<s32>(r[0]) > 1) Append(r, kCodeLevelHigh);
    if (static_cast<s32>(r[0]) < 1) Append(r, kCodeLevelLow);
    bool below = false, above = false;
    for (u32 i = 0; i < 4; i++) {
        FEN_CYCLES(4);
        const s32 v = static_cast<s32>(fen::Ld32(r, r[6] + kDataFactors + 4 * i));
        below |= v < static_cast<s32>(kNeutralWord);
        above |= v > static_cast<s32>(kNeutralWord);
    }
    for (u32 i = 0; i < 6; i++) {
        FEN_CYCLES(4);
        const s32 v = static_cast<s32>(fen::LdS16(r, r[6] + kDataStages + 2 * i));
        below |= v < static_cast<s32>(kNeutralHalf);
        above |= v > static_cast<s32>(kNeutralHalf);
    }
    if (below) Append(r, kCodeBelowNeutral);
    if (above) Append(r, kCodeAboveNeutral);

    for (const auto& s : kStatusCodes) {
        FEN_CYCLES(5);
        const u32 v = fen::Ld8(r, r[6] + s[0]);
        if (v != 0 && r[9] < kMaxCodes) Append(r, v + s[1]);
    }
    for (const auto& s : kFlagCodesA) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[6] + s[0]) != 0 && r[9] < kMaxCodes) Append(r, s[1]);
    }
    FEN_CYCLES(2);
    if (r[9] < kMaxCodes) {
        r[0] = r[5];
        FEN_CALL(EntityStatus104Test);
        FEN_CYCLES(2);
        if (r[0] != 0) Append(r, kCode104);
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[6] + kDataByte106) != 0 && r[9] < kMaxCodes) Append(r, kCodeFlag106);
    if (r[9] < kMaxCodes) {
        FEN_CYCLES(2);
        r[0] = r[5];
        r[1] = 0;
        FEN_CALL(ApplyTileEvent);
        FEN_CYCLES(2);
        if (static_cast<s32>(r[0]) >= 2) Append(r, kCodeTileEvent);
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[6] + kDataFlagFB) != 0 && r[9] < kMaxCodes) Append(r, kCodeFlagFB);
    while (r[9] < kMaxCodes) {
        FEN_CYCLES(3);
        Append(r, 0);
    }
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kRepCodes + kMaxCodes, 0);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
