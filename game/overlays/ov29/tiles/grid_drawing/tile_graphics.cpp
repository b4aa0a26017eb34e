// The grid's tile graphics: the block in ModeState with one 28 x 16 tile
// buffer per screen and the queue of changed tiles, the masked composition
// of one tile, and the per-frame upload of the whole buffers or of the
// queued tiles to video memory.
#include "game/overlays/ov29/tiles/tiles.h"

using namespace ov29;

namespace {
// GridGfxState fields.
constexpr u32 kGfxBufferBytes = 0x7000, kGfxQueue = 0xE1C0, kGfxQueueCount = 0xE440, kGfxEnabled = 0xE444,
              kGfxWholeRequest = 0xE445, kGfxWholeDone = 0xE446;
constexpr u32 kQueueEntryBytes = 16, kQeOffset = 0, kQeBuffer0 = 4, kQeFlag = 12;
constexpr u32 kTileWords = 16, kWholeSteps = 56, kWholeStepBytes = 512;
constexpr u32 kWholeDestinationsPool = 0x02339928, kQueuedDestinationsPool = 0x0233A544;
constexpr u32 kFirstScreenBytePool = 0x02339A20;
constexpr u32 kScreenMode0 = 0, kScreenMode3 = 3, kScreenMode12 = 12, kSecondScreenByte2 = 3;
} // namespace

// The tile-graphics block, or 0 while no ModeState is bound.
FEN_FUNC(GridGfxStatePtr) {
    FEN_CYCLES(5);
    r[0] = ModeState(r);
    if (r[0] != 0) r[0] += kMsGridDrawState;
    FEN_RETURN_LR();
}

// r0 GridGfxState, r1 buffer b: the whole buffer copied to its screen's tile
// area, 512 bytes a step; the request is cleared first, the queue untouched.
FEN_FUNC(UploadGridBufferWhole) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    fen::St8(r, r[0] + kGfxWholeRequest, 0);
    r[5] = r[0] + r[1] * kGfxBufferBytes;
    r[4] = fen::Ld32(r, fen::Ld32(r, kWholeDestinationsPool) + fen::Lsl(r[1], 2));
    for (r[6] = 0; r[6] < kWholeSteps; r[6]++) {
        FEN_CYCLES(6);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = kWholeStepBytes;
        FEN_CALL(MemCopy32);
        r[4] += kWholeStepBytes;
        r[5] += kWholeStepBytes;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Once a frame: the screens that show the grid get their whole buffers when
// a whole upload was asked for, else their queued tiles; the queue is then
// empty. Nothing happens while the upload is off or overlay 10 is busy.
FEN_FUNC(UploadGridGraphics) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    if (ModeState(r) == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CALL(ModeRecordWord4Get);
    FEN_CYCLES(6);
    r[5] = 0;
    if (fen::Ld8(r, fen::Ld32(r, kFirstScreenBytePool)) != 0 &&
        (r[0] == kScreenMode0 || r[0] == kScreenMode3 || r[0] == kScreenMode12))
        r[5] = 1;
    FEN_CALL(GlobalByte2Get);
    FEN_CYCLES(3);
    r[6] = r[0] == kSecondScreenByte2 ? 1 : 0;
    FEN_CALL(GridGfxStatePtr);
    FEN_CYCLES(3);
    r[4] = r[0];
    if (fen::Ld8(r, r[4] + kGfxEnabled) == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CALL_OVERLAY(Ov10PanelBusy);
    FEN_CYCLES(3);
    if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    if (fen::Ld8(r, r[4] + kGfxWholeRequest) != 0) {
        FEN_CYCLES(3);
        if (r[5] != 0) {
            r[0] = r[4];
            r[1] = 0;
            FEN_CALL_NTH(UploadGridBufferWhole, 1);
        }
        FEN_CYCLES(2);
        if (r[6] != 0) {
            r[0] = r[4];
            r[1] = 1;
            FEN_CALL_NTH(UploadGridBufferWhole, 2);
        }
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kGfxWholeDone, 1);
    } else {
        FEN_CYCLES(3);
        if (r[5] != 0) {
            r[0] = r[4];
            r[1] = 0;
            FEN_CALL_NTH(UploadQueuedTiles, 1);
        }
        FEN_CYCLES(2);
        if (r[6] != 0) {
            r[0] = r[4];
            r[1] = 1;
            FEN_CALL_NTH(UploadQueuedTiles, 2);
        }
    }
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kGfxQueueCount, 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// r0 the 64-byte tile, r1 16 pairs {mask, bits}: word i = (word i AND mask
// i) OR bits i.
FEN_FUNC(TileBlendMasked) {
    FEN_CYCLES(4);
    for (r[2] = 0; r[2] < kTileWords; r[2]++) {
        FEN_CYCLES(8);
        r[3] = fen::Ld32(r, r[0] + fen::Lsl(r[2], 2));
        r[12] = r[1] + fen::Lsl(r[2], 3);
        fen::St32(r, r[0] + fen::Lsl(r[2], 2), (r[3] & fen::Ld32(r, r[12])) | fen::Ld32(r, r[12] + 4));
    }
    FEN_RETURN_LR();
}

// r0 GridGfxState, r1 buffer b: every queued tile of buffer b copied to the
// same offset of its screen's tile area, its queued flag cleared; the count
// stays for the caller to reset.
FEN_FUNC(UploadQueuedTiles) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    for (r[6] = 0; static_cast<s32>(r[6]) < static_cast<s32>(fen::Ld32(r, r[4] + kGfxQueueCount)); r[6]++) {
        FEN_CYCLES(10);
        const u32 entry = r[4] + kGfxQueue + r[6] * kQueueEntryBytes;
        r[0] =
            fen::Ld32(r, fen::Ld32(r, kQueuedDestinationsPool) + fen::Lsl(r[5], 2)) + fen::Ld32(r, entry + kQeOffset);
        r[1] = fen::Ld32(r, entry + kQeBuffer0 + fen::Lsl(r[5], 2));
        for (r[2] = 0; r[2] < kTileWords; r[2]++) {
            FEN_CYCLES(4);
            fen::St32(r, r[0] + fen::Lsl(r[2], 2), fen::Ld32(r, r[1] + fen::Lsl(r[2], 2)));
        }
        FEN_CYCLES(3);
        fen::St8(r, fen::Ld32(r, entry + kQeFlag), 0);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
