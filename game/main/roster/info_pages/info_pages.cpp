// The member information pages: five pages of text lines drawn into a window
// from a member summary, and the row of rating glyphs for a value.
#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"
#include "game/main/text/records.h"

using namespace roster;

namespace {
// Member summary fields the pages read.
constexpr u32 kSumKind = 0, kSumBytes20 = 22, kSumBytes24 = 24, kSumByte26 = 26, kSumGameRec = 28, kSumStat = 36,
              kSumStatCopy = 40, kSumByte2 = 44, kSumWord24 = 48, kSumBytes52 = 52, kSumBytes54 = 54,
              kSumSelected = 56, kSumBonuses = 57, kSumHalf62 = 62, kSumIdListStart = 64, kSumSuccessor = 68,
              kSumIdSet = 72, kSumByte84 = 84, kSumListStart = 86, kSumList = 88;
using text::kParamRefCodes, text::kParamValues, text::kParamStrings;
// Frame: stack words, parameters, the line buffer, the id list, a step record.
constexpr u32 kParams = 8, kLine = kParams + 80, kLineBytes = 200, kIdList = kLine + kLineBytes, kStep = kIdList + 72,
              kFrame = kStep + 12;
constexpr u32 kTextLimit = 80, kRowCount = 10, kListLast = 29, kIdListEnd = 69;
constexpr u32 kGameRecLine = 0x960, kIdTextBase = 0x26E5, kSuccessorTextBase = 0x96C, kStatLevelMax = 100;
constexpr u32 kKindTextMark = 0x44;
constexpr u32 kSavedAll = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;
} // namespace

// A formatted line: text id `id` with the parameters, printed at (x, y)
// (window r7).
#define INFO_LINE(id, x, y, nthTextFormatById, nthTextDrawString) \
    FEN_CYCLES(8);                                                \
    r[2] = (id);                                                  \
    fen::OutArg(r, 0, r[fen::SP] + kParams);                      \
    r[0] = r[fen::SP] + kLine;                                    \
    r[1] = kLineBytes;                                            \
    r[3] = 0;                                                     \
    FEN_CALL_NTH(TextFormatById, nthTextFormatById);              \
    r[0] = r[7];                                                  \
    r[1] = (x);                                                   \
    r[2] = (y);                                                   \
    r[3] = r[fen::SP] + kLine;                                    \
    FEN_CALL_NTH(TextDrawString, nthTextDrawString)
// A text id printed as it stands at (x, y).
#define INFO_ID(id, x, y, nth) \
    FEN_CYCLES(5);             \
    r[3] = (id);               \
    r[0] = r[7];               \
    r[1] = (x);                \
    r[2] = (y);                \
    FEN_CALL_NTH(TextDrawId, nth)
// A formatted tag line: format text from `formatPool`, printed at (12, y).
#define INFO_TAG_LINE(formatPool, y, nthTextTagFormat, nthTextDrawString) \
    FEN_CYCLES(8);                                                        \
    fen::OutArg(r, 0, r[fen::SP] + kParams);                              \
    r[0] = r[fen::SP] + kLine;                                            \
    r[1] = kLineBytes;                                                    \
    r[2] = fen::Ld32(r, formatPool);                                      \
    r[3] = 0;                                                             \
    FEN_CALL_NTH(TextTagFormat, nthTextTagFormat);                        \
    r[0] = r[7];                                                          \
    r[1] = 12;                                                            \
    r[2] = (y);                                                           \
    r[3] = r[fen::SP] + kLine;                                            \
    FEN_CALL_NTH(TextDrawString, nthTextDrawString)
#define PARAM(offset, value) fen::St32(r, r[fen::SP] + kParams + (offset), (value))

// Draws page 1 to 5 of a member's information from its summary.
FEN_FUNC_GUARDED(MemberInfoPageDraw, 1u << 5) {
    FEN_CYCLES(10);
    fen::Push(r, kSavedAll | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    switch (r[4]) {
    case 1: {
        FEN_CYCLES(6);
        r[8] = fen::LdS16(r, r[5] + kSumListStart);
        for (r[0] = 3; r[0] <= 12; r[0]++) fen::St32(r, r[6] + 4 * r[0], 0);
        r[10] = 0;
        for (r[9] = 0; r[9] < kRowCount; r[9]++) {
            FEN_CYCLES(6);
            r[11] = r[8] - 1 + r[9];
            if (4 + 12 * r[9] < 16 || S(r[11]) < 0) continue;
            if (S(r[11]) > S(kListLast)) break;
            if (fen::Ld8(r, r[5] + kSumList + r[11]) == 0) continue;
            FEN_CALL_NTH(TextScratchBufferNext, 1);
            r[1] = fen::Ld16(r, fen::Ld32(r, 0x0205ADEC) + 2 * fen::Ld8(r, r[5] + kSumList + r[11]));
            r[2] = kTextLimit;
            PARAM(kParamStrings + 4, r[0]);
            FEN_CALL_NTH(TextCopyByIdN, 1);
            INFO_TAG_LINE(0x0205ADF0, 4 + 12 * r[9], 1, 1);
            fen::St32(r, r[6] + 8 + 4 * r[9], fen::Ld8(r, r[5] + kSumList + r[11]));
            r[10]++;
        }
        if (r[10] == 0) {
            INFO_ID(fen::Ld32(r, 0x0205ADF4), 12, 16, 1);
        }
        break;
    }
    case 2: {
        PARAM(kParamValues, fen::Ld32(r, r[5] + kSumByte2));
        PARAM(kParamValues + 4, fen::Ld32(r, r[5] + kSumWord24));
        INFO_LINE(fen::Ld32(r, 0x0205ADA0), 4, 16, 1, 2);
        INFO_LINE(fen::Ld32(r, 0x0205ADA4), 4, 28, 2, 3);
        if (S(fen::Ld32(r, r[5] + kSumByte2)) < S(kStatLevelMax)) {
            r[0] = r[fen::SP] + kStep;
            r[1] = fen::LdS16(r, r[5] + kSumKind);
            r[2] = fen::Ld32(r, r[5] + kSumByte2) + 1;
            FEN_CALL(FileKindLoad);
            PARAM(kParamValues, fen::Ld32(r, r[fen::SP] + kStep) - fen::Ld32(r, r[5] + kSumWord24));
            INFO_LINE(fen::Ld32(r, 0x0205ADA8), 4, 40, 3, 4);
        }
        PARAM(kParamValues, fen::Ld32(r, r[5] + kSumStat));
        PARAM(kParamValues + 4, fen::Ld32(r, r[5] + kSumStatCopy));
        INFO_LINE(fen::Ld32(r, 0x0205ADAC), 4, 54, 4, 5);
        INFO_LINE(fen::Ld32(r, 0x0205ADB0), 4, 66, 5, 6);
        // A base byte with its bonus, when it has one, and the two lines of each stat.
        for (r[9] = 0; r[9] < 2; r[9]++) {
            const u32 y = r[9] == 0 ? 66 : 78;
            if (r[9] == 1) {
                INFO_LINE(fen::Ld32(r, 0x0205ADC0), 4, 78, 6, 7);
            }
            r[8] = fen::Ld8(r, r[5] + kSumBonuses + r[9]);
            PARAM(kParamValues, fen::Ld8(r, r[5] + kSumBytes52 + r[9]) + r[8]);
            INFO_LINE(fen::Ld32(r, r[9] == 0 ? 0x0205ADB4 : 0x0205ADC4) + (r[8] != 0 ? 1 : 0), 4, y, 7, 8);
            r[8] = fen::Ld8(r, r[5] + kSumBonuses + 2 + r[9]);
            PARAM(kParamValues, fen::Ld8(r, r[5] + kSumBytes54 + r[9]) + r[8]);
            INFO_LINE(fen::Ld32(r, r[8] != 0 ? (r[9] == 0 ? 0x0205ADB8 : 0x0205ADC8)
                                             : (r[9] == 0 ? 0x0205ADBC : 0x0205ADCC)),
                      4, y, 8, 9);
        }
        if (fen::Ld8(r, r[5] + kSumGameRec) & 1) {
            FEN_CALL_NTH(TextScratchBufferNext, 2);
            r[8] = r[0];
            r[1] = r[5] + kSumGameRec;
            r[2] = fen::Ld32(r, 0x0205ADD0);
            FEN_CALL(GameRecFormatNameA);
            PARAM(kParamStrings, r[8]);
            INFO_LINE(kGameRecLine, 4, 90, 9, 10);
        } else {
            INFO_LINE(fen::Ld32(r, 0x0205ADD4), 4, 90, 10, 11);
        }
        PARAM(kParamValues, fen::LdS16(r, r[5] + kSumHalf62));
        r[0] = fen::LdS16(r, r[5] + kSumHalf62);
        r[1] = 10;
        FEN_CALL(HookDivS32);
        if (S(r[0]) < 0) r[0] = 0;
        if (S(r[0]) > 99) r[0] = 99;
        r[1] = r[0];
        r[0] = fen::Ld32(r, 0x0205ADD8);
        FEN_CALL_NTH(RatingGlyphsText, 1);
        PARAM(kParamStrings, r[0]);
        INFO_LINE(fen::Ld32(r, 0x0205ADDC), 4, 104, 11, 12);
        if (fen::Ld8(r, r[5] + kSumSelected) == 0) {
            FEN_CALL_NTH(TextScratchBufferNext, 3);
            r[8] = r[0];
            r[1] = fen::Ld8(r, r[5] + kSumByte84);
            FEN_CALL(RosterVeneerA);
            PARAM(kParamStrings, r[8]);
            INFO_LINE(fen::Ld32(r, 0x0205ADE0), 4, 116, 12, 13);
        }
        break;
    }
    case 3: {
        INFO_ID(fen::Ld32(r, 0x0205ADE4), 4, 16, 2);
        r[0] = fen::Ld8(r, r[5] + kSumBytes20);
        FEN_CALL_NTH(TextId35CB, 1);
        INFO_ID(r[0], 56, 16, 3);
        if (fen::Ld8(r, r[5] + kSumBytes20 + 1) != 0) {
            r[0] = fen::Ld8(r, r[5] + kSumBytes20 + 1);
            FEN_CALL_NTH(TextId35CB, 2);
            INFO_ID(r[0], 104, 16, 4);
        }
        INFO_ID(fen::Ld32(r, 0x0205ADE8), 4, 28, 5);
        for (r[9] = 0; r[9] < 2; r[9]++) {
            FEN_CYCLES(6);
            r[0] = fen::Ld8(r, r[5] + kSumBytes24 + r[9]);
            if (r[9] == 1 && r[0] == 0) break;
            FEN_CALL(TextIdOffset365A);
            FEN_CALL_NTH(TextByIdToScratch, 1);
            r[3] = r[0];
            fen::OutArg(r, 0, 0);
            fen::OutArg(r, 1, 11);
            r[0] = r[7];
            r[1] = 4;
            r[2] = r[9] == 0 ? 40 : 73;
            FEN_CALL(TextDrawStringSpaced);
        }
        break;
    }
    case 4: {
        r[0] = r[fen::SP] + kIdList;
        r[1] = fen::LdS16(r, r[5] + kSumKind);
        r[2] = fen::LdS16(r, r[5] + kSumHalf62);
        FEN_CALL(IdRowListBuild);
        r[8] = fen::LdS16(r, r[5] + kSumIdListStart);
        for (r[0] = 0; r[0] < 9; r[0]++) fen::St8(r, r[6] + r[0], 0);
        r[10] = 0;
        for (r[9] = 0; r[9] < kRowCount; r[9]++) {
            FEN_CYCLES(6);
            r[11] = r[8] - 1 + r[9];
            if (S(r[11]) < 0) continue;
            if (S(r[11]) >= S(kIdListEnd)) break;
            r[11] = fen::Ld8(r, r[fen::SP] + kIdList + r[11]);
            if (r[11] == 0) continue;
            FEN_CALL_NTH(TextScratchBufferNext, 4);
            PARAM(kParamStrings + 4, r[0]);
            r[1] = (r[11] + kIdTextBase) & 0xFFFF;
            r[2] = kTextLimit;
            FEN_CALL_NTH(TextCopyByIdN, 2);
            r[0] = r[5] + kSumIdSet;
            r[1] = r[11];
            FEN_CALL(BitArrayTest);
            r[1] = fen::Ld32(r, r[0] == 1 ? 0x0205ADF8 : 0x0205ADFC);
            fen::St32(r, r[fen::SP], r[1]);
            FEN_CALL_NTH(TextScratchBufferNext, 5);
            PARAM(kParamStrings, r[0]);
            r[1] = fen::Ld32(r, r[fen::SP]);
            FEN_CALL_NTH(StrCopy, 1);
            if (r[9] >= 1) fen::St8(r, r[6] + r[9] - 1, r[11]);
            INFO_TAG_LINE(0x0205AE00, 4 + 12 * r[9], 2, 14);
            r[10]++;
        }
        if (r[10] == 0) {
            INFO_ID(fen::Ld32(r, 0x0205AE04), 12, 32, 6);
        }
        break;
    }
    case 5: {
        r[8] = fen::LdS16(r, r[5] + kSumKind);
        FEN_CALL_NTH(TextScratchBufferNext, 6);
        PARAM(kParamStrings, r[0]);
        r[1] = r[8];
        FEN_CALL(KindNameCopy);
        PARAM(kParamValues, r[8]);
        r[0] = r[8];
        FEN_CALL(ForwardKindA);
        INFO_LINE(fen::Ld32(r, r[0] == 1 ? 0x0205AE08 : r[0] == 2 ? 0x0205AE0C : 0x0205AE10), 4, 16, 13, 15);
        INFO_ID(fen::Ld32(r, 0x0205AE14), 4, 31, 7);
        PARAM(kParamRefCodes, fen::Ld8(r, r[5] + kSumByte26));
        INFO_LINE(fen::Ld32(r, 0x0205AE18), 4, 43, 14, 16);
        FEN_CALL_NTH(TextScratchBufferNext, 7);
        r[9] = r[0];
        r[0] = r[8];
        FEN_CALL(KindText2Format);
        r[1] = r[0];
        r[0] = r[9];
        FEN_CALL_NTH(StrCopy, 2);
        fen::St8(r, r[9] + 4, kKindTextMark);
        PARAM(kParamStrings, r[9]);
        INFO_LINE(fen::Ld32(r, 0x0205AE1C), 4, 58, 15, 17);
        r[0] = r[8];
        FEN_CALL(KindDefByte19);
        r[1] = r[0];
        r[0] = fen::Ld32(r, 0x0205AE20);
        FEN_CALL_NTH(RatingGlyphsText, 2);
        PARAM(kParamStrings, r[0]);
        INFO_LINE(fen::Ld32(r, 0x0205AE24), 4, 88, 16, 18);
        INFO_ID((kSuccessorTextBase + fen::Ld8(r, r[5] + kSumSuccessor)) & 0xFFFF, 4, 103, 8);
        break;
    }
    default: break;
    }
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kSavedAll);
}
#undef PARAM
#undef INFO_TAG_LINE
#undef INFO_ID
#undef INFO_LINE

// A row of rating glyphs for a value: the first (threshold, rating) pair whose
// threshold is negative or at most the value gives the rating; two full
// glyphs per 2, a half glyph for an odd rating, a fixed text for 0.
FEN_FUNC(RatingGlyphsText) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(TextScratchBufferNext);
    r[6] = r[0];
    fen::St8(r, r[6], 0);
    while (S(fen::LdS8(r, r[4])) >= 0 && S(fen::LdS8(r, r[4])) > S(r[5])) {
        FEN_CYCLES(4);
        r[4] += 2;
    }
    r[5] = fen::LdS8(r, r[4] + 1);
    if (r[5] == 0) {
        r[0] = r[6];
        r[1] = fen::Ld32(r, 0x0205B43C);
        FEN_CALL_NTH(StrConcat, 1);
        r[0] = r[6];
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    u32 odd = 0;
    for (r[4] = fen::DivS32(r[5], 2, &odd); S(r[4]) > 0; r[4]--) {
        FEN_CYCLES(4);
        r[0] = r[6];
        r[1] = fen::Ld32(r, 0x0205B434);
        FEN_CALL_NTH(StrConcat, 2);
    }
    if (odd != 0) {
        r[0] = r[6];
        r[1] = fen::Ld32(r, 0x0205B438);
        FEN_CALL_NTH(StrConcat, 3);
    }
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
