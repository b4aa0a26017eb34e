// The lifecycle of the scene mode's actor managers and area manager: each is
// allocated once when the mode starts, emptied at every scene change and freed
// when the mode ends. A slot is free while its id halfword is -1.
#include "game/overlays/ov11/actors/actor_records/actor_layout.h"

using namespace ov11;

namespace {
// Pool words naming each manager's global, per routine.
constexpr u32 kKind1CreatePool = 0x022F7D14, kKind1ResetPool = 0x022F7DD0, kKind1ReleasePool = 0x022F7E0C,
              kKind2CreatePool = 0x022FBE00, kKind2ResetPool = 0x022FBE48, kKind2ReleasePool = 0x022FBE70,
              kKind3CreatePool = 0x022FD668, kKind3ResetPool = 0x022FD6B0, kKind3ReleasePool = 0x022FD6D8,
              kAreaCreatePool = 0x022FEA24, kAreaResetPool = 0x022FEA6C, kAreaReleasePool = 0x022FEA94;

// Kinds 1 to 3 and the area manager (4): slot count, record size, id offset.
struct Shape {
    u32 slots, size, id;
};
constexpr Shape ShapeOf(int kind) {
    return kind == 4 ? Shape{kAreaSlots, kAreaSize, kAreaId}
                     : Shape{ActorKindOf(kind).slots, ActorKindOf(kind).size, ActorKindOf(kind).id};
}

#define OV11_FREE_SLOT(K)                  \
    do {                                   \
        if constexpr ((K) == 1)            \
            FEN_CALL(EntityKind1FreeSlot); \
        else if constexpr ((K) == 2)       \
            FEN_CALL(EntityKind2FreeSlot); \
        else if constexpr ((K) == 3)       \
            FEN_CALL(EntityKind3FreeSlot); \
        else                               \
            FEN_CALL(AreaFreeSlot);        \
    } while (0)
#define OV11_RESET(K)                   \
    do {                                \
        if constexpr ((K) == 1)         \
            FEN_CALL(EntityKind1Reset); \
        else if constexpr ((K) == 2)    \
            FEN_CALL(EntityKind2Reset); \
        else if constexpr ((K) == 3)    \
            FEN_CALL(EntityKind3Reset); \
        else                            \
            FEN_CALL(AreaManagerReset); \
    } while (0)

// Marks every slot free without touching the rest of its record (r0 = table).
template <int K>
void MarkAllFree(u32* r, u32 table) {
    constexpr Shape s = ShapeOf(K);
    FEN_CYCLES(2);
    for (u32 i = 0; i < s.slots; i++) {
        FEN_CYCLES(4);
        fen::St16(r, table + i * s.size + s.id, kNoId);
    }
}

// Kinds 2, 3 and the areas: one block, its slots marked free, then a reset.
template <int K>
fen::Flow CreateBody(fen::Frame& f, u32* r, u32 pool) {
    constexpr Shape s = ShapeOf(K);
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[0] = s.slots * s.size;
    r[1] = kActorHeap;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, pool), r[0]);
    MarkAllFree<K>(r, r[0]);
    OV11_RESET(K);
    FEN_POP_RETURN(kR4);
}

// Frees every used slot in ascending order through the kind's free routine
// (r4 = the slot counter, r5 = the record; the table is read once); kind 1
// then empties the party entries and the trail.
template <int K>
fen::Flow ResetBody(fen::Frame& f, u32* r, u32 pool) {
    constexpr Shape s = ShapeOf(K);
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = 0;
    r[5] = K == 1 ? fen::Ld32(r, fen::Ld32(r, pool) + 4) : fen::Ld32(r, fen::Ld32(r, pool));
    for (;;) {
        FEN_CYCLES(5);
        if (static_cast<s32>(fen::LdS16(r, r[5] + s.id)) != -1) {
            r[0] = static_cast<u32>(static_cast<s32>(static_cast<s16>(r[4])));
            OV11_FREE_SLOT(K);
        }
        FEN_CYCLES(3);
        r[4] = (r[4] + 1) & 0xFFFF;
        r[5] += s.size;
        if (static_cast<s32>(static_cast<s16>(r[4])) >= static_cast<s32>(s.slots)) break;
    }
    if constexpr (K == 1) {
        FEN_CYCLES(4);
        fen::St32(r, fen::Ld32(r, fen::Ld32(r, pool)) + kTrailHead, ~0u);
        for (u32 k = 0; k < kPartyEntries; k++) {
            FEN_CYCLES(5);
            const u32 entry = fen::Ld32(r, fen::Ld32(r, pool)) + k * kPartyEntrySize;
            fen::St32(r, entry + kPartySpeed, 0);
            fen::St32(r, entry + kPartyDistance, 0);
            fen::St32(r, entry + kPartyCursor, ~0u);
        }
        for (u32 i = 0; i < kTrailNodes; i++) {
            FEN_CYCLES(5);
            const u32 node = fen::Ld32(r, fen::Ld32(r, pool)) + kTrailRing + i * kTrailNodeSize;
            fen::St32(r, node + kTrailStep, 0);
            fen::St32(r, node + kTrailX, 0);
            fen::St32(r, node + kTrailY, 0);
        }
    }
    FEN_POP_RETURN(kR4 | kR5);
}

template <int K>
fen::Flow ReleaseBody(fen::Frame& f, u32* r, u32 pool) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, pool);
    OV11_RESET(K);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}
} // namespace

// Allocates the kind-1 manager block and record table; every slot free.
FEN_FUNC(EntityKind1Create) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[0] = kA1BlockSize;
    r[1] = kActorHeap;
    FEN_CALL_NTH(MemAlloc, 1);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, kKind1CreatePool);
    fen::St32(r, r[4], r[0]);
    r[0] = kA1TableSize;
    r[1] = kActorHeap;
    FEN_CALL_NTH(MemAlloc, 2);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + 4, r[0]);
    MarkAllFree<1>(r, r[0]);
    FEN_CALL(EntityKind1Reset);
    FEN_POP_RETURN(kR4);
}

// Empties the kind-1 manager: frees every actor, the party entries and the trail.
FEN_FUNC(EntityKind1Reset) { return ResetBody<1>(f, r, kKind1ResetPool); }

// Frees the kind-1 manager's memory when the scene mode ends.
FEN_FUNC(EntityKind1Release) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(EntityKind1Reset);
    FEN_CYCLES(3);
    r[4] = fen::Ld32(r, kKind1ReleasePool);
    r[0] = fen::Ld32(r, r[4] + 4);
    FEN_CALL_NTH(MemFree, 1);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + 4, 0);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL_NTH(MemFree, 2);
    FEN_CYCLES(2);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}

// Allocates the kind-2 manager's records; every slot free.
FEN_FUNC(EntityKind2Create) { return CreateBody<2>(f, r, kKind2CreatePool); }

// Frees every kind-2 actor.
FEN_FUNC(EntityKind2Reset) { return ResetBody<2>(f, r, kKind2ResetPool); }

// Frees the kind-2 manager's memory.
FEN_FUNC(EntityKind2Release) { return ReleaseBody<2>(f, r, kKind2ReleasePool); }

// Allocates the kind-3 manager's records; every slot free.
FEN_FUNC(EntityKind3Create) { return CreateBody<3>(f, r, kKind3CreatePool); }

// Frees every kind-3 actor.
FEN_FUNC(EntityKind3Reset) { return ResetBody<3>(f, r, kKind3ResetPool); }

// Frees the kind-3 manager's memory.
FEN_FUNC(EntityKind3Release) { return ReleaseBody<3>(f, r, kKind3ReleasePool); }

// Allocates the 32 trigger areas; every slot free.
FEN_FUNC(AreaManagerCreate) { return CreateBody<4>(f, r, kAreaCreatePool); }

// Frees every trigger area.
FEN_FUNC(AreaManagerReset) { return ResetBody<4>(f, r, kAreaResetPool); }

// Frees the area manager's memory.
FEN_FUNC(AreaManagerRelease) { return ReleaseBody<4>(f, r, kAreaReleasePool); }

#undef OV11_FREE_SLOT
#undef OV11_RESET
