// Requirement picks: what the screens ask of one pick of a requirement list,
// and taking an entry, which removes the required units from the store first
// and then from the records.
#include "game/main/state/layout.h"

using namespace gamestate;

namespace {
constexpr u32 kReqId = 0, kReqType = 4, kReqHalf18 = 18, kReqNeeds = 20, kReqNeedBytes = 4, kReqNeedAmount = 2;
constexpr u32 kPickDef = 0, kPickHeldRecs = 4, kPickHeldStore = 12, kPickCount = 20;
constexpr u32 kNeedsMax = 4;
constexpr u32 kNotFound = 0xFFFFFFFF;
constexpr u32 kFirstSpecialPool = 0x02011EE4, kConsumeSpecialPool = 0x02012870;
constexpr u32 kVeneerTargetPool = 0x02011DB0, kVeneerArgPool = 0x02011DB4;

u32 NeedId(u32* r, u32 def, u32 j) { return fen::LdS16(r, def + kReqNeeds + j * kReqNeedBytes); }
u32 NeedAmount(u32* r, u32 def, u32 j) { return fen::LdS16(r, def + kReqNeeds + j * kReqNeedBytes + kReqNeedAmount); }
} // namespace

// The entry's id.
FEN_FUNC(ReqPickId) {
    FEN_CYCLES(4);
    r[0] = fen::LdS16(r, fen::Ld32(r, r[0] + kPickDef) + kReqId);
    FEN_RETURN_LR();
}

// 1 for an entry of type 1.
FEN_FUNC(ReqPickIsType1) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld32(r, r[0] + kPickDef) + kReqType) == 1 ? 1 : 0;
    FEN_RETURN_LR();
}

FEN_FUNC(ReqPickHalf18) {
    FEN_CYCLES(4);
    r[0] = fen::Ld16(r, fen::Ld32(r, r[0] + kPickDef) + kReqHalf18);
    FEN_RETURN_LR();
}

// Units asked for in all, up to the first requirement with id 0.
FEN_FUNC(ReqPickNeedTotal) {
    FEN_CYCLES(4);
    r[2] = fen::Ld32(r, r[0] + kPickDef);
    r[0] = 0;
    for (r[1] = 0; r[1] < kNeedsMax; r[1]++) {
        FEN_CYCLES(5);
        if (NeedId(r, r[2], r[1]) == 0) break;
        r[0] += NeedAmount(r, r[2], r[1]);
    }
    FEN_RETURN_LR();
}

// 1 when the records and the store together hold every requirement's amount.
FEN_FUNC(ReqPickSatisfied) {
    FEN_CYCLES(4);
    r[2] = fen::Ld32(r, r[0] + kPickDef);
    for (r[1] = 0; r[1] < kNeedsMax; r[1]++) {
        FEN_CYCLES(8);
        if (NeedId(r, r[2], r[1]) == 0) break;
        r[3] = fen::LdS16(r, r[0] + kPickHeldRecs + 2 * r[1]) + fen::LdS16(r, r[0] + kPickHeldStore + 2 * r[1]);
        if (S(r[3]) < S(NeedAmount(r, r[2], r[1]))) {
            r[0] = 0;
            FEN_RETURN_LR();
        }
    }
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_RETURN_LR();
}

// 1 when the first requirement is the special id.
FEN_FUNC(ReqPickFirstIsSpecial) {
    FEN_CYCLES(6);
    r[0] = NeedId(r, fen::Ld32(r, r[0] + kPickDef), 0) == fen::Ld32(r, kFirstSpecialPool) ? 1 : 0;
    FEN_RETURN_LR();
}

// Takes the entry: per requirement, removes up to its amount from the store
// (one try per unit held there), then from the records, refreshes the pick's
// held counts, and finally packs both.
FEN_FUNC(ReqPickConsume) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= 8; // the pair of the required id
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kPickDef);
    r[6] = fen::LdS16(r, r[4] + kPickCount);
    for (r[7] = 0; S(r[7]) < S(r[6]); r[7]++) {
        FEN_CYCLES(6);
        r[8] = NeedId(r, r[5], r[7]);
        r[0] = r[fen::SP], r[1] = r[8];
        FEN_CALL(GamePairFor);
        FEN_CYCLES(4);
        r[9] = NeedAmount(r, r[5], r[7]); // still needed
        for (r[10] = 0; S(r[10]) < S(fen::LdS16(r, r[4] + kPickHeldStore + 2 * r[7])) && S(r[9]) > 0; r[10]++) {
            FEN_CYCLES(3);
            r[0] = r[fen::SP];
            FEN_CALL(GameStoreFindPair);
            FEN_CYCLES(1);
            // A search that finds nothing gives -1; slot -1 would be the halfword
            // before the store (the current-array index), so that try removes nothing.
            if (r[0] != kNotFound) FEN_CALL(GameStoreRemoveAtNoPack);
            FEN_CYCLES(2);
            if (r[0] != kNotFound && r[0] != 0) r[9]--;
        }
        if (S(r[9]) > 0) {
            for (r[10] = 0; S(r[10]) < S(fen::LdS16(r, r[4] + kPickHeldRecs + 2 * r[7])) && S(r[9]) > 0; r[10]++) {
                FEN_CYCLES(4);
                r[0] = fen::LdS16(r, r[fen::SP] + kPairId);
                FEN_CALL(GameRecFindId);
                FEN_CYCLES(1);
                // Record -1 would be the six bytes before the current array.
                if (r[0] != kNotFound) FEN_CALL(GameRecRemoveNoPack);
                FEN_CYCLES(2);
                r[9]--;
            }
        }
        FEN_CYCLES(4);
        if (r[8] == fen::Ld32(r, kConsumeSpecialPool)) {
            r[0] = fen::LdS16(r, r[5] + kReqId);
            FEN_CALL(IdIn169To172);
            FEN_CYCLES(2);
            r[11] = r[0];
            FEN_CALL(GameRecCountMatching);
            FEN_CYCLES(3);
            fen::St16(r, r[4] + kPickHeldRecs + 2 * r[7], r[0]);
            r[0] = r[11];
            FEN_CALL(GameStoreCountMatching);
            FEN_CYCLES(2);
            fen::St16(r, r[4] + kPickHeldStore + 2 * r[7], r[0]);
        } else {
            r[0] = r[8];
            FEN_CALL(GameRecCountId);
            FEN_CYCLES(3);
            fen::St16(r, r[4] + kPickHeldRecs + 2 * r[7], r[0]);
            r[0] = r[8];
            FEN_CALL(GameStoreCountId);
            FEN_CYCLES(2);
            fen::St16(r, r[4] + kPickHeldStore + 2 * r[7], r[0]);
        }
    }
    FEN_CYCLES(1);
    FEN_CALL(GameRecsCall);
    FEN_CYCLES(1);
    FEN_CALL(GameStoreCompact);
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR11);
}

// Hands x on to the game's routine as (1, x, its second argument).
FEN_FUNC(GameVeneer11d9c) {
    FEN_CYCLES(5);
    r[1] = r[0];
    r[0] = 1;
    r[2] = fen::Ld32(r, kVeneerArgPool);
    FEN_JUMP(fen::Ld32(r, kVeneerTargetPool));
}
