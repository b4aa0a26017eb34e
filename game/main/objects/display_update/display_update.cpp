// The object record's display update: the current image entered piece by
// piece as sprites into one of the four display panels (with its cells and
// palette uploaded when the image changes), or, for polygon resources on the
// first four targets, its texture uploaded once and every piece submitted as
// a textured polygon into the draw slot pool.
#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "game/main/objects/layout.h"
#include "game/main/objects/units.h"
#include "runtime/kit.h"

using namespace objects;

namespace {
using fen::s32;

constexpr u32 kUnitTablePool = 0x0201C178;
constexpr u32 kRenderBlockPool = 0x0201CF48, kTargetTablePool = 0x0201CF4C, kModeTablePool = 0x0201CF50,
              kPanelBlockPool = 0x0201CF54, kNoCellPool = 0x0201CF58;
constexpr u32 kPanelSize = 112, kPanelUnitSelector = 12;
constexpr u32 kLastPolygonTarget = 3, kPaletteBanks = 16;

// The frame: five outgoing words, then the record built for the panel or the
// slot pool, the palette request, and the sprite path's mode, palette and
// extended flag, or the polygon path's level and piece counter.
constexpr u32 kStackFrame = 88, kOut = 20, kPalRequest = 60, kLocalA = 68, kLocalB = 72, kLocalC = 76;
// The sprite path keeps the running unit offset of the whole-image upload where
// the polygon path builds its palette request.
constexpr u32 kUnitOffset = kPalRequest;
// Sprite request (16 bytes).
constexpr u32 kReqX = 0, kReqY = 2, kReqBase = 4, kReq56 = 6, kReqPalette = 8, kReq66 = 10, kReqMode = 12,
              kReqExtended = 14, kReqFlag = 15;
// Sprite piece (10 bytes).
constexpr u32 kSpritePieceSize = 10, kSpriteCell = 0, kSpriteAttr1 = 6, kSpriteLast = 0x0800;
// Polygon piece (40 bytes) and the polygon record built from it.
constexpr u32 kPolyPieceSize = 40, kPieceBase = 0, kPieceX = 4, kPieceY = 6, kPieceValue8 = 8, kPieceCoords = 16,
              kPieceParam = 24, kPieceRgb = 26, kPieceLevel = 29, kPieceValue30 = 30, kPieceDepth = 32,
              kPieceLast = 34;
constexpr u32 kPolyKind = 0, kPolyDepth = 2, kPolyBase = 4, kPolyPalette = 8, kPolyCoords = 12, kPolyParam = 20,
              kPolyX = 22, kPolyY = 24, kPolyValues = 26, kPolyColour = 34, kPolyValue36 = 36, kPolyCounter = 38,
              kPolyLevel = 39;
constexpr u32 kPolyDepthBias = 57, kPieceCounterWrap = 63, kSlotKindSprite = 3;
// Palette request (8 bytes).
constexpr u32 kPalColours = 0, kPalCode = 4, kPalCount = 6;

inline u32 Flag(u32* r, u32 rec, u32 bit) { return (fen::Ld16(r, rec + kObjDisplay) & bit) != 0 ? 1 : 0; }
} // namespace

// A cell's byte size in the panel's allocation units, rounded up.
FEN_FUNC(ObjRecUnitsForSize) { return UnitsForSize(f, r, kUnitTablePool); }

// Shows the record's current image: uploads on a change, then submits every piece.
FEN_FUNC(ObjRecUpdate) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kStackFrame;
    r[4] = r[0];
    if ((fen::Ld16(r, r[4] + kObjState) & kStateLive) == 0) {
        r[fen::SP] += kStackFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(4);
    if (static_cast<s32>(fen::LdS16(r, r[4] + kObjImage)) < 0) {
        r[0] = r[4];
        FEN_CALL(ObjRecSubUpdate);
        FEN_CYCLES(4);
        // A record that died, or whose sequence had no frame to apply, shows nothing.
        if ((fen::Ld16(r, r[4] + kObjState) & kStateLive) == 0 ||
            static_cast<s32>(fen::LdS16(r, r[4] + kObjImage)) < 0) {
            r[fen::SP] += kStackFrame;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
    }
    FEN_CYCLES(8);
    if (fen::Ld16(r, r[4] + kObjShown) != fen::Ld16(r, r[4] + kObjImage)) {
        r[7] = 1;
        fen::St16(r, r[4] + kObjDisplay, fen::Ld16(r, r[4] + kObjDisplay) & ~kDisplayRedraw);
    } else {
        r[7] = Flag(r, r[4], kDisplayRedraw);
    }
    r[11] = fen::Ld32(r, kNoCellPool);
    r[9] = 0; // the polygon path is taken
    if (fen::Ld8(r, r[4] + kObjTarget) <= kLastPolygonTarget) {
        FEN_CYCLES(3);
        r[0] = fen::LdS16(r, r[4] + kObjResource);
        FEN_CALL(ResKindById);
        r[9] = r[0] == kKindPolygon ? 1 : 0;
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    FEN_CALL(ObjRecDataHeader);
    r[5] = fen::Ld32(r, r[0] + kDataAnim);
    r[8] = fen::Ld32(r, r[0] + kDataImage);
    r[6] = fen::Ld32(r, fen::Ld32(r, r[4] + kObjImages) + fen::Lsl(fen::LdS16(r, r[4] + kObjImage), 2));
    if (r[9] != 0) {
        FEN_CYCLES(6);
        r[10] = fen::Ld32(r, fen::Ld32(r, kRenderBlockPool));
        fen::St32(r, r[fen::SP] + kLocalA, 0); // level byte
        r[0] = fen::Ld32(r, r[5] + kAnimCycles);
        if (r[0] != 0) {
            FEN_CYCLES(8);
            r[12] = r[0] + fen::Ld16(r, r[4] + kObjSequence) * kCycleRowSize;
            fen::St32(r, r[fen::SP] + kLocalB, fen::Ld32(r, r[12] + kCycleList));
            r[0] = fen::Ld16(r, r[4] + kObjElapsed);
            r[1] = fen::Ld32(r, r[12] + kCycleLength);
            FEN_CALL_NTH(HookDivS32, 1);
            FEN_CYCLES(3);
            fen::St32(r, r[fen::SP] + kLocalA, fen::Ld8(r, fen::Ld32(r, r[fen::SP] + kLocalB) + r[1]));
        }
        if (r[8] != 0 && r[7] == 1 && (fen::Ld16(r, r[4] + kObjDisplay) & kDisplayUploaded) == 0) {
            FEN_CYCLES(24);
            r[9] = fen::Ld32(r, fen::Ld32(r, r[8] + kImageCells)); // cell 0: the texture
            r[0] = fen::LdS16(r, r[9] + kTextureWidth) * fen::LdS16(r, r[9] + kTextureHeight);
            u32 code;
            switch (fen::LdS16(r, r[8] + kImageFormat)) {
            case 2: r[0] = fen::DivPow2(r[0], 2), code = 2; break;
            case 0: r[0] = fen::DivPow2(r[0], 1), code = 0; break;
            case 3: code = 3; break;
            case 4: code = 4; break;
            default: code = 1; break;
            }
            fen::St32(r, r[fen::SP] + kLocalB, r[0]); // texture size
            r[1] = r[fen::SP] + kPalRequest;
            r[12] = fen::Ld32(r, r[8] + kImageData);
            fen::St32(r, r[1] + kPalColours, fen::Ld32(r, r[12] + kColourData));
            fen::St16(r, r[1] + kPalCode, code);
            fen::St16(r, r[1] + kPalCount, fen::Ld16(r, r[12] + kColourCount));
            r[0] = r[10] + kRenderStage;
            r[2] = fen::Ld8(r, r[4] + kObjBank);
            r[3] = fen::Ld8(r, r[4] + kObjPalette);
            FEN_CALL(ResPaletteLoad);
            FEN_CYCLES(6);
            r[0] = fen::Ld32(r, r[9] + kTextureData);
            r[1] = fen::Ld16(r, r[4] + kObjBase);
            r[2] = fen::Ld32(r, r[fen::SP] + kLocalB);
            r[3] = 0;
            FEN_CALL(ResTextureLoad);
            FEN_CYCLES(4);
            fen::St16(r, r[4] + kObjDisplay, fen::Ld16(r, r[4] + kObjDisplay) | kDisplayUploaded);
        }
        // Every piece, counted 0..62 on each call.
        fen::St32(r, r[fen::SP] + kLocalC, 0);
        for (;;) {
            FEN_CYCLES(60);
            r[9] = r[fen::SP] + kOut; // the polygon record
            const u32 x = fen::Ld16(r, r[4] + kObjX) + fen::Ld16(r, r[4] + kObjOffsetX);
            const u32 y = fen::Ld16(r, r[4] + kObjY) + fen::Ld16(r, r[4] + kObjOffsetY);
            fen::St16(r, r[9] + kPolyKind, kSlotKindSprite);
            fen::St16(r, r[9] + kPolyDepth, fen::Ld16(r, r[6] + kPieceDepth) + kPolyDepthBias);
            fen::St32(r, r[9] + kPolyBase, fen::Ld16(r, r[4] + kObjBase));
            r[0] = fen::Ld32(r, r[10] + kRenderPaletteBase) +
                   (fen::Ld8(r, r[4] + kObjBank) * 256 + fen::Ld8(r, r[4] + kObjPalette)) * 2;
            fen::St32(r, r[9] + kPolyPalette, fen::Ld32(r, r[6] + kPieceBase) + (r[0] & 0xFFFF));
            for (u32 k = 0; k < 8; k += 2)
                fen::St16(r, r[9] + kPolyCoords + k, fen::Ld16(r, r[6] + kPieceCoords + k));
            fen::St16(r, r[9] + kPolyParam, fen::Ld16(r, r[6] + kPieceParam));
            fen::St16(r, r[9] + kPolyX, fen::Ld16(r, r[6] + kPieceX) + x);
            fen::St16(r, r[9] + kPolyY, fen::Ld16(r, r[6] + kPieceY) + y);
            for (u32 k = 0; k < 8; k += 2)
                fen::St16(r, r[9] + kPolyValues + k, fen::Ld16(r, r[6] + kPieceValue8 + k));
            fen::St16(r, r[9] + kPolyValue36, fen::Ld16(r, r[6] + kPieceValue30));
            fen::St8(r, r[9] + kPolyCounter, fen::Ld32(r, r[fen::SP] + kLocalC));
            r[0] = fen::Lsr(fen::Ld8(r, r[6] + kPieceLevel), 3) & 31;
            if (fen::Ld32(r, r[5] + kAnimCycles) != 0) r[0] = fen::Lsr(fen::Ld32(r, r[fen::SP] + kLocalA), 3) & 31;
            fen::St8(r, r[9] + kPolyLevel, r[0]);
            r[0] = r[9] + kPolyColour;
            r[1] = r[6] + kPieceRgb;
            FEN_CALL(ColorRgb8To15);
            FEN_CYCLES(5);
            r[0] = fen::Ld32(r, r[fen::SP] + kLocalC) + 1;
            r[1] = kPieceCounterWrap;
            FEN_CALL_NTH(HookDivS32, 2);
            FEN_CYCLES(4);
            fen::St32(r, r[fen::SP] + kLocalC, r[1]);
            if ((fen::Ld16(r, r[4] + kObjDisplay) & kDisplayNoSubmit) == 0) {
                r[0] = r[fen::SP] + kOut;
                FEN_CALL(ItcmSlotCopyKind3);
            }
            FEN_CYCLES(4);
            if (fen::Ld8(r, r[6] + kPieceLast) != 0) break;
            r[6] += kPolyPieceSize;
        }
        r[0] = 1; // placed
    } else {
        // Sprite path: the panel of the target, the mode of the format.
        FEN_CYCLES(20);
        r[5] =
            fen::Ld32(r, fen::Ld32(r, kPanelBlockPool)) +
            fen::Ld32(r, fen::Ld32(r, kTargetTablePool) + fen::Lsl(fen::Ld8(r, r[4] + kObjTarget), 2)) * kPanelSize;
        r[0] = fen::Ld16(r, fen::Ld32(r, kModeTablePool) + fen::Lsl(fen::Ld16(r, r[4] + kObjFormat), 1));
        r[1] = fen::Ld8(r, r[4] + kObjPalette);
        r[2] = 0;
        if (r[0] == 0 && r[1] >= kPaletteBanks) r[0] = 1, r[2] = 1, r[1] -= kPaletteBanks;
        fen::St32(r, r[fen::SP] + kLocalA, r[0]);
        fen::St32(r, r[fen::SP] + kLocalB, r[1]);
        fen::St32(r, r[fen::SP] + kLocalC, r[2]);
        r[10] = (fen::Ld16(r, r[4] + kObjDisplay) & kDisplayOverride) != 0 ? r[4] + kObjOverride : 0;
        if (r[8] != 0 && r[7] == 1 && (fen::Ld16(r, r[8] + kImageFlags) & kImageUploadAll) != 0 &&
            (fen::Ld16(r, r[4] + kObjDisplay) & kDisplayUploaded) == 0) {
            if ((fen::Ld16(r, r[4] + kObjDisplay) & kDisplayNoCells) == 0) {
                FEN_CYCLES(4);
                fen::St32(r, r[fen::SP] + kUnitOffset, fen::Ld16(r, r[4] + kObjBase));
                for (r[9] = 0; static_cast<s32>(r[9]) < static_cast<s32>(fen::Ld16(r, r[8] + kImageCellCount));
                     r[9] += 1) {
                    FEN_CYCLES(12);
                    fen::OutArg(r, 0, fen::Ld8(r, r[4] + kObjPalette));
                    r[0] = r[5];
                    r[1] = fen::Ld32(r, fen::Ld32(r, r[4] + kObjCells) + fen::Lsl(r[9], 2));
                    r[2] = fen::Ld32(r, r[fen::SP] + kUnitOffset);
                    r[3] = fen::Ld32(r, r[4] + kObjImageData);
                    FEN_CALL(GfxPanelQueueTiles);
                    FEN_CYCLES(6);
                    r[0] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, r[4] + kObjCells) + fen::Lsl(r[9], 2)) + kCellSize);
                    r[2] = fen::Ld16(r, r[5] + kPanelUnitSelector);
                    FEN_CALL(ObjRecUnitsForSize);
                    FEN_CYCLES(3);
                    fen::St32(r, r[fen::SP] + kUnitOffset, (fen::Ld32(r, r[fen::SP] + kUnitOffset) + r[0]) & 0xFFFF);
                }
            }
            FEN_CYCLES(3);
            if ((fen::Ld16(r, r[4] + kObjDisplay) & kDisplayNoPalette) == 0) {
                FEN_CYCLES(4);
                r[0] = r[5];
                r[1] = fen::Ld32(r, r[4] + kObjImageData);
                r[2] = fen::Ld8(r, r[4] + kObjPalette);
                FEN_CALL(GfxBlockLoadPalette);
            }
            FEN_CYCLES(8);
            fen::St16(r, r[4] + kObjDisplay, fen::Ld16(r, r[4] + kObjDisplay) | kDisplayUploaded);
            fen::St8(r, r[4] + kObjPaletteLoaded, fen::Ld8(r, r[4] + kObjPalette));
            fen::St16(r, r[4] + kObjPendingCell, r[11]);
        }
        r[9] = 0; // a piece the panel refused
        for (;;) {
            FEN_CYCLES(30);
            fen::St16(r, r[4] + kObjPendingCell,
                      r[7] == 1 && static_cast<s32>(fen::LdS16(r, r[6] + kSpriteCell)) >= 0
                          ? fen::Ld16(r, r[6] + kSpriteCell)
                          : r[11]);
            r[3] = r[fen::SP] + kOut; // the sprite request
            fen::St16(r, r[3] + kReqX, fen::Ld16(r, r[4] + kObjX) + fen::Ld16(r, r[4] + kObjOffsetX));
            fen::St16(r, r[3] + kReqY, fen::Ld16(r, r[4] + kObjY) + fen::Ld16(r, r[4] + kObjOffsetY));
            fen::St16(r, r[3] + kReqBase, fen::Ld16(r, r[4] + kObjBase));
            fen::St16(r, r[3] + kReq56, fen::Ld16(r, r[4] + kObjRequest56));
            fen::St16(r, r[3] + kReqPalette, fen::Ld32(r, r[fen::SP] + kLocalB));
            fen::St16(r, r[3] + kReq66, fen::Ld8(r, r[4] + kObjRequest66));
            fen::St16(r, r[3] + kReqMode, fen::Ld32(r, r[fen::SP] + kLocalA));
            fen::St8(r, r[3] + kReqExtended, fen::Ld32(r, r[fen::SP] + kLocalC));
            fen::St8(r, r[3] + kReqFlag, Flag(r, r[4], kDisplayRequestFlag));
            u32 accepted = 0;
            if ((fen::Ld16(r, r[4] + kObjDisplay) & kDisplayNoSubmit) == 0) {
                FEN_CYCLES(5);
                r[0] = r[5];
                r[1] = r[6];
                r[2] = r[fen::SP] + kOut;
                r[3] = r[10];
                FEN_CALL(GfxCellDraw);
                FEN_CYCLES(3);
                if (r[0] == 0)
                    accepted = 1;
                else
                    r[9] = 1;
            }
            FEN_CYCLES(10);
            if (fen::Ld16(r, r[4] + kObjDisplay) & kDisplayAlwaysPlaced) accepted = 1;
            if (accepted && r[8] != 0 && (fen::Ld16(r, r[8] + kImageFlags) & kImageUploadAll) == 0 &&
                fen::Ld16(r, r[4] + kObjPendingCell) != r[11]) {
                FEN_CYCLES(20);
                u32 skip = 1;
                if (fen::Ld8(r, r[4] + kObjPalette) != fen::Ld8(r, r[4] + kObjPaletteLoaded)) {
                    skip = Flag(r, r[4], kDisplayNoPalette);
                    fen::St8(r, r[4] + kObjPaletteLoaded, fen::Ld8(r, r[4] + kObjPalette));
                }
                fen::OutArg(r, 0, fen::Ld32(r, r[4] + kObjImageData));
                fen::OutArg(r, 1, fen::Ld8(r, r[4] + kObjPalette));
                fen::OutArg(r, 2, 0);
                fen::OutArg(r, 3, Flag(r, r[4], kDisplayNoCells));
                fen::OutArg(r, 4, skip);
                r[0] = r[5];
                r[1] = r[6];
                r[2] = fen::Ld16(r, r[4] + kObjBase);
                r[3] =
                    fen::Ld32(r, fen::Ld32(r, r[4] + kObjCells) + fen::Lsl(fen::Ld16(r, r[4] + kObjPendingCell), 2));
                FEN_CALL(GfxCellPrepare);
                FEN_CYCLES(2);
                fen::St16(r, r[4] + kObjPendingCell, r[11]);
            }
            FEN_CYCLES(4);
            if (fen::Ld16(r, r[6] + kSpriteAttr1) & kSpriteLast) break;
            r[6] += kSpritePieceSize;
        }
        r[0] = r[9] == 0 || Flag(r, r[4], kDisplayAlwaysPlaced) ? 1 : 0;
    }
    FEN_CYCLES(10);
    r[1] = fen::Ld16(r, r[4] + kObjDisplay);
    if (r[0] == 1)
        r[1] &= ~kDisplayRedraw;
    else if (r[7] == 1)
        r[1] |= kDisplayRedraw;
    fen::St16(r, r[4] + kObjDisplay, r[1]);
    fen::St16(r, r[4] + kObjShown, fen::Ld16(r, r[4] + kObjImage));
    fen::St16(r, r[4] + kObjState, fen::Ld16(r, r[4] + kObjState) & ~kStateFrameChanged);
    r[fen::SP] += kStackFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
