// The processor and its savestate section.
#include "dsp/processor.h"

#include "core/savestate.h"
#include "dsp/interpreter.h"

namespace DspCore {

struct Processor::Impl {
    Impl(CoreTiming& timing, MemoryInterface& memory) : interpreter(timing, regs, memory) {}
    RegisterState regs;
    Interpreter interpreter;
};

Processor::Processor(CoreTiming& timing, MemoryInterface& memory) : impl_(std::make_unique<Impl>(timing, memory)) {}

Processor::~Processor() = default;

void Processor::Reset() {
    impl_->regs.Reset();
    impl_->interpreter.ResetLatches();
}

void Processor::Run(u64 cycles) { impl_->interpreter.Run(cycles); }

void Processor::SignalInterrupt(u32 input) { impl_->interpreter.SignalInterrupt(input); }

void Processor::SignalVectoredInterrupt(u32 address, bool context_switch) {
    impl_->interpreter.SignalVectoredInterrupt(address, context_switch);
}

void Processor::DoSavestate(Tessarin::Savestate* state) {
    SavestateSection(state, "TKpr");
    impl_->regs.DoSavestate(state);
    impl_->interpreter.DoSavestate(state);
}

RegisterState& Processor::Registers() { return impl_->regs; }
Interpreter& Processor::GetInterpreter() { return impl_->interpreter; }

} // namespace DspCore
