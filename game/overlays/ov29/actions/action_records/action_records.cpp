// Every entity's action record: the action it is about to carry out and two
// references to the items it works on (an item-list record, an object on a
// tile, the entity's own held item or a party member's). The setters and
// presets, the resolver from reference to item record, and the routines that
// release, consume or transform the referenced item.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kNoTarget = 0xFFFF;
// Location codes: item-list records 1..50, a tile, the acting entity, a party member.
constexpr u32 kListCodes = 50, kCodeTile = 128, kCodeSelf = 129, kCodePartyFirst = 144, kPartyCodes = 4;
constexpr u32 kTileObject = 16;

constexpr u32 kItemRowTablePool = 0x022EB394, kClassValueTablePool = 0x022EB608, kSpecialItemPool = 0x022EB604;
constexpr u32 kSpecialItemValue = 53;
// Items of class 5 become item 187 with the old id less 188 as parameter.
constexpr u32 kTransformClass = 5, kTransformedId = 187, kTransformBase = 188;

constexpr u32 kKeepDirection = 255;
constexpr u32 kActionUse = 1, kActionUseFlagged = 2, kActionQuiet5 = 5;

// The reference r1 of the entity r0's own action record.
inline u32 EntityRef(u32* r, u32 entity, u32 index) {
    return fen::Ld32(r, entity + kEntData) + kDataRef0 + index * kRefBytes;
}

// The transformed item in place: class-5 id -> item 187 with the parameter.
inline void TransformInPlace(u32* r, u32 item, u32 id) {
    fen::St16(r, item + kGameRecValue, id - kTransformBase);
    fen::St16(r, item + kGameRecId, kTransformedId);
}

// InitActionRecord's fields, then a preset's direction byte unless 255.
template <u32 Action>
fen::Flow PresetWithDirection(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[1] = Action;
    FEN_CALL(InitActionRecord);
    FEN_CYCLES(3);
    if (r[5] != kKeepDirection) fen::St8(r, r[4] + kAcrDirection, r[5] & 7);
    FEN_POP_RETURN(kR4 | kR5);
}
} // namespace

// The u16 at the start of the item's row in the item-row table.
FEN_FUNC(ItemRowValue) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::LdS16(r, r[0] + kGameRecId);
    FEN_CALL(GameStateVeneerL);
    FEN_CYCLES(4);
    r[0] = fen::Ld16(r, fen::Ld32(r, kItemRowTablePool) + fen::Lsl(r[0], 2));
    FEN_POP_RETURN(kR4);
}

// Clears the leader's action id; with r0 set also its references and target.
FEN_FUNC(ClearEntityActionRecord) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(LeaderDataBlock);
    FEN_CYCLES(3);
    fen::St16(r, r[0] + kDataAction, 0);
    if (r[4] != 0) {
        FEN_CYCLES(5);
        fen::St8(r, r[0] + kDataRef0, 0);
        fen::St8(r, r[0] + kDataRef1, 0);
        fen::St16(r, r[0] + kDataAction5A, kNoTarget);
        fen::St16(r, r[0] + kDataAction5C, kNoTarget);
    }
    FEN_POP_RETURN(kR4);
}

// The leader's next action, with no references and no target.
FEN_FUNC(SetLeaderAction) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(LeaderDataBlock);
    FEN_CYCLES(7);
    fen::St16(r, r[0] + kDataAction, r[4]);
    fen::St8(r, r[0] + kDataRef0, 0);
    fen::St8(r, r[0] + kDataRef1, 0);
    fen::St16(r, r[0] + kDataAction5A, kNoTarget);
    fen::St16(r, r[0] + kDataAction5C, kNoTarget);
    FEN_POP_RETURN(kR4);
}

// No action, no references.
FEN_FUNC(ClearActionRecord) {
    FEN_CYCLES(5);
    r[1] = 0;
    fen::St16(r, r[0] + kAcrAction, r[1]);
    fen::St8(r, r[0] + kAcrRef0, r[1]);
    fen::St8(r, r[0] + kAcrRef1, r[1]);
    FEN_RETURN_LR();
}

// Action r1 with both reference codes cleared; the rest stays.
FEN_FUNC(InitActionRecord) {
    FEN_CYCLES(5);
    fen::St16(r, r[0] + kAcrAction, r[1]);
    r[1] = 0;
    fen::St8(r, r[0] + kAcrRef0, r[1]);
    fen::St8(r, r[0] + kAcrRef1, r[1]);
    FEN_RETURN_LR();
}

// The kind's default action: 2 for kinds with flag bit 4, else 1.
FEN_FUNC(InitActionRecordForKind) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = r[1];
    FEN_CALL(KindDefFlag26Bit4);
    FEN_CYCLES(6);
    r[1] = r[0] != 0 ? kActionUseFlagged : kActionUse;
    fen::St16(r, r[4] + kAcrAction, r[1]);
    fen::St8(r, r[4] + kAcrRef0, 0);
    fen::St8(r, r[4] + kAcrRef1, 0);
    FEN_POP_RETURN(kR4);
}

// The item record a reference names, or 0 for a code that names none.
FEN_FUNC(ResolveItemRef) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[2] = fen::Ld8(r, r[1] + kRefCode);
    if (r[2] - 1 < kListCodes) {
        FEN_CYCLES(1);
        r[0] = r[2] - 1;
        FEN_CALL(GameRecAt);
        FEN_POP_RETURN(kR4);
    }
    if (r[2] == kCodeTile) {
        FEN_CYCLES(3);
        r[0] = fen::LdS16(r, r[1] + kRefX);
        r[1] = fen::LdS16(r, r[1] + kRefY);
        FEN_CALL(GetTilePtr);
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, r[0] + kTileObject);
        FEN_CALL(EntityDataBlock_at_022E1610);
        FEN_POP_RETURN(kR4);
    }
    if (r[2] == kCodeSelf) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, r[0] + kEntData) + kDataHeldItem;
        FEN_POP_RETURN(kR4);
    }
    if (r[2] - kCodePartyFirst < kPartyCodes) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, ModeState(r) + kMsEntityPtrTable + fen::Lsl(r[2] - kCodePartyFirst, 2));
        r[0] = fen::Ld32(r, r[0] + kEntData) + kDataHeldItem;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// Gives up the item of reference r1 of the record: an item-list record is
// released, an object on a tile handed to the tile routine. 1 when done.
FEN_FUNC(ReleaseItemByRef) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0] + kAcrRef0 + r[1] * kRefBytes;
    r[0] = fen::Ld8(r, r[4] + kRefCode);
    if (r[0] - 1 < kListCodes) {
        FEN_CYCLES(1);
        r[0] -= 1;
        FEN_CALL(GameRecRemoveNoPack);
        FEN_CALL(RedrawAfterPartyChange);
        FEN_CYCLES(1);
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    if (r[0] == kCodeTile) {
        FEN_CYCLES(2);
        r[0] = r[4] + kRefX;
        r[1] = 1;
        FEN_CALL(TileEntityPairOp);
        FEN_CYCLES(1);
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// The item of the entity's own reference r1.
FEN_FUNC(ActionEntryItem) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[1] = EntityRef(r, r[0], r[1]);
    FEN_CALL(ResolveItemRef);
    FEN_POP_RETURN(kR4);
}

// The EntityPtrTable entry at the location code of the entity's reference r1.
FEN_FUNC(ItemRefSlotEntity) {
    FEN_CYCLES(8);
    r[1] = fen::Ld8(r, EntityRef(r, r[0], r[1]) + kRefCode);
    r[0] = fen::Ld32(r, ModeState(r) + kMsEntityPtrTable + fen::Lsl(r[1], 2));
    FEN_RETURN_LR();
}

// Party index 0..3 to its location code 1..4; anything else (unsigned) to 0.
FEN_FUNC(SmallIndexToCode) {
    FEN_CYCLES(3);
    r[0] = r[0] < kPartyCodes ? r[0] + 1 : 0;
    FEN_RETURN_LR();
}

// The item's class value: 53 for the special item, else its class's entry.
FEN_FUNC(ItemClassValue) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::LdS16(r, r[0] + kGameRecId);
    if (r[0] == fen::Ld32(r, kSpecialItemPool)) {
        FEN_CYCLES(1);
        r[0] = kSpecialItemValue;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(GameStateVeneerA);
    FEN_CYCLES(4);
    r[0] = fen::Ld16(r, fen::Ld32(r, kClassValueTablePool) + fen::Lsl(r[0], 1));
    FEN_POP_RETURN(kR4);
}

// Uses the referenced item up: an object on the tile of the first reference
// goes to the tile routine, any other item record is cleared.
FEN_FUNC(ConsumeItemByRef) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[1] = EntityRef(r, r[0], r[1]);
    FEN_CALL(ResolveItemRef);
    FEN_CYCLES(4);
    r[5] = r[0];
    r[1] = fen::Ld32(r, r[4] + kEntData);
    if (fen::Ld8(r, r[1] + kDataRef0) == kCodeTile) {
        FEN_CYCLES(2);
        r[0] = r[1] + kDataRef0 + kRefX;
        r[1] = 1;
        FEN_CALL(TileEntityPairOp);
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[5] + kGameRecOwner) != 0) {
        r[0] = r[5];
        FEN_CALL(GameRecRemoveMatchNoPack);
    }
    FEN_CYCLES(1);
    r[0] = r[5];
    FEN_CALL(GameRecClear);
    FEN_CALL(RedrawAfterPartyChange);
    FEN_POP_RETURN(kR4 | kR5);
}

// Uses the referenced item: items of class 5 turn into item 187 wherever they
// lie, others are consumed; the ids of list A are never touched.
FEN_FUNC(TransformItemByRef) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[1] = EntityRef(r, r[0], r[1]);
    FEN_CALL(ResolveItemRef);
    FEN_CYCLES(2);
    r[6] = r[0];
    r[7] = fen::LdS16(r, r[6] + kGameRecId);
    r[0] = r[7];
    FEN_CALL(IdInListA);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[0] = r[7];
    FEN_CALL(GameStateVeneerA);
    FEN_CYCLES(2);
    if (r[0] != kTransformClass) {
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(ConsumeItemByRef);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(3);
    r[8] = EntityRef(r, r[4], r[5]);
    if (fen::Ld8(r, r[8] + kRefCode) == kCodeTile) {
        // The object on the tile is replaced by a transformed copy.
        FEN_CYCLES(8);
        fen::St16(r, r[fen::SP] + kGameRecFlags, fen::Ld16(r, r[6] + kGameRecFlags));
        fen::St16(r, r[fen::SP] + kGameRecValue, r[7] - kTransformBase);
        fen::St16(r, r[fen::SP] + kGameRecId, kTransformedId);
        r[0] = r[8] + kRefX;
        r[1] = 1;
        FEN_CALL(TileEntityPairOp);
        FEN_CYCLES(4);
        r[0] = r[8] + kRefX;
        r[1] = r[fen::SP];
        r[2] = 1;
        r[3] = kTransformedId;
        FEN_CALL(TileEntityPairOpB);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(2);
    r[0] = fen::Ld8(r, r[6] + kGameRecOwner);
    if (r[0] == 0) {
        FEN_CYCLES(3);
        TransformInPlace(r, r[6], r[7]);
        r[0] = r[6];
        FEN_CALL_NTH(ProgressMarkId, 1);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, ModeState(r) + kMsEntityPtrTable + fen::Lsl(r[0] - 1, 2));
    if (r[6] == fen::Ld32(r, r[1] + kEntData) + kDataHeldItem) {
        // A member's held item: its copy in the item list follows.
        FEN_CYCLES(1);
        r[0] = r[6];
        FEN_CALL(GameRecFindEqual);
        FEN_CYCLES(3);
        r[8] = r[0];
        TransformInPlace(r, r[6], r[7]);
        r[0] = r[6];
        FEN_CALL_NTH(ProgressMarkId, 2);
        FEN_CYCLES(2);
        if (static_cast<s32>(r[8]) >= 0) {
            r[0] = r[8];
            FEN_CALL(GameRecAt);
            FEN_CYCLES(6);
            fen::St16(r, r[0] + kGameRecFlags, fen::Ld16(r, r[6] + kGameRecFlags));
            fen::St16(r, r[0] + kGameRecValue, fen::Ld16(r, r[6] + kGameRecValue));
            fen::St16(r, r[0] + kGameRecId, fen::Ld16(r, r[6] + kGameRecId));
        }
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(3);
    TransformInPlace(r, r[6], r[7]);
    r[0] = r[6];
    FEN_CALL_NTH(ProgressMarkId, 3);
    FEN_CALL(GameRecsToParty);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// 1 when the entity's action is one that passes quietly (none, 1, 2 or 5),
// or, with r1 set, when the entity is not shown.
FEN_FUNC(ActionIsQuiet) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (r[1] != 0) {
        FEN_CALL(EntityShownCheck);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4);
        }
    }
    FEN_CYCLES(6);
    r[0] = fen::Ld16(r, fen::Ld32(r, r[4] + kEntData) + kDataAction);
    r[0] = r[0] == 0 || r[0] == kActionUseFlagged || r[0] == kActionUse || r[0] == kActionQuiet5 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// Action 50 facing r1.
FEN_FUNC(PresetAction50) { return PresetWithDirection<50>(f, r); }

// Action 23 facing r1.
FEN_FUNC(PresetAction23) { return PresetWithDirection<23>(f, r); }

// Action 20 with both reference codes.
FEN_FUNC(PresetAction20) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[1] = 20;
    FEN_CALL(InitActionRecord);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kAcrRef0, r[5]);
    fen::St8(r, r[4] + kAcrRef1, r[6]);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Action 21 with its first reference code, facing r2.
FEN_FUNC(PresetAction21) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[1] = 21;
    FEN_CALL(InitActionRecord);
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kAcrRef0, r[5]);
    if (r[6] != kKeepDirection) fen::St8(r, r[4] + kAcrDirection, r[6] & 7);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The code an action 21 or 20 aims at (its first or its second reference), else -1.
FEN_FUNC(ActionRecordTargetCode) {
    FEN_CYCLES(4);
    r[1] = fen::Ld16(r, r[0] + kAcrAction);
    if (r[1] == 21) {
        r[0] = fen::Ld8(r, r[0] + kAcrRef0);
    } else if (r[1] == 20) {
        r[0] = fen::Ld8(r, r[0] + kAcrRef1);
    } else {
        r[0] = ~0u;
    }
    FEN_RETURN_LR();
}
