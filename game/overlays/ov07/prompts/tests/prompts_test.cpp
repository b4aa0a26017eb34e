// Overlay 7's prompt routines: the openers pass the caller's stack words on
// in the controllers' form (the cursor as a signed byte), the steps map the
// controllers' results to 21 / 0 / the item, and the two veneers continue at
// the routines in their literal words with the arguments they state. The
// choice prompt runs for real over the real window module, chosen by keys;
// the text prompt's step is the real one over the prompt block.
#include "game/overlays/ov07/tests/window_peer_fixture.h"

namespace ov07_prompts_test {
namespace {
using namespace ov07test;
namespace pr = prompts;

class Ov7PromptsTest : public WindowPeerTest {};

TEST_F(Ov7PromptsTest, OpenersPassTheStackWordsInTheControllersForm) {
    // Eight items, values 0x1000 + row; the cursor word's low byte, signed,
    // names the item the menu starts on (none when negative).
    std::vector<u32> values;
    for (u32 i = 0; i < 8; i++) values.push_back(0x1000 + i);
    PlantItems(values);
    const u32 tpl = Template(2, 2, 12, 10, 0, -1, 0, 0, wintest::kScratch + 0x40);
    struct Case {
        u32 word, initial;
        s32 row; // the menu's cursor after its first frame
    } cases[] = {{0, 0x1000, 0}, {0xFF, 0, 0}, {0x80, 0, 0}, {0x12305, 0x1005, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        fentest::MemoryWatch watch = WatchMemory();
        CallWith(Ov7ChoiceOpen_routine.address, {tpl, 8, kPromptItems, 0}, {c.word});
        // The caller's template and items are read only; the record is the prompt's (below).
        watch.ExpectChangesWithin({{tpl, tpl + 16}, {kPromptItems, kPromptItems + 8 * 9}}, {});
        const u32 record = ChoiceRecord();
        ASSERT_NE(record, 0u);
        EXPECT_EQ(Peek32(record + pr::kChoiceOptions), c.initial) << "the option record's first word";
        EXPECT_EQ(Peek8(record + pr::kChoiceHasOptions), 1u);
        EXPECT_EQ(Peek16(record + pr::kChoicePrintFlags), 8u);
        EXPECT_EQ(Peek32(record + pr::kChoiceMenuFlags), 51u);
        EXPECT_EQ(Peek32(record + pr::kChoiceItems), kPromptItems);
        EXPECT_EQ(Bytes(record + pr::kChoiceTemplate, 8), Bytes(tpl, 8));
        EXPECT_EQ(Peek32(record + pr::kChoiceState), 1u) << "no question: the menu opened at once";
        ASSERT_GE(ChoiceWindow(), 0);
        Frame();
        EXPECT_EQ(static_cast<s32>(Call(MenuACursor_routine, {static_cast<u32>(ChoiceWindow())}).r0), c.row);
        Call(ChoicePromptClose_routine, {});
        EXPECT_EQ(ChoiceRecord(), 0u);
        Frame();
    }
    // The extended opener: the caller's word, its halfword (the question: 0
    // here, so the menu opens without one) and its third word.
    {
        fentest::MemoryWatch watch = WatchMemory();
        CallWith(Ov7ChoiceOpenEx_routine.address, {tpl, 2, 0x33, 0}, {kPromptItems, 0xAABB0000, 0x9ABCDEF0});
        watch.ExpectChangesWithin({{tpl, tpl + 16}, {kPromptItems, kPromptItems + 8 * 9}}, {});
    }
    const u32 record = ChoiceRecord();
    ASSERT_NE(record, 0u);
    EXPECT_EQ(Peek32(record + pr::kChoiceItems), kPromptItems);
    EXPECT_EQ(Peek16(record + pr::kChoiceQuestion), 0u) << "only the halfword";
    EXPECT_EQ(Peek32(record + pr::kChoiceState), 1u);
    EXPECT_EQ(Peek32(record + pr::kChoiceParams), 0x9ABCDEF0u);
    EXPECT_EQ(Peek16(record + pr::kChoicePrintFlags), 2u);
    EXPECT_EQ(Peek32(record + pr::kChoiceMenuFlags), 0x33u);
    EXPECT_EQ(Peek8(record + pr::kChoiceHasOptions), 0u) << "no option record";
    Call(ChoicePromptClose_routine, {});
    // A question id past 0x7FFF reaches the prompt zero-extended, each argument in its place.
    Spy(ChoicePromptInit_routine.address);
    CallWith(Ov7ChoiceOpenEx_routine.address, {tpl, 2, 0x33, 0x02360000}, {kPromptItems, 0xAABB8001, 0x9ABCDEF0});
    ExpectCallsTo(ChoicePromptInit_routine, {{tpl, 2, 0x33, 0x02360000, kPromptItems, 0x8001, 0x9ABCDEF0}});
}

TEST_F(Ov7PromptsTest, StepsReport21WhenThePromptIsOver) {
    // The choice prompt: 0 while the menu runs, the chosen item's value
    // once it ends (0 passes through), 21 for a cancel; the prompt is back
    // in its idle state after the step that reports.
    const std::vector<u32> values = {0, 1, 15, 21, 18, 0xFFFFFFFD};
    PlantItems(values);
    const u32 tpl = Template(2, 2, 12, 12, 0, -1, 0, 0, wintest::kScratch + 0x40);
    struct Case {
        s32 row; // -1: cancelled
        u32 out;
    } cases[] = {{0, 0}, {1, 1}, {2, 15}, {3, 21}, {4, 18}, {5, 0xFFFFFFFD}, {-1, 21}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        CallWith(Ov7ChoiceOpen_routine.address, {tpl, 0, kPromptItems, 0}, {0});
        Frame();
        if (c.row < 0)
            Cancel();
        else
            Choose(static_cast<u32>(c.row));
        std::vector<u32> results;
        fentest::MemoryWatch watch = WatchMemory();
        const u32 last = FramesUntil(
            [&] {
                results.push_back(Call(Ov7ChoiceStep_routine, {}).r0);
                return results.back();
            },
            [&](u32) { return PromptState() == 0; });
        // The steps leave the caller's template and items alone.
        watch.ExpectChangesWithin({{tpl, tpl + 16}, {kPromptItems, kPromptItems + 8 * 7}}, {});
        EXPECT_EQ(last, c.out);
        results.pop_back();
        EXPECT_FALSE(results.empty());
        EXPECT_EQ(results, std::vector<u32>(results.size(), 0u)) << "0 while the menu runs";
        EXPECT_EQ(ChoiceRecord(), 0u) << "the menu freed";
    }
    // The text prompt: 21 once the text box has finished with it, 0 before
    // and after.
    UseTextPrompt();
    for (auto [finished, out] : {std::pair{0u, 0u}, {1u, 21u}, {0u, 0u}}) {
        message = {finished};
        EXPECT_EQ(CallChanging(Ov7MessageStep_routine, {}, {}), out) << finished;
    }
}

TEST_F(Ov7PromptsTest, VeneersContinueAtTheirTargetsWithTheStatedArguments) {
    struct Case {
        const fen::Routine& routine;
        u32 target, r2;
    } cases[] = {{Ov7ChoiceCursor_routine, kCursorRoutine, 3}, {Ov7MessageOpen_routine, kMessageOpenRoutine, 0}};
    for (const Case& c : cases) {
        ForgetCalls();
        Spy(c.target, fentest::ReturnsValue(0x55));
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(c.routine, {0x1C, 0x2A0, 3, 4}).r0, 0x55u);
        watch.ExpectUnchanged();
        ExpectCallList({{c.target, {0x1C, 0x2A0, c.r2, 4}}});
        EXPECT_EQ(CallsTo(c.target).at(0).lr, fentest::kTestReturn) << "a tail jump keeps the caller's LR";
    }
}

TEST_F(Ov7PromptsTest, TheRoutinesAnswerAtTheirAddressesWhileOverlay7IsLoaded) {
    const std::pair<u32, RecompNative> rows[] = {
        {0x0233F638, &Ov7ChoiceOpen},   {0x0233F64C, &Ov7ChoiceOpenEx}, {0x0233F678, &Ov7ChoiceStep},
        {0x0233F6A0, &Ov7ChoiceCursor}, {0x0233F6AC, &Ov7MessageOpen},  {0x0233F6C8, &Ov7MessageStep},
    };
    for (auto [address, native] : rows) {
        const RegistryEntry* row = RecompLookupNative(address);
        ASSERT_NE(row, nullptr) << std::hex << address;
        EXPECT_EQ(row->native, native) << std::hex << address;
    }
}

} // namespace
} // namespace ov07_prompts_test
