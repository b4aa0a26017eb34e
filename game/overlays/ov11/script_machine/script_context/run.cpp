// The per-frame state machine of a script context: runs instructions while
// they go on, hands waits to their resume dispatchers, and ends or stops the
// script as its results ask.
#include "game/overlays/ov11/layout.h"

using namespace ov11;

namespace {
constexpr u32 kDispatchCEnablePool = 0x022DD2BC;

// After a pass that left the running frame in state 2: a start-mode-3 script
// stops here. Returns whether it stopped.
inline bool Mode3Stop(u32* r, u32 ctx) {
    if (fen::LdS16(r, ctx + kRunStartMode) != 3) return false;
    fen::St16(r, ctx + kRunState, kStateStopped);
    return true;
}
} // namespace

// Advances a context by one frame: 0 idle, 1 stopped, 2 waiting, 6 finished.
FEN_FUNC(ScriptContextRun) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    if (fen::LdS16(r, r[4] + kRunState) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[5] = 1; // go on
    for (;;) {
        FEN_CYCLES(5);
        if (r[5] == 0) {
            r[0] = 2;
            FEN_POP_RETURN(kR4 | kR5);
        }
        const s32 state = fen::LdS16(r, r[4] + kRunState);
        switch (state) {
        case 2: {
            r[0] = r[4];
            FEN_CALL(ScriptInterpret);
            FEN_CYCLES(5);
            fen::St16(r, r[4] + kRunState, r[0]);
            const s32 next = fen::LdS16(r, r[4] + kRunState);
            if (next == 1 || next == 6) {
                r[0] = static_cast<u32>(next);
                FEN_POP_RETURN(kR4 | kR5);
            }
            if (next == 0) {
                r[0] = r[4];
                FEN_CALL(ScriptContextEndFrame);
                FEN_CYCLES(3);
            }
            if (next == 0 || next == 2) {
                if (Mode3Stop(r, r[4])) {
                    r[0] = 1;
                    FEN_POP_RETURN(kR4 | kR5);
                }
            }
            fen::St16(r, r[4] + kRunPassFlag, 0);
            break;
        }
        case 3:
        case 4:
            if (state == 3) {
                r[0] = r[4];
                FEN_CALL(ScriptDispatchB);
            } else {
                FEN_CYCLES(3);
                if (fen::Ld8(r, fen::Ld32(r, kDispatchCEnablePool)) == 0) {
                    r[5] = 0;
                    break;
                }
                r[0] = r[4];
                FEN_CALL(ScriptDispatchC);
            }
            FEN_CYCLES(5);
            r[5] = r[0];
            if (fen::LdS16(r, r[4] + kRunState) == 2 && Mode3Stop(r, r[4])) {
                r[0] = 1;
                FEN_POP_RETURN(kR4 | kR5);
            }
            break;
        case 5: r[5] = 0; break;
        default: // 0, 1, 6 and what no routine stores
            r[0] = static_cast<u32>(state);
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
}
