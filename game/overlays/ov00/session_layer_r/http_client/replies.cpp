// The reply body of a completed request, and the session request kinds whose
// replies need no texts of the game image: a number, and content of an
// expected length.
#include "game/overlays/ov00/session_layer_r/http_client/httpc_layout.h"

using namespace ov00;

namespace {
constexpr u32 kBodyWord = 0, kReplyFrame = 8;
constexpr u32 kHrhResultWord = 16, kHrhExpectedLength = 20;
} // namespace

// The body buffer and length of a completed response with a body, else -1.
FEN_FUNC(HttpResponseBody) {
    FEN_CYCLES(5);
    if (fen::Ld32(r, r[0] + kHrespCompleted) == 0 || fen::Ld32(r, r[0] + kHrespBodyLength) == 0) {
        r[0] = 0xFFFFFFFF;
        FEN_RETURN_LR();
    }
    fen::St32(r, r[1], fen::Ld32(r, r[0] + kHrespBodyBuffer));
    r[0] = fen::Ld32(r, r[0] + kHrespBodyLength);
    FEN_RETURN_LR();
}

// Kind 1: the body read as a decimal number into the caller's word; 1 when
// it is 0 or more.
FEN_FUNC(HttpReplyNumber) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kReplyFrame;
    r[4] = r[1];
    r[1] = r[fen::SP] + kBodyWord;
    FEN_CALL(HttpResponseBody);
    if (static_cast<s32>(r[0]) < 0) {
        r[0] = 0;
        r[fen::SP] += kReplyFrame;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(6);
    r[1] = r[0];
    r[0] = fen::Ld32(r, r[fen::SP] + kBodyWord);
    FEN_CALL(HttpParseDecimal);
    fen::St32(r, fen::Ld32(r, r[4] + kHrhResultWord), r[0]);
    r[0] = static_cast<s32>(r[0]) >= 0 ? 1 : 0;
    r[fen::SP] += kReplyFrame;
    FEN_POP_RETURN(kR4);
}

// Kind 3: 1 when the body has the expected length (it is already in the
// caller's buffer).
FEN_FUNC(HttpReplyContent) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kReplyFrame;
    r[4] = r[1];
    r[1] = r[fen::SP] + kBodyWord;
    FEN_CALL(HttpResponseBody);
    r[0] = r[0] == fen::Ld32(r, r[4] + kHrhExpectedLength) ? 1 : 0;
    r[fen::SP] += kReplyFrame;
    FEN_POP_RETURN(kR4);
}
