// Broadcasts to every actor script of a kind: ending them all, and delivering
// a numbered signal to the threads that wait for it. Results are ORed over
// the used slots.
#include "game/overlays/ov11/actors/actor_records/actor_layout.h"

using namespace ov11;

namespace {
constexpr u32 kEnd1Pool = 0x022F9014, kSignal1Pool = 0x022F9070, kEnd2Pool = 0x022FCC40, kSignal2Pool = 0x022FCC9C,
              kEnd3Pool = 0x022FE350, kSignal3Pool = 0x022FE3AC;

// r4 = slot counter, r5 = record, r6 = result, r7 = the signal.
template <int K, bool kSignal>
fen::Flow BroadcastBody(fen::Frame& f, u32* r, u32 pool) {
    constexpr ActorKind A = ActorKindOf(K);
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[7] = r[0];
    r[6] = 0;
    r[4] = 0;
    r[5] = K == 1 ? fen::Ld32(r, fen::Ld32(r, pool) + 4) : fen::Ld32(r, fen::Ld32(r, pool));
    for (;;) {
        FEN_CYCLES(5);
        if (fen::LdS16(r, r[5] + A.id) != ~0u) {
            r[0] = r[5] + A.script;
            if constexpr (kSignal) {
                r[1] = r[7];
                FEN_CALL(ScriptContextSignal);
            } else {
                FEN_CALL(ScriptContextFinish);
            }
            FEN_CYCLES(2);
            r[6] |= r[0];
        }
        r[4] = (r[4] + 1) & 0xFFFF;
        r[5] += A.size;
        if (static_cast<s32>(static_cast<s16>(r[4])) >= static_cast<s32>(A.slots)) break;
    }
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
} // namespace

// Ends the script of every kind-1 actor; 1 when there was one.
FEN_FUNC(EntityKind1EndAllScripts) { return BroadcastBody<1, false>(f, r, kEnd1Pool); }

// Delivers signal r0 to every kind-1 actor script; nonzero when one waited.
FEN_FUNC(EntityKind1SignalAll) { return BroadcastBody<1, true>(f, r, kSignal1Pool); }

// Ends the script of every kind-2 actor; 1 when there was one.
FEN_FUNC(EntityKind2EndAllScripts) { return BroadcastBody<2, false>(f, r, kEnd2Pool); }

// Delivers signal r0 to every kind-2 actor script; nonzero when one waited.
FEN_FUNC(EntityKind2SignalAll) { return BroadcastBody<2, true>(f, r, kSignal2Pool); }

// Ends the script of every kind-3 actor; 1 when there was one.
FEN_FUNC(EntityKind3EndAllScripts) { return BroadcastBody<3, false>(f, r, kEnd3Pool); }

// Delivers signal r0 to every kind-3 actor script; nonzero when one waited.
FEN_FUNC(EntityKind3SignalAll) { return BroadcastBody<3, true>(f, r, kSignal3Pool); }
