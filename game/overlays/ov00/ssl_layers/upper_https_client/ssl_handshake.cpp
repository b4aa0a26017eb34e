// The upper SSL client's handshake: the DER sequence headers of the server
// certificate, SSL 3.0 key derivation, the start hook that queues the
// ClientHello, and the processor of the server's handshake messages, which
// answers ServerHelloDone with the whole second flight.
#include <initializer_list>

#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/ssl_mac.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

using namespace ov00;
using namespace ov00::upssl;

namespace {

constexpr u32 kTag = 0x30;

// A view's bytes left, its read position, the address of that position.
s32 ViewLeft(u32* r, u32 view) {
    return static_cast<s32>(fen::Ld32(r, view + kUbLength) - fen::Ld32(r, view + kUbReadPos));
}
u32 ViewPos(u32* r, u32 view) { return fen::Ld32(r, view + kUbReadPos); }
u32 ViewAt(u32* r, u32 view) { return fen::Ld32(r, view + kUbData) + ViewPos(r, view); }

// An n-byte big-endian number from the view through the word at cell; ok
// false when the view ran short.
fen::Flow ReadUint(fen::Frame& f, u32* r, u32 view, u32 cell, u32 n, u32& value, bool& ok, u32 nth) {
    fen::St32(r, cell, 0);
    r[0] = view;
    r[1] = cell;
    r[2] = n;
    FEN_CALL_NTH(SslGetUintBE, nth);
    ok = r[0] == 1;
    value = fen::Ld32(r, cell);
    return fen::Flow::Next;
}

// One digest pass for the key material: MD5(secret || SHA-1(salt || secret
// || first random || second random)) into out; contexts and the inner digest
// on the guest stack at area.
fen::Flow DeriveSlice(fen::Frame& f, u32* r, u32 area, u32 salt, u32 saltLength, u32 secret, u32 first, u32 second,
                      u32 out, u32 nthULibSha1Init, u32 nthULibSha1Update, u32 nthULibSha1Final,
                      u32 nthMd5InitForward, u32 nthMd5UpdateForward, u32 nthMd5FinalForward) {
    const u32 sha = area, md5 = area + kSccSha1ContextBytes, digest = md5 + kSccMd5ContextBytes;
    FEN_CYCLES(16);
    r[0] = sha;
    FEN_CALL_NTH(ULibSha1Init, nthULibSha1Init);
    const u32 parts[4][2] = {
        {salt, saltLength}, {secret, kSccSecretBytes}, {first, kSccRandomBytes}, {second, kSccRandomBytes}};
    for (u32 i = 0; i < 4; i++) {
        r[0] = sha;
        r[1] = parts[i][0];
        r[2] = parts[i][1];
        FEN_CALL_NTH(ULibSha1Update, nthULibSha1Update);
    }
    r[0] = sha;
    r[1] = digest;
    FEN_CALL_NTH(ULibSha1Final, nthULibSha1Final);
    r[0] = md5;
    FEN_CALL_NTH(Md5InitForward, nthMd5InitForward);
    r[0] = md5;
    r[1] = secret;
    r[2] = kSccSecretBytes;
    FEN_CALL_NTH(Md5UpdateForward, nthMd5UpdateForward);
    r[0] = md5;
    r[1] = digest;
    r[2] = 20;
    FEN_CALL_NTH(Md5UpdateForward, nthMd5UpdateForward + 1);
    r[0] = out;
    r[1] = md5;
    FEN_CALL_NTH(Md5FinalForward, nthMd5FinalForward);
    return fen::Flow::Next;
}

// The two Finished halves for the sender label at sender, over copies of the
// running hashes: MD5 into outMd5 (16 bytes), SHA-1 into outSha (20).
fen::Flow FinishedHashes(fen::Frame& f, u32* r, u32 ctx, u32 sender, u32 outMd5, u32 outSha, u32 nthMemCopy,
                         u32 nthULibSha1Update, u32 nthMd5UpdateForward, u32 nthULibSha1Final, u32 nthULibSha1Init,
                         u32 nthMd5FinalForward, u32 nthMd5InitForward) {
    constexpr u32 kMd5 = 0, kSha = kSccMd5ContextBytes, kInner = kSha + kSccSha1ContextBytes, kArea = kInner + 20;
    FEN_CYCLES(20);
    r[fen::SP] -= kArea;
    const u32 area = r[fen::SP], master = ctx + kSccMasterSecret;
    const u32 pad1 = fen::Ld32(r, kSslFinishedPad1Pool), pad2 = fen::Ld32(r, kSslFinishedPad2Pool);
    r[0] = area + kMd5;
    r[1] = ctx + kSccHandshakeMd5;
    r[2] = kSccMd5ContextBytes;
    FEN_CALL_NTH(MemCopy, nthMemCopy);
    r[0] = area + kSha;
    r[1] = ctx + kSccHandshakeSha1;
    r[2] = kSccSha1ContextBytes;
    FEN_CALL_NTH(MemCopy, nthMemCopy + 1);
    for (u32 half = 0; half < 2; half++) {
        FEN_CYCLES(24);
        const bool sha = half == 1;
        const u32 hash = area + (sha ? kSha : kMd5), padBytes = sha ? 40 : 48, digestBytes = sha ? 20 : 16;
        const u32 inner[3][2] = {{sender, 4}, {master, kSccSecretBytes}, {pad1, padBytes}};
        for (u32 i = 0; i < 3; i++) {
            r[0] = hash;
            r[1] = inner[i][0];
            r[2] = inner[i][1];
            if (sha)
                FEN_CALL_NTH(ULibSha1Update, nthULibSha1Update);
            else
                FEN_CALL_NTH(Md5UpdateForward, nthMd5UpdateForward);
        }
        if (sha) {
            r[0] = hash;
            r[1] = area + kInner;
            FEN_CALL_NTH(ULibSha1Final, nthULibSha1Final);
            r[0] = hash;
            FEN_CALL_NTH(ULibSha1Init, nthULibSha1Init);
        } else {
            r[0] = area + kInner;
            r[1] = hash;
            FEN_CALL_NTH(Md5FinalForward, nthMd5FinalForward);
            r[0] = hash;
            FEN_CALL_NTH(Md5InitForward, nthMd5InitForward);
        }
        const u32 outer[3][2] = {{master, kSccSecretBytes}, {pad2, padBytes}, {area + kInner, digestBytes}};
        for (u32 i = 0; i < 3; i++) {
            r[0] = hash;
            r[1] = outer[i][0];
            r[2] = outer[i][1];
            if (sha)
                FEN_CALL_NTH(ULibSha1Update, nthULibSha1Update + 1);
            else
                FEN_CALL_NTH(Md5UpdateForward, nthMd5UpdateForward + 1);
        }
        if (sha) {
            r[0] = hash;
            r[1] = outSha;
            FEN_CALL_NTH(ULibSha1Final, nthULibSha1Final + 1);
        } else {
            r[0] = outMd5;
            r[1] = hash;
            FEN_CALL_NTH(Md5FinalForward, nthMd5FinalForward + 1);
        }
    }
    r[fen::SP] += kArea;
    return fen::Flow::Next;
}

// Adds n bytes at data to both running handshake hashes.
fen::Flow HashHandshake(fen::Frame& f, u32* r, u32 ctx, u32 data, u32 n, u32 nthMd5UpdateForward,
                        u32 nthULibSha1Update) {
    FEN_CYCLES(6);
    r[0] = ctx + kSccHandshakeMd5;
    r[1] = data;
    r[2] = n;
    FEN_CALL_NTH(Md5UpdateForward, nthMd5UpdateForward);
    r[0] = ctx + kSccHandshakeSha1;
    r[1] = data;
    r[2] = n;
    FEN_CALL_NTH(ULibSha1Update, nthULibSha1Update);
    return fen::Flow::Next;
}

// A DER length after its tag: short form, or 0x80 + up to 4 big-endian bytes.
fen::Flow ReadDerLength(fen::Frame& f, u32* r, u32 view, u32 cell, u32& length, bool& ok, u32 nth) {
    u32 first = 0;
    FEN_DO(ReadUint(f, r, view, cell, 1, first, ok, nth));
    if (!ok || first < 0x80) {
        length = first;
        return fen::Flow::Next;
    }
    FEN_DO(ReadUint(f, r, view, cell, first - 0x80, length, ok, nth + 1));
    return fen::Flow::Next;
}

// Parses the first certificate far enough to load the server's RSA modulus
// and exponent into the context; end is the list's end in the view.
fen::Flow ParseServerKey(fen::Frame& f, u32* r, u32 ctx, u32 view, u32 cell, u32 end, bool& ok,
                         u32 nthSslDerSequenceHeader, u32 nthSslGetUintBE) {
    FEN_CYCLES(20);
    const auto left = [&] { return static_cast<s64>(end) - ViewPos(r, view); };
    const auto sequence = [&](u32& length, u32 nth) -> fen::Flow {
        r[0] = view;
        r[1] = cell;
        FEN_CALL_NTH(SslDerSequenceHeader, nth);
        ok = r[0] == 1;
        length = fen::Ld32(r, cell);
        return fen::Flow::Next;
    };
    // Each expected byte in turn; ok false at the first that differs.
    const auto expect = [&](std::initializer_list<u32> bytes, u32 nth) -> fen::Flow {
        for (u32 want : bytes) {
            u32 b = 0;
            FEN_DO(ReadUint(f, r, view, cell, 1, b, ok, nth));
            if (!ok || b != want) {
                ok = false;
                return fen::Flow::Next;
            }
        }
        return fen::Flow::Next;
    };
    const auto skip = [&](u32 n) { fen::St32(r, view + kUbReadPos, ViewPos(r, view) + n); };
    u32 length = 0, b = 0;
    FEN_DO(sequence(length, nthSslDerSequenceHeader));
    if (!ok) return fen::Flow::Next;
    FEN_DO(sequence(length, nthSslDerSequenceHeader + 1));
    if (!ok || left() < 5) return ok = false, fen::Flow::Next;
    FEN_DO(expect({0xA0, 3, 2, 1}, nthSslGetUintBE));
    if (!ok) return fen::Flow::Next;
    FEN_DO(ReadUint(f, r, view, cell, 1, b, ok, nthSslGetUintBE + 1)); // the version itself
    if (!ok) return fen::Flow::Next;
    FEN_DO(expect({2}, nthSslGetUintBE + 2));
    if (!ok) return fen::Flow::Next;
    FEN_DO(ReadUint(f, r, view, cell, 1, length, ok, nthSslGetUintBE + 3));
    if (!ok || length >= 0x80 || left() < length) return ok = false, fen::Flow::Next;
    skip(length);
    // Signature algorithm, issuer, validity, subject.
    for (u32 i = 0; i < 4; i++) {
        FEN_CYCLES(6);
        FEN_DO(sequence(length, nthSslDerSequenceHeader + 2));
        if (!ok) return fen::Flow::Next;
        skip(length);
    }
    FEN_DO(sequence(length, nthSslDerSequenceHeader + 3));
    if (!ok) return fen::Flow::Next;
    FEN_DO(sequence(length, nthSslDerSequenceHeader + 4));
    if (!ok || length != 13) return ok = false, fen::Flow::Next;
    FEN_DO(expect({6, 9}, nthSslGetUintBE + 4));
    if (!ok) return fen::Flow::Next;
    r[0] = view;
    r[1] = cell;
    r[2] = 9;
    FEN_CALL(UpBufRead);
    if (r[0] == 0) return ok = false, fen::Flow::Next;
    r[0] = cell;
    r[1] = fen::Ld32(r, kSslRsaOidPool);
    r[2] = 9;
    FEN_CALL(MemCompare);
    if (r[0] != 0) return ok = false, fen::Flow::Next;
    FEN_DO(expect({5, 0}, nthSslGetUintBE + 5));
    if (!ok) return fen::Flow::Next;
    if (left() < 2) return ok = false, fen::Flow::Next;
    FEN_DO(expect({3, 0x81}, nthSslGetUintBE + 6));
    if (!ok) return fen::Flow::Next;
    FEN_DO(ReadUint(f, r, view, cell, 1, length, ok, nthSslGetUintBE + 7));
    if (!ok || left() < length) return ok = false, fen::Flow::Next;
    FEN_DO(expect({0}, nthSslGetUintBE + 8));
    if (!ok) return fen::Flow::Next;
    FEN_DO(sequence(length, nthSslDerSequenceHeader + 5));
    if (!ok) return fen::Flow::Next;
    // Modulus (a leading zero, then at most 256 bytes) and exponent.
    for (u32 field = 0; field < 2; field++) {
        FEN_CYCLES(12);
        FEN_DO(expect({2}, nthSslGetUintBE + 9));
        if (!ok) return fen::Flow::Next;
        FEN_DO(ReadDerLength(f, r, view, cell, length, ok, nthSslGetUintBE + 10));
        if (!ok || left() < length) return ok = false, fen::Flow::Next;
        if (field == 0) {
            FEN_DO(expect({0}, nthSslGetUintBE + 12));
            if (!ok) return fen::Flow::Next;
            length -= 1;
        }
        if (length == 0 || length > 256) return ok = false, fen::Flow::Next;
        r[0] = ctx + (field == 0 ? kSccRsaModulus : kSccRsaExponent);
        r[1] = ViewAt(r, view);
        r[2] = length;
        FEN_CALL(ULibBigNumLoad);
        skip(length);
    }
    ok = true;
    return fen::Flow::Next;
}

} // namespace

// (view, length) -> 1 with a DER SEQUENCE's length stored and the read
// position after its header, 0 for another tag, a long length or one past
// the view's end.
FEN_FUNC(SslDerSequenceHeader) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 4;
    r[4] = r[0];
    r[5] = r[1];
    u32 tag = 0, length = 0;
    bool ok = false;
    FEN_DO(ReadUint(f, r, r[4], r[fen::SP], 1, tag, ok, 1));
    if (ok && tag == kTag) FEN_DO(ReadDerLength(f, r, r[4], r[fen::SP], length, ok, 2));
    FEN_CYCLES(5);
    r[0] = 0;
    if (ok && tag == kTag && s64{ViewLeft(r, r[4])} >= length) {
        fen::St32(r, r[5], length);
        r[0] = 1;
    }
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5);
}

// (context): SSL 3.0's master secret from the pre-master secret and both
// randoms, the key block split into MAC secrets and RC4 keys, both RC4
// states keyed afresh.
FEN_FUNC(Ssl3DeriveKeys) {
    constexpr u32 kBlock = kSccSha1ContextBytes + kSccMd5ContextBytes + 20, kArea = kBlock + 64;
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kArea;
    r[4] = r[0];
    const u32 ctx = r[4], area = r[fen::SP];
    for (r[5] = 0; r[5] < 3; r[5]++)
        FEN_DO(DeriveSlice(f, r, area, fen::Ld32(r, kSslKeySaltPool + 4 * r[5]), r[5] + 1, ctx + kSccPreMasterSecret,
                           ctx + kSccClientRandom, ctx + kSccServerRandom, ctx + kSccMasterSecret + 16 * r[5], 1, 1,
                           1, 1, 1, 1));
    for (r[5] = 0; r[5] < 4; r[5]++)
        FEN_DO(DeriveSlice(f, r, area, fen::Ld32(r, kSslKeySaltPool + 4 * r[5]), r[5] + 1, ctx + kSccMasterSecret,
                           ctx + kSccServerRandom, ctx + kSccClientRandom, area + kBlock + 16 * r[5], 2, 2, 2, 2, 3,
                           2));
    FEN_CYCLES(16);
    const u32 slices[4] = {kSccClientMacSecret, kSccServerMacSecret, kSccClientKey, kSccServerKey};
    for (r[5] = 0; r[5] < 4; r[5]++) {
        r[0] = ctx + slices[r[5]];
        r[1] = area + kBlock + 16 * r[5];
        r[2] = 16;
        FEN_CALL(MemCopy);
        fen::St32(r, ctx + kSccClientMacSecretLength + 4 * r[5], 16);
    }
    r[0] = ctx + kSccRc4Write;
    r[1] = ctx + kSccClientKey;
    r[2] = kSccKeyBytes;
    FEN_CALL_NTH(ULibRc4Init, 1);
    r[0] = ctx + kSccRc4Read;
    r[1] = ctx + kSccServerKey;
    r[2] = kSccKeyBytes;
    FEN_CALL_NTH(ULibRc4Init, 2);
    r[fen::SP] += kArea;
    FEN_POP_RETURN(kR4 | kR5);
}

// (request, slot) -> 1 with the context made and the ClientHello queued, 2
// when the send buffer has no room for it (or the append failed), 3 when
// the context cannot be allocated.
FEN_FUNC(SslBuildClientHello) {
    constexpr u32 kArea = 52;
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kArea;
    r[4] = r[0];
    r[5] = r[1];
    const auto leave = [&](u32 result) {
        r[0] = result;
        r[fen::SP] += kArea;
    };
    if (static_cast<s32>(fen::Ld32(r, r[4] + kUhrSendBuf + kUbCapacity) -
                         fen::Ld32(r, r[4] + kUhrSendBuf + kUbLength)) < static_cast<s32>(kSslHelloRecordBytes)) {
        leave(2);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = fen::Ld32(r, kSslConnContextSizePool);
    FEN_CALL(ULibAlloc);
    fen::St32(r, r[5] + kSslSlotContext, r[0]);
    if (r[0] == 0) {
        leave(3);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[6] = r[0];
    r[1] = 0;
    r[2] = fen::Ld32(r, kSslConnContextSizePool);
    FEN_CALL(MemSet);
    fen::St32(r, r[5] + kSslSlotStarted, 1);
    fen::St32(r, r[5] + kSslSlotCipherOn, 0);
    r[0] = r[6] + kSccHandshakeMd5;
    FEN_CALL(Md5InitForward);
    r[0] = r[6] + kSccHandshakeSha1;
    FEN_CALL(ULibSha1Init);
    FEN_CYCLES(20);
    r[7] = r[fen::SP];
    const auto put = [&](u32 at, u32 value, u32 n, u32 nth) -> fen::Flow {
        r[0] = r[7] + at;
        r[1] = value;
        r[2] = n;
        FEN_CALL_NTH(SslPutUintBE, nth);
        return fen::Flow::Next;
    };
    fen::St8(r, r[7], kSslTypeHandshake);
    fen::St8(r, r[7] + 1, 3);
    fen::St8(r, r[7] + 2, 0);
    FEN_DO(put(3, kSslHelloRecordBytes - kSslRecordHeader, 2, 1));
    fen::St8(r, r[7] + 5, 1);
    FEN_DO(put(6, kSslHelloRecordBytes - kSslRecordHeader - 4, 3, 2));
    fen::St8(r, r[7] + 9, 3);
    fen::St8(r, r[7] + 10, 0);
    FEN_DO(put(11, 0, 4, 3));
    FEN_CALL(ULibMilliseconds);
    FEN_CALL(ULibRandSeed);
    for (u32 i = 0; i < 28; i++) {
        FEN_CYCLES(6);
        r[0] = 0;
        r[1] = 255;
        FEN_CALL(ULibRandRange);
        fen::St8(r, r[7] + 15 + i, r[0]);
    }
    FEN_CYCLES(12);
    fen::St8(r, r[7] + 43, 0);
    fen::St8(r, r[7] + 44, 0);
    fen::St8(r, r[7] + 45, 2);
    FEN_DO(put(46, fen::Ld32(r, fen::Ld32(r, kSslHelloSuitePool)) & 0xFFFF, 2, 4));
    fen::St8(r, r[7] + 48, 1);
    fen::St8(r, r[7] + 49, 0);
    r[0] = r[6] + kSccClientRandom;
    r[1] = r[7] + 11;
    r[2] = kSccRandomBytes;
    FEN_CALL(MemCopy);
    FEN_DO(HashHandshake(f, r, r[6], r[7] + kSslRecordHeader, kSslHelloRecordBytes - kSslRecordHeader, 1, 1));
    r[0] = r[4] + kUhrSendBuf;
    r[1] = r[7];
    r[2] = kSslHelloRecordBytes;
    FEN_CALL(UpBufAppend);
    leave(r[0] == 0 ? 2 : 1);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (request, slot, view) -> 1 when every handshake message of the record was
// processed and the view ends exactly after the last, 3 on any error. On
// ServerHelloDone the second flight (ClientKeyExchange, ChangeCipherSpec,
// the encrypted Finished) is written into the send buffer.
FEN_FUNC(SslClientHandshake) {
    // The scratch word, the server Finished as received and as expected.
    constexpr u32 kCell = 0, kGot = 4, kWant = kGot + 36, kArea = kWant + 36;
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kArea;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[1] + kSslSlotContext);
    r[6] = r[2];
    r[8] = r[1];
    const u32 ctx = r[5], view = r[6], cell = r[fen::SP] + kCell;
    const auto fail = [&] {
        r[0] = 3;
        r[fen::SP] += kArea;
    };
#define UPSSL_FAIL()                                 \
    do {                                             \
        fail();                                      \
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8); \
    } while (0)
    bool ok = false;
    u32 value = 0;
#define UPSSL_READ(n, nth)                                     \
    do {                                                       \
        FEN_DO(ReadUint(f, r, view, cell, n, value, ok, nth)); \
        if (!ok) UPSSL_FAIL();                                 \
    } while (0)
    while (ViewLeft(r, view) > 0) {
        FEN_CYCLES(10);
        r[7] = ViewPos(r, view); // the message's start
        UPSSL_READ(1, 1);
        const u32 type = value;
        if (type == 2) { // ServerHello
            if (fen::Ld32(r, ctx + kSccSessionIdLength) != 0) UPSSL_FAIL();
            UPSSL_READ(3, 2);
            if (s64{ViewLeft(r, view)} < value) UPSSL_FAIL();
            UPSSL_READ(2, 3); // the version, not examined
            r[0] = view;
            r[1] = ctx + kSccServerRandom;
            r[2] = kSccRandomBytes;
            FEN_CALL_NTH(UpBufRead, 1);
            if (r[0] == 0) UPSSL_FAIL();
            UPSSL_READ(1, 4);
            const u32 idLength = value;
            // The id has 32 bytes of room; a longer one would run into the context.
            if (idLength > kSccSessionIdMax) UPSSL_FAIL();
            r[0] = view;
            r[1] = ctx + kSccSessionId;
            r[2] = idLength;
            FEN_CALL_NTH(UpBufRead, 2);
            if (r[0] == 0) UPSSL_FAIL();
            fen::St32(r, ctx + kSccSessionIdLength, idLength);
            UPSSL_READ(2, 5);
            fen::St16(r, ctx + kSccCipherSuite, value);
            UPSSL_READ(1, 6);
            if (value != 0) UPSSL_FAIL();
        } else if (type == 11) { // Certificate
            UPSSL_READ(3, 7);
            const u32 bodyLength = value;
            UPSSL_READ(3, 8);
            const u32 listLength = value;
            if (bodyLength != listLength + 3 || s64{ViewLeft(r, view)} < listLength) UPSSL_FAIL();
            const u32 list = ViewPos(r, view), end = list + listLength;
            bool first = true;
            while (ViewPos(r, view) < end) {
                FEN_CYCLES(10);
                UPSSL_READ(3, 9);
                const u32 certLength = value;
                if (s64{ViewLeft(r, view)} < certLength || certLength > fen::Ld32(r, kSslCertMaxLengthPool))
                    UPSSL_FAIL();
                const u32 start = ViewPos(r, view);
                if (first) {
                    FEN_DO(ParseServerKey(f, r, ctx, view, cell, end, ok, 1, 10));
                    if (!ok) UPSSL_FAIL();
                    first = false;
                }
                fen::St32(r, view + kUbReadPos, start + certLength);
            }
            if (ViewPos(r, view) != end) UPSSL_FAIL();
            r[0] = ctx;
            r[1] = fen::Ld32(r, view + kUbData) + list;
            FEN_CALL(SslCertificateAccept);
            if (r[0] == 0) UPSSL_FAIL();
            fen::St32(r, ctx + kSccCertificateAccepted, 1);
        } else if (type == 14) { // ServerHelloDone
            UPSSL_READ(3, 23);
            if (value != 0) UPSSL_FAIL();
            FEN_DO(HashHandshake(f, r, ctx, fen::Ld32(r, view + kUbData) + r[7], ViewPos(r, view) - r[7], 1, 1));
            if (fen::Ld32(r, ctx + kSccCertificateAccepted) != 1) UPSSL_FAIL();
            const u32 send = r[4] + kUhrSendBuf;
            const u32 keyBytes = 4 * fen::Ld32(r, ctx + kSccRsaModulus + kUbnWordCount);
            const s64 needed = s64{keyBytes} + 76;
            while (s64{static_cast<s32>(fen::Ld32(r, send + kUbCapacity) - fen::Ld32(r, send + kUbLength))} <
                   needed) {
                FEN_CYCLES(8);
                const u32 before = fen::Ld32(r, send + kUbCapacity);
                r[0] = send;
                r[1] = fen::Ld32(r, send + kUbGrowStep);
                FEN_CALL(UpBufGrow);
                // A step of 0 would never make room.
                if (r[0] == 0 || fen::Ld32(r, send + kUbCapacity) == before) UPSSL_FAIL();
            }
            FEN_CYCLES(10);
            fen::St8(r, ctx + kSccPreMasterSecret, 3);
            fen::St8(r, ctx + kSccPreMasterSecret + 1, 0);
            FEN_CALL(ULibMilliseconds);
            FEN_CALL(ULibRandSeed);
            for (u32 i = 2; i < kSccSecretBytes; i++) {
                FEN_CYCLES(6);
                r[0] = 0;
                r[1] = 256;
                FEN_CALL(ULibRandRange);
                fen::St8(r, ctx + kSccPreMasterSecret + i, r[0]);
            }
            // ClientKeyExchange: the encrypted pre-master secret, no length prefix.
            FEN_CYCLES(12);
            u32 rec = fen::Ld32(r, send + kUbData) + fen::Ld32(r, send + kUbLength);
            fen::St8(r, rec, kSslTypeHandshake);
            fen::St8(r, rec + 1, 3);
            fen::St8(r, rec + 2, 0);
            const auto put = [&](u32 at, u32 v, u32 n, u32 nth) -> fen::Flow {
                r[0] = at;
                r[1] = v;
                r[2] = n;
                FEN_CALL_NTH(SslPutUintBE, nth);
                return fen::Flow::Next;
            };
            FEN_DO(put(rec + 3, keyBytes + 4, 2, 1));
            fen::St8(r, rec + 5, 16);
            FEN_DO(put(rec + 6, keyBytes, 3, 2));
            r[0] = ctx + kSccRsaModulus;
            r[1] = ctx + kSccPreMasterSecret;
            r[2] = kSccSecretBytes;
            r[3] = rec + 9;
            FEN_CALL(ULibForwardC);
            fen::St32(r, send + kUbLength, fen::Ld32(r, send + kUbLength) + 9 + keyBytes);
            FEN_DO(HashHandshake(f, r, ctx, rec + kSslRecordHeader, keyBytes + 4, 2, 2));
            // ChangeCipherSpec.
            FEN_CYCLES(10);
            rec = fen::Ld32(r, send + kUbData) + fen::Ld32(r, send + kUbLength);
            const u8 change[6] = {kSslTypeChangeCipher, 3, 0, 0, 1, 1};
            for (u32 i = 0; i < 6; i++) fen::St8(r, rec + i, change[i]);
            fen::St32(r, send + kUbLength, fen::Ld32(r, send + kUbLength) + 6);
            r[0] = ctx;
            FEN_CALL(Ssl3DeriveKeys);
            // Finished, its MAC under sequence number 0, then encrypted.
            FEN_CYCLES(16);
            rec = fen::Ld32(r, send + kUbData) + fen::Ld32(r, send + kUbLength);
            fen::St8(r, rec, kSslTypeHandshake);
            fen::St8(r, rec + 1, 3);
            fen::St8(r, rec + 2, 0);
            FEN_DO(put(rec + 3, 56, 2, 3));
            fen::St8(r, rec + 5, 20);
            FEN_DO(put(rec + 6, 36, 3, 4));
            FEN_DO(FinishedHashes(f, r, ctx, fen::Ld32(r, kSslClientSenderPool), rec + 9, rec + 25, 1, 3, 3, 1, 1, 1,
                                  1));
            FEN_DO(HashHandshake(f, r, ctx, rec + kSslRecordHeader, 40, 5, 5));
            FEN_DO(ComputeRecordMac(f, r,
                                    {ctx + kSccClientMacSecret, fen::Ld32(r, ctx + kSccClientMacSecretLength),
                                     ctx + kSccWriteSeq, rec, rec + kSslRecordHeader, 40, rec + 45,
                                     kSslFinishedPad1Pool, kSslFinishedPad2Pool}));
            FEN_CYCLES(12);
            for (u32 i = 0; i < 8; i++) fen::St8(r, ctx + kSccWriteSeq + i, i == 7 ? 1 : 0);
            r[0] = ctx + kSccRc4Write;
            r[1] = rec + kSslRecordHeader;
            r[2] = rec + kSslRecordHeader;
            r[3] = 56;
            FEN_CALL(ULibRc4Crypt);
            fen::St32(r, send + kUbLength, fen::Ld32(r, send + kUbLength) + 61);
            continue;            // hashed before the flight was built
        } else if (type == 20) { // Finished, decrypted and checked by the record layer
            UPSSL_READ(3, 24);
            if (value != 36) UPSSL_FAIL();
            r[0] = view;
            r[1] = r[fen::SP] + kGot;
            r[2] = 36;
            FEN_CALL_NTH(UpBufRead, 3);
            if (r[0] == 0) UPSSL_FAIL();
            // The server's sender label, "SRVR".
            const u8 server[4] = {0x53, 0x52, 0x56, 0x52};
            for (u32 i = 0; i < 4; i++) fen::St8(r, cell + i, server[i]);
            FEN_DO(FinishedHashes(f, r, ctx, cell, r[fen::SP] + kWant, r[fen::SP] + kWant + 16, 3, 6, 6, 3, 2, 3, 2));
            FEN_CYCLES(8);
            for (u32 i = 0; i < 36; i++)
                if (fen::Ld8(r, r[fen::SP] + kGot + i) != fen::Ld8(r, r[fen::SP] + kWant + i)) UPSSL_FAIL();
            fen::St32(r, r[8] + kSslSlotCipherOn, 1);
            continue; // not part of the hashes
        } else {
            UPSSL_FAIL();
        }
        FEN_DO(HashHandshake(f, r, ctx, fen::Ld32(r, view + kUbData) + r[7], ViewPos(r, view) - r[7], 8, 8));
    }
#undef UPSSL_READ
#undef UPSSL_FAIL
    FEN_CYCLES(5);
    r[0] = ViewLeft(r, view) == 0 ? 1 : 3;
    r[fen::SP] += kArea;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
