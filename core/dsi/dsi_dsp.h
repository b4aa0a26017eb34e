// Tessarin::DSi_DSP: the ARM9's window onto the DSi's audio DSP, at ARM9 I/O
// 0x04004300-0x040043FF (mirrored every 0x40): address, configuration and
// status registers, semaphores, three command and three reply registers and
// a data port with a 16-word read FIFO. It owns the DSP back end (the
// interpreter, or a high-level replacement of a known DSP program chosen by
// the CRC-32 of the DSP's code memory when software releases the DSP), keeps
// it running in step with the ARM9 clock and raises ARM9 interrupt 24.
//
// The core does not link the interpreter: the console is handed a factory
// that builds one with the unit's callbacks installed (see dsp_attach/).
// Without a factory the interpreter's place stays empty: the registers answer
// as they do without a back end.
#pragma once

#include <memory>
#include <vector>

#include "core/dsi/dsp_interface.h"
#include "core/dsi/ring_fifo.h"
#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class DSi;
class DSi_DSP;

// Scheduler events: the unit's catch-up, and the job of a high-level program.
enum : int {
    Event_DSi_Dsp = 17,
    Event_DSi_DspHle = 18,
};

constexpr u32 IRQ_DSi_Dsp = 24;
constexpr u32 kDspInterpreterStatus = 0x7EAC0000;
// The back end never lags the ARM9 by more than this between accesses.
constexpr u32 kDspCatchUpCycles = 4096;

enum DspProgramKind : u32 { kDspProgramAac = 0, kDspProgramGraphics = 1, kDspProgramG711 = 2 };

// Builds the interpreter for a unit, its callbacks installed.
using DspInterpreterFactory = std::unique_ptr<DSPInterface> (*)(DSi_DSP& unit);

// A DSP program the unit replaces by a high-level one: the CRC-32 of the
// DSP's eight code pages, the program kind and its version.
struct DspKnownProgram {
    u32 crc;
    DspProgramKind kind;
    s32 version;
};

class DSi_DSP {
public:
    DSi_DSP(DSi& console, DspInterpreterFactory interpreter);
    ~DSi_DSP();
    DSi_DSP(const DSi_DSP&) = delete;
    DSi_DSP& operator=(const DSi_DSP&) = delete;

    void SetHle(bool hle);
    void DeleteBackend();
    void Reset();
    void SetResetLine(bool released);
    bool ResetLine() const { return ResetReleased; }
    void DoSavestate(Savestate* state);

    u8 Read8(u32 addr);
    u16 Read16(u32 addr);
    u32 Read32(u32 addr);
    void Write8(u32 addr, u8 value);
    void Write16(u32 addr, u16 value);
    void Write32(u32 addr, u32 value);

    void SampleClock(s16 output[2], s16 micSample);
    bool CatchUp();
    void RunCycles(u64 cycles);
    bool MayRun() const;

    // Called by the back end.
    void IrqReply0() { IrqReply(0); }
    void IrqReply1() { IrqReply(1); }
    void IrqReply2() { IrqReply(2); }
    void IrqSemaphore();
    // The DSP's 16-bit memory: bit 18 picks data memory (its NWRAM-C pages)
    // over code memory (its NWRAM-B pages), bits 15-17 the page, bits 0-14
    // the byte in the page.
    u16 CodeDataRead16(u32 address) const;
    void CodeDataWrite16(u32 address, u16 value);
    // The DSP's page (0-7) of code or data memory; null when unmapped.
    u8* CodePage(u32 page) const;
    u8* DataPage(u32 page) const;

    void StartDSPLLE();
    void DspSelectUcode();
    // Builds the back end a status word names (the interpreter, or a program
    // kind and version); false leaves none.
    bool BuildBackend(u32 statusWord);
    u32 CodeCrc() const;

    u16 ReadStatus() const;
    u16 DataPortRead();
    void DataPortWrite(u16 value);
    u16 ReadDataPort();
    void FetchOne();
    void StartAutoRead();
    void ClearReadFifo();

    DSi& Console;
    bool HleMode = false;
    std::unique_ptr<DSPInterface> Backend;
    bool ResetReleased = false;
    u16 AddressRegister = 0;
    u16 Configuration = 0;
    u16 StoredStatus = 0;
    u16 SemaphoreArmToDsp = 0;
    u16 SemaphoreMask = 0;
    u16 SemaphoreClear = 0;
    u16 Command[3] = {};
    u16 Reply[3] = {};
    u64 TimeStamp = 0;
    RingFifo<u16, 16> ReadFifo;
    s32 ReadLength = 0;

    DspInterpreterFactory InterpreterFactory;
    // Programs recognised by their code's CRC-32. Empty by default: the
    // checksums of the DSi's own DSP programs cannot be derived without the
    // programs, so every program runs in the interpreter unless one is named.
    std::vector<DspKnownProgram> KnownPrograms;
    // The interpreter stopped at a form it does not model; it stays stopped
    // until the back end is reset or rebuilt.
    bool BackendStopped = false;

private:
    void IrqReply(u32 index);
    void WriteConfiguration(u16 value);
    void Fetch();
    void ReleaseBackend();
    void ArmCatchUp();
    static void CatchUpEvent(void* owner, u32 param);
    static void HleJobEvent(void* owner, u32 param);
};

} // namespace Tessarin
