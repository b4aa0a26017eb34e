// The host's send turn: one message per send opportunity to a group of peers
// with the driver's data command. Peers waiting in a state get its control
// message, joined peers their slot's information record, receiving peers the
// next block of their slot's image; otherwise the idle message goes out.
#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov00/wireless/manager/wlmanager_layout.h"

using namespace ov00;

namespace {
inline u32 Work(u32* r) { return fen::Ld32(r, fen::Ld32(r, kWlGlobalsPool) + kWgWork); }
inline u32 Slot(u32 work, u32 i) { return work + kWwSlots + kWlSlotBytes * i; }
inline u32 PeerState(u32* r, u32 work, u32 n) { return fen::Ld32(r, work + kWwPeerStates + 4 * (n - 1)); }

// The five state masks on the stack, in this order.
constexpr u32 kMask2 = 0, kMask4 = 2, kMask5 = 4, kMask8 = 6, kMask11 = 8, kMasksBytes = 10;
} // namespace

FEN_FUNC(WlOnSendTurn) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 16;
    r[0] = 0;
    r[1] = r[fen::SP];
    r[2] = kMasksBytes;
    FEN_CALL(SysCpuFill16);
    FEN_CYCLES(3);
    r[4] = Work(r);
    for (r[5] = 1; r[5] <= kWlPeerCount; r[5]++) {
        FEN_CYCLES(6);
        switch (PeerState(r, r[4], r[5])) {
        case 2: r[6] = kMask2; break;
        case 4: r[6] = kMask4; break;
        case 5: r[6] = kMask5; break;
        case 8: r[6] = kMask8; break;
        case 11: r[6] = kMask11; break;
        default: continue;
        }
        FEN_CYCLES(4);
        r[1] = r[fen::SP] + r[6];
        fen::St16(r, r[1], fen::Ld16(r, r[1]) | 1u << r[5]);
    }
    FEN_CYCLES(4);
    if ((r[1] = fen::Ld16(r, r[fen::SP] + kMask8)) != 0) {
        r[0] = kWlCtrlStart;
        FEN_CALL_NTH(WlSendControl, 1);
    } else if ((r[1] = fen::Ld16(r, r[fen::SP] + kMask2)) != 0) {
        r[0] = kWlCtrlConnected;
        FEN_CALL_NTH(WlSendControl, 2);
    } else if ((r[1] = fen::Ld16(r, r[fen::SP] + kMask11)) != 0) {
        r[0] = kWlCtrlFull;
        FEN_CALL_NTH(WlSendControl, 3);
    } else if ((r[1] = fen::Ld16(r, r[fen::SP] + kMask4)) != 0) {
        r[0] = kWlCtrlRefused;
        FEN_CALL_NTH(WlSendControl, 4);
    } else if (fen::Ld16(r, r[fen::SP] + kMask5) != 0) {
        FEN_CALL(WlSendSlotInfo);
    } else {
        FEN_CALL(WlSendNextBlock);
    }
    FEN_CYCLES(3);
    if (r[0] == kWlNothingSent) {
        r[0] = kWlCtrlIdle;
        r[1] = fen::Ld32(r, kWlIdleMaskPool);
        FEN_CALL_NTH(WlSendControl, 5);
    }
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// A control message of `type` (its encoding's 6 bytes) to the peers of the mask.
FEN_FUNC(WlSendControl) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 12;
    r[4] = r[1];
    fen::St8(r, r[fen::SP] + kWcmType, r[0]);
    r[5] = Work(r);
    r[0] = r[fen::SP];
    r[1] = r[5];
    FEN_CALL(WlEncodeControl);
    r[0] = kWlControlBytes;
    r[1] = r[4];
    r[2] = r[5];
    FEN_CALL(WlSendBuffer);
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5);
}

// The type byte, and for a block its slot and block number; the end of the
// encoding, 0 for the idle message and unknown types.
FEN_FUNC(WlEncodeControl) {
    FEN_CYCLES(4);
    r[2] = fen::Ld8(r, r[0] + kWcmType);
    fen::St8(r, r[1], r[2]);
    switch (r[2]) {
    case kWlCtrlConnected:
    case kWlCtrlRefused:
    case kWlCtrlSlotInfo:
    case kWlCtrlStart:
    case kWlCtrlFull: r[0] = r[1] + 1; break;
    case kWlCtrlBlock:
        FEN_CYCLES(8);
        r[2] = fen::Ld16(r, r[0] + kWcmFirst);
        fen::St8(r, r[1] + 1, r[2]);
        fen::St8(r, r[1] + 2, r[2] >> 8);
        r[2] = fen::Ld16(r, r[0] + kWcmSecond);
        fen::St8(r, r[1] + 3, r[2]);
        fen::St8(r, r[1] + 4, r[2] >> 8);
        r[0] = r[1] + 5;
        break;
    default: r[0] = 0; break;
    }
    FEN_RETURN_LR();
}

// The buffer cleaned for the ARM7, then sent.
FEN_FUNC(WlSendBuffer) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = r[6];
    r[1] = (r[4] + 31) & ~31u;
    FEN_CALL(SysDCacheFlushRange);
    FEN_CALL(SysWriteBufferDrain);
    r[0] = r[6];
    r[1] = r[4];
    r[2] = r[5];
    FEN_CALL(WlSendToPeers);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The data command with the send mode's completion routine: 0 sent, 1 not
// possible now, else the driver's refusal.
FEN_FUNC(WlSendToPeers) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = fen::Ld32(r, fen::Ld32(r, kWlGlobalsPool) + kWgCtl);
    r[1] &= 0xFFFF;
    r[2] &= 0xFFFF;
    if (fen::Ld16(r, r[4] + kWcLinkUp) == 0 || fen::Ld16(r, r[4] + kWcStopPending) == 1) {
        r[0] = 1;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(4);
    switch (fen::Ld16(r, r[4] + kWcSendMode)) {
    case 1: r[12] = fen::Ld32(r, r[4] + kWcDriverRoutine); break;
    case 2: r[12] = fen::Ld32(r, kWlSecondModeRoutinePool); break;
    default:
        r[0] = 1;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(5);
    fen::OutArg(r, 0, r[2]);
    r[2] = r[1];
    r[1] = r[0];
    r[0] = r[12];
    FEN_CALL(WlDataSend);
    FEN_CYCLES(3);
    if (r[0] == kDrvResultAccepted) {
        fen::St8(r, r[4] + kWcSendBusy, 1);
        r[0] = 0;
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// The information record of the next slot (after the cursor) with peers
// waiting for it, to those peers.
FEN_FUNC(WlSendSlotInfo) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 24; // the message at +0, the counts per slot at +8
    r[4] = Work(r);
    for (r[0] = 0; r[0] < kWlSlotCount; r[0]++) fen::St8(r, r[fen::SP] + 8 + r[0], 0);
    for (r[5] = 1; r[5] <= kWlPeerCount; r[5]++) {
        FEN_CYCLES(6);
        if (PeerState(r, r[4], r[5]) != 5) continue;
        r[1] = r[fen::SP] + 8 + fen::LdS8(r, r[4] + kWwPeerSlots + r[5] - 1);
        fen::St8(r, r[1], fen::Ld8(r, r[1]) + 1);
    }
    FEN_CYCLES(4);
    r[6] = fen::Ld32(r, kWlInfoCursorPool);
    r[7] = fen::Ld8(r, r[6]);
    for (r[5] = 0;; r[5]++) {
        FEN_CYCLES(6);
        if (r[5] >= kWlSlotCount) {
            r[0] = kWlNothingSent;
            r[fen::SP] += 24;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
        r[8] = (r[7] + r[5] + 1) & (kWlSlotCount - 1);
        if (fen::Ld8(r, Slot(r[4], r[8]) + kWsInUse) != 0 && fen::Ld8(r, r[fen::SP] + 8 + r[8]) != 0) break;
    }
    FEN_CYCLES(4);
    fen::St8(r, r[6], r[8]);
    r[7] = 0;
    for (r[5] = 1; r[5] <= kWlPeerCount; r[5]++) {
        FEN_CYCLES(6);
        if (PeerState(r, r[4], r[5]) == 5 && fen::Ld8(r, r[4] + kWwPeerSlots + r[5] - 1) == r[8]) r[7] |= 1u << r[5];
    }
    FEN_CYCLES(6);
    fen::St8(r, r[fen::SP] + kWcmType, kWlCtrlSlotInfo);
    fen::St16(r, r[fen::SP] + kWcmFirst, r[8]);
    r[0] = r[fen::SP];
    r[1] = r[4];
    FEN_CALL(WlEncodeControl);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        r[1] = r[0];
        r[0] = Slot(r[4], r[8]);
        r[2] = kWlSlotInfoBytes;
        FEN_CALL(SysByteCopy);
    }
    FEN_CYCLES(4);
    r[0] = kWlControlBytes + kWlSlotInfoBytes;
    r[1] = r[7];
    r[2] = r[4];
    FEN_CALL(WlSendBuffer);
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

namespace {
// The replaceable cache entry with the lowest archive offset is refilled from
// `offset` on by the loader job; the turn sends nothing.
fen::Flow ScheduleRefill(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    // r4 work, r5 the slot, r6 the image offset
    r[7] = fen::Ld32(r, r[5] + kWsLoadDesc);
    r[8] = r[4] + kWwLoaderJob;
    r[0] = r[8];
    FEN_CALL(WlJobIsQueued);
    if (r[0] != 0) return fen::Flow::Next;
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[7] + kWdRefillWait);
    if (r[0] != 0) {
        fen::St32(r, r[7] + kWdRefillWait, r[0] - 1);
        if (r[0] - 1 != 0) return fen::Flow::Next;
    }
    r[9] = 0;
    for (r[1] = 0; r[1] < kWdEntryCount; r[1]++) {
        FEN_CYCLES(6);
        r[2] = r[7] + kWdEntries + kWdEntryBytes * r[1];
        if (fen::Ld32(r, r[2] + kWeKind) != kWeCached) continue;
        if (r[9] == 0 || fen::Ld32(r, r[2] + kWeOffset) < fen::Ld32(r, r[9] + kWeOffset)) r[9] = r[2];
    }
    if (r[9] == 0) FEN_CALL(SysHaltForever);
    FEN_CYCLES(10);
    fen::St32(r, r[7] + kWdRefillWait, kWlRefillWait);
    fen::St32(r, r[9] + kWeKind, kWeLoading);
    fen::St32(r, r[9] + kWeOffset, r[6] & ~31u);
    fen::St32(r, r[8] + kWjEntry, r[9]);
    fen::St32(r, r[8] + kWjDesc, r[7]);
    r[0] = r[8];
    r[1] = fen::Ld32(r, kWlLoaderRoutinePool);
    r[2] = 0;
    r[3] = kWlLoaderPriority;
    FEN_CALL(WlJobPost);
    return fen::Flow::Next;
}
} // namespace

// The current block of the next slot (after the block cursor) with receiving
// peers, to those peers; a block not in the image buffer is scheduled for
// loading instead.
FEN_FUNC(WlSendNextBlock) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 28; // the message at +0, the block's location at +8
    r[4] = Work(r);
    if (fen::Ld8(r, r[4] + kWwSlotCount) == 0) {
        r[0] = kWlNothingSent;
        r[fen::SP] += 28;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    for (r[6] = 0;; r[6]++) {
        FEN_CYCLES(8);
        if (r[6] >= kWlSlotCount) {
            r[0] = kWlNothingSent;
            r[fen::SP] += 28;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
        }
        r[7] = (fen::Ld8(r, r[4] + kWwBlockCursor) + 1) & (kWlSlotCount - 1);
        fen::St8(r, r[4] + kWwBlockCursor, r[7]);
        r[5] = Slot(r[4], r[7]);
        if (fen::Ld8(r, r[5] + kWsInUse) != 0 && fen::Ld16(r, r[5] + kWsReceivingMask) != 0) break;
    }
    r[0] = r[7];
    FEN_CALL(WlSlotAdvanceBlock);
    FEN_CYCLES(5);
    r[0] = r[fen::SP] + 8;
    r[1] = r[5] + kWsSegmentBase;
    r[2] = fen::Ld16(r, r[5] + kWsCurrentBlock);
    r[3] = r[5];
    FEN_CALL(WlSlotLocateBlock);
    if (r[0] == 0) {
        r[0] = kWlNothingSent;
        r[fen::SP] += 28;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CYCLES(8);
    fen::St8(r, r[fen::SP] + kWcmType, kWlCtrlBlock);
    fen::St16(r, r[fen::SP] + kWcmFirst, r[7]);
    fen::St16(r, r[fen::SP] + kWcmSecond, fen::Ld16(r, r[5] + kWsCurrentBlock));
    r[0] = r[fen::SP];
    r[1] = r[4];
    FEN_CALL(WlEncodeControl);
    FEN_CYCLES(10);
    r[8] = r[0];
    r[2] = fen::Ld8(r, r[fen::SP] + 8 + kWbSegment);
    r[6] = fen::Ld32(r, fen::Ld32(r, r[5] + kWsLocation) + 4 * r[2]) + fen::Ld32(r, r[fen::SP] + 8 + kWbImageOffset) -
           fen::Ld32(r, r[5] + kWsSegmentBase + 4 * r[2]);
    r[0] = fen::Ld32(r, r[5] + kWsLoadDesc);
    r[1] = r[6];
    r[2] = r[8];
    r[3] = fen::Ld32(r, r[fen::SP] + 8 + kWbLength);
    FEN_CALL(WlImageCopyRange);
    if (r[0] == 1) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[fen::SP] + 8 + kWbLength) + kWlBlockHeaderBytes;
        r[1] = fen::Ld16(r, r[5] + kWsReceivingMask);
        r[2] = r[4];
        FEN_CALL(WlSendBuffer);
        r[fen::SP] += 28;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_DO(ScheduleRefill(f, r));
    r[0] = kWlNothingSent;
    r[fen::SP] += 28;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Block b's place: its segment, its bytes in the segment's receive area and
// in the image, and its length (the segment's rest, at most a payload).
FEN_FUNC(WlSlotLocateBlock) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    if (r[2] >= fen::Ld16(r, r[1] + kWsTotalBlocks - kWsSegmentBase)) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    for (r[4] = kWlSegmentCount;; r[4]--) {
        FEN_CYCLES(4);
        if (r[4] == 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        if (r[2] >= fen::Ld16(r, r[1] + kWsFirstBlock - kWsSegmentBase + 2 * (r[4] - 1))) break;
    }
    FEN_CYCLES(16);
    r[4]--;
    r[5] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kWlGlobalsPool) + kWgWork) + kWwPayloadSize);
    r[6] = r[5] * (r[2] - fen::Ld16(r, r[1] + kWsFirstBlock - kWsSegmentBase + 2 * r[4]));
    r[12] = fen::Ld32(r, r[3] + kWsSegments + kWgdBytes * r[4] + kWgdSize) - r[6];
    if (r[5] < r[12]) r[12] = r[5];
    fen::St32(r, r[0] + kWbLength, r[12]);
    fen::St32(r, r[0] + kWbImageOffset, fen::Ld32(r, r[1] + 4 * r[4]) + r[6]);
    fen::St32(r, r[0] + kWbReceive, fen::Ld32(r, r[3] + kWsSegments + kWgdBytes * r[4] + kWgdReceive) + r[6]);
    fen::St8(r, r[0] + kWbSegment, r[4]);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
