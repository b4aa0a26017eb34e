// The console's two processors: the ARM9 (ARMv5TE, with CP15, the TCMs and the
// protection unit) and the ARM7 (ARMv4T). Both derive from ARM, which holds the
// register file, the banked registers, the exception logic and the pipeline.
//
// Instructions are carried out by the shared handler tables (interp.h); the
// execute loops fetch, test the condition and dispatch. The recompilation
// runtime drives the ARM9 through arm9ExecuteHook, ExecuteOne, JumpTo,
// UpdateMode, TriggerIrq and the data operations.
#pragma once

#include <memory>
#include <utility>

#include "core/arm/fast_pages.h"
#include "core/savestate.h"
#include "core/types.h"
#include "core/zeroed_block.h"

namespace Tessarin {

class NDS;
class ARMv5;

// CPSR mode field values.
enum CpuMode : u32 {
    Mode_USR = 0x10,
    Mode_FIQ = 0x11,
    Mode_IRQ = 0x12,
    Mode_SVC = 0x13,
    Mode_ABT = 0x17,
    Mode_UND = 0x1B,
    Mode_SYS = 0x1F,
};

constexpr u32 kCpsrThumb = 1u << 5;
constexpr u32 kCpsrFiqDisable = 1u << 6;
constexpr u32 kCpsrIrqDisable = 1u << 7;
constexpr u32 kCpsrQ = 1u << 27;
constexpr u32 kCpsrV = 1u << 28;
constexpr u32 kCpsrC = 1u << 29;
constexpr u32 kCpsrZ = 1u << 30;
constexpr u32 kCpsrN = 1u << 31;

class ARM {
public:
    virtual ~ARM() {}
    virtual void Reset();
    virtual void DoSavestate(Savestate* state);
    virtual void FillPipeline() = 0;
    virtual void JumpTo(u32 addr, bool restoreCpsr = false) = 0;
    // Data reads return through `val`; a refused ARM9 access leaves it unwritten.
    virtual void DataRead8(u32 addr, u32* val) = 0;
    virtual void DataRead16(u32 addr, u32* val) = 0;
    virtual void DataRead32(u32 addr, u32* val) = 0;
    virtual void DataRead32Seq(u32 addr, u32* val) = 0;
    virtual void DataWrite8(u32 addr, u8 val) = 0;
    virtual void DataWrite16(u32 addr, u16 val) = 0;
    virtual void DataWrite32(u32 addr, u32 val) = 0;
    virtual void DataWrite32Seq(u32 addr, u32 val) = 0;
    virtual void AddCyclesCode() = 0;
    virtual void AddCyclesCodeInternal(int n) = 0;
    virtual void AddCyclesCodeDataInternal() = 0;
    virtual void AddCyclesCodeData() = 0;
    virtual u8 BusRead8(u32 addr) = 0;
    virtual u16 BusRead16(u32 addr) = 0;
    virtual u32 BusRead32(u32 addr) = 0;
    virtual void BusWrite8(u32 addr, u8 val) = 0;
    virtual void BusWrite16(u32 addr, u16 val) = 0;
    virtual void BusWrite32(u32 addr, u32 val) = 0;

    // Swaps the banked registers between the modes of two status words; with
    // `phony` the ARM9 keeps the memory-permission view of its real mode.
    void UpdateMode(u32 oldCpsr, u32 newCpsr, bool phony = false);
    void TriggerIrq();
    void RestoreCpsr();
    void PrefetchAbort();
    void DataAbort();

    // The SPSR of the current mode, or null in USR, SYS and invalid modes.
    u32* CurrentSpsr();

    // Far above any run slice's cycles, far enough below overflow.
    static constexpr s32 kMaxSavedCycles = 1 << 24;

    s32 num;
    s32 cycles = 0;
    u8 halted = 0;
    u8 irqLine = 0;
    u32 codeRegion = 0;
    s32 codeCycles = 0;
    u32 dataRegion = 0;
    s32 dataCycles = 0;
    u32 R[16] = {};
    u32 CPSR = 0xD3;
    u32 R_FIQ[8] = {};
    u32 R_SVC[3] = {};
    u32 R_ABT[3] = {};
    u32 R_IRQ[3] = {};
    u32 R_UND[3] = {};
    u32 currentInstr = 0;
    u32 nextInstr[2] = {};
    u32 exceptionBase = 0;
    u8* codeMem = nullptr;
    u32 codeMemMask = 0;
    NDS& nds;

protected:
    ARM(u32 num, NDS& nds) : num(num), nds(nds) {}
    // Enters the IRQ exception without the CPSR bit 7 test.
    void EnterIrq();
};

// The runtime installs its ARM9 step here; null means interpret.
using Arm9ExecuteHook = void (*)(ARMv5* cpu);
extern Arm9ExecuteHook arm9ExecuteHook;

// Page flags of the protection unit's permission maps.
enum PageFlag : u8 {
    Page_DataRead = 0x01,
    Page_DataWrite = 0x02,
    Page_CodeExecute = 0x04,
    Page_DataCache = 0x10,
    Page_DataWriteBuffer = 0x20,
    Page_CodeCache = 0x40,
};

// Per-4 KiB-page cycle entries of the ARM9's own timing table.
enum PageTiming : int { Timing_Code = 0, Timing_Data16 = 1, Timing_Data32 = 2, Timing_Data32Seq = 3 };

constexpr u32 kItcmPhysicalSize = 0x8000;
constexpr u32 kDtcmPhysicalSize = 0x4000;
constexpr u32 kPageCount = 0x100000;

class ARMv5 final : public ARM {
public:
    explicit ARMv5(NDS& nds);
    ~ARMv5() override;
    void Reset() override;
    void DoSavestate(Savestate* state) override;
    void FillPipeline() override;
    void JumpTo(u32 addr, bool restoreCpsr = false) override;
    void DataRead8(u32 addr, u32* val) override;
    void DataRead16(u32 addr, u32* val) override;
    void DataRead32(u32 addr, u32* val) override;
    void DataRead32Seq(u32 addr, u32* val) override;
    void DataWrite8(u32 addr, u8 val) override;
    void DataWrite16(u32 addr, u16 val) override;
    void DataWrite32(u32 addr, u32 val) override;
    void DataWrite32Seq(u32 addr, u32 val) override;
    void AddCyclesCode() override;
    void AddCyclesCodeInternal(int n) override;
    void AddCyclesCodeDataInternal() override;
    void AddCyclesCodeData() override;
    u8 BusRead8(u32 addr) override;
    u16 BusRead16(u32 addr) override;
    u32 BusRead32(u32 addr) override;
    void BusWrite8(u32 addr, u8 val) override;
    void BusWrite16(u32 addr, u16 val) override;
    void BusWrite32(u32 addr, u32 val) override;

    void Execute();
    [[gnu::noinline]] void ExecuteRun();
    void ExecuteOne();

    // CP15 (cp15.cpp).
    void ResetCp15();
    void CP15Reset() { ResetCp15(); }
    void Cp15Write(u32 reg, u32 val);
    u32 Cp15Read(u32 reg) const;
    void UpdateRegionTimings(u32 firstPage, u32 endPage);
    // Pages whose timing entries changed without a pass over them; the next
    // CP15 reset rebuilds them.
    void NotePagesChanged(u32 firstPage, u32 endPage);
    u32 CodeRead32(u32 addr, bool branch);
    void GetCodeRegion(u32 addr);
    void InvalidateICache();
    // Selects the permission map of the mode in `cpsr`.
    void SelectPermissionMap(u32 cpsr);
    void DoSavestateCp15(Savestate* state);

    // Builds the fast data pages of both modes and keeps them up to date from
    // then on (TCMs, protection unit, shared-WRAM window, watched pages);
    // before that they are all 0, so a console nobody runs translated code on
    // pays nothing for them.
    void EnableFastPages();
    // Rebuilds the fast pages of a page range (4 KiB pages, end excluded).
    void UpdateFastPages(u32 firstPage, u32 endPage);
    // Writes to [start, end) take the data operations (a debugging watch).
    void SetSlowWrites(u32 start, u32 end);

    u32 cp15Control = 0;
    u32 replacementSeed = 0;
    u32 traceProcessId = 0;
    u32 dtcmSetting = 0;
    u32 itcmSetting = 0;
    u32 itcmSize = 0;
    u32 dtcmBase = 0xFFFFFFFF;
    u32 dtcmMask = 0;
    s32 regionCodeCycles = 0;
    alignas(16) u8 itcm[kItcmPhysicalSize] = {};
    u8* dtcm = nullptr;
    u8 icacheLines[64 * 4 * 32] = {};
    u32 icacheTags[64 * 4] = {};
    u8 icacheWayCounters[64] = {};
    u32 dataCacheable = 0;
    u32 codeCacheable = 0;
    u32 dataWriteBuffer = 0;
    u32 codePermissions = 0;
    u32 dataPermissions = 0;
    u32 regions[8] = {};
    ZeroedBlock<u8[]> privilegedMap;
    ZeroedBlock<u8[]> userMap;
    u8* currentMap = nullptr;
    ZeroedBlock<u8[][4]> timings;
    u8* currentCacheLine = nullptr;
    // The console keeps no DTCM storage of its own on the DS; it lives here.
    alignas(16) u8 dtcmStorage[kDtcmPhysicalSize] = {};
    // The fast pages of the current mode's map (fast_pages.h).
    const Arm9FastPages* fastPages;
    // Privileged and user tables, once enabled.
    std::unique_ptr<Arm9FastPages[]> fastPageTables;
    u32 slowWriteStart = 0, slowWriteEnd = 0;
    // Pages whose maps or timings may differ from what a CP15 reset lays out:
    // the reset rebuilds only these, not the million pages.
    u32 changedFirst = 0, changedEnd = kPageCount;
    u32 laidClockShift = ~0u;

private:
    void UpdateDtcmWindow();
    void UpdateItcmSize();
    static std::pair<u32, u32> RegionPages(u32 region);
    void LayRegion(int n, u32 firstPage, u32 endPage);
    void RebuildPages(u32 firstPage, u32 endPage);
    void RebuildRegions(u32 mask);
    template <int Flag>
    bool DataAllowed(u32 addr);
};

class ARMv4 final : public ARM {
public:
    explicit ARMv4(NDS& nds);
    ~ARMv4() override;
    void Reset() override;
    void DoSavestate(Savestate* state) override;
    void FillPipeline() override;
    void JumpTo(u32 addr, bool restoreCpsr = false) override;
    void DataRead8(u32 addr, u32* val) override;
    void DataRead16(u32 addr, u32* val) override;
    void DataRead32(u32 addr, u32* val) override;
    void DataRead32Seq(u32 addr, u32* val) override;
    void DataWrite8(u32 addr, u8 val) override;
    void DataWrite16(u32 addr, u16 val) override;
    void DataWrite32(u32 addr, u32 val) override;
    void DataWrite32Seq(u32 addr, u32 val) override;
    void AddCyclesCode() override;
    void AddCyclesCodeInternal(int n) override;
    void AddCyclesCodeDataInternal() override;
    void AddCyclesCodeData() override;
    u8 BusRead8(u32 addr) override;
    u16 BusRead16(u32 addr) override;
    u32 BusRead32(u32 addr) override;
    void BusWrite8(u32 addr, u8 val) override;
    void BusWrite16(u32 addr, u16 val) override;
    void BusWrite32(u32 addr, u32 val) override;

    void Execute();
    [[gnu::noinline]] void ExecuteRun();

    // The console's timing entry of the code block (`codeCycles`), cached
    // at every jump: every instruction charges its code cycles from it.
    const u8* codeTiming = nullptr;
    // Direct code fetches from `codeMem` while the PC stays in the block the
    // last jump chose (address & codeWindowMask == codeWindowBase): main RAM
    // or the ARM7's own WRAM, whose mapping never changes. Anywhere else the
    // base never matches and fetches take the bus.
    u32 codeWindowMask = 0;
    u32 codeWindowBase = 1;
    void SetCodeWindow(u32 addr);
};

} // namespace Tessarin
