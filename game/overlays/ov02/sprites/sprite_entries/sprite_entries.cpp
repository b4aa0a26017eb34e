// Single sprite entries and sprite groups made from frames of the frame banks
// and their release, the point-plus-size rectangle, and the mark set: up to
// four groups that draw two marks on a line or four corner marks.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kGroupNewBankTablePool = 0x0234D6A8; // the bank table, as Ov2FrameCopy reads it
constexpr u32 kReleaseKeepMaskPool = 0x0234D300, kReleasePoolBlockPool = 0x0234D304;
constexpr u32 kMarkSetCreatePool = 0x02334FD4, kMarkSetDestroyPool = 0x02334FEC, kMarkSetClearPool = 0x023351D8;
constexpr u32 kMarkPairTablePool = 0x023350A4, kMarkPairSetPool = 0x023350A8, kMarkCornersSetPool = 0x02335198;
constexpr u32 kMarkSetBytes = 16, kMarkSlots = 4, kMarkPriority = 1, kMarkFromBottom = 1, kFirstCornerFrame = 6;

// Makes the mark group of `frame` on screen 0 at priority 1, into slot `slot`
// of the holder; the holder is read again after the allocation.
FEN_INLINE fen::Flow NewMark(fen::Frame& f, u32* r, u32 setPool, u32 slot, u32 frame) {
    FEN_CYCLES(5);
    r[0] = 0;
    r[1] = frame;
    r[2] = kMarkFromBottom;
    FEN_CALL(Ov2GroupNew);
    FEN_CYCLES(6);
    fen::St32(r, fen::Ld32(r, fen::Ld32(r, setPool)) + 4 * slot, r[0]);
    r[1] = static_cast<u32>(-1);
    r[2] = kMarkPriority;
    FEN_CALL(Ov2GroupSetPriority);
    return fen::Flow::Next;
}

// Moves the whole group in slot `slot` to (x, y).
FEN_INLINE fen::Flow PlaceMark(fen::Frame& f, u32* r, u32 setPool, u32 slot, u32 x, u32 y, u32 nth) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, setPool)) + 4 * slot);
    r[1] = static_cast<u32>(-1);
    r[2] = x;
    r[3] = y;
    FEN_CALL_NTH(Ov2GroupSetPos, nth);
    return fen::Flow::Next;
}
} // namespace

// One entry from the screen's stock of single entries, filled from the frame
// of the bank with the screen's number.
FEN_FUNC(Ov2SpriteNew) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(Ov2ForwardE);
    FEN_CYCLES(5);
    r[6] = r[0];
    r[2] = r[0];
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(Ov2FrameCopy);
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// A group of exactly the frame's sprite count from the bank's pool, filled
// from the frame.
FEN_FUNC(Ov2GroupNew) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[3] = fen::Ld32(r, fen::Ld32(r, kGroupNewBankTablePool) + r[4] * 4);
    r[1] = fen::Ld16(r, r[3] + r[5] * kFrameBytes + kFrameCount);
    FEN_CALL(Ov2BlockAlloc);
    FEN_CYCLES(3);
    r[6] = r[0];
    r[1] = 0;
    FEN_CALL(Ov2Entry8At);
    FEN_CYCLES(4);
    r[2] = r[0];
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(Ov2FrameCopy);
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Hides the group's entries, unlinks it and gives it back to the stock of the
// pool it lies in.
FEN_FUNC(Ov2GroupRelease) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    const u32 keep = fen::Ld32(r, kReleaseKeepMaskPool);
    const u32 entries = fen::Ld32(r, r[4] + kGroupEntries);
    const s32 count = fen::Ld8(r, r[4] + kGroupCount);
    for (s32 i = 0; i < count; i++) {
        FEN_CYCLES(6);
        const u32 entry = entries + static_cast<u32>(i) * kSpriteEntryBytes;
        fen::St32(r, entry, (fen::Ld32(r, entry) & keep) | kSprHidden);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(Ov2IrqMaskedB);
    FEN_CYCLES(7);
    const u32 pools = fen::Ld32(r, fen::Ld32(r, kReleasePoolBlockPool));
    const u32 pool = r[4] < pools + kPoolBytes ? pools : pools + kPoolBytes;
    r[0] = fen::Ld32(r, pool + kPoolRing);
    r[1] = r[4];
    FEN_CALL(Ov2RingPush);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov2PointAdd16) {
    FEN_CYCLES(12);
    const u32 x = fen::Ld16(r, r[0]), y = fen::Ld16(r, r[0] + 2);
    fen::St16(r, r[2] + kRectLeft, x);
    fen::St16(r, r[2] + kRectTop, y);
    fen::St16(r, r[2] + kRectRight, x + fen::Ld16(r, r[1]));
    fen::St16(r, r[2] + kRectBottom, y + fen::Ld16(r, r[1] + 2));
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2MarkSetCreate) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = kMarkSetBytes;
    r[1] = 4;
    FEN_CALL(Ov2AllocZero);
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kMarkSetCreatePool), r[0]);
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(Ov2MarkSetDestroy) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2MarkSetClear);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kMarkSetDestroyPool);
    FEN_CALL(Ov2FreeAndClear);
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(Ov2MarkSetClear) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = fen::Ld32(r, kMarkSetClearPool);
    for (r[4] = 0; r[4] < kMarkSlots; r[4]++) {
        FEN_CYCLES(5);
        r[6] = fen::Ld32(r, r[5]) + 4 * r[4];
        r[0] = fen::Ld32(r, r[6]);
        if (r[0] == 0) continue;
        FEN_CALL(Ov2GroupRelease);
        FEN_CYCLES(3);
        fen::St32(r, fen::Ld32(r, r[5]) + 4 * r[4], 0);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Two marks of the kind's frame pair on the line y, at x0 and x1.
FEN_FUNC(Ov2MarkPairShow) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_CALL(Ov2MarkSetClear);
    for (r[8] = 0; r[8] < 2; r[8]++) {
        FEN_CYCLES(4);
        const u32 frame = fen::Ld8(r, fen::Ld32(r, kMarkPairTablePool) + 2 * r[4] + r[8]);
        FEN_DO(NewMark(f, r, kMarkPairSetPool, r[8], frame));
    }
    FEN_DO(PlaceMark(f, r, kMarkPairSetPool, 0, r[5], r[7], 1));
    FEN_DO(PlaceMark(f, r, kMarkPairSetPool, 1, r[6], r[7], 2));
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Four corner marks (frames 6 to 9 of bank 0) around the rectangle.
FEN_FUNC(Ov2MarkCornersShow) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_CALL(Ov2MarkSetClear);
    for (r[8] = 0; r[8] < kMarkSlots; r[8]++)
        FEN_DO(NewMark(f, r, kMarkCornersSetPool, r[8], kFirstCornerFrame + r[8]));
    FEN_DO(PlaceMark(f, r, kMarkCornersSetPool, 0, r[4], r[6], 1));
    FEN_DO(PlaceMark(f, r, kMarkCornersSetPool, 1, r[5], r[6], 2));
    FEN_DO(PlaceMark(f, r, kMarkCornersSetPool, 2, r[4], r[7], 3));
    FEN_DO(PlaceMark(f, r, kMarkCornersSetPool, 3, r[5], r[7], 4));
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
