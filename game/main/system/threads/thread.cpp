// Thread records, sleep queues, the priority-ordered thread list, the
// scheduler and the register context save and build.
#include "game/declarations/main.h"
#include "game/main/system/threads/thread_info.h"
#include "runtime/kit.h"

namespace {
using fen::u32;

using namespace threadinfo;

constexpr u32 kModeIrq = 0x12, kModeMask = 0x1F;
constexpr u32 kPsrControl = 1;
// A resumed context continues at 0x02079D4C and returns 1 to the saver.
constexpr u32 kContextResumePlus4 = 0x02079D50;
} // namespace

// Hands out the next thread id.
FEN_FUNC(SysThreadIdAlloc) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, 0x02079164);
    r[0] = fen::Ld32(r, r[1] + kSystemIdCounter) + 1;
    fen::St32(r, r[1] + kSystemIdCounter, r[0]);
    FEN_RETURN_LR();
}

// Puts a thread into a sleep queue behind the threads of equal priority.
FEN_FUNC(SysThreadQueueInsert) {
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, r[1] + kThreadPriority);
    r[2] = fen::Ld32(r, r[0] + kQueueFirst);
    while (r[2] != 0) {
        FEN_CYCLES(6);
        if (r[2] == r[1]) FEN_RETURN_LR(); // already queued ahead of its place
        if (fen::Ld32(r, r[2] + kThreadPriority) > r[12]) break;
        r[2] = fen::Ld32(r, r[2] + kThreadQueueNext);
    }
    FEN_CYCLES(10);
    if (r[2] == 0) {
        r[3] = fen::Ld32(r, r[0] + kQueueLast);
        fen::St32(r, r[1] + kThreadQueuePrev, r[3]);
        fen::St32(r, r[1] + kThreadQueueNext, 0);
        if (r[3] != 0)
            fen::St32(r, r[3] + kThreadQueueNext, r[1]);
        else
            fen::St32(r, r[0] + kQueueFirst, r[1]);
        fen::St32(r, r[0] + kQueueLast, r[1]);
        FEN_RETURN_LR();
    }
    r[3] = fen::Ld32(r, r[2] + kThreadQueuePrev);
    fen::St32(r, r[1] + kThreadQueuePrev, r[3]);
    fen::St32(r, r[1] + kThreadQueueNext, r[2]);
    fen::St32(r, r[2] + kThreadQueuePrev, r[1]);
    if (r[3] != 0)
        fen::St32(r, r[3] + kThreadQueueNext, r[1]);
    else
        fen::St32(r, r[0] + kQueueFirst, r[1]);
    FEN_RETURN_LR();
}

// Takes the first thread out of a sleep queue.
FEN_FUNC(SysThreadQueuePop) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, r[0] + kQueueFirst);
    if (r[1] != 0) {
        FEN_CYCLES(8);
        r[2] = fen::Ld32(r, r[1] + kThreadQueueNext);
        fen::St32(r, r[0] + kQueueFirst, r[2]);
        if (r[2] != 0) {
            fen::St32(r, r[2] + kThreadQueuePrev, 0);
        } else {
            fen::St32(r, r[0] + kQueueLast, 0);
            fen::St32(r, r[1] + kThreadSleepQueue, 0);
        }
    }
    r[0] = r[1];
    FEN_RETURN_LR();
}

// Takes a given thread out of a sleep queue; 0 when it is not there.
FEN_FUNC(SysThreadQueueRemove) {
    FEN_CYCLES(4);
    r[2] = fen::Ld32(r, r[0] + kQueueFirst);
    while (r[2] != 0 && r[2] != r[1]) {
        FEN_CYCLES(4);
        r[2] = fen::Ld32(r, r[2] + kThreadQueueNext);
    }
    if (r[2] == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(12);
    r[3] = fen::Ld32(r, r[2] + kThreadQueuePrev);
    r[12] = fen::Ld32(r, r[2] + kThreadQueueNext);
    if (r[3] != 0)
        fen::St32(r, r[3] + kThreadQueueNext, r[12]);
    else
        fen::St32(r, r[0] + kQueueFirst, r[12]);
    if (r[12] != 0)
        fen::St32(r, r[12] + kThreadQueuePrev, r[3]);
    else
        fen::St32(r, r[0] + kQueueLast, r[3]);
    r[0] = r[2];
    FEN_RETURN_LR();
}

// Takes the first mutex off a thread's held-mutex list.
FEN_FUNC(SysMutexListPop) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, r[0] + kQueueFirst);
    if (r[1] != 0) {
        FEN_CYCLES(7);
        r[2] = fen::Ld32(r, r[1] + kMutexNext);
        fen::St32(r, r[0] + kQueueFirst, r[2]);
        if (r[2] != 0)
            fen::St32(r, r[2] + kMutexPrev, 0);
        else
            fen::St32(r, r[0] + kQueueLast, 0);
    }
    r[0] = r[1];
    FEN_RETURN_LR();
}

// Puts a thread into the thread list ahead of the threads of equal priority.
FEN_FUNC(SysThreadListInsert) {
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, 0x020792F4) + kSystemListHead;
    r[2] = fen::Ld32(r, r[1]);
    r[3] = 0; // previous thread
    r[12] = fen::Ld32(r, r[0] + kThreadPriority);
    while (r[2] != 0 && fen::Ld32(r, r[2] + kThreadPriority) < r[12]) {
        FEN_CYCLES(6);
        r[3] = r[2];
        r[2] = fen::Ld32(r, r[2] + kThreadListNext);
    }
    FEN_CYCLES(6);
    fen::St32(r, r[0] + kThreadListNext, r[2]);
    if (r[3] != 0)
        fen::St32(r, r[3] + kThreadListNext, r[0]);
    else
        fen::St32(r, r[1], r[0]);
    FEN_RETURN_LR();
}

// Takes a thread out of the thread list.
FEN_FUNC(SysThreadListRemove) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, 0x0207933C) + kSystemListHead;
    r[2] = fen::Ld32(r, r[1]);
    r[3] = 0;
    while (r[2] != 0 && r[2] != r[0]) {
        FEN_CYCLES(4);
        r[3] = r[2];
        r[2] = fen::Ld32(r, r[2] + kThreadListNext);
    }
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, r[0] + kThreadListNext);
    if (r[3] != 0)
        fen::St32(r, r[3] + kThreadListNext, r[12]);
    else
        fen::St32(r, r[1], r[12]);
    FEN_RETURN_LR();
}

// Switches to the most urgent ready thread, or defers the switch in interrupt context.
FEN_FUNC(SysThreadReschedule) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 6 | 1u << 14);
    r[4] = fen::Ld32(r, 0x02079400);
    if (fen::Ld32(r, r[4] + kSystemRescheduleDisable) != 0) FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6);
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, 0x02079404);
    if (fen::Ld16(r, r[1] + kInfoIrqDepth) != 0 || (fen::ReadPsr(r, 0) & kModeMask) == kModeIrq) {
        FEN_CYCLES(3);
        fen::St16(r, r[1] + kInfoNeedReschedule, 1);
        FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6);
    }
    FEN_CYCLES(4);
    r[5] = fen::Ld32(r, fen::Ld32(r, r[4] + kSystemCurrentPointer));
    FEN_CALL(SysThreadSelectNext);
    FEN_CYCLES(4);
    r[6] = r[0];
    if (r[6] == r[5] || r[6] == 0) FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6);
    if (fen::Ld32(r, r[5] + kThreadState) != kStateTerminated) {
        FEN_CYCLES(3);
        r[0] = r[5];
        FEN_CALL(SysContextSave); // lands on the runtime's context-switch hook where one is linked
        FEN_CYCLES(2);
        if (r[0] != 0) FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6); // resumed
    }
    FEN_CYCLES(4);
    r[12] = fen::Ld32(r, r[4] + kSystemSwitchCallback);
    if (r[12] != 0) {
        r[0] = r[5];
        r[1] = r[6];
        FEN_CALL_ADDRESS_NTH(r[12], 1);
    }
    FEN_CYCLES(4);
    r[12] = fen::Ld32(r, fen::Ld32(r, 0x02079404) + kInfoSwitchCallback);
    if (r[12] != 0) {
        r[0] = r[5];
        r[1] = r[6];
        FEN_CALL_ADDRESS_NTH(r[12], 2);
    }
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kSystemCurrent, r[6]);
    r[0] = r[6];
    // Interpreted: its exception return goes on in the next thread's fiber.
    FEN_CALL_OVERLAY(SysContextLoad);
    FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6);
}

// The first ready thread of the list: the most urgent one.
FEN_FUNC(SysThreadSelectNext) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x0207998C) + kSystemListHead);
    while (r[0] != 0 && fen::Ld32(r, r[0] + kThreadState) != kStateReady) {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, r[0] + kThreadListNext);
    }
    FEN_RETURN_LR();
}

// Builds a fresh context that starts at `entry` in system mode on the given stack.
FEN_FUNC(SysContextInit) {
    FEN_CYCLES(20);
    fen::St32(r, r[0] + kCtxPc, r[1] + 4);
    fen::St32(r, r[0] + kCtxSvcSp, r[2]);
    r[3] = r[2] - 64;
    if (r[2] & 4) r[3] -= 4; // keeps the thread's sp 8-byte aligned
    fen::St32(r, r[0] + kCtxSp, r[3]);
    fen::St32(r, r[0] + kCtxCpsr, (r[1] & 1) ? 0x3F : 0x1F);
    for (u32 i = 0; i < 13; i++) fen::St32(r, r[0] + kCtxR0 + 4 * i, 0);
    fen::St32(r, r[0] + kCtxLr, 0);
    FEN_RETURN_LR();
}

// Saves the caller's registers into a context; 0 now, 1 when the context is resumed later.
FEN_FUNC_UNREGISTERED(SysContextSave) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 0 | 1u << 14);
    r[12] = fen::Ld32(r, 0x02079D50);
    r[0] += kCtxCoproc;
    FEN_CALL_ADDRESS(r[12]);
    FEN_CYCLES(6);
    fen::Pop(r, 1u << 0 | 1u << 14);
    r[1] = fen::ReadPsr(r, 0);
    fen::St32(r, r[0] + kCtxCpsr, r[1]);
    FEN_SYNCED(RecompWritePsr(0, kPsrControl, (r[1] & ~0xFFu) | 0xD3));
    fen::St32(r, r[0] + kCtxSvcSp, r[fen::SP]);
    FEN_SYNCED(RecompWritePsr(0, kPsrControl, r[1]));
    FEN_CYCLES(12);
    fen::St32(r, r[0] + kCtxR0, 1);
    for (u32 i = 1; i <= 12; i++) fen::St32(r, r[0] + kCtxR0 + 4 * i, r[i]);
    fen::St32(r, r[0] + kCtxSp, r[fen::SP]);
    fen::St32(r, r[0] + kCtxLr, r[fen::LR]);
    fen::St32(r, r[0] + kCtxPc, kContextResumePlus4);
    r[0] = 0;
    FEN_RETURN_LR();
}

namespace {
// Coprocessor save and load routines, by the load image's pool words.
constexpr u32 kIrqSwitchPoolCoprocSave = 0x020B4B44, kIrqSwitchPoolCoprocLoad = 0x020B4B48;
constexpr u32 kPsrFlagsControl = 9;
using namespace fen::regs;
} // namespace

// The interrupt-return switch at its main-RAM load image, which nothing calls:
// the ITCM copy (0x01FF96A8) runs in the interpreter.
// At the end of interrupt handling, with r12 = SysThreadInfo and r1 = its
// need-reschedule flag: when a switch was asked for, saves the interrupted
// thread from the BIOS's stack frame and rewrites that frame, SPSR and the
// user registers so that the BIOS's exception return resumes the next thread.
FEN_FUNC(ItcmIrqThreadSwitch_at_020B4A28) {
    FEN_CYCLES(3);
    fen::Subs(r, r[1], 0);
    if (fen::EQ(r)) FEN_POP_RETURN(0);
    FEN_CYCLES(7);
    r[1] = 0;
    fen::St16(r, r[12] + kInfoNeedReschedule, r[1]);
    r[3] = 0xD2;
    FEN_SYNCED(RecompWritePsr(0, kPsrControl, r[3]));
    r[2] = r[12] + kInfoListHead;
    r[1] = fen::Ld32(r, r[2]);
    for (;;) {
        FEN_CYCLES(7);
        fen::Subs(r, r[1], 0);
        if (fen::EQ(r)) break;
        r[0] = fen::Ld16(r, r[1] + kThreadState);
        fen::Subs(r, r[0], kStateReady);
        if (fen::EQ(r)) break;
        r[1] = fen::Ld32(r, r[1] + kThreadListNext);
    }
    FEN_CYCLES(3);
    if (r[1] != 0) {
        r[0] = fen::Ld32(r, r[12] + kInfoCurrent);
        fen::Subs(r, r[1], r[0]);
    }
    if (r[1] == 0 || fen::EQ(r)) {
        FEN_CYCLES(4);
        r[3] = 0x92;
        FEN_SYNCED(RecompWritePsr(0, kPsrControl, r[3]));
        FEN_POP_RETURN(0);
    }
    FEN_CYCLES(3);
    r[3] = fen::Ld32(r, r[12] + kInfoSwitchCallback);
    fen::Subs(r, r[3], 0);
    if (fen::NE(r)) {
        FEN_CYCLES(5);
        fen::Push(r, kR0 | kR1 | kR12);
        FEN_CALL_ADDRESS_NTH(r[3], 1);
        FEN_CYCLES(2);
        fen::Pop(r, kR0 | kR1 | kR12);
    }
    // The interrupted thread: CPSR, coprocessor state, then its registers
    // from the BIOS frame above the handler's return address.
    FEN_CYCLES(12);
    fen::St32(r, r[12] + kInfoCurrent, r[1]);
    r[2] = fen::ReadPsr(r, 1);
    fen::St32(r, r[0] + kCtxCpsr, r[2]);
    fen::Push(r, kR0 | kR1);
    r[0] = r[0] + kCtxCoproc;
    r[1] = fen::Ld32(r, kIrqSwitchPoolCoprocSave);
    FEN_CALL_ADDRESS_NTH(r[1], 2);
    FEN_CYCLES(20);
    fen::Pop(r, kR0 | kR1);
    r[2] = fen::Ld32(r, r[fen::SP] + 4);
    r[3] = fen::Ld32(r, r[fen::SP] + 8);
    r[fen::SP] += 8;
    fen::St32(r, r[0] + 4, r[2]);
    fen::St32(r, r[0] + 8, r[3]);
    r[0] += 8;
    r[2] = fen::Ld32(r, r[fen::SP] + 4);
    r[3] = fen::Ld32(r, r[fen::SP] + 8);
    r[12] = fen::Ld32(r, r[fen::SP] + 12);
    r[fen::LR] = fen::Ld32(r, r[fen::SP] + 16);
    r[fen::SP] += 16;
    fen::RegsOut(r); // in system mode the user bank is the ARM9's own R13/R14
    const u32* user = fen::UserSpLr();
    for (u32 i = 2; i <= 12; i++) fen::St32(r, r[0] + 4 * (i - 1), r[i]);
    fen::St32(r, r[0] + 48, user[0]);
    fen::St32(r, r[0] + 52, user[1]);
    r[0] += 52;
    r[0] += 4;
    fen::St32(r, r[0], r[fen::LR]); // the IRQ-mode LR: the interrupted PC + 4
    // The next thread: supervisor stack and coprocessor state first.
    r[3] = 0xD3;
    FEN_SYNCED(RecompWritePsr(0, kPsrControl, r[3]));
    fen::St32(r, r[0] + 4, r[fen::SP]);
    fen::Push(r, kR1);
    r[0] = r[1] + kCtxCoproc;
    r[1] = fen::Ld32(r, kIrqSwitchPoolCoprocLoad);
    FEN_CALL_ADDRESS_NTH(r[1], 3);
    FEN_CYCLES(24);
    fen::Pop(r, kR1);
    r[fen::SP] = fen::Ld32(r, r[1] + kCtxSvcSp);
    r[3] = 0xD2;
    FEN_SYNCED(RecompWritePsr(0, kPsrControl, r[3]));
    r[2] = fen::Ld32(r, r[1] + kCtxCpsr);
    FEN_SYNCED(RecompWritePsr(1, kPsrFlagsControl, r[2]));
    r[fen::LR] = fen::Ld32(r, r[1] + kCtxPc);
    const u32 next = r[1];
    for (u32 i = 0; i <= 12; i++) r[i] = fen::Ld32(r, next + kCtxR0 + 4 * i);
    fen::RegsOut(r);
    u32* nextUser = fen::UserSpLr();
    nextUser[0] = fen::Ld32(r, next + kCtxSp);
    nextUser[1] = fen::Ld32(r, next + kCtxLr);
    fen::RegsIn(r);
    // STMDA over the frame's six words: r0-r3, r12, LR.
    r[fen::SP] -= 24;
    for (u32 i = 0; i < 4; i++) fen::St32(r, r[fen::SP] + 4 + 4 * i, r[i]);
    fen::St32(r, r[fen::SP] + 20, r[12]);
    fen::St32(r, r[fen::SP] + 24, r[fen::LR]);
    FEN_POP_RETURN(0);
}
