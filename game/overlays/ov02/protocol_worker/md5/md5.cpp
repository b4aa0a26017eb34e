// The peer library's MD5 (RFC 1321, the reference implementation step for
// step, its constants read from the overlay image) and the hexadecimal texts
// of a byte and of a hardware address.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kInitPoolA = 0x0233376C, kPaddingPool = 0x02333844, kStepsFirstHalf = 0x02333C20,
              kStepsSecondHalf = 0x02334010;
// TlibMd5Context: chaining words, bit count, input buffer.
constexpr u32 kMd5State = 0, kMd5CountLow = 16, kMd5CountHigh = 20, kMd5Buffer = 24, kMd5ContextBytes = 88;

// Additive constant of step k (0-63), from the image's words in step order.
u32 StepConstant(u32* r, u32 k) {
    return fen::Ld32(r, k < 32 ? kStepsFirstHalf + 4 * k : kStepsSecondHalf + 4 * (k - 32));
}

} // namespace

// Sets the chaining words and clears the bit count.
FEN_FUNC(TlibMd5Init) {
    FEN_CYCLES(12);
    fen::St32(r, r[0] + kMd5CountHigh, 0);
    fen::St32(r, r[0] + kMd5CountLow, 0);
    for (u32 i = 0; i < 4; i++) fen::St32(r, r[0] + kMd5State + 4 * i, fen::Ld32(r, kInitPoolA + 4 * i));
    FEN_RETURN_LR();
}

// Adds input to the digest: whole 64-byte blocks are transformed in place.
FEN_FUNC(TlibMd5Update) {
    FEN_CYCLES(14);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = fen::Lsr(fen::Ld32(r, r[4] + kMd5CountLow), 3) & 63; // index
    r[0] = fen::Ld32(r, r[4] + kMd5CountLow) + fen::Lsl(r[6], 3);
    fen::St32(r, r[4] + kMd5CountLow, r[0]);
    if (r[0] < fen::Lsl(r[6], 3)) fen::St32(r, r[4] + kMd5CountHigh, fen::Ld32(r, r[4] + kMd5CountHigh) + 1);
    fen::St32(r, r[4] + kMd5CountHigh, fen::Ld32(r, r[4] + kMd5CountHigh) + fen::Lsr(r[6], 29));
    r[3] = 64 - r[7]; // part
    u32 i = 0;
    if (r[6] >= r[3]) {
        r[0] = r[4] + kMd5Buffer + r[7];
        r[1] = r[5];
        r[2] = r[3];
        fen::Push(r, kR3);
        FEN_CALL_NTH(TlibMd5Copy, 1);
        fen::Pop(r, kR3);
        r[0] = r[4];
        r[1] = r[4] + kMd5Buffer;
        fen::Push(r, kR3);
        FEN_CALL_NTH(TlibMd5Transform, 1);
        fen::Pop(r, kR3);
        for (i = r[3]; i + 63 < r[6]; i += 64) {
            FEN_CYCLES(6);
            r[0] = r[4];
            r[1] = r[5] + i;
            FEN_CALL_NTH(TlibMd5Transform, 2);
        }
        r[7] = 0;
    }
    FEN_CYCLES(6);
    r[0] = r[4] + kMd5Buffer + r[7];
    r[1] = r[5] + i;
    r[2] = r[6] - i;
    FEN_CALL_NTH(TlibMd5Copy, 2);
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}

// Pads, appends the bit count, writes the digest and clears the context.
FEN_FUNC(TlibMd5Final) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[fen::SP];
    r[1] = r[5] + kMd5CountLow;
    r[2] = 8;
    FEN_CALL_NTH(TlibMd5Encode, 1);
    FEN_CYCLES(8);
    r[6] = fen::Lsr(fen::Ld32(r, r[5] + kMd5CountLow), 3) & 63;
    r[2] = r[6] < 56 ? 56 - r[6] : 120 - r[6];
    r[0] = r[5];
    r[1] = fen::Ld32(r, kPaddingPool);
    FEN_CALL_NTH(TlibMd5Update, 1);
    r[0] = r[5];
    r[1] = r[fen::SP];
    r[2] = 8;
    FEN_CALL_NTH(TlibMd5Update, 2);
    r[0] = r[4];
    r[1] = r[5] + kMd5State;
    r[2] = 16;
    FEN_CALL_NTH(TlibMd5Encode, 2);
    r[0] = r[5];
    r[1] = 0;
    r[2] = kMd5ContextBytes;
    FEN_CALL(TlibMd5Fill);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// One 64-byte block through the four rounds of sixteen steps.
FEN_FUNC(TlibMd5Transform) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 64;
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[fen::SP];
    r[2] = 64;
    FEN_CALL(TlibMd5Decode);
    FEN_CYCLES(64 * 6);
    static constexpr u8 kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
    u32 a = fen::Ld32(r, r[4]), b = fen::Ld32(r, r[4] + 4), c = fen::Ld32(r, r[4] + 8), d = fen::Ld32(r, r[4] + 12);
    for (u32 k = 0; k < 64; k++) {
        const u32 round = k / 16;
        u32 fn, word;
        switch (round) {
        case 0: fn = (b & c) | (~b & d), word = k; break;
        case 1: fn = (b & d) | (c & ~d), word = (5 * k + 1) % 16; break;
        case 2: fn = b ^ c ^ d, word = (3 * k + 5) % 16; break;
        default: fn = c ^ (b | ~d), word = (7 * k) % 16; break;
        }
        const u32 sum = a + fn + fen::Ld32(r, r[fen::SP] + 4 * word) + StepConstant(r, k);
        a = d, d = c, c = b;
        b = b + fen::Ror(sum, 32 - kShift[round][k % 4]);
    }
    fen::St32(r, r[4], fen::Ld32(r, r[4]) + a);
    fen::St32(r, r[4] + 4, fen::Ld32(r, r[4] + 4) + b);
    fen::St32(r, r[4] + 8, fen::Ld32(r, r[4] + 8) + c);
    fen::St32(r, r[4] + 12, fen::Ld32(r, r[4] + 12) + d);
    r[0] = r[fen::SP];
    r[1] = 0;
    r[2] = 64;
    FEN_CALL(TlibMd5Fill);
    r[fen::SP] += 64;
    FEN_POP_RETURN(kR4 | kR5);
}

// Words to bytes, least significant first.
FEN_FUNC(TlibMd5Encode) {
    FEN_CYCLES(4);
    for (r[3] = 0; r[3] < r[2]; r[3] += 4) {
        FEN_CYCLES(12);
        const u32 w = fen::Ld32(r, r[1] + r[3]);
        for (u32 k = 0; k < 4; k++) fen::St8(r, r[0] + r[3] + k, fen::Lsr(w, 8 * k));
    }
    FEN_RETURN_LR();
}

// Bytes to words, the first byte least significant.
FEN_FUNC(TlibMd5Decode) {
    FEN_CYCLES(4);
    for (r[3] = 0; r[3] < r[2]; r[3] += 4) {
        FEN_CYCLES(12);
        u32 w = 0;
        for (u32 k = 0; k < 4; k++) w |= fen::Lsl(fen::Ld8(r, r[1] + r[3] + k), 8 * k);
        fen::St32(r, r[0] + r[3], w);
    }
    FEN_RETURN_LR();
}

// Byte copy in ascending order.
FEN_FUNC(TlibMd5Copy) {
    FEN_CYCLES(3);
    for (r[3] = 0; r[3] < r[2]; r[3]++) {
        FEN_CYCLES(5);
        fen::St8(r, r[0] + r[3], fen::Ld8(r, r[1] + r[3]));
    }
    FEN_RETURN_LR();
}

// Byte fill in ascending order.
FEN_FUNC(TlibMd5Fill) {
    FEN_CYCLES(3);
    for (r[3] = 0; r[3] < r[2]; r[3]++) {
        FEN_CYCLES(4);
        fen::St8(r, r[0] + r[3], r[1]);
    }
    FEN_RETURN_LR();
}

// The digest of one buffer, its context on the guest stack.
FEN_FUNC(TlibMd5Digest) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kMd5ContextBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = r[fen::SP];
    FEN_CALL(TlibMd5Init);
    r[0] = r[fen::SP];
    r[1] = r[5];
    r[2] = r[6];
    FEN_CALL(TlibMd5Update);
    r[0] = r[4];
    r[1] = r[fen::SP];
    FEN_CALL(TlibMd5Final);
    r[fen::SP] += kMd5ContextBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// A byte as two upper-case hexadecimal digits and a zero; 2.
FEN_FUNC(TlibHexByteFormat) {
    FEN_CYCLES(12);
    for (u32 k = 0; k < 2; k++) {
        const u32 nibble = fen::Lsr(r[1] & 0xFF, 4 - 4 * k) & 15;
        fen::St8(r, r[0] + k, nibble + (nibble < 10 ? 48 : 55));
    }
    fen::St8(r, r[0] + 2, 0);
    r[0] = 2;
    FEN_RETURN_LR();
}

// A hardware address as six colon-separated digit pairs; 17.
FEN_FUNC(TlibAddressFormat) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    for (r[6] = 0; r[6] < 6; r[6]++) {
        FEN_CYCLES(8);
        r[0] = r[4] + 3 * r[6];
        r[1] = fen::Ld8(r, r[5] + r[6]);
        FEN_CALL(TlibHexByteFormat);
        if (r[6] < 5) fen::St8(r, r[4] + 3 * r[6] + 2, ':');
    }
    fen::St8(r, r[4] + 17, 0);
    r[0] = 17;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
