// A DSi whose DSP runs a high-level program, and the ARM side of the
// program's protocol: command and reply registers, and the pipes in DSP
// data memory as the ARM's software reads and writes them.
#pragma once

#include <memory>
#include <vector>

#include "core/dsi/dsp_hle.h"
#include "core/dsi/tests/dsi_fixture.h"

namespace Tessarin::dsi_test {

constexpr u32 kDspRegisters = 0x04004300;

struct HleConsole {
    std::unique_ptr<DSi> d;

    // All eight data pages are the DSP's; the program is recognised by the
    // CRC of its (empty) code and started by releasing the DSP.
    HleConsole(DspProgramKind kind, s32 version) {
        DSiArgs args = MakeDsiArgs();
        args.dspHle = true;
        d = MakeDsi(std::move(args));
        for (u32 i = 0; i < 8; i++) d->WriteNwramBankByte(12 + i, u8(0x82 | (i << 2)));
        d->Dsp.KnownPrograms = {{d->Dsp.CodeCrc(), kind, version}};
        W16(0x08, 1);
        W16(0x08, 0);
    }

    // Puts another program object in the running one's place, started.
    void Replace(std::unique_ptr<DSPInterface> program) {
        d->Dsp.DeleteBackend();
        d->Dsp.Backend = std::move(program);
        d->Dsp.Backend->Reset();
        d->Dsp.Backend->Start();
    }

    template <typename T = DSP_HLE::UcodeBase>
    T& Program() {
        return dynamic_cast<T&>(*d->Dsp.Backend);
    }

    u16 R16(u32 offset) { return d->ARM9IORead16(kDspRegisters + offset); }
    void W16(u32 offset, u16 value) { d->ARM9IOWrite16(kDspRegisters + offset, value); }
    void Command(u32 n, u16 value) { W16(0x20 + 8 * n, value); }
    u16 Reply(u32 n) { return R16(0x24 + 8 * n); }

    // The start-up replies 1, 1, 1 and then 0x0800 on register 2.
    void Handshake() {
        Reply(0);
        Reply(1);
        Reply(2);
        Reply(2);
        W16(0x18, 0x8000);
    }

    u16 Data(u32 address) { return d->Dsp.Backend->DataRead(address); }
    void SetData(u32 address, u16 value) { d->Dsp.Backend->DataWrite(address, value); }

    void PipeSend(u32 pipe, const std::vector<u16>& words) {
        const u32 r = DSP_HLE::kPipeTable + 5 * pipe;
        const u32 buffer = Data(r), length = Data(r + 1) / 2;
        u32 pos = Data(r + 3), index = (pos & 0x7FFF) >> 1, parity = pos & 0x8000;
        for (u16 w : words) {
            SetData(buffer + index, w);
            if (++index == length) {
                index = 0;
                parity ^= 0x8000;
            }
        }
        SetData(r + 3, u16((index << 1) | parity));
    }

    std::vector<u16> PipeReceive(u32 pipe) {
        const u32 r = DSP_HLE::kPipeTable + 5 * pipe;
        const u32 buffer = Data(r), length = Data(r + 1) / 2, write = Data(r + 3);
        u32 pos = Data(r + 2), index = (pos & 0x7FFF) >> 1, parity = pos & 0x8000;
        std::vector<u16> words;
        while (((index << 1) | parity) != write) {
            words.push_back(Data(buffer + index));
            if (++index == length) {
                index = 0;
                parity ^= 0x8000;
            }
        }
        SetData(r + 2, u16((index << 1) | parity));
        return words;
    }

    bool JobArmed() const { return d->armedEvents & (1u << Event_DSi_DspHle); }
    // System cycles from now until the program's job is due.
    u64 JobDelay() const { return d->events[Event_DSi_DspHle].due - d->CurrentSysTime(); }
    void RunJob() { d->RunSystem(d->events[Event_DSi_DspHle].due); }
};

} // namespace Tessarin::dsi_test
