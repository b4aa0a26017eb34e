// Checks of the current team and the game state against an id's definition
// entry, answered as a reason mask (0: no objection).
#include "game/declarations/main.h"
#include "game/main/variables/shared_layout.h"

namespace {
using namespace smalltables;
constexpr u32 kMemberSize = 68, kMemberKind = 4, kTeamSlots = 4, kKindWeightLimit = 6;
constexpr u32 kReasonWeight = 0x81, kReasonRecords = 0x402, kReasonSlot = 0x1002;
constexpr u32 kReasonH0 = 33, kReasonH1 = 65, kReasonFlag1 = 17, kReasonLow = 9, kReasonNone = 5;
constexpr u32 kListed[] = {38, 41, 63, 99, 100, 101, 102, 103, 104, 107, 108, 109, 110, 174};

bool Listed(u32 id) {
    for (u32 l : kListed)
        if (id == l) return true;
    return false;
}
} // namespace

// The team against an id's member limit and kind weights, with an optional
// member about to join.
FEN_FUNC(DefIdTeamCheck) {
    FEN_CYCLES(6);
    fen::Push(r, kR3ToR11 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0], r[5] = r[1];
    r[0] = r[fen::SP];
    FEN_CALL(RosterActiveList);
    FEN_CYCLES(2);
    r[6] = r[0];
    r[0] = r[4];
    FEN_CALL(Def12ByteB);
    FEN_CYCLES(3);
    if (static_cast<s32>(r[6]) > static_cast<s32>(r[0])) {
        r[0] = r[0] == 1 ? fen::Ld32(r, 0x0204F354) : fen::Ld32(r, 0x0204F358);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR3ToR11);
    }
    if (r[5] != 0 && static_cast<s32>(r[6] + 1) > static_cast<s32>(kTeamSlots)) {
        r[0] = fen::Ld32(r, 0x0204F358);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR3ToR11);
    }
    r[7] = 0;
    for (r[8] = 0; static_cast<s32>(r[8]) < static_cast<s32>(r[6]); r[8]++) {
        FEN_CYCLES(8);
        const u32 member = fen::LdS16(r, r[fen::SP] + 2 * r[8]);
        r[0] = fen::LdS16(r, fen::Ld32(r, fen::Ld32(r, 0x0204F35C)) + kMemberSize * member + kMemberKind);
        FEN_CALL_NTH(KindDefByte19, 1);
        FEN_CYCLES(1);
        r[7] += r[0];
    }
    if (r[5] != 0) {
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL_NTH(KindDefByte19, 2);
        FEN_CYCLES(1);
        r[7] += r[0];
    }
    FEN_CYCLES(3);
    if (static_cast<s32>(r[7]) > static_cast<s32>(kKindWeightLimit)) {
        r[0] = kReasonWeight;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR3ToR11);
    }
    r[0] = r[4];
    FEN_CALL(Def12WordA);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? fen::Ld32(r, 0x0204F360) : 0;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3ToR11);
}

// The game state against an id: its record byte and its slot flag.
FEN_FUNC(DefIdStateCheck) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[6] = 0;
    FEN_CALL(Def12ByteA);
    FEN_CYCLES(2);
    r[5] = r[0];
    FEN_CALL(GameRecCountUsed);
    FEN_CYCLES(3);
    if (static_cast<s32>(r[5]) > 0 && static_cast<s32>(r[5]) < static_cast<s32>(r[0])) r[6] |= kReasonRecords;
    r[0] = r[4];
    FEN_CALL(Def12Bit5);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CALL(GameSlotWordGet);
        FEN_CYCLES(2);
        if (static_cast<s32>(r[0]) > 0) r[6] |= kReasonSlot;
    }
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Whether an id may be entered now (the script interpreter's check).
FEN_FUNC(DefIdEntryCheck) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    FEN_CALL(GlobalByte0Get);
    FEN_CYCLES(2);
    if (r[0] == 2) {
        r[0] = r[4];
        FEN_CALL(IdTable213Find);
        FEN_CALL(IdClassify214);
        FEN_CYCLES(2);
        if (r[0] == 2) {
            const u32 h1 = r[fen::SP], h0 = r[fen::SP] + 2;
            r[0] = r[4], r[1] = h1, r[2] = h0;
            FEN_CALL(Area256RequirementCheck);
            FEN_CYCLES(4);
            if (r[0] != 0) {
                if (fen::LdS16(r, h0) != 0) {
                    r[0] = kReasonH0;
                    r[fen::SP] += 8;
                    FEN_POP_RETURN(kR3 | kR4 | kR5);
                }
                if (fen::Ld16(r, h1) != 0) {
                    r[0] = kReasonH1;
                    r[fen::SP] += 8;
                    FEN_POP_RETURN(kR3 | kR4 | kR5);
                }
            }
        }
    }
    FEN_CYCLES(16);
    if (Listed(r[4])) {
        r[0] = fen::Ld32(r, 0x0204F484);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR3 | kR4 | kR5);
    }
    r[0] = r[4], r[1] = 0;
    FEN_CALL(DefIdTeamCheck);
    FEN_CYCLES(2);
    r[5] = r[0];
    r[0] = r[4];
    FEN_CALL(DefIdStateCheck);
    FEN_CYCLES(2);
    r[0] |= r[5];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Whether an id may be entered with a value and a joining member.
FEN_FUNC(DefIdEntryCheckEx) {
    FEN_CYCLES(5);
    fen::Push(r, kR3ToR9 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    FEN_CALL(IdTable213Find);
    FEN_CYCLES(2);
    r[7] = r[0];
    r[0] = r[4];
    FEN_CALL(DefTable180Byte);
    FEN_CYCLES(2);
    r[8] = r[0];
    r[0] = r[7];
    FEN_CALL(GameVarFlag54);
    FEN_CYCLES(2);
    r[9] = r[0];
    if (r[9] == 1) {
        r[0] = kReasonFlag1;
        FEN_POP_RETURN(kR3ToR9);
    }
    if (static_cast<s32>(r[8]) <= 0) {
        FEN_CYCLES(2);
        r[0] = r[7];
        FEN_CALL(GameVar50Test);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = r[9] == 3 ? kReasonLow : kReasonNone;
            FEN_POP_RETURN(kR3ToR9);
        }
    }
    FEN_CYCLES(2);
    if (static_cast<s32>(r[5]) > static_cast<s32>(r[8])) {
        r[0] = kReasonLow;
        FEN_POP_RETURN(kR3ToR9);
    }
    FEN_CYCLES(16);
    if (Listed(r[4])) {
        r[0] = fen::Ld32(r, 0x0204F558);
        FEN_POP_RETURN(kR3ToR9);
    }
    r[0] = r[4], r[1] = r[6];
    FEN_CALL(DefIdTeamCheck);
    FEN_CYCLES(2);
    r[5] = r[0];
    r[0] = r[4];
    FEN_CALL(DefIdStateCheck);
    FEN_CYCLES(2);
    r[0] |= r[5];
    FEN_POP_RETURN(kR3ToR9);
}
