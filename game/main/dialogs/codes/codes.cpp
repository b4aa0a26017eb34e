// Dialog D: a group's codes in a menu, each switched on or off in the caller's
// bit array or its description shown, through a three-way choice prompt or two
// keys on the open menu.
#include "game/main/dialogs/layout.h"

using namespace dialogs;
using namespace dialogs::codes;

namespace {
constexpr u32 kOpenBlock = 0x02041B6C, kOpenMenuB = 0x02041B70, kOpenMenuA = 0x02041B74, kOpenMenuD = 0x02041B78,
              kUpdateBlock = 0x020420BC, kRowTable = 0x020420C0, kPromptItems = 0x020420C4,
              kPromptTemplate = 0x020420C8, kPromptMenuFlags = 0x020420CC, kSoundDescribe = 0x020420D0,
              kSoundNoSwitch = 0x020420D4, kSoundSwitched = 0x020420D8, kDetailTemplate = 0x020420DC,
              kDetailValue = 0x020420E0, kDetailTitle = 0x020420E4, kRebuildMenuB = 0x020420E8,
              kRebuildMenuA = 0x020420EC, kRebuildMenuD = 0x020420F0, kCloseBlock = 0x02042138,
              kTextBlock = 0x02042248, kPrefixFixed = 0x0204224C, kPrefixOn = 0x02042250, kPrefixOff = 0x02042254;
constexpr u32 kRowHeight = 13, kMenuTitle = 2675, kFirstRow = 16, kMenuRows = 8, kQueryCode24 = 3,
              kNameTextBase = 9957, kDescriptionBase = 10026, kTextBytes = 64, kBarred = 3, kDescribeFrames = 5,
              kBackFrames = 8;
constexpr u32 kKeyDescribe = 0x8, kKeySwitch = 0x4;
constexpr u32 kChoiceCancelled = 0xFFFFFFFE, kChoiceSwitch = 0, kChoiceDescribe = 1, kChoiceBack = 2;
// The code menu's option record: row index, row height, title id, first row.
constexpr u32 kOptIndex = 0, kOptHeight = 4, kOptTitle = 8, kOptFirstRow = 12, kOptFlagsPtr = 96;

bool Fixed(u32 code) { return code == 24 || code == 27 || code == 56 || code == 57; }
u32 Work(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool) + kWork); }
void OptionRecord(u32* r, u32 at, u32 row) {
    for (u32 i = 0; i < kOptionBytes; i += 4) fen::St32(r, at + i, 0);
    fen::St32(r, at + kOptIndex, row);
    fen::St32(r, at + kOptHeight, kRowHeight);
    fen::St16(r, at + kOptTitle, kMenuTitle);
    fen::St32(r, at + kOptFirstRow, kFirstRow);
}
} // namespace

// Opens dialog D over a group's codes and the caller's bit array.
FEN_FUNC(DlgD840Open) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= 8 + kOptionBytes;
    r[5] = r[0] & 0xFFFF;
    r[6] = r[1];
    r[7] = r[2];
    r[8] = r[3] & 0xFF;
    OptionRecord(r, r[fen::SP] + 8, 0);
    r[0] = kBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(3);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kOpenBlock) + kWork, r[4]);
    r[1] = kBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kBits, r[6]);
    fen::St16(r, r[4] + kGroup, r[5]);
    fen::St32(r, r[4] + kArgument, r[7]);
    r[0] = r[4] + kList;
    r[1] = r[5];
    r[2] = r[7];
    FEN_CALL_NTH(IdRowListBuild, 1);
    FEN_CYCLES(4);
    fen::St16(r, r[4] + kRows, r[0]);
    r[0] = fen::Ld32(r, kOpenMenuA);
    r[1] = fen::Ld32(r, kOpenMenuB);
    r[2] = r[fen::SP] + 8;
    r[3] = fen::Ld32(r, kOpenMenuD);
    fen::OutArg(r, 0, fen::LdS16(r, r[4] + kRows));
    fen::OutArg(r, 1, kMenuRows);
    FEN_CALL(MenuCCreate);
    FEN_CYCLES(6);
    fen::St8(r, r[4] + kMenu, r[0]);
    fen::St32(r, r[4] + kState, 0);
    fen::St32(r, r[4] + kRowState, 0);
    fen::St8(r, r[4] + kNoSwitch, r[8]);
    fen::St16(r, r[4] + kCountdown, 0);
    r[0] = r[4] + kParams;
    FEN_CALL(ParamBlockInit);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kPromptFlagsPtr, r[4] + kItemAttrA);
    r[fen::SP] += 8 + kOptionBytes;
    FEN_POP_RETURN(kR4ToR8);
}

// One step of dialog D; 1 on the step that ends it.
FEN_FUNC(DlgD840Update) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= 16 + kParamBlockSize;
    r[4] = Work(r, kUpdateBlock);
    r[5] = fen::LdS8(r, r[4] + kMenu);
    switch (fen::Ld32(r, r[4] + kState)) {
    case 0:
        r[0] = r[5];
        FEN_CALL(MenuCIsOpen);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            // The two keys on the open menu.
            r[0] = 0;
            r[1] = r[fen::SP];
            FEN_CALL(MaskRecordStep);
            FEN_CYCLES(3);
            r[6] = fen::Ld16(r, r[fen::SP]);
            if ((r[6] & kKeyDescribe) != 0) {
                r[0] = fen::Ld32(r, kSoundDescribe);
                FEN_CALL_NTH(SndVeneer17c80, 1);
                r[0] = r[5];
                FEN_CALL_NTH(MenuCChooseCurrent, 1);
                r[0] = r[5];
                FEN_CALL_NTH(MenuCSelectedItem, 1);
                fen::St32(r, r[4] + kSelected, r[0]);
                fen::St32(r, r[4] + kState, 3);
            } else if ((r[6] & kKeySwitch) != 0) {
                if (fen::Ld8(r, r[4] + kNoSwitch) != 0) {
                    r[0] = fen::Ld32(r, kSoundNoSwitch);
                    FEN_CALL_NTH(SndVeneer17c80, 2);
                } else {
                    r[0] = r[5];
                    FEN_CALL_NTH(MenuCChooseCurrent, 2);
                    r[0] = r[5];
                    FEN_CALL_NTH(MenuCSelectedItem, 2);
                    fen::St32(r, r[4] + kSelected, r[0]);
                    fen::St32(r, r[4] + kState, 2);
                }
            }
            break;
        }
        // The menu has ended: a row opens the choice, a cancel ends the dialog.
        r[0] = r[5];
        FEN_CALL_NTH(MenuCSelectedItem, 3);
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kSelected, r[0]);
        if (r[0] == kNone) {
            fen::St32(r, r[4] + kState, 8);
            break;
        }
        r[0] = kSoundConfirm;
        FEN_CALL_NTH(SndPlayFromIdTable, 1);
        FEN_CYCLES(8);
        r[6] = fen::Ld8(r, r[4] + kList + fen::Ld32(r, r[4] + kSelected));
        fen::St8(r, r[4] + kItemAttrA, fen::Ld8(r, r[4] + kNoSwitch) != 0 || Fixed(r[6]) ? kBarred : 0);
        fen::St8(r, r[4] + kItemAttrB, 0);
        // The remembered row of the table is stored, then the record is cleared anyway.
        fen::St32(r, r[4] + kPromptRecord,
                  fen::Ld32(r, fen::Ld32(r, kRowTable) +
                                   8 * fen::Sext8(fen::Ld8(r, fen::Ld32(r, kUpdateBlock) + kPromptRow))));
        for (u32 i = 0; i < kOptionBytes; i += 4) fen::St32(r, r[4] + kPromptRecord + i, 0);
        fen::St32(r, r[4] + kPromptFlagsPtr, r[4] + kItemAttrA);
        r[0] = fen::Ld32(r, kPromptTemplate);
        r[1] = 0;
        r[2] = fen::Ld32(r, kPromptMenuFlags);
        r[3] = r[4] + kPromptRecord;
        fen::OutArg(r, 0, fen::Ld32(r, kPromptItems));
        fen::OutArg(r, 1, 0);
        fen::OutArg(r, 2, 0);
        FEN_CALL(ChoicePromptInit);
        fen::St32(r, r[4] + kState, 1);
        break;
    case 1:
        FEN_CALL(ChoicePromptUpdate);
        FEN_CYCLES(2);
        r[6] = r[0];
        FEN_CALL(ChoicePromptResult);
        FEN_CYCLES(4);
        fen::St8(r, fen::Ld32(r, kUpdateBlock) + kPromptRow, r[0]);
        if (r[6] == kChoiceCancelled) {
            r[0] = r[5];
            FEN_CALL_NTH(MenuCReset, 1);
            fen::St32(r, r[4] + kState, 0);
        } else if (r[6] == kChoiceSwitch) {
            fen::St32(r, r[4] + kState, 2);
        } else if (r[6] == kChoiceDescribe) {
            r[0] = kSoundConfirm;
            FEN_CALL_NTH(SndPlayFromIdTable, 2);
            fen::St32(r, r[4] + kState, 3);
        } else if (r[6] == kChoiceBack) {
            r[0] = kSoundConfirm;
            FEN_CALL_NTH(SndPlayFromIdTable, 3);
            r[0] = r[5];
            FEN_CALL_NTH(MenuCReset, 2);
            fen::St32(r, r[4] + kState, 0);
        }
        break;
    case 2:
        // Switch: the four fixed codes are refused.
        r[6] = fen::Ld8(r, r[4] + kList + fen::Ld32(r, r[4] + kSelected));
        if (Fixed(r[6])) {
            r[0] = kSoundRefused;
            FEN_CALL_NTH(SndPlayFromIdTable, 4);
        } else {
            r[0] = fen::Ld32(r, r[4] + kBits);
            r[1] = r[6];
            FEN_CALL(BitSetToggleInGroup);
            r[0] = fen::Ld32(r, kSoundSwitched);
            FEN_CALL_NTH(SndVeneer17c80, 3);
        }
        r[0] = r[5];
        FEN_CALL_NTH(MenuCReset, 3);
        fen::St32(r, r[4] + kState, 0);
        break;
    case 3:
        r[0] = r[5];
        FEN_CALL(WindowHide);
        fen::St16(r, r[4] + kCountdown, kDescribeFrames);
        fen::St32(r, r[4] + kState, 5);
        break;
    case 5:
        fen::St16(r, r[4] + kCountdown, fen::Ld16(r, r[4] + kCountdown) - 1);
        if (S(fen::LdS16(r, r[4] + kCountdown)) < 0) {
            fen::St32(r, r[4] + kState, 4);
            r[0] = r[5];
            FEN_CALL(MenuCClose);
            fen::St8(r, r[4] + kMenu, kNoWindow);
        }
        break;
    case 4:
        // The description of the selected code.
        r[0] = r[fen::SP] + 16;
        FEN_CALL(ParamBlockInit);
        FEN_CYCLES(6);
        r[6] = fen::Ld8(r, r[4] + kList + fen::Ld32(r, r[4] + kSelected));
        fen::St32(r, r[fen::SP] + 16 + kParamRefCodes, r[6]);
        r[0] = fen::Ld32(r, kDetailTemplate);
        r[1] = fen::Ld32(r, kDetailValue);
        r[2] = 0;
        r[3] = fen::Ld32(r, kDetailTitle);
        fen::OutArg(r, 0, r[fen::SP] + 16);
        fen::OutArg(r, 1, (r[6] + kDescriptionBase) & 0xFFFF);
        fen::OutArg(r, 2, 0);
        FEN_CALL(WinKindECreate);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kDetail, r[0]);
        fen::St32(r, r[4] + kState, 6);
        break;
    case 6:
        r[0] = fen::LdS8(r, r[4] + kDetail);
        FEN_CALL(WinKindEIsOpen);
        FEN_CYCLES(2);
        if (r[0] != 0) break;
        r[0] = fen::LdS8(r, r[4] + kDetail);
        FEN_CALL(WinKindEClose);
        fen::St32(r, r[4] + kState, 7);
        fen::St16(r, r[4] + kCountdown, kBackFrames);
        break;
    case 7:
        // Back to the code menu on the row chosen before.
        fen::St16(r, r[4] + kCountdown, fen::Ld16(r, r[4] + kCountdown) - 1);
        if (S(fen::LdS16(r, r[4] + kCountdown)) >= 0) break;
        fen::St16(r, r[4] + kCountdown, 0);
        fen::St32(r, r[4] + kState, 0);
        r[fen::SP] -= kOptionBytes;
        OptionRecord(r, r[fen::SP] + 16, fen::Ld32(r, r[4] + kSelected));
        r[0] = r[4] + kList;
        r[1] = fen::Ld16(r, r[4] + kGroup);
        r[2] = fen::Ld32(r, r[4] + kArgument);
        FEN_CALL_NTH(IdRowListBuild, 2);
        FEN_CYCLES(4);
        fen::St16(r, r[4] + kRows, r[0]);
        r[0] = fen::Ld32(r, kRebuildMenuA);
        r[1] = fen::Ld32(r, kRebuildMenuB);
        r[2] = r[fen::SP] + 16;
        r[3] = fen::Ld32(r, kRebuildMenuD);
        fen::OutArg(r, 0, fen::LdS16(r, r[4] + kRows));
        fen::OutArg(r, 1, kMenuRows);
        FEN_CALL(MenuCCreate);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kMenu, r[0]);
        r[fen::SP] += kOptionBytes;
        break;
    case 8:
        fen::St32(r, r[4] + kState, 9);
        r[0] = 1;
        r[fen::SP] += 16 + kParamBlockSize;
        FEN_POP_RETURN(kR4ToR7);
    default: break;
    }
    r[0] = 0;
    r[fen::SP] += 16 + kParamBlockSize;
    FEN_POP_RETURN(kR4ToR7);
}

// Closes the code menu (when open) and frees the dialog.
FEN_FUNC(DlgD840Close) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kCloseBlock);
    r[0] = fen::Ld32(r, r[4] + kWork);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    r[0] = fen::LdS8(r, r[0] + kMenu);
    if (r[0] != fen::Sext8(kNoWindow)) FEN_CALL(MenuCClose);
    r[0] = fen::Ld32(r, r[4] + kWork);
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kWork, 0);
    FEN_POP_RETURN(kR4);
}

// One row's text: on/off prefix, the code's name, formatted with the code.
FEN_FUNC(DlgD840RowText) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= 2 * kTextBytes + 8;
    r[4] = r[0];
    r[5] = Work(r, kTextBlock);
    r[6] = fen::Ld8(r, r[5] + kList + r[1]); // c
    if (r[6] == 24) {
        r[0] = kQueryCode24;
        FEN_CALL(GameVarQuery8);
    } else {
        r[0] = fen::Ld32(r, r[5] + kBits);
        r[1] = r[6];
        FEN_CALL(BitArrayTest);
    }
    FEN_CYCLES(4);
    r[1] = r[0] != 0 ? fen::Ld32(r, Fixed(r[6]) ? kPrefixFixed : kPrefixOn) : fen::Ld32(r, kPrefixOff);
    r[0] = r[fen::SP] + 8;
    FEN_CALL(StrCopy);
    FEN_CYCLES(3);
    fen::St32(r, r[5] + kParams + kParamRefCodes, r[6]);
    r[0] = r[fen::SP] + 8 + kTextBytes;
    r[1] = (r[6] + kNameTextBase) & 0xFFFF;
    r[2] = kTextBytes;
    FEN_CALL(TextCopyByIdN);
    r[0] = r[fen::SP] + 8;
    r[1] = r[fen::SP] + 8 + kTextBytes;
    FEN_CALL(StrConcat);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = kTextBytes;
    r[2] = r[fen::SP] + 8;
    r[3] = 0;
    fen::OutArg(r, 0, r[5] + kParams);
    FEN_CALL(TextTagFormat);
    FEN_CYCLES(1);
    r[0] = r[4];
    r[fen::SP] += 2 * kTextBytes + 8;
    FEN_POP_RETURN(kR4ToR7);
}
