// The blocking half of the connection interface on the calling thread's
// current connection: the active open with its SYN retries, the close, the
// waits for data and for the end, reading from the receive buffer and the
// pending count; SSL connections go to the record layer over the same calls.
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"

using namespace ov00;

namespace {
// IpConnOpenTcp's and IpConnWaitIdle's words naming IpStackState; the words
// naming the word that holds the SSL layer's buffer release routine
// (IpConnSslRelease's, IpConnWaitReadableSsl's, IpConnReadSsl's).
constexpr u32 kOpenStatePool = 0x022CB328, kWaitIdleStatePool = 0x022CB47C;
constexpr u32 kSslReleaseWordPoolRelease = 0x022D2B40, kSslReleaseWordPoolWait = 0x022D2744,
              kSslReleaseWordPoolRead = 0x022D2794;
constexpr u32 kOpenAttempts = 3, kWaitIdleUnits = 39;

bool IsDatagramKind(u32 state) { return state == kIcDatagram || state == kIcEcho; }

fen::Flow Now(fen::Frame& f, u32* r, u32 nth) {
    FEN_CALL_NTH(SysTickGet, nth);
    r[0] = fen::Lsr(r[0], 16) | r[1] << 16;
    return fen::Flow::Next;
}
// Calls the SSL layer's release routine on r0, through the word its pool
// word names.
fen::Flow SslRelease(fen::Frame& f, u32* r, u32 pool) {
    FEN_CALL_ADDRESS(fen::Ld32(r, fen::Ld32(r, pool)));
    return fen::Flow::Next;
}
} // namespace

// Active open: up to three SYNs with one initial sequence number, each
// followed by a sleep until the connection leaves SYN sent; 0 once
// established, 1 without an own address or after the third SYN.
FEN_FUNC(IpConnOpenTcp) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[7] = fen::Ld32(r, kOpenStatePool);
    FEN_CALL(IpRandomNext);
    r[5] = r[0];
    for (r[6] = 0;;) {
        FEN_CYCLES(10);
        fen::St32(r, r[4] + kIcSndNext, r[5]);
        fen::St8(r, r[4] + kIcState, kIcSynSent);
        FEN_DO(Now(f, r, 1));
        fen::St32(r, r[4] + kIcOpenStamp, r[0]);
        r[0] = r[4];
        r[1] = kTcpSyn;
        FEN_CALL(TcpSendControl);
        FEN_CALL(SysIrqDisable);
        r[8] = r[0];
        if (fen::Ld8(r, r[4] + kIcState) == kIcSynSent && fen::Ld32(r, r[7] + kIpOwnAddr) != 0) {
            fen::St32(r, r[4] + kIcWaitReason, kIcWaitOpen);
            r[0] = 0;
            FEN_CALL(SysThreadSleepOn);
        }
        r[0] = r[8];
        FEN_CALL(SysIrqRestore);
        FEN_CYCLES(8);
        if (fen::Ld8(r, r[4] + kIcState) == kIcEstablished) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
        r[6] += 1;
        if (fen::Ld32(r, r[7] + kIpOwnAddr) == 0 || r[6] >= kOpenAttempts) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
    }
}

// The TCP open when not yet established, then a fresh session and the
// handshake.
FEN_FUNC(IpConnOpenSsl) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    if (fen::Ld8(r, r[4] + kIcState) != kIcEstablished) {
        FEN_CALL(IpConnOpenTcp);
        if (r[0] != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
    FEN_CYCLES(8);
    r[5] = fen::Ld32(r, r[4] + kIcSslSession);
    fen::St8(r, r[5] + kSslState, 0);
    fen::St32(r, r[5] + kSslReadMacSecret, 0);
    fen::St8(r, r[5] + kSslRole, 0);
    r[0] = r[5] + kSslHandshakeSha1;
    FEN_CALL(SslSha1Init);
    r[0] = r[5] + kSslHandshakeMd5;
    FEN_CALL(SslMd5Init);
    r[0] = r[4];
    FEN_CALL(SslHandshakeRun);
    FEN_POP_RETURN(kR4 | kR5);
}

// 0 when the current connection is open; 1 when it failed or none is selected.
FEN_FUNC(IpConnOpen) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[0] = IpCurrentConn(r);
    if (r[0] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    if (fen::Ld8(r, r[0] + kIcSsl) != 0) {
        FEN_CALL(IpConnOpenSsl);
    } else {
        FEN_CALL(IpConnOpenTcp);
    }
    FEN_POP_RETURN(kR4);
}

// FIN+ACK from SYN received or established (then our FIN is out), a bare ACK
// from any other open state; the rest of the close happens in TCP input.
FEN_FUNC(IpConnCloseTcp) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(SysThreadYieldRoundRobin);
    FEN_CYCLES(6);
    r[1] = fen::Ld8(r, r[4] + kIcState);
    r[0] = r[4];
    if (r[1] == kIcSynReceived || r[1] == kIcEstablished) {
        FEN_CALL(TcpSendFinAck);
        fen::St8(r, r[4] + kIcState, kIcFinSent);
    } else if (r[1] != kIcClosed) {
        FEN_CALL(TcpSendAck);
    }
    FEN_POP_RETURN(kR4);
}

// An open session sends SSL 3.0's close-notify alert; the session is ended
// in every case.
FEN_FUNC(IpConnCloseSsl) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 56; // +0 IpConnTransmit's stack word, +8 the alert record with room for its MAC
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kIcSslSession);
    if (fen::Ld8(r, r[5] + kSslState) == kSslStateEstablished) {
        FEN_CYCLES(12);
        const u32 rec = r[fen::SP] + 8;
        fen::St8(r, rec + 0, 21); // alert
        fen::St8(r, rec + 1, 3);  // version 3.0
        fen::St8(r, rec + 2, 0);
        fen::St8(r, rec + 3, 0); // length 2
        fen::St8(r, rec + 4, 2);
        fen::St8(r, rec + 5, 1); // warning
        fen::St8(r, rec + 6, 0); // close notify
        r[0] = r[5];
        r[1] = rec;
        FEN_CALL(SslRecordMac);
        r[1] = r[0];
        r[0] = r[fen::SP] + 8;
        r[2] = 0;
        r[3] = 0;
        fen::OutArg(r, 0, r[4]);
        FEN_CALL(IpConnTransmit);
    }
    fen::St8(r, r[5] + kSslState, 0);
    r[fen::SP] += 56;
    FEN_POP_RETURN(kR4 | kR5);
}

FEN_FUNC(IpConnClose) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = IpCurrentConn(r);
    if (r[4] == 0) FEN_POP_RETURN(kR4);
    if (fen::Ld8(r, r[4] + kIcSsl) != 0) {
        r[0] = r[4];
        FEN_CALL(IpConnCloseSsl);
    }
    r[0] = r[4];
    FEN_CALL(IpConnCloseTcp);
    FEN_POP_RETURN(kR4);
}

// Drops the session's state and its held record.
FEN_FUNC(IpConnSslRelease) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, r[0] + kIcSslSession);
    fen::St8(r, r[4] + kSslState, 0);
    r[0] = fen::Ld32(r, r[4] + kSslRecordBuffer);
    if (r[0] != 0) FEN_DO(SslRelease(f, r, kSslReleaseWordPoolRelease));
    fen::St32(r, r[4] + kSslRecordBuffer, 0);
    FEN_POP_RETURN(kR4);
}

// Polls until the current connection is closed, the link is down or 39
// units have passed, then closes it for good.
FEN_FUNC(IpConnWaitIdle) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = IpCurrentConn(r);
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5);
    if (fen::Ld8(r, r[4] + kIcSsl) != 0) {
        r[0] = r[4];
        FEN_CALL(IpConnSslRelease);
    }
    FEN_DO(Now(f, r, 1));
    r[5] = r[0];
    for (;;) {
        FEN_CYCLES(8);
        FEN_CALL_ADDRESS(fen::Ld32(r, fen::Ld32(r, kWaitIdleStatePool) + kIpLinkStateFn));
        if (r[0] == 0 || fen::Ld8(r, r[4] + kIcState) == kIcClosed) break;
        FEN_DO(Now(f, r, 2));
        if (static_cast<s32>(r[0] - r[5]) >= static_cast<s32>(kWaitIdleUnits)) break;
        FEN_CALL(IpPollPause);
    }
    fen::St8(r, r[4] + kIcState, kIcClosed);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// Sleeps while an established connection holds nothing; the bytes held and
// their count, or 0 when nothing is held and it is no longer established.
FEN_FUNC(IpConnWaitData) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    if (fen::Ld32(r, r[4] + kIcRxCount) == 0 && fen::Ld8(r, r[4] + kIcState) == kIcEstablished) {
        FEN_CALL(SysIrqDisable);
        r[6] = r[0];
        while (fen::Ld32(r, r[4] + kIcRxCount) == 0 && fen::Ld8(r, r[4] + kIcState) == kIcEstablished) {
            FEN_CYCLES(8);
            fen::St32(r, r[4] + kIcWaitReason, kIcWaitData);
            r[0] = 0;
            FEN_CALL(SysThreadSleepOn);
        }
        r[0] = r[6];
        FEN_CALL(SysIrqRestore);
    } else {
        FEN_CALL(SysThreadYieldRoundRobin);
    }
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, r[4] + kIcRxCount);
    fen::St32(r, r[5], r[1]);
    r[0] = r[1] != 0 ? fen::Ld32(r, r[4] + kIcRxBuffer) : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Sleeps until a datagram is held; its buffer and length.
FEN_FUNC(IpConnWaitDatagram) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    FEN_CALL(SysIrqDisable);
    r[6] = r[0];
    while (fen::Ld32(r, r[4] + kIcRxCount) == 0) {
        FEN_CYCLES(6);
        fen::St32(r, r[4] + kIcWaitReason, kIcWaitDatagram);
        r[0] = 0;
        FEN_CALL(SysThreadSleepOn);
    }
    r[0] = r[6];
    FEN_CALL(SysIrqRestore);
    fen::St32(r, r[5], fen::Ld32(r, r[4] + kIcRxCount));
    r[0] = fen::Ld32(r, r[4] + kIcRxBuffer);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The SSL wait: finishes a record being received, else reads whole records
// until one holds application data; 0 when the session has ended.
FEN_FUNC(IpConnWaitReadableSsl) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[6] = fen::Ld32(r, r[4] + kIcSslSession);
    if (fen::Ld32(r, r[6] + kSslRecordBuffer) != 0 && fen::Ld8(r, r[6] + kSslDataReady) == 0) {
        r[1] = fen::Ld32(r, r[6] + kSslRecordRead);
        r[0] = fen::Ld32(r, r[6] + kSslRecordBuffer) + r[1];
        r[1] = fen::Ld32(r, r[6] + kSslRecordEnd) - r[1];
        r[2] = r[4];
        FEN_CALL(SslReadRaw);
        if (r[0] != 0) {
            r[0] = fen::Ld32(r, r[6] + kSslRecordBuffer);
            FEN_DO(SslRelease(f, r, kSslReleaseWordPoolWait));
            fen::St32(r, r[6] + kSslRecordBuffer, 0);
            fen::St32(r, r[5], 0);
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        r[0] = r[6];
        r[1] = fen::Ld32(r, r[6] + kSslRecordBuffer);
        FEN_CALL(SslProcessRecord);
        if (fen::Ld8(r, r[6] + kSslDataReady) == 0) fen::St32(r, r[6] + kSslRecordBuffer, 0);
    }
    while (fen::Ld32(r, r[6] + kSslRecordBuffer) == 0) {
        FEN_CYCLES(6);
        r[0] = r[4];
        FEN_CALL(SslReadRecord);
        if (r[0] == kSslStateFailed) {
            fen::St32(r, r[5], 0);
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, r[6] + kSslRecordRead);
    fen::St32(r, r[5], fen::Ld32(r, r[6] + kSslRecordEnd) - r[1]);
    r[0] = fen::Ld32(r, r[6] + kSslRecordBuffer) + r[1];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Waits for something to read on the current connection, by its kind.
FEN_FUNC(IpConnWaitReadable) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[1] = IpCurrentConn(r);
    if (r[1] == 0) {
        fen::St32(r, r[0], 0);
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    if (IsDatagramKind(fen::Ld8(r, r[1] + kIcState))) {
        FEN_CALL(IpConnWaitDatagram);
    } else if (fen::Ld8(r, r[1] + kIcSsl) != 0) {
        FEN_CALL(IpConnWaitReadableSsl);
    } else {
        FEN_CALL(IpConnWaitData);
    }
    FEN_POP_RETURN(kR4);
}

// Consumes count bytes from the front of the receive buffer; a TCP
// connection then advertises its window again once the buffer is empty or
// was full.
FEN_FUNC(IpConnReadCopy) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    FEN_CALL(SysIrqDisable);
    r[6] = r[0];
    r[1] = fen::Ld32(r, r[4] + kIcRxCount);
    r[7] = r[1] == fen::Ld32(r, r[4] + kIcRxCapacity) && r[5] != 0 ? 1 : 0; // full
    if (r[5] >= r[1]) {
        fen::St32(r, r[4] + kIcRxCount, 0);
    } else {
        r[2] = r[1] - r[5];
        fen::St32(r, r[4] + kIcRxCount, r[2]);
        r[0] = fen::Ld32(r, r[4] + kIcRxBuffer);
        r[1] = r[0] + r[5];
        FEN_CALL(MemMove);
    }
    r[0] = r[6];
    FEN_CALL(SysIrqRestore);
    FEN_CYCLES(6);
    if (IsDatagramKind(fen::Ld8(r, r[4] + kIcState))) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    if (fen::Ld32(r, r[4] + kIcRxCount) == 0 || r[7] != 0) {
        r[0] = r[4];
        FEN_CALL(TcpSendAck);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Consumes from the held record's application data; a record used up is
// released.
FEN_FUNC(IpConnReadSsl) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, r[1] + kIcSslSession);
    r[1] = fen::Ld32(r, r[4] + kSslRecordRead);
    if (r[0] < fen::Ld32(r, r[4] + kSslRecordEnd) - r[1]) {
        fen::St32(r, r[4] + kSslRecordRead, r[1] + r[0]);
        FEN_POP_RETURN(kR4);
    }
    r[0] = fen::Ld32(r, r[4] + kSslRecordBuffer);
    if (r[0] != 0) FEN_DO(SslRelease(f, r, kSslReleaseWordPoolRead));
    fen::St32(r, r[4] + kSslRecordBuffer, 0);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(IpConnRead) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[1] = IpCurrentConn(r);
    if (r[1] == 0) FEN_POP_RETURN(kR4);
    if (fen::Ld8(r, r[1] + kIcSsl) != 0) {
        FEN_CALL(IpConnReadSsl);
    } else {
        FEN_CALL(IpConnReadCopy);
    }
    FEN_POP_RETURN(kR4);
}

// The SSL count: decrypted bytes held, 0, or -1 once the connection or the
// session has ended.
FEN_FUNC(IpConnPendingSsl) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kIcSslSession);
    if (fen::Ld32(r, r[5] + kSslRecordBuffer) == 0 || fen::Ld8(r, r[5] + kSslDataReady) == 0)
        FEN_CALL(SslReadApplicationData);
    FEN_CYCLES(8);
    if (fen::Ld32(r, r[5] + kSslRecordBuffer) != 0) {
        r[0] = fen::Ld8(r, r[5] + kSslDataReady) != 0
                   ? fen::Ld32(r, r[5] + kSslRecordEnd) - fen::Ld32(r, r[5] + kSslRecordRead)
                   : 0;
    } else if (fen::Ld8(r, r[4] + kIcState) == kIcEstablished) {
        r[0] = fen::Ld8(r, r[5] + kSslState) == kSslStateFailed ? ~0u : 0;
    } else {
        r[0] = ~0u;
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// Bytes held on the current connection; 0 while it is open with none;
// -1 when it is not, or no longer, established.
FEN_FUNC(IpConnPending) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[0] = IpCurrentConn(r);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    if (fen::Ld8(r, r[0] + kIcSsl) != 0) {
        FEN_CALL(IpConnPendingSsl);
        FEN_POP_RETURN(kR4);
    }
    r[1] = fen::Ld32(r, r[0] + kIcRxCount);
    r[2] = fen::Ld8(r, r[0] + kIcState);
    if (r[1] != 0) {
        r[0] = r[1];
    } else {
        r[0] = r[2] == kIcEstablished || IsDatagramKind(r[2]) ? 0 : ~0u;
    }
    FEN_POP_RETURN(kR4);
}
