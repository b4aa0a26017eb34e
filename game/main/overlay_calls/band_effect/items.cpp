// The band effect's spawned items, one step per frame: drifting items fly out
// in a straight line after a short hidden wait, orbit items circle outward on
// a widening spiral; both end once off the screen area. And the tick of the
// item block's seven animated objects.
#include "game/main/overlay_calls/layout.h"

using namespace ovcalls;

namespace {
// BandFxEntry
constexpr u32 kEntryX = 8, kEntryY = 12, kEntryDx = 24, kEntryDy = 28, kEntryAngle = 32, kEntryRadius = 36,
              kEntryCentreX = 48, kEntryCentreY = 52, kEntryAngleStep = 56, kEntryRadiusStep = 60, kEntryWait = 64;
// Pool68 entry
constexpr u32 kSpriteX = 0, kSpriteY = 2, kSpriteScaleX = 16, kSpriteScaleY = 18, kSpriteRotation = 40;
constexpr u32 kFullScale = 0x1000;
// Overlay 10's routine told that an item has ended.
constexpr u32 kItemEnded = 0x022C24DC;
// BandFxWork, BandFxItemBlock
constexpr u32 kWorkItems = 40, kWorkHold = 44, kWorkLoadPending = 48, kItemsObjects = 7160, kItemsActive = 8032;
constexpr u32 kObjectSize = 124, kObjects = 7;

inline s32 S(u32 v) { return static_cast<s32>(v); }
inline u32 Pixels(u32 v) { return fen::DivS32(v, 256); }
inline bool Within(u32 v, s32 lo, s32 hi) { return S(v) >= lo && S(v) <= hi; }
} // namespace

// Ends item r4 of record r6: releases its sprite and tells the overlay.
#define END_ITEM()                      \
    do {                                \
        r[0] = r[4];                    \
        FEN_CALL(BandFxEntryRelease);   \
        r[0] = r[6];                    \
        OVCALLS_CALL_AT(kItemEnded, 1); \
    } while (0)

// Advances the seven objects of the item block once the spawners have started.
FEN_FUNC(BandFxObjectsTick) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x0206BA58) + 8);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    r[4] = fen::Ld32(r, r[0] + kWorkItems);
    if (fen::Ld8(r, r[0] + kWorkLoadPending) == 0 && fen::Ld32(r, r[0] + kWorkHold) == 0 && r[4] != 0 &&
        fen::Ld8(r, r[4] + kItemsActive) != 0) {
        for (r[5] = 0; r[5] < kObjects; r[5]++) {
            FEN_CYCLES(4);
            r[0] = r[4] + kItemsObjects + r[5] * kObjectSize;
            FEN_CALL(ObjRecTick);
        }
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// One frame of a drifting item: hidden while it waits, then scaling up to
// full size and moving by its step.
FEN_FUNC(BandFxDriftStep) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    r[4] = fen::Ld32(r, r[6] + 4);
    r[0] = fen::LdS16(r, r[4]);
    FEN_CALL(Pool68Get);
    r[5] = r[0];
    if (S(fen::Ld32(r, r[4] + kEntryWait)) > 0) {
        r[0] = fen::LdS16(r, r[4]);
        r[1] = 0;
        FEN_CALL_NTH(Pool68SetVisible, 1);
        fen::St32(r, r[4] + kEntryWait, fen::Ld32(r, r[4] + kEntryWait) - 1);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(6);
    r[1] = fen::Ld16(r, r[5] + kSpriteScaleX);
    if (r[1] != kFullScale) {
        r[1] = r[1] >= 0xF00 ? kFullScale : r[1] + 0x100;
        fen::St16(r, r[5] + kSpriteScaleY, r[1]);
        fen::St16(r, r[5] + kSpriteScaleX, fen::Ld16(r, r[5] + kSpriteScaleY));
    }
    r[0] = fen::LdS16(r, r[4]);
    r[1] = 1;
    FEN_CALL_NTH(Pool68SetVisible, 2);
    FEN_CYCLES(10);
    fen::St32(r, r[4] + kEntryX, fen::Ld32(r, r[4] + kEntryX) + fen::Ld32(r, r[4] + kEntryDx));
    fen::St32(r, r[4] + kEntryY, fen::Ld32(r, r[4] + kEntryY) + fen::Ld32(r, r[4] + kEntryDy));
    if (Within(fen::LdS16(r, r[5] + kSpriteX), -64, 320) && Within(fen::LdS16(r, r[5] + kSpriteY), -64, 256)) {
        fen::St16(r, r[5] + kSpriteX, Pixels(fen::Ld32(r, r[4] + kEntryX)));
        fen::St16(r, r[5] + kSpriteY, Pixels(fen::Ld32(r, r[4] + kEntryY)));
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    END_ITEM();
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// One frame of an orbit item: a point on its spiral, the angle turned, the
// radius and its step grown, the scale grown, the rotation following the angle.
FEN_FUNC(BandFxOrbitStep) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[6] = r[0];
    r[4] = fen::Ld32(r, r[6] + 4);
    r[0] = fen::LdS16(r, r[4]);
    FEN_CALL(Pool68Get);
    r[5] = r[0];
    r[0] = fen::Ld32(r, r[4] + kEntryAngle);
    FEN_CALL(Cos4096);
    r[1] = fen::Ld32(r, r[4] + kEntryRadius);
    FEN_CALL_NTH(Fixed8Mul, 1);
    r[7] = fen::Ld32(r, r[4] + kEntryCentreX) + r[0];
    r[0] = fen::Ld32(r, r[4] + kEntryAngle);
    FEN_CALL(Sin4096);
    r[0] = 0 - r[0];
    r[1] = fen::Ld32(r, r[4] + kEntryRadius);
    FEN_CALL_NTH(Fixed8Mul, 2);
    FEN_CYCLES(16);
    fen::St32(r, r[4] + kEntryX, r[7]);
    fen::St32(r, r[4] + kEntryY, fen::Ld32(r, r[4] + kEntryCentreY) + r[0]);
    fen::St32(r, r[4] + kEntryAngle,
              (fen::Ld32(r, r[4] + kEntryAngle) + fen::Ld32(r, r[4] + kEntryAngleStep)) & fen::Ld32(r, 0x0206C0D4));
    fen::St32(r, r[4] + kEntryRadius, fen::Ld32(r, r[4] + kEntryRadius) + fen::Ld32(r, r[4] + kEntryRadiusStep));
    if (fen::Ld16(r, r[5] + kSpriteScaleX) < 0xFFF) {
        fen::St16(r, r[5] + kSpriteScaleX, fen::Ld16(r, r[5] + kSpriteScaleX) + 128);
        fen::St16(r, r[5] + kSpriteScaleY, fen::Ld16(r, r[5] + kSpriteScaleY) + 128);
    }
    fen::St32(r, r[4] + kEntryRadiusStep, fen::Ld32(r, r[4] + kEntryRadiusStep) + 8);
    if (Within(fen::LdS16(r, r[5] + kSpriteX), -64, 320) && Within(fen::LdS16(r, r[5] + kSpriteY), -64, 320)) {
        r[0] = fen::Lsl(fen::Ld32(r, r[4] + kEntryAngle), 4);
        fen::St16(r, r[5] + kSpriteRotation, S(fen::Ld32(r, r[4] + kEntryAngleStep)) < 0 ? r[0] : 0x10000 - r[0]);
        fen::St16(r, r[5] + kSpriteX, Pixels(fen::Ld32(r, r[4] + kEntryX)));
        fen::St16(r, r[5] + kSpriteY, Pixels(fen::Ld32(r, r[4] + kEntryY)));
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    END_ITEM();
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

#undef END_ITEM
