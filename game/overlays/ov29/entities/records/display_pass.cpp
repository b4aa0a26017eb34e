// The entity step of the grid mode's display pass: every actor's display
// object brought in line with its animation, the party's extra display
// step, the kind-3 objects' tile graphics; or, in the single-view form, only
// the followed actor animated and the others' status records refreshed.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// The frame: KeyedRecordUpdate's stacked byte, then the status mask.
constexpr u32 kFrameBytes = 0x10, kMaskLow = 8, kMaskHigh = 12;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9;
} // namespace

// Once per display pass.
FEN_FUNC(UpdateEntityDisplays) {
    FEN_CYCLES(6);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kFrameBytes;
    r[9] = ModeState(r);
    r[8] = fen::Ld8(r, r[9] + kMsRestoreByte1A245);
    if (fen::Ld8(r, r[9] + kMsDisplay1A23E) != 0) {
        for (r[4] = 0; r[4] < kThirdListSlots; r[4]++) {
            FEN_CYCLES(6);
            r[5] = fen::Ld32(r, ModeState(r) + kMsThirdListPtrs + 4 * r[4]);
            r[0] = r[5];
            FEN_CALL_NTH(EntityExists, 1);
            FEN_CYCLES(2);
            if (r[0] == 0) continue;
            FEN_CYCLES(4);
            r[0] = r[5];
            if (r[5] == fen::Ld32(r, ModeState(r) + kMsFollowed)) {
                FEN_CALL_NTH(UpdateEntityDisplay, 1);
                continue;
            }
            FEN_CALL(StepEntityLift);
            FEN_CYCLES(2);
            r[0] = fen::Sp(r, kMaskLow);
            r[1] = r[5];
            FEN_CALL(GetStatusMask);
            FEN_CYCLES(8);
            r[6] = fen::Ld32(r, r[5] + kEntData);
            fen::OutArg(r, 0, 0);
            r[0] = fen::Ld32(r, r[6] + kDataRecordKey);
            r[1] = fen::LdS16(r, r[6] + kDataKindId);
            r[2] = fen::Ld32(r, fen::Sp(r, kMaskLow));
            r[3] = fen::Ld32(r, fen::Sp(r, kMaskHigh));
            FEN_CALL(IconElementSetMask);
        }
        FEN_CYCLES(2);
        r[fen::SP] += kFrameBytes;
        FEN_POP_RETURN(kSaved);
    }
    r[7] = 0;
    for (r[4] = 0; r[4] < kPartySlots; r[4]++) {
        FEN_CYCLES(6);
        r[5] = fen::Ld32(r, ModeState(r) + kMsEntityPtrTable + 4 * r[4]);
        r[0] = r[5];
        FEN_CALL_NTH(EntityExists, 2);
        FEN_CYCLES(3);
        if (r[0] == 0 || fen::Ld32(r, r[5] + kEntKind) != kKindActor) continue;
        r[0] = r[5];
        FEN_CALL_NTH(UpdateEntityDisplay, 2);
        FEN_CYCLES(4);
        if (fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataNoExtraStep) != 0) continue;
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = r[7];
        r[2] = r[4];
        FEN_CALL(PartyActorDisplayStep);
        FEN_CYCLES(2);
        r[7] = fen::Sext16(r[7] + 1);
    }
    for (r[4] = 0; r[4] < kSecondListSlots; r[4]++) {
        FEN_CYCLES(6);
        r[5] = fen::Ld32(r, ModeState(r) + kMsSecondListPtrs + 4 * r[4]);
        r[0] = r[5];
        FEN_CALL_NTH(EntityExists, 3);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[5];
        FEN_CALL_NTH(UpdateEntityDisplay, 3);
    }
    for (r[4] = 0; static_cast<s32>(r[4]) < static_cast<s32>(fen::LdS16(r, r[9] + kMsKind3Count)); r[4]++) {
        FEN_CYCLES(8);
        fen::OutArg(r, 0, 0);
        r[0] = fen::Ld32(r, r[9] + kMsPoolTableA + 4 * r[4]);
        r[1] = r[8];
        r[2] = 1;
        r[3] = 255;
        FEN_CALL(TileGraphicsQueue);
    }
    FEN_CYCLES(2);
    if (r[8] != 0) FEN_CALL(DrawTileObjectMarkers);
    FEN_CYCLES(2);
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kSaved);
}
