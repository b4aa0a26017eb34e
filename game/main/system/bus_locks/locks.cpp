// Lock words shared with the ARM7 program, the ARM9's lock ids, and the
// routines that move the card and GBA-slot buses between the processors.
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {
using fen::u32;

// SysLockWord
constexpr u32 kLockFlag = 0, kLockOwner = 4, kLockExtension = 6;
constexpr u32 kWaitLoops = 1024; // BIOS wait-by-loop between tries
constexpr u32 kStartupId = 126, kHeldId = 127;
constexpr u32 kGbaSlotArm7 = 0x80, kCardSlotArm7 = 0x800;
} // namespace

// One-time set-up: the start-up lock handshake with the ARM7, the free lock
// ids, and both cartridge buses handed to the ARM7.
FEN_FUNC(SysBusLockInit) {
    FEN_CYCLES(6);
    fen::Push(r, 0x10u | 1u << 14);
    r[1] = fen::Ld32(r, 0x02078DE4);
    r[0] = fen::Ld32(r, r[1]);
    fen::Subs(r, r[0], 0);
    if (fen::NE(r)) FEN_POP_RETURN(0x10u);
    fen::St32(r, r[1], 1);
    r[4] = fen::Ld32(r, 0x02078DE8);
    fen::St32(r, r[4] + kLockFlag, 0);
    r[0] = kStartupId, r[1] = r[4], r[2] = 0;
    FEN_CALL_NTH(SysLockSpinPlain, 1);
    // The ARM7 program clears the extension once it is ready.
    for (;;) {
        FEN_CYCLES(4);
        r[0] = fen::Ld16(r, r[4] + kLockExtension);
        fen::Subs(r, r[0], 0);
        if (fen::EQ(r)) break;
        r[0] = kWaitLoops;
        FEN_SYNCED(RecompSwi(3));
    }
    FEN_CYCLES(10);
    r[1] = fen::Ld32(r, 0x02078DEC);
    fen::St32(r, r[1], 0xFFFFFFFF);
    fen::St32(r, r[1] + 4, 0xFFFF0000);
    r[0] = 0, r[1] += 16, r[2] = 40;
    FEN_CALL(SysCpuFill32);
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, 0x02078DF0);
    fen::St16(r, r[1], fen::Ld16(r, r[1]) | kCardSlotArm7);
    fen::St16(r, r[1], fen::Ld16(r, r[1]) | kGbaSlotArm7);
    r[0] = kStartupId, r[1] = r[4], r[2] = 0;
    FEN_CALL(SysLockReleasePlain);
    r[0] = kHeldId, r[1] = r[4], r[2] = 0;
    FEN_CALL_NTH(SysLockSpinPlain, 2);
    FEN_POP_RETURN(0x10u);
}

// Takes a lock word, waiting with the BIOS loop while another holder has it.
FEN_FUNC(SysLockSpin) {
    FEN_CYCLES(6);
    fen::Push(r, 0xF0u | 1u << 14);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    FEN_CALL_NTH(SysLockTry, 1);
    for (;;) {
        FEN_CYCLES(4);
        fen::Subs(r, r[0], 0);
        if (fen::LE(r)) break;
        r[0] = kWaitLoops;
        FEN_SYNCED(RecompSwi(3));
        r[0] = r[4], r[1] = r[5], r[2] = r[6], r[3] = r[7];
        FEN_CALL_NTH(SysLockTry, 2);
    }
    FEN_POP_RETURN(0xF0u);
}

// Veneer: SysLockSpin without masking FIQ.
FEN_FUNC(SysLockSpinPlain) {
    FEN_CYCLES(3);
    r[3] = 0;
    FEN_JUMP(fen::Ld32(r, 0x02078E4C));
}

// Releases a lock word held under the caller's id, handing the bus back
// before the flag clears; -2 when the id is not the owner.
FEN_FUNC(SysLockRelease) {
    FEN_CYCLES(6);
    fen::Push(r, 0x1F0u | 1u << 14);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[0] = fen::Ld16(r, r[5] + kLockOwner);
    fen::Subs(r, r[0], r[4]);
    if (fen::NE(r)) {
        r[0] = 0xFFFFFFFE;
        FEN_POP_RETURN(0x1F0u);
    }
    fen::Subs(r, r[7], 0);
    if (fen::NE(r))
        FEN_CALL(SysIrqFiqDisable);
    else
        FEN_CALL(SysIrqDisable);
    FEN_CYCLES(4);
    r[8] = r[0];
    fen::St16(r, r[5] + kLockOwner, 0);
    fen::Subs(r, r[6], 0);
    if (fen::NE(r)) FEN_CALL_ADDRESS(r[6]);
    fen::St32(r, r[5] + kLockFlag, 0);
    r[0] = r[8];
    fen::Subs(r, r[7], 0);
    if (fen::NE(r))
        FEN_CALL(SysIrqFiqRestore);
    else
        FEN_CALL(SysIrqRestore);
    r[0] = 0;
    FEN_POP_RETURN(0x1F0u);
}

// Veneer: SysLockRelease without masking FIQ.
FEN_FUNC(SysLockReleasePlain) {
    FEN_CYCLES(3);
    r[3] = 0;
    FEN_JUMP(fen::Ld32(r, 0x02078ED0));
}

// Swaps the caller's id into a lock word; when it was free, claims the bus
// and records the owner. Gives the previous flag (0 = taken now).
FEN_FUNC(SysLockTry) {
    FEN_CYCLES(6);
    fen::Push(r, 0x1F0u | 1u << 14);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    fen::Subs(r, r[7], 0);
    if (fen::NE(r))
        FEN_CALL(SysIrqFiqDisable);
    else
        FEN_CALL(SysIrqDisable);
    r[8] = r[0];
    r[0] = r[4], r[1] = r[5];
    FEN_CALL(SysSwapWord);
    FEN_CYCLES(4);
    r[1] = r[0];
    fen::Subs(r, r[1], 0);
    if (fen::EQ(r)) {
        fen::Subs(r, r[6], 0);
        if (fen::NE(r)) FEN_CALL_ADDRESS(r[6]);
        fen::St16(r, r[5] + kLockOwner, r[4]);
        r[1] = 0;
    }
    r[4] = r[1];
    r[0] = r[8];
    fen::Subs(r, r[7], 0);
    if (fen::NE(r))
        FEN_CALL(SysIrqFiqRestore);
    else
        FEN_CALL(SysIrqRestore);
    r[0] = r[4];
    FEN_POP_RETURN(0x1F0u);
}

// Veneer: takes the lock word and bus routine of its pool, masking FIQ too.
FEN_FUNC(SysBusLockFiqForward) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, 0x02078F58);
    r[2] = fen::Ld32(r, 0x02078F5C);
    r[3] = 1;
    FEN_JUMP(fen::Ld32(r, 0x02078F54));
}

// Veneer through r1.
FEN_FUNC(SysBusLockAlias) {
    FEN_CYCLES(3);
    r[1] = fen::Ld32(r, 0x02078F68);
    FEN_JUMP(r[1]);
}

// Veneer: one try at the card lock (0 taken, nonzero retry), masking FIQ too.
FEN_FUNC(SysCardTryLockRaw) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, 0x02078F84);
    r[2] = fen::Ld32(r, 0x02078F88);
    r[3] = 1;
    FEN_JUMP(fen::Ld32(r, 0x02078F80));
}

// Gives the GBA slot to the ARM9.
FEN_FUNC(SysGbaSlotToArm9) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, 0x02078FA0);
    fen::St16(r, r[1], fen::Ld16(r, r[1]) & ~kGbaSlotArm7);
    FEN_RETURN_LR();
}

// Gives the GBA slot to the ARM7.
FEN_FUNC(SysGbaSlotToArm7) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, 0x02078FB8);
    fen::St16(r, r[1], fen::Ld16(r, r[1]) | kGbaSlotArm7);
    FEN_RETURN_LR();
}

// Veneer: takes the card lock with the caller's FIQ flag.
FEN_FUNC(SysCardLockRaw) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, 0x02078FD0);
    r[2] = fen::Ld32(r, 0x02078FD4);
    FEN_JUMP(fen::Ld32(r, 0x02078FCC));
}

// Veneer: releases the card lock with the caller's FIQ flag.
FEN_FUNC(SysCardUnlockRaw) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, 0x02078FEC);
    r[2] = fen::Ld32(r, 0x02078FF0);
    FEN_JUMP(fen::Ld32(r, 0x02078FE8));
}

// Gives the card slot to the ARM9.
FEN_FUNC(SysCardSlotToArm9) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, 0x02079008);
    fen::St16(r, r[1], fen::Ld16(r, r[1]) & ~kCardSlotArm7);
    FEN_RETURN_LR();
}

// Gives the card slot to the ARM7.
FEN_FUNC(SysCardSlotToArm7) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, 0x02079020);
    fen::St16(r, r[1], fen::Ld16(r, r[1]) | kCardSlotArm7);
    FEN_RETURN_LR();
}

// Owner id of a lock word.
FEN_FUNC(SysLockOwnerRead) {
    FEN_CYCLES(3);
    r[0] = fen::Ld16(r, r[0] + kLockOwner);
    FEN_RETURN_LR();
}

// Hands out the lowest free lock id from 64 up, or the pool's no-id value.
FEN_FUNC(SysLockIdAlloc) {
    FEN_CYCLES(8);
    r[3] = fen::Ld32(r, 0x0207908C);
    r[1] = fen::Ld32(r, r[3]);
    r[0] = fen::Clz(r[1]);
    fen::Subs(r, r[0], 32);
    if (fen::CC(r)) {
        r[2] = 64 + r[0];
    } else {
        FEN_CYCLES(5);
        r[3] += 4;
        r[1] = fen::Ld32(r, r[3]);
        r[0] = fen::Clz(r[1]);
        fen::Subs(r, r[0], 32);
        if (fen::EQ(r)) {
            r[0] = fen::Ld32(r, 0x02079090);
            FEN_RETURN_LR();
        }
        r[2] = 96 + r[0];
    }
    FEN_CYCLES(5);
    fen::St32(r, r[3], r[1] & ~fen::Lsr(0x80000000, r[0]));
    r[0] = r[2];
    FEN_RETURN_LR();
}

// Marks a lock id free again; ids outside 64-127 set no bit.
FEN_FUNC(SysLockIdFree) {
    FEN_CYCLES(8);
    r[3] = fen::Ld32(r, 0x020790D8);
    fen::Subs(r, r[0], 96);
    if (fen::CS(r)) {
        r[3] += 4;
        r[0] -= 96;
    } else {
        r[0] -= 64;
    }
    // The shift takes the low byte of the difference: out-of-range ids shift the bit out.
    fen::St32(r, r[3], fen::Ld32(r, r[3]) | fen::Lsr(0x80000000, r[0]));
    FEN_RETURN_LR();
}

// Memory-interface step of the system set-up.
FEN_FUNC(SysMemInterfaceInit) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 3 | 1u << 14);
    r[0] = 3;
    FEN_CALL(SysByteStore);
    r[0] = 0;
    FEN_CALL(SysDmaStopChannel);
    FEN_POP_RETURN(1u << 3);
}
