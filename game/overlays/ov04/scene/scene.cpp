// Start and end of the item-exchange scene: the work block, its aligned
// exchange-information area and the weighted kind table the sender draws
// replacement kinds from.
#include "game/overlays/ov04/layout.h"

using namespace ov04;

namespace {
constexpr u32 kListVariant = 1;
}

FEN_FUNC(Ov4SceneStart) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8; // FileBuffer of the kind table
    FEN_CALL(G01SubAlloc1000);
    FEN_CALL(Counter9Init);
    FEN_CALL(HalfPairClear);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kWorkBytesPool);
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kStartPtrPool);
    fen::St32(r, r[1], r[0]);
    r[1] = fen::Ld32(r, kWorkBytesPool);
    FEN_CALL(MemZero8);
    FEN_CYCLES(9);
    r[4] = fen::Ld32(r, fen::Ld32(r, kStartPtrPool));
    fen::St32(r, r[4] + kWbState, 0);
    fen::St8(r, r[4] + kWbWindow, kNoWindow);
    fen::St32(r, r[4] + kWbInfoArea, (r[4] + kInfoAreaRound) & ~0x1Fu);
    FEN_CALL(Ov4GetVariant);
    FEN_CYCLES(8);
    r[4] = fen::Ld32(r, fen::Ld32(r, kStartPtrPool));
    fen::St8(r, r[4] + kWbListMenu, r[0] == kListVariant ? 1 : 0);
    fen::St8(r, r[4] + kWbSleepOff, 0);
    fen::St8(r, r[4] + kWbLidClosed, 0);
    r[0] = r[fen::SP];
    r[1] = fen::Ld32(r, kKindTablePathPool);
    r[2] = fen::Ld32(r, kKindTableKindPool);
    FEN_CALL(FileLoadToBuffer);
    FEN_CYCLES(8);
    r[4] = fen::Ld32(r, fen::Ld32(r, kStartPtrPool));
    fen::St32(r, r[4] + kWbKindTable, fen::Ld32(r, r[fen::SP]));
    fen::St32(r, r[4] + kWbKindTableSize, fen::Ld32(r, r[fen::SP] + 4));
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// May be called without a block (or twice).
FEN_FUNC(Ov4SceneEnd) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kEndPtrPool);
    r[0] = fen::Ld32(r, r[4]);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(4);
    r[0] += kWbKindTable;
    FEN_CALL(FileBufferFree);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL(MemFree);
    FEN_CYCLES(4);
    fen::St32(r, r[4], 0);
    FEN_CALL(G01SubFree);
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4);
}
