// The band effect's per-frame step: the bands slide in from the sides; in
// mode 1 a central sprite then scales through three phases, seven objects
// start and two spawners send items out from the centre; mode 2 ends once its
// bands are in place. And the routines that place its sprites.
#include "game/main/overlay_calls/layout.h"

using namespace ovcalls;

namespace {
constexpr u32 kNone = 0xFFFFFFFF;
// BandFxAnchor
constexpr u32 kAnchorSpin = 0, kAnchorSlide = 4, kAnchorWork = 8, kAnchorRadial = 12;
// BandFxWork
constexpr u32 kWorkMode = 0, kWorkGfx = 4, kWorkList = 36, kWorkItems = 40, kWorkHold = 44, kWorkLoadPending = 48,
              kWorkFinished = 49, kWorkDelay = 56, kWorkFrames = 60;
// BandFxGfxSet
constexpr u32 kGfxEnds = 0, kGfxEndsOffset = 4, kGfxCentral = 8, kGfxCentralOffset = 12, kGfxBands = 16,
              kGfxBandsOffset = 20, kGfxIndex = 24;
// BandFxList
constexpr u32 kListA = 0, kListB = 4, kListTimer = 8, kListState = 12, kListCount = 724;
// BandFxEntry
constexpr u32 kEntrySize = 88, kEntryArrived = 4, kEntryX = 8, kEntryY = 12, kEntryDx = 24, kEntryDy = 28,
              kEntryAngle = 32, kEntryRadius = 36, kEntryCentreX = 48, kEntryCentreY = 52, kEntryAngleStep = 56,
              kEntryRadiusStep = 60, kEntryWait = 64, kEntryBlock = 84;
// BandFxItemBlock
constexpr u32 kItemSlots = 80, kCentral = 7044, kCentralPhase = 7048, kCentralX = 7052, kCentralY = 7056,
              kScaleStep = 7116, kPhaseFrames = 7120, kPhaseLength = 7124, kSpawnStarted = 7132, kSpawn1Count = 7136,
              kSpawn2Count = 7140, kSpawn1Base = 7144, kSpawn1Period = 7148, kSpawn2Period = 7152, kSpawnState = 7156,
              kObjects = 7160, kObjectsActive = 8032;
constexpr u32 kObjectSize = 124, kObjectCount = 7, kObjectRowSize = 12;
// Pool68 entry
constexpr u32 kSpriteX = 0, kSpriteY = 2, kSpriteHalfW = 8, kSpriteHalfH = 10, kSpriteScaleX = 16, kSpriteScaleY = 18,
              kSpriteWidth = 26, kSpriteHeight = 28, kSpriteOrder = 42, kSpriteByte60 = 60;
constexpr u32 kBandStart = 0x14000, kEndsAhead = 0x10000, kEndsArrived = 0x11000;
constexpr u32 kCentreX = 0x8000, kCentreY = 0x6000, kPhaseLengthValue = 40, kFullScale = 4096, kScaleCap = 0x4000;
constexpr u32 kBandOrder = 224, kEndsOrder = 112, kCentralOrder = 128;
// Overlay 10's routines: the effect's frame, and each new item.
constexpr u32 kOverlayFrame = 0x022C23EC, kOverlayItem = 0x022C2450;

inline s32 S(u32 v) { return static_cast<s32>(v); }
inline u32 Div(u32 n, u32 d) { return fen::DivS32(n, d); }
inline u32 Mod(u32 n, u32 d) {
    u32 rem;
    fen::DivS32(n, d, &rem);
    return rem;
}
inline u32 HalfOf(u32* r, u32 at) { return Div(fen::LdS16(r, at), 2); }
// The number of cell rows of the items' container.
inline u32 ItemRows(u32* r, u32 g) { return fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, g + kGfxEnds)) + 4); }
} // namespace

// Places entry r0 as a new sprite of container g + `container`: position,
// step, order, cell row and colour from the stack words; r0 = the pool index.
#define PLACE(container, offset, kind)                                     \
    FEN_CYCLES(8);                                                         \
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);                             \
    r[fen::SP] -= 12;                                                      \
    r[4] = r[0];                                                           \
    r[5] = r[1];                                                           \
    r[6] = r[2];                                                           \
    r[7] = r[3];                                                           \
    r[1] = kEntrySize;                                                     \
    FEN_CALL(MemZero8);                                                    \
    fen::St16(r, r[4], kNone);                                             \
    FEN_CALL(Pool68Alloc);                                                 \
    fen::St16(r, r[4], r[0]);                                              \
    if (r[0] == kNone) {                                                   \
        r[0] = 0;                                                          \
        r[fen::SP] += 12;                                                  \
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);                             \
    }                                                                      \
    FEN_CYCLES(12);                                                        \
    fen::St32(r, r[4] + kEntryX, r[6]);                                    \
    fen::St32(r, r[4] + kEntryY, r[7]);                                    \
    fen::St32(r, r[4] + kEntryDx, fen::InArg(r, f, 0));                    \
    fen::St32(r, r[4] + kEntryDy, fen::InArg(r, f, 1));                    \
    r[0] = fen::LdS16(r, r[4]);                                            \
    FEN_CALL(Pool68Get);                                                   \
    r[6] = r[0];                                                           \
    fen::St8(r, r[6] + kSpriteByte60, 0);                                  \
    fen::St16(r, r[6] + kSpriteOrder, fen::InArg(r, f, 2));                \
    fen::St16(r, r[6] + kSpriteX, Div(fen::Ld32(r, r[4] + kEntryX), 256)); \
    fen::St16(r, r[6] + kSpriteY, Div(fen::Ld32(r, r[4] + kEntryY), 256)); \
    fen::OutArg(r, 0, kind);                                               \
    fen::OutArg(r, 1, fen::Asr(fen::Lsl(fen::InArg(r, f, 4), 20), 16));    \
    r[0] = r[6];                                                           \
    r[1] = fen::Ld32(r, r[5] + (container));                               \
    r[2] = fen::InArg<s16>(r, f, 3);                                       \
    r[3] = fen::Ld32(r, r[5] + (offset));                                  \
    FEN_CALL(GfxParamsFromTable)

// Places a band: a sprite of the bands' container.
FEN_FUNC(BandFxEntryPlaceA) {
    PLACE(kGfxBands, kGfxBandsOffset, 0);
    r[0] = 0;
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Places a band end or item: a sprite of the second container, centred; 0
// when the pool had no entry.
FEN_FUNC(BandFxEntryPlaceB) {
    PLACE(kGfxEnds, kGfxEndsOffset, 1);
    FEN_CYCLES(5);
    fen::St16(r, r[6] + kSpriteHalfW, HalfOf(r, r[6] + kSpriteWidth));
    fen::St16(r, r[6] + kSpriteHalfH, HalfOf(r, r[6] + kSpriteHeight));
    r[0] = 1;
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

#undef PLACE

// An item in the first free slot of the block, placed at (x, y); 0 when none.
FEN_FUNC(BandFxItemSpawn) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 20;
    r[4] = r[0];
    for (r[5] = r[4]; r[5] < r[4] + kItemSlots * kEntrySize; r[5] += kEntrySize) {
        FEN_CYCLES(4);
        if (fen::LdS16(r, r[5]) == kNone) break;
    }
    if (r[5] == r[4] + kItemSlots * kEntrySize) {
        r[0] = 0;
        r[fen::SP] += 20;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(8);
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, 0);
    fen::OutArg(r, 2, fen::InArg(r, f, 0));
    fen::OutArg(r, 3, fen::InArg(r, f, 1));
    fen::OutArg(r, 4, fen::InArg(r, f, 2));
    r[0] = r[5];
    FEN_CALL(BandFxEntryPlaceB);
    if (r[0] != 0) {
        fen::St32(r, r[5] + kEntryBlock, r[4]);
        r[0] = r[5];
    }
    r[fen::SP] += 20;
    FEN_POP_RETURN(kR4 | kR5);
}

// Sets the sprite of entry `e` to the entry's position, unless it has none.
#define POSITION(e, nth)                                                            \
    do {                                                                            \
        r[0] = fen::LdS16(r, e);                                                    \
        if (r[0] != kNone) {                                                        \
            r[12] = (e);                                                            \
            fen::St32(r, r[fen::SP] + 36, r[12]);                                   \
            FEN_CALL_NTH(Pool68Get, nth);                                           \
            r[12] = fen::Ld32(r, r[fen::SP] + 36);                                  \
            fen::St16(r, r[0] + kSpriteX, Div(fen::Ld32(r, r[12] + kEntryX), 256)); \
            fen::St16(r, r[0] + kSpriteY, Div(fen::Ld32(r, r[12] + kEntryY), 256)); \
        }                                                                           \
    } while (0)
// Places entry `e` with PlaceA or PlaceB: position, step, order, row, colour.
#define PLACE_ENTRY(routine, nth, e, x, y, dx, order, row, colour) \
    do {                                                           \
        fen::OutArg(r, 0, dx);                                     \
        fen::OutArg(r, 1, 0);                                      \
        fen::OutArg(r, 2, order);                                  \
        fen::OutArg(r, 3, row);                                    \
        fen::OutArg(r, 4, colour);                                 \
        r[0] = (e);                                                \
        r[1] = r[6];                                               \
        r[2] = (x);                                                \
        r[3] = (y);                                                \
        FEN_CALL_NTH(routine, nth);                                \
    } while (0)
// An item of the block at the screen's centre with order and row from the stack locals.
#define SPAWN_ITEM(nth)                                   \
    do {                                                  \
        fen::OutArg(r, 0, fen::Ld32(r, r[fen::SP] + 24)); \
        fen::OutArg(r, 1, fen::Ld32(r, r[fen::SP] + 28)); \
        fen::OutArg(r, 2, 0);                             \
        r[0] = r[5];                                      \
        r[1] = r[6];                                      \
        r[2] = kCentreX;                                  \
        r[3] = kCentreY;                                  \
        FEN_CALL_NTH(BandFxItemSpawn, nth);               \
    } while (0)
#define RAND(nth) FEN_CALL_NTH(Rand16Next, nth)

// One frame of the effect: 0 when there is none, else 1.
FEN_FUNC(BandFxStep) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 0x30; // stack words 0..4, locals +20 .. +36
    r[11] = fen::Ld32(r, 0x0206B9BC);
    r[4] = fen::Ld32(r, r[11] + kAnchorWork);
    if (r[4] == 0) {
        r[0] = 0;
        goto leave;
    }
    r[0] = r[4];
    OVCALLS_CALL_AT(kOverlayFrame, 1);
    FEN_CYCLES(6);
    if (fen::Ld8(r, r[4] + kWorkLoadPending) != 0) {
        r[0] = 1;
        goto leave;
    }
    if (fen::Ld32(r, r[4] + kWorkHold) != 0) goto counted;
    if (S(fen::Ld32(r, r[4] + kWorkDelay)) > 0) {
        fen::St32(r, r[4] + kWorkDelay, fen::Ld32(r, r[4] + kWorkDelay) - 1);
        goto counted;
    }
    r[5] = fen::Ld32(r, r[4] + kWorkItems);
    r[6] = r[4] + kWorkGfx;
    r[7] = fen::Ld32(r, r[4] + kWorkList);
    if (fen::Ld32(r, r[4] + kWorkMode) == 1) goto mode1;

    // Mode 2: four bands slide in; the effect ends once the band ends are in place.
    if (fen::Ld32(r, r[7] + kListState) == 0) {
        for (r[8] = 0; r[8] < fen::Ld32(r, r[7] + kListCount); r[8]++) {
            FEN_CYCLES(20);
            r[9] = fen::Lsl(fen::Ld32(r, fen::Ld32(r, 0x0206B9D8) + 4 * r[8]), 8) + 0x800; // y
            r[10] = (r[8] & 1) ? 0x2000 : 0;
            if (r[8] >= 2) r[10] = 0 - r[10];
            fen::St32(r, r[fen::SP] + 20, r[8] < 2 ? 0 - kBandStart : kBandStart); // x0
            fen::St32(r, r[fen::SP] + 24, Div(0 - fen::Ld32(r, r[fen::SP] + 20), fen::Ld32(r, r[11] + kAnchorSlide)));
            PLACE_ENTRY(BandFxEntryPlaceA, 1, fen::Ld32(r, r[7] + kListA) + r[8] * kEntrySize,
                        fen::Ld32(r, r[fen::SP] + 20) + r[10], r[9], fen::Ld32(r, r[fen::SP] + 24), kBandOrder, r[8],
                        1);
            r[0] = fen::LdS16(r, fen::Ld32(r, r[7] + kListA) + r[8] * kEntrySize);
            FEN_CALL_NTH(Pool68Get, 1);
            r[0] = fen::LdS16(r, r[0] + kSpriteHeight); // h
            fen::St32(r, r[fen::SP] + 28, r[0]);
            r[1] = r[0] == 40 ? 3 : r[0] == 32 ? 2 : 1;
            PLACE_ENTRY(BandFxEntryPlaceB, 1, fen::Ld32(r, r[7] + kListB) + r[8] * kEntrySize,
                        fen::Ld32(r, r[fen::SP] + 20) + (r[8] < 2 ? kEndsAhead : 0) + r[10],
                        r[9] + Div(fen::Ld32(r, r[fen::SP] + 28), 2) * 256, fen::Ld32(r, r[fen::SP] + 24), kEndsOrder,
                        r[1], 0);
        }
        fen::St32(r, r[7] + kListTimer, fen::Ld32(r, r[11] + kAnchorSlide));
        fen::St32(r, r[7] + kListState, 1);
    } else if (fen::Ld32(r, r[7] + kListState) == 1) {
        for (r[8] = 0; r[8] < fen::Ld32(r, r[7] + kListCount); r[8]++) {
            FEN_CYCLES(16);
            r[9] = fen::Ld32(r, r[7] + kListA) + r[8] * kEntrySize;
            if (fen::Ld32(r, r[9] + kEntryArrived) == 0) {
                fen::St32(r, r[9] + kEntryX, fen::Ld32(r, r[9] + kEntryX) + fen::Ld32(r, r[9] + kEntryDx));
                fen::St32(r, r[9] + kEntryY, fen::Ld32(r, r[9] + kEntryY) + fen::Ld32(r, r[9] + kEntryDy));
                const s32 dx = S(fen::Ld32(r, r[9] + kEntryDx)), x = S(fen::Ld32(r, r[9] + kEntryX));
                if ((dx > 0 && x >= 0) || (dx < 0 && x <= 0)) {
                    fen::St32(r, r[9] + kEntryX, 0);
                    fen::St32(r, r[9] + kEntryArrived, 1);
                }
                POSITION(r[9], 2);
            }
            r[9] = fen::Ld32(r, r[7] + kListB) + r[8] * kEntrySize;
            fen::St32(r, r[9] + kEntryX, fen::Ld32(r, r[9] + kEntryX) + fen::Ld32(r, r[9] + kEntryDx));
            fen::St32(r, r[9] + kEntryY, fen::Ld32(r, r[9] + kEntryY) + fen::Ld32(r, r[9] + kEntryDy));
            POSITION(r[9], 3);
        }
        if (S(fen::Ld32(r, fen::Ld32(r, r[7] + kListB) + kEntryX)) > S(kEndsArrived))
            fen::St32(r, r[7] + kListState, 2);
    }
    if (fen::Ld32(r, r[7] + kListState) == 2) fen::St8(r, r[4] + kWorkFinished, 1);
    goto counted;

mode1:
    if (fen::Ld32(r, r[7] + kListState) == 0) {
        r[10] = fen::Lsl(Div(192, fen::Ld32(r, r[7] + kListCount)), 8); // stride
        for (r[8] = 0; r[8] < fen::Ld32(r, r[7] + kListCount); r[8]++) {
            FEN_CYCLES(16);
            fen::St32(r, r[fen::SP] + 20, (r[8] & 1) ? kBandStart : 0 - kBandStart);
            fen::St32(r, r[fen::SP] + 24, Div(0 - fen::Ld32(r, r[fen::SP] + 20), fen::Ld32(r, r[11] + kAnchorSlide)));
            PLACE_ENTRY(BandFxEntryPlaceA, 2, fen::Ld32(r, r[7] + kListA) + r[8] * kEntrySize,
                        fen::Ld32(r, r[fen::SP] + 20), r[8] * r[10], fen::Ld32(r, r[fen::SP] + 24), kBandOrder, r[8],
                        0);
            PLACE_ENTRY(BandFxEntryPlaceB, 2, fen::Ld32(r, r[7] + kListB) + r[8] * kEntrySize,
                        fen::Ld32(r, r[fen::SP] + 20) + ((r[8] & 1) ? 0 : kEndsAhead), r[8] * r[10],
                        fen::Ld32(r, r[fen::SP] + 24), kEndsOrder, 3, 0);
            r[0] = fen::LdS16(r, fen::Ld32(r, r[7] + kListB) + r[8] * kEntrySize);
            if (r[0] != kNone) {
                FEN_CALL_NTH(Pool68Get, 4);
                fen::St16(r, r[0] + kSpriteHalfW, HalfOf(r, r[0] + kSpriteWidth));
                fen::St16(r, r[0] + kSpriteHalfH, 0);
            }
        }
        fen::St32(r, r[7] + kListTimer, fen::Ld32(r, r[11] + kAnchorSlide));
        fen::St32(r, r[7] + kListState, 1);
        goto counted;
    }
    if (fen::Ld32(r, r[7] + kListState) == 1) {
        for (r[8] = 0; r[8] < fen::Ld32(r, r[7] + kListCount); r[8]++) {
            FEN_CYCLES(16);
            for (r[10] = kListA; r[10] <= kListB; r[10] += 4) {
                r[9] = fen::Ld32(r, r[7] + r[10]) + r[8] * kEntrySize;
                fen::St32(r, r[9] + kEntryX, fen::Ld32(r, r[9] + kEntryX) + fen::Ld32(r, r[9] + kEntryDx));
                fen::St32(r, r[9] + kEntryY, fen::Ld32(r, r[9] + kEntryY) + fen::Ld32(r, r[9] + kEntryDy));
                POSITION(r[9], 5);
            }
        }
        if (fen::Ld32(r, r[7] + kListTimer) != 0) {
            fen::St32(r, r[7] + kListTimer, fen::Ld32(r, r[7] + kListTimer) - 1);
        } else {
            for (r[8] = 0; r[8] < fen::Ld32(r, r[7] + kListCount); r[8]++) {
                FEN_CYCLES(8);
                r[9] = fen::Ld32(r, r[7] + kListA) + r[8] * kEntrySize;
                fen::St32(r, r[9] + kEntryX, 0);
                fen::St32(r, r[9] + kEntryDx, 0);
                fen::St32(r, r[9] + kEntryDy, 0);
                POSITION(r[9], 6);
            }
        }
        if (S(fen::Ld32(r, fen::Ld32(r, r[7] + kListB) + kEntryX)) > S(kEndsArrived)) {
            // The central sprite.
            FEN_CYCLES(10);
            fen::St32(r, r[5] + kCentralX, kCentreX);
            fen::St32(r, r[5] + kCentralY, kCentreY);
            FEN_CALL_NTH(Pool68Alloc, 1);
            fen::St16(r, r[5] + kCentral, r[0]);
            if (fen::LdS16(r, r[5] + kCentral) != kNone) {
                r[0] = fen::LdS16(r, r[5] + kCentral);
                FEN_CALL_NTH(Pool68Get, 7);
                r[9] = r[0];
                fen::St8(r, r[9] + kSpriteByte60, 0);
                fen::St16(r, r[9] + kSpriteOrder, kCentralOrder);
                fen::St16(r, r[9] + kSpriteX, Div(kCentreX, 256));
                fen::St16(r, r[9] + kSpriteY, Div(kCentreY, 256));
                fen::OutArg(r, 0, 2);
                fen::OutArg(r, 1, 0);
                r[0] = r[9];
                r[1] = fen::Ld32(r, r[6] + kGfxCentral);
                r[2] = 0;
                r[3] = fen::Ld32(r, r[6] + kGfxCentralOffset);
                FEN_CALL(GfxParamsFromTable);
                fen::St16(r, r[9] + kSpriteHalfW, HalfOf(r, r[9] + kSpriteWidth));
                fen::St16(r, r[9] + kSpriteHalfH, HalfOf(r, r[9] + kSpriteHeight));
                fen::St16(r, r[9] + kSpriteScaleX, 0);
                fen::St16(r, r[9] + kSpriteScaleY, 0);
            }
            fen::St32(r, r[5] + kPhaseLength, kPhaseLengthValue);
            fen::St16(r, r[5] + kScaleStep, Div(kFullScale, kPhaseLengthValue));
            fen::St32(r, r[7] + kListState, 2);
        }
        goto counted;
    }
    if (fen::Ld32(r, r[7] + kListState) != 2) goto counted;

    // State 2: the central sprite's phases.
    if (fen::LdS16(r, r[5] + kCentral) != kNone) {
        r[0] = fen::LdS16(r, r[5] + kCentral);
        FEN_CALL_NTH(Pool68Get, 8);
        FEN_CYCLES(16);
        r[9] = r[0];
        r[10] = fen::Ld16(r, r[9] + kSpriteScaleX); // s
        if (fen::Ld32(r, r[5] + kCentralPhase) < 2) {
            fen::St32(r, r[5] + kPhaseFrames, fen::Ld32(r, r[5] + kPhaseFrames) + 1);
            if (fen::Ld32(r, r[5] + kPhaseFrames) > fen::Ld32(r, r[5] + kPhaseLength)) {
                fen::St32(r, r[5] + kCentralPhase, fen::Ld32(r, r[5] + kCentralPhase) + 1);
                if (fen::Ld32(r, r[5] + kCentralPhase) == 2) {
                    fen::St16(r, r[5] + kScaleStep, Div(3072, fen::Ld32(r, r[5] + kPhaseLength)));
                    fen::St32(r, r[5] + kSpawn2Period, 1);
                    fen::St32(r, r[5] + kSpawn1Base, 8);
                    fen::St32(r, r[5] + kSpawn1Count, fen::Ld32(r, r[5] + kSpawn1Period));
                    fen::St32(r, r[5] + kSpawn2Count, fen::Ld32(r, r[5] + kSpawn2Period));
                } else if (fen::Ld32(r, r[5] + kCentralPhase) == 1) {
                    fen::St16(r, r[5] + kScaleStep, Div(3072, fen::Ld32(r, r[5] + kPhaseLength)));
                }
                fen::St32(r, r[5] + kPhaseFrames, 0);
            }
        }
        r[1] = fen::LdS16(r, r[5] + kScaleStep);
        if (fen::Ld32(r, r[5] + kCentralPhase) == 1) {
            r[10] -= r[1];
        } else {
            r[10] += r[1];
            if (fen::Ld32(r, r[5] + kCentralPhase) == 2) {
                fen::St16(r, r[5] + kScaleStep, r[1] + 32);
                if (r[10] >= kScaleCap) r[10] = kScaleCap;
            }
        }
        fen::St16(r, r[9] + kSpriteScaleX, r[10]);
        fen::St16(r, r[9] + kSpriteScaleY, fen::Ld16(r, r[9] + kSpriteScaleX));
    }
    // The spawners and the seven objects start on the first frame.
    if (fen::Ld32(r, r[5] + kSpawnState) == 0) {
        FEN_CYCLES(10);
        fen::St32(r, r[5] + kSpawnStarted, 0);
        fen::St32(r, r[5] + kSpawn1Count, 1);
        fen::St32(r, r[5] + kSpawn1Period, 16);
        fen::St32(r, r[5] + kSpawn1Base, 16);
        fen::St32(r, r[5] + kSpawn2Period, 8);
        fen::St32(r, r[5] + kSpawn2Count, 999);
        for (r[8] = 0; r[8] < kObjectCount; r[8]++) {
            FEN_CYCLES(12);
            r[9] = r[5] + kObjects + r[8] * kObjectSize;
            r[10] = fen::Ld32(r, 0x0206B9C0) + r[8] * kObjectRowSize;
            r[0] = r[9];
            FEN_CALL(AnimObjActivate);
            r[0] = r[9];
            r[1] = fen::LdS16(r, r[6] + kGfxIndex);
            FEN_CALL(AnimObjSetSequence);
            fen::OutArg(r, 0, 0);
            fen::OutArg(r, 1, 0);
            fen::OutArg(r, 2, 1);
            fen::OutArg(r, 3, 0);
            r[0] = r[9];
            r[1] = fen::Ld32(r, r[10]);
            r[2] = 0;
            r[3] = 704;
            FEN_CALL(ObjRecSetup);
            fen::St16(r, r[9] + 28, fen::Ld32(r, r[10] + 4));
            fen::St16(r, r[9] + 30, fen::Ld32(r, r[10] + 8));
            r[0] = r[9];
            r[1] = 0;
            FEN_CALL(ObjRecSetAttrBits);
        }
        fen::St8(r, r[5] + kObjectsActive, 1);
        fen::St32(r, r[5] + kSpawnState, 1);
    }
    if (fen::Ld32(r, r[5] + kSpawnState) != 1) goto counted;
    // Spawner 1: three or four orbit items.
    r[0] = fen::Ld32(r, r[5] + kSpawn1Count);
    fen::St32(r, r[5] + kSpawn1Count, r[0] + 1);
    if (S(r[0]) > S(fen::Ld32(r, r[5] + kSpawn1Period))) {
        RAND(1);
        r[8] = 3 + Mod(r[0], 2); // count
        for (r[7] = 0; S(r[7]) < S(r[8]); r[7]++) {
            FEN_CYCLES(12);
            RAND(2);
            RAND(3);
            r[9] = (r[0] & fen::Ld32(r, 0x0206B9C4)) + fen::Ld32(r, r[11] + kAnchorRadial); // radial
            RAND(4);
            r[10] = fen::Ld32(r, r[11] + kAnchorSpin) + (r[0] & 15); // spin
            RAND(5);
            fen::St32(r, r[fen::SP] + 28, 1 + Mod(r[0], ItemRows(r, r[6]) - 1)); // row
            RAND(6);
            fen::St32(r, r[fen::SP] + 24, 16 + Mod(r[0], 208)); // order
            RAND(7);
            fen::St32(r, r[fen::SP] + 32, r[0] & (fen::Ld32(r, 0x0206B9C4) + 0xE00)); // angle
            SPAWN_ITEM(1);
            if (r[0] == 0) break;
            fen::St32(r, r[fen::SP] + 20, r[0]); // e
            r[0] = fen::LdS16(r, r[0]);
            FEN_CALL_NTH(Pool68Get, 9);
            fen::St16(r, r[0] + kSpriteHalfW, HalfOf(r, r[0] + kSpriteWidth));
            fen::St16(r, r[0] + kSpriteHalfH, HalfOf(r, r[0] + kSpriteHeight));
            fen::St16(r, r[0] + kSpriteScaleX, 0x800);
            fen::St16(r, r[0] + kSpriteScaleY, 0x800);
            r[0] = fen::Ld32(r, 0x0206B9C8);
            r[1] = fen::Ld32(r, r[fen::SP] + 20);
            r[2] = 0x800;
            OVCALLS_CALL_AT(kOverlayItem, 1);
            FEN_CYCLES(8);
            r[1] = fen::Ld32(r, r[fen::SP] + 20);
            fen::St32(r, r[1] + kEntryCentreX, kCentreX);
            fen::St32(r, r[1] + kEntryCentreY, kCentreY);
            fen::St32(r, r[1] + kEntryRadius, 0);
            fen::St32(r, r[1] + kEntryAngle, fen::Ld32(r, r[fen::SP] + 32));
            fen::St32(r, r[1] + kEntryAngleStep, r[10]);
            fen::St32(r, r[1] + kEntryRadiusStep, r[9]);
        }
        RAND(8);
        fen::St32(r, r[5] + kSpawn1Period, fen::Ld32(r, r[5] + kSpawn1Base) + Mod(r[0], 8));
        fen::St32(r, r[5] + kSpawn1Count, 0);
    }
    // Spawner 2: three drifting items fanned out by the angle spacing.
    r[0] = fen::Ld32(r, r[5] + kSpawn2Count) + 1;
    fen::St32(r, r[5] + kSpawn2Count, r[0]);
    if (S(r[0]) > S(fen::Ld32(r, r[5] + kSpawn2Period))) {
        RAND(9);
        r[9] = r[0] & fen::Ld32(r, 0x0206B9CC); // base
        for (r[7] = 0; r[7] < 3; r[7]++) {
            FEN_CYCLES(12);
            RAND(10);
            fen::St32(r, r[fen::SP] + 28, 1 + Mod(r[0], ItemRows(r, r[6]) - 1));
            RAND(11);
            fen::St32(r, r[fen::SP] + 24, 16 + Mod(r[0], 208));
            RAND(12);
            r[10] = 768 + (r[0] & (fen::Ld32(r, 0x0206B9CC) - 0xE00)); // speed
            SPAWN_ITEM(2);
            if (r[0] == 0) continue;
            r[8] = r[0]; // e
            r[0] = fen::LdS16(r, r[8]);
            FEN_CALL_NTH(Pool68Get, 10);
            fen::St16(r, r[0] + kSpriteScaleY, 0);
            fen::St16(r, r[0] + kSpriteScaleX, 0);
            fen::St32(r, r[8] + kEntryAngle, (fen::Ld32(r, 0x0206B9D0) * r[7] + r[9]) & 0xFFFF);
            fen::St32(r, r[8] + kEntryWait, 2 * r[7]);
            r[0] = fen::Ld32(r, r[8] + kEntryAngle);
            FEN_CALL(Cos4096);
            r[1] = r[10];
            FEN_CALL_NTH(Fixed8Mul, 1);
            fen::St32(r, r[8] + kEntryDx, r[0]);
            r[0] = fen::Ld32(r, r[8] + kEntryAngle);
            FEN_CALL(Sin4096);
            r[0] = 0 - r[0];
            r[1] = r[10];
            FEN_CALL_NTH(Fixed8Mul, 2);
            fen::St32(r, r[8] + kEntryDy, r[0]);
            r[0] = fen::Ld32(r, 0x0206B9D4);
            r[1] = r[8];
            OVCALLS_CALL_AT(kOverlayItem, 2);
        }
        fen::St32(r, r[5] + kSpawn2Count, 0);
    }

counted:
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kWorkFrames, fen::Ld32(r, r[4] + kWorkFrames) + 1);
    r[0] = 1;
leave:
    r[fen::SP] += 0x30;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

#undef POSITION
#undef PLACE_ENTRY
#undef SPAWN_ITEM
#undef RAND
