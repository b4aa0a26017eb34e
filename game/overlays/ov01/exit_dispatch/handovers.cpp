// The hand-over routines that request another screen's process and clear
// that screen's flag when the request is taken, the exit veneers, and the
// leave callback that notifies overlay 0 or returns to the main menu.
#include "game/overlays/ov01/layout.h"

using namespace ov01;

namespace {
// Requests the descriptor of `descriptorPool`; r0 = ProcRequest's answer.
fen::Flow Request(fen::Frame& f, u32* r, u32 descriptorPool) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, descriptorPool);
    FEN_CALL(ProcRequest);
    return fen::Flow::Next;
}

// A hand-over that clears its screen's flag word once the request is taken.
fen::Flow HandoverClearingWord(fen::Frame& f, u32* r, u32 descriptorPool, u32 flagPool) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_DO(Request(f, r, descriptorPool));
    FEN_CYCLES(3);
    if (r[0] != 0) fen::St32(r, fen::Ld32(r, flagPool), 0);
    FEN_POP_RETURN(0);
}

// r12 = the target, r0 = the value, then a tail jump.
fen::Flow ExitVeneer(u32* r, u32 targetPool, u32 valuePool) {
    FEN_CYCLES(4);
    r[12] = fen::Ld32(r, targetPool);
    r[0] = fen::Ld32(r, valuePool);
    FEN_JUMP(r[12]);
}
} // namespace

// Back to the main menu on code 0, else the code goes to overlay 0's notification routine.
FEN_FUNC(Ov1LeaveCallback) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    if (r[1] != 0) {
        r[0] = r[1];
        FEN_CALL_OVERLAY(Ovl0GameCall23);
    } else {
        r[0] = 0;
        FEN_CALL(Ov1SeqRequest);
    }
    FEN_POP_RETURN(0);
}

// Hand-over to the list screen, whose record starts with a byte.
FEN_FUNC(Ov1HandoverA) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_DO(Request(f, r, 0x02333698));
    FEN_CYCLES(3);
    if (r[0] != 0) fen::St8(r, fen::Ld32(r, 0x0233369C), 0);
    FEN_POP_RETURN(0);
}

FEN_FUNC(Ov1HandoverD) { return HandoverClearingWord(f, r, 0x0233398C, 0x02333990); }

FEN_FUNC(Ov1HandoverF) { return HandoverClearingWord(f, r, 0x02333BF0, 0x02333BF4); }

FEN_FUNC(Ov1HandoverE) { return HandoverClearingWord(f, r, 0x02333C18, 0x02333C1C); }

// Hand-over that passes the caller's r0 to the next screen's flag word.
FEN_FUNC(Ov1HandoverB) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_DO(Request(f, r, 0x023371D4));
    FEN_CYCLES(3);
    if (r[0] != 0) fen::St32(r, fen::Ld32(r, 0x023371D8), r[4]);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov1ExitVeneerB) { return ExitVeneer(r, 0x02337598, 0x0233759C); }

FEN_FUNC(Ov1ExitVeneerE) { return ExitVeneer(r, 0x023375EC, 0x023375F0); }

// Hand-over whose screen is told through family B's first veneer.
FEN_FUNC(Ov1HandoverC) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_DO(Request(f, r, 0x02337610));
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_CALL(Ov1PanelBVeneer1);
    FEN_POP_RETURN(0);
}

FEN_FUNC(Ov1ExitVeneerA) { return ExitVeneer(r, 0x02337640, 0x02337644); }

FEN_FUNC(Ov1ExitVeneerC) { return ExitVeneer(r, 0x02337674, 0x02337678); }

FEN_FUNC(Ov1ExitVeneerD) { return ExitVeneer(r, 0x02337920, 0x02337924); }
