// The empty effect hooks leave everything as it was; the effect veneers hand
// their target the fixed arguments with the caller's return address, whether
// the target is translated or runs in the interpreter.
#include <vector>

#include "game/tests/fixture/grid_mode_state.h"

namespace hooks_veneers_test {
namespace {
using namespace ov29test;

constexpr u32 kTarget = 0x021E0000;

class HooksVeneersTest : public ModeStateTest {};

TEST_F(HooksVeneersTest, HooksReturnWithEveryRegisterKept) {
    // The hooks of this stretch, then the empty routine and its copies between the effect wrappers.
    for (u32 address :
         {0x022E4714u, 0x022E4718u, 0x022E47B8u, 0x022E47BCu, 0x022E47C0u, 0x022E47C4u, 0x022E47C8u, 0x022E4868u,
          0x022E4D24u, 0x022E53ECu, 0x022E5474u, 0x022E555Cu, 0x022E3F20u, 0x022E3F74u, 0x022E3F78u, 0x022E3FC8u,
          0x022E4014u, 0x022E4068u, 0x022E40B8u, 0x022E40BCu, 0x022E4108u, 0x022E410Cu, 0x022E415Cu, 0x022E41ACu,
          0x022E4290u, 0x022E42E0u, 0x022E42E4u, 0x022E4428u, 0x022E442Cu, 0x022E45CCu, 0x022E465Cu, 0x022E4660u,
          0x022E4664u, 0x022E4668u, 0x022E466Cu, 0x022E4670u, 0x022E46D0u}) {
        SCOPED_TRACE(testing::Message() << std::hex << address);
        fentest::MemoryWatch watch = WatchMemory();
        const auto out = CallWith(address, {0x11, 0x22, 0x33, 0x44}, {0x55});
        watch.ExpectUnchanged();
        EXPECT_EQ(out.r0, 0x11u);
        EXPECT_EQ(out.r1, 0x22u);
        EXPECT_EQ(Reg(2), 0x33u);
        EXPECT_EQ(Reg(3), 0x44u);
        EXPECT_EQ(Reg(fen::SP), callSp);
        EXPECT_EQ(out.nextPc, fentest::kTestReturn);
    }
}

TEST_F(HooksVeneersTest, VeneersSetTheirArgumentsAndJump) {
    struct Case {
        u32 veneer, targetPool, idPool; // idPool: the literal the id comes from
        u32 r0, r1, r2, r3;             // what the target sees (id 0: the literal's)
    };
    constexpr u32 kIn = 0x02140000, kLitId = 0;
    const std::vector<Case> cases = {
        {0x022E4704, 0x022E4710, 0, kIn, 540, 0x33, 0x44},
        {0x022E4B8C, 0x022E4B98, 0x022E4B9C, kIn, kLitId, 0x33, 0x44},
        {0x022E4BA0, 0x022E4BAC, 0x022E4BB0, kIn, kLitId, 0x33, 0x44},
        {0x022E563C, 0x022E564C, 0, kIn, 144, 1, 0x44},
        {0x022E66C4, 0x022E66D4, 0, kIn, 54, 1, 0x44},
        {0x022E6770, 0x022E6780, 0, kIn, 55, 1, 0x44},
        {0x022E6784, 0x022E6794, 0, kIn, 41, 1, 0x44},
        {0x022E68D8, 0x022E68EC, 0, 444, kIn, 14, 0x44},
        {0x022E68F0, 0x022E6904, 0x022E6908, kLitId, kIn, 5, 0x44},
        {0x022E690C, 0x022E6920, 0x022E6924, kLitId, kIn, 5, 0x44},
    };
    Fake(kTarget, [](u32*) { return 0x5E5Eu; });
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.veneer);
        ForgetCalls();
        Plant32(c.targetPool, kTarget);
        const u32 id = 0x00A10300 + (c.veneer & 0xFF); // the literal word whole
        if (c.idPool) Plant32(c.idPool, id);
        fentest::MemoryWatch watch = WatchMemory();
        const auto out = CallWith(c.veneer, {kIn, 0x22, 0x33, 0x44});
        watch.ExpectUnchanged(); // no frame, no store: the target does the work
        ExpectCallsTo(kTarget, {{c.r0 == kLitId ? id : c.r0, c.r1 == kLitId ? id : c.r1, c.r2, c.r3}});
        const auto calls = CallsTo(kTarget);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].lr, fentest::kTestReturn); // the caller's, no frame of its own
        EXPECT_EQ(out.r0, 0x5E5Eu);
    }
}

TEST_F(HooksVeneersTest, AVeneerReachesAnUntranslatedTarget) {
    FEN_REQUIRE_INTERPRETER();
    constexpr u32 kArmCode = 0x021E1000;
    Plant32(kArmCode, 0xE0810002);     // add r0, r1, r2
    Plant32(kArmCode + 4, 0xE12FFF1E); // bx lr
    Plant32(0x022E66D4, kArmCode);
    const auto out = CallWith(EffectVeneer66C4_routine.address, {0x02140000});
    EXPECT_EQ(out.r0, 55u); // 54 + the wait flag
    EXPECT_EQ(out.nextPc, fentest::kTestReturn);
}

} // namespace
} // namespace hooks_veneers_test
