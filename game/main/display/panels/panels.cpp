// The four OBJ panels and the block that holds them: set-up once, then per
// frame clear, palette preparation, OAM ordering and the uploads.
#include "game/declarations/main.h"
#include "game/main/display/panels/panel_layout.h"
#include "runtime/kit.h"

using namespace display;

namespace {
using namespace fen::regs;
constexpr u32 kOamMain = 0x07000000;
constexpr u32 kOamKind1Pool = 0x0201B294, kOamKind2Pool = 0x0201B298, kOamKind3Pool = 0x0201B29C;
constexpr u32 kObjVramMain = 0x06400000, kObjVramSub = 0x06600000;
constexpr u32 kOamOrderPool = 0x0201BAA8;
constexpr u32 kPalStdTarget0Pool = 0x0201BCC0, kPalExtTarget0Pool = 0x0201BCC4, kPalStdTarget1Pool = 0x0201BCC8;
constexpr u32 kPalSetCallAPool = 0x0201BCF0, kPalSetCallBPool = 0x0201BD18;
constexpr u32 kMainPanelCapacity = 112, kExtraPanelCapacity = 16;
constexpr u32 kUploadResource = 8;

// The routines below that the block's global pool word is not given for read the
// same global through the one of GfxPanelsCreate.
u32 PanelBlock(u32* r) { return fen::Ld32(r, fen::Ld32(r, kBlockGlobalPool)); }
} // namespace

// Sets up one panel: its engine, list, palette set, OBJ VRAM base and OAM section.
FEN_FUNC(GfxPanelInit) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 4;
    r[7] = r[0];
    r[6] = r[1];
    r[5] = r[2];
    r[4] = r[3];
    r[1] = kPanelSize;
    FEN_CALL_NTH(MemZero8, 1);
    FEN_CYCLES(9);
    r[0] = fen::InArg(r, f, 0);
    fen::St8(r, r[7] + kPanelKind, r[0]);
    fen::St8(r, r[7] + kPanelEngine, r[4]);
    fen::St32(r, r[7] + kPanelXferList, r[5]);
    fen::St32(r, r[7] + kPanelPalSet, r[6]);
    r[0] = r[5];
    FEN_CALL(GfxXferListReset);
    FEN_CYCLES(10);
    fen::St16(r, r[7] + kPanelMapMode, 2);
    r[0] = r[4] == 0 ? kObjVramMain : kObjVramSub;
    fen::St32(r, r[7] + kPanelObjVram, r[0]);
    r[0] = fen::Ld8(r, r[7] + kPanelKind);
    u32 capacity = 0, oam = 0;
    switch (r[0]) {
    case 0: capacity = kMainPanelCapacity, oam = kOamMain; break;
    case 1: capacity = kMainPanelCapacity, oam = fen::Ld32(r, kOamKind1Pool); break;
    case 2: capacity = kExtraPanelCapacity, oam = fen::Ld32(r, kOamKind2Pool); break;
    case 3: capacity = kExtraPanelCapacity, oam = fen::Ld32(r, kOamKind3Pool); break;
    default: break;
    }
    if (capacity) {
        FEN_CYCLES(8);
        fen::OutArg(r, 0, 0);
        r[0] = r[7] + kPanelOam;
        r[1] = capacity;
        r[2] = kPriorityLevels;
        r[3] = oam;
        FEN_CALL(OamBufferInit);
    }
    FEN_CYCLES(4);
    r[0] = r[7];
    FEN_CALL(GfxPanelClear);
    FEN_CYCLES(3);
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Starts a panel's frame: no entries, the OAM buffer emptied, the flagged area cleared.
FEN_FUNC(GfxPanelClear) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = 0;
    fen::St32(r, r[4] + kPanelCount, r[1]);
    r[0] = r[4] + kPanelOam;
    FEN_CALL(OamBufferClear);
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, r[4] + kPanelClearFlag);
    fen::Subs(r, r[0], 0);
    if (fen::NE(r)) {
        FEN_CYCLES(4);
        r[0] = r[4] + kPanelClearArea;
        r[1] = kPanelClearAreaSize;
        FEN_CALL(MemZero8);
        FEN_CYCLES(2);
        r[0] = 0;
        fen::St8(r, r[4] + kPanelClearFlag, r[0]);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4);
}

// Hands the frame's OAM entries to the buffer's ordering step.
FEN_FUNC(GfxPanelOamOrder) {
    FEN_CYCLES(6);
    r[0] += kPanelOam;
    r[1] = fen::Ld32(r, kOamOrderPool);
    FEN_JUMP(r[1]);
}

// Copies a panel's ordered OAM image to the hardware.
FEN_FUNC(GfxPanelOamUpload) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = r[4] + kPanelOam;
    FEN_CALL(OamBufferMarkDirty);
    FEN_CYCLES(2);
    r[0] = r[4] + kPanelOam;
    FEN_CALL(OamBufferUpload);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4);
}

// Runs and empties a panel's transfer list.
FEN_FUNC(GfxPanelRunXfers) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kPanelXferList);
    FEN_CALL(GfxXferListRunAll);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4] + kPanelXferList);
    FEN_CALL(GfxXferListReset);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4);
}

// Allocates the panel block once at start-up and sets up its lists, palette sets and panels.
FEN_FUNC(GfxPanelsCreate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[0] = kBlockSize;
    r[1] = 0;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(5);
    r[4] = r[0];
    r[1] = fen::Ld32(r, kBlockGlobalPool);
    fen::St32(r, r[1], r[4]);
    r[1] = kBlockSize;
    FEN_CALL(MemZero8);
    FEN_CYCLES(2);
    r[0] = r[4] + kXferListA;
    FEN_CALL_NTH(GfxXferListInit, 1);
    FEN_CYCLES(2);
    r[0] = r[4] + kXferListB;
    FEN_CALL_NTH(GfxXferListInit, 2);
    FEN_CYCLES(2);
    r[0] = r[4] + kXferListA;
    FEN_CALL_NTH(GfxXferListReset, 1);
    FEN_CYCLES(2);
    r[0] = r[4] + kXferListB;
    FEN_CALL_NTH(GfxXferListReset, 2);
    FEN_CYCLES(3);
    r[0] = r[4] + kPalSet0;
    r[1] = 0;
    FEN_CALL_NTH(GfxPalSetInit, 1);
    FEN_CYCLES(4);
    r[0] = r[4] + kPalSet0;
    r[1] = fen::Ld32(r, kPalStdTarget0Pool);
    FEN_CALL_NTH(GfxPalSetInitStd, 1);
    FEN_CYCLES(4);
    r[0] = r[4] + kPalSet0;
    r[1] = fen::Ld32(r, kPalExtTarget0Pool);
    FEN_CALL(GfxPalSetInitExt);
    FEN_CYCLES(3);
    r[0] = r[4] + kPalSet0 + kPalSetSize;
    r[1] = 1;
    FEN_CALL_NTH(GfxPalSetInit, 2);
    FEN_CYCLES(4);
    r[0] = r[4] + kPalSet0 + kPalSetSize;
    r[1] = fen::Ld32(r, kPalStdTarget1Pool);
    FEN_CALL_NTH(GfxPalSetInitStd, 2);
    // Panels 2 and 3 share the lists and palette sets of the engines' first panels.
#define PANEL_INIT(n, list, engine)                \
    FEN_CYCLES(7);                                 \
    fen::OutArg(r, 0, n);                          \
    r[0] = r[4] + (n)*kPanelSize;                  \
    r[1] = r[4] + kPalSet0 + (engine)*kPalSetSize; \
    r[2] = r[4] + (list);                          \
    r[3] = (engine);                               \
    FEN_CALL_NTH(GfxPanelInit, (n) + 1)
    PANEL_INIT(0, kXferListA, 0);
    PANEL_INIT(1, kXferListB, 1);
    PANEL_INIT(2, kXferListA, 0);
    PANEL_INIT(3, kXferListB, 1);
#undef PANEL_INIT
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Runs palette-set routine A of the game image on engine n's set.
FEN_FUNC(GfxPalSetCallA) {
    FEN_CYCLES(9);
    r[1] = PanelBlock(r) + kPalSet0;
    r[0] = r[1] + r[0] * kPalSetSize;
    r[2] = kPalSetSize;
    r[12] = fen::Ld32(r, kPalSetCallAPool);
    FEN_JUMP(r[12]);
}

// Runs palette-set routine B of the game image on engine n's set.
FEN_FUNC(GfxPalSetCallB) {
    FEN_CYCLES(9);
    r[1] = PanelBlock(r) + kPalSet0;
    r[0] = r[1] + r[0] * kPalSetSize;
    r[2] = kPalSetSize;
    r[12] = fen::Ld32(r, kPalSetCallBPool);
    FEN_JUMP(r[12]);
}

// Switches engine n's standard palette between whole and row-by-row upload.
FEN_FUNC(GfxPalSetRowMode) {
    FEN_CYCLES(11);
    r[2] = PanelBlock(r) + kPalSet0 + r[1] * kPalSetSize;
    r[3] = fen::Ld8(r, r[2] + kPalSetFlags);
    r[0] &= 1;
    r[3] = (r[3] & ~1u) | r[0];
    fen::St8(r, r[2] + kPalSetFlags, r[3]);
    FEN_RETURN_LR();
}

// Marks the standard-palette row of a colour of engine n for the upload.
FEN_FUNC(GfxPalMarkStdRow) {
    FEN_CYCLES(8);
    r[2] = PanelBlock(r) + kPalSet0;
    r[2] += r[1] * kPalSetSize;
    r[1] = r[0];
    r[0] = r[2];
    FEN_TAIL(GfxPalSetMarkStdRow);
}

// Marks an extended-palette row of engine n for the upload.
FEN_FUNC(GfxPalMarkExtRow) {
    FEN_CYCLES(9);
    r[3] = PanelBlock(r) + kPalSet0;
    r[3] += r[2] * kPalSetSize;
    r[2] = r[1];
    r[1] = r[0];
    r[0] = r[3];
    FEN_TAIL(GfxPalSetMarkExtRow);
}

// Copies the OAM images of panels 0 and 1 to the hardware.
FEN_FUNC(GfxPanelsOamUploadA) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    r[0] = kUploadResource;
    FEN_CALL(ResourceMaskAcquire);
    FEN_CYCLES(3);
    r[0] = PanelBlock(r);
    FEN_CALL_NTH(GfxPanelOamUpload, 1);
    FEN_CYCLES(4);
    r[0] = PanelBlock(r) + kPanelSize;
    FEN_CALL_NTH(GfxPanelOamUpload, 2);
    FEN_CYCLES(2);
    r[0] = kUploadResource;
    FEN_CALL(ResourceMaskRelease);
    FEN_CYCLES(2);
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

// Copies the OAM images of panels 2 and 3 to the hardware.
FEN_FUNC(GfxPanelsOamUploadB) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    r[0] = kUploadResource;
    FEN_CALL(ResourceMaskAcquire);
    FEN_CYCLES(4);
    r[0] = PanelBlock(r) + 2 * kPanelSize;
    FEN_CALL_NTH(GfxPanelOamUpload, 1);
    FEN_CYCLES(4);
    r[0] = PanelBlock(r) + 3 * kPanelSize;
    FEN_CALL_NTH(GfxPanelOamUpload, 2);
    FEN_CYCLES(2);
    r[0] = kUploadResource;
    FEN_CALL(ResourceMaskRelease);
    FEN_CYCLES(2);
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

// Applies the frame's colour steps of both palette sets.
FEN_FUNC(GfxPanelsPalettePrepare) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    r[0] = PanelBlock(r) + kPalSet0;
    FEN_CALL_NTH(GfxPalSetPrepare, 1);
    FEN_CYCLES(4);
    r[0] = PanelBlock(r) + kPalSet0 + kPalSetSize;
    FEN_CALL_NTH(GfxPalSetPrepare, 2);
    FEN_CYCLES(2);
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

// Orders the frame's OAM entries of panels 0 and 1.
FEN_FUNC(GfxPanelsOamOrderA) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    r[0] = PanelBlock(r);
    FEN_CALL_NTH(GfxPanelOamOrder, 1);
    FEN_CYCLES(4);
    r[0] = PanelBlock(r) + kPanelSize;
    FEN_CALL_NTH(GfxPanelOamOrder, 2);
    FEN_CYCLES(2);
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

// Orders the frame's OAM entries of panels 2 and 3.
FEN_FUNC(GfxPanelsOamOrderB) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    r[0] = PanelBlock(r) + 2 * kPanelSize;
    FEN_CALL_NTH(GfxPanelOamOrder, 1);
    FEN_CYCLES(4);
    r[0] = PanelBlock(r) + 3 * kPanelSize;
    FEN_CALL_NTH(GfxPanelOamOrder, 2);
    FEN_CYCLES(2);
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

// Uploads both palette sets and runs the transfer lists of panels 0 and 1.
FEN_FUNC(GfxPanelsVramUploadA) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    r[0] = kUploadResource;
    FEN_CALL(ResourceMaskAcquire);
    FEN_CYCLES(4);
    r[0] = PanelBlock(r) + kPalSet0;
    FEN_CALL_NTH(GfxPalSetUpload, 1);
    FEN_CYCLES(4);
    r[0] = PanelBlock(r) + kPalSet0 + kPalSetSize;
    FEN_CALL_NTH(GfxPalSetUpload, 2);
    FEN_CYCLES(3);
    r[0] = PanelBlock(r);
    FEN_CALL_NTH(GfxPanelRunXfers, 1);
    FEN_CYCLES(4);
    r[0] = PanelBlock(r) + kPanelSize;
    FEN_CALL_NTH(GfxPanelRunXfers, 2);
    FEN_CYCLES(2);
    r[0] = kUploadResource;
    FEN_CALL(ResourceMaskRelease);
    FEN_CYCLES(2);
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

// Runs the transfer lists of panels 2 and 3 (shared with panels 0 and 1, so
// normally empty by now).
FEN_FUNC(GfxPanelsVramUploadB) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    r[0] = kUploadResource;
    FEN_CALL(ResourceMaskAcquire);
    FEN_CYCLES(4);
    r[0] = PanelBlock(r) + 2 * kPanelSize;
    FEN_CALL_NTH(GfxPanelRunXfers, 1);
    FEN_CYCLES(4);
    r[0] = PanelBlock(r) + 3 * kPanelSize;
    FEN_CALL_NTH(GfxPanelRunXfers, 2);
    FEN_CYCLES(2);
    r[0] = kUploadResource;
    FEN_CALL(ResourceMaskRelease);
    FEN_CYCLES(2);
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

// The frame's upload: VRAM and palettes first, then OAM.
FEN_FUNC(GfxPanelsUpdateAll) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    FEN_CALL(GfxPanelsVramUploadA);
    FEN_CYCLES(1);
    FEN_CALL(GfxPanelsVramUploadB);
    FEN_CYCLES(1);
    FEN_CALL(GfxPanelsOamUploadA);
    FEN_CYCLES(1);
    FEN_CALL(GfxPanelsOamUploadB);
    FEN_CYCLES(2);
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

// Starts the frame of all four panels.
FEN_FUNC(GfxPanelsClearAll) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    r[0] = PanelBlock(r);
    FEN_CALL_NTH(GfxPanelClear, 1);
    FEN_CYCLES(4);
    r[0] = PanelBlock(r) + kPanelSize;
    FEN_CALL_NTH(GfxPanelClear, 2);
    FEN_CYCLES(4);
    r[0] = PanelBlock(r) + 2 * kPanelSize;
    FEN_CALL_NTH(GfxPanelClear, 3);
    FEN_CYCLES(4);
    r[0] = PanelBlock(r) + 3 * kPanelSize;
    FEN_CALL_NTH(GfxPanelClear, 4);
    FEN_CYCLES(2);
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}
