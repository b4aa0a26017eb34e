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
        Fill(kOverlay, 1788, 0);
    }
    static u32 Element(u32 slot) { return kOverlay + 4 + 80 * slot; }
    // A used element of `owner` whose other bytes are `fill`.
    void Use(u32 slot, u32 owner, u8 fill = 0x5A) {
        Fill(Element(slot), 80, fill);
        Put8(Element(slot), 1);
        Plant32(Element(slot) + 4, owner);
    }
};

TEST_F(StatusIconsTest, FindTakesTheFirstUsedElementOfTheOwner) {
    Use(3, 7);
    Use(5, 7);
    Use(21, 9);
    Fill(Element(1), 80, 0);
    Plant32(Element(1) + 4, 7); // free slot with the same id
    EXPECT_EQ(Call(IconElementFind_routine, {7}).r0, Element(3));
    EXPECT_EQ(Call(IconElementFind_routine, {9}).r0, Element(21)) << "the last slot counts";
    EXPECT_EQ(Call(IconElementFind_routine, {8}).r0, 0u);
}

TEST_F(StatusIconsTest, BitLengthCountsShiftsToZero) {
    const std::tuple<u32, u32, u32> cases[] = {
        {0, 0, 0}, {1, 0, 1}, {6, 0, 3}, {0x80000000, 0, 32}, {0, 1, 33}, {0, 0x80000000, 64}, {~0u, ~0u, 64},
    };
    for (const auto& [low, high, length] : cases)
        EXPECT_EQ(Call(BitLength64_routine, {low, high}).r0, length) << std::hex << high << ":" << low;
}

// Each operation changes exactly its element's fields; an unknown owner and a
// missing record change nothing.
TEST_F(StatusIconsTest, ElementOperationsWriteTheirFieldsOnly) {
    Put16(kPair, 0x8001), Put16(kPair + 2, 0x0102);
    for (u32 i = 0; i < 16; i += 2) Put16(kOffsets + i, 0x1110 + i);
    auto before = [&] { return Bytes(kOverlay, 1788); };

    Use(2, 0x1234);
    Use(4, 0x4321);
    auto expected = before();
    auto put16 = [&](u32 at, u32 v) { expected[at - kOverlay] = v & 0xFF, expected[at - kOverlay + 1] = v >> 8; };
    auto put32 = [&](u32 at, u32 v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };

    Call(IconElementSetMask_routine, {0x1234, 0x18123, 0xAABBCCDD, 0x11223344}, {0x101});
    put16(Element(2) + 8, 0x8123);
    put32(Element(2) + 12, 0xAABBCCDD);
    put32(Element(2) + 16, 0x11223344);
    expected[Element(2) + 20 - kOverlay] = 1; // the stack word's byte
    expected[Element(2) + 68 - kOverlay] = 0;
    EXPECT_EQ(before(), expected) << "set mask";

    Call(IconElementSetPosition_routine, {0x4321, kPair, kOffsets, 0x1F3});
    put16(Element(4) + 22, 0x8001);
    put16(Element(4) + 24, 0x0102);
    expected[Element(4) + 21 - kOverlay] = 0xF3;
    put16(Element(4) + 26, 0x1110), put16(Element(4) + 28, 0x1112); // offset record +0, +2
    put16(Element(4) + 30, 0x111C), put16(Element(4) + 32, 0x111E); // offset record +12, +14
    EXPECT_EQ(before(), expected) << "set position";

    Call(IconElementRemove_routine, {0x1234});
    for (u32 i = 0; i < 80; i++) expected[Element(2) + i - kOverlay] = 0;
    EXPECT_EQ(before(), expected) << "remove";

    for (u32 owner : {0x1234u, 0x9999u}) {
        Call(IconElementSetMask_routine, {owner, 1, 2, 3}, {1});
        Call(IconElementSetPosition_routine, {owner, kPair, kOffsets, 1});
        Call(IconElementRemove_routine, {owner});
        EXPECT_EQ(before(), expected) << "no element for " << std::hex << owner;
    }
    Plant32(kOverlayVar, 0);
    Call(IconElementSetMask_routine, {0x4321, 1, 2, 3}, {1});
    Call(IconElementSetPosition_routine, {0x4321, kPair, kOffsets, 1});
    Call(IconElementRemove_routine, {0x4321});
    EXPECT_EQ(before(), expected) << "no record";
}

TEST_F(StatusIconsTest, EnableClearAndRelease) {
    Fill(kOverlay + 1764, 24, 0x77);
    Call(IconOverlaySetEnabled_routine, {0});
    EXPECT_EQ(Peek8(kOverlay + 1768), 0u);
    Call(IconOverlaySetEnabled_routine, {1});
    EXPECT_EQ(Peek8(kOverlay + 1768), 1u);

    Call(IconOverlayRelease_routine, {});
    EXPECT_EQ(Peek32(kOverlayVar), 0u);
    const std::vector<u8> words = Bytes(kOverlay + 1764, 24);
    EXPECT_EQ(std::vector<u8>(words.begin(), words.begin() + 4), std::vector<u8>(4, 0x77)) << "+1764 kept";
    EXPECT_EQ(words[4], 1u) << "the enable byte kept";
    EXPECT_EQ(std::vector<u8>(words.begin() + 8, words.end()), std::vector<u8>(16, 0)) << "+1772 .. +1787 cleared";
}

// Every frame a quarter of the sixteen animated icons (by counter mod 4),
// then both slots of each used element in slot order with the view; the
// panel requests last the frame.
TEST_F(StatusIconsTest, UpdateUploadsAQuarterOfTheIconsAndStepsUsedElements) {
    std::vector<std::tuple<u32, u32, u32, u32>> steps; // element, slot, view, panel request seen
    Ov29Double(IconAnimUpload_routine.address);
    Ov29Fake(IconElementSlotStep_routine.address,
             [&](u32* r) { steps.emplace_back(r[0], r[1], r[2], Peek8(r[0] + 68)); });
    Use(0, 1);
    Use(6, 2);
    Use(21, 3);
    const std::pair<u32, u32> counters[] = {{0, 1}, {1, 5}, {2, 9}, {3, 13}, {6, 9}, {0x7FFFFFFF, 13}};
    for (const auto& [counter, firstIcon] : counters) {
        SCOPED_TRACE(testing::Message() << "counter " << counter);
        ForgetCalls();
        steps.clear();
        Plant32(kOverlay, counter);
        Plant32(kOverlay + 1764, 0x33);
        for (u32 slot : {0u, 6u, 21u}) Put8(Element(slot) + 68, 1);
        Call(IconOverlayUpdate_routine, {kView});
        std::vector<u32> uploads;
        for (const auto& c : CallsTo(IconAnimUpload_routine.address)) uploads.push_back(c.r0);
        EXPECT_EQ(uploads, (std::vector<u32>{firstIcon, firstIcon + 1, firstIcon + 2, firstIcon + 3}));
        const std::vector<std::tuple<u32, u32, u32, u32>> expected = {
            {Element(0), 0, kView, 1}, {Element(0), 1, kView, 1},  {Element(6), 0, kView, 1},
            {Element(6), 1, kView, 1}, {Element(21), 0, kView, 1}, {Element(21), 1, kView, 1},
        };
        EXPECT_EQ(steps, expected);
        for (u32 slot : {0u, 6u, 21u}) EXPECT_EQ(Peek8(Element(slot) + 68), 0u);
        EXPECT_EQ(Peek32(kOverlay + 1764), 0u);
        EXPECT_EQ(Peek32(kOverlay), counter + 1);
    }
    ForgetCalls();
    Plant32(kOverlayVar, 0);
    Call(IconOverlayUpdate_routine, {kView});
    EXPECT_TRUE(CallOrder().empty()) << "nothing without the record";
}

TEST_F(StatusIconsTest, ClearZeroesTheTailWordsOnly) {
    Fill(kOverlay, 1788, 0x5A);
    std::vector<u8> expected = Bytes(kOverlay, 1788);
    for (u32 at : {1772u, 1776u, 1780u, 1784u})
        for (u32 i = 0; i < 4; i++) expected[at + i] = 0;
    Call(IconOverlayClear_routine, {});
    EXPECT_EQ(Bytes(kOverlay, 1788), expected) << "words +1772, +1776, +1780 and +1784";
}

} // namespace
} // namespace status_icons_test
