// Session reset, the candidate choice and the releases on the shared layer-R
// context with layer Q's own routines. Candidates are real glue handles of
// kind 3 (value = the peer id) read by the glue's own routines; their entries
// sit in the held session's real entry table, read by layer Q's look-ups and
// the real keyed value reader. The handshake, the context set-up and the
// status report run for real; the link module's untranslated request and
// list clear are recording doubles. A peer's release closes its socket on
// the real socket layer and IP stack (upmsg_ip_fixture.h).
#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/upper_protocols/server_list/srvlist_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/tests/session_entries.h"
#include "game/overlays/ov00/session_layer_r/peer_session/tests/svcr_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/tests/upmsg_fixture.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/tests/upmsg_ip_fixture.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/upmsg_layout.h"

namespace svcr_reset_test {
namespace {
using namespace svcr_test;

class SvcrResetTest : public WithSessionEntries<SvcrTest> {
protected:
    static constexpr u32 kHandles = 0x02174000, kReqGlobals = 0x02175000, kRequest = 0x02175100, kCaller = 0x02175400,
                         kCheck = 0x02191000, kGuard = 0x02176000, kPerEntry = 0x02191100, kHash = 0x02177000,
                         kWait = 1500, kClasses = 0x0217A000, kUpper = 0x0217A200, kReader = 0x02191200,
                         kErrno = 0x0217A300, kSessionArea = 0x02168000, kLinkRec = 0x02170000,
                         kKindTable = 0x02173000, kQGlobalsFlag = 0x02173800, kRandomState = 0x02173900,
                         kExtraRecord = 0x02173B00, kHandshakeLimit = 3000, kDeadline = 5000;
    struct Candidate {
        u32 id, status, version, limit;
        bool usable = true, third = true;
        const char* versionText = nullptr; // in place of the version's digits
    };
    std::vector<Candidate> candidates_;
    u32 retrySetting_ = 0;

    void SetUp() override {
        SvcrTest::SetUp();
        UseRealLayerQ();
        candidates_.clear();
        Plant32(0x022E2C70, kReqGlobals); // SvcqCallerRecordGet's word
        Plant32(kReqGlobals + kSvcqRequestGlobalsRequest, kRequest);
        Plant32(kRequest + kSvcqRequestCallerRecord, kCaller);
        Plant32(kShFlagsGetMaskPool, 0x1F);
        Plant32(0x022DB7AC, kCheck); // SysgForwardPlainA's target: the handle check
        Plant32(kSvcrCandidateWaitPool, kWait);
        Spy(HookDivU32_routine.address, fentest::UnsignedDivide);
        RemoveRow(SvcrPeerDrop_routine.address); // translated: the real one runs here
        Plant32(kSvcrCandidateVersionKeyPool, 0x02179000);
        Plant32(kSvcrCandidateLimitKeyPool, 0x02179010);
        Plant32(kSvcrCandidateThirdKeyPool, 0x02179020);
        // The keys' texts (game data: any distinct keys do).
        PlantString(0x02179000, "v");
        PlantString(0x02179010, "l");
        PlantString(0x02179020, "x");
        Plant32(kSvcrItemReleaseGuardPool, kGuard);
        Plant32(kGuard, 0);
        Plant32(kSvcrItemReleaseRoutinePool, kPerEntry);
        Put8(kCtx + kSvcContextMemberLimit, 4);
        Fake(kCheck, [this](u32* r) { return CandidateOf(r[0]).usable ? 1u : 0u; });
        // The held session in the holder word, its entries planted by Plant().
        PlantSessionEntries(kHolder, kObject, kSessionArea);
        // The C library's decimal reading (clib_numbers.h).
        PlantClibNumbers(kClasses, kUpper, kErrno, kReader);
        // The handshake's limit; the context set-up's random state (seeded)
        // and the work area's local bit behind its word.
        Plant32(kSvcrHandshakeLimitPool, kHandshakeLimit);
        Plant32(kSvcqRandomStatePool, kRandomState);
        Fill(kRandomState, kSvcqRandomStateBytes, 0);
        Plant32(kRandomState + kSvcqRandomStateState, 0x1234);
        Plant32(kRandomState + kSvcqRandomStateMultiplier, 3);
        Plant32(kSvcqGlobalsPoolFlag44Clear, kQGlobalsFlag);
        Plant32(kQGlobalsFlag + kSvcqGlobalsWorkArea, kWorkArea);
        Put8(kWorkArea + kSvcWorkAreaLocalBit, 7);
        // The status report's link record (closed, nothing queued), its kind
        // table (no kinds) and deadline; the link module's untranslated
        // request (0: sent) and list clear.
        Plant32(kCtx + kSvcContextLinkRecord, kLinkRec);
        Fill(kLinkRec, 0x1000, 0);
        Plant32(kLinkRec + kUslConn + kUlcSocket, ~0u);
        Plant32(kSvcrReportKindTablePool, kKindTable);
        Fill(kKindTable, kSvcrReportKindTableEntries * kSvcrReportKindTableEntryBytes, 0);
        Plant32(kSvcrReportDeadlinePool, kDeadline);
        Plant32(kSvcrReportExtraRecordPool, kExtraRecord);
        Fill(kExtraRecord, 16, 0);
        Fake(UpLinkSendRequest_routine.address, [this](u32*) {
            retrySetting_ = fen::StackArg(3);
            return 0u;
        });
        Spy(UpLinkServerListClear_routine.address);
        for (u32 a : {SvcrSessionFinish_routine.address, kPerEntry}) Spy(a);
    }
    const struct Candidate& CandidateOf(u32 handle) { return candidates_.at((handle - kHandles) / kSysgHandleBytes); }
    // The candidate table: candidate i is handle i, a kind-3 handle whose
    // value is its id, and the session's entry at position i.
    void Plant(std::vector<struct Candidate> list) {
        candidates_ = list;
        PlantSessionEntries(kHolder, kObject, kSessionArea);
        Plant32(kCtx + kSvcContextHandleArray, kHandles);
        Plant32(kCtx + kSvcContextCandidateCount, static_cast<u32>(list.size()));
        for (u32 i = 0; i < list.size(); i++) {
            Plant32(kHandles + kSysgHandleBytes * i + kShWord0, 3u << kShFlagShift);
            Plant32(kHandles + kSysgHandleBytes * i + kShLow, list[i].id);
            Put8(kCtx + kSvcContextCandidates + i, i);
            const struct Candidate& c = list[i];
            std::string text = "/v/" + (c.versionText ? std::string(c.versionText) : std::to_string(c.version)) +
                               "/l/" + std::to_string(c.limit);
            if (c.third) text += "/x/1";
            AddSessionEntry(c.id, c.status, text);
        }
    }
    // The handshake a role-1 station sends the chosen peer over the session:
    // kind 1 with its role, own address and own port.
    Message Handshake(u32 id) { return {kSvcrHandshakeKind, {1, 0x11223344, 0xBEEF}, id, 0}; }
    u32 Request(u32 wait, u32 current, u32 preferred) {
        return Call(SvcrSessionRequestStep_routine, {wait, current, preferred}).r0;
    }
};

TEST_F(SvcrResetTest, RequestStepGoesRoundTheCandidatesFromTheCursor) {
    Put8(kCtx + kSvcContextRole, 1);
    Plant({{0x501, 4, 3, 4}, {0x502, 4, 3, 4}, {0x503, 4, 3, 4}});
    // cursor, try the current first -> chosen
    const std::tuple<u32, u32, u32> cases[] = {
        {0, 0, 0x502}, {0, 1, 0x501}, {2, 0, 0x501}, {2, 1, 0x503}, {1, 0, 0x503}};
    for (auto [cursor, current, chosen] : cases) {
        SCOPED_TRACE(testing::Message() << cursor << " " << current);
        sent_.clear();
        Plant32(kCtx + kSvcContextTimerALimit, 0);
        Put8(kCtx + kSvcContextCandidateCursor, cursor);
        EXPECT_EQ(Request(0, current, 0), 0u) << "the handshake sent";
        EXPECT_EQ(sent_, (std::vector<Message>{Handshake(chosen)}));
        EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId), chosen);
        EXPECT_EQ(Peek32(kCtx + kSvcContextJoinTarget), chosen);
        EXPECT_EQ(Peek32(kCtx + kSvcContextTimerALimit), kHandshakeLimit)
            << "the handshake's wait, not the request's";
        EXPECT_EQ(Peek8(kCtx + kSvcContextCandidateCursor), chosen - 0x501);
    }
    // The handshake's result comes back: a session refusing messages cannot take it.
    sent_.clear();
    Plant32(kObject + kDocSessionState, kDocSessionRefusing);
    Spy(DocSetStatusText_routine.address);
    EXPECT_EQ(Request(0, 0, 0), kSvcrSendBusy);
    EXPECT_TRUE(sent_.empty());
}

TEST_F(SvcrResetTest, RequestStepSkipsCandidatesThatCannotBeJoined) {
    Put8(kCtx + kSvcContextRole, 1);
    struct Case {
        const char* name;
        struct Candidate bad;
    } cases[] = {
        {"unusable handle", {0x501, 4, 3, 4, false}},
        {"status not 4", {0x501, 3, 3, 4}},
        {"version not 3", {0x501, 4, 2, 4}},
        {"other member limit", {0x501, 4, 3, 5}},
        {"no third value", {0x501, 4, 3, 4, true, false}},
        {"already a peer", {kM1, 4, 3, 4}},
        // The signed conversion: out of its range (the unsigned one would wrap it to 3).
        {"version -4294967293", {0x501, 4, 3, 4, true, true, "-4294967293"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent_.clear();
        Plant({c.bad, {0x502, 4, 3, 4}});
        Put8(kCtx + kSvcContextCandidateCursor, 1);
        EXPECT_EQ(Request(0, 0, 0), 0u);
        EXPECT_EQ(sent_, (std::vector<Message>{Handshake(0x502)})) << "the bad one passed over";
    }
    // A version value longer than its 16-byte buffer still reads as 3, and
    // the keys after it are still found: that candidate is joined.
    Plant({{0x502, 4, 2, 4}, {0x501, 4, 3, 4, true, true, "00000000000000000003"}});
    Put8(kCtx + kSvcContextCandidateCursor, 1);
    sent_.clear();
    EXPECT_EQ(Request(0, 0, 0), 0u);
    EXPECT_EQ(sent_, (std::vector<Message>{Handshake(0x501)}));
    // A handle whose value is none (kind 1 gives -1, kind 0 gives 0).
    Plant({{0x501, 4, 3, 4}, {0x502, 4, 3, 4}});
    Plant32(kHandles + kShWord0, 1u << kShFlagShift);
    Plant32(kHandles + kSysgHandleBytes + kShWord0, 0);
    sent_.clear();
    EXPECT_EQ(Request(0, 0, 0), 0u);
    EXPECT_TRUE(sent_.empty());
    EXPECT_EQ(Peek32(kCtx + kSvcContextTimerALimit), kWait);
}

TEST_F(SvcrResetTest, RequestStepArmsTheWaitWhenNoCandidatePasses) {
    Put8(kCtx + kSvcContextRole, 1);
    Plant({{0x501, 4, 2, 4}, {0x502, 4, 2, 4}});
    Through(SvcqSessionEntryCopy_routine.address, &SvcqSessionEntryCopy);
    Plant32(kCtx + kSvcContextTimerB, 1);
    PlantDistinct(kCtx + kSvcContextTimerATick, 8); // an earlier stamp, both words
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Request(0, 0, 0), 0u);
    // The cursor goes round to the candidate after the one it started on.
    ExpectContextChanges(
        watch, {fentest::At32(kCtx + kSvcContextTimerALimit, kWait),
                fentest::At32(kCtx + kSvcContextTimerATick, kNow), fentest::At32(kCtx + kSvcContextTimerATick + 4, 0),
                fentest::At32(kCtx + kSvcContextTimerB, 0), fentest::At8(kCtx + kSvcContextCandidateCursor, 1)});
    EXPECT_TRUE(sent_.empty());
    EXPECT_EQ(CallsTo(SvcqSessionEntryCopy_routine.address).size(), 2u) << "each tried once";
    // No candidates at all; a count with its top bit set is none too.
    for (const u32 count : {0u, 0x80000002u}) {
        fentest::callLog.calls.clear();
        Plant32(kCtx + kSvcContextTimerALimit, 0);
        Plant32(kCtx + kSvcContextCandidateCount, count);
        EXPECT_EQ(Request(0, 0, 0), 0u) << count;
        EXPECT_EQ(Peek32(kCtx + kSvcContextTimerALimit), kWait);
        EXPECT_TRUE(CallsTo(kCheck).empty());
    }
}

TEST_F(SvcrResetTest, PreferredCandidateOnlyArmsTheHandshakeWait) {
    Put8(kCtx + kSvcContextRole, 1);
    Plant({{0x501, 4, 3, 4}, {0x502, 4, 3, 4}});
    // wait flag, preferred id -> only the second timer armed
    const std::tuple<u32, u32, bool> cases[] = {{0, 0x501, true}, {7, 0x999, true}, {0, 0x999, false}};
    for (auto [wait, preferred, armed] : cases) {
        SCOPED_TRACE(testing::Message() << wait << " " << preferred);
        sent_.clear();
        Plant32(kCtx + kSvcContextTimerB, 0), Plant32(kCtx + kSvcContextTimerBTick, 0);
        Plant32(kCtx + kSvcContextPeerId, 0);
        Put8(kCtx + kSvcContextCandidateCursor, 0);
        EXPECT_EQ(Request(wait, 1, preferred), 0u);
        EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId), 0x501u);
        EXPECT_EQ(Peek32(kCtx + kSvcContextTimerB), armed ? 1u : 0u);
        EXPECT_EQ(Peek32(kCtx + kSvcContextTimerBTick), armed ? kNow : 0u);
        EXPECT_EQ(sent_, armed ? std::vector<Message>{} : std::vector<Message>{Handshake(0x501)});
    }
}

TEST_F(SvcrResetTest, SessionResetByRole) {
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcrSessionReset_routine, {0});
        watch.ExpectUnchanged(); // the closing step's double does it all
        EXPECT_EQ(CallOrder(), (std::vector<u32>{SvcrSessionFinish_routine.address})) << "0 closes";
    }

    // The set-up keeps the peer table with 2 (the member count follows the
    // last peer) and clears it with 1; then each role's restart.
    struct Case {
        u32 role, k, state;
        bool completion, request, report;
    } cases[] = {{2, 2, 10, true, false, false}, {3, 2, 1, true, false, false}, {3, 1, 7, true, false, false},
                 {1, 1, 4, false, true, false},  {0, 1, 3, false, false, true}, {1, 2, 7, false, false, false},
                 {0, 2, 7, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "role " << c.role << " k " << c.k);
        TearDown();
        SetUp();
        Set(7, c.role);
        Put8(kCtx + kSvcContextMemberCount, 0);
        Plant32(kCtx + kSvcContextDropId, 0);
        Plant32(kCtx + kSvcContextCompletionArg, 0x80C0C0DE);
        Plant32(kCtx + kSvcContextTimerALimit, 0);
        Call(SvcrSessionReset_routine, {c.k});
        EXPECT_EQ(Peek8(kCtx + kSvcContextRole), c.role) << "the role kept";
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId + 4), c.k == 2 ? kM1 : 0u);
        EXPECT_EQ(Peek8(kCtx + kSvcContextMemberCount), c.k == 2 ? 2u : 0u);
        EXPECT_EQ(Peek8(kWorkArea + kSvcWorkAreaLocalBit), c.k == 2 ? 7u : 0u);
        auto done = CallsTo(kCompletion);
        ASSERT_EQ(done.size(), c.completion ? 1u : 0u);
        if (c.completion) {
            EXPECT_EQ((std::vector<u32>{done[0].r0, done[0].r1, done[0].r2, done[0].r3, done[0].stack[0],
                                        done[0].stack[1]}),
                      (std::vector<u32>{0, 1, 1, 0, 0xFFFFFFFF, 0x80C0C0DE}))
                << "no drop id: 1, and no handle for it";
        }
        EXPECT_EQ(Peek32(kCtx + kSvcContextTimerALimit), c.request ? kWait : 0u) << "the request step ran";
        auto report = CallsTo(UpLinkSendRequest_routine.address);
        ASSERT_EQ(report.size(), c.report ? 1u : 0u);
        if (c.report) {
            EXPECT_EQ((std::vector<u32>{report[0].r0, report[0].r1, report[0].r2, report[0].stack[0],
                                        report[0].stack[2], retrySetting_}),
                      (std::vector<u32>{kLinkRec, 1, 0, kSvcrReportFixedKinds, kSvcrLinkRequestTextBytes,
                                        kSvcrReportRetrySetting}))
                << "the link, the fixed kinds only, the text's room, the retry setting";
            EXPECT_EQ(Peek32(kCtx + kSvcContextReportDeadline), kNow + kDeadline);
            EXPECT_EQ(RecordedError(), (std::pair{0u, 0u})) << "the report's 0 is no failure";
        }
    }
}

TEST_F(SvcrResetTest, ReleasesOfThePeerManager) {
    Plant32(kPeerManager + kUpPeerMgrHash, kHash);
    u32 guardSeen = 0, nested = 0;
    Fill(kHash, 8, 0); // no buckets
    Through(ULibHashForEachA_routine.address, &ULibHashForEachA, [&](u32* r) {
        EXPECT_EQ((std::vector<u32>{r[0], r[1], r[2]}), (std::vector<u32>{kHash, kPerEntry, 0}));
        guardSeen = Peek8(kCtx + kSvcContextReleaseGuard);
        nested = Peek32(kGuard);
    });
    Put8(kCtx + kSvcContextReleaseGuard, 0x5A);
    fentest::MemoryWatch watch = WatchMemory();
    Call(SvcrPeerDrop_routine, {});
    watch.ExpectChanges(
        {fentest::At8(kCtx + kSvcContextReleaseGuard, 0), watch.Kept(kGuard, 4)}); // both guards down again
    // The walk's guard is raised and dropped as a whole word, the context's as a byte.
    watch.ExpectFieldWidths([](u32 a) { return a == kGuard ? 4u : a == kCtx + kSvcContextReleaseGuard ? 1u : 0u; });
    EXPECT_EQ(CallsTo(ULibHashForEachA_routine.address).size(), 1u);
    EXPECT_EQ(guardSeen, 2u);
    EXPECT_EQ(nested, 1u) << "the release guard held during the walk";
    fentest::callLog.calls.clear();
    Plant32(kGuard, 1);
    fentest::MemoryWatch nestedWatch = WatchMemory();
    Call(SvcrItemRelease_routine, {kPeerManager});
    nestedWatch.ExpectUnchanged();
    EXPECT_TRUE(CallsTo(ULibHashForEachA_routine.address).empty()) << "a nested release returns at once";
}

// A peer's release: the socket of the message entry with its key closed on
// the socket layer, once; the entry marked closed.
class SvcrPeerReleaseIpTest : public upmsg_test::UpMsgIpTest {};

TEST_F(SvcrPeerReleaseIpTest, ReleaseClosesTheEntrysSocketOnce) {
    u32 s = 0, e = 0, other = 0, errorAfterSecond = 0;
    Start([&] {
        StartLayer();
        s = DatagramSocket();
        other = DatagramSocket();
        e = AddEntry(0x77, 2, s, ~0u);
        const u32 o = AddEntry(0x78, 2, other, ~0u);
        const std::vector<std::pair<u32, u32>> entries{{e, e + kUpMsgEntryBytes}, {o, o + kUpMsgEntryBytes}};
        const std::vector<fentest::ChangedBytes> closed{fentest::At32(e + kUpMsgEntrySocket, ~0u),
                                                        fentest::At32(e + kUpMsgEntryState, kUpMsgEntryClosed)};
        {
            // The entry's socket word and state only (the socket's own record is the socket layer's).
            fentest::MemoryWatch watch = WatchMemory();
            Call(SvcrPeerRelease_routine.address, {0x77});
            watch.ExpectChangesWithin(entries, closed);
        }
        Wr(kULibState + kUssLastError, ulib_test::kStale);
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(SvcrPeerRelease_routine.address, {0x77});
            watch.ExpectChangesWithin(entries, closed); // stored again as they are
        }
        errorAfterSecond = LastError();
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcrPeerRelease_routine.address, {0x79}); // no entry: nothing
        watch.ExpectChangesWithin(entries, {});
    });
    ASSERT_TRUE(ended);
    EXPECT_NE(Rd16(s + kSockFlags) & kSockFlagClosePosted, 0u) << "the socket layer closed it";
    EXPECT_EQ(Rd16(other + kSockFlags) & kSockFlagClosePosted, 0u) << "the other entry's socket stays open";
    EXPECT_EQ(Rd(e + kUpMsgEntrySocket), ~0u);
    EXPECT_EQ(Rd(e + kUpMsgEntryState), kUpMsgEntryClosed);
    EXPECT_EQ(errorAfterSecond, ulib_test::kStale) << "no socket to close the second time";
}

} // namespace
} // namespace svcr_reset_test
