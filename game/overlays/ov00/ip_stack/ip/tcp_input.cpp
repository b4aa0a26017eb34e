// TCP input (RFC 793) on the receive thread: the segment's form picks its
// handler, which moves the connection through its states, fills the receive
// buffer, answers and wakes the owner. No TIME-WAIT, no out-of-order queue,
// and a FIN in the established state is answered with our own at once.
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/layout.h"

using namespace ov00;

namespace {
// The reset record, through its own word and the two bases its routine
// writes the ports and the address through.
constexpr u32 kResetRecordPool = 0x022CA0B0, kResetBase68Pool = 0x022CA0B4, kResetBase324Pool = 0x022CA0B8;
constexpr u32 kSendAckTargetPool = 0x022C9F68, kSendFinAckTargetPool = 0x022C9F7C;

u32 DataOffset(u32* r, u32 tcp) { return fen::Lsr(fen::Ld8(r, tcp + kTcpDataOffset) & 0xF0, 2); }

// Clears waitReason and wakes the owner when it sleeps for one of `reasons`
// (a bit per reason); r4 = the connection.
fen::Flow WakeOwner(fen::Frame& f, u32* r, u32 reasons, u32 nth) {
    r[0] = fen::Ld32(r, r[4] + kIcWaitReason);
    if (r[0] >= 32 || (reasons >> r[0] & 1) == 0) return fen::Flow::Next;
    fen::St32(r, r[4] + kIcWaitReason, 0);
    r[0] = fen::Ld32(r, r[4] + kIcOwner);
    FEN_CALL_NTH(SysThreadWakeupDirect, nth);
    return fen::Flow::Next;
}
constexpr u32 kReason1 = 1u << kIcWaitOpen, kReason2 = 1u << kIcWaitData;

// TcpSendReset(ip, tcp, data length, 0) from a handler's frame: r5 = ip,
// r6 = tcp, r7 = data length.
fen::Flow Reset(fen::Frame& f, u32* r, u32 nth) {
    r[0] = r[5];
    r[1] = r[6];
    r[2] = r[7];
    r[3] = 0;
    FEN_CALL_NTH(TcpSendReset, nth);
    return fen::Flow::Next;
}
fen::Flow SendAck(fen::Frame& f, u32* r, u32 nth) {
    r[0] = r[4];
    FEN_CALL_NTH(TcpSendAck, nth);
    return fen::Flow::Next;
}
fen::Flow SendFinAck(fen::Frame& f, u32* r, u32 nth) {
    r[0] = r[4];
    FEN_CALL_NTH(TcpSendFinAck, nth);
    return fen::Flow::Next;
}
// TcpConnLookup(ip, tcp) into r4.
fen::Flow Lookup(fen::Frame& f, u32* r) {
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL(TcpConnLookup);
    r[4] = r[0];
    return fen::Flow::Next;
}
void AddRcvNext(u32* r, u32 n) { fen::St32(r, r[4] + kIcRcvNext, fen::Ld32(r, r[4] + kIcRcvNext) + n); }
} // namespace

// ACK, then FIN+ACK: TcpSendControl with the flags in r1; the caller's r1
// moves to r2.
FEN_FUNC(TcpSendAck) {
    FEN_CYCLES(4);
    r[2] = r[1];
    r[1] = kTcpAckFlag;
    FEN_JUMP(fen::Ld32(r, kSendAckTargetPool));
}

FEN_FUNC(TcpSendFinAck) {
    FEN_CYCLES(4);
    r[2] = r[1];
    r[1] = kTcpAckFlag | kTcpFin;
    FEN_JUMP(fen::Ld32(r, kSendFinAckTargetPool));
}

// Answers a segment that has no usable connection from the reset record:
// RST at its acknowledgement number, or RST+ACK of everything it carried.
FEN_FUNC(TcpSendReset) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[8] = r[3];
    r[4] = fen::Ld32(r, kResetRecordPool);
    r[0] = r[4];
    r[1] = 0;
    r[2] = kIpConnBytes;
    FEN_CALL(SysByteFill);
    FEN_CYCLES(12);
    fen::St16(r, fen::Ld32(r, kResetBase68Pool) + 78, IpLdNet16(r, r[6] + kTcpDstPort));
    fen::St16(r, fen::Ld32(r, kResetBase68Pool) + 92, IpLdNet16(r, r[6] + kTcpSrcPort));
    fen::St32(r, fen::Ld32(r, kResetBase324Pool) + 352, IpLdNet32(r, r[5] + kIpHdrSrc));
    r[3] = fen::Ld8(r, r[6] + kTcpFlags);
    if ((r[3] & kTcpAckFlag) != 0) {
        fen::St32(r, r[4] + kIcSndNext, IpLdNet32(r, r[6] + kTcpAck));
        r[1] = kTcpRst;
    } else {
        fen::St32(r, r[4] + kIcSndNext, 0);
        fen::St32(r, r[4] + kIcRcvNext,
                  IpLdNet32(r, r[6] + kTcpSeq) + r[7] + ((r[3] & (kTcpSyn | kTcpFin)) != 0 ? 1 : 0));
        r[1] = kTcpRst | kTcpAckFlag;
    }
    r[0] = r[4];
    r[2] = r[8];
    FEN_CALL(TcpSendControl);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// The connection (r2) takes the SYN: state 3, the peer's end and sequence
// number, its MSS, and the SYN+ACK from the record's own sndNext.
FEN_FUNC(TcpAcceptSyn) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    r[4] = r[2];
    fen::St8(r, r[4] + kIcState, kIcSynReceived);
    FEN_CALL(SysTickGet);
    FEN_CYCLES(14);
    fen::St32(r, r[4] + kIcOpenStamp, fen::Lsr(r[0], 16) | r[1] << 16);
    fen::St32(r, r[4] + kIcLocalAddr, IpLdNet32(r, r[5] + kIpHdrDst));
    fen::St16(r, r[4] + kIcRemotePort, IpLdNet16(r, r[6] + kTcpSrcPort));
    fen::St32(r, r[4] + kIcRemoteAddr, IpLdNet32(r, r[5] + kIpHdrSrc));
    fen::St32(r, r[4] + kIcRcvNext, IpLdNet32(r, r[6] + kTcpSeq) + 1);
    r[0] = r[6];
    r[1] = r[4];
    FEN_CALL(TcpParseOptions);
    r[0] = r[4];
    r[1] = kTcpSyn | kTcpAckFlag;
    FEN_CALL(TcpSendControl);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// A SYN for a connection that already exists: a listener takes it, a
// repeated SYN gets the first SYN+ACK again, any other state a reset.
FEN_FUNC(TcpSynExisting) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    FEN_DO(Lookup(f, r));
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    FEN_CYCLES(6);
    r[0] = fen::Ld8(r, r[4] + kIcState);
    if (r[0] == kIcListen || r[0] == kIcSynReceived || r[0] == kIcEstablished) {
        if (r[0] != kIcListen) fen::St32(r, r[4] + kIcSndNext, fen::Ld32(r, r[4] + kIcSndNext) - 1);
        r[0] = r[5];
        r[1] = r[6];
        r[2] = r[4];
        FEN_CALL(TcpAcceptSyn);
    } else {
        FEN_DO(Reset(f, r, 1));
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

namespace {
// TcpListenLookup, and TcpAcceptSyn when a listener takes the SYN; r0 = the
// listener or 0.
fen::Flow ListenerTakes(fen::Frame& f, u32* r, u32 nthTcpListenLookup, u32 nthTcpAcceptSyn) {
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL_NTH(TcpListenLookup, nthTcpListenLookup);
    if (r[0] == 0) return fen::Flow::Next;
    r[2] = r[0];
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL_NTH(TcpAcceptSyn, nthTcpAcceptSyn);
    r[0] = 1;
    return fen::Flow::Next;
}
} // namespace

// A SYN without ACK: the existing connection, else a listener, else (after
// letting a listener that is getting ready run) it is dropped unanswered.
FEN_FUNC(TcpInputSyn) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[0] = IpLdNet32(r, r[5] + kIpHdrSrc);
    r[1] = IpLdNet32(r, r[5] + kIpHdrDst);
    FEN_CALL(IpAddrPairValid);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    r[0] = r[5];
    r[1] = r[6];
    r[2] = r[7];
    FEN_CALL(TcpSynExisting);
    if (r[0] == 1) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    FEN_DO(ListenerTakes(f, r, 1, 1));
    if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    FEN_CALL(SysThreadYieldRoundRobin);
    FEN_DO(ListenerTakes(f, r, 2, 2));
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The answer to our SYN: established, acknowledged, the opener woken.
FEN_FUNC(TcpInputSynAck) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    FEN_DO(Lookup(f, r));
    if (r[4] == 0 || fen::Ld8(r, r[4] + kIcState) != kIcSynSent) {
        FEN_DO(Reset(f, r, 1));
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CALL(SysThreadYieldRoundRobin);
    FEN_CYCLES(12);
    fen::St32(r, r[4] + kIcRcvNext, IpLdNet32(r, r[6] + kTcpSeq) + 1);
    fen::St32(r, r[4] + kIcSndUnack, IpLdNet32(r, r[6] + kTcpAck));
    fen::St16(r, r[4] + kIcSndWindow, IpLdNet16(r, r[6] + kTcpWindow));
    r[0] = r[6];
    r[1] = r[4];
    FEN_CALL(TcpParseOptions);
    FEN_DO(SendAck(f, r, 1));
    fen::St8(r, r[4] + kIcState, kIcEstablished);
    FEN_DO(WakeOwner(f, r, kReason1, 1));
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

namespace {
// The data path of an accepted segment (state 4, or 3 with data): into the
// receive buffer up to its room, then FIN+ACK for a whole segment with FIN,
// else an ACK when data was taken. r4 = connection, r6 = tcp, r7 = data length.
fen::Flow DataPath(fen::Frame& f, u32* r, u32 nthSysIrqDisable, u32 nthSysByteCopy, u32 nthSysIrqRestore,
                   u32 nthSysThreadWakeupDirect, u32 nthTcpSendFinAck, u32 nthTcpSendAck) {
    fen::St32(r, r[4] + kIcAckCount, fen::Ld32(r, r[4] + kIcAckCount) + 1);
    r[8] = r[7];
    r[9] = 1; // whole
    r[0] = fen::Ld32(r, r[4] + kIcRxCapacity) - fen::Ld32(r, r[4] + kIcRxCount);
    if (static_cast<s32>(r[8]) > static_cast<s32>(r[0])) {
        r[8] = r[0];
        r[9] = 0;
    }
    if (r[8] != 0) {
        FEN_CALL_NTH(SysIrqDisable, nthSysIrqDisable);
        r[10] = r[0];
        r[0] = r[6] + DataOffset(r, r[6]);
        r[1] = fen::Ld32(r, r[4] + kIcRxBuffer) + fen::Ld32(r, r[4] + kIcRxCount);
        r[2] = r[8];
        FEN_CALL_NTH(SysByteCopy, nthSysByteCopy);
        fen::St32(r, r[4] + kIcRxCount, fen::Ld32(r, r[4] + kIcRxCount) + r[8]);
        AddRcvNext(r, r[8]);
        r[0] = r[10];
        FEN_CALL_NTH(SysIrqRestore, nthSysIrqRestore);
        FEN_DO(WakeOwner(f, r, kReason2, nthSysThreadWakeupDirect));
    }
    if (r[9] != 0 && (fen::Ld8(r, r[6] + kTcpFlags) & kTcpFin) != 0) {
        fen::St8(r, r[4] + kIcState, kIcFinAnswered);
        AddRcvNext(r, 1);
        FEN_DO(SendFinAck(f, r, nthTcpSendFinAck));
        if (r[7] == 0) FEN_DO(WakeOwner(f, r, kReason2, nthSysThreadWakeupDirect + 1));
    } else if (r[8] != 0) {
        FEN_DO(SendAck(f, r, nthTcpSendAck));
    }
    return fen::Flow::Next;
}

// Step by state of an ACK or ACK+FIN; r4 = connection.
fen::Flow AckByState(fen::Frame& f, u32* r, u32 nthTcpSendReset, u32 nthSysThreadWakeupDirect, u32 nthSysIrqDisable,
                     u32 nthSysByteCopy, u32 nthSysIrqRestore, u32 nthTcpSendFinAck, u32 nthTcpSendAck) {
    const bool fin = (fen::Ld8(r, r[6] + kTcpFlags) & kTcpFin) != 0;
    switch (fen::Ld8(r, r[4] + kIcState)) {
    case kIcClosed:
    case kIcSynSent: return Reset(f, r, nthTcpSendReset);
    case kIcSynReceived:
        fen::St8(r, r[4] + kIcState, kIcEstablished);
        FEN_DO(WakeOwner(f, r, kReason1, nthSysThreadWakeupDirect));
        if (r[7] == 0) return fen::Flow::Next;
        return DataPath(f, r, nthSysIrqDisable, nthSysByteCopy, nthSysIrqRestore, nthSysThreadWakeupDirect + 1,
                        nthTcpSendFinAck, nthTcpSendAck);
    case kIcEstablished:
        return DataPath(f, r, nthSysIrqDisable + 1, nthSysByteCopy + 1, nthSysIrqRestore + 1,
                        nthSysThreadWakeupDirect + 3, nthTcpSendFinAck + 1, nthTcpSendAck + 1);
    case kIcFinAnswered:
    case kIcClosing:
        fen::St8(r, r[4] + kIcState, kIcClosed);
        return WakeOwner(f, r, kReason2, nthSysThreadWakeupDirect + 5);
    case kIcFinSent:
    case kIcFinAcked:
        if (fin) {
            AddRcvNext(r, r[7] + 1);
            FEN_DO(SendAck(f, r, nthTcpSendAck + 2));
            fen::St8(r, r[4] + kIcState, kIcClosed);
            return WakeOwner(f, r, kReason2, nthSysThreadWakeupDirect + 6);
        }
        if (r[7] != 0) {
            // Data after our FIN is acknowledged and discarded.
            AddRcvNext(r, r[7]);
            FEN_DO(SendAck(f, r, nthTcpSendAck + 3));
        }
        fen::St8(r, r[4] + kIcState, kIcFinAcked);
        return fen::Flow::Next;
    default:
        if (fin) AddRcvNext(r, 1);
        return SendAck(f, r, nthTcpSendAck + 4);
    }
}
} // namespace

// ACK and ACK+FIN: the acknowledgement moves sndUnack forward in every state;
// in state 4 an out-of-order segment only gets an ACK of rcvNext.
FEN_FUNC(TcpInputAck) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    FEN_DO(Lookup(f, r));
    if (r[4] == 0) {
        FEN_DO(Reset(f, r, 1));
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    FEN_CYCLES(12);
    r[0] = IpLdNet32(r, r[6] + kTcpAck);
    if (static_cast<s32>(r[0] - fen::Ld32(r, r[4] + kIcSndUnack)) > 0) fen::St32(r, r[4] + kIcSndUnack, r[0]);
    if (fen::Ld8(r, r[4] + kIcState) == kIcEstablished &&
        IpLdNet32(r, r[6] + kTcpSeq) != fen::Ld32(r, r[4] + kIcRcvNext)) {
        FEN_DO(SendAck(f, r, 1));
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    fen::St16(r, r[4] + kIcSndWindow, IpLdNet16(r, r[6] + kTcpWindow));
    FEN_DO(AckByState(f, r, 2, 1, 1, 1, 1, 1, 2));
    FEN_CALL(SysThreadYieldRoundRobin);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// FIN without ACK; an unknown connection is ignored, its data never taken.
FEN_FUNC(TcpInputFin) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    FEN_DO(Lookup(f, r));
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    FEN_CYCLES(6);
    switch (fen::Ld8(r, r[4] + kIcState)) {
    case kIcEstablished:
        AddRcvNext(r, 1);
        FEN_DO(SendFinAck(f, r, 1));
        fen::St8(r, r[4] + kIcState, kIcFinAnswered);
        break;
    case kIcFinSent:
        AddRcvNext(r, 1);
        FEN_DO(SendAck(f, r, 1));
        fen::St8(r, r[4] + kIcState, kIcClosing);
        break;
    case kIcFinAcked:
        AddRcvNext(r, 1);
        FEN_DO(SendAck(f, r, 2));
        fen::St8(r, r[4] + kIcState, kIcClosed);
        FEN_DO(WakeOwner(f, r, kReason2, 1));
        break;
    default: FEN_DO(Reset(f, r, 1)); break;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Every form with RST: the connection closes without a sequence check.
FEN_FUNC(TcpInputRst) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    FEN_DO(Lookup(f, r));
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    FEN_CALL(SysThreadYieldRoundRobin);
    fen::St8(r, r[4] + kIcState, kIcClosed);
    FEN_DO(WakeOwner(f, r, kReason1 | kReason2, 1));
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Checks the segment and hands it to the handler of its form (FIN, SYN, RST,
// ACK; PSH and URG take no part). A data offset beyond the segment is dropped.
FEN_FUNC(TcpInput) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[0] = r[6];
    r[1] = r[7];
    r[2] = r[5];
    r[3] = kIpProtoTcp;
    FEN_CALL(IpPseudoChecksumCheck);
    if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    FEN_CYCLES(10);
    r[7] -= DataOffset(r, r[6]);
    if (static_cast<s32>(r[7]) < 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    r[4] = fen::Ld8(r, r[6] + kTcpFlags);
    r[0] = r[5];
    r[1] = r[6];
    r[2] = r[7];
    switch (r[4] & (kTcpFin | kTcpSyn | kTcpRst | kTcpAckFlag)) {
    case kTcpAckFlag:
    case kTcpAckFlag | kTcpFin: FEN_CALL(TcpInputAck); break;
    case kTcpSyn | kTcpAckFlag:
        if ((r[4] & (kTcpPsh | kTcpUrg)) == 0) FEN_CALL(TcpInputSynAck);
        break;
    case kTcpSyn:
        if ((r[4] & (kTcpPsh | kTcpUrg)) == 0) FEN_CALL(TcpInputSyn);
        break;
    case kTcpFin: FEN_CALL(TcpInputFin); break;
    default:
        if ((r[4] & kTcpRst) != 0) {
            FEN_CALL(TcpInputRst);
        } else {
            r[3] = 0;
            FEN_CALL(TcpSendReset);
        }
        break;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
