// Base64: an encoder with three variants for value 62, value 63 and the
// padding, and a decoder of the standard alphabet that reports only a
// destination too small.
#include "game/overlays/ov00/connection_manager/driver_layer/common.h"

using namespace ov00;

namespace {
constexpr u32 kVariant1TablePool = 0x022F5AB4, kVariant2TablePool = 0x022F5AB8, kVariantOtherTablePool = 0x022F5ABC;
} // namespace

// (source, destination, length, variant): 4 characters per 3 bytes and a zero.
FEN_FUNC(Base64Encode) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[9] = r[1];
    r[7] = fen::Ld32(r, r[3] == 1 ? kVariant1TablePool : r[3] == 2 ? kVariant2TablePool : kVariantOtherTablePool);
    for (r[8] = r[6]; static_cast<fen::s32>(r[8]) > 0; r[8] -= 3) {
        FEN_CYCLES(6);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = static_cast<fen::s32>(r[8]) < 3 ? r[8] : 3;
        FEN_CALL(Base64SplitGroup);
        r[4] += 3;
        r[5] += 4;
    }
    FEN_CYCLES(6);
    // r5 = the end; padding from end - 2 (one byte left over) or end - 1 (two).
    u32 rem = 0;
    if (static_cast<fen::s32>(r[6]) > 0) fen::DivU32(r[6], 3, &rem);
    const u32 padding = rem == 1 ? r[5] - 2 : rem == 2 ? r[5] - 1 : r[5];
    fen::St8(r, r[5], 0);
    for (r[0] = r[5]; r[0] != r[9];) {
        FEN_CYCLES(6);
        r[0]--;
        const u32 v = fen::Ld8(r, r[0]);
        u32 c;
        if (r[0] >= padding)
            c = fen::Ld8(r, r[7] + 2);
        else if (v <= 25)
            c = v + 65;
        else if (v <= 51)
            c = v + 71;
        else if (v <= 61)
            c = v - 4;
        else if (v == 62)
            c = fen::Ld8(r, r[7]);
        else
            c = fen::Ld8(r, r[7] + 1);
        fen::St8(r, r[0], c);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// (character): its six-bit value, 0 for the padding, -1 outside the alphabet.
FEN_FUNC(Base64CharValue) {
    FEN_CYCLES(6);
    const u32 c = r[0] & 0xFF;
    if (c >= 'A' && c <= 'Z')
        r[0] = c - 'A';
    else if (c >= 'a' && c <= 'z')
        r[0] = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
        r[0] = c - '0' + 52;
    else if (c == '+')
        r[0] = 62;
    else if (c == '/')
        r[0] = 63;
    else if (c == '=')
        r[0] = 0;
    else
        r[0] = ~0u;
    FEN_RETURN_LR();
}

namespace {
// The accumulator of `count` characters from r4 + r6 into r8.
fen::Flow Group(fen::Frame& f, u32* r, u32 count, u32 nth) {
    r[8] = 0;
    for (u32 k = 0; k < count; k++) {
        FEN_CYCLES(6);
        r[0] = fen::Ld8(r, r[4] + r[6] + k);
        FEN_CALL_NTH(Base64CharValue, nth);
        r[8] |= fen::Lsl(r[0], 18 - 6 * k);
    }
    return fen::Flow::Next;
}
} // namespace

// (text, destination, length, capacity): (3 x length) >> 2 bytes, or -1.
FEN_FUNC(Base64Decode) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[2];
    r[9] = (3 * r[7]) >> 2;
    if (r[3] < r[9]) {
        r[0] = ~0u;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    for (r[6] = 0; r[6] < (r[7] & ~3u); r[6] += 4) {
        FEN_DO(Group(f, r, 4, 1));
        for (u32 k = 0; k < 3; k++) fen::St8(r, r[5]++, fen::Lsr(r[8], 16 - 8 * k) & 0xFF);
    }
    FEN_CYCLES(4);
    if ((r[7] & 3) != 0) {
        const u32 rest = r[7] & 3;
        FEN_DO(Group(f, r, rest, 2));
        for (u32 k = 0; k < (3 * rest) >> 2; k++) fen::St8(r, r[5]++, fen::Lsr(r[8], 16 - 8 * k) & 0xFF);
    }
    r[0] = r[9];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
