// The window registers of both engines, planted as plain halfwords.
#include <gtest/gtest.h>

#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace window_regs_test {
namespace {
using namespace ov02test;

class Ov2WindowRegsTest : public Ov2Test {
protected:
    // Engine 1's and the other engine's registers: inside, outside, window 0's and window 1's bounds.
    static constexpr u32 kRegs = 0x02100A00;
    static u32 Reg(u32 engine, u32 which) { return kRegs + 0x40 * engine + 0x10 * which; }
    void SetUp() override {
        Ov2Test::SetUp();
        const u32 pools[2][4] = {{0x0234E6F4, 0x0234E6FC, 0x0234E588, 0x0234E58C},
                                 {0x0234E6F8, 0x0234E700, 0x0234E590, 0x0234E594}};
        for (u32 e = 0; e < 2; e++)
            for (u32 w = 0; w < 4; w++) Plant32(pools[e][w], Reg(e, w));
        PlantDistinct(kRegs, 0x80, 0x2B); // every register beside the one meant must stay
    }
};

TEST_F(Ov2WindowRegsTest, LayersGoToTheAreasByteWithTheEffectBit) {
    const struct {
        u32 engine, area, layers, effect, before, reg, after;
    } cases[] = {
        {1, 0, 0x1F, 0, 0xFFFF, 0, 0xFFDF},                                     // window 0: bits 0-5 replaced
        {1, 0, 0x1F, 1, 0x0000, 0, 0x003F}, {1, 1, 0x05, 1, 0x00FF, 0, 0x25FF}, // window 1: bits 8-13
        {0, 2, 0x03, 0, 0xFFFF, 1, 0xC3FF}, // the object window in the outside register
        {0, 3, 0x1F, 0, 0x3F00, 1, 0x3F1F}, // outside
        {1, 3, 0xC0, 0, 0x0000, 1, 0x00C0}, // bits above 0x3F go in unmasked
        {2, 0, 0x01, 0, 0x0000, 0, 0x0001}, // any engine value but 1 is the other engine
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.engine << " " << c.area << " " << c.layers);
        const u32 engine = c.engine == 1 ? 0 : 1;
        Put16(Reg(engine, c.reg), c.before);
        MemoryWatch watch = WatchMemory();
        Call(Ov2WindowLayersSet_routine, {c.engine, c.area, c.layers, c.effect});
        watch.ExpectChanges({At16(Reg(engine, c.reg), c.after)});
    }
    Put16(Reg(0, 0), 0x1234), Put16(Reg(0, 1), 0x5678);
    MemoryWatch watch = WatchMemory();
    Call(Ov2WindowLayersSet_routine, {1, 4, 0x1F, 1});
    watch.ExpectUnchanged(); // area 4 changes nothing
}

TEST_F(Ov2WindowRegsTest, RectanglesTruncateTo8Bits) {
    constexpr u32 kRect = 0x02100B00;
    // Every low bit of a coordinate kept, a byte past 0x7F whole, the bits above 8 dropped.
    Put16(kRect + 0, 0x13F), Put16(kRect + 2, 0xA5), Put16(kRect + 4, 256), Put16(kRect + 6, 0x1C3);
    const struct {
        const char* what;
        u32 engine, window, reg;
    } cases[] = {{"window 0 of engine 1", 1, 0, Reg(0, 2)},
                 {"window 1 of engine 1", 1, 1, Reg(0, 3)},
                 {"window 0 of the other engine", 2, 0, Reg(1, 2)},
                 {"window 1 of the other engine", 0, 7, Reg(1, 3)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryWatch watch = WatchMemory();
        Call(Ov2WindowRectSet_routine, {c.engine, c.window, kRect});
        watch.ExpectChanges({At16(c.reg, 0x3F00), At16(c.reg + 4, 0xA5C3)});
    }
}

} // namespace
} // namespace window_regs_test
