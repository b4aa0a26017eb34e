// The update messages' loop over the real socket layer and IP stack: the
// echoes among the buffered messages go back whole on the stream, and an
// owner that closes the connection from a handler's event stops the loop
// before anything more is sent.
#include <vector>

#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/upper_protocols/server_list/srvlist_layout.h"
#include "game/overlays/ov00/upper_protocols/server_list/tests/srvlist_ip_fixture.h"

namespace srvlist_messages_ip_test {
namespace {
using namespace srvlist_test;

class SrvListMessagesIpTest : public SrvListIpTest {
protected:
    static constexpr u32 kEvent = 0x021E2000;
    static constexpr u32 kUser = 0x8C7B6A59;
    std::vector<std::vector<u32>> events; // (connection, event, record, user word)

    // Inside Start's body: the stream open and an empty server list.
    void OpenWithList() {
        Open();
        const u32 records = Call(ULibArrayCreate_routine.address, {4, 0, 0});
        EXPECT_NE(records, 0u);
        Wr(kConn + kUlcRecords, records);
        Wr(kConn + kUlcEvent, kEvent);
        Wr(kConn + kUlcUser, kUser);
    }
    void Buffered(const Bytes_& bytes) {
        Plant(buffer, bytes);
        Wr(kConn + kUlcRecvCount, static_cast<u32>(bytes.size()));
    }
    std::vector<u32> Flags() {
        std::vector<u32> out;
        for (const Segment& s : segments) {
            out.push_back(s.flags);
        }
        return out;
    }
};

// An echo, a removal of a server not listed, and the start of a third
// message: only the echo reaches the peer, and the third message waits.
TEST_F(SrvListMessagesIpTest, LoopEchoesOnTheStreamAndKeepsTheStartOfTheNext) {
    u32 result = ~0u;
    Start([&] {
        OpenWithList();
        Spy(kEvent);
        Buffered({0, 5, 3, 'a', 'b', 0, 9, 4, 1, 2, 3, 4, 5, 6, 0, 7});
        result = Call(UpLinkMsgLoop_routine.address, {kConn});
        Receive();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(received, (Bytes_{0, 5, 3, 'a', 'b'})) << "the echo goes back whole";
    for (const Segment& s : segments) {
        EXPECT_EQ(s.connection, socket);
    }
    EXPECT_EQ(Rd(kConn + kUlcRecvCount), 2u);
    EXPECT_EQ(Bytes(buffer, 2), (Bytes_{0, 7}));
    EXPECT_TRUE(CallsTo(kEvent).empty()) << "not listed: no event";
    EXPECT_TRUE(CallsTo(UpLinkFail_routine.address).empty());
}

// The owner answers the removal's event by closing the connection: the
// stream's FIN goes out, the buffer is given back, and the echo behind the
// removal is never sent.
TEST_F(SrvListMessagesIpTest, LoopStopsWhenTheOwnerClosesTheConnectionFromAnEvent) {
    u32 result = ~0u, rec = 0;
    Start([&] {
        OpenWithList();
        Fake(kEvent, [this](u32* r) {
            events.push_back({r[0], r[1], r[2], r[3]});
            if (r[1] != kUlcEventRemoved) return 0u;
            return Nested([&] { return Call(UpLinkConnClose_routine.address, {kConn}); });
        });
        rec = Allocate(kUpServerRecordBytes);
        for (u32 a = rec; a < rec + kUpServerRecordBytes; a += 4) Wr(a, 0);
        Wr(rec + kUsrAddress, 0x04030201);
        nds->ARM9Write16(rec + kUsrPort, 0x901F);
        Call(UpLinkServerAdd_routine.address, {kConn, rec});
        Buffered({0, 9, 4, 1, 2, 3, 4, 0x1F, 0x90, 0, 5, 3, 'q', 'r'});
        result = Call(UpLinkMsgLoop_routine.address, {kConn});
        Receive();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(events, (std::vector<std::vector<u32>>{{kConn, kUlcEventAdded, rec, kUser},
                                                     {kConn, kUlcEventRemoved, rec, kUser}}));
    EXPECT_EQ(Rd(kConn + kUlcRetired), rec);
    EXPECT_TRUE(received.empty()) << "nothing after the close";
    EXPECT_EQ(Flags(), (std::vector<u32>{kTcpSyn, kTcpAckFlag, kTcpFin | kTcpAckFlag, kTcpAckFlag}));
    EXPECT_EQ(Rd(kConn + kUlcState), kUlcClosed);
    EXPECT_EQ(Rd(kConn + kUlcRecvBuffer), 0u);
    EXPECT_EQ(Rd(kConn + kUlcRecvCount), 0u);
    EXPECT_EQ(live.count(buffer), 0u);
    EXPECT_TRUE(CallsTo(UpLinkFail_routine.address).empty());
}

} // namespace
} // namespace srvlist_messages_ip_test
