// Sending on the calling thread's current connection: datagrams per piece
// for UDP and echo connections, TCP bursts with go-back-N retransmission and
// zero-window probing, and SSL application-data records over that.
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"

using namespace ov00;

namespace {
// TcpSendData's and IpConnTransmit's words naming IpStackState.
constexpr u32 kSendDataStatePool = 0x022CB73C, kTransmitStatePool = 0x022CB980;
// IpConnTransmitSsl's words: the largest record payload, and the words that
// hold the SSL layer's buffer allocation and release routines.
constexpr u32 kSslMaxPayloadPool = 0x022D2A80, kSslAllocWordPool = 0x022D2A84, kSslReleaseWordPool = 0x022D2A88;
constexpr u32 kSslRecordRoom = 25, kSslApplicationData = 23;
// Units of 65,536 ticks: no progress for this long ends a transmission; one
// burst's (and one window wait's) acknowledgement wait.
constexpr u32 kTransmitGiveUp = 159, kBurstWait = 15;
constexpr u32 kBurstSegments = 4;

// r0 = now: bits 16 to 47 of the tick count.
fen::Flow Now(fen::Frame& f, u32* r, u32 nth) {
    FEN_CALL_NTH(SysTickGet, nth);
    r[0] = fen::Lsr(r[0], 16) | r[1] << 16;
    return fen::Flow::Next;
}
// r0 = the link-state routine's answer (0 = link down).
fen::Flow LinkUp(fen::Frame& f, u32* r, u32 nth) {
    FEN_CALL_ADDRESS_NTH(fen::Ld32(r, fen::Ld32(r, kTransmitStatePool) + kIpLinkStateFn), nth);
    return fen::Flow::Next;
}
} // namespace

// One burst over one piece: segments of at most the peer's MSS, the own MSS
// and the window left (one byte while probing, else even), as many as the
// budget of 4 plus two per segment the peer has acknowledged allows. The
// result is the last size worked out; r4's entry value when nothing ran.
FEN_FUNC(TcpSendData) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[8] = r[3];
    r[9] = fen::Ld32(r, r[7] + kIcAckCount);
    r[10] = 2 * r[9] + kBurstSegments;
    r[11] = r[8] != 0 ? 1 : fen::Ld16(r, r[7] + kIcSndWindow);
    while (r[6] != 0 && fen::Ld8(r, r[7] + kIcState) == kIcEstablished) {
        FEN_CYCLES(20);
        r[4] = fen::Ld16(r, r[7] + kIcPeerMss);
        if (r[11] < r[4]) r[4] = r[11];
        r[0] = fen::Ld16(r, fen::Ld32(r, kSendDataStatePool) + kIpTcpMss);
        if (r[0] < r[4]) r[4] = r[0];
        if (r[8] == 0) r[4] &= ~1u;
        if (r[6] < r[4]) r[4] = r[6];
        r[0] = fen::Ld32(r, r[7] + kIcAckCount);
        r[10] += r[0] - r[9];
        r[9] = r[0];
        if (r[10] == 0) r[4] = 0;
        r[10] -= 1;
        if (r[4] == 0) break;
        r[0] = r[5];
        r[1] = r[4];
        r[2] = r[7];
        r[3] = kTcpPsh | kTcpAckFlag;
        FEN_CALL(TcpOutput);
        r[11] -= r[4];
        FEN_CALL(SysThreadYieldRoundRobin);
        r[5] += r[4];
        r[6] -= r[4];
    }
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// One burst over both pieces; the second only when the first went whole.
FEN_FUNC(TcpSendPieces) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[2];
    r[4] = r[3];
    r[6] = fen::InArg(r, f, 0);
    r[2] = r[6];
    r[3] = fen::InArg(r, f, 1);
    FEN_CALL_NTH(TcpSendData, 1);
    if (r[0] != 0 && r[4] != 0) {
        r[0] = r[5];
        r[1] = r[4];
        r[2] = r[6];
        r[3] = 0;
        FEN_CALL_NTH(TcpSendData, 2);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

namespace {
// IpConnTransmit's frame: r4 connection, r5/r6 current piece, r7/r8 next
// piece, r9 total acknowledged, r10 probe flag, r11 last progress; stack
// +8 burst start sequence, +12 burst or window-wait time.
constexpr u32 kSlotStart = 8, kSlotTime = 12;

bool Established(u32* r) { return fen::Ld8(r, r[4] + kIcState) == kIcEstablished; }

// Polls until the burst is acknowledged, the link or connection went, the
// wait ran out, or (probing) the window opened.
fen::Flow AwaitAck(fen::Frame& f, u32* r, u32 nthRegister, u32 nthSysTickGet) {
    for (;;) {
        FEN_CYCLES(6);
        FEN_CALL(IpPollPause);
        FEN_DO(LinkUp(f, r, nthRegister));
        if (r[0] == 0 || !Established(r)) return fen::Flow::Next;
        if (fen::Ld32(r, r[4] + kIcSndNext) == fen::Ld32(r, r[4] + kIcSndUnack)) return fen::Flow::Next;
        FEN_DO(Now(f, r, nthSysTickGet));
        if (static_cast<s32>(r[0] - fen::Ld32(r, r[fen::SP] + kSlotTime)) >= static_cast<s32>(kBurstWait))
            return fen::Flow::Next;
        if (r[10] != 0 && fen::Ld16(r, r[4] + kIcSndWindow) != 0) return fen::Flow::Next;
    }
}

// A closed window with nothing acknowledged: wait up to one burst wait for
// it to open; probing starts when it stays closed.
fen::Flow AwaitWindow(fen::Frame& f, u32* r, u32 nthSysTickGet, u32 nthRegister) {
    FEN_DO(Now(f, r, nthSysTickGet));
    fen::St32(r, r[fen::SP] + kSlotTime, r[0]);
    for (;;) {
        FEN_CYCLES(6);
        FEN_DO(LinkUp(f, r, nthRegister));
        if (r[0] == 0) break;
        FEN_DO(Now(f, r, nthSysTickGet + 1));
        if (static_cast<s32>(r[0] - fen::Ld32(r, r[fen::SP] + kSlotTime)) >= static_cast<s32>(kBurstWait)) break;
        FEN_CALL(IpPollPause);
        if (fen::Ld16(r, r[4] + kIcSndWindow) != 0) break;
    }
    r[10] = fen::Ld16(r, r[4] + kIcSndWindow) == 0 ? 1 : 0;
    return fen::Flow::Next;
}
} // namespace

// TCP transmission of both pieces: bursts, a wait for their acknowledgement,
// and the unacknowledged rest sent again from the last acknowledged byte;
// ends when all is acknowledged, the link or the connection goes, or 159
// units pass without progress. The result is the bytes acknowledged.
FEN_FUNC(IpConnTransmit) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 16;
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[8] = r[3];
    r[4] = fen::InArg(r, f, 0);
    r[9] = 0;
    r[10] = 0;
    fen::St32(r, r[4] + kIcAckCount, 0);
    FEN_DO(Now(f, r, 1));
    r[11] = r[0];
    for (;;) {
        FEN_CYCLES(10);
        FEN_DO(LinkUp(f, r, 1));
        if (r[0] == 0 || r[6] == 0 || !Established(r)) break;
        FEN_DO(Now(f, r, 2));
        if (static_cast<s32>(r[0] - r[11]) >= static_cast<s32>(kTransmitGiveUp)) break;
        fen::St32(r, r[fen::SP] + kSlotStart, fen::Ld32(r, r[4] + kIcSndNext));
        r[0] = r[5];
        r[1] = r[6];
        r[2] = r[7];
        r[3] = r[8];
        fen::OutArg(r, 0, r[4]);
        fen::OutArg(r, 1, r[10]);
        FEN_CALL(TcpSendPieces);
        FEN_DO(Now(f, r, 3));
        fen::St32(r, r[fen::SP] + kSlotTime, r[0]);
        FEN_DO(AwaitAck(f, r, 2, 4));
        FEN_CYCLES(14);
        // Acknowledged: up to what this burst sent; an acknowledgement
        // beyond sndNext counts as none.
        r[1] = fen::Ld32(r, r[fen::SP] + kSlotStart);
        r[2] = fen::Ld32(r, r[4] + kIcSndUnack);
        r[3] = r[2] - r[1];
        if (r[3] > fen::Ld32(r, r[4] + kIcSndNext) - r[1]) r[3] = 0;
        fen::St32(r, r[fen::SP] + kSlotStart, r[3]);
        r[9] += r[3];
        if (r[3] != 0) {
            FEN_DO(Now(f, r, 5));
            r[11] = r[0];
        }
        fen::St32(r, r[4] + kIcSndNext, fen::Ld32(r, r[4] + kIcSndUnack));
        r[3] = fen::Ld32(r, r[fen::SP] + kSlotStart);
        if (Established(r) && fen::Ld16(r, r[4] + kIcSndWindow) == 0 && r[3] == 0) {
            if (r[10] == 0) FEN_DO(AwaitWindow(f, r, 6, 3));
        } else {
            r[10] = 0;
        }
        r[3] = fen::Ld32(r, r[fen::SP] + kSlotStart);
        if (r[3] >= r[6]) {
            r[5] = r[7] + (r[3] - r[6]);
            r[6] = r[8] - (r[3] - r[6]);
            r[7] = 0;
            r[8] = 0;
        } else {
            r[5] += r[3];
            r[6] -= r[3];
        }
    }
    r[0] = r[9];
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// SSL connections: the pieces as application-data records of at most the
// largest payload, each sent whole by IpConnTransmit; stops at the first
// record not wholly acknowledged or not allocated. The result is the
// plaintext bytes whose records were acknowledged.
FEN_FUNC(IpConnTransmitSsl) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 16; // +0 IpConnTransmit's stack word, +8 the record buffer, +12 a count
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[8] = r[3];
    r[4] = fen::InArg(r, f, 0);
    r[9] = r[6] + r[8]; // remaining
    r[10] = 0;          // sent
    for (;;) {
        FEN_CYCLES(16);
        r[11] = r[9];
        r[0] = fen::Ld32(r, kSslMaxPayloadPool);
        if (static_cast<s32>(r[11]) > static_cast<s32>(r[0])) r[11] = r[0];
        r[0] = r[11] + kSslRecordRoom;
        FEN_CALL_ADDRESS_NTH(fen::Ld32(r, fen::Ld32(r, kSslAllocWordPool)), 1);
        if (r[0] == 0) break;
        FEN_CYCLES(12);
        fen::St32(r, r[fen::SP] + 8, r[0]);
        // The payload from the first piece while it lasts, then the second.
        r[2] = r[11] < r[6] ? r[11] : r[6];
        fen::St32(r, r[fen::SP] + 12, r[2]);
        r[1] = r[0] + kSslRecordHeader;
        r[0] = r[5];
        FEN_CALL_NTH(SysByteCopy, 1);
        r[2] = fen::Ld32(r, r[fen::SP] + 12);
        r[5] += r[2];
        r[6] -= r[2];
        r[1] = fen::Ld32(r, r[fen::SP] + 8) + kSslRecordHeader + r[2];
        r[2] = r[11] - r[2];
        fen::St32(r, r[fen::SP] + 12, r[2]);
        r[0] = r[7];
        FEN_CALL_NTH(SysByteCopy, 2);
        FEN_CYCLES(14);
        r[2] = fen::Ld32(r, r[fen::SP] + 12);
        r[7] += r[2];
        r[8] -= r[2];
        r[1] = fen::Ld32(r, r[fen::SP] + 8);
        fen::St8(r, r[1], kSslApplicationData);
        fen::St8(r, r[1] + 1, 3);
        fen::St8(r, r[1] + 2, 0);
        fen::St8(r, r[1] + 3, r[11] >> 8);
        fen::St8(r, r[1] + 4, r[11]);
        r[0] = fen::Ld32(r, r[4] + kIcSslSession);
        FEN_CALL(SslRecordMac);
        fen::St32(r, r[fen::SP] + 12, r[0]); // the record's length
        r[1] = r[0];
        r[0] = fen::Ld32(r, r[fen::SP] + 8);
        r[2] = 0;
        r[3] = 0;
        fen::OutArg(r, 0, r[4]);
        FEN_CALL(IpConnTransmit);
        FEN_CYCLES(8);
        // A record not wholly acknowledged counts nothing.
        fen::St32(r, r[fen::SP] + 12, r[0] < fen::Ld32(r, r[fen::SP] + 12) ? 0 : r[11]);
        r[0] = fen::Ld32(r, r[fen::SP] + 8);
        FEN_CALL_ADDRESS_NTH(fen::Ld32(r, fen::Ld32(r, kSslReleaseWordPool)), 2);
        r[2] = fen::Ld32(r, r[fen::SP] + 12);
        r[10] += r[2];
        r[9] -= r[2];
        if (r[9] == 0 || r[2] == 0) break;
    }
    r[0] = r[10];
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// Sends both pieces by the current connection's kind; 0 when the last link
// send failed.
FEN_FUNC(IpConnSend) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[4] = IpCurrentConn(r);
    if (r[4] == 0) {
        r[0] = 0;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[8] = r[3];
    r[0] = fen::Ld8(r, r[4] + kIcState);
    if (r[0] == kIcDatagram || r[0] == kIcEcho) {
        const bool echo = r[0] == kIcEcho;
        for (u32 piece = 0; piece < 2; piece++) {
            FEN_CYCLES(6);
            r[1] = piece == 0 ? r[6] : r[8];
            if (r[1] == 0) continue;
            r[0] = piece == 0 ? r[5] : r[7];
            r[2] = r[4];
            if (echo) {
                FEN_CALL(IcmpEchoRequestSend);
            } else {
                FEN_CALL(UdpOutput);
            }
        }
        r[0] = r[6] + r[8];
    } else {
        r[0] = r[5];
        r[1] = r[6];
        r[2] = r[7];
        r[3] = r[8];
        fen::OutArg(r, 0, r[4]);
        if (fen::Ld8(r, r[4] + kIcSsl) == 0) {
            FEN_CALL(IpConnTransmit);
        } else {
            FEN_CALL(IpConnTransmitSsl);
        }
    }
    FEN_CYCLES(4);
    if (fen::Ld8(r, fen::Ld32(r, kIpLinkSendFailedPool)) != 0) r[0] = 0;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Staged bytes go first, then the data; what the peer did not take of the
// stage stays staged at its front. The result counts only this call's data.
FEN_FUNC(IpConnWrite) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = IpCurrentConn(r);
    if (r[4] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[5] = fen::Ld32(r, r[4] + kIcStageCount);
    if (r[5] == 0) {
        r[2] = 0;
        r[3] = 0;
        FEN_CALL_NTH(IpConnSend, 1);
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[2] = r[0];
    r[3] = r[1];
    r[0] = fen::Ld32(r, r[4] + kIcStageBuffer);
    r[1] = r[5];
    FEN_CALL_NTH(IpConnSend, 2);
    FEN_CYCLES(6);
    if (r[0] < r[5]) {
        fen::St32(r, r[4] + kIcStageCount, r[5] - r[0]);
        r[2] = r[5] - r[0];
        r[1] = fen::Ld32(r, r[4] + kIcStageBuffer) + r[0];
        r[0] = fen::Ld32(r, r[4] + kIcStageBuffer);
        FEN_CALL(MemMove);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    fen::St32(r, r[4] + kIcStageCount, 0);
    r[0] -= r[5];
    FEN_POP_RETURN(kR4 | kR5);
}

// Sends the staged bytes and empties the stage, whatever was sent.
FEN_FUNC(IpConnWriteDirect) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = IpCurrentConn(r);
    if (r[4] == 0 || fen::Ld32(r, r[4] + kIcStageCount) == 0) FEN_POP_RETURN(kR4);
    r[0] = fen::Ld32(r, r[4] + kIcStageBuffer);
    r[1] = fen::Ld32(r, r[4] + kIcStageCount);
    r[2] = 0;
    r[3] = 0;
    FEN_CALL(IpConnSend);
    fen::St32(r, r[4] + kIcStageCount, 0);
    FEN_POP_RETURN(kR4);
}
