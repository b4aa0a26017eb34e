// Layer R's run of stored callbacks: the key list's adder, the trivial
// callbacks, the value event and the pair store.
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/session_layer_r/link_layer/svcr_link_layout.h"

using namespace ov00;

// Codes are bytes 1 to 254; the list keeps room for no more than 254 of them.
FEN_FUNC(SvcrKeyListAdd) {
    FEN_CYCLES(5);
    r[2] = fen::Ld32(r, r[0] + kSvklCount);
    if (static_cast<s32>(r[2]) >= static_cast<s32>(kSvklMaxCount) || r[1] - 1 > kSvklMaxCode - 1) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(4);
    fen::St8(r, r[0] + kSvklCodes + r[2], r[1]);
    fen::St32(r, r[0] + kSvklCount, r[2] + 1);
    r[0] = 1;
    FEN_RETURN_LR();
}

FEN_FUNC(SvcrCallbackNopA) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

FEN_FUNC(SvcrCallbackNopB) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

FEN_FUNC(SvcrCallbackNopC) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

FEN_FUNC(SvcrCallbackZero) {
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_RETURN_LR();
}

FEN_FUNC(SvcrPairStore) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(SvcContextGet);
    FEN_CYCLES(2);
    fen::St32(r, r[0] + kSvcContextOwnAddress, r[4]);
    fen::St16(r, r[0] + kSvcContextOwnPort, r[5]);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The first value of a session moves it to counting; a value seen again
// counts as a repeat, a new one starts the count afresh.
FEN_FUNC(SvcrValueEvent) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    FEN_CALL(SvcContextGet);
    FEN_CYCLES(3);
    r[5] = r[0];
    r[0] = fen::Ld32(r, r[5] + kSvcContextSessionState);
    if (r[0] == kSvrStateFirstValue) {
        r[0] = kSvrStateCounting;
        FEN_CALL(SvcContextSetWord416);
    } else if (r[0] != kSvrStateCounting && r[0] != kSvrStateCountingB) {
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(8);
    if (r[4] == fen::Ld32(r, r[5] + kSvcContextWord384)) {
        fen::St8(r, r[5] + kSvcContextHostFlag, fen::Ld8(r, r[5] + kSvcContextHostFlag) + 1);
    } else {
        fen::St8(r, r[5] + kSvcContextHostFlag, 0);
        fen::St32(r, r[5] + kSvcContextWord384, r[4]);
    }
    fen::St32(r, r[5] + kSvcContextCycleTick, 0);
    fen::St32(r, r[5] + kSvcContextCycleTick + 4, 0);
    r[0] = 1;
    r[1] = r[4];
    FEN_CALL(SvcrDirectLinkPrepare);
    FEN_CALL(SvcrLinkResultReport);
    if (r[0] == 0) fen::St8(r, r[5] + kSvcContextLastSent, kSvrLastSentNone);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
