// The control block's creation (cleared, phase 0 while the first state is
// requested, 2 after), the first state chosen by the game's mode byte, the
// release done once, the forced reset with the display objects rebuilt, and
// the flag bytes. The state request, the mode's end with its panel rebuild,
// the reset, the sub-screen's leave, the panel fill and overlay 10's panel
// release are the real ones (recorded on the way); the mode byte and the
// heap are the real ones. Doubled: the leave routine of the sub-screen's
// set, the entry clear's fill and the shown-panels routine behind their words.
#include <vector>

#include "game/tests/fixture/main_services.h"
#include "game/overlays/ov29/tests/byte_stores.h"
#include "game/overlays/ov29/tests/panel_rebuild.h"

namespace mode_control_test {
namespace {
using namespace ov29test;

constexpr u32 kPointer = 0x02200000, kBlock = 0x02201000, kModeRecord = 0x02202000;
// The leave routine of the sub-screen's routine set, behind its word.
constexpr u32 kLeaveRoutine = 0x021D0000, kLeaveWord = 20 + 12;
constexpr u32 kPanelsShown = ov29real::kPanelsShown, kPanelsShownFlag = ov29real::kPbShown;
constexpr u32 kRequest = RequestSubScreenState_routine.address, kEndMode = PartyPanelsRefresh_routine.address,
              kLeave = SubScreenLeave_routine.address, kFill = FillPartyPanels_routine.address,
              kPanelsRelease = TeamPanelEntriesClearAll_routine.address;

class ModeControlTest : public ModeStateTest,
                        public fentest::ClibFormat<ModeControlTest>,
                        public ov29services::MainServices<ModeControlTest>,
                        public ov29real::WithPanelRebuild<ModeControlTest> {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        Plant32(0x022E8CE4, kPointer);
        Plant32(kPointer, 0);
        Plant32(0x0204AEAC, kModeRecord);
        Plant32(0x0204AF74, kModeRecord);
        Plant32(0x022E8240, kPointer); // the panel refresh's view of the control block
        Plant32(0x022E8CA4, kPointer); // the sub-screen leave's view of it
        Fill(kBlock, 600, 0xEE);
        UseGameHeap();
        UsePanelRebuild(kPointer);
        onShown = [this] {
            if (rebuiltState) Put16(Peek32(kPointer) + 0x10, rebuiltState);
        };
        OverlayThrough(10, kPanelsRelease, &TeamPanelEntriesClearAll);
        Ov29Through(kRequest, &RequestSubScreenState,
                    [this](u32*) { phaseAtRequest = Peek32(Peek32(kPointer) + 4); });
        Ov29Through(kEndMode, &PartyPanelsRefresh);
        Ov29Through(kLeave, &SubScreenLeave);
        Ov29Through(kFill, &FillPartyPanels);
    }
    u32 phaseAtRequest = 0xFFFF, rebuiltState = 0;
};

TEST_F(ModeControlTest, CreatedClearedThenRunningAfterTheFirstState) {
    Put8(kModeRecord + 2, 3);
    // A block above it, so that a clear past its end would show.
    const u32 above = Call(MemAlloc_routine, {16, 0}).r0;
    const u32 block = above - 560;
    fentest::MemoryWatch watch = WatchMemory();
    Call(ModeControlCreate_routine, {});
    // Cleared whole, a request pending for state 3, then the phase running.
    ov29services::ExpectChangesWithHeap(watch, {fentest::At32(kPointer, block), fentest::ZerosAt(block, 560),
                                                fentest::At32(block + 4, 2), fentest::At32(block + 12, 1),
                                                fentest::At16(block + 16, 3)});
    EXPECT_EQ(LiveBlocks(), (std::vector<ov29services::Block>{{block, 560, 0}, {above, 16, 0}}));
    // Over the cleared block its own fields are stored all the same, each at
    // its width: the flag bytes and the phase word at 0, then the phase 2 and
    // the byte after the shown panels' once the first state is asked for.
    std::vector<fentest::BusStore> own;
    for (const fentest::BusStore& st : watch.Stores())
        if (st.address - block < 560) own.push_back(st);
    size_t cleared = 0;
    for (size_t i = 0; i < own.size(); i++)
        if (own[i].address + own[i].width == block + 560) cleared = i + 1; // the clear's last store
    EXPECT_EQ(std::vector<fentest::BusStore>(own.begin() + static_cast<std::ptrdiff_t>(cleared), own.end()),
              (std::vector<fentest::BusStore>{{block + 0x00, 1, 0},
                                              {block + 0x29, 1, 0},
                                              {block + 0x2C, 1, 0},
                                              {block + 0x2B, 1, 0},
                                              {block + 0x04, 4, 0},
                                              {block + 0x228, 1, 0},
                                              {block + 0x04, 4, 2},
                                              {block + 0x229, 1, 0}}));
    EXPECT_EQ(phaseAtRequest, 0u);
    ExpectCallsTo(kRequest, {{3}});
    // Mode byte 1 ends the mode in the first state: the panel fill marks the
    // block's byte +0x228, which the clear of +0x229 after it leaves alone.
    Plant32(kPointer, 0);
    Put8(kModeRecord + 2, 1);
    Call(ModeControlCreate_routine, {});
    const u32 second = Peek32(kPointer);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(Peek8(second + 0x228), 1u);
    EXPECT_EQ(Peek8(second + 0x229), 0u);
    EXPECT_EQ(Peek32(second + 4), 2u);
}

TEST_F(ModeControlTest, FirstStateByTheModeByte) {
    Plant32(kPointer, kBlock);
    const struct {
        u32 mode, state, endWith;
    } cases[] = {{3, 3, 0}, {2, 0, 0}, {0, 2, 0}, {4, 4, 0}, {1, 0, 1}, {5, 0, 5}, {0xFF, 0, 0xFF}};
    for (const auto& c : cases) {
        Put8(kModeRecord + 2, c.mode);
        Plant32(kBlock + 12, 0); // no request pending
        Put16(kBlock + 16, 0xEEEE);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Call(ModeControlFirstState_routine, {0x1234});
        const auto& calls = fentest::callLog.calls;
        ASSERT_FALSE(calls.empty()) << c.mode;
        if (c.endWith) {
            // The end: in panel mode 1 the panel state is asked for, in any
            // other mode the panels are rebuilt.
            EXPECT_EQ(calls[0].address, kEndMode) << c.mode;
            ExpectCallsTo(kEndMode, {{c.endWith}}); // (the mode byte)
            const std::vector<u32> rest = c.endWith == 1 ? std::vector<u32>{kRequest, kFill, kPanelsShown}
                                                         : std::vector<u32>{kPanelsRelease, kFill, kPanelsShown};
            const std::vector<u32> order = fentest::callLog.Order();
            EXPECT_EQ(std::vector<u32>(order.begin() + 1, order.end()), rest) << c.mode;
            EXPECT_EQ(CallsTo(kPanelsShown).size(), 1u) << c.mode;
            if (c.endWith != 1) ExpectPanelsCleared(kBlock);
        } else {
            SCOPED_TRACE(c.mode);
            ExpectCallList({{kRequest, {c.state}}});
            // A request pending for the state, its byte +0x28 cleared, nothing else.
            watch.ExpectChanges(
                {fentest::At32(kBlock + 12, 1), fentest::At16(kBlock + 16, c.state), fentest::At8(kBlock + 0x28, 0)});
        }
    }
}

TEST_F(ModeControlTest, DestroyedOnce) {
    CallChanging(ModeControlDestroy_routine, {}, {});
    EXPECT_TRUE(fentest::callLog.calls.empty());

    const u32 block = Call(MemAlloc_routine, {560, 0}).r0;
    Plant32(kPointer, block);
    Plant32(block + kLeaveWord, kLeaveRoutine);
    Returns(kLeaveRoutine, 1); // the leave is finished
    // The sub-screen's leave has run and its routine set is emptied before
    // the block goes back to the heap.
    std::vector<u32> setAtRelease;
    ov29services::onRelease = [&](u32 p) {
        for (u32 w = 0; w < 16; w += 4) setAtRelease.push_back(Peek32(p + 20 + w));
        setAtRelease.push_back(Peek8(p + 20 + 16));
    };
    fentest::MemoryWatch watch = WatchMemory();
    Call(ModeControlDestroy_routine, {});
    ov29services::ExpectChangesWithHeap(
        watch, {fentest::At32(kPointer, 0), fentest::ZerosAt(block + 20, 16), fentest::At8(block + 36, 1)});
    CallChanging(ModeControlDestroy_routine, {}, {});
    EXPECT_EQ(fentest::callLog.Order(), (std::vector<u32>{kLeave, kLeaveRoutine}));
    EXPECT_EQ(setAtRelease, (std::vector<u32>{0, 0, 0, 0, 1})) << "no routines, first frame next";
    EXPECT_TRUE(LiveBlocks().empty());
    EXPECT_TRUE(ov29services::strayFrees.empty()) << "released once";
    EXPECT_EQ(Peek32(kPointer), 0u);
}

TEST_F(ModeControlTest, ResetRebuildsTheDisplayObjects) {
    Plant32(kPointer, kBlock);
    Put8(kBlock + 0x228, 1);
    u32 shownWhileRebuilt = 0xFF;
    onShown = [&] { shownWhileRebuilt = Peek8(kBlock + kPanelsShownFlag); };
    fentest::MemoryWatch reset = WatchMemory();
    Call(ModeResetViaOv10_routine, {});
    // The panels as the real release and fill leave them (checked below); the
    // shown byte stored 0 and set again once they are shown.
    reset.ExpectChanges(reset.AsLeftWithin({{kBlock + 0xB8, kBlock + 0xB8 + 4 * 92}}) +
                        std::vector<fentest::ChangedBytes>{fentest::At8(kBlock + 0x228, 1)});
    EXPECT_EQ(fentest::callLog.Order(), (std::vector<u32>{kPanelsRelease, kFill, kPanelsShown}));
    ExpectCallsTo(kPanelsRelease, {{kBlock + 0xB8}}); // (the block's panel entries)
    EXPECT_EQ(shownWhileRebuilt, 0u) << "marked not shown until the fill is done";
    ExpectPanelsCleared(kBlock);
    onShown = [this] {
        if (rebuiltState) Put16(kBlock + 0x10, rebuiltState);
    };

    ForgetCalls();
    Put16(kBlock + 8, 2);
    Fill(kBlock + 0xB8, 4 * 92, 0x5A); // the rebuild's own part, apart from the reset's stores
    Put8(kBlock + 0x228, 1);
    fentest::MemoryWatch watch = WatchMemory();
    Call(ModeControlForceReset_routine, {});
    // Request kind, requested and current state, the rebuild's panels and
    // shown byte, and nothing else.
    watch.ExpectChanges(
        watch.AsLeftWithin({{kBlock + 0xB8, kBlock + 0xB8 + 4 * 92}}) +
        std::vector<fentest::ChangedBytes>{fentest::At32(kBlock + 0x0C, 3), fentest::At16(kBlock + 0x10, 0xFFFF),
                                           fentest::At16(kBlock + 0x08, 0xFFFF), fentest::At8(kBlock + 0x228, 1)});
    EXPECT_EQ(fentest::callLog.Order(), (std::vector<u32>{kPanelsRelease, kFill, kPanelsShown}));
    ExpectCallsTo(kPanelsRelease, {{kBlock + 0xB8}});
    ExpectPanelsCleared(kBlock);

    rebuiltState = 5; // the rebuild requests a state of its own
    Call(ModeControlForceReset_routine, {});
    EXPECT_EQ(Peek16(kBlock + 8), 5u);
}

TEST_F(ModeControlTest, FlagBytes) {
    Plant32(kPointer, kBlock);
    Put8(kBlock, 9);
    Put8(kBlock + 1, 0x3C);
    CallChanging(ModeControlByte1Set_routine, {0x2A5}, {fentest::At8(kBlock + 1, 0xA5)}); // the low byte alone
    CallChanging(ModeGlobalByteClear_routine, {}, {fentest::At8(kBlock, 0)});
}

} // namespace
} // namespace mode_control_test
