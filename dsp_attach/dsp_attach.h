// The DSP interpreter attached to a DSi's DSP unit: MakeDspInterpreter is
// the factory a DSi console takes (DSiArgs::dspInterpreter). It builds the
// interpreter and installs the callbacks through which it reaches the
// console: the reply and semaphore interrupts, the DSP's code and data pages,
// the ARM9 bus for its bus master, and the microphone switch of its audio
// port.
#pragma once

#include <memory>

#include "core/dsi/dsi_dsp.h"

namespace Tessarin {

std::unique_ptr<DSPInterface> MakeDspInterpreter(DSi_DSP& unit);

} // namespace Tessarin
