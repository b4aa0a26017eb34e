// Layer R's failure reporting and connection steps over a planted context
// with layer Q's own routines and layer R's real status report; the link
// module's untranslated request and list clear, the formatter behind the
// kernel's word and the untranslated status text are recording doubles that
// follow their own contracts.
#include <gtest/gtest.h>

#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/upper_protocols/server_list/srvlist_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/tests/session_entries.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/upmsg_layout.h"
#include "game/tests/fixture/clib_numbers.h"
#include "game/tests/fixture/game_test.h"

namespace svcr_peer_slots_test {
namespace {
using namespace ov00;

class SvcrPeerSlotsTest : public svcr_test::WithSessionEntries<fentest::WithClibNumbers<fentest::GameTest>> {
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
        Plant32(kCtx + kSvcContextCompletionArg, 0x8C0DE123);
        const std::pair<u32, u32> pools[] = {{kSvcqPeerFailTextPool, kText},
                                             {kSvcrStepResultBasePool, kBase},
                                             {kSvcrConnectStepDetailPool, 0xD5},
                                             {kSvcrConnectCheckDetailPool, 0xD6}};
        for (auto [pool, value] : pools) Plant32(pool, value);
        // Layer Q's own routines: the context's words through the service
        // globals, the error record behind its words, a handle set of four
        // kind-3 handles whose request is done (the status text goes to the
        // untranslated text routine), the block globals with the message
        // array's and the link record's releases deferred, an item table,
        // and an empty message entry list.
        Plant32(kSvcGlobalsPoolSetWord416, kGlobals);
        for (u32 pool : {kSvcqErrorRecordPoolSet, kSvcqErrorRecordPoolPending}) Plant32(pool, kErrorRecord);
        Fill(kErrorRecord, 8, 0);
        Plant32(kSvcqHandleSetGlobalsPoolInit, kHandleSetGlobals);
        Plant32(kHandleSetGlobals + kSvcqHandleSetGlobalsHandleSet, kHandleSet);
        Fill(kHandleSet, kSvcqHandleSetArray + 4, 0);
        Plant32(kHandleSet + kSvcqHandleSetHolder, kSessionHolder);
        Plant32(kSessionHolder, 0);
        Plant32(kHandleSet + kSvcqHandleSetArray, kHandles);
        const u32 numbers[] = {0x11, 0x22, 0x33, 0x1D05};
        for (u32 i = 0; i < 4; i++) {
            Plant32(kHandles + kSysgHandleBytes * i, 3u << kShFlagShift);
            Plant32(kHandles + kSysgHandleBytes * i + kShLow, numbers[i]);
            Plant32(kHandles + kSysgHandleBytes * i + kShExtra, 0);
        }
        Plant32(kHandleSet + kSvcqHandleSetCount, 4);
        Plant32(kShFlagsGetMaskPool, 0x3F);
        for (u32 pool : {kSvcqRequestGlobalsPoolDone, kCallerRecordRequestGlobalsPool})
            Plant32(pool, kRequestGlobals);
        Plant32(kRequestGlobals + kSvcqRequestGlobalsRequest, kRequest);
        Fill(kRequest, 0x40, 0);
        Plant32(kRequest + kSvcqRequestState, kSvcqRequestStateDone);
        Spy(SvcqSessionStatusText_routine.address);
        for (u32 pool : {kSvcrItemFreeBlockGlobalsPool, kSvcBlockGlobalsArrayFreePool}) Plant32(pool, kBlockGlobals);
        Fill(kBlockGlobals, 0x40, 0);
        Plant32(kBlockGlobals + kSvcBlockGlobalsDeferred16, 1);
        Plant32(kBlockGlobals + kSvcBlockGlobalsDeferred24, 1); // a walk holds the link record's release
        Plant32(kSvcItemTablePool, kItemTable);
        Plant32(kSvcItemTableBytesPool, kSvcItemCount * kSvcItemBytes);
        Fill(kItemTable, kSvcItemCount * kSvcItemBytes, 0);
        Plant32(kUpMsgEntryListPool, kUpMsgList);
        Plant32(kUpMsgList, 0);
        Spy(kCompletion);
        // The peer drop walks the peer manager's hash (no buckets); a released peer is looked up in the message
        // module.
        Plant32(kCtx + kSvcContextWorkArea, kWorkArea);
        Plant32(kWorkArea + kSvcWorkAreaPeerManager, kPeerManager);
        Plant32(kPeerManager + kUpPeerMgrHash, kHash);
        Fill(kHash, 8, 0);
        Plant32(kSvcrItemReleaseGuardPool, kGuard);
        Plant32(kGuard, 0);
        Plant32(kSvcrCandidateWaitPool, kWait);
        Through(ULibHashForEachA_routine.address, &ULibHashForEachA);
        Through(UpMsgEntryFind_routine.address, &UpMsgEntryFind);
        Through(SvcrPeerTimeout_routine.address, &SvcrPeerTimeout);
        // The status report's link record (closed, nothing queued), its kind
        // table (no kinds), its extra record (none), its deadline, and an
        // empty text from the formatter; the link's request answers with
        // `linkResult`.
        Plant32(kCtx + kSvcContextLinkRecord, kLinkRec);
        Fill(kLinkRec, 0x1000, 0);
        Plant32(kLinkRec + kUslConn + kUlcSocket, ~0u);
        Plant32(kSvcrReportKindTablePool, kKindTable);
        Fill(kKindTable, kSvcrReportKindTableEntries * kSvcrReportKindTableEntryBytes, 0);
        Plant32(kSvcrReportExtraRecordPool, kExtraRecord);
        Fill(kExtraRecord, 16, 0);
        Plant32(kSvcrReportDeadlinePool, kDeadline);
        Plant32(0x0207914C, kFormatter);
        Fake(kFormatter, [this](u32* r) {
            PlantString(r[0], "");
            return 0u;
        });
        Spy(UpLinkServerListClear_routine.address);
        Fake(UpLinkSendRequest_routine.address, [this](u32* r) {
            EXPECT_EQ((std::vector<u32>{r[0], r[1], r[2], fen::StackArg(2), fen::StackArg(3)}),
                      (std::vector<u32>{kLinkRec, 1, 0, kSvcrLinkRequestTextBytes, kSvcrReportRetrySetting}));
            return linkResult;
        });
    }
    static constexpr u32 kLinkRec = 0x02168000, kKindTable = 0x02169000, kExtraRecord = 0x02169800,
                         kFormatter = 0x02169900, kDeadline = 5000;
    u32 linkResult = 0;
    // One joinable candidate for role 1 (handle 0, peer id 0x11: status 4,
    // version 3, the member limit 4, the third value), whose handshake the
    // held session refuses: the send gives 2.
    static constexpr u32 kSession = 0x0216A000, kEntryArea = 0x0216B000, kClasses = 0x0216C000, kUpper = 0x0216C100,
                         kErrno = 0x0216C180, kReader = 0x0216C200, kKeys = 0x0216C300, kCheck = 0x0216C400,
                         kCandidateHolder = 0x0216C500;
    void JoinableCandidateRefused() {
        PlantClibNumbers(kClasses, kUpper, kErrno, kReader);
        Spy(HookDivU32_routine.address, fentest::UnsignedDivide);
        Put8(kCtx + kSvcContextMemberLimit, 4);
        Plant32(kCtx + kSvcContextHandleArray, kHandles);
        Plant32(kCtx + kSvcContextCandidateCount, 1);
        Put8(kCtx + kSvcContextCandidates, 0);
        Plant32(0x022DB7AC, kCheck); // the handle check behind the branch stub's word
        Returns(kCheck, 1);
        const u32 keys[] = {kSvcrCandidateVersionKeyPool, kSvcrCandidateLimitKeyPool, kSvcrCandidateThirdKeyPool};
        for (u32 k = 0; k < 3; k++) {
            Plant32(keys[k], kKeys + 0x10 * k);
            PlantString(kKeys + 0x10 * k, std::string(1, "vlx"[k]));
        }
        Plant32(kCtx + kSvcContextHolder, kCandidateHolder);
        PlantSessionEntries(kCandidateHolder, kSession, kEntryArea);
        AddSessionEntry(0x11, 4, "/v/3/l/4/x/1");
        Plant32(kSession + kDocSessionState, kDocSessionRefusing);
        Spy(DocSetStatusText_routine.address);
        Plant32(kCtx + kSvcContextOwnAddress, 0x11223344);
    }
    std::pair<u32, u32> ErrorPair() {
        return {Peek32(kErrorRecord + kSvcqErrorRecordCode), Peek32(kErrorRecord + kSvcqErrorRecordDetail)};
    }
    // The session was freed: state 0, the channel to close, the message
    // array's release deferred, the items cleared.
    void ExpectFreed() {
        EXPECT_EQ(Peek32(kCtx + kSvcContextSessionState), 0u);
        EXPECT_EQ(Peek8(kCtx + kSvcContextChannelClose), 1u);
        EXPECT_EQ(Peek32(kBlockGlobals + kSvcBlockGlobalsDeferred12), 1u);
    }
    static constexpr u32 kErrorRecord = 0x02166000, kHandleSetGlobals = 0x02166100, kHandleSet = 0x02166200,
                         kSessionHolder = 0x02166300, kHandles = 0x02166400, kRequestGlobals = 0x02166500,
                         kRequest = 0x02166600, kBlockGlobals = 0x02166700, kItemTable = 0x02167000,
                         kUpMsgList = 0x02166800;
    // SvcqCallerRecordGet's word.
    static constexpr u32 kCallerRecordRequestGlobalsPool = 0x022E2C70;
};

TEST_F(SvcrPeerSlotsTest, PeerFailDropsRecordsTellsAndFrees) {
    Put8(kCtx + kSvcContextRole, 2);
    Plant32(kCtx + kSvcContextDropId, 0x1D05);
    Plant32(kCtx + kSvcContextSessionState, 7);
    Call(SvcqPeerFail_routine, {6, 0x1234});
    EXPECT_EQ(CallOrder(), (std::vector<u32>{ULibHashForEachA_routine.address, SvcqSessionStatusText_routine.address,
                                             kCompletion}))
        << "the peers dropped, the status asked for, then the completion";
    ExpectCallsTo(ULibHashForEachA_routine, {{kHash, Peek32(kSvcrItemReleaseRoutinePool), 0}});
    EXPECT_EQ(Peek8(kCtx + kSvcContextReleaseGuard), 0u) << "the drop's guard lowered again";
    EXPECT_EQ(ErrorPair(), (std::pair{6u, 0x1234u}));
    // No held session: number 1 and the failure text as given.
    ExpectCallsTo(SvcqSessionStatusText_routine, {{kSessionHolder, 1, kText, 0}});
    // (code, 0, no drop id: 0, role 2: 1, the drop id's handle index, argument)
    ExpectCallsTo(kCompletion, {{6, 0, 0, 1, 3, 0x8C0DE123}});
    ExpectFreed();

    fentest::callLog.calls.clear();
    Fill(kErrorRecord, 8, 0);
    Put8(kCtx + kSvcContextRole, 1);
    Plant32(kCtx + kSvcContextDropId, 0);
    Call(SvcqPeerFail_routine, {9, 7});
    ExpectCallsTo(kCompletion, {{9, 0, 1, 0, 0xFFFFFFFF, 0x8C0DE123}}); // no drop id: no handle
    EXPECT_EQ(ErrorPair(), (std::pair{9u, 7u}));
}

TEST_F(SvcrPeerSlotsTest, PeerFailWithoutCodeOrContextDoesNothing) {
    Plant32(kCtx + kSvcContextSessionState, 7);
    for (bool context : {true, false}) {
        SCOPED_TRACE(context ? "code 0" : "no context");
        if (!context) Plant32(kGlobals + kSvcGlobalsContext, 0);
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcqPeerFail_routine, {context ? 0u : 6u, 5});
        watch.ExpectUnchanged(); // no error pair, the session state stays
        EXPECT_TRUE(CallOrder().empty());
    }
}

TEST_F(SvcrPeerSlotsTest, PeerFailWithoutCompletionRoutineStillFrees) {
    Plant32(kCtx + kSvcContextCompletion, 0);
    Plant32(kCtx + kSvcContextSessionState, 7);
    Call(SvcqPeerFail_routine, {6, 5});
    ExpectCallsTo(kCompletion, {});
    ExpectFreed();
    EXPECT_EQ(ErrorPair(), (std::pair{6u, 5u}));
}

TEST_F(SvcrPeerSlotsTest, StepResultsMapToFailurePairs) {
    struct Case {
        u32 result, code, detail;
    } cases[] = {{1, 6, kBase - 50}, {2, 6, kBase - 30}, {3, 6, kBase - 20}, {4, 6, kBase - 40},
                 {5, 9, kBase - 1},  {6, 9, kBase - 2},  {7, 7, kBase},      {0x80000000, 0x80000000, kBase}};
    for (const Case& c : cases) {
        Fill(kErrorRecord, 8, 0);
        EXPECT_EQ(Call(SvcrStepResultReport_routine, {c.result}).r0, c.result);
        EXPECT_EQ(ErrorPair(), (std::pair{c.code, c.detail})) << c.result;
    }
    Fill(kErrorRecord, 8, 0);
    fentest::callLog.calls.clear();
    Plant32(kCtx + kSvcContextSessionState, 7);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcrStepResultReport_routine, {0}).r0, 0u);
    watch.ExpectUnchanged(); // no error pair, the session state stays
    EXPECT_TRUE(CallOrder().empty()) << "success calls nothing";
}

TEST_F(SvcrPeerSlotsTest, SendResultsGoToTheRolesMapping) {
    constexpr u32 kResultBase = 20000;
    Plant32(kSvcrResultReportBasePool, kResultBase);
    // The role picks the mapping; role 0 alone takes the step's.
    auto check = [&](u32 role, u32 detail) {
        SCOPED_TRACE(role);
        PlantDistinct(kErrorRecord, 8, role + 1);
        Put8(kCtx + kSvcContextRole, role);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcrSendResultCheck_routine, {3}).r0, 3u);
        // The reports' frees are their own tests'; here the pair they are given.
        watch.ExpectChangesWithin({{kErrorRecord, kErrorRecord + 8}},
                                  {fentest::At32(kErrorRecord + kSvcqErrorRecordCode, 6),
                                   fentest::At32(kErrorRecord + kSvcqErrorRecordDetail, detail)});
    };
    check(0, kBase - 20);
    for (u32 role : {1u, 2u, 3u, 0xFFu}) check(role, kResultBase - 10);
}

TEST_F(SvcrPeerSlotsTest, PairResetForgetsTheLastMessage) {
    Put8(kCtx + kSvcrLastSentKind, 6);
    Put8(kCtx + kSvcrLastSentResends, 4);
    Plant32(kCtx + kSvcrLastSentPeerId, 0x99);
    fentest::MemoryWatch watch = WatchMemory();
    Call(SvcrContextPairReset_routine, {});
    watch.ExpectChanges(
        {fentest::At8(kCtx + kSvcrLastSentKind, kSvcrLastSentNone), fentest::At8(kCtx + kSvcrLastSentResends, 0)});
}

TEST_F(SvcrPeerSlotsTest, ConnectStepByRole) {
    constexpr u32 kResultBase = 20000;
    Plant32(kSvcrResultReportBasePool, kResultBase);
    // The link's or the request step's results; the error pair the failing
    // ones leave; the link requests made (a busy link is asked 4 more times).
    // Role 1's request step gives its handshake's result.
    struct Case {
        u32 role, stepResult, result, state;
        std::pair<u32, u32> error;
        u32 requests;
    } cases[] = {
        {0, 0, 1, 3, {0, 0}, 1},    {0, 2, 0, 0, {6, kBase - 30}, 5},      {0, 3, 0, 0, {6, kBase - 20}, 1},
        {1, 0, 1, 7, {0, 0}, 0},    {1, 2, 0, 0, {9, kResultBase - 2}, 0}, {2, 0, 1, 7, {0, 0}, 0},
        {3, 0, 0, 0, {6, 0xD5}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.role << " " << c.stepResult);
        fentest::callLog.calls.clear();
        Fill(kErrorRecord, 8, 0);
        Plant32(kCtx + kSvcContextSessionState, 7);
        Put8(kCtx + kSvcContextRole, c.role);
        Plant32(kCtx + kSvcContextNewHost, 0x3E0001C7), Plant32(kCtx + kSvcContextJoinTarget, 0x3E0002D8);
        Put8(kCtx + kSvcContextJoinRetryCount, 3);
        Plant32(kCtx + kSvcContextTimerALimit, 0);
        Plant32(kCtx + kSvcContextReportDeadline, 0);
        // A stale stamp in both words: the new one replaces all eight bytes.
        Plant32(kCtx + kSvcContextTimerATick, 0xFFFFFFFF), Plant32(kCtx + kSvcContextTimerATick + 4, 0xFFFFFFFF);
        linkResult = c.role == 0 ? c.stepResult : 0;
        if (c.role == 1 && c.stepResult != 0) JoinableCandidateRefused();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcrPeerConnectStep_routine, {0x4A}).r0, c.result);
        if (c.result == 1) {
            // The context's whole change (a failure frees the session): the host and target cleared,
            // the retries, the phase stamp, the state; the report's and request step's own words.
            std::vector<fentest::ChangedBytes> rows = watch.AsLeftWithin(
                {{kCtx + kSvcContextLastSent, kCtx + kSvcContextLastSent + kSvcContextLastSentBytes},
                 {kCtx + kSvcContextReportDeadline, kCtx + kSvcContextReportDeadline + 8},
                 {kCtx + kSvcContextTimerALimit, kCtx + kSvcContextTimerALimit + 4},
                 {kCtx + kSvcContextTimerB, kCtx + kSvcContextTimerB + 4}});
            rows.push_back(fentest::At32(kCtx + kSvcContextNewHost, 0));
            rows.push_back(fentest::At32(kCtx + kSvcContextJoinTarget, 0));
            rows.push_back(fentest::At8(kCtx + kSvcContextJoinRetryCount, 0));
            rows.push_back(fentest::At32(kCtx + kSvcContextTimerATick, 0x01230000));
            rows.push_back(fentest::At32(kCtx + kSvcContextTimerATick + 4, 0));
            rows.push_back(fentest::At32(kCtx + kSvcContextSessionState, c.state));
            watch.ExpectChangesWithin({{kCtx, kCtx + kSvcContextBytes}}, rows);
        }
        EXPECT_EQ(Peek32(kCtx + kSvcContextNewHost), 0u);
        EXPECT_EQ(Peek32(kCtx + kSvcContextJoinTarget), c.role == 1 && c.stepResult != 0 ? 0x11u : 0u)
            << "cleared, then the handshake's candidate";
        EXPECT_EQ(Peek8(kCtx + kSvcContextJoinRetryCount), 0u);
        EXPECT_EQ(Peek32(kCtx + kSvcContextTimerATick), 0x01230000u);
        EXPECT_EQ(Peek32(kCtx + kSvcContextTimerATick + 4), 0u);
        EXPECT_EQ(ErrorPair(), c.error);
        EXPECT_EQ(Peek32(kCtx + kSvcContextSessionState), c.state) << "role 0 enters state 3; a failure frees";
        EXPECT_EQ(CallsTo(UpLinkSendRequest_routine.address).size(), c.requests) << "role 0 reports";
        if (c.role == 0) {
            EXPECT_EQ(Peek32(kCtx + kSvcContextReportDeadline), c.stepResult == 0 ? 0x01230000u + kDeadline : 0u)
                << "a sent report sets its deadline";
        }
        if (c.role == 1 && c.stepResult == 0) {
            // No candidate listed: the request step arms its wait.
            EXPECT_EQ(Peek32(kCtx + kSvcContextTimerALimit), kWait);
        }
        if (c.role == 1 && c.stepResult != 0) {
            EXPECT_EQ(CallsTo(DocSetStatusText_routine.address).size(), 1u) << "the session refused the handshake";
        }
    }
}

TEST_F(SvcrPeerSlotsTest, ConnectCheckByRoleAndPeers) {
    // Role 3 fails; it drops a peer only when there is one.
    for (u32 last : {0u, 2u}) {
        fentest::callLog.calls.clear();
        Fill(kErrorRecord, 8, 0);
        Put8(kCtx + kSvcContextRole, 3);
        Put8(kCtx + kSvcContextLastPeer, last);
        EXPECT_EQ(Call(SvcrPeerConnectCheck_routine, {0x77}).r0, 0u);
        EXPECT_EQ(ErrorPair(), (std::pair{6u, 0xD6u}));
        EXPECT_EQ(CallsTo(ULibHashForEachA_routine.address).size(), last != 0 ? 2u : 1u) << "the fail drops as well";
    }
    // With peers: the member count follows, the pending record goes, the
    // peers time out (a joining station of role 2 keeps its session).
    fentest::callLog.calls.clear();
    Fill(kErrorRecord, 8, 0);
    Plant32(kCtx + kSvcContextSessionState, 7);
    Put8(kCtx + kSvcContextRole, 2);
    Put8(kCtx + kSvcContextLastPeer, 2);
    Plant32(kCtx + kSvcContextNewHost, 9);
    Plant32(kCtx + kSvcContextJoinPending, kPending);
    Put8(kCtx + kSvcContextMemberCount, 7);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcrPeerConnectCheck_routine, {0x77}).r0, 1u);
        watch.ExpectChangesWithin({{kCtx, kCtx + kSvcContextBytes}},
                                  {fentest::At8(kCtx + kSvcContextMemberCount, 2),
                                   fentest::At32(kCtx + kSvcContextNewHost, 0),
                                   fentest::At32(kCtx + kSvcContextJoinPending, 0)});
    }
    EXPECT_EQ(CallsTo(UpMsgEntryFind_routine.address).at(0).r0, kPending);
    EXPECT_EQ(CallOrder(), (std::vector<u32>{UpMsgEntryFind_routine.address, SvcrPeerTimeout_routine.address}));
    EXPECT_EQ(Peek32(kCtx + kSvcContextSessionState), 7u);
    EXPECT_EQ(ErrorPair(), (std::pair{0u, 0u}));
    // Without: state 4 and the connection step.
    fentest::callLog.calls.clear();
    Put8(kCtx + kSvcContextLastPeer, 0);
    EXPECT_EQ(Call(SvcrPeerConnectCheck_routine, {0x77}).r0, 1u) << "the step's result";
    EXPECT_EQ(Peek32(kCtx + kSvcContextSessionState), 4u);
    EXPECT_TRUE(CallOrder().empty());
    EXPECT_EQ(Peek32(kCtx + kSvcContextTimerATick), 0x01230000u) << "the step ran";
}

} // namespace
} // namespace svcr_peer_slots_test
