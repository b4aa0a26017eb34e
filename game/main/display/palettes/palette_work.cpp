// Palette work records: 8-bit source colours of a run of a palette buffer and
// the step routine (plain, or one of five colour effects at a level from 0 to
// 256) that writes them into the buffer as 15-bit colours; chains of work
// records that the fades drive together.
#include "game/declarations/main.h"
#include "game/declarations/hooks.h"
#include "game/main/display/records.h"
#include "runtime/kit.h"

using namespace display;

namespace {
// Where the setters and the reset find their step routines.
constexpr u32 kStepPlainPool = 0x0200A58C, kStepDarkenPool = 0x0200A648, kStepBlendPool = 0x0200A684,
              kStepFillPool = 0x0200A6C0, kStepTintPool = 0x0200A6FC, kStepMultiplyPool = 0x0200A738;

constexpr u32 kFullLevel = 256;
constexpr u32 kBlockEntries = 256, kBlockEffectEntries = 240;

// The console's 15-bit colour from 8-bit channels: the top five bits of each.
inline u32 Rgb15(u32 red, u32 green, u32 blue) { return (red >> 3) | ((green & 0xF8) << 2) | ((blue & 0xF8) << 7); }

// A step routine's walk over its run. The main engine's OBJ extended palettes
// (target kind 2) are walked in whole blocks of 256 whose last 16 entries keep
// their plain colours, so the effects spare each slot's last row.
struct StepRun {
    u32 src, dst, count;
    bool blocks;
    bool More(u32 i) const {
        return static_cast<s32>(blocks ? i & ~(kBlockEntries - 1) : i) < static_cast<s32>(count);
    }
    bool PlainAt(u32 i) const { return blocks && (i & (kBlockEntries - 1)) >= kBlockEffectEntries; }
    u32 Channel(u32* r, u32 c) const { return fen::Ld8(r, src + c); }
    void Put(u32* r, u32 colour) {
        fen::St16(r, dst, colour);
        dst += 2;
        src += 4;
    }
    void PutPlain(u32* r) { Put(r, Rgb15(Channel(r, 0), Channel(r, 1), Channel(r, 2))); }
};
inline StepRun RunOf(u32* r, u32 work) {
    const u32 kind = fen::Ld32(r, fen::Ld32(r, work + kWorkBuffer) + kBufKind);
    return {fen::Ld32(r, work + kWorkArray), fen::Ld32(r, work + kWorkDestination), fen::Ld32(r, work + kWorkCount),
            kind == kKindMainObjExt};
}
inline u32 Level(u32* r, u32 work) { return fen::Ld16(r, work + kWorkLevel); }
inline u32 EffectChannel(u32* r, u32 work, u32 c) { return fen::Ld8(r, work + kWorkColour + c); }

// The effect setters' common tail: effect colour, level and step routine.
inline void SetEffect(u32* r, u32 work, u32 level, u32 stepPool) {
    fen::St32(r, work + kWorkUnused, 0);
    fen::St16(r, work + kWorkLevel, level);
    fen::St32(r, work + kWorkStep, fen::Ld32(r, stepPool));
    fen::St8(r, work + kWorkPending, 1);
}
inline void SetEffectColour(u32* r, u32 work, u32 colour) { CopyColour(r, work + kWorkColour, colour); }
} // namespace

// Takes a list of work records back to an empty head.
FEN_FUNC(PaletteListInit) {
    FEN_CYCLES(10);
    r[1] = 0;
    constexpr u32 kFields[] = {kWorkBuffer,      kWorkCount, kWorkStep, kWorkArray,
                               kWorkDestination, kWorkPrev,  kWorkNext};
    for (u32 field : kFields) fen::St32(r, r[0] + field, r[1]);
    fen::St8(r, r[0] + kWorkPending, r[1]);
    FEN_RETURN_LR();
}

// Cuts every link of a list at once; the records keep their effects.
FEN_FUNC(PaletteListDissolve) {
    FEN_CYCLES(3);
    r[2] = 0;
    while (r[0] != 0) {
        FEN_CYCLES(7);
        r[1] = fen::Ld32(r, r[0] + kWorkNext);
        fen::St32(r, r[0] + kWorkPrev, r[2]);
        fen::St32(r, r[0] + kWorkNext, r[2]);
        r[0] = r[1];
    }
    FEN_RETURN_LR();
}

// Darkens every record of a list to one level.
FEN_FUNC(PaletteListSetDarken) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[1];
    r[4] = fen::Ld32(r, r[0] + kWorkNext);
    while (r[4] != 0) {
        FEN_CYCLES(6);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(PaletteWorkSetDarken);
        r[4] = fen::Ld32(r, r[4] + kWorkNext);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// Blends every record of a list toward one colour.
FEN_FUNC(PaletteListSetBlend) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[1];
    r[6] = r[2];
    r[4] = fen::Ld32(r, r[0] + kWorkNext);
    while (r[4] != 0) {
        FEN_CYCLES(7);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[6];
        FEN_CALL(PaletteWorkSetBlend);
        r[4] = fen::Ld32(r, r[4] + kWorkNext);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Fills every record of a list with one colour.
FEN_FUNC(PaletteListSetFill) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[1];
    r[6] = r[2];
    r[4] = fen::Ld32(r, r[0] + kWorkNext);
    while (r[4] != 0) {
        FEN_CYCLES(7);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[6];
        FEN_CALL(PaletteWorkSetFill);
        r[4] = fen::Ld32(r, r[4] + kWorkNext);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Tints every record of a list with one colour.
FEN_FUNC(PaletteListSetTint) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[1];
    r[6] = r[2];
    r[4] = fen::Ld32(r, r[0] + kWorkNext);
    while (r[4] != 0) {
        FEN_CYCLES(7);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[6];
        FEN_CALL(PaletteWorkSetTint);
        r[4] = fen::Ld32(r, r[4] + kWorkNext);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Multiplies every record of a list by one colour.
FEN_FUNC(PaletteListSetMultiply) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[1];
    r[6] = r[2];
    r[4] = fen::Ld32(r, r[0] + kWorkNext);
    while (r[4] != 0) {
        FEN_CYCLES(7);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[6];
        FEN_CALL(PaletteWorkSetMultiply);
        r[4] = fen::Ld32(r, r[4] + kWorkNext);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Sets up a work record over a run of a buffer: black sources, plain step, pending.
FEN_FUNC(PaletteWorkInit) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    fen::St32(r, r[4] + kWorkBuffer, r[5]);
    fen::St32(r, r[4] + kWorkCount, r[3]);
    r[0] = fen::Lsl(r[3], 2);
    r[1] = fen::InArg(r, f, 0);
    FEN_CALL(MemAlloc);
    FEN_CYCLES(9);
    fen::St32(r, r[4] + kWorkArray, r[0]);
    r[1] = fen::Ld32(r, r[5] + kBufData);
    fen::St32(r, r[4] + kWorkDestination, r[1] + fen::Lsl(r[6], 1));
    r[1] = 0;
    fen::St32(r, r[4] + kWorkPrev, r[1]);
    fen::St32(r, r[4] + kWorkNext, r[1]);
    r[0] = r[4];
    FEN_CALL(PaletteWorkReset);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Takes a record out of its list and gives its source colours back to the heap.
FEN_FUNC(PaletteWorkFree) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = fen::Ld32(r, r[4] + kWorkPrev);
    r[2] = fen::Ld32(r, r[4] + kWorkNext);
    if (r[1] != 0) fen::St32(r, r[1] + kWorkNext, r[2]);
    if (r[2] != 0) fen::St32(r, r[2] + kWorkPrev, r[1]);
    r[1] = 0;
    fen::St32(r, r[4] + kWorkPrev, r[1]);
    fen::St32(r, r[4] + kWorkNext, r[1]);
    r[0] = fen::Ld32(r, r[4] + kWorkArray);
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kWorkArray, 0);
    FEN_POP_RETURN(kR4);
}

// Asks for the step routine to run at the next apply (also the buffer's dirty
// store: the byte sits at +8 in both records).
FEN_FUNC(PaletteWorkMarkPending) {
    FEN_CYCLES(4);
    r[1] = 1;
    fen::St8(r, r[0] + kWorkPending, r[1]);
    FEN_RETURN_LR();
}

// The prepare phase: runs a pending record's step routine and hands the
// buffer to the upload.
FEN_FUNC(PaletteWorkApply) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (fen::Ld8(r, r[4] + kWorkPending) == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(5);
    r[0] = r[4];
    FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kWorkStep));
    FEN_CYCLES(6);
    fen::St8(r, r[4] + kWorkPending, 0);
    fen::St8(r, fen::Ld32(r, r[4] + kWorkBuffer) + kBufDirty, 1);
    FEN_POP_RETURN(kR4);
}

// Back to black sources and the plain step.
FEN_FUNC(PaletteWorkReset) {
    FEN_CYCLES(6);
    r[3] = fen::Ld32(r, r[0] + kWorkCount);
    r[2] = 0;
    r[1] = 0;
    while (static_cast<s32>(r[2]) < static_cast<s32>(r[3])) {
        FEN_CYCLES(6);
        fen::St32(r, fen::Ld32(r, r[0] + kWorkArray) + fen::Lsl(r[2], 2), r[1]);
        r[2] += 1;
    }
    FEN_CYCLES(6);
    fen::St32(r, r[0] + kWorkStep, fen::Ld32(r, kStepPlainPool));
    fen::St8(r, r[0] + kWorkPending, 1);
    FEN_RETURN_LR();
}

// Sets one source colour (the record is not marked pending).
FEN_FUNC(PaletteWorkSetColour) {
    FEN_CYCLES(8);
    r[3] = fen::Ld32(r, r[0] + kWorkArray);
    CopyColour(r, r[3] + fen::Lsl(r[1], 2), r[2]);
    FEN_RETURN_LR();
}

// Sets a run of source colours from consecutive colour records.
FEN_FUNC(PaletteWorkSetRange) {
    FEN_CYCLES(5);
    r[12] = fen::Ld32(r, r[0] + kWorkArray) + fen::Lsl(r[1], 2);
    while (static_cast<s32>(r[3]) > 0) {
        FEN_CYCLES(7);
        CopyColour(r, r[12], r[2]);
        r[12] += 4;
        r[2] += 4;
        r[3] -= 1;
    }
    FEN_RETURN_LR();
}

// Reads one source colour.
FEN_FUNC(PaletteWorkGet) {
    FEN_CYCLES(8);
    r[3] = fen::Ld32(r, r[0] + kWorkArray);
    CopyColour(r, r[1], r[3] + fen::Lsl(r[2], 2));
    FEN_RETURN_LR();
}

// Darkens toward black: level 0 black, 256 unchanged.
FEN_FUNC(PaletteWorkSetDarken) {
    FEN_CYCLES(9);
    r[2] = 0;
    fen::St32(r, r[0] + kWorkColour, r[2]);
    SetEffect(r, r[0], r[1], kStepDarkenPool);
    FEN_RETURN_LR();
}

// Blends toward a colour: level 0 the colour, 256 unchanged.
FEN_FUNC(PaletteWorkSetBlend) {
    FEN_CYCLES(12);
    SetEffectColour(r, r[0], r[2]);
    SetEffect(r, r[0], r[1], kStepBlendPool);
    FEN_RETURN_LR();
}

// Fills with a colour: level 0 black, 256 the colour.
FEN_FUNC(PaletteWorkSetFill) {
    FEN_CYCLES(12);
    SetEffectColour(r, r[0], r[2]);
    SetEffect(r, r[0], r[1], kStepFillPool);
    FEN_RETURN_LR();
}

// Tints with a colour: level 0 multiplied by the colour, 256 unchanged.
FEN_FUNC(PaletteWorkSetTint) {
    FEN_CYCLES(12);
    SetEffectColour(r, r[0], r[2]);
    SetEffect(r, r[0], r[1], kStepTintPool);
    FEN_RETURN_LR();
}

// Multiplies by a colour faded in from black: level 0 black, 256 the product.
FEN_FUNC(PaletteWorkSetMultiply) {
    FEN_CYCLES(12);
    SetEffectColour(r, r[0], r[2]);
    SetEffect(r, r[0], r[1], kStepMultiplyPool);
    FEN_RETURN_LR();
}

// The plain step: every source colour converted as it is.
FEN_FUNC(PaletteStepPlain) {
    FEN_CYCLES(6);
    StepRun run = RunOf(r, r[0]);
    run.blocks = false;
    for (u32 i = 0; run.More(i); i++) {
        FEN_CYCLES(12);
        run.PutPlain(r);
    }
    FEN_RETURN_LR();
}

// Darkening: c × level / 256. At level 0 the black entries leave the source
// pointer where it is, so an extended palette's plain rows then show the
// first sources of the run.
FEN_FUNC(PaletteStepDarken) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    StepRun run = RunOf(r, r[0]);
    const u32 level = Level(r, r[0]);
    for (u32 i = 0; run.More(i); i++) {
        FEN_CYCLES(14);
        if (level >= kFullLevel || run.PlainAt(i)) {
            run.PutPlain(r);
        } else if (level == 0) {
            fen::St16(r, run.dst, 0);
            run.dst += 2;
        } else {
            run.Put(r, Rgb15((run.Channel(r, 0) * level) >> 8, (run.Channel(r, 1) * level) >> 8,
                             (run.Channel(r, 2) * level) >> 8));
        }
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Blending toward the effect colour K: (c × level + K × (256 − level)) / 256.
FEN_FUNC(PaletteStepBlend) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    StepRun run = RunOf(r, r[0]);
    const u32 level = Level(r, r[0]);
    u32 towards[3];
    for (u32 c = 0; c < 3; c++) towards[c] = EffectChannel(r, r[0], c) * (kFullLevel - level);
    for (u32 i = 0; run.More(i); i++) {
        FEN_CYCLES(16);
        if (level >= kFullLevel || run.PlainAt(i)) {
            run.PutPlain(r);
        } else {
            u32 out[3];
            for (u32 c = 0; c < 3; c++) out[c] = (run.Channel(r, c) * level + towards[c]) >> 8;
            run.Put(r, Rgb15(out[0], out[1], out[2]));
        }
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Filling: every entry K × level / 256, computed once.
FEN_FUNC(PaletteStepFill) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    StepRun run = RunOf(r, r[0]);
    const u32 level = Level(r, r[0]);
    u32 fill = 0;
    if (level >= kFullLevel)
        fill = Rgb15(EffectChannel(r, r[0], 0), EffectChannel(r, r[0], 1), EffectChannel(r, r[0], 2));
    else if (level != 0)
        fill = Rgb15((EffectChannel(r, r[0], 0) * level) >> 8, (EffectChannel(r, r[0], 1) * level) >> 8,
                     (EffectChannel(r, r[0], 2) * level) >> 8);
    for (u32 i = 0; run.More(i); i++) {
        FEN_CYCLES(8);
        if (run.PlainAt(i))
            run.PutPlain(r);
        else
            run.Put(r, fill);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Tinting: c × f / 255 with f = K + (255 − K) × level / 256, so level 0
// multiplies by K and 256 leaves the colours as they are.
FEN_FUNC(PaletteStepTint) {
    FEN_CYCLES(16);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = r[0];
    StepRun run = RunOf(r, r[4]);
    const u32 level = Level(r, r[4]);
    // r7-r9: the per-channel factors.
    for (u32 c = 0; c < 3; c++) {
        const u32 k = EffectChannel(r, r[4], c);
        r[7 + c] = k + (((255 - k) * level) >> 8);
    }
    for (u32 i = 0; run.More(i); i++) {
        FEN_CYCLES(12);
        if (level >= kFullLevel || run.PlainAt(i)) {
            run.PutPlain(r);
            continue;
        }
        u32 out[3];
        r[0] = run.Channel(r, 0) * r[7];
        r[1] = 255;
        FEN_CALL_NTH(HookDivS32, 1);
        out[0] = r[0];
        r[0] = run.Channel(r, 1) * r[8];
        r[1] = 255;
        FEN_CALL_NTH(HookDivS32, 2);
        out[1] = r[0];
        r[0] = run.Channel(r, 2) * r[9];
        r[1] = 255;
        FEN_CALL_NTH(HookDivS32, 3);
        out[2] = r[0];
        FEN_CYCLES(8);
        run.Put(r, Rgb15(out[0], out[1], out[2]));
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Multiplying: c × f / 255 with f = K × level / 256 (levels above 256 count
// as 256), so level 0 is black and 256 the product with K.
FEN_FUNC(PaletteStepMultiply) {
    FEN_CYCLES(16);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = r[0];
    StepRun run = RunOf(r, r[4]);
    u32 level = Level(r, r[4]);
    if (level > kFullLevel) level = kFullLevel;
    for (u32 c = 0; c < 3; c++) r[7 + c] = (EffectChannel(r, r[4], c) * level) >> 8;
    for (u32 i = 0; run.More(i); i++) {
        FEN_CYCLES(12);
        if (run.PlainAt(i)) {
            run.PutPlain(r);
            continue;
        }
        if (level == 0) {
            run.Put(r, 0);
            continue;
        }
        u32 out[3];
        r[0] = run.Channel(r, 0) * r[7];
        r[1] = 255;
        FEN_CALL_NTH(HookDivS32, 1);
        out[0] = r[0];
        r[0] = run.Channel(r, 1) * r[8];
        r[1] = 255;
        FEN_CALL_NTH(HookDivS32, 2);
        out[1] = r[0];
        r[0] = run.Channel(r, 2) * r[9];
        r[1] = 255;
        FEN_CALL_NTH(HookDivS32, 3);
        out[2] = r[0];
        FEN_CYCLES(8);
        run.Put(r, Rgb15(out[0], out[1], out[2]));
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Sets one source colour scaled by scale / 32, optionally through a 4-byte
// per-value remap table; the fourth byte becomes 0xFF.
FEN_FUNC(PaletteWorkSetScaled) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = fen::InArg(r, f, 0); // remap table
    r[12] = r[1];
    for (u32 c = 0; c < 3; c++) {
        FEN_CYCLES(6);
        u32 value = fen::Ld8(r, r[12] + c);
        if (r[4] != 0) value = fen::Ld8(r, r[4] + fen::Lsl(value, 2) + c);
        fen::St8(r, r[fen::SP] + c, fen::Asr(value * r[3], 5));
    }
    FEN_CYCLES(5);
    fen::St8(r, r[fen::SP] + 3, 0xFF);
    r[1] = r[2] & 0xFFFF;
    r[2] = r[fen::SP];
    FEN_CALL(PaletteWorkSetColour);
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}
