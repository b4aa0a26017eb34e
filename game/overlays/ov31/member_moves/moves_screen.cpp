// The member moves screen on the main program's member summary screen: the
// members who can act, their move slots reordered by move up and move down,
// and the action for the selected move from a menu of what the member and
// the move allow, written into the leader's action record.
#include "game/overlays/ov31/layout.h"

using namespace ov31;

namespace {
constexpr u32 kGlobalsPool = 0x02385F70, kBoxTemplateBPool = 0x02385F74, kBoxTextBPool = 0x02385F78,
              kBoxPrintPool = 0x02385F7C, kBoxTemplateAPool = 0x02385F80, kBoxTextAPool = 0x02385F84,
              kClosingTextPool = 0x02385F8C, kMenuTemplatePool = 0x02385F90, kMenuFlagsPool = 0x02385F94,
              kXTextPool = 0x02385F98, kSoundRangePool = 0x02385F9C, kSoundTextPool = 0x02385FA0,
              kSoundIdPool = 0x02385FA4;
constexpr u32 kListIdsPool = 0x02385FD8, kSelectedPool = 0x02385FDC;

// The summary screen's result codes.
constexpr u32 kCodeNone = 0, kCodeLeave = 1, kCodeMenu = 2, kCodeStoreA = 3, kCodeStoreB = 4, kCodeSwitch = 5,
              kCodeOwnAction = 6, kCodeMove = 7, kCodeJoinSplit = 8, kCodeStoreC = 9;
enum Choice : u32 { kChoiceMenu = 0, kChoiceMove = 1, kChoiceOwn = 2, kChoiceJoinSplit = 3 };

constexpr u32 kActUse = 0x14, kActShow = 0x1D, kActMark = 0x1E, kActSwitch = 0x1F, kActJoin = 0x20, kActSplit = 0x21,
              kActUnmark = 0x33;
constexpr u32 kMoveUp = 20, kMoveDown = 21, kMoveUpText = 0xA3F, kMoveDownText = 0xA40;
constexpr u32 kEndValue = 0xFFFFFFFE;
constexpr u32 kXSearchItems = 10;
constexpr u32 kWaitOpen = 98, kWaitSummary = 30, kWaitMenu = 27, kExitFrames = 8;
constexpr u32 kModeMenus = 11;
constexpr u32 kSoundVolume = 256;

// The frame: outgoing words, the member list and its length, the leader's
// data block, the text box, the member list window, the action menu's id,
// the mask, its items and flags, and the menu's parameter record.
constexpr u32 kList = 0x08, kCount = 0x18, kPosition = 0x1C, kLeader = 0x20, kBox = 0x24, kWindow = 0x28,
              kMenu = 0x2C, kMask = 0x30, kItems = 0x34, kItemsBytes = 14 * kItemBytes, kFlags = kItems + kItemsBytes,
              kFlagsBytes = 16, kParams = kFlags + kFlagsBytes, kFrame = kParams + kParamsSize;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;

inline u32 Local(u32* r, u32 at) { return fen::Ld32(r, r[fen::SP] + at); }
inline u32 Slot(u32 data, u32 i) { return data + kDataObjects + i * kObjectEntryBytes; }
inline u32 SlotFlags(u32* r, u32 data, u32 i) { return fen::Ld8(r, Slot(data, i) + kEeFlags); }
inline u32 SlotMove(u32* r, u32 data, u32 i) { return fen::Ld16(r, Slot(data, i) + kEeEffectId); }
inline s32 S(u32 v) { return static_cast<s32>(v); }
// A text or sound id the pool word names: the halfword at the word's address.
inline u32 NamedId(u32* r, u32 pool) { return fen::Ld16(r, fen::Ld32(r, pool)); }

// ActiveIdListAdd(id, 0) / ActiveIdListClear(id).
fen::Flow Add(fen::Frame& f, u32* r, u32 id, u32 nth) {
    FEN_CYCLES(3);
    r[0] = id;
    r[1] = 0;
    FEN_CALL_OVERLAY_NTH(ActiveIdListAdd, nth);
    return fen::Flow::Next;
}
fen::Flow Clear(fen::Frame& f, u32* r, u32 id, u32 nth) {
    FEN_CYCLES(2);
    r[0] = id;
    FEN_CALL_OVERLAY_NTH(ActiveIdListClear, nth);
    return fen::Flow::Next;
}

// r0 = whether slot S's chain can join the next chain: both made of
// linkable moves and no move twice among them. r11 = the member's data block.
fen::Flow JoinPossible(fen::Frame& f, u32* r, u32 s) {
    FEN_CYCLES(3);
    r[0] = SlotMove(r, r[11], s);
    FEN_CALL_NTH(DefIdOutsideSetA, 1);
    if (r[0] == 0) return fen::Flow::Next;
    u32 i = s + 1;
    for (;; i++) {
        FEN_CYCLES(5);
        r[0] = 0;
        if (S(i) >= S(kObjectEntries) || !(SlotFlags(r, r[11], i) & kSlotPresent)) return fen::Flow::Next;
        r[0] = SlotMove(r, r[11], i);
        FEN_CALL_NTH(DefIdOutsideSetA, 2);
        if (r[0] == 0) return fen::Flow::Next;
        if (!(SlotFlags(r, r[11], i) & kSlotJoined)) break;
    }
    u32 end = i + 1;
    while (S(end) < S(kObjectEntries) && (SlotFlags(r, r[11], end) & kSlotJoined)) {
        FEN_CYCLES(3);
        end++;
    }
    r[0] = 0;
    for (u32 a = s; S(a) < S(end); a++) {
        for (u32 b = a + 1; S(b) < S(end); b++) {
            FEN_CYCLES(5);
            if (SlotMove(r, r[11], a) == SlotMove(r, r[11], b)) return fen::Flow::Next;
        }
    }
    r[0] = 1;
    return fen::Flow::Next;
}

// SetActionFromList(the leader's action record, the list entry of `id`,
// the member's party slot) when that entry is active; r0 = whether it was.
fen::Flow SetWhenActive(fen::Frame& f, u32* r, u32 id, u32 nthActionEntryIndexOf, u32 nthActionEntryActive,
                        u32 nthPartySlotOf, u32 nthSetActionFromList) {
    FEN_CYCLES(2);
    r[0] = id;
    FEN_CALL_OVERLAY_NTH(ActionEntryIndexOf, nthActionEntryIndexOf);
    r[9] = r[0];
    FEN_CALL_OVERLAY_NTH(ActionEntryActive, nthActionEntryActive);
    if (r[0] == 0) return fen::Flow::Next;
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL_OVERLAY_NTH(PartySlotOf, nthPartySlotOf);
    r[2] = r[0];
    r[0] = Local(r, kLeader) + kDataAction;
    r[1] = r[9];
    FEN_CALL_NTH(SetActionFromList, nthSetActionFromList);
    r[0] = 1;
    return fen::Flow::Next;
}
} // namespace

// The screen with mode 0 for r0..r3 and the first stack word.
FEN_FUNC(RunMemberMovesScreenA) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[fen::SP] -= 12;
    fen::OutArg(r, 0, fen::InArg(r, f, 0));
    fen::OutArg(r, 1, 0);
    FEN_CALL(RunMemberMovesScreen);
    r[fen::SP] += 12;
    FEN_POP_RETURN(0);
}

// The same with mode 1.
FEN_FUNC(RunMemberMovesScreenB) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[fen::SP] -= 12;
    fen::OutArg(r, 0, fen::InArg(r, f, 0));
    fen::OutArg(r, 1, 1);
    FEN_CALL(RunMemberMovesScreen);
    r[fen::SP] += 12;
    FEN_POP_RETURN(0);
}

// The moves screen for the member in the word at r0 (rewritten when the
// player switches members); r1 offers join and split, r2 the use action; the
// second stack word is the screen's mode. 1 when the player left from the
// summary, else 0.
FEN_FUNC(RunMemberMovesScreen) {
    FEN_CYCLES(10);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = fen::InArg(r, f, 1);
    r[0] = kMvWorkBytes;
    r[1] = 8;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[8] = fen::Ld32(r, kGlobalsPool);
    fen::St32(r, r[8] + kMvWork, r[0]);
    fen::St32(r, r[0] + kMvWorkWord, 0);
    r[0] = kWaitOpen;
    FEN_CALL_OVERLAY_NTH(ModeWaitFrame, 1);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[7] == 1 ? kBoxTemplateBPool : kBoxTemplateAPool);
    r[9] = fen::Ld32(r, r[7] == 1 ? kBoxTextBPool : kBoxTextAPool);
    FEN_CALL(TextBoxCreate);
    FEN_CYCLES(2);
    fen::St32(r, r[fen::SP] + kBox, r[0]);
    r[1] = 0;
    FEN_CALL(TextBoxSetLogFlag);
    r[0] = r[9];
    FEN_CALL(TextByIdToScratch);
    FEN_CYCLES(4);
    r[2] = r[0];
    r[0] = Local(r, kBox);
    r[1] = fen::Ld32(r, kBoxPrintPool);
    r[3] = 0;
    FEN_CALL(TextBoxPrintString);
    FEN_CALL_OVERLAY_NTH(GetPartyLeader, 1);
    FEN_CYCLES(2);
    fen::St32(r, r[fen::SP] + kLeader, fen::Ld32(r, r[0] + kEntData));
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL_NTH(EntitySlotsStore, 1);

    // The members who can act; P is the shown member's place among them.
    FEN_CYCLES(3);
    fen::St32(r, r[fen::SP] + kCount, 0);
    fen::St32(r, r[fen::SP] + kPosition, 0);
    for (r[9] = 0; r[9] < kPartySlots; r[9]++) {
        FEN_CYCLES(4);
        r[0] = PartyEntity(r, r[9]);
        FEN_CALL_OVERLAY(EntityCheckBC7);
        if (r[0] == 0) continue;
        FEN_CYCLES(6);
        r[10] = Local(r, kCount);
        fen::St32(r, r[fen::SP] + kList + 4 * r[10], r[9]);
        if (PartyEntity(r, r[9]) == fen::Ld32(r, r[4])) fen::St32(r, r[fen::SP] + kPosition, r[10]);
        fen::St32(r, r[fen::SP] + kCount, r[10] + 1);
    }
    FEN_CYCLES(4);
    r[0] = r[7];
    r[1] = Local(r, kCount);
    r[2] = Local(r, kPosition);
    r[3] = 0;
    FEN_CALL(ForwardR3ZeroA);
    FEN_CYCLES(2);
    fen::St32(r, r[fen::SP] + kWindow, r[0]);
    FEN_CALL_NTH(Rec68CountGet, 1);
    fen::St32(r, r[8] + kMvSelected, r[0]);
    r[0] = kWaitSummary;
    FEN_CALL_OVERLAY_NTH(ModeWaitFrame, 2);

    u32 result = 0;
    for (;;) {
        // The summary loop until a non-zero result code.
        FEN_CYCLES(3);
        u32 choice = kChoiceMenu;
        bool leave = false, restart = false;
        r[0] = 0;
        FEN_CALL_OVERLAY(ChooserRowPrepare);
        do {
            FEN_CYCLES(3);
            FEN_CALL(MenuC3F8Update);
            r[9] = r[0];
            switch (r[9]) {
            case kCodeNone: break;
            case kCodeLeave: leave = true; break;
            case kCodeMenu:
                FEN_CALL_NTH(Rec68CountGet, 2);
                fen::St32(r, r[8] + kMvSelected, r[0]);
                break;
            case kCodeStoreA:
            case kCodeStoreB:
            case kCodeStoreC:
                restart = true;
                r[0] = fen::Ld32(r, r[4]);
                FEN_CALL_NTH(EntitySlotsLoad, 1);
                fen::St32(r, r[8] + kMvSelected, r[0]);
                break;
            case kCodeSwitch:
                FEN_CYCLES(6);
                r[0] = Local(r, kWindow);
                FEN_CALL(WinKindIPageFirstIndex);
                FEN_CYCLES(8);
                fen::St32(r, r[fen::SP] + kPosition, r[0]);
                fen::St32(r, r[8] + kMvSelected, 0);
                r[10] = Local(r, kList + 4 * r[0]);
                fen::St32(r, r[4], PartyEntity(r, r[10]));
                fen::St8(r, Local(r, kLeader) + kDataAction + kAcrRef0, r[10]);
                r[0] = fen::Ld32(r, r[4]);
                r[1] = 0;
                r[2] = 1;
                FEN_CALL_OVERLAY(FocusViewOnEntity);
                r[0] = fen::Ld32(r, r[4]) + kEntTileX;
                r[1] = 0;
                r[2] = 1;
                r[3] = 1;
                FEN_CALL_OVERLAY(DrawLineHighlight);
                r[0] = 0;
                FEN_CALL_OVERLAY_NTH(ClearEntityActionRecord, 1);
                r[0] = fen::Ld32(r, r[4]);
                FEN_CALL_NTH(EntitySlotsStore, 2);
                FEN_CALL_NTH(Rec68ModuleFlagSet, 1);
                restart = true;
                r[0] = fen::Ld32(r, r[4]);
                FEN_CALL_NTH(EntitySlotsStore, 3);
                FEN_CALL_NTH(Rec68ModuleFlagSet, 2);
                break;
            case kCodeOwnAction:
            case kCodeJoinSplit:
                FEN_CYCLES(6);
                choice = r[9] == kCodeOwnAction ? kChoiceOwn : kChoiceJoinSplit;
                r[10] = Local(r, kLeader) + kDataAction;
                fen::St8(r, r[10] + kAcrRef0, fen::Ld8(r, fen::Ld32(r, r[4]) + kEntSlot));
                fen::St8(r, r[10] + kAcrRef1, fen::Ld32(r, r[8] + kMvSelected));
                break;
            case kCodeMove: choice = kChoiceMove; break;
            default: break; // ends the loop like code 2, the selection unchanged
            }
            FEN_CYCLES(2);
            r[0] = kWaitSummary;
            FEN_CALL_OVERLAY_NTH(ModeWaitFrame, 3);
        } while (r[9] == kCodeNone);
        FEN_CYCLES(2);
        if (leave) {
            result = 1;
            break;
        }
        if (restart) continue;

        if (choice == kChoiceMove) {
            FEN_CYCLES(5);
            r[0] = Local(r, kLeader) + kDataAction;
            r[1] = fen::Ld8(r, fen::Ld32(r, r[4]) + kEntSlot);
            r[2] = fen::LdS16(r, r[8] + kMvSelected);
            FEN_CALL_OVERLAY(ActionRecordSetMove);
            r[0] = kModeMenus;
            r[1] = 0;
            FEN_CALL_OVERLAY(SetScreenMode);
            r[0] = kExitFrames;
            r[1] = kWaitMenu;
            FEN_CALL_OVERLAY_NTH(ModeWaitFrames, 1);
            break;
        }

        // The actions of the selected slot.
        FEN_CYCLES(6);
        r[10] = fen::Ld32(r, r[8] + kMvSelected); // S
        r[11] = fen::Ld32(r, fen::Ld32(r, r[4]) + kEntData);
        FEN_CALL_OVERLAY(ActionListReset);
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[11] + kDataLeader) == 0) {
            FEN_DO(Add(f, r, kActSwitch, 1));
        } else {
            if (r[6] != 0) FEN_DO(Add(f, r, kActUse, 2));
            FEN_CYCLES(3);
            r[9] = SlotFlags(r, r[11], r[10]);
            if (r[9] & kSlotPresent) FEN_DO(Add(f, r, (r[9] & kSlotMark) ? kActUnmark : kActMark, 3));
        }
        if (r[5] != 0) {
            FEN_DO(Add(f, r, kActJoin, 4));
            FEN_DO(Add(f, r, kActSplit, 5));
        }
        FEN_DO(Add(f, r, kActShow, 6));
        if (r[5] != 0) {
            FEN_DO(JoinPossible(f, r, r[10]));
            if (r[0] == 0) FEN_DO(Clear(f, r, kActJoin, 1));
            FEN_CYCLES(3);
            r[0] = r[11];
            r[1] = r[10];
            FEN_CALL(MoveSlotJoinedToNext);
            if (r[0] != 1) FEN_DO(Clear(f, r, kActSplit, 2));
        }
        if (r[6] != 0) {
            FEN_CYCLES(3);
            r[0] = 0;
            if (S(r[10]) < S(kObjectEntries)) {
                r[0] = fen::Ld32(r, r[4]);
                r[1] = r[10];
                r[2] = 1;
                FEN_CALL_OVERLAY(EntrySlotUsable);
            }
            if (r[0] == 0) FEN_DO(Clear(f, r, kActUse, 3));
        }
        FEN_CALL_OVERLAY(ActionListFinish);

        if (choice == kChoiceJoinSplit) {
            FEN_DO(SetWhenActive(f, r, kActJoin, 1, 1, 1, 1));
            if (r[0] == 0) FEN_DO(SetWhenActive(f, r, kActSplit, 2, 3, 3, 3));
            break;
        }
        if (choice == kChoiceOwn) {
            FEN_CYCLES(3);
            if (fen::Ld8(r, r[11] + kDataLeader) != 0) {
                FEN_DO(SetWhenActive(f, r, kActMark, 3, 4, 4, 4));
                FEN_DO(SetWhenActive(f, r, kActUnmark, 4, 5, 5, 5));
            } else {
                FEN_DO(SetWhenActive(f, r, kActSwitch, 5, 6, 6, 6));
            }
            break;
        }

        // The action menu, with move up and move down before the last action.
        r[0] = kWaitOpen;
        FEN_CALL_OVERLAY_NTH(ModeWaitFrame, 4);
        r[0] = r[fen::SP] + kItems;
        r[1] = r[fen::SP] + kFlags;
        r[2] = 0;
        FEN_CALL(ActionMenuItemsFill);
        FEN_CALL_OVERLAY_NTH(ActionListCount, 1);
        FEN_CYCLES(4);
        r[9] = r[0]; // n
        for (r[11] = 0; S(r[11]) < S(r[9]); r[11]++) {
            FEN_CYCLES(3);
            fen::St32(r, r[fen::SP] + kItems + fen::Lsl(r[11], 3) + kItemValue, r[11]);
        }
        FEN_CYCLES(20);
        r[11] = r[fen::SP] + kItems + fen::Lsl(r[9], 3); // item n
        fen::St16(r, r[11] + kItemText, NamedId(r, kClosingTextPool));
        fen::St32(r, r[11] + kItemValue, kCancelValue);
        fen::St16(r, r[11] + kItemBytes + kItemText, 0);
        fen::St32(r, r[11] + kItemBytes + kItemValue, kEndValue);
        for (s32 k = 1; k >= -1; k--) {
            // n + 1 -> n + 3, n -> n + 2, n - 1 -> n + 1, each with its flag.
            const u32 from = r[11] + static_cast<u32>(k) * kItemBytes, to = from + 2 * kItemBytes;
            fen::St32(r, to + kItemText, fen::Ld32(r, from + kItemText));
            fen::St32(r, to + kItemValue, fen::Ld32(r, from + kItemValue));
            const u32 flag = r[fen::SP] + kFlags + r[9] + static_cast<u32>(k);
            fen::St8(r, flag + 2, fen::Ld8(r, flag));
        }
        fen::St16(r, r[11] - kItemBytes + kItemText, kMoveUpText);
        fen::St32(r, r[11] - kItemBytes + kItemValue, kMoveUp);
        fen::St8(r, r[fen::SP] + kFlags + r[9] - 1, S(r[10]) <= 0 ? kItemGreyed : 0);
        fen::St16(r, r[11] + kItemText, kMoveDownText);
        fen::St32(r, r[11] + kItemValue, kMoveDown);
        {
            const u32 data = fen::Ld32(r, fen::Ld32(r, r[4]) + kEntData);
            u32 flag = kItemGreyed;
            for (u32 k = r[10] + 1; S(k) < S(kObjectEntries); k++) {
                FEN_CYCLES(3);
                const u32 slotFlags = SlotFlags(r, data, k);
                if (!(slotFlags & kSlotPresent)) continue;
                if (!(slotFlags & kSlotJoined)) {
                    flag = 0;
                    break;
                }
            }
            fen::St8(r, r[fen::SP] + kFlags + r[9], flag);
        }
        FEN_CYCLES(6);
        fen::St32(r, r[fen::SP] + kParams + kParAttributes, r[fen::SP] + kFlags);
        r[0] = fen::Ld32(r, kMenuTemplatePool);
        r[1] = fen::Ld32(r, kMenuFlagsPool);
        r[2] = r[fen::SP] + kParams;
        r[3] = r[fen::SP] + kItems;
        FEN_CALL(MenuAOpenTextIds);
        FEN_CYCLES(2);
        fen::St8(r, r[fen::SP] + kMenu, r[0]);
        r[0] = kWaitMenu;
        FEN_CALL_OVERLAY_NTH(ModeWaitFrame, 5);
        bool byX = false;
        r[9] = 0; // the selection
        for (;;) {
            FEN_CYCLES(3);
            r[0] = fen::LdS8(r, r[fen::SP] + kMenu);
            FEN_CALL_NTH(MenuAIsOpen, 1);
            if (r[0] == 0) break;
            r[0] = kWaitMenu;
            FEN_CALL_OVERLAY_NTH(ModeWaitFrame, 6);
            r[0] = 0;
            r[1] = r[fen::SP] + kMask;
            FEN_CALL(MaskRecordStep);
            FEN_CYCLES(3);
            if (!(fen::Ld16(r, r[fen::SP] + kMask) & kKeyX)) continue;
            for (r[11] = 0; r[11] < kXSearchItems; r[11]++) {
                FEN_CYCLES(5);
                const u32 item = r[fen::SP] + kItems + r[11] * kItemBytes;
                if (S(fen::Ld32(r, item + kItemValue)) < 0) break;
                if (fen::Ld16(r, item + kItemText) == NamedId(r, kXTextPool)) {
                    byX = true;
                    r[9] = r[11];
                    break;
                }
            }
            if (byX) break;
        }
        if (!byX) {
            FEN_CYCLES(2);
            r[0] = fen::LdS8(r, r[fen::SP] + kMenu);
            FEN_CALL(MenuASelectedItem);
            r[9] = r[0];
            if (r[9] == kCancelValue) {
                r[0] = fen::LdS8(r, r[fen::SP] + kMenu);
                FEN_CALL(MenuACursor);
                FEN_CYCLES(3);
                if (S(r[0]) > 0 &&
                    fen::Ld32(r, r[fen::SP] + kItems + fen::Lsl(r[0], 3) + kItemValue) == kCancelValue) {
                    r[0] = 0;
                    FEN_CALL_NTH(SndPlayFromIdTable, 1);
                }
            }
        }
        FEN_CYCLES(2);
        r[0] = r[fen::SP] + kMenu;
        FEN_CALL_OVERLAY(MenuCloseById);
        r[0] = kWaitMenu;
        FEN_CALL_OVERLAY_NTH(ModeWaitFrame, 7);
        FEN_CYCLES(2);
        if (S(r[9]) < 0) {
            r[0] = Local(r, kWindow);
            FEN_CALL_NTH(WinKindISet444, 1);
            FEN_CALL_NTH(Rec68ModuleFlagSet, 3);
            r[0] = kWaitMenu;
            FEN_CALL_OVERLAY_NTH(ModeWaitFrame, 8);
            continue;
        }
        FEN_CYCLES(6);
        r[0] = fen::Ld16(r, r[fen::SP] + kItems + fen::Lsl(r[9], 3) + kItemText);
        r[1] = NamedId(r, kSoundRangePool);
        if ((r[0] >= r[1] - 3 && r[0] <= r[1]) || r[0] == NamedId(r, kSoundTextPool)) {
            r[0] = NamedId(r, kSoundIdPool);
            r[1] = kSoundVolume;
            FEN_CALL(SndVeneer17c74);
        } else {
            r[0] = 0;
            FEN_CALL_NTH(SndPlayFromIdTable, 2);
        }
        FEN_CYCLES(2);
        if (r[9] == kMoveUp || r[9] == kMoveDown) {
            r[0] = fen::Ld32(r, r[4]);
            FEN_CALL_NTH(EntitySlotsStore, 4);
            r[0] = fen::Ld32(r, r[8] + kMvSelected);
            if (r[9] == kMoveUp)
                FEN_CALL(SlotChainMoveUp);
            else
                FEN_CALL(SlotChainMoveDown);
            FEN_CYCLES(3);
            fen::St32(r, r[8] + kMvSelected, r[0]);
            r[0] = fen::LdS16(r, r[8] + kMvSelected);
            FEN_CALL(Rec68SelectedSet);
            r[0] = fen::Ld32(r, r[4]);
            FEN_CALL_NTH(EntitySlotsLoad, 2);
            fen::St32(r, r[8] + kMvSelected, r[0]);
            r[0] = Local(r, kWindow);
            FEN_CALL_NTH(WinKindISet444, 2);
            FEN_CALL_NTH(Rec68ModuleFlagSet, 4);
            r[0] = kWaitMenu;
            FEN_CALL_OVERLAY_NTH(ModeWaitFrame, 9);
            continue;
        }
        r[0] = r[9];
        FEN_CALL_OVERLAY_NTH(ActionEntryActive, 2);
        if (r[0] != 0) {
            r[0] = fen::Ld32(r, r[4]);
            FEN_CALL_OVERLAY_NTH(PartySlotOf, 2);
            r[2] = r[0];
            r[0] = Local(r, kLeader) + kDataAction;
            r[1] = r[9];
            FEN_CALL_NTH(SetActionFromList, 2);
        }
        r[0] = kWaitMenu;
        FEN_CALL_OVERLAY_NTH(ModeWaitFrame, 10);
        break;
    }

    // Exit.
    FEN_CYCLES(3);
    r[9] = result;
    r[0] = Local(r, kWindow);
    FEN_CALL(WinKindIFinishClose);
    r[0] = Local(r, kBox);
    FEN_CALL(TextBoxStepB);
    r[0] = Local(r, kBox);
    FEN_CALL(TextBoxClose);
    r[0] = kExitFrames;
    r[1] = kWaitSummary;
    FEN_CALL_OVERLAY_NTH(ModeWaitFrames, 2);
    FEN_CALL_OVERLAY(ClearHighlightLayer);
    r[0] = kWaitMenu;
    FEN_CALL_OVERLAY_NTH(ModeWaitFrame, 11);
    FEN_CALL(MenuC3F8Close);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[8] + kMvWork);
    if (r[0] != 0) {
        FEN_CALL(MemFree);
        fen::St32(r, r[8] + kMvWork, 0);
    }
    FEN_CYCLES(5);
    fen::St8(r, Local(r, kLeader) + kDataAction + kAcrRef0, Local(r, kList + fen::Lsl(Local(r, kPosition), 2)));
    r[0] = r[9];
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kSaved);
}

// The chosen list entry r1's action into the record r0, for party slot r2
// and the selected move slot.
FEN_FUNC(SetActionFromList) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[2];
    r[1] = fen::Ld16(r, fen::Ld32(r, kListIdsPool) + fen::Lsl(r[1], 3));
    FEN_CALL_OVERLAY(InitActionRecord);
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kAcrRef0, r[5]);
    fen::St8(r, r[4] + kAcrRef1, fen::Ld32(r, fen::Ld32(r, kSelectedPool)));
    FEN_POP_RETURN(kR4 | kR5);
}

// 1 when slot r1 + 1 exists and is joined to slot r1 (data block r0).
FEN_FUNC(MoveSlotJoinedToNext) {
    FEN_CYCLES(5);
    r[1] += 1;
    fen::Subs(r, r[1], kObjectEntries);
    if (fen::GE(r)) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    r[0] = (fen::Ld8(r, Slot(r[0], r[1]) + kEeFlags) & kSlotJoined) ? 1 : 0;
    FEN_RETURN_LR();
}
