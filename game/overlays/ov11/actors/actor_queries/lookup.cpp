// Finding actors by id and asking about, or starting, the scripts they run.
// Kind-1 routines first resolve the alias ids through the main program (the
// low halfword of r0 only); kinds 2 and 3 compare the whole r0 with the
// sign-extended id.
#include "game/overlays/ov11/actors/actor_records/actor_layout.h"

using namespace ov11;

namespace {
constexpr u32 kFind1Pool = 0x022F7E74, kFind2Pool = 0x022FBEC0, kFind3Pool = 0x022FD728, kContext1Pool = 0x022F889C,
              kBusy1Pool = 0x022F891C, kBusy2Pool = 0x022FC6E0, kBusy3Pool = 0x022FDE80,
              kState3Kind2Pool = 0x022FC748, kState3Kind3Pool = 0x022FDEE8, kWaits1Pool = 0x022F8A1C,
              kWaits2Pool = 0x022FC838, kWaits3Pool = 0x022FDFD0, kStart1Pool = 0x022F8988, kStart2Pool = 0x022FC7B8,
              kStart3Pool = 0x022FDF50;
constexpr u32 kArgBlock = 16; // r0-r3 spilled for the alias resolution
constexpr u32 kNone = ~0u;
using namespace fen::regs;

inline u32 TableOf(u32* r, int kind, u32 pool) {
    return kind == 1 ? fen::Ld32(r, fen::Ld32(r, pool) + 4) : fen::Ld32(r, fen::Ld32(r, pool));
}

// Spills r0-r3 below SP and lets the main program rewrite an alias id in
// place; r0 = the resolved id (the caller frees the block).
fen::Flow ResolveAlias(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    r[fen::SP] -= kArgBlock;
    for (u32 i = 0; i < 4; i++) fen::St32(r, r[fen::SP] + 4 * i, r[i]);
    r[0] = r[fen::SP];
    OV11_HELPER_CALL_NTH(OverlayCallValueRead, 1);
    FEN_CYCLES(2);
    r[0] = fen::LdS16(r, r[fen::SP]);
    return fen::Flow::Next;
}

// The first slot from r5 on whose id is r4 (r5 = the slot counter, r6 = its
// record), or -1; the counter is a signed halfword.
template <int K>
bool NextMatch(u32* r, u32 table) {
    constexpr ActorKind A = ActorKindOf(K);
    for (;;) {
        FEN_CYCLES(4);
        if (static_cast<s32>(static_cast<s16>(r[5])) >= static_cast<s32>(A.slots)) return false;
        r[6] = table + static_cast<u32>(static_cast<s32>(static_cast<s16>(r[5]))) * A.size;
        if (fen::LdS16(r, r[6] + A.id) == r[4]) return true;
        r[5] = (r[5] + 1) & 0xFFFF;
    }
}

template <int K>
fen::Flow FindSlotBody(fen::Frame& f, u32* r, u32 pool) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    if constexpr (K == 1) {
        FEN_DO(ResolveAlias(f, r));
        r[fen::SP] += kArgBlock;
    }
    r[4] = r[0];
    r[5] = 0;
    if (r[4] == kNone || !NextMatch<K>(r, TableOf(r, K, pool)))
        r[0] = kNone;
    else
        r[0] = static_cast<u32>(static_cast<s32>(static_cast<s16>(r[5])));
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// 1 when a script of an actor with the id passes the test (busy, or in state 3).
template <int K, bool kState3>
fen::Flow ScriptTestBody(fen::Frame& f, u32* r, u32 pool) {
    constexpr ActorKind A = ActorKindOf(K);
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    if constexpr (K == 1) {
        FEN_DO(ResolveAlias(f, r));
        r[fen::SP] += kArgBlock;
    }
    r[4] = r[0];
    r[5] = 0;
    r[7] = TableOf(r, K, pool);
    if (r[4] != kNone) {
        while (NextMatch<K>(r, r[7])) {
            r[0] = r[6] + A.script;
            if constexpr (kState3)
                FEN_CALL(ScriptContextIsMode3Busy);
            else
                FEN_CALL(ScriptContextIsBusy);
            FEN_CYCLES(3);
            if (r[0] != 0) {
                r[0] = 1;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
            }
            r[5] = (r[5] + 1) & 0xFFFF;
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Kinds 2 and 3: 0 when any busy actor with the id does not wait for the
// signal, else 1 (r8 = the signal, r9 = the result).
template <int K>
fen::Flow WaitsForBody(fen::Frame& f, u32* r, u32 pool) {
    constexpr ActorKind A = ActorKindOf(K);
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = r[0];
    r[8] = r[1];
    r[9] = 1;
    r[5] = 0;
    r[7] = TableOf(r, K, pool);
    if (r[4] != kNone) {
        while (NextMatch<K>(r, r[7])) {
            r[0] = r[6] + A.script;
            FEN_CALL_NTH(ScriptContextIsBusy, 1);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = r[6] + A.script;
                r[1] = r[8];
                FEN_CALL_NTH(ScriptContextWaitIdIs, 1);
                FEN_CYCLES(2);
                if (r[0] == 0) r[9] = 0;
            }
            r[5] = (r[5] + 1) & 0xFFFF;
        }
    }
    r[0] = r[9];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Kinds 2 and 3: starts the request in every actor with the id (r8, r9 = r1, r2).
template <int K>
fen::Flow StartByIdBody(fen::Frame& f, u32* r, u32 pool) {
    constexpr ActorKind A = ActorKindOf(K);
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[4] = r[0];
    r[8] = r[1];
    r[9] = r[2];
    r[10] = 0;
    r[5] = 0;
    r[7] = TableOf(r, K, pool);
    if (r[4] != kNone) {
        while (NextMatch<K>(r, r[7])) {
            r[0] = r[6] + A.script;
            r[1] = r[8];
            r[2] = r[9];
            FEN_CALL(ScriptContextStart);
            FEN_CYCLES(2);
            r[10] = 1;
            r[5] = (r[5] + 1) & 0xFFFF;
        }
    }
    // Kind 3 answers 0 even when it started scripts.
    r[0] = K == 3 ? 0 : r[10];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

} // namespace

// The lowest kind-1 slot whose actor has the (alias-resolved) id, or -1.
FEN_FUNC(EntityKind1FindSlot) { return FindSlotBody<1>(f, r, kFind1Pool); }

// The script context of a kind-1 slot, 0 when the slot is free.
FEN_FUNC(EntityKind1Context) {
    FEN_CYCLES(6);
    r[1] =
        TableOf(r, 1, kContext1Pool) + static_cast<u32>(static_cast<s32>(static_cast<s16>(r[0]))) * kActorKind1.size;
    r[0] = fen::LdS16(r, r[1] + kActorKind1.id) == kNone ? 0 : r[1] + kActorKind1.script;
    FEN_RETURN_LR();
}

// 1 when a kind-1 actor with the id runs a busy script.
FEN_FUNC(EntityKind1ScriptBusy) { return ScriptTestBody<1, false>(f, r, kBusy1Pool); }

// Starts a script request in a kind-1 slot: 1, or 0 when the slot is free.
FEN_FUNC(EntityKind1StartScript) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[5] = r[1];
    r[6] = r[2];
    r[4] = TableOf(r, 1, kStart1Pool) + static_cast<u32>(static_cast<s32>(static_cast<s16>(r[0]))) * kActorKind1.size;
    r[7] = r[0];
    r[0] = 0;
    r[1] = r[7];
    FEN_CALL(DebugPrintStub);
    FEN_CYCLES(3);
    if (fen::LdS16(r, r[4] + kActorKind1.id) == kNone) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = r[4] + kActorKind1.script;
    r[1] = r[5];
    r[2] = r[6];
    FEN_CALL(ScriptContextStart);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Whether the first busy kind-1 actor with the id waits for the signal (1
// when there is none).
FEN_FUNC(EntityKind1ScriptWaitsFor) {
    constexpr ActorKind A = kActorKind1;
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[8] = r[1];
    FEN_DO(ResolveAlias(f, r));
    r[fen::SP] += kArgBlock;
    r[4] = r[0];
    r[5] = 0;
    r[7] = TableOf(r, 1, kWaits1Pool);
    if (r[4] != kNone) {
        while (NextMatch<1>(r, r[7])) {
            r[0] = r[6] + A.script;
            FEN_CALL(ScriptContextIsBusy);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = r[6] + A.script;
                r[1] = r[8];
                FEN_CALL(ScriptContextWaitIdIs);
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
            }
            r[5] = (r[5] + 1) & 0xFFFF;
        }
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// The lowest kind-2 slot whose actor has the id, or -1.
FEN_FUNC(EntityKind2FindSlot) { return FindSlotBody<2>(f, r, kFind2Pool); }

// 1 when a kind-2 actor with the id runs a busy script.
FEN_FUNC(EntityKind2ScriptBusy) { return ScriptTestBody<2, false>(f, r, kBusy2Pool); }

// 1 when a kind-2 actor with the id runs a script in state 3.
FEN_FUNC(EntityKind2ScriptInState3) { return ScriptTestBody<2, true>(f, r, kState3Kind2Pool); }

// Starts a script request in every kind-2 actor with the id; 1 when one had it.
FEN_FUNC(EntityKind2StartScript) { return StartByIdBody<2>(f, r, kStart2Pool); }

// Whether every busy kind-2 actor with the id waits for the signal.
FEN_FUNC(EntityKind2ScriptWaitsFor) { return WaitsForBody<2>(f, r, kWaits2Pool); }

// The lowest kind-3 slot whose actor has the id, or -1.
FEN_FUNC(EntityKind3FindSlot) { return FindSlotBody<3>(f, r, kFind3Pool); }

// 1 when a kind-3 actor with the id runs a busy script.
FEN_FUNC(EntityKind3ScriptBusy) { return ScriptTestBody<3, false>(f, r, kBusy3Pool); }

// 1 when a kind-3 actor with the id runs a script in state 3.
FEN_FUNC(EntityKind3ScriptInState3) { return ScriptTestBody<3, true>(f, r, kState3Kind3Pool); }

// Starts a script request in every kind-3 actor with the id; always 0.
FEN_FUNC(EntityKind3StartScript) { return StartByIdBody<3>(f, r, kStart3Pool); }

// Whether every busy kind-3 actor with the id waits for the signal.
FEN_FUNC(EntityKind3ScriptWaitsFor) { return WaitsForBody<3>(f, r, kWaits3Pool); }
