// State identities: the local identity, the ring of the 32 last identities
// seen, the member slot with its three extra halfwords, and the pool-word
// store and jump of the same code area.
#include "game/declarations/main.h"
#include "game/main/roster/state_table/state_layout.h"

using namespace roster;

namespace {
inline u32 Head(u32* r, u32 pool) { return fen::Ld32(r, pool); }
} // namespace

// The local identity: a global word and the game's id word.
FEN_FUNC(StateIdLocal) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St32(r, r[4], fen::Ld32(r, fen::Ld32(r, 0x0205B5A4)));
    FEN_CALL(GlobalWordGet);
    fen::St32(r, r[4] + 4, r[0]);
    FEN_POP_RETURN(kR4);
}

// Records an identity in the ring, the oldest overwritten first.
FEN_FUNC(StateIdRingAdd) {
    FEN_CYCLES(10);
    r[1] = fen::Ld32(r, Head(r, 0x0205B8C8) + kHeadRing);
    r[2] = fen::Ld32(r, r[1] + kRingNext);
    // The index stays in the ring even when the saved word was out of range.
    r[3] = r[1] + kRingIds + kIdBytes * (r[2] & (kRingCount - 1));
    fen::St32(r, r[3], fen::Ld32(r, r[0]));
    fen::St32(r, r[3] + 4, fen::Ld32(r, r[0] + 4));
    fen::St32(r, r[1] + kRingNext, S(r[2]) < S(kRingCount - 1) ? r[2] + 1 : 0);
    FEN_RETURN_LR();
}

// Whether the ring holds an identity.
FEN_FUNC(StateIdRingContains) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[6] = fen::Ld32(r, Head(r, 0x0205B914) + kHeadRing);
    for (r[4] = 0; r[4] < kRingCount; r[4]++) {
        FEN_CYCLES(5);
        r[0] = r[6] + kRingIds + kIdBytes * r[4];
        r[1] = r[5];
        FEN_CALL(StateIdEqual);
        if (r[0] != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Copies the slot's member out.
FEN_FUNC(StateMemberCopyOut) {
    FEN_CYCLES(24);
    r[1] = fen::Ld32(r, Head(r, 0x0205BC2C) + kHeadSlot);
    for (r[2] = 0; r[2] < kMemberSize; r[2] += 4) fen::St32(r, r[0] + r[2], fen::Ld32(r, r[1] + r[2]));
    FEN_RETURN_LR();
}

// Fills the slot's member from a transfer record (0 clears it); byte +2 goes through the pair table unless kept.
FEN_FUNC(StateMemberSet) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = fen::Ld32(r, Head(r, 0x0205BC90) + kHeadSlot);
    r[5] = r[1];
    if (r[0] == 0) {
        FEN_CYCLES(20);
        for (r[2] = 0; r[2] < kMemberSize; r[2] += 4) fen::St32(r, r[4] + r[2], 0);
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[1] = r[0];
    r[0] = r[4];
    FEN_CALL(RosterMemberFromTransfer);
    FEN_CYCLES(4);
    if (r[5] != 0) FEN_POP_RETURN(kR4 | kR5);
    r[0] = fen::Ld8(r, r[4] + kMemByte2);
    FEN_CALL(PairTableFirst);
    fen::St8(r, r[4] + kMemByte2, r[0]);
    FEN_POP_RETURN(kR4 | kR5);
}

// The slot's three extra halfwords, with byte 0 then set to 1.
FEN_FUNC(StateMemberExtraGet) {
    FEN_CYCLES(9);
    r[1] = fen::Ld32(r, Head(r, 0x0205BCC0) + kHeadSlot);
    for (r[2] = 0; r[2] < 6; r[2] += 2) fen::St16(r, r[0] + r[2], fen::Ld16(r, r[1] + kSlotExtra + r[2]));
    fen::St8(r, r[0], 1);
    FEN_RETURN_LR();
}

// Sets the slot's three extra halfwords (0 clears them).
FEN_FUNC(StateMemberExtraSet) {
    FEN_CYCLES(9);
    r[1] = fen::Ld32(r, Head(r, 0x0205BD10) + kHeadSlot);
    for (r[2] = 0; r[2] < 6; r[2] += 2)
        fen::St16(r, r[1] + kSlotExtra + r[2], r[0] == 0 ? 0 : fen::Ld16(r, r[0] + r[2]));
    FEN_RETURN_LR();
}

// Stores a constant into word +24 of a record and hands both to the routine of the pool word.
FEN_FUNC(StatePoolStoreJump) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, 0x0205C750);
    r[0] = fen::Ld32(r, 0x0205C754);
    fen::St32(r, r[0] + 24, r[1]);
    FEN_JUMP(fen::Ld32(r, 0x0205C758));
}
