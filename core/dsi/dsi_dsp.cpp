// The DSi DSP unit: register window, data port, back-end choice and the
// catch-up that keeps the back end in step with the ARM9.
#include "core/dsi/dsi_dsp.h"

#include <algorithm>
#include <exception>

#include "core/dsi/dsi.h"
#include "core/dsi/dsp_hle.h"
#include "core/platform.h"

namespace Tessarin {

namespace {

// Configuration register bits.
constexpr u16 kConfigReset = 1u << 0;
constexpr u16 kConfigIncrement = 1u << 1;
constexpr u16 kConfigAutoRead = 1u << 4;
constexpr u16 kConfigReplyIrq0 = 1u << 9;
// Status register bits. The stored status keeps only the semaphore interrupt.
constexpr u16 kStatusReadFifoNotEmpty = (1u << 0) | (1u << 6);
constexpr u16 kStatusReadFifoFull = 1u << 5;
constexpr u16 kStatusAlwaysSet = 1u << 8;
constexpr u16 kStatusSemaphoreIrq = 1u << 9;
constexpr u16 kStatusReplyReady0 = 1u << 10;     // replies 0-2: bits 10-12
constexpr u16 kStatusCommandPending0 = 1u << 13; // commands 0-2: bits 13-15
// ARM9 SCFG clock bit that lets the DSP run.
constexpr u16 kClockDsp = 1u << 1;

constexpr u32 kPageBytes = 0x8000;
constexpr u32 kDataSpace = 1u << 18;

enum : u32 { kSelectData = 0, kSelectMmio = 1, kSelectProgram = 5, kSelectArm9 = 7 };

constexpr s32 kAutoReadLength[4] = {1, 8, 16, -1};
constexpr u32 kAutoReadFetches[4] = {1, 8, 16, 16};

} // namespace

DSi_DSP::DSi_DSP(DSi& console, DspInterpreterFactory interpreter)
    : Console(console), InterpreterFactory(interpreter) {
    ReadFifo.Clear();
    Console.RegisterEventFuncs(Event_DSi_Dsp, this, {CatchUpEvent});
    // The programs' job event belongs to the unit, so an armed job survives
    // the program being rebuilt by a savestate load.
    Console.RegisterEventFuncs(Event_DSi_DspHle, this, {HleJobEvent});
}

DSi_DSP::~DSi_DSP() {
    Backend.reset();
    Console.CancelEvent(Event_DSi_DspHle);
    Console.UnregisterEventFuncs(Event_DSi_DspHle);
    Console.UnregisterEventFuncs(Event_DSi_Dsp);
}

// While the reset line is released the event keeps coming, so the DSP also
// starts when its clock or configuration lets it run later, with no register
// access to catch it up.
void DSi_DSP::CatchUpEvent(void* owner, u32) {
    auto* unit = static_cast<DSi_DSP*>(owner);
    unit->CatchUp();
    if (unit->ResetReleased) unit->ArmCatchUp();
}

void DSi_DSP::ArmCatchUp() {
    Console.CancelEvent(Event_DSi_Dsp);
    Console.ScheduleEvent(Event_DSi_Dsp, false, kDspCatchUpCycles, 0, 0);
}

void DSi_DSP::HleJobEvent(void* owner, u32 param) {
    auto* program = dynamic_cast<DSP_HLE::UcodeBase*>(static_cast<DSi_DSP*>(owner)->Backend.get());
    if (program) program->JobEvent(param);
}

// ---------------------------------------------------------------------------
// Back end

void DSi_DSP::ReleaseBackend() {
    Backend.reset();
    BackendStopped = false;
}

void DSi_DSP::DeleteBackend() {
    ReleaseBackend();
    Console.CancelEvent(Event_DSi_DspHle);
}

void DSi_DSP::SetHle(bool hle) {
    DeleteBackend();
    HleMode = hle;
    if (!hle) StartDSPLLE();
}

void DSi_DSP::StartDSPLLE() {
    DeleteBackend();
    if (!InterpreterFactory) {
        PlatformLog(LogInfo, "DSP: no interpreter linked, the DSP stays idle\n");
        return;
    }
    Backend = InterpreterFactory(*this);
}

bool DSi_DSP::BuildBackend(u32 statusWord) {
    // The old back end goes first: a program being built must not share the
    // console with the one it replaces.
    ReleaseBackend();
    if (statusWord == kDspInterpreterStatus) {
        if (InterpreterFactory) Backend = InterpreterFactory(*this);
        return Backend != nullptr;
    }
    const s32 version = s16(statusWord & 0xFFFF);
    switch (statusWord >> 16) {
    case kDspProgramAac: Backend = std::make_unique<DSP_HLE::AACUcode>(Console, version); break;
    case kDspProgramGraphics: Backend = std::make_unique<DSP_HLE::GraphicsUcode>(Console, version); break;
    case kDspProgramG711: Backend = std::make_unique<DSP_HLE::G711Ucode>(Console, version); break;
    default: return false;
    }
    return true;
}

u8* DSi_DSP::CodePage(u32 page) const { return Console.NwramMapB[2][page & 7]; }
u8* DSi_DSP::DataPage(u32 page) const { return Console.NwramMapC[2][page & 7]; }

u32 DSi_DSP::CodeCrc() const {
    u32 crc = 0;
    for (u32 page = 0; page < 8; page++) crc = Crc32(CodePage(page), kPageBytes, crc);
    return crc;
}

void DSi_DSP::DspSelectUcode() {
    const u32 crc = CodeCrc();
    PlatformLog(LogInfo, "DSP_HLE: CRC = %08X\n", crc);
    auto known = std::find_if(KnownPrograms.begin(), KnownPrograms.end(),
                              [crc](const DspKnownProgram& p) { return p.crc == crc; });
    Console.CancelEvent(Event_DSi_DspHle);
    if (known != KnownPrograms.end()) {
        BuildBackend((u32(known->kind) << 16) | (u32(known->version) & 0xFFFF));
    } else {
        PlatformLog(LogInfo, "DSP_HLE: unknown ucode, falling back to DspCore\n");
        StartDSPLLE();
    }
    if (Backend) {
        Backend->Reset();
        Backend->Start();
    }
}

// ---------------------------------------------------------------------------
// Reset and timing

void DSi_DSP::Reset() {
    TimeStamp = 0;
    AddressRegister = Configuration = StoredStatus = SemaphoreArmToDsp = 0;
    SemaphoreMask = 0x00FF;
    SemaphoreClear = 0;
    for (u32 i = 0; i < 3; i++) Command[i] = Reply[i] = 0;
    ClearReadFifo();
    if (HleMode) {
        DeleteBackend();
    } else if (Backend) {
        Backend->Reset();
        BackendStopped = false;
    }
    Console.CancelEvent(Event_DSi_Dsp);
}

void DSi_DSP::SetResetLine(bool released) {
    ResetReleased = released;
    Reset();
    TimeStamp = Console.arm9Timestamp;
    // A released DSP runs on its own: a program that only waits for the
    // DSP's interrupt must see it.
    if (released) ArmCatchUp();
}

bool DSi_DSP::MayRun() const {
    return ResetReleased && (Console.ScfgClock9 & kClockDsp) && !(Configuration & kConfigReset);
}

bool DSi_DSP::CatchUp() {
    const u64 now = Console.arm9Timestamp;
    if (!MayRun()) {
        TimeStamp = std::max(TimeStamp, now);
        return false;
    }
    if (TimeStamp < now) RunCycles(now - TimeStamp);
    return true;
}

void DSi_DSP::RunCycles(u64 cycles) {
    if (!MayRun()) {
        TimeStamp += cycles;
        return;
    }
    if (Backend && !BackendStopped) {
        try {
            // A backlog past 32 bits runs in whole slices.
            for (u64 left = cycles; left;) {
                const u32 slice = u32(std::min<u64>(left, 0xFFFFFFFFu));
                Backend->Run(slice);
                left -= slice;
            }
        } catch (const std::exception& e) {
            // The interpreter stops at a form it does not model; the console
            // goes on with the DSP halted.
            PlatformLog(LogError, "DSP: the program stopped: %s\n", e.what());
            BackendStopped = true;
        }
    }
    TimeStamp += cycles;
    ArmCatchUp();
}

void DSi_DSP::SampleClock(s16 output[2], s16 micSample) {
    if (!Backend) {
        output[0] = output[1] = 0;
        return;
    }
    Backend->SampleClock(output, micSample);
}

// ---------------------------------------------------------------------------
// Interrupts and memory given to the back end

void DSi_DSP::IrqReply(u32 index) {
    if (Configuration & (kConfigReplyIrq0 << index)) Console.SetIrq(0, IRQ_DSi_Dsp);
}

void DSi_DSP::IrqSemaphore() {
    StoredStatus |= kStatusSemaphoreIrq;
    Console.SetIrq(0, IRQ_DSi_Dsp);
}

u16 DSi_DSP::CodeDataRead16(u32 address) const {
    const u32 page = (address >> 15) & 7;
    const u8* mem = (address & kDataSpace) ? DataPage(page) : CodePage(page);
    return mem ? LoadLE<u16>(mem + (address & (kPageBytes - 2))) : 0;
}

void DSi_DSP::CodeDataWrite16(u32 address, u16 value) {
    const u32 page = (address >> 15) & 7;
    u8* mem = (address & kDataSpace) ? DataPage(page) : CodePage(page);
    if (mem) StoreLE<u16>(mem + (address & (kPageBytes - 2)), value);
}

// ---------------------------------------------------------------------------
// Registers

u16 DSi_DSP::ReadStatus() const {
    u16 status = kStatusAlwaysSet | (StoredStatus & kStatusSemaphoreIrq);
    if (!ReadFifo.IsEmpty()) status |= kStatusReadFifoNotEmpty;
    if (ReadFifo.IsFull()) status |= kStatusReadFifoFull;
    if (Backend) {
        for (u8 i = 0; i < 3; i++) {
            if (Backend->RecvDataIsReady(i)) status |= u16(kStatusReplyReady0 << i);
            if (!Backend->SendDataIsEmpty(i)) status |= u16(kStatusCommandPending0 << i);
        }
    }
    return status;
}

// One access of the data port's memory: the 17-bit address is the bus
// master's upper half (DMA channel 0's destination) and the address register.
u16 DSi_DSP::DataPortRead() {
    const u32 select = (Configuration >> 12) & 7;
    if (select != kSelectData && select != kSelectMmio && select != kSelectProgram && select != kSelectArm9) return 0;
    u16 value = 0;
    if (Backend) {
        const u32 address = (u32(Backend->AhbmStatusDestHigh()) << 16) | AddressRegister;
        switch (select) {
        case kSelectData: value = Backend->DataRead(address); break;
        case kSelectProgram: value = Backend->ProgramRead(address); break;
        case kSelectMmio: value = Backend->MmioRead(AddressRegister & 0x7FF); break;
        case kSelectArm9:
            if (Backend->AhbmStatusDmaChannelMask(0) == 0 && Backend->AhbmStatusDirection(0) == 0) {
                switch (Backend->AhbmStatusUnitSize(0)) {
                case 0: value = Console.ARM9Read8(address) & 0xFF; break;
                case 1: value = Backend->AhbmRead16(address); break;
                case 2: value = u16(Backend->AhbmRead32(address)); break;
                }
            }
            break;
        }
    }
    if (Configuration & kConfigIncrement) AddressRegister++;
    return value;
}

void DSi_DSP::DataPortWrite(u16 value) {
    const u32 select = (Configuration >> 12) & 7;
    if (select != kSelectData && select != kSelectMmio && select != kSelectProgram && select != kSelectArm9) return;
    if (Backend) {
        const u32 address = (u32(Backend->AhbmStatusDestHigh()) << 16) | AddressRegister;
        switch (select) {
        case kSelectData: Backend->DataWrite(address, value); break;
        case kSelectProgram: Backend->ProgramWrite(address, value); break;
        case kSelectMmio: Backend->MmioWrite(AddressRegister & 0x7FF, value); break;
        case kSelectArm9:
            if (Backend->AhbmStatusDmaChannelMask(0) == 0 && Backend->AhbmStatusDirection(0) == 1) {
                switch (Backend->AhbmStatusUnitSize(0)) {
                case 0: Console.ARM9Write8(address, u8(value)); break;
                case 1: Backend->AhbmWrite16(address, value); break;
                case 2: Backend->AhbmWrite32(address, value); break;
                }
            }
            break;
        }
    }
    if (Configuration & kConfigIncrement) AddressRegister++;
    Console.SetIrq(0, IRQ_DSi_Dsp);
}

void DSi_DSP::Fetch() {
    const u16 value = DataPortRead();
    if (!ReadFifo.IsFull()) ReadFifo.Push(value);
    if (ReadLength > 0) ReadLength--;
}

void DSi_DSP::FetchOne() {
    if (ReadLength != 0) Fetch();
}

u16 DSi_DSP::ReadDataPort() {
    const u16 value = ReadFifo.IsEmpty() ? 0 : ReadFifo.Pop();
    if (ReadLength != 0) {
        const u32 room = ReadFifo.kCapacity - ReadFifo.Level();
        const u32 fetches = ReadLength > 0 ? std::min(u32(ReadLength), room) : room;
        for (u32 i = 0; i < fetches && ReadLength != 0; i++) Fetch();
    }
    if (!ReadFifo.IsEmpty()) Console.SetIrq(0, IRQ_DSi_Dsp);
    return value;
}

void DSi_DSP::StartAutoRead() {
    const u32 size = (Configuration >> 2) & 3;
    ReadLength = kAutoReadLength[size];
    for (u32 i = 0; i < kAutoReadFetches[size] && ReadLength != 0; i++) Fetch();
    Console.SetIrq(0, IRQ_DSi_Dsp);
}

void DSi_DSP::ClearReadFifo() {
    ReadFifo.Clear();
    ReadLength = 0;
}

void DSi_DSP::WriteConfiguration(u16 value) {
    const u16 old = Configuration;
    if ((old & kConfigReset) && !(value & kConfigReset)) {
        if (HleMode) DspSelectUcode();
    } else if (!(old & kConfigReset) && (value & kConfigReset)) {
        if (HleMode) {
            DeleteBackend();
        } else if (Backend) {
            Backend->Reset();
            BackendStopped = false;
        }
    }
    Configuration = value;
    if (value & kConfigAutoRead)
        StartAutoRead();
    else
        ClearReadFifo();
}

u16 DSi_DSP::Read16(u32 addr) {
    CatchUp();
    switch (addr & 0x3E) {
    case 0x00: return ReadDataPort();
    case 0x08: return Configuration;
    case 0x0C: return ReadStatus();
    case 0x10: return SemaphoreArmToDsp;
    case 0x14: return SemaphoreMask;
    case 0x1C: return Backend ? Backend->GetSemaphore() : 0;
    case 0x20: return Command[0];
    case 0x28: return Command[1];
    case 0x30: return Command[2];
    case 0x24: return Backend ? Backend->RecvData(0) : 0;
    case 0x2C: return Backend ? Backend->RecvData(1) : 0;
    case 0x34: return Backend ? Backend->RecvData(2) : 0;
    default: return 0;
    }
}

void DSi_DSP::Write16(u32 addr, u16 value) {
    CatchUp();
    switch (addr & 0x3E) {
    case 0x00: DataPortWrite(value); return;
    case 0x04: AddressRegister = value; return;
    case 0x08: WriteConfiguration(value); return;
    case 0x10:
        SemaphoreArmToDsp = value;
        if (Backend) Backend->SetSemaphore(value);
        return;
    case 0x14:
        SemaphoreMask = value;
        if (Backend) Backend->MaskSemaphore(value);
        return;
    case 0x18:
        if (Backend) Backend->ClearSemaphore(value);
        if (!Backend || Backend->GetSemaphore() == 0) StoredStatus &= u16(~kStatusSemaphoreIrq);
        return;
    case 0x20:
    case 0x28:
    case 0x30: {
        const u8 index = u8(((addr & 0x3E) - 0x20) / 8);
        Command[index] = value;
        if (Backend) Backend->SendData(index, value);
        return;
    }
    }
}

u8 DSi_DSP::Read8(u32 addr) {
    CatchUp();
    const u32 offset = addr & 0x3F, shift = (offset & 1) * 8;
    switch (offset & 0x3E) {
    case 0x08: return u8(Configuration >> shift);
    case 0x0C: return u8(ReadStatus() >> shift);
    case 0x10: return u8(SemaphoreArmToDsp >> shift);
    case 0x14: return u8(SemaphoreMask >> shift);
    case 0x1C: return u8((Backend ? Backend->GetSemaphore() : 0) >> shift);
    default: return 0;
    }
}

void DSi_DSP::Write8(u32 addr, u8 value) {
    CatchUp();
    // Only the configuration takes bytes, and then without its side effects.
    switch (addr & 0x3F) {
    case 0x08: Configuration = u16((Configuration & 0xFF00) | value); return;
    case 0x09: Configuration = u16((Configuration & 0x00FF) | (value << 8)); return;
    }
}

u32 DSi_DSP::Read32(u32 addr) { return Read16(addr & 0x3C); }

void DSi_DSP::Write32(u32 addr, u32 value) { Write16(addr & 0x3C, u16(value)); }

// ---------------------------------------------------------------------------
// Savestate

void DSi_DSP::DoSavestate(Savestate* s) {
    SavestateSection(s, "DSPi");
    ReadFifo.DoSavestate(s);
    s->Var(TimeStamp);
    s->Var(ReadLength);
    s->Var(AddressRegister);
    s->Var(Configuration);
    s->Var(StoredStatus);
    s->Var(SemaphoreArmToDsp);
    s->Var(SemaphoreMask);
    s->Var(SemaphoreClear);
    SavestateBytes(s, Command, sizeof(Command));
    SavestateBytes(s, Reply, sizeof(Reply));
    SavestateBool8(s, ResetReleased);

    if (HleMode) {
        u32 word = Backend ? Backend->GetStatusWord() : 0xFFFFFFFF;
        s->Var(word);
        // Rebuilt without cancelling the job event: the loaded events already
        // hold the program's job, if any.
        if (!s->saving && !s->error) BuildBackend(word);
    }
    if (Backend) {
        Backend->DoSavestate(s);
        if (!s->saving) BackendStopped = false;
    }
}

} // namespace Tessarin
