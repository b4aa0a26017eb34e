// Return addresses of call sites, read from the calling routine's own ARM code:
// the runtime resumes interpreted code there after diverts and unwinds, so it
// has to be the address the game's code would have placed in LR.
#include <algorithm>

#include "runtime/kit.h"
#include "runtime/registry.h"

using namespace fen;

namespace {

// A routine's calls lie before the next registered routine (entries inside it
// do not end it); the cap bounds the scan where nothing follows.
constexpr u32 kMaxRoutineBytes = 0x10000;

s32 SignExtend(u32 v, int bits) { return static_cast<s32>(v << (32 - bits)) >> (32 - bits); }

u32 ScanArm(u32 start, u32 end, u32 callee, u32 nth, CallKind kind) {
    for (u32 a = start; a + 4 <= end; a += 4) {
        const u32 w = RecompRead32(a);
        u32 ret = 0;
        if (kind == CallKind::Direct) {
            const u32 offset = static_cast<u32>(SignExtend(w & 0xFFFFFF, 24)) << 2;
            if ((w >> 28) != 0xF && (w & 0x0F000000) == 0x0B000000) {
                if (!(callee & 1) && a + 8 + offset == callee) ret = a + 4;
            } else if ((w & 0xFE000000) == 0xFA000000) {
                if ((callee & 1) && a + 8 + offset + ((w >> 23) & 2) == (callee & ~1u)) ret = a + 4;
            }
        } else if ((w & 0x0FFFFFF0) == 0x012FFF30) {
            ret = a + 4; // BLX Rm
        } else if ((w & 0x0FFFFFFF) == 0x01A0E00F) {
            ret = a + 8; // MOV LR, PC before the branch
        }
        if (ret && --nth == 0) return ret;
    }
    return 0;
}

u32 ScanThumb(u32 start, u32 end, u32 callee, u32 nth, CallKind kind) {
    for (u32 a = start; a + 2 <= end; a += 2) {
        const u32 h = RecompRead16(a);
        u32 ret = 0;
        if (kind == CallKind::Direct) {
            if ((h & 0xF800) != 0xF000 || a + 4 > end) continue;
            const u32 l = RecompRead16(a + 2);
            if ((l & 0xE800) != 0xE800) continue;
            u32 target = a + 4 + (static_cast<u32>(SignExtend(h & 0x7FF, 11)) << 12) + ((l & 0x7FF) << 1);
            if ((l & 0xF800) == 0xF800) {
                if ((callee & 1) && target == (callee & ~1u)) ret = (a + 4) | 1;
            } else {
                target &= ~3u; // BLX to ARM
                if (!(callee & 1) && target == callee) ret = (a + 4) | 1;
            }
        } else if ((h & 0xFF87) == 0x4780) {
            ret = (a + 2) | 1; // BLX Rm
        }
        if (ret && --nth == 0) return ret;
    }
    return 0;
}

} // namespace

namespace fen {

u32 ResolveReturn(CallSite& site, u32 caller, u32 callee, u32 nth, CallKind kind) {
    const u32 start = caller & ~1u;
    const u32 next = RecompNextRoutineStart(start);
    const u32 end = std::min<u64>(next, static_cast<u64>(start) + kMaxRoutineBytes);
    u32 ret = 0;
    if (nth) ret = (caller & 1) ? ScanThumb(start, end, callee, nth, kind) : ScanArm(start, end, callee, nth, kind);
    site.caller = caller;
    site.epoch = callSiteEpoch;
    site.ret = ret ? ret : kFallbackReturn;
    return site.ret;
}

void Push(u32* r, u32 mask) {
    mask &= 0x7FFF;
    u32 address = r[SP] - 4 * static_cast<u32>(__builtin_popcount(mask));
    r[SP] = address;
    for (int i = 0; i < 15; i++)
        if (mask >> i & 1) {
            St32(address, r[i]);
            address += 4;
        }
}

u32 Pop(u32* r, u32 mask) {
    u32 address = r[SP];
    u32 pc = 0;
    for (int i = 0; i < 16; i++) {
        if (!(mask >> i & 1)) continue;
        const u32 v = RecompRead32(address);
        address += 4;
        if (i == PC)
            pc = v;
        else if (i != SP)
            r[i] = v;
    }
    r[SP] = address;
    return pc;
}

} // namespace fen
