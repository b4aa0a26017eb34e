// A session's request records: look-ups in its list, the release of one
// record, and the start of a query on a connection of its own.
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/free_word.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/usession_layout.h"

using namespace ov00;

// (handle, out or 0, id) -> 1 with the first request of that id through out;
// 0 with 0 through out.
FEN_FUNC(DocRequestFind) {
    FEN_CYCLES(4);
    r[3] = fen::Ld32(r, fen::Ld32(r, r[0]) + kDocSessionRequests);
    while (r[3] != 0) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[3] + kDocRequestId) == r[2]) {
            if (r[1] != 0) fen::St32(r, r[1], r[3]);
            r[0] = 1;
            FEN_RETURN_LR();
        }
        r[3] = fen::Ld32(r, r[3] + kDocRequestNext);
    }
    FEN_CYCLES(3);
    if (r[1] != 0) fen::St32(r, r[1], 0);
    r[0] = 0;
    FEN_RETURN_LR();
}

// (handle) -> 1 while a request other than a query awaits its reply.
FEN_FUNC(DocRequestsPending) {
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, fen::Ld32(r, r[0]) + kDocSessionRequests);
    while (r[1] != 0) {
        FEN_CYCLES(5);
        if (fen::Ld32(r, r[1] + kDocRequestBlocking) != 0 &&
            fen::Ld32(r, r[1] + kDocRequestType) != kDocRequestQuery) {
            r[0] = 1;
            FEN_RETURN_LR();
        }
        r[1] = fen::Ld32(r, r[1] + kDocRequestNext);
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

namespace {

using ov00::usession::FreeWord;

} // namespace

// (handle, request), already unlinked: a query's connection is shut and its
// buffers freed; then the data block and the request.
FEN_FUNC(DocRequestFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    if (fen::Ld32(r, r[5] + kDocRequestType) == kDocRequestQuery) {
        FEN_CYCLES(9);
        r[0] = fen::Ld32(r, r[4]);
        fen::St32(r, r[0] + kDocSessionQueryCount, fen::Ld32(r, r[0] + kDocSessionQueryCount) - 1);
        r[6] = fen::Ld32(r, r[5] + kDocRequestData);
        r[0] = fen::Ld32(r, r[6] + kDocQuerySocket);
        r[1] = 2;
        FEN_CALL(ULibSockShutdown);
        r[0] = fen::Ld32(r, r[6] + kDocQuerySocket);
        FEN_CALL(ULibSockClose);
        FEN_DO(FreeWord(f, r, r[6] + kDocQuerySend));
        FEN_DO(FreeWord(f, r, r[6] + kDocQueryReceive));
    }
    FEN_CYCLES(4);
    FEN_DO(FreeWord(f, r, r[5] + kDocRequestData));
    r[0] = r[5];
    FEN_CALL(ULibFree);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (handle, query, blocking, callback; data) -> 0, or the failing step's code:
// the type-3 request is made, counted and connected; a blocking one runs a
// pass for itself at once.
FEN_FUNC(DocQueryStart) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    fen::OutArg(r, 0, r[2]);
    fen::OutArg(r, 1, r[3]);
    fen::OutArg(r, 2, fen::InArg(r, f, 0));
    r[2] = r[1];
    r[1] = kDocRequestQuery;
    r[3] = fen::Sp(r, 12);
    FEN_CALL(DocRequestCreate);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, r[4]);
    fen::St32(r, r[0] + kDocSessionQueryCount, fen::Ld32(r, r[0] + kDocSessionQueryCount) + 1);
    r[5] = fen::Ld32(r, fen::Sp(r, 12));
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(DocQueryConnect);
    FEN_CYCLES(3);
    if (r[0] == 0 && fen::Ld32(r, r[5] + kDocRequestBlocking) != 0) {
        r[0] = r[4];
        r[1] = fen::Ld32(r, r[5] + kDocRequestId);
        FEN_CALL(DocSessionProcess);
    }
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5);
}
