// Grid mode: per side, the entities that draw skills of a kind onto themselves
// (conditions 50 and 122), recorded with a tag so a reused slot is noticed.
#include "game/declarations/main.h"
#include "game/declarations/ov29.h"
#include "game/main/grid_entity/records.h"
#include "runtime/kit.h"

namespace {

using fen::u32;
using namespace grid;

// FindRedirectEntity's literal-pool words: the address of the ModeState
// pointer word and the table of the skill kind each entry draws. The other
// routines' own words for the ModeState pointer word are not known; they read
// this one, which names the same word.
constexpr u32 kPoolModeState = 0x01FFBF74, kPoolKinds = 0x01FFBF70;

constexpr u32 kRedirectRecords = 0x198E4, kRecordSize = 16;
constexpr u32 kEntityPtrTable = 0x12B28, kThirdListFirst = 20, kThirdListEnd = 40;
constexpr u32 kConditionDrawsA = 50, kConditionDrawsB = 122, kConditionNoRedirect = 83;

// Side 1 is the side whose opposing list is the party list.
inline u32 SideRecord(u32* r, u32 modeState, u32 entity) {
    const u32 data = fen::Ld32(r, entity + kEntData);
    const u32 side = fen::Ld8(r, data + kDataSide) != 0 && fen::Ld8(r, data + kDataByte08) == 0 ? 1 : 0;
    return modeState + kRedirectRecords + kRecordSize * side;
}

} // namespace

// Records candidate b for each condition it has whose entry is still empty.
FEN_FUNC(RecordRedirectEntity) {
    FEN_CYCLES(6);
    fen::Push(r, 0x40F0); // r4-r7, LR
    r[4] = r[0], r[5] = r[1];
    r[0] = r[5];
    FEN_CALL_OVERLAY(EntityIsKind1_at_0231A9D4);
    if (r[0] == 0) FEN_POP_RETURN(0x00F0);
    FEN_CYCLES(12);
    r[6] = SideRecord(r, fen::Ld32(r, fen::Ld32(r, kPoolModeState)), r[5]);
    r[0] = r[5], r[1] = kConditionDrawsA;
    FEN_CALL_OVERLAY_NTH(EntityHasCondition, 1);
    if (r[0] != 0 && fen::Ld32(r, r[6]) == 0) {
        FEN_CYCLES(4);
        r[0] = r[4], r[1] = r[5];
        FEN_CALL_NTH(RedirectEntityQualifies, 1);
        if (r[0] == 1) {
            fen::St32(r, r[6], r[5]);
            fen::St32(r, r[6] + 4, fen::Ld32(r, fen::Ld32(r, r[5] + kEntData) + kDataRecordKey));
        }
    }
    FEN_CYCLES(4);
    r[0] = r[5], r[1] = kConditionDrawsB;
    FEN_CALL_OVERLAY_NTH(EntityHasCondition, 2);
    if (r[0] != 0 && fen::Ld32(r, r[6] + 8) == 0) {
        FEN_CYCLES(4);
        r[0] = r[4], r[1] = r[5];
        FEN_CALL_NTH(RedirectEntityQualifies, 2);
        if (r[0] == 1) {
            fen::St32(r, r[6] + 8, r[5]);
            fen::St32(r, r[6] + 12, fen::Ld32(r, fen::Ld32(r, r[5] + kEntData) + kDataRecordKey));
        }
    }
    FEN_POP_RETURN(0x00F0);
}
FEN_ALSO_AT(RecordRedirectEntity, 0x020B70A0, kMainProgram, 0); // the load image in main RAM, never run

// Offers every live entity of the third list other than e to the records.
FEN_FUNC(RefreshRedirectRecords) {
    FEN_CYCLES(6);
    fen::Push(r, 0x40F0);
    r[4] = r[0];
    FEN_CALL_OVERLAY(RedirectRecordsPrepare);
    r[0] = r[4];
    FEN_CALL_OVERLAY_NTH(EntityExists_at_02319F8C, 1);
    if (r[0] == 0) FEN_POP_RETURN(0x00F0);
    r[5] = fen::Ld32(r, fen::Ld32(r, kPoolModeState)) + kEntityPtrTable;
    for (r[6] = kThirdListFirst; r[6] < kThirdListEnd; r[6]++) {
        FEN_CYCLES(10);
        r[7] = fen::Ld32(r, r[5] + 4 * r[6]);
        r[0] = r[7];
        FEN_CALL_OVERLAY_NTH(EntityExists_at_02319F8C, 2);
        if (r[0] != 0 && r[7] != r[4]) {
            r[0] = r[4], r[1] = r[7];
            FEN_CALL(RecordRedirectEntity);
        }
    }
    FEN_POP_RETURN(0x00F0);
}

// The recorded entity that takes the user's skill instead of its target, or 0.
FEN_FUNC(FindRedirectEntity) {
    FEN_CYCLES(8);
    fen::Push(r, 0x47F0); // r4-r10, LR
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[8] = fen::Ld32(r, fen::Ld32(r, kPoolModeState)) + kRedirectRecords;
    for (r[9] = 0; r[9] < 2; r[9]++) {
        FEN_CYCLES(6);
        r[0] = r[4], r[1] = kConditionNoRedirect;
        FEN_CALL_OVERLAY(EntityHasCondition);
        if (r[0] != 0) continue;
        r[0] = r[4], r[1] = r[6];
        FEN_CALL_OVERLAY(ActionDefByte2);
        if (r[0] != fen::Ld8(r, fen::Ld32(r, kPoolKinds) + r[7])) continue;
        r[0] = r[4], r[1] = r[6], r[2] = 0;
        FEN_CALL_OVERLAY(DefInstTargetCode);
        if ((r[0] & 0xF0) == 0x70) continue;
        FEN_CYCLES(6);
        const u32 entry = r[8] + kRecordSize * r[9] + 8 * r[7];
        r[10] = fen::Ld32(r, entry);
        r[0] = r[10];
        FEN_CALL_OVERLAY(EntityIsKind1_at_0231A9D4);
        if (r[0] == 0) continue;
        if (fen::Ld32(r, entry + 4) != fen::Ld32(r, fen::Ld32(r, r[10] + kEntData) + kDataRecordKey)) continue;
        r[0] = r[10], r[1] = r[4], r[2] = 1, r[3] = 0;
        FEN_CALL_OVERLAY(EntityConditionState);
        if (r[0] != 1) continue;
        FEN_CYCLES(8);
        const bool bothFree = fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataLiftMode) == 0 &&
                              fen::Ld8(r, fen::Ld32(r, r[10] + kEntData) + kDataLiftMode) == 0;
        if (bothFree || r[10] == r[5]) {
            r[0] = r[10];
            FEN_POP_RETURN(0x07F0);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(0x07F0);
}

// Whether b may be recorded for a: it must see a and the skill must reach it.
FEN_FUNC(RedirectEntityQualifies) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    r[fen::SP] -= 16; // two outgoing stack words, then the definition instance
    r[4] = r[0], r[5] = r[1];
    FEN_CALL_OVERLAY(ClearDirectionTakenFlags);
    r[0] = r[4], r[1] = r[5];
    FEN_CALL_OVERLAY(EntityCanSeeEntity);
    if (r[0] == 0) {
        r[fen::SP] += 16;
        FEN_POP_RETURN(1u << 4 | 1u << 5);
    }
    FEN_CYCLES(6);
    r[0] = r[fen::SP] + 8, r[1] = 0;
    FEN_CALL(DefInstInit);
    fen::OutArg(r, 0, r[fen::SP] + 8);
    fen::OutArg(r, 1, 1);
    r[0] = 0, r[1] = 48, r[2] = r[4], r[3] = r[5];
    FEN_CALL_OVERLAY(AddTargetCandidate);
    r[0] = r[0] != 0 ? 1 : 0;
    r[fen::SP] += 16;
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}
FEN_ALSO_AT(RedirectEntityQualifies, 0x020B72F8, kMainProgram, 0); // the load image in main RAM, never run
