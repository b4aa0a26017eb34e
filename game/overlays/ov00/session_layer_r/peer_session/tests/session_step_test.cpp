// The session message step as a transition table: session state, role and
// message kind -> result, next state and the messages sent back; then the
// kinds one by one. Layers R and Q run for real on the shared layer-R context
// over a started peer manager (connection opens, sends, the join decision over
// the held session's entry table and the handle set, member and list steps,
// join ends, resets with the context set-up, the status report, the silent
// members' drops through layer Q's entry table). Doubles: the channel
// datagram, the direct link's preparation and the session's close
// (untranslated), the link's entry look-up and the candidates' handle check
// behind their words, the completion and event routines the context names.
#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/upper_protocols/server_list/srvlist_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/tests/svcr_real_rig.h"

namespace svcr_session_step_test {
namespace {
using namespace svcr_test;
using fentest::At16;
using fentest::At32;
using fentest::At8;

class SvcSessionStepTest : public SvcrRealRig {
protected:
    static constexpr u32 kSvcqGlobalsRecord = 0x02166800, kSvcqStateGetPool = 0x022E1FD8,
                         kSvcqForward6TargetPool = 0x0230E390, kForward6Target = 0x02191000;
    static constexpr u32 kEvent = 0x02163000, kWords = 0x02169000, kEntry = 0x0216C000, kEntryLookup = 0x0216D000,
                         kRoundHolder = 0x0216E000, kRound = 0x0216F000, kPending = 0x02170000, kBusy = 0x02171000,
                         kHandleCheck = 0x02184400, kSessionArea = 0x021A0000;
    static constexpr u32 kWait = 1500;
    static constexpr u32 kSender = 0x3AA, kSenderAddr = 0x0A0000AA, kSenderPort = 0x5000;
    // The handle set: the sender's handle is index 3.
    static constexpr u32 kSenderHandle = 3;
    u32 qState_ = 5;
    // The manager's release walks its peer table with the release routine and context 0.
    void ExpectReleaseWalk(const char* why = "") {
        auto walks = CallsTo(ULibHashForEachA_routine.address);
        ASSERT_FALSE(walks.empty()) << why;
        EXPECT_EQ((std::vector<u32>{walks[0].r0, walks[0].r1, walks[0].r2}),
                  (std::vector<u32>{PeerHash(), Peek32(kSvcrItemReleaseRoutinePool), 0}))
            << why;
    }

    void SetUp() override {
        SvcrTest::SetUp();
        UseRealLayerQ();
        StartPeerManager();
        PlantContextInit();
        PlantPeerLookup();
        PlantStatusReport();
        // The held session knows the sender.
        PlantSessionEntries(kHolder, kObject, kSessionArea);
        AddSessionEntry(kSender, 0, "");
        PlantHandles({kHost, kM1, kM2, kSender});
        qState_ = 5;
        Plant32(kCtx + kSvcContextEvent, kEvent);
        Plant32(kCtx + kSvcContextEventArg, 0x8E0700E7);
        Plant32(kCtx + kSvcContextJoinTarget, kSender);
        const std::pair<u32, u32> pools[] = {{kSvcrRoundHolderPool, kRoundHolder},
                                             {kSvcrRoundResetHolderPool, kRoundHolder},
                                             {kSvcrRoundRatePool, 64},
                                             {kSvcrSyncRatePool, 64},
                                             {kSvcrJoinBusyRecordPool, kBusy},
                                             {kSvcrLinkResultBasePool, 20000},
                                             {kSvcrCandidateWaitPool, kWait},
                                             {kSvcqForward6TargetPool, kForward6Target},
                                             {kSvcrLinkEntryLookupPool, kEntryLookup}};
        for (auto [pool, value] : pools) Plant32(pool, value);
        Plant32(kRoundHolder, 0);
        Fill(kBusy, 32, 0);
        Plant32(kSvcqStateGetPool, kSvcqGlobalsRecord);
        Plant32(kSvcqGlobalsRecord + kSvcqGlobalsWorkArea, kWorkArea);
        // Layer Q's entry table A (empty) as its slot look-up reaches it too.
        Plant32(0x022E2190, kFindTable); // SvcqTableSlotA's word
        // The link's entry list: its look-up routine behind its word has entry kEntry.
        Returns(kEntryLookup, kEntry);
        Plant32(kCtx + kSvcContextLiterals, kPeerHooks);
        Plant32(0x022E1F18, kSvcqGlobalsRecord); // SvcqStepCheck56's word
        // The candidates' handle check outside layer R (behind the handle
        // forwarder's word): no handle is usable.
        Plant32(kSysgPlainATargetPool, kHandleCheck);
        Returns(kHandleCheck, 0);
        // Untranslated: the direct link's preparation and the session's close.
        Returns(SvcrDirectLinkPrepare_routine.address, 0);
        for (u32 a : {SvcrSessionFinish_routine.address, SvcqSendTimed_routine.address, kForward6Target, kEvent})
            Spy(a);
        Through(SvcrPeerTimeout_routine.address, &SvcrPeerTimeout);
    }
    u32 Step(u32 kind, u32 sender, std::vector<u32> words = {}) {
        Plant32(kWorkArea + kSvcWorkAreaQState, qState_);
        for (u32 i = 0; i < words.size(); i++) Plant32(kWords + 4 * i, words[i]);
        return Call(SvcSessionStep_routine, {kind, sender, kSenderAddr, kSenderPort},
                    {kWords, static_cast<u32>(words.size())})
            .r0;
    }
    // The candidate table: handle index i of the list holds values[i].
    void Candidates(std::vector<u32> values) {
        PlantHandles(values);
        Plant32(kCtx + kSvcContextCandidateCount, static_cast<u32>(values.size()));
        for (u32 i = 0; i < values.size(); i++) Put8(kCtx + kSvcContextCandidates + i, i);
    }
    Message To(u32 kind, std::vector<u32> words, u32 role = 0) const {
        return role == 0 ? Message{kind, words, kSenderAddr, kSenderPort} : Message{kind, words, kSender, 0};
    }
};

// state x role x kind -> result, next state, answers.
TEST_F(SvcSessionStepTest, TransitionTable) {
    struct Case {
        const char* name;
        u32 state, role, kind;
        std::vector<u32> words;
        std::function<void()> plant;
        u32 result, next;
        std::vector<Message> sent;
        bool ignored = false; // the message changes nothing in the context
        u32 sender = 0;       // 0: the host for the host's kinds, else the stranger
    };
    const u32 n = 2;
    const Case cases[] = {
        {"no session", 0, 0, 1, {}, [] {}, 1, 0, {}},
        {"unknown kind 0", 10, 0, 0, {}, [] {}, 1, 10, {}},
        {"unknown kind 20", 10, 0, 20, {}, [] {}, 1, 10, {}},
        {"unknown kind 33", 10, 0, 33, {}, [] {}, 1, 10, {}},
        {"kind 65 is not handled", 10, 0, 65, {}, [] {}, 1, 10, {}},
        {"negative kind", 10, 0, 0xFFFFFFFF, {}, [] {}, 1, 10, {}},
        {"join admitted, role 0",
         3,
         0,
         1,
         {0},
         [&] { Plant32(kCtx + kSvcContextJoinTarget, 0); },
         1,
         11,
         {Message{7, {kSender, 0}, 0xC0A80002, 0xA222}, Message{7, {kSender, 0}, 0xC0A80003, 0xB333},
          To(2, {n, kM1, kM2, 0x11223344, 0xBEEF})}},
        {"join refused: another role",
         3,
         0,
         1,
         {1},
         [&] { Plant32(kCtx + kSvcContextJoinTarget, 0); },
         1,
         3,
         {To(3, {})}},
        {"join not ready", 10, 0, 1, {0}, [] {}, 1, 10, {To(4, {})}},
        {"join crossed, the larger id gives no answer", 3, 0, 1, {0}, [] {}, 1, 3, {}},
        {"join refused, session full, role 2",
         10,
         2,
         11,
         {3, 5, 6},
         [&] { Put8(kCtx + kSvcContextMemberLimit, 2); },
         1,
         10,
         {To(3, {16}, 2)}},
        {"join busy, role 2",
         10,
         2,
         1,
         {3, 5, 6},
         [&] { Put8(kBusy + kSvcrJoinBusyA, 1), Put8(kBusy + kSvcrJoinBusyB, 1); },
         1,
         10,
         {To(19, {}, 2)}},
        {"join from a stranger to the session, role 2",
         10,
         2,
         1,
         {3, 5, 6},
         [&] { PlantSessionEntries(kHolder, kObject, kSessionArea); },
         1,
         10,
         {}},
        {"accepted, role 0: own peers told, direct link",
         4,
         0,
         2,
         {1, kM1, 0x0A0A0A0A, 0x2222},
         [] {},
         1,
         6,
         {Message{10, {2, kSender, kM1}, 0xC0A80002, 0xA222}, Message{10, {2, kSender, kM1}, 0xC0A80003, 0xB333}}},
        {"accepted, role 2: report", 4, 2, 2, {0, 0x0A0A0A0A, 0x2222}, [] {}, 1, 5, {}},
        {"accepted outside state 4", 5, 0, 2, {0, 1, 2}, [] {}, 1, 5, {}, true},
        {"accepted from another peer",
         4,
         0,
         2,
         {0, 1, 2},
         [&] { Plant32(kCtx + kSvcContextJoinTarget, 0x444); },
         1,
         4,
         {}},
        {"refused, full: the session freed", 4, 0, 3, {16}, [] {}, 0, 0, {}},
        {"refused: the next connection step", 4, 0, 3, {}, [] {}, 1, 3, {}},
        // A refusal counts only from the join target while joining.
        {"refused, full, outside state 4", 10, 0, 3, {16}, [] {}, 1, 10, {}, true},
        {"refused, full, from another peer",
         4,
         0,
         3,
         {16},
         [&] { Plant32(kCtx + kSvcContextJoinTarget, kSender + 0x10000); },
         1,
         4,
         {}},
        {"not ready: wait", 4, 0, 4, {}, [&] { Plant32(kCtx + kSvcContextNewHost, 7); }, 1, 4, {}},
        {"not ready: give up", 4, 0, 4, {}, [] {}, 1, 3, {}},
        // Each kind outside its state, role or sender is dropped as it came.
        {"not ready from another peer",
         4,
         0,
         4,
         {},
         [&] { Plant32(kCtx + kSvcContextJoinTarget, 0x444); },
         1,
         4,
         {},
         true},
        {"host change elsewhere", 10, 0, 10, {2, kSender, kM1}, [] {}, 1, 10, {}, true},
        {"new member elsewhere", 10, 0, 7, {0x505}, [] {}, 1, 10, {}, true},
        {"list entry elsewhere", 10, 0, 8, {0x505, 3, 13, 0x0C0C0C0C, 0x4444}, [] {}, 1, 10, {}, true},
        {"list acknowledgement elsewhere", 10, 0, 9, {kM1}, [] {}, 1, 10, {}, true},
        {"not the host: kind 12", 10, 0, 12, {}, [] {}, 1, 10, {}, true, kSender},
        // From a member all the same: only role 1 takes it.
        {"admission acknowledgement, role 0",
         10,
         0,
         32,
         {0},
         [&] { Plant32(kCtx + kSvcContextPeerId + 4, kSender); },
         1,
         10,
         {},
         true},
        {"busy: the session freed", 4, 0, 19, {}, [] {}, 0, 0, {}},
        {"probe from a member", 10, 0, 64, {}, [] {}, 1, 10, {Message{65, {}, kSenderAddr, kSenderPort}}, false, kM2},
        {"probe from a stranger", 10, 0, 64, {}, [] {}, 1, 10, {}, true},
        {"address notice in state 1: the join step to 7",
         1,
         0,
         6,
         {0x0B0B0B0B, 0x3333},
         [&] {
             resolves_["11.11.11.11:13107"] = {0x0B0B0B0B, 0x3333};
         },
         1,
         7,
         {}},
        {"address notice elsewhere", 10, 0, 6, {0x0B0B0B0B, 0x3333}, [] {}, 1, 10, {}, true},
        {"list entry: a new entry", 1, 0, 8, {0x505, 3, 13, 0x0C0C0C0C, 0x4444}, [] {}, 1, 5, {}},
        // The stamped answer names no address: role 0's datagram goes to the
        // parse of an empty address text, 0xFFFFFFFF (no address), port 0.
        {"sync request", 10, 0, 13, {0x777}, [&] { qState_ = 6; }, 1, 8, {Message{14, {}, 0xFFFFFFFF, 0}}},
        {"sync request outside Q state 6", 10, 0, 13, {0x777}, [] {}, 1, 10, {}},
        {"round query, no round", 10, 0, 17, {}, [] {}, 1, 10, {To(18, {0})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        sent_.clear();
        Set(c.state, c.role);
        c.plant();
        const bool fromHost = c.kind == 6 || c.kind == 8 || c.kind == 7 || c.kind == 16 || c.kind == 12;
        const u32 sender = c.sender ? c.sender : fromHost ? kHost : kSender;
        if (c.kind == 6) Plant32(kCtx + kSvcContextAdmitId, sender);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(c.kind, sender, c.words), c.result);
        EXPECT_EQ(State(), c.next);
        EXPECT_EQ(sent_, c.sent);
        if (c.ignored) watch.ExpectChangesWithin({{kCtx, kCtx + kSvcContextBytes}}, {});
        // The join's fields, every store at its field's width.
        const std::pair<u32, u32> fields[] = {{kSvcContextJoinPort, 2},    {kSvcContextJoinRetryCount, 1},
                                              {kSvcContextNewHost, 4},     {kSvcContextTimerB, 4},
                                              {kSvcContextTimerALimit, 4}, {kSvcContextJoinAddress, 4},
                                              {kSvcContextAcked, 4},       {kSvcContextReportTimeout, 4},
                                              {kSvcContextTimeout17, 2},   {kSvcContextJoinTarget, 4}};
        for (const fentest::BusStore& st : watch.Stores())
            for (const auto& [offset, width] : fields)
                if (st.address == kCtx + offset) {
                    EXPECT_EQ(st.width, width) << "the store at context +" << offset;
                }
    }
}

TEST_F(SvcSessionStepTest, JoinRequestAdmittedAnswersWithTheMembersAndOwnAddress) {
    Set(10, 2);
    Plant32(kCtx + kSvcContextAcked, 0x00FF00FF); // bits past 15 too: cleared whole
    Put8(kCtx + kSvcContextFlag25, 0x5A);         // the halfword before the own port: a word read shows
    EXPECT_EQ(Step(11, kSender, {3, 0x0D0D0D0D, 0x00017777}), 1u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId + 12), kSender) << "admitted into slot +20 + 1";
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerAddress + 12), 0x0D0D0D0Du) << "role 2: the address from the words";
    EXPECT_EQ(Peek16(kCtx + kSvcContextPeerPort + 6), 0x7777u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextAcked), 0u);
    auto event = CallsTo(kEvent).at(0);
    EXPECT_EQ((std::pair{event.r0, event.r1}), (std::pair{kSenderHandle, 0x8E0700E7u}))
        << "the sender's handle index";
    EXPECT_EQ(sent_, (std::vector<Message>{Message{7, {kSender, 0}, kM1, 0}, Message{7, {kSender, 0}, kM2, 0},
                                           To(2, {2, kM1, kM2, 0x11223344, 0xBEEF}, 2)}));
    EXPECT_EQ(State(), 11u);

    // A failed notice stops the batch before the answer.
    TearDown();
    SetUp();
    Set(10, 2);
    Fake(DocRelayMessage_routine.address, [this](u32* r) {
        sent_.push_back(Message{static_cast<u8>(String(r[3]).at(0)), {}, r[1], 0});
        return 2u;
    });
    Plant32(kSvcrResultReportBasePool, 30000);
    EXPECT_EQ(Step(1, kSender, {3, 1, 2}), 0u);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].kind, 7u);
    EXPECT_EQ(RecordedError(), (std::pair{9u, 30000u - 2})) << "the text session's status 2 reported";
    EXPECT_EQ(State(), 0u) << "the session freed";
}

TEST_F(SvcSessionStepTest, JoinAcceptedTakesTheHostsAddressIntoSlotZero) {
    Set(4, 0);
    // Words with both halves set, so that each clear is seen whole.
    Plant32(kCtx + kSvcContextNewHost, 0x00050005), Put8(kCtx + kSvcContextJoinRetryCount, 3);
    Plant32(kCtx + kSvcContextTimerALimit, 0x00090009), Plant32(kCtx + kSvcContextTimerB, 0x00010001);
    Returns(SvcrDirectLinkPrepare_routine.address, 2);
    Put8(kCtx + kSvcContextAdmitting, 1), Plant32(kCtx + kSvcContextAdmitId, 0x777);
    {
        // A port with its top bit set: a signed or byte read of it shows.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(2, kSender, {2, 0x501, 0x502, 0x0A0A0A0A, 0xA222}), 0u) << "the link's report of 2 stops";
        // Slot 0 and the join target take the host's address, the join's counters
        // clear, the host's list is kept, the admission closes and the manager's
        // release puts its guard back; the link's failure frees the session.
        ExpectContextChanges(
            watch, {At32(kCtx + kSvcContextPeerAddress, 0x0A0A0A0A), At16(kCtx + kSvcContextPeerPort, 0xA222),
                    At32(kCtx + kSvcContextJoinAddress, 0x0A0A0A0A), At16(kCtx + kSvcContextJoinPort, 0xA222),
                    At32(kCtx + kSvcContextNewHost, 0), At32(kCtx + kSvcContextTimerALimit, 0),
                    At32(kCtx + kSvcContextTimerB, 0), At8(kCtx + kSvcContextJoinRetryCount, 0),
                    At32(kCtx + kSvcContextMemberListCount, 3), At32(kCtx + kSvcContextMemberListHost, kSender),
                    At32(kCtx + kSvcContextMemberListHost + 4, 0x501),
                    At32(kCtx + kSvcContextMemberListHost + 8, 0x502), At32(kCtx + kSvcContextSessionState, 0),
                    At8(kCtx + kSvcContextChannelClose, 1), At8(kCtx + kSvcContextAdmitting, 0),
                    At32(kCtx + kSvcContextAdmitId, 0), watch.Kept(kCtx + kSvcContextReleaseGuard, 1)});
    }
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerAddress), 0x0A0A0A0Au);
    EXPECT_EQ(Peek16(kCtx + kSvcContextPeerPort), 0xA222u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextJoinAddress), 0x0A0A0A0Au);
    EXPECT_EQ(Peek16(kCtx + kSvcContextJoinPort), 0xA222u);
    for (u32 at : {kSvcContextNewHost, kSvcContextTimerALimit, kSvcContextTimerB}) EXPECT_EQ(Peek32(kCtx + at), 0u);
    EXPECT_EQ(Peek8(kCtx + kSvcContextJoinRetryCount), 0u);
    // Own members first: the host's list kept and sent on to them (kind 10), the peer manager released.
    EXPECT_EQ(Peek32(kCtx + kSvcContextMemberListCount), 3u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextMemberListHost), kSender);
    const std::vector<u32> list = {3, kSender, 0x501, 0x502};
    EXPECT_EQ(sent_,
              (std::vector<Message>{Message{10, list, 0xC0A80002, 0xA222}, Message{10, list, 0xC0A80003, 0xB333}}));
    ExpectReleaseWalk();
    auto entry = CallsTo(kEntryLookup).at(0);
    EXPECT_EQ((std::pair{entry.r0, entry.r1}), (std::pair{kLink + kSvcrLinkEntries, 0u})) << "the link's first entry";
    auto prepare = CallsTo(SvcrDirectLinkPrepare_routine.address).at(0);
    EXPECT_EQ((std::vector<u32>{prepare.r0, prepare.r1, prepare.r2}), (std::vector<u32>{0, 0, kEntry}));
    EXPECT_EQ(RecordedError(), (std::pair{6u, 20000u - 50})) << "the link result 2 reported";

    // Role 1 with a member that is no candidate: the link closes and the next candidate is tried.
    sent_.clear();
    Set(4, 1);
    Plant32(kCtx + kSvcContextJoinTarget, kSender);
    Candidates({0x502});
    EXPECT_EQ(Step(2, kSender, {2, 0x502, 0x501, 0x0A0A0A0A, 0x2222}), 1u);
    EXPECT_EQ(sent_, (std::vector<Message>{Message{5, {}, kSender, 0}})) << "the join cancelled towards the host";
    EXPECT_EQ(Peek32(kCtx + kSvcContextJoinTarget), 0u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextTimerALimit), kWait) << "the next candidate tried: none left, the wait armed";
    EXPECT_EQ(State(), 4u);

    // Role 1 whose candidates are all in the host's list: the list is kept
    // for its own members and the join to the host goes on (state 5, report).
    TearDown();
    SetUp();
    sent_.clear();
    Set(4, 1);
    Plant32(kCtx + kSvcContextJoinTarget, kSender);
    Candidates({0x502, 0x501});
    Plant32(kCtx + kSvcContextMemberListCount, 0xDEAD), Plant32(kCtx + kSvcContextMemberListHost, 0xBEEF);
    EXPECT_EQ(Step(2, kSender, {2, 0x502, 0x501, 0x0A0A0A0A, 0x2222}), 1u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextMemberListCount), 3u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextMemberListHost), kSender);
    EXPECT_TRUE(sent_.empty()) << "no cancel";
    EXPECT_EQ(requests_, (std::vector<Request>{{FixedKinds(), JoinText(kSender)}}));
    EXPECT_EQ(State(), 5u);

    // The same, but the cancel's send fails: the batch ends, no next candidate is tried.
    TearDown();
    SetUp();
    sent_.clear();
    Set(4, 1);
    Plant32(kCtx + kSvcContextJoinTarget, kSender);
    Candidates({0x502});
    Fake(DocRelayMessage_routine.address, [this](u32* r) {
        sent_.push_back(Message{static_cast<u8>(String(r[3]).at(0)), {}, r[1], 0});
        return 2u;
    });
    Plant32(kSvcrResultReportBasePool, 30000);
    EXPECT_EQ(Step(2, kSender, {2, 0x502, 0x501, 0x0A0A0A0A, 0x2222}), 0u);
    EXPECT_EQ(sent_, (std::vector<Message>{Message{5, {}, kSender, 0}}));
    EXPECT_EQ(RecordedError(), (std::pair{9u, 30000u - 2}));
    EXPECT_NE(Peek32(kCtx + kSvcContextTimerALimit), kWait) << "no wait armed for a next candidate";
    EXPECT_EQ(State(), 0u);
}

TEST_F(SvcSessionStepTest, NotReadyCountsAttemptsUntilTheSeventeenthGivesUp) {
    Set(4, 0);
    // A new host's id with its low halfword 0: it is read, and cleared, whole.
    Plant32(kCtx + kSvcContextNewHost, 0x00010000);
    Plant32(kCtx + kSvcContextTimerB, 0x5A5A5A5A); // armed as a whole word of 1
    // Earlier stamps, both words of each.
    PlantDistinct(kCtx + kSvcContextTimerBTick, 8);
    PlantDistinct(kCtx + kSvcContextTimerATick, 8, 1);
    for (u32 i = 0; i < 16; i++) {
        SCOPED_TRACE(i);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(4, kSender), 1u);
        // Stamped, counted, and the second timer armed anew; nothing else.
        ExpectContextChanges(
            watch,
            {fentest::At32(kCtx + kSvcContextTimerATick, kNow), fentest::At32(kCtx + kSvcContextTimerATick + 4, 0),
             fentest::At8(kCtx + kSvcContextJoinRetryCount, i + 1), fentest::At32(kCtx + kSvcContextTimerB, 1),
             fentest::At32(kCtx + kSvcContextTimerBTick, kNow), fentest::At32(kCtx + kSvcContextTimerBTick + 4, 0)});
    }
    Plant32(kCtx + kSvcContextReportTimeout, 0xA5A5A5A5);
    Put8(kCtx + kSvcContextFlag422, 1);
    {
        // The count's clear is a byte: the flag in the halfword it shares stays.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(4, kSender), 1u);
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            if (a == kCtx + kSvcContextJoinRetryCount || a == kCtx + kSvcContextFlag422) return 1;
            return a == kCtx + kSvcContextNewHost || a == kCtx + kSvcContextReportTimeout ? 4 : 0;
        });
    }
    EXPECT_EQ(State(), 3u) << "role 0 gives up: state 3 with the report time-out";
    EXPECT_EQ(Peek32(kCtx + kSvcContextNewHost), 0u);
    EXPECT_EQ(Peek8(kCtx + kSvcContextJoinRetryCount), 0u);
    EXPECT_EQ(Peek8(kCtx + kSvcContextFlag422), 1u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextReportTimeout), 1u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextReportTick), kNow);
    EXPECT_EQ(Peek32(kCtx + kSvcContextTimerATick), kNow);

    // Role 3 always waits and does not count; role 1 gives up through the request step.
    Set(4, 3);
    Step(4, kSender);
    EXPECT_EQ(Peek8(kCtx + kSvcContextJoinRetryCount), 0u);
    EXPECT_EQ(State(), 4u);
    Set(4, 1);
    Step(4, kSender);
    EXPECT_EQ(Peek32(kCtx + kSvcContextTimerALimit), kWait) << "role 1 gives up through the request step";
}

TEST_F(SvcSessionStepTest, RefusedAndBusyEndTheJoinWithTheirCodes) {
    Set(4, 1);
    EXPECT_EQ(Step(3, kSender, {16}), 0u);
    EXPECT_EQ(RecordedError(), (std::pair{13u, 0u}));
    EXPECT_EQ(State(), 0u) << "the session freed";
    Set(4, 1);
    EXPECT_EQ(Step(19, kSender), 0u);
    EXPECT_EQ(RecordedError(), (std::pair{12u, 0u}));
}

TEST_F(SvcSessionStepTest, AddressNoticeStartsTheCycleTowardsTheSender) {
    Set(11, 0);
    Plant32(kCtx + kSvcContextAdmitId, kSender);
    Put8(kCtx + kSvcrLastSentKind, 6);
    Put8(kCtx + kSvcrLastSentResends, 2);   // beside the kind: a wide store shows
    Put8(kCtx + kSvcContextJoinRetries, 2); // beside the join record
    Plant32(kCtx + kSvcContextState7Tick, 0x00050005), Plant32(kCtx + kSvcContextState7Tick + 4, 0x12345678);
    // The slot holds another id whose low halfword is the sender's: compared whole, it is replaced.
    Plant32(kCtx + kSvcContextPeerId + 4 * 3, kSender | 0x00010000);
    resolves_["11.11.11.11:13398"] = {0x0B0B0B0B, 0x3456};
    EXPECT_EQ(Step(6, kSender, {0x0B0B0B0B, 0x00013456}), 1u);
    EXPECT_EQ(Peek8(kCtx + kSvcrLastSentKind), kSvcrLastSentNone);
    EXPECT_EQ(Peek8(kCtx + kSvcrLastSentResends), 2u) << "the kind alone";
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId + 4 * 3), kSender) << "slot +13 + 1";
    EXPECT_EQ(Peek8(kCtx + kSvcContextJoinRecord), 1u);
    EXPECT_EQ(Peek8(kCtx + kSvcContextJoinRetries), 2u) << "the join record's byte alone";
    // The join step: the address recorded at the new +20 (its port back in host order), state 12.
    EXPECT_EQ(Peek8(kCtx + kSvcContextMemberCount), 3u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerFromAddress + 12), 0x0B0B0B0Bu);
    EXPECT_EQ(Peek16(kCtx + kSvcContextPeerFromPort + 6), 0x3456u);
    EXPECT_EQ(State(), 12u);
    // The peer manager holds the connection towards the sender, its hello sent.
    const u32 e = Lookup(0x0B0B0B0B, 0x3456);
    ASSERT_NE(e, 0u);
    EXPECT_EQ(Peek32(e + kUpPeerEntryState), kUpPeerStateHelloSent);
    EXPECT_EQ(hellos_.size(), 1u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextState7Tick), 0u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextState7Tick + 4), 0u) << "both words of the stamp";
    // From a peer other than the one being admitted (in state 11 again, the
    // admitted id differing from the sender's past its low halfword only): nothing.
    for (u32 sender : {kM1, kSender}) {
        SCOPED_TRACE(sender);
        Set(11, 0);
        Plant32(kCtx + kSvcContextAdmitId, kSender | 0x00010000);
        Put8(kCtx + kSvcrLastSentKind, 6);
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(6, sender, {0x0B0B0B0B, 0x00013456}), 1u);
        watch.ExpectChanges({});
        EXPECT_TRUE(CallsTo(UpPeerResolveServer_routine.address).empty());
        EXPECT_EQ(hellos_.size(), 1u);
        EXPECT_EQ(State(), 11u);
    }
}

TEST_F(SvcSessionStepTest, NewMemberAndListEntries) {
    // Member ids past a halfword: stored whole.
    constexpr u32 kMember = 0x00010606, kEntryId = 0x00020505;
    Set(1, 1);
    Candidates({kMember});
    EXPECT_EQ(Step(7, kHost, {kMember, 0x115}), 1u);
    EXPECT_EQ(sent_, (std::vector<Message>{Message{32, {1}, kHost, 0}}))
        << "role 1 tells whether it knows the member";
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId + 4 * 3), kMember) << "slot +20 + 1";
    EXPECT_EQ(Peek8(kCtx + kSvcContextPeerBit + 3), 0x15u);
    ExpectCallsTo(SvcqSendTimed_routine, {{kChannel}});
    auto events = CallsTo(kEvent);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ((std::pair{events[0].r0, events[0].r1}), (std::pair{0u, 0x8E0700E7u}))
        << "the new member's handle index";

    // Entry of this station itself: the list is complete for it; back in
    // state 1 with the probe count and the drop id cleared, the link reset.
    sent_.clear();
    Set(1, 0);
    Put8(kCtx + kSvcContextRetries1, 3);
    Plant32(kCtx + kSvcContextDropId, 0x10A50055);
    EXPECT_EQ(Step(8, kHost, {0, 4, 21, 0, 0}), 1u);
    EXPECT_EQ(Peek8(kCtx + kSvcContextPeerBit + 4), 21u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId + 16), kOwn);
    EXPECT_EQ(Peek8(kCtx + kSvcContextRetries1), 0u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextState1Tick), kNow);
    EXPECT_EQ(Peek32(kCtx + kSvcContextDropId), 0u);
    EXPECT_EQ(Peek32(kLink + kUslConn + kUlcState), kUlcClosed);
    EXPECT_TRUE(sent_.empty());
    EXPECT_EQ(State(), 1u);

    // The entry already held in slot +13 - 1 is acknowledged to slot 0's address.
    EXPECT_EQ(Step(8, kHost, {kM1, 1, 11, 0, 0}), 1u);
    EXPECT_EQ(sent_, (std::vector<Message>{Message{9, {kM1}, 0xC0A80001, 0x9111}}));
    EXPECT_EQ(State(), 1u);

    // A new entry is stored and reported.
    sent_.clear();
    Plant32(kCtx + kSvcContextTimerB, 0x9ABCDEF1);
    Plant32(kCtx + kSvcContextTimerALimit, 0x12345678);
    EXPECT_EQ(Step(8, kHost, {kEntryId, 3, 13, 0x0C0C0C0C, 0x4444}), 1u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId + 12), kEntryId);
    EXPECT_EQ(Peek8(kCtx + kSvcContextPeerBit + 3), 13u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerAddress + 12), 0x0C0C0C0Cu);
    EXPECT_EQ(Peek16(kCtx + kSvcContextPeerPort + 6), 0x4444u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextJoinAddress), 0x0C0C0C0Cu);
    EXPECT_EQ(State(), 5u);
    EXPECT_EQ(requests_, (std::vector<Request>{{FixedKinds(), JoinText(kEntryId)}}))
        << "state 5: the new entry's join text";
    EXPECT_EQ(Peek32(kCtx + kSvcContextJoinTarget), kEntryId);
    EXPECT_EQ(Peek32(kCtx + kSvcContextTimerB), 0u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextTimerALimit), 0u);

    // Role 1's answer about the new member fails: the batch ends before the
    // member is stored, the channel sent to or the event raised.
    TearDown();
    SetUp();
    sent_.clear();
    Set(1, 1);
    Candidates({0x606});
    Fake(DocRelayMessage_routine.address, [this](u32* r) {
        sent_.push_back(Message{static_cast<u8>(String(r[3]).at(0)), {}, r[1], 0});
        return 2u;
    });
    Plant32(kSvcrResultReportBasePool, 30000);
    const u32 slot = Peek32(kCtx + kSvcContextPeerId + 4 * 3), bit = Peek8(kCtx + kSvcContextPeerBit + 3);
    EXPECT_EQ(Step(7, kHost, {0x606, 0x115}), 0u);
    EXPECT_EQ(sent_, (std::vector<Message>{Message{32, {}, kHost, 0}}));
    EXPECT_EQ(RecordedError(), (std::pair{9u, 30000u - 2}));
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId + 4 * 3), slot);
    EXPECT_EQ(Peek8(kCtx + kSvcContextPeerBit + 3), bit);
    EXPECT_TRUE(CallsTo(SvcqSendTimed_routine.address).empty());
    EXPECT_TRUE(CallsTo(kEvent).empty());

    // Without an event routine the member is stored and no handle is looked up for it.
    TearDown();
    SetUp();
    sent_.clear();
    Set(1, 1);
    Candidates({0x606});
    Plant32(kCtx + kSvcContextEvent, 0);
    Through(SvcqHandleIndexOf_routine.address, &SvcqHandleIndexOf);
    EXPECT_EQ(Step(7, kHost, {0x606, 0x115}), 1u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId + 4 * 3), 0x606u);
    EXPECT_EQ(Peek8(kCtx + kSvcContextPeerBit + 3), 0x15u);
    EXPECT_TRUE(CallsTo(SvcqHandleIndexOf_routine.address).empty());
    EXPECT_TRUE(CallsTo(kEvent).empty());
}

TEST_F(SvcSessionStepTest, ListAcknowledgementAdvancesTheDistribution) {
    // A third member, the newest peer, receives the list entry by entry.
    Set(13, 0);
    Put8(kCtx + kSvcContextLastPeer, 3);
    Plant32(kCtx + kSvcContextPeerId + 12, 0x203);
    Plant32(kCtx + kSvcContextPeerAddress + 12, 0xC0A80004);
    Put16(kCtx + kSvcContextPeerPort + 6, 0x4444);
    Put8(kCtx + kSvcContextPeerBit + 3, 13);
    Put8(kCtx + kSvcContextListIndex, 0);
    Put8(kCtx + kSvcContextCandidateCursor, 1); // the index's halfword partner
    EXPECT_EQ(Step(9, kM1, {kM2}), 1u) << "not the entry of slot +420 + 1";
    EXPECT_TRUE(sent_.empty());
    EXPECT_EQ(Peek8(kCtx + kSvcContextListIndex), 0u);
    // Entry 1 acknowledged: entry 2 goes out (id, index, bit, address, port).
    EXPECT_EQ(Step(9, kM1, {kM1}), 1u);
    EXPECT_EQ(Peek8(kCtx + kSvcContextListIndex), 1u);
    EXPECT_EQ(Peek8(kCtx + kSvcContextCandidateCursor), 1u) << "the index's byte alone";
    EXPECT_EQ(sent_, (std::vector<Message>{Message{8, {kM2, 2, 12, 0xC0A80003, 0xB333}, 0xC0A80004, 0x4444}}));
    EXPECT_EQ(State(), 13u);
    // Entry 2 acknowledged: the list's end (no id, the count, the newest
    // peer's bit); role 0 waits for the report in state 3.
    sent_.clear();
    EXPECT_EQ(Step(9, kM1, {kM2}), 1u);
    EXPECT_EQ(sent_, (std::vector<Message>{Message{8, {0, 3, 13}, 0xC0A80004, 0x4444}}));
    EXPECT_EQ(Peek8(kCtx + kSvcContextListIndex), 0u);
    EXPECT_EQ(State(), 3u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextReportTimeout), 2u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextReportTick), kNow);
    ExpectCallsTo(SvcqSendTimed_routine, {{kChannel}});
}

TEST_F(SvcSessionStepTest, SilentPeersAndRoundAnswers) {
    // The members' connection entries in layer Q's table A, by bit number.
    constexpr u32 kConns = 0x02181000;
    for (u32 bit : {11u, 12u}) {
        const u32 conn = kConns + (bit - 10) * 0x100, desc = conn + 0x80;
        Fill(conn, 0x100, 0);
        Plant32(conn + kSvcqEntrySlotRecordWord, desc);
        Put8(desc + kSvcqEntryBBit, bit);
        Plant32(kFindTable + 4 * (bit - 5), conn);
    }
    Set(10, 0);
    EXPECT_EQ(Step(16, kHost, {kM2, 0x777, kM1}), 1u);
    auto drops = CallsTo(kForward6Target);
    ASSERT_EQ(drops.size(), 2u) << "the unknown id skipped";
    EXPECT_EQ((std::vector<u32>{drops[0].r0, drops[0].r1, drops[1].r0, drops[1].r1}),
              (std::vector<u32>{kConns + 0x200, 1, kConns + 0x100, 1}))
        << "the silent members' connections dropped, kM2's first";

    Plant32(kRoundHolder, kRound);
    Fill(kRound, 24, 0);
    // Peers on bits past 15 answered and ran out before: the masks are whole words.
    Plant32(kRound + kSvcrRoundAnswered, 1u << 22), Plant32(kRound + kSvcrRoundRunOut, 1u << 21);
    Set(19, 0);
    {
        // A member's bit ORed into the low half leaves the upper half as it was: only the width shows.
        fentest::MemoryWatch watch = WatchMemory();
        Step(18, kM1, {0});
        Step(18, kM2, {1});
        Step(18, 0x777, {1});
        watch.ExpectFieldWidths(
            [](u32 a) { return a == kRound + kSvcrRoundAnswered || a == kRound + kSvcrRoundRunOut ? 4u : 0u; });
    }
    EXPECT_EQ(Peek32(kRound + kSvcrRoundAnswered), 1u << 22 | 1u << 11 | 1u << 12);
    EXPECT_EQ(Peek32(kRound + kSvcrRoundRunOut), 1u << 21 | 1u << 12);
    Set(10, 0);
    Step(18, kM1, {1});
    EXPECT_EQ(Peek32(kRound + kSvcrRoundRunOut), 1u << 21 | 1u << 12) << "only in state 19";

    // Round query: 1 from the moment the elapsed time equals the time-out.
    Put8(kRound + kSvcrRoundEnabled, 1);
    Plant32(kRound + kSvcrRoundTimeout, 0x10064); // past a halfword: compared whole
    const std::pair<u32, u32> queries[] = {{0x10063, 0}, {0x10064, 1}, {0x20000, 1}, {0x64, 0}};
    for (auto [ms, v] : queries) {
        sent_.clear();
        Plant32(kRound + kSvcrRoundStart, kNow - ms);
        EXPECT_EQ(Step(17, kSender), 1u);
        EXPECT_EQ(sent_, (std::vector<Message>{To(18, {v})})) << ms;
    }
    sent_.clear();
    Put8(kRound + kSvcrRoundEnabled, 0);
    Step(17, kSender);
    EXPECT_EQ(sent_, (std::vector<Message>{To(18, {0})})) << "disabled";
}

TEST_F(SvcSessionStepTest, SyncAnswersRaiseTheSlackAndEndWithAllAnswers) {
    // Role 2 sends by peer id: the stamped messages show whom they reach.
    qState_ = 6;
    Set(14, 2);
    // The members' bits in the context's mask, past the low halfword; the own bit 0 does not count.
    Put8(kCtx + kSvcContextPeerBit + 1, 17), Put8(kCtx + kSvcContextPeerBit + 2, 18);
    Plant32(kCtx + kSvcContextBitMask, 1u << 17 | 1u << 18 | 1u);
    Put16(kCtx + kSvcContextTimeout15, 0x8105);
    Put16(kCtx + kSvcContextTimeout17, 0x7A7A); // the other half of its word: a word read of the limit shows
    // 1000 ms round trip: half less 300 is 200, below 0x8105 (a halfword past
    // its sign), no change; 1912 ms: 656 (0x290) > 0x105.
    Plant32(kCtx + kSvcContextPhaseBTick, kNow - 1000);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(14, kM1), 1u);
        watch.ExpectFieldWidths([](u32 a) { return a == kCtx + kSvcContextAnswered14 ? 4u : 0u; });
    }
    EXPECT_EQ(Peek16(kCtx + kSvcContextTimeout15), 0x8105u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextAnswered14), 1u << 17);
    EXPECT_EQ(State(), 14u);
    Put16(kCtx + kSvcContextTimeout15, 0x0105);
    Plant32(kCtx + kSvcContextPhaseBTick, kNow - 1912);
    EXPECT_EQ(Step(14, kM2), 1u);
    EXPECT_EQ(Peek16(kCtx + kSvcContextTimeout15), 0x0290u);
    EXPECT_EQ(sent_, (std::vector<Message>{Message{15, {}, kM1, 0}, Message{15, {}, kM2, 0}}))
        << "kind 15 to every member";
    EXPECT_EQ(Peek32(kCtx + kSvcContextPhaseBTick), kNow) << "stamped";
    EXPECT_EQ(State(), 15u);

    // Kind 15 resets a session in state 8 for another round: the context set
    // up again keeping the peer table (role 2: state 10) and the completion told.
    sent_.clear();
    Set(8, 2);
    Put8(kCtx + kSvcContextMemberCount, 0);
    EXPECT_EQ(Step(15, kM1), 1u);
    EXPECT_EQ(State(), 10u);
    EXPECT_EQ(Peek16(kCtx + kSvcContextTimeout15), 0u);
    EXPECT_EQ(Peek8(kCtx + kSvcContextMemberCount), 2u) << "the members kept";
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId + 8), kM2);
    auto completion = CallsTo(kCompletion);
    ASSERT_EQ(completion.size(), 1u);
    EXPECT_EQ((std::vector<u32>{completion[0].r0, completion[0].r1, completion[0].r2, completion[0].r3,
                                completion[0].stack[0]}),
              (std::vector<u32>{0, 1, 1, 0, 0xFFFFFFFF}))
        << "no peer dropped: flag 1, no handle";
    // Outside state 8 kind 15 resets nothing: no store, no completion.
    fentest::callLog.calls.clear();
    Set(10, 2);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(15, kM1), 1u);
        watch.ExpectUnchanged();
    }
    EXPECT_TRUE(CallsTo(kCompletion).empty());
    EXPECT_EQ(State(), 10u);

    // Outside state 14 a kind-14 answer is answered with 15; a failed send
    // is reported (the text session's status 2) and frees the session.
    Set(10, 2);
    Fake(DocRelayMessage_routine.address, [this](u32* r) {
        sent_.push_back(Message{static_cast<u8>(String(r[3]).at(0)), {}, r[1], 0});
        return 2u;
    });
    Plant32(kSvcrResultReportBasePool, 30000);
    EXPECT_EQ(Step(14, kM1), 0u) << "the send failed";
    EXPECT_EQ(sent_, (std::vector<Message>{Message{15, {}, kM1, 0}}));
    EXPECT_EQ(RecordedError(), (std::pair{9u, 30000u - 2}));
    EXPECT_EQ(State(), 0u);

    // The last answer in, but kind 15 to the first member fails: the round
    // stops there, the second member is not sent to and state 15 is not set.
    TearDown();
    SetUp();
    sent_.clear();
    qState_ = 6;
    Set(14, 2);
    Plant32(kCtx + kSvcContextBitMask, 1u << 11 | 1u << 12 | 1u);
    Plant32(kCtx + kSvcContextAnswered14, 1u << 12);
    Plant32(kCtx + kSvcContextPhaseBTick, kNow - 600);
    Fake(DocRelayMessage_routine.address, [this](u32* r) {
        sent_.push_back(Message{static_cast<u8>(String(r[3]).at(0)), {}, r[1], 0});
        return 2u;
    });
    Plant32(kSvcrResultReportBasePool, 30000);
    EXPECT_EQ(Step(14, kM1), 0u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextAnswered14), 1u << 11 | 1u << 12);
    EXPECT_EQ(sent_, (std::vector<Message>{Message{15, {}, kM1, 0}}));
    EXPECT_EQ(RecordedError(), (std::pair{9u, 30000u - 2}));
    EXPECT_EQ(State(), 0u) << "freed by the failed send, not moved to 15";

    // The slack's edges: half the round trip must pass 300, and its excess
    // must pass the kept value; an equal excess is not stored again. The
    // excess is compared whole and kept in its low 16 bits: 0x10000 passes 0xFFFF.
    struct Slack {
        u32 elapsed, before;
        bool stored;
    } const slacks[] = {{600, 0, false},   {601, 0, false},  {602, 0, true},         {798, 100, false},
                        {800, 100, false}, {802, 100, true}, {0x20258, 0xFFFF, true}};
    for (const Slack& c : slacks) {
        SCOPED_TRACE(c.elapsed);
        TearDown();
        SetUp();
        qState_ = 6;
        Set(14, 2);
        Plant32(kCtx + kSvcContextBitMask, 1u << 11 | 1u << 12 | 1u);
        Plant32(kCtx + kSvcContextAnswered14, 0);
        Put16(kCtx + kSvcContextTimeout15, c.before);
        Plant32(kCtx + kSvcContextPhaseBTick, kNow - c.elapsed);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(14, kM1), 1u);
        u32 stores = 0;
        for (const fentest::BusStore& st : watch.Stores())
            if (st.address == kCtx + kSvcContextTimeout15) stores++;
        EXPECT_EQ(stores, c.stored ? 1u : 0u);
        EXPECT_EQ(Peek16(kCtx + kSvcContextTimeout15), c.stored ? (c.elapsed / 2 - 300) & 0xFFFF : c.before);
        EXPECT_EQ(State(), 14u) << "one answer of two";
    }
}

TEST_F(SvcSessionStepTest, AdmissionAcknowledgements) {
    Set(11, 1);
    Plant32(kCtx + kSvcContextAcked, 1u << 22); // a peer on bit 22 acknowledged before
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(32, kM2, {1}), 1u);
        watch.ExpectFieldWidths([](u32 a) { return a == kCtx + kSvcContextAcked ? 4u : 0u; });
    }
    EXPECT_EQ(Peek32(kCtx + kSvcContextAcked), 1u << 22 | 1u << 12);
    EXPECT_EQ(Step(32, kHost, {0}), 1u) << "slot 0, the host, is no member";
    EXPECT_EQ(Step(32, 0x777, {0}), 1u) << "not a member";
    EXPECT_TRUE(CallsTo(SvcrPeerTimeout_routine.address).empty());
    Plant32(kCtx + kSvcContextJoinPending, kPending);
    Put8(kCtx + kSvcContextAdmitting, 1);
    Plant32(kCtx + kSvcContextAdmitId, kSender);
    Plant32(kCtx + kSvcContextPeerId + 12, kSender);
    EXPECT_EQ(Step(32, kM1, {0}), 1u);
    ASSERT_EQ(CallsTo(SvcrPeerTimeout_routine.address).size(), 1u);
    // Role 1: the peers timed out, a new start: the context set up again
    // keeping the role (state 4, the peer table wiped) and the next candidate
    // asked for: none, so the wait is armed.
    EXPECT_EQ(State(), 4u);
    EXPECT_EQ(Peek8(kCtx + kSvcContextLastPeer), 0u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId + 4), 0u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextTimerALimit), kWait);
    EXPECT_EQ(sent_, (std::vector<Message>{Message{12, {0}, kSender, 0}})) << "the admission withdrawn";
    EXPECT_EQ(Peek8(kCtx + kSvcContextAdmitting), 0u);
    ExpectCallsTo(UpMsgEntryFind_routine, {{kPending}}); // the held peer released
    EXPECT_EQ(Peek32(kCtx + kSvcContextJoinPending), 0u);
    fentest::callLog.calls.clear();
    Put8(kCtx + kSvcContextFlag422, 1);
    EXPECT_EQ(Step(32, kM1, {0}), 1u);
    EXPECT_TRUE(CallsTo(SvcrPeerTimeout_routine.address).empty()) << "this station takes no part";

    // A failed withdrawal ends the batch: the held peer kept, no time-out.
    TearDown();
    SetUp();
    sent_.clear();
    Set(11, 1);
    Plant32(kCtx + kSvcContextJoinPending, kPending);
    Put8(kCtx + kSvcContextAdmitting, 1);
    Plant32(kCtx + kSvcContextAdmitId, kSender);
    Plant32(kCtx + kSvcContextPeerId + 12, kSender);
    Fake(DocRelayMessage_routine.address, [this](u32* r) {
        sent_.push_back(Message{static_cast<u8>(String(r[3]).at(0)), {}, r[1], 0});
        return 2u;
    });
    Plant32(kSvcrResultReportBasePool, 30000);
    EXPECT_EQ(Step(32, kM1, {0}), 0u);
    EXPECT_EQ(sent_, (std::vector<Message>{Message{12, {}, kSender, 0}}));
    EXPECT_EQ(RecordedError(), (std::pair{9u, 30000u - 2}));
    EXPECT_TRUE(CallsTo(SvcrPeerTimeout_routine.address).empty());
    EXPECT_TRUE(CallsTo(UpMsgEntryFind_routine.address).empty()) << "the held peer not released";
    EXPECT_EQ(State(), 0u);
}

TEST_F(SvcSessionStepTest, HostChangeCancelAndWithdrawal) {
    Set(1, 0);
    Put8(kCtx + kSvcContextLastPeer, 0);
    Plant32(kCtx + kSvcContextNewHost, 0x00A10A10); // an earlier host change: replaced whole
    Put8(kCtx + kSvcContextJoinRetryCount, 5);      // attempts towards the earlier host
    Put8(kCtx + kSvcContextFlag422, 1);             // and the flag in the halfword the count shares
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(10, kHost, {2, 0x808, 0x809}), 1u);
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            if (a == kCtx + kSvcContextJoinRetryCount || a == kCtx + kSvcContextFlag422) return 1;
            return a == kCtx + kSvcContextNewHost ? 4 : 0;
        });
    }
    EXPECT_EQ(Peek32(kCtx + kSvcContextNewHost), 0x808u);
    EXPECT_EQ(Peek8(kCtx + kSvcContextJoinRetryCount), 0u) << "a known new host starts its attempts over";
    EXPECT_EQ(Peek8(kCtx + kSvcContextFlag422), 1u);
    // No peers: the start towards the new host; role 0 waits in state 3 and reports it as its join target.
    EXPECT_EQ(State(), 3u);
    EXPECT_EQ(requests_, (std::vector<Request>{{FixedKinds(), JoinText(0x808)}}));
    EXPECT_EQ(Peek32(kCtx + kSvcContextJoinTarget), 0x808u);
    Set(18, 2);
    Put8(kCtx + kSvcContextLastPeer, 2);
    Plant32(kCtx + kSvcContextNewHost, 0x00A10A10);
    Put8(kCtx + kSvcContextJoinRetryCount, 5);
    EXPECT_EQ(Step(10, kHost, {2, 0x808, 0x809}), 1u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextNewHost), 0u) << "not all candidates";
    EXPECT_EQ(Peek8(kCtx + kSvcContextJoinRetryCount), 5u) << "an unknown host leaves the attempts";
    ExpectReleaseWalk();

    // Kind 5: the peer being admitted withdraws and its join ends; role 2
    // with it alone in slot 1 releases the manager, forgets it (its
    // connection entry dropped; the slot stays until the connection closes)
    // and starts the synchronisation round: kind 13 with the forgotten id.
    constexpr u32 kConn = 0x02181000;
    Fill(kConn, 0x100, 0);
    Plant32(kConn + kSvcqEntrySlotRecordWord, kConn + 0x80);
    Put8(kConn + 0x80 + kSvcqEntryBBit, 11);
    Put8(kConn + 0x80 + kSvcqEntryBSlot, 6);
    Plant32(kFindTable + 4 * 6, kConn);
    fentest::callLog.calls.clear();
    sent_.clear();
    Set(11, 2);
    Put8(kCtx + kSvcContextAdmitting, 1);
    Plant32(kCtx + kSvcContextAdmitId, kM1);
    Put8(kCtx + kSvcContextLastPeer, 1);
    EXPECT_EQ(Step(5, kM1), 1u);
    ExpectReleaseWalk("the manager released");
    EXPECT_EQ(Peek8(kCtx + kSvcContextAdmitting), 0u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextDropId), kM1);
    auto drop = CallsTo(kForward6Target);
    ASSERT_EQ(drop.size(), 1u);
    EXPECT_EQ((std::pair{drop[0].r0, drop[0].r1}), (std::pair{kConn, 1u}));
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId + 8), 0u) << "the slot after the last member cleared";
    EXPECT_EQ(sent_, (std::vector<Message>{Message{13, {kM1}, kM1, 0}}));
    EXPECT_EQ(State(), 14u);
    fentest::callLog.calls.clear();
    Set(11, 2);
    Put8(kCtx + kSvcContextAdmitting, 1);
    Plant32(kCtx + kSvcContextAdmitId, kM1);
    EXPECT_EQ(Step(5, kM2), 1u) << "not the peer being admitted";
    EXPECT_EQ(Peek8(kCtx + kSvcContextAdmitting), 1u);
    EXPECT_EQ(State(), 11u);

    // With members left, role 2 asks them to synchronise; a send that fails
    // stops the batch and frees the session.
    sent_.clear();
    Set(11, 2);
    Put8(kCtx + kSvcContextLastPeer, 2);
    Plant32(kCtx + kSvcContextPeerId + 4, kM1);
    Plant32(kCtx + kSvcContextPeerId + 8, kM2);
    Put8(kCtx + kSvcContextAdmitting, 1);
    Plant32(kCtx + kSvcContextAdmitId, kM2);
    Fake(DocRelayMessage_routine.address, [this](u32* r) {
        sent_.push_back(Message{static_cast<u8>(String(r[3]).at(0)), {}, r[1], 0});
        return 2u;
    });
    Plant32(kSvcrResultReportBasePool, 30000);
    fentest::callLog.calls.clear();
    EXPECT_EQ(Step(5, kM2), 0u);
    EXPECT_EQ(sent_, (std::vector<Message>{Message{13, {}, kM1, 0}}));
    EXPECT_EQ(CallsTo(ULibHashForEachA_routine.address).size(), 1u)
        << "members left: the manager is released by the session's free alone";
    EXPECT_EQ(RecordedError(), (std::pair{9u, 30000u - 2}));
    EXPECT_EQ(State(), 0u);

    // Kind 12 from the host: role 3 drops and closes.
    Set(10, 3);
    Plant32(kCtx + kSvcContextDropId, 0x5A5A0055); // an earlier drop: replaced whole
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(12, kHost), 1u);
        // The step's own store, a whole word (the drop's own record of the id
        // would hide a narrow one in memory).
        std::vector<fentest::BusStore> drops;
        for (const fentest::BusStore& st : watch.Stores())
            if (st.address == kCtx + kSvcContextDropId) drops.push_back(st);
        EXPECT_EQ(drops, (std::vector<fentest::BusStore>{{kCtx + kSvcContextDropId, 4, kHost}}));
    }
    EXPECT_EQ(Peek32(kCtx + kSvcContextDropId), kHost);
    EXPECT_EQ(CallsTo(SvcrSessionFinish_routine.address).size(), 1u) << "the session reset closes";

    // Kind 12 from the host to role 0 with members: the connection phase is
    // over, the members counted in, the held peer released and timed out.
    TearDown();
    SetUp();
    sent_.clear();
    Set(10, 0);
    Put8(kCtx + kSvcContextMemberCount, 0x77);
    Plant32(kCtx + kSvcContextNewHost, 0x888);
    Plant32(kCtx + kSvcContextJoinPending, kPending);
    fentest::callLog.calls.clear();
    EXPECT_EQ(Step(12, kHost), 1u);
    EXPECT_EQ(Peek8(kCtx + kSvcContextMemberCount), Peek8(kCtx + kSvcContextLastPeer));
    EXPECT_NE(Peek8(kCtx + kSvcContextMemberCount), 0x77u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextNewHost), 0u);
    ExpectCallsTo(UpMsgEntryFind_routine, {{kPending}}); // the held peer released
    EXPECT_EQ(Peek32(kCtx + kSvcContextJoinPending), 0u);
    EXPECT_EQ(CallsTo(SvcrPeerTimeout_routine.address).size(), 1u);
}

TEST_F(SvcSessionStepTest, RetryStampIsResetForTheHostInStateOne) {
    // Q state, session state, sender -> the state-1 probe count cleared and the stamp moved.
    const std::tuple<u32, u32, u32, bool> cases[] = {
        {5, 1, kHost, true}, {5, 1, kM1, false}, {4, 1, kHost, false}, {5, 2, kHost, false}};
    for (auto [q, state, sender, reset] : cases) {
        qState_ = q;
        Set(state, 0);
        Put8(kCtx + kSvcContextRetries1, 3);
        SCOPED_TRACE(testing::Message() << q << " " << state << " " << sender);
        PlantDistinct(kCtx + kSvcContextState1Tick, 8, q + state);
        fentest::MemoryWatch watch = WatchMemory();
        Step(65, sender);
        std::vector<fentest::ChangedBytes> changes;
        if (reset)
            changes = {fentest::At8(kCtx + kSvcContextRetries1, 0), fentest::At32(kCtx + kSvcContextState1Tick, kNow),
                       fentest::At32(kCtx + kSvcContextState1Tick + 4, 0)};
        ExpectContextChanges(watch, changes);
    }
}

} // namespace
} // namespace svcr_session_step_test
