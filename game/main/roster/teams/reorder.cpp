// Bringing a team's records into its member order, and compacting the member
// table with every team slot and record remapped.
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"

using namespace roster;

namespace {
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kPlaced = 2;
constexpr u32 kHeldFlags = kRecGameRec + gamestate::kGameRecFlags,
              kHeldHolder = kRecGameRec + gamestate::kGameRecOwner;
constexpr u32 kHeld = 1;
constexpr u32 kMaxHolder = 4;
constexpr u32 kMemberCount = 555;
// The reorder's frame: the order list, the held members, the position map, the swap buffer.
constexpr u32 kOrder = 0, kHeldList = 8, kMap = 16, kSwap = 24, kReorderFrame = kSwap + kTeamRecSize;
constexpr u32 kIndexMapBytes = 1112; // 555 s16, rounded to a word
inline u32 TeamRecord(u32 block, u32 t, u32 k) {
    return block + kBlockTeamRecords + kTeamRecordsStride * t + kTeamRecSize * k;
}
inline u32 TeamSlot(u32 block, u32 t, u32 i) { return block + kBlockSlots + kTeamSlotsStride * t + 2 * i; }
} // namespace

// Compacts the member table and rewrites every slot and team record to the new indexes.
FEN_FUNC(RosterCompactRemap) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kIndexMapBytes;
    r[0] = r[fen::SP];
    FEN_CALL(RosterMemberCompact);
    r[4] = Block(r, 0x020572E4);
    for (r[5] = 0; r[5] < 3; r[5]++) {
        for (r[6] = 0; r[6] < 4; r[6]++) {
            FEN_CYCLES(8);
            r[7] = fen::LdS16(r, TeamSlot(r[4], r[5], r[6]));
            if (r[7] == kNone) continue;
            r[0] = fen::Ld32(r, 0x020572E0), r[1] = r[5], r[2] = r[7], r[3] = fen::LdS16(r, r[fen::SP] + 2 * r[7]);
            FEN_CALL_NTH(DebugFormat256, 1);
            fen::St16(r, TeamSlot(r[4], r[5], r[6]), fen::Ld16(r, r[fen::SP] + 2 * r[7]));
        }
    }
    for (r[5] = 0; r[5] < 3; r[5]++) {
        for (r[6] = 0; r[6] < 4; r[6]++) {
            FEN_CYCLES(10);
            r[8] = TeamRecord(r[4], r[5], r[6]);
            if ((fen::Ld8(r, r[8] + kRecFlags) & kInUse) == 0) continue;
            r[7] = fen::LdS16(r, r[8] + kRecMember);
            r[0] = fen::Ld32(r, 0x020572E8), r[1] = r[5], r[2] = r[7], r[3] = fen::LdS16(r, r[fen::SP] + 2 * r[7]);
            FEN_CALL_NTH(DebugFormat256, 2);
            if (S(r[7]) < 0 || r[7] >= kMemberCount || fen::LdS16(r, r[fen::SP] + 2 * r[7]) == kNone) {
                fen::St8(r, r[8] + kRecFlags, 0);
                continue;
            }
            r[0] = r[7];
            FEN_CALL(RosterIndexValid);
            if (r[0] == 0) {
                fen::St8(r, r[8] + kRecFlags, 0);
                continue;
            }
            fen::St16(r, r[8] + kRecMember, fen::Ld16(r, r[fen::SP] + 2 * r[7]));
        }
        r[0] = r[5];
        FEN_CALL(RosterTeamReorder);
    }
    r[fen::SP] += kIndexMapBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Puts team t's records into the order of its members, refilling and renumbering them.
FEN_FUNC(RosterTeamReorder) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kReorderFrame;
    r[4] = r[0];
    r[5] = Block(r, 0x020577B4);
    r[0] = fen::LdS16(r, r[5] + kBlockSelected + 2 * r[4]);
    r[6] = r[0] == kNone ? kNone : fen::LdS16(r, TeamSlot(r[5], r[4], r[0])); // sel
    for (r[9] = 0; r[9] < 4; r[9]++) {
        FEN_CYCLES(10);
        fen::St16(r, r[fen::SP] + kHeldList + 2 * r[9], kNone);
        r[10] = TeamRecord(r[5], r[4], r[9]);
        if ((fen::Ld8(r, r[10] + kRecFlags) & kInUse) == 0) continue;
        r[0] = fen::LdS16(r, r[10] + kRecMember);
        FEN_CALL(RosterIndexValid);
        if (r[0] != 1) continue;
        r[0] = fen::LdS16(r, r[10] + kRecMember);
        FEN_CALL(RosterMemberUsable);
        if (r[0] == 1) {
            fen::St16(r, r[fen::SP] + kHeldList + 2 * r[9], fen::Ld16(r, r[10] + kRecMember));
        } else {
            r[0] = fen::LdS16(r, r[10] + kRecMember);
            FEN_CALL(RosterSlotRemove);
        }
    }
    r[0] = r[fen::SP] + kOrder, r[1] = r[4];
    FEN_CALL(RosterTeamOrderList);
    r[7] = r[0]; // n
    r[0] = fen::Ld32(r, 0x020577B8), r[1] = r[4], r[2] = r[7];
    FEN_CALL(DebugFormat256);
    FEN_CYCLES(10);
    r[8] = 0; // newsel
    for (r[9] = 0; S(r[9]) < S(r[7]); r[9]++) {
        FEN_CYCLES(12);
        r[11] = fen::LdS16(r, r[fen::SP] + kOrder + 2 * r[9]);
        if (r[11] == r[6]) r[8] = r[9];
        for (r[0] = 0; r[0] < 4; r[0]++)
            if (fen::LdS16(r, r[fen::SP] + kHeldList + 2 * r[0]) == r[11]) break;
        if (r[0] == 4 || r[0] == r[9]) continue;
        r[1] = TeamRecord(r[5], r[4], r[9]);
        r[2] = TeamRecord(r[5], r[4], r[0]);
        for (r[3] = 0; r[3] < kTeamRecSize; r[3] += 4) {
            fen::St32(r, r[fen::SP] + kSwap + r[3], fen::Ld32(r, r[1] + r[3]));
            fen::St32(r, r[1] + r[3], fen::Ld32(r, r[2] + r[3]));
            fen::St32(r, r[2] + r[3], fen::Ld32(r, r[fen::SP] + kSwap + r[3]));
        }
        fen::St16(r, r[fen::SP] + kHeldList + 2 * r[0], fen::Ld16(r, r[fen::SP] + kHeldList + 2 * r[9]));
        fen::St16(r, r[fen::SP] + kHeldList + 2 * r[9], r[11]);
    }
    fen::St32(r, r[fen::SP] + kMap, 0);
    fen::St8(r, r[fen::SP] + kMap + 4, 0);
    for (r[9] = 0; S(r[9]) < S(r[7]); r[9]++) {
        FEN_CYCLES(12);
        r[10] = TeamRecord(r[5], r[4], r[9]);
        r[11] = fen::LdS16(r, r[fen::SP] + kOrder + 2 * r[9]);
        fen::St16(r, TeamSlot(r[5], r[4], r[9]), r[11]);
        if (fen::LdS16(r, r[fen::SP] + kHeldList + 2 * r[9]) == r[11]) {
            if ((fen::Ld8(r, r[10] + kHeldFlags) & kHeld) != 0) {
                // A holder position beyond the map's five entries would land in this frame's saved registers.
                r[0] = fen::Ld8(r, r[10] + kHeldHolder);
                if (r[0] <= kMaxHolder) fen::St8(r, r[fen::SP] + kMap + r[0], r[9] + 1);
                fen::St8(r, r[10] + kHeldHolder, r[9] + 1);
            }
        } else {
            r[0] = r[10], r[1] = r[11];
            FEN_CALL(RosterTeamRecordSet);
        }
        FEN_CYCLES(6);
        fen::St16(r, r[10] + kRecPosition, r[9]);
        fen::St8(r, r[10] + kRecFlags, fen::Ld8(r, r[10] + kRecFlags) | kPlaced);
        fen::St8(r, r[10] + kRecSelected, r[9] == r[8] ? 1 : 0);
    }
    for (r[9] = r[7]; S(r[9]) < 4; r[9]++) {
        FEN_CYCLES(6);
        fen::St16(r, TeamSlot(r[5], r[4], r[9]), kNone);
        fen::St8(r, TeamRecord(r[5], r[4], r[9]) + kRecFlags, 0);
    }
    fen::St16(r, r[5] + kBlockSelected + 2 * r[4], r[8]);
    r[0] = r[fen::SP] + kMap, r[1] = r[4];
    FEN_CALL(GameRecsRemapByte1In);
    r[fen::SP] += kReorderFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
