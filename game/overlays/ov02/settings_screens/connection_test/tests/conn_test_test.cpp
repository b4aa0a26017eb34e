// The connection test screen with overlay 0's connection manager scripted at
// its addresses per its contract: the configuration and profile selector, the
// poll task's outcomes and stored codes, the stop request repeated until
// accepted, the identification records reset, and the relays' register shapes.
// The notice, the message box, the side icons' check and the corner icons'
// removal, the named loads and map rows (over the file system's doubles) run
// for real; the icons' creation (in the interpreter) and the background
// canvas's open and release (the text module's) are doubles.
#include <gtest/gtest.h>

#include <deque>

#include "game/overlays/ov02/tests/settings_screens_fixture.h"

namespace conn_test_test {
namespace {
using namespace ov02test;

class Ov2ConnTestTest : public SettingsScreenTest {
protected:
    static constexpr u32 kState = 0x02133000, kTemplate = 0x02133100, kCodeWord = 0x02133200,
                         kPollRoutine = 0x0234A200, kDefaultCode = 0xFFFFFFF6, kIdentity = 0x02133300,
                         kIconVar = 0x02133400, kNoticeFlag = 0x02133404, kPanelRelease = 0x0234A21C;
    static constexpr u32 kHandle = 0x02133801; // a started manager's handle

    void SetUp() override {
        SettingsScreenTest::SetUp();
        UseFades();
        Fill(kState, 8, 0xEE);
        for (u32 pool : {0x0234532Cu, 0x02345474u, 0x02345620u, 0x023456C4u}) Plant32(pool, kState);
        PlantBytes(kTemplate, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        Plant32(0x02345470, kTemplate), Plant32(0x02345478, kPollRoutine);
        Plant32(0x023456C8, kDefaultCode), Plant32(0x023402C8, kCodeWord);
        PlantSuccessors(
            {0x02345330, 0x023454E4, 0x02345518, 0x02345560, 0x02345584, 0x02345624, 0x02345628, 0x023456CC});
        // Overlay 0's manager.
        Fake(ConnMgrStart_routine.address, [this](u32* r) {
            config = Bytes(r[0], 12);
            return started;
        });
        Fake(ConnMgrCopyConfig_routine.address, [](u32*) {});
        Fake(ConnMgrStep_routine.address, [this](u32*) {
            const u32 v = polls.empty() ? 0 : polls.front();
            if (!polls.empty()) polls.pop_front();
            return v;
        });
        Fake(ConnMgrStatus_routine.address, [this](u32*) { return status; });
        Fake(ConnMgrRequestStop_routine.address, [this](u32*) { return stopAfter-- <= 1 ? 1u : 0u; });
        PlantBytes(kIdentity, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
        Fake(SvcAuxPackedIdentityStore_routine.address, [](u32*) { return kIdentity; });
        for (u32 a : {Ov2AnimIconCreate_routine.address, Ov2LinkIconCreate_routine.address}) Ov2Double(a);
        // No corner icon stands (their creation is a double).
        Plant32(0x023344E0, kIconVar), Plant32(0x02335428, kIconVar), Plant32(kIconVar, 0);
        // The notice's text flags for every mode: none (the table pool is poison until planted).
        Plant32(kModeFlagsTablePool, kPanelModeFlags), Fill(kPanelModeFlags, 32, 0);
        UseNotices(kNoticeFlag);
        UseNamedLoads();
        UseMapRows();
        for (u32 k = 0; k < 3; k++) PlantNamedLoad(0x023453BC + 8 * k, 0x023453C0 + 8 * k, k + 1);
        Ov2Fake(Ov2BgCanvasOpen_routine.address,
                [](u32* r) { return kDisplayBlock + kStateBgPanels + kTextPanelBytes * r[0]; });
        // A background canvas's end hands (panel, size) to the panel release.
        Plant32(kStateBgEndPool, kDisplayVar), Plant32(kBgReleasePool, kPanelRelease);
        Ov2Double(kPanelRelease);
    }
    void HandOver(u32 loc) { Plant32(kStepControl + kStepPairB + 4, loc); }
    u32 PollNode() { return GuestCall(Ov2TaskPost_routine.address, {0, kPollRoutine, 0, 120}); }
    // The task queues' bytes and the divider as the real post and remove leave them (their own tests check them).
    static constexpr u32 kDivider = 0x04000280;
    std::vector<ChangedBytes> QueuesAsLeft(MemoryWatch& watch) {
        return watch.AsLeftWithin({{kQueueTable, kQueueTable + 128},
                                   {kQueueData, kQueueData + 2 * kQueueDataBytes},
                                   {kDivider, kDivider + 0x30}});
    }
    // Every byte but the state record's and the step word's as the real callees leave it: the screen's
    // loads and icons scatter over the heap, the queues and the display block.
    std::vector<ChangedBytes> OthersAsLeft(MemoryWatch& watch) {
        const u32 step = kStepControl + kStepCurrent;
        return AllBut(watch, {{step, step + 4}, {kState - 0x10, kState + 0x20}});
    }
    // Main memory and the I/O registers but the given windows (ascending), as left.
    static std::vector<ChangedBytes> AllBut(MemoryWatch& watch, std::vector<std::pair<u32, u32>> windows) {
        std::vector<std::pair<u32, u32>> ranges;
        u32 from = 0x02000000;
        for (const auto& [begin, end] : windows) ranges.push_back({from, begin}), from = end;
        ranges.push_back({from, 0x02400000}), ranges.push_back({0x04000000, 0x04001100});
        return watch.AsLeftWithin(ranges);
    }
    // The fades' records, blends and planes as the real fade routines leave them (read back by Fade and Planes).
    std::vector<ChangedBytes> FadesAsLeft(MemoryWatch& watch) {
        return QueuesAsLeft(watch) + watch.AsLeftWithin({{kFadeBlock, kFadeBlock + 2 * kFadeRecordBytes},
                                                         {kBlendSub, kSubDisplay + 4},
                                                         {0x04000000, 0x04001100}});
    }
    ChangedBytes Next(u32 pool) { return At32(kStepControl + kStepCurrent, Successor(pool)); }

    std::vector<u8> config;
    u32 started = 1, status = 0, stopAfter = 1;
    std::deque<u32> polls;
};

TEST_F(Ov2ConnTestTest, StartSetsTheProfileSelectorAndHandsTheProfileOverOnAFreshVisit) {
    struct Case {
        u32 loc, slot, started;
        u32 selector;
        bool copied;
    } cases[] = {{0, 0, 1, 1, true},
                 {0, 2, 1, 3, true},
                 {2, 2, 1, 4, false},
                 {1, 1, 1, 2, false},
                 {0, 1, 0, 2, false},
                 // Whole words: a hand-over or manager with only its upper half set is not 0, and 0x10002 is not 2.
                 {0x10000, 1, 1, 2, false},
                 {0x10002, 1, 1, 2, false},
                 {0, 1, 0x10000, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loc * 10 + c.slot);
        HandOver(c.loc);
        Put8(kProfile + kWorkSlot, c.slot);
        started = c.started;
        ForgetCalls();
        Plant32(kState + kConnTestManager, 0xEEEEEEEE);
        MemoryWatch watch = WatchMemory();
        Call(Ov2StepConnTestStart_routine, {});
        watch.ExpectChanges(QueuesAsLeft(watch) + std::vector{At32(kState + kConnTestManager, c.started)});
        ExpectCallsTo(ConnMgrStart_routine, {{Reg(13) - 28}}); // the configuration copy on its frame
        EXPECT_EQ(config, (std::vector<u8>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, static_cast<u8>(c.selector), 12}));
        EXPECT_EQ(Peek32(kState + kConnTestManager), c.started);
        const auto copies = CallsTo(ConnMgrCopyConfig_routine.address);
        ASSERT_EQ(copies.size(), c.copied ? 1u : 0u);
        if (c.copied) {
            EXPECT_EQ((std::vector<u32>{copies[0].r0, copies[0].r1}), (std::vector<u32>{c.slot, kProfile}));
        }
        const auto queued = Queued(0);
        ASSERT_FALSE(queued.empty());
        EXPECT_EQ(Peek32(queued.back() + kTaskRoutine), kPollRoutine);
        EXPECT_EQ(Peek8(queued.back() + kTaskPriority), 120u);
    }
}

struct Poll {
    const char* name;
    u32 manager;
    std::vector<u32> polls; // results of the manager's steps, one a frame
    u32 status;
    u32 frames; // runs until the task ends
    u32 done, code;
    std::vector<u32> cues;
};

TEST_F(Ov2ConnTestTest, PollTaskEndsWithTheResult) {
    const Poll cases[] = {
        {"success after two frames", kHandle, {0, 0, 1}, 0, 3, 1, 0x5A5A, {17}},
        {"two stored records of one name still succeed", kHandle, {2}, 0, 1, 1, 0x5A5A, {17}},
        {"a failure code from -10 up is replaced", kHandle, {0xFFFFFFFF}, 0xFFFFFFF6, 1, 0, kDefaultCode, {18}},
        {"a code below -10 is kept", kHandle, {0xFFFFFFFF}, 0xFFFFFFF5, 1, 0, 0xFFFFFFF5, {18}},
        {"any negative poll fails", kHandle, {0x80000000}, 0x80000000, 1, 0, 0x80000000, {18}},
        {"a manager that never started fails at once", 0, {}, 0, 1, 0, kDefaultCode, {18}},
    };
    for (const Poll& c : cases) {
        SCOPED_TRACE(c.name);
        Put8(kState + kConnTestDone, 0xEE), Plant32(kState + kConnTestManager, c.manager);
        Plant32(kCodeWord, 0x5A5A);
        polls.assign(c.polls.begin(), c.polls.end());
        status = c.status;
        cues.clear();
        Plant32(kStepControl + kStepCurrent, 0);
        const u32 node = PollNode();
        ForgetCalls();
        u32 frames = 0;
        while (NextStep() == 0 && frames < 10) {
            MemoryWatch watch = WatchMemory();
            Call(Ov2StepConnTestPoll_routine, {node, 0});
            frames++;
            if (frames < c.frames) {
                watch.ExpectUnchanged(); // the manager still runs
                continue;
            }
            // Success marks the state; a failure stores the code for the next screen instead.
            watch.ExpectChanges(QueuesAsLeft(watch) +
                                std::vector{Next(0x023456CC),
                                            c.done != 0 ? At8(kState + kConnTestDone, 1) : At32(kCodeWord, c.code)});
        }
        EXPECT_EQ(frames, c.frames);
        // Each asks the manager (handle, state record): once a frame, and the code once on a failure.
        ExpectCallsTo(ConnMgrStep_routine, std::vector<std::vector<u32>>(c.manager != 0 ? c.frames : 0u,
                                                                         std::vector<u32>{c.manager, kState}));
        ExpectCallsTo(ConnMgrStatus_routine, std::vector<std::vector<u32>>(c.manager != 0 && c.done == 0 ? 1u : 0u,
                                                                           std::vector<u32>{c.manager, kState}));
        EXPECT_EQ(cues, c.cues);
        const u32 release = Peek32(QueueAt(0) + kQueueReleaseRing);
        EXPECT_EQ(Peek32(release + kRingSlots + 4 * (Peek8(release + kRingTop) - 1)), node)
            << "the task ended itself";
    }
}

TEST_F(Ov2ConnTestTest, CloseStopsTheManagerResetsTheIdentitiesAndLeavesByTheResult) {
    Plant32(kState + kConnTestManager, kHandle), Put8(kState + kConnTestDone, 1);
    stopAfter = 3;
    Plant32(kStepControl + kStepPairA, 0xEEEEEEEE), Plant32(kStepControl + kStepPairA + 4, 0xEEEEEEEE);
    CallChanging(Ov2Step_02345588_routine, {}, {}); // asks again each frame
    CallChanging(Ov2Step_02345588_routine, {}, {});
    // Every plane of the main engine shown, and a bit above them: the close hides its three alone.
    nds->ARM9Write32(0x04000000, 0x00011F03);
    MemoryWatch watch = WatchMemory();
    Call(Ov2Step_02345588_routine, {});
    // Fourteen bytes each, the planes hidden, the pair A (0, 1), the successor.
    watch.ExpectChanges(std::vector<ChangedBytes>{At32(0x04000000, 0x00010A03),
                                                  {kSettings + 240, Bytes(kIdentity, 14)},
                                                  {kSettings + 496, Bytes(kIdentity, 14)},
                                                  At32(kStepControl + kStepPairA, 0),
                                                  At32(kStepControl + kStepPairA + 4, 1),
                                                  Next(0x02345628)});
    // (handle, state record), asked again each frame.
    ExpectCallsTo(ConnMgrRequestStop_routine, {{kHandle, kState}, {kHandle, kState}, {kHandle, kState}});
    EXPECT_EQ(Count(SvcAuxPackedIdentityStore_routine.address), 2u) << "asked once for each record";
    // Fourteen bytes each, their neighbours as the block held them.
    EXPECT_EQ(Bytes(kSettings + 240, 15), (std::vector<u8>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xAB}));
    EXPECT_EQ(Bytes(kSettings + 496, 15), (std::vector<u8>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xAB}));
    EXPECT_EQ(Peek8(kSettings + 239), 0xABu);
    EXPECT_EQ(Peek8(kSettings + 495), 0xABu);
    const auto release = CallsTo(kPanelRelease);
    ASSERT_EQ(release.size(), 1u) << "the main screen's canvas ended";
    EXPECT_EQ((std::vector<u32>{release[0].r0, release[0].r1}),
              (std::vector<u32>{kDisplayBlock + kStateBgPanels, kTextPanelBytes}));
    EXPECT_EQ(PairA(), (std::vector<u32>{0, 1}));
    EXPECT_EQ(NextStep(), Successor(0x02345628));

    // Failed, manager never started: no stop request.
    ForgetCalls();
    Plant32(kState + kConnTestManager, 0), Put8(kState + kConnTestDone, 0);
    Plant32(kStepControl + kStepPairA, 0xEEEEEEEE), Plant32(kStepControl + kStepPairA + 4, 0xEEEEEEEE);
    Fill(kSettings + 240, 14, 0xAB), Fill(kSettings + 496, 14, 0xAB);
    nds->ARM9Write32(0x04000000, 0x00011F03);
    MemoryWatch failed = WatchMemory();
    Call(Ov2Step_02345588_routine, {});
    failed.ExpectChanges(std::vector<ChangedBytes>{At32(0x04000000, 0x00010A03),
                                                   {kSettings + 240, Bytes(kIdentity, 14)},
                                                   {kSettings + 496, Bytes(kIdentity, 14)},
                                                   At32(kStepControl + kStepPairA, 0),
                                                   At32(kStepControl + kStepPairA + 4, 1),
                                                   Next(0x02345624)});
    EXPECT_EQ(Count(ConnMgrRequestStop_routine.address), 0u);
    EXPECT_EQ(NextStep(), Successor(0x02345624));
}

TEST_F(Ov2ConnTestTest, LoadAndFadeInDependOnTheHandOver) {
    // The planes' priority registers the load raises (its own test checks them).
    Plant32(0x023453D4, 0x02136200), Plant32(0x023453D8, 0x02136300);
    for (u32 loc : {0u, 2u}) {
        SCOPED_TRACE(loc);
        HandOver(loc);
        ForgetCalls(), cues.clear(), notices.clear(), boxes.clear();
        Put8(kNoticeFlag, 0);
        Ov2Double(Ov2SideIconsCreate_routine.address);
        Plant32(kStepControl + kStepPairA, 1); // the side icon row is built
        Put8(kState + kConnTestDone, 0xEE), Plant32(kState + kConnTestManager, 0xEEEEEEEE);
        MemoryWatch load = WatchMemory();
        Call(Ov2Step_023452A8_routine, {});
        load.ExpectChanges(OthersAsLeft(load) + std::vector{At8(kState + kConnTestDone, 0),
                                                            At32(kState + kConnTestManager, 1), Next(0x02345330)});
        ExpectCallsTo(Ov2SideIconsCreate_routine, {{2}});
        ExpectCallsTo(Ov2AnimIconCreate_routine, {{0}}); // (palette selector)
        ExpectCallsTo(Ov2LinkIconCreate_routine, {{0}}); // (kind)
        EXPECT_EQ(Reg(13), kStackTop) << "the caller's stack pointer back as it was";
        EXPECT_EQ(Peek8(kState + kConnTestDone), 0u);
        EXPECT_EQ(notices.size(), loc == 0 ? 1u : 0u) << "the title on a fresh visit only";
        EXPECT_EQ(MapRows(), loc == 0 ? Peek8(kProfile + kWorkSlot) + 5u : 0xEEu)
            << "the slot's map rows, fresh visits only";
        ResetMapRows();
        EXPECT_EQ(boxes, (std::vector<Shown>{{0x2C, 0xFFFFFFFF, 0}}));
        EXPECT_EQ(cues, std::vector<u32>{12});
        EXPECT_EQ(NextStep(), Successor(0x02345330));
        MemoryWatch fadeIn = WatchMemory();
        Call(Ov2Step_0234547C_routine, {});
        fadeIn.ExpectChanges(FadesAsLeft(fadeIn) + std::vector{Next(0x023454E4)});
        EXPECT_EQ(Fade(0), (std::vector<u32>{2, 8, 0x15}));
        EXPECT_EQ(Fade(1), loc == 0 ? (std::vector<u32>{2, 8, 1}) : std::vector<u32>{});
        EXPECT_EQ(Planes(0), 0x15u);
        EXPECT_EQ(Planes(1), loc == 0 ? 1u : 0u);
        Plant32(kSubDisplay, 0);
    }
    // Fade-out on the main engine only, then its wait.
    MemoryWatch fadeOut = WatchMemory();
    Call(Ov2Step_0234553C_routine, {});
    fadeOut.ExpectChanges(FadesAsLeft(fadeOut) + std::vector{Next(0x02345560)});
    EXPECT_EQ(Fade(1), std::vector<u32>{});
    SetBusy(0, 1);
    CallChanging(Ov2Step_02345564_routine, {}, {});
    SetBusy(0, 0);
    CallChanging(Ov2Step_02345564_routine, {}, {Next(0x02345584)});
}

TEST_F(Ov2ConnTestTest, RelaysPassTheirArgumentsOnAndKeepTheOtherRegisters) {
    constexpr u32 kTargetA = 0x0234A210, kTargetB = 0x0234A214;
    Plant32(0x023456E0, kTargetA), Plant32(0x023456F0, kTargetB);
    Ov2Double(kTargetA, fentest::ReturnsValue(77));
    Ov2Double(kTargetB, fentest::ReturnsValue(88));
    EXPECT_EQ(CallChanging(Ov2StepRelayA_routine, {5, 6, 7, 8}, {}), 77u);
    EXPECT_EQ(CallChanging(Ov2StepRelayB_routine, {5, 0x02140000, 7, 8}, {}), 88u);
    const auto a = CallsTo(kTargetA).at(0), b = CallsTo(kTargetB).at(0);
    EXPECT_EQ((std::vector<u32>{a.r0, a.r1, a.r2, a.r3}), (std::vector<u32>{6, 32, 7, 8}));
    EXPECT_EQ((std::vector<u32>{b.r0, b.r1, b.r2, b.r3}), (std::vector<u32>{0x02140000, 0x02140000, 7, 8}));
}

TEST_F(Ov2ConnTestTest, LoadRoutineFadeWaitAndIdle) {
    constexpr u32 kP = 0x02136200, kQ = 0x02136300;
    Plant32(0x023453D4, kP), Plant32(0x023453D8, kQ);
    // Each register its own value, both bytes set: one read at its neighbour's address shows.
    const u32 regs[] = {kP, kP + 2, kP - 0x1000, kQ, kQ + 2, kQ + 4};
    const u32 was[] = {0x4240, 0x8A41, 0x1C40, 0xC241, 0x0E42, 0x7F40};
    for (u32 i = 0; i < 6; i++) Put16(regs[i], was[i]);
    MemoryWatch watch = WatchMemory();
    Call(Ov2Sub_02345334_routine, {});
    // The loads scatter over the heap and the file system's buffers; the planes' registers exact.
    watch.ExpectChanges(AllBut(watch, {{kP - 0x1010, kP - 0xFF0}, {kP - 0x10, kQ + 0x10}}) +
                        std::vector{At16(kP, 0x4243), At16(kP + 2, 0x8A43), At16(kP - 0x1000, 0x1C43),
                                    At16(kQ, 0xC243), At16(kQ + 2, 0x0E43)});
    EXPECT_EQ(namedLoads, (std::vector<u32>{1, 2, 3})) << "the screen's three files, each to its loader";
    EXPECT_EQ((std::vector<u32>{Peek16(kP), Peek16(kP + 2), Peek16(kP - 0x1000), Peek16(kQ), Peek16(kQ + 2),
                                Peek16(kQ + 4)}),
              (std::vector<u32>{0x4243, 0x8A43, 0x1C43, 0xC243, 0x0E43, 0x7F40}));
    SetBusy(1, 1), SetBusy(0, 1);
    CallChanging(Ov2Step_023454E8_routine, {}, {});
    SetBusy(1, 0);
    CallChanging(Ov2Step_023454E8_routine, {}, {});
    SetBusy(0, 0);
    CallChanging(Ov2Step_023454E8_routine, {}, {Next(0x02345518)});
    Plant32(kStepControl + kStepCurrent, 0);
    CallChanging(Ov2Step_0234551C_routine, {}, {}); // the idle step never names a successor
}

} // namespace
} // namespace conn_test_test
