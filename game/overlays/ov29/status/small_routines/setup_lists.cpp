// The grid mode's set-up lists: the eight-entry id list with its clear,
// append and base-kind search, the current id recorded in ModeState's list,
// the 32-byte table cleared; and the form flag of the entity id change.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// IdList8: eight 4-byte entries (u8 used, u8, s16 id) and the s16 count.
constexpr u32 kEntries = 8, kEntryBytes = 4, kEntryUsed = 0, kEntryId = 2, kCount = 32;
constexpr u32 kTableRows = 2, kTableEntries = 2, kRowBytes = 16, kTableEntryBytes = 8;
} // namespace

// Empties list r0.
FEN_FUNC(ClearIdList8) {
    FEN_CYCLES(3);
    r[2] = 0;
    for (r[1] = 0; r[1] < kEntries; r[1]++) {
        FEN_CYCLES(4);
        fen::St8(r, r[0] + kEntryBytes * r[1] + kEntryUsed, r[2]);
        fen::St16(r, r[0] + kEntryBytes * r[1] + kEntryId, r[2]);
    }
    fen::St16(r, r[0] + kCount, r[2]);
    FEN_RETURN_LR();
}

// Appends id r1 to list r0; a full list stays as it is.
FEN_FUNC(IdList8Append) {
    FEN_CYCLES(4);
    r[2] = fen::LdS16(r, r[0] + kCount);
    if (static_cast<s32>(r[2]) >= static_cast<s32>(kEntries)) FEN_RETURN_LR();
    FEN_CYCLES(5);
    r[3] = r[0] + kEntryBytes * r[2];
    fen::St8(r, r[3] + kEntryUsed, 1);
    fen::St16(r, r[3] + kEntryId, r[1]);
    fen::St16(r, r[0] + kCount, r[2] + 1);
    FEN_RETURN_LR();
}

// 1 when a used entry of list r0 below its count has the base kind of id r1.
FEN_FUNC(IdList8HasBaseKind) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[0] = r[1];
    FEN_CALL_NTH(KindBaseForm, 1);
    FEN_CYCLES(2);
    r[5] = r[0];
    for (r[6] = 0; static_cast<s32>(r[6]) < static_cast<s32>(fen::LdS16(r, r[4] + kCount)); r[6]++) {
        FEN_CYCLES(5);
        if (fen::Ld8(r, r[4] + kEntryBytes * r[6] + kEntryUsed) == 0) continue;
        r[0] = fen::LdS16(r, r[4] + kEntryBytes * r[6] + kEntryId);
        FEN_CALL_NTH(KindBaseForm, 2);
        FEN_CYCLES(2);
        if (r[0] == r[5]) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Records ModeState's current id in its list when +0x7A8 allows it.
FEN_FUNC(ModeIdListAddCurrent) {
    FEN_CYCLES(4);
    r[2] = ModeState(r);
    if (fen::Ld16(r, r[2] + kMsHalf7A8) == 0) FEN_RETURN_LR();
    FEN_CYCLES(3);
    r[0] = r[2] + kMsRecord7D0;
    r[1] = fen::LdS16(r, r[2] + kMsCurrentId);
    FEN_TAIL(IdList8Append);
}

// Zeroes ModeState's 32-byte table, two rows of two word pairs.
FEN_FUNC(ClearModeTable198E4) {
    FEN_CYCLES(3);
    r[3] = ModeState(r) + kMsPairs198E4;
    r[2] = 0;
    for (r[0] = 0; r[0] < kTableRows; r[0]++) {
        for (r[1] = 0; r[1] < kTableEntries; r[1]++) {
            FEN_CYCLES(4);
            fen::St32(r, r[3] + kRowBytes * r[0] + kTableEntryBytes * r[1], r[2]);
            fen::St32(r, r[3] + kRowBytes * r[0] + kTableEntryBytes * r[1] + 4, r[2]);
        }
    }
    FEN_RETURN_LR();
}

// Clears the form flag when the grid mode is set up.
FEN_FUNC(ClearModeByte3E3C) {
    FEN_CYCLES(3);
    fen::St8(r, ModeState(r) + kMsFormFlag, 0);
    FEN_RETURN_LR();
}

// With flag r0 (or, for 0, the form flag) at 1: whether ModeState's area id
// lies in 103..176; else 0.
FEN_FUNC(ModeByte748CheckIfFlag) {
    FEN_CYCLES(4);
    r[1] = ModeState(r);
    if (r[0] == 0) r[0] = fen::Ld8(r, r[1] + kMsFormFlag);
    if (r[0] != 1) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(2);
    r[0] = fen::Ld8(r, r[1] + kMsAreaId);
    FEN_TAIL(IdIn103To176);
}
