// Starting and stopping the effect system: its block, palettes and shared
// graphics per mode, the reference table and request queue, and releasing
// effects by handle or all at once.
#include "game/declarations/main.h"
#include "game/declarations/ov10.h"
#include "game/overlays/ov10/layout.h"

namespace {
using namespace ov10;

constexpr u32 kPalResourcesPool = 0x022BD824, kPalTargetPool = 0x022BD828;
constexpr u32 kInitSystemPool = 0x022BDA78, kSystemSizePool = 0x022BDA7C, kInitResTablePool = 0x022BDA80;
constexpr u32 kReleaseAllSystemPool = 0x022BDC08, kFreeSystemPool = 0x022BDC60, kFreeResTablePool = 0x022BDC64;
constexpr u32 kReleaseSystemPool = 0x022BDEB0;
constexpr u32 kQueueAllocPool = 0x022BFF74, kQueueFreePool = 0x022BFFA0, kQueueResetPool = 0x022BFFFC;
constexpr u32 kRefAllocPool = 0x022C0558, kRefFreePool = 0x022C0584, kRefResetPool = 0x022C05DC;

constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kHeapKind = 11;
constexpr u32 kQueueBytes = 132, kRefTableBytes = 64;
constexpr u32 kResourceBytes = 56, kResourceData = 48;
constexpr u32 kGfxPack = 3, kPaletteFile = 292, kSceneSharedFile = 1, kGridSharedFile = 0;
constexpr u32 kPaletteBlocks = 13, kPaletteBlockBytes = 64;
constexpr u32 kModeGrid = 0, kModeScene = 1;

} // namespace

// Copies the palettes of loaded resource r0 to the display: r1 = 0 the 13
// blocks of the effect palette file, 1 one block at index r2.
FEN_FUNC(Ov10FxLoadPalettes) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 0x18; // two outgoing stack words, then the 12-byte descriptor
    r[4] = r[2];
    r[3] = fen::Ld32(r, fen::Ld32(r, kPalResourcesPool)) + fen::Sext16(r[0]) * kResourceBytes;
    r[3] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, r[3] + kResourceData) + 4) + 4);
    r[5] = r[3];
    if (r[1] == 1) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, fen::Ld32(r, kPalTargetPool));
        r[1] = r[5];
        r[2] = r[4] & 0xFFFF;
        FEN_CALL_NTH(GfxBlockLoadPalette, 1);
    } else if (r[1] == 0) {
        for (r[6] = 0; r[6] < kPaletteBlocks; r[6]++) {
            FEN_CYCLES(10);
            r[0] = r[fen::SP] + 8;
            r[1] = fen::Ld32(r, r[5]) + r[6] * kPaletteBlockBytes;
            r[2] = 1;
            r[3] = 16;
            fen::OutArg(r, 0, 16);
            fen::OutArg(r, 1, 255);
            FEN_CALL(Rec12SetFields);
            FEN_CYCLES(4);
            r[0] = fen::Ld32(r, fen::Ld32(r, kPalTargetPool));
            r[1] = r[fen::SP] + 8;
            r[2] = r[6];
            FEN_CALL_NTH(GfxBlockLoadPalette, 2);
        }
    }
    FEN_CYCLES(2);
    r[fen::SP] += 0x18;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Starts the effect system for mode r0 (0 grid, 1 scene) with graphics
// offsets A and B and the scene palette number on the stack.
FEN_FUNC(Ov10FxSystemInit) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = fen::InArg(r, f, 0);
    r[6] = fen::InArg(r, f, 1);
    r[7] = fen::InArg<fen::s16>(r, f, 2);
    if (fen::Ld32(r, fen::Ld32(r, kInitSystemPool)) != 0) FEN_CALL(Ov10FxSystemFree);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kSystemSizePool);
    r[1] = kHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, kInitSystemPool), r[0]);
    r[8] = r[0];
    r[1] = fen::Ld32(r, kSystemSizePool);
    FEN_CALL(MemZero8);
    FEN_CALL(LayerAnimCreate);
    FEN_CYCLES(3);
    fen::St32(r, r[8] + kFxMode, r[4]);
    for (r[0] = 0; r[0] < kFxRecords; r[0]++) {
        FEN_CYCLES(3);
        fen::St32(r, r[8] + r[0] * kFxRecordBytes + kFxHandle, kNone);
    }
    FEN_CYCLES(6);
    fen::St32(r, r[8] + kFxSharedOffset, r[5]);
    fen::St32(r, r[8] + kFxKind3Offset, r[6]);
    fen::St8(r, r[8] + kFxRowBytes, 0);
    fen::St8(r, r[8] + kFxRowBytes + 1, 0);
    fen::St8(r, r[8] + kFxLowMemory, 0);
    r[0] = r[4];
    FEN_CALL(Ov10FxQueueAlloc);
    FEN_CALL(Ov10FxRefTableAlloc);
    FEN_CYCLES(3);
    if (r[4] == kModeScene) {
        r[0] = fen::Ld32(r, fen::Ld32(r, kInitResTablePool));
        r[1] = kGfxPack;
        r[2] = kPaletteFile;
        r[3] = 0;
        fen::OutArg(r, 0, 0);
        FEN_CALL_NTH(Res56LoadEx, 1);
        FEN_CYCLES(4);
        r[4] = r[0];
        r[1] = 0;
        r[2] = 0;
        FEN_CALL_NTH(Ov10FxLoadPalettes, 1);
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, fen::Ld32(r, kInitResTablePool));
        r[1] = r[4];
        FEN_CALL_NTH(ObjRecVeneer1d72c, 1);
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, fen::Ld32(r, kInitResTablePool));
        r[1] = kGfxPack;
        r[2] = kSceneSharedFile;
        r[3] = 0;
        fen::OutArg(r, 0, 0);
        FEN_CALL_NTH(Res56LoadEx, 2);
        FEN_CYCLES(7);
        r[4] = r[0];
        r[1] = r[5] & 0xFFFF;
        r[2] = 0;
        r[3] = 1;
        fen::OutArg(r, 0, 0);
        fen::OutArg(r, 1, 0);
        FEN_CALL(Res56Fn1d9c8);
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = 1;
        r[2] = r[7];
        FEN_CALL_NTH(Ov10FxLoadPalettes, 2);
        FEN_CYCLES(2);
        fen::St16(r, r[8] + kFxSharedRes, r[4]);
        fen::St16(r, r[8] + kFxPalette, r[7]);
    } else if (r[4] == kModeGrid) {
        r[0] = fen::Ld32(r, fen::Ld32(r, kInitResTablePool));
        r[1] = kGfxPack;
        r[2] = kPaletteFile;
        r[3] = 0;
        fen::OutArg(r, 0, 0);
        FEN_CALL_NTH(Res56LoadEx, 3);
        FEN_CYCLES(5);
        r[4] = r[0];
        r[1] = r[5] & 0xFFFF;
        r[2] = 0;
        r[3] = 0;
        FEN_CALL(Res56ImageToPanelB);
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = 0;
        r[2] = 0;
        FEN_CALL_NTH(Ov10FxLoadPalettes, 3);
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, fen::Ld32(r, kInitResTablePool));
        r[1] = r[4];
        FEN_CALL_NTH(ObjRecVeneer1d72c, 2);
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, fen::Ld32(r, kInitResTablePool));
        r[1] = kGfxPack;
        r[2] = kGridSharedFile;
        r[3] = 0;
        fen::OutArg(r, 0, 0);
        FEN_CALL_NTH(Res56LoadEx, 4);
        FEN_CYCLES(3);
        fen::St16(r, r[8] + kFxSharedRes, r[0]);
        fen::St16(r, r[8] + kFxPalette, 0);
    }
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Releases every live effect.
FEN_FUNC(Ov10FxReleaseAll) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    for (r[4] = 0; r[4] < kFxRecords; r[4]++) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kReleaseAllSystemPool)) + r[4] * kFxRecordBytes + kFxHandle);
        if (r[0] == kNone) continue;
        r[0] = fen::Sext16(r[0]);
        FEN_CALL(Ov10FxRelease);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4);
}

// Stops the effect system: every effect, the shared graphics, the small blocks, the block.
FEN_FUNC(Ov10FxSystemFree) {
    FEN_CYCLES(2);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(Ov10FxReleaseAll);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld32(r, kFreeResTablePool));
    r[1] = fen::LdS16(r, fen::Ld32(r, fen::Ld32(r, kFreeSystemPool)) + kFxSharedRes);
    FEN_CALL(ObjRecVeneer1d72c);
    FEN_CALL(Ov10FxRefTableFree);
    FEN_CALL(Ov10FxQueueFree);
    FEN_CYCLES(3);
    r[4] = fen::Ld32(r, kFreeSystemPool);
    r[0] = fen::Ld32(r, r[4]);
    if (r[0] != 0) {
        FEN_CALL(MemFree);
        FEN_CYCLES(2);
        fen::St32(r, r[4], 0);
    }
    FEN_CALL(LayerAnimRelease);
    FEN_POP_RETURN(kR4);
}

// Removes effect r0; the shared graphics of kinds 1 and 2 stay loaded.
FEN_FUNC(Ov10FxRelease) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(Ov10FxIndexOf);
    FEN_CYCLES(2);
    if (r[0] == kNone) FEN_POP_RETURN(kR4);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kReleaseSystemPool)) + r[0] * kFxRecordBytes + kFxKind);
    r[1] = r[1] == 1 || r[1] == 2 ? 0 : 1;
    r[0] = r[4];
    FEN_CALL(Ov10FxDestroy);
    FEN_POP_RETURN(kR4);
}

// Allocates the request queue once and stores mode r0 in its word +0.
FEN_FUNC(Ov10FxQueueAlloc) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, kQueueAllocPool);
    if (fen::Ld32(r, r[5]) == 0) {
        r[0] = kQueueBytes;
        r[1] = kHeapKind;
        FEN_CALL(MemAlloc);
        FEN_CYCLES(3);
        fen::St32(r, r[5], r[0]);
        r[1] = kQueueBytes;
        FEN_CALL(MemZero8);
    }
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, r[5]) + kQueueMode, r[4]);
    FEN_POP_RETURN(kR4 | kR5);
}

// Frees the request queue when there is one.
FEN_FUNC(Ov10FxQueueFree) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kQueueFreePool);
    r[0] = fen::Ld32(r, r[4]);
    if (r[0] != 0) {
        FEN_CALL(MemFree);
        FEN_CYCLES(2);
        fen::St32(r, r[4], 0);
    }
    FEN_POP_RETURN(kR4);
}

// Empties the request queue's mode word and its four requests.
FEN_FUNC(Ov10FxQueueReset) {
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, fen::Ld32(r, kQueueResetPool));
    fen::St32(r, r[1] + kQueueMode, 0);
    for (r[2] = 0; r[2] < 4; r[2]++) {
        FEN_CYCLES(5);
        r[3] = r[1] + kQueueRows + r[2] * kRequestBytes;
        fen::St32(r, r[3], 0);
        fen::St16(r, r[3] + 6, 0);
        fen::St32(r, r[3] + 12, 0);
    }
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

// Allocates the reference table once and empties its eight entries.
FEN_FUNC(Ov10FxRefTableAlloc) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kRefAllocPool);
    if (fen::Ld32(r, r[4]) == 0) {
        r[0] = kRefTableBytes;
        r[1] = kHeapKind;
        FEN_CALL(MemAlloc);
        FEN_CYCLES(3);
        fen::St32(r, r[4], r[0]);
        r[1] = kRefTableBytes;
        FEN_CALL(MemZero8);
    }
    for (r[1] = 0; r[1] < kRefTableBytes; r[1] += kRefEntryBytes) {
        FEN_CYCLES(5);
        fen::St32(r, fen::Ld32(r, r[4]) + r[1] + kRefKey, kNone);
        fen::St32(r, fen::Ld32(r, r[4]) + r[1] + kRefCount, 0);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4);
}

// Frees the reference table when there is one.
FEN_FUNC(Ov10FxRefTableFree) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kRefFreePool);
    r[0] = fen::Ld32(r, r[4]);
    if (r[0] != 0) {
        FEN_CALL(MemFree);
        FEN_CYCLES(2);
        fen::St32(r, r[4], 0);
    }
    FEN_POP_RETURN(kR4);
}

// Empties the reference table's eight entries.
FEN_FUNC(Ov10FxRefTableReset) {
    FEN_CYCLES(3);
    r[2] = fen::Ld32(r, fen::Ld32(r, kRefResetPool));
    for (r[1] = 0; r[1] < kRefTableBytes; r[1] += kRefEntryBytes) {
        FEN_CYCLES(4);
        fen::St32(r, r[2] + r[1] + kRefKey, kNone);
        fen::St32(r, r[2] + r[1] + kRefCount, 0);
    }
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}
