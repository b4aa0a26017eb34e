// Overlay 7's prompt routines: the openers pass the caller's stack words on
// in the controllers' form (the cursor as a signed byte), the steps map the
// controllers' results to 21 / 0 / the item, and the two veneers continue at
// the routines in their literal words with the arguments they state.
#include "game/overlays/ov07/tests/peer_fixture.h"

namespace ov07_prompts_test {
namespace {
using namespace ov07test;

class Ov7PromptsTest : public PeerTest {};

std::vector<u32> Regs(const fentest::Call& c) { return {c.r0, c.r1, c.r2, c.r3}; }

TEST_F(Ov7PromptsTest, OpenersPassTheStackWordsInTheControllersForm) {
    Spy(ChoicePromptInitB_routine.address);
    for (auto [word, cursor] : {std::pair{0u, 0u}, {0xFFu, 0xFFFFFFFFu}, {0x80u, 0xFFFFFF80u}, {0x1237Fu, 0x7Fu}}) {
        ForgetCalls();
        CallWith(Ov7ChoiceOpen_routine.address, {0, 8, 0x02352000, 0x02352100}, {word});
        const auto calls = CallsTo(ChoicePromptInitB_routine.address);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(Regs(calls[0]), (std::vector<u32>{0, 8, 0x02352000, 0x02352100}));
        EXPECT_EQ(calls[0].stack[0], cursor) << std::hex << word;
    }
    Spy(ChoicePromptInit_routine.address);
    CallWith(Ov7ChoiceOpenEx_routine.address, {1, 2, 3, 4}, {0xAABBCC80, 0x12345678, 0x9ABCDEF0});
    const auto calls = CallsTo(ChoicePromptInit_routine.address);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(Regs(calls[0]), (std::vector<u32>{1, 2, 3, 4}));
    EXPECT_EQ((std::vector<u32>{calls[0].stack[0], calls[0].stack[1], calls[0].stack[2]}),
              (std::vector<u32>{0xAABBCC80, 0x5678, 0x9ABCDEF0}));
}

TEST_F(Ov7PromptsTest, StepsReport21WhenThePromptIsOver) {
    // ChoicePromptUpdate: -1 open, -2 left, else the chosen item's value (0 passes through).
    const std::pair<u32, u32> choice[] = {{0xFFFFFFFE, 21}, {0xFFFFFFFF, 0}, {0, 0},   {1, 1},
                                          {15, 15},         {21, 21},        {18, 18}, {0xFFFFFFFD, 0xFFFFFFFD}};
    for (auto [in, out] : choice) {
        Returns(ChoicePromptUpdate_routine.address, in);
        EXPECT_EQ(Call(Ov7ChoiceStep_routine, {}).r0, out) << std::hex << in;
    }
    for (auto [in, out] : {std::pair{0u, 0u}, {1u, 21u}, {31u, 21u}, {0xFFFFFFFFu, 21u}}) {
        Returns(TextPromptUpdate_routine.address, in);
        EXPECT_EQ(Call(Ov7MessageStep_routine, {}).r0, out) << std::hex << in;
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
        EXPECT_EQ(Call(c.routine, {0x1C, 0x2A0, 3, 4}).r0, 0x55u);
        const auto calls = CallsTo(c.target);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(Regs(calls[0]), (std::vector<u32>{0x1C, 0x2A0, c.r2, 4}));
        EXPECT_EQ(calls[0].lr, fen::kFallbackReturn) << "a tail jump keeps the caller's LR";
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
