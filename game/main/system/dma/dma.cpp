// DMA channels of the ARM9: synchronous and asynchronous copies and fills,
// busy test, wait and stop, card transfers, and the guard checks that stop the
// program on a forbidden channel-0 source or on conflicting auto-started
// transfers. The four register writers run from the instruction TCM.
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {
using fen::u32;

constexpr u32 kDmaSource = 0x040000B0, kDmaStride = 12, kDmaFill = 0x040000E0;
constexpr u32 kEnable = 0x80000000;
constexpr u32 kCopy16 = 0x80000000, kCopy32 = 0x84000000, kFill32 = 0x85000000;
constexpr u32 kCopy16Irq = 0xC0000000, kCopy32Irq = 0xC4000000, kSend16Irq = 0xC0400000, kSend32Irq = 0xC4400000,
              kFill32Irq = 0xC5000000;
constexpr u32 kSourceDecrement = 0x00800000, kSourceFixed = 0x01000000;
constexpr u32 kTimingMask = 0x38000000, kVBlank = 0x08000000, kHBlank = 0x10000000;
constexpr u32 kNoTiming = 0xFFFFFFFF;

inline u32 ChannelRegs(u32 channel) { return kDmaSource + channel * kDmaStride; }

// Spins on the channel's enable bit; every round costs cycles so that the DMA
// unit advances meanwhile.
inline void WaitIdle(u32* r, u32 regs) {
    for (;;) {
        FEN_CYCLES(6);
        if (!(fen::Ld32(r, regs + 8) & kEnable)) break;
    }
}

// Channel 0 gets a harmless control word after each use.
inline void Channel0FollowUp(u32* r, u32 channel, u32 pool) {
    if (channel != 0) return;
    FEN_CYCLES(6);
    fen::St32(r, kDmaSource, 0);
    fen::St32(r, kDmaSource + 4, 0);
    fen::St32(r, kDmaSource + 8, fen::Ld32(r, pool));
}

// The asynchronous copies and sends: check, callback now for an empty
// transfer, wait for the channel, arm the completion callback, start.
fen::Flow AsyncStart(fen::Frame& f, u32* r, u32 plainControl, u32 callbackControl) {
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[8] = fen::InArg(r, f, 0), r[9] = fen::InArg(r, f, 1);
    r[3] = 0;
    FEN_CALL(SysDmaCheckSource);
    FEN_CYCLES(4);
    fen::Subs(r, r[7], 0);
    if (fen::EQ(r)) {
        fen::Subs(r, r[8], 0);
        if (fen::NE(r)) {
            r[0] = r[9];
            FEN_CALL_ADDRESS(r[8]);
        }
        FEN_POP_RETURN(0x3F0u);
    }
    r[0] = r[4];
    FEN_CALL(SysDmaWait);
    FEN_CYCLES(4);
    fen::Subs(r, r[8], 0);
    if (fen::NE(r)) {
        r[0] = r[4], r[1] = r[8], r[2] = r[9];
        FEN_CALL(SysIrqDmaHandlerSet);
        r[3] = callbackControl;
    } else {
        r[3] = plainControl;
    }
    r[0] = r[4], r[1] = r[5], r[2] = r[6];
    FEN_CALL(SysDmaSetItcm);
    FEN_POP_RETURN(0x3F0u);
}
} // namespace

// Writes a channel's source, destination and control with IRQs masked.
FEN_FUNC(SysDmaSetItcm) {
    FEN_CYCLES(6);
    fen::Push(r, 0xF0u | 1u << 14);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(6);
    r[12] = ChannelRegs(r[4]);
    fen::St32(r, r[12], r[5]);
    fen::St32(r, r[12] + 4, r[6]);
    fen::St32(r, r[12] + 8, r[7]);
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(0xF0u);
}

// The same, then two reads of the pool's settle word and the channel-0 follow-up.
FEN_FUNC(SysDmaSetWaitItcm) {
    FEN_CYCLES(6);
    fen::Push(r, 0xF0u | 1u << 14);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(8);
    r[12] = ChannelRegs(r[4]);
    fen::St32(r, r[12], r[5]);
    fen::St32(r, r[12] + 4, r[6]);
    fen::St32(r, r[12] + 8, r[7]);
    r[1] = fen::Ld32(r, 0x01FF9B10);
    fen::Ld32(r, r[1]);
    fen::Ld32(r, r[1]);
    Channel0FollowUp(r, r[4], 0x01FF9B14);
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(0xF0u);
}

// Writes a channel's three registers; the caller masks IRQs.
FEN_FUNC(SysDmaSetRawItcm) {
    FEN_CYCLES(5);
    r[12] = ChannelRegs(r[0]);
    fen::St32(r, r[12], r[1]);
    fen::St32(r, r[12] + 4, r[2]);
    fen::St32(r, r[12] + 8, r[3]);
    FEN_RETURN_LR();
}

// Starts a fill; the caller masks IRQs.
FEN_FUNC(SysDmaFillItcm) {
    FEN_CYCLES(8);
    r[12] = ChannelRegs(r[0]);
    fen::St32(r, r[12], r[1]);
    fen::St32(r, r[12] + 4, r[2]);
    fen::St32(r, r[12] + 8, r[3]);
    r[1] = fen::Ld32(r, 0x01FF9B98);
    fen::Ld32(r, r[1]);
    fen::Ld32(r, r[1]);
    Channel0FollowUp(r, r[0], 0x01FF9B9C);
    FEN_CYCLES(3);
    fen::Ld32(r, r[1]);
    fen::Ld32(r, r[1]);
    FEN_RETURN_LR();
}

// Fills memory with a 32-bit value and waits for the end.
FEN_FUNC(SysDmaFill32) {
    FEN_CYCLES(6);
    fen::Push(r, 0x3F0u | 1u << 14);
    fen::Subs(r, r[3], 0);
    if (fen::EQ(r)) FEN_POP_RETURN(0x3F0u);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[8] = ChannelRegs(r[4]);
    WaitIdle(r, r[8]);
    FEN_CALL(SysIrqDisable);
    r[9] = r[0];
    FEN_CYCLES(6);
    r[1] = kDmaFill + fen::Lsl(r[4], 2);
    fen::St32(r, r[1], r[6]);
    r[0] = r[4], r[2] = r[5], r[3] = kFill32 | fen::Lsr(r[7], 2);
    FEN_CALL(SysDmaFillItcm);
    r[0] = r[9];
    FEN_CALL(SysIrqRestore);
    WaitIdle(r, r[8]);
    FEN_POP_RETURN(0x3F0u);
}

// Copies words and waits for the end; channel 0 sources are checked first.
FEN_FUNC(SysDmaCopy32) {
    FEN_CYCLES(6);
    fen::Push(r, 0xF0u | 1u << 14);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[1] = r[5], r[2] = r[7], r[3] = 0;
    FEN_CALL(SysDmaCheckSource);
    fen::Subs(r, r[7], 0);
    if (fen::EQ(r)) FEN_POP_RETURN(0xF0u);
    WaitIdle(r, ChannelRegs(r[4]));
    r[0] = r[4], r[1] = r[5], r[2] = r[6], r[3] = kCopy32 | fen::Lsr(r[7], 2);
    FEN_CALL(SysDmaSetWaitItcm);
    WaitIdle(r, ChannelRegs(r[4]));
    FEN_POP_RETURN(0xF0u);
}

// Copies halfwords and waits for the end; an empty copy is not checked.
FEN_FUNC(SysDmaCopy16) {
    FEN_CYCLES(6);
    fen::Push(r, 0xF0u | 1u << 14);
    fen::Subs(r, r[3], 0);
    if (fen::EQ(r)) FEN_POP_RETURN(0xF0u);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[1] = r[5], r[2] = r[7], r[3] = 0;
    FEN_CALL(SysDmaCheckSource);
    WaitIdle(r, ChannelRegs(r[4]));
    r[0] = r[4], r[1] = r[5], r[2] = r[6], r[3] = kCopy16 | fen::Lsr(r[7], 1);
    FEN_CALL(SysDmaSetWaitItcm);
    WaitIdle(r, ChannelRegs(r[4]));
    FEN_POP_RETURN(0xF0u);
}

// Starts a 32-bit fill; the callback reports its end.
FEN_FUNC(SysDmaFill32Async) {
    FEN_CYCLES(8);
    fen::Push(r, 0x3F0u | 1u << 14);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[8] = fen::InArg(r, f, 0), r[9] = fen::InArg(r, f, 1);
    fen::Subs(r, r[7], 0);
    if (fen::EQ(r)) {
        fen::Subs(r, r[8], 0);
        if (fen::NE(r)) {
            r[0] = r[9];
            FEN_CALL_ADDRESS(r[8]);
        }
        FEN_POP_RETURN(0x3F0u);
    }
    r[0] = r[4];
    FEN_CALL(SysDmaWait);
    FEN_CYCLES(4);
    r[3] = kFill32;
    fen::Subs(r, r[8], 0);
    if (fen::NE(r)) {
        r[0] = r[4], r[1] = r[8], r[2] = r[9];
        FEN_CALL(SysIrqDmaHandlerSet);
        r[3] = kFill32Irq;
    }
    r[8] = r[3] | fen::Lsr(r[7], 2);
    FEN_CALL(SysIrqDisable);
    r[9] = r[0];
    FEN_CYCLES(6);
    r[1] = kDmaFill + fen::Lsl(r[4], 2);
    fen::St32(r, r[1], r[6]);
    r[0] = r[4], r[2] = r[5], r[3] = r[8];
    FEN_CALL(SysDmaSetRawItcm);
    r[0] = r[9];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(0x3F0u);
}

// Starts a word copy; the callback reports its end.
FEN_FUNC(SysDmaCopy32Async) {
    FEN_CYCLES(8);
    fen::Push(r, 0x3F0u | 1u << 14);
    return AsyncStart(f, r, kCopy32 | fen::Lsr(r[3], 2), kCopy32Irq | fen::Lsr(r[3], 2));
}

// Starts a word send to a fixed destination (a FIFO port).
FEN_FUNC(SysDmaSend32Async) {
    FEN_CYCLES(8);
    fen::Push(r, 0x3F0u | 1u << 14);
    return AsyncStart(f, r, fen::Ld32(r, 0x0207BFA0) | fen::Lsr(r[3], 2), kSend32Irq | fen::Lsr(r[3], 2));
}

// Starts a halfword copy; the callback reports its end.
FEN_FUNC(SysDmaCopy16Async) {
    FEN_CYCLES(8);
    fen::Push(r, 0x3F0u | 1u << 14);
    return AsyncStart(f, r, kCopy16 | fen::Lsr(r[3], 1), kCopy16Irq | fen::Lsr(r[3], 1));
}

// Starts a halfword send to a fixed destination.
FEN_FUNC(SysDmaSend16Async) {
    FEN_CYCLES(8);
    fen::Push(r, 0x3F0u | 1u << 14);
    return AsyncStart(f, r, fen::Ld32(r, 0x0207C0D8) | fen::Lsr(r[3], 1), kSend16Irq | fen::Lsr(r[3], 1));
}

// 1 while the channel is transferring.
FEN_FUNC(SysDmaIsBusy) {
    FEN_CYCLES(4);
    r[0] = fen::Lsr(fen::Ld32(r, ChannelRegs(r[0]) + 8), 31);
    FEN_RETURN_LR();
}

// Waits, IRQs masked, until the channel is idle.
FEN_FUNC(SysDmaWait) {
    FEN_CYCLES(6);
    fen::Push(r, 0x30u | 1u << 14);
    r[4] = r[0];
    FEN_CALL(SysIrqDisable);
    r[5] = r[0];
    WaitIdle(r, ChannelRegs(r[4]));
    Channel0FollowUp(r, r[4], 0x0207C160);
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(0x30u);
}

// Stops a channel: no repeat or start timing, then not enabled.
FEN_FUNC(SysDmaStopChannel) {
    FEN_CYCLES(6);
    fen::Push(r, 0x30u | 1u << 14);
    r[4] = r[0];
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(12);
    r[5] = r[0];
    r[1] = ChannelRegs(r[4]) + 10;
    fen::St16(r, r[1], fen::Ld16(r, r[1]) & ~0x3A00u);
    fen::St16(r, r[1], fen::Ld16(r, r[1]) & ~0x8000u);
    fen::Ld16(r, r[1]);
    fen::Ld16(r, r[1]);
    Channel0FollowUp(r, r[4], 0x0207C1DC);
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(0x30u);
}

// Stops the program when another of channels 0-2 runs an auto-started
// transfer that cannot share the bus with the requested timing.
FEN_FUNC(SysDmaCheckAutoStart) {
    FEN_CYCLES(6);
    fen::Push(r, 0x10u | 1u << 14);
    for (r[4] = 0; r[4] < 3; r[4]++) {
        FEN_CYCLES(8);
        if (r[4] == r[0]) continue;
        r[2] = fen::Ld32(r, ChannelRegs(r[4]) + 8);
        if (!(r[2] & kEnable)) continue;
        r[2] &= kTimingMask;
        if (r[2] == r[1]) continue;
        if ((r[2] == kVBlank && r[1] == kHBlank) || (r[2] == kHBlank && r[1] == kVBlank)) continue;
        if (r[2] != 0) {
            FEN_CALL(SysHaltForever);
        }
    }
    FEN_POP_RETURN(0x10u);
}

// Stops the program when channel 0 would read I/O space or the slot areas.
FEN_FUNC(SysDmaCheckSource) {
    FEN_CYCLES(10);
    fen::Push(r, 1u << 14);
    fen::Subs(r, r[0], 0);
    if (fen::NE(r)) FEN_POP_RETURN(0);
    r[0] = r[1] & 0xFF000000;
    if (r[3] == 0)
        r[1] = r[1] + r[2];
    else if (r[3] == kSourceDecrement)
        r[1] = r[1] - r[2];
    r[1] &= 0xFF000000;
    if (r[0] == 0x04000000 || r[0] >= 0x08000000 || r[1] == 0x04000000 || r[1] >= 0x08000000) {
        FEN_CALL(SysHaltForever);
    }
    FEN_POP_RETURN(0);
}

// Arms a channel for game-card data: the card triggers every unit.
FEN_FUNC(SysDmaCardSetup) {
    FEN_CYCLES(6);
    fen::Push(r, 0xF0u | 1u << 14);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[1] = kNoTiming;
    FEN_CALL(SysDmaCheckAutoStart);
    r[0] = r[4], r[1] = r[5], r[2] = r[7], r[3] = kSourceFixed;
    FEN_CALL(SysDmaCheckSource);
    fen::Subs(r, r[7], 0);
    if (fen::EQ(r)) FEN_POP_RETURN(0xF0u);
    WaitIdle(r, ChannelRegs(r[4]));
    r[0] = r[4], r[1] = r[5], r[2] = r[6], r[3] = fen::Ld32(r, 0x0207C7C0);
    FEN_CALL(SysDmaSetItcm);
    FEN_POP_RETURN(0xF0u);
}
