// The static initialiser and the header accessors of Ov4Globals: each setter
// stores into its own field only, each getter reads it back; the flag is a
// byte; the initialiser hands the block and its length on with a tail jump.
#include "game/overlays/ov04/tests/item_exchange_fixture.h"

namespace ov04_globals_test {
namespace {
using namespace ov04test;

class Ov4GlobalsTest : public ItemExchangeTest {};

struct Accessor {
    const char* name;
    const fen::Routine &setter, &getter;
    u32 offset, width;
};
const Accessor kAccessors[] = {
    {"mode", Ov4SetMode_routine, Ov4GetMode_routine, 0, 4},
    {"variant", Ov4SetVariant_routine, Ov4GetVariant_routine, 4, 4},
    {"flag 12", Ov4SetFlag12_routine, Ov4GetFlag12_routine, 12, 1},
};

TEST_F(Ov4GlobalsTest, EachSetterStoresOnlyItsFieldAndItsGetterReadsItBack) {
    for (const Accessor& a : kAccessors) {
        for (u32 value : {1u, 0u, 0xFFFFFFFFu, 0x1FFu}) {
            SCOPED_TRACE(testing::Message() << a.name << " " << value);
            for (u32 i = 0; i < 16; i++) Put8(kGlobals + i, 0xA0 + i);
            Plant32(kGlobals + 16, 0xCAFEF00D);
            fentest::MemoryWatch watch = WatchMemory();
            Call(a.setter, {value});
            const u32 stored = a.width == 1 ? (value & 0xFF) : value;
            // Its own field at its width, nothing else.
            watch.ExpectChanges({a.width == 1 ? fentest::At8(kGlobals + a.offset, stored)
                                              : fentest::At32(kGlobals + a.offset, stored)});
            EXPECT_EQ(Call(a.getter, {0xDEAD}).r0, stored);
        }
    }
}

TEST_F(Ov4GlobalsTest, HeadHandsTheBlockAndItsLengthToTheRoutineInItsLiteralWord) {
    constexpr u32 kTarget = 0x02351000;
    Plant32(kHeadTargetPool, kTarget);
    u32 seen[4] = {};
    Fake(kTarget, [&](u32* r) {
        seen[0] = r[0], seen[1] = r[1], seen[2] = r[12], seen[3] = r[fen::LR];
        r[0] = 0x77;
    });
    EXPECT_EQ(Call(Ov4Head_routine, {0, 0, 0, 0}).r0, 0x77u) << "the routine returns straight to the loader";
    EXPECT_EQ(seen[0], kGlobals);
    EXPECT_EQ(seen[1], 16u);
    EXPECT_EQ(seen[2], kTarget) << "r12 carries the target";
    EXPECT_EQ(seen[3], fentest::kTestReturn) << "a tail jump: LR is the loader's";
}

TEST_F(Ov4GlobalsTest, TheMainProgramsModeGetterAddressReadsOverlay4sModeWhileItIsLoaded) {
    Plant32(kGlobals + kGlobMode, 1);
    EXPECT_EQ(CallAt(0x0233CAA8, {7}).r0, 1u) << "a getter while overlay 4 is loaded";
    CallAt(0x0233CAD8, {0x1FF});
    EXPECT_EQ(Peek8(kGlobals + kGlobFlag12), 0xFFu);
}

} // namespace
} // namespace ov04_globals_test
