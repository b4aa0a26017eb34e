// Abort and undefined-instruction exceptions: the vector set-up, and the
// library's handler that records the interrupted state, runs an optional user
// handler with the protection unit on, and stops the processor.
#include "game/declarations/routines.h"
#include "game/main/system/threads/thread_info.h"
#include "runtime/kit.h"

namespace {
using fen::u32;

// SysExceptionState
constexpr u32 kResident = 0, kUserHandler = 8;
// SysExceptionContext: a thread context's first words, then the exception's own.
using threadinfo::kCtxCpsr, threadinfo::kCtxR0, threadinfo::kCtxSp, threadinfo::kCtxLr, threadinfo::kCtxPc;
constexpr u32 kCtxEntryWord0 = 100, kCtxSpBit = 108, kCtxFrame = 112, kCtxHandlerCpsr = 116, kCtxSpsr = 124;
constexpr u32 kFrameSize = 24;
constexpr u32 kModeAbort = 0x17, kModeUndefined = 0x1B;
constexpr u32 kResidentLow = 0x02600000, kResidentHigh = 0x027FFFFF;
constexpr u32 kAllFields = 0xF;
} // namespace

// Keeps a handler already resident in upper main memory, else installs the
// library's own; no user handler.
FEN_FUNC(SysExceptionInit) {
    FEN_CYCLES(10);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x0207AB84));
    r[1] = fen::Ld32(r, 0x0207AB88);
    r[2] = (r[0] >= kResidentLow && r[0] <= kResidentHigh) ? r[0] : 0;
    fen::St32(r, r[1] + kResident, r[2]);
    fen::Subs(r, r[2], 0);
    if (fen::EQ(r)) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, 0x0207AB8C);
        fen::St32(r, fen::Ld32(r, 0x0207AB84), r[0]);
        fen::St32(r, fen::Ld32(r, 0x0207AB90) + 0xFDC, r[0]);
    }
    fen::St32(r, r[1] + kUserHandler, 0);
    FEN_RETURN_LR();
}

// Exception entry: the resident handler first, then the context record and
// the user handler for aborts and undefined instructions; never returns.
FEN_FUNC(SysExceptionHandler) {
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, fen::Ld32(r, 0x0207AC10) + kResident);
    fen::Subs(r, r[12], 0);
    if (fen::NE(r)) FEN_CALL_WITH_LR(r[12], 0x0207ABB0);
    FEN_CYCLES(12);
    r[12] = fen::Ld32(r, 0x0207AC14) - kFrameSize;
    fen::St32(r, r[12] + 0, r[0]);
    fen::St32(r, r[12] + 4, r[1]);
    fen::St32(r, r[12] + 8, r[2]);
    fen::St32(r, r[12] + 12, r[3]);
    fen::St32(r, r[12] + 16, r[fen::SP]);
    fen::St32(r, r[12] + 20, r[fen::LR]);
    r[0] = r[fen::SP] & 1;
    r[fen::SP] = r[12];
    r[1] = fen::ReadPsr(r, 0) & 0x1F;
    if (r[1] == kModeAbort || r[1] == kModeUndefined) FEN_CALL(SysExceptionDispatch);
    // The program stops here; the console keeps running.
    for (;;) FEN_CYCLES(3);
}

// Records the exception's context and runs the user handler.
FEN_FUNC(SysExceptionDispatch) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 0 | 1u << 14);
    FEN_CALL(SysExceptionContextSave);
    FEN_CALL(SysExceptionUserCall);
    fen::Pop(r, 1u << 0 | 1u << 14);
    FEN_RETURN_LR();
}

// Fills the context record from the exception-stack frame, the entry frame on
// the interrupted stack and that mode's banked registers.
FEN_FUNC(SysExceptionContextSave) {
    FEN_CYCLES(30);
    r[1] = fen::Ld32(r, 0x0207ACB8);
    fen::St32(r, r[1] + kCtxHandlerCpsr, fen::ReadPsr(r, 0));
    fen::St32(r, r[1] + kCtxSpBit, r[0]);
    for (u32 i = 0; i < 4; i++) fen::St32(r, r[1] + kCtxR0 + 4 * i, fen::Ld32(r, r[12] + 4 * i));
    r[2] = fen::Ld32(r, r[12] + 16) & ~1u; // the interrupted stack pointer
    for (u32 i = 4; i <= 11; i++) fen::St32(r, r[1] + kCtxR0 + 4 * i, r[i]);
    fen::St32(r, r[1] + kCtxFrame, r[12]);
    fen::St32(r, r[1] + kCtxEntryWord0, fen::Ld32(r, r[2]));
    fen::St32(r, r[1] + kCtxCpsr, fen::Ld32(r, r[2] + 4));
    fen::St32(r, r[1] + kCtxR0 + 4 * 12, fen::Ld32(r, r[2] + 8));
    fen::St32(r, r[1] + kCtxPc, fen::Ld32(r, r[2] + 12));
    // A short visit to the interrupted mode (ARM state, IRQs off) for its banked registers.
    r[3] = fen::ReadPsr(r, 0);
    FEN_SYNCED(RecompWritePsr(0, kAllFields, (fen::Ld32(r, r[1] + kCtxCpsr) & ~0xA0u) | 0x80u));
    fen::St32(r, r[1] + kCtxSp, r[fen::SP]);
    fen::St32(r, r[1] + kCtxLr, r[fen::LR]);
    fen::St32(r, r[1] + kCtxSpsr, fen::ReadPsr(r, 1));
    FEN_SYNCED(RecompWritePsr(0, kAllFields, r[3]));
    FEN_RETURN_LR();
}

// Runs the user handler, if any, in the pool's mode on the exception stack
// with the protection unit on.
FEN_FUNC(SysExceptionUserCall) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 3 | 1u << 14);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x0207AD20) + kUserHandler);
    fen::Subs(r, r[0], 0);
    if (fen::EQ(r)) {
        fen::Pop(r, 1u << 3 | 1u << 14);
        FEN_RETURN_LR();
    }
    FEN_CYCLES(10);
    r[2] = fen::ReadPsr(r, 0);
    r[3] = r[fen::SP]; // the exception stack carries on in the new mode
    FEN_SYNCED(RecompWritePsr(0, kAllFields, fen::Ld32(r, 0x0207AD24)));
    fen::St32(r, r[3] - 8, r[fen::SP]);
    fen::St32(r, r[3] - 4, r[2]);
    r[fen::SP] = r[3] - 8;
    FEN_CALL(SysProtectionUnitEnable);
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, 0x0207AD28);
    r[1] = fen::Ld32(r, fen::Ld32(r, 0x0207AD2C));
    r[12] = fen::Ld32(r, fen::Ld32(r, 0x0207AD30));
    FEN_CALL_WITH_LR(r[12], fen::Ld32(r, 0x0207AD34));
    FEN_TAIL(SysExceptionUserReturn);
}

// Where the user handler returns: protection unit off, back to the exception
// mode and its stack.
FEN_FUNC(SysExceptionUserReturn) {
    FEN_CYCLES(6);
    FEN_CALL(SysProtectionUnitDisable);
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, r[fen::SP]);
    r[1] = fen::Ld32(r, r[fen::SP] + 4);
    r[fen::SP] = r[0];
    FEN_SYNCED(RecompWritePsr(0, kAllFields, r[1]));
    fen::Pop(r, 1u << 3 | 1u << 14);
    FEN_RETURN_LR();
}
