// Status +0xD8 value 2, held by at most one entity of the third list: the
// others lose it, the holder is recorded, a party-side target ends the mode,
// and every live third-list entity reconsiders its plan.
#include "game/overlays/ov29/status/setter_steps.h"

using namespace setter_steps;

namespace {
constexpr u32 kD8Exclusive = 2, kD8ExclusiveLast = 3, kD8Taken = 2;
constexpr u32 kModeStateWordPool = 0x023160D0;
constexpr u32 kAlreadyTextPool = 0x023160CC, kRatePool = 0x023160D4, kSetTextPool = 0x023160D8;
constexpr u32 kBetweenFrameTag = 42;
constexpr u32 kMsD8Held = 0x3E38;
constexpr u32 kPlanReconsider = 6;
constexpr u32 kPlanHalves = 10, kPlanBytes = 2 * kPlanHalves;
constexpr u32 kSavedAll = kGuardedSaved | kR9 | kR10 | kR11;
} // namespace

// User r0 sets +0xD8 value 2 on target r1 with r2 in +0xDA; r3 shows the
// texts, the stacked byte only checks.
FEN_FUNC(SetStatusD8To2) {
    FEN_CYCLES(7);
    fen::Push(r, kSavedAll | kLr);
    r[fen::SP] -= kPlanBytes + 4;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_DO(Admit(f, r, 1));
    if (r[0] == 0) {
        r[fen::SP] += kPlanBytes + 4;
        FEN_POP_RETURN(kSavedAll);
    }
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(3);
    r[8] = fen::Ld32(r, r[5] + kEntData);
    if (fen::Ld8(r, r[8] + kDataByteD8) == kD8Exclusive) {
        if (r[7] != 0) FEN_DO(LogPair(f, r, kAlreadyTextPool));
        r[0] = 1;
        r[fen::SP] += kPlanBytes + 4;
        FEN_POP_RETURN(kSavedAll);
    }
    FEN_CYCLES(3);
    if (fen::InArg<u8>(r, f, 0) != 0) {
        r[0] = 1;
        r[fen::SP] += kPlanBytes + 4;
        FEN_POP_RETURN(kSavedAll);
    }
    // The other holders lose it, a frame after each.
    FEN_CYCLES(2);
    r[10] = fen::Ld32(r, kModeStateWordPool);
    for (r[9] = 0; r[9] < kThirdListSlots; r[9]++) {
        FEN_CYCLES(5);
        r[11] = fen::Ld32(r, fen::Ld32(r, r[10]) + kMsThirdListPtrs + 4 * r[9]);
        FEN_DO(Valid(f, r, r[11]));
        FEN_CYCLES(2);
        if (r[0] == 0 || r[11] == r[5]) continue;
        FEN_CYCLES(4);
        if (((fen::Ld8(r, fen::Ld32(r, r[11] + kEntData) + kDataByteD8) - kD8Exclusive) & 0xFF) > 1) continue;
        FEN_CYCLES(5);
        r[0] = r[4];
        r[1] = r[11];
        r[2] = 0;
        r[3] = r[7];
        FEN_CALL_NTH(ClearStatusD8, 1);
        r[0] = kBetweenFrameTag;
        FEN_CALL(ModeWaitFrame);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(PlayEffect33);
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[8] + kDataByteD8) != 0) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = kD8Taken;
        r[3] = r[7];
        FEN_CALL_NTH(ClearStatusD8, 2);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(StatusD8ThreeCleanup);
    FEN_CYCLES(6);
    fen::St8(r, r[8] + kDataByteD8, kD8Exclusive);
    fen::St8(r, r[8] + kDataD8Side, fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataSide));
    fen::St8(r, r[8] + kDataD8Cause, r[6]);
    FEN_DO(RollCounter(f, r, 8, kDataCounterDB, kRatePool));
    fen::St8(r, r[8] + kDataByteDC, 0);
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[8] + kDataSide) == 0) {
        r[0] = 0;
        FEN_CALL(PartyPanelsRefresh);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(PickEntityAnimation);
    r[1] = r[0];
    r[0] = r[5];
    FEN_CALL(StartEntityAnimation);
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, r[10]) + kMsD8Held, 1);
    if (r[7] != 0) FEN_DO(LogPair(f, r, kSetTextPool));
    FEN_DO(FollowUp(f, r));
    // Every live third-list entity reconsiders; a leader keeps its plan.
    for (r[9] = 0; r[9] < kThirdListSlots; r[9]++) {
        FEN_CYCLES(5);
        r[11] = fen::Ld32(r, fen::Ld32(r, r[10]) + kMsThirdListPtrs + 4 * r[9]);
        FEN_DO(Valid(f, r, r[11]));
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        FEN_CYCLES(6);
        r[6] = fen::Ld32(r, r[11] + kEntData);
        fen::St8(r, r[6] + kDataTravel, kPlanReconsider);
        fen::St32(r, r[6] + kDataPartner, 0);
        fen::St16(r, r[6] + kDataPartnerKey, 0);
        if (fen::Ld8(r, r[6] + kDataLeader) != 0) continue;
        for (u32 i = 0; i < kPlanHalves; i++) {
            FEN_CYCLES(3);
            fen::St16(r, r[fen::SP] + 4 + 2 * i, fen::Ld16(r, r[6] + kDataAction + 2 * i));
        }
        FEN_CYCLES(3);
        r[0] = r[11];
        r[1] = 1;
        FEN_CALL(EntityDecideMove);
        FEN_CYCLES(2);
        r[6] = fen::Ld32(r, r[11] + kEntData);
        for (u32 i = 0; i < kPlanHalves; i++) {
            FEN_CYCLES(3);
            fen::St16(r, r[6] + kDataAction + 2 * i, fen::Ld16(r, r[fen::SP] + 4 + 2 * i));
        }
    }
    FEN_DO(RefreshDone(f, r));
    r[fen::SP] += kPlanBytes + 4;
    FEN_POP_RETURN(kSavedAll);
}
