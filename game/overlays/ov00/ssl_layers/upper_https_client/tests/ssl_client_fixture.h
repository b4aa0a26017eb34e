// The upper SSL client's tests' fixture: the slot table fixture with the
// client's game data behind its words (context size, offered suite, pads,
// salts, sender label, rsaEncryption bytes, certificate limit) and the
// upper library's MD5, SHA-1 init and block, generator and RSA encryption as
// host models of their contracts over guest memory; its RC4, big-number
// load and SHA-1 absorbing and finishing run as the library's own.
#pragma once

#include <deque>
#include <type_traits>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/connection_manager/polled_layer/layer2_layout.h"
#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"
#include "game/overlays/ov00/ssl_layers/ssl/tests/cert_data.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/tests/ssl_models.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/tests/upclient_fixture.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

namespace upclient_test {
using namespace upssl_model;

using Octets = std::vector<u8>;

class UpSslTest : public UpClientTest {
protected:
    static constexpr u32 kGame = 0x02109000, kMd5Fn = 0x02390000, kRsaEncrypt = 0x02390100, kContextSize = 1800,
                         kMillis = 0x4D2;
    static constexpr u32 kOut = 0x02120000, kIn = 0x02124000, kCounts = 0x02128000;

    u32 req = 0, accept = 1;
    std::deque<u32> randomBytes; // what the generator gives next; then a ramp
    u32 ramp = 0;
    Octets encrypted, plaintext; // what the RSA encryption writes, and the secret it is of

    void SetUp() override {
        UpClientTest::SetUp();
        Plant32(kSslConnContextSizePool, kContextSize);
        Plant32(kGame, kSslSuiteMd5);
        Plant32(kSslHelloSuitePool, kGame);
        PlantBytes(kGame + 0x10, Octets(48, 0x36));
        PlantBytes(kGame + 0x40, Octets(48, 0x5C));
        Put8(kGame + 0x70, 23);
        for (u32 pool : {kSslRecordPad1Pool, kSslFinishedPad1Pool}) Plant32(pool, kGame + 0x10);
        for (u32 pool : {kSslRecordPad2Pool, kSslFinishedPad2Pool}) Plant32(pool, kGame + 0x40);
        Plant32(kSslAppDataTypePool, kGame + 0x70);
        const char* salts[4] = {"A", "BB", "CCC", "DDDD"};
        for (u32 i = 0; i < 4; i++) {
            PlantString(kGame + 0x80 + 8 * i, salts[i]);
            Plant32(kSslKeySaltPool + 4 * i, kGame + 0x80 + 8 * i);
        }
        PlantString(kGame + 0xA0, "CLNT");
        Plant32(kSslClientSenderPool, kGame + 0xA0);
        PlantBytes(kGame + 0xB0, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01});
        Plant32(kSslRsaOidPool, kGame + 0xB0);
        Plant32(kSslCertMaxLengthPool, 2048);
        UseDigests();
        Spy(HookDivS32_routine.address, fentest::SignedDivide); // the RC4 key schedule's modulo
        Returns(ULibMilliseconds_routine.address, kMillis);
        Fake(ULibRandSeed_routine.address, [](u32* r) { EXPECT_EQ(r[0], kMillis) << "seeded from the clock"; });
        // The generator's next number (its state word is game data); the real
        // range routine takes it modulo the range.
        Fake(ULibRandNext_routine.address, [this](u32*) {
            u32 v = ramp++ * 97 + 13;
            if (!randomBytes.empty()) v = randomBytes.front(), randomBytes.pop_front();
            return v;
        });
        Spy(HookDivU32_routine.address, fentest::UnsignedDivide);
        Fake(SslCertificateAccept_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], Peek32(req + kUhrSslContext));
            return accept;
        });
        // The forwarder's target, behind its word.
        Plant32(kULibForwardCTargetPool, kRsaEncrypt);
        Fake(kRsaEncrypt, [this](u32* r) {
            // RSA with PKCS #1 type 2 over the key's modulus and the exponent 260 bytes on.
            const u32 words = Peek32(r[0]);
            EXPECT_EQ(r[2], 48u);
            EXPECT_EQ(Peek32(r[0] + 260), 1u);
            EXPECT_EQ(Peek32(r[0] + 264), 65537u);
            EXPECT_EQ(4 * words, encrypted.size());
            if (!plaintext.empty()) {
                EXPECT_EQ(BytesAt(r[1], r[2]), plaintext) << "what `encrypted` encrypts";
            }
            PutBytes(r[3], encrypted);
        });
        req = Create();
    }

    void UseDigests() {
        const auto md5 = [this](u32 at) { return Load<Md5>(at); };
        Plant32(kMd5InitForwardTarget, kMd5Fn);
        Plant32(kMd5UpdateForwardTarget, kMd5Fn + 0x10);
        Plant32(kMd5FinalForwardTarget, kMd5Fn + 0x20);
        Fake(kMd5Fn, [this](u32* r) { Store(r[0], Md5{}); });
        Fake(kMd5Fn + 0x10, [this, md5](u32* r) {
            Md5 h = md5(r[0]);
            const Octets data = BytesAt(r[1], r[2]);
            h.Update(data.data(), data.size());
            Store(r[0], h);
        });
        Fake(kMd5Fn + 0x20, [this, md5](u32* r) { PutBytes(r[0], md5(r[1]).Final()); });
        // Update and Final are the library's own; its untranslated init and
        // block compression are the model over the library's context layout.
        Fake(ULibSha1Init_routine.address, [this](u32* r) {
            if (r[0] == 0) return 1u;
            Store(r[0], Sha1{});
            return 0u;
        });
        Fake(ULibSha1Block_routine.address, [this](u32* r) {
            Sha1 h = Load<Sha1>(r[0]);
            h.Compress(h.block);
            for (u32 i = 0; i < 5; i++) Plant32(r[0] + kUshChain + 4 * i, h.h[i]);
            Put16(r[0] + kUshIndex, 0);
        });
    }

    // A hash's running state in its guest context: chaining words, count, block.
    template <class H>
    H Load(u32 at) {
        H h;
        if constexpr (std::is_same_v<H, Sha1>) {
            for (u32 i = 0; i < 5; i++) h.h[i] = Peek32(at + kUshChain + 4 * i);
            h.count = (Peek32(at + kUshLengthLow) | u64{Peek32(at + kUshLengthHigh)} << 32) / 8;
            for (u32 i = 0; i < 64; i++) h.block[i] = Peek8(at + kUshBlock + i);
            return h;
        }
        constexpr u32 words = sizeof(h.h) / 4;
        for (u32 i = 0; i < words; i++) h.h[i] = Peek32(at + 4 * i);
        h.count = Peek32(at + 4 * words) | u64{Peek32(at + 4 * words + 4)} << 32;
        for (u32 i = 0; i < 64; i++) h.block[i] = Peek8(at + 4 * words + 8 + i);
        return h;
    }
    template <class H>
    void Store(u32 at, const H& h) {
        if constexpr (std::is_same_v<H, Sha1>) {
            for (u32 i = 0; i < 5; i++) Plant32(at + kUshChain + 4 * i, h.h[i]);
            Plant32(at + kUshLengthLow, static_cast<u32>(h.count * 8));
            Plant32(at + kUshLengthHigh, static_cast<u32>(h.count >> 29));
            Put16(at + kUshIndex, static_cast<u32>(h.count % 64));
            for (u32 i = 0; i < 64; i++) Put8(at + kUshBlock + i, h.block[i]);
            Plant32(at + kUshComputed, 0), Plant32(at + kUshError, 0);
            return;
        }
        constexpr u32 words = sizeof(h.h) / 4;
        for (u32 i = 0; i < words; i++) Plant32(at + 4 * i, h.h[i]);
        Plant32(at + 4 * words, static_cast<u32>(h.count));
        Plant32(at + 4 * words + 4, static_cast<u32>(h.count >> 32));
        for (u32 i = 0; i < 64; i++) Put8(at + 4 * words + 8 + i, h.block[i]);
    }
    Rc4 LoadRc4(u32 at) {
        Rc4 rc4;
        rc4.i = Peek8(at), rc4.j = Peek8(at + 1);
        for (u32 k = 0; k < 256; k++) rc4.s[k] = Peek8(at + 2 + k);
        return rc4;
    }

    Octets BytesAt(u32 at, u32 n) { return n == 0 ? Octets{} : UpClientTest::Bytes(at, n); }
    void PutBytes(u32 at, const Octets& b) {
        if (!b.empty()) PlantBytes(at, b);
    }

    u32 Context() { return Peek32(req + kUhrSslContext); }
    u32 Slot() { return req + kUhrSslSlot; }

    // The read hook over bytes at kIn with room for `room` plaintext bytes at
    // kOut; consumed and produced come back through the counts.
    u32 Dispatch(const Octets& in, u32 room, u32& consumed, u32& produced) {
        PutBytes(kIn, in);
        Plant32(kCounts, static_cast<u32>(in.size()));
        Plant32(kCounts + 4, room);
        u32 result = 0;
        if (nds->openWatches != 0) {
            result = Call(SslRecordDispatch_routine, {req, Slot(), kIn, kCounts}, {kOut, kCounts + 4}).r0;
        } else {
            fentest::MemoryWatch watch = WatchMemory();
            result = Call(SslRecordDispatch_routine, {req, Slot(), kIn, kCounts}, {kOut, kCounts + 4}).r0;
            CheckStoreWidths(watch);
        }
        consumed = Peek32(kCounts), produced = Peek32(kCounts + 4);
        return result;
    }
    // The handshake's counts and flags, the slot's words and the send buffer's length as wide as their
    // fields: small values over zeros show their stores' widths only here.
    void CheckStoreWidths(fentest::MemoryWatch& watch) override {
        const u32 ctx = Context(), slot = Slot(), send = req + kUhrSendBuf;
        if (ctx == 0) return;
        for (const fentest::BusStore& st : watch.Stores()) {
            u32 width = 0;
            // The new context is cleared word by word; the suite's own store is a halfword.
            if (st.address == ctx + kSccCipherSuite && !(st.width == 4 && st.value == 0)) width = 2;
            for (u32 word : {ctx + kSccSessionIdLength, ctx + kSccCertificateAccepted, ctx + kSccReadCipherOn,
                             slot + kSslSlotStarted, slot + kSslSlotCipherOn, send + kUbLength})
                if (st.address == word) width = 4;
            if (width != 0) {
                EXPECT_EQ(st.width, width) << "the store at " << std::hex << st.address;
            }
        }
    }
};

inline Bytes Record(u8 type, const Bytes& body) {
    return Cat({{type, 3, 0, static_cast<u8>(body.size() >> 8), static_cast<u8>(body.size())}, body});
}
inline Bytes Len3(size_t n) { return {static_cast<u8>(n >> 16), static_cast<u8>(n >> 8), static_cast<u8>(n)}; }
inline Bytes Message(u8 type, const Bytes& body) { return Cat({{type}, Len3(body.size()), body}); }

} // namespace upclient_test
