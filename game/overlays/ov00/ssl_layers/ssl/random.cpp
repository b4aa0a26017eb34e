// The SSL layer's random pool: 160 bits stirred with SHA-1, read out one
// 20-byte compression block at a time with zero bytes dropped, and advanced by
// each block plus one. Every read-hash-update of the pool runs with
// interrupts disabled, the console's exclusion between threads.
#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"

using namespace ov00;

// (data, length): pool := SHA-1(pool || data); marks the pool seeded.
FEN_FUNC(SslRandomAddEntropy) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kSha1ContextBytes + 4;
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[fen::SP];
    FEN_CALL(SslSha1Init);
    FEN_CALL(SysIrqDisable);
    r[6] = r[0];
    r[0] = r[fen::SP];
    r[1] = fen::Ld32(r, kSslPoolMixPool);
    r[2] = kSslPoolBytes;
    FEN_CALL_NTH(SslSha1Update, 1);
    r[0] = r[fen::SP];
    r[1] = r[4];
    r[2] = r[5];
    FEN_CALL_NTH(SslSha1Update, 2);
    r[0] = r[fen::SP];
    r[1] = fen::Ld32(r, kSslPoolMixPool);
    FEN_CALL(SslSha1Final);
    r[0] = r[6];
    FEN_CALL(SysIrqRestore);
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, kSslSeededWritePool), 1);
    r[fen::SP] += kSha1ContextBytes + 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (output, count): count nonzero random bytes (none for count <= 0). An
// unseeded pool is seeded once from the 64-bit congruential generator.
FEN_FUNC(SslRandomBytes) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    constexpr u32 kBlock = 0, kHash = 20, kFrame = 20 + kSha1ContextBytes;
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    if (fen::Ld8(r, fen::Ld32(r, kSslSeededReadPool)) == 0) {
        FEN_CYCLES(20);
        const u32 seed = fen::Ld32(r, kSslSeedGeneratorPool);
        const fen::u64 state = fen::u64{fen::Ld32(r, seed + 4)} << 32 | fen::Ld32(r, seed);
        const fen::u64 multiplier = fen::u64{fen::Ld32(r, seed + 12)} << 32 | fen::Ld32(r, seed + 8);
        const fen::u64 increment = fen::u64{fen::Ld32(r, seed + 20)} << 32 | fen::Ld32(r, seed + 16);
        const fen::u64 next = state * multiplier + increment;
        fen::St32(r, seed, static_cast<u32>(next));
        fen::St32(r, seed + 4, static_cast<u32>(next >> 32));
        r[0] = seed + 4;
        r[1] = 4;
        FEN_CALL(SslRandomAddEntropy);
    }
    FEN_CYCLES(4);
    if (static_cast<s32>(r[5]) <= 0) {
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    r[6] = 0;  // produced
    r[7] = 20; // block position
    while (r[6] != r[5]) {
        FEN_CYCLES(6);
        if (r[7] == 20) {
            r[0] = r[fen::SP] + kHash;
            FEN_CALL(SslSha1Init);
            FEN_CALL(SysIrqDisable);
            r[8] = r[0];
            r[0] = r[fen::SP] + kHash;
            r[1] = fen::Ld32(r, kSslPoolPool);
            r[2] = kSslPoolBytes;
            FEN_CALL(SslSha1Update);
            r[0] = r[fen::SP] + kHash;
            r[1] = r[fen::SP] + kBlock;
            FEN_CALL(SslSha1RawFinal);
            // pool := pool + block + 1, big-endian from the last byte.
            r[9] = fen::Ld32(r, kSslPoolLastPool);
            u32 carry = 1;
            for (u32 k = 0; k < kSslPoolBytes; k++) {
                FEN_CYCLES(7);
                const u32 t = fen::Ld8(r, r[9] - k) + fen::Ld8(r, r[fen::SP] + kBlock + 19 - k) + carry;
                fen::St8(r, r[9] - k, t);
                carry = t >> 8;
            }
            r[0] = r[8];
            FEN_CALL(SysIrqRestore);
            r[7] = 0;
        }
        FEN_CYCLES(6);
        const u32 byte = fen::Ld8(r, r[fen::SP] + kBlock + r[7]);
        r[7] += 1;
        if (byte != 0) {
            fen::St8(r, r[4] + r[6], byte);
            r[6] += 1;
        }
    }
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
