// The execution loop, interrupt entry, the program counter on the stack and
// the interrupt context.
#include "dsp/interpreter.h"

#include <utility>

#include "core/savestate.h"

namespace DspCore {

namespace {
// Where maskable interrupt k enters.
constexpr u32 InterruptVector(unsigned k) { return 0x0006 + 8 * k; }
} // namespace

Interpreter::Interpreter(CoreTiming& timing_, RegisterState& regs_, MemoryInterface& memory_)
    : timing(timing_), regs(regs_), memory(memory_), dispatch_(DispatchTable().data()),
      callbacks_(memory_.Callbacks()) {
    timing.SetWake(&slow_);
    decoded_.SetWake(&slow_);
    memory.SetDecodeCache(&decoded_);
    for (auto& pending : interrupt_pending) pending.store(false);
}

Interpreter::~Interpreter() { memory.SetDecodeCache(nullptr); }

// Fills the cache entry of pc, unless the word may not be kept; the fetch of
// either word refuses a pc past the last program word.
const Decoded& Interpreter::FetchSlow(u32 pc) {
    if (pc >= kProgramWords) throw InvariantBroken("new_pc < 0x40000");
    const u32 page = static_cast<u32>(regs.prpage) << 18;
    const u16 word = ProgramRead(pc | page);
    const DispatchEntry& entry = dispatch_[word];
    Decoded d{entry.run, word, 0, 0, 1};
    if (entry.expanded) {
        if (pc + 1 >= kProgramWords) throw InvariantBroken("new_pc < 0x40000");
        d.expansion = ProgramRead((pc + 1) | page);
        d.length = 2;
    }
    const bool keep = regs.prpage == 0 && pc + d.length <= DecodeCache::kCachedWords;
    Decoded& slot = keep ? decoded_.Entry(pc) : uncached_;
    slot = d;
    if (keep) slot.generation = decoded_.Generation();
    return slot;
}

// The repeat step, then the block-repeat step, on the pc after the
// instruction. The block compares the address after its last instruction, so
// a block ending at the last program word loops back like any other.
u32 Interpreter::StepLoops(u32 pc) {
    RegisterState& r = regs;
    if (r.rep) {
        if (r.repc == 0) {
            r.rep = 0;
        } else {
            --r.repc;
            --pc;
        }
    }
    if (r.lp) {
        BlockRepeatFrame& frame = r.bkrep_stack[r.bcn - 1];
        if (frame.end + 1 == pc) {
            if (frame.lc == 0) {
                --r.bcn;
                r.lp = r.bcn != 0;
            } else {
                --frame.lc;
                pc = frame.start;
            }
        }
    }
    return pc;
}

void Interpreter::ResetLatches() {
    slow_.store(false);
    for (auto& pending : interrupt_pending) pending.store(false);
    vinterrupt_pending.store(false);
    vinterrupt_context_switch.store(false);
    vinterrupt_address.store(0);
    idle = false;
}

// The flag is cleared before the latches are read, so a signal that arrives
// meanwhile raises it again and is seen next cycle. A request left in ip
// (masked, or ie clear) keeps it raised, since interrupt entry is only tried
// on the slow path.
void Interpreter::PrepareCycle() {
    slow_.exchange(false);
    for (unsigned k = 0; k < 3; ++k)
        if (interrupt_pending[k].exchange(false)) regs.ip[k] = 1;
    if (vinterrupt_pending.exchange(false)) regs.ipv = 1;
    if (regs.ip[0] | regs.ip[1] | regs.ip[2] | regs.ipv | idle) slow_.store(true, std::memory_order_relaxed);
}

void Interpreter::TakeInterrupt() {
    for (unsigned k = 0; k < 3; ++k) {
        if (!(regs.im[k] && regs.ip[k])) continue;
        regs.ip[k] = 0;
        regs.ie = 0;
        PushProgramCounter();
        regs.pc = InterruptVector(k);
        idle = false;
        if (regs.ic[k]) SaveContext();
        return;
    }
    if (regs.imv && regs.ipv) {
        regs.ipv = 0;
        regs.ie = 0;
        PushProgramCounter();
        regs.pc = vinterrupt_address.load() & kPcMask;
        idle = false;
        if (vinterrupt_context_switch.load()) SaveContext();
    }
}

// Skips cycles in bulk while the program sits in a branch to itself; one real
// tick follows, so a unit can raise the interrupt that ends the wait before
// the branch runs again.
u64 Interpreter::IdleSkip(u64 i, u64 cycles) {
    timing.Sync();
    const auto& units = timing.Units();
    u64 n = cycles - i - 1;
    for (CoreTiming::Callbacks* unit : units) {
        u64 skippable = unit->SkippableTicks();
        if (skippable < n) n = skippable;
    }
    for (CoreTiming::Callbacks* unit : units) unit->SkipTicks(n);
    i += n;
    if (i < cycles - 1) {
        ++i;
        for (CoreTiming::Callbacks* unit : units) unit->OnTick();
    }
    return i;
}

// The end of cycle i when the slow flag is raised or the timed units need a
// real tick: interrupt entry, the tick, then the next cycle's idle skip and
// latch. Returns the next cycle's index, `cycles` when the run is over.
u64 Interpreter::FinishCycle(u64 i, u64 cycles) {
    // A repeated instruction is never interrupted; its last execution has
    // already cleared rep.
    if (regs.ie && !regs.rep) TakeInterrupt();
    timing.Tick();
    if (++i == cycles) return i;
    if (idle) i = IdleSkip(i, cycles);
    PrepareCycle();
    return i;
}

// The passes of a repeated instruction that rewind pc to it, while nothing
// but the count changes: the same decoded word and no block end to test. A
// program write or a signal raises the slow flag, which ends them. Returns
// what is left of the stretch after the last pass run (not counting it).
// Kept apart from Run so that its few values stay in registers.
[[gnu::noinline]] u64 Interpreter::RepeatPasses(Handler run, u16 word, u16 expansion, u32 pc, u64 left) {
    RegisterState& r = regs;
    u64& live = timing.Live();
    r.pc = pc;
    for (;;) {
        --r.repc;
        live = left;
        run(*this, word, expansion);
        if (left == 0 || slow_.load(std::memory_order_relaxed)) [[unlikely]]
            return left;
        if (r.repc == 0 || r.pc != pc || !r.RepeatOnly()) return left;
        --left;
    }
}

void Interpreter::Run(u64 cycles) {
    idle = false;
    // The host may have changed program memory since the last run.
    decoded_.DropAll();
    timing.Sync();
    // The owed ticks are handed over however the run ends, a throwing
    // instruction included.
    struct SyncOnExit {
        CoreTiming& timing;
        ~SyncOnExit() { timing.Sync(); }
    } sync_on_exit{timing};
    if (cycles == 0) return;
    PrepareCycle();

    u64 i = 0;
    for (;;) {
        // A stretch of cycles whose ends need nothing but counting: no real
        // tick due, the run not over, the slow flag down. A stretch of 0 runs
        // one cycle.
        u64 left = cycles - i - 1;
        if (timing.Countable() < left) left = timing.Countable();
        if (slow_.load(std::memory_order_relaxed)) left = 0;
        const u64 stretch = left;
        timing.BeginStretch(left);
        u64& live = timing.Live();
        // pc stays in a register while a cycle's steps run; it is stored for
        // the handler, which may read or replace it.
        u32 pc = regs.pc;
        for (;;) {
            RegisterState& r = regs;
            const Decoded& d = Fetch(pc);
            const Handler run = d.run;
            const u16 word = d.word;
            const u16 expansion = d.expansion;
            if (r.LoopsActive()) [[unlikely]] {
                if (r.RepeatOnly() && r.repc != 0 && &d != &uncached_) {
                    left = RepeatPasses(run, word, expansion, pc, left);
                    pc = r.pc;
                    if (left == 0 || slow_.load(std::memory_order_relaxed)) break;
                    --left;
                    continue;
                }
                r.pc = StepLoops(pc + d.length);
            } else {
                r.pc = pc + d.length;
            }
            live = left;
            run(*this, word, expansion);
            pc = r.pc;
            if (left == 0 || slow_.load(std::memory_order_relaxed)) [[unlikely]]
                break;
            --left;
        }
        i += stretch - left;
        timing.EndStretch(left);
        i = FinishCycle(i, cycles);
        if (i == cycles) return;
    }
}

void Interpreter::PushProgramCounter() {
    u16 low = static_cast<u16>(regs.pc);
    u16 high = static_cast<u16>(regs.pc >> 16);
    if (regs.cpc == 1) {
        Push(high);
        Push(low);
    } else {
        Push(low);
        Push(high);
    }
}

void Interpreter::PopProgramCounter() {
    u16 first = Pop();
    u16 second = Pop();
    u16 low = regs.cpc == 1 ? first : second;
    u16 high = regs.cpc == 1 ? second : first;
    SetProgramCounter(static_cast<u32>(high) << 16 | low);
}

void Interpreter::SaveContext() {
    regs.SaveFlags();
    regs.SwapShadowSet();
    regs.SwapArArpBank();
    if (regs.crep == 0) regs.repcs = regs.repc;
    if (regs.ccnta == 0) {
        regs.a1s = regs.acc[kA1];
        regs.b1s = regs.acc[kB1];
    } else {
        std::swap(regs.acc[kA1], regs.acc[kB1]);
        SetAccFlags(regs.acc[kA1]);
    }
}

void Interpreter::RestoreContext() {
    regs.RestoreFlags();
    regs.SwapShadowSet();
    regs.SwapArArpBank();
    if (regs.crep == 0) regs.repc = regs.repcs;
    if (regs.ccnta == 0) {
        regs.acc[kA1] = regs.a1s;
        regs.acc[kB1] = regs.b1s;
    } else {
        std::swap(regs.acc[kA1], regs.acc[kB1]);
    }
}

void Interpreter::DoSavestate(Tessarin::Savestate* state) {
    auto latch = [state](std::atomic<bool>& flag) {
        bool value = flag.load();
        SavestateBool32(state, value);
        if (!state->saving) flag.store(value);
    };
    for (auto& pending : interrupt_pending) latch(pending);
    latch(vinterrupt_pending);
    latch(vinterrupt_context_switch);
    u32 address = vinterrupt_address.load();
    state->Var(address);
    if (!state->saving) vinterrupt_address.store(address);
    SavestateBool32(state, idle);
    if (!state->saving) slow_.store(true);
}

} // namespace DspCore
