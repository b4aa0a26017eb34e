// The bit stream every save section and the game's other packers use: fields
// of any width packed back to back into a byte buffer, least significant bit
// first on both sides. The record is updated after every bit, so a stream can
// be handed from one routine to the next.
#include "game/main/variables/layout.h"

using namespace gamevars;

namespace {
inline void StartStream(u32* r, u32 stream, u32 buffer, u32 size) {
    fen::St32(r, stream + kStreamCur, buffer);
    fen::St32(r, stream + kStreamEnd, buffer + size);
    fen::St32(r, stream + kStreamBitIndex, 0);
    fen::St32(r, stream + kStreamBitCount, 0);
}

// Moves the stream one bit on.
inline void AdvanceStream(u32* r, u32 stream) {
    const u32 index = fen::Ld32(r, stream + kStreamBitIndex) + 1;
    fen::St32(r, stream + kStreamBitIndex, index);
    if (index == 8) {
        fen::St32(r, stream + kStreamCur, fen::Ld32(r, stream + kStreamCur) + 1);
        fen::St32(r, stream + kStreamBitIndex, 0);
    }
    fen::St32(r, stream + kStreamBitCount, fen::Ld32(r, stream + kStreamBitCount) + 1);
}
// Moves r2 bits between the stream r0 and the caller's bytes r1, into the
// stream (Write: only ever sets bits) or out of it (each caller byte cleared
// before its first bit), then returns.
template <bool Write>
fen::Flow MoveBits(fen::Frame&, u32* r) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5);
    r[3] = 0; // bit of the caller's byte
    for (r[4] = 0; r[4] != r[2]; r[4]++) {
        FEN_CYCLES(Write ? 14 : 15);
        r[5] = fen::Ld32(r, r[0] + kStreamCur);
        const u32 streamBit = fen::Lsl(1, fen::Ld32(r, r[0] + kStreamBitIndex)), callerBit = fen::Lsl(1, r[3]);
        if (Write) {
            if (fen::Ld8(r, r[1]) & callerBit) fen::St8(r, r[5], fen::Ld8(r, r[5]) | streamBit);
        } else {
            if (r[3] == 0) fen::St8(r, r[1], 0);
            if (fen::Ld8(r, r[5]) & streamBit) fen::St8(r, r[1], fen::Ld8(r, r[1]) | callerBit);
        }
        if (++r[3] == 8) {
            r[3] = 0;
            r[1]++;
        }
        AdvanceStream(r, r[0]);
    }
    FEN_CYCLES(3);
    fen::Pop(r, kR4 | kR5);
    FEN_RETURN_LR();
}
} // namespace

// Starts a stream over a buffer without touching it (readers).
FEN_FUNC(BitStreamInit) {
    FEN_CYCLES(6);
    StartStream(r, r[0], r[1], r[2]);
    FEN_RETURN_LR();
}

// Starts a stream over a buffer and has the pool word's routine zero it
// (writers: writing only ever sets bits).
FEN_FUNC(BitStreamInitClear) {
    FEN_CYCLES(7);
    StartStream(r, r[0], r[1], r[2]);
    r[0] = r[1];
    r[1] = r[2];
    FEN_JUMP(fen::Ld32(r, 0x020509B8));
}

// Ends a stream; nothing to do.
FEN_FUNC(BitStreamEnd) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

// Appends n bits from the source bytes, bit 0 of the first byte first.
FEN_FUNC(BitStreamWriteBits) { return MoveBits<true>(f, r); }

// Takes the next n bits into the destination bytes, clearing each byte just
// before its first bit lands.
FEN_FUNC(BitStreamReadBits) { return MoveBits<false>(f, r); }
