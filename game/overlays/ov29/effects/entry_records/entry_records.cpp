// Small routines of the effect drivers beside the dispatcher: whether an
// entity's entry record, or a slot with the records linked to it, can be
// used; the use flags and counts settled after a use; a target list with
// one entity moved to its end; the index the current grid's row gives; the
// entity of a global when it is present.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kEntryInUse = 0x01, kEntryLinked = 0x02, kEntryStatusSix = 0x10, kEntryDisabledFlag = 0x20;
constexpr u32 kStateDisabled = 0x01, kStateUsed = 0x08, kStateCostsTwo = 0x10, kStateCostsFour = 0x40;
constexpr u32 kStatusD0Restricted = 5, kStatusD0Marked = 6;
constexpr u32 kFifthRecordId = 352;
constexpr u32 kEntriesEnd = kDataObjects + kObjectEntries * kObjectEntryBytes; // the fifth record
constexpr u32 kListWords = 65, kListEntries = 64;
constexpr u32 kPickModeStatePool = 0x02328108, kPickTablePool = 0x0232810C, kPickRowBytes = 12, kPickRows = 199;
constexpr u32 kGlobalEntityPool = 0x0232E83C;

// EntryUsable and its twin without the count test, over the fixed id of `idPool`.
fen::Flow Usable(fen::Frame& f, u32* r, u32 idPool, bool countTest) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld16(r, r[5] + kEeEffectId);
    if (r[6] == fen::Ld32(r, idPool)) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(5);
    if ((fen::Ld8(r, r[5] + kEeFlags) & kEntryDisabledFlag) != 0 ||
        (fen::Ld16(r, r[5] + kEeState) & kStateDisabled) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(2);
    if (r[2] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(2);
    if (countTest && fen::Ld8(r, r[5] + kEeUses) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, r[4] + kEntData);
    if (fen::Ld8(r, r[4] + kDataStatusD0) == kStatusD0Restricted) {
        r[0] = r[5];
        FEN_CALL(DefInstByte20);
        FEN_CYCLES(2);
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[4] + kDataStatusD0) == kStatusD0Marked) {
        FEN_CYCLES(4);
        const u32 flags =
            r[6] == kFifthRecordId ? fen::Ld8(r, r[4] + kDataFifthAction + kEeFlags) : fen::Ld8(r, r[5] + kEeFlags);
        r[0] = (flags & kEntryStatusSix) != 0 ? 1 : 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
} // namespace

// (entity, slot 0..3, check) -> 1 when the slot, or a record linked to it,
// can be used.
FEN_FUNC(EntrySlotUsable) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[6] = r[2];
    r[7] = fen::Ld32(r, r[4] + kEntData);
    r[5] = r[7] + kDataObjects + fen::Lsl(r[1], 3);
    r[0] = fen::Ld8(r, r[5] + kEeFlags);
    if ((r[0] & kEntryInUse) == 0 || (r[0] & kEntryLinked) != 0 || (r[0] & kEntryDisabledFlag) != 0 ||
        (fen::Ld16(r, r[5] + kEeState) & kStateDisabled) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    for (r[8] = 0; r[8] < kObjectEntries; r[8]++) {
        FEN_CYCLES(5);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[6];
        FEN_CALL(EntryUsable);
        FEN_CYCLES(3);
        if (r[0] == 1) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        r[5] += kObjectEntryBytes;
        if (r[5] == r[7] + kEntriesEnd || (fen::Ld8(r, r[5] + kEeFlags) & kEntryLinked) == 0) break;
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// (entity, entry, check) -> 1 when the entry can be used; with check the
// count and the entity's status +0xD0 count too.
FEN_FUNC(EntryUsable) { return Usable(f, r, 0x02324BE4, true); }

// The same without the count test.
FEN_FUNC(EntryUsableNoCount) { return Usable(f, r, 0x02324C98, false); }

// (list, entity): the list's other entries first, in their order, then the
// entity's; 65 words, the last always 0.
FEN_FUNC(MoveEntityToListEnd) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 4 * kListWords + 4;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = 0; // entries copied
    for (u32 pass = 0; pass < 2; pass++) {
        for (r[7] = 0; r[7] < kListWords && r[6] < kListEntries; r[7]++) {
            FEN_CYCLES(7);
            r[0] = fen::Ld32(r, r[4] + fen::Lsl(r[7], 2));
            if (r[0] == 0) break;
            if ((r[0] == r[5]) != (pass == 1)) continue;
            fen::St32(r, r[fen::SP] + fen::Lsl(r[6], 2), r[0]);
            r[6]++;
        }
    }
    for (; r[6] < kListWords; r[6]++) {
        FEN_CYCLES(3);
        fen::St32(r, r[fen::SP] + fen::Lsl(r[6], 2), 0);
    }
    for (r[7] = 0; r[7] < kListWords; r[7]++) {
        FEN_CYCLES(4);
        fen::St32(r, r[4] + fen::Lsl(r[7], 2), fen::Ld32(r, r[fen::SP] + fen::Lsl(r[7], 2)));
    }
    FEN_CYCLES(2);
    r[fen::SP] += 4 * kListWords + 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (entity, spend): the use flags of its four records settled, and with
// spend the uses of a used record lowered by its cost (1, 2 or 4), not below 0.
FEN_FUNC(EffectHandlerHelperA) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(EntityExists_at_02321438);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    r[6] = fen::Ld32(r, r[4] + kEntData) + kDataObjects;
    for (r[7] = 0; r[7] < kObjectEntries; r[7]++, r[6] += kObjectEntryBytes) {
        FEN_CYCLES(4);
        if ((fen::Ld8(r, r[6] + kEeFlags) & kEntryInUse) == 0) continue;
        FEN_CYCLES(10);
        u32 state = fen::Ld16(r, r[6] + kEeState);
        r[1] = 1;
        if ((state & kStateCostsTwo) != 0) {
            state &= ~kStateCostsTwo;
            r[1] = 2;
        }
        if ((state & kStateCostsFour) != 0) {
            state &= ~kStateCostsFour;
            r[1] = 4;
        }
        fen::St16(r, r[6] + kEeState, state);
        if ((state & kStateUsed) == 0) continue;
        fen::St16(r, r[6] + kEeState, state & ~kStateUsed);
        if (r[5] == 0) continue;
        for (; r[1] != 0; r[1]--) {
            FEN_CYCLES(4);
            const u32 uses = fen::Ld8(r, r[6] + kEeUses);
            if (uses != 0) fen::St8(r, r[6] + kEeUses, uses - 1);
        }
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The s16 index that the table's row for the current grid (ModeState
// +0x40D4, held to 0..198) gives.
FEN_FUNC(EffectPickIndex) {
    FEN_CYCLES(9);
    r[0] = fen::LdS16(r, fen::Ld32(r, fen::Ld32(r, kPickModeStatePool)) + kMsLayoutId);
    if (static_cast<s32>(r[0]) < 0) r[0] = 0;
    if (static_cast<s32>(r[0]) >= static_cast<s32>(kPickRows)) r[0] = kPickRows - 1;
    r[0] = fen::LdS16(r, fen::Ld32(r, kPickTablePool) + r[0] * kPickRowBytes);
    FEN_RETURN_LR();
}

// The entity the global holds, when there is one and it is present; else 0.
FEN_FUNC(GlobalEntityIfPresent) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kGlobalEntityPool);
    r[0] = fen::Ld32(r, r[4]);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(EntityExists_at_0232E840);
    FEN_CYCLES(3);
    if (r[0] != 0) r[0] = fen::Ld32(r, r[4]);
    FEN_POP_RETURN(kR4);
}
