// The S-boxes are derived at compile time from their definition (inverse in
// GF(2^8) followed by the affine map), not typed in.
#include "core/dsi/aes.h"

#include <array>
#include <cstring>

namespace Tessarin {

namespace {

constexpr u8 Xtime(u8 x) { return u8((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

constexpr u8 Mul(u8 a, u8 b) {
    u8 r = 0;
    while (b) {
        if (b & 1) r ^= a;
        a = Xtime(a);
        b >>= 1;
    }
    return r;
}

constexpr u8 Rotl8(u8 x, int n) { return u8((x << n) | (x >> (8 - n))); }

// The inverse in GF(2^8) as x^254, by squaring: a few multiplications per
// byte keep the table within what compilers evaluate at compile time.
constexpr u8 Inverse(u8 x) {
    u8 r = 1, square = x;
    for (int i = 1; i < 8; i++) {
        square = Mul(square, square);
        r = Mul(r, square);
    }
    return r;
}

constexpr std::array<u8, 256> MakeSbox() {
    std::array<u8, 256> s{};
    for (int x = 0; x < 256; x++) {
        const u8 inv = Inverse(u8(x));
        s[x] = u8(inv ^ Rotl8(inv, 1) ^ Rotl8(inv, 2) ^ Rotl8(inv, 3) ^ Rotl8(inv, 4) ^ 0x63);
    }
    return s;
}

constexpr std::array<u8, 256> MakeInvSbox(const std::array<u8, 256>& s) {
    std::array<u8, 256> inv{};
    for (int x = 0; x < 256; x++) inv[s[x]] = u8(x);
    return inv;
}

constexpr std::array<u8, 256> kSbox = MakeSbox();
constexpr std::array<u8, 256> kInvSbox = MakeInvSbox(kSbox);
static_assert(kSbox[0x00] == 0x63 && kSbox[0x53] == 0xED && kInvSbox[0x63] == 0x00);

void AddRoundKey(u8* s, const u8* k) {
    for (int i = 0; i < 16; i++) s[i] ^= k[i];
}

// Byte i of the state is row i % 4 of column i / 4.
void SubShiftRows(u8* s) {
    u8 t[16];
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) t[c * 4 + r] = kSbox[s[((c + r) & 3) * 4 + r]];
    std::memcpy(s, t, 16);
}

void InvSubShiftRows(u8* s) {
    u8 t[16];
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) t[((c + r) & 3) * 4 + r] = kInvSbox[s[c * 4 + r]];
    std::memcpy(s, t, 16);
}

void MixColumns(u8* s) {
    for (int c = 0; c < 4; c++) {
        u8* col = s + c * 4;
        u8 a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        u8 all = a0 ^ a1 ^ a2 ^ a3;
        col[0] = u8(a0 ^ all ^ Xtime(a0 ^ a1));
        col[1] = u8(a1 ^ all ^ Xtime(a1 ^ a2));
        col[2] = u8(a2 ^ all ^ Xtime(a2 ^ a3));
        col[3] = u8(a3 ^ all ^ Xtime(a3 ^ a0));
    }
}

void InvMixColumns(u8* s) {
    for (int c = 0; c < 4; c++) {
        u8* col = s + c * 4;
        u8 a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        col[0] = u8(Mul(a0, 14) ^ Mul(a1, 11) ^ Mul(a2, 13) ^ Mul(a3, 9));
        col[1] = u8(Mul(a0, 9) ^ Mul(a1, 14) ^ Mul(a2, 11) ^ Mul(a3, 13));
        col[2] = u8(Mul(a0, 13) ^ Mul(a1, 9) ^ Mul(a2, 14) ^ Mul(a3, 11));
        col[3] = u8(Mul(a0, 11) ^ Mul(a1, 13) ^ Mul(a2, 9) ^ Mul(a3, 14));
    }
}

void IncrementCounter(u8* counter) {
    for (int i = 15; i >= 0; i--)
        if (++counter[i] != 0) break;
}

} // namespace

void AesExpandKey(u8* roundKeys, const u8* key) {
    std::memcpy(roundKeys, key, 16);
    u8 rcon = 1;
    for (int i = 4; i < 44; i++) {
        u8 t[4];
        std::memcpy(t, roundKeys + (i - 1) * 4, 4);
        if (i % 4 == 0) {
            u8 first = t[0];
            t[0] = u8(kSbox[t[1]] ^ rcon);
            t[1] = kSbox[t[2]];
            t[2] = kSbox[t[3]];
            t[3] = kSbox[first];
            rcon = Xtime(rcon);
        }
        for (int j = 0; j < 4; j++) roundKeys[i * 4 + j] = u8(roundKeys[(i - 4) * 4 + j] ^ t[j]);
    }
}

void AesInitWithIv(AesContext* ctx, const u8* key, const u8* iv) {
    AesExpandKey(ctx->RoundKeys, key);
    std::memcpy(ctx->Iv, iv, 16);
}

void AesSetIv(AesContext* ctx, const u8* iv) { std::memcpy(ctx->Iv, iv, 16); }

void AesCipher(u8* block, const u8* roundKeys) {
    AddRoundKey(block, roundKeys);
    for (int round = 1; round < 10; round++) {
        SubShiftRows(block);
        MixColumns(block);
        AddRoundKey(block, roundKeys + round * 16);
    }
    SubShiftRows(block);
    AddRoundKey(block, roundKeys + 160);
}

void AesEcbEncrypt(const AesContext* ctx, u8* block) { AesCipher(block, ctx->RoundKeys); }

void AesEcbDecrypt(const AesContext* ctx, u8* block) {
    AddRoundKey(block, ctx->RoundKeys + 160);
    for (int round = 9; round > 0; round--) {
        InvSubShiftRows(block);
        AddRoundKey(block, ctx->RoundKeys + round * 16);
        InvMixColumns(block);
    }
    InvSubShiftRows(block);
    AddRoundKey(block, ctx->RoundKeys);
}

void AesCbcEncrypt(AesContext* ctx, u8* buffer, u32 length) {
    const u8* chain = ctx->Iv;
    for (u32 at = 0; at + 16 <= length; at += 16) {
        for (int i = 0; i < 16; i++) buffer[at + i] ^= chain[i];
        AesCipher(buffer + at, ctx->RoundKeys);
        chain = buffer + at;
    }
    if (chain != ctx->Iv) std::memcpy(ctx->Iv, chain, 16);
}

void AesCbcDecrypt(AesContext* ctx, u8* buffer, u32 length) {
    for (u32 at = 0; at + 16 <= length; at += 16) {
        u8 kept[16];
        std::memcpy(kept, buffer + at, 16);
        AesEcbDecrypt(ctx, buffer + at);
        for (int i = 0; i < 16; i++) buffer[at + i] ^= ctx->Iv[i];
        std::memcpy(ctx->Iv, kept, 16);
    }
}

void AesCtrXcrypt(AesContext* ctx, u8* buffer, u32 length) {
    u8 stream[16];
    for (u32 at = 0; at < length; at += 16) {
        std::memcpy(stream, ctx->Iv, 16);
        AesCipher(stream, ctx->RoundKeys);
        IncrementCounter(ctx->Iv);
        u32 n = length - at < 16 ? length - at : 16;
        for (u32 i = 0; i < n; i++) buffer[at + i] ^= stream[i];
    }
}

} // namespace Tessarin
