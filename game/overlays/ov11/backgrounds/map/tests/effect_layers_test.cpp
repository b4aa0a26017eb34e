// Effect layers: what reaches the text canvas, the hold and done flags, and
// the two closes continuing in their pool routines.
#include "game/overlays/ov11/backgrounds/map/tests/map_test.h"

namespace effect_layers_test {
namespace {

using namespace maptest;

class EffectLayersTest : public MapTest {};

// What reaches the text canvas, and the layer's hold and done bytes as the
// only stores.
TEST_F(EffectLayersTest, StartShowsAndFlags) {
    for (u32 a : {TextCanvasKindUpdate_routine.address, TextCanvasShowMessageId_routine.address,
                  TextCanvasShowString_routine.address})
        Spy(a);
    for (u32 kind : {5u, 2u, 4u, 6u, 0x105u}) {
        SCOPED_TRACE(kind);
        Poison(kLayer, 0x300);
        fentest::callLog.calls.clear();
        MemoryWatch diff = WatchMemory();
        Call(MapLayerFxStart_routine, {kLayer, kind, 0x44});
        ASSERT_EQ(CallsTo(TextCanvasKindUpdate_routine.address).size(), 1u);
        const auto start = CallsTo(TextCanvasKindUpdate_routine.address)[0];
        EXPECT_EQ(std::vector<u32>({start.r0, start.r1, start.r2}),
                  std::vector<u32>({kind, 0x44, kind == 5 ? 4u : 3u}));
        diff.ExpectChanges({At8(kLayer + 0x1C0, 0), At8(kLayer + 0x1C1, 1)});
    }
    Poison(kLayer, 0x300);
    {
        MemoryWatch diff = WatchMemory();
        Call(MapLayerFxShowText_routine, {kLayer, 0x02130000});
        EXPECT_EQ(CallsTo(TextCanvasShowMessageId_routine.address).at(0).r0, 0x02130000u);
        diff.ExpectChanges({At8(kLayer + 0x1C1, 1)});
    }
    Poison(kLayer, 0x300);
    MemoryWatch diff = WatchMemory();
    Call(MapLayerFxShowString_routine, {kLayer, 0x02130100, 7});
    const auto show = CallsTo(TextCanvasShowString_routine.address).at(0);
    EXPECT_EQ(std::vector<u32>({show.r0, show.r1}), std::vector<u32>({0x02130100, 7}));
    diff.ExpectChanges({At8(kLayer + 0x1C1, 1)});
}

TEST_F(EffectLayersTest, ClosesContinueInTheirPoolRoutinesWithTheLayer) {
    struct Case {
        const fen::Routine* routine;
        u32 cell, target;
    };
    for (const Case& c : {Case{&MapLayerFxCloseA_routine, 0x022EE140, 0x02310000},
                          Case{&MapLayerFxCloseB_routine, 0x022EE218, 0x02310100}}) {
        Plant32(c.cell, c.target);
        Spy(c.target, [](u32* r) { r[0] = 0x55; });
        EXPECT_EQ(CallChanging(*c.routine, {kLayer, 2}, {}), 0x55u);
        ExpectCallsTo(c.target, {{kLayer, 2}});
    }
}

// The close step of layers the effect module owns: they change nothing and call nothing.
TEST_F(EffectLayersTest, EmptyRoutinesLeaveEverythingAsItWas) {
    for (const fen::Routine* routine : {&MapLayerFxCloseNone_routine}) {
        SCOPED_TRACE(fentest::RoutineNameAt(routine->address));
        CallDoingNothing(*routine, {0x02100000, 1, 2, 3});
    }
}

} // namespace
} // namespace effect_layers_test
