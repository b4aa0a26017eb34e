// The information process on the real heap: its start against a taken or
// refused request, its answer handling frame by frame and its exit, with the
// window manager, the game's queries and overlay 0's routines doubled by
// their contracts.
#include <map>

#include "game/overlays/ov01/tests/screens_fixture.h"

namespace info_process_test {
namespace {
using namespace ov01test;

constexpr u32 kBlockVar = kStatics + 0x50, kDescriptor = 0x02372300, kVeneer2 = 0x02371200, kVeneerW = 0x02371300;
constexpr u32 kInfoWindow = 0x21, kQuestionWindow = 0x22, kAnswerMenu = 0x23;
constexpr u32 kOvl0CheckRoutine = 0x022BCCF4;

class Ov1InfoTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        PlantPools({kInfoStartPool, kInfoExitPool, kInfoUpdatePool}, kBlockVar);
        Plant32(kBlockVar, 0);
        Plant32(0x023329C4, kDescriptor);
        for (u32 pool = 0x023329D0; pool <= 0x023329F4; pool += 4) Plant32(pool, 0x7000 + (pool & 0xFF));
        for (u32 pool = 0x02332EE0; pool <= 0x02332EF0; pool += 4) Plant32(pool, 0x7100 + (pool & 0xFF));
        Plant32(0x0232F414, kVeneer2);
        Plant32(0x0232EDB8, kVeneerW);
        Spy(kVeneer2);
        Spy(kVeneerW);
        Fake(ProcRequest_routine.address, [this](u32*) { return taken; });
        const u32 status[] = {SaveModeCheck_routine.address,  SaveModeSelect_routine.address,
                              SaveModeCheckB_routine.address, SaveModeCheckC_routine.address,
                              SaveModeCheckD_routine.address, SaveMode1Check_routine.address};
        for (u32 i = 0; i < 6; i++) Fake(status[i], [this, i](u32*) { return statusBytes[i]; });
        Returns(GlobalWord0Get_routine.address, 2);
        Returns(Ovl0StartUp_routine.address, 0x33);
        Returns(kOvl0CheckRoutine, 0x1FF);
        Spy(Ovl0ReleaseBlocks_routine.address);
        Fake(GameVarGetAt_routine.address, [this](u32*) { return element; });
        Fake(WinKindHOpen_routine.address, [this](u32*) { return windows++; });
        Spy(WindowClearContent_routine.address);
        Spy(TextDrawId_routine.address);
        Spy(WindowRewind_routine.address);
        Fake(MenuAOpenTextIds_routine.address, [this](u32* r) {
            menus.push_back({r[0], r[1], RecompRead32(r[2]), r[3]});
            return kAnswerMenu;
        });
        Fake(GameVar4AGet_routine.address, [this](u32*) { return current; });
        Fake(GameVar49WordGet_routine.address, [this](u32*) { return tableValue; });
        Fake(GameVar4DTest_routine.address, [this](u32*) { return slotTest; });
        Fake(MenuAResult_routine.address, [this](u32*) { return choosing; });
        Fake(MenuAIsOpen_routine.address, [this](u32*) { return menuOpen; });
        Fake(MenuASelectedItem_routine.address, [this](u32*) { return answer; });
        Spy(MenuAClose_routine.address);
        Spy(WinKindHClose_routine.address);
        Spy(Ovl0GameCall23_routine.address);
        Spy(TextFwd737c_routine.address);
        Plant32(kSeqDescriptorPool, 0x02372400);
        Plant32(kSeqRequestPool, kStatics + 0x40);
    }
    u32 Start(u32 mode) {
        windows = kInfoWindow;
        Call(Ov1InfoStart_routine, {mode});
        return Peek32(kBlockVar);
    }
    u32 Update() { return Call(Ov1InfoUpdate_routine, {}).r0; }
    u32 State() { return Peek32(block + kIwState); }
    // The question text drawn last.
    u32 Question() {
        const auto draws = CallsTo(TextDrawId_routine.address);
        EXPECT_FALSE(draws.empty());
        if (draws.empty()) return 0;
        EXPECT_EQ((std::vector<u32>{draws.back().r0, draws.back().r1, draws.back().r2}),
                  (std::vector<u32>{kQuestionWindow, 4, 4}));
        return draws.back().r3;
    }

    struct Menu {
        u32 r0, r1, select, list;
        bool operator==(const Menu&) const = default;
    };
    std::vector<Menu> menus;
    u32 taken = 1, element = 0, windows = kInfoWindow, current = 0, tableValue = 0, slotTest = 1, choosing = 0,
        menuOpen = 0, answer = 2, block = 0;
    u32 statusBytes[6] = {0x101, 0, 0x103, 0x104, 0x105, 0x106};
};

TEST_F(Ov1InfoTest, ARefusedRequestPreparesNothing) {
    taken = 0;
    EXPECT_EQ(Start(0), 0u);
    EXPECT_EQ(R0s(ProcRequest_routine.address), std::vector<u32>{kDescriptor});
    EXPECT_EQ(Order().size(), 1u);
    EXPECT_TRUE(LiveBlocks().empty());
}

TEST_F(Ov1InfoTest, StartPreparesTheBlockAndAsksTheQuestionOfItsMode) {
    element = 10;
    block = Start(1);
    ASSERT_TRUE(HeapHolds(block, kInfoWorkBytes, kScreenHeapKind));
    EXPECT_EQ(Bytes(block + kIwLines, 8), std::vector<u8>(8, 0)) << "zero-filled";
    EXPECT_EQ(Bytes(block + kIwStatus, 7), (std::vector<u8>{1, 0, 3, 4, 5, 6, 0xFF}))
        << "the six status bytes, then the low byte of overlay 0's answer";
    EXPECT_EQ(Bytes(block + kIwIcons, 13), std::vector<u8>(13, kNoWindow));
    EXPECT_EQ(R0s(Ovl0StartUp_routine.address), std::vector<u32>{2});
    EXPECT_EQ(R0s(kOvl0CheckRoutine), std::vector<u32>{0x33});
    EXPECT_EQ(R0s(Ovl0ReleaseBlocks_routine.address), std::vector<u32>{1});
    const auto var = CallsTo(GameVarGetAt_routine.address).at(0);
    EXPECT_EQ((std::vector<u32>{var.r0, var.r1, var.r2}), (std::vector<u32>{0, 50, 1}));
    EXPECT_EQ((std::vector<u32>{Peek32(block + kIwMode), Peek32(block + kIwElement), Peek32(block + kIwCurrentMode)}),
              (std::vector<u32>{1, 10, 1}));
    const auto opens = CallsTo(WinKindHOpen_routine.address);
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ((std::vector<u32>{opens[0].r0, opens[0].r1, opens[1].r0, opens[1].r1}),
              (std::vector<u32>{0x70D0, 0x70D4, 0x70D8, 0}));
    EXPECT_EQ((std::vector<u32>{Peek8(block + kIwInfoWindow), Peek8(block + kIwQuestionWindow)}),
              (std::vector<u32>{kInfoWindow, kQuestionWindow}));
    EXPECT_EQ(Question(), 512u) << "element 10";
    EXPECT_EQ(menus, (std::vector<Menu>{{0x70F0, 51, 0, 0x70F4}}));
    EXPECT_EQ(Peek8(block + kIwAnswerMenu), kAnswerMenu);
    EXPECT_EQ(CallsTo(kVeneer2).size(), 1u);
    EXPECT_EQ(State(), 0u);
}

TEST_F(Ov1InfoTest, TheQuestionFollowsTheModeAndTheSaveState) {
    struct Case {
        u32 mode, select, check, element, current, table, text, preselect;
    } cases[] = {
        {0, 1, 1, 0, 0, 0, 0x70DC, 0}, {0, 0, 0, 10, 0, 0, 512, 0},   {1, 0, 1, 0, 0, 0, 0x70E0, 0},
        {1, 0, 0, 0, 0, 0, 512, 0},    {2, 0, 1, 0, 0, 0, 0x70E4, 0}, {2, 0, 0, 0, 0, 0, 512, 0},
        {3, 0, 0, 0, 0, 0, 0x70E8, 1}, {4, 0, 0, 0, 3, 3, 520, 1},    {4, 0, 0, 0, 3, 2, 519, 1},
        {5, 0, 0, 0, 0, 0, 516, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " text " << c.text);
        ForgetCalls();
        menus.clear();
        statusBytes[0] = c.check;
        statusBytes[1] = c.select;
        element = c.element, current = c.current, tableValue = c.table;
        Plant32(kBlockVar, 0);
        block = Start(c.mode);
        EXPECT_EQ(Question(), c.text);
        EXPECT_EQ(menus.at(0).select, c.preselect);
        EXPECT_EQ(CallsTo(GameVarGetAt_routine.address).at(0).r2, c.mode == 1 || c.mode == 4 ? 1u : 0u);
    }
}

TEST_F(Ov1InfoTest, ASecondStartReusesTheBlockAsItIs) {
    block = Start(0);
    PlantString(block + kIwLines, "old line");
    EXPECT_EQ(Start(2), block);
    EXPECT_EQ(String(block + kIwLines), "old line");
    EXPECT_EQ(LiveBlocks().size(), 1u);
}

TEST_F(Ov1InfoTest, ModesZeroToTwoCloseEverythingAndPauseBeforeNotifying) {
    block = Start(0);
    Put8(block + kIwIcons + 3, 0x40);
    choosing = 1;
    EXPECT_EQ(Update(), 1u);
    EXPECT_EQ(State(), 0u);
    choosing = 0;
    EXPECT_EQ(Update(), 1u);
    EXPECT_EQ(State(), 1u);
    EXPECT_EQ(CallsTo(kVeneerW).size(), 1u);
    menuOpen = 1;
    Update();
    EXPECT_EQ(State(), 1u);
    menuOpen = 0;
    ForgetCalls();
    Update();
    EXPECT_EQ(Peek32(block + kIwAnswer), 2u);
    EXPECT_EQ(R0s(WinKindHClose_routine.address), (std::vector<u32>{0x40, kQuestionWindow, kInfoWindow}));
    EXPECT_EQ(R0s(MenuAClose_routine.address), std::vector<u32>{kAnswerMenu});
    EXPECT_EQ(Peek8(block + kIwInfoWindow), kNoWindow);
    EXPECT_EQ(Peek8(block + kIwIcons + 3), kNoWindow);
    EXPECT_EQ(State(), 2u);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(Update(), 1u);
        EXPECT_EQ(State(), 2u);
    }
    Update();
    EXPECT_EQ(State(), 3u);
    EXPECT_EQ(Update(), 1u);
    EXPECT_EQ(R0s(Ovl0GameCall23_routine.address), std::vector<u32>{6});
    EXPECT_EQ(State(), 4u);
    EXPECT_EQ(Update(), 1u);
    EXPECT_EQ(R0s(Ovl0GameCall23_routine.address).size(), 1u) << "acts once";
}

TEST_F(Ov1InfoTest, TheAnswerIsActedOnByTheCurrentMode) {
    struct Case {
        u32 mode, select, answer, slotTest;
        std::vector<u32> notified;
        u32 result, state, selection; // selection: the main menu's entry, ~0 when not requested
    } cases[] = {
        {0, 1, 2, 1, {9}, 1, 4, ~0u},  {1, 0, 2, 1, {7}, 1, 4, ~0u},  {1, 1, 2, 1, {9}, 1, 4, ~0u},
        {2, 0, 2, 1, {12}, 1, 4, ~0u}, {3, 0, 2, 1, {}, 1, 5, ~0u},   {4, 0, 2, 0, {5}, 4, 4, ~0u},
        {4, 0, 2, 1, {}, 1, 7, ~0u},   {5, 0, 2, 1, {}, 1, 6, ~0u},   {7, 0, 2, 1, {}, 1, 4, ~0u},
        {9, 0, 2, 1, {10}, 1, 4, ~0u}, {10, 0, 2, 1, {8}, 4, 4, ~0u}, {11, 0, 2, 1, {5}, 4, 4, ~0u},
        {4, 0, 1, 1, {}, 4, 4, 32},    {11, 0, 0, 1, {}, 4, 4, 32},   {3, 0, 1, 1, {}, 4, 4, 7},
        {10, 0, 1, 1, {}, 4, 4, 7},    {0, 0, 1, 1, {}, 4, 4, 0},     {5, 0, 3, 1, {}, 4, 4, 0},
    };
    block = Start(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " answer " << c.answer);
        ForgetCalls();
        Put8(block + kIwStatus + 1, c.select);
        Plant32(block + kIwCurrentMode, c.mode);
        Plant32(block + kIwAnswer, c.answer);
        Plant32(block + kIwState, 3);
        slotTest = c.slotTest;
        EXPECT_EQ(Update(), c.result);
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(R0s(Ovl0GameCall23_routine.address), c.notified);
        EXPECT_EQ(R0s(ProcRequest_routine.address),
                  c.selection == ~0u ? std::vector<u32>{} : std::vector<u32>{0x02372400});
        if (c.selection != ~0u) EXPECT_EQ(Peek32(kStatics + 0x40 + kSgSelection), c.selection);
        const bool followUp = c.state >= 5;
        EXPECT_EQ(CallsTo(MenuAClose_routine.address).size(), followUp ? 1u : 0u);
        if (followUp) {
            EXPECT_EQ(Peek32(block + kIwFrames), 10u);
            EXPECT_EQ(Peek32(block + kIwCurrentMode), c.state == 5 ? 10u : c.state == 6 ? 9u : 11u);
        }
    }
}

TEST_F(Ov1InfoTest, TheFollowUpQuestionComesAfterTenFrames) {
    block = Start(3);
    for (const auto& [state, text] : std::map<u32, u32>{{5, 0x71E0}, {6, 0x71E4}, {7, 0x71E8}}) {
        SCOPED_TRACE(state);
        ForgetCalls();
        menus.clear();
        Plant32(block + kIwState, state);
        Plant32(block + kIwFrames, 10);
        for (int i = 0; i < 10; i++) EXPECT_EQ(Update(), 1u);
        EXPECT_TRUE(menus.empty());
        EXPECT_EQ(Update(), 1u);
        EXPECT_EQ(State(), 0u);
        EXPECT_EQ(Question(), text);
        EXPECT_EQ(menus, (std::vector<Menu>{{0x71EC, 51, 1, 0x71F0}}));
    }
    // Modes 3, 4 and 5 keep the windows open and skip the panel veneer.
    ForgetCalls();
    Plant32(block + kIwCurrentMode, 10);
    Plant32(block + kIwState, 0);
    Update();
    EXPECT_EQ(CallsTo(kVeneerW).size(), 1u) << "mode 10 is not one of them";
    for (u32 mode : {3u, 4u, 5u}) {
        ForgetCalls();
        Plant32(block + kIwCurrentMode, mode);
        Plant32(block + kIwState, 0);
        Update();
        EXPECT_TRUE(CallsTo(kVeneerW).empty());
        Update();
        EXPECT_EQ(State(), 3u);
        EXPECT_TRUE(CallsTo(WinKindHClose_routine.address).empty());
    }
}

TEST_F(Ov1InfoTest, ExitClosesWhatIsLeftAndFreesTheBlock) {
    Call(Ov1InfoExit_routine, {});
    EXPECT_TRUE(Order().empty()) << "no block";
    block = Start(0);
    Put8(block + kIwIcons + 12, 0x4C);
    ForgetCalls();
    Call(Ov1InfoExit_routine, {});
    EXPECT_EQ(R0s(WinKindHClose_routine.address), (std::vector<u32>{0x4C, kQuestionWindow, kInfoWindow}));
    EXPECT_EQ(R0s(MenuAClose_routine.address), std::vector<u32>{kAnswerMenu});
    EXPECT_EQ(CallsTo(TextFwd737c_routine.address).size(), 1u);
    EXPECT_EQ(Peek32(kBlockVar), 0u);
    EXPECT_TRUE(LiveBlocks().empty());
    // With the windows closed already only the icons and the veneer run.
    block = Start(0);
    Put8(block + kIwInfoWindow, kNoWindow);
    ForgetCalls();
    Call(Ov1InfoExit_routine, {});
    EXPECT_TRUE(CallsTo(WinKindHClose_routine.address).empty());
    EXPECT_TRUE(CallsTo(MenuAClose_routine.address).empty());
    EXPECT_TRUE(LiveBlocks().empty());
}

} // namespace
} // namespace info_process_test
