// The overlay's short ways out to the main program and overlay 10: veneers
// that jump through the word that follows them, with the caller's return
// address kept so the target answers the caller directly, and routines that
// run a fixed series of overlay-10 team-panel routines by address.
#include "game/declarations/ov10.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// A veneer is `ldr r12, [pc]; bx r12` and its target word; with a register
// set first, that instruction comes before and the word moves on by 4.
constexpr u32 kVeneerWord = 8, kSetAndJumpWord = 12;
// Overlay-10 routines that have no name.
constexpr u32 kOv10PanelPrepare = 0x022C22A0, kOv10PanelShowB = 0x022C14D0;
constexpr u32 kPanelArea = 20; // the prepared area both set-up calls share

inline void JumpThroughWord(u32* r, const fen::Routine& veneer, u32 word) {
    r[12] = fen::Ld32(r, veneer.address + word);
}
} // namespace

// Shows the panel record it is given (r1 = 1) through the main program.
FEN_FUNC(ForwardToLiteralOne) {
    FEN_CYCLES(4);
    r[1] = 1;
    JumpThroughWord(r, ForwardToLiteralOne_routine, kSetAndJumpWord);
    FEN_JUMP(r[12]);
}

// Sets the panel record up for a panel of its own: prepares a local area with
// the flag, creates the team panel from it and opens it for this record.
FEN_FUNC(Ov10WindowSequenceA) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kPanelArea;
    r[5] = r[0];
    r[4] = r[1];
    r[0] = r[fen::SP];
    FEN_CALL_AT_NTH(kOv10PanelPrepare, 1);
    FEN_CYCLES(3);
    r[0] = r[fen::SP];
    r[1] = r[4];
    FEN_CALL_OVERLAY(TeamPanelCreate);
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = 0;
    r[2] = 1;
    FEN_CALL_OVERLAY(TeamPanelOpen);
    FEN_CYCLES(3);
    r[fen::SP] += kPanelArea;
    FEN_POP_RETURN(kR4 | kR5);
}

// Far calls of the panel routines (their target words are what those routines call).
FEN_FUNC(ForwardToLiteralF) {
    FEN_CYCLES(3);
    JumpThroughWord(r, ForwardToLiteralF_routine, kVeneerWord);
    FEN_JUMP(r[12]);
}

FEN_FUNC(ForwardToLiteralG) {
    FEN_CYCLES(3);
    JumpThroughWord(r, ForwardToLiteralG_routine, kVeneerWord);
    FEN_JUMP(r[12]);
}

// Passes r0-r3 on unchanged and the six stack values as words: the bytes
// zero-extended, the halfwords sign-extended, as overlay 10's sprite routine
// reads its stack words whole.
FEN_FUNC(Ov10ArgsRepack) {
    FEN_CYCLES(16);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 24;
    fen::OutArg(r, 0, fen::InArg<u8>(r, f, 0));
    fen::OutArg(r, 1, fen::Sext16(fen::InArg<u16>(r, f, 1)));
    fen::OutArg(r, 2, fen::Sext16(fen::InArg<u16>(r, f, 2)));
    fen::OutArg(r, 3, fen::Sext16(fen::InArg<u16>(r, f, 3)));
    fen::OutArg(r, 4, fen::Sext16(fen::InArg<u16>(r, f, 4)));
    fen::OutArg(r, 5, fen::InArg<u8>(r, f, 5));
    FEN_CALL_OVERLAY(Ov10SpriteDraw);
    FEN_CYCLES(3);
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4);
}

// Closes the team panel with the caller's registers, then destroys it with
// what the close returned.
FEN_FUNC(Ov10WindowSequenceC) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL_OVERLAY(TeamPanelClose);
    FEN_CALL_OVERLAY(TeamPanelDestroy);
    FEN_POP_RETURN(kR3);
}

// As Ov10WindowSequenceA, then shows the panel record in overlay 10's other way.
FEN_FUNC(Ov10WindowSequenceB) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kPanelArea;
    r[5] = r[0];
    r[4] = r[1];
    r[0] = r[fen::SP];
    FEN_CALL_AT_NTH(kOv10PanelPrepare, 1);
    FEN_CYCLES(3);
    r[0] = r[fen::SP];
    r[1] = r[4];
    FEN_CALL_OVERLAY(TeamPanelCreate);
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL_AT_NTH(kOv10PanelShowB, 1);
    FEN_CYCLES(3);
    r[fen::SP] += kPanelArea;
    FEN_POP_RETURN(kR4 | kR5);
}

// A far call of the panel routines.
FEN_FUNC(ForwardToLiteralH) {
    FEN_CYCLES(3);
    JumpThroughWord(r, ForwardToLiteralH_routine, kVeneerWord);
    FEN_JUMP(r[12]);
}

// An empty routine.
FEN_FUNC(ReturnOnly) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}
FEN_ALSO_AT(ReturnOnly, 0x022EF9B8, 29, 0);
FEN_ALSO_AT(ReturnOnly, 0x022F996C, 29, 0);

// Closes the team panel's extra window with the caller's registers, then
// destroys the panel with what the close returned.
FEN_FUNC(Ov10WindowSequenceD) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL_OVERLAY(TeamPanelCloseAux);
    FEN_CALL_OVERLAY(TeamPanelDestroy);
    FEN_POP_RETURN(kR3);
}

// The grid mode's scheduler pass, reached once per frame.
FEN_FUNC(ForwardToLiteralI) {
    FEN_CYCLES(3);
    JumpThroughWord(r, ForwardToLiteralI_routine, kVeneerWord);
    FEN_JUMP(r[12]);
}

// The first set-up call of the mode's entry.
FEN_FUNC(ForwardToLiteralJ) {
    FEN_CYCLES(3);
    JumpThroughWord(r, ForwardToLiteralJ_routine, kVeneerWord);
    FEN_JUMP(r[12]);
}

// The word at r0.
FEN_FUNC(LoadWord) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[0]);
    FEN_RETURN_LR();
}

// Routines that overlays 30 and 31 and the main sequence reach by address.
FEN_FUNC(ForwardToLiteralA) {
    FEN_CYCLES(3);
    JumpThroughWord(r, ForwardToLiteralA_routine, kVeneerWord);
    FEN_JUMP(r[12]);
}

FEN_FUNC(ForwardToLiteralB) {
    FEN_CYCLES(3);
    JumpThroughWord(r, ForwardToLiteralB_routine, kVeneerWord);
    FEN_JUMP(r[12]);
}

FEN_FUNC(ForwardToLiteralC) {
    FEN_CYCLES(3);
    JumpThroughWord(r, ForwardToLiteralC_routine, kVeneerWord);
    FEN_JUMP(r[12]);
}
