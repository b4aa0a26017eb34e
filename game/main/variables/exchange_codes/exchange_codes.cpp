// Exchange codes: records carried between consoles as strings of characters of
// 5 bits each, with a checksum, a keystream over the payload and a permuted
// character order; and two block permutations of the same module.
#include "game/declarations/main.h"
#include "game/main/variables/shared_layout.h"

namespace {
using namespace smalltables;
constexpr u32 kBadChar = 0xFF, kCodeBits = 5;
constexpr u32 kLongChars = 54, kLongPayload = 32, kShortChars = 34, kShortPayload = 17, kShortHeader = 4;
constexpr u32 kBlock = 32;

// Stack frame of the encoders and decoders: stream, packed bytes, characters, output.
constexpr u32 kFrameStream = 0, kFramePacked = 16, kFrameChars = 52, kFrameOut = 108, kFrameSize = 164;

u32 PackedBytes(u32 n) {
    const u32 bits = kCodeBits * n;
    return (bits >> 3) + ((bits & 7) != 0 ? 1 : 0);
}
void ZeroBytes(u32* r, u32 at, u32 n) {
    for (u32 i = 0; i < n; i++) fen::St8(r, at + i, 0);
}
// Takes n characters of a code into `chars` in packing order: character i
// stands at position order[i] of the code.
void CharsFromCode(u32* r, u32 code, u32 copy, u32 chars, u32 orderPool, u32 n) {
    for (u32 i = 0; i < n; i++) fen::St8(r, copy + i, fen::Ld8(r, code + i));
    const u32 order = fen::Ld32(r, orderPool);
    for (u32 i = 0; i < n; i++) {
        FEN_CYCLES(5);
        fen::St8(r, chars + i, fen::Ld8(r, copy + fen::Ld8(r, order + i)));
    }
}
// Places n characters in code order through `out` and copies them to the destination.
void CodeFromChars(u32* r, u32 chars, u32 out, u32 dst, u32 orderPool, u32 n) {
    const u32 order = fen::Ld32(r, orderPool);
    for (u32 i = 0; i < n; i++) {
        FEN_CYCLES(5);
        fen::St8(r, out + fen::Ld8(r, order + i), fen::Ld8(r, chars + i));
    }
    for (u32 i = 0; i < n; i++) fen::St8(r, dst + i, fen::Ld8(r, out + i));
}
// The 8-bit sum of the long code over its unscrambled payload.
u32 LongSum(u32* r, u32 payload) {
    u32 sum = 0;
    for (u32 i = 1; i <= kLongPayload; i++) sum += (i & 0xFF) + fen::Ld8(r, payload + i - 1);
    return sum & 0xFF;
}
} // namespace

// Turns n characters into packed 5-bit codes; 0 on a character outside the alphabet.
FEN_FUNC(Code5Pack) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 112;
    const u32 stream = r[fen::SP], packed = r[fen::SP] + 16, codes = r[fen::SP] + 52;
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    ZeroBytes(r, packed, kShortChars);
    const u32 map = fen::Ld32(r, 0x0204DB04);
    for (u32 i = 0; i < r[6]; i++) {
        FEN_CYCLES(6);
        const u32 c = fen::Ld8(r, map + fen::Ld8(r, r[4] + i));
        if (c == kBadChar) {
            r[0] = 0;
            r[fen::SP] += 112;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
        fen::St8(r, codes + i, c);
    }
    FEN_CYCLES(5);
    r[7] = PackedBytes(r[6]);
    r[0] = stream, r[1] = packed, r[2] = r[7];
    FEN_CALL(BitStreamInitClear);
    for (r[8] = 0; r[8] < r[6]; r[8]++) {
        FEN_CYCLES(4);
        r[0] = stream, r[1] = codes + r[8], r[2] = kCodeBits;
        FEN_CALL(BitStreamWriteBits);
    }
    FEN_CYCLES(3);
    r[0] = r[5], r[1] = packed, r[2] = r[7];
    FEN_CALL(MemCopy8);
    FEN_CYCLES(2);
    r[0] = 1;
    r[fen::SP] += 112;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Turns packed 5-bit codes into n characters.
FEN_FUNC(Code5Unpack) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 20;
    const u32 stream = r[fen::SP], code = r[fen::SP] + 16;
    r[4] = r[0], r[6] = r[2];
    r[0] = stream, r[2] = PackedBytes(r[6]);
    FEN_CALL(BitStreamInit);
    for (r[7] = 0; r[7] < r[6]; r[7]++) {
        FEN_CYCLES(4);
        r[0] = stream, r[1] = code, r[2] = kCodeBits;
        FEN_CALL(BitStreamReadBits);
        FEN_CYCLES(4);
        fen::St8(r, r[4] + r[7], fen::Ld8(r, fen::Ld32(r, 0x0204DB9C) + fen::Ld8(r, code)));
    }
    FEN_CYCLES(2);
    r[fen::SP] += 20;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Reads a state entry from a 54-character code; 0 on a bad character or sum.
FEN_FUNC(LongCodeDecode) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kFrameSize;
    r[4] = r[0], r[5] = r[1];
    const u32 sp = r[fen::SP], packed = sp + kFramePacked, chars = sp + kFrameChars, copy = sp + kFrameOut;
    CharsFromCode(r, r[4], copy, chars, 0x0204DC9C, kLongChars);
    FEN_CYCLES(4);
    r[0] = chars, r[1] = packed, r[2] = kLongChars;
    FEN_CALL(Code5Pack);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += kFrameSize;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = fen::Ld8(r, packed), r[1] = packed + 1, r[2] = kLongPayload;
    FEN_CALL(CodeDescramble);
    FEN_CYCLES(70);
    if (LongSum(r, packed + 1) != fen::Ld8(r, packed)) {
        r[0] = 0;
        r[fen::SP] += kFrameSize;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = sp + kFrameStream, r[1] = packed + 1, r[2] = kLongPayload;
    FEN_CALL(BitStreamInit);
    FEN_CYCLES(2);
    r[0] = sp + kFrameStream, r[1] = r[5];
    FEN_CALL(StateEntryReadCompact);
    FEN_CYCLES(2);
    r[0] = sp + kFrameStream;
    FEN_CALL(BitStreamEnd);
    FEN_CYCLES(2);
    r[0] = 1;
    r[fen::SP] += kFrameSize;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Writes a state entry as a 54-character code.
FEN_FUNC(LongCodeEncode) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kFrameSize;
    r[4] = r[0], r[5] = r[1];
    const u32 sp = r[fen::SP], packed = sp + kFramePacked, chars = sp + kFrameChars, out = sp + kFrameOut;
    ZeroBytes(r, packed, kShortChars);
    r[0] = sp + kFrameStream, r[1] = packed + 1, r[2] = kLongPayload;
    FEN_CALL(BitStreamInitClear);
    FEN_CYCLES(2);
    r[0] = sp + kFrameStream, r[1] = r[5];
    FEN_CALL(StateEntryWriteCompact);
    FEN_CYCLES(2);
    r[0] = sp + kFrameStream;
    FEN_CALL(BitStreamEnd);
    FEN_CYCLES(70);
    fen::St8(r, packed, LongSum(r, packed + 1));
    r[0] = fen::Ld8(r, packed), r[1] = packed + 1, r[2] = kLongPayload;
    FEN_CALL(CodeScramble);
    FEN_CYCLES(3);
    r[0] = chars, r[1] = packed, r[2] = kLongChars;
    FEN_CALL(Code5Unpack);
    CodeFromChars(r, chars, out, r[4], 0x0204DD7C, kLongChars);
    FEN_CYCLES(2);
    r[fen::SP] += kFrameSize;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Reads a scene record from a 34-character code; 0 on a bad character or CRC.
FEN_FUNC(ShortCodeDecode) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kFrameSize;
    r[4] = r[0], r[5] = r[1];
    const u32 sp = r[fen::SP], packed = sp + kFramePacked, chars = sp + kFrameChars, copy = sp + kFrameOut;
    CharsFromCode(r, r[4], copy, chars, 0x0204DE74, kShortChars);
    FEN_CYCLES(4);
    r[0] = chars, r[1] = packed, r[2] = kShortChars;
    FEN_CALL(Code5Pack);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += kFrameSize;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = fen::Ld8(r, packed), r[1] = packed + kShortHeader, r[2] = kShortPayload;
    FEN_CALL(CodeDescramble);
    FEN_CYCLES(3);
    r[0] = packed + kShortHeader, r[1] = kShortPayload;
    FEN_CALL(Crc32Buffer);
    FEN_CYCLES(3);
    if (r[0] != fen::Ld32(r, packed)) {
        r[0] = 0;
        r[fen::SP] += kFrameSize;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = sp + kFrameStream, r[1] = packed + kShortHeader, r[2] = kShortPayload;
    FEN_CALL(BitStreamInit);
    FEN_CYCLES(3);
    r[0] = sp + kFrameStream, r[1] = r[5], r[2] = 1;
    FEN_CALL(Entry32Read);
    FEN_CYCLES(2);
    r[0] = sp + kFrameStream;
    FEN_CALL(BitStreamEnd);
    FEN_CYCLES(2);
    r[0] = 1;
    r[fen::SP] += kFrameSize;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Writes a scene record as a 34-character code.
FEN_FUNC(ShortCodeEncode) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kFrameSize;
    r[4] = r[0], r[5] = r[1];
    const u32 sp = r[fen::SP], packed = sp + kFramePacked, chars = sp + kFrameChars, out = sp + kFrameOut;
    ZeroBytes(r, packed, 22);
    r[0] = sp + kFrameStream, r[1] = packed + kShortHeader, r[2] = kShortPayload;
    FEN_CALL(BitStreamInitClear);
    FEN_CYCLES(3);
    r[0] = sp + kFrameStream, r[1] = r[5], r[2] = 1;
    FEN_CALL(Entry32Write);
    FEN_CYCLES(2);
    r[0] = sp + kFrameStream;
    FEN_CALL(BitStreamEnd);
    FEN_CYCLES(3);
    r[0] = packed + kShortHeader, r[1] = kShortPayload;
    FEN_CALL(Crc32Buffer);
    FEN_CYCLES(3);
    fen::St32(r, packed, r[0]);
    r[0] = fen::Ld8(r, packed), r[1] = packed + kShortHeader, r[2] = kShortPayload;
    FEN_CALL(CodeScramble);
    FEN_CYCLES(3);
    r[0] = chars, r[1] = packed, r[2] = kShortChars;
    FEN_CALL(Code5Unpack);
    CodeFromChars(r, chars, out, r[4], 0x0204DF50, kShortChars);
    FEN_CYCLES(2);
    r[fen::SP] += kFrameSize;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Spreads each 32-byte block over the positions of the pool's permutation.
FEN_FUNC(Block32Shuffle) {
    FEN_CYCLES(4);
    if ((r[2] & (kBlock - 1)) != 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    const u32 perm = fen::Ld32(r, 0x0204DFAC);
    for (u32 b = 0; b < r[2]; b += kBlock)
        for (u32 j = 0; j < kBlock; j++) {
            FEN_CYCLES(6);
            fen::St8(r, r[0] + b + fen::Ld8(r, perm + j), fen::Ld8(r, r[1] + b + j));
        }
    r[0] = 1;
    FEN_RETURN_LR();
}

// Gathers each 32-byte block back through the pool's inverse permutation.
FEN_FUNC(Block32Unshuffle) {
    FEN_CYCLES(4);
    if ((r[2] & (kBlock - 1)) != 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    const u32 perm = fen::Ld32(r, 0x0204E028);
    for (u32 b = 0; b < r[2]; b += kBlock)
        for (u32 j = 0; j < kBlock; j++) {
            FEN_CYCLES(6);
            fen::St8(r, r[0] + b + j, fen::Ld8(r, r[1] + b + fen::Ld8(r, perm + j)));
        }
    r[0] = 1;
    FEN_RETURN_LR();
}
