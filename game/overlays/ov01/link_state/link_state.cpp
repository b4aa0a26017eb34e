// Overlay 1's link record: the accessors of its status and state words, the
// set-up that allocates the driver's buffers and starts the driver interface,
// the shut-down that frees them once the link is down, and the hub that
// brings the driver back to its ground state (command 1).
#include "game/overlays/ov01/layout.h"

using namespace ov01;

namespace {
// ldr r1, [pc, #n]; ldr r0, [r1, #offset]; bx lr.
template <u32 Pool, u32 Offset>
inline void GetWord(u32* r) {
    r[1] = fen::Ld32(r, Pool);
    r[0] = fen::Ld32(r, r[1] + Offset);
}
// ldr r1, [pc, #n]; str r0, [r1, #offset]; bx lr.
template <u32 Pool, u32 Offset>
inline void SetWord(u32* r) {
    r[1] = fen::Ld32(r, Pool);
    fen::St32(r, r[1] + Offset, r[0]);
}
// ldr r1, [pc, #n]; mov r0, #0; str r0, [r1, #offset]; bx lr.
template <u32 Pool, u32 Offset>
inline void ClearWord(u32* r) {
    r[1] = fen::Ld32(r, Pool);
    r[0] = 0;
    fen::St32(r, r[1] + Offset, r[0]);
}
} // namespace

// The first routine of the overlay's image: whether a peer disconnected.
FEN_FUNC(Ov1Head) {
    FEN_CYCLES(5);
    GetWord<kHeadStatusPool, kStatusDisconnect>(r);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov1DisconnectFlagClear) {
    FEN_CYCLES(5);
    ClearWord<kDisconnectClearStatusPool, kStatusDisconnect>(r);
    FEN_RETURN_LR();
}

// The result code of the last failed host-parameter or connect step.
FEN_FUNC(Ov1LastErrorGet) {
    FEN_CYCLES(5);
    GetWord<kLastErrorGetStatusPool, kStatusLastError>(r);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov1LastErrorClear) {
    FEN_CYCLES(5);
    ClearWord<kLastErrorClearStatusPool, kStatusLastError>(r);
    FEN_RETURN_LR();
}

// Sets up the link record and its buffers and starts the driver interface:
// r0 = link configuration, r1 = sharing flag, r2 = word kept at +12,
// r3 = sharing mode. Returns the driver's start-up result.
FEN_FUNC(Ov1LinkInit) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[12] = fen::Ld32(r, kInitStatusPool);
    r[4] = fen::Ld32(r, kInitStatePool);
    fen::St32(r, r[12] + kStatusDisconnect, 0);
    fen::St32(r, r[12] + kStatusLastError, 0);
    fen::St32(r, r[4] + kLsState, kLinkStopped);
    fen::St16(r, r[4] + kLsOwnSlot, 0);
    fen::St16(r, r[4] + kLsSharingMode, r[3]);
    fen::St32(r, r[4] + kLsSharing, r[1]);
    fen::St32(r, r[4] + kLsSharingOn, 0);
    fen::St32(r, r[4] + kLsWord12, r[2]);
    fen::St32(r, r[4] + kLsConfig, r[0]);
    fen::St32(r, r[4] + kLsSendReady, 0);
    fen::St32(r, r[4] + kLsRecvHandler, 0);
    fen::St32(r, r[4] + kLsEventHandler, 0);
    r[5] = r[0];
#define OV1_ALLOC(size, nth) \
    r[0] = (size);           \
    r[1] = kWorkHeapKind;    \
    FEN_CALL_NTH(MemAlloc, nth);
    OV1_ALLOC(kDriverWorkBytes, 1);
    fen::St32(r, r[4] + kLsDriverWork, r[0]);
    OV1_ALLOC(kHostParamsBlockBytes, 2);
    fen::St32(r, r[4] + kLsHostParamsBlock, r[0]);
    fen::St32(r, r[4] + kLsHostParams, Align32(r[0]));
    OV1_ALLOC(kScanParamsBlockBytes, 3);
    fen::St32(r, r[4] + kLsScanParamsBlock, r[0]);
    fen::St32(r, r[4] + kLsScanParams, Align32(r[0]));
    OV1_ALLOC(kScanResultBlockBytes, 4);
    fen::St32(r, r[4] + kLsScanResultBlock, r[0]);
    fen::St32(r, r[4] + kLsScanResult, Align32(r[0]));
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[4] + kLsSharing) != 0) {
        OV1_ALLOC(kShare1Bytes, 5);
        fen::St32(r, r[4] + kLsShare1Block, r[0]);
        fen::St32(r, r[4] + kLsShare1, Align32(r[0]));
        OV1_ALLOC(kShare2Bytes, 6);
        fen::St32(r, r[4] + kLsShare2Block, r[0]);
        fen::St32(r, r[4] + kLsShare2, Align32(r[0]));
    }
    FEN_CYCLES(20);
    fen::St32(r, r[4] + kLsScanMode, 0);
    // Send: the host's packets carry 4 bytes more, the children's 2; the
    // larger of the two, compared as signed words.
    r[0] = Align32(fen::Ld16(r, r[5] + kCfgHostSendSize) + 4);
    r[1] = Align32(fen::Ld16(r, r[5] + kCfgChildSendSize) + 2);
    r[6] = static_cast<s32>(r[0]) > static_cast<s32>(r[1]) ? r[0] : r[1];
    fen::St32(r, r[4] + kLsSendSize, r[6]);
    OV1_ALLOC(r[6] + 32, 7);
    fen::St32(r, r[4] + kLsSendBlock, r[0]);
    fen::St32(r, r[4] + kLsSendBuf, Align32(r[0]));
    // Receive: room for two of the larger of every child's packet with its
    // header and the host's packet with its own.
    FEN_CYCLES(16);
    r[0] = 2 * Align32((fen::Ld16(r, r[5] + kCfgChildSendSize) + 14) * fen::Ld16(r, r[5] + kCfgChildren) + 10);
    r[1] = 2 * Align32(fen::Ld16(r, r[5] + kCfgHostSendSize) + 54);
    r[6] = static_cast<s32>(r[0]) > static_cast<s32>(r[1]) ? r[0] : r[1];
    fen::St32(r, r[4] + kLsRecvSize, r[6]);
    OV1_ALLOC(r[6] + 32, 8);
#undef OV1_ALLOC
    fen::St32(r, r[4] + kLsRecvBlock, r[0]);
    fen::St32(r, r[4] + kLsRecvBuf, Align32(r[0]));
    r[0] = Align32(fen::Ld32(r, r[4] + kLsDriverWork));
    r[1] = 2;
    FEN_CALL_OVERLAY(DrvInit);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Clears the port routine and, once the link is stopped (or failed) and the
// driver interface agreed to end, frees every buffer of the link.
FEN_FUNC(Ov1LinkShutdown) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[0] = kLinkPort;
    r[1] = 0;
    r[2] = 0;
    FEN_CALL_OVERLAY(DrvSetPortCallback);
    r[4] = fen::Ld32(r, kShutdownStatePool);
    r[1] = fen::Ld32(r, r[4] + kLsState);
    if (r[1] != kLinkStopped && r[1] != kLinkError) FEN_POP_RETURN(kR4);
    FEN_CALL_OVERLAY(DrvFinish);
    if (r[0] != 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(10);
    r[0] = fen::Ld32(r, r[4] + kLsRecvBlock);
    FEN_CALL_NTH(MemFree, 1);
    r[0] = fen::Ld32(r, r[4] + kLsSendBlock);
    FEN_CALL_NTH(MemFree, 2);
    if (fen::Ld32(r, r[4] + kLsSharing) != 0) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, r[4] + kLsShare2Block);
        FEN_CALL_NTH(MemFree, 3);
        r[0] = fen::Ld32(r, r[4] + kLsShare1Block);
        FEN_CALL_NTH(MemFree, 4);
    }
    FEN_CYCLES(14);
    r[0] = fen::Ld32(r, r[4] + kLsScanResultBlock);
    FEN_CALL_NTH(MemFree, 5);
    r[0] = fen::Ld32(r, r[4] + kLsScanParamsBlock);
    FEN_CALL_NTH(MemFree, 6);
    r[0] = fen::Ld32(r, r[4] + kLsHostParamsBlock);
    FEN_CALL_NTH(MemFree, 7);
    r[0] = fen::Ld32(r, r[4] + kLsDriverWork);
    FEN_CALL_NTH(MemFree, 8);
    r[1] = fen::Ld32(r, kShutdownStatusPool);
    r[0] = 0;
    fen::St32(r, r[1] + kStatusLastError, r[0]);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov1LinkStateGet) {
    FEN_CYCLES(5);
    GetWord<kStateGetPool, kLsState>(r);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov1OwnSlotGet) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, kOwnSlotGetPool);
    r[0] = fen::Ld16(r, r[0] + kLsOwnSlot);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov1SetReceiveHandler) {
    FEN_CYCLES(5);
    SetWord<kSetRecvStatePool, kLsRecvHandler>(r);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov1SetEventHandler) {
    FEN_CYCLES(5);
    SetWord<kSetEventStatePool, kLsEventHandler>(r);
    FEN_RETURN_LR();
}

// Ends data sharing when it runs, marks the link busy and asks the driver for
// command 1, whose completion climbs from the ground state towards the
// target. Returns 1 when the driver took the command.
FEN_FUNC(Ov1DrvCmdIssue) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kCmdIssueStatePool);
    if (fen::Ld32(r, r[4] + kLsSharingOn) != 0) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[4] + kLsShare1);
        FEN_CALL_OVERLAY(DrvCmdSequenceEnd);
        if (r[0] != 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR4);
        }
        fen::St32(r, r[4] + kLsSharingOn, 0);
    }
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, r[4] + kLsState);
    if (r[1] != kLinkBusy && r[1] != kLinkError) fen::St32(r, r[4] + kLsState, kLinkBusy);
    r[0] = fen::Ld32(r, kCmdIssueDonePool);
    FEN_CALL_OVERLAY(DrvCmdSend1);
    if (r[0] == 2) {
        r[0] = 1;
    } else {
        fen::St32(r, r[4] + kLsState, kLinkError);
        r[0] = 0;
    }
    FEN_POP_RETURN(kR4);
}
