// Window kind I: the list window. Its object embeds a list core; openers,
// the builder and the accessors callers steer and poll it with, and the frame
// handler that opens it, runs keys and touch while it is interactive, redraws
// on demand and writes its result.
#include "game/main/windows/layout.h"

using namespace windows;

namespace {
constexpr u32 kHandlerPool = 0x02030774, kDefaultTemplatePool = 0x02030778, kTouchMaskPool = 0x02030E90;
constexpr u32 kStateWaiting = 0, kStateRestart = 1, kStateDrawing = 2, kStateInteractive = 3, kStateClosing = 4,
              kStateRefreshing = 5, kStateDone = 6, kStateParked = 7;

// WinKindIBuild's frame: the template copy and the pixel rectangle, under the
// two outgoing words of the list core's initialiser.
constexpr u32 kBuildOut = 0, kBuildTemplate = 8, kBuildRect = kBuildTemplate + kTplSize,
              kBuildFrame = kBuildRect + kRectSize;
// WinKindIHandler's frame: outgoing words, the row source's four words, the snapshot.
constexpr u32 kOut = 0, kRowLimit = 16, kRowUnused = 20, kTouchRows = 24, kTouchRowHeight = 28, kSnapshot = 32,
              kHandlerFrame = kSnapshot + 40;
} // namespace

// Opens a list window with a draw routine; returns the window id.
FEN_FUNC(WinKindIFn305b4) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[3];
    r[3] = fen::InArg(r, f, 0);
    fen::OutArg(r, 0, fen::InArg(r, f, 1));
    FEN_CALL(WinKindIBuild);
    FEN_CYCLES(4);
    fen::St32(r, r[0] + kLwDraw, r[4]);
    r[0] = fen::Ld8(r, r[0] + kLwId);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Opens a list window with a draw routine that takes an argument.
FEN_FUNC(WinKindIOpenEx) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR5 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[3];
    r[5] = fen::InArg(r, f, 0);
    r[3] = fen::InArg(r, f, 1);
    fen::OutArg(r, 0, fen::InArg(r, f, 2));
    FEN_CALL(WinKindIBuild);
    FEN_CYCLES(5);
    fen::St32(r, r[0] + kLwDrawWithArg, r[4]);
    fen::St32(r, r[0] + kLwDrawArg, r[5]);
    r[0] = fen::Ld8(r, r[0] + kLwId);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR5);
}

// Allocates the object, creates the window and initialises its list core from
// the flags, layout block, item count and rows per page; returns the object.
FEN_FUNC(WinKindIBuild) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= kBuildFrame;
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[8] = r[3];
    r[0] = kLwObjectSize;
    r[1] = kKindMemory;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(24);
    r[4] = r[0];
    fen::St32(r, r[4] + kLwDraw, 0);
    fen::St32(r, r[4] + kLwDrawWithArg, 0);
    fen::St32(r, r[4] + kLwDrawArg, 0);
    fen::St32(r, r[4] + kLwFinish, 0);
    fen::St8(r, r[4] + kLwCancelSound, 1);
    if (CopyTemplate(r, r[fen::SP] + kBuildTemplate, r[5], kDefaultTemplatePool, kHandlerPool))
        r[6] |= kFlagDefaultEdges;
    r[0] = r[fen::SP] + kBuildTemplate;
    if (r[6] & kFlagRightEdge) fen::St8(r, r[0] + kTplX, fen::Ld8(r, r[0] + kTplX) - fen::Ld8(r, r[0] + kTplWidth));
    if (r[6] & kFlagBottomEdge) fen::St8(r, r[0] + kTplY, fen::Ld8(r, r[0] + kTplY) - fen::Ld8(r, r[0] + kTplHeight));
    fen::St32(r, r[0] + kTplObject, r[4]);
    fen::St32(r, r[4] + kLwHandler, fen::Ld32(r, kHandlerPool));
    fen::St32(r, r[4] + kLwFlags, r[6]);
    FEN_CYCLES(80);
    // Without a block the copy is zeroed: the list core takes it over whole.
    if (r[7] != 0)
        CopyWords(r, r[4] + kLwLayout, r[7], kParamsSize);
    else
        for (u32 i = 0; i < kParamsSize; i += 4) fen::St32(r, r[4] + kLwLayout + i, 0);
    FEN_CYCLES(12);
    fen::St32(r, r[4] + kLwState, kStateWaiting);
    fen::St8(r, r[4] + kLwFinished, 0);
    fen::St8(r, r[4] + kLwCancelled, 0);
    fen::St8(r, r[4] + kLwRedraw, 0);
    fen::St32(r, r[4] + kLwEvents, 0);
    fen::St32(r, r[4] + kLwRowSource, 0);
    fen::St8(r, r[4] + kLwKeepOpen, 0);
    r[0] = r[fen::SP] + kBuildTemplate;
    r[1] = kCreateMode;
    r[2] = 0;
    FEN_CALL(WindowCreate);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kLwId, r[0]);
    r[1] = r[fen::SP] + kBuildRect;
    FEN_CALL(WindowGetPixelRect);
    FEN_CYCLES(12);
    fen::St16(r, r[4] + kLwMarkX, kLwOneMarker);
    fen::St16(r, r[4] + kLwMarkY, kLwOneMarker);
    fen::St16(r, r[4] + kLwMarkX2, kLwOneMarker);
    fen::St16(r, r[4] + kLwMarkY2, kLwOneMarker);
    r[0] = fen::InArg(r, f, 0); // rows per page
    if ((r[6] & kFlagPaged) == 0) {
        r[8] = 0;
        r[0] = 0;
    }
    fen::OutArg(r, kBuildOut, r[8]);
    fen::OutArg(r, kBuildOut + 1, r[0]);
    r[0] = r[4] + kLwCore;
    r[1] = r[6];
    r[2] = r[4] + kLwLayout;
    r[3] = r[fen::SP] + kBuildRect;
    FEN_CALL(MenuListInit);
    FEN_CYCLES(2);
    r[0] = r[4];
    r[fen::SP] += kBuildFrame;
    FEN_POP_RETURN(kR4ToR8);
}

// Keeps a finished list on screen (non-zero) or lets it close.
FEN_FUNC(WinKindISet451) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1] & 0xFF;
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(6);
    fen::St8(r, r[0] + kLwKeepOpen, r[4]);
    r[1] = fen::Ld32(r, r[0] + kLwFlags) & ~kKfKeepOpen;
    fen::St32(r, r[0] + kLwFlags, r[4] != 0 ? r[1] | kKfKeepOpen : r[1]);
    FEN_POP_RETURN(kR4);
}

// Whether a cancel plays the cancel sound.
FEN_FUNC(WinKindISet452) { WINKINDS_SET_FIELD(St8, kLwCancelSound); }

// Runs the list again: result bytes cleared, the marks cleared, the first
// drawing no longer parks.
FEN_FUNC(WinKindIRestart) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(8);
    fen::St32(r, r[0] + kLwState, kStateRestart);
    fen::St8(r, r[0] + kLwFinished, 0);
    fen::St8(r, r[0] + kLwCancelled, 0);
    fen::St32(r, r[0] + kLwFlags, fen::Ld32(r, r[0] + kLwFlags) & ~kKfParkAtOnce);
    r[0] += kLwCore;
    FEN_CALL(MenuListTouchReset);
    FEN_POP_RETURN(0);
}

// A parked list runs again; a done list waits for its window again.
FEN_FUNC(WinKindISet444) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, r[0] + kLwState);
    if (r[1] == kStateParked) {
        FEN_CYCLES(1);
        r[0] = r[4];
        FEN_CALL(WinKindIRestart);
    } else if (r[1] == kStateDone) {
        fen::St32(r, r[0] + kLwState, kStateWaiting);
    }
    FEN_POP_RETURN(kR4);
}

// Asks for a redraw of the content on the next interactive frame.
FEN_FUNC(WinKindISet450) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(2);
    fen::St8(r, r[0] + kLwRedraw, 1);
    FEN_POP_RETURN(0);
}

// Draws the frame, serves the cursor marker once and refreshes the window,
// then closes it and frees the object.
FEN_FUNC(WinKindIFinishClose) {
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
    FEN_CALL(WindowCursorRequestVeneer);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(WindowHide);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(WindowClose);
    FEN_CYCLES(1);
    r[0] = r[5];
    FEN_CALL(MemFree);
    FEN_POP_RETURN(kR4ToR5);
}

// Forces the closing refresh.
FEN_FUNC(WinKindISetState5) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(2);
    fen::St32(r, r[0] + kLwState, kStateRefreshing);
    FEN_POP_RETURN(0);
}

// Closes the window, then frees the object found before.
FEN_FUNC(WinKindIClose) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(2);
    r[5] = r[0];
    r[0] = r[4];
    FEN_CALL(WindowClose);
    FEN_CYCLES(1);
    r[0] = r[5];
    FEN_CALL(MemFree);
    FEN_POP_RETURN(kR4ToR5);
}

// 0 once the list is done or parked.
FEN_FUNC(WinKindIIsOpen) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[0] + kLwState);
    r[0] = r[0] == kStateDone || r[0] == kStateParked ? 0 : 1;
    FEN_POP_RETURN(0);
}

// 1 when the list finished with a cancel.
FEN_FUNC(WinKindIWasCancelled) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(5);
    r[0] = fen::Ld8(r, r[0] + kLwFinished) != 0 && fen::Ld8(r, r[0] + kLwCancelled) != 0 ? 1 : 0;
    FEN_POP_RETURN(0);
}

// A result through a list core query, -1 unless the list finished with a
// selection.
#define LIST_WINDOW_RESULT(query)                                                            \
    do {                                                                                     \
        FEN_CYCLES(3);                                                                       \
        fen::Push(r, kLr);                                                                   \
        FEN_CALL(SlotObjectById);                                                            \
        FEN_CYCLES(5);                                                                       \
        if (fen::Ld8(r, r[0] + kLwFinished) == 0 || fen::Ld8(r, r[0] + kLwCancelled) != 0) { \
            r[0] = 0xFFFFFFFF;                                                               \
            FEN_POP_RETURN(0);                                                               \
        }                                                                                    \
        r[0] += kLwCore;                                                                     \
        FEN_CALL(query);                                                                     \
        FEN_POP_RETURN(0);                                                                   \
    } while (0)

// The chosen row of the page, or -1.
FEN_FUNC(WinKindICursorResult) { LIST_WINDOW_RESULT(MenuCursorGet); }

// The chosen item's index, or -1.
FEN_FUNC(WinKindIIndexResult) { LIST_WINDOW_RESULT(MenuSelectedIndexGet); }

#undef LIST_WINDOW_RESULT

// Places the cursor marker at an offset from the list's corner.
FEN_FUNC(WinKindISetMark) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(8);
    fen::St16(r, r[0] + kLwMarkX, r[6]);
    fen::St16(r, r[0] + kLwMarkY, r[7]);
    fen::OutArg(r, 0, r[7]);
    r[1] = r[0] + kLwCore;
    r[0] = r[4];
    r[2] = r[5];
    r[3] = r[6];
    FEN_CALL(WindowCursorSetPos);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR7);
}

// Places the cursor marker with a second position.
FEN_FUNC(WinKindISetMark2) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR9 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    r[9] = fen::InArg(r, f, 1);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(12);
    fen::St16(r, r[0] + kLwMarkX, r[6]);
    fen::St16(r, r[0] + kLwMarkY, r[7]);
    fen::St16(r, r[0] + kLwMarkX2, r[8]);
    fen::St16(r, r[0] + kLwMarkY2, r[9]);
    fen::OutArg(r, 0, r[7]);
    fen::OutArg(r, 1, r[8]);
    fen::OutArg(r, 2, r[9]);
    r[1] = r[0] + kLwCore;
    r[0] = r[4];
    r[2] = r[5];
    r[3] = r[6];
    FEN_CALL(WindowCursorSetPos4);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4ToR9);
}

// The index of the first item on the current page.
FEN_FUNC(WinKindIPageFirstIndex) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(1);
    r[0] += kLwCore;
    FEN_CALL(MenuListPageFirstIndex);
    FEN_POP_RETURN(0);
}

// The title text id in the list core's layout copy.
FEN_FUNC(WinKindISet32) { WINKINDS_SET_FIELD(St16, kLwCore + kListParams + kParTitleId); }

// This frame's input events.
FEN_FUNC(WinKindIGet432) { WINKINDS_GET_FIELD(Ld32, kLwEvents); }

// The cursor row, as it stands: no clamp, no redraw request.
FEN_FUNC(WinKindISetCursor) { WINKINDS_SET_FIELD(St32, kLwCore + kListCursor); }

// The cursor row.
FEN_FUNC(WinKindIGetCursor) { WINKINDS_GET_FIELD(Ld32, kLwCore + kListCursor); }

// Sets list core flag bits.
FEN_FUNC(WinKindISetCoreFlags) { WINKINDS_CORE_CALL(kLwCore, MenuListFlagsSet); }

// Clears list core flag bits.
FEN_FUNC(WinKindIClearCoreFlags) { WINKINDS_CORE_CALL(kLwCore, MenuListFlagsClear); }

// Whether the footer's touch step runs on every interactive frame.
FEN_FUNC(WinKindISet248) { WINKINDS_SET_FIELD(St8, kLwCore + kListFooterTouchMode); }

// The row-source routine.
FEN_FUNC(WinKindISet436) { WINKINDS_SET_FIELD(St32, kLwRowSource); }

// The finish routine.
FEN_FUNC(WinKindISet440) { WINKINDS_SET_FIELD(St32, kLwFinish); }

// Frame handler: waiting for the window, drawing, the interactive frame with
// keys, touch rows, footer, hooks and the marker, then closing or parking.
FEN_FUNC(WinKindIHandler) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR9 | kLr);
    r[fen::SP] -= kHandlerFrame;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kSlotObject);
    r[6] = fen::LdS8(r, r[4] + kSlotId);
    r[7] = r[5] + kLwCore;
    fen::St32(r, r[5] + kLwEvents, 0);
    r[0] = fen::Ld32(r, r[5] + kLwState);
    if (r[0] > kStateRefreshing) {
        r[fen::SP] += kHandlerFrame;
        FEN_POP_RETURN(kR4ToR9);
    }
    switch (r[0]) {
    case kStateWaiting:
        FEN_CYCLES(2);
        r[0] = r[6];
        FEN_CALL(WindowOpenVeneer);
        fen::Subs(r, r[0], 0);
        if (fen::EQ(r)) break;
        [[fallthrough]];
    case kStateRestart: fen::St32(r, r[5] + kLwState, kStateDrawing); [[fallthrough]];
    case kStateDrawing:
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL_NTH(WinKindIRedraw, 1);
        FEN_CYCLES(8);
        if (fen::Ld32(r, r[5] + kLwFlags) & kKfParkAtOnce) {
            fen::St32(r, r[5] + kLwState, kStateParked);
            fen::St8(r, r[5] + kLwFinished, 1);
            fen::St8(r, r[5] + kLwCancelled, 0);
            fen::St32(r, r[4] + kSlotStatus, kStatusChosen);
        } else {
            fen::St32(r, r[5] + kLwState, kStateInteractive);
            fen::St8(r, r[5] + kLwFinished, 0);
            fen::St8(r, r[5] + kLwCancelled, 0);
            fen::St32(r, r[4] + kSlotStatus, kStatusChoosing);
        }
        break;
    case kStateInteractive:
        FEN_CYCLES(5);
        r[8] = fen::Ld8(r, r[5] + kLwRedraw);
        r[9] = 0;
        r[12] = fen::Ld32(r, r[5] + kLwRowSource);
        if (r[12] != 0) {
            FEN_CYCLES(2);
            r[0] = r[fen::SP] + kRowLimit;
            r[1] = r[fen::SP] + kRowUnused;
            FEN_CALL_ADDRESS_NTH(r[12], 1);
        }
        FEN_CYCLES(1);
        r[0] = r[6];
        FEN_CALL(WindowSlotByteGetU);
        FEN_CYCLES(6);
        r[3] = r[0] == 0 ? 1 : 0;
        r[0] = r[7];
        r[1] = r[5] + kLwEvents;
        r[2] = r[fen::SP] + kSnapshot;
        if (fen::Ld32(r, r[5] + kLwRowSource) != 0) {
            FEN_CYCLES(2);
            fen::OutArg(r, 0, fen::Ld32(r, r[fen::SP] + kRowLimit));
            FEN_CALL(ListCoreInputStepLimit);
        } else {
            FEN_CALL(MenuListInput);
        }
        FEN_CYCLES(6);
        r[8] |= r[0];
        fen::St8(r, r[5] + kLwRedraw, 0);
        r[12] = fen::Ld32(r, r[5] + kLwRowSource);
        if (r[12] != 0) {
            FEN_CYCLES(2);
            r[0] = r[fen::SP] + kTouchRows;
            r[1] = r[fen::SP] + kTouchRowHeight;
            FEN_CALL_ADDRESS_NTH(r[12], 2);
            FEN_CYCLES(4);
            if (fen::Ld32(r, r[5] + kLwEvents) == 0 && (fen::Ld32(r, r[5] + kLwFlags) & kKfTouchRows) != 0) {
                FEN_CYCLES(10);
                fen::OutArg(r, 0, 0);
                fen::OutArg(r, 1, 1);
                fen::OutArg(r, 2, fen::Ld32(r, r[fen::SP] + kTouchRows));
                fen::OutArg(r, 3, fen::Ld32(r, r[fen::SP] + kTouchRowHeight));
                r[0] = r[7];
                r[1] = r[fen::SP] + kSnapshot;
                r[2] = fen::Ld32(r, kTouchMaskPool);
                r[3] = 0;
                FEN_CALL(ListCoreRowHitEx);
                if (S(r[0]) >= 0) {
                    FEN_CYCLES(3);
                    r[1] = r[0];
                    r[0] = r[7];
                    r[2] = fen::Ld32(r, r[fen::SP] + kTouchRows);
                    FEN_CALL(ListCoreCursorFromTouch);
                    FEN_CYCLES(4);
                    fen::St32(r, r[5] + kLwEvents, fen::Ld32(r, r[5] + kLwEvents) | kInA);
                    r[9] = 1;
                    r[8] = 1;
                }
            }
        }
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[5] + kLwCore + kListFooterTouchMode) != 0 || fen::Ld32(r, r[5] + kLwEvents) == 0) {
            FEN_CYCLES(3);
            r[0] = r[7];
            r[1] = r[5] + kLwEvents;
            r[2] = r[fen::SP] + kSnapshot;
            FEN_CALL(MenuListTouchFooter);
            r[8] |= r[0];
        }
        FEN_CYCLES(1);
        r[0] = r[7];
        FEN_CALL(MenuSelectedIndexGet);
        FEN_CYCLES(4);
        r[2] = r[0];
        r[0] = r[7];
        r[1] = fen::Ld32(r, r[5] + kLwEvents);
        r[3] = 0;
        FEN_CALL(MenuListXyCallbacks);
        FEN_CYCLES(2);
        r[8] |= r[0];
        if (r[8] != 0) {
            FEN_CYCLES(1);
            r[0] = r[4];
            FEN_CALL_NTH(WinKindIRedraw, 2);
        }
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, r[5] + kLwEvents);
        if (r[0] & kInA) {
            FEN_CYCLES(1);
            r[0] = r[7];
            FEN_CALL(MenuListCanConfirm);
            fen::Subs(r, r[0], 0);
            if (fen::NE(r)) {
                FEN_CYCLES(3);
                if ((fen::Ld32(r, r[5] + kLwFlags) & kKfNoConfirmSound) == 0) {
                    r[0] = r[7];
                    r[1] = kSoundConfirm;
                    FEN_CALL_NTH(MenuListSound, 1);
                }
                FEN_CYCLES(8);
                fen::St8(r, r[5] + kLwFinished, 1);
                fen::St8(r, r[5] + kLwCancelled, 0);
                fen::St32(r, r[4] + kSlotStatus, kStatusChosen);
                fen::St32(r, r[5] + kLwState, kStateClosing);
                r[12] = fen::Ld32(r, r[5] + kLwFinish);
                if (r[12] != 0) {
                    FEN_CYCLES(2);
                    r[0] = r[6];
                    r[1] = r[9];
                    FEN_CALL_ADDRESS_NTH(r[12], 3);
                }
            }
        } else if (r[0] & kInB) {
            FEN_CYCLES(3);
            if (fen::Ld8(r, r[5] + kLwCancelSound) != 0) {
                r[0] = r[7];
                r[1] = kSoundCancel;
                FEN_CALL_NTH(MenuListSound, 2);
            }
            FEN_CYCLES(8);
            fen::St8(r, r[5] + kLwFinished, 1);
            fen::St8(r, r[5] + kLwCancelled, 1);
            fen::St32(r, r[4] + kSlotStatus, kStatusCancelled);
            fen::St32(r, r[5] + kLwState, kStateClosing);
        }
        FEN_CYCLES(6);
        r[0] = r[6];
        r[1] = r[7];
        r[2] = fen::Ld32(r, r[4] + kSlotCursor);
        r[3] = fen::LdS16(r, r[5] + kLwMarkX);
        if (fen::Ld16(r, r[5] + kLwMarkY) == kLwOneMarker) {
            FEN_CYCLES(2);
            fen::OutArg(r, 0, fen::LdS16(r, r[5] + kLwMarkY));
            FEN_CALL(WindowCursorSetPos);
        } else {
            FEN_CYCLES(6);
            fen::OutArg(r, 0, fen::LdS16(r, r[5] + kLwMarkY));
            fen::OutArg(r, 1, fen::LdS16(r, r[5] + kLwMarkX2));
            fen::OutArg(r, 2, fen::LdS16(r, r[5] + kLwMarkY2));
            FEN_CALL(WindowCursorSetPos4);
        }
        FEN_CYCLES(3);
        if (fen::Ld32(r, r[5] + kLwState) != kStateClosing) break;
        [[fallthrough]];
    case kStateClosing:
        FEN_CYCLES(2);
        r[0] = r[7];
        FEN_CALL(MenuListHighlightStep);
        fen::Subs(r, r[0], 0);
        if (fen::NE(r)) break;
        FEN_CYCLES(6);
        if ((fen::Ld8(r, r[5] + kLwCancelled) == 0 || fen::Ld8(r, r[5] + kLwKeepOpen) != 0) &&
            (fen::Ld32(r, r[5] + kLwFlags) & kKfKeepOpen) != 0) {
            FEN_CYCLES(1);
            r[0] = r[4];
            FEN_CALL_NTH(WinKindIRedraw, 3);
            fen::St32(r, r[5] + kLwState, kStateParked);
            break;
        }
        fen::St32(r, r[5] + kLwState, kStateRefreshing);
        [[fallthrough]];
    case kStateRefreshing: WINKINDS_CLOSING_REFRESH(kLwCancelled, kLwState, kStateDone); break;
    default: FEN_BAD_JUMP(r[0]);
    }
    FEN_CYCLES(2);
    r[fen::SP] += kHandlerFrame;
    FEN_POP_RETURN(kR4ToR9);
}

// Redraws the content: cleared, the caller's draw routine, the list core's
// own parts, handed to the window.
FEN_FUNC(WinKindIRedraw) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = fen::Ld32(r, r[0] + kSlotObject);
    r[5] = fen::LdS8(r, r[0] + kSlotId);
    r[0] = r[5];
    FEN_CALL(WindowClearContent);
    FEN_CYCLES(4);
    r[12] = fen::Ld32(r, r[4] + kLwDrawWithArg);
    if (r[12] != 0) {
        FEN_CYCLES(2);
        r[0] = r[5];
        r[1] = fen::Ld32(r, r[4] + kLwDrawArg);
        FEN_CALL_ADDRESS_NTH(r[12], 1);
    } else {
        r[12] = fen::Ld32(r, r[4] + kLwDraw);
        if (r[12] != 0) {
            FEN_CYCLES(1);
            r[0] = r[5];
            FEN_CALL_ADDRESS_NTH(r[12], 2);
        }
    }
    FEN_CYCLES(2);
    r[0] = r[4] + kLwCore;
    r[1] = r[5];
    FEN_CALL(MenuListDrawFurniture);
    FEN_CYCLES(1);
    r[0] = r[5];
    FEN_CALL(WindowRewind);
    FEN_POP_RETURN(kR4ToR5);
}

// Finishes the list as if confirmed, without sound or finish routine.
FEN_FUNC(WinKindIFinish) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(4);
    r[5] = r[0];
    fen::St8(r, r[5] + kLwFinished, 1);
    fen::St8(r, r[5] + kLwCancelled, 0);
    r[0] = r[4];
    r[1] = kStatusChosen;
    FEN_CALL(WindowSlotWordSet);
    FEN_CYCLES(2);
    fen::St32(r, r[5] + kLwState, kStateClosing);
    FEN_POP_RETURN(kR4ToR5);
}

// Plays one of the list's sounds when its sounds are on.
FEN_FUNC(WinKindIPlaySound) { WINKINDS_CORE_CALL(kLwCore, MenuListSound); }
