// Semaphore rules, reset and the mailbox sections.
#include "dsp/apbp.h"

#include "core/savestate.h"

namespace DspCore {

// The handler fires whenever an unmasked bit is set after the write, even if
// the bits just written are all masked.
void Apbp::SetSemaphore(u16 bits) {
    semaphore_ |= bits;
    u16 unmasked = semaphore_ & static_cast<u16>(~semaphore_mask_);
    if (unmasked != 0) {
        if (semaphore_handler_) semaphore_handler_();
        semaphore_signal_ = true;
    }
}

void Apbp::ClearSemaphore(u16 bits) {
    semaphore_ &= static_cast<u16>(~bits);
    semaphore_signal_ = (semaphore_ & static_cast<u16>(~semaphore_mask_)) != 0;
}

void Apbp::Reset() {
    for (DataRegister& reg : data_) {
        reg.ready = false;
        reg.data = 0;
    }
    semaphore_ = 0;
    semaphore_mask_ = 0;
    semaphore_signal_ = false;
}

void Apbp::DoSavestate(Tessarin::Savestate* state) {
    SavestateSection(state, index_ == 0 ? "TKa0" : "TKa1");
    for (DataRegister& reg : data_) {
        SavestateBool32(state, reg.ready);
        state->Var(reg.data);
        state->Var(reg.interrupt_disable);
    }
    state->Var(semaphore_);
    state->Var(semaphore_mask_);
    SavestateBool32(state, semaphore_signal_);
}

} // namespace DspCore
