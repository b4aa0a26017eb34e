// The track list window: a menu window with one row per track of the
// attached player, the current track in its own colour, the player's keys
// and touch buttons live while it is open, and a decision (A, or X on a row
// that can be chosen) or a cancel (B) that closes it. Every interactive frame
// tells overlay 1 that the track list shows.
#include "game/overlays/ov09/layout.h"

using namespace ov09;

namespace {
constexpr u32 kStateOpening = 0, kStateReopened = 1, kStateReady = 2, kStateDrawing = 3, kStateInteractive = 4,
              kStateClosing = 5, kStateLeaving = 6, kStateClosed = 7, kStateKept = 8;

// The creator's frame: two outgoing words, the template copy, the pixel
// rectangle, and the count and rows that the height routine may lower.
constexpr u32 kCrTemplate = 8, kCrRect = kCrTemplate + kTplSize, kCrCount = kCrRect + kRectSize,
              kCrRows = kCrCount + 4, kCrFrame = kCrRows + 4;
// The update's frame: two outgoing words, the keys word, the enabled and
// redraw bytes, the touch snapshot.
constexpr u32 kUpKeys = 8, kUpSelectable = 12, kUpRedraw = 13, kUpTouch = 16, kUpFrame = kUpTouch + kSnapshotSize;
// The draw routine's frame: one outgoing word, the text parameters, the row text.
constexpr u32 kDrParams = 8, kDrText = kDrParams + kParamBlockSize, kDrFrame = kDrText + kItemTextSize;

// Decided (cancelled = 0) or cancelled, with the frame's keys, as the update
// leaves it: r[4] = slot, r[5] = kind object.
void Finish(u32* r, u32 keys, bool cancelled) {
    fen::St8(r, r[5] + kTmDecided, 1);
    fen::St8(r, r[5] + kTmCancelled, cancelled ? 1 : 0);
    fen::St32(r, r[5] + kTmKeys, keys);
    fen::St32(r, r[4] + kSlotResult, cancelled ? kResultCancelled : kResultDecided);
    fen::St32(r, r[5] + kTmState, kStateClosing);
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

// Ov9TrackMenuDraw(slot in r[4]).
fen::Flow Draw(fen::Frame& f, u32* r, u32 nth) {
    r[0] = r[4];
    FEN_CALL_NTH(Ov9TrackMenuDraw, nth);
    return fen::Flow::Next;
}

// Overlay 1's display entry.
fen::Flow Display(fen::Frame& f, u32* r, u32 what, u32 player, u32 nth) {
    r[0] = what;
    r[1] = player;
    FEN_CALL_AT_NTH(kOv1DisplayEntry, nth);
    return fen::Flow::Next;
}
} // namespace

// Formats the titles into the names buffer, sizes the window from them when
// the template leaves the size open, starts the cursor on the current track
// and opens the window; r0 = its id.
FEN_FUNC(Ov9TrackMenuCreate) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kCrFrame;
    r[9] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = 0;
    for (r[1] = fen::Ld32(r, r[7] + kTpEntries); fen::Ld16(r, r[1] + kTeTitle) != 0; r[1] += kTeSize) {
        FEN_CYCLES(4);
        r[0]++;
    }
    FEN_CYCLES(5);
    fen::St32(r, r[fen::SP] + kCrCount, r[0]);
    r[0] = (r[0] + 1) * kItemSize;
    r[1] = kWindowHeapKind;
    FEN_CALL_NTH(MemAlloc, 1);
    r[8] = r[0];
    r[11] = fen::Ld32(r, r[7] + kTpEntries);
    for (r[10] = 0; S(r[10]) < S(fen::Ld32(r, r[fen::SP] + kCrCount)); r[10]++, r[11] += kTeSize) {
        FEN_CYCLES(12);
        fen::OutArg(r, 0, 0);
        r[0] = r[8] + r[10] * kItemSize;
        r[1] = kItemTextSize;
        r[2] = fen::Ld16(r, r[11] + kTeTitle);
        r[3] = fen::Ld32(r, kTmFormatPool);
        FEN_CALL(TextFormatById);
        fen::St32(r, r[8] + r[10] * kItemSize + kItemValue, fen::Ld16(r, r[11] + kTeSound));
    }
    FEN_CYCLES(6);
    fen::St8(r, r[8] + r[10] * kItemSize + kItemText, 0);
    fen::St32(r, r[8] + r[10] * kItemSize + kItemValue, fen::Ld16(r, r[11] + kTeSound));

    r[0] = kTmSize;
    r[1] = kWindowHeapKind;
    FEN_CALL_NTH(MemAlloc, 2);
    r[4] = r[0];
    fen::St32(r, r[4] + kKoPlayer, r[7]);
    r[0] = r[7];
    FEN_CALL(Ov9PlayerResetTimers);
    FEN_CYCLES(12);
    if (r[9] != 0) {
        CopyWords(r, r[fen::SP] + kCrTemplate, r[9], kTplSize);
        fen::St32(r, r[fen::SP] + kCrTemplate + kTplRoutine, fen::Ld32(r, kTmWord0Pool));
    } else {
        CopyWords(r, r[fen::SP] + kCrTemplate, fen::Ld32(r, kTmTemplatePool), kTplSize);
        r[5] |= kMfDefaultAnchors;
    }
    r[5] |= kMfTrackList;
    fen::St32(r, r[fen::SP] + kCrTemplate + kTplObject, r[4]);

    if (fen::Ld8(r, r[fen::SP] + kCrTemplate + kTplWidth) == 0) {
        FEN_CYCLES(3);
        r[10] = 0;
        for (r[11] = r[8];; r[11] += kItemSize) {
            FEN_CYCLES(5);
            r[0] = r[11];
            FEN_CALL_NTH(MenuItemIsEnd, 1);
            if (r[0] != 0) break;
            r[0] = r[11];
            FEN_CALL(Veneer265a8);
            if (S(r[0]) > S(r[10])) r[10] = r[0];
        }
        FEN_CYCLES(4);
        r[0] = r[5];
        r[1] = r[6];
        r[2] = r[10] + kSizingMargin;
        FEN_CALL(MenuListWidthTiles);
        fen::St8(r, r[fen::SP] + kCrTemplate + kTplWidth, r[0]);
    }

    // The rows as they are drawn, and the current track's position among them.
    FEN_CYCLES(3);
    r[10] = 0;
    for (r[11] = 0;; r[11]++) {
        FEN_CYCLES(6);
        r[0] = r[8] + r[11] * kItemSize;
        FEN_CALL_NTH(MenuItemIsEnd, 2);
        if (r[0] != 0) break;
        if (r[11] == fen::Ld32(r, r[7] + kTpCurrent)) r[10] = r[11];
    }
    FEN_CYCLES(8);
    fen::St32(r, r[fen::SP] + kCrCount, r[11]);
    r[0] = fen::InArg(r, f, 0);
    fen::St32(r, r[fen::SP] + kCrRows, S(r[0]) <= 0 ? r[11] : r[0]);
    r[0] = r[5];
    r[1] = r[6];
    r[2] = r[fen::SP] + kCrCount;
    r[3] = r[fen::SP] + kCrRows;
    FEN_CALL(MenuListHeightTiles);
    FEN_CYCLES(12);
    if (fen::Ld8(r, r[fen::SP] + kCrTemplate + kTplHeight) == 0)
        fen::St8(r, r[fen::SP] + kCrTemplate + kTplHeight, r[0]);
    r[1] = r[fen::SP] + kCrTemplate;
    if (r[5] & kMfAnchorX) fen::St8(r, r[1] + kTplX, fen::Ld8(r, r[1] + kTplX) - fen::Ld8(r, r[1] + kTplWidth));
    if (r[5] & kMfAnchorY) fen::St8(r, r[1] + kTplY, fen::Ld8(r, r[1] + kTplY) - fen::Ld8(r, r[1] + kTplHeight));

    fen::St32(r, r[4] + kKoWord0, fen::Ld32(r, kTmWord0Pool));
    fen::St32(r, r[4] + kKoFlags, r[5]);
    if (r[6] != 0) {
        FEN_CYCLES(76);
        CopyWords(r, r[4] + kKoParams, r[6], kParamsSize);
    }
    FEN_CYCLES(12);
    fen::St32(r, r[4] + kKoCursor, r[10]);
    fen::St32(r, r[4] + kTmNames, r[8]);
    fen::St32(r, r[4] + kTmState, kStateOpening);
    fen::St8(r, r[4] + kTmDecided, 0);
    fen::St8(r, r[4] + kTmCancelled, 0);
    fen::St8(r, r[fen::SP] + kCrTemplate + kTplLayer, 0);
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
    fen::OutArg(r, 1, fen::Ld32(r, r[fen::SP] + kCrRows));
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
FEN_FUNC(Ov9TrackMenuReopen) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(10);
    r[4] = r[0];
    fen::St32(r, r[4] + kTmState, kStateReopened);
    fen::St8(r, r[4] + kTmDecided, 0);
    fen::St8(r, r[4] + kTmCancelled, 0);
    fen::St32(r, r[4] + kKoFlags, fen::Ld32(r, r[4] + kKoFlags) & ~kMfNoInteraction);
    r[0] = r[4] + kKoMenu;
    FEN_CALL(MenuListTouchReset);
    FEN_POP_RETURN(kR4);
}

// Closes the list as decided, without its closing highlight.
FEN_FUNC(Ov9TrackMenuClose) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(5);
    r[4] = r[0];
    fen::St8(r, r[4] + kTmDecided, 1);
    fen::St8(r, r[4] + kTmCancelled, 0);
    r[0] = r[5];
    r[1] = kResultDecided;
    FEN_CALL(WindowSlotWordSet);
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = r[4] + kKoMenu;
    FEN_CALL(WindowCursorFromList);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kTmState, kStateClosing);
    FEN_POP_RETURN(kR4 | kR5);
}

// Overlay 1 stops showing the list; the names, the object and the window go.
FEN_FUNC(Ov9TrackMenuFree) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(3);
    r[4] = r[0];
    FEN_DO(Display(f, r, kDisplayNone, 0, 1));
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4] + kTmNames);
    FEN_CALL_NTH(MemFree, 1);
    r[0] = r[4];
    FEN_CALL_NTH(MemFree, 2);
    r[0] = r[5];
    FEN_CALL(WindowClose);
    FEN_POP_RETURN(kR4 | kR5);
}

// 0 once the list is closed or kept on screen finished.
FEN_FUNC(Ov9TrackMenuIsOpen) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[0] + kTmState);
    r[0] = r[0] == kStateClosed || r[0] == kStateKept ? 0 : 1;
    FEN_POP_RETURN(0);
}

// 0 while undecided, -1 when cancelled, else the row under the cursor.
FEN_FUNC(Ov9TrackMenuResult) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[0] + kTmDecided) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(0);
    }
    if (fen::Ld8(r, r[0] + kTmCancelled) != 0) {
        r[0] = 0xFFFFFFFF;
        FEN_POP_RETURN(0);
    }
    r[0] += kKoMenu;
    FEN_CALL(MenuSelectedIndexGet);
    FEN_POP_RETURN(0);
}

// The window manager's frame handler: opening, drawing, the interactive
// frame (keys, touched rows, scroll controls, the player's touch buttons and
// keys), the closing highlight, and the wait for the window to close.
FEN_FUNC(Ov9TrackMenuUpdate) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kUpFrame;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kSlotObject);
    r[6] = static_cast<u32>(fen::LdS8(r, r[4] + kSlotId));
    r[7] = r[5] + kKoMenu;
    r[8] = fen::Ld32(r, r[5] + kKoPlayer);
    switch (fen::Ld32(r, r[5] + kTmState)) {
    case kStateOpening:
        FEN_CYCLES(2);
        r[0] = r[6];
        FEN_CALL(WindowOpenVeneer);
        if (r[0] == 0) break;
        fen::St32(r, r[5] + kTmState, kStateReady);
        [[fallthrough]];
    case kStateReady:
        FEN_CYCLES(2);
        fen::St32(r, r[5] + kTmState, kStateDrawing);
        [[fallthrough]];
    case kStateDrawing:
        FEN_CYCLES(4);
        FEN_DO(Draw(f, r, 1));
        fen::St8(r, r[5] + kTmDecided, 0);
        fen::St8(r, r[5] + kTmCancelled, 0);
        fen::St32(r, r[5] + kTmKeys, 0);
        if (fen::Ld32(r, r[5] + kKoFlags) & kMfNoInteraction) {
            fen::St32(r, r[5] + kTmState, kStateKept);
            fen::St8(r, r[5] + kTmDecided, 1);
            fen::St32(r, r[4] + kSlotResult, kResultDecided);
        } else {
            fen::St32(r, r[5] + kTmState, kStateInteractive);
            fen::St32(r, r[4] + kSlotResult, kResultRunning);
        }
        break;
    case kStateReopened:
        FEN_CYCLES(2);
        fen::St32(r, r[5] + kTmState, kStateReady);
        break;
    case kStateInteractive: {
        FEN_CYCLES(4);
        FEN_CALL_NTH(LidIsClosed, 1);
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
            r[2] = fen::Ld32(r, kTmTouchRowPool);
            r[3] = 0;
            FEN_CALL(MenuListTouchRow);
            if (S(r[0]) >= 0) {
                FEN_CYCLES(4);
                r[1] = r[0];
                r[0] = r[7];
                FEN_CALL_NTH(MenuListSetIndex, 1);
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
        if (fen::Ld32(r, r[fen::SP] + kUpKeys) == 0) {
            r[0] = r[8];
            r[1] = r[7];
            r[2] = 0;
            r[3] = r[fen::SP] + kUpTouch;
            FEN_CALL(Ov9PlayerTouchButtons);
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
        FEN_CYCLES(2);
        r[9] |= r[0];
        if (r[9] != 0) FEN_DO(Draw(f, r, 2));
        r[0] = r[7];
        FEN_CALL_NTH(MenuSelectedIndexGet, 2);
        FEN_CYCLES(4);
        fen::St32(r, r[8] + kTpChosen, r[0]);
        r[9] = fen::Ld32(r, r[fen::SP] + kUpKeys);
        if (r[9] & kInA) {
            FEN_CYCLES(2);
            if (fen::Ld8(r, r[8] + kTpLocked) != 0) {
                FEN_DO(Refuse(f, r, 1, 1));
            } else {
                r[0] = r[7];
                FEN_CALL_NTH(MenuListCanConfirm, 1);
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
            FEN_CYCLES(8);
            r[0] = r[7];
            FEN_CALL_NTH(MenuListCanConfirm, 2);
            fen::St8(r, r[fen::SP] + kUpSelectable, r[0]);
            fen::OutArg(r, 0, r[fen::SP] + kUpRedraw);
            r[0] = r[8];
            r[1] = r[7];
            r[2] = r[9];
            r[3] = r[fen::SP] + kUpSelectable;
            FEN_CALL(Ov9PlayerStep);
            FEN_CYCLES(3);
            if (fen::Ld8(r, r[fen::SP] + kUpSelectable) == 1) {
                r[0] = r[7];
                r[1] = fen::Ld32(r, r[8] + kTpChosen);
                FEN_CALL_NTH(MenuListSetIndex, 2);
                Finish(r, r[9], false);
            }
            if (fen::Ld8(r, r[fen::SP] + kUpRedraw) != 0) FEN_DO(Draw(f, r, 3));
        }
        FEN_CYCLES(3);
        r[0] = r[6];
        r[1] = r[7];
        FEN_CALL(WindowCursorFromList);
        FEN_DO(Display(f, r, kDisplayTrackList, r[8], 1));
        break;
    }
    case kStateClosing:
        FEN_CYCLES(2);
        r[0] = r[7];
        FEN_CALL(MenuListHighlightStep);
        if (r[0] != 0) break;
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[5] + kTmCancelled) == 0 && (fen::Ld32(r, r[5] + kKoFlags) & kMfKeep) != 0) {
            FEN_DO(Draw(f, r, 4));
            fen::St32(r, r[5] + kTmState, kStateKept);
            break;
        }
        fen::St32(r, r[5] + kTmState, kStateLeaving);
        [[fallthrough]];
    case kStateLeaving:
        FEN_CYCLES(3);
        FEN_DO(Display(f, r, kDisplayNone, 0, 2));
        r[0] = r[6];
        FEN_CALL(WindowHide);
        if (r[0] == 0) break;
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kSlotResult, fen::Ld8(r, r[5] + kTmCancelled) != 0 ? kResultCancelled : kResultDecided);
        fen::St32(r, r[5] + kTmState, kStateClosed);
        break;
    default: break;
    }
    FEN_CYCLES(2);
    r[fen::SP] += kUpFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Draws the visible rows ("<number> <title>") in their colours: the current
// track, then marked rows, then the rest; then the menu's cursor and scroll
// marks.
FEN_FUNC(Ov9TrackMenuDraw) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kDrFrame;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kSlotObject);
    r[6] = static_cast<u32>(fen::LdS8(r, r[4] + kSlotId));
    r[0] = r[5] + kKoMenu;
    FEN_CALL(MenuListPageFirstIndex);
    r[7] = r[0];
    r[0] = r[5] + kKoMenu;
    FEN_CALL(MenuListRowsGet);
    FEN_CYCLES(4);
    r[8] = r[0];
    r[9] = (fen::Ld32(r, r[5] + kKoFlags) & kMfMarks) != 0 ? fen::Ld32(r, r[5] + kKoMarks) : 0;
    r[0] = r[6];
    FEN_CALL(WindowClearContent);
    r[0] = r[fen::SP] + kDrParams;
    FEN_CALL(ParamBlockInit);
    for (r[10] = 0; S(r[10]) < S(r[8]); r[10]++) {
        FEN_CYCLES(16);
        r[11] = r[7] + r[10];
        if (r[11] == fen::Ld32(r, fen::Ld32(r, r[5] + kKoPlayer) + kTpCurrent))
            r[0] = kColourCurrent;
        else if (r[9] != 0 && (fen::Ld8(r, r[9] + r[11]) & kMarkBit) != 0)
            r[0] = kColourMarked;
        else
            r[0] = kColourRow;
        fen::St32(r, r[fen::SP] + kDrParams + 36, r[11] + 1);
        fen::St32(r, r[fen::SP] + kDrParams + 56, fen::Ld32(r, r[5] + kTmNames) + r[11] * kItemSize);
        r[11] = r[0];
        fen::OutArg(r, 0, r[fen::SP] + kDrParams);
        r[0] = r[fen::SP] + kDrText;
        r[1] = kItemTextSize;
        r[2] = kTmRowText;
        r[3] = fen::Ld32(r, kTmRowFormatPool);
        FEN_CALL(TextFormatById);
        r[0] = r[5] + kKoMenu;
        r[1] = r[10];
        FEN_CALL(MenuListRowY);
        FEN_CYCLES(5);
        fen::OutArg(r, 0, r[11]);
        r[2] = r[0];
        r[0] = r[6];
        r[1] = kRowX;
        r[3] = r[fen::SP] + kDrText;
        FEN_CALL(TextDrawStringB);
    }
    FEN_CYCLES(3);
    r[0] = r[5] + kKoMenu;
    r[1] = r[6];
    FEN_CALL(MenuListDrawFurniture);
    r[0] = r[6];
    FEN_CALL(WindowRewind);
    FEN_DO(Display(f, r, kDisplayTrackList, fen::Ld32(r, r[5] + kKoPlayer), 1));
    r[fen::SP] += kDrFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
