// The quad layer of the layer animation: a scrolling grid of textured quads
// over display 0, one 52-byte record per grid cell handed to the ITCM slot
// list, the frame delays and image copies of a quad image.
#include "game/main/display/screen.h"
#include "game/main/overlay_calls/layout.h"

using namespace ovcalls;

namespace {
using display::kScreenWidth, display::kScreenHeight;
constexpr u32 kQuadLayer = 2 * kLayerEntrySize;
// QuadLayer
constexpr u32 kQuadDest = 0x04, kQuadImageSlot = 0x08, kQuadScrollX = 0x12, kQuadScrollY = 0x14, kQuadHold = 0x16;
// QuadImage
constexpr u32 kImageAttr = 0x04, kImageFrames = 0x08, kImageFrameCount = 0x0C, kImageData = 0x10, kImageSize = 0x14,
              kImageStride = 0x18, kImageTiles = 0x28;
// QuadFrame
constexpr u32 kFrameSize = 44, kFrameDelay = 0x08, kFrameLevel = 0x0A, kFrameStepX = 0x14, kFrameStepY = 0x16,
              kFrameImage = 0x18;
// QuadRecord
constexpr u32 kRecordSize = 52, kRecKind = 0x02, kRecDest = 0x04, kRecImage = 0x08, kRecTile = 0x0C, kRecAttr = 0x14,
              kRecCorners = 0x16, kRecColours = 0x26, kRecZero = 0x2E, kRecSequence = 0x30, kRecBlend = 0x31,
              kRecZeroByte = 0x32;
constexpr u32 kRecKindValue = 57, kFirstSequence = 33;

inline s32 S(u32 v) { return static_cast<s32>(v); }
inline u32 QuadLayer(u32* r, u32 anchorPool) { return fen::Ld32(r, fen::Ld32(r, anchorPool)) + kQuadLayer; }
inline u32 Frame(u32* r, u32 image, u32 i) { return image + fen::Ld32(r, image + kImageFrames) + i * kFrameSize; }
} // namespace

// Sets the quad layer's hold, then draws frame i of the image.
FEN_FUNC(QuadLayerDraw) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[8] = QuadLayer(r, 0x02063F74);
    r[1] = r[3];
    r[0] = r[8];
    FEN_CALL(QuadLayerHoldSet);
    r[0] = r[8];
    r[1] = r[4];
    r[2] = r[5];
    r[3] = r[6];
    FEN_CALL(QuadLayerRender);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// The duration of frame i of the image into the caller's word, through the quad layer.
FEN_FUNC(QuadFrameDelayGet) {
    FEN_CYCLES(5);
    r[3] = r[2];
    r[2] = r[1];
    r[1] = r[0];
    r[0] = QuadLayer(r, 0x02063FA0);
    FEN_TAIL(QuadFrameDelayRead);
}

// Hands the quad layer, the image, the frame index and the work block to the
// routine of its pool word.
FEN_FUNC(QuadLayerCallA) {
    FEN_CYCLES(6);
    r[3] = fen::Ld32(r, fen::Ld32(r, 0x02063FC0));
    r[2] = r[1];
    r[1] = r[0];
    r[0] = r[3] + kQuadLayer;
    FEN_JUMP(fen::Ld32(r, 0x02063FC4));
}

// Hands the quad layer and the image to the routine of its pool word.
FEN_FUNC(QuadLayerCallB) {
    FEN_CYCLES(5);
    r[1] = r[0];
    r[0] = QuadLayer(r, 0x02064094);
    FEN_JUMP(fen::Ld32(r, 0x02064098));
}

// Queues the copy of image k to the quad layer's destination plus an offset.
FEN_FUNC(QuadImageCopy) {
    FEN_CYCLES(9);
    r[12] = r[1];
    r[1] = fen::Ld32(r, r[0] + kQuadDest) + r[2];
    r[0] = r[12] + fen::Ld32(r, r[12] + kImageData) + r[3] * fen::Ld32(r, r[12] + kImageStride);
    r[2] = fen::Ld32(r, r[12] + kImageSize);
    r[3] = 0;
    FEN_TAIL(ResTextureLoad);
}

// Sets the quad layer's hold byte.
FEN_FUNC(QuadLayerHoldSet) {
    FEN_CYCLES(3);
    fen::St8(r, r[0] + kQuadHold, r[1]);
    FEN_RETURN_LR();
}

// The duration of frame i into the word at r3; 0 past the last frame.
FEN_FUNC(QuadFrameDelayRead) {
    FEN_CYCLES(5);
    if (r[2] >= fen::Ld32(r, r[1] + kImageFrameCount)) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(5);
    fen::St32(r, r[3], fen::LdS16(r, Frame(r, r[1], r[2]) + kFrameDelay));
    r[0] = 1;
    FEN_RETURN_LR();
}

// Queues the copy of frame i's image to the quad layer; 0 past the last frame.
FEN_FUNC(QuadFrameImageLoad) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    if (r[2] >= fen::Ld32(r, r[1] + kImageFrameCount)) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(5);
    r[3] = fen::LdS16(r, Frame(r, r[1], r[2]) + kFrameImage);
    r[2] = 0;
    FEN_CALL(QuadImageCopy);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Draws frame i as a grid of quads covering the screen at the layer's scroll,
// then advances the scroll by the frame's step unless the layer is held.
FEN_FUNC(QuadLayerRender) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 0x38; // the record
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = fen::Ld32(r, r[5] + kImageFrameCount);
    if (r[6] >= r[0]) {
        r[0] = 0;
        r[fen::SP] += 0x38;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(30);
    r[7] = Frame(r, r[5], r[6]);
    r[8] = r[5] + fen::Ld32(r, r[5] + kImageTiles) + 8 * fen::LdS16(r, r[7] + kFrameImage); // tile parameters
    fen::St32(r, r[fen::SP] + kRecDest, fen::Ld32(r, r[4] + kQuadDest));
    fen::St32(r, r[fen::SP] + kRecImage,
              fen::LdS16(r, r[4] + kQuadImageSlot) * 512 +
                  fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, 0x02064F8C)) + 0xE0));
    for (r[1] = 0; r[1] < 4; r[1]++) fen::St16(r, r[fen::SP] + kRecTile + 2 * r[1], fen::Ld16(r, r[8] + 2 * r[1]));
    fen::St16(r, r[fen::SP] + kRecAttr, fen::Ld16(r, r[5] + kImageAttr) & 0xE7FF);
    r[1] = fen::Ld32(r, 0x02064F90);
    for (r[2] = 0; r[2] < 4; r[2]++) fen::St16(r, r[fen::SP] + kRecColours + 2 * r[2], r[1]);
    fen::St16(r, r[fen::SP] + kRecZero, 0);
    fen::St16(r, r[fen::SP] + kRecKind, kRecKindValue);
    fen::St8(r, r[fen::SP] + kRecZeroByte, 0);
    fen::St8(r, r[fen::SP] + kRecSequence, kFirstSequence);
    // The level the quads blend toward: the next frame's, the last frame its own.
    // A next level of 0 has no meaning; the frame's own level stands in.
    r[1] = fen::Ld16(r, r[7] + kFrameLevel);
    if (r[6] != r[0] - 1 && fen::Ld16(r, r[7] + kFrameSize + kFrameLevel) != 0)
        r[1] = fen::Ld16(r, r[7] + kFrameSize + kFrameLevel);
    fen::St8(r, r[fen::SP] + kRecBlend, (r[1] >> 8 >> 3) & 0x1F);
    // Grid size: the screen over the tile size, rounded up.
    r[0] = kScreenWidth;
    r[1] = fen::LdS16(r, r[8] + 4);
    FEN_CALL_NTH(HookDivS32, 1);
    r[9] = r[0] + (r[1] != 0 ? 1 : 0); // columns
    r[0] = kScreenHeight;
    r[1] = fen::LdS16(r, r[8] + 6);
    FEN_CALL_NTH(HookDivS32, 2);
    r[10] = r[0] + (r[1] != 0 ? 1 : 0); // rows
    for (r[11] = 0xFFFFFFFF; S(r[11]) < S(r[10] + 1); r[11] = fen::Sext16(r[11] + 1)) {
        for (r[2] = 0xFFFFFFFF; S(r[2]) < S(r[9] + 1); r[2] = fen::Sext16(r[2] + 1)) {
            FEN_CYCLES(24);
            const u32 w = fen::LdS16(r, r[8] + 4), h = fen::LdS16(r, r[8] + 6);
            const u32 x0 = fen::LdS16(r, r[4] + kQuadScrollX), y0 = fen::LdS16(r, r[4] + kQuadScrollY);
            const u32 left = x0 + w * r[2], right = x0 + w * (r[2] + 1);
            const u32 top = y0 + h * r[11], bottom = y0 + h * (r[11] + 1);
            const u32 corners[8] = {left, top, right, top, left, bottom, right, bottom};
            for (u32 k = 0; k < 8; k++) fen::St16(r, r[fen::SP] + kRecCorners + 2 * k, corners[k]);
            fen::St8(r, r[fen::SP] + kRecSequence, fen::Ld8(r, r[fen::SP] + kRecSequence) + 1);
            r[6] = r[2];
            r[0] = r[fen::SP];
            FEN_CALL(ItcmSlotCopyKind2);
            r[2] = r[6];
        }
    }
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[4] + kQuadHold) == 0) {
        r[0] = fen::Sext16(fen::LdS16(r, r[4] + kQuadScrollX) + fen::LdS16(r, r[7] + kFrameStepX));
        r[1] = fen::LdS16(r, r[8] + 4);
        FEN_CALL_NTH(HookDivS32, 3);
        fen::St16(r, r[4] + kQuadScrollX, r[1]);
        r[0] = fen::Sext16(fen::LdS16(r, r[4] + kQuadScrollY) + fen::LdS16(r, r[7] + kFrameStepY));
        r[1] = fen::LdS16(r, r[8] + 6);
        FEN_CALL_NTH(HookDivS32, 4);
        fen::St16(r, r[4] + kQuadScrollY, r[1]);
    }
    r[0] = 1;
    r[fen::SP] += 0x38;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
