// The link pair: two values two consoles must agree on, confirmed once when
// the other console's record mirrors them and proposed again otherwise; the
// release of the module's two blocks and the larger of the two values.
#include "game/overlays/ov01/layout.h"

using namespace ov01;

namespace {
using fen::s32;

// The 3-byte pair record: own value, the value held for the other console,
// the confirmation flag. It travels as a message of type 0.
constexpr u32 kPairOwn = 0, kPairOther = 1, kPairConfirming = 2, kPairBytes = 3;
constexpr u32 kPairMessageType = 0;
constexpr u32 kRefused = 10;

// Frees one of the module's blocks when it has one and forgets it.
fen::Flow FreeBlock(fen::Frame& f, u32* r, u32 pool, u32 addressField, u32 sizeField) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, pool);
    r[0] = fen::Ld32(r, fen::Ld32(r, r[4] + kHandleRecord) + addressField);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(MemFree);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, r[4] + kHandleRecord);
    fen::St32(r, r[1] + addressField, 0);
    fen::St32(r, r[1] + sizeField, 0);
    FEN_POP_RETURN(kR4);
}
} // namespace

// Answers the other console's pair record (r1): confirms once when it mirrors
// the local pair, else adopts its value and proposes the local pair again.
FEN_FUNC(Ov1LinkPairSend) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[5] = r[1];
    r[4] = HandleRecord(r, kLwPairSendPool);
    fen::St8(r, r[fen::SP] + kPairOwn, fen::Ld32(r, r[4] + kLwPairX));
    fen::St8(r, r[fen::SP] + kPairOther, fen::Ld32(r, r[4] + kLwPairY));
    fen::St8(r, r[fen::SP] + kPairConfirming, 0);
    const bool mirrored = fen::Ld32(r, r[4] + kLwPairY) == fen::Ld8(r, r[5] + kPairOwn) &&
                          fen::Ld32(r, r[4] + kLwPairX) == fen::Ld8(r, r[5] + kPairOther);
    if (mirrored) {
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[4] + kLwAcknowledged) != 0) FEN_POP_RETURN(kR3 | kR4 | kR5);
        FEN_CYCLES(6);
        fen::St8(r, r[4] + kLwAcknowledged, 1);
        fen::St8(r, r[fen::SP] + kPairConfirming, 1);
        r[0] = kPairMessageType;
        r[1] = kPairBytes;
        r[2] = r[fen::SP];
        FEN_CALL_NTH(Ov1ExchangeSendMessage, 1);
        FEN_CYCLES(2);
        if (fen::Ld8(r, r[5] + kPairConfirming) != 0) FEN_POP_RETURN(kR3 | kR4 | kR5);
    } else {
        FEN_CYCLES(6);
        fen::St32(r, fen::Ld32(r, kLwPairSendPool) + kHandleLinkWord8, 0);
        r[0] = fen::Ld8(r, r[5] + kPairOwn);
        if (fen::Ld32(r, r[4] + kLwPairY) != r[0]) fen::St32(r, r[4] + kLwPairY, r[0]);
        r[0] = kPairMessageType;
        r[1] = kPairBytes;
        r[2] = r[fen::SP];
        FEN_CALL_NTH(Ov1ExchangeSendMessage, 2);
    }
    FEN_CYCLES(3);
    if (r[0] == 0) fen::St32(r, r[4] + kLwRefusal, kRefused);
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Releases block A.
FEN_FUNC(Ov1LinkBufferAFree) { return FreeBlock(f, r, kLwBlockAFreePool, kLwBlockA, kLwBlockASize); }

// Releases block B.
FEN_FUNC(Ov1LinkBufferBFree) { return FreeBlock(f, r, kLwBlockBFreePool, kLwBlockB, kLwBlockBSize); }

// The larger of the two pair values, signed; the own value when they are equal.
FEN_FUNC(Ov1LinkPairMax) {
    FEN_CYCLES(7);
    r[1] = HandleRecord(r, kLwPairMaxPool);
    r[0] = fen::Ld32(r, r[1] + kLwPairX);
    r[1] = fen::Ld32(r, r[1] + kLwPairY);
    if (static_cast<s32>(r[0]) < static_cast<s32>(r[1])) r[0] = r[1];
    FEN_RETURN_LR();
}
