// The amount screen's drawing: the entry's caption by direction and its
// digits, the amounts window's one line with the real slot and stored words
// formatted into one buffer at x 8 and 116, and the veneer that hands the
// direction flag on with the caller's return address.
#include <vector>

#include "game/overlays/ov15/tests/amount_screen_fixture.h"

namespace amount_windows_test {
namespace {
using namespace ov15test;

constexpr u32 kSlotLineText = 0x0000037B, kAmountsFlags = 0x00060000;
constexpr u32 kRedrawTarget = 0x02190050;

class AmountWindowsTest : public AmountScreenTest {
protected:
    void SetUp() override {
        AmountScreenTest::SetUp();
        Plant32(0x0238AE64, kSlotLineText);
        Plant32(0x0238AE68, kAmountsFlags);
        Plant32(0x0238AE84, kRedrawTarget);
        Spy(TextDrawId_routine.address);
        Spy(NumEntryDraw_routine.address);
    }
};

TEST_F(AmountWindowsTest, EntryCaptionFollowsTheDirection) {
    struct Case {
        u32 flag, pooled, caption;
    } cases[] = {{1, 0x00120385, 0x384}, {0x100, 0x00120385, 0x384}, {0, 0x00120385, 0x385}, {0, 0xFFFF0391, 0x391}};
    Put8(kState + kStEntryWindow, 0xF7);
    for (const Case& c : cases) {
        ForgetCalls();
        Plant32(0x0238ADC0, c.pooled);
        SCOPED_TRACE(::testing::Message() << c.flag << " " << c.pooled);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov15EntryDraw_routine, {c.flag});
        watch.ExpectUnchanged();
        // The kind-I window as a signed byte, the caption, then the entry's digits.
        ExpectCallList({{TextDrawId_routine.address, {0xFFFFFFF7u, 2, 0, c.caption}},
                        {NumEntryDraw_routine.address, {kState + kStEntry}}});
    }
}

TEST_F(AmountWindowsTest, AmountsWindowShowsBothWordsOnOneRow) {
    SetCounters(0xFFFFFFFF, 12345);
    Spy(WindowClearContent_routine.address);
    Spy(WindowRewind_routine.address);
    Spy(TextDrawString_routine.address);
    std::vector<u32> numbers;
    Fake(TextFormatById_routine.address, [&](u32* r) {
        const u32 params = fen::StackArg(0);
        numbers.push_back(RecompRead32(params + kParamValues));
        PlantString(r[0], numbers.size() == 1 ? "slot" : "kept");
        return 0u;
    });
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov15AmountsDraw_routine, {kAmountsId});
    watch.ExpectUnchanged(); // the line formatted on the stack

    EXPECT_EQ(CallOrder(), (std::vector<u32>{WindowClearContent_routine.address, TextFormatById_routine.address,
                                             TextDrawString_routine.address, TextFormatById_routine.address,
                                             TextDrawString_routine.address, WindowRewind_routine.address}));
    EXPECT_EQ(CallsTo(WindowClearContent_routine.address).at(0).r0, kAmountsId);
    EXPECT_EQ(CallsTo(WindowRewind_routine.address).at(0).r0, kAmountsId);
    EXPECT_EQ(numbers, (std::vector<u32>{0xFFFFFFFF, 12345})) << "the slot word, then the stored word";
    const auto format = CallsTo(TextFormatById_routine.address);
    const auto draw = CallsTo(TextDrawString_routine.address);
    const u32 texts[2] = {kSlotLineText, 0x374}, xs[2] = {8, 0x74};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(format[i].r1, 0x100u) << "the 256-byte buffer";
        EXPECT_EQ(format[i].r2, texts[i]);
        EXPECT_EQ(format[i].r3, kAmountsFlags);
        EXPECT_EQ(format[i].stack[0], format[i].sp + 0x404) << "the parameter block past the buffer";
        EXPECT_EQ(format[i].r0, format[i].sp + 4);
        EXPECT_EQ(draw[i].r0, kAmountsId);
        EXPECT_EQ(draw[i].r1, xs[i]);
        EXPECT_EQ(draw[i].r2, 6u);
        EXPECT_EQ(draw[i].r3, format[i].r0) << "the formatted buffer";
    }
    EXPECT_EQ(String(draw[1].r3), "kept");
    EXPECT_LT(format[0].sp + 0x454, kStackTop) << "frame inside the stack";
}

TEST_F(AmountWindowsTest, RedrawHandsTheDirectionOnWithTheCallersReturn) {
    for (u32 direction : {1u, 0u, 0xFFu}) {
        ForgetCalls();
        Spy(kRedrawTarget, fentest::ReturnsValue(0x99));
        Put8(kState + kStDirection, direction);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov15EntryRedraw_routine, {0x1234}).r0, 0x99u) << "the target's result";
        watch.ExpectUnchanged();
        const auto target = CallsTo(kRedrawTarget);
        ASSERT_EQ(target.size(), 1u);
        EXPECT_EQ(target[0].r0, direction) << "unsigned";
        EXPECT_EQ(target[0].lr, fentest::kTestReturn) << "LR left as the caller set it";
    }
}

} // namespace
} // namespace amount_windows_test
