// Whether a defeated entity next to the user joins the user's side: the
// mode and id refusals, the turn toward the user, then a roll below 1000
// against the kind's chance with the user's bonuses, and a free member slot.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kModeStatePool = 0x0230E024;
constexpr u32 kSpecialAreaIdPool = 0x0230E028; // P: P and P + 600 refused in area 91
constexpr u32 kListedIdPool = 0x0230E02C;      // Q: the base of the listed ids
constexpr u32 kListedOffsetPool = 0x0230E030;  // R: (id + R) & 0xFFFF <= 1 also listed
constexpr u32 kRefusedChancePool = 0x0230E034;
constexpr u32 kFirstBonusPool = 0x0230E038; // ten pool words, one per row of the bonus chain
constexpr u32 kAdjustTablePool = 0x0230E060;
constexpr u32 kSpecialArea = 91, kOutOfPlay = 250, kOutOfPlayBC = 7;
constexpr u32 kRollBound = 1000, kDirectIdLimit = 1;
constexpr u32 kFloorGoalA = 10, kFloorGoalB = 6;
constexpr u32 kBonusCondition = 30;
constexpr u32 kDataByte48 = 0x48;

// Ids tested in this order: fixed ids, or offsets from Q (marked by kFromQ).
constexpr u32 kFromQ = 0x10000;
constexpr u32 kListedIds[] = {145,          144,          146,          kFromQ | 0,   kFromQ | 0xFFFF,
                              272,          412,          kFromQ | 142, kFromQ | 146, 416,
                              kFromQ | 147, kFromQ | 138, kFromQ | 139, kFromQ | 140};

// The bonus chain: the user's test number and the target's kind-byte value
// (0 none) of each row.
struct BonusRow {
    u8 userTest, targetByte;
};
constexpr BonusRow kBonusRows[] = {{53, 0}, {57, 0}, {58, 0},  {59, 6}, {60, 2},
                                   {61, 9}, {62, 3}, {63, 13}, {64, 4}, {65, 10}};

bool Listed(u32* r, u32 id) {
    const u32 q = fen::Ld32(r, kListedIdPool);
    for (u32 entry : kListedIds) {
        const u32 want = entry & kFromQ ? static_cast<u32>(static_cast<s32>(q) + static_cast<s16>(entry)) : entry;
        if (id == want) return true;
    }
    return ((id + fen::Ld32(r, kListedOffsetPool)) & 0xFFFF) <= kDirectIdLimit;
}
} // namespace

FEN_FUNC(JoinChanceRoll) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[10] = r[0];
    r[9] = r[1];
    r[8] = fen::Ld32(r, fen::Ld32(r, kModeStatePool));
    r[7] = fen::Ld32(r, r[10] + kEntData);
    r[6] = fen::Ld32(r, r[9] + kEntData);
    r[0] = fen::Ld8(r, r[8] + kMsAreaId);
    FEN_CALL(Def12WordB);
    FEN_CYCLES(2);
    if (r[0] == 0) goto refuse;
    FEN_CALL(GridKindSpecial);
    FEN_CYCLES(2);
    if (r[0] != 0) goto refuse;
    FEN_CALL(FloorGoalIs11Sub1To5);
    FEN_CYCLES(2);
    if (r[0] != 0) goto refuse;
    r[0] = kFloorGoalA;
    r[1] = kFloorGoalB;
    FEN_CALL(FloorGoalIs);
    FEN_CYCLES(3);
    if (r[0] != 0 || fen::Ld8(r, r[8] + kMsRunParam0A) != 0) goto refuse;
    FEN_CYCLES(4);
    r[4] = static_cast<u32>(fen::LdS16(r, r[6] + kDataId));
    if (fen::Ld8(r, r[8] + kMsAreaId) == kSpecialArea) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, kSpecialAreaIdPool);
        if (r[4] == r[0] || r[4] == r[0] + 600) goto refuse;
    }
    FEN_CYCLES(6);
    if (Listed(r, r[4])) {
        r[0] = r[4];
        r[1] = 1;
        FEN_CALL_NTH(RosterAnyMemberMatch, 1);
        FEN_CYCLES(2);
        if (r[0] != 0) goto refuse;
    }
    r[0] = r[6];
    FEN_CALL(CallWithDataByteBC);
    FEN_CYCLES(2);
    if (r[0] != 0) goto refuse;
    r[0] = r[4];
    FEN_CALL(JoinIdAllowed);
    FEN_CYCLES(2);
    if (r[0] == 0) goto refuse;
    FEN_CYCLES(3);
    r[0] = static_cast<u32>(fen::LdS16(r, r[10] + kEntTileX)) - static_cast<u32>(fen::LdS16(r, r[9] + kEntTileX));
    FEN_CALL_NTH(IntAbs, 1);
    FEN_CYCLES(2);
    if (static_cast<s32>(r[0]) > 1) goto refuse;
    r[0] = static_cast<u32>(fen::LdS16(r, r[10] + kEntTileY)) - static_cast<u32>(fen::LdS16(r, r[9] + kEntTileY));
    FEN_CALL_NTH(IntAbs, 2);
    FEN_CYCLES(4);
    if (static_cast<s32>(r[0]) > 1 || fen::Ld8(r, r[6] + kDataByte48) == kOutOfPlay ||
        fen::Ld8(r, r[6] + kDataByteBC) == kOutOfPlayBC)
        goto refuse;
    r[0] = r[9];
    r[1] = r[10];
    FEN_CALL(EntityCanSeeEntity);
    FEN_CYCLES(2);
    if (r[0] == 0) goto refuse;
    r[0] = 1;
    FEN_CALL(RelayPartyBlocks);
    FEN_CALL(PartyPanelsRefresh);
    FEN_CYCLES(3);
    r[0] = static_cast<u32>(fen::LdS16(r, r[6] + kDataId));
    r[1] = 1;
    FEN_CALL_NTH(RosterAnyMemberMatch, 2);
    FEN_CYCLES(2);
    r[5] = r[0]; // in the roster
    r[0] = kRollBound;
    FEN_CALL(StreamRandBelow);
    FEN_CYCLES(2);
    r[8] = r[0]; // the roll
    FEN_CALL(GameVar6FIsSet);
    FEN_CYCLES(4);
    r[1] = r[0];
    r[0] = static_cast<u32>(fen::LdS16(r, r[6] + kDataId));
    if (r[1] == 0 || r[5] != 0) {
        FEN_CALL(KindDefHalf30);
    } else {
        FEN_CALL(KindDefHalf34);
    }
    FEN_CYCLES(4);
    r[4] = r[0]; // the chance
    if (static_cast<s32>(r[4]) > 0 && r[5] != 0) r[4] = fen::Asr(r[4], 1);
    if (r[4] == fen::Ld32(r, kRefusedChancePool)) goto refuse;
    for (u32 row = 0; row < 10; row++) {
        FEN_CYCLES(5);
        r[0] = r[10];
        r[1] = kBonusRows[row].userTest;
        FEN_CALL(EntityFlags62GatedH);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        if (kBonusRows[row].targetByte != 0) {
            r[0] = r[9];
            r[1] = kBonusRows[row].targetByte;
            FEN_CALL(EntityByte5EIs);
            FEN_CYCLES(2);
            if (r[0] == 0) break;
        }
        FEN_CYCLES(3);
        r[4] += static_cast<u32>(fen::LdS16(r, fen::Ld32(r, kFirstBonusPool + 4 * row)));
        break;
    }
    r[0] = r[10];
    r[1] = kBonusCondition;
    FEN_CALL(EntityHasConditionB);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        r[4] += static_cast<u32>(fen::LdS16(r, fen::Ld32(r, kFirstBonusPool)));
    }
    FEN_CYCLES(6);
    r[4] += static_cast<u32>(fen::LdS16(r, fen::Ld32(r, kAdjustTablePool) + 2 * fen::Ld8(r, r[7] + kDataLevel)));
    if (static_cast<s32>(r[8]) >= static_cast<s32>(r[4])) goto refuse;
    FEN_CALL(RosterFreeIndexFind);
    FEN_CYCLES(3);
    r[0] = static_cast<s32>(r[0]) >= 0 ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
refuse:
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}
