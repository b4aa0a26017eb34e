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
        EXPECT_EQ(CallChanging(TlibNextHostAddress_routine, {c.address, c.mask}, {}), c.next)
            << std::hex << c.address;
}

TEST_F(TlibExchangeTest, PeerCountFindsExactlyOneNamedPeerInTheRightMode) {
    PlantString(kName, "GLOAM-LINK");
    Plant32(kPeerCountNamePool, kName);
    struct Entry {
        u32 index;
        const char* name;
        u32 mode;
        u32 length = ~0u; // the name length word, ~0: the name's own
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
             Case{"the last of 64 counts", 64, {{0, "GLOAM-LINK", 1}, {63, "GLOAM-LINK", 1}}, 4},
             Case{"the first counts", 3, {{0, "GLOAM-LINK", 1}}, 0},
             // A name length word of 0x1000A holds the name's length in its low half only.
             Case{"a length word past a halfword", 2, {{0, "GLOAM-LINK", 1}, {1, "GLOAM-LINK", 1, 0x1000A}}, 0},
         }) {
        Fill(kList, 4 + kApEntryBytes * 66, 0);
        Plant32(kList, c.count);
        for (const Entry& e : c.entries) {
            PlantEntry(e.index, e.name, e.mode);
            if (e.length != ~0u) Plant32(kList + 4 + kApEntryBytes * e.index + kApNameLength, e.length);
        }
        EXPECT_EQ(CallChanging(TlibPeerCount_routine, {kList}, {}), c.result) << c.what;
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
        // Distinct around the copies: a terminator or a long key copied shows.
        PlantDistinct(kParams, kJoinParamsBytes, 0x31);
        PlantString(kKey, c.key);
        std::vector<ChangedBytes> rows = {At32(kParams + kJoinNameLength, 10),
                                          {kParams + kJoinName, {'G', 'L', 'O', 'A', 'M', '-', 'L', 'I', 'N', 'K'}},
                                          At32(kParams + kJoinMode, 1),
                                          At32(kParams + kJoinKeyLength, static_cast<u32>(c.key.size()))};
        MemoryWatch watch = WatchMemory();
        if (c.result == 0 && !c.key.empty()) {
            // An odd count ends in a halfword that puts the next byte back.
            rows.push_back({kParams + kJoinKey, std::vector<u8>(c.key.begin(), c.key.end())});
            rows.push_back(watch.Kept(kParams + kJoinKey + static_cast<u32>(c.key.size()), 1));
        }
        EXPECT_EQ(Call(TlibJoinParamsFill_routine, {kParams}).r0, c.result) << c.key;
        watch.ExpectChanges(rows);
    }
}

TEST_F(TlibExchangeTest, NonceRecordsCarryTheAddressAndBigEndianRandomSequences) {
    const u32 kMul = 0x41C64E6D, kInc = 0x3039;
    Plant32(kRandomMultiplierPool, kMul), Plant32(kRandomIncrementPool, kInc), Plant32(kRandomScalePool, 0xFFFF);
    Plant32(kRandom + kRandomSeeded, 1), Plant32(kRandom + kRandomValue, 1234);
    Plant32(kRandom + kRandomMultiplier, kMul), Plant32(kRandom + kRandomIncrement, kInc);
    PlantBytes(kSource, {0x00, 0x09, 0xBF, 0x12, 0x34, 0x56});
    Fill(kNonces, 32, 0xEE);
    // The generator for real, recorded: its r1-r3 come back spoilt, as the console's may leave them, so
    // a store through a register the generator left holding the record shows.
    MarkPassThrough(TlibRandom16_routine.address);
    Ov2Double(TlibRandom16_routine.address, [](u32* r) { RunRealSpoilt(r, &TlibRandom16); });
    MemoryWatch watch = WatchMemory();
    Call(TlibNonceRecordsFill_routine, {3, kNonces, kSource});
    u32 x = 1234;
    std::vector<ChangedBytes> rows;
    for (u32 i = 0; i < 3; i++) {
        x = x * kMul + kInc;
        const u32 v = (((x >> 16) * 0xFFFF) >> 16) & 0xFFFF;
        rows.push_back(
            {kNonces + 8 * i, {0x00, 0x09, 0xBF, 0x12, 0x34, 0x56, static_cast<u8>(v >> 8), static_cast<u8>(v)}});
    }
    // The generator's own state moves on once per record.
    watch.ExpectChanges(rows + std::vector<ChangedBytes>{At32(kRandom + kRandomValue, x)});
    for (u32 n : {0u, ~0u}) CallChanging(TlibNonceRecordsFill_routine, {n, kNonces, kSource}, {});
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
             Case{"marker 18", 1, 18, 1, 0, 5, 1, none},
             Case{"check 1 refuses", 1, 17, 1, 1, 5, 1, none},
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
        Ov2Fake(TlibPacketCheck_routine.address, [c](u32*) { return static_cast<u32>(c.check); });
        // The counter is never reset by the dispatcher: one past a halfword carries on.
        Plant32(kCounter, 0x1FFFF);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TlibPacketAccept_routine, {5, kBuffer, kCounter, kNonces}, {3}).r0, c.next) << c.what;
        watch.ExpectChanges(c.counted ? std::vector<ChangedBytes>{At32(kCounter, 0x1FFFF + c.counted)}
                                      : std::vector<ChangedBytes>{});
        // (header): asked only of a datagram with a version and the marker.
        const bool checked = c.version != 0 && c.marker == 17;
        ExpectCallsTo(TlibPacketCheck_routine.address,
                      checked ? std::vector<ArgList>{{kBuffer + kRecvDatagram}} : std::vector<ArgList>{});
        // (state, buffer, counter, nonces) to the step's handler only.
        for (u32 k = 0; k < 3; k++)
            ExpectCallsTo(handlers[k], k == c.handler ? std::vector<ArgList>{{5, kBuffer, kCounter, kNonces}}
                                                      : std::vector<ArgList>{});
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
};

TEST_F(TlibResultComposeTest, ComposesTheGrantedKindsIntoTheRequest) {
    for (const u32 offered : {0xDu, 0xFu}) {
        SCOPED_TRACE(offered);
        PlantSources();
        Plant32(kCore + kCoreRequested, 0xF), Plant32(kCore + kCoreOffered, offered);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TlibResultCompose_routine, {kRequest}).r0, 0u);
        const u32 out = kRequest + kOffset;
        // The whole area: the granted kinds copied over the cleared rest.
        std::vector<u8> area(kTlibResultAreaBytes, 0);
        const auto put = [&](u32 at, const std::string& text) {
            std::copy(text.begin(), text.end(), area.begin() + at);
        };
        put(0, "AAAAA"), put(6, "BBBBB"), put(12, "CCCCC"), put(18, "DDDDD"), put(24, "name0");
        if (offered & 2) put(57, "EEEEE"), put(71, "FFFFF"), put(85, "GGGGG"), put(99, "HHHHH"), put(113, "name1");
        put(146, "IIIII"), put(210, "name2"), put(243, "MMMMM"), put(kKind3Name, "name3");
        // The fill from an odd offset starts with a halfword that puts the state byte back.
        watch.ExpectChanges({At16(kRequest + kTlibReqKinds, offered),
                             {out, area},
                             At8(kRequest + kEndByte, 0),
                             watch.Kept(out - 1, 1)});
    }
    // A request whose result area would lie at 0: -1, nothing written.
    MemoryWatch none = WatchMemory();
    EXPECT_EQ(Call(TlibResultCompose_routine, {0u - kOffset}).r0, ~0u);
    none.ExpectUnchanged();
}

TEST_F(TlibResultComposeTest, LongValuesOverlapTheNextSlotAndTheLaterCopyWins) {
    Plant32(kCore + kCoreRequested, 1), Plant32(kCore + kCoreOffered, 1);
    Plant32(Source(0) + kResultSourceLength, 8);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(TlibResultCompose_routine, {kRequest}).r0, 0u);
    // The last value runs into the name's place, which the name then takes.
    std::vector<u8> area(kTlibResultAreaBytes, 0);
    const std::string text = "AAAAAABBBBBBCCCCCCDDDDDDname0";
    std::copy(text.begin(), text.end(), area.begin());
    watch.ExpectChanges({At16(kRequest + kTlibReqKinds, 1),
                         {kRequest + kOffset, area},
                         At8(kRequest + kEndByte, 0),
                         watch.Kept(kRequest + kOffset - 1, 1)});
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
             Case{"kind 2 of length 0 checks nothing", 4, 2, kResultSourceValue, 0, 0x01, 0},
             Case{"0x7F is printable", 8, 3, kResultSourceName, 5, 0x7F, 0},
             Case{"a space is printable", 8, 3, kResultSourceName + 1, 5, 0x20, 0},
             Case{"kind 3 name with 0x1F", 8, 3, kResultSourceName + 1, 5, 0x1F, ~0u},
         }) {
        PlantSources();
        Plant32(kCore + kCoreRequested, c.kinds | 1), Plant32(kCore + kCoreOffered, 0xF);
        Plant32(Source(c.badSource) + kResultSourceLength, c.length);
        Put8(Source(c.badSource) + c.badAt, c.bad);
        // The name lengths asked, recorded over the real routine.
        Ov2Double(TlibStrLen_routine.address, [](u32*) { fentest::RunReal(&TlibStrLen); });
        ForgetCalls();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TlibResultCompose_routine, {kRequest}).r0, c.result) << c.what;
        if (c.result != 0) {
            // Kind 0 composed before a later kind fails (its name measured for the check and the
            // copy); a failing name is measured once and then nothing more is done.
            std::vector<ArgList> lengths;
            if (c.badSource != 0) lengths = {{Source(0) + kResultSourceName}, {Source(0) + kResultSourceName}};
            if (c.badAt < kResultSourceValue) lengths.push_back({Source(c.badSource) + kResultSourceName});
            ExpectCallsTo(TlibStrLen_routine.address, lengths);
            // The kinds word stays; the area is cleared whole, the end byte not written.
            watch.ExpectChanges({At16(kRequest + kTlibReqKinds, c.kinds | 1), ZerosAt(kRequest + kOffset, 340),
                                 watch.Kept(kRequest + kOffset - 1, 1), watch.Kept(kRequest + kEndByte, 1)});
        } else {
            EXPECT_EQ(Peek16(kRequest), c.kinds | 1) << c.what;
            EXPECT_EQ(Peek8(kRequest + kEndByte), 0u) << c.what;
        }
    }
}

} // namespace
} // namespace peer_exchange_test
