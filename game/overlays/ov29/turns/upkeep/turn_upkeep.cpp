// Settling an entity after its turn: the area code's view refresh and drains
// of the two-part value, and the pending tile's consequences by the terrain
// code under the entity.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kCode2TablePool = 0x022F9E8C; // byte table indexed by ModeState +0x40D4
constexpr u32 kExemptKindPool = 0x022F9E90;
constexpr u32 kDrainAmountPool = 0x022F9E94; // address of a two-part value
constexpr u32 kFirstWarningPool = 0x022F9E98, kSecondWarningPool = 0x022F9E9C;
constexpr u32 kConditionUnaffected = 111;
constexpr u32 kViewAreaA = 24, kViewAreaB = 14;
constexpr u32 kDrainAreaA = 17, kDrainAreaB = 50, kEmptyArea = 34;
constexpr u32 kAreaDrain = 10;
constexpr u32 kMobilityExempt = 4, kKindExemptB = 146;
constexpr u32 kFirstWarningBelow = 20, kSecondWarningBelow = 10;
constexpr u32 kTerrainMask = 3;

// The two-part value at d +0x146 as one word (whole part low).
u32 TwoPart(u32* r, u32 d) { return fen::Ld16(r, d + kDataHalf146) | fen::Ld16(r, d + kDataHalf148) << 16; }
void SetTwoPart(u32* r, u32 d, u32 v) {
    fen::St16(r, d + kDataHalf146, v);
    fen::St16(r, d + kDataHalf148, v >> 16);
}
} // namespace

// Area-code upkeep of entity r0 after its turn.
FEN_FUNC(EntityTurnUpkeep) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kEntData);
    r[1] = kConditionUnaffected;
    FEN_CALL(EntityHasCondition);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        if (fen::Ld8(r, r[5] + kDataLeader) != 0) {
            FEN_CYCLES(6);
            const u32 now = fen::LdS16(r, r[5] + kDataHeldItem + kGameRecId),
                      done = fen::LdS16(r, r[5] + kDataAreaHandled);
            if (now != done && (now == kViewAreaA || done == kViewAreaA || now == kViewAreaB || done == kViewAreaB)) {
                FEN_CYCLES(2);
                r[0] = 1;
                FEN_CALL(UpdateViewDisplay);
                FEN_CALL(RedrawGridArea);
            }
        } else {
            FEN_CYCLES(3);
            r[0] = r[4];
            r[1] = kDrainAreaA;
            FEN_CALL_NTH(EntityFlags62, 1);
            FEN_CYCLES(2);
            if (r[0] == 0) {
                r[0] = r[4];
                r[1] = kDrainAreaB;
                FEN_CALL_NTH(EntityFlags62, 2);
            }
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = kAreaDrain;
                FEN_CALL(Num1000FromShort);
                FEN_CYCLES(3);
                r[1] = r[0];
                r[0] = TwoPart(r, r[5]);
                FEN_CALL(Num1000Sub);
                FEN_CYCLES(3);
                SetTwoPart(r, r[5], r[0]);
            } else {
                r[0] = r[4];
                r[1] = kEmptyArea;
                FEN_CALL_NTH(EntityFlags62, 3);
                FEN_CYCLES(3);
                if (r[0] != 0) SetTwoPart(r, r[5], 0);
            }
            FEN_CYCLES(3);
            if (fen::Ld8(r, ModeState(r) + kMsByte78D) != 0) {
                r[0] = r[4];
                r[1] = 0;
                FEN_CALL(RefreshStatusMask);
            }
        }
    }
    FEN_CYCLES(4);
    if (fen::LdS16(r, r[5] + kDataHeldItem + kGameRecId) != fen::LdS16(r, r[5] + kDataAreaHandled))
        FEN_CALL(ReleaseSpecialBDNearParty);
    FEN_CYCLES(5);
    fen::St16(r, r[5] + kDataAreaHandled,
              (fen::Ld8(r, r[5] + kDataHeldItem + kGameRecFlags) & 1) != 0
                  ? fen::Ld16(r, r[5] + kDataHeldItem + kGameRecId)
                  : 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The pending tile of entity r0, handled once by the terrain code under it.
FEN_FUNC(EntityStatusC4Event) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    FEN_CALL(EntityExists_at_022F7364);
    FEN_CYCLES(4);
    if (r[0] == 0) goto done;
    r[5] = fen::Ld32(r, r[4] + kEntData);
    if (fen::Ld8(r, r[5] + kDataPendingTile) == 0) goto done;
    r[0] = r[4];
    FEN_CALL(CallWithEntityXY);
    FEN_CYCLES(4);
    r[6] = fen::Ld16(r, r[0]) & kTerrainMask;
    if (r[6] == 2) {
        FEN_CYCLES(5);
        r[0] = fen::Ld8(r, fen::Ld32(r, kCode2TablePool) + fen::LdS16(r, ModeState(r) + kMsLayoutId));
        if (r[0] == 1) {
            FEN_CYCLES(2);
            if (fen::Ld8(r, r[5] + kDataStatusC4) == 1) {
                r[0] = r[4];
                r[1] = r[4];
                r[2] = 1;
                FEN_CALL(ClearStatusC4);
            }
            FEN_CYCLES(3);
            r[0] = fen::LdS16(r, r[5] + kDataId);
            FEN_CALL(KindDefByte22);
            FEN_CYCLES(5);
            r[1] = fen::LdS16(r, r[5] + kDataId);
            if (r[0] != kMobilityExempt && r[1] != fen::Ld32(r, kExemptKindPool) && r[1] != kKindExemptB &&
                fen::Ld8(r, r[5] + kDataStatusBF) != 1) {
                FEN_CYCLES(6);
                fen::OutArg(r, 0, 0);
                r[0] = r[4];
                r[1] = r[4];
                r[2] = 1;
                r[3] = 0;
                FEN_CALL(SetStatusBF_B);
            }
        } else if (fen::Ld8(r, r[5] + kDataStatusBF) == 1) {
            FEN_CYCLES(3);
            r[0] = r[4];
            r[1] = r[4];
            FEN_CALL(ClearStatusBF);
        }
    } else if (r[6] == 0 && fen::Ld8(r, r[5] + kDataLeader) != 0) {
        // The leader on a code-0 tile: the value drains, with a warning when
        // it falls below 20 or below 10.
        FEN_CYCLES(5);
        r[7] = TwoPart(r, r[5]);
        r[1] = fen::Ld32(r, fen::Ld32(r, kDrainAmountPool));
        r[0] = r[7];
        FEN_CALL(Num1000Sub);
        FEN_CYCLES(3);
        r[8] = r[0];
        SetTwoPart(r, r[5], r[8]);
        r[6] = 0;
        r[0] = r[7];
        FEN_CALL_NTH(Num1000Ceil, 1);
        FEN_CYCLES(2);
        if (static_cast<s32>(r[0]) >= static_cast<s32>(kFirstWarningBelow)) {
            r[0] = r[8];
            FEN_CALL_NTH(Num1000Ceil, 2);
            FEN_CYCLES(2);
            if (static_cast<s32>(r[0]) < static_cast<s32>(kFirstWarningBelow)) r[6] = fen::Ld32(r, kFirstWarningPool);
        }
        FEN_CYCLES(2);
        r[0] = r[7];
        FEN_CALL_NTH(Num1000Ceil, 3);
        FEN_CYCLES(2);
        if (static_cast<s32>(r[0]) >= static_cast<s32>(kSecondWarningBelow)) {
            r[0] = r[8];
            FEN_CALL_NTH(Num1000Ceil, 4);
            FEN_CYCLES(2);
            if (static_cast<s32>(r[0]) < static_cast<s32>(kSecondWarningBelow))
                r[6] = fen::Ld32(r, kSecondWarningPool);
        }
        FEN_CYCLES(2);
        if (r[6] != 0) {
            r[0] = r[4];
            r[1] = r[6];
            FEN_CALL(LogMessageIfSeen);
        }
    }
    FEN_CYCLES(2);
    fen::St8(r, r[5] + kDataPendingTile, 0);
done:
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
