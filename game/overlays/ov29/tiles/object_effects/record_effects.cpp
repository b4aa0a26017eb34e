// The effects of object kinds 1 to 3: one of two stat halfwords of the actor
// shifted, one eligible record fixed, and records of one category turned
// into item 111; kinds 2 and 3 take the game state's records in when the
// actor leads.
#include "game/main/state/layout.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kStatAPool = 0x022EE42C, kStatBPool = 0x022EE430;
constexpr u32 kStatShiftArg = 3;

constexpr u32 kFixGameStatePool = 0x022EE618, kFixNothingTextPool = 0x022EE61C, kFixMembersPool = 0x022EE620,
              kFixSoundPool = 0x022EE624, kFixDoneTextPool = 0x022EE628;
constexpr u32 kFixRefusedId = 21, kFixRefusedText = 3680;

constexpr u32 kConvGameStatePool = 0x022EE808, kConvChancePool = 0x022EE80C, kConvMembersPool = 0x022EE810,
              kConvNoneTextPool = 0x022EE814, kConvOneTextPool = 0x022EE818, kConvManyTextPool = 0x022EE81C;
constexpr u32 kConvCategory = 3, kConvertedId = 111, kConvMode = 2;

// Team member records: 0x240 bytes, the held record at +0x616.
constexpr u32 kMemberBytes = 0x240, kMemberHeld = 0x616;
// The candidate list: 51 record pointers in the frame.
constexpr u32 kListBytes = 51 * 4 + 4;
constexpr u32 kListSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;

inline u32 Via(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
inline u32 MemberHeld(u32* r, u32 pool, u32 holder) { return Via(r, pool) + holder * kMemberBytes + kMemberHeld; }
} // namespace

// Kind 1: one of the four shifts of the actor's halfwords +0x24 / +0x28 by
// the ROM's A or B, by quarter of a draw below 100.
FEN_FUNC(TileEffectStatShift) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    if (r[5] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = 100;
    FEN_CALL(StreamRandBelow);
    FEN_CYCLES(10);
    const s32 roll = static_cast<s32>(r[0]);
    fen::OutArg(r, 0, 1);
    fen::OutArg(r, 1, 1);
    r[2] = Via(r, roll < 25 || (roll >= 50 && roll < 75) ? kStatAPool : kStatBPool);
    r[0] = r[4];
    r[1] = r[5];
    r[3] = kStatShiftArg;
    if (roll < 50)
        FEN_CALL(AdjustTargetHalfword24);
    else
        FEN_CALL(AdjustTargetHalfword28);
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}

// Kind 2: one record held by the actor (or, for a leader, of the item list)
// that is in use, of a plain id, not fixed and not held elsewhere, becomes
// fixed; a holder's own copy of it too.
FEN_FUNC(TileEffectFixHeldRecord) {
    FEN_CYCLES(6);
    fen::Push(r, kListSaved | kLr);
    r[fen::SP] -= kListBytes;
    r[4] = r[0];
    r[5] = r[1];
    // Without an actor there is no held record to look at.
    if (r[5] == 0) {
        r[fen::SP] += kListBytes;
        FEN_POP_RETURN(kListSaved);
    }
    r[6] = fen::Ld32(r, r[5] + kEntData);
    r[0] = r[5];
    r[1] = kFixRefusedId;
    FEN_CALL(EntityHoldsId_at_022EE318);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[4];
        r[1] = r[5];
        r[2] = kFixRefusedText;
        FEN_CALL_NTH(LogMessageIfSeen2, 1);
        r[fen::SP] += kListBytes;
        FEN_POP_RETURN(kListSaved);
    }
    FEN_CYCLES(3);
    r[8] = ~0u;
    r[7] = 0;
    if (fen::Ld8(r, r[6] + kDataLeader) != 0) {
        for (r[9] = 0; r[9] < gamestate::kArrayRecords; r[9]++) {
            FEN_CYCLES(4);
            r[10] = fen::Ld32(r, Via(r, kFixGameStatePool) + gamestate::kCurrentArray) + r[9] * kGameRecBytes;
            if (!(fen::Ld8(r, r[10] + kGameRecFlags) & kIrInUse)) continue;
            r[0] = fen::LdS16(r, r[10] + kGameRecId);
            FEN_CALL_NTH(IdNot0Or183, 1);
            FEN_CYCLES(4);
            if (r[0] == 0 || (fen::Ld8(r, r[10] + kGameRecFlags) & kIrFixed) ||
                fen::Ld8(r, r[10] + kGameRecOwner) != 0)
                continue;
            fen::St32(r, r[fen::SP] + 4 * r[7], r[10]);
            r[7]++;
        }
    }
    FEN_CYCLES(3);
    r[10] = r[6] + kDataHeldItem;
    if (fen::Ld8(r, r[10] + kGameRecFlags) & kIrInUse) {
        r[0] = fen::LdS16(r, r[10] + kGameRecId);
        FEN_CALL_NTH(IdNot0Or183, 2);
        FEN_CYCLES(3);
        if (r[0] != 0 && !(fen::Ld8(r, r[10] + kGameRecFlags) & kIrFixed)) {
            r[8] = r[7];
            fen::St32(r, r[fen::SP] + 4 * r[7], r[10]);
            r[7]++;
        }
    }
    FEN_CYCLES(2);
    if (r[7] == 0) {
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, kFixNothingTextPool);
        FEN_CALL_NTH(LogMessageIfSeen2, 2);
        r[fen::SP] += kListBytes;
        FEN_POP_RETURN(kListSaved);
    }
    r[0] = r[7];
    FEN_CALL(StreamRandBelow);
    FEN_CYCLES(4);
    r[9] = r[0];
    r[10] = fen::Ld32(r, r[fen::SP] + fen::Lsl(r[9], 2));
    r[0] = 0;
    r[1] = r[10];
    FEN_CALL(ShowMessageArg);
    FEN_CYCLES(5);
    fen::St8(r, r[10] + kGameRecFlags, fen::Ld8(r, r[10] + kGameRecFlags) | kIrFixed);
    r[0] = fen::Ld8(r, r[10] + kGameRecOwner);
    if (r[0] != 0) {
        if (r[9] == r[8]) {
            r[1] = kIrFixed;
            FEN_CALL(GameRecsSetFlagsByte1);
        } else {
            FEN_CYCLES(4);
            r[1] = MemberHeld(r, kFixMembersPool, r[0]);
            fen::St8(r, r[1] + kGameRecFlags, fen::Ld8(r, r[1] + kGameRecFlags) | kIrFixed);
        }
    }
    FEN_CALL(RefreshPartyAndFlag65);
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = fen::Ld32(r, kFixSoundPool);
    FEN_CALL(PlaySoundIfSet);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::Ld32(r, kFixDoneTextPool);
    FEN_CALL_NTH(LogMessageIfSeen2, 3);
    FEN_CALL(ModeResetViaOv10);
    FEN_CALL(PartyPanelsRefresh);
    FEN_CYCLES(2);
    r[fen::SP] += kListBytes;
    FEN_POP_RETURN(kListSaved);
}

// Kind 3: each record of category 3 (not yet item 111) the actor holds, or
// the leader's item list holds, turns into item 111 by its own draw; the
// holder's copy follows. The message tells none, one or several.
FEN_FUNC(TileEffectConvertRecords) {
    FEN_CYCLES(6);
    fen::Push(r, kListSaved | kLr);
    r[fen::SP] -= kListBytes;
    r[4] = r[0];
    r[5] = r[1];
    if (r[5] == 0) {
        r[fen::SP] += kListBytes;
        FEN_POP_RETURN(kListSaved);
    }
    FEN_CYCLES(4);
    r[6] = fen::Ld32(r, r[5] + kEntData);
    r[8] = ~0u;
    r[7] = 0;
    if (fen::Ld8(r, r[6] + kDataLeader) != 0) {
        for (r[9] = 0; r[9] < gamestate::kArrayRecords; r[9]++) {
            FEN_CYCLES(5);
            r[10] = fen::Ld32(r, Via(r, kConvGameStatePool) + gamestate::kCurrentArray) + r[9] * kGameRecBytes;
            if ((fen::Ld8(r, r[10] + kGameRecFlags) & kIrInUse) && fen::Ld8(r, r[10] + kGameRecOwner) == 0) {
                fen::St32(r, r[fen::SP] + 4 * r[7], r[10]);
                r[7]++;
            }
        }
    }
    FEN_CYCLES(4);
    r[10] = r[6] + kDataHeldItem;
    if (fen::Ld8(r, r[10] + kGameRecFlags) & kIrInUse) {
        r[8] = r[7];
        fen::St32(r, r[fen::SP] + 4 * r[7], r[10]);
        r[7]++;
    }
    FEN_CYCLES(2);
    r[11] = 0;
    for (r[9] = 0; r[9] < r[7]; r[9]++) {
        FEN_CYCLES(4);
        r[10] = fen::Ld32(r, r[fen::SP] + 4 * r[9]);
        r[0] = fen::LdS16(r, r[10] + kGameRecId);
        FEN_CALL(GameStateVeneerA);
        FEN_CYCLES(3);
        if (r[0] != kConvCategory || fen::LdS16(r, r[10] + kGameRecId) == kConvertedId) continue;
        r[0] = 100;
        FEN_CALL(StreamRandBelow);
        FEN_CYCLES(3);
        if (static_cast<s32>(r[0]) >= static_cast<s32>(fen::LdS16(r, fen::Ld32(r, kConvChancePool)))) continue;
        FEN_CYCLES(5);
        r[6] = fen::Ld8(r, r[10] + kGameRecOwner);
        r[11]++;
        r[0] = r[10];
        r[1] = kConvertedId;
        r[2] = kConvMode;
        FEN_CALL(CallLiteralWith0);
        FEN_CYCLES(2);
        if (r[6] == 0) continue;
        fen::St8(r, r[10] + kGameRecOwner, r[6]);
        if (r[9] == r[8]) {
            r[0] = r[10];
            FEN_CALL(GameRecReplaceByByte1);
        } else {
            FEN_CYCLES(6);
            r[1] = MemberHeld(r, kConvMembersPool, r[6]);
            fen::St16(r, r[1] + 0, fen::Ld16(r, r[10] + 0));
            fen::St16(r, r[1] + 2, fen::Ld16(r, r[10] + 2));
            fen::St16(r, r[1] + 4, fen::Ld16(r, r[10] + 4));
        }
    }
    FEN_CYCLES(5);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::Ld32(r, r[11] == 0 ? kConvNoneTextPool : r[11] == 1 ? kConvOneTextPool : kConvManyTextPool);
    FEN_CALL(LogMessageIfSeen2);
    FEN_CYCLES(2);
    r[fen::SP] += kListBytes;
    FEN_POP_RETURN(kListSaved);
}
