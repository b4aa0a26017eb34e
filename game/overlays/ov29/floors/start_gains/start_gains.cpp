// What the party's condition bits and +0x228 bits grant when a grid starts:
// a points gain, a rise of action counters, a notice with a counter value,
// and a hint that points the leader toward the anchor position.
#include "game/main/state/layout.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;
using gamestate::kInstCount;
using gamestate::kInstFlags;
using gamestate::kInstSize;
using gamestate::kUsed;

namespace {
constexpr u32 kGainAmountPool = 0x022FAD48, kRefillTextPool = 0x022FAC94, kNoticeOffsetPool = 0x022FAFCC,
              kNoticeTextPool = 0x022FAFD0, kHintTextPool = 0x022FAF04;
constexpr u32 kBitGain = 72, kBitRefill = 71, kConditionCounterStep = 55, kConditionNotice = 54, kConditionHint = 26;
constexpr u32 kCounterStepText = 0xC20, kNoticeWait = 120, kNoticeWaitKind = 10;
constexpr u32 kBandFirst = 217, kBandSpan = 10;
// Frame of PartyActionCounterStep: the candidate list, then the argument record.
constexpr u32 kFrameList = 0, kFrameArg = 8, kFrameBytes = 16;

inline u32 PartySlot(u32* r, u32 i) { return fen::Ld32(r, ModeState(r) + kMsEntityPtrTable + 4 * i); }
inline u32 Record(u32 data, u32 i) { return data + kDataObjects + kInstSize * i; }

// Direction 0..7 from the signs of (dx, dy); 0 when both are 0.
inline u32 DirectionOfSigns(s32 dx, s32 dy) {
    if (dx == 0) return dy < 0 ? 4 : 0;
    if (dx > 0) return dy > 0 ? 1 : dy == 0 ? 2 : 3;
    return dy < 0 ? 5 : dy == 0 ? 6 : 7;
}
} // namespace

// Party members with +0x228 bit 72 gain the amount of the pool word; r0 is
// handed on to the points change.
FEN_FUNC(PartyPointGainBit72) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[7] = r[0];
    r[6] = fen::Ld32(r, kGainAmountPool);
    for (r[5] = 0; r[5] < kPartySlots; r[5]++) {
        FEN_CYCLES(5);
        r[4] = PartySlot(r, r[5]);
        r[0] = r[4];
        FEN_CALL(EntityExists_at_022F7364);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[4];
        r[1] = kBitGain;
        FEN_CALL(EntityBit228Test_at_022FAC98);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        FEN_CYCLES(5);
        fen::OutArg(r, 0, r[7]);
        r[0] = r[4];
        r[1] = r[4];
        r[2] = r[6];
        r[3] = 0;
        FEN_CALL(AdjustEntityPoints);
    }
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Members with condition 55 get one random counter that is short raised by
// one; members with a counter below its full count and +0x228 bit 71 have all
// their counters raised. r0 non-zero keeps the log quiet.
FEN_FUNC(PartyActionCounterStep) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kFrameBytes;
    r[9] = r[0];
    for (r[5] = 0; r[5] < kPartySlots; r[5]++) {
        FEN_CYCLES(5);
        r[4] = PartySlot(r, r[5]);
        r[0] = r[4];
        FEN_CALL_NTH(EntityExists_at_022F7364, 1);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[4];
        r[1] = kConditionCounterStep;
        FEN_CALL(EntityHasConditionB);
        FEN_CYCLES(3);
        if (r[0] == 0) continue;
        r[6] = fen::Ld32(r, r[4] + kEntData);
        r[8] = 0; // candidates
        for (r[7] = 0; r[7] < kObjectEntries; r[7]++) {
            FEN_CYCLES(5);
            r[0] = Record(r[6], r[7]);
            if ((fen::Ld8(r, r[0] + kInstFlags) & kUsed) == 0) continue;
            FEN_CALL(DefInstCountS16);
            FEN_CYCLES(4);
            if (fen::Ld8(r, Record(r[6], r[7]) + kInstCount) == r[0]) continue;
            fen::St16(r, r[fen::SP] + kFrameList + 2 * r[8], r[7]);
            r[8]++;
        }
        FEN_CYCLES(2);
        if (r[8] == 0) continue;
        r[0] = r[8];
        FEN_CALL(StreamRandBelow);
        FEN_CYCLES(6);
        r[0] = Record(r[6], fen::Ld16(r, r[fen::SP] + kFrameList + 2 * r[0])) + kInstCount;
        fen::St8(r, r[0], fen::Ld8(r, r[0]) + 1);
        r[0] = r[4];
        FEN_CALL(EntityEffect4964);
        FEN_CYCLES(2);
        if (r[9] != 0) continue;
        r[0] = 0;
        r[1] = r[4];
        r[2] = 0;
        FEN_CALL_NTH(FormatEntityName, 1);
        r[0] = 1;
        r[1] = kConditionCounterStep;
        FEN_CALL(SetSecondWordCAC);
        r[0] = r[4];
        r[1] = kCounterStepText;
        FEN_CALL_NTH(LogMessageIfSeen, 1);
    }
    for (r[5] = 0; r[5] < kPartySlots; r[5]++) {
        FEN_CYCLES(5);
        r[4] = PartySlot(r, r[5]);
        r[0] = r[4];
        FEN_CALL_NTH(EntityExists_at_022F7364, 2);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[6] = fen::Ld32(r, r[4] + kEntData);
        for (r[7] = 0; r[7] < kObjectEntries; r[7]++) {
            FEN_CYCLES(4);
            r[0] = Record(r[6], r[7]);
            FEN_CALL(DefInstCount);
            FEN_CYCLES(3);
            if (static_cast<s32>(fen::Ld8(r, Record(r[6], r[7]) + kInstCount)) < static_cast<s32>(r[0])) break;
        }
        FEN_CYCLES(2);
        if (r[7] == kObjectEntries) continue;
        r[0] = r[4];
        r[1] = kBitRefill;
        FEN_CALL(EntityBit228Test_at_022FAC98);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = 0;
        r[1] = r[4];
        r[2] = 0;
        FEN_CALL_NTH(FormatEntityName, 2);
        // The record stays zero where the status check writes nothing.
        FEN_CYCLES(4);
        fen::St32(r, r[fen::SP] + kFrameArg, 0);
        fen::St32(r, r[fen::SP] + kFrameArg + 4, 0);
        r[0] = r[4];
        r[1] = kBitRefill;
        r[2] = r[fen::SP] + kFrameArg;
        FEN_CALL(StatusCheck5E);
        r[0] = 1;
        r[1] = r[fen::SP] + kFrameArg;
        FEN_CALL(ShowMessageArg);
        FEN_CYCLES(2);
        if (r[9] == 0) {
            r[0] = r[4];
            r[1] = fen::Ld32(r, kRefillTextPool);
            FEN_CALL_NTH(LogMessageIfSeen, 2);
        }
        r[0] = r[4];
        r[1] = r[4];
        r[2] = 1;
        r[3] = r[9];
        FEN_CALL(RefillDefInstCounts);
    }
    FEN_CYCLES(2);
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// With a party member of condition 54 and a positive counter, names the
// counter and waits; r0 non-zero shows nothing.
FEN_FUNC(PartyCondition54Notice) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    FEN_CALL(GridKindDispatch);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5);
    r[0] = kConditionNotice;
    FEN_CALL(FindPartyEntityWithCondition);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(5);
    r[4] = r[0];
    r[1] = fen::LdS16(r, ModeState(r) + fen::Ld32(r, kNoticeOffsetPool));
    if (static_cast<s32>(r[1]) <= 0 || r[5] != 0) FEN_POP_RETURN(kR4 | kR5);
    r[0] = 0;
    FEN_CALL(SetSecondWordCC0);
    r[0] = r[4];
    r[1] = fen::Ld32(r, kNoticeTextPool);
    FEN_CALL(LogMessageIfSeen);
    r[0] = kNoticeWait;
    r[1] = kNoticeWaitKind;
    FEN_CALL(ModeWaitFrames);
    FEN_POP_RETURN(kR4 | kR5);
}

// With an anchor position and a party member of condition 26 in play, plays
// the directional effect at the leader toward the anchor; r0 non-zero only
// keeps the log quiet.
FEN_FUNC(PartyDirectionHint) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[6] = r[0];
    r[0] = ModeState(r);
    if (fen::LdS16(r, r[0] + kMsAnchorX) == ~0u && fen::LdS16(r, r[0] + kMsAnchorY) == ~0u) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    for (r[5] = 0; r[5] < kPartySlots; r[5]++) {
        FEN_CYCLES(5);
        r[4] = PartySlot(r, r[5]);
        r[0] = r[4];
        FEN_CALL(EntityExists_at_022F7364);
        FEN_CYCLES(4);
        if (r[0] == 0 || fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataStatus) - kBandFirst <= kBandSpan) continue;
        r[0] = r[4];
        r[1] = kConditionHint;
        FEN_CALL(EntityHasConditionB);
        FEN_CYCLES(2);
        if (r[0] != 0) break;
    }
    FEN_CYCLES(2);
    if (r[5] == kPartySlots) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CALL(ModeGridModeCheck);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    if (r[6] == 0) {
        r[0] = r[4];
        r[1] = fen::Ld32(r, kHintTextPool);
        FEN_CALL(LogMessageIfSeen);
    }
    FEN_CALL(GetPartyLeader);
    r[4] = r[0];
    r[0] = r[fen::SP];
    r[1] = r[fen::SP] + 2;
    FEN_CALL(GetKeyPos1);
    FEN_CYCLES(12);
    r[0] = fen::LdS16(r, r[fen::SP]) - fen::LdS16(r, r[4] + kEntTileX);
    r[2] = fen::LdS16(r, r[fen::SP] + 2) - fen::LdS16(r, r[4] + kEntTileY);
    r[1] = DirectionOfSigns(static_cast<s32>(r[0]), static_cast<s32>(r[2]));
    r[0] = r[4];
    FEN_CALL(EntityDirectedEffect634);
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
