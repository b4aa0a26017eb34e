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

    // True when the next cycle must be ticked for real (Tick); until then
    // CountTick only counts.
    bool TickDue() const { return remaining_ == 0; }
    void CountTick() { --remaining_; }

    // One DSP cycle has passed.
    void Tick() {
        if (remaining_ != 0)
            --remaining_;
        else
            TickNow();
    }

    // Brings every unit up to date and forgets the promise, so the next
    // cycle is ticked for real (a register write may have changed it).
    void Sync() {
        Deliver(budget_ - remaining_);
        budget_ = remaining_ = 0;
    }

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
};

} // namespace DspCore
