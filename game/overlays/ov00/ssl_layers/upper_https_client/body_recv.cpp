// State 10 and the body consumer: received bytes go to the caller by the
// request's mode, through the chunked-coding decoder when the response is
// chunked; the body ends at its announced length, its last chunk or the
// peer's close.
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

using namespace ov00;

namespace {

void Fail(u32* r, u32 request, u32 code) {
    fen::St32(r, request + kUhrFinished, 1);
    fen::St32(r, request + kUhrError, code);
}

fen::Flow Notify(fen::Frame& f, u32* r, u32 request, u32 a, u32 b, u32 nth) {
    r[0] = request;
    r[1] = a;
    r[2] = b;
    FEN_CALL_NTH(UpHttpsNotify, nth);
    return fen::Flow::Next;
}

} // namespace

// (request, data, length) -> 1 after counting the bytes and handing them over by mode.
FEN_FUNC(UpHttpsDeliverBody) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = fen::Ld32(r, r[4] + kUhrBodyReceived) + r[6];
    fen::St32(r, r[4] + kUhrBodyReceived, r[0]);
    if (r[0] == fen::Ld32(r, r[4] + kUhrContentLength) || fen::Ld32(r, r[4] + kUhrPeerClosed) != 0)
        fen::St32(r, r[4] + kUhrFinished, 1);
    switch (fen::Ld32(r, r[4] + kUhrMode)) {
    case 0:
        r[0] = r[4] + kUhrBodyBuf;
        r[1] = r[5];
        r[2] = r[6];
        FEN_CALL(UpBufAppend);
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
        // The whole body so far.
        FEN_DO(Notify(f, r, r[4], fen::Ld32(r, r[4] + kUhrBodyBuf + kUbData),
                      fen::Ld32(r, r[4] + kUhrBodyBuf + kUbLength), 1));
        break;
    case 1:
        if (r[6] != 0) {
            Fail(r, r[4], kUpHttpsErrorBodyNotAllowed);
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        FEN_DO(Notify(f, r, r[4], r[5], 0, 2));
        break;
    case 2: FEN_DO(Notify(f, r, r[4], r[5], r[6], 3)); break;
    default: FEN_DO(Notify(f, r, r[4], 0, 0, 4)); break;
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (request, data, length): collects the first 10 characters of a chunk-size line.
FEN_FUNC(UpHttpsChunkLineAppend) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[3] = fen::Ld32(r, r[4] + kUhrChunkLineLength);
    if (r[2] == 0 || r[3] == kUpHttpsChunkLineMax) FEN_POP_RETURN(kR4 | kR5);
    r[5] = kUpHttpsChunkLineMax - r[3];
    if (static_cast<s32>(r[2]) < static_cast<s32>(r[5])) r[5] = r[2];
    r[0] = r[4] + kUhrChunkLine + r[3];
    r[2] = r[5];
    FEN_CALL(MemCopy);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4] + kUhrChunkLineLength) + r[5];
    fen::St32(r, r[4] + kUhrChunkLineLength, r[0]);
    fen::St8(r, r[4] + kUhrChunkLine + r[0], 0);
    FEN_POP_RETURN(kR4 | kR5);
}

// (request) -> the chunk size on the collected line, -1 when it holds none.
FEN_FUNC(UpHttpsChunkSizeParse) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    r[0] += kUhrChunkLine;
    r[1] = fen::Ld32(r, kUpHttpsChunkSizeFormatPool);
    r[2] = r[fen::SP];
    FEN_CALL(StrScanFormat);
    r[0] = r[0] == 1 ? fen::Ld32(r, r[fen::SP]) : ~0u;
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

// (request, data, length) -> 1 go on, 0 stop: plain bytes are delivered,
// chunked ones decoded first.
FEN_FUNC(UpHttpsConsumeBody) {
    FEN_CYCLES(6);
    if (fen::Ld32(r, r[0] + kUhrChunked) == 0) FEN_TAIL(UpHttpsDeliverBody);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    while (static_cast<s32>(r[6]) > 0) {
        FEN_CYCLES(8);
        switch (fen::Ld32(r, r[4] + kUhrChunkPhase)) {
        case 0: // a size line
            r[0] = r[5];
            r[1] = '\n';
            FEN_CALL_NTH(StrFindChar, 1);
            r[7] = r[0];
            r[0] = r[4];
            r[1] = r[5];
            if (r[7] == 0) {
                r[2] = r[6];
                FEN_CALL_NTH(UpHttpsChunkLineAppend, 1);
                r[0] = 1;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
            }
            r[2] = r[7] - r[5];
            FEN_CALL_NTH(UpHttpsChunkLineAppend, 2);
            r[6] -= r[7] + 1 - r[5];
            r[5] = r[7] + 1;
            r[0] = r[4];
            FEN_CALL(UpHttpsChunkSizeParse);
            fen::St32(r, r[4] + kUhrChunkRemaining, r[0]);
            if (r[0] == ~0u) {
                Fail(r, r[4], kUpHttpsErrorBadResponse);
                r[0] = 0;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
            }
            fen::St32(r, r[4] + kUhrChunkPhase, r[0] == 0 ? 3 : 1);
            break;
        case 1: // chunk data
            r[7] = fen::Ld32(r, r[4] + kUhrChunkRemaining);
            if (static_cast<s32>(r[6]) < static_cast<s32>(r[7])) r[7] = r[6];
            r[0] = r[4];
            r[1] = r[5];
            r[2] = r[7];
            FEN_CALL(UpHttpsDeliverBody);
            if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
            r[0] = fen::Ld32(r, r[4] + kUhrChunkRemaining) - r[7];
            fen::St32(r, r[4] + kUhrChunkRemaining, r[0]);
            r[5] += r[7];
            r[6] -= r[7];
            if (r[0] == 0) fen::St32(r, r[4] + kUhrChunkPhase, 2);
            break;
        case 2: // the line end after the data
            r[0] = r[5];
            r[1] = '\n';
            FEN_CALL_NTH(StrFindChar, 2);
            if (r[0] == 0) {
                r[0] = 1;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
            }
            fen::St8(r, r[4] + kUhrChunkLine, 0);
            fen::St32(r, r[4] + kUhrChunkLineLength, 0);
            fen::St32(r, r[4] + kUhrChunkRemaining, 0);
            fen::St32(r, r[4] + kUhrChunkPhase, 0);
            r[6] -= r[0] + 1 - r[5];
            r[5] = r[0] + 1;
            break;
        case 3: // after the last chunk; trailers are not read
            fen::St32(r, r[4] + kUhrFinished, 1);
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        default: r[0] = 0; FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// State 10: receives and consumes body bytes for at most the request's budget.
FEN_FUNC(UpHttpsStateBody) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 4; // the length word
    r[4] = r[0];
    FEN_CALL_NTH(ULibMilliseconds, 1);
    r[5] = r[0];
    r[0] = kUpHttpsBodyAreaBytes;
    FEN_CALL(ULibAlloc);
    r[6] = r[0];
    if (r[6] == 0) {
        Fail(r, r[4], kUpBufErrorNoMemory);
        r[fen::SP] += 4;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    for (r[7] = 0; fen::Ld32(r, r[4] + kUhrFinished) == 0 && r[7] < fen::Ld32(r, r[4] + kUhrRecvBudgetMs);) {
        FEN_CYCLES(10);
        fen::St32(r, r[fen::SP], kUpHttpsBodyAreaBytes);
        r[0] = r[4];
        r[1] = r[6];
        r[2] = r[fen::SP];
        FEN_CALL(UpHttpsRecv);
        if (r[0] == 3 || r[0] == 1) break;
        if (r[0] == 2) {
            fen::St32(r, r[4] + kUhrFinished, 1);
            r[1] = fen::Ld32(r, r[4] + kUhrContentLength);
            if (static_cast<s32>(r[1]) > 0 &&
                static_cast<s32>(fen::Ld32(r, r[4] + kUhrBodyReceived)) < static_cast<s32>(r[1]))
                fen::St32(r, r[4] + kUhrError, kUpHttpsErrorShortBody);
            break;
        }
        if (fen::Ld32(r, r[4] + kUhrSslMode) == 0) {
            r[0] = r[4];
            r[1] = r[6];
            r[2] = fen::Ld32(r, r[fen::SP]);
            FEN_CALL_NTH(UpHttpsConsumeBody, 1);
            if (r[0] == 0) break;
        } else {
            r[0] = r[4] + kUhrSslRecvBuf;
            r[1] = r[6];
            r[2] = fen::Ld32(r, r[fen::SP]);
            FEN_CALL(UpBufAppend);
            if (r[0] == 0) break;
            // Plaintext consumed before is dropped: the new text starts at the read position.
            fen::St32(r, r[4] + kUhrRecvBuf + kUbLength, fen::Ld32(r, r[4] + kUhrRecvBuf + kUbReadPos));
            r[0] = r[4];
            FEN_CALL(UpHttpsSslReceive);
            if (r[0] == 0) {
                Fail(r, r[4], kUpHttpsErrorSsl);
                break;
            }
            r[0] = fen::Ld32(r, r[4] + kUhrRecvBuf + kUbReadPos);
            r[2] = fen::Ld32(r, r[4] + kUhrRecvBuf + kUbLength);
            if (static_cast<s32>(r[2]) > static_cast<s32>(r[0])) {
                r[1] = fen::Ld32(r, r[4] + kUhrRecvBuf + kUbData) + r[0];
                r[2] -= r[0];
                r[0] = r[4];
                FEN_CALL_NTH(UpHttpsConsumeBody, 2);
                if (r[0] == 0) break;
            }
        }
        FEN_CALL_NTH(ULibMilliseconds, 2);
        r[7] = r[0] - r[5];
    }
    FEN_CYCLES(4);
    r[0] = r[6];
    FEN_CALL(ULibFree);
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
