// The C library's division and 64-bit arithmetic routines, and the wrapper of
// the system library's context save. The game divides by zero in places and
// relies on the library's answers (quotient 0, remainder or dividend kept), so
// those are reproduced rather than trapped.
#include "runtime/hooks/hooks.h"
#include "runtime/runtime.h"

using namespace fen;

FEN_ROUTINE(SysContextSave, 0x02079D08, kMainProgram, 0);

namespace {

using alu::Pair;
void SetPair(u32* r, u64 v) {
    r[0] = static_cast<u32>(v);
    r[1] = static_cast<u32>(v >> 32);
}
} // namespace

void HookDivS32() {
    u32* const r = recomp.regs;
    u32 rem;
    r[0] = DivS32(r[0], r[1], &rem);
    r[1] = rem;
    ReturnToLr();
}

void HookDivU32() {
    u32* const r = recomp.regs;
    u32 rem;
    r[0] = DivU32(r[0], r[1], &rem);
    r[1] = rem;
    ReturnToLr();
}

void HookDivU32B() { HookDivU32(); }

void HookModS64() {
    u32* const r = recomp.regs;
    const u64 n = Pair(r[0], r[1]), d = Pair(r[2], r[3]);
    if (d == ~0ull)
        SetPair(r, 0);
    else if (d != 0)
        SetPair(r, static_cast<u64>(static_cast<s64>(n) % static_cast<s64>(d)));
    ReturnToLr();
}

void HookDivS64() {
    u32* const r = recomp.regs;
    const u64 n = Pair(r[0], r[1]), d = Pair(r[2], r[3]);
    if (d == ~0ull)
        SetPair(r, 0 - n); // negation modulo 2^64: the most negative dividend stays
    else if (d != 0)
        SetPair(r, static_cast<u64>(static_cast<s64>(n) / static_cast<s64>(d)));
    ReturnToLr();
}

void HookDivU64() {
    u32* const r = recomp.regs;
    const u64 n = Pair(r[0], r[1]), d = Pair(r[2], r[3]);
    if (d != 0) SetPair(r, n / d);
    ReturnToLr();
}

void HookModU64() {
    u32* const r = recomp.regs;
    const u64 n = Pair(r[0], r[1]), d = Pair(r[2], r[3]);
    if (d != 0) SetPair(r, n % d);
    ReturnToLr();
}

void HookMul64() {
    u32* const r = recomp.regs;
    SetPair(r, Pair(r[0], r[1]) * Pair(r[2], r[3]));
    ReturnToLr();
}

// The saved context resumes inside the routine when the guest loads it later;
// the return frame lets the run loop find this fiber's native chain again.
void HookContextSwitch() {
    u32* const r = recomp.regs;
    const u32 record = r[0];
    RecompCallWrapped(SysContextSave, SysContextSave_routine.address);
    RecompPushReturnFrame(record);
}

FEN_REGISTER(HookDivS32, 0x0208FEA4, kMainProgram, 0, 0, 0);
FEN_REGISTER(HookDivU32, 0x020900B0, kMainProgram, 0, 0, 0);
FEN_REGISTER(HookDivU32B, 0x020900B8, kMainProgram, 0, 0, 0);
FEN_REGISTER(HookModS64, 0x0208FC7C, kMainProgram, 0, 0, 0);
FEN_REGISTER(HookDivS64, 0x0208FC8C, kMainProgram, 0, 0, 0);
FEN_REGISTER(HookDivU64, 0x0208FE3C, kMainProgram, 0, 0, 0);
FEN_REGISTER(HookModU64, 0x0208FE48, kMainProgram, 0, 0, 0);
FEN_REGISTER(HookMul64, 0x0208FE84, kMainProgram, 0, 0, 0);
FEN_REGISTER(HookContextSwitch, 0x02079D08, kMainProgram, 0, 0, 0);
