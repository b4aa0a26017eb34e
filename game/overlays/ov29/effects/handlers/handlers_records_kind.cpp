// Effect handlers that change things beyond the two entities' numbers: the
// handler of a table entry chosen by a game variable run on a fresh entry,
// the game's matching records converted, flag bit 3 taken off the game's and
// the party's held records before the mode is reset, the target turned into
// another kind drawn at random, and a request posted after a message.
#include "game/main/state/layout.h"
#include "game/overlays/ov29/effects/handler_frame.h"

using namespace ov29effects;

namespace {
// EffectHandler330: the game's table of (effect id, handler) rows.
constexpr u32 kIndexPool330 = 0x0232BCB8, kIdTablePool330 = 0x0232BCBC, kHandlerTablePool330 = 0x0232BCC0;
constexpr u32 kRowBytes330 = 8;
// EffectHandler337.
constexpr u32 kCopyBlockPool337 = 0x0232BF68, kGameStatePool337 = 0x0232BF6C, kFoundTextPool337 = 0x0232BF70,
              kNoneTextPool337 = 0x0232BF74;
constexpr u32 kConvertedId = 187, kConvertedBias = 188, kConvertedSkip = 254;
constexpr u32 kCopyRecords337 = 0x600, kCopyRecordBytes337 = 576, kCopyFields337 = 0x16;
// EffectHandler378.
constexpr u32 kGameStatePool378 = 0x0232C6A8, kModeStatePool378 = 0x0232C6AC, kClearedTextPool378 = 0x0232C6B0;
constexpr u32 kNoneClearedText378 = 3840;
constexpr u32 kGameRecFlag3 = 0x08;
// EffectHandler370.
constexpr u32 kRefusedTextPool370 = 0x0232CA0C, kChangedTextPool370 = 0x0232CA10;
constexpr u32 kStateLimit370 = 6, kKindTries370 = 30, kKindNameArg370 = 78, kKindNameSlot = 1;
// EffectHandler385.
constexpr u32 kBlockPool385 = 0x0232CAFC, kRefusedTextPool385 = 0x0232CB00, kNoticeTextPool385 = 0x0232CB04;
constexpr u32 kWaitKind385 = 10;

#define LOG_SEEN2(text, nth)                    \
    do {                                        \
        FEN_CYCLES(4);                          \
        r[0] = r[4];                            \
        r[1] = r[5];                            \
        r[2] = (text);                          \
        FEN_CALL_NTH(LogMessageIfSeen2, (nth)); \
    } while (0)
// FormatEntityName(slot 0, target r5, 0).
#define NAME_TARGET(nth)                       \
    do {                                       \
        FEN_CYCLES(3);                         \
        r[0] = 0;                              \
        r[1] = r[5];                           \
        r[2] = 0;                              \
        FEN_CALL_NTH(FormatEntityName, (nth)); \
    } while (0)
} // namespace

// Id 330: the handler of the game's table row for the variable's index, run
// with the row's effect id in an entry of its own; its result is passed on.
FEN_FUNC(EffectHandler330) {
    Enter(r, 8);
    FEN_CYCLES(7);
    r[8] = fen::Lsl(Variable(r, kIndexPool330), 3); // the game keeps the index in range
    r[0] = fen::Sp(r, 0);
    r[1] = fen::Ld16(r, fen::Ld32(r, kIdTablePool330) + r[8]);
    FEN_CALL(DefInstInit);
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, fen::Ld32(r, kHandlerTablePool330) + r[8]);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::Sp(r, 0);
    r[3] = r[7];
    FEN_CALL_ADDRESS(r[12]);
    return Leave(f, r, 8, r[0]);
}

// Id 337: on a party-side target, each record of the game's list in use, not
// flagged with bit 1, of id 187 and second halfword other than 66, converted
// through the game's routine; its copy in the block of the record's holder
// takes the new halfwords.
FEN_FUNC(EffectHandler337) {
    Enter(r, 0);
    FEN_CYCLES(3);
    r[8] = 0; // found
    if (fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataSide) == 0) {
        for (r[6] = 0; r[6] < gamestate::kArrayRecords; r[6]++) {
            FEN_CYCLES(8);
            const u32 rec =
                fen::Ld32(r, Variable(r, kGameStatePool337) + gamestate::kCurrentArray) + kGameRecBytes * r[6];
            const u32 flags = fen::Ld8(r, rec + kGameRecFlags);
            const u32 converted = fen::Sext16(fen::Ld16(r, rec + kGameRecValue) + kConvertedBias);
            if ((flags & kIrInUse) == 0 || (flags & 2) != 0 || fen::Ld16(r, rec + kGameRecId) != kConvertedId ||
                converted == kConvertedSkip)
                continue;
            FEN_CYCLES(4);
            r[7] = fen::Ld8(r, rec + kGameRecOwner);
            r[0] = rec;
            r[1] = converted;
            r[2] = 0;
            FEN_CALL(GameStateVeneerB);
            FEN_CYCLES(4);
            const u32 again =
                fen::Ld32(r, Variable(r, kGameStatePool337) + gamestate::kCurrentArray) + kGameRecBytes * r[6];
            fen::St8(r, again + kGameRecOwner, r[7]);
            if (r[7] != 0) {
                FEN_CYCLES(8);
                const u32 copy = Variable(r, kCopyBlockPool337) + kCopyRecords337 + kCopyRecordBytes337 * r[7];
                for (u32 h = 0; h < kGameRecBytes; h += 2)
                    fen::St16(r, copy + kCopyFields337 + h, fen::Ld16(r, again + h));
            }
            r[8] = 1;
        }
    }
    if (r[8] != 0)
        LOG_SEEN2(fen::Ld32(r, kFoundTextPool337), 1);
    else
        LOG_SEEN2(fen::Ld32(r, kNoneTextPool337), 2);
    return Leave(f, r, 0, r[8]);
}

// Id 378: on a party-side target, flag bit 3 cleared on the game's records
// and on the party's held records in use; then the mode is reset and ended
// in every case.
FEN_FUNC(EffectHandler378) {
    Enter(r, 0);
    FEN_CYCLES(3);
    r[8] = 0; // cleared
    if (fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataSide) == 0) {
        for (r[6] = 0; r[6] < gamestate::kArrayRecords; r[6]++) {
            FEN_CYCLES(7);
            const u32 rec =
                fen::Ld32(r, Variable(r, kGameStatePool378) + gamestate::kCurrentArray) + kGameRecBytes * r[6];
            const u32 flags = fen::Ld8(r, rec + kGameRecFlags);
            if ((flags & kIrInUse) != 0 && (flags & kGameRecFlag3) != 0) {
                fen::St8(r, rec + kGameRecFlags, flags & ~kGameRecFlag3);
                r[8] = 1;
            }
        }
        for (r[6] = 0; r[6] < kPartySlots; r[6]++) {
            FEN_CYCLES(4);
            r[7] = fen::Ld32(r, Variable(r, kModeStatePool378) + kMsEntityPtrTable + 4 * r[6]);
            r[0] = r[7];
            FEN_CALL(EntityExists_at_0232C500);
            FEN_CYCLES(6);
            if (r[0] != 1) continue;
            const u32 held = fen::Ld32(r, r[7] + kEntData) + kDataHeldItem + kGameRecFlags;
            const u32 flags = fen::Ld8(r, held);
            if ((flags & kIrInUse) != 0 && (flags & kGameRecFlag3) != 0) {
                fen::St8(r, held, flags & ~kGameRecFlag3);
                r[8] = 1;
            }
        }
    }
    if (r[8] != 0)
        LOG_SEEN2(fen::Ld32(r, kClearedTextPool378), 1);
    else
        LOG_SEEN2(kNoneClearedText378, 2);
    FEN_CALL(ModeResetViaOv10);
    FEN_CALL(PartyPanelsRefresh);
    return Leave(f, r, 0, r[8]);
}

// Id 370: a target of the other side (state byte 6 or below, not on grid
// kind 110) turned into a kind drawn from the floor's list: the first of 30
// draws that passes the kind tests, another kind of the same byte +0x13 that
// the free blocks can hold.
FEN_FUNC(EffectHandler370) {
    constexpr u32 kLocals = 8, kDrawnByte = 0, kFreeRoom = 4;
    Enter(r, kLocals);
    FEN_CALL(GridKindIs110);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        NAME_TARGET(1);
        LOG_SEEN2(fen::Ld32(r, kRefusedTextPool370), 1);
        return Leave(f, r, kLocals, 0);
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataSide) == 0) {
        NAME_TARGET(2);
        LOG_SEEN2(fen::Ld32(r, kRefusedTextPool370), 2);
        return Leave(f, r, kLocals, 0);
    }
    FEN_CYCLES(2);
    r[7] = fen::LdS16(r, fen::Ld32(r, r[5] + kEntData) + kDataId); // the old kind
    NAME_TARGET(3);
    FEN_CYCLES(3);
    if (fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataByteBC) > kStateLimit370) {
        LOG_SEEN2(fen::Ld32(r, kRefusedTextPool370), 3);
        return Leave(f, r, kLocals, 0);
    }
    for (r[8] = 0; r[8] < kKindTries370; r[8]++) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_CALL(PickRandomListEntry);
        FEN_CYCLES(3);
        r[6] = r[0]; // the drawn kind
        r[1] = 0;
        FEN_CALL(Id151Check);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = fen::Ld32(r, r[5] + kEntData);
        FEN_CALL(CallWithDataByteBC);
        FEN_CYCLES(4);
        if (r[0] != 0 || fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataSide) == 0 || r[6] == r[7]) continue;
        r[0] = r[6];
        FEN_CALL_NTH(KindDefByte19, 1);
        FEN_CYCLES(2);
        fen::St32(r, fen::Sp(r, kDrawnByte), r[0]);
        r[0] = r[7];
        FEN_CALL_NTH(KindDefByte19, 2);
        FEN_CYCLES(2);
        if (fen::Ld32(r, fen::Sp(r, kDrawnByte)) != r[0]) continue;
        r[0] = r[5];
        FEN_CALL(EntityBlockCount);
        FEN_CYCLES(1);
        fen::St32(r, fen::Sp(r, kFreeRoom), r[0]);
        FEN_CALL(CountFreeSecondBlocks);
        FEN_CYCLES(4);
        fen::St32(r, fen::Sp(r, kFreeRoom), fen::Ld32(r, fen::Sp(r, kFreeRoom)) + r[0]);
        r[0] = r[6];
        r[1] = fen::Ld8(r, r[5] + kEntAllocIndex);
        FEN_CALL(KindBlockCount);
        FEN_CYCLES(3);
        if (static_cast<s32>(fen::Ld32(r, fen::Sp(r, kFreeRoom))) >= static_cast<s32>(r[0])) break;
    }
    FEN_CYCLES(2);
    if (r[8] == kKindTries370) {
        LOG_SEEN2(fen::Ld32(r, kRefusedTextPool370), 4);
        return Leave(f, r, kLocals, 0);
    }
    FEN_CYCLES(1);
    r[0] = kKindNameSlot;
    FEN_CALL(TextBuffer128At);
    FEN_CYCLES(4);
    r[8] = r[0];
    r[1] = r[6];
    r[2] = kKindNameArg370;
    FEN_CALL(KindNameFormat);
    FEN_CYCLES(2);
    r[0] = kKindNameSlot;
    r[1] = r[8];
    FEN_CALL(SetSecondWordCD4);
    LOG_SEEN2(fen::Ld32(r, kChangedTextPool370), 5);
    FEN_CYCLES(2);
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL(TransformEntityKind);
    return Leave(f, r, kLocals, 1);
}

// Id 385: the user named; unless the mode's block refuses, a notice (and a
// wait for the message box) when the user's state says so, then the request
// word and byte posted. Never counts as taken place.
FEN_FUNC(EffectHandler385) {
    Enter(r, 0);
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    FEN_CYCLES(3);
    if (fen::Ld8(r, Variable(r, kBlockPool385) + kMsExtraFloorEnd) != 0) {
        LOG_SEEN2(fen::Ld32(r, kRefusedTextPool385), 1);
        return Leave(f, r, 0, 0);
    }
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(CallWithEntityByteBC);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        LOG_SEEN2(fen::Ld32(r, kNoticeTextPool385), 2);
        FEN_CYCLES(1);
        r[0] = kWaitKind385;
        FEN_CALL(WaitMessageBoxFree);
    }
    FEN_CYCLES(2);
    r[0] = 1;
    r[1] = 1;
    FEN_CALL(GlobalObjWord24Set);
    return Leave(f, r, 0, 0);
}

#undef LOG_SEEN2
#undef NAME_TARGET
