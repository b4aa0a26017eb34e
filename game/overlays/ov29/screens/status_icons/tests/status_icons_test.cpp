// The status-icon record's element operations and its per-frame pass, on a
// record planted behind its global; the animated-tile upload and the slot
// step (the game image's) are doubles held to their own contracts.
#include <tuple>

#include "game/tests/fixture/grid_mode_state.h"

namespace status_icons_test {
namespace {
using namespace ov29test;

constexpr u32 kOverlayVar = 0x02181000, kOverlay = 0x02182000;
constexpr u32 kPair = 0x02181100, kOffsets = 0x02181200, kView = 0x02181300;

class StatusIconsTest : public ModeStateTest {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        Plant32(0x022DD838, kOverlayVar);
        Plant32(kOverlayVar, kOverlay);
        // A record of distinct bytes whose 22 elements are all free.
        PlantDistinct(kOverlay, 1788, 11);
        for (u32 slot = 0; slot < 22; slot++) PlantZero(Element(slot), 1);
    }
    static u32 Element(u32 slot) { return kOverlay + 4 + 80 * slot; }
    // A used element of `owner`, its other bytes distinct.
    void Use(u32 slot, u32 owner) {
        Put8(Element(slot), 1);
        Plant32(Element(slot) + 4, owner);
    }
};

TEST_F(StatusIconsTest, FindTakesTheFirstUsedElementOfTheOwner) {
    Use(2, 0x80010007); // another owner sharing the low half
    Use(3, 7);
    Use(5, 7);
    Use(21, 9);
    Fill(Element(1), 80, 0);
    Plant32(Element(1) + 4, 7); // free slot with the same id
    Use(22, 8);                 // the bytes after the last element, as if one more were used
    EXPECT_EQ(CallChanging(IconElementFind_routine, {7}, {}), Element(3));
    EXPECT_EQ(CallChanging(IconElementFind_routine, {9}, {}), Element(21)) << "the last slot counts";
    EXPECT_EQ(CallChanging(IconElementFind_routine, {8}, {}), 0u);
    EXPECT_EQ(CallChanging(IconElementFind_routine, {0x80010007}, {}), Element(2));
}

TEST_F(StatusIconsTest, BitLengthCountsShiftsToZero) {
    const std::tuple<u32, u32, u32> cases[] = {
        {0, 0, 0}, {1, 0, 1}, {6, 0, 3}, {0x80000000, 0, 32}, {0, 1, 33}, {0, 0x80000000, 64}, {~0u, ~0u, 64},
    };
    for (const auto& [low, high, length] : cases)
        EXPECT_EQ(CallChanging(BitLength64_routine, {low, high}, {}), length) << std::hex << high << ":" << low;
}

// Each operation changes exactly its element's fields; an unknown owner and a
// missing record change nothing.
TEST_F(StatusIconsTest, ElementOperationsWriteTheirFieldsOnly) {
    using fentest::At16, fentest::At32, fentest::At8;
    Put16(kPair, 0x8001), Put16(kPair + 2, 0x0102);
    for (u32 i = 0; i < 16; i += 2) Put16(kOffsets + i, 0x1110 + i);
    Use(2, 0x1234);
    Use(4, 0x4321);
    const u32 e2 = Element(2), e4 = Element(4);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(IconElementSetMask_routine, {0x1234, 0x18123, 0xAABBCCDD, 0x11223344}, {0x101});
        watch.ExpectChanges({At16(e2 + 8, 0x8123), At32(e2 + 12, 0xAABBCCDD), At32(e2 + 16, 0x11223344),
                             At8(e2 + 20, 1) /* the stack word's byte */, At8(e2 + 68, 0)});
    }
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(IconElementSetPosition_routine, {0x4321, kPair, kOffsets, 0x1F3});
        watch.ExpectChanges({At8(e4 + 21, 0xF3), At16(e4 + 22, 0x8001), At16(e4 + 24, 0x0102), At16(e4 + 26, 0x1110),
                             At16(e4 + 28, 0x1112),                          // offset record +0, +2
                             At16(e4 + 30, 0x111C), At16(e4 + 32, 0x111E)}); // offset record +12, +14
    }
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(IconElementRemove_routine, {0x1234});
        watch.ExpectChanges({fentest::ZerosAt(e2, 80)});
    }
    for (u32 owner : {0x1234u, 0x9999u}) {
        SCOPED_TRACE(testing::Message() << "no element for " << std::hex << owner);
        fentest::MemoryWatch watch = WatchMemory();
        Call(IconElementSetMask_routine, {owner, 1, 2, 3}, {1});
        Call(IconElementSetPosition_routine, {owner, kPair, kOffsets, 1});
        Call(IconElementRemove_routine, {owner});
        watch.ExpectUnchanged();
    }
    Plant32(kOverlayVar, 0);
    // Where a null record's first element would lie: a used one of the owner.
    Put8(Element(0) - kOverlay, 1);
    Plant32(Element(0) - kOverlay + 4, 0x4321);
    fentest::MemoryWatch watch = WatchMemory();
    Call(IconElementSetMask_routine, {0x4321, 1, 2, 3}, {1});
    Call(IconElementSetPosition_routine, {0x4321, kPair, kOffsets, 1});
    Call(IconElementRemove_routine, {0x4321});
    watch.ExpectUnchanged(); // no record
}

TEST_F(StatusIconsTest, EnableClearAndRelease) {
    for (u32 flag : {0x100u, 1u}) {
        fentest::MemoryWatch watch = WatchMemory();
        Call(IconOverlaySetEnabled_routine, {flag});
        watch.ExpectStores({{kOverlay + 1768, 1, flag & 0xFF}});
    }
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(IconOverlayRelease_routine, {});
        // +1764 and the enable byte kept; +1772 .. +1787 cleared, then the global word.
        watch.ExpectChanges({fentest::ZerosAt(kOverlay + 1772, 16), fentest::ZerosAt(kOverlayVar, 4)});
    }
    fentest::MemoryWatch watch = WatchMemory();
    Call(IconOverlayRelease_routine, {});
    watch.ExpectUnchanged(); // released already
}

// Every frame a quarter of the sixteen animated icons (by counter mod 4,
// signed), then both slots of each used element in slot order with the view;
// the panel requests last the frame.
TEST_F(StatusIconsTest, UpdateUploadsAQuarterOfTheIconsAndStepsUsedElements) {
    std::vector<std::tuple<u32, u32, u32, u32>> steps; // element, slot, view, panel request seen
    Ov29Double(IconAnimUpload_routine.address);
    Ov29Fake(IconElementSlotStep_routine.address,
             [&](u32* r) { steps.emplace_back(r[0], r[1], r[2], Peek8(r[0] + 68)); });
    Use(0, 1);
    Use(6, 2);
    Use(21, 3);
    const std::pair<u32, u32> counters[] = {
        {0, 1}, {1, 5}, {2, 9}, {3, 13}, {6, 9}, {0x7FFFFFFF, 13}, {0xFFFFFFFF, static_cast<u32>(-3)}};
    for (const auto& [counter, firstIcon] : counters) {
        SCOPED_TRACE(testing::Message() << "counter " << counter);
        ForgetCalls();
        steps.clear();
        Plant32(kOverlay, counter);
        for (u32 slot : {0u, 6u, 21u}) Put8(Element(slot) + 68, 1);
        fentest::MemoryWatch watch = WatchMemory();
        Call(IconOverlayUpdate_routine, {kView});
        ExpectCallsTo(IconAnimUpload_routine, {{firstIcon}, {firstIcon + 1}, {firstIcon + 2}, {firstIcon + 3}});
        const std::vector<std::tuple<u32, u32, u32, u32>> expected = {
            {Element(0), 0, kView, 1}, {Element(0), 1, kView, 1},  {Element(6), 0, kView, 1},
            {Element(6), 1, kView, 1}, {Element(21), 0, kView, 1}, {Element(21), 1, kView, 1},
        };
        EXPECT_EQ(steps, expected);
        // (element, slot, view), each used element's two slots in order.
        ExpectCallsTo(IconElementSlotStep_routine, {{Element(0), 0, kView},
                                                    {Element(0), 1, kView},
                                                    {Element(6), 0, kView},
                                                    {Element(6), 1, kView},
                                                    {Element(21), 0, kView},
                                                    {Element(21), 1, kView}});
        watch.ExpectChanges({fentest::At8(Element(0) + 68, 0), fentest::At8(Element(6) + 68, 0),
                             fentest::At8(Element(21) + 68, 0), fentest::ZerosAt(kOverlay + 1764, 4),
                             fentest::At32(kOverlay, counter + 1)});
    }
    ForgetCalls();
    Plant32(kOverlayVar, 0);
    // Where a null record's first element would lie: a used one of the owner.
    Put8(Element(0) - kOverlay, 1);
    Plant32(Element(0) - kOverlay + 4, 0x4321);
    fentest::MemoryWatch watch = WatchMemory();
    Call(IconOverlayUpdate_routine, {kView});
    EXPECT_TRUE(CallOrder().empty()) << "nothing without the record";
    watch.ExpectUnchanged();
}

TEST_F(StatusIconsTest, ClearZeroesTheTailWordsOnly) {
    fentest::MemoryWatch watch = WatchMemory();
    Call(IconOverlayClear_routine, {});
    watch.ExpectStores(
        {{kOverlay + 1772, 4, 0}, {kOverlay + 1776, 4, 0}, {kOverlay + 1780, 4, 0}, {kOverlay + 1784, 4, 0}});
}

} // namespace
} // namespace status_icons_test
