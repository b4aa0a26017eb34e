// Join end, host give-up, session start and the leave check on the shared
// layer-R context (host and two members; slot 3 holds a candidate). The
// channel datagram (untranslated), the stamped sender, the peer report, the
// handshake start and the context set-up are doubles that follow their own
// contracts; the peer forget double removes the id as its contract states.
// The request step, the session reset, the peer drop, the result report into
// the error record and layer Q's routines are the real ones.
#include "game/overlays/ov00/svcr/tests/svcr_fixture.h"

namespace svcr_join_end_test {
namespace {
using namespace svcr_test;

class SvcrJoinEndTest : public SvcrTest {
protected:
    static constexpr u32 kCandidate = 0x303, kWait = 1500, kResultBase = 30000;
    std::vector<std::string> log_;
    u32 sendResult_ = 1, reportResult_ = 0, handshakeResult_ = 0;

    void SetUp() override {
        SvcrTest::SetUp();
        UseRealLayerQ();
        log_.clear();
        sendResult_ = 1;
        reportResult_ = handshakeResult_ = 0;
        Plant32(kCtx + kSvcContextPeerId + 12, kCandidate);
        Plant32(kSvcrCandidateWaitPool, kWait);
        Plant32(kCtx + kSvcContextMsgChannel, kChannel);
        auto note = [this](std::string s) { log_.push_back(std::move(s)); };
        Fake(SvcqSendTimed_routine.address, [=](u32* r) { note(r[0] == kChannel ? "datagram" : "datagram?"); });
        Fake(SvcrPeerSendStamped_routine.address, [=, this](u32* r) {
            note("stamped " + std::to_string(r[0]) + "," + std::to_string(r[1]));
            return sendResult_;
        });
        // Records the id in +524 and takes the last member out of the table.
        Fake(SvcrPeerForget_routine.address, [=, this](u32* r) {
            note("forget " + std::to_string(r[0]));
            Plant32(kCtx + kSvcContextDropId, r[0]);
            Put8(kCtx + kSvcContextLastPeer, Peek8(kCtx + kSvcContextLastPeer) - 1);
            return 1u;
        });
        Fake(SvcrPeerReport_routine.address, [=, this](u32* r) {
            note("peerReport " + std::to_string(r[0]));
            return reportResult_;
        });
        Fake(SvcrHandshakeStart_routine.address, [=, this](u32* r) {
            note("handshake " + std::to_string(r[0]) + "," + std::to_string(r[1]));
            return handshakeResult_;
        });
        Through(ULibHashForEachA_routine.address, &ULibHashForEachA, [=](u32*) { note("drop"); });
        // Translated, but its real run needs the random generator and wipes the peer table.
        Fake(SvcContextInit_routine.address, [=](u32* r) { note("init " + std::to_string(r[0])); });
        Fake(kCompletion, [=](u32* r) { note("completion " + std::to_string(r[0]) + "," + std::to_string(r[1])); });
        Plant32(kSvcrResultReportBasePool, kResultBase);
    }
};

TEST_F(SvcrJoinEndTest, JoinEndFallsBackByRole) {
    struct Row {
        const char* what;
        u32 role, lastPeer, admitting, admitId;
        u32 result, state;
        std::vector<std::string> calls;
    };
    const std::string m2 = std::to_string(kM2), m1 = std::to_string(kM1);
    const Row rows[] = {
        {"role 0: state 3, fallback armed", 0, 2, 0, 0, 1, 3, {"datagram"}},
        // The request step finds no candidate and arms its wait.
        {"role 1: state 4, request step", 1, 2, 1, 0x42, 1, 4, {"datagram"}},
        {"role 2: forget, kind 13 to the rest",
         2,
         2,
         0,
         0,
         1,
         14,
         {"datagram", "forget " + m2, "stamped " + m1 + ",13"}},
        {"role 2: last member leaves, reset(2)",
         2,
         1,
         0,
         0,
         1,
         14,
         {"datagram", "forget " + m1, "init 2", "completion 0,1"}},
        {"role 3: state stays", 3, 2, 0, 0, 1, 9, {"datagram"}},
        {"own admission, role 0: give up", 0, 2, 1, kOwn, 1, 9, {"drop", "init 1", "peerReport 0"}},
        {"own admission, role 3: nothing", 3, 2, 1, kOwn, 1, 9, {}},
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
        Plant32(kCtx + kSvcContextAnswered14, 0xF0);
        Put16(kCtx + kSvcContextTimeout15, 99);
        Put8(kCtx + kSvcrLastSentKind, 6);
        Plant32(kCtx + kSvcContextPeerId + 4 * (row.lastPeer + 1), kCandidate);
        const u32 id = row.lastPeer == 2 ? kM2 : kM1;
        EXPECT_EQ(Call(SvcrJoinEnd_routine, {id}).r0, row.result);
        EXPECT_EQ(log_, row.calls);
        EXPECT_EQ(State(), row.state);
        EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId + 4 * (row.lastPeer + 1)), 0u) << "the candidate slot";
        EXPECT_EQ(Peek8(kCtx + kSvcrLastSentKind), kSvcrLastSentNone);
        EXPECT_EQ(Peek32(kCtx + kSvcContextJoinTarget), 0u);
        const bool own = row.admitId == kOwn;
        EXPECT_EQ(Peek8(kCtx + kSvcContextAdmitting), own ? 1u : 0u);
        EXPECT_EQ(Peek32(kCtx + kSvcContextAdmitId), own ? kOwn : 0u);
        if (row.role == 0 && !own) {
            EXPECT_EQ(Peek32(kCtx + kSvcContextReportTimeout), 2u);
            EXPECT_EQ(Peek32(kCtx + kSvcContextReportTick), kNow);
        }
        if (row.role == 1) {
            EXPECT_EQ(Peek32(kCtx + kSvcContextTimerALimit), kWait);
        }
        if (row.role == 2) {
            EXPECT_EQ(Peek32(kCtx + kSvcContextAnswered14), 0u);
            EXPECT_EQ(Peek16(kCtx + kSvcContextTimeout15), 0u);
        }
    }
}

TEST_F(SvcrJoinEndTest, JoinEndEdges) {
    // With 31 members there is no candidate slot to clear.
    Set(9, 3);
    Put8(kCtx + kSvcContextLastPeer, 31);
    Plant32(kCtx + kSvcContextPeerId + 4 * 31, 0x31);
    Plant32(kCtx + kSvcContextPeerId + 4 * 32, 0x5A5A); // the word after the table
    EXPECT_EQ(Call(SvcrJoinEnd_routine, {kM1}).r0, 1u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId + 4 * 32), 0x5A5Au);
    EXPECT_EQ(Peek8(kCtx + kSvcContextMemberCount), 31u);

    // A failed kind-13 send in role 2 stops the round and answers 0.
    TearDown();
    SetUp();
    Set(9, 2);
    Put8(kCtx + kSvcContextLastPeer, 3);
    Plant32(kCtx + kSvcContextPeerId + 12, kCandidate);
    sendResult_ = 0;
    EXPECT_EQ(Call(SvcrJoinEnd_routine, {kCandidate}).r0, 0u);
    EXPECT_EQ(log_, (std::vector<std::string>{"datagram", "forget " + std::to_string(kCandidate),
                                              "stamped " + std::to_string(kM1) + ",13"}));
}

TEST_F(SvcrJoinEndTest, SessionStartByRole) {
    struct Row {
        const char* what;
        u32 role, newHost, report, handshake;
        u32 result, state;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {"no host named: reset(1)", 2, 0, 0, 0, 0, 9, {"init 1", "completion 0,1"}},
        {"role 0: state 3, report", 0, kM1, 0, 0, 0, 3, {"peerReport 0"}},
        {"role 1: state 4, handshake", 1, kM1, 0, 0, 0, 4, {"handshake " + std::to_string(kM1) + ",0"}},
        // Result 3: a peer failure, the peers dropped, the completion told, the session freed.
        {"role 1: failed handshake reported",
         1,
         kM1,
         0,
         3,
         3,
         0,
         {"handshake " + std::to_string(kM1) + ",0", "drop", "completion 6,0"}},
        {"roles 2, 3: nothing", 3, kM1, 0, 0, 0, 9, {}},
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
        reportResult_ = row.report;
        handshakeResult_ = row.handshake;
        EXPECT_EQ(Call(SvcrSessionStart_routine, {}).r0, row.result);
        EXPECT_EQ(log_, row.calls);
        EXPECT_EQ(State(), row.state);
        const std::pair<u32, u32> error = row.handshake == 3 ? std::pair{6u, kResultBase - 10} : std::pair{0u, 0u};
        EXPECT_EQ(RecordedError(), error);
        EXPECT_EQ(Peek8(kCtx + kSvcContextAdmitting), 0u);
        EXPECT_EQ(Peek32(kCtx + kSvcContextAdmitId), 0u);
        EXPECT_EQ(Peek8(kCtx + kSvcContextReleaseGuard), 0u);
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
        Call(SvcrPeerLeaveCheck_routine, {kM1});
        EXPECT_EQ(Peek8(kCtx + kSvcrLastSentKind), guard == 2 ? 6u : kSvcrLastSentNone);
    }
}

TEST_F(SvcrJoinEndTest, PeerTimeoutOnlyInHostRoles) {
    const std::pair<u32, std::vector<std::string>> rows[] = {
        {0, {"drop", "init 1", "peerReport 0"}}, {2, {}}, {3, {}}};
    for (const auto& [role, calls] : rows) {
        SCOPED_TRACE(role);
        TearDown();
        SetUp();
        Set(9, role);
        Call(SvcrPeerTimeout_routine, {});
        EXPECT_EQ(log_, calls);
    }
}

} // namespace
} // namespace svcr_join_end_test
