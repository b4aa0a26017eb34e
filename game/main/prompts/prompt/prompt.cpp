// The shared prompt block and its two prompts: the choice prompt (a menu of
// kind A, optionally after a question in the prompt text box) and the text
// prompt; panel H, two swapped globals and two forwarders of the same stretch.
#include "game/main/prompts/layout.h"

using namespace prompts;

namespace {
// Literal words naming the PromptBlock pointer variable, one per routine.
constexpr u32 kPoolCreate = 0x020469e4, kPoolDestroy = 0x02046a1c, kPoolInit = 0x02046a98, kPoolUpdate = 0x02046b9c,
              kPoolResult = 0x02046bb0, kPoolClose = 0x02046be4, kPoolTextInit = 0x02046c2c,
              kPoolTextInitB = 0x02046c74, kPoolTextUpdate = 0x02046d1c;
// Literal words naming the PromptTextBox pointer variable.
constexpr u32 kBoxPoolCreate = 0x020471e4, kBoxPoolFree = 0x0204721c, kBoxPoolOpen = 0x02047240,
              kBoxPoolPrintId = 0x020472a0, kBoxPoolShowId = 0x020472ec, kBoxPoolPrintString = 0x02047354,
              kBoxPoolShowString = 0x020473a0, kBoxPoolClose = 0x020473f8, kBoxPoolStatus = 0x0204749c;

constexpr u32 kChoiceBFlags = 51;
constexpr u32 kMaxMeasured = 99;
constexpr u32 kLabelBuffer = 1024;
// The auto-sized menu sits with its right edge at tile column 30 and its
// bottom at tile row 15, rows 14 pixels high.
constexpr u32 kRightColumn = 28, kBottomRow = 15, kRowPixels = 14;
// Template bytes the size rule leaves: the game's stack held them; fixed here
// so that every run places the menu the same way.
constexpr u32 kTemplateScreen = 0, kTemplateByte10 = 0, kTemplateByte11 = 0;
constexpr u32 kStepQuestion = 6, kStepOpen = 1, kStepChosen = 9, kStepDone = 10;
constexpr u32 kWaitFrames = 60;
} // namespace

// Creates the shared prompt block and the prompt text box.
FEN_FUNC(PromptSystemCreate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[0] = kPromptBytes, r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kPoolCreate), r[4]);
    r[0] = r[4], r[1] = kPromptBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(2);
    FEN_CALL(PromptTextBoxBlockCreate);
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4);
}

// Frees the prompt text box and the prompt block.
FEN_FUNC(PromptSystemDestroy) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kPoolDestroy);
    if (fen::Ld32(r, r[4]) != 0) {
        FEN_CYCLES(2);
        FEN_CALL(PromptTextBoxBlockFree);
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, r[4]);
        FEN_CALL(MemFree);
        FEN_CYCLES(2);
        fen::St32(r, r[4], 0);
    }
    FEN_POP_RETURN(kR4);
}

// Starts the choice prompt: a fresh block and a new choice menu record.
FEN_FUNC(ChoicePromptInit) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[8] = fen::Ld32(r, kPoolInit);
    r[0] = fen::Ld32(r, r[8]), r[1] = kPromptBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(8);
    fen::OutArg(r, 0, r[7]);
    fen::OutArg(r, 1, fen::InArg(r, f, 0));
    fen::OutArg(r, 2, fen::InArg<u16>(r, f, 1));
    fen::OutArg(r, 3, fen::InArg(r, f, 2));
    r[0] = fen::Ld32(r, r[8]) + kPromptMenu;
    r[1] = r[4], r[2] = r[5], r[3] = r[6];
    FEN_CALL(ChoiceMenuSetup);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[8]);
    fen::St32(r, r[0] + kPromptState, 1);
    fen::St32(r, r[0] + kPromptMenuFlags, r[6]);
    fen::St32(r, r[0] + kPromptCursor, 0);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4ToR8);
}

// Starts the choice prompt with menu flags 51 and the cursor on one item.
FEN_FUNC(ChoicePromptInitB) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= 16 + kOptionBytes; // outgoing words, then the option record
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    const u32 record = r[fen::SP] + 16;
    for (u32 i = 0; i < kOptionBytes; i += 4) fen::St32(r, record + i, 0);
    FEN_CYCLES(2 * kOptionBytes / 4);
    r[0] = fen::InArg<s8>(r, f, 0);
    if (S(r[0]) >= 0) {
        FEN_CYCLES(3);
        fen::St32(r, record, fen::Ld32(r, r[6] + 8 * r[0] + 4));
    }
    FEN_CYCLES(6);
    fen::OutArg(r, 0, r[6]);
    fen::OutArg(r, 1, r[7]);
    fen::OutArg(r, 2, 0);
    r[0] = r[4], r[1] = r[5], r[2] = kChoiceBFlags, r[3] = record;
    FEN_CALL(ChoicePromptInit);
    FEN_CYCLES(3);
    r[fen::SP] += 16 + kOptionBytes;
    FEN_POP_RETURN(kR4ToR7);
}

// One frame of the choice prompt: -1 until the value chosen is reported.
FEN_FUNC(ChoicePromptUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kPoolUpdate));
    r[0] = fen::Ld32(r, r[4] + kPromptState);
    if (r[0] == 1) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, r[4] + kPromptMenu);
        FEN_CALL(ChoiceMenuStep);
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, r[4] + kPromptMenu);
        FEN_CALL_NTH(ChoiceMenuChosenGet, 1);
        FEN_CYCLES(3);
        r[5] = r[0];
        r[0] = fen::Ld32(r, r[4] + kPromptMenu);
        FEN_CALL(ChoiceMenuCursorGet);
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kPromptCursor, r[0]);
        if (r[5] != 0xFFFFFFFF) fen::St32(r, r[4] + kPromptState, kStepChosen);
        r[0] = 0xFFFFFFFF;
    } else if (r[0] == kStepChosen) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, r[4] + kPromptMenu);
        FEN_CALL_NTH(ChoiceMenuChosenGet, 2);
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kPromptChosen, r[0]);
        if ((fen::Ld32(r, r[4] + kPromptMenuFlags) & kKeepMenuOpen) == 0) {
            FEN_CYCLES(3);
            r[0] = r[4] + kPromptMenu;
            FEN_CALL(ChoiceMenuFree);
            FEN_CYCLES(2);
            fen::St32(r, r[4] + kPromptState, 0);
        }
        r[0] = fen::Ld32(r, r[4] + kPromptChosen);
    } else {
        FEN_CYCLES(2);
        r[0] = 0xFFFFFFFF;
    }
    FEN_POP_RETURN(kR4ToR5);
}

// The menu's cursor row at the last running step.
FEN_FUNC(ChoicePromptResult) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kPoolResult)) + kPromptCursor);
    FEN_RETURN_LR();
}

// Ends the choice prompt and frees its menu.
FEN_FUNC(ChoicePromptClose) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kPoolClose);
    r[0] = fen::Ld32(r, r[4]) + kPromptMenu;
    FEN_CALL(ChoiceMenuFree);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[4]);
    fen::St32(r, r[0] + kPromptState, 0);
    fen::St32(r, r[0] + kPromptChosen, 0xFFFFFFFE);
    FEN_POP_RETURN(kR4);
}

// Starts a text prompt with a text id.
FEN_FUNC(TextPromptInit) {
    FEN_CYCLES(7);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    r[7] = fen::Ld32(r, kPoolTextInit);
    r[0] = fen::Ld32(r, r[7]), r[1] = kPromptBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(3);
    r[0] = r[4], r[1] = r[5], r[2] = r[6];
    FEN_CALL(PromptTextShowId);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[7]);
    fen::St32(r, r[0] + kPromptState, 1);
    fen::St16(r, r[0] + kPromptFlags, r[4]);
    FEN_POP_RETURN(kR4ToR7);
}

// Starts a text prompt with a string.
FEN_FUNC(TextPromptInitB) {
    FEN_CYCLES(7);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    r[7] = fen::Ld32(r, kPoolTextInitB);
    r[0] = fen::Ld32(r, r[7]), r[1] = kPromptBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(3);
    r[0] = r[4], r[1] = r[5], r[2] = r[6];
    FEN_CALL(PromptTextShowString);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[7]);
    fen::St32(r, r[0] + kPromptState, 1);
    fen::St16(r, r[0] + kPromptFlags, r[4]);
    FEN_POP_RETURN(kR4ToR7);
}

// One frame of the text prompt: 1 once the text box has finished with it.
FEN_FUNC(TextPromptUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kPoolTextUpdate));
    r[0] = fen::Ld32(r, r[4] + kPromptState);
    if (r[0] == 1) {
        FEN_CYCLES(2);
        FEN_CALL(PromptTextBoxStatus);
        FEN_CYCLES(3);
        if (r[0] == 2) {
            FEN_CYCLES(4);
            if (fen::Ld16(r, r[4] + kPromptFlags) & kWaitFlag) {
                fen::St32(r, r[4] + kPromptState, kStepDone);
                fen::St32(r, r[4] + kPromptCountdown, kWaitFrames);
            } else {
                fen::St32(r, r[4] + kPromptState, kStepChosen);
            }
        }
        r[0] = 0;
    } else if (r[0] == kStepChosen) {
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kPromptState, 0);
        r[0] = 1;
    } else if (r[0] == kStepDone) {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, r[4] + kPromptCountdown) - 1;
        fen::St32(r, r[4] + kPromptCountdown, r[0]);
        if (S(r[0]) < 0) fen::St32(r, r[4] + kPromptState, kStepChosen);
        r[0] = 0;
    } else {
        FEN_CYCLES(2);
        r[0] = 0;
    }
    FEN_POP_RETURN(kR4);
}

// Continues in the routine named by a literal word, registers unchanged.
FEN_FUNC(ForwardPromptA) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, 0x02046d28));
}

// Puts a new value into a global word and returns the old one.
FEN_FUNC(PromptWordSwapA) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, 0x02046d40);
    r[2] = fen::Ld32(r, r[1]);
    fen::St32(r, r[1], r[0]);
    r[0] = r[2];
    FEN_RETURN_LR();
}

// Continues in the routine named by a literal word, registers unchanged.
FEN_FUNC(ForwardPromptB) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, 0x02046d4c));
}

// Fills a choice menu record and opens its menu, or prints its question first.
FEN_FUNC(ChoiceMenuSetup) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kLabelBuffer + kTemplateBytes; // +0 template, +16 label text
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[0] = kChoiceBytes, r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[8] = r[0];
    fen::St32(r, r[4], r[8]);
    r[1] = kChoiceBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(4);
    r[9] = fen::InArg(r, f, 1); // items
    if (r[5] != 0) {
        FEN_CYCLES(8);
        for (u32 i = 0; i < kTemplateBytes; i += 4) fen::St32(r, r[8] + kChoiceTemplate + i, fen::Ld32(r, r[5] + i));
    } else if (r[9] != 0) {
        FEN_CYCLES(4);
        r[10] = 0; // widest label
        r[11] = 0; // items measured
        while (r[11] <= kMaxMeasured && fen::Ld16(r, r[9] + 8 * r[11]) != 0) {
            FEN_CYCLES(5);
            r[0] = r[fen::SP] + kTemplateBytes;
            r[1] = fen::Ld16(r, r[9] + 8 * r[11]);
            FEN_CALL(TextCopyByIdVeneer);
            FEN_CYCLES(2);
            r[0] = r[fen::SP] + kTemplateBytes;
            FEN_CALL(Veneer265a8);
            FEN_CYCLES(4);
            if (S(r[0]) > S(r[10])) r[10] = r[0];
            r[11]++;
        }
        FEN_CYCLES(16);
        const u32 tw = fen::DivS32(r[10] + 7, 8);
        const u32 h = fen::DivS32(r[11] * kRowPixels + 7, 8);
        const u32 t = r[fen::SP];
        fen::St32(r, t + 0, 0);
        fen::St8(r, t + 4, kRightColumn - tw);
        fen::St8(r, t + 5, kBottomRow - h);
        fen::St8(r, t + 6, tw + 2);
        fen::St8(r, t + 7, h);
        fen::St8(r, t + 8, kTemplateScreen);
        fen::St8(r, t + 9, 0xFF);
        fen::St8(r, t + 10, kTemplateByte10);
        fen::St8(r, t + 11, kTemplateByte11);
        fen::St32(r, t + 12, 0);
        for (u32 i = 0; i < kTemplateBytes; i += 4) fen::St32(r, r[8] + kChoiceTemplate + i, fen::Ld32(r, t + i));
    }
    FEN_CYCLES(12);
    r[10] = fen::InArg<u16>(r, f, 2); // question
    fen::St16(r, r[8] + kChoiceQuestion, r[10]);
    fen::St16(r, r[8] + kChoicePrintFlags, r[6]);
    fen::St32(r, r[8] + kChoiceParams, fen::InArg(r, f, 3));
    fen::St32(r, r[8] + kChoiceItems, r[9]);
    fen::St32(r, r[8] + kChoiceValue, 0xFFFFFFFF);
    fen::St32(r, r[8] + kChoiceMenuFlags, r[7]);
    fen::St32(r, r[8] + kChoiceCursor, 0);
    r[0] = fen::InArg(r, f, 0); // option record
    if (r[0] != 0) {
        FEN_CYCLES(4 + kOptionBytes / 4);
        for (u32 i = 0; i < kOptionBytes; i += 4) fen::St32(r, r[8] + kChoiceOptions + i, fen::Ld32(r, r[0] + i));
        fen::St8(r, r[8] + kChoiceHasOptions, 1);
    } else {
        FEN_CYCLES(2);
        fen::St8(r, r[8] + kChoiceHasOptions, 0);
    }
    fen::St8(r, r[8] + kChoiceWindow, kNoWindow);
    if (r[10] != 0) {
        FEN_CYCLES(2);
        FEN_CALL(PromptTextBoxStatus);
        FEN_CYCLES(2);
        if (r[0] == 1) {
            FEN_CALL(PromptTextBoxOpen);
            FEN_CYCLES(2);
        }
        FEN_CYCLES(4);
        r[0] = fen::Ld16(r, r[8] + kChoicePrintFlags);
        r[1] = r[10];
        r[2] = fen::Ld32(r, r[8] + kChoiceParams);
        FEN_CALL(PromptTextBoxPrintId);
        FEN_CYCLES(2);
        fen::St32(r, r[8] + kChoiceState, kStepQuestion);
    } else {
        FEN_CYCLES(6);
        r[0] = r[8] + kChoiceTemplate;
        r[1] = fen::Ld32(r, r[8] + kChoiceMenuFlags);
        r[2] = fen::Ld8(r, r[8] + kChoiceHasOptions) ? r[8] + kChoiceOptions : 0;
        r[3] = fen::Ld32(r, r[8] + kChoiceItems);
        FEN_CALL(MenuAOpenTextIds);
        FEN_CYCLES(3);
        fen::St8(r, r[8] + kChoiceWindow, r[0]);
        fen::St32(r, r[8] + kChoiceState, kStepOpen);
    }
    r[0] = 1;
    r[fen::SP] += kLabelBuffer + kTemplateBytes;
    FEN_POP_RETURN(kR4ToR11);
}

// One step of a choice menu record: open after the question, then wait for
// the menu to end with a choice or a cancel.
FEN_FUNC(ChoiceMenuStep) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kChoiceState);
    if (r[0] == kStepQuestion) {
        FEN_CYCLES(2);
        FEN_CALL(PromptTextBoxStatus);
        FEN_CYCLES(2);
        if (r[0] == 2) {
            FEN_CYCLES(6);
            r[0] = r[4] + kChoiceTemplate;
            r[1] = fen::Ld32(r, r[4] + kChoiceMenuFlags);
            r[2] = fen::Ld8(r, r[4] + kChoiceHasOptions) ? r[4] + kChoiceOptions : 0;
            r[3] = fen::Ld32(r, r[4] + kChoiceItems);
            FEN_CALL(MenuAOpenTextIds);
            FEN_CYCLES(3);
            fen::St8(r, r[4] + kChoiceWindow, r[0]);
            fen::St32(r, r[4] + kChoiceState, kStepOpen);
        }
    } else if (r[0] == kStepOpen) {
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, r[4] + kChoiceWindow);
        FEN_CALL(WindowSlotWordGet);
        FEN_CYCLES(3);
        r[5] = r[0];
        r[0] = fen::LdS8(r, r[4] + kChoiceWindow);
        FEN_CALL(MenuACursor);
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kChoiceCursor, r[0]);
        r[0] = fen::LdS8(r, r[4] + kChoiceWindow);
        FEN_CALL(MenuAIsOpen);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            if (r[5] == kWindowChosen) {
                FEN_CYCLES(3);
                r[0] = fen::LdS8(r, r[4] + kChoiceWindow);
                FEN_CALL(MenuASelectedItem);
                FEN_CYCLES(3);
                fen::St32(r, r[4] + kChoiceValue, r[0]);
                fen::St32(r, r[4] + kChoiceState, kStepChosen);
            } else if (r[5] == kWindowCancelled) {
                FEN_CYCLES(3);
                fen::St32(r, r[4] + kChoiceValue, 0xFFFFFFFE);
                fen::St32(r, r[4] + kChoiceState, kStepChosen);
            }
        }
    } else if (r[0] == kStepChosen) {
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kChoiceState, kStepDone);
    }
    FEN_POP_RETURN(kR4ToR5);
}

// The value chosen: -1 while none, -2 when cancelled.
FEN_FUNC(ChoiceMenuChosenGet) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kChoiceValue);
    FEN_RETURN_LR();
}

// The cursor row at the last step.
FEN_FUNC(ChoiceMenuCursorGet) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kChoiceCursor);
    FEN_RETURN_LR();
}

// Closes a choice menu's window and frees the record.
FEN_FUNC(ChoiceMenuFree) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4]);
    if (r[5] != 0) {
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, r[5] + kChoiceWindow);
        if (r[0] != kNoWindowWord) {
            FEN_CALL(MenuAClose);
            FEN_CYCLES(2);
        }
        r[0] = r[5];
        FEN_CALL(MemFree);
        FEN_CYCLES(2);
        fen::St32(r, r[4], 0);
    }
    FEN_POP_RETURN(kR4ToR5);
}

// Opens a panel H: a kind-H window and its result.
FEN_FUNC(WinHPanelOpen) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    r[0] = kPanelHBytes, r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[7] = r[0];
    fen::St32(r, r[4], r[7]);
    r[1] = kPanelHBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(2);
    r[0] = r[5], r[1] = r[6];
    FEN_CALL(WinKindHOpen);
    FEN_CYCLES(5);
    fen::St8(r, r[7] + kPanelHWindow, r[0]);
    fen::St32(r, r[7] + kPanelHState, 3);
    fen::St32(r, r[7] + kPanelHResult, 0xFFFFFFFF);
    r[0] = 1;
    FEN_POP_RETURN(kR4ToR7);
}

// One step of a panel H: the window's answer becomes -3 (confirmed) or -2.
FEN_FUNC(WinHPanelUpdate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = fen::Ld32(r, r[4] + kPanelHState);
    if (r[1] == 0) {
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kPanelHState, 3);
    } else if (r[1] == 3) {
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[4] + kPanelHWindow);
        FEN_CALL(WindowSlotWordGet);
        FEN_CYCLES(3);
        if (r[0] == kWindowChosen) {
            fen::St32(r, r[4] + kPanelHResult, 0xFFFFFFFD);
            fen::St32(r, r[4] + kPanelHState, 4);
        } else if (r[0] == kWindowCancelled) {
            fen::St32(r, r[4] + kPanelHResult, 0xFFFFFFFE);
            fen::St32(r, r[4] + kPanelHState, 4);
        }
    } else if (r[1] == 4) {
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kPanelHState, 8);
    }
    FEN_POP_RETURN(kR4);
}

// The panel's result: -1 while open.
FEN_FUNC(WinHPanelResult) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kPanelHResult);
    FEN_RETURN_LR();
}

// Closes a panel H's window and frees it.
FEN_FUNC(WinHPanelClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4]);
    if (r[5] != 0) {
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[5] + kPanelHWindow);
        FEN_CALL(WindowHide);
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[5] + kPanelHWindow);
        FEN_CALL(WinKindHCloseRedraw);
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL(MemFree);
        FEN_CYCLES(2);
        fen::St32(r, r[4], 0);
    }
    FEN_POP_RETURN(kR4ToR5);
}

// Clears an open panel's content and asks its window to draw again.
FEN_FUNC(WinHPanelRearm) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, r[0]);
    if (r[4] != 0) {
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[4] + kPanelHWindow);
        FEN_CALL(WindowClearContent);
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[4] + kPanelHWindow);
        FEN_CALL(WinKindHSetB);
    }
    FEN_POP_RETURN(kR4);
}

// Creates the prompt text box block, no box open yet.
FEN_FUNC(PromptTextBoxBlockCreate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[0] = kTextBoxBytes, r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kBoxPoolCreate), r[4]);
    r[1] = kTextBoxBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kTextBoxWindow, kNoWindow);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Closes the prompt text box and frees its block.
FEN_FUNC(PromptTextBoxBlockFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kBoxPoolFree);
    if (fen::Ld32(r, r[4]) != 0) {
        FEN_CALL(PromptTextBoxClose);
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, r[4]);
        FEN_CALL(MemFree);
        FEN_CYCLES(2);
        fen::St32(r, r[4], 0);
    }
    FEN_POP_RETURN(kR4);
}

// Opens the prompt text box with the default template.
FEN_FUNC(PromptTextBoxOpen) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kBoxPoolOpen));
    r[0] = 0;
    FEN_CALL(TextBoxCreate);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kTextBoxWindow, r[0]);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Prints a text id into the prompt text box.
FEN_FUNC(PromptTextBoxPrintId) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kBoxPoolPrintId));
    r[5] = r[2];
    fen::St16(r, r[4] + kTextBoxFlags, r[0]);
    fen::St16(r, r[4] + kTextBoxTextId, r[1]);
    r[0] = fen::LdS8(r, r[4] + kTextBoxWindow);
    FEN_CALL(WindowCursorRequestVeneer);
    FEN_CYCLES(2);
    r[0] = fen::LdS8(r, r[4] + kTextBoxWindow);
    FEN_CALL(TextBoxStepC);
    FEN_CYCLES(5);
    r[0] = fen::LdS8(r, r[4] + kTextBoxWindow);
    r[1] = fen::Ld16(r, r[4] + kTextBoxFlags);
    r[2] = fen::Ld16(r, r[4] + kTextBoxTextId);
    r[3] = r[5];
    FEN_CALL(TextBoxPrintId);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4ToR5);
}

// Prints a text id, opening the prompt text box when there is none.
FEN_FUNC(PromptTextShowId) {
    FEN_CYCLES(7);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    r[7] = fen::Ld32(r, kBoxPoolShowId);
    FEN_CALL(PromptTextBoxStatus);
    FEN_CYCLES(2);
    if (r[0] == 1) {
        r[0] = 0;
        FEN_CALL(TextBoxCreate);
        FEN_CYCLES(2);
        fen::St8(r, fen::Ld32(r, r[7]) + kTextBoxWindow, r[0]);
    }
    FEN_CYCLES(3);
    r[0] = r[4], r[1] = r[5], r[2] = r[6];
    FEN_CALL(PromptTextBoxPrintId);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4ToR7);
}

// Prints a string into the prompt text box.
FEN_FUNC(PromptTextBoxPrintString) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kBoxPoolPrintString));
    r[5] = r[1], r[6] = r[2];
    fen::St16(r, r[4] + kTextBoxTextId, 0);
    fen::St16(r, r[4] + kTextBoxFlags, r[0]);
    r[0] = fen::LdS8(r, r[4] + kTextBoxWindow);
    FEN_CALL(WindowCursorRequestVeneer);
    FEN_CYCLES(2);
    r[0] = fen::LdS8(r, r[4] + kTextBoxWindow);
    FEN_CALL(TextBoxStepC);
    FEN_CYCLES(5);
    r[0] = fen::LdS8(r, r[4] + kTextBoxWindow);
    r[1] = fen::Ld16(r, r[4] + kTextBoxFlags);
    r[2] = r[5];
    r[3] = r[6];
    FEN_CALL(TextBoxPrintString);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4ToR6);
}

// Prints a string, opening the prompt text box when there is none.
FEN_FUNC(PromptTextShowString) {
    FEN_CYCLES(7);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    r[7] = fen::Ld32(r, kBoxPoolShowString);
    FEN_CALL(PromptTextBoxStatus);
    FEN_CYCLES(2);
    if (r[0] == 1) {
        r[0] = 0;
        FEN_CALL(TextBoxCreate);
        FEN_CYCLES(2);
        fen::St8(r, fen::Ld32(r, r[7]) + kTextBoxWindow, r[0]);
    }
    FEN_CYCLES(3);
    r[0] = r[4], r[1] = r[5], r[2] = r[6];
    FEN_CALL(PromptTextBoxPrintString);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4ToR7);
}

// Closes the prompt text box when one is open.
FEN_FUNC(PromptTextBoxClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kBoxPoolClose));
    r[0] = fen::LdS8(r, r[4] + kTextBoxWindow);
    if (r[0] != kNoWindowWord) {
        FEN_CALL(WindowEraseCells);
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[4] + kTextBoxWindow);
        FEN_CALL(TextBoxStepA);
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[4] + kTextBoxWindow);
        FEN_CALL(TextBoxClose);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kTextBoxWindow, kNoWindow);
    }
    FEN_POP_RETURN(kR4);
}

// How far the prompt text box is with its text: 1 no box, 2 printed, 3 busy,
// 4 and 5 the printer's closing states, 0 otherwise.
FEN_FUNC(PromptTextBoxStatus) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kBoxPoolStatus));
    r[0] = fen::LdS8(r, r[4] + kTextBoxWindow);
    if (r[0] == kNoWindowWord) {
        FEN_CYCLES(2);
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(TextBoxBusy);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[0] = 4;
    } else {
        r[0] = fen::LdS8(r, r[4] + kTextBoxWindow);
        FEN_CALL(TextBoxFn2f16c);
        FEN_CYCLES(3);
    }
    switch (r[0]) {
    case 1: r[0] = 2; break;
    case 4: r[0] = 3; break;
    case 8:
    case 9: r[0] = 4; break;
    case 10: r[0] = 5; break;
    default: r[0] = 0; break;
    }
    FEN_POP_RETURN(kR4);
}

// Puts a new value into a second global word and returns the old one.
FEN_FUNC(PromptWordSwapB) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, 0x020474b4);
    r[2] = fen::Ld32(r, r[1]);
    fen::St32(r, r[1], r[0]);
    r[0] = r[2];
    FEN_RETURN_LR();
}
