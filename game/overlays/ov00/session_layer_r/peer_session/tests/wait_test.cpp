// Waiting phases A and B on the shared layer-R context (entries 0..2, bit
// numbers 10..12): state x elapsed time x counters -> result, counter, the
// messages the peers receive and the calls made. The channel datagram, the
// link module's request, list clear and text table (untranslated), the
// socket layer's close and the peer manager's close of a dropped entry
// (behind its forwarder's word) are doubles; the control sender over the link
// layer's sending, the stamped sender, the partition, the join end, the
// session advance, the peer report, the context set-up, the peer drop and its
// hash walk, the peers' time-out, session reset, connection check, peer mask
// and layer Q's routines are the real ones.
#include <algorithm>

#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/tests/svcr_rig.h"
#include "game/overlays/ov00/session_layer_r/link_layer/svcr_link_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

namespace svcr_wait_test {
namespace {
using namespace svcr_test;

std::string Id(u32 v) { return std::to_string(v); }
using Calls = std::vector<std::string>;

class SvcrWaitTest : public SvcrRigTest {
protected:
    static constexpr u32 kQGlobals = 0x02166800, kQStateGetPool = 0x022E1FD8, kLimitA = 500, kLimitB = 700,
                         kDropId = 0x00010524, kResultBase = 30000, kEntryClose = 0x02189300, kFreeHooks = 0x02189400,
                         kFreeHook = 0x02189500;
    Calls log_;

    void SetUp() override {
        SvcrRigTest::SetUp();
        CheckPeerSendPorts();
        UseRealLayerQ();
        PlantContextInit();
        PlantPeerLookup();
        log_.clear();
        for (u32 pool : {kSvcrWaitARatePool, kSvcrWaitBRatePool}) Plant32(pool, 64);
        Plant32(kSvcrWaitALimitPool, kLimitA);
        Plant32(kSvcrWaitBLimitPool, kLimitB);
        Plant32(kQStateGetPool, kQGlobals);
        Plant32(kQGlobals + kSvcqGlobalsWorkArea, kWorkArea);
        Plant32(kWorkArea + kSvcWorkAreaQState, 5);
        Plant32(kCtx + kSvcContextDropId, kDropId);
        Put16(kCtx + kSvcContextTimeout17, 0x1234);
        Plant32(kSvcrResultReportBasePool, kResultBase);
        // Entry 1 (bit 11) has answered in state 16, entry 2 (bit 12) in state 14.
        Plant32(kCtx + kSvcContextAnswered16, 1u << 11);
        Plant32(kCtx + kSvcContextAnswered14, 1u << 12);
        auto note = [this](std::string s) { log_.push_back(std::move(s)); };
        PlantLink(note);
        PlantControlLinks(note);
        Fake(SvcqSendTimed_routine.address, [=](u32* r) { note(r[0] == kChannel ? "datagram" : "datagram?"); });
        Through(ULibHashForEachA_routine.address, &ULibHashForEachA, [=](u32*) { note("drop"); });
        Fake(kCompletion, [=](u32* r) { note("completion " + Id(r[0]) + "," + Id(r[1])); });
        // A dropped peer's entry goes to the peer manager's close.
        Plant32(kStepCheckGlobalsPool, kQGlobals);
        Plant32(kForward6TargetPool, kEntryClose);
        Fake(kEntryClose, [=](u32* r) {
            note("entryClose " + Id(r[0]) + "," + Id(r[1]));
            return 0u;
        });
        // The completion of a role-2 session: the link record freed through the library's hook.
        Plant32(kSvcrAdvanceBlockGlobalsPool, kBlockGlobals);
        Plant32(kULibHookTablePool, kFreeHooks);
        Plant32(kFreeHooks + kUhtFree, kFreeHook);
        Fake(kFreeHook, [=](u32* r) { note("free " + Id(r[0])); });
        Fake(SvcqPeerReport_routine.address, [=](u32*) {
            note("peerReport");
            return 0u;
        });
    }
    static constexpr u32 kStepCheckGlobalsPool = 0x022E1F18, kForward6TargetPool = 0x0230E390;
    void Stamp(u32 at, u32 elapsedMs) {
        Plant32(at, kNow - elapsedMs);
        Plant32(at + 4, 0);
    }
    // The error record after a refused send (its code 2, a sticky failure), or clear.
    static std::pair<u32, u32> Refusal(bool refused) {
        return refused ? std::pair{kSvcqFailSticky, kResultBase - 2} : std::pair{0u, 0u};
    }
    // The connection record of bit number b in the link table.
    static u32 Conn(u32 bit) { return kConns + (bit - 10) * 0x100; }
    // The peers dropped, the status report made: a host-dependent role gives up.
    Calls GiveUp() const {
        Calls calls = {"drop"};
        for (const std::string& c : ReportCalls()) calls.push_back(c);
        return calls;
    }
};

struct Row {
    const char* what;
    u32 state, elapsed, tries, role, lastPeer, qState;
    bool refused; // the session object is gone: text sends fail
    u32 result, triesAfter, stateAfter;
    Calls calls;
    std::vector<Message> sent;
    bool restamped = false;
};

TEST_F(SvcrWaitTest, PhaseATransitions) {
    // A failed text send: the send check's sticky failure drops the peers and tells the completion.
    const Calls failed = {"drop", "completion 9,0"};
    const Message partition16{kSvrMsgPartition, {kM2}, kM1, 0};
    const std::vector<Row> rows = {
        {"state 5 is not A's", 5, 9999, 0, 0, 2, 5, false, 1, 0, 5, {}, {}},
        {"9 at exactly T_A", 9, kLimitA, 0, 0, 2, 5, false, 1, 0, 9, {}, {}},
        // Kind 3 carries the state-17 time-out.
        {"9 repeats kind 3 to entry 0",
         9,
         kLimitA + 1,
         0,
         0,
         2,
         5,
         false,
         1,
         1,
         9,
         {"control 3,10: 52 18 0 0"},
         {},
         true},
        {"9 at 4 tries still repeats",
         9,
         kLimitA + 1,
         4,
         0,
         2,
         5,
         false,
         1,
         5,
         9,
         {"control 3,10: 52 18 0 0"},
         {},
         true},
        // Role 0 with peers: they time out, the session starts again and reports.
        {"9 past 4 tries checks the connection", 9, kLimitA + 1, 5, 0, 2, 5, false, 1, 5, 3, GiveUp(), {}},
        {"9 outside Q state 5 has no limit",
         9,
         kLimitA + 1,
         200,
         0,
         2,
         3,
         false,
         1,
         201,
         9,
         {"control 3,10: 52 18 0 0"},
         {},
         true},
        {"9 counter is a byte", 9, kLimitA + 1, 255, 0, 2, 3, false, 1, 0, 9, {"control 3,10: 52 18 0 0"}, {}, true},
        {"16 at exactly T_A", 16, kLimitA, 0, 2, 2, 5, false, 1, 0, 16, {}, {}},
        // Kind 2 names the silent slot 2 (the last) and its bit number.
        {"16 repeats kind 2 to the silent",
         16,
         kLimitA + 1,
         0,
         2,
         2,
         5,
         false,
         1,
         1,
         16,
         {"control 2,12: 1 2 12 0"},
         {},
         true},
        {"16 fifth repeat", 16, kLimitA + 1, 4, 2, 2, 5, false, 1, 5, 16, {"control 2,12: 1 2 12 0"}, {}, true},
        {"16 with no peers sends nothing", 16, kLimitA + 1, 0, 2, 0, 5, false, 1, 1, 16, {}, {}},
        {"16 role 0 gives up: drop, reset(1)", 16, kLimitA + 1, 5, 0, 2, 5, false, 1, 0, 3, GiveUp(), {}},
        {"16 role 2 partition send fails", 16, kLimitA + 1, 5, 2, 2, 5, true, 0, 6, 0, failed, {}},
        // Slot 1 answered and hears of the silent slot 2, whose entry is closed.
        {"16 role 2 partition with peers left",
         16,
         kLimitA + 1,
         5,
         2,
         2,
         5,
         false,
         1,
         0,
         16,
         {"entryClose " + Id(Conn(12)) + ",1"},
         {partition16},
         true},
        {"16 role 3 no peers: the join ends", 16, kLimitA + 1, 5, 3, 0, 5, false, 1, 6, 16, {"datagram"}, {}},
        // Role 2's join end resets the session (context set-up 2: state 10).
        {"16 role 2 no peers: the join ends",
         16,
         kLimitA + 1,
         5,
         2,
         0,
         5,
         false,
         1,
         0, // the set-up clears the counter
         10,
         {"datagram", "completion 0,1"},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        Set(row.state, row.role);
        Put8(kCtx + kSvcContextLastPeer, row.lastPeer);
        Plant32(kWorkArea + kSvcWorkAreaQState, row.qState);
        if (row.refused) RefuseTexts();
        const u32 counter = row.state == 9 ? kSvcContextRetries1 : kSvcContextRetries16;
        // The other counters around it hold values of their own: a wider store shows.
        for (u32 neighbour : {kSvcContextHandshakeRetries, kSvcContextRetries14}) Put8(kCtx + neighbour, 0x5A);
        if (counter == kSvcContextRetries16) Put8(kCtx + kSvcContextRetries1, 0x5A);
        Put8(kCtx + counter, row.tries);
        Stamp(kCtx + kSvcContextPhaseATick, row.elapsed);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcrWaitPeersA_routine, {}).r0, row.result);
        EXPECT_EQ(log_, row.calls);
        EXPECT_EQ(sent_, row.sent);
        EXPECT_EQ(State(), row.stateAfter);
        const bool onlyControls = std::all_of(row.calls.begin(), row.calls.end(),
                                              [](const std::string& c) { return c.rfind("control", 0) == 0; });
        if (row.stateAfter == row.state && row.sent.empty() && onlyControls) {
            // Waiting or repeating: only the counter and the repeat's stamp.
            std::vector<fentest::ChangedBytes> changes;
            if (row.triesAfter != row.tries) changes.push_back(fentest::At8(kCtx + counter, row.triesAfter));
            if (row.restamped) // the whole tick, its high word 0 here
                changes.insert(changes.end(), {fentest::At32(kCtx + kSvcContextPhaseATick, kNow),
                                               fentest::At32(kCtx + kSvcContextPhaseATick + 4, 0)});
            ExpectContextChanges(watch, changes);
        }
        EXPECT_EQ(Peek8(kCtx + counter), row.triesAfter);
        if (row.stateAfter == row.state) {
            EXPECT_EQ(Peek32(kCtx + kSvcContextPhaseATick), row.restamped ? kNow : kNow - row.elapsed);
        }
        EXPECT_EQ(Peek8(kCtx + kSvcContextReleaseGuard), 0u);
        EXPECT_EQ(RecordedError(), Refusal(row.refused));
    }
}

// The join end answers 0 only when a kind-13 send of role 2 fails, and phase
// A calls it with no member left: a refusal cannot come from the real one.
TEST_F(SvcrWaitTest, PhaseAEndsWhenTheJoinEndRefuses) {
    Set(16, 3);
    Put8(kCtx + kSvcContextLastPeer, 0);
    Put8(kCtx + kSvcContextRetries16, 5);
    Stamp(kCtx + kSvcContextPhaseATick, kLimitA + 1);
    Fake(SvcrJoinEnd_routine.address, [](u32* r) {
        EXPECT_EQ(r[0], kDropId) << "the peer whose join ends";
        return 0u;
    });
    EXPECT_EQ(Call(SvcrWaitPeersA_routine, {}).r0, 0u);
}

TEST_F(SvcrWaitTest, TimedStatesFireStrictlyAfterTheirLimit) {
    // Role 2 either way: the completion (state 17's advance) and the session
    // reset (state 15) both end in state 10; the first call tells them apart.
    struct Case {
        u32 state, limit, elapsedLo, elapsedHi;
        bool fires;
        u32 rate = 64; // ticks scaled by 64 over this rate: 64 reads ticks as ms
    };
    const Case cases[] = {
        {17, 0, 0, 0, false},
        {17, 0, 1, 0, true},
        {17, 1000, 1000, 0, false},
        {17, 1000, 1001, 0, true},
        {17, 0xFFFF, 0, 1, true},       // 2^32 ms: the high word alone expires it
        {17, 0x9000, 0x9000, 0, false}, // a limit past the halfword's sign is unsigned
        {17, 0x9000, 0x9001, 0, true},
        {15, 0, 0, 0, false},
        {15, 0, 1, 0, true},
        {15, 300, 300, 0, false},
        {15, 300, 301, 0, true},
        {15, 0x9000, 0x9000, 0, false}, // a limit past the halfword's sign is unsigned
        {15, 0x9000, 0x9001, 0, true},
        // Rate 1: one tick is 64 ms exactly, each bit of the scaled count counts.
        {17, 64, 1, 0, false, 1},
        {17, 63, 1, 0, true, 1},
        {15, 64, 1, 0, false, 1},
        {15, 127, 2, 0, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " limit " << c.limit << " elapsed " << c.elapsedHi
                                        << ":" << c.elapsedLo);
        TearDown();
        SetUp();
        Set(c.state, 2);
        for (u32 pool : {kSvcrWaitARatePool, kSvcrWaitBRatePool}) Plant32(pool, c.rate);
        const bool a = c.state == 17;
        const u32 stamp = a ? kCtx + kSvcContextPhaseATick : kCtx + kSvcContextPhaseBTick;
        Put16(kCtx + (a ? kSvcContextTimeout17 : kSvcContextTimeout15), c.limit);
        if (a) Put16(kCtx + kSvcContextTimeout15, 0x7007); // the neighbour limit: a word read of state 17's shows
        Plant32(stamp, kNow - c.elapsedLo);
        Plant32(stamp + 4, 0u - c.elapsedHi);
        EXPECT_EQ(Call(a ? SvcrWaitPeersA_routine : SvcrWaitPeersB_routine, {}).r0, 1u);
        EXPECT_EQ(State(), c.fires ? 10u : c.state);
        if (!c.fires) {
            EXPECT_TRUE(log_.empty());
        } else if (a) {
            // The completion: told without the join flag, the link record freed, the peer list reported.
            const Calls calls = {"completion 0,0", "sockClose " + Id(kConnSocket),   "listClear " + Id(kConn),
                                 "internDrop",     "sockClose " + Id(kEngineSocket), "free " + Id(kLink),
                                 "peerReport"};
            EXPECT_EQ(log_, calls);
            EXPECT_EQ(Peek32(kCtx + kSvcContextLinkRecord), 0u);
            EXPECT_EQ(Peek32(kCtx + kSvcContextDropId), 0u);
        } else {
            EXPECT_EQ(log_, (Calls{"completion 0,1"}));
            EXPECT_EQ(Peek32(kCtx + kSvcContextDropId), kDropId);
        }
    }
}

TEST_F(SvcrWaitTest, PhaseBTransitions) {
    const Calls failed = {"drop", "completion 9,0"};
    // role 2 throughout: messages go out as text to the peer id.
    const std::vector<Row> rows = {
        {"state 9 is not B's", 9, 9999, 0, 2, 2, 5, false, 1, 0, 9, {}, {}},
        {"8 at exactly T_B", 8, kLimitB, 0, 2, 2, 5, false, 1, 0, 8, {}, {}},
        {"8 asks entry 0 with kind 14", 8, kLimitB + 1, 0, 2, 2, 5, false, 1, 0, 8, {}, {{14, {}, kHost, 0}}, true},
        {"8 send fails", 8, kLimitB + 1, 0, 2, 2, 5, true, 0, 0, 0, failed, {}},
        {"14 at exactly T_B", 14, kLimitB, 0, 2, 2, 5, false, 1, 0, 14, {}, {}},
        // Kind 13 carries the dropped peer's id.
        {"14 repeats kind 13 to the silent",
         14,
         kLimitB + 1,
         0,
         2,
         2,
         5,
         false,
         1,
         1,
         14,
         {},
         {{13, {kDropId}, kM1, 0}},
         true},
        {"14 fifth repeat", 14, kLimitB + 1, 4, 2, 2, 5, false, 1, 5, 14, {}, {{13, {kDropId}, kM1, 0}}, true},
        {"14 partition send fails", 14, kLimitB + 1, 5, 2, 2, 5, true, 0, 6, 0, failed, {}},
        // Slot 2 answered and hears of the silent slot 1, whose entry is closed.
        {"14 partition with peers left",
         14,
         kLimitB + 1,
         5,
         2,
         2,
         5,
         false,
         1,
         0,
         14,
         {"entryClose " + Id(Conn(11)) + ",1"},
         {{kSvrMsgPartition, {kM1}, kM2, 0}},
         true},
        // The reset's context set-up clears the counter again.
        {"14 no peers: reset(2)", 14, kLimitB + 1, 5, 2, 0, 5, false, 1, 0, 10, {"completion 0,1"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        Set(row.state, row.role);
        Put8(kCtx + kSvcContextLastPeer, row.lastPeer);
        if (row.refused) RefuseTexts();
        Put8(kCtx + kSvcContextRetries14, row.tries);
        Put8(kCtx + kSvcContextRetries1, 3); // beside the count: a wide store or load of it shows
        Stamp(kCtx + kSvcContextPhaseBTick, row.elapsed);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcrWaitPeersB_routine, {}).r0, row.result);
        if (row.stateAfter == row.state && row.calls.empty()) {
            // Waiting or repeating: only the counter and the stamped sends' stamp.
            std::vector<fentest::ChangedBytes> changes;
            if (row.triesAfter != row.tries)
                changes.push_back(fentest::At8(kCtx + kSvcContextRetries14, row.triesAfter));
            if (row.restamped) // the whole tick, its high word 0 here
                changes.insert(changes.end(), {fentest::At32(kCtx + kSvcContextPhaseBTick, kNow),
                                               fentest::At32(kCtx + kSvcContextPhaseBTick + 4, 0)});
            ExpectContextChanges(watch, changes);
        }
        EXPECT_EQ(log_, row.calls);
        EXPECT_EQ(sent_, row.sent);
        EXPECT_EQ(State(), row.stateAfter);
        EXPECT_EQ(Peek8(kCtx + kSvcContextRetries14), row.triesAfter);
        EXPECT_EQ(Peek32(kCtx + kSvcContextPhaseBTick), row.restamped ? kNow : kNow - row.elapsed);
        EXPECT_EQ(RecordedError(), Refusal(row.refused));
    }
}

TEST_F(SvcrWaitTest, PhaseBStopsAtTheFirstFailedRepeat) {
    Set(14, 2);
    Plant32(kCtx + kSvcContextAnswered14, 0);
    Stamp(kCtx + kSvcContextPhaseBTick, kLimitB + 1);
    RefuseTexts();
    EXPECT_EQ(Call(SvcrWaitPeersB_routine, {}).r0, 0u);
    EXPECT_EQ(log_, (Calls{"drop", "completion 9,0"})) << "one failure reported, slot 2 not tried";
    EXPECT_EQ(Peek8(kCtx + kSvcContextRetries14), 1u);
}

// The answered masks are whole words: peers with bit numbers past 15 that
// answered get no repeat in either phase.
TEST_F(SvcrWaitTest, AnsweredBitsPastAHalfwordCount) {
    for (bool a : {true, false}) {
        SCOPED_TRACE(a ? "phase A" : "phase B");
        TearDown();
        SetUp();
        Set(a ? 16 : 14, 2);
        Put8(kCtx + kSvcContextPeerBit + 1, 20);
        Put8(kCtx + kSvcContextPeerBit + 2, 27);
        Plant32(kCtx + (a ? kSvcContextAnswered16 : kSvcContextAnswered14), 1u << 20 | 1u << 27);
        Stamp(kCtx + (a ? kSvcContextPhaseATick : kSvcContextPhaseBTick), (a ? kLimitA : kLimitB) + 1);
        EXPECT_EQ(Call(a ? SvcrWaitPeersA_routine : SvcrWaitPeersB_routine, {}).r0, 1u);
        EXPECT_TRUE(log_.empty());
        EXPECT_TRUE(sent_.empty()) << "both answered";
        EXPECT_EQ(Peek8(kCtx + (a ? kSvcContextRetries16 : kSvcContextRetries14)), 1u);
    }
    // After the last repeat the partition is handed the whole mask: slot 1
    // (bit 20) answered and hears of the silent slot 2.
    for (bool a : {true, false}) {
        SCOPED_TRACE(a ? "phase A's partition" : "phase B's partition");
        TearDown();
        SetUp();
        Set(a ? 16 : 14, 2);
        Put8(kCtx + kSvcContextLastPeer, 2);
        Put8(kCtx + kSvcContextPeerBit + 1, 20); // slot 2 keeps its connection's bit 12
        Plant32(kCtx + (a ? kSvcContextAnswered16 : kSvcContextAnswered14), 1u << 20);
        Put8(kCtx + (a ? kSvcContextRetries16 : kSvcContextRetries14), 5);
        Stamp(kCtx + (a ? kSvcContextPhaseATick : kSvcContextPhaseBTick), (a ? kLimitA : kLimitB) + 1);
        EXPECT_EQ(Call(a ? SvcrWaitPeersA_routine : SvcrWaitPeersB_routine, {}).r0, 1u);
        EXPECT_EQ(log_, (Calls{"entryClose " + Id(Conn(12)) + ",1"}));
        EXPECT_EQ(sent_, (std::vector<Message>{Message{kSvrMsgPartition, {kM2}, kM1, 0}}));
        EXPECT_EQ(Peek8(kCtx + (a ? kSvcContextRetries16 : kSvcContextRetries14)), 0u);
    }
}

// Now's high word past a halfword: a stamp is read and written as two whole
// words. Just inside its limit nothing fires; a stamp long past (its high
// word 0) fires, and the partition that leaves peers restamps both words.
TEST_F(SvcrWaitTest, StampsAreWholeWords) {
    constexpr u32 kNowHi = 0x00010000;
    for (u32 state : {9u, 14u, 16u}) {
        SCOPED_TRACE(state);
        TearDown();
        SetUp();
        Set(state, 2);
        Put8(kCtx + kSvcContextLastPeer, 2);
        Plant32(kTickState + 12, kNowHi >> 16);
        const u32 stamp = kCtx + (state == 14 ? kSvcContextPhaseBTick : kSvcContextPhaseATick);
        if (state == 16) {
            Put8(kCtx + kSvcContextRetries16, 5);
            Plant32(stamp, kNow), Plant32(stamp + 4, 0);
        } else {
            Plant32(stamp, kNow - (state == 9 ? kLimitA : kLimitB)), Plant32(stamp + 4, kNowHi);
        }
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(state == 14 ? SvcrWaitPeersB_routine : SvcrWaitPeersA_routine, {}).r0, 1u);
        EXPECT_EQ(State(), state);
        if (state != 16) {
            EXPECT_TRUE(log_.empty());
            EXPECT_TRUE(sent_.empty());
            ExpectContextChanges(watch, {});
            continue;
        }
        // Slot 1 answered and hears of the silent slot 2, whose entry is closed.
        EXPECT_EQ(log_, (Calls{"entryClose " + Id(Conn(12)) + ",1"}));
        EXPECT_EQ(sent_, (std::vector<Message>{Message{kSvrMsgPartition, {kM2}, kM1, 0}}));
        EXPECT_EQ(Peek8(kCtx + kSvcContextRetries16), 0u);
        EXPECT_EQ((std::vector<u32>{Peek32(stamp), Peek32(stamp + 4)}), (std::vector<u32>{kNow, kNowHi}));
    }
}

// Bit numbers of 32 and more (255: no bit) never read as answered.
TEST_F(SvcrWaitTest, OutOfRangeBitNumbersCountAsSilent) {
    Set(16, 2);
    Put8(kCtx + kSvcContextPeerBit + 2, 30);
    Plant32(kCtx + kSvcContextAnswered16, 0xFFFFFFFF);
    Stamp(kCtx + kSvcContextPhaseATick, kLimitA + 1);
    EXPECT_EQ(Call(SvcrWaitPeersA_routine, {}).r0, 1u);
    EXPECT_TRUE(log_.empty()) << "bit 30 answered";

    TearDown();
    SetUp();
    Set(16, 2);
    Put8(kCtx + kSvcContextPeerBit + 2, 255);
    Plant32(kCtx + kSvcContextAnswered16, 0xFFFFFFFF);
    Stamp(kCtx + kSvcContextPhaseATick, kLimitA + 1);
    // The link's admission check refuses an index no connection of the service client's table carries.
    Through(SvcrEntrySendCheck_routine.address, &SvcrEntrySendCheck,
            [this](u32* r) { log_.push_back("check " + Id(r[0]) + "," + Id(r[1])); });
    EXPECT_EQ(Call(SvcrWaitPeersA_routine, {}).r0, 1u);
    EXPECT_EQ(log_, (Calls{"check 255,2"})) << "the kind-2 repeat goes to slot 2";
    EXPECT_EQ(Peek32(kCtx + kSvcContextPhaseATick), kNow);
}

// Phase C, role 0 (kind 17 goes out binary to slots 1 and 2): state x round
// record -> next state, the messages sent and the round record after.
TEST_F(SvcrWaitTest, PhaseCConfirmationRounds) {
    // A time-out past a halfword: read whole.
    constexpr u32 kHolderWord = 0x0217C000, kRound = 0x0217C100, kStep = 100, kRoundTimeout = 0x11000;
    const u32 all = 1u << 11 | 1u << 12;
    // Every member confirmed: the list ends with nobody new, so the advance
    // opens phase A's round with kind 2 to each member and resets the link.
    const Calls advanced = {"datagram", "control 2,11: 0 1 11 0", "control 2,12: 1 2 12 0",
                            "sockClose " + Id(kConnSocket), "listClear " + Id(kConn)};
    const Calls sendFailed = {"drop", "completion 6,0"};
    struct Case {
        const char* what;
        u32 state, enabled, role, target, counter, sinceStart, sinceLast, answered, runOut;
        u32 stateAfter, counterAfter;
        std::vector<u32> slots; // kind 17 went to these
        std::vector<std::string> calls;
        bool restamped = false;
        u32 joinTarget = 0;
        bool refused = false; // the connection is closed: every forward answers 3
        u32 slot1Bit = 0;     // else the fixture's bit 11
    };
    const Case cases[] = {
        // Due rounds all the same: a round that went ahead would show.
        {"disabled", 3, 0, 0, 3, 0, kRoundTimeout, 0, 0, 0, 3, 0, {}, {}},
        {"role 2", 3, 1, 2, 3, 0, kRoundTimeout, 0, 0, 0, 3, 0, {}, {}},
        {"first round at exactly the time-out", 3, 1, 0, 3, 0, kRoundTimeout, 0, 0, 0, 19, 1, {1, 2}, {}, true},
        {"first round not yet", 4, 1, 0, 3, 0, kRoundTimeout - 1, 0, 0, 0, 4, 0, {}, {}},
        {"too few peers", 3, 1, 0, 4, 0, 5000, 0, 0, 0, 3, 0, {}, {}},
        {"next round at a quarter", 3, 1, 0, 9, 1, 0, kRoundTimeout / 4, 0, 0, 19, 1, {1, 2}, {}, true},
        {"next round not yet", 3, 1, 0, 9, 1, 0, kRoundTimeout / 4 - 1, 0, 0, 3, 1, {}, {}},
        {"both masks complete", 19, 1, 0, 3, 1, 0, 0, all, all, 16, 1, {}, advanced},
        // Any other state leaves the round alone, complete masks or not.
        {"another state with both masks complete", 16, 1, 0, 3, 1, 0, 0, all, all, 16, 1, {}, {}},
        {"answered, run-out pending: back to 3", 19, 1, 0, 3, 1, 0, 0, all, 0, 3, 1, {}, {}, true},
        // The masks compare as whole words: a stray bit past a halfword is no match.
        {"answers with a bit past a halfword", 19, 1, 0, 3, 1, 0, 0, all | 1u << 20, all, 19, 1, {}, {}},
        {"run-outs with a bit past a halfword: back to 3",
         19,
         1,
         0,
         3,
         1,
         0,
         0,
         all,
         all | 1u << 20,
         3,
         1,
         {},
         {},
         true},
        {"repeat to the silent at 2 x step", 19, 1, 0, 3, 2, 0, 2 * kStep, 1u << 11, 0, 19, 3, {2}, {}},
        // Slot 1's answer past a halfword still counts: only the silent slot 2 is asked again.
        {"repeat to the silent, an answer past a halfword",
         19,
         1,
         0,
         3,
         2,
         0,
         2 * kStep,
         1u << 20,
         0,
         19,
         3,
         {2},
         {},
         false,
         0,
         false,
         20},
        {"repeat not yet", 19, 1, 0, 3, 2, 0, 2 * kStep - 1, 1u << 11, 0, 19, 2, {}, {}},
        {"sixth expiry ends the session", 19, 1, 0, 3, 6, 0, 6 * kStep, 1u << 11, 0, 3, 0, {}, GiveUp()},
        // Role 1 asks for the next candidate instead; with none listed the request step arms its wait.
        {"answered, run-out pending, role 1: back to 4", 19, 1, 1, 3, 1, 0, 0, all, 0, 4, 1, {}, {}, true},
        // A join still open is cancelled with kind 5 to the host first.
        {"first round with a join target", 3, 1, 0, 3, 0, kRoundTimeout, 0, 0, 0, 19, 1, {1, 2}, {}, true, 0x444},
        // The target is a whole word: one whose low half is 0 is a target all the same.
        {"first round with a join target past a halfword",
         3,
         1,
         0,
         3,
         0,
         kRoundTimeout,
         0,
         0,
         0,
         19,
         1,
         {1, 2},
         {},
         true,
         0x00010000},
        // A failed send ends the round where it fails (the send check drops the peers and tells the
        // completion): nothing more goes out.
        {"first round whose first send fails",
         3,
         1,
         0,
         3,
         0,
         kRoundTimeout,
         0,
         0,
         0,
         0,
         0,
         {1},
         sendFailed,
         false,
         0,
         true},
        {"first round whose cancel fails",
         3,
         1,
         0,
         3,
         0,
         kRoundTimeout,
         0,
         0,
         0,
         0,
         0,
         {},
         sendFailed,
         false,
         0x444,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Through(SvcrPeerMask_routine.address, &SvcrPeerMask,
                [](u32* r) { EXPECT_EQ(r[0], 0u) << "the mask of the peers' own bits"; });
        Plant32(kSvcrWaitCRatePool, 64);
        Plant32(kSvcrWaitCStepPool, kStep);
        Plant32(kSvcrWaitCHolderPool, kHolderWord);
        Plant32(kSvcrCandidateWaitPool, 1500);
        Plant32(kSvcrRoundResetHolderPool, kHolderWord);
        Plant32(kHolderWord, kRound);
        PlantDistinct(kRound, 32); // the byte after the counter differs: a halfword read of it shows
        Put8(kRound + kSvcrRoundEnabled, c.enabled);
        Put8(kRound + kSvcrRoundTarget, c.target);
        Put8(kRound + kSvcrRoundCounter, c.counter);
        Plant32(kRound + kSvcrRoundTimeout, kRoundTimeout);
        Plant32(kRound + kSvcrRoundAnswered, c.answered);
        Plant32(kRound + kSvcrRoundRunOut, c.runOut);
        Stamp(kRound + kSvcrRoundStart, c.sinceStart);
        Stamp(kRound + kSvcrRoundLast, c.sinceLast);
        Set(c.state, c.role);
        if (c.joinTarget != 0) Plant32(kCtx + kSvcContextJoinTarget, c.joinTarget);
        if (c.slot1Bit != 0) Put8(kCtx + kSvcContextPeerBit + 1, c.slot1Bit);
        if (c.refused) {
            Fake(UpLinkForward_routine.address, [this](u32* r) {
                sent_.push_back(Message{Peek8(r[3] + 8), {}, r[1], (r[2] & 0xFF) << 8 | r[2] >> 8});
                return 3u;
            });
        }
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcrWaitPeersC_routine, {});
        // The round's end and answers go in at their fields' widths, whatever runs after them.
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            if (a == kCtx + kSvcContextMemberLimit || a == kCtx + kSvcContextListIndex) return 1;
            return a == kRound + kSvcrRoundAnswered || a == kCtx + kSvcContextReportTimeout ? 4 : 0;
        });
        if (c.calls.empty()) {
            // The context's and the round's whole change where no advance or reset runs: the state,
            // the round's counter and stamp, a completed round's answers and fallback; the kind-17
            // sends' record their own.
            std::vector<fentest::ChangedBytes> rows = watch.AsLeftWithin(
                {{kCtx + kSvcContextLastSent, kCtx + kSvcContextLastSent + kSvcContextLastSentBytes}});
            rows.push_back(fentest::At32(kCtx + kSvcContextSessionState, c.stateAfter));
            rows.push_back(fentest::At8(kRound + kSvcrRoundCounter, c.counterAfter));
            rows.push_back(fentest::At32(kRound + kSvcrRoundLast, c.restamped ? kNow : kNow - c.sinceLast));
            rows.push_back(fentest::At32(kRound + kSvcrRoundLast + 4, Peek32(kRound + kSvcrRoundLast + 4)));
            if (c.joinTarget != 0) rows.push_back(fentest::At32(kCtx + kSvcContextJoinTarget, 0));
            if (c.state == 19 && c.stateAfter == 4) {
                rows.push_back(fentest::At32(kRound + kSvcrRoundAnswered, 0));
                rows.push_back(fentest::At32(kCtx + kSvcContextTimerB, 0));
                rows.push_back(fentest::At32(kCtx + kSvcContextTimerALimit, 1500));
                rows.push_back(fentest::At32(kCtx + kSvcContextTimerATick, kNow));
                rows.push_back(
                    fentest::At32(kCtx + kSvcContextTimerATick + 4, Peek32(kCtx + kSvcContextTimerATick + 4)));
            }
            if (c.state == 19 && c.stateAfter == 3) {
                rows.push_back(fentest::At32(kRound + kSvcrRoundAnswered, 0));
                rows.push_back(fentest::At32(kCtx + kSvcContextReportTimeout, 2));
                rows.push_back(fentest::At32(kCtx + kSvcContextReportTick, kNow));
                rows.push_back(
                    fentest::At32(kCtx + kSvcContextReportTick + 4, Peek32(kCtx + kSvcContextReportTick + 4)));
            }
            watch.ExpectChangesWithin({{kCtx, kCtx + kSvcContextBytes}, {kRound, kRound + 32}}, rows);
        }
        std::vector<Message> expected;
        if (c.joinTarget != 0) expected.push_back(ToSlot(0, 5, {}));
        for (u32 i : c.slots) expected.push_back(ToSlot(i, 17, {}));
        EXPECT_EQ(sent_, expected);
        // Every send whole, in order (kind, peer id, address, port; no argument array, count 0): the
        // cancel to the join target over slot 0's address and port, then kind 17 slot by slot.
        const u32 ids[] = {kHost, kM1, kM2}; // as the fixture planted the slots
        std::vector<fentest::ArgList> sends;
        if (c.joinTarget != 0) sends.push_back({5, c.joinTarget, 0xC0A80001, 0x9111, 0, 0});
        for (u32 i : c.slots) sends.push_back({17, ids[i], 0xC0A80001 + i, 0x8000 | 0x1111 * (i + 1), 0, 0});
        ExpectCallsTo(SvcrPeerSend_routine.address, sends);
        EXPECT_EQ(log_, c.calls);
        EXPECT_EQ(State(), c.stateAfter);
        if (c.state != 19) {
            EXPECT_TRUE(CallsTo(SvcrPeerMask_routine.address).empty()) << "no answers are looked at";
        }
        if (c.calls == advanced) {
            EXPECT_EQ(Peek8(kCtx + kSvcContextMemberLimit), 2u);
            EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId), kOwn) << "the round names this station as the host";
            EXPECT_EQ(Peek32(kCtx + kSvcContextAnswered16), 0u);
        }
        if (c.state == 19 && c.stateAfter == 3 && c.calls.empty()) {
            EXPECT_EQ(Peek32(kRound + kSvcrRoundAnswered), 0u);
            EXPECT_EQ(Peek32(kCtx + kSvcContextReportTimeout), 2u);
            EXPECT_EQ(Peek32(kCtx + kSvcContextReportTick), kNow);
        }
        if (c.calls.empty()) {
            EXPECT_EQ(Peek8(kRound + kSvcrRoundCounter), c.counterAfter);
            EXPECT_EQ(Peek32(kRound + kSvcrRoundLast), c.restamped ? kNow : kNow - c.sinceLast);
        }
    }
}

} // namespace
} // namespace svcr_wait_test
