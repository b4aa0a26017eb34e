// The authoring kit for translated game code: one native function per ARM
// function, written against the guest registers, flags and memory of the ARM9.
// runtime/README.md shows a complete routine. Everything here is a macro or a
// small inline function so that the 11,681 routines that include it stay cheap
// to compile; nothing here allocates or keeps host state between calls.
#pragma once

#include <concepts>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/arm/alu.h"
#include "runtime/recomp.h"

// A build with FEN_WIDTH_REPORT notes, at every load, store and right shift a
// routine makes, whether the next width or the other signedness would have
// given another result (runtime/README.md, "Width report"); off, nothing
// changes.
#ifdef FEN_WIDTH_REPORT
#include <source_location>
#define FEN_SITE_PARAM , std::source_location site = std::source_location::current()
#define FEN_NOTE(kind, r, a, v) ::fen::detail::NoteAccess(::fen::detail::Access::kind, site, r, a, v)
// Every call and jump also notes where it stands in the routine's source, so
// that the game tests' calls report can name the call sites whose calls no
// test compared (game/tests/fixture/README.md).
#define FEN_CALL_SITE_PARAM , std::source_location callAt = std::source_location::current()
#define FEN_NOTE_CALL(callee) ::fen::detail::NoteCallSite(callAt, callee)
#define FEN_NOTE_JUMP(callee) ::fen::detail::NoteCallSite(std::source_location::current(), callee)
#else
#define FEN_SITE_PARAM
#define FEN_NOTE(kind, r, a, v) ((void)0)
#define FEN_CALL_SITE_PARAM
#define FEN_NOTE_CALL(callee) ((void)0)
#define FEN_NOTE_JUMP(callee) ((void)0)
#endif

// Forced inlining where the optimiser keeps the routine's copy in host
// registers; an unoptimised build calls these instead, which keeps its game
// library within what a program may link.
#ifdef __OPTIMIZE__
#define FEN_INLINE [[gnu::always_inline]] inline
#else
#define FEN_INLINE inline
#endif

namespace fen {

using Tessarin::s16;
using Tessarin::s32;
using Tessarin::s64;
using Tessarin::s8;
using Tessarin::u16;
using Tessarin::u32;
using Tessarin::u64;
using Tessarin::u8;

namespace alu = Tessarin::ArmAlu;

constexpr int SP = 13, LR = 14, PC = 15;

// Register-list masks for Push / Pop / FEN_POP_RETURN, as the ARM code's register lists read:
// `using namespace fen::regs;` in a module's namespace.
namespace regs {
constexpr u32 kR0 = 1u << 0, kR1 = 1u << 1, kR2 = 1u << 2, kR3 = 1u << 3, kR4 = 1u << 4, kR5 = 1u << 5, kR6 = 1u << 6,
              kR7 = 1u << 7, kR8 = 1u << 8, kR9 = 1u << 9, kR10 = 1u << 10, kR11 = 1u << 11, kR12 = 1u << 12,
              kLr = 1u << 14, kPc = 1u << 15;
// The runs the game's register lists save most.
constexpr u32 kR0ToR3 = 0x000F, kR3ToR5 = 0x0038, kR3ToR7 = 0x00F8, kR3ToR9 = 0x03F8, kR3ToR10 = 0x07F8,
              kR3ToR11 = 0x0FF8, kR4ToR5 = 0x0030, kR4ToR6 = 0x0070, kR4ToR7 = 0x00F0, kR4ToR8 = 0x01F0,
              kR4ToR9 = 0x03F0, kR4ToR10 = 0x07F0, kR4ToR11 = 0x0FF0;
} // namespace regs

// Where a return address lies when the caller's ARM code shows no matching call:
// the interpreter stops there and never executes it.
constexpr u32 kFallbackReturn = 0x01FFFF40;

// Registry-row mark (above the six enhancement bits, which alone are checked
// by the lookup) of an entry that starts inside another routine's code or on
// its pool words: the enclosing routine's call sites are searched past it.
constexpr u16 kInsideEntry = 0x8000;

// Set by a hook right before it runs the routine it wraps at its own address,
// so that that routine's body runs instead of going back to the hook.
inline u32 wrappedCall = 0;

// Identity of a game routine: ARM address with bit 0 set for Thumb, overlay.
struct Routine {
    u32 address;
    u8 overlay;
};

// The caller's view of one call: entry LR and SP for RecompDivert, and its own
// address for deriving return addresses.
struct Frame {
    u32 self; // ARM address | Thumb bit
    u32 entryLr;
    u32 entrySp;
};

// How a stretch of a routine ended. Next: it fell through, the routine goes
// on. Left: the routine has left (it returned or jumped, or a call came back
// elsewhere and the interpreter ran the rest of its frame), so nothing of it
// may run any more. Bodies and every helper that calls or leaves return it;
// callers pass Left on at once (FEN_DO, or `return Helper(..)`), and the
// build turns an ignored result or a helper that can fall off its end into
// errors.
enum class [[nodiscard]] Flow : u8{Next, Left};

// One call site's cached return address, resolved on first use from the
// calling routine's ARM code in guest memory. A helper's site serves every
// call its routine makes through it, so the n-th call is part of the key.
struct CallSite {
    u32 caller;
    u32 nth;
    u32 ret;
    u32 epoch;
};
// Moves on when the runtime shuts down: the next run may hold other code at the
// same addresses (each test plants its own), so a site resolved before is stale.
inline u32 callSiteEpoch = 1;
enum class CallKind : u8 { Direct, Register };
u32 ResolveReturn(CallSite& site, u32 caller, u32 callee, u32 nth, CallKind kind);
#ifdef FEN_WIDTH_REPORT
namespace detail {
// The source position of the last call or jump a routine made, and its callee
// where the code names one (0 for a computed target), until the recording
// double it reached takes it. A double at another address was reached some
// other way (through interpreted code, a real callee's own call) and takes
// none.
struct SourceSite {
    const char* file = nullptr;
    u32 line = 0, callee = 0;
};
inline SourceSite lastCallSite;
inline void NoteCallSite(const std::source_location& at, u32 callee) {
    lastCallSite = {at.file_name(), at.line(), callee & ~1u};
}
inline SourceSite TakeCallSite(u32 address) {
    const SourceSite site = lastCallSite;
    lastCallSite = {};
    return site.callee == 0 || site.callee == (address & ~1u) ? site : SourceSite{};
}
} // namespace detail
#endif
inline u32 ReturnAddress(CallSite& site, const Frame& f, u32 callee, u32 nth, CallKind kind FEN_CALL_SITE_PARAM) {
    FEN_NOTE_CALL(callee);
    return site.caller == f.self && site.nth == nth && site.epoch == callSiteEpoch
               ? site.ret
               : ResolveReturn(site, f.self, callee, nth, kind);
}

// ---- the routine's state ----------------------------------------------------
// A routine body works on its own copy of what the ARM9 holds while native code
// runs: R0..R14, the four flags, the clock and its limit, the fast pages of the
// current mode. The compiler keeps the copy in host registers; the ARM9's own
// state is current only at the points where something else can see it: calls,
// the yield, SWIs, PSR writes. RegsOut writes the copy back before such a point
// and RegsIn takes it again after it. `r` points at the copy's registers, and
// every kit operation that needs more of the routine's state takes `r`.
//
// The registers are kRegBlock words: R0..R14, then from kSyncedRegs what the
// ARM9's registers held at the last copy. RegsOut stores only registers and
// flags that differ from that; for one the body never writes the compiler sees
// both as one value, and its loads and stores drop out. Unrolled, so that the
// copy stays in host registers.
constexpr u32 kSyncedRegs = 16, kRegBlock = 32;
struct Block {
    u32 regs[kRegBlock];
    u64 clock; // the ARM9's timestamp
    u64 limit; // its target; 0 while the IRQ line is up
    const Tessarin::Arm9FastPages* pages;
    // The flags, kept as what the last flag-setting operation saw, so that a
    // condition right after a compare is one host compare and flags nothing
    // reads are never worked out: `flagKind` says how N, Z, C and V follow
    // from `fa` and `fb` (FlagKind).
    u32 fa, fb;
    u8 flagKind;
    bool fc, fv;     // C and V of a Logic result
    u32 syncedFlags; // NZCV (bits 31-28) at the last copy
#ifdef FEN_CHECK_REGISTER_COPY
    bool left; // the routine has left: its registers are its caller's again
#endif
};
// Sub: the flags of fa - fb (SUBS, CMP). Add: of fa + fb (ADDS, CMN). Logic:
// N and Z of the result fa, C and V in fc and fv. Packed: NZCV in fa's bits
// 31-28.
enum FlagKind : u8 { kFlagsPacked, kFlagsSub, kFlagsAdd, kFlagsLogic };
namespace detail {
FEN_INLINE u32 FlagResult(const Block& b) {
    return b.flagKind == kFlagsSub ? b.fa - b.fb : b.flagKind == kFlagsAdd ? b.fa + b.fb : b.fa;
}
FEN_INLINE bool FlagN(const Block& b) { return FlagResult(b) >> 31; }
FEN_INLINE bool FlagZ(const Block& b) {
    switch (b.flagKind) {
    case kFlagsSub: return b.fa == b.fb;
    case kFlagsAdd: return b.fa + b.fb == 0;
    case kFlagsLogic: return b.fa == 0;
    default: return b.fa >> 30 & 1;
    }
}
FEN_INLINE bool FlagC(const Block& b) {
    switch (b.flagKind) {
    case kFlagsSub: return b.fa >= b.fb;
    case kFlagsAdd: return b.fa + b.fb < b.fa;
    case kFlagsLogic: return b.fc;
    default: return b.fa >> 29 & 1;
    }
}
FEN_INLINE bool FlagV(const Block& b) {
    switch (b.flagKind) {
    case kFlagsSub: return ((b.fa ^ b.fb) & (b.fa ^ (b.fa - b.fb))) >> 31;
    case kFlagsAdd: return (~(b.fa ^ b.fb) & (b.fa ^ (b.fa + b.fb))) >> 31;
    case kFlagsLogic: return b.fv;
    default: return b.fa >> 28 & 1;
    }
}
FEN_INLINE u32 PackFlags(const Block& b) {
    return b.flagKind == kFlagsPacked
               ? b.fa & 0xF0000000u
               : u32(FlagN(b)) << 31 | u32(FlagZ(b)) << 30 | u32(FlagC(b)) << 29 | u32(FlagV(b)) << 28;
}
// PackFlags out of line (kit.cpp), for a write-back where the compiler cannot
// tell which operation set the flags (paths that set them differently meet):
// inline, each of the four would be a switch over the kind. Packed flags stay
// inline: the compiler may see the kind only after it has given up on
// __builtin_constant_p (a loop that yields).
[[gnu::const]] u32 PackFlagsOf(u32 fa, u32 fb, u8 flagKind, bool fc, bool fv);
FEN_INLINE u32 WrittenFlags(const Block& b) {
    if (__builtin_constant_p(b.flagKind)) return PackFlags(b);
    return b.flagKind == kFlagsPacked ? b.fa & 0xF0000000u : PackFlagsOf(b.fa, b.fb, b.flagKind, b.fc, b.fv);
}
} // namespace detail
#ifdef FEN_CHECK_REGISTER_COPY
// Checking builds: the ARM9's registers hold a pattern while a body runs, so
// that whatever reads or writes them there instead of across RegsOut and
// RegsIn fails its test; every register is then written back.
inline bool BodyRunning() { return recomp.regs && (recomp.regs[0] & 0xFFFFFFF0u) == 0xDEAD0000u; }
inline void PoisonRegs() {
    for (u32 i = 0; i < 15; i++) recomp.regs[i] = 0xDEAD0000u | i;
}
#endif
namespace detail {
// The copy `r` belongs to, whether or not its routine has left.
FEN_INLINE Block& Copy(u32* r) {
#ifdef FEN_CHECK_REGISTER_COPY
    if (r == recomp.regs) __builtin_trap(); // native code outside a body has no copy
#endif
    return *reinterpret_cast<Block*>(r);
}
} // namespace detail
// The copy `r` belongs to; never the ARM9's own registers, and never once its
// routine has left.
FEN_INLINE Block& Of(u32* r) {
    Block& b = detail::Copy(r);
#ifdef FEN_CHECK_REGISTER_COPY
    if (b.left) __builtin_trap(); // the routine has left: nothing of it may run
#endif
    return b;
}
FEN_INLINE const Block& Of(const u32* r) { return Of(const_cast<u32*>(r)); }
#define FEN_REGS_EACH_(X) X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14)
#ifdef FEN_CHECK_REGISTER_COPY
#define FEN_SYNC_OUT_(mine, synced, theirs) theirs = synced = mine;
#else
// A select rather than a branch: for a value the body never wrote the store
// writes back the one it reads and drops out; one it wrote costs no branch.
#define FEN_SYNC_OUT_(mine, synced, theirs) theirs = synced = mine != synced ? mine : theirs;
#endif
// Where the clock and the limit come from after anything that may have moved
// them: a call, the yield, a data operation (wait states, a store that raises
// the IRQ line or moves the target).
struct ClockState {
    u64 clock, limit;
};
inline ClockState TakeClock() { return {*recomp.timestamp, *recomp.irq ? 0 : *recomp.target}; }
FEN_INLINE void RegsOut(u32* r) {
    Block& b = Of(r);
    u32* const g = recomp.regs;
#define FEN_REG_OUT_(i) FEN_SYNC_OUT_(r[i], r[kSyncedRegs + i], g[i])
    FEN_REGS_EACH_(FEN_REG_OUT_)
#undef FEN_REG_OUT_
    const u32 flags = detail::WrittenFlags(b);
    const bool flagsChanged = flags != b.syncedFlags;
    recomp.N = flagsChanged ? flags >> 31 : recomp.N;
    recomp.Z = flagsChanged ? flags >> 30 & 1 : recomp.Z;
    recomp.C = flagsChanged ? flags >> 29 & 1 : recomp.C;
    recomp.V = flagsChanged ? flags >> 28 & 1 : recomp.V;
    b.syncedFlags = flags;
    *recomp.timestamp = b.clock;
}
#undef FEN_SYNC_OUT_
// RegsIn with the clock and the limit already read.
FEN_INLINE void RegsInAt(u32* r, ClockState t) {
    Block& b = detail::Copy(r); // a fresh copy, or one taken again
    const u32* const g = recomp.regs;
#ifdef FEN_CHECK_REGISTER_COPY
    for (u32 i = 0; i < 15; i++)
        if ((g[i] & 0xFFFFFFF0u) == 0xDEAD0000u) __builtin_trap(); // a body's registers were not written back
#endif
#define FEN_REG_IN_(i) r[kSyncedRegs + i] = r[i] = g[i];
    FEN_REGS_EACH_(FEN_REG_IN_)
#undef FEN_REG_IN_
    b.flagKind = kFlagsPacked;
    b.syncedFlags = b.fa = u32(recomp.N) << 31 | u32(recomp.Z) << 30 | u32(recomp.C) << 29 | u32(recomp.V) << 28;
    b.fb = 0, b.fc = b.fv = false; // unused while packed; set, so that no path reads them unset
    b.clock = t.clock;
    b.limit = t.limit;
    b.pages = *recomp.fastPages;
#ifdef FEN_CHECK_REGISTER_COPY
    b.left = false;
    PoisonRegs();
#endif
}
FEN_INLINE void RegsIn(u32* r) { RegsInAt(r, TakeClock()); }
// The routine leaves: in checking builds every later kit operation on its
// registers traps.
FEN_INLINE Flow Leave([[maybe_unused]] u32* r) {
#ifdef FEN_CHECK_REGISTER_COPY
    Of(r).left = true;
#endif
    return Flow::Left;
}
namespace detail {
// The copy written back once nothing of the routine runs any more.
FEN_INLINE void EndRegs(u32* r) {
#ifdef FEN_CHECK_REGISTER_COPY
    Copy(r).left = false;
#endif
    RegsOut(r);
}
} // namespace detail
// The registered native's end: the body has left.
FEN_INLINE void LeaveRegs(u32* r, [[maybe_unused]] Flow flow) {
#ifdef FEN_CHECK_REGISTER_COPY
    if (flow != Flow::Left) __builtin_trap(); // a body ended without returning, jumping or diverting
#endif
    detail::EndRegs(r);
}
// A routine's entry: the yield check, then RegsIn. Without a yield the limit is
// the target already read (the IRQ line was seen down), which spares the
// common path a second look at the line.
FEN_INLINE void EnterRegs(u32* r) {
    ClockState t{*recomp.timestamp, *recomp.target};
    if (t.clock >= t.limit || *recomp.irq) [[unlikely]] {
        RecompYield();
        t = TakeClock();
    }
    RegsInAt(r, t);
}

// The yield of a block hands the copy over by value to one out-of-line routine
// rather than inlining RegsOut and RegsIn at every block: the same write-back
// and reload, a third of the code to compile, and `r` still never leaves the
// routine.
namespace detail {
struct ColdCopy {
    u32 regs[15];
    u32 changed; // bit i: regs[i] is to be written back
    u32 fa, fb;
    u8 flagKind;
    bool fc, fv;
    u64 clock, limit;
    const Tessarin::Arm9FastPages* pages;
};
[[gnu::cold]] void SyncedYield(ColdCopy& c);
FEN_INLINE void CopyOut(const u32* r, ColdCopy& c) {
    const Block& b = Of(r);
    // A register the body never wrote is the ARM9's already: left out, so
    // that the routine need not hold it (it folds away at compile time), and
    // its word is left unset (SyncedYield reads only the words marked).
    c.changed = 0;
#ifdef FEN_CHECK_REGISTER_COPY
#define FEN_COPY_OUT_(i) c.regs[i] = r[i], c.changed |= 1u << i;
#else
#define FEN_COPY_OUT_(i) \
    if (r[i] != r[kSyncedRegs + i]) c.regs[i] = r[i], c.changed |= 1u << i;
#endif
    FEN_REGS_EACH_(FEN_COPY_OUT_)
#undef FEN_COPY_OUT_
    c.fa = b.fa, c.fb = b.fb, c.flagKind = b.flagKind, c.fc = b.fc, c.fv = b.fv;
    c.clock = b.clock;
}
// As RegsIn: the flags come back packed.
FEN_INLINE void CopyIn(u32* r, const ColdCopy& c) {
    Block& b = Of(r);
#define FEN_COPY_IN_(i) r[kSyncedRegs + i] = r[i] = c.regs[i];
    FEN_REGS_EACH_(FEN_COPY_IN_)
#undef FEN_COPY_IN_
    b.flagKind = kFlagsPacked;
    b.syncedFlags = b.fa = c.fa & 0xF0000000u; // as RegsIn: the mask lets an untouched write-back fold away
    b.fb = 0, b.fc = b.fv = false;
    b.clock = c.clock;
    b.limit = c.limit;
    b.pages = c.pages;
}
// The divert after a call: the call's RegsIn has just made the copy the
// ARM9's own state, so there is nothing to write back, and since the routine
// leaves at once nothing to take again but the clock, which its last
// write-back must not set back. Checking builds write every register back and
// take it again.
[[gnu::cold]] u64 ColdDivert(u32 entryLr, u32 entrySp);
FEN_INLINE void Divert(u32* r, const Frame& f) {
#ifdef FEN_CHECK_REGISTER_COPY
    RegsOut(r);
    RecompDivert(f.entryLr, f.entrySp);
    RegsIn(r);
#else
    Of(r).clock = ColdDivert(f.entryLr, f.entrySp);
#endif
}
} // namespace detail

// ---- time ----------------------------------------------------------------
namespace detail {
inline void ColdYield() { RecompYield(); }
} // namespace detail
// The routine's entry check, before its copy exists.
inline void YieldCheck() {
    if (*recomp.timestamp >= *recomp.target || *recomp.irq) [[unlikely]]
        detail::ColdYield();
}
// Per block: adds the cost to the clock; true when the clock has reached the
// target or the IRQ line is up (the caller yields: FEN_CYCLES).
FEN_INLINE bool CyclesDue(u32* r, u32 cost) {
    Block& b = Of(r);
    b.clock += cost;
    return b.clock >= b.limit;
}
// For native code outside a routine body, which has no copy.
inline void Cycles(u32 cost) {
    const u64 clock = *recomp.timestamp + cost;
    *recomp.timestamp = clock;
    if (clock >= *recomp.target || *recomp.irq) [[unlikely]]
        detail::ColdYield();
}

// ---- memory (ARM load and store semantics) -------------------------------
// Plain memory (ITCM, DTCM, main RAM, shared WRAM as mapped, wherever the
// current mode may access it) is read and written here with host loads and
// stores; everything else, and every page the runtime watches, takes the
// ARM9's data operations (RecompRead32 ..), which also see the protection
// unit's refusals, I/O, DMA starts and halts. Those are cold calls, which
// take the routine's clock and give it back with the new limit.
namespace detail {
// The page's host base (fast_pages.h) for a read (Write: a write), or 0.
template <bool Write>
FEN_INLINE std::uintptr_t FastBase(const Tessarin::Arm9FastPages* pages, u32 a) {
    // Past the fast range: the last entry, always 0 (a compare and a move, no branch).
    const u32 page = a >> 12 < Tessarin::kFastDataPages ? a >> 12 : Tessarin::kFastDataPages;
    // Volatile: a data operation may remap the page (a store to WRAMCNT) and a
    // CP15 write change what the protection unit allows.
    return *static_cast<const volatile std::uintptr_t*>(&(Write ? pages->write : pages->read)[page]);
}
template <typename T>
inline T HostLoad(std::uintptr_t base, u32 a) {
    return *reinterpret_cast<const volatile T*>(base + a);
}
template <typename T>
inline void HostStore(std::uintptr_t base, u32 a, T v) {
    *reinterpret_cast<volatile T*>(base + a) = v;
}
// The ARM9's data operations by access width.
template <typename T>
inline u32 DataRead(u32 a) {
    if constexpr (sizeof(T) == 1)
        return RecompRead8(a);
    else if constexpr (sizeof(T) == 2)
        return RecompRead16(a);
    else
        return RecompRead32(a);
}
template <typename T>
inline void DataWrite(u32 a, u32 v) {
    if constexpr (sizeof(T) == 1)
        RecompWrite8(a, v);
    else if constexpr (sizeof(T) == 2)
        RecompWrite16(a, v);
    else
        RecompWrite32(a, v);
}
// A load or store through the fast pages `pages`, else the data operation;
// halves and words go to their aligned address, as the ARM9 does.
template <typename T>
inline u32 LoadVia(const Tessarin::Arm9FastPages* pages, u32 a) {
    if (const std::uintptr_t base = FastBase<false>(pages, a)) [[likely]]
        return HostLoad<T>(base, a & ~(sizeof(T) - 1));
    return DataRead<T>(a);
}
template <typename T>
inline void StoreVia(const Tessarin::Arm9FastPages* pages, u32 a, u32 v) {
    if (const std::uintptr_t base = FastBase<true>(pages, a)) [[likely]]
        return HostStore(base, a & ~(sizeof(T) - 1), static_cast<T>(v));
    DataWrite<T>(a, v);
}
// A body's load or store that misses the fast pages: the data operation with
// the routine's clock, which comes back with the new limit
// (runtime/callsite.cpp; T is u8, u16 or u32).
struct ColdLoaded {
    ClockState time;
    u32 value;
};
template <typename T>
[[gnu::cold]] ColdLoaded ColdLoad(u32 a, u64 clock);
template <typename T>
[[gnu::cold]] ClockState ColdStore(u32 a, u32 v, u64 clock);
FEN_INLINE u32 Loaded(Block& b, ColdLoaded l) {
    b.clock = l.time.clock;
    b.limit = l.time.limit;
    return l.value;
}
FEN_INLINE void Stored(Block& b, ClockState t) {
    b.clock = t.clock;
    b.limit = t.limit;
}
template <typename T>
FEN_INLINE u32 BodyLoad(u32* r, u32 a) {
    Block& b = Of(r);
    if (const std::uintptr_t base = FastBase<false>(b.pages, a)) [[likely]]
        return HostLoad<T>(base, a & ~(sizeof(T) - 1));
    return Loaded(b, ColdLoad<T>(a, b.clock));
}
template <typename T>
FEN_INLINE void BodyStore(u32* r, u32 a, u32 v) {
    Block& b = Of(r);
    if (const std::uintptr_t base = FastBase<true>(b.pages, a)) [[likely]]
        return HostStore(base, a & ~(sizeof(T) - 1), static_cast<T>(v));
    Stored(b, ColdStore<T>(a, v, b.clock));
}
#ifdef FEN_WIDTH_REPORT
enum class Access : u8 { Ld8, Ld16, Ld32, LdS8, LdS16, St8, St16, St32, Asr, Lsr };
// Before a store, so that the bytes it would overwrite are still there.
void NoteAccess(Access kind, const std::source_location& site, u32* r, u32 a, u32 v);
#endif
} // namespace detail

using alu::Ror;
FEN_INLINE u32 Ld8(u32* r, u32 a FEN_SITE_PARAM) {
    const u32 v = detail::BodyLoad<u8>(r, a);
    FEN_NOTE(Ld8, r, a, v);
    return v;
}
FEN_INLINE u32 Ld16(u32* r, u32 a FEN_SITE_PARAM) {
    const u32 v = detail::BodyLoad<u16>(r, a);
    FEN_NOTE(Ld16, r, a, v);
    return v;
}
inline u32 LdS8(u32* r, u32 a FEN_SITE_PARAM) {
    const u32 v = static_cast<u32>(static_cast<s32>(static_cast<s8>(detail::BodyLoad<u8>(r, a))));
    FEN_NOTE(LdS8, r, a, v);
    return v;
}
inline u32 LdS16(u32* r, u32 a FEN_SITE_PARAM) {
    const u32 v = static_cast<u32>(static_cast<s32>(static_cast<s16>(detail::BodyLoad<u16>(r, a))));
    FEN_NOTE(LdS16, r, a, v);
    return v;
}
// An unaligned LDR rotates the aligned word; it is rare, and takes the data
// operations, so that the common one is a plain host load.
FEN_INLINE u32 Ld32(u32* r, u32 a FEN_SITE_PARAM) {
    Block& b = Of(r);
    u32 v;
    if (const std::uintptr_t base = detail::FastBase<false>(b.pages, a); base && (a & 3) == 0) [[likely]]
        v = detail::HostLoad<u32>(base, a);
    else
        v = Ror(detail::Loaded(b, detail::ColdLoad<u32>(a, b.clock)), (a & 3) * 8);
    FEN_NOTE(Ld32, r, a, v);
    return v;
}
FEN_INLINE void St8(u32* r, u32 a, u32 v FEN_SITE_PARAM) {
    FEN_NOTE(St8, r, a, v);
    detail::BodyStore<u8>(r, a, v);
}
FEN_INLINE void St16(u32* r, u32 a, u32 v FEN_SITE_PARAM) {
    FEN_NOTE(St16, r, a, v);
    detail::BodyStore<u16>(r, a, v);
}
FEN_INLINE void St32(u32* r, u32 a, u32 v FEN_SITE_PARAM) {
    FEN_NOTE(St32, r, a, v);
    detail::BodyStore<u32>(r, a, v);
}

// The same for native code outside a routine body (hooks, test doubles, test
// set-up), which has no copy: the ARM9's own clock and current fast pages.
namespace detail {
inline const Tessarin::Arm9FastPages* OutsidePages() {
#ifdef FEN_CHECK_REGISTER_COPY
    if (BodyRunning()) __builtin_trap(); // a body's memory access without its copy
#endif
    return *recomp.fastPages;
}
} // namespace detail
inline u32 Ld8(u32 a) { return detail::LoadVia<u8>(detail::OutsidePages(), a); }
inline u32 Ld16(u32 a) { return detail::LoadVia<u16>(detail::OutsidePages(), a); }
// The aligned word at a & ~3.
inline u32 LdWord(u32 a) { return detail::LoadVia<u32>(detail::OutsidePages(), a); }
inline u32 LdS8(u32 a) { return static_cast<u32>(static_cast<s32>(static_cast<s8>(Ld8(a)))); }
inline u32 LdS16(u32 a) { return static_cast<u32>(static_cast<s32>(static_cast<s16>(Ld16(a)))); }
inline u32 Ld32(u32 a) { return Ror(LdWord(a), (a & 3) * 8); }
inline void St8(u32 a, u32 v) { detail::StoreVia<u8>(detail::OutsidePages(), a, v); }
inline void St16(u32 a, u32 v) { detail::StoreVia<u16>(detail::OutsidePages(), a, v); }
inline void St32(u32 a, u32 v) { detail::StoreVia<u32>(detail::OutsidePages(), a, v); }

// The user bank's R13 and R14 (two words) as STM/LDM with ^ reach them from an
// exception mode; in user and system mode, R13 and R14 themselves.
u32* UserSpLr();

// STMFD SP!, {mask} (PC excluded) and LDMFD SP!, {mask}; Pop returns the word
// popped into PC when bit 15 is set. Inline, so that a constant mask leaves
// only its own registers; the words go through a local block, one fast-page
// check for the whole run, and a run that leaves its page or misses the fast
// pages takes the data operations word by word.
namespace detail {
[[gnu::cold]] ClockState StoreWords(u32 address, const u32* words, u32 count, u64 clock);
[[gnu::cold]] ClockState LoadWords(u32 address, u32* words, u32 count, u64 clock);
// The host base of `count` words from the aligned `first` when all lie on one
// fast page, else 0.
template <bool Write>
FEN_INLINE std::uintptr_t RunBase(const Tessarin::Arm9FastPages* pages, u32 first, u32 count) {
    const std::uintptr_t base = FastBase<Write>(pages, first);
    return (first & 0xFFF) + 4 * count <= 0x1000 ? base : 0;
}
} // namespace detail
FEN_INLINE void Push(u32* r, u32 mask) {
    Block& b = Of(r);
    mask &= 0x7FFF;
    const u32 count = static_cast<u32>(__builtin_popcount(mask));
    if (!count) return;
    const u32 address = r[SP] - 4 * count;
    u32 words[15];
    u32 n = 0;
#define FEN_PUSH_REG_(i) \
    if ((mask >> (i)) & 1) words[n++] = r[i];
    FEN_REGS_EACH_(FEN_PUSH_REG_)
#undef FEN_PUSH_REG_
    r[SP] = address;
    const u32 first = address & ~3u;
    if (const std::uintptr_t base = detail::RunBase<true>(b.pages, first, count)) [[likely]]
        std::memcpy(reinterpret_cast<void*>(base + first), words, 4 * count);
    else
        detail::Stored(b, detail::StoreWords(address, words, count, b.clock));
}
FEN_INLINE u32 Pop(u32* r, u32 mask) {
    Block& b = Of(r);
    const u32 count = static_cast<u32>(__builtin_popcount(mask & 0xFFFF));
    const u32 address = r[SP];
    u32 words[16];
    const u32 first = address & ~3u;
    if (const std::uintptr_t base = detail::RunBase<false>(b.pages, first, count)) [[likely]]
        std::memcpy(words, reinterpret_cast<const void*>(base + first), 4 * count);
    else
        detail::Stored(b, detail::LoadWords(address, words, count, b.clock));
    u32 n = 0;
#define FEN_POP_REG_(i) \
    if ((mask >> (i)) & 1) (i) == SP ? n++ : (r[i] = words[n++]);
    FEN_REGS_EACH_(FEN_POP_REG_)
#undef FEN_POP_REG_
    r[SP] = address + 4 * count;
    return mask >> PC & 1 ? words[n] : 0;
}
// Stack arguments are words: the fifth parameter is word 0. A narrower or
// signed type reads the word and keeps what the callee's ARM code keeps of it
// (`InArg<u8>` for LDRB or AND #0xFF, `InArg<s16>` for LDRSH, `InArg<s32>`
// for a signed compare).
template <typename T>
concept StackWord = std::is_integral_v<T> && sizeof(T) <= 4 && !std::same_as<T, bool>;
// The i-th stack argument the caller placed, relative to the SP the routine
// was entered with.
template <StackWord T = u32>
inline T InArg(u32* r, const Frame& f, u32 i) {
    return static_cast<T>(Ld32(r, f.entrySp + 4 * i));
}
// The i-th stack argument at the current SP: what a callee finds on entry
// (hooks and test doubles, which have no frame), or what a caller has written.
template <StackWord T = u32>
inline T StackArg(u32 i) {
    return static_cast<T>(Ld32(recomp.regs[SP] + 4 * i));
}
// The address of a stack slot: SP + offset, as the routine's own frame uses it.
inline u32 Sp(const u32* r, u32 offset) { return r[SP] + offset; }
// Writes the i-th outgoing stack argument at the current SP.
inline void OutArg(u32* r, u32 i, u32 v) { St32(r, r[SP] + 4 * i, v); }

// ---- flags ---------------------------------------------------------------
// The arithmetic is the interpreter's (core/arm/alu.h); these keep the flags
// in the routine's copy.
namespace detail {
FEN_INLINE void SetLogic(Block& b, u32 value, bool c, bool v) {
    b.flagKind = kFlagsLogic;
    b.fa = value;
    b.fc = c;
    b.fv = v;
}
FEN_INLINE void SetPacked(Block& b, u32 nzcv) {
    b.flagKind = kFlagsPacked;
    b.fa = nzcv;
}
} // namespace detail
// N and Z of v; C and V stay.
FEN_INLINE void SetNZ(u32* r, u32 v) {
    Block& b = Of(r);
    detail::SetLogic(b, v, detail::FlagC(b), detail::FlagV(b));
}
FEN_INLINE u32 SetNZCV(u32* r, alu::Sum s) {
    detail::SetLogic(Of(r), s.value, s.c, s.v);
    return s.value;
}
FEN_INLINE u32 Adds(u32* r, u32 a, u32 b) {
    Block& k = Of(r);
    k.flagKind = kFlagsAdd, k.fa = a, k.fb = b;
    return a + b;
}
// Also CMP.
FEN_INLINE u32 Subs(u32* r, u32 a, u32 b) {
    Block& k = Of(r);
    k.flagKind = kFlagsSub, k.fa = a, k.fb = b;
    return a - b;
}
inline u32 Adcs(u32* r, u32 a, u32 b) { return SetNZCV(r, alu::Add(a, b, detail::FlagC(Of(r)))); }
inline u32 Sbcs(u32* r, u32 a, u32 b) { return SetNZCV(r, alu::Sub(a, b, detail::FlagC(Of(r)))); }
// The flags as NZCV in bits 31-28, and written as such or one at a time (a
// routine that repairs the flags before MSR).
constexpr u32 kFlagN = 31, kFlagZ = 30, kFlagC = 29, kFlagV = 28;
FEN_INLINE u32 Flags(const u32* r) { return detail::PackFlags(Of(r)); }
FEN_INLINE void SetFlags(u32* r, u32 nzcv) { detail::SetPacked(Of(r), nzcv & 0xF0000000u); }
FEN_INLINE void SetFlag(u32* r, u32 bit, bool on) { SetFlags(r, (Flags(r) & ~(1u << bit)) | u32(on) << bit); }
// The conditions. After a compare, the signed and unsigned ones are the host's
// own compares of its operands.
FEN_INLINE bool EQ(const u32* r) { return detail::FlagZ(Of(r)); }
FEN_INLINE bool NE(const u32* r) { return !EQ(r); }
FEN_INLINE bool CS(const u32* r) { return detail::FlagC(Of(r)); }
FEN_INLINE bool CC(const u32* r) { return !CS(r); }
FEN_INLINE bool MI(const u32* r) { return detail::FlagN(Of(r)); }
FEN_INLINE bool PL(const u32* r) { return !MI(r); }
FEN_INLINE bool VS(const u32* r) { return detail::FlagV(Of(r)); }
FEN_INLINE bool VC(const u32* r) { return !VS(r); }
FEN_INLINE bool HI(const u32* r) {
    const Block& b = Of(r);
    return b.flagKind == kFlagsSub ? b.fa > b.fb : detail::FlagC(b) && !detail::FlagZ(b);
}
FEN_INLINE bool LS(const u32* r) { return !HI(r); }
FEN_INLINE bool GE(const u32* r) {
    const Block& b = Of(r);
    return b.flagKind == kFlagsSub ? static_cast<s32>(b.fa) >= static_cast<s32>(b.fb)
                                   : detail::FlagN(b) == detail::FlagV(b);
}
FEN_INLINE bool LT(const u32* r) { return !GE(r); }
FEN_INLINE bool GT(const u32* r) {
    const Block& b = Of(r);
    return b.flagKind == kFlagsSub ? static_cast<s32>(b.fa) > static_cast<s32>(b.fb)
                                   : !detail::FlagZ(b) && detail::FlagN(b) == detail::FlagV(b);
}
FEN_INLINE bool LE(const u32* r) { return !GT(r); }
// MRS and MSR. The CPSR's flags are the copy's; a write goes through the ARM9
// (it may switch mode or unmask an interrupt), so the copy is written back and
// taken again around it.
inline u32 ReadPsr(const u32* r, u32 spsr) {
    const u32 psr = RecompReadPsr(spsr);
    if (spsr) return psr;
    return (psr & 0x0FFFFFFFu) | detail::PackFlags(Of(r));
}
FEN_INLINE void WritePsr(u32* r, u32 spsr, u32 fields, u32 value) {
    RegsOut(r);
    RecompWritePsr(spsr, fields, value);
    RegsIn(r);
}

// ---- ARM-exact arithmetic (never host shifts or division on guest values) --
// Register-specified shifts use the bottom byte of the count, as the ARM does;
// an immediate LSR/ASR #32 is the count 32.
inline u32 Lsl(u32 v, u32 n) { return alu::ShiftValue<alu::Shift_LSL>(v, n); }
inline u32 Lsr(u32 v, u32 n FEN_SITE_PARAM) {
    FEN_NOTE(Lsr, nullptr, n, v);
    return alu::ShiftValue<alu::Shift_LSR>(v, n);
}
inline u32 Asr(u32 v, u32 n FEN_SITE_PARAM) {
    FEN_NOTE(Asr, nullptr, n, v);
    return alu::ShiftValue<alu::Shift_ASR>(v, n);
}
// RRX: C enters at the top.
inline u32 Rrx(const u32* r, u32 v) { return u32(CS(r)) << 31 | v >> 1; }
// Flag-setting forms write N and Z, and C (with the shifter carry) unless the
// count is 0.
template <int Kind>
inline u32 ShiftWithFlags(u32* r, u32 v, u32 n) {
    n &= 0xFF;
    Block& b = Of(r);
    u32 carry = detail::FlagC(b);
    const u32 res = alu::ShiftReg<Kind>(v, n, carry);
    detail::SetLogic(b, res, carry != 0, detail::FlagV(b)); // a count of 0 leaves C
    return res;
}
inline u32 Lsls(u32* r, u32 v, u32 n) { return ShiftWithFlags<alu::Shift_LSL>(r, v, n); }
inline u32 Lsrs(u32* r, u32 v, u32 n FEN_SITE_PARAM) {
    FEN_NOTE(Lsr, nullptr, n & 0xFF, v);
    return ShiftWithFlags<alu::Shift_LSR>(r, v, n);
}
inline u32 Asrs(u32* r, u32 v, u32 n FEN_SITE_PARAM) {
    FEN_NOTE(Asr, nullptr, n & 0xFF, v);
    return ShiftWithFlags<alu::Shift_ASR>(r, v, n);
}
inline u32 Rors(u32* r, u32 v, u32 n) { return ShiftWithFlags<alu::Shift_ROR>(r, v, n); }
inline u32 Rrxs(u32* r, u32 v) {
    const u32 res = Rrx(r, v);
    Block& b = Of(r);
    detail::SetLogic(b, res, (v & 1) != 0, detail::FlagV(b));
    return res;
}
inline u32 Clz(u32 v) { return alu::Clz(v); }
// Sign extension of a byte or halfword already in a register (LSL #24/#16
// then ASR, or the result of a narrowing operation).
constexpr u32 Sext8(u32 v) { return static_cast<u32>(static_cast<s32>(static_cast<s8>(v))); }
constexpr u32 Sext16(u32 v) { return static_cast<u32>(static_cast<s32>(static_cast<s16>(v))); }
// Signed division by 2^n as compilers emit it (add the sign's bias, then ASR):
// rounds toward zero. n is a constant of the ARM code, 1..31.
inline u32 DivPow2(u32 v, u32 n) { return Asr(v + Lsr(Asr(v, 31), 32 - n), n); }
inline u32 UMulHi(u32 a, u32 b) { return static_cast<u32>(alu::UMul64(a, b) >> 32); }
inline u32 SMulHi(u32 a, u32 b) { return static_cast<u32>(alu::SMul64(a, b) >> 32); }
// UMULL/SMULL and the accumulating UMLAL/SMLAL: 64-bit results in two registers.
inline void SetPair(u32& lo, u32& hi, u64 p) { lo = static_cast<u32>(p), hi = static_cast<u32>(p >> 32); }
inline void UMull(u32& lo, u32& hi, u32 a, u32 b) { SetPair(lo, hi, alu::UMul64(a, b)); }
inline void SMull(u32& lo, u32& hi, u32 a, u32 b) { SetPair(lo, hi, alu::SMul64(a, b)); }
inline void UMlal(u32& lo, u32& hi, u32 a, u32 b) { SetPair(lo, hi, alu::UMul64(a, b) + alu::Pair(lo, hi)); }
inline void SMlal(u32& lo, u32& hi, u32 a, u32 b) { SetPair(lo, hi, alu::SMul64(a, b) + alu::Pair(lo, hi)); }
// Division as the game's division routines define it: a divisor of 0 gives a
// quotient of 0 and the dividend as remainder; 0x80000000 / -1 stays 0x80000000.
inline u32 DivS32(u32 n, u32 d, u32* rem = nullptr) {
    u32 q, m;
    if (d == 0) {
        q = 0, m = n;
    } else if (n == 0x80000000u && d == 0xFFFFFFFFu) {
        q = n, m = 0;
    } else {
        q = static_cast<u32>(static_cast<s32>(n) / static_cast<s32>(d));
        m = static_cast<u32>(static_cast<s32>(n) % static_cast<s32>(d));
    }
    if (rem) *rem = m;
    return q;
}
inline u32 DivU32(u32 n, u32 d, u32* rem = nullptr) {
    const u32 q = d ? n / d : 0;
    if (rem) *rem = d ? n % d : n;
    return q;
}

// ---- calls ---------------------------------------------------------------
// A callee by name: its native body when linked, else the registry and, failing
// that, the interpreter.
inline void Invoke(RecompNative native, u32 address) {
    if (native && !recomp.directCallsViaRegistry)
        native();
    else
        RecompCallAddress(address);
}
// Test seam: sees every coprocessor write translated code issues (cache
// maintenance leaves no state in the console to read back).
inline void (*mcrObserver)(u32 cp, u32 op1, u32 crn, u32 crm, u32 op2, u32 value) = nullptr;
// MCR with the instruction's own address: a wait for interrupt resumes after it.
inline void Mcr(u32 instructionAddress, u32 cp, u32 op1, u32 crn, u32 crm, u32 op2, u32 value) {
    if (mcrObserver) mcrObserver(cp, op1, crn, crm, op2, value);
    recomp.coprocAddress = instructionAddress;
    RecompCoprocWrite(cp, op1, crn, crm, op2, value);
}
inline u32 Mrc(u32 cp, u32 op1, u32 crn, u32 crm, u32 op2) { return RecompCoprocRead(cp, op1, crn, crm, op2); }

// Where control goes when the running routine ends (BX LR, POP {PC}); for
// native code outside a routine body (hooks, test doubles), which then returns
// itself. Routine bodies use FEN_RETURN_LR and friends.
inline void ReturnTo(u32 address) { recomp.nextPc = address; }
inline void ReturnToLr() { ReturnTo(recomp.regs[LR]); }

inline bool EnhancementOn(u32 n) { return recomp.enhancements && n < 6 && recomp.enhancements[n]; }

} // namespace fen

#define FEN_CONCAT_(a, b) a##b
#define FEN_CONCAT(a, b) FEN_CONCAT_(a, b)

// clang-format off
// The declarations table: every game routine by name, written or not. A routine
// not written yet is a null weak symbol and calls to it go through the registry.
#define FEN_ROUTINE(name, address, overlay, thumb) \
    [[gnu::weak]] void name();                     \
    inline constexpr fen::Routine name##_routine{(address) | ((thumb) ? 1u : 0u), (overlay)}

// A registry row placed next to the code; the linker collects the rows of every
// object file into one section.
#define FEN_REGISTER(native, address, overlay, thumb, mask, firstCode)                                    \
    [[gnu::used, gnu::section("fen_registry"), gnu::aligned(8)]] static RegistryEntry FEN_CONCAT(         \
        fenRegistryRow_, __COUNTER__) = {(address) & ~1u, static_cast<Tessarin::u8>((thumb) ? 1 : 0),       \
                                         static_cast<Tessarin::u8>(overlay), static_cast<Tessarin::u16>(mask), \
                                         (firstCode), (native)}
// clang-format on

// Defines a routine declared with FEN_ROUTINE and registers it. The body sees
// `r` (the guest registers) and `f` (its frame) and starts after the entry check;
// it returns fen::Flow, and every path ends in a macro that leaves.
#define FEN_FUNC(name) FEN_FUNC_GUARDED(name, 0)
// The same for a routine an enhancement patch rewrites: while one of the options
// in `mask` is on, the patched ARM code runs in the interpreter instead.
#define FEN_FUNC_GUARDED(name, mask) FEN_FUNC_ROW_(name, mask, mask)
// A registry entry that starts inside another routine or on its pool words (it
// is reached by computed calls and jumps, and by name).
#define FEN_FUNC_INSIDE(name) FEN_FUNC_ROW_(name, 0, fen::kInsideEntry)
#define FEN_FUNC_ROW_(name, mask, rowMask)                                                                      \
    static fen::Flow name##_body(fen::Frame& f, Tessarin::u32* const r);                                        \
    void name() {                                                                                               \
        if constexpr ((mask) != 0) {                                                                            \
            for (Tessarin::u32 fenBit = 0; fenBit < 6; fenBit++)                                                \
                if (((mask) >> fenBit & 1) && fen::EnhancementOn(fenBit))                                       \
                    return RecompInterpCall(name##_routine.address);                                            \
        }                                                                                                       \
        fen::Frame f{name##_routine.address, recomp.regs[fen::LR], recomp.regs[fen::SP]};                       \
        fen::Block fenBlock;                                                                                    \
        fen::EnterRegs(fenBlock.regs);                                                                          \
        fen::LeaveRegs(fenBlock.regs, name##_body(f, fenBlock.regs));                                           \
    }                                                                                                           \
    FEN_REGISTER(name, name##_routine.address, name##_routine.overlay, name##_routine.address & 1, rowMask, 0); \
    static fen::Flow name##_body([[maybe_unused]] fen::Frame& f, [[maybe_unused]] Tessarin::u32* const r)

// Defines a routine without a registry row: for a routine whose address a
// runtime hook owns. A call by name lands on that hook, as a call through the
// registry does; the hook runs this body itself (RecompCallWrapped). With no
// hook registered there, or with this very routine registered there, the body
// runs directly.
#define FEN_FUNC_UNREGISTERED(name)                                                              \
    static fen::Flow name##_body(fen::Frame& f, Tessarin::u32* const r);                         \
    void name() {                                                                                \
        if (fen::wrappedCall == name##_routine.address)                                          \
            fen::wrappedCall = 0;                                                                \
        else if (const RegistryEntry* fenRow = RecompLookupNative(name##_routine.address & ~1u); \
                 fenRow && fenRow->native != &name)                                              \
            return RecompCallAddress(name##_routine.address);                                    \
        fen::Frame f{name##_routine.address, recomp.regs[fen::LR], recomp.regs[fen::SP]};        \
        fen::Block fenBlock;                                                                     \
        fen::EnterRegs(fenBlock.regs);                                                           \
        fen::LeaveRegs(fenBlock.regs, name##_body(f, fenBlock.regs));                            \
    }                                                                                            \
    static fen::Flow name##_body([[maybe_unused]] fen::Frame& f, [[maybe_unused]] Tessarin::u32* const r)

// Registers an existing body at a further address (byte-identical routines).
#define FEN_ALSO_AT(name, address, overlay, thumb) FEN_REGISTER(name, address, overlay, thumb, 0, 0)

// Basic-block cost: add the block's ARM cycles, then the yield check.
#define FEN_CYCLES(n)                            \
    do {                                         \
        if (fen::CyclesDue(r, n)) [[unlikely]] { \
            fen::detail::ColdCopy fenCopy;       \
            fen::detail::CopyOut(r, fenCopy);    \
            fen::detail::SyncedYield(fenCopy);   \
            fen::detail::CopyIn(r, fenCopy);     \
        }                                        \
    } while (0)

// Runs a statement that can see or change the guest registers (a runtime entry
// that runs guest code or switches mode, a coprocessor write that waits for an
// interrupt) with the routine's registers written back around it.
#define FEN_SYNCED(statement) \
    do {                      \
        fen::RegsOut(r);      \
        statement;            \
        fen::RegsIn(r);       \
    } while (0)

// The call sequence: LR = the return address the ARM code places, the call,
// then the next-PC check; a mismatch hands the rest of this frame to the
// interpreter, and the routine has left (from a helper too: its callers pass
// Left on). `nth` counts the calls of this routine to the same callee in
// address order (1 for the first).
#define FEN_CHECK_RETURN(ret)                  \
    if (recomp.nextPc != (ret)) [[unlikely]] { \
        fen::detail::Divert(r, f);             \
        return fen::Leave(r);                  \
    }
#define FEN_CALL_NTH(callee, nth)                                                                   \
    do {                                                                                            \
        static fen::CallSite fenSite;                                                               \
        const Tessarin::u32 fenRet =                                                                \
            fen::ReturnAddress(fenSite, f, callee##_routine.address, (nth), fen::CallKind::Direct); \
        r[fen::LR] = fenRet;                                                                        \
        FEN_SYNCED(fen::Invoke(callee, callee##_routine.address));                                  \
        FEN_CHECK_RETURN(fenRet)                                                                    \
    } while (0)
#define FEN_CALL(callee) FEN_CALL_NTH(callee, 1)

// A call through a register or to another overlay's routine (BLX Rm, MOV LR, PC
// then BX): `nth` counts such register calls in the routine.
#define FEN_CALL_ADDRESS_NTH(target, nth)                                                               \
    do {                                                                                                \
        static fen::CallSite fenSite;                                                                   \
        const Tessarin::u32 fenTarget = (target);                                                       \
        const Tessarin::u32 fenRet = fen::ReturnAddress(fenSite, f, 0, (nth), fen::CallKind::Register); \
        r[fen::LR] = fenRet;                                                                            \
        FEN_SYNCED(RecompCallAddress(fenTarget));                                                       \
        FEN_CHECK_RETURN(fenRet)                                                                        \
    } while (0)
#define FEN_CALL_ADDRESS(target) FEN_CALL_ADDRESS_NTH(target, 1)
// A call into another overlay by name: its address, as the translation must not
// assume that overlay's code is loaded.
#define FEN_CALL_OVERLAY_NTH(callee, nth)                                                           \
    do {                                                                                            \
        static fen::CallSite fenSite;                                                               \
        const Tessarin::u32 fenRet =                                                                \
            fen::ReturnAddress(fenSite, f, callee##_routine.address, (nth), fen::CallKind::Direct); \
        r[fen::LR] = fenRet;                                                                        \
        FEN_SYNCED(RecompCallAddress(callee##_routine.address));                                    \
        FEN_CHECK_RETURN(fenRet)                                                                    \
    } while (0)
#define FEN_CALL_OVERLAY(callee) FEN_CALL_OVERLAY_NTH(callee, 1)
// A BL to a fixed address that no routine name covers (another overlay's code
// without a translation): the registry runs what is loaded there.
#define FEN_CALL_AT_NTH(address, nth)                                                                         \
    do {                                                                                                      \
        static fen::CallSite fenSite;                                                                         \
        const Tessarin::u32 fenRet = fen::ReturnAddress(fenSite, f, (address), (nth), fen::CallKind::Direct); \
        r[fen::LR] = fenRet;                                                                                  \
        FEN_SYNCED(RecompCallAddress(address));                                                               \
        FEN_CHECK_RETURN(fenRet)                                                                              \
    } while (0)
// A branch with LR already set by the ARM code (LR = `ret`).
#define FEN_CALL_WITH_LR(target, ret)          \
    do {                                       \
        FEN_NOTE_JUMP(0);                      \
        r[fen::LR] = (ret);                    \
        FEN_SYNCED(RecompJumpAddress(target)); \
        FEN_CHECK_RETURN(ret)                  \
    } while (0)

// Leaving the routine.
#define FEN_RETURN(address)     \
    do {                        \
        fen::ReturnTo(address); \
        return fen::Leave(r);   \
    } while (0)
#define FEN_RETURN_LR() FEN_RETURN(r[fen::LR])
// POP {..., PC}: next PC is the popped word, after the pops' reads.
#define FEN_POP_RETURN(mask) FEN_RETURN(fen::Pop(r, (mask) | 0x8000u))
// A branch that leaves the routine: computed target, or a routine by name
// (veneers); LR stays as the caller left it.
#define FEN_JUMP(target)                       \
    do {                                       \
        FEN_NOTE_JUMP(0);                      \
        FEN_SYNCED(RecompJumpAddress(target)); \
        return fen::Leave(r);                  \
    } while (0)
#define FEN_TAIL(callee)                                           \
    do {                                                           \
        FEN_NOTE_JUMP(callee##_routine.address);                   \
        FEN_SYNCED(fen::Invoke(callee, callee##_routine.address)); \
        return fen::Leave(r);                                      \
    } while (0)
// The default arm of an in-function jump table: fatal, and the report names
// this routine and the expression the value came from; a second argument, a
// string literal, names the table where the expression does not
// (`FEN_BAD_JUMP(r[0], "table 0x020A1230")`).
#define FEN_BAD_JUMP(value, ...)                                                           \
    do {                                                                                   \
        fen::RegsOut(r);                                                                   \
        RecompBadJump((value), f.self, __func__, #value __VA_OPT__(" (" __VA_ARGS__ ")")); \
    } while (0)

// A stretch of the routine in a helper that calls or leaves: the helper
// returns fen::Flow, and when it has left, so does its caller, at once.
#define FEN_DO(...)                                        \
    do {                                                   \
        if ((__VA_ARGS__) == fen::Flow::Left) [[unlikely]] \
            return fen::Flow::Left;                        \
    } while (0)
// The same where the ARM code calls inside a condition (a call on one side of
// `&&`, `||` or `?:`): runs the stretch, leaves when it has left, and is then
// the value of the expression after it (`r[0] == 0 || FEN_VALUE(Probe(f, r), r[0]) != 0`).
// A GNU statement expression: GCC and Clang let its `return` leave the caller.
#define FEN_VALUE(stretch, ...) \
    ({                          \
        FEN_DO(stretch);        \
        __VA_ARGS__;            \
    })
