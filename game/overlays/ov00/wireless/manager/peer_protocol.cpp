// The host's reading of a peer's messages: join-request parts put together
// per peer, acknowledgements, block requests.
#include "game/overlays/ov00/wireless/manager/wlmanager_layout.h"

using namespace ov00;

// Decodes one message of peer n into `out`; the address of what follows it
// (for a join part: the whole request once every part is in), else 0.
FEN_FUNC(WlParsePeerMessage) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[3] = fen::Ld8(r, r[4] + kWpType);
    fen::St8(r, r[5] + kWdType, r[3]);
    switch (r[3]) {
    case kWlMsgJoinPart:
        FEN_CYCLES(3);
        r[0] = r[6];
        FEN_CALL(WlReasmAll);
        if (r[0] == 1) {
            FEN_CYCLES(4);
            r[0] = fen::Ld32(r, fen::Ld32(r, kWlReasmRecordPool) + kWrArea) + kWlReasmMessageBytes * (r[6] - 1);
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        FEN_CYCLES(6);
        r[1] = fen::Ld32(r, kWlReasmRecordPool);
        r[0] = fen::Ld8(r, r[4] + kWpIndex);
        fen::St8(r, r[5] + kWdIndex, r[0]);
        if (static_cast<s32>(r[0]) >= static_cast<s32>(fen::Ld32(r, r[1] + kWrPartCount))) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        FEN_CYCLES(4);
        r[2] = fen::Ld32(r, r[1] + kWrPartSize);
        r[0] = r[4] + kWpPart;
        r[1] = r[5] + kWdPart;
        FEN_CALL_NTH(SysByteCopy, 1);
        r[0] = r[5];
        r[1] = r[6];
        FEN_CALL(WlReasmPut);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    case kWlMsgReady:
        FEN_CYCLES(5);
        fen::St16(r, r[5] + kWdValue, fen::Ld8(r, r[4] + kWpValue) | fen::Ld8(r, r[4] + kWpValue + 1) << 8);
        r[0] = r[4] + kWpBlockData;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    case kWlMsgBlockRequest:
        FEN_CYCLES(8);
        fen::St16(r, r[5] + kWdValue, fen::Ld8(r, r[4] + kWpValue) | fen::Ld8(r, r[4] + kWpValue + 1) << 8);
        r[6] = fen::Ld32(r, kWlReasmRecordPool);
        r[0] = r[4] + kWpBlockData;
        r[1] = r[5] + kWdBlockData;
        r[2] = fen::Ld32(r, r[6] + kWrPartSize);
        FEN_CALL_NTH(SysByteCopy, 2);
        FEN_CYCLES(3);
        r[0] = r[4] + kWpBlockData + fen::Ld32(r, r[6] + kWrPartSize);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    default:
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
}

FEN_FUNC(WlMaxU32) {
    FEN_CYCLES(3);
    if (r[0] < r[1]) r[0] = r[1];
    FEN_RETURN_LR();
}
