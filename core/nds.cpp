// The console object: construction, reset, start and stop, BIOS images, CRC-32.
#include "core/nds.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include "core/platform.h"

namespace Tessarin {

namespace {

// CRC-32 of the console's own BIOS images; the built-in images never match.
constexpr u32 kNativeArm9BiosCrc = 0x2AB23573;
constexpr u32 kNativeArm7BiosCrc = 0x1280F0D5;

// Room for a console's state without its RAM blocks (a DS state's is about
// 3 MiB, mostly video RAM and the 3D engine's records): a copy that has to
// grow moves all of itself once more.
constexpr u32 kUndoStateSize = 0x400000;

constexpr std::array<u32, 256> MakeCrc32Table() {
    std::array<u32, 256> table{};
    for (u32 i = 0; i < 256; i++) {
        u32 c = i;
        for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320 ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<u32, 256> kCrc32Table = MakeCrc32Table();

void CopyImage(u8* dest, u32 size, const std::vector<u8>& image) {
    std::memset(dest, 0, size);
    if (!image.empty()) std::memcpy(dest, image.data(), std::min<size_t>(size, image.size()));
}

} // namespace

u32 Crc32(const u8* data, u32 length, u32 initial) {
    u32 crc = ~initial;
    if (data) {
        for (u32 i = 0; i < length; i++) crc = kCrc32Table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    } else {
        for (u32 i = 0; i < length; i++) crc = kCrc32Table[crc & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

NDS** CurrentNds() {
    thread_local NDS* current = nullptr;
    return &current;
}

NDS::NDS(NdsArgs&& args, int type, void* user)
    : userData(user), consoleType(type), ramBlock(MakeZeroedBlock<u8[]>(kRamBlockSize)), arm9(*this), arm7(*this),
      spu(*this, args.soundOptionA, args.soundOptionB, args.outputSampleRate), mic(*this),
      spi(*this, std::move(args.firmware)), rtc(*this), wifi(*this), ndsCartSlot(*this, 0), gbaCartSlot(*this),
      gpu(*this, std::move(args.renderer)), cheats(*this) {
    CopyImage(arm9Bios, kArm9BiosSize, args.arm9Bios);
    CopyImage(arm7Bios, kArm7BiosSize, args.arm7Bios);
    arm9BiosNative = Crc32(arm9Bios, kArm9BiosSize, 0) == kNativeArm9BiosCrc;
    arm7BiosNative = Crc32(arm7Bios, kArm7BiosSize, 0) == kNativeArm7BiosCrc;

    arm7WramSize = kArm7WramSize;
    for (u32 i = 0; i < 8; i++) dmas[i].Init(this, i >> 2, i & 3);
    ipcFifo9 = IpcFifo{};
    ipcFifo7 = IpcFifo{};
    cartSlot = &ndsCartSlot;
    cartSlot2 = nullptr;

    events[Event_Div].owner = this;
    events[Event_Div].funcs[0] = DivDoneEvent;
    events[Event_Sqrt].owner = this;
    events[Event_Sqrt].funcs[0] = SqrtDoneEvent;

    mainRam = ramBlock.get();
    sharedWram = ramBlock.get() + 0x1010000;
    arm7Wram = ramBlock.get() + 0x1000000;
}

NDS::~NDS() {
    events[Event_Div] = SchedEvent{};
    events[Event_Sqrt] = SchedEvent{};
    cheats.Clear();
    SavestateDestroy(&undoState);
    // Members are destroyed in reverse declaration order: the graphics unit,
    // the slots, wireless, clock, SPI, microphone, sound, ARM7, ARM9.
}

void NDS::Reset() {
    bootLogged = false;
    lastClockMark = 0;

    arm9ClockShift = consoleType == 1 ? 2 : 1;
    mainRamMask = consoleType == 1 ? 0xFFFFFF : 0x3FFFFF;

    sysTimestamp = 0;
    arm9Timestamp = arm9Target = 0;
    arm7Timestamp = arm7Target = 0;

    // The CP15 reset lays the ARM9's page timings out from these tables. Only
    // the pages changed since the last reset are laid again: all of them are
    // megabytes of tables.
    InitTimingTables(arm9TimingsChangedFirst, arm9TimingsChangedEnd);
    arm9.NotePagesChanged(arm9TimingsChangedFirst, arm9TimingsChangedEnd);
    arm9TimingsChangedFirst = 0x100000;
    arm9TimingsChangedEnd = 0;
    arm9.CP15Reset();

    std::memset(mainRam, 0, mainRamMask + 1);
    std::memset(sharedWram, 0, kSharedWramSize);
    std::memset(arm7Wram, 0, arm7WramSize);

    // The whole shared WRAM belongs to the ARM9 after a reset.
    MapSharedWram(0);

    EXMEMCNT[0] = EXMEMCNT[1] = 0x6000;
    SetGbaSlotTimings();

    POSTFLG9 = POSTFLG7 = 0;
    POWCNT1 = POWCNT2 = 0;
    WIFIWAITCNT = 0;
    for (int cpu = 0; cpu < 2; cpu++) IME[cpu] = IE[cpu] = IF[cpu] = 0;
    IE2 = IF2 = 0;

    // Wireless pages at one cycle per access until the wait states are set.
    SetArm7RegionTimings(0x04800, 0x04808, 0x10, 32, 1, 1);
    SetArm7RegionTimings(0x04808, 0x04810, 0x20, 32, 1, 1);
    arm7BiosProt = 0;
    SQRTCNT = 0;
    IPCSYNC9 = IPCSYNC7 = 0;
    IPCFIFOCNT9 = IPCFIFOCNT7 = 0;
    ipcFifo9 = IpcFifo{};
    ipcFifo7 = IpcFifo{};
    DIVCNT = 0;

    arm9.Reset();
    arm7.Reset();

    timerCheckMask[0] = timerCheckMask[1] = 0;
    for (Timer& t : timers) t = Timer{};
    cpuStopMask = 0;
    timerTimestamp[0] = timerTimestamp[1] = 0;

    for (DMA& dma : dmas) dma.Reset();
    std::memset(dmaFill, 0, sizeof(dmaFill));

    armedEvents = 0;
    earliestDue = 0;
    for (SchedEvent& e : events) {
        e.due = 0;
        e.funcIndex = 0;
        e.param = 0;
    }

    keyInput = 0x007F03FF;
    KEYCNT[0] = KEYCNT[1] = 0;
    RCNT = 0;

    gpu.Reset();
    ndsCartSlot.Reset();
    gbaCartSlot.Reset();
    spu.Reset();
    mic.Reset();
    spi.Reset();
    rtc.Reset();
    wifi.Reset();
}

void NDS::Stop(int reason) {
    int level = LogInfo;
    const char* text = "Unknown";
    switch (reason) {
    case Stop_External:
        text = "External";
        level = LogInfo;
        break;
    case Stop_GBAModeNotSupported:
        text = "GBAModeNotSupported";
        level = LogError;
        break;
    case Stop_BadExceptionRegion:
        text = "BadExceptionRegion";
        level = LogError;
        break;
    case Stop_PowerOff:
        text = "PowerOff";
        level = LogInfo;
        break;
    default: level = LogWarn; break;
    }
    PlatformLog(level, "Stopping emulated console (Reason: %s)\n", text);
    running = false;
    PlatformSignalStop(reason, userData);
    gpu.Stop();
    spu.Stop();
    mic.Stop();
}

void NDS::Start() { running = true; }

void NDS::Halt() {
    PlatformLog(LogInfo, "Halt()\n");
    running = false;
}

void NDS::ResetThroughSlot() { Reset(); }

void NDS::SetNdsCart(std::unique_ptr<NDSCart::CartCommon> cart) { ndsCartSlot.InsertCart(std::move(cart)); }

std::unique_ptr<NDSCart::CartCommon> NDS::EjectNdsCart() { return ndsCartSlot.EjectCart(); }

bool NDS::NeedsDirectBoot() {
    if (!arm9BiosNative || !arm7BiosNative) return true;
    return !FirmwareIsBootable(spi.firmware);
}

u32 NDS::SavestateConfigWord() { return consoleType == 1 ? 1 : 0; }

void NDS::DoSavestateConsole(Savestate*) {}

u32 NDS::LoadArm9Bios(const u8* image) {
    std::memcpy(arm9Bios, image, kArm9BiosSize);
    u32 crc = Crc32(arm9Bios, kArm9BiosSize, 0);
    arm9BiosNative = crc == kNativeArm9BiosCrc;
    return crc;
}

u32 NDS::LoadArm7Bios(const u8* image) {
    std::memcpy(arm7Bios, image, kArm7BiosSize);
    u32 crc = Crc32(arm7Bios, kArm7BiosSize, 0);
    arm7BiosNative = crc == kNativeArm7BiosCrc;
    return crc;
}

void NDS::SetNdsSave(const u8* data, u32 length) {
    if (data && length) ndsCartSlot.SetSaveMemory(data, length);
}

void NDS::SetGbaSave(const u8* data, u32 length) {
    if (consoleType == 0 && data && length) gbaCartSlot.SetSaveMemory(data, length);
}

u32 NDS::GetPc(u32 cpu) const { return cpu ? arm7.R[15] : arm9.R[15]; }

static u32 IrqModeLr(const ARM& cpu) { return (cpu.CPSR & 0x1F) == 0x12 ? cpu.R[14] : cpu.R_IRQ[1]; }

void NDS::PrintState() {
    PlatformLog(LogDebug, "ARM9 PC=%08X LR=%08X %08X\n", arm9.R[15], arm9.R[14], IrqModeLr(arm9));
    PlatformLog(LogDebug, "ARM7 PC=%08X LR=%08X %08X\n", arm7.R[15], arm7.R[14], IrqModeLr(arm7));
    PlatformLog(LogDebug, "ARM9 IME=%08X IE=%08X IF=%08X\n", IME[0], IE[0], IF[0]);
    PlatformLog(LogDebug, "ARM7 IME=%08X IE=%08X IF=%08X IE2=%04X IF2=%04X\n", IME[1], IE[1], IF[1], IE2, IF2);
}

void NDS::BootStarted(u32 addr) {
    if (bootLogged || !ndsCartSlot.cart) return;
    if (addr == ndsCartSlot.cart->Arm9EntryAddress()) {
        PlatformLog(LogInfo, "Game is now booting\n");
        bootLogged = true;
    }
}

std::unique_ptr<NDS> MakeDefaultNdsArgs(NdsArgs* args) {
    args->arm9Bios.assign(kArm9BiosSize, 0);
    args->arm7Bios.assign(kArm7BiosSize, 0);
    BuiltinArm9Bios(args->arm9Bios.data());
    BuiltinArm7Bios(args->arm7Bios.data());
    FirmwareGenerateDefault(&args->firmware, 0);
    args->cpuOptions = CpuOptions{32, true, true, true, true};
    args->soundOptionA = 0;
    args->soundOptionB = 0;
    args->outputSampleRate = 48000.0;
    args->secondCpuOptions = SecondCpuOptions{};
    args->renderer.reset();
    return std::make_unique<NDS>(std::move(*args), 0, nullptr);
}

} // namespace Tessarin

namespace Tessarin {

bool NDS::DoSavestate(Savestate* s) {
    if (s->saving) return DoSavestateSections(s);
    // The sections are read straight into the components, so a state refused
    // halfway would leave a console that is neither the old one nor the new
    // one: what the console was is kept first and put back on a refusal. The
    // RAM blocks, most of a state, are copied only once the whole state has
    // been read and checked, so the kept copy leaves them out.
    // One buffer serves every load: fresh pages for each would be zeroed by
    // the system on first touch, megabytes of them per load.
    Savestate& before = undoState;
    if (before.buffer)
        SavestateRestart(&before);
    else
        SavestateCreate(&before, kUndoStateSize);
    before.skipBlocks = true;
    DoSavestateSections(&before);
    s->deferBlocks = true;
    const bool loaded = DoSavestateSections(s) && !s->error;
    if (loaded) SavestateCopyBlocks(s);
    s->deferBlocks = false;
    s->deferredCount = 0;
    if (!loaded && !before.error) {
        Savestate back;
        SavestateOpen(&back, before.buffer, before.position, false);
        back.skipBlocks = true;
        DoSavestateSections(&back);
    }
    return loaded;
}

bool NDS::DoSavestateSections(Savestate* s) {
    SavestateSection(s, "NDSG");

    u32 config = SavestateConfigWord();
    if (s->saving) {
        s->Var(config);
    } else {
        u32 stored = 0;
        s->Var(stored);
        if (!s->error && stored != config) {
            PlatformLog(LogError, "savestate: Expected config word %08X, got %08X. cannot load.\n", config, stored);
            return false;
        }
    }

    SavestateBlock(s, mainRam, kMainRamCapacity);
    SavestateBlock(s, sharedWram, kSharedWramSize);
    SavestateBlock(s, arm7Wram, kArm7WramSize);

    s->Var(EXMEMCNT[0]);
    s->Var(EXMEMCNT[1]);
    s->Var(WIFIWAITCNT);
    for (int i = 0; i < 2; i++) s->Var(IME[i]);
    for (int i = 0; i < 2; i++) s->Var(IE[i]);
    for (int i = 0; i < 2; i++) s->Var(IF[i]);
    s->Var(IE2);
    s->Var(IF2);
    s->Var(POSTFLG9);
    s->Var(POSTFLG7);
    s->Var(POWCNT1);
    s->Var(POWCNT2);
    s->Var(arm7BiosProt);
    s->Var(IPCSYNC9);
    s->Var(IPCSYNC7);
    s->Var(IPCFIFOCNT9);
    s->Var(IPCFIFOCNT7);
    for (IpcFifo* fifo : {&ipcFifo9, &ipcFifo7}) {
        s->Var(fifo->count);
        s->Var(fifo->readPos);
        s->Var(fifo->writePos);
        SavestateBytes(s, fifo->entries, sizeof(fifo->entries));
        constexpr u32 kDepth = std::size(IpcFifo{}.entries);
        SavestateCheck(s, fifo->count <= kDepth && fifo->readPos < kDepth && fifo->writePos < kDepth,
                       "IPC FIFO position");
    }
    s->Var(DIVCNT);
    s->Var(SQRTCNT);
    s->Var(cpuStopMask);
    for (Timer& t : timers) {
        s->Var(t.reload);
        s->Var(t.control);
        s->Var(t.counter);
        s->Var(t.cycleShift);
        // The prescalers give shifts of 10, 4, 2 and 0.
        SavestateCheck(s, t.cycleShift <= 10, "timer prescaler");
    }
    SavestateBytes(s, timerCheckMask, sizeof(timerCheckMask));
    // One bit per timer of the CPU: the idle skip indexes the timers by them.
    SavestateCheck(s, ((timerCheckMask[0] | timerCheckMask[1]) & ~0xFu) == 0, "timer mask");
    SavestateBytes(s, timerTimestamp, sizeof(timerTimestamp));
    SavestateBytes(s, dmaFill, sizeof(dmaFill));
    for (SchedEvent& e : events) {
        s->Var(e.due);
        s->Var(e.funcIndex);
        s->Var(e.param);
    }
    s->Var(armedEvents);
    earliestDue = 0;
    // The scheduler calls the armed events' functions by these indexes.
    SavestateCheck(s, (armedEvents >> kEventCount) == 0, "armed-event mask");
    for (int id = 0; id < kEventCount; id++) {
        const SchedEvent& e = events[id];
        const u32 slots = std::size(e.funcs);
        if (!SavestateCheck(s, e.funcIndex < slots, "event function index")) break;
        if (!SavestateCheck(s, !(armedEvents & (1u << id)) || e.funcs[e.funcIndex], "armed event")) break;
    }
    s->Var(arm9Timestamp);
    s->Var(arm9Target);
    s->Var(arm7Timestamp);
    s->Var(arm7Target);
    s->Var(sysTimestamp);
    // Each line's display event is scheduled from the last one's time, so it
    // lies within a frame of now; a damaged time would have the next frame
    // catch up on (or wait for) millions of lines.
    const s64 displayLead = static_cast<s64>(events[Event_LCD].due - sysTimestamp);
    SavestateCheck(s, displayLead <= s64(kFrameCycles) && displayLead >= -s64(kFrameCycles), "display event time");
    s->Var(lastClockMark);
    s->Var(frameStart);
    s->Var(frameCount);
    s->Var(lagFrameCount);
    SavestateBool32(s, lagFlag);
    s->Var(KEYCNT[0]);
    s->Var(KEYCNT[1]);
    s->Var(RCNT);
    s->Var(WRAMCNT);
    SavestateBool32(s, bootLogged);

    if (!s->saving) {
        // The ARM9's pages are laid out by its CP15 section, loaded below
        // whatever comes of the sections before it.
        InitTimingTables();
        SetGbaSlotTimings();
        if (POWCNT2 & 2) {
            UpdateWifiTimings();
        } else {
            SetArm7RegionTimings(0x04800, 0x04808, 0x10, 32, 1, 1);
            SetArm7RegionTimings(0x04808, 0x04810, 0x20, 32, 1, 1);
        }
        // The windows follow WRAMCNT: a loaded state must not keep the
        // banking of the state it replaced.
        MapSharedWram(WRAMCNT);
    }

    for (DMA& dma : dmas) dma.DoSavestate(s);
    // A CPU held off the bus for a channel that is not running waits for it
    // forever: the frame loop would never reach a line.
    u32 runningChannels = 0;
    for (u32 i = 0; i < 8; i++) {
        if (dmas[i].running) runningChannels |= 1u << (i / 4 * 16 + i % 4);
    }
    const u32 channelBits = consoleType == 1 ? 0x000F000Fu : 0x0FFF0FFFu;
    SavestateCheck(s, (cpuStopMask & channelBits & ~runningChannels) == 0, "DMA stop mask");
    arm9.DoSavestate(s);
    arm7.DoSavestate(s);
    ndsCartSlot.DoSavestate(s);
    if (consoleType == 0) gbaCartSlot.DoSavestate(s);
    gpu.DoSavestate(s);
    spu.DoSavestate(s);
    mic.DoSavestate(s);
    spi.DoSavestate(s);
    rtc.DoSavestate(s);
    wifi.DoSavestate(s);
    DoSavestateConsole(s);

    if (!s->saving) {
        gpu.SetPowerCnt(POWCNT1);
        spu.SetPowerCnt(POWCNT2 & 1);
        wifi.SetPowerCnt(POWCNT2 & 2);
    }

    SavestateFinish(s);
    return true;
}

} // namespace Tessarin
