// The steps' display services: background map staging and palette lines handed
// to the V-blank task queue, a V-blank job, the frame delay on the sub engine's
// fade record, and showing and hiding the planes of either engine.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kMainDisplayControl = 0x04000000, kPalette = 0x05000000;
constexpr u32 kVisiblePlanes = 0x1F00, kPlaneShift = 8;
constexpr u32 kMapBytes = 1536, kMapRowBytes = 64, kPaletteLineShift = 5;
constexpr u32 kPostPriority = 120, kDelayPriority = 200;

// The display control register of an engine: the sub engine's from the routine's own word.
FEN_INLINE u32 DisplayControl(u32* r, u32 engine, u32 subPool) {
    return engine == 1 ? fen::Ld32(r, subPool) : kMainDisplayControl;
}
} // namespace

// Copies the first 1536 bytes of a loaded map into a staging block that a
// V-blank task uploads on request.
FEN_FUNC(Ov2MapStageCreate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, kMapStageSizePool);
    r[1] = 4;
    FEN_CALL(Ov2AllocZero);
    FEN_CYCLES(6);
    fen::St32(r, fen::Ld32(r, kMapStageCreatePool), r[0]);
    r[1] = r[0] + kMapStageEntries;
    r[0] = r[4];
    r[2] = kMapBytes;
    FEN_CALL(SysCpuCopyBlocks);
    FEN_CYCLES(5);
    r[0] = 1;
    r[1] = fen::Ld32(r, kMapStageTaskPool);
    r[2] = 0;
    r[3] = kPostPriority;
    FEN_CALL(Ov2TaskPost);
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, fen::Ld32(r, kMapStageCreatePool)) + kMapStageTask, r[0]);
    FEN_POP_RETURN(kR4);
}

// Ends the upload task and frees the staging block.
FEN_FUNC(Ov2MapStageRelease) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kLr);
    r[1] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kMapStageReleasePool)) + kMapStageTask);
    r[0] = 1;
    FEN_CALL(Ov2ForwardA);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kMapStageFreePool);
    FEN_CALL(Ov2FreeAndClear);
    FEN_POP_RETURN(kR3);
}

// Asks the V-blank task for an upload of the staged map.
FEN_FUNC(Ov2MapStageUpload) {
    FEN_CYCLES(5);
    fen::St8(r, fen::Ld32(r, fen::Ld32(r, kMapStageUploadPool)) + kMapStageRequest, 1);
    FEN_RETURN_LR();
}

// Copies a rectangle of width x height map entries into the staged map at
// entry `first` (row x 32 + column); the source has the map's row length.
FEN_FUNC(Ov2MapStageWrite) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[7] = fen::Ld32(r, fen::Ld32(r, kMapStageWritePool)) + kMapStageEntries + fen::Lsl(r[1], 1);
    r[6] = r[2];
    r[5] = r[3];
    for (r[8] = 0; static_cast<s32>(r[8]) < static_cast<s32>(r[5]); r[8]++) {
        FEN_CYCLES(7);
        r[0] = r[4];
        r[1] = r[7];
        r[2] = fen::Lsl(r[6], 1);
        FEN_CALL(SysCpuCopy16);
        r[4] += kMapRowBytes;
        r[7] += kMapRowBytes;
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Has a V-blank task copy one 16-colour line of a palette into the main
// engine's background palette.
FEN_FUNC(Ov2PaletteLineCopy) {
    FEN_CYCLES(12);
    fen::Push(r, kR3 | kLr);
    r[3] = fen::Ld32(r, kPaletteJobPool);
    fen::St32(r, r[3] + kPaletteJobSource, r[0] + fen::Lsl(r[1], kPaletteLineShift));
    fen::St32(r, r[3] + kPaletteJobDestination, kPalette + fen::Lsl(r[2], kPaletteLineShift));
    r[0] = 1;
    r[1] = fen::Ld32(r, kPaletteJobTaskPool);
    r[2] = 0;
    r[3] = kPostPriority;
    FEN_CALL(Ov2TaskPost);
    FEN_POP_RETURN(kR3);
}

// Keeps the job's value and posts its V-blank routine through the posting veneer.
FEN_FUNC(Ov2VblankJobStart) {
    FEN_CYCLES(9);
    fen::St32(r, fen::Ld32(r, kVblankJobPool) + kVblankJobValue, r[0]);
    r[0] = 1;
    r[1] = fen::Ld32(r, kVblankJobRoutinePool);
    r[2] = 0;
    r[3] = kPostPriority;
    r[12] = fen::Ld32(r, kVblankJobPostPool);
    FEN_JUMP(r[12]);
}

// Holds the sub engine's fade record busy for a number of V-blanks; 0 while a
// fade or delay still runs on it. The record is complete before its counting
// task is posted, so a V-blank between the two cannot see a stale record and
// end the delay, leaving the busy byte set for good.
FEN_FUNC(Ov2FrameDelayStart) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kFrameDelayRecordPool));
    if (fen::Ld8(r, r[4] + kFadeRunning) != 0) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(10);
    fen::St16(r, r[4] + kFadeDone, 0);
    fen::St16(r, r[4] + kFadeFrames, r[0]);
    fen::St8(r, r[4] + kFadeRunning, 1);
    r[0] = 1;
    r[1] = fen::Ld32(r, kFrameDelayTaskPool);
    r[2] = r[4];
    r[3] = kDelayPriority;
    FEN_CALL(Ov2TaskPost);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kFadeNode, r[0]);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Shows planes (bits 0-4: BG0-BG3, OBJ) of an engine; those shown stay shown.
FEN_FUNC(Ov2SetVisiblePlanes) {
    FEN_CYCLES(10);
    r[2] = DisplayControl(r, r[0], kSubDisplayControlShowPool);
    r[3] = fen::Ld32(r, r[2]) & kVisiblePlanes;
    r[0] = fen::Ld32(r, r[2]) & ~kVisiblePlanes;
    fen::St32(r, r[2], r[0] | r[3] | fen::Lsl(r[1], kPlaneShift));
    FEN_RETURN_LR();
}

// Hides planes of an engine; the others keep their state.
FEN_FUNC(Ov2ClearVisiblePlanes) {
    FEN_CYCLES(10);
    r[2] = DisplayControl(r, r[0], kSubDisplayControlHidePool);
    r[3] = fen::Ld32(r, r[2]) & kVisiblePlanes;
    r[0] = fen::Ld32(r, r[2]) & ~kVisiblePlanes;
    fen::St32(r, r[2], r[0] | (~fen::Lsl(r[1], kPlaneShift) & r[3]));
    FEN_RETURN_LR();
}
