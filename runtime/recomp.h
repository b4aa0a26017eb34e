// The contract between translated game code and the runtime: the global state
// block, the registry row, and every entry point translated code calls. This
// header is included (through runtime/kit.h) by every translated function, so it
// stays free of heavy includes.
#pragma once

#include "core/arm/fast_pages.h"
#include "core/types.h"

namespace Tessarin {
class NDS;
class ARMv5;
} // namespace Tessarin

struct HostFiber;
struct RecompFiber;

using RecompNative = void (*)();

// One row of the table of translated and hand-written functions.
struct RegistryEntry {
    Tessarin::u32 address; // first instruction, Thumb bit clear
    Tessarin::u8 thumb;
    Tessarin::u8 overlay;          // 0xFF: main program and ITCM
    Tessarin::u16 enhancementMask; // bit n < 6: refused while enhancement n is on; bit 15: fen::kInsideEntry
    Tessarin::u64 firstCode;       // first instruction word (low half); 0: not checked
    RecompNative native;
};
static_assert(sizeof(RegistryEntry) == 24);

constexpr Tessarin::u8 kMainProgram = 0xFF;

struct RecompSwiRecord {
    Tessarin::u32 number, lr, sp;
};

struct RecompUnwindBookkeeping {
    bool disabled;
    Tessarin::u32 lastPc, lastSp;
    Tessarin::u64 stepsAtLast;
    Tessarin::s32 repeat;
};

struct RecompCounters {
    Tessarin::u64 nativeCalls, interpretedSteps, fallbacks, diverts, fibers, threadSwitches, resets, guestUnwinds;
    Tessarin::u64 deepestStack;   // bytes, cleared by each status dump
    Tessarin::u64 irqsFromNative; // interrupts entered from native code (not in the status dump)
};

// Where the runtime points the fast pages while no ARM9 is attached.
inline const Tessarin::Arm9FastPages* const recompNoFastPages = &Tessarin::noFastPages;

// The runtime's global block. The fields translated code touches come first.
struct RecompState {
    // The ARM9's fast data pages of its current mode (its `fastPages` field),
    // which the kit's loads and stores try before the data operations.
    const Tessarin::Arm9FastPages* const* fastPages = &recompNoFastPages;
    Tessarin::u32* regs; // R0..R15 of the ARM9
    // The condition flags while native code runs (a routine body keeps its
    // own and writes them here at its sync points).
    bool N, Z, C, V;
    Tessarin::u32 nextPc;        // where control left the last native function (bit 0: Thumb)
    Tessarin::u64* timestamp;    // the console's ARM9 timestamp
    Tessarin::u64* target;       // the console's ARM9 target
    Tessarin::u8* irq;           // the ARM9's IRQ line byte
    Tessarin::u32 coprocAddress; // address of the coprocessor instruction being carried out
    // The six enhancement flags (any_starter .. team_exp) as consecutive u32
    // words of the front end's settings block; null while none is installed.
    const Tessarin::u32* enhancements;
    // Direct calls by name go through the registry instead (test builds plant
    // doubles there).
    bool directCallsViaRegistry;

    Tessarin::u32 nativeRing[256];
    Tessarin::s32 nativeRingIndex;
    bool trace;
    bool noUnwind;
    bool bound;
    bool resetSeen;
    Tessarin::s32 postResetLines;
    HostFiber* mainFiber;
    RecompFiber* currentFiber;
    Tessarin::u64 parkedCount;
    RecompCounters counters;
    Tessarin::ARMv5* arm9;
    Tessarin::NDS* console;
    RecompSwiRecord swiRing[16];
    Tessarin::u32 swiCount;
    Tessarin::u32 haltReturnAddress;
    RecompUnwindBookkeeping unwind;
    Tessarin::u32 watchStart, watchEnd;
    Tessarin::s32 watchCount;
};

extern RecompState recomp;

// Flags between the four words and CPSR bits 28-31.
inline void RecompMergeFlags(Tessarin::u32& cpsr) {
    cpsr = (cpsr & 0x0FFFFFFFu) | recomp.N << 31 | recomp.Z << 30 | recomp.C << 29 | recomp.V << 28;
}
inline void RecompSplitFlags(Tessarin::u32 cpsr) {
    recomp.N = cpsr >> 31;
    recomp.Z = (cpsr >> 30) & 1;
    recomp.C = (cpsr >> 29) & 1;
    recomp.V = (cpsr >> 28) & 1;
}

// Entry points of translated code.
void RecompYield();
Tessarin::u32 RecompRead8(Tessarin::u32 address);
Tessarin::u32 RecompRead16(Tessarin::u32 address);
Tessarin::u32 RecompRead32(Tessarin::u32 address);
void RecompWrite8(Tessarin::u32 address, Tessarin::u32 value);
void RecompWrite16(Tessarin::u32 address, Tessarin::u32 value);
void RecompWrite32(Tessarin::u32 address, Tessarin::u32 value);
void RecompDivert(Tessarin::u32 expectedReturn, Tessarin::u32 entrySp);
void RecompCallAddress(Tessarin::u32 target);
void RecompCallAddressThunk(Tessarin::u32 target);
void RecompJumpAddress(Tessarin::u32 target);
void RecompInterpCall(Tessarin::u32 target);
void RecompInterpCallThunk(Tessarin::u32 target);
void RecompSwi(Tessarin::u32 number);
Tessarin::u32 RecompReadPsr(Tessarin::u32 spsr);
void RecompWritePsr(Tessarin::u32 spsr, Tessarin::u32 fields, Tessarin::u32 value);
Tessarin::u32 RecompCoprocRead(Tessarin::u32 cp, Tessarin::u32 op1, Tessarin::u32 crn, Tessarin::u32 crm,
                               Tessarin::u32 op2);
void RecompCoprocWrite(Tessarin::u32 cp, Tessarin::u32 op1, Tessarin::u32 crn, Tessarin::u32 crm, Tessarin::u32 op2,
                       Tessarin::u32 value);
Tessarin::u32 RecompQAdd(Tessarin::u32 a, Tessarin::u32 b);
Tessarin::u32 RecompQSub(Tessarin::u32 a, Tessarin::u32 b);
Tessarin::u32 RecompQDAdd(Tessarin::u32 a, Tessarin::u32 b);
Tessarin::u32 RecompQDSub(Tessarin::u32 a, Tessarin::u32 b);
inline Tessarin::u32 RecompMlaAdd(Tessarin::u32 a, Tessarin::u32 b) { return a + b; }
// A computed jump whose value no case takes: logs the value and, from a
// routine body (FEN_BAD_JUMP), the routine's address, its body's function name
// and the expression the value came from; then the native ring, and aborts.
[[noreturn]] void RecompBadJump(Tessarin::u32 target, Tessarin::u32 routine = 0, const char* body = nullptr,
                                const char* source = nullptr);
[[noreturn]] void RecompUnsupported(Tessarin::u32 address, Tessarin::u32 word);
void RecompRestoreSpsrUnsupported();
void RecompWriteWatch(Tessarin::u32 address, Tessarin::u32 value);

// Registry.
const RegistryEntry* RecompLookupNative(Tessarin::u32 address);
bool RecompOverlayLoaded(Tessarin::u32 overlay);
bool RecompIsBound();
