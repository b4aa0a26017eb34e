// Operations on a member's four slot entries while the slot menu edits them:
// marks, chains (link, unlink, moves), removal and addition, the selected slot
// index; each change asks the slot menu to rebuild its rows.
#include "game/main/dialogs/layout.h"

using namespace dialogs;
using namespace dialogs::slots;

namespace {
constexpr u32 kToggleSummary = 0x0204108C, kToggleEntries = 0x02041090, kCountModule = 0x020410A0,
              kSelectModule = 0x0204114C, kSelectSummary = 0x02041150, kValueExtra = 0x02041170,
              kValueTable = 0x02041174, kFlagModule = 0x02041190, kPossibleEntries = 0x020412AC,
              kLinkEntries = 0x02041358, kLinkSummary = 0x0204135C, kLinkMade = 0x02041360, kBit1Entries = 0x02041390,
              kUnlinkEntries = 0x020413FC, kMadeClear = 0x02041410, kMadeGet = 0x02041420,
              kReorderEntries = 0x02041480, kResetModule = 0x02041594, kResetEntries = 0x02041598,
              kKindSummary = 0x020415B8, kFullEntries = 0x02041610, kFillEntries = 0x020416B0,
              kFillSummary = 0x020416B4, kFillBits = 0x020416B8, kUpEntries = 0x020416D8, kDownEntries = 0x020416F8;
constexpr u32 kSlotCount = 4, kExtraRow = 4, kExtraId = 84, kNewFlags = kPresent | kMarkA;

u32 Entry(u32* r, u32 pool, u32 i) { return fen::Ld32(r, pool) + kEntryBytes * i; }
u32 Flags(u32* r, u32 pool, u32 i) { return fen::Ld8(r, Entry(r, pool, i) + kEntryFlags); }
bool ChainStart(u32 flags) { return (flags & (kPresent | kLinked)) == kPresent; }
bool ExtraRowMode(u32 mode) { return mode == 2 || mode == 3 || mode == 6; }
} // namespace

// Toggles mark A (team flag clear) or makes entry n the only mark B (team flag set).
FEN_FUNC(SlotMarkToggle) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(Rec68ModuleFlagSet);
    FEN_CYCLES(4);
    r[1] = Entry(r, kToggleEntries, r[4]);
    if (fen::Ld8(r, fen::Ld32(r, kToggleSummary) + kTeam) == 0) {
        fen::St8(r, r[1] + kEntryFlags, fen::Ld8(r, r[1] + kEntryFlags) ^ kMarkA);
        FEN_POP_RETURN(kR4);
    }
    if ((fen::Ld8(r, r[1] + kEntryFlags) & kMarkB) != 0) {
        fen::St8(r, r[1] + kEntryFlags, fen::Ld8(r, r[1] + kEntryFlags) & ~kMarkB);
        FEN_POP_RETURN(kR4);
    }
    for (r[2] = 0; r[2] < kSlotCount; r[2]++) {
        FEN_CYCLES(5);
        r[3] = Entry(r, kToggleEntries, r[2]);
        if ((fen::Ld8(r, r[3] + kEntryFlags) & kMarkB) != 0 || r[2] == r[4])
            fen::St8(r, r[3] + kEntryFlags, fen::Ld8(r, r[3] + kEntryFlags) ^ kMarkB);
    }
    FEN_POP_RETURN(kR4);
}

// The selected slot index.
FEN_FUNC(Rec68CountGet) {
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, fen::Ld32(r, kCountModule) + kSelected);
    FEN_RETURN_LR();
}

// Selects a slot: held to the rows of the mode, then moved back to its chain's start.
FEN_FUNC(Rec68SelectedSet) {
    FEN_CYCLES(6);
    r[3] = fen::Ld32(r, kSelectModule);
    fen::St16(r, r[3] + kSelected, r[0]);
    if (S(fen::Sext16(r[0])) < 0) fen::St16(r, r[3] + kSelected, 0);
    r[0] = fen::LdS16(r, r[3] + kSelected);
    if (S(r[0]) > 3) {
        if (ExtraRowMode(fen::Ld32(r, r[3] + kMenuMode))) {
            fen::St16(r, r[3] + kSelected, r[0] == kExtraRow ? kExtraRow : 0);
            FEN_RETURN_LR();
        }
        fen::St16(r, r[3] + kSelected, 3);
    }
    r[2] = fen::Ld32(r, kSelectSummary) + kEntries;
    for (r[0] = fen::LdS16(r, r[3] + kSelected); S(r[0]) >= 0; r[0]--) {
        FEN_CYCLES(5);
        if (ChainStart(fen::Ld8(r, r[2] + kEntryBytes * r[0] + kEntryFlags))) break;
    }
    fen::St16(r, r[3] + kSelected, S(r[0]) < 0 ? 0 : r[0]);
    FEN_RETURN_LR();
}

// The definition id shown in row n (row 4: the extra entry).
FEN_FUNC(Rec68ModuleValue) {
    FEN_CYCLES(4);
    r[0] = r[0] == kExtraRow ? fen::Ld16(r, fen::Ld32(r, kValueExtra) + kExtraId)
                             : fen::Ld16(r, fen::Ld32(r, kValueTable) + kEntryBytes * r[0]);
    FEN_RETURN_LR();
}

// Asks the open slot menu to rebuild its rows.
FEN_FUNC(Rec68ModuleFlagSet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, kFlagModule) + kMenuWork);
    if (r[0] != 0) fen::St8(r, r[0] + kRebuild, 1);
    FEN_RETURN_LR();
}

// Whether the chain of entry n can be joined with the next chain.
FEN_FUNC(SlotLinkPossible) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld16(r, Entry(r, kPossibleEntries, r[4]) + kEntryId);
    FEN_CALL_NTH(DefIdOutsideSetA, 1);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4ToR7);
    // The start of the next chain, every entry on the way linkable.
    for (r[5] = r[4] + 1;; r[5]++) {
        FEN_CYCLES(5);
        if (S(r[5]) > 3 || (Flags(r, kPossibleEntries, r[5]) & kPresent) == 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR4ToR7);
        }
        r[0] = fen::Ld16(r, Entry(r, kPossibleEntries, r[5]) + kEntryId);
        FEN_CALL_NTH(DefIdOutsideSetA, 2);
        FEN_CYCLES(2);
        if (r[0] == 0) FEN_POP_RETURN(kR4ToR7);
        if ((Flags(r, kPossibleEntries, r[5]) & kLinked) == 0) break;
    }
    // The end of the next chain (presence not consulted), then no id twice in n .. end - 1.
    for (r[6] = r[5] + 1; r[6] < kSlotCount && (Flags(r, kPossibleEntries, r[6]) & kLinked) != 0; r[6]++)
        FEN_CYCLES(4);
    for (r[5] = r[4]; r[5] < r[6]; r[5]++) {
        for (r[7] = r[5] + 1; r[7] < r[6]; r[7]++) {
            FEN_CYCLES(6);
            if (fen::Ld16(r, Entry(r, kPossibleEntries, r[5]) + kEntryId) ==
                fen::Ld16(r, Entry(r, kPossibleEntries, r[7]) + kEntryId)) {
                r[0] = 0;
                FEN_POP_RETURN(kR4ToR7);
            }
        }
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4ToR7);
}

// Joins the next chain to the chain of entry n.
FEN_FUNC(SlotLink) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(SlotLinkPossible);
    FEN_CYCLES(3);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    for (r[1] = r[4] + 1; r[1] < kSlotCount; r[1]++) {
        FEN_CYCLES(4);
        if (ChainStart(Flags(r, kLinkEntries, r[1]))) break;
    }
    r[2] = Entry(r, kLinkEntries, r[1]);
    r[3] = fen::Ld8(r, r[2] + kEntryFlags);
    if (fen::Ld8(r, fen::Ld32(r, kLinkSummary) + kTeam) != 0) r[3] &= ~kMarkB;
    fen::St8(r, fen::Ld32(r, kLinkMade), 1);
    r[3] = (r[3] & ~kMarkA) | kLinked;
    fen::St8(r, r[2] + kEntryFlags, r[3]);
    FEN_CALL(Rec68ModuleFlagSet);
    FEN_POP_RETURN(kR4);
}

// Whether entry n has a linked successor.
FEN_FUNC(Rec8FlagBit1) {
    FEN_CYCLES(4);
    r[0] = r[0] == 3 ? 0 : (Flags(r, kBit1Entries, r[0] + 1) & kLinked) >> 1;
    FEN_RETURN_LR();
}

// Cuts the chain after entry n.
FEN_FUNC(SlotUnlink) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(Rec8FlagBit1);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    for (r[1] = r[4] + 1; r[1] < kSlotCount; r[1]++) {
        FEN_CYCLES(5);
        r[2] = Flags(r, kUnlinkEntries, r[1]);
        if ((r[2] & kPresent) == 0 || (r[2] & kLinked) == 0) break;
        fen::St8(r, Entry(r, kUnlinkEntries, r[1]) + kEntryFlags, r[2] & ~kLinked);
    }
    FEN_CALL(Rec68ModuleFlagSet);
    FEN_POP_RETURN(kR4);
}

// Forgets that a link was made.
FEN_FUNC(SlotLinkMadeClear) {
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, kMadeClear), 0);
    FEN_RETURN_LR();
}

// Whether a link was made.
FEN_FUNC(SlotLinkMadeGet) {
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, fen::Ld32(r, kMadeGet));
    FEN_RETURN_LR();
}

// Whether the chain of entry n can move: n > 0, or more than one chain.
FEN_FUNC(SlotReorderPossible) {
    FEN_CYCLES(4);
    if (S(r[0]) > 0) {
        r[0] = 1;
        FEN_RETURN_LR();
    }
    for (r[1] = 1; r[1] < kSlotCount; r[1]++) {
        FEN_CYCLES(4);
        r[2] = Flags(r, kReorderEntries, r[1]);
        if ((r[2] & kPresent) == 0) break;
        if ((r[2] & kLinked) == 0) {
            r[0] = 1;
            FEN_RETURN_LR();
        }
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

// Removes the selected entry with its linked entries and packs the rest.
FEN_FUNC(Rec8TableReset) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = fen::LdS16(r, fen::Ld32(r, kResetModule) + kSelected);
    fen::St8(r, Entry(r, kResetEntries, r[4]) + kEntryFlags, 0);
    for (r[1] = r[4] + 1; r[1] < kSlotCount; r[1]++) {
        FEN_CYCLES(4);
        r[2] = Flags(r, kResetEntries, r[1]);
        if ((r[2] & kPresent) == 0 || (r[2] & kLinked) == 0) break;
        fen::St8(r, Entry(r, kResetEntries, r[1]) + kEntryFlags, 0);
    }
    r[5] = 0; // entries kept
    for (r[1] = 0; r[1] < kSlotCount; r[1]++) {
        FEN_CYCLES(6);
        if ((Flags(r, kResetEntries, r[1]) & kPresent) == 0) continue;
        if (r[5] != r[1]) {
            for (u32 b = 0; b < kEntryBytes; b++)
                fen::St8(r, Entry(r, kResetEntries, r[5]) + b, fen::Ld8(r, Entry(r, kResetEntries, r[1]) + b));
        }
        r[5]++;
    }
    for (; r[5] < kSlotCount; r[5]++) {
        FEN_CYCLES(3);
        fen::St8(r, Entry(r, kResetEntries, r[5]) + kEntryFlags, 0);
    }
    FEN_CALL(Rec68ModuleFlagSet);
    FEN_POP_RETURN(kR4 | kR5);
}

// Whether the member's kind flag is clear.
FEN_FUNC(SlotKindFlagIsClear) {
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, fen::Ld32(r, kKindSummary) + kKindFlag) == 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// Whether all four entries are present.
FEN_FUNC(SlotTableFull) {
    FEN_CYCLES(4);
    r[0] = 1;
    for (r[1] = 0; r[1] < kSlotCount; r[1]++) {
        FEN_CYCLES(4);
        if ((Flags(r, kFullEntries, r[1]) & kPresent) == 0) r[0] = 0;
    }
    FEN_RETURN_LR();
}

// Puts a definition id into the first free entry; its index, or -1 when full.
FEN_FUNC(Rec8TableFill) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    for (r[4] = 0; r[4] < kSlotCount; r[4]++) {
        FEN_CYCLES(4);
        if ((Flags(r, kFillEntries, r[4]) & kPresent) == 0) break;
    }
    if (r[4] == kSlotCount) {
        r[0] = kNone;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[1] = Entry(r, kFillEntries, r[4]);
    fen::St8(r, r[1] + kEntryFlags, kNewFlags);
    fen::St16(r, r[1] + kEntryId, r[5]);
    fen::St8(r, r[1] + kEntryCount, 0);
    r[0] = fen::LdS16(r, fen::Ld32(r, kFillSummary) + kKind);
    r[1] = fen::Ld32(r, kFillBits);
    FEN_CALL(DefInstFlagsFor);
    FEN_CYCLES(3);
    fen::St16(r, Entry(r, kFillEntries, r[4]) + kEntryBits, r[0]);
    r[0] = Entry(r, kFillEntries, r[4]);
    FEN_CALL(DefInstCount);
    FEN_CYCLES(2);
    fen::St8(r, Entry(r, kFillEntries, r[4]) + kEntryCapped, r[0]);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5);
}

// The chain of entry n one chain earlier; its new index.
FEN_FUNC(SlotChainMoveUp) {
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = fen::Ld32(r, kUpEntries);
    FEN_TAIL(DefInstGroupMoveEarlier);
}

// The chain of entry n one chain later; its new index.
FEN_FUNC(SlotChainMoveDown) {
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = fen::Ld32(r, kDownEntries);
    FEN_TAIL(DefInstGroupMoveLater);
}
