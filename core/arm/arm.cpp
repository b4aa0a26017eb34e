// Placeholder CPU bodies: the interpreter replaces these.
#include "core/arm/arm.h"

#include "core/nds.h"

namespace Tessarin {

Arm9ExecuteHook arm9ExecuteHook = nullptr;

void ARM::Reset() {}
void ARM::DoSavestate(Savestate*) {}
void ARM::UpdateMode(u32, u32, bool) {}
void ARM::TriggerIrq() {}
void ARM::RestoreCpsr() {}
void ARM::PrefetchAbort() {}
void ARM::DataAbort() {}

ARMv5::ARMv5(NDS& nds) : ARM(0, nds) {}
ARMv5::~ARMv5() {}
void ARMv5::Reset() { ARM::Reset(); }
void ARMv5::DoSavestate(Savestate* s) { ARM::DoSavestate(s); }
void ARMv5::FillPipeline() {}
void ARMv5::JumpTo(u32 addr, bool) { R[15] = addr; }
void ARMv5::DataRead8(u32 addr, u32* val) { *val = nds.ARM9Read8(addr); }
void ARMv5::DataRead16(u32 addr, u32* val) { *val = nds.ARM9Read16(addr); }
void ARMv5::DataRead32(u32 addr, u32* val) { *val = nds.ARM9Read32(addr); }
void ARMv5::DataRead32Seq(u32 addr, u32* val) { *val = nds.ARM9Read32(addr); }
void ARMv5::DataWrite8(u32 addr, u8 val) { nds.ARM9Write8(addr, val); }
void ARMv5::DataWrite16(u32 addr, u16 val) { nds.ARM9Write16(addr, val); }
void ARMv5::DataWrite32(u32 addr, u32 val) { nds.ARM9Write32(addr, val); }
void ARMv5::DataWrite32Seq(u32 addr, u32 val) { nds.ARM9Write32(addr, val); }
void ARMv5::AddCyclesCode() {}
void ARMv5::AddCyclesCodeInternal(int) {}
void ARMv5::AddCyclesCodeDataInternal() {}
void ARMv5::AddCyclesCodeData() {}
u8 ARMv5::BusRead8(u32 addr) { return nds.ARM9Read8(addr); }
u16 ARMv5::BusRead16(u32 addr) { return nds.ARM9Read16(addr); }
u32 ARMv5::BusRead32(u32 addr) { return nds.ARM9Read32(addr); }
void ARMv5::BusWrite8(u32 addr, u8 val) { nds.ARM9Write8(addr, val); }
void ARMv5::BusWrite16(u32 addr, u16 val) { nds.ARM9Write16(addr, val); }
void ARMv5::BusWrite32(u32 addr, u32 val) { nds.ARM9Write32(addr, val); }
void ARMv5::CP15Reset() {}
u32 ARMv5::Cp15Read(u32) const { return 0; }
void ARMv5::ExecuteOne() {}
void ARMv5::Execute() {
    if (arm9ExecuteHook) { arm9ExecuteHook(this); return; }
    if (nds.arm9Timestamp < nds.arm9Target) nds.arm9Timestamp = nds.arm9Target;
}

ARMv4::ARMv4(NDS& nds) : ARM(1, nds) {}
void ARMv4::Reset() { ARM::Reset(); }
void ARMv4::FillPipeline() {}
void ARMv4::JumpTo(u32 addr, bool) { R[15] = addr; }
void ARMv4::DataRead8(u32 addr, u32* val) { *val = nds.ARM7Read8(addr); }
void ARMv4::DataRead16(u32 addr, u32* val) { *val = nds.ARM7Read16(addr); }
void ARMv4::DataRead32(u32 addr, u32* val) { *val = nds.ARM7Read32(addr); }
void ARMv4::DataRead32Seq(u32 addr, u32* val) { *val = nds.ARM7Read32(addr); }
void ARMv4::DataWrite8(u32 addr, u8 val) { nds.ARM7Write8(addr, val); }
void ARMv4::DataWrite16(u32 addr, u16 val) { nds.ARM7Write16(addr, val); }
void ARMv4::DataWrite32(u32 addr, u32 val) { nds.ARM7Write32(addr, val); }
void ARMv4::DataWrite32Seq(u32 addr, u32 val) { nds.ARM7Write32(addr, val); }
void ARMv4::AddCyclesCode() {}
void ARMv4::AddCyclesCodeInternal(int) {}
void ARMv4::AddCyclesCodeDataInternal() {}
void ARMv4::AddCyclesCodeData() {}
u8 ARMv4::BusRead8(u32 addr) { return nds.ARM7Read8(addr); }
u16 ARMv4::BusRead16(u32 addr) { return nds.ARM7Read16(addr); }
u32 ARMv4::BusRead32(u32 addr) { return nds.ARM7Read32(addr); }
void ARMv4::BusWrite8(u32 addr, u8 val) { nds.ARM7Write8(addr, val); }
void ARMv4::BusWrite16(u32 addr, u16 val) { nds.ARM7Write16(addr, val); }
void ARMv4::BusWrite32(u32 addr, u32 val) { nds.ARM7Write32(addr, val); }
void ARMv4::Execute() {
    if (nds.arm7Timestamp < nds.arm7Target) nds.arm7Timestamp = nds.arm7Target;
}

} // namespace Tessarin
