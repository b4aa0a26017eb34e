// Tessarin::NDS: the emulated console. One heap object owns all memory, both
// CPUs, every device and the event scheduler that drives them; it is never
// copied or moved (the timing tables and the RAM block live inside it).
#pragma once

#include <memory>
#include <vector>

#include "core/arm/arm.h"
#include "core/cart/gba_cart.h"
#include "core/cart/nds_cart.h"
#include "core/cheats.h"
#include "core/dma.h"
#include "core/firmware.h"
#include "core/gpu/gpu.h"
#include "core/mic.h"
#include "core/rtc.h"
#include "core/savestate.h"
#include "core/spi/spi.h"
#include "core/spu.h"
#include "core/timers.h"
#include "core/types.h"
#include "core/wifi/wifi.h"
#include "core/zeroed_block.h"

namespace Tessarin {

class Renderer;

// System cycles (the ARM7 clock) in one video frame: 263 lines of 2,130.
constexpr u32 kFrameCycles = 560190;
constexpr int kEventCount = 25;
constexpr u32 kArm9BiosSize = 4096;
constexpr u32 kArm7BiosSize = 16384;
constexpr u32 kMainRamCapacity = 0x1000000;
constexpr u32 kSharedWramSize = 0x8000;
constexpr u32 kArm7WramSize = 0x10000;
constexpr u32 kRamBlockSize = 0x10DC000;

// Scheduler event ids.
enum EventId : int {
    Event_LCD = 0,
    Event_SPU = 1,
    Event_Wifi = 2,
    Event_RTC = 3,
    Event_DisplayFIFO = 4,
    Event_ROMTransfer = 5,
    Event_ROMSPITransfer = 6,
    Event_ROMTransfer7 = 7,
    Event_ROMSPITransfer7 = 8,
    Event_SPITransfer = 9,
    Event_Div = 10,
    Event_Sqrt = 11,
    // 12 to 24 belong to the DSi's components and are never armed here.
};

// Interrupt numbers (IE and IF bits).
enum IrqNumber : int {
    IRQ_VBlank = 0,
    IRQ_HBlank = 1,
    IRQ_VCount = 2,
    IRQ_Timer0 = 3,
    IRQ_Timer1 = 4,
    IRQ_Timer2 = 5,
    IRQ_Timer3 = 6,
    IRQ_RTC = 7,
    IRQ_DMA0 = 8,
    IRQ_DMA1 = 9,
    IRQ_DMA2 = 10,
    IRQ_DMA3 = 11,
    IRQ_Keypad = 12,
    IRQ_IPCSync = 16,
    IRQ_IPCSendDone = 17,
    IRQ_IPCRecv = 18,
    IRQ_CartXferDone = 19,
    IRQ_CartIREQMC = 20,
    IRQ_GXFIFO = 21,
    IRQ_LidOpen = 22,
    IRQ_SPI = 23,
    IRQ_Wifi = 24,
};

// Stop reasons of Tessarin::NDS::Stop.
enum StopReason : int {
    Stop_External = 1,
    Stop_GBAModeNotSupported = 2,
    Stop_BadExceptionRegion = 3,
    Stop_PowerOff = 4,
};

using EventFunc = void (*)(void* owner, u32 param);

struct SchedEvent {
    EventFunc funcs[3] = {};
    void* owner = nullptr;
    u64 due = 0;
    u32 funcIndex = 0;
    u32 param = 0;
};

// A fast window into host memory: the address & mask indexes `mem`.
struct MemRegion {
    u8* mem = nullptr;
    u32 mask = 0;
};

struct CpuOptions {
    u32 value = 32;
    bool a = true, b = true, c = true;
    bool present = false;
};

struct SecondCpuOptions {
    u8 bytes[6] = {};
    bool present = false;
};

// Creation arguments of the console, built by the front end or MakeDefaultNdsArgs.
struct NdsArgs {
    std::vector<u8> arm9Bios;
    std::vector<u8> arm7Bios;
    FirmwareImage firmware;
    CpuOptions cpuOptions;
    s32 soundOptionA = 0;
    s32 soundOptionB = 0;
    double outputSampleRate = 48000.0;
    SecondCpuOptions secondCpuOptions;
    std::unique_ptr<Renderer> renderer;
};

struct IpcFifo {
    u32 count = 0;
    u32 readPos = 0;
    u32 writePos = 0;
    u32 entries[16] = {};
};

class NDS {
public:
    NDS(NdsArgs&& args, int consoleType = 0, void* userData = nullptr);
    NDS(const NDS&) = delete;
    NDS& operator=(const NDS&) = delete;

    // The 40 virtual operations, in declaration order.
    virtual void Reset();
    virtual void Stop(int reason);
    virtual void SetNdsCart(std::unique_ptr<NDSCart::CartCommon> cart);
    virtual std::unique_ptr<NDSCart::CartCommon> EjectNdsCart();
    virtual bool NeedsDirectBoot();
    virtual void SetupDirectBootMemory();
    virtual bool DmaIsModeActive(u32 cpu, u32 mode);
    virtual bool DmaIsRunning(u32 cpu);
    virtual void DmaCheckStart(u32 cpu, u32 mode);
    virtual void DmaStopMode(u32 cpu, u32 mode);
    virtual u8 ARM9Read8(u32 addr);
    virtual u16 ARM9Read16(u32 addr);
    virtual u32 ARM9Read32(u32 addr);
    virtual void ARM9Write8(u32 addr, u8 val);
    virtual void ARM9Write16(u32 addr, u16 val);
    virtual void ARM9Write32(u32 addr, u32 val);
    virtual bool ARM9GetMemRegion(u32 addr, bool write, MemRegion* region);
    virtual u8 ARM7Read8(u32 addr);
    virtual u16 ARM7Read16(u32 addr);
    virtual u32 ARM7Read32(u32 addr);
    virtual void ARM7Write8(u32 addr, u8 val);
    virtual void ARM7Write16(u32 addr, u16 val);
    virtual void ARM7Write32(u32 addr, u32 val);
    virtual bool ARM7GetMemRegion(u32 addr, bool write, MemRegion* region);
    virtual u8 ARM9IORead8(u32 addr);
    virtual u16 ARM9IORead16(u32 addr);
    virtual u32 ARM9IORead32(u32 addr);
    virtual void ARM9IOWrite8(u32 addr, u8 val);
    virtual void ARM9IOWrite16(u32 addr, u16 val);
    virtual void ARM9IOWrite32(u32 addr, u32 val);
    virtual u8 ARM7IORead8(u32 addr);
    virtual u16 ARM7IORead16(u32 addr);
    virtual u32 ARM7IORead32(u32 addr);
    virtual void ARM7IOWrite8(u32 addr, u8 val);
    virtual void ARM7IOWrite16(u32 addr, u16 val);
    virtual void ARM7IOWrite32(u32 addr, u32 val);
    virtual ~NDS();
    virtual u32 SavestateConfigWord();
    virtual void DoSavestateConsole(Savestate* state);

    // Lifecycle.
    void Start();
    void Halt();
    void ResetThroughSlot();
    u32 LoadArm9Bios(const u8* image);
    u32 LoadArm7Bios(const u8* image);
    void SetNdsSave(const u8* data, u32 length);
    void SetGbaSave(const u8* data, u32 length);
    u32 GetPc(u32 cpu) const;
    void PrintState();
    void BootStarted(u32 addr);
    // Loading a state that is refused (error flag set or false returned)
    // leaves the console as it was before the load.
    bool DoSavestate(Savestate* state);
    bool DoSavestateSections(Savestate* state);

    // Scheduler and frame loop.
    u32 RunFrame();
    u32 RunFrameLoop();
    void RegisterEventFuncs(int id, void* owner, std::initializer_list<EventFunc> funcs);
    void UnregisterEventFuncs(int id);
    void ScheduleEvent(int id, bool periodic, s32 delay, u32 funcIndex, u32 param);
    void CancelEvent(int id);
    void Reschedule(u64 time);
    u64 NextTarget();
    u64 IdleSliceEnd(u64 sliceEnd);
    u64 NextTargetSleep();
    void RunSystem(u64 time);
    void RunSystemSleep(u64 time);
    u64 GetSysClockCycles(int kind);

    // Interrupts, input, halt and stop.
    void SetKeyMask(u32 mask);
    void TouchScreen(u16 x, u16 y);
    void ReleaseScreen();
    void SetLidClosed(bool closed);
    void SetIrq(u32 cpu, u32 irq);
    void ClearIrq(u32 cpu, u32 irq);
    void SetIrq2(u32 irq);
    void ClearIrq2(u32 irq);
    bool IrqPending(u32 cpu) {
        if (cpu == 0) return (IME[0] & 1) && (IE[0] & IF[0]);
        // A halted ARM7 wakes on an enabled request whatever IME says.
        if (IE[1] & IF[1]) return true;
        return consoleType == 1 && (IE2 & IF2);
    }
    void UpdateIrq(u32 cpu);
    void StopCpu(u32 cpu, u32 mask);
    void ResumeCpu(u32 cpu, u32 mask);
    void GxFifoStall();
    void GxFifoUnstall();

    // Memory maps.
    void InitTimings();
    // The reset's tables without the ARM9's page pass, which its CP15 reset
    // makes anyway; the ARM9's within [arm9First, arm9End) pages only.
    void InitTimingTables(u32 arm9First = 0, u32 arm9End = 0x100000);
    void SetArm9RegionTimings(u32 addrStart, u32 addrEnd, u32 region, int busWidth, int nonSeq, int seq);
    void LayArm9RegionTimings(u32 addrStart, u32 addrEnd, u32 region, int busWidth, int nonSeq, int seq);
    void SetArm7RegionTimings(u32 addrStart, u32 addrEnd, u32 region, int busWidth, int nonSeq, int seq);
    void MapSharedWram(u8 val);
    void SetGbaSlotTimings();
    void UpdateWifiTimings();

    // Watched main RAM: every write to a watched 4 KiB page that reaches a
    // bus, from either CPU or from DMA, is reported to mainRamWriteHook (the
    // recompilation runtime watches the words by which it tells loaded code
    // apart). `addresses` replaces the watched set; pages count by their main
    // RAM offset, so mirrors are watched alike.
    void WatchMainRam(const u32* addresses, u32 count);
    bool MainRamWatched(const u8* host) const {
        return host >= mainRam && host < mainRam + kMainRamCapacity && mainRamWatch[(host - mainRam) >> 12];
    }
    // Called by every bus that stores to main RAM, after the store.
    void NoteMainRamWrite(u32 addr) {
        if (mainRamWatch[(addr & mainRamMask) >> 12]) [[unlikely]]
            MainRamWriteSeen(addr);
    }
    void MainRamWriteSeen(u32 addr);

    // Timers.
    // Catches one CPU's timers up to its clock; only running timers cost more
    // than the timestamp update.
    void RunTimers(u32 cpu) {
        u64 now = cpu == 0 ? arm9Timestamp >> arm9ClockShift : arm7Timestamp;
        if (timerCheckMask[cpu] == 0) {
            timerTimestamp[cpu] = now;
            return;
        }
        RunTimersSlow(cpu, now);
    }
    void RunTimersSlow(u32 cpu, u64 now);

    // Direct boot. A ROM word reads 0 past the image's end; a program is
    // copied through its CPU's bus and clipped to the image. The card's boot
    // information is the header copy and the words the DS boot firmware
    // leaves below it.
    void SetupDirectBoot(const std::string& romName);
    void DirectBootStoreCartInfo(const NDSCart::CartCommon& cart);
    void DirectBootLoadPrograms(const NDSCart::CartCommon& cart);
    static u32 DirectBootRomWord(const NDSCart::CartCommon& cart, u32 offset);
    void DirectBootLoadProgram(u32 cpu, const NDSCart::CartCommon& cart, u32 romOffset, u32 ramAddr, u32 size,
                               const char* which);

    // Buses and system devices: external memory control, wireless wait
    // states, keypad and lid, sleep, timers, IPC, the maths units and the
    // debug window of the I/O map.
    void SetExMemCnt(u32 cpu, u16 val, u16 mask);
    void SetWifiWaitCnt(u16 val);
    void CheckKeyIrq(u32 cpu, u32 oldKey, u32 newKey);
    bool IsLidClosed() const;
    void EnterSleepMode();
    void TimerStart(u32 timer, u16 val);
    void RunTimer(u32 timer, s32 cycles);
    void TimerOverflow(u32 timer);
    u16 TimerGetCounter(u32 timer);
    void IpcSyncWrite(u32 cpu, u16 val);
    u16 IpcFifoCntRead(u32 cpu) const;
    void IpcFifoCntWrite(u32 cpu, u16 val);
    void IpcFifoSend(u32 cpu, u32 val);
    u32 IpcFifoRecv(u32 cpu);
    void StartDiv();
    void DivDone();
    void StartSqrt();
    void SqrtDone();
    void DebugMessagePrint(u32 cpu, u32 addr, bool lineEnd);
    // System time of the running CPU: the ARM9 clock while the ARM9 slice runs, else the ARM7's.
    u64 CurrentSysTime() const { return currentCpu == 0 ? arm9Timestamp >> arm9ClockShift : arm7Timestamp; }

    // Fields, in declaration order of the console's data model.
    void* userData = nullptr;
    int consoleType = 0;
    int currentCpu = 0;
    SchedEvent events[kEventCount];
    u8 arm9MemTimings[0x40000][8];
    u32 arm9Regions[0x40000];
    u8 arm7MemTimings[0x20000][4];
    u32 arm7Regions[0x20000];
    u32 frameCount = 0;
    u32 lagFrameCount = 0;
    bool lagFlag = false;
    u64 arm9Timestamp = 0;
    u64 arm9Target = 0;
    u64 arm7Timestamp = 0;
    u64 arm7Target = 0;
    u32 arm9ClockShift = 1;
    u32 IME[2] = {};
    u32 IE[2] = {};
    u32 IF[2] = {};
    u32 IE2 = 0;
    u32 IF2 = 0;
    Timer timers[8];
    u32 cpuStopMask = 0;
    u16 POWCNT1 = 0;
    u16 EXMEMCNT[2] = {};
    u8 arm9Bios[kArm9BiosSize] = {};
    u8 arm7Bios[kArm7BiosSize] = {};
    bool arm9BiosNative = false;
    bool arm7BiosNative = false;
    u16 arm7BiosProt = 0;
    u8* mainRam = nullptr;
    u32 mainRamMask = 0x3FFFFF;
    u8 mainRamWatch[kMainRamCapacity >> 12] = {};
    void (*mainRamWriteHook)(NDS& nds, u32 addr) = nullptr;
    u32 mainRamCapacity = kMainRamCapacity;
    u32 sharedWramSize = kSharedWramSize;
    u8* sharedWram = nullptr;
    MemRegion swram9;
    MemRegion swram7;
    u32 keyInput = 0x007F03FF;
    u16 RCNT = 0;
    ZeroedBlock<u8[]> ramBlock;

    ARMv5 arm9;
    ARMv4 arm7;
    SPU spu;
    Mic mic;
    SPIHost spi;
    RTC rtc;
    Wifi wifi;
    NDSCart::CartSlot ndsCartSlot;
    GBACart::CartSlot gbaCartSlot;
    GPU gpu;
    CheatEngine cheats;

    u32 arm7WramSize = kArm7WramSize;
    u8* arm7Wram = nullptr;
    NDSCart::CartSlot* cartSlot = nullptr;
    NDSCart::CartSlot* cartSlot2 = nullptr;
    u32 armedEvents = 0;
    // No armed event is due before this time; kept by NextTarget and
    // ScheduleEvent so that a pass with nothing due costs one compare.
    u64 earliestDue = 0;
    u64 sysTimestamp = 0;
    u8 WRAMCNT = 0;
    u8 POSTFLG9 = 0;
    u8 POSTFLG7 = 0;
    u16 POWCNT2 = 0;
    u16 WIFIWAITCNT = 0;
    u8 timerCheckMask[2] = {};
    u64 timerTimestamp[2] = {};
    DMA dmas[8];
    u32 dmaFill[4] = {};
    u16 IPCSYNC9 = 0;
    u16 IPCSYNC7 = 0;
    u16 IPCFIFOCNT9 = 0;
    u16 IPCFIFOCNT7 = 0;
    IpcFifo ipcFifo9;
    IpcFifo ipcFifo7;
    u16 DIVCNT = 0;
    u64 divNumerator = 0;
    u64 divDenominator = 0;
    u64 divQuotient = 0;
    u64 divRemainder = 0;
    u16 SQRTCNT = 0;
    u64 sqrtVal = 0;
    u32 sqrtRes = 0;
    u16 KEYCNT[2] = {};
    bool running = false;
    bool bootLogged = false;
    u64 lastClockMark = 0;
    u64 frameStart = 0;
    // ARM9 timing pages changed since a reset laid them out.
    u32 arm9TimingsChangedFirst = 0, arm9TimingsChangedEnd = 0x100000;
    // What the console was before a load, kept to undo a refused one.
    Savestate undoState;

    // The DSi's 16 KiB of DTCM storage is not here: the ARM9 owns its DTCM.
};

// Each thread's console: RunFrame stores its console here on entry.
NDS** CurrentNds();

// Reflected CRC-32 (IEEE 802.3), inverted in and out, continuable. A null
// `data` runs `length` zero bytes through the table.
u32 Crc32(const u8* data, u32 length, u32 initial);

// Built-in BIOS images; each fills a caller buffer of the image size.
void BuiltinArm9Bios(u8* out);
void BuiltinArm7Bios(u8* out);

std::unique_ptr<NDS> MakeDefaultNdsArgs(NdsArgs* args);

// Optional bus observers (null unless a tool installs them): the read observer
// sees (address, 4) at every ARM9Read32, the write observer (address, value,
// size) at every ARM9 write before it is decoded. Translated code reaches
// plain memory past the bus (ARMv5::EnableFastPages) and is seen only where
// it does not: I/O, video memory, watched pages.
using Arm9ReadObserver = void (*)(u32 addr, u32 size);
using Arm9WriteObserver = void (*)(u32 addr, u32 val, u32 size);
extern Arm9ReadObserver arm9ReadObserver;
extern Arm9WriteObserver arm9WriteObserver;

// The DSi's steps that the console's own code takes when its type is 1: the
// new DMA channels of a CPU stopped for DMA, the end of an ARM7 slice (where
// a soft reset the ARM7 asked for happens), the I2S mix of each output
// sample, and a new-DMA start by mode.
void DsiRunNdmas(NDS& console, u32 cpu);
void DsiArm7SliceEnd(NDS& console);
void DsiMixSample(NDS& console, s16* left, s16* right);
void DsiCheckNdmas(NDS& console, u32 cpu, u32 mode);

void DivDoneEvent(void* owner, u32 param);
void SqrtDoneEvent(void* owner, u32 param);

} // namespace Tessarin
