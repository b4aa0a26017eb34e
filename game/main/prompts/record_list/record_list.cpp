// The record-list screen: the 50 game records in a list window where the
// player marks several before an overlay acts on them; its key handler,
// item-draw routine, the settle that keeps marks on their records, and the
// 50-word mark array.
#include "game/main/base/input/keys.h"
#include "game/main/prompts/layout.h"

using namespace prompts;

namespace {
using namespace keys;
// G01RecListGlobals through the creator's literal word; no other routine's
// own word is given.
constexpr u32 kGlobals = 0x020423b4;
constexpr u32 kKeyHandlerPool = 0x020423b8, kParamsHalfPool = 0x020423bc, kParamsRoutinePool = 0x020423c0,
              kTemplatePool = 0x020423c4, kFlagsPool = 0x020423c8, kItemDrawPool = 0x020423cc,
              kRoutine396Pool = 0x020423d0, kRoutine424Pool = 0x020423d4;
constexpr u32 kPositionPool = 0x02042740, kForwardAPool = 0x0204275c, kForwardBPool = 0x02042af4;
constexpr u32 kFormatNumberAPool = 0x02042a6c, kFormatPlainAPool = 0x02042a70, kFormatNumberBPool = 0x02042a74,
              kFormatPlainBPool = 0x02042a78, kValueLimitPool = 0x02042a7c, kFormatMode5Pool = 0x02042a80;
constexpr u32 kCursorMemory = 20;
constexpr u32 kWord4Value = 13, kWord12Value = 16, kTextX = 13, kRightEdge = 118, kRelistParam = 8;
constexpr u32 kCarriedMark = 0x80;
// Local record copy {u8 flags, u8 number, u16, s16 id} and parameter block
// {u32, u8 +4, u16 +6, u8 +8}.
constexpr u32 kCopyFlags = 0, kCopyNumber = 1, kCopyId = 4;
constexpr u32 kBlockWord = 0, kBlockByte4 = 4, kBlockHalf6 = 6, kBlockByte8 = 8;
constexpr u32 kLocalText = 256;
constexpr u32 kMode4Half = 106;

u32 Globals(u32* r) { return fen::Ld32(r, kGlobals); }
u32 Object(u32* r) { return fen::Ld32(r, Globals(r) + kRecListObject); }
u32 Marks(u32* r) { return fen::Ld32(r, Globals(r) + kRecListMarks); }
} // namespace

// Creates the record list and its window, with the mode's panels; returns
// the window id.
FEN_FUNC(G01RecListCreate) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0], r[5] = r[2], r[6] = r[3];
    r[0] = kRecListBytes, r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[7] = r[0];
    fen::St32(r, Globals(r) + kRecListObject, r[7]);
    fen::St32(r, r[7] + kRecListMode, r[4]);
    FEN_CALL(GameRecsCall);
    // The block is not cleared and the window copies the whole record, its
    // routine words included: clear it before filling.
    FEN_CYCLES(4 + kParamsBytes / 4);
    r[8] = r[7] + kRecListParams;
    for (u32 i = 0; i < kParamsBytes; i += 4) fen::St32(r, r[8] + i, 0);
    r[0] = kCursorMemory;
    FEN_CALL(MenuCursorMemoryGet);
    FEN_CYCLES(8);
    fen::St32(r, r[8] + kParamsPosition, r[0]);
    fen::St32(r, r[8] + kParamsWord4, kWord4Value);
    fen::St16(r, r[8] + kParamsHalf8, fen::Ld32(r, kParamsHalfPool));
    fen::St32(r, r[8] + kParamsWord12, kWord12Value);
    fen::St32(r, r[8] + kParamsRoutineA, fen::Ld32(r, kParamsRoutinePool));
    FEN_CALL(GameRecCountUsed);
    FEN_CYCLES(8);
    fen::OutArg(r, 0, r[6] != 0 ? fen::Ld32(r, kKeyHandlerPool) : 0);
    fen::OutArg(r, 1, r[0]);
    fen::OutArg(r, 2, r[5]);
    r[0] = fen::Ld32(r, kTemplatePool), r[1] = fen::Ld32(r, kFlagsPool), r[2] = r[8],
    r[3] = fen::Ld32(r, kItemDrawPool);
    FEN_CALL(MenuDCreate);
    FEN_CYCLES(4);
    fen::St8(r, r[7] + kRecListWindow, r[0]);
    r[0] = fen::LdS8(r, r[7] + kRecListWindow), r[1] = fen::Ld32(r, kRoutine396Pool);
    FEN_CALL(MenuDSetSelectRoutine);
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, r[7] + kRecListWindow), r[1] = fen::Ld32(r, kRoutine424Pool);
    FEN_CALL(MenuDSetIndexRoutine);
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, r[7] + kRecListWindow), r[1] = kTextX;
    FEN_CALL(MenuDSetTextX);
    FEN_CYCLES(3);
    if (r[4] == 3) {
        r[0] = 0;
        FEN_CALL_NTH(G01PanelValueOpen, 1);
        FEN_CYCLES(2);
        r[0] = 2;
        FEN_CALL_NTH(G01PanelInfoOpen, 1);
    } else if (r[4] == 4) {
        r[0] = fen::LdS8(r, r[7] + kRecListWindow), r[1] = kRightEdge;
        FEN_CALL(MenuDSetRightEdge);
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_CALL_NTH(G01PanelValueOpen, 2);
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_CALL_NTH(G01PanelInfoOpen, 2);
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_CALL(G01PanelExtraOpen);
    }
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, r[7] + kRecListWindow);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4ToR8);
}

// The record list's key handler: Y marks as many storable records as the
// storage has room for, or clears every mark; X toggles the record under the
// cursor where the mode allows it.
FEN_FUNC(G01RecListKeyHandler) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR9 | kLr);
    r[4] = 0; // result
    r[5] = Object(r);
    r[6] = fen::Ld32(r, r[5] + kRecListMode);
    r[7] = r[0]; // keys
    if (r[6] == 3 && (r[7] & kKeyY) != 0) {
        FEN_CALL_NTH(G01RecListMarkCount, 1);
        FEN_CYCLES(2);
        if (S(r[0]) <= 0) {
            FEN_CALL_NTH(GameStateVeneerE, 1);
            FEN_CYCLES(2);
            r[8] = r[0];
            FEN_CALL_NTH(GameStoreCountUsed, 1);
            FEN_CYCLES(3);
            r[8] -= r[0]; // room
            for (r[9] = 0; r[9] < kRecMarks && S(r[8]) >= 1; r[9]++) {
                FEN_CYCLES(3);
                r[0] = r[9];
                FEN_CALL_NTH(GameRecAt, 1);
                FEN_CYCLES(2);
                r[0] = fen::LdS16(r, r[0] + kCopyId);
                FEN_CALL_NTH(IdNotIn178_183_187, 1);
                FEN_CYCLES(2);
                if (r[0] != 0) {
                    FEN_CYCLES(4);
                    fen::St32(r, Marks(r) + 4 * r[9], 1);
                    r[4] = 1;
                    r[8]--;
                }
            }
            FEN_CYCLES(2);
            r[0] = r[4] != 0 ? kSoundMark : kSoundRefused;
            FEN_CALL_NTH(SndPlayFromIdTable, 1);
        } else {
            FEN_CALL(G01RecListMarkClear);
            FEN_CYCLES(2);
            r[0] = kSoundMark;
            FEN_CALL_NTH(SndPlayFromIdTable, 2);
            r[4] = 1;
        }
    } else if ((r[7] & kKeyX) != 0) {
        FEN_CYCLES(3);
        r[0] = fen::LdS8(r, r[5] + kRecListWindow);
        FEN_CALL(MenuDCursorIndexGet);
        FEN_CYCLES(3);
        r[8] = r[0]; // index
        if (r[6] == 3) {
            FEN_CALL_NTH(GameRecAt, 2);
            FEN_CYCLES(2);
            r[0] = fen::LdS16(r, r[0] + kCopyId);
            FEN_CALL_NTH(IdNotIn178_183_187, 2);
            FEN_CYCLES(3);
            r[9] = Marks(r) + 4 * r[8];
            if (r[0] == 0) {
                r[0] = kSoundRefused;
                FEN_CALL_NTH(SndPlayFromIdTable, 3);
            } else if ((fen::Ld32(r, r[9]) & 1) != 0) {
                FEN_CYCLES(2);
                fen::St32(r, r[9], 0);
                r[0] = kSoundMark;
                FEN_CALL_NTH(SndPlayFromIdTable, 4);
                r[4] = 1;
            } else {
                FEN_CALL_NTH(GameStoreCountUsed, 2);
                FEN_CYCLES(2);
                r[8] = r[0];
                FEN_CALL_NTH(G01RecListMarkCount, 2);
                FEN_CYCLES(2);
                r[8] += r[0];
                FEN_CALL_NTH(GameStateVeneerE, 2);
                FEN_CYCLES(3);
                if (S(r[8]) < S(r[0])) {
                    fen::St32(r, r[9], 1);
                    r[0] = kSoundMark;
                    FEN_CALL_NTH(SndPlayFromIdTable, 5);
                    r[4] = 1;
                } else {
                    r[0] = kSoundRefused;
                    FEN_CALL_NTH(SndPlayFromIdTable, 6);
                }
            }
        } else if (r[6] == 4) {
            FEN_CALL_NTH(GameRecAt, 3);
            FEN_CYCLES(2);
            r[0] = fen::LdS16(r, r[0] + kCopyId);
            FEN_CALL(IdHasBothValues);
            FEN_CYCLES(3);
            if (r[0] == 0) {
                r[0] = kSoundRefused;
                FEN_CALL_NTH(SndPlayFromIdTable, 7);
            } else {
                FEN_CYCLES(4);
                r[9] = Marks(r) + 4 * r[8];
                fen::St32(r, r[9], (fen::Ld32(r, r[9]) & 1) != 0 ? 0 : 1);
                r[0] = kSoundMark;
                FEN_CALL_NTH(SndPlayFromIdTable, 8);
                r[4] = 1;
            }
        }
    }
    FEN_CYCLES(3);
    FEN_CALL_NTH(G01RecListMarkCount, 3);
    FEN_CYCLES(4);
    r[1] = r[0] != 0 ? 1 : 0;
    r[0] = fen::LdS8(r, r[5] + kRecListWindow);
    FEN_CALL(MenuDConfirmEnable);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_POP_RETURN(kR4ToR9);
}

// Settles the records, then redraws the info panel.
FEN_FUNC(G01RecListSettleA) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(G01RecListSettle);
    FEN_CYCLES(2);
    FEN_CALL(G01PanelInfoRefresh);
    FEN_POP_RETURN(0);
}
FEN_ALSO_AT(G01RecListSettleA, 0x0204262C, kMainProgram, 0);

// Closes the panels and the window and frees the record list; the marks stay.
FEN_FUNC(G01RecListDestroy) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = Globals(r);
    r[5] = fen::Ld32(r, r[4] + kRecListObject);
    if (r[5] == 0) FEN_POP_RETURN(kR4ToR5);
    FEN_CALL(G01PanelValueClose);
    FEN_CYCLES(2);
    FEN_CALL(G01PanelInfoClose);
    FEN_CYCLES(2);
    FEN_CALL(G01PanelExtraClose);
    FEN_CYCLES(2);
    r[0] = fen::LdS8(r, r[5] + kRecListWindow);
    FEN_CALL(MenuDClose);
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kRecListObject, 0);
    FEN_POP_RETURN(kR4ToR5);
}

// One frame's outcome of the list: 0 running, 2 cancelled, 3 chosen.
FEN_FUNC(G01RecListPoll) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = Globals(r);
    r[5] = fen::Ld32(r, r[4] + kRecListObject);
    if (r[5] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR5);
    }
    r[0] = fen::LdS8(r, r[5] + kRecListWindow);
    FEN_CALL(MenuDIsOpen);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = fen::LdS8(r, r[5] + kRecListWindow);
        FEN_CALL(MenuDSelectedIndex);
        FEN_CYCLES(3);
        r[1] = r[0], r[0] = kCursorMemory;
        FEN_CALL(MenuCursorMemorySet);
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR5);
    }
    r[0] = fen::LdS8(r, r[5] + kRecListWindow);
    FEN_CALL(MenuDSelectedItem);
    FEN_CYCLES(3);
    if (r[0] == 0xFFFFFFFF) {
        r[0] = 2;
    } else {
        fen::St16(r, r[4] + kRecListChosen, r[0]);
        r[0] = 3;
    }
    FEN_POP_RETURN(kR4ToR5);
}

// Clears the halfword named by a literal word.
FEN_FUNC(G01RecListPositionClear) {
    FEN_CYCLES(4);
    fen::St16(r, fen::Ld32(r, kPositionPool), 0);
    FEN_RETURN_LR();
}

// Continues in a routine named by a literal word with the list window id.
FEN_FUNC(G01RecListForwardA) {
    FEN_CYCLES(5);
    r[0] = fen::LdS8(r, Object(r) + kRecListWindow);
    FEN_JUMP(fen::Ld32(r, kForwardAPool));
}

// Formats one record by the list's mode and reports its mark.
FEN_FUNC(G01RecListItemDraw) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR9 | kLr);
    r[fen::SP] -= 8 + 8 + 12 + kLocalText; // out words, copy, block, text
    const u32 copy = r[fen::SP] + 8, block = copy + 8, text = block + 12;
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    r[0] = r[5];
    FEN_CALL_NTH(GameRecAt, 1);
    FEN_CYCLES(6);
    r[7] = r[0];
    fen::St16(r, copy + 0, fen::Ld16(r, r[7] + 0));
    fen::St16(r, copy + 2, fen::Ld16(r, r[7] + 2));
    fen::St16(r, copy + 4, fen::Ld16(r, r[7] + 4));
    r[8] = fen::Ld32(r, Object(r) + kRecListMode);
    r[9] = 0; // 0: first text form, 1: second, into the local text (modes 3 and 4)
    switch (r[8]) {
    case 0:
        FEN_CYCLES(3);
        r[0] = r[4], r[1] = copy, r[2] = 0;
        FEN_CALL_NTH(GameRecFormatNameA, 1);
        break;
    case 3:
        FEN_CYCLES(6);
        fen::St32(r, block + kBlockWord, 0), fen::St8(r, block + kBlockByte4, 0), fen::St8(r, block + kBlockByte8, 1);
        fen::St8(r, copy + kCopyFlags, 1);
        r[0] = fen::Ld32(r, Marks(r) + 4 * r[5]) & 1;
        if (r[0] == 0) {
            r[0] = fen::LdS16(r, copy + kCopyId);
            FEN_CALL(IdNotIn178_183_187);
            FEN_CYCLES(2);
        }
        if (r[0] != 0) {
            r[0] = text, r[1] = copy, r[2] = block;
            FEN_CALL_NTH(GameRecFormatNameA, 2);
        } else {
            r[9] = 1;
            r[0] = text, r[1] = copy, r[2] = block;
            FEN_CALL_NTH(GameRecFormatNameB, 1);
        }
        break;
    case 4:
        FEN_CYCLES(3);
        r[0] = fen::LdS16(r, copy + kCopyId);
        FEN_CALL(IdHasBothValues);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[9] = 1;
            r[0] = text, r[1] = copy, r[2] = 0;
            FEN_CALL_NTH(GameRecFormatNameB, 2);
            break;
        }
        FEN_CYCLES(8);
        fen::St32(r, block + kBlockWord, 3), fen::St8(r, block + kBlockByte4, 0);
        fen::St16(r, block + kBlockHalf6, kMode4Half), fen::St8(r, block + kBlockByte8, 1);
        fen::St8(r, copy + kCopyFlags, 3);
        r[0] = copy;
        FEN_CALL(GameRecValueUsableB);
        FEN_CYCLES(2);
        r[9] = r[0];
        FEN_CALL(GameSlotWordGet);
        FEN_CYCLES(4);
        r[9] = S(r[9] + r[0]) <= S(fen::Ld32(r, kValueLimitPool)) ? 0 : 1;
        r[0] = text, r[1] = copy, r[2] = block;
        if (r[9] == 0) {
            FEN_CALL_NTH(GameRecFormatNameA, 3);
        } else {
            FEN_CALL_NTH(GameRecFormatNameB, 3);
        }
        break;
    case 5:
        FEN_CYCLES(6);
        fen::St32(r, block + kBlockWord, 0), fen::St8(r, block + kBlockByte4, 5), fen::St8(r, block + kBlockByte8, 1);
        fen::St8(r, copy + kCopyFlags, 1);
        r[0] = fen::LdS16(r, copy + kCopyId);
        FEN_CALL(IdIn119To136);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = r[4], r[1] = copy, r[2] = block;
            FEN_CALL_NTH(GameRecFormatNameA, 4);
        } else {
            r[0] = text, r[1] = copy, r[2] = block;
            FEN_CALL_NTH(GameRecFormatNameB, 4);
            FEN_CYCLES(3);
            r[0] = r[4], r[1] = fen::Ld32(r, kFormatMode5Pool), r[2] = text;
            FEN_CALL_NTH(G01FormatText, 1);
        }
        break;
    default: // 1, 2 and any mode above 5
        FEN_CYCLES(6);
        fen::St32(r, block + kBlockWord, 0), fen::St8(r, block + kBlockByte4, 0), fen::St8(r, block + kBlockByte8, 1);
        fen::St8(r, copy + kCopyFlags, 1);
        r[0] = r[4], r[1] = copy, r[2] = block;
        FEN_CALL_NTH(GameRecFormatNameA, 5);
        break;
    }
    if (r[8] == 3 || r[8] == 4) {
        FEN_CYCLES(5);
        r[2] = fen::Ld8(r, r[7] + kCopyNumber);
        r[0] = r[4];
        if (r[2] != 0) {
            r[1] = fen::Ld32(r, r[9] == 0 ? kFormatNumberAPool : kFormatNumberBPool);
            r[3] = text;
            FEN_CALL_NTH(G01FormatText, 2);
        } else {
            r[1] = fen::Ld32(r, r[9] == 0 ? kFormatPlainAPool : kFormatPlainBPool);
            r[2] = text;
            FEN_CALL_NTH(G01FormatText, 3);
        }
    }
    FEN_CYCLES(5);
    fen::St32(r, r[6], fen::Ld32(r, Marks(r) + 4 * r[5]) & 1);
    r[0] = r[4];
    r[fen::SP] += 8 + 8 + 12 + kLocalText;
    FEN_POP_RETURN(kR4ToR9);
}

// Formats into a buffer with the caller's further arguments.
FEN_FUNC(G01FormatText) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 2 | 1u << 3);
    fen::Push(r, kLr);
    r[2] = r[fen::SP] + 4;
    FEN_CALL(StrPrintFormatV);
    FEN_CYCLES(3);
    fen::Pop(r, kLr);
    r[fen::SP] += 8;
    FEN_RETURN_LR();
}

// Whether the list window waits for input; 0 without a list or window.
FEN_FUNC(G01RecListMenuStateIs3) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[1] = Object(r);
    if (r[1] != 0) {
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[1] + kRecListWindow);
        if (r[0] != kNoWindowWord) {
            FEN_CALL(MenuDIsInputState);
            FEN_POP_RETURN(0);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(0);
}

// Continues in a second routine named by a literal word with the window id.
FEN_FUNC(G01RecListForwardB) {
    FEN_CYCLES(5);
    r[0] = fen::LdS8(r, Object(r) + kRecListWindow);
    FEN_JUMP(fen::Ld32(r, kForwardBPool));
}

// Unmarks every record.
FEN_FUNC(G01RecListMarkClear) {
    FEN_CYCLES(4);
    r[1] = Marks(r);
    for (r[0] = 0; r[0] < kRecMarks; r[0]++) {
        FEN_CYCLES(3);
        fen::St32(r, r[1] + 4 * r[0], 0);
    }
    FEN_RETURN_LR();
}

// The number of marked records.
FEN_FUNC(G01RecListMarkCount) {
    FEN_CYCLES(4);
    r[1] = Marks(r);
    r[0] = 0;
    for (r[2] = 0; r[2] < kRecMarks; r[2]++) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[1] + 4 * r[2]) & 1) r[0]++;
    }
    FEN_RETURN_LR();
}

// The first marked index from a start, or -1.
FEN_FUNC(G01RecListMarkNext) {
    FEN_CYCLES(4);
    r[1] = Marks(r);
    for (; S(r[0]) < S(kRecMarks); r[0]++) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[1] + 4 * r[0]) & 1) FEN_RETURN_LR();
    }
    r[0] = 0xFFFFFFFF;
    FEN_RETURN_LR();
}

// The mark word of a record.
FEN_FUNC(G01RecListMarkGet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, Marks(r) + 4 * r[0]);
    FEN_RETURN_LR();
}

// Allocates the 50 mark words and clears them.
FEN_FUNC(G01RecListMarksAlloc) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[0] = 4 * kRecMarks, r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(3);
    fen::St32(r, Globals(r) + kRecListMarks, r[0]);
    FEN_CALL(G01RecListMarkClear);
    FEN_POP_RETURN(0);
}

// Frees the mark words.
FEN_FUNC(G01RecListMarksFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Globals(r);
    r[0] = fen::Ld32(r, r[4] + kRecListMarks);
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kRecListMarks, 0);
    FEN_POP_RETURN(kR4);
}

// Lets the game settle the records; each mark rides along in bit 7 of its
// record's flags byte.
FEN_FUNC(G01RecListSettle) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR6 | kLr);
    FEN_CALL_NTH(GameRecCountUsed, 1);
    FEN_CYCLES(2);
    r[4] = r[0];
    for (r[5] = 0; S(r[5]) < S(r[4]); r[5]++) {
        FEN_CYCLES(3);
        r[0] = r[5];
        FEN_CALL_NTH(GameRecAt, 1);
        FEN_CYCLES(5);
        r[6] = fen::Ld8(r, r[0]) & ~kCarriedMark;
        if (fen::Ld32(r, Marks(r) + 4 * r[5]) & 1) r[6] |= kCarriedMark;
        fen::St8(r, r[0], r[6]);
    }
    FEN_CALL(GameRecsSettle);
    for (r[5] = 0; S(r[5]) < S(r[4]); r[5]++) {
        FEN_CYCLES(3);
        r[0] = r[5];
        FEN_CALL_NTH(GameRecAt, 2);
        FEN_CYCLES(6);
        r[6] = fen::Ld8(r, r[0]);
        fen::St32(r, Marks(r) + 4 * r[5], (r[6] & kCarriedMark) != 0 ? 1 : 0);
        fen::St8(r, r[0], r[6] & ~kCarriedMark);
    }
    FEN_CYCLES(3);
    r[5] = Object(r);
    if (fen::LdS8(r, r[5] + kRecListWindow) != kNoWindowWord) {
        FEN_CALL_NTH(GameRecCountUsed, 2);
        FEN_CYCLES(3);
        r[1] = r[0];
        r[0] = fen::LdS8(r, r[5] + kRecListWindow);
        r[2] = kRelistParam, r[3] = 0;
        FEN_CALL(MenuDRelist);
    }
    FEN_POP_RETURN(kR4ToR6);
}
