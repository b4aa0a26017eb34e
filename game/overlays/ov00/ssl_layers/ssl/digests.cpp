// The socket-level SSL layer's own MD5 (RFC 1321) and SHA-1 (FIPS 180-1):
// contexts in guest memory, the initial words, step constants, word orders
// and padding read from the overlay image.
#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"

using namespace ov00;

namespace {

// The length bookkeeping and block walk MD5 and SHA-1 share; only the
// context's offsets and the compression routine differ.
struct DigestShape {
    u32 lengthLow, lengthHigh, block;
    bool sha1;
};
constexpr DigestShape kMd5Shape{kMd5LengthLow, kMd5LengthHigh, kMd5Block, false};
constexpr DigestShape kSha1Shape{kSha1LengthLow, kSha1LengthHigh, kSha1Block, true};

fen::Flow Transform(fen::Frame& f, u32* r, const DigestShape& shape, u32 nth) {
    if (shape.sha1) {
        if (nth == 1)
            FEN_CALL_NTH(Sha1Transform, 1);
        else
            FEN_CALL_NTH(Sha1Transform, 2);
    } else {
        if (nth == 1)
            FEN_CALL_NTH(Md5Transform, 1);
        else
            FEN_CALL_NTH(Md5Transform, 2);
    }
    return fen::Flow::Next;
}

// (context, data, length): whole blocks of the caller's data are compressed
// where they lie; only the bytes that complete a waiting block and the
// remainder pass through the context's partial block.
fen::Flow DigestUpdate(fen::Frame& f, u32* r, const DigestShape& shape) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = fen::Lsr(fen::Ld32(r, r[4] + shape.lengthLow), 3) & 63; // bytes waiting
    const u32 bits = fen::Lsl(r[6], 3);
    r[0] = fen::Ld32(r, r[4] + shape.lengthLow) + bits;
    fen::St32(r, r[4] + shape.lengthLow, r[0]);
    if (r[0] < bits) fen::St32(r, r[4] + shape.lengthHigh, fen::Ld32(r, r[4] + shape.lengthHigh) + 1);
    fen::St32(r, r[4] + shape.lengthHigh, fen::Ld32(r, r[4] + shape.lengthHigh) + fen::Lsr(r[6], 29));
    r[8] = 0; // i
    if (r[6] >= 64 - r[7]) {
        FEN_CYCLES(8);
        r[8] = 64 - r[7];
        r[0] = r[5];
        r[1] = r[4] + shape.block + r[7];
        r[2] = r[8];
        FEN_CALL_NTH(SysByteCopy, 1);
        r[0] = r[4];
        r[1] = r[4] + shape.block;
        FEN_DO(Transform(f, r, shape, 1));
        while (r[8] + 63 < r[6]) {
            FEN_CYCLES(6);
            r[0] = r[4];
            r[1] = r[5] + r[8];
            FEN_DO(Transform(f, r, shape, 2));
            r[8] += 64;
        }
        r[7] = 0;
    }
    FEN_CYCLES(6);
    r[0] = r[5] + r[8];
    r[1] = r[4] + shape.block + r[7];
    r[2] = r[6] - r[8];
    FEN_CALL_NTH(SysByteCopy, 2);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Pad length that leaves the partial block 8 bytes short of full.
u32 PadLength(u32* r, u32 context, u32 lengthLow) {
    const u32 index = fen::Lsr(fen::Ld32(r, context + lengthLow), 3) & 63;
    return index < 56 ? 56 - index : 120 - index;
}

u32 RotL(u32 v, u32 n) { return fen::Ror(v, 32 - n); }

// A call to MD5's or SHA-1's routine of the kind, the n-th of its kind.
#define SSL_DIGEST_CALL(md5, sha1, nth) \
    do {                                \
        if constexpr (kSha1)            \
            FEN_CALL_NTH(sha1, nth);    \
        else                            \
            FEN_CALL_NTH(md5, nth);     \
    } while (0)

// (context): clears the context and loads the initial chaining words.
template <bool kSha1>
fen::Flow DigestInit(fen::Frame& f, u32* r) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = 0;
    r[2] = kSha1 ? kSha1ContextBytes : kMd5ContextBytes;
    FEN_CALL(SysByteFill);
    FEN_CYCLES(kSha1 ? 12 : 10);
    const u32 pool = kSha1 ? kSha1InitPool : kMd5InitPool;
    for (u32 i = 0; i < (kSha1 ? 5u : 4u); i++) fen::St32(r, r[4] + 4 * i, fen::Ld32(r, pool + 4 * i));
    FEN_POP_RETURN(kR4);
}

// (context, digest): the digest buffer stages the 8 length bytes (MD5's
// little-endian low word first, SHA-1's big-endian high word first), so it
// must not overlap the context; the context is left padded, not cleared.
template <bool kSha1>
fen::Flow DigestFinal(fen::Frame& f, u32* r) {
    constexpr const DigestShape& shape = kSha1 ? kSha1Shape : kMd5Shape;
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[5];
    r[1] = r[4] + (kSha1 ? kSha1LengthHigh : kMd5LengthLow);
    r[2] = 8;
    SSL_DIGEST_CALL(SslMd5Encode, Sha1EncodeBE, 1);
    FEN_CYCLES(8);
    r[2] = PadLength(r, r[4], shape.lengthLow);
    r[0] = r[4];
    r[1] = fen::Ld32(r, kSha1 ? kSha1PaddingPool : kMd5PaddingPool);
    SSL_DIGEST_CALL(SslMd5Update, SslSha1Update, 1);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = 8;
    SSL_DIGEST_CALL(SslMd5Update, SslSha1Update, 2);
    r[0] = r[5];
    r[1] = r[4];
    r[2] = kSha1 ? 20 : 16;
    SSL_DIGEST_CALL(SslMd5Encode, Sha1EncodeBE, 2);
    FEN_POP_RETURN(kR4 | kR5);
}

} // namespace

FEN_FUNC(SslMd5Init) { return DigestInit<false>(f, r); }
FEN_FUNC(SslMd5Final) { return DigestFinal<false>(f, r); }
FEN_FUNC(SslSha1Init) { return DigestInit<true>(f, r); }
FEN_FUNC(SslSha1Final) { return DigestFinal<true>(f, r); }

FEN_FUNC(SslMd5Update) { return DigestUpdate(f, r, kMd5Shape); }

// (state, block): 64 steps, the additive constants and message-word indices
// walked forward through the image's two tables.
FEN_FUNC(Md5Transform) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 68;
    fen::St32(r, r[fen::SP] + 64, r[0]);
    r[0] = r[fen::SP];
    r[2] = 64;
    FEN_CALL(SslMd5Decode);
    FEN_CYCLES(12);
    static constexpr u8 kRotation[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
    const u32 state = fen::Ld32(r, r[fen::SP] + 64);
    const u32 constants = fen::Ld32(r, kMd5ConstantsPool), indices = fen::Ld32(r, kMd5WordIndexPool);
    u32 a = fen::Ld32(r, state), b = fen::Ld32(r, state + 4), c = fen::Ld32(r, state + 8),
        d = fen::Ld32(r, state + 12);
    for (u32 step = 0; step < 64; step++) {
        if (step % 4 == 0) FEN_CYCLES(40);
        const u32 round = step / 16;
        u32 fn;
        switch (round) {
        case 0: fn = d ^ (b & (c ^ d)); break;
        case 1: fn = (b & d) | (c & ~d); break;
        case 2: fn = b ^ c ^ d; break;
        default: fn = c ^ (b | ~d); break;
        }
        const u32 word = fen::Ld8(r, indices + step) & 15;
        const u32 sum = a + fn + fen::Ld32(r, r[fen::SP] + 4 * word) + fen::Ld32(r, constants + 4 * step);
        a = d, d = c, c = b;
        b = b + RotL(sum, kRotation[round][step % 4]);
    }
    FEN_CYCLES(16);
    fen::St32(r, state, fen::Ld32(r, state) + a);
    fen::St32(r, state + 4, fen::Ld32(r, state + 4) + b);
    fen::St32(r, state + 8, fen::Ld32(r, state + 8) + c);
    fen::St32(r, state + 12, fen::Ld32(r, state + 12) + d);
    r[fen::SP] += 68;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// (destination, source, count): the image's byte copy takes source first.
FEN_FUNC(SslMd5Encode) {
    FEN_CYCLES(4);
    r[12] = r[0], r[0] = r[1], r[1] = r[12];
    FEN_JUMP(fen::Ld32(r, kMd5EncodeCopyPool));
}

FEN_FUNC(SslMd5Decode) {
    FEN_CYCLES(4);
    r[12] = r[0], r[0] = r[1], r[1] = r[12];
    FEN_JUMP(fen::Ld32(r, kMd5DecodeCopyPool));
}

FEN_FUNC(SslSha1Update) { return DigestUpdate(f, r, kSha1Shape); }

// (context, output): the random generator's compression of one block: a
// 44-byte fill after 20 bytes completes it; no padding, no length.
FEN_FUNC(SslSha1RawFinal) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[1] = fen::Ld32(r, kSha1RawFillPool);
    r[2] = kSha1RawFillBytes;
    FEN_CALL(SslSha1Update);
    r[0] = r[5];
    r[1] = r[4] + kSha1State;
    r[2] = 20;
    FEN_CALL(Sha1EncodeBE);
    FEN_POP_RETURN(kR4 | kR5);
}

// (state, block): 80 steps over a 16-word schedule ring on the stack.
FEN_FUNC(Sha1Transform) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 68;
    fen::St32(r, r[fen::SP] + 64, r[0]);
    r[0] = r[fen::SP];
    r[2] = 64;
    FEN_CALL(Sha1DecodeBE);
    FEN_CYCLES(12);
    r[10] = fen::Ld32(r, r[fen::SP] + 64);
    r[4] = fen::Ld32(r, r[10]);
    r[5] = fen::Ld32(r, r[10] + 4);
    r[6] = fen::Ld32(r, r[10] + 8);
    r[7] = fen::Ld32(r, r[10] + 12);
    r[8] = fen::Ld32(r, r[10] + 16);
    for (r[9] = 0; r[9] < 80; r[9]++) {
        FEN_CYCLES(10);
        if (r[9] < 16) {
            r[0] = fen::Ld32(r, r[fen::SP] + 4 * r[9]);
        } else {
            r[0] = r[9] & 15;
            r[1] = r[fen::SP];
            FEN_CALL(Sha1ScheduleWord);
        }
        const u32 b = r[5], c = r[6], d = r[7];
        u32 fn;
        if (r[9] < 20)
            fn = (b & c) | (~b & d);
        else if (r[9] < 40 || r[9] >= 60)
            fn = b ^ c ^ d;
        else
            fn = ((b | c) & d) | (b & c);
        const u32 quarter = r[9] < 20 ? 0 : r[9] < 40 ? 1 : r[9] < 60 ? 2 : 3;
        const u32 k = fen::Ld32(r, kSha1StepConstantPool + 4 * quarter);
        const u32 temp = RotL(r[4], 5) + fn + r[8] + r[0] + k;
        r[8] = r[7];
        r[7] = r[6];
        r[6] = RotL(r[5], 30);
        r[5] = r[4];
        r[4] = temp;
    }
    FEN_CYCLES(16);
    r[10] = fen::Ld32(r, r[fen::SP] + 64);
    for (u32 i = 0; i < 5; i++) fen::St32(r, r[10] + 4 * i, fen::Ld32(r, r[10] + 4 * i) + r[4 + i]);
    r[fen::SP] += 68;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// (s, ring): W[s] = rotl(W[s+13] ^ W[s^8] ^ W[s+2] ^ W[s], 1), indices mod 16.
FEN_FUNC(Sha1ScheduleWord) {
    FEN_CYCLES(14);
    const u32 s = r[0] & 15;
    r[2] = fen::Ld32(r, r[1] + 4 * ((s + 13) & 15)) ^ fen::Ld32(r, r[1] + 4 * (s ^ 8)) ^
           fen::Ld32(r, r[1] + 4 * ((s + 2) & 15)) ^ fen::Ld32(r, r[1] + 4 * s);
    r[0] = RotL(r[2], 1);
    fen::St32(r, r[1] + 4 * s, r[0]);
    FEN_RETURN_LR();
}

// (output, words, length): length >> 2 words, most significant byte first.
FEN_FUNC(Sha1EncodeBE) {
    FEN_CYCLES(4);
    for (r[3] = 0; r[3] < fen::Lsr(r[2], 2); r[3]++) {
        FEN_CYCLES(12);
        const u32 w = fen::Ld32(r, r[1] + 4 * r[3]);
        for (u32 k = 0; k < 4; k++) fen::St8(r, r[0] + 4 * r[3] + k, fen::Lsr(w, 24 - 8 * k));
    }
    FEN_RETURN_LR();
}

// (words, input, length): groups of 4 bytes while the byte index is below
// length, so a ragged length reads on to the next multiple of 4.
FEN_FUNC(Sha1DecodeBE) {
    FEN_CYCLES(4);
    for (r[3] = 0; r[3] < r[2]; r[3] += 4) {
        FEN_CYCLES(12);
        u32 w = 0;
        for (u32 k = 0; k < 4; k++) w |= fen::Lsl(fen::Ld8(r, r[1] + r[3] + k), 24 - 8 * k);
        fen::St32(r, r[0] + r[3], w);
    }
    FEN_RETURN_LR();
}
