// The entity effect wrappers: each plays one fixed effect (or one of two, by
// a selector) on an entity through PlayEntityEffect, drawn at the anchor
// point overlay 10's effect table gives the effect, settled on its tile first.
// Status setters, clear routines and resolvers call them next to their
// messages and ignore the result.
#include "game/overlays/ov29/animation/display_effects/effect_call.h"

using namespace ov29fx;

namespace {
constexpr u32 kNoSelector = 16, kTableAnchor = 0x100, kFixedAnchor = 3;
enum After : u32 { kNothing, kSound524, kWait10 };
constexpr u32 kCueSound = 524, kAfterWaitFrames = 10;
constexpr u32 kSaved = kR4 | kR5;

// push {r4, r5, lr}; the entity kept in r4, the chosen id in r5; the
// effect's own anchor (or a fixed one), then the effect with stack words
// (2, 0, -1, 0). With a selector register, nonzero plays A, zero plays B.
template <Fx A, Fx B, u32 SelReg, u32 EntityReg, u32 Wait, u32 Anchor, After Then>
fen::Flow Wrapper(fen::Frame& f, u32* r) {
    FEN_CYCLES(5);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kEffectArgBytes;
    r[4] = r[EntityReg];
    const bool first = SelReg == kNoSelector || r[SelReg] != 0;
    FEN_CYCLES(3);
    r[5] = first ? PlayedId(r, A) : PlayedId(r, B);
    if constexpr (Anchor == kTableAnchor) {
        r[0] = first ? LookupId(r, A) : LookupId(r, B);
        FEN_CALL_OVERLAY(Ov10RecordByte25);
        FEN_CYCLES(2);
        r[3] = r[0] & 0xFF;
    } else {
        r[3] = Anchor;
    }
    FEN_CYCLES(8);
    EffectArgs(r, kSettleAtTile, 0, kNoDirection, 0);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = Wait;
    FEN_CALL(PlayEntityEffect);
    if constexpr (Then == kSound524) {
        FEN_CYCLES(4);
        r[5] = r[0];
        r[0] = r[4];
        r[1] = kCueSound;
        FEN_CALL(PlaySoundIfSet);
        r[0] = r[5];
    } else if constexpr (Then == kWait10) {
        FEN_CYCLES(4);
        r[5] = r[0];
        r[0] = kAfterWaitFrames;
        FEN_CALL(ModeWaitFrames);
        r[0] = r[5];
    }
    FEN_CYCLES(2);
    r[fen::SP] += kEffectArgBytes;
    FEN_POP_RETURN(kSaved);
}

template <Fx E, u32 Wait = 1, u32 Anchor = kTableAnchor, u32 EntityReg = 0, After Then = kNothing>
fen::Flow Fixed(fen::Frame& f, u32* r) {
    return Wrapper<E, E, kNoSelector, EntityReg, Wait, Anchor, Then>(f, r);
}
template <Fx A, Fx B>
fen::Flow TwoWay(fen::Frame& f, u32* r) {
    return Wrapper<A, B, 1, 0, 1, kTableAnchor, kNothing>(f, r);
}
} // namespace

// clang-format off
FEN_FUNC(EntityEffect471C) { return Fixed<Lit(0x022E4768)>(f, r); }
FEN_FUNC(EntityEffect476C) { return Fixed<Id(48)>(f, r); }
FEN_FUNC(EntityEffect486C) { return Fixed<Id(65)>(f, r); }
FEN_FUNC(EntityEffect48B8) { return Fixed<Id(286, 0x022E4910), 1, kTableAnchor, 0, kSound524>(f, r); }
FEN_FUNC(EntityEffect4914) { return Fixed<Id(430, 0x022E4960)>(f, r); }
FEN_FUNC(EntityEffect4964) { return Fixed<Lit(0x022E49B0)>(f, r); }
FEN_FUNC(EntityEffect49B4) { return Fixed<Lit(0x022E4A00)>(f, r); }
FEN_FUNC(EntityEffect4A04) { return Fixed<Id(402, 0x022E4A50)>(f, r); }
FEN_FUNC(EntityEffect4A54) { return Fixed<Id(398, 0x022E4AA0)>(f, r); }
FEN_FUNC(EntityEffect4AA4) { return Fixed<Id(400)>(f, r); }
FEN_FUNC(EntityEffect4AF0) { return Fixed<Id(21)>(f, r); }
FEN_FUNC(EntityEffect4B3C) { return Fixed<Lit(0x022E4B88)>(f, r); }
FEN_FUNC(EntityEffect4BB4) { return Fixed<Id(21)>(f, r); }
FEN_FUNC(EntityEffect4C00) { return Fixed<Id(15)>(f, r); }
FEN_FUNC(EntityEffect4C4C) { return Fixed<Id(21), 1, kFixedAnchor>(f, r); }
FEN_FUNC(EntityEffect4C84) { return Fixed<Lit(0x022E4CD0)>(f, r); }
FEN_FUNC(EntityEffect4CD4) { return Fixed<Lit(0x022E4D20)>(f, r); }
FEN_FUNC(EntityEffect539C) { return Fixed<Lit(0x022E53E8)>(f, r); }
FEN_FUNC(EntityEffect53F0) { return Fixed<Id(25)>(f, r); }
FEN_FUNC(EntityEffect543C) { return Fixed<Id(21), 1, kFixedAnchor>(f, r); }
FEN_FUNC(EntityEffect550C) { return Fixed<Id(318, 0x022E5558)>(f, r); }
FEN_FUNC(EntityEffect55F0) { return Fixed<Id(42), 1, kTableAnchor, 1>(f, r); }
FEN_FUNC(EntityEffect5650) { return Fixed<Lit(0x022E569C), 1, kTableAnchor, 1>(f, r); }
FEN_FUNC(EntityEffect5864) { return Fixed<Id(22)>(f, r); }
FEN_FUNC(EntityEffect60E4) { return Fixed<Id(41)>(f, r); }
FEN_FUNC(EntityEffect6130) { return Fixed<Lit(0x022E6178), 0>(f, r); }
FEN_FUNC(EntityEffect617C) { return Fixed<Lit(0x022E61C4), 0>(f, r); }
FEN_FUNC(EntityEffect61C8) { return Fixed<Lit(0x022E6210), 0>(f, r); }
FEN_FUNC(EntityEffect6214) { return Fixed<Lit(0x022E625C), 0>(f, r); }
FEN_FUNC(EntityEffect6260) { return Fixed<Id(424), 0>(f, r); }
FEN_FUNC(EntityEffect62A8) { return Fixed<Id(41), 0>(f, r); }
FEN_FUNC(EntityEffect62F0) { return Fixed<Id(72), 0>(f, r); }
FEN_FUNC(EntityEffect6338) { return Fixed<Id(422, 0x022E6384)>(f, r); }
FEN_FUNC(EntityEffect6388) { return Fixed<Lit(0x022E63D4)>(f, r); }
FEN_FUNC(EntityEffect63D8) { return Fixed<Id(398, 0x022E6420), 0>(f, r); }
FEN_FUNC(EntityEffect6424) { return Fixed<Id(432), 1, kTableAnchor, 0, kWait10>(f, r); }
FEN_FUNC(EntityEffect647C) { return Fixed<Id(424), 0>(f, r); }
FEN_FUNC(EntityEffect64C4) { return Fixed<Lit(0x022E650C), 0>(f, r); }
FEN_FUNC(EntityEffect6510) { return Fixed<Lit(0x022E6558), 0>(f, r); }
FEN_FUNC(EntityEffect655C) { return Fixed<Lit(0x022E65A4), 0>(f, r); }
FEN_FUNC(EntityEffect65A8) { return Fixed<Id(4)>(f, r); }
FEN_FUNC(EntityEffect65F4) { return Fixed<Id(286, 0x022E6640)>(f, r); }
FEN_FUNC(EntityEffect6644) { return Fixed<Lit(0x022E6690)>(f, r); }
FEN_FUNC(EntityEffect66D8) { return Fixed<Id(21)>(f, r); }
FEN_FUNC(EntityEffect6724) { return Fixed<Id(436)>(f, r); }
FEN_FUNC(EntityEffect6798) { return Fixed<Id(24)>(f, r); }

FEN_FUNC(EntityEffect4D28) { return TwoWay<Lit(0x022E4DC8), Id(404)>(f, r); }
FEN_FUNC(EntityEffect4DCC) { return TwoWay<Lit(0x022E4E70), Lit(0x022E4E6C)>(f, r); }
FEN_FUNC(EntityEffect4E74) { return TwoWay<Id(402, 0x022E4F18), Lit(0x022E4F14)>(f, r); }
FEN_FUNC(EntityEffect4F1C) { return TwoWay<Id(400), Id(398, 0x022E4FBC)>(f, r); }
FEN_FUNC(EntityEffect4FC0) { return TwoWay<Id(402, 0x022E5064), Lit(0x022E5060)>(f, r); }
FEN_FUNC(EntityEffect5068) { return TwoWay<Lit(0x022E5108), Id(404)>(f, r); }
FEN_FUNC(EntityEffect510C) { return TwoWay<Id(400), Id(398, 0x022E51AC)>(f, r); }
FEN_FUNC(EntityEffect51B0) { return TwoWay<Lit(0x022E5254), Lit(0x022E5250)>(f, r); }
FEN_FUNC(EntityEffect5258) { return TwoWay<Id(13), Id(396)>(f, r); }
FEN_FUNC(EntityEffect52F8) { return TwoWay<Id(14), Lit(0x022E5398)>(f, r); }
// clang-format on

namespace {
constexpr u32 kPickedA = 248, kPickedB = 249, kOwnTypeByte = 14, kTypeFallback = 14;
constexpr u32 kLevelEffectBase = 8, kLevelMapOn = 0x1C5;
} // namespace

// Entity in r1 (r0 ignored); r2 = 1 plays 248, anything else 249.
FEN_FUNC(EntityEffect5560) {
    FEN_CYCLES(5);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kEffectArgBytes;
    r[4] = r[1];
    r[5] = r[2] == 1 ? kPickedA : kPickedB;
    r[0] = r[5];
    FEN_CALL_OVERLAY(Ov10RecordByte25);
    FEN_CYCLES(10);
    r[3] = r[0] & 0xFF;
    EffectArgs(r, kSettleAtTile, 0, kNoDirection, 0);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = 1;
    FEN_CALL(PlayEntityEffect);
    r[fen::SP] += kEffectArgBytes;
    FEN_POP_RETURN(kSaved);
}

// The caller's effect r1 when one of the entity's type bytes is 14, else 14.
FEN_FUNC(EntityEffectOrType14) {
    FEN_CYCLES(5);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kEffectArgBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[1] = kOwnTypeByte;
    FEN_CALL(EntityByte5EIs);
    FEN_CYCLES(3);
    if (r[0] == 0) r[5] = kTypeFallback;
    r[0] = r[5];
    FEN_CALL_OVERLAY(Ov10RecordByte25);
    FEN_CYCLES(10);
    r[3] = r[0] & 0xFF;
    EffectArgs(r, kSettleAtTile, 0, kNoDirection, 0);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = 1;
    FEN_CALL(PlayEntityEffect);
    r[fen::SP] += kEffectArgBytes;
    FEN_POP_RETURN(kSaved);
}

// Effects 9 to 11 for levels 1 to 3, 8 for any other (negative included);
// the level is mapped first while the mode asks for it. No settle, forced.
FEN_FUNC(EntityEffectByLevel) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kEffectArgBytes;
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[1] + 8);
    if (fen::Ld8(r, fen::Ld32(r, fen::Ld32(r, 0x022E5508)) + kLevelMapOn) != 0) FEN_CALL(TableWordByIndex);
    FEN_CYCLES(12);
    r[1] = r[0] >= 1 && r[0] <= 3 ? kLevelEffectBase + r[0] : kLevelEffectBase;
    EffectArgs(r, 0, 1, kNoDirection, 0);
    r[0] = r[4];
    r[2] = 1;
    r[3] = kFixedAnchor;
    FEN_CALL(PlayEntityEffect);
    r[fen::SP] += kEffectArgBytes;
    FEN_POP_RETURN(kR4);
}

namespace {
constexpr u32 kCueSoundTablePool = 0x022E60D8, kCueTableAPool = 0x022E60DC, kCueTableBPool = 0x022E60E0;
} // namespace

// Cue i on the view's focus entity (or the leader): its sound, then, unless
// table A's entry is negative, the effect of table A (flag set, grid kind
// dispatch 0) or of table B, not waited for.
FEN_FUNC(FocusEntityCue) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kEffectArgBytes;
    r[5] = r[0];
    r[6] = r[1];
    r[4] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, 0x022E60D4)) + kMsFollowed);
    if (r[4] == 0) {
        FEN_CALL(GetPartyLeader);
        r[4] = r[0];
    }
    FEN_CYCLES(5);
    r[1] = fen::Ld16(r, fen::Ld32(r, kCueSoundTablePool) + 2 * r[5]);
    if (r[1] != kNoSound) {
        r[0] = r[4];
        FEN_CALL(PlaySoundIfSet);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, kCueTableAPool) + 4 * r[5]);
    if (static_cast<s32>(r[0]) < 0) {
        r[fen::SP] += kEffectArgBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    bool fromA = false;
    if (r[6] != 0) {
        FEN_CALL(GridKindDispatch);
        FEN_CYCLES(2);
        fromA = r[0] == 0;
    }
    FEN_CYCLES(4);
    r[6] = fen::Ld32(r, fen::Ld32(r, fromA ? kCueTableAPool : kCueTableBPool) + 4 * r[5]);
    r[0] = r[6];
    FEN_CALL_OVERLAY(Ov10RecordByte25);
    FEN_CYCLES(10);
    r[3] = r[0] & 0xFF;
    EffectArgs(r, kSettleAtTile, 0, kNoDirection, 0);
    r[0] = r[4];
    r[1] = r[6];
    r[2] = 0;
    FEN_CALL(PlayEntityEffect);
    r[fen::SP] += kEffectArgBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

namespace {
constexpr u32 kDoubleFirst = 602, kDoubleFirstPool = 0x022E585C, kDoubleSecondPool = 0x022E5860;
} // namespace

// Two effects in turn, each waited for: 602, then the second literal's.
FEN_FUNC(EntityEffect57D4) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kEffectArgBytes;
    r[4] = r[0];
    r[0] = fen::Ld32(r, kDoubleFirstPool);
    FEN_CALL_OVERLAY_NTH(Ov10RecordByte25, 1);
    FEN_CYCLES(10);
    r[3] = r[0] & 0xFF;
    EffectArgs(r, kSettleAtTile, 0, kNoDirection, 0);
    r[0] = r[4];
    r[1] = kDoubleFirst;
    r[2] = 1;
    FEN_CALL_NTH(PlayEntityEffect, 1);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kDoubleSecondPool);
    FEN_CALL_OVERLAY_NTH(Ov10RecordByte25, 2);
    FEN_CYCLES(10);
    r[3] = r[0] & 0xFF;
    EffectArgs(r, kSettleAtTile, 0, kNoDirection, 0);
    r[0] = r[4];
    r[1] = fen::Ld32(r, kDoubleSecondPool);
    r[2] = 1;
    FEN_CALL_NTH(PlayEntityEffect, 2);
    r[fen::SP] += kEffectArgBytes;
    FEN_POP_RETURN(kR4);
}
