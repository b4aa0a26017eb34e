// Activating what a kind-1 actor meets: the met actor or area posts its event
// to the script host, and the two actors involved become alias ids 46 and 47
// for the kind-1 lookups. Also the halt with a script request, the control
// mode of an actor's control block and the control state of actor 0.
#include "game/overlays/ov11/actors/actor_records/actor_layout.h"

using namespace ov11;

namespace {
constexpr u32 kSetControlPool = 0x022F8870, kActivate1Pool = 0x022F8AA0, kHaltAnimPool = 0x022F8AF0,
              kActivateWith1Pool = 0x022F8B50, kActivateWith2Pool = 0x022F8BB0, kActivateWithAreaPool = 0x022F8C14,
              kSlot0ControlPool = 0x022F90B0, kActivate2Pool = 0x022FC8BC, kActivateAreaPool = 0x022FEDF0;
constexpr u32 kNone = ~0u;

inline u32 Kind1Record(u32* r, u32 pool, u32 slot) {
    return fen::Ld32(r, fen::Ld32(r, pool) + 4) + static_cast<u32>(static_cast<s32>(static_cast<s16>(slot))) * 0x250;
}

// Kinds 1 and 2: posts the actor's event pair and publishes alias 47 (the
// actor for kind 1, none for kind 2); r4 = the record.
template <int K>
fen::Flow ActivateBody(fen::Frame& f, u32* r, u32 pool) {
    constexpr ActorKind A = ActorKindOf(K);
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = (K == 1 ? fen::Ld32(r, fen::Ld32(r, pool) + 4) : fen::Ld32(r, fen::Ld32(r, pool))) +
           static_cast<u32>(static_cast<s32>(static_cast<s16>(r[0]))) * A.size;
    FEN_CALL(DebugPrintStub);
    FEN_CYCLES(4);
    if (fen::LdS16(r, r[4] + A.id) == kNone || fen::LdS16(r, r[4] + A.layerParam) == kNone) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[0] = K == 1 ? fen::LdS16(r, r[4] + A.id) : kNone;
    FEN_CALL(Rec24SetHalf22);
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, r[4] + A.layer);
    r[1] = fen::LdS16(r, r[4] + A.layerParam);
    FEN_CALL(ScriptHostPostKind8);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Kinds 1 and 2 activated by the kind-1 actor in slot r0: alias 46 is set
// before the activation, which may still fail.
template <int K>
fen::Flow ActivateWithBody(fen::Frame& f, u32* r, u32 pool) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    if (static_cast<s32>(r[0]) < 0 || static_cast<s32>(r[1]) < 0 ||
        fen::LdS16(r, Kind1Record(r, pool, r[0]) + kActorKind1.id) == kNone) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[0] = fen::LdS16(r, Kind1Record(r, pool, r[0]) + kActorKind1.id);
    FEN_CALL(Rec24SetHalf24);
    r[0] = r[4];
    if constexpr (K == 1)
        FEN_CALL(EntityKind1Activate);
    else
        FEN_CALL(EntityKind2Activate);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(InputResetAll);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}
} // namespace

// Hands a kind-1 actor's control block a mode (and the control lock); the
// actor then looks for its area afresh.
FEN_FUNC(EntityKind1SetControl) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = Kind1Record(r, kSetControlPool, r[0]);
    r[5] = r[1];
    r[0] = r[1];
    FEN_CALL(ControlLockSet);
    FEN_CYCLES(3);
    if (fen::LdS16(r, r[4] + kActorKind1.id) == kNone) FEN_POP_RETURN(kR4 | kR5);
    r[0] = r[4] + kA1Control;
    r[1] = r[5];
    FEN_CALL(ControlBlockSetMode);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kA1AreaCheckHeld, 1);
    fen::St16(r, r[4] + kA1CurrentArea, kNoId);
    FEN_POP_RETURN(kR4 | kR5);
}

// Posts a kind-1 actor's event; alias 47 = that actor.
FEN_FUNC(EntityKind1Activate) { return ActivateBody<1>(f, r, kActivate1Pool); }

// Stops a kind-1 actor on its default animation and requests a global script.
FEN_FUNC(EntityKind1HaltAndRequest) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kLr);
    fen::St16(r, r[0] + kA1AnimVariant, 0x300);
    fen::St16(r, r[0] + kA1AnimMode, 1);
    fen::St32(r, r[0] + kA1AnimTimer, 0);
    const u32 anim = fen::Ld32(r, kHaltAnimPool);
    if (fen::LdS16(r, r[0] + kActorKind1.anim) != anim) {
        fen::St16(r, r[0] + kActorKind1.anim, anim);
        fen::St8(r, r[0] + kActorKind1.animChanged, 1);
    }
    r[0] = r[1];
    r[1] = 0;
    FEN_CALL(ScriptHostPostScript);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// A kind-1 actor activates another kind-1 actor.
FEN_FUNC(EntityKind1ActivateWith) { return ActivateWithBody<1>(f, r, kActivateWith1Pool); }

// A kind-1 actor activates a kind-2 actor.
FEN_FUNC(EntityKind2ActivateWith) { return ActivateWithBody<2>(f, r, kActivateWith2Pool); }

// A kind-1 actor activates an area; the aliases are set only when it posted.
FEN_FUNC(AreaActivateWith) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (static_cast<s32>(r[0]) < 0 || static_cast<s32>(r[1]) < 0 ||
        fen::LdS16(r, Kind1Record(r, kActivateWithAreaPool, r[0]) + kActorKind1.id) == kNone) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[0] = r[1];
    FEN_CALL(AreaActivate);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(InputResetAll);
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, Kind1Record(r, kActivateWithAreaPool, r[4]) + kActorKind1.id);
    r[1] = kNone;
    FEN_CALL(ValueRecSet24And22);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// 1 when kind-1 slot 0 is used and its control block answers 1.
FEN_FUNC(EntityKind1Slot0ControlIs1) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kSlot0ControlPool) + 4);
    if (fen::LdS16(r, r[4] + kActorKind1.id) == kNone) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[0] = r[4] + kA1Control;
    FEN_CALL(ControlBlockQuery);
    FEN_CYCLES(2);
    r[0] = r[0] == 1 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// Posts a kind-2 actor's event; alias 47 = none.
FEN_FUNC(EntityKind2Activate) { return ActivateBody<2>(f, r, kActivate2Pool); }

// Posts an area's event pair, or the script numbered by its id when it has none.
FEN_FUNC(AreaActivate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kActivateAreaPool)) + fen::Lsl(r[0], 5);
    FEN_CALL(DebugPrintStub);
    FEN_CYCLES(4);
    if (fen::LdS16(r, r[4] + kAreaId) == kNone) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    if (fen::LdS16(r, r[4] + kAreaLayerParam) == kNone) {
        r[0] = fen::LdS16(r, r[4] + kAreaId);
        r[1] = 0;
        FEN_CALL(ScriptHostPostScript);
    } else {
        r[0] = fen::LdS16(r, r[4] + kAreaLayer);
        r[1] = fen::LdS16(r, r[4] + kAreaLayerParam);
        FEN_CALL(ScriptHostPostKind8);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// An empty routine of the overlay.
FEN_FUNC(Ov11NopE) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}
