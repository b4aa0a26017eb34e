// The service's 6-bit text form of field values: base64 grouping with its own
// characters for 62 and 63, '*' as padding and no terminator. The encoder's
// alphabet is the image's table; the decoder's inverse is fixed.
#include "game/overlays/ov00/service_client_q/request_client/svcclient.h"
#include "game/overlays/ov00/service_client_q/request_client/svcclient_layout.h"

using namespace ov00;

namespace {

constexpr u32 kPad = '*';

// The decoder's index of a character; padding and strangers count as 0.
u32 SixBits(u32 c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '.') return 62;
    if (c == '-') return 63;
    return 0;
}

} // namespace

// (source, n, destination or 0, capacity) -> characters written; the encoded
// length for destination 0; -1 when the capacity is below it.
FEN_FUNC(SvcqFieldEncode) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 8; // the 3-byte scratch group
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    const u32 thirds = fen::UMulHi(r[5], 0xAAAAAAABu) >> 1;
    r[12] = thirds * 4 + (r[5] - thirds * 3 != 0 ? 4 : 0);
    if (r[6] == 0 || r[3] < r[12]) {
        r[0] = r[6] == 0 ? r[12] : ~0u;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    r[7] = r[4]; // p
    r[8] = r[6]; // q
    r[9] = fen::Ld32(r, fen::Ld32(r, kSvcqEncodeAlphabetPool));
    while (r[7] != r[4] + r[5]) {
        FEN_CYCLES(14);
        const u32 rem = r[4] + r[5] - r[7];
        r[0] = r[fen::SP];
        r[1] = 0;
        r[2] = 3;
        FEN_CALL(SysByteFill);
        {
            const u32 remain = r[4] + r[5] - r[7];
            r[0] = r[7];
            r[1] = r[fen::SP];
            r[2] = remain < 3 ? remain : 3;
        }
        FEN_CALL(SysByteCopy);
        FEN_CYCLES(20);
        const u32 need = fen::DivU32(rem * 8 + 5, 6);
        const u32 take = rem < 3 ? rem : 3;
        const u32 b0 = fen::Ld8(r, r[fen::SP]), b1 = fen::Ld8(r, r[fen::SP] + 1), b2 = fen::Ld8(r, r[fen::SP] + 2);
        fen::St8(r, r[8], fen::Ld8(r, r[9] + (b0 >> 2)));
        fen::St8(r, r[8] + 1, need >= 2 ? fen::Ld8(r, r[9] + ((b0 & 3) << 4 | b1 >> 4)) : kPad);
        fen::St8(r, r[8] + 2, need >= 3 ? fen::Ld8(r, r[9] + ((b1 & 15) << 2 | b2 >> 6)) : kPad);
        fen::St8(r, r[8] + 3, need >= 4 ? fen::Ld8(r, r[9] + (b2 & 63)) : kPad);
        r[7] += take;
        r[8] += 4;
    }
    r[0] = r[8] - r[6];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// (text, t, destination or 0, capacity) -> bytes written; the decoded length for
// destination 0; -1 when t is not a multiple of 4 or the capacity is below it.
FEN_FUNC(SvcqFieldDecode) {
    FEN_CYCLES(8);
    if ((r[1] & 3) != 0) {
        r[0] = ~0u;
        FEN_RETURN_LR();
    }
    u32 bits = 0;
    for (u32 i = 0; i < r[1]; i++) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[0] + i) != kPad) bits += 6;
    }
    const u32 out = bits >> 3;
    if (r[2] == 0) {
        r[0] = out;
        FEN_RETURN_LR();
    }
    if (r[3] < out) {
        r[0] = ~0u;
        FEN_RETURN_LR();
    }
    if (r[1] == 0 || out == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    u32 k = 0;
    for (u32 g = r[0]; k < out; g += 4) {
        FEN_CYCLES(24);
        const u32 s0 = SixBits(fen::Ld8(r, g)), s1 = SixBits(fen::Ld8(r, g + 1)), s2 = SixBits(fen::Ld8(r, g + 2)),
                  s3 = SixBits(fen::Ld8(r, g + 3));
        fen::St8(r, r[2] + k++, (s0 << 2 | s1 >> 4) & 0xFF);
        if (k >= out) break;
        fen::St8(r, r[2] + k++, (s1 << 4 | s2 >> 2) & 0xFF);
        if (k >= out) break;
        fen::St8(r, r[2] + k++, (s2 << 6 | s3) & 0xFF);
    }
    r[0] = k;
    FEN_RETURN_LR();
}
