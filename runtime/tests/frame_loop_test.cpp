// The runtime under the console's own frame loop: the execute hook, slice
// targets from the scheduler, and the IRQ line raised by the vertical blank.
#include <gtest/gtest.h>

#include "runtime/kit.h"
#include "test_console.h"

namespace frame_loop_test {
namespace {

using namespace fentest;

constexpr u32 kSpin = 0x02000800;
constexpr u32 kCounter = 0x02002000;

// Counts blocks for ever; every pass charges 40 cycles.
void SpinNative() {
    for (;;) {
        fen::Cycles(40);
        RecompWrite32(kCounter, RecompRead32(kCounter) + 1);
    }
}

TEST(FrameLoop, NativeCodeRunsWholeFramesUnderTheScheduler) {
    FEN_REQUIRE_INTERPRETER();
    RecompShutdown();
    auto nds = std::make_unique<NDS>(NdsArgs{});
    nds->Reset();
    nds->arm9.CPSR = 0xDF;
    nds->arm9.JumpTo(kSpin, false);
    const RegistryEntry rows[] = {{kSpin, 0, kMainProgram, 0, 0, SpinNative}};
    RecompUseRegistryTable(rows);
    RecompBind(nds.get());
    nds->Start();
    for (int i = 0; i < 3; i++) nds->RunFrame();
    u32 count = 0;
    nds->arm9.DataRead32(kCounter, &count);
    // Three frames of 560,190 system cycles, twice that many ARM9 cycles.
    const u64 expected = 3ull * 560190 * 2 / 40;
    EXPECT_GT(count, expected * 9 / 10);
    EXPECT_LT(count, expected * 11 / 10);
    EXPECT_EQ(recomp.counters.nativeCalls, 1u);
    RecompShutdown();
    RecompUseRegistryTable({});
}

constexpr u32 kDmaSource = 0x02003000, kDmaDest = 0x02004000, kSeen = 0x02005000;

// Starts an immediate 32-bit DMA of 16 words on channel 0, then reads the last
// destination word at once, as game code that waits on nothing would.
void DmaThenReadNative() {
    fen::Cycles(4);
    RecompWrite32(0x040000B0, kDmaSource);
    RecompWrite32(0x040000B4, kDmaDest);
    RecompWrite32(0x040000B8, 0x84000000u | 16);
    RecompWrite32(kSeen, RecompRead32(kDmaDest + 15 * 4));
    for (;;) fen::Cycles(64);
}

TEST(FrameLoop, AStoreThatStartsADmaTakesNativeCodeOffTheBus) {
    FEN_REQUIRE_INTERPRETER();
    RecompShutdown();
    auto nds = std::make_unique<NDS>(NdsArgs{});
    nds->Reset();
    nds->arm9.CPSR = 0xDF;
    for (u32 i = 0; i < 16; i++) nds->arm9.DataWrite32(kDmaSource + 4 * i, 0xA5A50000 + i);
    nds->arm9.JumpTo(kSpin, false);
    const RegistryEntry rows[] = {{kSpin, 0, kMainProgram, 0, 0, DmaThenReadNative}};
    RecompUseRegistryTable(rows);
    RecompBind(nds.get());
    nds->Start();
    nds->RunFrame();
    u32 seen = 0;
    nds->arm9.DataRead32(kSeen, &seen);
    EXPECT_EQ(seen, 0xA5A5000Fu) << "the transfer ran before the next access";
    RecompShutdown();
    RecompUseRegistryTable({});
}

} // namespace
} // namespace frame_loop_test
