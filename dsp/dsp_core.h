// DspCore::DspCore: the interpreted DSi audio DSP as the console's DSP unit
// drives it. It owns every piece of the DSP (processor, memory interface,
// register window and the peripheral units), wires their interrupt lines to
// the interrupt controller and the controller to the processor, and carries
// the console's callbacks: reply and semaphore notifications, the 16-bit
// program/data memory accessors, the bus-master accessors and the microphone
// switch.
//
// Its operations are those of the console's DSP back-end interface, in the
// interface's order, so the DSP unit can hold it behind that interface.
// Run may throw DspCore::UnimplementedException or DspCore::InvariantBroken
// (both std::runtime_error) when the DSP program reaches a form the
// interpreter does not model; the DSP has then stopped at that instruction.
#pragma once

#include <functional>
#include <memory>

#include "core/dsi/dsp_interface.h"
#include "dsp/common.h"
#include "dsp/host_callback.h"

namespace DspCore {

class DspCore final : public Tessarin::DSPInterface {
public:
    DspCore();
    ~DspCore() override;
    DspCore(const DspCore&) = delete;
    DspCore& operator=(const DspCore&) = delete;

    void Reset() override;
    void DoSavestate(Tessarin::Savestate* state) override;
    u32 GetStatusWord() const override { return 0x7EAC0000; }
    bool SendDataIsEmpty(u8 index) const override;
    void SendData(u8 index, u16 value) override;
    bool RecvDataIsReady(u8 index) const override;
    u16 RecvData(u8 index) override;
    void SetSemaphore(u16 bits) override;
    void ClearSemaphore(u16 bits) override;
    void MaskSemaphore(u16 mask) override;
    u16 GetSemaphore() const override;
    u16 ProgramRead(u32 address) override;
    void ProgramWrite(u32 address, u16 value) override;
    // 17-bit linear data address: no paging, no register window.
    u16 DataRead(u32 address) override;
    void DataWrite(u32 address, u16 value) override;
    u16 MmioRead(u16 offset) override;
    void MmioWrite(u16 offset, u16 value) override;
    // Bus-master status words: DMA channel 0's upper source and destination
    // halves, then unit size, direction and DMA channel mask of a channel.
    u16 AhbmStatusSourceHigh() const override;
    u16 AhbmStatusDestHigh() const override;
    u16 AhbmStatusUnitSize(u16 channel) const override;
    u16 AhbmStatusDirection(u16 channel) const override;
    u16 AhbmStatusDmaChannelMask(u16 channel) const override;
    u16 AhbmRead16(u32 address) override;
    void AhbmWrite16(u32 address, u16 value) override;
    u32 AhbmRead32(u32 address) override;
    void AhbmWrite32(u32 address, u32 value) override;
    void Start() override {}
    void Run(u32 cycles) override;
    void SampleClock(s16 output[2], s16 input) override;

    void SetRecvDataHandler(u8 index, std::function<void()> handler);
    void SetSemaphoreHandler(std::function<void()> handler);
    // Any callable converts; a plain function with a context pointer is the
    // cheapest, as the memory callbacks run on every access.
    void SetMemoryCallbacks16(HostCallback<u16(u32)> read16, HostCallback<void(u32, u16)> write16);
    void SetAhbmCallbacks(std::function<u8(u32)> read8, std::function<void(u32, u8)> write8,
                          std::function<u16(u32)> read16, std::function<void(u32, u16)> write16,
                          std::function<u32(u32)> read32, std::function<void(u32, u32)> write32);
    void SetMicEnableCallback(std::function<void(bool)> handler);
    void SetAudioCallback(std::function<void()> handler);
    u16 PeekRecvData(u8 index) const;
    // Paged data access, through the register window unless bypassed.
    u16 DataReadPaged(u16 address, bool bypass_mmio);
    void DataWritePaged(u16 address, u16 value, bool bypass_mmio);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace DspCore
