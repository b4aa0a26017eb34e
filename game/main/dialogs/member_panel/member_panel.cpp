// The member panel: the member under a list cursor shown in a picture window
// and two drawn windows (a header line and a summary), run as a chain of
// one-frame steps on the cursor-id record, behind overlay 11's transitions.
#include <initializer_list>

#include "game/declarations/ov11.h"
#include "game/main/dialogs/common.h"

using namespace dialogs;
using namespace dialogs::cursorid;

namespace {
constexpr u32 kClearCell = 0x0203C9E0, kFrameCell = 0x0203CA38, kStepTable = 0x0203CA3C, kRefreshCell = 0x0203CE04,
              kRefreshRoster = 0x0203CE00, kHeaderTemplate = 0x0203CE08, kHeaderDraw = 0x0203CE0C,
              kSummaryTemplate = 0x0203CE10, kSummaryDraw = 0x0203CE14, kPictureTable = 0x0203CE18;
constexpr u32 kStepCells[10] = {0x0203CA68, 0x0203CA8C, 0x0203CAC8, 0x0203CAEC, 0x0203CB54,
                                0x0203CB80, 0x0203CC5C, 0x0203CC80, 0x0203CCAC, 0x0203CCD0};
constexpr u32 kLineCell = 0x0203CF8C, kLineRoster = 0x0203CF90, kLineValueText = 0x0203CF94,
              kLineValueFlags = 0x0203CF98, kLineFormatPart = 0x0203CF9C, kLineFormatJoin = 0x0203CFA0;
constexpr u32 kSummaryCell = 0x0203D400, kSummaryRoster = 0x0203D404, kTextTypes = 0x0203D408,
              kTextRow16 = 0x0203D40C, kTextRow28 = 0x0203D410, kTextRow40 = 0x0203D414, kTextValue52 = 0x0203D418,
              kTextValue54 = 0x0203D41C, kTextRow52 = 0x0203D420, kTextValue53 = 0x0203D424,
              kTextValue55 = 0x0203D428, kTextRow64 = 0x0203D42C, kTextNoRank = 0x0203D430, kTextRank = 0x0203D434;
constexpr u32 kStepCount = 11, kRefreshFrames = 29, kTypeTextBase = 0x35CB, kBonusText54 = 0x980;
constexpr u32 kColourD = 0x44, kColourF = 0x46, kColourK = 0x4B, kColourW = 0x57, kColourY = 0x59;
constexpr u32 kClassCode = 0x10000, kRankMax = 99;
// The member summary's fields.
constexpr u32 kSumKind = 0, kSum36 = 36, kSum40 = 40, kSum44 = 44, kSum52 = 52, kSum53 = 53, kSum54 = 54, kSum55 = 55,
              kBonus = 5, kSum62 = 62, kSummaryBytes = 120;
// Parameter block slots.
constexpr u32 kA0 = kParamRefCodes, kB0 = kParamValues, kB1 = kParamValues + 4, kC0 = kParamStrings;

u32 Rec(u32* r, u32 cellPool) { return fen::Ld32(r, fen::Ld32(r, cellPool)); }
u32 Member(u32* r, u32 rosterPool, u32 n) { return fen::Ld32(r, fen::Ld32(r, rosterPool)) + kRec68Bytes * n; }
void Go(u32* r, u32 rec, u32 state) { fen::St32(r, rec + kState, state); }
} // namespace

// Forgets the member: shown index and id -1.
FEN_FUNC(MemberPanelClearIndex) {
    FEN_CYCLES(4);
    r[0] = Rec(r, kClearCell);
    fen::St16(r, r[0] + kShown, kNone);
    fen::St16(r, r[0] + kId, kNone);
    FEN_RETURN_LR();
}

// Runs the step of the record's state from the step table.
FEN_FUNC(MemberPanelFrame) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 4 * kStepCount + 4;
    r[4] = Rec(r, kFrameCell);
    if (r[4] != 0) {
        r[1] = fen::Ld32(r, kStepTable);
        for (r[2] = 0; r[2] < kStepCount; r[2]++) {
            FEN_CYCLES(2);
            fen::St32(r, r[fen::SP] + 4 * r[2], fen::Ld32(r, r[1] + 4 * r[2]));
        }
        FEN_CYCLES(3);
        FEN_CALL_ADDRESS(fen::Ld32(r, r[fen::SP] + 4 * fen::Ld32(r, r[4] + kState)));
    }
    FEN_CYCLES(2);
    r[fen::SP] += 4 * kStepCount + 4;
    FEN_POP_RETURN(kR4);
}

// The steps wait for overlay 11's task object to be idle.
#define PANEL_STEP(index, next, ...)        \
    FEN_CYCLES(4);                          \
    fen::Push(r, kR4 | kLr);                \
    FEN_CALL_OVERLAY(TaskObjPoll);          \
    FEN_CYCLES(2);                          \
    if (r[0] != 0) FEN_POP_RETURN(kR4);     \
    r[4] = Rec(r, kStepCells[index]);       \
    __VA_ARGS__                             \
    FEN_CYCLES(2);                          \
    Go(r, Rec(r, kStepCells[index]), next); \
    FEN_POP_RETURN(kR4);

// Entry transition, then the windows from the id.
// clang-format off
FEN_FUNC(MemberPanelStep0) { PANEL_STEP(0, 1, FEN_CALL_OVERLAY(SceneTaskStart1);); }
FEN_FUNC(MemberPanelStep1) { PANEL_STEP(1, 2, ); }
FEN_FUNC(MemberPanelStep2) {
    PANEL_STEP(2, 3, r[0] = fen::LdS16(r, r[4] + kId); FEN_CALL(MemberPanelRefresh); FEN_CALL_OVERLAY(Ov11PanelHook););
}
FEN_FUNC(MemberPanelStep3) { PANEL_STEP(3, 4, ); }
// clang-format on

// Shown: follows the id at most once every 30 frames until stopped.
FEN_FUNC(MemberPanelStep4) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Rec(r, kStepCells[4]);
    if (fen::Ld8(r, r[4] + kStop) != 0) {
        Go(r, r[4], 5);
        FEN_POP_RETURN(kR4);
    }
    r[0] = (fen::Ld16(r, r[4] + kCounter) + 1) & 0xFFFF;
    fen::St16(r, r[4] + kCounter, r[0]);
    if (r[0] > kRefreshFrames && fen::LdS16(r, r[4] + kId) != fen::LdS16(r, r[4] + kShown)) {
        fen::St16(r, r[4] + kCounter, 0);
        r[0] = fen::LdS16(r, r[4] + kId);
        FEN_CALL(MemberPanelRefresh);
    }
    FEN_POP_RETURN(kR4);
}

// Exit transition.
// clang-format off
FEN_FUNC(MemberPanelStep5) { PANEL_STEP(5, 6, FEN_CALL_OVERLAY(SceneTaskStart1);); }
// clang-format on

// The three windows closed.
FEN_FUNC(MemberPanelStep6) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL_OVERLAY(TaskObjPoll);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_POP_RETURN(kR4);
    r[4] = Rec(r, kStepCells[6]);
    r[0] = fen::LdS8(r, r[4] + kSlotA);
    if (r[0] != fen::Sext8(kNoWindow)) {
        FEN_CALL(WinKindGSet);
        r[0] = fen::LdS8(r, r[4] + kSlotA);
        FEN_CALL(WinKindGClose);
        fen::St8(r, r[4] + kSlotA, kNoWindow);
    }
    FEN_CYCLES(2);
    r[0] = fen::LdS8(r, r[4] + kSlotC);
    if (r[0] != fen::Sext8(kNoWindow)) {
        FEN_CALL_NTH(WinKindHSetA, 1);
        r[0] = fen::LdS8(r, r[4] + kSlotC);
        FEN_CALL_NTH(WinKindHClose, 1);
        fen::St8(r, r[4] + kSlotC, kNoWindow);
    }
    FEN_CYCLES(2);
    r[0] = fen::LdS8(r, r[4] + kSlotB);
    if (r[0] != fen::Sext8(kNoWindow)) {
        FEN_CALL_NTH(WinKindHSetA, 2);
        r[0] = fen::LdS8(r, r[4] + kSlotB);
        FEN_CALL_NTH(WinKindHClose, 2);
        fen::St8(r, r[4] + kSlotB, kNoWindow);
    }
    FEN_CYCLES(2);
    Go(r, r[4], 10);
    FEN_POP_RETURN(kR4);
}

// Early end, before the windows.
// clang-format off
FEN_FUNC(MemberPanelStep7) { PANEL_STEP(7, 10, ); }
FEN_FUNC(MemberPanelStep8) { PANEL_STEP(8, 9, r[0] = 0; FEN_CALL_OVERLAY(TaskObjStartByKind);); }
FEN_FUNC(MemberPanelStep9) { PANEL_STEP(9, 10, ); }
// clang-format on

#undef PANEL_STEP

// Shows member n: the windows that are missing are created, all three updated.
FEN_FUNC(MemberPanelRefresh) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= kRec16Bytes;
    r[4] = Rec(r, kRefreshCell);
    r[6] = fen::Sext16(r[0]);
    r[5] = Member(r, kRefreshRoster, r[6]);
    fen::St16(r, r[4] + kShown, r[6]);
    if (fen::LdS8(r, r[4] + kSlotA) == fen::Sext8(kNoWindow)) {
        r[0] = 1;
        r[1] = 3;
        r[2] = 0;
        FEN_CALL(WinKindGCreate);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kSlotA, r[0]);
    }
    FEN_CYCLES(2);
    if (fen::LdS8(r, r[4] + kSlotB) == fen::Sext8(kNoWindow)) {
        r[0] = fen::Ld32(r, kHeaderTemplate);
        r[1] = fen::Ld32(r, kHeaderDraw);
        FEN_CALL_NTH(WinKindHOpen, 1);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kSlotB, r[0]);
    }
    FEN_CYCLES(2);
    if (fen::LdS8(r, r[4] + kSlotC) == fen::Sext8(kNoWindow)) {
        r[0] = fen::Ld32(r, kSummaryTemplate);
        r[1] = fen::Ld32(r, kSummaryDraw);
        FEN_CALL_NTH(WinKindHOpen, 2);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kSlotC, r[0]);
    }
    FEN_CYCLES(3);
    r[0] = r[fen::SP];
    FEN_CALL(Rec16Init);
    r[0] = r[fen::SP];
    r[1] = fen::LdS16(r, r[5] + kRec68Kind);
    FEN_CALL(Rec16InitId);
    r[0] = r[fen::SP];
    r[1] = 2;
    FEN_CALL(Rec16SetEntry);
    r[0] = r[fen::SP];
    r[1] = fen::Ld32(r, kPictureTable);
    FEN_CALL(Rec16SetFromTable);
    r[0] = r[fen::SP];
    r[1] = 0;
    FEN_CALL(Rec16SetByte2);
    FEN_CYCLES(2);
    r[0] = fen::LdS8(r, r[4] + kSlotA);
    r[1] = r[fen::SP];
    FEN_CALL(WinKindGUpdate);
    r[0] = fen::LdS8(r, r[4] + kSlotB);
    FEN_CALL_NTH(WinKindHSetB, 1);
    r[0] = fen::LdS8(r, r[4] + kSlotC);
    FEN_CALL_NTH(WinKindHSetB, 2);
    FEN_CYCLES(1);
    r[fen::SP] += kRec16Bytes;
    FEN_POP_RETURN(kR4ToR6);
}

// The header line: kind value, colour letter and name, kind letter and kind name, class.
FEN_FUNC(MemberPanelDrawLine) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    // +8 parameter block, +88 B (256), +344 T1 (64), +408 T2 (64).
    r[fen::SP] -= 472;
    r[4] = r[0];
    if (r[4] == kNone - 1) {
        r[fen::SP] += 472;
        FEN_POP_RETURN(kR4ToR7);
    }
    r[6] = fen::LdS16(r, Rec(r, kLineCell) + kShown); // n
    r[5] = Member(r, kLineRoster, r[6]);              // R
    r[0] = r[4];
    FEN_CALL(WindowFillZeroVeneer);
    FEN_CYCLES(2);
    r[0] = fen::LdS16(r, r[5] + kRec68Kind);
    FEN_CALL(KindDefHalf4);
    FEN_CYCLES(6);
    fen::St32(r, r[fen::SP] + 8 + kB0, r[0]);
    fen::OutArg(r, 0, r[fen::SP] + 8);
    r[0] = r[fen::SP] + 88;
    r[1] = 256;
    r[2] = fen::Ld32(r, kLineValueText);
    r[3] = fen::Ld32(r, kLineValueFlags);
    FEN_CALL(TextTagFormat);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = 32;
    r[2] = 0;
    r[3] = r[fen::SP] + 88;
    FEN_CALL_NTH(TextDrawString, 1);
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL(RosterSlotContains);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[6];
        FEN_CALL(RosterMemberIsSelected);
        r[7] = r[0] != 0 ? kColourY : kColourF;
    } else {
        r[0] = r[6];
        FEN_CALL(RosterMemberCanJoin);
        r[7] = r[0] != 0 ? kColourD : kColourW;
    }
    FEN_CYCLES(4);
    r[0] = r[fen::SP] + 88;
    r[1] = r[5] + kRec68Name;
    r[2] = kNameBytes;
    FEN_CALL(TextCopyBounded);
    FEN_CYCLES(4);
    r[0] = r[fen::SP] + 344;
    r[1] = fen::Ld32(r, kLineFormatPart);
    r[2] = r[7];
    r[3] = r[fen::SP] + 88;
    FEN_CALL_NTH(MemberPanelPrintFormat, 1);
    FEN_CYCLES(3);
    r[0] = r[fen::SP] + 88;
    r[1] = fen::LdS16(r, r[5] + kRec68Kind);
    FEN_CALL(KindNameSpecial);
    FEN_CYCLES(4);
    r[0] = r[fen::SP] + 408;
    r[1] = fen::Ld32(r, kLineFormatPart);
    r[2] = kColourK;
    r[3] = r[fen::SP] + 88;
    FEN_CALL_NTH(MemberPanelPrintFormat, 2);
    FEN_CYCLES(4);
    r[0] = r[fen::SP] + 88;
    r[1] = fen::Ld32(r, kLineFormatJoin);
    r[2] = r[fen::SP] + 344;
    r[3] = r[fen::SP] + 408;
    FEN_CALL_NTH(MemberPanelPrintFormat, 3);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = 76;
    r[2] = 0;
    r[3] = r[fen::SP] + 88;
    FEN_CALL_NTH(TextDrawString, 2);
    FEN_CYCLES(3);
    r[0] = r[fen::SP] + 88;
    r[1] = fen::LdS16(r, r[5] + kRec68Kind) | kClassCode;
    FEN_CALL(TextShortCodeByCode);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = 208;
    r[2] = 0;
    r[3] = r[fen::SP] + 88;
    FEN_CALL_NTH(TextDrawString, 3);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    r[fen::SP] += 472;
    FEN_POP_RETURN(kR4ToR7);
}

// The header's formatted print (variadic, no size limit).
FEN_FUNC(MemberPanelPrintFormat) { return PrintFormatVariadic(f, r); }

// One text row of the summary: the text by id, formatted with the block, drawn at (4, y).
#define SUMMARY_ROW(n, textId, y)           \
    do {                                    \
        r[0] = (textId);                    \
        FEN_CALL_NTH(TextByIdToScratch, n); \
        r[2] = r[0];                        \
        r[0] = r[5];                        \
        r[1] = 1024;                        \
        r[3] = 0;                           \
        fen::OutArg(r, 0, r[fen::SP] + 8);  \
        FEN_CALL_NTH(TextTagFormat, n);     \
        r[0] = r[4];                        \
        r[1] = 4;                           \
        r[2] = (y);                         \
        r[3] = r[5];                        \
        FEN_CALL_NTH(TextDrawString, n);    \
        FEN_CYCLES(8);                      \
    } while (0)
// A value row with its bonus: base text and value, or text + 1 (or its own text) and the sum.
#define SUMMARY_VALUE(n, field, textId, bonusTextId, y)                     \
    do {                                                                    \
        r[1] = fen::Ld8(r, r[6] + (field));                                 \
        r[2] = fen::Ld8(r, r[6] + (field) + kBonus);                        \
        fen::St32(r, r[fen::SP] + 8 + kB0, r[2] != 0 ? r[1] + r[2] : r[1]); \
        SUMMARY_ROW(n, r[2] != 0 ? (bonusTextId) : (textId), y);            \
    } while (0)

// The summary: types, values with their bonuses, the rank text and the kind's value text.
FEN_FUNC(MemberPanelDrawSummary) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR8 | kLr);
    // +8 parameter block, +88 S (120), +208 B (1024).
    r[fen::SP] -= 1232;
    r[4] = r[0];
    if (r[4] == kNone - 1) {
        r[fen::SP] += 1232;
        FEN_POP_RETURN(kR4ToR8);
    }
    r[5] = r[fen::SP] + 208; // B
    r[6] = r[fen::SP] + 88;  // S
    r[8] = fen::LdS16(r, Rec(r, kSummaryCell) + kShown);
    r[0] = r[6];
    r[1] = r[8];
    FEN_CALL(RosterMemberSummary);
    FEN_CYCLES(3);
    r[7] = Member(r, kSummaryRoster, r[8]); // R
    r[0] = r[4];
    FEN_CALL(WindowFillZeroVeneer);
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, r[6] + kSumKind);
    r[1] = 0;
    FEN_CALL_NTH(KindDefByte20At, 1);
    FEN_CYCLES(2);
    r[8] = r[0] & 0xFF; // t0
    r[0] = fen::LdS16(r, r[6] + kSumKind);
    r[1] = 1;
    FEN_CALL_NTH(KindDefByte20At, 2);
    FEN_CYCLES(2);
    fen::St32(r, r[fen::SP], r[0] & 0xFF); // t1
    r[0] = r[4];
    r[1] = 4;
    r[2] = 4;
    r[3] = fen::Ld32(r, kTextTypes);
    FEN_CALL_NTH(TextDrawId, 1);
    r[0] = r[4];
    r[1] = 56;
    r[2] = 4;
    r[3] = kTypeTextBase + r[8];
    FEN_CALL_NTH(TextDrawId, 2);
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[fen::SP]) != 0) {
        r[0] = r[4];
        r[1] = 104;
        r[2] = 4;
        r[3] = kTypeTextBase + fen::Ld32(r, r[fen::SP]);
        FEN_CALL_NTH(TextDrawId, 3);
    }
    FEN_CYCLES(3);
    fen::St32(r, r[fen::SP] + 8 + kB0, fen::Ld32(r, r[6] + kSum44));
    SUMMARY_ROW(1, fen::Ld32(r, kTextRow16), 16);
    fen::St32(r, r[fen::SP] + 8 + kB0, fen::Ld32(r, r[6] + kSum36));
    fen::St32(r, r[fen::SP] + 8 + kB1, fen::Ld32(r, r[6] + kSum40));
    SUMMARY_ROW(2, fen::Ld32(r, kTextRow28), 28);
    SUMMARY_ROW(3, fen::Ld32(r, kTextRow40), 40);
    SUMMARY_VALUE(4, kSum52, fen::Ld32(r, kTextValue52), fen::Ld32(r, kTextValue52) + 1, 40);
    SUMMARY_VALUE(5, kSum54, fen::Ld32(r, kTextValue54), kBonusText54, 40);
    SUMMARY_ROW(6, fen::Ld32(r, kTextRow52), 52);
    SUMMARY_VALUE(7, kSum53, fen::Ld32(r, kTextValue53), fen::Ld32(r, kTextValue53) + 1, 52);
    SUMMARY_VALUE(8, kSum55, fen::Ld32(r, kTextValue55), fen::Ld32(r, kTextValue55) + 1, 52);
    // The rank: a tenth of the value, held to 0..99.
    r[1] = fen::LdS16(r, r[6] + kSum62);
    fen::St32(r, r[fen::SP] + 8 + kB0, r[1]);
    r[0] = fen::Sext16(static_cast<u32>(S(r[1]) / 10));
    if (S(r[0]) < 0) r[0] = 0;
    if (S(r[0]) >= S(kRankMax)) r[0] = kRankMax;
    FEN_CALL(RosterForwardConstFirst);
    FEN_CYCLES(2);
    fen::St32(r, r[fen::SP] + 8 + kC0, r[0]);
    SUMMARY_ROW(9, fen::Ld32(r, kTextRow64), 64);
    r[0] = fen::LdS16(r, r[7] + kRec68Kind);
    r[1] = fen::LdS16(r, r[6] + kSum62);
    FEN_CALL(IdRowNextAbove);
    FEN_CYCLES(4);
    fen::OutArg(r, 0, r[fen::SP] + 8);
    if (r[0] == 0) {
        r[2] = fen::Ld32(r, kTextNoRank);
    } else {
        fen::St32(r, r[fen::SP] + 8 + kA0, r[0]);
        r[2] = fen::Ld32(r, kTextRank);
    }
    r[0] = r[5];
    r[1] = 1024;
    r[3] = 0;
    FEN_CALL(TextFormatById);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = 4;
    r[2] = 76;
    r[3] = r[5];
    FEN_CALL_NTH(TextDrawString, 10);
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    r[fen::SP] += 1232;
    FEN_POP_RETURN(kR4ToR8);
}

#undef SUMMARY_ROW
#undef SUMMARY_VALUE
