// Overlay 6's static initialiser, header accessors and prompt routines: the
// setters store r0 into their own word of the 12-byte block, the getters read
// it back; the initialiser and the two veneers continue at the routines in
// their literal words with the arguments they state; the prompt steps map the
// controllers' results to 18 / 0 / the item, and the opener passes the cursor
// on as a signed byte.
#include "game/overlays/ov06/tests/receive_fixture.h"

namespace entries_test {
namespace {
using namespace ov06test;
using fentest::callLog;

class Ov6EntriesTest : public ReceiveTest {};

TEST_F(Ov6EntriesTest, EachSetterStoresItsWordAndEachGetterReadsItBack) {
    struct Accessor {
        const char* name;
        const fen::Routine& setter;
        const fen::Routine& getter;
        u32 offset;
    } accessors[] = {
        {"mode", Ov6SetMode_routine, Ov6GetMode_routine, 0},
        {"word 4", Ov6SetWord4_routine, Ov6GetWord4_routine, 4},
    };
    for (const Accessor& a : accessors) {
        for (u32 value : {1u, 0u, 0xFFFFFFFFu, 0x80000000u}) {
            SCOPED_TRACE(a.name);
            for (u32 i = 0; i < 3; i++) Plant32(kGlobals + 4 * i, 0x11111111 * (i + 1));
            Plant32(kGlobals + 12, 0xCAFEF00D);
            fentest::MemoryWatch set = WatchMemory();
            EXPECT_EQ(Call(a.setter, {value, 0x1234, 0x5678, 0x9ABC}).r0, value) << "r0 is the value stored";
            EXPECT_EQ(Reg(2), 0x5678u);
            EXPECT_EQ(Reg(3), 0x9ABCu);
            set.ExpectChanges({fentest::At32(kGlobals + a.offset, value)}); // its word alone, by a word store
            fentest::MemoryWatch get = WatchMemory();
            EXPECT_EQ(Call(a.getter, {0xDEAD, 0x1234, 0x5678, 0x9ABC}).r0, value);
            EXPECT_EQ(Reg(1), 0x1234u) << "a getter touches r0 only";
            get.ExpectUnchanged();
        }
    }
}

TEST_F(Ov6EntriesTest, HeadHandsTheBlockAndItsLengthToTheRoutineInItsLiteralWord) {
    constexpr u32 kTarget = 0x02351200;
    Plant32(kHeadTargetPool, kTarget);
    u32 seen[3] = {};
    Fake(kTarget, [&](u32* r) {
        seen[0] = r[0], seen[1] = r[1], seen[2] = r[fen::LR];
        r[0] = 0x77;
    });
    EXPECT_EQ(Call(Ov6Head_routine, {0, 0, 0, 0}).r0, 0x77u) << "the routine returns straight to the loader";
    EXPECT_EQ(seen[0], kGlobals);
    EXPECT_EQ(seen[1], 12u);
    EXPECT_EQ(seen[2], fentest::kTestReturn) << "a tail jump: LR is the loader's";
}

TEST_F(Ov6EntriesTest, TheMainProgramsCallsByAddressLandOnOverlay6sEntries) {
    const std::pair<u32, RecompNative> entries[] = {
        {0x0233CAA8, &Ov6GetMode},  {0x0233CAD8, &Ov6MenuCreate},     {0x0233CB3C, &Ov6MenuStep},
        {0x0233CB10, &Ov6MenuFree}, {0x0233CDC8, &Ov6TextPromptOpen}, {0x0233CDE4, &Ov6TextPromptStep},
    };
    for (auto [address, native] : entries) {
        const RegistryEntry* row = RecompLookupNative(address);
        ASSERT_NE(row, nullptr) << std::hex << address;
        EXPECT_EQ(row->native, native) << std::hex << address;
    }
    Plant32(kGlobals, 1);
    EXPECT_EQ(CallAt(0x0233CAA8, {7}).r0, 1u) << "the getter of the mode word, not a setter";
    EXPECT_EQ(RecompLookupNative(0x0233CDD8), nullptr) << "the opener with parameters runs in the interpreter";
}

TEST_F(Ov6EntriesTest, ChoiceOpenPassesTheCursorOnAsASignedByte) {
    Spy(ChoicePromptInitB_routine.address);
    for (auto [word, cursor] : {std::pair{0u, 0u},
                                {1u, 1u},
                                {0xFFu, 0xFFFFFFFFu},
                                {0x80u, 0xFFFFFF80u},
                                {0x1237Fu, 0x7Fu},
                                {0xFFFFFF02u, 2u}}) {
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        // Template and flags distinct: passed on in their own registers.
        CallWith(Ov6ChoiceOpen_routine.address, {0x02352200, 0x1C, 0x02352000, 0x02352100}, {word});
        watch.ExpectUnchanged(); // a forwarder: its arguments in the frame
        const auto calls = CallsTo(ChoicePromptInitB_routine.address);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ((std::vector<u32>{calls[0].r0, calls[0].r1, calls[0].r2, calls[0].r3}),
                  (std::vector<u32>{0x02352200, 0x1C, 0x02352000, 0x02352100}));
        EXPECT_EQ(calls[0].stack[0], cursor) << std::hex << word;
    }
}

TEST_F(Ov6EntriesTest, ChoiceInitPassesTheWordTheHalfwordAndNoParameters) {
    Spy(ChoicePromptInit_routine.address);
    fentest::MemoryWatch watch = WatchMemory();
    CallWith(Ov6ChoiceInit_routine.address, {1, 2, 3, 4}, {0xAABBCC80, 0x12345678, 0x9ABCDEF0});
    watch.ExpectUnchanged();
    const auto calls = CallsTo(ChoicePromptInit_routine.address);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ((std::vector<u32>{calls[0].r0, calls[0].r1, calls[0].r2, calls[0].r3}), (std::vector<u32>{1, 2, 3, 4}));
    EXPECT_EQ((std::vector<u32>{calls[0].stack[0], calls[0].stack[1], calls[0].stack[2]}),
              (std::vector<u32>{0xAABBCC80, 0x5678, 0}));
}

TEST_F(Ov6EntriesTest, StepsReport18WhenThePromptIsOver) {
    // ChoicePromptUpdate: -1 open, -2 left, else the chosen item's value.
    const std::pair<u32, u32> choice[] = {{0xFFFFFFFE, 18}, {0xFFFFFFFF, 0},         {16, 16}, {17, 17}, {0, 0},
                                          {18, 18},         {0xFFFFFFFD, 0xFFFFFFFD}};
    for (auto [in, out] : choice) {
        Returns(ChoicePromptUpdate_routine.address, in);
        EXPECT_EQ(CallChanging(Ov6ChoiceStep_routine, {}, {}), out) << std::hex << in;
    }
    // TextPromptUpdate: nonzero once the prompt has finished.
    for (auto [in, out] : {std::pair{0u, 0u}, {1u, 18u}, {31u, 18u}, {0xFFFFFFFFu, 18u}, {0x100u, 18u}}) {
        Returns(TextPromptUpdate_routine.address, in);
        EXPECT_EQ(CallChanging(Ov6TextPromptStep_routine, {}, {}), out) << std::hex << in;
    }
}

TEST_F(Ov6EntriesTest, VeneersContinueAtTheirTargetsWithTheStatedArguments) {
    struct Case {
        const fen::Routine& routine;
        u32 target, r2;
    } cases[] = {{Ov6ChoiceCursorGet_routine, kCursorRoutine, 3}, {Ov6TextPromptOpen_routine, kTextOpenRoutine, 0}};
    for (const Case& c : cases) {
        ForgetCalls();
        Spy(c.target, fentest::ReturnsValue(0x55));
        EXPECT_EQ(CallChanging(c.routine, {28, 0x23C, 3, 4}, {}), 0x55u);
        const auto calls = CallsTo(c.target);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ((std::vector<u32>{calls[0].r0, calls[0].r1, calls[0].r2, calls[0].r3}),
                  (std::vector<u32>{28, 0x23C, c.r2, 4}));
        EXPECT_EQ(calls[0].lr, fentest::kTestReturn) << "a tail jump keeps the caller's LR";
    }
}

} // namespace
} // namespace entries_test
