// OBJ palette sets: one display engine's standard OBJ palette and, for the
// main engine, its 16 extended OBJ palettes, written as colour records through
// palette work records and uploaded whole or by the 16-colour rows marked as
// changed.
#include "game/declarations/main.h"
#include "game/main/display/records.h"
#include "runtime/kit.h"

using namespace display;

namespace {
// GfxPalSet
constexpr u32 kSetStdBuf = 0, kSetStdWork = 20, kSetExtBuf = 60, kSetExtWork = 80, kSetFlags = 120, kSetEngine = 121,
              kSetStdRows = 122, kSetExtRows = 124;
constexpr u32 kSetBytes = 156;
constexpr u32 kFlagRowMode = 1, kFlagInitialised = 2, kFlagStd = 4, kFlagExt = 8;
constexpr u32 kStdColours = 256, kExtColours = 4096, kExtSlots = 16;
constexpr u32 kRowColours = 16, kRowBytes = 32;

// Marks the rows a write of n colours from s touches: every 16th colour from
// s and, for a count that is not a multiple of 16, the last one. A write that
// starts inside a row can miss the row of its last whole step.
inline void MarkRows(u32* r, u32 mask, u32 start, u32 n) {
    u32 rows = fen::Ld16(r, mask);
    for (u32 k = 0; static_cast<s32>(k) < static_cast<s32>(n); k += kRowColours)
        rows |= fen::Lsl(1, ((start + k) & 0xFF) >> 4);
    u32 rem;
    fen::DivS32(n, kRowColours, &rem);
    if (rem != 0) rows |= fen::Lsl(1, ((start + n - 1) & 0xFF) >> 4);
    fen::St16(r, mask, rows);
}
inline void OrFlags(u32* r, u32 set, u32 bits) { fen::St8(r, set + kSetFlags, fen::Ld8(r, set + kSetFlags) | bits); }
} // namespace

// Writes colour records into the standard palette and marks their rows.
FEN_FUNC(GfxPalSetWriteStd) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    MarkRows(r, r[4] + kSetStdRows, r[1], r[2]);
    FEN_CYCLES(5);
    r[12] = r[2];
    r[2] = r[3];
    r[3] = r[12];
    r[0] = r[4] + kSetStdWork;
    r[1] &= 0xFFFF;
    FEN_CALL(PaletteWorkSetRange);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kSetStdWork + kWorkPending, 1);
    FEN_POP_RETURN(kR4);
}

// Writes colour records into one extended palette slot and marks its rows.
FEN_FUNC(GfxPalSetWriteExt) {
    FEN_CYCLES(16);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    MarkRows(r, r[4] + kSetExtRows + fen::Lsl(r[1], 1), r[2], r[3]);
    FEN_CYCLES(6);
    r[0] = r[4] + kSetExtWork;
    r[1] = (fen::Lsl(r[1], 8) + r[2]) & 0xFFFF;
    r[2] = fen::InArg(r, f, 0);
    FEN_CALL(PaletteWorkSetRange);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kSetExtWork + kWorkPending, 1);
    FEN_POP_RETURN(kR4);
}

// Marks the row of one standard colour as changed.
FEN_FUNC(GfxPalSetMarkStdRow) {
    FEN_CYCLES(6);
    r[2] = fen::Ld16(r, r[0] + kSetStdRows);
    r[3] = 1;
    fen::St16(r, r[0] + kSetStdRows, r[2] | fen::Lsl(r[3], fen::Asr(r[1], 4)));
    FEN_RETURN_LR();
}

// Marks the row of one colour of an extended slot as changed.
FEN_FUNC(GfxPalSetMarkExtRow) {
    FEN_CYCLES(7);
    r[0] += kSetExtRows + fen::Lsl(r[1], 1);
    r[3] = fen::Ld16(r, r[0]);
    r[1] = 1;
    fen::St16(r, r[0], r[3] | fen::Lsl(r[1], fen::Asr(r[2], 4)));
    FEN_RETURN_LR();
}

// Clears a set and names its engine.
FEN_FUNC(GfxPalSetInit) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[1] = kSetBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(5);
    fen::St8(r, r[4] + kSetEngine, r[5]);
    OrFlags(r, r[4], kFlagInitialised);
    FEN_POP_RETURN(kR4 | kR5);
}

// Gives the set its standard palette bound for a palette-memory address.
FEN_FUNC(GfxPalSetInitStd) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[3] = r[1];
    fen::OutArg(r, 0, 0);
    r[1] = 0;
    r[2] = kStdColours;
    FEN_CALL(PaletteBufInit);
    FEN_CYCLES(6);
    fen::OutArg(r, 0, 0);
    r[0] = r[4] + kSetStdWork;
    r[1] = r[4] + kSetStdBuf;
    r[2] = 0;
    r[3] = kStdColours;
    FEN_CALL(PaletteWorkInit);
    FEN_CYCLES(4);
    OrFlags(r, r[4], kFlagStd);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Gives the set the 16 extended palettes, bound for the CPU view of their area.
FEN_FUNC(GfxPalSetInitExt) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[3] = r[1];
    fen::OutArg(r, 0, 0);
    r[0] = r[4] + kSetExtBuf;
    r[1] = kKindMainObjExt;
    r[2] = kExtColours;
    FEN_CALL(PaletteBufInit);
    FEN_CYCLES(6);
    fen::OutArg(r, 0, 0);
    r[0] = r[4] + kSetExtWork;
    r[1] = r[4] + kSetExtBuf;
    r[2] = 0;
    r[3] = kExtColours;
    FEN_CALL(PaletteWorkInit);
    FEN_CYCLES(4);
    OrFlags(r, r[4], kFlagExt);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// The prepare phase: turns pending colour records into the palettes' colours.
FEN_FUNC(GfxPalSetPrepare) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (fen::Ld8(r, r[4] + kSetFlags) & kFlagStd) {
        FEN_CYCLES(3);
        r[0] = r[4] + kSetStdWork;
        FEN_CALL_NTH(PaletteWorkApply, 1);
        r[0] = r[4] + kSetStdBuf;
        FEN_CALL_NTH(PaletteBufPrepare, 1);
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[4] + kSetFlags) & kFlagExt) {
        FEN_CYCLES(3);
        r[0] = r[4] + kSetExtWork;
        FEN_CALL_NTH(PaletteWorkApply, 2);
        r[0] = r[4] + kSetExtBuf;
        FEN_CALL_NTH(PaletteBufPrepare, 2);
    }
    FEN_POP_RETURN(kR4);
}

// The upload: the standard palette whole or, in row mode, only its marked
// rows; the extended palettes whole. Row marks are dropped either way.
FEN_FUNC(GfxPalSetUpload) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    const u32 flags = fen::Ld8(r, r[4] + kSetFlags);
    if (flags & kFlagStd) {
        if ((flags & kFlagRowMode) == 0) {
            FEN_CYCLES(3);
            r[0] = r[4] + kSetStdBuf;
            FEN_CALL_NTH(PaletteBufUpload, 1);
        } else if (fen::Ld8(r, r[4] + kSetStdBuf + kBufDirty) != 0) {
            FEN_CYCLES(4);
            const u32 rows = fen::Ld16(r, r[4] + kSetStdRows);
            for (r[5] = 0; r[5] < kRowColours; r[5] += 1) {
                FEN_CYCLES(5);
                if ((rows & fen::Lsl(1, r[5])) == 0) continue;
                r[6] = fen::Ld32(r, r[4] + kSetStdBuf + kBufData) + r[5] * kRowBytes;
                r[7] = fen::Ld32(r, r[4] + kSetStdBuf + kBufDestination) + r[5] * kRowBytes;
                r[0] = r[6];
                r[1] = kRowBytes;
                FEN_CALL(SysDCacheFlushRange);
                FEN_CYCLES(4);
                switch (fen::Ld32(r, r[4] + kSetStdBuf + kBufKind)) {
                case kKindMainBgExt: FEN_CALL(SysBgExtPalBeginLoad); break;
                case kKindMainObjExt: FEN_CALL(SysObjExtPalBeginLoad); break;
                case kKindSubBgExt: FEN_CALL(SysSubBgExtPalBeginLoad); break;
                case kKindSubObjExt: FEN_CALL(SysSubObjExtPalBeginLoad); break;
                default:
                    // Palette memory takes the row a colour at a time.
                    for (u32 i = 0; i < kRowColours; i++) {
                        FEN_CYCLES(5);
                        fen::St16(r, r[7] + 2 * i, fen::Ld16(r, r[6] + 2 * i));
                    }
                    continue;
                }
                FEN_CYCLES(4);
                r[0] = r[7];
                r[1] = r[6];
                r[2] = kRowBytes;
                FEN_CALL(MemCopy32);
                FEN_CYCLES(4);
                switch (fen::Ld32(r, r[4] + kSetStdBuf + kBufKind)) {
                case kKindMainBgExt: FEN_CALL(SysBgExtPalEndLoad); break;
                case kKindMainObjExt: FEN_CALL(SysObjExtPalEndLoad); break;
                case kKindSubBgExt: FEN_CALL(SysSubBgExtPalEndLoad); break;
                default: FEN_CALL(SysSubObjExtPalEndLoad); break;
                }
            }
            FEN_CYCLES(3);
            fen::St8(r, r[4] + kSetStdBuf + kBufDirty, 0);
        }
        FEN_CYCLES(3);
        fen::St16(r, r[4] + kSetStdRows, 0);
    }
    FEN_CYCLES(3);
    if (flags & kFlagExt) {
        FEN_CYCLES(3);
        r[0] = r[4] + kSetExtBuf;
        FEN_CALL_NTH(PaletteBufUpload, 2);
        FEN_CYCLES(4);
        for (u32 slot = 0; slot < kExtSlots; slot++) fen::St16(r, r[4] + kSetExtRows + 2 * slot, 0);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
