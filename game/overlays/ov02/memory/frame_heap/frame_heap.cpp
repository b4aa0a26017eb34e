// The frame heap: a range handed out from both ends like two stacks, with no
// block headers; memory comes back only by resetting one end or both. It
// shares the heaps' common header and so joins the tree of heaps.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kFrameSignaturePool = 0x02329E48, kJumpStubBTargetPool = 0x02329F80;
constexpr u32 kOptionClear = 1;
// Offsets from heap + 36, as the pointer routines receive it.
constexpr u32 kPtrLow = 0, kPtrHigh = 4, kPtrOptions = static_cast<u32>(-4);
} // namespace

FEN_FUNC(Ov2FrameHeapInit) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[3] = r[1];
    fen::OutArg(r, 0, r[2]);
    r[1] = fen::Ld32(r, kFrameSignaturePool);
    r[2] = r[4] + kFrameHeaderBytes;
    FEN_CALL(Ov2HeapHeadInit);
    FEN_CYCLES(7);
    fen::St32(r, r[4] + kFrameLow, fen::Ld32(r, r[4] + kHeapDataStart));
    fen::St32(r, r[4] + kFrameHigh, fen::Ld32(r, r[4] + kHeapDataEnd));
    fen::St32(r, r[4] + kFrameSaved, 0);
    r[0] = r[4];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Memory at the low pointer, aligned; 0 when it would pass the high pointer.
FEN_FUNC(Ov2FrameHeapAllocHead) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[6] = fen::Ld32(r, r[4] + kPtrLow);
    r[5] = (r[6] + r[2] - 1) & (0u - r[2]);
    r[7] = r[5] + r[1];
    if (r[7] > fen::Ld32(r, r[4] + kPtrHigh)) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(4);
    if ((fen::Ld32(r, r[4] + kPtrOptions) & kOptionClear) != 0) {
        FEN_CYCLES(3);
        r[0] = 0;
        r[1] = r[6];
        r[2] = r[7] - r[6];
        FEN_CALL(SysCpuFill32);
    }
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kPtrLow, r[7]);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Memory below the high pointer, aligned; 0 when it would pass the low pointer.
FEN_FUNC(Ov2FrameHeapAllocTail) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[6] = fen::Ld32(r, r[4] + kPtrHigh);
    r[5] = (r[6] - r[1]) & (0u - r[2]);
    if (r[5] < fen::Ld32(r, r[4] + kPtrLow)) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(4);
    if ((fen::Ld32(r, r[4] + kPtrOptions) & kOptionClear) != 0) {
        FEN_CYCLES(3);
        r[0] = 0;
        r[1] = r[5];
        r[2] = r[6] - r[5];
        FEN_CALL(SysCpuFill32);
    }
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kPtrHigh, r[5]);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The low end back to the data start; the saved states go with it.
FEN_FUNC(Ov2FrameHeapFreeHead) {
    FEN_CYCLES(5);
    fen::St32(r, r[0] + kFrameLow, fen::Ld32(r, r[0] + kHeapDataStart));
    fen::St32(r, r[0] + kFrameSaved, 0);
    FEN_RETURN_LR();
}

// The high end back to the data end, in every saved state too.
FEN_FUNC(Ov2FrameHeapFreeTail) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, r[0] + kHeapDataEnd);
    for (r[2] = fen::Ld32(r, r[0] + kFrameSaved); r[2] != 0; r[2] = fen::Ld32(r, r[2] + kFrameStatePrev)) {
        FEN_CYCLES(5);
        fen::St32(r, r[2] + kFrameStateHigh, r[1]);
    }
    FEN_CYCLES(3);
    fen::St32(r, r[0] + kFrameHigh, r[1]);
    FEN_RETURN_LR();
}

// A frame heap in [start, start + size) rounded inward to words; 0 for an
// inverted range or one shorter than its header.
FEN_FUNC(Ov2FrameHeapCreate) {
    FEN_CYCLES(8);
    r[3] = (r[0] + r[1]) & ~3u;
    r[0] = (r[0] + 3) & ~3u;
    if (r[0] > r[3] || r[3] - r[0] < kFrameHeaderBytes) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    r[1] = r[3];
    FEN_TAIL(Ov2FrameHeapInit);
}

// A two-instruction veneer through its literal word.
FEN_FUNC(Ov2JumpStubB) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kJumpStubBTargetPool);
    FEN_JUMP(r[12]);
}

// Memory from the low end for an alignment of 0 or more, from the high end
// for a negative one; the size counts at least 1, in words.
FEN_FUNC(Ov2FrameHeapAlloc) {
    FEN_CYCLES(7);
    if (r[1] == 0) r[1] = 1;
    r[1] = (r[1] + 3) & ~3u;
    r[0] += kFrameLow;
    if (static_cast<s32>(r[2]) >= 0) FEN_TAIL(Ov2FrameHeapAllocHead);
    r[2] = 0u - r[2];
    FEN_TAIL(Ov2FrameHeapAllocTail);
}

// Resets the low end (bit 0), then the high end (bit 1).
FEN_FUNC(Ov2FrameHeapFree) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    if ((r[5] & 1) != 0) FEN_CALL(Ov2FrameHeapFreeHead);
    FEN_CYCLES(3);
    if ((r[5] & 2) != 0) {
        r[0] = r[4];
        FEN_CALL(Ov2FrameHeapFreeTail);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
