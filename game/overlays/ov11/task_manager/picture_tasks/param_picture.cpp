// The backdrop that shows a picture named by a record handed to its start
// routine: faded in, shown, and switched to another picture through a closing
// fade while it runs; closed through a last fade before the manager frees it.
#include "game/overlays/ov11/task_manager/picture_tasks/picture_layout.h"

using namespace ov11pictures;

namespace {
constexpr u32 kTaskHeap = 15;
constexpr u32 kFadeFrames = 16;
constexpr u32 kNoMapKind = 0xFFFFFFFF, kBackdropRecord = 1, kBackdropScreen = 1;
// Display settings mask bits of screen 1 for a picture without its second or first file.
constexpr u32 kMaskScreen = 1, kMaskNoSecondFile = 2, kMaskNoFirstFile = 3;

// States.
constexpr u32 kClosingForChange = 0, kIdle = 1, kLoadPending = 2, kLoaded = 3, kOpening = 4, kShown = 5,
              kClosingForGood = 6, kClosed = 7;

inline u32 Block(u32* r) { return fen::Ld32(r, kParamBlockPool); }
} // namespace

// Starts the backdrop with the picture record r0, or, when it already runs
// (or another request waits), makes the record its next picture.
FEN_FUNC(ParamPictureStart) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, kParamDescriptorPool);
    FEN_CALL(TaskRequest);
    FEN_CYCLES(3);
    r[1] = Block(r);
    if (r[0] != 0) {
        fen::St32(r, r[1] + kBlockStartRecord, r[4]);
        FEN_POP_RETURN(kR4);
    }
    r[0] = fen::Ld32(r, r[1] + kBlockObject);
    if (r[0] != 0 && fen::Ld32(r, r[0] + kPpShown) != r[4]) fen::St32(r, r[0] + kPpPending, r[4]);
    FEN_POP_RETURN(kR4);
}

// Creates the object, starts the fade and takes the start record as the first picture.
FEN_FUNC(ParamPictureCreate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Block(r);
    r[0] = kPpSize;
    r[1] = kTaskHeap;
    FEN_CALL(MemAlloc);
    fen::St32(r, r[4] + kBlockObject, r[0]);
    FEN_CALL(ParamPictureReset);
    FEN_CYCLES(2);
    r[0] = kFadeFrames;
    FEN_CALL(ScriptCmdFadeFlip);
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, r[4] + kBlockObject);
    fen::St32(r, r[0] + kPpPending, fen::Ld32(r, r[4] + kBlockStartRecord));
    fen::St8(r, r[0] + kPpClose, 0);
    fen::St32(r, r[0] + kPpState, kClosingForChange);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Frees the object once the last fade is over (or at once when forced);
// otherwise only asks the backdrop to close.
FEN_FUNC(ParamPictureRelease) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Block(r);
    r[1] = fen::Ld32(r, r[4] + kBlockObject);
    if (r[0] == 0 && fen::Ld32(r, r[1] + kPpState) != kClosed) {
        fen::St8(r, r[1] + kPpClose, 1);
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(ParamPictureReset);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4] + kBlockObject);
    FEN_CALL(MemFree);
    fen::St32(r, r[4] + kBlockObject, 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Back to the idle state with nothing shown: the scene's display set-up is
// restored and the picture's layer closed and freed.
FEN_FUNC(ParamPictureReset) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = Block(r);
    r[4] = fen::Ld32(r, r[5] + kBlockObject);
    fen::St8(r, r[4] + kPpDrawn, 0);
    fen::St32(r, r[4] + kPpState, kIdle);
    fen::St8(r, r[4] + kPpBusy, 1);
    r[0] = kNoMapKind;
    FEN_CALL(SpritePrioOverride2Set);
    FEN_CYCLES(2);
    r[0] = kBackdropRecord;
    FEN_CALL(Ov11Record84Op);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[5] + kBlockLayer);
    if (r[0] != 0) {
        FEN_CALL(MapLayerClose);
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, r[5] + kBlockLayer);
        FEN_CALL(MemFree);
        fen::St32(r, r[5] + kBlockLayer, 0);
    }
    fen::St32(r, r[4] + kPpPending, 0);
    FEN_POP_RETURN(kR4 | kR5);
}

// The backdrop's state machine: waits for fades, takes up the next picture
// or the close request, and rests with busy 0 when nothing is pending.
FEN_FUNC(ParamPictureUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, Block(r) + kBlockObject);
    switch (fen::Ld32(r, r[4] + kPpState)) {
    case kClosingForChange:
        FEN_CALL_NTH(ScriptCmdFadesBusy, 1);
        if (r[0] != 0) {
            fen::St8(r, r[4] + kPpBusy, 1);
            break;
        }
        fen::St32(r, r[4] + kPpState, kIdle);
        [[fallthrough]];
    case kIdle:
        FEN_CALL_NTH(ScriptCmdFadesBusy, 2);
        FEN_CYCLES(4);
        if (r[0] != 0) {
            fen::St8(r, r[4] + kPpBusy, 1);
        } else if (fen::Ld8(r, r[4] + kPpClose) != 0) {
            r[0] = kFadeFrames;
            FEN_CALL_NTH(Ov11CallWithObj1, 1);
            fen::St8(r, r[4] + kPpBusy, 1);
            fen::St32(r, r[4] + kPpState, kClosingForGood);
        } else if (fen::Ld32(r, r[4] + kPpPending) == 0) {
            fen::St8(r, r[4] + kPpBusy, 0);
        } else {
            FEN_CYCLES(4);
            fen::St32(r, r[4] + kPpShown, fen::Ld32(r, r[4] + kPpPending));
            fen::St8(r, r[4] + kPpBusy, 1);
            fen::St32(r, r[4] + kPpPending, 0);
            fen::St32(r, r[4] + kPpState, kLoadPending);
        }
        break;
    case kOpening:
        FEN_CALL_NTH(ScriptCmdFadesBusy, 3);
        if (r[0] != 0) {
            fen::St8(r, r[4] + kPpBusy, 1);
            break;
        }
        fen::St32(r, r[4] + kPpState, kShown);
        [[fallthrough]];
    case kShown:
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[4] + kPpClose) == 0 && fen::Ld32(r, r[4] + kPpPending) == 0) {
            fen::St8(r, r[4] + kPpBusy, 0);
        } else {
            r[0] = kFadeFrames;
            FEN_CALL_NTH(Ov11CallWithObj1, 2);
            fen::St32(r, r[4] + kPpState, kClosingForChange);
            fen::St8(r, r[4] + kPpBusy, 1);
        }
        break;
    case kClosingForGood:
        FEN_CALL_NTH(ScriptCmdFadesBusy, 4);
        if (r[0] != 0) break;
        fen::St32(r, r[4] + kPpState, kClosed);
        [[fallthrough]];
    case kClosed: fen::St8(r, r[4] + kPpBusy, 0); break;
    default: break; // the load and the draw routine move on from states 2 and 3
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// Scrolls the loaded picture into place and starts its opening fade.
FEN_FUNC(ParamPictureDraw) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = Block(r);
    r[4] = fen::Ld32(r, r[5] + kBlockObject);
    if (fen::Ld32(r, r[4] + kPpState) == kLoaded) {
        fen::St8(r, r[4] + kPpBusy, 1);
        r[0] = fen::Ld32(r, r[5] + kBlockLayer);
        FEN_CALL(MapLayerUpdate);
        FEN_CYCLES(2);
        r[0] = kBackdropScreen;
        FEN_CALL(DisplayLayersReset);
        FEN_CYCLES(3);
        fen::St8(r, r[4] + kPpDrawn, 1);
        r[0] = kFadeFrames;
        FEN_CALL(Ov11CallWithObj);
        fen::St32(r, r[4] + kPpState, kOpening);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// Copies the drawn layer to the display; a picture without one of its files
// leaves that plane out through the display mask.
FEN_FUNC(ParamPictureFlush) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = Block(r);
    r[4] = fen::Ld32(r, r[5] + kBlockObject);
    if (fen::Ld8(r, r[4] + kPpDrawn) == 0 || fen::Ld32(r, r[5] + kBlockLayer) == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(3);
    if (fen::Ld32(r, fen::Ld32(r, r[4] + kPpShown) + kPictureSecondFile) == 0) {
        r[0] = kMaskScreen;
        r[1] = kMaskNoSecondFile;
        FEN_CALL_NTH(DispSettingSetMaskBit, 1);
    }
    FEN_CYCLES(3);
    if (fen::Ld32(r, fen::Ld32(r, r[4] + kPpShown) + kPictureFirstFile) == 0) {
        r[0] = kMaskScreen;
        r[1] = kMaskNoFirstFile;
        FEN_CALL_NTH(DispSettingSetMaskBit, 2);
    }
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[5] + kBlockLayer);
    FEN_CALL(MapLayerCommit);
    fen::St8(r, r[4] + kPpDrawn, 0);
    FEN_POP_RETURN(kR4 | kR5);
}
