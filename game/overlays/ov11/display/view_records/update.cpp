// The per-frame update of the two view records: the target from a followed
// actor, the focus object or view 0, the motion toward it (snap, chase,
// glides), the shake, and the clamped scroll origin.
#include "game/overlays/ov11/display/view_records/view_layout.h"

using namespace ov11view;

namespace {
constexpr u32 kTablePool = 0x022EB844;
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kShakeFixed = 1, kShakeRandom = 2, kShakeFixedFrames = 4;
// The display reference sits half a pixel left of and 11.5 pixels above the
// centre; the origin is half a screen up and left of it.
constexpr u32 kRefX = 0x80, kRefY = 0xB80, kHalfScreenX = 0x8000, kHalfScreenY = 0x6000;
// Stack frame: the glide's stack argument at +0, a pair at +8.
constexpr u32 kPair = 8;

bool Less(u32 a, u32 b) { return static_cast<s32>(a) < static_cast<s32>(b); }
} // namespace

// Updates view 0, then view 1.
FEN_FUNC(Ov11Record84Update) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 0x10;
    r[6] = fen::Ld32(r, kTablePool);
    for (r[4] = 0; r[4] < 2; r[4]++) {
        FEN_CYCLES(8);
        r[5] = r[6] + r[4] * kViewSize;
        // The target.
        r[0] = fen::Ld32(r, r[5] + kVTargetMode);
        if (r[0] == kShareView0) {
            FEN_CYCLES(4);
            if (r[4] != 1) {
                fen::St32(r, r[5] + kVTargetMode, 1);
            } else if (fen::Ld8(r, r[6] + kVOriginValid) != 0) {
                FEN_CYCLES(8);
                fen::St32(r, r[5] + kVOriginX, fen::Ld32(r, r[6] + kVOriginX));
                fen::St32(r, r[5] + kVOriginY, fen::Ld32(r, r[6] + kVOriginY));
                fen::St8(r, r[5] + kVOriginValid, 1);
                continue;
            }
        } else if (r[0] == kFollowKind1 || r[0] == kFollowKind2 || r[0] == kFollowKind3) {
            FEN_CYCLES(5);
            r[1] = r[5] + kVTargetX;
            const u32 mode = r[0];
            r[0] = fen::LdS16(r, r[5] + kVSlot);
            if (mode == kFollowKind1)
                FEN_CALL(EntityKind1Centre);
            else if (mode == kFollowKind2)
                FEN_CALL(EntityKind2Centre);
            else
                FEN_CALL(EntityKind3Centre);
            FEN_CYCLES(3);
            if (r[0] == kNone) fen::St32(r, r[5] + kVTargetMode, 1);
        } else if (r[0] == kFollowFocus) {
            FEN_CYCLES(3);
            r[0] = r[5] + kVTargetX;
            FEN_CALL(TaskGroup3ViewPosGet);
            FEN_CYCLES(2);
            if (r[0] == 0) fen::St32(r, r[5] + kVTargetMode, 1);
        }
        // The motion.
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[5] + kVMotion);
        if (r[0] == kChase) {
            FEN_CYCLES(10);
            fen::St32(r, r[fen::SP] + kPair, fen::Ld32(r, r[5] + kVTargetX) - fen::Ld32(r, r[5] + kVCentreX));
            fen::St32(r, r[fen::SP] + kPair + 4, fen::Ld32(r, r[5] + kVTargetY) - fen::Ld32(r, r[5] + kVCentreY));
            r[0] = r[fen::SP] + kPair;
            r[1] = fen::Ld32(r, r[5] + kVSpeed);
            FEN_CALL(Vec2Clamp);
            FEN_CYCLES(8);
            r[0] = fen::Ld32(r, r[fen::SP] + kPair);
            r[1] = fen::Ld32(r, r[fen::SP] + kPair + 4);
            if (r[0] == 0 && r[1] == 0) {
                fen::St32(r, r[5] + kVMotion, kSnap);
            } else {
                fen::St32(r, r[5] + kVCentreX, fen::Ld32(r, r[5] + kVCentreX) + r[0]);
                fen::St32(r, r[5] + kVCentreY, fen::Ld32(r, r[5] + kVCentreY) + r[1]);
            }
        } else if (r[0] == kGlideBySpeed || r[0] == kGlideFrames || r[0] == kGliding) {
            if (r[0] == kGlideBySpeed) {
                FEN_CYCLES(10);
                fen::St32(r, r[fen::SP] + kPair, fen::Ld32(r, r[5] + kVTargetX) - fen::Ld32(r, r[5] + kVCentreX));
                fen::St32(r, r[fen::SP] + kPair + 4, fen::Ld32(r, r[5] + kVTargetY) - fen::Ld32(r, r[5] + kVCentreY));
                r[0] = r[fen::SP] + kPair;
                FEN_CALL(Vec2LengthF);
                FEN_CYCLES(2);
                r[7] = r[0];
                r[0] = fen::Ld32(r, r[5] + kVSpeed);
                FEN_CALL(FloatFromInt);
                FEN_CYCLES(2);
                r[1] = r[0];
                r[0] = r[7];
                FEN_CALL(FloatDivide);
                FEN_CALL(FloatToInt);
                FEN_CYCLES(3);
                fen::St32(r, r[5] + kVFramesLeft, Less(r[0], 1) ? 1 : r[0]);
                r[0] = kGlideFrames;
            }
            if (r[0] == kGlideFrames) {
                FEN_CYCLES(8);
                fen::St32(r, r[5] + kVStartX, fen::Ld32(r, r[5] + kVCentreX));
                fen::St32(r, r[5] + kVStartY, fen::Ld32(r, r[5] + kVCentreY));
                fen::St32(r, r[5] + kVFramesDone, 0);
                fen::St32(r, r[5] + kVMotion, kGliding);
            }
            FEN_CYCLES(12);
            r[3] = fen::Ld32(r, r[5] + kVFramesLeft) - 1;
            fen::St32(r, r[5] + kVFramesLeft, r[3]);
            r[7] = fen::Ld32(r, r[5] + kVFramesDone) + 1;
            fen::St32(r, r[5] + kVFramesDone, r[7]);
            fen::OutArg(r, 0, r[7]);
            r[0] = r[5] + kVCentreX;
            r[1] = r[5] + kVStartX;
            r[2] = r[5] + kVTargetX;
            FEN_CALL(Vec2WeightedMix);
            FEN_CYCLES(3);
            if (!Less(0, fen::Ld32(r, r[5] + kVFramesLeft))) fen::St32(r, r[5] + kVMotion, kSnap);
        } else {
            FEN_CYCLES(6);
            fen::St32(r, r[5] + kVCentreX, fen::Ld32(r, r[5] + kVTargetX));
            fen::St32(r, r[5] + kVCentreY, fen::Ld32(r, r[5] + kVTargetY));
        }
        // The shake.
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[5] + kVShake);
        if (r[0] == kShakeFixed || r[0] == kShakeRandom) {
            FEN_CYCLES(5);
            r[8] = r[0];
            r[1] = fen::Ld32(r, r[5] + kVShakeCount) - 1;
            fen::St32(r, r[5] + kVShakeCount, r[1]);
            if (!Less(0, r[1])) {
                FEN_CYCLES(4);
                fen::St32(r, r[5] + kVShakeCount,
                          r[8] == kShakeFixed ? kShakeFixedFrames : fen::Ld32(r, r[5] + kVShakePeriod));
                for (r[7] = kVShakeX; r[7] <= kVShakeY; r[7] += 4) {
                    FEN_CYCLES(6);
                    r[0] = 0xFFFFFFFE;
                    r[1] = 2;
                    FEN_CALL(Rand16Range);
                    FEN_CYCLES(4);
                    if (r[8] == kShakeFixed)
                        r[0] = fen::Lsl(r[0], 10);
                    else
                        r[0] = fen::Asr(fen::Lsl(fen::Ld32(r, r[5] + kVShakeAmp) * r[0], 8), 1);
                    fen::St32(r, r[5] + r[7], r[0]);
                }
            }
        } else {
            FEN_CYCLES(3);
            fen::St32(r, r[5] + kVShakeX, 0);
            fen::St32(r, r[5] + kVShakeY, 0);
        }
        // The origin.
        FEN_CYCLES(10);
        fen::St32(r, r[fen::SP] + kPair, fen::Ld32(r, r[5] + kVCentreX) + fen::Ld32(r, r[5] + kVShakeX) - kRefX);
        fen::St32(r, r[fen::SP] + kPair + 4, fen::Ld32(r, r[5] + kVCentreY) + fen::Ld32(r, r[5] + kVShakeY) - kRefY);
        r[0] = r[4];
        r[1] = r[fen::SP] + kPair;
        FEN_CALL(Ov11ViewClamp);
        FEN_CYCLES(3);
        if (r[0] != 0) {
            FEN_CYCLES(12);
            fen::St32(r, r[5] + kVOriginX, fen::DivPow2(fen::Ld32(r, r[fen::SP] + kPair) - kHalfScreenX, 8));
            fen::St32(r, r[5] + kVOriginY, fen::DivPow2(fen::Ld32(r, r[fen::SP] + kPair + 4) - kHalfScreenY, 8));
            fen::St8(r, r[5] + kVOriginValid, 1);
        }
    }
    FEN_CYCLES(3);
    r[fen::SP] += 0x10;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
