// Session reset, the candidate choice and the releases on the shared layer-R
// context. Candidates are real glue handles of kind 3 (value = the peer id)
// read by the glue's own routines, their entry texts read by the real keyed
// value reader; the session's entry look-ups, the context set-up and the
// socket close are doubles that follow their own contracts, the hash walk
// and the message module's entry look-up the real ones.
#include "game/overlays/ov00/svcr/tests/svcr_fixture.h"

namespace svcr_reset_test {
namespace {
using namespace svcr_test;

class SvcrResetTest : public SvcrTest {
protected:
    static constexpr u32 kHandles = 0x02174000, kReqGlobals = 0x02175000, kRequest = 0x02175100, kCaller = 0x02175400,
                         kCheck = 0x02191000, kGuard = 0x02176000, kPerEntry = 0x02191100, kHash = 0x02177000,
                         kMsgEntry = 0x02178000, kWait = 1500, kClasses = 0x0217A000, kUpper = 0x0217A200,
                         kReader = 0x02191200, kErrno = 0x0217A300, kMsgArray = 0x02178800;
    struct Candidate {
        u32 id, status, version, limit;
        bool usable = true, third = true;
    };
    std::vector<Candidate> candidates_;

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
        // SvcqEntryLookupB (holder, id, &entry id): 0 and the id's position.
        Fake(SvcqEntryLookupB_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kHolder);
            for (u32 i = 0; i < candidates_.size(); i++)
                if (candidates_[i].id == r[1]) Plant32(r[2], i);
            return 0u;
        });
        // SvcqSessionEntryCopy (holder, entry id, record): the status and the "/v/../l/../x/.." text.
        Fake(SvcqSessionEntryCopy_routine.address, [this](u32* r) {
            const struct Candidate& c = candidates_.at(r[1]);
            Plant32(r[2] + kSvcqSessionEntryRecordStatus, c.status);
            std::string text = "/v/" + std::to_string(c.version) + "/l/" + std::to_string(c.limit);
            if (c.third) text += "/x/1";
            PlantString(r[2] + kSvcqSessionEntryRecordTextA, text);
            return 0u;
        });
        // The C library's decimal reading (clib_numbers.h).
        PlantClibNumbers(kClasses, kUpper, kErrno, kReader);
        Returns(SvcrHandshakeStart_routine.address, 0x44);
        // The socket close goes on into the console's socket layer, which the fixture does not set up.
        for (u32 a : {SvcContextInit_routine.address, SvcrSessionFinish_routine.address, kPerEntry,
                      ULibSockClose_routine.address})
            Spy(a);
        Returns(SvcrPeerReport_routine.address, 0);
    }
    const struct Candidate& CandidateOf(u32 handle) { return candidates_.at((handle - kHandles) / kSysgHandleBytes); }
    // The candidate table: candidate i is handle i, a kind-3 handle whose value is its id.
    void Plant(std::vector<struct Candidate> list) {
        candidates_ = list;
        Plant32(kCtx + kSvcContextHandleArray, kHandles);
        Plant32(kCtx + kSvcContextCandidateCount, static_cast<u32>(list.size()));
        for (u32 i = 0; i < list.size(); i++) {
            Plant32(kHandles + kSysgHandleBytes * i + kShWord0, 3u << kShFlagShift);
            Plant32(kHandles + kSysgHandleBytes * i + kShLow, list[i].id);
            Put8(kCtx + kSvcContextCandidates + i, i);
        }
    }
    u32 Request(u32 wait, u32 current, u32 preferred) {
        return Call(SvcrSessionRequestStep_routine, {wait, current, preferred}).r0;
    }
};

TEST_F(SvcrResetTest, RequestStepGoesRoundTheCandidatesFromTheCursor) {
    Plant({{0x501, 4, 3, 4}, {0x502, 4, 3, 4}, {0x503, 4, 3, 4}});
    // cursor, try the current first -> chosen
    const std::tuple<u32, u32, u32> cases[] = {
        {0, 0, 0x502}, {0, 1, 0x501}, {2, 0, 0x501}, {2, 1, 0x503}, {1, 0, 0x503}};
    for (auto [cursor, current, chosen] : cases) {
        fentest::callLog.calls.clear();
        Put8(kCtx + kSvcContextCandidateCursor, cursor);
        EXPECT_EQ(Request(0, current, 0), 0x44u) << "the handshake's result";
        auto start = CallsTo(SvcrHandshakeStart_routine.address);
        ASSERT_EQ(start.size(), 1u);
        EXPECT_EQ((std::pair{start[0].r0, start[0].r1}), (std::pair{chosen, 0u})) << cursor << " " << current;
        EXPECT_EQ(Peek8(kCtx + kSvcContextCandidateCursor), chosen - 0x501);
    }
}

TEST_F(SvcrResetTest, RequestStepSkipsCandidatesThatCannotBeJoined) {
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fentest::callLog.calls.clear();
        Plant({c.bad, {0x502, 4, 3, 4}});
        Put8(kCtx + kSvcContextCandidateCursor, 1);
        EXPECT_EQ(Request(0, 0, 0), 0x44u);
        EXPECT_EQ(CallsTo(SvcrHandshakeStart_routine.address).at(0).r0, 0x502u) << "the bad one passed over";
    }
    // A handle whose value is none (kind 1 gives -1, kind 0 gives 0).
    Plant({{0x501, 4, 3, 4}, {0x502, 4, 3, 4}});
    Plant32(kHandles + kShWord0, 1u << kShFlagShift);
    Plant32(kHandles + kSysgHandleBytes + kShWord0, 0);
    fentest::callLog.calls.clear();
    EXPECT_EQ(Request(0, 0, 0), 0u);
    EXPECT_TRUE(CallsTo(SvcrHandshakeStart_routine.address).empty());
}

TEST_F(SvcrResetTest, RequestStepArmsTheWaitWhenNoCandidatePasses) {
    Plant({{0x501, 4, 2, 4}, {0x502, 4, 2, 4}});
    Plant32(kCtx + kSvcContextTimerB, 1);
    EXPECT_EQ(Request(0, 0, 0), 0u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextTimerALimit), kWait);
    EXPECT_EQ(Peek32(kCtx + kSvcContextTimerATick), kNow);
    EXPECT_EQ(Peek32(kCtx + kSvcContextTimerB), 0u);
    EXPECT_EQ(CallsTo(SvcqSessionEntryCopy_routine.address).size(), 2u) << "each tried once";
    // No candidates at all.
    fentest::callLog.calls.clear();
    Plant32(kCtx + kSvcContextTimerALimit, 0);
    Plant32(kCtx + kSvcContextCandidateCount, 0);
    EXPECT_EQ(Request(0, 0, 0), 0u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextTimerALimit), kWait);
    EXPECT_TRUE(CallsTo(kCheck).empty());
}

TEST_F(SvcrResetTest, PreferredCandidateOnlyArmsTheHandshakeWait) {
    Plant({{0x501, 4, 3, 4}, {0x502, 4, 3, 4}});
    Request(0, 1, 0x501);
    EXPECT_EQ(CallsTo(SvcrHandshakeStart_routine.address).at(0).r1, 1u) << "preferred";
    fentest::callLog.calls.clear();
    Request(7, 1, 0x999);
    EXPECT_EQ(CallsTo(SvcrHandshakeStart_routine.address).at(0).r1, 7u) << "the caller's flag";
}

TEST_F(SvcrResetTest, SessionResetByRole) {
    Call(SvcrSessionReset_routine, {0});
    EXPECT_EQ(CallOrder(), (std::vector<u32>{SvcrSessionFinish_routine.address})) << "0 closes";

    struct Case {
        u32 role, k;
        bool completion, request, report;
    } cases[] = {{2, 2, true, false, false}, {3, 1, true, false, false},  {1, 1, false, true, false},
                 {0, 1, false, false, true}, {1, 2, false, false, false}, {0, 2, false, false, false}};
    for (const Case& c : cases) {
        fentest::callLog.calls.clear();
        Put8(kCtx + kSvcContextRole, c.role);
        Plant32(kCtx + kSvcContextDropId, 0);
        Plant32(kCtx + kSvcContextCompletionArg, 0xC0DE);
        Plant32(kCtx + kSvcContextTimerALimit, 0);
        Call(SvcrSessionReset_routine, {c.k});
        EXPECT_EQ(CallsTo(SvcContextInit_routine.address).at(0).r0, c.k);
        auto done = CallsTo(kCompletion);
        ASSERT_EQ(done.size(), c.completion ? 1u : 0u) << c.role << " " << c.k;
        if (c.completion) {
            EXPECT_EQ((std::vector<u32>{done[0].r0, done[0].r1, done[0].r2, done[0].r3, done[0].stack[0],
                                        done[0].stack[1]}),
                      (std::vector<u32>{0, 1, 1, 0, 0xFFFFFFFF, 0xC0DE}));
        }
        EXPECT_EQ(Peek32(kCtx + kSvcContextTimerALimit), c.request ? kWait : 0u) << "the request step ran";
        EXPECT_EQ(CallsTo(SvcrPeerReport_routine.address).size(), c.report ? 1u : 0u);
    }
}

TEST_F(SvcrResetTest, ReleasesOfThePeerManagerAndAPeersSocket) {
    Plant32(kPeerManager + kUpPeerMgrHash, kHash);
    u32 guardSeen = 0, nested = 0;
    Fill(kHash, 8, 0); // no buckets
    Through(ULibHashForEachA_routine.address, &ULibHashForEachA, [&](u32* r) {
        EXPECT_EQ((std::vector<u32>{r[0], r[1], r[2]}), (std::vector<u32>{kHash, kPerEntry, 0}));
        guardSeen = Peek8(kCtx + kSvcContextReleaseGuard);
        nested = Peek32(kGuard);
    });
    Call(SvcrPeerDrop_routine, {});
    EXPECT_EQ(CallsTo(ULibHashForEachA_routine.address).size(), 1u);
    EXPECT_EQ(guardSeen, 2u);
    EXPECT_EQ(nested, 1u) << "the release guard held during the walk";
    EXPECT_EQ(Peek8(kCtx + kSvcContextReleaseGuard), 0u);
    EXPECT_EQ(Peek32(kGuard), 0u);
    fentest::callLog.calls.clear();
    Plant32(kGuard, 1);
    Call(SvcrItemRelease_routine, {kPeerManager});
    EXPECT_TRUE(CallsTo(ULibHashForEachA_routine.address).empty()) << "a nested release returns at once";

    // SvcrPeerRelease: the entry's socket closed once, the entry marked closed.
    Plant32(kMsgEntry + kUpMsgEntrySocket, 9);
    Plant32(kMsgEntry + kUpMsgEntryState, 2);
    // The message module's entry list: one entry, keyed 0x77.
    Plant32(kUpMsgList, kMsgArray);
    Fill(kMsgArray, kULibArrayBytes, 0);
    Plant32(kMsgArray + kUlaCount, 1), Plant32(kMsgArray + kUlaCapacity, 1);
    Plant32(kMsgArray + kUlaElementSize, kUpMsgEntryBytes), Plant32(kMsgArray + kUlaData, kMsgEntry);
    Plant32(kMsgEntry + kUpMsgEntryCookie, 0x77);
    Call(SvcrPeerRelease_routine, {0x77});
    EXPECT_EQ(CallsTo(ULibSockClose_routine.address).at(0).r0, 9u);
    EXPECT_EQ(Peek32(kMsgEntry + kUpMsgEntrySocket), 0xFFFFFFFFu);
    EXPECT_EQ(Peek32(kMsgEntry + kUpMsgEntryState), 4u);
    Call(SvcrPeerRelease_routine, {0x77});
    EXPECT_EQ(CallsTo(ULibSockClose_routine.address).size(), 1u) << "no socket the second time";
    Call(SvcrPeerRelease_routine, {0x78});
}

} // namespace
} // namespace svcr_reset_test
