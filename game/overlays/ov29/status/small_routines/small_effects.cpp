// Small effect routines: an effect record on every entity of the other side
// that the actor sees, the +0x114 stacking entries on an entity itself or on
// a target with condition 112, and status +0x104 value 2.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kOpposingAmountPool = 0x0231B310, kOpposingValuePool = 0x0231B314;
constexpr u32 kOpposingArgSlot = 2, kOpposingArgValue = 0x69, kOpposingKind = 24;
// The local list: 20 entity words.
constexpr u32 kListBytes = 4 * kThirdListSlots;

constexpr u32 kSelfText = 0x0231B0A0, kSelfArgSlot = 2, kSelfArgValue = 102;
constexpr u32 kStackKindArg = 0, kStackMessages = 1;

constexpr u32 kStatus104Value = 2, kStatus104SecondPool = 0x0231B360;
constexpr u32 kCondition112 = 112;
} // namespace

// Actor r0's effect record on each entity of the other side in the third
// list that it sees and whose +0xBD status allows it.
FEN_FUNC(EffectOnOpposingEntities) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kListBytes;
    r[4] = r[0];
    r[5] = fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataSide) == 0 ? 1 : 0;
    r[6] = 0; // the list's count
    for (r[7] = 0; r[7] < kThirdListSlots; r[7]++) {
        FEN_CYCLES(6);
        r[8] = fen::Ld32(r, ModeState(r) + kMsThirdListPtrs + 4 * r[7]);
        r[0] = r[8];
        FEN_CALL_NTH(EntityIsKind1_at_0231B318, 1);
        FEN_CYCLES(4);
        if (r[0] == 0) continue;
        const u32 sideZero = fen::Ld8(r, fen::Ld32(r, r[8] + kEntData) + kDataSide) == 0 ? 1 : 0;
        if (sideZero == r[5]) continue;
        fen::St32(r, r[fen::SP] + 4 * (r[6] & 0xFFFF), r[8]);
        r[6] = static_cast<u32>(static_cast<s32>(static_cast<s16>(r[6] + 1)));
    }
    FEN_CYCLES(3);
    r[0] = kOpposingArgSlot;
    r[1] = kOpposingArgValue;
    FEN_CALL(SetSecondWordCAC);
    FEN_CYCLES(4);
    r[7] = fen::LdS16(r, fen::Ld32(r, kOpposingAmountPool));
    r[9] = fen::Ld32(r, kOpposingValuePool);
    for (r[5] = 0; static_cast<s32>(r[5]) < static_cast<s32>(r[6]); r[5]++) {
        FEN_CYCLES(4);
        r[8] = fen::Ld32(r, r[fen::SP] + 4 * r[5]);
        if (r[8] == 0) continue;
        r[0] = r[8];
        FEN_CALL_NTH(EntityIsKind1_at_0231B318, 2);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[4];
        r[1] = r[8];
        FEN_CALL(EntityCanSeeEntityPlain);
        FEN_CYCLES(3);
        if (r[0] == 0 || r[8] == r[4]) continue;
        r[0] = r[8];
        FEN_CALL(EntityStatusBDIs);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        FEN_CYCLES(5);
        r[0] = r[8];
        r[1] = r[7];
        r[2] = kOpposingKind;
        r[3] = r[9];
        FEN_CALL(BuildEffectRecord);
        r[0] = r[8];
        FEN_CALL(EntityExists_at_0231B194);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[4];
        r[1] = r[8];
        FEN_CALL(ClearSpecialC4BDStatus);
    }
    FEN_CYCLES(2);
    r[fen::SP] += kListBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// A stacking entry on entity r0 itself, after its message.
FEN_FUNC(LogThenStackStatusSelf) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    fen::OutArg(r, 0, kSelfArgValue);
    r[1] = 0;
    r[2] = fen::Ld32(r, kSelfText);
    r[3] = kSelfArgSlot;
    FEN_CALL(LogMessageIfSeenArg);
    FEN_CYCLES(5);
    r[0] = r[4];
    r[1] = r[4];
    r[2] = kStackKindArg;
    r[3] = kStackMessages;
    FEN_CALL(StatusSetterForward);
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Status +0x104 value 2 on entity r0 with its second byte from a global.
FEN_FUNC(SetStatus104To2) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(EntityEffect60E4);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, r[4] + kEntData);
    fen::St8(r, r[1] + kDataByte104, kStatus104Value);
    fen::St8(r, r[1] + kDataByte105, fen::Ld16(r, fen::Ld32(r, kStatus104SecondPool)));
    FEN_POP_RETURN(kR4);
}

// A stacking entry on target r1 for user r0 when the target has condition 112.
FEN_FUNC(StackStatusIfCondition112) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[5];
    r[1] = kCondition112;
    FEN_CALL(EntityHasCondition);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = kStackKindArg;
        r[3] = kStackMessages;
        FEN_CALL(StatusSetterForward);
    }
    FEN_POP_RETURN(kR4 | kR5);
}
