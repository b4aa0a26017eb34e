// Layer R's failure reporting and connection steps over a planted context;
// the callees of layer Q and of the session steps not yet translated are
// doubles that follow their own contracts.
#include <gtest/gtest.h>

#include "game/overlays/ov00/layout.h"
#include "game/tests/fixture/game_test.h"

namespace svcr_peer_slots_test {
namespace {
using namespace ov00;

class SvcrPeerSlotsTest : public fentest::GameTest {
protected:
    static constexpr u32 kCtx = 0x02150000, kGlobals = 0x02158000, kCompletion = 0x02163000, kText = 0x02164000,
                         kTickState = 0x02159000, kPending = 0x02165000;
    static constexpr u32 kWorkArea = 0x02140000, kPeerManager = 0x02160000, kHash = 0x02161000, kGuard = 0x02162000,
                         kWait = 1500;
    static constexpr u32 kBase = 10000; // the step details' base

    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        Plant32(0x0207AED8, 0x04000100);
        Plant32(0x0207AEE0, kTickState);
        Plant32(0x0207AEDC, 0x0000FFFF);
        Fill(kTickState, 16, 0);
        Plant32(kTickState + 8, 0x123); // now = 0x01230000
        Fill(kCtx, kSvcContextBytes, 0);
        Plant32(kSvcGlobalsPoolGet, kGlobals);
        Plant32(kGlobals + kSvcGlobalsContext, kCtx);
        Plant32(kCtx + kSvcContextCompletion, kCompletion);
        Plant32(kCtx + kSvcContextCompletionArg, 0xC0DE);
        const std::pair<u32, u32> pools[] = {{kSvcqPeerFailTextPool, kText},
                                             {kSvcrStepResultBasePool, kBase},
                                             {kSvcrConnectStepDetailPool, 0xD5},
                                             {kSvcrConnectCheckDetailPool, 0xD6}};
        for (auto [pool, value] : pools) Plant32(pool, value);
        Returns(SvcContextGet_routine.address, kCtx);
        Returns(SvcqHandleIndexOf_routine.address, 0xFFFFFFFF);
        for (u32 a : {ULibHashForEachA_routine.address, SvcqSetError_routine.address,
                      SvcqComposeMessage_routine.address, SvcrItemFreeAll_routine.address, kCompletion,
                      SvcrPeerTimeout_routine.address, SvcContextSetWord416_routine.address})
            Spy(a);
        // The peer drop walks the peer manager's hash; a released peer is looked up in the message module.
        Plant32(kCtx + kSvcContextWorkArea, kWorkArea);
        Plant32(kWorkArea + kSvcWorkAreaPeerManager, kPeerManager);
        Plant32(kPeerManager + kSvcPeerManagerHash, kHash);
        Plant32(kSvcrItemReleaseGuardPool, kGuard);
        Plant32(kGuard, 0);
        Plant32(kSvcrCandidateWaitPool, kWait);
        Returns(UpMsgEntryFind_routine.address, 0);
        Returns(SvcrResultReport_routine.address, 0);
        Returns(SvcrPeerReport_routine.address, 0);
    }
    static std::pair<u32, u32> ErrorPair() {
        auto calls = CallsTo(SvcqSetError_routine.address);
        EXPECT_EQ(calls.size(), 1u);
        return calls.empty() ? std::pair{0u, 0u} : std::pair{calls[0].r0, calls[0].r1};
    }
};

TEST_F(SvcrPeerSlotsTest, PeerFailDropsRecordsTellsAndFrees) {
    Put8(kCtx + kSvcContextRole, 2);
    Plant32(kCtx + kSvcContextDropId, 0x1D05);
    Returns(SvcqHandleIndexOf_routine.address, 3);
    Call(SvcqPeerFail_routine, {6, 0x1234});
    EXPECT_EQ(CallOrder(),
              (std::vector<u32>{SvcContextGet_routine.address, ULibHashForEachA_routine.address,
                                SvcqSetError_routine.address, SvcqComposeMessage_routine.address,
                                SvcqHandleIndexOf_routine.address, kCompletion, SvcrItemFreeAll_routine.address}));
    EXPECT_EQ(ErrorPair(), (std::pair{6u, 0x1234u}));
    auto status = CallsTo(SvcqComposeMessage_routine.address)[0];
    EXPECT_EQ((std::vector<u32>{status.r0, status.r1, status.r2}), (std::vector<u32>{1, kText, 0}));
    EXPECT_EQ(CallsTo(SvcqHandleIndexOf_routine.address)[0].r0, 0x1D05u);
    auto done = CallsTo(kCompletion)[0];
    EXPECT_EQ((std::vector<u32>{done.r0, done.r1, done.r2, done.r3, done.stack[0], done.stack[1]}),
              (std::vector<u32>{6, 0, 0, 1, 3, 0xC0DE}))
        << "code, 0, no drop id: 0, role 2: 1, handle index, argument";

    fentest::callLog.calls.clear();
    Put8(kCtx + kSvcContextRole, 1);
    Plant32(kCtx + kSvcContextDropId, 0);
    Returns(SvcqHandleIndexOf_routine.address, 0xFFFFFFFF);
    Call(SvcqPeerFail_routine, {9, 7});
    done = CallsTo(kCompletion).at(0);
    EXPECT_EQ((std::vector<u32>{done.r0, done.r1, done.r2, done.r3, done.stack[0]}),
              (std::vector<u32>{9, 0, 1, 0, 0xFFFFFFFF}));
}

TEST_F(SvcrPeerSlotsTest, PeerFailWithoutCodeOrContextDoesNothing) {
    Call(SvcqPeerFail_routine, {0, 5});
    EXPECT_EQ(CallOrder(), (std::vector<u32>{SvcContextGet_routine.address}));
    fentest::callLog.calls.clear();
    Returns(SvcContextGet_routine.address, 0);
    Call(SvcqPeerFail_routine, {6, 5});
    EXPECT_EQ(CallOrder(), (std::vector<u32>{SvcContextGet_routine.address}));
}

TEST_F(SvcrPeerSlotsTest, PeerFailWithoutCompletionRoutineStillFrees) {
    Plant32(kCtx + kSvcContextCompletion, 0);
    Call(SvcqPeerFail_routine, {6, 5});
    EXPECT_EQ(CallsTo(kCompletion).size(), 0u);
    EXPECT_EQ(CallsTo(SvcrItemFreeAll_routine.address).size(), 1u);
    EXPECT_EQ(ErrorPair(), (std::pair{6u, 5u}));
}

TEST_F(SvcrPeerSlotsTest, StepResultsMapToFailurePairs) {
    struct Case {
        u32 result, code, detail;
    } cases[] = {{1, 6, kBase - 50}, {2, 6, kBase - 30}, {3, 6, kBase - 20}, {4, 6, kBase - 40},
                 {5, 9, kBase - 1},  {6, 9, kBase - 2},  {7, 7, kBase},      {0x80000000, 0x80000000, kBase}};
    for (const Case& c : cases) {
        fentest::callLog.calls.clear();
        EXPECT_EQ(Call(SvcrStepResultReport_routine, {c.result}).r0, c.result);
        EXPECT_EQ(ErrorPair(), (std::pair{c.code, c.detail})) << c.result;
    }
    fentest::callLog.calls.clear();
    EXPECT_EQ(Call(SvcrStepResultReport_routine, {0}).r0, 0u);
    EXPECT_TRUE(CallOrder().empty()) << "success calls nothing";
}

TEST_F(SvcrPeerSlotsTest, SendResultsGoToTheRolesMapping) {
    Call(SvcrSendResultCheck_routine, {3});
    EXPECT_EQ(ErrorPair(), (std::pair{6u, kBase - 20})) << "role 0: the step mapping";
    EXPECT_EQ(CallsTo(SvcrResultReport_routine.address).size(), 0u);
    for (u32 role : {1u, 2u, 3u}) {
        fentest::callLog.calls.clear();
        Put8(kCtx + kSvcContextRole, role);
        Returns(SvcrResultReport_routine.address, 0x55);
        EXPECT_EQ(Call(SvcrSendResultCheck_routine, {3}).r0, 0x55u);
        ASSERT_EQ(CallsTo(SvcrResultReport_routine.address).size(), 1u);
        EXPECT_EQ(CallsTo(SvcrResultReport_routine.address)[0].r0, 3u);
        EXPECT_EQ(CallsTo(SvcqSetError_routine.address).size(), 0u);
    }
}

TEST_F(SvcrPeerSlotsTest, PairResetForgetsTheLastMessage) {
    Put8(kCtx + kSvcrLastSentKind, 6);
    Put8(kCtx + kSvcrLastSentResends, 4);
    Plant32(kCtx + kSvcrLastSentPeerId, 0x99);
    Call(SvcrContextPairReset_routine, {});
    EXPECT_EQ(Peek8(kCtx + kSvcrLastSentKind), 255u);
    EXPECT_EQ(Peek8(kCtx + kSvcrLastSentResends), 0u);
    EXPECT_EQ(Peek32(kCtx + kSvcrLastSentPeerId), 0x99u);
}

TEST_F(SvcrPeerSlotsTest, ConnectStepByRole) {
    struct Case {
        u32 role, sendResult, result;
        std::vector<u32> calls;
    } cases[] = {
        {0, 0, 1, {SvcContextSetWord416_routine.address, SvcrPeerReport_routine.address}},
        {0, 2, 0, {SvcContextSetWord416_routine.address, SvcrPeerReport_routine.address}},
        {1, 0, 1, {SvcrResultReport_routine.address}},
        {1, 3, 0, {SvcrResultReport_routine.address}},
        {2, 0, 1, {}},
        {3, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        fentest::callLog.calls.clear();
        Put8(kCtx + kSvcContextRole, c.role);
        Plant32(kCtx + kSvcContextNewHost, 1), Plant32(kCtx + kSvcContextJoinTarget, 2);
        Put8(kCtx + kSvcContextJoinRetryCount, 3);
        Returns(SvcrPeerReport_routine.address, c.sendResult);
        Plant32(kCtx + kSvcContextTimerALimit, 0);
        Returns(SvcrResultReport_routine.address, c.sendResult);
        EXPECT_EQ(Call(SvcrPeerConnectStep_routine, {0x4A}).r0, c.result);
        EXPECT_EQ(Peek32(kCtx + kSvcContextNewHost), 0u);
        EXPECT_EQ(Peek32(kCtx + kSvcContextJoinTarget), 0u);
        EXPECT_EQ(Peek8(kCtx + kSvcContextJoinRetryCount), 0u);
        EXPECT_EQ(Peek32(kCtx + kSvcContextTimerATick), 0x01230000u);
        EXPECT_EQ(Peek32(kCtx + kSvcContextTimerATick + 4), 0u);
        std::vector<u32> order;
        for (u32 a : CallOrder())
            if (a != SvcqSetError_routine.address && a != SvcContextGet_routine.address &&
                a != ULibHashForEachA_routine.address && a != SvcqComposeMessage_routine.address &&
                a != SvcqHandleIndexOf_routine.address && a != kCompletion && a != SvcrItemFreeAll_routine.address)
                order.push_back(a);
        EXPECT_EQ(order, c.calls);
        if (c.role == 0) {
            EXPECT_EQ(CallsTo(SvcContextSetWord416_routine.address).at(0).r0, 3u);
            EXPECT_EQ(CallsTo(SvcrPeerReport_routine.address).at(0).r0, 0u);
        }
        if (c.role == 1) {
            // No candidate listed: the request step arms its wait and gives 0 to the role's check.
            EXPECT_EQ(Peek32(kCtx + kSvcContextTimerALimit), kWait);
            EXPECT_EQ(CallsTo(SvcrResultReport_routine.address).at(0).r0, 0u);
        }
        if (c.role == 3) {
            EXPECT_EQ(ErrorPair(), (std::pair{6u, 0xD5u}));
        }
    }
}

TEST_F(SvcrPeerSlotsTest, ConnectCheckByRoleAndPeers) {
    // Role 3 fails; it drops a peer only when there is one.
    for (u32 last : {0u, 2u}) {
        fentest::callLog.calls.clear();
        Put8(kCtx + kSvcContextRole, 3);
        Put8(kCtx + kSvcContextLastPeer, last);
        EXPECT_EQ(Call(SvcrPeerConnectCheck_routine, {0x77}).r0, 0u);
        EXPECT_EQ(ErrorPair(), (std::pair{6u, 0xD6u}));
        EXPECT_EQ(CallsTo(ULibHashForEachA_routine.address).size(), last != 0 ? 2u : 1u) << "the fail drops as well";
    }
    // With peers: the member count follows, the pending record goes, the peers time out.
    fentest::callLog.calls.clear();
    Put8(kCtx + kSvcContextRole, 0);
    Put8(kCtx + kSvcContextLastPeer, 2);
    Plant32(kCtx + kSvcContextNewHost, 9);
    Plant32(kCtx + kSvcContextJoinPending, kPending);
    EXPECT_EQ(Call(SvcrPeerConnectCheck_routine, {0x77}).r0, 1u);
    EXPECT_EQ(Peek8(kCtx + kSvcContextMemberCount), 2u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextNewHost), 0u);
    EXPECT_EQ(CallsTo(UpMsgEntryFind_routine.address).at(0).r0, kPending);
    EXPECT_EQ(Peek32(kCtx + kSvcContextJoinPending), 0u);
    EXPECT_EQ(CallOrder(), (std::vector<u32>{UpMsgEntryFind_routine.address, SvcrPeerTimeout_routine.address}));
    // Without: state 4 and the connection step.
    fentest::callLog.calls.clear();
    Put8(kCtx + kSvcContextLastPeer, 0);
    Put8(kCtx + kSvcContextRole, 2);
    EXPECT_EQ(Call(SvcrPeerConnectCheck_routine, {0x77}).r0, 1u) << "the step's result";
    EXPECT_EQ(CallOrder(), (std::vector<u32>{SvcContextSetWord416_routine.address}));
    EXPECT_EQ(CallsTo(SvcContextSetWord416_routine.address)[0].r0, 4u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextTimerATick), 0x01230000u) << "the step ran";
}

} // namespace
} // namespace svcr_peer_slots_test
