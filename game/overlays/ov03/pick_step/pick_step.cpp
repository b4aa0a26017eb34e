// The pick step's block and its small routines: the creator and freer around
// the main program's storage-list helper block, the two result getters the
// transfer sub-scenes read when the step has ended, the clearing of the
// step's choice-prompt area, and the closing of menu C with its list window.
#include "game/overlays/ov03/layout.h"

using namespace ov03;

// The step's block over the record at r0 and its companion record at r1.
FEN_FUNC(Ov3PickCreate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = kPickBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(3);
    r[6] = fen::Ld32(r, kPickCreatePool);
    fen::St32(r, r[6], r[0]);
    // The storage list's mark block and counters, which the step's G01 menu uses.
    FEN_CALL(G01SubAlloc1000);
    FEN_CALL(Counter9Init);
    FEN_CALL(HalfPairClear);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[6]);
    r[1] = kPickBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(12);
    r[0] = fen::Ld32(r, r[6]);
    fen::St32(r, r[0] + kPkState, fen::Ld32(r, kPickFirstStatePool));
    fen::St8(r, r[0] + kPkIndex, 0);
    fen::St32(r, r[0] + kPkChosen, 0xFFFFFFFF);
    fen::St8(r, r[0] + kPkWindow, kNoWindow);
    fen::St32(r, r[0] + kPkRecord, r[4]);
    fen::St32(r, r[0] + kPkCompanion, r[5]);
    fen::St8(r, r[0] + kPkFlag, 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Gives the mark block and the step's block back, once.
FEN_FUNC(Ov3PickFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kPickFreePool);
    if (fen::Ld32(r, r[4]) == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(G01SubFree);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}

// Byte +12: set by the sub-flows that take a member into the companion record.
FEN_FUNC(Ov3PickIndex) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, kPickIndexPool);
    r[0] = fen::Ld32(r, r[0]);
    r[0] = fen::Ld8(r, r[0] + kPkIndex);
    FEN_RETURN_LR();
}

// Byte +329: 1 once the save replaced the record's item.
FEN_FUNC(Ov3PickFlag) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, kPickFlagPool);
    r[0] = fen::Ld32(r, r[0]);
    r[0] = fen::Ld8(r, r[0] + kPkFlag);
    FEN_RETURN_LR();
}

// Clears the choice-prompt block and the item attributes, and names the
// attributes in the block, after an item list was written.
FEN_FUNC(Ov3PickPromptClear) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kPickPromptClearPool);
    r[0] = fen::Ld32(r, r[4]) + kPkPrompt;
    r[1] = kPkPromptBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4]) + kPkAttrs;
    r[1] = kPkAttrCount;
    FEN_CALL(MemZero8);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4]);
    fen::St32(r, r[0] + kPkAttrsAddress, r[0] + kPkAttrs);
    FEN_POP_RETURN(kR4);
}

// Closes menu C when it is open: the member's slots back into its record,
// the menu's work object, then its list window.
FEN_FUNC(Ov3PickMenuCClose) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kPickMenuCClosePool);
    if (fen::Ld8(r, fen::Ld32(r, r[4]) + kPkWindow) == kNoWindow) FEN_POP_RETURN(kR4);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, fen::Ld32(r, r[4]) + kPkChosen);
    FEN_CALL(Rec68SlotsLoad);
    FEN_CALL(MenuC3F8Close);
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, fen::Ld32(r, r[4]) + kPkWindow);
    FEN_CALL(WinKindIClose);
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, r[4]) + kPkWindow, kNoWindow);
    FEN_POP_RETURN(kR4);
}
