// Raising interrupt lines.
#include "dsp/icu.h"

#include "core/savestate.h"

namespace DspCore {

// Every raised line is signalled to each output that enables it, even when it
// is already pending: the processor latches, so a repeat costs nothing.
void ICU::Trigger(u16 bits) {
    request |= bits;
    for (unsigned line = 0; line < 16; ++line) {
        if (!(bits >> line & 1)) continue;
        for (u32 input = 0; input < 3; ++input)
            if (enable[input] >> line & 1) interrupt_sink(input);
        if (enable[3] >> line & 1) {
            u32 address = static_cast<u32>(vector_address_high[line]) << 16 | vector_address_low[line];
            vectored_sink(address, vector_context_flag[line] != 0);
        }
    }
}

void ICU::DoSavestate(Tessarin::Savestate* state) {
    SavestateSection(state, "TKiu");
    state->Var(request);
    for (u16& e : enable) state->Var(e);
}

} // namespace DspCore
