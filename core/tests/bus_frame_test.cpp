#include "core/tests/bus_fixture.h"

namespace Tessarin {
namespace bus_frame_test {
namespace {

using test::MakeConsole;

// The devices driven by the real frame loop rather than by hand.
TEST(BusInFrameLoop, LongDmaSpansFramesAndTimersKeepTime) {
    auto n = MakeConsole();
    n->Start();
    for (u32 i = 0; i < 0x10000; i++) n->ARM9Write32(0x02000000 + 4 * i, i * 3);

    n->ARM7IOWrite32(0x04000100, 0x00830000); // ARM7 TM0, prescaler 1024
    n->IE[0] = 1u << IRQ_DMA0;
    n->ARM9IOWrite32(0x040000B0, 0x02000000);
    n->ARM9IOWrite32(0x040000B4, 0x02100000);
    // 0x10000 words main RAM to main RAM at 18 cycles each: about two frames.
    n->ARM9IOWrite32(0x040000B8, 0xC4010000);

    n->RunFrame();
    EXPECT_NE(n->dmas[0].remaining, 0u);
    EXPECT_EQ(n->cpuStopMask & 1, 1u);
    EXPECT_EQ(n->ARM7IORead16(0x04000100), kFrameCycles / 1024);

    n->RunFrame();
    n->RunFrame();
    EXPECT_EQ(n->dmas[0].remaining, 0u);
    EXPECT_EQ(n->cpuStopMask & 1, 0u);
    EXPECT_TRUE(n->IF[0] & (1u << IRQ_DMA0));
    for (u32 i : {0u, 0x1234u, 0xFFFFu}) EXPECT_EQ(n->ARM9Read32(0x02100000 + 4 * i), i * 3) << i;
    EXPECT_EQ(n->ARM7IORead16(0x04000100), u16(3 * kFrameCycles / 1024));
}

} // namespace
} // namespace bus_frame_test
} // namespace Tessarin
