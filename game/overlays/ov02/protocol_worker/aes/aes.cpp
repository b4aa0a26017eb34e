// AES (FIPS-197) for the peer library's key wrap, in the table-driven form:
// the key expansion, the equivalent inverse cipher's schedule, and one block
// in each direction, every lookup going to the overlay image's tables
// through the literal words that name them.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kEncRconPool = 0x02332E44, kEncTe4Pool = 0x02332E48;
constexpr u32 kDecTe4Pool = 0x02332FC8, kDecTd3Pool = 0x02332FCC, kDecTd2Pool = 0x02332FD0, kDecTd0Pool = 0x02332FD4,
              kDecTd1Pool = 0x02332FD8;
constexpr u32 kBlkTe3Pool = 0x02333384, kBlkTe2Pool = 0x02333388, kBlkTe0Pool = 0x0233338C, kBlkTe1Pool = 0x02333390,
              kBlkTe4Pool = 0x02333394;
constexpr u32 kBlkTd3Pool = 0x02333740, kBlkTd2Pool = 0x02333744, kBlkTd0Pool = 0x02333748, kBlkTd1Pool = 0x0233374C,
              kBlkTd4Pool = 0x02333750;

// A word of the cipher key or block, most significant byte first.
u32 GetU32(u32* r, u32 at) {
    return fen::Ld8(r, at) << 24 | fen::Ld8(r, at + 1) << 16 | fen::Ld8(r, at + 2) << 8 | fen::Ld8(r, at + 3);
}
void PutU32(u32* r, u32 at, u32 v) {
    fen::St8(r, at, fen::Lsr(v, 24));
    fen::St8(r, at + 1, fen::Lsr(v, 16));
    fen::St8(r, at + 2, fen::Lsr(v, 8));
    fen::St8(r, at + 3, v);
}
// Entry x of a 256-word table.
u32 T(u32* r, u32 table, u32 x) { return fen::Ld32(r, table + 4 * (x & 0xFF)); }
u32 Rk(u32* r, u32 rk, u32 i) { return fen::Ld32(r, rk + 4 * i); }
void SetRk(u32* r, u32 rk, u32 i, u32 v) { fen::St32(r, rk + 4 * i, v); }
// SubWord of the rotated word, the lanes chosen to fold RotWord in.
u32 SubRot(u32* r, u32 te4, u32 t) {
    return (T(r, te4, fen::Lsr(t, 16)) & 0xFF000000) ^ (T(r, te4, fen::Lsr(t, 8)) & 0x00FF0000) ^
           (T(r, te4, t) & 0x0000FF00) ^ (T(r, te4, fen::Lsr(t, 24)) & 0x000000FF);
}
u32 Sub(u32* r, u32 te4, u32 t) {
    return (T(r, te4, fen::Lsr(t, 24)) & 0xFF000000) ^ (T(r, te4, fen::Lsr(t, 16)) & 0x00FF0000) ^
           (T(r, te4, fen::Lsr(t, 8)) & 0x0000FF00) ^ (T(r, te4, t) & 0x000000FF);
}
} // namespace

// The FIPS-197 key expansion: Nr 10, 12 or 14, or 0 for another bit count.
FEN_FUNC(TlibAesKeySetupEnc) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0]; // the round keys, advanced as they are written
    r[5] = r[1];
    r[6] = fen::Ld32(r, kEncTe4Pool);
    r[7] = fen::Ld32(r, kEncRconPool);
    for (u32 i = 0; i < 4; i++) SetRk(r, r[4], i, GetU32(r, r[5] + 4 * i));
    if (r[2] == 128) {
        for (r[3] = 0; r[3] < 10; r[3]++, r[4] += 16) {
            FEN_CYCLES(40);
            const u32 w = Rk(r, r[4], 0) ^ SubRot(r, r[6], Rk(r, r[4], 3)) ^ fen::Ld32(r, r[7] + 4 * r[3]);
            SetRk(r, r[4], 4, w);
            SetRk(r, r[4], 5, Rk(r, r[4], 1) ^ w);
            SetRk(r, r[4], 6, Rk(r, r[4], 2) ^ Rk(r, r[4], 5));
            SetRk(r, r[4], 7, Rk(r, r[4], 3) ^ Rk(r, r[4], 6));
        }
        r[0] = 10;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(8);
    SetRk(r, r[4], 4, GetU32(r, r[5] + 16));
    SetRk(r, r[4], 5, GetU32(r, r[5] + 20));
    if (r[2] == 192) {
        for (r[3] = 0;; r[4] += 24) {
            FEN_CYCLES(44);
            const u32 w = Rk(r, r[4], 0) ^ SubRot(r, r[6], Rk(r, r[4], 5)) ^ fen::Ld32(r, r[7] + 4 * r[3]);
            SetRk(r, r[4], 6, w);
            SetRk(r, r[4], 7, Rk(r, r[4], 1) ^ w);
            SetRk(r, r[4], 8, Rk(r, r[4], 2) ^ Rk(r, r[4], 7));
            SetRk(r, r[4], 9, Rk(r, r[4], 3) ^ Rk(r, r[4], 8));
            if (++r[3] == 8) {
                r[0] = 12;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
            }
            SetRk(r, r[4], 10, Rk(r, r[4], 4) ^ Rk(r, r[4], 9));
            SetRk(r, r[4], 11, Rk(r, r[4], 5) ^ Rk(r, r[4], 10));
        }
    }
    FEN_CYCLES(8);
    SetRk(r, r[4], 6, GetU32(r, r[5] + 24));
    SetRk(r, r[4], 7, GetU32(r, r[5] + 28));
    if (r[2] == 256) {
        for (r[3] = 0;; r[4] += 32) {
            FEN_CYCLES(60);
            const u32 w = Rk(r, r[4], 0) ^ SubRot(r, r[6], Rk(r, r[4], 7)) ^ fen::Ld32(r, r[7] + 4 * r[3]);
            SetRk(r, r[4], 8, w);
            SetRk(r, r[4], 9, Rk(r, r[4], 1) ^ w);
            SetRk(r, r[4], 10, Rk(r, r[4], 2) ^ Rk(r, r[4], 9));
            SetRk(r, r[4], 11, Rk(r, r[4], 3) ^ Rk(r, r[4], 10));
            if (++r[3] == 7) {
                r[0] = 14;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
            }
            SetRk(r, r[4], 12, Rk(r, r[4], 4) ^ Sub(r, r[6], Rk(r, r[4], 11)));
            SetRk(r, r[4], 13, Rk(r, r[4], 5) ^ Rk(r, r[4], 12));
            SetRk(r, r[4], 14, Rk(r, r[4], 6) ^ Rk(r, r[4], 13));
            SetRk(r, r[4], 15, Rk(r, r[4], 7) ^ Rk(r, r[4], 14));
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The schedule of the equivalent inverse cipher: the encryption schedule
// reversed by round, InvMixColumns applied to the inner round keys.
FEN_FUNC(TlibAesKeySetupDec) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    FEN_CALL(TlibAesKeySetupEnc);
    FEN_CYCLES(6);
    r[5] = r[0]; // Nr
    for (r[6] = 0, r[7] = 4 * r[5]; r[6] < r[7]; r[6] += 4, r[7] -= 4) {
        FEN_CYCLES(24);
        for (u32 k = 0; k < 4; k++) {
            const u32 a = Rk(r, r[4], r[6] + k);
            SetRk(r, r[4], r[6] + k, Rk(r, r[4], r[7] + k));
            SetRk(r, r[4], r[7] + k, a);
        }
    }
    const u32 te4 = fen::Ld32(r, kDecTe4Pool), td0 = fen::Ld32(r, kDecTd0Pool), td1 = fen::Ld32(r, kDecTd1Pool),
              td2 = fen::Ld32(r, kDecTd2Pool), td3 = fen::Ld32(r, kDecTd3Pool);
    for (r[6] = 4; r[6] < 4 * r[5]; r[6]++) {
        FEN_CYCLES(22);
        const u32 w = Rk(r, r[4], r[6]);
        SetRk(r, r[4], r[6],
              T(r, td0, T(r, te4, fen::Lsr(w, 24))) ^ T(r, td1, T(r, te4, fen::Lsr(w, 16))) ^
                  T(r, td2, T(r, te4, fen::Lsr(w, 8))) ^ T(r, td3, T(r, te4, w)));
    }
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

namespace {

// One 16-byte block through the rounds (r0 round keys, r1 rounds, r2 input,
// r3 output, which may be the input): the cipher takes the next columns
// (`step` 1) through the forward tables, the equivalent inverse cipher the
// previous ones (`step` 3) through the inverse tables.
void CipherBlock(u32* r, const u32 (&tab)[5], u32 step) {
    r[4] = r[0];
    u32 s[4], t[4];
    for (u32 c = 0; c < 4; c++) s[c] = GetU32(r, r[2] + 4 * c) ^ Rk(r, r[4], c);
    // Rounds in pairs; a round count below 2 (no driver passes one) still makes one pair.
    r[5] = fen::Lsr(r[1], 1) == 0 ? 1 : fen::Lsr(r[1], 1);
    const auto round = [&](const u32* in, u32 c, u32 key) {
        return T(r, tab[0], fen::Lsr(in[c], 24)) ^ T(r, tab[1], fen::Lsr(in[(c + step) & 3], 16)) ^
               T(r, tab[2], fen::Lsr(in[(c + 2) & 3], 8)) ^ T(r, tab[3], in[(c + 4 - step) & 3]) ^ Rk(r, r[4], key);
    };
    for (;;) {
        FEN_CYCLES(80);
        for (u32 c = 0; c < 4; c++) t[c] = round(s, c, 4 + c);
        r[4] += 32;
        if (--r[5] == 0) break;
        for (u32 c = 0; c < 4; c++) s[c] = round(t, c, c);
    }
    FEN_CYCLES(60);
    for (u32 c = 0; c < 4; c++)
        PutU32(r, r[3] + 4 * c,
               (T(r, tab[4], fen::Lsr(t[c], 24)) & 0xFF000000) ^
                   (T(r, tab[4], fen::Lsr(t[(c + step) & 3], 16)) & 0x00FF0000) ^
                   (T(r, tab[4], fen::Lsr(t[(c + 2) & 3], 8)) & 0x0000FF00) ^
                   (T(r, tab[4], t[(c + 4 - step) & 3]) & 0x000000FF) ^ Rk(r, r[4], c));
}

} // namespace

// Enciphers one 16-byte block (output may be the input).
FEN_FUNC(TlibAesEncryptBlock) {
    FEN_CYCLES(20);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    const u32 tab[5] = {fen::Ld32(r, kBlkTe0Pool), fen::Ld32(r, kBlkTe1Pool), fen::Ld32(r, kBlkTe2Pool),
                        fen::Ld32(r, kBlkTe3Pool), fen::Ld32(r, kBlkTe4Pool)};
    CipherBlock(r, tab, 1);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Deciphers one 16-byte block with the equivalent inverse cipher.
FEN_FUNC(TlibAesDecryptBlock) {
    FEN_CYCLES(20);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    const u32 tab[5] = {fen::Ld32(r, kBlkTd0Pool), fen::Ld32(r, kBlkTd1Pool), fen::Ld32(r, kBlkTd2Pool),
                        fen::Ld32(r, kBlkTd3Pool), fen::Ld32(r, kBlkTd4Pool)};
    CipherBlock(r, tab, 3);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
