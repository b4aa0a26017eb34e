// The hook calls on a manager and an entry in guest memory; the hooks are
// recording doubles that look at the counters while they run and can ask for
// the manager's release as UpPeerRelease does inside a hook.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/peermgr/tests/peer_link_fixture.h"

namespace peermgr_hooks_test {
namespace {
using namespace peerlink_test;

constexpr u32 kEntry = 0x02110000, kAnswer = 0x02110200, kFilters = 0x02110300, kFilterBlock = 0x02110400;
constexpr u32 kHook = 0x02300000, kOtherHook = 0x02300100;

class PeerHookTest : public PeerLinkTest {
protected:
    void SetUp() override {
        PeerLinkTest::SetUp();
        DoubleSocketApi();
        Fill(kEntry, kUpPeerEntryBytes, 0);
        Plant32(kEntry + kUpPeerEntryManager, kManager);
        for (u32 hook : {kHook, kOtherHook}) {
            Fake(hook, [this, hook](u32* r) {
                seen.push_back({hook, Peek32(kManager + kUpPeerMgrHookDepth), Peek32(kEntry + kUpPeerEntryRefCount)});
                if (releaseInHook) Plant32(kManager + kUpPeerMgrReleasePending, 1);
                r[0] = hookAnswer;
            });
        }
        // A filter list of one hook: a 4-byte-element array over its block.
        Plant32(kFilters + kUlaCount, 1), Plant32(kFilters + kUlaElementSize, 4);
        Plant32(kFilters + kUlaData, kFilterBlock);
        Plant32(kFilterBlock, kHook);
    }
    struct Seen {
        u32 hook, depth, refs;
    };
    std::vector<Seen> seen;
    bool releaseInHook = false;
    u32 hookAnswer = 0x77;
};

// What a member passes to its hook, by table: the routine, its arguments, the
// hook word and where it lives, and the arguments the hook must get.
struct HookCase {
    const char* name;
    const fen::Routine* routine;
    std::vector<u32> args, stack;
    u32 hookAt;            // address of the hook word
    bool entryHeld;        // the entry's reference count is raised
    std::vector<u32> want; // r0..r3, then stack words
};

TEST_F(PeerHookTest, EachMemberCallsItsHookWithItsArguments) {
    const HookCase cases[] = {
        {"failed", &UpPeerNotifyFailed_routine, {kManager}, {}, kManager + kUpPeerMgrHookFailure, false, {kManager}},
        {"request",
         &UpPeerNotifyRequest_routine,
         {kManager, kEntry, 0x0100007F, 80},
         {250, 0x02120000, 9},
         kManager + kUpPeerMgrHookRequest,
         true,
         {kManager, kEntry, 0x0100007F, 80, 250, 0x02120000, 9}},
        {"request, no payload",
         &UpPeerNotifyRequest_routine,
         {kManager, kEntry, 1, 2},
         {3, 0x02120000, 0},
         kManager + kUpPeerMgrHookRequest,
         true,
         {kManager, kEntry, 1, 2, 3, 0, 0}},
        {"result",
         &UpPeerNotifyResult_routine,
         {kEntry, 2, 0x02120000, 5},
         {},
         kEntry + kUpPeerEntryHookResult,
         true,
         {kEntry, 2, 0x02120000, 5}},
        {"result, no data",
         &UpPeerNotifyResult_routine,
         {kEntry, 6, 0, 10},
         {},
         kEntry + kUpPeerEntryHookResult,
         true,
         {kEntry, 6, 0, 0}},
        {"data",
         &UpPeerNotifyData_routine,
         {kEntry, 0x02120000, 12, 1},
         {},
         kEntry + kUpPeerEntryHookData,
         true,
         {kEntry, 0x02120000, 12, 1}},
        {"data, no length",
         &UpPeerNotifyData_routine,
         {kEntry, 0x02120000, 0, 0},
         {},
         kEntry + kUpPeerEntryHookData,
         true,
         {kEntry, 0, 0, 0}},
        {"closed", &UpPeerNotifyClosed_routine, {kEntry, 2}, {}, kEntry + kUpPeerEntryHookClosed, true, {kEntry, 2}},
        {"round trip",
         &UpPeerNotifyRoundTrip_routine,
         {kEntry, 345},
         {},
         kEntry + kUpPeerEntryHookRoundTrip,
         true,
         {kEntry, 345}},
        {"send filter",
         &UpPeerEntryRun_routine,
         {kEntry, 0, 0x02120000, 4},
         {1},
         kEntry + kUpPeerEntrySendFilters,
         true,
         {kEntry, 0, 0x02120000, 4, 1}},
        {"receive filter",
         &UpPeerEntryRunReceive_routine,
         {kEntry, 0, 0, 4},
         {0},
         kEntry + kUpPeerEntryRecvFilters,
         true,
         {kEntry, 0, 0, 0, 0}},
        {"datagram sent",
         &UpPeerNotifyDatagram_routine,
         {kManager, kEntry, 5, 6},
         {0, 0x02120000, 3, 1},
         kManager + kUpPeerMgrHookSent,
         true,
         {kManager, kEntry, 5, 6, 0, 0x02120000, 3}},
        {"datagram received, no entry",
         &UpPeerNotifyDatagram_routine,
         {kManager, 0, 5, 6},
         {1, 0, 10, 0},
         kManager + kUpPeerMgrHookReceived,
         false,
         {kManager, 0, 5, 6, 1, 0, 0}},
        {"unknown sender",
         &UpPeerAskSender_routine,
         {kManager, 5, 6, 0x02120000},
         {8, kAnswer},
         kManager + kUpPeerMgrHookUnknownSender,
         false,
         {kManager, 5, 6, 0x02120000, 8}},
    };
    for (const HookCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(kManager + kUpPeerMgrHookRequest, 20, 0);
        Fill(kEntry + kUpPeerEntryHooks, 16, 0);
        Plant32(kEntry + kUpPeerEntrySendFilters, 0), Plant32(kEntry + kUpPeerEntryRecvFilters, 0);
        Plant32(c.hookAt, c.hookAt == kEntry + kUpPeerEntrySendFilters || c.hookAt == kEntry + kUpPeerEntryRecvFilters
                              ? kFilters
                              : kHook);
        Plant32(kManager + kUpPeerMgrHookDepth, 0);
        Plant32(kEntry + kUpPeerEntryRefCount, 0);
        Plant32(kAnswer, 0xEEEE);
        seen.clear();
        const size_t before = CallsTo(kHook).size();
        EXPECT_EQ(CallWith(c.routine->address, c.args, c.stack).r0, 1u);
        const auto calls = CallsTo(kHook);
        ASSERT_EQ(calls.size(), before + 1);
        const fentest::Call& call = calls.back();
        const u32 got[] = {call.r0, call.r1, call.r2, call.r3, call.stack[0], call.stack[1], call.stack[2]};
        for (size_t i = 0; i < c.want.size(); i++) EXPECT_EQ(got[i], c.want[i]) << "argument " << i;
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].depth, 1u);
        EXPECT_EQ(seen[0].refs, c.entryHeld ? 1u : 0u);
        EXPECT_EQ(Peek32(kManager + kUpPeerMgrHookDepth), 0u);
        EXPECT_EQ(Peek32(kEntry + kUpPeerEntryRefCount), 0u);
        if (c.routine == &UpPeerAskSender_routine) {
            EXPECT_EQ(Peek32(kAnswer), 0x77u);
        }
    }
}

TEST_F(PeerHookTest, MissingObjectsOrHooksCallNothing) {
    struct Case {
        const char* name;
        const fen::Routine* routine;
        std::vector<u32> args, stack;
    } cases[] = {
        {"failed, no manager", &UpPeerNotifyFailed_routine, {0}, {}},
        {"failed, no hook", &UpPeerNotifyFailed_routine, {kManager}, {}},
        {"request, no entry", &UpPeerNotifyRequest_routine, {kManager, 0, 1, 2}, {0, 0, 0}},
        {"result, no entry", &UpPeerNotifyResult_routine, {0, 2, 0, 0}, {}},
        {"closed, no hook", &UpPeerNotifyClosed_routine, {kEntry, 2}, {}},
        {"filter beyond the list", &UpPeerEntryRun_routine, {kEntry, 1, 0, 0}, {0}},
        {"filter, no element", &UpPeerEntryRunReceive_routine, {kEntry, ~0u, 0, 0}, {0}},
        // Direction 1 takes the sent hook only, even when the received one is set.
        {"datagram sent, only a received hook",
         &UpPeerNotifyDatagram_routine,
         {kManager, kEntry, 1, 2},
         {0, 0, 0, 1}},
        {"unknown sender, no hook", &UpPeerAskSender_routine, {kManager, 1, 2, 3}, {4, kAnswer}},
    };
    Plant32(kManager + kUpPeerMgrHookRequest, kHook);
    Plant32(kManager + kUpPeerMgrHookReceived, kHook);
    Plant32(kEntry + kUpPeerEntrySendFilters, kFilters);
    Plant32(kEntry + kUpPeerEntryRecvFilters, kFilters);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plant32(kAnswer, 0xEEEE);
        EXPECT_EQ(CallWith(c.routine->address, c.args, c.stack).r0, 1u);
        EXPECT_TRUE(CallsTo(kHook).empty());
        EXPECT_EQ(Peek32(kManager + kUpPeerMgrHookDepth), 0u);
    }
    EXPECT_EQ(Peek32(kAnswer), 0u) << "the answer word starts at 0";
}

TEST_F(PeerHookTest, ResultCodeIsKeptWithoutAHook) {
    Plant32(kEntry + kUpPeerEntryLastResult, 9);
    EXPECT_EQ(Call(UpPeerNotifyResult_routine, {kEntry, 6, 0, 0}).r0, 1u);
    EXPECT_EQ(Peek32(kEntry + kUpPeerEntryLastResult), 6u);
}

TEST_F(PeerHookTest, ReleaseAskedInAHookWaitsForTheOutermostCall) {
    Plant32(kEntry + kUpPeerEntryHookClosed, kHook);
    releaseInHook = true;
    // Inside another hook call: the release stays pending, the manager lives.
    Plant32(kManager + kUpPeerMgrHookDepth, 1);
    EXPECT_EQ(Call(UpPeerNotifyClosed_routine, {kEntry, 0}).r0, 1u);
    EXPECT_EQ(seen.at(0).depth, 2u);
    EXPECT_EQ(Peek32(kManager + kUpPeerMgrHookDepth), 1u);
    EXPECT_TRUE(CallsTo(SockCloseForward_routine.address).empty());
    // The outermost call releases it and reports 0.
    Plant32(kManager + kUpPeerMgrHookDepth, 0);
    EXPECT_EQ(Call(UpPeerNotifyClosed_routine, {kEntry, 0}).r0, 0u);
    EXPECT_EQ(CallsTo(SockCloseForward_routine.address).size(), 1u);
    EXPECT_TRUE(live.empty()) << "manager, its hash and its closed list freed";
}

} // namespace
} // namespace peermgr_hooks_test
