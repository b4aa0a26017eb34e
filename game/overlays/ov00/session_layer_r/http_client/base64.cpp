// The HTTP client's base64 variant: the standard three-bytes-to-four grouping
// over A-Z, a-z, 0-9, '.' and '-' with '*' as padding, on texts that end at
// a zero byte. The group buffers live on the guest stack.
#include "game/overlays/ov00/layout.h"

using namespace ov00;

namespace {
// Signed division by 3 as the compiler emits it: the high word of the
// product with the reciprocal, plus one for a negative dividend.
constexpr u32 kThirdReciprocal = 0x55555556;
constexpr u32 kDecodeQuad = 0, kDecodeBytes = 4, kDecodeFrame = 8;
} // namespace

// Copies up to n bytes of a group; after the source's zero byte the rest of
// the group is zero and the source stays on its terminator.
FEN_FUNC(HttpBase64TakeGroup) {
    FEN_CYCLES(3);
    r[3] = 0;
    while (static_cast<s32>(r[2]) > 0) {
        FEN_CYCLES(7);
        r[12] = fen::Ld8(r, r[1]);
        fen::St8(r, r[0], r[12]);
        r[0] += 1;
        if (r[12] != 0) {
            r[1] += 1;
            r[3] += 1;
        }
        r[2] -= 1;
    }
    r[0] = r[3];
    FEN_RETURN_LR();
}

// The value of one alphabet character, -1 for anything else (padding too).
FEN_FUNC(HttpBase64CharValue) {
    FEN_CYCLES(4);
    if (r[0] - 'A' <= 'Z' - 'A') {
        r[0] -= 65;
    } else if (r[0] - 'a' <= 'z' - 'a') {
        r[0] -= 71;
    } else if (r[0] - '0' <= '9' - '0') {
        r[0] += 4;
    } else if (r[0] == '.') {
        r[0] = 62;
    } else if (r[0] == '-') {
        r[0] = 63;
    } else {
        r[0] = 0xFFFFFFFF;
    }
    FEN_RETURN_LR();
}

// Room the decoding of n characters needs at most.
FEN_FUNC(HttpBase64DecodedLength) {
    FEN_CYCLES(3);
    r[0] = fen::Asr(r[0], 2) * 3;
    FEN_RETURN_LR();
}

// Length of the encoding of n bytes, without the terminator.
FEN_FUNC(HttpBase64Length) {
    FEN_CYCLES(5);
    r[0] += 2;
    r[1] = fen::SMulHi(r[0], kThirdReciprocal);
    r[0] = fen::Lsl(r[1] + fen::Lsr(r[0], 31), 2);
    FEN_RETURN_LR();
}

// Decodes groups of four characters; a group of k characters at the source's
// end gives k - 1 bytes, and the first character outside the alphabet ends
// the decoding after its group. Writes no terminator.
FEN_FUNC(HttpBase64Decode) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kDecodeFrame;
    r[4] = r[0]; // destination
    r[5] = r[1]; // source
    r[6] = r[2]; // characters left
    r[7] = 0;    // bytes written
    r[8] = 0;    // value of the last character examined
    r[0] = r[fen::SP] + kDecodeQuad;
    r[1] = r[5];
    r[2] = 4;
    FEN_CALL_NTH(HttpBase64TakeGroup, 1);
    r[9] = r[0];
    while (static_cast<s32>(r[9]) >= 1 && static_cast<s32>(r[8]) >= 0) {
        FEN_CYCLES(10);
        // Result bytes on the stack: r10 and r11 carry the first two while
        // the chain runs, the third is stored as it completes.
        r[10] = 0;
        r[11] = 0;
        fen::St8(r, r[fen::SP] + kDecodeBytes + 2, 0);
        r[0] = fen::Ld8(r, r[fen::SP] + kDecodeQuad);
        FEN_CALL_NTH(HttpBase64CharValue, 1);
        r[8] = r[0];
        if (static_cast<s32>(r[8]) >= 0) {
            r[10] = fen::Lsl(r[8], 2);
            r[0] = fen::Ld8(r, r[fen::SP] + kDecodeQuad + 1);
            FEN_CALL_NTH(HttpBase64CharValue, 2);
            r[8] = r[0];
            if (static_cast<s32>(r[8]) >= 0) {
                r[10] |= fen::Asr(r[8], 4);
                r[11] = fen::Lsl(r[8], 4);
                r[0] = fen::Ld8(r, r[fen::SP] + kDecodeQuad + 2);
                FEN_CALL_NTH(HttpBase64CharValue, 3);
                r[8] = r[0];
                if (static_cast<s32>(r[8]) >= 0) {
                    r[11] |= fen::Asr(r[8], 2);
                    fen::St8(r, r[fen::SP] + kDecodeBytes + 2, fen::Lsl(r[8], 6));
                    r[0] = fen::Ld8(r, r[fen::SP] + kDecodeQuad + 3);
                    FEN_CALL_NTH(HttpBase64CharValue, 4);
                    r[8] = r[0];
                    if (static_cast<s32>(r[8]) >= 0)
                        fen::St8(r, r[fen::SP] + kDecodeBytes + 2, fen::Ld8(r, r[fen::SP] + kDecodeBytes + 2) | r[8]);
                }
            }
        }
        fen::St8(r, r[fen::SP] + kDecodeBytes, r[10]);
        fen::St8(r, r[fen::SP] + kDecodeBytes + 1, r[11]);
        for (r[0] = 0; r[0] + 1 < r[9]; r[0] += 1) {
            FEN_CYCLES(5);
            fen::St8(r, r[4], fen::Ld8(r, r[fen::SP] + kDecodeBytes + r[0]));
            r[4] += 1;
        }
        r[7] += r[9] - 1;
        r[5] += r[9];
        r[6] -= 4;
        if (static_cast<s32>(r[6]) <= 0) break;
        r[0] = r[fen::SP] + kDecodeQuad;
        r[1] = r[5];
        r[2] = 4;
        FEN_CALL_NTH(HttpBase64TakeGroup, 2);
        r[9] = r[0];
    }
    r[0] = r[7];
    r[fen::SP] += kDecodeFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
