// Turning an entity in place by the player's input: the loop that reads the
// direction keys or a touched tile (with the direction markers while R is
// held), its two entries with and without a definition instance, and the box
// around an entity's display point that the command loop hit-tests.
#include "game/main/base/input/keys.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
using namespace keys;
constexpr u32 kFacingInputPool = 0x022F3E90, kWindowArgPool = 0x022F3E94, kPointFlagsPool = 0x022F3E98,
              kPadPool = 0x022F3E9C;
// The facing-input record (the command loop's LeaderInputState).
constexpr u32 kFiDiagonal = 1, kFiFrames = 4;
constexpr u32 kPadHeld = 0, kPadPressed = 2;
constexpr u32 kPointTaken = 0x42;
constexpr u32 kWaitTag = 98, kPointSelector = 100, kCancelSound = 1;
constexpr u32 kOfferTestId = 0, kOfferIdNotOffered = 128, kOfferIdLow = 4;
constexpr u32 kDefaultInstanceId = 352;
constexpr u32 kBoxHalf = 12, kDisplayPoint = 3;
constexpr u32 kObjPointX = 0x48, kObjPointY = 0x4A;
constexpr u32 kDefInstBytes = 8;

// The D-pad pattern's direction, -1 for none.
inline u32 DpadDirection(u32 keys) {
    switch (keys) {
    case 0x50: return 3;
    case 0x60: return 5;
    case 0x90: return 1;
    case 0xA0: return 7;
    case 0x40: return 4;
    case 0x80: return 0;
    case 0x10: return 2;
    case 0x20: return 6;
    default: return ~0u;
    }
}
inline bool Offered(u32 high, u32 low, u32 id) {
    switch (high) {
    case 0x00:
    case 0x10:
    case 0x40:
    case 0x50:
    case 0x80:
    case 0x90: return true;
    default: return low == kOfferIdLow && static_cast<s32>(id) != static_cast<s32>(kOfferIdNotOffered);
    }
}

// Frame of LeaderFacingInput: the tile pair PointTargetDirection fills.
constexpr u32 kPair = 0x00, kFacingFrameBytes = 0x10;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;
} // namespace

// The 24 x 24 box around display point 3 of entity r0's object, to r1:
// top, bottom, left, right.
FEN_FUNC(ObjectPointBox) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[1];
    r[6] = fen::LdS16(r, r[0] + kObjPointX);
    r[7] = fen::LdS16(r, r[0] + kObjPointY);
    r[1] = r[0] + kEntObject;
    r[0] = r[fen::SP];
    r[2] = kDisplayPoint;
    FEN_CALL(ObjRecFn1cf90);
    FEN_CYCLES(10);
    r[0] = fen::LdS16(r, r[fen::SP]) + r[6];
    r[1] = fen::LdS16(r, r[fen::SP] + 2) + r[7];
    fen::St32(r, r[4] + 8, r[0] - kBoxHalf);
    fen::St32(r, r[4] + 0, r[1] - kBoxHalf);
    fen::St32(r, r[4] + 12, r[0] + kBoxHalf);
    fen::St32(r, r[4] + 4, r[1] + kBoxHalf);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The facing input for entity r0 with no instance; 0 for no entity.
FEN_FUNC(EntityActionNoInst) {
    FEN_CYCLES(3);
    if (r[0] == 0) FEN_RETURN_LR();
    r[1] = fen::Ld32(r, r[0] + kEntData);
    r[2] = 0;
    FEN_TAIL(LeaderFacingInput);
}

// The facing input for entity r0 with a copy of instance r1, or with one made
// for definition 352; 0 for no entity.
FEN_FUNC(EntityActionWithInst) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kDefInstBytes;
    r[4] = r[0];
    if (r[4] == 0) {
        r[0] = 0;
        r[fen::SP] += kDefInstBytes;
        FEN_POP_RETURN(kR4 | kR5);
    }
    if (r[1] != 0) {
        FEN_CYCLES(8);
        for (u32 i = 0; i < kDefInstBytes; i += 2) fen::St16(r, r[fen::SP] + i, fen::Ld16(r, r[1] + i));
    } else {
        FEN_CYCLES(3);
        r[0] = r[fen::SP];
        r[1] = kDefaultInstanceId;
        FEN_CALL(DefInstInit);
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = fen::Ld32(r, r[4] + kEntData);
    r[2] = r[fen::SP];
    FEN_CALL(LeaderFacingInput);
    FEN_CYCLES(2);
    r[fen::SP] += kDefInstBytes;
    FEN_POP_RETURN(kR4 | kR5);
}

// Lets the player turn entity r0 (data r1) in place; 1 with a new facing
// (or when offer record r2 does not offer the input), 0 on cancel.
FEN_FUNC(LeaderFacingInput) {
    FEN_CYCLES(6);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kFacingFrameBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[11] = fen::Ld8(r, r[4] + kEntFacingRequest); // restored on cancel
    FEN_CALL(GlobalByte8Get);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += kFacingFrameBytes;
        FEN_POP_RETURN(kSaved);
    }
    if (r[6] != 0) {
        r[0] = r[4];
        r[1] = r[6];
        r[2] = kOfferTestId;
        FEN_CALL_NTH(DefInstTargetCode, 1);
        FEN_CYCLES(3);
        r[7] = r[0] & 0xF0;
        r[0] = r[4];
        r[1] = r[6];
        r[2] = kOfferTestId;
        FEN_CALL_NTH(DefInstTargetCode, 2);
        FEN_CYCLES(4);
        if (!Offered(r[7], r[0] & 0xF, fen::LdS16(r, r[6] + 4))) {
            r[0] = 1;
            r[fen::SP] += kFacingFrameBytes;
            FEN_POP_RETURN(kSaved);
        }
    }
    FEN_CALL(ResetLeaderFlags);
    FEN_CYCLES(5);
    r[7] = fen::Ld32(r, kFacingInputPool);
    fen::St8(r, r[7] + kFiDiagonal, 0);
    fen::St16(r, r[7] + kFiFrames, 0);
    r[0] = 1;
    FEN_CALL_NTH(SetSecondByteC8A, 1);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL(ResetMessageRows);
    FEN_CYCLES(1);
    r[0] = fen::Ld32(r, kWindowArgPool);
    FEN_CALL(CaptionWindowOpen);
    FEN_CALL_NTH(HoldCountersSet, 1);
    FEN_CYCLES(2);
    r[8] = 0;  // cancel
    r[9] = 0;  // confirm
    r[10] = 0; // point taken
    for (;;) {
        FEN_CYCLES(2);
        r[0] = kWaitTag;
        FEN_CALL_NTH(ModeWaitFrame, 1);
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[7] + kFiDiagonal) != 0) {
            r[0] = r[4];
            FEN_CALL(LeaderDirectionMarkers);
            FEN_CYCLES(3);
            fen::St16(r, r[7] + kFiFrames, fen::Ld16(r, r[7] + kFiFrames) + 1);
        }
        FEN_CYCLES(4);
        if ((fen::Ld16(r, fen::Ld32(r, kPointFlagsPool)) & kPointTaken) == kPointTaken) {
            r[0] = r[4];
            r[1] = fen::Sp(r, kPair);
            r[2] = kPointSelector;
            r[3] = 0;
            FEN_CALL(PointTargetDirection);
            FEN_CYCLES(5);
            if (fen::Ld16(r, fen::Sp(r, kPair)) == fen::Ld16(r, r[4] + kEntTileX) &&
                fen::Ld16(r, fen::Sp(r, kPair + 2)) == fen::Ld16(r, r[4] + kEntTileY)) {
                r[8] = 1;
            } else {
                r[10] = 1;
                r[6] = r[0];
            }
            break;
        }
        FEN_CYCLES(6);
        r[1] = fen::Ld32(r, kPadPool);
        r[2] = fen::Ld16(r, r[1] + kPadHeld);
        r[3] = fen::Ld16(r, r[1] + kPadPressed);
        if (r[2] & kKeyR) {
            fen::St8(r, r[7] + kFiDiagonal, 1);
            r[0] = r[2] & kKeyDirections;
        } else {
            fen::St8(r, r[7] + kFiDiagonal, 0);
            fen::St16(r, r[7] + kFiFrames, 0);
            r[0] = r[2] & kKeyDirections & r[3];
        }
        FEN_CYCLES(4);
        r[6] = DpadDirection(r[0]);
        if (static_cast<s32>(r[6]) >= 0 && (r[6] & 1) == (fen::Ld8(r, r[7] + kFiDiagonal) != 0 ? 1u : 0u)) break;
        FEN_CYCLES(3);
        if (r[3] & kKeyB) {
            r[8] = 1;
            break;
        }
        if (r[3] & kKeyA) {
            r[9] = 1;
            break;
        }
    }
    FEN_CALL(CaptionWindowClose);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = kWaitTag;
        FEN_CALL_NTH(ModeWaitFrame, 2);
        r[0] = kWaitTag;
        FEN_CALL_NTH(ModeWaitFrame, 3);
    }
    FEN_CYCLES(2);
    if (r[8] != 0) {
        fen::St8(r, r[5] + kDataDirection, r[11]);
        r[0] = kCancelSound;
        FEN_CALL(SndPlayFromIdTable);
        r[9] = 0; // result
    } else {
        FEN_CYCLES(6);
        if (r[10] == 0 && (r[6] == ~0u || r[9] != 0)) r[6] = fen::Ld8(r, r[5] + kDataDirection);
        fen::St8(r, r[5] + kDataDirection, r[6] & 7);
        r[0] = r[4];
        r[1] = r[6] & 7;
        FEN_CALL(PickEntityAnimation);
        FEN_CYCLES(3);
        r[1] = r[0];
        r[0] = r[4];
        r[2] = r[6];
        FEN_CALL(SetEntityAnimDirect);
        FEN_CYCLES(1);
        r[0] = kWaitTag;
        FEN_CALL_NTH(ModeWaitFrame, 4);
        r[9] = 1;
    }
    FEN_CYCLES(5);
    fen::St8(r, r[7] + kFiDiagonal, 0);
    fen::St16(r, r[7] + kFiFrames, 0);
    r[0] = 0;
    FEN_CALL_NTH(SetSecondByteC8A, 2);
    FEN_CALL_NTH(HoldCountersSet, 2);
    FEN_CALL(TouchReset);
    FEN_CYCLES(2);
    r[0] = r[9];
    r[fen::SP] += kFacingFrameBytes;
    FEN_POP_RETURN(kSaved);
}
