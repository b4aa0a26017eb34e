// The upper SSL client against a server the test plays: the ClientHello,
// SSL 3.0 key derivation, the server's first flight with the openssl-made
// test certificates, the client's second flight checked on the host, the
// server's ChangeCipherSpec and Finished, then application data both ways;
// and the messages and records the client refuses.
#include "game/overlays/ov00/ssl_layers/upper_https_client/tests/ssl_client_fixture.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

namespace upclient_test {
namespace {

Octets Ramp(size_t n, u8 seed) {
    Octets b(n);
    for (size_t i = 0; i < n; i++) b[i] = static_cast<u8>(seed + 29 * i);
    return b;
}

TEST(UpSslModel, DigestsGiveTheStandardsValues) {
    const Octets abc{'a', 'b', 'c'};
    const Octets md5 = Hash<Md5>({abc}), sha = Hash<Sha1>({abc});
    EXPECT_EQ(md5, Octets({0x90, 0x01, 0x50, 0x98, 0x3C, 0xD2, 0x4F, 0xB0, 0xD6, 0x96, 0x3F, 0x7D, 0x28, 0xE1, 0x7F,
                           0x72}));
    EXPECT_EQ(sha, Octets({0xA9, 0x99, 0x3E, 0x36, 0x47, 0x06, 0x81, 0x6A, 0xBA, 0x3E,
                           0x25, 0x71, 0x78, 0x50, 0xC2, 0x6C, 0x9C, 0xD0, 0xD8, 0x9D}));
    // RC4 with the key "Key" starts its keystream EB 9F 77 81.
    EXPECT_EQ(Rc4(Octets{'K', 'e', 'y'}).Crypt(Octets(4, 0)), Octets({0xEB, 0x9F, 0x77, 0x81}));
}

class UpSslHelloTest : public UpSslTest {};

TEST_F(UpSslHelloTest, TheClientHelloIsQueuedAndHashedWithItsRandom) {
    ASSERT_EQ(CallSeeingWidths(SslBuildClientHello_routine, {req, Slot()}), 1u);
    const u32 ctx = Context();
    ASSERT_NE(ctx, 0u);
    EXPECT_EQ(Size(ctx), kContextSize);
    EXPECT_EQ(Peek32(req + kUhrSslStarted), 1u);
    EXPECT_EQ(Peek32(req + kUhrSslCipherOn), 0u);
    ASSERT_EQ(Buf(req, kUhrSendBuf, kUbLength), 50u);
    const Octets hello = BytesAt(Buf(req, kUhrSendBuf, kUbData), 50);
    Octets want = {22, 3, 0, 0, 45, 1, 0, 0, 41, 3, 0, 0, 0, 0, 0};
    for (u32 i = 0; i < 28; i++) want.push_back(static_cast<u8>((i * 97 + 13) % 255));
    want.insert(want.end(), {0, 0, 2, 0, 4, 1, 0});
    EXPECT_EQ(hello, want);
    EXPECT_EQ(BytesAt(ctx + kSccClientRandom, 32), Octets(hello.begin() + 11, hello.begin() + 43));
    const Octets body(hello.begin() + 5, hello.end());
    EXPECT_EQ(Load<Md5>(ctx + kSccHandshakeMd5).Final(), Hash<Md5>({body}));
    EXPECT_EQ(Load<Sha1>(ctx + kSccHandshakeSha1).Final(), Hash<Sha1>({body}));
    EXPECT_EQ(BytesAt(ctx + kSccPreMasterSecret, 48), Octets(48, 0)) << "the context starts cleared";
    // Drawn below 255 (the bytes above are the ramp modulo 255), so that no random byte is 255.
    EXPECT_EQ(CallsTo(ULibRandNext_routine.address).size(), 28u);
}

TEST_F(UpSslHelloTest, NoRoomNoContextOrAFailedAppend) {
    struct Case {
        const char* what;
        u32 free, failAt, result, started;
        bool context;
    } cases[] = {{"49 bytes free", 49, 0, 2, 0, false},
                 // The room is signed: a length past the capacity leaves none.
                 {"the length 20 past the capacity", static_cast<u32>(-20), 0, 2, 0, false},
                 {"the context is not allocated", 50, 1, 3, 0, false},
                 {"the append cannot grow the buffer", 50, 2, 2, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        req = Create();
        const u32 send = req + kUhrSendBuf, room = Buf(req, kUhrSendBuf, kUbCapacity);
        Plant32(send + kUbLength, room - c.free);
        const u32 before = allocations;
        if (c.failAt) failAt = allocations + c.failAt;
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SslBuildClientHello_routine, {req, Slot()}).r0, c.result);
        failAt = 0;
        EXPECT_EQ(Context() != 0, c.context);
        EXPECT_EQ(Peek32(req + kUhrSslStarted), c.started);
        const bool noRoom = c.free < 50 || static_cast<s32>(c.free) < 0;
        if (noRoom) {
            EXPECT_EQ(allocations, before) << "nothing done";
        }
        // No room: nothing written; no context: only the slot's word, 0 again.
        if (noRoom) watch.ExpectUnchanged();
        if (c.failAt == 1) watch.ExpectChanges({watch.Kept(req + kUhrSslContext, 4)});
    }
}

TEST_F(UpSslHelloTest, KeyDerivationFollowsSsl3) {
    const Octets pre = Cat({{3, 0}, Ramp(46, 7)}), client = Ramp(32, 100), server = Ramp(32, 200);
    const u32 ctx = Allocate(kContextSize);
    PlantDistinct(ctx, kContextSize, 0x21);
    PutBytes(ctx + kSccPreMasterSecret, pre);
    PutBytes(ctx + kSccClientRandom, client);
    PutBytes(ctx + kSccServerRandom, server);
    const Keys k = DeriveKeys(pre, client, server);
    {
        // The master secret, the four slices and their lengths, both keystreams; nothing else.
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ssl3DeriveKeys_routine, {ctx});
        watch.ExpectChanges({{ctx + kSccMasterSecret, k.master},
                             {ctx + kSccClientMacSecret, k.clientMac},
                             {ctx + kSccServerMacSecret, k.serverMac},
                             {ctx + kSccClientKey, k.clientKey},
                             {ctx + kSccServerKey, k.serverKey},
                             fentest::At32(ctx + kSccClientMacSecretLength, 16),
                             fentest::At32(ctx + kSccServerMacSecretLength, 16),
                             fentest::At32(ctx + kSccClientKeyLength, 16),
                             fentest::At32(ctx + kSccServerKeyLength, 16),
                             {ctx + kSccRc4Write, Rc4(k.clientKey).State()},
                             {ctx + kSccRc4Read, Rc4(k.serverKey).State()}});
    }
    EXPECT_EQ(BytesAt(ctx + kSccMasterSecret, 48), k.master);
    EXPECT_EQ(BytesAt(ctx + kSccClientMacSecret, 16), k.clientMac);
    EXPECT_EQ(BytesAt(ctx + kSccServerMacSecret, 16), k.serverMac);
    EXPECT_EQ(BytesAt(ctx + kSccClientKey, 16), k.clientKey);
    EXPECT_EQ(BytesAt(ctx + kSccServerKey, 16), k.serverKey);
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(Peek32(ctx + kSccClientMacSecretLength + 4 * i), 16u);
    EXPECT_EQ(BytesAt(ctx + kSccRc4Write, 258), Rc4(k.clientKey).State());
    EXPECT_EQ(BytesAt(ctx + kSccRc4Read, 258), Rc4(k.serverKey).State());
    EXPECT_EQ(BytesAt(ctx + kSccPreMasterSecret, 48), pre) << "the pre-master secret stays";
}

// A handshake from the ClientHello to the server's Finished, the server
// played here with the openssl-made certificate and its key's ciphertext.
class UpSslHandshakeTest : public UpSslTest {
protected:
    Octets serverRandom = Ramp(32, 55), sessionId = Ramp(32, 77), messages, preMaster;
    Keys keys;
    Rc4 clientRc4, serverRc4;

    void SetUp() override {
        UpSslTest::SetUp();
        ASSERT_EQ(CallSeeingWidths(SslBuildClientHello_routine, {req, Slot()}), 1u);
        messages = BytesAt(Buf(req, kUhrSendBuf, kUbData) + 5, 45);
        preMaster = certdata::kSecretNeg;
        // 256 above each byte: only a draw over the whole byte range gives the byte back.
        for (size_t i = 2; i < 48; i++) randomBytes.push_back(preMaster[i] + 256u);
        encrypted = certdata::kCipherNeg;
        plaintext = preMaster;
    }
    Octets ServerHello(const Octets& id) {
        return Message(2, Cat({{3, 0}, serverRandom, {static_cast<u8>(id.size())}, id, {0, 4, 0}}));
    }
    Octets CertificateMessage(const std::vector<Octets>& certs) {
        Octets list;
        for (const Octets& c : certs) list = Cat({list, Len3(c.size()), c});
        return Message(11, Cat({Len3(list.size()), list}));
    }
    Octets FirstFlight() {
        return Cat({ServerHello(sessionId), CertificateMessage({certdata::kServerDer, certdata::kInterDer}),
                    Message(14, {})});
    }
    // What the server's hello and certificate left in the context.
    void CheckServerHello(u32 ctx) {
        EXPECT_EQ(BytesAt(ctx + kSccServerRandom, 32), serverRandom);
        EXPECT_EQ(Peek32(ctx + kSccSessionIdLength), 32u);
        EXPECT_EQ(BytesAt(ctx + kSccSessionId, 32), sessionId);
        EXPECT_EQ(Peek16(ctx + kSccCipherSuite), 4u);
        EXPECT_EQ(Peek32(ctx + kSccCertificateAccepted), 1u);
    }
    // The server's side of the client's second flight: the key exchange
    // carries the ciphertext, the Finished verifies under the derived keys.
    // From the send buffer, or from a copy of what went out at `sent`.
    void CheckSecondFlight(u32 at, u32 sent = 0) {
        const u32 data = sent ? sent : Buf(req, kUhrSendBuf, kUbData);
        const u32 kx = static_cast<u32>(encrypted.size());
        const Octets head = BytesAt(data + at, 9);
        EXPECT_EQ(head, Cat({{22, 3, 0, static_cast<u8>((kx + 4) >> 8), static_cast<u8>(kx + 4), 16}, Len3(kx)}));
        EXPECT_EQ(BytesAt(data + at + 9, kx), encrypted);
        messages = Cat({messages, BytesAt(data + at + 5, kx + 4)});
        at += 9 + kx;
        EXPECT_EQ(BytesAt(data + at, 6), Octets({20, 3, 0, 0, 1, 1}));
        at += 6;
        EXPECT_EQ(BytesAt(data + at, 5), Octets({22, 3, 0, 0, 56}));
        keys = DeriveKeys(preMaster, BytesAt(Context() + kSccClientRandom, 32), serverRandom);
        clientRc4 = Rc4(keys.clientKey);
        serverRc4 = Rc4(keys.serverKey);
        const Octets plain = clientRc4.Crypt(BytesAt(data + at + 5, 56));
        const Octets content(plain.begin(), plain.begin() + 40), mac(plain.begin() + 40, plain.end());
        EXPECT_EQ(content, Cat({{20, 0, 0, 36}, FinishedData(messages, {'C', 'L', 'N', 'T'}, keys.master)}));
        EXPECT_EQ(mac, RecordMac(keys.clientMac, 0, 22, content));
        messages = Cat({messages, content});
        if (!sent) {
            EXPECT_EQ(Buf(req, kUhrSendBuf, kUbLength), at + 61);
        }
    }
    // `wrongVerify` below 36 flips that verify byte before the record is protected (its MAC then good).
    Octets ServerFinished(u32 wrongVerify = ~0u) {
        Octets content = Cat({{20, 0, 0, 36}, FinishedData(messages, {'S', 'R', 'V', 'R'}, keys.master)});
        if (wrongVerify < 36) content[4 + wrongVerify] ^= 0x80;
        return Cat({Record(20, {1}), Protected(22, content, 0)});
    }
    Octets Protected(u8 type, const Octets& content, u64 seq) {
        return Record(type, serverRc4.Crypt(Cat({content, RecordMac(keys.serverMac, seq, type, content)})));
    }
};

TEST_F(UpSslHandshakeTest, AFullHandshakeThenApplicationDataBothWays) {
    u32 consumed = 0, produced = 0;
    const Octets first = Record(22, FirstFlight());
    // Only part of it arrived: nothing consumed yet.
    EXPECT_EQ(Dispatch(Octets(first.begin(), first.begin() + 200), 1000, consumed, produced), 1u);
    EXPECT_EQ(consumed, 0u);
    EXPECT_EQ(Buf(req, kUhrSendBuf, kUbLength), 50u);
    ASSERT_EQ(Dispatch(first, 1000, consumed, produced), 1u);
    EXPECT_EQ(consumed, first.size());
    EXPECT_EQ(produced, 0u);
    const u32 ctx = Context();
    CheckServerHello(ctx);
    EXPECT_EQ(Peek32(ctx + kSccRsaModulus), 32u) << "128 bytes after the leading zero";
    const u32 certs = CallsTo(SslCertificateAccept_routine.address).at(0).r1;
    EXPECT_EQ(BytesAt(certs, 3), Len3(certdata::kServerDer.size())) << "the list from its first length field";
    messages = Cat({messages, FirstFlight()});
    CheckSecondFlight(50);
    EXPECT_EQ(BytesAt(ctx + kSccWriteSeq, 8), Seq(1));
    EXPECT_EQ(CallsTo(ULibRandNext_routine.address).size(), 28u + 46);
    EXPECT_EQ(CallsTo(ULibRandSeed_routine.address).size(), 2u) << "seeded once per message";
    // The real range routine divides by its range: the hello's random bytes are drawn below 255, the
    // pre-master secret's below 256.
    std::vector<u32> ranges;
    for (const fentest::Call& c : CallsTo(HookDivU32_routine.address)) ranges.push_back(c.r1);
    std::vector<u32> wantRanges(28, 255);
    wantRanges.resize(28 + 46, 256);
    EXPECT_EQ(ranges, wantRanges);
    // (seed): the clock's milliseconds each time; the certificate accepted once, (context, its list).
    ExpectCallsTo(ULibRandSeed_routine, {{kMillis}, {kMillis}});
    ExpectCallsTo(SslCertificateAccept_routine, {{ctx, certs}});

    // ChangeCipherSpec and the encrypted Finished in one buffer.
    EXPECT_EQ(Dispatch(ServerFinished(), 1000, consumed, produced), 1u);
    EXPECT_EQ(Peek32(ctx + kSccReadCipherOn), 1u);
    EXPECT_EQ(Peek32(req + kUhrSslCipherOn), 1u);
    EXPECT_EQ(BytesAt(ctx + kSccReadSeq, 8), Seq(1));

    // The server's answer: two records, the second only half here; the MAC stays out.
    const Octets answer{'H', 'T', 'T', 'P', '/', '1', '.', '0', ' ', '2', '0', '0'};
    const Octets two = Cat({Protected(23, answer, 1), Protected(23, {'!'}, 2)});
    EXPECT_EQ(Dispatch(Octets(two.begin(), two.end() - 3), 1000, consumed, produced), 1u);
    EXPECT_EQ(consumed, 5u + 12 + 16);
    EXPECT_EQ(produced, 12u);
    EXPECT_EQ(BytesAt(kOut, 12), answer);
    // Too little room for the next record and nothing produced: 2, nothing taken.
    const Octets last(two.begin() + consumed, two.end());
    EXPECT_EQ(Dispatch(last, 16, consumed, produced), 2u);
    EXPECT_EQ(consumed, 0u);
    EXPECT_EQ(Dispatch(last, 17, consumed, produced), 1u);
    EXPECT_EQ(produced, 1u);
    EXPECT_EQ(Peek8(kOut), '!');
    // A body one byte short of a MAC is refused before any decryption: the
    // read keystream and sequence number stay; a MAC alone is an empty record.
    {
        const Octets keystream = BytesAt(ctx + kSccRc4Read, 258), seq = BytesAt(ctx + kSccReadSeq, 8);
        EXPECT_EQ(Dispatch(Record(23, Octets(15, 0x5A)), 1000, consumed, produced), 3u);
        EXPECT_EQ(BytesAt(ctx + kSccRc4Read, 258), keystream);
        EXPECT_EQ(BytesAt(ctx + kSccReadSeq, 8), seq);
    }
    const Octets empty = Protected(23, {}, 3);
    EXPECT_EQ(Dispatch(empty, 1000, consumed, produced), 1u);
    EXPECT_EQ(consumed, 21u);
    EXPECT_EQ(produced, 0u);
    EXPECT_EQ(BytesAt(ctx + kSccReadSeq, 8), Seq(4));

    // The client's records: header, RC4 over data and MAC, sequence numbers from 1.
    const Octets get{'G', 'E', 'T', ' ', '/'};
    PutBytes(kIn, get);
    constexpr u32 kRoom = 0x10010; // the record takes the count across a 64K boundary
    for (u64 seq : {1, 2}) {
        const Octets data = seq == 1 ? get : Octets{};
        Plant32(kCounts, kRoom);
        const u32 n = static_cast<u32>(data.size()) + 21;
        PlantDistinct(kOut, n + 4, static_cast<u8>(0x40 + seq));
        {
            // The record (read back below), the room left, the next sequence
            // number and the write keystream's state; nothing else.
            fentest::MemoryWatch watch = WatchMemory();
            ASSERT_EQ(
                Call(SslAppDataWrite_routine, {req, Slot(), kIn, static_cast<u32>(data.size())}, {kOut, kCounts}).r0,
                1u);
            watch.ExpectChanges(watch.AsLeftWithin({{kOut, kOut + n}, {ctx + kSccRc4Write, ctx + kSccRc4Read}}) +
                                std::vector<fentest::ChangedBytes>{fentest::At32(kCounts, kRoom - n),
                                                                   {ctx + kSccWriteSeq, Seq(seq + 1)}});
        }
        EXPECT_EQ(Peek32(kCounts), kRoom - n);
        EXPECT_EQ(BytesAt(kOut, 5), Octets({23, 3, 0, 0, static_cast<u8>(n - 5)}));
        EXPECT_EQ(clientRc4.Crypt(BytesAt(kOut + 5, n - 5)), Cat({data, RecordMac(keys.clientMac, seq, 23, data)}));
    }
    EXPECT_EQ(BytesAt(ctx + kSccWriteSeq, 8), Seq(3));
    // 26 bytes needed: one short, or a count negative as a signed word.
    for (u32 room : {25u, 0x80000010u}) {
        Plant32(kCounts, room);
        Fill(kOut, 32, 0xEE);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SslAppDataWrite_routine, {req, Slot(), kIn, 5}, {kOut, kCounts}).r0, 2u) << room;
        watch.ExpectUnchanged();
    }
    EXPECT_EQ(BytesAt(ctx + kSccWriteSeq, 8), Seq(3));
}

// A view whose read position crosses 16 bits inside the second certificate:
// every message is read, hashed and skipped from the whole position, to the
// whole length.
TEST_F(UpSslHandshakeTest, AViewPastSixteenBitsIsParsedFromItsWholeReadPosition) {
    const Octets flight = FirstFlight();
    PutBytes(kIn, flight);
    // The ServerHello (74 bytes), the certificate message's and list's lengths
    // (10), the first certificate with its length: the second starts 2 bytes below 0x10000.
    const u32 kBase = 0x10000 - 89 - static_cast<u32>(certdata::kServerDer.size());
    const u32 view = kCounts + 0x100, size = static_cast<u32>(flight.size());
    PlantDistinct(view, kUpBufBytes, 0x91);
    ASSERT_EQ(Call(UpBufView_routine, {req, view, kIn - kBase, kBase + size}).r0, 1u);
    Plant32(view + kUbReadPos, kBase);
    EXPECT_EQ(Call(SslClientHandshake_routine, {req, Slot(), view}).r0, 1u);
    EXPECT_EQ(Peek32(view + kUbReadPos), kBase + size);
    const u32 ctx = Context();
    CheckServerHello(ctx);
    messages = Cat({messages, flight});
    CheckSecondFlight(50);
}

TEST_F(UpSslHandshakeTest, SequenceNumbersCarryAcrossBytes) {
    const u32 ctx = Context();
    for (u64 seq : {u64{0xFF}, u64{0x01FFFF}, ~u64{0} >> 8}) {
        PutBytes(ctx + kSccWriteSeq, Seq(seq));
        Plant32(kCounts, 100);
        Call(SslAppDataWrite_routine, {req, Slot(), kIn, 0}, {kOut, kCounts});
        EXPECT_EQ(BytesAt(ctx + kSccWriteSeq, 8), Seq(seq + 1));
    }
}

TEST_F(UpSslHandshakeTest, TwoMessageRecordsAndOnePerRecordAgree) {
    u32 consumed = 0, produced = 0;
    const Octets flight = FirstFlight(), hello = ServerHello(sessionId);
    const Octets split = Cat({Record(22, hello), Record(22, Octets(flight.begin() + hello.size(), flight.end()))});
    ASSERT_EQ(Dispatch(split, 1000, consumed, produced), 1u);
    EXPECT_EQ(consumed, split.size());
    messages = Cat({messages, flight});
    CheckSecondFlight(50);
}

TEST_F(UpSslHandshakeTest, BadFinishedRecordsAndUnknownTypesFail) {
    u32 consumed = 0, produced = 0;
    ASSERT_EQ(Dispatch(Record(22, FirstFlight()), 1000, consumed, produced), 1u);
    messages = Cat({messages, FirstFlight()});
    CheckSecondFlight(50);
    const Rc4 saved = serverRc4;
    struct Case {
        const char* what;
        u32 flip; // byte of the Finished record to change (0: none)
        u8 type;
        u32 wrongVerify = ~0u; // a verify byte changed under a good MAC
    } cases[] = {{"a changed MAC", 11 + 50, 22},
                 {"a changed verify byte", 11 + 10, 22},
                 {"type 24", 0, 24},
                 {"the first verify byte wrong, the MAC good", 0, 22, 0},
                 {"the last verify byte wrong, the MAC good", 0, 22, 35}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        serverRc4 = saved;
        Octets in = ServerFinished(c.wrongVerify);
        if (c.flip) in[c.flip] ^= 1;
        in[6] = c.type;
        Plant32(Context() + kSccReadCipherOn, 0);
        Plant32(req + kUhrSslCipherOn, 0);
        PutBytes(Context() + kSccReadSeq, Seq(0));
        PutBytes(Context() + kSccRc4Read, Rc4(keys.serverKey).State());
        Plant32(kCounts + 8, 0xAAAA);
        EXPECT_EQ(Dispatch(in, 1000, consumed, produced), 3u);
        EXPECT_EQ(consumed, in.size()) << "the counts are left as they were";
        EXPECT_EQ(Peek32(req + kUhrSslCipherOn), 0u);
    }
}

// The version's value is read past and never judged: a v1 number, or one past a byte's sign, is taken
// as the v3 one is.
TEST_F(UpSslHandshakeTest, ACertificateOfAnyVersionValueIsTaken) {
    for (u8 version : {u8{0}, u8{0x82}}) {
        SCOPED_TRACE(static_cast<u32>(version));
        Octets cert = certdata::kServerDer;
        const Octets tag = {0xA0, 3, 2, 1};
        cert[static_cast<size_t>(std::search(cert.begin(), cert.end(), tag.begin(), tag.end()) - cert.begin()) + 4] =
            version;
        req = Create();
        ASSERT_EQ(CallSeeingWidths(SslBuildClientHello_routine, {req, Slot()}), 1u);
        randomBytes.clear();
        for (size_t i = 2; i < 48; i++) randomBytes.push_back(preMaster[i]);
        const Octets first = Record(
            22, Cat({ServerHello(sessionId), CertificateMessage({cert, certdata::kInterDer}), Message(14, {})}));
        u32 consumed = 0, produced = 0;
        ASSERT_EQ(Dispatch(first, 1000, consumed, produced), 1u);
        EXPECT_EQ(consumed, first.size());
        CheckServerHello(Context());
        EXPECT_EQ(Peek32(Context() + kSccRsaModulus), 32u);
    }
}

TEST_F(UpSslHandshakeTest, RefusedMessagesAndCertificates) {
    const Octets cert = certdata::kServerDer;
    const auto find = [&](const Octets& pattern) {
        return static_cast<size_t>(std::search(cert.begin(), cert.end(), pattern.begin(), pattern.end()) -
                                   cert.begin());
    };
    const auto changed = [&](const Octets& pattern, size_t at, u8 value) {
        Octets c = cert;
        c[find(pattern) + at] = value;
        return c;
    };
    // The serial number as 128 bytes with a one-byte length of 0x80, the
    // sequences around it lengthened to match.
    const auto longSerial = [&] {
        Octets c = cert;
        const size_t at = find({0xA0, 3, 2, 1}) + 5, n = c[at + 1], grown = 0x80 - n;
        c.erase(c.begin() + static_cast<long>(at) + 2, c.begin() + static_cast<long>(at + 2 + n));
        c.insert(c.begin() + static_cast<long>(at) + 2, 0x80, 0x11);
        c[at + 1] = 0x80;
        for (size_t p : {size_t{2}, size_t{6}}) {
            const size_t length = (c[p] << 8 | c[p + 1]) + grown;
            c[p] = static_cast<u8>(length >> 8), c[p + 1] = static_cast<u8>(length);
        }
        return c;
    };
    struct Case {
        const char* what;
        Octets messages;
        u32 accept = 1;
        u32 maxCertificate = 2048;
    } cases[] = {
        {"HelloRequest", Message(0, {})},
        {"a ServerHelloDone before any certificate", Cat({ServerHello(sessionId), Message(14, {})})},
        {"a second ServerHello", Cat({ServerHello(sessionId), ServerHello(sessionId)})},
        {"a session id of 33 bytes", ServerHello(Ramp(33, 1))},
        {"a compression method", Cat({Message(2, Cat({{3, 0}, serverRandom, {0}, {0, 4, 1}}))})},
        // Every field of the hello is there, but its length says 256 bytes.
        {"a ServerHello longer than the bytes that came", Cat({{2, 0, 1, 0}, {3, 0}, serverRandom, {0}, {0, 4, 0}})},
        {"no version field", CertificateMessage({changed({0xA0, 3, 2, 1}, 0, 0x02)})},
        {"a serial number length of 0x80", CertificateMessage({longSerial()})},
        {"a BIT STRING length in another form", CertificateMessage({changed({0x03, 0x81, 0x8D, 0}, 1, 0x82)})},
        {"a key BIT STRING with unused bits", CertificateMessage({changed({0x03, 0x81, 0x8D, 0}, 3, 1)})},
        {"a modulus without its leading zero", CertificateMessage({changed({0x02, 0x81, 0x81, 0}, 3, 1)})},
        {"another key algorithm",
         CertificateMessage({changed({0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01}, 8, 2)})},
        {"a list end that does not match", Message(11, Cat({Len3(cert.size() + 4), Len3(cert.size()), cert, {0}}))},
        {"a certificate the acceptance step refuses", CertificateMessage({cert}), 0},
        {"a certificate one byte over the longest taken", CertificateMessage({cert}), 1,
         static_cast<u32>(cert.size() - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        req = Create();
        ASSERT_EQ(CallSeeingWidths(SslBuildClientHello_routine, {req, Slot()}), 1u);
        accept = c.accept;
        Plant32(kSslCertMaxLengthPool, c.maxCertificate);
        u32 consumed = 0, produced = 0;
        EXPECT_EQ(Dispatch(Record(22, c.messages), 1000, consumed, produced), 3u);
        EXPECT_EQ(Buf(req, kUhrSendBuf, kUbLength), 50u) << "no second flight";
        EXPECT_EQ(BytesAt(Context() + kSccPreMasterSecret, 2), Octets({0, 0}));
    }
    // An empty session id leaves the length 0, so a second ServerHello is read again.
    u32 consumed = 0, produced = 0;
    req = Create();
    ASSERT_EQ(CallSeeingWidths(SslBuildClientHello_routine, {req, Slot()}), 1u);
    EXPECT_EQ(Dispatch(Record(22, Cat({ServerHello({}), ServerHello({})})), 1000, consumed, produced), 1u);
}

TEST_F(UpSslHandshakeTest, TheSendBufferGrowsForTheSecondFlightOrTheHandshakeFails) {
    for (bool grows : {true, false}) {
        SCOPED_TRACE(grows);
        req = Create();
        ASSERT_EQ(CallSeeingWidths(SslBuildClientHello_routine, {req, Slot()}), 1u);
        messages = BytesAt(Buf(req, kUhrSendBuf, kUbData) + 5, 45);
        randomBytes.clear();
        for (size_t i = 2; i < 48; i++) randomBytes.push_back(preMaster[i]);
        const u32 capacity = Buf(req, kUhrSendBuf, kUbCapacity);
        Plant32(req + kUhrSendBuf + kUbLength, capacity - 100);
        Plant32(req + kUhrSendBuf + kUbGrowStep, 64);
        // Put the hello where the flight will follow it.
        PutBytes(Buf(req, kUhrSendBuf, kUbData) + capacity - 150, BytesAt(Buf(req, kUhrSendBuf, kUbData), 50));
        if (!grows) failAt = allocations + 1;
        u32 consumed = 0, produced = 0;
        EXPECT_EQ(Dispatch(Record(22, FirstFlight()), 1000, consumed, produced), grows ? 1u : 3u);
        failAt = 0;
        EXPECT_EQ(Buf(req, kUhrSendBuf, kUbCapacity), grows ? capacity + 128 : capacity)
            << "204 bytes needed, 100 free";
        if (grows) {
            messages = Cat({messages, FirstFlight()});
            CheckSecondFlight(capacity - 100);
        } else {
            EXPECT_EQ(Buf(req, kUhrSendBuf, kUbLength), capacity - 100) << "nothing written";
        }
    }
}

TEST_F(UpSslHandshakeTest, ReceiveTakesRecordsBeforeAFullOutputOff) {
    // The handshake's last records and an application-data record that does
    // not fit the response text: the handshake records are taken off once.
    u32 consumed = 0, produced = 0;
    ASSERT_EQ(Dispatch(Record(22, FirstFlight()), 1000, consumed, produced), 1u);
    messages = Cat({messages, FirstFlight()});
    CheckSecondFlight(50);
    Plant32(req + kUhrSslReadHook, SslRecordDispatch_routine.address);
    const Octets text(3000, 'x');
    const Octets in = Cat({ServerFinished(), Protected(23, text, 1)});
    PutBytes(kIn, in);
    ASSERT_EQ(Call(UpBufAppend_routine, {req + kUhrSslRecvBuf, kIn, static_cast<u32>(in.size())}).r0, 1u);
    EXPECT_EQ(Call(UpHttpsSslReceive_routine, {req}).r0, 1u);
    EXPECT_EQ(Peek32(req + kUhrSslCipherOn), 1u);
    EXPECT_EQ(Buf(req, kUhrRecvBuf, kUbLength), 3000u);
    EXPECT_EQ(BytesAt(Buf(req, kUhrRecvBuf, kUbData), 3000), text);
}

TEST_F(UpSslHandshakeTest, WithoutAContextBytesPassThroughWhenTheyFit) {
    Call(SslContextFree_routine, {req, Slot()});
    u32 consumed = 0, produced = 0;
    const Octets in = Ramp(40, 3);
    Fill(kOut, 64, 0xEE);
    PutBytes(kIn, in);
    Fill(kIn + 40, 8, 0x11); // a byte past the input that a longer copy would take
    Plant32(kCounts, 40), Plant32(kCounts + 4, 39);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SslRecordDispatch_routine, {req, Slot(), kIn, kCounts}, {kOut, kCounts + 4}).r0, 2u);
        watch.ExpectUnchanged(); // no room: nothing written, the counts as they were
    }
    EXPECT_EQ(Dispatch(in, 40, consumed, produced), 1u);
    EXPECT_EQ(consumed, 40u);
    EXPECT_EQ(produced, 40u);
    EXPECT_EQ(BytesAt(kOut, 40), in);
    EXPECT_EQ(BytesAt(kOut + 40, 24), Octets(24, 0xEE)) << "exactly the input's length copied";
}

TEST_F(UpSslHandshakeTest, ApplicationDataBeforeTheServersCipherIsRefused) {
    u32 consumed = 0, produced = 0;
    EXPECT_EQ(Dispatch(Record(23, Octets(20, 'a')), 1000, consumed, produced), 3u);
    EXPECT_EQ(Dispatch(Cat({Record(21, {1, 0}), Record(22, ServerHello(sessionId))}), 1000, consumed, produced), 1u)
        << "a warning alert is passed over";
    // A length with its top bit set is a length, not a sign: the whole
    // 0x8000-byte alert is passed over.
    constexpr u32 kBigIn = 0x02180000;
    const Octets big = Record(21, Octets(0x8000, 0x5A));
    ASSERT_EQ(big[3], 0x80);
    PutBytes(kBigIn, big);
    Plant32(kCounts, static_cast<u32>(big.size()));
    Plant32(kCounts + 4, 1000);
    EXPECT_EQ(Call(SslRecordDispatch_routine, {req, Slot(), kBigIn, kCounts}, {kOut, kCounts + 4}).r0, 1u);
    EXPECT_EQ(Peek32(kCounts), 0x8005u);
    EXPECT_EQ(Peek32(kCounts + 4), 0u);
}

// The same server behind a socket: state 4 with the client's own hooks
// queues the ClientHello, reads the first flight over several receives,
// sends the second flight, takes the server's Finished and moves on; then
// the request's writes and reads go through the records.
class UpSslOverSocketTest : public UpSslHandshakeTest {
protected:
    static constexpr u32 kSocket = 0x02150000, kSent = 0x02170000;
    std::string wire;            // what the client sent
    std::deque<Octets> toClient; // what the server sends, in the order given

    void SetUp() override {
        UpSslHandshakeTest::SetUp();
        req = Create();
        Plant32(req + kUhrSocket, kSocket);
        Plant32(req + kUhrState, 4);
        Plant32(req + kUhrSslMode, 1);
        Plant32(req + kUhrSslStartHook, SslBuildClientHello_routine.address);
        Plant32(req + kUhrSslReleaseHook, SslContextFree_routine.address);
        Plant32(req + kUhrSslWriteHook, SslAppDataWrite_routine.address);
        Plant32(req + kUhrSslReadHook, SslRecordDispatch_routine.address);
        Plant32(kUpHttpsHandshakeAreaPool, 1024);
        Plant32(kUpBufRecordLimitPool, 16384);
        Fake(ULibSockPoll_routine.address, [this](u32* r) {
            if (r[2]) Plant32(r[2], 1);
            if (r[3]) Plant32(r[3], 0);
            return 1u;
        });
        Fake(ULibSockSend_routine.address, [this](u32* r) {
            for (u32 i = 0; i < r[2]; i++) wire += static_cast<char>(Peek8(r[1] + i));
            return r[2];
        });
        SetSocketError(static_cast<u32>(-6));
        Fake(ULibSockRecv_routine.address, [this](u32* r) {
            if (toClient.empty()) return ~0u;
            Octets& next = toClient.front();
            const u32 n = std::min<u32>(r[2], static_cast<u32>(next.size()));
            PutBytes(r[1], Octets(next.begin(), next.begin() + n));
            next.erase(next.begin(), next.begin() + n);
            if (next.empty()) toClient.pop_front();
            return n;
        });
    }
    void Step() { Call(UpHttpsStateSslHandshake_routine, {req}); }
};

TEST_F(UpSslOverSocketTest, TheHandshakeStateCompletesAgainstTheServer) {
    randomBytes.clear();
    Step();
    for (size_t i = 2; i < 48; i++) randomBytes.push_back(preMaster[i]);
    ASSERT_EQ(wire.size(), 50u) << "the ClientHello";
    messages = Octets(wire.begin() + 5, wire.end());
    wire.clear();
    toClient.push_back(Record(22, FirstFlight()));
    for (int i = 0; i < 4 && wire.empty(); i++) Step();
    ASSERT_FALSE(wire.empty()) << "the second flight went out";
    EXPECT_EQ(Peek32(req + kUhrState), 4u);
    messages = Cat({messages, FirstFlight()});
    PutBytes(kSent, Octets(wire.begin(), wire.end()));
    CheckSecondFlight(0, kSent);
    EXPECT_EQ(wire.size(), 9 + encrypted.size() + 6 + 61);
    toClient.push_back(ServerFinished());
    Step();
    EXPECT_EQ(Peek32(req + kUhrState), 5u);
    EXPECT_EQ(Peek32(req + kUhrError), 0u);

    // Application data both ways under the keys the handshake made.
    wire.clear();
    const std::string get = "GET / HTTP/1.1\r\n\r\n";
    PutBytes(kSent, Octets(get.begin(), get.end()));
    EXPECT_EQ(Call(UpHttpsWrite_routine, {req, kSent, static_cast<u32>(get.size())}).r0, 1u);
    const Octets record(wire.begin(), wire.end());
    ASSERT_EQ(record.size(), 5 + get.size() + 16);
    const Octets plain = clientRc4.Crypt(Octets(record.begin() + 5, record.end()));
    const Octets data(get.begin(), get.end());
    EXPECT_EQ(plain, Cat({data, RecordMac(keys.clientMac, 1, 23, data)}));
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const Octets answer = Protected(23, Octets(ok.begin(), ok.end()), 1);
    PutBytes(kSent, answer);
    ASSERT_EQ(Call(UpBufAppend_routine, {req + kUhrSslRecvBuf, kSent, static_cast<u32>(answer.size())}).r0, 1u);
    EXPECT_EQ(Call(UpHttpsSslReceive_routine, {req}).r0, 1u);
    ASSERT_EQ(Buf(req, kUhrRecvBuf, kUbLength), ok.size());
    EXPECT_EQ(Bytes(Buf(req, kUhrRecvBuf, kUbData), static_cast<u32>(ok.size())), Octets(ok.begin(), ok.end()));
    // The release hook lets the context go with the request.
    const u32 ctx = Context();
    EXPECT_EQ(Call(UpHttpsRequestRelease_routine, {req}).r0, 1u);
    EXPECT_EQ(live.count(ctx), 0u);
}

class UpSslDerTest : public UpSslTest {};

TEST_F(UpSslDerTest, SequenceHeadersInShortAndLongForm) {
    struct Case {
        Octets bytes;
        u32 result, length, pos;
    } cases[] = {{{0x30, 0x03, 1, 2, 3}, 1, 3, 2},
                 {{0x30, 0x81, 0x02, 1, 2}, 1, 2, 3},
                 {Cat({{0x30, 0x82, 0x01, 0x00}, Octets(256, 0)}), 1, 256, 4},
                 // Refused: the read position as far as the reads went, past the tag alone for another tag.
                 {{0x30, 0x04, 1, 2, 3}, 0, 0, 2},
                 {{0x31, 0x01, 1}, 0, 0, 1},
                 {{0x30, 0x85, 0, 0, 0, 0, 1}, 0, 0, 2}};
    const u32 view = kCounts + 16, cell = kCounts + 64;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        PutBytes(kIn, c.bytes);
        ASSERT_EQ(Call(UpBufView_routine, {req, view, kIn, static_cast<u32>(c.bytes.size())}).r0, 1u);
        Plant32(cell, 0xDEADBEEF);
        {
            // The length and the read position past the header; a refused
            // header leaves the length cell, the view as its reads left it.
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(SslDerSequenceHeader_routine, {view, cell}).r0, c.result);
            if (c.result)
                watch.ExpectChanges({fentest::At32(cell, c.length), fentest::At32(view + kUbReadPos, c.pos)});
            else
                watch.ExpectChanges(watch.AsLeftWithin({{view + kUbReadPos, view + kUbReadPos + 4}}));
        }
        EXPECT_EQ(Peek32(view + kUbReadPos), c.pos);
        if (c.result) {
            EXPECT_EQ(Peek32(cell), c.length);
        } else {
            EXPECT_EQ(Peek32(cell), 0xDEADBEEFu);
        }
    }
}

} // namespace
} // namespace upclient_test
