// Interrupts (IME, IE, IF of both CPUs), the keypad, touch and lid inputs,
// the ARM7's sleep, and the stop mask that takes a CPU off the bus.
#include "core/nds.h"

namespace Tessarin {

namespace {

constexpr u32 kStopSleep = 1u << 30;
constexpr u32 kStopWaking = 1u << 29;
constexpr u32 kStopGxFifo = 1u << 31;
constexpr u32 kKeyLidClosed = 1u << 23;

ARM& Cpu(NDS& n, u32 cpu) { return cpu ? static_cast<ARM&>(n.arm7) : static_cast<ARM&>(n.arm9); }

} // namespace

void NDS::UpdateIrq(u32 cpu) {
    bool line = false;
    if (IME[cpu] & 1) {
        line = (IE[cpu] & IF[cpu]) != 0;
        if (cpu == 1 && consoleType == 1) line = line || (IE2 & IF2) != 0;
    }
    Cpu(*this, cpu).irqLine = line ? 1 : 0;
}

void NDS::SetIrq(u32 cpu, u32 irq) {
    IF[cpu] |= 1u << irq;
    UpdateIrq(cpu);

    // An interrupt the ARM7 has enabled wakes the console from sleep.
    if (cpu == 1 && (cpuStopMask & kStopSleep) && (IE[1] & (1u << irq))) {
        cpuStopMask = (cpuStopMask & ~kStopSleep) | kStopWaking;
        gpu.RestartRenderFrame();
    }
}

void NDS::ClearIrq(u32 cpu, u32 irq) {
    IF[cpu] &= ~(1u << irq);
    UpdateIrq(cpu);
}

void NDS::SetIrq2(u32 irq) {
    IF2 |= 1u << irq;
    UpdateIrq(1);
}

void NDS::ClearIrq2(u32 irq) {
    IF2 &= ~(1u << irq);
    UpdateIrq(1);
}

void NDS::SetKeyMask(u32 mask) {
    u32 oldKey = keyInput;
    keyInput = (keyInput & ~0x303FFu) | (mask & 0x3FF) | ((mask & 0xC00) << 6);
    CheckKeyIrq(0, oldKey, keyInput);
    CheckKeyIrq(1, oldKey, keyInput);
}

void NDS::CheckKeyIrq(u32 cpu, u32 oldKey, u32 newKey) {
    u16 cnt = KEYCNT[cpu];
    if (!(cnt & 0x4000)) return;
    u32 keys = cnt & 0x3FF;
    bool raise;
    if (cnt & 0x8000) // AND: all selected keys held (active low)
        raise = (newKey & keys) == 0 && (oldKey & keys) != 0;
    else // OR: any selected key held
        raise = (newKey & keys) != keys && (oldKey & keys) == keys;
    if (raise) SetIrq(cpu, IRQ_Keypad);
}

void NDS::TouchScreen(u16 x, u16 y) { spi.GetTSC()->SetTouchCoords(x, y); }

void NDS::ReleaseScreen() { spi.GetTSC()->SetTouchCoords(0, 4095); }

void NDS::SetLidClosed(bool closed) {
    if (closed) {
        keyInput |= kKeyLidClosed;
    } else {
        keyInput &= ~kKeyLidClosed;
        SetIrq(1, IRQ_LidOpen);
    }
}

bool NDS::IsLidClosed() const { return (keyInput & kKeyLidClosed) != 0; }

void NDS::EnterSleepMode() {
    if (cpuStopMask & kStopSleep) return;
    cpuStopMask |= kStopSleep;
    if (arm7.halted != 1) arm7.halted = 2;
}

void NDS::StopCpu(u32 cpu, u32 mask) {
    cpuStopMask |= cpu ? mask << 16 : mask;
    ARM& arm = Cpu(*this, cpu);
    if (arm.halted != 1) arm.halted = 2;
}

void NDS::ResumeCpu(u32 cpu, u32 mask) { cpuStopMask &= ~(cpu ? mask << 16 : mask); }

void NDS::GxFifoStall() {
    if (cpuStopMask & kStopGxFifo) return;
    cpuStopMask |= kStopGxFifo;
    if (currentCpu == 1) {
        if (arm9.halted != 1) arm9.halted = 2;
    } else {
        for (u32 i = 0; i < 4; i++)
            if (dmas[i].executing) dmas[i].stall = true;
    }
}

void NDS::GxFifoUnstall() { cpuStopMask &= ~kStopGxFifo; }

} // namespace Tessarin
