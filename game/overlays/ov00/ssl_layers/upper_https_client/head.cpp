// State 5: the request line and header lines, composed once (as plaintext
// records for a secure request) and sent over as many steps as it takes.
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

using namespace ov00;

namespace {

// r4 = request, r5 = the buffer the head is composed in.
fen::Flow AppendText(fen::Frame& f, u32* r, u32 text, u32 n, u32 nth) {
    r[0] = r[5];
    r[1] = text;
    r[2] = n;
    FEN_CALL_NTH(UpBufAppend, nth);
    return fen::Flow::Next;
}
fen::Flow AppendHeader(fen::Frame& f, u32* r, u32 name, u32 value, u32 nth) {
    r[0] = r[5];
    r[1] = name;
    r[2] = value;
    FEN_CALL_NTH(UpBufAppendHeader, nth);
    return fen::Flow::Next;
}

bool HasBody(u32* r) { return fen::Ld32(r, r[4] + kUhrBodySet) != 0 && fen::Ld32(r, r[4] + kUhrBodyDone) == 0; }

} // namespace

// State 5: compose the head when nothing is composed yet, then send it.
FEN_FUNC(UpHttpsStateSendHead) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 16; // the body length as text
    r[4] = r[0];
    r[5] = r[4] + (fen::Ld32(r, r[4] + kUhrSslMode) != 0 ? kUhrPlainSendBuf : kUhrSendBuf);
    if (fen::Ld32(r, r[4] + kUhrSendBuf + kUbLength) == 0) {
        r[0] = HasBody(r)                           ? kUpHttpsMethodBodyPool
               : fen::Ld32(r, r[4] + kUhrMode) == 3 ? kUpHttpsMethodModeThreePool
                                                    : kUpHttpsMethodPool;
        FEN_DO(AppendText(f, r, fen::Ld32(r, r[0]), 0, 1));
        // Through a proxy the target is the whole URL.
        r[0] = fen::Ld32(r, r[4] + kUhrProxyHost) != 0 || fen::Ld32(r, fen::Ld32(r, kUpHttpsHeadProxyPool)) != 0
                   ? fen::Ld32(r, r[4] + kUhrUrl)
                   : fen::Ld32(r, r[4] + kUhrPath);
        FEN_DO(AppendText(f, r, r[0], 0, 2));
        FEN_DO(AppendText(f, r, fen::Ld32(r, kUpHttpsRequestLineTailPool), 0, 3));
        FEN_CYCLES(8);
        if (fen::Ld16(r, r[4] + kUhrHostPort) == 80) {
            FEN_DO(AppendHeader(f, r, fen::Ld32(r, kUpHttpsHostNamePool), fen::Ld32(r, r[4] + kUhrHost), 1));
        } else {
            FEN_DO(AppendText(f, r, fen::Ld32(r, kUpHttpsHostPrefixPool), 0, 4));
            FEN_DO(AppendText(f, r, fen::Ld32(r, r[4] + kUhrHost), 0, 5));
            r[0] = r[5];
            r[1] = ':';
            FEN_CALL(UpBufAppendChar);
            r[0] = r[5];
            r[1] = fen::Ld16(r, r[4] + kUhrHostPort);
            FEN_CALL(UpBufAppendDecimal);
            FEN_DO(AppendText(f, r, fen::Ld32(r, kUpHttpsHeadLineEndPool), 2, 6));
        }
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, r[4] + kUhrExtraHeaders);
        if (r[0] != 0) {
            r[1] = fen::Ld32(r, kUpHttpsDefaultHeaderNamePool);
            FEN_CALL(StrFindSubstring);
        }
        if (r[0] == 0)
            FEN_DO(AppendHeader(f, r, fen::Ld32(r, kUpHttpsDefaultHeaderNamePool),
                                fen::Ld32(r, kUpHttpsDefaultHeaderValuePool), 2));
        FEN_DO(AppendHeader(f, r, fen::Ld32(r, kUpHttpsFixedHeaderNamePool),
                            fen::Ld32(r, fen::Ld32(r, r[4] + kUhrHeaderSelect) != 0 ? kUpHttpsFixedHeaderFirstPool
                                                                                    : kUpHttpsFixedHeaderSecondPool),
                            3));
        if (HasBody(r)) {
            FEN_CYCLES(8);
            r[0] = r[fen::SP];
            r[1] = fen::Ld32(r, kUpHttpsLengthFormatPool);
            r[2] = fen::Ld32(r, r[4] + kUhrBodyLength);
            FEN_CALL(SysVariadicForwardA);
            FEN_DO(AppendHeader(f, r, fen::Ld32(r, kUpHttpsLengthNamePool), r[fen::SP], 4));
            r[0] = r[4];
            FEN_CALL(UpHttpsBodyContentType);
            FEN_DO(AppendHeader(f, r, fen::Ld32(r, kUpHttpsTypeNamePool), r[0], 5));
        }
        FEN_CYCLES(6);
        if (fen::Ld32(r, r[4] + kUhrExtraHeaders) != 0)
            FEN_DO(AppendText(f, r, fen::Ld32(r, r[4] + kUhrExtraHeaders), 0, 7));
        FEN_DO(AppendText(f, r, fen::Ld32(r, kUpHttpsHeadLineEndPool), 2, 8));
        if (fen::Ld32(r, r[4] + kUhrSslMode) != 0) {
            FEN_CYCLES(6);
            r[0] = r[4] + kUhrSendBuf;
            r[1] = fen::Ld32(r, r[4] + kUhrPlainSendBuf + kUbData);
            r[2] = fen::Ld32(r, r[4] + kUhrPlainSendBuf + kUbLength);
            FEN_CALL(UpBufAppendEncrypted);
            if (r[0] == 0) {
                fen::St32(r, r[4] + kUhrFinished, 1);
                fen::St32(r, r[4] + kUhrError, kUpHttpsErrorSsl);
                r[fen::SP] += 16;
                FEN_POP_RETURN(kR4 | kR5);
            }
            r[0] = r[4] + kUhrPlainSendBuf;
            FEN_CALL_NTH(UpBufClear, 1);
        }
    }
    FEN_CYCLES(5);
    r[0] = r[4];
    FEN_CALL(UpHttpsSendPending);
    if (r[0] != 0 && static_cast<s32>(fen::Ld32(r, r[4] + kUhrSendBuf + kUbReadPos)) >=
                         static_cast<s32>(fen::Ld32(r, r[4] + kUhrSendBuf + kUbLength))) {
        FEN_CYCLES(6);
        r[0] = r[4] + kUhrSendBuf;
        FEN_CALL_NTH(UpBufClear, 2);
        fen::St32(r, r[4] + kUhrState, HasBody(r) ? 6 : 7);
        r[0] = r[4];
        r[1] = 0;
        r[2] = 0;
        FEN_CALL(UpHttpsNotify);
    }
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5);
}
