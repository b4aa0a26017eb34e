// The shared-data ring: four 512-byte blocks through which the host and its
// peers exchange one fixed-size record per station per step. The host fills
// a block with every member's record and sends it to all present peers with
// command 15; each station hands the blocks to its caller in order. The port
// routines and the send completion run from the reply handler, in interrupt
// context; the step runs on the caller's thread.
#include "game/overlays/ov00/wireless/driver/driver_layout.h"

using namespace ov00;

namespace {
// SharedDataRing, 2080 bytes of the caller's memory.
constexpr u32 kRingBytes = 2080, kBlockBytes = 512, kMaxRecords = 508;
constexpr u32 kRsSizes = 2048, kRsFill = 2056, kRsNext = 2058, kRsRead = 2060, kRsMask = 2062, kRsRecord = 2064,
              kRsStations = 2066, kRsLength = 2068, kRsPort = 2070, kRsDouble = 2072, kRsHandedSize = 2074,
              kRsState = 2076;
constexpr u32 kRingIdle = 0, kRingRunning = 1, kRingResend = 4, kRingFailed = 5;
// Block: stations missing (host, while filling) or the mask (sent); stations present; records.
constexpr u32 kBkMissing = 0, kBkPresent = 2, kBkRecords = 4, kBkPeerRecord = 32;
constexpr u32 kSendMode = 1, kResultNoPeer = 7, kResultRetry = 10, kEventData = 21;
constexpr u32 kSeqAHostPortPool = 0x022C0A54, kSeqAPeerPortPool = 0x022C0A60, kSeqADonePool = 0x022C0A58,
              kSeqASizePool = 0x022C0A5C, kSeqBDonePool = 0x022C0DEC, kSeqBSizePool = 0x022C0DF0,
              kSendNextDonePool = 0x022C1304, kSendNextSizePool = 0x022C1308, kDoneHostPortPool = 0x022C0EC4,
              kDonePeerPortPool = 0x022C0EC8;
// Completion and port indication fields.
constexpr u32 kCrResult = 2, kCrPort = 10, kCrSize = 26, kCrArgument = 32;
constexpr u32 kPiResult = 2, kPiEvent = 4, kPiData = 12, kPiLength = 16, kPiStation = 18, kPiSize = 26, kPiArea = 28;

inline u32 BlockAt(u32 area, u32 i) { return area + kBlockBytes * (i & 3); }
inline u32 Next(u32 i) { return (i + 1) & 3; }

// r0 = DrvCmdSendData(done routine, area r4, data, length, bitmap, port, 1).
fen::Flow Send(fen::Frame& f, u32* r, u32 donePool, u32 data, u32 length, u32 bitmap, u32 nth) {
    FEN_CYCLES(8);
    r[fen::SP] -= 16;
    fen::OutArg(r, 0, bitmap & 0xFFFF);
    fen::OutArg(r, 1, fen::Ld16(r, r[4] + kRsPort));
    fen::OutArg(r, 2, kSendMode);
    r[0] = fen::Ld32(r, donePool);
    r[1] = r[4];
    r[2] = data;
    r[3] = length;
    FEN_CALL_NTH(DrvCmdSendData, nth);
    r[fen::SP] += 16;
    return fen::Flow::Next;
}

// The host's send of block i: no peer marks the block as completed at once
// with the pool's size value; r0 = 1 when the ring failed, else 0.
fen::Flow SendHostBlock(fen::Frame& f, u32* r, u32 donePool, u32 sizePool, u32 i, u32 present, u32 nth) {
    FEN_DO(Send(f, r, donePool, BlockAt(r[4], i), fen::Ld16(r, r[4] + kRsLength),
                fen::Ld16(r, r[4] + kRsMask) & present, nth));
    FEN_CYCLES(5);
    if (r[0] == kResultNoPeer) {
        fen::St16(r, r[4] + kRsSizes + 2 * (i & 3), fen::Ld32(r, sizePool));
        fen::St16(r, r[4] + kRsNext, Next(fen::Ld16(r, r[4] + kRsNext)));
        r[0] = 0;
    } else if (r[0] != 0 && r[0] != 2) {
        fen::St16(r, r[4] + kRsState, kRingFailed);
        r[0] = 1;
    } else {
        r[0] = 0;
    }
    return fen::Flow::Next;
}
} // namespace

// Starts the ring on the caller's area for the own station and the stations
// named; the host sends its first block (two with double buffering) at once.
FEN_FUNC(DrvCmdSequenceA) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = 2;
    r[1] = 9;
    r[2] = 10;
    FEN_CALL(DrvCmdBegin);
    if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    FEN_CYCLES(4);
    if (r[4] == 0 || r[5] > 15 || r[6] == 0) {
        r[0] = 6;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CALL(DrvLinkWord);
    r[8] = r[0];
    r[9] = 0;
    if (r[8] == 0) {
        FEN_CALL(DrvPeerMask);
        r[9] = r[0];
    }
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = r[4];
    r[2] = kRingBytes;
    FEN_CALL(SysCpuFillFast32);
    FEN_CYCLES(8);
    fen::St16(r, r[4] + kRsRecord, r[7]);
    fen::St16(r, r[4] + kRsPort, r[5]);
    fen::St16(r, r[4] + kRsMask, fen::Lsl(1, r[8]) | r[6]);
    fen::St16(r, r[4] + kRsDouble, fen::InArg(r, f, 0) != 0 ? 1 : 0);
    r[0] = fen::Ld16(r, r[4] + kRsMask);
    FEN_CALL(BitCount32);
    FEN_CYCLES(6);
    fen::St16(r, r[4] + kRsStations, r[0]);
    r[0] = fen::Ld16(r, r[4] + kRsStations) * r[7];
    fen::St16(r, r[4] + kRsLength, r[0]);
    if (r[0] > kMaxRecords) {
        fen::St16(r, r[4] + kRsMask, 0);
        r[0] = 6;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    fen::St16(r, r[4] + kRsLength, r[0] + kBkRecords);
    fen::St16(r, r[4] + kRsState, kRingRunning);
    if (r[8] != 0) {
        FEN_CYCLES(4);
        fen::St16(r, r[4] + kRsNext, 3);
        r[0] = r[5];
        r[1] = fen::Ld32(r, kSeqAPeerPortPool);
        r[2] = r[4];
        FEN_CALL_NTH(DrvSetPortCallback, 2);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    for (r[0] = 0; r[0] < 4; r[0]++) {
        FEN_CYCLES(5);
        fen::St16(r, BlockAt(r[4], r[0]) + kBkMissing, fen::Ld16(r, r[4] + kRsMask) & (r[9] | 1));
    }
    r[0] = r[5];
    r[1] = fen::Ld32(r, kSeqAHostPortPool);
    r[2] = r[4];
    FEN_CALL_NTH(DrvSetPortCallback, 1);
    r[6] = fen::Ld16(r, r[4] + kRsDouble) != 0 ? 2 : 1;
    for (r[5] = 0; r[5] < r[6]; r[5]++) {
        FEN_CYCLES(6);
        fen::St16(r, r[4] + kRsFill, Next(fen::Ld16(r, r[4] + kRsFill)));
        FEN_DO(SendHostBlock(f, r, kSeqADonePool, kSeqASizePool, r[5], r[9], 1));
        if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Ends the ring: the port routine goes, the station mask clears.
FEN_FUNC(DrvCmdSequenceEnd) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (r[4] == 0) {
        r[0] = 6;
        FEN_POP_RETURN(kR4);
    }
    if (fen::Ld16(r, r[4] + kRsMask) == 0) {
        r[0] = 3;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld16(r, r[4] + kRsPort);
    r[1] = 0;
    r[2] = 0;
    FEN_CALL(DrvSetPortCallback);
    FEN_CYCLES(3);
    fen::St16(r, r[4] + kRsMask, 0);
    fen::St16(r, r[4] + kRsState, kRingIdle);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

namespace {
constexpr u32 kStepFrame = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;

// Hands block r (the read index) to the caller's buffer r6; r9 = 0.
fen::Flow HandOver(fen::Frame& f, u32* r, u32 index, u32 nth) {
    FEN_CYCLES(4);
    r[0] = BlockAt(r[4], index);
    r[1] = r[6];
    r[2] = kBlockBytes;
    FEN_CALL_NTH(SysCpuCopy16, nth);
    FEN_CYCLES(6);
    r[9] = 0;
    fen::St16(r, r[4] + kRsHandedSize, fen::Ld16(r, r[4] + kRsSizes + 2 * (index & 3)));
    fen::St16(r, r[4] + kRsRead, Next(index));
    return fen::Flow::Next;
}

// The peer's half of the step; r9 = the result.
fen::Flow PeerStep(fen::Frame& f, u32* r, u32 nthSysCpuCopy16, u32 nthDrvCmdSendData) {
    FEN_CYCLES(3);
    if (fen::Ld16(r, r[4] + kRsState) == kRingResend) {
        fen::St16(r, r[4] + kRsState, kRingRunning);
    } else {
        FEN_CYCLES(5);
        r[10] = fen::Ld16(r, r[4] + kRsRead);
        if (r[10] == fen::Ld16(r, r[4] + kRsFill)) return fen::Flow::Next;
        r[0] = BlockAt(r[4], r[10]);
        if ((fen::Ld16(r, r[0] + kBkMissing) & 1) == 0) {
            // Handed over one step after it arrived.
            fen::St16(r, r[0] + kBkMissing, fen::Ld16(r, r[0] + kBkMissing) | 1);
            return fen::Flow::Next;
        }
        FEN_DO(HandOver(f, r, r[10], nthSysCpuCopy16));
    }
    FEN_CYCLES(5);
    r[10] = fen::Ld16(r, r[4] + kRsNext);
    r[0] = r[5];
    r[1] = BlockAt(r[4], r[10]) + kBkPeerRecord;
    r[2] = fen::Ld16(r, r[4] + kRsRecord);
    FEN_CALL_NTH(SysCpuCopy16, nthSysCpuCopy16 + 1);
    FEN_DO(Send(f, r, kSeqBDonePool, BlockAt(r[4], r[10]) + kBkPeerRecord, fen::Ld16(r, r[4] + kRsRecord),
                fen::Ld16(r, r[4] + kRsMask), nthDrvCmdSendData));
    FEN_CYCLES(5);
    fen::St16(r, r[4] + kRsNext, Next(r[10]));
    if (r[0] != 0 && r[0] != 2) {
        fen::St16(r, r[4] + kRsState, kRingFailed);
        r[9] = 1;
    }
    return fen::Flow::Next;
}

// The host's half of the step; r9 = the result.
fen::Flow HostStep(fen::Frame& f, u32* r, u32 nthDrvCmdSendData, u32 nthSysCpuCopy16) {
    FEN_CYCLES(3);
    if (fen::Ld16(r, r[4] + kRsState) == kRingResend) {
        fen::St16(r, r[4] + kRsState, kRingRunning);
        FEN_DO(SendHostBlock(f, r, kSeqBDonePool, kSeqBSizePool, fen::Ld16(r, r[4] + kRsFill) + 3, r[8],
                             nthDrvCmdSendData));
        if (r[0] != 0) {
            r[9] = 1;
            return fen::Flow::Next;
        }
    }
    FEN_CYCLES(6);
    r[11] = 0; // handed over
    r[10] = 0; // the flag for the second send
    r[0] = fen::Ld16(r, r[4] + kRsRead);
    if (r[0] != fen::Ld16(r, r[4] + kRsNext)) {
        r[1] = BlockAt(r[4], r[0]);
        fen::St16(r, r[1] + kBkMissing, fen::Ld16(r, r[1] + kBkMissing) | 1);
        FEN_DO(HandOver(f, r, r[0], nthSysCpuCopy16));
        FEN_CYCLES(6);
        r[11] = 1;
        r[10] = fen::Ld16(r, r[4] + kRsDouble) == 0 && r[8] != 0 &&
                        fen::Ld16(r, BlockAt(r[4], fen::Ld16(r, r[4] + kRsFill)) + kBkMissing) == 1
                    ? 1
                    : 0;
    }
    r[0] = r[4];
    r[1] = 0;
    FEN_CALL_NTH(DrvSeqHostSendNext, 1);
    if (r[11] != 0) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = 0;
        r[2] = r[5];
        FEN_CALL(DrvSeqMergeStation);
        if (fen::Ld16(r, r[4] + kRsDouble) == 0) {
            r[0] = r[4];
            r[1] = r[10];
            FEN_CALL_NTH(DrvSeqHostSendNext, 2);
        }
    }
    return fen::Flow::Next;
}
} // namespace

// One exchange step: hands the caller the next complete block (0) or none
// (5), and sends the caller's own record.
FEN_FUNC(DrvCmdSequenceB) {
    FEN_CYCLES(8);
    fen::Push(r, kStepFrame | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = 2;
    r[1] = 9;
    r[2] = 10;
    FEN_CALL(DrvCmdBegin);
    if (r[0] != 0) FEN_POP_RETURN(kStepFrame);
    if (r[4] == 0 || r[5] == 0 || r[6] == 0) {
        r[0] = 6;
        FEN_POP_RETURN(kStepFrame);
    }
    FEN_CALL(DrvLinkWord);
    r[7] = r[0];
    r[8] = 0;
    if (r[7] == 0) {
        FEN_CALL(DrvPeerMask);
        r[8] = r[0];
    }
    FEN_CYCLES(5);
    r[0] = fen::Ld16(r, r[4] + kRsState);
    if (r[0] == kRingFailed) {
        r[0] = 1;
        FEN_POP_RETURN(kStepFrame);
    }
    if (r[0] != kRingRunning && r[0] != kRingResend) {
        r[0] = 3;
        FEN_POP_RETURN(kStepFrame);
    }
    r[9] = 5;
    if (r[7] != 0)
        FEN_DO(PeerStep(f, r, 1, 1));
    else
        FEN_DO(HostStep(f, r, 2, 3));
    r[0] = r[9];
    FEN_POP_RETURN(kStepFrame);
}

// Host: once every member's record is in, prepares the next fill block and
// sends this one; r1 = 1 marks the sent block as not yet to be handed over.
FEN_FUNC(DrvSeqHostSendNext) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(4);
    r[6] = r[0];
    r[7] = fen::Ld16(r, r[4] + kRsFill);
    if (fen::Ld16(r, BlockAt(r[4], r[7]) + kBkMissing) != 0) {
        r[0] = r[6];
        FEN_CALL_NTH(SysIrqRestore, 1);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CALL(DrvPeerMask);
    FEN_CYCLES(6);
    r[8] = r[0];
    // With double buffering the block after next is the one cleared.
    r[9] = fen::Ld16(r, r[4] + kRsDouble) == 1 ? (r[7] + 2) & 3 : Next(r[7]);
    r[0] = 0;
    r[1] = BlockAt(r[4], r[9]);
    r[2] = kBlockBytes;
    FEN_CALL(SysCpuFill16);
    FEN_CYCLES(8);
    fen::St16(r, BlockAt(r[4], r[9]) + kBkMissing, fen::Ld16(r, r[4] + kRsMask) & (r[8] | 1));
    fen::St16(r, r[4] + kRsFill, Next(r[7]));
    r[0] = fen::Ld16(r, r[4] + kRsMask);
    fen::St16(r, BlockAt(r[4], r[7]) + kBkMissing, r[5] == 1 ? r[0] & ~1u : r[0]);
    r[0] = r[6];
    FEN_CALL_NTH(SysIrqRestore, 2);
    FEN_DO(SendHostBlock(f, r, kSendNextDonePool, kSendNextSizePool, r[7], r[8], 1));
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Host: puts a station's record (or zeros) into the block being filled, or
// with double buffering into the one after it.
FEN_FUNC(DrvSeqMergeStation) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = fen::Lsl(1, r[5]);
    if ((fen::Ld16(r, r[4] + kRsMask) & r[7]) == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    FEN_CYCLES(5);
    r[8] = BlockAt(r[4], fen::Ld16(r, r[4] + kRsFill));
    if ((fen::Ld16(r, r[8] + kBkMissing) & r[7]) == 0) {
        if (fen::Ld16(r, r[4] + kRsDouble) == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        r[8] = BlockAt(r[4], Next(fen::Ld16(r, r[4] + kRsFill)));
        if ((fen::Ld16(r, r[8] + kBkMissing) & r[7]) == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(5);
    r[0] = r[4];
    r[1] = fen::Ld16(r, r[4] + kRsMask);
    r[2] = r[8] + kBkRecords;
    r[3] = r[5];
    FEN_CALL(DrvSeqStationSlot);
    FEN_CYCLES(4);
    r[1] = r[0];
    r[2] = fen::Ld16(r, r[4] + kRsRecord);
    if (r[6] != 0) {
        r[0] = r[6];
        FEN_CALL(SysCpuCopy16);
    } else {
        r[0] = 0;
        FEN_CALL(SysCpuFill16);
    }
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(8);
    fen::St16(r, r[8] + kBkMissing, fen::Ld16(r, r[8] + kBkMissing) & ~r[7]);
    fen::St16(r, r[8] + kBkPresent, fen::Ld16(r, r[8] + kBkPresent) | r[7]);
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// The completion of the ring's sends (indication 129), for the area it names.
FEN_FUNC(DrvSeqSendDone) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    FEN_CALL(DrvStagingBlock);
    FEN_CYCLES(8);
    r[1] = fen::Lsl(fen::Ld16(r, r[5] + kCrPort), 2);
    r[2] = fen::Ld32(r, r[0] + kDsPortCallbacks + r[1]);
    r[4] = fen::Ld32(r, r[0] + kDsPortArgs + r[1]);
    if ((r[2] != fen::Ld32(r, kDoneHostPortPool) && r[2] != fen::Ld32(r, kDonePeerPortPool)) || r[4] == 0 ||
        fen::Ld32(r, r[5] + kCrArgument) != r[4])
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CALL(DrvLinkWord);
    FEN_CYCLES(6);
    r[6] = r[0];
    r[0] = fen::Ld16(r, r[5] + kCrResult);
    if (r[0] == kResultRetry) {
        if (r[6] != 0) fen::St16(r, r[4] + kRsNext, (fen::Ld16(r, r[4] + kRsNext) - 1) & 3);
        fen::St16(r, r[4] + kRsState, kRingResend);
    } else if (r[0] != 0) {
        fen::St16(r, r[4] + kRsState, kRingFailed);
    } else if (r[6] == 0) {
        r[1] = fen::Ld16(r, r[4] + kRsNext);
        fen::St16(r, r[4] + kRsSizes + 2 * (r[1] & 3), fen::Ld16(r, r[5] + kCrSize) >> 1);
        fen::St16(r, r[4] + kRsNext, Next(r[1]));
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The host's port routine: peers join and leave, records arrive.
FEN_FUNC(DrvSeqHostPortRoutine) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = fen::Ld32(r, r[5] + kPiArea);
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    if (fen::Ld16(r, r[5] + kPiResult) != 0) {
        fen::St16(r, r[4] + kRsState, kRingFailed);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld16(r, r[5] + kPiEvent);
    if (r[0] == kDrvEventPeerJoined) {
        r[0] = r[4];
        r[1] = 0;
        FEN_CALL_NTH(DrvSeqHostSendNext, 1);
    } else if (r[0] == kDrvEventPeerLeft || r[0] == kDrvEventLinkLost) {
        // The station that left is no longer waited for.
        FEN_CALL(SysIrqDisable);
        FEN_CYCLES(10);
        r[6] = r[0];
        r[1] = ~fen::Lsl(1, fen::Ld16(r, r[5] + kPiStation));
        r[2] = BlockAt(r[4], fen::Ld16(r, r[4] + kRsFill));
        fen::St16(r, r[2] + kBkMissing, fen::Ld16(r, r[2] + kBkMissing) & r[1]);
        if (fen::Ld16(r, r[4] + kRsDouble) != 0) {
            r[2] = BlockAt(r[4], Next(fen::Ld16(r, r[4] + kRsFill)));
            fen::St16(r, r[2] + kBkMissing, fen::Ld16(r, r[2] + kBkMissing) & r[1]);
        }
        r[0] = r[6];
        FEN_CALL(SysIrqRestore);
        r[0] = r[4];
        r[1] = 0;
        FEN_CALL_NTH(DrvSeqHostSendNext, 2);
        if (fen::Ld16(r, r[4] + kRsDouble) != 0) {
            r[0] = r[4];
            r[1] = 0;
            FEN_CALL_NTH(DrvSeqHostSendNext, 3);
        }
    } else if (r[0] == kEventData) {
        r[0] = r[4];
        r[1] = fen::Ld16(r, r[5] + kPiStation);
        r[2] = fen::Ld32(r, r[5] + kPiData);
        FEN_CALL(DrvSeqMergeStation);
        r[0] = r[4];
        r[1] = 0;
        FEN_CALL_NTH(DrvSeqHostSendNext, 4);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The peer's port routine: a block from the host that names this station.
FEN_FUNC(DrvSeqPeerPortRoutine) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = fen::Ld32(r, r[5] + kPiArea);
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    if (fen::Ld16(r, r[5] + kPiResult) != 0) {
        fen::St16(r, r[4] + kRsState, kRingFailed);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    if (fen::Ld16(r, r[5] + kPiEvent) != kEventData) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(6);
    r[6] = fen::Ld16(r, r[5] + kPiLength);
    if (r[6] != fen::Ld16(r, r[4] + kRsLength) && r[6] > kBlockBytes) r[6] = kBlockBytes;
    if (r[6] <= 3) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CALL(DrvLinkWord);
    FEN_CYCLES(4);
    if ((fen::Ld16(r, fen::Ld32(r, r[5] + kPiData)) & fen::Lsl(1, r[0])) == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[0] = fen::Ld32(r, r[5] + kPiData);
    r[1] = BlockAt(r[4], fen::Ld16(r, r[4] + kRsFill));
    r[2] = r[6];
    FEN_CALL(SysCpuCopy16);
    FEN_CYCLES(6);
    r[1] = fen::Ld16(r, r[4] + kRsFill);
    fen::St16(r, r[4] + kRsSizes + 2 * (r[1] & 3), fen::Ld16(r, r[5] + kPiSize) >> 1);
    fen::St16(r, r[4] + kRsFill, Next(r[1]));
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// A station's record slot: base + (mask bits below the station) x record size.
FEN_FUNC(DrvSeqStationSlot) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[2];
    r[0] = r[1] & (fen::Lsl(1, r[3]) - 1);
    FEN_CALL(BitCount32);
    FEN_CYCLES(3);
    r[0] = r[5] + r[0] * fen::Ld16(r, r[4] + kRsRecord);
    FEN_POP_RETURN(kR4 | kR5);
}

// A station's record in a block handed to the caller, 0 when it has none.
FEN_FUNC(DrvSeqStationData) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    if (r[0] == 0 || r[1] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(6);
    r[3] = r[2];
    r[4] = fen::Lsl(1, r[3]);
    if ((fen::Ld16(r, r[1] + kBkMissing) & r[4]) == 0 || (fen::Ld16(r, r[1] + kBkPresent) & r[4]) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[2] = r[1] + kBkRecords;
    r[1] = fen::Ld16(r, r[1] + kBkMissing);
    FEN_CALL(DrvSeqStationSlot);
    FEN_POP_RETURN(kR4);
}

// The ring with every station, two-byte records and double buffering.
FEN_FUNC(DrvCmdSequenceAStart) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    fen::OutArg(r, 0, 1);
    r[2] = 0xFFFF;
    r[3] = 2;
    FEN_CALL(DrvCmdSequenceA);
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}
