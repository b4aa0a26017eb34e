// Positions as pairs of words and facing as one of eight directions: vector
// length, clamp and mix, direction turns, and the direction of a vector or of
// one box seen from another.
#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "runtime/kit.h"


namespace {
using fen::s32;
using fen::s8;
using fen::u32;
using namespace fen::regs;
constexpr u32 kVecX = 0, kVecY = 4;
constexpr u32 kStepTablePool = 0x020054BC, kStepEntrySize = 8;
constexpr u32 kNoDirection = 0xFFFFFFFF;
enum Dir : u32 {
    kDown = 0,
    kDownRight = 1,
    kRight = 2,
    kUpRight = 3,
    kUp = 4,
    kUpLeft = 5,
    kLeft = 6,
    kDownLeft = 7
};

s32 S(u32 v) { return static_cast<s32>(v); }

// A sum reduced modulo 8 with the dividend's sign, kept as a signed byte.
u32 Mod8(u32 v) {
    u32 rem;
    fen::DivS32(v, 8, &rem);
    return fen::Sext8(rem);
}

// |v| as the ARM computes it (the most negative word stays itself).
u32 Abs(u32 v) { return S(v) < 0 ? 0u - v : v; }

// The eight-way direction of a vector; a diagonal unless one axis is more than
// twice the other.
u32 Direction8(u32 x, u32 y) {
    const u32 ax = Abs(x), ay = Abs(y);
    if (x == 0) return S(y) < 0 ? kUp : S(y) > 0 ? kDown : kNoDirection;
    if (S(ay) > S(ax * 2)) return S(y) < 0 ? kUp : kDown;
    if (S(ax) > S(ay * 2)) return S(x) > 0 ? kRight : kLeft;
    if (S(x) > 0) return S(y) < 0 ? kUpRight : kDownRight;
    return S(y) < 0 ? kUpLeft : kDownLeft;
}

// One axis of the gap between two boxes: 0 while their extents overlap.
u32 BoxGap(u32 posA, u32 sizeA, u32 posB, u32 sizeB) {
    const u32 sum = sizeA + sizeB;
    const u32 half = fen::Asr(sum + fen::Lsr(sum, 31), 1) - 1;
    const u32 d = posB - posA;
    if (S(d) < 0) {
        const u32 g = d + half;
        return S(g) > 0 ? 0 : g;
    }
    const u32 g = d - half;
    return S(g) < 0 ? 0 : g;
}

#define VEC2_LENGTH_BODY                 \
    FEN_CYCLES(5);                       \
    fen::Push(r, kR4 | kR5 | kR6 | kLr); \
    r[6] = r[0];                         \
    r[0] = fen::Ld32(r, r[6] + kVecX);   \
    FEN_CALL_NTH(FloatFromInt, 1);       \
    FEN_CYCLES(2);                       \
    r[1] = r[0];                         \
    FEN_CALL_NTH(FloatMultiply, 1);      \
    FEN_CYCLES(2);                       \
    r[4] = r[0];                         \
    r[0] = fen::Ld32(r, r[6] + kVecY);   \
    FEN_CALL_NTH(FloatFromInt, 2);       \
    FEN_CYCLES(2);                       \
    r[1] = r[0];                         \
    FEN_CALL_NTH(FloatMultiply, 2);      \
    FEN_CYCLES(2);                       \
    r[1] = r[0];                         \
    r[0] = r[4];                         \
    FEN_CALL(FloatAdd);                  \
    FEN_CYCLES(1);                       \
    FEN_CALL(FloatSqrt);                 \
    FEN_CYCLES(1);                       \
    FEN_POP_RETURN(kR4 | kR5 | kR6)

#define DIR_FROM_DELTA8_BODY           \
    FEN_CYCLES(24);                    \
    r[1] = fen::Ld32(r, r[0] + kVecX); \
    r[2] = fen::Ld32(r, r[0] + kVecY); \
    r[0] = Direction8(r[1], r[2]);     \
    FEN_RETURN_LR()

#define BOX_DIRECTION_BODY(direction)                                                                  \
    FEN_CYCLES(30);                                                                                    \
    fen::Push(r, kLr);                                                                                 \
    r[fen::SP] -= 12;                                                                                  \
    r[12] = BoxGap(fen::Ld32(r, r[0] + kVecX), fen::Ld32(r, r[1] + kVecX), fen::Ld32(r, r[2] + kVecX), \
                   fen::Ld32(r, r[3] + kVecX));                                                        \
    fen::St32(r, r[fen::SP] + kVecX, r[12]);                                                           \
    r[12] = BoxGap(fen::Ld32(r, r[0] + kVecY), fen::Ld32(r, r[1] + kVecY), fen::Ld32(r, r[2] + kVecY), \
                   fen::Ld32(r, r[3] + kVecY));                                                        \
    fen::St32(r, r[fen::SP] + kVecY, r[12]);                                                           \
    r[0] = r[fen::SP];                                                                                 \
    FEN_CALL(direction);                                                                               \
    FEN_CYCLES(2);                                                                                     \
    r[fen::SP] += 12;                                                                                  \
    FEN_POP_RETURN(0)
} // namespace

// Length of a vector in single-precision float.
FEN_FUNC(Vec2LengthF) { VEC2_LENGTH_BODY; }
FEN_ALSO_AT(Vec2LengthF, 0x020050B0, kMainProgram, 0);

// Clamps both components to [-limit, limit], writing only what changes.
FEN_FUNC(Vec2Clamp) {
    FEN_CYCLES(6);
    r[2] = 0u - r[1];
    FEN_CYCLES(6);
    r[3] = fen::Ld32(r, r[0] + kVecX);
    if (S(r[3]) > S(r[1]))
        fen::St32(r, r[0] + kVecX, r[1]);
    else if (S(r[3]) < S(r[2]))
        fen::St32(r, r[0] + kVecX, r[2]);
    FEN_CYCLES(6);
    r[3] = fen::Ld32(r, r[0] + kVecY);
    if (S(r[3]) > S(r[1]))
        fen::St32(r, r[0] + kVecY, r[1]);
    else if (S(r[3]) < S(r[2]))
        fen::St32(r, r[0] + kVecY, r[2]);
    FEN_RETURN_LR();
}

// The weighted mean of two vectors; weights summing to 0 give (0, 0).
FEN_FUNC(Vec2WeightedMix) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[8] = r[0];
    r[7] = r[1];
    r[6] = r[2];
    r[5] = r[3];
    r[4] = fen::InArg(r, f, 0);
    r[0] = fen::Ld32(r, r[7] + kVecX) * r[5] + fen::Ld32(r, r[6] + kVecX) * r[4];
    r[1] = r[5] + r[4];
    FEN_CALL_NTH(HookDivS32, 1);
    FEN_CYCLES(9);
    fen::St32(r, r[8] + kVecX, r[0]);
    r[0] = fen::Ld32(r, r[7] + kVecY) * r[5] + fen::Ld32(r, r[6] + kVecY) * r[4];
    r[1] = r[5] + r[4];
    FEN_CALL_NTH(HookDivS32, 2);
    FEN_CYCLES(2);
    fen::St32(r, r[8] + kVecY, r[0]);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Applies a turn operation to a direction: fixed turns, random turns, or a set direction.
FEN_FUNC(DirApply) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    const bool none = S(r[4]) < 0;
    switch (r[1]) {
    case 1: r[0] = none ? r[4] : (r[4] + 7) & 7; break;
    case 2: r[0] = none ? r[4] : (r[4] + 1) & 7; break;
    case 3: r[0] = none ? r[4] : (r[4] + 6) & 7; break;
    case 4: r[0] = none ? r[4] : (r[4] + 2) & 7; break;
    case 5: r[0] = none ? r[4] : (r[4] + 4) & 7; break;
    case 6:
        // Diagonals turn one step either way; straight directions two steps or not at all.
        if (r[4] & 1) {
            FEN_CYCLES(2);
            r[0] = 2;
            FEN_CALL_NTH(Rand16Below, 1);
            r[0] = Mod8(r[4] + 7 + 2 * r[0]);
        } else {
            FEN_CYCLES(2);
            r[0] = 3;
            FEN_CALL_NTH(Rand16Below, 2);
            r[0] = Mod8(r[4] + 6 + 2 * r[0]);
        }
        break;
    case 7:
        FEN_CYCLES(2);
        r[0] = 3;
        FEN_CALL_NTH(Rand16Below, 3);
        r[0] = Mod8(r[4] + 7 + r[0]);
        break;
    case 8:
        FEN_CYCLES(2);
        r[0] = 8;
        FEN_CALL_NTH(Rand16Below, 4);
        r[0] &= ~1u;
        break;
    case 9:
        FEN_CYCLES(2);
        r[0] = 8;
        FEN_CALL_NTH(Rand16Below, 5);
        break;
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19: r[0] = r[1] - 12; break;
    default: r[0] = r[4]; break;
    }
    FEN_CYCLES(3);
    FEN_POP_RETURN(kR4);
}

// Applies a turn operation relative to a target direction; reaching it stops every turn.
FEN_FUNC(DirApplyToward) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    fen::Subs(r, r[4], r[5]);
    if (fen::EQ(r)) {
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_POP_RETURN(kR4 | kR5);
    }
    const bool none = S(r[4]) < 0;
    switch (r[2]) {
    case 1: r[0] = none ? r[4] : (r[4] + 7) & 7; break;
    case 2: r[0] = none ? r[4] : (r[4] + 1) & 7; break;
    case 3: r[0] = none ? r[4] : (r[4] + 6) & 7; break;
    case 4: r[0] = none ? r[4] : (r[4] + 2) & 7; break;
    case 10:
        FEN_CYCLES(2);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL_NTH(DirStepToward, 1);
        break;
    case 11:
        FEN_CYCLES(2);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL_NTH(DirStepToward, 2);
        FEN_CYCLES(1);
        r[1] = r[5];
        FEN_CALL_NTH(DirStepToward, 3);
        break;
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19: r[0] = r[2] - 12; break;
    default: r[0] = r[4]; break;
    }
    FEN_CYCLES(3);
    FEN_POP_RETURN(kR4 | kR5);
}

// Turns one step toward a target direction, the shorter way (counter-clockwise when opposite).
FEN_FUNC(DirStepToward) {
    FEN_CYCLES(4);
    if (r[1] == kNoDirection) FEN_RETURN_LR();
    FEN_CYCLES(8);
    r[1] = Mod8(r[1] - r[0] + 8);
    if (r[1] == 0) FEN_RETURN_LR();
    r[0] = S(r[1]) < 4 ? Mod8(r[0] + 1) : Mod8(r[0] + 7);
    FEN_RETURN_LR();
}

// The step vector of a direction, scaled.
FEN_FUNC(DirToVector) {
    FEN_CYCLES(12);
    r[3] = fen::Ld32(r, kStepTablePool) + (r[0] + 1) * kStepEntrySize;
    r[0] = fen::Ld32(r, r[3] + kVecX) * r[2];
    fen::St32(r, r[1] + kVecX, r[0]);
    r[0] = fen::Ld32(r, r[3] + kVecY) * r[2];
    fen::St32(r, r[1] + kVecY, r[0]);
    FEN_RETURN_LR();
}

// The eight-way direction of a vector, -1 for none.
FEN_FUNC(DirFromDelta8) { DIR_FROM_DELTA8_BODY; }
FEN_ALSO_AT(DirFromDelta8, 0x020055C8, kMainProgram, 0);

// The four-way direction of a vector; a tie goes to the horizontal.
FEN_FUNC(DirFromDelta4) {
    FEN_CYCLES(18);
    r[1] = fen::Ld32(r, r[0] + kVecX);
    r[2] = fen::Ld32(r, r[0] + kVecY);
    if (r[1] == 0) {
        r[0] = S(r[2]) < 0 ? kUp : S(r[2]) > 0 ? kDown : kNoDirection;
    } else if (S(Abs(r[2])) > S(Abs(r[1]))) {
        r[0] = S(r[2]) < 0 ? kUp : kDown;
    } else {
        r[0] = S(r[1]) > 0 ? kRight : kLeft;
    }
    FEN_RETURN_LR();
}

// The four-way direction from box A to box B, -1 while they overlap.
FEN_FUNC(BoxDirection4) { BOX_DIRECTION_BODY(DirFromDelta4); }

// The eight-way direction from box A to box B, -1 while they overlap.
FEN_FUNC(BoxDirection8) { BOX_DIRECTION_BODY(DirFromDelta8_at_020055C8); }
