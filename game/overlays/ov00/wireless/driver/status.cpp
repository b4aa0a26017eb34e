// Readers of the driver status block, which only the ARM7 writes: each one
// invalidates the cache lines it reads first and returns a snapshot.
#include "game/overlays/ov00/wireless/driver/driver_layout.h"

using namespace ov00;

namespace {
constexpr u32 kStateActive = 2, kStateHostA = 7, kStateHostB = 8;
constexpr u32 kStateLinkedA = 9, kStateLinkedB = 10, kStateLinkedC = 11;

// The status block's address from a staging block.
inline u32 Status(u32* r, u32 staging) { return fen::Ld32(r, staging + kDsStatus); }

// Invalidates `size` bytes at `offset` of the status block in r4.
fen::Flow Refresh(fen::Frame& f, u32* r, u32 offset, u32 size, u32 nth) {
    FEN_CYCLES(3);
    r[0] = r[4] + offset;
    r[1] = size;
    FEN_CALL_NTH(SysDCacheInvalidateRange, nth);
    return fen::Flow::Next;
}

// The shared opening of both minimum sizes: driver in state 7 or 8 and status
// +12 not 1; leaves the status block in r4 and 0 in r0 when it passes.
fen::Flow MinSizeOpening(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(5);
    r[0] = 2;
    r[1] = kStateHostA;
    r[2] = kStateHostB;
    FEN_CALL(DrvCmdBegin);
    if (r[0] != 0) return fen::Flow::Next;
    FEN_CALL(DrvStagingBlock);
    r[4] = Status(r, r[0]);
    FEN_DO(Refresh(f, r, kDstWord12, 4, nth));
    r[0] = fen::Ld32(r, r[4] + kDstWord12) == 1 ? 1 : 0;
    return fen::Flow::Next;
}
} // namespace

// 0 when started and the driver's state is 2 or above, else 3.
FEN_FUNC(DrvCmdCheckActive) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(DrvCmdQueryState);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 3;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, kDrvCheckActiveInterfacePool);
    r[0] = fen::Ld32(r, r[0] + kDiStaging);
    r[4] = Status(r, r[0]);
    FEN_DO(Refresh(f, r, kDstState, 2, 1));
    FEN_CYCLES(3);
    r[0] = fen::Ld16(r, r[4] + kDstState) < kStateActive ? 3 : 0;
    FEN_POP_RETURN(kR4);
}

// The status block's address, 0 when not started.
FEN_FUNC(DrvStatusBlock) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(DrvCmdQueryState);
    FEN_CYCLES(4);
    if (r[0] != 0) {
        r[0] = 0;
    } else {
        r[0] = fen::Ld32(r, kDrvStatusBlockInterfacePool);
        r[0] = Status(r, fen::Ld32(r, r[0] + kDiStaging));
    }
    FEN_POP_RETURN(kR4);
}

// Copies the first 2000 bytes of the status block to r0.
FEN_FUNC(DrvCopySharedData) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    FEN_CALL(DrvStagingBlock);
    r[6] = r[0];
    FEN_CALL(DrvCmdQueryState);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    if (r[5] == 0) {
        r[0] = 6;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(4);
    r[4] = Status(r, r[6]);
    FEN_DO(Refresh(f, r, 0, kDrvSharedCopyBytes, 1));
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = kDrvSharedCopyBytes;
    FEN_CALL(SysCpuCopyBlocks);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// A minimum buffer size from status +60, rounded up to 32 bytes.
FEN_FUNC(DrvBufMinSizeA) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_DO(MinSizeOpening(f, r, 1));
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_DO(Refresh(f, r, kDstSizeA, 4, 2));
    FEN_CYCLES(4);
    r[0] = (fen::Ld16(r, r[4] + kDstSizeA) + 31) & ~31u;
    FEN_POP_RETURN(kR4);
}

// The other minimum buffer size, from status +62 by one of two formulas.
FEN_FUNC(DrvBufMinSizeB) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    FEN_DO(MinSizeOpening(f, r, 1));
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_DO(Refresh(f, r, kDstSizeBMode, 2, 2));
    FEN_DO(Refresh(f, r, kDstSizeB, 2, 3));
    FEN_CYCLES(4);
    r[5] = fen::Ld16(r, r[4] + kDstSizeB);
    if (fen::Ld16(r, r[4] + kDstSizeBMode) != 0) {
        r[0] = ((r[5] + 81) & ~31u) * 2;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_DO(Refresh(f, r, kDstCountB, 2, 4));
    FEN_CYCLES(5);
    r[0] = (fen::Ld16(r, r[4] + kDstCountB) * (r[5] + 12) * 2 + 82) & ~63u;
    FEN_POP_RETURN(kR4 | kR5);
}

// The entry of peer r1 in the received record r0, 0 when the peer is not
// present or has no entry.
FEN_FUNC(DrvFindPeerEntry) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    FEN_CALL(DrvCmdQueryState);
    FEN_CYCLES(3);
    if (r[0] != 0 || r[6] < 1 || r[6] > 15) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CALL(DrvStagingBlock);
    r[4] = Status(r, r[0]);
    FEN_DO(Refresh(f, r, kDstPeerBitmap, 2, 1));
    FEN_CYCLES(4);
    if ((fen::Ld16(r, r[4] + kDstPeerBitmap) & fen::Lsl(1, r[6])) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[1] = fen::Ld16(r, r[5] + 4);
    r[0] = r[5] + 10;
    for (r[2] = 0; r[2] < r[1]; r[2]++) {
        FEN_CYCLES(6);
        if (fen::Ld16(r, r[0] + 4) == r[6]) FEN_POP_RETURN(kR4 | kR5 | kR6);
        r[0] += fen::Ld16(r, r[5] + 6);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The 16-bit status word (a channel mask for the wireless manager), 0x8000
// while the interface is down.
FEN_FUNC(DrvStatusWord) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(DrvCmdQueryState);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? 0x8000 : fen::Ld16(r, fen::Ld32(r, kDrvStatusWordPool));
    FEN_POP_RETURN(kR4);
}

// The link level while linked (states 9 with a peer, 10 and 11), else 0.
FEN_FUNC(DrvLinkLevel) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(DrvCmdQueryState);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(DrvStagingBlock);
    r[4] = Status(r, r[0]);
    FEN_DO(Refresh(f, r, kDstState, 2, 1));
    FEN_CYCLES(3);
    r[1] = fen::Ld16(r, r[4] + kDstState);
    if (r[1] == kStateLinkedA) {
        FEN_DO(Refresh(f, r, kDstPeerBitmap, 2, 2));
        if (fen::Ld16(r, r[4] + kDstPeerBitmap) == 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR4);
        }
    } else if (r[1] != kStateLinkedB && r[1] != kStateLinkedC) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_DO(Refresh(f, r, kDstLinkLevel, 2, 3));
    FEN_CYCLES(2);
    r[0] = fen::Ld16(r, r[4] + kDstLinkLevel);
    FEN_POP_RETURN(kR4);
}
