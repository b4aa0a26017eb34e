// The peer exchange screen on the screens' fixture: the real task posting and
// removal on task list 1, the real library step over a doubled library
// message step (its state byte planted), the request's start and end entries
// as doubles (both hand straight to the protocol library), and the removal
// routine that Ov2ForwardA's word names recording its (list, handle) before
// the real removal; the real input poll over planted key words and touch
// panel state.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/overlays/ov02/steps/screen_shapes/tests/screen_fixture.h"

namespace peer_exchange_test {
namespace {
using namespace ov02test;

constexpr u32 kWatchedBit = 0x0233C73C, kLoad = 0x0233C75C, kFadeIn = 0x0233C864, kRegister = 0x0233C8F4,
              kPoll = 0x0233C93C, kCancel = 0x0233CA4C, kTaskDelay = 0x0233CA98, kFadeOut = 0x0233CAD4,
              kClose = 0x0233CB38, kSlot = 0x0233CC30, kTimeout = 0x0233CC7C, kLeave = 0x0233CCC8;

class Ov2PeerExchangeTest : public ScreenTest {
protected:
    static constexpr u32 kRecord = 0x0210A000, kWatched = 0x0210A010, kEndFlag = 0x0210A020, kLeaveFlag = 0x0210A024,
                         kTlibRecord = 0x0210A040, kTlibControl = 0x0210A100, kVblankRoutine = 0x0233F000,
                         kEndTaskEntry = 0x020FF200, kKeysA = 0x0210A200, kKeysB = 0x0210A204,
                         kKeyCounters = 0x0210A210, kTpState = 0x0210A240;

    void SetUp() override {
        ScreenTest::SetUp();
        for (u32 pool : {0x0233C7B4u, 0x0233C934u, 0x0233CA04u, 0x0233CA90u, 0x0233CACCu, 0x0233CCBCu})
            Plant32(pool, kRecord);
        Fill(kRecord, 8, 0);
        Plant32(0x0233C758, kWatched), Put16(kWatched, 0);
        Plant32(0x0233CB30, kEndFlag), Plant32(0x0233CC08, kEndFlag), Put8(kEndFlag, 0);
        Plant32(0x0233CCF0, kLeaveFlag), Put8(kLeaveFlag, 1);
        Plant32(0x0233C930, kVblankRoutine);
        Plant32(0x0234FB5C, Ov2RingPush_routine.address);
        Plant32(0x0234FB68, kEndTaskEntry);
        Ov2Fake(kEndTaskEntry, [](u32*) { Ov2TaskRemove(); });
        // The library's step: its record's control block and state byte.
        Plant32(0x02338894, kTlibRecord), Plant32(kTlibRecord + 4, kTlibControl), Put8(kTlibRecord, 0);
        Fill(kTlibControl, 0x120, 0);
        Ov2Fake(TlibMessageStep_routine.address, [this](u32*) { return messageStep; });
        for (u32 a : {Ov2TlibRequestStart_routine.address, Ov2TlibRequestEnd_routine.address}) Ov2Double(a);
        // The input poll: both key words, the mask, the counters; a touch panel state with no sample.
        Plant32(0x0234EA0C, kKeysA), Plant32(0x0234EA10, kKeysB), Plant32(0x0234EA18, 0x2FFF);
        Plant32(0x0234EA14, kHolder), Plant32(0x0234EBB8, kHolder), Plant32(0x0234EA1C, kKeyCounters);
        Plant32(kKeysA, 0), Plant32(kKeysB, 0), Fill(kKeyCounters, 16, 0);
        Plant32(0x020811E4, kTpState), Fill(kTpState, 64, 0);
        PlantSuccessors({0x0233C7B8, 0x0233C8B4, 0x0233C8F0, 0x0233C938, 0x0233CA08, 0x0233CA0C, 0x0233CA94,
                         0x0233CAD0, 0x0233CB34, 0x0233CC0C, 0x0233CC10, 0x0233CC58, 0x0233CC78, 0x0233CCC4,
                         0x0233CCF4});
    }
    // The library's status: 1 when its message step returns 0, else by its state byte.
    void SetStatus(u32 status) {
        messageStep = status == 1 ? 0 : 1;
        Put8(kTlibControl + 278, status == 2 ? 7 : 3);
    }
    u32 Handle() { return Peek32(kRecord + 4); }
    // The nodes given back to task list 1's release ring.
    std::vector<u32> Released() {
        const u32 ring = Peek32(QueueAt(1) + kQueueReleaseRing);
        std::vector<u32> out;
        for (u32 i = 0; i < Peek8(ring + kRingTop); i++) out.push_back(Peek32(ring + kRingSlots + 4 * i));
        return out;
    }
    u32 Register() {
        Choose(-1);
        Run(kRegister);
        ResetNamed(), ForgetCalls();
        return Handle();
    }

    u32 messageStep = 1;
    // The screen's own bytes: the step state, its record, its flags, with the ranges given.
    static std::vector<std::pair<u32, u32>> Own(std::vector<std::pair<u32, u32>> more = {}) {
        more.insert(more.end(), {{kRecord, kRecord + 8}, {kWatched, kWatched + 4}, {kEndFlag, kLeaveFlag + 4}});
        return StepState(more);
    }
};

TEST_F(Ov2PeerExchangeTest, LoadStartsTheRequestAfterTheScreen) {
    Plant32(kRecord, 0x00370000);
    BuildSideIcons();
    // The timeout counter cleared; the loads, the icon and the request are doubles' and their own tests'.
    ExpectRun(kLoad, Marker(0x0233C7B8), {At16(kRecord + 2, 0)}, Own());
    ExpectCallsTo(Ov2SideIconsCreate_routine, {{2}});
    const auto notice = CallsTo(Ov2NoticeShow_routine.address);
    ASSERT_EQ(notice.size(), 1u);
    EXPECT_EQ((std::vector<u32>{notice[0].r0, notice[0].r1, notice[0].r2}), (std::vector<u32>{0x36, ~0u, 0}));
    ExpectCallsTo(Ov2MessageShow_routine, {{34}});
    EXPECT_EQ(Count(Ov2NameLoad_routine.address), 3u);
    const std::vector<u32> order = CallOrder();
    EXPECT_LT(std::find(order.begin(), order.end(), Ov2AnimIconCreate_routine.address),
              std::find(order.begin(), order.end(), Ov2TlibRequestStart_routine.address));
    // The icon's selector 0; the request takes nothing.
    ExpectCallsTo(Ov2AnimIconCreate_routine, {{0}});
    ExpectCallsTo(Ov2TlibRequestStart_routine, {{}});
    EXPECT_EQ(Cues(), (std::vector<u32>{11}));

    ExpectRun(kFadeIn, Marker(0x0233C8B4), {}, Own()); // the fades and planes are their own tests'
    EXPECT_EQ(Started(1), (std::vector<u32>{2, 8, 0x01}));
    EXPECT_EQ(Started(0), (std::vector<u32>{2, 8, 0x15}));
}

TEST_F(Ov2PeerExchangeTest, RegistrationPostsTheVblankTaskOnceTheBarHasSettled) {
    const std::vector<u32> before = Queued(1); // the fixture's panel and icon tasks
    Choose(-2);
    ExpectRun(kRegister, kNoStep);
    EXPECT_EQ(Queued(1), before);
    Choose(-1);
    MemoryWatch watch = WatchMemory();
    Run(kRegister);
    // The task's handle kept (the post is the queues' own).
    watch.ExpectChangesWithin(Own(), {At32(kRecord + 4, Handle()), At32(kStepCurrentAddress, Marker(0x0233C938))});
    std::vector<u32> added;
    for (u32 n : Queued(1))
        if (std::find(before.begin(), before.end(), n) == before.end()) added.push_back(n);
    ASSERT_EQ(added.size(), 1u);
    const u32 node = added[0];
    EXPECT_EQ(Handle(), node);
    EXPECT_EQ(Peek32(node + kTaskRoutine), kVblankRoutine);
    EXPECT_EQ(Peek8(node + kTaskPriority), 0x78u);
}

TEST_F(Ov2PeerExchangeTest, PollingByLibraryStatusAndTask) {
    struct Case {
        u32 status;
        bool registered;
        u32 successor; // 0: stays
        bool done, panel;
    };
    const Case cases[] = {
        {0, true, 0, false, false},  {1, true, 0x0233CA08, true, false}, {2, true, 0x0233CA0C, false, true},
        {1, false, 0, false, false}, {2, false, 0, false, false},
    };
    Recorded<Ov2MessagePanelOpen>(Ov2MessagePanelOpen_routine.address); // (message, kind, mode, digit place, digit)
    for (const Case& c : cases) {
        Fill(kRecord, 8, 0);
        Put8(kRecord + 1, 0xA5); // beside the done byte, so a done stored wider shows
        const u32 h = c.registered ? Register() : 0;
        ResetNamed(), ForgetCalls();
        Choose(-1), NoInput(), Put8(kBar + kBarLocked, 0);
        SetStatus(c.status);
        SCOPED_TRACE(testing::Message() << "status " << c.status << " registered " << c.registered);
        // Done kept, the handle cleared as its task ends; a failure's panel locks the bar.
        std::vector<ChangedBytes> rows;
        if (c.done) rows.push_back(At8(kRecord, 1));
        if (c.successor != 0) rows.push_back(At32(kRecord + 4, 0));
        if (c.panel) rows.push_back(At8(kBar + kBarLocked, 1));
        ExpectRun(kPoll, c.successor == 0 ? kNoStep : Marker(c.successor), rows, Own());
        const auto ended = CallsTo(kEndTaskEntry);
        ASSERT_EQ(ended.size(), c.successor != 0 ? 1u : 0u);
        if (c.successor != 0) {
            EXPECT_EQ((std::vector<u32>{ended[0].r0, ended[0].r1}), (std::vector<u32>{1, h}));
            EXPECT_EQ(Handle(), 0u);
        }
        EXPECT_EQ(PanelOpened(), (c.panel ? std::vector<u32>{12, 1, 1} : std::vector<u32>{}));
        ExpectCallsTo(Ov2MessagePanelOpen_routine,
                      c.panel ? std::vector<ArgList>{{12, 1, 1, ~0u, 0}} : std::vector<ArgList>{});
        if (c.panel) {
            EXPECT_EQ(Cues(), (std::vector<u32>{9}));
            EXPECT_TRUE(Locked());
            EXPECT_EQ(Resets(), 1u);
        }
        EXPECT_EQ(Count(TlibMessageStep_routine.address), 1u) << "asked every frame";
    }
}

TEST_F(Ov2PeerExchangeTest, CancelRemovesTheTaskAndBeatsAFinishedExchangeOfTheSameFrame) {
    const u32 h = Register();
    SetStatus(1);
    NoInput(), Press(2);
    Run(kPoll);
    EXPECT_EQ(Named(), Marker(0x0233CA94));
    EXPECT_EQ(Released(), (std::vector<u32>{h})) << "removed from list 1";
    EXPECT_EQ(Handle(), 0u);
    EXPECT_TRUE(Locked());
    EXPECT_EQ(Count(kEndTaskEntry), 0u);
    EXPECT_EQ(Peek8(kRecord), 0u) << "the finished exchange found no task";

    // B and the watched bit together: one choice; other choices never cancel.
    Fill(kRecord, 8, 0);
    Register();
    Choose(1), NoInput(), Press(2), Put16(kWatched, 0x8000);
    ExpectRun(kCancel, kNoStep); // the task kept
    // Bit 15 of the watched halfword, nothing stored.
    for (const auto& [watched, bit] : {std::pair{0x8000u, 1u}, std::pair{0x7FFFu, 0u}, std::pair{0xFFFFu, 1u}}) {
        Put16(kWatched, watched);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallAt(kWatchedBit, {}).r0, bit) << std::hex << watched;
        watch.ExpectUnchanged();
    }

    // A cancel without a task does nothing.
    Plant32(kRecord + 4, 0), Choose(0);
    ExpectRun(kCancel, kNoStep);
}

TEST_F(Ov2PeerExchangeTest, TaskDelayEndsTheTaskButKeepsItsHandle) {
    const u32 h = Register();
    ExpectRun(kTaskDelay, Marker(0x0233CAD0), {At8(kBar + kBarLocked, 1)}, Own()); // the handle kept
    const auto ended = CallsTo(kEndTaskEntry);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ((std::vector<u32>{ended[0].r0, ended[0].r1}), (std::vector<u32>{1, h}));
    EXPECT_EQ(Handle(), h);
    EXPECT_TRUE(Locked());
    ExpectCallsTo(Ov2FrameDelayStart_routine, {{8}});

    ForgetCalls();
    Plant32(kRecord + 4, 0);
    ExpectRun(kTaskDelay, Marker(0x0233CAD0), {At8(kBar + kBarLocked, 1)}, Own());
    EXPECT_EQ(Count(kEndTaskEntry), 0u);
}

TEST_F(Ov2PeerExchangeTest, FadeOutAndCloseByTheEndFlag) {
    for (u32 x : {0u, 1u}) {
        SCOPED_TRACE(x);
        ForgetCalls(), ResetNamed(), PlantPanels(), PlantIcons();
        SetBusy(1, false), SetBusy(0, false), SetClosing(false);
        Put8(kEndFlag, x);
        ExpectRun(kFadeOut, Marker(0x0233CB34),
                  {At8(kBar + kBarClosing, 1), At32(kBarNode + kTaskRoutine, 0x0233ABCD)}, Own());
        EXPECT_EQ(Started(1), (x == 0 ? std::vector<u32>{3, 8, 0x01} : std::vector<u32>{}));
        EXPECT_EQ(Started(0), (std::vector<u32>{3, 8, 0x15}));

        ResetNamed();
        SetBusy(0, false), SetClosing(false), SetPairA(kPairPlanted, kPairPlanted);
        if (x == 0) {
            ExpectRun(kClose, kNoStep); // waits for the sub display's fade
            EXPECT_EQ(Count(Ov2TlibRequestEnd_routine.address), 0u);
            SetBusy(1, false);
        }
        {
            // Pair A by the end flag, the notice and the sub plane on 0, the main planes; the icon
            // and panels are their own tests'.
            std::vector<ChangedBytes> rows{At32(kStepControl + kStepPairA, x == 0 ? 2 : 0),
                                           At32(kStepControl + kStepPairA + 4, x == 0 ? 1 : 0),
                                           At32(0x04000000, nds->ARM9Read32(0x04000000) & ~0x1500u)};
            if (x == 0)
                rows.push_back(At8(kNoticeFlag, 0)),
                    rows.push_back(At32(kSubDisplayControl, Peek32(kSubDisplayControl) & ~0x100u));
            ExpectRun(kClose, Marker(x == 0 ? 0x0233CC0C : 0x0233CC10), rows,
                      Own({{kNoticeFlag, kNoticeFlag + 4},
                           {kSubDisplayControl, kSubDisplayControl + 4},
                           {0x04000000, 0x04000004}}));
        }
        ExpectCallsTo(Ov2TlibRequestEnd_routine, {{x}});
        EXPECT_TRUE(AnimIconGone());
        EXPECT_EQ(NoticeHidden(), x == 0);
        EXPECT_EQ(Args2(Ov2ClearVisiblePlanes_routine.address),
                  (x == 0 ? std::vector<std::vector<u32>>{{1, 0x01}, {0, 0x15}}
                          : std::vector<std::vector<u32>>{{0, 0x15}}));
    }
}

TEST_F(Ov2PeerExchangeTest, TimeoutCountsToTheLimit) {
    struct Case {
        u32 limit, start, runs; // the run that leaves
    };
    for (const Case& c : {Case{0, 0, 1}, Case{3, 0, 3}, Case{3, 0xFFFF, 4}, Case{1, 5, 1}}) {
        ForgetCalls(), ResetNamed();
        Plant32(0x0233CCC0, c.limit);
        Put16(kRecord + 2, c.start);
        SCOPED_TRACE(testing::Message() << c.limit << " " << c.start);
        // Each run counts one on (0xFFFF wraps to 0) and stores nothing else until the limit.
        for (u32 run = 1; run < c.runs; run++) ExpectRun(kTimeout, kNoStep, {At16(kRecord + 2, c.start + run)});
        ExpectRun(kTimeout, Marker(0x0233CCC4), {At16(kRecord + 2, c.start + c.runs)}, Own());
        EXPECT_EQ(Resets(), 1u);
    }

    // A cancel in the frame of the expiry: the timeout's word replaces the cancel's.
    const u32 h = Register();
    Plant32(0x0233CCC0, 1), Put16(kRecord + 2, 0);
    NoInput(), Press(2);
    Run(kTimeout);
    EXPECT_EQ(Released(), (std::vector<u32>{h}));
    EXPECT_EQ(Named(), Marker(0x0233CCC4));
}

TEST_F(Ov2PeerExchangeTest, SlotTakesOnlyAnswerZeroAndLeaveClearsItsFlag) {
    PlantOpenPanel();
    for (s32 answer : {-2, 1}) {
        SCOPED_TRACE(answer);
        Answer(answer);
        ExpectRun(kSlot, kNoStep);
    }
    Answer(0);
    ExpectRun(kSlot, Marker(0x0233CC58), {}, Own()); // the panel's switch is its own test's
    EXPECT_EQ(Cues(), (std::vector<u32>{6}));

    ForgetCalls();
    ExpectRun(kLeave, Marker(0x0233CCF4), {At8(kLeaveFlag, 0)});
    EXPECT_EQ(Resets(), 1u);
    EXPECT_EQ(Cues(), (std::vector<u32>{7}));
}

TEST_F(Ov2PeerExchangeTest, InnerFramePollsAndRunsTheCancel) {
    const u32 h = Register();
    Choose(0);
    NoInput();
    Put16(kKeysA, 0x0001), Put16(kKeysB, 0x0400);
    {
        // Within the step state, the exchange's record and the input record: the keys polled, the
        // cancel's handle cleared, the bar locked and the next step (the task's removal is the
        // queue's, the poll's counters and the touch state their own tests').
        MemoryWatch watch = WatchMemory();
        Run(Ov2StepInnerFrame_routine.address);
        watch.ExpectChangesWithin(Own({{kRecord, kRecord + 8},
                                       {kInput + kInputHeld, kInput + kInputHeld + 2},
                                       {kInput + kInputPressed, kInput + kInputPressed + 2}}),
                                  {At16(kInput + kInputHeld, 0x0401), At16(kInput + kInputPressed, 0x0401),
                                   At32(kRecord + 4, 0), At8(kBar + kBarLocked, 1),
                                   At32(kStepCurrentAddress, Marker(0x0233CA94))});
    }
    EXPECT_EQ(Peek16(kInput + kInputHeld), 0x0401u) << "the keys polled";
    EXPECT_EQ(Peek16(kInput + kInputPressed), 0x0401u);
    EXPECT_EQ(Released(), (std::vector<u32>{h}));
    EXPECT_EQ(Named(), Marker(0x0233CA94));
}

TEST_F(Ov2PeerExchangeTest, LoadRoutineNamesItsResourcesAndRaisesItsPlanes) {
    ExpectLoadRoutine(0x0233C7BC, {0x0233C844, 0x0233C84C, 0x0233C854}, 0x0233C85C, 0x0233C860, true);
}

TEST_F(Ov2PeerExchangeTest, FadeWaitAndClearWaitAreTheCommonShapes) {
    PlantSuccessors({0x0233C8F0, 0x0233CC78});
    ExpectFadeWaitStep(0x0233C8B8, 0x0233C8F0, 1);
    ExpectClearWaitStep(0x0233CC5C, 0x0233CC78);
}

} // namespace
} // namespace peer_exchange_test
