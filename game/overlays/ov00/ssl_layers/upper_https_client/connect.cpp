// State 3: the request's socket, opened without blocking, connected to the
// server (or the proxy) and waited on until it is writable.
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

using namespace ov00;

namespace {

void Fail(u32* r, u32 error, u32 socketError) {
    fen::St32(r, r[4] + kUhrFinished, 1);
    fen::St32(r, r[4] + kUhrError, error);
    fen::St32(r, r[4] + kUhrSocketError, socketError);
}

} // namespace

// (request): opens and connects the socket on the first step, then polls it;
// on to state 4 (secure) or 5 once it is writable.
FEN_FUNC(UpHttpsStateConnect) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8; // the SockAddr; later the writable and error flags
    r[4] = r[0];
    if (fen::Ld32(r, r[4] + kUhrSocket) == ~0u) {
        r[0] = 2;
        r[1] = 1;
        r[2] = 0;
        FEN_CALL(ULibSockSocket);
        fen::St32(r, r[4] + kUhrSocket, r[0]);
        if (r[0] == ~0u) {
            FEN_CALL_NTH(SvcqSharedContextGet, 1);
            Fail(r, kUpHttpsErrorSocket, r[0]);
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4);
        }
        r[1] = 0;
        FEN_CALL(ULibSockSetNonBlocking);
        if (r[0] == 0) {
            FEN_CALL_NTH(SvcqSharedContextGet, 2);
            Fail(r, kUpHttpsErrorSocket, r[0]);
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4);
        }
        FEN_CYCLES(8);
        if (fen::Ld32(r, r[4] + kUhrRecvThrottle) != 0) {
            r[0] = fen::Ld32(r, r[4] + kUhrSocket);
            r[1] = fen::Ld32(r, fen::Ld32(r, kUpHttpsConnectOptionPool));
            FEN_CALL(ULibForwardA);
        }
        FEN_CYCLES(12);
        u32 port = fen::Ld16(r, r[4] + kUhrHostPort);
        if (fen::Ld32(r, r[4] + kUhrProxyHost) != 0)
            port = fen::Ld16(r, r[4] + kUhrProxyPort);
        else if (fen::Ld32(r, fen::Ld32(r, kUpHttpsConnectProxyPool)) != 0)
            port = fen::Ld16(r, fen::Ld32(r, kUpHttpsConnectProxyPortPool));
        fen::St8(r, r[fen::SP], 0);
        fen::St8(r, r[fen::SP] + 1, 2);
        fen::St8(r, r[fen::SP] + 2, port >> 8 & 0xFF);
        fen::St8(r, r[fen::SP] + 3, port & 0xFF);
        fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, r[4] + kUhrHostAddress));
        r[0] = fen::Ld32(r, r[4] + kUhrSocket);
        r[1] = r[fen::SP];
        r[2] = 8;
        FEN_CALL(ULibSockConnect);
        if (r[0] == ~0u) {
            FEN_CALL_NTH(SvcqSharedContextGet, 3);
            const s32 code = static_cast<s32>(r[0]);
            // These mean the connection is under way.
            if (code != kSockErrorWouldBlock && code != kSockErrorInProgress && code != kSockErrorOpenFailed) {
                Fail(r, kUpHttpsErrorConnect, r[0]);
                r[fen::SP] += 8;
                FEN_POP_RETURN(kR4);
            }
        }
    }
    FEN_CYCLES(10);
    r[0] = fen::Ld32(r, r[4] + kUhrSocket);
    r[1] = 0;
    r[2] = r[fen::SP];
    r[3] = r[fen::SP] + 4;
    FEN_CALL(ULibSockPoll);
    if (r[0] == ~0u) {
        FEN_CALL_NTH(SvcqSharedContextGet, 4);
        Fail(r, kUpHttpsErrorConnect, r[0]);
    } else if (r[0] == 1 && fen::Ld32(r, r[fen::SP] + 4) != 0) {
        Fail(r, kUpHttpsErrorConnect, 0);
    } else if (r[0] == 1 && fen::Ld32(r, r[fen::SP]) != 0) {
        fen::St32(r, r[4] + kUhrState, fen::Ld32(r, r[4] + kUhrSslMode) != 0 ? 4 : 5);
        r[0] = r[4];
        r[1] = 0;
        r[2] = 0;
        FEN_CALL(UpHttpsNotify);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}
