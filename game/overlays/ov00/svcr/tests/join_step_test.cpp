// The join record's join and time-out steps on the shared layer-R context
// with layer Q's routines and the real peers' time-out; the retry gate, the
// status check, the peer manager's connection open and the leave handler are
// doubles that follow their own contracts.
#include "game/overlays/ov00/svcr/tests/svcr_fixture.h"

namespace svcr_join_step_test {
namespace {
using namespace svcr_test;

class SvcrJoinStepTest : public SvcrTest {
protected:
    static constexpr u32 kSockAddr = 0x02179000, kEventRoutine = 0x02192000, kNumberFormat = 0x0217C000;
    u32 Record() const { return kCtx + kSvcContextJoinRecord; }

    void SetUp() override {
        SvcrTest::SetUp();
        UseRealLayerQ();
        Plant32(kSvcrJoinNumberFormatPool, kNumberFormat);
        Plant32(kSvcrJoinEventRoutinePool, kEventRoutine);
        Plant32(kCtx + kSvcContextLiterals, 0x8888);
        // The number text: "%u" of the value.
        Fake(kFormatter, [this](u32* r) {
            EXPECT_EQ(r[2], kNumberFormat);
            const std::string text = std::to_string(Peek32(r[3]));
            PlantString(r[0], text);
            return static_cast<u32>(text.size());
        });
        Fake(SvcrStatusCheck_routine.address, [](u32* r) { return r[0]; });
        Returns(SvcrFailureCount_routine.address, 1);
        Returns(SvcqAddrPortText_routine.address, kAddrText);
        Returns(SvcrConnectOpen_routine.address, 0);
        for (u32 a : {SvcrJoinEnd_routine.address, SvcrEventResultReport_routine.address}) Spy(a);
        // The peers' time-out runs: its session reset's context set-up (its real
        // run needs the random generator and wipes the peer table) and report
        // are doubles.
        Through(SvcrPeerTimeout_routine.address, &SvcrPeerTimeout);
        Spy(SvcContextInit_routine.address);
        Returns(SvcrPeerReport_routine.address, 0);
        Put8(kCtx + kSvcContextMemberCount, 1);
        Put8(Record(), 1);
        Plant32(Record() + kSvcrJoinRecordPending, 5);
        PlantBytes(kSockAddr, {0, 2, 0x12, 0x34, 0x0A, 0x0B, 0x0C, 0x0D});
    }
    void Cycle(u32 step, u32 sockAddr) { Call(SvcrPeerCycle_routine, {step, 0x77, sockAddr, Record()}); }
};

TEST_F(SvcrJoinStepTest, HostJoinStepRecordsTheJoinerAndOpensItsConnection) {
    const std::pair<u32, u32> states[] = {{6, 7}, {11, 12}};
    for (auto [state, next] : states) {
        TearDown();
        SetUp();
        Set(state, 2);
        Put8(kCtx + kSvcContextFlag12, 1), Put8(kCtx + kSvcContextHostFlag, 1);
        Plant32(kCtx + kSvcContextCycleTick, 9);
        Cycle(0, kSockAddr);
        EXPECT_EQ(State(), next);
        EXPECT_EQ(Peek8(kCtx + kSvcContextMemberCount), 2u);
        EXPECT_EQ(Peek32(kCtx + kSvcContextPeerFromAddress + 8), 0x0D0C0B0Au) << "at index k, the new +20";
        EXPECT_EQ(Peek16(kCtx + kSvcContextPeerFromPort + 4), 0x1234u) << "host byte order";
        EXPECT_EQ(Peek32(Record() + kSvcrJoinRecordPending), 0u);
        EXPECT_EQ(Peek32(kCtx + kSvcContextCycleTick), 0u);
        EXPECT_EQ(Peek8(kCtx + kSvcContextFlag12), 0u);
        EXPECT_EQ(Peek8(kCtx + kSvcContextHostFlag), 0u);
        auto text = CallsTo(SvcqAddrPortText_routine.address).at(0);
        EXPECT_EQ((std::vector<u32>{text.r0, text.r1, text.r2}), (std::vector<u32>{0x0D0C0B0A, 0x1234, 0}));
        auto open = CallsTo(SvcrConnectOpen_routine.address).at(0);
        EXPECT_EQ((std::vector<u32>{open.r0, open.r1, open.r2, open.stack[0], open.stack[1], open.stack[2]}),
                  (std::vector<u32>{kPeerManager, 0, kAddrText, 0xFFFFFFFF, kEventRoutine, 0x8888}));
        EXPECT_EQ(String(open.r3), std::to_string(kOwn)) << "the own id as text";
    }
}

TEST_F(SvcrJoinStepTest, HostJoinStepActsOnTheConnectionsAnswer) {
    const std::tuple<u32, bool, bool> cases[] = {{0, false, false}, {1, true, false}, {3, false, true}};
    for (auto [answer, reported, left] : cases) {
        TearDown();
        SetUp();
        Set(6, 2);
        Returns(SvcrConnectOpen_routine.address, answer);
        Plant32(kCtx + kSvcContextPeerId + 8, 0x3CC);
        Cycle(0, kSockAddr);
        EXPECT_EQ(CallsTo(SvcrEventResultReport_routine.address).size(), reported ? 1u : 0u) << answer;
        auto ends = CallsTo(SvcrJoinEnd_routine.address);
        ASSERT_EQ(ends.size(), left ? 1u : 0u) << answer;
        if (left) {
            EXPECT_EQ(ends[0].r0, 0x3CCu) << "the joiner of entry k";
        }
    }
}

TEST_F(SvcrJoinStepTest, JoiningStationsStepAndOtherStates) {
    Set(11, 1);
    Put8(Record(), 0);
    Cycle(0, kSockAddr);
    EXPECT_EQ(State(), 7u);
    EXPECT_EQ(Peek8(kCtx + kSvcContextMemberCount), 2u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerFromAddress + 4), 0x0D0C0B0Au) << "at index k - 1";
    EXPECT_EQ(Peek32(kCtx + kSvcContextState7Tick), kNow);
    EXPECT_TRUE(CallsTo(SvcrConnectOpen_routine.address).empty());


    TearDown();
    SetUp();
    Set(6, 1);
    Put8(Record(), 0);
    Cycle(0, 0);
    EXPECT_EQ(State(), 7u) << "no address: the table left alone";
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerFromAddress + 4), 0u);

    for (u32 state : {1u, 7u, 10u, 12u}) {
        TearDown();
        SetUp();
        Set(state, 2);
        Cycle(0, kSockAddr);
        EXPECT_EQ(State(), state);
        EXPECT_EQ(Peek8(kCtx + kSvcContextMemberCount), 1u) << "nothing, not even +20";
    }
}

TEST_F(SvcrJoinStepTest, TimeOutStepRetriesOrGivesTheJoinerUp) {
    // Host, gate passes: the stamp cleared again and the joiner after the last peer left.
    Set(6, 2);
    Plant32(kCtx + kSvcContextPeerId + 12, 0x3DD);
    Cycle(1, 0);
    EXPECT_EQ(CallsTo(SvcrFailureCount_routine.address).at(0).r0, 1u) << "roles 2 and 3 pass at once";
    EXPECT_EQ(CallsTo(SvcrStatusCheck_routine.address).at(0).r0, 1u);
    EXPECT_EQ(Peek32(Record() + kSvcrJoinRecordPending), 0u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextCycleTick), 0u);
    EXPECT_EQ(CallsTo(SvcrJoinEnd_routine.address).at(0).r0, 0x3DDu);
    // Host, gate refuses: the new stamp stays.
    TearDown();
    SetUp();
    Set(11, 0);
    Returns(SvcrFailureCount_routine.address, 0);
    Cycle(1, 0);
    EXPECT_EQ(CallsTo(SvcrFailureCount_routine.address).at(0).r0, 0u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextCycleTick), kNow);
    EXPECT_TRUE(CallsTo(SvcrJoinEnd_routine.address).empty());
    // Joining station: the connection check runs again (role 0 with peers: their time-out).
    TearDown();
    SetUp();
    Set(6, 0);
    Put8(Record(), 0);
    Cycle(1, 0);
    EXPECT_EQ(CallsTo(SvcrFailureCount_routine.address).at(0).r0, 0u);
    EXPECT_EQ(CallsTo(SvcrPeerTimeout_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(ULibHashForEachA_routine.address).at(0).r0, kPeerManagerHash) << "the peers dropped";
    EXPECT_EQ(CallsTo(SvcContextInit_routine.address).at(0).r0, 1u) << "the session starts again";
    EXPECT_EQ(CallsTo(SvcrPeerReport_routine.address).at(0).r0, 0u);
    // No pending event: nothing at all.
    TearDown();
    SetUp();
    Set(6, 2);
    Plant32(Record() + kSvcrJoinRecordPending, 0);
    Plant32(kCtx + kSvcContextCycleTick, 9);
    Cycle(1, 0);
    EXPECT_TRUE(CallsTo(SvcrFailureCount_routine.address).empty());
    EXPECT_EQ(Peek32(kCtx + kSvcContextCycleTick), 9u);
}

} // namespace
} // namespace svcr_join_step_test
