// The reporting module's replies: the header, the three sections in order,
// the query's key lists read off the payload (a short one gets no reply),
// whole and split sending, and the keep-alive, sent from a real datagram
// socket and checked as the link peer receives them. The section and split
// composers read the game's key-name table and texts and are left to the
// interpreter in the program; here doubles stand in that append a marker of
// what they were asked.
#include <algorithm>
#include <vector>

#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/tests/upmsg_fixture.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/tests/upmsg_ip_fixture.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/upmsg_layout.h"

namespace upmsg_report_test {
namespace {
using namespace upmsg_test;

// A reply: the header with the key planted at kKey, then `tail`.
std::vector<u8> With(const std::vector<u8>& tail) {
    std::vector<u8> d{0, 0x11, 0x22, 0x33, 0x44};
    d.insert(d.end(), tail.begin(), tail.end());
    return d;
}

class UpMsgReportTest : public UpMsgTest {
protected:
    static constexpr u32 kState = 0x02140000, kDgram = 0x02138000, kPayload = 0x02139000, kKey = 0x02139800;
    void SetUp() override {
        UpMsgTest::SetUp();
        Fill(kState, kUpMsgReportCookies, 0);
        PlantBytes(kKey, {0x11, 0x22, 0x33, 0x44});
        // A section appends 0xA0 + section, the count and the key ids asked for.
        Fake(UpMsgComposeSection_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kState);
            EXPECT_EQ(r[1], kDgram);
            if (r[3] == 0) return;
            std::vector<u8> marker{static_cast<u8>(0xA0 + r[2]), static_cast<u8>(r[3])};
            if (r[3] != kUpMsgAllKeys) {
                const std::vector<u8> keys = Bytes(fen::StackArg(0), r[3]);
                marker.insert(marker.end(), keys.begin(), keys.end());
            }
            Append(marker);
        });
    }
    void Append(const std::vector<u8>& bytes) {
        const u32 length = Peek32(kDgram + kUpMsgDatagramLength);
        PlantBytes(kDgram + length, bytes);
        Plant32(kDgram + kUpMsgDatagramLength, length + static_cast<u32>(bytes.size()));
    }
};

TEST_F(UpMsgReportTest, ComposeReplyAsksForTheSectionsInOrder) {
    // The header: type 0 and the key, its length word at the header's end.
    Fill(kDgram, 64, 0xEE);
    CallChanging(UpMsgCmdA_routine, {kDgram, 0, kKey},
                 {{kDgram, {0, 0x11, 0x22, 0x33, 0x44}}, fentest::At32(kDgram + kUpMsgDatagramLength, 5)});
    PlantBytes(kPayload, {1, 2, 3, 4, 5, 6});
    fentest::callLog.calls.clear();
    fentest::MemoryWatch watch = WatchMemory();
    Call(UpMsgComposeReply_routine, {kState, kDgram, 1, kPayload}, {2, kPayload + 1, 3, kPayload + 3});
    // (state, datagram, section, count; the key list on the stack), section by section.
    ExpectCallsTo(UpMsgComposeSection_routine, {{kState, kDgram, 0, 1, kPayload},
                                                {kState, kDgram, 1, 2, kPayload + 1},
                                                {kState, kDgram, 2, 3, kPayload + 3}});
    const std::vector<fentest::ChangedBytes> appended = {fentest::At32(kDgram + kUpMsgDatagramLength, 5 + 12),
                                                         {kDgram + 5, {0xA0, 1, 1, 0xA1, 2, 2, 3, 0xA2, 3, 4, 5, 6}}};
    watch.ExpectChanges(appended); // the sections' own appends alone
    EXPECT_EQ(Bytes(kDgram, Peek32(kDgram + kUpMsgDatagramLength)),
              With({0xA0, 1, 1, 0xA1, 2, 2, 3, 0xA2, 3, 4, 5, 6}));
}

// The same module on a real datagram socket: the replies leave as UDP frames
// from port 1024, the socket's first, to the master server or the querier.
class UpMsgReportIpTest : public UpMsgIpTest {
protected:
    static constexpr u32 kState = kIpScratch, kDgram = kIpScratch + 0x2000, kPayload = kIpScratch + 0x3000,
                         kKey = kIpScratch + 0x3800, kSender = kIpScratch + 0x3900;
    static constexpr u32 kMaster = 0xC6336407, kQuerier = 0xCB007109; // 198.51.100.7, 203.0.113.9
    u32 ident = 1;                                                    // the stack's next datagram ident

    void SetUp() override {
        UpMsgIpTest::SetUp();
        Fill(kState, kUpMsgReportCookies, 0);
        Plant(kState + kUpMsgReportInstanceKey, {0xDE, 0xAD, 0xBE, 0xEF});
        Plant(kKey, {0x11, 0x22, 0x33, 0x44});
        PlantSockAddr(kState + kUpMsgReportMaster, {198, 51, 100, 7}, 27900);
        PlantSockAddr(kSender, {203, 0, 113, 9}, 6500);
        // A section appends 0xA0 + section, the count and the key ids asked for.
        Fake(UpMsgComposeSection_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kState);
            EXPECT_EQ(r[1], kDgram);
            if (r[3] == 0) return;
            Bytes_ marker{static_cast<u8>(0xA0 + r[2]), static_cast<u8>(r[3])};
            if (r[3] != kUpMsgAllKeys) {
                const Bytes_ keys = Bytes(fen::StackArg(0), r[3]);
                marker.insert(marker.end(), keys.begin(), keys.end());
            }
            Append(marker);
        });
    }
    void Append(const Bytes_& bytes) {
        const u32 length = Rd(kDgram + kUpMsgDatagramLength);
        Plant(kDgram + length, bytes);
        Wr(kDgram + kUpMsgDatagramLength, length + static_cast<u32>(bytes.size()));
    }
    // Inside a guest thread: the header, then the query from the querier.
    void Query(const Bytes_& payload, bool split = false) {
        Fill(kDgram, 64, 0xEE);
        Call(UpMsgCmdA_routine.address, {kDgram, 0, kKey});
        Plant(kPayload, payload);
        fentest::MemoryWatch watch = WatchMemory();
        Call5(UpMsgCmdD_routine.address, {kState, kDgram, kPayload, static_cast<u32>(payload.size())}, kSender);
        // Of the state and the datagram's length: the state only read; a split reply leaves each
        // datagram cut back to its header (the composers' bytes are theirs).
        watch.ExpectChangesWithin(
            {{kState, kState + kUpMsgReportCookies}, {kDgram + kUpMsgDatagramLength, kDgram + kUpMsgDatagramBytes}},
            split ? std::vector<fentest::ChangedBytes>{fentest::At32(kDgram + kUpMsgDatagramLength, 5)}
                  : watch.AsLeftWithin({{kDgram + kUpMsgDatagramLength, kDgram + kUpMsgDatagramBytes}}));
    }
    // The frame of the next datagram to the querier.
    Bytes_ ToQuerier(const Bytes_& data) { return UdpFrame(ident++, 1024, 6500, kQuerier, data); }
};

TEST_F(UpMsgReportIpTest, KeepAliveIsTheInstanceKeyAloneToTheMasterServer) {
    Wr(kState + kUpMsgReportLastHeartbeat, 1234);
    now = 0x9000C350; // past a halfword: the send's time is stored whole
    Start([&] {
        StartLayer();
        Wr(kState + kUpMsgReportSocket, DatagramSocket());
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpMsgSendKeepAlive_routine.address, {kState});
        // Of the reporting state: the send's time alone (the heartbeat's stays).
        watch.ExpectChangesWithin({{kState, kState + kUpMsgReportCookies}},
                                  {fentest::At32(kState + kUpMsgReportLastSend, now)});
    });
    ASSERT_TRUE(ended);
    // 27900 = 6C FC on the wire.
    EXPECT_EQ(frames, (std::vector<Bytes_>{UdpFrame(1, 1024, 27900, kMaster, {8, 0xDE, 0xAD, 0xBE, 0xEF})}));
    EXPECT_EQ(Rd(kState + kUpMsgReportLastSend), now);
    EXPECT_EQ(Rd(kState + kUpMsgReportLastHeartbeat), 1234u);
}

TEST_F(UpMsgReportIpTest, QueryKeyListsMakeTheWholeReply) {
    struct Case {
        const char* name;
        Bytes_ payload;
        bool replied;
        Bytes_ body; // after the header
    } cases[] = {
        {"no keys", {0, 0, 0}, true, {}},
        {"all keys", {255, 255, 255}, true, {0xA0, 255, 0xA1, 255, 0xA2, 255}},
        {"named keys", {2, 7, 9, 1, 4, 0}, true, {0xA0, 2, 7, 9, 0xA1, 1, 4}},
        {"team keys only", {0, 0, 1, 6}, true, {0xA2, 1, 6}},
        {"option byte 0", {0, 255, 0, 0}, true, {0xA1, 255}},
        {"option byte without bit 0", {1, 3, 0, 0, 2}, true, {0xA0, 1, 3}},
        {"two bytes", {0, 0}, false, {}},
        {"server keys cut", {3, 1, 2}, false, {}},
        {"no player count", {1, 5, 1}, false, {}},
        {"no team count", {0, 1, 5}, false, {}},
        {"team keys cut", {0, 0, 2, 1}, false, {}},
    };
    std::vector<std::vector<Bytes_>> got;
    std::vector<size_t> sections;
    Start([&] {
        StartLayer();
        Wr(kState + kUpMsgReportSocket, DatagramSocket());
        for (const Case& c : cases) {
            fentest::callLog.calls.clear();
            frames.clear();
            Query(c.payload);
            got.push_back(frames);
            sections.push_back(CallsTo(UpMsgComposeSection_routine.address).size());
        }
    });
    ASSERT_TRUE(ended);
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sections[i], c.replied ? 3u : 0u);
        // 6500 = 19 64 on the wire.
        EXPECT_EQ(got[i], c.replied ? std::vector<Bytes_>{ToQuerier(With(c.body))} : std::vector<Bytes_>{});
    }
}

TEST_F(UpMsgReportIpTest, SplitReplySendsEachComposedDatagramUpToEight) {
    u32 parts = 0, composed = 0, cursor = 0;
    Fake(UpMsgComposeSplit_routine.address, [&](u32* r) {
        EXPECT_EQ((std::vector<u32>{r[0], r[1]}), (std::vector<u32>{kState, kDgram}));
        if (composed == 0) {
            cursor = r[2];
            EXPECT_EQ(Bytes(r[2], kUpMsgCursorBytes), Bytes_(kUpMsgCursorBytes, 0));
        }
        EXPECT_EQ(r[2], cursor) << "one cursor for the whole reply";
        EXPECT_EQ(Rd(kDgram + kUpMsgDatagramLength), 5u) << "each datagram starts at the header";
        if (composed == parts) return 0u;
        Append({static_cast<u8>(0xB0 + composed++), 0});
        return 1u;
    });
    const u32 counts[] = {3, 20};
    std::vector<std::vector<Bytes_>> got;
    std::vector<u32> composedCounts;
    Start([&] {
        StartLayer();
        Wr(kState + kUpMsgReportSocket, DatagramSocket());
        for (u32 n : counts) {
            parts = n, composed = 0;
            frames.clear();
            // The stack below the caller dirty: the cursor is the routine's to clear.
            Fill(recomp.regs[13] - 0x800, 0x800, 0xCC);
            Query({255, 255, 255, 1}, true);
            got.push_back(frames);
            composedCounts.push_back(composed);
        }
    });
    ASSERT_TRUE(ended);
    ASSERT_EQ(got.size(), std::size(counts));
    for (size_t k = 0; k < std::size(counts); k++) {
        SCOPED_TRACE(counts[k]);
        const u32 most = std::min(counts[k], kUpMsgSplitMost);
        std::vector<Bytes_> expected;
        for (u32 i = 0; i < most; i++) expected.push_back(ToQuerier(With({static_cast<u8>(0xB0 + i), 0})));
        EXPECT_EQ(got[k], expected);
        EXPECT_EQ(composedCounts[k], most);
    }
    EXPECT_TRUE(CallsTo(UpMsgComposeSection_routine.address).empty());
}

} // namespace
} // namespace upmsg_report_test
