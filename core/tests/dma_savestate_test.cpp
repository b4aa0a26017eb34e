#include <vector>

#include "core/tests/bus_fixture.h"

namespace Tessarin {
namespace dma_savestate_test {
namespace {

using test::MakeConsole;

TEST(DmaSavestate, ChannelsRoundTripThroughTheirSections) {
    auto n = MakeConsole();
    for (u32 i = 0; i < 8; i++) {
        DMA& d = n->dmas[i];
        d.source = 0x02000000 + i;
        d.destination = 0x02100000 + i;
        d.control = 0x80000010 | i;
        d.startMode = i;
        d.curSource = 0x02000100 + i;
        d.curDestination = 0x02100100 + i;
        d.remaining = 7 + i;
        d.iterCount = 3;
        d.sourceStep = -1;
        d.destinationStep = 1;
        d.running = 1;
        d.inProgress = true;
        d.geometryFifoCopy = i == 3;
        d.burstPos = 5;
        d.stall = i & 1;
        d.burstTable[0] = u8(9 + i);
    }

    Savestate save;
    ASSERT_TRUE(SavestateCreate(&save, 0x1000));
    for (DMA& d : n->dmas) d.DoSavestate(&save);
    SavestateFinish(&save);
    ASSERT_FALSE(save.error);
    std::vector<u8> image(save.buffer, save.buffer + save.position);
    SavestateDestroy(&save);

    auto m = MakeConsole();
    Savestate load;
    ASSERT_TRUE(SavestateOpen(&load, image.data(), u32(image.size()), false));
    EXPECT_NE(SavestateFindSection(&load, "DMA7"), kNoSection);
    for (u32 i = 8; i-- > 0;) m->dmas[i].DoSavestate(&load); // sections are found by tag
    ASSERT_FALSE(load.error);
    for (u32 i = 0; i < 8; i++) {
        const DMA& a = n->dmas[i];
        const DMA& b = m->dmas[i];
        EXPECT_EQ(b.source, a.source);
        EXPECT_EQ(b.control, a.control);
        EXPECT_EQ(b.curDestination, a.curDestination);
        EXPECT_EQ(b.remaining, a.remaining);
        EXPECT_EQ(b.sourceStep, -1);
        EXPECT_EQ(b.inProgress, true);
        EXPECT_EQ(b.geometryFifoCopy, a.geometryFifoCopy);
        EXPECT_EQ(b.stall, a.stall);
        EXPECT_EQ(b.burstTable[0], a.burstTable[0]);
        EXPECT_EQ(b.countMask, a.countMask); // not stored: rebuilt from the channel
    }
}

} // namespace
} // namespace dma_savestate_test
} // namespace Tessarin
