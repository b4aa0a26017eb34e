// The prompt veneers: results mapped to 13 and 0, the set-up arguments
// passed as ChoicePromptInit and ChoicePromptInitB read them (the cursor a
// signed byte), and the tail jumps through the literal words.
#include "game/overlays/ov05/tests/team_exchange_fixture.h"

namespace ov05_prompts_test {
namespace {
using namespace ov05test;

class Ov5PromptsTest : public TeamExchangeTest {};

TEST_F(Ov5PromptsTest, ChoiceAndTextStepsMapTheirResults) {
    const struct {
        u32 update, expected;
    } kChoice[] = {{0xFFFFFFFF, 0}, {0xFFFFFFFE, 13}, {0, 0}, {6, 6}, {12, 12}, {13, 13}, {0xFFFFFFFD, 0xFFFFFFFD}};
    for (const auto& c : kChoice) {
        Returns(ChoicePromptUpdate_routine.address, c.update);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov5ChoiceStep_routine, {}).r0, c.expected) << c.update;
        watch.ExpectUnchanged();
    }
    for (u32 update : {0u, 1u, 0x80000000u}) {
        Returns(TextPromptUpdate_routine.address, update);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov5TextPromptStep_routine, {}).r0, update ? 13u : 0u) << update;
        watch.ExpectUnchanged();
    }
}

// ChoicePromptInitB (a, b, items, d, cursor: a signed byte on the stack).
TEST_F(Ov5PromptsTest, ChoiceOpenPassesTheRememberedCursorAsASignedByte) {
    Spy(ChoicePromptInitB_routine.address);
    const struct {
        u32 cursor, passed;
    } kCases[] = {{0xFF, 0xFFFFFFFF}, {3, 3}, {0x1234507F, 0x7F}, {0x80, 0xFFFFFF80}};
    for (const auto& c : kCases) {
        ForgetCalls();
        Call(Ov5ChoiceOpen_routine, {0x02300200, 0x1C, 0x02300000, 0x02300100}, {c.cursor});
        const auto calls = CallsTo(ChoicePromptInitB_routine.address);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].r0, 0x02300200u) << "the template, passed on";
        EXPECT_EQ(calls[0].r1, 0x1Cu) << "the print flags";
        EXPECT_EQ(calls[0].r2, 0x02300000u);
        EXPECT_EQ(calls[0].r3, 0x02300100u);
        EXPECT_EQ(static_cast<s32>(static_cast<s8>(calls[0].stack[0])), static_cast<s32>(c.passed)) << c.cursor;
    }
}

// ChoicePromptInit (a, b, c, set-up record, e, f as an unsigned halfword, g).
TEST_F(Ov5PromptsTest, ChoiceInitsPassTheSevenArgumentsWithTheHalfwordZeroExtended) {
    Fake(ChoicePromptInit_routine.address, [](u32*) { return 0x55u; });
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov5ChoiceInit_routine, {1, 2, 3, 0x02300000}, {0x02310000, 0xFFFF8123, 0xBAD});
    Call(Ov5ChoiceInitEx_routine, {4, 5, 6, 0x02300100}, {0x02310100, 0x1234F678, 0x02320000});
    watch.ExpectUnchanged();
    ExpectCallsTo(ChoicePromptInit_routine.address, {{1, 2, 3, 0x02300000, 0x02310000, 0x8123, 0},
                                                     {4, 5, 6, 0x02300100, 0x02310100, 0xF678, 0x02320000}});
}

TEST_F(Ov5PromptsTest, VeneersJumpToTheirLiteralWords) {
    const struct {
        const fen::Routine& veneer;
        u32 pool, target, r2;
    } kCases[] = {
        {Ov5ChoiceCursorGet_routine, kCursorGetPool, 0x02352000, 0x33},
        {Ov5TextPromptOpen_routine, kTextOpenPool, 0x02352100, 0},
        {Ov5TextPromptOpenParams_routine, kTextOpenParamsPool, 0x02352200, 0x33},
    };
    for (const auto& c : kCases) {
        Plant32(c.pool, c.target);
        u32 seen[5] = {};
        Fake(c.target, [&](u32* r) {
            seen[0] = r[0], seen[1] = r[1], seen[2] = r[2], seen[3] = r[3], seen[4] = r[fen::LR];
            return 0x91u;
        });
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(c.veneer, {28, 0x3800, 0x33, 0x44}).r0, 0x91u);
        watch.ExpectUnchanged();
        EXPECT_EQ(seen[0], 28u);
        EXPECT_EQ(seen[1], 0x3800u);
        EXPECT_EQ(seen[2], c.r2);
        EXPECT_EQ(seen[3], 0x44u);
        EXPECT_EQ(seen[4], fentest::kTestReturn) << "a tail jump";
    }
}

} // namespace
} // namespace ov05_prompts_test
