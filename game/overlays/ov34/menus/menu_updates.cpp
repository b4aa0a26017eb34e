// The two menu processes' per-frame update: wait for the choice, then for the
// menu and the message to close, then hand the chosen action's result to
// the mode and end the process.
#include "game/overlays/ov34/layout.h"

using namespace ov34;

namespace {
constexpr u32 kMenuAUpdateSlotPool = 0x022DCDC8, kMenuBUpdateSlotPool = 0x022DCFF0;
constexpr u32 kStepChoosing = 0, kStepClosing = 1, kStepResult = 2, kStepDone = 3;
constexpr u32 kKeepRunning = 1, kEnd = 4;

// Menu A: action 2 gives result 2, any other 1.
u32 ResultA(u32 action) { return action == 2 ? 2 : 1; }
// Menu B: actions 2 to 5 give results 3 to 6, any other none.
u32 ResultB(u32 action) { return action - 2 <= 3 ? action + 1 : 0; }

fen::Flow Update(fen::Frame& f, u32* r, u32 slotPool, bool menuB) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[5] = fen::Ld32(r, slotPool);
    r[4] = fen::Ld32(r, r[5] + kSlotWork);
    switch (fen::Ld32(r, r[4] + kWorkStep)) {
    case kStepChoosing:
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, r[4] + kWorkMenu);
        FEN_CALL(MenuAResult);
        if (r[0] != 0) break;
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[4] + kWorkMenu);
        FEN_CALL(MenuASelectedItem);
        FEN_CYCLES(3);
        fen::St32(r, r[5] + kSlotAction, r[0]);
        r[0] = fen::LdS8(r, r[4] + kWorkTextBox);
        FEN_CALL(TextBoxStepB);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kWorkStep, kStepClosing);
        break;
    case kStepClosing:
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, r[4] + kWorkMenu);
        FEN_CALL(MenuAIsOpen);
        if (r[0] != 0) break;
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[4] + kWorkTextBox);
        FEN_CALL(TextBoxBusy);
        if (r[0] != 0) break;
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kWorkStep, kStepResult);
        break;
    case kStepResult:
        FEN_CYCLES(5);
        fen::St32(r, r[4] + kWorkStep, kStepDone);
        r[1] = fen::Ld32(r, r[5] + kSlotAction);
        r[0] = menuB ? ResultB(r[1]) : ResultA(r[1]);
        if (!menuB || r[0] != 0) FEN_CALL(Ov34ResultSet);
        FEN_CYCLES(2);
        r[0] = kEnd;
        FEN_POP_RETURN(kR3 | kR4 | kR5);
    default: break;
    }
    FEN_CYCLES(2);
    r[0] = kKeepRunning;
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}
} // namespace

FEN_FUNC(Ov34MenuAUpdate) { return Update(f, r, kMenuAUpdateSlotPool, false); }
FEN_FUNC(Ov34MenuBUpdate) { return Update(f, r, kMenuBUpdateSlotPool, true); }
