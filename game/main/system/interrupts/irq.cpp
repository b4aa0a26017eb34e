// Interrupt control: the handler table with its DMA and timer source records,
// IE/IF/IME changes under IME = 0, the CPSR I/F-bit sections and small waits.
#include "game/declarations/main.h"
#include "game/main/system/interrupts/irq_check.h"
#include "runtime/kit.h"

namespace {

using fen::u32;
using irqcheck::kIrqCheckWord;

// Source records: handler, enable flag, argument.
constexpr u32 kSourceRecordSize = 12;
// IE and IF sit 8 and 12 bytes above IME.
constexpr u32 kIeFromIme = 8, kIfFromIme = 12;
constexpr u32 kIrqStackTop = 0x3F80, kIrqStackUpperGuard = 0x3F7C;
constexpr u32 kPsrControl = 1;

// The IE/IF read-modify-write with IME held at 0; `op` picks the write.
enum class MaskOp { Set, Enable, Disable, Acknowledge };
u32 ChangeInterruptRegister(u32* r, u32 ime, MaskOp op, u32 bits) {
    const u32 savedIme = fen::Ld16(r, ime);
    fen::St16(r, ime, 0);
    const u32 reg = ime + (op == MaskOp::Acknowledge ? kIfFromIme : kIeFromIme);
    const u32 previous = fen::Ld32(r, reg);
    switch (op) {
    case MaskOp::Set: fen::St32(r, reg, bits); break;
    case MaskOp::Enable: fen::St32(r, reg, previous | bits); break;
    case MaskOp::Disable: fen::St32(r, reg, previous & ~bits); break;
    case MaskOp::Acknowledge: fen::St32(r, reg, bits); break;
    }
    fen::Ld16(r, ime); // the routine reads IME again before restoring it
    fen::St16(r, ime, savedIme);
    return previous;
}

} // namespace

// Runs a DMA or timer source's one-shot handler and marks the interrupt as serviced.
FEN_FUNC(SysIrqSourceDispatch) {
    FEN_CYCLES(12);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 6 | 1u << 14);
    r[6] = r[0] * kSourceRecordSize;
    r[1] = fen::Ld32(r, 0x020789EC);
    r[4] = fen::Ld32(r, r[1] + r[6]);
    fen::St32(r, r[1] + r[6], 0);
    r[1] = fen::Ld32(r, 0x020789F0);
    r[5] = fen::Lsl(1, fen::Ld16(r, r[1] + fen::Lsl(r[0], 1)));
    fen::Subs(r, r[4], 0);
    if (fen::NE(r)) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, fen::Ld32(r, 0x020789F4) + r[6]);
        FEN_CALL_ADDRESS(r[4]);
    }
    FEN_CYCLES(10);
    r[1] = fen::Ld32(r, 0x020789F8);
    fen::St32(r, r[1] + kIrqCheckWord, fen::Ld32(r, r[1] + kIrqCheckWord) | r[5]);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x020789FC) + r[6]);
    fen::Subs(r, r[0], 0);
    if (fen::EQ(r)) {
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL(SysIrqDisableMask);
    }
    FEN_CYCLES(5);
    FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6);
}

// Entry stubs of the eight sources: r0 = source, then on to the dispatcher.
namespace {
template <u32 Source>
void SourceEntry() {
    u32* const r = recomp.regs; // a stub without a body: the ARM9's own state
    fen::YieldCheck();
    fen::Cycles(6);
    r[0] = Source;
    r[12] = fen::Ld32(0x02078A0C + 16 * Source);
    RecompJumpAddress(r[12]);
}
} // namespace
void SysIrqSourceEntry() { SourceEntry<0>(); }
FEN_REGISTER(SysIrqSourceEntry, SysIrqSourceEntry_routine.address, kMainProgram, 0, 0, 0);
FEN_REGISTER(SourceEntry<1>, 0x02078A10, kMainProgram, 0, 0, 0);
FEN_REGISTER(SourceEntry<2>, 0x02078A20, kMainProgram, 0, 0, 0);
FEN_REGISTER(SourceEntry<3>, 0x02078A30, kMainProgram, 0, 0, 0);
FEN_REGISTER(SourceEntry<4>, 0x02078A40, kMainProgram, 0, 0, 0);
FEN_REGISTER(SourceEntry<5>, 0x02078A50, kMainProgram, 0, 0, 0);
FEN_REGISTER(SourceEntry<6>, 0x02078A60, kMainProgram, 0, 0, 0);
FEN_REGISTER(SourceEntry<7>, 0x02078A70, kMainProgram, 0, 0, 0);

// Empties the queue of threads waiting for an interrupt.
FEN_FUNC(SysIrqWaitQueueInit) {
    FEN_CYCLES(7);
    r[0] = fen::Ld32(r, 0x02078A94);
    r[1] = 0;
    fen::St32(r, r[0] + 4, r[1]);
    fen::St32(r, r[0], r[1]);
    FEN_RETURN_LR();
}

// Installs a handler for every IE bit in the mask; DMA and timer bits go to their source records.
FEN_FUNC(SysIrqHandlerSet) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 6 | 1u << 7);
    r[2] = 0; // bit number
    r[4] = fen::Ld32(r, 0x02078B18);
    r[5] = fen::Ld32(r, 0x02078B1C);
    r[6] = 0;
    r[7] = 1;
    do {
        FEN_CYCLES(5);
        if (r[0] & 1) {
            u32 record = 0;
            bool isSource = true;
            if (r[2] - 8 <= 3)
                record = r[2] - 8;
            else if (r[2] - 3 <= 3)
                record = r[2] + 1;
            else
                isSource = false;
            if (isSource) {
                FEN_CYCLES(8);
                r[3] = r[5] + record * kSourceRecordSize;
                fen::St32(r, r[3], r[1]);
                fen::St32(r, r[3] + 4, r[7]);
                fen::St32(r, r[3] + 8, r[6]);
            } else {
                FEN_CYCLES(3);
                fen::St32(r, r[4] + fen::Lsl(r[2], 2), r[1]);
            }
        }
        r[0] >>= 1;
        r[2] += 1;
        fen::Subs(r, r[2], 22);
    } while (fen::LT(r));
    FEN_CYCLES(5);
    fen::Pop(r, 1u << 4 | 1u << 5 | 1u << 6 | 1u << 7);
    FEN_RETURN_LR();
}

// The handler of the lowest IE bit in the mask, 0 when none of bits 0-21 is set.
FEN_FUNC(SysIrqHandlerGet) {
    FEN_CYCLES(4);
    r[2] = 0;
    for (;;) {
        FEN_CYCLES(4);
        if (r[0] & 1) break;
        r[0] >>= 1;
        r[2] += 1;
        fen::Subs(r, r[2], 22);
        if (fen::GE(r)) {
            FEN_CYCLES(3);
            r[0] = 0;
            FEN_RETURN_LR();
        }
    }
    FEN_CYCLES(6);
    if (r[2] - 8 <= 3) {
        r[0] = fen::Ld32(r, fen::Ld32(r, 0x02078BA8) + (r[2] - 8) * kSourceRecordSize);
    } else if (r[2] - 3 <= 3) {
        r[0] = fen::Ld32(r, fen::Ld32(r, 0x02078BA8) + (r[2] + 1) * kSourceRecordSize);
    } else {
        r[0] = fen::Ld32(r, fen::Ld32(r, 0x02078BA4) + fen::Lsl(r[2], 2));
    }
    FEN_RETURN_LR();
}

// Installs a DMA channel's one-shot handler; the source stays enabled only if its IE bit already was.
FEN_FUNC(SysIrqDmaHandlerSet) {
    FEN_CYCLES(14);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    r[4] = r[0] * kSourceRecordSize;
    fen::St32(r, fen::Ld32(r, 0x02078BE8) + r[4], r[1]);
    fen::St32(r, fen::Ld32(r, 0x02078BEC) + r[4], r[2]);
    r[5] = fen::Lsl(1, r[0] + 8);
    r[0] = r[5];
    FEN_CALL(SysIrqEnableMask);
    FEN_CYCLES(6);
    fen::St32(r, fen::Ld32(r, 0x02078BF0) + r[4], r[0] & r[5]);
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

// Installs a timer's handler and enables its interrupt for good.
FEN_FUNC(SysIrqTimerHandlerSet) {
    FEN_CYCLES(14);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = r[0] * kSourceRecordSize; // the pool words point at record 4's columns
    fen::St32(r, fen::Ld32(r, 0x02078C30) + r[4], r[1]);
    fen::St32(r, fen::Ld32(r, 0x02078C34) + r[4], r[2]);
    r[0] = fen::Lsl(1, r[0] + 3);
    FEN_CALL(SysIrqEnableMask);
    FEN_CYCLES(5);
    fen::St32(r, fen::Ld32(r, 0x02078C38) + r[4], 1);
    FEN_POP_RETURN(1u << 4);
}

// Replaces IE; returns the previous mask.
FEN_FUNC(SysIrqSetMask) {
    FEN_CYCLES(12);
    r[12] = fen::Ld32(r, 0x02078C64);
    r[0] = ChangeInterruptRegister(r, r[12], MaskOp::Set, r[0]);
    FEN_CYCLES(3); // the IME store may let an interrupt in
    FEN_RETURN_LR();
}

// Sets IE bits; returns the previous mask.
FEN_FUNC(SysIrqEnableMask) {
    FEN_CYCLES(13);
    r[12] = fen::Ld32(r, 0x02078C94);
    r[0] = ChangeInterruptRegister(r, r[12], MaskOp::Enable, r[0]);
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// Clears IE bits; returns the previous mask.
FEN_FUNC(SysIrqDisableMask) {
    FEN_CYCLES(13);
    r[12] = fen::Ld32(r, 0x02078CC4);
    r[0] = ChangeInterruptRegister(r, r[12], MaskOp::Disable, r[0]);
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// Clears requests in IF; returns IF as it was.
FEN_FUNC(SysIrqAcknowledge) {
    FEN_CYCLES(12);
    r[12] = fen::Ld32(r, 0x02078CF0);
    r[0] = ChangeInterruptRegister(r, r[12], MaskOp::Acknowledge, r[0]);
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// Plants the guard words above and below the IRQ stack.
FEN_FUNC(SysIrqStackGuardSet) {
    FEN_CYCLES(14);
    r[0] = fen::Ld32(r, 0x02078D18);
    fen::St32(r, r[0] + kIrqStackUpperGuard, fen::Ld32(r, 0x02078D1C));
    r[1] = fen::Ld32(r, 0x02078D24);
    r[2] = r[0] + kIrqStackTop - r[1];
    fen::St32(r, r[2], fen::Ld32(r, 0x02078D20));
    FEN_RETURN_LR();
}

// Clears the CPSR I bit; returns its old value.
FEN_FUNC(SysIrqEnable) {
    FEN_CYCLES(5);
    r[0] = fen::ReadPsr(r, 0);
    r[1] = r[0] & ~0x80u;
    FEN_SYNCED(RecompWritePsr(0, kPsrControl, r[1]));
    r[0] &= 0x80;
    FEN_CYCLES(3); // an interrupt pending since the disable is taken here
    FEN_RETURN_LR();
}

// Sets the CPSR I bit; returns its old value.
FEN_FUNC(SysIrqDisable) {
    FEN_CYCLES(5);
    r[0] = fen::ReadPsr(r, 0);
    r[1] = r[0] | 0x80;
    FEN_SYNCED(RecompWritePsr(0, kPsrControl, r[1]));
    r[0] &= 0x80;
    FEN_RETURN_LR();
}

// Puts back the I bit a disable returned; returns the I bit before the call.
FEN_FUNC(SysIrqRestore) {
    FEN_CYCLES(6);
    r[1] = fen::ReadPsr(r, 0);
    r[2] = (r[1] & ~0x80u) | r[0];
    FEN_SYNCED(RecompWritePsr(0, kPsrControl, r[2]));
    r[0] = r[1] & 0x80;
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// Sets the CPSR I and F bits; returns their old values.
FEN_FUNC(SysIrqFiqDisable) {
    FEN_CYCLES(5);
    r[0] = fen::ReadPsr(r, 0);
    r[1] = r[0] | 0xC0;
    FEN_SYNCED(RecompWritePsr(0, kPsrControl, r[1]));
    r[0] &= 0xC0;
    FEN_RETURN_LR();
}

// Puts back the I and F bits; returns them as they were before the call.
FEN_FUNC(SysIrqFiqRestore) {
    FEN_CYCLES(6);
    r[1] = fen::ReadPsr(r, 0);
    r[2] = (r[1] & ~0xC0u) | r[0];
    FEN_SYNCED(RecompWritePsr(0, kPsrControl, r[2]));
    r[0] = r[1] & 0xC0;
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// The CPSR I bit.
FEN_FUNC(SysIrqGetState) {
    FEN_CYCLES(5);
    r[0] = fen::ReadPsr(r, 0) & 0x80;
    FEN_RETURN_LR();
}

// The processor mode bits of CPSR.
FEN_FUNC(SysGetProcessorMode) {
    FEN_CYCLES(5);
    r[0] = fen::ReadPsr(r, 0) & 0x1F;
    FEN_RETURN_LR();
}

// Burns about count cycles in a loop of four-unit steps.
FEN_FUNC(SysSpinWait) {
    do {
        FEN_CYCLES(4);
        r[0] = fen::Subs(r, r[0], 4);
    } while (fen::CS(r));
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// Waits for the next V-blank interrupt to have been serviced.
FEN_FUNC(SysWaitVBlank) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 3 | 1u << 14);
    r[0] = 1;
    FEN_SYNCED(RecompSwi(3));
    FEN_CYCLES(4);
    r[0] = 1;
    r[1] = 1;
    FEN_CALL(SysIrqWait);
    FEN_CYCLES(5);
    FEN_POP_RETURN(1u << 3);
}
