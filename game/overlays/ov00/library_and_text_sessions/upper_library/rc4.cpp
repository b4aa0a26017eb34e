// The upper library's RC4: the key schedule into a 258-byte state (i, j, S)
// and the keystream XOR from an input to an output buffer.
#include "game/declarations/hooks.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

using namespace ov00;
using namespace fen::regs;

FEN_FUNC(ULibSwapBytes) {
    FEN_CYCLES(5);
    r[2] = fen::Ld8(r, r[0]);
    r[3] = fen::Ld8(r, r[1]);
    fen::St8(r, r[0], r[3]);
    fen::St8(r, r[1], r[2]);
    FEN_RETURN_LR();
}

// (state, key, key length): nothing for no key or a length of 0.
FEN_FUNC(ULibRc4Init) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    if (r[5] == 0 || r[6] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    fen::St8(r, r[4] + kUrcI, 0);
    fen::St8(r, r[4] + kUrcJ, 0);
    for (r[7] = 0; r[7] < 256; r[7]++) {
        FEN_CYCLES(4);
        fen::St8(r, r[4] + kUrcS + r[7], r[7]);
    }
    r[8] = 0; // j
    r[9] = 0; // key index
    for (r[7] = 0; r[7] < 256; r[7]++) {
        FEN_CYCLES(16);
        r[8] = (r[8] + fen::Ld8(r, r[4] + kUrcS + r[7]) + fen::Ld8(r, r[5] + r[9])) & 0xFF;
        r[0] = r[4] + kUrcS + r[7];
        r[1] = r[4] + kUrcS + r[8];
        FEN_CALL(ULibSwapBytes);
        r[0] = r[9] + 1;
        r[1] = r[6];
        FEN_CALL(HookDivS32);
        r[9] = r[1];
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// (state, input, output, length): the keystream continues from the state's
// indices; input and output may be one buffer.
FEN_FUNC(ULibRc4Crypt) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    for (r[8] = 0; static_cast<fen::s32>(r[8]) < static_cast<fen::s32>(r[7]); r[8]++) {
        FEN_CYCLES(22);
        r[9] = (fen::Ld8(r, r[4] + kUrcI) + 1) & 0xFF;
        fen::St8(r, r[4] + kUrcI, r[9]);
        r[12] = (fen::Ld8(r, r[4] + kUrcJ) + fen::Ld8(r, r[4] + kUrcS + r[9])) & 0xFF;
        fen::St8(r, r[4] + kUrcJ, r[12]);
        r[0] = r[4] + kUrcS + r[9];
        r[1] = r[4] + kUrcS + r[12];
        FEN_CALL(ULibSwapBytes);
        r[9] = fen::Ld8(r, r[4] + kUrcI);
        r[12] = fen::Ld8(r, r[4] + kUrcJ);
        r[0] = fen::Ld8(r, r[4] + kUrcS +
                               ((fen::Ld8(r, r[4] + kUrcS + r[9]) + fen::Ld8(r, r[4] + kUrcS + r[12])) & 0xFF));
        fen::St8(r, r[6] + r[8], fen::Ld8(r, r[5] + r[8]) ^ r[0]);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
