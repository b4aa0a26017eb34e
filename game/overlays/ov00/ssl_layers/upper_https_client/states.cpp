// The request step machine: one step runs every state whose turn it is,
// restarts for a redirect and, once the request has ended, maps the HTTP
// status, reports and releases it. Also the first three states: the URL,
// the host to contact and its address.
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

using namespace ov00;

namespace {

// Ends the request with `code`; r4 = request.
void Fail(u32* r, u32 code) {
    fen::St32(r, r[4] + kUhrFinished, 1);
    fen::St32(r, r[4] + kUhrError, code);
}

} // namespace

// (request) -> 1 when the request finished during this call.
FEN_FUNC(UpHttpsStep) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (fen::Ld32(r, r[4] + kUhrStepBusy) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    fen::St32(r, r[4] + kUhrStepBusy, 1);
    // The state is read again before each test: a move up runs in this call.
#define FEN_UP_STATE(k, routine)                 \
    FEN_CYCLES(3);                               \
    if (fen::Ld32(r, r[4] + kUhrState) == (k)) { \
        r[0] = r[4];                             \
        FEN_CALL(routine);                       \
    }
    FEN_UP_STATE(0, UpHttpsStateStart)
    FEN_UP_STATE(1, UpHttpsStateResolve)
    FEN_UP_STATE(2, UpHttpsStateAddress)
    FEN_UP_STATE(3, UpHttpsStateConnect)
    FEN_UP_STATE(4, UpHttpsStateSslHandshake)
    FEN_UP_STATE(5, UpHttpsStateSendHead)
    FEN_UP_STATE(6, UpHttpsStateSendBody)
    FEN_UP_STATE(7, UpHttpsStateWaitResponse)
    FEN_UP_STATE(8, UpHttpsStateStatusLine)
    FEN_UP_STATE(9, UpHttpsStateHeader)
    FEN_UP_STATE(10, UpHttpsStateBody)
#undef FEN_UP_STATE
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[4] + kUhrRedirectUrl) != 0) {
        r[0] = r[4];
        FEN_CALL(UpHttpsRedirectRestart);
    }
    FEN_CYCLES(5);
    if (fen::Ld32(r, r[4] + kUhrError) == kUpHttpsErrorEndOfConnection && fen::Ld32(r, r[4] + kUhrFinished) == 0) {
        r[0] = fen::Ld32(r, r[4] + kUhrSocket);
        FEN_CALL(ULibSockCanRead);
        if (r[0] == 0) fen::St32(r, r[4] + kUhrFinished, 1);
    }
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[4] + kUhrFinished) == 0) {
        fen::St32(r, r[4] + kUhrStepBusy, 0);
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[0] = r[4];
    FEN_CALL(UpHttpStatusToError);
    r[0] = r[4];
    FEN_CALL(UpHttpsReportDone);
    r[0] = r[4];
    FEN_CALL(UpHttpsRequestRelease);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// (request): a 4xx or 5xx status becomes the request's error code.
FEN_FUNC(UpHttpStatusToError) {
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, r[0] + kUhrStatus);
    r[2] = fen::DivS32(r[1], 100);
    if (r[2] == 4) {
        switch (r[1]) {
        case 401: r[3] = 9; break;
        case 403: r[3] = 10; break;
        case 404:
        case 410: r[3] = 11; break;
        default: r[3] = 8; break;
        }
        fen::St32(r, r[0] + kUhrError, r[3]);
    } else if (r[2] == 5) {
        fen::St32(r, r[0] + kUhrError, 12);
    }
    FEN_RETURN_LR();
}

// (request) -> 1 with the URL split into scheme flag, host, port and path.
FEN_FUNC(UpHttpsParseUrl) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kUhrUrl);
    if (r[5] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = r[5];
    r[1] = fen::Ld32(r, kUpHttpsPlainPrefixPool);
    r[2] = 7;
    FEN_CALL_NTH(StrCompareN, 1);
    if (r[0] == 0) {
        fen::St32(r, r[4] + kUhrUrlSecure, 0);
        r[5] += 7;
    } else {
        r[0] = r[5];
        r[1] = fen::Ld32(r, kUpHttpsSecureUrlPrefixPool);
        r[2] = 8;
        FEN_CALL_NTH(StrCompareN, 2);
        if (r[0] != 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
        fen::St32(r, r[4] + kUhrUrlSecure, 1);
        r[5] += 8;
    }
    FEN_CYCLES(6);
    r[0] = r[5];
    r[1] = fen::Ld32(r, kUpHttpsHostDelimitersPool);
    FEN_CALL(StrSpanExcluding);
    // r6: the character after the host, put back after the copy.
    r[7] = r[5] + r[0];
    r[6] = fen::Ld8(r, r[7]);
    fen::St8(r, r[7], 0);
    r[0] = r[5];
    FEN_CALL_NTH(ULibStrDup, 1);
    fen::St32(r, r[4] + kUhrHost, r[0]);
    fen::St8(r, r[7], r[6]);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    r[5] = r[7];
    if (r[6] == ':') {
        r[0] = r[5] + 1;
        FEN_CALL(StrToInt);
        fen::St16(r, r[4] + kUhrHostPort, r[0]);
        if ((r[0] & 0xFFFF) == 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
        for (;;) {
            FEN_CYCLES(5);
            r[0] = fen::Ld8(r, r[5]);
            if (r[0] == 0 || r[0] == '/') break;
            r[5]++;
        }
    } else {
        fen::St16(r, r[4] + kUhrHostPort,
                  fen::Ld32(r, r[4] + kUhrUrlSecure) == 0 ? 80 : fen::Ld32(r, kUpHttpsSecurePortPool));
    }
    FEN_CYCLES(5);
    r[0] = fen::Ld8(r, r[5]) != 0 ? r[5] : fen::Ld32(r, kUpHttpsDefaultPathPool);
    FEN_CALL_NTH(ULibStrDup, 2);
    fen::St32(r, r[4] + kUhrPath, r[0]);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    // Spaces travel as '+'.
    for (;;) {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, r[4] + kUhrPath);
        r[1] = ' ';
        FEN_CALL(StrFindChar);
        if (r[0] == 0) break;
        fen::St8(r, r[0], '+');
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// State 0: the URL taken apart and the SSL mode set to its scheme.
FEN_FUNC(UpHttpsStateStart) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = 0;
    r[2] = 0;
    FEN_CALL_NTH(UpHttpsNotify, 1);
    r[0] = r[4];
    FEN_CALL(UpHttpsParseUrl);
    FEN_CYCLES(6);
    if (r[0] == 0) {
        Fail(r, kUpHttpsErrorBadUrl);
        FEN_POP_RETURN(kR4);
    }
    r[0] = fen::Ld32(r, r[4] + kUhrHandle);
    if (fen::Ld32(r, r[4] + kUhrUrlSecure) == 1) {
        if (fen::Ld32(r, r[4] + kUhrSslMode) == 0) {
            r[1] = 1;
            FEN_CALL_NTH(UpHttpsSetSslMode, 1);
        }
    } else if (fen::Ld32(r, r[4] + kUhrSslMode) != 0) {
        r[1] = 0;
        FEN_CALL_NTH(UpHttpsSetSslMode, 2);
    }
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kUhrState, 1);
    r[0] = r[4];
    r[1] = 0;
    r[2] = 0;
    FEN_CALL_NTH(UpHttpsNotify, 2);
    FEN_POP_RETURN(kR4);
}

// State 1: a dotted address goes straight on, a name is resolved.
FEN_FUNC(UpHttpsStateResolve) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    if (fen::Ld32(r, r[4] + kUhrResolveBlock) != 0) {
        fen::St32(r, r[4] + kUhrState, 2);
    } else {
        r[5] = fen::Ld32(r, r[4] + kUhrProxyHost);
        if (r[5] == 0) r[5] = fen::Ld32(r, fen::Ld32(r, kUpHttpsProxyHostPool));
        if (r[5] == 0) r[5] = fen::Ld32(r, r[4] + kUhrHost);
        r[0] = r[5];
        FEN_CALL(ULibInetAton);
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kUhrHostAddress, r[0]);
        if (r[0] == ~0u) {
            r[0] = r[5];
            r[1] = r[4] + kUhrResolveBlock;
            FEN_CALL(ULibResolveHost);
            if (r[0] == ~0u) {
                fen::St32(r, r[4] + kUhrResolveBlock, 0);
                Fail(r, kUpHttpsErrorNoHost);
                FEN_POP_RETURN(kR4 | kR5);
            }
        }
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kUhrState, fen::Ld32(r, r[4] + kUhrHostAddress) == ~0u ? 2 : 3);
    }
    r[0] = r[4];
    r[1] = 0;
    r[2] = 0;
    FEN_CALL(UpHttpsNotify);
    FEN_POP_RETURN(kR4 | kR5);
}

// State 2: the resolved address taken from the block, which is released.
FEN_FUNC(UpHttpsStateAddress) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kUhrResolveBlock);
    FEN_CALL(ULibResolveFree);
    FEN_CYCLES(5);
    fen::St32(r, r[4] + kUhrHostAddress, r[0]);
    // The block is gone either way; an address of 0 names no host.
    fen::St32(r, r[4] + kUhrResolveBlock, 0);
    if (r[0] == ~0u || r[0] == 0) {
        Fail(r, kUpHttpsErrorNoHost);
        FEN_POP_RETURN(kR4);
    }
    fen::St32(r, r[4] + kUhrState, 3);
    r[0] = r[4];
    r[1] = 0;
    r[2] = 0;
    FEN_CALL(UpHttpsNotify);
    FEN_POP_RETURN(kR4);
}
