// Waiting phases A and B on the shared layer-R context (entries 0..2, bit
// numbers 10..12): state x elapsed time x counters -> result, counter and the
// calls made. The control sender, the stamped sender, the answer sweep, the
// leave handler, the session advance, the peer report and the context set-up
// are doubles that follow their own contracts; the peer drop and its hash
// walk, the peers' time-out, session reset, connection check, peer mask and
// layer Q's routines are the real ones.
#include "game/overlays/ov00/svcr/tests/svcr_fixture.h"

namespace svcr_wait_test {
namespace {
using namespace svcr_test;

class SvcrWaitTest : public SvcrTest {
protected:
    static constexpr u32 kQGlobals = 0x02166800, kQStateGetPool = 0x022E1FD8, kLimitA = 500, kLimitB = 700,
                         kDropId = 0x524, kNone = ~0u;
    std::vector<std::string> log_;
    u32 sendResult_ = 1, sweepResult_ = 1, joinEndResult_ = 1;

    void SetUp() override {
        SvcrTest::SetUp();
        UseRealLayerQ();
        log_.clear();
        sendResult_ = sweepResult_ = joinEndResult_ = 1;
        for (u32 pool : {kSvcrWaitARatePool, kSvcrWaitBRatePool}) Plant32(pool, 64);
        Plant32(kSvcrWaitALimitPool, kLimitA);
        Plant32(kSvcrWaitBLimitPool, kLimitB);
        Plant32(kQStateGetPool, kQGlobals);
        Plant32(kQGlobals + kSvcqGlobalsWorkArea, kWorkArea);
        Plant32(kCtx + kSvcContextDropId, kDropId);
        // Entry 1 (bit 11) has answered in state 16, entry 2 (bit 12) in state 14.
        Plant32(kCtx + kSvcContextAnswered16, 1u << 11);
        Plant32(kCtx + kSvcContextAnswered14, 1u << 12);
        auto note = [this](std::string s) { log_.push_back(std::move(s)); };
        Fake(SvcrPeerControlSend_routine.address,
             [=](u32* r) { note("control " + std::to_string(r[0]) + "," + std::to_string(r[1])); });
        Fake(SvcrPeerSendStamped_routine.address, [=, this](u32* r) {
            note("stamped " + std::to_string(r[0]) + "," + std::to_string(r[1]));
            return sendResult_;
        });
        Fake(SvcrPeerPartition_routine.address, [=, this](u32* r) {
            note("sweep " + std::to_string(r[0]));
            return sweepResult_;
        });
        Fake(SvcrJoinEnd_routine.address, [=, this](u32* r) {
            note("joinEnd " + std::to_string(r[0]));
            return joinEndResult_;
        });
        Fake(SvcrSessionAdvance_routine.address, [=](u32* r) { note("advance " + std::to_string(r[0])); });
        Fake(SvcrPeerReport_routine.address, [=](u32* r) { note("peerReport " + std::to_string(r[0])); });
        Through(ULibHashForEachA_routine.address, &ULibHashForEachA, [=](u32*) { note("drop"); });
        // Translated, but its real run needs the random generator and wipes the peer table.
        Fake(SvcContextInit_routine.address, [=](u32* r) { note("init " + std::to_string(r[0])); });
        Fake(kCompletion, [=](u32* r) { note("completion " + std::to_string(r[0]) + "," + std::to_string(r[1])); });
    }
    void Stamp(u32 at, u32 elapsedMs) {
        Plant32(at, kNow - elapsedMs);
        Plant32(at + 4, 0);
    }
};

struct Row {
    const char* what;
    u32 state, elapsed, tries, role, lastPeer, qState;
    u32 sweep, joinEnd; // the sweep's and the leave handler's results
    u32 result, triesAfter;
    std::vector<std::string> calls;
    bool restamped = false;
};

std::string Id(u32 v) { return std::to_string(v); }

TEST_F(SvcrWaitTest, PhaseATransitions) {
    const std::string d = Id(kDropId), m16 = Id(1u << 11);
    const Row rows[] = {
        {"state 5 is not A's", 5, 9999, 0, 0, 2, 5, 1, 1, 1, 0, {}},
        {"9 at exactly T_A", 9, kLimitA, 0, 0, 2, 5, 1, 1, 1, 0, {}},
        {"9 repeats kind 3 to entry 0", 9, kLimitA + 1, 0, 0, 2, 5, 1, 1, 1, 1, {"control 10,3"}},
        {"9 at 4 tries still repeats", 9, kLimitA + 1, 4, 0, 2, 5, 1, 1, 1, 5, {"control 10,3"}},
        // Role 0 with peers: they time out, the session starts again and reports.
        {"9 past 4 tries checks the connection",
         9,
         kLimitA + 1,
         5,
         0,
         2,
         5,
         1,
         1,
         1,
         5,
         {"drop", "init 1", "peerReport 0"}},
        {"9 outside Q state 5 has no limit", 9, kLimitA + 1, 200, 0, 2, 3, 1, 1, 1, 201, {"control 10,3"}},
        {"9 counter is a byte", 9, kLimitA + 1, 255, 0, 2, 3, 1, 1, 1, 0, {"control 10,3"}},
        {"16 at exactly T_A", 16, kLimitA, 0, 2, 2, 5, 1, 1, 1, 0, {}},
        {"16 repeats kind 2 to the silent", 16, kLimitA + 1, 0, 2, 2, 5, 1, 1, 1, 1, {"control 12,2"}},
        {"16 fifth repeat", 16, kLimitA + 1, 4, 2, 2, 5, 1, 1, 1, 5, {"control 12,2"}},
        {"16 with no peers sends nothing", 16, kLimitA + 1, 0, 2, 0, 5, 1, 1, 1, 1, {}},
        {"16 role 0 gives up: drop, reset(1)",
         16,
         kLimitA + 1,
         5,
         0,
         2,
         5,
         1,
         1,
         1,
         6,
         {"drop", "init 1", "peerReport 0"}},
        {"16 role 2 sweep fails", 16, kLimitA + 1, 5, 2, 2, 5, 0, 1, 0, 6, {"sweep " + m16}},
        {"16 role 2 sweep with peers left", 16, kLimitA + 1, 5, 2, 2, 5, 1, 1, 1, 0, {"sweep " + m16}, true},
        {"16 role 3 no peers: leave handler",
         16,
         kLimitA + 1,
         5,
         3,
         0,
         5,
         1,
         1,
         1,
         6,
         {"sweep " + m16, "joinEnd " + d}},
        {"16 leave handler refuses", 16, kLimitA + 1, 5, 3, 0, 5, 1, 0, 0, 6, {"sweep " + m16, "joinEnd " + d}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        Set(row.state, row.role);
        Put8(kCtx + kSvcContextLastPeer, row.lastPeer);
        Plant32(kWorkArea + kSvcWorkAreaQState, row.qState);
        sweepResult_ = row.sweep;
        joinEndResult_ = row.joinEnd;
        const u32 counter = row.state == 9 ? kSvcContextRetries1 : kSvcContextRetries16;
        Put8(kCtx + counter, row.tries);
        Stamp(kCtx + kSvcContextPhaseATick, row.elapsed);
        EXPECT_EQ(Call(SvcrWaitPeersA_routine, {}).r0, row.result);
        EXPECT_EQ(log_, row.calls);
        if (row.state == 9 || row.state == 16) {
            EXPECT_EQ(Peek8(kCtx + counter), row.triesAfter);
        }
        EXPECT_EQ(Peek32(kCtx + kSvcContextPhaseATick), row.restamped ? kNow : kNow - row.elapsed);
    }
}

TEST_F(SvcrWaitTest, TimedStatesFireStrictlyAfterTheirLimit) {
    struct Case {
        u32 state, limit, elapsedLo, elapsedHi;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {17, 0, 0, 0, {}},
        {17, 0, 1, 0, {"advance 4"}},
        {17, 1000, 1000, 0, {}},
        {17, 1000, 1001, 0, {"advance 4"}},
        {17, 0xFFFF, 0, 1, {"advance 4"}}, // 2^32 ms: the high word alone expires it
        {15, 0, 0, 0, {}},
        {15, 0, 1, 0, {"init 2", "completion 0,1"}},
        {15, 300, 300, 0, {}},
        {15, 300, 301, 0, {"init 2", "completion 0,1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " limit " << c.limit << " elapsed " << c.elapsedHi
                                        << ":" << c.elapsedLo);
        TearDown();
        SetUp();
        Set(c.state, 2);
        const bool a = c.state == 17;
        const u32 stamp = a ? kCtx + kSvcContextPhaseATick : kCtx + kSvcContextPhaseBTick;
        Put16(kCtx + (a ? kSvcContextTimeout17 : kSvcContextTimeout15), c.limit);
        Plant32(stamp, kNow - c.elapsedLo);
        Plant32(stamp + 4, 0u - c.elapsedHi);
        EXPECT_EQ(Call(a ? SvcrWaitPeersA_routine : SvcrWaitPeersB_routine, {}).r0, 1u);
        EXPECT_EQ(log_, c.calls);
    }
}

TEST_F(SvcrWaitTest, PhaseBTransitions) {
    const std::string m14 = Id(1u << 12);
    // role 2 throughout: reset(2) shows as the completion call of its role 2/3 path.
    const Row rows[] = {
        {"state 9 is not B's", 9, 9999, 0, 2, 2, 5, 1, 1, 1, 0, {}},
        {"8 at exactly T_B", 8, kLimitB, 0, 2, 2, 5, 1, 1, 1, 0, {}},
        {"8 asks entry 0 with kind 14", 8, kLimitB + 1, 0, 2, 2, 5, 1, 1, 1, 0, {"stamped " + Id(kHost) + ",14"}},
        {"8 send fails", 8, kLimitB + 1, 0, 2, 2, 5, 1, 1, 0, 0, {"stamped " + Id(kHost) + ",14"}},
        {"14 at exactly T_B", 14, kLimitB, 0, 2, 2, 5, 1, 1, 1, 0, {}},
        {"14 repeats kind 13 to the silent", 14, kLimitB + 1, 0, 2, 2, 5, 1, 1, 1, 1, {"stamped " + Id(kM1) + ",13"}},
        {"14 fifth repeat", 14, kLimitB + 1, 4, 2, 2, 5, 1, 1, 1, 5, {"stamped " + Id(kM1) + ",13"}},
        {"14 sweep fails", 14, kLimitB + 1, 5, 2, 2, 5, 0, 1, 0, 6, {"sweep " + m14}},
        {"14 sweep with peers left", 14, kLimitB + 1, 5, 2, 2, 5, 1, 1, 1, 0, {"sweep " + m14}, true},
        {"14 no peers: reset(2)",
         14,
         kLimitB + 1,
         5,
         2,
         0,
         5,
         1,
         1,
         1,
         6,
         {"sweep " + m14, "init 2", "completion 0,1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        Set(row.state, row.role);
        Put8(kCtx + kSvcContextLastPeer, row.lastPeer);
        sweepResult_ = row.sweep;
        sendResult_ = row.result;
        Put8(kCtx + kSvcContextRetries14, row.tries);
        Stamp(kCtx + kSvcContextPhaseBTick, row.elapsed);
        EXPECT_EQ(Call(SvcrWaitPeersB_routine, {}).r0, row.result);
        EXPECT_EQ(log_, row.calls);
        EXPECT_EQ(Peek8(kCtx + kSvcContextRetries14), row.triesAfter);
        EXPECT_EQ(Peek32(kCtx + kSvcContextPhaseBTick), row.restamped ? kNow : kNow - row.elapsed);
    }
}

TEST_F(SvcrWaitTest, PhaseBStopsAtTheFirstFailedRepeat) {
    Set(14, 2);
    Plant32(kCtx + kSvcContextAnswered14, 0);
    Stamp(kCtx + kSvcContextPhaseBTick, kLimitB + 1);
    sendResult_ = 0;
    EXPECT_EQ(Call(SvcrWaitPeersB_routine, {}).r0, 0u);
    EXPECT_EQ(log_, (std::vector<std::string>{"stamped " + Id(kM1) + ",13"}));
    EXPECT_EQ(Peek8(kCtx + kSvcContextRetries14), 1u);
}

// Bit numbers of 32 and more (255: no bit) never read as answered.
TEST_F(SvcrWaitTest, OutOfRangeBitNumbersCountAsSilent) {
    Set(16, 2);
    Put8(kCtx + kSvcContextPeerBit + 2, 255);
    Plant32(kCtx + kSvcContextAnswered16, 0xFFFFFFFF);
    Stamp(kCtx + kSvcContextPhaseATick, kLimitA + 1);
    EXPECT_EQ(Call(SvcrWaitPeersA_routine, {}).r0, 1u);
    EXPECT_EQ(log_, (std::vector<std::string>{"control 255,2"}));
}


// Phase C, role 0 (kind 17 goes out binary to slots 1 and 2): state x round
// record -> next state, the messages sent and the round record after.
TEST_F(SvcrWaitTest, PhaseCConfirmationRounds) {
    constexpr u32 kHolderWord = 0x0217C000, kRound = 0x0217C100, kStep = 100, kRoundTimeout = 1000;
    const u32 all = 1u << 11 | 1u << 12;
    struct Case {
        const char* what;
        u32 state, enabled, role, target, counter, sinceStart, sinceLast, answered, runOut;
        u32 stateAfter, counterAfter;
        std::vector<u32> slots; // kind 17 went to these
        std::vector<std::string> calls;
        bool restamped = false;
    };
    const Case cases[] = {
        {"disabled", 3, 0, 0, 3, 0, 5000, 0, 0, 0, 3, 0, {}, {}},
        {"role 2", 3, 1, 2, 3, 0, 5000, 0, 0, 0, 3, 0, {}, {}},
        {"first round at exactly the time-out", 3, 1, 0, 3, 0, kRoundTimeout, 0, 0, 0, 19, 1, {1, 2}, {}, true},
        {"first round not yet", 4, 1, 0, 3, 0, kRoundTimeout - 1, 0, 0, 0, 4, 0, {}, {}},
        {"too few peers", 3, 1, 0, 4, 0, 5000, 0, 0, 0, 3, 0, {}, {}},
        {"next round at a quarter", 3, 1, 0, 9, 1, 0, kRoundTimeout / 4, 0, 0, 19, 1, {1, 2}, {}, true},
        {"next round not yet", 3, 1, 0, 9, 1, 0, kRoundTimeout / 4 - 1, 0, 0, 3, 1, {}, {}},
        {"both masks complete", 19, 1, 0, 3, 1, 0, 0, all, all, 19, 1, {}, {"advance 0"}},
        {"answered, run-out pending: back to 3", 19, 1, 0, 3, 1, 0, 0, all, 0, 3, 1, {}, {}, true},
        {"repeat to the silent at 2 x step", 19, 1, 0, 3, 2, 0, 2 * kStep, 1u << 11, 0, 19, 3, {2}, {}},
        {"repeat not yet", 19, 1, 0, 3, 2, 0, 2 * kStep - 1, 1u << 11, 0, 19, 2, {}, {}},
        {"sixth expiry ends the session",
         19,
         1,
         0,
         3,
         6,
         0,
         6 * kStep,
         1u << 11,
         0,
         19,
         0,
         {},
         {"drop", "init 1", "peerReport 0"}},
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
        Plant32(kSvcrRoundResetHolderPool, kHolderWord);
        Plant32(kHolderWord, kRound);
        Fill(kRound, 32, 0);
        Put8(kRound + kSvcrRoundEnabled, c.enabled);
        Put8(kRound + kSvcrRoundTarget, c.target);
        Put8(kRound + kSvcrRoundCounter, c.counter);
        Plant32(kRound + kSvcrRoundTimeout, kRoundTimeout);
        Plant32(kRound + kSvcrRoundAnswered, c.answered);
        Plant32(kRound + kSvcrRoundRunOut, c.runOut);
        Stamp(kRound + kSvcrRoundStart, c.sinceStart);
        Stamp(kRound + kSvcrRoundLast, c.sinceLast);
        Set(c.state, c.role);
        Call(SvcrWaitPeersC_routine, {});
        std::vector<Message> expected;
        for (u32 i : c.slots) expected.push_back(ToSlot(i, 17, {}));
        EXPECT_EQ(sent_, expected);
        EXPECT_EQ(log_, c.calls);
        EXPECT_EQ(State(), c.stateAfter);
        if (c.calls == std::vector<std::string>{"advance 0"}) {
            EXPECT_EQ(Peek8(kCtx + kSvcContextMemberLimit), 2u);
            EXPECT_EQ(Peek8(kCtx + kSvcContextListIndex), 1u);
        }
        if (c.state == 19 && c.stateAfter == 3) {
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
