// Graphics transfers deferred to the frame step: a queue of 28-byte requests
// (load through the texture or texture-palette sequence, or free a block once
// its data is no longer needed) and a staging block of 15-bit colour rows with
// a dirty byte per row, both in the render block.
#include "game/declarations/main.h"
#include "game/main/objects/layout.h"
#include "runtime/kit.h"

using namespace objects;

namespace {
using fen::s32;

constexpr u32 kFrameStepPool = 0x0201DE48, kTextureLoadPool = 0x0201E07C, kFreeLaterPool = 0x0201E0AC,
              kContentLoadPool = 0x0201E128, kRefFreePool = 0x0201E180;
constexpr u32 kFixedSourcePool = 0x0201E310;
// Graphics content record read by ResFn1e0b0.
constexpr u32 kContentImage = 4, kContentImageSize = 8, kContentColours = 24, kContentColourCount = 28;

inline u32 RenderBlock(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }

// Posts (r1 source, r2 destination, r3 size, mode) on the render block's queue.
#define QUEUE_ADD_ON_RENDER_BLOCK(pool, mode)   \
    fen::OutArg(r, 0, (mode));                  \
    r[0] = RenderBlock(r, pool) + kRenderQueue; \
    FEN_CALL(XferQueueAdd)
} // namespace

// The frame step's transfer pass: staged colour rows, then every queued request.
FEN_FUNC(ResFn1de10) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = RenderBlock(r, kFrameStepPool);
    r[0] = r[4] + kRenderStage;
    FEN_CALL(PaletteStageFlush);
    FEN_CYCLES(2);
    r[0] = r[4] + kRenderQueue;
    FEN_CALL(XferQueueRun);
    FEN_CYCLES(2);
    r[0] = r[4] + kRenderQueue;
    FEN_CALL(XferQueueReset);
    FEN_POP_RETURN(kR4);
}

// Queues a load of texture data on the render block's queue.
FEN_FUNC(ResTextureLoad) {
    FEN_CYCLES(9);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    r[12] = r[3];
    r[3] = r[2];
    r[2] = r[1];
    r[1] = r[0];
    QUEUE_ADD_ON_RENDER_BLOCK(kTextureLoadPool, r[12] & 0xFF);
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

// Queues a block to be freed after the transfers posted before it.
FEN_FUNC(XferQueueFreeLater) {
    FEN_CYCLES(8);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    r[1] = r[0];
    r[2] = 0;
    r[3] = 0;
    QUEUE_ADD_ON_RENDER_BLOCK(kFreeLaterPool, kModeFree);
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

// Queues a graphics content record's image data and stages its colours.
FEN_FUNC(ResFn1e0b0) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[8] = RenderBlock(r, kContentLoadPool);
    r[1] = fen::Ld32(r, r[4] + kContentImage);
    if (r[1] != 0) {
        FEN_CYCLES(6);
        fen::OutArg(r, 0, kModeLoadA);
        r[0] = r[8] + kRenderQueue;
        r[2] = r[5];
        r[3] = fen::Ld32(r, r[4] + kContentImageSize);
        FEN_CALL(XferQueueAdd);
    }
    FEN_CYCLES(3);
    r[1] = fen::Ld32(r, r[4] + kContentColours);
    if (r[1] != 0) {
        FEN_CYCLES(6);
        fen::OutArg(r, 0, r[7]);
        r[0] = r[8] + kRenderStage;
        r[2] = fen::LdS16(r, r[4] + kContentColourCount);
        r[3] = r[6];
        FEN_CALL(PaletteStageWriteRun);
    }
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Hands a reference's block to the queue for freeing and clears the reference.
FEN_FUNC(ResFn1e13c) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[1] = fen::Ld32(r, r[4] + kRefBlock);
    r[2] = 0;
    r[3] = 0;
    QUEUE_ADD_ON_RENDER_BLOCK(kRefFreePool, kModeFree);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kRefBlock, 0);
    fen::St32(r, r[4] + kRefContent, 0);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Allocates and clears the request array; the queue starts empty.
FEN_FUNC(XferQueueInit) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    r[7] = r[3] * kRequestSize;
    r[0] = r[7];
    r[1] = 0;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kQueueArray, r[0]);
    r[1] = r[7];
    FEN_CALL(MemZero8);
    FEN_CYCLES(5);
    fen::St16(r, r[4] + kQueueCount, 0);
    fen::St32(r, r[4] + kQueueA, r[5]);
    fen::St32(r, r[4] + kQueueB, r[6]);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Empties the queue.
FEN_FUNC(XferQueueReset) {
    FEN_CYCLES(3);
    fen::St16(r, r[0] + kQueueCount, 0);
    FEN_RETURN_LR();
}

// Appends a request; -1 once 128 are queued.
FEN_FUNC(XferQueueAdd) {
    FEN_CYCLES(6);
    r[12] = fen::LdS16(r, r[0] + kQueueCount);
    if (static_cast<s32>(r[12]) >= static_cast<s32>(kQueueLimit)) {
        FEN_CYCLES(2);
        r[0] = 0xFFFFFFFF;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(14);
    const u32 e = fen::Ld32(r, r[0] + kQueueArray) + r[12] * kRequestSize;
    fen::St32(r, e + kRequestBytes, r[3]);
    fen::St32(r, e + kRequestSource, r[1]);
    fen::St32(r, e + kRequestDestination, r[2]);
    fen::St32(r, e + kRequestMode, fen::InArg<fen::u8>(r, f, 0));
    fen::St8(r, e + kRequestDone, 0);
    r[12] += 1;
    fen::St16(r, r[0] + kQueueCount, r[12]);
    r[0] = fen::Asr(fen::Lsl(r[12], 16), 16);
    FEN_RETURN_LR();
}

// Carries out the queued requests in order; the queue is not emptied here.
FEN_FUNC(XferQueueRun) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[8] = fen::LdS16(r, r[0] + kQueueCount);
    r[4] = fen::Ld32(r, r[0] + kQueueArray);
    r[7] = fen::Ld32(r, kFixedSourcePool);
    for (r[5] = 0; static_cast<s32>(r[5]) < static_cast<s32>(r[8]); r[5] += 1) {
        FEN_CYCLES(6);
        r[6] = r[4] + r[5] * kRequestSize;
        switch (fen::Ld32(r, r[6] + kRequestMode)) {
        case kModeLoadA:
            FEN_CYCLES(3);
            r[0] = 0;
            FEN_CALL(SysTexBeginLoad);
            FEN_CYCLES(5);
            r[0] = fen::Ld32(r, r[6] + kRequestSource);
            if (r[0] == 0) r[0] = r[7];
            r[1] = fen::Ld32(r, r[6] + kRequestDestination);
            r[2] = fen::Ld32(r, r[6] + kRequestBytes);
            FEN_CALL(SysTexLoad);
            FEN_CALL(SysTexEndLoad);
            break;
        case kModeLoadB:
            FEN_CYCLES(3);
            r[0] = 1;
            FEN_CALL(SysTexPalBeginLoad);
            FEN_CYCLES(4);
            r[0] = fen::Ld32(r, r[6] + kRequestSource);
            r[1] = fen::Ld32(r, r[6] + kRequestDestination);
            r[2] = fen::Ld32(r, r[6] + kRequestBytes);
            FEN_CALL(SysTexPalLoad);
            FEN_CALL(SysTexPalEndLoad);
            break;
        case kModeFree:
            FEN_CYCLES(2);
            r[0] = fen::Ld32(r, r[6] + kRequestSource);
            FEN_CALL(MemFree);
            break;
        default: break;
        }
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Sets up the stage of n colours in rows of 256, its colour buffer and dirty bytes.
FEN_FUNC(PaletteStageInit) {
    FEN_CYCLES(16);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = fen::InArg(r, f, 0);
    fen::St32(r, r[4] + kStageQueue, r[1]);
    fen::St32(r, r[4] + kStageColours, r[5]);
    r[6] = fen::DivPow2(r[5], 8); // n / 256
    fen::St32(r, r[4] + kStageRows, r[6]);
    fen::St8(r, r[4] + kStageByte12, 0);
    fen::St32(r, r[4] + kStageValue, r[2]);
    fen::St32(r, r[4] + kStageBase, r[3]);
    r[0] = fen::Lsl(r[5], 1);
    r[1] = 0;
    FEN_CALL_NTH(MemAlloc, 1);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kStageBuffer, r[0]);
    r[0] = r[6];
    r[1] = 0;
    FEN_CALL_NTH(MemAlloc, 2);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kStageDirty, r[0]);
    r[0] = fen::Ld32(r, r[4] + kStageBuffer);
    r[1] = fen::Lsl(r[5], 1);
    FEN_CALL_NTH(MemZero8, 1);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4] + kStageDirty);
    r[1] = r[6];
    FEN_CALL_NTH(MemZero8, 2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Converts one colour into (row, column) and marks the row.
FEN_FUNC(PaletteStageSetColour) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[2];
    r[0] = fen::Ld32(r, r[4] + kStageBuffer) + r[2] * kStageRowBytes + fen::Lsl(r[3], 1);
    FEN_CALL(ColorRgb8To15);
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, r[4] + kStageDirty) + r[5], 1);
    FEN_POP_RETURN(kR4 | kR5);
}

// Converts count colours from (row, column) on; only the first row is marked.
FEN_FUNC(PaletteStageWriteRun) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[8] = fen::InArg<fen::u16>(r, f, 0) + r[7] * kStageRowColours;
    for (r[9] = 0; static_cast<s32>(r[9]) < static_cast<s32>(r[6]); r[9] += 1) {
        FEN_CYCLES(10);
        r[0] = fen::Ld32(r, r[4] + kStageBuffer) + fen::Lsl(r[8] + r[9], 1);
        r[1] = r[5] + r[9] * kColourRecord;
        FEN_CALL(ColorRgb8To15);
        FEN_CYCLES(4);
        fen::St8(r, fen::Ld32(r, r[4] + kStageDirty) + r[7], 1);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Stages a palette descriptor's colours at (row, column).
FEN_FUNC(ResPaletteLoad) {
    FEN_CYCLES(9);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    fen::OutArg(r, 0, r[3]);
    r[3] = r[2];
    r[2] = fen::LdS16(r, r[1] + kColourCount);
    r[1] = fen::Ld32(r, r[1] + kColourData);
    FEN_CALL(PaletteStageWriteRun);
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

// Queues a 512-byte copy for each dirty row and clears its dirty byte.
FEN_FUNC(PaletteStageFlush) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 4;
    r[4] = r[0];
    for (r[5] = 0; static_cast<s32>(r[5]) < static_cast<s32>(fen::Ld32(r, r[4] + kStageRows)); r[5] += 1) {
        FEN_CYCLES(6);
        if (fen::Ld8(r, fen::Ld32(r, r[4] + kStageDirty) + r[5]) == 0) continue;
        FEN_CYCLES(10);
        fen::OutArg(r, 0, kModeLoadA);
        r[0] = fen::Ld32(r, r[4] + kStageQueue);
        r[1] = fen::Ld32(r, r[4] + kStageBuffer) + r[5] * kStageRowBytes;
        r[2] = fen::Ld32(r, r[4] + kStageBase) + r[5] * kStageRowBytes;
        r[3] = kStageRowBytes;
        FEN_CALL(XferQueueAdd);
        FEN_CYCLES(3);
        fen::St8(r, fen::Ld32(r, r[4] + kStageDirty) + r[5], 0);
    }
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5);
}

#undef QUEUE_ADD_ON_RENDER_BLOCK
