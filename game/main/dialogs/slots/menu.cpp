// The slot menu: the summary's slot entries as the rows of a list window (a
// fifth row for the new entry in the learning modes), stepped once per frame to
// a result code: chosen, cancelled, chains moved, marks, links.
#include "game/declarations/ov29.h"
#include "game/main/dialogs/layout.h"

using namespace dialogs;
using namespace dialogs::slots;

namespace {
constexpr u32 kOpenModule = 0x02040154, kOpenTitleId = 0x02040158, kOpenTitle = 0x0204015C,
              kTemplateMain = 0x02040160, kFlagsMain = 0x02040164, kHandler = 0x02040168, kTemplate7 = 0x0204016C,
              kFlags7 = 0x02040170, kTemplateLearn = 0x02040174, kFlags6 = 0x02040178, kTemplate3 = 0x0204017C,
              kFlags3 = 0x02040180, kFlagsList = 0x02040184, kFlagsSingle = 0x02040188, kForwardR3 = 0x02040198,
              kForwardPlain = 0x020401A4, kDrawModule = 0x02040274, kDrawSummary = 0x02040278,
              kCursorModule = 0x020402BC, kBuildModule = 0x020407AC, kBuildTitle = 0x020407B0,
              kBuildEntries = 0x020407B4, kBuildSummary = 0x020407B8, kBuildNewEntry = 0x020407BC,
              kCloseModule = 0x020407E8, kUpdateEntries = 0x02040F90, kUpdateModule = 0x02040F94,
              kMarkValue = 0x02040F98, kSoundSelect = 0x02040F9C, kSoundStart = 0x02040FA0, kSoundLink = 0x02040FA4,
              kMarkSummary = 0x02040FF4, kMarkModule = 0x02040FF8, kMarkEntries = 0x02040FFC,
              kResumeModule = 0x02041720;
// The text buffers' base, read through the text module's own word.
constexpr u32 kTextBuffers = 0x02024FE4;
constexpr u32 kRowPitch = 16, kTitleRows = 23, kRecordWordTeam = 2, kRecordWordOther = 4, kRecordWord2 = 106,
              kBarred = 3, kExcludedId = 138, kLinkedX = 13, kPlainX = 8, kRuleX = 16, kRuleWidth = 126,
              kRuleColour = 23, kTouchFrames = 6, kSoundVolume = 256, kCursorChosen = 2;
constexpr u32 kTouchLeft = 16, kTouchRight = 159, kTouchTop = 32, kTouchBottomLearn = 112, kTouchBottom = 96,
              kMarkWidth = 144, kMarkHeight = 16, kMarkTime = 64;
// Result codes.
constexpr u32 kNothing = 0, kCancelled = 1, kChosen = 2, kMovedDown = 3, kMovedUp = 4, kIndexChanged = 5, kSelect = 6,
              kStart = 7, kLinkRequest = 8, kMoved = 9;
// Stack frame of the builder: the text parameter record and the formatter's word table.
constexpr u32 kRecord = 0, kRecordDim = 8, kRecordMark = 9, kWordTable = 12, kBuildFrame = 40;

bool Learning(u32 mode) { return mode == 2 || mode == 3 || mode == 6; }
u32 Work(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool) + kMenuWork); }
u32 Entry(u32* r, u32 pool, u32 i) { return fen::Ld32(r, pool) + kEntryBytes * i; }
u32 Selected(u32* r, u32 pool) { return fen::LdS16(r, fen::Ld32(r, pool) + kSelected); }
void Select(u32* r, u32 pool, u32 v) { fen::St16(r, fen::Ld32(r, pool) + kSelected, v); }
} // namespace

// Opens the slot menu in a mode over a list length; its window id.
FEN_FUNC(MenuC3F8Open) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR9 | kLr);
    r[fen::SP] -= 8;
    r[5] = r[0]; // mode
    r[6] = fen::Sext16(r[1]);
    r[7] = r[2];
    r[8] = r[3];
    r[9] = fen::Ld32(r, kOpenModule);
    r[0] = kMenuBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(12);
    r[4] = r[0];
    fen::St32(r, r[9] + kMenuWork, r[4]);
    fen::St8(r, r[4] + kWindow, kNoWindow);
    if (fen::Ld32(r, r[9] + kMenuMode) != r[5]) {
        fen::St32(r, r[9] + kMenuMode, r[5]);
        fen::St16(r, r[9] + kSelected, 0);
    }
    if (fen::LdS16(r, r[9] + kLength) != r[6]) {
        fen::St16(r, r[9] + kLength, r[6]);
        fen::St16(r, r[9] + kSelected, 0);
    }
    fen::St32(r, r[4] + kParamFirstRow, kRowPitch);
    fen::St32(r, r[4] + kParamRowHeight, kRowPitch);
    fen::St16(r, r[4] + kParamTitleId, fen::Ld32(r, kOpenTitleId));
    fen::St32(r, r[4] + kParamColour, kTitleRows);
    fen::St32(r, r[4] + kParamStates, 0);
    fen::St32(r, r[4] + kParamTitle, fen::Ld32(r, kOpenTitle));
    fen::St8(r, r[4] + kBars, 0);
    fen::St32(r, r[4] + kIdList, r[8]);
    // The window by mode.
    r[2] = r[4] + kParams;
    r[3] = fen::Ld32(r, kHandler);
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, 0);
    if (r[5] == 0) {
        r[0] = fen::Ld32(r, kTemplateMain);
        if (S(r[6]) <= 1) {
            r[1] = fen::Ld32(r, kFlagsSingle);
            fen::St32(r, r[4] + kParamIndex, 0);
        } else {
            r[1] = fen::Ld32(r, kFlagsList);
            fen::OutArg(r, 0, r[6]);
            fen::OutArg(r, 1, 1);
            fen::St32(r, r[4] + kParamIndex, r[7]);
        }
    } else if (Learning(r[5])) {
        r[0] = fen::Ld32(r, r[5] == 3 ? kTemplate3 : kTemplateLearn);
        r[1] = fen::Ld32(r, r[5] == 2 ? kFlagsMain : r[5] == 3 ? kFlags3 : kFlags6);
        fen::St8(r, r[4] + kBars, 1);
        fen::St32(r, r[4] + kParamStates, r[4] + kStates);
    } else if (r[5] == 7) {
        r[0] = fen::Ld32(r, kTemplate7);
        r[1] = fen::Ld32(r, kFlags7);
    } else {
        r[0] = fen::Ld32(r, kTemplateMain);
        r[1] = fen::Ld32(r, kFlagsMain);
    }
    FEN_CALL(WinKindIFn305b4);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kWindow, r[0]);
    r[0] = fen::LdS8(r, r[4] + kWindow);
    FEN_CALL(WinKindIPageFirstIndex);
    FEN_CYCLES(2);
    fen::St16(r, r[4] + kIndexSeen, r[0]);
    r[0] = 1;
    FEN_CALL(MenuC3F8CursorMode);
    FEN_CALL(MenuC3F8BuildItems);
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kRebuild, 0);
    fen::St16(r, r[4] + kTouchDelay, 0);
    r[0] = fen::LdS8(r, r[4] + kWindow);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR9);
}

// The screens' entry with no id list: r3 = 0, then the routine of the module's word.
FEN_FUNC(ForwardR3ZeroA) {
    FEN_CYCLES(3);
    r[3] = 0;
    FEN_JUMP(fen::Ld32(r, kForwardR3));
}

// Continues in the routine of the module's word.
FEN_FUNC(ForwardPlainA) {
    FEN_CYCLES(2);
    FEN_JUMP(fen::Ld32(r, kForwardPlain));
}

// The window's drawing: the rows, indented when linked, a rule before each chain.
FEN_FUNC(MenuC3F8Draw) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = Work(r, kDrawModule);
    FEN_CALL(WindowClearContent);
    for (r[6] = 0; S(r[6]) < S(fen::LdS16(r, r[5] + kRowCount)); r[6]++) {
        FEN_CYCLES(10);
        r[7] = fen::Ld32(r, r[5] + kParamFirstRow) + kRowPitch * r[6]; // y
        const u32 linked =
            fen::Ld8(r, fen::Ld32(r, kDrawSummary) + kEntries + kEntryBytes * r[6] + kEntryFlags) & kLinked;
        r[0] = r[4];
        r[1] = linked != 0 ? kLinkedX : kPlainX;
        r[2] = r[7] + 2;
        r[3] = fen::Ld32(r, r[5] + kRows + 8 * r[6]);
        FEN_CALL(TextDrawString);
        FEN_CYCLES(4);
        if (r[6] == 0 || (fen::Ld8(r, fen::Ld32(r, kDrawSummary) + kEntries + kEntryBytes * r[6]) & kLinked) != 0)
            continue;
        r[0] = r[4];
        r[1] = kRuleX;
        r[2] = r[7];
        r[3] = kRuleWidth;
        fen::OutArg(r, 0, kRuleColour);
        FEN_CALL(TextDrawRule);
    }
    r[0] = 1;
    FEN_CALL(MenuC3F8CursorMode);
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR7);
}

// The cursor modes shown and wanted; the menu's mode, compared with 7.
FEN_FUNC(MenuC3F8CursorMode) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, kCursorModule);
    r[2] = fen::Ld32(r, r[1] + kMenuWork);
    fen::St32(r, r[2] + kCursorShown, r[0] != 0 ? 2 : 1);
    fen::St32(r, r[2] + kCursorWanted, r[0] != 0 ? 1 : 2);
    r[0] = fen::Ld32(r, r[1] + kMenuMode);
    fen::Subs(r, r[0], 7);
    FEN_RETURN_LR();
}

// Rebuilds the rows from the entries: texts, barred states, the new entry's row, the cursor.
FEN_FUNC(MenuC3F8BuildItems) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kBuildFrame;
    r[10] = fen::Ld32(r, kBuildModule);
    r[4] = fen::Ld32(r, r[10] + kMenuWork);
    r[11] = fen::Ld32(r, r[10] + kMenuMode);
    fen::St32(r, r[4] + kParamTitle, fen::Ld32(r, kBuildTitle));
    if (!Learning(r[11]) && S(Selected(r, kBuildModule)) > 3) Select(r, kBuildModule, 0);
    r[0] = Selected(r, kBuildModule);
    FEN_CALL(Rec68SelectedSet);
    // Present entries and the barred ids.
    FEN_CYCLES(4);
    r[6] = 0; // rows
    for (r[5] = 0; r[5] < 4; r[5]++) {
        FEN_CYCLES(8);
        fen::St8(r, r[4] + kStates + r[5], 0);
        r[7] = Entry(r, kBuildEntries, r[5]);
        if ((fen::Ld8(r, r[7] + kEntryFlags) & kPresent) == 0) {
            if (Selected(r, kBuildModule) == r[5]) Select(r, kBuildModule, 0);
            continue;
        }
        r[6]++;
        if (fen::Ld8(r, r[4] + kBars) == 0 || fen::Ld32(r, r[4] + kIdList) == 0) continue;
        for (r[0] = fen::Ld32(r, r[4] + kIdList); fen::Ld16(r, r[0]) != 0; r[0] += 2) {
            FEN_CYCLES(4);
            if (fen::Ld16(r, r[0]) == fen::Ld16(r, r[7] + kEntryId)) {
                fen::St8(r, r[4] + kStates + r[5], kBarred);
                break;
            }
        }
    }
    fen::St8(r, r[4] + kRebuilt, 0);
    if (fen::Ld8(r, r[4] + kBars) != 0 && fen::Ld32(r, r[4] + kIdList) != 0) {
        // A barred entry bars its whole chain.
        for (r[5] = 0; r[5] < 4; r[5]++) {
            FEN_CYCLES(6);
            if ((fen::Ld8(r, r[4] + kStates + r[5]) & 1) == 0) continue;
            for (r[0] = r[5]; r[0] > 0 && (fen::Ld8(r, Entry(r, kBuildEntries, r[0]) + kEntryFlags) & kLinked) != 0;
                 r[0]--)
                fen::St8(r, r[4] + kStates + r[0] - 1, kBarred);
            for (r[0] = r[5] + 1;
                 r[0] < 4 && (fen::Ld8(r, Entry(r, kBuildEntries, r[0]) + kEntryFlags) & kLinked) != 0; r[0]++)
                fen::St8(r, r[4] + kStates + r[0], kBarred);
        }
    }
    // The rows' texts.
    r[6] = 0;
    for (r[5] = 0; r[5] < 5; r[5]++) {
        FEN_CYCLES(10);
        r[8] = fen::Ld32(r, kBuildSummary);
        r[9] = fen::Ld8(r, r[8] + kTeam);
        fen::St32(r, r[fen::SP] + kRecord, r[9] != 0 ? kRecordWordTeam : kRecordWordOther);
        fen::St32(r, r[fen::SP] + kRecord + 4, kRecordWord2);
        fen::St8(r, r[fen::SP] + kRecordDim, 0);
        fen::St8(r, r[fen::SP] + kRecordMark, 0);
        if (r[5] == 4) {
            // The new entry, only after four present entries in the learning modes.
            if (r[6] != 4 || !Learning(r[11])) break;
            r[7] = fen::Ld32(r, kBuildNewEntry);
            fen::St8(r, r[7] + kEntryFlags, fen::Ld8(r, r[7] + kEntryFlags) & ~(r[9] != 0 ? kMarkB : kMarkA));
        } else {
            r[7] = Entry(r, kBuildEntries, r[5]);
            if ((fen::Ld8(r, r[7] + kEntryFlags) & kPresent) == 0) continue;
            if (r[11] == 1 || r[11] == 5) {
                r[0] = fen::Ld16(r, r[7] + kEntryId);
                FEN_CALL(DefIdInSetA);
                FEN_CYCLES(3);
                if (r[0] != 0)
                    fen::St8(r, r[fen::SP] + kRecordMark, 1);
                else if (fen::Ld16(r, r[7] + kEntryId) == kExcludedId)
                    fen::St8(r, r[fen::SP] + kRecordDim, 1);
            }
            if (r[11] == 0 || r[11] == 1) {
                r[0] = fen::Ld32(r, r[8] + kEntity);
                r[1] = r[7];
                r[2] = 1;
                FEN_CALL_OVERLAY(EntryUsable);
                FEN_CYCLES(2);
            } else {
                r[0] = fen::Ld8(r, r[7] + kEntryCapped);
            }
            if (r[0] == 0) fen::St8(r, r[fen::SP] + kRecordDim, 1);
            if ((fen::Ld8(r, r[4] + kStates + r[5]) & 2) != 0) fen::St8(r, r[fen::SP] + kRecordDim, 1);
        }
        r[0] = r[fen::SP] + kWordTable;
        r[1] = 0;
        r[2] = r[7];
        r[3] = r[fen::SP] + kRecord;
        FEN_CALL(DefInstNameToSlot);
        FEN_CYCLES(4);
        r[0] = r[4] + kRowTexts + kRowTextBytes * r[6];
        r[1] = fen::Ld32(r, kTextBuffers);
        FEN_CALL(StrCopy);
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kRows + 8 * r[6], r[4] + kRowTexts + kRowTextBytes * r[6]);
        fen::St32(r, r[4] + kRows + 8 * r[6] + 4, r[6]);
        r[6]++;
    }
    fen::St16(r, r[4] + kRowCount, r[6]);
    fen::St32(r, r[4] + kRows + 8 * r[6], 0);
    fen::St32(r, r[4] + kRows + 8 * r[6] + 4, kNone);
    FEN_CYCLES(4);
    if (fen::LdS8(r, r[4] + kWindow) != fen::Sext8(kNoWindow)) {
        r[0] = fen::LdS8(r, r[4] + kWindow);
        FEN_CALL(WinKindISet444);
        r[0] = fen::LdS8(r, r[4] + kWindow);
        FEN_CALL(WinKindISet450);
    }
    FEN_CYCLES(4);
    if (r[11] != 7 && fen::Ld32(r, r[4] + kCursorShown) != fen::Ld32(r, r[4] + kCursorWanted)) {
        fen::St32(r, r[4] + kCursorShown, fen::Ld32(r, r[4] + kCursorWanted));
        r[0] = fen::LdS8(r, r[4] + kWindow);
        r[1] = fen::Ld32(r, r[4] + kCursorShown);
        r[2] = 0;
        r[3] = kRowPitch * Selected(r, kBuildModule) + fen::Ld32(r, r[4] + kParamFirstRow) + 4;
        FEN_CALL(WinKindISetMark);
    }
    r[fen::SP] += kBuildFrame;
    FEN_POP_RETURN(kR4ToR11);
}

// Frees the menu's work object (the window closes on its own).
FEN_FUNC(MenuC3F8Close) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kCloseModule);
    r[0] = fen::Ld32(r, r[4] + kMenuWork);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kMenuWork, 0);
    FEN_POP_RETURN(kR4);
}

// One frame of the slot menu; the result code.
FEN_FUNC(MenuC3F8Update) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR11 | kLr);
    // +0 held, +2 pressed, +4 repeat, +8 touch snapshot (36 bytes), +44 touched, +48 out arguments.
    r[fen::SP] -= 64;
    r[10] = fen::Ld32(r, kUpdateModule);
    r[4] = fen::Ld32(r, r[10] + kMenuWork);
    r[11] = fen::Ld32(r, r[10] + kMenuMode);
    r[0] = 0;
    r[1] = r[fen::SP];
    FEN_CALL(InputGetHeld);
    r[0] = 0;
    r[1] = r[fen::SP] + 2;
    FEN_CALL(MaskRecordStep);
    r[0] = 0;
    r[1] = r[fen::SP] + 4;
    FEN_CALL(InputRepeatStep);
    FEN_CYCLES(6);
    r[5] = fen::Ld16(r, r[fen::SP]) & kKeyL; // Lflag
    r[6] = fen::Ld16(r, r[fen::SP]) & kKeyR; // Rflag
    r[7] = fen::Ld16(r, r[fen::SP] + 2);     // P
    r[8] = fen::Ld16(r, r[fen::SP] + 4);     // R
    fen::St32(r, r[fen::SP] + 44, 0);        // touched
    // A touch choice reports after its delay.
    if (S(fen::LdS16(r, r[4] + kTouchDelay)) > 0) {
        r[0] = fen::LdS16(r, r[4] + kTouchDelay) - 1;
        fen::St16(r, r[4] + kTouchDelay, r[0]);
        r[0] = (r[0] & 0xFFFF) == 0 ? kChosen : kNothing;
        r[fen::SP] += 64;
        FEN_POP_RETURN(kR4ToR11);
    }
#define SLOT_RETURN(code)         \
    do {                          \
        r[0] = (code);            \
        r[fen::SP] += 64;         \
        FEN_POP_RETURN(kR4ToR11); \
    } while (0)
    r[0] = fen::LdS8(r, r[4] + kWindow);
    FEN_CALL(WinKindIIsOpen);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = fen::LdS8(r, r[4] + kWindow);
        FEN_CALL(WinKindIIndexResult);
        FEN_CYCLES(2);
        if (r[0] == kNone) {
            r[0] = kSoundCancel;
            FEN_CALL_NTH(SndPlayFromIdTable, 1);
            SLOT_RETURN(kCancelled);
        }
    }
    // The mode's masks.
    if (r[11] == 1) {
        r[8] &= ~(kKeyRight | kKeyLeft);
    } else if (r[11] == 2 || r[11] == 6 || r[11] == 8 || r[11] == 9) {
        r[7] &= ~kKeySelect;
        r[5] = r[6] = 0;
    } else if (r[11] == 3) {
        r[7] &= ~(kKeyB | kKeySelect);
        r[5] = r[6] = 0;
    } else if (r[11] == 7) {
        r[7] = 0;
        r[5] = r[6] = 0;
    }
    if (fen::Ld8(r, r[4] + kRebuild) != 0) {
        FEN_CALL_NTH(MenuC3F8BuildItems, 1);
        fen::St8(r, r[4] + kRebuild, 0);
    }
    FEN_CYCLES(4);
    r[9] = Selected(r, kUpdateModule);
    if ((r[8] & kKeyDown) != 0) {
        FEN_CALL_NTH(Rec68ModuleFlagSet, 1);
        if (r[6] == 0) {
            r[0] = kSoundCursor;
            FEN_CALL_NTH(SndPlayFromIdTable, 2);
            FEN_CYCLES(4);
            for (r[0] = r[9] + 1; S(r[0]) < S(fen::LdS16(r, r[4] + kRowCount)) &&
                                  (fen::Ld8(r, Entry(r, kUpdateEntries, r[0]) + kEntryFlags) & kLinked) != 0;
                 r[0]++)
                FEN_CYCLES(4);
            Select(r, kUpdateModule, S(r[0]) >= S(fen::LdS16(r, r[4] + kRowCount)) ? 0 : r[0]);
            SLOT_RETURN(kMoved);
        }
        r[0] = fen::Ld32(r, kUpdateEntries);
        r[1] = r[9];
        FEN_CALL(DefInstGroupMoveLater);
        FEN_CYCLES(2);
        if (fen::Sext16(r[0]) != r[9]) {
            r[9] = fen::Sext16(r[0]);
            r[0] = kSoundCursor;
            FEN_CALL_NTH(SndPlayFromIdTable, 3);
            Select(r, kUpdateModule, r[9]);
            SLOT_RETURN(kMovedDown);
        }
        r[0] = kSoundRefused;
        FEN_CALL_NTH(SndPlayFromIdTable, 4);
    }
    if ((r[8] & kKeyUp) != 0) {
        FEN_CALL_NTH(Rec68ModuleFlagSet, 2);
        if (r[6] == 0) {
            r[0] = kSoundCursor;
            FEN_CALL_NTH(SndPlayFromIdTable, 5);
            FEN_CYCLES(4);
            r[0] = r[9] == 0 ? fen::LdS16(r, r[4] + kRowCount) - 1 : r[9] - 1;
            while (S(r[0]) > 0 && (fen::Ld8(r, Entry(r, kUpdateEntries, r[0]) + kEntryFlags) & kLinked) != 0) r[0]--;
            Select(r, kUpdateModule, S(r[0]) < 0 ? 0 : r[0]);
            SLOT_RETURN(kMoved);
        }
        r[0] = fen::Ld32(r, kUpdateEntries);
        r[1] = r[9];
        FEN_CALL(DefInstGroupMoveEarlier);
        FEN_CYCLES(2);
        if (fen::Sext16(r[0]) != r[9]) {
            r[9] = fen::Sext16(r[0]);
            r[0] = kSoundCursor;
            FEN_CALL_NTH(SndPlayFromIdTable, 6);
            Select(r, kUpdateModule, r[9]);
            SLOT_RETURN(kMovedUp);
        }
        r[0] = kSoundRefused;
        FEN_CALL_NTH(SndPlayFromIdTable, 7);
    }
    // Touch: a new touch on a chain's first row selects it.
    FEN_CALL(GlobalFlagIsSet);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[fen::SP] + 8;
        FEN_CALL(TouchSnapshotGet);
    } else {
        for (u32 i = 0; i < kTouchBytes; i += 4) fen::St32(r, r[fen::SP] + 8 + i, 0);
    }
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, r[fen::SP] + 8 + kTouchFlags);
    r[1] = fen::Ld32(r, r[fen::SP] + 8 + kTouchX);
    r[2] = fen::Ld32(r, r[fen::SP] + 8 + kTouchY);
    if ((r[0] & (kTouchNew | kTouchPress)) == (kTouchNew | kTouchPress) && r[11] != 7 && r[1] >= kTouchLeft &&
        r[1] <= kTouchRight && r[2] >= kTouchTop && r[2] < (Learning(r[11]) ? kTouchBottomLearn : kTouchBottom)) {
        r[3] = fen::Lsr(r[2] - kTouchTop, 4);
        if (S(r[3]) < S(fen::LdS16(r, r[4] + kRowCount)) &&
            (fen::Ld8(r, Entry(r, kUpdateEntries, r[3]) + kEntryFlags) & kLinked) == 0) {
            Select(r, kUpdateModule, r[3]);
            r[0] = kTouchLeft;
            r[1] = kTouchTop + kRowPitch * r[3];
            r[2] = kMarkWidth;
            r[3] = kMarkHeight;
            fen::OutArg(r, 0, fen::Ld32(r, kMarkValue));
            fen::OutArg(r, 1, kMarkTime);
            FEN_CALL(FadeBoxAdd);
            FEN_CYCLES(2);
            fen::St32(r, r[fen::SP] + 44, 1);
        }
    }
    r[9] = Selected(r, kUpdateModule);
    r[0] = fen::LdS8(r, r[4] + kWindow);
    FEN_CALL(WinKindIPageFirstIndex);
    FEN_CYCLES(3);
    if (fen::Sext16(r[0]) != fen::LdS16(r, r[4] + kIndexSeen)) {
        fen::St16(r, r[4] + kIndexSeen, r[0]);
        r[0] = kSoundPage;
        FEN_CALL_NTH(SndPlayFromIdTable, 8);
        Select(r, kUpdateModule, 0);
        SLOT_RETURN(kIndexChanged);
    }
    if ((r[7] & kKeyB) != 0) {
        r[0] = kSoundCancel;
        FEN_CALL_NTH(SndPlayFromIdTable, 9);
        SLOT_RETURN(kCancelled);
    }
    if ((r[7] & kKeySelect) != 0) {
        r[0] = fen::Ld32(r, kSoundSelect);
        r[1] = kSoundVolume;
        FEN_CALL_NTH(SndVeneer17c74, 1);
        if (r[11] > 3) {
            FEN_CALL_NTH(Rec68ModuleFlagSet, 3);
            r[0] = r[9];
            FEN_CALL(SlotMarkToggle);
        } else {
            r[0] = fen::LdS8(r, r[4] + kWindow);
            FEN_CALL_NTH(WinKindIFinish, 1);
        }
        SLOT_RETURN(kSelect);
    }
    if ((r[7] & kKeyStart) != 0) {
        r[0] = fen::Ld32(r, kSoundStart);
        r[1] = kSoundVolume;
        FEN_CALL_NTH(SndVeneer17c74, 2);
        SLOT_RETURN(kStart);
    }
    r[0] = fen::LdS8(r, r[4] + kWindow);
    FEN_CALL(WinKindIWasCancelled);
    FEN_CYCLES(4);
    if (r[0] != 0 || ((r[7] & (kKeyX | kKeyA)) == 0 && fen::Ld32(r, r[fen::SP] + 44) == 0)) SLOT_RETURN(kNothing);
    if (fen::Ld8(r, r[4] + kBars) != 0 && (fen::Ld8(r, r[4] + kStates + r[9]) & 1) != 0) {
        r[0] = kSoundRefused;
        FEN_CALL_NTH(SndPlayFromIdTable, 10);
        if (fen::Ld32(r, r[fen::SP] + 44) != 0) FEN_CALL_NTH(Rec68ModuleFlagSet, 4);
        SLOT_RETURN(kNothing);
    }
    if (fen::Ld32(r, r[fen::SP] + 44) != 0) fen::St16(r, r[4] + kTouchDelay, kTouchFrames);
    if (r[5] == 0 || (r[11] != 1 && r[11] != 5)) {
        // Chosen.
        r[0] = kSoundConfirm;
        FEN_CALL_NTH(SndPlayFromIdTable, 11);
        if (fen::Ld32(r, r[fen::SP] + 44) != 0 || (r[7] & kKeyX) != 0) {
            r[0] = fen::LdS8(r, r[4] + kWindow);
            FEN_CALL_NTH(WinKindIFinish, 2);
        }
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kCursorShown, kCursorChosen);
        fen::St32(r, r[4] + kCursorWanted, kCursorChosen);
        r[0] = fen::LdS8(r, r[4] + kWindow);
        r[1] = kCursorChosen;
        r[2] = 0;
        r[3] = kRowPitch * r[9] + fen::Ld32(r, r[4] + kParamFirstRow) + 4;
        FEN_CALL(WinKindISetMark);
        r[0] = fen::LdS8(r, r[4] + kWindow);
        FEN_CALL(WindowRewind);
        SLOT_RETURN(fen::Ld32(r, r[fen::SP] + 44) != 0 ? kNothing : kChosen);
    }
    // Linked with L.
    r[0] = r[9];
    FEN_CALL(SlotLinkPossible);
    FEN_CYCLES(2);
    if (r[11] == 1) {
        if (r[0] == 0) {
            r[0] = r[9];
            FEN_CALL_NTH(Rec8FlagBit1, 1);
            FEN_CYCLES(2);
        }
        if (r[0] == 0) SLOT_RETURN(kNothing);
        r[0] = fen::Ld32(r, kSoundSelect);
        r[1] = kSoundVolume;
        FEN_CALL_NTH(SndVeneer17c74, 3);
        r[0] = fen::LdS8(r, r[4] + kWindow);
        FEN_CALL_NTH(WinKindIFinish, 3);
        SLOT_RETURN(kLinkRequest);
    }
    if (r[0] != 0) {
        if (fen::Ld8(r, r[10] + kLinkSound) == 0) {
            r[0] = fen::Ld32(r, kSoundLink);
            FEN_CALL(SndVeneer17c80);
        } else {
            r[0] = fen::Ld32(r, kSoundSelect);
            r[1] = kSoundVolume;
            FEN_CALL_NTH(SndVeneer17c74, 4);
        }
        r[0] = r[9];
        FEN_CALL(SlotLink);
    } else {
        r[0] = r[9];
        FEN_CALL_NTH(Rec8FlagBit1, 2);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = fen::Ld32(r, kSoundSelect);
            r[1] = kSoundVolume;
            FEN_CALL_NTH(SndVeneer17c74, 5);
            r[0] = r[9];
            FEN_CALL(SlotUnlink);
        } else {
            r[0] = kSoundRefused;
            FEN_CALL_NTH(SndPlayFromIdTable, 12);
        }
    }
    FEN_CALL_NTH(Rec68ModuleFlagSet, 5);
    SLOT_RETURN(kNothing);
#undef SLOT_RETURN
}

// The mark of the selected entry (mark B with the team flag, else mark A).
FEN_FUNC(SlotMarkTest) {
    FEN_CYCLES(6);
    r[1] = fen::Ld8(r, fen::Ld32(r, kMarkSummary) + kTeam) != 0 ? 3 : 2;
    r[0] = fen::Ld8(r, Entry(r, kMarkEntries, Selected(r, kMarkModule)) + kEntryFlags);
    r[0] = fen::Lsr(r[0], r[1]) & 1;
    FEN_RETURN_LR();
}

// Brings the slot menu back after another window: running again, cursor, rebuild.
FEN_FUNC(SlotMenuResume) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::LdS8(r, fen::Ld32(r, fen::Ld32(r, kResumeModule) + kMenuWork) + kWindow);
    FEN_CALL(WinKindISet444);
    r[0] = 1;
    FEN_CALL(MenuC3F8CursorMode);
    FEN_CALL(Rec68ModuleFlagSet);
    FEN_POP_RETURN(kR4);
}
