// The static initialiser and the header accessors of Ov3Globals: each setter
// stores r0 into its own word and leaves r0, r2 and r3 as they were, each
// getter reads its word back; the initialiser hands the block and its length
// on with a tail jump; and a call by address to 0x0233CAA8 lands on the
// setter of the mode word only while overlay 3 is the overlay loaded there.
#include "game/overlays/ov03/tests/exchange_fixture.h"
#include "runtime/registry.h"

namespace globals_test {
namespace {
using namespace ov03test;

class Ov3GlobalsTest : public ExchangeTest {};

struct Accessor {
    const char* name;
    const fen::Routine& setter;
    const fen::Routine* getter;
    u32 offset;
};
const Accessor kAccessors[] = {
    {"word 0", Ov3SetWord0_routine, nullptr, 0},
    {"mode", Ov3SetMode_routine, &Ov3GetMode_routine, 4},
    {"choice", Ov3SetChoice_routine, &Ov3GetChoice_routine, 8},
    {"word 12", Ov3SetWord12_routine, &Ov3GetWord12_routine, 12},
};

TEST_F(Ov3GlobalsTest, EachSetterStoresItsWordAndEachGetterReadsItBack) {
    for (const Accessor& a : kAccessors) {
        for (u32 value : {7u, 0u, 0xFFFFFFFFu, 0x80000000u}) {
            SCOPED_TRACE(a.name);
            for (u32 i = 0; i < 4; i++) Plant32(kGlobals + 4 * i, 0x11111111 * (i + 1));
            Plant32(kGlobals + 16, 0xCAFEF00D);
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(a.setter, {value, 0x1234, 0x5678, 0x9ABC}).r0, value) << "r0 is the value stored";
            watch.ExpectChanges({fentest::At32(kGlobals + a.offset, value)}); // its own word, nothing else
            EXPECT_EQ(Reg(2), 0x5678u);
            EXPECT_EQ(Reg(3), 0x9ABCu);
            if (a.getter) {
                EXPECT_EQ(Call(*a.getter, {0xDEAD, 0x1234, 0x5678, 0x9ABC}).r0, value);
                EXPECT_EQ(Reg(1), 0x1234u) << "a getter touches r0 only";
                EXPECT_EQ(Reg(2), 0x5678u);
            }
        }
    }
}

TEST_F(Ov3GlobalsTest, HeadHandsTheBlockAndItsLengthToTheRoutineInItsLiteralWord) {
    constexpr u32 kTarget = 0x02351000;
    Plant32(kHeadTargetPool, kTarget);
    u32 seen[4] = {};
    Fake(kTarget, [&](u32* r) {
        seen[0] = r[0], seen[1] = r[1], seen[2] = r[12], seen[3] = r[fen::LR];
        r[0] = 0x77;
    });
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov3Head_routine, {0, 0, 0, 0}).r0, 0x77u) << "the routine returns straight to the loader";
    watch.ExpectUnchanged(); // a jump, nothing stored on the way
    EXPECT_EQ(seen[0], kGlobals);
    EXPECT_EQ(seen[1], 16u);
    EXPECT_EQ(seen[2], kTarget) << "r12 carries the target";
    EXPECT_EQ(seen[3], fentest::kTestReturn) << "a tail jump: LR is the loader's";
}

TEST_F(Ov3GlobalsTest, TheModeSetterAnswersAtItsAddressOnlyWhileOverlay3IsLoaded) {
    const RegistryEntry* row = RecompLookupNative(0x0233CAA8);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->native, &Ov3SetMode);
    Plant32(kGlobals + 4, 0);
    EXPECT_EQ(CallAt(0x0233CAA8, {7}).r0, 7u) << "a setter, not a getter: r0 stays the value";
    EXPECT_EQ(Call(Ov3GetMode_routine, {}).r0, 7u);
    // Overlay 4 in the region: its own routine, not overlay 3's setter.
    PlantOverlaySignature(4);
    RecompForgetLoadedOverlays();
    row = RecompLookupNative(0x0233CAA8);
    EXPECT_TRUE(row == nullptr || row->native != &Ov3SetMode);
}

} // namespace
} // namespace globals_test
