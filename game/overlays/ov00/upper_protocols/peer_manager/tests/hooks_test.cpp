// The hook calls on a manager of the real socket layer and an entry in guest
// memory; the hooks are recording doubles that look at the counters while
// they run and can ask for the manager's release as UpPeerRelease does inside
// a hook.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/tests/peer_ip_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

namespace peermgr_hooks_test {
namespace {
using namespace peerlink_test;

// Clear of the manager's records and the socket layer's.
constexpr u32 kEntry = 0x021C3000, kAnswer = 0x021C3200, kFilters = 0x021C3300, kFilterBlock = 0x021C3400;
constexpr u32 kHook = 0x021C3600, kOtherHook = 0x021C3700;

class PeerHookTest : public PeerIpTest {
protected:
    void SetUp() override {
        PeerIpTest::SetUp();
        Fill(kEntry, kUpPeerEntryBytes, 0);
        Wr(kEntry + kUpPeerEntryManager, kManager);
        for (u32 hook : {kHook, kOtherHook}) {
            Fake(hook, [this, hook](u32* r) {
                seen.push_back({hook, Rd(kManager + kUpPeerMgrHookDepth), Rd(kEntry + kUpPeerEntryRefCount)});
                if (releaseInHook) Wr(kManager + kUpPeerMgrReleasePending, 1);
                r[0] = hookAnswer;
            });
        }
        // A filter list of one hook: a 4-byte-element array over its block.
        Wr(kFilters + kUlaCount, 1), Wr(kFilters + kUlaElementSize, 4);
        Wr(kFilters + kUlaData, kFilterBlock);
        Wr(kFilterBlock, kHook);
    }
    // Inside a guest thread: a call with r0-r3 from `args` and `stack` below SP.
    u32 CallWith(u32 address, const std::vector<u32>& args, const std::vector<u32>& stack) {
        u32* r = recomp.regs;
        const u32 room = (4 * static_cast<u32>(stack.size()) + 7) & ~7u;
        r[fen::SP] -= room;
        for (u32 i = 0; i < stack.size(); i++) RecompWrite32(r[fen::SP] + 4 * i, stack[i]);
        for (u32 i = 0; i < args.size() && i < 4; i++) r[i] = args[i];
        const u32 out = Call(address, {});
        r[fen::SP] += room;
        return out;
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
    bool ran = false;
    Start([&] {
        StartManager(kUpPeerModePlain);
        // The depth and the hold count from 0, and from past 16 bits where they carry and borrow.
        for (const auto& [depth, refs] : {std::pair<u32, u32>{0, 0}, {0x1FFFF, 0x2FFFF}})
            for (const HookCase& c : cases) {
                SCOPED_TRACE(testing::Message() << c.name << " from " << depth);
                Fill(kManager + kUpPeerMgrHookRequest, 20, 0);
                Fill(kEntry + kUpPeerEntryHooks, 16, 0);
                Wr(kEntry + kUpPeerEntrySendFilters, 0), Wr(kEntry + kUpPeerEntryRecvFilters, 0);
                Wr(c.hookAt,
                   c.hookAt == kEntry + kUpPeerEntrySendFilters || c.hookAt == kEntry + kUpPeerEntryRecvFilters
                       ? kFilters
                       : kHook);
                Wr(kManager + kUpPeerMgrHookDepth, depth);
                Wr(kEntry + kUpPeerEntryRefCount, refs);
                Wr(kAnswer, 0xEEEE);
                seen.clear();
                const size_t from = fentest::callLog.calls.size();
                // Of the manager and the entry, the depth and the hold it takes
                // and gives back; the sender's answer is the hook's.
                fentest::MemoryWatch watch = WatchMemory();
                EXPECT_EQ(CallWith(c.routine->address, c.args, c.stack), 1u);
                std::vector<fentest::ChangedBytes> rows{watch.Kept(kManager + kUpPeerMgrHookDepth, 4),
                                                        watch.Kept(kEntry + kUpPeerEntryRefCount, 4)};
                if (c.routine == &UpPeerAskSender_routine) rows.push_back(fentest::At32(kAnswer, 0x77));
                // A result is kept on the entry as well.
                if (c.routine == &UpPeerNotifyResult_routine)
                    rows.push_back(fentest::At32(kEntry + kUpPeerEntryLastResult, c.args[1]));
                watch.ExpectChangesWithin({{kManager, kManager + kUpPeerMgrBytes},
                                           {kEntry, kEntry + kUpPeerEntryBytes},
                                           {kAnswer, kAnswer + 4}},
                                          rows);
                ExpectCallsTo(kHook, {c.want}, from);
                ASSERT_EQ(seen.size(), 1u);
                EXPECT_EQ(seen[0].depth, depth + 1);
                EXPECT_EQ(seen[0].refs, c.entryHeld ? refs + 1 : refs);
                EXPECT_EQ(Rd(kManager + kUpPeerMgrHookDepth), depth);
                EXPECT_EQ(Rd(kEntry + kUpPeerEntryRefCount), refs);
                if (c.routine == &UpPeerAskSender_routine) {
                    EXPECT_EQ(Rd(kAnswer), 0x77u);
                }
            }
        ran = true;
    });
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ran);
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
        {"filter, no entry", &UpPeerEntryRun_routine, {0, 0, 0, 0}, {0}},
        {"datagram, no manager", &UpPeerNotifyDatagram_routine, {0, kEntry, 1, 2}, {0, 0, 0, 0}},
        // Direction 1 takes the sent hook only, even when the received one is set.
        {"datagram sent, only a received hook",
         &UpPeerNotifyDatagram_routine,
         {kManager, kEntry, 1, 2},
         {0, 0, 0, 1}},
        {"unknown sender, no hook", &UpPeerAskSender_routine, {kManager, 1, 2, 3}, {4, kAnswer}},
    };
    bool ran = false;
    Start([&] {
        StartManager(kUpPeerModePlain);
        Wr(kManager + kUpPeerMgrHookRequest, kHook);
        Wr(kManager + kUpPeerMgrHookReceived, kHook);
        Wr(kEntry + kUpPeerEntrySendFilters, kFilters);
        Wr(kEntry + kUpPeerEntryRecvFilters, kFilters);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Wr(kAnswer, 0xEEEE);
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(CallWith(c.routine->address, c.args, c.stack), 1u);
            // Of the manager, the entry and the answer word nothing but that
            // word, which starts at 0 (the call's own stack words are its
            // caller's, on the thread's stack).
            watch.ExpectChangesWithin({{kManager, kManager + kUpPeerMgrBytes},
                                       {kEntry, kEntry + kUpPeerEntryBytes},
                                       {kAnswer, kAnswer + 4}},
                                      c.routine == &UpPeerAskSender_routine
                                          ? std::vector<fentest::ChangedBytes>{fentest::At32(kAnswer, 0)}
                                          : std::vector<fentest::ChangedBytes>{});
            EXPECT_TRUE(CallsTo(kHook).empty());
        }
        ran = true;
    });
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ran);
    EXPECT_EQ(Rd(kAnswer), 0u) << "the answer word starts at 0";
}

TEST_F(PeerHookTest, ResultCodeIsKeptWithoutAHook) {
    u32 result = 0;
    Start([&] {
        StartManager(kUpPeerModePlain);
        Wr(kEntry + kUpPeerEntryLastResult, 0xA5A5A509); // every byte set: a narrow store shows
        fentest::MemoryWatch watch = WatchMemory();
        result = Call(UpPeerNotifyResult_routine.address, {kEntry, 6, 0, 0});
        watch.ExpectChanges({fentest::At32(kEntry + kUpPeerEntryLastResult, 6)});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(Rd(kEntry + kUpPeerEntryLastResult), 6u);
}

// The release closes the manager's socket on the real socket layer.
TEST_F(PeerHookTest, ReleaseAskedInAHookWaitsForTheOutermostCall) {
    std::vector<u32> got;
    bool closedInside = true, closed = false;
    Start([&] {
        StartManager(kUpPeerModePlain);
        Wr(kEntry + kUpPeerEntryHookClosed, kHook);
        releaseInHook = true;
        // Inside another hook call: the release stays pending, the manager lives.
        Wr(kManager + kUpPeerMgrHookDepth, 1);
        got.push_back(Call(UpPeerNotifyClosed_routine.address, {kEntry, 0}));
        got.push_back(Rd(kManager + kUpPeerMgrHookDepth));
        closedInside = SocketClosed();
        // The outermost call releases it and reports 0.
        Wr(kManager + kUpPeerMgrHookDepth, 0);
        got.push_back(Call(UpPeerNotifyClosed_routine.address, {kEntry, 0}));
        closed = SocketClosed();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{1, 1, 0}));
    EXPECT_EQ(seen.at(0).depth, 2u);
    EXPECT_FALSE(closedInside);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(live.empty()) << "manager, its hash and its closed list freed";
}

} // namespace
} // namespace peermgr_hooks_test
