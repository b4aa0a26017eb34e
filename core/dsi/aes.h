// AES-128 (FIPS-197) in software: the key schedule and the ECB, CBC and CTR
// modes over byte buffers. The DSi's AES engine and the NAND image's sector
// encryption are built on it; nothing here knows the console.
#pragma once

#include "core/types.h"

namespace Tessarin {

constexpr u32 kAesBlockSize = 16;
constexpr u32 kAesRoundKeyBytes = 176; // eleven round keys

struct AesContext {
    u8 RoundKeys[kAesRoundKeyBytes];
    u8 Iv[kAesBlockSize]; // CBC chaining value or CTR counter block (big-endian)
};

void AesExpandKey(u8* roundKeys, const u8* key);
void AesInitWithIv(AesContext* ctx, const u8* key, const u8* iv);
void AesSetIv(AesContext* ctx, const u8* iv);

// The forward cipher of one block in place with the given round keys.
void AesCipher(u8* block, const u8* roundKeys);

void AesEcbEncrypt(const AesContext* ctx, u8* block);
void AesEcbDecrypt(const AesContext* ctx, u8* block);
// Lengths are whole blocks; a trailing partial block is left as it is.
void AesCbcEncrypt(AesContext* ctx, u8* buffer, u32 length);
void AesCbcDecrypt(AesContext* ctx, u8* buffer, u32 length);
// Any length. Every call starts a fresh keystream block, so a call that ends
// inside a block throws the rest of that block's keystream away.
void AesCtrXcrypt(AesContext* ctx, u8* buffer, u32 length);

} // namespace Tessarin
