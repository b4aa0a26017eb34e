// Streaming SHA-1 (FIPS 180) over byte buffers. The NAND code uses it for the
// digest of the user-settings record and the NAND image's counter base.
#pragma once

#include "core/types.h"

namespace Tessarin {

constexpr u32 kSha1DigestSize = 20;

struct Sha1Context {
    u32 State[5];
    u32 BitCountLow;
    u32 BitCountHigh;
    u8 Block[64];
};

void Sha1Init(Sha1Context* ctx);
void Sha1Update(Sha1Context* ctx, const u8* data, u32 length);
// Writes the digest and wipes the context: it must be initialised again
// before it is used once more.
void Sha1Final(u8* digest, Sha1Context* ctx);
void Sha1Transform(Sha1Context* ctx, const u8* block);

} // namespace Tessarin
