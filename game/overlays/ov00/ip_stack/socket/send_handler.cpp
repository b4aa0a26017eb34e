// The send command on worker 2: the message's ring pieces written to the
// connection in chunks behind the frame headers, the ring space handed back
// and the waiting senders woken, also after a failure.
#include "game/declarations/hooks.h"
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"

using namespace ov00;

namespace {
constexpr bool StreamKind(u32 kind) { return kind == kSockKindStream || kind == kSockKindSsl; }
constexpr bool Above(u32 a, u32 b) { return static_cast<s32>(a) > static_cast<s32>(b); }
} // namespace

// (message) -> bytes written, or -76 when the stream is not connected or a
// write fails (a failed stream is marked and no longer connected).
FEN_FUNC(SockSendHandler) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kSslAttachSocket);
    r[6] = 0;
    const u32 kind = fen::Ld8(r, r[5] + kSockKind);
    if (StreamKind(kind) && (fen::Ld16(r, r[5] + kSockFlags) & kSockFlagConnected) == 0) {
        r[6] = static_cast<u32>(-76);
    } else {
        FEN_CYCLES(6);
        if (fen::Ld32(r, r[4] + kSmSendAddress) != 0) {
            r[0] = fen::Ld16(r, r[4] + kSmSendLocalPort);
            r[1] = fen::Ld16(r, r[4] + kSmSendPort);
            r[2] = fen::Ld32(r, r[4] + kSmSendAddress);
            FEN_CALL(IpConnSetEndpoints);
        }
        FEN_CYCLES(8);
        r[7] =
            fen::Ld32(r, r[5] + kIcTxCapacity + 4) + (StreamKind(kind) ? kSockStreamHeaders : kSockDatagramHeaders);
        r[8] = fen::Ld32(r, r[5] + kIcTxCapacity) - (StreamKind(kind) ? kSockStreamHeaders : kSockDatagramHeaders);
        if (StreamKind(kind)) {
            r[0] = r[8];
            FEN_CALL(SockSendChunkLimit);
            r[8] = r[0];
        }
        for (;;) {
            FEN_CYCLES(6);
            r[0] = r[7];
            r[1] = r[8];
            r[2] = r[4];
            FEN_CALL(SockSendGather);
            FEN_CYCLES(3);
            if (!Above(r[0], 0)) break;
            r[1] = r[0];
            r[0] = r[7];
            FEN_CALL(IpConnWrite);
            FEN_CYCLES(3);
            if (Above(r[0], 0)) {
                r[6] += r[0];
                continue;
            }
            if (StreamKind(kind)) {
                FEN_CYCLES(6);
                r[9] = fen::Ld16(r, r[5] + kSockFlags);
                fen::St16(r, r[5] + kSockFlags, (r[9] & ~kSockFlagsLinkBits) | kSockFlagSendFailed);
                FEN_CALL(IpConnWaitIdle);
            }
            r[6] = static_cast<u32>(-76);
            break;
        }
    }
    FEN_CYCLES(6);
    r[9] = fen::Ld32(r, r[5] + kSockWorkerBlock2);
    fen::St16(r, r[9] + kSw2Read, fen::Ld16(r, r[4] + kSmSendWriteIndex));
    r[0] = r[9] + kSw2Waiters;
    FEN_CALL(SysThreadWakeupQueue);
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// (space) -> the space cut down to whole pairs of the connection's smallest
// segment, or all of it when it holds less than one pair.
FEN_FUNC(SockSendChunkLimit) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(10);
    r[6] = r[0];
    r[5] = fen::Ld32(r, fen::Ld32(r, kSockSegmentRecordPool) + kSockDefaultSegment);
    const u32 thread = fen::Ld32(r, fen::Ld32(r, kIpConnSetSslThreadInfoPool) + kThreadInfoCurrent);
    const u32 connection = thread == 0 ? 0 : fen::Ld32(r, thread + kThreadSelectedConn);
    if (connection != 0) {
        const u32 a = fen::Ld16(r, connection + kIcPeerMss), b = fen::Ld16(r, connection + kIcSndWindow);
        if (a != 0 && b != 0) {
            u32 segment = a < b ? a : b;
            if (Above(segment, r[5])) segment = r[5];
            r[5] = segment;
        }
    }
    r[0] = r[6];
    FEN_CALL(SysIrqRestore);
    FEN_CYCLES(4);
    r[5] *= 2;
    if (!Above(r[5], 0)) {
        r[0] = r[4];
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(HookDivS32);
    FEN_CYCLES(4);
    r[0] = Above(r[0], 0) ? r[0] * r[5] : r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (buffer, limit, message) -> bytes copied from the message's two ring
// pieces, the pieces moved on past them.
FEN_FUNC(SockSendGather) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[6] = r[2];
    const u32 limit = r[1];
    const u32 first = fen::Ld32(r, r[6] + kSmSendFirstLength);
    r[5] = Above(first, limit) ? limit : first;
    const u32 second = fen::Ld32(r, r[6] + kSmSendSecondLength);
    r[7] = Above(second, limit - r[5]) ? limit - r[5] : second;
    if (Above(r[5], 0)) {
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, r[6] + kSmSendFirst);
        r[1] = r[4];
        r[2] = r[5];
        FEN_CALL_NTH(SysByteCopy, 1);
        fen::St32(r, r[6] + kSmSendFirst, fen::Ld32(r, r[6] + kSmSendFirst) + r[5]);
        fen::St32(r, r[6] + kSmSendFirstLength, fen::Ld32(r, r[6] + kSmSendFirstLength) - r[5]);
    }
    if (Above(r[7], 0)) {
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, r[6] + kSmSendSecond);
        r[1] = r[4] + r[5];
        r[2] = r[7];
        FEN_CALL_NTH(SysByteCopy, 2);
        fen::St32(r, r[6] + kSmSendSecond, fen::Ld32(r, r[6] + kSmSendSecond) + r[7]);
        fen::St32(r, r[6] + kSmSendSecondLength, fen::Ld32(r, r[6] + kSmSendSecondLength) - r[7]);
    }
    r[0] = r[5] + r[7];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
