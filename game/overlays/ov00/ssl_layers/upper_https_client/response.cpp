// States 7 to 9: the wait for the server's answer, its status line and its
// header block with interim responses, redirects, the body length and the
// chunked transfer; body bytes that came with the headers go on at once.
#include <initializer_list>

#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

using namespace ov00;

namespace {

void Fail(u32* r, u32 error) {
    fen::St32(r, r[4] + kUhrFinished, 1);
    fen::St32(r, r[4] + kUhrError, error);
}

// The received bytes (area, length word at r[fen::SP]) into the response
// text, through the record layer for a secure request; r[0] = 1 when they
// are in, 0 when an append or the record layer failed (the latter recorded).
fen::Flow Take(fen::Frame& f, u32* r, u32 area) {
    r[1] = area;
    r[2] = fen::Ld32(r, r[fen::SP]);
    if (fen::Ld32(r, r[4] + kUhrSslMode) == 0) {
        r[0] = r[4] + kUhrRecvBuf;
        FEN_CALL_NTH(UpBufAppend, 1);
        return fen::Flow::Next;
    }
    r[0] = r[4] + kUhrSslRecvBuf;
    FEN_CALL_NTH(UpBufAppend, 2);
    if (r[0] == 0) return fen::Flow::Next;
    r[0] = r[4];
    FEN_CALL(UpHttpsSslReceive);
    if (r[0] == 0) Fail(r, kUpHttpsErrorSsl);
    return fen::Flow::Next;
}

// The peer closed before the text was complete: error 7 with the last socket error.
fen::Flow FailIncomplete(fen::Frame& f, u32* r) {
    FEN_CALL(SvcqSharedContextGet);
    fen::St32(r, r[4] + kUhrSocketError, r[0]);
    Fail(r, kUpHttpsErrorBadResponse);
    return fen::Flow::Next;
}

fen::Flow Notify(fen::Frame& f, u32* r) {
    r[0] = r[4];
    r[1] = 0;
    r[2] = 0;
    FEN_CALL(UpHttpsNotify);
    return fen::Flow::Next;
}

bool IsSpace(u32* r, u32 c) {
    return c < 128 && (fen::Ld16(r, fen::Ld32(r, kClibCharClassTablePool) + 2 * c) & kClibClassSpace) != 0;
}

} // namespace

// (request): on to state 8 once the socket is readable.
FEN_FUNC(UpHttpsStateWaitResponse) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8; // the readable and error flags
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kUhrSocket);
    r[1] = r[fen::SP];
    r[2] = 0;
    r[3] = r[fen::SP] + 4;
    FEN_CALL(ULibSockPoll);
    if (r[0] == ~0u) {
        FEN_CALL(SvcqSharedContextGet);
        fen::St32(r, r[4] + kUhrSocketError, r[0]);
        Fail(r, kUpHttpsErrorSocket);
    } else if (r[0] == 1 && fen::Ld32(r, r[fen::SP] + 4) != 0) {
        fen::St32(r, r[4] + kUhrSocketError, 0);
        Fail(r, kUpHttpsErrorSocket);
    } else if (r[0] == 1 && fen::Ld32(r, r[fen::SP]) != 0) {
        fen::St32(r, r[4] + kUhrState, 8);
        FEN_DO(Notify(f, r));
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// (request): receives until the status line is complete and parses it; on
// to state 9, or back to 6 for the 100 a held-back body waits for.
FEN_FUNC(UpHttpsStateStatusLine) {
    constexpr u32 kArea = 4 + kUpHttpsStatusAreaBytes;
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kArea; // the length word, then the receive area
    r[4] = r[0];
    fen::St32(r, r[fen::SP], kUpHttpsStatusAreaBytes);
    r[0] = r[4];
    r[1] = r[fen::SP] + 4;
    r[2] = r[fen::SP];
    FEN_CALL(UpHttpsRecv);
    r[5] = r[0];
    const auto leave = [&] { r[fen::SP] += kArea; };
    if (r[5] == 3 || r[5] == 1) {
        leave();
        FEN_POP_RETURN(kR4 | kR5);
    }
    if (r[5] == 0) {
        FEN_DO(Take(f, r, r[fen::SP] + 4));
        if (r[0] == 0) {
            leave();
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, r[4] + kUhrRecvBuf + kUbData);
    r[1] = fen::Ld32(r, kUpHttpsStatusLineEndPool);
    FEN_CALL(StrFindSubstring);
    if (r[0] == 0) {
        if (r[5] == 2) FEN_DO(FailIncomplete(f, r));
        leave();
        FEN_POP_RETURN(kR4 | kR5);
    }
    fen::St8(r, r[0], 0);
    const u32 lineEnd = r[0] - fen::Ld32(r, r[4] + kUhrRecvBuf + kUbData);
    r[0] = r[4];
    FEN_CALL(UpHttpsParseStatusLine);
    if (r[0] == 0) {
        leave();
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(8);
    fen::St32(r, r[4] + kUhrHeaderOffset, lineEnd + 2);
    if (fen::Ld32(r, r[4] + kUhrStatus) == 100 && fen::Ld32(r, r[4] + kUhrExpectContinue) != 0) {
        fen::St32(r, r[4] + kUhrExpectContinue, 0);
        r[0] = r[4] + kUhrRecvBuf;
        FEN_CALL(UpBufClear);
        fen::St32(r, r[4] + kUhrState, 6);
    } else {
        fen::St32(r, r[4] + kUhrState, 9);
    }
    FEN_DO(Notify(f, r));
    leave();
    FEN_POP_RETURN(kR4 | kR5);
}

namespace {

// Step 5's redirect: r[0] = 1 when the redirect header was found (the URL
// stored, or the request failed for want of memory), 0 when there is none.
fen::Flow TakeRedirect(fen::Frame& f, u32* r, u32 text) {
    FEN_CYCLES(10);
    r[0] = text;
    r[1] = fen::Ld32(r, kUpHttpsRedirectHeaderPool);
    FEN_CALL_NTH(StrFindSubstring, 4);
    if (r[0] == 0) return fen::Flow::Next;
    u32 target = r[0] + 9;
    while (IsSpace(r, fen::Ld8(r, target))) target++;
    u32 end = target;
    for (;;) {
        FEN_CYCLES(4);
        const u32 c = fen::Ld8(r, end);
        if (c == 0 || IsSpace(r, c)) break;
        end++;
    }
    fen::St8(r, end, 0);
    FEN_CYCLES(8);
    if (fen::Ld8(r, target) == '/') {
        r[0] = fen::Ld32(r, r[4] + kUhrHost);
        FEN_CALL_NTH(StrLength, 1);
        const u32 hostLength = r[0];
        r[0] = target;
        FEN_CALL_NTH(StrLength, 2);
        r[0] += hostLength + 14;
        FEN_CALL(ULibAlloc);
        fen::St32(r, r[4] + kUhrRedirectUrl, r[0]);
        if (r[0] != 0) {
            r[1] = fen::Ld32(r, kUpHttpsRedirectFormatPool);
            r[2] = fen::Ld32(r, r[4] + kUhrHost);
            r[3] = fen::Ld16(r, r[4] + kUhrHostPort);
            r[fen::SP] -= 8;
            fen::OutArg(r, 0, target);
            FEN_CALL(SysVariadicForwardA);
            r[fen::SP] += 8;
        }
    } else {
        r[0] = target;
        FEN_CALL(ULibStrDup);
        fen::St32(r, r[4] + kUhrRedirectUrl, r[0]);
    }
    if (fen::Ld32(r, r[4] + kUhrRedirectUrl) == 0) Fail(r, kUpBufErrorNoMemory);
    r[0] = 1;
    return fen::Flow::Next;
}

// Step 6's body length: r[0] = 1 with contentLength set when the header is
// there, 0 when it is absent, 2 when its value passes the limit (failed).
fen::Flow TakeLength(fen::Frame& f, u32* r, u32 text) {
    FEN_CYCLES(10);
    r[0] = text;
    r[1] = fen::Ld32(r, kUpHttpsLengthHeaderPool);
    FEN_CALL_NTH(StrFindSubstring, 5);
    if (r[0] == 0) return fen::Flow::Next;
    const u32 value = r[0] + 16;
    u32 n = 0;
    for (;;) {
        FEN_CYCLES(4);
        const u32 c = fen::Ld8(r, value + n);
        if (c == 0 || c == '\r' || c == '\n' || c == ' ') break;
        n++;
    }
    r[fen::SP] -= 12; // the limit's digits
    r[0] = r[fen::SP];
    r[1] = fen::Ld32(r, kUpHttpsLengthLimitPool);
    FEN_CALL(StrCopy);
    r[0] = r[fen::SP];
    FEN_CALL_NTH(StrLength, 3);
    const u32 limit = r[0];
    bool tooLarge = n > limit;
    if (n == limit) {
        r[0] = value;
        r[1] = r[fen::SP];
        r[2] = n;
        FEN_CALL(StrCompareN);
        tooLarge = static_cast<s32>(r[0]) >= 0;
    }
    r[fen::SP] += 12;
    if (tooLarge) {
        Fail(r, kUpHttpsErrorLengthTooLarge);
        r[0] = 2;
        return fen::Flow::Next;
    }
    r[0] = value;
    FEN_CALL(StrToInt);
    fen::St32(r, r[4] + kUhrContentLength, r[0]);
    r[0] = 1;
    return fen::Flow::Next;
}

} // namespace

// (request): receives until the header block is complete, then interprets
// it: an interim response goes back to state 8 (or 6), a redirect leaves its
// URL for the driver's restart, any other answer moves to the body.
FEN_FUNC(UpHttpsStateHeader) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 4; // the length word
    r[4] = r[0];
    r[0] = kUpHttpsHeaderAreaBytes;
    FEN_CALL(ULibAlloc);
    r[6] = r[0];
    if (r[6] == 0) {
        Fail(r, kUpBufErrorNoMemory);
        r[fen::SP] += 4;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    fen::St32(r, r[fen::SP], kUpHttpsHeaderAreaBytes);
    r[0] = r[4];
    r[1] = r[6];
    r[2] = r[fen::SP];
    FEN_CALL(UpHttpsRecv);
    r[5] = r[0];
    bool go = r[5] == 0 || r[5] == 2;
    if (r[5] == 0) {
        FEN_DO(Take(f, r, r[6]));
        go = r[0] != 0;
    }
    if (go)
        FEN_DO([&]() -> fen::Flow {
            FEN_CYCLES(12);
            const u32 data = fen::Ld32(r, r[4] + kUhrRecvBuf + kUbData);
            const u32 text = data + fen::Ld32(r, r[4] + kUhrHeaderOffset);
            const u32 status = fen::Ld32(r, r[4] + kUhrStatus);
            const bool interim = status >= 100 && status < 200, redirect = status >= 300 && status < 400;
            u32 end = 0;
            if (interim) {
                for (u32 pool : {kUpHttpsInterimEndPool, kUpHttpsBlankLinePool}) {
                    r[0] = text;
                    r[1] = fen::Ld32(r, pool);
                    r[2] = 2;
                    FEN_CALL_NTH(StrCompareN, 1);
                    if (r[0] == 0) {
                        end = text;
                        break;
                    }
                }
            }
            if (end == 0) {
                r[0] = text;
                r[1] = fen::Ld32(r, kUpHttpsHeaderEndPool);
                FEN_CALL_NTH(StrFindSubstring, 1);
                if (r[0] == 0) {
                    r[0] = text;
                    r[1] = fen::Ld32(r, kUpHttpsBlankLinePool);
                    FEN_CALL_NTH(StrFindSubstring, 2);
                }
                if (r[0] == 0) {
                    if (r[5] == 2) FEN_DO(FailIncomplete(f, r));
                    return fen::Flow::Next;
                }
                end = r[0] + 2;
            }
            // Cut the block; the bytes after it are the body's first.
            FEN_CYCLES(10);
            fen::St8(r, end, 0);
            const u32 body = end + 2, oldLength = fen::Ld32(r, r[4] + kUhrRecvBuf + kUbLength);
            fen::St32(r, r[4] + kUhrRecvBuf + kUbLength, end - data + 1);
            fen::St32(r, r[4] + kUhrRecvBuf + kUbReadPos, end - data + 1);
            const s64 remaining = s64{oldLength} - (s64{body} - data);
            r[7] = remaining > 0 ? static_cast<u32>(remaining) : 0;
            if (interim) {
                if (r[7] == 0) {
                    r[0] = r[4] + kUhrRecvBuf;
                    FEN_CALL(UpBufClear);
                } else {
                    r[0] = data;
                    r[1] = body;
                    r[2] = r[7] + 1;
                    FEN_CALL(MemMove);
                    fen::St32(r, r[4] + kUhrRecvBuf + kUbLength, r[7]);
                }
                const bool resume = fen::Ld32(r, r[4] + kUhrExpectContinue) != 0;
                if (resume) fen::St32(r, r[4] + kUhrExpectContinue, 0);
                fen::St32(r, r[4] + kUhrState, resume ? 6 : 8);
                return Notify(f, r);
            }
            if (redirect) {
                if (fen::Ld32(r, r[4] + kUhrRedirectCount) > kUpHttpsRedirectMax) {
                    Fail(r, kUpHttpsErrorTooManyRedirects);
                    return fen::Flow::Next;
                }
                FEN_DO(TakeRedirect(f, r, text));
                if (r[0] != 0) return fen::Flow::Next;
            }
            FEN_DO(TakeLength(f, r, text));
            if (r[0] == 2) return fen::Flow::Next;
            const bool hasLength = r[0] == 1;
            r[0] = text;
            r[1] = fen::Ld32(r, kUpHttpsChunkedHeaderPool);
            FEN_CALL_NTH(StrFindSubstring, 3);
            FEN_CYCLES(10);
            const bool chunked = r[0] != 0;
            fen::St32(r, r[4] + kUhrChunked, chunked ? 1 : 0);
            if (chunked) {
                fen::St8(r, r[4] + kUhrChunkLine, 0);
                fen::St32(r, r[4] + kUhrChunkLineLength, 0);
                fen::St32(r, r[4] + kUhrChunkRemaining, 0);
                fen::St32(r, r[4] + kUhrChunkPhase, 0);
            }
            const u32 mode = fen::Ld32(r, r[4] + kUhrMode);
            if (mode == 3 || mode == 4) {
                fen::St32(r, r[4] + kUhrFinished, 1);
                return fen::Flow::Next;
            }
            fen::St32(r, r[4] + kUhrState, 10);
            if (hasLength && fen::Ld32(r, r[4] + kUhrContentLength) == 0) {
                fen::St32(r, r[4] + kUhrFinished, 1);
                return fen::Flow::Next;
            }
            if (r[7] != 0) {
                r[0] = r[4];
                r[1] = body;
                r[2] = r[7];
                FEN_CALL(UpHttpsConsumeBody);
            }
            return fen::Flow::Next;
        }());
    FEN_CYCLES(4);
    r[0] = r[6];
    FEN_CALL(ULibFree);
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
