// The socket poll: every socket's state sampled, one short sleep between
// passes until one is ready or the time-out is spent.
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"

using namespace ov00;

namespace {
constexpr bool StreamKind(u32 kind) { return kind == kSockKindStream || kind == kSockKindSsl; }
} // namespace

// (records, count, timeout low, timeout high) -> entries with events, or 0
// once the time-out (-1: none) has run out; a pass always comes first.
FEN_FUNC(SockPoll) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[10] = r[6] == 0xFFFFFFFF && r[7] == 0xFFFFFFFF ? 0 : 1;
    for (;;) {
        FEN_CYCLES(4);
        r[8] = 0;
        for (r[9] = 0; r[9] < r[5]; r[9]++) {
            FEN_CYCLES(10);
            const u32 entry = r[4] + kPollRecordBytes * r[9];
            r[0] = fen::Ld32(r, entry + kPollSocket);
            FEN_CALL(SockPollState);
            FEN_CYCLES(6);
            const u32 at = r[4] + kPollRecordBytes * r[9];
            const u32 got = (fen::LdS16(r, at + kPollRequested) | kPollAlways) & r[0];
            fen::St16(r, at + kPollReturned, got);
            if (got != 0) r[8]++;
        }
        if (r[8] != 0) break;
        FEN_CYCLES(4);
        const fen::s64 left = static_cast<fen::s64>(static_cast<fen::u64>(r[7]) << 32 | r[6]);
        if (r[10] != 0 && left <= 0) break;
        r[0] = 1;
        FEN_CALL(SysThreadSleep);
        FEN_CYCLES(6);
        const fen::u64 budget = (static_cast<fen::u64>(r[7]) << 32 | r[6]) - fen::Ld32(r, kSockPollSleepAmountPool);
        r[6] = static_cast<u32>(budget);
        r[7] = static_cast<u32>(budget >> 32);
    }
    r[0] = r[8];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// (sock) -> its event bits; a stream whose connection ended with nothing
// left to read loses its connected marks here.
FEN_FUNC(SockPollState) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    FEN_CALL(SockIsInvalid);
    FEN_CYCLES(4);
    if (r[0] == 1) {
        r[0] = kPollInvalid;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[5] = (fen::Ld16(r, r[4] + kSockFlags) & kSockFlagOpenFailed) != 0 ? kPollError : 0;
    const u32 kind = fen::Ld8(r, r[4] + kSockKind);
    if (kind == kSockKindDatagram || (fen::Ld16(r, r[4] + kSockFlags) & kSockFlagConnected) != 0) {
        FEN_CALL(SysIrqDisable);
        r[6] = r[0];
        r[0] = r[4];
        FEN_CALL(SockRecvPending);
        FEN_CYCLES(3);
        if (static_cast<s32>(r[0]) > 0) r[5] |= kPollReadable;
        r[0] = r[4];
        FEN_CALL(SockSendRingFree);
        FEN_CYCLES(3);
        if (static_cast<s32>(r[0]) > 0) r[5] |= kPollWritable;
        r[0] = r[6];
        FEN_CALL(SysIrqRestore);
    }
    FEN_CYCLES(8);
    if (StreamKind(fen::Ld8(r, r[4] + kSockKind))) {
        u32 flags = fen::Ld16(r, r[4] + kSockFlags);
        if ((flags & kSockFlagConnected) != 0 && fen::Ld8(r, r[4] + kIcState) != kIcEstablished &&
            (r[5] & kPollReadable) == 0) {
            flags &= ~(kSockFlagOpening | kSockFlagConnected);
            fen::St16(r, r[4] + kSockFlags, flags);
        }
        if ((flags & (kSockFlagOpening | kSockFlagConnected)) == 0) r[5] |= kPollHangUp;
    }
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (record) -> bytes ready to read: the first queued datagram's length, or
// the stream's received bytes not yet consumed; 0 without worker 1.
FEN_FUNC(SockRecvPending) {
    FEN_CYCLES(8);
    const u32 kind = fen::Ld8(r, r[0] + kSockKind);
    const u32 w1 = fen::Ld32(r, r[0] + kSockWorkerBlock1);
    u32 n = 0;
    if (w1 != 0 && kind == kSockKindDatagram) {
        const u32 head = fen::Ld32(r, w1 + kSw1DatagramHead);
        n = head != 0 ? fen::Ld16(r, head + kSdLength) : 0;
    } else if (w1 != 0 && StreamKind(kind)) {
        n = fen::Ld32(r, r[0] + kIcRxCount) - fen::Ld32(r, w1 + kSw1Consumed);
    }
    r[0] = n;
    FEN_RETURN_LR();
}
