// The record-use screen's small window and prompt routines: the top window's
// redraw and reset, the choice prompt's opening and polling, the release of
// the list window in its two kinds, the clearing of the result texts and the
// hand-off that ends a use without a change.
#include "game/overlays/ov19/layout.h"

using namespace ov19;

namespace {
// Ov19OpenChoice's frame: three outgoing words, the text block, the option block.
constexpr u32 kChoiceBlock = 12, kChoiceOptions = kChoiceBlock + text::kParamBlockSize, kChoiceOptionBytes = 152;
constexpr u32 kChoiceFrame = kChoiceOptions + kChoiceOptionBytes + 4;
constexpr u32 kChoiceKind = 51;
constexpr u32 kEntryBytes = 8, kEntryValue = 4;

constexpr u32 kPromptRunning = 0xFFFFFFFF, kPromptCancelA = 0xFFFFFFFE, kPromptCancelB = 0xFFFFFFFD;
constexpr u32 kChoiceNone = 0, kChoiceCancelled = 10;
} // namespace

// The result texts cleared, with their formatting flags back to the default.
FEN_FUNC(Ov19ClearResult) {
    FEN_CYCLES(10);
    r[0] = State(r);
    fen::St32(r, r[0] + kStResultKind, 0);
    fen::St16(r, r[0] + kStTextAFlags, kTextStyle);
    fen::St16(r, r[0] + kStTextBFlags, kTextStyle);
    fen::St8(r, r[0] + kStTextA, 0);
    fen::St8(r, r[0] + kStTextB, 0);
    FEN_RETURN_LR();
}

// Ends a use without a change: the member's status goes to the script host
// (through the process update's states 8 to 10) and the main routine waits.
FEN_FUNC(Ov19PostMemberStatus) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(Ov19ResetTopWindow);
    FEN_CALL(ForwardPromptA);
    FEN_CYCLES(8);
    r[4] = State(r);
    fen::St16(r, r[4] + kStFrameCounter, 0);
    fen::St32(r, r[4] + kStMenuState, kMenuAwaitRequest);
    fen::St32(r, r[4] + kStResumeState, kMenuAfterUse);
    r[0] = fen::LdS16(r, r[4] + kStMemberId);
    FEN_CALL(RosterSpecialActive);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        fen::St32(r, State(r) + kStState, kStateKindUnchecked);
        FEN_POP_RETURN(kR4);
    }
    r[0] = fen::LdS16(r, State(r) + kStMemberId);
    FEN_CALL(RosterIdScanA);
    FEN_CYCLES(4);
    fen::St32(r, State(r) + kStState, r[0] != 0 ? kStateRoleMember : kStateOtherMember);
    FEN_POP_RETURN(kR4);
}

// Opens the choice prompt (r0, r1 and r3 passed on, r2 the entry table) with
// the value of entry `stack word 0` as the initial choice and `stack word 1`
// as the text style.
FEN_FUNC(Ov19OpenChoice) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kChoiceFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = r[fen::SP] + kChoiceOptions;
    r[1] = kChoiceOptionBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(5);
    r[8] = fen::InArg<s8>(r, f, 0);
    r[0] = static_cast<s32>(r[8]) < 0 ? 0 : fen::Ld32(r, r[6] + kEntryBytes * r[8] + kEntryValue);
    fen::St32(r, r[fen::SP] + kChoiceOptions, r[0]);
    r[0] = r[fen::SP] + kChoiceBlock;
    FEN_CALL(ParamBlockInit);
    FEN_CYCLES(10);
    fen::St32(r, r[fen::SP] + kChoiceBlock + text::kParamSpeaker, fen::InArg(r, f, 1));
    fen::OutArg(r, 0, r[6]);
    fen::OutArg(r, 1, r[7]);
    fen::OutArg(r, 2, r[fen::SP] + kChoiceBlock);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = kChoiceKind;
    r[3] = r[fen::SP] + kChoiceOptions;
    FEN_CALL(ChoicePromptInit);
    FEN_CYCLES(2);
    r[fen::SP] += kChoiceFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// One step of the choice prompt: 0 while it runs, 10 when it was cancelled, else its result.
FEN_FUNC(Ov19PollChoice) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(ChoicePromptUpdate);
    FEN_CYCLES(4);
    if (r[0] == kPromptRunning)
        r[0] = kChoiceNone;
    else if (r[0] == kPromptCancelA || r[0] == kPromptCancelB)
        r[0] = kChoiceCancelled;
    FEN_POP_RETURN(kR3);
}

// Shows the top window's descriptor again.
FEN_FUNC(Ov19RedrawTopWindow) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[1] = State(r);
    r[0] = fen::LdS8(r, r[1] + kStTopWindow);
    if (r[0] == fen::Sext8(kNoWindow)) FEN_POP_RETURN(kR3);
    r[1] += kStTopWindowDesc;
    FEN_CALL(WinKindGUpdate);
    FEN_POP_RETURN(kR3);
}

// Resets the top window's picture.
FEN_FUNC(Ov19ResetTopWindow) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::LdS8(r, State(r) + kStTopWindow);
    if (r[0] == fen::Sext8(kNoWindow)) FEN_POP_RETURN(kR3);
    FEN_CALL(WinKindGSet);
    FEN_POP_RETURN(kR3);
}

// Releases the overlay-10 list window.
FEN_FUNC(Ov19ReleaseListWindow) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = State(r);
    r[0] = fen::LdS8(r, r[4] + kStListWindow);
    if (r[0] == fen::Sext8(kNoWindow)) FEN_POP_RETURN(kR4);
    FEN_CALL_OVERLAY(Ov10ReleaseEntry);
    FEN_CYCLES(2);
    fen::St8(r, State(r) + kStListWindow, kNoWindow);
    FEN_POP_RETURN(kR4);
}

// Closes the menu-C window over the member's slot entries, storing them back first.
FEN_FUNC(Ov19CloseMenuCWindow) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = State(r);
    if (fen::LdS8(r, r[4] + kStListWindow) == fen::Sext8(kNoWindow)) FEN_POP_RETURN(kR4);
    r[0] = fen::LdS16(r, r[4] + kStMemberId);
    FEN_CALL(Rec68SlotsLoad);
    FEN_CALL(MenuC3F8Close);
    FEN_CYCLES(2);
    r[0] = fen::LdS8(r, State(r) + kStListWindow);
    FEN_CALL(WinKindIClose);
    FEN_CYCLES(2);
    fen::St8(r, State(r) + kStListWindow, kNoWindow);
    FEN_POP_RETURN(kR4);
}
