// Object records: an animated display object bound to a loaded resource,
// playing one sequence of frames of one of its groups; set-up from the
// resource's data and the small accessors the owners call.
#include "game/declarations/main.h"
#include "game/main/objects/layout.h"
#include "runtime/kit.h"

using namespace objects;

namespace {
using fen::s32;

constexpr u32 kTablePool = 0x0201C414, kResIdForwardPool = 0x0201D10C, kAttrMaskPool = 0x0201D16C;
constexpr u32 kAttrModeShift = 10;
// Set-up's stack arguments: palette, random mask, loop, target.
constexpr u32 kSetupPalette = 0, kSetupMask = 1, kSetupLoop = 2, kSetupTarget = 3;
// ObjRecInitFromRes's: base first, then the same four.
constexpr u32 kInitBase = 0, kInitPalette = 1, kInitMask = 2, kInitLoop = 3, kInitTarget = 4;

inline u32 GroupAt(u32* r, u32 anim, u32 group) { return fen::Ld32(r, anim + kAnimGroups) + group * kGroupSize; }
// Point i of the current image: the frame offset added, (99, 99) kept as it is.
inline void PointOf(u32* r, u32 rec, u32 i, u32 out) {
    const u32 p = fen::Ld32(r, rec + kObjPoints) + fen::LdS16(r, rec + kObjImage) * kPointSize + i * kPointStride;
    const u32 x = fen::LdS16(r, p), y = fen::LdS16(r, p + 2);
    if (x == kNoPoint && y == kNoPoint) {
        fen::St16(r, out, kNoPoint);
        fen::St16(r, out + 2, kNoPoint);
    } else {
        fen::St16(r, out, fen::Ld16(r, rec + kObjOffsetX) + x);
        fen::St16(r, out + 2, fen::Ld16(r, rec + kObjOffsetY) + y);
    }
}
} // namespace

// Binds a record to a data header: counters, flags, tables, and the frame list
// of sequence s of group g (of group 0 unless the resource is grouped).
FEN_FUNC(ObjRecInitFromRes) {
    FEN_CYCLES(20);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[12] = fen::InArg(r, f, kInitMask);
    fen::St16(r, r[4] + kObjState, 0);
    fen::St16(r, r[4] + kObjFrameTime, 0);
    fen::St16(r, r[4] + kObjDelayMask, r[12]);
    fen::St16(r, r[4] + kObjDelay, fen::Ld16(r, r[4] + kObjDelayMask));
    fen::St16(r, r[4] + kObjElapsed, 0);
    fen::St16(r, r[4] + kObjStep, 1);
    fen::St16(r, r[4] + kObjState, fen::InArg<fen::u8>(r, f, kInitLoop) != 0 ? kStateLive | kStateLoop : kStateLive);
    r[8] = fen::Ld32(r, r[5] + kDataAnim);
    if (static_cast<s32>(r[7]) >= static_cast<s32>(fen::Ld16(r, GroupAt(r, r[8], r[6]) + kGroupCount))) r[7] = 0;
    FEN_CYCLES(24);
    fen::St16(r, r[4] + kObjOffsetX, 0);
    fen::St16(r, r[4] + kObjOffsetY, 0);
    fen::St16(r, r[4] + kObjBase, fen::InArg(r, f, kInitBase));
    fen::St16(r, r[4] + kObjImage, kNoImage);
    fen::St16(r, r[4] + kObjShown, kNoImage);
    fen::St32(r, r[4] + kObjFlags, 0);
    fen::St32(r, r[4] + kObjFlagsSeen, 0);
    fen::St16(r, r[4] + kObjElapsed, 0);
    fen::St16(r, r[4] + kObjGroup, r[6]);
    fen::St16(r, r[4] + kObjSequence, r[7]);
    fen::St32(r, r[4] + kObjImages, fen::Ld32(r, r[8] + kAnimImages));
    r[12] = fen::Ld32(r, r[5] + kDataImage);
    fen::St32(r, r[4] + kObjCells, r[12] != 0 ? fen::Ld32(r, r[12] + kImageCells) : 0);
    fen::St32(r, r[4] + kObjImageData, r[12] != 0 ? fen::Ld32(r, r[12] + kImageData) : 0);
    r[0] = r[12] != 0 ? fen::Ld16(r, r[12] + kImageFormat) : fen::Ld16(r, r[8] + kAnimFlags);
    fen::St16(r, r[4] + kObjFormat, r[0] & 1);
    fen::St32(r, r[4] + kObjPoints, fen::Ld32(r, r[8] + kAnimPoints));
    fen::St8(r, r[4] + kObjPalette, fen::InArg(r, f, kInitPalette));
    fen::St8(r, r[4] + kObjTarget, fen::InArg(r, f, kInitTarget));
    if (fen::Ld8(r, r[5] + kDataKind) == kKindGrouped) {
        FEN_CYCLES(10);
        fen::St16(r, r[4] + kObjCount, fen::Ld16(r, r[8] + kAnimGroupCount));
        r[0] = GroupAt(r, r[8], r[6]);
    } else {
        FEN_CYCLES(8);
        r[0] = GroupAt(r, r[8], 0);
        fen::St16(r, r[4] + kObjCount, fen::Ld16(r, r[0] + kGroupCount));
    }
    fen::St16(r, r[4] + kObjLoopFrame, fen::Ld16(r, r[0] + kGroupLoopFrame));
    r[0] = fen::Ld32(r, fen::Ld32(r, r[0] + kGroupSequences) + fen::Lsl(r[7], 2));
    fen::St32(r, r[4] + kObjFirstFrame, r[0]);
    fen::St32(r, r[4] + kObjNextFrame, r[0]);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Binds a record to the resource of its id and starts sequence a (kinds 0, 2,
// 3), or sequence b of group a when the resource has that group.
FEN_FUNC(ObjRecSetup) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 20;
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[0] = fen::LdS16(r, r[4] + kObjResource);
    FEN_CALL(ResKindById);
    FEN_CYCLES(4);
    if (r[0] == 0 || r[0] == 2 || r[0] == kKindPolygon) {
        r[8] = 0;    // group
        r[9] = r[5]; // sequence
    } else {
        FEN_CYCLES(4);
        r[0] = fen::LdS16(r, r[4] + kObjResource);
        r[1] = r[5];
        FEN_CALL(ResGroupCheck);
        FEN_CYCLES(3);
        r[8] = r[0] != 0 ? r[5] : 0;
        r[9] = r[6];
    }
    FEN_CYCLES(14);
    r[0] = r[4];
    FEN_CALL(ObjRecDataHeader);
    fen::OutArg(r, kInitBase, r[7]);
    fen::OutArg(r, kInitPalette, fen::InArg<fen::u8>(r, f, kSetupPalette));
    fen::OutArg(r, kInitMask, fen::InArg(r, f, kSetupMask));
    fen::OutArg(r, kInitLoop, fen::InArg<fen::u8>(r, f, kSetupLoop));
    fen::OutArg(r, kInitTarget, fen::InArg<fen::u8>(r, f, kSetupTarget));
    r[1] = r[0];
    r[0] = r[4];
    r[2] = r[8];
    r[3] = r[9];
    FEN_CALL(ObjRecInitFromRes);
    r[fen::SP] += 20;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// The record's data header: the override record's, or its resource's.
FEN_FUNC(ObjRecDataHeader) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, r[0] + kObjHeaderOverride);
    if (r[1] != 0) {
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, r[1] + kDataImage);
        FEN_RETURN_LR();
    }
    FEN_CYCLES(7);
    r[1] = fen::Ld32(r, fen::Ld32(r, kTablePool));
    r[0] = fen::Ld32(r, r[1] + fen::LdS16(r, r[0] + kObjResource) * kResEntrySize + kResContent);
    FEN_RETURN_LR();
}

// Sets a record up and shows the first frame of its sequence at once.
FEN_FUNC(ObjRecSetupAndStart) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    for (u32 i = 0; i < 4; i++) fen::OutArg(r, i, fen::InArg(r, f, i));
    FEN_CALL(ObjRecSetup);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = fen::Ld32(r, r[4] + kObjNextFrame);
    FEN_CALL(ObjRecApplyFrame);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4);
}

// Makes the next display update upload the palette again.
FEN_FUNC(ObjRecForcePaletteReload) {
    FEN_CYCLES(4);
    fen::St8(r, r[0] + kObjPaletteLoaded, fen::Ld8(r, r[0] + kObjPalette) + 1);
    FEN_RETURN_LR();
}

// One reference point (0..3) of the current image, offset by the frame offset.
FEN_FUNC(ObjRecFn1cf90) {
    FEN_CYCLES(8);
    fen::St16(r, r[0], 0);
    fen::St16(r, r[0] + 2, 0);
    if ((fen::Ld16(r, r[1] + kObjState) & kStateLive) == 0 || r[2] > 3) FEN_RETURN_LR();
    FEN_CYCLES(5);
    if (fen::LdS16(r, r[1] + kObjImage) == kNoImage || fen::Ld32(r, r[1] + kObjPoints) == 0) FEN_RETURN_LR();
    FEN_CYCLES(12);
    PointOf(r, r[1], r[2], r[0]);
    FEN_RETURN_LR();
}

// The first count reference points of the current image.
FEN_FUNC(ObjRecGetPoints) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    if ((fen::Ld16(r, r[2] + kObjState) & kStateLive) == 0) FEN_POP_RETURN(kR4);
    const bool points =
        fen::Ld32(r, r[2] + kObjPoints) != 0 && static_cast<s32>(fen::LdS16(r, r[2] + kObjImage)) >= 0;
    for (r[4] = 0; static_cast<s32>(r[4]) < static_cast<s32>(r[1]); r[4] = (r[4] + 1) & 0xFF) {
        FEN_CYCLES(10);
        r[3] = r[0] + r[4] * kPointStride;
        if (points) {
            PointOf(r, r[2], r[4], r[3]);
        } else {
            fen::St16(r, r[3], 0);
            fen::St16(r, r[3] + 2, 0);
        }
    }
    FEN_POP_RETURN(kR4);
}

// Sets the palette bank the record's palette uploads go to.
FEN_FUNC(ObjRecSetPaletteBank) {
    FEN_CYCLES(3);
    fen::St8(r, r[0] + kObjBank, r[1]);
    FEN_RETURN_LR();
}

// Continues in the routine of its pool word with the record's resource id.
FEN_FUNC(ObjRecResIdForward) {
    FEN_CYCLES(4);
    r[0] = fen::LdS16(r, r[0] + kObjResource);
    r[12] = fen::Ld32(r, kResIdForwardPool);
    FEN_JUMP(r[12]);
}

// Copies six halfwords into the attribute override set.
FEN_FUNC(ObjRecSetParams6) {
    FEN_CYCLES(14);
    for (u32 k = 0; k < 6; k++) fen::St16(r, r[0] + kObjOverride + 2 * k, fen::Ld16(r, r[1] + 2 * k));
    FEN_RETURN_LR();
}

// Turns the override set on and puts the low two mode bits into the third
// attribute's OR value.
FEN_FUNC(ObjRecSetAttrBits) {
    FEN_CYCLES(16);
    fen::St16(r, r[0] + kObjDisplay, fen::Ld16(r, r[0] + kObjDisplay) | kDisplayOverride);
    r[2] = fen::Ld32(r, kAttrMaskPool);
    fen::St16(r, r[0] + kObjOverrideAnd2, fen::Ld16(r, r[0] + kObjOverrideAnd2) & r[2]);
    r[3] = fen::Ld16(r, r[0] + kObjOverrideOr2) & r[2];
    fen::St16(r, r[0] + kObjOverrideOr2, r[3] | fen::Lsl(r[1] & 3, kAttrModeShift));
    FEN_RETURN_LR();
}

// Halfword +14 of the record's animation header, 0 without one.
FEN_FUNC(ObjRecHeaderValue14) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(ObjRecDataHeader);
    FEN_CYCLES(4);
    if (r[0] != 0) r[0] = fen::Ld32(r, r[0] + kDataAnim);
    if (r[0] != 0) r[0] = fen::LdS16(r, r[0] + kAnimValue14);
    FEN_POP_RETURN(0);
}

// The record is no longer live: it neither ticks nor draws.
FEN_FUNC(ObjRecStop) {
    FEN_CYCLES(3);
    fen::St16(r, r[0] + kObjState, 0);
    FEN_RETURN_LR();
}

// Freezes or resumes the animation.
FEN_FUNC(ObjRecSetPaused) {
    FEN_CYCLES(6);
    r[2] = fen::Ld16(r, r[0] + kObjState) & ~kStatePaused;
    if (r[1] != 0) r[2] |= kStatePaused;
    fen::St16(r, r[0] + kObjState, r[2]);
    FEN_RETURN_LR();
}

// 1 while the record is live and its sequence has not finished.
FEN_FUNC(ObjRecIsRunning) {
    FEN_CYCLES(6);
    r[1] = fen::Ld16(r, r[0] + kObjState);
    r[0] = (r[1] & kStateLive) != 0 && (r[1] & kStateFinished) == 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// The flags of every frame applied since set-up.
FEN_FUNC(ObjRecFrameFlags) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kObjFlagsSeen);
    FEN_RETURN_LR();
}
