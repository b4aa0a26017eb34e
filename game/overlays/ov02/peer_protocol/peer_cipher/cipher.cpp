// The three transforms of the peer datagrams: the two-round swap-and-XOR
// scramble of the header's identity (its own inverse), the RC4-style body
// cipher whose permutation is as long as the body, keyed with the body's
// 2-byte prefix and the peer's identity, and the check byte, the low byte
// of a reflected CRC-32 over the plaintext.
#include "game/declarations/hooks.h"
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kEncryptKeyPool = 0x0232FA2C, kEncryptKeyIdentityPool = 0x0232FA30, kDecryptKeyPool = 0x0232FAB4,
              kDecryptKeyIdentityPool = 0x0232FAB8, kCryptStartPool = 0x0232FB48, kCrcTablePool = 0x0232FBB0,
              kCrcPolynomialPool = 0x0232FC20, kEncodeIdentityPool = 0x0232F8F4;
// TlibStreamState, on the caller's stack.
constexpr u32 kStreamI = 0, kStreamJ = 4, kStreamS = 8, kStreamN = 12, kStreamBytes = 16;
constexpr u32 kErrorNoMemory = 2, kErrorCheckByte = 18, kBodyPrefix = 2, kBodyCipher = 4;

// Half a length, the signed division by 2 of the Thumb code (toward zero).
u32 Half(u32 n) { return fen::Asr(n + fen::Lsr(n, 31), 1); }
bool Below(u32 a, u32 b) { return static_cast<s32>(a) < static_cast<s32>(b); }

// r0 mod r1 through the division hook, into r0.
fen::Flow ModU(fen::Frame& f, u32* r, u32 a, u32 n, u32 nth) {
    r[0] = a;
    r[1] = n;
    FEN_CALL_NTH(HookDivU32, nth);
    r[0] = r[1];
    return fen::Flow::Next;
}

fen::Flow Copy(fen::Frame& f, u32* r, u32 dst, u32 src, u32 count, u32 nth) {
    r[0] = dst;
    r[1] = src;
    r[2] = count;
    FEN_CALL_NTH(TlibMemCopy, nth);
    return fen::Flow::Next;
}

// The key buffer (prefix, then the identity) and the stream set up over S, both
// ciphering directions alike: st on the stack at r[SP], S in r6, n in r5.
fen::Flow KeyStream(fen::Frame& f, u32* r, u32 keyPool, u32 keyIdentityPool, u32 prefix, u32 id, u32 idLength,
                    u32 nth) {
    FEN_DO(Copy(f, r, fen::Ld32(r, keyPool), prefix, kBodyPrefix, nth));
    FEN_DO(Copy(f, r, fen::Ld32(r, keyIdentityPool), id, idLength, nth + 1));
    FEN_CYCLES(6);
    fen::St32(r, r[fen::SP] + kStreamS, r[6]);
    r[0] = r[fen::SP];
    r[1] = fen::Ld32(r, keyPool);
    r[2] = idLength + 2;
    r[3] = r[5];
    FEN_CALL(TlibStreamKeySetup);
    return fen::Flow::Next;
}
} // namespace

// Enciphers n plaintext bytes behind a fresh random 2-byte prefix, keeping the
// plaintext's check byte for the header.
FEN_FUNC(TlibBodyEncrypt) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kStreamBytes + 8;
    r[4] = r[0];
    r[7] = r[1];
    r[5] = r[2];
    fen::St32(r, r[fen::SP] + kStreamBytes, r[3]);
    r[1] = r[5];
    FEN_CALL(TlibCheckByte);
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, r[fen::SP] + kStreamBytes), r[0]);
    r[0] = r[5];
    FEN_CALL(TlibCallAlloc);
    FEN_CYCLES(3);
    r[6] = r[0];
    if (r[6] == 0) {
        r[0] = ~0u;
        r[fen::SP] += kStreamBytes + 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CALL(TlibRandom16);
    FEN_CYCLES(3);
    fen::St16(r, r[fen::SP] + kStreamBytes + 4, r[0]);
    FEN_DO(Copy(f, r, fen::InArg(r, f, 0), r[fen::SP] + kStreamBytes + 4, kBodyPrefix, 1));
    FEN_DO(KeyStream(f, r, kEncryptKeyPool, kEncryptKeyIdentityPool, fen::InArg(r, f, 0), fen::InArg(r, f, 1),
                     fen::InArg(r, f, 2), 2));
    FEN_CYCLES(5);
    r[0] = r[fen::SP];
    r[1] = r[7];
    r[2] = r[4];
    r[3] = r[5];
    FEN_CALL(TlibStreamCrypt);
    r[0] = r[6];
    FEN_CALL(TlibCallFree);
    FEN_CYCLES(3);
    r[0] = 0;
    r[fen::SP] += kStreamBytes + 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Deciphers n bytes into dst and tests them against the header's check byte
// (error 18 when it differs; dst keeps what came out either way).
FEN_FUNC(TlibBodyDecrypt) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kStreamBytes + 8;
    r[4] = r[0];
    r[7] = r[1];
    r[5] = r[2];
    fen::St32(r, r[fen::SP] + kStreamBytes, r[3]);
    r[0] = r[5];
    FEN_CALL(TlibCallAlloc);
    FEN_CYCLES(3);
    r[6] = r[0];
    if (r[6] == 0) {
        r[0] = kErrorNoMemory;
        FEN_CALL_NTH(TlibLastErrorSet, 1);
        r[0] = ~0u;
        r[fen::SP] += kStreamBytes + 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_DO(KeyStream(f, r, kDecryptKeyPool, kDecryptKeyIdentityPool, fen::InArg(r, f, 0), fen::InArg(r, f, 1),
                     fen::InArg(r, f, 2), 1));
    FEN_CYCLES(5);
    r[0] = r[fen::SP];
    r[1] = r[7];
    r[2] = r[4];
    r[3] = r[5];
    FEN_CALL(TlibStreamCrypt);
    r[0] = r[7];
    r[1] = r[5];
    FEN_CALL(TlibCheckByte);
    FEN_CYCLES(4);
    if (r[0] != fen::Ld32(r, r[fen::SP] + kStreamBytes)) {
        r[0] = kErrorCheckByte;
        FEN_CALL_NTH(TlibLastErrorSet, 2);
        r[0] = r[6];
        FEN_CALL_NTH(TlibCallFree, 1);
        r[0] = ~0u;
        r[fen::SP] += kStreamBytes + 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = r[6];
    FEN_CALL_NTH(TlibCallFree, 2);
    FEN_CYCLES(2);
    r[0] = 0;
    r[fen::SP] += kStreamBytes + 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The permutation of n entries mixed with the key (RC4's set-up with the
// sum taken modulo n).
FEN_FUNC(TlibStreamKeySetup) {
    FEN_CYCLES(10);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 16;
    fen::St32(r, r[0] + kStreamI, 0);
    fen::St32(r, r[0] + kStreamJ, 0);
    fen::St32(r, r[0] + kStreamN, r[3]);
    r[4] = fen::Ld32(r, r[0] + kStreamS);
    r[5] = r[3];
    fen::St32(r, r[fen::SP], r[1]);
    fen::St32(r, r[fen::SP] + 4, r[2]);
    for (r[6] = 0; r[6] < r[5]; r[6]++) {
        FEN_CYCLES(4);
        fen::St8(r, r[4] + r[6], r[6] & 0xFF);
    }
    r[7] = 0;                        // j
    fen::St32(r, r[fen::SP] + 8, 0); // the key index
    for (r[6] = 0; r[6] < r[5]; r[6]++) {
        FEN_CYCLES(12);
        r[0] = r[7] + fen::Ld8(r, fen::Ld32(r, r[fen::SP]) + fen::Ld32(r, r[fen::SP] + 8)) + fen::Ld8(r, r[4] + r[6]);
        FEN_DO(ModU(f, r, r[0], r[5], 1));
        FEN_CYCLES(14);
        r[7] = r[0];
        r[0] = fen::Ld8(r, r[4] + r[6]);
        fen::St8(r, r[4] + r[6], fen::Ld8(r, r[4] + r[7]));
        fen::St8(r, r[4] + r[7], r[0]);
        r[3] = fen::Ld32(r, r[fen::SP] + 8) + 1;
        if (!Below(r[3], fen::Ld32(r, r[fen::SP] + 4))) r[3] = 0;
        fen::St32(r, r[fen::SP] + 8, r[3]);
    }
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}

// XORs n bytes with the key stream (the same call enciphers and deciphers).
FEN_FUNC(TlibStreamCrypt) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    for (r[3] = fen::Ld32(r, kCryptStartPool); r[3] < r[7]; r[3]++) {
        FEN_CYCLES(10);
        fen::Push(r, kR3);
        r[0] = r[4];
        FEN_CALL(TlibStreamNextByte);
        fen::Pop(r, kR3);
        fen::St8(r, r[5] + r[3], fen::Ld8(r, r[6] + r[3]) ^ r[0]);
    }
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}

// The next key-stream byte; both indices are cut to 8 bits after the remainder.
FEN_FUNC(TlibStreamNextByte) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kStreamS);
    r[6] = fen::Ld32(r, r[4] + kStreamN);
    FEN_DO(ModU(f, r, fen::Ld32(r, r[4] + kStreamI) + 1, r[6], 1));
    FEN_CYCLES(6);
    r[7] = r[0] & 0xFF; // i
    r[2] = fen::Ld8(r, r[5] + r[7]);
    fen::Push(r, kR2);
    FEN_DO(ModU(f, r, fen::Ld32(r, r[4] + kStreamJ) + fen::Ld8(r, r[5] + r[7]), r[6], 2));
    FEN_CYCLES(14);
    fen::Pop(r, kR2);
    r[3] = r[0] & 0xFF; // j
    r[1] = fen::Ld8(r, r[5] + r[3]);
    fen::St32(r, r[4] + kStreamI, r[7]);
    fen::St32(r, r[4] + kStreamJ, r[3]);
    fen::St8(r, r[5] + r[3], r[2]);
    fen::St8(r, r[5] + r[7], r[1]);
    FEN_DO(ModU(f, r, r[2] + r[1], r[6], 3));
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, r[5] + r[0]);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The check byte: the low byte of the CRC-32 of the data (table rebuilt each time).
FEN_FUNC(TlibCheckByte) {
    FEN_CYCLES(7);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, fen::Ld32(r, kCrcTablePool));
    r[2] = r[1];
    r[1] = r[0];
    r[0] = ~0u;
    r[3] = 0;
    FEN_CALL(TlibCrc32Update);
    FEN_CYCLES(3);
    r[0] = ~r[0] & 0xFF;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}

// Runs the table-driven reflected CRC over the data, building the table first when asked.
FEN_FUNC(TlibCrc32Update) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = fen::InArg(r, f, 0);
    if (r[3] == 0) {
        r[0] = 0;
        r[1] = r[7];
        FEN_CALL(TlibCrc32TableBuild);
    }
    for (r[3] = 0; Below(r[3], r[6]); r[3]++) {
        FEN_CYCLES(11);
        r[4] = fen::Ld32(r, r[7] + 4 * ((r[4] ^ fen::Ld8(r, r[5] + r[3])) & 0xFF)) ^ fen::Lsr(r[4], 8);
    }
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The 256 CRC table entries for the image's polynomial.
FEN_FUNC(TlibCrc32TableBuild) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kCrcPolynomialPool);
    for (r[2] = 0; r[2] < 256; r[2]++) {
        FEN_CYCLES(6);
        r[0] = r[2];
        for (r[3] = 0; r[3] < 8; r[3]++) {
            FEN_CYCLES(6);
            r[0] = (r[0] & 1) != 0 ? fen::Lsr(r[0], 1) ^ r[4] : fen::Lsr(r[0], 1);
        }
        fen::St32(r, r[1] + 4 * r[2], r[0]);
    }
    FEN_POP_RETURN(kR4);
}

// Scrambles (and so unscrambles) the identity bytes in two keyed rounds.
FEN_FUNC(TlibIdentityScramble) {
    FEN_CYCLES(10);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[1];
    fen::St32(r, r[fen::SP] + 8, r[2]);
    fen::St32(r, r[fen::SP] + 12, r[3]);
    r[0] = Half(r[5]);
    FEN_CALL_NTH(TlibCallAlloc, 1);
    FEN_CYCLES(3);
    r[6] = r[0];
    if (r[6] == 0) {
        r[0] = ~0u;
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
    }
    r[0] = r[5];
    FEN_CALL_NTH(TlibCallAlloc, 2);
    FEN_CYCLES(3);
    r[7] = r[0];
    if (r[7] == 0) {
        r[0] = r[6];
        FEN_CALL_NTH(TlibCallFree, 1);
        r[0] = ~0u;
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
    }
    for (u32 round = 0; round < 2; round++) {
        FEN_CYCLES(12);
        fen::OutArg(r, 0, fen::Ld32(r, r[fen::SP] + 12));
        r[0] = round;
        r[1] = r[6];
        r[2] = r[5];
        r[3] = fen::Ld32(r, r[fen::SP] + 8);
        FEN_CALL(TlibScrambleMask);
        r[0] = r[6];
        r[1] = r[4];
        r[2] = r[5];
        FEN_CALL(TlibScrambleXorHalf);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[7];
        FEN_CALL(TlibSwapHalves);
    }
    r[0] = r[6];
    FEN_CALL_NTH(TlibCallFree, 2);
    r[0] = r[7];
    FEN_CALL_NTH(TlibCallFree, 3);
    FEN_CYCLES(2);
    r[0] = 0;
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}

// The mask of one round: j XOR the key, the key walked from the round's index.
FEN_FUNC(TlibScrambleMask) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[1];
    r[5] = Half(r[2]);
    r[6] = r[3];
    r[7] = fen::InArg(r, f, 0);
    r[1] = r[7];
    FEN_CALL(HookDivS32);
    FEN_CYCLES(3);
    r[3] = r[1]; // k
    for (r[2] = 0; Below(r[2], r[5]); r[2]++) {
        FEN_CYCLES(11);
        fen::St8(r, r[4] + r[2], (r[2] & 0xFF) ^ fen::Ld8(r, r[6] + r[3]));
        r[3]++;
        if (!Below(r[3], r[7])) r[3] = 0;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// XORs the mask into the second half of the buffer.
FEN_FUNC(TlibScrambleXorHalf) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[2] = Half(r[2]);
    r[4] = r[1] + r[2];
    for (r[3] = 0; Below(r[3], r[2]); r[3]++) {
        FEN_CYCLES(8);
        fen::St8(r, r[4] + r[3], fen::Ld8(r, r[4] + r[3]) ^ fen::Ld8(r, r[0] + r[3]));
    }
    FEN_POP_RETURN(kR4);
}

// Swaps the two halves of the buffer through the scratch block.
FEN_FUNC(TlibSwapHalves) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = Half(r[5]);
    FEN_DO(Copy(f, r, r[6], r[4] + r[7], r[7], 1));
    FEN_DO(Copy(f, r, r[6] + r[7], r[4], r[7], 2));
    FEN_DO(Copy(f, r, r[4], r[6], r[5], 3));
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}

// A datagram body in the given mode: mode 1 ciphers it behind its length and
// key prefix (flags 1, four bytes more), any other mode copies it plain.
FEN_FUNC(TlibBodyEncode) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[1];
    r[5] = r[2];
    r[6] = r[3];
    if (r[0] != 1) {
        FEN_DO(Copy(f, r, r[4], r[5], fen::LdS16(r, r[6]), 1));
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(12);
    fen::St16(r, fen::InArg(r, f, 0), 1);
    fen::OutArg(r, 0, r[4] + kBodyPrefix);
    fen::OutArg(r, 1, fen::Ld32(r, kEncodeIdentityPool));
    fen::OutArg(r, 2, 8);
    r[0] = r[5];
    r[1] = r[4] + kBodyCipher;
    r[2] = fen::LdS16(r, r[6]);
    r[3] = fen::InArg(r, f, 1);
    FEN_CALL(TlibBodyEncrypt);
    r[0] = fen::Ld16(r, r[6]);
    FEN_CALL(TlibSwap16);
    FEN_CYCLES(5);
    fen::St16(r, r[4], r[0]);
    fen::St16(r, r[6], fen::Ld16(r, r[6]) + kBodyCipher);
    r[0] = 0;
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
