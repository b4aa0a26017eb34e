// The end-to-end guest: a mini kernel with three threads switched from its IRQ
// handler, SWIs, a jump table, calls through a table, a longjmp two frames out
// and a soft reset. Run once by the core's interpreter alone and once through
// the runtime with hand-written natives: memory and registers must end alike.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "e2e_guest_symbols.h"
#include "registry_manifest.h"
#include "test_console.h"

extern const unsigned char kGuest_e2e_guest[];
extern const std::size_t kGuest_e2e_guest_size;
extern const unsigned char kGuest_e2e_bios[];
extern const std::size_t kGuest_e2e_bios_size;

namespace e2e_test {
namespace {

using namespace fentest;

// The test console with the guest program and its BIOS loaded.
class GuestConsole : public TestConsole {
public:
    void Boot() {
        Reset();
        Load(0x02000800, {kGuest_e2e_guest, kGuest_e2e_guest_size});
        Load(0xFFFF0000, {kGuest_e2e_bios, kGuest_e2e_bios_size});
        arm9.JumpTo(0x02000800, false);
    }
    bool Finished() { return Peek32(kGuest_done_flag) == 1 && arm9.halted; }
};

struct GuestResult {
    std::vector<u8> ram;
    std::map<std::string, u32> regs;
    int slices = 0;
};

GuestResult Snapshot(GuestConsole& nds, int slices) {
    GuestResult r;
    r.ram.assign(nds.mainRam, nds.mainRam + 0x400000);
    const ARMv5& cpu = nds.arm9;
    for (int i = 0; i < 16; i++) r.regs["R" + std::to_string(i)] = cpu.R[i];
    r.regs["CPSR"] = cpu.CPSR;
    for (int i = 0; i < 8; i++) r.regs["FIQ" + std::to_string(i)] = cpu.R_FIQ[i];
    for (int i = 0; i < 3; i++) {
        r.regs["SVC" + std::to_string(i)] = cpu.R_SVC[i];
        r.regs["IRQ" + std::to_string(i)] = cpu.R_IRQ[i];
        r.regs["ABT" + std::to_string(i)] = cpu.R_ABT[i];
        r.regs["UND" + std::to_string(i)] = cpu.R_UND[i];
    }
    r.slices = slices;
    return r;
}

constexpr int kMaxSlices = 200000;

GuestResult RunInterpreted() {
    auto nds = std::make_unique<GuestConsole>();
    arm9ExecuteHook = nullptr;
    nds->Boot();
    int slices = 0;
    while (!nds->Finished() && slices < kMaxSlices) {
        nds->arm9Target += 64;
        nds->arm9.Execute();
        slices++;
    }
    EXPECT_TRUE(nds->Finished()) << "interpreted run did not finish";
    return Snapshot(*nds, slices);
}

GuestResult RunWithNatives(std::unique_ptr<GuestConsole>& nds) {
    nds = std::make_unique<GuestConsole>();
    nds->Boot();
    RecompUseRegistryTable({});
    RecompBind(nds.get());
    recomp.trace = true;
    testing::internal::CaptureStderr();
    int slices = 0;
    while (!nds->Finished() && slices < kMaxSlices) {
        nds->arm9Target += 64;
        nds->arm9.Execute();
        slices++;
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(nds->Finished()) << "run with natives did not finish\n" << log.substr(0, 4000);
    recomp.trace = false;
    EXPECT_NE(log.find("[recomp] soft reset -> restarting game code at 02000800"), std::string::npos) << log;
    // One of each traced event, in its exact form.
    char line[160];
    std::snprintf(line, sizeof line, "[recomp] native %08X enter sp=023F8000 lr=", kGuest_kernel_main);
    EXPECT_NE(log.find(line), std::string::npos);
    std::snprintf(line, sizeof line, "[recomp] interp call %08X lr=", kGuest_kernel_init);
    EXPECT_NE(log.find(line), std::string::npos);
    std::snprintf(line, sizeof line, "[recomp] divert to %08X (frame returns to ", kGuest_catch_resume);
    EXPECT_NE(log.find(line), std::string::npos);
    EXPECT_NE(log.find("[recomp] irq IF=00000001 IE=00000001 sp="), std::string::npos);
    EXPECT_NE(log.find("[recomp] swi 9 r0="), std::string::npos);
    EXPECT_NE(log.find(" (new fiber)\n"), std::string::npos);
    EXPECT_NE(log.find(" (parked fiber)\n"), std::string::npos);
    std::snprintf(line, sizeof line, "[post-reset] native %08X sp=", kGuest_sum_words);
    EXPECT_NE(log.find(line), std::string::npos);
    EXPECT_NE(log.find("[recomp] fresh fiber running after reset ("), std::string::npos);
    // The flags answer came back through the interpreter too; the entries inside
    // routines and on pool words ran as natives.
    std::snprintf(line, sizeof line, "[recomp] interp call %08X lr=", kGuest_cmp_words);
    EXPECT_NE(log.find(line), std::string::npos);
    for (u32 native : {kGuest_clamp_mid, kGuest_pool_code, kGuest_sum_va, kGuest_thread_exit}) {
        std::snprintf(line, sizeof line, "[recomp] interp call %08X lr=", native);
        EXPECT_EQ(log.find(line), std::string::npos) << line;
    }
    return Snapshot(*nds, slices);
}

class EndToEnd : public RuntimeTest {};

TEST_F(EndToEnd, NativesEndInTheSameStateAsTheInterpreter) {
    FEN_REQUIRE_INTERPRETER();
    const GuestResult oracle = RunInterpreted();
    std::unique_ptr<GuestConsole> native;
    const GuestResult result = RunWithNatives(native);

    // The program itself did what it is for.
    auto word = [&](const GuestResult& r, u32 address) {
        u32 v;
        std::memcpy(&v, &r.ram[address & 0x3FFFFF], 4);
        return v;
    };
    EXPECT_EQ(word(oracle, kGuest_boot_count), 1u);
    EXPECT_EQ(word(oracle, kGuest_unwind_result), 0x42u);
    EXPECT_GT(word(oracle, kGuest_irq_count), 10u);
    EXPECT_NE(word(oracle, kGuest_final_sum), 0u);

    // The kit's patterns: stack words, the variadic walk, flags, 64-bit pair,
    // interworking, entries inside routines, veneer, bounded jump table.
    u32 walk = 0;
    for (u32 v : {3u, 5u, 0x80000001u, 16u, 25u, 36u, 49u, 64u, 81u, 100u}) walk = v ^ (walk >> 27 | walk << 5);
    const s64 product = static_cast<s64>(static_cast<s32>(0x80000001u)) * -16;
    const u32 kit[16] = {100,
                         walk,
                         0xC03, // lower: C clear; equal: C, Z; higher: C and HI
                         9,     // r1 + r2 + r3 as the comparison left them
                         static_cast<u32>(static_cast<u64>(product) >> 16),
                         static_cast<u32>(static_cast<u64>(product) >> 32),
                         0x10000 + 100 + 1,
                         0x20000 + 200,
                         7,
                         0xE3A00007, // the pool word is MOV R0, #7
                         0x30000 + 100,
                         0x40000 + 50,
                         0x10,
                         0x20,
                         0x30,
                         0xFFFFFFFF};
    for (u32 i = 0; i < 16; i++) EXPECT_EQ(word(oracle, kGuest_kit_results + 4 * i), kit[i]) << "kit result " << i;

    EXPECT_EQ(result.regs, oracle.regs);
    size_t differences = 0, first = 0;
    for (size_t i = 0; i < oracle.ram.size(); i++)
        if (oracle.ram[i] != result.ram[i] && differences++ == 0) first = i;
    EXPECT_EQ(differences, 0u) << "first at " << std::hex << 0x02000000 + first;

    const RecompCounters& c = recomp.counters;
    EXPECT_GT(c.nativeCalls, 20u);
    EXPECT_GT(c.threadSwitches, 10u);
    EXPECT_GE(c.fibers, 4u); // the first, threads A and B, and the one after the reset
    EXPECT_GT(c.irqsFromNative, 10u);
    EXPECT_EQ(c.diverts, 1u);
    EXPECT_EQ(c.guestUnwinds, 1u);
    EXPECT_EQ(c.resets, 1u);
    EXPECT_GT(c.fallbacks, 0u);
}

TEST(LinkedRegistry, EveryWrittenRowIsLinked) {
    std::map<int, int> linked;
    for (const RegistryEntry& e : RecompLinkedRegistry()) linked[e.overlay]++;
    std::map<int, int> written;
    for (const RegistryManifestRow& row : kRegistryManifest) written[row.overlay] += row.rows;
    EXPECT_EQ(linked, written);
    EXPECT_EQ(written[11], 2);
    EXPECT_EQ(written[29], 1);
}

} // namespace
} // namespace e2e_test
