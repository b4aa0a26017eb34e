// The actors of one placement group, per actor kind: their scripts started
// (looked up by type in the group's layer), stopped, their bindings dropped,
// their slots freed; and the release of a single slot.
#include "game/overlays/ov11/actors/actor_motion/actor_layout.h"

using namespace ov11;
using namespace ov11::actors;

namespace {
constexpr u32 kNone = ~0u;
constexpr u32 kAllGroups = static_cast<u32>(-2);
constexpr u32 kTypeTablePool = 0x022F8E64; // kind 1's 12-byte entries per actor type
constexpr u32 kTypeEntrySize = 12;
constexpr u32 kCommonTalk = 14, kCommonDefault = 12, kCommonLayer3 = 6;

// One kind: its layout, the script class of its actors, whether its global
// is kind 1's pair of words, and the pool words of its routines.
struct GroupKind {
    const KindLayout& k;
    u32 scriptClass;
    bool pair;
    u32 startPool, stopPool, unbindPool, freePool, slotPool;
};
const GroupKind kGroup1{kKind1, 3, true, 0x022F8E60, 0x022F8FB8, 0x022F8724, 0x022F856C, 0x022F85B8};
const GroupKind kGroup2{kKind2, 4, false, 0x022FCA90, 0x022FCBE4, 0x022FC5F0, 0x022FC440, 0x022FC48C};
const GroupKind kGroup3{kKind3, 5, false, 0x022FE1A0, 0x022FE2F4, 0x022FDD90, 0x022FDBE0, 0x022FDC2C};

inline u32 Table(u32* r, const GroupKind& g, u32 pool) {
    const u32 global = fen::Ld32(r, pool);
    return g.pair ? fen::Ld32(r, global + 4) : fen::Ld32(r, global);
}
inline u32 Record(const GroupKind& g, u32 table, u32 slot) {
    return table + static_cast<u32>(static_cast<s32>(static_cast<s16>(slot))) * g.k.size;
}
inline bool LayerRule(u32 layer) {
    const u32 low = layer & 0xFFFF;
    return low == 1 || low == 2;
}
inline bool InLayer(u32* r, const GroupKind& g, u32 rec, u32 layer, u32 group) {
    return fen::LdS16(r, rec + g.k.layer) == layer &&
           (group == kAllGroups || fen::LdS8(r, rec + g.k.layerGroup) == group);
}
inline bool InGroup(u32* r, const GroupKind& g, u32 rec, u32 group) {
    return group == kAllGroups || fen::LdS8(r, rec + g.k.group) == group;
}
inline bool Unassigned(u32* r, const GroupKind& g, u32 rec) { return fen::LdS8(r, rec + g.k.group) == kNone; }

// The start's frame: the script request (28 bytes) and the lookup's stack word.
constexpr u32 kRequest = 0x08, kStartFrame = 0x28;
constexpr u32 kReqMode = 0x18;
constexpr u32 kStartSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9;

// Runs visit() for every used slot of the kind's table in slot order, with
// r4 the layer argument, r5 the group argument, r6 the slot, r7 its record
// and r9 the table.
template <class Visit>
fen::Flow ForEachUsed(u32* r, const GroupKind& g, u32 pool, Visit visit) {
    FEN_CYCLES(8);
    r[4] = r[0];
    r[5] = r[1];
    r[9] = Table(r, g, pool);
    for (r[6] = 0; Below(r[6], g.k.slots); r[6] = NextSlot(r[6])) {
        FEN_CYCLES(6);
        r[7] = Record(g, r[9], r[6]);
        if (fen::LdS16(r, r[7] + g.k.id) == kNone) continue;
        FEN_DO(visit());
    }
    return fen::Flow::Next;
}

// Start: each selected actor's script looked up by its type; r0 = the starts' results ORed (r8).
fen::Flow StartGroupScripts(fen::Frame& f, u32* r, const GroupKind& g) {
    r[8] = 0;
    const bool layerRule = LayerRule(r[0]);
    FEN_DO(ForEachUsed(r, g, g.startPool, [&] {
        if (layerRule ? !InLayer(r, g, r[7], r[4], r[5]) : !InGroup(r, g, r[7], r[5])) return fen::Flow::Next;
        const u32 request = r[fen::SP] + kRequest;
        fen::OutArg(r, 0, r[5]);
        r[0] = request;
        r[1] = g.scriptClass;
        r[2] = fen::LdS16(r, r[7] + g.k.id);
        r[3] = r[4];
        OV11_HELPER_CALL_NTH(ScriptEntryFind, 1);
        FEN_CYCLES(3);
        u32 mode;
        if (layerRule) {
            if (r[0] == 0) {
                if (!g.pair) return fen::Flow::Next; // kinds 2 and 3 have no fallback
                // A type without a script of its own gets a common one.
                const u32 kind =
                    fen::LdS16(r, fen::Ld32(r, kTypeTablePool) + fen::LdS16(r, r[7] + g.k.id) * kTypeEntrySize);
                r[0] = 0;
                r[1] = request;
                r[2] = kind == 1 || kind == 2 ? kCommonTalk : kCommonDefault;
                OV11_HELPER_CALL_NTH(ScriptStartRecordForEvent, 1);
            }
            FEN_CYCLES(4);
            fen::St16(r, request + kReqMode, 0);
            r[0] = r[7] + g.k.script;
            r[1] = request;
            OV11_HELPER_CALL_NTH(ScriptContextUsesScript, 1);
            FEN_CYCLES(2);
            if (r[0] != 0) return fen::Flow::Next; // already running it
            r[0] = r[7] + g.k.boundMin;
            r[1] = r[7] + g.k.boundMax;
            OV11_HELPER_CALL_NTH(MainLayerBounds, 1);
            mode = kNone; // the mode is set
        } else if (r[0] != 0) {
            mode = 1;
        } else if (g.pair && r[4] == 3) {
            r[0] = 0;
            r[1] = request;
            r[2] = kCommonLayer3;
            OV11_HELPER_CALL_NTH(ScriptStartRecordForEvent, 2);
            mode = 1;
        } else {
            return fen::Flow::Next;
        }
        FEN_CYCLES(6);
        if (mode != kNone) fen::St16(r, request + kReqMode, mode);
        r[0] = r[7] + g.k.script;
        r[1] = 0;
        r[2] = request;
        if (layerRule) {
            OV11_HELPER_CALL_NTH(ScriptContextStart, 1);
        } else {
            OV11_HELPER_CALL_NTH(ScriptContextStart, 2);
        }
        FEN_CYCLES(3);
        r[8] |= r[0];
        fen::St8(r, r[7] + g.k.animChanged, 1);
        return fen::Flow::Next;
    }));
    r[0] = r[8];
    return fen::Flow::Next;
}

// Stop: the layer's scripts stopped, or the group's (and every unassigned
// actor's) halted and their group dropped. r0 = the results ORed.
fen::Flow StopGroupScripts(fen::Frame& f, u32* r, const GroupKind& g) {
    r[8] = 0;
    const bool layerRule = LayerRule(r[0]);
    FEN_DO(ForEachUsed(r, g, g.stopPool, [&] {
        r[0] = r[7] + g.k.script;
        if (layerRule) {
            if (!InLayer(r, g, r[7], r[4], r[5])) return fen::Flow::Next;
            OV11_HELPER_CALL_NTH(ScriptContextClear, 1);
        } else {
            if (!Unassigned(r, g, r[7]) && !InGroup(r, g, r[7], r[5])) return fen::Flow::Next;
            OV11_HELPER_CALL_NTH(ScriptContextHalt, 1);
            fen::St8(r, r[7] + g.k.group, kNone);
        }
        FEN_CYCLES(2);
        r[8] |= r[0];
        return fen::Flow::Next;
    }));
    r[0] = r[8];
    return fen::Flow::Next;
}

// Unbind: the layer's scripts cancelled and their layer binding dropped, or
// the group's cancelled with their group dropped.
fen::Flow UnbindGroup(fen::Frame& f, u32* r, const GroupKind& g) {
    const bool layerRule = LayerRule(r[0]);
    return ForEachUsed(r, g, g.unbindPool, [&] {
        if (layerRule ? !InLayer(r, g, r[7], r[4], r[5]) : !InGroup(r, g, r[7], r[5])) return fen::Flow::Next;
        r[0] = r[7] + g.k.script;
        r[1] = layerRule ? 0 : 1;
        OV11_HELPER_CALL_NTH(ScriptContextCancel, 1);
        FEN_CYCLES(3);
        if (layerRule) {
            fen::St16(r, r[7] + g.k.layer, kNone);
            if (g.pair) fen::St16(r, r[7] + kK1LayerParam, kNone);
        } else {
            fen::St8(r, r[7] + g.k.group, kNone);
        }
        return fen::Flow::Next;
    });
}

// Free: the layer's slots, or the group's; an actor without a group is
// freed only when it has no layer either.
fen::Flow FreeGroup(fen::Frame& f, u32* r, const GroupKind& g) {
    const bool layerRule = LayerRule(r[0]);
    return ForEachUsed(r, g, g.freePool, [&] {
        bool selected;
        if (layerRule) {
            selected = InLayer(r, g, r[7], r[4], r[5]);
        } else if (Unassigned(r, g, r[7])) {
            selected = fen::LdS16(r, r[7] + g.k.layer) == kNone;
        } else {
            selected = InGroup(r, g, r[7], r[5]);
        }
        if (!selected) return fen::Flow::Next;
        r[0] = r[6];
        if (&g == &kGroup1) {
            if (layerRule)
                OV11_HELPER_CALL_NTH(EntityKind1FreeSlot, 1);
            else
                OV11_HELPER_CALL_NTH(EntityKind1FreeSlot, 2);
        } else if (&g == &kGroup2) {
            if (layerRule)
                OV11_HELPER_CALL_NTH(EntityKind2FreeSlot, 1);
            else
                OV11_HELPER_CALL_NTH(EntityKind2FreeSlot, 2);
        } else {
            if (layerRule)
                OV11_HELPER_CALL_NTH(EntityKind3FreeSlot, 1);
            else
                OV11_HELPER_CALL_NTH(EntityKind3FreeSlot, 2);
        }
        return fen::Flow::Next;
    });
}

// The release of slot r0: the kind's display-object release (through its
// veneer), the script context's, then the id.
fen::Flow FreeSlot(fen::Frame& f, u32* r, const GroupKind& g) {
    FEN_CYCLES(6);
    r[4] = Record(g, Table(r, g, g.slotPool), r[0]);
    r[0] = r[4] + g.k.sprite;
    if (&g == &kGroup1) {
        OV11_HELPER_CALL_NTH(Ov11Veneer5c3c, 1);
    } else if (&g == &kGroup2) {
        OV11_HELPER_CALL_NTH(Ov11Veneer6efc, 1);
    } else {
        OV11_HELPER_CALL_NTH(Ov11Veneer6f9c, 1);
    }
    r[0] = r[4] + g.k.script;
    OV11_HELPER_CALL_NTH(ScriptLiteralJump, 1);
    FEN_CYCLES(2);
    fen::St16(r, r[4] + g.k.id, kNone);
    return fen::Flow::Next;
}
} // namespace

#define GROUP_ROUTINE(body, kind, saved, frame) \
    do {                                        \
        FEN_CYCLES(4);                          \
        fen::Push(r, (saved) | kLr);            \
        r[fen::SP] -= (frame);                  \
        FEN_DO(body(f, r, kind));               \
        r[fen::SP] += (frame);                  \
        FEN_POP_RETURN(saved);                  \
    } while (0)

// Frees the slots of a kind-1 placement group.
FEN_FUNC(EntityKind1FreeGroup) { GROUP_ROUTINE(FreeGroup, kGroup1, kStartSaved, 0); }

// Releases kind-1 slot r0: its display object and script context, then its
// id; nothing else of the record is cleared.
FEN_FUNC(EntityKind1FreeSlot) { GROUP_ROUTINE(FreeSlot, kGroup1, kR4, 0); }

// Drops the layer or group binding of kind-1 actors, cancelling their scripts.
FEN_FUNC(EntityKind1UnbindGroup) { GROUP_ROUTINE(UnbindGroup, kGroup1, kStartSaved, 0); }

// Starts the scripts of a kind-1 placement group; r0 = nonzero when one started.
FEN_FUNC(EntityKind1StartGroupScripts) { GROUP_ROUTINE(StartGroupScripts, kGroup1, kStartSaved, kStartFrame); }

// Stops or halts the scripts of a kind-1 group; r0 = the results ORed.
FEN_FUNC(EntityKind1StopGroupScripts) { GROUP_ROUTINE(StopGroupScripts, kGroup1, kStartSaved, 0); }

FEN_FUNC(EntityKind2FreeGroup) { GROUP_ROUTINE(FreeGroup, kGroup2, kStartSaved, 0); }

FEN_FUNC(EntityKind2FreeSlot) { GROUP_ROUTINE(FreeSlot, kGroup2, kR4, 0); }

FEN_FUNC(EntityKind2UnbindGroup) { GROUP_ROUTINE(UnbindGroup, kGroup2, kStartSaved, 0); }

FEN_FUNC(EntityKind2StartGroupScripts) { GROUP_ROUTINE(StartGroupScripts, kGroup2, kStartSaved, kStartFrame); }

FEN_FUNC(EntityKind2StopGroupScripts) { GROUP_ROUTINE(StopGroupScripts, kGroup2, kStartSaved, 0); }

FEN_FUNC(EntityKind3FreeGroup) { GROUP_ROUTINE(FreeGroup, kGroup3, kStartSaved, 0); }

FEN_FUNC(EntityKind3FreeSlot) { GROUP_ROUTINE(FreeSlot, kGroup3, kR4, 0); }

FEN_FUNC(EntityKind3UnbindGroup) { GROUP_ROUTINE(UnbindGroup, kGroup3, kStartSaved, 0); }

FEN_FUNC(EntityKind3StartGroupScripts) { GROUP_ROUTINE(StartGroupScripts, kGroup3, kStartSaved, kStartFrame); }

FEN_FUNC(EntityKind3StopGroupScripts) { GROUP_ROUTINE(StopGroupScripts, kGroup3, kStartSaved, 0); }

#undef GROUP_ROUTINE
