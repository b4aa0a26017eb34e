// Small self-contained jobs of overlay 10: a palette copy, id tables, a
// stepped value sequence, a point record, clamps and a grid cell lookup.
#include "game/declarations/main.h"
#include "game/declarations/ov10.h"
#include "game/overlays/ov10/layout.h"

namespace {
using namespace ov10;

constexpr u32 kEntryTablePool = 0x022C2508, kSeqBeginPool = 0x022C2834, kSeqNextPool = 0x022C2884,
              kSeqMaskPool = 0x022C2888, kPointRecordPool = 0x022C3288;
constexpr u32 kCardPaletteDest = 0x28, kCardPaletteBuffer = kCardLayers + kLayersPalette;
constexpr u32 kSeqValue = 0, kSeqHold = 2, kSeqStep = 4, kSeqSteps = 6, kSeqStepBytes = 4, kSeqMaxSecond = 62;
constexpr s32 kPointMin = -16, kPointMaxX = 272, kPointMaxY = 208;

inline s32 S(u32 v) { return static_cast<s32>(v); }
inline u32 Clamp(u32 v, s32 lo, s32 hi) {
    if (S(v) < lo) v = static_cast<u32>(lo);
    if (S(v) > hi) v = static_cast<u32>(hi);
    return v;
}
} // namespace

// Copies the card's palette words into the layer's buffer and marks it for transfer.
FEN_FUNC(Ov10PaletteCopy) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kCardPaletteDest);
    r[1] = fen::Ld32(r, r[4] + kCardCharsCopy);
    r[2] = fen::Ld32(r, r[4] + kCardSize);
    FEN_CALL(MemCopy32);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4] + kCardPaletteBuffer);
    FEN_CALL(PaletteWorkMarkPending);
    FEN_POP_RETURN(kR4);
}

// The 8-byte entry of id r0 in the table that starts at its first id.
FEN_FUNC(Ov10Entry8ById) {
    FEN_CYCLES(7);
    r[1] = fen::Ld32(r, fen::Ld32(r, kEntryTablePool));
    r[0] = fen::Ld32(r, r[1]) + 8 * ((r[0] - fen::Ld16(r, r[1] + 8)) & 0xFFFF);
    FEN_RETURN_LR();
}

// Starts sequence r3 of table r2: its two header values into words r0 and r1
// (the second at most 62); the next call of the stepper loads the first step.
FEN_FUNC(Ov10StepSeqBegin) {
    FEN_CYCLES(10);
    r[2] = fen::Ld32(r, r[2] + 4 * r[3]);
    fen::St32(r, r[0], fen::Ld16(r, r[2]));
    r[3] = fen::Ld16(r, r[2] + 2);
    fen::St32(r, r[1], r[3] > kSeqMaxSecond ? kSeqMaxSecond : r[3]);
    r[12] = fen::Ld32(r, kSeqBeginPool);
    fen::St32(r, r[12] + kSeqStep, r[2] + kSeqSteps);
    fen::St16(r, r[12] + kSeqHold, 0);
    FEN_RETURN_LR();
}

// Advances the running sequence by one call; its current value, masked.
FEN_FUNC(Ov10StepSeqNext) {
    FEN_CYCLES(5);
    r[2] = fen::Ld32(r, kSeqNextPool);
    r[1] = fen::Ld16(r, r[2] + kSeqHold);
    if (r[1] != 0) {
        r[1]--;
    } else {
        FEN_CYCLES(5);
        r[3] = fen::Ld32(r, r[2] + kSeqStep);
        fen::St16(r, r[2] + kSeqValue, fen::Ld16(r, r[3]));
        fen::St32(r, r[2] + kSeqStep, r[3] + kSeqStepBytes);
        r[1] = fen::Ld16(r, r[3] + 2);
    }
    FEN_CYCLES(4);
    fen::St16(r, r[2] + kSeqHold, r[1]);
    r[0] = fen::Ld16(r, r[2] + kSeqValue) & fen::Ld32(r, kSeqMaskPool);
    FEN_RETURN_LR();
}

// Fills the point record from points r0 and r1, words r2 and r3 and the stack word.
FEN_FUNC(Ov10PointRecordSet) {
    FEN_CYCLES(18);
    r[12] = fen::Ld32(r, fen::Ld32(r, kPointRecordPool));
    fen::St32(r, r[12] + 8, fen::Lsl(fen::InArg(r, f, 0), 8));
    fen::St32(r, r[12] + 12, 0);
    fen::St32(r, r[12] + 16, fen::Ld32(r, r[1]));
    fen::St32(r, r[12] + 20, fen::Ld32(r, r[1] + 4));
    fen::St32(r, r[12] + 32, fen::Ld32(r, r[0]));
    fen::St32(r, r[12] + 36, fen::Ld32(r, r[0] + 4));
    fen::St32(r, r[12] + 24, fen::Ld32(r, r[0]));
    fen::St32(r, r[12] + 28, fen::Ld32(r, r[0] + 4));
    fen::St32(r, r[12] + 40, r[3]);
    fen::St32(r, r[12] + 44, r[2]);
    fen::St32(r, r[12] + 48, r[2]);
    fen::St32(r, r[12] + 52, fen::Ld32(r, r[12] + 52) + 1);
    FEN_RETURN_LR();
}

// Keeps the four points of list r0 within the screen margin.
FEN_FUNC(Ov10ClampFourPoints) {
    FEN_CYCLES(2);
    for (r[1] = 0; r[1] < 4; r[1]++) {
        FEN_CYCLES(12);
        r[2] = r[0] + 4 * r[1];
        fen::St16(r, r[2], Clamp(fen::LdS16(r, r[2]), kPointMin, kPointMaxX));
        fen::St16(r, r[2] + 2, Clamp(fen::LdS16(r, r[2] + 2), kPointMin, kPointMaxY));
    }
    FEN_RETURN_LR();
}

// Value r3 for id r2 capped, raised by the id's base and kept within 1 and the
// id's maximum; the value to byte r0, the maximum to byte r1.
FEN_FUNC(Ov10IdValueClamp) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = r[6];
    FEN_CALL(DefId180Map);
    FEN_CYCLES(3);
    if (S(r[0]) < S(r[7])) r[7] = r[0];
    r[0] = r[6];
    FEN_CALL(DefIdLevelBase);
    FEN_CYCLES(2);
    r[7] += r[0];
    r[0] = r[6];
    FEN_CALL(DefIdByteB);
    FEN_CYCLES(5);
    r[8] = r[0];
    if (S(r[7]) < 1)
        r[7] = 1;
    else if (S(r[7]) > S(r[8]))
        r[7] = r[8];
    fen::St8(r, r[4], r[7]);
    fen::St8(r, r[5], r[8]);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// The low two bits of cell (r0, r1) of a grid r2 wide and r3 high, or the
// default on the stack when the cell lies outside.
FEN_FUNC(Ov10GridCell2Bit) {
    FEN_CYCLES(8);
    if (S(r[0]) < 0 || S(r[1]) < 0 || S(r[0]) >= S(r[2]) || S(r[1]) >= S(r[3])) {
        r[0] = fen::InArg(r, f, 1);
        FEN_RETURN_LR();
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld16(r, fen::InArg(r, f, 0) + 2 * (r[1] * r[2] + r[0])) & 3;
    FEN_RETURN_LR();
}
