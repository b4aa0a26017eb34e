// The description record of a shown entry: loading the template data, the
// view fill, the 44-byte detail record with its grade and rolled lines, and
// the grade lookups.
#include "game/main/scene/layout.h"

using namespace scene;

namespace {
constexpr u32 kTemplateAnchorPool = 0x02060144, kAnchorFile = 0x24;
// Rec44 fields.
constexpr u32 kRecId = 0x00, kRecDetail = 0x02, kRecInit = 0x04, kRecAmount = 0x08, kRecLineCount = 0x0C,
              kRecLine = 0x12, kRecLineBytes = 6, kRecFlag = 0x22, kRecId2 = 0x24, kRecGrade = 0x28;
constexpr u32 kViewRec44 = 0x18, kViewTemplate = 0x60, kViewExtraFlag = 0x49, kViewExtraS16 = 0x4A,
              kViewExtraByte = 0x4C;
constexpr u32 kLineMark = 10, kAmountStep = 50, kTopGrade = 15;

// The line i of a Rec44: its first halfword and its id.
u32 Line(u32 rec, u32 i) { return rec + kRecLine + i * kRecLineBytes; }
void Negate(u32* r, u32 rec) { fen::St32(r, rec + kRecAmount, 0u - fen::Ld32(r, rec + kRecAmount)); }
} // namespace

// Loads the template data file once and points the anchor's tables into it.
FEN_FUNC(TemplateFileLoad) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kTemplateAnchorPool);
    if (fen::Ld32(r, r[4] + kAnchorFile) != 0) FEN_POP_RETURN(kR4);
    r[0] = fen::Ld32(r, 0x02060148);
    r[1] = fen::Ld32(r, 0x0206014C);
    r[2] = 1;
    FEN_CALL(FileLoadToBuffer);
    FEN_CYCLES(20);
    const u32 data = fen::Ld32(r, r[4] + kAnchorFile);
    static constexpr struct {
        u32 field, word;
    } kTables[] = {{0x04, 0}, {0x14, 1}, {0x10, 2}, {0x08, 3}, {0x18, 4}, {0x0C, 5}};
    for (const auto& t : kTables) fen::St32(r, r[4] + t.field, data + fen::Ld32(r, data + 4 * t.word));
    FEN_POP_RETURN(kR4);
}

// Fills the description record of an entry; 1 for the code entries of kind 14 variant 2.
FEN_FUNC(EntryViewFill) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0], r[5] = r[1];
    FEN_CALL(Entry32IsKind14Var2);
    if (r[0] != 0) {
        fen::St32(r, r[5] + kViewEntry, r[4]);
        r[0] = 1;
        FEN_POP_RETURN(kR4ToR5);
    }
    r[0] = r[4];
    r[1] = r[5] + kViewRec44;
    FEN_CALL(Rec44FillFromEntry);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(EntryViewClassify);
    r[1] = r[4];
    FEN_CALL(TemplateFindMatch);
    FEN_CYCLES(24);
    fen::St32(r, r[5] + kViewTemplate, r[0]);
    fen::St32(r, r[5] + kViewKeyPart, r[4] + kEntryKey);
    fen::St32(r, r[5] + kViewName, 0);
    for (u32 i = 0; i < 4; i++) fen::St16(r, r[5] + kViewS16s + 2 * i, fen::LdS16(r, r[4] + kEntryIdA + 2 * i));
    const u32 flag = fen::Ld8(r, r[4] + kEntryExtra);
    if (flag == 0) {
        fen::St8(r, r[5] + kViewExtraFlag, 0);
        fen::St8(r, r[5] + kViewExtraByte, fen::Ld8(r, r[4] + kEntryExtraValue));
    } else if (flag == 1) {
        fen::St8(r, r[5] + kViewExtraFlag, 1);
        fen::St16(r, r[5] + kViewExtraS16, fen::LdS16(r, r[4] + kEntryExtraValue));
    }
    u32 heading, value;
    switch (fen::Ld8(r, r[4] + kEntryState)) {
    case 1:
    case 2:
    case 3:
    case 4: heading = 1, value = 1; break;
    case 5:
    case 7:
    case 8: heading = 3, value = 2; break;
    case 6: heading = 0, value = 3; break;
    default: heading = 0, value = 0; break;
    }
    fen::St8(r, r[5] + kViewHeading, heading);
    fen::St8(r, r[5] + kViewValue, value);
    fen::St32(r, r[5] + kViewEntry, r[4]);
    fen::St32(r, r[5] + kViewObject, 0);
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR5);
}

// The grade 0..15 of a key pair for a kind (higher for kinds 2 to 5, 9 and 10).
FEN_FUNC(EntryGrade) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    FEN_CALL(Def180Check);
    if (r[4] - 2 <= 3 || ((r[4] - 9) & 0xFF) < 2) r[0] += 1;
    if (static_cast<s32>(r[0]) > static_cast<s32>(kTopGrade)) r[0] = kTopGrade;
    FEN_POP_RETURN(kR4);
}

// The grade as a byte, at most 15.
FEN_FUNC(EntryGradeClamped) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    FEN_CALL(EntryGrade);
    r[0] &= 0xFF;
    if (r[0] > kTopGrade) r[0] = kTopGrade;
    FEN_POP_RETURN(0);
}

// The word of the pool's table at an index.
FEN_FUNC(WordTableLookup) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x02062DC0) + fen::Lsl(r[0], 2));
    FEN_RETURN_LR();
}

// The grade word of a key pair for a kind.
FEN_FUNC(GradeWordLookup) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    FEN_CALL(EntryGrade);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x02062DD8) + fen::Lsl(r[0], 2));
    FEN_POP_RETURN(0);
}

// Fills a detail record from an entry: amount by grade, detail kind and lines
// by parameter kind (kind 3 rolls two or three distinct ids), grade word.
FEN_FUNC(Rec44FillFromEntry) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0], r[5] = r[1];
    r[0] = r[4] + kEntryKey;
    r[1] = fen::Ld8(r, r[4] + kEntryKind);
    FEN_CALL(EntryGradeClamped);
    r[6] = r[0];
    fen::St32(r, r[5] + kRecAmount, 0);
    for (u32 i = 0; i < 3; i++) fen::St16(r, Line(r[5], i) + 2, 0);
    fen::St32(r, r[5] + kRecAmount, (r[6] + 1) * kAmountStep);
    const u32 v = fen::Ld8(r, r[4] + kEntryParamKind);
    switch (v) {
    case 0:
        fen::St8(r, r[5] + kRecDetail, 0);
        fen::St32(r, r[5] + kRecLineCount, 1);
        break;
    case 1:
    case 2:
    case 4:
        fen::St8(r, r[5] + kRecDetail, v);
        fen::St16(r, Line(r[5], 0), kLineMark);
        fen::St16(r, Line(r[5], 0) + 2, fen::Ld16(r, r[4] + kEntryParam));
        fen::St32(r, r[5] + kRecLineCount, 1);
        if (v != 1) Negate(r, r[5]);
        break;
    case 3:
        fen::St8(r, r[5] + kRecDetail, 3);
        fen::St16(r, Line(r[5], 0), kLineMark);
        fen::St16(r, Line(r[5], 0) + 2, fen::Ld16(r, r[4] + kEntryParam));
        do {
            FEN_CYCLES(6);
            r[0] = r[4] + kEntryKey;
            r[1] = fen::Ld8(r, r[4] + kEntryKind);
            r[2] = Line(r[5], 1) + 2;
            FEN_CALL_NTH(EntryParamRoll, 1);
        } while (fen::LdS16(r, Line(r[5], 1) + 2) == fen::LdS16(r, Line(r[5], 0) + 2));
        fen::St16(r, Line(r[5], 1), kLineMark);
        fen::St32(r, r[5] + kRecLineCount, 2);
        r[0] = 2;
        FEN_CALL(Rand16Below);
        if (r[0] != 0) {
            do {
                FEN_CYCLES(8);
                r[0] = r[4] + kEntryKey;
                r[1] = fen::Ld8(r, r[4] + kEntryKind);
                r[2] = Line(r[5], 2) + 2;
                FEN_CALL_NTH(EntryParamRoll, 2);
            } while (fen::LdS16(r, Line(r[5], 2) + 2) == fen::LdS16(r, Line(r[5], 0) + 2) ||
                     fen::LdS16(r, Line(r[5], 2) + 2) == fen::LdS16(r, Line(r[5], 1) + 2));
            fen::St16(r, Line(r[5], 2), kLineMark);
            fen::St32(r, r[5] + kRecLineCount, 3);
        }
        Negate(r, r[5]);
        break;
    case 5:
    case 6:
        fen::St8(r, r[5] + kRecDetail, v);
        if (v == 5) fen::St8(r, r[5] + kRecFlag, 1);
        fen::St16(r, r[5] + kRecId2, fen::Ld16(r, r[4] + kEntryParam));
        Negate(r, r[5]);
        break;
    default:
        fen::St8(r, r[5] + kRecDetail, 7);
        Negate(r, r[5]);
        break;
    }
    fen::St16(r, r[5] + kRecId, fen::Ld16(r, r[4] + kEntryIdA));
    r[0] = r[4] + kEntryKey;
    r[1] = fen::Ld8(r, r[4] + kEntryKind);
    FEN_CALL(EntryGrade);
    fen::St32(r, r[5] + kRecGrade, fen::Ld32(r, fen::Ld32(r, 0x02063098) + fen::Lsl(r[0], 2)));
    FEN_POP_RETURN(kR4ToR6);
}

// The constant 10.
FEN_FUNC(ReturnTen) {
    FEN_CYCLES(2);
    r[0] = 10;
    FEN_RETURN_LR();
}

// Rolls a parameter value for a key pair at its grade (the first roll is discarded).
FEN_FUNC(EntryParamRoll) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0], r[6] = r[2];
    FEN_CALL(EntryGrade);
    r[5] = r[0];
    r[0] = r[4], r[1] = r[5];
    FEN_CALL_NTH(IdLevelPickB, 1);
    r[0] = r[4], r[1] = r[5];
    FEN_CALL_NTH(IdLevelPickB, 2);
    fen::St16(r, r[6], r[0]);
    FEN_POP_RETURN(kR4ToR7);
}

// Initialises a detail record (detail kind and line marks stay as they were).
FEN_FUNC(Rec44Init) {
    FEN_CYCLES(14);
    fen::St16(r, r[0] + kRecId, 0);
    fen::St32(r, r[0] + kRecInit, 1);
    fen::St32(r, r[0] + kRecAmount, 0);
    fen::St32(r, r[0] + kRecLineCount, 0);
    for (u32 i = 0; i < 3; i++) fen::St16(r, Line(r[0], i) + 2, 0);
    fen::St8(r, r[0] + kRecFlag, 0);
    fen::St16(r, r[0] + kRecId2, 0);
    fen::St32(r, r[0] + kRecGrade, 0);
    FEN_RETURN_LR();
}
