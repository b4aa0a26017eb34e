// The record-use screen as a process: the start and re-open routines over
// the real heap, sequencer, picture descriptors and picture window, every
// state of the update against the real script-host mailbox and scene flag,
// the top window's close, the list's entry routine, the text poll, and the
// screen started, re-opened and ended by the real sequencer.
#include <algorithm>
#include <string>
#include <vector>

#include "game/overlays/ov19/tests/record_screen_fixture.h"

namespace process_test {
namespace {
using namespace ov19test;

constexpr u32 kTopWindow = 4;
constexpr u32 kNone = 0xFFFFFFFF;

class Ov19ProcessTest : public RecordScreenTest {
protected:
    void SetUp() override {
        RecordScreenTest::SetUp();
        // Place row 0 of the pictures.
        Put16(kPlaceTable, 10);
        Put16(kPlaceTable + 2, 20);
        Put8(kPlaceTable + 4, 1);
    }
    // A top window as WinKindGCreate leaves it: a hidden picture window.
    void UseTopWindowCreation() {
        Fake(WinKindGCreate_routine.address, [this](u32*) {
            HiddenWindow(kTopWindow, windows::kPicObjectSize, true);
            return kTopWindow;
        });
    }
    std::vector<u32> Posts() {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(ScriptObjHelperA_routine.address)) out.push_back(c.r0);
        return out;
    }
};

TEST_F(Ov19ProcessTest, StartTakesTheBlockWithTheRequestsParameters) {
    struct Case {
        u32 flags;
    } cases[] = {{0}, {0x101}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        ForgetCalls();
        Plant32(kSequencer + proc::kParamWord, c.flags);
        for (u32 i = 0; i < proc::kParamBlockBytes; i += 4) Plant32(kSequencer + proc::kParamBlock + i, 0x1000 + i);
        Plant32(kStatics, 0x0BADF00D);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov19ProcStart_routine, {}).r0, 1u);
        const u32 b = Block();
        // Over the heap's 0xA5: the fields the start sets, the parameter block only with a parameter.
        std::vector<fentest::ChangedBytes> rows{fentest::At32(kStatics, b),
                                                fentest::At32(b + kStRequestFlags, c.flags)};
        if (c.flags != 0)
            rows.push_back({b + kStRequestParam, Bytes(kSequencer + proc::kParamBlock, proc::kParamBlockBytes)});
        for (u32 id : {kStTopWindow, kStListWindow, kStInfoWindow, kStDialog})
            rows.push_back(fentest::At8(b + id, kNoWindow));
        rows = rows + std::vector{fentest::At16(b + kStTopWindowDesc, kStartPicture),
                                  fentest::At8(b + kStTopWindowDesc + 2, 0),
                                  fentest::At32(b + kStTopWindowDesc + windows::kPicDescX, 10),
                                  fentest::At32(b + kStTopWindowDesc + windows::kPicDescY, 20),
                                  fentest::ChangedBytes{b + kStTeamSlots, {0, 1, 2, 0, 3}},
                                  fentest::At32(b + kStState, kStateIdle),
                                  fentest::At32(b + kStMenuState, kNone),
                                  fentest::At32(b + kStResumeState, kNone)};
        // The descriptor's other bytes are its record routines' own.
        ov29services::ExpectChangesWithHeap(
            watch, watch.AsLeftWithin({{b + kStTopWindowDesc, b + kStTopWindowDesc + windows::kPicDescSize}}) + rows);
        const auto blocks = LiveBlocks();
        const auto it = std::find_if(blocks.begin(), blocks.end(), [&](const auto& x) { return x.address == b; });
        ASSERT_NE(it, blocks.end());
        EXPECT_EQ(it->size, kStateSize);
        EXPECT_EQ(it->tag, kWorkHeapKind);
        EXPECT_EQ(Peek32(b + kStRequestFlags), c.flags);
        EXPECT_EQ(Peek32(b + kStRequestParam + 4), c.flags != 0 ? 0x1004u : 0xA5A5A5A5u)
            << "the parameter block only with a parameter";
        for (u32 id : {kStTopWindow, kStListWindow, kStInfoWindow, kStDialog}) EXPECT_EQ(Peek8(b + id), kNoWindow);
        EXPECT_EQ(Peek16(b + kStTopWindowDesc), kStartPicture);
        EXPECT_EQ(Peek8(b + kStTopWindowDesc + 2), 0u);
        EXPECT_EQ(Peek32(b + kStTopWindowDesc + windows::kPicDescX), 10u) << "place row 0";
        EXPECT_EQ(Peek32(b + kStTopWindowDesc + windows::kPicDescY), 20u);
        EXPECT_EQ(Bytes(b + kStTeamSlots, 5), (std::vector<u8>{0, 1, 2, 0, 3}));
        EXPECT_EQ(Peek32(b + kStState), kStateIdle);
        EXPECT_EQ(Peek32(b + kStMenuState), kNone);
        EXPECT_EQ(Peek32(b + kStResumeState), kNone);
    }
}

TEST_F(Ov19ProcessTest, ReopenStartsAFreshScreenAndResumesAnInterruptedOne) {
    UseTopWindowCreation();
    struct Case {
        u32 state, menuState, resumeState;
        u32 stateAfter, menuAfter, resumeAfter;
    } cases[] = {{0, kNone, kNone, 1, 0, 2}, {12, 30, 8, 12, 30, 8}, {4, 61, 3, 4, 61, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const u32 b = MakeBlock();
        ForgetCalls();
        Plant32(b + kStState, c.state);
        Plant32(b + kStMenuState, c.menuState);
        Plant32(b + kStResumeState, c.resumeState);
        for (u32 id : {kStListWindow, kStInfoWindow, kStDialog}) Put8(b + id, 9);
        Put16(b + kStTopWindowDesc, 0x77);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov19ProcReopen_routine, {}).r0, 1u);
        // In the block: the windows, the picture (its descriptor's other bytes its record
        // routines'), the team slots and the states.
        std::vector<fentest::ChangedBytes> rows =
            watch.AsLeftWithin({{b + kStTopWindowDesc, b + kStTopWindowDesc + windows::kPicDescSize}}) +
            std::vector{fentest::At8(b + kStTopWindow, kTopWindow),
                        fentest::At16(b + kStTopWindowDesc, kReopenPicture),
                        fentest::ChangedBytes{b + kStTeamSlots, {0, 1, 2, 0, 3}},
                        fentest::At32(b + kStState, c.stateAfter),
                        fentest::At32(b + kStMenuState, c.menuAfter),
                        fentest::At32(b + kStResumeState, c.resumeAfter)};
        for (u32 id : {kStListWindow, kStInfoWindow, kStDialog}) rows.push_back(fentest::At8(b + id, kNoWindow));
        // The state words stored whole: a small state over a small one shows its width only here.
        watch.ExpectFieldWidths([b](u32 a) -> u32 {
            return a == b + kStState || a == b + kStMenuState || a == b + kStResumeState ? 4 : 0;
        });
        watch.ExpectChangesWithin({{b, b + kStEndArgument + 4}}, rows);
        const auto create = CallsTo(WinKindGCreate_routine.address);
        ASSERT_EQ(create.size(), 1u);
        EXPECT_EQ(create[0].r0, 0u);
        EXPECT_EQ(create[0].r1, 3u);
        EXPECT_EQ(create[0].r2, 1u);
        EXPECT_EQ(Peek8(b + kStTopWindow), kTopWindow);
        for (u32 id : {kStListWindow, kStInfoWindow, kStDialog}) EXPECT_EQ(Peek8(b + id), kNoWindow);
        EXPECT_EQ(Peek16(b + kStTopWindowDesc), kReopenPicture);
        EXPECT_EQ(Bytes(b + kStTeamSlots, 5), (std::vector<u8>{0, 1, 2, 0, 3}));
        EXPECT_EQ(Peek32(b + kStState), c.stateAfter);
        EXPECT_EQ(Peek32(b + kStMenuState), c.menuAfter);
        EXPECT_EQ(Peek32(b + kStResumeState), c.resumeAfter);
        UseWindowSlots();
    }
}

TEST_F(Ov19ProcessTest, CloseTopWindowWhenThereIsOne) {
    // No block: nothing.
    CallChanging(Ov19CloseTopWindow_routine, {48}, {});
    const u32 b = MakeBlock();
    HiddenWindow(kTopWindow, windows::kPicObjectSize);
    Put8(b + kStTopWindow, kTopWindow);
    const size_t blocks = LiveBlocks().size();
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov19CloseTopWindow_routine, {71});
    EXPECT_TRUE(WindowClosed(kTopWindow));
    watch.ExpectChangesWithin({{b, b + kStEndArgument + 4}}, {fentest::At8(b + kStTopWindow, kNoWindow)});
    EXPECT_EQ(LiveBlocks().size(), blocks - 2) << "the picture object and the content";
    Call(Ov19CloseTopWindow_routine, {71});
    EXPECT_EQ(LiveBlocks().size(), blocks - 2);
    EXPECT_TRUE(ov29services::strayFrees.empty());
}

TEST_F(Ov19ProcessTest, ListEntryRoutineClearsTheFlagAndHandsOnTheRecordIndex) {
    const u32 b = MakeBlock();
    OverlayDouble(10, Ov10ListEntryHook_routine.address, [](u32* r) { r[0] = 0x999; });
    Fill(b + kStEntryFlags, 8, 0x33);
    Put16(b + kStEntryList + 2 * 3, 0xFFF0);
    fentest::MemoryWatch watch = WatchMemory();
    const auto result = Call(Ov19ListEntryCallback_routine, {0x02300000, 3, 0x77, 0x88});
    EXPECT_EQ(result.r0, 0x02300000u) << "the caller's r0 back";
    watch.ExpectChanges({fentest::At8(b + kStEntryFlags + 3, 0)}); // entry 3's flag alone
    const auto hook = CallsTo(Ov10ListEntryHook_routine.address);
    ASSERT_EQ(hook.size(), 1u);
    EXPECT_EQ(hook[0].r0, 0x02300000u);
    EXPECT_EQ(hook[0].r1, 0xFFFFFFF0u) << "the entry's record index, signed";
    EXPECT_EQ(hook[0].r2, 1u);
    EXPECT_EQ(hook[0].r3, 0x77u) << "the caller's r2";
}

TEST_F(Ov19ProcessTest, PollTextAnswers10OnceThePromptHasFinished) {
    for (auto [prompt, result] : {std::pair{0u, 0u}, {1u, 10u}, {7u, 10u}, {0xFFFFFFFFu, 10u}}) {
        Returns(TextPromptUpdate_routine.address, prompt);
        EXPECT_EQ(CallChanging(Ov19PollText_routine, {}, {}), result) << prompt;
    }
}

class Ov19UpdateTest : public Ov19ProcessTest {
protected:
    void SetUp() override {
        Ov19ProcessTest::SetUp();
        b = MakeBlock();
        OverlayThrough(11, ScriptObjHelperA_routine.address, &ScriptObjHelperA);
        Ov19Fake(Ov19Main_routine.address, [this](u32*) { return mainResult; });
        Ov19Fake(Ov19StoreMemberCode_routine.address, [this](u32*) { return stored; });
        Ov19Fake(Ov19ShowTextA_routine.address, [this](u32*) { return textA; });
        Ov19Fake(Ov19ShowTextB_routine.address, [this](u32*) { return textB; });
        Returns(TextPromptUpdate_routine.address, 0);
        ForgetCalls();
    }
    // One update in state `state` with the host `busy` (and the scene flag).
    u32 Update(u32 state, bool busy, bool sceneFlag = false) {
        Plant32(b + kStState, state);
        Put8(kReady, busy ? 1 : 0);
        Put8(kSceneFlag, sceneFlag ? 1 : 0);
        // The state word stored whole (a small state over a small one shows its width only here).
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(Ov19ProcUpdate_routine, {}).r0;
        ExpectStateWidth(watch);
        return result;
    }
    void ExpectStateWidth(fentest::MemoryWatch& watch) {
        watch.ExpectFieldWidths([this](u32 a) -> u32 { return a == b + kStState ? 4 : 0; });
    }
    // An update whose whole effect on the block is its state word going to `after`.
    u32 UpdateTo(u32 state, bool busy, bool sceneFlag, u32 after) {
        Plant32(b + kStState, state);
        Put8(kReady, busy ? 1 : 0);
        Put8(kSceneFlag, sceneFlag ? 1 : 0);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(Ov19ProcUpdate_routine, {}).r0;
        watch.ExpectChangesWithin({{b, b + kStEndArgument + 4}}, {fentest::At32(b + kStState, after)});
        ExpectStateWidth(watch);
        return result;
    }
    u32 b = 0, mainResult = 0, stored = 0, textA = 0, textB = 0;
};

TEST_F(Ov19UpdateTest, PostingStatesWaitForAFreeHost) {
    struct Case {
        u32 state, request;
    } cases[] = {{5, 15}, {6, 16},  {7, 10},  {8, 14},  {9, 17},  {10, 18},
                 {11, 2}, {16, 40}, {17, 41}, {18, 45}, {19, 46}, {20, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        ForgetCalls();
        EXPECT_EQ(UpdateTo(c.state, true, false, c.state), 1u);
        EXPECT_TRUE(Posts().empty()) << "busy";
        EXPECT_EQ(UpdateTo(c.state, false, false, 4), 1u);
        EXPECT_EQ(Posts(), (std::vector<u32>{c.request}));
        EXPECT_EQ(Peek32(kPosted), c.request);
        ForgetCalls();
        EXPECT_EQ(UpdateTo(c.state, true, true, 4), 1u);
        EXPECT_EQ(Posts(), (std::vector<u32>{c.request})) << "the scene's flag frees the host too";
    }
}

TEST_F(Ov19UpdateTest, OutcomeCodesPostTheirRequests) {
    struct Case {
        u32 code, request;
    } cases[] = {{87, 20},  {92, 25},    {98, 31},     {99, kNone}, {103, kNone},
                 {104, 32}, {86, kNone}, {105, kNone}, {255, kNone}};
    for (const Case& c : cases) {
        ForgetCalls();
        Put8(b + kStOutcomeCode, c.code);
        UpdateTo(21, false, false, 4);
        EXPECT_EQ(Posts(), (std::vector<u32>{c.request})) << c.code;
    }
}

TEST_F(Ov19UpdateTest, WaitMainAndPauseStates) {
    // 4: back to the main routine once the host is free.
    EXPECT_EQ(UpdateTo(4, true, false, 4u), 1u);
    UpdateTo(4, false, false, 1u);
    UpdateTo(4, true, true, 1u);
    // 1: the main routine, whose 3 ends the screen through 2 and 3.
    mainResult = 0;
    EXPECT_EQ(UpdateTo(1, true, false, 1u), 1u);
    mainResult = 3;
    UpdateTo(1, true, false, 2u);
    EXPECT_EQ(Count(Ov19Main_routine.address), 2u);
    UpdateTo(2, true, false, 3u);
    // Above 21: nothing, every frame.
    for (u32 state : {22u, 0x80000000u}) {
        ForgetCalls();
        EXPECT_EQ(UpdateTo(state, false, false, state), 1u);
        EXPECT_TRUE(CallOrder().empty());
    }
}

TEST_F(Ov19UpdateTest, ResultStatesPostTheResultAndShowTheTexts) {
    struct Case {
        u32 resultKind, stored, textA, posted, stateAfter;
    } cases[] = {{1, 1, 0, 50, 14},  {2, 1, 1, 51, 13},  {3, 1, 0, 60, 14},
                 {12, 1, 0, 69, 14}, {13, 1, 0, 19, 14}, {4, 0, 1, kNone, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resultKind);
        ForgetCalls();
        Plant32(b + kStResultKind, c.resultKind);
        stored = c.stored;
        textA = c.textA;
        EXPECT_EQ(UpdateTo(12, true, false, 12), 1u);
        EXPECT_EQ(CallOrder(), std::vector<u32>{SceneFlagByteA_routine.address})
            << "nothing but the host check while the host is busy";
        EXPECT_EQ(UpdateTo(12, false, false, c.stateAfter), 1u);
        EXPECT_EQ(Posts(), c.posted == kNone ? std::vector<u32>{} : std::vector<u32>{c.posted});
        EXPECT_EQ(Count(Ov19ShowTextA_routine.address), 1u);
    }
    // 13 and 15 wait for the prompt; 14 shows text B when the host is free.
    Returns(TextPromptUpdate_routine.address, 0);
    UpdateTo(13, false, false, 13u);
    Returns(TextPromptUpdate_routine.address, 1);
    UpdateTo(13, true, false, 14u);
    textB = 0;
    UpdateTo(14, true, false, 14u);
    UpdateTo(14, false, false, 1u); // no text B: back to the main routine
    textB = 1;
    UpdateTo(14, false, false, 15u);
    UpdateTo(15, true, false, 1u);
}

TEST_F(Ov19UpdateTest, EndStateCallsTheRequestsRoutineOrSignals) {
    constexpr u32 kEndRoutine = 0x02211100;
    Spy(kEndRoutine);
    struct Case {
        u32 flags;
        bool routine;
    } cases[] = {{0, false}, {0xFF, false}, {0x100, true}, {0x1FF, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        b = MakeBlock();
        HiddenWindow(kTopWindow, windows::kPicObjectSize);
        Put8(b + kStTopWindow, kTopWindow);
        Plant32(b + kStRequestFlags, c.flags);
        Plant32(b + kStEndRoutine, kEndRoutine);
        Plant32(b + kStEndArgument, 0x4321);
        ForgetCalls();
        Plant32(kPosted, 0xDEAD);
        EXPECT_EQ(Update(3, true), 4u);
        const auto end = CallsTo(kEndRoutine);
        ASSERT_EQ(end.size(), c.routine ? 1u : 0u);
        if (c.routine) {
            EXPECT_EQ(end[0].r0, 0x4321u);
            EXPECT_EQ(end[0].r1, 0u);
        }
        EXPECT_EQ(Peek32(kPosted), c.routine ? 0xDEADu : 0u) << "the screen's signal otherwise";
        EXPECT_TRUE(WindowClosed(kTopWindow));
        EXPECT_EQ(Block(), 0u);
        for (const auto& block : LiveBlocks()) EXPECT_NE(block.address, b) << "the block freed";
    }
}

TEST_F(Ov19UpdateTest, AFreshBlockOnlySignalsTheEnd) {
    EXPECT_EQ(Update(0, true), 4u);
    EXPECT_EQ(Peek8(kReady), 1u);
    EXPECT_EQ(Peek32(kPosted), 0u);
    EXPECT_EQ(Block(), b) << "the block stays";
    EXPECT_EQ(Peek32(b + kStState), 0u);
}

// The screen as the script mode runs it: started, which ends at once and
// keeps the block; re-opened, which runs the main routine, posts its request
// and ends the screen when the main routine answers 3.
TEST_F(Ov19UpdateTest, StartedReopenedAndEndedByTheSequencer) {
    constexpr u32 kStartDesc = 0x02211200, kReopenDesc = 0x02211210;
    UseTopWindowCreation();
    Plant32(kStatics, 0);
    for (u32 d : {kStartDesc, kReopenDesc}) {
        Plant32(d + proc::kGroup, 0);
        Plant32(d + proc::kExit, 0);
        Plant32(d + proc::kUpdate, Ov19ProcUpdate_routine.address);
    }
    Plant32(kStartDesc + proc::kStart, Ov19ProcStart_routine.address);
    Plant32(kReopenDesc + proc::kStart, Ov19ProcReopen_routine.address);
    std::vector<u32> delivered;
    auto frames = [&](int n) {
        for (int i = 0; i < n; i++) {
            Call(ProcMgrRun_routine, {});
            if (Peek8(kReady) != 0) {
                delivered.push_back(Peek32(kPosted));
                Put8(kReady, 0);
            }
        }
    };
    EXPECT_EQ(Call(ProcRequest_routine, {kStartDesc}).r0, 1u);
    frames(3);
    EXPECT_EQ(delivered, (std::vector<u32>{0})) << "a fresh block signals the end at once";
    const u32 block = Block();
    ASSERT_NE(block, 0u);
    EXPECT_EQ(Peek32(kSequencer + proc::kState), proc::kIdle);
    // The main routine asks for request 10 (state 7) on its first frame and ends on its second.
    int mainCalls = 0;
    Ov19Fake(Ov19Main_routine.address, [&](u32*) {
        if (++mainCalls == 1) {
            Plant32(block + kStState, 7);
            return 0u;
        }
        return 3u;
    });
    EXPECT_EQ(Call(ProcRequest_routine, {kReopenDesc}).r0, 1u);
    frames(9);
    EXPECT_EQ(mainCalls, 2);
    EXPECT_EQ(delivered, (std::vector<u32>{0, 10, 0}));
    EXPECT_EQ(Block(), 0u);
    EXPECT_TRUE(WindowClosed(kTopWindow));
    EXPECT_EQ(Peek32(kSequencer + proc::kState), proc::kIdle);
}

} // namespace
} // namespace process_test
