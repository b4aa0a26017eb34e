// The formatted-output forwarders: what the formatter named in their pools
// receives, and that the caller gets its result and its stack back.
#include "game/main/system/tests/startup_fixture.h"

namespace startup_test {
namespace {

// Each form's own formatter word names its own formatter, so that a form reading the other's word shows.
constexpr u32 kBuffer = 0x02100000, kFormat = 0x02100100, kFormatter = 0x02050000, kLimitedFormatter = 0x02050100;

struct Seen {
    u32 dest, size, format, list0, list1, list2, formatter;
    u32 list = 0; // the list's address: a run of words
};

class VariadicTest : public StartupTest {
protected:
    Seen seen{};
    void SetUp() override {
        StartupTest::SetUp();
        Pool(0x02079118, kFormatter);
        Pool(0x0207914C, kLimitedFormatter);
        for (u32 formatter : {kFormatter, kLimitedFormatter})
            Double(formatter, [this, formatter](u32* r) {
                seen = {r[0],      r[1], r[2], RecompRead32(r[3]), RecompRead32(r[3] + 4), RecompRead32(r[3] + 8),
                        formatter, r[3]};
                r[0] = 42;
            });
    }
};

TEST_F(VariadicTest, ArgumentsAfterTheFormatReachTheFormatterAsOneList) {
    // clang-format off
    struct Case {
        const char* what;
        fen::Routine routine;
        std::initializer_list<u32> args, stack;
        Seen expected;
    } cases[] = {
        // The list starts at the spilled r2 (A) or r3 (B), just below the caller's two stack words.
        {"A: r2, r3, then the caller's stack", SysVariadicForwardA_routine, {kBuffer, kFormat, 1, 2}, {3, 0},
         {kBuffer, 0x7FFFFFFF, kFormat, 1, 2, 3, kFormatter, kStackTop - 16}},
        {"B: r3, then the caller's stack", SysVariadicForwardB_routine, {kBuffer, 16, kFormat, 7}, {8, 9},
         {kBuffer, 16, kFormat, 7, 8, 9, kLimitedFormatter, kStackTop - 12}},
    };
    // clang-format on
    for (const Case& c : cases) {
        seen = {};
        nds->arm9.R[fen::SP] = kStackTop;
        MemoryWatch watch = WatchMemory();
        const GuestCallResult res = Run(c.routine, c.args, c.stack);
        ASSERT_TRUE(res.returned) << c.what;
        watch.ExpectUnchanged(); // the list is built below the caller's words, in the routine's own stack
        EXPECT_EQ(res.r0, 42u) << c.what;
        EXPECT_EQ(res.nextPc, fentest::kTestReturn) << c.what;
        EXPECT_EQ(nds->arm9.R[fen::SP], kStackTop - 8) << c.what; // only the caller's stack words remain
        EXPECT_EQ(seen.dest, c.expected.dest) << c.what;
        EXPECT_EQ(seen.size, c.expected.size) << c.what;
        EXPECT_EQ(seen.format, c.expected.format) << c.what;
        EXPECT_EQ(seen.list0, c.expected.list0) << c.what;
        EXPECT_EQ(seen.list1, c.expected.list1) << c.what;
        EXPECT_EQ(seen.list2, c.expected.list2) << c.what;
        EXPECT_EQ(seen.formatter, c.expected.formatter) << c.what;
        EXPECT_EQ(seen.list, c.expected.list) << c.what;
    }
}

TEST_F(VariadicTest, ListFormsPassTheListOnAndTheUnlimitedFormAddsNoLimit) {
    constexpr u32 kList = 0x02100200;
    nds->Poke32(kList, 5);
    MemoryWatch watch = WatchMemory();
    GuestCallResult res = Run(SysVariadicForwardAV_routine, {kBuffer, kFormat, kList});
    EXPECT_EQ(res.r0, 42u);
    EXPECT_EQ(seen.dest, kBuffer);
    EXPECT_EQ(seen.size, 0x7FFFFFFFu);
    EXPECT_EQ(seen.format, kFormat);
    EXPECT_EQ(seen.list0, 5u);
    EXPECT_EQ(seen.formatter, kFormatter);
    // The tail jump keeps LR: the formatter returns straight to the caller.
    ASSERT_FALSE(Calls().empty());
    EXPECT_EQ(Calls().back().lr, fentest::kTestReturn);
    res = Run(SysVariadicForwardBV_routine, {kBuffer, 3, kFormat, kList});
    EXPECT_EQ(res.r0, 42u);
    EXPECT_EQ(seen.dest, kBuffer);
    EXPECT_EQ(seen.size, 3u);
    EXPECT_EQ(seen.format, kFormat);
    EXPECT_EQ(seen.list0, 5u);
    EXPECT_EQ(seen.formatter, kLimitedFormatter);
    watch.ExpectUnchanged(); // the formatter (a double) writes the buffer; the forwarders nothing
}

} // namespace
} // namespace startup_test
