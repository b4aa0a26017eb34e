// The execution loop, interrupt entry, the program counter on the stack and
// the interrupt context.
#include "dsp/interpreter.h"

#include <algorithm>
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
    Decoded d{entry.run, word, 0, 0, 1, entry.passes};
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
// a block ending at the last program word loops back like any other. A pc
// that would leave the program space stops the DSP before anything changes.
u32 Interpreter::StepLoops(u32 pc) {
    RegisterState& r = regs;
    const bool rewinds = r.rep && r.repc != 0;
    BlockRepeatFrame* frame = r.lp ? &r.bkrep_stack[r.bcn - 1] : nullptr;
    if (pc > kPcMask && !rewinds && !(frame && frame->end + 1 == pc && frame->lc != 0))
        throw InvariantBroken("new_pc < 0x40000");
    if (r.rep) {
        if (r.repc == 0) {
            r.rep = 0;
        } else {
            --r.repc;
            --pc;
        }
    }
    if (frame && frame->end + 1 == pc) {
        if (frame->lc == 0) {
            --r.bcn;
            r.lp = r.bcn != 0;
        } else {
            --frame->lc;
            pc = frame->start;
        }
    }
    return pc;
}

// One cycle by the rules, for the words the tight paths leave alone.
void Interpreter::StepAndRun(const Decoded& d, u32 pc) {
    regs.pc = StepLoops(pc + d.length);
    d.run(*this, d.word, d.expansion);
}

// A cycle while a repeat or a block repeat is active. A plain one-word form
// under a repeat, and a plain form that is a whole block, run their passes
// in place; everything else, and the last pass of either, takes the rules.
void Interpreter::LoopStep(const Decoded& d, u32 pc) {
    RegisterState& r = regs;
    if (d.passes != Passes::General && &d != &uncached_) {
        if (r.RepeatOnly()) {
            if (r.repc != 0 && d.length == 1) return RepeatPasses(d, pc);
        } else if (!r.rep) {
            BlockRepeatFrame& frame = r.bkrep_stack[r.bcn - 1];
            if (frame.lc != 0 && frame.start == pc && frame.end + 1 == pc + d.length)
                return BlockPasses(d, pc, frame);
        }
    }
    StepAndRun(d, pc);
}

// The passes of a repeated one-word instruction that rewind pc to it, as
// many as the count and the stretch allow; a signal, a program write or a
// register access that synced the timed units (the slow flag) ends them
// early. Each is one cycle, counted in the timed units' live count. A nop
// repeats in one step: it cannot raise the flag.
[[gnu::noinline]] void Interpreter::RepeatPasses(const Decoded& d, u32 pc) {
    RegisterState& r = regs;
    u64& live = timing.Live();
    r.pc = pc;
    const u64 passes = std::min<u64>(r.repc, live + 1);
    if (d.passes == Passes::Nop) {
        r.repc = static_cast<u16>(r.repc - passes);
        live -= passes - 1;
        return;
    }
    if (const PassesHandler run = dispatch_[d.word].run_passes) return run(*this, d.word, 0, false, passes);
    const Handler run = d.run;
    const u16 word = d.word;
    RunPasses(false, passes, [&] { run(*this, word, 0); });
}

// The passes of a block that is one instruction, but for the last: the
// block-repeat step sends pc back to the instruction itself each time, and a
// plain form leaves it there.
[[gnu::noinline]] void Interpreter::BlockPasses(const Decoded& d, u32 pc, BlockRepeatFrame& frame) {
    u64& live = timing.Live();
    regs.pc = pc;
    const u64 passes = std::min<u64>(frame.lc, live + 1);
    if (const PassesHandler run = dispatch_[d.word].run_passes) return run(*this, d.word, d.expansion, true, passes);
    const Handler run = d.run;
    const u16 word = d.word;
    const u16 expansion = d.expansion;
    RunPasses(true, passes, [&] { run(*this, word, expansion); });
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

// Instructions while the ends of their cycles need nothing but counting:
// the stretch's count of cycles left after the current one is the timed
// units' live count, so a sync in the middle of an instruction sees exactly
// the cycles that passed. Returns that count when the stretch ends.
u64 Interpreter::RunStretch() {
    RegisterState& r = regs;
    u64& live = timing.Live();
    u32 pc = r.pc;
    for (;;) {
        const Decoded* d = &decoded_.Entry(pc);
        if (d->generation != decoded_.Generation()) [[unlikely]]
            d = &FetchSlow(pc);
        // Words kept decoded lie below 0x20000, so only the others can run
        // past the last program word.
        if (r.LoopsActive() || d == &uncached_) [[unlikely]] {
            LoopStep(*d, pc);
        } else {
            r.pc = pc + d->length;
            d->run(*this, d->word, d->expansion);
        }
        pc = r.pc;
        if (live == 0 || slow_.load(std::memory_order_relaxed)) [[unlikely]]
            return live;
        --live;
    }
}

void Interpreter::Run(u64 cycles) {
    idle = false;
    // The host may have changed program memory since the last run.
    decoded_.DropAll();
    timing.Sync();
    // However the run ends, a throwing instruction included, the owed ticks
    // are handed over and the flags are worked out for whoever looks next.
    struct OnExit {
        Interpreter& in;
        ~OnExit() {
            in.timing.Sync();
            in.regs.SettleFlags();
        }
    } on_exit{*this};
    if (cycles == 0) return;
    PrepareCycle();

    u64 i = 0;
    for (;;) {
        // A stretch of cycles whose ends need nothing but counting: no real
        // tick due, the run not over, the slow flag down. A stretch of 0 runs
        // one cycle.
        u64 stretch = cycles - i - 1;
        if (timing.Countable() < stretch) stretch = timing.Countable();
        if (slow_.load(std::memory_order_relaxed)) stretch = 0;
        timing.BeginStretch(stretch);
        const u64 left = RunStretch();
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
