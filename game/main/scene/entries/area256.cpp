// The area at +0x100 where placed entries live: searches, counts of active
// entries, the equality and key-conflict scans, the progress record of an
// entry, advancing it to state 8, settling the area, and the requirement
// check against the current team.
#include "game/main/scene/layout.h"

using namespace scene;

namespace {
constexpr u32 kRosterRecordBytes = 68, kRosterKind = 4;
constexpr u32 kMemberListBytes = 64;
// The progress record: met byte, id A, a second id.
constexpr u32 kProgressMet = 0, kProgressIdA = 2, kProgressId2 = 4;

u32 Area(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool) + kAnchorBlock) + kArea256; }
u32 EntryOf(u32* r, u32 pool, u32 i) { return Area(r, pool) + fen::Lsl(i, 5); }
bool Active(u32 state) { return ((state - 5) & 0xFF) <= 3; } // states 5 to 8
bool SingleKey(u32 kind, u32 variant) { return kind - 2 <= 3 || (kind == 10 && variant == 4); }
} // namespace

// Whether the entry equals a used entry of the area.
FEN_FUNC(Area256AnyEqual) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    for (r[5] = 0; r[5] < kAreaEntries; r[5]++) {
        FEN_CYCLES(6);
        r[1] = EntryOf(r, 0x0205ECF0, r[5]);
        if (fen::Ld8(r, r[1] + kEntryState) == 0) continue;
        r[0] = r[4];
        FEN_CALL(Entry32Equal);
        if (r[0] != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4ToR5);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR5);
}

// Whether a valid staged entry's keys are held by a state-5 entry of the area.
FEN_FUNC(Area256KeyInUse) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR8 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld8(r, r[4] + kEntryKey);
    r[6] = fen::Ld8(r, r[4] + kEntryKey2);
    r[7] = 0;
    FEN_CALL(Entry32ValidateIfStaged);
    if (r[0] == 0) FEN_POP_RETURN(kR4ToR8);
    r[0] = r[4];
    FEN_CALL(Entry32SingleKeyKind);
    if (r[0] != 0) r[7] = 1;
    for (r[8] = 0; r[8] < kAreaEntries; r[8]++) {
        FEN_CYCLES(7);
        r[0] = EntryOf(r, 0x0205ED80, r[8]);
        if (fen::Ld8(r, r[0] + kEntryState) != kStateStored) continue;
        r[1] = r[5], r[2] = r[6], r[3] = r[7];
        FEN_CALL(Entry32MatchKeys);
        if (r[0] != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4ToR8);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR8);
}

// The number of area entries with the key in states 5 to 8 (kind 12 skipped on request).
FEN_FUNC(Area256CountKeyActive) {
    FEN_CYCLES(5);
    r[2] = 0;
    for (r[3] = 0; r[3] < kAreaEntries; r[3]++) {
        FEN_CYCLES(8);
        r[12] = EntryOf(r, 0x0205EE0C, r[3]);
        if (fen::Ld8(r, r[12] + kEntryKey) != r[0] || !Active(fen::Ld8(r, r[12] + kEntryState))) continue;
        if (r[1] != 0 && fen::Ld8(r, r[12] + kEntryKind) == 12) continue;
        r[2]++;
    }
    r[0] = r[2];
    FEN_RETURN_LR();
}

// Whether an entry with the key (not of kind 12) is active in the area.
FEN_FUNC(Area256KeyActive) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[1] = 1;
    FEN_CALL(Area256CountKeyActive);
    r[0] = static_cast<s32>(r[0]) > 0 ? 1 : 0;
    FEN_POP_RETURN(0);
}

// Checks the requirement parts of the key's state-5 entries against the
// current team: A = an unmet kind-pair requirement, B = an unmet kind.
FEN_FUNC(Area256RequirementCheck) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kMemberListBytes;
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    FEN_CALL(Def12ByteB);
    if (r[0] == 1) {
        FEN_CALL(RosterTeamMember);
        fen::St16(r, r[fen::SP], r[0]);
        r[7] = static_cast<s32>(fen::LdS16(r, r[fen::SP])) < 0 ? 0 : 1;
    } else {
        r[0] = r[fen::SP];
        FEN_CALL(RosterActiveList);
        r[7] = r[0];
    }
    if (static_cast<s32>(r[7]) < 1) {
        // No member to check: the game returns here with A and B unwritten and
        // its caller reads them; they are cleared so that it reads no stale value.
        fen::St16(r, r[5], 0);
        fen::St16(r, r[6], 0);
        r[0] = 1;
        r[fen::SP] += kMemberListBytes;
        FEN_POP_RETURN(kR4ToR11);
    }
    fen::St16(r, r[5], 0);
    fen::St16(r, r[6], 0);
    for (r[8] = 0; r[8] < kAreaEntries; r[8]++) {
        FEN_CYCLES(8);
        r[9] = EntryOf(r, 0x0205F004, r[8]);
        if (fen::Ld8(r, r[9] + kEntryKey) != r[4] || fen::Ld8(r, r[9] + kEntryState) != kStateStored) continue;
        const u32 flag = fen::Ld8(r, r[9] + kEntryExtra);
        if (flag == 1) {
            r[0] = fen::LdS16(r, r[9] + kEntryExtraValue);
            if (r[0] == 0) continue;
            FEN_CALL_NTH(KindFoldB, 1);
            r[10] = r[0]; // t
            FEN_CALL(KindBaseForm);
            r[11] = r[0]; // t1
            r[0] = r[10];
            FEN_CALL(KindAltForm);
            r[10] = r[0]; // t2
            bool met = false;
            for (u32 i = 0; i < r[7] && !met; i++) {
                FEN_CYCLES(8);
                const u32 m = fen::LdS16(r, r[fen::SP] + 2 * i);
                r[0] = fen::LdS16(r, fen::Ld32(r, 0x0205F008) + m * kRosterRecordBytes + kRosterKind);
                FEN_CALL_NTH(KindFoldB, 2);
                met = r[0] == r[11] || r[0] == r[10];
            }
            if (!met) fen::St16(r, r[6], fen::Ld16(r, r[9] + kEntryExtraValue));
        } else if (flag == 0) {
            r[10] = fen::Ld16(r, r[9] + kEntryExtraValue);
            if (r[10] == 0) continue;
            bool met = false;
            for (u32 i = 0; i < r[7] && !met; i++) {
                FEN_CYCLES(10);
                const u32 m = fen::LdS16(r, r[fen::SP] + 2 * i);
                r[11] = fen::LdS16(r, fen::Ld32(r, 0x0205F008) + m * kRosterRecordBytes + kRosterKind);
                r[0] = r[11], r[1] = 0;
                FEN_CALL_NTH(KindDefByte20At, 1);
                met = r[0] == r[10];
                if (!met) {
                    r[0] = r[11], r[1] = 1;
                    FEN_CALL_NTH(KindDefByte20At, 2);
                    met = r[0] == r[10];
                }
            }
            if (!met) fen::St16(r, r[5], r[10]);
        }
    }
    r[0] = fen::Ld16(r, r[5]) != 0 || fen::Ld16(r, r[6]) != 0 ? 1 : 0;
    r[fen::SP] += kMemberListBytes;
    FEN_POP_RETURN(kR4ToR11);
}

// The first state-5 single-key entry with the key, handed to the kind-list lookup.
FEN_FUNC(Area256KeyState5Lookup) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0], r[5] = r[1];
    for (r[6] = 0; r[6] < kAreaEntries; r[6]++) {
        FEN_CYCLES(8);
        r[7] = EntryOf(r, 0x0205F0B4, r[6]);
        if (fen::Ld8(r, r[7] + kEntryKey) != r[4] || fen::Ld8(r, r[7] + kEntryState) != kStateStored ||
            !SingleKey(fen::Ld8(r, r[7] + kEntryKind), fen::Ld8(r, r[7] + kEntryVariant)))
            continue;
        fen::St8(r, r[fen::SP] + 4, 0xFA);
        fen::St8(r, r[fen::SP] + 5, 1);
        fen::OutArg(r, 0, 0);
        r[0] = r[5];
        r[1] = fen::LdS16(r, r[7] + kEntryIdA);
        r[2] = 0;
        r[3] = r[fen::SP] + 4;
        FEN_CALL(RosterMemberInitA);
        r[0] = r[7];
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4ToR7);
    }
    r[0] = 0;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR7);
}

// The progress record of an entry: met when its kind's condition holds.
FEN_FUNC(RecordKindDispatch13) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    fen::St8(r, r[4] + kProgressMet, 0);
    fen::St16(r, r[4] + kProgressIdA, fen::LdS16(r, r[5] + kEntryIdA));
    fen::St16(r, r[4] + kProgressId2, 0);
    const u32 state = fen::Ld8(r, r[5] + kEntryState);
    const u32 kind = fen::Ld8(r, r[5] + kEntryKind);
    switch (kind) {
    case 0:
    case 3:
    case 5:
    case 7: fen::St8(r, r[4] + kProgressMet, state == 8 ? 1 : 0); break;
    case 1:
    case 2:
    case 8:
    case 10:
    case 11:
        fen::St16(r, r[4] + kProgressId2, fen::Ld16(r, r[5] + (kind == 11 ? kEntryIdA : kEntryIdB)));
        fen::St8(r, r[4] + kProgressMet, state == 8 ? 1 : 0);
        break;
    case 4:
    case 6:
    case 9: {
        if (kind == 9) fen::St16(r, r[4] + kProgressId2, fen::Ld16(r, r[5] + kEntryIdB));
        const bool v4 = kind == 6 && fen::Ld8(r, r[5] + kEntryVariant) == 4;
        const bool inState = kind == 9 ? state == 8 : state == 5 || (v4 ? state == 6 : state == 8);
        if (inState) {
            r[0] = fen::LdS16(r, r[5] + kEntryIdD);
            FEN_CALL(GameRecHasId);
            if (r[0] != 0) fen::St8(r, r[4] + kProgressMet, 1);
        }
        break;
    }
    case 12:
        if (state == 8) {
            r[0] = fen::LdS16(r, r[5] + kEntryIdD);
            FEN_CALL(GameRecHasValue12to14);
            if (r[0] != 0) fen::St8(r, r[4] + kProgressMet, 1);
        }
        break;
    default: break;
    }
    if (r[6] != kAnyKey && fen::Ld8(r, r[5] + kEntryKey) != r[6]) fen::St8(r, r[4] + kProgressMet, 0);
    r[0] = fen::Ld8(r, r[4] + kProgressMet);
    FEN_POP_RETURN(kR4ToR6);
}

// Advances an entry of kind 4 or 6 to state 8 when its game-state condition holds.
FEN_FUNC(Entry32CheckDone) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    const u32 state = fen::Ld8(r, r[4] + kEntryState);
    const u32 kind = fen::Ld8(r, r[4] + kEntryKind);
    if (kind == 4) {
        if (state == 5 || state == 8) {
            r[0] = fen::LdS16(r, r[4] + kEntryIdD);
            FEN_CALL(GameRecHasId);
            if (r[0] != 0) fen::St8(r, r[4] + kEntryState, r[0] = kStateDone);
        }
    } else if (kind == 6 || kind == 9) {
        const bool v4 = kind == 6 && fen::Ld8(r, r[4] + kEntryVariant) == 4;
        const bool inState = kind == 9 ? state == 8 : state == 5 || (v4 ? state == 6 : state == 8);
        if (inState) {
            r[0] = fen::LdS16(r, r[4] + kEntryIdD);
            FEN_CALL(GameRecRemoveId);
            if (r[0] != 0) fen::St8(r, r[4] + kEntryState, r[0] = kStateDone);
        }
    }
    FEN_POP_RETURN(kR4);
}

// The index of the first area entry at or after the start that matches kind,
// variant (for kinds that have one) and key; -1 when none.
FEN_FUNC(Area256FindFrom) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    for (r[12] = r[0]; static_cast<s32>(r[12]) < static_cast<s32>(kAreaEntries); r[12]++) {
        FEN_CYCLES(8);
        r[4] = EntryOf(r, 0x0205F460, r[12]);
        if (r[3] != kAnyKey && fen::Ld8(r, r[4] + kEntryKey) != r[3]) continue;
        r[5] = fen::Ld8(r, r[4] + kEntryKind);
        if (r[5] != r[1] || r[5] >= 13) continue;
        const bool variantToo = r[5] == 6 || r[5] - 9 <= 3;
        if (variantToo && fen::Ld8(r, r[4] + kEntryVariant) != fen::Ld8(r, r[2])) continue;
        r[0] = r[12];
        FEN_POP_RETURN(kR4ToR5);
    }
    r[0] = ~0u;
    FEN_POP_RETURN(kR4ToR5);
}

// The first matching area entry, and the area in r1; 0 when none.
FEN_FUNC(Area256Find) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[3] = r[2], r[2] = r[1], r[1] = r[0];
    r[0] = 0;
    FEN_CALL(Area256FindFrom);
    if (r[0] == ~0u) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[1] = Area(r, 0x0205F4A0);
    r[0] = r[1] + fen::Lsl(r[0], 5);
    FEN_POP_RETURN(kR4);
}

// Whether some matching area entry is in state 5.
FEN_FUNC(Area256FindState5) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    r[7] = 0;
    for (;;) {
        FEN_CYCLES(6);
        r[0] = r[7], r[1] = r[4], r[2] = r[5], r[3] = r[6];
        FEN_CALL(Area256FindFrom);
        if (r[0] == ~0u) {
            r[0] = 0;
            FEN_POP_RETURN(kR4ToR7);
        }
        if (fen::Ld8(r, EntryOf(r, 0x0205F500, r[0]) + kEntryState) == kStateStored) {
            r[0] = 1;
            FEN_POP_RETURN(kR4ToR7);
        }
        r[7] = r[0] + 1;
    }
}

// Empties the area's entries in states 6 to 8, then compacts and sorts it.
FEN_FUNC(Area256Settle) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    for (r[4] = 0; r[4] < kAreaEntries; r[4]++) {
        FEN_CYCLES(6);
        r[0] = EntryOf(r, 0x0205F580, r[4]);
        if (fen::Ld8(r, r[0] + kEntryState) - 6 > 2) continue;
        r[1] = Area(r, 0x0205F580);
        FEN_CALL(Entry32Reset);
    }
    r[0] = kAreaEntries;
    r[1] = Area(r, 0x0205F580);
    FEN_CALL(Entry32ArrayCompact);
    r[0] = kAreaEntries;
    r[1] = Area(r, 0x0205F580);
    r[2] = fen::Ld32(r, 0x0205F584);
    FEN_CALL(Entry32ArraySort);
    FEN_POP_RETURN(kR4);
}
