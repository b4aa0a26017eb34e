// The join record's join and time-out steps on the shared layer-R context
// over a started peer manager: the connection open, the join end, the peers'
// time-out with the session reset, the context set-up and the status report
// run for real. The retry gate, the status check, the event result report and
// the channel datagram (untranslated) are doubles on their contracts.
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/tests/svcr_real_rig.h"

namespace svcr_join_step_test {
namespace {
using namespace svcr_test;
using fentest::At16, fentest::At32, fentest::At8, fentest::MemoryWatch, fentest::ZerosAt;

class SvcrJoinStepTest : public SvcrRealRig {
protected:
    static constexpr u32 kSockAddr = 0x02179000, kEventRoutine = 0x02192000;
    static constexpr u32 kJoinerAddress = 0x0D0C0B0A, kJoinerPort = 0xD431; // past the halfword's sign
    static constexpr const char* kJoinerText = "10.11.12.13:54321";
    u32 Record() const { return kCtx + kSvcContextJoinRecord; }

    void SetUp() override {
        SvcrTest::SetUp();
        UseRealLayerQ();
        StartPeerManager();
        PlantContextInit();
        PlantPeerLookup();
        PlantStatusReport();
        Plant32(kSvcrJoinEventRoutinePool, kEventRoutine);
        Plant32(kCtx + kSvcContextLiterals, kPeerHooks);
        resolves_[kJoinerText] = {kJoinerAddress, kJoinerPort};
        Fake(SvcrStatusCheck_routine.address, [](u32* r) { return r[0]; });
        Returns(SvcrFailureCount_routine.address, 1);
        for (u32 a : {SvcrEventResultReport_routine.address, SvcqSendTimed_routine.address}) Spy(a);
        Through(SvcrJoinEnd_routine.address, &SvcrJoinEnd);
        Through(SvcrPeerTimeout_routine.address, &SvcrPeerTimeout);
        Put8(kCtx + kSvcContextMemberCount, 1);
        Put8(Record(), 1);
        Plant32(Record() + kSvcrJoinRecordPending, 0x00050000); // a whole word: pending with its low half 0
        PlantBytes(kSockAddr, {0, 2, 0xD4, 0x31, 0x0A, 0x0B, 0x0C, 0x0D});
    }
    void Cycle(u32 step, u32 sockAddr) { Call(SvcrPeerCycle_routine, {step, 0x77, sockAddr, Record()}); }
    // Role 0's join end: the slot after the last member cleared, state 3 with the fallback report armed.
    void ExpectRoleZeroJoinEnd() {
        EXPECT_EQ(State(), 3u);
        EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId + 12), 0u);
        EXPECT_EQ(Peek8(kCtx + kSvcContextMemberCount), 2u) << "back to the last member";
        EXPECT_EQ(Peek32(kCtx + kSvcContextReportTimeout), 2u);
        EXPECT_EQ(Peek32(kCtx + kSvcContextReportTick), kNow);
        ExpectCallsTo(SvcqSendTimed_routine, {{kChannel}});
    }
};

TEST_F(SvcrJoinStepTest, HostJoinStepRecordsTheJoinerAndOpensItsConnection) {
    const std::pair<u32, u32> states[] = {{6, 7}, {11, 12}};
    for (auto [state, next] : states) {
        TearDown();
        SetUp();
        Set(state, 2);
        Put8(kCtx + kSvcContextFlag12, 1), Put8(kCtx + kSvcContextHostFlag, 1);
        PlantDistinct(kCtx + kSvcContextWord384, 12); // +384 and the stamp +388/+392, all cleared
        MemoryWatch watch = WatchMemory();
        Cycle(0, kSockAddr);
        // The joiner at index k (the new +20), its port in host byte order.
        ExpectContextChanges(watch,
                             {At32(kCtx + kSvcContextSessionState, next), At8(kCtx + kSvcContextMemberCount, 2),
                              At32(kCtx + kSvcContextPeerFromAddress + 8, kJoinerAddress),
                              At16(kCtx + kSvcContextPeerFromPort + 4, kJoinerPort),
                              ZerosAt(Record() + kSvcrJoinRecordPending, 4), ZerosAt(kCtx + kSvcContextWord384, 12),
                              At8(kCtx + kSvcContextFlag12, 0), At8(kCtx + kSvcContextHostFlag, 0)});
        auto text = CallsTo(SvcqAddrPortText_routine.address).at(0);
        EXPECT_EQ((std::vector<u32>{text.r0, text.r1, text.r2}), (std::vector<u32>{kJoinerAddress, kJoinerPort, 0}));
        EXPECT_EQ(String(CallsTo(UpPeerResolveServer_routine.address).at(0).r0), kJoinerText);
        // The connection towards the joiner: opened by us, the own id as its
        // payload, the event routine and the context's hooks; its hello sent.
        const u32 e = Lookup(kJoinerAddress, kJoinerPort);
        ASSERT_NE(e, 0u);
        EXPECT_EQ(Peek32(e + kUpPeerEntryState), kUpPeerStateHelloSent);
        EXPECT_EQ(Peek32(e + kUpPeerEntryOpenedByUs), 1u);
        EXPECT_EQ(String(Peek32(e + kUpPeerEntryPayload)), std::to_string(kOwn));
        EXPECT_EQ(Peek32(e + kUpPeerEntryPayloadLength), std::to_string(kOwn).size() + 1);
        EXPECT_EQ(Peek32(e + kUpPeerEntryConnectLimit), kEventRoutine);
        for (u32 i = 0; i < kUpPeerHooksBytes; i += 4) {
            EXPECT_EQ(Peek32(e + kUpPeerEntryHooks + i), 0x02308000 + i);
        }
        ASSERT_EQ(hellos_.size(), 1u);
        EXPECT_EQ((std::vector<u32>{hellos_[0].address, hellos_[0].port, hellos_[0].kind}),
                  (std::vector<u32>{kJoinerAddress, kJoinerPort, 1}));
        EXPECT_TRUE(CallsTo(SvcrEventResultReport_routine.address).empty());
        EXPECT_TRUE(CallsTo(SvcrJoinEnd_routine.address).empty());
    }
}

TEST_F(SvcrJoinStepTest, HostJoinStepActsOnTheConnectionsAnswer) {
    enum Answer { kOpened, kNoMemory, kUnusable, kExists };
    const std::tuple<Answer, bool, bool> cases[] = {
        {kOpened, false, false}, {kNoMemory, true, false}, {kUnusable, false, true}, {kExists, false, true}};
    for (auto [answer, reported, left] : cases) {
        SCOPED_TRACE(answer);
        TearDown();
        SetUp();
        Set(6, 0);
        Plant32(kCtx + kSvcContextPeerId + 8, 0x10A503CC); // ids are whole words
        if (answer == kNoMemory) refuseEntries_ = true;
        if (answer == kUnusable) resolves_.clear();
        if (answer == kExists) {
            const u32 slot = kSockAddr + 0x40;
            ASSERT_EQ(Call(UpPeerEntryAdd_routine, {kPeerManager, slot, kJoinerAddress, kJoinerPort}).r0, kUpPeerOk);
        }
        Cycle(0, kSockAddr);
        EXPECT_EQ(CallsTo(SvcrEventResultReport_routine.address).size(), reported ? 1u : 0u);
        EXPECT_EQ(Lookup(kJoinerAddress, kJoinerPort) != 0, answer == kOpened || answer == kExists);
        EXPECT_EQ(hellos_.size(), answer == kOpened ? 1u : 0u);
        auto ends = CallsTo(SvcrJoinEnd_routine.address);
        ASSERT_EQ(ends.size(), left ? 1u : 0u);
        if (left) {
            EXPECT_EQ(ends[0].r0, 0x10A503CCu) << "the joiner of entry k";
            ExpectRoleZeroJoinEnd();
        } else {
            EXPECT_EQ(State(), 7u);
        }
    }
}

TEST_F(SvcrJoinStepTest, JoiningStationsStepAndOtherStates) {
    Set(11, 1);
    Put8(Record(), 0);
    Cycle(0, kSockAddr);
    EXPECT_EQ(State(), 7u);
    EXPECT_EQ(Peek8(kCtx + kSvcContextMemberCount), 2u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerFromAddress + 4), kJoinerAddress) << "at index k - 1";
    EXPECT_EQ(Peek32(kCtx + kSvcContextState7Tick), kNow);
    EXPECT_TRUE(CallsTo(UpPeerResolveServer_routine.address).empty()) << "no connection of its own";
    EXPECT_TRUE(hellos_.empty());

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
        MemoryWatch watch = WatchMemory();
        Cycle(0, kSockAddr);
        ExpectContextChanges(watch, {}); // nothing, not even +20
        EXPECT_TRUE(hellos_.empty());
    }
}

TEST_F(SvcrJoinStepTest, TimeOutStepRetriesOrGivesTheJoinerUp) {
    // Host, gate passes: the stamp cleared again and the joiner after the last
    // peer given up; role 2 forgets it and asks the remaining members to
    // synchronise (kind 13 with the forgotten id).
    Set(6, 2);
    Plant32(kCtx + kSvcContextPeerId + 12, 0x10A503DD);
    Cycle(1, 0);
    EXPECT_EQ(CallsTo(SvcrFailureCount_routine.address).at(0).r0, 1u) << "roles 2 and 3 pass at once";
    EXPECT_EQ(CallsTo(SvcrStatusCheck_routine.address).at(0).r0, 1u);
    EXPECT_EQ(Peek32(Record() + kSvcrJoinRecordPending), 0u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextCycleTick), 0u);
    ExpectCallsTo(SvcrJoinEnd_routine, {{0x10A503DD}});
    EXPECT_EQ(State(), 14u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId + 12), 0u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextDropId), 0x10A503DDu);
    EXPECT_EQ(sent_, (std::vector<Message>{Message{13, {0x10A503DD}, kM1, 0}, Message{13, {0x10A503DD}, kM2, 0}}));
    EXPECT_EQ(Peek32(kCtx + kSvcContextPhaseBTick), kNow);
    EXPECT_EQ(RecordedError(), (std::pair{0u, 0u}));

    // Host, gate refuses: the new stamp stays.
    TearDown();
    SetUp();
    Set(11, 0);
    Returns(SvcrFailureCount_routine.address, 0);
    Cycle(1, 0);
    EXPECT_EQ(CallsTo(SvcrFailureCount_routine.address).at(0).r0, 0u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextCycleTick), kNow);
    EXPECT_EQ(Peek32(Record() + kSvcrJoinRecordPending), 0u) << "the event taken, whatever the gate says";
    EXPECT_TRUE(CallsTo(SvcrJoinEnd_routine.address).empty());
    EXPECT_EQ(State(), 11u);

    // Joining station: the connection check runs again; role 0 with peers
    // times them out: the peers dropped, the context set up again keeping the
    // role (state 3, the peer table wiped) and the status reported anew.
    TearDown();
    SetUp();
    Set(6, 0);
    Put8(Record(), 0);
    Cycle(1, 0);
    EXPECT_EQ(CallsTo(SvcrFailureCount_routine.address).at(0).r0, 0u);
    EXPECT_EQ(Peek32(Record() + kSvcrJoinRecordPending), 0u);
    EXPECT_EQ(CallsTo(SvcrPeerTimeout_routine.address).size(), 1u);
    ExpectCallsTo(ULibHashForEachA_routine, {{PeerHash(), Peek32(kSvcrItemReleaseRoutinePool), 0}});
    EXPECT_EQ(State(), 3u);
    EXPECT_EQ(Peek8(kCtx + kSvcContextRole), 0u);
    EXPECT_EQ(Peek8(kCtx + kSvcContextLastPeer), 0u);
    EXPECT_EQ(Peek8(kCtx + kSvcContextMemberCount), 0u);
    for (u32 i = 0; i < 3; i++) {
        EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId + 4 * i), 0u) << i;
    }
    EXPECT_EQ(requests_, (std::vector<Request>{{FixedKinds(), "S"}}))
        << "state 3 without a new host: the status text";
    EXPECT_EQ(Peek32(kCtx + kSvcContextReportDeadline), kNow + kReportDeadline);
    ExpectLinkReset();
    EXPECT_EQ(linkLog_, ReportCalls()) << "the link reset first";
    EXPECT_EQ(RecordedError(), (std::pair{0u, 0u}));

    // Joining station, gate refuses: the event taken, no check and no time-out.
    TearDown();
    SetUp();
    Set(6, 0);
    Put8(Record(), 0);
    Returns(SvcrFailureCount_routine.address, 0);
    Cycle(1, 0);
    EXPECT_EQ(Peek32(Record() + kSvcrJoinRecordPending), 0u);
    EXPECT_TRUE(CallsTo(SvcrPeerTimeout_routine.address).empty());
    EXPECT_EQ(State(), 6u);

    // No pending event: nothing at all.
    TearDown();
    SetUp();
    Set(6, 2);
    Plant32(Record() + kSvcrJoinRecordPending, 0);
    Plant32(kCtx + kSvcContextCycleTick, 9);
    MemoryWatch watch = WatchMemory();
    Cycle(1, 0);
    watch.ExpectUnchanged();
    EXPECT_TRUE(CallsTo(SvcrFailureCount_routine.address).empty());
}

} // namespace
} // namespace svcr_join_step_test
