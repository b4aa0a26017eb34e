// What the ARM7 driver sends back on FIFO tag 10: answered request blocks go
// to their command's completion callback, indications to the indication and
// port callbacks; the replies of commands 8 and 12 also become peer events
// that every port sees. Everything here runs in the FIFO receive interrupt.
#include "game/overlays/ov00/wireless/driver/driver_layout.h"

using namespace ov00;

namespace {
constexpr u32 kCmdFinish = 2, kCmdPeer = 8, kCmdReceive = 14, kCmdLink = 12;
constexpr u32 kHaltCode = 19, kIndCallbackRewrite = 15;

// Peer-event frame on the guest stack.
constexpr u32 kEvValue = 0, kEvA = 4, kEvB = 8, kEvBlock = 12, kEvFrame = 16;

// Turns a command-8 or command-12 reply (r4) into a port indication for every
// port; r5 = the staging block.
fen::Flow PeerEvent(fen::Frame& f, u32* r) {
    FEN_CYCLES(8);
    r[fen::SP] -= kEvFrame;
    r[8] = fen::Ld16(r, r[4] + 8);
    if (r[7] == kCmdPeer) {
        r[11] = r[4] + 10;
        r[9] = fen::Ld16(r, r[4] + 16);
        fen::St32(r, r[fen::SP] + kEvValue, fen::Ld16(r, r[4] + 18));
        fen::St32(r, r[fen::SP] + kEvBlock, r[4] + 20);
        r[10] = 0;
        fen::St32(r, r[fen::SP] + kEvA, fen::Ld16(r, r[4] + 44));
        fen::St32(r, r[fen::SP] + kEvB, fen::Ld16(r, r[4] + 46));
    } else {
        r[10] = fen::Ld16(r, r[4] + 10);
        fen::St32(r, r[fen::SP] + kEvValue, fen::Ld16(r, r[4] + 12));
        r[11] = r[4] + 16;
        r[9] = 0;
        fen::St32(r, r[fen::SP] + kEvBlock, 0);
        fen::St32(r, r[fen::SP] + kEvA, fen::Ld16(r, r[4] + 22));
        fen::St32(r, r[fen::SP] + kEvB, fen::Ld16(r, r[4] + 24));
    }
    if (r[8] != kDrvEventPeerJoined && r[8] != kDrvEventPeerLeft && r[8] != kDrvEventLinkLost) {
        r[fen::SP] += kEvFrame;
        return fen::Flow::Next;
    }
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, r[5] + kDsPeerMask);
    if (r[9] < 32) { // a peer number past the mask changes nothing
        if (r[8] == kDrvEventPeerJoined)
            r[0] |= fen::Lsl(1, r[9]);
        else
            r[0] &= ~fen::Lsl(1, r[9]);
    }
    fen::St32(r, r[5] + kDsPeerMask, r[0]);
    fen::St16(r, r[5] + kDsLinkWord, r[10]);
    FEN_CYCLES(4);
    r[6] = fen::Ld32(r, kDrvReplyIndicationPool);
    r[0] = r[6];
    r[1] = 0;
    r[2] = kDrvIndicationBytes;
    FEN_CALL(SysByteFill);
    FEN_CYCLES(14);
    fen::St16(r, r[6] + kDiCode, kDrvIndPort);
    fen::St16(r, r[6] + kDiResult, 0);
    fen::St16(r, r[6] + kDiEvent, r[8]);
    fen::St32(r, r[6] + kDiData, 0);
    fen::St32(r, r[6] + kDiWord12, 0);
    fen::St16(r, r[6] + kDiHalf16, 0);
    fen::St16(r, r[6] + kDiPeer, r[9]);
    fen::St16(r, r[6] + kDiLinkWord, r[10]);
    fen::St16(r, r[6] + kDiPeerMask, fen::Ld32(r, r[5] + kDsPeerMask));
    fen::St16(r, r[6] + kDiConstant, fen::Ld32(r, kDrvReplyConstantPool));
    fen::St16(r, r[6] + kDiValue, fen::Ld32(r, r[fen::SP] + kEvValue));
    r[0] = r[11];
    r[1] = fen::Ld32(r, kDrvReplyIndAddressPool);
    r[2] = 6;
    FEN_CALL(SysByteCopy);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[fen::SP] + kEvBlock);
    if (r[0] != 0) {
        r[1] = fen::Ld32(r, kDrvReplyIndBlockPool);
        r[2] = kDrvBlockBytes;
        FEN_CALL(SysCpuCopy16);
    } else {
        FEN_CYCLES(3);
        r[1] = r[6] + kDiBlock;
        r[2] = kDrvBlockBytes;
        FEN_CALL(SysCpuFill16);
    }
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, r[fen::SP] + kEvA);
    r[1] = fen::Ld32(r, r[fen::SP] + kEvB);
    fen::St16(r, r[6] + kDiValueA, r[10] != 0 ? r[1] : r[0]);
    fen::St16(r, r[6] + kDiValueB, r[10] != 0 ? r[0] : r[1]);
    for (r[8] = 0; r[8] < kDrvPortCount; r[8]++) {
        FEN_CYCLES(6);
        fen::St16(r, r[6] + kDiPort, r[8]);
        r[12] = fen::Ld32(r, r[5] + kDsPortCallbacks + 4 * r[8]);
        if (r[12] == 0) continue;
        FEN_CYCLES(4);
        fen::St32(r, r[6] + kDiPortArg, fen::Ld32(r, r[5] + kDsPortArgs + 4 * r[8]));
        r[0] = r[6];
        FEN_CALL_ADDRESS_NTH(r[12], 3);
    }
    r[fen::SP] += kEvFrame;
    return fen::Flow::Next;
}

// A record with a code of 44 or above (r4, code in r7).
fen::Flow Indication(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    if (r[7] == kDrvIndHalt) {
        if (fen::Ld16(r, r[4] + kDrResult) == kHaltCode) {
            FEN_CALL(SysHaltForever);
            return fen::Flow::Next;
        }
        FEN_CYCLES(3);
        r[12] = fen::Ld32(r, r[5] + kDsIndicationCb);
        if (r[12] != 0) {
            r[0] = r[4];
            FEN_CALL_ADDRESS_NTH(r[12], 4);
        }
    } else if (r[7] == kDrvIndPort) {
        FEN_CYCLES(5);
        r[0] = fen::Ld16(r, r[4] + kDiPort);
        if (fen::Ld32(r, r[5] + kDsPortCallbacks + fen::Lsl(r[0], 2)) == 0) return fen::Flow::Next;
        FEN_CYCLES(8);
        fen::St32(r, r[4] + kDiPortArg, fen::Ld32(r, r[5] + kDsPortArgs + fen::Lsl(r[0], 2)));
        fen::St16(r, r[4] + kDiPeerMask, fen::Ld32(r, r[5] + kDsPeerMask));
        r[0] = fen::Ld32(r, r[4] + kDiData);
        r[1] = fen::Ld16(r, fen::Ld32(r, r[5] + kDsStatus) + kDstDataLength);
        FEN_CALL_NTH(SysDCacheInvalidateRange, 5);
        FEN_CYCLES(4);
        r[0] = fen::Ld16(r, r[4] + kDiPort);
        r[12] = fen::Ld32(r, r[5] + kDsPortCallbacks + fen::Lsl(r[0], 2));
        r[0] = r[4];
        FEN_CALL_ADDRESS_NTH(r[12], 5);
    } else if (r[7] == kDrvIndCallback) {
        FEN_CYCLES(4);
        fen::St16(r, r[4] + kDrCommand, kIndCallbackRewrite);
        r[12] = fen::Ld32(r, r[4] + kDiPortArg);
        if (r[12] != 0) {
            r[0] = r[4];
            FEN_CALL_ADDRESS_NTH(r[12], 6);
        }
    }
    return fen::Flow::Next;
}
} // namespace

// The tag-10 receive callback (r0 tag, r1 record, r2 error flag).
FEN_FUNC(DrvReplyHandler) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    if (r[2] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    FEN_CYCLES(6);
    r[4] = r[1];
    r[6] = fen::Ld32(r, kDrvReplyInterfacePool);
    r[5] = fen::Ld32(r, r[6] + kDiStaging);
    r[0] = fen::Ld32(r, r[5] + kDsIndicationBuf);
    r[1] = kDrvIndicationBufBytes;
    FEN_CALL_NTH(SysDCacheInvalidateRange, 1);
    FEN_CYCLES(3);
    if (fen::Ld16(r, r[5] + kDsStatusRefresh) == 0) {
        r[0] = fen::Ld32(r, r[5] + kDsStatus);
        r[1] = kDrvStatusBytes;
        FEN_CALL_NTH(SysDCacheInvalidateRange, 2);
    }
    FEN_CYCLES(3);
    if (r[4] != fen::Ld32(r, r[5] + kDsIndicationBuf)) {
        r[0] = r[4];
        r[1] = kDrvRequestBytes;
        FEN_CALL_NTH(SysDCacheInvalidateRange, 3);
    }
    FEN_CYCLES(3);
    r[7] = fen::Ld16(r, r[4] + kDrCommand);
    if (r[7] < kDrvFirstIndicationCode) {
        FEN_CYCLES(4);
        if (r[7] == kCmdReceive && (fen::Ld16(r, r[4] + 4) == 11 || fen::Ld16(r, r[4] + 4) == 12) &&
            fen::Ld16(r, r[4] + kDrResult) == 0) {
            FEN_CYCLES(4);
            r[0] = fen::Ld32(r, r[4] + 8);
            r[1] = fen::Ld16(r, fen::Ld32(r, r[5] + kDsStatus) + kDstDataLength);
            FEN_CALL_NTH(SysDCacheInvalidateRange, 4);
        }
        FEN_CYCLES(3);
        if (r[7] == kCmdFinish && fen::Ld16(r, r[4] + kDrResult) == 0) {
            // The interface ends before the command's callback hears of it.
            r[8] = fen::Ld32(r, r[5] + kDsCallbacks + 4 * kCmdFinish);
            FEN_CALL(DrvFinish);
            FEN_CYCLES(2);
            if (r[8] != 0) {
                r[0] = r[4];
                FEN_CALL_ADDRESS_NTH(r[8], 1);
            }
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
        FEN_CYCLES(3);
        r[12] = fen::Ld32(r, r[5] + kDsCallbacks + fen::Lsl(r[7], 2));
        if (r[12] != 0) {
            r[0] = r[4];
            FEN_CALL_ADDRESS_NTH(r[12], 2);
            FEN_CYCLES(3);
            if (fen::Ld16(r, r[6] + kDiStarted) == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
        if (r[7] == kCmdPeer || r[7] == kCmdLink) FEN_DO(PeerEvent(f, r));
    } else {
        FEN_DO(Indication(f, r));
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[5] + kDsIndicationBuf);
    r[1] = kDrvIndicationBufBytes;
    FEN_CALL_NTH(SysDCacheInvalidateRange, 6);
    FEN_CALL(DrvClearReplyFlag);
    FEN_CYCLES(3);
    if (r[4] != fen::Ld32(r, r[5] + kDsIndicationBuf)) {
        FEN_CYCLES(4);
        fen::St16(r, r[4] + kDrCommand, fen::Ld16(r, r[4] + kDrCommand) | kDrvRequestFree);
        r[0] = r[4];
        r[1] = kDrvRequestBytes;
        FEN_CALL(SysDCacheCleanRange);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// Sets the callback of code-128 indications.
FEN_FUNC(DrvSetIndicationCallback) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    FEN_CALL(SysIrqDisable);
    r[5] = r[0];
    FEN_CALL(DrvCmdQueryState);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[6] = 3;
    } else {
        FEN_CALL(DrvStagingBlock);
        FEN_CYCLES(2);
        fen::St32(r, r[0] + kDsIndicationCb, r[4]);
        r[6] = 0;
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Sets a port's callback and argument; a new callback hears of its own
// registration (event 25) before interrupts come back on, so before any peer
// event reaches it.
FEN_FUNC(DrvSetPortCallback) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 72; // the registration record, 68 bytes
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    if (r[5] != 0) {
        FEN_CYCLES(4);
        r[0] = r[fen::SP];
        r[1] = 0;
        r[2] = kDrvIndicationBytes;
        FEN_CALL(SysByteFill);
        FEN_CYCLES(12);
        r[0] = r[fen::SP];
        fen::St16(r, r[0] + kDiCode, kDrvIndPort);
        fen::St16(r, r[0] + kDiResult, 0);
        fen::St16(r, r[0] + kDiEvent, kDrvEventPortRegistered);
        fen::St16(r, r[0] + kDiPort, r[4]);
        fen::St32(r, r[0] + kDiData, 0);
        fen::St32(r, r[0] + kDiWord12, 0);
        fen::St16(r, r[0] + kDiHalf16, 0);
        fen::St16(r, r[0] + kDiPeer, 0);
        fen::St16(r, r[0] + kDiConstant, fen::Ld32(r, kDrvPortConstantPool));
        fen::St32(r, r[0] + kDiPortArg, r[6]);
        r[0] += kDiAddress;
        FEN_CALL(SysFixedBytes6Copy);
    }
    FEN_CYCLES(2);
    FEN_CALL(SysIrqDisable);
    r[7] = r[0];
    FEN_CALL(DrvCmdQueryState);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[8] = 3;
    } else {
        FEN_CALL(DrvStagingBlock);
        FEN_CYCLES(5);
        fen::St32(r, r[0] + kDsPortCallbacks + fen::Lsl(r[4], 2), r[5]);
        fen::St32(r, r[0] + kDsPortArgs + fen::Lsl(r[4], 2), r[6]);
        r[8] = 0;
        if (r[5] != 0) {
            FEN_CALL(DrvPeerMask);
            fen::St16(r, r[fen::SP] + kDiPeerMask, r[0]);
            FEN_CALL(DrvLinkWord);
            FEN_CYCLES(3);
            fen::St16(r, r[fen::SP] + kDiLinkWord, r[0]);
            r[0] = r[fen::SP];
            FEN_CALL_ADDRESS(r[5]);
        }
    }
    FEN_CYCLES(3);
    r[0] = r[7];
    FEN_CALL(SysIrqRestore);
    r[0] = r[8];
    r[fen::SP] += 72;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// The link word of the last peer event, 0 without a staging block.
FEN_FUNC(DrvLinkWord) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, kDrvLinkWordInterfacePool);
    r[1] = fen::Ld32(r, r[1] + kDiStaging);
    r[4] = r[1] != 0 ? fen::Ld16(r, r[1] + kDsLinkWord) : 0;
    FEN_CALL(SysIrqRestore);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// The mask of present peers, 0 without a staging block.
FEN_FUNC(DrvPeerMask) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, kDrvPeerMaskInterfacePool);
    r[1] = fen::Ld32(r, r[1] + kDiStaging);
    r[4] = r[1] != 0 ? fen::Ld32(r, r[1] + kDsPeerMask) : 0;
    FEN_CALL(SysIrqRestore);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}
