// The search replies of driver command 38 for both searches, with their
// command, collect and watch routines (interpreted in the program) doubled as
// their rows state them: no arguments for the commands, r0 = the reply for the
// passes.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace search_replies_test {
namespace {
using namespace ov02test;

class Ov2WlSearchReplyTest : public Ov2Test {
protected:
    static constexpr u32 kApVar = 0x02100400, kPeerVar = 0x02100404, kAp = 0x02108000, kPeer = 0x0210A000,
                         kReply = 0x02101600;
    void SetUp() override {
        Ov2Test::SetUp();
        Plant32(kApSearchPool, kApVar), Plant32(kApVar, kAp);
        Plant32(kPeerSearchPool, kPeerVar), Plant32(kPeerVar, kPeer);
        // Each stop flag a byte: the bytes after them hold something.
        Fill(kAp + kApStopFlag, 4, 0), Put8(kAp + kApStopFlag + 1, 0xA5);
        Fill(kPeer + kPeerStopFlag, 4, 0), Put8(kPeer + kPeerLatch, 0xA5);
        for (u32 a : {Ov2WlDrvCmd38A_routine.address, Ov2WlDrvCmd38B_routine.address})
            Ov2Fake(a, [](u32*) { return 2u; });
        for (u32 a : {Ov2WlApScanCollect_routine.address, Ov2WlPeerScanCollect_routine.address,
                      Ov2WlPeerScanWatch_routine.address})
            Ov2Fake(a, [](u32* r) { EXPECT_EQ(r[0], kReply); });
    }
    u32 Reply(u32 command, u32 result, u32 state) {
        PlantDistinct(kReply, 96, 0x61); // the fields past the three halfwords read are not zero
        Put16(kReply + kScanCommand, command);
        Put16(kReply + kScanResult, result);
        Put16(kReply + kScanState, state);
        return kReply;
    }
};

TEST_F(Ov2WlSearchReplyTest, AccessPointRepliesCollectAndGoOn) {
    const u32 collect = Ov2WlApScanCollect_routine.address, command = Ov2WlDrvCmd38A_routine.address;
    const struct {
        u32 command, result, state, stop;
        std::vector<u32> calls;
    } cases[] = {
        {38, 0, 5, 0, {collect, command}},
        {38, 0, 4, 0, {command}},
        {38, 1, 5, 0, {}}, // a failure ends the chain
        {38, 0, 5, 1, {}}, // the stop flag ends it before any collection
        {2, 0, 5, 0, {}},  // another command's reply
        // The reply's fields are halfwords: a high byte set counts.
        {0x126, 0, 5, 0, {}},
        {38, 0x100, 5, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " " << c.result << " " << c.state << " " << c.stop);
        ForgetCalls();
        Put8(kAp + kApStopFlag, c.stop);
        Reply(c.command, c.result, c.state);
        MemoryWatch watch = WatchMemory();
        Call(Ov2WlApScanReply_routine, {kReply});
        watch.ExpectUnchanged();
        // The collection takes the reply; the next command takes nothing.
        std::vector<fentest::CallRow> calls;
        for (u32 a : c.calls) calls.push_back({a, a == collect ? ArgList{kReply} : ArgList{}});
        ExpectCallList(calls);
    }
    EXPECT_FALSE(Finishes(Ov2WlApScanReply_routine.address, {Reply(38, 0, 6)}));
}

TEST_F(Ov2WlSearchReplyTest, PeerRepliesCollectOrWatchByThePass) {
    const u32 collect = Ov2WlPeerScanCollect_routine.address, watch = Ov2WlPeerScanWatch_routine.address,
              command = Ov2WlDrvCmd38B_routine.address;
    const struct {
        u32 command, result, state, stop, pass;
        std::vector<u32> calls;
        u32 stopAfter;
    } cases[] = {
        {38, 0, 5, 0, 0, {collect, command}, 0},
        {38, 0, 5, 0, 1, {watch, command}, 0},
        {38, 0, 4, 0, 1, {command}, 0},
        {38, 2, 5, 0, 0, {}, 0},
        {38, 0, 5, 1, 0, {}, 1}, // stopping: no collection, no new command
        {2, 0, 0, 1, 0, {}, 2},  // the close command's reply: the stop is done
        {2, 3, 0, 1, 0, {}, 1},  // ... unless it failed
        {2, 0, 5, 0, 0, {}, 0},
        {0x126, 0, 5, 0, 0, {}, 0},
        {38, 0x200, 5, 0, 1, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " " << c.result << " " << c.state << " " << c.stop << " "
                                        << c.pass);
        ForgetCalls();
        Put8(kPeer + kPeerStopFlag, c.stop);
        Put8(kPeer + kPeerPass, c.pass);
        Reply(c.command, c.result, c.state);
        MemoryWatch changes = WatchMemory();
        Call(Ov2WlPeerScanReply_routine, {kReply});
        changes.ExpectChanges({At8(kPeer + kPeerStopFlag, c.stopAfter)}); // the search record's stop flag only
        std::vector<fentest::CallRow> calls;
        for (u32 a : c.calls) calls.push_back({a, a == command ? ArgList{} : ArgList{kReply}});
        ExpectCallList(calls);
    }
    Put8(kPeer + kPeerStopFlag, 0);
    EXPECT_FALSE(Finishes(Ov2WlPeerScanReply_routine.address, {Reply(38, 0, 3)}));
}

} // namespace
} // namespace search_replies_test
