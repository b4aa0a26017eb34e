// The roll list: eight keys into the roll data file, cleared, struck and kept
// in the save image with 11 bits each. The file's own routines (load, unload,
// find, collect) read its descriptor and are not translated here.
#include "game/main/state/layout.h"

using namespace gamestate;

namespace {
constexpr u32 kClearListPool = 0x02012ADC, kRemoveListPool = 0x0201318C, kReadListPool = 0x020131EC;
constexpr u32 kWriteListPool = 0x0201324C;
} // namespace

// Empties the roll list.
FEN_FUNC(RollListClear) {
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, kClearListPool);
    r[0] = 0;
    for (r[2] = 0; r[2] < kRollListKeys; r[2]++) {
        FEN_CYCLES(3);
        fen::St16(r, r[1] + fen::Lsl(r[2], 1), r[0]);
    }
    FEN_RETURN_LR();
}

// Strikes the first entry holding the key; 1 when there was one.
FEN_FUNC(RollListRemove) {
    FEN_CYCLES(3);
    r[1] = fen::Ld32(r, kRemoveListPool);
    for (r[2] = 0; r[2] < kRollListKeys; r[2]++) {
        FEN_CYCLES(5);
        r[3] = r[1] + fen::Lsl(r[2], 1);
        if (fen::LdS16(r, r[3]) == r[0]) {
            FEN_CYCLES(3);
            fen::St16(r, r[3], 0);
            r[0] = 1;
            FEN_RETURN_LR();
        }
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_RETURN_LR();
}

// The list's piece of the save image: 8 x 11 bits over a cleared buffer.
// Leaves the stream's bit index in r0, as the save writer's sections do.
FEN_FUNC(RollListWrite) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kStreamSize;
    r[2] = r[1];
    r[1] = r[0];
    r[0] = r[fen::SP];
    FEN_CALL(BitStreamInitClear);
    FEN_CYCLES(2);
    r[5] = fen::Ld32(r, kWriteListPool);
    for (r[4] = 0; r[4] < kRollListKeys; r[4]++) {
        FEN_CYCLES(4);
        r[0] = r[fen::SP];
        r[1] = r[5] + fen::Lsl(r[4], 1);
        r[2] = kRollKeyBits;
        FEN_CALL(BitStreamWriteBits);
    }
    FEN_CYCLES(2);
    r[0] = r[fen::SP];
    FEN_CALL(BitStreamEnd);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[fen::SP] + kStreamBitIndex);
    r[fen::SP] += kStreamSize;
    FEN_POP_RETURN(kR4 | kR5);
}

// Reads the eight keys back (0 to 2047 each); leaves the stream's bit index in r0.
FEN_FUNC(RollListRead) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kStreamSize;
    r[2] = r[1];
    r[1] = r[0];
    r[0] = r[fen::SP];
    FEN_CALL(BitStreamInit);
    FEN_CYCLES(2);
    r[5] = fen::Ld32(r, kReadListPool);
    for (r[4] = 0; r[4] < kRollListKeys; r[4]++) {
        FEN_CYCLES(4);
        r[0] = r[fen::SP];
        r[1] = r[5] + fen::Lsl(r[4], 1);
        r[2] = kRollKeyBits;
        FEN_CALL(BitStreamReadBits);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[fen::SP] + kStreamBitIndex);
    r[fen::SP] += kStreamSize;
    FEN_POP_RETURN(kR4 | kR5);
}
