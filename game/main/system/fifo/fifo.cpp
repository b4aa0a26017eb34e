// The ARM9 end of the tagged word channel to the ARM7 program through the
// inter-processor FIFO: set-up with the IPCSYNC handshake, receive callbacks
// by tag, sends, and the receive interrupt that dispatches by tag.
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {
using fen::u32;

constexpr u32 kReadyArm9 = 0x388; // tag-ready word of the ARM9; the ARM7's follows
constexpr u32 kFifoRecv = 0x04100000;
constexpr u32 kCntSendFull = 1u << 1, kCntRecvEmpty = 1u << 8, kCntError = 1u << 14, kCntAck = 0xC000;
constexpr u32 kRecvIrq = 0x40000;
constexpr u32 kTagMask = 0x1F, kErrorBit = 1u << 5;
constexpr u32 kSyncBudget = 1000;
} // namespace

// Veneer to the FIFO set-up held in the literal pool.
FEN_FUNC(SysFifoInitForward) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, 0x0207D9AC));
}

// One-time set-up: empty callback table, FIFO control, receive interrupt, and
// the IPCSYNC handshake that waits for the ARM7 program to settle.
FEN_FUNC(SysFifoInit) {
    FEN_CYCLES(6);
    fen::Push(r, 0x38u | 1u << 14);
    FEN_CALL(SysIrqDisable);
    r[4] = r[0];
    r[0] = fen::Ld32(r, 0x0207DA94);
    r[1] = fen::Ld16(r, r[0]);
    fen::Subs(r, r[1], 0);
    if (fen::EQ(r)) {
        FEN_CYCLES(8);
        fen::St16(r, r[0], 1);
        r[1] = fen::Ld32(r, 0x0207DA98);
        fen::St32(r, r[1] + kReadyArm9, 0);
        r[1] = fen::Ld32(r, 0x0207DA9C);
        for (r[2] = 0; r[2] < 32; r[2]++) {
            FEN_CYCLES(4);
            fen::St32(r, r[1] + fen::Lsl(r[2], 2), 0);
        }
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, 0x0207DAA0);
        r[1] = fen::Ld32(r, 0x0207DAA4);
        fen::St16(r, r[1], r[0]);
        r[0] = kRecvIrq;
        FEN_CALL(SysIrqAcknowledge);
        r[0] = kRecvIrq;
        r[1] = fen::Ld32(r, 0x0207DAA8);
        FEN_CALL(SysIrqHandlerSet);
        r[0] = kRecvIrq;
        FEN_CALL(SysIrqEnableMask);

        // The ARM9 shows back each value it sees; done once the ARM7 shows 0
        // on the sixth pass after its value last stood still a whole budget.
        r[3] = fen::Ld32(r, 0x0207DAAC);
        r[5] = 0; // passes
        for (;;) {
            FEN_CYCLES(8);
            r[0] = fen::Ld16(r, r[3]) & 0xF;
            fen::St16(r, r[3], fen::Lsl(r[0], 8));
            fen::Subs(r, r[0], 0);
            if (fen::EQ(r)) {
                fen::Subs(r, r[5], 4);
                if (fen::GT(r)) break;
            }
            r[2] = kSyncBudget;
            r[1] = fen::Ld16(r, r[3]) & 0xF;
            for (;;) {
                FEN_CYCLES(6);
                fen::Subs(r, r[1], r[0]);
                if (fen::NE(r)) break;
                fen::Subs(r, r[2], 0);
                if (fen::EQ(r)) {
                    r[5] = 0;
                    break;
                }
                r[1] = fen::Ld16(r, r[3]) & 0xF;
                r[2]--;
            }
            r[5]++;
        }
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(0x38u);
}

// Installs (or with 0 removes) the receive callback of a tag and shows the
// tag as ready, or not, to the ARM7.
FEN_FUNC(SysFifoSetCallback) {
    FEN_CYCLES(6);
    fen::Push(r, 0x38u | 1u << 14);
    r[4] = r[0], r[5] = r[1];
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(12);
    r[1] = fen::Ld32(r, 0x0207DAF4);
    fen::St32(r, r[1] + fen::Lsl(r[4], 2), r[5]);
    r[2] = fen::Ld32(r, 0x0207DAF8);
    r[3] = fen::Ld32(r, r[2] + kReadyArm9);
    fen::Subs(r, r[5], 0);
    if (fen::NE(r))
        r[3] |= fen::Lsl(1, r[4]);
    else
        r[3] &= ~fen::Lsl(1, r[4]);
    fen::St32(r, r[2] + kReadyArm9, r[3]);
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(0x38u);
}

// Whether a processor (0 ARM9, 1 ARM7) has a callback for a tag.
FEN_FUNC(SysFifoIsRemoteTagReady) {
    FEN_CYCLES(8);
    r[2] = fen::Ld32(r, 0x0207DB1C);
    r[2] = fen::Ld32(r, r[2] + kReadyArm9 + fen::Lsl(r[1], 2));
    r[0] = fen::Lsr(r[2], r[0]) & 1;
    FEN_RETURN_LR();
}

// Sends one tagged 26-bit word: 0, or -1 on a FIFO error, -2 when full.
FEN_FUNC(SysFifoSend) {
    FEN_CYCLES(10);
    fen::Push(r, 0x38u | 1u << 14);
    r[fen::SP] -= 8;
    r[3] = (r[0] & kTagMask) | fen::Lsl(r[2] & 1, 5) | fen::Lsl(r[1], 6);
    fen::St32(r, r[fen::SP], r[3]);
    r[4] = fen::Ld32(r, 0x0207DBA4);
    r[1] = fen::Ld16(r, r[4]);
    if (r[1] & kCntError) {
        FEN_CYCLES(4);
        fen::St16(r, r[4], r[1] | kCntAck);
        r[0] = 0xFFFFFFFF;
        r[fen::SP] += 8;
        FEN_POP_RETURN(0x38u);
    }
    FEN_CALL(SysIrqDisable);
    r[5] = r[0];
    r[1] = fen::Ld16(r, r[4]);
    if (r[1] & kCntSendFull) {
        FEN_CYCLES(4);
        r[0] = r[5];
        FEN_CALL_NTH(SysIrqRestore, 1);
        r[0] = 0xFFFFFFFE;
        r[fen::SP] += 8;
        FEN_POP_RETURN(0x38u);
    }
    FEN_CYCLES(5);
    fen::St32(r, r[4] + 4, fen::Ld32(r, r[fen::SP]));
    r[0] = r[5];
    FEN_CALL_NTH(SysIrqRestore, 2);
    r[0] = 0;
    r[fen::SP] += 8;
    FEN_POP_RETURN(0x38u);
}

// Receive interrupt: drains the FIFO, hands each word to its tag's callback,
// and sends a word for an unclaimed tag back once, marked as an error.
FEN_FUNC(SysFifoReceiveIrq) {
    FEN_CYCLES(10);
    fen::Push(r, 0x7F8u | 1u << 14);
    r[fen::SP] -= 8;
    r[4] = fen::Ld32(r, 0x0207DCB8);
    r[5] = fen::Ld32(r, 0x0207DCBC);
    for (;;) {
        FEN_CYCLES(5);
        r[0] = fen::Ld16(r, r[4]);
        if (r[0] & kCntError) {
            FEN_CYCLES(4);
            fen::St16(r, r[4], fen::Ld16(r, r[4]) | kCntAck);
            continue;
        }
        FEN_CALL_NTH(SysIrqDisable, 1);
        r[6] = r[0];
        r[1] = fen::Ld16(r, r[4]);
        r[7] = r[1] & kCntRecvEmpty;
        if (!r[7]) fen::St32(r, r[fen::SP], fen::Ld32(r, kFifoRecv));
        r[0] = r[6];
        FEN_CALL_NTH(SysIrqRestore, 1);
        if (r[7]) break;

        FEN_CYCLES(6);
        r[8] = fen::Ld32(r, r[fen::SP]);
        r[0] = r[8] & kTagMask;
        if (r[0] == 0) continue;
        r[12] = fen::Ld32(r, r[5] + fen::Lsl(r[0], 2));
        fen::Subs(r, r[12], 0);
        if (fen::NE(r)) {
            FEN_CYCLES(4);
            r[1] = fen::Lsr(r[8], 6);
            r[2] = fen::Lsr(r[8], 5) & 1;
            FEN_CALL_ADDRESS(r[12]);
            continue;
        }
        // Unclaimed: back to the sender once, never a word that is already an error.
        if (r[8] & kErrorBit) continue;
        FEN_CYCLES(6);
        r[8] |= kErrorBit;
        fen::St32(r, r[fen::SP], r[8]);
        r[0] = fen::Ld16(r, r[4]);
        if (r[0] & kCntError) {
            fen::St16(r, r[4], r[0] | kCntAck);
            continue;
        }
        FEN_CALL_NTH(SysIrqDisable, 2);
        r[6] = r[0];
        r[1] = fen::Ld16(r, r[4]);
        if (!(r[1] & kCntSendFull)) fen::St32(r, r[4] + 4, fen::Ld32(r, r[fen::SP]));
        r[0] = r[6];
        FEN_CALL_NTH(SysIrqRestore, 2);
    }
    FEN_CYCLES(4);
    r[fen::SP] += 8;
    FEN_POP_RETURN(0x7F8u);
}
