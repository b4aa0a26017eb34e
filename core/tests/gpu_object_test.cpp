// The GPU object: renderer installation, reset, and its savestate sections.
#include <gtest/gtest.h>

#include <cstring>

#include "core/gpu/soft_renderer.h"
#include "core/tests/console_fixture.h"

namespace Tessarin {
namespace gpu_object_test {
namespace {

class RefusingRenderer : public SoftRenderer {
public:
    using SoftRenderer::SoftRenderer;
    bool Init() override { return false; }
};

TEST(GpuObject, ARendererThatFailsToStartIsReplacedBySoftware) {
    auto nds = testing::MakeConsole();
    ASSERT_NE(dynamic_cast<SoftRenderer*>(nds->gpu.renderer.get()), nullptr);
    std::unique_ptr<Renderer> refusing = std::make_unique<RefusingRenderer>(*nds);
    nds->gpu.SetRenderer(std::move(refusing));
    EXPECT_EQ(refusing, nullptr);
    EXPECT_EQ(dynamic_cast<RefusingRenderer*>(nds->gpu.renderer.get()), nullptr);
    EXPECT_NE(dynamic_cast<SoftRenderer*>(nds->gpu.renderer.get()), nullptr);

    auto accepted = std::make_unique<SoftRenderer>(*nds);
    Renderer* raw = accepted.get();
    nds->gpu.SetRenderer(std::move(accepted));
    EXPECT_EQ(nds->gpu.renderer.get(), raw);
}

TEST(GpuObject, ResetClearsMappingAndDisplayButKeepsBrightnessCaptureAndFifo) {
    auto nds = testing::MakeConsole();
    GPU& g = nds->gpu;
    g.MapVramAB(Bank_A, 0x81);
    g.WriteVramBgA<u16>(0x06000000, 0x1234);
    g.palette[5] = 1;
    g.OAM[7] = 2;
    g.DISPSTAT[0] = 0x1234;
    g.VCount = 77;
    g.MASTER_BRIGHT[1] = 0x4010;
    g.DISPCAPCNT = 0x80000000;
    g.dispFifo[3] = 0x5555;
    g.captureRunning = true;
    g.captureMarks[2] = 0x8000;
    g.Reset();
    EXPECT_EQ(g.VRAMCNT[Bank_A], 0);
    EXPECT_EQ(g.vramMapBgA[0], 0u);
    EXPECT_EQ(g.flatBlock[0], nullptr);
    EXPECT_EQ(g.bankBase[Bank_A][0], 0);
    EXPECT_EQ(g.palette[5], 0);
    EXPECT_EQ(g.OAM[7], 0);
    EXPECT_EQ(g.DISPSTAT[0], 0);
    EXPECT_EQ(g.VCount, 0);
    EXPECT_EQ(g.captureMarks[2], 0);
    EXPECT_EQ(g.MASTER_BRIGHT[1], 0x4010);
    EXPECT_EQ(g.DISPCAPCNT, 0x80000000u);
    EXPECT_EQ(g.dispFifo[3], 0x5555);
    EXPECT_TRUE(g.captureRunning);
}

u32 SectionLength(Savestate& s, const char* tag) {
    u32 data = SavestateFindSection(&s, tag);
    if (data == kNoSection) return 0;
    u32 len;
    std::memcpy(&len, s.buffer + data - 16 + 4, 4);
    return len;
}

TEST(GpuObject, SavestateRoundTrip) {
    auto src = testing::MakeConsole();
    GPU& g = src->gpu;
    src->POWCNT1 = 0x020F;
    g.SetPowerCnt(src->POWCNT1);
    g.MapVramAB(Bank_A, 0x89);
    g.MapVramCD(Bank_C, 0x8A);
    g.MapVramH(Bank_H, 0x82);
    g.WriteVramBgA<u32>(0x06020100, 0xCAFEF00D);
    g.palette[100] = 0x42;
    g.OAM[1000] = 0x24;
    g.SetDispStat(0, 0x3428, 0xFFFF);
    g.SetVCount(150, 0x1FF);
    g.VCount = 33;
    g.MASTER_BRIGHT[0] = 0x800F;
    g.DISPCAPCNT = 0x12345678;
    g.dispFifo[15] = 0xABCD;
    g.dispFifoWrite = 6;
    g.dispFifoLine[255] = 0x7FFF;
    g.captureMarks[0] = 0x8000;
    g.engineA.Write16(0x0400000C, 0x4321);
    g.engineA.Write32(0x04000038, 0x03BCDEF0);
    g.engineB.Write32(0x04001000, 0x00011234);
    g.engineB.Write16(0x04001052, 0x0A0B);
    g.engineB.win1State = 3;

    Savestate save;
    ASSERT_TRUE(SavestateCreate(&save, 1 << 21));
    g.DoSavestate(&save);
    SavestateFinish(&save);
    ASSERT_FALSE(save.error);
    EXPECT_EQ(SectionLength(save, "GPUG"), 16u + 676778);
    EXPECT_EQ(SectionLength(save, "GP2A"), 16u + 145);
    EXPECT_EQ(SectionLength(save, "GP2B"), 16u + 145);
    EXPECT_NE(SectionLength(save, "GP3D"), 0u);
    for (u16 m : g.captureMarks) EXPECT_EQ(m, 0);

    auto dst = testing::MakeConsole();
    GPU& h = dst->gpu;
    Savestate load;
    ASSERT_TRUE(SavestateOpen(&load, save.buffer, save.position, false));
    h.DoSavestate(&load);
    ASSERT_FALSE(load.error);
    EXPECT_EQ(std::memcmp(h.vram, g.vram, sizeof(h.vram)), 0);
    EXPECT_EQ(std::memcmp(h.palette, g.palette, sizeof(h.palette)), 0);
    EXPECT_EQ(std::memcmp(h.OAM, g.OAM, sizeof(h.OAM)), 0);
    EXPECT_EQ(std::memcmp(h.VRAMCNT, g.VRAMCNT, sizeof(h.VRAMCNT)), 0);
    EXPECT_EQ(h.VRAMSTAT, 1);
    EXPECT_EQ(h.vramMapArm7[1], 1u << Bank_C);
    EXPECT_EQ(h.vramMapBgExtPalB[3], 1u << Bank_H);
    EXPECT_EQ(h.DISPSTAT[0], g.DISPSTAT[0]);
    EXPECT_EQ(h.VCountMatch[0], g.VCountMatch[0]);
    EXPECT_EQ(h.nextVCount, 150);
    EXPECT_TRUE(h.VCountWritten);
    EXPECT_EQ(h.VCount, 33);
    EXPECT_EQ(h.MASTER_BRIGHT[0], 0x800F);
    EXPECT_EQ(h.DISPCAPCNT, 0x12345678u);
    EXPECT_EQ(h.dispFifo[15], 0xABCD);
    EXPECT_EQ(h.dispFifoWrite, 6);
    EXPECT_EQ(h.dispFifoLine[255], 0x7FFF);
    // The fast pointers are rebuilt for the loaded mapping, into this console's banks.
    EXPECT_EQ(h.flatBlock[8], h.bankBase[Bank_A]);
    EXPECT_EQ(h.ReadVramBgA<u32>(0x06020100), 0xCAFEF00Du);
    EXPECT_EQ(h.engineA.BGCNT[2], 0x4321);
    EXPECT_EQ(h.engineA.BGXRef[1], 0x03BCDEF0);
    EXPECT_EQ(h.engineB.DISPCNT, 0x00011234u);
    EXPECT_EQ(h.engineB.BLDALPHA, 0x0A0B);
    EXPECT_EQ(h.engineB.EVA, 11);
    EXPECT_EQ(h.engineB.EVB, 10);
    EXPECT_EQ(h.engineB.win1State, 3);
    // The flat copies start over: the first refresh copies everything.
    EXPECT_TRUE(h.vramTrackBgA.DeriveDirty(h.vramMapBgA, h).Any());
    SavestateDestroy(&save);
}

TEST(GpuObject, LoadedMappingsCannotNameBanksThatDoNotExist) {
    auto src = testing::MakeConsole();
    GPU& g = src->gpu;
    g.vramMapBgA[0] = 0xFFFFFFFF;
    g.vramMapLcdc = 0xFFFFFFFF;
    g.dispFifoRead = 0xFF;
    Savestate save;
    ASSERT_TRUE(SavestateCreate(&save, 1 << 21));
    g.DoSavestate(&save);
    SavestateFinish(&save);

    auto dst = testing::MakeConsole();
    GPU& h = dst->gpu;
    Savestate load;
    ASSERT_TRUE(SavestateOpen(&load, save.buffer, save.position, false));
    h.DoSavestate(&load);
    EXPECT_EQ(h.vramMapBgA[0], 0x7Fu);
    EXPECT_EQ(h.vramMapLcdc, 0x1FFu);
    EXPECT_EQ(h.dispFifoRead, 15);
    EXPECT_EQ(h.ReadVramBgA<u16>(0x06000000), 0);
    h.MakeFlatBgA(h.vramTrackBgA.DeriveDirty(h.vramMapBgA, h));
    SavestateDestroy(&save);
}

} // namespace
} // namespace gpu_object_test
} // namespace Tessarin
