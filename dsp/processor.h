// The DSP core: register file, interpreter and decode table. Other units
// reach it only through the two interrupt inputs.
#pragma once

#include <memory>

#include "dsp/common.h"

namespace Tessarin {
struct Savestate;
}

namespace DspCore {

class CoreTiming;
class Interpreter;
class MemoryInterface;
struct RegisterState;

class Processor {
public:
    Processor(CoreTiming& timing, MemoryInterface& memory);
    ~Processor();

    void Reset();
    void Run(u64 cycles);
    // Latched atomically; taken by the execution loop at a later cycle.
    void SignalInterrupt(u32 input);
    void SignalVectoredInterrupt(u32 address, bool context_switch);
    void DoSavestate(Tessarin::Savestate* state);

    RegisterState& Registers();
    Interpreter& GetInterpreter();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace DspCore
