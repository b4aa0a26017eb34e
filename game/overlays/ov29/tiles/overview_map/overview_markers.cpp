// The leader's blinking marker over each overview layer that is on, while
// the map does not draw the leader as a glyph.
#include "game/overlays/ov29/tiles/tiles.h"

using namespace ov29;

namespace {
constexpr u32 kModeStatePool = 0x02339CB8, kOverviewRecordPool = 0x02339CBC, kBlinkPool = 0x02339CC0,
              kQueueWordPool = 0x02339CC4, kHeightMaskPool = 0x02339CC8, kLayerBKeyPool = 0x02339CCC,
              kLayerAValuePool = 0x02339CD0;
constexpr u32 kOrLeaderX = 0x02, kOrLeaderY = 0x04, kNoLeader = 100;
constexpr u32 kBlinkLayerA = 0x00, kBlinkCounter = 0x01, kBlinkHidden = 0x08;
constexpr u32 kDsLayerA = 0xE447, kDsLayerB = 0xE448;
constexpr u32 kLayerBQueue = 112, kGlobalByte2LayerB = 3;
constexpr u32 kLayerAMaskBias = 34, kLayerAKeyBias = 158;
constexpr u32 kH0 = 0, kH1 = 2, kH2 = 4, kH3 = 6;

u32 H(u32* r, u32 field) { return fen::Ld16(r, r[fen::SP] + field); }
void SetH(u32* r, u32 field, u32 v) { fen::St16(r, r[fen::SP] + field, v); }
} // namespace

// r0 nonzero leaves out layer A's marker.
FEN_FUNC(OverviewMarkerSprites) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    if (fen::Ld8(r, fen::Ld32(r, fen::Ld32(r, kModeStatePool)) + kMsDisplay1A249) != 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(8);
    r[5] = fen::Ld32(r, kOverviewRecordPool);
    if (static_cast<s32>(fen::LdS16(r, r[5] + kOrLeaderX)) >= static_cast<s32>(kNoLeader)) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[6] = fen::Ld32(r, kBlinkPool);
    const u32 counter = (fen::Ld8(r, r[6] + kBlinkCounter) + 1) & 0xFF;
    fen::St8(r, r[6] + kBlinkCounter, counter);
    if ((counter & kBlinkHidden) != 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(3);
    r[0] = r[fen::SP];
    r[1] = 8;
    FEN_CALL(MemZero8);
    FEN_CALL_NTH(GridGfxStatePtr, 1);
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[0] + kDsLayerB) != 0) {
        FEN_CALL(GlobalByte2Get);
        FEN_CYCLES(3);
        if (r[0] == kGlobalByte2LayerB) {
            FEN_CYCLES(16);
            const u32 x = fen::LdS16(r, r[5] + kOrLeaderX), y = fen::LdS16(r, r[5] + kOrLeaderY);
            SetH(r, kH2, 0x70 | 0xC000);
            SetH(r, kH1, (x * 4 + 16) & 0x1FF);
            SetH(r, kH0, 0);
            SetH(r, kH3, (H(r, kH3) & fen::Ld32(r, kHeightMaskPool)) | (y & 0x3FF) << 6);
            r[0] = fen::Ld32(r, fen::Ld32(r, kQueueWordPool)) + kLayerBQueue;
            r[1] = r[fen::SP];
            r[2] = fen::Ld32(r, kLayerBKeyPool);
            FEN_CALL_NTH(GfxOamEntryAdd, 1);
        }
    }
    FEN_CYCLES(3);
    if (r[4] != 0 || fen::Ld8(r, r[6] + kBlinkLayerA) == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CALL_NTH(GridGfxStatePtr, 2);
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[0] + kDsLayerA) != 0) {
        FEN_CALL(GlobalByte1Get);
        FEN_CYCLES(3);
        if (r[0] != 0) {
            FEN_CYCLES(20);
            const u32 x = fen::LdS16(r, r[5] + kOrLeaderX), y = fen::LdS16(r, r[5] + kOrLeaderY);
            const u32 v = fen::Ld32(r, kLayerAValuePool);
            SetH(r, kH2, ((H(r, kH2) & 0xFC00) | 0x1DD) & 0x0FFF);
            SetH(r, kH1, (H(r, kH1) & 0xFE00) | ((x * 4 + 8) & (v + kLayerAMaskBias)));
            SetH(r, kH0, (H(r, kH0) & ~0x2000u) | 0x2000);
            SetH(r, kH3, (H(r, kH3) & fen::Ld32(r, kHeightMaskPool)) | ((y << 6) & 0xFFFF));
            r[0] = fen::Ld32(r, fen::Ld32(r, kQueueWordPool));
            r[1] = r[fen::SP];
            r[2] = v - kLayerAKeyBias;
            FEN_CALL_NTH(GfxOamEntryAdd, 2);
        }
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
