// Window kind H: a framed panel whose content a caller's routine draws once;
// it stays until closed, redrawn on request, or dismissed with B.
#include "game/main/windows/layout.h"

using namespace windows;

namespace {
constexpr u32 kDefaultTemplatePool = 0x0202FA54, kHandlerPool = 0x0202FA58;
constexpr u32 kStateBuilt = 0, kStateOpening = 1, kStateDrawing = 2, kStateShown = 3, kStateBlanking = 4,
              kStateClosing = 5, kStateClosed = 6, kStateFinished = 7;
constexpr u32 kFrame = 16; // the template copy
// Frame codes of panels that B does not dismiss.
constexpr bool KeepsOnB(u32 frameCode) {
    const s32 code = S(frameCode);
    return code == -2 || code == -5 || code == -8 || code == -9;
}
} // namespace

// Opens a panel whose draw routine takes an argument; returns the window id.
FEN_FUNC(WinKindHOpenEx) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR6 | kLr);
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(WinKindHBuild);
    FEN_CYCLES(5);
    fen::St32(r, r[0] + kPanArg, r[6]);
    fen::St32(r, r[0] + kPanDrawWithArg, r[5]);
    r[0] = fen::LdS8(r, r[0] + kPanId);
    FEN_POP_RETURN(kR4ToR6);
}

// Frees the object and closes the window at once.
FEN_FUNC(WinKindHClose) { WINKINDS_FREE_OBJECT_THEN_CLOSE(); }

// Blanks the window before freeing the object and closing it.
FEN_FUNC(WinKindHCloseRedraw) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(2);
    r[5] = r[0];
    r[0] = r[4];
    FEN_CALL(WindowEraseCells);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(WindowClearContent);
    FEN_CYCLES(1);
    r[0] = r[5];
    FEN_CALL(MemFree);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(WindowClose);
    FEN_POP_RETURN(kR4ToR5);
}

// Close request: opening goes straight to the closing step, a pending redraw is
// cancelled, a shown panel starts to close.
FEN_FUNC(WinKindHSetA) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, r[0] + kPanState);
    switch (r[1]) {
    case kStateOpening: r[1] = kStateClosing; break;
    case kStateDrawing: r[1] = kStateShown; break;
    case kStateShown: r[1] = kStateBlanking; break;
    case kStateBlanking:
    case kStateClosing:
    case kStateClosed: break;
    default: r[1] = kStateBuilt; break;
    }
    fen::St32(r, r[0] + kPanState, r[1]);
    FEN_POP_RETURN(0);
}

// Redraw request: a shown panel draws its content again; 1 when it will.
FEN_FUNC(WinKindHSetB) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(5);
    if (fen::Ld32(r, r[0] + kPanState) == kStateShown) {
        fen::St32(r, r[0] + kPanState, kStateDrawing);
        r[0] = 1;
    } else {
        r[0] = 0;
    }
    FEN_POP_RETURN(0);
}

// Allocates the object and creates the window; returns the object.
FEN_FUNC(WinKindHBuild) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[fen::SP] -= kFrame;
    r[5] = r[0];
    r[0] = kPanObjectSize;
    r[1] = kKindMemory;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(12);
    r[4] = r[0];
    CopyWords(r, r[fen::SP], r[5] != 0 ? r[5] : fen::Ld32(r, kDefaultTemplatePool), kTplSize);
    fen::St32(r, r[fen::SP] + kTplRoutine, fen::Ld32(r, kHandlerPool));
    fen::St32(r, r[fen::SP] + kTplObject, r[4]);
    r[0] = r[fen::SP];
    r[1] = kCreateMode;
    FEN_CALL(WindowCreate);
    FEN_CYCLES(8);
    fen::St8(r, r[4] + kPanId, r[0]);
    fen::St32(r, r[4] + kPanDraw, 0);
    fen::St32(r, r[4] + kPanDrawWithArg, 0);
    fen::St32(r, r[4] + kPanArg, 0);
    fen::St32(r, r[4] + kPanState, kStateBuilt);
    fen::St32(r, r[4] + kPanHandler, fen::Ld32(r, kHandlerPool));
    r[0] = r[4];
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR5);
}

// Frame handler: opening, the one drawing, B on a shown panel, blanking and
// closing; the result word ends at -6 and then -5.
FEN_FUNC(WinKindHHandler) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= 8; // the newly pressed buttons
    r[6] = r[0];
    r[4] = fen::Ld32(r, r[6] + kSlotObject);
    r[5] = fen::LdS8(r, r[6] + kSlotId);
    r[0] = 0;
    r[1] = r[fen::SP];
    FEN_CALL(MaskRecordStep);
    FEN_CYCLES(3);
    switch (fen::Ld32(r, r[4] + kPanState)) {
    case kStateBuilt:
        FEN_CYCLES(3);
        fen::St32(r, r[6] + kSlotStatus, kStatusChoosing);
        fen::St32(r, r[4] + kPanState, kStateOpening);
        [[fallthrough]];
    case kStateOpening:
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL(WindowOpenVeneer);
        fen::Subs(r, r[0], 0);
        if (fen::EQ(r)) break;
        fen::St32(r, r[4] + kPanState, kStateDrawing);
        [[fallthrough]];
    case kStateDrawing:
        FEN_CYCLES(4);
        r[12] = fen::Ld32(r, r[4] + kPanDrawWithArg);
        if (r[12] != 0) {
            FEN_CYCLES(2);
            r[0] = r[5];
            r[1] = fen::Ld32(r, r[4] + kPanArg);
            FEN_CALL_ADDRESS_NTH(r[12], 1);
        } else {
            r[12] = fen::Ld32(r, r[4] + kPanDraw);
            if (r[12] != 0) {
                FEN_CYCLES(2);
                r[0] = r[5];
                FEN_CALL_ADDRESS_NTH(r[12], 2);
            }
        }
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kPanState, kStateShown);
        break;
    case kStateShown:
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[6] + kSlotLayer) == 1) break;
        if ((fen::Ld16(r, r[fen::SP]) & kKeyB) != 0 && !KeepsOnB(fen::LdS8(r, r[6] + kSlotStyle)))
            fen::St32(r, r[4] + kPanState, kStateBlanking);
        if (fen::Ld32(r, r[4] + kPanState) != kStateBlanking) break;
        [[fallthrough]];
    case kStateBlanking:
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL(WindowEraseCells);
        FEN_CYCLES(1);
        r[0] = r[5];
        FEN_CALL(WindowClearContent);
        fen::St32(r, r[4] + kPanState, kStateClosing);
        [[fallthrough]];
    case kStateClosing:
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL(WindowHide);
        fen::Subs(r, r[0], 0);
        if (fen::EQ(r)) break;
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kPanState, kStateClosed);
        fen::St32(r, r[6] + kSlotStatus, kStatusClosed);
        break;
    case kStateClosed:
        FEN_CYCLES(3);
        fen::St32(r, r[6] + kSlotStatus, kStatusCancelled);
        fen::St32(r, r[4] + kPanState, kStateFinished);
        break;
    default: break;
    }
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR6);
}

// 0 once the panel has finished, else 1.
FEN_FUNC(WinKindHIsOpen) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[0] + kPanState) == kStateFinished ? 0 : 1;
    FEN_POP_RETURN(0);
}
