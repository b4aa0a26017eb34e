// The AES tables of the overlay image, generated here from their definition
// (the S-box from the inverse in GF(2^8) and the affine map, the round
// tables from it) and planted behind every literal word that names them.
#pragma once

#include <array>

#include <utility>

#include "runtime/kit.h"

namespace aestest {
using fen::u32;
using fen::u8;

inline u8 Mul(u8 a, u8 b) {
    u8 p = 0;
    for (int i = 0; i < 8; i++, b >>= 1) {
        if (b & 1) p ^= a;
        a = static_cast<u8>(a << 1 ^ ((a & 0x80) != 0 ? 0x1B : 0));
    }
    return p;
}
inline std::array<u8, 256> SBox() {
    std::array<u8, 256> s{};
    for (u32 x = 0; x < 256; x++) {
        u8 inv = 0;
        for (u32 y = 1; y < 256 && x != 0; y++)
            if (Mul(static_cast<u8>(x), static_cast<u8>(y)) == 1) inv = static_cast<u8>(y);
        u8 v = inv;
        for (int k = 1; k < 5; k++) v ^= static_cast<u8>(inv << k | inv >> (8 - k));
        s[x] = v ^ 0x63;
    }
    return s;
}
inline u32 Ror(u32 v, u32 n) { return n == 0 ? v : v >> n | v << (32 - n); }

// Plants Te0..Te4, Td0..Td4 and the round constants from `base` on (11 KiB).
template <class Poke>
void PlantAesTables(Poke poke, u32 base) {
    const auto s = SBox();
    std::array<u8, 256> si{};
    for (u32 x = 0; x < 256; x++) si[s[x]] = static_cast<u8>(x);
    const auto table = [&](u32 k) { return base + 0x400 * k; };
    for (u32 x = 0; x < 256; x++) {
        const u32 e = u32{Mul(s[x], 2)} << 24 | u32{s[x]} << 16 | u32{s[x]} << 8 | Mul(s[x], 3);
        const u32 d =
            u32{Mul(si[x], 14)} << 24 | u32{Mul(si[x], 9)} << 16 | u32{Mul(si[x], 13)} << 8 | Mul(si[x], 11);
        for (u32 k = 0; k < 4; k++) {
            poke(table(k) + 4 * x, Ror(e, 8 * k));
            poke(table(5 + k) + 4 * x, Ror(d, 8 * k));
        }
        poke(table(4) + 4 * x, s[x] * 0x01010101u);
        poke(table(9) + 4 * x, si[x] * 0x01010101u);
    }
    const u8 rcon[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1B, 0x36};
    for (u32 i = 0; i < 10; i++) poke(table(10) + 4 * i, u32{rcon[i]} << 24);
    // The words naming them, routine by routine.
    const std::pair<u32, u32> words[] = {
        {0x0233338C, 0}, {0x02333390, 1}, {0x02333388, 2}, {0x02333384, 3}, {0x02333394, 4}, {0x02332E48, 4},
        {0x02332FC8, 4}, {0x02333748, 5}, {0x02332FD4, 5}, {0x0233374C, 6}, {0x02332FD8, 6}, {0x02333744, 7},
        {0x02332FD0, 7}, {0x02333740, 8}, {0x02332FCC, 8}, {0x02333750, 9}, {0x02332E44, 10}};
    for (auto [word, k] : words) poke(word, table(k));
}

} // namespace aestest
