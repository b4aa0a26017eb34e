// The upper library's socket wrappers: one failure convention over the
// socket API (-1, with the API's negative code kept in the last-error word),
// address records copied to and from the API's form, and readiness tests
// that never wait.
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

using namespace ov00;
using namespace fen::regs;

namespace {
using fen::s32;

// Copies the caller's 8-byte record (any alignment) to `to`, with the
// address length in its first byte.
void ULibSockAddrCopy(u32* r, u32 to, u32 from, u32 length) {
    for (u32 i = 0; i < kSockAddrBytes; i += 2) {
        fen::St8(r, to + i, fen::Ld8(r, from + i));
        fen::St8(r, to + i + 1, fen::Ld8(r, from + i + 1));
    }
    fen::St8(r, to + kSaLength, length);
}

// The failure filter on r0, from a wrapper that pushed {r3, lr}.
fen::Flow ULibSockFilter(fen::Frame& f, u32* r) {
    r[1] = ~0u;
    FEN_CALL(ULibSockResult);
    return fen::Flow::Next;
}
} // namespace

FEN_FUNC(ULibSockResult) {
    FEN_CYCLES(4);
    if (static_cast<s32>(r[0]) < 0) {
        FEN_CYCLES(3);
        fen::St32(r, fen::Ld32(r, kULibSockStatePool) + kUssLastError, r[0]);
        r[0] = r[1];
    }
    FEN_RETURN_LR();
}

FEN_FUNC(ULibSockSocket) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(SockSocket);
    FEN_DO(ULibSockFilter(f, r));
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(ULibSockClose) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(SockCloseForward);
    FEN_DO(ULibSockFilter(f, r));
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(ULibSockShutdown) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(SockShutdownForward);
    FEN_DO(ULibSockFilter(f, r));
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(ULibSockRecv) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(SockRecv);
    FEN_DO(ULibSockFilter(f, r));
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(ULibSockSend) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(SockSend);
    FEN_DO(ULibSockFilter(f, r));
    FEN_POP_RETURN(kR3);
}

// (socket, local record, length): a record of port 0 is left unbound.
FEN_FUNC(ULibSockBind) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    if ((fen::Ld8(r, r[1] + kSaPort) | fen::Ld8(r, r[1] + kSaPort + 1)) == 0) {
        r[0] = 0;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(14);
    ULibSockAddrCopy(r, r[fen::SP], r[1], r[2]);
    r[1] = r[fen::SP];
    FEN_CALL(SockBind);
    FEN_DO(ULibSockFilter(f, r));
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(ULibSockConnect) {
    FEN_CYCLES(16);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    ULibSockAddrCopy(r, r[fen::SP], r[1], r[2]);
    r[1] = r[fen::SP];
    FEN_CALL(SockConnect);
    FEN_DO(ULibSockFilter(f, r));
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// (socket, data, length, flags, destination, address length).
FEN_FUNC(ULibSockSendTo) {
    FEN_CYCLES(18);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 16;
    ULibSockAddrCopy(r, r[fen::SP] + 8, fen::InArg(r, f, 0), fen::InArg(r, f, 1));
    fen::OutArg(r, 0, r[fen::SP] + 8);
    FEN_CALL(SockSendTo);
    FEN_DO(ULibSockFilter(f, r));
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4);
}

// (socket, buffer, length, flags, sender record, address of its length):
// the record's length byte goes in and comes back, also on a failure.
FEN_FUNC(ULibSockRecvFrom) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = fen::InArg(r, f, 0);
    r[5] = fen::InArg(r, f, 1);
    fen::St8(r, r[4] + kSaLength, fen::Ld32(r, r[5]));
    fen::OutArg(r, 0, r[4]);
    FEN_CALL(SockRecvFrom);
    fen::St32(r, r[5], fen::Ld8(r, r[4] + kSaLength));
    FEN_DO(ULibSockFilter(f, r));
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (socket, record, address of its length): as the receive, with the local name.
FEN_FUNC(ULibSockGetName) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[1];
    r[5] = r[2];
    fen::St8(r, r[4] + kSaLength, fen::Ld32(r, r[5]));
    FEN_CALL(SockGetSockName);
    fen::St32(r, r[5], fen::Ld8(r, r[4] + kSaLength));
    FEN_DO(ULibSockFilter(f, r));
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (socket, readable flag, writable flag, exceptional flag; each may be 0):
// one scan without waiting; the number of ready entries, or -1.
FEN_FUNC(ULibSockPoll) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 12;
    r[4] = r[1];
    r[5] = r[2];
    r[6] = r[3];
    fen::St32(r, r[fen::SP] + kPollSocket, r[0]);
    r[12] = (r[4] != 0 ? kPollReadable : 0) | (r[5] != 0 ? kPollWritable : 0);
    fen::St16(r, r[fen::SP] + kPollRequested, r[12]);
    fen::St16(r, r[fen::SP] + kPollReturned, 0);
    r[0] = r[fen::SP];
    r[1] = 1;
    r[2] = 0;
    r[3] = 0;
    FEN_CALL(SockPoll);
    FEN_CYCLES(10);
    if (static_cast<s32>(r[0]) < 0) {
        r[0] = ~0u;
    } else {
        r[7] = fen::Ld16(r, r[fen::SP] + kPollReturned);
        const bool ready = static_cast<s32>(r[0]) > 0;
        if (r[4] != 0) fen::St32(r, r[4], ready && (r[7] & (kPollReadable | kPollHangUp)) != 0 ? 1 : 0);
        if (r[5] != 0) fen::St32(r, r[5], ready && (r[7] & kPollWritable) != 0 ? 1 : 0);
        if (r[6] != 0) fen::St32(r, r[6], ready && (r[7] & kPollError) != 0 ? 1 : 0);
    }
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

FEN_FUNC(ULibSockCanRead) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    fen::St32(r, r[fen::SP], 0);
    r[1] = r[fen::SP];
    r[2] = 0;
    r[3] = 0;
    FEN_CALL(ULibSockPoll);
    r[0] = r[0] == 1 ? fen::Ld32(r, r[fen::SP]) : 0;
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(ULibSockCanWrite) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    fen::St32(r, r[fen::SP], 0);
    r[2] = r[fen::SP];
    r[1] = 0;
    r[3] = 0;
    FEN_CALL(ULibSockPoll);
    r[0] = r[0] == 1 ? fen::Ld32(r, r[fen::SP]) : 0;
    FEN_POP_RETURN(kR3);
}

// (socket, blocking): 0 makes the socket non-blocking; 1 when the set took.
FEN_FUNC(ULibSockSetNonBlocking) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[1] = kSockFcntlGet;
    r[2] = 0;
    FEN_CALL_NTH(SockFcntl, 1);
    r[2] = r[0] & ~kSockNonBlocking;
    if (r[5] == 0) r[2] |= kSockNonBlocking;
    r[0] = r[4];
    r[1] = kSockFcntlSet;
    FEN_CALL_NTH(SockFcntl, 2);
    r[0] = r[0] == 0 ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
