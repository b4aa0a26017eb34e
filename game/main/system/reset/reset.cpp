// System reset: the ARM9 stops its own activity, asks the ARM7 to reset over the
// FIFO reset channel, and finishes in ITCM by re-reading both programs from the
// card and jumping to the header's ARM9 entry.
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {
using fen::u32;

constexpr u32 kResetTag = 12, kResetAckCommand = 16;
constexpr u32 kIoBase = 0x04000000, kIme = 0x208;
constexpr u32 kIrqVectorOffset = 0x3FFC;
// The tail's routines are copied from this far above ITCM by the start-up.
constexpr u32 kLoadImageOffset = 0xBB380;

// Card registers relative to the byte register base (the slot control byte).
constexpr u32 kCardControl = 3, kCardCommand = 7;
constexpr u32 kCardBusy = 0x80000000, kCardWordReady = 0x00800000;
constexpr u32 kCardPageRead = 0xB7, kCardPageSize = 0x200;

// Program header fields as offsets from the ARM9 ROM-offset field.
constexpr u32 kArm9Rom = 0, kArm9Load = 8, kArm9Size = 12, kArm7Rom = 16, kArm7Load = 24, kArm7Size = 28;
constexpr u32 kHeaderEntry = 36, kHeaderCopyOffset = 468, kHeaderSize = 352;
constexpr u32 kSecureAreaEnd = 0x8000;
} // namespace

// The reset tail's pages: waits for the ARM7's acknowledgement, re-reads the
// programs and jumps to the entry.
FEN_FUNC(SysResetItcmEntry) {
    FEN_CYCLES(2);
    r[1] = fen::Ld32(r, 0x01FF97F8);
    do {
        FEN_CYCLES(4);
        r[0] = fen::Ld16(r, r[1]);
        fen::Subs(r, r[0], 0);
    } while (fen::EQ(r));
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, 0x01FF97FC);
    r[1] = 0;
    fen::St16(r, r[0], r[1]);
    FEN_CALL(SysResetPrepare);
    FEN_TAIL(SysResetJumpToEntry);
}

// Clears the system work areas in step with the ARM7 and enters the new program.
FEN_FUNC(SysResetJumpToEntry) {
    FEN_CYCLES(6);
    r[0] = kIoBase;
    fen::St32(r, r[0] + kIme, r[0]);
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, 0x01FF98AC) + kIrqVectorOffset;
    r[0] = 0;
    fen::St32(r, r[1], r[0]);
    r[5] = fen::Ld32(r, 0x01FF98B0);
    do {
        FEN_CYCLES(5);
        r[0] = fen::Ld16(r, r[5]) & 0xF;
        fen::Subs(r, r[0], 1);
    } while (fen::NE(r));
    FEN_CYCLES(6);
    r[0] = 0x100;
    fen::St16(r, r[5], r[0]);
    // The word named by this pool word survives the clearing of its area.
    r[6] = fen::Ld32(r, 0x01FF98B4);
    r[4] = fen::Ld32(r, r[6]);
    r[0] = 0, r[1] = fen::Ld32(r, 0x01FF98B8), r[2] = 128;
    FEN_CALL_NTH(SysResetFill32, 1);
    FEN_CYCLES(5);
    fen::St32(r, r[6], r[4]);
    r[0] = 0, r[1] = fen::Ld32(r, 0x01FF98BC), r[2] = 24;
    FEN_CALL_NTH(SysResetFill32, 2);
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, 0x01FF98C0);
    r[0] = 0;
    fen::St16(r, r[1], r[0]);
    r[1] = fen::Ld32(r, 0x01FF98C4), r[2] = 100;
    FEN_CALL_NTH(SysResetFill32, 3);
    do {
        FEN_CYCLES(5);
        r[0] = fen::Ld16(r, r[5]) & 0xF;
        fen::Subs(r, r[0], 1);
    } while (fen::EQ(r));
    FEN_CYCLES(20);
    r[0] = 0;
    fen::St16(r, r[5], r[0]);
    r[12] = fen::Ld32(r, fen::Ld32(r, 0x01FF98C8) + kHeaderEntry);
    r[fen::LR] = r[12];
    r[11] = fen::Ld32(r, 0x01FF98BC);
    for (u32 i = 0; i <= 10; i++) r[i] = fen::Ld32(r, r[11] + 4 * i);
    r[11] = 0;
    FEN_JUMP(r[12]);
}
FEN_ALSO_AT(SysResetJumpToEntry, 0x01FF9800 + kLoadImageOffset, kMainProgram, 0);

// Word fill of the reset tail: (value, destination, size in bytes).
FEN_FUNC(SysResetFill32) {
    FEN_CYCLES(2);
    r[12] = r[1] + r[2];
    for (;;) {
        FEN_CYCLES(3);
        fen::Subs(r, r[1], r[12]);
        if (!fen::LT(r)) break;
        fen::St32(r, r[1], r[0]);
        r[1] += 4;
    }
    FEN_RETURN_LR();
}
FEN_ALSO_AT(SysResetFill32, 0x01FF98CC + kLoadImageOffset, kMainProgram, 0);

// Re-reads the program header and both programs from the card, caches flushed.
FEN_FUNC(SysResetPrepare) {
    constexpr u32 kSaved = 0xFF0u | 1u << 14; // r4-r11
    FEN_CYCLES(10);
    fen::Push(r, kSaved);
    r[1] = fen::Ld32(r, 0x01FF9A88);
    r[4] = fen::Ld32(r, r[1]);
    if (r[4] > 0x7FFF) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] += kHeaderCopyOffset;
        r[2] = kHeaderSize;
        FEN_CALL_NTH(SysResetCardReadPages, 1);
    }
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, 0x01FF9A8C);
    r[5] = fen::Ld32(r, r[0] + kArm9Rom);
    r[6] = fen::Ld32(r, r[0] + kArm9Load);
    r[7] = fen::Ld32(r, r[0] + kArm9Size);
    r[8] = fen::Ld32(r, r[0] + kArm7Rom);
    r[9] = fen::Ld32(r, r[0] + kArm7Load);
    r[10] = fen::Ld32(r, r[0] + kArm7Size);
    FEN_CALL(SysIrqDisable);
    r[11] = r[0];
    FEN_CALL(SysDCacheCleanAll);
    FEN_CALL(SysDCacheInvalidateAll);
    FEN_CYCLES(2);
    r[0] = r[11];
    FEN_CALL(SysIrqRestore);
    FEN_CALL(SysICacheInvalidateAll);
    FEN_CALL(SysWriteBufferDrain);
    FEN_CYCLES(4);
    r[0] = r[4] + r[5];
    if (r[0] <= 0x7FFF) {
        // The first 32 KiB of the card cannot be read with page reads.
        FEN_CYCLES(4);
        r[1] = kSecureAreaEnd - r[0];
        r[6] += r[1];
        r[7] -= r[1];
        r[0] = kSecureAreaEnd;
    }
    r[1] = r[6], r[2] = r[7];
    FEN_CALL_NTH(SysResetCardReadPages, 2);
    FEN_CYCLES(4);
    r[0] = r[4] + r[8], r[1] = r[9], r[2] = r[10];
    FEN_CALL_NTH(SysResetCardReadPages, 3);
    FEN_CYCLES(10);
    FEN_POP_RETURN(kSaved & ~(1u << 14));
}
FEN_ALSO_AT(SysResetPrepare, 0x01FF98E8 + kLoadImageOffset, kMainProgram, 0);

// Reads card ROM bytes [offset, offset + length) to the destination with 0x200-byte
// page reads (command 0xB7); words outside the range are read and dropped.
FEN_FUNC(SysResetCardReadPages) {
    constexpr u32 kSaved = 1u << 4 | 1u << 5 | 1u << 6 | 1u << 7 | 1u << 8 | 1u << 14;
    FEN_CYCLES(14);
    fen::Push(r, kSaved);
    r[3] = (fen::Ld32(r, fen::Ld32(r, 0x01FF9A54)) & 0xF8FFFFFF) | 0xA1000000;
    r[12] = 0 - (r[0] & fen::Ld32(r, 0x01FF9A58)); // k: byte index of the next word
    r[0] += r[12];                                 // page containing the offset
    r[4] = fen::Ld32(r, 0x01FF9A5C);
    while (fen::Ld32(r, r[4]) & kCardBusy) FEN_CYCLES(4);
    FEN_CYCLES(3);
    r[5] = fen::Ld32(r, 0x01FF9A60);
    fen::St8(r, r[5], 0x80);
    r[6] = fen::Ld32(r, 0x01FF9A64);
    for (;;) {
        FEN_CYCLES(3);
        fen::Subs(r, r[12], r[2]);
        if (!fen::LT(r)) break;
        FEN_CYCLES(12);
        fen::St8(r, r[5] + kCardCommand + 0, kCardPageRead);
        fen::St8(r, r[5] + kCardCommand + 1, r[0] >> 24);
        fen::St8(r, r[5] + kCardCommand + 2, r[0] >> 16);
        fen::St8(r, r[5] + kCardCommand + 3, r[0] >> 8);
        fen::St8(r, r[5] + kCardCommand + 4, r[0]);
        fen::St8(r, r[5] + kCardCommand + 5, 0);
        fen::St8(r, r[5] + kCardCommand + 6, 0);
        fen::St8(r, r[5] + kCardCommand + 7, 0);
        fen::St32(r, r[5] + kCardControl, r[3]);
        for (;;) {
            FEN_CYCLES(4);
            r[7] = fen::Ld32(r, r[5] + kCardControl);
            if (!(r[7] & kCardBusy)) break;
            if (r[7] & kCardWordReady) {
                FEN_CYCLES(6);
                r[8] = fen::Ld32(r, r[6]);
                if (static_cast<fen::s32>(r[12]) >= 0 && static_cast<fen::s32>(r[12]) < static_cast<fen::s32>(r[2]))
                    fen::St32(r, r[1] + r[12], r[8]);
                r[12] += 4;
            }
        }
        r[0] += kCardPageSize;
    }
    FEN_CYCLES(6);
    FEN_POP_RETURN(kSaved & ~(1u << 14));
}
FEN_ALSO_AT(SysResetCardReadPages, 0x01FF9990 + kLoadImageOffset, kMainProgram, 0);

// Opens the FIFO reset channel once and waits for the ARM7's side of it.
FEN_FUNC(SysResetInit) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 3 | 1u << 14);
    r[0] = fen::Ld32(r, 0x0207B8C8);
    r[1] = fen::Ld16(r, r[0] + 2);
    if (r[1] != 0) {
        FEN_CYCLES(5);
        FEN_POP_RETURN(1u << 3);
    }
    FEN_CYCLES(3);
    fen::St16(r, r[0] + 2, 1);
    FEN_CALL(SysFifoInitForward);
    do {
        FEN_CYCLES(3);
        r[0] = kResetTag;
        r[1] = 1;
        FEN_CALL(SysFifoIsRemoteTagReady);
        fen::Subs(r, r[0], 0);
    } while (fen::EQ(r));
    FEN_CYCLES(3);
    r[0] = kResetTag;
    r[1] = fen::Ld32(r, 0x0207B8CC);
    FEN_CALL(SysFifoSetCallback);
    FEN_CYCLES(5);
    FEN_POP_RETURN(1u << 3);
}

// FIFO reset-channel callback: the ARM7's acknowledgement, anything else is fatal.
FEN_FUNC(SysResetFifoCallback) {
    FEN_CYCLES(4);
    r[0] = (r[1] >> 8) & 0x7F;
    fen::Subs(r, r[0], kResetAckCommand);
    if (fen::NE(r)) FEN_TAIL(SysHaltForever);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, 0x0207B900);
    r[1] = 1;
    fen::St16(r, r[0], r[1]);
    FEN_RETURN_LR();
}

// Sends a reset-channel command, retrying until the FIFO takes it.
FEN_FUNC(SysResetCommandSend) {
    FEN_CYCLES(3);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = r[0];
    do {
        FEN_CYCLES(5);
        r[0] = kResetTag;
        r[1] = fen::Lsl(r[4], 8);
        r[2] = 0;
        FEN_CALL(SysFifoSend);
        fen::Subs(r, r[0], 0);
    } while (fen::NE(r));
    FEN_CYCLES(5);
    FEN_POP_RETURN(1u << 4);
}

// Restarts the game: quiets card, DMA and interrupts, tells the ARM7, and
// continues in ITCM on the reset stack.
FEN_FUNC(SysResetSystem) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = r[0];
    r[0] = fen::Ld16(r, fen::Ld32(r, 0x0207B9C0));
    fen::Subs(r, r[0], 2);
    if (fen::EQ(r)) FEN_CALL(SysHaltForever);
    FEN_CALL(SysLockIdAlloc);
    FEN_CYCLES(2);
    r[0] &= 0xFFFF;
    FEN_CALL(CardBusLock);
    r[0] = fen::Ld32(r, 0x0207B9C4);
    FEN_CALL_NTH(SysDmaStopChannel, 1);
    r[0] = fen::Ld32(r, 0x0207B9C8);
    FEN_CALL_NTH(SysDmaStopChannel, 2);
    r[0] = fen::Ld32(r, 0x0207B9CC);
    FEN_CALL_NTH(SysDmaStopChannel, 3);
    r[0] = fen::Ld32(r, 0x0207B9D0);
    FEN_CALL_NTH(SysDmaStopChannel, 4);
    r[0] = fen::Ld32(r, 0x0207B9D4);
    FEN_CALL(SysIrqSetMask);
    r[0] = fen::Ld32(r, 0x0207B9D8);
    FEN_CALL(SysIrqAcknowledge);
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, 0x0207B9DC), r[4]);
    r[0] = fen::Ld32(r, 0x0207B9E0);
    FEN_CALL(SysResetCommandSend);
    FEN_CYCLES(4);
    r[fen::SP] = fen::Ld32(r, 0x0207B9E4) - fen::Ld32(r, 0x0207B9E8);
    FEN_TAIL(SysResetItcmEntry);
}
