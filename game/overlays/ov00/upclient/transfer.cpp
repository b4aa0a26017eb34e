// A request's writes (sent at once when nothing waits, else queued; through
// the record layer once the cipher is on) and the turning of received SSL
// record bytes into response text.
#include "game/overlays/ov00/layout.h"

using namespace ov00;

namespace {

bool AllSent(u32* r, u32 request) {
    return static_cast<s32>(fen::Ld32(r, request + kUhrSendBuf + kUbReadPos)) >=
           static_cast<s32>(fen::Ld32(r, request + kUhrSendBuf + kUbLength));
}

} // namespace

// (request, data, n) -> 1 all sent, 2 queued or partly sent, 0 on failure.
FEN_FUNC(UpHttpsWrite) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    if (fen::Ld32(r, r[4] + kUhrSslMode) != 0 && fen::Ld32(r, r[4] + kUhrSslCipherOn) == 1) {
        r[0] = r[4] + kUhrSendBuf;
        FEN_CALL(UpBufAppendEncrypted);
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        r[0] = r[4];
        FEN_CALL(UpHttpsSendPending);
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        if (!AllSent(r, r[4])) {
            r[0] = 2;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
        r[0] = r[4] + kUhrSendBuf;
        FEN_CALL(UpBufClear);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(4);
    r[7] = 0;
    // Bytes queued before go out first: these wait behind them.
    if (AllSent(r, r[4])) {
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[6];
        FEN_CALL(UpHttpsSendRaw);
        if (r[0] == ~0u) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
        if (r[0] == r[6]) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
        r[7] = r[0];
    }
    FEN_CYCLES(5);
    r[0] = r[4] + kUhrSendBuf;
    r[1] = r[5] + r[7];
    r[2] = r[6] - r[7];
    FEN_CALL(UpBufAppend);
    if (r[0] != 0) r[0] = 2;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (request) -> 1 with the received record bytes turned into response text
// as far as they go, 0 on failure.
FEN_FUNC(UpHttpsSslReceive) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 16; // two outgoing words, then avail and free
    r[4] = r[0];
    r[5] = r[4] + kUhrSslRecvBuf;
    r[6] = r[4] + kUhrRecvBuf;
    for (;;) {
        FEN_CYCLES(16);
        r[7] = fen::Ld32(r, r[5] + kUbLength) - fen::Ld32(r, r[5] + kUbReadPos);
        fen::St32(r, r[fen::SP] + 8, r[7]);
        fen::St32(r, r[fen::SP] + 12, fen::Ld32(r, r[6] + kUbCapacity) - fen::Ld32(r, r[6] + kUbLength));
        fen::OutArg(r, 0, fen::Ld32(r, r[6] + kUbData) + fen::Ld32(r, r[6] + kUbLength));
        fen::OutArg(r, 1, r[fen::SP] + 12);
        r[0] = r[4];
        r[1] = r[4] + kUhrSslSlot;
        r[2] = fen::Ld32(r, r[5] + kUbData) + fen::Ld32(r, r[5] + kUbReadPos);
        r[3] = r[fen::SP] + 8;
        FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kUhrSslReadHook));
        // A full output still leaves the records before it consumed: they are
        // taken off before the hook runs again, or they would be read twice.
        const bool full = r[0] == 2;
        if (full) {
            r[0] = r[6];
            r[1] = fen::Ld32(r, r[6] + kUbGrowStep);
            FEN_CALL(UpBufGrow);
            if (r[0] == 0) break;
        } else if (r[0] == 3) {
            r[0] = 0;
            break;
        }
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, r[fen::SP] + 8);
        if (static_cast<s32>(r[0]) > static_cast<s32>(r[7])) {
            r[0] = 0;
            break;
        }
        fen::St32(r, r[5] + kUbReadPos, fen::Ld32(r, r[5] + kUbReadPos) + r[0]);
        r[1] = fen::Ld32(r, r[fen::SP] + 12);
        fen::St32(r, r[6] + kUbLength, fen::Ld32(r, r[6] + kUbLength) + r[1]);
        if (r[1] == 0 && !full) {
            r[0] = 1;
            break;
        }
    }
    if (r[0] == 0) {
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    // Consumed bytes are dropped from the front only once they pile up.
    FEN_CYCLES(5);
    if (static_cast<s32>(fen::Ld32(r, r[5] + kUbReadPos)) > 255) {
        r[7] = fen::Ld32(r, r[5] + kUbLength) - fen::Ld32(r, r[5] + kUbReadPos);
        if (static_cast<s32>(r[7]) > 0) {
            r[0] = fen::Ld32(r, r[5] + kUbData);
            r[1] = r[0] + fen::Ld32(r, r[5] + kUbReadPos);
            r[2] = r[7];
            FEN_CALL(MemMove);
        } else {
            r[0] = r[5];
            FEN_CALL(UpBufClear);
        }
        fen::St32(r, r[5] + kUbReadPos, 0);
        fen::St32(r, r[5] + kUbLength, r[7]);
    }
    r[0] = 1;
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
