// Camera follow: the scroll record of a followed layer and the per-map
// behaviours that move its views (second planes scrolling on their own,
// planes drifting apart, a folded strip, decorations).
#include "game/overlays/ov11/backgrounds/map/map_records.h"

using namespace ov11map;

namespace {
// ScrollRec (28 bytes).
constexpr u32 kScrollLayer = 0, kScrollVelocity = 4, kScrollRemainder = 12, kScrollOffset = 20;
constexpr u32 kScrollWords = 6;
// Base words of the map ids that move with them.
constexpr u32 kFirstBasePool = 0x022F11D4, kSecondBasePool = 0x022F11D8;
// The decoration state, through the decoration command's pool word.
constexpr u32 kDecorStatePool = 0x022F2B24;

enum Behaviour {
    kNone,
    kOffsetView0,
    kOwnView1,
    kOwnView0,
    kHeldRemainders,
    kFixedOffset,
    kApart,
    kRowsX,
    kRowsY,
    kFoldedStrip,
    kDecorEighths,
    kDecorQuarters
};

Behaviour BehaviourOf(u32 id, u32 a, u32 b) {
    // Ids relative to the first base word (0x16A as written), the second (0x156), and constants.
    struct Entry {
        u32 id;
        Behaviour behaviour;
    };
    // clang-format off
    const Entry table[] = {
        {0x008, kOffsetView0}, {a - 0x13, kOffsetView0},
        {0x0F3, kOwnView1}, {0x0F4, kOwnView1}, {a, kOwnView1}, {a + 5, kOwnView1}, {a + 0x18, kOwnView1},
        {b, kOwnView0}, {a - 0x0B, kOwnView0}, {0x170, kOwnView0},
        {0x190, kHeldRemainders},
        {0x10C, kFixedOffset},
        {a - 0x59, kApart}, {0x160, kApart},
        {a - 0x48, kRowsX}, {a - 0x47, kRowsX}, {0x124, kRowsX}, {0x126, kRowsX}, {0x1A0, kRowsX},
        {a + 0x37, kRowsX}, {a + 0x41, kRowsX}, {0x1AC, kRowsX},
        {0x125, kRowsY}, {0x129, kRowsY},
        {0x0F5, kFoldedStrip},
        {0x1B0, kDecorEighths}, {a + 0x47, kDecorEighths}, {a + 0x4C, kDecorEighths}, {a + 0x50, kDecorEighths},
        {a + 0x48, kDecorQuarters}, {0x1B4, kDecorQuarters},
    };
    // clang-format on
    for (const Entry& e : table)
        if (e.id == id) return e.behaviour;
    return kNone;
}

// remainder += velocity (or a step); offset += remainder / unit; the
// remainder keeps what is left, by division or by masking as the map does.
void Advance(u32* r, u32 rec, u32 axis, u32 step, u32 unit, bool masked) {
    const u32 rem = fen::Ld32(r, rec + kScrollRemainder + 4 * axis) + step;
    u32 left = 0;
    const u32 carry = fen::DivS32(rem, unit, &left);
    fen::St32(r, rec + kScrollOffset + 4 * axis, fen::Ld32(r, rec + kScrollOffset + 4 * axis) + carry);
    fen::St32(r, rec + kScrollRemainder + 4 * axis, masked ? rem & (unit - 1) : left);
}
void AdvanceByVelocity(u32* r, u32 rec, u32 axis) {
    Advance(r, rec, axis, fen::Ld32(r, rec + kScrollVelocity + 4 * axis), 8, false);
}
void PutPair(u32* r, u32 at, u32 x, u32 y) {
    fen::St32(r, at, x);
    fen::St32(r, at + 4, y);
}
} // namespace

// Copies a scroll record's velocities, remainders and offsets (not its layer).
FEN_FUNC(ScrollRecCopy) {
    FEN_CYCLES(5);
    for (r[2] = 0; r[2] < kScrollWords; r[2]++) {
        FEN_CYCLES(4);
        r[3] = fen::Lsl(r[2], 2) + kScrollVelocity;
        fen::St32(r, r[0] + r[3], fen::Ld32(r, r[1] + r[3]));
    }
    FEN_RETURN_LR();
}

// Sets a scroll record's offsets and drops its sub-pixel remainders.
FEN_FUNC(ScrollRecSetOffset) {
    FEN_CYCLES(7);
    fen::St32(r, r[0] + kScrollOffset, fen::Ld32(r, r[1]));
    fen::St32(r, r[0] + kScrollOffset + 4, fen::Ld32(r, r[1] + 4));
    r[2] = 0;
    fen::St32(r, r[0] + kScrollRemainder, r[2]);
    fen::St32(r, r[0] + kScrollRemainder + 4, r[2]);
    FEN_RETURN_LR();
}

#define FOLLOW_CLAMP(view, pair, n) \
    r[0] = r[6];                    \
    r[1] = (view);                  \
    r[2] = (pair);                  \
    FEN_CALL_NTH(MapLayerClampViewPos, n)
#define FOLLOW_SET(view, pair, n) \
    r[0] = r[6];                  \
    r[1] = (view);                \
    r[2] = (pair);                \
    FEN_CALL_NTH(MapLayerSetViewPos, n)

// Moves a followed layer's views toward the target by its map's behaviour;
// returns 1, changing nothing, for a map without one (the caller then places
// view 0 itself).
FEN_FUNC(MapLayerFollow) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 24;
    r[4] = r[0];                              // scroll record
    r[5] = r[1];                              // target
    r[6] = fen::Ld32(r, r[4] + kScrollLayer); // layer
    r[7] = r[fen::SP];                        // p
    r[8] = r[fen::SP] + 8;                    // q
    const u32 tmp = r[fen::SP] + 16;
    const u32 offsets = r[4] + kScrollOffset;
    const Behaviour behaviour =
        BehaviourOf(fen::LdS16(r, r[6] + kLayerMapId), fen::Ld32(r, kFirstBasePool), fen::Ld32(r, kSecondBasePool));
    auto tx = [&] { return fen::Ld32(r, r[5]); };
    auto ty = [&] { return fen::Ld32(r, r[5] + 4); };
    auto ox = [&] { return fen::Ld32(r, offsets); };
    auto oy = [&] { return fen::Ld32(r, offsets + 4); };
    switch (behaviour) {
    case kNone:
        FEN_CYCLES(3);
        r[0] = 1;
        r[fen::SP] += 24;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    case kOffsetView0:
        FEN_CYCLES(20);
        AdvanceByVelocity(r, r[4], 0);
        AdvanceByVelocity(r, r[4], 1);
        FOLLOW_CLAMP(0, offsets, 1);
        PutPair(r, r[7], tx() + ox(), ty() + oy());
        FOLLOW_CLAMP(0, r[7], 2);
        FOLLOW_SET(0, r[7], 1);
        break;
    case kOwnView1:
        FEN_CYCLES(24);
        PutPair(r, r[7], tx(), ty());
        FOLLOW_CLAMP(0, r[7], 3);
        FOLLOW_SET(0, r[7], 2);
        AdvanceByVelocity(r, r[4], 0);
        AdvanceByVelocity(r, r[4], 1);
        FOLLOW_CLAMP(1, offsets, 4);
        PutPair(r, r[8], tx() + ox(), ty() + oy());
        FOLLOW_CLAMP(1, r[8], 5);
        FOLLOW_SET(1, r[8], 3);
        break;
    case kOwnView0:
    case kHeldRemainders:
        FEN_CYCLES(24);
        PutPair(r, r[7], tx(), ty());
        FOLLOW_CLAMP(1, r[7], 6);
        FOLLOW_SET(1, r[7], 4);
        if (behaviour == kOwnView0) {
            AdvanceByVelocity(r, r[4], 0);
            AdvanceByVelocity(r, r[4], 1);
        } else {
            // The remainders grow without carrying into the offsets.
            for (u32 axis = 0; axis < 2; axis++)
                fen::St32(r, r[4] + kScrollRemainder + 4 * axis,
                          fen::Ld32(r, r[4] + kScrollRemainder + 4 * axis) +
                              fen::Ld32(r, r[4] + kScrollVelocity + 4 * axis));
        }
        FOLLOW_CLAMP(1, offsets, 7);
        PutPair(r, r[8], tx() + ox(), ty() + oy());
        FOLLOW_CLAMP(0, r[8], 8);
        FOLLOW_SET(0, r[8], 5);
        break;
    case kFixedOffset:
        FEN_CYCLES(12);
        PutPair(r, r[7], tx() + ox(), ty() + oy());
        FOLLOW_CLAMP(0, r[7], 9);
        FOLLOW_SET(0, r[7], 6);
        break;
    case kApart:
        FEN_CYCLES(24);
        Advance(r, r[4], 0, 2, 4, true);
        FOLLOW_CLAMP(0, offsets, 10);
        PutPair(r, r[7], tx() + ox(), ty());
        FOLLOW_CLAMP(0, r[7], 11);
        FOLLOW_SET(0, r[7], 7);
        PutPair(r, r[8], tx() - ox(), ty());
        FOLLOW_CLAMP(1, r[8], 12);
        FOLLOW_SET(1, r[8], 8);
        break;
    case kRowsX:
        FEN_CYCLES(30);
        AdvanceByVelocity(r, r[4], 0);
        AdvanceByVelocity(r, r[4], 1);
        PutPair(r, tmp, ox(), 0);
        FOLLOW_CLAMP(0, tmp, 13);
        fen::St32(r, offsets, fen::Ld32(r, tmp));
        PutPair(r, tmp, oy(), 0);
        FOLLOW_CLAMP(0, tmp, 14);
        fen::St32(r, offsets + 4, fen::Ld32(r, tmp));
        PutPair(r, r[7], tx() + ox(), ty());
        FOLLOW_CLAMP(0, r[7], 15);
        FOLLOW_SET(0, r[7], 9);
        PutPair(r, r[8], tx() + oy(), ty());
        FOLLOW_CLAMP(1, r[8], 16);
        FOLLOW_SET(1, r[8], 10);
        break;
    case kRowsY:
        FEN_CYCLES(30);
        AdvanceByVelocity(r, r[4], 0);
        AdvanceByVelocity(r, r[4], 1);
        PutPair(r, tmp, 0, ox());
        FOLLOW_CLAMP(0, tmp, 17);
        fen::St32(r, offsets, fen::Ld32(r, tmp + 4));
        PutPair(r, tmp, 0, oy());
        FOLLOW_CLAMP(1, tmp, 18);
        fen::St32(r, offsets + 4, fen::Ld32(r, tmp + 4));
        PutPair(r, r[7], tx(), ty() + ox());
        FOLLOW_CLAMP(0, r[7], 19);
        FOLLOW_SET(0, r[7], 11);
        PutPair(r, r[8], tx(), ty() + oy());
        FOLLOW_CLAMP(1, r[8], 20);
        FOLLOW_SET(1, r[8], 12);
        break;
    case kFoldedStrip: {
        // A strip of 256-pixel rows stacked upward, 32 pixels apart.
        FEN_CYCLES(30);
        AdvanceByVelocity(r, r[4], 0);
        u32 x = tx() + ox(), y = ty() + fen::DivS32(ox(), 8);
        u32 rest = 0;
        const u32 rows = fen::DivS32(x, 256, &rest);
        if (static_cast<s32>(x) >= 256)
            x = rest, y = y - rows * 32;
        else if (static_cast<s32>(x) < 0)
            x = rest + 256, y = y - rows * 32 + 32;
        PutPair(r, r[7], x, y);
        FOLLOW_SET(0, r[7], 13);
        PutPair(r, r[8], fen::DivS32(ox() + tx(), 2), ty() + fen::DivS32(ox(), 16));
        FOLLOW_CLAMP(1, r[8], 21);
        FOLLOW_SET(1, r[8], 14);
        break;
    }
    case kDecorEighths:
    case kDecorQuarters: {
        FEN_CYCLES(20);
        const u32 unit = behaviour == kDecorEighths ? 8 : 4;
        Advance(r, r[4], 0, 2, unit, true);
        Advance(r, r[4], 1, 1, unit, true);
        PutPair(r, r[7], tx() - ox(), ty() + oy());
        r[0] = fen::Ld32(r, kDecorStatePool);
        r[1] = r[7];
        FEN_CALL(DecorPlace);
        break;
    }
    }
    FEN_CYCLES(3);
    r[0] = 0;
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

#undef FOLLOW_CLAMP
#undef FOLLOW_SET
