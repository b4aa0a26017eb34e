// The console's peer datagrams as they go on the wire, built by the real
// builders, scramble, cipher and check byte; overlay 0's send is doubled at
// its address and hands each datagram and its destination to the test, which
// reads them back with the library's own scramble and decipher.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/overlays/ov02/peer_protocol/peer_core/tests/peer_fixture.h"

namespace peer_messages_test {
namespace {
using namespace peertest;
using Bytes_ = std::vector<u8>;

class TlibMessagesTest : public PeerTest {
protected:
    static constexpr u32 kDatagram = 0x02160000, kGlobalId = 0x02161000, kKeyText = 0x02161020,
                         kCrcTable = 0x02162000, kCipherKeys = 0x02163000, kNonces = 0x02163100,
                         kScratch = 0x02164000, kPayload = 0x02165000, kPort = 0x1F90;

    struct Sent {
        u32 socket;
        Bytes_ bytes;
        u32 address, port;
    };

    void SetUp() override {
        PeerTest::SetUp();
        Plant32(kCore + kCoreBuffer, kDatagram);
        for (u32 pool : {0x0232F6C0u, 0x0232F7A0u, 0x0232F80Cu, 0x0232F8A0u, 0x0232F9B0u}) Plant32(pool, kCore);
        for (u32 pool : {0x0232F6C4u, 0x0232F7A4u, 0x0232F810u}) Plant32(pool, kBufferBytes);
        for (u32 pool : {0x0232F6C8u, 0x0232F8F4u}) Plant32(pool, kGlobalId);
        for (u32 pool : {0x0232F6CCu, 0x0232F7A8u, 0x0232F814u}) Plant32(pool, kKeyText);
        PlantString(kKeyText, "Gloam!");
        for (u32 pool : {0x0232F89Cu, 0x0232F9B4u}) Plant32(pool, kLinkFlags);
        Plant32(0x0232F9AC, kPort);
        Plant32(0x0232FBB0, kCrcTable), Plant32(0x0232FC20, 0xEDB88320), Plant32(0x0232FB48, 0);
        Plant32(0x0232FA2C, kCipherKeys), Plant32(0x0232FA30, kCipherKeys + 2);
        Plant32(0x0232FAB4, kCipherKeys + 0x10), Plant32(0x0232FAB8, kCipherKeys + 0x12);
        Plant32(kRandom + kRandomSeeded, 1), Plant32(kRandom + kRandomValue, 5);
        Plant32(kRandom + kRandomMultiplier, 0x41C64E6D), Plant32(kRandom + kRandomIncrement, 0x3039);
        Plant32(kRandomScalePool, 0xFFFF);
        Plant32(kStage + kStageWord, ~0u);
        for (u32 k = 0; k < 3; k++)
            PlantBytes(kNonces + 8 * k,
                       {0x00, 0x09, 0xBF, 0x12, 0x34, static_cast<u8>(0x50 + k), 0x12, static_cast<u8>(0x30 + k)});
        Put8(kLinkFlags + kLinkRequestByte, 0x21);
        PlantBytes(kPayload, {'h', 'e', 'l', 'l', 'o'});
        Plant32(kCore + kCorePayload, kPayload), Plant32(kCore + kCorePayloadLength, 5);
        Plant32(kCore + kCoreRequested, 0x5);
        Plant32(kCore + kCorePeerAddress, 0x0A000102);
        Fake(SockSendTo_routine.address, [this](u32* r) {
            const u32 to = fen::StackArg(0);
            EXPECT_EQ(RecompRead8(to + kSaLength), 8u);
            EXPECT_EQ(RecompRead8(to + kSaFamily), 2u);
            EXPECT_EQ(r[3], 0u);
            Sent s{r[0], {}, 0, 0};
            for (u32 i = 0; i < r[2]; i++) s.bytes.push_back(RecompRead8(r[1] + i));
            for (u32 i = 0; i < 4; i++) s.address = s.address << 8 | RecompRead8(to + 4 + i);
            s.port = RecompRead8(to + 2) << 8 | RecompRead8(to + 3);
            sent.push_back(s);
            return r[2];
        });
    }
    // The identity of a sent datagram, unscrambled with the library's own routine.
    Bytes_ Identity(const Sent& s, u32 keyLength = 6) {
        PlantBytes(kScratch, Bytes_(s.bytes.begin() + 16, s.bytes.begin() + 24));
        PlantString(kScratch + 0x20, "Gloam!");
        Call(TlibIdentityScramble_routine, {kScratch, 8, kScratch + 0x20, keyLength});
        return Bytes(kScratch, 8);
    }
    static u32 Be16(const Bytes_& b, u32 at) { return b.at(at) << 8 | b.at(at + 1); }
    u32 Send(u32 step) { return Call(TlibStateMessageSend_routine, {step, 0x02166000, kNonces, 7}).r0; }
    // A send's whole effect: `own` and what the real builders, scramble, cipher and stage routines
    // leave (the datagram buffer, the blocks handed out, the CRC table and keys, the generator's
    // state, the stage word): their own tests check those.
    u32 SendWatched(u32 step, const std::vector<ChangedBytes>& own) {
        MemoryWatch watch = WatchMemory();
        const u32 out = Send(step);
        watch.ExpectChanges(watch.AsLeftWithin({{kDatagram, kDatagram + kBufferBytes},
                                                {kArenaStart, next_},
                                                {0x02170000, 0x02180000},
                                                {kCrcTable, kCrcTable + 0x400},
                                                {kCipherKeys, kCipherKeys + 0x20},
                                                {kRandom, kRandom + 0x20},
                                                {kStage, kStage + 0x10},
                                                {0x0232FB48, 0x0232FB4C}}) +
                            own);
        return out;
    }

    std::vector<Sent> sent;
};

TEST_F(TlibMessagesTest, HelloCarriesThePayloadElementsPlainAndIsBroadcast) {
    Put8(kLinkFlags + kLinkSecondNetwork, 1);
    // The console's entry 0 becomes the known identity.
    EXPECT_EQ(SendWatched(0, {ChangedBytes{kGlobalId, Bytes(kNonces, 8)}}), 0u);
    ASSERT_EQ(sent.size(), 1u);
    const Bytes_& d = sent[0].bytes;
    ASSERT_EQ(d.size(), 50u);
    EXPECT_EQ(Be16(d, 0), 1u);
    EXPECT_EQ(Be16(d, 6), 0x1000u);
    EXPECT_EQ(Be16(d, 10), 26u) << "body length";
    EXPECT_EQ(Be16(d, 12), 0x10u) << "flags: plain, hello bit";
    EXPECT_EQ(d[14], 0u);
    EXPECT_EQ(d[15], 17u);
    // Record type 0 of 22 bytes: the payload element (12 bytes) and the 0x60 element.
    EXPECT_EQ(Bytes_(d.begin() + 24, d.end()), (Bytes_{0,   0,   0, 22,   0x21, 1, 0, 5, 0, 12, 'h', 'e', 'l',
                                                       'l', 'o', 0, 0x60, 0,    0, 4, 0, 0, 0,  0,   0,   14}));
    EXPECT_EQ(sent[0].address, 0xFFFFFFFFu) << "always broadcast";
    EXPECT_EQ(sent[0].port, kPort);
    EXPECT_EQ(sent[0].socket, 7u);
    EXPECT_EQ(Identity(sent[0]), Bytes(kNonces, 8));
    EXPECT_EQ(Bytes(kGlobalId, 8), Bytes(kNonces, 8)) << "the console's entry 0 becomes the known identity";
    EXPECT_TRUE(live.empty());
    // A payload of 0x1ED bytes: the elements run to 0x1FE bytes and the body to 0x202, so the
    // record's length and the header's body length are whole halfwords (and the + 4 carries).
    sent.clear();
    Bytes_ payload(0x1ED);
    for (u32 i = 0; i < payload.size(); i++) payload[i] = static_cast<u8>(0x81 + 7 * i);
    PlantBytes(kPayload, payload);
    Plant32(kCore + kCorePayloadLength, 0x1ED);
    EXPECT_EQ(Send(0), 0u);
    ASSERT_EQ(sent.size(), 1u);
    const Bytes_& big = sent[0].bytes;
    ASSERT_EQ(big.size(), 24u + 0x202);
    EXPECT_EQ(Be16(big, 10), 0x202u) << "body length";
    EXPECT_EQ(Be16(big, 26), 0x1FEu) << "the record's length";
    EXPECT_EQ(Be16(big, 30), 0x1EDu) << "the payload element's length";
    EXPECT_EQ(Be16(big, 32), 0x1F4u) << "the payload element's padded size";
    EXPECT_EQ(Bytes_(big.begin() + 34, big.begin() + 34 + 0x1ED), payload);
    EXPECT_EQ(big[24 + 4 + 0x1F4], 0x60u) << "the second element after the padded first";
}

TEST_F(TlibMessagesTest, MaskRequestIsPlainInMode0AndCipheredInMode1) {
    PlantBytes(kGlobalId, {1, 2, 3, 4, 5, 6, 7, 8});
    // The requested kinds go as a whole big-endian word.
    Plant32(kCore + kCoreRequested, 0x89AB0C05);
    for (u32 mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        sent.clear();
        Plant32(kCore + kCoreBodyMode, mode);
        // Not a broadcast: to the peer once the second network is joined (mode 0's row), else to all.
        Put8(kLinkFlags + kLinkSecondNetwork, mode == 0 ? 0x80 : 0);
        EXPECT_EQ(SendWatched(1, {}), 0u);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].address, mode == 0 ? 0x0A000102u : 0xFFFFFFFFu);
        EXPECT_EQ(sent[0].port, kPort);
        EXPECT_EQ(sent[0].socket, 7u);
        const Bytes_& d = sent[0].bytes;
        const Bytes_ record = {2, 0, 0, 4, 0x89, 0xAB, 0x0C, 0x05};
        EXPECT_EQ(Be16(d, 6), 0x2000u);
        EXPECT_EQ(Identity(sent[0]), Bytes(kNonces + 8, 8));
        if (mode == 0) {
            ASSERT_EQ(d.size(), 32u);
            EXPECT_EQ(Be16(d, 10), 8u);
            EXPECT_EQ(Be16(d, 12), 0u);
            EXPECT_EQ(d[14], 0u);
            EXPECT_EQ(Bytes_(d.begin() + 24, d.end()), record);
            continue;
        }
        ASSERT_EQ(d.size(), 36u);
        EXPECT_EQ(Be16(d, 10), 12u);
        EXPECT_EQ(Be16(d, 12), 1u);
        EXPECT_EQ(Be16(d, 24), 8u);
        // The peer deciphers with the prefix and the known identity.
        PlantBytes(kScratch, Bytes_(d.begin() + 28, d.end()));
        PlantBytes(kScratch + 0x40, Bytes_(d.begin() + 26, d.begin() + 28));
        EXPECT_EQ(
            Call(TlibBodyDecrypt_routine, {kScratch, kScratch + 0x80, 8, d[14]}, {kScratch + 0x40, kGlobalId, 8}).r0,
            0u);
        EXPECT_EQ(Bytes(kScratch + 0x80, 8), record);
    }
}

TEST_F(TlibMessagesTest, FinishIsABareHeaderToThePeerOnceTheSecondNetworkIsJoined) {
    for (u32 joined : {0u, 1u}) {
        sent.clear();
        Put8(kLinkFlags + kLinkSecondNetwork, joined);
        EXPECT_EQ(SendWatched(2, {}), 0u);
        ASSERT_EQ(sent.size(), 1u);
        const Bytes_& d = sent[0].bytes;
        EXPECT_EQ(Bytes_(d.begin(), d.begin() + 16), (Bytes_{0, 1, 0, 0, 0, 0, 0x30, 0, 0, 0, 0, 0, 0, 0, 0, 17}));
        EXPECT_EQ(d.size(), 24u);
        EXPECT_EQ(sent[0].address, joined != 0 ? 0x0A000102u : 0xFFFFFFFFu);
        EXPECT_EQ(Identity(sent[0]), Bytes(kNonces + 16, 8));
    }
}

TEST_F(TlibMessagesTest, StatesReportTheirStagesAndUnknownStatesSendNothing) {
    UseStageCallback();
    std::vector<u32>& reported = stagesReported;
    for (u32 step : {3u, ~0u}) EXPECT_EQ(SendWatched(step, {}), ~0u);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(reported.empty());
    for (u32 step : {0u, 1u, 2u}) Send(step);
    EXPECT_EQ(reported, (std::vector<u32>{2, 3, 5}));
    EXPECT_EQ(sent.size(), 3u);
}

TEST_F(TlibMessagesTest, BuildersRefuseWithError2WhenMemoryIsMissing) {
    struct Case {
        u32 step, failingAlloc;
    };
    // The hello's work block, the hello's scramble block, the mask request's scramble block.
    for (const Case& c : {Case{0, 1}, Case{0, 2}, Case{1, 1}}) {
        SCOPED_TRACE(c.step * 10 + c.failingAlloc);
        sent.clear();
        u32 n = 0;
        Fake(kAllocFn, [&, c](u32* r) { return ++n == c.failingAlloc ? 0u : 0x02170000u + 0x400 * n; });
        Plant32(kCore + kCoreLastError, 1);
        // The hello takes entry 0 as the known identity before its scramble's block is asked for.
        std::vector<ChangedBytes> own{At32(kCore + kCoreLastError, 2)};
        if (c.step == 0 && c.failingAlloc == 2) own.push_back(ChangedBytes{kGlobalId, Bytes(kNonces, 8)});
        EXPECT_EQ(SendWatched(c.step, own), ~0u);
        EXPECT_TRUE(sent.empty());
    }
}

TEST_F(TlibMessagesTest, AHelloWhoseElementsOverflowAHalfwordRefusesWithError3) {
    // 0x7FFA payload bytes pad to 0x8000: the elements' size, 0x800A, is negative as a halfword.
    Plant32(kCore + kCorePayloadLength, 0x7FFA);
    Plant32(kCore + kCoreLastError, 1);
    EXPECT_EQ(Send(0), ~0u);
    EXPECT_EQ(Peek32(kCore + kCoreLastError), 3u);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(live.empty()) << "the work block given back";
}

TEST_F(TlibMessagesTest, HeaderFieldsAreBigEndianAndFlagsBit4IsRead) {
    PlantBytes(kScratch + 0x40, {1, 2, 3, 4, 5, 6, 7, 8});
    PlantDistinct(kScratch, 32, 3);
    {
        // The 24 header bytes: each field's low bytes big-endian, the identity copied; nothing after.
        fentest::MemoryWatch watch = WatchMemory();
        Call(TlibPeerHeaderWrite_routine, {kScratch, 0x12345, 0xABCDE, 0x10011}, {0x1FF, 17, kScratch + 0x40});
        watch.ExpectChanges({{kScratch, {0,    1,    0,    0,  0, 0, 0x23, 0x45, 0, 0, 0xBC, 0xDE,
                                         0x00, 0x11, 0xFF, 17, 1, 2, 3,    4,    5, 6, 7,    8}}});
    }
    for (auto [flags, bit] : std::vector<std::pair<u32, u32>>{{0x11, 1}, {0x01, 0}, {0xFFEF, 0}, {0x10, 1}})
        EXPECT_EQ(CallChanging(TlibFlagsBit4_routine, {flags}, {}), bit) << flags;
}

TEST_F(TlibMessagesTest, HelloElementsPadTheFirstElementToAnEvenSize) {
    {
        // Five payload bytes: the request byte, 1, the length, the padded
        // size and the payload (its pad byte is not written); then the 0x60
        // element of 4 bytes.
        PlantDistinct(kScratch, 64, 9);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TlibHelloElements_routine, {kScratch}).r0, 22u);
        // The payload's copy ends with a halfword that keeps the pad byte.
        watch.ExpectChanges({{kScratch, {0x21, 1, 0, 5, 0, 12, 'h', 'e', 'l', 'l', 'o'}},
                             watch.Kept(kScratch + 11, 1),
                             {kScratch + 12, {0x60, 0, 0, 4, 0, 0, 0, 0, 0, 14}}});
    }
    for (auto [length, size] : std::vector<std::pair<u32, u32>>{{5, 12}, {6, 12}, {1, 8}, {0, 6}}) {
        Plant32(kCore + kCorePayloadLength, length);
        Fill(kScratch, 64, 0xEE);
        EXPECT_EQ(Call(TlibHelloElements_routine, {kScratch}).r0, size + 10) << length;
        EXPECT_EQ(Be16(Bytes(kScratch, 6), 4), size);
        EXPECT_EQ(Peek8(kScratch + size), 0x60u);
        EXPECT_EQ(Peek8(kScratch + 1), 1u);
    }
    // A size past 0x7FFF comes back sign-extended from its halfword.
    Plant32(kCore + kCorePayloadLength, 0x7FFA);
    EXPECT_EQ(Call(TlibHelloElements_routine, {kScratch}).r0, 0xFFFF800Au);
}

TEST_F(TlibMessagesTest, AllocationAdaptersUseTheImagesVariables) {
    const u32 kAllocVar = 0x02167000, kFreeVar = 0x02167004;
    Plant32(0x0232FD3C, kAllocVar), Plant32(0x0232FD4C, kFreeVar);
    Plant32(kAllocVar, kAllocFn), Plant32(kFreeVar, kFreeFn);
    EXPECT_EQ(CallChanging(TlibAllocAdapter_routine, {9, 0}, {}), 0u);
    EXPECT_EQ(CallChanging(TlibAllocAdapter_routine, {9, ~0u}, {}), 0u);
    EXPECT_TRUE(allocated.empty());
    const u32 block = CallChanging(TlibAllocAdapter_routine, {9, 1}, {});
    EXPECT_EQ(allocated, (std::vector<u32>{1}));
    CallChanging(TlibFreeAdapter_routine, {9, block}, {});
    EXPECT_EQ(freed, (std::vector<u32>{block}));
}

} // namespace
} // namespace peer_messages_test
