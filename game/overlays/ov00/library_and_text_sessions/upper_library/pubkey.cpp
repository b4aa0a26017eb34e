// The upper library's public-key block encryption: a message padded into a
// 128-byte block of type 2 and raised to the key's exponent, with the
// non-zero random bytes of the padding.
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

using namespace ov00;
using namespace fen::regs;

// (output, count): reseeds from the clock, then count bytes of 1 to 255.
FEN_FUNC(ULibRandNonZeroBytes) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(ULibMilliseconds);
    FEN_CALL(ULibRandSeed);
    for (r[6] = 0; r[6] < r[5]; r[6]++) {
        FEN_CYCLES(6);
        r[0] = 0;
        r[1] = 255;
        FEN_CALL(ULibRandRange);
        fen::St8(r, r[4] + r[6], r[0] + 1);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (key: modulus then exponent, message, n, output): 0, or -1 for a message
// over 117 bytes or a failed step.
FEN_FUNC(ULibPubKeyEncryptBlock) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kUpkBlockBytes + kULibBigNumBytes;
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    const u32 block = r[fen::SP], work = block + kUpkBlockBytes;
    u32 result = ~0u;
    if (r[6] <= kUpkMaxMessage) {
        FEN_CYCLES(12);
        fen::St8(r, block, 0);
        fen::St8(r, block + 1, 2);
        r[0] = block + 2;
        r[1] = kUpkBlockBytes - 3 - r[6];
        FEN_CALL(ULibRandNonZeroBytes);
        fen::St8(r, block + kUpkBlockBytes - 1 - r[6], 0);
        r[0] = block + kUpkBlockBytes - r[6];
        r[1] = r[5];
        r[2] = r[6];
        FEN_CALL(MemCopy);
        r[0] = work;
        r[1] = block;
        r[2] = kUpkBlockBytes;
        FEN_CALL(ULibBigNumLoad);
        if (r[0] != 0) {
            r[0] = work;
            r[1] = r[4] + kULibBigNumBytes;
            r[2] = r[4];
            r[3] = work;
            FEN_CALL(ULibBigNumModExp);
            if (r[0] != 0) {
                r[0] = work;
                r[1] = r[7];
                FEN_CALL(ULibBigNumStore);
                if (r[0] != 0) result = 0;
            }
        }
    }
    r[0] = result;
    r[fen::SP] += kUpkBlockBytes + kULibBigNumBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
