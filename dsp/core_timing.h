// The units that follow DSP cycles (the two timers, then the two audio ports)
// and the bookkeeping that lets the run loop deliver their ticks in bulk.
//
// A unit's SkippableTicks answer is a promise: that many cycles may pass as
// one SkipTicks call with the same effect as that many OnTick calls, none of
// which raises anything. The run loop relies on it: while the owed ticks stay
// within that answer it only counts them, and hands them over (Sync) before
// anything could observe the units: a register access, an idle skip, the end
// of a run. The tick beyond the promise is always a real OnTick.
#pragma once

#include <atomic>
#include <vector>

#include "dsp/common.h"

namespace DspCore {

class CoreTiming {
public:
    class Callbacks {
    public:
        virtual ~Callbacks() = default;
        virtual void OnTick() = 0;
        virtual u64 SkippableTicks() = 0;
        virtual void SkipTicks(u64 ticks) = 0;
    };

    void RegisterCallbacks(Callbacks* unit) { units_.push_back(unit); }
    const std::vector<Callbacks*>& Units() const { return units_; }

    // One DSP cycle has passed.
    void Tick() {
        if (remaining_ != 0)
            --remaining_;
        else
            TickNow();
    }

    // Brings every unit up to date and forgets the promise, so the next
    // cycle is ticked for real (a register write may have changed it). In
    // the middle of a counting stretch it ends the stretch and raises the
    // run loop's wake flag.
    void Sync() {
        if (counting_) {
            remaining_ = stretch_base_ + live_;
            counting_ = false;
            if (wake_) wake_->store(true, std::memory_order_relaxed);
        }
        Deliver(budget_ - remaining_);
        budget_ = remaining_ = 0;
    }

    // The run loop may count up to this many cycles itself before a unit
    // needs a real tick.
    u64 Countable() const { return remaining_; }
    // The loop counts a stretch of n cycles itself (n at most Countable()),
    // storing how many are still left in Live() before each instruction so
    // that a Sync in the middle delivers exactly the cycles that passed.
    void BeginStretch(u64 n) {
        stretch_base_ = remaining_ - n;
        live_ = n;
        counting_ = true;
    }
    u64& Live() { return live_; }
    void EndStretch(u64 left) {
        if (!counting_) return; // a Sync has already settled the count
        remaining_ = stretch_base_ + left;
        counting_ = false;
    }
    void SetWake(std::atomic<bool>* wake) { wake_ = wake; }

private:
    void Deliver(u64 owed) {
        if (owed == 0) return;
        for (Callbacks* unit : units_) unit->SkipTicks(owed);
    }

    void TickNow() {
        Deliver(budget_);
        for (Callbacks* unit : units_) unit->OnTick();
        u64 budget = ~0ull;
        for (Callbacks* unit : units_) {
            u64 skippable = unit->SkippableTicks();
            if (skippable < budget) budget = skippable;
        }
        budget_ = remaining_ = budget;
    }

    std::vector<Callbacks*> units_;
    // Ticks may be owed up to budget_; remaining_ counts down what is left of
    // it, so budget_ - remaining_ ticks are owed.
    u64 budget_ = 0;
    u64 remaining_ = 0;
    // Counting stretch: remaining_ is stretch_base_ + live_ while it runs.
    bool counting_ = false;
    u64 stretch_base_ = 0;
    u64 live_ = 0;
    std::atomic<bool>* wake_ = nullptr;
};

} // namespace DspCore
