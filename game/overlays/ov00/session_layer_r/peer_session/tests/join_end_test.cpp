// Join end, host give-up, session start and the leave check on the shared
// layer-R context (host and two members; slot 3 holds a candidate). The
// channel datagram (untranslated), the link module's request and list clear
// (untranslated) and the socket layer's close are doubles; the stamped
// sender, the peer forget with layer Q's look-up and removal, the handshake,
// the context set-up, the status report with the link reset, the request
// step, the session reset, the peer drop, the result report into the error
// record and layer Q's routines are the real ones.
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/tests/svcr_rig.h"

namespace svcr_join_end_test {
namespace {
using namespace svcr_test;

class SvcrJoinEndTest : public SvcrRigTest {
protected:
    static constexpr u32 kCandidate = 0x303, kWait = 1500, kResultBase = 30000, kHandshakeLimit = 900;
    std::vector<std::string> log_;

    void SetUp() override {
        SvcrRigTest::SetUp();
        CheckPeerSendPorts();
        UseRealLayerQ();
        PlantContextInit();
        PlantPeerLookup();
        log_.clear();
        Plant32(kCtx + kSvcContextPeerId + 12, kCandidate);
        Plant32(kSvcrCandidateWaitPool, kWait);
        Plant32(kSvcrHandshakeLimitPool, kHandshakeLimit);
        Plant32(kCtx + kSvcContextMsgChannel, kChannel);
        auto note = [this](std::string s) { log_.push_back(std::move(s)); };
        PlantLink(note);
        Fake(SvcqSendTimed_routine.address, [=](u32* r) { note(r[0] == kChannel ? "datagram" : "datagram?"); });
        Through(ULibHashForEachA_routine.address, &ULibHashForEachA, [=](u32*) { note("drop"); });
        Fake(kCompletion, [=](u32* r) { note("completion " + std::to_string(r[0]) + "," + std::to_string(r[1])); });
        Plant32(kSvcrResultReportBasePool, kResultBase);
    }
    u32 PeerId(u32 slot) { return Peek32(kCtx + kSvcContextPeerId + 4 * slot); }
};

TEST_F(SvcrJoinEndTest, JoinEndFallsBackByRole) {
    struct Row {
        const char* what;
        u32 role, lastPeer, admitting, admitId, id;
        u32 state, lastAfter, admittingAfter, admitIdAfter;
        std::vector<std::string> calls;
        std::vector<Message> sent;
    };
    const std::vector<std::string> giveUp = [this] {
        std::vector<std::string> calls = {"drop"};
        for (const std::string& c : ReportCalls()) calls.push_back(c);
        return calls;
    }();
    const std::vector<Row> rows = {
        {"role 0: state 3, fallback armed", 0, 2, 0, 0, kM2, 3, 2, 0, 0, {"datagram"}, {}},
        // The request step finds no candidate and arms its wait.
        {"role 1: state 4, request step", 1, 2, 1, 0x42, kM2, 4, 2, 0, 0, {"datagram"}, {}},
        // The removal leaves the member count to its caller: the emptied
        // slot 2 is still counted and gets the kind 13 too.
        {"role 2: forget, kind 13 to the rest",
         2,
         2,
         0,
         0,
         kM2,
         14,
         2,
         0,
         0,
         {"datagram"},
         {{13, {kM2}, kM1, 0}, {13, {kM2}, 0, 0}}},
        // Context set-up 2 keeps the table and moves role 2 to state 10.
        {"role 2: no member left, reset(2)", 2, 0, 0, 0, kM1, 10, 0, 0, 0, {"datagram", "completion 0,1"}, {}},
        {"role 3: state stays", 3, 2, 0, 0, kM2, 9, 2, 0, 0, {"datagram"}, {}},
        // Context set-up 1 empties the peer table and ends the admission.
        {"own admission, role 0: give up", 0, 2, 1, kOwn, kM2, 3, 0, 0, 0, giveUp, {}},
        {"own admission, role 3: nothing", 3, 2, 1, kOwn, kM2, 9, 2, 1, kOwn, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        Set(9, row.role);
        Put8(kCtx + kSvcContextLastPeer, row.lastPeer);
        Put8(kCtx + kSvcContextMemberCount, 7);
        Put8(kCtx + kSvcContextAdmitting, row.admitting);
        Plant32(kCtx + kSvcContextAdmitId, row.admitId);
        Plant32(kCtx + kSvcContextJoinTarget, 0x77);
        Plant32(kCtx + kSvcContextAnswered14, 0x08F000F0); // answers in both halves: cleared whole
        Put16(kCtx + kSvcContextTimeout15, 0x1099);        // both bytes cleared
        Put8(kCtx + kSvcrLastSentKind, 6);
        Plant32(kCtx + kSvcContextPeerId + 4 * (row.lastPeer + 1), kCandidate);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcrJoinEnd_routine, {row.id}).r0, 1u);
        // The context's whole change where no reset or removal rebuilds it: the candidate slot, the
        // last-sent mark, the count, the join target, the admission ended, the role's state and
        // fallback (role 1's timers are the request step's).
        if (row.role != 2 && row.calls != giveUp) {
            std::vector<fentest::ChangedBytes> rows =
                watch.AsLeftWithin({{kCtx + kSvcContextTimerALimit, kCtx + kSvcContextTimerALimit + 4},
                                    {kCtx + kSvcContextTimerB, kCtx + kSvcContextTimerB + 4},
                                    {kCtx + kSvcContextTimerATick, kCtx + kSvcContextTimerATick + 8}});
            rows.push_back(fentest::At32(kCtx + kSvcContextPeerId + 4 * (row.lastPeer + 1), 0));
            rows.push_back(fentest::At8(kCtx + kSvcrLastSentKind, kSvcrLastSentNone));
            rows.push_back(fentest::At8(kCtx + kSvcContextMemberCount, row.lastAfter));
            rows.push_back(fentest::At32(kCtx + kSvcContextJoinTarget, 0));
            rows.push_back(fentest::At8(kCtx + kSvcContextAdmitting, row.admittingAfter));
            rows.push_back(fentest::At32(kCtx + kSvcContextAdmitId, row.admitIdAfter));
            rows.push_back(fentest::At32(kCtx + kSvcContextSessionState, row.state));
            if (row.role == 0) {
                rows.push_back(fentest::At32(kCtx + kSvcContextReportTimeout, 2));
                rows.push_back(fentest::At32(kCtx + kSvcContextReportTick, kNow));
                rows.push_back(
                    fentest::At32(kCtx + kSvcContextReportTick + 4, Peek32(kCtx + kSvcContextReportTick + 4)));
            }
            ExpectContextChanges(watch, rows);
        }
        EXPECT_EQ(log_, row.calls);
        EXPECT_EQ(sent_, row.sent);
        EXPECT_EQ(State(), row.state);
        EXPECT_EQ(PeerId(row.lastPeer + 1), 0u) << "the candidate slot";
        EXPECT_EQ(Peek8(kCtx + kSvcContextLastPeer), row.lastAfter);
        EXPECT_EQ(Peek8(kCtx + kSvcContextMemberCount), row.lastAfter);
        // A session reset's context set-up zeroes the last-sent record after the join end marked it empty.
        const bool reset = row.state == 10 || row.calls == giveUp;
        EXPECT_EQ(Peek8(kCtx + kSvcrLastSentKind), reset ? 0u : kSvcrLastSentNone);
        EXPECT_EQ(Peek32(kCtx + kSvcContextJoinTarget), 0u);
        EXPECT_EQ(Peek8(kCtx + kSvcContextAdmitting), row.admittingAfter);
        EXPECT_EQ(Peek32(kCtx + kSvcContextAdmitId), row.admitIdAfter);
        EXPECT_EQ(RecordedError(), (std::pair{0u, 0u}));
        if (row.role == 0 && row.admitId != kOwn) {
            EXPECT_EQ(Peek32(kCtx + kSvcContextReportTimeout), 2u);
            EXPECT_EQ(Peek32(kCtx + kSvcContextReportTick), kNow);
        }
        if (row.calls == giveUp) {
            EXPECT_EQ(PeerId(1), 0u) << "the peer table is emptied";
            EXPECT_EQ(Peek32(kCtx + kSvcContextReportDeadline), kNow + kReportDeadline);
            ExpectLinkReset();
        }
        if (row.role == 1) {
            EXPECT_EQ(Peek32(kCtx + kSvcContextTimerALimit), kWait);
        }
        if (row.role == 2) {
            EXPECT_EQ(Peek32(kCtx + kSvcContextDropId), row.id) << "the forgotten peer";
            EXPECT_EQ(Peek32(kCtx + kSvcContextAnswered14), 0u);
            EXPECT_EQ(Peek16(kCtx + kSvcContextTimeout15), 0u);
        }
        if (!row.sent.empty()) {
            EXPECT_EQ(PeerId(1), kM1);
            EXPECT_EQ(PeerId(2), 0u) << "the forgotten peer left the table";
            EXPECT_EQ(Peek32(kCtx + kSvcContextPhaseBTick), kNow) << "each kind-13 send stamps phase B";
        }
    }
}

TEST_F(SvcrJoinEndTest, JoinEndEdges) {
    // With 31 members there is no candidate slot to clear.
    Set(9, 3);
    Put8(kCtx + kSvcContextLastPeer, 31);
    Plant32(kCtx + kSvcContextPeerId + 4 * 31, 0x31);
    Plant32(kCtx + kSvcContextPeerId + 4 * 32, 0x5A5A5A5A); // the word after the table
    // A peer record still pending from the join is released and its word cleared whole.
    Plant32(kCtx + kSvcContextJoinPending, 0x00018765);
    Spy(SvcrPeerRelease_routine.address);
    EXPECT_EQ(Call(SvcrJoinEnd_routine, {kM1}).r0, 1u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId + 4 * 32), 0x5A5A5A5Au);
    EXPECT_EQ(Peek8(kCtx + kSvcContextMemberCount), 31u);
    ExpectCallsTo(SvcrPeerRelease_routine, {{0x00018765}});
    EXPECT_EQ(Peek32(kCtx + kSvcContextJoinPending), 0u);

    // A failed kind-13 send in role 2 stops the round and answers 0: the
    // session object is gone, the send check reports it as a sticky failure.
    TearDown();
    SetUp();
    Set(9, 2);
    Put8(kCtx + kSvcContextLastPeer, 3);
    Plant32(kCtx + kSvcContextPeerId + 12, kCandidate);
    RefuseTexts();
    EXPECT_EQ(Call(SvcrJoinEnd_routine, {kCandidate}).r0, 0u);
    EXPECT_EQ(log_, (std::vector<std::string>{"datagram", "drop", "completion 9,0"}));
    EXPECT_TRUE(sent_.empty());
    EXPECT_EQ(RecordedError(), (std::pair{kSvcqFailSticky, kResultBase - 2}));
    EXPECT_EQ(PeerId(3), 0u) << "the candidate was forgotten first";
    EXPECT_EQ(State(), 0u) << "the failure released the session";
}

TEST_F(SvcrJoinEndTest, SessionStartByRole) {
    struct Row {
        const char* what;
        u32 role, newHost;
        bool refused;
        u32 result, state;
        std::pair<u32, u32> error;
        std::vector<std::string> calls;
        std::vector<Message> sent;
    };
    // Role 1 announces itself to the host: its role, own address and port.
    const Message hello{kSvcrHandshakeKindNewHost, {1, 0x11223344, 0xBEEF}, kM1, 0};
    const std::vector<Row> rows = {
        {"no host named: reset(1)", 2, 0, false, 0, 9, {0, 0}, {"completion 0,1"}, {}},
        {"role 0: state 3, report", 0, kM1, false, 0, 3, {0, 0}, ReportCalls(), {}},
        {"role 1: state 4, handshake", 1, kM1, false, 0, 4, {0, 0}, {}, {hello}},
        // The session object is gone: the send's code 2 is reported, the
        // peers dropped, the completion told and the session freed.
        {"role 1: failed handshake reported",
         1,
         kM1,
         true,
         2,
         0,
         {kSvcqFailSticky, kResultBase - 2},
         {"drop", "completion 9,0"},
         {}},
        {"roles 2, 3: nothing", 3, kM1, false, 0, 9, {0, 0}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        Set(9, row.role);
        Plant32(kCtx + kSvcContextNewHost, row.newHost);
        Put8(kCtx + kSvcContextAdmitting, 1);
        Plant32(kCtx + kSvcContextAdmitId, 0x42);
        Put8(kCtx + kSvcContextReleaseGuard, 2);
        if (row.refused) RefuseTexts();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcrSessionStart_routine, {}).r0, row.result);
        // With a host named and the send taken: the admission and guard cleared, the role's state; the
        // report's or the handshake's own words (checked below) as they left them.
        if (row.newHost != 0 && !row.refused) {
            std::vector<fentest::ChangedBytes> rows = watch.AsLeftWithin(
                {{kCtx + kSvcContextJoinTarget, kCtx + kSvcContextJoinTarget + 4},
                 {kCtx + kSvcContextPeerId, kCtx + kSvcContextPeerId + 4},
                 {kCtx + kSvcContextTimerALimit, kCtx + kSvcContextTimerALimit + 4},
                 {kCtx + kSvcContextTimerATick, kCtx + kSvcContextTimerATick + 8},
                 {kCtx + kSvcContextTimerB, kCtx + kSvcContextTimerB + 4},
                 {kCtx + kSvcContextReportDeadline, kCtx + kSvcContextReportDeadline + 8},
                 {kCtx + kSvcContextLastSent, kCtx + kSvcContextLastSent + kSvcContextLastSentBytes}});
            rows.push_back(fentest::At8(kCtx + kSvcContextAdmitting, 0));
            rows.push_back(fentest::At32(kCtx + kSvcContextAdmitId, 0));
            rows.push_back(fentest::At8(kCtx + kSvcContextReleaseGuard, 0));
            rows.push_back(fentest::At32(kCtx + kSvcContextSessionState, row.state));
            ExpectContextChanges(watch, rows);
        }
        EXPECT_EQ(log_, row.calls);
        EXPECT_EQ(sent_, row.sent);
        EXPECT_EQ(State(), row.state);
        EXPECT_EQ(RecordedError(), row.error);
        EXPECT_EQ(Peek8(kCtx + kSvcContextAdmitting), 0u);
        EXPECT_EQ(Peek32(kCtx + kSvcContextAdmitId), 0u);
        EXPECT_EQ(Peek8(kCtx + kSvcContextReleaseGuard), 0u);
        if (row.newHost == 0) {
            EXPECT_EQ(Peek8(kCtx + kSvcContextLastPeer), 0u) << "the context set-up emptied the table";
        }
        if (row.role == 0) {
            EXPECT_EQ(Peek32(kCtx + kSvcContextJoinTarget), kM1) << "the report names the new host";
            ExpectLinkReset();
        }
        if (row.role == 1) {
            EXPECT_EQ(PeerId(0), kM1) << "the host's slot";
            EXPECT_EQ(Peek32(kCtx + kSvcContextJoinTarget), kM1);
            EXPECT_EQ(Peek32(kCtx + kSvcContextTimerALimit), kHandshakeLimit);
            EXPECT_EQ(Peek32(kCtx + kSvcContextTimerATick), kNow);
        }
    }
}

TEST_F(SvcrJoinEndTest, LeaveCheckSkipsWhileForgetting) {
    for (u32 guard : {0u, 2u, 3u}) {
        SCOPED_TRACE(guard);
        TearDown();
        SetUp();
        Set(9, 3);
        Put8(kCtx + kSvcContextReleaseGuard, guard);
        Put8(kCtx + kSvcrLastSentKind, 6);
        // another station's admission under way, a join target, a count apart from the last slot
        Put8(kCtx + kSvcContextAdmitting, 1);
        Plant32(kCtx + kSvcContextAdmitId, Peek32(kCtx + kSvcContextOwnId) ^ 0x5A);
        Plant32(kCtx + kSvcContextJoinTarget, 0x7A);
        Put8(kCtx + kSvcContextMemberCount, Peek8(kCtx + kSvcContextLastPeer) + 1);
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcrPeerLeaveCheck_routine, {kM1});
        // The join end: the admission, the candidate slot and the target
        // cleared, the count back to the slots and the last sent message
        // forgotten, unless the peers are being forgotten.
        std::vector<fentest::ChangedBytes> changes;
        if (guard != 2)
            changes = {fentest::At8(kCtx + kSvcContextAdmitting, 0),
                       fentest::At32(kCtx + kSvcContextAdmitId, 0),
                       fentest::At32(kCtx + kSvcContextPeerId + 12, 0),
                       fentest::At8(kCtx + kSvcrLastSentKind, kSvcrLastSentNone),
                       fentest::At8(kCtx + kSvcContextMemberCount, Peek8(kCtx + kSvcContextLastPeer)),
                       fentest::At32(kCtx + kSvcContextJoinTarget, 0)};
        ExpectContextChanges(watch, changes);
    }
}

TEST_F(SvcrJoinEndTest, PeerTimeoutOnlyInHostRoles) {
    std::vector<std::string> giveUp = {"drop"};
    for (const std::string& c : ReportCalls()) giveUp.push_back(c);
    const std::pair<u32, std::vector<std::string>> rows[] = {{0, giveUp}, {2, {}}, {3, {}}};
    for (const auto& [role, calls] : rows) {
        SCOPED_TRACE(role);
        TearDown();
        SetUp();
        Set(9, role);
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcrPeerTimeout_routine, {});
        if (role != 0) watch.ExpectUnchanged();
        EXPECT_EQ(log_, calls);
        EXPECT_EQ(State(), role == 0 ? 3u : 9u) << "role 0 starts over";
    }
}

} // namespace
} // namespace svcr_join_end_test
