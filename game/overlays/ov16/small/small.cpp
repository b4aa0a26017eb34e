// Overlay 16's small routines: closing the screen's menu, opening the text
// box on demand, and choosing the member record the screen works on.
#include "game/overlays/ov16/layout.h"

using namespace ov16;

namespace {
// The state pointer word, as the state routines' pool gives it.
constexpr u32 kStatePointerPool = 0x0238B0CC;

inline u32 State(u32* r) { return fen::Ld32(r, fen::Ld32(r, kStatePointerPool)); }
} // namespace

// Erases and closes the menu when there is one.
FEN_FUNC(Ov16MenuClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::LdS8(r, State(r) + kStMenu);
    if (r[0] == kNoWindowWord) FEN_POP_RETURN(kR3);
    FEN_CALL(WindowEraseCells);
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, State(r) + kStMenu);
    FEN_CALL(MenuBClose);
    FEN_CYCLES(3);
    fen::St8(r, State(r) + kStMenu, kNoWindow);
    FEN_POP_RETURN(kR3);
}

// Opens the text box with the default template when it is closed.
FEN_FUNC(Ov16TextBoxEnsure) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    if (fen::LdS8(r, State(r) + kStTextBox) != kNoWindowWord) FEN_POP_RETURN(kR3);
    r[0] = 0;
    FEN_CALL(TextBoxCreate);
    FEN_CYCLES(3);
    fen::St8(r, State(r) + kStTextBox, r[0]);
    FEN_POP_RETURN(kR3);
}

// Makes member record r0 the current one and copies its name for the
// rename dialogs.
FEN_FUNC(Ov16EntrySelect) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(StateBlockEntryAt);
    FEN_CYCLES(5);
    r[1] = State(r);
    fen::St32(r, r[1] + kStEntry, r[0]);
    r[1] = r[0] + kEntryName;
    r[0] = State(r) + kStName;
    FEN_CALL(TextCopy);
    FEN_POP_RETURN(kR3);
}
