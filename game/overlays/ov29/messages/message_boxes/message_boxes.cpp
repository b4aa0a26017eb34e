// The grid mode's message box: one text box at a time with an optional
// portrait and an optional choice menu that opens when the text is printed.
// The entry points that run a whole box or a whole question in one call, the
// steps other routines drive one at a time, the close and the small
// accessors of the box's work block.
#include "game/overlays/ov29/messages/messages_layout.h"

using namespace ov29;

namespace {
constexpr u32 kCloseRoutinePool = 0x0234D8B0, kAfterPrintPool = 0x0234D658, kBeforePrintPool = 0x0234D664;

constexpr u32 kScreenNormal = 0, kScreenBox = 2, kScreenAfterB = 11;
constexpr u32 kBoxFreeTag = 10, kRowsClosedFrames = 10, kRowsClosedTag = 10;
constexpr u32 kCloseFrames = 8, kCloseTag = 98, kRedrawFrames = 8, kRedrawTag = 9;
constexpr u32 kPortraitKindG = 0, kPortraitArg1 = 3, kPortraitArg2 = 1;

// Frames of the one-call runners: two stacked words passed on.
constexpr u32 kTwoArgs = 8;

// Opens a box with the text of an id and waits until it is dismissed
// (OpenMessageBoxA and B): `keepMode` is the close's screen-mode byte,
// `finalMode` the screen mode set at the end.
fen::Flow OpenBoxById(fen::Frame& f, u32* r, u32 keepMode, u32 finalMode) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kTwoArgs;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = kBoxFreeTag;
    FEN_CALL(WaitMessageBoxFree);
    FEN_CALL(MessageBoxClearRows);
    FEN_CALL(SecondStateBase);
    FEN_CYCLES(8);
    fen::OutArg(r, 0, r[0]);
    fen::OutArg(r, 1, keepMode);
    r[0] = r[5];
    r[1] = r[6];
    r[2] = r[4];
    r[3] = 0;
    FEN_CALL(MessageBoxRunById);
    FEN_CYCLES(1);
    r[0] = finalMode;
    FEN_CALL(SetScreenMode);
    FEN_CYCLES(2);
    r[fen::SP] += kTwoArgs;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The text (r0, or the text of id r0), parameter block r1, portrait r2, then
// the print and the wait. A question (`Ask`) prints with a choice list on
// cursor r3 (the stacked byte: no cancel) and the wait bit, and returns the
// chosen value; a show prints with the extra flag word r3 and the stacked wait
// bit and returns the wait's answer; the box stays open.
template <bool ById, bool Ask>
fen::Flow PrintAndWait(fen::Frame& f, u32* r) {
    constexpr u32 kSpec = 8, kFrame = Ask ? kSpec + kSpecBytes + 4 : 4;
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kFrame;
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    if constexpr (ById) {
        FEN_CALL(TextByIdToScratch);
        FEN_CYCLES(1);
    }
    FEN_CYCLES(2);
    r[4] = r[0];
    if constexpr (Ask) {
        FEN_CYCLES(4);
        fen::OutArg(r, 0, fen::InArg<fen::u8>(r, f, 0));
        r[0] = fen::Sp(r, kSpec);
        r[1] = r[7];
        r[2] = 0;
        r[3] = 0;
        FEN_CALL(ChoiceSpecFill);
    }
    FEN_CYCLES(1);
    r[0] = r[6];
    FEN_CALL(MessageBoxPortrait);
    FEN_CYCLES(6);
    fen::OutArg(r, 0, Ask ? 1 : fen::InArg<fen::u8>(r, f, 0));
    r[0] = r[4];
    r[1] = r[5];
    r[2] = Ask ? fen::Sp(r, kSpec) : 0;
    r[3] = Ask ? 0 : r[7];
    FEN_CALL(MessageBoxPrint);
    FEN_CALL(MessageBoxWait);
    FEN_CYCLES(2);
    if constexpr (Ask) r[0] = fen::Ld32(r, BoxOf(r) + kBoxResult);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Looks up the text of id r0 and hands it with r1-r3 and the caller's stacked
// arguments to MessageBoxRun (two words) or MessageBoxPrint (the wait byte).
template <bool Run>
fen::Flow ForwardById(fen::Frame& f, u32* r) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[1];
    r[5] = r[2];
    r[6] = r[3];
    FEN_CALL(TextByIdToScratch);
    FEN_CYCLES(8);
    if constexpr (Run) {
        fen::OutArg(r, 0, fen::InArg(r, f, 0));
        fen::OutArg(r, 1, fen::InArg(r, f, 1));
    } else {
        fen::OutArg(r, 0, fen::InArg<fen::u8>(r, f, 0));
    }
    r[1] = r[4];
    r[2] = r[5];
    r[3] = r[6];
    if constexpr (Run)
        FEN_CALL(MessageBoxRun);
    else
        FEN_CALL(MessageBoxPrint);
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
// When the box's window exists: the portrait's face back to none
// (MessageBoxPortraitReset), or the text box's pending text ended
// (MessageBoxTextEnd). r1 is -2, left from the test, at the call.
template <bool Portrait>
fen::Flow WindowEndStep(fen::Frame& f, u32* r) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[0] = Portrait ? fen::LdS8(r, BoxOf(r, kPortraitResetBoxPool) + kBoxPortrait)
                    : fen::LdS8(r, BoxOf(r, kTextEndBoxPool) + kBoxText);
    r[1] = kNoWindowWord;
    if (r[0] != r[1]) {
        if constexpr (Portrait)
            FEN_CALL(WinKindGSet);
        else
            FEN_CALL(TextBoxStepB);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(0);
}
} // namespace

// MessageBoxRun with the same five arguments.
FEN_FUNC(MessageBoxRunFwd) {
    FEN_CYCLES(7);
    fen::Push(r, kLr);
    r[fen::SP] -= 12;
    fen::OutArg(r, 0, fen::InArg(r, f, 0));
    fen::OutArg(r, 1, fen::InArg(r, f, 1));
    FEN_CALL(MessageBoxRun);
    FEN_CYCLES(2);
    r[fen::SP] += 12;
    FEN_POP_RETURN(0);
}

// A box with the text of an id, left in screen mode 11.
FEN_FUNC(OpenMessageBoxB) { return OpenBoxById(f, r, 0, kScreenAfterB); }

// A box with the text of an id, left in screen mode 0.
FEN_FUNC(OpenMessageBoxA) { return OpenBoxById(f, r, 1, kScreenNormal); }

// An entity's line in a box, then in the log.
FEN_FUNC(ShowEntityLineById) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[0] = r[1];
    FEN_CALL(TextByIdToScratch);
    FEN_CYCLES(6);
    r[5] = r[0];
    r[2] = r[0];
    r[0] = 0;
    r[1] = 0;
    r[3] = 1;
    FEN_CALL(MessageBoxRunForEntity);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(Veneer34b340);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5);
}

// A question in a box of its own: r2 the cursor, r3 nonzero when it cannot be
// cancelled; the box is closed with screen mode 0 unless the stacked byte
// keeps the mode. The chosen value, or 2 when cancelled.
FEN_FUNC(MessageBoxAskText) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg<fen::u8>(r, f, 0);
    FEN_CALL(MessageBoxClearRows);
    FEN_CALL(MessageBoxPrepare);
    FEN_CYCLES(7);
    fen::OutArg(r, 0, r[7] & 0xFF);
    r[0] = r[5];
    r[1] = SecondStateOf(r) + kSsParams;
    r[2] = r[4];
    r[3] = r[6];
    FEN_CALL(MessageBoxAsk);
    FEN_CYCLES(3);
    r[4] = r[0];
    r[0] = r[8] == 0 ? 1 : 0;
    FEN_CALL(CallWithZeroAndArg);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// The same question for a text id.
FEN_FUNC(ShowMessageBoxById) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[2];
    r[6] = r[3];
    r[0] = r[1];
    FEN_CALL(TextByIdToScratch);
    FEN_CYCLES(7);
    fen::OutArg(r, 0, fen::InArg<fen::u8>(r, f, 0));
    r[1] = r[0];
    r[0] = r[4];
    r[2] = r[5];
    r[3] = r[6];
    FEN_CALL(MessageBoxAskText);
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Clears the rows before a box: screen mode 2, and when the row window was
// open, the rows reset and ten frames for it to close.
FEN_FUNC(MessageBoxClearRows) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(MessageRowsOpen);
    FEN_CYCLES(2);
    r[4] = r[0];
    r[0] = kScreenBox;
    FEN_CALL(SetScreenMode);
    FEN_CYCLES(2);
    if (r[4] != 0) {
        r[0] = 0;
        FEN_CALL(ResetMessageRows);
        r[0] = kRowsClosedFrames;
        r[1] = kRowsClosedTag;
        FEN_CALL(ModeWaitFrames);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(MessageBoxRunById) { return ForwardById<true>(f, r); }

// A whole box: text r0, wait flag r1 (its low byte the print's wait bit),
// portrait r2, extra flag word r3, the parameter block and the close's
// screen-mode byte on the stack.
FEN_FUNC(MessageBoxRun) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 4;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    r[9] = fen::InArg<fen::u8>(r, f, 1);
    r[0] = kScreenBox;
    FEN_CALL(SetScreenMode);
    r[0] = 1;
    FEN_CALL(SetSecondByteC8A);
    FEN_CALL(MessageBoxAlloc);
    FEN_CYCLES(1);
    r[0] = r[6];
    FEN_CALL(MessageBoxPortrait);
    FEN_CYCLES(6);
    fen::OutArg(r, 0, r[5] & 0xFF);
    r[0] = r[4];
    r[1] = r[8];
    r[2] = 0;
    r[3] = r[7];
    FEN_CALL(MessageBoxPrint);
    FEN_CALL(MessageBoxWait);
    FEN_CYCLES(2);
    r[0] = r[5];
    r[1] = r[9];
    FEN_CALL(MessageBoxClose);
    FEN_CYCLES(2);
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// A box ready for prints: screen mode 2, the rows held, the block allocated.
FEN_FUNC(MessageBoxPrepare) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    r[0] = kScreenBox;
    FEN_CALL(SetScreenMode);
    r[0] = 1;
    FEN_CALL(SetSecondByteC8A);
    FEN_CALL(MessageBoxAlloc);
    FEN_CYCLES(1);
    FEN_POP_RETURN(0);
}

// Veneers around a step-by-step print: the routines of their words.
FEN_FUNC(Veneer34d650) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kAfterPrintPool));
}
FEN_FUNC(Veneer34d65c) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kBeforePrintPool));
}

FEN_FUNC(MessageBoxPortraitReset) { return WindowEndStep<true>(f, r); }

FEN_FUNC(MessageBoxPrintById) { return ForwardById<false>(f, r); }

FEN_FUNC(MessageBoxShowText) { return PrintAndWait<false, false>(f, r); }
FEN_FUNC(MessageBoxShowById) { return PrintAndWait<true, false>(f, r); }
FEN_FUNC(MessageBoxAsk) { return PrintAndWait<false, true>(f, r); }
FEN_FUNC(MessageBoxAskById) { return PrintAndWait<true, true>(f, r); }

FEN_FUNC(MessageBoxTextEnd) { return WindowEndStep<false>(f, r); }

// Fills a ChoiceSpec: r3 at +0, the stacked byte (no cancel) at +1, the
// cursor r1 at +2, the item table r2 at +4.
FEN_FUNC(ChoiceSpecFill) {
    FEN_CYCLES(6);
    fen::St8(r, r[0] + kSpecByte0, r[3]);
    fen::St8(r, r[0] + kSpecNoCancel, fen::InArg<fen::u8>(r, f, 0));
    fen::St16(r, r[0] + kSpecCursor, r[1]);
    fen::St32(r, r[0] + kSpecItems, r[2]);
    FEN_RETURN_LR();
}

// The routine run once when the choice menu opens.
FEN_FUNC(MessageBoxSetMenuHook) {
    FEN_CYCLES(4);
    fen::St32(r, BoxOf(r, kMenuHookBoxPool) + kBoxMenuHook, r[0]);
    FEN_RETURN_LR();
}

// The box's result: -1, the chosen value, or 2 for a cancel.
FEN_FUNC(MessageBoxResult) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, BoxOf(r) + kBoxResult);
    FEN_RETURN_LR();
}

// Ends a box: the routine of its word with r0 = 0 and r1 = the argument.
FEN_FUNC(CallWithZeroAndArg) {
    FEN_CYCLES(4);
    r[1] = r[0];
    r[0] = 0;
    FEN_JUMP(fen::Ld32(r, kCloseRoutinePool));
}

// Closes the box's windows and frees its block; then, with r0 set, puts the
// grid back; with the byte r1 set, screen mode 0. Input and the rows are
// released in every case.
FEN_FUNC(MessageBoxClose) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1] & 0xFF;
    r[6] = fen::Ld32(r, kBoxPointerPool);
    if (fen::Ld32(r, r[6]) != 0) {
        FEN_CYCLES(5);
        r[0] = fen::LdS8(r, fen::Ld32(r, r[6]) + kBoxPortrait);
        r[1] = kNoWindowWord;
        if (r[0] != r[1]) FEN_CALL(WinKindGSet);
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, fen::Ld32(r, r[6]) + kBoxText);
        FEN_CALL(TextBoxStepB);
        FEN_CYCLES(2);
        r[0] = kCloseFrames;
        r[1] = kCloseTag;
        FEN_CALL_NTH(ModeWaitFrames, 1);
        FEN_CYCLES(4);
        r[0] = fen::LdS8(r, fen::Ld32(r, r[6]) + kBoxMenu);
        if (r[0] != kNoWindowWord) FEN_CALL(MenuAClose);
        FEN_CYCLES(4);
        r[0] = fen::LdS8(r, fen::Ld32(r, r[6]) + kBoxPortrait);
        if (r[0] != kNoWindowWord) {
            FEN_CALL(WinKindGClose);
            FEN_CYCLES(3);
            fen::St8(r, fen::Ld32(r, r[6]) + kBoxPortrait, kNoWindowWord);
        }
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, fen::Ld32(r, r[6]) + kBoxText);
        FEN_CALL(TextBoxClose);
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, r[6]);
        FEN_CALL(MemFree);
        FEN_CYCLES(2);
        fen::St32(r, r[6], 0);
    }
    FEN_CYCLES(1);
    r[0] = kCloseTag;
    FEN_CALL(ModeWaitFrame);
    FEN_CYCLES(2);
    if (r[4] != 0) {
        FEN_CALL(ResetLeaderFlags);
        FEN_CALL(GridColourSetApply);
        FEN_CYCLES(2);
        r[0] = kRedrawFrames;
        r[1] = kRedrawTag;
        FEN_CALL_NTH(ModeWaitFrames, 2);
    }
    FEN_CYCLES(2);
    if (r[5] != 0) {
        r[0] = kScreenNormal;
        FEN_CALL(SetScreenMode);
    }
    FEN_CALL(TouchReset);
    FEN_CALL(HoldCountersSet);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL(SetSecondByteC8A);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Shows a portrait beside the box, creating its window on first use.
FEN_FUNC(MessageBoxPortrait) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (r[4] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(4);
    if (fen::LdS8(r, BoxOf(r) + kBoxPortrait) == kNoWindowWord) {
        r[0] = kPortraitKindG;
        r[1] = kPortraitArg1;
        r[2] = kPortraitArg2;
        FEN_CALL(WinKindGCreate);
        FEN_CYCLES(3);
        fen::St8(r, BoxOf(r) + kBoxPortrait, r[0]);
    }
    FEN_CYCLES(4);
    r[0] = fen::LdS8(r, BoxOf(r) + kBoxPortrait);
    r[1] = r[4];
    FEN_CALL(WinKindGUpdate);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4);
}
