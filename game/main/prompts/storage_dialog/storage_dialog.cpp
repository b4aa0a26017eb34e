// The storage withdraw dialog: questions in a text box and two kinds of menu,
// the storage list to pick a slot, a detail window, a confirmation, and the
// entry taken out of the storage with its two values handed back.
#include "game/main/prompts/layout.h"
#include "game/main/text/records.h"

using namespace prompts;

namespace {
using text::kParamBlockSize;
// The dialog block's global word through each routine's own literal word.
constexpr u32 kBlockOpen = 0x020454dc, kBlockEnter = 0x02045a1c, kBlockReenter = 0x02045f90, kBlockClose = 0x02046024,
              kBlockUpdate = 0x020465d8, kBlockMenuClose = 0x02046620, kBlockTextBox = 0x02046658;
// The state-entry literals; the re-entry runs the same actions and has no
// words of its own given, so both read these.
constexpr u32 kText0Pool = 0x02045a20, kText1Pool = 0x02045a24, kQuestionItemPool = 0x02045a28,
              kEntryFormatPool = 0x02045a2c, kQuestionTextPool = 0x02045a30, kMenuTemplatePool = 0x02045a34,
              kQuestionFlagsPool = 0x02045a38, kConfirmFlagsPool = 0x02045a3c, kConfirmItemsPool = 0x02045a40,
              kDetailWordPool = 0x02045a44, kDetailTitlePool = 0x02045a48, kDetailTemplatePool = 0x02045a4c,
              kText6Pool = 0x02045a50, kOptionsTemplatePool = 0x02045a54, kOptionsItemsPool = 0x02045a58;
constexpr u32 kPrintFlags = 8, kPrintFlagsFirst = 24;
constexpr u32 kTextFirst = 720, kTextEntry = 721, kDetailTextBase = 10705;
constexpr u32 kOptionsFlags = 19;
constexpr u32 kPartnerTextOffset = 188;
constexpr u32 kListMode = 2, kListParam = 8;
constexpr u32 kKeyConfirm = 0x0008;
constexpr u32 kItemTextBytes = 256;
// TextParamBlock words the dialog writes.
constexpr u32 kArg16 = 16, kArg24 = 24, kArg36 = 36, kArg40 = 40, kArg56 = 56, kArg64 = 64, kArg76 = 76;
constexpr u32 kResultRunning = 1;
} // namespace

// Allocates and sets up the dialog; enters its first state.
FEN_FUNC(StorageDlgOpen) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0], r[5] = r[1];
    r[6] = fen::Ld32(r, kBlockOpen);
    if (fen::Ld32(r, r[6]) == 0) {
        FEN_CYCLES(3);
        r[0] = kDlgBytes, r[1] = kWorkHeapKind;
        FEN_CALL(MemAlloc);
        FEN_CYCLES(2);
        fen::St32(r, r[6], r[0]);
    }
    FEN_CALL(G01SubAlloc1000);
    FEN_CYCLES(2);
    FEN_CALL(Counter9Init);
    FEN_CYCLES(6);
    r[6] = fen::Ld32(r, r[6]);
    fen::St8(r, r[6] + kDlgFlag, r[5]);
    fen::St16(r, r[6] + kDlgValue, 0);
    fen::St32(r, r[6] + kDlgPartner, 0);
    r[0] = r[6] + kDlgParams;
    FEN_CALL(ParamBlockInit);
    FEN_CYCLES(16);
    fen::St32(r, r[6] + kDlgParams + kArg76, 0);
    fen::St32(r, r[6] + kDlgParams, 0);
    fen::St32(r, r[6] + kDlgOuter, 0);
    fen::St8(r, r[6] + kDlgTextBox, kNoWindow);
    fen::St8(r, r[6] + kDlgMenu, kNoWindow);
    fen::St8(r, r[6] + kDlgList, kNoWindow);
    fen::St8(r, r[6] + kDlgDetail, kNoWindow);
    for (u32 i = 0; i < 6; i += 2) fen::St16(r, r[6] + kDlgDesc + i, fen::Ld16(r, r[4] + i));
    fen::St32(r, r[6] + kDlgResult, 0);
    r[0] = r[5] == 0 ? 19 : 0;
    FEN_CALL(StorageDlgEnter);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4ToR6);
}

// Stores a new state and performs its entry actions.
FEN_FUNC(StorageDlgEnter) {
    FEN_CYCLES(5);
    fen::St32(r, fen::Ld32(r, fen::Ld32(r, kBlockEnter)) + kDlgState, r[0]);
    // The rest of this routine is the re-entry's body, entered with the same
    // registers and return.
    FEN_TAIL(StorageDlgReenter);
}

// Performs the entry actions of the state already stored.
FEN_FUNC(StorageDlgReenter) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR5 | kLr);
    r[fen::SP] -= 16 + kParamBlockSize;               // outgoing words, a local record, a parameter block
    const u32 local = r[fen::SP] + 16, block = local; // never both in one state
    r[4] = fen::Ld32(r, fen::Ld32(r, kBlockReenter));
    r[5] = fen::Ld32(r, r[4] + kDlgState);
    switch (r[5]) {
    case 0:
    case 1:
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kDlgNext, 2);
        FEN_CALL_NTH(StorageDlgTextBoxOpen, 1);
        FEN_CYCLES(2);
        if (r[5] == 1) {
            r[0] = fen::LdS8(r, r[4] + kDlgTextBox);
            FEN_CALL_NTH(TextBoxStepC, 1);
            FEN_CYCLES(2);
        }
        r[0] = fen::LdS8(r, r[4] + kDlgTextBox), r[1] = kPrintFlags;
        r[2] = fen::Ld32(r, r[5] == 0 ? kText0Pool : kText1Pool), r[3] = r[4] + kDlgParams;
        FEN_CALL_NTH(TextBoxPrintId, 1);
        break;
    case 2:
        FEN_CYCLES(4);
        r[0] = r[4] + kDlgItems, r[1] = fen::Ld32(r, kQuestionItemPool);
        FEN_CALL(TextCopyByIdVeneer);
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kDlgItems + kItemTextBytes, 2);
        r[0] = block;
        FEN_CALL(ParamBlockInit);
        FEN_CYCLES(3);
        r[0] = r[4] + kDlgText, r[1] = r[4] + kDlgDesc, r[2] = fen::Ld32(r, kEntryFormatPool);
        FEN_CALL_NTH(GameRecFormatNameA, 1);
        FEN_CYCLES(10);
        fen::St32(r, block + kArg16, fen::LdS16(r, r[4] + kDlgDesc + 4) | 0x10000);
        fen::St32(r, block + kArg36, fen::Ld16(r, r[4] + kDlgDesc + 2));
        fen::St32(r, block + kArg40, fen::Ld8(r, r[4] + kDlgDesc));
        fen::OutArg(r, 0, block);
        r[0] = r[4] + kDlgItems + kDlgItemBytes, r[1] = kItemTextBytes, r[2] = fen::Ld32(r, kQuestionTextPool),
        r[3] = 0;
        FEN_CALL(TextFormatById);
        FEN_CYCLES(8);
        fen::St32(r, r[4] + kDlgItems + kDlgItemBytes + kItemTextBytes, 3);
        fen::St8(r, r[4] + kDlgItems + 2 * kDlgItemBytes, 0);
        fen::St32(r, r[4] + kDlgItems + 2 * kDlgItemBytes + kItemTextBytes, 1);
        fen::OutArg(r, 0, 3);
        r[0] = fen::Ld32(r, kMenuTemplatePool), r[1] = fen::Ld32(r, kQuestionFlagsPool), r[2] = 0,
        r[3] = r[4] + kDlgItems;
        FEN_CALL(MenuBCreateEx);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kDlgMenu, r[0]);
        break;
    case 6:
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kDlgParams + kArg64, r[4] + kDlgText);
        fen::St32(r, r[4] + kDlgNext, 7);
        FEN_CALL_NTH(StorageDlgTextBoxOpen, 2);
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[4] + kDlgTextBox);
        FEN_CALL_NTH(TextBoxStepC, 2);
        FEN_CYCLES(4);
        r[0] = fen::LdS8(r, r[4] + kDlgTextBox), r[1] = kPrintFlags, r[2] = fen::Ld32(r, kText6Pool);
        r[3] = r[4] + kDlgParams;
        FEN_CALL_NTH(TextBoxPrintId, 2);
        break;
    case 7:
    case 17:
        FEN_CYCLES(6);
        fen::St32(r, local, 3);
        fen::OutArg(r, 0, 2);
        r[0] = fen::Ld32(r, kMenuTemplatePool), r[1] = fen::Ld32(r, kConfirmFlagsPool), r[2] = local;
        r[3] = fen::Ld32(r, kConfirmItemsPool);
        FEN_CALL_NTH(MenuBCreate, 1);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kDlgMenu, r[0]);
        break;
    case 8:
        FEN_CYCLES(3);
        r[0] = fen::LdS16(r, r[4] + kDlgSlot);
        FEN_CALL_NTH(GameStoreGetId, 1);
        FEN_CYCLES(3);
        fen::St16(r, r[4] + kDlgValue, r[0]);
        r[0] = fen::LdS16(r, r[4] + kDlgSlot);
        FEN_CALL_NTH(GameStoreGetValue, 1);
        FEN_CYCLES(5);
        fen::St32(r, r[4] + kDlgPartner, r[0]);
        fen::St32(r, r[4] + kDlgParams + kArg16, fen::LdS16(r, r[4] + kDlgValue));
        fen::St32(r, r[4] + kDlgState, 3);
        FEN_CALL_NTH(StorageDlgReenter, 1);
        FEN_CYCLES(2);
        r[0] = fen::LdS16(r, r[4] + kDlgSlot);
        FEN_CALL(GameStoreRemoveAt);
        break;
    case 9:
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kDlgState, 4);
        FEN_CALL_NTH(StorageDlgReenter, 2);
        break;
    case 10:
    case 11:
        FEN_CYCLES(3);
        if (r[5] == 10) {
            r[0] = fen::LdS8(r, r[4] + kDlgTextBox);
            FEN_CALL(TextBoxClose);
            FEN_CYCLES(2);
            fen::St8(r, r[4] + kDlgTextBox, kNoWindow);
            FEN_CALL(HalfPairClear);
            FEN_CYCLES(2);
        }
        r[0] = kListMode, r[2] = kListParam;
        FEN_CALL(G01WorkCreate);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kDlgList, r[0]);
        break;
    case 14:
        FEN_CYCLES(5);
        fen::OutArg(r, 0, 3);
        r[0] = fen::Ld32(r, kOptionsTemplatePool), r[1] = kOptionsFlags, r[2] = 0,
        r[3] = fen::Ld32(r, kOptionsItemsPool);
        FEN_CALL_NTH(MenuBCreate, 2);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kDlgMenu, r[0]);
        break;
    case 15:
    case 16:
        FEN_CYCLES(3);
        if (r[5] == 16) fen::St32(r, r[4] + kDlgNext, 17);
        r[0] = fen::LdS16(r, r[4] + kDlgSlot);
        FEN_CALL_NTH(GameStoreGetId, 2);
        FEN_CYCLES(3);
        fen::St16(r, r[4] + kDlgValue, r[0]);
        r[0] = fen::LdS16(r, r[4] + kDlgSlot);
        FEN_CALL_NTH(GameStoreGetValue, 2);
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kDlgPartner, r[0]);
        if (r[5] == 15) {
            FEN_CYCLES(10);
            fen::St32(r, r[4] + kDlgParams + kArg16, fen::LdS16(r, r[4] + kDlgValue));
            fen::St32(r, r[4] + kDlgParams + kArg24, fen::Ld32(r, r[4] + kDlgPartner) + kPartnerTextOffset);
            fen::OutArg(r, 0, r[4] + kDlgParams);
            fen::OutArg(r, 1, (kDetailTextBase + fen::Ld16(r, r[4] + kDlgValue)) & 0xFFFF);
            fen::OutArg(r, 2, r[4] + kDlgParams);
            r[0] = fen::Ld32(r, kDetailTemplatePool), r[1] = fen::Ld32(r, kDetailWordPool), r[2] = 0;
            r[3] = fen::Ld32(r, kDetailTitlePool);
            FEN_CALL(WinKindECreate);
            FEN_CYCLES(2);
            fen::St8(r, r[4] + kDlgDetail, r[0]);
            break;
        }
        FEN_CYCLES(8);
        fen::St8(r, local + 0, 0);
        fen::St16(r, local + 2, fen::Ld32(r, r[4] + kDlgPartner));
        fen::St16(r, local + 4, fen::Ld16(r, r[4] + kDlgValue));
        r[0] = r[4] + kDlgText, r[1] = local, r[2] = fen::Ld32(r, kEntryFormatPool);
        FEN_CALL_NTH(GameRecFormatNameA, 2);
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kDlgParams + kArg56, r[4] + kDlgText);
        fen::St32(r, r[4] + kDlgParams + kArg16, fen::LdS16(r, r[4] + kDlgValue));
        FEN_CALL_NTH(StorageDlgTextBoxOpen, 3);
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[4] + kDlgTextBox);
        FEN_CALL_NTH(TextBoxStepC, 3);
        FEN_CYCLES(4);
        r[0] = fen::LdS8(r, r[4] + kDlgTextBox), r[1] = kPrintFlags, r[2] = kTextEntry, r[3] = r[4] + kDlgParams;
        FEN_CALL_NTH(TextBoxPrintId, 3);
        break;
    case 19:
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kDlgNext, 10);
        fen::St32(r, r[4] + kDlgState, 18);
        FEN_CALL_NTH(StorageDlgTextBoxOpen, 4);
        FEN_CYCLES(4);
        r[0] = fen::LdS8(r, r[4] + kDlgTextBox), r[1] = kPrintFlagsFirst, r[2] = kTextFirst, r[3] = r[4] + kDlgParams;
        FEN_CALL_NTH(TextBoxPrintId, 4);
        break;
    default: break; // 3, 4, 5, 12, 13, 18 and the rest: no actions
    }
    FEN_CYCLES(3);
    r[fen::SP] += 16 + kParamBlockSize;
    FEN_POP_RETURN(kR4ToR5);
}

// Hands back the withdrawn entry's two values and frees the dialog.
FEN_FUNC(StorageDlgClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = fen::Ld32(r, kBlockClose);
    r[5] = fen::Ld32(r, r[4]);
    if (r[5] == 0) {
        FEN_CYCLES(2);
        fen::St16(r, r[0] + 4, 0);
        FEN_POP_RETURN(kR4ToR5);
    }
    FEN_CYCLES(4);
    fen::St16(r, r[0] + 4, fen::LdS16(r, r[5] + kDlgValue));
    fen::St16(r, r[0] + 2, fen::Ld32(r, r[5] + kDlgPartner));
    FEN_CALL(G01SubFree);
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4ToR5);
}

// One frame of the dialog: 1 while open, the result once it has closed.
FEN_FUNC(StorageDlgUpdate) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= 8; // the key halfword
    r[4] = fen::Ld32(r, fen::Ld32(r, kBlockUpdate));
    r[0] = fen::Ld32(r, r[4] + kDlgOuter);
    if (r[0] == 0) {
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kDlgOuter, 1);
        r[0] = 1;
    } else if (r[0] == 2) {
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kDlgOuter, 3);
        r[0] = fen::LdS8(r, r[4] + kDlgTextBox);
        if (r[0] != kNoWindowWord) {
            FEN_CALL_NTH(TextBoxClose, 1);
            FEN_CYCLES(2);
            fen::St8(r, r[4] + kDlgTextBox, kNoWindow);
        }
        r[0] = 1;
    } else if (r[0] == 3) {
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, r[4] + kDlgResult);
    } else if (r[0] != 1) {
        r[0] = 1;
    } else {
        r[6] = kResultRunning;
        r[5] = fen::Ld32(r, r[4] + kDlgState);
        switch (r[5]) {
        case 2:
        case 7:
        case 17:
            FEN_CYCLES(3);
            r[0] = fen::LdS8(r, r[4] + kDlgMenu);
            FEN_CALL_NTH(MenuBSelectedItem, 1);
            FEN_CYCLES(3);
            if (r[0] != 1) fen::St32(r, r[4] + kDlgLastChoice, r[0]);
            if (r[0] == 2 || r[0] == 1 || r[0] == 3) {
                r[1] = r[0];
                fen::St32(r, r[fen::SP] + 4, r[0]);
                FEN_CALL_NTH(StorageDlgMenuClose, 1);
                FEN_CYCLES(4);
                r[1] = fen::Ld32(r, r[fen::SP] + 4);
                if (r[5] == 2)
                    r[0] = r[1] == 2 ? 19 : 6;
                else if (r[5] == 7)
                    r[0] = r[1] == 2 ? 9 : 0;
                else
                    r[0] = r[1] == 2 ? 8 : 19;
                FEN_CALL_NTH(StorageDlgEnter, 1);
            }
            break;
        case 3: r[6] = 2; break;
        case 4: r[6] = 4; break;
        case 5: r[6] = 3; break;
        case 10:
        case 11:
            FEN_CALL(G01MenuDSelection);
            FEN_CYCLES(2);
            r[5] = fen::Sext16(r[0]); // the slot
            FEN_CALL(G01MenuDIsOpen);
            FEN_CYCLES(2);
            if (r[0] == 0) {
                if (r[5] == 0xFFFFFFFF) {
                    FEN_CALL_NTH(G01WorkDestroy, 1);
                    FEN_CYCLES(5);
                    fen::St8(r, r[4] + kDlgList, kNoWindow);
                    fen::St32(r, r[4] + kDlgCountdown, 2);
                    fen::St32(r, r[4] + kDlgNext, 1);
                    r[0] = 12;
                    FEN_CALL_NTH(StorageDlgEnter, 2);
                } else {
                    FEN_CYCLES(3);
                    fen::St32(r, r[4] + kDlgSlot, r[5]);
                    r[0] = r[5];
                    FEN_CALL_NTH(G01PositionSetBySlot, 1);
                    FEN_CYCLES(2);
                    r[0] = 14;
                    FEN_CALL_NTH(StorageDlgEnter, 3);
                }
                break;
            }
            FEN_CALL(G01WindowOpB);
            FEN_CYCLES(2);
            if (r[0] == 0) break;
            r[0] = 0, r[1] = r[fen::SP];
            FEN_CALL(MaskRecordStep);
            FEN_CYCLES(3);
            if (fen::Ld16(r, r[fen::SP]) & kKeyConfirm) {
                FEN_CYCLES(2);
                r[0] = kSoundConfirm;
                FEN_CALL(SndPlayFromIdTable);
                FEN_CYCLES(3);
                fen::St32(r, r[4] + kDlgSlot, r[5]);
                r[0] = r[5];
                FEN_CALL_NTH(G01PositionSetBySlot, 2);
                FEN_CYCLES(2);
                r[0] = r[5];
                FEN_CALL(GameStoreGetId);
                FEN_CYCLES(2);
                fen::St16(r, r[4] + kDlgValue, r[0]);
                r[0] = r[5];
                FEN_CALL(GameStoreGetValue);
                FEN_CYCLES(2);
                fen::St32(r, r[4] + kDlgPartner, r[0]);
                FEN_CALL_NTH(StorageDlgMenuClose, 2);
                FEN_CYCLES(2);
                FEN_CALL_NTH(G01WorkDestroy, 2);
                FEN_CYCLES(5);
                fen::St8(r, r[4] + kDlgList, kNoWindow);
                fen::St32(r, r[4] + kDlgCountdown, 2);
                fen::St32(r, r[4] + kDlgNext, 15);
                r[0] = 12;
                FEN_CALL_NTH(StorageDlgEnter, 4);
            }
            FEN_CYCLES(2);
            FEN_CALL(GameStoreCountUsed);
            FEN_CYCLES(2);
            r[5] = r[0];
            FEN_CALL(GameStateVeneerE);
            FEN_CYCLES(3);
            if (S(r[5]) < S(r[0])) {
                FEN_CALL(G01MenuDFinish);
                FEN_CYCLES(4);
                fen::St32(r, r[4] + kDlgCountdown, 10);
                fen::St32(r, r[4] + kDlgNext, 5);
                r[0] = 13;
                FEN_CALL_NTH(StorageDlgEnter, 5);
            }
            break;
        case 12:
            FEN_CYCLES(6);
            fen::St8(r, r[4] + kDlgList, kNoWindow);
            r[0] = fen::Ld32(r, r[4] + kDlgCountdown);
            fen::St32(r, r[4] + kDlgCountdown, r[0] - 1);
            if (r[0] == 0) {
                r[0] = fen::Ld32(r, r[4] + kDlgNext);
                FEN_CALL_NTH(StorageDlgEnter, 6);
            }
            break;
        case 13:
            FEN_CYCLES(5);
            r[5] = fen::Ld32(r, r[4] + kDlgCountdown) - 1;
            fen::St32(r, r[4] + kDlgCountdown, r[5]);
            if (S(r[5]) <= 1) {
                FEN_CALL_NTH(G01WorkDestroy, 3);
                FEN_CYCLES(2);
                fen::St8(r, r[4] + kDlgList, kNoWindow);
            }
            if (r[5] == 0) {
                r[0] = fen::Ld32(r, r[4] + kDlgNext);
                FEN_CALL_NTH(StorageDlgEnter, 7);
            }
            break;
        case 14:
            FEN_CYCLES(3);
            r[0] = fen::LdS8(r, r[4] + kDlgMenu);
            FEN_CALL_NTH(MenuBSelectedItem, 2);
            FEN_CYCLES(3);
            r[5] = r[0];
            if (r[5] == 1 || r[5] == 6) {
                FEN_CALL_NTH(StorageDlgMenuClose, 3);
                FEN_CYCLES(2);
                FEN_CALL(G01ForwardWindowId);
                FEN_CYCLES(2);
                fen::St32(r, r[4] + kDlgState, 10);
            } else if (r[5] == 4 || r[5] == 5) {
                FEN_CALL_NTH(StorageDlgMenuClose, 4);
                FEN_CYCLES(2);
                FEN_CALL_NTH(G01WorkDestroy, 4);
                FEN_CYCLES(5);
                fen::St8(r, r[4] + kDlgList, kNoWindow);
                fen::St32(r, r[4] + kDlgCountdown, 2);
                fen::St32(r, r[4] + kDlgNext, r[5] == 4 ? 16 : 15);
                r[0] = 12;
                FEN_CALL_NTH(StorageDlgEnter, 8);
            }
            break;
        case 15:
            FEN_CYCLES(3);
            r[0] = fen::LdS8(r, r[4] + kDlgDetail);
            FEN_CALL(WinKindEIsOpen);
            FEN_CYCLES(2);
            if (r[0] == 0) {
                r[0] = fen::LdS8(r, r[4] + kDlgDetail);
                FEN_CALL(WinKindEClose);
                FEN_CYCLES(2);
                fen::St8(r, r[4] + kDlgDetail, kNoWindow);
                r[0] = 11;
                FEN_CALL_NTH(StorageDlgEnter, 9);
            }
            break;
        case 18:
            FEN_CYCLES(3);
            r[0] = fen::LdS8(r, r[4] + kDlgTextBox);
            FEN_CALL_NTH(TextBoxBusy, 1);
            FEN_CYCLES(2);
            if (r[0] == 0) {
                r[0] = fen::LdS8(r, r[4] + kDlgTextBox);
                FEN_CALL_NTH(TextBoxStepC, 1);
                FEN_CYCLES(3);
                fen::St32(r, r[4] + kDlgState, 20);
                r[0] = fen::LdS8(r, r[4] + kDlgTextBox);
                FEN_CALL_NTH(TextBoxStepA, 1);
            }
            break;
        default: // 0, 1, 6, 8, 9, 16 and above 18: wait for the text box
            FEN_CYCLES(3);
            r[0] = fen::LdS8(r, r[4] + kDlgTextBox);
            FEN_CALL_NTH(TextBoxBusy, 2);
            FEN_CYCLES(2);
            if (r[0] == 0) {
                r[0] = fen::LdS8(r, r[4] + kDlgTextBox);
                FEN_CALL_NTH(TextBoxStepC, 2);
                FEN_CYCLES(2);
                r[0] = fen::Ld32(r, r[4] + kDlgNext);
                FEN_CALL_NTH(StorageDlgEnter, 10);
            }
            break;
        }
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kDlgResult, r[6]);
        if (fen::Ld32(r, r[4] + kDlgResult) != kResultRunning) {
            FEN_CYCLES(3);
            fen::St32(r, r[4] + kDlgOuter, 2);
            r[0] = fen::LdS8(r, r[4] + kDlgTextBox);
            if (r[0] != kNoWindowWord) {
                FEN_CALL_NTH(WindowEraseCells, 1);
                FEN_CYCLES(2);
                r[0] = fen::LdS8(r, r[4] + kDlgTextBox);
                FEN_CALL_NTH(TextBoxStepA, 2);
            }
        }
        r[0] = 1;
    }
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR6);
}

// Closes the dialog's menu when one is open.
FEN_FUNC(StorageDlgMenuClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kBlockMenuClose));
    r[0] = fen::LdS8(r, r[4] + kDlgMenu);
    if (r[0] != kNoWindowWord) {
        FEN_CALL(WindowEraseCells);
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[4] + kDlgMenu);
        FEN_CALL(MenuBClose);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kDlgMenu, kNoWindow);
    }
    FEN_POP_RETURN(kR4);
}

// Opens the dialog's text box when none is open.
FEN_FUNC(StorageDlgTextBoxOpen) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kBlockTextBox));
    if (fen::LdS8(r, r[4] + kDlgTextBox) == kNoWindowWord) {
        r[0] = 0;
        FEN_CALL(TextBoxCreate);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kDlgTextBox, r[0]);
    }
    FEN_POP_RETURN(kR4);
}
