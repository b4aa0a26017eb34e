// Return addresses of call sites, read from the calling routine's own ARM code:
// the runtime resumes interpreted code there after diverts and unwinds, so it
// has to be the address the game's code would have placed in LR.
#include <algorithm>

#include "core/arm/decode.h"
#include "runtime/kit.h"
#include "runtime/registry.h"

using namespace fen;
using namespace Tessarin;

namespace {

// A routine's calls lie before the next registered routine (entries inside it
// do not end it); the cap bounds the scan where nothing follows.
constexpr u32 kMaxRoutineBytes = 0x10000;

u32 ScanArm(u32 start, u32 end, u32 callee, u32 nth, CallKind kind) {
    for (u32 a = start; a + 4 <= end; a += 4) {
        const u32 w = RecompRead32(a);
        bool call;
        u32 ret = a + 4;
        if (kind == CallKind::Direct) {
            // BL reaches ARM code, BLX <imm> Thumb code.
            call = (callee & 1) ? ArmDecode::IsBlxImmediate(w) && ArmDecode::BranchTarget(a, w) == (callee & ~1u)
                                : ArmDecode::IsBl(w) && ArmDecode::BranchTarget(a, w) == callee;
        } else if (ArmDecode::IsMovLrPc(w)) {
            call = true, ret = a + 8; // the branch follows
        } else {
            call = ArmDecode::IsBlxRegister(w);
        }
        if (call && --nth == 0) return ret;
    }
    return 0;
}

u32 ScanThumb(u32 start, u32 end, u32 callee, u32 nth, CallKind kind) {
    for (u32 a = start; a + 2 <= end; a += 2) {
        const u32 h = RecompRead16(a);
        bool call;
        u32 ret = (a + 2) | 1;
        if (kind == CallKind::Direct) {
            if (!ArmDecode::IsBlPrefix(h) || a + 4 > end) continue;
            const u32 l = RecompRead16(a + 2);
            // BL reaches Thumb code, BLX ARM code.
            const bool toThumb = ArmDecode::IsBlSuffix(l);
            if (!toThumb && !ArmDecode::IsBlxSuffix(l)) continue;
            call = toThumb == bool(callee & 1) && ArmDecode::ThumbCallTarget(a, h, l) == (callee & ~1u);
            ret = (a + 4) | 1;
        } else {
            call = ArmDecode::IsThumbBlxRegister(h);
        }
        if (call && --nth == 0) return ret;
    }
    return 0;
}

} // namespace

namespace fen {

u32 ResolveReturn(CallSite& site, u32 caller, u32 callee, u32 nth, CallKind kind) {
    const u32 start = caller & ~1u;
    // The caller's own image ends it: another overlay's routines at these
    // addresses are not loaded while it runs.
    const RegistryEntry* self = RecompLookupNative(start);
    const u32 next = RecompNextRoutineStart(start, self ? self->overlay : -1);
    const u32 end = std::min<u64>(next, static_cast<u64>(start) + kMaxRoutineBytes);
    u32 ret = 0;
    if (nth) ret = (caller & 1) ? ScanThumb(start, end, callee, nth, kind) : ScanArm(start, end, callee, nth, kind);
    site.caller = caller;
    site.nth = nth;
    site.epoch = callSiteEpoch;
    site.ret = ret ? ret : kFallbackReturn;
    return site.ret;
}

namespace detail {

// The routine's clock goes to the ARM9 for the access and comes back with
// what it added and the new limit.
template <typename T>
ColdLoaded ColdLoad(u32 a, u64 clock) {
    *recomp.timestamp = clock;
    const u32 v = DataRead<T>(a);
    return {TakeClock(), v};
}
template <typename T>
ClockState ColdStore(u32 a, u32 v, u64 clock) {
    *recomp.timestamp = clock;
    DataWrite<T>(a, v);
    return TakeClock();
}
template ColdLoaded ColdLoad<u8>(u32, u64);
template ColdLoaded ColdLoad<u16>(u32, u64);
template ColdLoaded ColdLoad<u32>(u32, u64);
template ClockState ColdStore<u8>(u32, u32, u64);
template ClockState ColdStore<u16>(u32, u32, u64);
template ClockState ColdStore<u32>(u32, u32, u64);

ClockState StoreWords(u32 address, const u32* words, u32 count, u64 clock) {
    *recomp.timestamp = clock;
    const Arm9FastPages* pages = *recomp.fastPages;
    for (u32 i = 0; i < count; i++) StoreVia<u32>(pages, address + 4 * i, words[i]);
    return TakeClock();
}

ClockState LoadWords(u32 address, u32* words, u32 count, u64 clock) {
    *recomp.timestamp = clock;
    const Arm9FastPages* pages = *recomp.fastPages;
    for (u32 i = 0; i < count; i++) words[i] = LoadVia<u32>(pages, address + 4 * i);
    return TakeClock();
}

} // namespace detail

} // namespace fen
