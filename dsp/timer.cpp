// Timer counting rules, the skip pair of the run loop and the timer sections.
#include "dsp/timer.h"

#include <cstdio>

#include "core/savestate.h"

namespace DspCore {

namespace {
constexpr const char* kFile = "dsp/timer";
constexpr u64 kNever = ~0ull;
} // namespace

void Timer::Reset() {
    mirror_enable = 0;
    pause = 0;
    count_mode = CountMode::CountOnce;
    scale = 0;
    reload_high = 0;
    reload_low = 0;
    counter = 0;
    counter_mirror_high = 0;
    counter_mirror_low = 0;
    unsupported_reported_ = false;
}

bool Timer::Stopped() {
    if (static_cast<u16>(count_mode) < 4 && scale == 0) {
        unsupported_reported_ = false;
        return false;
    }
    if (!unsupported_reported_) {
        std::printf("Timer %u: unsupported count mode %u or scale %u; timer stopped\n", index_,
                    static_cast<unsigned>(count_mode), static_cast<unsigned>(scale));
        unsupported_reported_ = true;
    }
    return true;
}

void Timer::Mirror() {
    if (mirror_enable == 0) return;
    counter_mirror_high = static_cast<u16>(counter >> 16);
    counter_mirror_low = static_cast<u16>(counter);
}

void Timer::Reload() {
    if (Stopped() || count_mode == CountMode::CountFree) return;
    counter = Reload32();
    Mirror();
}

void Timer::OnTick() {
    if (count_mode == CountMode::CountEvents || pause != 0 || Stopped()) return;
    if (counter != 0) {
        --counter;
        Mirror();
        if (counter == 0) Expired();
        return;
    }
    if (count_mode == CountMode::CountFree) {
        counter = 0xFFFFFFFF;
        Mirror();
    } else if (count_mode == CountMode::CountRepeat) {
        counter = Reload32();
        Mirror();
    }
}

void Timer::CountEvent() {
    if (pause != 0 || count_mode != CountMode::CountEvents || counter == 0) return;
    --counter;
    Mirror();
    if (counter == 0) Expired();
}

u64 Timer::SkippableTicks() {
    if (pause != 0 || count_mode == CountMode::CountEvents || Stopped()) return kNever;
    if (counter != 0) return counter - 1;
    switch (count_mode) {
    case CountMode::CountFree: return 0xFFFFFFFF;
    case CountMode::CountRepeat: return Reload32();
    default: return kNever;
    }
}

void Timer::SkipTicks(u64 ticks) {
    if (pause != 0 || count_mode == CountMode::CountEvents || Stopped()) return;
    if (counter != 0) {
        DSP_ASSERT(counter > ticks, kFile);
        counter -= static_cast<u32>(ticks);
        Mirror();
        return;
    }
    if (count_mode == CountMode::CountOnce) return;
    u64 reset = count_mode == CountMode::CountFree ? 0xFFFFFFFFull : Reload32();
    DSP_ASSERT(reset >= ticks, kFile);
    // The first skipped cycle is the reload cycle.
    counter = static_cast<u32>(reset - ticks + 1);
    Mirror();
}

void Timer::DoSavestate(Tessarin::Savestate* state) {
    SavestateSection(state, index_ == 0 ? "TKt0" : "TKt1");
    state->Var(mirror_enable);
    state->Var(pause);
    state->Var(count_mode);
    state->Var(scale);
    state->Var(reload_high);
    state->Var(reload_low);
    state->Var(counter);
    state->Var(counter_mirror_high);
    state->Var(counter_mirror_low);
}

} // namespace DspCore
