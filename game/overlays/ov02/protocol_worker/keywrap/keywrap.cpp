// The worker's framed channel: frames of a 16-bit type, length and byte sum
// whose bodies are messages, plain or in the AES key wrap of RFC 3394, and
// the two key-wrap drivers with their 8-byte XOR.
#include "game/declarations/hooks.h"
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kWrapIvPool = 0x02332990, kUnwrapIvPool = 0x02332B48;
constexpr u32 kFrameKeyBytes = 16, kFrameHeader = 6;
// A driver's working state below its six saved registers (424 bytes).
constexpr u32 kRoundKeys = 0, kIv = 240, kBlock = 248, kCounter = 264, kDriverFrame = 424;

u32 Swap16(u32 x) { return (fen::Lsl(x, 8) & 0xFF00) | (fen::Lsr(x, 8) & 0xFF); }
u32 Be16(u32* r, u32 at) { return Swap16(fen::Ld16(r, at)); }
void Move8(u32* r, u32 dst, u32 src) {
    for (u32 k = 0; k < 8; k++) fen::St8(r, dst + k, fen::Ld8(r, src + k));
}
u32 Slot(u32* r, u32 offset) { return r[fen::SP] + offset; }

// The byte sum of [from, to), unsigned bytes into 32 bits.
u32 ByteSum(u32* r, u32 from, u32 to) {
    u32 sum = 0;
    for (u32 a = from; a < to; a++) sum += fen::Ld8(r, a);
    return sum;
}

// The IV: the image's word stored twice.
void FormIv(u32* r, u32 pool) {
    const u32 word = fen::Ld32(r, pool);
    fen::St32(r, Slot(r, kIv), word);
    fen::St32(r, Slot(r, kIv + 4), word);
}
// t = n x j + i as 8 bytes, most significant first, into the counter slot.
fen::Flow StepCounter(fen::Frame& f, u32* r, u32 n, u32 j, u32 i) {
    r[0] = n;
    r[1] = fen::Asr(n, 31);
    r[2] = j;
    r[3] = fen::Asr(j, 31);
    FEN_CALL(HookMul64);
    FEN_CYCLES(12);
    const u32 low = r[0] + i, high = r[1] + (low < r[0] ? 1 : 0);
    for (u32 k = 0; k < 4; k++) {
        fen::St8(r, Slot(r, kCounter + k), fen::Lsr(high, 24 - 8 * k));
        fen::St8(r, Slot(r, kCounter + 4 + k), fen::Lsr(low, 24 - 8 * k));
    }
    return fen::Flow::Next;
}
// A = A XOR t, in place in the block's first half.
fen::Flow XorCounter(fen::Frame& f, u32* r) {
    r[0] = Slot(r, kBlock);
    r[1] = Slot(r, kCounter);
    r[2] = Slot(r, kBlock);
    FEN_CALL(TlibXor8);
    return fen::Flow::Next;
}
fen::Flow Copy(fen::Frame& f, u32* r, u32 dst, u32 src, u32 count) {
    r[0] = dst;
    r[1] = src;
    r[2] = count;
    FEN_CALL(MemCopy);
    return fen::Flow::Next;
}
} // namespace

// Checks a frame's byte sum; the type and body length are stored either way.
FEN_FUNC(TlibFrameCheck) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St32(r, r[1], Be16(r, r[4]));
    r[3] = Be16(r, r[4] + 2);
    fen::St32(r, r[2], r[3]);
    FEN_CYCLES(4 * (r[3] + kFrameHeader));
    const u32 sum = ByteSum(r, r[4], r[4] + kFrameHeader + r[3]);
    r[0] = (sum & 0xFFFF) == Be16(r, r[4] + kFrameHeader + r[3]) ? r[4] + kFrameHeader : 0;
    FEN_POP_RETURN(kR4);
}

// Builds a frame around a message (its header rewritten), wrapping it when a key is given.
FEN_FUNC(TlibFrameBuild) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    for (u32 k = 0; k < 8; k += 2) fen::St16(r, r[6] + k, 0);
    fen::St16(r, r[6], Swap16(r[7] - 8));
    r[0] = fen::InArg(r, f, 0);
    if (r[0] != 0) {
        fen::OutArg(r, 0, kFrameKeyBytes);
        r[3] = r[0];
        r[0] = r[4] + kFrameHeader;
        r[1] = r[6];
        r[2] = r[7];
        FEN_CALL(TlibCipherEncrypt);
        r[7] += 8;
    } else {
        FEN_DO(Copy(f, r, r[4] + kFrameHeader, r[6], r[7]));
    }
    FEN_CYCLES(12);
    for (u32 k = 0; k < kFrameHeader; k += 2) fen::St16(r, r[4] + k, 0);
    fen::St16(r, r[4], Swap16(r[5]));
    fen::St16(r, r[4] + 2, Swap16(r[7]));
    FEN_CYCLES(4 * (r[7] + kFrameHeader));
    fen::St16(r, r[4] + kFrameHeader + r[7], Swap16(ByteSum(r, r[4], r[4] + kFrameHeader + r[7]) & 0xFFFF));
    r[0] = r[7] + 8;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Opens a frame of the expected type into the output, unwrapping with a key.
FEN_FUNC(TlibFrameOpen) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[1] = r[fen::SP] + 8;
    r[2] = r[fen::SP] + 12;
    FEN_CALL(TlibFrameCheck);
    FEN_CYCLES(4);
    if (r[0] == 0 || fen::Ld32(r, r[fen::SP] + 8) != r[5]) {
        r[0] = 0;
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    if (r[7] != 0) {
        fen::OutArg(r, 0, kFrameKeyBytes);
        r[0] = r[6];
        r[1] = r[4] + kFrameHeader;
        r[2] = fen::Ld32(r, r[fen::SP] + 12);
        r[3] = r[7];
        FEN_CALL(TlibCipherDecrypt);
        FEN_CYCLES(3);
        r[0] = r[0] == 0 ? 0 : fen::Ld32(r, r[fen::SP] + 12) - 8;
    } else {
        FEN_DO(Copy(f, r, r[6], r[4] + kFrameHeader, fen::Ld32(r, r[fen::SP] + 12)));
        r[0] = fen::Ld32(r, r[fen::SP] + 12);
    }
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// RFC 3394 key wrap of m bytes into m + 8.
FEN_FUNC(TlibCipherEncrypt) {
    FEN_CYCLES(12);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kDriverFrame;
    r[4] = r[0]; // out
    r[5] = r[1]; // in
    r[6] = r[2]; // m
    r[7] = r[3]; // key
    FormIv(r, kWrapIvPool);
    const u32 klen = fen::InArg(r, f, 0);
    if ((r[6] & 7) != 0 || (klen & 7) != 0 || static_cast<s32>(fen::Asr(r[6], 3)) < 2) {
        r[0] = 0;
        r[fen::SP] += kDriverFrame;
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
    }
    r[0] = Slot(r, kRoundKeys);
    r[1] = r[7];
    r[2] = klen * 8;
    FEN_CALL(TlibAesKeySetupEnc);
    FEN_CYCLES(3);
    r[7] = r[0]; // Nr
    if (r[7] == 0) {
        r[fen::SP] += kDriverFrame;
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
    }
    FEN_DO(Copy(f, r, r[4] + 8, r[5], r[6]));
    r[6] = fen::Asr(r[6], 3); // n
    Move8(r, Slot(r, kBlock), Slot(r, kIv));
    for (u32 j = 0; j <= 5; j++) {
        for (r[5] = 1; r[5] <= r[6]; r[5]++) {
            FEN_CYCLES(20);
            Move8(r, Slot(r, kBlock + 8), r[4] + 8 * r[5]);
            r[0] = Slot(r, kRoundKeys);
            r[1] = r[7];
            r[2] = Slot(r, kBlock);
            r[3] = Slot(r, kBlock);
            FEN_CALL(TlibAesEncryptBlock);
            FEN_DO(StepCounter(f, r, r[6], j, r[5]));
            FEN_DO(XorCounter(f, r));
            Move8(r, r[4] + 8 * r[5], Slot(r, kBlock + 8));
        }
    }
    FEN_CYCLES(10);
    Move8(r, r[4], Slot(r, kBlock));
    r[0] = 1;
    r[fen::SP] += kDriverFrame;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}

// RFC 3394 key unwrap of c bytes into c - 8; 1 when the integrity block is the IV.
FEN_FUNC(TlibCipherDecrypt) {
    FEN_CYCLES(12);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kDriverFrame;
    r[4] = r[0]; // out
    r[5] = r[1]; // in
    r[6] = r[2]; // c
    r[7] = r[3]; // key
    FormIv(r, kUnwrapIvPool);
    const u32 klen = fen::InArg(r, f, 0);
    if ((r[6] & 7) != 0 || (klen & 7) != 0 || static_cast<s32>(fen::Asr(r[6], 3) - 1) < 2) {
        r[0] = 0;
        r[fen::SP] += kDriverFrame;
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
    }
    r[0] = Slot(r, kRoundKeys);
    r[1] = r[7];
    r[2] = klen * 8;
    FEN_CALL(TlibAesKeySetupDec);
    FEN_CYCLES(3);
    r[7] = r[0];
    if (r[7] == 0) {
        r[fen::SP] += kDriverFrame;
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
    }
    Move8(r, Slot(r, kBlock), r[5]);
    FEN_DO(Copy(f, r, r[4], r[5] + 8, r[6] - 8));
    r[6] = fen::Asr(r[6], 3) - 1; // n
    for (u32 j = 6; j-- > 0;) {
        for (r[5] = r[6]; r[5] >= 1; r[5]--) {
            FEN_CYCLES(20);
            FEN_DO(StepCounter(f, r, r[6], j, r[5]));
            FEN_DO(XorCounter(f, r));
            Move8(r, Slot(r, kBlock + 8), r[4] + 8 * (r[5] - 1));
            r[0] = Slot(r, kRoundKeys);
            r[1] = r[7];
            r[2] = Slot(r, kBlock);
            r[3] = Slot(r, kBlock);
            FEN_CALL(TlibAesDecryptBlock);
            Move8(r, r[4] + 8 * (r[5] - 1), Slot(r, kBlock + 8));
        }
    }
    r[0] = Slot(r, kIv);
    r[1] = Slot(r, kBlock);
    r[2] = 8;
    FEN_CALL(MemCompare);
    FEN_CYCLES(3);
    r[0] = r[0] == 0 ? 1 : 0;
    r[fen::SP] += kDriverFrame;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}

// out = a XOR b over 8 bytes (out may be a or b); r0 the last byte.
FEN_FUNC(TlibXor8) {
    FEN_CYCLES(4);
    for (r[3] = 0; r[3] < 8; r[3]++) {
        FEN_CYCLES(7);
        fen::St8(r, r[2] + r[3], fen::Ld8(r, r[0] + r[3]) ^ fen::Ld8(r, r[1] + r[3]));
    }
    r[0] = fen::Ld8(r, r[2] + 7);
    FEN_RETURN_LR();
}
