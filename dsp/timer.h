// One of the DSP's two 32-bit down-counting timers. It counts DSP cycles (or
// events the program signals through a register) and raises its interrupt
// line when the counter reaches 0: timer 0 line 10, timer 1 line 9.
#pragma once

#include <functional>

#include "dsp/core_timing.h"

namespace Tessarin {
struct Savestate;
}

namespace DspCore {

class Timer : public CoreTiming::Callbacks {
public:
    enum class CountMode : u16 { CountOnce = 0, CountRepeat = 1, CountFree = 2, CountEvents = 3 };

    Timer(CoreTiming& timing, u32 index) : index_(index) { timing.RegisterCallbacks(this); }

    void Reset();
    void Reload();
    void OnTick() override;
    void CountEvent();
    u64 SkippableTicks() override;
    void SkipTicks(u64 ticks) override;
    void SetInterruptHandler(std::function<void()> handler) { interrupt_handler_ = std::move(handler); }
    void DoSavestate(Tessarin::Savestate* state);

    u32 Reload32() const { return static_cast<u32>(reload_high) << 16 | reload_low; }

    u16 mirror_enable = 0;
    u16 pause = 0;
    CountMode count_mode = CountMode::CountOnce;
    u16 scale = 0;
    u16 reload_high = 0;
    u16 reload_low = 0;
    u32 counter = 0;
    u16 counter_mirror_high = 0;
    u16 counter_mirror_low = 0;

private:
    // Modes 4-7 and prescalers other than 0 have no counting rule; a timer so
    // configured stands still (and says so once) instead of guessing one.
    bool Stopped();
    void Mirror();
    void Expired() { interrupt_handler_(); }

    u32 index_;
    std::function<void()> interrupt_handler_;
    bool unsupported_reported_ = false;
};

} // namespace DspCore
