// The register file: reset values as the bus shows them, the composite
// registers' special bits, and the processor's savestate section.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/savestate.h"
#include "dsp/processor.h"
#include "dsp/tests/cpu_fixture.h"

namespace DspCore {
namespace register_test {
namespace {

TEST(Registers, ResetValuesOnTheBus) {
    const std::pair<RegName, u16> expected[] = {
        {RegName::mod0, 0x0006}, {RegName::mod1, 0x2000}, {RegName::mod2, 0x0000}, {RegName::mod3, 0xE000},
        {RegName::ar0, 0x102C},  {RegName::ar1, 0x5AA3},  {RegName::arp0, 0x0021}, {RegName::arp1, 0x258C},
        {RegName::arp2, 0x4AB5}, {RegName::arp3, 0x6C63}, {RegName::st0, 0},       {RegName::st1, 0},
        {RegName::st2, 0},       {RegName::stt0, 0},      {RegName::stt1, 0},      {RegName::stt2, 0},
        {RegName::cfgi, 0},      {RegName::cfgj, 0},      {RegName::sp, 0},        {RegName::sv, 0},
        {RegName::lc, 0},        {RegName::ext0, 0},      {RegName::ext3, 0},
    };
    CpuFixture f;
    f.regs.acc[kA0] = 0x1234;
    f.regs.mod0_reserved = 7;
    f.regs.Reset();
    for (auto [name, value] : expected) EXPECT_EQ(f.cpu.ReadRegister16(name, false), value) << static_cast<int>(name);
}

TEST(Registers, CompositeWritesReadBack) {
    // Registers whose every bit is a plain field read back what was written.
    const std::pair<RegName, u16> cases[] = {
        {RegName::mod1, 0xF0A5}, {RegName::mod2, 0xA55A}, {RegName::mod3, 0xEFFF}, {RegName::cfgi, 0xABCD},
        {RegName::cfgj, 0x1234}, {RegName::ar0, 0xFFFF},  {RegName::ar1, 0x1357},  {RegName::arp2, 0x6FFF},
        {RegName::stt0, 0x08FF}, {RegName::mod0, 0x6FE7},
    };
    for (auto [name, value] : cases) {
        CpuFixture f;
        f.cpu.WriteRegister16(name, value);
        u16 readable = name == RegName::mod0 ? (value & ~0x1C) | 0x04 : value;
        EXPECT_EQ(f.cpu.ReadRegister16(name, false), readable) << static_cast<int>(name);
    }
}

TEST(Registers, St0LimitBitSetsBothStickyFlags) {
    CpuFixture f;
    f.cpu.WriteRegister16(RegName::st0, 0x0020);
    EXPECT_EQ(f.cpu.ReadRegister16(RegName::stt0, false) & 3, 3);
    f.cpu.WriteRegister16(RegName::st0, 0x0000);
    EXPECT_EQ(f.regs.flm | f.regs.fvl, 0);
}

TEST(Registers, St0ExtensionBitsSignExtendA0) {
    CpuFixture f;
    f.regs.acc[kA0] = 0x12345678;
    f.cpu.WriteRegister16(RegName::st0, 0xF000);
    EXPECT_EQ(f.regs.acc[kA0], 0xFFFFFFFF12345678);
    EXPECT_EQ(f.cpu.ReadRegister16(RegName::st0, false) >> 12, 0xF);
    f.cpu.WriteRegister16(RegName::st1, 0x7000);
    EXPECT_EQ(f.regs.acc[kA1], 0x0700000000u);
}

TEST(Registers, Stt2Bit15AbandonsBlockRepeats) {
    CpuFixture f;
    f.regs.bcn = 2;
    f.regs.lp = 1;
    f.cpu.WriteRegister16(RegName::stt2, 0x80C0);
    EXPECT_EQ(f.regs.bcn, 0);
    EXPECT_EQ(f.regs.lp, 0);
    EXPECT_EQ(f.regs.movpd, 3);
    EXPECT_EQ(f.cpu.ReadRegister16(RegName::stt2, false), 0x00C0);
}

TEST(Registers, LcNamesTheInnermostActiveFrame) {
    CpuFixture f;
    f.regs.bkrep_stack[0].lc = 5;
    f.regs.bkrep_stack[1].lc = 9;
    EXPECT_EQ(f.cpu.ReadRegister16(RegName::lc, false), 5);
    f.regs.bcn = 2;
    f.regs.lp = 1;
    EXPECT_EQ(f.cpu.ReadRegister16(RegName::lc, false), 9);
    f.cpu.WriteRegister16(RegName::lc, 3);
    EXPECT_EQ(f.regs.bkrep_stack[1].lc, 3);
}

struct Saved {
    std::vector<u8> bytes;
};

// A processor with no memory behind it: enough for its savestate section.
struct ProcessorFixture {
    MemoryCallbacks callbacks;
    MemoryInterfaceUnit miu;
    MemoryInterface memory{callbacks, miu};
    CoreTiming timing;
    Processor processor{timing, memory};
};

Saved SaveProcessor(Processor& processor) {
    Tessarin::Savestate state;
    EXPECT_TRUE(Tessarin::SavestateCreate(&state, 4096));
    processor.DoSavestate(&state);
    Tessarin::SavestateFinish(&state);
    Saved saved{std::vector<u8>(state.buffer, state.buffer + state.position)};
    Tessarin::SavestateDestroy(&state);
    return saved;
}

TEST(Registers, SavestateSectionLayout) {
    ProcessorFixture f;
    Processor& processor = f.processor;
    RegisterState& regs = processor.Registers();
    regs.pc = 0x2ABCD;
    regs.rep = true;
    regs.bkrep_stack[3].lc = 0x1111;
    regs.acc[kB1] = 0xFFFFFF8000000001;
    regs.hwm = 2;
    regs.p[1] = 0xCAFEF00D;
    regs.mod0_reserved = 1;
    regs.flag_shadow[9] = 0x55;
    regs.swap_shadow[31] = 0x66;
    regs.bank_shadow[35] = 0x77;
    processor.SignalInterrupt(1);
    processor.SignalVectoredInterrupt(0x12345, true);

    Saved saved = SaveProcessor(processor);
    const u8* s = saved.bytes.data() + 16; // after the file header
    ASSERT_EQ(std::memcmp(s, "TKpr", 4), 0);
    ASSERT_EQ(saved.bytes.size(), 16u + 16u + 574u);
    const u8* d = s + 16;
    auto u16At = [d](unsigned offset) { return Tessarin::LoadLE<u16>(d + offset); };
    auto u32At = [d](unsigned offset) { return Tessarin::LoadLE<u32>(d + offset); };
    EXPECT_EQ(u32At(0), 0x2ABCDu);
    EXPECT_EQ(u32At(12), 1u) << "rep as a 32-bit word";
    EXPECT_EQ(u16At(22 + 3 * 10 + 8), 0x1111) << "lc of frame 3";
    EXPECT_EQ(Tessarin::LoadLE<u64>(d + 62 + 3 * 8), 0xFFFFFF8000000001) << "b1";
    EXPECT_EQ(u16At(110 + 21 * 2), 2) << "hwm ends the 22-field block";
    EXPECT_EQ(u32At(158), 0xCAFEF00Du) << "p1";
    EXPECT_EQ(u16At(316 + 36 * 2), 1) << "mod0_reserved ends the 37-field block";
    EXPECT_EQ(u16At(390 + 9 * 2), 0x55);
    EXPECT_EQ(u16At(410 + 31 * 2), 0x66);
    EXPECT_EQ(u16At(474 + 35 * 2), 0x77);
    EXPECT_EQ(u32At(546 + 4), 1u) << "input 1 latch";
    EXPECT_EQ(u32At(546 + 12), 1u) << "vectored latch";
    EXPECT_EQ(u32At(546 + 16), 1u) << "context switch latch";
    EXPECT_EQ(u32At(566), 0x12345u);

    ProcessorFixture g;
    Processor& restored = g.processor;
    Tessarin::Savestate load;
    ASSERT_TRUE(Tessarin::SavestateOpen(&load, saved.bytes.data(), static_cast<u32>(saved.bytes.size()), false));
    restored.DoSavestate(&load);
    EXPECT_FALSE(load.error);
    EXPECT_EQ(SaveProcessor(restored).bytes, saved.bytes);
}

TEST(Registers, DamagedStateIsRefusedAndBounded) {
    ProcessorFixture f;
    Processor& processor = f.processor;
    Saved saved = SaveProcessor(processor);
    u8* d = saved.bytes.data() + 32;
    Tessarin::StoreLE<u32>(d + 0, 0xFFFFFFFF); // pc
    Tessarin::StoreLE<u16>(d + 18, 9);         // bcn
    Tessarin::StoreLE<u16>(d + 20, 1);         // lp
    Tessarin::Savestate load;
    ASSERT_TRUE(Tessarin::SavestateOpen(&load, saved.bytes.data(), static_cast<u32>(saved.bytes.size()), false));
    processor.DoSavestate(&load);
    EXPECT_TRUE(load.error) << "the state is refused";
    EXPECT_LT(processor.Registers().pc, 0x40000u);
    EXPECT_LE(processor.Registers().bcn, 4);
}

} // namespace
} // namespace register_test
} // namespace DspCore
