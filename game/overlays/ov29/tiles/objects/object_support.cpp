// Small routines among the tile-object ones: a kind's name text, the message
// argument and slot words, the grid kind handed to a routine, and the copies
// of the existence and held-record tests.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kKindNameTextBase = 0x34C1;
constexpr u32 kGridKindTargetPool = 0x022ED884;
// SecondStateBase's block: the argument slots start 16 bytes in.
constexpr u32 kArgSlots = 16;
} // namespace

// Copies the name text of kind r1 (text 13505 + kind, 16 bits) to buffer r0.
FEN_FUNC(CopyKindNameText) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = (r[1] + kKindNameTextBase) & 0xFFFF;
    FEN_CALL(TextByIdToScratch);
    FEN_CYCLES(2);
    r[1] = r[0];
    r[0] = r[4];
    FEN_CALL(StrCopy);
    FEN_POP_RETURN(kR4);
}

// The grid kind in r0, r1-r3 as given, on to the routine the literal names.
FEN_FUNC(GridKindDispatchB) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, ModeState(r) + kMsGridKind);
    r[12] = fen::Ld32(r, kGridKindTargetPool);
    FEN_JUMP(r[12]);
}

// Message argument slot r0 = r1.
FEN_FUNC(SetMessageArgWord) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(SecondStateBase);
    FEN_CYCLES(3);
    fen::St32(r, r[0] + kArgSlots + fen::Lsl(r[4], 2), r[5]);
    FEN_POP_RETURN(kR4 | kR5);
}

// Slot word r1 of block r0 = r2.
FEN_FUNC(SetSlotWord) {
    FEN_CYCLES(3);
    fen::St32(r, r[0] + kArgSlots + fen::Lsl(r[1], 2), r[2]);
    FEN_RETURN_LR();
}
