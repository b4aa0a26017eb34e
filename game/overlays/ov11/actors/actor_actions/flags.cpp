// Setting and clearing bits of an actor's flag word; the upper half goes to
// the actor's sprite on every call. For kind 1 the party bit also keeps the
// party line consistent: a follower's entry or the leader's whole trail
// starts afresh.
#include "game/overlays/ov11/actors/actor_records/actor_layout.h"

using namespace ov11;

namespace {
constexpr u32 kSet1Pool = 0x022F87B4, kClear1Pool = 0x022F8818, kSet2Pool = 0x022FC634, kClear2Pool = 0x022FC678,
              kSet3Pool = 0x022FDDD4, kClear3Pool = 0x022FDE18;

// r4 = record, r5 = mask.
template <int K, bool kSet>
fen::Flow FlagsBody(fen::Frame& f, u32* r, u32 pool) {
    constexpr ActorKind A = ActorKindOf(K);
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = fen::Ld32(r, pool);
    r[4] = (K == 1 ? fen::Ld32(r, r[6] + 4) : fen::Ld32(r, r[6])) +
           static_cast<u32>(static_cast<s32>(static_cast<s16>(r[0]))) * A.size;
    r[5] = r[1];
    if (fen::LdS16(r, r[4] + A.id) == ~0u) FEN_POP_RETURN(kR4 | kR5 | kR6);
    if constexpr (K == 1) {
        FEN_CYCLES(3);
        if (r[5] & kFlagParty) {
            const u32 k = fen::LdS16(r, r[4] + kA1FollowerIndex);
            if (k == 0) {
                FEN_CALL(EntityKind1TrailReset);
            } else if (kSet) {
                FEN_CYCLES(5);
                const u32 entry = fen::Ld32(r, r[6]) + k * kPartyEntrySize;
                fen::St32(r, entry + kPartySpeed, 0);
                fen::St32(r, entry + kPartyDistance, 0);
                fen::St32(r, entry + kPartyCursor, ~0u);
            }
        }
    }
    FEN_CYCLES(6);
    const u32 flags = fen::Ld32(r, r[4] + A.flags);
    fen::St32(r, r[4] + A.flags, kSet ? flags | r[5] : flags & ~r[5]);
    r[0] = r[4] + A.sprite;
    r[1] = fen::Ld32(r, r[4] + A.flags);
    FEN_CALL(SpriteCallHighHalf);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
} // namespace

// Sets flag bits of a kind-1 actor.
FEN_FUNC(EntityKind1SetFlags) { return FlagsBody<1, true>(f, r, kSet1Pool); }

// Clears flag bits of a kind-1 actor.
FEN_FUNC(EntityKind1ClearFlags) { return FlagsBody<1, false>(f, r, kClear1Pool); }

// Sets flag bits of a kind-2 actor.
FEN_FUNC(EntityKind2SetFlags) { return FlagsBody<2, true>(f, r, kSet2Pool); }

// Clears flag bits of a kind-2 actor.
FEN_FUNC(EntityKind2ClearFlags) { return FlagsBody<2, false>(f, r, kClear2Pool); }

// Sets flag bits of a kind-3 actor.
FEN_FUNC(EntityKind3SetFlags) { return FlagsBody<3, true>(f, r, kSet3Pool); }

// Clears flag bits of a kind-3 actor.
FEN_FUNC(EntityKind3ClearFlags) { return FlagsBody<3, false>(f, r, kClear3Pool); }
