// Actor placement from the scene's placement tables: a slot is chosen (the
// party slots, an actor already carrying the id, or the lowest free one), the
// record is filled from the entry and the kind's definition table, and an
// actor new in its slot gets its box, bounds, animation, sprite and script
// context. A refresh of the same actor keeps all of those.
#include "game/overlays/ov11/actors/actor_records/actor_layout.h"

using namespace ov11;

namespace {
using namespace fen::regs;
// The placement routines have no pool word of their own for the managers'
// globals; they are read through the find routines' words.
constexpr u32 kKind1GlobalPool = 0x022F7E74, kKind2GlobalPool = 0x022FBEC0, kKind3GlobalPool = 0x022FD728;
// Definition tables, flag words by type, the default animation, class descriptors.
constexpr u32 kKind1DefsPool = 0x022F83E0, kKind1FlagsType1Pool = 0x022F83F0, kKind1FlagsType2Pool = 0x022F83F4,
              kKind1FlagsType0Pool = 0x022F83F8, kKind1AnimPool = 0x022F83FC, kKind1ClassPool = 0x022F8400;
constexpr u32 kKind2DefsPool = 0x022FC2C0, kKind2FlagsType3Pool = 0x022FC2CC, kKind2FlagsType2Pool = 0x022FC2D0,
              kKind2FlagsType0Pool = 0x022FC2D4, kKind2ClassPool = 0x022FC2D8;
constexpr u32 kKind3DefsPool = 0x022FDA68, kKind3FlagsType5Pool = 0x022FDA74, kKind3ClassPool = 0x022FDA78;

constexpr u32 kCellShift = 11, kHalfCell = 0x400;
constexpr u32 kOptKeep = 0x04, kOptHalf = 0x02;
constexpr u32 kMarkerFlag = 0x800000, kDefMarkerFlag = 0x80000000;
constexpr u32 kControlPlaced = 9, kControlType1 = 1;
constexpr u32 kFirstFreeKind1 = 3;
constexpr u32 kPartyVar = 0x35;
constexpr u32 kRandomPhaseIds0 = 30, kRandomPhaseIds1 = 45, kRandomPhases = 18;
constexpr u32 kKind2SharedId = 5, kKind3SharedType = 1, kKind2DepthType = 16;
constexpr u32 kSpecialId60 = 60, kSpecialId63 = 63;
constexpr u32 kKind23Anim = 0x800;

// The initial flag word of a definition type.
u32 Kind1Flags(u32* r, s32 type) {
    switch (type) {
    case 1: return fen::Ld32(r, kKind1FlagsType1Pool);
    case 2: return fen::Ld32(r, kKind1FlagsType2Pool);
    case 7: return 0x340;
    case 8: return 0x20000;
    case 9: return 0;
    case 10: return 0xC0000;
    case 11: return 0x10000;
    default: return fen::Ld32(r, kKind1FlagsType0Pool);
    }
}
u32 Kind2Flags(u32* r, s32 type) {
    switch (type) {
    case 1: return 0;
    case 2: return fen::Ld32(r, kKind2FlagsType2Pool);
    case 3: return fen::Ld32(r, kKind2FlagsType3Pool);
    case 4:
    case 5: return 0x6100;
    case 6: return 0x1100;
    case 7: return 0x2100;
    case 8: return 0x6000;
    case 9: return 0x140;
    case 10: return 0x20000;
    case 11: return 0;
    case 12: return 0x40000;
    case 13: return 0x10000;
    case 14:
    case 15: return 0x20C0000;
    case 16: return 0x20000000;
    default: return fen::Ld32(r, kKind2FlagsType0Pool);
    }
}
u32 Kind3Flags(u32* r, s32 type) {
    switch (type) {
    case 1: return 0x800000;
    case 4: return 0x2000000;
    case 5: return fen::Ld32(r, kKind3FlagsType5Pool);
    default: return 0x20C0000;
    }
}

inline bool LayerPlaced(u32 layer) { return layer == 1 || layer == 2; }

// A start coordinate from a cell and its option byte, or the record's own.
inline void StartCoordinate(u32* r, u32 at, u32 cell, u32 options) {
    if (options & kOptKeep) return;
    fen::St32(r, at, (cell << kCellShift) + ((options & kOptHalf) ? kHalfCell : 0));
}

// r4 = slot, r5 = entry, r6 = layer, r7 = group, r8 = party position, r9 =
// record, r10 = definition entry, r11 = 1 when the actor is new in its slot;
// the id and the look id on the stack at +0 and +4.
template <int K>
fen::Flow PlaceBody(fen::Frame& f, u32* r) {
    constexpr ActorKind A = ActorKindOf(K);
    constexpr u32 pool = K == 1 ? kKind1GlobalPool : K == 2 ? kKind2GlobalPool : kKind3GlobalPool;
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    fen::St16(r, r[fen::SP], fen::Ld16(r, r[5]));
    r[8] = ~0u;
    if constexpr (K == 1) {
        r[0] = r[fen::SP];
        r[1] = r[fen::SP] + 4;
        FEN_CALL(ScriptRosterSwitch);
        FEN_CYCLES(3);
        r[8] = r[0];
    }
    if (fen::LdS16(r, r[fen::SP]) == ~0u) {
        FEN_CYCLES(3);
        r[0] = ~0u;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    if constexpr (K == 1) {
        if (r[8] <= 2) {
            FEN_CYCLES(3);
            r[4] = r[8];
            if (r[8] == 2) {
                r[0] = 0;
                r[1] = kPartyVar;
                FEN_CALL(GameVarGet);
                FEN_CYCLES(2);
                if (r[0] == 0) r[8] = 1;
            }
        }
    }
    FEN_CYCLES(6);
    const u32 defs = K == 1 ? kKind1DefsPool : K == 2 ? kKind2DefsPool : kKind3DefsPool;
    r[10] = fen::Ld32(r, defs) + fen::LdS16(r, r[fen::SP]) * (K == 3 ? 4 : 12);
    const u32 table = K == 1 ? fen::Ld32(r, fen::Ld32(r, pool) + 4) : fen::Ld32(r, fen::Ld32(r, pool));
    if (static_cast<s32>(r[4]) < 0) {
        const u32 id = fen::LdS16(r, r[fen::SP]);
        bool search = true;
        if constexpr (K == 1) {
            FEN_CYCLES(6);
            const u32 slot0 = fen::LdS16(r, table + A.id);
            if ((id == kSpecialId60 && slot0 == 1) || (id == kSpecialId63 && slot0 == 4)) {
                r[0] = ~0u;
                r[fen::SP] += 8;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
            }
        } else if constexpr (K == 2) {
            search = id == kKind2SharedId;
        } else {
            search = static_cast<s32>(fen::LdS8(r, r[10])) == static_cast<s32>(kKind3SharedType);
        }
        r[4] = ~0u;
        if (search) {
            FEN_CYCLES(2);
            r[0] = fen::LdS16(r, r[fen::SP]);
            if constexpr (K == 1)
                FEN_CALL(EntityKind1FindSlot);
            else if constexpr (K == 2)
                FEN_CALL(EntityKind2FindSlot);
            else
                FEN_CALL(EntityKind3FindSlot);
            r[4] = r[0];
        }
        if (static_cast<s32>(r[4]) < 0) {
            const u32 tableNow = K == 1 ? fen::Ld32(r, fen::Ld32(r, pool) + 4) : fen::Ld32(r, fen::Ld32(r, pool));
            for (u32 i = K == 1 ? kFirstFreeKind1 : 0; i < A.slots; i++) {
                FEN_CYCLES(4);
                if (fen::LdS16(r, tableNow + i * A.size + A.id) == ~0u) {
                    r[4] = i;
                    break;
                }
            }
            if (static_cast<s32>(r[4]) < 0) {
                FEN_CYCLES(3);
                r[0] = ~0u;
                r[fen::SP] += 8;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
            }
        }
    }

    // The record; new when its slot is free (kind 1: or held by another actor).
    FEN_CYCLES(6);
    r[9] = (K == 1 ? fen::Ld32(r, fen::Ld32(r, pool) + 4) : fen::Ld32(r, fen::Ld32(r, pool))) +
           static_cast<u32>(static_cast<s32>(static_cast<s16>(r[4]))) * A.size;
    r[11] = 0;
    if (fen::LdS16(r, r[9] + A.id) == ~0u) {
        r[11] = 1;
        fen::St8(r, r[9] + A.active, 0);
        r[0] = r[9] + A.sprite;
        FEN_CALL(SceneSpriteClear);
    } else if (K == 1 && fen::LdS16(r, r[9] + A.id) != fen::LdS16(r, r[fen::SP])) {
        r[11] = 1;
    }

    FEN_CYCLES(8);
    fen::St16(r, r[9] + A.index, r[4]);
    fen::St16(r, r[9] + A.id, fen::Ld16(r, r[fen::SP]));
    if (LayerPlaced(r[6])) {
        fen::St16(r, r[9] + A.layer, r[6]);
        fen::St8(r, r[9] + A.layerGroup, r[7]);
        fen::St8(r, r[9] + A.group, 0xFF);
    } else {
        if (r[11]) {
            fen::St16(r, r[9] + A.layer, kNoId);
            fen::St8(r, r[9] + A.layerGroup, 0xFF);
        }
        fen::St8(r, r[9] + A.group, r[7]);
    }
    if constexpr (K == 1) {
        fen::St16(r, r[9] + kA1LookId, fen::Ld16(r, r[fen::SP] + 4));
        r[0] = r[9] + kA1Control;
        FEN_CALL(ControlBlockReset);
        FEN_CYCLES(5);
        fen::St32(r, r[9] + kA1Control, kControlPlaced);
        fen::St32(r, r[9] + kA1MoveMode, 0);
        fen::St8(r, r[9] + kA1ControlSuspended, 1);
    }

    // Flags by the definition's type, then size, start facing and position.
    FEN_CYCLES(10);
    u32 flags;
    if constexpr (K == 1) {
        const s32 type = static_cast<s32>(fen::LdS16(r, r[10]));
        flags = Kind1Flags(r, type);
        if (type == 1) fen::St32(r, r[9] + kA1Control, kControlType1);
    } else if constexpr (K == 2) {
        flags = Kind2Flags(r, static_cast<s32>(fen::LdS16(r, r[10])));
        if (fen::Ld8(r, r[10] + 8) != 0) flags |= kDefMarkerFlag;
    } else {
        flags = Kind3Flags(r, static_cast<s32>(fen::LdS8(r, r[10])));
        if (fen::Ld8(r, r[10] + 3) != 0) flags |= kDefMarkerFlag;
    }
    fen::St32(r, r[9] + A.flags, flags);
    u32 width, height;
    if constexpr (K == 1) {
        width = fen::Ld8(r, r[10] + 0x0A);
        height = fen::Ld8(r, r[10] + 0x0B);
    } else {
        const u32 sizeAt = K == 2 ? 2 : 1;
        const bool fromDef = fen::Ld8(r, r[10] + sizeAt) != 0;
        width = fromDef ? fen::Ld8(r, r[10] + sizeAt) : fen::Ld8(r, r[5] + 3);
        height = fromDef ? fen::Ld8(r, r[10] + sizeAt + 1) : fen::Ld8(r, r[5] + 4);
    }
    width <<= kCellShift;
    height <<= kCellShift;
    fen::St32(r, r[9] + A.size2, width);
    fen::St32(r, r[9] + A.size2 + 4, height);
    fen::St32(r, r[9] + A.halfSize, width >> 1); // at most 255 cells: never negative
    fen::St32(r, r[9] + A.halfSize + 4, height >> 1);
    fen::St8(r, r[9] + A.startFacing, fen::Ld8(r, r[5] + 2));
    constexpr u32 cellAt = K == 1 ? 3 : 5;
    StartCoordinate(r, r[9] + A.startPos, fen::Ld8(r, r[5] + cellAt), fen::Ld8(r, r[5] + cellAt + 2));
    StartCoordinate(r, r[9] + A.startPos + 4, fen::Ld8(r, r[5] + cellAt + 1), fen::Ld8(r, r[5] + cellAt + 3));
    if (fen::InArg<u8>(r, f, 0) != 0) fen::St32(r, r[9] + A.flags, fen::Ld32(r, r[9] + A.flags) | kMarkerFlag);

    if (r[11]) {
        FEN_CYCLES(14);
        fen::St8(r, r[9] + A.facing, fen::Ld8(r, r[9] + A.startFacing));
        const u32 x = fen::Ld32(r, r[9] + A.startPos), y = fen::Ld32(r, r[9] + A.startPos + 4);
        const u32 hw = fen::Ld32(r, r[9] + A.halfSize), hh = fen::Ld32(r, r[9] + A.halfSize + 4);
        fen::St32(r, r[9] + A.box, x - hw);
        fen::St32(r, r[9] + A.box + 4, y - hh);
        fen::St32(r, r[9] + A.box + 8, x + hw);
        fen::St32(r, r[9] + A.box + 12, y + hh);
        fen::St32(r, r[9] + A.depth, 0);
        fen::St32(r, r[9] + A.depth + 4, 0);
        if constexpr (K == 1) {
            fen::St16(r, r[9] + kA1FollowerIndex, r[8]);
            // Only the three party positions have an entry in the block.
            if (r[8] < kPartyEntries) {
                const u32 entry = fen::Ld32(r, fen::Ld32(r, pool)) + r[8] * kPartyEntrySize;
                fen::St32(r, entry + kPartySpeed, 0);
                fen::St32(r, entry + kPartyDistance, 0);
                fen::St32(r, entry + kPartyCursor, ~0u);
            }
            const u32 id = fen::LdS16(r, r[fen::SP]);
            r[0] = 0;
            if (static_cast<s32>(id) >= static_cast<s32>(kRandomPhaseIds0) &&
                static_cast<s32>(id) <= static_cast<s32>(kRandomPhaseIds1)) {
                r[0] = kRandomPhases;
                FEN_CALL(Rand16Below);
            }
            FEN_CYCLES(2);
            fen::St16(r, r[9] + kA1RandomPhase, r[0]);
        }
    }
    if constexpr (K == 1) {
        FEN_CYCLES(3);
        fen::St8(r, r[9] + kA1AreaCheckHeld, 1);
        fen::St16(r, r[9] + kA1CurrentArea, kNoId);
    }

    if (r[11]) {
        FEN_CYCLES(4);
        r[0] = r[9] + A.boundMin;
        r[1] = r[9] + A.boundMax;
        FEN_CALL(MainLayerBounds);
        FEN_CYCLES(12);
        if constexpr (K == 1) {
            fen::St8(r, r[9] + kA1AppliedFacing, 0xFF);
            fen::St16(r, r[9] + kA1AnimVariant, 0x300);
            fen::St16(r, r[9] + kA1AnimMode, 1);
            fen::St32(r, r[9] + kA1AnimTimer, 0);
            fen::St16(r, r[9] + A.anim, fen::Ld32(r, kKind1AnimPool));
        } else {
            fen::St16(r, r[9] + A.anim, kKind23Anim);
        }
        fen::St8(r, r[9] + A.animChanged, 1);
        fen::St16(r, r[9] + A.pendingEffect, kNoId);
        fen::St16(r, r[9] + A.pendingEffectId, 0);
        r[0] = r[9] + A.sprite;
        r[2] = fen::Ld32(r, r[9] + A.flags);
        if constexpr (K == 1) {
            r[1] = fen::LdS16(r, r[9] + kA1LookId);
            FEN_CALL(SceneSpriteLoadKind);
        } else if constexpr (K == 2) {
            r[1] = fen::LdS16(r, r[9] + A.id);
            FEN_CALL(Ov11LoadResourceFmt);
        } else {
            r[1] = fen::LdS16(r, r[9] + A.id);
            FEN_CALL(SceneSpriteInitBlank);
        }
        FEN_CYCLES(4);
        r[0] = r[9] + A.script;
        r[1] = fen::Ld32(r, K == 1 ? kKind1ClassPool : K == 2 ? kKind2ClassPool : kKind3ClassPool);
        r[2] = r[9];
        FEN_CALL(ScriptContextCreate);
        if constexpr (K == 2) {
            FEN_CYCLES(3);
            if (static_cast<s32>(fen::LdS16(r, r[10])) == static_cast<s32>(kKind2DepthType)) {
                r[0] = r[9] + A.sprite;
                r[1] = 0;
                FEN_CALL(SceneSpriteSetDepth);
            }
        }
    }

    FEN_CYCLES(4);
    if constexpr (K == 1) {
        if (LayerPlaced(r[6]))
            fen::St16(r, r[9] + A.layerParam, fen::Ld16(r, r[5] + 8));
        else if (r[11])
            fen::St16(r, r[9] + A.layerParam, kNoId);
        if (r[11] && static_cast<s32>(fen::LdS16(r, r[10])) == 1) {
            r[0] = 0;
            FEN_CALL(Ov11Record84ModeIsZero);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = 0;
                r[1] = 2;
                r[2] = r[4];
                FEN_CALL(Ov11Record84Follow);
            }
        }
    } else if constexpr (K == 2) {
        fen::St16(r, r[9] + A.layerParam, fen::Ld16(r, r[5] + 0x0A));
    }
    FEN_CYCLES(4);
    fen::St8(r, r[9] + A.active, 1);
    r[0] = r[4];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
} // namespace

// Places a kind-1 actor from a placement entry; the slot used, or -1.
FEN_FUNC(EntityKind1Place) { return PlaceBody<1>(f, r); }

// Places a kind-2 actor from a placement entry; the slot used, or -1.
FEN_FUNC(EntityKind2Place) { return PlaceBody<2>(f, r); }

// Places a kind-3 actor from a placement entry; the slot used, or -1.
FEN_FUNC(EntityKind3Place) { return PlaceBody<3>(f, r); }
