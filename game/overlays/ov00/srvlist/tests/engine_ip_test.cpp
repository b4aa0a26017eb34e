// The query engine's close on its real datagram socket: the socket is given
// back to the layer and forgotten, both queues emptied, and nothing reaches
// the link.
#include <vector>

#include "game/overlays/ov00/srvlist/tests/srvlist_ip_fixture.h"

namespace srvlist_engine_ip_test {
namespace {
using namespace srvlist_test;

TEST_F(SrvListIpTest, EngineCloseGivesBackItsDatagramSocket) {
    constexpr u32 kRecord = 0x021E3000;
    u32 engineSocket = 0, flagsBefore = 0, readable = 0;
    Start([&] {
        StartLayer();
        engineSocket = Call(ULibSockSocket_routine.address, {2, 2, 0});
        flagsBefore = Rd16(engineSocket + kSockFlags);
        Wr(kObject + kUqeSocket, engineSocket);
        for (u32 q : {kUqePending, kUqeInFlight}) {
            Wr(kObject + q + kUqqFirst, kRecord);
            Wr(kObject + q + kUqqLast, kRecord);
            Wr(kObject + q + kUqqCount, 1);
        }
        Call(UpQueryClose_routine.address, {kObject});
        readable = Call(ULibSockCanRead_routine.address, {engineSocket});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(flagsBefore, kSockFlagCreated);
    EXPECT_NE(Rd16(engineSocket + kSockFlags), kSockFlagCreated) << "closed in the layer";
    EXPECT_EQ(readable, 0u);
    EXPECT_EQ(Rd(kObject + kUqeSocket), ~0u);
    for (u32 q : {kUqePending, kUqeInFlight}) {
        EXPECT_EQ(Rd(kObject + q + kUqqFirst), 0u);
        EXPECT_EQ(Rd(kObject + q + kUqqLast), 0u);
        EXPECT_EQ(Rd(kObject + q + kUqqCount), 0u);
    }
    EXPECT_TRUE(frames.empty());
    EXPECT_TRUE(segments.empty());
}

} // namespace
} // namespace srvlist_engine_ip_test
