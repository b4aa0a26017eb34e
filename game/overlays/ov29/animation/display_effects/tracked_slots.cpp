// Effects that follow an entity: up to three tracked at once, moved to their
// entity's anchor point every frame, forgotten once they have ended.
#include "game/overlays/ov29/animation/display_effects/effect_call.h"

using namespace ov29fx;

namespace {
constexpr u32 kAddPool = 0x022E6DCC, kPrunePool = 0x022E6E3C, kFollowPool = 0x022E6F90,
              kDefaultOffsetPool = 0x022E6F8C;
// TrackedEffectSlot: three of 16 bytes at +0x618 of the record.
constexpr u32 kSlots = 3, kSlotBytes = 16, kSlotHandle = 0, kSlotValue = 4, kSlotAnchor = 8, kSlotEntity = 12;
constexpr u32 kFree = 0xFFFFFFFF, kNoAnchor = 0xFFFFFFFF;

inline u32 SlotsOf(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)) + kMsRecords618; }
} // namespace

// Handle r0 tracked for entity r1 in the first free slot, with its anchor
// byte; all three in use: nothing stored and r0 as it came.
FEN_FUNC(TrackedEffectAdd) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[3] = SlotsOf(r, kAddPool);
    for (r[12] = 0; r[12] < kSlots; r[12]++) {
        FEN_CYCLES(5);
        r[4] = r[3] + r[12] * kSlotBytes;
        if (fen::Ld32(r, r[4] + kSlotHandle) != kFree) continue;
        FEN_CYCLES(6);
        fen::St32(r, r[4] + kSlotHandle, r[0]);
        fen::St32(r, r[4] + kSlotEntity, r[1]);
        fen::St32(r, r[4] + kSlotValue, r[2]);
        r[0] = fen::Sext16(r[0]);
        FEN_CALL_OVERLAY(Ov10FxPosModeGet);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kSlotAnchor, r[0]);
        FEN_POP_RETURN(kR4);
    }
    FEN_POP_RETURN(kR4);
}

// Frees the slots whose effect has ended.
FEN_FUNC(TrackedEffectsPrune) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = SlotsOf(r, kPrunePool);
    for (r[4] = 0; r[4] < kSlots; r[4]++) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[5] + r[4] * kSlotBytes + kSlotHandle);
        if (static_cast<s32>(r[0]) < 0) continue;
        FEN_CALL_OVERLAY(Ov10SlotLookup);
        FEN_CYCLES(2);
        if (r[0] != 0) continue;
        FEN_CYCLES(3);
        fen::St32(r, r[5] + r[4] * kSlotBytes + kSlotHandle, kFree);
        fen::St32(r, r[5] + r[4] * kSlotBytes + kSlotEntity, 0);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

namespace {
// The follower's frame: its stack word, the position, the offset, the default record.
constexpr u32 kFoPos = 4, kFoOffset = 8, kFoDefault = 12, kFoFrame = 24;
constexpr u32 kFoSaved = kR4 | kR5 | kR6 | kR7;
} // namespace

// Every tracked effect of entity r0 placed at the entity's position plus
// its anchor point (or the default offset), at depth r1.
FEN_FUNC(TrackedEffectsFollowEntity) {
    FEN_CYCLES(8);
    fen::Push(r, kFoSaved | kLr);
    r[fen::SP] -= kFoFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[0] = fen::Ld32(r, kDefaultOffsetPool);
    for (u32 i = 0; i < 8; i += 2) fen::St16(r, fen::Sp(r, kFoDefault + i), fen::Ld16(r, r[0] + i));
    r[7] = SlotsOf(r, kFollowPool);
    for (r[6] = 0; r[6] < kSlots; r[6]++) {
        FEN_CYCLES(5);
        r[12] = r[7] + r[6] * kSlotBytes;
        if (static_cast<s32>(fen::Ld32(r, r[12] + kSlotHandle)) < 0) continue;
        if (fen::Ld32(r, r[12] + kSlotEntity) != r[4]) continue;
        FEN_CYCLES(12);
        fen::St16(r, fen::Sp(r, kFoPos), Pixel(r, r[4], kEntPixelX));
        fen::St16(r, fen::Sp(r, kFoPos + 2), Pixel(r, r[4], kEntPixelY));
        fen::St16(r, fen::Sp(r, kFoOffset), fen::Ld16(r, fen::Sp(r, kFoDefault)));
        fen::St16(r, fen::Sp(r, kFoOffset + 2), fen::Ld16(r, fen::Sp(r, kFoDefault + 2)));
        r[2] = fen::LdS8(r, r[12] + kSlotAnchor);
        if (r[2] != kNoAnchor) {
            r[0] = fen::Sp(r, kFoOffset);
            r[1] = r[4] + kEntObject;
            r[2] &= 0xFF;
            FEN_CALL(ObjRecFn1cf90);
        }
        FEN_CYCLES(8);
        r[12] = r[7] + r[6] * kSlotBytes;
        fen::OutArg(r, 0, fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataDirection));
        r[0] = fen::LdS16(r, r[12] + kSlotHandle);
        r[1] = fen::Sp(r, kFoPos);
        r[2] = fen::Sp(r, kFoOffset);
        r[3] = r[5];
        FEN_CALL_OVERLAY(Ov10EffectPlace);
    }
    r[fen::SP] += kFoFrame;
    FEN_POP_RETURN(kFoSaved);
}
