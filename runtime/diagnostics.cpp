// Status dumps, tracing, the post-reset burst and the write watch. Every line
// goes to the standard error stream, which is the program's log file.
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/nds.h"
#include "runtime/runtime.h"

using namespace Tessarin;

namespace {

// The thread that runs the game code; only it may walk the interpretation
// counts, which it changes while it runs.
std::atomic<std::thread::id> emulationThread{};

u32 RingWord(int newestBack) {
    return recomp.nativeRing[static_cast<u32>(recomp.nativeRingIndex - newestBack) & 255];
}

// The line of the fatal error that is ending the program, kept for the abort
// report.
char fatalReason[256];

[[gnu::format(printf, 1, 2)]] void NoteFatal(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(fatalReason, sizeof fatalReason, format, args);
    va_end(args);
    std::fprintf(stderr, "%s\n", fatalReason);
}

} // namespace

const char* RecompFatalReason() { return fatalReason[0] ? fatalReason : nullptr; }

void RecompBadJump(u32 target, u32 routine, const char* body, const char* source) {
    // The routine's body is the function "<name>_body".
    std::string_view name = body ? body : "";
    if (name.ends_with("_body")) name.remove_suffix(5);
    if (name.empty()) name = "?";
    if (routine)
        NoteFatal("[recomp] bad jump %08X from %s in %.*s at %08X", target, source ? source : "?",
                  static_cast<int>(name.size()), name.data(), routine);
    else
        NoteFatal("[recomp] bad jump %08X", target);
    RecompPrintNativeRing();
    std::abort();
}

void RecompUnsupported(u32 address, u32 word) {
    NoteFatal("[recomp] unsupported %08X at %08X", word, address);
    std::abort();
}

void RecompMarkEmulationThread() { emulationThread.store(std::this_thread::get_id(), std::memory_order_relaxed); }

void RecompRecordNative(u32 address) {
    recomp.nativeRing[static_cast<u32>(recomp.nativeRingIndex) & 255] = address;
    recomp.nativeRingIndex = static_cast<s32>((static_cast<u32>(recomp.nativeRingIndex) + 1) & 255);
}

void RecompMeasureStack() {
    int marker = 0;
    const std::uintptr_t base = HostFiberStackBase();
    const std::uintptr_t here = reinterpret_cast<std::uintptr_t>(&marker);
    if (!base || here > base) return;
    const u64 depth = base - here;
    if (depth > recomp.counters.deepestStack && depth < 0x4000000) recomp.counters.deepestStack = depth;
}

void RecompLogNativeEnter(u32 address) {
    const ARMv5& cpu = *recomp.arm9;
    if (recomp.postResetLines > 0) {
        recomp.postResetLines--;
        std::fprintf(stderr, "[post-reset] native %08X sp=%08X lr=%08X cpsr=%08X\n", address, cpu.R[13], cpu.R[14],
                     cpu.CPSR);
    }
    if (recomp.trace)
        std::fprintf(stderr, "[recomp] native %08X enter sp=%08X lr=%08X cpsr=%08X\n", address, cpu.R[13], cpu.R[14],
                     cpu.CPSR);
}

void RecompLogInterpCall(u32 target) {
    const u32 lr = recomp.arm9->R[14];
    if (recomp.postResetLines > 0) {
        recomp.postResetLines--;
        std::fprintf(stderr, "[post-reset] interp call %08X lr=%08X\n", target, lr);
    }
    if (recomp.trace) std::fprintf(stderr, "[recomp] interp call %08X lr=%08X\n", target, lr);
}

void RecompLogThreadSwitch(u32 pc, u32 sp, bool parked) {
    if (recomp.trace || recomp.postResetLines > 0)
        std::fprintf(stderr, "[recomp] thread switch -> pc %08X sp %08X (%s)\n", pc, sp,
                     parked ? "parked fiber" : "new fiber");
}

void RecompPrintArm7State(std::FILE* stream) {
    NDS* nds = recomp.console;
    if (!nds) return;
    std::fprintf(stream,
                 "ARM7 pc=%08X cpsr=%08X halted=%d | IPCSYNC9=%04X IPCSYNC7=%04X | ARM7 IME=%d IE=%08X IF=%08X\n",
                 nds->arm7.R[15], nds->arm7.CPSR, nds->arm7.halted, nds->ARM9Read16(0x04000180),
                 nds->ARM7Read16(0x04000180), static_cast<int>(nds->IME[1]), nds->IE[1], nds->IF[1]);
}

void RecompPrintStatus(std::FILE* stream) {
    RecompPrintArm7State(stream);
    std::fputs("ring:", stream);
    for (int k = 24; k > 0; k--) std::fprintf(stream, " %08X", RingWord(k));
    const ARMv5* cpu = recomp.arm9;
    const NDS* nds = recomp.console;
    if (cpu && nds)
        std::fprintf(stream, "\nARM9 R15=%08X CPSR=%08X Halted=%d IME=%d IE=%08X IF=%08X\n", cpu->R[15], cpu->CPSR,
                     cpu->halted, static_cast<int>(nds->IME[0]), nds->IE[0], nds->IF[0]);
    else
        std::fprintf(stream, "\nARM9 R15=%08X CPSR=%08X Halted=%d IME=%d IE=%08X IF=%08X\n", 0u, 0u, 0, 0, 0u, 0u);
    const RecompCounters& c = recomp.counters;
    std::fprintf(stream,
                 "native calls %llu, interpreted steps %llu, fallbacks %llu, diverts %llu, fibers %llu, thread "
                 "switches %llu, parked %zu, resets %llu\n",
                 static_cast<unsigned long long>(c.nativeCalls), static_cast<unsigned long long>(c.interpretedSteps),
                 static_cast<unsigned long long>(c.fallbacks), static_cast<unsigned long long>(c.diverts),
                 static_cast<unsigned long long>(c.fibers), static_cast<unsigned long long>(c.threadSwitches),
                 static_cast<size_t>(recomp.parkedCount), static_cast<unsigned long long>(c.resets));
    std::fprintf(stream, "host stack: deepest %zu KB on a game fiber since last report, guest unwinds %llu\n",
                 static_cast<size_t>(c.deepestStack / 1024), static_cast<unsigned long long>(c.guestUnwinds));
    recomp.counters.deepestStack = 0;
    if (!recomp.trace) return;
    const std::thread::id owner = emulationThread.load(std::memory_order_relaxed);
    if (owner != std::thread::id{} && owner != std::this_thread::get_id()) return;
    std::vector<std::pair<u64, u32>> counts;
    for (const auto& [address, count] : RecompMaps().interpCounts) counts.emplace_back(count, address);
    std::sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a > b; });
    for (size_t i = 0; i < counts.size() && i < 25; i++)
        std::fprintf(stream, "  interp %08X x%llu\n", counts[i].second,
                     static_cast<unsigned long long>(counts[i].first));
}

void RecompPrintNativeRing() {
    std::fputs("[recomp] last native functions:\n", stderr);
    for (int k = 40, n = 0; k > 0; k--) {
        std::fprintf(stderr, " %08X", RingWord(k));
        if (++n % 8 == 0) std::fputc('\n', stderr);
    }
}

void RecompSetWriteWatch(u32 start, u32 end) {
    recomp.watchStart = start;
    recomp.watchEnd = end;
    // The watched range takes the slow stores, which report to the watch.
    if (recomp.arm9) recomp.arm9->SetSlowWrites(start, end);
}

void RecompWriteWatch(u32 address, u32 value) {
    if (address < recomp.watchStart || address >= recomp.watchEnd || recomp.watchCount >= 400) return;
    recomp.watchCount++;
    std::fprintf(stderr, "W %08X=%08X lr=%08X ring:", address, value, recomp.regs ? recomp.regs[14] : 0u);
    for (int k = 8; k > 0; k--) std::fprintf(stderr, " %08X", RingWord(k));
    std::fputc('\n', stderr);
}
