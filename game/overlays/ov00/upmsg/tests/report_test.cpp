// The reporting module's replies: the header, the three sections in order,
// the query's key lists read off the payload (a short one gets no reply),
// whole and split sending, and the keep-alive. The section and split
// composers read the game's key-name table and texts and are left to the
// interpreter in the program; here doubles stand in that append a marker of
// what they were asked.
#include <algorithm>
#include <vector>

#include "game/overlays/ov00/upmsg/tests/upmsg_fixture.h"

namespace upmsg_report_test {
namespace {
using namespace upmsg_test;

class UpMsgReportTest : public UpMsgTest {
protected:
    static constexpr u32 kState = 0x02140000, kDgram = 0x02138000, kPayload = 0x02139000, kKey = 0x02139800;
    static constexpr u32 kSocket = 11;
    void SetUp() override {
        UpMsgTest::SetUp();
        Fill(kState, kUpMsgReportCookies, 0);
        Plant32(kState + kUpMsgReportSocket, kSocket);
        PlantBytes(kState + kUpMsgReportInstanceKey, {0xDE, 0xAD, 0xBE, 0xEF});
        PlantBytes(kKey, {0x11, 0x22, 0x33, 0x44});
        PlantSockAddr(kState + kUpMsgReportMaster, {198, 51, 100, 7}, 27900);
        PlantSockAddr(kSender, {203, 0, 113, 9}, 6500);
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
    std::vector<u8> Header() { return {0, 0x11, 0x22, 0x33, 0x44}; }
    std::vector<u8> With(std::vector<u8> tail) {
        std::vector<u8> d = Header();
        d.insert(d.end(), tail.begin(), tail.end());
        return d;
    }
    void Query(const std::vector<u8>& payload) {
        Fill(kDgram, 64, 0xEE);
        Call(UpMsgCmdA_routine, {kDgram, 0, kKey});
        PlantBytes(kPayload, payload);
        sent.clear();
        Call(UpMsgCmdD_routine, {kState, kDgram, kPayload, static_cast<u32>(payload.size())}, {kSender});
    }
};

TEST_F(UpMsgReportTest, KeepAliveIsTheHeaderAloneToTheMasterServer) {
    Plant32(kState + kUpMsgReportLastHeartbeat, 1234);
    Call(UpMsgSendKeepAlive_routine, {kState});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].socket, kSocket);
    EXPECT_EQ(sent[0].to, (std::vector<u8>{8, 2, 0x6C, 0xFC, 198, 51, 100, 7}));
    EXPECT_EQ(sent[0].data, (std::vector<u8>{8, 0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_EQ(Peek32(kState + kUpMsgReportLastSend), now);
    EXPECT_EQ(Peek32(kState + kUpMsgReportLastHeartbeat), 1234u);
}

TEST_F(UpMsgReportTest, QueryKeyListsMakeTheWholeReply) {
    struct Case {
        const char* name;
        std::vector<u8> payload;
        bool replied;
        std::vector<u8> body; // after the header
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fentest::callLog.calls.clear();
        Query(c.payload);
        EXPECT_EQ(CallsTo(UpMsgComposeSection_routine.address).size(), c.replied ? 3u : 0u);
        if (!c.replied) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].socket, kSocket);
        EXPECT_EQ(sent[0].to, (std::vector<u8>{8, 2, 0x19, 0x64, 203, 0, 113, 9}));
        EXPECT_EQ(sent[0].data, With(c.body));
    }
}

TEST_F(UpMsgReportTest, ComposeReplyAsksForTheSectionsInOrder) {
    Fill(kDgram, 64, 0);
    Call(UpMsgCmdA_routine, {kDgram, 0, kKey});
    PlantBytes(kPayload, {1, 2, 3, 4, 5, 6});
    Call(UpMsgComposeReply_routine, {kState, kDgram, 1, kPayload}, {2, kPayload + 1, 3, kPayload + 3});
    const auto calls = CallsTo(UpMsgComposeSection_routine.address);
    ASSERT_EQ(calls.size(), 3u);
    for (u32 s = 0; s < 3; s++) {
        EXPECT_EQ((std::vector<u32>{calls[s].r2, calls[s].r3}), (std::vector<u32>{s, s + 1})) << s;
    }
    EXPECT_EQ(Bytes(kDgram, Peek32(kDgram + kUpMsgDatagramLength)),
              With({0xA0, 1, 1, 0xA1, 2, 2, 3, 0xA2, 3, 4, 5, 6}));
}

TEST_F(UpMsgReportTest, SplitReplySendsEachComposedDatagramUpToEight) {
    for (u32 parts : {3u, 20u}) {
        SCOPED_TRACE(parts);
        u32 composed = 0, cursor = 0;
        Fake(UpMsgComposeSplit_routine.address, [&](u32* r) {
            EXPECT_EQ((std::vector<u32>{r[0], r[1]}), (std::vector<u32>{kState, kDgram}));
            if (composed == 0) {
                cursor = r[2];
                EXPECT_EQ(Bytes(r[2], kUpMsgCursorBytes), std::vector<u8>(kUpMsgCursorBytes, 0));
            }
            EXPECT_EQ(r[2], cursor) << "one cursor for the whole reply";
            EXPECT_EQ(Peek32(kDgram + kUpMsgDatagramLength), 5u) << "each datagram starts at the header";
            if (composed == parts) return 0u;
            Append({static_cast<u8>(0xB0 + composed++), 0});
            return 1u;
        });
        Fill(kStackTop - 0x1000, 0x1000, 0xCC);
        Query({255, 255, 255, 1});
        const u32 most = std::min(parts, kUpMsgSplitMost);
        ASSERT_EQ(sent.size(), most);
        for (u32 i = 0; i < most; i++) {
            EXPECT_EQ(sent[i].data, With({static_cast<u8>(0xB0 + i), 0})) << i;
        }
        EXPECT_EQ(composed, most);
        EXPECT_TRUE(CallsTo(UpMsgComposeSection_routine.address).empty());
    }
}

} // namespace
} // namespace upmsg_report_test
