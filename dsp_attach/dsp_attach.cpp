// The only place that installs the interpreter's callbacks.
#include "dsp_attach/dsp_attach.h"

#include "core/dsi/dsi.h"
#include "dsp/dsp_core.h"

namespace Tessarin {

std::unique_ptr<DSPInterface> MakeDspInterpreter(DSi_DSP& unit) {
    auto core = std::make_unique<DspCore::DspCore>();
    core->SetRecvDataHandler(0, [&unit] { unit.IrqReply0(); });
    core->SetRecvDataHandler(1, [&unit] { unit.IrqReply1(); });
    core->SetRecvDataHandler(2, [&unit] { unit.IrqReply2(); });
    core->SetSemaphoreHandler([&unit] { unit.IrqSemaphore(); });
    // The memory callbacks run on every DSP access: a plain function and the
    // unit as its context.
    core->SetMemoryCallbacks16(
        {[](void* u, u32 address) { return static_cast<DSi_DSP*>(u)->CodeDataRead16(address); }, &unit},
        {[](void* u, u32 address, u16 value) { static_cast<DSi_DSP*>(u)->CodeDataWrite16(address, value); }, &unit});
    // A bus-master access is an ARM9 access of the same width, side effects
    // and all.
    DSi& console = unit.Console;
    core->SetAhbmCallbacks([&console](u32 address) { return console.ARM9Read8(address); },
                           [&console](u32 address, u8 value) { console.ARM9Write8(address, value); },
                           [&console](u32 address) { return console.ARM9Read16(address); },
                           [&console](u32 address, u16 value) { console.ARM9Write16(address, value); },
                           [&console](u32 address) { return console.ARM9Read32(address); },
                           [&console](u32 address, u32 value) { console.ARM9Write32(address, value); });
    core->SetMicEnableCallback([&console](bool enable) {
        if (enable)
            MicStart(console.mic, kMicUserDsp);
        else
            MicResetUser(console.mic, kMicUserDsp);
    });
    return core;
}

} // namespace Tessarin
