// Three small screens of overlay 1, each a process: a list screen of 72
// counters in a paged menu, and two menu screens (kinds B and A) whose choice
// hands over to another process or notifies overlay 0.
#include "game/main/text/records.h"
#include "game/overlays/ov01/layout.h"

using namespace ov01;

namespace {
using text::kParamBlockSize;
// Ov1ListGlobal: the chosen item and the work block; through each routine's literal word.
constexpr u32 kListStartPool = 0x02333754, kListExitPool = 0x02333790, kListUpdatePool = 0x02333828;
constexpr u32 kLgChosen = 0, kLgWork = 4;
// Ov1ListWork (588 bytes): the menu, its state, a text parameter block and 72 words.
constexpr u32 kListWorkBytes = 588, kLwMenu = 0, kLwState = 4, kLwParams = 220, kLwWords = 300, kListItems = 72;
constexpr u32 kListPageRows = 8, kListMenuWord = 16;

// Ov1SubMenuGlobal: the chosen value and the 8-byte work block (menu, state).
constexpr u32 kSgChosen = 0, kSgMenuWork = 4;
constexpr u32 kSubWorkBytes = 8, kSmMenu = 0, kSmState = 4;
constexpr u32 kSubBStartPool = 0x023339EC, kSubBExitPool = 0x02333A30, kSubBUpdatePool = 0x02333BC8;
constexpr u32 kSubAStartPool = 0x02333C70, kSubAExitPool = 0x02333CB4, kSubAUpdatePool = 0x02333E48;
constexpr u32 kSubMenuOption = 19, kSubBCount = 11;

constexpr u32 kBlockBytes = 152, kBlockWord132 = 132, kBlockWord136 = 136;
using text::kParamValues;
constexpr u32 kMenuRecordBytes = 104;

u32 Global(u32* r, u32 pool) { return fen::Ld32(r, pool); }

// Allocates the 8-byte work block of a menu screen into its record (r4 = record).
fen::Flow SubMenuAlloc(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    r[0] = kSubWorkBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kSgMenuWork, r[0]);
    r[5] = r[0];
    return fen::Flow::Next;
}

// The stored menu and state of a menu screen after its menu is open (r0 = menu id).
fen::Flow SubMenuOpened(u32* r) {
    fen::St8(r, r[5] + kSmMenu, r[0]);
    fen::St32(r, r[5] + kSmState, 0);
    fen::St32(r, r[4] + kSgChosen, 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// The process parameter block on the stack (SP), with the screen's word.
void BuildBlock(u32* r, u32 wordPool) {
    fen::St32(r, r[fen::SP] + kBlockWord132, fen::Ld32(r, wordPool));
    fen::St32(r, r[fen::SP] + kBlockWord136, 0);
}

fen::Flow Notify(fen::Frame& f, u32* r, u32 code, u32 nth) {
    r[0] = code;
    FEN_CALL_OVERLAY_NTH(Ovl0GameCall23, nth);
    return fen::Flow::Next;
}

// ProcParamSetDefault(3, 0x100, block).
fen::Flow DefaultProcess(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(4);
    r[0] = 3;
    r[1] = 0x100;
    r[2] = r[fen::SP];
    FEN_CALL_NTH(ProcParamSetDefault, nth);
    return fen::Flow::Next;
}
} // namespace

FEN_FUNC(Ov1ListStart) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8 + kMenuRecordBytes;
    r[4] = Global(r, kListStartPool);
    r[0] = kListWorkBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(3);
    r[5] = r[0];
    fen::St32(r, r[4] + kLgWork, r[5]);
    FEN_CALL(TallyRecount);
    for (u32 i = 0; i < kListItems; i++) {
        FEN_CYCLES(2);
        fen::St32(r, r[5] + kLwWords + 4 * i, 0);
    }
    r[0] = r[5] + kLwParams;
    FEN_CALL(ParamBlockInit);
    FEN_CYCLES(14);
    fen::St32(r, r[5] + kLwState, 0);
    fen::St8(r, r[4] + kLgChosen, 0);
    r[2] = r[fen::SP] + 8;
    fen::St16(r, r[2] + kMpHalf, fen::Ld32(r, 0x02333758));
    fen::St32(r, r[2] + kMpWord, kListMenuWord);
    fen::OutArg(r, 0, kListItems);
    fen::OutArg(r, 1, kListPageRows);
    r[0] = fen::Ld32(r, 0x0233375C);
    r[1] = fen::Ld32(r, 0x02333760);
    r[3] = fen::Ld32(r, 0x02333764);
    FEN_CALL(MenuCCreate);
    FEN_CYCLES(3);
    fen::St8(r, r[5] + kLwMenu, r[0]);
    r[0] = 1;
    r[fen::SP] += 8 + kMenuRecordBytes;
    FEN_POP_RETURN(kR4 | kR5);
}

// The update routine closed the menu already: only the block goes.
FEN_FUNC(Ov1ListExit) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Global(r, kListExitPool);
    r[0] = fen::Ld32(r, r[4] + kLgWork);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kLgWork, 0);
    FEN_POP_RETURN(kR4);
}

// Waits for the choice, then returns to the main menu at its list entry.
FEN_FUNC(Ov1ListUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = Global(r, kListUpdatePool);
    r[5] = fen::Ld32(r, r[4] + kLgWork);
    u32 state = fen::Ld32(r, r[5] + kLwState);
    if (state == 0) {
        r[0] = fen::Sext8(fen::Ld8(r, r[5] + kLwMenu));
        FEN_CALL(MenuCIsOpen);
        FEN_CYCLES(3);
        if (r[0] != 0) {
            r[0] = kProcContinue;
            FEN_POP_RETURN(kR4 | kR5);
        }
        r[0] = fen::Sext8(fen::Ld8(r, r[5] + kLwMenu));
        FEN_CALL(MenuCSelectedItem);
        FEN_CYCLES(3);
        fen::St8(r, r[4] + kLgChosen, r[0]);
        fen::St32(r, r[5] + kLwState, 2);
    } else if (state == 2) {
        r[0] = fen::Sext8(fen::Ld8(r, r[5] + kLwMenu));
        FEN_CALL(MenuCClose);
        FEN_CYCLES(3);
        fen::St32(r, r[5] + kLwState, 3);
        r[0] = 2;
        FEN_CALL(Ov1SeqRequest);
        r[0] = kProcEnd;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = kProcContinue;
    FEN_POP_RETURN(kR4 | kR5);
}

// The list menu's item text: the counter of items 0 to 12 in the item's own
// text, or the locked text while the item's bit is clear.
FEN_FUNC(Ov1ListItemText) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8 + kParamBlockSize;
    r[4] = r[0];
    r[5] = r[1];
    fen::St32(r, r[fen::SP] + 8 + kParamValues, 0);
    r[0] = r[5] & 0xFF;
    r[1] = 0;
    FEN_CALL(FlagBitTest);
    FEN_CYCLES(3);
    r[6] = r[0] != 0 ? ((r[5] + 0x3FEB) & 0xFFFF) : fen::Ld32(r, 0x02333964);
    bool counted = true;
    switch (r[5]) {
    case 0: FEN_CALL(TallyGet44); break;
    case 1: FEN_CALL(TallyGet48); break;
    case 2: FEN_CALL(TallyGet52); break;
    case 3: FEN_CALL(TallyBits432Count); break;
    case 4: FEN_CALL(TallyGet16); break;
    case 5: FEN_CALL(TallyGet36); break;
    case 6: FEN_CALL(TallyGet20); break;
    case 7: FEN_CALL(TallyGet24); break;
    case 8: FEN_CALL(TallyGet28); break;
    case 9: FEN_CALL(TallyGet40); break;
    case 10: FEN_CALL(TallyGet56); break;
    case 11: FEN_CALL(TallyGet60); break;
    case 12: FEN_CALL(TallyGet64); break;
    default: counted = false; break;
    }
    FEN_CYCLES(8);
    if (counted) fen::St32(r, r[fen::SP] + 8 + kParamValues, r[0]);
    fen::OutArg(r, 0, r[fen::SP] + 8);
    r[0] = r[4];
    r[1] = 1024;
    r[2] = r[6];
    r[3] = fen::Ld32(r, 0x02333968);
    FEN_CALL(TextFormatById);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[fen::SP] += 8 + kParamBlockSize;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(Ov1SubMenuBStart) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = Global(r, kSubBStartPool);
    FEN_DO(SubMenuAlloc(f, r));
    FEN_CYCLES(6);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, kSubBCount);
    r[0] = fen::Ld32(r, 0x023339F4);
    r[1] = kSubMenuOption;
    r[2] = 0;
    r[3] = fen::Ld32(r, 0x023339F0);
    FEN_CALL(MenuBCreate);
    FEN_CYCLES(4);
    r[fen::SP] += 8;
    return SubMenuOpened(r);
}

FEN_FUNC(Ov1SubMenuBExit) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Global(r, kSubBExitPool);
    r[1] = fen::Ld32(r, r[4] + kSgMenuWork);
    if (r[1] == 0) FEN_POP_RETURN(kR4);
    r[0] = fen::Sext8(fen::Ld8(r, r[1] + kSmMenu));
    FEN_CALL(MenuBClose);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4] + kSgMenuWork);
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kSgMenuWork, 0);
    FEN_POP_RETURN(kR4);
}

// Waits for the kind B menu's choice and hands over by it.
FEN_FUNC(Ov1SubMenuBUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kBlockBytes;
    r[4] = Global(r, kSubBUpdatePool);
    r[5] = fen::Ld32(r, r[4] + kSgMenuWork);
    auto done = [&](u32 result) -> fen::Flow {
        r[0] = result;
        r[fen::SP] += kBlockBytes;
        FEN_POP_RETURN(kR4 | kR5);
    };
    const u32 state = fen::Ld32(r, r[5] + kSmState);
    if (state == 0) {
        r[0] = fen::Sext8(fen::Ld8(r, r[5] + kSmMenu));
        FEN_CALL(MenuBResult);
        FEN_CYCLES(2);
        if (r[0] == 0) fen::St32(r, r[5] + kSmState, 1);
        return done(kProcContinue);
    }
    if (state == 1) {
        r[0] = fen::Sext8(fen::Ld8(r, r[5] + kSmMenu));
        FEN_CALL(MenuBIsOpen);
        FEN_CYCLES(2);
        if (r[0] != 0) return done(kProcContinue);
        r[0] = fen::Sext8(fen::Ld8(r, r[5] + kSmMenu));
        FEN_CALL(MenuBSelectedItem);
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kSgChosen, r[0]);
        fen::St32(r, r[5] + kSmState, 2);
        return done(kProcContinue);
    }
    if (state != 2) return done(kProcContinue);
    FEN_CYCLES(6);
    BuildBlock(r, 0x02333BCC);
    fen::St32(r, r[5] + kSmState, 3);
    const u32 c = fen::Ld32(r, r[4] + kSgChosen);
    switch (c) {
    case 1:
        r[0] = 22;
        FEN_CALL(Ov1SeqRequest);
        break;
    case 2: FEN_DO(Notify(f, r, 15, 1)); break;
    case 3: FEN_DO(Notify(f, r, 14, 2)); break;
    case 4: FEN_DO(Notify(f, r, 17, 3)); break;
    case 5: FEN_DO(Notify(f, r, 16, 4)); break;
    case 6: FEN_DO(Notify(f, r, 18, 5)); break;
    case 7: FEN_DO(Notify(f, r, 19, 6)); break;
    case 8: FEN_CALL(Ov1HandoverE); break;
    case 9: FEN_DO(Notify(f, r, 3, 7)); break;
    case 10: FEN_CALL_AT_NTH(0x022BE0B4, 1); break;
    case 11:
        r[0] = 0x100;
        r[1] = r[fen::SP];
        FEN_CALL(ByteListDlgARequest);
        break;
    case 12:
        r[0] = 0x100;
        r[1] = r[fen::SP];
        FEN_CALL(ByteListDlgBRequest);
        break;
    case 13: FEN_DO(Notify(f, r, 20, 8)); break;
    default: break; // 0 and above 13
    }
    return done(kProcEnd);
}

FEN_FUNC(Ov1SubMenuAStart) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = Global(r, kSubAStartPool);
    FEN_DO(SubMenuAlloc(f, r));
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, 0x02333C78);
    r[1] = kSubMenuOption;
    r[2] = 0;
    r[3] = fen::Ld32(r, 0x02333C74);
    FEN_CALL(MenuAOpenTextIds);
    FEN_CYCLES(4);
    return SubMenuOpened(r);
}

FEN_FUNC(Ov1SubMenuAExit) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Global(r, kSubAExitPool);
    r[1] = fen::Ld32(r, r[4] + kSgMenuWork);
    if (r[1] == 0) FEN_POP_RETURN(kR4);
    r[0] = fen::Sext8(fen::Ld8(r, r[1] + kSmMenu));
    FEN_CALL(MenuAClose);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4] + kSgMenuWork);
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kSgMenuWork, 0);
    FEN_POP_RETURN(kR4);
}

// Waits for the kind A menu's choice and hands over by it.
FEN_FUNC(Ov1SubMenuAUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kBlockBytes;
    r[4] = Global(r, kSubAUpdatePool);
    r[5] = fen::Ld32(r, r[4] + kSgMenuWork);
    auto done = [&](u32 result) -> fen::Flow {
        r[0] = result;
        r[fen::SP] += kBlockBytes;
        FEN_POP_RETURN(kR4 | kR5);
    };
    const u32 state = fen::Ld32(r, r[5] + kSmState);
    if (state == 0) {
        r[0] = fen::Sext8(fen::Ld8(r, r[5] + kSmMenu));
        FEN_CALL(MenuAResult);
        FEN_CYCLES(2);
        if (r[0] == 0) fen::St32(r, r[5] + kSmState, 1);
        return done(kProcContinue);
    }
    if (state == 1) {
        r[0] = fen::Sext8(fen::Ld8(r, r[5] + kSmMenu));
        FEN_CALL(MenuAIsOpen);
        FEN_CYCLES(2);
        if (r[0] != 0) return done(kProcContinue);
        r[0] = fen::Sext8(fen::Ld8(r, r[5] + kSmMenu));
        FEN_CALL(MenuASelectedItem);
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kSgChosen, r[0]);
        fen::St32(r, r[5] + kSmState, 2);
        return done(kProcContinue);
    }
    if (state != 2) return done(kProcContinue);
    FEN_CYCLES(6);
    BuildBlock(r, 0x02333E4C);
    fen::St32(r, r[5] + kSmState, 3);
    switch (fen::Ld32(r, r[4] + kSgChosen)) {
    case 1:
        FEN_CALL(GameResetB);
        FEN_DO(DefaultProcess(f, r, 1));
        break;
    case 2:
        FEN_CALL(GameResetC);
        FEN_DO(DefaultProcess(f, r, 2));
        break;
    case 3:
        FEN_CALL(GameResetC_at_020485EC);
        FEN_CYCLES(4);
        r[0] = 3;
        r[1] = 28;
        r[2] = 0;
        FEN_CALL(GameVarUpdatePair);
        for (u32 i = 0; i < 3; i++) {
            FEN_CYCLES(5);
            r[0] = 2;
            r[1] = 6;
            r[2] = 1;
            r[3] = 10;
            FEN_CALL(StateEntryCreate);
        }
        FEN_DO(DefaultProcess(f, r, 3));
        break;
    case 5:
    case 6:
        r[0] = fen::Ld32(r, r[4] + kSgChosen) == 5 ? 0 : 1;
        r[1] = 0x100;
        r[2] = r[fen::SP];
        FEN_CALL(BackupToolRequest);
        break;
    case 7:
        r[0] = 0;
        FEN_CALL(Ov1SeqRequest);
        break;
    default: FEN_DO(DefaultProcess(f, r, 4)); break; // 0, 4 and above 7
    }
    return done(kProcEnd);
}
