// State 4: the SSL handshake of a secure request, driven through its SSL
// slot: the start hook queues the first flight, queued records go out, and
// received bytes are fed to the record code until the cipher is on.
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

using namespace ov00;

namespace {

void FailSsl(u32* r) {
    fen::St32(r, r[4] + kUhrFinished, 1);
    fen::St32(r, r[4] + kUhrError, kUpHttpsErrorSsl);
}

} // namespace

// (request): one step of the handshake; on to state 5 once the cipher is on.
FEN_FUNC(UpHttpsStateSslHandshake) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 4 + kUpHttpsHandshakeAreaBytes; // the length word, then the receive area
    r[4] = r[0];
    if (fen::Ld32(r, r[4] + kUhrSslStarted) == 0) {
        r[0] = r[4];
        r[1] = r[4] + kUhrSslSlot;
        FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kUhrSslStartHook));
        if (r[0] == 3) {
            FailSsl(r);
            goto out;
        }
    }
    FEN_CYCLES(5);
    // A flight still queued goes out before anything is read.
    if (static_cast<s32>(fen::Ld32(r, r[4] + kUhrSendBuf + kUbReadPos)) <
        static_cast<s32>(fen::Ld32(r, r[4] + kUhrSendBuf + kUbLength))) {
        r[0] = r[4];
        FEN_CALL(UpHttpsSendPending);
        if (r[0] == 0 || static_cast<s32>(fen::Ld32(r, r[4] + kUhrSendBuf + kUbReadPos)) <
                             static_cast<s32>(fen::Ld32(r, r[4] + kUhrSendBuf + kUbLength)))
            goto out;
        r[0] = r[4] + kUhrSendBuf;
        FEN_CALL(UpBufClear);
    }
    FEN_CYCLES(6);
    fen::St32(r, r[fen::SP], fen::Ld32(r, kUpHttpsHandshakeAreaPool));
    r[0] = r[4];
    r[1] = r[fen::SP] + 4;
    r[2] = r[fen::SP];
    FEN_CALL(UpHttpsRecv);
    if (r[0] == 2 || r[0] == 3) {
        FailSsl(r);
        goto out;
    }
    if (r[0] == 1) goto out;
    FEN_CYCLES(5);
    r[0] = r[4] + kUhrSslRecvBuf;
    r[1] = r[fen::SP] + 4;
    r[2] = fen::Ld32(r, r[fen::SP]);
    FEN_CALL(UpBufAppend);
    if (r[0] == 0) goto out;
    r[0] = r[4];
    FEN_CALL(UpHttpsSslReceive);
    if (r[0] == 0) {
        FailSsl(r);
        goto out;
    }
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[4] + kUhrSslCipherOn) != 0) {
        fen::St32(r, r[4] + kUhrState, 5);
        r[0] = r[4];
        r[1] = 0;
        r[2] = 0;
        FEN_CALL(UpHttpsNotify);
    }
out:
    r[fen::SP] += 4 + kUpHttpsHandshakeAreaBytes;
    FEN_POP_RETURN(kR4);
}
