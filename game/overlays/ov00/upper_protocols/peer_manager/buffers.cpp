// An entry's fixed-size byte buffers: the caller checks the room before it
// appends, so the put routines write without bounds checks.
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"

using namespace ov00;
using namespace fen::regs;

// 1 when the data block was allocated; the position stays as the zeroed entry left it.
FEN_FUNC(UpPeerBufferInit) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[1];
    FEN_CALL(ULibAlloc);
    fen::St32(r, r[4] + kUpPeerBufData, r[0]);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    fen::St32(r, r[4] + kUpPeerBufCapacity, r[5]);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// Free bytes, signed.
FEN_FUNC(UpPeerBufferSpace) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[0] + kUpPeerBufCapacity) - fen::Ld32(r, r[0] + kUpPeerBufPosition);
    FEN_RETURN_LR();
}

FEN_FUNC(UpPeerBufferPutByte) {
    FEN_CYCLES(6);
    r[3] = fen::Ld32(r, r[0] + kUpPeerBufPosition);
    r[2] = fen::Ld32(r, r[0] + kUpPeerBufData);
    fen::St32(r, r[0] + kUpPeerBufPosition, r[3] + 1);
    fen::St8(r, r[2] + r[3], r[1]);
    FEN_RETURN_LR();
}

// High byte first.
FEN_FUNC(UpPeerBufferPutU16) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[1] = r[5] >> 8;
    FEN_CALL_NTH(UpPeerBufferPutByte, 1);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL_NTH(UpPeerBufferPutByte, 2);
    FEN_POP_RETURN(kR4 | kR5);
}

// A count of -1 appends a text without its terminating zero.
FEN_FUNC(UpPeerBufferPutBytes) {
    FEN_CYCLES(4);
    if (r[1] == 0 || r[2] == 0) FEN_RETURN_LR();
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    if (r[6] == ~0u) {
        r[0] = r[5];
        FEN_CALL(StrLength);
        r[6] = r[0];
    }
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, r[4] + kUpPeerBufData) + fen::Ld32(r, r[4] + kUpPeerBufPosition);
    r[1] = r[5];
    r[2] = r[6];
    FEN_CALL(MemCopy);
    fen::St32(r, r[4] + kUpPeerBufPosition, fen::Ld32(r, r[4] + kUpPeerBufPosition) + r[6]);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// An offset of -1 removes the last count bytes.
FEN_FUNC(UpPeerBufferRemove) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[2];
    r[3] = fen::Ld32(r, r[4] + kUpPeerBufPosition);
    if (r[1] == ~0u) r[1] = r[3] - r[5];
    r[12] = fen::Ld32(r, r[4] + kUpPeerBufData);
    r[0] = r[12] + r[1];
    r[2] = r[3] - r[1] - r[5];
    r[1] = r[0] + r[5];
    FEN_CALL(MemMove);
    fen::St32(r, r[4] + kUpPeerBufPosition, fen::Ld32(r, r[4] + kUpPeerBufPosition) - r[5]);
    FEN_POP_RETURN(kR4 | kR5);
}
