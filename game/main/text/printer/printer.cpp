// The text printer engine: one step of the printer's state machine per call,
// with the bracketed commands a printer text carries.
#include "game/main/text/records.h"

namespace {
using fen::s32;
using fen::u32;
using namespace text::printer;
using namespace fen::regs;

// Frame locals: the command's part table and count, the diagnostic pair.
constexpr u32 kParts = 0, kPartCount = 20, kDiagnosticPair = 24, kFrameLocals = 32;
constexpr u32 kMaxParts = 5;
constexpr u32 kDelAdvance = 6, kSpaceAdvance = 6, kCommaGlyph = 0x2C;

// Command keywords (pool words) and the diagnostic pairs of their groups.
// clang-format off
enum Command : u32 {
    kCmdRule, kCmdStyleSet, kCmdStyleRestore, kCmdCentre, kCmdPageNew, kCmdPenX, kCmdPenXAdd, kCmdHalfLine, kCmdNamedGlyph, kCmdFontSet,
    kCmdKeyWait, kCmdRegionOpen, kCmdRegionClose, kCmdGlyphRepeat, kCmdCodedGlyph, kCmdSpaces, kCmdComma, kCmdSound1, kCmdPageScroll,
    kCmdLineBreak, kCmdAdvance, kCmdAllNow, kCmdBudgetReset, kCmdSound2, kCmdWait, kCmdNoCommand
};
// clang-format on
struct Group {
    char letter;
    u32 first, last; // commands first..last
    u32 diagnostic;  // offset of the pair in the diagnostics record
};
// clang-format off
constexpr Group kGroups[] = {
    {'B', kCmdRule, kCmdRule, 228},          {'C', kCmdStyleSet, kCmdPenXAdd, 244},    {'H', kCmdHalfLine, kCmdHalfLine, 252},
    {'F', kCmdNamedGlyph, kCmdFontSet, 156}, {'K', kCmdKeyWait, kCmdKeyWait, 148},     {'L', kCmdRegionOpen, kCmdGlyphRepeat, 140},
    {'M', kCmdCodedGlyph, kCmdSound1, 132},  {'P', kCmdPageScroll, kCmdPageScroll, 124}, {'R', kCmdLineBreak, kCmdLineBreak, 116},
    {'S', kCmdAdvance, kCmdSound2, 108},     {'W', kCmdWait, kCmdWait, 100},
};
// clang-format on
constexpr u32 kCommandPools[] = {0x02021ED0, 0x02021EDC, 0x02021EE0, 0x02021EE4, 0x02021EE8, 0x02021EEC, 0x02021EF0,
                                 0x02021EF4, 0x02021EF8, 0x02021EFC, 0x02021F00, 0x02021F04, 0x02021F08, 0x02021F0C,
                                 0x02021F14, 0x02021F18, 0x02021F1C, 0x02021F20, 0x02021F24, 0x02021F28, 0x02021F2C,
                                 0x02021F30, 0x02021F34, 0x02021F38, 0x02021F3C};
constexpr u32 kUnknownLetterPair = 92, kUnknownCommandPair = 84;

inline u32 Field(u32* r, u32 p, u32 off) { return fen::Ld32(r, p + off); }
inline void SetField(u32* r, u32 p, u32 off, u32 v) { fen::St32(r, p + off, v); }
inline s32 Signed(u32 v) { return static_cast<s32>(v); }
} // namespace

// One step of the text printer; returns its state word.
FEN_FUNC(TextPrinterRun) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kFrameLocals;
    r[4] = r[0];
    SetField(r, r[4], kStepCount, Field(r, r[4], kStepCount) + 1);
    r[5] = Field(r, r[4], kState);
    r[6] = fen::Ld16(r, r[4] + kFlags);

    switch (r[5]) {
    case kNewPage:
        if (!(r[6] & kFlagNoNewPage)) {
            r[0] = Field(r, r[4], kUser);
            FEN_CALL_ADDRESS_NTH(Field(r, r[4], kNewPageFn), 1);
        }
        SetField(r, r[4], kState, kPrinting);
        goto print;
    case kPrinting: goto print;
    case kCharWait:
    case kCommandWait:
        FEN_CYCLES(6);
        if (r[5] == kCharWait && (r[6] & kFlagSound)) FEN_CALL(SndPrinterBlip);
        if (!(r[6] & kFlagTimedWaits) && (r[6] & kFlagHurry)) {
            r[0] = Field(r, r[4], kUser);
            FEN_CALL_ADDRESS_NTH(Field(r, r[4], kHurryFn), 2);
            if (r[0] != 0) {
                fen::St8(r, r[4] + kFast, 1);
                SetField(r, r[4], kCountdown, 0);
            }
        }
        r[0] = Field(r, r[4], kCountdown) - 1;
        SetField(r, r[4], kCountdown, r[0]);
        if (Signed(r[0]) > 0) goto leave;
        SetField(r, r[4], kState, kPrinting);
        goto print;
    case kTextEnd:
        FEN_CYCLES(6);
        if (r[6] & kFlagTimedClose) {
            SetField(r, r[4], kState, kTimedClose);
            fen::St8(r, r[4] + kWaitStart, 1);
            r[0] = Field(r, r[4], kDisplayTime);
            SetField(r, r[4], kCountdown,
                     Signed(r[0]) >= 0 ? r[0] - Field(r, r[4], kStepCount) : Field(r, r[4], kDefaultWait));
        } else {
            SetField(r, r[4], kState, (r[6] & kFlagClosedState) ? kClosed : kFinished);
        }
        goto leave;
    case kKeyWaitState:
    case kPageWait:
    case kTimedClose:
    case kWaitThenClosed:
    case kWaitBeforeText:
    case kWaitThenFinished2: goto wait;
    case kClose: SetField(r, r[4], kState, kClosed); goto leave;
    case kScrolling:
        FEN_CYCLES(5);
        SetField(r, r[4], kCountdown, Field(r, r[4], kCountdown) - 1);
        r[0] = Field(r, r[4], kUser);
        FEN_CALL_ADDRESS_NTH(Field(r, r[4], kScrollFn), 3);
        if (Signed(Field(r, r[4], kCountdown)) <= 0) SetField(r, r[4], kState, kPrinting);
        goto leave;
    default: // idle, finished, closed, and any value above 16
        goto leave;
    }

wait:
    FEN_CYCLES(8);
    r[7] = 0; // advance
    if (!(r[6] & kFlagWaitNeedsPoll) && r[5] >= kKeyWaitState && r[5] <= kTimedClose) {
        r[7] = 1;
    } else if (!(r[6] & kFlagTimedWaits)) {
        if (fen::Ld8(r, r[4] + kWaitStart) == 0) {
            r[0] = Field(r, r[4], kUser);
            FEN_CALL_ADDRESS_NTH(Field(r, r[4], kAdvancePollFn), 4);
            r[7] = r[0] != 0;
        } else {
            // A button already held must not end the wait.
            fen::St8(r, r[4] + kWaitStart, 0);
            r[0] = 0;
            FEN_CALL(InputEdgeReset);
            r[0] = 0;
            FEN_CALL(InputRepeatResetB);
            r[0] = 0;
            FEN_CALL(InputRepeatLockB);
        }
    } else {
        r[0] = Field(r, r[4], kCountdown) - 1;
        SetField(r, r[4], kCountdown, r[0]);
        r[7] = Signed(r[0]) < 0;
    }
    if (r[7] == 0) {
        if (!(r[6] & kFlagTimedWaits)) {
            r[0] = Field(r, r[4], kUser);
            if (r[5] == kKeyWaitState) {
                r[1] = Field(r, r[4], kPenX);
                r[2] = Field(r, r[4], kPenY);
            } else {
                r[1] = r[2] = 0xFFFFFFFF;
            }
            FEN_CALL_ADDRESS_NTH(Field(r, r[4], kPromptFn), 5);
        }
        goto leave;
    }
    r[0] = Field(r, r[4], kUser);
    FEN_CALL_ADDRESS_NTH(Field(r, r[4], kWaitEndFn), 6);
    FEN_CYCLES(6);
    if (r[5] == kWaitThenClosed) {
        SetField(r, r[4], kState, kClosed);
    } else if (r[5] == kWaitBeforeText) {
        SetField(r, r[4], kState, kNewPage);
    } else if (r[5] == kWaitThenFinished2) {
        SetField(r, r[4], kState, kFinishedAfterWait);
    } else if (fen::Ld8(r, Field(r, r[4], kCursor)) == 0 || r[5] == kTimedClose) {
        SetField(r, r[4], kState, (r[6] & kFlagClosedState) ? kClosed : kFinished);
    } else if (r[5] == kPageWait) {
        SetField(r, r[4], kPenX, Field(r, r[4], kOriginX));
        if (Signed(Field(r, r[4], kPenY)) >= Signed(Field(r, r[4], kBottomLimit))) {
            SetField(r, r[4], kPenY, Field(r, r[4], kOriginY));
            if (Field(r, r[4], kPageClear) != 0) {
                SetField(r, r[4], kState, kNewPage);
            } else {
                SetField(r, r[4], kState, kScrolling);
                SetField(r, r[4], kCountdown, fen::DivPow2(Field(r, r[4], kBottomLimit), 1));
            }
        } else {
            SetField(r, r[4], kState, kPrinting);
        }
    } else {
        SetField(r, r[4], kState, kPrinting);
    }
    goto leave;

print:
    FEN_CYCLES(6);
    SetField(r, r[4], kBudget, fen::Ld8(r, r[4] + kFast) ? kFastBudget : Field(r, r[4], kPerStep));
    SetField(r, r[4], kCountdown, 0);
    for (;;) {
        FEN_CYCLES(6);
        if (Signed(Field(r, r[4], kBudget)) <= 0) {
            SetField(r, r[4], kState, kCharWait);
            goto stop;
        }
        r[8] = Field(r, r[4], kCursor);
        r[0] = fen::Ld8(r, r[8]);
        fen::St16(r, r[4] + kCode, r[0]);
        if (r[0] == '[') goto command;
        if (r[0] == 0) {
            SetField(r, r[4], kState, kTextEnd);
            goto stop;
        }
        if (r[0] == '\r' || r[0] == '\n') {
            if (r[6] & kFlagLineEnds) {
                SetField(r, r[4], kState, kTextEnd);
                goto stop;
            }
            SetField(r, r[4], kPenX, Field(r, r[4], kOriginX));
            SetField(r, r[4], kPenY, Field(r, r[4], kPenY) + Field(r, r[4], kLineHeight));
            SetField(r, r[4], kCursor, r[8] + 1);
            goto page_test;
        }
        // A character: its advance, then placed on this line or wrapped to the next.
        r[0] = r[4] + kCursor;
        FEN_CALL(TextNextChar);
        FEN_CYCLES(6);
        r[9] = r[0];
        fen::St16(r, r[4] + kCode, r[9]);
        r[10] = Field(r, r[4], kFixedAdvance);
        if (r[10] == 0) {
            if (r[9] == 0x7F) {
                r[10] = kDelAdvance;
            } else {
                r[0] = r[9];
                FEN_CALL_ADDRESS_NTH(Field(r, r[4], kWidthFn), 7);
                r[10] = r[0];
            }
        }
        r[11] = Field(r, r[4], kPenX) + r[10];
        if (Signed(r[11]) <= Signed(Field(r, r[4], kRightLimit))) {
            if (fen::Ld8(r, r[4] + kStyle) != kStyleHidden) {
                r[0] = Field(r, r[4], kUser);
                r[1] = Field(r, r[4], kPenX);
                r[2] = Field(r, r[4], kPenY);
                r[3] = r[9];
                FEN_CALL_ADDRESS_NTH(Field(r, r[4], kDrawFn), 8);
            }
            SetField(r, r[4], kPenX, r[11]);
            SetField(r, r[4], kCountdown, Field(r, r[4], kCharDelay));
            SetField(r, r[4], kBudget, Field(r, r[4], kBudget) - 1);
            continue;
        }
        // Wrap: the character is read again on the next line. In fast mode a
        // character too wide for an empty line would wrap for ever within this
        // step, so such a wrap uses up a character of the budget.
        if ((r[6] & kFlagFast) && Field(r, r[4], kPenX) == Field(r, r[4], kOriginX))
            SetField(r, r[4], kBudget, Field(r, r[4], kBudget) - 1);
        SetField(r, r[4], kPenX, Field(r, r[4], kOriginX));
        SetField(r, r[4], kPenY, Field(r, r[4], kPenY) + Field(r, r[4], kLineHeight));
        SetField(r, r[4], kCursor, r[8]);
        goto page_test;

    command:
        // Split "[keyword:arg:...]" in place; the cursor ends after ']' (or on
        // the terminator of a command cut off by the end of the text).
        FEN_CYCLES(8);
        r[8] += 1;
        r[9] = r[8]; // keyword
        fen::St32(r, r[fen::SP] + kParts, r[9]);
        for (r[0] = 1; r[0] < kMaxParts; r[0]++) fen::St32(r, r[fen::SP] + kParts + 4 * r[0], 0);
        r[10] = 1;
        for (;;) {
            FEN_CYCLES(5);
            r[0] = fen::Ld8(r, r[8]);
            if (r[0] == 0) break;
            r[8] += 1;
            if (r[0] == ']') break;
            if (r[0] == ':') {
                if (r[10] < kMaxParts) fen::St32(r, r[fen::SP] + kParts + 4 * r[10], r[8]);
                r[10] += 1;
            }
        }
        SetField(r, r[4], kCursor, r[8]);
        fen::St32(r, r[fen::SP] + kPartCount, r[10]);
        for (r[0] = 1; r[0] < kMaxParts; r[0]++)
            if (fen::Ld32(r, r[fen::SP] + kParts + 4 * r[0]) == 0)
                fen::St32(r, r[fen::SP] + kParts + 4 * r[0], r[8] - 1);

        r[0] = fen::Ld8(r, r[9]);
        if (r[0] >= 'a' && r[0] <= 'z') goto page_test; // the tag formatter's, not ours
        r[11] = kCmdNoCommand;
        {
            u32 group = 0;
            while (group < sizeof kGroups / sizeof kGroups[0] && static_cast<u32>(kGroups[group].letter) != r[0])
                group++;
            if (group == sizeof kGroups / sizeof kGroups[0]) {
                r[1] = (r[0] >= 'A' && r[0] <= 'Z') ? kUnknownLetterPair : kUnknownCommandPair;
            } else {
                for (r[11] = kGroups[group].first; r[11] <= kGroups[group].last; r[11]++) {
                    FEN_CYCLES(4);
                    r[0] = r[9];
                    r[1] = fen::Ld32(r, kCommandPools[r[11]]);
                    FEN_CALL_NTH(TextTagKeywordIs, 1);
                    if (r[0] != 0) break;
                }
                if (r[11] > kGroups[group].last) r[11] = kCmdNoCommand;
                r[1] = kGroups[group].diagnostic;
            }
            if (r[11] == kCmdNoCommand) {
                // Reported with the group's pair of diagnostic words; the game stops there.
                FEN_CYCLES(8);
                r[2] = fen::Ld32(r, 0x02021ED4);
                fen::St32(r, r[fen::SP] + kDiagnosticPair, fen::Ld32(r, r[2] + r[1]));
                fen::St32(r, r[fen::SP] + kDiagnosticPair + 4, fen::Ld32(r, r[2] + r[1] + 4));
                r[0] = r[fen::SP] + kDiagnosticPair;
                r[1] = fen::Ld32(r, 0x02021ED8);
                r[2] = r[9];
                r[3] = Field(r, r[4], kTextStart);
                FEN_CALL(DiagnosticFormat);
                r[0] = Field(r, r[4], kState);
                r[fen::SP] += kFrameLocals;
                FEN_POP_RETURN(kR4ToR11);
            }
        }

        // The command's arguments: k = count - 1; N = the number of part 1.
        r[10] = fen::Ld32(r, r[fen::SP] + kPartCount) - 1;
        switch (r[11]) {
        case kCmdRule:
            r[0] = Field(r, r[4], kUser);
            r[1] = 2;
            r[2] = Field(r, r[4], kPenY) + Field(r, r[4], kLineHeight);
            r[3] = Field(r, r[4], kRightLimit) - 4;
            FEN_CALL_ADDRESS_NTH(Field(r, r[4], kRuleFn), 9);
            SetField(r, r[4], kPenY, Field(r, r[4], kPenY) + 3);
            break;
        case kCmdStyleSet:
            FEN_CYCLES(8);
            if (r[10] == 1 || r[10] == 2) {
                if (r[10] == 1) {
                    r[7] = 0;
                    r[8] = fen::Ld8(r, fen::Ld32(r, r[fen::SP] + kParts + 4));
                } else {
                    r[0] = fen::Ld32(r, r[fen::SP] + kParts + 4);
                    FEN_CALL_NTH(TextTagNumber, 1);
                    r[7] = r[0];
                    r[8] = fen::Ld8(r, fen::Ld32(r, r[fen::SP] + kParts + 8));
                }
                r[0] = fen::Ld8(r, r[4] + kOverride);
                if (r[0] != 0 && r[7] != 3) {
                    fen::St8(r, r[4] + kStyleSlots + r[7], r[0]);
                    fen::St8(r, r[4] + kOverride, r[8]);
                } else {
                    fen::St8(r, r[4] + kStyleSlots + r[7], fen::Ld8(r, r[4] + kStyle));
                    if (fen::Ld8(r, r[4] + kHiddenStyle) == 0) fen::St8(r, r[4] + kStyle, r[8]);
                }
            }
            r[0] = Field(r, r[4], kUser);
            r[1] = fen::Ld8(r, r[4] + kStyle);
            FEN_CALL_ADDRESS_NTH(Field(r, r[4], kStyleFn), 10);
            break;
        case kCmdStyleRestore:
            FEN_CYCLES(8);
            if (r[10] <= 1) {
                r[7] = 0;
                if (r[10] == 1) {
                    r[0] = fen::Ld32(r, r[fen::SP] + kParts + 4);
                    FEN_CALL_NTH(TextTagNumber, 2);
                    r[7] = r[0];
                }
                r[0] = fen::Ld8(r, r[4] + kOverride);
                if (r[0] != 0 && r[7] != 3) {
                    fen::St8(r, r[4] + kOverride, fen::Ld8(r, r[4] + kStyleSlots + r[7]));
                } else if (fen::Ld8(r, r[4] + kHiddenStyle) == 0) {
                    fen::St8(r, r[4] + kStyle, fen::Ld8(r, r[4] + kStyleSlots + r[7]));
                }
                fen::St8(r, r[4] + kStyleSlots + r[7], 0);
            }
            r[0] = Field(r, r[4], kUser);
            r[1] = fen::Ld8(r, r[4] + kStyle);
            FEN_CALL_ADDRESS_NTH(Field(r, r[4], kStyleFn), 11);
            break;
        case kCmdCentre:
            r[0] = Field(r, r[4], kCursor);
            r[1] = Field(r, r[4], kWidthFn);
            r[2] = Field(r, r[4], kCodedWidthFn);
            FEN_CALL(TextPrinterLineWidth);
            SetField(r, r[4], kPenX, fen::DivPow2(Field(r, r[4], kRightLimit) - r[0], 1));
            break;
        case kCmdPageNew:
        case kCmdPageScroll:
            FEN_CYCLES(8);
            SetField(r, r[4], kPenY, Field(r, r[4], kBottomLimit));
            SetField(r, r[4], kPageClear, r[11] == kCmdPageNew ? 1 : 0);
            SetField(r, r[4], kState, kPageWait);
            fen::St8(r, r[4] + kWaitStart, 1);
            r[8] = Field(r, r[4], kCursor);
            r[0] = fen::Ld8(r, r[8]);
            if (r[0] == '\r' || r[0] == '\n') {
                SetField(r, r[4], kCursor, r[8] + 1);
                if (r[6] & kFlagLineEnds) SetField(r, r[4], kState, kTextEnd);
            }
            if (r[6] & kFlagPageEnds) SetField(r, r[4], kState, kTextEnd);
            goto stop;
        case kCmdPenX:
        case kCmdPenXAdd:
        case kCmdAdvance:
        case kCmdSpaces:
            r[0] = fen::Ld32(r, r[fen::SP] + kParts + 4);
            FEN_CALL_NTH(TextTagNumber, 3);
            if (r[11] == kCmdPenX)
                SetField(r, r[4], kPenX, r[0]);
            else
                SetField(r, r[4], kPenX, Field(r, r[4], kPenX) + (r[11] == kCmdSpaces ? r[0] * kSpaceAdvance : r[0]));
            break;
        case kCmdHalfLine:
            SetField(r, r[4], kPenX, Field(r, r[4], kOriginX));
            SetField(r, r[4], kPenY, Field(r, r[4], kPenY) + fen::DivPow2(Field(r, r[4], kLineHeight), 1));
            break;
        case kCmdNamedGlyph:
            r[0] = fen::Ld32(r, r[fen::SP] + kParts + 4);
            FEN_CALL(TextTagTableLookup);
            if (r[0] != 0) {
                r[3] = r[0];
                r[0] = Field(r, r[4], kUser);
                r[1] = Field(r, r[4], kPenX);
                r[2] = Field(r, r[4], kPenY);
                FEN_CALL_ADDRESS_NTH(Field(r, r[4], kDrawFn), 12);
                SetField(r, r[4], kPenX, Field(r, r[4], kPenX) + r[0]);
                SetField(r, r[4], kCountdown, Field(r, r[4], kCharDelay));
                SetField(r, r[4], kBudget, Field(r, r[4], kBudget) - 1);
            }
            r[0] = Field(r, r[4], kFont);
            FEN_CALL_ADDRESS_NTH(Field(r, r[4], kFontFn), 13);
            break;
        case kCmdFontSet:
            r[0] = fen::Ld32(r, r[fen::SP] + kParts + 4);
            FEN_CALL_NTH(TextTagNumber, 4);
            SetField(r, r[4], kFont, r[0]);
            FEN_CALL_ADDRESS_NTH(Field(r, r[4], kFontFn), 14);
            break;
        case kCmdKeyWait:
            if (r[6] & kFlagNoWaits) break;
            SetField(r, r[4], kState, kKeyWaitState);
            fen::St8(r, r[4] + kWaitStart, 1);
            goto stop;
        case kCmdRegionOpen:
            FEN_CYCLES(10);
            r[0] = fen::Ld32(r, r[fen::SP] + kParts + 4);
            FEN_CALL_NTH(TextTagNumber, 5);
            r[7] = r[4] + kRegions + Field(r, r[4], kRegionCount) * kRegionSize;
            fen::St8(r, r[7] + kRegionKind, 1);
            fen::St16(r, r[7] + kRegionValue, r[0]);
            SetField(r, r[7], kRegionLeft, Field(r, r[4], kPenX));
            SetField(r, r[7], kRegionRight, Field(r, r[4], kPenX));
            SetField(r, r[7], kRegionTop, Field(r, r[4], kPenY));
            SetField(r, r[7], kRegionBottom, Field(r, r[4], kPenY));
            SetField(r, r[7], kRegionOpen, r[9] - 1);
            if (!(r[6] & kFlagRegionsShown)) {
                fen::St8(r, r[4] + kHiddenStyle, fen::Ld8(r, r[4] + kStyle));
                fen::St8(r, r[4] + kStyle, kStyleHidden);
                r[0] = Field(r, r[4], kUser);
                r[1] = kStyleHidden;
                FEN_CALL_ADDRESS_NTH(Field(r, r[4], kStyleFn), 15);
            }
            break;
        case kCmdRegionClose:
            FEN_CYCLES(10);
            r[7] = r[4] + kRegions + Field(r, r[4], kRegionCount) * kRegionSize;
            SetField(r, r[7], kRegionRight, Field(r, r[4], kPenX) - 1);
            SetField(r, r[7], kRegionBottom, Field(r, r[4], kPenY) + Field(r, r[4], kLineHeight) - 1);
            SetField(r, r[4], kRegionCount, Field(r, r[4], kRegionCount) + 1);
            r[1] = fen::Ld8(r, r[4] + kHiddenStyle);
            if (r[1] != 0) {
                fen::St8(r, r[4] + kStyle, r[1]);
                fen::St8(r, r[4] + kHiddenStyle, 0);
                r[0] = Field(r, r[4], kUser);
                FEN_CALL_ADDRESS_NTH(Field(r, r[4], kStyleFn), 16);
            }
            if (r[6] & kFlagRegionsShown) {
                SetField(r, r[4], kState, kTextEnd);
                goto stop;
            }
            break;
        case kCmdGlyphRepeat:
            FEN_CYCLES(8);
            r[0] = fen::Ld32(r, r[fen::SP] + kParts + 4);
            FEN_CALL_NTH(TextTagNumber, 6);
            r[7] = fen::Ld16(r, fen::Ld32(r, 0x02021F10) + fen::Lsl(r[0], 1)); // g
            r[0] = fen::Ld32(r, r[fen::SP] + kParts + 8);
            FEN_CALL_NTH(TextTagNumber, 7);
            for (r[8] = r[0]; Signed(r[8]) > 0; r[8]--) {
                FEN_CYCLES(10);
                r[0] = r[7];
                FEN_CALL_ADDRESS_NTH(Field(r, r[4], kWidthFn), 17);
                if (Signed(Field(r, r[4], kPenX) + r[0]) > Signed(Field(r, r[4], kRightLimit))) {
                    SetField(r, r[4], kPenX, Field(r, r[4], kOriginX));
                    SetField(r, r[4], kPenY, Field(r, r[4], kPenY) + Field(r, r[4], kLineHeight));
                }
                r[0] = 0;
                if (fen::Ld8(r, r[4] + kStyle) != kStyleHidden) {
                    r[0] = Field(r, r[4], kUser);
                    r[1] = Field(r, r[4], kPenX);
                    r[2] = Field(r, r[4], kPenY);
                    r[3] = r[7];
                    FEN_CALL_ADDRESS_NTH(Field(r, r[4], kDrawFn), 18);
                }
                SetField(r, r[4], kPenX, Field(r, r[4], kPenX) + r[0]);
                SetField(r, r[4], kCountdown, Field(r, r[4], kCharDelay));
                SetField(r, r[4], kBudget, Field(r, r[4], kBudget) - 1);
            }
            SetField(r, r[4], kPenX, Field(r, r[4], kPenX) + 1);
            break;
        case kCmdCodedGlyph:
            r[0] = fen::Ld32(r, r[fen::SP] + kParts + 4);
            FEN_CALL(TextTagGlyphCode);
            if (r[0] != 0xFFFFFFFF) {
                r[3] = r[0];
                r[0] = Field(r, r[4], kUser);
                r[1] = Field(r, r[4], kPenX);
                r[2] = Field(r, r[4], kPenY);
                FEN_CALL_ADDRESS_NTH(Field(r, r[4], kCodedDrawFn), 19);
                SetField(r, r[4], kPenX, Field(r, r[4], kPenX) + r[0]);
                SetField(r, r[4], kCountdown, Field(r, r[4], kCharDelay));
                SetField(r, r[4], kBudget, Field(r, r[4], kBudget) - 1);
            }
            break;
        case kCmdComma:
            r[0] = Field(r, r[4], kUser);
            r[1] = Field(r, r[4], kPenX);
            r[2] = Field(r, r[4], kPenY);
            r[3] = kCommaGlyph;
            FEN_CALL_ADDRESS_NTH(Field(r, r[4], kDrawFn), 20);
            SetField(r, r[4], kPenX, Field(r, r[4], kPenX) + kSpaceAdvance);
            break;
        case kCmdSound1:
        case kCmdSound2:
            if (r[6] & kFlagNoWaits) break;
            r[0] = fen::Ld32(r, r[fen::SP] + kParts + 4);
            FEN_CALL_NTH(TextTagNumber, 8);
            r[0] &= 0xFFFF;
            if (r[11] == kCmdSound1)
                FEN_CALL(SndVeneer17c50);
            else
                FEN_CALL(SndVeneer17c80);
            break;
        case kCmdLineBreak:
            SetField(r, r[4], kPenX, Field(r, r[4], kOriginX));
            SetField(r, r[4], kPenY, Field(r, r[4], kPenY) + Field(r, r[4], kLineHeight));
            if (r[6] & kFlagLineEnds) {
                SetField(r, r[4], kState, kTextEnd);
                goto stop;
            }
            break;
        case kCmdAllNow: SetField(r, r[4], kBudget, kFastBudget); break;
        case kCmdBudgetReset:
            SetField(r, r[4], kBudget, fen::Ld8(r, r[4] + kFast) ? kFastBudget : Field(r, r[4], kPerStep));
            break;
        case kCmdWait:
            if (r[6] & kFlagNoWaits) break;
            r[0] = fen::Ld32(r, r[fen::SP] + kParts + 4);
            FEN_CALL_NTH(TextTagNumber, 9);
            SetField(r, r[4], kCountdown, r[0]);
            SetField(r, r[4], kState, kCommandWait);
            goto stop;
        default: break;
        }

    page_test:
        FEN_CYCLES(4);
        if (!(r[6] & kFlagFast) && Signed(Field(r, r[4], kPenY)) >= Signed(Field(r, r[4], kBottomLimit))) {
            SetField(r, r[4], kPageClear, 0);
            fen::St8(r, r[4] + kWaitStart, 1);
            SetField(r, r[4], kState, kPageWait);
            goto stop;
        }
    }

stop:
    FEN_CYCLES(6);
    r[5] = Field(r, r[4], kState);
    if (r[5] == kKeyWaitState)
        SetField(r, r[4], kCountdown, Field(r, r[4], kKeyWait));
    else if (r[5] == kPageWait || r[5] == kWaitBeforeText || r[5] == kWaitThenFinished2)
        SetField(r, r[4], kCountdown, Field(r, r[4], kDefaultWait));
    if (!(r[6] & kFlagNoStepEnd)) {
        r[0] = Field(r, r[4], kUser);
        FEN_CALL_ADDRESS_NTH(Field(r, r[4], kStepEndFn), 21);
    }

leave:
    FEN_CYCLES(4);
    r[0] = Field(r, r[4], kState);
    r[fen::SP] += kFrameLocals;
    FEN_POP_RETURN(kR4ToR11);
}
