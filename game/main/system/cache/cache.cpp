// The ARM9's caches and protection unit through CP15: enables, whole-cache and
// range maintenance, write-buffer drain, protection regions and permissions.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using fen::u32;

constexpr u32 kCacheLine = 32;
constexpr u32 kControlProtection = 0x1, kControlDCache = 0x4, kControlICache = 0x1000;

u32 ReadControl() { return fen::Mrc(15, 0, 1, 0, 0); }

// One range operation per 32-byte line from the line holding `address` up to
// `address + size` (at least one line); `drain` first drains the write buffer.
void RangeLoop(u32* r, u32 self, u32 crm, u32 op2, bool drain) {
    r[1] = r[0] + r[1];
    r[0] &= ~(kCacheLine - 1);
    r[12] = 0;
    do {
        FEN_CYCLES(drain ? 6 : 4);
        if (drain) fen::Mcr(self + 0x10, 15, 0, 7, 10, 4, r[12]);
        fen::Mcr(self + (drain ? 0x14 : 0x0C), 15, 0, 7, crm, op2, r[0]);
        r[0] += kCacheLine;
        fen::Subs(r, r[0], r[1]);
    } while (fen::LT(r));
}

// Every segment and line of the data cache, by set and way.
void WholeLoop(u32* r, u32 self, u32 crm, u32 op2, bool drain) {
    r[12] = 0;
    r[1] = 0;
    do {
        r[0] = 0;
        do {
            FEN_CYCLES(drain ? 6 : 4);
            r[2] = r[1] | r[0];
            if (drain) fen::Mcr(self + 0x14, 15, 0, 7, 10, 4, r[12]);
            fen::Mcr(self + 0x18, 15, 0, 7, crm, op2, r[2]);
            r[0] += kCacheLine;
            fen::Subs(r, r[0], 0x400);
        } while (fen::LT(r));
        r[1] = fen::Adds(r, r[1], 0x40000000);
    } while (fen::NE(r));
}
} // namespace

// Turns the data cache on; returns whether it was on.
FEN_FUNC(SysDCacheEnable) {
    FEN_CYCLES(8);
    r[1] = ReadControl();
    r[0] = (r[1] & kControlDCache) >> 2;
    r[1] |= kControlDCache;
    fen::Mcr(f.self + 0x10, 15, 0, 1, 0, 0, r[1]);
    FEN_RETURN_LR();
}

// Discards the whole data cache without writing it back.
FEN_FUNC(SysDCacheInvalidateAll) {
    FEN_CYCLES(4);
    r[0] = 0;
    fen::Mcr(f.self + 4, 15, 0, 7, 6, 0, r[0]);
    FEN_RETURN_LR();
}

// Writes every dirty data-cache line back to memory.
FEN_FUNC(SysDCacheCleanAll) {
    FEN_CYCLES(3);
    WholeLoop(r, f.self, 10, 2, false);
    FEN_RETURN_LR();
}

// Writes back and discards every data-cache line.
FEN_FUNC(SysDCacheFlushAll) {
    FEN_CYCLES(3);
    WholeLoop(r, f.self, 14, 2, true);
    FEN_RETURN_LR();
}

// Discards the data-cache lines of a range.
FEN_FUNC(SysDCacheInvalidateRange) {
    FEN_CYCLES(3);
    RangeLoop(r, f.self, 6, 1, false);
    FEN_RETURN_LR();
}

// Writes back the data-cache lines of a range.
FEN_FUNC(SysDCacheCleanRange) {
    FEN_CYCLES(3);
    RangeLoop(r, f.self, 10, 1, false);
    FEN_RETURN_LR();
}

// Writes back and discards the data-cache lines of a range.
FEN_FUNC(SysDCacheFlushRange) {
    FEN_CYCLES(4);
    RangeLoop(r, f.self, 14, 1, true);
    FEN_RETURN_LR();
}

// Waits until the write buffer has reached memory.
FEN_FUNC(SysWriteBufferDrain) {
    FEN_CYCLES(4);
    r[0] = 0;
    fen::Mcr(f.self + 4, 15, 0, 7, 10, 4, r[0]);
    FEN_RETURN_LR();
}

// Turns the instruction cache on; returns whether it was on.
FEN_FUNC(SysICacheEnable) {
    FEN_CYCLES(8);
    r[1] = ReadControl();
    r[0] = (r[1] & kControlICache) >> 12;
    r[1] |= kControlICache;
    fen::Mcr(f.self + 0x10, 15, 0, 1, 0, 0, r[1]);
    FEN_RETURN_LR();
}

// Discards the whole instruction cache (after code was loaded).
FEN_FUNC(SysICacheInvalidateAll) {
    FEN_CYCLES(4);
    r[0] = 0;
    fen::Mcr(f.self + 4, 15, 0, 7, 5, 0, r[0]);
    FEN_RETURN_LR();
}

// Discards the instruction-cache lines of a range.
FEN_FUNC(SysICacheInvalidateRange) {
    FEN_CYCLES(3);
    RangeLoop(r, f.self, 5, 1, false);
    FEN_RETURN_LR();
}

// The data-TCM base address.
FEN_FUNC(SysDtcmBaseGet) {
    FEN_CYCLES(6);
    r[0] = fen::Mrc(15, 0, 9, 1, 0);
    r[1] = fen::Ld32(r, 0x0207AADC);
    r[0] &= r[1];
    FEN_RETURN_LR();
}

// Turns the protection unit on.
FEN_FUNC(SysProtectionUnitEnable) {
    FEN_CYCLES(6);
    r[0] = ReadControl() | kControlProtection;
    fen::Mcr(f.self + 8, 15, 0, 1, 0, 0, r[0]);
    FEN_RETURN_LR();
}

// Turns the protection unit off.
FEN_FUNC(SysProtectionUnitDisable) {
    FEN_CYCLES(6);
    r[0] = ReadControl() & ~kControlProtection;
    fen::Mcr(f.self + 8, 15, 0, 1, 0, 0, r[0]);
    FEN_RETURN_LR();
}

// Replaces bits of the data access permissions.
FEN_FUNC(SysDataPermissionSet) {
    FEN_CYCLES(7);
    r[2] = fen::Mrc(15, 0, 5, 0, 2);
    r[2] = (r[2] & ~r[0]) | r[1];
    fen::Mcr(f.self + 0x0C, 15, 0, 5, 0, 2, r[2]);
    FEN_RETURN_LR();
}

// Sets protection region 1 (base and size).
FEN_FUNC(SysProtectionRegion1Set) {
    FEN_CYCLES(4);
    fen::Mcr(f.self, 15, 0, 6, 1, 0, r[0]);
    FEN_RETURN_LR();
}

// Sets protection region 2 (base and size).
FEN_FUNC(SysProtectionRegion2Set) {
    FEN_CYCLES(4);
    fen::Mcr(f.self, 15, 0, 6, 2, 0, r[0]);
    FEN_RETURN_LR();
}
