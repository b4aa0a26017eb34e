// The grid mode's two display levels (256 = unchanged) and the colour-effect
// nodes they drive: level 1 the display set's colour table node, level 0 the
// two palette-set nodes of the panel block. The ShownValues block that holds
// them also keeps the nodes' second words to give back, a flag array and a
// force byte for the per-frame refresh.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// The words that name the block's global: those of ShownValuesSetByte,
// ShownValueSet, ModeTable16At, ModeFlag80Set and ModeRecord1024At. The
// routines whose own word is not given read it through the first.
constexpr u32 kSetBytePool = 0x022DE494, kValueSetPool = 0x022DE5EC, kTable16Pool = 0x022DE604,
              kFlag80Pool = 0x022DE61C, kRecord1024Pool = 0x022DE634;
inline u32 Block(u32* r, u32 pool = kSetBytePool) { return fen::Ld32(r, fen::Ld32(r, pool)); }

// ShownValues (116 bytes).
constexpr u32 kSvLevels = 2; // s16 per index: level 0 at +2, level 1 at +4
constexpr u32 kSvLevel0 = kSvLevels, kSvLevel1 = kSvLevels + 2, kSvApplied0 = 6, kSvApplied1 = 8;
constexpr u32 kSvList = 12;
constexpr u32 kSvSavedA = 52, kSvSavedB = 56, kSvSavedC = 60;
constexpr u32 kSvFileBuffer = 64, kSvRecords = 72, kSvForce = 80, kSvFlags = 81;
constexpr u32 kRecordBytes = 1024;

// ColourEffectNode: the fields the levels set.
constexpr u32 kNodeActive = 8, kNodeLevel = 10, kNodeBytes12 = 12, kNodeSource = 16, kNodeSecond = 20;

// Level, the four bytes after it and the colour map of the bound ModeState as source.
inline void SetNodeLevel(u32* r, u32 node, u32 level) {
    fen::St16(r, node + kNodeLevel, level);
    for (u32 i = 0; i < 4; i++) fen::St8(r, node + kNodeBytes12 + i, 0);
    fen::St32(r, node + kNodeSource, ModeState(r) + kMsColourMap);
}
} // namespace

// Drives a colour-effect node to a level and makes it active.
FEN_FUNC(PaletteEffectSet) {
    FEN_CYCLES(12);
    SetNodeLevel(r, r[0], r[1]);
    fen::St8(r, r[0] + kNodeActive, 1);
    FEN_RETURN_LR();
}

// Sets a node's second word and level, inactive.
FEN_FUNC(PaletteEffectInit) {
    FEN_CYCLES(13);
    fen::St32(r, r[0] + kNodeSecond, r[2]);
    SetNodeLevel(r, r[0], r[1]);
    fen::St8(r, r[0] + kNodeActive, 0);
    FEN_RETURN_LR();
}

// Gives the three nodes back the second words saved at the block's creation.
FEN_FUNC(PaletteEffectRestore) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = Block(r);
    if (r[4] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(DisplayPaletteTableAt);
    FEN_CYCLES(4);
    fen::St32(r, r[0] + kNodeSecond, fen::Ld32(r, r[4] + kSvSavedA));
    r[0] = 0;
    FEN_CALL(GfxPalSetCallA);
    FEN_CYCLES(4);
    fen::St32(r, r[0] + kNodeSecond, fen::Ld32(r, r[4] + kSvSavedB));
    r[0] = 0;
    FEN_CALL(GfxPalSetCallB);
    FEN_CYCLES(4);
    fen::St32(r, r[0] + kNodeSecond, fen::Ld32(r, r[4] + kSvSavedC));
    FEN_POP_RETURN(kR4);
}

// Sets one of the block's 32 flag bytes; the caller keeps to 0..31.
FEN_FUNC(ShownValuesSetByte) {
    FEN_CYCLES(5);
    r[2] = Block(r, kSetBytePool);
    if (r[2] != 0) fen::St8(r, r[2] + kSvFlags + r[0], r[1]);
    FEN_RETURN_LR();
}

// Gives the nodes their words back, then releases the pack entry, the
// standard palette's row mode, the list links and the block.
FEN_FUNC(ShownValuesDestroy) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = Block(r);
    if (r[4] == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(PaletteEffectRestore);
    FEN_CYCLES(2);
    r[0] = r[4] + kSvFileBuffer;
    FEN_CALL(FileBufferFree);
    FEN_CYCLES(2);
    r[0] = 0;
    r[1] = 0;
    FEN_CALL(GfxPalSetRowMode);
    FEN_CYCLES(2);
    r[0] = r[4] + kSvList;
    FEN_CALL(PaletteListDissolve);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kSetBytePool), 0);
    FEN_POP_RETURN(kR4);
}

// Applies a level now: level 1 to the colour table node, any other index to
// both palette-set nodes; then records it as the current level.
FEN_FUNC(ShownValueApply) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    if (r[4] == 1) {
        r[0] = 0;
        FEN_CALL(DisplayPaletteTableAt);
        FEN_CYCLES(2);
        r[1] = r[5];
        FEN_CALL_NTH(PaletteEffectSet, 1);
    } else {
        r[0] = 0;
        FEN_CALL(GfxPalSetCallA);
        FEN_CYCLES(2);
        r[1] = r[5];
        FEN_CALL_NTH(PaletteEffectSet, 2);
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_CALL(GfxPalSetCallB);
        FEN_CYCLES(2);
        r[1] = r[5];
        FEN_CALL_NTH(PaletteEffectSet, 3);
    }
    FEN_CYCLES(5);
    r[6] = Block(r);
    fen::St16(r, r[6] + kSvLevels + 2 * r[4], r[5]);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Sets a level without applying it.
FEN_FUNC(ShownValueSet) {
    FEN_CYCLES(5);
    fen::St16(r, Block(r, kValueSetPool) + kSvLevels + 2 * r[1], r[0]);
    FEN_RETURN_LR();
}

// The current level of an index.
FEN_FUNC(ModeTable16At) {
    FEN_CYCLES(5);
    r[0] = fen::LdS16(r, Block(r, kTable16Pool) + kSvLevels + 2 * r[0]);
    FEN_RETURN_LR();
}

// Makes the next refresh apply both levels.
FEN_FUNC(ModeFlag80Set) {
    FEN_CYCLES(5);
    fen::St8(r, Block(r, kFlag80Pool) + kSvForce, 1);
    FEN_RETURN_LR();
}

// The index-th 1024-byte record of the block's loaded pack entry.
FEN_FUNC(ModeRecord1024At) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, Block(r, kRecord1024Pool) + kSvRecords) + kRecordBytes * r[0];
    FEN_RETURN_LR();
}

// The frame's refresh: applies a level that changed since it was last
// applied, or both when forced, then clears the force byte.
FEN_FUNC(RefreshShownValues) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = Block(r);
    if (r[4] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(6);
    if (fen::Ld8(r, r[4] + kSvForce) != 0 || fen::LdS16(r, r[4] + kSvLevel1) != fen::LdS16(r, r[4] + kSvApplied1)) {
        r[0] = fen::LdS16(r, r[4] + kSvLevel1);
        r[1] = 1;
        FEN_CALL_NTH(ShownValueApply, 1);
        FEN_CYCLES(3);
        fen::St16(r, r[4] + kSvApplied1, fen::Ld16(r, r[4] + kSvLevel1));
    }
    FEN_CYCLES(6);
    if (fen::Ld8(r, r[4] + kSvForce) != 0 || fen::LdS16(r, r[4] + kSvLevel0) != fen::LdS16(r, r[4] + kSvApplied0)) {
        r[0] = fen::LdS16(r, r[4] + kSvLevel0);
        r[1] = 0;
        FEN_CALL_NTH(ShownValueApply, 2);
        FEN_CYCLES(3);
        fen::St16(r, r[4] + kSvApplied0, fen::Ld16(r, r[4] + kSvLevel0));
    }
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kSvForce, 0);
    FEN_POP_RETURN(kR4);
}
