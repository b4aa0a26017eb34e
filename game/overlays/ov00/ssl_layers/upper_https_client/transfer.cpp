// A request's writes (sent at once when nothing waits, else queued; through
// the record layer once the cipher is on) and the turning of received SSL
// record bytes into response text.
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

using namespace ov00;

namespace {

bool AllSent(u32* r, u32 request) {
    return static_cast<s32>(fen::Ld32(r, request + kUhrSendBuf + kUbReadPos)) >=
           static_cast<s32>(fen::Ld32(r, request + kUhrSendBuf + kUbLength));
}

} // namespace

// (request, data, n) -> 1 all sent, 2 queued or partly sent, 0 on failure.
FEN_FUNC(UpHttpsWrite) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    if (fen::Ld32(r, r[4] + kUhrSslMode) != 0 && fen::Ld32(r, r[4] + kUhrSslCipherOn) == 1) {
        r[0] = r[4] + kUhrSendBuf;
        FEN_CALL(UpBufAppendEncrypted);
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        r[0] = r[4];
        FEN_CALL(UpHttpsSendPending);
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        if (!AllSent(r, r[4])) {
            r[0] = 2;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
        r[0] = r[4] + kUhrSendBuf;
        FEN_CALL(UpBufClear);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(4);
    r[7] = 0;
    // Bytes queued before go out first: these wait behind them.
    if (AllSent(r, r[4])) {
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[6];
        FEN_CALL(UpHttpsSendRaw);
        if (r[0] == ~0u) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
        if (r[0] == r[6]) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
        r[7] = r[0];
    }
    FEN_CYCLES(5);
    r[0] = r[4] + kUhrSendBuf;
    r[1] = r[5] + r[7];
    r[2] = r[6] - r[7];
    FEN_CALL(UpBufAppend);
    if (r[0] != 0) r[0] = 2;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (request) -> 1 with the received record bytes turned into response text
// as far as they go, 0 on failure.
FEN_FUNC(UpHttpsSslReceive) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 16; // two outgoing words, then avail and free
    r[4] = r[0];
    r[5] = r[4] + kUhrSslRecvBuf;
    r[6] = r[4] + kUhrRecvBuf;
    for (;;) {
        FEN_CYCLES(16);
        r[7] = fen::Ld32(r, r[5] + kUbLength) - fen::Ld32(r, r[5] + kUbReadPos);
        fen::St32(r, r[fen::SP] + 8, r[7]);
        fen::St32(r, r[fen::SP] + 12, fen::Ld32(r, r[6] + kUbCapacity) - fen::Ld32(r, r[6] + kUbLength));
        fen::OutArg(r, 0, fen::Ld32(r, r[6] + kUbData) + fen::Ld32(r, r[6] + kUbLength));
        fen::OutArg(r, 1, r[fen::SP] + 12);
        r[0] = r[4];
        r[1] = r[4] + kUhrSslSlot;
        r[2] = fen::Ld32(r, r[5] + kUbData) + fen::Ld32(r, r[5] + kUbReadPos);
        r[3] = r[fen::SP] + 8;
        FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kUhrSslReadHook));
        // A full output still leaves the records before it consumed: they are
        // taken off before the hook runs again, or they would be read twice.
        const bool full = r[0] == 2;
        if (full) {
            r[0] = r[6];
            r[1] = fen::Ld32(r, r[6] + kUbGrowStep);
            FEN_CALL(UpBufGrow);
            if (r[0] == 0) break;
        } else if (r[0] == 3) {
            r[0] = 0;
            break;
        }
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, r[fen::SP] + 8);
        if (static_cast<s32>(r[0]) > static_cast<s32>(r[7])) {
            r[0] = 0;
            break;
        }
        fen::St32(r, r[5] + kUbReadPos, fen::Ld32(r, r[5] + kUbReadPos) + r[0]);
        r[1] = fen::Ld32(r, r[fen::SP] + 12);
        fen::St32(r, r[6] + kUbLength, fen::Ld32(r, r[6] + kUbLength) + r[1]);
        if (r[1] == 0 && !full) {
            r[0] = 1;
            break;
        }
    }
    if (r[0] == 0) {
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    // Consumed bytes are dropped from the front only once they pile up.
    FEN_CYCLES(5);
    if (static_cast<s32>(fen::Ld32(r, r[5] + kUbReadPos)) > 255) {
        r[7] = fen::Ld32(r, r[5] + kUbLength) - fen::Ld32(r, r[5] + kUbReadPos);
        if (static_cast<s32>(r[7]) > 0) {
            r[0] = fen::Ld32(r, r[5] + kUbData);
            r[1] = r[0] + fen::Ld32(r, r[5] + kUbReadPos);
            r[2] = r[7];
            FEN_CALL(MemMove);
        } else {
            r[0] = r[5];
            FEN_CALL(UpBufClear);
        }
        fen::St32(r, r[5] + kUbReadPos, 0);
        fen::St32(r, r[5] + kUbLength, r[7]);
    }
    r[0] = 1;
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

namespace {

// Last-error codes that only mean the operation cannot complete now.
bool NotNow(u32 e) {
    const s32 code = static_cast<s32>(e);
    return code == kSockErrorWouldBlock || code == kSockErrorInProgress || code == kSockErrorOpenFailed;
}

void FailSocket(u32* r, u32 request, u32 code) {
    fen::St32(r, request + kUhrFinished, 1);
    fen::St32(r, request + kUhrError, kUpHttpsErrorSocket);
    fen::St32(r, request + kUhrSocketError, code);
}

} // namespace

// (request) -> 1 with the queued bytes sent as far as the socket takes them
// (or the socket not writable now), 0 on failure.
FEN_FUNC(UpHttpsSendPending) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8; // the writable and error flags
    r[4] = r[0];
    for (;;) {
        FEN_CYCLES(12);
        r[0] = fen::Ld32(r, r[4] + kUhrSocket);
        r[1] = 0;
        r[2] = r[fen::SP];
        r[3] = r[fen::SP] + 4;
        FEN_CALL(ULibSockPoll);
        if (r[0] == ~0u) {
            FEN_CALL(SvcqSharedContextGet);
            FailSocket(r, r[4], r[0]);
            r[0] = 0;
            break;
        }
        if (r[0] == 1 && fen::Ld32(r, r[fen::SP] + 4) != 0) {
            FailSocket(r, r[4], 0);
            r[0] = 0;
            break;
        }
        if (static_cast<s32>(r[0]) < 1 || fen::Ld32(r, r[fen::SP]) == 0) {
            r[0] = 1;
            break;
        }
        FEN_CYCLES(8);
        const u32 sent = fen::Ld32(r, r[4] + kUhrSendBuf + kUbReadPos);
        r[0] = r[4];
        r[1] = fen::Ld32(r, r[4] + kUhrSendBuf + kUbData) + sent;
        r[2] = fen::Ld32(r, r[4] + kUhrSendBuf + kUbLength) - sent;
        FEN_CALL(UpHttpsSendRaw);
        if (r[0] == ~0u) {
            r[0] = 0;
            break;
        }
        fen::St32(r, r[4] + kUhrSendBuf + kUbReadPos, sent + r[0]);
        if (AllSent(r, r[4])) {
            r[0] = 1;
            break;
        }
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// (request, area, length) -> 0 with bytes received and terminated (their
// count at length), 1 nothing now, 2 peer closed, 3 socket failure.
FEN_FUNC(UpHttpsRecv) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = fen::Ld32(r, r[6]) - 1; // a byte stays for the terminator
    if (fen::Ld32(r, r[4] + kUhrRecvThrottle) != 0) {
        FEN_CALL(ULibMilliseconds);
        const u32 throttle = fen::Ld32(r, kUpHttpsRecvThrottlePool);
        if (r[0] < fen::Ld32(r, r[4] + kUhrLastRecvTime) + fen::Ld32(r, throttle + kUrtInterval)) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
        fen::St32(r, r[4] + kUhrLastRecvTime, r[0]);
        const u32 most = fen::Ld32(r, throttle + kUrtMaxBytes);
        if (static_cast<s32>(r[7]) >= static_cast<s32>(most)) r[7] = most;
    }
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, r[4] + kUhrSocket);
    r[1] = r[5];
    r[2] = r[7];
    r[3] = 0;
    FEN_CALL(ULibSockRecv);
    if (static_cast<s32>(r[0]) < 0) {
        FEN_CALL(SvcqSharedContextGet);
        if (static_cast<s32>(r[0]) == kSockErrorNotConnected) {
            fen::St32(r, r[4] + kUhrPeerClosed, 1);
            r[0] = 2;
        } else if (NotNow(r[0])) {
            r[0] = 1;
        } else {
            FailSocket(r, r[4], r[0]);
            fen::St32(r, r[4] + kUhrPeerClosed, 1);
            r[0] = 3;
        }
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    if (r[0] == 0) {
        fen::St32(r, r[4] + kUhrPeerClosed, 1);
        r[0] = 2;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    fen::St8(r, r[5] + r[0], 0);
    fen::St32(r, r[6], r[0]);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (request, data, n) -> bytes sent, 0 when nothing can go now, -1 on failure.
FEN_FUNC(UpHttpsSendRaw) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (r[1] == 0 || r[2] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[0] = fen::Ld32(r, r[4] + kUhrSocket);
    r[3] = 0;
    FEN_CALL(ULibSockSend);
    if (r[0] == ~0u) {
        FEN_CALL(SvcqSharedContextGet);
        if (NotNow(r[0])) {
            r[0] = 0;
        } else {
            FailSocket(r, r[4], r[0]);
            r[0] = ~0u;
        }
        FEN_POP_RETURN(kR4);
    }
    // The body's progress counts only body bytes, not an expect-continue head.
    if (fen::Ld32(r, r[4] + kUhrState) == 6 && fen::Ld32(r, r[4] + kUhrExpectContinue) == 0)
        fen::St32(r, r[4] + kUhrBodySent, fen::Ld32(r, r[4] + kUhrBodySent) + r[0]);
    FEN_POP_RETURN(kR4);
}
