// Palette buffers: a palette's 15-bit colours in main memory, copied whole to
// palette memory or an extended-palette area in the frame's upload phase when
// they have changed.
#include "game/declarations/main.h"
#include "game/main/display/records.h"
#include "runtime/kit.h"

using namespace display;

namespace {
// The routines that store a colour record into a halfword and read it back
// are reached only through these words of the game's data.
constexpr u32 kWriteColourPool = 0x0200A2B0, kReadColourPool = 0x0200A2C8;
} // namespace

// Sets up a buffer and takes its colour block from the game heap, all black.
FEN_FUNC(PaletteBufInit) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St32(r, r[4] + kBufKind, r[1]);
    fen::St32(r, r[4] + kBufCount, r[2]);
    fen::St8(r, r[4] + kBufDirty, 0);
    fen::St32(r, r[4] + kBufDestination, r[3]);
    r[1] = fen::InArg(r, f, 0);
    r[0] = fen::Lsl(r[2], 1);
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kBufData, r[0]); // MemAlloc never returns 0; a 0 would be kept as it is
    r[0] = r[4];
    FEN_CALL(PaletteBufClear);
    FEN_POP_RETURN(kR4);
}

// Gives the colour block back to the heap.
FEN_FUNC(PaletteBufFree) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kBufData);
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kBufData, 0);
    FEN_POP_RETURN(kR4);
}

// Marks the colours changed, so the next upload copies them.
FEN_FUNC(PaletteBufSetDirty) {
    FEN_CYCLES(4);
    r[1] = 1;
    fen::St8(r, r[0] + kBufDirty, r[1]);
    FEN_RETURN_LR();
}

// The prepare phase's hook for a buffer: nothing to do before the upload.
FEN_FUNC(PaletteBufPrepare) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// Copies a changed buffer whole to its destination, mapping an extended-palette
// area in for the CPU around the copy.
FEN_FUNC(PaletteBufUpload) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (fen::Ld8(r, r[4] + kBufDirty) == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(6);
    // The copy reads memory, not the data cache: write the CPU's colours back first.
    r[0] = fen::Ld32(r, r[4] + kBufData);
    r[1] = fen::Lsl(fen::Ld32(r, r[4] + kBufCount), 1);
    FEN_CALL(SysDCacheFlushRange);
    FEN_CYCLES(4);
    switch (fen::Ld32(r, r[4] + kBufKind)) {
    case kKindMainBgExt: FEN_CALL(SysBgExtPalBeginLoad); break;
    case kKindMainObjExt: FEN_CALL(SysObjExtPalBeginLoad); break;
    case kKindSubBgExt: FEN_CALL(SysSubBgExtPalBeginLoad); break;
    case kKindSubObjExt: FEN_CALL(SysSubObjExtPalBeginLoad); break;
    default: break;
    }
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, r[4] + kBufDestination);
    r[1] = fen::Ld32(r, r[4] + kBufData);
    r[2] = fen::Lsl(fen::Ld32(r, r[4] + kBufCount), 1);
    FEN_CALL(MemCopy32);
    FEN_CYCLES(4);
    switch (fen::Ld32(r, r[4] + kBufKind)) {
    case kKindMainBgExt: FEN_CALL(SysBgExtPalEndLoad); break;
    case kKindMainObjExt: FEN_CALL(SysObjExtPalEndLoad); break;
    case kKindSubBgExt: FEN_CALL(SysSubBgExtPalEndLoad); break;
    case kKindSubObjExt: FEN_CALL(SysSubObjExtPalEndLoad); break;
    default: break;
    }
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kBufDirty, 0);
    FEN_POP_RETURN(kR4);
}

// Blacks out every colour of the buffer.
FEN_FUNC(PaletteBufClear) {
    FEN_CYCLES(5);
    r[3] = fen::Ld32(r, r[0] + kBufCount);
    r[2] = 0;
    r[1] = 0;
    while (static_cast<s32>(r[2]) < static_cast<s32>(r[3])) {
        FEN_CYCLES(6);
        fen::St16(r, fen::Ld32(r, r[0] + kBufData) + fen::Lsl(r[2], 1), r[1]);
        r[2] += 1;
    }
    FEN_RETURN_LR();
}

// Stores a colour record into one entry, through the game's colour writer.
FEN_FUNC(PaletteBufWrite) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, r[0] + kBufData) + fen::Lsl(r[1], 1);
    r[1] = r[2]; // r2 keeps the record's address as well
    FEN_JUMP(fen::Ld32(r, kWriteColourPool));
}

// Reads one entry into a colour record, through the game's colour reader.
FEN_FUNC(PaletteBufRead) {
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, r[0] + kBufData);
    r[0] = r[1];
    r[1] = r[12] + fen::Lsl(r[2], 1);
    FEN_JUMP(fen::Ld32(r, kReadColourPool));
}
