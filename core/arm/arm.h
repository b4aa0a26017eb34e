// The console's two processors: the ARM9 (ARMv5TE, with CP15, the TCMs and the
// protection unit) and the ARM7 (ARMv4T). Both derive from ARM, which holds the
// register file, the banked registers, the exception logic and the pipeline.
#pragma once

#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class NDS;
class ARMv5;

class ARM {
public:
    virtual ~ARM() {}
    virtual void Reset();
    virtual void DoSavestate(Savestate* state);
    virtual void FillPipeline() = 0;
    virtual void JumpTo(u32 addr, bool restoreCpsr = false) = 0;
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

    void UpdateMode(u32 oldCpsr, u32 newCpsr, bool phony = false);
    void TriggerIrq();
    void RestoreCpsr();
    void PrefetchAbort();
    void DataAbort();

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
};

// The runtime installs its ARM9 step here; null means interpret.
using Arm9ExecuteHook = void (*)(ARMv5* cpu);
extern Arm9ExecuteHook arm9ExecuteHook;

class ARMv5 : public ARM {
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
    void ExecuteOne();
    void CP15Reset();
    void Cp15Write(u32 id, u32 val) {}
    void UpdateRegionTimings(u32 firstPage, u32 endPage) {}
    // Register number = CRn << 8 | CRm << 4 | opcode 2.
    u32 Cp15Read(u32 id) const;

    u32 cp15Control = 0;
    u32 dtcmBase = 0xFFFFFFFF;
    u32 dtcmMask = 0;
    u32 itcmSize = 0;
};

class ARMv4 : public ARM {
public:
    explicit ARMv4(NDS& nds);
    void Reset() override;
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
};

} // namespace Tessarin
