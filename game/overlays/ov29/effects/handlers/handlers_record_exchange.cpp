// Effect handlers that work on the records inside the entities' data blocks:
// one of the target's usable entries picked and marked, the user's entry
// weighed against its definition, the held records of user and target
// exchanged with the party's saved records kept in step, and the target's
// two trait bytes copied into the user.
#include "game/overlays/ov29/effects/handler_frame.h"

using namespace ov29effects;

namespace {
constexpr u32 kBypassFlag = 1;

// EffectHandler183: the picked entry's mark.
constexpr u32 kGuardCondition183 = 37;
constexpr u32 kBlockedTextPool183 = 0x02329658, kNothingTextPool183 = 0x0232965C, kPickedTextPool183 = 0x02329660;
constexpr u32 kListBytes183 = 16; // up to four entry addresses
// EffectHandler192.
constexpr u32 kTurnCondition192 = 102;
constexpr u32 kReportFlag192 = 1;
// EffectHandler209.
constexpr u32 kGuardCondition209 = 44;
constexpr u32 kBlockedTextPool209 = 0x02329F08, kNothingTextPool209 = 0x02329F0C, kDoneTextPool209 = 0x02329F10;
constexpr u32 kSavedRecord209 = 8; // the user's six bytes, in the frame
// EffectHandler220.
constexpr u32 kGuardCondition220 = 53;
constexpr u32 kBlockedTextPool220 = 0x0232A218, kRecordPool220 = 0x0232A21C;
constexpr u32 kCopiedText220 = 0xEE0;
constexpr u32 kRecordFlag220 = 0x0E;

#define LOG_SEEN2(text, nth)                    \
    do {                                        \
        FEN_CYCLES(4);                          \
        r[0] = r[4];                            \
        r[1] = r[5];                            \
        r[2] = (text);                          \
        FEN_CALL_NTH(LogMessageIfSeen2, (nth)); \
    } while (0)
} // namespace

// Id 183: one of the target's entries in use that has a type for it, drawn at
// random, becomes the target's kind byte +0x5E, its id message argument 0.
FEN_FUNC(EffectHandler183) {
    Enter(r, kListBytes183);
    FEN_CYCLES(2);
    r[0] = r[5];
    r[1] = kGuardCondition183;
    FEN_CALL(EntityHasCondition);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        LOG_SEEN2(fen::Ld32(r, kBlockedTextPool183), 1);
        return Leave(f, r, kListBytes183, 0);
    }
    FEN_CYCLES(3);
    r[6] = 0; // entries listed
    r[7] = fen::Ld32(r, r[5] + kEntData) + kDataObjects;
    for (r[8] = 0; r[8] < kObjectEntries; r[8]++) {
        FEN_CYCLES(4);
        const u32 entry = r[7] + kObjectEntryBytes * r[8];
        if ((fen::Ld8(r, entry + kEeFlags) & 1) == 0) continue;
        r[0] = r[5];
        r[1] = entry;
        FEN_CALL_NTH(ActionDefByte2, 1);
        FEN_CYCLES(3);
        if (r[0] == 0) continue;
        fen::St32(r, fen::Sp(r, 4 * r[6]), r[7] + kObjectEntryBytes * r[8]);
        r[6]++;
    }
    FEN_CYCLES(2);
    if (r[6] == 0) {
        LOG_SEEN2(fen::Ld32(r, kNothingTextPool183), 2);
        return Leave(f, r, kListBytes183, 0);
    }
    FEN_CYCLES(1);
    r[0] = r[6];
    FEN_CALL(StreamRandBelow);
    FEN_CYCLES(3);
    r[6] = fen::Ld32(r, fen::Sp(r, fen::Lsl(r[0], 2))); // a draw below the count
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL_NTH(ActionDefByte2, 2);
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, r[5] + kEntData);
    fen::St8(r, r[1] + kDataKindBytes, r[0]);
    fen::St8(r, r[1] + kDataKindBytes + 1, 0);
    fen::St8(r, r[1] + kDataKindReplaced, 1);
    r[0] = 0;
    r[1] = fen::Ld16(r, r[6] + kEeEffectId);
    FEN_CALL(SetSecondWordCAC);
    LOG_SEEN2(fen::Ld32(r, kPickedTextPool183), 3);
    return Leave(f, r, kListBytes183, 1);
}

// Id 192: when the user's entry has its definition's own type and the
// target's condition 102 (unless bypassed) holds, the stacking status on
// the target after its message; otherwise status +0xBF value 4 on it.
FEN_FUNC(EffectHandler192) {
    Enter(r, 0);
    FEN_CYCLES(2);
    r[0] = r[4];
    r[1] = r[6];
    FEN_CALL(ActionDefByte2);
    FEN_CYCLES(2);
    r[8] = r[0];
    r[0] = r[6];
    FEN_CALL(DefByteAt2);
    FEN_CYCLES(2);
    if (r[8] == r[0]) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = kTurnCondition192;
        r[3] = kBypassFlag;
        FEN_CALL(TargetConditionUnlessBypassed_at_02328634);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = r[5];
            FEN_CALL(LogThenStackStatusSelf);
            return Leave(f, r, 0, 1);
        }
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = kReportFlag192;
    r[3] = 0;
    FEN_CALL(SetStatusBF_C);
    return Leave(f, r, 0, 1);
}

// Ids 209 and 482: user and target exchange their held records; the party
// side's saved records drop the old one and take the new one, and a
// non-party holder's holder byte is cleared.
FEN_FUNC(EffectHandler209) {
    Enter(r, kSavedRecord209);
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL_NTH(FormatEntityName, 1);
    FEN_CYCLES(3);
    r[0] = 1;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL_NTH(FormatEntityName, 2);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = kGuardCondition209;
    r[3] = kBypassFlag;
    FEN_CALL(TargetConditionUnlessBypassed);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        LOG_SEEN2(fen::Ld32(r, kBlockedTextPool209), 1);
        return Leave(f, r, kSavedRecord209, 0);
    }
    FEN_CYCLES(5);
    r[6] = fen::Ld32(r, r[4] + kEntData);
    r[7] = fen::Ld32(r, r[5] + kEntData);
    if ((fen::Ld8(r, r[6] + kDataHeldItem + kGameRecFlags) & kIrInUse) == 0 ||
        (fen::Ld8(r, r[7] + kDataHeldItem + kGameRecFlags) & kIrInUse) == 0) {
        LOG_SEEN2(fen::Ld32(r, kNothingTextPool209), 2);
        return Leave(f, r, kSavedRecord209, 0);
    }
    FEN_CYCLES(6);
    for (u32 h = 0; h < kGameRecBytes; h += 2) fen::St16(r, fen::Sp(r, h), fen::Ld16(r, r[6] + kDataHeldItem + h));
    if (fen::Ld8(r, r[6] + kDataSide) == 0) {
        r[0] = r[6] + kDataHeldItem;
        FEN_CALL_NTH(GameRecRemoveMatchNoPack, 1);
    }
    FEN_CYCLES(6);
    for (u32 h = 0; h < kGameRecBytes; h += 2)
        fen::St16(r, r[6] + kDataHeldItem + h, fen::Ld16(r, r[7] + kDataHeldItem + h));
    if (fen::Ld8(r, r[6] + kDataSide) == 0) {
        r[0] = r[6];
        FEN_CALL_NTH(PartyRecordSync, 1);
    }
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[7] + kDataSide) == 0) {
        r[0] = r[7] + kDataHeldItem;
        FEN_CALL_NTH(GameRecRemoveMatchNoPack, 2);
    }
    FEN_CYCLES(6);
    for (u32 h = 0; h < kGameRecBytes; h += 2) fen::St16(r, r[7] + kDataHeldItem + h, fen::Ld16(r, fen::Sp(r, h)));
    if (fen::Ld8(r, r[7] + kDataSide) == 0) {
        r[0] = r[7];
        FEN_CALL_NTH(PartyRecordSync, 2);
    }
    FEN_CALL(RedrawAfterPartyChange);
    FEN_CYCLES(6);
    r[6] = fen::Ld32(r, r[4] + kEntData);
    r[7] = fen::Ld32(r, r[5] + kEntData);
    if (fen::Ld8(r, r[6] + kDataSide) != 0) fen::St8(r, r[6] + kDataHeldItem + kGameRecOwner, 0);
    if (fen::Ld8(r, r[7] + kDataSide) != 0) fen::St8(r, r[7] + kDataHeldItem + kGameRecOwner, 0);
    r[0] = r[4];
    FEN_CALL_NTH(EntityTurnUpkeep, 1);
    FEN_CYCLES(1);
    r[0] = r[5];
    FEN_CALL_NTH(EntityTurnUpkeep, 2);
    MarkUser(r, r[4]);
    LOG_SEEN2(fen::Ld32(r, kDoneTextPool209), 3);
    return Leave(f, r, kSavedRecord209, 1);
}

// Id 220: the target's two trait bytes copied into the user, whose statuses
// are then tested again against its new conditions.
FEN_FUNC(EffectHandler220) {
    Enter(r, 0);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = kGuardCondition220;
    r[3] = kBypassFlag;
    FEN_CALL(TargetConditionUnlessBypassed);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        LOG_SEEN2(fen::Ld32(r, kBlockedTextPool220), 1);
        return Leave(f, r, 0, 0);
    }
    FEN_CYCLES(9);
    r[0] = fen::Ld32(r, r[4] + kEntData);
    r[1] = fen::Ld32(r, r[5] + kEntData);
    fen::St8(r, r[0] + kDataTraits, fen::Ld8(r, r[1] + kDataTraits));
    fen::St8(r, r[0] + kDataTraits + 1, fen::Ld8(r, r[1] + kDataTraits + 1));
    fen::St8(r, Variable(r, kRecordPool220) + kRecordFlag220, 1);
    MarkUser(r, r[4]);
    LOG_SEEN2(kCopiedText220, 2);
    FEN_CYCLES(2);
    r[0] = r[4];
    r[1] = r[4];
    FEN_CALL(ClearStatusesByTraitsB);
    return Leave(f, r, 0, 1);
}

#undef LOG_SEEN2
