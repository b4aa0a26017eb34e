// Construction and wiring of the DSP, and the console-side operations.
#include "dsp/dsp_core.h"

#include "core/savestate.h"
#include "dsp/ahbm.h"
#include "dsp/apbp.h"
#include "dsp/btdmp.h"
#include "dsp/core_timing.h"
#include "dsp/dma.h"
#include "dsp/icu.h"
#include "dsp/memory_interface.h"
#include "dsp/mmio.h"
#include "dsp/processor.h"
#include "dsp/timer.h"

namespace DspCore {

// Interrupt lines of the units.
enum : u16 {
    kLineTimer1 = 0x0200,
    kLineTimer0 = 0x0400,
    kLineAudio0 = 0x0800,
    kLineAudio1 = 0x1000,
    kLineArmToDsp = 0x4000,
    kLineDma = 0x8000,
};

struct DspCore::Impl {
    Impl();
    void Reset();
    void DoSavestate(Tessarin::Savestate* state);

    // Construction order matters: the timers and then the audio ports join
    // core_timing in the order the execution loop ticks them.
    CoreTiming core_timing;
    MemoryCallbacks memory_callbacks;
    MemoryInterfaceUnit miu;
    ICU icu;
    Apbp apbp_arm_to_dsp{0};
    Apbp apbp_dsp_to_arm{1};
    Timer timer[2]{{core_timing, 0}, {core_timing, 1}};
    Ahbm ahbm;
    Dma dma{memory_callbacks, ahbm};
    Btdmp btdmp[2]{{core_timing, 0}, {core_timing, 1}};
    std::unique_ptr<MMIORegion> mmio_region;
    MemoryInterface memory_interface{memory_callbacks, miu};
    Processor processor{core_timing, memory_interface};
};

DspCore::Impl::Impl()
    : mmio_region(std::make_unique<MMIORegion>(miu, icu, apbp_arm_to_dsp, apbp_dsp_to_arm, timer, dma, ahbm, btdmp)) {
    memory_interface.SetMmio(*mmio_region);
    memory_interface.SetTiming(core_timing);
    icu.SetInterruptSinks([this](u32 input) { processor.SignalInterrupt(input); },
                          [this](u32 address, bool context) { processor.SignalVectoredInterrupt(address, context); });
    timer[0].SetInterruptHandler([this] { icu.Trigger(kLineTimer0); });
    timer[1].SetInterruptHandler([this] { icu.Trigger(kLineTimer1); });
    for (u32 i = 0; i < 3; ++i) apbp_arm_to_dsp.SetDataHandler(i, [this] { icu.Trigger(kLineArmToDsp); });
    apbp_arm_to_dsp.SetSemaphoreHandler([this] { icu.Trigger(kLineArmToDsp); });
    btdmp[0].SetInterruptHandler([this] { icu.Trigger(kLineAudio0); });
    btdmp[1].SetInterruptHandler([this] { icu.Trigger(kLineAudio1); });
    dma.SetInterruptHandler([this] { icu.Trigger(kLineDma); });
}

void DspCore::Impl::Reset() {
    icu.Reset();
    miu.Reset();
    memory_interface.Remap();
    apbp_arm_to_dsp.Reset();
    apbp_dsp_to_arm.Reset();
    timer[0].Reset();
    timer[1].Reset();
    ahbm.Reset();
    dma.Reset();
    btdmp[0].Reset();
    btdmp[1].Reset();
    processor.Reset();
}

void DspCore::Impl::DoSavestate(Tessarin::Savestate* state) {
    icu.DoSavestate(state);
    miu.DoSavestate(state);
    memory_interface.Remap();
    apbp_arm_to_dsp.DoSavestate(state);
    apbp_dsp_to_arm.DoSavestate(state);
    timer[0].DoSavestate(state);
    timer[1].DoSavestate(state);
    ahbm.DoSavestate(state);
    dma.DoSavestate(state);
    btdmp[0].DoSavestate(state);
    btdmp[1].DoSavestate(state);
    processor.DoSavestate(state);
}

DspCore::DspCore() : impl_(std::make_unique<Impl>()) {}
DspCore::~DspCore() = default;

void DspCore::Reset() { impl_->Reset(); }
void DspCore::DoSavestate(Tessarin::Savestate* state) { impl_->DoSavestate(state); }

bool DspCore::SendDataIsEmpty(u8 index) const { return !impl_->apbp_arm_to_dsp.IsDataReady(index); }
void DspCore::SendData(u8 index, u16 value) { impl_->apbp_arm_to_dsp.SendData(index, value); }
bool DspCore::RecvDataIsReady(u8 index) const { return impl_->apbp_dsp_to_arm.IsDataReady(index); }
u16 DspCore::RecvData(u8 index) { return impl_->apbp_dsp_to_arm.RecvData(index); }
void DspCore::SetSemaphore(u16 bits) { impl_->apbp_arm_to_dsp.SetSemaphore(bits); }
void DspCore::ClearSemaphore(u16 bits) { impl_->apbp_dsp_to_arm.ClearSemaphore(bits); }
void DspCore::MaskSemaphore(u16 mask) { impl_->apbp_dsp_to_arm.MaskSemaphore(mask); }
u16 DspCore::GetSemaphore() const { return impl_->apbp_dsp_to_arm.GetSemaphore(); }

u16 DspCore::ProgramRead(u32 address) { return impl_->memory_interface.ProgramRead(address); }
void DspCore::ProgramWrite(u32 address, u16 value) { impl_->memory_interface.ProgramWrite(address, value); }
u16 DspCore::DataRead(u32 address) { return impl_->memory_interface.DataReadLinear(address); }
void DspCore::DataWrite(u32 address, u16 value) { impl_->memory_interface.DataWriteLinear(address, value); }
u16 DspCore::MmioRead(u16 offset) { return impl_->memory_interface.MmioRead(offset); }
void DspCore::MmioWrite(u16 offset, u16 value) { impl_->memory_interface.MmioWrite(offset, value); }

u16 DspCore::AhbmStatusSourceHigh() const { return impl_->dma.channel[0].source_high; }
u16 DspCore::AhbmStatusDestHigh() const { return impl_->dma.channel[0].dest_high; }
u16 DspCore::AhbmStatusUnitSize(u16 channel) const { return impl_->ahbm.GetUnitSize(channel); }
u16 DspCore::AhbmStatusDirection(u16 channel) const { return impl_->ahbm.GetDirection(channel); }
u16 DspCore::AhbmStatusDmaChannelMask(u16 channel) const { return impl_->ahbm.GetDmaChannelMask(channel); }
u16 DspCore::AhbmRead16(u32 address) { return impl_->ahbm.Read16(0, address); }
void DspCore::AhbmWrite16(u32 address, u16 value) { impl_->ahbm.Write16(0, address, value); }
u32 DspCore::AhbmRead32(u32 address) { return impl_->ahbm.Read32(0, address); }
void DspCore::AhbmWrite32(u32 address, u32 value) { impl_->ahbm.Write32(0, address, value); }

void DspCore::Run(u32 cycles) { impl_->processor.Run(cycles); }

void DspCore::SampleClock(s16 output[2], s16 input) { impl_->btdmp[0].SampleClock(output, static_cast<u16>(input)); }

void DspCore::SetRecvDataHandler(u8 index, std::function<void()> handler) {
    impl_->apbp_dsp_to_arm.SetDataHandler(index, std::move(handler));
}

void DspCore::SetSemaphoreHandler(std::function<void()> handler) {
    impl_->apbp_dsp_to_arm.SetSemaphoreHandler(std::move(handler));
}

void DspCore::SetMemoryCallbacks16(HostCallback<u16(u32)> read16, HostCallback<void(u32, u16)> write16) {
    impl_->memory_callbacks.read16 = std::move(read16);
    impl_->memory_callbacks.write16 = std::move(write16);
}

void DspCore::SetAhbmCallbacks(std::function<u8(u32)> read8, std::function<void(u32, u8)> write8,
                               std::function<u16(u32)> read16, std::function<void(u32, u16)> write16,
                               std::function<u32(u32)> read32, std::function<void(u32, u32)> write32) {
    impl_->ahbm.SetBusCallbacks(Ahbm::BusCallbacks{std::move(read8), std::move(write8), std::move(read16),
                                                   std::move(write16), std::move(read32), std::move(write32)});
}

void DspCore::SetMicEnableCallback(std::function<void(bool)> handler) {
    impl_->btdmp[0].SetMicEnableHandler(std::move(handler));
}

void DspCore::SetAudioCallback(std::function<void()> handler) { impl_->btdmp[0].SetAudioHandler(std::move(handler)); }

u16 DspCore::PeekRecvData(u8 index) const { return impl_->apbp_dsp_to_arm.PeekData(index); }

u16 DspCore::DataReadPaged(u16 address, bool bypass_mmio) {
    return impl_->memory_interface.DataRead(address, bypass_mmio);
}

void DspCore::DataWritePaged(u16 address, u16 value, bool bypass_mmio) {
    impl_->memory_interface.DataWrite(address, value, bypass_mmio);
}

} // namespace DspCore
