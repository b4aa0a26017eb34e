// The handle-set step on a planted handle set and session: pacing by the
// held clock, the walk waiting for the eighth cycle, the collection's list
// query, the job's two endings and the peer-list receive bracket. The walk,
// the session wrappers, the glue's handles and the peer-list routines are
// the real ones over the session layer's error record; the text-protocol
// session stands in.
#include <gtest/gtest.h>

#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/tests/handles_fixture.h"

namespace ov0_svcq_handle_set_test {
namespace {
using namespace svcqhtest;

class SvcqHandleSetTest : public SvcqHandlesTest {
protected:
    static constexpr u32 kFailDetail = 0x0D0D0009, kResultBase = 0x0C0C0C00;

    void SetUp() override {
        SvcqHandlesTest::SetUp();
        Plant32(0x022E3B34, kFailDetail);
        Plant32(0x022E4730, kResultBase);
        // One pass of the text-protocol session (not translated): (holder, 0).
        Fake(DocSessionProcess_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kHolder);
            EXPECT_EQ(r[1], 0u);
            return processResult;
        });
        now = 5000;
    }
    // A running job: state 1, walk phase and pass counter as given.
    void Job(u32 phase, u32 passes, u32 cycles) {
        Plant32(kSet + kSvcqHandleSetState, 1);
        Put8(kSet + kSvcqHandleSetPhase, phase);
        Put8(kSet + kSvcqHandleSetPasses, passes);
        Put8(kSet + kSvcqHandleSetNext, 0);
        Plant32(kSet + kSvcqHandleSetCycles, cycles);
    }
    std::vector<u32> DoneCalls() {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(kDone)) {
            EXPECT_EQ(c.r2, 0xD0u) << "the completion routine's argument";
            out.push_back(c.r0);
        }
        return out;
    }
    u32 processResult = 0;
};

TEST_F(SvcqHandleSetTest, StepDoesNothingWithoutAHandleSetOrWhileAnErrorIsPending) {
    Job(0, 2, 8);
    Handles({{3, 9}});
    Plant32(kHandleSetGlobals + kSvcqHandleSetGlobalsHandleSet, 0);
    Call(SvcqHandleSetStep_routine, {});
    EXPECT_TRUE(CallOrder().empty());
    Plant32(kHandleSetGlobals + kSvcqHandleSetGlobalsHandleSet, kSet);
    SetError(6, 0);
    Call(SvcqHandleSetStep_routine, {});
    EXPECT_TRUE(CallOrder().empty());
    EXPECT_EQ(Set8(kSvcqHandleSetPasses), 2u);
}

TEST_F(SvcqHandleSetTest, SessionIsProcessedOncePer300Milliseconds) {
    struct Case {
        u32 now;
        bool cycle;
    } cases[] = {{5000, true}, {5299, false}, {5300, true}, {5300, false}, {9000, true}};
    Plant32(kSet + kSvcqHandleSetStampLo, 0), Plant32(kSet + kSvcqHandleSetStampHi, 0); // the last pass at 0
    u32 cycles = 40;
    Plant32(kSet + kSvcqHandleSetCycles, cycles);
    processResult = 7;
    for (const Case& c : cases) {
        now = c.now;
        const u32 result = Call(SvcqSessionPace_routine, {}).r0;
        cycles += c.cycle;
        EXPECT_EQ(result, c.cycle ? 7u : 0u) << c.now;
        EXPECT_EQ(Set32(kSvcqHandleSetCycles), cycles) << c.now;
    }
    EXPECT_EQ(Set32(kSvcqHandleSetStampLo), 9000u);
    EXPECT_EQ(Set32(kSvcqHandleSetStampHi), 0u);
    EXPECT_EQ(CallsTo(DocSessionProcess_routine.address).size(), 3u);
}

TEST_F(SvcqHandleSetTest, WalkWaitsForTheEighthCycleThenTheListQueryGoesOut) {
    Job(0, 1, 0);
    Handles({{3, 9}, {0, 0}, {3, 4}});
    AddEntryAt(0, 9);
    AddEntryAt(1, 4);
    for (u32 step = 1; step <= 7; step++, now += 300) {
        Call(SvcqHandleSetStep_routine, {});
        EXPECT_EQ(Set32(kSvcqHandleSetCycles), step);
        EXPECT_EQ(Set8(kSvcqHandleSetPhase), 0u) << step;
    }
    EXPECT_TRUE(CallsTo(DocComposeMessageC_routine.address).empty());
    Call(SvcqHandleSetStep_routine, {});
    EXPECT_EQ(Set8(kSvcqHandleSetPhase), 3u);
    EXPECT_EQ(F(0), 3u | kFlagMark) << "bound by the walk";
    EXPECT_EQ(F(2), 3u | kFlagMark);
    EXPECT_EQ(Set8(kSvcqHandleSetChanged), 1u);
    auto query = CallsTo(DocComposeMessageC_routine.address);
    ASSERT_EQ(query.size(), 1u);
    const u32 values = Set32(kSvcqHandleSetResult);
    EXPECT_EQ(Peek32(values - kSysgBlockHeaderBytes + kSysgHeaderSize), 8u) << "two words allocated";
    EXPECT_EQ((std::vector<u32>{query[0].r0, query[0].r1, query[0].r2, query[0].r3}),
              (std::vector<u32>{kHolder, values, 2, 0}));
    EXPECT_EQ(query[0].stack[0], kRequestCResult);
    EXPECT_EQ(query[0].stack[1], 0u);
    EXPECT_EQ((std::vector<u32>{Peek32(values), Peek32(values + 4)}), (std::vector<u32>{9, 4}));
    EXPECT_EQ(Set8(kSvcqHandleSetPasses), 0u);
    EXPECT_TRUE(CallsTo(kDone).empty()) << "the query's completion ends the job";
}

TEST_F(SvcqHandleSetTest, CollectionCompletesOrFailsByWhatTheHandlesHold) {
    struct Case {
        std::vector<std::pair<u32, u32>> handles;
        bool allocFails;
        std::vector<u32> values; // the list query's, when one goes out
        std::vector<u32> done;
        u32 state;
    } cases[] = {
        {{}, false, {}, {0}, 2},
        {{{1, 7}, {0, 0}}, false, {}, {0}, 2},
        {{{3, 21}, {1, 7}, {3 | kFlagMark, 22}}, false, {21, 22}, {}, 1},
        {{{3, 21}}, true, {}, {9}, 0},
    };
    for (const Case& c : cases) {
        fentest::callLog.calls.clear();
        Plant32(kSet + kSvcqHandleSetResult, 0);
        allocFails = c.allocFails;
        SetError(0, 0);
        Job(3, 2, 8);
        u32 i = 0;
        for (auto [flags, low] : c.handles) Handle(i++, flags, low);
        Plant32(kSet + kSvcqHandleSetCount, i);
        Call(SvcqHandleSetStep_routine, {});
        EXPECT_EQ(DoneCalls(), c.done) << i;
        EXPECT_EQ(Set32(kSvcqHandleSetState), c.state) << i;
        EXPECT_EQ(Set8(kSvcqHandleSetPasses), 0u) << i;
        auto query = CallsTo(DocComposeMessageC_routine.address);
        ASSERT_EQ(query.size(), c.values.empty() ? 0u : 1u) << i;
        if (!c.values.empty()) {
            std::vector<u32> sent;
            for (u32 k = 0; k < query[0].r2; k++) sent.push_back(Peek32(query[0].r1 + 4 * k));
            EXPECT_EQ(sent, c.values);
        } else {
            EXPECT_EQ(Set32(kSvcqHandleSetResult), 0u) << "nothing allocated";
        }
        if (c.allocFails) {
            EXPECT_EQ(ErrorCode(), 9u);
            EXPECT_EQ(ErrorDetail(), kFailDetail);
        }
    }
}

TEST_F(SvcqHandleSetTest, AnIdleJobOrABusySessionOnlyPaces) {
    Handles({{3, 9}});
    AddEntryAt(0, 9);
    Job(0, 2, 8);
    Plant32(kSet + kSvcqHandleSetState, 0);
    Call(SvcqHandleSetStep_routine, {});
    EXPECT_EQ(Set32(kSvcqHandleSetCycles), 9u) << "paced";
    EXPECT_EQ(Set8(kSvcqHandleSetPhase), 0u) << "no walk";
    EXPECT_EQ(Set8(kSvcqHandleSetPasses), 2u) << "no collection";
    Plant32(kSet + kSvcqHandleSetState, 1);
    processResult = 1; // the cycle reports something: the step stops there
    now += 300;
    Call(SvcqHandleSetStep_routine, {});
    EXPECT_EQ(Set8(kSvcqHandleSetPhase), 0u);
    EXPECT_TRUE(CallsTo(DocComposeMessageC_routine.address).empty());
    processResult = 0;
    Call(SvcqHandleSetStep_routine, {});
    EXPECT_EQ(Set8(kSvcqHandleSetPhase), 3u) << "no cycle due: the walk and the collection run";
    EXPECT_EQ(CallsTo(DocComposeMessageC_routine.address).size(), 1u);
}

TEST_F(SvcqHandleSetTest, WithoutASessionADueCollectionOnlyClearsThePassCounter) {
    Plant32(kHolder, 0);
    Job(0, 2, 8);
    Handles({{3, 9}});
    Call(SvcqHandleSetStep_routine, {});
    EXPECT_EQ(Set8(kSvcqHandleSetPasses), 0u);
    EXPECT_EQ(Set8(kSvcqHandleSetPhase), 0u) << "no walk";
    EXPECT_EQ(Set32(kSvcqHandleSetCycles), 8u) << "no cycle";
    EXPECT_TRUE(CallsTo(kDone).empty());
}

TEST_F(SvcqHandleSetTest, FailureEndsARunningJobOnceAndOnlyRecordsOtherwise) {
    struct Case {
        u32 state, code;
        bool recorded, done;
    } cases[] = {{1, 6, true, true}, {0, 6, true, false}, {2, 9, true, false}, {1, 0, false, false}};
    for (const Case& c : cases) {
        fentest::callLog.calls.clear();
        SetError(0, 0);
        const u32 values = Allocate(8);
        Plant32(kSet + kSvcqHandleSetResult, values);
        Job(2, 1, 8);
        Plant32(kSet + kSvcqHandleSetState, c.state);
        Put8(kSet + kSvcqHandleSetChanged, 1);
        Call(SvcqHandleSetFail_routine, {c.code, 0x44});
        EXPECT_EQ(ErrorCode(), c.recorded ? c.code : 0u);
        const auto done = CallsTo(kDone);
        ASSERT_EQ(done.size(), c.done ? 1u : 0u) << c.state << c.code;
        if (c.done) {
            EXPECT_EQ((std::vector<u32>{done[0].r0, done[0].r1, done[0].r2}), (std::vector<u32>{c.code, 1, 0xD0}));
            EXPECT_EQ(Released(kSysgHookItem), std::vector<u32>{values});
            EXPECT_EQ(Set32(kSvcqHandleSetResult), 0u);
        } else {
            EXPECT_TRUE(Released(kSysgHookItem).empty());
            EXPECT_EQ(Set32(kSvcqHandleSetResult), values);
        }
        const bool reset = c.code != 0;
        EXPECT_EQ(Set32(kSvcqHandleSetState), reset ? 0u : c.state);
        EXPECT_EQ(Set8(kSvcqHandleSetPhase), reset ? 0u : 2u);
        EXPECT_EQ(Set8(kSvcqHandleSetPasses), reset ? 0u : 1u);
    }
    Plant32(kHandleSetGlobals + kSvcqHandleSetGlobalsHandleSet, 0);
    SetError(0, 0);
    Call(SvcqHandleSetFail_routine, {6, 0x44});
    EXPECT_EQ(ErrorCode(), 0u) << "no handle set, no effect";
}

TEST_F(SvcqHandleSetTest, SessionResultsOneToFourEndTheJobWithTheirPairs) {
    struct Case {
        u32 result, code, detail;
    } cases[] = {{0, 0, 0},
                 {1, 9, kResultBase - 1},
                 {2, 9, kResultBase - 2},
                 {3, 6, kResultBase - 10},
                 {4, 6, kResultBase - 20},
                 {5, 0, 0}};
    for (const Case& c : cases) {
        SetError(0, 0);
        Job(1, 1, 8);
        EXPECT_EQ(Call(SvcqHandleSetCheckResult_routine, {c.result}).r0, c.result);
        EXPECT_EQ(ErrorCode(), c.code) << c.result;
        EXPECT_EQ(ErrorDetail(), c.detail) << c.result;
        EXPECT_EQ(Set32(kSvcqHandleSetState), c.code ? 0u : 1u) << c.result;
    }
}

TEST_F(SvcqHandleSetTest, PeerListIsReceivedInsideItsBracketAndClosedOnRequest) {
    constexpr u32 kSocket = 3;
    Job(3, 0, 8);
    Handles({{0, 0}});
    // A closed socket with the receive-anyway word set: the receive runs and finds it closed.
    Plant32(kSet + kSvcqHandleSetForceReceive, 1);
    Spy(kReadinessTest);
    Call(SvcqHandleSetStep_routine, {});
    EXPECT_TRUE(CallsTo(kReadinessTest).empty());
    EXPECT_EQ(Peek32(kHandleSetGlobals + kSvcqHandleSetGlobalsReceiving), 0u);

    Plant32(kSet + kSvcqHandleSetForceReceive, 0);
    Plant32(kPeerSocketGlobals + kSvcqPeerSocket, kSocket);
    Plant32(kPeerBufferGlobals + kSvcqPeerBufferLinkState, kSvcqPeerLinkReceiving);
    Plant32(kHandleSetGlobals + kSvcqHandleSetGlobalsCloseRequest, 1);
    u32 waiting = 1;
    Fake(kReadinessTest, [&](u32* r) {
        EXPECT_EQ(r[0], kSocket);
        return waiting;
    });
    Fake(kULibReallocHook, [this](u32* r) { return Allocate(r[1]); });
    Fake(ULibSockRecv_routine.address, [this](u32* r) {
        PlantString(r[1], "peer");
        return 4u;
    });
    // Something asks for the close while the list is merged.
    Fake(UpReqReceive_routine.address, [&](u32* r) {
        EXPECT_EQ(Peek32(kHandleSetGlobals + kSvcqHandleSetGlobalsReceiving), 1u);
        EXPECT_EQ(Peek32(kHandleSetGlobals + kSvcqHandleSetGlobalsCloseRequest), 0u) << "cleared before";
        Plant32(kHandleSetGlobals + kSvcqHandleSetGlobalsCloseRequest, 1);
        waiting = 0;
        return r[1];
    });
    for (u32 a : {ULibSockShutdown_routine.address, ULibSockClose_routine.address, UpReqCancelAll_routine.address,
                  kULibFreeHook})
        Spy(a);
    Call(SvcqHandleSetStep_routine, {});
    EXPECT_EQ(Peek32(kHandleSetGlobals + kSvcqHandleSetGlobalsReceiving), 0u);
    EXPECT_EQ(Peek32(kHandleSetGlobals + kSvcqHandleSetGlobalsCloseRequest), 0u);
    EXPECT_EQ(CallsTo(ULibSockClose_routine.address).size(), 1u) << "the socket closed after the receive";
    EXPECT_EQ(Peek32(kPeerSocketGlobals + kSvcqPeerSocket), 0xFFFFFFFFu);
}

} // namespace
} // namespace ov0_svcq_handle_set_test
