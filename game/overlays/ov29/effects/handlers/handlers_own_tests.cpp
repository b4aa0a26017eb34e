// Effect handlers with tests of their own and no shared hit: each checks a
// field of the user, the target or the grid, changes a few of an entity's
// bytes (or places a tile object) and says through the log why it failed or
// what it did.
#include "game/overlays/ov29/effects/handler_frame.h"

using namespace ov29effects;

namespace {
constexpr u32 kNoKindChange = 37;
constexpr u32 kTileObjectKind = 19, kPartySideParam = 1, kOtherSideParam = 2;
constexpr u32 kCopyRefusedText = 3856, kCopiedText = 3824;
constexpr u32 kSlotInUse = 0x01, kSlotCopyable = 0x10;
constexpr u32 kGridRowBytes = 12;

// user r5, target r4: the message whose id is the pool word.
fen::Flow Log2(fen::Frame& f, u32* r, u32 textPool, u32 nth) {
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = r[4];
    r[2] = fen::Ld32(r, textPool);
    if (nth == 1)
        FEN_CALL_NTH(LogMessageIfSeen2, 1);
    else
        FEN_CALL_NTH(LogMessageIfSeen2, 2);
    return fen::Flow::Next;
}
} // namespace

// Restores the target's points by the table amount its counter +0x11E
// selects and spends the counter; without a count, a message. Always 1.
FEN_FUNC(EffectHandler236) {
    FEN_CYCLES(6);
    fen::Push(r, kHandlerSaved | kLr);
    r[fen::SP] -= 8;
    r[5] = r[0];
    r[4] = r[1];
    r[6] = fen::Ld32(r, r[4] + kEntData);
    r[2] = fen::Ld8(r, r[6] + kDataFlag11E);
    if (r[2] == 0) {
        FEN_DO(Log2(f, r, 0x0232A4E4, 1));
    } else {
        FEN_CYCLES(8);
        r[2] = fen::Ld32(r, fen::Ld32(r, 0x0232A4E0) + fen::Lsl(r[2], 2));
        fen::OutArg(r, 0, 1);
        r[0] = r[5];
        r[1] = r[4];
        r[3] = 0;
        FEN_CALL(AdjustEntityPoints);
        FEN_CYCLES(2);
        fen::St8(r, r[6] + kDataFlag11E, 0);
    }
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kHandlerSaved);
}

// Spends the user's gauge (held in thousands) down to 1.000 for a raise of
// the target's first-pair stage of the game's index; a gauge whose ceiling
// is 1 or less refuses.
FEN_FUNC(EffectHandler257) {
    FEN_CYCLES(8);
    fen::Push(r, kHandlerSaved | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[6] = fen::Ld32(r, r[5] + kEntData);
    r[0] = fen::Ld16(r, r[6] + kDataHalf146) | fen::Ld16(r, r[6] + kDataHalf148) << 16;
    FEN_CALL(Num1000Ceil);
    FEN_CYCLES(2);
    if (static_cast<s32>(r[0]) <= 1) {
        r[0] = 0;
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL(FormatEntityName);
        FEN_DO(Log2(f, r, 0x0232AD04, 1));
        r[0] = 0;
        FEN_POP_RETURN(kHandlerSaved);
    }
    FEN_CYCLES(5);
    r[0] = r[5];
    r[1] = r[4];
    r[2] = fen::Ld32(r, fen::Ld32(r, 0x0232AD00));
    r[3] = 99;
    FEN_CALL(RaiseTargetHalfword24);
    r[0] = 1;
    FEN_CALL(Num1000FromShort);
    FEN_CYCLES(4);
    fen::St16(r, r[6] + kDataHalf146, r[0]);
    fen::St16(r, r[6] + kDataHalf148, fen::Lsr(r[0], 16));
    r[0] = 1;
    FEN_POP_RETURN(kHandlerSaved);
}

// Changes the target into another kind at random, unless the grid is of the
// special kinds.
FEN_FUNC(EffectHandler282) {
    FEN_CYCLES(4);
    fen::Push(r, kHandlerSaved | kLr);
    r[5] = r[0];
    r[4] = r[1];
    FEN_CALL(GridKindSpecial);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_DO(Log2(f, r, 0x0232B490, 1));
        r[0] = 0;
        FEN_POP_RETURN(kHandlerSaved);
    }
    r[0] = r[5];
    r[1] = r[4];
    FEN_CALL(ChangeTargetKind);
    r[0] = 1;
    FEN_POP_RETURN(kHandlerSaved);
}

// Gives the target the grid's kind byte (the first byte of the grid row's
// record) in place of its kind byte pair, unless its condition 37 keeps it.
FEN_FUNC(EffectHandler286) {
    FEN_CYCLES(4);
    fen::Push(r, kHandlerSaved | kLr);
    r[5] = r[0];
    r[4] = r[1];
    FEN_CALL(TextScratchBufferNext);
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x0232B5B8));
    r[6] = fen::Ld8(r, fen::Ld32(r, 0x0232B5BC) + fen::LdS16(r, r[0] + kMsLayoutId) * kGridRowBytes);
    r[0] = r[4];
    r[1] = kNoKindChange;
    FEN_CALL(EntityHasCondition);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_DO(Log2(f, r, 0x0232B5C0, 1));
        r[0] = 0;
        FEN_POP_RETURN(kHandlerSaved);
    }
    FEN_CYCLES(6);
    r[7] = fen::Ld32(r, r[4] + kEntData);
    fen::St8(r, r[7] + kDataKindBytes, r[6]);
    fen::St8(r, r[7] + kDataKindBytes + 1, 0);
    fen::St8(r, r[7] + kDataKindReplaced, 1);
    r[0] = 1;
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    r[0] = 0;
    r[1] = r[6];
    FEN_CALL(SetSecondWordCAC);
    FEN_DO(Log2(f, r, 0x0232B5C4, 2));
    r[0] = 1;
    FEN_POP_RETURN(kHandlerSaved);
}

// A kind-19 tile object at the user's tile (parameter 1 for the party's
// side, 2 for the other), where the grid allows one; the view is drawn
// again either way.
FEN_FUNC(EffectHandler295) {
    FEN_CYCLES(6);
    fen::Push(r, kHandlerSaved | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[7] = fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataSide) == 0 ? kPartySideParam : kOtherSideParam;
    r[6] = 0;
    FEN_CALL(GridKindDispatchB);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[5] + kEntTileX;
        r[1] = kTileObjectKind;
        r[2] = r[7];
        r[3] = 1;
        FEN_CALL(SetTileObject);
        FEN_CYCLES(2);
        if (r[0] != 0) r[6] = 1;
    }
    FEN_CYCLES(2);
    if (r[6] == 0) FEN_DO(Log2(f, r, 0x0232B734, 1));
    FEN_CALL(DrawGridView);
    r[0] = r[6];
    FEN_POP_RETURN(kHandlerSaved);
}

// Status +0xD0 value 7 when the two entities' kinds differ in their class
// (none of class 3); otherwise a message.
FEN_FUNC(EffectHandler326) {
    FEN_CYCLES(7);
    fen::Push(r, kHandlerSaved | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[0] = fen::LdS16(r, fen::Ld32(r, r[5] + kEntData) + kDataId);
    r[1] = fen::LdS16(r, fen::Ld32(r, r[4] + kEntData) + kDataId);
    FEN_CALL(KindTypeAny3B);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[5];
        r[1] = r[4];
        r[2] = 1;
        r[3] = 0;
        FEN_CALL(SetStatusD0_B);
        r[0] = 1;
        FEN_POP_RETURN(kHandlerSaved);
    }
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    r[0] = r[5];
    r[1] = r[4];
    r[2] = kCopyRefusedText;
    FEN_CALL(LogMessageIfSeen2);
    r[0] = 0;
    FEN_POP_RETURN(kHandlerSaved);
}

// Copies the ids of the target's copyable slots into the user's list, but
// not those of the variant group or of the six ids that cannot be copied.
FEN_FUNC(EffectHandler327) {
    FEN_CYCLES(6);
    fen::Push(r, kHandlerSaved | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[6] = 0; // copied
    for (r[7] = 0; r[7] < kObjectEntries; r[7]++) {
        FEN_CYCLES(5);
        r[8] = fen::Ld32(r, r[4] + kEntData) + kDataObjects + r[7] * kObjectEntryBytes;
        if ((fen::Ld8(r, r[8] + kEeFlags) & kSlotInUse) == 0) continue;
        r[0] = r[5];
        r[1] = fen::Ld16(r, r[8] + kEeEffectId);
        FEN_CALL(EffectIdClass);
        FEN_CYCLES(10);
        if (r[0] != 0) continue;
        r[1] = fen::Ld16(r, r[8] + kEeEffectId);
        r[2] = fen::Ld32(r, 0x0232BB44);
        if (r[1] == r[2] - 198 || r[1] == 229 || r[1] == 138 || r[1] == 40 || r[1] == 17 || r[1] == r[2]) continue;
        if ((fen::Ld8(r, r[8] + kEeFlags) & kSlotCopyable) == 0) continue;
        FEN_CYCLES(4);
        fen::St16(r, fen::Ld32(r, r[5] + kEntData) + kDataCopiedIds + fen::Lsl(r[6], 1), r[1]);
        r[6]++;
    }
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    FEN_CYCLES(2);
    if (r[6] == 0) {
        FEN_DO(Log2(f, r, 0x0232BB48, 1));
        r[0] = 0;
        FEN_POP_RETURN(kHandlerSaved);
    }
    MarkUserInBlock(r, r[5]);
    r[0] = r[5];
    r[1] = r[4];
    r[2] = kCopiedText;
    FEN_CALL_NTH(LogMessageIfSeen2, 2);
    r[0] = 1;
    FEN_POP_RETURN(kHandlerSaved);
}
