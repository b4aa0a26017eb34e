// The peer session screen on the screens' fixture: the owner's name comes
// from a planted profile through the real owner copy and fill and copy
// routines; the session's start, stop and argument are the real driver
// workers over block B and the fixture's driver; the message with the name
// (it draws with the fonts) is a double per its contract, and the result
// routine is called as the session would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/overlays/ov02/steps/screen_shapes/tests/screen_fixture.h"

namespace peer_session_test {
namespace {
using namespace ov02test;

constexpr u32 kWatchedBit = 0x02346154, kLoad = 0x02346174, kLoadRoutine = 0x02346208, kFadeIn = 0x023462B0,
              kEngineWait = 0x023462E4, kFrame = 0x02346338, kFadeOut = 0x023463F4, kClose = 0x02346460;

class Ov2PeerSessionTest : public ScreenTest {
protected:
    static constexpr u32 kOutcome = 0x0210A000, kWatched = 0x0210A010, kProfile = 0x0210A100,
                         kSessionArg = 0x0233F0F0, kRegP = 0x0210A600, kRegQ = 0x0210A700;

    void SetUp() override {
        ScreenTest::SetUp();
        for (u32 pool : {0x023461FCu, 0x023463CCu, 0x02346458u, 0x02346544u, 0x02346630u}) Plant32(pool, kOutcome);
        Put8(kOutcome, 0);
        Plant32(0x02346170, kWatched), Put16(kWatched, 0);
        Plant32(0x0207BA88, kProfile), Fill(kProfile, 112, 0);
        Plant32(0x02346200, kSessionArg);
        Plant32(0x023462A8, kRegP), Plant32(0x023462AC, kRegQ);
        PlantSuccessors({0x02346204, 0x023462E0, 0x0234630C, 0x02346334, 0x023463D0, 0x023463F0, 0x0234645C,
                         0x02346548, 0x0234654C, 0x02346550, 0x02346634, 0x02346638, 0x0234663C, 0x02346668,
                         0x02346688});
        UseDriver();
        // Ov2MessageShowWithText (text, n): the text as it stands at the call.
        Ov2Fake(Ov2MessageShowWithText_routine.address, [this](u32* r) { shownName = Bytes(r[0], 24); });
    }
    void SetOwnerName(const std::u16string& name) {
        for (size_t i = 0; i < 10; i++) Put16(kProfile + 6 + 2 * static_cast<u32>(i), i < name.size() ? name[i] : 0);
        Put8(kProfile + 26, static_cast<u32>(name.size()));
    }
    u32 Outcome() { return Peek8(kOutcome); }
    void Result(u32 code) { Call(Ov2StepPeerResult_routine, {code}); }

    std::vector<u8> shownName;
    // The screen's own bytes: the step state, the outcome and the watched word, with the ranges given.
    static std::vector<std::pair<u32, u32>> Own(std::vector<std::pair<u32, u32>> more = {}) {
        more.insert(more.end(), {{kOutcome, kOutcome + 4}, {kWatched, kWatched + 4}});
        return StepState(more);
    }
    static std::vector<std::pair<u32, u32>> Displays() {
        return {
            {kNoticeFlag, kNoticeFlag + 4}, {kSubDisplayControl, kSubDisplayControl + 4}, {0x04000000, 0x04000004}};
    }

    // Block B of the running session: {block, its per-frame task}.
    u32 BlockB() { return Peek32(kWlGlobalB); }
    u32 StartSession() {
        Call(Ov2WlDriverStartB_routine, {kSessionArg});
        return Peek32(BlockB() + kWlTaskB);
    }
};

TEST_F(Ov2PeerSessionTest, LoadShowsTheOwnersNameAndStartsTheSession) {
    struct Case {
        std::u16string name;
    };
    std::vector<std::vector<u32>> copies; // lives as long as the double that fills it
    for (const Case& c : {Case{u""}, Case{u"Aki"}, Case{u"Maximilian"}}) {
        ForgetCalls(), ResetNamed();
        Put8(kOutcome, kPeerCancelled);
        SetOwnerName(c.name);
        Fill(kStackTop - 0x100, 0x100, 0xEE); // the frame's leftovers
        BuildSideIcons();
        // The name copied into the buffer from the owner record: (source - destination, size in bytes).
        copies.clear();
        Through(SysCpuCopy16_routine.address, &SysCpuCopy16, [&](u32* r) { copies.push_back({r[0] - r[1], r[2]}); });
        // The outcome cleared (the name's buffer on the stack; the session's start is its own test's).
        ExpectRun(kLoad, Marker(0x02346204), {At8(kOutcome, kPeerNone)}, Own());
        // After the owner record's own two: from the record 24 bytes above the buffer, its name at +4;
        // the name's length in characters, doubled (the later ones are the session start's).
        ASSERT_GE(copies.size(), 3u);
        EXPECT_EQ(copies[2], (std::vector<u32>{28, 2 * static_cast<u32>(c.name.size())}));
        ExpectCallsTo(Ov2SideIconsCreate_routine, {{2}});
        std::vector<u8> expect(24, 0);
        for (size_t i = 0; i < c.name.size(); i++) expect[2 * i] = static_cast<u8>(c.name[i]);
        expect.resize(22);
        shownName.resize(22);
        EXPECT_EQ(shownName, expect) << "a zero-filled 22-byte buffer holding the name";
        const auto show = CallsTo(Ov2MessageShowWithText_routine.address);
        ASSERT_EQ(show.size(), 1u);
        EXPECT_EQ(show[0].r1, 0x28u);
        ExpectCallsTo(Ov2CopyNamed_routine, {{8}});
        ASSERT_NE(BlockB(), 0u) << "block B allocated";
        EXPECT_EQ(Peek32(BlockB() + kWlArgB), kSessionArg);
        EXPECT_EQ(Peek32(BlockB() + kWlTicksB), 0x00120000u) << "the start's tick count";
        EXPECT_TRUE(DriverStarted(BlockB(), kWlValueB));
        EXPECT_EQ(Peek32(Peek32(BlockB() + kWlTaskB) + kTaskRoutine), kWlRoutineB) << "the link's routine posted";
        ExpectCallsTo(Ov2AnimIconCreate_routine, {{0}});
        EXPECT_EQ(Cues(), (std::vector<u32>{11}));
    }
}

TEST_F(Ov2PeerSessionTest, LoadRoutineRaisesThePriorityOfFiveControls) {
    for (u32 reg : {kRegP, kRegP + 2, kRegP - 0x1000, kRegQ, kRegQ + 2, kRegQ - 0x1000}) Put16(reg, 0x4400);
    // Five controls raised, Q - 0x1000 and the neighbours kept.
    std::vector<ChangedBytes> rows;
    for (u32 reg : {kRegP, kRegP + 2, kRegP - 0x1000, kRegQ, kRegQ + 2}) rows.push_back(At16(reg, 0x4403));
    ExpectRun(kLoadRoutine, kNoStep, rows,
              StepState({{kRegP - 0x1002, kRegP - 0xFFC},
                         {kRegP - 2, kRegP + 6},
                         {kRegQ - 0x1002, kRegQ - 0xFFC},
                         {kRegQ - 2, kRegQ + 6}}));
    EXPECT_EQ(Count(Ov2NameLoad_routine.address), 3u);
}

TEST_F(Ov2PeerSessionTest, FadeInAndWaitConcernTheMainEngineOnly) {
    ExpectRun(kFadeIn, Marker(0x023462E0), {At32(0x04000000, nds->ARM9Read32(0x04000000) | 0x1500)},
              Own(Displays())); // the fade is the fades' own
    EXPECT_EQ(Started(1), std::vector<u32>{});
    EXPECT_EQ(Started(0), (std::vector<u32>{2, 8, 0x15}));
    EXPECT_EQ(Args2(Ov2SetVisiblePlanes_routine.address), (std::vector<std::vector<u32>>{{0, 0x15}}));

    SetBusy(1, true), SetBusy(0, true);
    SetPairA(0, 1);
    ExpectRun(kEngineWait, kNoStep);
    SetBusy(0, false);
    ExpectRun(kEngineWait, Marker(0x0234630C)); // the sub engine is not waited for
    ExpectCallsTo(Ov2ButtonBarCreate_routine, {{2}});
}

TEST_F(Ov2PeerSessionTest, CancelByKeyOrWatchedBit) {
    struct Case {
        u32 pressed, watched;
        bool cancels;
    };
    for (const Case& c : {Case{2, 0, true}, Case{0, 0x8000, true}, Case{2, 0x8000, true}, Case{0, 0x7FFF, false},
                          Case{1, 0, false}}) {
        ForgetCalls(), ResetNamed();
        Put8(kOutcome, 0), Choose(-1);
        NoInput(), Press(c.pressed), Put16(kWatched, c.watched);
        SCOPED_TRACE(testing::Message() << c.pressed << " " << c.watched);
        ExpectRun(kFrame, c.cancels ? Marker(0x023463D0) : kNoStep,
                  c.cancels ? std::vector<ChangedBytes>{At8(kBar + kBarChoice, 0), At8(kOutcome, kPeerCancelled)}
                            : std::vector<ChangedBytes>{});
        EXPECT_EQ(Cues(), (c.cancels ? std::vector<u32>{7} : std::vector<u32>{}));
        EXPECT_EQ(Resets(), c.cancels ? 1u : 0u);
    }
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallAt(kWatchedBit, {}).r0, 0u);
        watch.ExpectUnchanged();
    }
    Put16(kWatched, 0x8001);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallAt(kWatchedBit, {}).r0, 1u);
        watch.ExpectUnchanged();
    }
}

TEST_F(Ov2PeerSessionTest, ResultsByCode) {
    struct Case {
        u32 code, outcome, successor;
        std::vector<u32> cues;
        u32 message, kind;
        bool argCleared;
    };
    const Case cases[] = {
        {0, kPeerResultZero, 0x02346634, {18}, 0x10, 1, false},
        {1, kPeerResultOne, 0x02346638, {}, 0, 0, false},
        {2, kPeerNone, 0x0234663C, {}, 0x11, 0, true},
        {3, kPeerCancelled, 0x02346638, {9}, 0, 0, false},
    };
    Recorded<Ov2MessagePanelOpen>(Ov2MessagePanelOpen_routine.address); // (message, kind, mode, digit place, digit)
    for (const Case& c : cases) {
        ForgetCalls(), ResetNamed();
        StartSession();
        Put8(kOutcome, 0), Put8(kBar + kBarLocked, 0);
        SCOPED_TRACE(c.code);
        {
            // The outcome, the successor, a message's panel locking the bar (the panel and the
            // session's argument are their own tests').
            std::vector<ChangedBytes> rows{At8(kOutcome, c.outcome), At32(kStepCurrentAddress, Marker(c.successor))};
            if (c.message != 0) rows.push_back(At8(kBar + kBarLocked, 1));
            MemoryWatch watch = WatchMemory();
            Result(c.code);
            watch.ExpectChangesWithin(Own(), rows);
        }
        EXPECT_EQ(Cues(), c.cues);
        EXPECT_EQ(Resets(), 1u);
        EXPECT_EQ(PanelOpened(), (c.message != 0 ? std::vector<u32>{c.message, c.kind, 1} : std::vector<u32>{}));
        ExpectCallsTo(Ov2MessagePanelOpen_routine,
                      c.message != 0 ? std::vector<ArgList>{{c.message, c.kind, 1, ~0u, 0}} : std::vector<ArgList>{});
        EXPECT_EQ(Locked(), c.message != 0);
        EXPECT_EQ(Peek32(BlockB() + kWlArgB), c.argCleared ? 0u : kSessionArg) << "the session's argument";
    }
}

TEST_F(Ov2PeerSessionTest, OnlyTheFirstOfCancelAndResultCounts) {
    // Result 1 first: a later cancel changes nothing.
    Result(1);
    ResetNamed(), ForgetCalls();
    Result(3);
    EXPECT_EQ(Outcome(), kPeerResultOne);
    EXPECT_TRUE(CallOrder().empty());
    Press(2);
    Run(kFrame);
    EXPECT_EQ(Outcome(), kPeerResultOne);
    EXPECT_EQ(Named(), kNoStep);

    // A cancel first: a later result changes nothing; codes above 3 never count.
    Put8(kOutcome, 0), Choose(-1);
    Run(kFrame);
    EXPECT_EQ(Outcome(), kPeerCancelled);
    ResetNamed(), ForgetCalls();
    Result(0);
    Put8(kOutcome, 0);
    for (u32 code : {4u, 0xFFFFFFFFu}) Result(code);
    EXPECT_EQ(Outcome(), kPeerNone);
    EXPECT_EQ(Named(), kNoStep);
    EXPECT_TRUE(CallOrder().empty());

    // Result 2 keeps the byte at 0: a cancel may still follow.
    Result(2);
    EXPECT_EQ(Outcome(), kPeerNone);
    Choose(0);
    Run(kFrame);
    EXPECT_EQ(Outcome(), kPeerCancelled);
}

TEST_F(Ov2PeerSessionTest, FadeOutAndCloseByTheOutcome) {
    struct Case {
        u32 outcome;
        bool subFades;
        std::vector<std::vector<u32>> hidden;
        bool noticeHidden;
        std::vector<u32> pairA;
        u32 successor;
    };
    const Case cases[] = {
        {kPeerCancelled, true, {{1, 0x01}, {0, 0x15}}, true, {2, 1}, 0x02346548},
        {kPeerResultZero, true, {{1, 0x01}, {0, 0x15}}, true, {2, 1}, 0x0234654C},
        {kPeerResultOne, false, {{0, 0x15}}, false, {0, 0}, 0x02346550},
        {kPeerNone, false, {{0, 0x15}}, false, {0, 0}, 0x02346550},
    };
    for (const Case& c : cases) {
        ForgetCalls(), ResetNamed(), PlantPanels(), PlantIcons();
        const u32 task = StartSession();
        SetBusy(0, false), SetClosing(false);
        Put8(kOutcome, c.outcome);
        SCOPED_TRACE(c.outcome);
        // While the sub engine's fade runs the step waits: the bar stays, no fade starts.
        SetBusy(1, true);
        ExpectRun(kFadeOut, kNoStep);
        SetBusy(1, false);
        ExpectRun(kFadeOut, Marker(0x0234645C),
                  {At8(kBar + kBarClosing, 1), At32(kBarNode + kTaskRoutine, 0x0233ABCD)}, Own());
        EXPECT_EQ(Started(1), (c.subFades ? std::vector<u32>{3, 8, 0x01} : std::vector<u32>{}));
        EXPECT_EQ(Started(0), (std::vector<u32>{3, 8, 0x15}));

        // The sub engine's fade still runs: only a cancel waits for it.
        ResetNamed();
        SetBusy(0, false), SetClosing(false);
        SetPairA(kPairPlanted, kPairPlanted);
        if (c.outcome == kPeerCancelled) {
            ExpectRun(kClose, kNoStep);
            EXPECT_EQ(StopsSent(), std::vector<u32>{});
            SetBusy(1, false);
        }
        {
            // Pair A, the notice and planes by the outcome; the session's stop, the icon and the
            // panels are their own tests'.
            std::vector<ChangedBytes> rows{At32(kStepControl + kStepPairA, c.pairA[0]),
                                           At32(kStepControl + kStepPairA + 4, c.pairA[1]),
                                           At32(0x04000000, nds->ARM9Read32(0x04000000) & ~0x1500u)};
            if (c.noticeHidden)
                rows.push_back(At8(kNoticeFlag, 0)),
                    rows.push_back(At32(kSubDisplayControl, Peek32(kSubDisplayControl) & ~0x100u));
            ExpectRun(kClose, Marker(c.successor), rows, Own(Displays()));
        }
        EXPECT_EQ(StopsSent(), std::vector<u32>{kWlStopValueB});
        EXPECT_EQ(BlockB(), 0u) << "block B freed once the driver side finished";
        EXPECT_TRUE(Released(0, task)) << "the link's routine removed";
        EXPECT_TRUE(AnimIconGone());
        EXPECT_EQ(NoticeHidden(), c.noticeHidden);
        EXPECT_EQ(Args2(Ov2ClearVisiblePlanes_routine.address), c.hidden);
    }
}

TEST_F(Ov2PeerSessionTest, CloseWaitsForTheMainFadeAndTheBar) {
    StartSession();
    Put8(kOutcome, kPeerResultOne);
    SetBusy(0, true);
    ExpectRun(kClose, kNoStep);
    SetBusy(0, false), SetClosing(true);
    ExpectRun(kClose, kNoStep);
    EXPECT_EQ(StopsSent(), std::vector<u32>{});
    EXPECT_NE(BlockB(), 0u);
}

TEST_F(Ov2PeerSessionTest, LoadRoutineNamesItsResourcesAndRaisesItsPlanes) {
    ExpectLoadRoutine(0x02346208, {0x02346290, 0x02346298, 0x023462A0}, 0x023462A8, 0x023462AC, true);
}

TEST_F(Ov2PeerSessionTest, ModeCheckDelaySlotAndClearWaitAreTheCommonShapes) {
    PlantSuccessors({0x02346334, 0x023463F0, 0x02346668, 0x02346688});
    ExpectModeCheckStep(0x02346310, 0x02346334);
    ExpectDelayStep(0x023463D4, 0x023463F0);
    ExpectSlotStep(0x02346640, 0x02346668);
    ExpectClearWaitStep(0x0234666C, 0x02346688);
}

} // namespace
} // namespace peer_session_test
