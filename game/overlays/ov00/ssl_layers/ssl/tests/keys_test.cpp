// Record protection, key derivation, the Finished halves and the random pool
// against values worked out beforehand from the SSL 3.0 constructions over
// standard MD5, SHA-1 and RC4; RC4 also against its classic test vectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"
#include "game/overlays/ov00/ssl_layers/ssl/tests/ssl_fixture.h"

namespace {
using namespace ssltest;

Bytes_ Ramp(u32 n, u32 mul, u32 add) {
    Bytes_ b(n);
    for (u32 i = 0; i < n; i++) b[i] = static_cast<u8>(i * mul + add);
    return b;
}

class SslKeysTest : public SslTest {
protected:
    static constexpr u32 kCtx = 0x02110000, kPeer = 0x02111000, kRecord = 0x02112000, kKey = 0x02112100,
                         kSecret = 0x02112200, kState = 0x02112300, kData = 0x02112500, kLabels = 0x02112600,
                         kSenders = 0x02112700;

    void SetUp() override {
        SslTest::SetUp();
        Fill(kCtx, 0x830, 0);
        Fill(kPeer, 0x830, 0);
        PlantString(kLabels, "A");
        PlantString(kLabels + 4, "BB");
        PlantString(kLabels + 8, "CCC");
        for (u32 i = 0; i < 3; i++) Plant32(kSslMasterLabelPool + 4 * i, kLabels + 4 * i);
        PlantBytes(kSenders, {'C', 'L', 'N', 'T', 'S', 'R', 'V', 'R'});
        Plant32(kSslFinishedMd5ClientPool, kSenders), Plant32(kSslFinishedSha1ClientPool, kSenders);
        Plant32(kSslFinishedMd5ServerPool, kSenders + 4), Plant32(kSslFinishedSha1ServerPool, kSenders + 4);
    }
    // Keys both directions of a context from one RC4 key and MAC secret.
    void Key(u32 ctx, u32 suite, const Bytes_& secret) {
        Put16(ctx + kSslSuite, suite);
        PlantBytes(kKey, Ramp(16, 1, 0xA0));
        PlantBytes(kSecret, secret);
        Call(SslRc4Init_routine, {ctx + kSslWriteRc4, kKey, 16});
        Call(SslRc4Init_routine, {ctx + kSslReadRc4, kKey, 16});
        Plant32(ctx + kSslWriteMacSecret, kSecret);
        Plant32(ctx + kSslReadMacSecret, kSecret);
    }
    // The two scratch hash contexts, which the derivations work in: any state they are left in.
    fentest::ChangedBytes ScratchSha1() { return {kCtx + kSslScratchSha1, Read(kCtx + kSslScratchSha1, 92)}; }
    fentest::ChangedBytes ScratchMd5() { return {kCtx + kSslScratchMd5, Read(kCtx + kSslScratchMd5, 88)}; }
    // What a record's protection or check works in besides the record: the
    // direction's keystream and the scratch hashes, any state they are left in.
    std::vector<fentest::ChangedBytes> Workings(fentest::MemoryWatch& watch, u32 ctx, u32 rc4) {
        return watch.AsLeftWithin({{ctx + rc4, ctx + rc4 + 258},
                                   {ctx + kSslScratchSha1, ctx + kSslScratchSha1 + 92},
                                   {ctx + kSslScratchMd5, ctx + kSslScratchMd5 + 88}});
    }
    Bytes_ Record(const Bytes_& data) {
        Bytes_ r = {23, 3, 0, 0, static_cast<u8>(data.size())};
        r.insert(r.end(), data.begin(), data.end());
        return r;
    }
};

TEST_F(SslKeysTest, Rc4MatchesItsClassicVectors) {
    struct Case {
        std::string key, text;
        Bytes_ cipher;
    };
    const Case cases[] = {
        {"Key", "Plaintext", {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}},
        {"Wiki", "pedia", {0x10, 0x21, 0xBF, 0x04, 0x20}},
        {"Secret",
         "Attack at dawn",
         {0x45, 0xA0, 0x1F, 0x64, 0x5F, 0xC3, 0x5B, 0x38, 0x35, 0x52, 0x54, 0x4B, 0x9B, 0xF5}},
    };
    // The state as RC4 leaves it: i, j, then the permutation.
    struct Model {
        u8 i = 0, j = 0, s[256];
        explicit Model(const std::string& key) {
            for (u32 k = 0; k < 256; k++) s[k] = static_cast<u8>(k);
            u8 jj = 0;
            for (u32 k = 0; k < 256; k++) {
                jj = static_cast<u8>(jj + s[k] + static_cast<u8>(key[k % key.size()]));
                std::swap(s[k], s[jj]);
            }
        }
        void Run(u32 n) {
            for (u32 k = 0; k < n; k++) {
                i = static_cast<u8>(i + 1), j = static_cast<u8>(j + s[i]);
                std::swap(s[i], s[j]);
            }
        }
        Bytes_ State() const {
            Bytes_ out{i, j};
            out.insert(out.end(), s, s + 256);
            return out;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        PlantString(kKey, c.key);
        PlantString(kData, c.text);
        Fill(kState, 260, 0xEE); // i and j show their clear; nothing past the state
        Model model(c.key);
        CallChanging(SslRc4Init_routine, {kState, kKey, static_cast<u32>(c.key.size())}, {{kState, model.State()}});
        // In two pieces: i and j carry over in the state.
        const u32 n = static_cast<u32>(c.text.size());
        model.Run(2);
        CallChanging(SslRc4Crypt_routine, {kState, kData, 2},
                     {{kState, model.State()}, {kData, Bytes_(c.cipher.begin(), c.cipher.begin() + 2)}});
        model.Run(n - 2);
        CallChanging(SslRc4Crypt_routine, {kState, kData + 2, n - 2},
                     {{kState, model.State()}, {kData + 2, Bytes_(c.cipher.begin() + 2, c.cipher.end())}});
        // No length, no keystream: i and j are written back as they were.
        for (u32 length : {0u, 0xFFFFFFFFu}) {
            fentest::MemoryWatch watch = WatchMemory();
            Call(SslRc4Crypt_routine, {kState, kData, length});
            watch.ExpectChanges({watch.Kept(kState, 2)});
        }
    }
}

TEST_F(SslKeysTest, SequenceNumbersCountBigEndian) {
    struct Case {
        Bytes_ before, after;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 1}},
        {{0, 0, 0, 0, 0, 0, 0, 0xFF}, {0, 0, 0, 0, 0, 0, 1, 0}},
        {{1, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {1, 3, 0, 0, 0, 0, 0, 0}},
        {Bytes_(8, 0xFF), Bytes_(8, 0)},
    };
    for (const Case& c : cases) {
        PlantBytes(kData, c.before);
        fentest::MemoryWatch watch = WatchMemory();
        Call(SslSeqIncrement_routine, {kData + 8});
        watch.ExpectChanges({{kData, c.after}}); // the carry stops after 8 bytes
    }
}

// A 3-byte application record protected with sequence numbers 0 and 1 for
// both suites, then checked by a peer keyed the same way.
TEST_F(SslKeysTest, RecordsAreProtectedAndCheckedPerSuite) {
    struct Case {
        u32 suite;
        Bytes_ secret, first, second;
    };
    const Case cases[] = {
        {kSslSuiteMd5,
         Ramp(16, 1, 0x60),
         {0x17, 0x03, 0x00, 0x00, 0x13, 0xA9, 0x43, 0x1B, 0x01, 0x74, 0xE1, 0x25,
          0x2D, 0xAE, 0xE6, 0x91, 0x78, 0xAF, 0x37, 0x48, 0x6D, 0x07, 0x0E, 0xAA},
         {0x17, 0x03, 0x00, 0x00, 0x13, 0xA9, 0x43, 0x1B, 0x4F, 0x57, 0x75, 0xFE,
          0xF3, 0xF3, 0xAC, 0xC6, 0x2C, 0x69, 0xD5, 0x9C, 0x0B, 0xCD, 0x70, 0xCA}},
        {kSslSuiteSha1,
         Ramp(20, 1, 0x40),
         {0x17, 0x03, 0x00, 0x00, 0x17, 0xA9, 0x43, 0x1B, 0x75, 0x28, 0x4A, 0x44, 0xA5, 0x66,
          0x65, 0xC7, 0x68, 0x95, 0x66, 0x8A, 0x59, 0x45, 0x0A, 0x80, 0xF6, 0x42, 0xE9, 0x58},
         {0x17, 0x03, 0x00, 0x00, 0x17, 0xA9, 0x43, 0x1B, 0xE7, 0xD7, 0x4A, 0x93, 0x11, 0x5A,
          0xF2, 0xED, 0xCE, 0x8F, 0x04, 0x43, 0x50, 0x99, 0x5B, 0x57, 0x02, 0x38, 0x7E, 0x3D}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suite);
        Fill(kCtx, 0x830, 0);
        Key(kCtx, c.suite, c.secret);
        const u32 total = static_cast<u32>(c.first.size());
        PlantBytes(kRecord, Record({'a', 'b', 'c'}));
        {
            // The protected record, the next sequence number and the workings; nothing else.
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(SslRecordMac_routine, {kCtx, kRecord}).r0, total);
            watch.ExpectChanges(Workings(watch, kCtx, kSslWriteRc4) +
                                std::vector<fentest::ChangedBytes>{{kRecord, c.first},
                                                                   {kCtx + kSslWriteSeq, {0, 0, 0, 0, 0, 0, 0, 1}}});
        }
        // RC4 runs on, and the MAC takes sequence number 1: only "abc"'s
        // keystream bytes coincide.
        PlantBytes(kRecord, Record({'a', 'b', 'c'}));
        EXPECT_EQ(Call(SslRecordMac_routine, {kCtx, kRecord}).r0, total);
        EXPECT_NE(Read(kRecord, total), c.first);
        EXPECT_EQ(Read(kCtx + kSslWriteSeq, 8), (Bytes_{0, 0, 0, 0, 0, 0, 0, 2}));

        // The peer reads the first record back: 3 bytes, total length 8.
        Fill(kPeer, 0x830, 0);
        Key(kPeer, c.suite, c.secret);
        PlantBytes(kRecord, c.first);
        {
            // The plaintext in place (its MAC's bytes as the keystream leaves
            // them), the next sequence number, the workings; the state stays.
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(SslRecordUnprotect_routine, {kPeer, kRecord}).r0, 8u);
            watch.ExpectChanges(Workings(watch, kPeer, kSslReadRc4) +
                                watch.AsLeftWithin({{kRecord + 8, kRecord + total}}) +
                                std::vector<fentest::ChangedBytes>{{kRecord, Record({'a', 'b', 'c'})},
                                                                   {kPeer + kSslReadSeq, {0, 0, 0, 0, 0, 0, 0, 1}}});
        }
        // A second copy of record 0 is checked with sequence number 1 and
        // fails; the number advances all the same.
        Call(SslRc4Init_routine, {kPeer + kSslReadRc4, kKey, 16});
        PlantBytes(kRecord, c.first);
        Call(SslRecordUnprotect_routine, {kPeer, kRecord});
        EXPECT_EQ(Peek8(kPeer + kSslState), kSslStateFailed);
        EXPECT_EQ(Read(kPeer + kSslReadSeq, 8), (Bytes_{0, 0, 0, 0, 0, 0, 0, 2}));
    }
}

TEST_F(SslKeysTest, UncheckableRecordsFailTheConnection) {
    // A flipped ciphertext bit; no read secret yet; a body shorter than the MAC; a
    // body whose length's low byte is past a signed one (its MAC cannot match).
    struct Case {
        const char* what;
        bool flip, noSecret;
        u32 body;
    };
    const Bytes_ first = {0x17, 0x03, 0x00, 0x00, 0x17, 0xA9, 0x43, 0x1B, 0x75, 0x28, 0x4A, 0x44, 0xA5, 0x66,
                          0x65, 0xC7, 0x68, 0x95, 0x66, 0x8A, 0x59, 0x45, 0x0A, 0x80, 0xF6, 0x42, 0xE9, 0x58};
    for (const Case c : {Case{"flip", true, false, 23}, Case{"no secret", false, true, 23},
                         Case{"short", false, false, 19}, Case{"long", false, false, 0x85}}) {
        SCOPED_TRACE(c.what);
        Fill(kPeer, 0x830, 0);
        Key(kPeer, kSslSuiteSha1, Ramp(20, 1, 0x40));
        if (c.noSecret) Plant32(kPeer + kSslReadMacSecret, 0);
        Bytes_ record = first;
        if (c.flip) record[6] ^= 0x10;
        record.resize(std::max<size_t>(record.size(), 5 + c.body), 0x5A);
        record[4] = static_cast<u8>(c.body);
        PlantBytes(kRecord, record);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 total = Call(SslRecordUnprotect_routine, {kPeer, kRecord}).r0;
        // The connection failed and the number taken; the record and the workings as left.
        watch.ExpectChanges(Workings(watch, kPeer, kSslReadRc4) +
                            watch.AsLeftWithin({{kRecord, kRecord + static_cast<u32>(record.size())}}) +
                            std::vector<fentest::ChangedBytes>{fentest::At8(kPeer + kSslState, kSslStateFailed),
                                                               {kPeer + kSslReadSeq, {0, 0, 0, 0, 0, 0, 0, 1}}});
        EXPECT_EQ(total, c.body < 20 ? c.body + 5 : c.body + 5 - 20) << "the header and the body less its MAC";
    }
}

// The master secret and key block of one connection, and the pointers into
// the block by role: the client's write side is the server's read side.
TEST_F(SslKeysTest, MasterSecretAndKeyBlock) {
    const Bytes_ master = {0x07, 0xC1, 0xC3, 0x2A, 0xCF, 0xCB, 0x12, 0xAB, 0x40, 0x09, 0x4D, 0x93,
                           0xC6, 0x26, 0x52, 0xC1, 0x63, 0x01, 0xD7, 0x56, 0x61, 0x94, 0x1E, 0x74,
                           0xA0, 0x9F, 0x9E, 0xB6, 0x96, 0x7C, 0x73, 0x42, 0x02, 0x2E, 0xA1, 0x4B,
                           0xC1, 0x7F, 0x29, 0xCA, 0xC9, 0x17, 0x0C, 0x94, 0x46, 0xE5, 0xCB, 0x81};
    const Bytes_ block = {0xA0, 0x62, 0xE9, 0x56, 0x4B, 0x67, 0xC4, 0x42, 0xB3, 0x88, 0xF9, 0x51, 0x98, 0xD1, 0xFB,
                          0x80, 0x9A, 0x6B, 0x34, 0x03, 0xFB, 0xE7, 0x39, 0x92, 0xEC, 0xAA, 0x2B, 0x15, 0x85, 0xCE,
                          0xAA, 0xD3, 0x3B, 0xFC, 0xA9, 0xF1, 0x62, 0x5A, 0x39, 0xC6, 0xBD, 0xA0, 0x81, 0xBF, 0x83,
                          0x6E, 0xC4, 0xB9, 0xF3, 0x40, 0xE0, 0x98, 0xA3, 0x8D, 0x20, 0x41, 0xD1, 0xBA, 0xB2, 0x67,
                          0x1C, 0x42, 0x1A, 0xC8, 0x38, 0x56, 0x74, 0x8E, 0xC7, 0xA0, 0x83, 0xE8};
    // The MD5 suite's shorter MAC secrets take the block's first four rounds only.
    for (auto [role, suite] :
         {std::pair{0u, kSslSuiteSha1}, std::pair{1u, kSslSuiteSha1}, std::pair{1u, kSslSuiteMd5}}) {
        SCOPED_TRACE(role * 100 + suite);
        // Every other field of the context holds a value of its own.
        PlantDistinct(kCtx, 0x830, role);
        PlantBytes(kCtx + kSslSecret, Ramp(48, 7, 3));
        PlantBytes(kCtx + kSslClientRandom, Ramp(32, 5, 1));
        PlantBytes(kCtx + kSslServerRandom, Ramp(32, 11, 9));
        Put16(kCtx + kSslSuite, suite);
        Put8(kCtx + kSslRole, role);
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(SslComputeMasterSecret_routine, {kCtx});
            watch.ExpectChanges({{kCtx + kSslSecret, master}, ScratchSha1(), ScratchMd5()});
        }
        // Both RC4 states keyed from their keys: the client writes with the
        // block's first key, the server with its second.
        const u32 m = suite == kSslSuiteMd5 ? 16 : 20;
        const u32 kb = kCtx + kSslKeyBlock, mine = role == 0 ? 0 : m, theirs = role == 0 ? m : 0;
        const u32 writeKey = 2 * m + (role == 0 ? 0u : 16u), readKey = 2 * m + (role == 0 ? 16u : 0u);
        const Bytes_ derived(block.begin(), block.begin() + (suite == kSslSuiteMd5 ? 64 : block.size()));
        Bytes_ rc4[2];
        for (u32 k = 0; k < 2; k++) {
            PlantBytes(kKey, Bytes_(block.begin() + (k == 0 ? readKey : writeKey),
                                    block.begin() + (k == 0 ? readKey : writeKey) + 16));
            Call(SslRc4Init_routine, {kState, kKey, 16});
            rc4[k] = Read(kState, 258);
        }
        fentest::MemoryWatch watch = WatchMemory();
        Call(SslDeriveKeys_routine, {kCtx});
        watch.ExpectChanges({{kCtx + kSslKeyBlock, derived},
                             fentest::At32(kCtx + kSslWriteMacSecret, kb + mine),
                             fentest::At32(kCtx + kSslReadMacSecret, kb + theirs),
                             fentest::At32(kCtx + kSslWriteKey, kb + writeKey),
                             fentest::At32(kCtx + kSslReadKey, kb + readKey),
                             {kCtx + kSslReadRc4, rc4[0]},
                             {kCtx + kSslWriteRc4, rc4[1]},
                             ScratchSha1(),
                             ScratchMd5()});
    }
    // A suite without a MAC and key sizes derives nothing: the read MAC
    // secret is left for the record layer to refuse the peer's keys by.
    for (u32 suite : {6u, 0x0105u, 3u}) {
        SCOPED_TRACE(suite);
        PlantDistinct(kCtx, 0x830, suite);
        Put16(kCtx + kSslSuite, suite);
        CallChanging(SslDeriveKeys_routine, {kCtx}, {});
    }
}

// Finished halves over the same running hashes: a client's own equals what
// a server expects from its peer, and the other way round.
TEST_F(SslKeysTest, FinishedHalvesBySender) {
    const std::string handshake = "handshake messages, as they went by";
    const Bytes_ md5Client = {0x22, 0x20, 0xB8, 0xC9, 0x24, 0x03, 0xA0, 0xE4,
                              0xDD, 0x72, 0x8B, 0x4C, 0x8F, 0x2D, 0xC8, 0xCE};
    const Bytes_ md5Server = {0x83, 0xB5, 0xFC, 0x74, 0x5F, 0x6E, 0x5E, 0x07,
                              0xC8, 0xB6, 0x56, 0xA2, 0x2F, 0xED, 0x81, 0xE2};
    const Bytes_ sha1Client = {0x87, 0x17, 0x36, 0xF4, 0xF9, 0xD3, 0x86, 0x72, 0x21, 0x97,
                               0x01, 0xE6, 0x97, 0x16, 0x08, 0xE2, 0xA7, 0xDB, 0x43, 0xA6};
    const Bytes_ sha1Server = {0x4D, 0xE5, 0xB2, 0x6D, 0x0E, 0xFB, 0xDC, 0xC3, 0x5E, 0xCD,
                               0x92, 0x6C, 0x53, 0x3F, 0xFA, 0x02, 0x26, 0xED, 0x91, 0xFE};
    struct Case {
        u32 role, peer;
        bool client;
    };
    for (const Case c : {Case{0, 0, true}, Case{0, 1, false}, Case{1, 0, false}, Case{1, 1, true}}) {
        SCOPED_TRACE(testing::Message() << "role " << c.role << ", peer " << c.peer);
        Fill(kCtx, 0x830, 0);
        PlantBytes(kCtx + kSslSecret,
                   {0x07, 0xC1, 0xC3, 0x2A, 0xCF, 0xCB, 0x12, 0xAB, 0x40, 0x09, 0x4D, 0x93, 0xC6, 0x26, 0x52, 0xC1,
                    0x63, 0x01, 0xD7, 0x56, 0x61, 0x94, 0x1E, 0x74, 0xA0, 0x9F, 0x9E, 0xB6, 0x96, 0x7C, 0x73, 0x42,
                    0x02, 0x2E, 0xA1, 0x4B, 0xC1, 0x7F, 0x29, 0xCA, 0xC9, 0x17, 0x0C, 0x94, 0x46, 0xE5, 0xCB, 0x81});
        Put8(kCtx + kSslRole, c.role);
        PlantString(kData, handshake);
        Call(SslMd5Init_routine, {kCtx + kSslHandshakeMd5});
        Call(SslMd5Update_routine, {kCtx + kSslHandshakeMd5, kData, static_cast<u32>(handshake.size())});
        Call(SslSha1Init_routine, {kCtx + kSslHandshakeSha1});
        Call(SslSha1Update_routine, {kCtx + kSslHandshakeSha1, kData, static_cast<u32>(handshake.size())});
        Fill(kRecord, 40, 0xEE);
        // Each half in its place and nothing past it; the hashes are worked
        // in as they stand (the callers save and restore the running ones).
        fentest::MemoryWatch watch = WatchMemory();
        Call(SslFinishedMd5_routine, {kCtx, kRecord, c.peer});
        Call(SslFinishedSha1_routine, {kCtx, kRecord + 16, c.peer});
        watch.ExpectChanges(watch.AsLeftWithin({{kCtx + kSslHandshakeSha1, kCtx + kSslRole}}) +
                            std::vector<fentest::ChangedBytes>{{kRecord, c.client ? md5Client : md5Server},
                                                               {kRecord + 16, c.client ? sha1Client : sha1Server}});
    }
}

class SslRandomTest : public SslTest {
protected:
    static constexpr u32 kPool = 0x02112800, kSeeded = 0x02112820, kLcg = 0x02112840, kOut = 0x02112900;
    void SetUp() override {
        SslTest::SetUp();
        for (u32 pool : {kSslPoolPool, kSslPoolMixPool}) Plant32(pool, kPool);
        Plant32(kSslPoolLastPool, kPool + 19);
        for (u32 pool : {kSslSeededReadPool, kSslSeededWritePool}) Plant32(pool, kSeeded);
        Plant32(kSslSeedGeneratorPool, kLcg);
        PlantBytes(kPool, Ramp(20, 1, 1));
        // state, multiplier, increment: Knuth's MMIX constants.
        const fen::u64 words[3] = {0x0123456789ABCDEFull, 6364136223846793005ull, 1442695040888963407ull};
        for (u32 i = 0; i < 3; i++)
            Plant32(kLcg + 8 * i, static_cast<u32>(words[i])),
                Plant32(kLcg + 8 * i + 4, static_cast<u32>(words[i] >> 32));
    }
};

TEST_F(SslRandomTest, EachCallTakesNewBlocksAndDropsZeros) {
    Put8(kSeeded, 1);
    Fill(kOut, 24, 0xEE);
    // The pool is stirred with interrupts masked, then put back as the mask handed them.
    Spy(SysIrqRestore_routine.address, [](u32*) { fentest::RunReal(SysIrqRestore); });
    {
        // Ten bytes and the pool stirred (read back below); the seed and its generator stay.
        fentest::MemoryWatch watch = WatchMemory();
        Call(SslRandomBytes_routine, {kOut, 10});
        watch.ExpectChanges(
            watch.AsLeftWithin({{kPool, kPool + 20}}) +
            std::vector<fentest::ChangedBytes>{{kOut, {0x05, 0x67, 0x0B, 0x9C, 0x09, 0xF7, 0x94, 0x06, 0x48, 0xFB}}});
    }
    fentest::ExpectCallsTo(SysIrqRestore_routine.address, {{0x80}});
    Call(SslRandomBytes_routine, {kOut, 10});
    EXPECT_EQ(Read(kOut, 10), (Bytes_{0x95, 0xF3, 0xBE, 0x56, 0xC0, 0xD9, 0x39, 0xF6, 0xF1, 0x9B}));
    EXPECT_EQ(Read(kPool, 20), (Bytes_{0x9C, 0x5C, 0xCC, 0xF6, 0xCF, 0xD6, 0xD5, 0x05, 0x43, 0xA1,
                                       0x53, 0xF9, 0xCF, 0xC0, 0x2D, 0xB9, 0x47, 0x65, 0xA1, 0xFC}));
    EXPECT_EQ(Read(kLcg, 8), (Bytes_{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01})) << "seeded: not touched";
    // 200 bytes from a fresh pool meet two zero bytes, which cost an eleventh block.
    PlantBytes(kPool, Ramp(20, 1, 1));
    Call(SslRandomBytes_routine, {kOut, 200});
    const Bytes_ out = Read(kOut, 200);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), 0);
    EXPECT_EQ(Read(kPool, 20), (Bytes_{0xFE, 0xE9, 0xCA, 0x50, 0x51, 0xA7, 0xDF, 0x10, 0x95, 0x0F,
                                       0x21, 0x9B, 0xD7, 0x38, 0x09, 0xC0, 0x55, 0xBE, 0x98, 0xA9}));
    // A few bytes are a block's first ones, the rest of the buffer left.
    PlantBytes(kPool, Ramp(20, 1, 1));
    Fill(kOut, 8, 0xEE);
    fentest::MemoryWatch watch = WatchMemory();
    Call(SslRandomBytes_routine, {kOut, 3});
    watch.ExpectChanges(watch.AsLeftWithin({{kPool, kPool + 20}}) +
                        std::vector<fentest::ChangedBytes>{{kOut, {0x05, 0x67, 0x0B}}});
}

TEST_F(SslRandomTest, AnUnseededPoolSeedsItselfOnce) {
    Put8(kSeeded, 0);
    {
        // Seeds even when nothing is asked: the flag, the generator's state, the pool.
        fentest::MemoryWatch watch = WatchMemory();
        Call(SslRandomBytes_routine, {kOut, 0});
        watch.ExpectChanges(watch.AsLeftWithin({{kPool, kPool + 20}}) +
                            std::vector<fentest::ChangedBytes>{fentest::At8(kSeeded, 1),
                                                               fentest::At32(kLcg, 0x35DF4552),
                                                               fentest::At32(kLcg + 4, 0x2CE32D23)});
    }
    PlantBytes(kPool, Ramp(20, 1, 1)), Put8(kSeeded, 0), Plant32(kLcg, 0x89ABCDEF), Plant32(kLcg + 4, 0x01234567);
    Call(SslRandomBytes_routine, {kOut, 12});
    EXPECT_EQ(Read(kOut, 12), (Bytes_{0x0E, 0x3D, 0x10, 0x85, 0x30, 0xBD, 0xA9, 0x0D, 0x9F, 0x23, 0x81, 0xF6}));
    Call(SslRandomBytes_routine, {kOut, 1});
    EXPECT_EQ(Peek32(kLcg + 4), 0x2CE32D23u) << "later calls leave the generator alone";
}

TEST_F(SslRandomTest, EntropyOfNothingStillStirsThePool) {
    Put8(kSeeded, 0xA5);
    fentest::MemoryWatch watch = WatchMemory();
    Call(SslRandomAddEntropy_routine, {kOut, 0});
    watch.ExpectChanges({{kPool, {0x05, 0x67, 0x0B, 0x9C, 0x09, 0xF7, 0x94, 0x06, 0x48, 0xFB,
                                  0xE7, 0x9A, 0xCC, 0xB0, 0x05, 0x18, 0x72, 0xB2, 0xBB, 0xEA}},
                         fentest::At8(kSeeded, 1)});
}

} // namespace
