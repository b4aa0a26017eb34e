// The text scene's record and the routines only its phases use: the code
// entry over overlay 1's digit-entry dialog, the two-line form of a text, the
// kind-H text panel with its draw routine, a bounded copy that writes no
// terminator when the source fills it, and the options window's close.
#include "game/overlays/ov07/layout.h"

using namespace ov07;

namespace {
constexpr u32 kCodeStart = 0, kCodeOpen = 1, kCodeRun = 2, kCodeWrong = 3;
constexpr u32 kCodeRunning = 0, kCodeEntered = 1, kCodeLeft = 2;
constexpr u32 kDialogConfirmed = 2, kDialogLeft = 1;
constexpr u32 kDigitModeFour = 3;
constexpr u32 kKBlockRows = 13, kKBlockColumns = 16;
constexpr u32 kWrongCodeTextPool = 0x02341604;
constexpr u32 kPanelTemplatePool = 0x0234179C, kPanelValuePool = 0x023417A0, kPanelTemplateBPool = 0x023417A4;
// A line break and the formatter's [CN] tag, after every 27 characters.
constexpr u8 kLineBreak[] = {0x0A, 0x5B, 0x43, 0x4E, 0x5D};
constexpr u32 kLineChars = 27;
// The panel shows three rows of 18 characters of text A, 13 pixels apart.
constexpr u32 kPanelRows = 3, kPanelRowChars = 18, kPanelStep = 13, kPanelX = 4, kPanelY = 2, kGlyphColour = 23;
constexpr u32 kRowBufferBytes = 256;
// Panel draw frame: the outgoing colour word, the text pointer, the row buffer.
constexpr u32 kDrawPointer = 4, kDrawBuffer = 8, kDrawFrame = kDrawBuffer + kRowBufferBytes;

u32 TextScene(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
} // namespace

// Phase 0, no windows, the link buffer aligned inside the record.
FEN_FUNC(Ov7TextSceneCreate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = fen::Ld32(r, kTextSceneSizePool);
    r[0] = r[5];
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, kTextSceneCreatePool);
    fen::St32(r, r[4], r[0]);
    r[1] = r[5];
    FEN_CALL(MemZero8);
    FEN_CYCLES(16);
    r[0] = fen::Ld32(r, r[4]);
    fen::St32(r, r[0] + kTsPhase, 0);
    fen::St8(r, r[0] + kTsOptionsWindow, kNoWindow);
    fen::St8(r, r[0] + kTsPanel, kNoWindow);
    fen::St16(r, r[0] + kTsKBlock + 8, fen::Ld32(r, kTextSceneKHalfPool));
    fen::St32(r, r[0] + kTsKBlock + 12, kKBlockColumns);
    fen::St32(r, r[0] + kTsKBlock + 4, kKBlockRows);
    fen::St32(r, r[0] + kTsKBlock, 0);
    fen::St32(r, r[0] + kTsMenuPrompt + kPromptItemFlagsWord, r[0] + kTsMenuItemFlags);
    fen::St32(r, r[0] + kTsLinkBuffer, (r[0] + kTsLinkBufferRound) & ~31u);
    fen::St8(r, r[0] + kTsSaved, 0);
    fen::St8(r, r[0] + kTsSessionOk, 0);
    FEN_POP_RETURN(kR4 | kR5);
}

// Safe to call twice: the pointer word is cleared.
FEN_FUNC(Ov7TextSceneRelease) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kTextSceneReleasePool);
    r[0] = fen::Ld32(r, r[4]);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}

// (check flag): the code entry starts over.
FEN_FUNC(Ov7CodeEntryReset) {
    FEN_CYCLES(6);
    r[1] = TextScene(r, kCodeEntryResetPool);
    fen::St32(r, r[1] + kTsCodeState, 0);
    fen::St8(r, r[1] + kTsCodeCheck, r[0]);
    FEN_RETURN_LR();
}

// One frame of the four-digit entry: 1 entered (and equal to the stored code
// when checking), 2 left, 0 while it runs; a wrong code is said and asked again.
FEN_FUNC(Ov7CodeEntryStep) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kCodeEntryStepPool);
    const u32 state = fen::Ld32(r, fen::Ld32(r, r[4]) + kTsCodeState);
    if (state == kCodeStart) {
        FEN_CALL(ForwardPromptA);
        FEN_CYCLES(3);
        fen::St32(r, fen::Ld32(r, r[4]) + kTsCodeState, kCodeOpen);
    } else if (state == kCodeOpen) {
        FEN_CYCLES(5);
        r[3] = fen::Ld32(r, r[4]);
        r[0] = kDigitModeFour;
        r[1] = fen::Ld32(r, r[3] + kTsCodeLo);
        r[2] = fen::Ld32(r, r[3] + kTsCodeHi);
        FEN_CALL_OVERLAY(Ov1QueryStart);
        FEN_CYCLES(3);
        fen::St32(r, fen::Ld32(r, r[4]) + kTsCodeState, kCodeRun);
    } else if (state == kCodeRun) {
        FEN_CYCLES(2);
        FEN_CALL_OVERLAY(Ov1QueryPoll);
        FEN_CYCLES(3);
        if (r[0] == kDialogConfirmed) {
            FEN_CALL_OVERLAY(Ov1QueryResult);
            FEN_CYCLES(5);
            r[2] = fen::Ld32(r, r[4]);
            fen::St32(r, r[2] + kTsCodeLo, r[0]);
            fen::St32(r, r[2] + kTsCodeHi, r[1]);
            FEN_CALL_OVERLAY_NTH(Ov1QueryEnd, 1);
            FEN_CYCLES(4);
            if (fen::Ld8(r, fen::Ld32(r, r[4]) + kTsCodeCheck) == 0) {
                r[0] = kCodeEntered;
                FEN_POP_RETURN(kR4);
            }
            FEN_CALL_AT_NTH(kOvl0Code, 1);
            FEN_CYCLES(8);
            r[2] = fen::Ld32(r, r[4]);
            // The 64-bit number against the 32-bit code sign-extended.
            if (fen::Ld32(r, r[2] + kTsCodeLo) == r[0] && fen::Ld32(r, r[2] + kTsCodeHi) == fen::Asr(r[0], 31)) {
                r[0] = kCodeEntered;
                FEN_POP_RETURN(kR4);
            }
            r[0] = 28;
            r[1] = fen::Ld32(r, kWrongCodeTextPool);
            FEN_CALL(Ov7MessageOpen);
            FEN_CYCLES(3);
            fen::St32(r, fen::Ld32(r, r[4]) + kTsCodeState, kCodeWrong);
        } else if (r[0] == kDialogLeft) {
            FEN_CALL_OVERLAY_NTH(Ov1QueryEnd, 2);
            r[0] = kCodeLeft;
            FEN_POP_RETURN(kR4);
        }
    } else if (state == kCodeWrong) {
        FEN_CYCLES(2);
        FEN_CALL(Ov7MessageStep);
        FEN_CYCLES(3);
        if (r[0] == kPromptLeft) fen::St32(r, fen::Ld32(r, r[4]) + kTsCodeState, kCodeStart);
    }
    FEN_CYCLES(2);
    r[0] = kCodeRunning;
    FEN_POP_RETURN(kR4);
}

// (dst, src, n): at most n bytes, terminated only when shorter.
FEN_FUNC(Ov7TextCopyBounded) {
    FEN_CYCLES(3);
    r[3] = 0;
    for (;;) {
        FEN_CYCLES(6);
        r[12] = fen::Ld8(r, r[1] + r[3]);
        if (r[12] == 0 || static_cast<s32>(r[3]) >= static_cast<s32>(r[2])) break;
        fen::St8(r, r[0] + r[3], r[12]);
        r[3]++;
    }
    FEN_CYCLES(3);
    if (static_cast<s32>(r[3]) < static_cast<s32>(r[2])) fen::St8(r, r[0] + r[3], 0);
    FEN_RETURN_LR();
}

// (dst, src): at most 54 characters, a line break and the centring tag after the 27th.
FEN_FUNC(Ov7TextTwoLines) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[6] = r[0];
    r[5] = r[1];
    r[4] = 0;
    r[7] = 0;
    for (;;) {
        FEN_CYCLES(6);
        r[0] = fen::Ld8(r, r[5] + r[4]);
        if (r[0] == 0) break;
        fen::St8(r, r[6] + r[7], r[0]);
        r[4]++;
        r[7]++;
        if (static_cast<s32>(r[4]) >= static_cast<s32>(kTextBytes)) break;
        r[0] = r[4];
        r[1] = kLineChars;
        FEN_CALL(HookDivS32);
        FEN_CYCLES(3);
        if (r[1] == 0) {
            FEN_CYCLES(8);
            for (u32 k = 0; k < sizeof kLineBreak; k++) fen::St8(r, r[6] + r[7] + k, kLineBreak[k]);
            r[7] += sizeof kLineBreak;
        }
    }
    FEN_CYCLES(3);
    fen::St8(r, r[6] + r[7], 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

FEN_FUNC(Ov7OptionsWindowClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kOptionsWindowClosePool);
    r[0] = fen::LdS8(r, fen::Ld32(r, r[4]) + kTsOptionsWindow);
    if (r[0] == kNoWindowWord) FEN_POP_RETURN(kR4);
    FEN_CALL(MenuOptClose);
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, r[4]) + kTsOptionsWindow, kNoWindow);
    FEN_POP_RETURN(kR4);
}

// (template selector): the panel beside the text, when it is not open yet.
FEN_FUNC(Ov7PanelOpen) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kPanelOpenPool);
    if (fen::LdS8(r, fen::Ld32(r, r[4]) + kTsPanel) != kNoWindowWord) FEN_POP_RETURN(kR4);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[0] != 0 ? kPanelTemplatePool : kPanelTemplateBPool);
    r[1] = fen::Ld32(r, kPanelValuePool);
    FEN_CALL(WinKindHOpen);
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, r[4]) + kTsPanel, r[0]);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov7PanelClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kPanelClosePool);
    r[0] = fen::LdS8(r, fen::Ld32(r, r[4]) + kTsPanel);
    if (r[0] == kNoWindowWord) FEN_POP_RETURN(kR4);
    r[1] = kNoWindowWord;
    FEN_CALL(WinKindHSetA);
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, fen::Ld32(r, r[4]) + kTsPanel);
    FEN_CALL(WinKindHClose);
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, r[4]) + kTsPanel, kNoWindow);
    FEN_POP_RETURN(kR4);
}

// (window): text A in three rows of 18 characters, one glyph at a time.
FEN_FUNC(Ov7PanelDraw) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kDrawFrame;
    r[4] = r[0];
    FEN_CALL(WindowClearContent);
    r[6] = 0; // row
    for (; r[6] < kPanelRows; r[6]++) {
        FEN_CYCLES(5 + kRowBufferBytes / 4);
        for (u32 k = 0; k < kRowBufferBytes; k += 4) fen::St32(r, r[fen::SP] + kDrawBuffer + k, 0);
        r[0] = r[fen::SP] + kDrawBuffer;
        r[1] = TextScene(r, kPanelDrawPool) + kTsTextA + r[6] * kPanelRowChars;
        r[2] = kPanelRowChars;
        FEN_CALL(TextCopyBounded);
        FEN_CYCLES(3);
        fen::St32(r, r[fen::SP] + kDrawPointer, r[fen::SP] + kDrawBuffer);
        r[5] = 0; // column
        for (;;) {
            FEN_CYCLES(4);
            if (fen::Ld8(r, fen::Ld32(r, r[fen::SP] + kDrawPointer)) == 0) break;
            r[0] = r[fen::SP] + kDrawPointer;
            FEN_CALL(TextNextChar);
            FEN_CYCLES(8);
            r[3] = r[0];
            fen::OutArg(r, 0, kGlyphColour);
            r[0] = r[4];
            r[1] = r[5] * kPanelStep + kPanelX;
            r[2] = r[6] * kPanelStep + kPanelY;
            FEN_CALL(TextDrawInWindow);
            r[5]++;
        }
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    FEN_CYCLES(3);
    r[fen::SP] += kDrawFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
