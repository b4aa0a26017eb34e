// Tessarin::DSPInterface: the DSi DSP unit's back end, the program the DSP
// runs as the ARM side sees it. Two kinds stand behind it: the interpreter of
// the DSP (DspCore::DspCore, built outside the core and handed to the console
// as a factory) and the high-level replacements of known DSP programs
// (Tessarin::DSP_HLE). The unit forwards the ARM9's register accesses to it,
// runs it for the cycles the console grants and clocks its audio port.
#pragma once

#include "core/types.h"

namespace Tessarin {

struct Savestate;

class DSPInterface {
public:
    virtual ~DSPInterface() = default;

    virtual void Reset() = 0;
    virtual void DoSavestate(Savestate* state) = 0;
    // (kind << 16) | version for the high-level programs (kind 0 AAC,
    // 1 graphics, 2 G.711), 0x7EAC0000 for the interpreter.
    virtual u32 GetStatusWord() const = 0;

    // The three command registers (ARM to DSP) and three reply registers
    // (DSP to ARM); index 0-2.
    virtual bool SendDataIsEmpty(u8 index) const = 0;
    virtual void SendData(u8 index, u16 value) = 0;
    virtual bool RecvDataIsReady(u8 index) const = 0;
    // Takes the reply: its ready flag clears.
    virtual u16 RecvData(u8 index) = 0;

    // Semaphores: SetSemaphore sets ARM-to-DSP bits; the others act on the
    // DSP-to-ARM word.
    virtual void SetSemaphore(u16 bits) = 0;
    virtual void ClearSemaphore(u16 bits) = 0;
    virtual void MaskSemaphore(u16 mask) = 0;
    virtual u16 GetSemaphore() const = 0;

    // DSP code memory, data memory and the DSP's register window.
    virtual u16 ProgramRead(u32 address) = 0;
    virtual void ProgramWrite(u32 address, u16 value) = 0;
    virtual u16 DataRead(u32 address) = 0;
    virtual void DataWrite(u32 address, u16 value) = 0;
    virtual u16 MmioRead(u16 offset) = 0;
    virtual void MmioWrite(u16 offset, u16 value) = 0;

    // Bus-master state the data port consults: DMA channel 0's upper source
    // and destination halves, then per bus-master channel its unit size,
    // direction and DMA channel mask.
    virtual u16 AhbmStatusSourceHigh() const = 0;
    virtual u16 AhbmStatusDestHigh() const = 0;
    virtual u16 AhbmStatusUnitSize(u16 channel) const = 0;
    virtual u16 AhbmStatusDirection(u16 channel) const = 0;
    virtual u16 AhbmStatusDmaChannelMask(u16 channel) const = 0;
    virtual u16 AhbmRead16(u32 address) = 0;
    virtual void AhbmWrite16(u32 address, u16 value) = 0;
    virtual u32 AhbmRead32(u32 address) = 0;
    virtual void AhbmWrite32(u32 address, u32 value) = 0;

    virtual void Start() = 0;
    virtual void Run(u32 cycles) = 0;
    // One sample step of the audio port: the stereo output pair out, the
    // microphone sample in.
    virtual void SampleClock(s16 output[2], s16 input) = 0;
};

} // namespace Tessarin
