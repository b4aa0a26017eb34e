// The leader's area watch: after each placement, move or action of the party
// leader it records whether the leader stands in the marked area and, while
// a watcher of the leader's group is about and an arrangement is open,
// greets the leader on entering and settles with the party on leaving.
#include "game/declarations/hooks.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kEnteringMessagePool = 0x022F6700, kLeavingMessagePool = 0x022F6708;
constexpr u32 kTileMarkedArea = 0x20, kTileClass = 7, kNoEntityTile = 255;
constexpr u32 kRoleWatcher = 1;
constexpr u32 kWarpMode = 3;
// Frame: the message-box record at SP, the candidate position at SP + 16.
constexpr u32 kRecord = 0, kCandidate = 16, kWatchFrame = 24;
} // namespace

// The first second-list watcher of r0's group that may act.
FEN_FUNC(FindSecondListMatch) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    FEN_CALL_NTH(EntityExists_at_022F62A8, 1);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    for (r[5] = 0; static_cast<s32>(r[5]) < static_cast<s32>(kSecondListSlots); r[5] = fen::Sext16(r[5] + 1)) {
        FEN_CYCLES(5);
        r[4] = fen::Ld32(r, ModeState(r) + kMsSecondListPtrs + fen::Lsl(r[5], 2));
        r[0] = r[4];
        FEN_CALL_NTH(EntityExists_at_022F62A8, 2);
        FEN_CYCLES(4);
        if (r[0] == 0 || fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataKeep) != kRoleWatcher) continue;
        r[0] = r[4];
        FEN_CALL(EntityStatusBDTest);
        FEN_CYCLES(5);
        if (r[0] == 0 || fen::Ld8(r, r[4] + kEntArea) != fen::Ld8(r, r[6] + kEntArea)) continue;
        r[0] = r[4];
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Something is owed: +0x7C4 above +0x7BC, or an offer +0x7C0 open.
FEN_FUNC(AreaCountersPending) {
    FEN_CYCLES(7);
    r[1] = ModeState(r);
    r[0] = fen::Ld32(r, r[1] + kMsWord7C4) - fen::Ld32(r, r[1] + kMsWord7BC);
    if (static_cast<s32>(r[0]) > 0) {
        r[0] = 1;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[1] + kMsWord7C0) != 0 ? 1 : 0;
    FEN_RETURN_LR();
}

FEN_FUNC(LeaderEventSequence) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kWatchFrame;
    r[11] = r[0]; // force
    FEN_CALL(CheckLeaderStateChange);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[fen::SP] += kWatchFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CALL(GetPartyLeader);
    FEN_CYCLES(4);
    r[4] = r[0];                                    // L
    r[10] = fen::Ld8(r, ModeState(r) + kMsByte7C8); // old
    FEN_CALL(CallWithEntityXY);
    FEN_CYCLES(8);
    r[9] = (fen::Ld16(r, r[0]) & kTileMarkedArea) != 0 ? 1 : 0; // on
    r[1] = ModeState(r);
    fen::St8(r, r[1] + kMsByte7C8, r[9]);
    fen::St8(r, r[1] + kMsByte7C9, r[9]);
    const auto leave = [&]() { r[fen::SP] += kWatchFrame; };
    if (fen::Ld8(r, r[1] + kMsExtraFloorEnd) != 0 || fen::Ld32(r, r[1] + kMsWord7C4) == 0) {
        leave();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(4);
    if (fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataHidden) == 1) {
        if (fen::Ld8(r, ModeState(r) + kMsByte7C9) != 0) {
            r[0] = 0;
            FEN_CALL(WaitEffectsDone);
        }
        FEN_CYCLES(5);
        fen::St8(r, ModeState(r) + kMsByte7C8, 0);
        fen::St8(r, ModeState(r) + kMsByte7C9, 0);
        leave();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    // Is a watcher of the leader's group about? All sixteen are asked.
    r[8] = 0; // seen
    for (r[5] = 0; static_cast<s32>(r[5]) < static_cast<s32>(kSecondListSlots); r[5]++) {
        FEN_CYCLES(5);
        r[6] = fen::Ld32(r, ModeState(r) + kMsSecondListPtrs + fen::Lsl(r[5], 2));
        r[0] = r[6];
        FEN_CALL_NTH(EntityExists_at_022F62A8, 1);
        FEN_CYCLES(4);
        if (r[0] == 0 || fen::Ld8(r, fen::Ld32(r, r[6] + kEntData) + kDataKeep) != kRoleWatcher) continue;
        r[0] = r[6];
        FEN_CALL_NTH(EntityStatusBDTest, 1);
        FEN_CYCLES(4);
        if (r[0] != 0 && fen::Ld8(r, r[6] + kEntArea) == fen::Ld8(r, r[4] + kEntArea)) r[8] = 1;
    }
    FEN_CALL(ChooseIdByEvenTest);
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = r[fen::SP] + kRecord;
    r[2] = 0;
    FEN_CALL(InitRec16Default);
    FEN_CYCLES(3);
    if (r[10] == 0 && r[9] == 1) {
        // Entering: the watcher turns to the leader and greets.
        if (r[8] == 0) {
            leave();
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
        r[0] = r[4];
        FEN_CALL_NTH(FindSecondListMatch, 1);
        FEN_CYCLES(2);
        r[5] = r[0];
        if (r[5] != 0) {
            FEN_CYCLES(3);
            r[0] = r[5] + kEntTileX;
            r[1] = r[4] + kEntTileX;
            FEN_CALL_NTH(DirectionBetween, 1);
            FEN_CYCLES(2);
            r[1] = r[0];
            r[0] = r[5];
            FEN_CALL_NTH(SetEntityAnimation, 1);
        }
        FEN_CYCLES(4);
        r[0] = r[fen::SP] + kRecord;
        r[1] = fen::Ld32(r, kEnteringMessagePool);
        r[2] = 1;
        FEN_CALL_NTH(OpenMessageBoxA, 1);
        leave();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(3);
    if (r[9] == 1 || (r[10] != 1 && r[11] == 0)) {
        leave();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    // Leaving. r7: found, r6: pending, r5: the watcher.
    r[7] = 0;
    r[6] = 0;
    r[5] = 0;
    FEN_CALL(AreaCountersPending);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[6] = 1;
        for (u32 i = 0; i < kSecondListSlots; i++) {
            FEN_CYCLES(5);
            const u32 c = fen::Ld32(r, ModeState(r) + kMsSecondListPtrs + 4 * i);
            r[0] = c;
            FEN_CALL_NTH(EntityExists_at_022F62A8, 2);
            FEN_CYCLES(4);
            if (r[0] == 0 || fen::Ld8(r, fen::Ld32(r, c + kEntData) + kDataKeep) != kRoleWatcher) continue;
            r[0] = c;
            FEN_CALL_NTH(EntityStatusBDTest, 2);
            FEN_CYCLES(4);
            if (r[0] != 0 && fen::Ld8(r, c + kEntArea) == fen::Ld8(r, r[4] + kEntArea)) {
                r[5] = c;
                break;
            }
        }
    }
    FEN_CYCLES(2);
    if (r[5] != 0) {
        r[7] = 1;
        FEN_CYCLES(4);
        r[0] = fen::LdS16(r, r[4] + kEntTileX) - fen::LdS16(r, r[5] + kEntTileX);
        FEN_CALL_NTH(IntAbs, 1);
        FEN_CYCLES(2);
        bool beside = static_cast<s32>(r[0]) <= 1;
        if (beside) {
            FEN_CYCLES(4);
            r[0] = fen::LdS16(r, r[4] + kEntTileY) - fen::LdS16(r, r[5] + kEntTileY);
            FEN_CALL_NTH(IntAbs, 2);
            FEN_CYCLES(2);
            beside = static_cast<s32>(r[0]) <= 1;
        }
        if (!beside) {
            // The watcher comes to the first free neighbour of the leader (or its tile).
            bool placed = false;
            for (s32 dx = -1; dx <= 1 && !placed; dx++) {
                for (s32 dy = -1; dy <= 1; dy++) {
                    FEN_CYCLES(10);
                    const u32 at = r[fen::SP] + kCandidate;
                    fen::St16(r, at, fen::LdS16(r, r[4] + kEntTileX) + static_cast<u32>(dx));
                    fen::St16(r, at + 2, fen::LdS16(r, r[4] + kEntTileY) + static_cast<u32>(dy));
                    r[0] = fen::LdS16(r, at);
                    r[1] = fen::LdS16(r, at + 2);
                    FEN_CALL(GetTilePtr);
                    FEN_CYCLES(3);
                    if (fen::Ld8(r, r[0] + kTileClass) == kNoEntityTile) continue;
                    r[0] = r[5];
                    r[1] = r[fen::SP] + kCandidate;
                    FEN_CALL(NeighbourTileTestE);
                    FEN_CYCLES(2);
                    if (r[0] != 0) continue;
                    r[0] = r[4];
                    r[1] = r[5];
                    r[2] = kWarpMode;
                    r[3] = r[fen::SP] + kCandidate;
                    FEN_CALL(WarpEntityToRandomTile);
                    placed = true;
                    break;
                }
            }
        }
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL_NTH(EntityStatusBDTest, 3);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = r[4] + kEntTileX;
            r[1] = r[5] + kEntTileX;
            FEN_CALL_NTH(DirectionBetween, 2);
            FEN_CYCLES(2);
            r[1] = r[0];
            r[0] = r[4];
            FEN_CALL(SetEntityAnimAndDirection);
        } else {
            r[7] = 0;
        }
        FEN_CYCLES(3);
        r[0] = r[5] + kEntTileX;
        r[1] = r[4] + kEntTileX;
        FEN_CALL_NTH(DirectionBetween, 3);
        FEN_CYCLES(2);
        r[1] = r[0];
        r[0] = r[5];
        FEN_CALL_NTH(SetEntityAnimation, 2);
    }
    FEN_CYCLES(3);
    if (r[6] == 1 && (r[7] == 0 || r[8] == 0)) {
        // Nobody to settle with: an unpaid difference closes the arrangement.
        FEN_CYCLES(5);
        r[1] = ModeState(r);
        if (static_cast<s32>(fen::Ld32(r, r[1] + kMsWord7C4)) > static_cast<s32>(fen::Ld32(r, r[1] + kMsWord7BC)))
            FEN_CALL_NTH(AreaSettlementCancel, 1);
        leave();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    r[0] = r[7];
    FEN_CALL(AreaOfferSequence);
    FEN_CYCLES(1);
    r[0] = r[7];
    FEN_CALL(AreaPaymentSequence);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CALL_NTH(AreaSettlementCancel, 2);
        leave();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(3);
    if (r[10] == 1 && r[8] == 1) {
        r[0] = r[4];
        FEN_CALL_NTH(FindSecondListMatch, 2);
        FEN_CYCLES(2);
        r[5] = r[0];
        if (r[5] != 0) {
            FEN_CYCLES(3);
            r[0] = r[5] + kEntTileX;
            r[1] = r[4] + kEntTileX;
            FEN_CALL_NTH(DirectionBetween, 4);
            FEN_CYCLES(2);
            r[1] = r[0];
            r[0] = r[5];
            FEN_CALL_NTH(SetEntityAnimation, 3);
        }
        FEN_CYCLES(4);
        r[0] = r[fen::SP] + kRecord;
        r[1] = fen::Ld32(r, kLeavingMessagePool);
        r[2] = 1;
        FEN_CALL_NTH(OpenMessageBoxA, 2);
    }
    leave();
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
