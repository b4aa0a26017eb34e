// The ARM7 (ARMv4T): jumps, the execute loop and the forwarding of its virtual
// operations. Fetches from main RAM and ARM7 WRAM read the memory directly;
// every other fetch goes through the console's ARM7 bus.
#include "core/arm/arm_ops.h"
#include "core/arm/interp.h"
#include "core/nds.h"

namespace Tessarin {

using namespace ArmOps;

ARMv4::ARMv4(NDS& nds) : ARM(1, nds) {}
ARMv4::~ARMv4() = default;

void ARMv4::Reset() {
    codeWindowMask = 0;
    codeWindowBase = 1;
    ARM::Reset();
}

namespace {

ARM_HOT u16 Arm7Fetch16(ARMv4& cpu, u32 addr) {
    if ((addr & cpu.codeWindowMask) == cpu.codeWindowBase) return Load16(&cpu.codeMem[addr & cpu.codeMemMask]);
    return cpu.nds.ARM7Read16(addr);
}

ARM_HOT u32 Arm7Fetch32(ARMv4& cpu, u32 addr) {
    if ((addr & cpu.codeWindowMask) == cpu.codeWindowBase) return Load32(&cpu.codeMem[addr & cpu.codeMemMask]);
    return cpu.nds.ARM7Read32(addr);
}

} // namespace

void ARMv4::DoSavestate(Savestate* state) {
    ARM::DoSavestate(state);
    if (state->saving) return;
    codeRegion = R[15] >> 24;
    codeCycles = R[15] >> 15;
    codeTiming = Arm7Timing(*this, codeCycles);
    SetCodeWindow(R[15]);
}

void ARMv4::SetCodeWindow(u32 addr) {
    codeWindowMask = 0;
    codeWindowBase = 1;
    // Shared WRAM (0x03000000-0x037FFFFF) and the BIOS change what they show
    // while code runs there, so they always take the bus.
    u32 block = addr >> 23;
    if (block != 0x04 && block != 0x05 && block != 0x07) return;
    MemRegion region;
    if (!nds.ARM7GetMemRegion(addr, false, &region) || !region.mem) return;
    codeMem = region.mem;
    codeMemMask = region.mask;
    codeWindowMask = block == 0x07 ? 0xFF800000 : 0xFF000000;
    codeWindowBase = addr & codeWindowMask;
}

void ARMv4::JumpTo(u32 addr, bool restoreCpsr) {
    if (restoreCpsr) {
        RestoreCpsr();
        addr = (addr & ~1u) | ((CPSR >> 5) & 1);
    }
    // Jumps within the window keep it: its mapping never changes.
    if ((addr & codeWindowMask) != codeWindowBase) SetCodeWindow(addr);
    codeRegion = addr >> 24;
    codeCycles = addr >> 15;
    codeTiming = Arm7Timing(*this, codeCycles);
    const u8* t = codeTiming;
    if (addr & 1) {
        addr &= ~1u;
        R[15] = addr + 2;
        nextInstr[0] = Arm7Fetch16(*this, addr);
        nextInstr[1] = Arm7Fetch16(*this, R[15]);
        cycles += t[0] + t[1];
        CPSR |= kCpsrThumb;
    } else {
        addr &= ~3u;
        R[15] = addr + 4;
        nextInstr[0] = Arm7Fetch32(*this, addr);
        nextInstr[1] = Arm7Fetch32(*this, R[15]);
        cycles += t[2] + t[3];
        CPSR &= ~kCpsrThumb;
    }
}

void ARMv4::FillPipeline() {
    if (CPSR & kCpsrThumb) {
        nextInstr[0] = BusRead16(R[15] - 2);
        nextInstr[1] = BusRead16(R[15]);
    } else {
        nextInstr[0] = BusRead32(R[15] - 4);
        nextInstr[1] = BusRead32(R[15]);
    }
}

void ARMv4::Execute() {
    if (halted == 1 && !nds.IrqPending(1)) {
        nds.arm7Timestamp = nds.arm7Target;
        return;
    }
    ExecuteRun();
}

void ARMv4::ExecuteRun() {
    if (halted == 2) {
        halted = 0;
    } else if (halted == 1) {
        if (!nds.IrqPending(1)) {
            nds.arm7Timestamp = nds.arm7Target;
            return;
        }
        halted = 0;
        if ((nds.IME[1] & 1) && !(CPSR & kCpsrIrqDisable)) EnterIrq();
    }
    NDS& console = nds;
    // Only this loop moves the ARM7 clock while it runs; the copy is stored
    // back after every instruction for the devices that read it.
    u64 now = console.arm7Timestamp;
    while (now < console.arm7Target) {
        if (CPSR & kCpsrThumb) {
            R[15] += 2;
            currentInstr = PipelineWord(nextInstr[0]);
            nextInstr[0] = PipelineWord(nextInstr[1]);
            nextInstr[1] = Arm7Fetch16(*this, R[15]);
            ArmDispatchTables::thumb[(currentInstr >> 6) & 0x3FF](*this);
        } else {
            R[15] += 4;
            currentInstr = PipelineWord(nextInstr[0]);
            nextInstr[0] = PipelineWord(nextInstr[1]);
            nextInstr[1] = Arm7Fetch32(*this, R[15]);
            // No BLX immediate on the ARMv4T: condition 15 never executes.
            if (ConditionPasses(currentInstr >> 28, CPSR))
                ArmDispatchTables::arm[ArmTableIndex(currentInstr)](*this);
            else
                Arm7AddCyclesCode(*this);
        }
        if (halted | irqLine) [[unlikely]] {
            if (halted) {
                if (halted == 1 && console.arm7Timestamp < console.arm7Target)
                    console.arm7Timestamp = console.arm7Target;
                break;
            }
            TriggerIrq();
        }
        now += cycles;
        console.arm7Timestamp = now;
        cycles = 0;
    }
    if (halted == 2) {
        halted = 0;
    } else if (halted == 4) {
        // Power-cycle request of the DSi's ARM7; a DS console never raises it.
        halted = 2;
    }
}

void ARMv4::DataRead8(u32 addr, u32* val) { Arm7Read8(*this, addr, val); }
void ARMv4::DataRead16(u32 addr, u32* val) { Arm7Read16(*this, addr, val); }
void ARMv4::DataRead32(u32 addr, u32* val) { Arm7Read32(*this, addr, val); }
void ARMv4::DataRead32Seq(u32 addr, u32* val) { Arm7Read32Seq(*this, addr, val); }
void ARMv4::DataWrite8(u32 addr, u8 val) { Arm7Write8(*this, addr, val); }
void ARMv4::DataWrite16(u32 addr, u16 val) { Arm7Write16(*this, addr, val); }
void ARMv4::DataWrite32(u32 addr, u32 val) { Arm7Write32(*this, addr, val); }
void ARMv4::DataWrite32Seq(u32 addr, u32 val) { Arm7Write32Seq(*this, addr, val); }
void ARMv4::AddCyclesCode() { Arm7AddCyclesCode(*this); }
void ARMv4::AddCyclesCodeInternal(int n) { Arm7AddCyclesCodeInternal(*this, n); }
void ARMv4::AddCyclesCodeDataInternal() { Arm7AddCyclesCodeDataInternal(*this); }
void ARMv4::AddCyclesCodeData() { Arm7AddCyclesCodeData(*this); }
u8 ARMv4::BusRead8(u32 addr) { return nds.ARM7Read8(addr); }
u16 ARMv4::BusRead16(u32 addr) { return nds.ARM7Read16(addr); }
u32 ARMv4::BusRead32(u32 addr) { return nds.ARM7Read32(addr); }
void ARMv4::BusWrite8(u32 addr, u8 val) { nds.ARM7Write8(addr, val); }
void ARMv4::BusWrite16(u32 addr, u16 val) { nds.ARM7Write16(addr, val); }
void ARMv4::BusWrite32(u32 addr, u32 val) { nds.ARM7Write32(addr, val); }

} // namespace Tessarin
