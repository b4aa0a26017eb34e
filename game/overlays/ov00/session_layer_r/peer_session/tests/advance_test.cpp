// The session advance on the shared layer-R context (host and two members,
// bit numbers 10..12): code x role x list position -> state, the messages
// the real sending puts out, the calls made and the fields left. The item
// release, result report, sending, control messages, member mask, peer
// give-up and drop, session reset with the context set-up, request step,
// the link layer's control sending, the link module's connection reset and
// release, the query engine's close, layer Q's context words, error record,
// status composer, handle look-up and releases (the message array's too) are
// the real ones; the message channel's send, the link module's list clear
// and text table (untranslated), the socket layer's close, layer Q's peer
// report, the held session's status text and the game's hooks are doubles on
// their own contracts.
#include <algorithm>

#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/tests/svcr_rig.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

namespace svcr_advance_test {
namespace {
using namespace svcr_test;

std::string Id(u32 v) { return std::to_string(v); }
using Calls = std::vector<std::string>;

class SvcrAdvanceTest : public SvcrRigTest {
protected:
    static constexpr u32 kBlock = 0x02168000, kBlockB = 0x02168800, kItemTable = 0x02169000, kHookRecord = 0x0216C000,
                         kReleaseHook = 0x0216C010, kULibHooks = 0x0216C100, kFreeHook = 0x0216C200,
                         kStatusText = 0x0216C300, kCompletionArg = 0x00A21128, kBitDetail = 0xD21, kBase = 20000,
                         kWait = 1234, kDrop = 0x5A5A0524, kQ = 7, kMsgArrayWord = 0x02185700, kMsgArray = 0x02185710,
                         kMsgArrayData = 0x02185740, kFailText = 0x02185800;
    std::vector<std::string> log_;
    u32 peerReport_ = 0;

    void SetUp() override {
        SvcrRigTest::SetUp();
        CheckPeerSendPorts();
        UseRealLayerQ();
        PlantContextInit();
        log_.clear();
        peerReport_ = 0;
        auto note = [this](std::string s) { log_.push_back(std::move(s)); };
        PlantLink(note);
        Plant32(kSvcqPeerFailTextPool, kFailText);
        Plant32(kCtx + kSvcContextDropId, kDrop);
        Plant32(kCtx + kSvcContextCompletionArg, kCompletionArg);
        Put8(kCtx + kSvcContextJoinGate, 1);
        Put8(kCtx + kSvcrLastSentResends, 5);
        // The bytes beside those the advance reads and stores hold values of
        // their own: a halfword access to one of them shows.
        Put8(kCtx + kSvcContextHandshakeRetries, 2);
        Put8(kCtx + kSvcContextCandidateCursor, 1);
        Put8(kCtx + kSvcContextJoinRetryCount, 3);
        Put8(kCtx + kSvcContextFlag25, 1);
        Plant32(kSvcrAdvanceBitDetailPool, kBitDetail);
        Plant32(kSvcrAdvanceStatusTextPool, kStatusText);
        Plant32(kSvcrResultReportBasePool, kBase);
        Plant32(kSvcrCandidateWaitPool, kWait);
        for (u32 pool : {kSvcrAdvanceBlockGlobalsPool, kSvcrItemFreeBlockGlobalsPool, kSvcBlockGlobalsArrayFreePool})
            Plant32(pool, kBlock);
        Fill(kBlock, 32, 0);
        Plant32(kBlock + kSvcBlockGlobalsBlockB, kBlockB + kSysgBlockHeaderBytes);
        Plant32(kBlockB + kSysgHeaderSize, 64);
        Plant32(kSvcItemTablePool, kItemTable);
        Plant32(kSvcItemTableBytesPool, kSvcItemCount * kSvcItemBytes);
        Fill(kItemTable, kSvcItemCount * kSvcItemBytes, 0xAB);
        for (u32 i = 0; i < kSvcItemCount; i++) Plant32(kItemTable + i * kSvcItemBytes + kSvcItemValue, 0);
        Plant32(kSysgHookRecordPool, kHookRecord);
        Plant32(kHookRecord, kReleaseHook);
        Fake(kReleaseHook, [=](u32* r) { note("hook " + Id(r[0]) + "," + Id(r[1]) + "," + Id(r[2])); });
        Plant32(kULibHookTablePool, kULibHooks);
        Plant32(kULibHooks + kUhtFree, kFreeHook);
        Fake(kFreeHook, [=](u32* r) { note("free " + Id(r[0])); });
        Fake(SvcqSendTimed_routine.address, [=](u32* r) {
            note("sendTimed " + Id(r[0]));
            return 0u;
        });
        PlantControlLinks(note);
        // The message module's entry array, empty: its release frees its data, then itself.
        Plant32(kSvcrMsgArrayReleasePool, kMsgArrayWord);
        Plant32(kMsgArrayWord, kMsgArray);
        Fill(kMsgArray, kULibArrayBytes, 0);
        Plant32(kMsgArray + kUlaData, kMsgArrayData);
        Fake(SvcqPeerReport_routine.address, [=, this](u32*) {
            note("peerReport");
            return peerReport_;
        });
        PlantHandles(note);
        Fake(kCompletion, [=](u32* r) {
            note("completion " + Id(r[0]) + "," + Id(r[1]) + "," + Id(r[2]) + "," + Id(r[3]) + "," +
                 Id(fen::StackArg(0)) + "," + Id(fen::StackArg(1)));
        });
        Through(ULibHashForEachA_routine.address, &ULibHashForEachA, [=](u32*) { note("drop"); });
    }
    // Layer Q's handle set with eight plain-number handles (handle 7 stands for
    // the dropped peer kDrop) and a finished request, for the real status
    // composer and handle look-up; the held session's status text routine is a
    // double that notes "compose <number>,<text A>,<text B>".
    static constexpr u32 kHandleSetGlobals = 0x02185000, kHandleSet = 0x02185100, kHandles = 0x02185200,
                         kRequestGlobals = 0x02185400, kRequest = 0x02185500, kCaller = 0x02185600;
    void PlantHandles(std::function<void(std::string)> note) {
        RemoveRow(SvcqComposeMessage_routine.address);
        RemoveRow(SvcqHandleIndexOf_routine.address);
        Plant32(kSvcqHandleSetGlobalsPoolInit, kHandleSetGlobals);
        Plant32(kHandleSetGlobals + kSvcqHandleSetGlobalsHandleSet, kHandleSet);
        Fill(kHandleSet, kSvcqHandleSetBytes, 0);
        Plant32(kHandleSet + kSvcqHandleSetCount, 8);
        Plant32(kHandleSet + kSvcqHandleSetArray, kHandles);
        for (u32 i = 0; i < 8; i++) {
            Plant32(kHandles + i * kSysgHandleBytes + kShWord0, 3u << kShFlagShift);
            Plant32(kHandles + i * kSysgHandleBytes + kShLow, i == kQ ? kDrop : 0x1000 + i);
            Plant32(kHandles + i * kSysgHandleBytes + kShExtra, 0);
        }
        Plant32(kShFlagsGetMaskPool, 0xFFFF);
        for (u32 pool : {kSvcqRequestGlobalsPoolDone, 0x022E2C70u}) Plant32(pool, kRequestGlobals);
        Plant32(kRequestGlobals + kSvcqRequestGlobalsRequest, kRequest);
        Fill(kRequest, 64, 0);
        Plant32(kRequest + kSvcqRequestState, kSvcqRequestStateDone);
        Plant32(kRequest + kSvcqRequestCallerRecord, kCaller);
        Fake(SvcqSessionStatusText_routine.address, [note](u32* r) {
            EXPECT_EQ(r[0], 0u) << "the handle set holds no session holder";
            note("compose " + std::to_string(r[1]) + "," + std::to_string(r[2]) + "," + std::to_string(r[3]));
            return 0u;
        });
    }
    // The link reset: the connection closes its socket, the records are cleared.
    Calls LinkReset() const { return {"sockClose " + Id(kConnSocket), "listClear " + Id(kConn)}; }
    // The link record's release (connection, its records and texts, the
    // engine's socket, the record) and the message array's.
    Calls LinkFreed() const {
        return {"sockClose " + Id(kConnSocket),   "listClear " + Id(kConn), "internDrop",
                "sockClose " + Id(kEngineSocket), "free " + Id(kLink),      "free " + Id(kMsgArrayData),
                "free " + Id(kMsgArray)};
    }
    Calls ItemsFreed() const {
        Calls calls = LinkFreed();
        calls.push_back("hook 4," + Id(kBlockB) + "," + Id(64 + kSysgBlockHeaderBytes));
        return calls;
    }
};

Calls Join(Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(SvcrAdvanceTest, ListDistribution) {
    const std::string channel = "sendTimed " + Id(kChannel);
    const std::vector<std::string> round = {"control 2,11: 0 1 11 0", "control 2,12: 1 2 12 0"};
    struct Row {
        const char* what;
        u32 role, s, limit, acked;
        u32 state, dropId, peer0; // state 0xFFFF: the host given up
        Calls calls;
    };
    const std::vector<Row> rows = {
        {"role 0 entry 1 to entry 2", 0, 0, 0, 0, 13, kDrop, kHost, {}},
        {"role 2 entry 1 to entry 2 as text", 2, 0, 0, 0, 13, kDrop, kHost, {}},
        {"role 0 list end, peers changed", 0, 1, 1, 0, 3, kDrop, kHost, Join({channel}, LinkReset())},
        {"role 3 list end, no link reset", 3, 1, 1, 0, 10, kDrop, kHost, {channel}},
        {"role 0 unchanged: round opens", 0, 1, 2, 0, 16, 0, kOwn, Join(Join({channel}, round), LinkReset())},
        {"role 2 always opens the round", 2, 1, 0, 0, 16, kM2, kHost, Join({channel}, round)},
        {"role 1 acknowledged mask matches", 1, 1, 1, 1u << 11, 4, kDrop, kHost, Join({channel}, LinkReset())},
        // The session reset's context set-up empties the peer table and starts role 1 over.
        {"role 1 mask differs: host given up", 1, 1, 1, 0, 0xFFFF, kDrop, 0, {channel, "drop"}},
        // The acknowledged mask is a whole word: a bit past a halfword is a difference.
        {"role 1 mask differs past a halfword", 1, 1, 1, 1u << 11 | 1u << 20, 0xFFFF, kDrop, 0, {channel, "drop"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        Set(7, row.role);
        Put8(kCtx + kSvcContextListIndex, row.s);
        Put8(kCtx + kSvcContextMemberLimit, row.limit);
        Plant32(kCtx + kSvcContextAcked, row.acked);
        // Both halves set: each clear is seen whole.
        Plant32(kCtx + kSvcContextAnswered16, 0x00FF00FF);
        Put8(kCtx + kSvcContextAdmitting, 1);
        Plant32(kCtx + kSvcContextAdmitId, 0x00770077);
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcrSessionAdvance_routine, {0});
        const bool entry = row.state == 13, gaveUp = row.state == 0xFFFF,
                   end = row.state != 13 && row.state != 16 && !gaveUp;
        if (!gaveUp) {
            // The context's whole change (the last message sent is the send's record, the round's stamp
            // the control sends', role 1's timers the request step's).
            std::vector<fentest::ChangedBytes> rows = watch.AsLeftWithin(
                {{kCtx + kSvcContextLastSent, kCtx + kSvcContextLastSent + kSvcContextLastSentBytes},
                 {kCtx + kSvcContextPhaseATick, kCtx + kSvcContextPhaseATick + 8},
                 {kCtx + kSvcContextTimerALimit, kCtx + kSvcContextTimerALimit + 4},
                 {kCtx + kSvcContextTimerB, kCtx + kSvcContextTimerB + 4},
                 {kCtx + kSvcContextTimerATick, kCtx + kSvcContextTimerATick + 8}});
            rows.push_back(fentest::At32(kCtx + kSvcContextSessionState, row.state));
            if (!entry) {
                rows.push_back(fentest::At8(kCtx + kSvcContextListIndex, 0));
                rows.push_back(fentest::At8(kCtx + kSvcContextAdmitting, 0));
                rows.push_back(fentest::At32(kCtx + kSvcContextAdmitId, 0));
            }
            if (row.state == 16) {
                rows.push_back(fentest::At32(kCtx + kSvcContextDropId, row.dropId));
                rows.push_back(fentest::At32(kCtx + kSvcContextPeerId, row.peer0));
                rows.push_back(fentest::At32(kCtx + kSvcContextAnswered16, 0));
            }
            if (end && row.role == 0) {
                rows.push_back(fentest::At32(kCtx + kSvcContextReportTimeout, 2));
                rows.push_back(fentest::At32(kCtx + kSvcContextReportTick, kNow));
                rows.push_back(
                    fentest::At32(kCtx + kSvcContextReportTick + 4, Peek32(kCtx + kSvcContextReportTick + 4)));
            }
            ExpectContextChanges(watch, rows);
        }
        EXPECT_EQ(State(), gaveUp ? 4u : row.state);
        EXPECT_EQ(log_, row.calls);
        std::vector<Message> expect;
        if (entry) expect.push_back(ToSlot(2, 8, {kM1, 1, 11, 0xC0A80002, 0xA222}));
        if (end) expect.push_back(ToSlot(2, 8, {0, 2, 12}));
        EXPECT_EQ(sent_, expect);
        EXPECT_EQ(Peek8(kCtx + kSvcrLastSentResends), expect.empty() && !gaveUp ? 5u : 0u);
        EXPECT_EQ(Peek8(kCtx + kSvcContextListIndex), entry ? row.s : 0u);
        EXPECT_EQ(Peek8(kCtx + kSvcContextAdmitting), entry ? 1u : 0u);
        EXPECT_EQ(Peek32(kCtx + kSvcContextAdmitId), entry ? 0x00770077u : 0u);
        EXPECT_EQ(Peek32(kCtx + kSvcContextDropId), row.dropId);
        EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId), row.peer0);
        EXPECT_EQ(Peek32(kCtx + kSvcContextAnswered16), row.state == 16 || gaveUp ? 0u : 0x00FF00FFu);
        if (row.state == 16) {
            EXPECT_EQ(Peek32(kCtx + kSvcContextPhaseATick), kNow) << "the control sends stamp phase A";
        }
        EXPECT_EQ(Peek32(kCtx + kSvcContextReportTimeout), end && row.role == 0 ? 2u : 0u);
        EXPECT_EQ(Peek32(kCtx + kSvcContextReportTick), end && row.role == 0 ? kNow : 0u);
        EXPECT_EQ(Peek32(kCtx + kSvcContextTimerALimit), row.role == 1 ? kWait : 0u)
            << "role 1 runs the request step (no candidates: the wait is armed)";
        EXPECT_EQ(RecordedError(), (std::pair{0u, 0u}));
        if (row.calls.size() > 1 && row.calls.back() == LinkReset().back()) ExpectLinkReset();
    }
}

TEST_F(SvcrAdvanceTest, ListOfOneOrNoMembersEndsAtOnce) {
    for (u32 n : {0u, 1u}) {
        SCOPED_TRACE(n);
        TearDown();
        SetUp();
        Set(7, 0);
        Put8(kCtx + kSvcContextLastPeer, n);
        Put8(kCtx + kSvcContextMemberLimit, 5);
        Call(SvcrSessionAdvance_routine, {0});
        EXPECT_EQ(State(), 3u);
        EXPECT_EQ(sent_, (std::vector{ToSlot(n, 8, {0, n, 10 + n})}));
    }
}

TEST_F(SvcrAdvanceTest, AFailedListSendStopsBeforeTheLinkReset) {
    Set(7, 0);
    Put8(kCtx + kSvcContextListIndex, 1);
    Put8(kCtx + kSvcContextMemberLimit, 1);
    // Every attempt finds the link busy.
    Fake(UpLinkForward_routine.address, [](u32*) { return kSvcrSendBusy; });
    Call(SvcrSessionAdvance_routine, {0});
    // Role 0's send check takes the busy code 2 as a peer failure: the peers
    // dropped, the failure status, the completion told (the dropped peer is
    // handle kQ), the session's items released; no link reset follows.
    const Calls failed = {"sendTimed " + Id(kChannel), "drop", "compose 1," + Id(kFailText) + ",0",
                          "completion 6,0,0,0," + Id(kQ) + "," + Id(kCompletionArg)};
    EXPECT_EQ(log_, Join(failed, ItemsFreed()));
    EXPECT_EQ(RecordedError(), (std::pair{kSvcqFailPeer, 10000u - 30}));
    EXPECT_EQ(State(), 0u);
    EXPECT_EQ(Peek8(kCtx + kSvcrLastSentResends), 5u);
}

TEST_F(SvcrAdvanceTest, LinkEventJoinAndOwnEntry) {
    struct Row {
        const char* what;
        u32 code, role, n;
        u32 admitting, admitId, dropId;
        std::vector<Message> sent;
        std::vector<std::string> calls;
        bool stamped;
    };
    const std::vector<Row> rows = {
        {"code 1 role 3 keeps the newest peer", 1, 3, 2, 0, 0, kM2, {}, {}, false},
        {"code 1 role 0 resets the link", 1, 0, 2, 0, 0, kDrop, {}, LinkReset(), false},
        {"code 2 role 0 announces the join to the host",
         2,
         0,
         2,
         1,
         kOwn,
         kDrop,
         {{9, {kM1}, 0xC0A80001, 0x9111}},
         {},
         true},
        {"code 2 role 2 announces without admitting", 2, 2, 2, 0, 0, kDrop, {{9, {kM1}, kHost, 0}}, {}, true},
        {"code 2 with one member sends nothing", 2, 1, 1, 1, kOwn, kDrop, {}, {}, true},
        {"code 3 clears the dropped peer", 3, 1, 2, 0, 0, 0, {}, LinkReset(), true},
        {"code 5 does nothing", 5, 0, 2, 0, 0, kDrop, {}, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        Set(7, row.role);
        Put8(kCtx + kSvcContextLastPeer, row.n);
        Put8(kCtx + kSvcContextRetries1, 3);
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcrSessionAdvance_routine, {row.code});
        // The context's whole change: the state, the admission, the dropped peer, the retry stamp (the
        // last message sent is the send's own record).
        std::vector<fentest::ChangedBytes> rows =
            watch.AsLeftWithin({{kCtx + kSvcContextLastSent, kCtx + kSvcContextLastSent + kSvcContextLastSentBytes}});
        if (row.code != 5) rows.push_back(fentest::At32(kCtx + kSvcContextSessionState, 1));
        if (row.admitting)
            rows.push_back(fentest::At8(kCtx + kSvcContextAdmitting, 1)),
                rows.push_back(fentest::At32(kCtx + kSvcContextAdmitId, row.admitId));
        if (row.dropId != kDrop) rows.push_back(fentest::At32(kCtx + kSvcContextDropId, row.dropId));
        if (row.stamped)
            rows.push_back(fentest::At8(kCtx + kSvcContextRetries1, 0)),
                rows.push_back(fentest::At32(kCtx + kSvcContextState1Tick, kNow)),
                rows.push_back(
                    fentest::At32(kCtx + kSvcContextState1Tick + 4, Peek32(kCtx + kSvcContextState1Tick + 4)));
        ExpectContextChanges(watch, rows);
        EXPECT_EQ(State(), row.code == 5 ? 7u : 1u);
        EXPECT_EQ(sent_, row.sent);
        EXPECT_EQ(log_, row.calls);
        EXPECT_EQ(Peek8(kCtx + kSvcContextAdmitting), row.admitting);
        EXPECT_EQ(Peek32(kCtx + kSvcContextAdmitId), row.admitId);
        EXPECT_EQ(Peek32(kCtx + kSvcContextDropId), row.dropId);
        EXPECT_EQ(Peek8(kCtx + kSvcContextRetries1), row.stamped ? 0u : 3u);
        EXPECT_EQ(Peek32(kCtx + kSvcContextState1Tick), row.stamped ? kNow : 0u);
    }
}

TEST_F(SvcrAdvanceTest, Completion) {
    const std::string compose = "compose 2," + Id(kStatusText) + ",0",
                      done = "completion 0,0,0,0," + Id(kQ) + "," + Id(kCompletionArg);
    const Calls freeLink = LinkFreed();
    struct Row {
        const char* what;
        u32 role, flag28;
        u32 state, dropId, flag29, channelClose;
        std::vector<std::string> calls;
    };
    const std::vector<Row> rows = {
        {"role 0 frees everything", 0, 0, 0, kDrop, 0, 1, Join({compose, done}, ItemsFreed())},
        {"role 1 frees everything", 1, 1, 0, kDrop, 0, 1, Join({compose, done}, ItemsFreed())},
        {"role 2 reports and waits in 10", 2, 1, 10, 0, 1, 0, Join(Join({done}, freeLink), {"peerReport"})},
        {"role 2 without the busy flag", 2, 0, 10, 0, 0, 0, Join(Join({done}, freeLink), {"peerReport"})},
        {"role 3 back to state 1", 3, 1, 1, 0, 0, 0, Join({compose, done}, freeLink)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        Set(9, row.role);
        Put8(kCtx + kSvcContextChannelClose, 0);
        Put8(kBlock + kSvcBlockGlobalsFlag28, row.flag28);
        Put8(kCtx + kSvcContextJoinGate, 1);
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcrSessionAdvance_routine, {4});
        // The context's whole change: the state, the link record let go, the dropped peer, the channel
        // to close, the join gate open again.
        std::vector<fentest::ChangedBytes> rows{fentest::At32(kCtx + kSvcContextSessionState, row.state),
                                                fentest::At32(kCtx + kSvcContextLinkRecord, 0),
                                                fentest::At8(kCtx + kSvcContextChannelClose, row.channelClose),
                                                fentest::At8(kCtx + kSvcContextJoinGate, 0)};
        if (row.dropId != kDrop) rows.push_back(fentest::At32(kCtx + kSvcContextDropId, row.dropId));
        ExpectContextChanges(watch, rows);
        EXPECT_EQ(State(), row.state);
        EXPECT_EQ(log_, row.calls);
        EXPECT_TRUE(sent_.empty());
        EXPECT_EQ(Peek32(kCtx + kSvcContextLinkRecord), 0u);
        EXPECT_EQ(Peek32(kCtx + kSvcContextDropId), row.dropId);
        EXPECT_EQ(Peek8(kBlock + kSvcBlockGlobalsFlag29), row.flag29);
        EXPECT_EQ(Peek8(kCtx + kSvcContextChannelClose), row.channelClose);
        EXPECT_EQ(Peek8(kCtx + kSvcContextJoinGate), 0u) << "the join gate opens again";
        EXPECT_EQ(RecordedError(), (std::pair{0u, 0u}));
    }
}

TEST_F(SvcrAdvanceTest, CompletionTellsWhetherAPeerWasBeingDropped) {
    Set(9, 3);
    Plant32(kCtx + kSvcContextDropId, 0);
    Call(SvcrSessionAdvance_routine, {4});
    ASSERT_GE(log_.size(), 2u);
    EXPECT_EQ(log_[1], "completion 0,0,1,0," + Id(~0u) + "," + Id(kCompletionArg)) << "no handle stands for 0";
}

TEST_F(SvcrAdvanceTest, CompletionStopsOnABadBitNumberOrAFailedReport) {
    struct Row {
        const char* what;
        u32 role, n, bit1, peerReport;
        std::pair<u32, u32> error;
    };
    const Row rows[] = {
        {"bit number 0", 0, 2, 0, 0, {21, kBitDetail}},
        {"bit number 32", 3, 2, 32, 0, {21, kBitDetail}},
        {"role 2 report fails", 2, 2, 11, 3, {6, kBase - 10}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        Set(9, row.role);
        Put8(kCtx + kSvcContextLastPeer, row.n);
        Put8(kCtx + kSvcContextPeerBit + 1, row.bit1);
        peerReport_ = row.peerReport;
        Call(SvcrSessionAdvance_routine, {4});
        EXPECT_EQ(RecordedError(), row.error);
        EXPECT_EQ(std::count(log_.begin(), log_.end(), "compose 2," + Id(kStatusText) + ",0"), 0)
            << "no completion status";
        EXPECT_EQ(Peek8(kCtx + kSvcContextJoinGate), 1u) << "a stopped completion leaves the gate";
    }
    // With one member there is nothing to check: a bad bit of the newest entry passes.
    TearDown();
    SetUp();
    Set(9, 0);
    Put8(kCtx + kSvcContextLastPeer, 1);
    Put8(kCtx + kSvcContextPeerBit + 1, 0);
    Call(SvcrSessionAdvance_routine, {4});
    EXPECT_EQ(RecordedError(), (std::pair{0u, 0u}));
    EXPECT_EQ(Peek8(kCtx + kSvcContextJoinGate), 0u);
}

TEST_F(SvcrAdvanceTest, ResultReportPairs) {
    struct Row {
        u32 result;
        std::pair<u32, u32> error;
    };
    const Row rows[] = {
        {0, {0, 0}},          {1, {9, kBase - 1}},  {2, {9, kBase - 2}},
        {3, {6, kBase - 10}}, {4, {6, kBase - 20}}, {7, {7, kBase}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.result);
        TearDown();
        SetUp();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcrResultReport_routine, {row.result}).r0, row.result);
        EXPECT_EQ(RecordedError(), row.error);
        if (row.result == 0) watch.ExpectUnchanged(); // no report, no release
    }
}

TEST_F(SvcrAdvanceTest, ItemFreeAll) {
    Set(12, 0);
    Put8(kCtx + kSvcContextChannelClose, 0);
    Plant32(kItemTable + kSvcItemCount * kSvcItemBytes, 0x5A5A5A5A); // just past the table
    // The state and the block word go to zero over small values: only their stores' widths show.
    const auto widths = [this](u32 a) -> u32 {
        if (a == kCtx + kSvcContextSessionState || a == kCtx + kSvcContextLinkRecord) return 4;
        if (a == kBlock + kSvcBlockGlobalsBlockB || a == kBlock + kSvcBlockGlobalsDeferred20) return 4;
        return a == kCtx + kSvcContextChannelClose ? 1 : 0;
    };
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcrItemFreeAll_routine, {});
        watch.ExpectFieldWidths(widths);
    }
    EXPECT_EQ(Peek32(kItemTable + kSvcItemCount * kSvcItemBytes), 0x5A5A5A5Au) << "nothing cleared past it";
    EXPECT_EQ(log_, ItemsFreed());
    EXPECT_EQ(State(), 0u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextLinkRecord), 0u);
    EXPECT_EQ(Peek32(kBlock + kSvcBlockGlobalsBlockB), 0u);
    EXPECT_EQ(Peek8(kCtx + kSvcContextChannelClose), 1u);
    EXPECT_EQ(Bytes(kItemTable, kSvcItemCount * kSvcItemBytes), std::vector<u8>(kSvcItemCount * kSvcItemBytes, 0))
        << "the whole item table is cleared, to its last byte";

    // While a walk holds the item, its release is only asked for.
    TearDown();
    SetUp();
    Set(12, 0);
    Plant32(kBlock + kSvcBlockGlobalsDeferred24, 1);
    Plant32(kBlock + kSvcBlockGlobalsBlockB, 0);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcrItemFreeAll_routine, {});
        watch.ExpectFieldWidths(widths);
    }
    EXPECT_EQ(log_, (std::vector<std::string>{"free " + Id(kMsgArrayData), "free " + Id(kMsgArray)}));
    EXPECT_EQ(Peek32(kCtx + kSvcContextLinkRecord), kLink);
    EXPECT_EQ(Peek32(kBlock + kSvcBlockGlobalsDeferred20), 1u);
    EXPECT_EQ(State(), 0u);

    // Without a context nothing happens.
    TearDown();
    SetUp();
    Set(12, 0);
    Plant32(kGlobals + kSvcGlobalsContext, 0);
    fentest::MemoryWatch watch = WatchMemory();
    Call(SvcrItemFreeAll_routine, {});
    watch.ExpectUnchanged();
    EXPECT_TRUE(log_.empty());
}

} // namespace
} // namespace svcr_advance_test
