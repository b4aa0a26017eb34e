// The ARM9 (ARMv5TE): jumps, the execute loop, the runtime's single step and
// the forwarding of its virtual operations. CP15 and the TCMs are in cp15.cpp.
#include "core/arm/arm_ops.h"
#include "core/arm/decode.h"
#include "core/arm/interp.h"
#include "core/nds.h"

namespace Tessarin {

using namespace ArmOps;

ARMv5::ARMv5(NDS& nds)
    : ARM(0, nds), dtcm(dtcmStorage), privilegedMap(MakeZeroedBlock<u8[]>(kPageCount)),
      userMap(MakeZeroedBlock<u8[]>(kPageCount)), timings(MakeZeroedBlock<u8[][4]>(kPageCount * 4)),
      fastPages(&noFastPages) {
    // Usable before the first CP15 reset: everything accessible, no wait states.
    std::memset(privilegedMap.get(), Page_DataRead | Page_DataWrite | Page_CodeExecute, kPageCount);
    std::memset(userMap.get(), Page_DataRead | Page_DataWrite | Page_CodeExecute, kPageCount);
    currentMap = privilegedMap.get();
}

ARMv5::~ARMv5() = default;

void ARMv5::Reset() {
    SelectPermissionMap(Mode_SVC);
    ARM::Reset();
}

void ARMv5::DoSavestate(Savestate* state) {
    ARM::DoSavestate(state);
    DoSavestateCp15(state);
    if (state->saving) return;
    SelectPermissionMap(CPSR);
    GetCodeRegion(R[15]);
    regionCodeCycles = timings[R[15] >> 12][Timing_Code];
}

void ARMv5::GetCodeRegion(u32 addr) {
    MemRegion region;
    if (!nds.ARM9GetMemRegion(addr, false, &region)) region = MemRegion{};
    codeMem = region.mem;
    // Whole words, as CodeRead32 reads them: an unaligned ARM-state R15
    // would read across two, and past the window at its end.
    codeMemMask = region.mask & ~3u;
}

u32 ARMv5::CodeRead32(u32 addr, bool branch) {
    addr &= ~3u;
    if (addr < itcmSize) {
        codeCycles = 1;
        return Load32(&itcm[addr & (kItcmPhysicalSize - 1)]);
    }
    codeCycles = regionCodeCycles;
    // 255 marks a code-cacheable page: a line fill on a branch or at a line start.
    if (codeCycles == 255) codeCycles = (branch || !(addr & 0x1F)) ? 3 : 1;
    if (codeMem) return Load32(&codeMem[addr & codeMemMask]);
    return BusRead32(addr);
}

// The common sequential fetch from the code window, inline; everything else
// (TCM, cache-timed pages, the bus) takes CodeRead32.
static ARM_HOT u32 Arm9Fetch(ARMv5& cpu, u32 addr, bool branch) {
    if (addr >= cpu.itcmSize && cpu.codeMem && cpu.regionCodeCycles != 255) {
        cpu.codeCycles = cpu.regionCodeCycles;
        return Load32(&cpu.codeMem[addr & cpu.codeMemMask]);
    }
    return cpu.CodeRead32(addr, branch);
}

void ARMv5::JumpTo(u32 addr, bool restoreCpsr) {
    if (restoreCpsr) {
        RestoreCpsr();
        addr = (addr & ~1u) | ((CPSR >> 5) & 1);
    }
    regionCodeCycles = timings[addr >> 12][Timing_Code];
    u32 oldRegion = R[15] >> 24;
    if (!(addr & 1)) {
        addr &= ~3u;
        R[15] = addr + 4;
        if ((addr >> 24) != oldRegion) GetCodeRegion(addr);
        nextInstr[0] = Arm9Fetch(*this, addr, true);
        cycles += codeCycles;
        nextInstr[1] = Arm9Fetch(*this, addr + 4, false);
        cycles += codeCycles;
        CPSR &= ~kCpsrThumb;
    } else {
        addr &= ~1u;
        R[15] = addr + 2;
        if ((addr >> 24) != oldRegion) GetCodeRegion(addr);
        if (addr & 2) {
            nextInstr[0] = Arm9Fetch(*this, addr - 2, true) >> 16;
            cycles += codeCycles;
            nextInstr[1] = Arm9Fetch(*this, addr + 2, false);
            cycles += codeCycles;
        } else {
            nextInstr[0] = Arm9Fetch(*this, addr, true);
            nextInstr[1] = nextInstr[0] >> 16;
            cycles += codeCycles;
            // R15 is now in the fetched word, at its free second halfword: a
            // handler that charges its code after the jump (POP {PC}) pays none.
            codeCycles = 0;
        }
        CPSR |= kCpsrThumb;
    }
    if (currentMap[addr >> 12] & Page_CodeExecute)
        nds.BootStarted(addr);
    else
        PrefetchAbort();
}

void ARMv5::FillPipeline() {
    GetCodeRegion(R[15]);
    if (CPSR & kCpsrThumb) {
        if (R[15] & 2) {
            nextInstr[0] = CodeRead32(R[15] - 2, false);
            nextInstr[1] = nextInstr[0] >> 16;
        } else {
            nextInstr[0] = CodeRead32(R[15] - 4, false) >> 16;
            nextInstr[1] = CodeRead32(R[15], false);
        }
    } else {
        nextInstr[0] = CodeRead32(R[15] - 4, false);
        nextInstr[1] = CodeRead32(R[15], false);
    }
}

// Fetch and dispatch of one instruction, without interrupts or time.
static ARM_HOT void Arm9Step(ARMv5& cpu) {
    if (cpu.CPSR & kCpsrThumb) {
        u32 oldPc = cpu.R[15];
        cpu.R[15] += 2;
        cpu.currentInstr = PipelineWord(cpu.nextInstr[0]);
        cpu.nextInstr[0] = PipelineWord(cpu.nextInstr[1]);
        if (oldPc & 2) {
            cpu.nextInstr[1] = Arm9Fetch(cpu, cpu.R[15], false);
        } else {
            // The second half of a fetched word costs no fetch.
            cpu.nextInstr[1] >>= 16;
            cpu.codeCycles = 0;
        }
        ArmDispatchTables::thumb[(cpu.currentInstr >> 6) & 0x3FF](cpu);
    } else {
        cpu.R[15] += 4;
        cpu.currentInstr = PipelineWord(cpu.nextInstr[0]);
        cpu.nextInstr[0] = PipelineWord(cpu.nextInstr[1]);
        cpu.nextInstr[1] = Arm9Fetch(cpu, cpu.R[15], false);
        u32 instr = cpu.currentInstr;
        if (ConditionPasses(instr >> 28, cpu.CPSR)) {
            ArmDispatchTables::arm[ArmTableIndex(instr)](cpu);
        } else if (ArmDecode::IsBlxImmediate(instr)) {
            ArmBlxImmediate(cpu);
        } else {
            Arm9AddCyclesCode(cpu);
        }
    }
}

void ARMv5::ExecuteOne() {
    Arm9Step(*this);
    if (halted == 0 && irqLine && !(CPSR & kCpsrIrqDisable)) EnterIrq();
    nds.arm9Timestamp += cycles;
    cycles = 0;
}

void ARMv5::Execute() {
    if (arm9ExecuteHook) {
        arm9ExecuteHook(this);
        return;
    }
    // A CPU waiting for an interrupt costs one check per slice, kept apart from
    // the run loop's larger frame.
    if (halted == 1 && !nds.IrqPending(0)) {
        nds.arm9Timestamp = nds.arm9Target;
        return;
    }
    ExecuteRun();
}

void ARMv5::ExecuteRun() {
    if (halted == 2) {
        halted = 0;
    } else if (halted == 1) {
        if (!nds.IrqPending(0)) {
            nds.arm9Timestamp = nds.arm9Target;
            return;
        }
        halted = 0;
        if ((nds.IME[0] & 1) && !(CPSR & kCpsrIrqDisable)) EnterIrq();
    }
    NDS& console = nds;
    // Only this loop moves the ARM9 clock while it runs; the copy is stored
    // back after every instruction for the devices that read it.
    u64 now = console.arm9Timestamp;
    while (now < console.arm9Target) {
        Arm9Step(*this);
        if (halted | irqLine) [[unlikely]] {
            if (halted) {
                if (halted == 1 && console.arm9Timestamp < console.arm9Target)
                    console.arm9Timestamp = console.arm9Target;
                break;
            }
            TriggerIrq();
        }
        now += cycles;
        console.arm9Timestamp = now;
        cycles = 0;
    }
    if (halted == 2) halted = 0;
}

void ARMv5::DataRead8(u32 addr, u32* val) { Arm9Read<8>(*this, addr, val); }
void ARMv5::DataRead16(u32 addr, u32* val) { Arm9Read<16>(*this, addr, val); }
void ARMv5::DataRead32(u32 addr, u32* val) { Arm9Read<32>(*this, addr, val); }
void ARMv5::DataRead32Seq(u32 addr, u32* val) { Arm9Read32Seq(*this, addr, val); }
void ARMv5::DataWrite8(u32 addr, u8 val) { Arm9Write<8>(*this, addr, val); }
void ARMv5::DataWrite16(u32 addr, u16 val) { Arm9Write<16>(*this, addr, val); }
void ARMv5::DataWrite32(u32 addr, u32 val) { Arm9Write<32>(*this, addr, val); }
void ARMv5::DataWrite32Seq(u32 addr, u32 val) { Arm9Write32Seq(*this, addr, val); }
void ARMv5::AddCyclesCode() { Arm9AddCyclesCode(*this); }
void ARMv5::AddCyclesCodeInternal(int n) { Arm9AddCyclesCodeInternal(*this, n); }
void ARMv5::AddCyclesCodeDataInternal() { Arm9AddCyclesCodeData(*this); }
void ARMv5::AddCyclesCodeData() { Arm9AddCyclesCodeData(*this); }
u8 ARMv5::BusRead8(u32 addr) { return nds.ARM9Read8(addr); }
u16 ARMv5::BusRead16(u32 addr) { return nds.ARM9Read16(addr); }
u32 ARMv5::BusRead32(u32 addr) { return nds.ARM9Read32(addr); }
void ARMv5::BusWrite8(u32 addr, u8 val) { nds.ARM9Write8(addr, val); }
void ARMv5::BusWrite16(u32 addr, u16 val) { nds.ARM9Write16(addr, val); }
void ARMv5::BusWrite32(u32 addr, u32 val) { nds.ARM9Write32(addr, val); }

} // namespace Tessarin
