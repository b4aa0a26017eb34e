// The message panel: a small window with one centred text while the attached
// player keeps running. START closes it; A, B, the directions and any touch
// only raise the player's lock notice with the refusal sound, and the
// player's own keys go on through its step. Every interactive frame tells
// overlay 1 that the panel shows.
#include "game/overlays/ov09/layout.h"

using namespace ov09;

namespace {
constexpr u32 kStateOpening = 0, kStateDrawing = 1, kStateInteractive = 2, kStateLeaving = 3, kStateClosed = 4;

// The creator's frame: two outgoing words, the template copy, the pixel rectangle.
constexpr u32 kCrTemplate = 8, kCrRect = kCrTemplate + kTplSize, kCrFrame = kCrRect + kRectSize;
// The update's frame: two outgoing words, the changed byte, the touch snapshot.
constexpr u32 kUpChanged = 8, kUpTouch = 12, kUpFrame = kUpTouch + kSnapshotSize;

constexpr u32 kRefusedKeys = kInA | kInB | kInDirections;

// ListFlagsPlaySound(flags of the kind object in r[5], n).
fen::Flow Sound(fen::Frame& f, u32* r, u32 n, u32 nth) {
    r[0] = fen::Ld32(r, r[5] + kKoFlags);
    r[1] = n;
    FEN_CALL_NTH(ListFlagsPlaySound, nth);
    return fen::Flow::Next;
}

// The lock notice on the player (r[7]).
fen::Flow Notice(fen::Frame& f, u32* r, u32 nth) {
    r[0] = r[7];
    FEN_CALL_NTH(Ov9PlayerShowLockNotice, nth);
    return fen::Flow::Next;
}

// Overlay 1's display entry: the panel shows with the player (r[7]).
fen::Flow Display(fen::Frame& f, u32* r, u32 nth) {
    r[0] = kDisplayPanel;
    r[1] = r[7];
    FEN_CALL_AT_NTH(kOv1DisplayEntry, nth);
    return fen::Flow::Next;
}

// (x + (x < 0)) >> 1: a signed halving that rounds toward zero.
u32 HalfTowardZero(u32 x) { return fen::Asr(x + (x >> 31), 1); }
} // namespace

// Formats the message once, sizes the window to it when the template leaves
// the size open (two tiles high), centres the text and opens the window;
// r0 = its id.
FEN_FUNC(Ov9PanelCreate) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kCrFrame;
    r[9] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg<u16>(r, f, 0);
    r[0] = kPnSize;
    r[1] = kWindowHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(8);
    r[4] = r[0];
    fen::St32(r, r[4] + kKoPlayer, r[7]);
    fen::St16(r, r[4] + kPnTextId, r[8]);
    fen::OutArg(r, 0, 0);
    r[0] = r[4] + kPnText;
    r[1] = kItemTextSize;
    r[2] = r[8];
    r[3] = fen::Ld32(r, kPnFormatPool);
    FEN_CALL(TextFormatById);
    r[0] = r[4] + kPnText;
    FEN_CALL(Veneer265a8);
    FEN_CYCLES(12);
    fen::St32(r, r[4] + kPnWidth, r[0]);
    r[8] = r[fen::SP] + kCrTemplate;
    if (r[9] != 0) {
        CopyWords(r, r[8], r[9], kTplSize);
        fen::St32(r, r[8] + kTplRoutine, fen::Ld32(r, kPnWord0Pool));
    } else {
        CopyWords(r, r[8], fen::Ld32(r, kPnTemplatePool), kTplSize);
    }
    fen::St32(r, r[8] + kTplObject, r[4]);
    if (fen::Ld8(r, r[8] + kTplWidth) == 0) {
        u32 rem;
        fen::St8(r, r[8] + kTplWidth, fen::DivS32(fen::Ld32(r, r[4] + kPnWidth) + 7, 8, &rem));
    }
    if (fen::Ld8(r, r[8] + kTplHeight) == 0) fen::St8(r, r[8] + kTplHeight, kPnHeight);
    if (r[5] & kMfAnchorX) fen::St8(r, r[8] + kTplX, fen::Ld8(r, r[8] + kTplX) - fen::Ld8(r, r[8] + kTplWidth));
    if (r[5] & kMfAnchorY) fen::St8(r, r[8] + kTplY, fen::Ld8(r, r[8] + kTplY) - fen::Ld8(r, r[8] + kTplHeight));

    FEN_CYCLES(12);
    r[0] = HalfTowardZero(fen::Ld8(r, r[8] + kTplWidth) * 8 - fen::Ld32(r, r[4] + kPnWidth));
    fen::St32(r, r[4] + kPnTextX, S(r[0]) < 0 ? 0 : r[0]);
    fen::St32(r, r[4] + kPnTextY, fen::Asr(fen::Ld8(r, r[8] + kTplHeight) * 8 - kPnLineHeight, 1));
    fen::St32(r, r[4] + kKoWord0, fen::Ld32(r, kPnWord0Pool));
    fen::St32(r, r[4] + kKoFlags, r[5]);
    if (r[6] != 0) {
        FEN_CYCLES(76);
        CopyWords(r, r[4] + kKoParams, r[6], kParamsSize);
    }
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kPnState, kStateOpening);
    r[0] = r[8];
    r[1] = kCreateMode;
    r[2] = 0;
    FEN_CALL(WindowCreate);
    FEN_CYCLES(2);
    r[9] = r[0];
    r[1] = r[fen::SP] + kCrRect;
    FEN_CALL(WindowGetPixelRect);
    FEN_CYCLES(8);
    fen::OutArg(r, 0, 1);
    fen::OutArg(r, 1, 1);
    r[0] = r[4] + kKoMenu;
    r[1] = r[5];
    r[2] = r[4] + kKoParams;
    r[3] = r[fen::SP] + kCrRect;
    FEN_CALL(MenuListInit);
    FEN_CYCLES(2);
    r[0] = r[9];
    r[fen::SP] += kCrFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// The object and the window go; overlay 1 is not told.
FEN_FUNC(Ov9PanelFree) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(SlotObjectById);
    FEN_CALL(MemFree);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(WindowClose);
    FEN_POP_RETURN(kR4);
}

// 0 once the panel has closed.
FEN_FUNC(Ov9PanelIsOpen) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[0] + kPnState) == kStateClosed ? 0 : 1;
    FEN_POP_RETURN(0);
}

// The window manager's frame handler: opening, the one drawing, the
// interactive frame, and the wait for the window to close.
FEN_FUNC(Ov9PanelUpdate) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kUpFrame;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kSlotObject);
    r[6] = static_cast<u32>(fen::LdS8(r, r[4] + kSlotId));
    r[7] = fen::Ld32(r, r[5] + kKoPlayer);
    switch (fen::Ld32(r, r[5] + kPnState)) {
    case kStateOpening:
        FEN_CYCLES(2);
        r[0] = r[6];
        FEN_CALL(WindowOpenVeneer);
        if (r[0] == 0) break;
        fen::St32(r, r[5] + kPnState, kStateDrawing);
        [[fallthrough]];
    case kStateDrawing:
        FEN_CYCLES(4);
        r[0] = r[6];
        FEN_CALL(WindowClearContent);
        r[0] = r[6];
        r[1] = fen::Ld32(r, r[5] + kPnTextX);
        r[2] = fen::Ld32(r, r[5] + kPnTextY);
        r[3] = r[5] + kPnText;
        FEN_CALL(TextDrawString);
        r[0] = r[6];
        FEN_CALL(WindowRewind);
        FEN_DO(Display(f, r, 1));
        FEN_CYCLES(3);
        fen::St32(r, r[5] + kPnState, kStateInteractive);
        fen::St32(r, r[4] + kSlotResult, kResultRunning);
        break;
    case kStateInteractive:
        FEN_CYCLES(3);
        FEN_CALL(LidIsClosed);
        if (r[0] != 0) {
            // No input sample this frame: the snapshot shows no touch.
            r[8] = 0;
            fen::St16(r, r[fen::SP] + kUpTouch, 0);
        } else {
            r[0] = r[fen::SP] + kUpTouch;
            r[1] = fen::Ld32(r, r[5] + kKoFlags);
            FEN_CALL(ListInputSample);
            r[8] = r[0];
        }
        FEN_CYCLES(3);
        if (r[8] & kRefusedKeys) {
            FEN_DO(Notice(f, r, 1));
            FEN_DO(Sound(f, r, kSoundRefused, 1));
        } else if (r[8] & kInStart) {
            FEN_DO(Sound(f, r, kSoundConfirm, 2));
            fen::St32(r, r[5] + kPnState, kStateLeaving);
        } else {
            r[0] = r[fen::SP] + kUpTouch;
            r[1] = kTouchPressed;
            r[2] = 0;
            FEN_CALL(TouchInRect);
            if (r[0] != 0) {
                FEN_DO(Sound(f, r, kSoundRefused, 3));
                FEN_DO(Notice(f, r, 2));
            } else {
                FEN_CYCLES(5);
                fen::OutArg(r, 0, r[fen::SP] + kUpChanged);
                r[0] = r[7];
                r[1] = r[5] + kKoMenu;
                r[2] = r[8];
                r[3] = 0;
                FEN_CALL(Ov9PlayerStep);
            }
        }
        FEN_DO(Display(f, r, 2));
        break;
    case kStateLeaving:
        FEN_CYCLES(2);
        r[0] = r[6];
        FEN_CALL(WindowHide);
        if (r[0] == 0) break;
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kSlotResult, kResultCancelled);
        fen::St32(r, r[5] + kPnState, kStateClosed);
        break;
    default: break;
    }
    FEN_CYCLES(2);
    r[fen::SP] += kUpFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
