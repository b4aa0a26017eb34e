// The grid mode's item menu: the bag in an overlay-10 list window (or only
// the item under the entity), the name of the row under the cursor in a
// description window, the bag settled on SELECT or Y, and, once an item is
// chosen, the menu of the actions the item allows, which writes the chosen
// action into the entity's action record; with the small routines beside it.
#include "game/main/state/layout.h"
#include "game/overlays/ov31/layout.h"

using namespace ov31;

namespace {
// The words that name the global word holding ItemMenuState.
constexpr u32 kRunStatePool = 0x02384898, kTeardownStatePool = 0x02383850;
// FormatItemRow's word for the GameState pointer cell; the bag is reached
// through it here too.
constexpr u32 kGameStatePool = 0x02383648;
constexpr u32 kEmptyTextPool = 0x023848A0, kRowRoutinePool = 0x023848AC, kHeaderTemplatePool = 0x023848B0,
              kHeaderDrawPool = 0x023848B4, kDescTemplatePool = 0x023848B8, kSingleTitlePool = 0x023848BC,
              kSingleTemplatePool = 0x023848C0, kSingleFlagsPool = 0x023848C4, kHeldTextPool = 0x023848C8,
              kNoItemTextPool = 0x023848CC, kQuickSoundPool = 0x023848D0;
// The action menu's words: the active-action list, the closing item's
// text, the menu's flags and its two templates.
constexpr u32 kActionListPool = 0x02385128, kClosingTextPool = 0x0238512C, kActionFlagsPool = 0x02385130,
              kUnderfootTemplatePool = 0x02385134, kActionTemplatePool = 0x02385138;
constexpr u32 kActionListCount = 0, kActionListEntries = 4;

constexpr u32 kBagCursorSlot = 3;
constexpr u32 kWaitTag = 20, kWaitRelease = 98;
constexpr u32 kModeMenus = 11, kModeGrid = 0;
constexpr u32 kSettleSound = 5;
constexpr u32 kSettledAwayId = 0xB7;
constexpr u32 kDescX = 2, kDescY = 2;
constexpr u32 kSingleTitleFlag = 16;
constexpr u32 kTpString0 = 0x38;
constexpr u32 kNameBytes = 0x60, kTextBytes = 1024;

// The frame: outgoing stack words, the newly-pressed mask, the chooser's
// slot word, the shared parameter record, a name and a text buffer.
constexpr u32 kMask = 0x10, kSlotWord = 0x14, kRowMember = 0x18, kParams = 0x20, kName = kParams + kParamsSize,
              kText = kName + kNameBytes, kFrame = kText + kTextBytes;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;

enum Outcome : u32 { kBackedOut, kQuick, kChosen };

// Action ids of the action menu.
constexpr u32 kActSkipBag = 0x08, kActTileItem = 0x09, kActTileItemB = 0x0A, kActOther = 0x0B, kActClose = 0x0C,
              kActChooseMember = 0x12, kActChooseMemberB = 0x0D, kActChooseMemberC = 0x0E, kActCategory0 = 0x27,
              kActGive = 0x36, kActHeldA = 0x37, kActMemberHeld = 0x38, kActTileObject = 0x3A, kActMark = 0x3C,
              kActUnmark = 0x3D, kActHeldB = 0x3E, kActCategory1 = 0x41;
constexpr u32 kCatPlain = 0, kCatMarkable = 1, kCatRestricted = 5, kCatKept = 6, kCatSpecial = 9;
constexpr u32 kChooserMode2 = 2, kChooserMode3 = 3;

// The bag record i, through the GameState pointer cell.
inline u32 BagRecord(u32* r, u32 i) {
    return fen::Ld32(r, gamestate::GameStateVia(r, kGameStatePool) + gamestate::kCurrentArray) + i * kGameRecBytes;
}
// Entry i of the active-action list.
inline u32 ActionEntry(u32* r, u32 i) { return fen::Ld32(r, kActionListPool) + kActionListEntries + fen::Lsl(i, 3); }

// r0 = the item record of the object on the tile of entity r4.
fen::Flow UnderfootItem(fen::Frame& f, u32* r, u32 nthGetTilePtr, u32 nthEntityDataBlock_at_022E1610) {
    FEN_CYCLES(4);
    r[0] = fen::LdS16(r, r[4] + kEntTileX);
    r[1] = fen::LdS16(r, r[4] + kEntTileY);
    FEN_CALL_OVERLAY_NTH(GetTilePtr, nthGetTilePtr);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[0] + kTrObject);
    FEN_CALL_OVERLAY_NTH(EntityDataBlock_at_022E1610, nthEntityDataBlock_at_022E1610);
    return fen::Flow::Next;
}

// The item reference for the chosen row (`extra`: the underfoot row), and
// the options' record word when the caller gave options (r5).
fen::Flow TakeChoice(fen::Frame& f, u32* r, bool extra, u32 nthItemRefSet, u32 nthGetTilePtr,
                     u32 nthEntityDataBlock_at_022E1610) {
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, r[6] + kImChosenRow);
    r[1] = r[4] + kEntTileX;
    r[2] = extra ? 0 : fen::Ld8(r, BagRecord(r, r[0]) + kGameRecOwner);
    r[3] = extra ? 1 : 0;
    fen::OutArg(r, 0, fen::Ld8(r, r[6] + kImUnderfootOnly));
    FEN_CALL_OVERLAY_NTH(ItemRefSet, nthItemRefSet);
    FEN_CYCLES(2);
    if (r[5] == 0) return fen::Flow::Next;
    if (!extra) {
        fen::St32(r, r[5] + kIoRecord, BagRecord(r, fen::Ld32(r, r[6] + kImChosenRow)));
        return fen::Flow::Next;
    }
    FEN_DO(UnderfootItem(f, r, nthGetTilePtr, nthEntityDataBlock_at_022E1610));
    FEN_CYCLES(3);
    fen::St32(r, r[5] + kIoRecord, (fen::Ld8(r, r[0] + kGameRecFlags) & kIrInUse) ? r[0] : 0);
    return fen::Flow::Next;
}

// ActiveIdListAdd(id, the item's id) / ActiveIdListClear(id); r8 = the item.
fen::Flow Add(fen::Frame& f, u32* r, u32 id, u32 nth) {
    FEN_CYCLES(3);
    r[0] = id;
    r[1] = fen::Ld16(r, r[8] + kGameRecId);
    FEN_CALL_OVERLAY_NTH(ActiveIdListAdd, nth);
    return fen::Flow::Next;
}
fen::Flow Clear(fen::Frame& f, u32* r, u32 id, u32 nth) {
    FEN_CYCLES(2);
    r[0] = id;
    FEN_CALL_OVERLAY_NTH(ActiveIdListClear, nth);
    return fen::Flow::Next;
}

// The primary action of the item r8 for the member r0, cleared again when a
// test refuses it.
fen::Flow AddPrimary(fen::Frame& f, u32* r, u32 member, u32 nthItemClassValue, u32 nthActiveIdListAdd,
                     u32 nthActiveIdListClear, u32 nthRecordUsableByParty, u32 nthEntityStatusD8Is6,
                     u32 nthIsGoalSecondObject, u32 nthGameRecBit1Allowed) {
    FEN_CYCLES(3);
    r[0] = r[8];
    FEN_CALL_OVERLAY_NTH(ItemClassValue, nthItemClassValue);
    FEN_CYCLES(2);
    r[11] = r[0] & 0xFFFF;
    if (r[11] == 0) return fen::Flow::Next;
    FEN_DO(Add(f, r, r[11], nthActiveIdListAdd));
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[8] + kGameRecFlags) & kIrFixed) FEN_DO(Clear(f, r, r[11], nthActiveIdListClear));
    r[0] = r[8];
    FEN_CALL_OVERLAY_NTH(RecordUsableByParty, nthRecordUsableByParty);
    if (r[0] == 0) FEN_DO(Clear(f, r, r[11], nthActiveIdListClear + 1));
    FEN_CYCLES(2);
    r[0] = member;
    FEN_CALL_OVERLAY_NTH(EntityStatusD8Is6, nthEntityStatusD8Is6);
    if (r[0] == 0) {
        r[0] = r[8];
        FEN_CALL_OVERLAY_NTH(IsGoalSecondObject, nthIsGoalSecondObject);
    }
    if (r[0] != 0) FEN_DO(Clear(f, r, r[11], nthActiveIdListClear + 2));
    FEN_CYCLES(2);
    r[0] = r[8];
    FEN_CALL_NTH(GameRecBit1Allowed, nthGameRecBit1Allowed);
    if (r[0] == 0) FEN_DO(Clear(f, r, r[11], nthActiveIdListClear + 3));
    return fen::Flow::Next;
}

// 0x27 or 0x41 by the category r10 (with 0x0B for the rest when `other`),
// cleared when the entity r4's data block fails the kind test or its +0xD8
// is 6.
fen::Flow AddCategory(fen::Frame& f, u32* r, bool other, u32 nthActiveIdListAdd, u32 nthKindFlag20Of,
                      u32 nthActiveIdListClear, u32 nthEntityStatusD8Is6) {
    FEN_CYCLES(3);
    if (r[10] == kCatPlain)
        FEN_DO(Add(f, r, kActCategory0, nthActiveIdListAdd));
    else if (r[10] == kCatMarkable)
        FEN_DO(Add(f, r, kActCategory1, nthActiveIdListAdd + 1));
    else if (other)
        FEN_DO(Add(f, r, kActOther, nthActiveIdListAdd + 2));
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4] + kEntData);
    FEN_CALL_OVERLAY_NTH(KindFlag20Of, nthKindFlag20Of);
    if (r[0] == 0) {
        FEN_DO(Clear(f, r, kActCategory0, nthActiveIdListClear));
        FEN_DO(Clear(f, r, kActCategory1, nthActiveIdListClear + 1));
        if (other) FEN_DO(Clear(f, r, kActOther, nthActiveIdListClear + 2));
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL_OVERLAY_NTH(EntityStatusD8Is6, nthEntityStatusD8Is6);
    if (r[0] != 0) {
        FEN_DO(Clear(f, r, kActCategory0, nthActiveIdListClear + 3));
        FEN_DO(Clear(f, r, kActCategory1, nthActiveIdListClear + 4));
        if (other) FEN_DO(Clear(f, r, kActOther, nthActiveIdListClear + 5));
    }
    return fen::Flow::Next;
}

// 0x37 and 0x3E for a held item, cleared when `holder` cannot act (with
// `known`, r11 holds that test's answer already).
fen::Flow AddHeldActions(fen::Frame& f, u32* r, u32 holder, bool known, u32 nthActiveIdListAdd,
                         u32 nthGameRecHasOtherFree, u32 nthActiveIdListClear) {
    FEN_DO(Add(f, r, kActHeldA, nthActiveIdListAdd));
    FEN_CYCLES(2);
    r[0] = r[8];
    FEN_CALL_NTH(GameRecHasOtherFree, nthGameRecHasOtherFree);
    if (r[0] != 0) FEN_DO(Add(f, r, kActHeldB, nthActiveIdListAdd + 1));
    FEN_CYCLES(2);
    if (known) {
        r[0] = r[11];
    } else {
        r[0] = holder;
        FEN_CALL_OVERLAY_NTH(EntityStatusBlockTest, 2);
    }
    if (r[0] != 0) {
        FEN_DO(Clear(f, r, kActHeldA, nthActiveIdListClear));
        FEN_DO(Clear(f, r, kActHeldB, nthActiveIdListClear + 1));
    }
    return fen::Flow::Next;
}

// The actions the item named by the item reference allows the entity r4.
fen::Flow BuildActionList(fen::Frame& f, u32* r, u32 nthActiveIdListAdd, u32 nthGameRecHasOtherFree,
                          u32 nthActiveIdListClear, u32 nthItemClassValue, u32 nthRecordUsableByParty,
                          u32 nthEntityStatusD8Is6, u32 nthIsGoalSecondObject, u32 nthGameRecBit1Allowed,
                          u32 nthKindFlag20Of) {
    FEN_CYCLES(4);
    FEN_CALL_OVERLAY(ModeGlobalConstant);
    r[1] = r[0];
    r[0] = r[4];
    r[2] = 10;
    FEN_CALL_OVERLAY(ResolveItemRef);
    r[8] = r[0];
    FEN_CALL_OVERLAY(ActionListReset);
    FEN_CALL_OVERLAY_NTH(ModeGlobalByte, 1);
    r[9] = r[0] & 0xFF;
    r[0] = fen::Ld16(r, r[8] + kGameRecId);
    FEN_CALL(GameStateVeneerA);
    FEN_CYCLES(4);
    r[10] = r[0];
    const u32 ms = ModeState(r);
    const bool options = fen::Ld8(r, ms + kMsRunParam09) != 0;

    if (r[9] >= kRefPartyFirst) {
        // An item held by party member code - 0x90.
        FEN_CYCLES(4);
        r[7] = PartyEntity(r, r[9] - kRefPartyFirst);
        r[0] = r[7];
        FEN_CALL_NTH(EntityIsPresent_at_02383658, 1);
        if (r[0] == 0) {
            FEN_DO(Add(f, r, kActClose, nthActiveIdListAdd));
            FEN_CALL_OVERLAY_NTH(ActionListFinish, 1);
            return fen::Flow::Next;
        }
        r[0] = r[7];
        FEN_CALL_OVERLAY_NTH(EntityStatusBlockTest, 1);
        r[11] = r[0]; // blocked
        if (options)
            FEN_DO(AddHeldActions(f, r, r[7], true, nthActiveIdListAdd + 1, nthGameRecHasOtherFree,
                                  nthActiveIdListClear));
        FEN_CYCLES(3);
        if (fen::Ld8(r, fen::Ld32(r, r[7] + kEntData) + kDataLeader) != 0) {
            FEN_DO(AddPrimary(f, r, r[7], nthItemClassValue, nthActiveIdListAdd + 3, nthActiveIdListClear + 2,
                              nthRecordUsableByParty, nthEntityStatusD8Is6, nthIsGoalSecondObject,
                              nthGameRecBit1Allowed));
            FEN_DO(AddCategory(f, r, false, nthActiveIdListAdd + 4, nthKindFlag20Of, nthActiveIdListClear + 6,
                               nthEntityStatusD8Is6 + 1));
        } else {
            FEN_DO(Add(f, r, kActMemberHeld, nthActiveIdListAdd + 7));
            FEN_CYCLES(2);
            if (r[10] == kCatRestricted || r[10] == kCatSpecial)
                FEN_DO(Clear(f, r, kActMemberHeld, nthActiveIdListClear + 12));
            r[0] = r[7];
            FEN_CALL_OVERLAY_NTH(EntityStatusD8Is6, nthEntityStatusD8Is6 + 2);
            if (r[0] == 0) {
                r[0] = r[8];
                FEN_CALL_OVERLAY_NTH(IsGoalSecondObject, nthIsGoalSecondObject + 1);
            }
            if (r[0] != 0) FEN_DO(Clear(f, r, kActMemberHeld, nthActiveIdListClear + 13));
            FEN_CYCLES(2);
            r[0] = r[8];
            FEN_CALL_NTH(GameRecBit1Allowed, nthGameRecBit1Allowed + 1);
            if (r[0] == 0) FEN_DO(Clear(f, r, kActMemberHeld, nthActiveIdListClear + 14));
        }
        FEN_DO(Add(f, r, kActClose, nthActiveIdListAdd + 8));
        FEN_CALL_OVERLAY_NTH(ActionListFinish, 2);
        return fen::Flow::Next;
    }

    if (r[9] == kRefTile) {
        FEN_DO(Add(f, r, kActTileItem, nthActiveIdListAdd + 9));
        FEN_CYCLES(3);
        if (r[10] != kCatKept) {
            if (!options) {
                r[0] = fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataHeldItem + kGameRecFlags) & kIrInUse;
            } else {
                FEN_CALL(GameRecsFull);
            }
            if (r[0] != 0) FEN_DO(Clear(f, r, kActTileItem, nthActiveIdListClear + 15));
        }
        if (options) FEN_DO(Add(f, r, kActTileItemB, nthActiveIdListAdd + 10));
    }
    FEN_DO(AddPrimary(f, r, r[4], nthItemClassValue + 1, nthActiveIdListAdd + 11, nthActiveIdListClear + 16,
                      nthRecordUsableByParty + 1, nthEntityStatusD8Is6 + 3, nthIsGoalSecondObject + 2,
                      nthGameRecBit1Allowed + 2));

    FEN_CYCLES(4);
    const bool bag = r[9] >= 1 && r[9] <= kRefBagLast;
    if (bag && fen::Ld8(r, r[8] + kGameRecOwner) == 0 && (r[10] == kCatPlain || r[10] == kCatMarkable)) {
        FEN_CYCLES(3);
        FEN_DO(Add(f, r, (fen::Ld8(r, r[8] + kGameRecFlags) & kIrMarked) ? kActUnmark : kActMark,
                   nthActiveIdListAdd + 12));
        for (r[7] = 0; r[7] < gamestate::kArrayRecords; r[7]++) {
            FEN_CYCLES(5);
            r[0] = fen::Ld8(r, BagRecord(r, r[7]) + kGameRecFlags);
            if ((r[0] & kIrInUse) && (r[0] & (kIrMarked | kIrFixed)) == (kIrMarked | kIrFixed)) {
                FEN_DO(Clear(f, r, kActMark, nthActiveIdListClear + 20));
                FEN_DO(Clear(f, r, kActUnmark, nthActiveIdListClear + 21));
                break;
            }
        }
    }

    if (r[9] == kRefSelf) {
        if (options)
            FEN_DO(AddHeldActions(f, r, r[4], false, nthActiveIdListAdd + 13, nthGameRecHasOtherFree + 1,
                                  nthActiveIdListClear + 22));
    } else if (r[9] != kRefTile) {
        // A bag item: whether some present member may take it.
        FEN_DO(Add(f, r, kActGive, nthActiveIdListAdd + 15));
        r[11] = 0;
        for (r[7] = 0; r[7] < kPartySlots; r[7]++) {
            FEN_CYCLES(4);
            r[0] = PartyEntity(r, r[7]);
            FEN_CALL_NTH(EntityIsPresent_at_02383658, 2);
            if (r[0] == 0) continue;
            FEN_CYCLES(4);
            r[0] = PartyEntity(r, r[7]);
            fen::St8(r, fen::Ld32(r, r[0] + kEntData) + kDataChoiceFlag, 0);
            r[1] = 0;
            FEN_CALL_OVERLAY(EntityStatusBlockTestB);
            if (r[0] != 0) continue;
            FEN_CYCLES(3);
            fen::St8(r, fen::Ld32(r, PartyEntity(r, r[7]) + kEntData) + kDataChoiceFlag, 1);
            r[11] = 1;
        }
        FEN_CYCLES(2);
        r[0] = r[fen::SP] + kSlotWord;
        FEN_CALL(GameVar27Plain);
        if (r[0] == 1) {
            FEN_CALL(GameRecCapacity);
            FEN_CYCLES(3);
            if (static_cast<s32>(r[0]) < 2 && ((fen::Ld16(r, r[fen::SP] + kSlotWord) - 1) & 0xFFFF) <= 1) r[11] = 0;
        }
        if (r[11] == 0) FEN_DO(Clear(f, r, kActGive, nthActiveIdListClear + 24));
    }

    if (bag) {
        FEN_CYCLES(4);
        r[0] = fen::LdS16(r, r[4] + kEntTileX);
        r[1] = fen::LdS16(r, r[4] + kEntTileY);
        FEN_CALL_OVERLAY(GetTilePtr);
        FEN_CYCLES(3);
        r[7] = fen::Ld32(r, r[0] + kTrObject);
        if (r[7] == 0) {
            FEN_DO(Add(f, r, kActSkipBag, nthActiveIdListAdd + 16));
        } else if (fen::Ld32(r, r[7] + kEntKind) == kKindObject3) {
            FEN_DO(Add(f, r, kActTileObject, nthActiveIdListAdd + 17));
            r[0] = r[7];
            FEN_CALL_OVERLAY(TileObjectItem);
            FEN_CALL_OVERLAY_NTH(IsGoalSecondObject, nthIsGoalSecondObject + 3);
            if (r[0] != 0) FEN_DO(Clear(f, r, kActTileObject, nthActiveIdListClear + 25));
        }
    }
    FEN_DO(AddCategory(f, r, true, nthActiveIdListAdd + 18, nthKindFlag20Of + 1, nthActiveIdListClear + 26,
                       nthEntityStatusD8Is6 + 4));
    FEN_CYCLES(2);
    r[0] = r[8];
    FEN_CALL_OVERLAY_NTH(IsGoalSecondObject, nthIsGoalSecondObject + 4);
    if (r[0] != 0) {
        for (u32 id : {kActCategory0, kActCategory1, kActOther, kActTileItemB, kActTileItem})
            FEN_DO(Clear(f, r, id, nthActiveIdListClear + 32));
    }
    FEN_CYCLES(2);
    r[0] = r[8];
    FEN_CALL_NTH(GameRecBit1Allowed, nthGameRecBit1Allowed + 3);
    if (r[0] == 0) FEN_DO(Clear(f, r, kActOther, nthActiveIdListClear + 33));
    FEN_DO(Add(f, r, kActClose, nthActiveIdListAdd + 21));
    FEN_CALL_OVERLAY_NTH(ActionListFinish, 3);
    return fen::Flow::Next;
}

// Closes the list window and its kind-H windows before the member chooser.
fen::Flow CloseListWindows(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, r[6] + kImHeaderWindow);
    if (r[0] != kNone) {
        FEN_CALL_NTH(WinKindHCloseRedraw, 1);
        fen::St8(r, r[6] + kImHeaderWindow, kNoneByte);
    }
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, r[6] + kImDescWindow);
    if (r[0] != kNone) {
        FEN_CALL_NTH(WinKindHCloseRedraw, 2);
        fen::St8(r, r[6] + kImDescWindow, kNoneByte);
    }
    FEN_CYCLES(2);
    r[0] = r[6] + kImList;
    FEN_CALL(ListWindowRelease);
    return fen::Flow::Next;
}
} // namespace

// 1 when r0 and the word it points at (an entity's kind word) are non-zero.
FEN_FUNC(EntityIsPresent_at_02383658) {
    FEN_CYCLES(4);
    r[0] = r[0] != 0 && fen::Ld32(r, r[0]) != 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// Whether the underfoot item is allowed and an item object lies on the
// entity r0's tile.
FEN_FUNC(ItemUnderfootAvailable) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    if (fen::Ld8(r, Via(r, kTeardownStatePool) + kImUnderfootAllowed) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[0] += kEntTileX;
    FEN_CALL_OVERLAY(TileHasKind3Object);
    FEN_POP_RETURN(kR4);
}

// Closes the overlay-10 list window whose id is the byte at r0, after its
// closing has played, and stores -2.
FEN_FUNC(ListWindowRelease) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = fen::LdS8(r, r[4]);
    if (r[5] == kNone) FEN_POP_RETURN(kR4 | kR5);
    r[0] = r[5];
    FEN_CALL_OVERLAY(Ov10ListSuspend);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        do {
            FEN_CYCLES(4);
            r[0] = kWaitRelease;
            FEN_CALL_OVERLAY(ModeWaitFrame);
            r[0] = r[5];
            FEN_CALL(WindowSlotWordGet);
        } while (r[0] != 0xFFFFFFFBu && r[0] != 0xFFFFFFFCu);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL_OVERLAY(Ov10ReleaseEntry);
    FEN_CYCLES(2);
    fen::St8(r, r[4], kNoneByte);
    FEN_POP_RETURN(kR4 | kR5);
}

// Closes every window of the item menu and frees its state.
FEN_FUNC(ItemMenuTeardown) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = Via(r, kTeardownStatePool);
    r[0] = r[4] + kImActionMenu;
    FEN_CALL_OVERLAY(MenuCloseById);
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, r[4] + kImHeaderWindow);
    if (r[0] != kNone) FEN_CALL_NTH(WinKindHCloseRedraw, 1);
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, r[4] + kImDescWindow);
    if (r[0] != kNone) FEN_CALL_NTH(WinKindHCloseRedraw, 2);
    FEN_CYCLES(2);
    r[0] = r[4] + kImList;
    FEN_CALL(ListWindowRelease);
    r[0] = r[4];
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, fen::Ld32(r, kTeardownStatePool), 0);
    FEN_POP_RETURN(kR4);
}

// The party ordinal map at r0: 0, then each party slot's 1-based ordinal
// among the present members (0 for an empty slot).
FEN_FUNC(PartyOrdinalMapInit) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    fen::St8(r, r[4], 0);
    r[6] = 1;
    for (r[5] = 0; r[5] < kPartySlots; r[5]++) {
        FEN_CYCLES(4);
        r[0] = PartyEntity(r, r[5]);
        FEN_CALL(EntityIsPresent_at_02383658);
        FEN_CYCLES(3);
        if (r[0] != 0) {
            fen::St8(r, r[4] + 1 + r[5], r[6]);
            r[6]++;
        } else {
            fen::St8(r, r[4] + 1 + r[5], 0);
        }
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The item menu for entity r0 with the options record r1 (or 0): 0 when an
// action (or, picking, an item) was chosen, 1 when the player backed out or
// there was nothing to show.
FEN_FUNC(ItemMenuRun) {
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL_OVERLAY(ItemMenuPrepare);
    r[0] = kImBytes;
    r[1] = 8;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(16);
    r[6] = r[0];
    fen::St32(r, fen::Ld32(r, kRunStatePool), r[6]);
    for (u32 id : {kImActionMenu, kImList, kImHeaderWindow, kImDescWindow}) fen::St8(r, r[6] + id, kNoneByte);
    fen::St32(r, r[6] + kImDescRow, 0xFFFFFFFF);
    fen::St32(r, r[6] + kImEntity, r[4]);
    fen::St32(r, r[6] + kImChosenRow, 0);
    fen::St8(r, r[6] + kImUnderfootAllowed, 1);
    fen::St8(r, r[6] + kImUnderfootOnly, 0);
    fen::St32(r, r[6] + kImGreyRecord, 0);
    r[0] = r[6] + kImOrdinalMap;
    FEN_CALL(PartyOrdinalMapInit);
    FEN_CYCLES(4);
    r[7] = 0; // pick mode
    if (r[5] != 0) {
        FEN_CYCLES(6);
        if (fen::Ld8(r, r[5] + kIoPick) != 0) {
            fen::St32(r, r[6] + kImGreyRecord, fen::Ld32(r, r[5] + kIoRecord));
            r[7] = 1;
        }
        if (fen::Ld8(r, r[5] + kIoUnderfootAllowed) == 0) fen::St8(r, r[6] + kImUnderfootAllowed, 0);
        if (fen::Ld8(r, r[5] + kIoUnderfootOnly) != 0) fen::St8(r, r[6] + kImUnderfootOnly, 1);
    }
    FEN_CALL_NTH(GameRecCountUsed, 1);
    FEN_CYCLES(3);
    fen::St32(r, r[6] + kImUsedCount, r[0]);
    if (r[7] != 0) {
        r[0] = 0;
    } else {
        r[0] = r[4];
        FEN_CALL_NTH(ItemUnderfootAvailable, 1);
    }
    FEN_CYCLES(6);
    fen::St8(r, r[6] + kImUnderfootRow, r[0]);
    if (fen::Ld8(r, r[6] + kImUnderfootOnly) == 0 && fen::Ld32(r, r[6] + kImUsedCount) == 0 &&
        fen::Ld8(r, r[6] + kImUnderfootRow) == 0) {
        // An empty bag and nothing underfoot.
        r[0] = 0;
        r[1] = fen::Ld32(r, kEmptyTextPool);
        r[2] = 1;
        FEN_CALL_OVERLAY_NTH(OpenMessageBoxB, 1);
        FEN_CALL_NTH(ItemMenuTeardown, 1);
        r[0] = kModeMenus;
        r[1] = 0;
        FEN_CALL_OVERLAY_NTH(SetScreenMode, 1);
        r[0] = 1;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(2);
    if (fen::Ld32(r, r[6] + kImUsedCount) == 0) {
        // An empty bag falls back to the item underfoot.
        r[0] = r[4];
        FEN_CALL_NTH(ItemUnderfootAvailable, 2);
        FEN_CYCLES(4);
        fen::St8(r, r[6] + kImUnderfootRow, r[0]);
        fen::St8(r, r[6] + kImUnderfootOnly, 1);
        fen::St8(r, r[6] + kImUnderfootAllowed, 1);
    }

    r[9] = 0; // the bag was emptied by settling
    for (;;) {
        // Open the list, or take it up again after the action menu.
        FEN_CYCLES(3);
        r[8] = fen::LdS8(r, r[6] + kImList);
        if (r[8] == kNone) {
            FEN_CALL_NTH(GameRecCountUsed, 2);
            FEN_CYCLES(3);
            fen::St32(r, r[6] + kImUsedCount, r[0]);
            if (r[0] != 0) {
                for (r[10] = 0; r[10] < gamestate::kArrayRecords; r[10]++) {
                    FEN_CYCLES(5);
                    r[11] = BagRecord(r, r[10]);
                    r[0] = fen::Ld8(r, r[11] + kGameRecFlags);
                    if (!(r[0] & kIrInUse) || !(r[0] & kRecCursorMark)) continue;
                    FEN_CYCLES(5);
                    fen::St8(r, r[11] + kGameRecFlags, r[0] & ~kRecCursorMark);
                    fen::St32(r, r[6] + kImChosenRow, r[10]);
                    r[0] = kBagCursorSlot;
                    r[1] = r[10];
                    FEN_CALL_NTH(MenuCursorMemorySet, 1);
                }
            }
            for (r[10] = 0; r[10] < kPartySlots; r[10]++) {
                FEN_CYCLES(4);
                r[0] = PartyEntity(r, r[10]);
                FEN_CALL_NTH(EntityIsPresent_at_02383658, 3);
                if (r[0] == 0) continue;
                FEN_CYCLES(5);
                r[11] = fen::Ld32(r, PartyEntity(r, r[10]) + kEntData) + kDataHeldItem;
                r[0] = fen::Ld8(r, r[11] + kGameRecFlags);
                if ((r[0] & kIrInUse) && (r[0] & kRecCursorMark))
                    fen::St8(r, r[11] + kGameRecFlags, r[0] & ~kRecCursorMark);
            }
            FEN_CYCLES(4);
            if (fen::Ld8(r, r[6] + kImUnderfootOnly) != 0 || fen::Ld32(r, r[6] + kImUsedCount) == 0) {
                // The one row of the item underfoot.
                FEN_CYCLES(12);
                fen::St16(r, r[fen::SP] + kParams + kParTitleId, fen::Ld32(r, kSingleTitlePool));
                fen::St32(r, r[fen::SP] + kParams + kParTitleHeight, kSingleTitleFlag);
                fen::OutArg(r, 0, r[6] + kImOrdinalMap);
                fen::OutArg(r, 1, 1);
                fen::OutArg(r, 2, 1);
                fen::OutArg(r, 3, 0);
                r[0] = fen::Ld32(r, kSingleTemplatePool);
                r[1] = fen::Ld32(r, kSingleFlagsPool);
                r[2] = r[fen::SP] + kParams;
                r[3] = fen::Ld32(r, kRowRoutinePool);
                FEN_CALL_OVERLAY(Ov10WindowOpen);
            } else {
                r[0] = kBagCursorSlot;
                FEN_CALL(MenuCursorMemoryGet);
                FEN_CYCLES(10);
                r[2] = r[0];
                fen::OutArg(r, 0, fen::Ld32(r, kRowRoutinePool));
                fen::OutArg(r, 1, r[6] + kImOrdinalMap);
                fen::OutArg(r, 2, fen::Ld8(r, r[6] + kImUnderfootRow));
                r[0] = fen::Ld32(r, r[6] + kImUsedCount);
                r[1] = r[7];
                r[3] = r[6] + kImRowFlags;
                FEN_CALL_OVERLAY(Ov10WindowOpenParams);
                FEN_CYCLES(3);
                r[8] = r[0];
                if (r[7] != 0) {
                    r[0] = fen::Ld32(r, kHeaderTemplatePool);
                    r[1] = fen::Ld32(r, kHeaderDrawPool);
                    FEN_CALL_NTH(WinKindHOpen, 1);
                    FEN_CYCLES(2);
                    fen::St8(r, r[6] + kImHeaderWindow, r[0]);
                } else {
                    r[0] = fen::Ld32(r, kDescTemplatePool);
                    r[1] = 0;
                    FEN_CALL_NTH(WinKindHOpen, 2);
                    FEN_CYCLES(3);
                    fen::St8(r, r[6] + kImDescWindow, r[0]);
                    fen::St32(r, r[6] + kImDescRow, 0xFFFFFFFF);
                }
                r[0] = r[8];
            }
            FEN_CYCLES(2);
            fen::St8(r, r[6] + kImList, r[0]);
            r[8] = fen::LdS8(r, r[6] + kImList);
        } else {
            r[0] = r[8];
            FEN_CALL_OVERLAY_NTH(Ov10SlotStateIdle, 1);
            if (r[0] == 0) {
                r[0] = r[8];
                FEN_CALL_OVERLAY(Ov10ListReactivate);
            }
        }

        // The list's frames until a choice, START or a backing out.
        u32 outcome = kBackedOut;
        bool extra = false;
        for (;;) {
            FEN_CYCLES(4);
            r[0] = kWaitTag;
            FEN_CALL_OVERLAY_NTH(ModeWaitFrame, 1);
            r[0] = 0;
            r[1] = r[fen::SP] + kMask;
            FEN_CALL(MaskRecordStep);
            FEN_CYCLES(3);
            r[8] = fen::LdS8(r, r[6] + kImList);
            if (fen::Ld8(r, r[6] + kImUnderfootOnly) != 0) {
                r[0] = r[8];
                FEN_CALL_OVERLAY_NTH(Ov10ListLeave, 1);
                FEN_DO(TakeChoice(f, r, true, 1, 2, 1));
                outcome = kChosen;
                extra = true;
                break;
            }
            r[0] = r[8];
            FEN_CALL_OVERLAY(ListCursorOnExtraRow);
            extra = r[0] != 0;
            r[0] = r[8];
            FEN_CALL_OVERLAY(Ov10SlotTakeFlag);
            FEN_CYCLES(3);
            r[11] = r[0]; // the list's taken flag

            if (fen::LdS8(r, r[6] + kImDescWindow) != kNone) {
                // The description of the row under the cursor.
                if (!extra) {
                    r[0] = r[8];
                    FEN_CALL_OVERLAY_NTH(Ov10ListCursor, 1);
                    FEN_CYCLES(3);
                    if (r[0] != fen::Ld32(r, r[6] + kImDescRow)) {
                        fen::St32(r, r[6] + kImDescRow, r[0]);
                        r[0] = fen::LdS8(r, r[6] + kImDescWindow);
                        FEN_CALL_NTH(WindowClearContent, 1);
                        FEN_CYCLES(5);
                        r[10] = BagRecord(r, fen::Ld32(r, r[6] + kImDescRow));
                        fen::St32(r, r[fen::SP] + kRowMember, r[4]);
                        if (!(fen::Ld8(r, r[10] + kGameRecFlags) & kIrInUse)) {
                            r[0] = fen::Ld32(r, kNoItemTextPool);
                        } else if (fen::Ld8(r, r[10] + kGameRecOwner) == 0) {
                            r[0] = fen::Ld16(r, r[10] + kGameRecId) + kItemNameBase;
                            FEN_CALL_NTH(TextByIdToScratch, 1);
                        } else {
                            FEN_CYCLES(6);
                            r[1] = PartyEntity(r, fen::Ld8(r, r[10] + kGameRecOwner) - 1);
                            fen::St32(r, r[fen::SP] + kRowMember, r[1]);
                            r[0] = r[fen::SP] + kName;
                            r[2] = 0;
                            FEN_CALL_OVERLAY_NTH(FormatNameByKind, 1);
                            FEN_CYCLES(8);
                            fen::St32(r, r[fen::SP] + kParams + kTpString0, r[fen::SP] + kName);
                            fen::OutArg(r, 0, r[fen::SP] + kParams);
                            r[0] = r[fen::SP] + kText;
                            r[1] = kTextBytes;
                            r[2] = fen::Ld32(r, kHeldTextPool);
                            r[3] = 0;
                            FEN_CALL(TextFormatById);
                            r[0] = r[fen::SP] + kText;
                        }
                        FEN_CYCLES(5);
                        r[3] = r[0];
                        r[0] = fen::LdS8(r, r[6] + kImDescWindow);
                        r[1] = kDescX;
                        r[2] = kDescY;
                        FEN_CALL_NTH(TextDrawString, 1);
                        r[0] = fen::LdS8(r, r[6] + kImDescWindow);
                        FEN_CALL_NTH(WindowRewind, 1);
                        FEN_CYCLES(3);
                        r[10] = fen::Ld32(r, r[fen::SP] + kRowMember);
                        r[0] = r[10];
                        r[1] = 0;
                        r[2] = 1;
                        FEN_CALL_OVERLAY_NTH(FocusViewOnEntity, 1);
                        r[0] = r[10] + kEntTileX;
                        r[1] = 0;
                        r[2] = 1;
                        r[3] = 1;
                        FEN_CALL_OVERLAY_NTH(DrawLineHighlight, 1);
                    }
                } else if (fen::Ld32(r, r[6] + kImDescRow) != kUnderfootRow) {
                    r[0] = fen::LdS8(r, r[6] + kImDescWindow);
                    FEN_CALL_NTH(WindowClearContent, 2);
                    FEN_DO(UnderfootItem(f, r, 3, 2));
                    FEN_CYCLES(3);
                    if (fen::Ld8(r, r[0] + kGameRecFlags) & kIrInUse) {
                        r[0] = fen::Ld16(r, r[0] + kGameRecId) + kItemNameBase;
                        FEN_CALL_NTH(TextByIdToScratch, 2);
                    } else {
                        r[0] = fen::Ld32(r, kNoItemTextPool);
                    }
                    FEN_CYCLES(5);
                    r[3] = r[0];
                    r[0] = fen::LdS8(r, r[6] + kImDescWindow);
                    r[1] = kDescX;
                    r[2] = kDescY;
                    FEN_CALL_NTH(TextDrawString, 2);
                    r[0] = fen::LdS8(r, r[6] + kImDescWindow);
                    FEN_CALL_NTH(WindowRewind, 2);
                    FEN_CYCLES(4);
                    fen::St32(r, r[6] + kImDescRow, kUnderfootRow);
                    r[0] = r[4];
                    r[1] = 0;
                    r[2] = 1;
                    FEN_CALL_OVERLAY_NTH(FocusViewOnEntity, 2);
                    r[0] = r[4] + kEntTileX;
                    r[1] = 0;
                    r[2] = 1;
                    r[3] = 1;
                    FEN_CALL_OVERLAY_NTH(DrawLineHighlight, 2);
                }
            }

            FEN_CYCLES(2);
            r[0] = r[8];
            FEN_CALL_OVERLAY_NTH(Ov10SlotStateIdle, 2);
            if (r[0] != 0) {
                r[0] = r[8];
                FEN_CALL_OVERLAY_NTH(Ov10ListCursor, 2);
                r[1] = r[0];
                r[0] = kBagCursorSlot;
                FEN_CALL_NTH(MenuCursorMemorySet, 2);
            } else {
                // The list finished: a choice or a backing out.
                r[0] = r[8];
                FEN_CALL_OVERLAY_NTH(Ov10ListResult, 1);
                FEN_CYCLES(3);
                if (static_cast<s32>(r[0]) < 0) break;
                fen::St32(r, r[6] + kImChosenRow, r[0]);
                r[1] = r[0];
                r[0] = kBagCursorSlot;
                FEN_CALL_NTH(MenuCursorMemorySet, 3);
                FEN_DO(TakeChoice(f, r, extra, 2, 4, 3));
                outcome = kChosen;
                break;
            }
            FEN_CYCLES(3);
            r[0] = fen::Ld16(r, r[fen::SP] + kMask);
            if (r[0] & kKeyStart) {
                r[0] = fen::Ld32(r, kQuickSoundPool);
                FEN_CALL(SndVeneer17c80);
                r[0] = r[8];
                FEN_CALL_OVERLAY_NTH(Ov10ListLeave, 2);
                r[0] = r[8];
                FEN_CALL_OVERLAY_NTH(Ov10ListResult, 2);
                FEN_CYCLES(3);
                fen::St32(r, r[6] + kImChosenRow, r[0]);
                r[1] = r[0] & 0xFF;
                r[0] = kBagCursorSlot;
                FEN_CALL_NTH(MenuCursorMemorySet, 4);
                FEN_DO(TakeChoice(f, r, extra, 3, 5, 4));
                outcome = kQuick;
                break;
            }
            FEN_CYCLES(3);
            if (!((r[0] & (kKeySelect | kKeyY)) != 0 || r[11] != 0) || r[7] != 0 || extra) continue;
            // Settling the bag.
            if (r[11] == 0) {
                r[0] = kSettleSound;
                FEN_CALL(SndPlayFromIdTable);
            }
            FEN_CALL_OVERLAY(GameRecsClearBit2);
            FEN_CALL(GameRecsSettle);
            for (r[10] = 0; r[10] < kPartySlots; r[10]++) {
                FEN_CYCLES(4);
                r[0] = PartyEntity(r, r[10]);
                FEN_CALL_NTH(EntityIsPresent_at_02383658, 4);
                if (r[0] == 0) continue;
                FEN_CYCLES(5);
                r[0] = fen::Ld32(r, PartyEntity(r, r[10]) + kEntData) + kDataHeldItem;
                if ((fen::Ld8(r, r[0] + kGameRecFlags) & kIrInUse) &&
                    fen::Ld16(r, r[0] + kGameRecId) == kSettledAwayId)
                    FEN_CALL(GameRecClear);
            }
            FEN_CYCLES(3);
            fen::St32(r, r[6] + kImDescRow, 0xFFFFFFFF);
            FEN_CALL_NTH(GameRecCountUsed, 3);
            FEN_CYCLES(2);
            if (r[0] == 0) {
                r[9] = 1;
                break;
            }
            r[1] = r[0];
            r[0] = r[8];
            FEN_CALL_OVERLAY(Ov10ListRefill);
            r[0] = r[8];
            FEN_CALL_OVERLAY(ListWindowResume);
        }

        FEN_CYCLES(4);
        r[0] = kWaitTag;
        FEN_CALL_OVERLAY_NTH(ModeWaitFrame, 2);
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[6] + kImUnderfootOnly) == 0 && !extra &&
            !(fen::Ld8(r, BagRecord(r, 0) + kGameRecFlags) & kIrInUse))
            outcome = kBackedOut;

        r[8] = fen::Ld32(r, r[4] + kEntData) + kDataAction;
        if (outcome == kBackedOut) {
            r[0] = kModeMenus;
            r[1] = 0;
            FEN_CALL_OVERLAY_NTH(SetScreenMode, 2);
            r[11] = 1;
            break;
        }
        if (outcome == kQuick) {
            r[0] = r[8];
            FEN_CALL_OVERLAY(ActionRecordDefault);
            r[0] = kModeMenus;
            r[1] = 0;
            FEN_CALL_OVERLAY_NTH(SetScreenMode, 3);
            r[11] = 0;
            break;
        }
        if (r[7] != 0) {
            r[0] = r[8] + kAcrRef1;
            FEN_CALL_OVERLAY(ActionRecordPicked);
            r[0] = kModeMenus;
            r[1] = 0;
            FEN_CALL_OVERLAY_NTH(SetScreenMode, 4);
            r[11] = 0;
            break;
        }

        // The action menu of the chosen item.
        FEN_DO(BuildActionList(f, r, 1, 1, 1, 1, 1, 1, 1, 1, 1));
        r[7] = 0; // outside pick mode, and the bag is not empty
        r[9] = 0;
        FEN_CALL_OVERLAY_NTH(ActionListCount, 1);
        FEN_CYCLES(4);
        r[11] = r[0];
        for (r[10] = 0; static_cast<s32>(r[10]) < static_cast<s32>(r[11]); r[10]++) {
            FEN_CYCLES(6);
            r[1] = r[6] + kImActionItems + fen::Lsl(r[10], 3);
            fen::St16(r, r[1] + kItemText, fen::Ld16(r, ActionEntry(r, r[10]) + kAiTextId));
            fen::St32(r, r[1] + kItemValue, r[10] + 1);
        }
        FEN_CYCLES(8);
        r[1] = r[6] + kImActionItems + fen::Lsl(r[11], 3);
        fen::St16(r, r[1] + kItemText, fen::Ld32(r, kClosingTextPool));
        fen::St32(r, r[1] + kItemValue, kCancelValue);
        fen::St16(r, r[1] + kItemBytes + kItemText, 0);
        fen::St32(r, r[1] + kItemBytes + kItemValue, kCancelValue);
        r[0] = r[6] + kImActionMenu;
        FEN_CALL_OVERLAY_NTH(MenuCloseById, 1);
        r[0] = r[6] + kImActionItems;
        r[1] = r[6] + kImActionFlags;
        r[2] = 0;
        FEN_CALL(ActionMenuItemsFill);
        FEN_CYCLES(8);
        fen::St32(r, r[fen::SP] + kParams + kParAttributes, r[6] + kImActionFlags);
        r[0] = fen::Ld32(r, fen::Ld8(r, r[6] + kImUnderfootOnly) != 0 ? kUnderfootTemplatePool : kActionTemplatePool);
        r[1] = fen::Ld32(r, kActionFlagsPool);
        r[2] = r[fen::SP] + kParams;
        r[3] = r[6] + kImActionItems;
        FEN_CALL(MenuAOpenTextIds);
        FEN_CYCLES(2);
        fen::St8(r, r[6] + kImActionMenu, r[0]);
        for (;;) {
            FEN_CYCLES(3);
            r[0] = fen::LdS8(r, r[6] + kImActionMenu);
            FEN_CALL(MenuAIsOpen);
            if (r[0] == 0) break;
            r[0] = kWaitTag;
            FEN_CALL_OVERLAY_NTH(ModeWaitFrame, 3);
        }
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[6] + kImActionMenu);
        FEN_CALL(MenuASelectedItem);
        FEN_CYCLES(3);
        r[10] = static_cast<s32>(r[0]) < 0 ? 0 : 1; // 1: an action was chosen
        if (r[10] != 0) {
            r[0] -= 1;
            fen::St32(r, r[6] + kImActionIndex, r[0]);
            FEN_CALL_OVERLAY(ActionEntryActive);
            if (r[0] != 0) {
                FEN_CYCLES(4);
                r[0] = fen::Ld32(r, r[4] + kEntData) + kDataAction;
                r[1] = fen::Ld16(r, ActionEntry(r, fen::Ld32(r, r[6] + kImActionIndex)) + kAiId);
                FEN_CALL_OVERLAY(ActionRecordSetId);
            }
        }
        FEN_CYCLES(2);
        r[0] = r[6] + kImActionMenu;
        FEN_CALL_OVERLAY_NTH(MenuCloseById, 2);
        FEN_CYCLES(3);
        fen::St8(r, ModeState(r) + kMsItemMenuFlag, 0);
        if (r[10] == 0) {
            if (fen::Ld8(r, r[6] + kImUnderfootOnly) == 0) continue; // back to the list
            r[0] = kModeMenus;
            r[1] = 0;
            FEN_CALL_OVERLAY_NTH(SetScreenMode, 5);
            r[11] = 1;
            break;
        }
        FEN_CYCLES(3);
        r[8] = fen::Ld32(r, r[4] + kEntData);
        r[10] = fen::Ld16(r, r[8] + kDataAction + kAcrAction);
        if (r[10] == kActHeldA || r[10] == kActMemberHeld || r[10] == kActHeldB) {
            FEN_CALL_OVERLAY_NTH(ModeGlobalByte, 2);
            FEN_CYCLES(2);
            fen::St8(r, r[8] + kDataAction + kAcrRef0, r[0] - kRefPartyFirst);
            r[0] = kModeMenus;
            r[1] = 0;
            FEN_CALL_OVERLAY_NTH(SetScreenMode, 6);
            r[11] = 0;
            break;
        }
        const bool give = r[10] == kActGive;
        if (!give && r[10] != kActChooseMember && r[10] != kActChooseMemberB && r[10] != kActChooseMemberC) {
            r[0] = kModeMenus;
            r[1] = 0;
            FEN_CALL_OVERLAY_NTH(SetScreenMode, 7);
            r[11] = 0;
            break;
        }
        // A member to receive the action.
        FEN_DO(CloseListWindows(f, r));
        r[0] = kWaitRelease;
        FEN_CALL_OVERLAY_NTH(ModeWaitFrame, 4);
        if (!give) {
            r[0] = kWaitRelease;
            FEN_CALL_OVERLAY_NTH(ModeWaitFrame, 5);
        }
        FEN_CYCLES(5);
        r[0] = r[fen::SP] + kSlotWord;
        r[1] = give ? kChooserMode2 : kChooserMode3;
        r[2] = give ? 0 : 1;
        r[3] = 1;
        FEN_CALL(ChoosePartyMember);
        FEN_CYCLES(3);
        if (r[0] != 0) {
            r[10] = fen::Ld32(r, r[fen::SP] + kSlotWord);
            fen::St8(r, r[8] + kDataAction + kAcrRef1, r[10]);
            if (!give) {
                FEN_CYCLES(3);
                r[0] = PartyEntity(r, r[10]);
                r[1] = 0;
                r[2] = 1;
                FEN_CALL_OVERLAY_NTH(FocusViewOnEntity, 3);
                FEN_CYCLES(2);
                fen::St8(r, fen::Ld32(r, r[4] + kEntData) + kDataViewed, 1);
            }
            r[0] = kModeGrid;
            r[1] = 0;
            FEN_CALL_OVERLAY_NTH(SetScreenMode, 8);
            r[11] = 0;
            break;
        }
        r[0] = kModeMenus;
        r[1] = 0;
        FEN_CALL_OVERLAY_NTH(SetScreenMode, 9);
        r[0] = 1;
        FEN_CALL_OVERLAY(ClearEntityActionRecord);
    }

    // Every way out after the set-up.
    FEN_CYCLES(3);
    fen::St8(r, ModeState(r) + kMsItemMenuFlag, 0);
    FEN_CALL_OVERLAY(ClearHighlightLayer);
    FEN_CALL_NTH(ItemMenuTeardown, 2);
    r[0] = kWaitTag;
    FEN_CALL_OVERLAY_NTH(ModeWaitFrame, 6);
    FEN_CYCLES(2);
    if (r[9] & 1) {
        r[0] = 0;
        r[1] = fen::Ld32(r, kEmptyTextPool);
        r[2] = 1;
        FEN_CALL_OVERLAY_NTH(OpenMessageBoxB, 2);
    }
    r[0] = r[11];
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kSaved);
}

// The text ids and greyed flags of the action menu's items from the active
// actions, then the closing item and the end; the values are the caller's.
FEN_FUNC(ActionMenuItemsFill) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL_OVERLAY(ActionListCount);
    r[7] = r[0];
    for (r[8] = 0; static_cast<s32>(r[8]) < static_cast<s32>(r[7]); r[8]++) {
        FEN_CYCLES(4);
        r[0] = r[8];
        r[1] = r[6];
        FEN_CALL_OVERLAY(ActionEntryTextId);
        FEN_CYCLES(2);
        fen::St16(r, r[4] + fen::Lsl(r[8], 3) + kItemText, r[0]);
        r[0] = r[8];
        FEN_CALL_OVERLAY(ActionEntryActive);
        FEN_CYCLES(3);
        fen::St8(r, r[5] + r[8], r[0] != 0 ? 0 : kItemGreyed);
    }
    FEN_CYCLES(8);
    r[1] = r[4] + fen::Lsl(r[7], 3);
    fen::St16(r, r[1] + kItemText, fen::Ld32(r, 0x023851BC));
    fen::St8(r, r[5] + r[7], 0);
    fen::St16(r, r[1] + kItemBytes + kItemText, 0);
    r[0] = r[7] + 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
