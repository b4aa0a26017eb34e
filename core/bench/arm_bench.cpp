// Interpreter throughput: a loop of ALU operations, a load, a store and a
// taken branch, run by the execute loops of both CPUs from main RAM, on the
// flat test console and on the console's own buses. Reported as guest
// instructions per second.
#include <benchmark/benchmark.h>

#include "core/tests/arm_test_console.h"

namespace {

using namespace ArmTest;

constexpr u32 kCode = kRamBase + 0x1000;
constexpr u32 kData = kRamBase + 0x8000;
constexpr u32 kLoopInstructions = 8;

// loop: add r0, r0, #1; ldr r2, [r1]; eor r3, r3, r2; str r3, [r1, #4];
//       orr r5, r5, r0, lsl #2; subs r4, r4, #1; movne r6, r4; bne loop
constexpr u32 kArmLoop[] = {0xE2800001, 0xE5912000, 0xE0233002, 0xE5813004,
                            0xE1855100, 0xE2544001, 0x11A06004, 0x1AFFFFF7};
// loop: adds r0, #1; ldr r2, [r1]; eors r3, r2; str r3, [r1, #4];
//       lsls r5, r0, #2; subs r4, #1; mov r6, r4; bne loop
constexpr u16 kThumbLoop[] = {0x3001, 0x680A, 0x4053, 0x604B, 0x0085, 0x3C01, 0x1C26, 0xD1F7};
// The flag arithmetic and the barrel shifter with varying counts:
// loop: adds r0, r0, #1; adcs r2, r2, r3, lsl r5; sbcs r3, r3, r2, ror #7;
//       movs r6, r2, asr r5; rsbs r7, r6, r0, lsr #32; eors r5, r5, r3, rrx;
//       subs r4, r4, #1; bne loop
constexpr u32 kArmAluLoop[] = {0xE2900001, 0xE0B22513, 0xE0D333E2, 0xE1B06552,
                               0xE0767020, 0xE0355063, 0xE2544001, 0x1AFFFFF7};
// loop: adds r0, #1; adcs r2, r3; lsls r3, r5; sbcs r3, r2; rors r5, r2;
//       asrs r6, r2, #32; subs r4, #1; bne loop
constexpr u16 kThumbAluLoop[] = {0x3001, 0x415A, 0x40AB, 0x4193, 0x41D5, 0x1016, 0x3C01, 0xD1F7};

std::unique_ptr<TestConsole> Prepare(int num, bool thumb, bool alu) {
    auto con = MakeConsole();
    // One-cycle buses everywhere (doubled by the ARM9 clock shift).
    for (auto& entry : con->arm9MemTimings) std::memset(entry, 1, sizeof(entry));
    con->arm9.UpdateRegionTimings(0, kPageCount);
    if (thumb) {
        const u16* loop = alu ? kThumbAluLoop : kThumbLoop;
        for (u32 i = 0; i < kLoopInstructions; i++) con->Store<u16>(kCode + 2 * i, loop[i]);
    } else {
        const u32* loop = alu ? kArmAluLoop : kArmLoop;
        for (u32 i = 0; i < kLoopInstructions; i++) con->Store<u32>(kCode + 4 * i, loop[i]);
    }
    ARM& cpu = Cpu(*con, num);
    cpu.R[1] = kData;
    cpu.R[4] = 0x7FFFFFFF;
    if (num == 0)
        con->arm9.JumpTo(kCode | thumb);
    else
        con->arm7.JumpTo(kCode | thumb);
    return con;
}

void RunLoop(benchmark::State& state, int num, bool thumb, bool alu = false) {
    auto con = Prepare(num, thumb, alu);
    ARM& cpu = Cpu(*con, num);
    u32 start = cpu.R[0];
    for (auto _ : state) {
        if (num == 0) {
            con->arm9Target = con->arm9Timestamp + 100000;
            con->arm9.Execute();
        } else {
            con->arm7Target = con->arm7Timestamp + 100000;
            con->arm7.Execute();
        }
    }
    u64 instructions = u64(cpu.R[0] - start) * kLoopInstructions;
    state.SetItemsProcessed(s64(instructions));
    state.counters["guest_MIPS"] = benchmark::Counter(double(instructions) / 1e6, benchmark::Counter::kIsRate);
}

// The same loop over the console's real memory map and default timings.
void RunLoopOnConsoleBus(benchmark::State& state, int num) {
    NdsArgs args;
    args.arm9Bios.assign(kArm9BiosSize, 0);
    args.arm7Bios.assign(kArm7BiosSize, 0);
    auto con = std::make_unique<NDS>(std::move(args));
    con->Reset();
    for (u32 i = 0; i < std::size(kArmLoop); i++) {
        if (num == 0)
            con->ARM9Write32(kCode + 4 * i, kArmLoop[i]);
        else
            con->ARM7Write32(kCode + 4 * i, kArmLoop[i]);
    }
    ARM& cpu = num == 0 ? static_cast<ARM&>(con->arm9) : static_cast<ARM&>(con->arm7);
    cpu.R[1] = kData;
    cpu.R[4] = 0x7FFFFFFF;
    cpu.JumpTo(kCode);
    u32 start = cpu.R[0];
    for (auto _ : state) {
        if (num == 0) {
            con->arm9Target = con->arm9Timestamp + 100000;
            con->arm9.Execute();
        } else {
            con->arm7Target = con->arm7Timestamp + 100000;
            con->arm7.Execute();
        }
    }
    u64 instructions = u64(cpu.R[0] - start) * kLoopInstructions;
    state.SetItemsProcessed(s64(instructions));
}

void BM_Arm9ArmLoopConsoleBus(benchmark::State& state) { RunLoopOnConsoleBus(state, 0); }
void BM_Arm7ArmLoopConsoleBus(benchmark::State& state) { RunLoopOnConsoleBus(state, 1); }
BENCHMARK(BM_Arm9ArmLoopConsoleBus);
BENCHMARK(BM_Arm7ArmLoopConsoleBus);

void BM_Arm9ArmLoop(benchmark::State& state) { RunLoop(state, 0, false); }
void BM_Arm9ThumbLoop(benchmark::State& state) { RunLoop(state, 0, true); }
void BM_Arm7ArmLoop(benchmark::State& state) { RunLoop(state, 1, false); }
void BM_Arm7ThumbLoop(benchmark::State& state) { RunLoop(state, 1, true); }
void BM_Arm9ArmAluLoop(benchmark::State& state) { RunLoop(state, 0, false, true); }
void BM_Arm9ThumbAluLoop(benchmark::State& state) { RunLoop(state, 0, true, true); }

BENCHMARK(BM_Arm9ArmLoop);
BENCHMARK(BM_Arm9ThumbLoop);
BENCHMARK(BM_Arm7ArmLoop);
BENCHMARK(BM_Arm7ThumbLoop);
BENCHMARK(BM_Arm9ArmAluLoop);
BENCHMARK(BM_Arm9ThumbAluLoop);

} // namespace
