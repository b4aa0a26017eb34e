// Card screens: a short announcement of a number line, a rule and a string,
// shown on the text canvas or as graphics pool objects, static, sliding in, or
// with a scene of animated objects around it.
#include "game/declarations/ov10.h"
#include "game/main/display/screen.h"
#include "game/main/text/records.h"

using namespace text;

namespace {
using display::kScreenWidth;
// CardState: +4 the work block, +8 the scene block. CardStart's pool word names
// it; routines whose own pool word for it is not known use that one.
constexpr u32 kCardStatePool = 0x02016884, kCardShowStatePool = 0x02016770, kCardSizePool = 0x02016880;
constexpr u32 kSceneWorkSizePool = 0x02016934, kSceneWorkStatePool = 0x02016938;
constexpr u32 kStateWork = 4, kStateScene = 8;

// CardWork.
constexpr u32 kWorkTiles = 0x0000, kWorkNumberImage = 0x6000, kWorkStringImage = 0x7000, kWorkHeader = 0xB000;
constexpr u32 kTileBytes = 0x6000, kNumberImageBytes = 0x1000, kStringImageBytes = 0x4000, kHeaderBytes = 0x20;
constexpr u32 kWorkStep = 0xB020, kWorkFrames = 0xB150, kWorkFade = 0xB154;
constexpr u32 kMotionA = 0xB030, kMotionRule = 0xB060, kMotionNumber = 0xB090, kMotionString = 0xB0C0;
constexpr u32 kMotionE = 0xB0F0, kMotionF = 0xB120;
// CardMotion.
constexpr u32 kMotionSize = 48, kMotionIndex = 0, kMotionX = 4, kMotionY = 8, kMotionParam = 12, kMotionYCopy = 16;
constexpr u32 kMotionVelocity = 20, kMotionOpacity = 36, kMotionStepByte = 40, kMotionTimer = 44;
constexpr u32 kOpaque = 0xFF00, kFadeOne = 0x100;
constexpr u32 kStepIdle = 0, kStepMoving = 1, kStepArrived = 2, kStepLeaving = 3, kStepDone = 255;
// Graphics pool entries.
constexpr u32 kEntX = 0, kEntY = 2, kEntW = 4, kEntH = 6, kEntRefX = 8, kEntRefY = 10, kEntAttr = 20;
constexpr u32 kEntTexA = 22, kEntTexB = 24, kEntImageW = 26, kEntImageH = 28, kEntImage = 32, kEntPalette = 36;
constexpr u32 kEntFlags = 42, kEntRed = 44, kEntOpacity = 47, kEntKind = 60, kEntLayer = 62;
constexpr u32 kKindImage = 0, kKindRect = 2, kLayerStatic = 10, kLayerMoving = 1, kEntFlagsValue = 0x21;
constexpr u32 kImageBase = 0x10000, kImageWidth = 256;
constexpr u32 kAttrFixed = 5 | 3u << 8 | 1u << 15;
// Layout of a card.
constexpr u32 kNumberTop = 32, kRuleY = 59, kStringTop = 82, kAlignCentre = 2;
constexpr u32 kNoNumber = 0xFFFFFFFF, kNoNumberText = 368;
constexpr u32 kPaletteLevelCard = 0x80, kPaletteLevelFull = 0x100;
constexpr u32 kRuleSpeed = 0x1800, kRuleHold = 45;

// CardScene.
constexpr u32 kSceneSizePool = 0x02017128, kSceneResTablePool = 0x02017130;
constexpr u32 kSceneNameAPool = 0x02017134, kSceneNameBPool = 0x02017138;
constexpr u32 kSceneTable7Pool = 0x0201713C, kSceneTable12Pool = 0x02017140, kSceneEndResTablePool = 0x020175F4;
constexpr u32 kSceneResA = 0x94, kSceneResB = 0x96, kSceneLarge = 0x98, kSceneSeven = 0x114, kSceneLargeDone = 0x478;
constexpr u32 kSceneTwelve = 0x47C, kSceneDelays = 0xA4C, kObjSize = 124;
constexpr u32 kObjX = 0x1C, kObjY = 0x1E, kObjHalf38 = 0x38, kObjNext = 0x78;

u32 CardState(u32* r, u32 pool) { return fen::Ld32(r, pool); }
u32 CardWorkBlock(u32* r) { return fen::Ld32(r, CardState(r, kCardStatePool) + kStateWork); }
} // namespace

// Copies tile rows of a 4-bit tile bitmap into a row-major image, 128 bytes a row.
FEN_FUNC(CardTilesToLinear) {
    FEN_CYCLES(5);
    const u32 tileRows = fen::Asr(r[2], 3);
    for (u32 row = 0; static_cast<s32>(row) < static_cast<s32>(tileRows); row++)
        for (u32 p = 0; p < 8; p++) {
            FEN_CYCLES(6);
            for (u32 c = 0; c < 32; c++) {
                fen::St32(r, r[0], fen::Ld32(r, r[1] + row * 1024 + c * 32 + p * 4));
                r[0] += 4;
            }
        }
    FEN_RETURN_LR();
}

// Hands an image to the routine of its literal word at its place in image memory.
FEN_FUNC(CardImageUpload) {
    FEN_CYCLES(5);
    r[1] += kImageBase;
    r[3] = 0;
    FEN_JUMP(fen::Ld32(r, 0x02016048));
}

// Fills a pool entry's image fields: image offset, palette row and height shift.
FEN_FUNC(CardObjSetImage) {
    FEN_CYCLES(16);
    fen::St32(r, r[0] + kEntImage, r[1] + kImageBase);
    fen::St16(r, r[0] + kEntTexA, 0);
    fen::St16(r, r[0] + kEntTexB, 0);
    fen::St16(r, r[0] + kEntImageW, kImageWidth);
    fen::St16(r, r[0] + kEntImageH, fen::Lsl(8, r[3]));
    fen::St16(r, r[0] + kEntAttr, kAttrFixed | (r[3] & 7) << 3);
    const u32 canvas = fen::Ld32(r, fen::Ld32(r, 0x02016110));
    const u32 row = r[2] + fen::LdS16(r, canvas + 48);
    const u32 s = static_cast<u32>(static_cast<s32>(row << 20) >> 20); // 12-bit signed
    const u32 base = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, 0x02016114)) + 224);
    fen::St32(r, r[0] + kEntPalette, base + 0x2000 + s * 32);
    FEN_RETURN_LR();
}

// A rectangle's colour from three colour tables.
FEN_FUNC(CardObjSetColour) {
    FEN_CYCLES(10);
    fen::St8(r, r[0] + kEntRed, fen::Ld8(r, fen::Ld32(r, 0x02016140) + fen::Lsl(r[1], 2)));
    fen::St8(r, r[0] + kEntRed + 1, fen::Ld8(r, fen::Ld32(r, 0x02016144) + fen::Lsl(r[1], 2)));
    fen::St8(r, r[0] + kEntRed + 2, fen::Ld8(r, fen::Ld32(r, 0x02016148) + fen::Lsl(r[1], 2)));
    FEN_RETURN_LR();
}

// Clears the motion records of the work block.
FEN_FUNC(CardMotionClear) {
    FEN_CYCLES(6);
    const u32 w = CardWorkBlock(r);
    constexpr u32 kRecords[] = {kMotionNumber, kMotionString, kMotionE, kMotionRule, kMotionA, kMotionF};
    for (u32 record : kRecords) {
        FEN_CYCLES(12);
        for (u32 i = 0; i < kMotionSize; i += 4) fen::St32(r, w + record + i, 0);
    }
    FEN_RETURN_LR();
}

// Renders both texts into the tile bitmap one after the other and uploads them
// as linear images: the number line (stack alignment) and the string.
FEN_FUNC(CardRenderTexts) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    for (u32 pass = 0; pass < 2; pass++) {
        FEN_CYCLES(6);
        r[0] = r[4] + kWorkTiles;
        r[1] = kTileBytes;
        if (pass == 0)
            FEN_CALL_NTH(MemZero8, 1);
        else
            FEN_CALL_NTH(MemZero8, 2);
        fen::OutArg(r, 0, pass == 0 ? fen::InArg(r, f, 0) : r[6]);
        r[0] = r[4] + kWorkTiles;
        r[1] = 0;
        r[2] = 0;
        r[3] = pass == 0 ? r[7] : r[5];
        if (pass == 0)
            FEN_CALL_NTH(TextLayoutLines, 1);
        else
            FEN_CALL_NTH(TextLayoutLines, 2);
        FEN_CYCLES(5);
        r[0] = r[4] + (pass == 0 ? kWorkNumberImage : kWorkStringImage);
        r[1] = r[4] + kWorkTiles;
        r[2] = pass == 0 ? 32 : 128;
        if (pass == 0)
            FEN_CALL_NTH(CardTilesToLinear, 1);
        else
            FEN_CALL_NTH(CardTilesToLinear, 2);
        FEN_CYCLES(5);
        r[0] = r[4] + (pass == 0 ? kWorkNumberImage : kWorkStringImage);
        r[1] = pass == 0 ? 0 : kNumberImageBytes;
        r[2] = pass == 0 ? kNumberImageBytes : kStringImageBytes;
        if (pass == 0)
            FEN_CALL_NTH(CardImageUpload, 1);
        else
            FEN_CALL_NTH(CardImageUpload, 2);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR7);
}

// Shows a card: on the canvas, or as two image objects and, for kind 1, the
// rule as a rectangle object.
FEN_FUNC(CardShow) {
    constexpr u32 kBuffer = 8, kFrame = 8 + 256;
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR9 | kLr);
    r[fen::SP] -= kFrame;
    r[5] = r[1]; // string
    r[6] = r[2]; // colour
    r[7] = r[3]; // kind
    r[2] = r[3];
    r[1] = r[0];
    r[0] = r[fen::SP] + kBuffer;
    FEN_CALL(CardNumberText);
    FEN_CYCLES(3);
    if (fen::InArg<u8>(r, f, 0) != 0) {
        FEN_CALL(TextCanvasMarkUsed);
        r[0] = 0;
        r[1] = kNumberTop;
        r[2] = r[fen::SP] + kBuffer;
        r[3] = kAlignCentre;
        FEN_CALL_NTH(TextCanvasDrawString, 1);
        r[0] = kRuleY;
        r[1] = r[6];
        FEN_CALL(TextCanvasDrawRule);
        r[0] = r[fen::SP] + kBuffer;
        r[1] = r[5];
        FEN_CALL(StrCopy);
        r[0] = 0;
        r[1] = kStringTop;
        r[2] = r[fen::SP] + kBuffer;
        r[3] = kAlignCentre;
        FEN_CALL_NTH(TextCanvasDrawString, 2);
        FEN_CALL(TextCanvasMarkDirty);
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4ToR9);
    }
    FEN_CYCLES(6);
    r[4] = fen::Ld32(r, CardState(r, kCardShowStatePool) + kStateWork);
    fen::OutArg(r, 0, kAlignCentre);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = kAlignCentre;
    r[3] = r[fen::SP] + kBuffer;
    FEN_CALL(CardRenderTexts);
    FEN_CALL(CardMotionClear);
    fen::St32(r, r[4] + kWorkFrames, 0);
    FEN_CALL_NTH(Pool68Alloc, 1);
    fen::St16(r, r[4] + kMotionNumber + kMotionIndex, r[0]);
    r[8] = r[0];
    FEN_CALL_NTH(Pool68Alloc, 2);
    fen::St16(r, r[4] + kMotionString + kMotionIndex, r[0]);
    r[9] = r[0];
    // A full pool gives no entry; nothing is written for it.
    r[0] = r[8];
    FEN_CALL_NTH(Pool68Get, 1);
    r[8] = r[0];
    if (r[8] != 0) {
        FEN_CYCLES(14);
        fen::St8(r, r[8] + kEntKind, kKindImage);
        r[1] = 0;
        r[2] = 0;
        r[3] = 2;
        FEN_CALL_NTH(CardObjSetImage, 1);
        const u32 half = fen::DivS32(fen::LdS16(r, r[8] + kEntImageW), 2);
        fen::St16(r, r[8] + kEntX, half);
        fen::St16(r, r[8] + kEntY, kNumberTop);
        fen::St8(r, r[8] + kEntLayer, kLayerStatic);
        fen::St16(r, r[8] + kEntRefX, half);
        fen::St16(r, r[8] + kEntRefY, 0);
        fen::St16(r, r[8] + kEntFlags, kEntFlagsValue);
    }
    r[0] = r[9];
    FEN_CALL_NTH(Pool68Get, 2);
    r[9] = r[0];
    if (r[9] != 0) {
        FEN_CYCLES(14);
        r[1] = kNumberImageBytes;
        r[2] = 0;
        r[3] = 4;
        FEN_CALL_NTH(CardObjSetImage, 2);
        fen::St8(r, r[9] + kEntKind, kKindImage);
        fen::St16(r, r[9] + kEntX, kScreenWidth / 2);
        fen::St16(r, r[9] + kEntY, kStringTop);
        fen::St8(r, r[9] + kEntLayer, kLayerStatic);
        fen::St16(r, r[9] + kEntRefX, kScreenWidth / 2);
        fen::St16(r, r[9] + kEntRefY, 0);
        fen::St16(r, r[9] + kEntFlags, kEntFlagsValue);
    }
    FEN_CYCLES(2);
    if (r[7] != 0) {
        FEN_CALL_NTH(Pool68Alloc, 3);
        fen::St16(r, r[4] + kMotionRule + kMotionIndex, r[0]);
        FEN_CALL_NTH(Pool68Get, 3);
        if (r[0] != 0) {
            FEN_CYCLES(12);
            fen::St8(r, r[0] + kEntKind, kKindRect);
            fen::St16(r, r[0] + kEntX, 0);
            fen::St16(r, r[0] + kEntY, kRuleY);
            fen::St16(r, r[0] + kEntW, kScreenWidth);
            fen::St16(r, r[0] + kEntH, 1);
            fen::St8(r, r[0] + kEntLayer, kLayerStatic);
            fen::St16(r, r[0] + kEntFlags, kEntFlagsValue);
            r[1] = r[6];
            FEN_CALL(CardObjSetColour);
        }
    } else {
        r[0] = kPaletteLevelCard;
        FEN_CALL(TextCanvasSetPaletteLevel);
    }
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR9);
}

// A plain card on pool objects.
FEN_FUNC(CardShowPlain) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    fen::OutArg(r, 0, 0);
    r[3] = 0;
    FEN_CALL(CardShow);
    FEN_POP_RETURN(kR3);
}

// The card on the canvas, number line of kind 0.
FEN_FUNC(CardShowCanvas) {
    constexpr u32 kBuffer = 0, kFrame = 256;
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= kFrame;
    r[5] = r[1];
    r[6] = r[2];
    r[1] = r[0];
    r[0] = r[fen::SP] + kBuffer;
    r[2] = 0;
    FEN_CALL(CardNumberText);
    FEN_CALL(TextCanvasMarkUsed);
    r[0] = 0;
    r[1] = kNumberTop;
    r[2] = r[fen::SP] + kBuffer;
    r[3] = kAlignCentre;
    FEN_CALL_NTH(TextCanvasDrawString, 1);
    r[0] = kRuleY;
    r[1] = r[6];
    FEN_CALL(TextCanvasDrawRule);
    r[0] = r[fen::SP] + kBuffer;
    r[1] = r[5];
    FEN_CALL(StrCopy);
    r[0] = 0;
    r[1] = kStringTop;
    r[2] = r[fen::SP] + kBuffer;
    r[3] = kAlignCentre;
    FEN_CALL_NTH(TextCanvasDrawString, 2);
    FEN_CALL(TextCanvasMarkDirty);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR6);
}

// A card with its rule on pool objects.
FEN_FUNC(CardShowWithRule) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    fen::OutArg(r, 0, 0);
    r[3] = 1;
    FEN_CALL(CardShow);
    FEN_POP_RETURN(kR3);
}

// Creates the zeroed work block and releases every pool entry.
#define TEXT2_CARD_START(sizePool, statePool)                 \
    FEN_CYCLES(8);                                            \
    fen::Push(r, kR4ToR5 | kLr);                              \
    r[5] = fen::Ld32(r, sizePool);                            \
    r[0] = r[5];                                              \
    r[1] = 0;                                                 \
    FEN_CALL(MemAlloc);                                       \
    r[4] = r[0];                                              \
    fen::St32(r, CardState(r, statePool) + kStateWork, r[4]); \
    r[1] = r[5];                                              \
    FEN_CALL_NTH(MemZero8, 1);                                \
    FEN_CALL(Pool68ReleaseAll);                               \
    r[0] = r[4] + kWorkNumberImage;                           \
    r[1] = kNumberImageBytes;                                 \
    FEN_CALL_NTH(MemZero8, 2);                                \
    r[0] = r[4] + kWorkStringImage;                           \
    r[1] = kStringImageBytes;                                 \
    FEN_CALL_NTH(MemZero8, 3);                                \
    r[0] = r[4] + kWorkHeader;                                \
    r[1] = kHeaderBytes;                                      \
    FEN_CALL_NTH(MemZero8, 4);                                \
    FEN_CALL(TextCanvasExportPalette);                        \
    fen::St32(r, r[4] + kWorkStep, 0);                        \
    FEN_POP_RETURN(kR4ToR5)

FEN_FUNC(CardStart) { TEXT2_CARD_START(kCardSizePool, kCardStatePool); }

// Ends the card screen: the canvas palette back to full, the objects and the block gone.
FEN_FUNC(CardEnd) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = CardWorkBlock(r);
    if (r[4] == 0) FEN_POP_RETURN(kR4);
    r[0] = kPaletteLevelFull;
    FEN_CALL(TextCanvasSetPaletteLevel);
    FEN_CALL(Pool68ReleaseAll);
    r[0] = r[4];
    FEN_CALL(MemFree);
    fen::St32(r, CardState(r, kCardStatePool) + kStateWork, 0);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(CardSceneWorkStart) { TEXT2_CARD_START(kSceneWorkSizePool, kSceneWorkStatePool); }

// Sets up an image object and its motion record for a sliding card; the
// sliding card's number line keeps the reference point its entry had.
#define TEXT2_SLIDING_IMAGE(nth, e, motion, imageOffset, paletteRow, x, y, param, setsRef) \
    if ((e) != 0) {                                                                        \
        FEN_CYCLES(16);                                                                    \
        fen::St8(r, (e) + kEntKind, kKindImage);                                           \
        r[0] = (e);                                                                        \
        r[1] = (imageOffset);                                                              \
        r[2] = (paletteRow);                                                               \
        r[3] = 2;                                                                          \
        FEN_CALL_NTH(CardObjSetImage, nth);                                                \
        fen::St16(r, (e) + kEntX, (x));                                                    \
        fen::St16(r, (e) + kEntY, (y));                                                    \
        fen::St8(r, (e) + kEntLayer, kLayerMoving);                                        \
        if (setsRef) {                                                                     \
            fen::St16(r, (e) + kEntRefX, kScreenWidth / 2);                                \
            fen::St16(r, (e) + kEntRefY, 0);                                               \
        }                                                                                  \
        fen::St16(r, (e) + kEntFlags, kEntFlagsValue);                                     \
    }                                                                                      \
    fen::St32(r, r[4] + (motion) + kMotionX, fen::Lsl((x), 8));                            \
    fen::St32(r, r[4] + (motion) + kMotionY, fen::Lsl((y), 8));                            \
    fen::St32(r, r[4] + (motion) + kMotionParam, (param));                                 \
    fen::St32(r, r[4] + (motion) + kMotionYCopy, fen::Lsl((y), 8));                        \
    fen::St32(r, r[4] + (motion) + kMotionOpacity, kOpaque)

// Renders the texts of a sliding card and takes its three pool entries
// (r4 = work block, r7/r8/r9 = the entries of number line, string and rule).
#define TEXT2_SLIDING_PREPARE()                               \
    FEN_CYCLES(10);                                           \
    fen::Push(r, kR4ToR9 | kLr);                              \
    r[fen::SP] -= kFrame;                                     \
    r[5] = r[1];                                              \
    r[6] = r[2];                                              \
    r[4] = CardWorkBlock(r);                                  \
    r[1] = r[0];                                              \
    r[0] = r[fen::SP] + kBuffer;                              \
    r[2] = 1;                                                 \
    FEN_CALL(CardNumberText);                                 \
    fen::OutArg(r, 0, kAlignCentre);                          \
    r[0] = r[4];                                              \
    r[1] = r[5];                                              \
    r[2] = kAlignCentre;                                      \
    r[3] = r[fen::SP] + kBuffer;                              \
    FEN_CALL(CardRenderTexts);                                \
    FEN_CALL(CardMotionClear);                                \
    fen::St32(r, r[4] + kWorkFrames, 0);                      \
    FEN_CALL_NTH(Pool68Alloc, 1);                             \
    fen::St16(r, r[4] + kMotionNumber + kMotionIndex, r[0]);  \
    FEN_CALL_NTH(Pool68Alloc, 2);                             \
    fen::St16(r, r[4] + kMotionString + kMotionIndex, r[0]);  \
    FEN_CALL_NTH(Pool68Alloc, 3);                             \
    fen::St16(r, r[4] + kMotionRule + kMotionIndex, r[0]);    \
    r[0] = fen::Ld16(r, r[4] + kMotionNumber + kMotionIndex); \
    FEN_CALL_NTH(Pool68Get, 1);                               \
    r[7] = r[0];                                              \
    r[0] = fen::Ld16(r, r[4] + kMotionString + kMotionIndex); \
    FEN_CALL_NTH(Pool68Get, 2);                               \
    r[8] = r[0];                                              \
    r[0] = fen::Ld16(r, r[4] + kMotionRule + kMotionIndex);   \
    FEN_CALL_NTH(Pool68Get, 3);                               \
    r[9] = r[0]

// The animated card: the rule slides in from the left and holds, then the
// number line and the string slide in from opposite sides.
FEN_FUNC(CardShowAnimated) {
    constexpr u32 kBuffer = 8, kFrame = 8 + 256; // the renderer's fifth argument is at SP+0
    TEXT2_SLIDING_PREPARE();
    TEXT2_SLIDING_IMAGE(1, r[7], kMotionNumber, 0, 0, static_cast<u32>(-128), kNumberTop, 0x6000, true);
    TEXT2_SLIDING_IMAGE(2, r[8], kMotionString, kNumberImageBytes, 0, kScreenWidth / 2 + kScreenWidth, kStringTop,
                        0xA000, true);
    if (r[9] != 0) {
        FEN_CYCLES(12);
        fen::St8(r, r[9] + kEntKind, kKindRect);
        fen::St16(r, r[9] + kEntX, static_cast<u32>(-256));
        fen::St16(r, r[9] + kEntY, kRuleY);
        fen::St16(r, r[9] + kEntW, kScreenWidth);
        fen::St16(r, r[9] + kEntH, 1);
        fen::St8(r, r[9] + kEntLayer, kLayerMoving);
        fen::St16(r, r[9] + kEntFlags, kEntFlagsValue);
        r[0] = r[9];
        r[1] = r[6];
        FEN_CALL(CardObjSetColour);
    }
    FEN_CYCLES(8);
    fen::St32(r, r[4] + kMotionRule + kMotionX, static_cast<u32>(-256 * 256));
    fen::St32(r, r[4] + kMotionRule + kMotionY, kRuleY << 8);
    fen::St32(r, r[4] + kMotionRule + kMotionVelocity, kRuleSpeed);
    fen::St32(r, r[4] + kMotionRule + kMotionOpacity, kOpaque);
    fen::St32(r, r[4] + kWorkFade, kFadeOne);
    fen::St32(r, r[4] + kWorkStep, 16);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR9);
}

// Ends the work block of the object scene.
FEN_FUNC(CardSceneWorkEnd) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, CardState(r, kSceneWorkStatePool) + kStateWork);
    if (r[4] == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(Pool68ReleaseAll);
    r[0] = r[4];
    FEN_CALL(MemFree);
    fen::St32(r, CardState(r, kSceneWorkStatePool) + kStateWork, 0);
    FEN_POP_RETURN(kR4);
}

// One frame of the animated card: 0 nothing to do, 1 running, 2 finished.
FEN_FUNC(CardAnimatedUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = CardWorkBlock(r);
    if (r[4] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR7);
    }
    r[5] = r[4] + kMotionRule;
    r[0] = fen::Ld16(r, r[5] + kMotionIndex);
    FEN_CALL_NTH(Pool68Get, 1);
    r[6] = r[0];
    FEN_CYCLES(8);
    switch (fen::Ld8(r, r[5] + kMotionStepByte)) {
    case kStepMoving: {
        const u32 x = fen::Ld32(r, r[5] + kMotionX) + fen::Ld32(r, r[5] + kMotionVelocity);
        fen::St32(r, r[5] + kMotionX, x);
        if (static_cast<s32>(x) >= 0) {
            fen::St8(r, r[5] + kMotionStepByte, kStepArrived);
            fen::St32(r, r[5] + kMotionX, 0);
            fen::St32(r, r[5] + kMotionTimer, kRuleHold);
        }
        break;
    }
    case kStepArrived: {
        const u32 t = fen::Ld32(r, r[5] + kMotionTimer);
        fen::St32(r, r[5] + kMotionTimer, t - 1);
        if (t == 0) fen::St8(r, r[5] + kMotionStepByte, kStepLeaving);
        break;
    }
    case kStepLeaving: fen::St8(r, r[5] + kMotionStepByte, kStepIdle); break;
    default: break;
    }
    FEN_CYCLES(6);
    r[0] = fen::DivPow2(fen::Ld32(r, r[5] + kMotionOpacity), 8);
    r[1] = fen::Ld32(r, r[4] + kWorkFade);
    FEN_CALL(Fixed8Mul);
    if (r[6] != 0) {
        fen::St16(r, r[6] + kEntX, fen::DivPow2(fen::Ld32(r, r[5] + kMotionX), 8));
        fen::St8(r, r[6] + kEntOpacity, r[0]);
    }
    FEN_CYCLES(4);
    r[0] = r[4] + kMotionNumber;
    r[1] = fen::Ld32(r, r[4] + kWorkFade);
    r[2] = 0;
    FEN_CALL(CardMotionStep);
    FEN_CYCLES(4);
    if (static_cast<s32>(fen::DivPow2(fen::Ld32(r, r[4] + kMotionNumber + kMotionX), 8)) >= 128) {
        fen::St32(r, r[4] + kMotionNumber + kMotionVelocity, 0);
        fen::St32(r, r[4] + kMotionNumber + kMotionX, 128 << 8);
        r[0] = fen::Ld16(r, r[4] + kMotionNumber + kMotionIndex);
        FEN_CALL_NTH(Pool68Get, 2);
        if (r[0] != 0) fen::St16(r, r[0] + kEntX, 128);
    }
    FEN_CYCLES(5);
    fen::St32(r, r[4] + kMotionString + kMotionX, 0x10000 - fen::Ld32(r, r[4] + kMotionNumber + kMotionX));
    r[0] = fen::Ld16(r, r[4] + kMotionString + kMotionIndex);
    FEN_CALL_NTH(Pool68Get, 3);
    if (r[0] != 0) fen::St16(r, r[0] + kEntX, fen::DivPow2(fen::Ld32(r, r[4] + kMotionString + kMotionX), 8));
    FEN_CYCLES(5);
    const u32 step = fen::Ld32(r, r[4] + kWorkStep);
    r[0] = 1;
    switch (step) {
    case 0: r[0] = 0; break;
    case 16:
        fen::St8(r, r[4] + kMotionRule + kMotionStepByte, kStepMoving);
        fen::St32(r, r[4] + kWorkStep, 17);
        break;
    case 17:
        if (fen::Ld8(r, r[4] + kMotionRule + kMotionStepByte) == kStepIdle) {
            fen::St8(r, r[4] + kMotionNumber + kMotionStepByte, kStepMoving);
            fen::St8(r, r[4] + kMotionString + kMotionStepByte, kStepMoving);
            fen::St32(r, r[4] + kWorkStep, 18);
        }
        break;
    case 18:
        if (fen::Ld8(r, r[4] + kMotionNumber + kMotionStepByte) == kStepArrived) {
            fen::St32(r, r[4] + kWorkFrames, 60);
            fen::St32(r, r[4] + kWorkStep, 19);
        }
        break;
    case 19:
        if (static_cast<s32>(fen::DivPow2(fen::Ld32(r, r[4] + kMotionNumber + kMotionX), 8)) >= 128)
            fen::St32(r, r[4] + kWorkStep, 20);
        break;
    case 20: fen::St32(r, r[4] + kWorkStep, kStepDone); break;
    case kStepDone: r[0] = 2; break;
    default: break;
    }
    FEN_POP_RETURN(kR4ToR7);
}

// Builds the object scene: one large and nineteen small animated objects
// behind the card, and the scene effect.
FEN_FUNC(CardSceneStart) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= 16;
    FEN_CALL(CardSceneWorkStart);
    r[5] = fen::Ld32(r, kSceneSizePool);
    r[0] = r[5];
    r[1] = 0;
    FEN_CALL(MemAlloc);
    r[4] = r[0];
    fen::St32(r, CardState(r, kCardStatePool) + kStateScene, r[4]);
    r[1] = r[5];
    FEN_CALL(MemZero8);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld32(r, kSceneResTablePool));
    r[1] = fen::Ld32(r, kSceneNameAPool);
    r[2] = 0;
    FEN_CALL_NTH(Res56Load, 1);
    fen::St16(r, r[4] + kSceneResA, r[0]);
    r[0] = fen::Ld32(r, fen::Ld32(r, kSceneResTablePool));
    r[1] = fen::Ld32(r, kSceneNameBPool);
    r[2] = 0;
    FEN_CALL_NTH(Res56Load, 2);
    fen::St16(r, r[4] + kSceneResB, r[0]);
    FEN_CALL(TextCanvasExportPalette);

    // The large object.
    FEN_CYCLES(10);
    r[6] = r[4] + kSceneLarge;
    r[0] = r[6];
    FEN_CALL_NTH(AnimObjActivate, 1);
    r[0] = r[6];
    r[1] = fen::LdS16(r, r[4] + kSceneResA);
    r[2] = 0;
    FEN_CALL_NTH(AnimObjSetSequence, 1);
    for (u32 i = 0; i < 4; i++) fen::OutArg(r, i, i == 0 ? 1 : 0);
    r[0] = r[6];
    r[1] = 12;
    r[2] = 0;
    r[3] = 0x100;
    FEN_CALL_NTH(ObjRecSetup, 1);
    fen::St16(r, r[6] + kObjX, 208);
    fen::St16(r, r[6] + kObjY, 106);
    r[0] = r[6];
    r[1] = 0;
    FEN_CALL_NTH(ObjRecSetAttrBits, 1);

    // Seven objects of the first resource, each at its own phase.
    for (r[7] = 0; r[7] < 7; r[7]++) {
        FEN_CYCLES(14);
        r[6] = r[4] + kSceneSeven + kObjSize * r[7];
        r[8] = fen::Ld32(r, kSceneTable7Pool) + 12 * r[7];
        r[0] = r[6];
        FEN_CALL_NTH(AnimObjActivate, 2);
        r[0] = r[6];
        r[1] = fen::LdS16(r, r[4] + kSceneResA);
        r[2] = 0;
        FEN_CALL_NTH(AnimObjSetSequence, 2);
        FEN_CALL_NTH(Rand16Next, 1);
        fen::OutArg(r, 0, 1);
        fen::OutArg(r, 1, r[0] & 127);
        fen::OutArg(r, 2, 1);
        fen::OutArg(r, 3, 0);
        r[0] = r[6];
        r[1] = fen::Ld32(r, r[8]);
        r[2] = 0;
        r[3] = 0x100;
        FEN_CALL_NTH(ObjRecSetup, 2);
        fen::St16(r, r[6] + kObjX, fen::Ld32(r, r[8] + 4));
        fen::St16(r, r[6] + kObjY, fen::Ld32(r, r[8] + 8));
        r[0] = r[6];
        r[1] = 0;
        FEN_CALL_NTH(ObjRecSetAttrBits, 2);
    }

    // Twelve objects of the second resource; the second six keep the delays of the first.
    for (r[7] = 0; r[7] < 12; r[7]++) {
        FEN_CYCLES(16);
        r[6] = r[4] + kSceneTwelve + kObjSize * r[7];
        r[8] = fen::Ld32(r, kSceneTable12Pool) + 12 * r[7];
        r[0] = r[6];
        FEN_CALL_NTH(AnimObjActivate, 3);
        r[0] = r[6];
        r[1] = fen::LdS16(r, r[4] + kSceneResB);
        r[2] = 0;
        FEN_CALL_NTH(AnimObjSetSequence, 3);
        fen::St16(r, r[6] + kObjHalf38, 64);
        for (u32 i = 0; i < 4; i++) fen::OutArg(r, i, 0);
        r[0] = r[6];
        r[1] = fen::Ld32(r, r[8]);
        r[2] = 0;
        r[3] = 0;
        FEN_CALL_NTH(ObjRecSetup, 3);
        fen::St16(r, r[6] + kObjX, fen::Ld32(r, r[8] + 4));
        fen::St16(r, r[6] + kObjY, fen::Ld32(r, r[8] + 8));
        if (r[7] < 6) {
            FEN_CALL_NTH(Rand16Next, 2);
            fen::St32(r, r[4] + kSceneDelays + 4 * r[7], r[0] & 15);
            r[0] = r[6];
            r[1] = 1;
            FEN_CALL_NTH(ObjRecSetAttrBits, 3);
        } else {
            fen::St32(r, r[4] + kSceneDelays + 4 * r[7], fen::Ld32(r, r[4] + kSceneDelays + 4 * (r[7] - 6)));
            r[0] = r[6];
            r[1] = 0;
            FEN_CALL_NTH(ObjRecSetAttrBits, 4);
        }
    }
    FEN_CYCLES(6);
    r[0] = 2;
    FEN_CALL(BandFxOpen);
    FEN_CALL(BandFxMarkLoadPending);
    FEN_CALL(BandFxLoad);
    r[0] = kRuleHold;
    FEN_CALL(BandFxSetDelay);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4ToR8);
}

// The sliding card of the object scene: number line and string only.
FEN_FUNC(CardShowSliding) {
    constexpr u32 kBuffer = 8, kFrame = 8 + 256; // the renderer's fifth argument is at SP+0
    TEXT2_SLIDING_PREPARE();
    TEXT2_SLIDING_IMAGE(1, r[7], kMotionNumber, 0, 1, static_cast<u32>(-256), kNumberTop, 0x2000, false);
    TEXT2_SLIDING_IMAGE(2, r[8], kMotionString, kNumberImageBytes, 0, kScreenWidth / 2 + kScreenWidth, kStringTop,
                        0x8000, true);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kWorkFade, kFadeOne);
    fen::St32(r, r[4] + kWorkStep, 16);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR9);
}

// One frame of the object scene: 0 nothing to do or the effect still
// running, 1 running, 2 finished.
FEN_FUNC(CardSceneUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= 16;
    r[4] = CardWorkBlock(r);
    if (r[4] == 0) {
        r[0] = 0;
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4ToR8);
    }
    FEN_CALL(BandFxStep);
    FEN_CALL(BandFxIsRunning);
    if (r[0] != 0) {
        r[0] = 0;
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4ToR8);
    }
    FEN_CYCLES(6);
    r[5] = fen::Ld32(r, CardState(r, kCardStatePool) + kStateScene);
    r[0] = r[4] + kMotionNumber;
    r[1] = fen::Ld32(r, r[4] + kWorkFade);
    r[2] = 1;
    FEN_CALL_NTH(CardMotionStep, 1);
    r[0] = r[4] + kMotionString;
    r[1] = fen::Ld32(r, r[4] + kWorkFade);
    r[2] = 1;
    FEN_CALL_NTH(CardMotionStep, 2);
    FEN_CYCLES(5);
    switch (fen::Ld32(r, r[4] + kWorkStep)) {
    case 0:
        r[0] = 0;
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4ToR8);
    case 16:
        fen::St8(r, r[4] + kMotionNumber + kMotionStepByte, kStepMoving);
        fen::St8(r, r[4] + kMotionString + kMotionStepByte, kStepMoving);
        fen::St32(r, r[4] + kWorkStep, 17);
        break;
    case 17:
        if (fen::Ld32(r, r[4] + kMotionNumber + kMotionVelocity) == 0 ||
            fen::Ld32(r, r[4] + kMotionString + kMotionVelocity) == 0) {
            fen::St32(r, r[4] + kWorkStep, 18);
            fen::St32(r, r[4] + kWorkFrames, 20);
        }
        break;
    case 18: {
        const u32 frames = fen::Ld32(r, r[4] + kWorkFrames) - 1;
        fen::St32(r, r[4] + kWorkFrames, frames);
        if (frames == 0) fen::St32(r, r[4] + kWorkStep, 19);
        break;
    }
    case 19:
        r[0] = r[5] + kSceneLarge;
        FEN_CALL_NTH(ObjRecTick, 1);
        r[0] = r[5] + kSceneLarge;
        FEN_CALL_NTH(ObjRecIsRunning, 1);
        if (r[0] == 0) {
            fen::St32(r, r[4] + kWorkStep, 20);
            fen::St8(r, r[5] + kSceneLargeDone, 1);
        }
        break;
    case kStepDone:
        r[0] = 2;
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4ToR8);
    default: break;
    }
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[5] + kSceneLargeDone) != 0) {
        for (r[7] = 0; r[7] < 7; r[7]++) {
            FEN_CYCLES(4);
            r[0] = r[5] + kSceneSeven + kObjSize * r[7];
            FEN_CALL_NTH(ObjRecTick, 2);
        }
    }
    for (r[7] = 0; r[7] < 12; r[7]++) {
        FEN_CYCLES(7);
        r[6] = r[5] + kSceneTwelve + kObjSize * r[7];
        r[8] = r[5] + kSceneDelays + 4 * r[7];
        if (fen::Ld32(r, r[8]) != 0) {
            fen::St32(r, r[8], fen::Ld32(r, r[8]) - 1);
            continue;
        }
        r[0] = r[6];
        FEN_CALL_NTH(ObjRecIsRunning, 2);
        if (r[0] == 0 && fen::Ld16(r, r[6] + kObjNext) != 0) {
            FEN_CYCLES(10);
            r[0] = r[6];
            FEN_CALL(AnimObjSetBit15);
            fen::OutArg(r, 0, 0);
            fen::OutArg(r, 1, 0);
            fen::OutArg(r, 2, 1);
            fen::OutArg(r, 3, 0);
            r[0] = r[6];
            r[1] = (fen::Ld16(r, r[6] + kObjNext) + 1) & ~1u;
            r[2] = 0;
            r[3] = 0;
            FEN_CALL(ObjRecSetup);
        }
        r[0] = r[6];
        FEN_CALL_NTH(ObjRecTick, 3);
    }
    r[0] = 1;
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4ToR8);
}

// Ends the object scene: its resources, its block, the effect and the work block.
FEN_FUNC(CardSceneEnd) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, CardState(r, kCardStatePool) + kStateScene);
    if (r[4] != 0) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, fen::Ld32(r, kSceneEndResTablePool));
        r[1] = fen::LdS16(r, r[4] + kSceneResA);
        FEN_CALL_NTH(ObjRecVeneer1d72c, 1);
        r[0] = fen::Ld32(r, fen::Ld32(r, kSceneEndResTablePool));
        r[1] = fen::LdS16(r, r[4] + kSceneResB);
        FEN_CALL_NTH(ObjRecVeneer1d72c, 2);
        r[0] = r[4];
        FEN_CALL(MemFree);
        fen::St32(r, CardState(r, kCardStatePool) + kStateScene, 0);
        FEN_CALL_OVERLAY(Ov10CardSceneEndHook);
    }
    FEN_CALL(BandFxClose);
    FEN_CALL(CardSceneWorkEnd);
    FEN_POP_RETURN(kR4);
}

// The number line of a card: a text with up to three digits, or a fixed text.
FEN_FUNC(CardNumberText) {
    constexpr u32 kDigits = 0, kText = 64, kFrame = 128;
    FEN_CYCLES(9);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, r[2] != 0 ? 0x020176D4 : 0x020176D8);
    if (r[5] == kNoNumber) {
        FEN_CYCLES(4);
        r[0] = r[fen::SP] + kText;
        r[1] = kNoNumberText;
        FEN_CALL_NTH(TextCopyByIdVeneer, 1);
        r[0] = r[4];
        r[1] = fen::Ld32(r, 0x020176E0);
        r[2] = r[fen::SP] + kText;
        FEN_CALL_NTH(TextFormatVeneerA, 1);
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4ToR8);
    }
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = 100;
    FEN_CALL_NTH(HookDivU32, 1);
    r[7] = r[0] & 0xFF; // hundreds
    r[0] = r[5];
    r[1] = 10;
    FEN_CALL_NTH(HookDivU32, 2);
    r[8] = r[1]; // units
    r[1] = 10;
    FEN_CALL_NTH(HookDivU32, 3);
    FEN_CYCLES(10);
    u32 at = r[fen::SP] + kDigits;
    if (r[7] != 0) fen::St8(r, at++, '0' + r[7]);
    if (r[1] != 0 || r[7] != 0) fen::St8(r, at++, '0' + r[1]);
    fen::St8(r, at++, '0' + r[8]);
    fen::St8(r, at, 0);
    r[0] = r[fen::SP] + kText;
    r[1] = r[6];
    FEN_CALL_NTH(TextCopyByIdVeneer, 2);
    r[0] = r[4];
    r[1] = fen::Ld32(r, 0x020176DC);
    r[2] = r[fen::SP] + kText;
    r[3] = r[fen::SP] + kDigits;
    FEN_CALL_NTH(TextFormatVeneerA, 2);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR8);
}

// Formats like the C library's sprintf: r2, r3 and the stack words are one list.
FEN_FUNC(TextFormatVeneerA) {
    FEN_CYCLES(6);
    fen::Push(r, kR0ToR3);
    fen::Push(r, kR3 | kLr);
    r[2] = r[fen::SP] + 16;
    FEN_CALL(StrPrintFormatV);
    FEN_CYCLES(4);
    fen::Pop(r, kR3 | kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}
FEN_ALSO_AT(TextFormatVeneerA, 0x02017A40, kMainProgram, 0);

// One frame of a sliding record: the overlay's motion step moves it in, a zero
// fade lets it leave; position and opacity go to its pool entry.
FEN_FUNC(CardMotionStep) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[0] = fen::Ld16(r, r[4] + kMotionIndex);
    FEN_CALL(Pool68Get);
    r[6] = r[0];
    FEN_CYCLES(3);
    switch (fen::Ld8(r, r[4] + kMotionStepByte)) {
    case kStepMoving:
        FEN_CYCLES(6);
        fen::OutArg(r, 0, 0);
        r[0] = r[4] + kMotionVelocity;
        r[1] = fen::Ld32(r, r[4] + kMotionX);
        r[2] = fen::Ld32(r, r[4] + kMotionParam);
        r[3] = 0x80;
        FEN_CALL_OVERLAY(Ov10MotionStep);
        if (r[0] != 0) fen::St8(r, r[4] + kMotionStepByte, kStepArrived);
        break;
    case kStepArrived:
        if (r[5] == 0) fen::St8(r, r[4] + kMotionStepByte, kStepLeaving);
        break;
    case kStepLeaving:
        fen::St8(r, r[4] + kMotionStepByte, kStepDone);
        fen::St32(r, r[4] + kMotionVelocity, 0);
        break;
    default: r[fen::SP] += 8; FEN_POP_RETURN(kR4ToR6);
    }
    FEN_CYCLES(8);
    fen::St32(r, r[4] + kMotionX, fen::Ld32(r, r[4] + kMotionX) + fen::Ld32(r, r[4] + kMotionVelocity));
    r[0] = fen::DivPow2(fen::Ld32(r, r[4] + kMotionOpacity), 8);
    r[1] = r[5];
    FEN_CALL(Fixed8Mul);
    if (r[6] != 0) {
        fen::St16(r, r[6] + kEntX, fen::DivPow2(fen::Ld32(r, r[4] + kMotionX), 8));
        fen::St8(r, r[6] + kEntOpacity, r[0]);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR6);
}
