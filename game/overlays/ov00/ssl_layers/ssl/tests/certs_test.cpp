// The certificate chain check over real certificates (made with openssl,
// tests/cert_data.h), the DER walker's edges on hand-made elements, the host
// name match, and the context's attachment, roots and clock.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"
#include "game/overlays/ov00/ssl_layers/ssl/tests/cert_data.h"
#include "game/overlays/ov00/ssl_layers/ssl/tests/ssl_fixture.h"
#include "game/main/system/threads/thread_info.h"

namespace ssl_certs_test {
namespace {
using namespace ssltest;

// A DER element: tag, definite length (short or long form), content.
Bytes_ Der(u8 tag, const Bytes_& content) {
    Bytes_ out = {tag};
    const size_t n = content.size();
    if (n < 0x80) {
        out.push_back(static_cast<u8>(n));
    } else if (n < 0x100) {
        out.insert(out.end(), {0x81, static_cast<u8>(n)});
    } else {
        out.insert(out.end(), {0x82, static_cast<u8>(n >> 8), static_cast<u8>(n)});
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}
Bytes_ Cat(std::initializer_list<Bytes_> parts) {
    Bytes_ out;
    for (const Bytes_& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class SslCertTest : public SslChainTest {
protected:
    static constexpr u32 kBody = 0x02143000, kCursor = 0x02142F00, kHost = 0x02142E00, kCallback = 0x02380020;

    // A Certificate message of these certificates, in order.
    u32 Message(std::initializer_list<const Bytes_*> certs, u32 at = kBody) {
        Bytes_ list;
        for (const Bytes_* c : certs) {
            const u32 n = static_cast<u32>(c->size());
            list.insert(list.end(), {static_cast<u8>(n >> 16), static_cast<u8>(n >> 8), static_cast<u8>(n)});
            list.insert(list.end(), c->begin(), c->end());
        }
        const u32 n = static_cast<u32>(list.size());
        Bytes_ body = {static_cast<u8>(n >> 16), static_cast<u8>(n >> 8), static_cast<u8>(n)};
        body.insert(body.end(), list.begin(), list.end());
        PlantBytes(at, body);
        return at;
    }
    u32 Parse(const Bytes_& der, u32 depth = 0, u32 index = 0, u32 mode = 0) {
        PlantBytes(kBody, der);
        Plant32(kCursor, kBody);
        if (nds->openWatches != 0) return Call(DerParseElement_routine, {kCtx, kCursor, depth, index}, {mode}).r0;
        // The key's and signature's lengths and addresses are words, whatever they hold.
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(DerParseElement_routine, {kCtx, kCursor, depth, index}, {mode}).r0;
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            const u32 at = a - kCtx;
            const bool word = (at >= kSslIssuerKey && at < kSslIssuerKey + 20) || at == kSslServerModulusBytes ||
                              at == kSslServerExponentBytes || at == kSslCertSignature ||
                              at == kSslCertSignatureBytes;
            return word ? 4u : 0u;
        });
        return result;
    }
    // The server's key: six (length, address) pairs (modulus, the primes p and q, their exponents, q's
    // inverse), their numbers 0x100 apart after them; the ciphertext goes at kServerCipher.
    static constexpr u32 kServerKey = 0x02160000, kServerCipher = 0x02160800;
    u32 PlantServerKey() {
        constexpr u32 kNumbers = kServerKey + 0x100;
        const std::vector<u8>* parts[6] = {&certdata::kServerModulus, &certdata::kServerPrimeP,
                                           &certdata::kServerPrimeQ,  &certdata::kServerExpP,
                                           &certdata::kServerExpQ,    &certdata::kServerQInv};
        for (u32 i = 0; i < 6; i++) {
            PlantBytes(kNumbers + 0x100 * i, *parts[i]);
            Plant32(kServerKey + 8 * i, static_cast<u32>(parts[i]->size()));
            Plant32(kServerKey + 8 * i + 4, kNumbers + 0x100 * i);
        }
        return kServerKey;
    }
    std::string Str(u32 at) {
        std::string s;
        for (u8 c; (c = Peek8(at + static_cast<u32>(s.size()))) != 0;) s += static_cast<char>(c);
        return s;
    }
};

TEST_F(SslCertTest, ChainsAreAcceptedOnlyUpToATrustedRoot) {
    struct Case {
        const char* what;
        std::vector<const Bytes_*> certs;
        const char* host;
        u32 year, month, day, state;
    };
    const Case cases[] = {
        {"server signed by the root", {&certdata::kDirectDer}, "www.example.test", 2027, 6, 1, 3},
        {"no host name to check", {&certdata::kDirectDer}, nullptr, 2027, 6, 1, 3},
        {"another host", {&certdata::kDirectDer}, "mail.example.test", 2027, 6, 1, 9},
        {"through the intermediate",
         {&certdata::kServerDer, &certdata::kInterDer},
         "www.example.test",
         2027,
         6,
         1,
         3},
        {"intermediate missing", {&certdata::kServerDer}, "www.example.test", 2027, 6, 1, 9},
        {"expires today: still valid", {&certdata::kDirectDer}, nullptr, 2036, 12, 16, 3},
        {"expired yesterday", {&certdata::kDirectDer}, nullptr, 2036, 12, 17, 9},
        {"not yet valid", {&certdata::kDirectDer}, nullptr, 2026, 12, 18, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill(kCtx, kSslRootTable, 0);
        year = c.year, month = c.month, day = c.day;
        if (c.host != nullptr) PlantString(kHost, c.host);
        Plant32(kCtx + kSslHostName, c.host != nullptr ? kHost : 0);
        const u32 message = c.certs.size() == 1 ? Message({c.certs[0]}) : Message({c.certs[0], c.certs[1]});
        {
            // Nothing outside the context and the blocks it was given, the
            // state at the code (a handful of cases: the check is long); the
            // message as it came.
            std::optional<fentest::MemoryWatch> watch;
            if (&c == &cases[0] || &c == &cases[2] || &c == &cases[4]) watch.emplace(*nds);
            EXPECT_EQ(CallLong(SslProcessCertificate_routine, {kCtx, message}).r0, c.state);
            if (watch)
                watch->ExpectChanges(
                    watch->AsLeftWithin(
                        {{kCtx, kCtx + kSslState}, {kCtx + kSslState + 1, kCtx + 0x830}, {kHeap, heapNext}}) +
                    std::vector<fentest::ChangedBytes>{fentest::At8(kCtx + kSslState, c.state)});
            // Each certificate's lengths and cursor words go in whole, its flags as bytes.
            if (watch)
                watch->ExpectFieldWidths([](u32 a) -> u32 {
                    const u32 at = a - kCtx;
                    if (at == kSslCertSignature || at == kSslCertSignatureBytes || at == kSslCertDigestBytes ||
                        at == kSslCertDer || at == kSslCertDerBytes || at == kSslCertSigAlg)
                        return 4;
                    if (at == kSslCertNamePart || at == kSslCertKeyPending || at == kSslCertDateValid) return 1;
                    return 0;
                });
        }
        // The server's key stays the first certificate's.
        EXPECT_EQ(Peek32(kCtx + kSslServerModulusBytes), 128u);
        EXPECT_EQ(Read(kCtx + kSslServerModulus, 128), certdata::kServerModulus);
        EXPECT_EQ(Read(kCtx + kSslServerExponent, Peek32(kCtx + kSslServerExponentBytes)), (Bytes_{1, 0, 1}));
        EXPECT_EQ(Str(kCtx + kSslCommonName), c.certs.size() == 1 ? "www.example.test" : "Test Inter");
    }
}

// A trusted root without its whole key checks no signature: the chain is refused.
TEST_F(SslCertTest, ARootMissingAPartOfItsKeyTrustsNothing) {
    for (u32 field : {kSslRootExponent, kSslRootExponentBytes, kSslRootModulus, kSslRootModulusBytes}) {
        SCOPED_TRACE(field);
        Fill(kCtx, kSslRootTable, 0);
        Plant32(kCtx + kSslHostName, 0);
        const u32 kept = Peek32(kRoots + 0x20 + field);
        Plant32(kRoots + 0x20 + field, 0);
        const u32 message = Message({&certdata::kDirectDer});
        fentest::callLog.calls.clear();
        const u32 heapBefore = heapNext;
        EXPECT_EQ(CallLong(SslProcessCertificate_routine, {kCtx, message}).r0, 9u);
        // Refused before any arithmetic: nothing asked of the allocation hook.
        EXPECT_TRUE(CallsTo(kAllocFn).empty());
        EXPECT_EQ(heapNext, heapBefore);
        Plant32(kRoots + 0x20 + field, kept);
    }
}

// A signature whose address has a zero low halfword is there all the same.
TEST_F(SslCertTest, ASignatureOnA64KiBBoundaryIsStillChecked) {
    Plant32(kCtx + kSslHostName, 0);
    EXPECT_EQ(CallLong(SslProcessCertificate_routine, {kCtx, Message({&certdata::kDirectDer})}).r0, 3u);
    const u32 offset = Peek32(kCtx + kSslCertSignature) - kBody;
    ASSERT_LT(offset, static_cast<u32>(certdata::kDirectDer.size()) + 6);
    Fill(kCtx, kSslRootTable, 0);
    Plant32(kCtx + kSslHostName, 0);
    const u32 message = Message({&certdata::kDirectDer}, 0x02150000 - offset);
    EXPECT_EQ(CallLong(SslProcessCertificate_routine, {kCtx, message}).r0, 3u);
    EXPECT_EQ(Peek32(kCtx + kSslCertSignature), 0x02150000u);
}

// The callback sees each certificate's flags and decides.
TEST_F(SslCertTest, TheVerifyCallbackOverrulesTheFlags) {
    std::vector<std::vector<u32>> seen;
    u32 answer = 0;
    Fake(kCallback, [&](u32* r) -> u32 {
        seen.push_back({r[0], r[1], r[2]});
        return answer;
    });
    Plant32(kCtx + kSslVerifyCallback, kCallback);
    // The issuer is no root: code 1, cleared by the callback, and no further
    // certificate to check: accepted.
    EXPECT_EQ(CallLong(SslProcessCertificate_routine, {kCtx, Message({&certdata::kServerDer})}).r0, 3u);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (std::vector<u32>{1, kCtx, 0}));
    // Expired and for another host: the two flags on code 0; kept, rejected.
    seen.clear();
    answer = 0x1234;
    year = 2040;
    PlantString(kHost, "mail.example.test");
    Plant32(kCtx + kSslHostName, kHost);
    EXPECT_EQ(CallLong(SslProcessCertificate_routine, {kCtx, Message({&certdata::kDirectDer})}).r0, 9u);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0][0], kSslFlagDates | kSslFlagHostName);
    // A damaged signature verifies under no key: code 2 for the server
    // certificate (checked with the intermediate's key), then the intermediate.
    seen.clear();
    answer = 0;
    year = 2027;
    Bytes_ damaged = certdata::kServerDer;
    damaged[damaged.size() - 5] ^= 0x40;
    EXPECT_EQ(CallLong(SslProcessCertificate_routine, {kCtx, Message({&damaged, &certdata::kInterDer})}).r0, 3u);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0][0], kSslFlagHostName | 2) << "the host name was still set";
    EXPECT_EQ(seen[1], (std::vector<u32>{0, kCtx, 1}));
    // The u24 lengths' low bytes past 0x7F (the entry padded out to 0x2AD bytes after its DER, the
    // list 0x2B0): the entry's length is kept whole, and with nothing left after it the callback's 0
    // accepts without a look at what follows.
    seen.clear();
    Bytes_ padded = certdata::kServerDer;
    padded.resize(0x2AD, 0xEE);
    Plant32(kCtx + kSslHostName, 0);
    EXPECT_EQ(CallLong(SslProcessCertificate_routine, {kCtx, Message({&padded})}).r0, 3u);
    EXPECT_EQ(seen, (std::vector<std::vector<u32>>{{1, kCtx, 0}}));
    EXPECT_EQ(Peek32(kCtx + kSslCertDerBytes), 0x2ADu);
}

TEST_F(SslCertTest, DerLengthsAndBadLengths) {
    struct Case {
        Bytes_ octets;
        u32 length, used;
        u32 at = kBody; // the octets' address
    };
    const Case cases[] = {
        {{0x05}, 5, 1},
        // The cursor moved over a 64 KiB line: its word whole, both halves.
        {{0x05}, 5, 1, 0x0214FFFF},
        {{0x81, 0xC8}, 200, 2, 0x0214FFFE},
        {{0x80}, 0, 1},
        {{0x7F}, 0x7F, 1}, // the last short form
        {{0x81, 0xC8}, 200, 2},
        {{0x84, 0x00, 0x00, 0x01, 0x00}, 256, 5},
        {{0x85, 0x00, 0x00, 0x00, 0x07, 0xD0}, 2000, 6}, // five octets, leading zeros
        {{0x85, 0x01, 0x00, 0x00, 0x00, 0x00}, 0xFFFFFFFF, 0},
        {{0x85, 0x00, 0xFF, 0xFF, 0xFF, 0x12}, 0xFFFFFF12, 6}, // 24 bits before the last octet still fit
        {{0x84, 0xFF, 0x00, 0x00, 0x01}, 0xFF000001, 5},
    };
    for (const Case& c : cases) {
        PlantBytes(c.at, c.octets);
        Plant32(kCursor, c.at);
        // The cursor past the octets read, and nothing else.
        EXPECT_EQ(CallChanging(DerReadLength_routine, {kCursor},
                               c.used ? std::vector<fentest::ChangedBytes>{fentest::At32(kCursor, c.at + c.used)}
                                      : std::vector<fentest::ChangedBytes>{}),
                  c.length);
    }
    // The walker refuses lengths above 2000 and overflowing ones, and leaves
    // the cursor where it was; so does every enclosing level.
    for (const Bytes_& bad : {Der(0x30, Der(0x04, Bytes_(2001, 0))), Der(0x30, Bytes_{0x04, 0x85, 1, 0, 0, 0, 0})}) {
        PlantBytes(kBody, bad);
        Plant32(kCursor, kBody);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DerParseElement_routine, {kCtx, kCursor, 0, 0}, {0}).r0, 1u);
        // The cursor put back; the signed part's bounds as the walk noted them.
        watch.ExpectChanges(watch.AsLeftWithin({{kCtx + kSslCertSignedStart, kCtx + kSslCertDigest}}) +
                            std::vector<fentest::ChangedBytes>{watch.Kept(kCursor, 4)});
    }
    // An octet string at 1990 bytes, and a sequence of exactly 2000: the cursor past it, nothing else.
    for (u32 inner : {1990u, 1996u}) {
        SCOPED_TRACE(inner);
        PlantBytes(kBody, Der(0x30, Der(0x04, Bytes_(inner, 0))));
        Plant32(kCursor, kBody);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DerParseElement_routine, {kCtx, kCursor, 0, 0}, {0}).r0, 0u);
        watch.ExpectChanges(watch.AsLeftWithin({{kCtx + kSslCertSignedStart, kCtx + kSslCertDigest}}) +
                            std::vector<fentest::ChangedBytes>{fentest::At32(kCursor, kBody + 4 + 4 + inner)});
    }
    // A sequence of 2001 is refused, the cursor put back.
    PlantBytes(kBody, Der(0x30, Der(0x04, Bytes_(1997, 0))));
    Plant32(kCursor, kBody);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DerParseElement_routine, {kCtx, kCursor, 0, 0}, {0}).r0, 1u);
        watch.ExpectChanges(watch.AsLeftWithin({{kCtx + kSslCertSignedStart, kCtx + kSslCertDigest}}) +
                            std::vector<fentest::ChangedBytes>{watch.Kept(kCursor, 4)});
    }
    // A child running past its parent's end, and nesting past any
    // certificate's depth, are refused.
    EXPECT_EQ(Parse(Cat({Bytes_{0x30, 0x03}, Der(0x04, Bytes_(6, 0))})), 1u);
    Bytes_ deep = Der(0x05, {});
    for (int i = 0; i < 40; i++) deep = Der(0x30, deep);
    EXPECT_EQ(Parse(deep), 1u);
    // The walker's own depth: an element at 32 is read, one at 33 refused.
    for (const auto& [depth, result] : {std::pair<u32, u32>{31, 0}, {32, 0}, {33, 1}}) {
        EXPECT_EQ(Parse(Der(0x05, {}), depth), result) << depth;
    }
    // A certificate the walker refuses fails the chain, in the result and the state.
    const Bytes_ malformed = Cat({Bytes_{0x30, 0x03}, Der(0x04, Bytes_(6, 0))});
    Plant32(kCtx + kSslHostName, 0);
    Put8(kCtx + kSslState, 0x33);
    EXPECT_EQ(CallLong(SslProcessCertificate_routine, {kCtx, Message({&malformed})}).r0, 9u);
    EXPECT_EQ(Peek8(kCtx + kSslState), 9u);
}

// A public key of its own: the modulus loses its leading zero, a 50-byte
// modulus is too short for the chain, and in mode 2 only the issuer key view
// is written.
TEST_F(SslCertTest, KeysAreTakenAsTheModeSays) {
    Bytes_ modulus(51, 0x5A);
    modulus[0] = 0xC3;
    const auto spki = [&](const Bytes_& m) {
        return Der(0x30, Cat({Der(0x30, Cat({Der(0x06, kOidRsa), Der(0x05, {})})),
                              Der(0x03, Cat({Bytes_{0x00}, Der(0x30, Cat({Der(0x02, m), Der(0x02, {0x03})}))}))}));
    };
    EXPECT_EQ(Parse(spki(Cat({Bytes_{0x00}, modulus})), 1, 6), 0u);
    EXPECT_EQ(Peek32(kCtx + kSslServerModulusBytes), 51u);
    EXPECT_EQ(Read(kCtx + kSslServerModulus, 51), modulus);
    EXPECT_EQ(Peek32(kCtx + kSslCertKeyAlg), 1u);
    EXPECT_EQ(Peek8(kCtx + kSslCertKeyPending), 0u) << "the key is taken";
    Fill(kCtx, 0x830, 0);
    // The server key's words hold values of their own, which mode 2 keeps.
    Plant32(kCtx + kSslServerModulusBytes, 0xA5C3E1F7), Plant32(kCtx + kSslCertKeyAlg, 0x5A3C1E08);
    EXPECT_EQ(Parse(spki(modulus), 1, 6, 2), 0u);
    EXPECT_EQ(Peek32(kCtx + kSslServerModulusBytes), 0xA5C3E1F7u);
    EXPECT_EQ(Peek32(kCtx + kSslCertKeyAlg), 0x5A3C1E08u);
    EXPECT_EQ(Peek32(kCtx + kSslIssuerKey + kSslRootModulusBytes), 51u);
    EXPECT_EQ(Peek32(kCtx + kSslIssuerKey + kSslRootModulus), kBody + 24);
    EXPECT_EQ(Peek32(kCtx + kSslIssuerKey + kSslRootExponentBytes), 1u);
    // The walker's flags are bytes side by side (name part, key pending, common name pending, date
    // valid): each is read and stored alone, its neighbours kept.
    const struct {
        const char* what;
        Bytes_ der;
        u8 namePart, keyPending, cnPending, dateValid;
        std::vector<fentest::ChangedBytes> rows;
        u32 index = 0;
    } flagged[] = {
        {"an integer, no key pending, the common name pending beside it",
         Der(0x02, {0x00, 0xC1, 0xC2}),
         1,
         0,
         5,
         1,
         {}},
        {"a bit string holding an integer, no key pending", Der(0x03, {0x00, 0x02, 0x01, 0x07}), 1, 0, 5, 1, {}},
        {"the common name's identifier, a valid date beside it",
         Der(0x06, kOidCommonName),
         1,
         0,
         0,
         1,
         {fentest::At8(kCtx + kSslCertCnPending, 5)}},
        {"the RSA key's identifier, the common name pending beside it",
         Der(0x06, kOidRsa),
         1,
         0,
         5,
         1,
         {fentest::At32(kCtx + kSslCertKeyAlg, 1), fentest::At8(kCtx + kSslCertKeyPending, 1)}},
        {"an issuer's text, a key pending beside the name part",
         Der(0x0C, Text("Root")),
         0,
         1,
         5,
         1,
         {{kCtx + kSslIssuerText, {'R', 'o', 'o', 't', 0}}, fentest::At8(kCtx + kSslCertCnPending, 0)}},
        {"a date from today, a key pending beside the name part, the issuer text after the date flag",
         Der(0x17, Text("491231235959Z")),
         0,
         1,
         5,
         0,
         {fentest::At8(kCtx + kSslCertNamePart, 1), fentest::At8(kCtx + kSslCertDateValid, 1)}},
        {"an end date passed, the issuer text after the date flag",
         Der(0x17, Text("491230235959Z")),
         0,
         1,
         5,
         1,
         {fentest::At8(kCtx + kSslCertNamePart, 1), fentest::At8(kCtx + kSslCertDateValid, 0)},
         1},
    };
    for (const auto& c : flagged) {
        SCOPED_TRACE(c.what);
        Fill(kCtx, 0x830, 0);
        Plant32(kCtx + kSslCertKeyAlg, 0x5A3C1E08);
        Plant32(kCtx + kSslToday, (2049 << 16) | (12 << 8) | 31);
        Put8(kCtx + kSslCertNamePart, c.namePart), Put8(kCtx + kSslCertKeyPending, c.keyPending);
        Put8(kCtx + kSslCertCnPending, c.cnPending), Put8(kCtx + kSslCertDateValid, c.dateValid);
        if (c.der[0] != 0x0C) Put8(kCtx + kSslIssuerText, 'Q');
        PlantBytes(kBody, c.der);
        Plant32(kCursor, kBody);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DerParseElement_routine, {kCtx, kCursor, 2, c.index}, {0}).r0, 0u);
        watch.ExpectChanges(c.rows + std::vector<fentest::ChangedBytes>{
                                         fentest::At32(kCursor, kBody + static_cast<u32>(c.der.size()))});
    }
    // A pending key's parts fit their buffers: a modulus up to 256 bytes and an
    // exponent up to 8 are taken; one byte more and the part is passed over.
    const struct {
        u32 index, n;
        bool taken;
    } parts[] = {{0, 255, true}, {0, 256, true}, {0, 257, false}, {1, 7, true}, {1, 8, true}, {1, 9, false}};
    for (const auto& c : parts) {
        SCOPED_TRACE(testing::Message() << "part " << c.index << ", " << c.n << " bytes");
        Fill(kCtx, 0x830, 0);
        Put8(kCtx + kSslCertKeyPending, 1);
        Plant32(kCtx + kSslServerModulusBytes, 0xA5C3E1F7), Plant32(kCtx + kSslServerExponentBytes, 0x5A3C1E08);
        Bytes_ number(c.n);
        for (u32 i = 0; i < c.n; i++) number[i] = static_cast<u8>(0x80 | (i * 7));
        const Bytes_ der = Der(0x02, number);
        PlantBytes(kBody, der);
        Plant32(kCursor, kBody);
        std::vector<fentest::ChangedBytes> rows = {fentest::At32(kCursor, kBody + static_cast<u32>(der.size()))};
        if (c.taken) {
            rows.push_back({kCtx + (c.index == 0 ? kSslServerModulus : kSslServerExponent), number});
            rows.push_back(
                fentest::At32(kCtx + (c.index == 0 ? kSslServerModulusBytes : kSslServerExponentBytes), c.n));
        }
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DerParseElement_routine, {kCtx, kCursor, 2, c.index}, {0}).r0, 0u);
        watch.ExpectChanges(rows);
    }
    // A certificate whose only key is 50 bytes long is rejected outright.
    const Bytes_ cert = Der(0x30, Der(0x30, spki(Bytes_(50, 0x77))));
    EXPECT_EQ(CallLong(SslProcessCertificate_routine, {kCtx, Message({&cert})}).r0, 9u);
}

TEST_F(SslCertTest, NamesJoinAndDatesReadToTheDay) {
    const auto attribute = [](const Bytes_& oid, u8 tag, const std::string& value) {
        return Der(0x31, Der(0x30, Cat({Der(0x06, oid), Der(tag, Text(value))})));
    };
    const Bytes_ country = {0x55, 0x04, 0x06};
    const Bytes_ issuer = Der(0x30, Cat({attribute(country, 0x13, "GB"), attribute(kOidCommonName, 0x0C, "Root")}));
    const Bytes_ validity = Der(0x30, Cat({Der(0x17, Text("491231235959Z")), Der(0x18, Text("20500101000000Z"))}));
    const Bytes_ subject =
        Der(0x30, Cat({attribute(kOidCommonName, 0x0C, std::string(79, 'c')), attribute(country, 0x13, "FR")}));
    // Extensions ([3]) and a unique identifier ([1]) are never descended into.
    const Bytes_ extensions = Der(0xA3, Der(0x30, attribute(kOidCommonName, 0x0C, "hidden")));
    Plant32(kCtx + kSslToday, (2049 << 16) | (12 << 8) | 31);
    EXPECT_EQ(Parse(Der(0x30, Cat({issuer, validity, subject, extensions, Der(0x81, Text("uid"))})), 1, 0), 0u);
    EXPECT_EQ(Str(kCtx + kSslIssuerText), "GB, Root");
    EXPECT_EQ(Str(kCtx + kSslSubjectText), std::string(79, 'c') + ", FR");
    EXPECT_EQ(Str(kCtx + kSslCommonName), std::string(79, 'c'));
    EXPECT_EQ(Peek8(kCtx + kSslCertDateValid), 1u) << "from 2049-12-31 (UTCTime 49) to 2050-01-01";
    EXPECT_EQ(Peek8(kCtx + kSslCertNamePart), 1u);
    // "50" is 1950; a name text stops at 255 characters.
    PlantString(kBody, "500101000000Z");
    EXPECT_EQ(CallChanging(DerParseDate_routine, {kBody, 23}, {}), (1950u << 16) | (1 << 8) | 1);
    // Characters that are no digits are taken as they come, each an unsigned byte less '0':
    // "/0" is year -10, below 50 as a signed number, so 1990; 0xB5 counts as 133.
    const struct {
        const char* text;
        u32 tag, year, month, day;
    } dates[] = {{"/00101000000Z", 23, 2000 - 10, 1, 1},
                 {"19\xB5"
                  "10101000000Z",
                  24, 1900 + 1331, 1, 1},
                 {"49\xC0"
                  "101",
                  23, 2049, 10 * (0xC0 - 48) + 1, 1},
                 // The second digit of a pair unsigned too: 10 + 133 is 143, not below 50.
                 {"1\xB5"
                  "0101000000Z",
                  23, 1900 + 143, 1, 1}};
    for (const auto& d : dates) {
        SCOPED_TRACE(d.text);
        PlantString(kBody, d.text);
        EXPECT_EQ(CallChanging(DerParseDate_routine, {kBody, d.tag}, {}), (d.year << 16) + (d.month << 8) + d.day);
    }
    PlantString(kBody + 0x100, std::string(250, 'x'));
    PlantString(kBody + 0x300, "abcdefgh");
    Fill(kBody + 0x100 + 251, 16, 0xEE);
    // The separator and what fits, terminated, and not a byte past the 255 characters.
    CallChanging(DerNameAppend_routine, {kBody + 0x100, kBody + 0x300, 8},
                 {{kBody + 0x100 + 250, {',', ' ', 'a', 'b', 'c', 0}}});
    // A text of 255 characters, or one running on past them, is full: only its terminator is stored.
    for (u32 run : {255u, 300u}) {
        SCOPED_TRACE(run);
        PlantString(kBody + 0x100, std::string(run, 'y'));
        CallChanging(DerNameAppend_routine, {kBody + 0x100, kBody + 0x300, 8},
                     {fentest::At8(kBody + 0x100 + 255, 0)});
    }
    // A negative count copies nothing.
    PlantString(kBody + 0x100, "x");
    CallChanging(DerNameAppend_routine, {kBody + 0x100, kBody + 0x300, 0xFFFFFFFF}, {{kBody + 0x101, {',', ' ', 0}}});
}

TEST_F(SslCertTest, ALabelEndsAtItsDotOrTheEnd) {
    const std::pair<const char*, u32> cases[] = {
        {"www.example", 3},
        {"", 0},
        {".x", 0},
        {"host", 4},
        {"\xAE\x80"
         "b.c",
         3}, // bytes past the sign count
    };
    for (const auto& [text, n] : cases) {
        PlantString(kBody, text);
        EXPECT_EQ(CallChanging(HostLabelLength_routine, {kBody}, {}), n) << text;
    }
}

TEST_F(SslCertTest, HostNamesMatchLabelByLabel) {
    struct Case {
        const char *host, *pattern;
        u32 result;
    };
    const Case cases[] = {
        {"www.example.test", "www.example.test", 0},
        {"www.example.test", "*.example.test", 0},
        {"www.example.test", "w*.example.test", 0},
        {"www.example.test", "*w*.example.test", 0},
        {"www.example.test", "*.test", 1}, // a '*' never covers a '.'
        {"www.example.test", "WWW.example.test", 1},
        {"www.example.test", "www.example.tes", 1},
        {"ww.example.test", "www*.example.test", 1},
        {"", "", 0},
        {"www.example.test", "*www.example.test", 0}, // a '*' may stand for no characters at all
        // What follows the '*' is longer than the label: the byte before the
        // host spells it, so a match that stepped back over the label's start would pass.
        {"b.test", "*ab.test", 1},
        {"\xC3\xA9t\xE9.test", "\xC3\xA9t\xE9.test", 0}, // bytes past the sign equal themselves
        {"\xC3\xA9t\xE9.test", "*.test", 0},
    };
    Put8(kBody - 1, 'a');
    for (const Case& c : cases) {
        PlantString(kBody, c.host);
        PlantString(kBody + 0x100, c.pattern);
        EXPECT_EQ(CallChanging(HostNameMatch_routine, {kBody, kBody + 0x100}, {}), c.result)
            << c.host << " / " << c.pattern;
    }
}

// The server role's decryption by the Chinese remainder theorem, with the
// first half result below the second and above it.
TEST_F(SslCertTest, ServerKeyDecryptsThePremasterSecret) {
    const u32 kKey = PlantServerKey(), kCipher = kServerCipher;
    struct Case {
        const Bytes_ *cipher, *secret;
    };
    for (const Case c :
         {Case{&certdata::kCipherNeg, &certdata::kSecretNeg}, Case{&certdata::kCipherPos, &certdata::kSecretPos}}) {
        Fill(kCtx, 48, 0xEE);
        PlantBytes(kCipher, *c.cipher);
        CallLong(SslRsaDecryptPremaster_routine, {kCtx, kCipher, kKey});
        EXPECT_EQ(Read(kCtx + kSslSecret, 48), *c.secret);
    }
    // No key: nothing changes.
    Fill(kCtx, 48, 0xEE);
    CallChanging(SslRsaDecryptPremaster_routine, {kCtx, kCipher, 0}, {});
    // A modulus length of 0 asks for nothing; one whose low halfword is 0 asks for its 20 numbers of
    // n + 1 digits, here refused: nothing changes either way.
    for (u32 length : {0u, 0x00010000u}) {
        SCOPED_TRACE(length);
        Plant32(kKey + kSslKeyModulus, length);
        refuseSize = 20 * (length + 1);
        fentest::callLog.calls.clear();
        CallChanging(SslRsaDecryptPremaster_routine, {kCtx, kCipher, kKey}, {});
        ExpectCallList(length != 0 ? std::vector<fentest::CallRow>{{kAllocFn, {20 * (length + 1)}}}
                                   : std::vector<fentest::CallRow>{});
    }
}

// The long arithmetic, of the signature check and of the premaster
// decryption, runs at the settings' priority when it is 31 or below, and
// hands the caller's own priority back after it.
TEST_F(SslCertTest, TheArithmeticRunsAtTheSettingsPriorityAndHandsTheOldOneBack) {
    constexpr u32 kInfo = 0x02144000, kThread = 0x02144100, kOld = 0x13, kRaised = 20;
    Plant32(kSslThreadInfoPool, kInfo), Plant32(kInfo + kThreadInfoCurrent, kThread);
    Plant32(kSettings + kSslSettingsPriority, kRaised);
    Returns(SysThreadGetPriority_routine.address, kOld);
    Returns(SysThreadSetPriority_routine.address, 1);
    Plant32(kCtx + kSslHostName, 0);
    fentest::callLog.calls.clear();
    EXPECT_EQ(CallLong(SslProcessCertificate_routine, {kCtx, Message({&certdata::kDirectDer})}).r0, 3u);
    // SysThreadGetPriority(thread); SysThreadSetPriority(thread, priority).
    ExpectCallsTo(SysThreadGetPriority_routine, {{kThread}});
    ExpectCallsTo(SysThreadSetPriority_routine, {{kThread, kRaised}, {kThread, kOld}});

    const u32 kKey = PlantServerKey(), kCipher = kServerCipher;
    PlantBytes(kCipher, certdata::kCipherPos);
    fentest::callLog.calls.clear();
    CallLong(SslRsaDecryptPremaster_routine, {kCtx, kCipher, kKey});
    EXPECT_EQ(Read(kCtx + kSslSecret, 48), certdata::kSecretPos);
    ExpectCallsTo(SysThreadGetPriority_routine, {{kThread}});
    ExpectCallsTo(SysThreadSetPriority_routine, {{kThread, kRaised}, {kThread, kOld}});
}

// The signature check's guards, on their own: with any of the six words it
// needs missing (the signature's address and length, the key's exponent and
// modulus as address and length) it fails with 2 before asking for memory.
// Addresses whose low halfword is 0 are there all the same. Its one block is
// 8 bytes a modulus byte; without it, 2 again, and nothing to release.
TEST_F(SslCertTest, RsaVerifyNeedsEveryWordAndItsBlock) {
    constexpr u32 kKey = 0x02142A00, kModulusBytes = 0x80;
    const u32 words[6] = {kCtx + kSslCertSignature,     kCtx + kSslCertSignatureBytes, kKey + kSslRootExponent,
                          kKey + kSslRootExponentBytes, kKey + kSslRootModulus,        kKey + kSslRootModulusBytes};
    refuseSize = 8 * kModulusBytes;
    for (u32 missing = 0; missing <= 6; missing++) {
        SCOPED_TRACE(missing);
        PlantDistinct(kKey, 20, 0x41);
        Plant32(kCtx + kSslCertSignature, 0x02130000), Plant32(kCtx + kSslCertSignatureBytes, kModulusBytes);
        Plant32(kKey + kSslRootExponent, 0x02150000), Plant32(kKey + kSslRootExponentBytes, 3);
        Plant32(kKey + kSslRootModulus, 0x02160000), Plant32(kKey + kSslRootModulusBytes, kModulusBytes);
        if (missing < 6) Plant32(words[missing], 0);
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SslRsaVerifySignature_routine, {kCtx, kKey}).r0, 2u);
        watch.ExpectUnchanged();
        if (missing < 6)
            ExpectCallList({});
        else
            ExpectCallList({{kAllocFn, {8 * kModulusBytes}}});
    }
    // A length whose low halfword is 0 is there too: each goes on to the block, 8 bytes a modulus byte.
    for (u32 length = 1; length < 6; length += 2) {
        SCOPED_TRACE(length);
        constexpr u32 kLong = 0x00010000;
        Plant32(kCtx + kSslCertSignatureBytes, kModulusBytes);
        Plant32(kKey + kSslRootExponentBytes, 3), Plant32(kKey + kSslRootModulusBytes, kModulusBytes);
        Plant32(words[length], kLong);
        const u32 block = 8 * (length == 5 ? kLong : kModulusBytes);
        refuseSize = block;
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SslRsaVerifySignature_routine, {kCtx, kKey}).r0, 2u);
        watch.ExpectUnchanged();
        ExpectCallList({{kAllocFn, {block}}});
    }
}

// With the exponent 1 the signature is its own block, so the block's layout is
// what is checked: the shortest block holds eight 0xFF bytes of padding.
TEST_F(SslCertTest, TheShortestPaddedBlockIsAccepted) {
    constexpr u32 kKey = 0x02142A00, kSig = 0x02130000, kExp = 0x02150000, kMod = 0x02160000;
    struct Case {
        const char* what;
        bool md5;
        u32 padding; // 0xFF bytes
        u32 result;
    } cases[] = {
        {"MD5, seven bytes of padding", true, 7, 2},    {"MD5, eight", true, 8, 0},    {"MD5, nine", true, 9, 0},
        {"SHA-1, seven bytes of padding", false, 7, 2}, {"SHA-1, eight", false, 8, 0}, {"SHA-1, nine", false, 9, 0},
    };
    const Bytes_ md5Info = {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48,
                            0x86, 0xF7, 0x0D, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10};
    const Bytes_ sha1Info = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                             0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes_& info = c.md5 ? md5Info : sha1Info;
        const u32 digestBytes = c.md5 ? 16 : 20;
        Bytes_ block = {0x00, 0x01};
        block.insert(block.end(), c.padding, 0xFF);
        block.push_back(0x00);
        block.insert(block.end(), info.begin(), info.end());
        for (u32 i = 0; i < digestBytes; i++) block.push_back(static_cast<u8>(0x90 + 7 * i));
        const u32 k = static_cast<u32>(block.size());
        Bytes_ modulus(k, 0xFF);
        modulus[0] = 0x02; // just above any block
        PlantBytes(kSig, block), PlantBytes(kMod, modulus), PlantBytes(kExp, Bytes_{0x01});
        Plant32(kCtx + kSslCertSigAlg, c.md5 ? kSslSigMd5Rsa : kSslSigSha1Rsa);
        Plant32(kCtx + kSslCertDigestBytes, digestBytes);
        PlantBytes(kCtx + kSslCertDigest, Bytes_(block.end() - digestBytes, block.end()));
        Plant32(kCtx + kSslCertSignature, kSig), Plant32(kCtx + kSslCertSignatureBytes, k);
        Plant32(kKey + kSslRootExponent, kExp), Plant32(kKey + kSslRootExponentBytes, 1);
        Plant32(kKey + kSslRootModulus, kMod), Plant32(kKey + kSslRootModulusBytes, k);
        EXPECT_EQ(Call(SslRsaVerifySignature_routine, {kCtx, kKey}).r0, c.result);
    }
}

class SslContextTest : public SslTest {
protected:
    static constexpr u32 kInfo = 0x02140000, kThread = 0x02140100, kConn = 0x02140200, kSock = 0x02140300,
                         kBlock = 0x02140400, kMessage = 0x02140600, kCtx = 0x02141000;
    void SetUp() override {
        SslTest::SetUp();
        Fill(kInfo, 0x800, 0);
        // The kernel's mutex lock and unlock find the current thread through their own words.
        for (u32 pool : {kSslThreadInfoPool, kIpConnSetSslThreadInfoPool, 0x0207A0C8u, 0x0207A124u})
            Plant32(pool, kInfo);
        Plant32(kInfo + kThreadInfoCurrent, kThread);
        Plant32(kThread + kThreadSelectedConn, kConn);
        Plant32(kSock + kSockWorkerBlock1, kBlock);
        Plant32(kBlock + kSockWorkerConnection, kConn);
        Plant32(kMessage + kSslAttachSocket, kSock);
    }
};

TEST_F(SslContextTest, AttachDetachAndRoots) {
    Plant32(kMessage + kSslAttachContext, kCtx);
    Plant32(kConn + kIcSslSession, 0x5A5B5C5D), Put8(kConn + kIcSsl, 0x77), Put8(kSock + kSockKind, 0x66);
    {
        // The session, the SSL flag and the socket's kind; the worker's mutex (its own
        // tests check it) taken and given back, and the thread's held-mutex list with it.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SockSslAttachHandler_routine, {kMessage}).r0, 0u);
        watch.ExpectChanges(std::vector{fentest::At32(kConn + kIcSslSession, kCtx), fentest::At8(kConn + kIcSsl, 1),
                                        fentest::At8(kSock + kSockKind, 4)} +
                            watch.AsLeftWithin({{kBlock + kSockWorkerMutex, kBlock + kSockWorkerMutex + 0x20}}) +
                            std::vector{watch.Kept(kThread + threadinfo::kThreadHeldFirst, 8)});
    }
    EXPECT_EQ(Peek32(kBlock + kSockWorkerMutex + 12), 0u) << "the worker's mutex is released";
    CallChanging(IpConnSetSslRoots_routine, {0x02345670, 3},
                 {fentest::At32(kCtx + kSslRootTable, 0x02345670), fentest::At32(kCtx + kSslRootCount, 3)});
    Plant32(kMessage + kSslAttachContext, 0);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SockSslAttachHandler_routine, {kMessage});
        watch.ExpectChanges(std::vector{fentest::At32(kConn + kIcSslSession, 0), fentest::At8(kConn + kIcSsl, 0),
                                        fentest::At8(kSock + kSockKind, 0)} +
                            watch.AsLeftWithin({{kBlock + kSockWorkerMutex, kBlock + kSockWorkerMutex + 0x20}}) +
                            std::vector{watch.Kept(kThread + threadinfo::kThreadHeldFirst, 8)});
    }
    // Without a context, or without a current connection, nothing changes.
    CallChanging(IpConnSetSslRoots_routine, {0x02345678, 5}, {});
    Plant32(kThread + kThreadSelectedConn, 0);
    CallChanging(IpConnSetSsl_routine, {1}, {});
}

// The roots are searched by their whole name, in table order, up to the
// count (signed) and not past it.
TEST_F(SslContextTest, RootsAreFoundByNameWithinTheCount) {
    constexpr u32 kTable = 0x02142000, kRoot = 0x02142100, kNames = 0x02142400, kWanted = 0x02142800;
    const char* names[] = {"GB, Fen, Root A", "GB, Fen, Root B", "GB, Fen, Root B", "GB, Fen, Root D"};
    for (u32 i = 0; i < 4; i++) {
        PlantString(kNames + 0x40 * i, names[i]);
        PlantDistinct(kRoot + 0x20 * i, 0x14, 0x31 + i);
        Plant32(kRoot + 0x20 * i + kSslRootName, kNames + 0x40 * i);
        Plant32(kTable + 4 * i, kRoot + 0x20 * i);
    }
    Plant32(kCtx + kSslRootTable, kTable);
    struct Case {
        const char* name;
        u32 count, root; // the root found, 0 for none
    } cases[] = {
        {"GB, Fen, Root A", 3, kRoot},
        {"GB, Fen, Root B", 3, kRoot + 0x20}, // the first of two
        {"GB, Fen, Root D", 4, kRoot + 0x60}, // the last entry
        {"GB, Fen, Root D", 3, 0},            // past the count
        {"GB, Fen, Root", 4, 0},              // a prefix is no match
        {"GB, Fen, Root A", 0, 0},
        {"GB, Fen, Root A", 0x80000001, 0}, // a negative count searches nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " of " << c.count);
        PlantString(kWanted, c.name);
        Plant32(kCtx + kSslRootCount, c.count);
        EXPECT_EQ(CallChanging(SslRootFindByName_routine, {kCtx, kWanted}, {}), c.root);
    }
}

TEST_F(SslContextTest, ClockAndPriorityWord) {
    // 2000-01-01 00:00:00 gives exactly the time base; the sum wraps.
    struct Date {
        u32 year, month, day, hour, minute, second;
    } now{0, 1, 1, 0, 0, 0};
    Fake(SysRtcGetDate_routine.address, [&](u32* r) -> u32 {
        Plant32(r[0], now.year), Plant32(r[0] + 4, now.month), Plant32(r[0] + 8, now.day), Plant32(r[0] + 12, 6);
        return 0;
    });
    Fake(SysRtcGetTime_routine.address, [&](u32* r) -> u32 {
        Plant32(r[0], now.hour), Plant32(r[0] + 4, now.minute), Plant32(r[0] + 8, now.second);
        return 0;
    });
    // The day count stays with the interpreter: January 2000 is all these dates need.
    Fake(SysRtcDateToDays_routine.address, [&](u32* r) -> u32 { return Peek32(r[0] + 8) - 1; });
    Plant32(kSslTimeBasePool, 0xFFFFFFF0);
    // The date and time records are its own frame's: nothing else is stored.
    EXPECT_EQ(CallChanging(SslTimeNow_routine, {}, {}), 0xFFFFFFF0u);
    now = {0, 1, 2, 0, 0, 17};
    EXPECT_EQ(CallChanging(SslTimeNow_routine, {}, {}), 86400u + 17 - 16);
    // The priority word and the bracket with a priority above 31.
    for (u32 pool : {kSslSettingsPoolGet, kSslSettingsPoolSet, kSslSettingsPoolRaise}) Plant32(pool, kInfo + 0x700);
    CallChanging(SslGlobalWordSet_routine, {0x8A8B8C8D},
                 {fentest::At32(kInfo + 0x700 + kSslSettingsPriority, 0x8A8B8C8D)});
    CallChanging(SslGlobalWordSet_routine, {32}, {fentest::At32(kInfo + 0x700 + kSslSettingsPriority, 32)});
    Plant32(kThread + 112, 17);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SslGlobalWordGet_routine, {}).r0, 32u);
    // A priority of 32 or more leaves the thread alone (-1 and 32 given back are no priority).
    EXPECT_EQ(Call(SslPriorityRaise_routine, {}).r0, 0xFFFFFFFFu);
    Call(SslPriorityRestore_routine, {0xFFFFFFFF});
    Call(SslPriorityRestore_routine, {32});
    watch.ExpectUnchanged();
    // At 31 the current thread is switched and its old priority handed back;
    // the switch's own answer (0: refused) is not looked at. 31 is restored too.
    Plant32(kInfo + 0x700 + kSslSettingsPriority, 31);
    Returns(SysThreadGetPriority_routine.address, 17);
    Returns(SysThreadSetPriority_routine.address, 0);
    fentest::callLog.calls.clear();
    EXPECT_EQ(Call(SslPriorityRaise_routine, {}).r0, 17u);
    Call(SslPriorityRestore_routine, {17});
    Call(SslPriorityRestore_routine, {31});
    Call(SslPriorityRestore_routine, {0xFFFFFFFF});
    ExpectCallList({{SysThreadGetPriority_routine.address, {kThread}},
                    {SysThreadSetPriority_routine.address, {kThread, 31}},
                    {SysThreadSetPriority_routine.address, {kThread, 17}},
                    {SysThreadSetPriority_routine.address, {kThread, 31}}});
    watch.ExpectUnchanged();
}

} // namespace
} // namespace ssl_certs_test
