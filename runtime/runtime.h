// The runtime's own side of the contract: guest thread contexts on fibers, the
// run loop and its entry points, resets and diagnostics. Translated code sees
// only runtime/recomp.h.
#pragma once

#include <csetjmp>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/fibers.h"
#include "runtime/recomp.h"

struct ReturnFrame {
    Tessarin::u32 pc, sp;
    bool operator==(const ReturnFrame&) const = default;
};

// An interpreter run waiting for (pc, sp); `context` lives in its host frame.
struct UnwindFrame {
    Tessarin::u32 pc, sp;
    std::jmp_buf* context;
};

// One guest thread context.
struct RecompFiber {
    HostFiber* fiber = nullptr;
    std::vector<ReturnFrame> returnFrames;
    std::vector<UnwindFrame> unwindFrames;
};

// The containers of the state block; kept apart so that translated code never
// includes them.
struct RecompContainers {
    std::unordered_map<Tessarin::u32, Tessarin::u64> interpCounts;
    std::map<std::pair<Tessarin::u32, Tessarin::u32>, RecompFiber*> parked;
    std::vector<RecompFiber*> retired;
    std::vector<RecompFiber*> all; // every record ever made, for RecompShutdown
};
RecompContainers& RecompMaps();

// Guest addresses the runtime reserves at the top of the ITCM mirror.
constexpr Tessarin::u32 kSwiWordAddress = 0x01FFFEFC;
constexpr Tessarin::u32 kTrampolineAddress = 0x01FFFF00;
constexpr Tessarin::u32 kCallReturnAddress = 0x01FFFF40;
constexpr Tessarin::u32 kBiosResetEntry = 0xFFFF06FC;
constexpr Tessarin::u32 kProgramEntry = 0x02000800;
constexpr Tessarin::u32 kHeaderEntrySlot = 0x027FFE24;
constexpr Tessarin::u32 kContextResumePc = 0x02079D4C;

constexpr Tessarin::u32 kModeUser = 0x10, kModeFiq = 0x11, kModeIrq = 0x12, kModeSvc = 0x13, kModeAbt = 0x17,
                        kModeUnd = 0x1B, kModeSys = 0x1F;

void RecompInitStatics();
void RecompBind(Tessarin::NDS* console);
// Points the runtime at a console and its ARM9 (registers, clock, IRQ line,
// fast data pages, watched signature pages); binding does it on the first
// slice, tests and benchmarks that run native code without binding call it.
void RecompAttach(Tessarin::NDS& console, Tessarin::ARMv5& cpu);
void RecompExecuteArm9(Tessarin::ARMv5* cpu);
int RecompRunUntilReturn(Tessarin::u32 targetPc, Tessarin::u32 targetSp, bool record);
int RecompRunLoop(Tessarin::u32 targetPc, Tessarin::u32 targetSp, bool untilReturn);

RecompFiber* RecompNewFiber();
void RecompFiberMain(void* param);
void RecompEnterIrq();
void RecompHaltWait(bool enterFromNative);
void RecompPushReturnFrame(Tessarin::u32 contextAddress);
int RecompEnterIrqFromHook();
// Exception tracking after one interpreted instruction; 1 when the run loop
// must return 1 (its fiber was resumed away from its return point).
int RecompTrackException(Tessarin::u32 oldCpsr, Tessarin::u32 instruction, Tessarin::u32 targetPc,
                         Tessarin::u32 targetSp, bool untilReturn);

// MOVS PC / SUBS PC, LR and LDM ..., PC with the S bit: the instructions that
// return from an exception.
bool RecompIsExceptionReturn(Tessarin::u32 instruction);

void RecompParkForArm7Reboot();
[[noreturn]] void RecompSoftReset();
void RecompQuickload();

// Frees every fiber and clears the state block; the execute hook is removed.
// For the host's shutdown and for tests that build several consoles.
void RecompShutdown();

// The six enhancement flags as consecutive u32 words (the front end passes its
// settings block's any_starter field); null: all off.
void RecompSetEnhancementFlags(const Tessarin::u32* flags);

// Diagnostics.
void RecompPrintStatus(std::FILE* stream);
void RecompPrintArm7State(std::FILE* stream);
void RecompPrintNativeRing();
// The log line of the fatal error ending the program (bad jump, unsupported
// instruction), for the abort report; null while there is none.
const char* RecompFatalReason();
void RecompSetWriteWatch(Tessarin::u32 start, Tessarin::u32 end);
void RecompRecordNative(Tessarin::u32 address);
// The calling thread runs the game; a status dump from any other thread (the
// watchdog) leaves out the interpretation counts, which only that thread may walk.
void RecompMarkEmulationThread();
void RecompMeasureStack();
void RecompLogNativeEnter(Tessarin::u32 address);
void RecompLogInterpCall(Tessarin::u32 target);
void RecompLogThreadSwitch(Tessarin::u32 pc, Tessarin::u32 sp, bool parked);

// The ARM9's current instruction address: R15 + 2T - 4.
inline Tessarin::u32 RecompCurrentPc(const Tessarin::u32* regs, Tessarin::u32 cpsr) {
    return regs[15] + 2 * ((cpsr >> 5) & 1) - 4;
}
