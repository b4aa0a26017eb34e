// The sound unit inside a whole console: registers through the ARM7 I/O map,
// samples from main RAM through the ARM7 bus, the mix driven by the scheduler.
#include <gtest/gtest.h>

#include "core/tests/console_fixture.h"

namespace Tessarin {
namespace spu_console_test {
namespace {

TEST(SpuInConsole, PlaysMainRamThroughTheArm7Bus) {
    auto nds = testing::MakeConsole();
    const u32 data = 0x02100000;
    for (u32 i = 0; i < 16; i++) nds->ARM7Write16(data + 2 * i, 0x2345);

    nds->ARM7IOWrite16(0x04000304, 1);      // POWCNT2: speaker on
    nds->ARM7IOWrite16(0x04000504, 0x200);  // SOUNDBIAS
    nds->ARM7IOWrite16(0x04000500, 0x807F); // enable, master volume 127
    nds->ARM7IOWrite32(0x04000404, data);
    nds->ARM7IOWrite16(0x04000408, 0x10000 - 512);
    nds->ARM7IOWrite16(0x0400040A, 0);
    nds->ARM7IOWrite32(0x0400040C, 8);
    nds->ARM7IOWrite32(0x04000400, 0x7F | (1u << 27) | (1u << 29) | (1u << 31));
    EXPECT_EQ(nds->ARM7IORead32(0x04000400), 0xA800007Fu);

    s16 left = 0, right = 0;
    for (int i = 0; i < 4; i++) nds->spu.MixSample(512, &left, &right);
    EXPECT_EQ(left, 0x2345);
    EXPECT_EQ(right, 0);

    // The scheduler keeps the mix running and the frame end flushes the ring.
    nds->Start();
    nds->RunFrame();
    // Four steps above, then one every 1024 cycles, the first advancing nothing.
    double ticks = (4 + kFrameCycles / 1024 - 1) * 512.0;
    EXPECT_NEAR(nds->spu.OutputAvailable(), ticks * 48000 / 16756991, 1.0);
}

} // namespace
} // namespace spu_console_test
} // namespace Tessarin
