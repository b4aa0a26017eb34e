// Interrupts, keypad, touch, lid, halt and stop (placeholder until the bus lands).
#include "core/nds.h"

namespace Tessarin {

void NDS::SetKeyMask(u32 mask) {}
void NDS::TouchScreen(u16, u16) {}
void NDS::ReleaseScreen() {}
void NDS::SetLidClosed(bool) {}
void NDS::SetIrq(u32 cpu, u32 irq) { IF[cpu] |= 1u << irq; }
void NDS::ClearIrq(u32 cpu, u32 irq) { IF[cpu] &= ~(1u << irq); }
void NDS::SetIrq2(u32 irq) { IF2 |= 1u << irq; }
void NDS::ClearIrq2(u32 irq) { IF2 &= ~(1u << irq); }
bool NDS::IrqPending(u32 cpu) { return (IE[cpu] & IF[cpu]) != 0; }
void NDS::UpdateIrq(u32) {}
void NDS::StopCpu(u32 cpu, u32 mask) { cpuStopMask |= mask; }
void NDS::ResumeCpu(u32 cpu, u32 mask) { cpuStopMask &= ~mask; }
void NDS::GxFifoStall() {}
void NDS::GxFifoUnstall() {}

} // namespace Tessarin
