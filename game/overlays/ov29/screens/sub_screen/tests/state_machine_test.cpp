// The sub-screen state machine stepped frame by frame: a change with its
// leave and enter animations, the holds, requests that are ignored, a state
// outside the table, a leave routine that is not finished, and the panel
// refresh (its panel rebuild the real one) and accessors around it.
#include <string>
#include <vector>

#include "game/overlays/ov29/screens/sub_screen/sub_screen.h"
#include "game/overlays/ov29/tests/panel_rebuild.h"

namespace state_machine_test {
namespace {
using namespace ov29test;
using namespace ov29sub;

constexpr u32 kStateVar = 0x02188000, kState = 0x02188100;
// The state record is also the panel block (panels at +0xB8 to +0x228).
constexpr u32 kMapVar = 0x02188010, kMapHolder = 0x02189200, kMap = 0x02189300, kCells = 0x02189400;
constexpr u32 kStatePools[] = {0x022E8BA0, 0x022E8C48, 0x022E8CA4, 0x022E8704, 0x022E8CE4, 0x022E8240,
                               0x022E826C, 0x022E87D8, 0x022E880C, 0x022E8830, 0x022E8844, 0x022E8868};
constexpr u32 kRows[6] = {0x022E8BA4, 0x022E8BB0, 0x022E8BC0, 0x022E8BCC, 0x022E8BDC, 0x022E8BE8};
// Each state's routines, as the ROM's table would name them: leave, enter, second, frame.
constexpr u32 Routine(u32 state, u32 which) { return 0x021D0000 + 0x100 * state + 0x10 * which; }
constexpr u32 kLeave = 0, kEnter = 1, kSecond = 2, kFrame = 3;
constexpr u32 kBusy = ScreenFadeBusy_routine.address, kAnimMode = SetSlotAnimMode_routine.address;

class SubScreenMachineTest : public ModeStateTest, public ov29real::WithPanelRebuild<SubScreenMachineTest> {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        for (u32 pool : kStatePools) Plant32(pool, kStateVar);
        Plant32(kStateVar, kState);
        // The fields the machine reads start at 0; the bytes between them
        // stay distinct, so that a flag read or stored too wide shows.
        PlantDistinct(kState, 48, 29);
        for (u32 at : {kSsNextAnim, kSsAnim, kSsByte40, kSsSuspended, kSsHoldEnter, kSsHoldAfter})
            Put8(kState + at, 0);
        Plant32(kState + kSsPhase, 0);
        Put16(kState + kSsState, 0);
        Plant32(kState + kSsPending, 0);
        Put16(kState + kSsRequested, 0);
        PlantZero(kState + kSsRoutines, kRsFirstFrame + 1);
        Plant32(0x022E8BF8, kMapVar);
        Plant32(kMapVar, kMapHolder);
        Plant32(kMapHolder + 0x30, kMap);
        Plant32(kMap + 20, 8); // four cells
        Plant32(kMap + 24, kCells);
        for (u32 s = 0; s < 6; s++) {
            const bool four = s & 1;
            Plant32(kRows[s], Routine(s, kLeave));
            Plant32(kRows[s] + 4, Routine(s, kEnter));
            if (four) Plant32(kRows[s] + 8, Routine(s, kSecond));
            Plant32(kRows[s] + (four ? 12 : 8), Routine(s, kFrame));
            for (u32 w : {kLeave, kEnter, kSecond, kFrame})
                Fake(Routine(s, w), [this, s, w](u32* r) {
                    seen.push_back(std::to_string(s) + "LESF"[w]);
                    if (w == kFrame) frameSet = r[0];
                    return w == kLeave ? leaveResult : 1u;
                });
        }
        Ov29Fake(kBusy, [this](u32* r) {
            EXPECT_EQ(r[0], 1u); // animation slot 1
            return busy;
        });
        Ov29Double(kAnimMode);
    }
    // Settled in `state` with its routines installed.
    void Settle(u32 state) {
        Plant32(kState + kSsPhase, 5);
        Put16(kState + kSsState, state);
        const bool four = state & 1;
        Plant32(kState + kSsRoutines + kRsEnter, Routine(state, kEnter));
        Plant32(kState + kSsRoutines + kRsSecond, four ? Routine(state, kSecond) : 0);
        Plant32(kState + kSsRoutines + kRsFrame, Routine(state, kFrame));
        Plant32(kState + kSsRoutines + kRsLeave, Routine(state, kLeave));
    }
    void Step() { Call(ModeFrameBgUpdate_routine, {}); }
    // The phase word, and a routine set as SetSubScreenRoutines leaves it.
    static fentest::ChangedBytes PhaseRow(u32 phase) { return fentest::At32(kState + kSsPhase, phase); }
    static std::vector<fentest::ChangedBytes> SetRows(u32 enter, u32 second, u32 frame, u32 leave) {
        const u32 set = kState + kSsRoutines;
        return {fentest::At32(set + kRsEnter, enter), fentest::At32(set + kRsSecond, second),
                fentest::At32(set + kRsFrame, frame), fentest::At32(set + kRsLeave, leave),
                fentest::At8(set + kRsFirstFrame, 1)};
    }
    // Entering `state`: its number, no request pending, its set, the map
    // marked dirty (its cells refilled by the fill, whose tests see them).
    std::vector<fentest::ChangedBytes> EnterRows(fentest::MemoryWatch& watch, u32 state, u32 phase) {
        const bool four = state & 1;
        return watch.AsLeftWithin({{kCells, kCells + 8}}) +
               std::vector{PhaseRow(phase), fentest::At16(kState + kSsState, state),
                           fentest::At32(kState + kSsPending, 0), fentest::At8(kMap + 1, 1)} +
               SetRows(Routine(state, kEnter), four ? Routine(state, kSecond) : 0, Routine(state, kFrame),
                       Routine(state, kLeave));
    }
    // A step under a watch: the machine's record, the map and its cells
    // change by `rows` only (the routines and animations are doubles).
    void StepChanging(const std::vector<fentest::ChangedBytes>& rows) {
        fentest::MemoryWatch watch = WatchMemory();
        Step();
        ExpectMachine(watch, rows);
    }
    void ExpectMachine(fentest::MemoryWatch& watch, const std::vector<fentest::ChangedBytes>& rows) {
        watch.ExpectChangesWithin({{kState, kState + 48}, {kMap, kMap + 32}, {kCells, kCells + 8}}, rows);
        // The phase and pending words hold small values over small ones: a
        // halfword store of one shows only by its width.
        watch.ExpectFieldWidths(&StateWidth);
    }
    // The width of the state record's field at `address` (0 off its fields).
    static u32 StateWidth(u32 address) {
        const u32 set = kState + kSsRoutines;
        if (address >= set && address < set + kRsFirstFrame) return 4;
        switch (address - kState) {
        case kSsPhase:
        case kSsPending: return 4;
        case kSsState:
        case kSsRequested: return 2;
        case kSsNextAnim:
        case kSsAnim:
        case kSsRoutines + kRsFirstFrame:
        case kSsByte40:
        case kSsSuspended:
        case kSsHoldEnter:
        case kSsHoldAfter: return 1;
        default: return 0;
        }
    }
    // A step that enters `state`, ending in `phase`.
    void StepEntering(u32 state, u32 phase) {
        fentest::MemoryWatch watch = WatchMemory();
        Step();
        ExpectMachine(watch, EnterRows(watch, state, phase));
    }
    u32 Phase() { return Peek32(kState + kSsPhase); }
    s32 S16(u32 address) { return static_cast<s16>(Peek16(address)); }
    std::vector<u32> AnimModes() {
        std::vector<u32> out;
        for (const auto& c : CallsTo(kAnimMode)) {
            EXPECT_EQ(c.r1, 0x4000u);
            EXPECT_EQ(c.r2, 1u);
            out.push_back(c.r0);
        }
        return out;
    }

    std::vector<std::string> seen;
    u32 busy = 0, leaveResult = 1, frameSet = 0;
};

TEST_F(SubScreenMachineTest, AnimatedChangeRunsLeaveThenEnterAndWaitsForTheSlot) {
    Settle(0);
    Put8(kState + kSsNextAnim, 0x81); // any set byte asks for the animations
    Put16(kCells, 0xAAAA);
    Call(RequestSubScreenState_routine, {3});
    EXPECT_EQ(Peek32(kState + kSsPending), 1u);
    StepChanging({fentest::At8(kState + kSsAnim, 0x81), PhaseRow(6)}); // phase 5: the leave animation
    EXPECT_EQ(Phase(), 6u);
    EXPECT_EQ(AnimModes(), std::vector<u32>{2});
    busy = 1;
    StepChanging({}); // the slot is busy: still leaving
    EXPECT_EQ(Phase(), 6u);
    EXPECT_TRUE(seen.empty());
    busy = 0;
    StepChanging(std::vector{PhaseRow(2)} +
                 SetRows(0, 0, 0, 0)); // the old state's leave, finished: its set is cleared
    EXPECT_EQ(Phase(), 2u);
    EXPECT_EQ(seen, std::vector<std::string>{"0L"});
    EXPECT_EQ(Peek32(kState + kSsRoutines + kRsLeave), 0u);
    StepEntering(3, 4); // enter state 3 with its four routines
    EXPECT_EQ(seen, (std::vector<std::string>{"0L", "3E"}));
    // The leave and the enter take no argument: r0 holds each one's own address.
    ExpectCallsTo(Routine(0, kLeave), {{Routine(0, kLeave)}});
    ExpectCallsTo(Routine(3, kEnter), {{Routine(3, kEnter)}});
    EXPECT_EQ(S16(kState + kSsState), 3);
    EXPECT_EQ(Peek32(kState + kSsRoutines + kRsSecond), Routine(3, kSecond));
    EXPECT_EQ(Peek32(kState + kSsRoutines + kRsLeave), Routine(3, kLeave));
    EXPECT_EQ(Peek8(kState + kSsRoutines + kRsFirstFrame), 1u);
    EXPECT_EQ(Peek32(kState + kSsPending), 0u);
    EXPECT_NE(Peek16(kCells), 0xAAAAu); // the map was refilled
    EXPECT_EQ(Peek8(kMap + 1), 1u);     // and marked dirty
    EXPECT_EQ(AnimModes(), (std::vector<u32>{2, 1}));
    EXPECT_EQ(Phase(), 4u);
    busy = 1;
    StepChanging({}); // the second routine runs while the enter animation plays
    EXPECT_EQ(Phase(), 4u);
    busy = 0;
    StepChanging({PhaseRow(5)});
    EXPECT_EQ(Phase(), 5u);
    EXPECT_EQ(seen, (std::vector<std::string>{"0L", "3E", "3S", "3S"}));
    // The frame routine gets the routine set.
    Put8(kState + kSsHoldEnter, 0x5A); // the byte beside the suspend flag
    CallChanging(ModeFrameCallbackStep_routine, {}, {});
    EXPECT_EQ(seen.back(), "3F");
    EXPECT_EQ(frameSet, kState + kSsRoutines);
    Put8(kState + kSsSuspended, 0x80);
    CallChanging(ModeFrameCallbackStep_routine, {}, {});
    EXPECT_EQ(seen.size(), 5u);
}

TEST_F(SubScreenMachineTest, WithoutAnimationTheSlotIsNeverAsked) {
    Settle(2);
    Call(RequestSubScreenState_routine, {5});
    Put8(kState + kSsAnim, 0x5A); // the change's own flag, copied from the next one
    StepChanging({fentest::At8(kState + kSsAnim, 0), PhaseRow(6)});
    StepChanging(std::vector{PhaseRow(2)} + SetRows(0, 0, 0, 0));
    StepEntering(5, 5);
    EXPECT_EQ(Phase(), 5u);
    EXPECT_EQ(S16(kState + kSsState), 5);
    EXPECT_EQ(seen, (std::vector<std::string>{"2L", "5E"}));
    EXPECT_TRUE(CallsTo(kBusy).empty());
    EXPECT_TRUE(CallsTo(kAnimMode).empty());
    // With +2 clear after entering the machine stays in phase 4.
    Plant32(kState + kSsPhase, 4);
    StepChanging({});
    EXPECT_EQ(Phase(), 4u);
    // Settled, nothing pending: it stays; a pending word with its low half
    // clear is pending all the same.
    Settle(5);
    Plant32(kState + kSsPending, 0);
    StepChanging({});
    EXPECT_EQ(Phase(), 5u);
    Plant32(kState + kSsPending, 0x00010000);
    StepChanging({fentest::At8(kState + kSsAnim, 0), PhaseRow(6)});
}

TEST_F(SubScreenMachineTest, HoldsKeepTheMachineBeforeAndAfterEntering) {
    Settle(0);
    Put8(kState + kSsHoldEnter, 0);
    Put8(kState + kSsHoldAfter, 0);
    CallChanging(SetSubScreenHoldEnter_routine, {0x181}, {fentest::At8(kState + kSsHoldEnter, 0x81)}); // its low byte
    CallChanging(SetSubScreenHoldAfter_routine, {0x181}, {fentest::At8(kState + kSsHoldAfter, 0x81)});
    Call(RequestSubScreenState_routine, {1});
    Put8(kState + kSsAnim, 0x5A);
    StepChanging({fentest::At8(kState + kSsAnim, 0), PhaseRow(6)});
    StepChanging(std::vector{PhaseRow(1)} + SetRows(0, 0, 0, 0)); // leave: the enter hold sends it to phase 1
    EXPECT_EQ(CallChanging(SubScreenPhaseIs1_routine, {}, {}), 1u);
    StepChanging({});
    EXPECT_EQ(Phase(), 1u);
    Call(SetSubScreenHoldEnter_routine, {0});
    StepChanging({PhaseRow(2)});
    EXPECT_EQ(Phase(), 2u);
    StepEntering(1, 3); // entered, then held
    EXPECT_EQ(CallChanging(SubScreenPhaseIs3_routine, {}, {}), 1u);
    EXPECT_EQ(seen.back(), "1E");
    StepChanging({});
    EXPECT_EQ(Phase(), 3u);
    Call(SetSubScreenHoldAfter_routine, {0});
    StepChanging({PhaseRow(5)});
    EXPECT_EQ(Phase(), 5u);
    EXPECT_EQ(CallChanging(SubScreenStateSteady_routine, {1}, {}), 1u);
    // Phase 0 does nothing, even with a request pending and no hold.
    Call(RequestSubScreenState_routine, {2});
    Plant32(kState + kSsPhase, 0);
    seen.clear();
    ForgetCalls();
    StepChanging({});
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(CallsTo(kAnimMode).empty());
    EXPECT_TRUE(CallsTo(kBusy).empty());
}

TEST_F(SubScreenMachineTest, OnlyTheFirstRequestOfAChangeCounts) {
    Settle(4);
    Put8(kState + kSsByte40, 7);
    const std::vector<fentest::ChangedBytes> none;
    struct Case {
        const char* what;
        u32 pending, state;
        bool taken;
    } cases[] = {
        {"the current state", 0, 4, false},
        {"the current state as a halfword", 0, 0x10004, false},
        {"pending", 1, 2, false},
        {"pending is 1 alone", 2, 2, true},
        {"free", 0, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plant32(kState + kSsPending, c.pending);
        Put16(kState + kSsRequested, 0x5A5A);
        // Pending word, requested halfword and byte +40 at their widths.
        CallChanging(RequestSubScreenState_routine, {c.state},
                     c.taken ? std::vector<fentest::ChangedBytes>{fentest::At32(kState + kSsPending, 1),
                                                                  fentest::At16(kState + kSsRequested, c.state),
                                                                  fentest::At8(kState + kSsByte40, 0)}
                             : none);
        Put8(kState + kSsByte40, 7);
    }
    // The first request wins over the next.
    Plant32(kState + kSsPending, 0);
    Call(RequestSubScreenState_routine, {2});
    CallChanging(RequestSubScreenState_routine, {3}, none);
    EXPECT_EQ(Peek16(kState + kSsRequested), 2u);
}

TEST_F(SubScreenMachineTest, AStateOutsideTheTableKeepsTheOldRoutines) {
    for (u32 requested : {6u, 0xFFFFu, 0x0100u}) {
        SCOPED_TRACE(requested);
        Settle(1);
        seen.clear();
        leaveResult = 0; // an unfinished leave keeps the set
        Put16(kState + kSsRequested, requested);
        Plant32(kState + kSsPending, 1);
        Step();
        Step();
        Step();
        EXPECT_EQ(Peek16(kState + kSsState), requested);
        EXPECT_EQ(Peek32(kState + kSsRoutines + kRsEnter), Routine(1, kEnter));
        // Leave twice (phase 6 and phase 2), then the old enter again.
        EXPECT_EQ(seen, (std::vector<std::string>{"1S", "1L", "1L", "1E"}));
        EXPECT_EQ(Phase(), 5u);
    }
    // No enter routine: the map stays as it is.
    Settle(1);
    Plant32(kState + kSsRoutines + kRsEnter, 0);
    Plant32(kState + kSsRoutines + kRsLeave, 0);
    Put16(kCells, 0xAAAA);
    Put8(kMap + 1, 0);
    Plant32(kState + kSsPhase, 2);
    Put16(kState + kSsRequested, 9);
    Plant32(kState + kSsPending, 0x5A5B5C5D);
    // The state taken, the request cleared, settled; no set, no map.
    StepChanging({PhaseRow(5), fentest::At16(kState + kSsState, 9), fentest::At32(kState + kSsPending, 0)});
    EXPECT_EQ(Peek16(kCells), 0xAAAAu);
    EXPECT_EQ(Peek8(kMap + 1), 0u);
}

TEST_F(SubScreenMachineTest, SteadyOnlyInPhaseFive) {
    Settle(3);
    for (u32 phase = 0; phase <= 6; phase++) {
        Plant32(kState + kSsPhase, phase);
        EXPECT_EQ(CallChanging(SubScreenStateSteady_routine, {3}, {}), phase == 5 ? 1u : 0u) << phase;
    }
    Plant32(kState + kSsPhase, 5);
    EXPECT_EQ(CallChanging(SubScreenStateSteady_routine, {2}, {}), 0u);
    Put16(kState + kSsState, 0x0103); // the whole halfword is the state
    EXPECT_EQ(CallChanging(SubScreenStateSteady_routine, {3}, {}), 0u);
    Put16(kState + kSsState, 3);
    // By the panel mode: the mode's row of the table names the state.
    constexpr u32 kModeTable = 0x02188800, kGlobalRecord = 0x02188900;
    Plant32(0x022E87F8, kModeTable);
    Plant32(0x0204AEAC, kGlobalRecord);
    Put8(kGlobalRecord + 2, 2);
    Put16(kModeTable + 4, 3);
    EXPECT_EQ(CallChanging(SubScreenModeSteady_routine, {}, {}), 1u);
    Put16(kModeTable + 4, 1);
    EXPECT_EQ(CallChanging(SubScreenModeSteady_routine, {}, {}), 0u);
    Put16(kModeTable + 4, 0x0103);
    EXPECT_EQ(CallChanging(SubScreenModeSteady_routine, {}, {}), 0u);
    // The state and the table's entry are signed halves: -1 is 0xFFFFFFFF.
    Put16(kState + kSsState, 0xFFFF);
    EXPECT_EQ(CallChanging(SubScreenStateSteady_routine, {0xFFFFFFFFu}, {}), 1u);
    EXPECT_EQ(CallChanging(SubScreenStateSteady_routine, {0xFFFFu}, {}), 0u);
    Put16(kModeTable + 4, 0xFFFF);
    EXPECT_EQ(CallChanging(SubScreenModeSteady_routine, {}, {}), 1u);
}

TEST_F(SubScreenMachineTest, PanelRefreshGoesThroughTheMachineInPanelModeOne) {
    constexpr u32 kRecordIs1 = 0x02188A00, kRecordGet = 0x02188B00;
    Plant32(0x0204AF74, kRecordIs1);
    Plant32(0x0204AEAC, kRecordGet);
    constexpr u32 kReset = ModeResetViaOv10_routine.address, kFill = FillPartyPanels_routine.address;
    UsePanelRebuild(kStateVar);
    Fill(kState + ov29real::kPbPanels, ov29real::kPbShown + 2 - ov29real::kPbPanels, 0xEE);
    Ov29Through(kReset, &ModeResetViaOv10);
    Ov29Through(kFill, &FillPartyPanels);
    // Of the machine's record, only the panels (the fill's and the reset's,
    // their tests see them) and what `rows` give.
    const std::vector<std::pair<u32, u32>> panels{{kState + ov29real::kPbPanels, kState + ov29real::kPbShown + 2}};
    const auto refresh = [&](const std::vector<fentest::ChangedBytes>& rows) {
        fentest::MemoryWatch watch = WatchMemory();
        Call(PartyPanelsRefresh_routine, {});
        watch.ExpectChangesWithin({{kState, kState + ov29real::kPbShown + 2}}, watch.AsLeftWithin(panels) + rows);
    };
    Settle(0);
    Put8(kRecordIs1 + 2, 3);
    refresh({});
    EXPECT_EQ(CallOrder(), (std::vector<u32>{kReset, kFill, ov29real::kPanelsShown}));
    ExpectPanelsCleared(kState);
    ForgetCalls();
    Fill(kState + ov29real::kPbPanels, ov29real::kPbShown + 2 - ov29real::kPbPanels, 0xEE);
    Put8(kRecordIs1 + 2, 1);
    Put8(kRecordGet + 2, 1);
    Plant32(kState + kSsPending, 0x5A5B5C5D);
    Put16(kState + kSsRequested, 0x5A5B);
    Put8(kState + kSsByte40, 0x5A);
    Put16(kState + kSsState, 0x0101); // not state 1: its high byte counts
    refresh({fentest::At32(kState + kSsPending, 1), fentest::At16(kState + kSsRequested, 1),
             fentest::At8(kState + kSsByte40, 0)});
    EXPECT_EQ(CallOrder(), (std::vector<u32>{kFill, ov29real::kPanelsShown}));
    EXPECT_EQ(Peek8(kState + ov29real::kPbPanels + 92), 0u) << "filled, not released: unused";
    EXPECT_EQ(Peek16(kState + ov29real::kPbPanels + 92 + 0x4A), 0xEEEEu);
    EXPECT_EQ(Peek8(kState + ov29real::kPbShown), 1u);
    EXPECT_EQ(Peek32(kState + kSsPending), 1u);
    EXPECT_EQ(Peek16(kState + kSsRequested), 1u);
    // Already in state 1: no request.
    ForgetCalls();
    Settle(1);
    Plant32(kState + kSsPending, 0);
    refresh({});
    EXPECT_EQ(Peek32(kState + kSsPending), 0u);
    // State 2, the one after: asked for as any other.
    ForgetCalls();
    Settle(2);
    Call(PartyPanelsRefresh_routine, {});
    EXPECT_EQ(Peek32(kState + kSsPending), 1u);
    EXPECT_EQ(Peek16(kState + kSsRequested), 1u);
    // The state-4 hook: only in panel mode 4 with state 4 shown.
    constexpr u32 kFar = 0x021D1000;
    Plant32(0x022E9010, kFar);
    Fake(kFar, [](u32*) {});
    Put8(kRecordGet + 2, 4);
    CallChanging(SubScreenState4Hook_routine, {}, {});
    EXPECT_TRUE(CallsTo(kFar).empty());
    Put16(kState + kSsState, 0x0104);
    CallChanging(SubScreenState4Hook_routine, {}, {});
    EXPECT_TRUE(CallsTo(kFar).empty());
    Settle(4);
    CallChanging(SubScreenState4Hook_routine, {}, {});
    ExpectCallsTo(kFar, {{}});
}

TEST_F(SubScreenMachineTest, ARoutineSetTakesItsFourRoutinesAndStartsAtItsFirstFrame) {
    constexpr u32 kSet = 0x02188800;
    Fill(kSet, 20, 0xEE);
    fentest::MemoryWatch watch = WatchMemory();
    CallWith(SetSubScreenRoutines_routine.address, {kSet, 0x11111111, 0x22222222, 0x33333333}, {0x44444444});
    // The leave routine from the stacked word.
    watch.ExpectChanges({fentest::At32(kSet + kRsEnter, 0x11111111), fentest::At32(kSet + kRsSecond, 0x22222222),
                         fentest::At32(kSet + kRsFrame, 0x33333333), fentest::At32(kSet + kRsLeave, 0x44444444),
                         fentest::At8(kSet + kRsFirstFrame, 1)});
}

// The leave routine's result is handed back whole: a finished leave (any
// word but 0, one with a zero low half too) clears the set; an unfinished
// one stops only the frame routine; without a leave routine nothing is
// called and the answer is 1.
TEST_F(SubScreenMachineTest, TheLeaveHandsBackItsRoutinesResult) {
    const struct {
        bool hasLeave;
        u32 result, want;
    } cases[] = {{true, 0x00010000, 0x00010000}, {true, 1, 1}, {true, 0, 0}, {false, 7, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hasLeave << " " << c.result);
        Settle(3);
        if (!c.hasLeave) Plant32(kState + kSsRoutines + kRsLeave, 0);
        Put8(kState + kSsRoutines + kRsFirstFrame, 0);
        leaveResult = c.result;
        seen.clear();
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SubScreenLeave_routine, {}).r0, c.want);
        std::vector<fentest::ChangedBytes> rows;
        if (c.hasLeave && c.result != 0)
            rows = SetRows(0, 0, 0, 0);
        else if (c.hasLeave)
            rows = {fentest::At32(kState + kSsRoutines + kRsFrame, 0)};
        watch.ExpectChanges(rows);
        // The leave routine gets its own address in r0.
        ExpectCallsTo(Routine(3, kLeave), c.hasLeave ? std::vector<fentest::ArgList>{{Routine(3, kLeave)}}
                                                     : std::vector<fentest::ArgList>{});
    }
}

// The second routine gets its own address in r0; a state without one is
// left alone.
TEST_F(SubScreenMachineTest, TheSecondStepRunsTheStatesSecondRoutineWhenItHasOne) {
    Settle(1);
    Call(SubScreenSecondStep_routine, {});
    EXPECT_EQ(seen, std::vector<std::string>{"1S"});
    ExpectCallsTo(Routine(1, kSecond), {{Routine(1, kSecond)}});
    seen.clear();
    Settle(2);
    Call(SubScreenSecondStep_routine, {});
    EXPECT_TRUE(seen.empty());
}

// The two veneers continue at the routine of their pool word, one with
// r0 = 5 and the others as the caller left them.
TEST_F(SubScreenMachineTest, TheVeneersContinueThroughTheirWords) {
    constexpr u32 kFar = 0x02188900, kWith5 = 0x02188910;
    Plant32(0x022E9010, kFar);
    Plant32(0x022E8774, kWith5);
    Spy(kFar);
    Spy(kWith5);
    fentest::MemoryWatch watch = WatchMemory();
    CallWith(FarRoutineVeneer_routine.address, {1, 2, 3, 4});
    CallWith(SubScreenRoutineWith5_routine.address, {1, 2, 3, 4});
    watch.ExpectUnchanged();
    ExpectCallsTo(kFar, {{1, 2, 3, 4}});
    ExpectCallsTo(kWith5, {{5, 2, 3, 4}});
    const auto far = CallsTo(kFar), with5 = CallsTo(kWith5);
    ASSERT_EQ(far.size(), 1u);
    ASSERT_EQ(with5.size(), 1u);
    EXPECT_EQ(far[0].lr, fentest::kTestReturn) << "a tail jump: the target returns to the caller";
    EXPECT_EQ(with5[0].lr, fentest::kTestReturn);
}

} // namespace
} // namespace state_machine_test
