#include "core/dsi/sha1.h"

#include <bit>
#include <cstring>

namespace Tessarin {

void Sha1Init(Sha1Context* ctx) {
    ctx->State[0] = 0x67452301;
    ctx->State[1] = 0xEFCDAB89;
    ctx->State[2] = 0x98BADCFE;
    ctx->State[3] = 0x10325476;
    ctx->State[4] = 0xC3D2E1F0;
    ctx->BitCountLow = 0;
    ctx->BitCountHigh = 0;
}

void Sha1Transform(Sha1Context* ctx, const u8* block) {
    u32 w[80];
    for (int i = 0; i < 16; i++)
        w[i] = u32(block[i * 4]) << 24 | u32(block[i * 4 + 1]) << 16 | u32(block[i * 4 + 2]) << 8 | block[i * 4 + 3];
    for (int i = 16; i < 80; i++) w[i] = std::rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    u32 a = ctx->State[0], b = ctx->State[1], c = ctx->State[2], d = ctx->State[3], e = ctx->State[4];
    for (int i = 0; i < 80; i++) {
        u32 f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        u32 t = std::rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = t;
    }
    ctx->State[0] += a;
    ctx->State[1] += b;
    ctx->State[2] += c;
    ctx->State[3] += d;
    ctx->State[4] += e;
}

void Sha1Update(Sha1Context* ctx, const u8* data, u32 length) {
    u32 used = (ctx->BitCountLow >> 3) & 63;
    u32 low = ctx->BitCountLow + (length << 3);
    if (low < ctx->BitCountLow) ctx->BitCountHigh++;
    ctx->BitCountLow = low;
    ctx->BitCountHigh += length >> 29;

    u32 at = 0;
    if (used + length >= 64) {
        at = 64 - used;
        std::memcpy(ctx->Block + used, data, at);
        Sha1Transform(ctx, ctx->Block);
        for (; at + 64 <= length; at += 64) Sha1Transform(ctx, data + at);
        used = 0;
    }
    std::memcpy(ctx->Block + used, data + at, length - at);
}

void Sha1Final(u8* digest, Sha1Context* ctx) {
    u8 count[8];
    for (int i = 0; i < 4; i++) {
        count[i] = u8(ctx->BitCountHigh >> (24 - i * 8));
        count[4 + i] = u8(ctx->BitCountLow >> (24 - i * 8));
    }
    static const u8 kPad[64] = {0x80};
    u32 used = (ctx->BitCountLow >> 3) & 63;
    Sha1Update(ctx, kPad, used < 56 ? 56 - used : 120 - used);
    Sha1Update(ctx, count, 8);
    for (int i = 0; i < 20; i++) digest[i] = u8(ctx->State[i / 4] >> (24 - (i % 4) * 8));
    std::memset(ctx, 0, sizeof *ctx);
}

} // namespace Tessarin
