// The upper library's generator draw in a range, the base64 group pieces and
// decoder with its three alphabet variants, and the MD5 digest as hex text.
#include "game/declarations/hooks.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

using namespace ov00;
using namespace fen::regs;

namespace {
using fen::s32;

// The base64 value of character c (signed) in variant table t, or -1 for a
// character outside the alphabet.
s32 ULibBase64Value(u32* r, s32 c, u32 t) {
    if (c >= '0' && c <= '9') return c + 4;
    if (c >= 'a' && c <= 'z') return c - 71;
    if (c >= 'A' && c <= 'Z') return c - 65;
    if (c == static_cast<s32>(fen::LdS8(r, t + kB64Char62))) return 62;
    if (c == static_cast<s32>(fen::LdS8(r, t + kB64Char63))) return 63;
    return -1;
}
} // namespace

// (low, high): low + the next draw modulo (high - low); low alone, without a
// draw, when the two are equal.
FEN_FUNC(ULibRandRange) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    if (r[5] == r[4]) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CALL(ULibRandNext);
    r[1] = r[5] - r[4];
    FEN_CALL(HookDivU32);
    r[0] = r[4] + r[1];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (group of 6-bit values, output, n): n - 1 bytes for n = 2..4.
FEN_FUNC(Base64JoinGroup) {
    FEN_CYCLES(6);
    const s32 n = static_cast<s32>(r[2]);
    const u32 g0 = fen::LdS8(r, r[0]), g1 = fen::LdS8(r, r[0] + 1), g2 = fen::LdS8(r, r[0] + 2),
              g3 = fen::LdS8(r, r[0] + 3);
    if (n > 1) fen::St8(r, r[1], (g0 << 2) | fen::Asr(g1, 4));
    if (n > 2) fen::St8(r, r[1] + 1, ((g1 & 15) << 4) | fen::Asr(g2, 2));
    if (n > 3) fen::St8(r, r[1] + 2, ((g2 & 3) << 6) | g3);
    FEN_RETURN_LR();
}

// (input, group out, n 1..3): four 6-bit values, missing bytes taken as 0.
FEN_FUNC(Base64SplitGroup) {
    FEN_CYCLES(12);
    const s32 n = static_cast<s32>(r[2]);
    const u32 b0 = n > 0 ? fen::Ld8(r, r[0]) : 0, b1 = n > 1 ? fen::Ld8(r, r[0] + 1) : 0,
              b2 = n > 2 ? fen::Ld8(r, r[0] + 2) : 0;
    fen::St8(r, r[1], b0 >> 2);
    fen::St8(r, r[1] + 1, (b0 & 3) << 4 | b1 >> 4);
    fen::St8(r, r[1] + 2, (b1 & 15) << 2 | b2 >> 6);
    fen::St8(r, r[1] + 3, b2 & 0x3F);
    FEN_RETURN_LR();
}

// (text, output, length, output-length word or 0, variant): decodes up to the
// padding character, a 0 byte or the length; a bad character, or no text,
// leaves length 0 and a 0 byte at the output.
FEN_FUNC(ULibBase64Decode) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[12] = fen::InArg(r, f, 0);
    r[8] = fen::Ld32(r, r[12] == 1   ? kB64VariantChars1Pool
                        : r[12] == 2 ? kB64VariantChars2Pool
                                     : kB64VariantCharsOtherPool);
    r[9] = 0;
    bool failed = static_cast<s32>(r[6]) <= 0;
    for (r[10] = 0; !failed && static_cast<s32>(r[10]) < static_cast<s32>(r[6]); r[10]++) {
        FEN_CYCLES(10);
        const s32 c = static_cast<s32>(fen::LdS8(r, r[4] + r[10]));
        if (c == static_cast<s32>(fen::LdS8(r, r[8] + kB64Padding))) break;
        const s32 v = ULibBase64Value(r, c, r[8]);
        if (v < 0) {
            if (c == 0) break;
            failed = true;
            break;
        }
        fen::St8(r, r[fen::SP] + (r[10] & 3), static_cast<u32>(v));
        if ((r[10] & 3) == 3) {
            FEN_CYCLES(5);
            r[0] = r[fen::SP];
            r[1] = r[5] + r[9];
            r[2] = 4;
            FEN_CALL_NTH(Base64JoinGroup, 1);
            r[9] += 3;
        }
    }
    if (failed) {
        FEN_CYCLES(4);
        if (r[7] != 0) fen::St32(r, r[7], 0);
        fen::St8(r, r[5], 0);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    FEN_CYCLES(4);
    r[10] &= 3;
    if (r[10] != 0) {
        FEN_CYCLES(10);
        r[0] = r[fen::SP] + r[10];
        r[1] = fen::Ld8(r, r[8] + kB64Padding);
        r[2] = 4 - r[10];
        FEN_CALL(MemSet);
        r[0] = r[fen::SP];
        r[1] = r[5] + r[9];
        r[2] = r[10];
        FEN_CALL_NTH(Base64JoinGroup, 2);
        // A lone trailing value makes no byte: only bytes written are counted.
        r[9] += r[10] - 1;
    }
    if (r[7] != 0) fen::St32(r, r[7], r[9]);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// (data, length, output of 33 bytes): the MD5 digest as hex text.
FEN_FUNC(ULibMd5Hex) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kULibMd5ContextBytes + kULibDigestBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = r[fen::SP] + kULibDigestBytes;
    FEN_CALL(Md5InitForward);
    r[0] = r[fen::SP] + kULibDigestBytes;
    r[1] = r[4];
    r[2] = r[5];
    FEN_CALL(Md5UpdateForward);
    r[0] = r[fen::SP];
    r[1] = r[fen::SP] + kULibDigestBytes;
    FEN_CALL(Md5FinalForward);
    r[0] = r[fen::SP];
    r[1] = r[6];
    FEN_CALL(ULibHexDigest16);
    r[fen::SP] += kULibMd5ContextBytes + kULibDigestBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(ULibNop) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}
