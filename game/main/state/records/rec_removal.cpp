// Taking records out of the current GameRec array (releasing a record's owner
// first) and settling id-183 records into the slot word; most of them re-pack
// the array so that the used records stay at the front.
#include "game/declarations/main.h"
#include "game/main/state/layout.h"

namespace {
using namespace gamestate;
using fen::s32;
using fen::u32;
constexpr u32 kMaskUsedApartMark = 0x0B;
inline u32 CurrentArray(u32* r) { return fen::Ld32(r, GameStateVia(r, kGameStatePool) + kCurrentArray); }
} // namespace

// Removes record n when it is used: 1 and the array re-packed, else 0.
FEN_FUNC(GameRecRemove) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = CurrentArray(r) + fen::Sext16(r[0]) * kGameRecBytes;
    if (!(fen::Ld8(r, r[4] + kGameRecFlags) & kRecUsed)) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(2);
    r[0] = fen::Ld8(r, r[4] + kGameRecOwner);
    if (r[0] != 0) FEN_CALL(ForwardRosterA);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(GameRecClear);
    FEN_CYCLES(3);
    r[0] = CurrentArray(r), r[1] = kArrayRecords;
    FEN_CALL(GameRecsPack);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Clears record n in place (its owner released only when it is used); no pack.
FEN_FUNC(GameRecRemoveNoPack) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = CurrentArray(r) + fen::Sext16(r[0]) * kGameRecBytes;
    if (fen::Ld8(r, r[4] + kGameRecFlags) & kRecUsed) {
        FEN_CYCLES(2);
        r[0] = fen::Ld8(r, r[4] + kGameRecOwner);
        if (r[0] != 0) FEN_CALL(ForwardRosterA);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(GameRecClear);
    FEN_POP_RETURN(kR4);
}

// Removes every used record owned by k (k = 0 does nothing), then re-packs.
FEN_FUNC(GameRecsRemoveByte1) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    for (r[5] = 0; r[5] < kArrayRecords; r[5]++) {
        FEN_CYCLES(6);
        r[6] = CurrentArray(r) + r[5] * kGameRecBytes;
        if (!(fen::Ld8(r, r[6] + kGameRecFlags) & kRecUsed) || fen::Ld8(r, r[6] + kGameRecOwner) != r[4]) continue;
        r[0] = r[4];
        FEN_CALL(ForwardRosterA);
        r[0] = r[6];
        FEN_CALL(GameRecClear);
    }
    FEN_CYCLES(3);
    r[0] = CurrentArray(r), r[1] = kArrayRecords;
    FEN_CALL(GameRecsPack);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Removes the first record, used or not, that holds the pair's id and value.
FEN_FUNC(GameRecRemovePair) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    for (r[5] = 0; r[5] < kArrayRecords; r[5]++) {
        FEN_CYCLES(6);
        r[6] = CurrentArray(r) + r[5] * kGameRecBytes;
        if (fen::LdS16(r, r[6] + kGameRecId) != fen::LdS16(r, r[4] + kPairId)) continue;
        if (fen::Ld16(r, r[6] + kGameRecValue) != fen::Ld16(r, r[4] + kPairValue)) continue;
        FEN_CYCLES(2);
        r[0] = fen::Ld8(r, r[6] + kGameRecOwner);
        if (r[0] != 0) FEN_CALL(ForwardRosterA);
        r[0] = r[6];
        FEN_CALL(GameRecClear);
        FEN_CYCLES(3);
        r[0] = CurrentArray(r), r[1] = kArrayRecords;
        FEN_CALL(GameRecsPack);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Removes the first used record equal to rec (bits 0, 1, 3, owner, value, id).
FEN_FUNC(GameRecRemoveMatch) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    for (r[5] = 0; r[5] < kArrayRecords; r[5]++) {
        FEN_CYCLES(5);
        r[6] = CurrentArray(r) + r[5] * kGameRecBytes;
        if (!(fen::Ld8(r, r[6] + kGameRecFlags) & kRecUsed)) continue;
        r[0] = r[6], r[1] = r[4], r[2] = kMaskUsedApartMark;
        FEN_CALL(GameRecEqual);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = fen::Ld8(r, r[6] + kGameRecOwner);
        if (r[0] != 0) FEN_CALL(ForwardRosterA);
        r[0] = r[6];
        FEN_CALL(GameRecClear);
        FEN_CYCLES(3);
        r[0] = CurrentArray(r), r[1] = kArrayRecords;
        FEN_CALL(GameRecsPack);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The same without the re-pack: the cleared record stays in place.
FEN_FUNC(GameRecRemoveMatchNoPack) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    for (r[5] = 0; r[5] < kArrayRecords; r[5]++) {
        FEN_CYCLES(5);
        r[6] = CurrentArray(r) + r[5] * kGameRecBytes;
        if (!(fen::Ld8(r, r[6] + kGameRecFlags) & kRecUsed)) continue;
        r[0] = r[6], r[1] = r[4], r[2] = kMaskUsedApartMark;
        FEN_CALL(GameRecEqual);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = fen::Ld8(r, r[6] + kGameRecOwner);
        if (r[0] != 0) FEN_CALL(ForwardRosterA);
        r[0] = r[6];
        FEN_CALL(GameRecClear);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// GameRecRemove for an index that may be -1 (nothing found).
FEN_FUNC(GameRecRemoveChecked) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::Sext16(r[0]);
    if (r[0] == 0xFFFFFFFF) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(4);
    r[4] = CurrentArray(r) + r[0] * kGameRecBytes;
    if (!(fen::Ld8(r, r[4] + kGameRecFlags) & kRecUsed)) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(2);
    r[0] = fen::Ld8(r, r[4] + kGameRecOwner);
    if (r[0] != 0) FEN_CALL(ForwardRosterA);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(GameRecClear);
    FEN_CYCLES(3);
    r[0] = CurrentArray(r), r[1] = kArrayRecords;
    FEN_CALL(GameRecsPack);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Removes the record GameRecFindId picks for the id.
FEN_FUNC(GameRecRemoveId) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(GameRecFindId);
    FEN_CALL(GameRecRemoveChecked);
    FEN_POP_RETURN(0);
}

// Removes every record from index start on, used or not, then re-packs.
FEN_FUNC(GameRecsRemoveFrom) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    for (r[4] = fen::Sext16(r[0]); static_cast<s32>(r[4]) < static_cast<s32>(kArrayRecords); r[4]++) {
        FEN_CYCLES(6);
        r[5] = CurrentArray(r) + r[4] * kGameRecBytes;
        r[0] = fen::Ld8(r, r[5] + kGameRecOwner);
        if (r[0] != 0) FEN_CALL(ForwardRosterA);
        r[0] = r[5];
        FEN_CALL(GameRecClear);
    }
    FEN_CYCLES(3);
    r[0] = CurrentArray(r), r[1] = kArrayRecords;
    FEN_CALL(GameRecsPack);
    FEN_POP_RETURN(kR4 | kR5);
}

// Turns every used id-183 record into its amount, handed on with the slot
// word, then normalises the array.
FEN_FUNC(GameRecsSettle) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    for (r[4] = 0; r[4] < kArrayRecords; r[4]++) {
        FEN_CYCLES(6);
        r[5] = CurrentArray(r) + r[4] * kGameRecBytes;
        if (!(fen::Ld8(r, r[5] + kGameRecFlags) & kRecUsed) || fen::LdS16(r, r[5] + kGameRecId) != kIdSettled)
            continue;
        r[0] = r[5];
        FEN_CALL(GameRecCalc);
        FEN_CALL(GameSlotWordCall);
        r[0] = r[5];
        FEN_CALL(GameRecClear);
    }
    FEN_CYCLES(3);
    r[0] = CurrentArray(r), r[1] = kArrayRecords;
    FEN_CALL(GameRecListNormalize);
    FEN_POP_RETURN(kR4 | kR5);
}

// The same with the creation mark cleared before the amount is taken, and a
// plain re-pack at the end.
FEN_FUNC(GameRecsSettleB) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    for (r[4] = 0; r[4] < kArrayRecords; r[4]++) {
        FEN_CYCLES(6);
        r[5] = CurrentArray(r) + r[4] * kGameRecBytes;
        if (!(fen::Ld8(r, r[5] + kGameRecFlags) & kRecUsed) || fen::LdS16(r, r[5] + kGameRecId) != kIdSettled)
            continue;
        FEN_CYCLES(3);
        fen::St8(r, r[5] + kGameRecFlags, fen::Ld8(r, r[5] + kGameRecFlags) & ~kRecMark);
        r[0] = r[5];
        FEN_CALL(GameRecCalc);
        FEN_CALL(GameSlotWordCall);
        r[0] = r[5];
        FEN_CALL(GameRecClear);
    }
    FEN_CYCLES(3);
    r[0] = CurrentArray(r), r[1] = kArrayRecords;
    FEN_CALL(GameRecsPack);
    FEN_POP_RETURN(kR4 | kR5);
}
