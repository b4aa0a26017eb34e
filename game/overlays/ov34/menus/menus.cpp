// The small mode's result word and its two menus: a kind-A menu over an item
// list of the overlay's data with a message in a text box, run as a process
// of the process sequencer; the chosen action becomes the mode's result.
#include "game/overlays/ov34/layout.h"

using namespace ov34;

namespace {
constexpr u32 kResultStatePool = 0x022DC734;

// The words that tell the twins apart.
struct MenuWords {
    u32 descriptorPool, requestSlotPool, startSlotPool, exitSlotPool;
    u32 itemListPool, messageFlagsPool, messageTextPool;
    u32 menuFlags;
    bool initialItem; // the first word of the parameter area (with flag 0x20)
};
constexpr MenuWords kMenuA{0x022DCBEC, 0x022DCBF0, 0x022DCC84, 0x022DCCDC, 0x022DCC88,
                           0x022DCC8C, 0x022DCC90, 0x31,       true};
constexpr MenuWords kMenuB{0x022DCDEC, 0x022DCDF0, 0x022DCE7C, 0x022DCED4, 0x022DCE80,
                           0x022DCE84, 0x022DCE88, 0x11,       false};

// Requests the menu's process; an accepted request clears the chosen action.
fen::Flow Request(fen::Frame& f, u32* r, const MenuWords& menu) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::Ld32(r, menu.descriptorPool);
    FEN_CALL(ProcRequest);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        fen::St32(r, fen::Ld32(r, menu.requestSlotPool) + kSlotAction, 0);
    }
    FEN_POP_RETURN(kR3);
}

// The process's start: the work block, the menu and the text box with the
// message; r0 = 1.
fen::Flow Start(fen::Frame& f, u32* r, const MenuWords& menu) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[fen::SP] -= kMenuParamAreaBytes;
    r[5] = fen::Ld32(r, menu.startSlotPool);
    r[0] = kWorkBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(6);
    r[4] = r[0];
    fen::St32(r, r[5] + kSlotWork, r[4]);
    if (menu.initialItem) fen::St32(r, r[fen::SP], 1);
    r[0] = 0;
    r[1] = menu.menuFlags;
    r[2] = r[fen::SP];
    r[3] = fen::Ld32(r, menu.itemListPool);
    FEN_CALL(MenuAOpenTextIds);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kWorkMenu, r[0]);
    r[0] = 0;
    FEN_CALL(TextBoxCreate);
    FEN_CYCLES(6);
    fen::St8(r, r[4] + kWorkTextBox, r[0]);
    r[0] = fen::LdS8(r, r[4] + kWorkTextBox);
    r[1] = fen::Ld32(r, menu.messageFlagsPool);
    r[2] = fen::Ld32(r, menu.messageTextPool);
    r[3] = 0;
    FEN_CALL(TextBoxPrintId);
    FEN_CYCLES(5);
    fen::St32(r, r[4] + kWorkStep, 0);
    fen::St32(r, r[5] + kSlotAction, 0);
    r[0] = 1;
    r[fen::SP] += kMenuParamAreaBytes;
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// The process's exit: closes the menu and the text box and frees the block.
fen::Flow Exit(fen::Frame& f, u32* r, const MenuWords& menu) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[5] = fen::Ld32(r, menu.exitSlotPool);
    r[4] = fen::Ld32(r, r[5] + kSlotWork);
    if (r[4] == 0) FEN_POP_RETURN(kR3 | kR4 | kR5);
    FEN_CYCLES(2);
    r[0] = fen::LdS8(r, r[4] + kWorkMenu);
    FEN_CALL(MenuAClose);
    r[0] = fen::LdS8(r, r[4] + kWorkTextBox);
    FEN_CALL(TextBoxClose);
    r[0] = r[4];
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, r[5] + kSlotWork, 0);
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}
} // namespace

// Stores r0 as the mode's result when none is there yet: r0 = 1 stored, 0 not.
FEN_FUNC(Ov34ResultSet) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, kResultStatePool);
    r[2] = fen::Ld32(r, r[1] + kStResult);
    if (r[2] == 0) {
        fen::St32(r, r[1] + kStResult, r[0]);
        r[0] = 1;
    } else {
        r[0] = 0;
    }
    FEN_RETURN_LR();
}

// Menu A (mode 11): two results, 2 for action 2 and 1 for any other.
FEN_FUNC(Ov34MenuARequest) { return Request(f, r, kMenuA); }
FEN_FUNC(Ov34MenuAStart) { return Start(f, r, kMenuA); }
FEN_FUNC(Ov34MenuAExit) { return Exit(f, r, kMenuA); }

// Menu B (mode 13): results 3 to 6 for actions 2 to 5.
FEN_FUNC(Ov34MenuBRequest) { return Request(f, r, kMenuB); }
FEN_FUNC(Ov34MenuBStart) { return Start(f, r, kMenuB); }
FEN_FUNC(Ov34MenuBExit) { return Exit(f, r, kMenuB); }
