// The receive and send steps against overlay-0 doubles: the start routines'
// checks and what they pass on, the receive outcomes and the copy into the
// data area, the send stages block by block, the countdowns and idle mode.
#include "game/overlays/ov01/session/tests/session_fixture.h"

namespace transfer_test {
namespace {
using namespace ov01sessiontest;

// An old word with an upper half: a store too narrow leaves it showing.
constexpr u32 kOldWord = 0x5A5A00EE;

class Ov1TransferTest : public SessionTest {
protected:
    // Every step outside a test's own watch stores the session's fields at their widths.
    void CheckStoreWidths(fentest::MemoryWatch& watch) override { ExpectSessionWidths(watch); }
    u32 RecvStep() { return CallSeeingWidths(Ov1RecvStep_routine); }
    u32 SendStep() { return CallSeeingWidths(Ov1SendStep_routine); }
    u32 Stage() { return S32(kSwSendStage); }
};

TEST_F(Ov1TransferTest, RecvStartPassesItsFiveArgumentsOnFromTheReadyStateOnly) {
    // The state is a whole word: 0x00010009 is not the ready state.
    for (u32 state : {kSsReceive, 0x00010009u}) {
        SCOPED_TRACE(state);
        State(state);
        fentest::MemoryWatch busy = WatchMemory();
        EXPECT_EQ(Call(Ov1RecvStart_routine, {1, 2, 3, 4}, {5}).r0, 2u);
        busy.ExpectUnchanged();
        ExpectSessionWidths(busy);
        EXPECT_TRUE(CallOrder().empty());
    }

    struct Case {
        u32 begin;
        u32 answer, state, countdown, idle;
    } cases[] = {
        {0, 1, kSsReceive, kRecvStartCount, 0}, {1, 3, kSsReady, kOldWord, 1},
        {2, 3, kSsReady, kOldWord, 1},          {3, 3, kSsReady, kOldWord, 1},
        {4, 1, kSsReceive, kRecvStartCount, 0}, {0xFFFFFFFF, 1, kSsReceive, kRecvStartCount, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.begin);
        ForgetCalls();
        State(kSsReady);
        SetS32(kSwCountdown, kOldWord);
        SetS8(kSwIdle, 1);
        Answer(Ovl0RecvBegin_routine, c.begin);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov1RecvStart_routine, {0x11, 0x22, 0x33, 0x44}, {0x55}).r0, c.answer);
        // A refused begin leaves the session as it was.
        if (c.state == kSsReady)
            watch.ExpectUnchanged();
        else
            watch.ExpectChanges({fentest::At32(kSession + kSwState, c.state),
                                 fentest::At32(kSession + kSwCountdown, c.countdown),
                                 fentest::At8(kSession + kSwIdle, c.idle)});
        ExpectSessionWidths(watch);
        EXPECT_EQ(CallOrder(), (std::vector<u32>{Ovl0RecvPrepare_routine.address, Ovl0RecvBegin_routine.address}));
        const fentest::Call b = CallsTo(Ovl0RecvBegin_routine.address)[0];
        EXPECT_EQ((std::vector<u32>{b.r0, b.r1, b.r2, b.r3, b.stack[0]}),
                  (std::vector<u32>{0x11, 0x22, 0x33, 0x44, 0x55}));
        ExpectCallsTo(Ovl0RecvBegin_routine, {{0x11, 0x22, 0x33, 0x44, 0x55}}); // the caller's five, as they came
    }
}

TEST_F(Ov1TransferTest, RecvStepInIdleModeOnlyCountsDown) {
    struct Case {
        const char* name;
        u32 countdown, buttons;
        u32 answer, after;
    } cases[] = {
        {"from 1 to 0", 1, 0, 6, 0},
        {"from 2", 2, 0, 0, 1},
        {"already 0", 0, 0, 0, 0},
        {"negative", 0xFFFFFFFB, 0, 0, 0xFFFFFFFB},
        {"across a halfword", 0x10000, 0, 0, 0xFFFF},
        {"a button restarts it", 1, 0x10, 0, kRecvIdleCount - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls();
        SetS8(kSwIdle, 1);
        SetS32(kSwCountdown, c.countdown);
        HoldButtons(c.buttons);
        Answer(Ovl0RecvStatus_routine, 8);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RecvStep(), c.answer);
        if (c.after != c.countdown)
            watch.ExpectChanges({fentest::At32(kSession + kSwCountdown, c.after)});
        else
            watch.ExpectUnchanged();
        EXPECT_TRUE(CallOrder().empty()) << "no receive in idle mode";
    }
}

TEST_F(Ov1TransferTest, RecvStepEndsWithoutABlockOnStatusZeroOrOne) {
    for (u32 status : {0u, 1u}) {
        SCOPED_TRACE(status);
        ForgetCalls();
        SetS32(kSwRecvLength, 0x00010077);
        SetS32(kSwCountdown, 5);
        Answer(Ovl0RecvStatus_routine, status);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RecvStep(), 8u);
        watch.ExpectChanges({fentest::At32(kSession + kSwRecvLength, 0)}); // the countdown stays
        ExpectSessionWidths(watch);
        EXPECT_EQ(CallOrder(), (std::vector<u32>{Ovl0RecvStatus_routine.address, Ovl0RecvRelease_routine.address}));
    }
}

TEST_F(Ov1TransferTest, ARecvedBlockIsCopiedToTheDataAreaAndJudgedByItsCode) {
    Answer(Ovl0RecvStatus_routine, 8);
    std::vector<u8> block = {0, 0, 1, 2, 0xA0, 0xA1, 0xA2};
    PlantBytes(kReceived, block);
    receivedLength = static_cast<u32>(block.size());
    Fill(kSession + kSwData, 16, 0xEE);
    SetS8(kSwIdle, 0), SetS8(kSwIdle + 1, 0x5A); // the idle flag is a byte: its neighbour is not idle mode
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(RecvStep(), 4u);
    // Only the length reported is copied.
    watch.ExpectChanges({{kSession + kSwData, block}, fentest::At32(kSession + kSwRecvLength, 7)});
    ExpectSessionWidths(watch);
    // The data asked with the length word to fill, released once copied.
    ExpectCallList({{Ovl0RecvStatus_routine.address, {}},
                    {Ovl0RecvData_routine.address, {kSession + kSwRecvLength}},
                    {Ovl0RecvRelease_routine.address, {}}});

    // The code is the copied area's first word, high byte first.
    PlantBytes(kReceived, {0, 0, 0, 0, 9});
    receivedLength = 5;
    EXPECT_EQ(RecvStep(), 7u) << "an empty block";
    PlantBytes(kReceived, {0, 0, 0, 1});
    receivedLength = 4;
    EXPECT_EQ(RecvStep(), 4u) << "the low byte comes last";
    PlantBytes(kReceived, {0x80, 0, 0, 0});
    EXPECT_EQ(RecvStep(), 4u) << "the high byte comes first";
}

TEST_F(Ov1TransferTest, ALengthBeyondTheDataAreaIsCutToIt) {
    Answer(Ovl0RecvStatus_routine, 8);
    PlantBytes(kReceived, {0, 0, 0, 3});
    Fill(kReceived + 4, 0x4100, 0x3C);
    SetS32(kSwCountdown, 0x1234);
    SetS8(kSwIdle, 0);
    receivedLength = 0x4100;
    EXPECT_EQ(RecvStep(), 4u);
    EXPECT_EQ(S8(kSwData + 0x3FFF), 0x3Cu) << "the whole area is filled";
    EXPECT_EQ(S32(kSwCountdown), 0x1234u) << "the countdown after the area is kept";
    EXPECT_EQ(S8(kSwIdle), 0u);
    EXPECT_EQ(S32(kSwRecvLength), 0x4100u) << "the length stays as overlay 0 reported it";

    receivedLength = 0xFFFFFFF0;
    SetS8(kSwData + 4, 0x99);
    EXPECT_EQ(RecvStep(), 4u);
    EXPECT_EQ(S8(kSwData + 4), 0x99u) << "a negative length copies nothing";
}

TEST_F(Ov1TransferTest, RecvStepWaitsAndCountsDownOnOtherStatuses) {
    struct Case {
        u32 status, countdown;
        u32 answer, after;
    } cases[] = {
        {2, 5, 0, 4},           {9, 1, 5, 0}, {0xFFFFFFFF, 2, 0, 1}, {3, 0, 0, 0}, {3, 0x80000000, 0, 0x80000000},
        {2, 0x10000, 0, 0xFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        ForgetCalls();
        Answer(Ovl0RecvStatus_routine, c.status);
        SetS32(kSwCountdown, c.countdown);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RecvStep(), c.answer);
        if (c.after != c.countdown)
            watch.ExpectChanges({fentest::At32(kSession + kSwCountdown, c.after)});
        else
            watch.ExpectUnchanged();
        EXPECT_EQ(CallOrder(), (std::vector<u32>{Ovl0RecvStatus_routine.address}));
    }
}

TEST_F(Ov1TransferTest, SendStartFromTheReadyStateOnly) {
    for (u32 state : {kSsReceive, 0x00010009u}) {
        SCOPED_TRACE(state);
        State(state);
        fentest::MemoryWatch busy = WatchMemory();
        EXPECT_EQ(Call(Ov1SendStart_routine, {0xCAFE}).r0, 0u);
        busy.ExpectUnchanged();
        ExpectSessionWidths(busy);
        EXPECT_TRUE(CallOrder().empty());
    }
    State(kSsReady);
    SetS8(kSwIdle, 1);
    SetS32(kSwSendStage, 4);
    for (u32 off : {kSwSendParam, kSwMode, kSwCountdown}) SetS32(off, kOldWord);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov1SendStart_routine, {0xCAFE}).r0, 1u);
    ExpectCallList({{Ovl0SendBegin_routine.address, {9}}});
    // The sub-state is left to the code that starts sends.
    watch.ExpectChanges({fentest::At32(kSession + kSwSendParam, 0xCAFE), fentest::At32(kSession + kSwState, kSsSend),
                         fentest::At32(kSession + kSwMode, 18),
                         fentest::At32(kSession + kSwCountdown, kSendStartCount),
                         fentest::At8(kSession + kSwIdle, 0)});
    ExpectSessionWidths(watch);
}

TEST_F(Ov1TransferTest, SendStepInIdleModeCountsDownAndReportsInactivity) {
    struct Case {
        const char* name;
        u32 countdown, buttons;
        u32 answer, after;
    } cases[] = {
        {"from 1", 1, 0, 3, kSendStepCount},
        {"from 3", 3, 0, 0, 2},
        {"at 0", 0, 0, 0, 0},
        {"below 0", 0x80000000, 0, 0, 0x80000000},
        {"across a halfword", 0x10000, 0, 0, 0xFFFF},
        {"a button restarts it", 0, 0x20, 0, kSendIdleCount - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls();
        SetS8(kSwIdle, 1);
        SetS32(kSwCountdown, c.countdown);
        HoldButtons(c.buttons);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(SendStep(), c.answer);
        if (c.after != c.countdown)
            watch.ExpectChanges({fentest::At32(kSession + kSwCountdown, c.after)});
        else
            watch.ExpectUnchanged();
        EXPECT_TRUE(CallOrder().empty());
    }
}

TEST_F(Ov1TransferTest, ASendRunsThroughItsStagesBlockByBlock) {
    // Header lengths past a halfword, a stale block index and countdown: each read and store is seen whole.
    for (u32 i = 0; i < 16; i++) SetS32(kSwHeaders + 176 * i + 172, 0x12300 + i);
    SetS32(kSwSendParam, 0xB0A7BEEF); // a whole word
    SetS32(kSwSendStage, 0);
    SetS32(kSwBlockIndex, kOldWord);
    SetS8(kSwIdle, 0), SetS8(kSwIdle + 1, 0x5A); // the idle flag is a byte: its neighbour is not idle mode
    Answer(Ovl0SendReady_routine, 1);
    for (const fen::Routine* routine : {&Ovl0SendListFill_routine, &Ovl0SendHeaders_routine, &Ovl0SendBlock_routine})
        Answer(*routine, 1);
    Fake(Ovl0SendListFill_routine.address, [](u32* r) {
        RecompWrite32(r[0], 3);
        return 1u;
    });
    std::vector<u32> stages;
    for (int i = 0; i < 6; i++) {
        SetS32(kSwCountdown, kOldWord);
        EXPECT_EQ(SendStep(), 0u);
        stages.push_back(Stage());
        if (i < 3) {
            EXPECT_EQ(S32(kSwCountdown), kSendStepCount) << "stages 0 to 2 restart the countdown";
        }
    }
    EXPECT_EQ(stages, (std::vector<u32>{1, 2, 3, 3, 3, 4}));
    EXPECT_EQ(S32(kSwCountdown), kOldWord) << "sub-state 3 keeps the countdown";
    EXPECT_EQ(S32(kSwBlockIndex), 3u);
    ASSERT_EQ(CallsTo(Ovl0SendSetup_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(Ovl0SendSetup_routine.address)[0].r0, 0xB0A7BEEFu);
    EXPECT_EQ(CallsTo(Ovl0SendListFill_routine.address)[0].r0, kSession + 0x48);
    const auto headers = CallsTo(Ovl0SendHeaders_routine.address);
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ((std::vector<u32>{headers[0].r0, headers[0].r1}), (std::vector<u32>{kSession + 0x50, 0}));
    const auto blocks = CallsTo(Ovl0SendBlock_routine.address);
    ASSERT_EQ(blocks.size(), 3u);
    for (u32 i = 0; i < 3; i++) {
        EXPECT_EQ(blocks[i].r0, kSession + 0x50 + 176 * i);
        EXPECT_EQ(blocks[i].r1, kSession + 0xB58 + 1024 * i);
        EXPECT_EQ(blocks[i].r2, 0x12300 + i) << "the header's length word";
    }
    // Waiting for the end: in time while the countdown is above 0.
    ForgetCalls();
    Answer(Ovl0SendDone_routine, 0);
    EXPECT_EQ(SendStep(), 0u);
    EXPECT_EQ(CallOrder(), (std::vector<u32>{Ovl0SendDone_routine.address})) << "no readiness test in sub-state 4";
    Answer(Ovl0SendDone_routine, 1);
    EXPECT_EQ(SendStep(), 1u);
    SetS32(kSwCountdown, 0);
    EXPECT_EQ(SendStep(), 2u);
    SetS32(kSwCountdown, 0x80000000);
    EXPECT_EQ(SendStep(), 2u) << "a countdown below 0 is late";
    // The sub-state is a word: 1 in its low half alone is none either.
    for (u32 stage : {5u, 0x10001u}) {
        SCOPED_TRACE(stage);
        SetS32(kSwSendStage, stage);
        ForgetCalls();
        fentest::MemoryWatch above = WatchMemory();
        EXPECT_EQ(SendStep(), 0u);
        above.ExpectUnchanged();
        ExpectSessionWidths(above);
        EXPECT_TRUE(CallOrder().empty()) << "a sub-state above 4 does nothing";
    }
}

TEST_F(Ov1TransferTest, RefusalsEndRequestsAndEmptyListsGoToTheEndWait) {
    struct Case {
        const char* name;
        u32 stage, count, endRequested, fill, headers, block;
        u32 stageAfter, blocksSent;
        u32 index = 0; // the block index before the step
    } cases[] = {
        {"list refused", 0, 2, 0, 0, 1, 1, 4, 0},
        {"end requested before the list", 0, 2, 1, 1, 1, 1, 4, 0},
        {"empty list", 1, 0, 0, 1, 1, 1, 4, 0},
        {"negative count", 1, 0xFFFFFFFF, 0, 1, 1, 1, 4, 0},
        {"headers refused", 1, 2, 0, 1, 0, 1, 4, 0},
        {"first block refused", 2, 2, 0, 1, 1, 0, 4, 1},
        {"end requested before the first block", 2, 2, 1, 1, 1, 1, 4, 0},
        {"a later block refused", 3, 3, 0, 1, 1, 0, 4, 1},
        {"count 1: the last block was sent", 3, 1, 0, 1, 1, 1, 4, 0},
        {"a count past a halfword", 3, 0x10000, 0, 1, 1, 1, 3, 1},
        // The index is a word: one past a halfword has passed every block, its low half 0 would send block 1.
        {"an index past a halfword", 3, 3, 0, 1, 1, 1, 4, 0, 0x10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls();
        SetS32(kSwSendStage, c.stage);
        SetS32(kSwBlockCount, c.count);
        SetS32(kSwBlockIndex, c.index);
        SetS8(kSwEndRequested, c.endRequested);
        Answer(Ovl0SendReady_routine, 1);
        Answer(Ovl0SendListFill_routine, c.fill);
        Answer(Ovl0SendHeaders_routine, c.headers);
        Answer(Ovl0SendBlock_routine, c.block);
        SetS32(kSwSendParam, 0x5EED0001);
        for (u32 i = 0; i < 2; i++) SetS32(kSwHeaders + 176 * i + 172, 0x45600 + i);
        EXPECT_EQ(SendStep(), 0u);
        EXPECT_EQ(Stage(), c.stageAfter);
        EXPECT_EQ(Count(Ovl0SendBlock_routine.address), c.blocksSent);
        // Each row's calls whole: readiness first, then what its sub-state asks up to the refusal.
        std::vector<fentest::CallRow> calls{{Ovl0SendReady_routine.address, {}}};
        const u32 block = c.stage == 3 ? 1 : 0; // sub-state 3 sends the block after the index it steps
        if (!c.endRequested) {
            if (c.stage == 0) {
                calls.push_back({Ovl0SendSetup_routine.address, {0x5EED0001}});
                calls.push_back({Ovl0SendListFill_routine.address, {kSession + 0x48}});
            } else if (c.stage == 1 && static_cast<fen::s32>(c.count) > 0) {
                calls.push_back({Ovl0SendHeaders_routine.address, {kSession + 0x50, 0}});
            } else if (c.blocksSent) {
                calls.push_back({Ovl0SendBlock_routine.address,
                                 {kSession + 0x50 + 176 * block, kSession + 0xB58 + 1024 * block, 0x45600 + block}});
            }
        }
        ExpectCallList(calls);
        if (c.stage == 1 && static_cast<fen::s32>(c.count) <= 0) {
            EXPECT_EQ(Count(Ovl0SendHeaders_routine.address), 0u);
        }
    }
}

TEST_F(Ov1TransferTest, NoMoreThanSixteenBlocksAreSent) {
    SetS32(kSwSendStage, 2);
    SetS32(kSwBlockCount, 40);
    Answer(Ovl0SendReady_routine, 1);
    Answer(Ovl0SendBlock_routine, 1);
    for (int i = 0; i < 20 && Stage() != 4; i++) SendStep();
    EXPECT_EQ(Stage(), 4u);
    const auto blocks = CallsTo(Ovl0SendBlock_routine.address);
    ASSERT_EQ(blocks.size(), 16u);
    EXPECT_EQ(blocks.back().r1, kSession + 0xB58 + 1024 * 15) << "the last block the record holds";
    EXPECT_EQ(S32(kSwBlockIndex), 16u);
}

TEST_F(Ov1TransferTest, NotReadyCountsDownAndCancelsWhenItRunsOut) {
    struct Case {
        u32 stage, countdown;
        u32 after, stageAfter, cancels;
    } cases[] = {{0, 3, 2, 0, 0},
                 {1, 1, 0, 4, 1},
                 {3, 1, 0, 4, 1},
                 {2, 0, 0, 2, 0},
                 {2, 0xFFFFFFFF, 0xFFFFFFFF, 2, 0},
                 {0, 0x10000, 0xFFFF, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        ForgetCalls();
        SetS32(kSwSendStage, c.stage);
        SetS32(kSwCountdown, c.countdown);
        Answer(Ovl0SendReady_routine, 2);
        EXPECT_EQ(SendStep(), 0u);
        EXPECT_EQ(S32(kSwCountdown), c.after);
        EXPECT_EQ(Stage(), c.stageAfter);
        EXPECT_EQ(Count(Ovl0SendCancel_routine.address), c.cancels);
    }
}

} // namespace
} // namespace transfer_test
