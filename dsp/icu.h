// The interrupt controller: sixteen lines, each routed through four enable
// sets to the processor's three maskable inputs and its vectored input.
#pragma once

#include <functional>

#include "dsp/common.h"

namespace Tessarin {
struct Savestate;
}

namespace DspCore {

class ICU {
public:
    using InterruptSink = std::function<void(u32 input)>;
    using VectoredSink = std::function<void(u32 address, bool context_switch)>;

    u16 GetRequest() const { return request; }
    void Acknowledge(u16 bits) { request = static_cast<u16>(request & ~bits); }
    u16 GetAcknowledge() const { return 0; }
    u16 GetTrigger() const { return 0; }
    void Trigger(u16 bits);
    void SetEnable(u32 index, u16 bits) { enable[index] = bits; }
    u16 GetEnable(u32 index) const { return enable[index]; }
    void SetEnableVectored(u16 bits) { enable[3] = bits; }
    u16 GetEnableVectored() const { return enable[3]; }
    void SetInterruptSinks(InterruptSink interrupt, VectoredSink vectored) {
        interrupt_sink = std::move(interrupt);
        vectored_sink = std::move(vectored);
    }

    // The vector tables and the sinks survive a reset.
    void Reset() {
        request = 0;
        for (u16& e : enable) e = 0;
    }
    // Section "TKiu": the request set and the four enable sets; the vector
    // tables are not part of the state.
    void DoSavestate(Tessarin::Savestate* state);

    u16 vector_address_low[16] = {};
    u16 vector_address_high[16] = {};
    u16 vector_context_flag[16] = {};
    InterruptSink interrupt_sink;
    VectoredSink vectored_sink;
    u16 request = 0;
    u16 enable[4] = {};
};

} // namespace DspCore
