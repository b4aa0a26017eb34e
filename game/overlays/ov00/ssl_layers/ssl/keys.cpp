// SSL 3.0 key material: the master secret from the pre-master secret and
// both randoms, the key block split into MAC secrets and RC4 keys by role,
// and the two halves of the Finished hash over the running handshake hashes.
#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"

using namespace ov00;

namespace {

// A call to the MD5 or SHA-1 routine of the half being computed.
#define SSL_HALF_HASH(md5, sha1, nth) \
    do {                              \
        if constexpr (kSha1)          \
            FEN_CALL_NTH(sha1, nth);  \
        else                          \
            FEN_CALL_NTH(md5, nth);   \
    } while (0)

// One Finished half, (context, output, peer) in r0-r2: the running hash
// continued with sender, master secret and the 0x36 pad, then the outer hash
// over the master secret, the 0x5c pad and that inner digest.
template <bool kSha1>
fen::Flow FinishedHalf(fen::Frame& f, u32* r, u32 clientPool, u32 serverPool) {
    constexpr u32 padBytes = kSha1 ? 40 : 48, digestBytes = kSha1 ? 20 : 16;
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 48;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[4] + (kSha1 ? kSslHandshakeSha1 : kSslHandshakeMd5);
    r[7] = fen::Ld32(r, fen::Ld8(r, r[4] + kSslRole) == r[2] ? clientPool : serverPool);
    r[0] = r[fen::SP];
    r[1] = 0x36;
    r[2] = 48;
    FEN_CALL_NTH(SysByteFill, 1);
    const auto update = [&](u32 data, u32 length) {
        r[0] = r[6];
        r[1] = data;
        r[2] = length;
    };
    update(r[7], 4);
    SSL_HALF_HASH(SslMd5Update, SslSha1Update, 1);
    update(r[4] + kSslSecret, kSslSecretBytes);
    SSL_HALF_HASH(SslMd5Update, SslSha1Update, 2);
    update(r[fen::SP], padBytes);
    SSL_HALF_HASH(SslMd5Update, SslSha1Update, 3);
    update(r[5], 0);
    SSL_HALF_HASH(SslMd5Final, SslSha1Final, 1);
    r[0] = r[fen::SP];
    r[1] = 0x5C;
    r[2] = 48;
    FEN_CALL_NTH(SysByteFill, 2);
    r[0] = r[6];
    SSL_HALF_HASH(SslMd5Init, SslSha1Init, 1);
    update(r[4] + kSslSecret, kSslSecretBytes);
    SSL_HALF_HASH(SslMd5Update, SslSha1Update, 4);
    update(r[fen::SP], padBytes);
    SSL_HALF_HASH(SslMd5Update, SslSha1Update, 5);
    update(r[5], digestBytes);
    SSL_HALF_HASH(SslMd5Update, SslSha1Update, 6);
    update(r[5], 0);
    SSL_HALF_HASH(SslMd5Final, SslSha1Final, 2);
    r[fen::SP] += 48;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

} // namespace

// (output, label, context): MD5(secret || SHA-1(label || secret || client
// random || server random)), 16 bytes, in the scratch contexts.
FEN_FUNC(SslMasterSecretStep) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 24;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[6] + kSslScratchSha1;
    r[0] = r[7];
    FEN_CALL(SslSha1Init);
    r[0] = r[5];
    FEN_CALL(StrLength);
    r[2] = r[0];
    r[0] = r[7];
    r[1] = r[5];
    FEN_CALL_NTH(SslSha1Update, 1);
    r[0] = r[7];
    r[1] = r[6] + kSslSecret;
    r[2] = kSslSecretBytes;
    FEN_CALL_NTH(SslSha1Update, 2);
    r[0] = r[7];
    r[1] = r[6] + kSslClientRandom;
    r[2] = 2 * kSslRandomBytes;
    FEN_CALL_NTH(SslSha1Update, 3);
    r[0] = r[7];
    r[1] = r[fen::SP];
    FEN_CALL(SslSha1Final);
    r[7] = r[6] + kSslScratchMd5;
    r[0] = r[7];
    FEN_CALL(SslMd5Init);
    r[0] = r[7];
    r[1] = r[6] + kSslSecret;
    r[2] = kSslSecretBytes;
    FEN_CALL_NTH(SslMd5Update, 1);
    r[0] = r[7];
    r[1] = r[fen::SP];
    r[2] = 20;
    FEN_CALL_NTH(SslMd5Update, 2);
    r[0] = r[7];
    r[1] = r[4];
    FEN_CALL(SslMd5Final);
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (context): the master secret over the pre-master secret, in place.
FEN_FUNC(SslComputeMasterSecret) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kSslSecretBytes;
    r[4] = r[0];
    for (r[5] = 0; r[5] < 3; r[5]++) {
        FEN_CYCLES(6);
        r[0] = r[fen::SP] + 16 * r[5];
        r[1] = fen::Ld32(r, kSslMasterLabelPool + 4 * r[5]);
        r[2] = r[4];
        FEN_CALL(SslMasterSecretStep);
    }
    r[0] = r[fen::SP];
    r[1] = r[4] + kSslSecret;
    r[2] = kSslSecretBytes;
    FEN_CALL(SysByteCopy);
    r[fen::SP] += kSslSecretBytes;
    FEN_POP_RETURN(kR4 | kR5);
}

// (context): the key block over the session id, the key pointers by role and
// both RC4 states. Suites without sizes derive nothing, so the read MAC secret
// stays 0 and the record layer refuses the peer's ChangeCipherSpec.
FEN_FUNC(SslDeriveKeys) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 24;
    r[4] = r[0];
    const u32 suite = fen::Ld16(r, r[4] + kSslSuite);
    if (suite != kSslSuiteMd5 && suite != kSslSuiteSha1) {
        r[fen::SP] += 24;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    r[5] = suite == kSslSuiteMd5 ? 16 : 20; // M
    r[6] = 2 * (r[5] + kSslKeyBytes);       // bytes needed
    for (r[7] = 0; 16 * r[7] < r[6]; r[7]++) {
        FEN_CYCLES(12);
        fen::St8(r, r[fen::SP] + 20, 'A' + r[7]);
        r[0] = r[4] + kSslScratchSha1;
        FEN_CALL(SslSha1Init);
        for (r[8] = 0; r[8] <= r[7]; r[8]++) {
            FEN_CYCLES(6);
            r[0] = r[4] + kSslScratchSha1;
            r[1] = r[fen::SP] + 20;
            r[2] = 1;
            FEN_CALL_NTH(SslSha1Update, 1);
        }
        r[0] = r[4] + kSslScratchSha1;
        r[1] = r[4] + kSslSecret;
        r[2] = kSslSecretBytes;
        FEN_CALL_NTH(SslSha1Update, 2);
        r[0] = r[4] + kSslScratchSha1;
        r[1] = r[4] + kSslServerRandom;
        r[2] = kSslRandomBytes;
        FEN_CALL_NTH(SslSha1Update, 3);
        r[0] = r[4] + kSslScratchSha1;
        r[1] = r[4] + kSslClientRandom;
        r[2] = kSslRandomBytes;
        FEN_CALL_NTH(SslSha1Update, 4);
        r[0] = r[4] + kSslScratchSha1;
        r[1] = r[fen::SP];
        FEN_CALL(SslSha1Final);
        r[0] = r[4] + kSslScratchMd5;
        FEN_CALL(SslMd5Init);
        r[0] = r[4] + kSslScratchMd5;
        r[1] = r[4] + kSslSecret;
        r[2] = kSslSecretBytes;
        FEN_CALL_NTH(SslMd5Update, 1);
        r[0] = r[4] + kSslScratchMd5;
        r[1] = r[fen::SP];
        r[2] = 20;
        FEN_CALL_NTH(SslMd5Update, 2);
        r[0] = r[4] + kSslScratchMd5;
        r[1] = r[4] + kSslKeyBlock + 16 * r[7];
        FEN_CALL(SslMd5Final);
    }
    FEN_CYCLES(12);
    const u32 block = r[4] + kSslKeyBlock, m = r[5];
    const bool client = fen::Ld8(r, r[4] + kSslRole) == 0;
    fen::St32(r, r[4] + kSslWriteMacSecret, client ? block : block + m);
    fen::St32(r, r[4] + kSslReadMacSecret, client ? block + m : block);
    fen::St32(r, r[4] + kSslWriteKey, block + 2 * m + (client ? 0 : kSslKeyBytes));
    fen::St32(r, r[4] + kSslReadKey, block + 2 * m + (client ? kSslKeyBytes : 0));
    r[0] = r[4] + kSslReadRc4;
    r[1] = fen::Ld32(r, r[4] + kSslReadKey);
    r[2] = kSslKeyBytes;
    FEN_CALL_NTH(SslRc4Init, 1);
    r[0] = r[4] + kSslWriteRc4;
    r[1] = fen::Ld32(r, r[4] + kSslWriteKey);
    r[2] = kSslKeyBytes;
    FEN_CALL_NTH(SslRc4Init, 2);
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// (context, output, peer): peer 0 asks for this side's own Finished half,
// peer 1 for the one the other side must send; each consumes its running hash.
FEN_FUNC(SslFinishedMd5) { return FinishedHalf<false>(f, r, kSslFinishedMd5ClientPool, kSslFinishedMd5ServerPool); }

FEN_FUNC(SslFinishedSha1) { return FinishedHalf<true>(f, r, kSslFinishedSha1ClientPool, kSslFinishedSha1ServerPool); }
