// Yes/no answers before an entry names a kind, key or id: offerable and
// allowed kinds, reserved ids, open keys, unlisted ids, the secondary-key
// count, marked values; and the position of an id in the 213-byte id table.
#include "game/main/scene/layout.h"

using namespace scene;

namespace {
constexpr u32 kIdTableSize = 213, kDefIds = 180, kMarkedValues = 22;
constexpr u32 kQueryAllOpen = 9; // the game query that opens every kind and key
constexpr u32 kRecIdA = 160, kRecIdB = 162, kRecMode = 174;
constexpr u32 kLeaderKind = 4; // s16 kind id of a leading roster record

// Whether a list of s16 ids ended by 0 holds the id.
bool Listed(u32* r, u32 list, u32 id) {
    for (;; list += 2) {
        FEN_CYCLES(5);
        const u32 e = fen::LdS16(r, list);
        if (e == 0) return false;
        if (e == id) return true;
    }
}
} // namespace

// 1 when the kind (normalised) is not in exclusion list A.
FEN_FUNC(KindNotExcluded) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(KindFoldA);
    FEN_CALL(KindBaseForm);
    r[0] = Listed(r, fen::Ld32(r, 0x02062A54), r[0]) ? 0 : 1;
    FEN_POP_RETURN(kR4);
}

// 1 when a kind may be offered: known, its own special form, not excluded, allowed.
FEN_FUNC(KindOfferable) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR5 | kLr);
    r[5] = r[1];
    FEN_CALL(KindBaseForm);
    r[4] = r[0];
    FEN_CALL(KindFlagBitBTest);
    if (r[0] != 1) {
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR5);
    }
    r[0] = r[4];
    FEN_CALL(KindFoldA);
    if (r[0] != r[4]) {
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR5);
    }
    if (r[5] != 0) {
        r[0] = r[4];
        FEN_CALL(KindNotExcluded);
        if (r[0] != 1) {
            r[0] = 0;
            FEN_POP_RETURN(kR4ToR5);
        }
    }
    r[0] = r[4];
    FEN_CALL(KindAllowed);
    r[0] = r[0] == 1 ? 1 : 0;
    FEN_POP_RETURN(kR4ToR5);
}

// KindAllowed of the normalised kind.
FEN_FUNC(KindAllowedNormalised) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(KindFoldA);
    FEN_CALL(KindBaseForm);
    FEN_CALL(KindAllowed);
    FEN_POP_RETURN(kR4);
}

// 1 when a kind is open: all are once the game opens them, else not listed and
// not the kind of either leading roster record.
FEN_FUNC(KindAllowed) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = kQueryAllOpen;
    FEN_CALL(GameVarQuery8);
    if (r[0] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    if (Listed(r, fen::Ld32(r, 0x02062B60), r[4])) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    // With no live leader the game compares against the halfword at address 4.
    FEN_CALL(RosterMember0Ptr);
    r[0] = fen::LdS16(r, r[0] + kLeaderKind);
    FEN_CALL_NTH(KindBaseForm, 1);
    if (r[0] == r[4]) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(RosterMember1Ptr);
    r[0] = fen::LdS16(r, r[0] + kLeaderKind);
    FEN_CALL_NTH(KindBaseForm, 2);
    r[0] = r[0] == r[4] ? 0 : 1;
    FEN_POP_RETURN(kR4);
}

// 1 when an id is reserved: not a valid kind, in L..552, 384, or the one further id.
FEN_FUNC(RangeCheck384To552) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(KindIdValid);
    const s32 id = static_cast<s32>(r[4]);
    r[0] = r[0] == 0 || (static_cast<s32>(fen::Ld32(r, 0x02062BB0)) <= id && id <= 552) || r[4] == 384 ||
                   r[4] == fen::Ld32(r, 0x02062BB4)
               ? 1
               : 0;
    FEN_POP_RETURN(kR4);
}

// 1 when a primary key is open at the current progress.
FEN_FUNC(KeyOfferable) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    FEN_CALL(IdTable213Find);
    r[5] = r[0];
    if (r[4] == 54 || r[4] == 104 || r[4] - 123 <= 40 || r[4] >= 175) {
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR5);
    }
    if (r[4] == 24 || r[4] == 25) {
        r[0] = kQueryAllOpen;
        FEN_CALL(GameVarQuery8);
        if (r[0] == 0) FEN_POP_RETURN(kR4ToR5);
    }
    if (r[5] == ~0u || static_cast<s32>(r[5]) >= static_cast<s32>(kDefIds)) {
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR5);
    }
    r[0] = r[5];
    FEN_CALL(GameVarFlag54);
    r[0] = r[0] == 3 ? 1 : 0;
    FEN_POP_RETURN(kR4ToR5);
}

// 1 when the key pair's class for the kind is 0 to 7.
FEN_FUNC(KeyClassLow) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(Def180Check);
    r[0] = r[0] <= 7 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// 1 when an id is not in the pool's list (and, with flag 0, carries flag 2).
FEN_FUNC(IdAllowedUnlisted) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (r[1] == 0) {
        FEN_CALL(Rec16Flag2);
        if (r[0] == 0) FEN_POP_RETURN(kR4);
    }
    r[0] = Listed(r, fen::Ld32(r, 0x02062E30), r[4]) ? 0 : 1;
    FEN_POP_RETURN(kR4);
}

// IdAllowedUnlisted of one of a record's two ids, flag from the record's mode.
FEN_FUNC(RecordIdAllowed) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::LdS16(r, r[0] + (r[1] != 0 ? kRecIdA : kRecIdB));
    r[0] = fen::Ld8(r, r[0] + kRecMode);
    FEN_CALL(ModeFlagsSet);
    r[1] = r[0];
    r[0] = r[4];
    FEN_CALL(IdAllowedUnlisted);
    FEN_POP_RETURN(kR4);
}

// The number of secondary keys of a key (one fewer for key 174, but for kind 11 variant 5).
FEN_FUNC(KeySecondaryCount) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    r[0] = r[6];
    FEN_CALL(DefId180Map);
    if (!(r[4] == 11 && fen::Ld8(r, r[5]) == 5) && r[6] == 174) r[0] -= 1;
    FEN_POP_RETURN(kR4ToR6);
}

// 1 when any id with a definition byte has the value marked.
FEN_FUNC(ValueMarkedForAnyId) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR5 | kLr);
    r[5] = r[0];
    for (r[4] = 0; r[4] < kDefIds; r[4]++) {
        FEN_CYCLES(5);
        r[0] = r[4];
        FEN_CALL(DefTable180Byte);
        if (r[0] == 0) continue;
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(FlagBlockBitTest);
        if (r[0] != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4ToR5);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR5);
}

// Collects the values of the pool's 22-value list that some id has marked.
FEN_FUNC(MarkedValuesCollect) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0];
    r[5] = 0;
    for (r[6] = 0; r[6] < kMarkedValues; r[6]++) {
        FEN_CYCLES(6);
        r[7] = fen::LdS16(r, fen::Ld32(r, 0x020634F0) + 2 * r[6]);
        r[0] = r[7];
        FEN_CALL(ValueMarkedForAnyId);
        if (r[0] == 1) fen::St16(r, r[4] + 2 * r[5]++, r[7]);
    }
    r[0] = r[5];
    FEN_POP_RETURN(kR4ToR7);
}

// The first position of an id in the 213-byte id table, -1 when absent.
FEN_FUNC(IdTable213Find) {
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, 0x0206A74C);
    for (r[2] = 0; r[2] < kIdTableSize; r[2]++) {
        FEN_CYCLES(5);
        if (fen::Ld8(r, r[1] + r[2]) == r[0]) {
            r[0] = r[2];
            FEN_RETURN_LR();
        }
    }
    r[0] = ~0u;
    FEN_RETURN_LR();
}
