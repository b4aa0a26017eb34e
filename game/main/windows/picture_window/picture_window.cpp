// Window kind G: one picture from the picture file in a framed window placed
// by a 16-byte picture descriptor. A new descriptor opens (or redraws) the
// window, an empty one or a withdrawal closes it; the object outlives any
// number of open and close cycles.
#include "game/main/windows/layout.h"

using namespace windows;

namespace {
constexpr u32 kTemplatePool = 0x0202F648, kHandlerPool = 0x0202F64C;
constexpr u32 kStateHidden = 0, kStateOpening = 1, kStateDrawing = 2, kStateShown = 3, kStateClosing = 4;
constexpr u32 kFrame = 16; // the template copy
} // namespace

// Creates the hidden window and its object: screen, colour bank, frame choice.
FEN_FUNC(WinKindGCreate) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= kFrame;
    r[5] = r[0] & 0xFF;
    r[6] = r[1];
    r[7] = r[2];
    r[0] = kPicObjectSize;
    r[1] = kKindMemory;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(16);
    r[4] = r[0];
    CopyWords(r, r[fen::SP], fen::Ld32(r, kTemplatePool), kTplSize);
    fen::St32(r, r[fen::SP] + kTplRoutine, fen::Ld32(r, kHandlerPool));
    fen::St8(r, r[fen::SP] + kTplStyle, r[7] != 0 ? kStyleFlushBack : kStylePlain);
    fen::St32(r, r[fen::SP] + kTplObject, r[4]);
    fen::St8(r, r[fen::SP] + kTplLayer, r[5]);
    fen::St8(r, r[4] + kPicFrameChoice, r[7]);
    r[0] = r[fen::SP];
    r[1] = kCreateMode;
    FEN_CALL(WindowCreate);
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kPicId, r[0]);
    fen::St32(r, r[4] + kPicState, kStateHidden);
    r[0] = r[4] + kPicShown;
    FEN_CALL_NTH(Rec16Init, 1);
    FEN_CYCLES(1);
    r[0] = r[4] + kPicPending;
    FEN_CALL_NTH(Rec16Init, 2);
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kPicBank, r[6]);
    fen::St8(r, r[4] + kPicShowRequest, 0);
    fen::St8(r, r[4] + kPicCloseRequest, 0);
    r[0] = fen::LdS8(r, r[4] + kPicId);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR7);
}

// Frees the object and closes the window at once.
FEN_FUNC(WinKindGClose) { WINKINDS_FREE_OBJECT_THEN_CLOSE(); }

// Whether the window is opening or drawing.
FEN_FUNC(WinKindGIsBusy) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[0] + kPicState);
    r[0] = r[0] == kStateOpening || r[0] == kStateDrawing ? 1 : 0;
    FEN_POP_RETURN(0);
}

// Hands in a descriptor to show (0: the empty default); a window that is not
// drawing or shown starts opening.
FEN_FUNC(WinKindGUpdate) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR5 | kLr);
    r[5] = r[1];
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(5);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kPicState);
    if (r[0] != kStateDrawing && r[0] != kStateShown) fen::St32(r, r[4] + kPicState, kStateOpening);
    if (r[5] == 0) {
        FEN_CYCLES(1);
        r[0] = r[4] + kPicPending;
        FEN_CALL(Rec16Init);
    } else {
        FEN_CYCLES(8);
        CopyWords(r, r[4] + kPicPending, r[5], kPicDescSize);
    }
    FEN_CYCLES(2);
    fen::St8(r, r[4] + kPicShowRequest, 1);
    FEN_POP_RETURN(kR4ToR5);
}

// Withdraws the picture: a window that is not hidden is asked to close.
FEN_FUNC(WinKindGSet) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(3);
    r[4] = r[0];
    fen::St8(r, r[4] + kPicShowRequest, 0);
    r[0] = r[4] + kPicPending;
    FEN_CALL(Rec16Init);
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[4] + kPicState) != kStateHidden) fen::St8(r, r[4] + kPicCloseRequest, 1);
    FEN_POP_RETURN(kR4);
}

// Frame handler: opening, loading and drawing the picture, the shown state's
// requests and the closing step.
FEN_FUNC(WinKindGHandler) {
    FEN_CYCLES(7);
    fen::Push(r, kR4ToR6 | kLr);
    r[6] = r[0];
    r[4] = fen::Ld32(r, r[6] + kSlotObject);
    r[5] = fen::LdS8(r, r[6] + kSlotId);
    switch (fen::Ld32(r, r[4] + kPicState)) {
    case kStateHidden:
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[4] + kPicShowRequest) == 0) FEN_POP_RETURN(kR4ToR6);
        FEN_CYCLES(4);
        fen::St8(r, r[4] + kPicShowRequest, 0);
        fen::St32(r, r[4] + kPicState, kStateOpening);
        fen::St32(r, r[6] + kSlotStatus, kStatusChoosing);
        [[fallthrough]];
    case kStateOpening:
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL(WindowOpenVeneerB);
        fen::Subs(r, r[0], 0);
        if (fen::EQ(r)) FEN_POP_RETURN(kR4ToR6);
        fen::St32(r, r[4] + kPicState, kStateDrawing);
        [[fallthrough]];
    case kStateDrawing:
        FEN_CYCLES(12);
        fen::St8(r, r[4] + kPicShowRequest, 0);
        CopyWords(r, r[4] + kPicShown, r[4] + kPicPending, kPicDescSize);
        if (fen::Ld8(r, r[4] + kPicCloseRequest) == 0) {
            FEN_CYCLES(2);
            r[0] = r[4] + kPicShown;
            FEN_CALL(Rec16HasPicture);
            fen::Subs(r, r[0], 0);
            if (fen::EQ(r)) {
                fen::St8(r, r[4] + kPicCloseRequest, 1);
            } else {
                FEN_CYCLES(3);
                r[0] = r[4] + kPicShown;
                r[1] = r[4] + kPicColours;
                FEN_CALL(Rec16LoadPicture);
                fen::Subs(r, r[0], 0);
                if (fen::EQ(r)) {
                    // No such picture: an empty plain window at the descriptor's place.
                    FEN_CYCLES(2);
                    r[0] = r[5];
                    FEN_CALL(WindowEraseCells);
                    FEN_CYCLES(1);
                    r[0] = r[5];
                    FEN_CALL(WindowClearContent);
                    FEN_CYCLES(2);
                    r[0] = r[5];
                    r[1] = 0;
                    FEN_CALL_NTH(WindowSetStyle, 1);
                    FEN_CYCLES(3);
                    r[0] = r[5];
                    r[1] = fen::Ld32(r, r[4] + kPicShown + kPicDescX);
                    r[2] = fen::Ld32(r, r[4] + kPicShown + kPicDescY);
                    FEN_CALL_NTH(WindowMoveTo, 1);
                } else {
                    FEN_CYCLES(4);
                    r[0] = r[5];
                    r[1] = r[4] + kPicColours;
                    r[2] = fen::Lsl(fen::Ld32(r, r[4] + kPicBank), 4);
                    FEN_CALL(TextWindowSetPaletteRow);
                    FEN_CYCLES(3);
                    r[0] = r[5];
                    r[1] = r[4] + kPicPixels;
                    r[2] = fen::Ld32(r, r[4] + kPicBank);
                    FEN_CALL(TextWindowDrawImage);
                    FEN_CYCLES(6);
                    fen::St8(r, r[6] + kSlotMirrored, fen::Ld8(r, r[4] + kPicShown + kPicDescSlotByte));
                    r[0] = r[5];
                    r[1] = fen::Ld8(r, r[4] + kPicFrameChoice) != 0 ? kStyleFlushBack : kStylePlain;
                    FEN_CALL_NTH(WindowSetStyle, 2);
                    FEN_CYCLES(3);
                    r[0] = r[5];
                    r[1] = fen::Ld32(r, r[4] + kPicShown + kPicDescX);
                    r[2] = fen::Ld32(r, r[4] + kPicShown + kPicDescY);
                    FEN_CALL_NTH(WindowMoveTo, 2);
                }
            }
            FEN_CYCLES(3);
            fen::St32(r, r[4] + kPicState, kStateShown);
            fen::St32(r, r[6] + kSlotStatus, kStatusChoosing);
        }
        [[fallthrough]];
    case kStateShown:
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[4] + kPicShowRequest) != 0)
            fen::St32(r, r[4] + kPicState, kStateDrawing);
        else if (fen::Ld8(r, r[4] + kPicCloseRequest) != 0)
            fen::St32(r, r[4] + kPicState, kStateClosing);
        FEN_POP_RETURN(kR4ToR6);
    case kStateClosing:
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL(WindowHide);
        fen::Subs(r, r[0], 0);
        if (fen::EQ(r)) FEN_POP_RETURN(kR4ToR6);
        FEN_CYCLES(2);
        r[0] = r[4] + kPicShown;
        FEN_CALL(Rec16Init);
        FEN_CYCLES(4);
        fen::St8(r, r[4] + kPicCloseRequest, 0);
        fen::St32(r, r[4] + kPicState, kStateHidden);
        fen::St32(r, r[6] + kSlotStatus, kStatusClosed);
        FEN_POP_RETURN(kR4ToR6);
    default: FEN_POP_RETURN(kR4ToR6);
    }
}
