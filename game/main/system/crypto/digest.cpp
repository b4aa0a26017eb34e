// The system library's message digests: MD5, SHA-1 behind a swappable block routine, and HMAC.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using Tessarin::s32;
using Tessarin::u32;
using namespace fen::regs;

// SysMd5Context
constexpr u32 kMd5Count = 16, kMd5CountHigh = 20, kMd5Buffer = 24, kMd5BitLength = 80, kMd5ContextSize = 88;
// SysSha1Context
constexpr u32 kSha1BitsLow = 20, kSha1BitsHigh = 24, kSha1Waiting = 28, kSha1Buffer = 32;
// SysHmacHashSpec
constexpr u32 kSpecDigestLength = 0, kSpecBlockLength = 4, kSpecContext = 8, kSpecInnerDigest = 12, kSpecInit = 16,
              kSpecUpdate = 20, kSpecFinal = 24, kSpecSize = 28;

u32 Md5F(u32 x, u32 y, u32 z) { return (x & y) | (~x & z); }
u32 Md5G(u32 x, u32 y, u32 z) { return (x & z) | (y & ~z); }
u32 Md5H(u32 x, u32 y, u32 z) { return x ^ y ^ z; }
u32 Md5I(u32 x, u32 y, u32 z) { return y ^ (x | ~z); }

// Big-endian word load the way the block routine does it, with its byte-order mask.
u32 LoadBigEndian(u32* r, u32 address, u32 mask) {
    const u32 x = fen::Ld32(r, address);
    return fen::Ror(x, 8) ^ (((x ^ fen::Ror(x, 16)) & mask) >> 8);
}
} // namespace

// Starts an MD5 digest: chaining words from the pool, count cleared.
FEN_FUNC(SysMd5Init) {
    FEN_CYCLES(12);
    fen::St32(r, r[0] + 0, fen::Ld32(r, 0x0208012C));
    fen::St32(r, r[0] + 4, fen::Ld32(r, 0x02080130));
    fen::St32(r, r[0] + 8, fen::Ld32(r, 0x02080134));
    fen::St32(r, r[0] + 12, fen::Ld32(r, 0x02080138));
    fen::St32(r, r[0] + kMd5Count, 0);
    fen::St32(r, r[0] + kMd5CountHigh, 0);
    FEN_RETURN_LR();
}

// Adds bytes to an MD5 digest; every block passes through the context's buffer.
FEN_FUNC(SysMd5Update) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[3] = fen::Ld32(r, r[4] + kMd5Count);
    r[7] = r[3] & 63;
    r[3] = fen::Adds(r, r[3], r[6]);
    fen::St32(r, r[4] + kMd5Count, r[3]);
    fen::St32(r, r[4] + kMd5CountHigh, fen::Ld32(r, r[4] + kMd5CountHigh) + (fen::CS(r) ? 1 : 0));
    r[8] = 64 - r[7];
    if (r[6] < r[8]) {
        FEN_CYCLES(3);
        if (r[6] != 0) {
            r[0] = r[5];
            r[1] = r[4] + kMd5Buffer + r[7];
            r[2] = r[6];
            FEN_CALL_NTH(SysByteCopy, 1);
        }
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(6);
    r[0] = r[5];
    r[1] = r[4] + kMd5Buffer + r[7];
    r[2] = r[8];
    FEN_CALL_NTH(SysByteCopy, 2);
    r[0] = r[4];
    FEN_CALL_NTH(SysMd5Block, 1);
    r[5] += r[8];
    r[6] -= r[8];
    for (r[7] = r[6] >> 6; r[7] != 0; r[7]--) {
        FEN_CYCLES(8);
        r[0] = r[5];
        r[1] = r[4] + kMd5Buffer;
        r[2] = 64;
        FEN_CALL_NTH(SysByteCopy, 3);
        r[0] = r[4];
        FEN_CALL_NTH(SysMd5Block, 2);
        r[5] += 64;
    }
    FEN_CYCLES(4);
    r[2] = r[6] & 63;
    if (r[2] != 0) {
        r[0] = r[5];
        r[1] = r[4] + kMd5Buffer;
        FEN_CALL_NTH(SysByteCopy, 4);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Pads, appends the bit length, writes the 16-byte digest and wipes the context.
FEN_FUNC(SysMd5Final) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = fen::Ld32(r, r[5] + kMd5Count);
    r[6] = r[0] << 3;
    r[7] = (fen::Ld32(r, r[5] + kMd5CountHigh) << 3) | (r[0] >> 29);
    r[0] = r[5];
    r[1] = fen::Ld32(r, 0x020802B8); // the padding byte
    r[2] = 1;
    FEN_CALL(SysMd5Update);
    r[8] = fen::Ld32(r, r[5] + kMd5Count) & 63;
    r[2] = 64 - r[8];
    if (r[8] > 56) {
        FEN_CYCLES(6);
        r[0] = r[5] + kMd5Buffer + r[8];
        r[1] = 0;
        FEN_CALL_NTH(SysByteFill, 1);
        r[0] = r[5];
        FEN_CALL_NTH(SysMd5Block, 1);
        r[8] = 0;
        r[2] = 64;
    }
    FEN_CYCLES(4);
    if (r[2] > 8) {
        r[0] = r[5] + kMd5Buffer + r[8];
        r[1] = 0;
        r[2] -= 8;
        FEN_CALL_NTH(SysByteFill, 2);
    }
    FEN_CYCLES(8);
    fen::St32(r, r[5] + kMd5BitLength, r[6]);
    fen::St32(r, r[5] + kMd5BitLength + 4, r[7]);
    r[0] = r[5];
    FEN_CALL_NTH(SysMd5Block, 2);
    r[0] = r[5];
    r[1] = r[4];
    r[2] = 16;
    FEN_CALL(SysByteCopy);
    r[0] = r[5];
    r[1] = 0;
    r[2] = kMd5ContextSize;
    FEN_CALL_NTH(SysByteFill, 3);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// MD5 compression of the context's buffer; constants and word order come from tables in the ROM.
FEN_FUNC(SysMd5Block) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[4] = fen::Ld32(r, r[0] + 0);
    r[5] = fen::Ld32(r, r[0] + 4);
    r[6] = fen::Ld32(r, r[0] + 8);
    r[7] = fen::Ld32(r, r[0] + 12);
    r[8] = fen::Ld32(r, 0x02080668); // additive constants, read in sequence
    r[9] = fen::Ld32(r, 0x0208066C); // word order of rounds 2 to 4
    r[10] = r[0] + kMd5Buffer;
    const u32 shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
    for (u32 round = 0; round < 4; round++) {
        for (u32 pass = 0; pass < 4; pass++) {
            FEN_CYCLES(40);
            for (u32 step = 0; step < 4; step++) {
                u32 word;
                if (round == 0) {
                    word = fen::Ld32(r, r[10] + 4 * (4 * pass + step));
                } else {
                    word = fen::Ld32(r, r[10] + fen::Lsl(fen::Ld32(r, r[9]), 2));
                    r[9] += 4;
                }
                const u32 fn = round == 0   ? Md5F(r[5], r[6], r[7])
                               : round == 1 ? Md5G(r[5], r[6], r[7])
                               : round == 2 ? Md5H(r[5], r[6], r[7])
                                            : Md5I(r[5], r[6], r[7]);
                r[11] = r[4] + fn + word + fen::Ld32(r, r[8]);
                r[8] += 4;
                r[11] = r[5] + fen::Ror(r[11], 32 - shifts[round][step]);
                r[4] = r[7];
                r[7] = r[6];
                r[6] = r[5];
                r[5] = r[11];
            }
        }
    }
    FEN_CYCLES(12);
    fen::St32(r, r[0] + 0, fen::Ld32(r, r[0] + 0) + r[4]);
    fen::St32(r, r[0] + 4, fen::Ld32(r, r[0] + 4) + r[5]);
    fen::St32(r, r[0] + 8, fen::Ld32(r, r[0] + 8) + r[6]);
    fen::St32(r, r[0] + 12, fen::Ld32(r, r[0] + 12) + r[7]);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// Starts a SHA-1 digest: chaining words from the pool, length and buffer fill cleared.
FEN_FUNC(SysSha1Init) {
    FEN_CYCLES(14);
    fen::St32(r, r[0] + 0, fen::Ld32(r, 0x020806AC));
    fen::St32(r, r[0] + 4, fen::Ld32(r, 0x020806B0));
    fen::St32(r, r[0] + 8, fen::Ld32(r, 0x020806B4));
    fen::St32(r, r[0] + 12, fen::Ld32(r, 0x020806B8));
    fen::St32(r, r[0] + 16, fen::Ld32(r, 0x020806BC));
    fen::St32(r, r[0] + kSha1BitsLow, 0);
    fen::St32(r, r[0] + kSha1BitsHigh, 0);
    fen::St32(r, r[0] + kSha1Waiting, 0);
    FEN_RETURN_LR();
}

// Adds bytes to a SHA-1 digest; word-aligned runs go to the block routine without a copy.
FEN_FUNC(SysSha1Update) {
    FEN_CYCLES(4);
    if (r[2] == 0) FEN_RETURN_LR();
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[3] = fen::Ld32(r, r[4] + kSha1BitsLow);
    r[3] = fen::Adds(r, r[3], r[6] << 3);
    fen::St32(r, r[4] + kSha1BitsLow, r[3]);
    r[3] = fen::Ld32(r, r[4] + kSha1BitsHigh) + (fen::CS(r) ? 1 : 0) + (r[6] >> 29);
    fen::St32(r, r[4] + kSha1BitsHigh, r[3]);
    r[7] = fen::Ld32(r, r[4] + kSha1Waiting);
    if (r[7] != 0) {
        FEN_CYCLES(6);
        if (r[7] + r[6] < 64) {
            r[0] = r[5];
            r[1] = r[4] + kSha1Buffer + r[7];
            r[2] = r[6];
            FEN_CALL_NTH(SysByteCopy, 1);
            fen::St32(r, r[4] + kSha1Waiting, r[7] + r[6]);
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
        r[7] = 64 - r[7];
        r[0] = r[5];
        r[1] = r[4] + kSha1Buffer + (64 - r[7]);
        r[2] = r[7];
        FEN_CALL_NTH(SysByteCopy, 2);
        r[0] = r[4];
        r[1] = r[4] + kSha1Buffer;
        r[2] = 64;
        r[12] = fen::Ld32(r, fen::Ld32(r, 0x02080810)); // the block hook
        FEN_CALL_ADDRESS_NTH(r[12], 1);
        r[5] += r[7];
        r[6] -= r[7];
        fen::St32(r, r[4] + kSha1Waiting, 0);
    }
    FEN_CYCLES(4);
    if (r[6] > 63) {
        r[7] = r[6] & ~63u;
        r[6] &= 63;
        if ((r[5] & 3) == 0) {
            FEN_CYCLES(5);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = r[7];
            r[12] = fen::Ld32(r, fen::Ld32(r, 0x02080810));
            FEN_CALL_ADDRESS_NTH(r[12], 2);
            r[5] += r[7];
        } else {
            for (r[7] >>= 6; r[7] != 0; r[7]--) {
                FEN_CYCLES(12);
                r[0] = r[5];
                r[1] = r[4] + kSha1Buffer;
                r[2] = 64;
                FEN_CALL_NTH(SysByteCopy, 3);
                r[0] = r[4];
                r[1] = r[4] + kSha1Buffer;
                r[2] = 64;
                r[12] = fen::Ld32(r, fen::Ld32(r, 0x02080810));
                FEN_CALL_ADDRESS_NTH(r[12], 3);
                r[5] += 64;
            }
        }
    }
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kSha1Waiting, r[6]);
    if (r[6] != 0) {
        r[0] = r[5];
        r[1] = r[4] + kSha1Buffer;
        r[2] = r[6];
        FEN_CALL_NTH(SysByteCopy, 4);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Pads with the bit length, runs the last blocks and writes the 20-byte digest big-endian.
FEN_FUNC(SysSha1Final) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[2] = fen::Ld32(r, r[4] + kSha1Waiting);
    r[3] = r[4] + kSha1Buffer;
    if ((r[2] & 3) == 0) fen::St32(r, r[3] + r[2], 0);
    fen::St8(r, r[3] + r[2], 0x80);
    for (r[1] = r[2] + 1; (r[1] & 3) != 0; r[1]++) {
        FEN_CYCLES(3);
        fen::St8(r, r[3] + r[1], 0);
    }
    r[6] = (r[2] >> 2) + 1;
    if (r[2] > 55) {
        for (; r[6] < 16; r[6]++) {
            FEN_CYCLES(3);
            fen::St32(r, r[4] + kSha1Buffer + 4 * r[6], 0);
        }
        r[0] = r[4];
        r[1] = r[4] + kSha1Buffer;
        r[2] = 64;
        r[12] = fen::Ld32(r, fen::Ld32(r, 0x02080A0C)); // the block hook
        FEN_CALL_ADDRESS_NTH(r[12], 1);
        r[6] = 0;
    }
    for (; r[6] < 14; r[6]++) {
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kSha1Buffer + 4 * r[6], 0);
    }
    FEN_CYCLES(20);
    r[0] = fen::Ld32(r, r[4] + kSha1BitsHigh);
    r[1] = fen::Ld32(r, r[4] + kSha1BitsLow);
    for (u32 k = 0; k < 4; k++) {
        fen::St8(r, r[4] + kSha1Buffer + 56 + k, r[0] >> (24 - 8 * k));
        fen::St8(r, r[4] + kSha1Buffer + 60 + k, r[1] >> (24 - 8 * k));
    }
    r[0] = r[4];
    r[1] = r[4] + kSha1Buffer;
    r[2] = 64;
    r[12] = fen::Ld32(r, fen::Ld32(r, 0x02080A0C));
    FEN_CALL_ADDRESS_NTH(r[12], 2);
    FEN_CYCLES(24);
    for (r[6] = 0; r[6] < 5; r[6]++) {
        r[0] = fen::Ld32(r, r[4] + 4 * r[6]);
        for (u32 k = 0; k < 4; k++) fen::St8(r, r[5] + 4 * r[6] + k, r[0] >> (24 - 8 * k));
    }
    fen::St32(r, r[4] + kSha1Waiting, 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// HMAC-SHA1: fills a hash description on the stack and hands it to the generic keyed digest.
FEN_FUNC(SysHmacSha1) {
    FEN_CYCLES(24);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 160;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);       // key length
    r[12] = fen::Ld32(r, 0x02080A94); // the template
    for (u32 k = 0; k < kSpecSize; k += 4) fen::St32(r, r[fen::SP] + 8 + k, fen::Ld32(r, r[12] + k));
    fen::St32(r, r[fen::SP] + 8 + kSpecContext, r[fen::SP] + 56);
    fen::St32(r, r[fen::SP] + 8 + kSpecInnerDigest, r[fen::SP] + 36);
    fen::St32(r, r[fen::SP] + 8 + kSpecInit, fen::Ld32(r, 0x02080A98));
    fen::St32(r, r[fen::SP] + 8 + kSpecUpdate, fen::Ld32(r, 0x02080A9C));
    fen::St32(r, r[fen::SP] + 8 + kSpecFinal, fen::Ld32(r, 0x02080AA0));
    fen::OutArg(r, 0, r[8]);
    fen::OutArg(r, 1, r[fen::SP] + 8);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    r[3] = r[7];
    FEN_CALL(SysHmacCompute);
    FEN_CYCLES(3);
    r[fen::SP] += 160;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Keyed digest (HMAC) over any hash described by a SysHmacHashSpec.
FEN_FUNC(SysHmacCompute) {
    FEN_CYCLES(12);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 192;
    r[4] = r[0];                // out
    r[5] = r[1];                // data
    r[6] = r[2];                // length
    r[7] = r[3];                // key
    r[8] = fen::InArg(r, f, 0); // key length
    r[9] = fen::InArg(r, f, 1); // hash description
    if (r[4] == 0 || r[5] == 0 || r[7] == 0 || r[8] == 0 || r[9] == 0) {
        FEN_CYCLES(3);
        r[fen::SP] += 192;
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CYCLES(4);
    if (static_cast<s32>(r[8]) > static_cast<s32>(fen::Ld32(r, r[9] + kSpecBlockLength))) {
        // A key longer than a block is replaced by its digest.
        FEN_CYCLES(12);
        r[0] = fen::Ld32(r, r[9] + kSpecContext);
        FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[9] + kSpecInit), 1);
        r[0] = fen::Ld32(r, r[9] + kSpecContext);
        r[1] = r[7];
        r[2] = r[8];
        FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[9] + kSpecUpdate), 2);
        r[0] = fen::Ld32(r, r[9] + kSpecContext);
        r[1] = r[fen::SP] + 128;
        FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[9] + kSpecFinal), 3);
        r[7] = r[fen::SP] + 128;
        r[8] = fen::Ld32(r, r[9] + kSpecDigestLength);
    }
    r[2] = 0;
    for (; static_cast<s32>(r[2]) < static_cast<s32>(r[8]); r[2]++) {
        FEN_CYCLES(6);
        fen::St8(r, r[fen::SP] + 64 + r[2], fen::Ld8(r, r[7] + r[2]) ^ 0x36);
    }
    for (; static_cast<s32>(r[2]) < static_cast<s32>(fen::Ld32(r, r[9] + kSpecBlockLength)); r[2]++) {
        FEN_CYCLES(5);
        fen::St8(r, r[fen::SP] + 64 + r[2], 0x36);
    }
    FEN_CYCLES(16);
    r[0] = fen::Ld32(r, r[9] + kSpecContext);
    FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[9] + kSpecInit), 4);
    r[0] = fen::Ld32(r, r[9] + kSpecContext);
    r[1] = r[fen::SP] + 64;
    r[2] = fen::Ld32(r, r[9] + kSpecBlockLength);
    FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[9] + kSpecUpdate), 5);
    r[0] = fen::Ld32(r, r[9] + kSpecContext);
    r[1] = r[5];
    r[2] = r[6];
    FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[9] + kSpecUpdate), 6);
    r[0] = fen::Ld32(r, r[9] + kSpecContext);
    r[1] = fen::Ld32(r, r[9] + kSpecInnerDigest);
    FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[9] + kSpecFinal), 7);
    r[2] = 0;
    for (; static_cast<s32>(r[2]) < static_cast<s32>(r[8]); r[2]++) {
        FEN_CYCLES(6);
        fen::St8(r, r[fen::SP] + r[2], fen::Ld8(r, r[7] + r[2]) ^ 0x5C);
    }
    for (; static_cast<s32>(r[2]) < static_cast<s32>(fen::Ld32(r, r[9] + kSpecBlockLength)); r[2]++) {
        FEN_CYCLES(5);
        fen::St8(r, r[fen::SP] + r[2], 0x5C);
    }
    FEN_CYCLES(16);
    r[0] = fen::Ld32(r, r[9] + kSpecContext);
    FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[9] + kSpecInit), 8);
    r[0] = fen::Ld32(r, r[9] + kSpecContext);
    r[1] = r[fen::SP];
    r[2] = fen::Ld32(r, r[9] + kSpecBlockLength);
    FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[9] + kSpecUpdate), 9);
    r[0] = fen::Ld32(r, r[9] + kSpecContext);
    r[1] = fen::Ld32(r, r[9] + kSpecInnerDigest);
    r[2] = fen::Ld32(r, r[9] + kSpecDigestLength);
    FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[9] + kSpecUpdate), 10);
    r[0] = fen::Ld32(r, r[9] + kSpecContext);
    r[1] = r[4];
    FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[9] + kSpecFinal), 11);
    FEN_CYCLES(3);
    r[fen::SP] += 192;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// SHA-1 compression of consecutive 64-byte blocks; the message window sits twice on the stack.
FEN_FUNC(SysSha1Block) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 128;
    const u32 mask = fen::Ld32(r, 0x02080C5C);
    const u32 constants[4] = {fen::Ld32(r, 0x02080C60), fen::Ld32(r, 0x02080C64), fen::Ld32(r, 0x02080C68),
                              fen::Ld32(r, 0x02080C6C)};
    do {
        FEN_CYCLES(24);
        for (u32 t = 0; t < 16; t++) {
            r[3] = LoadBigEndian(r, r[1] + 4 * t, mask);
            fen::St32(r, r[fen::SP] + 4 * t, r[3]);
            fen::St32(r, r[fen::SP] + 64 + 4 * t, r[3]);
        }
        r[4] = fen::Ld32(r, r[0] + 0);
        r[5] = fen::Ld32(r, r[0] + 4);
        r[6] = fen::Ld32(r, r[0] + 8);
        r[7] = fen::Ld32(r, r[0] + 12);
        r[8] = fen::Ld32(r, r[0] + 16);
        for (u32 t = 0; t < 80; t++) {
            if (t % 4 == 0) FEN_CYCLES(44);
            // The window slot of step t; from step 16 on it is refilled from the schedule.
            const u32 slot = r[fen::SP] + 4 * (t & 15);
            if (t >= 16) {
                const u32 w = fen::Ld32(r, slot + 4 * 13) ^ fen::Ld32(r, slot + 4 * 8) ^ fen::Ld32(r, slot + 4 * 2) ^
                              fen::Ld32(r, slot);
                fen::St32(r, slot, fen::Ror(w, 31));
                fen::St32(r, slot + 64, fen::Ror(w, 31));
            }
            u32 fn;
            if (t < 20)
                fn = (r[5] & r[6]) | (~r[5] & r[7]);
            else if (t < 40 || t >= 60)
                fn = r[5] ^ r[6] ^ r[7];
            else
                fn = (r[5] & r[6]) | (r[5] & r[7]) | (r[6] & r[7]);
            r[9] = fen::Ror(r[4], 27) + fn + r[8] + fen::Ld32(r, slot) + constants[t / 20];
            r[8] = r[7];
            r[7] = r[6];
            r[6] = fen::Ror(r[5], 2);
            r[5] = r[4];
            r[4] = r[9];
        }
        fen::St32(r, r[0] + 0, fen::Ld32(r, r[0] + 0) + r[4]);
        fen::St32(r, r[0] + 4, fen::Ld32(r, r[0] + 4) + r[5]);
        fen::St32(r, r[0] + 8, fen::Ld32(r, r[0] + 8) + r[6]);
        fen::St32(r, r[0] + 12, fen::Ld32(r, r[0] + 12) + r[7]);
        fen::St32(r, r[0] + 16, fen::Ld32(r, r[0] + 16) + r[8]);
        r[2] -= 64;
        r[1] += 64;
    } while (static_cast<s32>(r[2]) > 0);
    r[fen::SP] += 128;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
