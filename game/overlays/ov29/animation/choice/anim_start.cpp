// Starting an entity's animation at once with a random phase, and the sweeps
// over the third list and the party slots that restart, pose or test their
// entities.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kSequenceIndexPool = 0x02304950;
constexpr u32 kSpecialSequence = 2;

// Every existing entity of the third list restarted in the animation its
// statuses ask for (the two sweeps at 0x023047DC and 0x02304954).
fen::Flow RestartThirdList(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    for (r[4] = 0; r[4] < kThirdListSlots; r[4]++) {
        FEN_CYCLES(5);
        r[5] = fen::Ld32(r, ModeState(r) + kMsThirdListPtrs + 4 * r[4]);
        r[0] = r[5];
        FEN_CALL(EntityExists_at_023047B8);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[5];
        FEN_CALL(PickEntityAnimation);
        FEN_CYCLES(2);
        r[1] = r[0];
        r[0] = r[5];
        FEN_CALL(StartEntityAnimation);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
} // namespace

// Entity r0 in animation r1 (a byte) from its first frame: requested and
// running ids and directions agree, so the display update sees nothing
// pending; the sequence is the mode's fixed one for special entities.
FEN_FUNC(StartEntityAnimation) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kEntData);
    r[1] &= 0xFF;
    fen::St8(r, r[4] + kEntAnimStep, 0);
    fen::St8(r, r[4] + kEntAnim, r[1]);
    fen::St8(r, r[4] + kEntAnimRequest, r[1]);
    r[2] = fen::Ld8(r, r[5] + kDataDirection);
    fen::St8(r, r[4] + kEntFacing, r[2]);
    fen::St8(r, r[4] + kEntFacingRequest, r[2]);
    fen::St8(r, r[4] + kEntAnimFlag, 0);
    r[6] = ModeState(r);
    const bool special = fen::Ld8(r, r[5] + kDataByteD8) == kSpecialSequence ||
                         (fen::Ld8(r, r[6] + kMsRestoreByte1A245) != 0 && fen::Ld32(r, r[6] + kMsFollowed) != r[4]);
    if (special) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, kSequenceIndexPool);
        FEN_CALL(ModeTable16B);
        FEN_CYCLES(2);
        r[1] = r[0];
    } else {
        FEN_CYCLES(2);
        r[1] = fen::LdS16(r, r[4] + kEntGfxResource);
    }
    r[0] = r[4] + kEntObject;
    FEN_CALL(AnimObjSetSequence);
    FEN_CALL(Rand16Next);
    FEN_CYCLES(12);
    fen::OutArg(r, 0, fen::Ld8(r, r[4] + kEntAllocIndex));
    fen::OutArg(r, 1, r[0] & 3);
    fen::OutArg(r, 2, 0);
    fen::OutArg(r, 3, 0);
    r[0] = r[4] + kEntObject;
    r[1] = fen::Ld8(r, r[4] + kEntAnimRequest);
    r[2] = fen::Ld8(r, r[4] + kEntFacingRequest);
    r[3] = fen::LdS16(r, r[4] + kEntFirstUnit);
    FEN_CALL(ObjRecSetupAndStart);
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kEntAnimState, 0);
    if (fen::Ld8(r, r[5] + kDataSide) == 0) FEN_CALL(ModeResetViaOv10);
    FEN_CYCLES(2);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(RestartSlotAnimations) { return RestartThirdList(f, r); }
FEN_ALSO_AT(RestartSlotAnimations, 0x02304954, 29, 0);

// Counts down each third-list entity's turn counter; every even value left
// poses the entity in animation 0 one direction step before its own.
FEN_FUNC(StepTurnCounters) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    for (r[4] = 0; r[4] < kThirdListSlots; r[4]++) {
        FEN_CYCLES(5);
        r[5] = fen::Ld32(r, ModeState(r) + kMsThirdListPtrs + 4 * r[4]);
        r[0] = r[5];
        FEN_CALL(EntityExists_at_023047B8);
        FEN_CYCLES(4);
        if (r[0] == 0) continue;
        r[6] = fen::Ld32(r, r[5] + kEntData);
        r[0] = fen::Ld8(r, r[6] + kDataTurnCounter);
        if (r[0] == 0) continue;
        FEN_CYCLES(3);
        r[0] = (r[0] - 1) & 0xFF;
        fen::St8(r, r[6] + kDataTurnCounter, r[0]);
        if ((r[0] & 1) != 0) continue;
        FEN_CYCLES(4);
        r[2] = (fen::Ld8(r, r[6] + kDataDirection) - 1) & 7;
        r[1] = 0;
        r[0] = r[5];
        FEN_CALL(SetEntityAnimDirect);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// r0 = 1 when party-side entity r0 passes the mode's area test toward one of
// the other party slots, tried in order; else 0.
FEN_FUNC(PartyMemberAreaTest) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    if (fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataSide) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    for (r[5] = 0; r[5] < kPartySlots; r[5]++) {
        FEN_CYCLES(5);
        r[6] = fen::Ld32(r, ModeState(r) + kMsEntityPtrTable + 4 * r[5]);
        r[0] = r[6];
        FEN_CALL(EntityExists_at_023000E4);
        FEN_CYCLES(3);
        if (r[0] == 0 || r[6] == r[4]) continue;
        r[0] = r[4];
        r[1] = r[6];
        FEN_CALL(EntityCanSeeEntity);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
