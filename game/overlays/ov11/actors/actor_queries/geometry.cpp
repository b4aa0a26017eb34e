// Read-only geometry of the actors and areas: an actor's size, centre, facing
// and flag word by slot, and the searches for the first actor or area whose
// box overlaps a half-open rectangle and whose flag word shares a class bit.
#include "game/overlays/ov11/actors/actor_records/actor_layout.h"

using namespace ov11;

namespace {
constexpr u32 kSize1Pool = 0x022F90F0, kCentre1Pool = 0x022F9144, kFacing1Pool = 0x022F917C,
              kFindInBox1Pool = 0x022F9218, kFlags2Pool = 0x022FCCC0, kCentre2Pool = 0x022FCD14,
              kFindInBox2Pool = 0x022FCDAC, kFindInBox2BPool = 0x022FCE44, kCentre3Pool = 0x022FE400,
              kAreaFindInBoxPool = 0x022FEE8C;
constexpr u32 kNone = ~0u;

// The record of the slot in r0 (a signed halfword, not range-checked).
template <int K>
inline u32 Record(u32* r, u32 pool, u32 slot) {
    const u32 table = K == 1 ? fen::Ld32(r, fen::Ld32(r, pool) + 4) : fen::Ld32(r, fen::Ld32(r, pool));
    return table + static_cast<u32>(static_cast<s32>(static_cast<s16>(slot))) * ActorKindOf(K).size;
}

// r1 = the pair: the box centre, or (0, 0) for a free slot; r0 = the id.
template <int K>
fen::Flow CentreBody(fen::Frame& f, u32* r, u32 pool) {
    constexpr ActorKind A = ActorKindOf(K);
    FEN_CYCLES(8);
    const u32 rec = Record<K>(r, pool, r[0]);
    r[0] = fen::LdS16(r, rec + A.id);
    if (r[0] == kNone) {
        fen::St32(r, r[1], 0);
        fen::St32(r, r[1] + 4, 0);
    } else {
        FEN_CYCLES(4);
        fen::St32(r, r[1], fen::Ld32(r, rec + A.box) + fen::Ld32(r, rec + A.halfSize));
        fen::St32(r, r[1] + 4, fen::Ld32(r, rec + A.box + 4) + fen::Ld32(r, rec + A.halfSize + 4));
    }
    FEN_RETURN_LR();
}

// Whether the box at `box` overlaps [min, max) (signed, touching edges apart).
inline bool Overlaps(u32* r, u32 box, u32 min, u32 max) {
    return static_cast<s32>(fen::Ld32(r, box)) < static_cast<s32>(fen::Ld32(r, max)) &&
           static_cast<s32>(fen::Ld32(r, box + 8)) > static_cast<s32>(fen::Ld32(r, min)) &&
           static_cast<s32>(fen::Ld32(r, box + 4)) < static_cast<s32>(fen::Ld32(r, max + 4)) &&
           static_cast<s32>(fen::Ld32(r, box + 12)) > static_cast<s32>(fen::Ld32(r, min + 4));
}

// The first used record, other than slot `skip`, whose flags share a bit of
// `mask` and whose box overlaps; -1 after the last.
void FindInBox(u32* r, u32 table, u32 slots, u32 size, u32 idAt, u32 flagsAt, u32 boxAt, u32 skip, u32 mask, u32 min,
               u32 max) {
    for (u32 i = 0; i < slots; i++) {
        FEN_CYCLES(8);
        const u32 rec = table + i * size;
        if (i == skip || fen::LdS16(r, rec + idAt) == kNone || (fen::Ld32(r, rec + flagsAt) & mask) == 0) continue;
        if (Overlaps(r, rec + boxAt, min, max)) {
            r[0] = i;
            return;
        }
    }
    r[0] = kNone;
}

void Kind2FindInBox(u32* r, u32 pool) {
    constexpr ActorKind A = kActorKind2;
    FEN_CYCLES(4);
    FindInBox(r, fen::Ld32(r, fen::Ld32(r, pool)), A.slots, A.size, A.id, A.flags, A.box, kNone, r[0], r[1], r[2]);
}
} // namespace

// The size of a kind-1 actor into the pair at r1; its id.
FEN_FUNC(EntityKind1Size) {
    constexpr ActorKind A = kActorKind1;
    FEN_CYCLES(8);
    const u32 rec = Record<1>(r, kSize1Pool, r[0]);
    r[0] = fen::LdS16(r, rec + A.id);
    const bool used = r[0] != kNone;
    fen::St32(r, r[1], used ? fen::Ld32(r, rec + A.size2) : 0);
    fen::St32(r, r[1] + 4, used ? fen::Ld32(r, rec + A.size2 + 4) : 0);
    FEN_RETURN_LR();
}

// The centre of a kind-1 actor's box into the pair at r1; its id.
FEN_FUNC(EntityKind1Centre) { return CentreBody<1>(f, r, kCentre1Pool); }

// The facing of a kind-1 actor into the byte at r1 (-1 when free); its id.
FEN_FUNC(EntityKind1Facing) {
    FEN_CYCLES(7);
    const u32 rec = Record<1>(r, kFacing1Pool, r[0]);
    r[0] = fen::LdS16(r, rec + kActorKind1.id);
    fen::St8(r, r[1], r[0] == kNone ? 0xFF : fen::Ld8(r, rec + kActorKind1.facing));
    FEN_RETURN_LR();
}

// The first kind-1 actor other than slot r0 with a class bit of r1 whose box
// overlaps [*r2, *r3); -1 when none.
FEN_FUNC(EntityKind1FindInBox) {
    constexpr ActorKind A = kActorKind1;
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    FindInBox(r, fen::Ld32(r, fen::Ld32(r, kFindInBox1Pool) + 4), A.slots, A.size, A.id, A.flags, A.box, r[0], r[1],
              r[2], r[3]);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The flag word of a kind-2 slot into the word at r1, used or not; its id.
FEN_FUNC(EntityKind2Flags) {
    FEN_CYCLES(6);
    const u32 rec = Record<2>(r, kFlags2Pool, r[0]);
    fen::St32(r, r[1], fen::Ld32(r, rec + kActorKind2.flags));
    r[0] = fen::LdS16(r, rec + kActorKind2.id);
    FEN_RETURN_LR();
}

// The centre of a kind-2 actor's box into the pair at r1; its id.
FEN_FUNC(EntityKind2Centre) { return CentreBody<2>(f, r, kCentre2Pool); }

// The first kind-2 actor with a class bit of r0 whose box overlaps [*r1, *r2).
FEN_FUNC(EntityKind2FindInBox) {
    fen::Push(r, kR4 | kR5 | kLr);
    Kind2FindInBox(r, kFindInBox2Pool);
    FEN_POP_RETURN(kR4 | kR5);
}

// The same search with its own pool word, for the touch probe.
FEN_FUNC(EntityKind2FindInBoxB) {
    fen::Push(r, kR4 | kR5 | kLr);
    Kind2FindInBox(r, kFindInBox2BPool);
    FEN_POP_RETURN(kR4 | kR5);
}

// The centre of a kind-3 actor's box into the pair at r1; its id.
FEN_FUNC(EntityKind3Centre) { return CentreBody<3>(f, r, kCentre3Pool); }

// The first area with a class bit of r0 whose box overlaps [*r1, *r2).
FEN_FUNC(AreaFindInBox) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    FindInBox(r, fen::Ld32(r, fen::Ld32(r, kAreaFindInBoxPool)), kAreaSlots, kAreaSize, kAreaId, kAreaFlags, kAreaBox,
              kNone, r[0], r[1], r[2]);
    FEN_POP_RETURN(kR4 | kR5);
}
