// The dispatcher's judging and filling routines on a real console with the
// library's real byte services. The acceptance test doubles the packet check
// and the three reply handlers: its point is the answer of the check each
// case picks and the handler each reply type is handed to. The same
// acceptance over the real check and handlers is in the replies' tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/overlays/ov02/peer_protocol/peer_core/tests/peer_fixture.h"

namespace peer_exchange_test {
namespace {
using namespace peertest;
using namespace std::string_literals;

class TlibExchangeTest : public PeerTest {
protected:
    static constexpr u32 kList = 0x02160000, kName = 0x02168000, kKey = 0x02168040, kParams = 0x02168100,
                         kNonces = 0x02168200, kSource = 0x02168300, kBuffer = 0x02169000, kCounter = 0x02169800,
                         kRequest = 0x0216A000, kSources = 0x0216B000;

    void PlantEntry(u32 i, const std::string& name, u32 mode) {
        const u32 e = kList + 4 + kApEntryBytes * i;
        Fill(e, kApEntryBytes, 0);
        Plant32(e + kApNameLength, static_cast<u32>(name.size()));
        PlantString(e + kApName, name);
        Plant32(e + kApMode, mode);
    }
};

TEST_F(TlibExchangeTest, NextHostAddressCountsTheHostPartAndSkipsAllOnes) {
    struct Case {
        u32 address, mask, next;
    };
    for (const Case& c :
         {Case{0x105, 0xFFFFFF00, 0x106}, Case{0x1FE, 0xFFFFFF00, 0x101}, Case{0xC0A80B00, 0xFFFFFF00, 0xC0A80B01},
          Case{0x0A00FFFD, 0xFFFF0000, 0x0A00FFFE}, Case{0x0A00FFFE, 0xFFFF0000, 0x0A000001}})
        EXPECT_EQ(Call(TlibNextHostAddress_routine, {c.address, c.mask}).r0, c.next) << std::hex << c.address;
}

TEST_F(TlibExchangeTest, PeerCountFindsExactlyOneNamedPeerInTheRightMode) {
    PlantString(kName, "GLOAM-LINK");
    Plant32(kPeerCountNamePool, kName);
    struct Entry {
        u32 index;
        const char* name;
        u32 mode;
    };
    struct Case {
        const char* what;
        u32 count;
        std::vector<Entry> entries;
        u32 result;
    };
    for (const Case& c : {
             Case{"count 0 with entries", 0, {{0, "GLOAM-LINK", 1}}, 5},
             Case{"one", 3, {{0, "OTHER", 1}, {1, "GLOAM-LINK", 3}, {2, "GLOAM-LIN", 1}}, 0},
             Case{"two", 2, {{0, "GLOAM-LINK", 1}, {1, "GLOAM-LINK", 1}}, 4},
             Case{"mode bit 0 clear", 2, {{0, "GLOAM-LINK", 2}, {1, "GLOAM-LINKS", 1}}, 5},
             Case{"65 entries look at 64", 65, {{0, "GLOAM-LINK", 1}, {64, "GLOAM-LINK", 1}}, 0},
         }) {
        Fill(kList, 4 + kApEntryBytes * 66, 0);
        Plant32(kList, c.count);
        for (const Entry& e : c.entries) PlantEntry(e.index, e.name, e.mode);
        EXPECT_EQ(Call(TlibPeerCount_routine, {kList}).r0, c.result) << c.what;
    }
}

TEST_F(TlibExchangeTest, JoinParamsTakeTheNameModeAndAKeyOfAtMost13Bytes) {
    PlantString(kName, "GLOAM-LINK");
    Plant32(kJoinNamePool, kName), Plant32(kJoinKeyPool, kKey);
    struct Case {
        std::string key;
        u32 result;
    };
    for (const Case& c : {Case{"ABCDEFGHIJKLM", 0}, Case{"ABCDEFGHIJKLMN", ~0u}, Case{"", 0}}) {
        Fill(kParams, kJoinParamsBytes, 0);
        PlantString(kKey, c.key);
        EXPECT_EQ(Call(TlibJoinParamsFill_routine, {kParams}).r0, c.result) << c.key;
        EXPECT_EQ(Peek32(kParams + kJoinNameLength), 10u);
        EXPECT_EQ(Bytes(kParams + kJoinName, 11),
                  (std::vector<u8>{'G', 'L', 'O', 'A', 'M', '-', 'L', 'I', 'N', 'K', 0}));
        EXPECT_EQ(Peek32(kParams + kJoinMode), 1u);
        EXPECT_EQ(Peek32(kParams + kJoinKeyLength), c.key.size());
        const std::vector<u8> key = Bytes(kParams + kJoinKey, 16);
        if (c.result == 0) {
            EXPECT_EQ(std::string(key.begin(), key.begin() + c.key.size()), c.key);
            EXPECT_EQ(key[c.key.size()], 0u) << "no terminator copied";
        } else {
            EXPECT_EQ(key, std::vector<u8>(16, 0)) << "a long key is not copied";
        }
    }
}

TEST_F(TlibExchangeTest, NonceRecordsCarryTheAddressAndBigEndianRandomSequences) {
    const u32 kMul = 0x41C64E6D, kInc = 0x3039;
    Plant32(kRandomMultiplierPool, kMul), Plant32(kRandomIncrementPool, kInc), Plant32(kRandomScalePool, 0xFFFF);
    Plant32(kRandom + kRandomSeeded, 1), Plant32(kRandom + kRandomValue, 1234);
    Plant32(kRandom + kRandomMultiplier, kMul), Plant32(kRandom + kRandomIncrement, kInc);
    PlantBytes(kSource, {0x00, 0x09, 0xBF, 0x12, 0x34, 0x56});
    Fill(kNonces, 32, 0xEE);
    Call(TlibNonceRecordsFill_routine, {3, kNonces, kSource});
    u32 x = 1234;
    for (u32 i = 0; i < 3; i++) {
        x = x * kMul + kInc;
        const u32 v = (((x >> 16) * 0xFFFF) >> 16) & 0xFFFF;
        EXPECT_EQ(Bytes(kNonces + 8 * i, 8),
                  (std::vector<u8>{0x00, 0x09, 0xBF, 0x12, 0x34, 0x56, static_cast<u8>(v >> 8), static_cast<u8>(v)}))
            << i;
    }
    EXPECT_EQ(Peek8(kNonces + 24), 0xEEu);
    for (u32 n : {0u, ~0u}) {
        Fill(kNonces, 8, 0xEE);
        Call(TlibNonceRecordsFill_routine, {n, kNonces, kSource});
        EXPECT_EQ(Bytes(kNonces, 8), std::vector<u8>(8, 0xEE));
    }
}

TEST_F(TlibExchangeTest, PacketAcceptCountsBadDatagramsAndHandsRepliesToTheirStep) {
    Plant32(kAcceptType0Pool, 0x0001), Plant32(kAcceptType1Pool, 0x0002), Plant32(kAcceptType2Pool, 0x0003);
    const u32 handlers[] = {TlibReplyState0_routine.address, TlibReplyState1_routine.address,
                            TlibReplyState2_routine.address};
    for (u32 k = 0; k < 3; k++) Ov2Double(handlers[k], fentest::ReturnsValue(10 + k));
    struct Case {
        const char* what;
        u32 version, marker, type;
        s32 check;
        u32 next, counted, handler;
    };
    const u32 none = 9;
    for (const Case& c : {
             Case{"version 0", 0, 17, 1, 0, 5, 1, none},
             Case{"marker 16", 1, 16, 1, 0, 5, 1, none},
             Case{"identity refused", 1, 17, 1, 2, 5, 1, none},
             Case{"deciphering refused", 0x0100, 17, 1, 200, 5, 1, none},
             Case{"scramble failed passes", 1, 17, 2, -100, 11, 0, 1},
             Case{"step 0 reply", 1, 17, 1, 0, 10, 0, 0},
             Case{"step 2 reply", 1, 17, 3, 0, 12, 0, 2},
             Case{"other type", 1, 17, 0x1000, 0, 5, 0, none},
         }) {
        ForgetCalls();
        Fill(kBuffer, 64, 0);
        PlantBytes(kBuffer + kRecvDatagram, {static_cast<u8>(c.version >> 8), static_cast<u8>(c.version), 0, 0, 0, 0,
                                             static_cast<u8>(c.type >> 8), static_cast<u8>(c.type)});
        Put8(kBuffer + kRecvDatagram + kPeerMarker, c.marker);
        Ov2Fake(TlibPacketCheck_routine.address, [c](u32* r) {
            EXPECT_EQ(r[0], kBuffer + kRecvDatagram);
            return static_cast<u32>(c.check);
        });
        Plant32(kCounter, 4);
        EXPECT_EQ(Call(TlibPacketAccept_routine, {5, kBuffer, kCounter, kNonces}, {3}).r0, c.next) << c.what;
        EXPECT_EQ(Peek32(kCounter), 4 + c.counted) << c.what;
        for (u32 k = 0; k < 3; k++) {
            const auto calls = CallsTo(handlers[k]);
            ASSERT_EQ(calls.size(), k == c.handler ? 1u : 0u) << c.what;
            if (k == c.handler) {
                EXPECT_EQ(std::vector<u32>({calls[0].r0, calls[0].r1, calls[0].r2, calls[0].r3}),
                          (std::vector<u32>{5, kBuffer, kCounter, kNonces}));
            }
        }
    }
}

class TlibResultComposeTest : public TlibExchangeTest {
protected:
    static constexpr u32 kOffset = 279, kKind3Name = 0x120, kEndByte = 0x26B;
    u32 Source(u32 k) { return kSources + 0x200 * k; }
    void SetUp() override {
        TlibExchangeTest::SetUp();
        Plant32(kResultOffsetPool, kOffset), Plant32(kResultCorePool, kCore);
        Plant32(kResultKind3NameOffsetPool, kKind3Name), Plant32(kResultEndByteOffsetPool, kEndByte);
        PlantSources();
    }
    void PlantSources() {
        const u32 pools[] = {kResultKind0Pool, kResultKind1Pool, kResultKind2Pool, kResultKind3Pool};
        for (u32 k = 0; k < 4; k++) {
            Plant32(pools[k], Source(k));
            Fill(Source(k), 0x200, 0);
            Plant32(Source(k) + kResultSourceLength, 5);
            PlantString(Source(k) + kResultSourceName, "name" + std::to_string(k));
            for (u32 v = 0; v < 4; v++) Fill(Source(k) + kResultSourceValue + 0x40 * v, 16, 0x41 + 4 * k + v);
        }
        Fill(kRequest, 0x26C, 0x77);
    }
    std::string Text(u32 at, u32 n) {
        const std::vector<u8> b = Bytes(at, n);
        return std::string(b.begin(), b.end());
    }
};

TEST_F(TlibResultComposeTest, ComposesTheGrantedKindsIntoTheRequest) {
    Plant32(kCore + kCoreRequested, 0xF), Plant32(kCore + kCoreOffered, 0xD);
    EXPECT_EQ(Call(TlibResultCompose_routine, {kRequest}).r0, 0u);
    const u32 out = kRequest + kOffset;
    EXPECT_EQ(Peek16(kRequest), 0xDu);
    // Kind 0: four values of 5 bytes, 6 bytes apart, then its name.
    EXPECT_EQ(Bytes(out, 24), (std::vector<u8>{'A', 'A', 'A', 'A', 'A', 0, 'B', 'B', 'B', 'B', 'B', 0,
                                               'C', 'C', 'C', 'C', 'C', 0, 'D', 'D', 'D', 'D', 'D', 0}));
    EXPECT_EQ(Text(out + 24, 6), "name0\0"s);
    EXPECT_EQ(Bytes(out + 57, 14), std::vector<u8>(14, 0)) << "kind 1 was not granted";
    EXPECT_EQ(Text(out + 146, 6), "III"
                                  "II\0"s);
    EXPECT_EQ(Text(out + 210, 6), "name2\0"s);
    EXPECT_EQ(Text(out + 243, 6), "MMMMM\0"s);
    EXPECT_EQ(Text(out + kKind3Name, 6), "name3\0"s);
    EXPECT_EQ(Peek8(kRequest + kEndByte), 0u);
}

TEST_F(TlibResultComposeTest, LongValuesOverlapTheNextSlotAndTheLaterCopyWins) {
    Plant32(kCore + kCoreRequested, 1), Plant32(kCore + kCoreOffered, 1);
    Plant32(Source(0) + kResultSourceLength, 8);
    EXPECT_EQ(Call(TlibResultCompose_routine, {kRequest}).r0, 0u);
    // The last value runs into the name's place, which the name then takes.
    EXPECT_EQ(Text(kRequest + kOffset, 30), "AAAAAABBBBBBCCCCCCDDDDDDname0\0"s);
}

TEST_F(TlibResultComposeTest, ATextThatIsNotPrintableClearsTheArea) {
    struct Case {
        const char* what;
        u32 kinds, badSource, badAt, length;
        u8 bad;
        u32 result;
    };
    for (const Case& c : {
             Case{"kind 0 name with a line feed", 1, 0, kResultSourceName + 2, 5, 0x0A, ~0u},
             Case{"kind 2 value with 0x80", 4, 2, kResultSourceValue + 1, 5, 0x80, ~0u},
             Case{"kind 2 value's last byte is not checked", 4, 2, kResultSourceValue + 4, 5, 0x01, 0},
             Case{"kind 2 of length 1 checks nothing", 4, 2, kResultSourceValue, 1, 0x01, 0},
             Case{"0x7F is printable", 8, 3, kResultSourceName, 5, 0x7F, 0},
             Case{"kind 3 name with 0x1F", 8, 3, kResultSourceName + 1, 5, 0x1F, ~0u},
         }) {
        PlantSources();
        Plant32(kCore + kCoreRequested, c.kinds | 1), Plant32(kCore + kCoreOffered, 0xF);
        Plant32(Source(c.badSource) + kResultSourceLength, c.length);
        Put8(Source(c.badSource) + c.badAt, c.bad);
        EXPECT_EQ(Call(TlibResultCompose_routine, {kRequest}).r0, c.result) << c.what;
        EXPECT_EQ(Peek16(kRequest), c.kinds | 1) << c.what;
        if (c.result != 0) {
            EXPECT_EQ(Bytes(kRequest + kOffset, 340), std::vector<u8>(340, 0)) << c.what;
            EXPECT_EQ(Peek8(kRequest + kEndByte), 0x77u) << c.what;
        }
    }
}

} // namespace
} // namespace peer_exchange_test
