// The text box: the game's general message window. It opens when a text
// arrives, prints it through its printer, records finished texts in the
// message history and closes again when the printer reaches the end.
#include "game/main/windows/layout.h"

using namespace windows;

namespace {
constexpr u32 kObjectSizePool = 0x0202F13C, kDefaultTemplatePool = 0x0202F140, kHandlerPool = 0x0202F144;
constexpr u32 kStateIdle = 0, kStateOpening = 1, kStatePrinting = 2, kStateEnded = 3, kStateClosing = 4;
constexpr u32 kFrame = 16; // the template copy
} // namespace

// Allocates the box's object and creates its window; returns the window id.
FEN_FUNC(TextBoxCreate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[fen::SP] -= kFrame;
    r[5] = r[0];
    r[0] = fen::Ld32(r, kObjectSizePool);
    r[1] = kKindMemory;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(14);
    r[4] = r[0];
    CopyTemplate(r, r[fen::SP], r[5], kDefaultTemplatePool, kHandlerPool);
    fen::St32(r, r[fen::SP] + kTplObject, r[4]);
    fen::St32(r, r[4] + kBoxHandler, fen::Ld32(r, kHandlerPool));
    fen::St8(r, r[4] + kBoxHistory, 1);
    r[0] = r[fen::SP];
    r[1] = kCreateMode;
    FEN_CALL(WindowCreate);
    FEN_CYCLES(3);
    r[5] = r[0];
    r[1] = r[0];
    r[0] = r[4] + kBoxPrinter;
    FEN_CALL(TextPrinterInit);
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kBoxState, kStateIdle);
    fen::St8(r, r[4] + kBoxBusy, 0);
    fen::St8(r, r[4] + kBoxHistoryPending, 0);
    r[0] = r[5];
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR5);
}

// Frees the object and closes the window at once, whatever the box is doing.
FEN_FUNC(TextBoxClose) { WINKINDS_FREE_OBJECT_THEN_CLOSE(); }

// The printer's status number: 0 when it has nothing to show.
FEN_FUNC(TextBoxFn2f16c) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(2);
    r[0] += kBoxPrinter;
    FEN_CALL(TextPrinterFwd61d4);
    FEN_POP_RETURN(0);
}

// Whether the box is still opening, printing or closing a text.
FEN_FUNC(TextBoxBusy) { WINKINDS_GET_FIELD(Ld8, kBoxBusy); }

// Hands two values on to the printer.
FEN_FUNC(TextBoxPrinterPair) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[1];
    r[5] = r[2];
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(4);
    r[0] += kBoxPrinter;
    r[1] = r[4];
    r[2] = r[5];
    FEN_CALL(TextPrinterFwd6184);
    FEN_POP_RETURN(kR4ToR5);
}

// A new text: a box that is not printing reopens; an open box records the
// previous text if it has not been recorded yet and goes on printing. The
// formatter is the only difference between the by-id and the string forms.
#define TEXT_BOX_PRINT(formatter)                                                \
    do {                                                                         \
        FEN_CYCLES(8);                                                           \
        fen::Push(r, kR4ToR7 | kLr);                                             \
        r[fen::SP] -= 4;                                                         \
        r[5] = r[1];                                                             \
        r[6] = r[2];                                                             \
        r[7] = r[3];                                                             \
        FEN_CALL(SlotObjectById);                                                \
        FEN_CYCLES(4);                                                           \
        r[4] = r[0];                                                             \
        fen::Subs(r, fen::Ld32(r, r[4] + kBoxState), kStatePrinting);            \
        if (fen::NE(r)) {                                                        \
            FEN_CYCLES(2);                                                       \
            r[0] = r[4] + kBoxPrinter;                                           \
            FEN_CALL(TextPrinterFwd613c);                                        \
            fen::St32(r, r[4] + kBoxState, kStateOpening);                       \
        } else if (fen::Ld8(r, r[4] + kBoxHistoryPending) != 0) {                \
            FEN_CYCLES(3);                                                       \
            r[0] = r[4] + kBoxText;                                              \
            FEN_CALL(MsgLogAddText);                                             \
        }                                                                        \
        FEN_CYCLES(12);                                                          \
        fen::St8(r, r[4] + kBoxBusy, 1);                                         \
        fen::St8(r, r[4] + kBoxHistoryPending, fen::Ld8(r, r[4] + kBoxHistory)); \
        fen::OutArg(r, 0, r[7]);                                                 \
        r[0] = r[4] + kBoxText;                                                  \
        r[1] = kTextBufferSize;                                                  \
        r[2] = r[6];                                                             \
        r[3] = r[5];                                                             \
        FEN_CALL(formatter);                                                     \
        FEN_CYCLES(4);                                                           \
        r[0] = r[4] + kBoxPrinter;                                               \
        r[1] = r[5];                                                             \
        r[2] = r[4] + kBoxText;                                                  \
        FEN_CALL(TextPrinterFwd6194);                                            \
        r[fen::SP] += 4;                                                         \
        FEN_POP_RETURN(kR4ToR7);                                                 \
    } while (0)

// Prints the text of an id, formatted with a parameter block.
FEN_FUNC(TextBoxPrintId) { TEXT_BOX_PRINT(TextFormatById); }

// Prints a string, its tags expanded with a parameter block.
FEN_FUNC(TextBoxPrintString) { TEXT_BOX_PRINT(TextTagFormat); }

#undef TEXT_BOX_PRINT

// The prologue of the step routines: r4 = the object, r0 = its state, with the
// states above 4 and 0 sent to `reset`.
#define TEXT_BOX_STEP_ENTRY()                         \
    FEN_CYCLES(3);                                    \
    fen::Push(r, kR4 | kLr);                          \
    FEN_CALL(SlotObjectById);                         \
    FEN_CYCLES(4);                                    \
    r[4] = r[0];                                      \
    r[0] = fen::Ld32(r, r[4] + kBoxState);            \
    if (r[0] == kStateIdle || r[0] > kStateClosing) { \
        FEN_CYCLES(3);                                \
        r[0] = r[4] + kBoxPrinter;                    \
        FEN_CALL(TextPrinterFwd613c);                 \
        fen::St32(r, r[4] + kBoxState, kStateIdle);   \
        fen::St8(r, r[4] + kBoxBusy, 0);              \
        FEN_POP_RETURN(kR4);                          \
    }

// Opening: close without printing; printing: the printer's own step.
FEN_FUNC(TextBoxStepA) {
    TEXT_BOX_STEP_ENTRY();
    if (r[0] == kStateOpening) {
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kBoxState, kStateClosing);
        fen::St8(r, r[4] + kBoxBusy, 1);
    } else if (r[0] == kStatePrinting) {
        FEN_CYCLES(3);
        r[0] = r[4] + kBoxPrinter;
        FEN_CALL(TextPrinterFwd61a4);
        fen::St8(r, r[4] + kBoxBusy, 1);
    }
    FEN_POP_RETURN(kR4);
}

// Opening: close without printing; printing: end the text now.
FEN_FUNC(TextBoxStepB) {
    TEXT_BOX_STEP_ENTRY();
    if (r[0] == kStateOpening || r[0] == kStatePrinting) {
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kBoxState, r[0] == kStateOpening ? kStateClosing : kStateEnded);
        fen::St8(r, r[4] + kBoxBusy, 1);
    }
    FEN_POP_RETURN(kR4);
}

// Opening or printing: one of the printer's own steps.
FEN_FUNC(TextBoxStepC) {
    TEXT_BOX_STEP_ENTRY();
    if (r[0] == kStateOpening || r[0] == kStatePrinting) {
        FEN_CYCLES(2);
        r[0] = r[4] + kBoxPrinter;
        FEN_CALL(TextPrinterFwd61c4);
    }
    FEN_POP_RETURN(kR4);
}

// Opening or printing: the other printer step.
FEN_FUNC(TextBoxStepD) {
    TEXT_BOX_STEP_ENTRY();
    if (r[0] == kStateOpening || r[0] == kStatePrinting) {
        FEN_CYCLES(2);
        r[0] = r[4] + kBoxPrinter;
        FEN_CALL(TextPrinterFwd61b4);
    }
    FEN_POP_RETURN(kR4);
}

#undef TEXT_BOX_STEP_ENTRY

// Copies bytes of the text being printed; the caller keeps the count within the buffer.
FEN_FUNC(TextBoxCopyText) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[1];
    r[5] = r[2];
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(4);
    r[1] = r[0] + kBoxText;
    r[0] = r[4];
    r[2] = r[5];
    FEN_CALL(MemCopy8);
    FEN_POP_RETURN(kR4ToR5);
}

// Whether texts printed from now on go to the message history.
FEN_FUNC(TextBoxSetLogFlag) { WINKINDS_SET_FIELD(St8, kBoxHistory); }

// Frame handler: opens the window for a text, prints it step by step, records
// it once the printer stops, and closes the window at the end of the text.
FEN_FUNC(TextBoxHandler) {
    FEN_CYCLES(7);
    fen::Push(r, kR4ToR6 | kLr);
    r[6] = r[0];
    r[4] = fen::Ld32(r, r[6] + kSlotObject);
    r[5] = fen::LdS8(r, r[6] + kSlotId);
    switch (fen::Ld32(r, r[4] + kBoxState)) {
    case kStateIdle:
        FEN_CYCLES(3);
        r[0] = r[4] + kBoxPrinter;
        FEN_CALL(TextPrinterFwd61d4);
        fen::Subs(r, r[0], 0);
        if (fen::EQ(r)) {
            fen::St8(r, r[4] + kBoxBusy, 0);
            FEN_POP_RETURN(kR4ToR6);
        }
        FEN_CYCLES(5);
        fen::St32(r, r[4] + kBoxState, kStateOpening);
        fen::St8(r, r[4] + kBoxBusy, 1);
        fen::St32(r, r[6] + kSlotStatus, kStatusChoosing);
        [[fallthrough]];
    case kStateOpening:
        FEN_CYCLES(4);
        fen::St8(r, r[4] + kBoxBusy, 1);
        r[0] = r[5];
        FEN_CALL(WindowOpenVeneer);
        fen::Subs(r, r[0], 0);
        if (fen::EQ(r)) FEN_POP_RETURN(kR4ToR6);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kBoxState, kStatePrinting);
        [[fallthrough]];
    case kStatePrinting:
        FEN_CYCLES(3);
        r[0] = r[4] + kBoxPrinter;
        FEN_CALL(TextPrinterFwd6204);
        fen::Subs(r, r[0], kPrinterEnded);
        if (fen::EQ(r)) {
            FEN_CYCLES(3);
            fen::St32(r, r[4] + kBoxState, kStateEnded);
            fen::St8(r, r[4] + kBoxBusy, 1);
            FEN_POP_RETURN(kR4ToR6);
        }
        FEN_CYCLES(4);
        r[6] = fen::Ld8(r, r[4] + kBoxBusy); // the slot is not needed any more
        r[0] = r[4] + kBoxPrinter;
        FEN_CALL(TextPrinterFwd61e4);
        FEN_CYCLES(4);
        fen::St8(r, r[4] + kBoxBusy, r[0]);
        if (r[6] != 0 && r[0] == 0 && fen::Ld8(r, r[4] + kBoxHistoryPending) != 0) {
            FEN_CYCLES(3);
            r[0] = r[4] + kBoxText;
            FEN_CALL(MsgLogAddText);
            fen::St8(r, r[4] + kBoxHistoryPending, 0);
        }
        FEN_POP_RETURN(kR4ToR6);
    case kStateEnded:
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kBoxState, kStateClosing);
        fen::St8(r, r[4] + kBoxBusy, 1);
        FEN_POP_RETURN(kR4ToR6);
    case kStateClosing:
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL(WindowHide);
        fen::Subs(r, r[0], 0);
        if (fen::EQ(r)) FEN_POP_RETURN(kR4ToR6);
        FEN_CYCLES(6);
        r[0] = r[4] + kBoxPrinter;
        FEN_CALL(TextPrinterFwd613c);
        fen::St32(r, r[4] + kBoxState, kStateIdle);
        fen::St8(r, r[4] + kBoxBusy, 0);
        fen::St32(r, r[6] + kSlotStatus, kStatusClosed);
        FEN_POP_RETURN(kR4ToR6);
    default: FEN_POP_RETURN(kR4ToR6);
    }
}
