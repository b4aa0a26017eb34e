// The id-list menu's shown-list builder: the active filter partitions the
// collected ids, the active-slot members and four roster ids are pinned to the
// top, and the rest is sorted by the active order; with the any-match tests the
// option steps run before they accept a filter value, and the two list moves.
#include "game/main/dialogs/layout.h"

using namespace dialogs;
using namespace dialogs::idlist;

namespace {
constexpr u32 kArrangeOwner = 0x0203B738, kArrangeValue = 0x0203B73C, kArrangeRoster = 0x0203B740,
              kFrontOwner = 0x0203B838, kInsertOwner = 0x0203B880, kTypeRoster = 0x0203BB78, kTypeOwner = 0x0203BB7C,
              kHalfRoster = 0x0203BBE4, kHalfOwner = 0x0203BBE8, kInitialRoster = 0x0203BC48,
              kInitialOwner = 0x0203BC4C, kKindRoster = 0x0203BCC4, kKindOwner = 0x0203BCC8;
constexpr u32 kActiveSlots = 0x9870, kSlotCount = 4;
constexpr u32 kFilterType = 1, kFilterHalf4 = 2, kFilterNameInitial = 3, kFilterKindInitial = 4;
constexpr u32 kSortKind = 1, kSortSecond = 2, kSortItcm = 3, kSortName = 4;
constexpr u32 kRec68Second = 1;

u32 Work(u32* r, u32 ownerPool) { return fen::Ld32(r, fen::Ld32(r, ownerPool) + idlist::kWork); }
u32 Id(u32* r, u32 work, u32 i) { return fen::LdS16(r, work + kIds + 2 * i); }
u32 Record(u32* r, u32 rosterPool, u32 id) {
    return fen::Ld32(r, fen::Ld32(r, rosterPool)) + kRec68Bytes * fen::Sext16(id);
}
} // namespace

// Rebuilds the shown part of the collected ids: filter, pins, sort.
FEN_FUNC(IdListArrange) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= 8;
    r[10] = Work(r, kArrangeOwner);
    r[9] = fen::Ld32(r, r[10] + kCount) & 0xFFFF; // shown
    r[11] = fen::Ld32(r, fen::Ld32(r, kArrangeOwner) + kFilter);
    if (r[11] >= kFilterType && r[11] <= kFilterKindInitial) {
        // The filter value, read as the kind's width.
        r[8] = r[11] == kFilterType || r[11] == kFilterNameInitial ? fen::Ld8(r, fen::Ld32(r, kArrangeValue))
                                                                   : fen::LdS16(r, fen::Ld32(r, kArrangeValue));
        r[0] = r[8];
        if (r[11] == kFilterType)
            FEN_CALL(IdListAnyTypeMatch);
        else if (r[11] == kFilterHalf4)
            FEN_CALL(IdListAnyHalf4Match);
        else if (r[11] == kFilterNameInitial)
            FEN_CALL(IdListAnyNameInitial);
        else
            FEN_CALL(IdListAnyKindInitial);
        FEN_CYCLES(3);
        if (r[0] == 0) {
            r[9] = kNone;
        } else {
            r[7] = 0; // m
            for (r[6] = 0; r[6] < fen::Ld32(r, r[10] + kCount); r[6]++) {
                FEN_CYCLES(8);
                r[4] = Id(r, r[10], r[6]);
                r[5] = fen::LdS16(r, Record(r, kArrangeRoster, r[4]) + kRec68Kind); // L
                if (r[11] == kFilterType) {
                    r[0] = r[5];
                    r[1] = 0;
                    FEN_CALL_NTH(KindDefByte20At, 1);
                    FEN_CYCLES(2);
                    if ((r[0] & 0xFF) != r[8]) {
                        r[0] = r[5];
                        r[1] = 1;
                        FEN_CALL_NTH(KindDefByte20At, 2);
                        FEN_CYCLES(2);
                    }
                    r[0] = (r[0] & 0xFF) == r[8] ? 1 : 0;
                } else if (r[11] == kFilterHalf4) {
                    r[0] = r[5];
                    FEN_CALL(KindDefHalf4);
                    FEN_CYCLES(2);
                    r[0] = fen::Sext16(r[0]) == r[8] ? 1 : 0;
                } else if (r[11] == kFilterNameInitial) {
                    r[0] = fen::Ld8(r, Record(r, kArrangeRoster, r[4]) + kRec68Name) == r[8] ? 1 : 0;
                } else {
                    r[0] = r[5];
                    FEN_CALL(KindNameText);
                    FEN_CYCLES(3);
                    fen::St32(r, r[fen::SP], r[0]);
                    r[0] = r[fen::SP];
                    FEN_CALL(TextNextChar);
                    FEN_CYCLES(2);
                    r[0] = r[0] == r[8] ? 1 : 0;
                }
                if (r[0] != 0) {
                    // Swap into the matched prefix.
                    fen::St16(r, r[10] + kIds + 2 * r[6], Id(r, r[10], r[7]));
                    fen::St16(r, r[10] + kIds + 2 * r[7], r[4]);
                    r[7]++;
                }
            }
            r[9] = r[7];
        }
    }
    FEN_CYCLES(4);
    // An unmatched filter shows everything.
    if (S(fen::Sext16(r[9])) <= 0) r[9] = fen::Ld32(r, r[10] + kCount);
    fen::St16(r, r[10] + kShown, r[9]);
    r[9] = fen::LdS16(r, r[10] + kShown);
    // Pin the members of the active slots, in slot order.
    r[7] = 0; // p
    r[11] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kArrangeRoster)) + kActiveSlots);
    for (r[8] = 0; r[8] < kSlotCount; r[8]++) {
        FEN_CYCLES(6);
        r[4] = fen::LdS16(r, r[11] + 2 * r[8]);
        if (r[4] == kNone) continue;
        for (r[6] = 0; S(r[6]) < S(r[9]); r[6]++) {
            FEN_CYCLES(4);
            if (Id(r, r[10], r[6]) == r[4]) break;
        }
        if (S(r[6]) >= S(r[9])) continue;
        for (r[5] = r[6]; S(r[5]) > S(r[7]); r[5]--) {
            FEN_CYCLES(4);
            fen::St16(r, r[10] + kIds + 2 * r[5], Id(r, r[10], r[5] - 1));
        }
        fen::St16(r, r[10] + kIds + 2 * r[7], r[4]);
        r[7]++;
    }
    // Four roster ids to the front; the last one moved ends up first.
    for (r[8] = 0; r[8] < 4; r[8]++) {
        FEN_CYCLES(4);
        if (r[8] == 0)
            FEN_CALL(RosterTeamMember);
        else if (r[8] == 1)
            FEN_CALL(RosterFlag272);
        else if (r[8] == 2)
            FEN_CALL(RosterModeAdjustB);
        else
            FEN_CALL(RosterModeAdjustA);
        FEN_CYCLES(2);
        r[0] = fen::Sext16(r[0]);
        FEN_CALL(IdListMoveToFront);
        FEN_CYCLES(2);
        if (S(r[0]) >= S(r[7])) r[7]++;
    }
    // Stable insertion sort of the unpinned ids.
    r[11] = fen::Ld32(r, fen::Ld32(r, kArrangeOwner) + kSort);
    if (r[11] >= kSortKind && r[11] <= kSortName) {
        for (r[8] = r[7] & 0xFFFF; S(r[8]) < S(r[9]); r[8] = (r[8] + 1) & 0xFFFF) {
            FEN_CYCLES(8);
            r[4] = Id(r, r[10], r[8]);
            // The key of ids[k], once.
            if (r[11] == kSortKind) {
                r[0] = fen::LdS16(r, Record(r, kArrangeRoster, r[4]) + kRec68Kind);
                FEN_CALL_NTH(KindBaseForm, 1);
            } else if (r[11] == kSortSecond) {
                r[0] = fen::Ld8(r, Record(r, kArrangeRoster, r[4]) + kRec68Second);
                FEN_CALL_NTH(KindBaseForm, 2);
            } else if (r[11] == kSortItcm) {
                r[0] = fen::LdS16(r, Record(r, kArrangeRoster, r[4]) + kRec68Kind);
                r[1] = 0;
                FEN_CALL_NTH(ItcmIdCallB, 1);
            }
            FEN_CYCLES(2);
            fen::St32(r, r[fen::SP] + 4, r[0]);
            for (r[6] = r[7] & 0xFFFF; r[6] < r[8]; r[6] = (r[6] + 1) & 0xFFFF) {
                FEN_CYCLES(6);
                r[5] = Id(r, r[10], r[6]);
                if (r[11] == kSortName) {
                    r[0] = r[4];
                    r[1] = r[5];
                    FEN_CALL(RosterMemberNameBefore);
                    FEN_CYCLES(2);
                    if (r[0] != 0) break;
                    continue;
                }
                if (r[11] == kSortKind) {
                    r[0] = fen::LdS16(r, Record(r, kArrangeRoster, r[5]) + kRec68Kind);
                    FEN_CALL_NTH(KindBaseForm, 3);
                } else if (r[11] == kSortSecond) {
                    r[0] = fen::Ld8(r, Record(r, kArrangeRoster, r[5]) + kRec68Second);
                    FEN_CALL_NTH(KindBaseForm, 4);
                } else {
                    r[0] = fen::LdS16(r, Record(r, kArrangeRoster, r[5]) + kRec68Kind);
                    r[1] = 0;
                    FEN_CALL_NTH(ItcmIdCallB, 2);
                }
                FEN_CYCLES(3);
                r[1] = fen::Ld32(r, r[fen::SP] + 4);
                if (r[11] == kSortSecond ? S(r[0]) < S(r[1]) : S(r[0]) > S(r[1])) break;
            }
            r[0] = r[4];
            r[1] = r[6];
            r[2] = r[8];
            FEN_CALL(IdListInsertAt);
        }
    }
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, r[10] + kSideWindow);
    if (r[0] != fen::Sext8(kNoWindow)) FEN_CALL(WinKindHSetB);
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR11);
}

// Moves an id that is shown to the front; its former position, or -1.
FEN_FUNC(IdListMoveToFront) {
    FEN_CYCLES(6);
    r[0] = fen::Sext16(r[0]);
    if (r[0] == kNone) FEN_RETURN_LR();
    r[3] = Work(r, kFrontOwner);
    r[2] = fen::LdS16(r, r[3] + kShown);
    for (r[1] = 0; S(r[1]) < S(r[2]); r[1]++) {
        FEN_CYCLES(4);
        if (Id(r, r[3], r[1]) != r[0]) continue;
        for (r[2] = r[1]; r[2] > 0; r[2]--) {
            FEN_CYCLES(4);
            fen::St16(r, r[3] + kIds + 2 * r[2], Id(r, r[3], r[2] - 1));
        }
        fen::St16(r, r[3] + kIds, r[0]);
        r[0] = r[1];
        FEN_RETURN_LR();
    }
    r[0] = kNone;
    FEN_RETURN_LR();
}

// Puts the id taken out at position q back in at position p (p <= q).
FEN_FUNC(IdListInsertAt) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[3] = Work(r, kInsertOwner);
    for (r[4] = r[2]; S(r[4]) > S(r[1]); r[4]--) {
        FEN_CYCLES(4);
        fen::St16(r, r[3] + kIds + 2 * r[4], Id(r, r[3], r[4] - 1));
    }
    fen::St16(r, r[3] + kIds + 2 * r[1], r[0]);
    FEN_POP_RETURN(kR4);
}

// Whether any collected id's kind has the type v.
FEN_FUNC(IdListAnyTypeMatch) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR8 | kLr);
    r[8] = r[0] & 0xFF;
    r[7] = Work(r, kTypeOwner);
    for (r[6] = 0; r[6] < fen::Ld32(r, r[7] + kCount); r[6]++) {
        FEN_CYCLES(6);
        r[5] = fen::LdS16(r, Record(r, kTypeRoster, Id(r, r[7], r[6])) + kRec68Kind);
        r[0] = r[5];
        r[1] = 0;
        FEN_CALL_NTH(KindDefByte20At, 1);
        FEN_CYCLES(2);
        if ((r[0] & 0xFF) == r[8]) break;
        r[0] = r[5];
        r[1] = 1;
        FEN_CALL_NTH(KindDefByte20At, 2);
        FEN_CYCLES(2);
        if ((r[0] & 0xFF) == r[8]) break;
    }
    r[0] = r[6] < fen::Ld32(r, r[7] + kCount) ? 1 : 0;
    FEN_POP_RETURN(kR4ToR8);
}

// Whether any collected id's kind has the value v at +4.
FEN_FUNC(IdListAnyHalf4Match) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = fen::Sext16(r[0]);
    r[7] = Work(r, kHalfOwner);
    for (r[6] = 0; r[6] < fen::Ld32(r, r[7] + kCount); r[6]++) {
        FEN_CYCLES(6);
        r[0] = fen::LdS16(r, Record(r, kHalfRoster, Id(r, r[7], r[6])) + kRec68Kind);
        FEN_CALL(KindDefHalf4);
        FEN_CYCLES(2);
        if (fen::Sext16(r[0]) == r[4]) break;
    }
    r[0] = r[6] < fen::Ld32(r, r[7] + kCount) ? 1 : 0;
    FEN_POP_RETURN(kR4ToR7);
}

// Whether any collected record's name starts with the byte v.
FEN_FUNC(IdListAnyNameInitial) {
    FEN_CYCLES(6);
    r[0] &= 0xFF;
    r[3] = Work(r, kInitialOwner);
    for (r[2] = 0; r[2] < fen::Ld32(r, r[3] + kCount); r[2]++) {
        FEN_CYCLES(6);
        if (fen::Ld8(r, Record(r, kInitialRoster, Id(r, r[3], r[2])) + kRec68Name) == r[0]) {
            r[0] = 1;
            FEN_RETURN_LR();
        }
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

// Whether any collected id's kind name starts with the character v.
FEN_FUNC(IdListAnyKindInitial) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = fen::Sext16(r[0]);
    r[7] = Work(r, kKindOwner);
    for (r[6] = 0; r[6] < fen::Ld32(r, r[7] + kCount); r[6]++) {
        FEN_CYCLES(6);
        r[0] = fen::LdS16(r, Record(r, kKindRoster, Id(r, r[7], r[6])) + kRec68Kind);
        FEN_CALL(KindNameText);
        FEN_CYCLES(3);
        fen::St32(r, r[fen::SP], r[0]);
        r[0] = r[fen::SP];
        FEN_CALL(TextNextChar);
        FEN_CYCLES(2);
        if (r[0] == r[4]) break;
    }
    r[0] = r[6] < fen::Ld32(r, r[7] + kCount) ? 1 : 0;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR7);
}
