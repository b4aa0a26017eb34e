// The runtime under the console's own frame loop: the execute hook, slice
// targets from the scheduler, and the IRQ line raised by the vertical blank.
#include <gtest/gtest.h>

#include "runtime/kit.h"
#include "test_console.h"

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

} // namespace
