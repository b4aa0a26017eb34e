// The server query engine's queues of server records (linked through their
// link word, counted, not owned), its start of pending queries, its step and
// its close.
#include "game/overlays/ov00/upper_protocols/server_list/srvlist_layout.h"

using namespace ov00;
using namespace fen::regs;

// (queue, record): the record goes last, its link cleared.
FEN_FUNC(UpQueryQueueAppend) {
    FEN_CYCLES(9);
    fen::St32(r, r[1] + kUsrNext, 0);
    r[2] = fen::Ld32(r, r[0] + kUqqLast);
    if (r[2] != 0)
        fen::St32(r, r[2] + kUsrNext, r[1]);
    else
        fen::St32(r, r[0] + kUqqFirst, r[1]);
    fen::St32(r, r[0] + kUqqLast, r[1]);
    fen::St32(r, r[0] + kUqqCount, fen::Ld32(r, r[0] + kUqqCount) + 1);
    FEN_RETURN_LR();
}

// (queue): the first record, or 0.
FEN_FUNC(UpQueryQueuePop) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, r[0] + kUqqFirst);
    if (r[1] != 0) {
        FEN_CYCLES(8);
        r[2] = fen::Ld32(r, r[1] + kUsrNext);
        fen::St32(r, r[0] + kUqqFirst, r[2]);
        if (r[2] == 0) fen::St32(r, r[0] + kUqqLast, 0);
        fen::St32(r, r[0] + kUqqCount, fen::Ld32(r, r[0] + kUqqCount) - 1);
    }
    r[0] = r[1];
    FEN_RETURN_LR();
}

// (queue, record): 1 when it was queued and is unlinked now, else 0.
FEN_FUNC(UpQueryQueueRemove) {
    FEN_CYCLES(5);
    r[3] = 0; // the previous record
    for (r[2] = fen::Ld32(r, r[0] + kUqqFirst); r[2] != 0; r[2] = fen::Ld32(r, r[2] + kUsrNext)) {
        FEN_CYCLES(5);
        if (r[2] != r[1]) {
            r[3] = r[2];
            continue;
        }
        FEN_CYCLES(10);
        r[12] = fen::Ld32(r, r[2] + kUsrNext);
        if (r[3] != 0)
            fen::St32(r, r[3] + kUsrNext, r[12]);
        else
            fen::St32(r, r[0] + kUqqFirst, r[12]);
        if (fen::Ld32(r, r[0] + kUqqLast) == r[1]) fen::St32(r, r[0] + kUqqLast, r[3]);
        fen::St32(r, r[0] + kUqqCount, fen::Ld32(r, r[0] + kUqqCount) - 1);
        r[0] = 1;
        FEN_RETURN_LR();
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

// (queue): the records are forgotten, not touched.
FEN_FUNC(UpQueryQueueClear) {
    FEN_CYCLES(5);
    fen::St32(r, r[0] + kUqqFirst, 0);
    fen::St32(r, r[0] + kUqqLast, 0);
    fen::St32(r, r[0] + kUqqCount, 0);
    FEN_RETURN_LR();
}

// (engine): pending first, then in flight; no events.
FEN_FUNC(UpQueryClearQueues) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = r[4] + kUqePending;
    FEN_CALL_NTH(UpQueryQueueClear, 1);
    r[0] = r[4] + kUqeInFlight;
    FEN_CALL_NTH(UpQueryQueueClear, 2);
    FEN_POP_RETURN(kR4);
}

// (engine): the socket closed and forgotten, both queues emptied.
FEN_FUNC(UpQueryClose) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kUqeSocket);
    FEN_CALL(ULibSockClose);
    fen::St32(r, r[4] + kUqeSocket, ~0u);
    r[0] = r[4] + kUqePending;
    FEN_CALL_NTH(UpQueryQueueClear, 1);
    r[0] = r[4] + kUqeInFlight;
    FEN_CALL_NTH(UpQueryQueueClear, 2);
    FEN_POP_RETURN(kR4);
}

// (engine): pending records are sent while the in-flight limit allows.
FEN_FUNC(UpQueryStartPending) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    while (static_cast<s32>(fen::Ld32(r, r[4] + kUqeInFlight + kUqqCount)) <
               static_cast<s32>(fen::Ld32(r, r[4] + kUqeLimit)) &&
           static_cast<s32>(fen::Ld32(r, r[4] + kUqePending + kUqqCount)) > 0) {
        FEN_CYCLES(10);
        r[0] = r[4] + kUqePending;
        FEN_CALL(UpQueryQueuePop);
        r[1] = r[0];
        r[0] = r[4];
        FEN_CALL(UpQuerySend);
    }
    FEN_POP_RETURN(kR4);
}

// (engine, the server-list object): idle while nothing is in flight;
// otherwise replies, then time-outs, then pending queries, and event 2 once
// nothing is left in flight.
FEN_FUNC(UpQueryStep) {
    FEN_CYCLES(5);
    if (fen::Ld32(r, r[0] + kUqeInFlight + kUqqCount) == 0) FEN_RETURN_LR();
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = 0;
    FEN_CALL(UpQueryReceive);
    r[0] = r[4];
    FEN_CALL(UpQueryTimeouts);
    if (static_cast<s32>(fen::Ld32(r, r[4] + kUqePending + kUqqCount)) > 0) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL(UpQueryStartPending);
    }
    if (fen::Ld32(r, r[4] + kUqeInFlight + kUqqCount) == 0) {
        FEN_CYCLES(7);
        r[0] = r[4];
        r[1] = kUqeEventIdle;
        r[2] = 0;
        r[3] = fen::Ld32(r, r[4] + kUqeUser);
        r[12] = fen::Ld32(r, r[4] + kUqeEvent);
        FEN_CALL_ADDRESS(r[12]);
    }
    FEN_POP_RETURN(kR4);
}
