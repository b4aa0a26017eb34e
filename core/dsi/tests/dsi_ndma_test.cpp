#include <gtest/gtest.h>

#include <cstring>

#include "core/dsi/tests/dsi_fixture.h"
#include "core/tests/aes_hex.h"
#include "core/tests/console_fixture.h"

namespace Tessarin {
namespace dsi_ndma_test {
namespace {

using dsi_test::MakeDsi;

constexpr u32 kEnable = 1u << 31, kIrq = 1u << 30, kRepeat = 1u << 29;
constexpr u32 kImmediate = 0x10u << 24;
constexpr u32 kMicMode = 0x0Cu << 24; // 0x2C on the ARM7

void Program(DSi& d, u32 cpu, u32 n, u32 src, u32 dst, u32 total, u32 block) {
    const u32 base = 0x04004104 + 0x1C * n;
    auto w = [&](u32 off, u32 v) { cpu ? d.ARM7IOWrite32(base + off, v) : d.ARM9IOWrite32(base + off, v); };
    w(0x00, src);
    w(0x04, dst);
    w(0x08, total);
    w(0x0C, block);
}

void Control(DSi& d, u32 cpu, u32 n, u32 value) {
    const u32 addr = 0x0400411C + 0x1C * n;
    cpu ? d.ARM7IOWrite32(addr, value) : d.ARM9IOWrite32(addr, value);
}

// Runs the CPU's channels, as the frame loop does while the CPU is stopped,
// until none is running.
void RunUntilIdle(DSi& d, u32 cpu) {
    for (int i = 0; i < 1000 && d.NdmaIsRunning(cpu); i++) {
        if (cpu == 0)
            d.arm9Target = d.arm9Timestamp + 100000;
        else
            d.arm7Target = d.arm7Timestamp + 100000;
        d.RunNdmas(cpu);
    }
}

u32 Word(DSi& d, u32 addr) { return d.ARM9Read32(addr); }

void FillSource(DSi& d, u32 addr, u32 words) {
    for (u32 i = 0; i < words; i++) d.ARM9Write32(addr + 4 * i, 0x51000000 + i);
}

// Words of the copy that arrived at `dst`.
u32 WordsCopied(DSi& d, u32 dst, u32 max) {
    u32 n = 0;
    while (n < max && Word(d, dst + 4 * n) == 0x51000000 + n) n++;
    return n;
}

TEST(DsiNdma, RegistersKeepTheirWidths) {
    struct Case {
        u32 offset;
        u32 written;
        u32 stored;
    };
    const Case cases[] = {
        {0x00, 0x02000003, 0x02000000}, {0x04, 0xFFFFFFFF, 0xFFFFFFFC}, {0x08, 0xFFFFFFFF, 0x0FFFFFFF},
        {0x0C, 0xFFFFFFFF, 0x00FFFFFF}, {0x10, 0xFFFFFFFF, 0x0003FFFF}, {0x14, 0xDEADBEEF, 0xDEADBEEF},
    };
    auto d = MakeDsi();
    for (const Case& c : cases) {
        d->ARM7IOWrite32(0x04004104 + 0x1C * 3 + c.offset, c.written);
        EXPECT_EQ(d->ARM7IORead32(0x04004104 + 0x1C * 3 + c.offset), c.stored) << c.offset;
        EXPECT_EQ(d->Ndma[7].ReadRegister(c.offset), c.stored) << c.offset;
    }
    // 16-bit accesses do not reach the channels.
    d->ARM9IOWrite16(0x04004104, 0x1234);
    EXPECT_EQ(d->Ndma[0].SourceReg, 0u);
}

TEST(DsiNdma, BlocksTotalsAndInterrupts) {
    struct Case {
        const char* what;
        u32 total, block, control;
        u32 triggers; // starts by the microphone mode (immediate: none)
        u32 moved;    // words copied in the end
        bool enabledAfter;
        u32 irqs; // interrupts seen, one check per trigger
    };
    const Case cases[] = {
        {"immediate moves one whole block", 4, 16, kImmediate | kIrq, 0, 16, false, 1},
        {"block 0 is the largest, cut to the total", 5, 0, kMicMode, 1, 5, false, 0},
        {"interrupt only after the last block", 32, 8, kMicMode | kIrq, 4, 32, false, 1},
        {"three of four blocks", 32, 8, kMicMode | kIrq, 3, 24, true, 0},
        {"repeat ignores the total", 8, 8, kMicMode | kIrq | kRepeat, 3, 24, true, 3},
    };
    for (const Case& c : cases) {
        auto d = MakeDsi();
        FillSource(*d, 0x02100000, 64);
        Program(*d, 1, 1, 0x02100000, 0x02200000, c.total, c.block);
        Control(*d, 1, 1, kEnable | c.control);
        u32 irqs = 0;
        auto settle = [&] {
            RunUntilIdle(*d, 1);
            if (d->IF[1] & (1u << 29)) irqs++;
            d->IF[1] = 0;
        };
        if (c.triggers == 0) settle();
        for (u32 t = 0; t < c.triggers; t++) {
            d->CheckNdmas(1, 0x2C);
            settle();
        }
        EXPECT_EQ(WordsCopied(*d, 0x02200000, 64), c.moved) << c.what;
        EXPECT_EQ(d->Ndma[5].IsEnabled(), c.enabledAfter) << c.what;
        EXPECT_EQ(irqs, c.irqs) << c.what;
        EXPECT_EQ(d->cpuStopMask, 0u) << c.what;
    }
}

TEST(DsiNdma, AddressStepsAndFill) {
    auto d = MakeDsi();
    FillSource(*d, 0x02100000, 4);
    // Destination decrements, source fixed: the first source word four times, downwards.
    Program(*d, 0, 0, 0x02100000, 0x0220000C, 4, 4);
    Control(*d, 0, 0, kEnable | kImmediate | (1u << 10) | (2u << 13));
    RunUntilIdle(*d, 0);
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(Word(*d, 0x02200000 + 4 * i), 0x51000000u) << i;

    // Destination mode 3 counts up, with a log line.
    Program(*d, 0, 1, 0x02100000, 0x02300000, 2, 2);
    std::string log = testing::Logged([&] { Control(*d, 0, 1, kEnable | kImmediate | (3u << 10)); });
    EXPECT_NE(log.find("BAD NDMA DST INC MODE 3"), std::string::npos);
    RunUntilIdle(*d, 0);
    EXPECT_EQ(WordsCopied(*d, 0x02300000, 4), 2u);

    // Fill never reads the source: the microphone FIFO keeps its word.
    d->I2S.MicFifo.Push(0xABCD1234);
    Program(*d, 1, 2, 0x04004604, 0x02400000, 3, 3);
    d->ARM7IOWrite32(0x04004104 + 0x1C * 2 + 0x14, 0xF111F111);
    Control(*d, 1, 2, kEnable | kImmediate | (3u << 13));
    RunUntilIdle(*d, 1);
    EXPECT_EQ(d->I2S.MicFifo.Level(), 1u);
    for (u32 i = 0; i < 3; i++) EXPECT_EQ(Word(*d, 0x02400000 + 4 * i), 0xF111F111u);
}

TEST(DsiNdma, StartsEveryMatchingEnabledChannelInOrder) {
    auto d = MakeDsi();
    for (u32 n = 0; n < 3; n++) {
        Program(*d, 1, n, 0, 0x02100000, 1, 1);
        d->ARM7IOWrite32(0x04004104 + 0x1C * n + 0x14, 0xF0 + n);
    }
    Control(*d, 1, 0, kEnable | kMicMode | (3u << 13));
    Control(*d, 1, 1, kEnable | kMicMode | (3u << 13));
    Control(*d, 1, 2, kMicMode | (3u << 13)); // not enabled
    EXPECT_TRUE(d->NdmaIsModeActive(1, 0x2C));
    EXPECT_FALSE(d->DmaIsRunning(1));
    d->CheckNdmas(1, 0x2C);
    EXPECT_TRUE(d->DmaIsRunning(1));
    EXPECT_TRUE(d->Ndma[4].IsRunning());
    EXPECT_TRUE(d->Ndma[5].IsRunning());
    EXPECT_FALSE(d->Ndma[6].IsRunning());
    EXPECT_EQ(d->cpuStopMask, 3u << 20);
    RunUntilIdle(*d, 1);
    // Channel 1 ran after channel 0 and wrote last.
    EXPECT_EQ(Word(*d, 0x02100000), 0xF1u);
}

TEST(DsiNdma, ConsoleDmaQueriesSeeTheNewChannels) {
    struct Case {
        const char* what;
        u32 consoleMode;
        u32 ndmaMode; // control bits 24-28 of an ARM9 channel
        bool stopped;
    };
    const Case cases[] = {
        {"card mode maps to mode 4", 5, 0x04, true},
        {"vertical blank maps to mode 6", 1, 0x06, true},
        {"mode 6 has no new-DMA equivalent", 6, 0x06, false},
        {"start of display maps to mode 8", 3, 0x08, true},
    };
    for (const Case& c : cases) {
        auto d = MakeDsi();
        Program(*d, 0, 2, 0x02100000, 0x02200000, 4, 4);
        Control(*d, 0, 2, kEnable | (c.ndmaMode << 24));
        EXPECT_EQ(d->DmaIsModeActive(0, c.consoleMode), c.stopped) << c.what;
        d->DmaStopMode(0, c.consoleMode);
        EXPECT_EQ(d->Ndma[2].IsEnabled(), !c.stopped) << c.what;
    }
    // The ARM7's vertical-blank mode (17) is new-DMA mode 0x26.
    auto d = MakeDsi();
    Program(*d, 1, 0, 0x02100000, 0x02200000, 1, 1);
    Control(*d, 1, 0, kEnable | (0x06u << 24));
    d->DmaCheckStart(1, 17);
    EXPECT_TRUE(d->Ndma[4].IsRunning());
}

TEST(DsiNdma, SecondCardInterfaceStartsOnlyNewDma) {
    auto d = MakeDsi();
    Program(*d, 0, 3, 0x02100000, 0x02200000, 1, 1);
    Control(*d, 0, 3, kEnable | (0x05u << 24));
    Program(*d, 0, 2, 0x02100000, 0x02200000, 1, 1);
    Control(*d, 0, 2, kEnable | (0x04u << 24));
    d->SecondCartSlot.regs[0].ROMCNT |= 1u << 23; // a data word is ready
    d->SecondCartSlot.RetriggerDma(0);
    EXPECT_TRUE(d->Ndma[3].IsRunning());
    EXPECT_FALSE(d->Ndma[2].IsRunning());
}

TEST(DsiNdma, GeometryFifoStallHoldsTheArm9Channels) {
    auto d = MakeDsi();
    FillSource(*d, 0x02100000, 4);
    Program(*d, 0, 0, 0x02100000, 0x02200000, 4, 4);
    Control(*d, 0, 0, kEnable | kImmediate);
    d->cpuStopMask |= 1u << 31;
    d->arm9Target = d->arm9Timestamp + 100000;
    d->RunNdmas(0);
    EXPECT_EQ(WordsCopied(*d, 0x02200000, 4), 0u);
    d->cpuStopMask &= ~(1u << 31);
    RunUntilIdle(*d, 0);
    EXPECT_EQ(WordsCopied(*d, 0x02200000, 4), 4u);
}

TEST(DsiNdma, GeometryFifoModeMovesBurstsOf112) {
    auto d = MakeDsi();
    FillSource(*d, 0x02100000, 200);
    Program(*d, 0, 1, 0x02100000, 0x02200000, 200, 200);
    // The 3D engine's FIFO is empty: enabling asks it and the first burst starts.
    Control(*d, 0, 1, kEnable | (0x0Au << 24));
    EXPECT_EQ(d->Ndma[1].BurstWordsLeft, 112u);
    d->arm9Target = d->arm9Timestamp + 1000000;
    d->RunNdmas(0);
    EXPECT_EQ(WordsCopied(*d, 0x02200000, 200), 112u);
    // The block goes on without reloading its count.
    EXPECT_TRUE(d->Ndma[1].Armed);
    EXPECT_EQ(d->Ndma[1].BlockWordsLeft, 88u);
    RunUntilIdle(*d, 0);
    EXPECT_EQ(WordsCopied(*d, 0x02200000, 200), 200u);
    EXPECT_FALSE(d->Ndma[1].IsEnabled());
}

TEST(DsiNdma, WordCostFollowsTheBusTimings) {
    struct Case {
        const char* what;
        u32 src, dst;
        u64 arm9Cycles; // for 16 words
    };
    // Main RAM: 9 cycles non-sequential, 2 sequential; 0x03 pages 1 cycle.
    const Case cases[] = {
        {"main RAM to main RAM: non-sequential", 0x02100000, 0x02200000, 16 * (9 + 9) << 2},
        {"main RAM elsewhere: sequential less one", 0x02100000, 0x03800000, 16 * (2 + 1 - 1) << 2},
    };
    for (const Case& c : cases) {
        auto d = MakeDsi();
        Program(*d, 0, 0, c.src, c.dst, 16, 16);
        Control(*d, 0, 0, kEnable | kImmediate);
        const u64 start = d->arm9Timestamp;
        RunUntilIdle(*d, 0);
        EXPECT_EQ(d->arm9Timestamp - start, c.arm9Cycles) << c.what;
    }
}

// The AES unit fed and drained by two ARM7 channels through the I/O map,
// each asking the unit again after its bursts: the CTR example of NIST
// SP 800-38A comes out.
TEST(DsiNdma, AesStreamsThroughTwoChannels) {
    using testing::Hex;
    // The unit takes every 16-byte block with its bytes reversed.
    auto words = [](const std::vector<u8>& bytes) {
        std::vector<u32> w;
        for (size_t at = 0; at < bytes.size(); at += 16)
            for (int i = 3; i >= 0; i--)
                w.push_back(u32(bytes[at + 4 * i + 3]) | u32(bytes[at + 4 * i + 2]) << 8 |
                            u32(bytes[at + 4 * i + 1]) << 16 | u32(bytes[at + 4 * i]) << 24);
        return w;
    };
    const std::vector<u32> key = words(Hex("2b7e151628aed2a6abf7158809cf4f3c"));
    const std::vector<u32> counter = words(Hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"));
    const std::vector<u32> plain = words(Hex("6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
                                             "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710"));
    const std::vector<u32> cipher = words(Hex("874d6191b620e3261bef6864990db6ce 9806f66b7970fdff8617187bb9fffdff"
                                              "5ae4df3edbd5d35e5b4f09020db03eab 1e031dda2fbe03d1792170a0f3009cee"));

    auto d = MakeDsi();
    for (u32 i = 0; i < 4; i++) d->ARM7IOWrite32(0x04004440 + 48 + 4 * i, key[i]);
    d->ARM7IOWrite32(0x04004400, (1u << 24) | (1u << 26));
    for (u32 i = 0; i < 4; i++) d->ARM7IOWrite32(0x04004420 + 4 * i, counter[i]);
    d->ARM7IOWrite32(0x04004404, 4u << 16);
    for (u32 i = 0; i < 16; i++) d->ARM9Write32(0x02100000 + 4 * i, plain[i]);

    Program(*d, 1, 0, 0x02100000, 0x04004408, 16, 4);
    Control(*d, 1, 0, kEnable | (0x0Au << 24) | (2u << 10));
    Program(*d, 1, 1, 0x0400440C, 0x02200000, 16, 4);
    Control(*d, 1, 1, kEnable | (0x0Bu << 24) | (2u << 13));
    d->ARM7IOWrite32(0x04004400, (1u << 31) | (2u << 28));
    RunUntilIdle(*d, 1);

    for (u32 i = 0; i < 16; i++) EXPECT_EQ(Word(*d, 0x02200000 + 4 * i), cipher[i]) << i;
    EXPECT_FALSE(d->Ndma[4].IsEnabled());
    EXPECT_FALSE(d->Ndma[5].IsEnabled());
    EXPECT_EQ(d->ARM7IORead32(0x04004400) >> 31, 0u) << "the unit finished";
}

TEST(DsiNdma, SavestateSectionPerChannel) {
    auto d = MakeDsi();
    Program(*d, 1, 2, 0x02100000, 0x02200000, 32, 8);
    Control(*d, 1, 2, kEnable | kMicMode);
    Savestate s;
    ASSERT_TRUE(SavestateCreate(&s, 4096));
    d->Ndma[6].DoSavestate(&s);
    SavestateFinish(&s);
    EXPECT_EQ(std::memcmp(s.buffer + 16, "NDM6", 4), 0);
    u32 length;
    std::memcpy(&length, s.buffer + 20, 4);
    EXPECT_EQ(length, 16u + 76u);

    auto other = MakeDsi();
    Savestate load;
    ASSERT_TRUE(SavestateOpen(&load, s.buffer, s.position, false));
    other->Ndma[6].DoSavestate(&load);
    EXPECT_FALSE(load.error);
    EXPECT_EQ(other->Ndma[6].ControlReg, d->Ndma[6].ControlReg);
    EXPECT_EQ(other->Ndma[6].StartMode, 0x2Cu);
    EXPECT_EQ(other->Ndma[6].TotalWordsLeft, 32u);
    SavestateDestroy(&s);
}

} // namespace
} // namespace dsi_ndma_test
} // namespace Tessarin
