// Requester cookies and the client-message ring: cookies drawn from the C
// library's real generator (a host model of its steps gives the expected
// value), valid once and for 4000 ms, at most six per requester; the ring
// keeps the last ten keys.
#include <vector>

#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/tests/upmsg_fixture.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/upmsg_layout.h"
#include "game/tests/fixture/clib_random.h"

namespace upmsg_cookies_test {
namespace {
using namespace upmsg_test;
using fentest::At16;
using fentest::At32;
using fentest::MemoryWatch;

class UpMsgCookiesTest : public UpMsgTest {
protected:
    static constexpr u32 kState = 0x02140000, kDgram = 0x02138000, kRand = 0x0213A000;
    static constexpr u32 kSeed = 0x2468ACE1;
    u32 seed = kSeed;
    void SetUp() override {
        UpMsgTest::SetUp();
        Fill(kState, kUpMsgReportCookies + kUpMsgCookieSlots * kUpMsgCookieBytes, 0);
        Put8(kState + kUpMsgReportOptions, kUpMsgOptionCookies);
        fentest::PlantClibRandom(*nds, kRand);
        Plant32(kRand, kSeed);
        Spy(SvcrTextAppendFormat_routine.address);
        PlantSockAddr(kSender, {203, 0, 113, 9}, 6528); // a port whose stored halfword is past its sign
    }
    u32 Draw() { return fentest::ClibRandDraw(seed); }
    u32 ModelCookie() {
        u32 d[9];
        for (int i = 1; i <= 8; i++) d[i] = Draw();
        return (d[2] & 0xFF) << 24 | (d[4] >> 8 & 0xFF) << 16 | (d[7] & 0xFF) << 8 | (d[5] >> 8 & 0xFF);
    }
    u32 Entry(u32 i) { return kState + kUpMsgReportCookies + kUpMsgCookieBytes * i; }
    u32 Request(u32 requester = kSender) {
        fentest::callLog.calls.clear();
        return Call(UpMsgCmdG_routine, {kState, kDgram, requester}).r0;
    }
    u32 Check(u32 cookie, u32 requester = kSender) { return Call(UpMsgCmdH_routine, {kState, requester, cookie}).r0; }
};

TEST_F(UpMsgCookiesTest, WithoutTheOptionTheAnswerIsZero) {
    Put8(kState + kUpMsgReportOptions, 0x7F);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Request(), 1u);
        watch.ExpectUnchanged(); // nothing drawn, nothing kept
    }
    const auto appended = CallsTo(SvcrTextAppendFormat_routine.address);
    ASSERT_EQ(appended.size(), 1u);
    EXPECT_EQ((std::vector<u32>{appended[0].r0, appended[0].r1}), (std::vector<u32>{kDgram, 0}));
    EXPECT_EQ(Peek32(Entry(0) + kSaAddress), 0u);
    EXPECT_EQ(Peek32(kRand), kSeed) << "nothing drawn";
}

TEST_F(UpMsgCookiesTest, CookieIsDrawnStoredAndValidOnce) {
    Plant32(Entry(0) + kSaAddress, 0x01010101);    // taken by someone else
    PlantDistinct(Entry(1), kUpMsgCookieBytes, 1); // free by its address alone
    Plant32(Entry(1) + kSaAddress, 0);
    MemoryWatch request = WatchMemory();
    EXPECT_EQ(Request(), 1u);
    const u32 cookie = ModelCookie();
    // The first free entry: the requester's address, the cookie and its time; the draws' state.
    request.ExpectChanges({{Entry(1), Bytes(kSender, 8)},
                           At32(Entry(1) + kUpMsgCookieValue, cookie),
                           At32(Entry(1) + kUpMsgCookieTime, now),
                           At32(kRand, seed)});
    const auto appended = CallsTo(SvcrTextAppendFormat_routine.address);
    ASSERT_EQ(appended.size(), 1u);
    EXPECT_EQ((std::vector<u32>{appended[0].r0, appended[0].r1}), (std::vector<u32>{kDgram, cookie}));
    EXPECT_EQ(Bytes(Entry(1), 8), Bytes(kSender, 8)) << "the first free entry";
    EXPECT_EQ(Peek32(Entry(1) + kUpMsgCookieValue), cookie);
    EXPECT_EQ(Peek32(Entry(1) + kUpMsgCookieTime), now);

    PlantSockAddr(kRecord, {203, 0, 113, 9}, 6529); // same address, another port
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Check(cookie, kRecord), 0u);
        EXPECT_EQ(Check(cookie ^ 1), 0u);
        watch.ExpectUnchanged();
    }
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Check(cookie), 1u);
    watch.ExpectChanges({At32(Entry(1) + kSaAddress, 0), At16(Entry(1) + kSaPort, 0)}); // used up, the rest kept
    EXPECT_EQ(Check(cookie), 0u) << "valid once";
}

TEST_F(UpMsgCookiesTest, RequesterHoldsAtMostSixAndTheTableIsFinite) {
    for (u32 i = 0; i < 6; i++) {
        EXPECT_EQ(Request(), 1u) << i;
    }
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Request(), 0u) << "a seventh";
        watch.ExpectUnchanged();
    }
    EXPECT_TRUE(CallsTo(SvcrTextAppendFormat_routine.address).empty());
    PlantSockAddr(kRecord, {203, 0, 113, 10}, 6528);
    EXPECT_EQ(Request(kRecord), 1u) << "another requester";

    for (u32 i = 0; i < kUpMsgCookieSlots; i++) Plant32(Entry(i) + kSaAddress, 0x01010101 + i);
    Plant32(Entry(kUpMsgCookieSlots) + kSaAddress, 0); // just past the table: free-looking, never an entry
    PlantSockAddr(kRecord, {203, 0, 113, 11}, 6528);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Request(kRecord), 0u) << "no free entry";
        watch.ExpectUnchanged();
    }
    // The last entry free: taken.
    Plant32(Entry(kUpMsgCookieSlots - 1) + kSaAddress, 0);
    EXPECT_EQ(Request(kRecord), 1u);
    EXPECT_EQ(Bytes(Entry(kUpMsgCookieSlots - 1) + kUpMsgCookieAddress, kSockAddrBytes),
              Bytes(kRecord, kSockAddrBytes));
    EXPECT_EQ(Check(Peek32(Entry(kUpMsgCookieSlots - 1) + kUpMsgCookieValue), kRecord), 1u)
        << "found in the last entry";
}

TEST_F(UpMsgCookiesTest, ExpiryFreesCookiesOlderThan4000Ms) {
    const u32 issued = 0xFFFFF000; // the clock wraps in between
    const std::pair<u32, bool> ages[] = {{0, true}, {4000, true}, {4001, false}};
    for (const auto& [age, kept] : ages) {
        SCOPED_TRACE(age);
        now = issued;
        Fill(kState + kUpMsgReportCookies, kUpMsgCookieSlots * kUpMsgCookieBytes, 0);
        ASSERT_EQ(Request(), 1u);
        const u32 cookie = Peek32(Entry(0) + kUpMsgCookieValue);
        now = issued + age;
        {
            // Past its life the entry's address alone is cleared.
            MemoryWatch watch = WatchMemory();
            Call(UpMsgCookieExpire_routine, {kState});
            watch.ExpectChanges(kept ? std::vector<fentest::ChangedBytes>{}
                                     : std::vector<fentest::ChangedBytes>{At32(Entry(0) + kSaAddress, 0)});
        }
        EXPECT_EQ(Check(cookie), kept ? 1u : 0u);
    }
}

TEST_F(UpMsgCookiesTest, RingKeepsTheLastTenClientMessageKeys) {
    for (u32 i = 0; i < kUpMsgRingSlots; i++) Plant32(kState + kUpMsgReportRing + 4 * i, 0xFFFFFFFF);
    Plant32(kState + kUpMsgReportRingIndex, 0);
    // A key seen changes nothing; a new one goes in the slot after the index, which follows it.
    u32 index = 0;
    // Keys use the whole word: one that differs only above its low half is another key.
    auto key = [](u32 k) { return 0x8AC50000u | k; };
    auto seen = [&](u32 k) {
        const u32 word = key(k);
        MemoryWatch watch = WatchMemory();
        const u32 r0 = Call(UpMsgCmdF_routine, {kState, word}).r0;
        if (r0 == 0) {
            index = (index + 1) % kUpMsgRingSlots;
            watch.ExpectChanges(
                {At32(kState + kUpMsgReportRing + 4 * index, word), At32(kState + kUpMsgReportRingIndex, index)});
            // The slot and the index are words, stored whole.
            watch.ExpectFieldWidths([](u32 a) {
                return a >= kState + kUpMsgReportRing && a < kState + kUpMsgReportRingIndex + 4 ? 4u : 0u;
            });
        } else {
            watch.ExpectUnchanged();
        }
        return r0;
    };
    for (u32 k = 1; k <= 10; k++) {
        EXPECT_EQ(seen(k), 0u) << k;
    }
    EXPECT_EQ(Peek32(kState + kUpMsgReportRing + 4), key(1)) << "the first key goes after the start index";
    EXPECT_EQ(Peek32(kState + kUpMsgReportRing), key(10));
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(UpMsgCmdF_routine, {kState, 0x7AC50001u}).r0, 0u) << "key 1 but for its top bit";
        watch.ExpectChanges(
            {At32(kState + kUpMsgReportRing + 4, 0x7AC50001u), At32(kState + kUpMsgReportRingIndex, 1)});
        Plant32(kState + kUpMsgReportRing + 4, key(1)), Plant32(kState + kUpMsgReportRingIndex, 0);
    }
    EXPECT_EQ(seen(1), 1u);
    EXPECT_EQ(seen(10), 1u);
    EXPECT_EQ(seen(11), 0u) << "pushes key 1 out";
    EXPECT_EQ(seen(1), 0u);
    EXPECT_EQ(seen(3), 1u);
    EXPECT_EQ(Peek32(kState + kUpMsgReportRingIndex), 2u);
    // A key equal to a word past the ten slots (the public address after the index) is still new.
    Plant32(kState + kUpMsgReportPublicAddress, key(0x77));
    EXPECT_EQ(seen(0x77), 0u);
}

} // namespace
} // namespace upmsg_cookies_test
