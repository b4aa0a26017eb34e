// The list window's accessors on a planted record, and the opener's block,
// template and flags for short and long choices.
#include <vector>

#include "game/declarations/main.h"
#include "game/declarations/ov10.h"
#include "game/tests/fixture/game_test.h"

namespace list_window_test {
namespace {
using fen::u32;
using fen::u8;

constexpr u32 kRecord = 0x02140000;
constexpr u32 kId = 5;

class Ov10ListWindowTest : public fentest::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        PlantOverlaySignature(10);
        Fill(kRecord, 420, 0);
        Returns(SlotObjectById_routine.address, kRecord);
        Spy(MemFree_routine.address);
        Spy(WindowClose_routine.address);
    }
    u32 State() { return Peek32(kRecord + 0x19C); }
};

TEST_F(Ov10ListWindowTest, AccessorsReadAndForceTheState) {
    struct Case {
        u32 state;
        u32 idle, waiting, afterResume;
    };
    const Case cases[] = {{0, 1, 0, 0}, {2, 1, 0, 2}, {3, 1, 1, 2}, {5, 1, 0, 5}, {7, 0, 0, 7}, {8, 0, 0, 8}};
    for (const Case& c : cases) {
        Plant32(kRecord + 0x19C, c.state);
        EXPECT_EQ(Call(Ov10SlotStateIdle_routine, {kId}).r0, c.idle) << c.state;
        EXPECT_EQ(Call(ListWindowIsWaiting_routine, {kId}).r0, c.waiting) << c.state;
        Call(ListWindowResume_routine, {kId});
        EXPECT_EQ(State(), c.afterResume) << c.state;
    }
    EXPECT_EQ(CallsTo(SlotObjectById_routine.address).at(0).r0, kId);
    Call(ListWindowCloseRequest_routine, {kId});
    EXPECT_EQ(State(), 6u);
    Call(ListWindowStateReset_routine, {kId});
    EXPECT_EQ(State(), 0u);

    EXPECT_EQ(Call(ListWindowActive_routine, {kId}).r0, 1u);
    Put8(kRecord + 0x1A0, 1);
    EXPECT_EQ(Call(ListWindowActive_routine, {kId}).r0, 0u);

    Put8(kRecord + 0x1A3, 1);
    EXPECT_EQ(Call(Ov10SlotTakeFlag_routine, {kId}).r0, 1u);
    EXPECT_EQ(Call(Ov10SlotTakeFlag_routine, {kId}).r0, 0u);

    Call(Ov10ReleaseEntry_routine, {kId});
    EXPECT_EQ(CallsTo(MemFree_routine.address).at(0).r0, kRecord);
    EXPECT_EQ(CallsTo(WindowClose_routine.address).at(0).r0, kId);
    EXPECT_EQ(fentest::callLog.calls.back().address, WindowClose_routine.address) << "the record goes first";
}

TEST_F(Ov10ListWindowTest, OpenerBuildsTheBlockAndPicksTemplateAndFlags) {
    struct Case {
        u32 sel, items, plain;
        u32 tmpl, flags, count, rows;
    };
    // clang-format off
    const Case cases[] = {
        {1, 9, 1, 0xA0, 0xA1,          1, 1},
        {1, 9, 0, 0xA2, 0xA1 | 0x2000, 1, 1},
        {2, 9, 1, 0xA3, 0xA4,          9, 8},
        {5, 9, 0, 0xA5, 0xA4 | 0x2000, 9, 8},
    };
    // clang-format on
    for (const Case& c : cases) {
        SetUp();
        for (u32 i = 0; i < 6; i++) Plant32(0x022BD554 + 4 * i, 0xA0 + i);
        Returns(GameRecCapacity_routine.address, c.sel);
        std::vector<u8> block;
        Fake(Ov10WindowOpen_routine.address, [&](u32* r) {
            block = Bytes(r[2], 152);
            return 12u;
        });
        EXPECT_EQ(Call(Ov10WindowOpenParams_routine, {c.items, c.plain, 0x1234, 0x02150000}, {0x0238A000, 77, 3}).r0,
                  12u);
        auto open = CallsTo(Ov10WindowOpen_routine.address);
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(open[0].r0, c.tmpl) << c.sel << "/" << c.plain;
        EXPECT_EQ(open[0].r1, c.flags);
        EXPECT_EQ(open[0].r3, 0x0238A000u);
        EXPECT_EQ(open[0].stack[0], 77u);
        EXPECT_EQ(open[0].stack[1], c.count);
        EXPECT_EQ(open[0].stack[2], c.rows);
        ASSERT_EQ(block.size(), 152u);
        auto word = [&](u32 o) { return block[o] | block[o + 1] << 8 | block[o + 2] << 16 | block[o + 3] << 24; };
        EXPECT_EQ(word(0), 0x1234u);
        EXPECT_EQ(word(4), 13u);
        EXPECT_EQ(word(8) & 0xFFFF, 0x8E0u);
        EXPECT_EQ(word(12), 16u);
        EXPECT_EQ(word(0x60), 0x02150000u);
        EXPECT_EQ(word(0x74), 0u);
        EXPECT_EQ(word(0x7C), 0u);
    }
}

} // namespace
} // namespace list_window_test
