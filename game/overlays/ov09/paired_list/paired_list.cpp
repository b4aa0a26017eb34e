// The paired-list window: a menu window whose rows carry two labels from two
// parallel item lists, the first shown while the attached player is
// stopped, the second while it plays; the chosen row's value comes from the
// list on show. The player's keys stay live; row 3 can be chosen while the
// player is locked. Every interactive frame tells overlay 1 that the paired
// list shows.
#include "game/overlays/ov09/layout.h"

using namespace ov09;

namespace {
constexpr u32 kStateOpening = 0, kStateReopened = 1, kStateDrawing = 2, kStateInteractive = 3, kStateClosing = 4,
              kStateClosingDone = 5, kStateLeaving = 6, kStateClosed = 7, kStateKept = 8;

// The creator's frame: two outgoing words, the template copy, the pixel
// rectangle and the row count (both of the height routine's counts).
constexpr u32 kCrTemplate = 8, kCrRect = kCrTemplate + kTplSize, kCrCount = kCrRect + kRectSize,
              kCrCursor = kCrCount + 4, kCrFrame = kCrCursor + 4;
// The update's frame: two outgoing words, the keys word, the redraw byte, the touch snapshot.
constexpr u32 kUpKeys = 8, kUpRedraw = 12, kUpTouch = 16, kUpFrame = kUpTouch + kSnapshotSize;

// Decided or cancelled with the frame's keys (r[4] = slot, r[5] = kind object).
void Finish(u32* r, u32 keys, bool cancelled) {
    fen::St8(r, r[5] + kPmDecided, 1);
    fen::St8(r, r[5] + kPmCancelled, cancelled ? 1 : 0);
    fen::St32(r, r[5] + kPmKeys, keys);
    fen::St32(r, r[4] + kSlotResult, cancelled ? kResultCancelled : kResultDecided);
    fen::St32(r, r[5] + kPmState, kStateClosing);
}

// MenuListSound(menu in r[7], n).
fen::Flow Sound(fen::Frame& f, u32* r, u32 n, u32 nth) {
    r[0] = r[7];
    r[1] = n;
    FEN_CALL_NTH(MenuListSound, nth);
    return fen::Flow::Next;
}

// The lock notice with the refusal sound (r[8] = player).
fen::Flow Refuse(fen::Frame& f, u32* r, u32 nthOv9PlayerShowLockNotice, u32 nthMenuListSound) {
    r[0] = r[8];
    FEN_CALL_NTH(Ov9PlayerShowLockNotice, nthOv9PlayerShowLockNotice);
    return Sound(f, r, kSoundRefused, nthMenuListSound);
}

// Ov9PairMenuDraw(slot in r[4]).
fen::Flow Draw(fen::Frame& f, u32* r, u32 nth) {
    r[0] = r[4];
    FEN_CALL_NTH(Ov9PairMenuDraw, nth);
    return fen::Flow::Next;
}

// Overlay 1's display entry.
fen::Flow Display(fen::Frame& f, u32* r, u32 what, u32 player, u32 nth) {
    r[0] = what;
    r[1] = player;
    FEN_CALL_AT_NTH(kOv1DisplayEntry, nth);
    return fen::Flow::Next;
}

// Fills a names buffer (r[8]) from an item list (r[11]) of r[9] rows: the
// texts unformatted, the values beside them, and the end entry with the
// terminator's value.
fen::Flow FillNames(fen::Frame& f, u32* r, u32 nth) {
    for (r[10] = 0; S(r[10]) < S(r[9]); r[10]++) {
        FEN_CYCLES(8);
        r[0] = r[8] + r[10] * kItemSize;
        r[1] = fen::Ld16(r, r[11] + r[10] * kListRowSize + kListText);
        FEN_CALL_NTH(TextCopyByIdVeneer, nth);
        fen::St32(r, r[8] + r[10] * kItemSize + kItemValue, fen::Ld32(r, r[11] + r[10] * kListRowSize + kListValue));
    }
    FEN_CYCLES(5);
    fen::St8(r, r[8] + r[10] * kItemSize + kItemText, 0);
    fen::St32(r, r[8] + r[10] * kItemSize + kItemValue, fen::Ld32(r, r[11] + r[10] * kListRowSize + kListValue));
    return fen::Flow::Next;
}

// The widest text of a names buffer (r[11]) into r[10].
fen::Flow Widest(fen::Frame& f, u32* r, u32 nthMenuItemIsEnd, u32 nthVeneer265a8) {
    for (;; r[11] += kItemSize) {
        FEN_CYCLES(5);
        r[0] = r[11];
        FEN_CALL_NTH(MenuItemIsEnd, nthMenuItemIsEnd);
        if (r[0] != 0) break;
        r[0] = r[11];
        FEN_CALL_NTH(Veneer265a8, nthVeneer265a8);
        if (S(r[0]) > S(r[10])) r[10] = r[0];
    }
    return fen::Flow::Next;
}
} // namespace

// Copies both lists' labels into two names buffers, finds the initial row by
// value when asked to, sizes and opens the window; r0 = its id.
FEN_FUNC(Ov9PairMenuCreate) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kCrFrame;
    fen::St32(r, r[fen::SP] + kCrTemplate, r[0]); // the caller's template until the copy is made
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[9] = 0;
    for (r[1] = fen::InArg(r, f, 0); fen::Ld16(r, r[1] + kListText) != 0; r[1] += kListRowSize) {
        FEN_CYCLES(4);
        r[9]++;
    }
    FEN_CYCLES(6);
    fen::St32(r, r[fen::SP] + kCrCount, r[9]);
    r[0] = (r[9] + 1) * kItemSize;
    r[1] = kWindowHeapKind;
    FEN_CALL_NTH(MemAlloc, 1);
    r[8] = r[0];
    r[11] = fen::InArg(r, f, 0);
    FEN_DO(FillNames(f, r, 1));
    r[4] = r[8];
    r[0] = (r[9] + 1) * kItemSize;
    r[1] = kWindowHeapKind;
    FEN_CALL_NTH(MemAlloc, 2);
    r[8] = r[0];
    r[11] = fen::InArg(r, f, 1);
    FEN_DO(FillNames(f, r, 2));
    r[9] = r[8]; // names B
    r[8] = r[4]; // names A

    // The initial row: the last whose value in either list is the block's word 0.
    FEN_CYCLES(4);
    r[10] = 0;
    if (r[5] & kMfByValue) {
        r[0] = fen::Ld32(r, r[6] + 0);
        for (r[1] = 0; fen::Ld16(r, fen::InArg(r, f, 0) + r[1] * kListRowSize + kListText) != 0; r[1]++) {
            FEN_CYCLES(9);
            if (fen::Ld32(r, fen::InArg(r, f, 0) + r[1] * kListRowSize + kListValue) == r[0] ||
                fen::Ld32(r, fen::InArg(r, f, 1) + r[1] * kListRowSize + kListValue) == r[0])
                r[10] = r[1];
        }
    }
    fen::St32(r, r[fen::SP] + kCrCursor, r[10]);

    FEN_CYCLES(3);
    r[0] = kPmSize;
    r[1] = kWindowHeapKind;
    FEN_CALL_NTH(MemAlloc, 3);
    r[4] = r[0];
    fen::St32(r, r[4] + kKoPlayer, r[7]);
    fen::St32(r, r[4] + kPmNamesA, r[8]);
    fen::St32(r, r[4] + kPmNamesB, r[9]);
    r[0] = r[7];
    FEN_CALL(Ov9PlayerResetTimers);
    FEN_CYCLES(12);
    r[0] = fen::Ld32(r, r[fen::SP] + kCrTemplate);
    if (r[0] != 0) {
        CopyWords(r, r[fen::SP] + kCrTemplate, r[0], kTplSize);
        fen::St32(r, r[fen::SP] + kCrTemplate + kTplRoutine, fen::Ld32(r, kPmWord0Pool));
    } else {
        CopyWords(r, r[fen::SP] + kCrTemplate, fen::Ld32(r, kPmTemplatePool), kTplSize);
        r[5] |= kMfDefaultAnchors;
    }

    if (fen::Ld8(r, r[fen::SP] + kCrTemplate + kTplWidth) == 0) {
        FEN_CYCLES(3);
        r[10] = 0;
        r[11] = r[8];
        FEN_DO(Widest(f, r, 1, 1));
        r[11] = r[9];
        FEN_DO(Widest(f, r, 2, 2));
        FEN_CYCLES(4);
        r[0] = r[5];
        r[1] = r[6];
        r[2] = r[10] + kSizingMargin;
        FEN_CALL(MenuListWidthTiles);
        fen::St8(r, r[fen::SP] + kCrTemplate + kTplWidth, r[0]);
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[fen::SP] + kCrTemplate + kTplHeight) == 0) {
        r[0] = r[5];
        r[1] = r[6];
        r[2] = r[fen::SP] + kCrCount;
        r[3] = r[fen::SP] + kCrCount;
        FEN_CALL(MenuListHeightTiles);
        fen::St8(r, r[fen::SP] + kCrTemplate + kTplHeight, r[0]);
    }
    FEN_CYCLES(10);
    r[1] = r[fen::SP] + kCrTemplate;
    if (r[5] & kMfAnchorX) fen::St8(r, r[1] + kTplX, fen::Ld8(r, r[1] + kTplX) - fen::Ld8(r, r[1] + kTplWidth));
    if (r[5] & kMfAnchorY) fen::St8(r, r[1] + kTplY, fen::Ld8(r, r[1] + kTplY) - fen::Ld8(r, r[1] + kTplHeight));

    fen::St32(r, r[4] + kKoWord0, fen::Ld32(r, kPmWord0Pool));
    fen::St32(r, r[4] + kKoFlags, r[5]);
    if (r[6] != 0) {
        FEN_CYCLES(76);
        CopyWords(r, r[4] + kKoParams, r[6], kParamsSize);
    }
    FEN_CYCLES(16);
    fen::St32(r, r[4] + kKoCursor, fen::Ld32(r, r[fen::SP] + kCrCursor));
    fen::St32(r, r[4] + kPmState, kStateOpening);
    fen::St8(r, r[4] + kPmDecided, 0);
    fen::St8(r, r[4] + kPmCancelled, 0);
    fen::St32(r, r[4] + kPmKeys, 0);
    fen::St8(r, r[4] + kPmKeepOnCancel, 0);
    fen::St8(r, r[fen::SP] + kCrTemplate + kTplLayer, 0);
    fen::St32(r, r[fen::SP] + kCrTemplate + kTplObject, r[4]);
    r[0] = r[fen::SP] + kCrTemplate;
    r[1] = kCreateMode;
    r[2] = 0;
    FEN_CALL(WindowCreate);
    FEN_CYCLES(2);
    r[9] = r[0];
    r[1] = r[fen::SP] + kCrRect;
    FEN_CALL(WindowGetPixelRect);
    FEN_CYCLES(8);
    fen::OutArg(r, 0, fen::Ld32(r, r[fen::SP] + kCrCount));
    fen::OutArg(r, 1, fen::Ld32(r, r[fen::SP] + kCrCount));
    r[0] = r[4] + kKoMenu;
    r[1] = r[5];
    r[2] = r[4] + kKoParams;
    r[3] = r[fen::SP] + kCrRect;
    FEN_CALL(MenuListInit);
    FEN_CYCLES(2);
    r[0] = r[9];
    r[fen::SP] += kCrFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// A finished list runs again from a fresh drawing.
FEN_FUNC(Ov9PairMenuReopen) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(12);
    r[4] = r[0];
    fen::St32(r, r[4] + kPmState, kStateReopened);
    fen::St8(r, r[4] + kPmDecided, 0);
    fen::St8(r, r[4] + kPmCancelled, 0);
    fen::St32(r, r[4] + kPmKeys, 0);
    fen::St32(r, r[4] + kKoFlags, fen::Ld32(r, r[4] + kKoFlags) & ~kMfNoInteraction);
    r[0] = r[4] + kKoMenu;
    FEN_CALL(MenuListTouchReset);
    FEN_POP_RETURN(kR4);
}

// Overlay 1 stops showing the list; both names buffers, the object and the window go.
FEN_FUNC(Ov9PairMenuFree) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(3);
    r[4] = r[0];
    FEN_DO(Display(f, r, kDisplayNone, 0, 1));
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4] + kPmNamesA);
    FEN_CALL_NTH(MemFree, 1);
    r[0] = fen::Ld32(r, r[4] + kPmNamesB);
    FEN_CALL_NTH(MemFree, 2);
    r[0] = r[4];
    FEN_CALL_NTH(MemFree, 3);
    r[0] = r[5];
    FEN_CALL(WindowClose);
    FEN_POP_RETURN(kR4 | kR5);
}

// Closes an interactive, closing or kept list as decided, without the
// closing highlight; r0 = 1 when it did.
FEN_FUNC(Ov9PairMenuClose) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(4);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kPmState);
    if (r[0] != kStateInteractive && r[0] != kStateClosing && r[0] != kStateKept) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(6);
    fen::St8(r, r[4] + kPmDecided, 1);
    fen::St8(r, r[4] + kPmCancelled, 0);
    fen::St32(r, r[4] + kPmKeys, 0);
    r[0] = r[5];
    r[1] = kResultDecided;
    FEN_CALL(WindowSlotWordSet);
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = r[4] + kKoMenu;
    FEN_CALL(WindowCursorFromList);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kPmState, kStateClosingDone);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// 0 once the list is closed or kept on screen finished.
FEN_FUNC(Ov9PairMenuIsOpen) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[0] + kPmState);
    r[0] = r[0] == kStateClosed || r[0] == kStateKept ? 0 : 1;
    FEN_POP_RETURN(0);
}

// 0 while undecided; else the value of the chosen row (of the cancel row
// when cancelled) in the list on show.
FEN_FUNC(Ov9PairMenuResult) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(4);
    r[4] = r[0];
    if (fen::Ld8(r, r[4] + kPmDecided) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(5);
    r[5] = fen::Ld8(r, fen::Ld32(r, r[4] + kKoPlayer) + kTpPlaying) != 0 ? fen::Ld32(r, r[4] + kPmNamesB)
                                                                         : fen::Ld32(r, r[4] + kPmNamesA);
    r[0] = r[4] + kKoMenu;
    if (fen::Ld8(r, r[4] + kPmCancelled) != 0)
        FEN_CALL(MenuListCountGet);
    else
        FEN_CALL(MenuSelectedIndexGet);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[5] + r[0] * kItemSize + kItemValue);
    FEN_POP_RETURN(kR4 | kR5);
}

// The window manager's frame handler: opening, drawing, the interactive
// frame (keys, touched rows, scroll controls, the player's keys), the closing
// highlight, and the wait for the window to close.
FEN_FUNC(Ov9PairMenuUpdate) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kUpFrame;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kSlotObject);
    r[6] = static_cast<u32>(fen::LdS8(r, r[4] + kSlotId));
    r[7] = r[5] + kKoMenu;
    r[8] = fen::Ld32(r, r[5] + kKoPlayer);
    switch (fen::Ld32(r, r[5] + kPmState)) {
    case kStateOpening:
        FEN_CYCLES(2);
        r[0] = r[6];
        FEN_CALL(WindowOpenVeneer);
        if (r[0] == 0) break;
        fen::St32(r, r[5] + kPmState, kStateDrawing);
        [[fallthrough]];
    case kStateDrawing:
        FEN_CYCLES(4);
        FEN_DO(Draw(f, r, 1));
        fen::St8(r, r[5] + kPmDecided, 0);
        fen::St8(r, r[5] + kPmCancelled, 0);
        fen::St32(r, r[5] + kPmKeys, 0);
        if (fen::Ld32(r, r[5] + kKoFlags) & kMfNoInteraction) {
            fen::St32(r, r[5] + kPmState, kStateKept);
            fen::St8(r, r[5] + kPmDecided, 1);
            fen::St32(r, r[4] + kSlotResult, kResultDecided);
        } else {
            fen::St32(r, r[5] + kPmState, kStateInteractive);
            fen::St32(r, r[4] + kSlotResult, kResultRunning);
        }
        break;
    case kStateReopened:
        FEN_CYCLES(2);
        fen::St32(r, r[5] + kPmState, kStateDrawing);
        break;
    case kStateInteractive: {
        FEN_CYCLES(4);
        FEN_CALL(LidIsClosed);
        r[3] = r[0] == 0 ? 1 : 0;
        r[0] = r[7];
        r[1] = r[fen::SP] + kUpKeys;
        r[2] = r[fen::SP] + kUpTouch;
        FEN_CALL(MenuListInput);
        FEN_CYCLES(4);
        r[9] = r[0];
        if (fen::Ld32(r, r[fen::SP] + kUpKeys) == 0 && (fen::Ld32(r, r[5] + kKoFlags) & kMfTouchRows) != 0) {
            FEN_CYCLES(6);
            fen::OutArg(r, 0, 0);
            fen::OutArg(r, 1, 1);
            r[0] = r[7];
            r[1] = r[fen::SP] + kUpTouch;
            r[2] = fen::Ld32(r, kPmTouchRowPool);
            r[3] = 0;
            FEN_CALL(MenuListTouchRow);
            if (S(r[0]) >= 0) {
                FEN_CYCLES(4);
                r[1] = r[0];
                r[0] = r[7];
                FEN_CALL(MenuListSetIndex);
                r[9] = 1;
                fen::St32(r, r[fen::SP] + kUpKeys, fen::Ld32(r, r[fen::SP] + kUpKeys) | kInA);
            }
        }
        FEN_CYCLES(2);
        if (fen::Ld32(r, r[fen::SP] + kUpKeys) == 0) {
            r[0] = r[7];
            r[1] = r[fen::SP] + kUpKeys;
            r[2] = r[fen::SP] + kUpTouch;
            FEN_CALL(MenuListTouchFooter);
            r[9] |= r[0];
        }
        FEN_CYCLES(2);
        r[0] = r[7];
        FEN_CALL_NTH(MenuSelectedIndexGet, 1);
        r[2] = r[0];
        r[0] = r[7];
        r[1] = fen::Ld32(r, r[fen::SP] + kUpKeys);
        r[3] = 0;
        FEN_CALL(MenuListXyCallbacks);
        FEN_CYCLES(3);
        r[9] |= r[0];
        if (r[9] != 0) FEN_DO(Draw(f, r, 2));
        r[9] = fen::Ld32(r, r[fen::SP] + kUpKeys);
        if (r[9] & kInA) {
            FEN_CYCLES(3);
            r[0] = r[7];
            FEN_CALL_NTH(MenuSelectedIndexGet, 2);
            if (fen::Ld8(r, r[8] + kTpLocked) != 0 && r[0] != kPmLockedRow) {
                FEN_DO(Refuse(f, r, 1, 1));
            } else {
                r[0] = r[7];
                FEN_CALL(MenuListCanConfirm);
                if (r[0] != 0) {
                    if ((fen::Ld32(r, r[5] + kKoFlags) & kMfNoConfirmSound) == 0)
                        FEN_DO(Sound(f, r, kSoundConfirm, 2));
                    Finish(r, r[9], false);
                } else {
                    FEN_DO(Sound(f, r, kSoundRefused, 3));
                }
            }
        } else if (r[9] & kInB) {
            FEN_CYCLES(2);
            if (fen::Ld8(r, r[8] + kTpLocked) != 0) {
                FEN_DO(Refuse(f, r, 2, 4));
            } else {
                FEN_DO(Sound(f, r, kSoundCancel, 5));
                Finish(r, r[9], true);
            }
        } else {
            FEN_CYCLES(6);
            fen::OutArg(r, 0, r[fen::SP] + kUpRedraw);
            r[0] = r[8];
            r[1] = r[7];
            r[2] = r[9];
            r[3] = 0;
            FEN_CALL(Ov9PlayerStep);
            FEN_CYCLES(2);
            if (fen::Ld8(r, r[fen::SP] + kUpRedraw) != 0) FEN_DO(Draw(f, r, 3));
        }
        FEN_CYCLES(3);
        r[0] = r[6];
        r[1] = r[7];
        FEN_CALL(WindowCursorFromList);
        FEN_DO(Display(f, r, kDisplayPairList, r[8], 1));
        break;
    }
    case kStateClosing:
        FEN_CYCLES(2);
        r[0] = r[7];
        FEN_CALL(MenuListHighlightStep);
        if (r[0] != 0) break;
        fen::St32(r, r[5] + kPmState, kStateClosingDone);
        [[fallthrough]];
    case kStateClosingDone:
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[5] + kPmCancelled) == 0) {
            if (fen::Ld32(r, r[5] + kKoFlags) & kMfKeep) {
                FEN_DO(Draw(f, r, 4));
                fen::St32(r, r[4] + kSlotResult, kResultDecided);
                fen::St32(r, r[5] + kPmState, kStateKept);
                break;
            }
        } else if (fen::Ld8(r, r[5] + kPmKeepOnCancel) != 0) {
            fen::St32(r, r[5] + kPmState, kStateKept);
            break;
        }
        fen::St32(r, r[5] + kPmState, kStateLeaving);
        [[fallthrough]];
    case kStateLeaving:
        FEN_CYCLES(3);
        FEN_DO(Display(f, r, kDisplayNone, 0, 2));
        r[0] = r[6];
        FEN_CALL(WindowHide);
        if (r[0] == 0) break;
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kSlotResult, fen::Ld8(r, r[5] + kPmCancelled) != 0 ? kResultCancelled : kResultDecided);
        fen::St32(r, r[5] + kPmState, kStateClosed);
        break;
    default: break;
    }
    FEN_CYCLES(2);
    r[fen::SP] += kUpFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Draws every row with the label of the list on show (the second while the
// player plays), marked rows in their colour; then the menu's cursor and
// scroll marks.
FEN_FUNC(Ov9PairMenuDraw) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kSlotObject);
    r[6] = static_cast<u32>(fen::LdS8(r, r[4] + kSlotId));
    r[7] = (fen::Ld32(r, r[5] + kKoFlags) & kMfMarks) != 0 ? fen::Ld32(r, r[5] + kKoMarks) : 0;
    r[0] = r[6];
    FEN_CALL(WindowClearContent);
    for (r[8] = 0;; r[8]++) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, r[5] + kPmNamesA) + r[8] * kItemSize;
        FEN_CALL(MenuItemIsEnd);
        if (r[0] != 0) break;
        FEN_CYCLES(10);
        r[9] = r[7] != 0 && (fen::Ld8(r, r[7] + r[8]) & kMarkBit) != 0 ? kColourMarked : kColourRow;
        r[0] = r[5] + kKoMenu;
        r[1] = r[8];
        FEN_CALL(MenuListRowY);
        FEN_CYCLES(8);
        r[2] = r[0];
        r[3] = fen::Ld8(r, fen::Ld32(r, r[5] + kKoPlayer) + kTpPlaying) != 0 ? fen::Ld32(r, r[5] + kPmNamesB)
                                                                             : fen::Ld32(r, r[5] + kPmNamesA);
        r[3] += r[8] * kItemSize;
        fen::OutArg(r, 0, r[9]);
        r[0] = r[6];
        r[1] = kRowX;
        FEN_CALL(TextDrawStringB);
    }
    FEN_CYCLES(3);
    r[0] = r[5] + kKoMenu;
    r[1] = r[6];
    FEN_CALL(MenuListDrawFurniture);
    r[0] = r[6];
    FEN_CALL(WindowRewind);
    FEN_DO(Display(f, r, kDisplayPairList, fen::Ld32(r, r[5] + kKoPlayer), 1));
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
