// The storage list's sub-screens, one state a frame: the order menu, the
// notice shown when an order or kind lists nothing, and the kind menu.
#include "game/main/prompts/layout.h"

using namespace prompts;

namespace {
// G01Globals has no word given for these routines: read through the
// storage-list creator's.
constexpr u32 kGlobals = 0x02042f88;
constexpr u32 kHandlerTablePool = 0x020435c4;
constexpr u32 kOrderTemplatePool = 0x02043764, kOrderItemsPool = 0x02043768;
constexpr u32 kNoticeTemplatePool = 0x020437b4, kNoticeFlagsPool = 0x020437bc, kNoticeTextPool = 0x020437c0;
constexpr u32 kKindHalfPool = 0x020439ec, kKindTemplatePool = 0x020439f0, kKindFlagsPool = 0x020439f4,
              kKindItemDrawPool = 0x020439f8;
constexpr u32 kStates = 7;
constexpr u32 kOrderMenuFlags = 19, kOrderMenuWord = 10, kKindMenuWord = 9;
constexpr u32 kOrderKeep = 8;
constexpr u32 kKindParamsWord12 = 16;
constexpr u32 kWindowIdle = 3;
constexpr u32 kStateOrder = 0, kStateNoticeOpen = 1, kStateNoticeWait = 2, kStateNoticeClose = 3, kStateKindOpen = 4,
              kStateKindWait = 5, kStateResume = 6;

u32 Globals(u32* r) { return fen::Ld32(r, kGlobals); }
u32 Work(u32* r) { return fen::Ld32(r, Globals(r) + kG01Work); }
} // namespace

// Runs the handler of the current sub-screen state from the game's table.
FEN_FUNC(G01StateStep) {
    FEN_CYCLES(8);
    fen::Push(r, kLr);
    r[fen::SP] -= 4 * kStates + 4;
    r[1] = fen::Ld32(r, kHandlerTablePool);
    for (u32 i = 0; i < kStates; i++) fen::St32(r, r[fen::SP] + 4 * i, fen::Ld32(r, r[1] + 4 * i));
    FEN_CYCLES(2 * kStates);
    r[0] = fen::Ld32(r, Work(r) + kWorkState);
    if (r[0] < kStates) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, r[fen::SP] + 4 * r[0]);
        FEN_CALL_ADDRESS(r[0]);
    }
    FEN_CYCLES(2);
    r[fen::SP] += 4 * kStates + 4;
    FEN_POP_RETURN(0);
}

// State 0: the order menu; a chosen order rebuilds the list.
FEN_FUNC(G01StateOrderMenu) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = Work(r);
    r[0] = fen::LdS8(r, r[4] + kWorkOrderMenu);
    if (r[0] == kNoWindowWord) {
        FEN_CYCLES(6);
        fen::OutArg(r, 0, kOrderMenuWord);
        r[0] = fen::Ld32(r, kOrderTemplatePool), r[1] = kOrderMenuFlags, r[2] = 0,
        r[3] = fen::Ld32(r, kOrderItemsPool);
        FEN_CALL(MenuBCreate);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kWorkOrderMenu, r[0]);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4ToR6);
    }
    FEN_CALL(MenuBIsOpen);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4ToR6);
    }
    FEN_CYCLES(2);
    r[0] = fen::LdS8(r, r[4] + kWorkOrderMenu);
    FEN_CALL(MenuBSelectedItem);
    FEN_CYCLES(2);
    r[5] = r[0];
    r[0] = fen::LdS8(r, r[4] + kWorkOrderMenu);
    FEN_CALL(MenuBClose);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kWorkOrderMenu, kNoWindow);
    if (r[5] == kOrderKeep) {
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kWorkState, kStateOrder);
        r[0] = fen::LdS8(r, r[4] + kWorkListWindow);
        FEN_CALL_NTH(MenuDReset, 1);
    } else {
        FEN_CYCLES(2);
        r[0] = r[5], r[1] = 0;
        FEN_CALL(G01ListBuild);
        FEN_CYCLES(2);
        r[6] = r[0];
        if (r[6] == 0xFFFFFFFF) {
            FEN_CYCLES(3);
            r[0] = fen::LdS8(r, r[4] + kWorkPanelH);
            if (r[0] != kNoWindowWord) {
                FEN_CALL_NTH(WindowHide, 1);
                FEN_CYCLES(2);
            }
            r[0] = fen::LdS8(r, r[4] + kWorkPanelH2);
            if (r[0] != kNoWindowWord) {
                FEN_CALL_NTH(WindowHide, 2);
                FEN_CYCLES(2);
            }
            r[0] = fen::LdS8(r, r[4] + kWorkListWindow);
            FEN_CALL_NTH(WindowHide, 3);
            FEN_CYCLES(2);
            fen::St32(r, r[4] + kWorkState, kStateNoticeOpen);
        } else {
            FEN_CYCLES(4);
            fen::St16(r, r[4] + kWorkCount, r[6]);
            r[0] = fen::LdS8(r, r[4] + kWorkListWindow);
            r[1] = fen::LdS16(r, r[4] + kWorkCount);
            FEN_CALL(MenuDSetCount);
            FEN_CYCLES(2);
            if (r[5] == kOrderByKind) {
                fen::St32(r, r[4] + kWorkState, kStateKindOpen);
            } else {
                FEN_CYCLES(3);
                fen::St32(r, r[4] + kWorkState, kStateOrder);
                r[0] = fen::LdS8(r, r[4] + kWorkListWindow);
                FEN_CALL_NTH(MenuDReset, 2);
            }
        }
    }
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR6);
}

// State 1: opens the notice box and prints its text.
FEN_FUNC(G01StateNoticeOpen) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r);
    r[0] = fen::Ld32(r, kNoticeTemplatePool);
    FEN_CALL(TextBoxCreate);
    FEN_CYCLES(5);
    fen::St8(r, r[4] + kWorkNotice, r[0]);
    r[0] = fen::LdS8(r, r[4] + kWorkNotice);
    r[1] = fen::Ld32(r, kNoticeFlagsPool), r[2] = fen::Ld32(r, kNoticeTextPool), r[3] = 0;
    FEN_CALL(TextBoxPrintId);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kWorkState, kStateNoticeWait);
    FEN_POP_RETURN(kR4);
}

// State 2: once the notice is printed, lists every slot again.
FEN_FUNC(G01StateNoticeWait) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r);
    r[0] = fen::LdS8(r, r[4] + kWorkNotice);
    FEN_CALL(TextBoxBusy);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(2);
    r[0] = kOrderAll, r[1] = 1;
    FEN_CALL(G01ListBuild);
    FEN_CYCLES(4);
    fen::St16(r, r[4] + kWorkCount, r[0]);
    r[0] = fen::LdS8(r, r[4] + kWorkListWindow);
    r[1] = fen::LdS16(r, r[4] + kWorkCount);
    FEN_CALL(MenuDSetCount);
    FEN_CYCLES(2);
    r[0] = fen::LdS8(r, r[4] + kWorkNotice);
    FEN_CALL(TextBoxStepA);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kWorkState, kStateNoticeClose);
    FEN_POP_RETURN(kR4);
}

// State 3: closes the notice and brings the panels and the list back.
FEN_FUNC(G01StateNoticeClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = Work(r);
    r[0] = fen::LdS8(r, r[4] + kWorkNotice);
    if (r[0] == kNoWindowWord) FEN_POP_RETURN(kR4ToR6);
    FEN_CALL(TextBoxClose);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kWorkNotice, kNoWindow);
    constexpr u32 kWindows[3] = {kWorkPanelH, kWorkPanelH2, kWorkListWindow};
    for (r[5] = 0; r[5] < 3; r[5]++) {
        FEN_CYCLES(3);
        r[6] = fen::LdS8(r, r[4] + kWindows[r[5]]);
        if (r[5] < 2 && r[6] == kNoWindowWord) continue;
        r[0] = r[6];
        FEN_CALL(WindowSlotByteGet);
        FEN_CYCLES(2);
        if (r[0] == kWindowIdle) {
            r[0] = r[6];
            FEN_CALL(WindowOpenVeneer);
            FEN_CYCLES(2);
        }
    }
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, r[4] + kWorkListWindow);
    FEN_CALL(MenuDReset);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kWorkState, kStateOrder);
    FEN_POP_RETURN(kR4ToR6);
}

// State 4: fetches the kind list and opens the kind menu.
FEN_FUNC(G01StateKindMenuOpen) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[fen::SP] -= 8;
    r[4] = Work(r);
    r[0] = r[4] + kWorkKinds;
    FEN_CALL(CountPtrPairClear);
    FEN_CYCLES(3);
    r[0] = r[4] + kWorkKinds, r[1] = 0;
    FEN_CALL(CallTableAEntry1);
    // Only two fields are set: the rest of the record is cleared so that the
    // menu finds no stale routine in it.
    FEN_CYCLES(4 + kParamsBytes / 4);
    r[5] = r[4] + kWorkKindParams;
    for (u32 i = 0; i < kParamsBytes; i += 4) fen::St32(r, r[5] + i, 0);
    fen::St16(r, r[5] + kParamsHalf8, fen::Ld32(r, kKindHalfPool));
    fen::St32(r, r[5] + kParamsWord12, kKindParamsWord12);
    FEN_CYCLES(8);
    fen::OutArg(r, 0, fen::LdS16(r, r[4] + kWorkKinds));
    fen::OutArg(r, 1, kKindMenuWord);
    r[0] = fen::Ld32(r, kKindTemplatePool), r[1] = fen::Ld32(r, kKindFlagsPool), r[2] = r[5];
    r[3] = fen::Ld32(r, kKindItemDrawPool);
    FEN_CALL(MenuCCreate);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kWorkKindMenu, r[0]);
    fen::St32(r, r[4] + kWorkState, kStateKindWait);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR5);
}

// State 5: takes the chosen kind and narrows the list to it.
FEN_FUNC(G01StateKindMenuWait) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR8 | kLr);
    r[4] = Work(r);
    r[0] = fen::LdS8(r, r[4] + kWorkKindMenu);
    FEN_CALL(MenuCIsOpen);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_POP_RETURN(kR4ToR8);
    FEN_CYCLES(2);
    r[0] = fen::LdS8(r, r[4] + kWorkKindMenu);
    FEN_CALL(MenuCSelectedIndex);
    FEN_CYCLES(2);
    r[5] = fen::Sext16(r[0]);
    r[0] = fen::LdS8(r, r[4] + kWorkKindMenu);
    FEN_CALL(MenuCSelectedItem);
    FEN_CYCLES(2);
    r[6] = fen::Sext16(r[0]);
    r[0] = fen::LdS8(r, r[4] + kWorkKindMenu);
    FEN_CALL(MenuCClose);
    FEN_CYCLES(5);
    fen::St8(r, r[4] + kWorkKindMenu, kNoWindow);
    r[7] = fen::LdS16(r, fen::Ld32(r, r[4] + kWorkKinds + 4) + 2 * r[5]); // the kind
    r[0] = r[4] + kWorkKinds;
    FEN_CALL(CountPtrPairFree);
    FEN_CYCLES(3);
    r[8] = Globals(r);
    if (r[6] == 0xFFFFFFFF) {
        FEN_CYCLES(2);
        fen::St16(r, r[8] + kG01Kind, 0);
        fen::St32(r, r[4] + kWorkState, kStateResume);
        FEN_POP_RETURN(kR4ToR8);
    }
    r[0] = r[7];
    FEN_CALL(G01ListBuildKind);
    FEN_CYCLES(3);
    if (S(r[0]) < 1) {
        FEN_CYCLES(3);
        fen::St16(r, r[8] + kG01Kind, 0);
        r[0] = fen::LdS8(r, r[4] + kWorkPanelH);
        if (r[0] != kNoWindowWord) {
            FEN_CALL_NTH(WindowHide, 1);
            FEN_CYCLES(2);
        }
        r[0] = fen::LdS8(r, r[4] + kWorkPanelH2);
        if (r[0] != kNoWindowWord) {
            FEN_CALL_NTH(WindowHide, 2);
            FEN_CYCLES(2);
        }
        r[0] = fen::LdS8(r, r[4] + kWorkListWindow);
        FEN_CALL_NTH(WindowHide, 3);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kWorkState, kStateNoticeOpen);
    } else {
        FEN_CYCLES(5);
        fen::St16(r, r[8] + kG01Kind, r[7]);
        fen::St16(r, r[4] + kWorkCount, r[0]);
        r[0] = fen::LdS8(r, r[4] + kWorkListWindow);
        r[1] = fen::LdS16(r, r[4] + kWorkCount);
        FEN_CALL(MenuDSetCount);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kWorkState, kStateResume);
    }
    FEN_POP_RETURN(kR4ToR8);
}

// State 6: the list runs again.
FEN_FUNC(G01StateResume) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r);
    r[0] = fen::LdS8(r, r[4] + kWorkListWindow);
    FEN_CALL(MenuDReset);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kWorkState, kStateOrder);
    FEN_POP_RETURN(kR4);
}

// The kind menu's item-draw routine: the name of the kind at an index, or 0.
FEN_FUNC(G01KindItemDraw) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[2] = Work(r);
    if (S(r[1]) < 0 || S(r[1]) >= S(fen::LdS16(r, r[2] + kWorkKinds))) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(4);
    r[1] = fen::LdS16(r, fen::Ld32(r, r[2] + kWorkKinds + 4) + 2 * r[1]);
    r[0] = r[4];
    FEN_CALL(KindNameCopy);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}
