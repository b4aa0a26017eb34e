// The prompt veneers: the choice and text prompt results mapped to the
// overlay's codes, the set-up arguments passed to ChoicePromptInit as its
// contract reads them, and the tail jumps through the literal words.
#include "game/overlays/ov04/tests/item_exchange_fixture.h"

namespace ov04_prompts_test {
namespace {
using namespace ov04test;

class Ov4PromptsTest : public ItemExchangeTest {};

TEST_F(Ov4PromptsTest, ChoiceStepMapsRunningAndCancelAndPassesChoicesThrough) {
    const struct {
        u32 update, expected;
    } kCases[] = {{0xFFFFFFFF, 0}, {0xFFFFFFFE, 8}, {0, 0}, {3, 3}, {5, 5}, {7, 7}, {8, 8}, {0xFFFFFFFD, 0xFFFFFFFD}};
    for (const auto& c : kCases) {
        Returns(ChoicePromptUpdate_routine.address, c.update);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov4ChoiceStep_routine, {}).r0, c.expected) << c.update;
        watch.ExpectUnchanged();
    }
}

TEST_F(Ov4PromptsTest, TextPromptStepReports8OnceTheTextHasFinished) {
    for (u32 update : {0u, 1u, 0x80000000u, 0xFFFFFFFFu}) {
        Returns(TextPromptUpdate_routine.address, update);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov4TextPromptStep_routine, {}).r0, update ? 8u : 0u) << update;
        watch.ExpectUnchanged();
    }
}

// ChoicePromptInit (a, b, c, set-up record, e, f as an unsigned halfword, g).
TEST_F(Ov4PromptsTest, ChoiceInitsPassTheSevenArgumentsWithTheHalfwordZeroExtended) {
    Fake(ChoicePromptInit_routine.address, [](u32*) { return 0x55u; });
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov4ChoiceInit_routine, {1, 2, 3, 0x02300000}, {0x02310000, 0xFFFF8123, 0xBAD}).r0, 0x55u);
    EXPECT_EQ(Call(Ov4ChoiceInitFull_routine, {4, 5, 6, 0x02300100}, {0x02310100, 0x12345678, 0x02320000}).r0, 0x55u);
    watch.ExpectUnchanged();
    ExpectCallsTo(ChoicePromptInit_routine.address, {{1, 2, 3, 0x02300000, 0x02310000, 0x8123, 0},
                                                     {4, 5, 6, 0x02300100, 0x02310100, 0x5678, 0x02320000}});
}

TEST_F(Ov4PromptsTest, VeneersJumpToTheirLiteralWordsWithTheArgumentsTheContractsName) {
    const struct {
        const fen::Routine& veneer;
        u32 pool, target;
        u32 r2;
    } kCases[] = {
        {Ov4ChoiceCursorGet_routine, kCursorGetPool, 0x02352000, 0x33},
        {Ov4TextPromptOpen_routine, kTextOpenPool, 0x02352100, 0},
        {Ov4TextPromptOpenParams_routine, kTextOpenParamsPool, 0x02352200, 0x33},
    };
    for (const auto& c : kCases) {
        Plant32(c.pool, c.target);
        u32 seen[4] = {};
        Fake(c.target, [&](u32* r) {
            seen[0] = r[0], seen[1] = r[1], seen[2] = r[2], seen[3] = r[fen::LR];
            return 0x91u;
        });
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(c.veneer, {28, 0x23C, 0x33}).r0, 0x91u);
        watch.ExpectUnchanged();
        EXPECT_EQ(seen[0], 28u);
        EXPECT_EQ(seen[1], 0x23Cu);
        EXPECT_EQ(seen[2], c.r2) << "the text prompt without parameters gets none";
        EXPECT_EQ(seen[3], fentest::kTestReturn) << "a tail jump";
    }
}

} // namespace
} // namespace ov04_prompts_test
