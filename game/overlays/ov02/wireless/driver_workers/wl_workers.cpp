// Starting and stopping the ARM7's wireless driver over two work blocks: A for
// the station search and connection test, B for the direct peer link. Each
// worker waits inside the call, re-reading the driver's shared data, until the
// driver is ready (state 2); the driver answers from interrupt-level code.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kPostPriority = 120;
constexpr u32 kOwnerRecordBytes = 84, kOwnerName = 4, kOwnerNameLength = 26;

FEN_INLINE u32 BlockAt(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }

// Polls the driver's shared data into `shared` until its state word is ready.
fen::Flow WaitReady(fen::Frame& f, u32* r, u32 shared) {
    for (;;) {
        FEN_CYCLES(4);
        r[0] = shared;
        FEN_CALL_OVERLAY(DrvCopySharedData);
        if (fen::Ld16(r, shared) == kDrvStateReady) return fen::Flow::Next;
    }
}

// The parameter record from its 68-byte template, naming the block's buffer,
// with the driver's value from the block's hardware address area at +8.
fen::Flow BuildParams(fen::Frame& f, u32* r, u32 block, u32 params, u32 templatePool) {
    FEN_CYCLES(20);
    r[1] = fen::Ld32(r, templatePool);
    for (u32 i = 0; i < kWlParamsBytes; i += 4) fen::St32(r, params + i, fen::Ld32(r, r[1] + i));
    fen::St32(r, params, block + kWlBuffer);
    r[0] = block + kWlMacArea;
    FEN_CALL_OVERLAY(DrvScanTimeFromMac);
    FEN_CYCLES(2);
    fen::St16(r, params + kWlParamsMac, r[0]);
    return fen::Flow::Next;
}

// Brings the driver to its ready state for a stop: r0 = 1 when it is there,
// 0 when it refused the first stop command.
fen::Flow StopToReady(fen::Frame& f, u32* r, u32 shared, u32 valuePool) {
    FEN_CYCLES(3);
    r[0] = shared;
    FEN_CALL_OVERLAY_NTH(DrvCopySharedData, 1);
    if (fen::Ld16(r, shared) != kDrvStateReady) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, valuePool);
        FEN_CALL_OVERLAY(DrvCmdSend1);
        if (r[0] != kDrvAccepted) {
            r[0] = 0;
            return fen::Flow::Next;
        }
        FEN_DO(WaitReady(f, r, shared));
    }
    r[0] = 1;
    return fen::Flow::Next;
}
} // namespace

// Block A, once.
FEN_FUNC(Ov2WlBlockAllocA) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    if (BlockAt(r, kWlBlockAAllocPool) != 0) FEN_POP_RETURN(kR3);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kWlBlockASizePool);
    r[1] = 32;
    FEN_CALL(Ov2AllocZero);
    FEN_CYCLES(2);
    fen::St32(r, fen::Ld32(r, kWlBlockAAllocPool), r[0]);
    FEN_POP_RETURN(kR3);
}

// Frees block A once the driver reports not ready.
FEN_FUNC(Ov2WlBlockFreeA) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    if (BlockAt(r, kWlBlockAFreePool) == 0) FEN_POP_RETURN(kR3);
    for (;;) {
        FEN_CYCLES(3);
        FEN_CALL_OVERLAY(DrvStatusWord);
        if ((r[0] & 0xFFFF) == kDrvNotReady) break;
    }
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kWlBlockAFreePool);
    FEN_CALL(Ov2FreeAndClear);
    FEN_POP_RETURN(kR3);
}

// Starts the driver over block A with its found-station table cleared: 1 when
// the driver took the search command.
FEN_FUNC(Ov2WlDriverStartA) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = BlockAt(r, kWlStartAPool);
    r[0] = 0;
    r[1] = r[4] + kWlStations;
    r[2] = kWlStationCount * kWlStationBytes;
    FEN_CALL(SysCpuFill16);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = fen::Ld32(r, kWlStartAValuePool);
    r[2] = 3;
    FEN_CALL_OVERLAY(DrvForwardD);
    if (r[0] != kDrvAccepted) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_DO(WaitReady(f, r, r[4] + kWlSharedA));
    FEN_DO(BuildParams(f, r, r[4], r[4] + kWlParamsA, kWlStartATemplatePool));
    FEN_CALL(Ov2WlDrvCmd38A);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// Stops the driver of block A: 1 when it confirmed.
FEN_FUNC(Ov2WlDriverStopA) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = BlockAt(r, kWlStopAPool);
    fen::St8(r, r[4] + kWlStopFlagA, 1);
    FEN_DO(StopToReady(f, r, r[4] + kWlSharedA, kWlStopAValuePool));
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kWlStopAValuePool);
    FEN_CALL_OVERLAY(DrvCmdSend2);
    r[0] = r[0] == kDrvAccepted ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// Points r0's word +0 at block A's found-station table; the number of entries
// whose identifier differs from the comparison value.
FEN_FUNC(Ov2WlStationCount) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = BlockAt(r, kWlCountAPool) + kWlStations;
    fen::St32(r, r[0], r[4]);
    r[5] = 0;
    for (r[6] = 0; r[6] < kWlStationCount; r[6]++) {
        FEN_CYCLES(6);
        r[0] = r[4] + r[6] * kWlStationBytes + kWlStationId;
        r[1] = fen::Ld32(r, kWlCountIdPool);
        r[2] = 6;
        FEN_CALL(MemCompare);
        if (r[0] != 0) r[5] += 1;
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Starts the driver for the peer link over a new block B: 1 when it runs (its
// per-frame routine posted), 0 with block B freed again.
FEN_FUNC(Ov2WlDriverStartB) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kOwnerRecordBytes;
    r[5] = r[0];
    r[0] = fen::Ld32(r, kWlBlockBSizePool);
    r[1] = 32;
    FEN_CALL(Ov2AllocZero);
    FEN_CYCLES(4);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kWlStartBPool), r[4]);
    fen::St32(r, r[4] + kWlArgB, r[5]);
    FEN_CALL(SysTickGet);
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kWlTicksB, r[0]);
    fen::St32(r, r[4] + kWlTicksB + 4, r[1]);
    r[0] = r[4];
    r[1] = fen::Ld32(r, kWlStartBValuePool);
    r[2] = 3;
    FEN_CALL_OVERLAY(DrvForwardD);
    if (r[0] == kDrvAccepted) {
        FEN_DO(WaitReady(f, r, r[4] + kWlSharedB));
        FEN_DO(BuildParams(f, r, r[4], r[4] + kWlParamsB, kWlStartBTemplatePool));
        r[0] = r[fen::SP];
        FEN_CALL(SysOwnerInfoGet);
        FEN_CYCLES(10);
        r[1] = fen::Ld32(r, kWlStartBTagPool);
        for (u32 i = 0; i < kWlTagBytes; i++) fen::St8(r, r[4] + kWlTagB + i, fen::Ld8(r, r[1] + i));
        fen::St8(r, r[4] + kWlFlagB, 1);
        r[6] = fen::Ld16(r, r[fen::SP] + kOwnerNameLength);
        for (u32 i = 0; i < r[6]; i++) {
            FEN_CYCLES(3);
            fen::St16(r, r[4] + kWlOwnerNameB + 2 * i, fen::Ld16(r, r[fen::SP] + kOwnerName + 2 * i));
        }
        FEN_CALL(Ov2WlDrvCmd38B);
        if (r[0] != 0) {
            FEN_CYCLES(5);
            r[0] = 0;
            r[1] = fen::Ld32(r, kWlStartBRoutinePool);
            r[2] = 0;
            r[3] = kPostPriority;
            FEN_CALL(Ov2TaskPost);
            FEN_CYCLES(3);
            fen::St32(r, r[4] + kWlTaskB, r[0]);
            r[0] = 1;
            r[fen::SP] += kOwnerRecordBytes;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kWlStartBFreePool);
    FEN_CALL(Ov2FreeAndClear);
    r[0] = 0;
    r[fen::SP] += kOwnerRecordBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Stops the peer link's driver: 1 with block B freed once the driver side has
// finished, 0 (block B kept) when the driver refused.
FEN_FUNC(Ov2WlDriverStopB) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = BlockAt(r, kWlStopBPool);
    fen::St8(r, r[4] + kWlStopStateB, 1);
    FEN_DO(StopToReady(f, r, r[4] + kWlSharedB, kWlStopBValuePool));
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kWlStopBValuePool);
    FEN_CALL_OVERLAY(DrvCmdSend2);
    if (r[0] != kDrvAccepted) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[4] + kWlTaskB) != 0) {
        r[0] = 0;
        r[1] = fen::Ld32(r, r[4] + kWlTaskB);
        FEN_CALL(Ov2ForwardA);
    }
    while (fen::Ld8(r, r[4] + kWlStopStateB) != 2) FEN_CYCLES(3);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kWlStopBFreePool);
    FEN_CALL(Ov2FreeAndClear);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov2WlSetArgB) {
    FEN_CYCLES(5);
    fen::St32(r, BlockAt(r, kWlSetArgBPool) + kWlArgB, r[0]);
    FEN_RETURN_LR();
}
