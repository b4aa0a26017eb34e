// Whether two entries are the same entry, and the field-by-field checks of
// an entry against its kind and variant (failed checks format a diagnostic
// that is dropped).
#include "game/main/scene/layout.h"

using namespace scene;

namespace {
constexpr u32 kLastKind = 14, kMaxParamKind = 6, kMaxPlainExtra = 0x11;

// The largest variant of each kind 0..14 (kind 13 never gets this far).
constexpr u32 kLargestVariant[] = {0, 3, 1, 3, 0, 0, 4, 0, 0, 2, 7, 5, 0, 0, 1};

// Id C is an id only for kind 11 variant 0 and kind 10 variant 6.
bool IdCUsed(u32 k, u32 v) { return (k == 11 && v == 0) || (k == 10 && v == 6); }
} // namespace

// Formats the diagnostic of a pool word with a value and fails the check.
#define ENTRY_FAIL(pool, value, nth, mask) \
    do {                                   \
        r[0] = fen::Ld32(r, pool);         \
        r[1] = (value);                    \
        FEN_CALL_NTH(DebugFormat256, nth); \
        r[0] = 0;                          \
        FEN_POP_RETURN(mask);              \
    } while (0)

// Entry32Validate of an entry that is staged (state 4); 0 otherwise.
FEN_FUNC(Entry32ValidateIfStaged) {
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[0] + kEntryState) != kStateStaged) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_TAIL(Entry32Validate);
}

// Whether two parameter values are equal under their parameter kind.
FEN_FUNC(Entry32ParamEqual) {
    FEN_CYCLES(6);
    if (r[0] == 5)
        r[0] = 1;
    else if (r[0] > kMaxParamKind)
        r[0] = 0;
    else
        r[0] = fen::LdS16(r, r[1]) == fen::LdS16(r, r[2]) ? 1 : 0;
    FEN_RETURN_LR();
}

// Whether two extra parts are equal: same flag, and the value under flag 0 or 1.
FEN_FUNC(Entry32ExtraEqual) {
    FEN_CYCLES(7);
    r[2] = fen::Ld8(r, r[0]);
    if (r[2] != fen::Ld8(r, r[1]))
        r[0] = 0;
    else if (r[2] == 0)
        r[0] = fen::Ld16(r, r[0] + 2) == fen::Ld16(r, r[1] + 2) ? 1 : 0;
    else if (r[2] == 1)
        r[0] = fen::LdS16(r, r[0] + 2) == fen::LdS16(r, r[1] + 2) ? 1 : 0;
    else
        r[0] = 1;
    FEN_RETURN_LR();
}

// Whether two entries are the same entry (state and spare bytes aside).
FEN_FUNC(Entry32Equal) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0], r[5] = r[1];
    if (!EntryFieldsEqual(r, r[4], r[5])) {
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR5);
    }
    FEN_CYCLES(10);
    r[0] = fen::Ld8(r, r[4] + kEntryParamKind);
    r[1] = r[4] + kEntryParam;
    r[2] = r[5] + kEntryParam;
    FEN_CALL(Entry32ParamEqual);
    if (r[0] == 0) FEN_POP_RETURN(kR4ToR5);
    r[0] = r[4] + kEntryExtra;
    r[1] = r[5] + kEntryExtra;
    FEN_CALL(Entry32ExtraEqual);
    FEN_POP_RETURN(kR4ToR5);
}

// Checks every field of an entry against its kind and variant; 1 when valid.
FEN_FUNC(Entry32Validate) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld8(r, r[4] + kEntryKind);
    r[6] = fen::Ld8(r, r[4] + kEntryVariant);
    if (r[5] > kLastKind || r[5] == 13) ENTRY_FAIL(0x0205CF10, r[5], 1, kR4ToR6);
    if (r[5] == 7) {
        r[0] = fen::Ld8(r, r[4] + kEntryKey);
        FEN_CALL(Def12ByteA);
        if (r[0] == 0) ENTRY_FAIL(0x0205CF14, 0, 2, kR4ToR6);
    }
    if (r[6] != 0 && r[6] > kLargestVariant[r[5]]) ENTRY_FAIL(0x0205CF18, r[6], 3, kR4ToR6);
    r[0] = r[5];
    r[1] = r[4] + kEntryVariant;
    r[2] = r[4] + kEntryKey;
    FEN_CALL(Entry32CheckKeys);
    if (r[0] != 1) FEN_POP_RETURN(kR4ToR6);
    r[0] = r[5], r[1] = r[4] + kEntryVariant, r[2] = fen::LdS16(r, r[4] + kEntryIdA), r[3] = 1;
    FEN_CALL_NTH(Entry32CheckIdA, 1);
    if (r[0] != 1) FEN_POP_RETURN(kR4ToR6);
    r[0] = r[5], r[1] = r[4] + kEntryVariant, r[2] = fen::LdS16(r, r[4] + kEntryIdB), r[3] = 0;
    FEN_CALL_NTH(Entry32CheckIdA, 2);
    if (r[0] != 1) FEN_POP_RETURN(kR4ToR6);
    r[0] = r[4];
    FEN_CALL(Entry32IdsMustMatch);
    if (r[0] == 1 && fen::LdS16(r, r[4] + kEntryIdA) != fen::LdS16(r, r[4] + kEntryIdB))
        ENTRY_FAIL(0x0205CF1C, 0, 4, kR4ToR6);
    if (IdCUsed(r[5], r[6])) {
        r[0] = r[5], r[1] = r[4] + kEntryVariant, r[2] = fen::LdS16(r, r[4] + kEntryIdC), r[3] = 0;
        FEN_CALL_NTH(Entry32CheckIdA, 3);
        if (r[0] != 1) FEN_POP_RETURN(kR4ToR6);
    } else if (fen::Ld16(r, r[4] + kEntryIdC) != 0) {
        ENTRY_FAIL(0x0205CF20, 0, 5, kR4ToR6);
    }
    r[0] = r[5], r[1] = r[4] + kEntryVariant, r[2] = fen::LdS16(r, r[4] + kEntryIdD);
    FEN_CALL(Entry32CheckIdB);
    if (r[0] != 1) FEN_POP_RETURN(kR4ToR6);

    FEN_CYCLES(6);
    const u32 t = fen::Ld8(r, r[4] + kEntryParamKind);
    if (t > kMaxParamKind) ENTRY_FAIL(0x0205CF24, t, 6, kR4ToR6);
    if (t - 1 <= 3) {
        r[0] = fen::LdS16(r, r[4] + kEntryParam);
        if (r[0] == 0) ENTRY_FAIL(0x0205CF28, 0, 7, kR4ToR6);
        FEN_CALL(GameStateVeneerC);
        if (r[0] == 0) ENTRY_FAIL(0x0205CF28, fen::LdS16(r, r[4] + kEntryParam), 8, kR4ToR6);
        r[0] = fen::LdS16(r, r[4] + kEntryParam);
        FEN_CALL_NTH(IdNotIn178_183_187, 1);
        if (r[0] == 0) ENTRY_FAIL(0x0205CF2C, fen::LdS16(r, r[4] + kEntryParam), 9, kR4ToR6);
    } else if (t == 6) {
        const s32 idA = static_cast<s32>(fen::LdS16(r, r[4] + kEntryIdA));
        if (idA == 0) ENTRY_FAIL(0x0205CF30, 0, 10, kR4ToR6);
        if (idA >= static_cast<s32>(fen::Ld32(r, 0x0205CF34))) ENTRY_FAIL(0x0205CF38, 0, 11, kR4ToR6);
        r[0] = fen::LdS16(r, r[4] + kEntryParam);
        FEN_CALL_NTH(RangeCheck384To552, 1);
        if (r[0] != 0) ENTRY_FAIL(0x0205CF3C, fen::LdS16(r, r[4] + kEntryParam), 12, kR4ToR6);
        if (r[5] != 11) {
            r[0] = fen::LdS16(r, r[4] + kEntryParam);
            FEN_CALL_NTH(KindNotExcluded, 1);
            if (r[0] == 0) FEN_POP_RETURN(kR4ToR6);
        }
    }

    FEN_CYCLES(6);
    const u32 g = fen::Ld8(r, r[4] + kEntryExtra);
    if (g > 1) ENTRY_FAIL(0x0205CF40, g, 13, kR4ToR6);
    if (g == 0) {
        if (fen::Ld16(r, r[4] + kEntryExtraValue) > kMaxPlainExtra)
            ENTRY_FAIL(0x0205CF44, fen::Ld16(r, r[4] + kEntryExtraValue), 14, kR4ToR6);
    } else {
        const u32 y = fen::LdS16(r, r[4] + kEntryExtraValue);
        if (static_cast<s32>(y) >= static_cast<s32>(fen::Ld32(r, 0x0205CF34))) ENTRY_FAIL(0x0205CF48, y, 15, kR4ToR6);
        r[0] = y;
        FEN_CALL_NTH(RangeCheck384To552, 2);
        if (r[0] != 0) ENTRY_FAIL(0x0205CF4C, fen::LdS16(r, r[4] + kEntryExtraValue), 16, kR4ToR6);
        r[0] = fen::LdS16(r, r[4] + kEntryExtraValue);
        FEN_CALL(KindFoldA);
        if (r[0] != fen::LdS16(r, r[4] + kEntryExtraValue))
            ENTRY_FAIL(0x0205CF50, fen::LdS16(r, r[4] + kEntryExtraValue), 17, kR4ToR6);
        if (r[5] != 14) {
            r[0] = fen::LdS16(r, r[4] + kEntryExtraValue);
            FEN_CALL_NTH(KindNotExcluded, 2);
            if (r[0] == 0) ENTRY_FAIL(0x0205CF54, fen::LdS16(r, r[4] + kEntryExtraValue), 18, kR4ToR6);
        }
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4ToR6);
}

// Checks a key pair for a kind: known key, secondary key in range, not listed.
FEN_FUNC(Entry32CheckKeys) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    if ((r[4] == 6 && fen::Ld8(r, r[5]) == 4) || r[4] == 14) {
        r[0] = 1;
        FEN_POP_RETURN(kR4ToR6);
    }
    r[0] = fen::Ld8(r, r[6]);
    FEN_CALL(DefIdListed180);
    if (r[0] != 0) ENTRY_FAIL(0x0205CFFC, fen::Ld8(r, r[6]), 1, kR4ToR6);
    r[0] = r[4], r[1] = r[5], r[2] = fen::Ld8(r, r[6]);
    FEN_CALL(KeySecondaryCount);
    if (static_cast<s32>(fen::Ld8(r, r[6] + 1)) > static_cast<s32>(r[0]))
        ENTRY_FAIL(0x0205D000, fen::Ld8(r, r[6] + 1), 2, kR4ToR6);
    r[0] = r[6];
    FEN_CALL(IdLevelPairListed);
    if (r[0] != 0) ENTRY_FAIL(0x0205D004, 0, 3, kR4ToR6);
    r[0] = 1;
    FEN_POP_RETURN(kR4ToR6);
}

// Checks an id as id A (strict) or as id B and C.
FEN_FUNC(Entry32CheckIdA) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0], r[5] = fen::Sext16(r[2]), r[6] = r[3];
    if (r[6] != 0 && r[5] == 0) ENTRY_FAIL(0x0205D104, 0, 1, kR4ToR6);
    if (static_cast<s32>(r[5]) >= static_cast<s32>(fen::Ld32(r, 0x0205D108)))
        ENTRY_FAIL(0x0205D10C, r[5], 2, kR4ToR6);
    r[0] = r[5];
    FEN_CALL(KindFoldA);
    if (r[0] != r[5]) ENTRY_FAIL(0x0205D110, r[5], 3, kR4ToR6);
    r[0] = r[5];
    FEN_CALL(RangeCheck384To552);
    if (r[0] != 0) ENTRY_FAIL(0x0205D114, r[5], 4, kR4ToR6);
    if (r[6] != 0 && r[4] - 2 <= 3) {
        r[0] = r[5];
        FEN_CALL(KindDefByte19);
        if (r[0] != 1) {
            r[0] = 0;
            FEN_POP_RETURN(kR4ToR6);
        }
    }
    if (r[6] != 0 && r[4] != 10 && r[4] != 11 && r[4] != 14) {
        r[0] = r[5];
        FEN_CALL(KindNotExcluded);
        if (r[0] == 0) ENTRY_FAIL(0x0205D118, r[5], 5, kR4ToR6);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4ToR6);
}

// Checks id D: a known, unflagged id of a usable class.
FEN_FUNC(Entry32CheckIdB) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0], r[5] = fen::Sext16(r[2]);
    bool bad = r[5] == 0;
    if (!bad) {
        r[0] = r[5];
        FEN_CALL(IdAtLeast364OrListed);
        bad = r[0] != 0;
    }
    if (!bad) {
        r[0] = r[5];
        FEN_CALL(GameStateVeneerC);
        bad = r[0] == 0;
    }
    if (bad) ENTRY_FAIL(0x0205D1E8, r[5], 1, kR4ToR5);
    r[0] = r[5];
    FEN_CALL(Rec16IsClass0or1);
    if (r[0] != 0 && r[4] == 4 && r[5] != 9 && r[5] != 10) ENTRY_FAIL(0x0205D1EC, r[5], 2, kR4ToR5);
    r[0] = r[5];
    FEN_CALL(IdNotIn178_183_187);
    if (r[0] == 0) ENTRY_FAIL(0x0205D1F0, r[5], 3, kR4ToR5);
    r[0] = 1;
    FEN_POP_RETURN(kR4ToR5);
}

// Entry32Validate of an entry in a state up to 8.
FEN_FUNC(Entry32ValidateStored) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(Entry32Validate);
    r[0] = r[0] == 1 && fen::Ld8(r, r[4] + kEntryState) <= kStateDone ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

#undef ENTRY_FAIL
