// The render block: a fixed orthographic view of the 256 x 192 screen for the
// objects drawn as textured polygons, the deferred transfer queue and the
// palette stage; the pool of 52-byte draw slots; the per-frame 3D passes and
// two composers of 3D engine command words.
#include "game/declarations/main.h"
#include "game/main/objects/layout.h"
#include "runtime/kit.h"

using namespace objects;

namespace {
constexpr u32 kRenderBlockPool = 0x0201DDF0, kQueueValuePool = 0x0201DDF4, kStageValuePool = 0x0201DDF8;
constexpr u32 kTexParamPortPool = 0x0201E4D0, kVertexPortPool = 0x0201E500, kSlotPoolPool = 0x0201E540;
constexpr u32 kPassBStatePool = 0x0201E5A4, kPassBValuePool = 0x0201E5A8, kPassBPortPool = 0x0201E5AC;
constexpr u32 kPassAStatePool = 0x0201E608, kPassAValuePool = 0x0201E60C, kPassAPortPool = 0x0201E610;
constexpr u32 kFarPool = 0x0201E70C, kSetupValuePool = 0x0201E710, kSetupPortPool = 0x0201E714,
              kSetupClearPortPool = 0x0201E718, kFrameMarkPool = 0x0201E72C;
constexpr u32 kQueueBSpan = 0x30000, kStageColourCount = 0x2000;
constexpr u32 kScreenRight = 0x100000, kScreenBottom = 0xC0000; // 256.0, 192.0
constexpr u32 kOrthoScale = 0x400000;
constexpr u32 kSlotArrayBytes = kSlotCount * kSlotSize;
// A 3D state block's word that the passes reset.
constexpr u32 kStateWord8 = 8;

// The end of a 3D pass: no texture, colour 0 transparent; the state block's
// counters reset; the pass's word to its register.
#define RENDER_PASS_END(statePool, valuePool, portPool)            \
    FEN_CYCLES(10);                                                \
    r[fen::SP] -= 16;                                              \
    fen::OutArg(r, 0, 0);                                          \
    fen::OutArg(r, 1, 0);                                          \
    fen::OutArg(r, 2, 1);                                          \
    fen::OutArg(r, 3, 0);                                          \
    r[0] = r[1] = r[2] = r[3] = 0;                                 \
    FEN_CALL(GfxTexParamWrite);                                    \
    r[fen::SP] += 16;                                              \
    FEN_CYCLES(6);                                                 \
    r[0] = fen::Ld32(r, statePool);                                \
    r[1] = 0xFFFFFFFF;                                             \
    fen::St32(r, r[0] + kStateWord8, r[1]);                        \
    FEN_CALL(ItcmTexStateReset);                                   \
    FEN_CYCLES(4);                                                 \
    fen::St32(r, fen::Ld32(r, portPool), fen::Ld32(r, valuePool)); \
    FEN_CYCLES(1)
} // namespace

// Allocates the render block at start-up with its transfer queue and palette stage.
FEN_FUNC(RenderBlockCreate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[0] = kRenderSize;
    r[1] = 0;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(3);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kRenderBlockPool), r[4]);
    FEN_CALL(RenderBlockInit);
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, kQueueValuePool);
    r[0] = r[4] + kRenderQueue;
    r[2] = r[1] + kQueueBSpan;
    r[3] = kQueueLimit;
    FEN_CALL(XferQueueInit);
    FEN_CYCLES(7);
    fen::OutArg(r, 0, kStageColourCount);
    r[0] = r[4] + kRenderStage;
    r[1] = r[4] + kRenderQueue;
    r[2] = fen::Ld32(r, kStageValuePool);
    r[3] = 0;
    FEN_CALL(PaletteStageInit);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// The frame step's 3D part: the draw slots, the frame mark, the second pass.
FEN_FUNC(ResFn1ddfc) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(RenderPassA);
    FEN_CALL(RenderFrameMark);
    FEN_CALL(RenderPassB);
    FEN_POP_RETURN(0);
}

// Writes the texture parameter word composed from its eight fields.
FEN_FUNC(GfxTexParamWrite) {
    FEN_CYCLES(16);
    r[12] = fen::Lsl(r[0], 26) | fen::Lsl(r[1], 30) | fen::Lsl(r[2], 20) | fen::Lsl(r[3], 23) |
            fen::Lsl(fen::InArg(r, f, 0), 16) | fen::Lsl(fen::InArg(r, f, 1), 18) |
            fen::Lsl(fen::InArg(r, f, 2), 29) | fen::Lsr(fen::InArg(r, f, 3), 3);
    fen::St32(r, fen::Ld32(r, kTexParamPortPool), r[12]);
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

// Writes one vertex as two words: (y, x) then z.
FEN_FUNC(GfxVertexWrite) {
    FEN_CYCLES(9);
    r[3] = fen::Ld32(r, kVertexPortPool);
    fen::St32(r, r[3], fen::Lsl(r[1], 16) | (r[0] & 0xFFFF));
    fen::St32(r, r[3], r[2] & 0xFFFF);
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

// Allocates the draw slot array once.
FEN_FUNC(DrawSlotPoolAlloc) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kSlotPoolPool);
    if (fen::Ld32(r, r[4] + kSlotPoolArray) != 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(3);
    r[0] = kSlotArrayBytes;
    r[1] = 0;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(5);
    fen::St32(r, r[4] + kSlotPoolArray, r[0]);
    fen::St16(r, r[4] + kSlotPoolUsed, 0);
    fen::St16(r, r[4] + kSlotPoolCapacity, kSlotCount);
    FEN_POP_RETURN(kR4);
}

// Ends the second 3D pass and clears its state block's first halfword.
FEN_FUNC(RenderPassB) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    RENDER_PASS_END(kPassBStatePool, kPassBValuePool, kPassBPortPool);
    fen::St16(r, fen::Ld32(r, kPassBStatePool), 0);
    FEN_POP_RETURN(0);
}

// Draws the draw slot pool and ends the first 3D pass.
FEN_FUNC(RenderPassA) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(ItcmSlotFlush);
    RENDER_PASS_END(kPassAStatePool, kPassAValuePool, kPassAPortPool);
    FEN_POP_RETURN(0);
}

// Clears the block's camera and projection area and sets up the slot pool and the view.
FEN_FUNC(RenderBlockInit) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = kRenderQueue;
    FEN_CALL(MemZero8);
    FEN_CALL(DrawSlotPoolAlloc);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(Render3DSetup);
    FEN_POP_RETURN(kR4);
}

// Fills the camera and projection values and loads both matrices.
FEN_FUNC(Render3DSetup) {
    FEN_CYCLES(30);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 24;
    r[4] = r[0];
    r[1] = fen::Ld32(r, kFarPool);
    fen::St32(r, r[4] + kProjLeft, 0);
    fen::St32(r, r[4] + kProjRight, kScreenRight);
    fen::St32(r, r[4] + kProjTop, 0);
    fen::St32(r, r[4] + kProjBottom, kScreenBottom);
    fen::St32(r, r[4] + kProjNear, kOne);
    fen::St32(r, r[4] + kProjFar, r[1]);
    fen::St32(r, r[4] + kCamPosition, 0);
    fen::St32(r, r[4] + kCamPosition + 4, 0);
    fen::St32(r, r[4] + kCamPosition + 8, kOne);
    fen::St32(r, r[4] + kCamTarget, 0);
    fen::St32(r, r[4] + kCamTarget + 4, 0);
    fen::St32(r, r[4] + kCamTarget + 8, fen::Lsl(r[1], 12));
    fen::St32(r, r[4] + kCamUp, 0);
    fen::St32(r, r[4] + kCamUp + 4, kOne);
    fen::St32(r, r[4] + kCamUp + 8, 0);
    fen::St32(r, fen::Ld32(r, kSetupPortPool), fen::Ld32(r, kSetupValuePool));
    FEN_CYCLES(12);
    fen::OutArg(r, 0, fen::Ld32(r, r[4] + kProjNear));
    fen::OutArg(r, 1, fen::Ld32(r, r[4] + kProjFar));
    fen::OutArg(r, 2, kOrthoScale);
    fen::OutArg(r, 3, 1);
    fen::OutArg(r, 4, r[4] + kProjMatrix);
    r[0] = fen::Ld32(r, r[4] + kProjTop);
    r[1] = fen::Ld32(r, r[4] + kProjBottom);
    r[2] = fen::Ld32(r, r[4] + kProjLeft);
    r[3] = fen::Ld32(r, r[4] + kProjRight);
    FEN_CALL(SysGx3DOrtho);
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, kSetupClearPortPool), 0);
    FEN_CYCLES(6);
    fen::OutArg(r, 0, r[4] + kCamMatrix);
    r[0] = r[4] + kCamPosition;
    r[1] = r[4] + kCamUp;
    r[2] = r[4] + kCamTarget;
    r[3] = 1;
    FEN_CALL(SysGx3DLookAt);
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4);
}

// Marks that the frame's 3D drawing has been issued.
FEN_FUNC(RenderFrameMark) {
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, kFrameMarkPool), 1);
    FEN_RETURN_LR();
}

#undef RENDER_PASS_END
