// The sound heap: a frame heap whose blocks carry a disposal routine each,
// grouped in levels. Memory comes back only all at once, after every block's
// owner has detached it and the ARM7 has carried out what they posted.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kVeneer2d01cTargetPool = 0x0232D028;
constexpr u32 kLevelAlign = 4, kBlockAlign = 32, kFreeBothEnds = 3;
} // namespace

FEN_FUNC(Ov2SndHeapCreate) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kLr);
    r[2] = r[0] + r[1];
    r[4] = (r[0] + 3) & ~3u;
    if (r[4] > r[2] || r[2] - r[4] < kSndHeapBytes) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(4);
    r[1] = r[2] - r[4] - kSndHeapBytes;
    r[0] = r[4] + kSndHeapBytes;
    r[2] = 0;
    FEN_CALL(Ov2FrameHeapCreate);
    r[5] = r[0];
    if (r[5] == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(2);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(Ov2SndHeapSetup);
    if (r[0] == 0) {
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL(Ov2JumpStubB);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5);
}

FEN_FUNC(Ov2SndHeapSetup) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[0] = r[5] + kSndHeapLevels;
    r[1] = kSndLevelLink;
    FEN_CALL(Ov2ListInit);
    FEN_CYCLES(2);
    fen::St32(r, r[5] + kSndHeapFrame, r[4]);
    r[0] = r[5];
    FEN_CALL(Ov2SndHeapPushLevel);
    FEN_CYCLES(2);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5);
}

FEN_FUNC(Ov2SndHeapPushLevel) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[0] = fen::Ld32(r, r[5] + kSndHeapFrame);
    r[1] = kSndLevelBytes;
    r[2] = kLevelAlign;
    FEN_CALL(Ov2FrameHeapAlloc);
    r[4] = r[0];
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(2);
    r[1] = 0;
    FEN_CALL(Ov2ListInit);
    FEN_CYCLES(3);
    r[0] = r[5] + kSndHeapLevels;
    r[1] = r[4];
    FEN_CALL(Ov2ListAppend);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// A level's block list, through its word.
FEN_FUNC(Ov2SndVeneer2d01c) {
    FEN_CYCLES(3);
    r[1] = 0;
    FEN_JUMP(fen::Ld32(r, kVeneer2d01cTargetPool));
}

// The caller's memory, 32-byte aligned behind the header, in the newest level.
FEN_FUNC(Ov2SndHeapAlloc) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[8] = r[0];
    r[7] = r[1];
    r[6] = r[2];
    r[5] = r[3];
    r[0] = fen::Ld32(r, r[8] + kSndHeapFrame);
    r[1] = ((r[7] + 31) & ~31u) + kSndBlockHeaderBytes;
    r[2] = kBlockAlign;
    FEN_CALL(Ov2FrameHeapAlloc);
    r[4] = r[0];
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    FEN_CYCLES(3);
    r[0] = r[8] + kSndHeapLevels;
    r[1] = 0;
    FEN_CALL(Ov2ListPrev);
    FEN_CYCLES(8);
    fen::St32(r, r[4] + kSndBlockSize, r[7]);
    fen::St32(r, r[4] + kSndBlockDispose, r[6]);
    fen::St32(r, r[4] + kSndBlockData1, r[5]);
    fen::St32(r, r[4] + kSndBlockData2, fen::Ld32(r, r[fen::SP] + 24));
    r[1] = r[4];
    FEN_CALL(Ov2ListAppend);
    FEN_CYCLES(1);
    r[0] = r[4] + kSndBlockHeaderBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Newest block first, newest level first; waits for the ARM7 only when a
// disposal routine ran, then starts again with one empty level.
FEN_FUNC(Ov2SndHeapClear) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[7] = r[0];
    r[6] = 0;
    r[0] = r[7] + kSndHeapLevels;
    r[1] = 0;
    FEN_CALL_NTH(Ov2ListPrev, 1);
    r[5] = r[0];
    while (r[5] != 0) {
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = 0;
        FEN_CALL_NTH(Ov2ListPrev, 2);
        r[4] = r[0];
        while (r[4] != 0) {
            FEN_CYCLES(3);
            r[12] = fen::Ld32(r, r[4] + kSndBlockDispose);
            if (r[12] != 0) {
                FEN_CYCLES(6);
                r[0] = r[4] + kSndBlockHeaderBytes;
                r[1] = fen::Ld32(r, r[4] + kSndBlockSize);
                r[2] = fen::Ld32(r, r[4] + kSndBlockData1);
                r[3] = fen::Ld32(r, r[4] + kSndBlockData2);
                FEN_CALL_ADDRESS(r[12]);
                r[6] = 1;
            }
            FEN_CYCLES(3);
            r[0] = r[5];
            r[1] = r[4];
            FEN_CALL_NTH(Ov2ListPrev, 3);
            r[4] = r[0];
        }
        FEN_CYCLES(3);
        r[0] = r[7] + kSndHeapLevels;
        r[1] = r[5];
        FEN_CALL(Ov2ListRemove);
        FEN_CYCLES(3);
        r[0] = r[7] + kSndHeapLevels;
        r[1] = 0;
        FEN_CALL_NTH(Ov2ListPrev, 4);
        r[5] = r[0];
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[7] + kSndHeapFrame);
    r[1] = kFreeBothEnds;
    FEN_CALL(Ov2FrameHeapFree);
    if (r[6] == 1) FEN_CALL(Ov2SndSync);
    FEN_CYCLES(1);
    r[0] = r[7];
    FEN_CALL(Ov2SndHeapPushLevel);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

FEN_FUNC(Ov2SndHeapDestroy) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(Ov2SndHeapClear);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4] + kSndHeapFrame);
    fen::Pop(r, kR4 | kLr);
    FEN_TAIL(Ov2JumpStubB);
}
