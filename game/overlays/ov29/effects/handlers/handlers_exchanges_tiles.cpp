// Effect handlers without the shared hit: stage and factor fields exchanged
// between user and target with one message, a status or a lowered stage
// behind a condition of the target that some users get past, the target's
// +0xD5 statuses ended with a stage lowered and the action tile's event, and
// a tile object put down on the user's tile; with the condition test they use.
#include "game/overlays/ov29/effects/handler_frame.h"

using namespace ov29effects;

namespace {
constexpr u32 kExemptFlag = 1;

// The exchange family: the swap routines in order, then one message.
enum class Swap : u8 { kNone, kHalfwords24, kWords34, kHalfwords28, kWords3C, kHalfwords2C };
struct Exchange {
    Swap swaps[5];
    u32 textPool;
};
constexpr Exchange k448{{Swap::kHalfwords28, Swap::kWords3C}, 0x0232D3D4};
constexpr Exchange k506{{Swap::kHalfwords24, Swap::kWords34, Swap::kHalfwords28, Swap::kWords3C, Swap::kHalfwords2C},
                        0x0232DFC4};
constexpr Exchange kE084{{Swap::kHalfwords24, Swap::kWords34}, 0x0232E0E0};

// Id 504.
constexpr u32 kGuardCondition504 = 0x2A, kGuardedTextPool504 = 0x0232DE1C;
// The handler at 0x0232E560.
constexpr u32 kGuardConditionE560 = 0x29, kStagePoolE560 = 0x0232E61C, kRefusedTextPoolE560 = 0x0232E620;
constexpr u32 kLoweredByE560 = 2;
// Id 456.
constexpr u32 kEndedTextPool456 = 0x0232D550, kStagePool456 = 0x0232D554, kEventValuePool456 = 0x0232D558,
              kModeStatePool456 = 0x0232D55C;
constexpr u32 kEventTile456 = 6;
// Ids 480 and 496: the tile object put down.
struct TileObject {
    u32 kind, flag, textPool;
};
constexpr TileObject k480{20, 0, 0x0232D978}, k496{21, 1, 0x0232DCD0};
constexpr u32 kObjectPartySide = 1, kObjectOtherSide = 2;

fen::Flow RunSwap(fen::Frame& f, u32* r, Swap swap) {
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = 0;
    switch (swap) {
    case Swap::kNone: break;
    case Swap::kHalfwords24: FEN_CALL(SwapDataHalfwords24); break;
    case Swap::kWords34: FEN_CALL(SwapDataWords34); break;
    case Swap::kHalfwords28: FEN_CALL(SwapDataHalfwords28); break;
    case Swap::kWords3C: FEN_CALL(SwapDataWords3C); break;
    case Swap::kHalfwords2C: FEN_CALL(SwapDataHalfwords2C); break;
    }
    return fen::Flow::Next;
}

fen::Flow ExchangeFields(fen::Frame& f, u32* r, const Exchange& x) {
    Enter(r, 0);
    for (Swap swap : x.swaps)
        if (swap != Swap::kNone) FEN_DO(RunSwap(f, r, swap));
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL_NTH(FormatEntityName, 1);
    FEN_CYCLES(3);
    r[0] = 1;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL_NTH(FormatEntityName, 2);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::Ld32(r, x.textPool);
    FEN_CALL(LogMessageIfSeen2);
    return Leave(f, r, 0, 1);
}

fen::Flow PutTileObject(fen::Frame& f, u32* r, const TileObject& o) {
    Enter(r, 0);
    FEN_CYCLES(3);
    r[6] = fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataSide) == 0 ? kObjectPartySide : kObjectOtherSide;
    r[8] = 0;
    FEN_CALL(GridKindDispatchB);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[0] = r[4] + kEntTileX;
        r[1] = o.kind;
        r[2] = r[6];
        r[3] = o.flag;
        FEN_CALL(SetTileObject);
        FEN_CYCLES(1);
        if (r[0] != 0) r[8] = 1;
    }
    FEN_CYCLES(2);
    if (r[8] == 0) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, o.textPool);
        FEN_CALL(LogMessageIfSeen2);
    }
    FEN_CALL(DrawGridView);
    return Leave(f, r, 0, r[8]);
}
} // namespace

// Id 448: the third stage pair and the second factor pair exchanged.
FEN_FUNC(EffectHandler448) { return ExchangeFields(f, r, k448); }

// Id 456: the target's +0xD5 statuses 1 to 3 (and the special ones) ended
// with a message, one of its stages lowered, and on the user's action tile 6
// the mode's event run with the game's value.
FEN_FUNC(EffectHandler456) {
    Enter(r, 0);
    FEN_CYCLES(1);
    r[0] = r[5];
    FEN_CALL(StatusD5Special);
    FEN_CYCLES(4);
    const u32 status = fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataStatusD5);
    if (r[0] != 0 || status == 1 || status == 2 || status == 3) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, kEndedTextPool456);
        FEN_CALL(LogMessageIfSeen2);
        FEN_CYCLES(2);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(ClearStatusD5);
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = Variable(r, kStagePool456);
    r[3] = 0;
    FEN_CALL(LowerTargetHalfword2C);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(AmbientIndexFor);
    FEN_CYCLES(2);
    if (r[0] == kEventTile456) {
        FEN_CYCLES(8);
        r[2] = Variable(r, kModeStatePool456);
        fen::St16(r, r[2] + kMsEventHalvesCD3A, VariableS16(r, kEventValuePool456));
        r[2] += kMsEventBlock;
        r[0] = 1;
        r[1] = 0;
        FEN_CALL(AmbientTurnUpdate);
    }
    return Leave(f, r, 0, 1);
}

// Id 480: a tile object of kind 20 put on the user's tile, its parameter by
// the user's side; a refusal logs its message. The grid is drawn again.
FEN_FUNC(EffectHandler480) { return PutTileObject(f, r, k480); }

// Id 496: as id 480 with kind 21 and flag 1.
FEN_FUNC(EffectHandler496) { return PutTileObject(f, r, k496); }

// Id 504: status +0xBD value 2, unless the target's condition 0x2A guards
// it, which is reported with the condition as message argument 1.
FEN_FUNC(EffectHandler504) {
    Enter(r, 0);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = kGuardCondition504;
    r[3] = kExemptFlag;
    FEN_CALL(TargetConditionUnlessBypassedD_at_0232DE20);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        r[0] = 0;
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL(FormatEntityName);
        FEN_CYCLES(2);
        r[0] = 1;
        r[1] = kGuardCondition504;
        FEN_CALL(SetSecondWordCAC);
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, kGuardedTextPool504);
        FEN_CALL(LogMessageIfSeen2);
    } else {
        FEN_CYCLES(2);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(SetStatusBD_A);
    }
    return Leave(f, r, 0, 1);
}

// Id 506: all three stage pairs and both factor pairs exchanged.
FEN_FUNC(EffectHandler506) { return ExchangeFields(f, r, k506); }

// The first stage pair and the first factor pair exchanged.
FEN_FUNC(Ov29EffectHandler_0232E084) { return ExchangeFields(f, r, kE084); }

// One of the target's stages lowered by 2 when its kind's type differs from
// the user's and its condition 0x29 does not guard it; otherwise a message
// about a present target.
FEN_FUNC(Ov29EffectHandler_0232E560) {
    Enter(r, 8);
    FEN_CYCLES(5);
    r[0] = fen::LdS16(r, fen::Ld32(r, r[4] + kEntData) + kDataId);
    r[1] = fen::LdS16(r, fen::Ld32(r, r[5] + kEntData) + kDataId);
    FEN_CALL(KindTypeAny3B);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = kGuardConditionE560;
        r[3] = kExemptFlag;
        FEN_CALL(TargetConditionUnlessBypassedD_at_0232DE20);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            FEN_CYCLES(7);
            fen::OutArg(r, 0, 1);
            fen::OutArg(r, 1, 1);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = Variable(r, kStagePoolE560);
            r[3] = kLoweredByE560;
            FEN_CALL(AdjustTargetHalfword24);
            return Leave(f, r, 8, 1);
        }
    }
    FEN_CYCLES(1);
    r[0] = r[5];
    FEN_CALL(EntityExists_at_0232E250);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        return Leave(f, r, 8, 0);
    }
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::Ld32(r, kRefusedTextPoolE560);
    FEN_CALL(LogMessageIfSeen2);
    return Leave(f, r, 8, 0);
}
