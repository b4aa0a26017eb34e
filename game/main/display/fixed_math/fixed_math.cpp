// The console library's 20.12 fixed-point maths on the hardware divider and
// square-root unit: quotients, reciprocals, vector products, normalisation,
// distance, a look-at and an orthographic matrix, and atan2 on a u16 circle.
#include "game/declarations/main.h"
#include "game/declarations/hooks.h"
#include "runtime/kit.h"

namespace {
using Tessarin::s32;
using Tessarin::s64;
using Tessarin::u32;
using Tessarin::u64;

constexpr u32 kDivCnt = 0x04000280, kDividend = 0x04000290, kDivisor = 0x04000298, kQuotient = 0x040002A0,
              kRemainder = 0x040002A8, kSqrtCnt = 0x040002B0, kSqrtResult = 0x040002B4, kSqrtInput = 0x040002B8;
constexpr u32 kBusy = 0x8000;
constexpr u32 kDiv32 = 0, kDiv64By32 = 1, kDiv64By64 = 2, kSqrt64 = 1;
constexpr u32 kOne = 4096; // 1.0 in 20.12

// The units finish after a few dozen cycles; each poll charges its cost so
// that emulated time reaches the unit's completion.
inline void WaitDivider(u32* r) {
    while (fen::Ld16(r, kDivCnt) & kBusy) FEN_CYCLES(4);
}
inline void WaitSqrt(u32* r) {
    while (fen::Ld16(r, kSqrtCnt) & kBusy) FEN_CYCLES(4);
}
inline u64 Ld64(u32* r, u32 a) { return u64{fen::Ld32(r, a)} | u64{fen::Ld32(r, a + 4)} << 32; }
inline void St64(u32* r, u32 a, u64 v) {
    fen::St32(r, a, static_cast<u32>(v));
    fen::St32(r, a + 4, static_cast<u32>(v >> 32));
}
inline s64 Mul(u32 a, u32 b) { return s64{static_cast<s32>(a)} * static_cast<s32>(b); }
// Low word of (v + 2048) >> 12: a 64-bit 20.12 product rounded back to 20.12.
inline u32 Round12(u64 v) { return static_cast<u32>(static_cast<s64>(v + 2048) >> 12); }

// Starts a 2^44 / x division: the reciprocal of a 20.12 value as 32.32.
inline void StartReciprocal(u32* r, u32 x) {
    fen::St16(r, kDivCnt, kDiv64By32);
    St64(r, kDividend, u64{kOne} << 32);
    St64(r, kDivisor, x);
}

struct Vec {
    u32 x, y, z;
};
inline Vec LdVec(u32* r, u32 a) { return {fen::Ld32(r, a), fen::Ld32(r, a + 4), fen::Ld32(r, a + 8)}; }
inline void StVec(u32* r, u32 a, const Vec& v) {
    fen::St32(r, a, v.x);
    fen::St32(r, a + 4, v.y);
    fen::St32(r, a + 8, v.z);
}
} // namespace

// Look-at view matrix (4x3) from eye, up and target.
FEN_FUNC(SysMtxLookAt) {
    FEN_CYCLES(10);
    fen::Push(r, 0xF0u | 1u << 14);
    r[fen::SP] -= 36; // z, x, y
    r[4] = r[0], r[5] = r[1], r[7] = r[3];
    const u32 z = r[fen::SP], x = z + 12, y = z + 24;
    const Vec eye = LdVec(r, r[4]), target = LdVec(r, r[2]);
    StVec(r, z, {eye.x - target.x, eye.y - target.y, eye.z - target.z});
    r[0] = z, r[1] = z;
    FEN_CALL_NTH(SysVecNormalize, 1);
    r[0] = r[5], r[1] = z, r[2] = x;
    FEN_CALL_NTH(SysVecCross, 1);
    r[0] = x, r[1] = x;
    FEN_CALL_NTH(SysVecNormalize, 2);
    r[0] = z, r[1] = x, r[2] = y;
    FEN_CALL_NTH(SysVecCross, 2);

    FEN_CYCLES(20);
    for (u32 row = 0; row < 3; row++) {
        fen::St32(r, r[7] + 12 * row + 0, fen::Ld32(r, x + 4 * row));
        fen::St32(r, r[7] + 12 * row + 4, fen::Ld32(r, y + 4 * row));
        fen::St32(r, r[7] + 12 * row + 8, fen::Ld32(r, z + 4 * row));
    }
    r[0] = r[4], r[1] = x;
    FEN_CALL_NTH(SysVecDot, 1);
    fen::St32(r, r[7] + 36, 0u - r[0]);
    r[0] = r[4], r[1] = y;
    FEN_CALL_NTH(SysVecDot, 2);
    fen::St32(r, r[7] + 40, 0u - r[0]);
    r[0] = r[4], r[1] = z;
    FEN_CALL_NTH(SysVecDot, 3);
    fen::St32(r, r[7] + 44, 0u - r[0]);
    r[fen::SP] += 36;
    FEN_POP_RETURN(0xF0u);
}

// Orthographic projection (4x4) scaled by w / 4096, with the three
// reciprocals overlapped with the other work on the divider.
FEN_FUNC(SysMtxOrthoScaled) {
    FEN_CYCLES(12);
    fen::Push(r, 0xFF0u | 1u << 14);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);  // near
    r[9] = fen::InArg(r, f, 1);  // far
    r[10] = fen::InArg(r, f, 2); // w
    r[11] = fen::InArg(r, f, 3); // out
    r[0] = r[7] - r[6];
    FEN_CALL(SysFxReciprocalStart);
    FEN_CYCLES(12);
    constexpr u32 kZeroWords[] = {1, 2, 3, 4, 6, 7, 8, 9, 11};
    for (u32 word : kZeroWords) fen::St32(r, r[11] + 4 * word, 0);
    fen::St32(r, r[11] + 60, r[10]);

    // The three terms: 2/(r-l), 2/(t-b), 2/(n-f), each as 32.32 first.
    u64 inverse[3];
    const u32 nextDivisor[3] = {r[4] - r[5], r[8] - r[9], 0};
    for (u32 term = 0; term < 3; term++) {
        FEN_CALL_NTH(SysHwDivResult64, term + 1);
        FEN_CYCLES(8);
        u64 value = u64{r[0]} | u64{r[1]} << 32;
        if (term < 2) {
            St64(r, kDividend, u64{kOne} << 32);
            St64(r, kDivisor, nextDivisor[term]);
        }
        if (r[10] != kOne) {
            const u64 product = value * static_cast<u64>(s64{static_cast<s32>(r[10])});
            r[0] = static_cast<u32>(product), r[1] = static_cast<u32>(product >> 32);
            r[2] = kOne, r[3] = 0;
            FEN_CALL_NTH(HookDivS64, term + 1);
            value = u64{r[0]} | u64{r[1]} << 32;
        }
        inverse[term] = value;
        const u32 word = static_cast<u32>(static_cast<s64>(value) >> 19) + ((value >> 18) & 1);
        fen::St32(r, r[11] + 4 * (5 * term), word);
    }

    FEN_CYCLES(24);
    const u64 half = u64{1} << 31;
    const u64 sums[3] = {static_cast<u64>(-(s64{static_cast<s32>(r[6] + r[7])})),
                         static_cast<u64>(-(s64{static_cast<s32>(r[4] + r[5])})),
                         static_cast<u64>(s64{static_cast<s32>(r[8] + r[9])})};
    for (u32 term = 0; term < 3; term++)
        fen::St32(r, r[11] + 48 + 4 * term, static_cast<u32>((sums[term] * inverse[term] + half) >> 32));
    FEN_POP_RETURN(0xFF0u);
}

// a / b in 20.12, rounded half up after the divider's truncation.
FEN_FUNC(SysFxDiv) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 14);
    FEN_CALL(SysFxDivStart);
    FEN_CALL(SysFxDivResult);
    FEN_POP_RETURN(0);
}

// The running division's 64-bit quotient in r0 (low) and r1 (high).
FEN_FUNC(SysHwDivResult64) {
    FEN_CYCLES(4);
    WaitDivider(r);
    r[0] = fen::Ld32(r, kQuotient);
    r[1] = fen::Ld32(r, kQuotient + 4);
    FEN_RETURN_LR();
}

// Collects a division started by SysFxDivStart as a rounded 20.12 value.
FEN_FUNC(SysFxDivResult) {
    FEN_CYCLES(6);
    WaitDivider(r);
    r[0] = static_cast<u32>(static_cast<s64>(Ld64(r, kQuotient) + (u64{1} << 19)) >> 20);
    FEN_RETURN_LR();
}

// Starts 2^44 / x (the reciprocal of a 20.12 value); collect with SysHwDivResult64.
FEN_FUNC(SysFxReciprocalStart) {
    FEN_CYCLES(8);
    StartReciprocal(r, r[0]);
    FEN_RETURN_LR();
}

// Starts a * 2^32 / b.
FEN_FUNC(SysFxDivStart) {
    FEN_CYCLES(8);
    fen::St16(r, kDivCnt, kDiv64By32);
    St64(r, kDividend, u64{r[0]} << 32);
    St64(r, kDivisor, r[1]);
    FEN_RETURN_LR();
}

// 32-bit quotient on the divider (a zero divisor gives what the unit gives).
FEN_FUNC(SysHwDivQuot32) {
    FEN_CYCLES(8);
    fen::St16(r, kDivCnt, kDiv32);
    fen::St32(r, kDividend, r[0]);
    St64(r, kDivisor, r[1]);
    WaitDivider(r);
    r[0] = fen::Ld32(r, kQuotient);
    FEN_RETURN_LR();
}

// 32-bit remainder on the divider.
FEN_FUNC(SysHwDivRem32) {
    FEN_CYCLES(8);
    fen::St16(r, kDivCnt, kDiv32);
    fen::St32(r, kDividend, r[0]);
    St64(r, kDivisor, r[1]);
    WaitDivider(r);
    r[0] = fen::Ld32(r, kRemainder);
    FEN_RETURN_LR();
}

// Dot product of two 20.12 vectors.
FEN_FUNC(SysVecDot) {
    FEN_CYCLES(12);
    const Vec a = LdVec(r, r[0]), b = LdVec(r, r[1]);
    r[0] =
        Round12(static_cast<u64>(Mul(a.y, b.y)) + static_cast<u64>(Mul(a.x, b.x)) + static_cast<u64>(Mul(a.z, b.z)));
    FEN_RETURN_LR();
}

// Cross product; the output may be either input.
FEN_FUNC(SysVecCross) {
    FEN_CYCLES(20);
    const Vec a = LdVec(r, r[0]), b = LdVec(r, r[1]);
    StVec(r, r[2],
          {Round12(static_cast<u64>(Mul(a.y, b.z) - Mul(a.z, b.y))),
           Round12(static_cast<u64>(Mul(a.z, b.x) - Mul(a.x, b.z))),
           Round12(static_cast<u64>(Mul(a.x, b.y) - Mul(a.y, b.x)))});
    FEN_RETURN_LR();
}

// Unit vector: 2^56 / s on the divider while the square-root unit takes
// sqrt(4s); their product scales each component.
FEN_FUNC(SysVecNormalize) {
    FEN_CYCLES(20);
    const Vec v = LdVec(r, r[0]);
    const u64 s = static_cast<u64>(Mul(v.x, v.x)) + static_cast<u64>(Mul(v.y, v.y)) + static_cast<u64>(Mul(v.z, v.z));
    fen::St16(r, kDivCnt, kDiv64By64);
    St64(r, kDividend, u64{0x01000000} << 32);
    St64(r, kDivisor, s);
    fen::St16(r, kSqrtCnt, kSqrt64);
    St64(r, kSqrtInput, s << 2);
    WaitSqrt(r);
    const u32 root = fen::Ld32(r, kSqrtResult);
    WaitDivider(r);
    const u64 t = Ld64(r, kQuotient) * static_cast<u64>(s64{static_cast<s32>(root)});
    FEN_CYCLES(20);
    const u32 components[3] = {v.x, v.y, v.z};
    for (u32 i = 0; i < 3; i++) {
        const u32 h = static_cast<u32>((t * static_cast<u64>(s64{static_cast<s32>(components[i])})) >> 32);
        fen::St32(r, r[1] + 4 * i, fen::Asr(h + 4096, 13));
    }
    FEN_RETURN_LR();
}

// Distance between two points, rounded to the nearest 1/4096.
FEN_FUNC(SysVecDistance) {
    FEN_CYCLES(16);
    const Vec a = LdVec(r, r[0]), b = LdVec(r, r[1]);
    const u32 dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    const u64 s = static_cast<u64>(Mul(dy, dy)) + static_cast<u64>(Mul(dx, dx)) + static_cast<u64>(Mul(dz, dz));
    fen::St16(r, kSqrtCnt, kSqrt64);
    St64(r, kSqrtInput, s << 2);
    WaitSqrt(r);
    r[0] = fen::Asr(fen::Ld32(r, kSqrtResult) + 1, 1);
    FEN_RETURN_LR();
}

// Angle of (x, y) on a 65536-step circle: the octant by comparisons, the
// angle within it from the game's table of 129 arctangents.
FEN_FUNC(SysFxAtan2Angle) {
    FEN_CYCLES(8);
    fen::Push(r, 0x70u | 1u << 14);
    const s32 y = static_cast<s32>(r[0]), x = static_cast<s32>(r[1]);
    u32 a = 0, b = 0, base = 0;
    bool add = true, boundary = true; // on an axis or a diagonal: r0 holds the angle
    if (y == 0) {
        r[0] = x >= 0 ? 0 : 0x8000;
        FEN_POP_RETURN(0x70u);
    }
    const s32 nx = static_cast<s32>(0u - r[1]), ny = static_cast<s32>(0u - r[0]);
    if (y > 0) {
        if (x == 0)
            r[0] = 0x4000;
        else if (x > 0) {
            if (x == y)
                r[0] = 0x2000;
            else if (x > y)
                a = r[0], b = r[1], base = 0, add = true, boundary = false;
            else
                a = r[1], b = r[0], base = 0x4000, add = false, boundary = false;
        } else {
            if (nx == y)
                r[0] = 0x6000;
            else if (nx < y)
                a = static_cast<u32>(nx), b = r[0], base = 0x4000, add = true, boundary = false;
            else
                a = r[0], b = static_cast<u32>(nx), base = 0x8000, add = false, boundary = false;
        }
    } else {
        if (x == 0)
            r[0] = 0xC000;
        else if (x > 0) {
            if (x == ny)
                r[0] = 0xE000;
            else if (x < ny)
                a = r[1], b = static_cast<u32>(ny), base = 0xC000, add = true, boundary = false;
            else
                a = static_cast<u32>(ny), b = r[1], base = 0, add = false, boundary = false;
        } else {
            if (nx == ny)
                r[0] = 0xA000;
            else if (nx > ny)
                a = static_cast<u32>(ny), b = static_cast<u32>(nx), base = 0x8000, add = true, boundary = false;
            else
                a = static_cast<u32>(nx), b = static_cast<u32>(ny), base = 0xC000, add = false, boundary = false;
        }
    }
    if (boundary) FEN_POP_RETURN(0x70u);
    if (b == 0) {
        r[0] = 0;
        FEN_POP_RETURN(0x70u);
    }
    r[4] = base, r[5] = add;
    r[0] = a, r[1] = b;
    FEN_CALL(SysFxDiv);
    FEN_CYCLES(8);
    const u32 angle = fen::Ld16(r, fen::Ld32(r, 0x0207606C) + fen::Lsl(fen::Asr(r[0], 5), 1));
    r[0] = (r[5] ? r[4] + angle : r[4] - angle) & 0xFFFF;
    FEN_POP_RETURN(0x70u);
}
